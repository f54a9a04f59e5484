// The multi-bank time-of-flight layout: the heading, constant and RALF
// binning, the sum of variances and R-expected, banks read by consecutive
// patterns, the point limit and bad files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profile_fixture.h"

// The names of this file, apart from those of the tests compiled with it.
namespace profile_multibank_test {

namespace {

using namespace profile_test;

const std::string kReadError = " Error on Intensity file, check your instr parameter! ";

TEST_F(Profile_File, MultibankConstantBinning) {
  limits(3000, 1);
  read("Sample at T= 10.5 K\nfirst comment\nBANK 1 3 3 CONST 1000 10 0 0 FXYE\n"
       "! a comment\n1000 5 2\n1010 5 2\n1020 5 2\n",
       14);
  ASSERT_EQ(st::N_Points(1), 3);
  EXPECT_EQ(st::Tsample(1), 10.5f);
  EXPECT_EQ(st::Const_Step_Flag(1), 0);
  EXPECT_EQ(st::Cnorm(1), 1.0f);
  EXPECT_EQ(column(st::TXV, 1, 3), (std::vector<float>{1000, 1010, 1020}));
  EXPECT_EQ(column(st::Y, 1, 3), (std::vector<float>{5000, 5000, 5000}));
  EXPECT_EQ(column(st::VAR, 1, 3), (std::vector<float>{4.0e6f, 4.0e6f, 4.0e6f}));
  EXPECT_EQ(st::IWW(1, 1), 1);
  EXPECT_EQ(st::Step(1), 10.0f);
  EXPECT_EQ(st::Thmax(1), 1020.0f);
  const auto out = listing();
  EXPECT_TRUE(has_line(out, " -> Temperature read in Kelvin:   10.50"));
  EXPECT_TRUE(has_line(out, " -> COMMENT: first comment"));
  EXPECT_TRUE(has_line(out, "    Sum of variances:   1.200000E+07"));
  // 100 sqrt(3 / (3 * 5000^2 / 4.0E6))
  EXPECT_TRUE(has_line(out, "    Maximum R-expected:      40.0000"));
}

TEST_F(Profile_File, MultibankRalfBinning) {
  limits(3000, 1);
  read("title\nBANK 1 3 3 RALF 1000 10 0 0 FXYE\n1000 5 2\n1010 5 2\n1030 5 2\n", 14);
  ASSERT_EQ(st::N_Points(1), 2);
  EXPECT_EQ(column(st::Y, 1, 2), (std::vector<float>{500, 250}));
  EXPECT_EQ(column(st::VAR, 1, 2), (std::vector<float>{4.0e4f, 1.0e4f}));
  EXPECT_EQ(st::IWW(1, 1), 1);
  EXPECT_EQ(st::Thmax(1), 1010.0f);
  EXPECT_EQ(st::Step(1), 10.0f);
  EXPECT_TRUE(has_line(listing(), " => Input Data for RALF binning type are internally modified"));
}

TEST_F(Profile_File, MultibankHeadingKeywords) {
  limits(3000, 1);
  // fac_y 1 keeps the intensities; the run number follows the instrument
  // name; the weight is the nearest integer to Y / VAR.
  read("title T= 12 no kelvin\nInstrument: HRP\nRun number : HRP12345\nfac_y 1.0\nTSAMP 77.5\nBANK 1\n"
       "1000 50 2\n1010 90 4\n",
       14);
  EXPECT_EQ(st::Numor(1), 12345);
  EXPECT_EQ(st::Tsample(1), 77.5f);
  EXPECT_EQ(column(st::Y, 1, 2), (std::vector<float>{50, 90}));
  EXPECT_EQ(column(st::VAR, 1, 2), (std::vector<float>{4, 16}));
  EXPECT_EQ(st::IWW(1, 1), 13);  // 12.5 rounds away from zero
  EXPECT_EQ(st::IWW(2, 1), 6);   // 5.625
  EXPECT_FALSE(has_line(listing(), " -> Temperature read in Kelvin:   12.00"));

  // Without an instrument line the run number is not read; a third column
  // of zeros gives the variances of the intensities and a warning.
  st::Numor(1) = 7;
  plat::io::close(dt::DATA_UNIT);
  read("title\nRun number : HRP12345\nBANK 1\n1000 5 0\n1010 6 0\n", 14);
  EXPECT_EQ(st::Numor(1), 7);
  EXPECT_EQ(column(st::VAR, 1, 2), (std::vector<float>{5000, 6000}));
  const auto out = listing();
  // The warning ends the listing: no R-expected line follows it.
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(plat::trimmed(out.back()),
            "    Warning! Problem reading variances! => Variance assumed to be equal to Intensity");
}

TEST_F(Profile_File, MultibankBanksOfOneFile) {
  // Pattern 1 reads the heading and bank 1, ended by a line of zeros;
  // pattern 2 reads on to the BANK line; pattern 3 reads the last bank.
  limits(3000, 3);
  for (int p = 2; p <= 3; ++p) plat::assign(st::Data_File_Ext(p), ".dat");
  put("data.dat",
      "T= 5 K\nfac_y 2\nBANK 1\n1000 1 1\n1010 2 1\n0 0 0\n2000 3 1\n2010 4 1\nBANK 2\n3000 5 1\n3010 6 1\n");
  read_on(14, 1);
  EXPECT_EQ(column(st::Y, 1, 2, 1), (std::vector<float>{2, 4}));
  read_on(14, 2);
  EXPECT_EQ(column(st::TXV, 1, 2, 2), (std::vector<float>{2000, 2010}));
  EXPECT_EQ(column(st::Y, 1, 2, 2), (std::vector<float>{6, 8}));  // fac_y of the heading kept
  EXPECT_EQ(st::Tsample(2), 0.0f);                                // set only by the heading's call
  read_on(-14, 3);
  EXPECT_EQ(column(st::TXV, 1, 2, 3), (std::vector<float>{3000, 3010}));
  EXPECT_EQ(st::Tsample(1), 5.0f);
}

TEST_F(Profile_File, MultibankOverlongBankIsRefused) {
  // Comment lines do not count as points: three points among five lines
  // fit three rows; a fourth point is refused rather than left to the next
  // pattern.
  limits(3, 2);
  read("title\nBANK 1\n! c\n# c\n1 1 1\n2 2 1\n3 3 1\n", 14);
  EXPECT_EQ(st::N_Points(1), 3);
  EXPECT_EQ(stop_of("title\nBANK 1\n1 1 1\n2 2 1\n3 3 1\n4 4 1\n", 14), " Too many points ");
}

// A point that would overflow once scaled lies beyond any intensity or
// sigma: refused where it is read, before the sums of the bank are listed
// (no "Infinity" or "NaN" figure precedes the refusal).
TEST_F(Profile_File, MultibankOverflowIsRefusedBeforeItsSums) {
  const std::string bank = "title\nBANK 1 3 3 CONST 1000 10 0 0 FXYE\n";
  for (const auto& [points, value] :
       {std::pair<std::string, std::string>{"1000 5 2\n1010 1e38 2\n1020 5 2\n", "column 6): '1e38"},
        {"1000 5 2\n1010 5 1e30\n1020 5 2\n", "column 8): '1e30"}}) {
    limits(3000, 1);
    EXPECT_EQ(stop_of(bank + points, 14),
              " Value beyond the range of its quantity in the profile data file data.dat (line 4, " + value + "'");
    for (const std::string& l : listing()) {
      EXPECT_EQ(l.find("Sum of variances"), std::string::npos) << l;
      EXPECT_EQ(l.find("R-expected"), std::string::npos) << l;
    }
  }
}

TEST_F(Profile_File, MultibankBadFiles) {
  struct Case {
    const char* what;
    std::string text;
    std::string stop;
  };
  const std::vector<Case> cases = {
      {"empty file", "", kReadError},
      {"no BANK line", "title\nheading\n", kReadError},
      {"empty bank", "title\nBANK 1\n0 0 0\n", kReadError},
      {"RALF bins of zero width", "title\nBANK 1 RALF\n1000 1 1\n1000 1 1\n1010 1 1\n", kReadError},
      {"one RALF point", "title\nBANK 1 RALF\n1000 1 1\n", kReadError},
      {"letters in a data line", "title\nBANK 1\n1000 1 1\n1010 x 1\n",
       " Error reading a profile DATA file: data.dat (line 4): '1010 x 1'"},
  };
  for (const Case& c : cases) {
    captured().lines.clear();
    const std::string stop = stop_of(c.text, 14);
    EXPECT_TRUE(same_stop(stop, c.stop)) << c.what << ": " << stop;
  }
}

}  // namespace

}  // namespace profile_multibank_test
