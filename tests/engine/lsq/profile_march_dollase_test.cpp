// The multi-axial March-Dollase preferred orientation after a cycle, and
// the order of the steps of the whole phase-parameter update.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/state/pcr_tables.h"
#include "profile_parameters_fixture.h"

namespace lsq_test {
namespace {

// Runs whole update cycles on a phase with several preferred-orientation axes and checks the
// fractions, the multipliers, the warnings and the printed table. Axis fills the direction, r and
// fraction of one axis, Run does the update, and Line and Listing rebuild the table that Holds
// looks for in a unit. The fraction of the last axis is not free: it is 1 minus the sum of the
// others. The last test turns on many other models as well and checks the order in which their
// headings appear.
class March_Dollase : public Phase_Cycle {
 protected:
  void SetUp() override {
    Phase_Cycle::SetUp();
    // The multi-axial model runs for Nor 2 here and for 3 in the diverging test; with Nor 1 it is
    // left out.
    st::Nor(1) = 2;
    Slot(12) = 1.0f, Slot(13) = 0.0f;
  }
  // Axis k of phase 1 in pattern 1: direction, r and fraction.
  static void Axis(int k, float h, float kk, float l, float r, float frac) {
    st::PO_Axis(1, k, 1, 1) = h;
    st::PO_Axis(2, k, 1, 1) = kk;
    st::PO_Axis(3, k, 1, 1) = l;
    // Each axis takes two neighbouring slots: axis 1 has r in 85 and its fraction in 86, axis 3
    // has them in 89 and 90.
    Slot(83 + 2 * k) = r;
    Slot(84 + 2 * k) = frac;
  }
  static std::string Line(float h, float k, float l, double r, double sr, double f, double sf) {
    return F(h, 6, 2) + F(k, 6, 2) + F(l, 6, 2) + F(r, 12, 4) + F(sr, 9, 4) + F(f, 12, 4) + F(sf, 9, 4);
  }
  static std::vector<std::string> Listing(int naxes, const std::vector<std::string>& axes, int steps = 0) {
    std::vector<std::string> l = {"", "", " =>  March-Dollase multi-axial model for preferred orientation ",
                                  "     Number of Preferred Orientation Directions: " + F(naxes, 5, 0)};
    // The steps line appears in the table when a step count is expected; 0 leaves it out.
    if (steps) l.push_back("     Number of Steps for Integration of cones around (hkl): " + F(steps, 5, 0));
    l.push_back("     Pref-hkl         March-Dollase(r)          Fraction  ");
    l.insert(l.end(), axes.begin(), axes.end());
    return l;
  }
  // The sequence has to appear as consecutive, identical lines, so an extra line inside the table
  // makes the check fail.
  static bool Holds(const std::vector<std::string>& lines, const std::vector<std::string>& seq) {
    return std::search(lines.begin(), lines.end(), seq.begin(), seq.end()) != lines.end();
  }
};

TEST_F(March_Dollase, LastFractionDerivedFromTheOthers) {
  st::naxes(1, 1) = 3;
  Axis(1, 0, 0, 1, 1.2f, 0.5f);
  Axis(2, 1, 1, 0, 0.8f, 0.3f);
  Axis(3, 1, -1, 2, 1.0f, 0.9f);
  Refine(86, 4, 1.0f, 0.0f, 0.0001f);  // sigma 0.01
  Run(true, true);
  // The 0.9 given for axis 3 is overwritten by 1 - 0.5 - 0.3 = 0.2. Its sigma stays 0 in the
  // table, although the first fraction has one of 0.01.
  EXPECT_FLOAT_EQ(Slot(90), 0.2f);
  EXPECT_FLOAT_EQ(Slot(86), 0.5f);
  const auto expected = Listing(3, {Line(0, 0, 1, 1.2, 0, 0.5, 0.01), Line(1, 1, 0, 0.8, 0, 0.3, 0),
                                    Line(1, -1, 2, 1.0, 0, 0.2, 0)});
  EXPECT_TRUE(Holds(records(7), expected));
  EXPECT_TRUE(Holds(records(8), expected));
  EXPECT_EQ(expected.back(), "  1.00 -1.00  2.00      1.0000   0.0000      0.2000   0.0000");
  EXPECT_TRUE(messages().empty());
}

TEST_F(March_Dollase, InconsistentFractionsAreSharedEqually) {
  st::naxes(1, 1) = 3;
  Axis(1, 0, 0, 1, 1.0f, 0.7f);
  Axis(2, 1, 0, 0, 1.0f, 0.6f);
  Axis(3, 0, 1, 0, 1.0f, 0.5f);
  Run(true, false);
  // The first two fractions add up to 1.3, which would leave -0.3 for the third, so all three are
  // set to 1/3.
  for (int k = 1; k <= 3; ++k) EXPECT_FLOAT_EQ(Slot(84 + 2 * k), 1.0f / 3.0f);
  const std::string warning = " WARNING, Inconsistent Multi-axial MD fraction parameters, fixing all to 1.0/naxes";
  const auto out = records(7);
  EXPECT_TRUE(Has(out, warning));
  // The table still shows 0.7, 0.6 and the derived -0.3, the values before the equal sharing.
  EXPECT_TRUE(Holds(out, Listing(3, {Line(0, 0, 1, 1, 0, 0.7, 0), Line(1, 0, 0, 1, 0, 0.6, 0),
                                     Line(0, 1, 0, 1, 0, -0.3, 0)})));
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].find("Inconsistent Multi-axial MD fraction"), std::string::npos);
}

