// Integrated intensities, Laue data and polarised-neutron flipping ratios:
// the services that job preparation calls for such data.
// Not in this build yet: each routine stops the program with a line naming
// itself.
#pragma once

#include "engine/state/job_state.h"
#include "platform/farray.h"

namespace engine::sxtal {

// Laue data: counts the assigned, unassigned and non-measured reflections
// and lists the histogram of the observed wavelengths.
void Wavelength_Histogram();

// For every phase whose Irf in pattern p is 4 or -4 (every phase when Cry is
// 4): calculates its integrated intensities and stores at the phase's index
// the sum of the observed values over the sum of the calculated ones, over
// the reflections observed above the phase's threshold (0 when the
// calculated sum is not positive).
void Simulate_Flipping_Ratios(int p, plat::FVec<float, engine::state::MAX_PHASES>& ratio);

}  // namespace engine::sxtal
