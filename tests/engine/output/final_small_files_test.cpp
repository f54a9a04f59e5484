// The background, resolution-table, save, simulation and series files.
#include "engine/output/final_small_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/output/final_results.h"
#include "engine/state/phase_profile_tables.h"
#include "final_output_fixture.h"

namespace final_test {
namespace {

namespace out = engine::output;
using test_support::file_records;

class Small_Files : public Final_Job {
 protected:
  // A constant-step pattern of n points from 10 by 0.5, zero 0.1.
  void pattern(int n) {
    st::N_Points(1) = n;
    // The end is derived from the count: 25 points run from 10 to 10 + 0.5 * 24 = 22.
    st::Thmin(1) = 10.0f, st::Step(1) = 0.5f, st::Thmax(1) = 10.0f + 0.5f * (n - 1);
    st::Const_Step_Flag(1) = 1;
    // The files checked here give abscissas with this zero subtracted, so the first point at 10
    // appears as 9.9.
    st::Pattern_Param(1, 1) = 0.1f;
    for (int i = 1; i <= n; ++i) {
      st::TXV(i, 1) = 10.0f + 0.5f * (i - 1);
      st::BK(i, 1) = static_cast<float>(i);
      // A VAR of 4 comes back as a sigma of 2.00, its square root.
      st::Y(i, 1) = 100.0f + i, st::YC(i, 1) = 50.0f, st::VAR(i, 1) = 4.0f;
    }
  }
};

TEST_F(Small_Files, BackgroundInLinesOfTen) {
  pattern(25);
  // Three values around the half: 12.5 and -12.5 are rounded away from zero to 13 and -13, and
  // 12.49 goes down to 12.
  st::BK(1, 1) = 12.5f, st::BK(2, 1) = -12.5f, st::BK(3, 1) = 12.49f;
  st::Ppl(1) = 2;
  out::Write_Background_File(1);
  const auto r = file_records("job.bac");
  // One heading and 25 values in lines of ten, ten and five.
  ASSERT_EQ(r.size(), 4u);
  // Both ends are corrected for the zero: 10 - 0.1 = 9.9 and 22 - 0.1 = 21.9. The step is not
  // changed by it.
  EXPECT_EQ(r[0], plat::fio::format("(3F16.6,A,A)", {9.9f, 0.5f, 21.9f, "  Background of: ", st::Data_File_Code(1)}));
  EXPECT_EQ(r[0].substr(0, 70), "        9.900000        0.500000       21.900000  Background of: data1");
  EXPECT_EQ(r[1], "      13     -13      12       4       5       6       7       8       9      10");
  EXPECT_EQ(r[2].size(), 80u);
  EXPECT_EQ(r[3], "      21      22      23      24      25");
  EXPECT_FALSE(io::is_connected(12));
}

TEST_F(Small_Files, DifferenceLayouts) {
  pattern(3);
  st::Const_Step_Flag(1) = 0;
  st::Ppl(1) = 3;
  out::Write_Background_File(1);
  auto r = file_records("job.bac");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].substr(0, 32), "!  Difference pattern for : job ");
  // 101 - 1 - 50 = 50 at 10 - 0.1.
  EXPECT_EQ(r[1], "        9.9000       50.0000");

  // The second layout goes to the same file name; the record count below shows that it replaces
  // the first rather than adding to it.
  st::Ppl(1) = 4;
  st::Tsample(1) = 295.5f;
  out::Write_Background_File(1);
  r = file_records("job.bac");
  // Six heading records and one for each of the three points.
  ASSERT_EQ(r.size(), 9u);
  EXPECT_EQ(r[0], "XYDATA");
  EXPECT_EQ(r[1].substr(0, 54), "Zero-corrected difference pattern + background of:job ");
  EXPECT_EQ(r[2], "INTER   1.0  1.0  0      0.500000");
  EXPECT_EQ(r[3], "TEMP      295.5000");
  EXPECT_EQ(r[4], "2Theta/TOF/E(KeV)     Intensity         Sigma");
  EXPECT_EQ(r[5], std::string(45, '-'));
  // This layout adds the background to the difference: 101 - 1 - 50 = 50, plus 1 gives 51.
  EXPECT_EQ(r[6], "           9.9000         51.00          2.00");
}

