// The crystal structure factor with positions given by the caller (not part
// of the module's interface): the symmetry-mode structure factor sums the
// distorted positions and routes the derivatives of coordinates without a
// refined-parameter number of their own to the amplitudes that move them.
#pragma once

#include <functional>

#include "platform/farray.h"

namespace engine::strfac::crystal_detail {

// Receives (engine atom, slot, d Fsq / d slot) for each coordinate (slots
// 1..3) and the occupancy (slot 5) whose Xl_Code is 0.
using Coordinate_Route = std::function<void(int, int, double)>;

// StrFac_Crystal_Models with the positions of atom j read from
// positions[3 (j - 1) .. 3 (j - 1) + 2] when positions is given, and its
// occupancy from occupancies[j - 1] when occupancies is given.
void Crystal_Strfac(int ip, int iref, int iph, int nsym, int nat, int iat0, int cen,
                    const plat::FVec<float, 3>& h, float stl2, float& fsq,
                    const float* positions, const Coordinate_Route& route,
                    const float* occupancies = nullptr);

}  // namespace engine::strfac::crystal_detail
