// Every layout of the profile reader, one value at a time: NaN, Inf, 1e39,
// values beyond any count or angle and letters in a field of a valid file
// are refused in one line naming the file, the line and the value; a tab
// before a field reads as a blank between free-format values and is refused,
// with its column, in a field of fixed columns; a file cut inside any of its
// lines is refused naming that line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/data/integrated_data.h"
#include "profile_fixture.h"
#include "support/mutated_files.h"

// The names of this file, apart from those of the tests compiled with it.
namespace bad_values_test {

namespace {

using namespace profile_test;
using mutated_files::Field;
using mutated_files::Template;

// A layout and a valid file of it, its fields marked as mutated_files.h
// describes.
struct Layout_Case {
  const char* name;
  int ins;
  std::string ext;  // the extension of the data file; ".dat" when empty
  std::string text;
};

std::string Repeated(const std::string& text, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += text;
  return out;
}

// The fixed grid of 400 points (Ins 2): five heading lines, then 40 lines
// of ten counts, the first after the angle in seven columns.
std::string Fixed_Grid() {
  std::string text = "14-MAR-91 10:00\nA title\n 3 4711\nline four\nline five\n{#  2.500}{#     1}";
  char field[16];
  for (int i = 2; i <= 10; ++i) text += (std::snprintf(field, sizeof field, "%6d", i), field);
  text += "\n";
  for (int line = 2; line <= 40; ++line) {
    const int first = 10 * (line - 1) + 1;
    std::snprintf(field, sizeof field, "%7.1f", static_cast<double>(first));
    text += line == 2 ? std::string("{#   11.0}") : std::string(field);
    for (int i = first + 1; i < first + 10; ++i) text += (std::snprintf(field, sizeof field, "%6d", i), field);
    text += "\n";
  }
  return text;
}

// The counter sets (Ins 3): the heading of twelve reals in fixed columns,
// then ten points in one line of (counter, count) pairs and the bank.
std::string Counter_Sets() {
  return "{#    1}\n Instrument        Sample    rest\n 7 99\n          1.0      2.0 {#   5.000}    4.000"
         "    5.000    6.000    7.000    8.000 {#   0.050}   10.000   11.000 {#   1.500}\n  10 the tail\n"
         " 1{#     100}" + Repeated(" 1     200", 8) + " 1{#     300}\n        42\n";
}

const std::vector<Layout_Case>& Layout_Cases() {
  static const std::vector<Layout_Case> cases = {
      {"free format", 0, "", "A title\n{!10.0} {!0.5} {!12.0}\n{100.5} 200 {300}\n400 |{500}\n"},
      // The BANK line of the free format: its values stand in fixed columns.
      {"free format with a BANK line", 0, "",
       "BANK{#    1}{#    3}" + std::string(32, ' ') + "{#   10.0} {#   0.5}\n1 2 |{3}\n"},
      {"counter pairs", 1, "", "{10.0} {0.5}\n{11.0}\n 1{#   100} 2{#   200} 1   300\n"},
      {"fixed grid", 2, "", Fixed_Grid()},
      {"counter sets", 3, "", Counter_Sets()},
      {"monitor heading", 5, "", "h1\nh2\nh3\n3 {295} 300 0 1000 500\n{1} {0.5} {2}\n{10} 20 {30}\n"},
      {"deviation lines", 4, "",
       "{10} {1} {12}\n{#     100}{#     200}     300\n{#      10}      20{#      30}\n"},
      {"title, step and monitors", 6, "",
       "Scan\n" + std::string(16, ' ') + "{#   0.050}\n{#  10.000}\n{#  100000}{#   50000}\n 2{#   300} 4     0" +
           " 1    10 1    10 1    10 1    10 1    10 1    10 1    10 1{#    10}\n" + Repeated(" 1    10", 10) +
           "\n 1 -1000\n"},
      {"abscissa table", 7, "",
       "{#    3} {#  295} some text\n{#  10.00} {#   100.0} {#$  2.0}  10.50    200.0   4.0  11.50      0.0 {#  1.0}\n"},
      {"heading with deviations", 8, "",
       "Scan\nsecond\n{!1} {!1} {!20}\n{#     100}" + Repeated("     100", 9) + "\n" + Repeated("     100", 10) +
           "\n{#$      5.}" + Repeated("      5.", 9) + "\n" + Repeated("      5.", 9) + "{#      5.}\n"},
      {"variable counting time", 11, "",
       "h1\nh2\nh3\nh4\n{!10} {!0.5} {!11}\n{#     1}{#       100}     2       300     1{#        80}\n"},
      {"variable counting time of the other sign", -11, "",
       "h1\nh2\nh3\nh4\n{!10} {!0.5} {!11}\n{#     2}{#       100}     1       300{#     2}        80\n"},
      // The two heading lines of an ".mdi" file: the title, then the start
      // and step before column 33 and the end and the count after it.
      {"two-line heading", 0, ".mdi",
       "A title\n{10.0} {0.5}" + std::string(24, ' ') + "{11.0} {3}\n{100} 200 {300}\n"},
      {"dated sets", -4, "",
       "OCT85A title\n       1{#   1000.}         0\n"
       "      10       1      11{#       2}       0       0\n" +
           std::string(24, ' ') + "{#   2000}    1000\n" + std::string(24, ' ') + "   2000{   1000}\n"},
      {"UXD", 9, "",
       "_START = {10.0}\n_STEPSIZE = {0.5}\n_STEPTIME = {2}\n_STEPCOUNT = 6\n_COUNTS\n{100} 200 {300}\n400 500 |{600}\n"},
      {"X-Y-sigma", 10, "",
       "XYDATA\nINTER 1 1 0 0\nh3\nh4\nh5\nh6\n{!10.0} {!100} {10}\n10.5 200 {14}\n11.0 |{300} 17\n"},
      {"CSV", 13, ".csv",
       "[Measurement conditions]\nData angle range,10.0000,10.0600\nScan step size,0.020000\n"
       "No. of points,4\n[Scan points]\nAngle,Intensity\n10.00,{101}\n{10.02},102\n10.04, {103}\n10.06,|{104}\n"},
      {"UDF", 13, ".udf",
       "SampleIdent,Sample5 ,/\nDataAngleRange,   10.0000,  10.1000,/\nScanStepSize,    0.020,/\nRawScan\n"
       "     101,{     102},     103,     104,     105,{     106}/\n"},
      {"XRDML", 13, ".xrdml",
       "<xrdMeasurements>\n <xrdMeasurement>\n  <scan>\n   <dataPoints>\n"
       "    <positions axis=\"2Theta\" unit=\"deg\">\n     <startPosition>{10.00}</startPosition>\n"
       "     <endPosition>{10.04}</endPosition>\n    </positions>\n"
       "    <intensities unit=\"counts\">{1} 2 {3} 4 5</intensities>\n   </dataPoints>\n  </scan>\n"
       " </xrdMeasurement>\n</xrdMeasurements>\n"},
      {"GSAS", 12, "",
       "A GSAS file\nInstrument parameter file: x.prm\nBANK 1 3 1 CONST {1000} {5} 0 0\n 2{#    50} 0     0 1{#   100}\n"},
      {"multi-bank time of flight", 14, "",
       "title\nBANK 1 3 3 CONST 1000 10 0 0 FXYE\n{1000} {5} {$2}\n1010 5 {2}\n1020 |{5} 2\n"},
  };
  return cases;
}

class Bad_Values : public Profile_File {
 protected:
  struct Outcome {
    std::string stop;                   // empty when the reading did not stop
    std::vector<std::string> messages;  // the screen lines
    int points = 0;
    std::vector<float> y, var, x;
  };

