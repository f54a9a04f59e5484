// The job limits of the small jobs that the engine-state tests create, and
// the clean-up that leaves the next test the defaults.
#pragma once

#include <algorithm>

#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/work_arrays.h"

namespace test_support {

// Sets MaxPOINT, MaxREFLX, MaxPARAM, MaxOVERL and N_Patterns.
inline void set_job_limits(int points, int reflections, int params, int overlaps, int patterns) {
  namespace st = engine::state;
  st::MaxPOINT = points;
  st::MaxREFLX = reflections;
  st::MaxPARAM = params;
  st::MaxOVERL = overlaps;
  st::N_Patterns = patterns;
}

// Every slot's multiplier 1, as a code word such as 11.00 gives it: for the
// tests that hand out parameter numbers themselves.  The phase slots are
// those of the job's patterns (1 to N_Patterns, the last index): the table
// of all the patterns the program allows is eighty times as large, and
// filling it was most of the time of a small test.
inline void unit_multipliers() {
  namespace st = engine::state;
  for (auto* t : {&st::Xl_Mult, &st::Pattern_Param_Mult}) t->fill(1.0f);
  st::Kvec_Mult.fill(1.0f);
  const long patterns = std::clamp(st::N_Patterns, 0, static_cast<int>(st::Phase_Param_Mult.extent(3)));
  std::fill_n(st::Phase_Param_Mult.data(),
              st::Phase_Param_Mult.extent(1) * st::Phase_Param_Mult.extent(2) * patterns, 1.0f);
}

// Releases the work arrays, clears the failure hook and restores the default
// limits for one pattern.
inline void release_test_job() {
  namespace st = engine::state;
  st::detail::Failing_Array.clear();
  st::Deallocate_Work_Arrays();
  set_job_limits(st::DEFAULT_MAXPOINT, st::DEFAULT_MAXREFLX, st::DEFAULT_MAXPARAM,
                 st::DEFAULT_MAXOVERL, 1);
}

}  // namespace test_support
