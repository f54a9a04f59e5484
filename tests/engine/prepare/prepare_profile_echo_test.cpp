// The profile block of the phase echo: the parameters of a phase in every
// pattern it takes part in, the shift models and the cell constraints.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/prepare/prepare_corrections.h"
#include "engine/prepare/prepare_profile.h"
#include "prepare_phase_fixture.h"

namespace prepare_test {
namespace {

using Lines = std::vector<std::string>;
using test_support::captured;

// Echoes the profile parameters of phase 1 and checks both the listing and the state, since the
// echo corrects some inputs (a negative X, a March-Dollase value of 1, the code of a fixed scale)
// and fills in the cell matrices, volume and absorption coefficients. SetUp clears the profile
// slots and puts a cubic phase into pattern 1; tests add further patterns with take_part. Several
// tests loop over cases by calling SetUp and TearDown themselves, and they must leave a set-up
// fixture behind for the framework's own TearDown.
class Profile_Block : public Phase_Atoms {
 protected:
  void SetUp() override {
    Phase_Atoms::SetUp();
    st::N_Patterns = 1;
    // The job defaults give phase 1 starting halfwidths: every slot at 0 here.
    for (int ip = 1; ip <= 3; ++ip)
      for (int s = 1; s <= 100; ++s) st::Phase_Param(1, s, ip) = st::Phase_Param_Mult(1, s, ip) = 0.0f;
    phase(1, 0, "P m -3 m", 4.0f, 4.0f, 4.0f);
    take_part(1);
  }
  // Phase 1 takes part in pattern ip with profile function 5 and a cubic
  // cell of 4 A.
  static void take_part(int ip) {
    st::Contrib(1, ip) = 1;
    st::Phase_Npr(1, ip) = 5;
    // The cell of the pattern; slots 6 to 11 hold its reciprocal metric.
    for (int s = 6; s <= 8; ++s) st::Pattern_Cell(s - 5, 1, ip) = 4.0f;
    for (int s = 9; s <= 11; ++s) st::Pattern_Cell(s - 5, 1, ip) = 90.0f;
    // For a cubic cell of 4 A the reciprocal metric has 1/a^2 = 1/16 on its diagonal and 0
    // elsewhere. It must agree with Pattern_Cell, or the printed cell and the volume of 64 would
    // not come out.
    for (int s = 6; s <= 8; ++s) st::Phase_Param(1, s, ip) = 1.0f / 16.0f;
    for (int s = 9; s <= 11; ++s) st::Phase_Param(1, s, ip) = 0.0f;
  }
  static float& value(int s, int ip = 1) { return st::Phase_Param(1, s, ip); }
  static float& code(int s, int ip = 1) { return st::Phase_Param_Mult(1, s, ip); }
  static Lines echo() {
    pp::Profile_Parameters_Echo(1);
    return records(7);
  }
  // The lines from the first one equal to from, n of them.
  static Lines slice(const Lines& all, const std::string& from, size_t n) {
    auto it = std::find(all.begin(), all.end(), from);
    // Empty when the first line is missing, so a comparison fails instead of reading past the end.
    // Near the end of the listing fewer than n lines come back.
    if (it == all.end()) return {};
    return {it, it + std::min<long>(static_cast<long>(n), all.end() - it)};
  }
};

TEST_F(Profile_Block, MetricsUnderTheFirstContributingPatternOnly) {
  st::N_Patterns = 3;
  // With pattern 1 left out, the first contributing pattern is 2; the metric block must follow
  // that, not the pattern number 1.
  st::Contrib(1, 1) = 0;
  take_part(2);
  take_part(3);
  const Lines out = echo();
  EXPECT_EQ(count_of(out, " =>-------> PROFILE PARAMETERS FOR PATTERN:  1"), 0);
  const auto second = std::find(out.begin(), out.end(), " =>-------> PROFILE PARAMETERS FOR PATTERN:  2");
  const auto third = std::find(out.begin(), out.end(), " =>-------> PROFILE PARAMETERS FOR PATTERN:  3");
  ASSERT_NE(second, out.end());
  ASSERT_NE(third, out.end());
  // The cell constraints are repeated under both contributing patterns, unlike the metric block.
  EXPECT_EQ(count_of(out, " => Cell constraints according to Laue symmetry: m-3m "), 2);
  const auto metrics = std::find_if(out.begin(), out.end(),
                                    [](const std::string& l) { return l.find("Metric information") != std::string::npos; });
  EXPECT_EQ(count_containing(out, "Metric information"), 1);
  EXPECT_TRUE(metrics > second && metrics < third);
  // The volume is 4 x 4 x 4 = 64 in pattern 2, while that of pattern 1, without the phase, stays
  // at 0.
  EXPECT_FLOAT_EQ(st::Phase_Volume(1, 1, 2), 64.0f);
  EXPECT_FLOAT_EQ(st::Phase_Volume(1, 1, 1), 0.0f);
  const auto& cell = st::Phase_Cell_Record(1);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      // Exact equality is meant: the phase matrices hold the same numbers as the cell record. The
      // third one is the transpose of the second, hence the swapped indices.
      EXPECT_EQ(st::Phase_Cr_Orth(i, j, 1), cell.Cr_Orth_cel(i, j));
      EXPECT_EQ(st::Phase_Orth_Cr(i, j, 1), cell.Orth_Cr_cel(i, j));
      EXPECT_EQ(st::Phase_Orth_Cr_T(i, j, 1), cell.Orth_Cr_cel(j, i));
    }
}

TEST_F(Profile_Block, PhaseInNoPatternWritesNothing) {
  st::Contrib(1, 1) = 0;
  EXPECT_TRUE(echo().empty());
}

TEST_F(Profile_Block, ConstantWavelengthValueLines) {
  value(1) = 0.0123f;
  value(17) = 0.5f;
  value(3) = 0.01f;
  value(15) = -0.02f;
  value(16) = 0.05f;
  // The value of slot 1 is part of the anchor line: 0.0123 is printed as 0.123000E-01. If that
  // changes, the slice comes back empty.
  const Lines out = slice(echo(), " => Overall scale factor:   0.123000E-01", 10);
  const Lines expected = {" => Overall scale factor:   0.123000E-01",
                          " => ETA (p-Voigt) OR M (Pearson VII):   0.5000",
                          " => Overall temperature factor:      0.00000",
                          " => Halfwidth U,V,W:      0.01000     0.00000     0.00000",
                          " => X and Y parameters:      -0.0200      0.0500",
                          " => Direct cell parameters:    4.0000   4.0000   4.0000  90.0000  90.0000  90.0000",
                          " => Preferred orientation parameters:   0.0000  0.0000",
                          " => Asymmetry parameters     :      0.00000     0.00000     0.00000     0.00000",
                          " => Strain parameters        :      0.00000     0.00000     0.00000",
                          " => Size   parameters        :      0.00000     0.00000"};
  EXPECT_EQ(out, expected);
  EXPECT_TRUE(captured().lines.empty());  // profile function 5 keeps a negative X
  EXPECT_EQ(value(15), -0.02f);
}

TEST_F(Profile_Block, NegativeXOfProfileSevenRaised) {
  st::Phase_Npr(1, 1) = 7;
  // X alone is negative. It is raised to 0.001 in the stored state, while the valid Y of 0.05 must
  // be left as it is, although the message speaks of both.
  value(15) = -0.02f;
  value(16) = 0.05f;
  const Lines out = echo();
  ASSERT_EQ(captured().lines.size(), 2u);
  EXPECT_NE(captured().lines[0].find("Input X and/or Y parameters negative!"), std::string::npos);
  EXPECT_NE(captured().lines[1].find("(value fixed at 0.001)"), std::string::npos);
  EXPECT_EQ(value(15), 0.001f);
  EXPECT_EQ(value(16), 0.05f);
  EXPECT_EQ(count_of(out, " => Further shape parameters (S_L and D_L):   0.00000   0.00000"), 1);
  EXPECT_EQ(count_of(out, "    D_L is detector width/detector distance"), 1);
}

TEST_F(Profile_Block, MarchDollaseOneStartsBelowOneOnlyWhenRefined) {
  struct Case {
    float code;
    float expected;
  };
  // Only the code 121 counts as refined and moves the start from 1 to 0.999. A code of 0.1 is not
  // zero but is still treated as fixed.
  for (const Case& c : {Case{121.0f, 0.999f}, Case{0.0f, 1.0f}, Case{0.1f, 1.0f}}) {
    SetUp();
    st::Nor(1) = 1;
    value(12) = 1.0f;
    code(12) = c.code;
    const Lines out = echo();
    EXPECT_EQ(value(12), c.expected) << c.code;
    // The printed value must be the corrected one, so the correction has to come before the line
    // is written.
    EXPECT_EQ(count_containing(out, c.expected == 1.0f ? "parameters:   1.0000  0.0000" : "parameters:   0.9990  0.0000"),
              1)
        << c.code;
    TearDown();
  }
  SetUp();
}

TEST_F(Profile_Block, FixedScaleOfProfileMatchingCleared) {
  st::Jbt(1) = -2;
  // A code on the scale of a phase in profile matching with a fixed scale (Jbt -2); the echo
  // clears it and says so on the screen.
  code(1) = 11.0f;
  echo();
  EXPECT_EQ(code(1), 0.0f);
  ASSERT_EQ(captured().lines.size(), 1u);
  EXPECT_NE(captured().lines[0].find("Scale factor fixed for phase:"), std::string::npos);
}

TEST_F(Profile_Block, ClassShiftModelCountsNullConditions) {
  st::ModS(1) = -3;
  // A row holds the factors of h, k and l, the divisor and the remainder: 1 0 0 2 1 is printed as
  // 1H + 0K + 0L = 2n +/- 1. The second row is all zeros, a null condition.
  const int n[3][5] = {{1, 0, 0, 2, 1}, {0, 0, 0, 0, 0}, {0, 1, -1, 3, 0}};
  for (int j = 1; j <= 3; ++j)
    for (int k = 1; k <= 5; ++k) st::Shift_Conditions(k, j, 1) = n[j - 1][k - 1];
  value(64) = 0.5f;
  code(64) = 641.0f;
  value(38) = 0.25f;
  // A stale count: the result below must be 1, for the one null row, and not 8, so the echo has to
  // start counting from zero.
  st::Zero_Shift_Lines(1) = 7;
  const Lines out = echo();
  EXPECT_EQ(count_of(out, " => The -3th model for hkl-dependent Shift is used"), 1);
  EXPECT_EQ(count_of(out, " =>  Shifts of Bragg reflections according to the expressions: "), 1);
  EXPECT_EQ(count_of(out, " => Shift parameters:    0.25000   0.00000   0.00000"), 1);
  const Lines conditions = slice(out, " => Shift conditions and shift parameters", 4);
  // The title and three conditions; the null one is counted but still keeps its line, so the third
  // condition stays at index 3.
  ASSERT_EQ(conditions.size(), 4u);
  EXPECT_EQ(conditions[1], "     1H +   0K +   0L =   2n +/-   1 ;    Shift-param:     0.50000  Code:    641.000");
  EXPECT_EQ(conditions[3].substr(0, 36), "     0H +   1K +  -1L =   3n +/-   0");
  EXPECT_EQ(st::Zero_Shift_Lines(1), 1);
}

TEST_F(Profile_Block, OtherShiftModels) {
  struct Case {
    int m;
    std::string line;  // a line that must be present
    bool axis;
    bool conditions;
  };
  const std::vector<Case> cases = {
      {3, " ==> Sorry, no shift model available!   3", false, false},
      {-1, " => Uniaxial shifts along a direction [S1,S2,S3] ", true, false},
      {2, "     reflection read in CODFILn.hkl", false, false},
      // A quadratic and quartic form: no condition table, whatever the
      // conditions of the phase hold.
      {-102, "     and quartic, D4_HKL, forms. A maximum of 21 (6+15) parameters are refinable ", false, false},
  };
  for (const Case& c : cases) {
    SetUp();
    st::ModS(1) = c.m;
    // The axis is given in every case, so that the axis line depends on the model alone; only -1
    // prints it.
    st::Shift_Axis(3, 1) = 1.0f;
    const Lines out = echo();
    EXPECT_EQ(count_of(out, c.line), 1) << c.m;
    EXPECT_EQ(count_of(out, " => Shift parameters:    0.00000   0.00000   0.00000"), 1) << c.m;
    EXPECT_EQ(count_of(out, "              Codes :    0.00000   0.00000   0.00000"), 1) << c.m;
    EXPECT_EQ(count_of(out, " => Shift-cos(1) or Shift-sin(-1) axis:   0.0000  0.0000  1.0000"), c.axis ? 1 : 0) << c.m;
    EXPECT_EQ(count_of(out, " => Shift conditions and shift parameters"), 0) << c.m;
    TearDown();
  }
  SetUp();
}

TEST_F(Profile_Block, TimeOfFlightAbsorptionSetUp) {
  st::Uni(1) = 1;
  st::Phase_Npr(1, 1) = 9;
  st::Iabscor(1) = 2;
  st::Pattern_Param(9, 1) = 1.0f;  // 2 sin(theta): the coefficients are those of sin(theta) = 0.5
  // Cleared first, so that a nonzero coefficient must come from this echo. With sin^2(theta) =
  // 0.25 it is 1.71133 - 0.0092 = 1.70213.
  pp::Absorption_Coef(1)(1) = 0.0f;
  const Lines out = echo();
  EXPECT_NEAR(pp::Absorption_Coef(1)(1), 1.71133f - 0.0368f * 0.25f, 1e-6f);
  EXPECT_EQ(count_of(out, " => T.O.F. Extinction parameter:   0.0000"), 1);
  // The pseudo-Voigt of profile function 7 as well as the other
  // time-of-flight functions: with zeros the cylinder would give no
  // correction below muR 3 and no intensity above.
  st::Iabscor(1) = 4;
  for (int npr : {7, 10, 13}) {
    st::Phase_Npr(1, 1) = npr;
    pp::Absorption_Coef(1)(1) = 0.0f;
    echo();
    EXPECT_NEAR(pp::Absorption_Coef(1)(1), 1.71133f - 0.0368f * 0.25f, 1e-6f) << npr;
  }
  // Iabscor 1 needs no cylinder coefficients: the zero put in must still be there after the echo.
  st::Iabscor(1) = 1;
  pp::Absorption_Coef(1)(1) = 0.0f;
  echo();
  EXPECT_EQ(pp::Absorption_Coef(1)(1), 0.0f);
}

// Two banks in one job, at 40 and 145 degrees: each keeps the coefficients
// of its own angle, those a job of that bank alone sets, whichever bank is
// set up last.
TEST_F(Profile_Block, EachTimeOfFlightBankKeepsItsOwnAbsorptionCoefficients) {
  constexpr double DEG = std::numbers::pi / 180.0;
  // Entry 0 is a filler, so that banks are numbered from 1. The angles are halved, because the
  // slot holds 2 sin(theta): 40 degrees gives 2 sin(20) and 145 gives 2 sin(72.5).
  const float bank[3] = {0.0f, static_cast<float>(2.0 * std::sin(20.0 * DEG)),
                         static_cast<float>(2.0 * std::sin(72.5 * DEG))};
  // C2 = -0.0927 - 0.375 sin^2 theta: sin^2 20 = 0.116978, sin^2 72.5 = 0.909576.
  const float c2[3] = {0.0f, -0.1365667f, -0.4337910f};
  // Puts bank b into pattern ip, so that the same bank can be tried in either place.
  auto bank_of = [&](int ip, int b) {
    take_part(ip);
    st::Uni(ip) = 1;
    st::Phase_Npr(1, ip) = 9;
    st::Iabscor(ip) = 4;
    st::Pattern_Param(9, ip) = bank[b];
  };
  engine::profile::Cylinder_Coefficients alone[3];
  for (int b : {1, 2}) {
    SetUp();
    bank_of(1, b);
    pp::Absorption_Coef = {};
    echo();
    // A copy, since the shared coefficients are cleared and filled again by the runs that follow.
    alone[b] = pp::Absorption_Coef(1);
    // Checks C2 against the formula, so that the later comparison does not rest on two runs that
    // agree on a wrong angle.
    EXPECT_NEAR(alone[b](2), c2[b], 2e-6f) << b;
    TearDown();
  }
  // Both orders are run: coefficients shared by the patterns would take the values of the last
  // bank and pass for one pattern only.
  for (const auto& order : {std::array<int, 2>{1, 2}, std::array<int, 2>{2, 1}}) {
    SetUp();
    st::N_Patterns = 2;
    bank_of(1, order[0]);
    bank_of(2, order[1]);
    pp::Absorption_Coef = {};
    // One echo sets up both patterns. The ten coefficients are then compared exactly with those of
    // the bank alone, found through the order of the banks.
    echo();
    for (int ip : {1, 2})
      for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(pp::Absorption_Coef(ip)(i), alone[order[ip - 1]](i)) << "pattern " << ip << ", C" << i;
    TearDown();
  }
  SetUp();
}

TEST_F(Profile_Block, IntegratedScaleFactorsAndDomainFractions) {
  st::Irf(1, 1) = 4;
  // Eight factors give two rows, with place 8 second in the row 7:12. A third row would be for
  // places from 13 on and must not appear.
  st::Num_ScaleFact(1, 1) = 8;
  value(1) = 1.5f;
  value(21) = 2.5f;  // place 8
  Lines out = echo();
  EXPECT_EQ(count_of(out, " =>-------> SCALE FACTORS, EXTINCTION AND CELL PARAMETERS FOR PATTERN:  1"), 1);
  EXPECT_EQ(count_of(out, " => Scale factors ( 1: 6) :    1.50000       0.00000       0.00000       0.00000       "
                          "0.00000       0.00000    "),
            1);
  EXPECT_EQ(count_of(out, " => Scale factors ( 7:12) :   0.00000       2.50000       0.00000       0.00000       "
                          "0.00000       0.00000    "),
            1);
  EXPECT_EQ(count_containing(out, "(13:18)"), 0);
  EXPECT_EQ(count_containing(out, "Overall scale factor"), 0);

  struct Case {
    int n;
    Lines fractions;
  };
  // One fraction fewer than domains, as in the code-word report: 4 domains show slots 2 to 4, 13
  // fill two rows and leave a bare third label, and 25 have no fraction line.
  const std::vector<Case> cases = {
      {4, {" => Domain Fractions ( 1: 5):    0.200   0.300   0.400"}},
      {13,
       {" => Domain Fractions ( 1: 6):    0.200   0.300   0.400   0.000   0.000   0.000",
        "                     ( 7:12):    0.000   0.000   0.000   0.000   0.000   0.000",
        "                     (13:18): "}},
      {25, {}},
  };
  for (const Case& c : cases) {
    // Tearing down first ends the run before, whose fixture is still set up. The loop thus leaves
    // the last case set up for the framework's TearDown, and no extra SetUp is needed after it.
    TearDown();
    SetUp();
    st::Cry = 4;
    st::N_Domains(1) = c.n;
    value(1) = 1.0f;
    value(2) = 0.2f;
    value(3) = 0.3f;
    value(4) = 0.4f;
    out = echo();
    const Lines block = slice(out, " ==> Scale and Domain Fractions:", 9);
    Lines expected = {" ==> Scale and Domain Fractions:", "", " => Scale factor :    1.000"};
    // The blank line belongs to the fractions: without them the scale line is followed by a single
    // blank and the extinction line.
    if (!c.fractions.empty()) expected.emplace_back("");
    expected.insert(expected.end(), c.fractions.begin(), c.fractions.end());
    expected.emplace_back("");
    expected.emplace_back(" => Extinction  parameters:         0.0000        0.0000        0.0000        0.0000"
                          "        0.0000        0.0000        0.0000");
    // Nine lines are taken because the longest case, 13 domains, needs nine. For the shorter ones
    // the slice runs on into later records, so it is cut to the expected length.
    EXPECT_EQ(Lines(block.begin(), block.begin() + std::min(block.size(), expected.size())), expected) << c.n;
    st::Cry = 0;
  }
}

}  // namespace
}  // namespace prepare_test
