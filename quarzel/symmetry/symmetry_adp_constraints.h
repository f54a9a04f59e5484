// Relations that a symmetry operator imposes on the six anisotropic
// displacement parameters (11, 22, 33, 12, 13, 23) of an atom it leaves in
// place.
#pragma once

#include <string_view>

#include "platform/farray.h"

namespace quarzel::symmetry {

// After the call component e equals multipliers(e) times component
// codes(e): codes(e) = e with multiplier 1 is free, with multiplier 0 zero.
// A component that is no multiple of a single free one keeps code -1 and
// sets the error state.  Clears the error state first.
void B_Factor_Constraints(const plat::FMat<int, 3>& r, plat::FVec<int, 6>& codes,
                          plat::FVec<float, 6>& multipliers);

// The same for the rotation read from text (a reading error is not
// reported).
void B_Factor_Constraints_From_Text(std::string_view text, plat::FVec<int, 6>& codes,
                                    plat::FVec<float, 6>& multipliers);

}  // namespace quarzel::symmetry
