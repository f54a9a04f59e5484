// The magnetic CIF reader: cell, magnetic space group (complete operator
// list, lattice, centrosymmetry, irreducible representations, propagation
// vectors) and magnetic atoms with their moments, from a magnetic CIF file
// in the older underscore and the newer dotted item names.
//
// The reader is line-oriented: an item and its value stand on one line, a
// loop's data block is the run of lines after its item lines, ended by a
// blank line, "loop_", "data_", an item line or the end of the file.
#pragma once

#include <string_view>

#include "quarzel/atoms/atom_types.h"
#include "quarzel/magnetic/magnetic_group.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace quarzel::magnetic {

// Room of the collected line lists: operator, centring, atom and moment
// lines; propagation-vector, representation, atom-type and moment-constraint
// lines.
inline constexpr int MCIF_MAX_LONG_LIST = 384;
inline constexpr int MCIF_MAX_SHORT_LIST = 34;
// Most operators a file may describe (operator lines times centring lines).
inline constexpr int MCIF_MAX_OPERATORS = 3072;

// Entry of the <j0> magnetic form-factor table of an atom, kept in the
// first of its Index slots.
inline constexpr int MAGNETIC_FF_INDEX_SLOT = 1;

// Reads the file into cell (built only when the file gives the edge a),
// group and atoms.  Clears the magnetic error state on entry; success is
// Error_Flag false after the call.
void Read_MCIF(std::string_view file_name, cell::Cell_Type& cell, Magnetic_Space_Group_Type& group,
               atoms::Magnetic_Atom_List_Type& atoms);

}  // namespace quarzel::magnetic
