// A job at its defaults with small work arrays, in a working directory of
// its own, with the listing (7), the summary (8) and the keyword records (2)
// open: the setting of the final-output tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "support/file_records.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

namespace final_test {

namespace st = engine::state;
namespace io = plat::io;

class Final_Job : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
    test_support::set_job_limits(400, 100, 100, 10, 2);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    st::Job_Code = plat::fixed("job", st::FILE_CODE_LENGTH);
    st::Data_File_Code(1) = plat::fixed("data1", st::FILE_CODE_LENGTH);
    st::Job_Title = plat::fixed("Test title", st::JOB_TITLE_LENGTH);
    st::Sequential_Run = 0;
    for (auto [unit, name] : {std::pair{7, "job.out"}, {8, "job.sum"}, {2, "job.rpa"}})
      io::open(unit, {.file = name, .status = io::Status::Replace, .action = io::Action::Write});
  }
  void TearDown() override {
    for (int unit : {1, 2, 7, 8}) io::close(unit);
    test_support::release_test_job();
    Work_Directory::TearDown();
  }

  // The records of the listing written so far.
  static std::vector<std::string> listing() {
    io::flush(7);
    return test_support::file_records("job.out");
  }
  static std::vector<std::string>& messages() { return test_support::captured().lines; }
  static std::vector<std::string>& stops() { return test_support::captured().stops; }
};

}  // namespace final_test
