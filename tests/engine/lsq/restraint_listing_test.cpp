// The restraint tables of the cycle results.
#include <string>
#include <vector>

#include "cycle_listings_fixture.h"
#include "engine/lsq/linear_restraints.h"
#include "engine/lsq/soft_restraints.h"

namespace lsq_test {
namespace {

// Hands the listing routines finished numbers instead of running a cycle, so the tests check the
// printing alone: the columns, the derived ratios and which of units 7 and 8 gets the table.
class Restraint_Listing : public Cycle_Listings {
 protected:
  void SetUp() override {
    Cycle_Listings::SetUp();
    // SM is chi2 times the weighted sum, and SM and LR are both printed divided by S2, so these
    // two values fix every ratio expected below.
    st::Chi2_Global = 2.0f;
    st::Cycle_S2 = 400.0f;
  }
  // These arrays are globals that outlive a test. The zero-applied test sets no statistics and
  // relies on finding them at their defaults.
  void TearDown() override {
    lsq::Soft_Constraint_Stats.fill(lsq::Soft_Constraint_Stats_Type{});
    lsq::Dcalc.fill(0.0f);
    lsq::Angle_Calc.fill(0.0f);
    st::Cycle_S2 = 0.0f;
    Cycle_Listings::TearDown();
  }
};

// Rows and sums have different sources. The rows use Dcalc as it stands, (1.95 - 1.96) / 0.01 =
// -1, while the sums use the statistics, which here count no applied restraint and must print as
// 0.
TEST_F(Restraint_Listing, DistancesAllSkippedShowZeroApplied) {
  st::Dis(1) = 2;
  st::Dist_Labels(1, 1, 1) = "Ti    ", st::Dist_Labels(2, 1, 1) = "O1    ";
  st::Dist_Labels(1, 2, 1) = "Ti    ", st::Dist_Labels(2, 2, 1) = "O2    ";
  st::Dist_Value(1, 1) = 1.95f, st::Dist_Sigma(1, 1) = 0.01f;
  st::Dist_Value(2, 1) = 1.98f, st::Dist_Sigma(2, 1) = 0.02f;
  lsq::Dcalc(1, 1) = 1.96f, lsq::Dcalc(2, 1) = 1.97f;  // left from an earlier cycle
  lsq::List_Soft_Restraints(1, true, true);
  const std::vector<std::string> expected{
      "",
      " => Distance  restraints:      Dobs     Dcalc  diff/sigma",
      "",
      "    (Ti     - O1    ):          1.95000   1.96000    -1.00000",
      "    (Ti     - O2    ):          1.98000   1.97000     0.50000",
      "",
      " => Restraints(dist):",
      "",
      "         Sum{W(Dobs-Dcal)**2}/  0 =    0.00         SM/S2 =     0.00000",
      "    SM= Chi2*Sum{W(Dobs-Dcal)**2} =    0.00    ",
      "    S2=      Sum{w(yobs-ycal)**2} =    400.    ",
      "   Rms=Sqrt{Sum[Dobs-Dcal]**2/  0}=    0.0000"};
  EXPECT_EQ(records(7), expected);
  EXPECT_EQ(records(8), expected);
}

TEST_F(Restraint_Listing, AngleTableAndSums) {
  st::Ang(1) = 1;
  for (int k = 1; k <= 3; ++k) st::Angle_Labels(k, 1, 1) = plat::fixed(std::string("A") + char('0' + k), 6);
  st::Angle_Value(1, 1) = 109.5f, st::Angle_Sigma(1, 1) = 0.5f;
  lsq::Angle_Calc(1, 1) = 108.5f;
  // Count, weighted sum and rms deviation of the single row: (109.5 - 108.5) / 0.5 = 2, squared 4.
  // SM is then 2 x 4 = 8, and 8 / 400 = 0.02.
  lsq::Soft_Constraint_Stats(lsq::SOFT_ANGLE, 1) = {1, 4.0f, 1.0f};
  lsq::List_Soft_Restraints(1, false, true);
  EXPECT_TRUE(records(7).empty());
  const std::vector<std::string> expected{
      "",
      " => Angle restraints:       Ang_obs  Ang_calc  diff/sigma    ",
      "",
      "    (A1     - A2     - A3    ):    109.50    108.50     2.00000",
      "",
      " => Restraints(Angles):",
      "",
      "         Sum{W(Angobs-Angcal)**2}/  1 =    4.00         SM/S2 =     0.02000",
      "    SM= Chi2*Sum{W(Angobs-Angcal)**2} =    8.00    ",
      "    S2=      Sum{w(yobs-ycal)**2}     =    400.    ",
      "   Rms=Sqrt{Sum[Angobs-Angcal]**2/  1}=    1.0000"};
  EXPECT_EQ(records(8), expected);
}

TEST_F(Restraint_Listing, LinearRestraintEquationRepeatsTheTermGroup) {
  st::NLI = 1;
  st::Lin_Restr_Name(1) = "occsum  ";
  st::Lin_Restr_Value(1) = 1.0f, st::Lin_Restr_Sigma(1) = 0.01f;
  st::Lin_Restr_Count(1) = 3;
  const float coef[3] = {1.0f, 0.5f, -2.0f};
  const int par[3] = {3, 7, 9};
  for (int k = 1; k <= 3; ++k) st::Lin_Restr_Coef(k, 1) = coef[k - 1], st::Lin_Restr_Param(k, 1) = par[k - 1];
  // The equation shows parameters as they were before the shift, VALX - DVX: 0.6 - 0.1 = 0.5 and
  // 0.25 + 0.05 = 0.3.
  st::VALX(3) = 0.6f, st::DVX(3) = 0.1f;
  st::VALX(7) = 0.8f, st::DVX(7) = 0.0f;
  st::VALX(9) = 0.25f, st::DVX(9) = -0.05f;
  // The printed terms add up to 0.5 + 0.4 - 0.6 = 0.3, so 0.98 can only appear if the listing
  // takes the stored value.
  lsq::Linear_Restraint_Value(1) = 0.98f;
  // LR already contains chi2; the listing divides it out, 8 / 2 = 4.
  lsq::Linear_Restraint_LR = 8.0f;
  lsq::List_Linear_Restraints(true, false);
  const std::vector<std::string> expected{
      "",
      "",
      " ==> GENERAL LINEAR RESTRAINTS:   Val-obs  Val-calc   diff/sigm",
      "",
      "    Indentifier: occsum           1.00000   0.98000     2.00000",
      "    - Equation# 1 ->    1.00000*   0.50000+   0.50000*   0.80000+  -2.00000*   0.30000+ =    0.98000"
      "        Obs:   1.00000",
      "",
      " => Sum Restraints(linear):",
      "",
      "         Sum{W(Vobs-Vcal)**2}/  1 =    4.00         LR/S2 =     0.02000",
      "    LR= Chi2*Sum{W(Vobs-Vcal)**2} =    8.00    ",
      "    S2=      Sum{w(yobs-ycal)**2} =    400.    "};
  EXPECT_EQ(records(7), expected);
  EXPECT_TRUE(records(8).empty());
  // With both flags false nothing is added to the listing.
  lsq::List_Linear_Restraints(false, false);
  EXPECT_EQ(records(7).size(), expected.size());
}

}  // namespace
}  // namespace lsq_test
