// Every layout of the profile reader and the integrated-intensity file, one
// value at a time: NaN, Inf, 1e39 and letters in a field of a valid file are
// refused naming the file and the line; a tab before a field reads as a
// blank; a file cut inside its last line is refused or warned about with
// that line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/data/integrated_data.h"
#include "profile_fixture.h"
#include "support/mutated_files.h"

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

const std::vector<Layout_Case>& Layout_Cases() {
  static const std::vector<Layout_Case> cases = {
      {"free format", 0, "", "A title\n{!10.0} {!0.5} {!12.0}\n{100.5} 200 {300}\n400 |{500}\n"},
      {"counter pairs", 1, "", "{10.0} {0.5}\n{11.0}\n 1{   100} 2{   200} 1   300\n"},
      {"monitor heading", 5, "", "h1\nh2\nh3\n3 {295} 300 0 1000 500\n{1} {0.5} {2}\n{10} 20 {30}\n"},
      {"dated sets", -4, "",
       "OCT85A title\n       1{   1000.}         0\n"
       "      10       1      11{       2}       0       0\n" +
           std::string(24, ' ') + "{   2000}    1000\n" + std::string(24, ' ') + "   2000{   1000}\n"},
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
       "A GSAS file\nInstrument parameter file: x.prm\nBANK 1 3 1 CONST {1000} {5} 0 0\n 2{    50} 0     0 1{   100}\n"},
      {"multi-bank time of flight", 14, "",
       "title\nBANK 1 3 3 CONST 1000 10 0 0 FXYE\n{1000} {5} {2}\n1010 5 {2}\n1020 |{5} 2\n"},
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
  static bool names(const Outcome& o, const std::string& file, long line) {
    return mutated_files::Names_File_And_Line(o.stop, o.messages, file, line);
  }
};

TEST_F(Bad_Values, EveryLayoutRefusesBadValuesAndReadsTabsAsBlanks) {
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
        EXPECT_TRUE(names(o, file, f.line)) << bad << ": " << o.stop;
      }
      const Outcome o = read_case(c, t.tabbed(k));
      EXPECT_EQ(o.stop, "") << "a tab before the field";
      EXPECT_EQ(o.points, valid.points);
      EXPECT_EQ(o.y, valid.y);
      EXPECT_EQ(o.var, valid.var);
      EXPECT_EQ(o.x, valid.x);
    }
    if (t.cut_line() > 0) {
      const Outcome o = read_case(c, t.cut());
      EXPECT_TRUE(names(o, file, t.cut_line())) << "cut in line " << t.cut_line() << ": " << o.stop;
    }
  }
}

}  // namespace