  Outcome read_case(const Layout_Case& c, const std::string& text) {
    limits(3000, 1);
    captured().stops.clear();
    captured().lines.clear();
    const std::string ext = c.ext.empty() ? ".dat" : c.ext;
    plat::assign(st::Data_File_Ext(1), c.ext);
    put("data" + ext, text);
    Outcome o;
    try {
      read_on(c.ins);
    } catch (const Program_End&) {
      o.stop = captured().stops.empty() ? "(no text)" : captured().stops.back();
    }
    o.messages = captured().lines;
    if (o.stop.empty()) {
      o.points = st::N_Points(1);
      o.y = column(st::Y, 1, o.points);
      o.var = column(st::VAR, 1, o.points);
      o.x = column(st::TXV, 1, o.points);
    }
    return o;
  }
  static bool names(const Outcome& o, const std::string& file, long line, const std::string& text) {
    return mutated_files::Names_File_And_Line(o.stop, o.messages, file, line, text);
  }
};

TEST_F(Bad_Values, EveryLayoutRefusesBadValuesAndTabsInFixedColumns) {
  for (const Layout_Case& c : Layout_Cases()) {
    SCOPED_TRACE(c.name);
    const Template t(c.text);
    const std::string file = "data" + (c.ext.empty() ? std::string(".dat") : c.ext);
    const Outcome valid = read_case(c, t.valid());
    ASSERT_EQ(valid.stop, "") << "the valid file is refused: " << (valid.messages.empty() ? "" : valid.messages.back());
    ASSERT_GT(valid.points, 0);
    for (std::size_t k = 0; k < t.fields().size(); ++k) {
      const Field& f = t.fields()[k];
      SCOPED_TRACE("field '" + f.text + "' of line " + std::to_string(f.line));
      for (const std::string& bad : mutated_files::Bad_Values(f)) {
        const Outcome o = read_case(c, t.with(k, bad));
        // Letters may end the points of a layout read to its first line
        // that does not read: then a warning names the line.
        if (bad != "abc") EXPECT_NE(o.stop, "") << bad << " is taken";
        EXPECT_TRUE(names(o, file, f.line, bad)) << bad << ": " << o.stop;
      }
      const Outcome o = read_case(c, t.tabbed(k));
      if (f.fixed) {
        EXPECT_NE(o.stop, "") << "a tab before a field of fixed columns is taken";
        EXPECT_TRUE(names(o, file, f.line, "column")) << "a tab: " << o.stop;
        continue;
      }
      EXPECT_EQ(o.stop, "") << "a tab before the field";
      EXPECT_EQ(o.points, valid.points);
      EXPECT_EQ(o.y, valid.y);
      EXPECT_EQ(o.var, valid.var);
      EXPECT_EQ(o.x, valid.x);
    }
    if (t.cut_line() > 0) {
      const std::string cut = t.cut();
      const std::string last(plat::trimmed(cut.substr(cut.rfind('\n') + 1)));
      const Outcome o = read_case(c, cut);
      EXPECT_TRUE(names(o, file, t.cut_line(), last)) << "cut in line " << t.cut_line() << ": " << o.stop;
    }
  }
}

// Every layout's file cut inside each of its lines (after the line's first
// item, without a line end): refused in one line naming the file, the line
// and its text.  Two cuts may be taken: one after the last value the layout
// reads (closing tags, a trailing line), which leaves the same pattern, and
// one at the end of a value that leaves fewer points than the heading
// announces, which is read with the warning that gives both counts and the
// line where the points end.
TEST_F(Bad_Values, EveryLayoutRefusesAFileCutInsideAnyLine) {
  for (const Layout_Case& c : Layout_Cases()) {
    SCOPED_TRACE(c.name);
    const Template t(c.text);
    const std::string file = "data" + (c.ext.empty() ? std::string(".dat") : c.ext);
    const Outcome valid = read_case(c, t.valid());
    ASSERT_EQ(valid.stop, "");
    const int lines = static_cast<int>(std::count(t.valid().begin(), t.valid().end(), '\n'));
    for (int line = 1; line <= lines; ++line) {
      const std::string cut = t.cut_inside(line);
      if (cut.empty()) continue;
      const std::string last(plat::trimmed(plat::adjustl(cut.substr(cut.rfind('\n') + 1))));
      const Outcome o = read_case(c, cut);
      if (!o.stop.empty()) {
        EXPECT_TRUE(names(o, file, line, last)) << "cut inside line " << line << ": " << o.stop;
        continue;
      }
      const bool same = o.points == valid.points && o.y == valid.y && o.var == valid.var && o.x == valid.x;
      EXPECT_TRUE(same || mutated_files::Names_File_And_Line("", o.messages, file, line, "its heading announces"))
          << "cut inside line " << line << " ('" << last << "') is taken: " << o.points << " points";
    }
  }
}

}  // namespace

namespace {

// A bad file of a layout and the one line that must name it: the line of the
// file and a text of it (a value, a keyword, "empty").
struct Bad_File {
  const char* what;
  int ins;
  std::string ext;
  std::string text;
  long line;
  std::string named;
};

const std::string XY_HEAD = "XYDATA\nINTER 1 1 0 0\nh3\nh4\nh5\nh6\n";
const std::string TOF_HEAD = "title\nBANK 1 3 3 CONST 1000 10 0 0 FXYE\n";
const std::string CSV_HEAD = "[Measurement conditions]\nData angle range,10.0000,10.0600\nScan step size,0.020000\n";
const std::string XRDML_HEAD =
    "<xrdMeasurements>\n <xrdMeasurement>\n  <scan>\n   <dataPoints>\n"
    "    <positions axis=\"2Theta\" unit=\"deg\">\n     <startPosition>10.00</startPosition>\n"
    "     <endPosition>10.04</endPosition>\n    </positions>\n";

const std::vector<Bad_File>& Bad_Files() {
  static const std::vector<Bad_File> files = {
      // Empty files and files of blank lines.
      {"empty free format", 0, "", "", 1, "empty"},
      {"empty GSAS", 12, "", "", 1, "empty"},
      {"empty CSV", 13, ".csv", "", 1, "empty"},
      {"empty XRDML", 13, ".xrdml", "", 1, "empty"},
      {"empty UXD", 9, "", "", 1, "empty"},
      {"empty X-Y-sigma", 10, "", "", 1, "empty"},
      {"empty multi-bank", 14, "", "", 1, "empty"},
      {"blank free format", 0, "", "\n\n\n", 3, "ends after"},
      {"blank GSAS", 12, "", "\n\n\n", 3, "ends after"},
      {"blank UXD", 9, "", "\n\n\n", 3, "ends after"},
      // Heading values that do not read or are missing.
      {"CSV angle range", 13, ".csv", "[Measurement conditions]\nData angle range,    abc,10.0600\n", 2, "abc"},
      {"CSV point count NaN", 13, ".csv", CSV_HEAD + "No. of points,NaN\n[Scan points]\n", 4, "NaN"},
      {"CSV without a point count", 13, ".csv", CSV_HEAD + "[Scan points]\nAngle,Intensity\n10.00,1\n", 4,
       "No. of points"},
      {"CSV point count below the points", 13, ".csv",
       CSV_HEAD + "No. of points,3\n[Scan points]\nAngle,Intensity\n10.00,1\n10.02,2\n10.04,3\n10.06,4\n", 4,
       "3 announced, 4 point lines"},
      {"CSV point that does not read", 13, ".csv",
       CSV_HEAD + "No. of points,4\n[Scan points]\nAngle,Intensity\n10.00,1\n10.02,x2\n10.04,3\n10.06,4\n", 8, "x2"},
      {"UDF angle range", 13, ".udf",
       "SampleIdent,S ,/\nDataAngleRange, abc, 10.1000,/\nScanStepSize,    0.020,/\nRawScan\n1,2,3,4,5,6/\n", 2,
       "abc"},
      {"UDF without a step", 13, ".udf", "SampleIdent,S ,/\nDataAngleRange,   10.0000,  10.1000,/\nRawScan\n1,2/\n", 3,
       "ScanStepSize"},
      {"UDF ends before its points", 13, ".udf",
       "DataAngleRange,   10.0000,  10.3000,/\nScanStepSize,    0.020,/\nRawScan\n1,2,3,4,5,6,7,8,\n", 4,
       "ends after"},
      {"UXD without _STEPSIZE", 9, "", "_START = 10.0\n_STEPCOUNT = 3\n_COUNTS\n1 2 3\n", 3, "_STEPSIZE"},
      {"UXD without _START", 9, "", "_STEPSIZE = 0.5\n_STEPCOUNT = 3\n_COUNTS\n1 2 3\n", 3, "_START"},
      {"UXD count that does not read", 9, "", "_START = 10.0\n_STEPSIZE = 0.5\n_STEPCOUNT = 4\n_COUNTS\n1 2\nx 4\n", 6,
       "x"},
      {"JCP without a point count", 13, ".jcp", "## FIRSTX= 10.0\n## DELTAX= 0.02\n## XYDATA= X++<Y..Y>\n", 3,
       "## NPOINTS="},
      {"JCP without a step or limits", 13, ".jcp", "## NPOINTS= 5\n## XYDATA= X++<Y..Y>\n", 2, "## DELTAX="},
      {"JCP without points", 13, ".jcp", "## NPOINTS= 5\n## DELTAX= 0.02\n## END=\n", 3, "## XYDATA="},
      {"XRDML without a start", 13, ".xrdml",
       "<xrdMeasurements>\n <xrdMeasurement>\n  <scan>\n   <dataPoints>\n"
       "    <positions axis=\"2Theta\" unit=\"deg\">\n     <endPosition>10.04</endPosition>\n",
       6, "<startPosition>"},
      {"XRDML cut inside its intensities", 13, ".xrdml", XRDML_HEAD + "    <intensities unit=\"counts\">1 2 3 4\n", 9,
       "<intensities"},
      // Lines of values with one that does not read, counts that disagree.
      {"free-format limits with letters", 0, "", "title\n 10.0 abc 12.0\n1 2 3 4 5\n", 2, "abc"},
      {"free-format limits against the counts", 0, "", "title\n10.0 0.5 11.0\n1 2 3 4 5\n", 2, "3 points announced"},
      {"first point of X-Y-sigma", 10, "", XY_HEAD + "  abc 49.0 7.0\n10.5 44 6.6\n", 7, "abc"},
      {"step of Ins 6 beyond any angle", 6, "", "Scan\n                    1e39\n  20.000\n  1000.0  1000.0\n", 2,
       "1e39"},
      // Sigmas of zero or below.
      {"X-Y-sigma sigma negative", 10, "", XY_HEAD + "10.0 100 10\n10.5 200 -14\n11.0 300 17\n", 8, "-14"},
      {"multi-bank sigma zero", 14, "", TOF_HEAD + "1000 5 2\n1010 5 0.0\n1020 5 2\n", 4, "0.0"},
      {"multi-bank sigma negative", 14, "", TOF_HEAD + "1000 5 2\n1010 5 -2\n1020 5 2\n", 4, "-2"},
      // A tab in a record of fixed columns.
      {"GSAS record with a tab", 12, "", "A GSAS file\nBANK 1 3 1 CONST 1000 5 0 0 STD\n      49      44\t50\n", 3,
       "column 17"},
  };
  return files;
}

}  // namespace

TEST_F(Bad_Values, KindsOfBadFilesAreRefusedNamingTheLine) {
  for (const Bad_File& b : Bad_Files()) {
    SCOPED_TRACE(b.what);
    const Layout_Case c{b.what, b.ins, b.ext, b.text};
    const Outcome o = read_case(c, b.text);
    EXPECT_NE(o.stop, "") << "taken";
    EXPECT_TRUE(names(o, "data" + (b.ext.empty() ? std::string(".dat") : b.ext), b.line, b.named)) << o.stop;
  }
}

// Heading keywords may stand after blanks; a count below zero gets its own
// variance in every layout (the job then gives the point no weight), zero
// counts keep theirs.
TEST_F(Bad_Values, LayoutsAgreeOnHeadingsAndNegativeCounts) {
  const Outcome uxd =
      read_case({"UXD", 9, "", ""}, "  _START = 10.0\n   _STEPSIZE = 0.5\n _STEPCOUNT = 3\n_COUNTS\n1 2 3\n");
  ASSERT_EQ(uxd.stop, "");
  EXPECT_EQ(uxd.x, (std::vector<float>{10.0f, 10.5f, 11.0f}));
  // A point count below the counts is said with both numbers.
  const Outcome more = read_case({"UXD", 9, "", ""}, "_START = 10.0\n_STEPSIZE = 0.5\n_STEPCOUNT = 2\n_COUNTS\n1 2 3\n");
  ASSERT_EQ(more.points, 3);
  EXPECT_EQ(more.messages, (std::vector<std::string>{" => WARNING! The data file data.dat announces 2 points "
                                                      "(_STEPCOUNT) and holds 3 counts: the pattern has 3 points"}));
  const Outcome free = read_case({"free", 0, "", ""}, "t\n10.0 0.02 10.04\n5 -500 7\n");
  const Outcome csv = read_case(
      {"CSV", 13, ".csv", ""},
      CSV_HEAD + "No. of points,3\n[Scan points]\nAngle,Intensity\n10.00,5\n10.02,-500\n10.04,7\n");
  const Outcome xrdml = read_case({"XRDML", 13, ".xrdml", ""},
                                  XRDML_HEAD + "    <intensities unit=\"counts\">5 -500 7</intensities>\n"
                                               "   </dataPoints>\n  </scan>\n </xrdMeasurement>\n</xrdMeasurements>\n");
  for (const Outcome* o : {&free, &csv, &xrdml}) {
    ASSERT_EQ(o->stop, "");
    ASSERT_EQ(o->points, 3);
    EXPECT_EQ(o->y[1], -500.0f);
    EXPECT_EQ(o->var[1], -500.0f);
    EXPECT_EQ(o->var[0], 5.0f);
  }
}

// An empty file and a file of blank lines, in every layout: refused naming
// the file and the line where the reading found it wanting.
TEST_F(Bad_Values, EveryLayoutRefusesEmptyAndBlankFiles) {
  const struct {
    int ins;
    const char* ext;
  } layouts[] = {{0, ""},      {1, ""},      {2, ""},        {3, ""},      {4, ""},  {5, ""},  {6, ""},
                 {7, ""},      {8, ""},      {9, ""},        {10, ""},     {11, ""}, {-4, ""}, {12, ""},
                 {14, ""},     {13, ".csv"}, {13, ".udf"},   {13, ".jcp"}, {13, ".xrdml"}};
  for (const auto& l : layouts) {
    SCOPED_TRACE("Ins " + std::to_string(l.ins) + " " + l.ext);
    const std::string file = "data" + std::string(*l.ext ? l.ext : ".dat");
    const Layout_Case c{"", l.ins, l.ext, ""};
    const Outcome empty = read_case(c, "");
    EXPECT_NE(empty.stop, "") << "an empty file is taken";
    EXPECT_TRUE(names(empty, file, 1, "empty")) << empty.stop;
    const Outcome blank = read_case(c, "\n\n\n");
    EXPECT_NE(blank.stop, "") << "a file of blank lines is taken";
    EXPECT_TRUE(names(blank, file, 1, file) || names(blank, file, 2, file) || names(blank, file, 3, file))
        << blank.stop;
  }
}

}  // namespace bad_values_test
