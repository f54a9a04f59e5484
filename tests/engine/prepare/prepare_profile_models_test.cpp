// The size and strain model block of the phase echo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/prepare/prepare_profile.h"
#include "engine/state/phase_profile_tables.h"
#include "prepare_echo_fixture.h"

namespace prepare_test {
namespace {

using Lines = std::vector<std::string>;

// Sets the phase 1 model switches, runs the size and strain echo for phase 1 of pattern 1 and
// compares the lines it leaves on channel 7. Str decides which blocks may appear at all, then each
// model number picks its title, description and table. Most checks go by line index, so one line
// added or dropped in a block moves the ones after it.
class Size_Strain_Echo : public Phase_Echo {
 protected:
  static void models(int str, int size, int strain) {
    st::Str(1) = str;
    st::Size_Model(1) = size;
    st::Strain_Model(1) = strain;
  }
  // Size parameter i of phase 1 in pattern 1 with its code word.
  static void size_param(int i, float v, float code) {
    // The size parameters start after slot 50, so parameter 1 sits in slot 51 and parameter 5 in
    // slot 55.
    st::Phase_Param(1, 50 + i, 1) = v;
    st::Phase_Param_Mult(1, 50 + i, 1) = code;
  }
};

// Both model numbers are non-zero here, so only the Str value of 2 can account for the empty
// listing.
TEST_F(Size_Strain_Echo, StrTwoWritesNeitherBlock) {
  models(2, 17, 7);
  pp::Size_Strain_Model_Echo(1, 1);
  EXPECT_TRUE(records(7).empty());
}

TEST_F(Size_Strain_Echo, CubicHarmonicsTableWithoutStrainTextWhenStrIsOne) {
  models(1, 17, 3);
  // Values run 0.5, 1.0 up to 2.5, and only the second code is non-zero, so a shifted column would
  // show in either row.
  for (int i = 1; i <= 5; ++i) size_param(i, 0.5f * i, i == 2 ? 21.0f : 0.0f);
  pp::Size_Strain_Model_Echo(1, 1);
  const Lines out = records(7);
  ASSERT_EQ(out.size(), 13u);
  EXPECT_EQ(out[0], " => The 17th model for size is used");
  EXPECT_EQ(out[1], "");
  EXPECT_EQ(out[2], " => Cubic Anisotropic Broadening using Cubic Harmonics up");
  EXPECT_EQ(out[3], "    to 8-th order (only lorentzian comp.) ");
  EXPECT_EQ(out[5], "    K62 =0 for Laue class m -3 m (SPG:207-230)      ");
  EXPECT_NE(out[7].find("J. Appl. C., 1993, p. 527"), std::string::npos);
  EXPECT_EQ(out[8], " => Coefficients of Cubic Harmonics for anisotropic size ");
  EXPECT_EQ(out[9], "    broadening for a cubic lattice");
  EXPECT_EQ(out[10], "    K00        K41         K61        K62         K81 ");
  EXPECT_EQ(out[11], "   0.500000   1.000000   1.500000   2.000000   2.500000");
  EXPECT_EQ(out[12], "     0.0000    21.0000     0.0000     0.0000     0.0000");
  EXPECT_EQ(count_containing(out, "strain"), 0);
}

// The model number is written two characters wide: 30 fits, while -14 needs three and comes out as
// two asterisks.
TEST_F(Size_Strain_Echo, ModelLinesWithoutDescriptionOrTable) {
  struct Case {
    int size;
    Lines expected;
  };
  const std::vector<Case> cases = {
      {30, {" => The 30th model for size is used", ""}},
      {-14,
       {" => The **th model for size is used", "",
        " => Only (HKL) of the same parity are free from broadening effects (Cu3Au-Antiphase Domains) "}},
  };
  for (const Case& c : cases) {
    SetUp();
    models(0, c.size, 0);
    pp::Size_Strain_Model_Echo(1, 1);
    EXPECT_EQ(records(7), c.expected) << c.size;
    TearDown();
  }
}

TEST_F(Size_Strain_Echo, AntiphaseConditionsListTheFirstSizeParameters) {
  models(0, -3, 0);
  const float n[3][5] = {{1, 0, 0, 2, 1}, {0, 1, -1, 3, 0}, {0, 0, 0, 0, 0}};
  // The value index comes first in the state array and the condition index second, the reverse of
  // the local table.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 5; ++j) st::Size_Cond_Real(j, i, 1) = n[i - 1][j - 1];
  st::Size_Cond_Int(1, 2, 1) = 1;
  st::Size_Cond_Int(2, 2, 1) = -2;
  st::Size_Cond_Int(3, 2, 1) = 3;
  size_param(1, 1.5f, 31.0f);
  size_param(2, -0.25f, -41.0f);
  size_param(3, 7.0f, 0.0f);
  // Model -3 lists three conditions, so this fourth parameter must not appear; the count of 14
  // lines checks that.
  size_param(4, 9.0f, 9.0f);
  pp::Size_Strain_Model_Echo(1, 1);
  const Lines out = records(7);
  ASSERT_EQ(out.size(), 14u);
  EXPECT_EQ(out[2], " =>  Broadening of Bragg reflections according to the expressions: ");
  EXPECT_EQ(out[8], "     The presence of this type of broadening is typical of antiphase domains ");
  EXPECT_EQ(out[9], "");
  EXPECT_EQ(out[10], " => Size-Broadening hkl-conditions and corresponding size parameter (p=1000/D): ");
  EXPECT_EQ(out[11],
            "     1.00 H +   0.00 K +   0.00 L =   2.00 n +/-   1.00 ;    Size-param:     1.50000  Code:     31.000"
            "  Additional condition:  0  0  0");
  EXPECT_EQ(out[12],
            "     0.00 H +   1.00 K +  -1.00 L =   3.00 n +/-   0.00 ;    Size-param:    -0.25000  Code:    -41.000"
            "  Additional condition:  1 -2  3");
  // The comparison stops before the digits of the last number, and the next check looks at the
  // size parameter alone.
  EXPECT_EQ(out[13].substr(0, 50), "     0.00 H +   0.00 K +   0.00 L =   0.00 n +/-  ");
  EXPECT_NE(out[13].find("Size-param:     7.00000"), std::string::npos);
}

// Model 17 gives 13 lines and -17 gives 7: the six description lines drop out and the title, blank
// line and coefficient table stay.
TEST_F(Size_Strain_Echo, NegativeHarmonicModelHasTableButNoDescription) {
  models(0, -17, 0);
  pp::Size_Strain_Model_Echo(1, 1);
  const Lines out = records(7);
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[0], " => The **th model for size is used");
  EXPECT_EQ(out[2], " => Coefficients of Cubic Harmonics for anisotropic size ");
}

TEST_F(Size_Strain_Echo, TwoLineHarmonicTablesAndPlateletAxis) {
  models(0, -21, 0);
  pp::Size_Strain_Model_Echo(1, 1);
  Lines out = records(7);
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(out[4], "    Y00        Y20         Y40        Y44+        Y44-      Y60");
  // Each coefficient takes 11 characters, so six fill 66 and the two on the continuation line fill
  // 22.
  EXPECT_EQ(out[5].size(), 66u);
  EXPECT_EQ(out[7], "    Y64+       Y64-");
  EXPECT_EQ(out[8].size(), 22u);
  // The fixture is restarted so that the second model's lines are counted from an empty listing.
  TearDown();
  SetUp();
  models(0, 1, 0);
  st::Size_Axis(1, 1) = 1.0f;
  st::Size_Axis(3, 1) = -0.5f;
  pp::Size_Strain_Model_Echo(1, 1);
  out = records(7);
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[2], " => Platelet-like size effect: Lorentzian FWHM");
  EXPECT_EQ(out[5], " => Platelet(1) or Needle(-1) axis:   1.0000  0.0000 -0.5000");
  EXPECT_EQ(out[6], "");
}

// Size model 0 writes nothing, so the listing opens with the strain title. Model 7 adds a
// description and its axis, while model 12 has only the title and a blank line.
TEST_F(Size_Strain_Echo, StrainModels) {
  models(0, 0, 7);
  st::Strain_Axis(1, 1) = 0.0f;
  st::Strain_Axis(2, 1) = 0.0f;
  st::Strain_Axis(3, 1) = 1.0f;
  pp::Size_Strain_Model_Echo(1, 1);
  const Lines seven = {" => The  7th model for strain is used",
                       "",
                       " => Uniaxial strain along a direction [S1,S2,S3] ",
                       "    Gaussian FWHM= P.E.cos(Phi)",
                       "    where E is the refined parameter and Phi=[hkl]^[S1,S2,S3]",
                       "    P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)",
                       "",
                       " => Microstrain axis:   0.0000  0.0000  1.0000",
                       ""};
  EXPECT_EQ(records(7), seven);
  TearDown();
  SetUp();
  models(0, 0, 12);
  pp::Size_Strain_Model_Echo(1, 1);
  EXPECT_EQ(records(7), (Lines{" => The 12th model for strain is used", ""}));
}

}  // namespace
}  // namespace prepare_test
