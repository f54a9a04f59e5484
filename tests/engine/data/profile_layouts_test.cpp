// The facility layouts: counter numbers and counts, the fixed grid, sets with
// heading values, deviation lines, dated sets with monitors, monitor
// headings, title-step-monitor records, abscissa tables, heading files with
// deviations and variable counting times.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "profile_fixture.h"

namespace {

using namespace profile_test;

std::string fmt(const char* f, double a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, a);
  return buf;
}
std::string ifmt(const char* f, int a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, a);
  return buf;
}

TEST_F(Profile_File, CounterPairs) {
  // Ten points: (counters, count) in I2, F6.0.
  std::string line = " 0     0 4   400-2   300";
  for (int i = 4; i <= 10; ++i) line += " 1    50";
  read("10.0 0.5\n14.5\n" + line + "\n", 1);
  ASSERT_EQ(st::N_Points(1), 10);
  // A count of 0 becomes 1.0 with one counter; the mean of four counters has
  // a quarter of the variance; a negative counter number counts as one.
  EXPECT_EQ(column(st::Y, 1, 4), (std::vector<float>{1, 400, 300, 50}));
  EXPECT_EQ(st::IWW(1, 1), 1);
  EXPECT_EQ(st::IWW(3, 1), 1);
  EXPECT_EQ(column(st::VAR, 1, 4), (std::vector<float>{1, 100, 300, 50}));
  EXPECT_FLOAT_EQ(st::TXV(10, 1), 14.5f);
}

TEST_F(Profile_File, FixedGridOf400Points) {
  std::string text = "14-MAR-91 10:00\nA title\n 3 4711\nline four\nline five\n  2.500";
  for (int i = 1; i <= 10; ++i) text += ifmt("%6d", i);
  text += "\n";
  for (int line = 2; line <= 40; ++line) {
    const int first = 10 * (line - 1) + 1;
    // The first count of a later line stands in the 7-character field; a
    // field without a point takes its last three digits as decimals.
    text += line == 2 ? std::string("  11500") : fmt("%7.1f", first);
    for (int i = first + 1; i < first + 10; ++i) text += ifmt("%6d", i);
    text += "     9\n";  // a tenth 6-character field, not read
  }
  read(text, 2);
  EXPECT_EQ(st::N_Points(1), 400);
  EXPECT_FLOAT_EQ(st::Thmin(1), 5.0f);
  EXPECT_FLOAT_EQ(st::Step(1), 0.2f);
  EXPECT_FLOAT_EQ(st::Thmax(1), 84.8f);
  EXPECT_NEAR(st::TXV(400, 1), 84.8f, 1e-4);
  EXPECT_EQ(st::Y(1, 1), 2.0f);  // copied from point 2
  EXPECT_FLOAT_EQ(st::Y(11, 1), 11.5f);
  EXPECT_EQ(st::Y(12, 1), 12.0f);
  EXPECT_EQ(st::Y(399, 1), 399.0f);
  EXPECT_EQ(st::Y(400, 1), 399.0f);  // copied from point 399
  EXPECT_EQ(st::VAR(250, 1), 250.0f);
  EXPECT_EQ(st::Numor(1), 4711);
  EXPECT_EQ(st::Tsample(1), 4711.0f);
  EXPECT_EQ(dt::Bank_Number, 1);
  const auto out = listing();
  EXPECT_TRUE(has_line(out, "=> Date of experiment: 14-MAR-91 10:00"));
  EXPECT_TRUE(has_line(out, " -> Numor & Tsample:   4711 4711.00"));
  // Texts at their full length of 132 characters before the IO number.
  EXPECT_TRUE(has_line(out, std::string(11, ' ') + plat::fixed("line five", 132) + "IO:     3"));
}

// Layout 3: a set header with twelve heading values, then lines of ten
// (counters, count) pairs and a closing integer line.
std::string counter_sets(int n, int lines, int closing) {
  std::string text = "    1\n" + std::string(" ") + plat::fixed("Instrument", 18) +
                     plat::fixed("Sample", 10) + "rest of line\n 7 99\n";
  const double h[12] = {1, 2, 5.0, 4, 5, 6, 7, 8, 0.05, 10, 11, 1.5};
  text += fmt("%13.1f", h[0]) + fmt("%9.1f", h[1]) + " ";
  for (int k = 2; k < 12; ++k) text += fmt("%8.3f", h[k]) + " ";
  text += "\n" + ifmt("%4d", n) + " the tail\n";
  for (int line = 1; line <= lines; ++line) {
    for (int k = 1; k <= 10; ++k) {
      const int i = 10 * (line - 1) + k;
      text += ifmt("%2d", i == 5 ? -3 : (i == 7 ? 4 : 1)) + ifmt("%8d", i);
    }
    text += "\n";
  }
  return text + ifmt("%10d", closing) + "\n";
}

