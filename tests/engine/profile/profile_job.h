// A small job for the reflection-list and intensity-correction routines:
// one pattern with work arrays for 40 points and 30 reflections, every job
// table at its default, and helpers that store reflections.
#pragma once

#include <gtest/gtest.h>

#include "support/job_limits.h"
#include "engine/profile/profile_inputs.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "support/job_limits.h"
#include "support/message_capture.h"

namespace profile_test {

namespace st = engine::state;
namespace ep = engine::profile;

// The packed identity of reflection (h, k, l) of a phase, wavelength 1.
inline int Pack(int phase, int h, int k, int l, int wavelength = 1) {
  const int body = ((h + 128) << 16) | ((k + 128) << 8) | (l + 128) | (wavelength << 24);
  return phase <= 8 ? body + (phase << 27) : -(body + ((phase - 8) << 27));
}

class Profile_Job : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::set_job_limits(40, 30, 20, 3, 1);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    test_support::unit_multipliers();
    ep::Reset_Profile_Inputs();
    st::Nph = 1;
    st::N_Refined = 0;
    test_support::clear_captured();
  }
  void TearDown() override {
    st::N_Refined = 0;
    test_support::release_test_job();
  }
};

}  // namespace profile_test
