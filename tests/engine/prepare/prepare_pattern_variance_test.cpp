// The variance corrections file, the sample temperature from the
// temperature file and the work space of the Fourier filtering.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/prepare/prepare_pattern.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

namespace {

namespace st = engine::state;
namespace pp = engine::prepare;
namespace io = plat::io;
using test_support::captured;
using test_support::Program_End;

class Pattern_Files : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
    test_support::set_job_limits(3000, 10, 10, 10, 1);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    plat::assign(st::Job_Code, "job");
    plat::assign(st::Data_File_Code(1), "obs");
    plat::assign(st::Data_File_Ext(1), ".dat");
    io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
  }
  void TearDown() override {
    io::close(7);
    pp::Temperature_File_Flag = false;
    pp::Temperature_File_Name.clear();
    test_support::release_test_job();
    Work_Directory::TearDown();
  }
  // n points of abscissa first + (i - 1) step and variance 100.
  static void points(int n, float first, float step, int uni = 0) {
    st::N_Points(1) = n;
    st::Uni(1) = uni;
    for (int i = 1; i <= n; ++i) {
      st::TXV(i, 1) = first + static_cast<float>(i - 1) * step;
      st::VAR(i, 1) = 100.0f;
    }
  }
  static std::vector<std::string> listing() {
    io::flush(7);
    std::vector<std::string> out;
    std::istringstream in(slurp("job.out"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  static bool listed(const std::string& line) {
    for (const auto& l : listing())
      if (l == line) return true;
    return false;
  }
  static float corrected(float var, float corr) { return var / (1.0f + corr / 3.0E7f); }
};

// Kind 0 (2theta), six point lines: corrections squared, a point on x(1)
// interpolated, a point beyond x(m - 1) unchanged even though x(m) covers it.
TEST_F(Pattern_Files, VarianceCorrectionsInterpolated) {
  put("obs.wgt", "a header\n0 2.0\n10 1000\n20 -2000\n30 3000\n40 4000\n50 5000\n60 6000\n");
  put("corr_var.wgt", "other\n0 1.0\n");  // not looked at
  points(7, 10.0f, 7.5f);  // 10, 17.5, 25, ..., 55
  pp::Read_Variance_Corrections(1, 7);
  EXPECT_FLOAT_EQ(st::VAR(1, 1), corrected(100.0f, 1.0E6f));
  // t = 17.5 between 1000^2 and 2000^2.
  EXPECT_FLOAT_EQ(st::VAR(2, 1), corrected(100.0f, 1.0E6f + 0.75f * 3.0E6f));
  EXPECT_FLOAT_EQ(st::VAR(5, 1), corrected(100.0f, 16.0E6f));  // t = 40
  EXPECT_FLOAT_EQ(st::VAR(6, 1), corrected(100.0f, 16.0E6f + 0.75f * 9.0E6f));
  EXPECT_FLOAT_EQ(st::VAR(7, 1), 100.0f);  // t = 55 beyond x(m - 1) = 50
  EXPECT_TRUE(listed(" => File for modifying variances => obs.wgt"));
  EXPECT_TRUE(listed(" => Header: a header"));
  EXPECT_TRUE(listed("    Multiplier factor:     2.0000"));
  EXPECT_TRUE(listed("    Scattering variable: 2Theta "));
  const std::string table = slurp("test_var.xy");
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 7);
  const std::string table2 = slurp("test_var2.xy");
  EXPECT_EQ(std::count(table2.begin(), table2.end(), '\n'), 6);
  std::istringstream first(table2);
  float diff = 0, t = 0, ratio = 0;
  first >> diff >> t >> ratio;
  EXPECT_FLOAT_EQ(diff, 100.0f - 2.0f * 1.0E6f);
  EXPECT_FLOAT_EQ(t, 10.0f);
}

TEST_F(Pattern_Files, VarianceCorrectionsWarnings) {
  points(10, 10.0f, 1.0f);
  const std::string not_used = " => WARNING: corrected variances are not used!";
  pp::Read_Variance_Corrections(1, 10);
  EXPECT_TRUE(listed(" => WARNING: File corr_var.wgt, for correcting variances, not found!"));
  EXPECT_TRUE(listed(not_used));
  // A file that is there but gives no table is refused: fewer than six
  // points, no second line, one with words.
  put("corr_var.wgt", "h\n0 1\n1 1\n2 1\n3 1\n4 1\n5 1\n");
  EXPECT_THROW(pp::Read_Variance_Corrections(1, 10), Program_End);
  EXPECT_EQ(captured().stops.back(),
            " Fewer than 6 points (5) in the variance corrections file: corr_var.wgt ends after line 7: '5 1'");
  put("corr_var.wgt", "h\n");
  EXPECT_THROW(pp::Read_Variance_Corrections(1, 10), Program_End);
  EXPECT_EQ(captured().stops.back(), " No scattering variable and factor in the variance corrections file: "
                                     "corr_var.wgt ends after line 1: 'h'");
  put("corr_var.wgt", "h\nzero one\n");
  EXPECT_THROW(pp::Read_Variance_Corrections(1, 10), Program_End);
  EXPECT_EQ(captured().stops.back(),
            " Unreadable value in the variance corrections file corr_var.wgt (line 2, column 1): 'zero'");
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(st::VAR(i, 1), 100.0f);
  EXPECT_FALSE(io::file_exists("test_var.xy"));
}

TEST_F(Pattern_Files, VarianceCorrectionsOfOtherPatterns) {
  // Energy-dispersive: both tables written, nothing changed.
  put("corr_var.wgt", "h\n0 1\n0 1\n10 1\n20 1\n30 1\n40 1\n50 1\n");
  points(8, 10.0f, 1.0f, 2);
  pp::Read_Variance_Corrections(1, 8);
  EXPECT_TRUE(io::file_exists("test_var.xy") && io::file_exists("test_var2.xy"));
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(st::VAR(i, 1), 100.0f);
  // Time of flight with kind 2: s = 1/d = dtt1 / t falls along the pattern;
  // the first point inside the table is interpolated, later points below its
  // interval keep their variances.
  put("corr_var.wgt", "h\n2 1\n1 10\n2 20\n3 30\n4 40\n5 50\n6 60\n7 70\n");
  st::Dtt1_Total(1) = 1000.0f;
  points(8, 250.0f, 100.0f, 1);  // s = 4, 2.857, 2.222, 1.818, ...
  pp::Read_Variance_Corrections(1, 8);
  EXPECT_FLOAT_EQ(st::VAR(1, 1), corrected(100.0f, 1600.0f));
  for (int i = 2; i <= 8; ++i) EXPECT_EQ(st::VAR(i, 1), 100.0f) << i;
  // An interval of zero width takes c(k).
  put("corr_var.wgt", "h\n0 1\n10 3\n10 5\n20 7\n30 1\n40 1\n50 1\n");
  points(8, 10.0f, 0.0f);
  pp::Read_Variance_Corrections(1, 8);
  EXPECT_FLOAT_EQ(st::VAR(1, 1), corrected(100.0f, 9.0f));
}

TEST_F(Pattern_Files, SampleTemperature) {
  pp::Temperature_File_Flag = true;
  pp::Temperature_File_Name = "temps.txt";
  st::Tsample(1) = 10.0f;
  put("temps.txt", "obs.dat only a name\nother.dat TSAMP 1\nobs.dat TSAMP 295.3 K\nobs.dat TSAMP 300\n");
  pp::Read_Sample_Temperature(1);
  EXPECT_FLOAT_EQ(st::Tsample(1), 295.3f);
  EXPECT_TRUE(listed(" => Trying to read temperature in the external file: temps.txt"));
  EXPECT_TRUE(listed(" => The temperature of pattern   1 is   295.30"));
  // A word where the temperature stands is refused, naming it; a file
  // without the pattern's name says so in the listing.
  put("temps.txt", "obs.dat TSAMP none\n");
  bool stopped = false;
  try {
    pp::Read_Sample_Temperature(1);
  } catch (const Program_End&) {
    stopped = true;
  }
  ASSERT_TRUE(stopped);
  EXPECT_EQ(captured().stops.back(), " Unreadable value in the temperature file temps.txt (line 1): 'none'");
  EXPECT_FLOAT_EQ(st::Tsample(1), 295.3f);
  put("temps.txt", "other.dat TSAMP 12\n");
  pp::Read_Sample_Temperature(1);
  EXPECT_FLOAT_EQ(st::Tsample(1), 295.3f);
  EXPECT_TRUE(listed(" => Unable to read the temperature of pattern   1:  temps.txt"));
}

TEST_F(Pattern_Files, FourierWorkSpace) {
  st::N_Points(1) = 1000;
  st::Fourier_Window(1) = 24.0f;
  st::MaxPOINT = 2048;
  EXPECT_EQ(pp::Fourier_Work_Space(1), 2048);
  st::MaxPOINT = 2047;
  captured().stops.clear();
  EXPECT_THROW(pp::Fourier_Work_Space(1), Program_End);
  ASSERT_FALSE(captured().stops.empty());
  EXPECT_EQ(captured().stops.back(), " You should diminish your maximum 2Theta/TOF/En ! ");
  ASSERT_GE(captured().lines.size(), 4u);
  EXPECT_NE(captured().lines[captured().lines.size() - 2].find("2048"), std::string::npos);
  EXPECT_NE(captured().lines[captured().lines.size() - 1].find("2047"), std::string::npos);
  st::MaxPOINT = 3000;
}

}  // namespace