TEST_F(Small_Files, TofResolutionTable) {
  st::N_Patterns = 2;
  st::Uni(1) = 1, st::Res(1) = 0;
  st::Uni(2) = 1, st::Res(2) = 3;  // with a resolution file: not marked
  st::Thmin(1) = 1000.0f, st::Step(1) = 5.0f, st::Thmax(1) = 20000.0f;
  // The zero in the table is the sum of both values, -2.0 + 0.5 = -1.5. That Dtt2 is -1.5 as well
  // is a coincidence of the numbers chosen.
  st::Pattern_Param(1, 1) = -2.0f, st::Zero_i(1) = 0.5f;
  st::Dtt1_Total(1) = 7000.0f, st::Dtt2_Total(1) = -1.5f, st::Pattern_Param(9, 1) = 145.0f;
  // The calls follow the order of the file: marking the patterns, the head of the bank, its
  // reflections, the tail with their count, and closing.
  out::Mark_Tof_Irf_Patterns();
  EXPECT_TRUE(out::Tof_Irf_Marked(1));
  EXPECT_FALSE(out::Tof_Irf_Marked(2));
  out::Write_Tof_Irf_Bank(1);
  out::Tof_Irf_Reflection(1.0f, 10.0f, 1.0f, 0.1f, 0.02f, 3.0f);
  out::Tof_Irf_Reflection(1.0005f, 10.0f, 1.0f, 0.1f, 0.02f, 3.0f);  // within 0.001: no line
  // Far enough from the last written spacing to get a line. The tail therefore counts 2 points,
  // although three reflections were passed.
  out::Tof_Irf_Reflection(1.5f, 12.0f, 1.5f, 0.2f, 0.03f, -4.0f);
  out::Write_Tof_Irf_Tail();
  out::Close_Tof_Irf_File();
  const auto r = file_records("TOF_irf_file.irf");
  const std::vector<std::string> expected = {
      "  Instrumental Resolution Parameters for TOF (numerical look-up table)",
      "! To be used with function NPROF=9 in Dalverin (Res=5)",
      "! ----------------------------------------------------  Bank 1",
      "!  Type of profile function: back-to-back expon * pseudo-Voigt",
      "NPROF   9",
      "!       Tof-min(us)       step      Tof-max(us)",
      "TOFRG    1000.00000       5.00000   20000.00000",
      "!             Zero        Dtt1              Dtt2",
      "ZD2TOF      -1.50000    7000.00000      -1.50000",
      "!     TOF-TWOTH of the bank",
      "TWOTH     145.000",
      "!  d-spacing       Sigma^2         Gamma         Alpha          Beta        Shift    for pattern # 1",
      "LIST_SIG_GAM_ALF_BET_SHIFT    NPOINTS <- Put here the number of points by editing NPOINTS below",
      "     1.00000      10.00000       1.00000       0.10000       0.02000       3.00000",
      "     1.50000      12.00000       1.50000       0.20000       0.03000      -4.00000",
      "NPOINTS     2   <- Remove this line and put NPOINTS in the item LIST_SIG_GAM_ALF_BET",
      "END"};
  EXPECT_EQ(r, expected);

  // No marked pattern: no file.
  std::remove("TOF_irf_file.irf");
  // Now both patterns have a nonzero Res, so neither is marked. The old file was removed first, so
  // that finding none proves none was made.
  st::Res(1) = 1;
  out::Mark_Tof_Irf_Patterns();
  EXPECT_FALSE(exists("TOF_irf_file.irf"));
  EXPECT_EQ(out::Tof_Irf_Unit(), 0);
}

