// The initial background by linear interpolation and its extra end point,
// the background read from a file and the additional background profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/prepare/prepare_background.h"
#include "engine/prepare/prepare_run.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "support/file_records.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

namespace {

namespace st = engine::state;
namespace pp = engine::prepare;
namespace io = plat::io;
using test_support::captured;
using test_support::Program_End;

class Background : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
    test_support::set_job_limits(3000, 10, 10, 10, 2);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    plat::assign(st::Job_Code, "job");
    for (int p = 1; p <= 2; ++p) {
      plat::assign(st::Data_File_Code(p), "run5");
      plat::assign(st::Data_File_Ext(p), "");
      pp::Background_Model_Flag(p) = false;
      st::MORE(p) = 0;
    }
    io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
  }
  void TearDown() override {
    for (int unit : {7, pp::BACKGROUND_CHANNEL, pp::BACKGROUND_PROFILE_CHANNEL}) io::close(unit);
    pp::Background_Profile_Table = {};
    test_support::release_test_job();
    Work_Directory::TearDown();
  }
  // n equally spaced points from thmin with step; background points (pos, h).
  static void pattern(int n, float thmin, float step, const std::vector<float>& pos,
                      const std::vector<float>& h, int sign = 1) {
    st::N_Points(1) = n;
    st::Thmin(1) = thmin;
    st::Step(1) = step;
    st::Thmax(1) = thmin + static_cast<float>(n - 1) * step;
    st::Const_Step_Flag(1) = 1;
    for (int i = 1; i <= n; ++i) st::TXV(i, 1) = thmin + static_cast<float>(i - 1) * step;
    st::Nba(1) = static_cast<int>(pos.size());
    st::Nba_Sign(1) = sign;
    for (std::size_t j = 0; j < pos.size(); ++j) {
      st::Bkg_Point_Pos(static_cast<int>(j) + 1, 1) = pos[j];
      st::Pattern_Param(14 + static_cast<int>(j), 1) = h[j];
    }
  }
  static float bk(int i) { return st::BK(i, 1); }
  template <typename F>
  static std::string stop_of(F f) {
    captured().stops.clear();
    try {
      f();
    } catch (const Program_End&) {
      return captured().stops.empty() ? "(no text)" : captured().stops.back();
    }
    return "";
  }
  // A message line as Write_Line shows it.
  static bool shown(const std::string& line) {
    for (const auto& l : captured().lines)
      if (l == st::Message_Record(line)) return true;
    return false;
  }
};

TEST_F(Background, LinearInterpolationAndItsEnds) {
  // Points 10, 20, 30 at heights 100, 200, 150 over 0..40 step 1: the part
  // before 10 at 100, a point on a background position at its height, the
  // extra point (40, 150) beyond the last one, the last point copied.
  pattern(41, 0.0f, 1.0f, {10, 20, 30}, {100, 200, 150});
  pp::Initial_Background(1);
  EXPECT_FLOAT_EQ(bk(1), 100.0f);
  EXPECT_FLOAT_EQ(bk(11), 100.0f);   // t = 10 = p(1)
  EXPECT_FLOAT_EQ(bk(16), 150.0f);   // t = 15
  EXPECT_FLOAT_EQ(bk(21), 200.0f);   // t = 20 = p(2) gives h(2)
  EXPECT_FLOAT_EQ(bk(26), 175.0f);
  EXPECT_FLOAT_EQ(bk(36), 150.0f);   // between p(3) and the extra point
  EXPECT_FLOAT_EQ(bk(41), bk(40));
  EXPECT_FLOAT_EQ(st::Bkg_Point_Pos(4, 1), 40.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Param(17, 1), 150.0f);
  EXPECT_EQ(st::Nba(1), 3);
}

TEST_F(Background, LinearEdgeCases) {
  // All points before Thmin: every point gets h(Nba).
  pattern(21, 10.0f, 0.5f, {2, 4, 6}, {10, 20, 30});
  pp::Initial_Background(1);
  for (int i = 1; i <= 21; ++i) EXPECT_FLOAT_EQ(bk(i), 30.0f) << i;
  // Two points at the same position: slope 0 from the first of them.
  pattern(11, 0.0f, 1.0f, {0, 5, 5, 10}, {1, 2, 8, 8});
  pp::Initial_Background(1);
  EXPECT_FLOAT_EQ(bk(5), 1.8f);   // t = 4 on the segment 0..5
  EXPECT_FLOAT_EQ(bk(6), 8.0f);   // t = 5: segment 5..10, h = 8
  // Nba 4 with the positive sign is a linear interpolation of its points.
  pattern(11, 0.0f, 1.0f, {0, 2, 6, 12}, {0, 2, 6, 12});
  pp::Initial_Background(1);
  EXPECT_FLOAT_EQ(bk(4), 3.0f);
  EXPECT_FLOAT_EQ(bk(9), 8.0f);
}

