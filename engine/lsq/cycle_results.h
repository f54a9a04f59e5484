// The results of one least-squares cycle: every refined parameter moved by
// its shift, the value, standard deviation and shift of each refined
// parameter number recorded, and the cycle's listings on ".out" (unit 7),
// ".sum" (unit 8) and ".rpa" (unit 2), in a fixed order: the pattern
// statistics; per phase its atoms, atom groups, restraints, magnetic and
// profile parameters; per pattern its global parameters and R-factors; the
// linear restraints; the box-limit report and the global chi2; the phase
// agreement factors; the Fourier-filtered backgrounds.
#pragma once

#include <string>

#include "engine/state/job_state.h"
#include "platform/farray.h"

namespace engine::lsq {

// The refinement label of each pattern handed to its R-factor report:
// "M.L." for a used pattern with Iwg 1, "L.S." otherwise (4 characters).
extern plat::FVec<std::string, engine::state::MAX_PATTERNS> Pattern_Label;

// status 123: the call after convergence (shifts already zeroed); any other
// value an ordinary cycle.  ".out" lines are written when the cycle is the
// last one, the status is 123 or Sho is 0; ".sum" and ".rpa" lines only in
// the first two cases.  finish: a finish request ended the cycles with this
// one, whose results are then the last ones.
void Write_Cycle_Results(int cycle, int status, bool finish = false);

}  // namespace engine::lsq
