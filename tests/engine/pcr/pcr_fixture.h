// A PCR file read in a working directory of its own: the test writes the
// file, the fixture opens it on the PCR channel as the job driver does, runs
// the reader and collects the error lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pcr/pcr_reader.h"
#include "engine/state/job_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_findfmt.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

namespace pcr_test {

namespace st = engine::state;
namespace qs = quarzel::strings;

class Pcr_File : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
    // Small work arrays keep the tests quick.
    put("dalverin.dim",
        "MaxPOINT = 1000 ! p\nMaxREFLX = 20000 ! r\nMaxPARAM = 50 ! n\nMaxOVERL = 100 ! o\n");
    plat::assign(st::Job_Code, "job");
    for (int p = 1; p <= st::MAX_PATTERNS; ++p) {
      plat::assign(st::Data_File_Code(p), "");
      plat::assign(st::Data_File_Ext(p), "");
    }
    plat::assign(st::Data_File_Code(1), "job");
    st::Sequential_Run = 0;
    st::Multi_Pattern_Run = false;
    st::Resol_File_Open = false;
    qs::Input_Error_Code = 0;
    qs::Reset_Format_Reader(0);
  }
  void TearDown() override {
    plat::io::close(engine::pcr::PCR_UNIT);
    plat::io::close(13);
    plat::io::close(st::PCR_ECHO_UNIT);
    st::Resol_File_Open = false;
    test_support::release_test_job();
    Work_Directory::TearDown();
  }

  // Writes the file and reads it; the error code.
  int read(const std::string& text, std::optional<int> plot_request = std::nullopt) {
    put("job.pcr", text);
    plat::io::open(engine::pcr::PCR_UNIT,
                   {.file = "job.pcr", .status = plat::io::Status::Old, .action = plat::io::Action::Read});
    engine::pcr::Read_PCR_File(plot_request);
    return qs::Input_Error_Code;
  }

  // Small work arrays and every job table at its default, for the tests
  // that read one block of a PCR file on its own.
  static void small_job() {
    test_support::set_job_limits(100, 200, 50, 10, 1);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
  }
  // Writes the block into the file, opens it on the PCR channel, runs
  // reader() and closes the file; the error code.
  template <typename Reader>
  int read_block(const std::string& file, const std::string& text, Reader reader) {
    put(file, text);
    plat::io::open(engine::pcr::PCR_UNIT, {.file = file, .status = plat::io::Status::Old,
                                           .action = plat::io::Action::Read});
    qs::Input_Error_Code = 0;
    qs::Reset_Format_Reader(0);
    reader();
    plat::io::close(engine::pcr::PCR_UNIT);
    return qs::Input_Error_Code;
  }

  static std::vector<std::string> errors() {
    std::vector<std::string> out;
    for (int i = 1; i <= qs::Input_Error_Lines.Count; ++i)
      out.emplace_back(plat::trimmed(qs::Input_Error_Lines.Line(i)));
    return out;
  }
};

}  // namespace pcr_test
