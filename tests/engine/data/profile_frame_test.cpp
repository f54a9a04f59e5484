// The frame of the profile reader and the free-format layout: point counts,
// titles and comments, the BANK and ".mdi" variants, the point reduction, the
// point limit, the dispatch, a file shared by two patterns, and bad files of
// every layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/os.h"
#include "profile_fixture.h"

namespace {

using namespace profile_test;

const std::string kReadError = " Error on Intensity file, check your instr parameter! ";

// A text placed from column col on (1-based), blank-padded in front.
std::string at_column(std::string line, int col, const std::string& text) {
  line.resize(static_cast<std::size_t>(col - 1), ' ');
  return line + text;
}

TEST_F(Profile_File, FreeFormatPointCountsAndExtraAbscissa) {
  struct Case {
    const char* limits;
    int n;
    float first, last, beyond;
  };
  for (const Case& c : {Case{"0.0 0.05 100.0", 2001, 0.0f, 100.0f, 100.05f},
                        Case{"10 0.1 10.04", 1, 10.0f, 10.0f, 10.1f}}) {
    SCOPED_TRACE(c.limits);
    std::vector<float> counts;
    for (int i = 1; i <= c.n; ++i) counts.push_back(static_cast<float>((i * 37) % 101));
    read(std::string("A title\n") + c.limits + "\n" + free_values(counts), 0);
    ASSERT_EQ(st::N_Points(1), c.n);
    EXPECT_EQ(st::Const_Step_Flag(1), 1);
    EXPECT_EQ(st::Cnorm(1), 1.0f);
    EXPECT_NEAR(st::TXV(1, 1), c.first, 1e-4);
    EXPECT_NEAR(st::TXV(c.n, 1), c.last, 1e-3);
    EXPECT_NEAR(st::TXV(c.n + 1, 1), c.beyond, 1e-3);
    EXPECT_EQ(column(st::Y, 1, c.n), counts);
    EXPECT_EQ(column(st::VAR, 1, c.n), counts);
    EXPECT_EQ(st::YMax(1), c.n == 1 ? 37.0f : 100.0f);
    EXPECT_FALSE(dt::Data_File_Kept_Open);
    EXPECT_FALSE(plat::io::is_connected(dt::DATA_UNIT));
  }
  const auto out = listing();
  EXPECT_TRUE(has_line(out, " => Reading Intensity data  =>>"));
}

TEST_F(Profile_File, TitlesCommentsAndSampleTemperature) {
  // Comment lines do not count toward the eight title lines; a lower-case
  // "bank" line is a title.
  const std::string comments = "! one\n# two\n";
  std::string seven;
  for (int k = 1; k <= 6; ++k) seven += "Title " + std::to_string(k) + "\n" + comments;
  seven += "bank 3 5 10.0 1.0\n";
  read(seven + "5.0 0.5 7.0 TSAMP 300.5\n1 2 3\n4 5\n", 0);
  EXPECT_EQ(st::N_Points(1), 5);
  EXPECT_FLOAT_EQ(st::Tsample(1), 300.5f);
  EXPECT_EQ(column(st::Y, 1, 5), (std::vector<float>{1, 2, 3, 4, 5}));
  EXPECT_EQ(dt::Bank_Number, 0);

  // A word after TSAMP: the temperature is 0 and the reading goes on.
  st::Tsample(1) = 77.0f;
  read("5.0 0.5 6.0 TSAMP warm\n9 8 7\n", 0);
  EXPECT_EQ(st::Tsample(1), 0.0f);
  EXPECT_EQ(column(st::Y, 1, 3), (std::vector<float>{9, 8, 7}));

  // Eight title lines stop, at the eighth (line 20), naming it.
  EXPECT_EQ(stop_of(seven + "Title 8\n5.0 0.5 7.0\n1 2 3 4 5\n", 0), kReadError + "data.dat (line 20): 'Title 8'");
}

// A heading whose range announces other counts than the file holds stops
// with both numbers: fewer, and more (the limits line named with them).
TEST_F(Profile_File, HeadingCountsAgainstTheFile) {
  limits(3000, 1);
  // 0 to 4 by 1: five points.
  EXPECT_EQ(stop_of("0 1 4\n1 2\n", 0),
            kReadError + "The heading announces 5 points, the file holds 2: data.dat ends after line 2: '1 2'");
  struct Case {
    std::string text, said, stop;
  } cases[] = {
      {"0 1 4\n1 2 3 4 5\n6 7\n",
       " => The heading of the data file data.dat announces 5 points, the file holds 7 values (those from line 3 "
       "on would not be read)",
       " Limits that disagree with the count of values (5 points announced, 7 values) in the data file data.dat "
       "(line 1): '0 1 4'"},
      {"0 1 2\n1 2 3 4\n! a comment\n5\n",
       " => The heading of the data file data.dat announces 3 points, the file holds 5 values (those from line 2 "
       "on would not be read)",
       " Limits that disagree with the count of values (3 points announced, 5 values) in the data file data.dat "
       "(line 1): '0 1 2'"},
  };
  for (const Case& c : cases) {
    captured().lines.clear();
    EXPECT_EQ(stop_of(c.text, 0), c.stop);
    EXPECT_TRUE(has_line(listing(), c.said)) << c.text;
  }
  // A file holding just the points: nothing said.
  captured().lines.clear();
  read("0 1 2\n1 2 3\n\n", 0);
  EXPECT_TRUE(captured().lines.empty());
}

TEST_F(Profile_File, BankLineAndRecord) {
  open_output(dt::RPA_UNIT, "job.rpa");
  st::Rpa = 1;
  st::Numor(1) = 123;
  st::Tsample(1) = 295.0f;
  std::string bank = at_column("BANK 3 1500 77 88", 47, "10.0 0.01");
  read(bank + "\n1500*2\n", 0);
  EXPECT_EQ(dt::Bank_Number, 3);
  EXPECT_EQ(st::N_Points(1), 1500);
  EXPECT_NEAR(st::Thmax(1), 10.0f + 1499 * 0.01f, 1e-4);
  EXPECT_EQ(st::Y(1500, 1), 2.0f);
  EXPECT_NEAR(st::TXV(1500, 1), 24.99f, 1e-3);
  // The temperature of a BANK file is not read.
  EXPECT_EQ(st::Tsample(1), 295.0f);
  EXPECT_EQ(lines_of(dt::RPA_UNIT, "job.rpa"),
            (std::vector<std::string>{"DATT      123   3      295.00"}));
}

// A file that announces no point at all (0, or a negative count) stops the
// run with the count in the message, in the BANK line and in the headings
// of layouts 3 and 5.
TEST_F(Profile_File, NoPointsAnnouncedStopsTheRun) {
  std::string sets = "    1\n " + plat::fixed("Instrument", 18) + plat::fixed("Sample", 10) + "rest\n 7 99\n";
  sets += "          1.0      2.0    5.000    4.000    5.000    6.000    7.000    8.000    0.050"
          "   10.000   11.000    1.500 \n";
  const std::string monitors = "h1\nh2\nh3\n";
  struct Case {
    std::string text;
    int ins, n;
  };
  const Case cases[] = {
      {at_column("BANK 3 0 77 88", 47, "10.0 0.01") + "\n1 2\n", 0, 0},
      {at_column("BANK 3 -5 77 88", 47, "10.0 0.01") + "\n1 2\n", 0, -5},
      {sets + "   0 the tail\n        42\n", 3, 0},
      {sets + "  -3 the tail\n        42\n", 3, -3},
      {monitors + "0 295 300 0 1000 500\n1 0.5 2\n", 5, 0},
      {monitors + "-2 295 300 0 1000 500\n1 0.5 2\n", 5, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(stop_of(c.text, c.ins), " No points in the data file ");
    EXPECT_TRUE(has_line(listing(), " => The data file announces " + std::to_string(c.n) +
                                        " points: a pattern needs at least one"));
  }
}

TEST_F(Profile_File, MdiFileLimits) {
  plat::assign(st::Data_File_Ext(1), ".MDI");
  put("data.MDI", "! comment\nTitle 1 2 3\n" + at_column("10.0 0.5", 33, "12.0 5") +
                      "\n1 2 3 4 5\n");
  read_on(0);
  EXPECT_EQ(st::N_Points(1), 5);
  EXPECT_EQ(st::Thmin(1), 10.0f);
  EXPECT_EQ(st::Step(1), 0.5f);
  EXPECT_EQ(st::Thmax(1), 12.0f);
  EXPECT_EQ(st::TXV(5, 1), 12.0f);

  // A zero step stops, the point count standing apart.
  put("data.MDI", "Title\n" + at_column("10.0 0.0", 33, "12.0 5") + "\n1 2 3 4 5\n");
  plat::io::close(dt::DATA_UNIT);
  EXPECT_THROW(read_on(0), Program_End);
  EXPECT_EQ(captured().stops.back(), kReadError + "data.MDI (line 2): '" + at_column("10.0 0.0", 33, "12.0 5") + "'");
}

TEST_F(Profile_File, PointReductionKeepsEveryThirdPoint) {
  st::Ste(1) = 3;
  read("1.0 0.1 1.9\n1 50 3 4 5 6 7 8 9 10\n", 0);
  EXPECT_EQ(st::N_Points(1), 3);
  EXPECT_EQ(column(st::Y, 1, 3), (std::vector<float>{1, 4, 7}));
  EXPECT_EQ(column(st::VAR, 1, 3), (std::vector<float>{1, 4, 7}));
  EXPECT_NEAR(st::Step(1), 0.3f, 1e-6);
  EXPECT_NEAR(st::Thmax(1), 1.6f, 1e-5);
  EXPECT_NEAR(st::TXV(2, 1), 1.3f, 1e-5);
  EXPECT_NEAR(st::TXV(3, 1), 1.6f, 1e-5);
  EXPECT_NEAR(st::TXV(4, 1), 1.9f, 1e-5);
  // The dropped point 2 holds the largest count.
  EXPECT_EQ(st::YMax(1), 7.0f);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(st::YC(i, 1), 0.0f);
}

// The stop of a file with more points than the limit: its two listing
// lines and its message line.
void Expect_Point_Limit_Lines(const std::vector<std::string>& out, const std::vector<std::string>& lines,
                              const std::string& handle, const std::string& input) {
  auto has = [&out](const std::string& line) {
    return std::any_of(out.begin(), out.end(),
                       [&line](const std::string& l) { return plat::trimmed(l) == plat::trimmed(line); });
  };
  EXPECT_TRUE(has(" => Program can handle" + handle + " points, "));
  EXPECT_TRUE(has(std::string(22, ' ') + input + " points were input"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(plat::trimmed(lines.back()),
            " => Program can handle" + handle + " points, " + input + " points were input");
}

TEST_F(Profile_File, PointLimit) {
  limits(20, 1);
  read("1 1 20\n20*5\n", 0);
  EXPECT_EQ(st::N_Points(1), 20);
  EXPECT_EQ(st::TXV(21, 1), 21.0f);  // the spare row

  EXPECT_EQ(stop_of("1 1 21\n21*5\n", 0), " Too many points ");
  Expect_Point_Limit_Lines(listing(), captured().lines, "   20", "   21");
}

// Counts of five digits and more keep a blank before them and are written
// whole.
TEST_F(Profile_File, PointLimitWideCounts) {
  limits(10000, 1);
  EXPECT_EQ(stop_of("1 1 100001\n100001*5\n", 0), " Too many points ");
  Expect_Point_Limit_Lines(listing(), captured().lines, " 10000", " 100001");
}

TEST_F(Profile_File, LayoutCodes) {
  struct Case {
    int ins;
    std::string stop;
  };
  for (const Case& c : {Case{-1, " Invalid INSTR parameter "}, Case{15, " Invalid INSTR parameter "},
                        // Each layout reached, each refusing this file in its own way.
                        Case{9, " Error on Socabim UXD Intensity file, check your instr parameter! "},
                        Case{10, kReadError},
                        Case{12, " => Error in the input GSAS-file, BANK not found: data.dat ends after line 2: '1 2 3'"},
                        Case{13, kReadError},
                        Case{14, kReadError},
                        Case{-14, kReadError}}) {
    const std::string stop = stop_of("1 1 3\n1 2 3\n", c.ins);
    EXPECT_TRUE(same_stop(stop, c.stop)) << c.ins << ": " << stop;
  }
}

TEST_F(Profile_File, TwoPatternsReadOneFile) {
  limits(100, 3);
  plat::assign(st::Data_File_Ext(2), ".dat");
  plat::assign(st::Data_File_Code(3), "other");
  plat::assign(st::Data_File_Ext(3), ".dat");
  put("data.dat", "First\n1 1 3\n10 20\n30 99\nSecond\n5 1 6\n7 8\n");
  read_on(0, 1);
  EXPECT_EQ(column(st::Y, 1, 3, 1), (std::vector<float>{10, 20, 30}));
  EXPECT_TRUE(dt::Data_File_Kept_Open);
  EXPECT_TRUE(plat::io::is_connected(dt::DATA_UNIT));
  // Pattern 2 reads on in the open file: removing the file changes nothing.
  ASSERT_TRUE(plat::io::remove_file("data.dat"));
  read_on(0, 2);
  EXPECT_EQ(st::N_Points(2), 2);
  EXPECT_EQ(column(st::Y, 1, 2, 2), (std::vector<float>{7, 8}));
  EXPECT_FLOAT_EQ(st::TXV(1, 2), 5.0f);
  // Pattern 3 names another file.
  EXPECT_FALSE(dt::Data_File_Kept_Open);
  EXPECT_FALSE(plat::io::is_connected(dt::DATA_UNIT));
}

TEST_F(Profile_File, SameFileClosedAfterTheLastPattern) {
  struct Case {
    const char* next_ext;  // extension named for pattern 2
    int patterns;
    const char* text;
    bool kept;
  };
  const char* two = "1 1 2\n1 2\n1 1 2\n3 4\n";
  // A blank extension of the next pattern does not equal the one opened; a
  // file with nothing but blank lines after the pattern is closed too.
  const char* one = "1 1 2\n1 2\n";
  for (const Case& c : {Case{".dat", 2, two, true}, Case{"", 2, one, false}, Case{".dat", 1, one, false},
                        Case{".dat", 2, "1 1 2\n1 2\n", false}, Case{".dat", 2, "1 1 2\n1 2\n \n\t\n\n", false}}) {
    SCOPED_TRACE(testing::Message() << "'" << c.next_ext << "' " << c.patterns << " " << c.text);
    limits(100, c.patterns);
    plat::assign(st::Data_File_Ext(2), c.next_ext);
    read(c.text, 0);
    EXPECT_EQ(dt::Data_File_Kept_Open, c.kept);
    EXPECT_EQ(plat::io::is_connected(dt::DATA_UNIT), c.kept);
  }
  // The last pattern closes the file it shares with the one before.
  limits(100, 2);
  plat::assign(st::Data_File_Ext(2), ".dat");
  read(two, 0);
  read_on(0, 2);
  EXPECT_EQ(column(st::Y, 1, 2, 2), (std::vector<float>{3, 4}));
  EXPECT_FALSE(dt::Data_File_Kept_Open);
  EXPECT_FALSE(plat::io::is_connected(dt::DATA_UNIT));
}

// One pattern's file given to two patterns (and with blank lines after the
// counts): each pattern reads it from its start, in every layout that reads
// one pattern from a file.
TEST_F(Profile_File, OneFileGivenToTwoPatterns) {
  struct Case {
    int ins;
    const char* text;
  };
  for (const Case& c : {Case{0, "A title\n1 1 3\n10 20\n30\n\n"},
                        Case{10, "XYDATA\nh2\nINTER 1.0 1.0 0 0\nh4\nh5\nh6\n1.0 10 1\n2.0 20 2\n3.0 30 3\n  \n"}}) {
    SCOPED_TRACE(c.ins);
    limits(100, 2);
    plat::assign(st::Data_File_Ext(2), ".dat");
    put("data.dat", c.text);
    read_on(c.ins, 1);
    read_on(c.ins, 2);
    for (int p : {1, 2}) {
      EXPECT_EQ(st::N_Points(p), 3) << p;
      EXPECT_EQ(column(st::Y, 1, 3, p), (std::vector<float>{10, 20, 30})) << p;
      EXPECT_EQ(column(st::TXV, 1, 3, p), (std::vector<float>{1, 2, 3})) << p;
    }
    EXPECT_FALSE(plat::io::is_connected(dt::DATA_UNIT));
  }
}

TEST_F(Profile_File, MissingFile) {
  st::Ins(1) = 0;
  EXPECT_THROW(dt::Read_Profile_Data(1), Program_End);
  ASSERT_EQ(captured().stops.size(), 1u);
  EXPECT_EQ(plat::trimmed(captured().stops[0]),
            " ==> Error opening file CODEFIL.DAT(UXD,ACQ,CSV,UDF,JCP,XRDML) with CODEFIL=data Unit: 4; tried data.dat, "
            "data.uxd, data.acq, data.csv, data.udf, data.jcp, data.xrdml in the folder " +
                plat::os::current_directory() + ": data.dat: No such file or directory");
}

// Bad files of every layout: each stops with its message, nothing else.
TEST_F(Profile_File, BadFilesStopWithTheirMessage) {
  const std::string too_many = " Too many points ";
  const std::string eof = " End of file in the data file: ";
  const std::string limits = " Limits (start, step, end) that give no points in the data file ";
  const std::string zero_time = " Zero time (point 2) in the data file data.dat (line 6): '0.'";
  const std::string grid_head = "date\ntitle\n 1 4711\nline 4\nline 5\n";
  const std::string set_head = "    1\n" + std::string(" ") + std::string(18, 'a') +
                               std::string(10, 'b') + "rest\n 1 99\n" + std::string(13 + 9 + 1, ' ') +
                               "\n";
  const std::string dated = "OCT85 title\n       1   1000.         0\n";
  struct Case {
    int ins;
    const char* what;
    std::string text;
    std::string stop;
  };
  const std::vector<Case> cases = {
      {0, "cut in the header", "A title\n", eof + "data.dat ends after line 1: 'A title'"},
      {0, "cut in the counts", "0 1 4\n1 2\n", kReadError},
      {0, "letters in a count", "0 1 4\n1 2 x 4 5\n", kReadError},
      {0, "zero step", "0 0 4\n1\n", limits + "data.dat (line 1): '0 0 4'"},
      {0, "step giving no finite count", "0 1e-30 4\n1\n", limits + "data.dat (line 1): '0 1e-30 4'"},
      {0, "BANK line of 10^9 points", at_column("BANK 1 1000000000", 47, "10.0 0.01") + "\n1 2\n",
       too_many},
      {0, "BANK line with zero step", at_column("BANK 1 5", 47, "10.0 0") + "\n1 2 3 4 5\n",
       kReadError},
      {0, "BANK line without the count", at_column("BANK 1", 47, "10.0 0.1") + "\n1\n", kReadError},
      {1, "cut in the header", "10 0.5\n", kReadError},
      {1, "cut in the counts", "10 1 29\n 1 100 1 200\n", kReadError},
      {1, "letters in a count", "10 1 14\n 1  1x0\n", kReadError},
      {1, "zero step", "10 0 14\n 1   10\n", kReadError},
      {2, "cut in the header", "date\ntitle\n", kReadError},
      {2, "cut in the counts", grid_head + "  2.500     1     2\n", kReadError},
      {2, "letters in the angle", grid_head + "  2.5x0     1     2\n", kReadError},
      {3, "cut in the header", "    1\n", kReadError},
      {3, "letters in the heading values", set_head.substr(0, set_head.size() - 1) + "x\n", kReadError},
      {3, "cut in the counts", set_head + "  30 tail\n 1     100\n", kReadError},
      {3, "no closing line", set_head + "  10 tail\n" + std::string(100, '1') + "\n", kReadError},
      {4, "only comment lines", "! one\n  ! two\n", kReadError},
      {4, "cut in the counts", "0 1 14\n     100\n      10\n", kReadError},
      {4, "zero step", "0 0 14\n", kReadError},
      {-4, "cut in the header", "OCT85 title\n", kReadError},
      {-4, "monitor equal to its offset", dated + "      10       1      10       1     500       0\n" +
                                              std::string(24, ' ') + "    100     500\n",
       kReadError},
      {-4, "a set without points", dated + "      10       1       5       1       0       0\n", kReadError},
      {-4, "counting time 0", dated + "      10       1      10       0       0       0\n" +
                                  std::string(24, ' ') + "    100    1000\n",
       kReadError},
      {5, "cut in the header", "h1\nh2\n", kReadError},
      {5, "letters in the count line", "h1\nh2\nh3\n5 x 300 0 1 1\n", kReadError},
      {5, "cut in the counts", "h1\nh2\nh3\n5 295 300 0 1 1\n1 1 5\n1 2 3\n", kReadError},
      {6, "cut in the header", "title\n", kReadError},
      {6, "zero step", "title\n" + std::string(16, ' ') + "   0.000\n  10.000\n  100000   50000\n",
       kReadError},
      {6, "cut in the counts", "title\n" + std::string(16, ' ') + "   0.050\n  10.000\n  100000   50000\n",
       kReadError},
      {7, "no point", "    0   295 text\n", kReadError},
      {7, "cut in the points", "    6   295 text\n  10.00    100.0   1.0\n", kReadError},
      {7, "letters in a count", "    1   295 text\n  10.00    1x0.0   1.0\n", kReadError},
      {8, "cut in the header", "h1\n", kReadError},
      {8, "19 points", "h1\nh2\n1 1 19\n", kReadError},
      {8, "zero step", "h1\nh2\n1 0 19\n", kReadError},
      {8, "letters in a count", "h1\nh2\n1 1 20\n     1x0\n", kReadError},
      {11, "cut in the header", "h1\nh2\n", kReadError},
      {11, "cut in the counts", "h1\nh2\nh3\nh4\n1 1 6\n     1       100\n", kReadError},
      {11, "zero step", "h1\nh2\nh3\nh4\n1 0 6\n", kReadError},
      {11, "no point", "h1\nh2\nh3\nh4\n6 1 1\n", kReadError},
      {-11, "a time of 0", "h1\nh2\nh3\nh4\n1 1 2\n     1       100     0       200\n", zero_time},
      {11, "a blank time", "h1\nh2\nh3\nh4\n1 1 2\n     1       100             200\n", zero_time},
  };
  for (const Case& c : cases) {
    const std::string stop = stop_of(c.text, c.ins);
    EXPECT_TRUE(same_stop(stop, c.stop)) << "Ins " << c.ins << ": " << c.what << ": " << stop;
  }
}

// Values that are not numbers, and limits that give no points: every layout
// stops in its reader, naming the file and the line of a value read that is
// no number (or the point of one that overflows once scaled), before a
// refinement could take them.
TEST_F(Profile_File, NonFiniteValuesAndBackwardLimitsStop) {
  // The line, the column (0: a value decoded from a part of the line, whose
  // column is not named) and the text of the value.
  const auto line = [](int n, int column, const std::string& text) {
    return " Non-finite value in the profile data file data.dat (line " + std::to_string(n) +
           (column > 0 ? ", column " + std::to_string(column) : std::string()) + "): '" + text + "'";
  };
  const std::string limits = " Limits (start, step, end) that give no points in the data file ";
  const std::string bank = "title\nBANK 1 3 3 CONST 1000 10 0 0 FXYE\n";
  const std::string xys = "XYDATA\nh2\nINTER 1.0 1.0 0 0\nh4\nh5\nh6\n";
  // Ins 1: ten (counter, count) pairs of 2 + 6 columns a line.
  const auto pairs = [](const std::string& third) {
    std::string l;
    for (int k = 0; k < 10; ++k) l += k == 2 ? " 1" + third : " 1   100";
    return l + "\n";
  };
  // Ins 7: five (abscissa, count, deviation) of 7, 1 + 8 and 1 + 5 columns.
  const std::string seven_points = "  10.00    100.0   1.0";
  struct Case {
    int ins;
    const char* what;
    std::string text;
    std::string stop;
  };
  const std::vector<Case> cases = {
      {0, "NaN count", "0 1 4\n1 2 NaN 4 5\n", line(2, 5, "NaN")},
      {0, "Inf count", "0 1 4\n1 2 3 -Inf 5\n", line(2, 7, "-Inf")},
      {0, "count beyond single precision", "0 1 4\n1 2 3 4 1e39\n", line(2, 9, "1e39")},
      // Title (1), comment (2), limits (3), counts from line 4 on.
      {0, "NaN count in the middle", "Title\n! comment\n10 1 19\n1 2 3\n4 NaN 6\n7 8 9 10\n", line(5, 3, "NaN")},
      {0, "step not a number", "10 NaN 40\n1 2 3\n", line(1, 4, "NaN")},
      {0, "Thmin above Thmax", "40 0.02 10\n1 2 3\n", limits + "data.dat (line 1): '40 0.02 10'"},
      {0, "negative step", "10 -0.02 40\n1 2 3\n", limits + "data.dat (line 1): '10 -0.02 40'"},
      // Limits (1), then 30 pairs on lines 2 to 4.
      {1, "NaN count in the middle", "10 1 39\n" + pairs("   100") + pairs("   NaN") + pairs("   100"), line(3, 22, "NaN")},
      // Limits (1), then counts and deviations on alternate lines: the
      // deviations of points 11 to 20 on line 5.
      {4, "Inf deviation in the middle",
       "1 1 20\n     5.0     5.0\n     1.0     1.0\n     5.0     5.0\n     1.0     Inf\n     5.0\n     1.0\n",
       line(5, 14, "Inf")},
      {4, "Thmin above Thmax", "4 1 0\n", kReadError + "data.dat (line 1): '4 1 0'"},
      // Heading (1), points 1 to 5 (2), the abscissa of point 6 (3).
      {7, "NaN abscissa on the second line of points",
       "    7   295 text\n" + seven_points + seven_points + seven_points + seven_points + seven_points + "\n" +
           "    NaN    100.0   1.0" + seven_points + "\n",
       line(3, 5, "NaN")},
      // Intensities and deviations are multiplied by fac_y = 1000.
      // Values that overflow once scaled lie beyond any intensity or sigma.
      {14, "intensity overflowing once scaled", bank + "1000 5 2\n1010 1e38 2\n1020 5 2\n",
       " Value beyond the range of its quantity in the profile data file data.dat (line 4, column 6): '1e38'"},
      {14, "deviation overflowing once squared", bank + "1000 5 2\n1010 5 2\n1020 5 1e30\n",
       " Value beyond the range of its quantity in the profile data file data.dat (line 5, column 8): '1e30'"},
      // The layouts read through the line checker refuse letters there.
      {14, "NaN time of flight", bank + "nan 5 2\n1010 5 2\n",
       " Error reading a profile DATA file: data.dat (line 3): 'nan 5 2'"},
      {10, "Inf intensity", xys + "1 9 3\n2 inf 4\n3 1 1\n",
       " Error reading a profile DATA file: data.dat (line 8): '2 inf 4'"},
      // Six heading lines, the points from line 7 on.
      {10, "intensity beyond single precision", xys + "1 9 3\n2 1e39 4\n3 1 1\n", line(8, 3, "1e39")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stop_of(c.text, c.ins), c.stop) << "Ins " << c.ins << ": " << c.what;
  }
}

}  // namespace
