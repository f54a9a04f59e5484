// A profile data file read in a working directory of its own: the test
// writes the file, the fixture opens the listing, summary and record files as
// the job driver does, reads the pattern and collects what was stopped on.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/data/profile_data.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

namespace profile_test {

namespace st = engine::state;
namespace dt = engine::data;
using test_support::captured;
using test_support::Program_End;

class Profile_File : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
    limits(3000, 2);
  }
  void TearDown() override {
    for (int unit : {dt::DATA_UNIT, dt::LISTING_UNIT, dt::SUMMARY_UNIT, dt::RPA_UNIT})
      plat::io::close(unit);
    dt::Data_File_Kept_Open = false;
    test_support::release_test_job();
    Work_Directory::TearDown();
  }

  // A fresh job of the given point limit and pattern count; every pattern
  // names the file "data" (".dat").
  void limits(int max_points, int patterns) {
    for (int unit : {dt::DATA_UNIT, dt::LISTING_UNIT, dt::SUMMARY_UNIT, dt::RPA_UNIT})
      plat::io::close(unit);
    test_support::set_job_limits(max_points, 10, 10, 10, patterns);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    for (int p = 1; p <= st::MAX_PATTERNS; ++p) {
      st::TOF_Range_Min(p) = 0.0f;
      st::TOF_Range_Max(p) = 0.0f;
      plat::assign(st::Data_File_Code(p), "data");
      plat::assign(st::Data_File_Ext(p), "");
    }
    dt::Data_File_Kept_Open = false;
    dt::Bank_Number = 0;
    open_output(dt::LISTING_UNIT, "job.out");
    open_output(dt::SUMMARY_UNIT, "job.sum");
  }
  static void open_output(int unit, const char* name) {
    plat::io::open(unit, {.file = name, .status = plat::io::Status::Replace,
                          .action = plat::io::Action::Write});
  }

  // Writes the data file and reads pattern p with layout ins.
  void read(const std::string& text, int ins, int p = 1) {
    put("data.dat", text);
    read_on(ins, p);
  }
  // Reads pattern p from the file as it stands (or as still open).
  void read_on(int ins, int p = 1) {
    st::Ins(p) = ins;
    dt::Read_Profile_Data(p);
  }
  // The stop text of reading the file; blank when the reading did not stop.
  std::string stop_of(const std::string& text, int ins, int p = 1) {
    captured().stops.clear();
    plat::io::close(dt::DATA_UNIT);
    dt::Data_File_Kept_Open = false;
    try {
      read(text, ins, p);
    } catch (const Program_End&) {
      return captured().stops.empty() ? "(no text)" : captured().stops.back();
    }
    return "";
  }

  // Whether stop is the stop expected: the same text, or for a read-error
  // stop of a layout (ending in its blank) those words followed by the data
  // file's name and where in it.
  static bool same_stop(const std::string& stop, const std::string& expected) {
    if (stop == expected) return true;
    if (expected.empty() || expected.back() != ' ' || expected.find("check your instr parameter!") == std::string::npos)
      return false;
    return stop.rfind(expected, 0) == 0 && stop.find("data", expected.size()) != std::string::npos;
  }

  // The lines of an output file written so far.
  static std::vector<std::string> lines_of(int unit, const std::string& name) {
    plat::io::flush(unit);
    std::vector<std::string> out;
    std::istringstream in(slurp(name));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  static std::vector<std::string> listing() { return lines_of(dt::LISTING_UNIT, "job.out"); }
  static bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
      if (plat::trimmed(l) == plat::trimmed(line)) return true;
    return false;
  }

  static std::vector<float> column(const plat::FArray<float, 2>& a, int first, int last, int p = 1) {
    std::vector<float> v;
    for (int i = first; i <= last; ++i) v.push_back(a(i, p));
    return v;
  }

  // Values ten to a line, free format.
  static std::string free_values(const std::vector<float>& v) {
    std::ostringstream out;
    for (std::size_t i = 0; i < v.size(); ++i) out << v[i] << ((i % 10 == 9 || i + 1 == v.size()) ? "\n" : " ");
    return out.str();
  }
};

}  // namespace profile_test
