// A job at its defaults in a working directory of its own with the run
// listing, the summary, the symmetry file and the keyword-record file open,
// for the tests of the run header and the conditions of the run.
#pragma once

#include <string>
#include <vector>

#include "engine/prepare/prepare_corrections.h"
#include "engine/prepare/prepare_run.h"
#include "engine/profile/peak_shape_state.h"
#include "quarzel/profiles/asym_shapes.h"
#include "quarzel/profiles/asym_state.h"
#include "engine/state/messages.h"
#include "prepare_echo_fixture.h"

namespace prepare_test {

class Run_Echo : public Phase_Echo {
 protected:
  void SetUp() override {
    Phase_Echo::SetUp();
    io::open(pp::RPA_CHANNEL,
             {.file = "job.rpa", .status = io::Status::Replace, .action = io::Action::Write});
    st::Job_Code = plat::fixed("job", st::FILE_CODE_LENGTH);
    st::Job_Title = plat::fixed("Test job", st::JOB_TITLE_LENGTH);
    for (int p = 1; p <= st::MAX_PATTERNS; ++p) {
      st::Data_File_Code(p) = plat::fixed("data" + std::to_string(p), st::FILE_CODE_LENGTH);
      st::Data_File_Ext(p) = plat::blank(st::FILE_EXT_LENGTH);
      st::W_PAT(p) = 1.0f;
      pp::Cor_Count(p) = pp::Cor_Kind(p) = pp::Cor_Mode(p) = 0;
    }
    pp::Numeric_Shape_Read = false;
    engine::profile::Numeric_Shape_Table = {};
    quarzel::asym_shapes::Gl_Ready = true;
  }
  void TearDown() override {
    for (int unit : {pp::RPA_CHANNEL, pp::SHAPE_CHANNEL, pp::CORRECTIONS_CHANNEL}) io::close(unit);
    quarzel::asym_shapes::Gl_Ready = false;
    Phase_Echo::TearDown();
  }
  static std::vector<std::string> rpa() {
    io::flush(pp::RPA_CHANNEL);
    return test_support::file_records("job.rpa");
  }
  // Runs f, which must end the program, and returns the stop text.
  template <typename F>
  static std::string stop_of(F f) {
    test_support::clear_captured();
    EXPECT_THROW(f(), test_support::Program_End);
    const auto& stops = test_support::captured().stops;
    return stops.empty() ? std::string("(no stop)") : stops.back();
  }
};

}  // namespace prepare_test
