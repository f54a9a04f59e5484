// Bond-valence configuration of one structure and the analysis built on it:
// the ionic species of the atoms with their radii, the cation-anion pair
// parameters d0 and B0 of s = exp((d0 - d)/B0), the bond-valence sums with
// their report and summary file, and the global instability indices.
//
// The sums read the coordination arrays that the last distance search of
// the geometry module left, for the same atoms in the same order.  Every
// routine reports failures through Error_Flag / Error_Message; the caller
// tests the flag after the call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/farray.h"
#include "quarzel/atoms/atom_types.h"

namespace quarzel::bond_valence {

// Slots of an atom record that the module uses.
inline constexpr int SPECIES_SLOT = 1;      // Index(1): species index
inline constexpr int NORM_OCC = 1;          // Further(1): normalised occupancy
inline constexpr int NORM_OCC_SIGMA = 2;    // Further(2): its standard deviation
inline constexpr int EFF_COORDINATION = 3;  // Further(3): effective coordination
inline constexpr int EXCLUSION_MARK = 5;    // Further(5) > 0.01: left out
inline constexpr int MAX_SPECIES = 50;

struct BVS_Configuration_Type {
  std::int32_t Num_Atoms = 0;
  std::int32_t N_Species = 0;
  std::int32_t N_Anions = 0;
  std::int32_t N_Cations = 0;
  float Tol = 20.0f;            // percent
  float N_Atoms_UCell = 0.0f;
  plat::FArray<std::string, 1> Species;  // 4 characters, cations first
  plat::FArray<float, 1> Radius;
  plat::FArray<atoms::Atom_Type, 1> Atom;
};

extern bool Error_Flag;
extern std::string Error_Message;  // 150 characters, blank-padded
void Clear_BVS_Error();
// Sets the flag and stores msg (cut or padded to 150 characters).
void Set_BVS_Error(std::string_view msg);

// Counts 0, Tol 20, N_Atoms_UCell 0; allocates Num_Atoms default atom
// records when the atom list is not allocated and resets records 1 to
// Num_Atoms.  The atoms of atm are not copied.
void Make_BVS_Configuration(const atoms::Atom_List_Type& atm, BVS_Configuration_Type& a);

// Species, radii, normalised occupancies, N_Atoms_UCell and the species
// index of every atom.  mult: multiplicity of the general position; tol in
// percent; covalent / soft: radius sources (presence only).
void Set_BVS_Species(BVS_Configuration_Type& a, std::optional<int> mult = std::nullopt,
                     std::optional<float> tol = std::nullopt, bool covalent = false,
                     bool soft = false);

// Releases the atom list; counts 0; Tol, N_Atoms_UCell, Species and Radius
// are kept.
void Free_BVS_Configuration(BVS_Configuration_Type& a);

// Pair tables over the species of the last Set_BVS_Pair_Table
// (first index the central atom's species): d0 (0.0), B0 (0.37) and the
// reference index (0) where no pair is set.
extern plat::FArray<float, 2> Table_d0;
extern plat::FArray<float, 2> Table_B0;
extern plat::FArray<std::int32_t, 2> Table_Ref;

// Built-in parameters of every cation-anion pair; user lines (n_bvsm of
// bvs_m, given both or neither) serve cations absent from the built-in
// tables; soft asks for the soft table first.
void Set_BVS_Pair_Table(const BVS_Configuration_Type& a, std::optional<int> n_bvsm = std::nullopt,
                        const plat::FArray<std::string, 1>* bvs_m = nullptr, bool soft = false);

// The cation-anion pairs of the species of a that have no parameters in
// the pair tables, as texts "W+5 O-2" (cation first); such a pair makes no
// bond and adds nothing to the sums.
std::vector<std::string> Pairs_Without_Parameters(const BVS_Configuration_Type& a);

// Applies lines 1 to n_bvsm of bvs_m: "cation anion d0 [B0]" in either order.
void Set_User_BV_Pairs(const BVS_Configuration_Type& a, int n_bvsm,
                       const plat::FArray<std::string, 1>& bvs_m);

// Bond valences, coordination and distortion of every atom and the global
// instability indices.  lun: listing channel; n_bvsm / bvs_m: user pair
// lines applied first; job_name: base of the summary file
// "<job_name>_sum.bvs" ("summary.bvs" without it).
void Calc_BVS(const BVS_Configuration_Type& a, std::optional<int> lun = std::nullopt,
              std::optional<int> n_bvsm = std::nullopt,
              const plat::FArray<std::string, 1>* bvs_m = nullptr,
              std::optional<std::string_view> job_name = std::nullopt);

// s = exp((d0 - d)/b0), sig = s sd / b0.
void Bond_Valence_With_Sigma(float d0, float b0, float d, float sd, float& s, float& sig);

// Global instability index with the repulsion sum of same-sign pairs; with
// root the square-root form.  Stores N_eff in every atom not marked out.
void Global_Instability_Repulsion(BVS_Configuration_Type& a, float& gii,
                                  float* repulsion = nullptr, bool root = false);
// Global instability index with the Coulomb and repulsion energy of
// same-sign pairs.  Stores N_eff in every atom.
void Global_Instability_Coulomb(BVS_Configuration_Type& a, float& gii, float& energy);

}  // namespace quarzel::bond_valence