TEST_F(Profile_File, CounterSets) {
  struct Case {
    int n, lines, closing;
  };
  for (const Case& c : {Case{1536, 154, 42}, Case{1605, 161, 43}, Case{1534, 153, 44}}) {
    SCOPED_TRACE(c.n);
    read(counter_sets(c.n, c.lines, c.closing), 3);
    // The closing line comes right after the data lines.
    EXPECT_EQ(dt::Bank_Number, c.closing);
    EXPECT_EQ(st::N_Points(1), c.n);
    EXPECT_FLOAT_EQ(st::Thmin(1), 5.0f);
    EXPECT_FLOAT_EQ(st::Step(1), 0.05f);
    EXPECT_NEAR(st::Thmax(1), 5.0f + (c.n - 1) * 0.05f, 1e-3);
    EXPECT_FLOAT_EQ(st::Tsample(1), 1.5f);
    EXPECT_EQ(st::Numor(1), 99);
    EXPECT_EQ(st::IWW(5, 1), 1);
    EXPECT_EQ(st::VAR(5, 1), 5.0f);
    EXPECT_EQ(st::VAR(7, 1), 1.75f);
    EXPECT_EQ(st::Y(1530, 1), 1530.0f);
  }
  // N 1534: the last four points are in no line.
  for (int i = 1531; i <= 1534; ++i) {
    EXPECT_EQ(st::Y(i, 1), 1.0f) << i;
    EXPECT_EQ(st::VAR(i, 1), 1.0f) << i;
    EXPECT_EQ(st::IWW(i, 1), 1) << i;
  }
  const auto out = listing();
  EXPECT_TRUE(has_line(out, " => Number of data lines:   154"));
  EXPECT_TRUE(has_line(out, "     Nset:    1"));
  EXPECT_TRUE(has_line(out, "       7      99"));
  EXPECT_TRUE(has_line(out, "1536  the tail"));
  EXPECT_TRUE(has_line(out, " -> Numor & Tsample:     99  1.5000"));
  EXPECT_TRUE(has_line(lines_of(dt::SUMMARY_UNIT, "job.sum"), " => Numor & Tsample:     99    1.50"));

  open_output(dt::RPA_UNIT, "job.rpa");
  st::Rpa = 1;
  read(counter_sets(1536, 154, 42), 3);
  EXPECT_EQ(lines_of(dt::RPA_UNIT, "job.rpa"),
            (std::vector<std::string>{"DATT       99   1        1.50  10.000  11.000   4.000   5.000"
                                      "   6.000   7.000   8.000 the tail"}));
}

TEST_F(Profile_File, DeviationLines) {
  // 25 points in three pairs of lines; the values beyond point 25 are not
  // used.  Deviations in F8.1 fields without a point: "     100" is 10.0.
  auto line = [](const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += x;
    return s + "\n";
  };
  std::vector<std::string> c1(10, "     100"), s1(10, "     100");
  c1[0] = "       0";  // point 1: taken as read
  s1[0] = "      10";  // 1.0
  s1[2] = "       0";  // point 3: variance 1.0
  c1[4] = "       0";  // point 5: the count of point 4
  std::vector<std::string> c3(10, "     999"), s3(10, "     999");
  for (int k = 0; k < 5; ++k) c3[static_cast<std::size_t>(k)] = "     100", s3[static_cast<std::size_t>(k)] = "     100";
  read("! comment\n   ! indented comment\n10 1 34\n" + line(c1) + line(s1) +
           line(std::vector<std::string>(10, "     100")) + line(std::vector<std::string>(10, "     100")) +
           line(c3) + line(s3),
       4);
  ASSERT_EQ(st::N_Points(1), 25);
  EXPECT_EQ(st::Y(1, 1), 0.0f);
  EXPECT_EQ(st::Y(5, 1), 100.0f);
  EXPECT_EQ(st::VAR(1, 1), 1.0f);
  EXPECT_EQ(st::VAR(2, 1), 100.0f);
  EXPECT_EQ(st::VAR(3, 1), 1.0f);
  EXPECT_EQ(st::TXV(25, 1), 34.0f);
  // (1/0.001 + 1 + 1/100 + 22) / 25: the zero count of point 1 enters as 0.001.
  EXPECT_NEAR(st::Cnorm(1), 40.9204f, 1e-4);
}

