// Coordination spheres without standard deviations: every symmetry image of
// every atom of an asymmetric unit within dmax of each atom, written into the
// coordination arrays (Coord_Num, N_Cooatm, N_Sym, Dist, Tr_Coo), and the
// update of the spheres touched by the move of one atom.
#pragma once

#include "quarzel/atoms/atom_types.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::geometry {

// The arrays must have been allocated (Allocate_Coordination_Arrays) for the
// atoms of the list; atoms beyond them are not searched.  maxc: largest
// number of neighbours of one atom.  More neighbours than maxc or Max_Coor
// allow end the search with " => Too many distances around atom: " and the
// short label of the atom; the spheres done so far stay.
void Set_Coordination_Spheres(int maxc, float dmax, const cell::Cell_Type& cell,
                              const symmetry::Space_Group_Type& group,
                              const atoms::Atom_List_Type& atoms);

// Recomputes the sphere of atom ind (after its coordinates changed) and the
// spheres of every atom that was its neighbour before or is one afterwards;
// the other atoms keep their entries.  Translations are rewritten too.
void Update_Coordination_Spheres(int ind, int maxc, float dmax, const cell::Cell_Type& cell,
                                 const symmetry::Space_Group_Type& group,
                                 const atoms::Atom_List_Type& atoms);

}  // namespace quarzel::geometry
