// The cell as a text report and as a binary record of 297 bytes: edges,
// angles, their standard deviations, the reciprocal cell, GD, GR,
// Cr_Orth_cel, Orth_Cr_cel, BL_M, BL_Minv (4-byte reals, matrices column by
// column), the two volumes and the frame letter.
#pragma once

#include <optional>

#include "quarzel/symmetry/cell_metrics.h"

namespace quarzel::cell {

inline constexpr int CELL_RECORD_BYTES = 297;

// Writes the " Metric information:" block to unit (standard output when
// absent).
void Write_Cell_Info(const Cell_Type& cell, std::optional<int> unit = std::nullopt);

// Writes the record as one unformatted record (the bytes alone on a stream
// unit).
void Write_Cell_Binary(const Cell_Type& cell, int unit);

// Reads a record written by Write_Cell_Binary; ok false when the read fails
// (the items after the failing one are left as they were).
void Read_Cell_Binary(Cell_Type& cell, int unit, bool& ok);

}  // namespace quarzel::cell