TEST_F(Background, ExtraPointOfAFullListKeepsTheFirstProfileCoefficient) {
  const int nba = st::IBACP;
  std::vector<float> pos, h;
  for (int j = 1; j <= nba; ++j) {
    pos.push_back(static_cast<float>(j));
    h.push_back(static_cast<float>(j));
  }
  pattern(400, 0.0f, 1.0f, pos, h);
  st::Pattern_Param(291, 1) = 0.25f;
  pp::Initial_Background(1);
  EXPECT_FLOAT_EQ(st::Pattern_Param(291, 1), 0.25f);
  EXPECT_FLOAT_EQ(st::Bkg_Point_Pos(nba + 1, 1), st::Thmax(1));
  EXPECT_FLOAT_EQ(bk(100), 99.0f);
  EXPECT_FLOAT_EQ(bk(350), static_cast<float>(nba));
}

TEST_F(Background, PolynomialWithZeroDivisors) {
  // t 0 drops the inverse powers; Bkpos 0 drops the powers of x.
  pattern(3, 0.0f, 1.0f, {}, {});
  st::Nba(1) = 0;
  for (int s = 14; s <= 25; ++s) st::Pattern_Param(s, 1) = 1.0f;
  st::Bkpos(1) = 0.0f;
  pp::Initial_Background(1);
  EXPECT_FLOAT_EQ(bk(1), 1.0f);
  EXPECT_FLOAT_EQ(bk(2), 4.0f);  // 1 + 1/1 + 1/1 + 1/1
  // Chebyshev over an empty range: x = 0 at every point.
  pattern(2, 5.0f, 0.0f, {}, {});
  st::Nba(1) = 5;
  st::Nba_Sign(1) = -1;
  for (int s = 14; s <= 37; ++s) st::Pattern_Param(s, 1) = 0.0f;
  st::Pattern_Param(14, 1) = 3.0f;
  st::Pattern_Param(16, 1) = 2.0f;  // T2(0) = -1
  pp::Initial_Background(1);
  EXPECT_NEAR(bk(1), 1.0f, 1e-5f);
}

TEST_F(Background, FileWithEqualSteps) {
  pattern(5, 0.0f, 1.0f, {}, {});
  st::Nba(1) = 1;
  pp::Background_Model_Flag(1) = true;
  put("job.bac", "title\n1 2 3\n4,5\n");
  pp::Initial_Background(1);
  for (int i = 1; i <= 5; ++i) EXPECT_FLOAT_EQ(bk(i), static_cast<float>(i));
  put("job.bac", "title\n1 2 3\n");
  EXPECT_EQ(stop_of([] { pp::Initial_Background(1); }), " End of file *.BAC job.bac ends after line 2: '1 2 3'");
  put("job.bac", "");
  EXPECT_EQ(stop_of([] { pp::Initial_Background(1); }), " End of file *.BAC the file job.bac is empty (no line 1)");
  io::remove_file("job.bac");
  EXPECT_NE(stop_of([] { pp::Initial_Background(1); }).find("Error opening a BAC-file"), std::string::npos);
}

// Nba -2: the background is read from the file at the start and the
// filtered one written back into the job's file at the end, with the
// title line of its writer.  A run that reads such a file starts from the
// last run's background: it says so once, on the screen and in the
// listing; a file the user made says nothing.
TEST_F(Background, FilteredBackgroundReadBackIsSaid) {
  pattern(5, 0.0f, 1.0f, {}, {});
  st::Nba(1) = 2;
  st::Nba_Sign(1) = -1;
  pp::Background_Model_Flag(1) = true;
  const std::string note = " => Pattern  1: the background is read from job.bac, which the last run of this job "
                           "wrote (Nba -2 writes its filtered background back): this run starts where that one ended";
  put("job.bac", "measured background\n1 2 3\n4,5\n");
  pp::Initial_Background(1);
  EXPECT_FALSE(shown(note));
  // The writer's title: three F16.6 fields, then "  Background of: " and
  // the data file's code.
  put("job.bac", "        0.000000        1.000000        4.000000  Background of: run5\n  11  12  13  14  15\n");
  test_support::clear_captured();
  pp::Initial_Background(1);
  for (int i = 1; i <= 5; ++i) EXPECT_FLOAT_EQ(bk(i), static_cast<float>(10 + i));
  EXPECT_EQ(std::count(captured().lines.begin(), captured().lines.end(), st::Message_Record(note)), 1);
  io::close(7);
  const auto listing = test_support::file_records("job.out");
  EXPECT_EQ(std::count(listing.begin(), listing.end(), note), 1);
  // Another background model reads no file and says nothing.
  io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
  test_support::clear_captured();
  st::Nba_Sign(1) = 1;
  st::Nba(1) = 1;
  pp::Initial_Background(1);
  EXPECT_FALSE(shown(note));
  io::remove_file("job.bac");
}

