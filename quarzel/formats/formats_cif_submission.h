// A crystal structure (cell, space group, atoms) written as a CIF file, in
// one of three forms chosen by a code:
//   0        single-crystal submission form
//   1        powder submission form
//   2, 3...  structural data only (2 with the "# 6. CRYSTAL DATA" heading)
//   negative the parts that both submission forms share
// The submission forms wrap the structure in a journal template whose other
// items hold the placeholder "?" (or an empty text field).
//
// Occupancies are written per site: the stored occupancy (which carries the
// site multiplicity over the group multiplicity) times the group
// multiplicity over the site multiplicity, all of them relative to the first
// site (atom 1, plus atom 2 when it shares that site).  An atom without a
// site multiplicity gets it from its position; a first site of occupancy 0
// leaves the occupancies as they are.
//
// U_iso_or_equiv: Biso / 8 pi^2 for "isotr" atoms; for "aniso" atoms the
// equivalent U of the U tensor in the cell's metric (beta and B_ij tensors
// converted to U), its deviation from the deviations of the tensor terms
// with the absolute values of the same weights; any other atom gets "?"
// and the type ".".
#pragma once

#include <string_view>

#include "quarzel/atoms/atom_types.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::formats {

// Writes the file (on the unit already holding it, else on unit 61) and
// closes it.  block_name: the name of the data block ("?" when blank).
// Nothing of the inputs changes; no error state is set.
void Write_CIF_Submission_Form(std::string_view file_name, int code, std::string_view block_name,
                               const cell::Cell_Type& cell, const symmetry::Space_Group_Type& group,
                               const atoms::Atom_List_Type& atoms);

}  // namespace quarzel::formats