TEST_F(March_Dollase, DivergingValuesGoBackToTheirPreviousValues) {
  st::naxes(1, 1) = 2;
  st::Nor(1) = 3;
  st::N_Int_steps(1, 1) = 20;
  Axis(1, 0, 0, 1, 2.5f, 0.3f);
  Axis(2, 1, 0, 0, 1.0f, 0.1f);
  // The multiplier 2 also doubles the sigma to 0.02 in the table. Going back to 2.5 halves it to
  // 1, so the next shift counts half as much.
  Refine(85, 4, 2.0f, 0.5f, 0.0001f);   // r 2.5 + 1.0 = 3.5
  Refine(86, 5, 1.0f, -0.4f, 0.0001f);  // fraction 0.3 - 0.4 = -0.1
  // With the listing flag off the warnings still reach unit 7, but the table goes to the summary
  // alone.
  Run(false, true);
  EXPECT_FLOAT_EQ(Slot(85), 2.5f);
  EXPECT_FLOAT_EQ(Mult(85), 1.0f);
  EXPECT_FLOAT_EQ(Slot(86), 0.3f);
  EXPECT_FLOAT_EQ(Mult(86), 0.5f);
  // The last fraction follows the copy of the first (-0.1), not its slot.
  EXPECT_FLOAT_EQ(Slot(88), 1.1f);
  const auto out = records(7);
  const std::string r_warning =
      " WARNING, March-Dollase parameter diverging, fixed to previous value: Multiplier divided by 2";
  const std::string f_warning =
      " WARNING, Multi-axial MD fraction parameter diverging, fixed to previous value: Multiplier divided by 2";
  EXPECT_TRUE(Has(out, r_warning));
  EXPECT_TRUE(Has(out, f_warning));
  EXPECT_EQ(Count_Containing(out, "March-Dollase multi-axial"), 0);
  // A last fraction of 1.1 does not bring on the equal sharing, unlike the negative one in the
  // test above.
  EXPECT_EQ(Count_Containing(out, "Inconsistent"), 0);
  // The listing shows the values of the cycle, before the corrections.
  EXPECT_TRUE(Holds(records(8), Listing(2, {Line(0, 0, 1, 3.5, 0.02, -0.1, 0.01), Line(1, 0, 0, 1, 0, 1.1, 0)}, 20)));
}

TEST_F(March_Dollase, OneAxisAndOtherModels) {
  st::naxes(1, 1) = 1;
  Axis(1, 0, 0, 1, 1.3f, 0.4f);
  Run(true, true);
  // With no other axis to subtract, the single fraction becomes 1 whatever was given, here 0.4.
  EXPECT_FLOAT_EQ(Slot(86), 1.0f);
  EXPECT_TRUE(Holds(records(7), Listing(1, {Line(0, 0, 1, 1.3, 0, 1.0, 0)})));

  st::Nor(1) = 1;
  Slot(86) = 0.4f;
  Run(true, true);
  EXPECT_FLOAT_EQ(Slot(86), 0.4f);
  // The file keeps the lines of the first Run, so a count of 1 means that the second Run added no
  // table.
  EXPECT_EQ(Count_Containing(records(7), "March-Dollase multi-axial"), 1);
}

TEST_F(March_Dollase, AxisCountOutsideTheTablesIsRefused) {
  for (int n : {0, 6}) {
    SCOPED_TRACE(n);
    // Messages pile up between passes, and the check below expects exactly one for each axis
    // count.
    test_support::clear_captured();
    st::naxes(1, 1) = n;
    // By the slot rule 84 + 2k this is where the fraction of an axis 0 would go. Its value has to
    // survive, which shows that a count of 0 writes nothing there.
    Slot(84) = 0.084f;
    EXPECT_NO_THROW(Run(true, true));
    EXPECT_FLOAT_EQ(Slot(84), 0.084f);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("WARNING"), std::string::npos);
  }
}

// ---- The order of the steps ------------------------------------------------------------

TEST_F(March_Dollase, StepsInTheirOrder) {
  // The settings below switch on the optional steps so that each one leaves its heading in the
  // listing; without a heading a step could not be placed in the order.
  st::naxes(1, 1) = 1;
  st::Jbt(1) = 6;
  st::Furth(1) = 1;
  st::Furth_Name(1, 1) = plat::fixed("A1", st::FURTH_PARAM_NAME_LENGTH);
  st::Ph_Shift(1, 1) = 1;
  st::Sol(1) = 1;
  st::ModS(1) = 1;
  st::Size_Model(1) = -2;
  st::Str(1) = 3;
  st::Strain_Model(1) = 5;
  st::Phase_Npr(1, 1) = 7;
  Slot(15) = Slot(16) = Slot(33) = 0.01f;
  st::Nsp_Ref(1, 1) = 1;
  st::Reserve_Spec_Refl_HKL(1, 1, 1);
  Run(true, true);
  const std::vector<std::string> order = {
      " => Amplitudes of symmetry modes ==>", " ==> PROFILE PARAMETERS FOR PATTERN#  1",
      " =>  Phase-dependent shift parameters ", " =>  March-Dollase multi-axial model for preferred orientation ",
      " => Additional Shift Parameters", " => Size-broadening parameters + hkl-conditions:",
      " => Generalized S_HKL strain parameters:", " =>   Lorentzian-Anisotropic-Strain Mixing Parameter",
      " => Generalized size parameters ==>", " => Parameters of special reflections selected by the user:"};
  const auto out = records(7);
  std::vector<long> at;
  for (const auto& h : order) {
    const auto it = std::find(out.begin(), out.end(), h);
    // A missing heading stops the test here and is named in the message, before its position is
    // used.
    ASSERT_NE(it, out.end()) << h;
    at.push_back(it - out.begin());
  }
  // The positions are collected in the expected order, so they rise exactly when the headings
  // appear in that order.
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
  EXPECT_EQ(Count_Containing(out, " => Additional strain parameters"), 0);
}

}  // namespace
}  // namespace lsq_test
