// Atoms of an asymmetric unit spread over the whole cell: as a new atom
// list, as a cell atom list with an optional listing, and as the orbit of
// every atom in the conventional cell.
//
// Two images of an atom are the same position when they differ by a whole
// cell translation (within the comparison tolerance), so coordinates on
// either side of a cell edge, such as 0.999999 and 0, are one position.
#pragma once

#include <optional>
#include <string>

#include "platform/farray.h"
#include "quarzel/atoms/atom_cell_list.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::atoms {

// The positions of one atom in the conventional cell.
struct Atom_Orbit_Type {
  int N_Positions = 0;
  std::string Chemical_Symbol = std::string(2, ' ');
  plat::FArray<std::string, 1> Labels;  // texts of 20 characters
  plat::FArray<float, 2> Positions;     // 3 x N_Positions, in [0, 1)
};

struct Atom_Orbit_List_Type {
  int N_Atoms = 0;
  plat::FArray<Atom_Orbit_Type, 1> Orbits;
};

// Releases every orbit and the orbit array; the count becomes 0.
void Free_Atom_Orbit_List(Atom_Orbit_List_Type& orbits);

// One record per distinct copy of every active atom: all operators
// (conventional) or those of one primitive cell.  The first copy keeps the
// label and multiplicity, the others are labelled label_2, label_3...;
// a copy reached by several operators adds up their occupancies.
void Expand_Atoms_To_Cell(const symmetry::Space_Group_Type& group, const Atom_List_Type& atoms,
                          Atom_List_Type& cell_atoms, bool conventional);

// Labels (label_1, label_2...), positions, charges and moments of every
// copy of every atom into the caller's arrays of cell_list, with a listing on
// channel when listing is true; the multiplicity of every input atom becomes
// its number of copies.  The primitive mode takes positions that differ by a
// centring translation as one, the conventional mode keeps them apart.
void Fill_Cell_Atom_List(int channel, bool listing, bool conventional,
                         const symmetry::Space_Group_Type& group, Atom_List_Type& atoms,
                         Cell_Atom_List_Type& cell_list);

// The orbit of every atom in the conventional cell (positions closer than
// 0.002 in the sum of the three coordinate differences are one), with a
// listing including Cartesian coordinates when a channel is given.
void Conventional_Cell_Orbits(const symmetry::Space_Group_Type& group, const cell::Cell_Type& cell,
                              const Atom_List_Type& atoms, Atom_Orbit_List_Type& orbits,
                              std::optional<int> channel = std::nullopt);

}  // namespace quarzel::atoms
