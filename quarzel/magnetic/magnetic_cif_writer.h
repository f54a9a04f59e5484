// The magnetic CIF writer: a magnetic structure (cell, magnetic group,
// magnetic atoms with their moments) as a magnetic CIF text that the reader
// of this library and other programs read back.
#pragma once

#include "quarzel/atoms/atom_types.h"
#include "quarzel/magnetic/magnetic_group.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace quarzel::magnetic {

// Address of the library's source repository, written in the header.
inline constexpr const char* QUARZEL_SOURCE_ADDRESS = "https://dalverin.org/quarzel";

// Writes the text on the open channel unit.  The cell lines come from cell
// when the group describes its magnetic cell, else from second_cell when it
// is given.  Operators are written with their time inversion and their
// moment operator in mx, my, mz; occupancies in the file's convention (full
// site 1); U = B / (8 pi^2).
void Write_MCIF(int unit, const cell::Cell_Type& cell, const Magnetic_Space_Group_Type& group,
                const atoms::Magnetic_Atom_List_Type& atoms,
                const cell::Cell_Type* second_cell = nullptr);

}  // namespace quarzel::magnetic
