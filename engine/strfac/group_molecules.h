// Molecule groups of a phase of molecules: a molecule given as a Z-matrix
// (each atom after the first placed by a distance, a bond angle and a
// torsion about three earlier atoms), its conversions to Cartesian and
// fractional coordinates and back to a Z-matrix, the choice of the three
// reference atoms from the interatomic distances, and the listing of a
// molecule.  The set-up turns the molecule groups of a phase into records,
// converts them and writes the fractional positions into the atom table.
//
// Records hold angles in degrees.  A record's atom arrays are either all
// absent or all sized for its atom count.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/strfac/rigid_groups.h"
#include "platform/farray.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace engine::strfac {

inline constexpr int GROUP_MOLECULE_NAME_LENGTH = 80;
inline constexpr int GROUP_ATOM_LABEL_LENGTH = 6;
inline constexpr int GROUP_ATOM_SPECIES_LENGTH = 4;
inline constexpr int GROUP_MOLECULE_MESSAGE_LENGTH = 132;

struct Group_Molecule_Type {
  std::string Name = std::string(GROUP_MOLECULE_NAME_LENGTH, ' ');
  int N_Atoms = 0;
  int Spare = 0;
  bool Connectivity_Known = false;
  std::string Coordinate_Type = " ";  // "C", "F", "S" or "Z"
  std::string Tensor_Flags = "   ";   // "T", "L", "S" in places 1-3 list the tensors
  FVec<float, 3> Centre{};            // fractional
  FVec<float, 3> Orientation{};       // PHI, THETA, CHI in degrees
  FVec<float, 6> T{}, L{};            // 11, 22, 33, 12, 13, 23
  FMat<float, 3> S{};
  FMat<float, 3> Euler{};             // Rz(PHI) Ry(THETA) Rz(CHI)
  plat::FArray<std::string, 1> Label;     // 6 characters each
  plat::FArray<std::string, 1> Species;   // 4 characters each
  plat::FArray<float, 2> Coordinates;     // 3 x N
  plat::FArray<float, 1> Biso, Occupancy;
  plat::FArray<int, 2> Connectivity;      // 3 x N: N1, N2, N3
};

// One record per molecule group, numbered over all phases.
extern FVec<Group_Molecule_Type, MAX_RIGID_GROUPS> Group_Molecule_Table;

// Error state of the Cartesian to Z-matrix conversion and the connectivity
// search; each of the two clears it on entry.
extern bool Group_Molecule_Error_Flag;
extern std::string Group_Molecule_Error_Message;  // 132 characters

// Frees the atom arrays, resets every other field and sizes the record for
// n atoms.
void Init_Group_Molecule(Group_Molecule_Type& m, int n);
// Frees the atom arrays; for n > 0 sizes them for n atoms (blank texts,
// zero numbers) and sets the atom count.
void Allocate_Group_Molecule(Group_Molecule_Type& m, int n);

// Z-matrix to Cartesian coordinates in the molecule frame (atom 1 at the
// origin, atom 2 on +x, atom 3 in the xy plane); type "C" on return.
// References outside 1..N or to a later atom are passed over like zero
// references: the atom keeps its values.
void Group_Zmatrix_To_Cartesian(Group_Molecule_Type& m);
// Cartesian to fractional: centre + Orth_Cr_cel (E x); type "F" on return.
void Group_Cartesian_To_Fractional(Group_Molecule_Type& m, const quarzel::cell::Cell_Type& cell);
// Listing of the molecule on unit (standard output when absent).
void Write_Group_Molecule(const Group_Molecule_Type& m, std::optional<int> unit = std::nullopt);

// Builds the records of the molecule groups of phase iph from the atom
// table, converts them and writes the atoms' fractional positions, offsets
// and spherical coordinates; lists every molecule three times on the
// listing in the first cycle.  A molecule of fewer than three atoms or with
// a reference outside 1..N or to a later atom stops the program.
void Setup_Group_Molecules(int iph);

// ---- Cartesian to Z-matrix ------------------------------------------------------------

// N1, N2, N3 of every atom from the bonds dmin <= d <= dmax (defaults 0.6
// and 3.0 A; two atoms labelled "H" never bond).
void Connectivity(Group_Molecule_Type& m, std::optional<float> dmin = std::nullopt,
                  std::optional<float> dmax = std::nullopt);
// Cartesian record (molecule frame) to a Z-matrix in the frame of its first
// three atoms, orientation and centre adjusted so that no atom moves.  On
// failure the error state is set and the coordinates, type, centre and
// orientation stay as they were.
void Cartesian_to_Zmatrix(Group_Molecule_Type& m, const quarzel::cell::Cell_Type& cell,
                          std::optional<float> dmin = std::nullopt,
                          std::optional<float> dmax = std::nullopt);
// Distance, bond angle at p1 and torsion (degrees, (-180, 180]) of x about
// p1, p2, p3.
void Group_Zmatrix_Internal_Coords(FVec<float, 3>& out, const FVec<float, 3>& x,
                                   const FVec<float, 3>& p1, const FVec<float, 3>& p2,
                                   const FVec<float, 3>& p3);
// Position of an atom from (d, bond angle, torsion) about p1, p2, p3; the
// sign of the torsion value chooses the side of the plane.
void Group_Zmatrix_Atom_Position(const FVec<float, 3>& zm, FVec<float, 3>& out,
                                 const FVec<float, 3>& p1, const FVec<float, 3>& p2,
                                 const FVec<float, 3>& p3);

}  // namespace engine::strfac
