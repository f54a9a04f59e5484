// Molecule records: a rigid molecule with its atoms, connectivity and, when
// it sits in a crystal, its centre, orientation and thermal-motion tensors;
// a molecular crystal of free atoms and molecules; their reset and sizing;
// the rotation matrix of the orientation angles; and the error state of the
// molecule module.
//
// Texts are std::strings of their declared length.  A new record holds zero
// bytes in its texts; the reset of Allocate_Molecule puts blanks there.
// Per-atom arrays are 1-based with the atom number as their last index, and
// are either all unallocated (N_Atoms 0) or all sized for N_Atoms atoms.
// A record is a plain value: assigning one copies every array.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::molecules {

using plat::FArray;
using plat::FMat;
using plat::FVec;

inline constexpr int MOLECULE_NAME_LENGTH = 80;
inline constexpr int ATOM_LABEL_LENGTH = 20;
inline constexpr int ATOM_SPECIES_LENGTH = 4;

struct Molecule_Type {
  std::string Molecule_Name = std::string(MOLECULE_NAME_LENGTH, '\0');
  int N_Atoms = 0;
  bool In_Crystal = false;
  bool Euler_Computed = false;
  bool Connectivity_Valid = false;   // every reference names an earlier atom
  std::string Angles_Type = std::string(1, '\0');       // "E" Euler, else polar
  std::string Coordinates_Type = std::string(1, '\0');  // "C", "F", "S" or "Z"
  std::string Thermal_Type = std::string(3, '\0');      // "T", "L", "S" in places 1-3
  FVec<float, 3> Centre{}, Centre_Codes{};
  FVec<int, 3> Centre_Int_Codes{};
  FVec<float, 3> Orientation{}, Orientation_Codes{};
  FVec<int, 3> Orientation_Int_Codes{};
  FVec<float, 6> T_Tensor{}, T_Codes{};  // 11, 22, 33, 12, 13, 23
  FVec<int, 6> T_Int_Codes{};
  FVec<float, 6> L_Tensor{}, L_Codes{};
  FVec<int, 6> L_Int_Codes{};
  FMat<float, 3> S_Tensor{}, S_Codes{};
  FMat<int, 3> S_Int_Codes{};
  FMat<float, 3> Euler_Matrix{};  // molecule frame to crystal Cartesian frame
  FArray<std::string, 1> Atom_Label;      // 20 characters each
  FArray<std::string, 1> Atom_Species;    // 4 characters each
  FArray<int, 1> Atom_Reserved_1;
  FArray<int, 2> Atom_Reserved_2;         // 2 x N
  FArray<float, 2> Atom_Coordinates;      // 3 x N
  FArray<float, 2> Coordinates_Codes;     // 3 x N
  FArray<int, 2> Coordinates_Int_Codes;   // 3 x N
  FArray<float, 1> Atom_Biso;
  FArray<float, 1> Biso_Codes;
  FArray<int, 1> Biso_Int_Codes;
  FArray<float, 1> Atom_Occupancy;
  FArray<float, 1> Occupancy_Codes;
  FArray<int, 1> Occupancy_Int_Codes;
  FArray<int, 1> Atom_Reserved_3;
  FArray<int, 2> Atom_Reserved_4;         // 10 x N
  FArray<int, 2> Atom_Reserved_5;         // 10 x N
  FArray<int, 2> Atom_Connectivity;       // 3 x N: N1, N2, N3, 0 for none
};

struct Molecular_Crystal_Type {
  int N_Free = 0;
  int N_Mol = 0;
  int Crystal_Reserved_1 = 0;
  int Crystal_Reserved_2 = 0;
  cell::Cell_Type Cell = zero_cell();
  symmetry::Space_Group_Type Space_Group{};
  FArray<atoms::Atom_Type, 1> Free_Atoms;
  FArray<Molecule_Type, 1> Molecules;

 private:
  static cell::Cell_Type zero_cell() {
    cell::Cell_Type c{};
    c.Cartesian_Frame_Letter = '\0';
    return c;
  }
};

// Error state of the molecule module.
extern bool Error_Flag;
extern std::string Error_Message;  // 150 characters, blank-padded
void Clear_Molecule_Error();
// Sets the flag and stores msg (cut or padded to 150 characters).
void Set_Molecule_Error(std::string_view msg);

// Resets the molecule (blank texts, every number 0, no arrays) and, for n
// present and positive, sizes it for n atoms: blank labels and species,
// every other element 0.
void Allocate_Molecule(Molecule_Type& molecule, std::optional<int> n = std::nullopt);

// Releases everything the crystal holds and puts it in its default state;
// then mol_count molecules in the reset state with no atoms, and free_count
// atoms with the atom record's defaults (absent or non-positive counts: none).
void Allocate_Molecular_Crystal(Molecular_Crystal_Type& crystal,
                                std::optional<int> free_count = std::nullopt,
                                std::optional<int> mol_count = std::nullopt);

// Rotation matrix of three angles in degrees, Rz(u1) Ry(u2) Rz(u3): with
// mode beginning with a capital "E" u1 = angle_1 + 90, u3 = angle_3 - 90
// (Euler angles alpha, beta, gamma), otherwise u1, u3 = angle_1, angle_3
// (polar angles phi, theta, chi); u2 = angle_2.
void Euler_Rotation_Matrix(std::string_view mode, float angle_1, float angle_2, float angle_3,
                           FMat<float, 3>& matrix);

}  // namespace quarzel::molecules