TEST_F(Profile_File, DatedSetsWithMonitors) {
  // One OCT85 set of two points at 2 s: counts 2000 and 0, monitors 1000.
  // Count rate 1000: dead-time factor f = 1 - 0.0024621 = 0.9975379,
  // Y = 1000 / f = 1002.4682, VAR = 2000 / (2 f)^2 = 502.4712; the second
  // point's corrected count 0 becomes 1.0 with variance 0.
  const std::string head = "       1   1000.         0\n";
  const std::string set = "      10       1      11       2       0       0\n";
  const std::string p1 = std::string(24, ' ') + "   2000    1000\n";
  const std::string p2 = std::string(24, ' ') + "      0    1000\n";
  read("OCT85A title\n" + head + set + p1 + p2, -4);
  ASSERT_EQ(st::N_Points(1), 2);
  EXPECT_NEAR(st::Y(1, 1), 1002.4682f, 2e-3);
  EXPECT_NEAR(st::VAR(1, 1), 502.4712f, 2e-3);
  EXPECT_EQ(st::Y(2, 1), 1.0f);
  EXPECT_EQ(st::VAR(2, 1), 0.0f);
  EXPECT_EQ(column(st::TXV, 1, 2), (std::vector<float>{10, 11}));
  EXPECT_NEAR(st::Cnorm(1), 502.4712f / 1002.4682f / 2, 1e-5);
  EXPECT_TRUE(has_line(listing(), "A title"));

  // AUG86: the monitor, then the count, after 51 columns.
  read("AUG86A title\n" + head + "      10       1      10       2       0       0\n" +
           std::string(51, ' ') + "      1000       2000\n",
       -4);
  EXPECT_NEAR(st::Y(1, 1), 1002.4682f, 2e-3);

  // Two sets, the second sharing its first point with the first: a block of
  // two lines in the OCT85 columns, then its one point; every point as the
  // first above.
  read("OCT85A title\n       2   1000.         0\n" + set + p1 + p1 +
           "      12       1      13       2       0       0\n" + p1 + p1 + p1,
       -4);
  ASSERT_EQ(st::N_Points(1), 3);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(st::Y(i, 1), 1002.4682f, 2e-3) << i;
  EXPECT_EQ(st::TXV(3, 1), 12.0f);
  EXPECT_EQ(st::Thmax(1), 13.0f);

  // Another date code reads no point: it is refused, naming the code.
  EXPECT_EQ(stop_of("JAN90A title\n       1   1000.         0\n" + set + p1 + p1, -4),
            " Unknown date code in the profile data file data.dat (line 1): 'JAN90' (OCT85, FEB86 or AUG86)");
  EXPECT_TRUE(has_line(listing(), "     When was this data taken. OCT85,FEB86 or AUG86 ?"));

  // No set: no point and a factor of 1.
  read("OCT85A title\n       0   1000.         0\n", -4);
  EXPECT_EQ(st::N_Points(1), 0);
  EXPECT_EQ(st::Cnorm(1), 1.0f);
}

