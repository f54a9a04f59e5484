// The PANalytical layouts: the choice by extension, CSV, JCP, UDF and XRDML
// files, and their bad files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "profile_fixture.h"

// The names of this file, apart from those of the tests compiled with it.
namespace profile_panalytical_test {

namespace {

using namespace profile_test;

const std::string kReadError = " Error on Intensity file, check your instr parameter! ";
const std::string kInterrupted = " Program interrupted";

// An XRDML text with the given range and one intensities line per scan.
std::string xrdml(const std::string& start, const std::string& end,
                  const std::vector<std::string>& scans) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xrdMeasurements>\n <xrdMeasurement>\n";
  for (const std::string& s : scans) {
    text += "  <scan>\n   <dataPoints>\n    <positions axis=\"2Theta\" unit=\"deg\">\n";
    text += "     <startPosition>" + start + "</startPosition>\n";
    text += "     <endPosition>" + end + "</endPosition>\n    </positions>\n";
    text += "    <intensities unit=\"counts\">" + s + "</intensities>\n   </dataPoints>\n  </scan>\n";
  }
  return text + " </xrdMeasurement>\n</xrdMeasurements>\n";
}

class Panalytical_File : public Profile_File {
 protected:
  // Writes data<ext> and reads it with Ins 13, the extension found by the
  // opening (or named by the job when given).
  void read_file(const std::string& ext, const std::string& text, bool named = false) {
    plat::io::close(dt::DATA_UNIT);
    dt::Data_File_Kept_Open = false;
    plat::assign(st::Data_File_Ext(1), named ? ext : "");
    put("data" + ext, text);
    read_on(13);
  }
  std::string stop_of_file(const std::string& ext, const std::string& text, bool named = false) {
    captured().stops.clear();
    captured().lines.clear();
    try {
      read_file(ext, text, named);
    } catch (const Program_End&) {
      std::remove(("data" + ext).c_str());
      return captured().stops.empty() ? "(no text)" : captured().stops.back();
    }
    std::remove(("data" + ext).c_str());
    return "";
  }
  static bool shown(const std::string& text) {
    for (const std::string& l : captured().lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(Panalytical_File, CsvPointsUpToTheEndOfTheFile) {
  std::string text =
      "[Measurement conditions]\nTitle 1,SiC sample \nK-Alpha1 wavelength,1.54060\n"
      "K-Alpha2 wavelength,0\nData angle range,10.0000,11.9800\nScan step size,0.020000\n"
      "No. of points,100\n[Scan points]\nAngle,Intensity\n";
  for (int i = 1; i <= 59; ++i) {
    char line[64];
    if (i == 7)
      std::snprintf(line, sizeof line, "%.2f %d\n", 10.0 + 0.02 * (i - 1), 0);  // no comma
    else
      std::snprintf(line, sizeof line, "%.2f,%d\n", 10.0 + 0.02 * (i - 1), 100 + i);
    text += line;
  }
  read_file(".csv", text);
  ASSERT_EQ(st::N_Points(1), 59);
  EXPECT_EQ(st::Const_Step_Flag(1), 0);
  EXPECT_FLOAT_EQ(st::TXV(7, 1), 10.12f);
  EXPECT_EQ(st::Y(7, 1), 0.0f);
  EXPECT_EQ(st::VAR(7, 1), 1.0f);
  EXPECT_EQ(st::Y(59, 1), 159.0f);
  EXPECT_EQ(st::VAR(59, 1), 159.0f);
  EXPECT_FLOAT_EQ(st::TXV(59, 1), 11.16f);
  // The range of the points read.
  EXPECT_EQ(st::Thmin(1), 10.0f);
  EXPECT_FLOAT_EQ(st::Thmax(1), 11.16f);
  EXPECT_FLOAT_EQ(st::Step(1), 0.02f);
  const auto out = listing();
  EXPECT_TRUE(has_line(out, "      Extension:  .csv"));
  EXPECT_TRUE(has_line(out, " -> Title of data file: ,SiC sample"));
  EXPECT_TRUE(has_line(out, " -> K-Alpha1 wavelength:    1.54060"));
  EXPECT_TRUE(has_line(out, " -> K-Alpha2 wavelength:    0.00000"));
  EXPECT_TRUE(has_line(out, " -> Data angle range:   10.00000  11.98000"));
  EXPECT_TRUE(has_line(out, " -> No. of points:   100"));
}

TEST_F(Panalytical_File, JcpFivePointsALine) {
  // Twelve points in three lines; the abscissae between the line abscissae
  // follow from the step; the last line's values past point 12 are not kept
  // (columns of twelve rows: a store past them is out of bounds).
  limits(12, 1);
  std::string text = "## TITLE= jcp test\n## FIRSTX= 10.00\n## LASTX=30.0\n## LASTX= 10.22\n"
                     "## DELTAX= 0.02\n## NPOINTS= 12\n## XYDATA= X++<Y..Y>\n";
  char line[128];
  for (int k = 0; k < 3; ++k) {
    std::snprintf(line, sizeof line, "%9.3f ", 10.0 + 0.1 * k);
    text += line;
    for (int j = 1; j <= (k < 2 ? 5 : 4); ++j) {
      std::snprintf(line, sizeof line, "%11d", 10 * (5 * k + j));
      text += line;
    }
    text += "\n";
  }
  text += "## END=\n";
  read_file(".jcp", text);
  ASSERT_EQ(st::N_Points(1), 12);
  EXPECT_EQ(st::Const_Step_Flag(1), 0);
  EXPECT_FLOAT_EQ(st::Thmax(1), 10.22f);  // the LASTX line with its value in column 10 is not taken
  const std::vector<float> x = column(st::TXV, 1, 12);
  for (int i = 1; i <= 12; ++i) {
    EXPECT_NEAR(x[static_cast<std::size_t>(i - 1)], 10.0f + 0.02f * static_cast<float>(i - 1), 1e-5) << i;
  }
  EXPECT_EQ(column(st::Y, 1, 12),
            (std::vector<float>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}));
  // Point 13 is not stored; its row holds the extra abscissa.
  EXPECT_NEAR(st::TXV(13, 1), 10.24f, 1e-5);
  EXPECT_TRUE(has_line(listing(), " -> Final   angle:   10.22000"));
}

TEST_F(Panalytical_File, UdfRecordsOfEight) {
  const std::string head = "SampleIdent,Sample5 ,/\nLabdaAlpha1, 1.54060,/\nDataAngleRange,   10.0000,  20.0000,/\n"
                           "ScanStepSize,    0.020,/\nRawScan\n";
  // Records of eight, the record of 97 to 104 with a tab before each value
  // and the last one ended by a slash after three values.
  std::string text = head;
  char field[32];
  for (int i = 1; i <= 501; ++i) {
    std::snprintf(field, sizeof field, i > 96 && i <= 104 ? "\t%7d," : "%8d,", i);
    text += field;
    if (i == 499) {
      text += "/\n";
      break;
    }
    if (i % 8 == 0) text += "\n";
  }
  read_file(".udf", text);
  ASSERT_EQ(st::N_Points(1), 501);
  EXPECT_EQ(st::Const_Step_Flag(1), 1);
  EXPECT_EQ(st::Y(1, 1), 1.0f);
  for (int i : {99, 100, 104, 105, 499}) EXPECT_EQ(st::Y(i, 1), static_cast<float>(i)) << i;
  // The values missing from the last record are 0, their variance 1.
  EXPECT_EQ(st::Y(500, 1), 0.0f);
  EXPECT_EQ(st::VAR(501, 1), 1.0f);
  EXPECT_FLOAT_EQ(st::TXV(501, 1), 20.0f);
  EXPECT_TRUE(has_line(listing(), " -> Sample Identification: Sample5 ,/"));
  EXPECT_TRUE(has_line(listing(), " -> No. of points:   501"));

  // A value with a letter in it is refused with its line (the sixth), its
  // column and text.
  EXPECT_EQ(stop_of_file(".udf", head + "       1,     1x0,       3,/\n"),
            kReadError + "data.udf (line 6, column 15): '1x0'");
}

TEST_F(Panalytical_File, XrdmlScansAreSummed) {
  read_file(".xrdml", xrdml("10.00", "10.04", {"1 2 3 4 5", "10 20 30 40 50"}));
  ASSERT_EQ(st::N_Points(1), 5);
  EXPECT_EQ(column(st::Y, 1, 5), (std::vector<float>{11, 22, 33, 44, 55}));
  EXPECT_EQ(column(st::VAR, 1, 5), (std::vector<float>{11, 22, 33, 44, 55}));
  EXPECT_NEAR(st::Step(1), 0.01f, 1e-6);  // (10.04 - 10.00) / 4 in single precision
  EXPECT_NEAR(st::TXV(5, 1), 10.04f, 1e-5);

  // A scan line of 300000 characters is read whole.
  limits(60000, 1);
  std::string counts;
  for (int i = 1; i <= 50000; ++i) counts += "12345 ";
  counts += "7";
  read_file(".xrdml", xrdml("10", "60", {counts}));
  ASSERT_EQ(st::N_Points(1), 50001);
  EXPECT_EQ(st::Y(50001, 1), 7.0f);
  EXPECT_FLOAT_EQ(st::Step(1), 0.001f);
}

TEST_F(Panalytical_File, ExtensionsAndBadFiles) {
  // ".Xrdml" is in the list; ".XrdML" and ".cSv" are not.
  read_file(".Xrdml", xrdml("1", "2", {"5 6"}), true);
  EXPECT_EQ(st::N_Points(1), 2);
  for (const char* ext : {".XrdML", ".cSv"}) {
    EXPECT_EQ(stop_of_file(ext, xrdml("1", "2", {"5 6"}), true), kReadError + "data" + ext) << ext;
    EXPECT_TRUE(shown(ext)) << ext;
  }

  const std::string e = " Error reading a profile XRDML-DATA file: ";
  struct Case {
    const char* what;
    std::string ext;
    std::string text;
    std::string line;
  };
  std::string no_start = xrdml("1", "2", {"5 6"});
  no_start.replace(no_start.find("<startPosition>"), 15, "<start>");
  std::string no_end = xrdml("1", "2", {"5 6"});
  no_end.replace(no_end.find("<endPosition>"), 13, "<end>");
  const std::vector<Case> cases = {
      {"CSV cut in the header", ".csv", "Title 1,x\nNo. of points,3\n",
       " Error reading a profile CSV-DATA file, end of file: data.csv ends after line 2"},
      {"JCP cut in the header", ".jcp", "## TITLE= x\n## NPOINTS= 5\n",
       " Error reading a profile JCP-DATA file, end of file: data.jcp ends after line 2"},
      {"JCP cut in the data", ".jcp", "## NPOINTS= 10\n## DELTAX= 0.02\n## XYDATA= X++<Y..Y>\n   10.000 1 2 3 4 5\n",
       " Error reading a profile JCP-DATA file, end of file: data.jcp ends after line 4"},
      {"UDF cut in the header", ".udf", "SampleIdent,x,/\n",
       " Error reading a profile UDF-DATA file, end of file: data.udf ends after line 1"},
      {"XRDML without positions", ".xrdml", "<xrdMeasurement>\n</xrdMeasurement>\n",
       e + "end of file while trying to read Wavelength data.xrdml ends after line 2"},
      {"XRDML without start", ".xrdml", no_start, e + "<startPosition> string not found! data.xrdml ends after"},
      {"XRDML without end", ".xrdml", no_end, e + "<endPosition> string not found! data.xrdml ends after"},
      {"XRDML without intensities", ".xrdml",
       "<positions axis=\"2Theta\" unit=\"deg\">\n<startPosition>1</startPosition>\n"
       "<endPosition>2</endPosition>\n",
       e + "<intensities unit=\"counts\"> string not found! data.xrdml ends after line 3: '<endPosition>2</endPosition>'"},
      {"XRDML scan of one value", ".xrdml", xrdml("1", "2", {"5"}), e + "error reading the intensities"},
  };
  // The stop names the file where it ends; a scan the file lacks is said
  // on its own line.
  for (const Case& c : cases) {
    const std::string stop = stop_of_file(c.ext, c.text);
    if (stop == kInterrupted)
      EXPECT_TRUE(shown(c.line)) << c.what;
    else
      EXPECT_EQ(stop.rfind(c.line, 0), 0u) << c.what << ": " << stop;
  }
  // Values that do not read: the intensities line of the scan (the tenth
  // line for the first, the 19th for the second) and the value.
  EXPECT_EQ(stop_of_file(".xrdml", xrdml("1", "2", {"5 6 7", "1 2"})).rfind(
                e + "error reading the intensities data.xrdml (line 19): '", 0),
            0u);
  EXPECT_EQ(stop_of_file(".xrdml", xrdml("1", "2", {"5 x 7"})),
            e + "error reading the intensities data.xrdml (line 10, column 34): 'x'");
  limits(10, 1);
  EXPECT_EQ(stop_of_file(".udf", "DataAngleRange,1,2,/\nScanStepSize,0.1,/\nRawScan\n"),
            " Too many points ");
}

}  // namespace

}  // namespace profile_panalytical_test
