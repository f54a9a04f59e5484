// The GSAS layout: STD, ESD and ALT data, CONST and RALF binning, the
// time-of-flight range, banks read one after another from one file, and bad
// files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "profile_fixture.h"

// The names of this file, apart from those of the tests compiled with it.
namespace profile_gsas_test {

namespace {

using namespace profile_test;

const std::string kReadError = " Error on Intensity file, check your instr parameter! ";

const std::string kHeading = "A GSAS file\nInstrument parameter file: x.prm\n";

// Three ALT triplets (F8.0, F7.4, F5.2) of times 32000, 32320 and 32960.
const std::string kAltRecord = "   32000 0.5000 0.10   32320 0.5000 0.10   32960 0.5000 0.10\n";

TEST_F(Profile_File, GsasStandardData) {
  limits(3000, 1);
  // Constant wavelength: COEFFS in hundredths of a degree; pairs of a
  // detector count (I2) and an intensity (F6.0).
  st::Job(1) = 0;
  read(kHeading + "BANK 1 3 1 CONST 1000 5 0 0\n 2    50 0     0 1   100\n", 12);
  ASSERT_EQ(st::N_Points(1), 3);
  EXPECT_FLOAT_EQ(st::Thmin(1), 10.0f);
  EXPECT_FLOAT_EQ(st::Step(1), 0.05f);
  EXPECT_FLOAT_EQ(st::Thmax(1), 10.1f);
  EXPECT_EQ(st::Const_Step_Flag(1), 1);
  EXPECT_EQ(column(st::Y, 1, 3), (std::vector<float>{50, 1, 100}));
  EXPECT_EQ(column(st::VAR, 1, 3), (std::vector<float>{25, 1, 100}));
  EXPECT_EQ(st::IWW(1, 1), 2);
  EXPECT_EQ(st::IWW(2, 1), 1);
  EXPECT_FLOAT_EQ(st::TXV(3, 1), 10.1f);
  const auto out = listing();
  EXPECT_TRUE(has_line(out, " => Number of items read in BANK line:  8"));
  EXPECT_TRUE(has_line(out, " -> IBANK,NCHAN,NREC:     1    3    1"));
  EXPECT_TRUE(has_line(out, " -> DATTYP          : STD"));
  EXPECT_TRUE(has_line(out, "    A GSAS file"));

  // Time of flight: the same coefficients unscaled, ten 8-column counts.
  plat::io::close(dt::DATA_UNIT);
  st::Job(1) = -1;
  read(kHeading + "BANK 1 3 1 CONST 1000 5 0 0 STD\n      50       0     100\n", 12);
  EXPECT_EQ(st::Thmin(1), 1000.0f);
  EXPECT_EQ(st::Step(1), 5.0f);
  EXPECT_EQ(column(st::Y, 1, 3), (std::vector<float>{50, 1, 100}));
  EXPECT_EQ(column(st::VAR, 1, 3), (std::vector<float>{50, 1, 100}));
}

TEST_F(Profile_File, GsasDeviationsAndTimeOfFlightRange) {
  limits(3000, 1);
  st::Job(1) = -1;
  std::string record;
  auto f8 = [](int v) {
    const std::string t = std::to_string(v);
    return std::string(8 - t.size(), ' ') + t;
  };
  for (int i = 1; i <= 5; ++i) record += f8(10 * i) + f8(i);
  // Six points, five a record; the range keeps 1200 and 1300 only.
  st::TOF_Range_Min(1) = 1150.0f;
  st::TOF_Range_Max(1) = 1350.0f;
  read(kHeading + "BANK 1 6 2 CONST 1000 100 0 0 ESD\n" + record + "\n      60       6\n", 12);
  ASSERT_EQ(st::N_Points(1), 2);
  EXPECT_EQ(column(st::TXV, 1, 2), (std::vector<float>{1200, 1300}));
  EXPECT_EQ(column(st::Y, 1, 2), (std::vector<float>{30, 40}));
  EXPECT_EQ(column(st::VAR, 1, 2), (std::vector<float>{9, 16}));
  EXPECT_EQ(st::Thmin(1), 1200.0f);
  EXPECT_EQ(st::Thmax(1), 1300.0f);
  // The mean of s^2 / Y = i / 10 over the six points read.
  EXPECT_FLOAT_EQ(st::Cnorm(1), 0.35f);
}

TEST_F(Profile_File, GsasTimeOfFlightTriplets) {
  limits(3000, 1);
  st::Job(1) = -1;
  // RALF: times over 32 are 1000, 1010 and 1030; widths 10 and 20.
  read(kHeading + "BANK 1 3 1 RALF 32000 320 0 0 ALT\n" + kAltRecord, 12);
  ASSERT_EQ(st::N_Points(1), 2);
  EXPECT_EQ(st::Const_Step_Flag(1), 0);
  EXPECT_EQ(column(st::TXV, 1, 2), (std::vector<float>{1000, 1010}));
  EXPECT_FLOAT_EQ(st::Y(1, 1), 50.0f);
  EXPECT_FLOAT_EQ(st::Y(2, 1), 25.0f);
  EXPECT_FLOAT_EQ(st::VAR(1, 1), 100.0f);  // (1000 * 0.1 / 10)^2
  EXPECT_FLOAT_EQ(st::VAR(2, 1), 25.0f);
  EXPECT_EQ(st::Thmin(1), 1000.0f);
  EXPECT_EQ(st::Step(1), 10.0f);
  EXPECT_EQ(st::Thmax(1), 1010.0f);
  EXPECT_FLOAT_EQ(st::Cnorm(1), 1.5f);
  EXPECT_TRUE(has_line(listing(), "                FMT = 4(F8.0,F7.4,F5.4)"));

  // CONST: the times over 32 as abscissae, the coefficients unscaled.
  plat::io::close(dt::DATA_UNIT);
  read(kHeading + "BANK 1 3 1 CONST 32000 320 0 0 ALT\n" + kAltRecord, 12);
  ASSERT_EQ(st::N_Points(1), 3);
  EXPECT_EQ(st::Const_Step_Flag(1), 1);
  EXPECT_EQ(column(st::TXV, 1, 3), (std::vector<float>{1000, 1010, 1030}));
  EXPECT_EQ(column(st::Y, 1, 3), (std::vector<float>{0.5f, 0.5f, 0.5f}));
  EXPECT_FLOAT_EQ(st::VAR(3, 1), 0.01f);
  EXPECT_EQ(st::Thmin(1), 32000.0f);
  EXPECT_EQ(st::Step(1), 320.0f);
  EXPECT_EQ(st::Thmax(1), 1030.0f);
}

TEST_F(Profile_File, GsasBanksOfOneFile) {
  // The second pattern reads the next bank; its BANK line of three items
  // keeps the binning and the coefficients of the first.
  limits(3000, 2);
  plat::assign(st::Data_File_Ext(2), ".dat");
  st::Job(1) = -1;
  st::Job(2) = -1;
  put("data.dat", kHeading + "BANK 1 2 1 CONST 1000 5 0 0\n       1       2\nBANK 2 3 1\n       3       4       5\n");
  read_on(12, 1);
  EXPECT_EQ(column(st::Y, 1, 2, 1), (std::vector<float>{1, 2}));
  EXPECT_TRUE(dt::Data_File_Kept_Open);
  read_on(12, 2);
  ASSERT_EQ(st::N_Points(2), 3);
  EXPECT_EQ(column(st::Y, 1, 3, 2), (std::vector<float>{3, 4, 5}));
  EXPECT_EQ(st::Thmin(2), 1000.0f);
  EXPECT_EQ(st::Step(2), 5.0f);
  EXPECT_FALSE(dt::Data_File_Kept_Open);
}

TEST_F(Profile_File, GsasBadRecordEndsTheBank) {
  // 25 points declared, 20 read before a record with letters: the pattern
  // has 20 points, and the next pattern reads that record as its BANK line.
  limits(3000, 2);
  plat::assign(st::Data_File_Ext(2), ".dat");
  st::Job(1) = -1;
  st::Job(2) = -1;
  std::string records;
  for (int r = 0; r < 2; ++r) {
    for (int k = 1; k <= 10; ++k) records += "     " + std::to_string(100 + 10 * r + k);
    records += "\n";
  }
  put("data.dat", kHeading + "BANK 1 25 3 CONST 1000 5 0 0\n" + records + "BANK 2 x\n");
  read_on(12, 1);
  EXPECT_EQ(st::N_Points(1), 20);
  EXPECT_EQ(st::Y(20, 1), 120.0f);
  EXPECT_TRUE(has_line(listing(), " => WARNING! The data file data.dat holds 20 of the 25 points its heading "
                                  "announces: the pattern has 20 points (they end at line 5)"));
  EXPECT_EQ(st::Thmax(1), 1095.0f);
  EXPECT_THROW(read_on(12, 2), Program_End);
  ASSERT_FALSE(captured().stops.empty());
  EXPECT_TRUE(same_stop(captured().stops.back(), kReadError));  // "x" is no number of points
}

TEST_F(Profile_File, GsasBadFiles) {
  limits(10, 1);
  st::Job(1) = -1;
  const std::string not_found = " => Error in the input GSAS-file, BANK not found: data.dat ";
  struct Case {
    const char* what;
    std::string text;
    std::string stop;
  };
  const std::vector<Case> cases = {
      {"no BANK line in seven lines", "1\n2\n3\n4\n5\n6\n7\nBANK 1 1 1 CONST 1 1 0 0\n 1",
       not_found + "(line 7): '7'"},
      {"file cut before the BANK line", kHeading, not_found + "ends after line 2: 'Instrument parameter file: x.prm'"},
      {"BANK line without the point count", kHeading + "BANK 1\n", kReadError},
      {"BANK line with letters in a coefficient", kHeading + "BANK 1 1 1 CONST x 1 0 0\n", kReadError},
      {"unknown data type", kHeading + "BANK 1 1 1 CONST 1 1 0 0 FXYE\n       1\n", kReadError},
      {"more points than the limit", kHeading + "BANK 1 11 2 CONST 1 1 0 0\n", " Too many points "},
      {"no point read", kHeading + "BANK 1 3 1 CONST 1 1 0 0\n", kReadError},
      {"RALF standard data", kHeading + "BANK 1 1 1 RALF 1 1 0 0\n       1\n",
       " => Only BINTYP=CONST is allowed for standard data"},
      {"RALF deviations", kHeading + "BANK 1 1 1 RALF 1 1 0 0 ESD\n       1       1\n",
       " => Only BINTYP=CONST is allowed for ESD data"},
      {"other binning of triplets", kHeading + "BANK 1 3 1 LOG6 1 1 0 0 ALT\n" + kAltRecord,
       " => Only BINTYP=RALF or CONST is allowed for ALT data"},
      {"RALF bins of zero width",
       kHeading + "BANK 1 3 1 RALF 1 1 0 0 ALT\n   32000 0.5000 0.10   32000 0.5000 0.10   32960 0.5000 0.10\n",
       kReadError},
      {"a single RALF triplet", kHeading + "BANK 1 1 1 RALF 1 1 0 0 ALT\n   32000 0.5000 0.10\n",
       kReadError},
  };
  for (const Case& c : cases) {
    const std::string stop = stop_of(c.text, 12);
    EXPECT_TRUE(same_stop(stop, c.stop)) << c.what << ": " << stop;
  }
}

TEST_F(Profile_File, GsasFileEndingBeforeItsCount) {
  // 1201 points announced, 1000 in the file: the pattern has the 1000, with
  // a warning on the screen and in the listing; the whole count gives none.
  limits(3000, 1);
  st::Job(1) = 0;
  auto file = [](int points) {
    std::string text = kHeading + "BANK 1 1201 121 CONST 1000 1 0 0 STD\n";
    for (int i = 0; i < points; ++i) text += std::string(i % 10 == 0 && i > 0 ? "\n" : "") + " 1   100";
    return text + "\n";
  };
  const std::string warning =
      " => WARNING! The data file data.dat holds 1000 of the 1201 points its heading announces: the pattern "
      "has 1000 points (they end at line 103)";
  captured().lines.clear();
  read(file(1000), 12);
  EXPECT_EQ(st::N_Points(1), 1000);
  EXPECT_FLOAT_EQ(st::Thmax(1), 10.0f + 999 * 0.01f);
  EXPECT_TRUE(has_line(listing(), warning));
  const auto& lines = captured().lines;
  EXPECT_NE(std::find(lines.begin(), lines.end(), warning), lines.end());

  plat::io::close(dt::DATA_UNIT);
  captured().lines.clear();
  read(file(1201), 12);
  EXPECT_EQ(st::N_Points(1), 1201);
  EXPECT_TRUE(captured().lines.empty());
}

}  // namespace

}  // namespace profile_gsas_test