TEST_F(Profile_File, MonitorHeading) {
  const std::string head = "h1\nh2\nh3\n  ! note\n";
  read(head + "3 295 300 0 1000 500\n1 0.5 2\n10 20 30\n", 5);
  EXPECT_EQ(st::Cnorm(1), 2.0f);
  EXPECT_EQ(column(st::VAR, 1, 3), (std::vector<float>{20, 40, 60}));
  EXPECT_EQ(st::Tsample(1), 295.0f);
  EXPECT_EQ(st::TXV(3, 1), 2.0f);
  const auto out = listing();
  EXPECT_TRUE(has_line(out, "   -> h1"));
  EXPECT_TRUE(has_line(out, "   -> ! note"));
  EXPECT_TRUE(has_line(out, "   -> NPTS:     3 Temperature (Sample & Regul):   295.00  300.00"));
  EXPECT_TRUE(has_line(out, "   -> THMIN,STEP,THMAX,MONITs:      1.00000     0.50000     2.00000"
                            "      1000.0       500.0"));
  EXPECT_TRUE(has_line(out, "   -> Standard deviations of Yi assumed SQRT(Yi*Cnorm/Monitor) "));

  read(head + "2 295 300 0 1.0 500\n1 0.5 1.5\n10 20\n", 5);
  EXPECT_EQ(st::Cnorm(1), 1.0f);
  EXPECT_EQ(column(st::VAR, 1, 2), (std::vector<float>{10, 20}));

  // Deviations from the file: a count of 0 is raised to 1.0E-4, a deviation
  // of 0 gives a variance of 1.
  read(head + "2 295 300 1 1000 500\n1 0.5 1.5\n0 20\n0 3\n", 5);
  EXPECT_FLOAT_EQ(st::Y(1, 1), 1.0e-4f);
  EXPECT_EQ(column(st::VAR, 1, 2), (std::vector<float>{1, 9}));
  EXPECT_NEAR(st::Cnorm(1), (1 / 1.0e-4f + 9 / 20.0f) / 2, 1e-2);
}

// Layout 6: the heading, then records of ten (counter, count) pairs.
std::string title_step_monitor(const std::string& monitors, int data_records, bool end) {
  std::string text = "Scan TSAMP 4.2\n" + std::string(16, ' ') + "   0.050\n  10.000\n" + monitors + "\n";
  for (int r = 1; r <= data_records; ++r) {
    for (int k = 1; k <= 10; ++k) {
      const int i = 10 * (r - 1) + k;
      if (i == 1) text += " 2   300";
      else if (i == 2) text += " 4     0";
      else if (i == 3) text += " 0   100";
      else if (i == 4) text += "-3   100";
      else text += " 1    10";
    }
    text += "\n";
  }
  if (end) text += " 1 -1000\n";
  return text;
}

TEST_F(Profile_File, TitleStepMonitorRecords) {
  read(title_step_monitor("  100000   50000", 5, true), 6);
  EXPECT_FLOAT_EQ(st::Tsample(1), 4.2f);
  EXPECT_EQ(st::Cnorm(1), 2.0f);
  // The end record is the sixth: the fifth record's points are not used.
  ASSERT_EQ(st::N_Points(1), 40);
  EXPECT_NEAR(st::Thmax(1), 10.0f + 39 * 0.05f, 1e-4);
  EXPECT_NEAR(st::TXV(40, 1), 11.95f, 1e-4);
  EXPECT_EQ(st::VAR(1, 1), 300.0f);  // 300 * 2 / 2
  EXPECT_EQ(st::Y(2, 1), 1.0f);
  EXPECT_EQ(st::VAR(2, 1), 0.5f);    // 1 * 2 / 4
  EXPECT_EQ(st::IWW(3, 1), 1);
  EXPECT_EQ(st::VAR(3, 1), 200.0f);
  // A negative counter number counts as one counter: no negative variance.
  EXPECT_EQ(st::IWW(4, 1), 1);
  EXPECT_EQ(st::VAR(4, 1), 200.0f);
  const auto out = listing();
  EXPECT_TRUE(has_line(out, "   ->   Title: Scan TSAMP 4.2"));
  EXPECT_TRUE(has_line(out, "   ->    Step:  0.050"));
  EXPECT_TRUE(has_line(out, "   ->   Thmin:   10.000"));
  EXPECT_TRUE(has_line(out, "   -> Monitors:  100000.  50000."));

  // A second monitor of 0: factor 1, the first monitor shown twice.
  read(title_step_monitor("  100000       0", 2, true), 6);
  EXPECT_EQ(st::Cnorm(1), 1.0f);
  EXPECT_EQ(st::N_Points(1), 10);
  EXPECT_TRUE(has_line(listing(), "   -> Monitors:  100000. 100000."));

  // The end record first: no point.
  read(title_step_monitor("  100000   50000", 0, true), 6);
  EXPECT_EQ(st::N_Points(1), 0);

  // Every record is checked against the point limit before it is stored.
  limits(20, 1);
  EXPECT_EQ(stop_of(title_step_monitor("  100000   50000", 4, true), 6), " Too many points ");
}