TEST_F(Small_Files, NoFreeUnitForTheResolutionTable) {
  st::Uni(1) = 1, st::Res(1) = 0;
  std::vector<int> opened;
  // Takes every unit still free up to the highest. Those the fixture holds open are passed over
  // and not recorded, so the test later closes just its own.
  for (int u = 1; u <= io::MAX_UNIT; ++u)
    if (!io::is_connected(u)) {
      const std::string name = "unit" + std::to_string(u);
      ASSERT_EQ(io::open(u, {.file = name, .status = io::Status::Replace, .action = io::Action::Write}), 0);
      opened.push_back(u);
    }
  // In the tests the end of the program arrives as this exception, with the stop message kept in
  // stops().
  EXPECT_THROW(out::Mark_Tof_Irf_Patterns(), test_support::Program_End);
  // The units are released before the assertions, so a failing one does not leave them connected.
  for (int u : opened) io::close(u);
  ASSERT_FALSE(stops().empty());
  EXPECT_EQ(stops().back(), " => Error opening file: TOF_irf_file.irf Unit:-1");
  EXPECT_FALSE(exists("TOF_irf_file.irf"));
}

TEST_F(Small_Files, SaveRecord) {
  st::Nph = 2;
  st::Tsample_Given(1) = 1, st::Tsample(1) = 10.5f;
  // The title loses COMM but keeps the blank after it, which is why the first record starts with a
  // blank.
  st::Job_Title = plat::fixed("COMM Refined title", st::JOB_TITLE_LENGTH);
  st::Plot_Low(1) = 10.0f, st::Plot_High(1) = 100.0f;
  // The writers below do not name a unit or a file; the test has to connect unit 11 first, and
  // Close_Sav_File releases it.
  io::open(11, {.file = "job.sav", .status = io::Status::Replace, .action = io::Action::Write});
  out::Write_Sav_Head(1);
  out::Write_Sav_Phase(1);
  out::Write_Sav_Reflection(1, 1, 0, 0, 6, 1234.5678f, 20.0f, 4.0f);
  out::Write_Sav_Reflection(1, 1, 1, 0, 12, 0.0005f, 30.0f, 2.5f);   // iobs 0.001
  // At 120 the reflection lies above Plot_High of 100 and gets no line. The file thus has the
  // title, the counts, the phase, two reflections and the closing -100.
  out::Write_Sav_Reflection(1, 2, 0, 0, 6, 50.0f, 120.0f, 1.0f);      // beyond the range
  out::Close_Sav_File();
  EXPECT_FALSE(io::is_connected(11));
  const auto r = file_records("job.sav");
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0], plat::fixed(" Refined title", 146));
  EXPECT_EQ(r[1], "       2       1   10.50");
  EXPECT_EQ(r[2], "   1");
  EXPECT_EQ(r[3], "   1   0   0   6      1234.568     20.0000    4.000000");
  EXPECT_EQ(r[4], "   1   1   0  12         0.001     30.0000    2.500000");
  EXPECT_EQ(r[5], "-100");
}

TEST_F(Small_Files, SimulatedPattern) {
  pattern(10);
  // The simulated counts are random, and a mean of zero is the case with a certain result, so the
  // records can be compared exactly.
  for (int i = 1; i <= 10; ++i) st::Y(i, 1) = 0.0f;  // Poisson of mean 0 is 0
  out::Write_Simulated_Pattern(1);
  const auto r = file_records("job.sim");
  // A heading and ten counts in lines of eight and two.
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], plat::fio::format("(3F16.6,2X,A)", {10.0f, 0.5f, 14.5f, st::Job_Title}));
  EXPECT_EQ(r[1], "         0         0         0         0         0         0         0         0");
  EXPECT_EQ(r[2], "         0         0");
  EXPECT_FALSE(io::is_connected(14));
}

