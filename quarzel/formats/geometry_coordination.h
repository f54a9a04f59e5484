// The coordination arrays of the geometry module and the structure
// analysis that fills them: every symmetry-equivalent neighbour of every
// atom of an asymmetric unit within a distance limit, with the distance and
// its standard deviation; the angles around each atom; suggestions of
// distance and angle restraints; the CIF symmetry items and geometry loops.
//
// Neighbour j of atom i (1 <= j <= Coord_Num(i)) sits at
// R x(k) + t + Tr_Coo(:, j, i), k = N_Cooatm(j, i), (R, t) operator
// N_Sym(j, i) of the space group.  Max_Coor is the largest number of
// neighbours one atom may have; the storage holds as many as have been found
// (first extent of the 2-D arrays at least max Coord_Num, entries beyond
// Coord_Num(i) zero).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/formats/geometry_state.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::geometry {

struct Coordination_Type {
  int Natoms = 0;
  int Max_Coor = 0;
  plat::FArray<int, 1> Coord_Num;   // (Natoms)
  plat::FArray<int, 2> N_Cooatm;    // (room, Natoms)
  plat::FArray<int, 2> N_Sym;       // (room, Natoms)
  plat::FArray<float, 2> Dist;      // (room, Natoms)
  plat::FArray<float, 2> S_Dist;    // (room, Natoms)
  plat::FArray<float, 3> Tr_Coo;    // (3, room, Natoms)
};

extern Coordination_Type Coordination_Arrays;

// Releases the arrays and sizes them, zeroed, for n atoms; max_coor =
// max(n mult, int((dmax/0.4)^3)), kept within the 32-bit range.  Room for
// neighbours is added as the search finds them.
void Allocate_Coordination_Arrays(int n, int mult, float dmax, int& max_coor);
// Grows the neighbour room of the arrays to at least n (at most Max_Coor),
// keeping the entries.
void Ensure_Coordination_Room(int n);
// Releases the arrays; Natoms = Max_Coor = 0.
void Free_Coordination_Arrays();

// The structure analysis.  dmax: largest distance searched; dangl: largest
// distance of a neighbour entering an angle (0.001 or less: no angles).
// lun: listing channel (written when at least 1); lun_cons: channel of the
// restraints file filrest ("QRZL_Restraints.tpcr" when absent); lun_cif:
// an open CIF file receiving the symmetry items and geometry loops;
// drestr: largest distance proposed as a restraint (dmax when absent);
// angmin: smallest angle proposed (45 when absent).  More than Max_Coor
// neighbours of one atom end the analysis with " => Too many distances
// around atom: " and its short label; the restraints file is then closed
// without its lists.
void Distances_Angles_Restraints(float dmax, float dangl, const cell::Cell_Type& cell,
                                 const symmetry::Space_Group_Type& group,
                                 const atoms::Atom_List_Type& atoms,
                                 std::optional<int> lun = std::nullopt,
                                 std::optional<int> lun_cons = std::nullopt,
                                 std::optional<int> lun_cif = std::nullopt,
                                 std::optional<std::string_view> filrest = std::nullopt,
                                 std::optional<float> drestr = std::nullopt,
                                 std::optional<float> angmin = std::nullopt);

// The short label of the listings: the first 6 characters, trimmed, with
// two blanks in front of a 1-character label and one in front of a 2 to 5
// character one; 6 characters, blank-padded.
std::string Short_Label(std::string_view label);

}  // namespace quarzel::geometry