TEST_F(Profile_File, AbscissaTable) {
  std::string points;
  const double table[3][3] = {{10.0, 100.0, 2.0}, {10.5, 200.0, 4.0}, {11.5, 0.0, 1.0}};
  for (const auto& pt : table)
    points += fmt("%7.2f", pt[0]) + " " + fmt("%8.1f", pt[1]) + " " + fmt("%5.1f", pt[2]);
  read("    3   295 some text\n" + points + "\n", 7);
  EXPECT_EQ(st::Const_Step_Flag(1), 0);
  EXPECT_EQ(st::Thmin(1), 10.0f);
  EXPECT_EQ(st::Step(1), 0.5f);
  EXPECT_EQ(st::Thmax(1), 11.5f);
  EXPECT_EQ(st::Tsample(1), 295.0f);
  EXPECT_EQ(column(st::VAR, 1, 3), (std::vector<float>{2, 8, 0.5f}));
  EXPECT_EQ(st::TXV(4, 1), 12.5f);
  // (2/100 + 8/200 + 0.5/0.001) / 3
  EXPECT_NEAR(st::Cnorm(1), 166.68667f, 1e-3);
}

TEST_F(Profile_File, HeadingWithDeviations) {
  const std::string head = "Scan TSAMP 295\nsecond\n1 1 20\n";
  std::string c10, s10;
  for (int k = 0; k < 10; ++k) c10 += "     100", s10 += "      5.";
  c10 += "\n";
  s10 += "\n";
  read(head + c10 + c10 + s10 + s10, 8);
  EXPECT_EQ(st::N_Points(1), 20);
  EXPECT_EQ(st::Tsample(1), 295.0f);
  EXPECT_EQ(st::VAR(20, 1), 25.0f);
  EXPECT_EQ(st::Cnorm(1), 0.25f);
  EXPECT_TRUE(has_line(listing(), "   -> Scan TSAMP 295"));

  // A file that ends within the deviations or the counts is cut: refused
  // with the line where it ends.
  for (const std::string& text : {head + c10 + c10 + s10, head + c10}) {
    const std::string stop = stop_of(text, 8);
    EXPECT_EQ(stop.rfind(" The data file ends before the counts and sigmas of its 20 points: data.dat ends after line ", 0),
              0u)
        << stop;
  }
}

TEST_F(Profile_File, VariableCountingTime) {
  for (int ins : {11, -11}) {
    SCOPED_TRACE(ins);
    read("first TSAMP 12.5\nsecond TSAMP 99\nthird\nfourth\n10 0.5 11\n"
         "     1       100     2       300     1        80\n",
         ins);
    ASSERT_EQ(st::N_Points(1), 3);
    EXPECT_FLOAT_EQ(st::Tsample(1), 12.5f);
    // Mean time 4/3: 100 * 4/3, 300 * 4/3 / 2, 80 * 4/3.
    EXPECT_NEAR(st::Y(1, 1), 133.333f, 1e-3);
    EXPECT_NEAR(st::Y(2, 1), 200.0f, 1e-3);
    EXPECT_NEAR(st::Y(3, 1), 106.667f, 1e-3);
    EXPECT_EQ(column(st::VAR, 1, 3), column(st::Y, 1, 3));
    EXPECT_EQ(st::Cnorm(1), 1.0f);
  }
  const auto out = listing();
  EXPECT_TRUE(has_line(out, "   -> THMIN,STEP,THMAX, NPTS:    10.0000    0.5000   11.0000       3"));
  EXPECT_TRUE(has_line(out, " => Variable time data collection, Normalizing Time:     1.3333"));

  // 201 points in 41 records, the last holding one pair.
  std::string records;
  for (int i = 1; i <= 201; ++i)
    records += "     2" + ifmt("%10d", i) + (i % 5 == 0 || i == 201 ? "\n" : "");
  read("h1\nh2\nh3\nh4\n10 0.05 20\n" + records, 11);
  ASSERT_EQ(st::N_Points(1), 201);
  EXPECT_EQ(st::Y(201, 1), 201.0f);
  EXPECT_NEAR(st::TXV(201, 1), 20.0f, 1e-4);
}

}  // namespace