TEST_F(Background, FileWithUnequalSteps) {
  test_support::set_job_limits(4, 10, 10, 10, 2);
  st::Allocate_Work_Arrays();
  pattern(3, 0.0f, 1.0f, {}, {});
  st::Const_Step_Flag(1) = 0;
  st::Nba(1) = 1;
  pp::Background_Model_Flag(1) = true;
  // Comments anywhere; lines beyond the point arrays are left unread.
  put("run5.bac", "title\n! c\n0 10\n1 11\n  ! more\n2 12\n3 13\n4 14\n5 15\n");
  pp::Initial_Background(1);
  EXPECT_FLOAT_EQ(bk(1), 10.0f);
  EXPECT_FLOAT_EQ(bk(3), 12.0f);
  EXPECT_FLOAT_EQ(bk(4), 13.0f);
  // Reading ends quietly at an undecodable line.
  st::BK(2, 1) = -1.0f;
  put("run5.bac", "title\n0 7\nabc def\n2 9\n");
  pp::Initial_Background(1);
  EXPECT_FLOAT_EQ(bk(1), 7.0f);
  EXPECT_FLOAT_EQ(bk(2), -1.0f);
}

TEST_F(Background, AdditionalProfiles) {
  pattern(4, 0.0f, 1.0f, {0, 3}, {1, 1});
  st::MORE(1) = 2;
  st::Add_Back_Count(1) = 3;
  for (int k = 1; k <= 3; ++k) st::Add_Back_File(k, 1) = plat::blank(9);
  plat::assign(st::Add_Back_File(1, 1), "  first");
  st::Pattern_Param(291, 1) = 2.0f;
  st::Pattern_Param(292, 1) = 0.0f;
  st::Pattern_Param(293, 1) = -1.0f;
  EXPECT_EQ(pp::Background_Profile_Name(1, 1), "first.bac");
  EXPECT_EQ(pp::Background_Profile_Name(1, 3), "run5_3.bac");
  EXPECT_EQ(pp::Background_Profile_Name(1, 10), "run5_10.bac");
  put("first.bac", "head\n1 2\n3 4\n");
  put("run5_2.bac", "head\n9 9 9 9\n");
  put("run5_3.bac", "head\n1,1,1,1\n");
  pp::Read_Background_Profiles();
  pp::Initial_Background(1);
  // 1 + 2 * profile 1 - profile 3.
  EXPECT_FLOAT_EQ(bk(1), 2.0f);
  EXPECT_FLOAT_EQ(bk(3), 6.0f);
  // With MORE 1 nothing is added.
  st::MORE(1) = 1;
  pp::Initial_Background(1);
  EXPECT_FLOAT_EQ(bk(3), 1.0f);

  // A later job with more points enlarges the table.
  st::MORE(1) = 2;
  pattern(6, 0.0f, 1.0f, {0, 5}, {0, 0});
  put("first.bac", "head\n1 1 1 1 1 1\n");
  put("run5_2.bac", "head\n1 1 1 1 1 1\n");
  put("run5_3.bac", "head\n1 1 1 1 1 1\n");
  pp::Read_Background_Profiles();
  EXPECT_GE(pp::Background_Profile_Table.extent(1), 6);
  pp::Initial_Background(1);
  EXPECT_FLOAT_EQ(bk(6), 1.0f);

  // Failures.
  put("run5_3.bac", "head\n1 1 x\n");
  EXPECT_EQ(stop_of([] { pp::Read_Background_Profiles(); }),
            " Error reading background profile in the file: run5_3.bac (line 2, column 5): 'x'");
  put("run5_3.bac", "head\n1 1\n");
  EXPECT_EQ(stop_of([] { pp::Read_Background_Profiles(); }),
            " Error reading background profile in the file: run5_3.bac ends after line 2: '1 1'");
  io::remove_file("run5_3.bac");
  EXPECT_EQ(stop_of([] { pp::Read_Background_Profiles(); }),
            " Error opening additional background file: run5_3.bac");
  EXPECT_TRUE(shown(" Error opening the file: run5_3.bac"));
}

TEST_F(Background, ShortProfileFileOfLayoutTen) {
  pattern(4, 0.0f, 1.0f, {0, 3}, {0, 0});
  st::Ins(1) = 10;
  st::MORE(1) = 3;
  st::Add_Back_Count(1) = 1;
  st::Add_Back_File(1, 1) = plat::blank(9);
  st::Pattern_Param(291, 1) = 1.0f;
  put("run5_1.bac", "1\n2\n3\n4\n5\n6\n0 5\n1 6\n");
  pp::Read_Background_Profiles();
  EXPECT_TRUE(shown(" Read background has been nullified at point:      3 (run5_1.bac ends)"));
  EXPECT_TRUE(shown(" Read background has been nullified at point:      4 (run5_1.bac ends)"));
  pp::Initial_Background(1);
  EXPECT_FLOAT_EQ(bk(1), 5.0f);
  EXPECT_FLOAT_EQ(bk(2), 6.0f);
  EXPECT_FLOAT_EQ(bk(3), 0.0f);
}

}  // namespace
