// Plain listing of the distances and angles around every atom of an
// asymmetric unit: the reduced operators (and their products with the
// inversion centre at the origin) and the lattice centrings are walked
// explicitly; the coordination arrays receive Coord_Num, N_Cooatm, Dist and
// Tr_Coo (lattice translation plus centring vector), N_Sym and S_Dist
// staying 0.  No standard deviations, restraints or CIF items.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/farray.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::geometry {

// dmax: largest distance searched; dangl: largest distance of a neighbour
// entering an angle (0.001 or less: no angles); lun: listing channel, used
// when at least 1.  More than Max_Coor neighbours around one atom end the
// routine with " => Too many distances around atom: " and its label.
void Distances_Angles_Listing(float dmax, float dangl, const cell::Cell_Type& cell,
                              const symmetry::Space_Group_Type& group,
                              const atoms::Atom_List_Type& atoms,
                              std::optional<int> lun = std::nullopt);

// The operator table of the listings: for operators first to last, entries
// " => SYMM(n): symbol", odd n in columns 1-34, even n in columns 36-70,
// two entries to a line of 80 characters, at most 12 lines.
// The block header of the distance listings: dash lines around "Distances
// less than" dmax "to atom:" label and x, then the column line.
void Distance_Block_Header(int unit, float dmax, const std::string& label, const plat::FVec<float, 3>& x,
                           std::string_view columns);

std::vector<std::string> Operator_Table_Lines(const symmetry::Space_Group_Type& group, int first,
                                              int last);

// The operators walked by the listings: the reduced ones, doubled by their
// products with the inversion centre when it lies at the origin; those
// products are then announced on unit (when at least 1) with their table,
// after an empty line when blank_first.  Returns the number of operators.
int Listing_Operators(const symmetry::Space_Group_Type& group, int unit, bool blank_first);

}  // namespace quarzel::geometry
