// General linear restraints as extra observations of the normal equations:
// each asks that sum_k c_k VALX(p_k) stay near a target within a sigma.
#pragma once

#include "engine/state/pcr_tables.h"
#include "platform/farray.h"

namespace engine::lsq {

// Current value of each restraint's combination, and the sum over the
// restraints of the weight times the squared deviation, for the listings.
extern plat::FVec<float, engine::state::N_LINC> Linear_Restraint_Value;
extern float Linear_Restraint_LR;

// Adds the NLI restraints to VX and the upper triangle of RJAC with weight
// chi2 / sigma^2.  A restraint with sigma 0 ends the program with a line
// naming it.
void Linear_Restraints(float chi2);

}  // namespace engine::lsq
