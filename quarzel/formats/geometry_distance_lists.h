// Distance listings: the neighbours of every atom of a whole-cell atom list
// with the distinct distances and the neighbouring matrix, and the listing
// of the symmetry-equivalent neighbours of an asymmetric unit.
#pragma once

#include <optional>

#include "quarzel/atoms/atom_cell_list.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::geometry {

// Largest number of neighbours of one atom for P1_dist:
// 3 nint(0.74048 (dmax/1.1)^3), kept within the 32-bit range.
long P1_Max_Neighbours(float dmax);

// Neighbours (index, distance, translation) of every atom of the cell list
// within dmax, through centring vectors and whole-cell translations only;
// the distinct distances with the pair codes of the label roots; with unit
// (at least 1) a listing and the neighbouring matrix.  More neighbours than
// the limit above or the room of the list allows end the routine with
// "Too many connected atoms! in sub. P1_dist".
void P1_dist(float dmax, const cell::Cell_Type& cell, const symmetry::Space_Group_Type& group,
             atoms::Cell_Atom_List_Type& atoms, std::optional<int> unit = std::nullopt);

// Listing on unit of every neighbour within dmax of every atom of an
// asymmetric unit through the reduced operators (and their products with
// the inversion centre at the origin), the centrings and the whole-cell
// translations.  Stores nothing and leaves the error state alone.
void Write_Distances_With_Symmetry(int unit, float dmax, const cell::Cell_Type& cell,
                                   const symmetry::Space_Group_Type& group,
                                   const atoms::Atom_List_Type& atoms);

}  // namespace quarzel::geometry
