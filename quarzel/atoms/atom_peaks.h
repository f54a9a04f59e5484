// An atom list merged with a list of peaks (positions with one value each):
// atoms within 0.25 angstrom of a symmetry image of a peak are marked with
// the peak's number, and the peaks that mark no atom become new atoms.
#pragma once

#include "platform/farray.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::atoms {

// peaks(1:3, L) the fractional position of peak L, peaks(4, L) its value
// (the occupancy of an atom made from it), for L = 1 to peak_count (only the
// columns present count).  The distance between an atom and a peak image is
// the shortest over whole-cell translations.  new_atoms: first the marked
// atoms (chemical symbol = the peak number in two columns), then the others,
// then one atom "Pk_n" per unused peak, n its place in the new list.
void Combine_Atoms_And_Peaks(const cell::Cell_Type& cell, const Atom_List_Type& atoms,
                             int peak_count, const plat::FArray<float, 2>& peaks,
                             const symmetry::Space_Group_Type& group, Atom_List_Type& new_atoms);

}  // namespace quarzel::atoms
