// Bond-valence maps of a mobile ion: the Morse and Coulomb pair parameters
// of the bond-valence energy, the bond-valence-sum map and the bond-valence
// energy landscape over a grid of the unit cell.
//
// A map places a test ion (a species of the configuration, such as "LI+1")
// at every grid point, takes the atoms of that species out of the structure,
// expands the others to the conventional cell and sums over every periodic
// image within the cut-off distance.  It writes a text file "<root>.map" and
// a binary grid "<root>_bvs.pgrid" (sum map) or "<root>_bvel.pgrid" (energy
// landscape).  The maps read the pair tables as the caller left them: set
// Table_d0 / Table_B0 (Set_BVS_Pair_Table) before the sum map and the BVEL
// tables (Set_BVEL_Pair_Table) before the energy landscape, for the same
// configuration.  Failures go to Error_Flag / Error_Message of bvs.h, which
// the maps never clear.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/bondvalence/bvs.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::bond_valence {

// Pair tables of the bond-valence energy over the species of the last
// Set_BVEL_Pair_Table, cation-anion entries set in both orders, 0 elsewhere:
// the cation's average coordination, R0 and cut-off (angstrom), the Morse
// depth D0 (eV), the distance of its minimum (angstrom) and its steepness
// alpha (1/angstrom).  The reference of each pair goes to Table_Ref.
extern plat::FArray<float, 2> BVEL_Nc;
extern plat::FArray<float, 2> BVEL_R0;
extern plat::FArray<float, 2> BVEL_R_Cutoff;
extern plat::FArray<float, 2> BVEL_D0;
extern plat::FArray<float, 2> BVEL_R_Min;
extern plat::FArray<float, 2> BVEL_Alpha;

// Energy parameters of every cation-anion pair: from the ion parameter table
// (oxide pairs only), or with soft derived from the soft bond-valence table
// and the ion data of the cation and of the anion.  User lines (n_bvsm of
// bvs_m, given both or neither) serve cations that the built-in source lacks.
void Set_BVEL_Pair_Table(const BVS_Configuration_Type& a, std::optional<int> n_bvsm = std::nullopt,
                         const plat::FArray<std::string, 1>* bvs_m = nullptr, bool soft = false);

// Applies lines 1 to n_bvsm of bvs_m to the existing tables:
// "cation anion Nc R0 R_Cutoff D0 R_Min Alpha", the labels in either order.
void Set_User_BVEL_Pairs(const BVS_Configuration_Type& a, int n_bvsm,
                         const plat::FArray<std::string, 1>& bvs_m);

// Bond-valence sum of the test ion at every point of an nx x ny x nz grid
// within the cut-off r_cut (angstrom).  Without delta the ".map" file lists
// the favourable positions (sum within 0.15 of the ion's valence); with
// delta only the points within delta of the valence and free of strong
// repulsion keep their sum, and vol (when given) receives their volume.
void Bond_Valence_Sum_Map(const BVS_Configuration_Type& a, const symmetry::Space_Group_Type& group,
                          const cell::Cell_Type& cell, std::string_view root, int nx, int ny,
                          int nz, std::string_view test_species, float r_cut,
                          std::optional<float> delta = std::nullopt, float* vol = nullptr);

// Energy (eV) of the test ion at every grid point: Morse attraction to the
// counter-ions, screened and shifted Coulomb repulsion from the ions of the
// same sign.  With delta, vol, emin and npix all given: the lowest energy,
// the number of points within delta above it and their volume.  map_form
// asks for the ".map" file (true: the grid block, false: a point list);
// energy receives a copy of the grid.  The "_bvel.pgrid" file is always
// written.
void Bond_Valence_Energy_Map(const BVS_Configuration_Type& a,
                             const symmetry::Space_Group_Type& group, const cell::Cell_Type& cell,
                             std::string_view root, int nx, int ny, int nz,
                             std::string_view test_species, float r_cut,
                             std::optional<float> delta = std::nullopt, float* vol = nullptr,
                             float* emin = nullptr, std::int32_t* npix = nullptr,
                             std::optional<bool> map_form = std::nullopt,
                             plat::FArray<float, 3>* energy = nullptr);

}  // namespace quarzel::bond_valence
