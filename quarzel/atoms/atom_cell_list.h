// The cell atom list: the atoms of a whole cell (label, position, charge,
// moment, ten free values) with room for their neighbours and for the
// distinct distances with the label pair codes that produced them; its
// allocation, release and copies to and from an atom list, and the pair
// codes of two labels.
#pragma once

#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/atoms/atom_types.h"

namespace quarzel::atoms {

inline constexpr int CELL_FREE_VALUES = 10;

struct Cell_Atom_List_Type {
  int N_Atoms = 0;
  plat::FArray<std::string, 1> Labels;      // n texts of 20 characters
  plat::FArray<float, 2> Positions;         // 3 x n
  plat::FArray<float, 1> Charges;           // n
  plat::FArray<float, 1> Moments;           // n
  plat::FArray<float, 2> Free_Values;       // 10 x n
  plat::FArray<int, 1> Coordination;        // n
  plat::FArray<int, 2> Neighbours;          // m x n
  plat::FArray<float, 2> Distances;         // m x n
  plat::FArray<float, 3> Translations;      // 3 x m x n
  int N_Distinct = 0;
  plat::FArray<float, 1> Distinct_Distances;  // m x n
  plat::FArray<std::string, 1> Pair_Codes;    // m x n texts of 20 characters
};

// Sizes the list for count_a x count_b atoms with a maximum coordination of
// max(nint(0.74048 (d_max / 1.1)^3), n).  An array already allocated keeps
// its size when it is large enough and is allocated anew with the new size
// otherwise, so the count never exceeds the storage.  Every array is cleared.
// Sizes beyond 32-bit counts set the error state and leave the list alone.
void Allocate_Cell_Atom_List(int count_a, int count_b, float d_max, Cell_Atom_List_Type& list);
// Releases every array; N_Atoms and N_Distinct become 0.
void Free_Cell_Atom_List(Cell_Atom_List_Type& list);

// Records 1..n of atoms take label, symbol (first two characters of the
// label), position, Further(1..10), charge and moment, with occupancy 1,
// Biso 0, multiplicity 1; every other field keeps its value.
void Cell_Atom_List_To_Atom_List(const Cell_Atom_List_Type& cell_list, Atom_List_Type& atoms);
// Labels, positions and Free_Values from the atom list.
void Atom_List_To_Cell_Atom_List(const Atom_List_Type& atoms, Cell_Atom_List_Type& cell_list);

// The 8-character pair code of two labels: the part before the first "_"
// (the first four characters of a label without one) of each, cut to four.
std::string Join_Label_Parts(std::string_view label1, std::string_view label2);
// True when the roots of two labels (both with a "_") begin the two slots of
// code in either order.
bool Same_Label_Root(std::string_view label1, std::string_view label2, std::string_view code);

}  // namespace quarzel::atoms
