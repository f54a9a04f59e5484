// The storage of the normal matrix RJAC (P x P), created, cleared and
// released with the other work arrays.  The solution of the normal
// equations owns it: the observations and the restraints add to it, and the
// covariance is read from it, only through engine/lsq/normal_equations.h.
// Besides the work arrays and the solution, only the solution's own tests
// and benchmarks include this, to set up matrices and read them.
#pragma once

#include "platform/farray.h"

namespace engine::state {

extern plat::FArray<float, 2> RJAC;  // P, P

}  // namespace engine::state
