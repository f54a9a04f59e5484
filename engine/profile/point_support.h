// The parameters that can act on the points of a pattern.
//
// A job of many patterns refines, for each pattern, its own zero,
// background, scales and widths; a point of one pattern has no derivative
// with respect to the parameters of the others.  Before the walks of a
// cycle the refinement finds, from the code tables, the parameter numbers
// each pattern's points can reach: every number but those that only
// slots of other patterns carry (their pattern parameters, and the phase
// parameters of their pattern columns from the second on; the first column
// also holds slots read for every pattern).  A walk then clears and reads
// the point's derivatives over that list alone, so the work of a point
// follows the parameters that act on it, not the job's count.  Without
// supports found (a walk run on its own) every parameter is taken.
#pragma once

#include <span>

#include "engine/state/work_arrays.h"

namespace engine::profile {

// Finds the supports of every pattern for the code tables as they are;
// Forget_Point_Supports goes back to taking every parameter.
void Find_Point_Supports();
void Forget_Point_Supports();

// Called by the walk of pattern p: takes p's support when one was found
// for the current parameter count (DERIV is then cleared once, whole), and
// leaves it at the end of the walk.
void Begin_Point_Support(int p);
void End_Point_Support();

namespace detail {
// The support of the walk in progress (set by Begin_Point_Support).
extern std::span<const int> Active_Support;
// For the tests: supports are not used while set; the walks that took one.
extern bool Point_Supports_Off;
extern long Supported_Walks;
}  // namespace detail

// The parameter numbers of the walk in progress, increasing; empty when
// every parameter 1 .. N_Refined is taken.
namespace detail {
// The support of the walk the calling thread runs alone, beside the walks
// of other patterns on other threads (nullptr: Active_Support).
extern thread_local const std::span<const int>* Walk_Support;
}  // namespace detail
inline std::span<const int> Point_Support() {
  return detail::Walk_Support != nullptr ? *detail::Walk_Support : detail::Active_Support;
}

// The support that a walk of pattern p takes (empty: every parameter), as
// Begin_Point_Support makes it active.
std::span<const int> Pattern_Support(int p);

// DERIV = 0 over the support, or over 1 .. n_ref without one.
inline void Clear_Point_Derivatives(int n_ref) {
  namespace st = engine::state;
  if (const std::span<const int> support = Point_Support(); !support.empty()) {
    float* const d = &st::DERIV(1);
    for (const int m : support) d[m - 1] = 0.0f;
    return;
  }
  for (int m = 1; m <= n_ref; ++m) st::DERIV(m) = 0.0f;
}

// Stops the program when DERIV holds a derivative outside the support of
// the walk in progress: a slot read for a pattern that its support does
// not hold (checked at every point in builds with assertions).
void Check_Point_Support(int i, int p, int n_ref);
// The same for the derivatives row(1 .. n) of a reflection, as they go to
// ring slot r (checked for every row in builds with assertions): the
// point routines read a row over the support alone.
void Check_Row_Support(const float* row, int n, int r);

}  // namespace engine::profile
