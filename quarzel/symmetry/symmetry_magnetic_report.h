// Text report of a magnetic space group and the line of one operator in the
// notation of the rotation tables.
#pragma once

#include <optional>

#include "platform/farray.h"
#include "quarzel/magnetic/magnetic_group.h"

namespace quarzel::symmetry {

// Report of group on unit (standard output when absent); with full true all
// operators are listed, otherwise the reduced set.
void Write_Magnetic_SpaceGroup_Info(const magnetic::Magnetic_Space_Group_Type& group,
                                    std::optional<int> unit = std::nullopt,
                                    std::optional<bool> full = std::nullopt);

// Line "n :: element :: number :: operator :: Jones-Seitz text" of the
// operator (r, t), and with full a second line with the moment text of r
// and phase.  A rotation outside the table of the current axes writes
// nothing and leaves the error state set.  Clears the error state on entry.
void Write_Magnetic_Phase_Ops(int unit, int n, const plat::FMat<int, 3>& r, const plat::FVec<float, 3>& t,
                              float phase, bool full);

}  // namespace quarzel::symmetry