TEST_F(Small_Files, SeriesRecord) {
  st::N_Refined = 2, st::N_Patterns = 1, st::Nph = 1;
  st::Processed_Files = 3;
  st::Tsample(1) = 300.0f, st::Tsample_Given(1) = 1;
  st::Chi2_Global = 1.5f;
  st::Data_File_Code(1) = plat::fixed("run042", st::FILE_CODE_LENGTH);
  st::NAMPAR(1) = plat::fixed("Scale_ph1", st::NAMPAR_LENGTH);
  st::NAMPAR(2) = plat::fixed("Zero", st::NAMPAR_LENGTH);
  st::VALX(1) = 1.0f, st::SVALX(1) = 5.0f;   // sigma above twice the value: 1.0 recorded
  st::VALX(2) = 2.0f, st::SVALX(2) = 0.25f;
  out::Bragg_R_Table(1, 1) = 4.5f, out::Rf_Table(1, 1) = 3.25f;
  // The second element is a variance: the record shows its square root, 0.02 for 0.0004.
  st::Phase_Volume(1, 1, 1) = 160.0f, st::Phase_Volume(2, 1, 1) = 0.0004f;
  out::Weight_Fraction(1) = 100.0f, out::Weight_Fraction_Sigma(1) = 0.5f;
  put("job.seq", "old run\n");
  // With -5 the first record replaces the old file, and Rpa then becomes -2, under which the next
  // call appends.
  st::Rpa = -5;
  out::Write_Series_Record();
  EXPECT_EQ(st::Rpa, -2);
  const std::vector<std::string> expected = {
      "NEW_REFINEMENT       run042",
      "NUMPAR     2",
      "N_PATT     1",
      "NPHASE     1",
      "PARVAL     3    300.0000        1",
      "GLOBAL_CHI_2       1.50000    ",
      "     1         R_Bragg(%):     4.5000000         3.2500000    ",
      "     1   Unit_Cell_Volume:     160.00000        0.20000000E-01",
      "     1    Weight_Fraction:     100.00000        0.50000000    ",
      "     1Scale_ph1                1.0000000         1.0000000    ",
      "     2Zero                     2.0000000        0.25000000    "};
  EXPECT_EQ(file_records("job.seq"), expected);
  // Later runs append.
  out::Write_Series_Record();
  // The second call adds a full record of the same length instead of starting the file again.
  EXPECT_EQ(file_records("job.seq").size(), 2 * expected.size());
}

TEST_F(Small_Files, CountingTimesReadBack) {
  st::N_Points(1) = 4;
  // Four heading lines, then the range: (11.5 - 10.0) / 0.5 + 1 = 4 points. The times may be
  // spread over lines, and those after the fourth are ignored.
  put("data1.dat", "h1\nh2\nh3\nh4\n 10.0 0.5 11.5\n 1.0 2.0\n 3.0 4.0 5.0 6.0 7.0\n");
  out::Read_Counting_Times(1);
  ASSERT_EQ(out::Counting_Times.ubound(1), 4);
  for (int i = 1; i <= 4; ++i) EXPECT_FLOAT_EQ(out::Counting_Times(i), static_cast<float>(i));
  EXPECT_FALSE(io::is_connected(4));

  // A file that announces fewer points, or gives fewer times, stops.
  for (const char* text : {"h1\nh2\nh3\nh4\n 10.0 0.5 11.0\n 1.0 2.0 3.0 4.0\n",
                           "h1\nh2\nh3\nh4\n 10.0 0.5 11.5\n 1.0 2.0 3.0\n", "h1\nh2\n"}) {
    // The first text announces three points where four are needed, the second gives three times
    // for four points, and the third ends within the heading.
    SCOPED_TRACE(text);
    put("data1.dat", text);
    EXPECT_THROW(out::Read_Counting_Times(1), test_support::Program_End);
    // The comparison stops at 48 characters, in the middle of the file name, and leaves the rest
    // of the message open.
    EXPECT_EQ(stops().back().substr(0, 48), " => Error reading the counting times of data1.da");
    // The unit must be closed on the failing path too; otherwise the next turn would find it still
    // connected.
    EXPECT_FALSE(io::is_connected(4));
  }
}

}  // namespace
}  // namespace final_test
