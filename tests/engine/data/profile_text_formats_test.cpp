// The UXD and X-Y-sigma layouts: header keywords, separators and the angle
// column, headings with factors and temperatures, point rules, resampling,
// the point limit and bad files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "profile_fixture.h"

// The names of this file, apart from those of the tests compiled with it.
namespace profile_text_formats_test {

namespace {

using namespace profile_test;

const std::string kReadError = " Error on Intensity file, check your instr parameter! ";
const std::string kUxdError = " Error on Socabim UXD Intensity file, check your instr parameter! ";
const std::string kTooMany = " Too many points ";
const std::string kInterrupted = " Program interrupted";

// ---- UXD -----------------------------------------------------------------------------

TEST_F(Profile_File, UxdTabsWithAngleColumn) {
  // "_2THETA=" is no start angle; "2THETA " is.  Three counts a line after
  // the angle; the counts per second are multiplied by the step time.
  read("; a comment TSAMP 290.5\n_2THETA= 99\n2THETA =10.0\n_STEPSIZE = 0.5\n_STEPTIME= 2\n"
       "_2THETACPS=\n; skipped\n"
       "10.0\t1\t2\t3\n11.5\t4\t0\t6\n13.0\t7\t8\t9\n",
       9);
  ASSERT_EQ(st::N_Points(1), 9);
  EXPECT_EQ(st::Thmin(1), 10.0f);
  EXPECT_EQ(st::Step(1), 0.5f);
  EXPECT_EQ(st::Thmax(1), 14.0f);
  EXPECT_EQ(st::Tsample(1), 290.5f);
  EXPECT_EQ(column(st::Y, 1, 9), (std::vector<float>{2, 4, 6, 8, 0, 12, 14, 16, 18}));
  // A count of 0 keeps Y 0 with variance 1.
  EXPECT_EQ(column(st::VAR, 1, 9), (std::vector<float>{2, 4, 6, 8, 1, 12, 14, 16, 18}));
  // The angles read are replaced by the equal steps.
  EXPECT_EQ(column(st::TXV, 1, 4), (std::vector<float>{10.0f, 10.5f, 11.0f, 11.5f}));
  EXPECT_EQ(st::TXV(10, 1), 14.5f);
  EXPECT_TRUE(has_line(listing(), "    _2THETA= 99"));
}

TEST_F(Profile_File, UxdSeparators) {
  limits(3000, 1);
  struct Case {
    const char* what;
    std::string data;
    std::vector<float> counts;
  };
  const std::string head = "_START=1\n_STEPSIZE=1\n_STEPTIME=5\n";
  const std::vector<Case> cases = {
      {"two commas, three counts a line", "_COUNTS\n1,2,3\n4,5,6\n", {1, 2, 3, 4, 5, 6}},
      {"one comma: the first count of each line", "_COUNTS\n1,2\n4,5\n", {1, 4}},
      {"semicolons", "_CPS\n1;2;3\n4;5;6\n", {1, 2, 3, 4, 5, 6}},
      {"blanks, words per line, angle dropped", "_2THETACOUNTS\n1 10 11\n2 12\n3 13 14 15\n\n9 9\n",
       {10, 11, 12, 13, 14, 15}},
      {"blanks, an unreadable line ends the data", "_COUNTS\n 1 2\n3 x\n4\n", {1, 2}},
      {"no step time for counts per second: factor 1", "_2THETACPS\n1 7\n2 8\n", {7, 8}},
  };
  for (const Case& c : cases) {
    const std::string text = (std::string(c.what).find("no step time") == std::string::npos
                                  ? head
                                  : std::string("_START=1\n_STEPSIZE=1\n")) +
                             c.data;
    read(text, 9);
    EXPECT_EQ(column(st::Y, 1, st::N_Points(1)), c.counts) << c.what;
    plat::io::close(dt::DATA_UNIT);
  }
}

TEST_F(Profile_File, UxdAnglesOfShortLinesStayInTheColumn) {
  // The first line sets ten counts a line; the later lines hold one each, so
  // the angle row of line j (1 + 10(j - 1)) runs past the 20 rows.
  limits(20, 1);
  std::string text = "_START=1\n_STEPSIZE=1\n_2THETACOUNTS\n1";
  for (int k = 1; k <= 10; ++k) text += "\t" + std::to_string(k);
  text += "\n";
  for (int j = 2; j <= 6; ++j) text += std::to_string(j) + "\t" + std::to_string(10 + j) + "\n";
  read(text, 9);
  EXPECT_EQ(st::N_Points(1), 15);
  EXPECT_EQ(st::Y(15, 1), 16.0f);
  EXPECT_EQ(st::TXV(15, 1), 15.0f);
}

TEST_F(Profile_File, UxdBadFiles) {
  limits(4, 1);
  struct Case {
    const char* what;
    std::string text;
    std::string stop;
  };
  const std::vector<Case> cases = {
      {"no data keyword", "_START=1\n_STEPSIZE=1\n", kUxdError},
      {"end of file after the data keyword", "_START=1\n_STEPSIZE=1\n_COUNTS\n", kUxdError},
      {"end of file after the skipped line", "_START=1\n_STEPSIZE=1\n_COUNTS=\n", kUxdError},
      {"letters after '='", "_STEPSIZE= x\n_COUNTS\n1\n", kUxdError},
      {"point count above the limit", "_STEPCOUNT=5\n_COUNTS\n1\n", kTooMany},
      {"counts beyond the limit", "_START=1\n_STEPSIZE=1\n_COUNTS\n1 2 3\n4 5\n", kTooMany},
  };
  for (const Case& c : cases) {
    const std::string stop = stop_of(c.text, 9);
    EXPECT_TRUE(same_stop(stop, c.stop)) << c.what << ": " << stop;
  }
  EXPECT_TRUE(has_line(listing(), "                          5 points were input"));
}

// ---- X-Y-sigma -------------------------------------------------------------------------

TEST_F(Profile_File, XysCommentHeadingAndPointRules) {
  // Line 1 holds TSAMP too but is not searched; line 3 is.  Point rules:
  // a line of zeros is dropped, 0 5 0 stays with variance 1, an intensity
  // 0 with deviation 3 becomes 1.0E-5 with variance 1.
  read("title TSAMP 10\nc2\nc3 TSAMP 295.5\nc4\nc5\nc6\n"
       "1 100 5\n2 50 2\n0 0 0\n4 5 0\n! a comment\n8 0 3\n",
       10);
  ASSERT_EQ(st::N_Points(1), 4);
  EXPECT_EQ(st::Tsample(1), 295.5f);
  EXPECT_EQ(st::Const_Step_Flag(1), 0);
  EXPECT_EQ(column(st::TXV, 1, 4), (std::vector<float>{1, 2, 4, 8}));
  EXPECT_EQ(column(st::Y, 1, 4), (std::vector<float>{100, 50, 5, 1.0e-5f}));
  EXPECT_EQ(column(st::VAR, 1, 4), (std::vector<float>{25, 4, 1, 1}));
  EXPECT_FLOAT_EQ(st::Step(1), 7.0f / 3.0f);
  EXPECT_EQ(st::Thmin(1), 1.0f);
  EXPECT_EQ(st::Thmax(1), 8.0f);
  // (25/100 + 4/50 + 1/5 + 1/0.001) / 4
  EXPECT_FLOAT_EQ(st::Cnorm(1), (0.25f + 0.08f + 0.2f + 1000.0f) / 4.0f);
  EXPECT_FLOAT_EQ(st::TXV(5, 1), 12.0f);
  const auto out = listing();
  EXPECT_TRUE(has_line(out, " -> COMMENT: title TSAMP 10"));
  EXPECT_TRUE(has_line(out, "    First 6 lines are considered as COMMENTS (except for TSAMP keyword)"));
}

TEST_F(Profile_File, XysHeadingFactorsAndTemperature) {
  limits(3000, 1);
  st::Rpa = 1;
  plat::io::open(dt::RPA_UNIT, {.file = "job.rpa", .status = plat::io::Status::Replace,
                                .action = plat::io::Action::Write});
  read("XYDATA\nTEMP 12.5\nINTER 0.0 -2 0 0\nh4\nh5\nh6\nnot a point\n\n"
       "1 9 3\n2 16 4\n",
       10);
  EXPECT_EQ(st::Tsample(1), 12.5f);
  EXPECT_EQ(st::Numor(1), 1);
  EXPECT_EQ(dt::Bank_Number, 1);
  EXPECT_EQ(column(st::Y, 1, 2), (std::vector<float>{9, 16}));
  EXPECT_EQ(column(st::VAR, 1, 2), (std::vector<float>{9, 16}));
  const auto out = listing();
  EXPECT_TRUE(has_line(out, " -> Input X-values multiplied internally by       1.0000"));
  EXPECT_TRUE(has_line(out, " -> Input Y & Sigma-values multiplied internally by       1.0000"));
  const auto rpa = lines_of(dt::RPA_UNIT, "job.rpa");
  ASSERT_EQ(rpa.size(), 1u);
  EXPECT_EQ(rpa[0], "DATT        1   1       12.50");

  // Factors 2 and 3: abscissae doubled, intensities tripled, variances
  // multiplied by 9; the mean spacing of the scaled abscissae.
  plat::io::close(dt::DATA_UNIT);
  read("XYDATA\nh2\nINTER 2.0 3.0 0 0\nh4\nh5\nh6\n1 9 3\n2 16 4\n3 1 1\n", 10);
  EXPECT_EQ(column(st::TXV, 1, 3), (std::vector<float>{2, 4, 6}));
  EXPECT_EQ(column(st::Y, 1, 3), (std::vector<float>{27, 48, 3}));
  EXPECT_EQ(column(st::VAR, 1, 3), (std::vector<float>{81, 144, 9}));
  EXPECT_EQ(st::Step(1), 2.0f);
  EXPECT_FLOAT_EQ(st::Cnorm(1), (3.0f + 3.0f + 3.0f) / 3.0f);
}

TEST_F(Profile_File, XysRangeAndMissingDeviations) {
  // Raw abscissae outside 2.5 to 5 are dropped before scaling; a third
  // column of zeros gives variances equal to the intensities.
  st::TOF_Range_Min(1) = 2.5f;
  st::TOF_Range_Max(1) = 5.0f;
  read("XYDATA\nINTER 10 2 0 0\nh3\nh4\nh5\nh6\n1 1 0\n3 2 0\n5 3 0\n6 4 0\n", 10);
  ASSERT_EQ(st::N_Points(1), 2);
  EXPECT_EQ(column(st::TXV, 1, 2), (std::vector<float>{30, 50}));
  EXPECT_EQ(column(st::Y, 1, 2), (std::vector<float>{4, 6}));
  EXPECT_EQ(column(st::VAR, 1, 2), (std::vector<float>{4, 6}));
  EXPECT_EQ(st::Cnorm(1), 1.0f);
}

TEST_F(Profile_File, XysResampling) {
  // A straight line is its own natural spline: the resampled values lie on
  // it.
  limits(3000, 1);
  std::string text = "XYDATA\nh2\nINTER 1 1 1 0.5\nh4\nh5\nh6\n";
  for (float x : {10.0f, 11.0f, 13.0f, 16.0f, 20.0f})
    text += std::to_string(x) + " " + std::to_string(3.0f * x - 25.0f) + " 2\n";
  read(text, 10);
  ASSERT_EQ(st::N_Points(1), 21);
  EXPECT_EQ(st::Const_Step_Flag(1), 1);
  EXPECT_EQ(st::Step(1), 0.5f);
  EXPECT_EQ(st::Thmax(1), 20.0f);
  for (int k = 1; k <= 21; ++k) {
    const float x = 10.0f + 0.5f * static_cast<float>(k - 1);
    EXPECT_NEAR(st::Y(k, 1), 3.0f * x - 25.0f, 1e-3) << k;
    EXPECT_NEAR(st::VAR(k, 1), 4.0f, 1e-4) << k;
  }
  EXPECT_TRUE(has_line(listing(), " -> Internal interpolation for constant STEP =  0.50000"));

  // Values under 1.0 are raised to 1.0; mode 2 says so in its own words;
  // 1.05 is added to the range over the step before it is cut.
  plat::io::close(dt::DATA_UNIT);
  read("XYDATA\nINTER 1 1 2 0.25\nh3\nh4\nh5\nh6\n10 0.5 0.1\n10.5 0.2 0.1\n10.7 0.5 0.1\n", 10);
  EXPECT_EQ(st::N_Points(1), 3);  // (0.7 / 0.25 + 1.05) cut to 3
  EXPECT_EQ(column(st::Y, 1, 3), (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(column(st::VAR, 1, 3), (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(st::Thmax(1), 10.5f);
  EXPECT_TRUE(has_line(listing(), " -> XY-DATA are supplied with constant STEP =  0.25000"));
}

TEST_F(Profile_File, XysPointLimitCountsAcceptedPoints) {
  // Lines of zeros are not points: five points among seven lines fit five
  // rows; a sixth point is refused, not dropped.
  limits(5, 1);
  const std::string head = "c1\nc2\nc3\nc4\nc5\nc6\n";
  read(head + "1 1 1\n0 0 0\n2 2 1\n3 3 1\n0 0 0\n4 4 1\n5 5 1\n", 10);
  EXPECT_EQ(st::N_Points(1), 5);
  EXPECT_EQ(st::Y(5, 1), 5.0f);
  EXPECT_EQ(stop_of(head + "1 1 1\n2 2 1\n3 3 1\n4 4 1\n5 5 1\n6 6 1\n", 10), kTooMany);
}

TEST_F(Profile_File, XysBadFiles) {
  struct Case {
    const char* what;
    std::string text;
    std::string stop;
  };
  const std::vector<Case> cases = {
      {"shorter than the comment lines", "c1\nc2\nc3\n", kReadError},
      {"no data line after the heading", "XYDATA\nh2\nh3\nh4\nh5\nh6\nwords\n", kReadError},
      {"no point at all", "c1\nc2\nc3\nc4\nc5\nc6\n0 0 0\n", kReadError},
      {"resampling step 0", "XYDATA\nINTER 1 1 1 0\nh3\nh4\nh5\nh6\n1 2 3\n2 3 4\n", kReadError},
      {"negative resampling step", "XYDATA\nINTER 1 1 1 -0.5\nh3\nh4\nh5\nh6\n1 2 3\n5 3 4\n", kReadError},
      {"resampled points above the limit", "XYDATA\nINTER 1 1 1 1e-4\nh3\nh4\nh5\nh6\n1 2 3\n5 3 4\n",
       " Too many points "},
      {"letters in a data line", "c1\nc2\nc3\nc4\nc5\nc6\n1 2 3\n2 x 3\n",
       " Error reading a profile DATA file: data.dat (line 8): '2 x 3'"},
      {"letters in the INTER line", "XYDATA\nINTER 1 x 0 0\nh3\nh4\nh5\nh6\n1 2 3\n",
       " Error reading a profile DATA file: data.dat (line 2): 'INTER 1 x 0 0'"},
  };
  for (const Case& c : cases) {
    captured().lines.clear();
    const std::string stop = stop_of(c.text, 10);
    EXPECT_TRUE(same_stop(stop, c.stop)) << c.what << ": " << stop;
  }
}

TEST_F(Profile_File, XysCommentHeadingIsSaidOnTheScreen) {
  // A plain file of points loses its first six lines: the screen says so.
  captured().lines.clear();
  read("10 5 1\n11 6 1\n12 7 1\n13 8 1\n14 9 1\n15 10 1\n16 11 1\n17 12 1\n", 10);
  EXPECT_EQ(st::N_Points(1), 2);
  const auto& lines = captured().lines;
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("its first 6 lines are taken as comments") != std::string::npos;
  }));
}

// Abscissae that cannot be right are refused with the file, the line and
// the value: angles above 180 degrees 2theta and abscissae that do not
// increase, in the X-Y-sigma layout by line, in the layouts of equal steps
// by point.
TEST_F(Profile_File, AbscissaeThatCannotBeRight) {
  const std::string head = "XYDATA\nh2\nh3\nh4\nh5\nh6\n";
  struct Case {
    const char* what;
    std::string text;
    int ins;
    std::string stop;
  };
  const std::vector<Case> cases = {
      {"angle above 180", head + "170 5 1\n180 5 1\n180.5 5 1\n", 10,
       " Angle above 180 degrees 2theta in the profile data file data.dat (line 9): 180.5000"},
      {"angle above 180 once scaled", "XYDATA\nINTER 2 1 0 0\nh3\nh4\nh5\nh6\n80 5 1\n91 5 1\n", 10,
       " Angle above 180 degrees 2theta in the profile data file data.dat (line 8): 182.0000"},
      {"abscissa repeated", head + "20 5 1\n20.5 5 1\n20.5 6 1\n", 10,
       " Abscissa not above the previous one in the profile data file data.dat (line 9): 20.5000 after "
       "20.5000"},
      {"abscissa going back", head + "20 5 1\n30 5 1\n25 6 1\n", 10,
       " Abscissa not above the previous one in the profile data file data.dat (line 9): 25.0000 after "
       "30.0000"},
      // X, Y, sigma lines read as the free format: the first line of three
      // numbers is taken for the limits 154, 3 (step) and 368.
      {"free format limits beyond 180", "title\n154 3 368\n" +
           [] {
             std::string v;
             for (int k = 0; k < 72; ++k) v += "5 ";
             return v + "\n";
           }(),
       0, " Angle above 180 degrees 2theta in the profile data file data.dat (point 10): 181.0000"},
  };
  for (const Case& c : cases) EXPECT_EQ(stop_of(c.text, c.ins), c.stop) << c.what;

  // A time-of-flight pattern has no angle limit.
  st::Job(1) = -1;
  EXPECT_EQ(stop_of(head + "1000 5 1\n2000 5 1\n", 10), "");
  EXPECT_EQ(st::N_Points(1), 2);
  st::Job(1) = 0;
  st::Uni(1) = 1;
  EXPECT_EQ(stop_of(head + "1000 5 1\n2000 5 1\n", 10), "");
  EXPECT_NE(stop_of(head + "2000 5 1\n1000 5 1\n", 10), "");
}

}  // namespace

}  // namespace profile_text_formats_test
