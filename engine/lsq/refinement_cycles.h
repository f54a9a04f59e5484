// The least-squares cycles of a job: per cycle the calculated profiles or
// integrated intensities with the normal equations, the global chi2 and the
// divergence watch, the restraints, the solution, the cycle results, the
// plot and viewer files, and the decision to stop: a finish request,
// convergence (on the shifts, or on the chi2 change for profile matching
// with constant scale), the last cycle, or an error status.
#pragma once

#include <cstddef>

#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"

namespace engine::lsq {

// Per pattern, the counts of the last cycle: the points some reflection
// reaches, and those with both a first and a last reflection (the
// observations of the pattern's chi2).
extern engine::state::Pattern_Table<int> Points_In_Range, Points_Fitted;

// Runs the cycles.  cycle_status is left unchanged on a normal end and set
// to 1 when a singular normal matrix or a strong divergence (chi2 above
// 5000 times that of cycle 1, or not finite) ends them; to
// LAST_GOOD_CYCLE_KEPT when a singular matrix ends a profile refinement
// after a cycle that was solved, whose results have then been written as
// the final ones, or when a strong divergence ends it and the values from
// which the last solved cycle was calculated have been put back and their
// results written (the final output may follow).  n_refined: the active size
// of the normal equations (the job's N_Refined).
inline constexpr int LAST_GOOD_CYCLE_KEPT = 2;
void Refinement_Cycles(int& cycle_status, int n_refined);

namespace detail {
// Called with the cycle and its global chi2 just after the chi2 is formed,
// before the divergence test (lets the tests set the chi2 and the normal
// equations of a cycle).
extern void (*Chi2_Observer)(int cycle, float& chi2);
// After the first calculation of the cycles: a profile pattern whose
// reflections carry intensity, in phases of a scale other than 0, and
// whose calculated profile is 0 at every point reached (the peak shape
// vanishes for its constants) is said, on the screen and in the listing.
void Vanishing_Peak_Notes();
// The values kept for a cycle (what a shortened step or a divergence puts
// back) are copied on the threads when there are at least so many of them
// (for the tests, which lower it to reach the threads with a small job).
extern std::size_t Threaded_Kept_Values;
}  // namespace detail

}  // namespace engine::lsq
