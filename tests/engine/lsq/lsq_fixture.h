// A job at its defaults, with small work arrays, in a working directory of
// its own, with the run listing (7), the summary (8) and the keyword-record
// file (2) open: the setting of the cycle-service tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/lsq/slot_shift.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "support/file_records.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

namespace lsq_test {

namespace st = engine::state;
namespace io = plat::io;

class Lsq_Job : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
    test_support::set_job_limits(400, 100, 1200, 10, 2);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    engine::lsq::Reset_Range_Factors();
    for (auto [unit, name] : {std::pair{7, "job.out"}, {8, "job.sum"}, {2, "job.rpa"}})
      io::open(unit, {.file = name, .status = io::Status::Replace, .action = io::Action::Write});
  }
  void TearDown() override {
    for (int unit : {2, 7, 8}) io::close(unit);
    engine::lsq::Reset_Range_Factors();  // no halving left to later suites
    test_support::release_test_job();
    Work_Directory::TearDown();
  }

  // The records written so far on unit 7, 8 or 2.
  static std::vector<std::string> records(int unit) {
    io::flush(unit);
    return test_support::file_records(unit == 7 ? "job.out" : unit == 8 ? "job.sum" : "job.rpa");
  }
  static std::vector<std::string>& messages() { return test_support::captured().lines; }
};

}  // namespace lsq_test
