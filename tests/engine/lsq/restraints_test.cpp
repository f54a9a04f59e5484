// Linear and soft restraints, and the shift rule of the parameter slots.
#include <cmath>
#include <string>
#include <vector>

#include "engine/lsq/box_limits.h"
#include "engine/lsq/linear_restraints.h"
#include "engine/lsq/slot_shift.h"
#include "engine/lsq/soft_restraints.h"
#include "engine/state/normal_matrix_storage.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "lsq_fixture.h"

namespace lsq_test {
namespace {

namespace lsq = engine::lsq;
using test_support::Program_End;
using V3 = plat::FVec<float, 3>;

// Sets up one phase in a cubic cell of edge 5, so that a fractional step of 0.2 is a distance of 1
// and the expected gradients can be worked out by hand. The tests fill the restraint tables, call
// the routine and read the terms it leaves in RJAC (matrix) and VX (right-hand side).
class Restraints : public Lsq_Job {
 protected:
  void SetUp() override {
    Lsq_Job::SetUp();
    st::N_Refined = 10;
    st::Nph = 1;
    cell(5, 5, 5, 90, 90, 90);
  }
  static void cell(float a, float b, float c, float al, float be, float ga) {
    const float v[6] = {a, b, c, al, be, ga};
    for (int i = 1; i <= 6; ++i) st::Pattern_Cell(i, 1, 1) = v[i - 1];
  }
  // Gives x, y and z the consecutive parameter numbers code1, code1 + 1 and code1 + 2 with
  // multiplier 1; code1 = 0 leaves the atom unrefined.
  static void atom(int k, float x, float y, float z, int code1 = 0) {
    st::xl(1, k) = x, st::xl(2, k) = y, st::xl(3, k) = z;
    for (int s = 1; s <= 3; ++s) {
      st::Xl_Code(s, k) = code1 ? code1 + s - 1 : 0;
      st::Xl_Mult(s, k) = 1.0f;
    }
  }
  // An atom index of 0 stands for a label that matched no atom; such a restraint is skipped.
  static void distance(int r, int a1, int a2, float target, float sigma, int it = 1) {
    st::Dist_Atoms(1, r, 1) = a1, st::Dist_Atoms(2, r, 1) = a2;
    st::Dist_Sym(r, 1) = it;
    st::Dist_Value(r, 1) = target, st::Dist_Sigma(r, 1) = sigma;
  }
};

// The terms name parameter 7 before 3, yet their product must land at (3, 7) with (7, 3) left at
// 0: the order of the terms in the restraint does not decide the triangle.
TEST_F(Restraints, LinearRestraintTermsLandAboveTheDiagonal) {
  st::NLI = 1;
  st::Lin_Restr_Count(1) = 2;
  st::Lin_Restr_Coef(1, 1) = 2.0f, st::Lin_Restr_Param(1, 1) = 7;
  st::Lin_Restr_Coef(2, 1) = -1.0f, st::Lin_Restr_Param(2, 1) = 3;
  st::Lin_Restr_Value(1) = 1.0f, st::Lin_Restr_Sigma(1) = 0.5f;
  st::VALX(7) = 1.0f, st::VALX(3) = 0.5f;
  lsq::Linear_Restraints(2.0f);
  // The weight is the chi2 passed in over sigma squared, 2 / 0.25 = 8, and the deviation is
  // observed minus calculated, 1 - 1.5 = -0.5. That gives VX(7) = 2 x 8 x -0.5 = -8, VX(3) = 4 and
  // LR = 8 x 0.25 = 2.
  const float w = 2.0f / 0.25f, d = 1.0f - (2.0f - 0.5f);
  EXPECT_FLOAT_EQ(lsq::Linear_Restraint_Value(1), 1.5f);
  EXPECT_FLOAT_EQ(st::RJAC(3, 7), 2.0f * -1.0f * w);
  EXPECT_EQ(st::RJAC(7, 3), 0.0f);
  EXPECT_FLOAT_EQ(st::RJAC(7, 7), 4.0f * w);
  EXPECT_FLOAT_EQ(st::RJAC(3, 3), w);
  EXPECT_FLOAT_EQ(st::VX(7), 2.0f * w * d);
  EXPECT_FLOAT_EQ(st::VX(3), -w * d);
  EXPECT_FLOAT_EQ(lsq::Linear_Restraint_LR, w * d * d);

  // Terms of unrefined parameters change nothing but still count.
  st::RJAC.fill(0.0f), st::VX.fill(0.0f);
  // Number 0 is a fixed parameter and 11 lies above N_Refined = 10. With VALX(0) = 0 the
  // calculated value is -VALX(11), so the deviation is 1 + VALX(11) at weight 1 / 0.25 = 4.
  st::Lin_Restr_Param(1, 1) = 0, st::Lin_Restr_Param(2, 1) = 11;
  st::VALX(0) = 0.0f;
  lsq::Linear_Restraints(1.0f);
  for (float x : st::RJAC) EXPECT_EQ(x, 0.0f);
  EXPECT_FLOAT_EQ(lsq::Linear_Restraint_LR, 4.0f * (1.0f + st::VALX(11)) * (1.0f + st::VALX(11)));

  // A sigma of 0 would make the weight infinite, so the program ends, and the stop text names the
  // restraint.
  st::Lin_Restr_Sigma(1) = 0.0f;
  st::Lin_Restr_Name(1) = "Occ_sum ";
  EXPECT_THROW(lsq::Linear_Restraints(1.0f), Program_End);
  ASSERT_EQ(test_support::captured().stops.size(), 1u);
  EXPECT_NE(test_support::captured().stops[0].find("Occ_sum"), std::string::npos);

  // Without restraints LR must go back to 0 and not keep the value of an earlier call.
  st::NLI = 0;
  lsq::Linear_Restraints(1.0f);
  EXPECT_EQ(lsq::Linear_Restraint_LR, 0.0f);
}

// The atoms are 0.2 x 5 = 1 apart against a target of 1.1, so e = 0.1. The weight is 2 / 0.0001 =
// 20000, the weighted square 200. Only the first of the two restraints counts; the second gives a
// warning.
TEST_F(Restraints, DistanceConstraintInACubicCell) {
  st::Nat(1) = 2;
  st::Dis(1) = 2;
  atom(1, 0, 0, 0, 1);
  atom(2, 0.2f, 0, 0, 4);
  distance(1, 1, 2, 1.1f, 0.01f);
  distance(2, 1, 0, 1.0f, 0.01f);  // unmatched label
  lsq::Distance_Angle_Restraints(2.0f);
  EXPECT_NEAR(lsq::Dcalc(1, 1), 1.00000f, 1e-6f);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0], " => Warning distance constraint:   2 not applied!");
  const auto& s = lsq::Soft_Constraint_Stats(lsq::SOFT_DISTANCE, 1);
  const float w = 2.0f / (0.01f * 0.01f), e = 0.1f;
  EXPECT_EQ(s.N_Applied, 1);
  EXPECT_NEAR(s.Mean_WDev2, w * e * e, 1e-2f);
  EXPECT_NEAR(s.Rms_Dev, e, 1e-6f);
  // grad1 = S G u = (5 * -1, 0, 0); fV = e / d, fR = 1 / d^2.
  EXPECT_NEAR(st::VX(1), w * e * -5.0f, 1e-1f);
  EXPECT_NEAR(st::RJAC(1, 1), w * 25.0f, 1.0f);
  EXPECT_NEAR(st::VX(4), w * e * 5.0f, 1e-1f);
  EXPECT_NEAR(st::RJAC(4, 4), w * 25.0f, 1.0f);
  EXPECT_EQ(st::RJAC(1, 4), 0.0f);  // no coupling between the two atoms

  // Two atoms at one place: counted, no terms.
  st::RJAC.fill(0.0f), st::VX.fill(0.0f);
  // With d = 0 the factors e / d and 1 / d^2 have no value, so the pair may only enter the
  // statistics.
  atom(2, 0, 0, 0, 4);
  st::Dis(1) = 1;
  lsq::Distance_Angle_Restraints(1.0f);
  EXPECT_EQ(lsq::Soft_Constraint_Stats(lsq::SOFT_DISTANCE, 1).N_Applied, 1);
  for (float x : st::RJAC) EXPECT_EQ(x, 0.0f);

  // Only unmatched constraints: statistics 0.
  distance(1, 0, 2, 1.0f, 0.01f);
  lsq::Distance_Angle_Restraints(1.0f);
  EXPECT_EQ(lsq::Soft_Constraint_Stats(lsq::SOFT_DISTANCE, 1).N_Applied, 0);
  EXPECT_EQ(lsq::Soft_Constraint_Stats(lsq::SOFT_DISTANCE, 1).Mean_WDev2, 0.0f);
}

// The oblique cell, the negative operator number and the translation bring in the parts of the
// gradient that a cubic cell with the identity leaves out.
TEST_F(Restraints, DistanceGradientsAreCentralDifferences) {
  cell(5.1f, 6.3f, 7.2f, 81.0f, 97.0f, 104.0f);
  st::Dist_Sym(1, 1) = -5;  // a rotation composed with the inversion
  st::Dist_Trans(1, 1, 1) = 0.5f, st::Dist_Trans(2, 1, 1) = 0.0f, st::Dist_Trans(3, 1, 1) = 1.0f;
  const V3 x1{{0.11f, 0.23f, 0.31f}}, x2{{0.42f, -0.17f, 0.26f}};
  float d = 0.0f;
  V3 g1{}, g2{};
  lsq::Restraint_Distance(x1, x2, d, g1, g2, 1, 1);
  const float h = 1e-3f;
  for (int i = 1; i <= 3; ++i) {
    for (int which = 1; which <= 2; ++which) {
      V3 a = which == 1 ? x1 : x2, b = a;
      a(i) += h, b(i) -= h;
      float dp = 0, dm = 0;
      V3 t1{}, t2{};
      if (which == 1) {
        lsq::Restraint_Distance(a, x2, dp, t1, t2, 1, 1);
        lsq::Restraint_Distance(b, x2, dm, t1, t2, 1, 1);
      } else {
        lsq::Restraint_Distance(x1, a, dp, t1, t2, 1, 1);
        lsq::Restraint_Distance(x1, b, dm, t1, t2, 1, 1);
      }
      // The routine returns d times the derivative of d, which is why the difference quotient is
      // multiplied by d; the caller's factor e / d takes it out again.
      const float numeric = d * (dp - dm) / (2 * h);
      // The tolerance grows with the gradient because the difference of two nearly equal
      // single-precision distances loses digits.
      EXPECT_NEAR(which == 1 ? g1(i) : g2(i), numeric, 2e-3f * (1.0f + std::abs(numeric))) << which << " " << i;
    }
  }
}

TEST_F(Restraints, AngleJacobianAsDefined) {
  // Right angle at atom 2 in a cubic cell: cs = 0, so kp = kq = 0 and the
  // gradients are m C(q), m C(p) with m = -1 / (|p| |q|).
  st::Nat(1) = 3;
  st::Ang(1) = 1;
  atom(1, 0.2f, 0, 0, 1);
  atom(2, 0, 0, 0, 4);
  atom(3, 0, 0.2f, 0, 7);
  for (int k = 1; k <= 3; ++k) st::Angle_Atoms(k, 1, 1) = k;
  st::Angle_Sym(1, 1, 1) = 1, st::Angle_Sym(2, 1, 1) = 1;
  st::Angle_Value(1, 1) = 95.0f, st::Angle_Sigma(1, 1) = 1.0f;
  // The deviation is 95 - 90 = 5 at weight 1, so each VX below is 5 times a gradient component.
  lsq::Distance_Angle_Restraints(1.0f);
  EXPECT_NEAR(lsq::Angle_Calc(1, 1), 90.0f, 1e-4f);
  // p = (1, 0, 0), q = (0, 1, 0): h1 = -C(q) = (0, -1, 0), grad1 = S h1 = (0, -5, 0).
  EXPECT_NEAR(st::VX(2), 5.0f * -5.0f, 1e-3f);
  EXPECT_NEAR(st::RJAC(2, 2), 25.0f, 1e-3f);
  // h3 = -C(p) = (-1, 0, 0): grad3 = (-5, 0, 0).
  EXPECT_NEAR(st::VX(7), 5.0f * -5.0f, 1e-3f);
  // grad2 = -S (h1 + h3) = (5, 5, 0).
  EXPECT_NEAR(st::VX(4), 25.0f, 1e-3f);
  // The block of one atom's own coordinates is filled on both sides of the diagonal: grad2 = (5,
  // 5, 0) gives 5 x 5 = 25 at (4, 5) and at (5, 4).
  EXPECT_NEAR(st::RJAC(4, 5), 25.0f, 1e-3f);
  EXPECT_NEAR(st::RJAC(5, 4), 25.0f, 1e-3f);

  // Straight angle: sn = 0, counted without terms.
  st::RJAC.fill(0.0f), st::VX.fill(0.0f);
  // Atoms 1 and 3 now lie on opposite sides of atom 2. The gradient of the angle divides by its
  // sine, so no term can be formed.
  atom(3, -0.2f, 0, 0, 7);
  lsq::Distance_Angle_Restraints(1.0f);
  EXPECT_NEAR(lsq::Angle_Calc(1, 1), 180.0f, 1e-3f);
  EXPECT_EQ(lsq::Soft_Constraint_Stats(lsq::SOFT_ANGLE, 1).N_Applied, 1);
  for (float x : st::VX) EXPECT_EQ(x, 0.0f);
}

// In a phase of type 10 the restraint acts on the length of the vector in slots 6 to 8. For (3, 4,
// 0) the length is 5, the target itself, so the deviation is 0, but the matrix still gets its
// terms from the gradient (3/5, 4/5, 0) at weight 1 / 0.01 = 100.
TEST_F(Restraints, MomentConstraints) {
  st::Nat(1) = 1;
  st::Mom(1) = 1;
  st::N_t(1) = 1;
  st::Atom_Label(1) = "Fe1   ";
  st::Moment_Label(1, 1) = "Fe1";
  st::Moment_Value(1, 1) = 5.0f, st::Moment_Sigma(1, 1) = 0.1f;
  for (int s = 6; s <= 8; ++s) st::Xl_Code(s, 1) = s - 5, st::Xl_Mult(s, 1) = 1.0f;
  st::xl(6, 1) = 3.0f, st::xl(7, 1) = 4.0f, st::xl(8, 1) = 0.0f;
  st::Jbt(1) = 10;
  lsq::Distance_Angle_Restraints(1.0f);
  EXPECT_EQ(lsq::Soft_Constraint_Stats(lsq::SOFT_MOMENT, 1).N_Applied, 1);
  EXPECT_NEAR(lsq::Soft_Constraint_Stats(lsq::SOFT_MOMENT, 1).Rms_Dev, 0.0f, 1e-6f);
  EXPECT_NEAR(st::RJAC(1, 1), 100.0f * 9.0f / 25.0f, 1e-3f);
  EXPECT_NEAR(st::RJAC(1, 2), 100.0f * 12.0f / 25.0f, 1e-3f);
  // Length 0: counted, no terms.
  st::RJAC.fill(0.0f);
  // A vector of length 0 has no direction and so no gradient, but its full deviation of 5 stays in
  // the statistics.
  st::xl(6, 1) = st::xl(7, 1) = 0.0f;
  lsq::Distance_Angle_Restraints(1.0f);
  EXPECT_NEAR(lsq::Soft_Constraint_Stats(lsq::SOFT_MOMENT, 1).Rms_Dev, 5.0f, 1e-6f);
  for (float x : st::RJAC) EXPECT_EQ(x, 0.0f);
  // Another kind of phase restrains slot 6 itself.
  st::Jbt(1) = 0;
  // Now 5 - 4 = 1 is the deviation and the multiplier 2 is the whole gradient: 100 x 2 x 1 = 200
  // in VX and 100 x 2 x 2 = 400 in RJAC.
  st::xl(6, 1) = 4.0f;
  st::Xl_Mult(6, 1) = 2.0f;
  lsq::Distance_Angle_Restraints(1.0f);
  EXPECT_NEAR(st::VX(1), 100.0f * 2.0f * 1.0f, 1e-3f);
  EXPECT_NEAR(st::RJAC(1, 1), 100.0f * 4.0f, 1e-3f);
}

// Each case has one bad input: an operator number of 0 or of 37 with either sign, or a moment
// sigma of 0.
TEST_F(Restraints, InputsThatStopBeforeTheSolution) {
  struct Case {
    const char* what;
    int dist_sym;
    float moment_sigma;
  };
  for (const auto& c : std::vector<Case>{{"ITnum 0", 0, 1.0f}, {"ITnum 37", 37, 1.0f}, {"ITnum -37", -37, 1.0f},
                                         {"moment sigma 0", 1, 0.0f}}) {
    SCOPED_TRACE(c.what);
    test_support::clear_captured();
    st::RJAC.fill(0.0f);
    st::Nat(1) = 2, st::Dis(1) = 1, st::Mom(1) = 1;
    atom(1, 0, 0, 0, 1);
    atom(2, 0.2f, 0, 0, 4);
    distance(1, 1, 2, 1.0f, 0.01f, c.dist_sym);
    st::Moment_Sigma(1, 1) = c.moment_sigma;
    EXPECT_THROW(lsq::Distance_Angle_Restraints(1.0f), Program_End);
    ASSERT_EQ(test_support::captured().stops.size(), 1u);
    EXPECT_NE(test_support::captured().stops[0].find("constraint:  1 of phase 1"), std::string::npos);
    // The distance restraint is valid in the moment case and would add matrix terms even at its
    // target, so zeros here show that the inputs are checked before the first term is added.
    for (float x : st::RJAC) EXPECT_EQ(x, 0.0f);
  }
}

// The shift rule of the slots.
class Slot_Shifts : public Lsq_Job {
 protected:
  void SetUp() override {
    Lsq_Job::SetUp();
    st::N_Refined = 5;
    st::Nre = 0;
    // Clears the record of which parameters have been stored, so that in the new pass a slot can
    // store its value again.
    lsq::Start_Slot_Shifts();
  }
};

// Several slots may share one parameter, each moving by its own multiplier. The first slot with a
// positive multiplier stores the value, shift and sigma of the parameter; here sigma is the root
// of 0.04, which is 0.2.
TEST_F(Slot_Shifts, SharedNumbersAndTheFirstPositiveSlot) {
  st::VX(2) = 0.1f;
  st::RJAC(2, 2) = 0.04f;
  // Multipliers 1 then -1.
  float a = 1.0f, b = 1.0f;
  lsq::Apply_Slot_Shift(a, 2, 1.0f, 1.0f, 1);
  lsq::Apply_Slot_Shift(b, 2, -1.0f, 1.0f, 2);
  EXPECT_FLOAT_EQ(a, 1.1f);
  EXPECT_FLOAT_EQ(b, 0.9f);
  EXPECT_FLOAT_EQ(st::VALX(2), 1.1f);
  EXPECT_FLOAT_EQ(st::SVALX(2), 0.2f);
  EXPECT_FLOAT_EQ(st::DVX(2), 0.1f);
  EXPECT_FLOAT_EQ(lsq::Slot_Shift(2), -0.1f);
  // Multipliers -1 then 1: the second records.
  lsq::Start_Slot_Shifts();
  a = 1.0f, b = 2.0f;
  // The fourth argument scales the shift: 0.5 x 0.1 = 0.05, so the slots go to 0.95 and 2.05.
  lsq::Apply_Slot_Shift(a, 2, -1.0f, 0.5f, 1);
  lsq::Apply_Slot_Shift(b, 2, 1.0f, 0.5f, 2);
  EXPECT_FLOAT_EQ(st::VALX(2), 2.05f);
  EXPECT_FLOAT_EQ(st::DVX(2), 0.05f);
  // A fixed slot.
  float c = 3.0f;
  lsq::Apply_Slot_Shift(c, 0, 1.0f, 1.0f, 3);
  EXPECT_EQ(c, 3.0f);
  EXPECT_EQ(lsq::Slot_Shift(3), 0.0f);
  EXPECT_EQ(lsq::Slot_Sigma(3), 0.0f);
  EXPECT_GE(lsq::Recorded_Flags.ubound(), 1800);
}

// Only the first slot is held to the limits. The others follow its reduced shift to keep their
// ratios, even where that takes them outside: c ends at -0.8, below the lower limit 0.
TEST_F(Slot_Shifts, ClampedFirstSlotUnderBoxLimits) {
  st::Nre = 1;
  lsq::Start_Slot_Shifts();
  st::NUMPAR(3) = 1, st::VLIM1(3) = 0.0f, st::VLIM2(3) = 1.2f;
  st::VX(3) = 1.0f;
  st::RJAC(3, 3) = 1.0f;
  // First multiplier 0.5: shift 0.5 would reach 1.5, held at 1.2 (0.2 taken,
  // 0.4 per unit multiplier); the later slots move by 0.4 times their own.
  float a = 1.0f, b = 0.0f, c = 0.0f;
  lsq::Apply_Slot_Shift(a, 3, 0.5f, 1.0f, 1);
  lsq::Apply_Slot_Shift(b, 3, 1.0f, 1.0f, 2);
  lsq::Apply_Slot_Shift(c, 3, -2.0f, 1.0f, 3);
  EXPECT_FLOAT_EQ(a, 1.2f);
  EXPECT_FLOAT_EQ(b, 0.4f);
  EXPECT_FLOAT_EQ(c, -0.8f);
  EXPECT_EQ(lsq::Clamp_Count, 1);
  EXPECT_EQ(lsq::Limit_Hits(1), 3);
  EXPECT_FLOAT_EQ(st::DVX(3), 0.5f);  // the unclamped shift is recorded
  EXPECT_FLOAT_EQ(st::VALX(3), 1.2f);
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(st::JPOUT(n), 0);
  // Above N_Refined the limits are not consulted.
  st::N_Refined = 2;
  lsq::Start_Slot_Shifts();
  float d = 1.0f;
  // The full shift takes the slot to 2, past the upper limit 1.2.
  lsq::Apply_Slot_Shift(d, 3, 1.0f, 1.0f, 4);
  EXPECT_FLOAT_EQ(d, 2.0f);
}

TEST_F(Slot_Shifts, DisplayCapAndFormFactorGuard) {
  st::VX(1) = 0.1f;
  st::RJAC(1, 1) = 2.25f;
  float a = 0.0f;
  // The cap applies to the sigma kept for the slot only; SVALX keeps the true root of 2.25, which
  // is 1.5.
  lsq::Apply_Slot_Shift(a, 1, 1.0f, 1.0f, 1, lsq::Slot_Rule::Display_Cap);
  EXPECT_FLOAT_EQ(st::SVALX(1), 1.5f);
  EXPECT_EQ(lsq::Slot_Sigma(1), 0.999999f);
  // Both literals round to the same single-precision number, so this repeats the check above with
  // the other spelling.
  EXPECT_EQ(lsq::Slot_Sigma(1), 0.99999899f);

  st::VX(2) = 12.0f;
  st::RJAC(2, 2) = 1.0f;
  float f = 3.0f;
  // A shift of 12 on a value of 3 is refused: the value stays, and shift and sigma of the slot are
  // set to 0 even though the matrix would give a sigma of 1.
  lsq::Apply_Slot_Shift(f, 2, 1.0f, 1.0f, 20, lsq::Slot_Rule::Form_Factor);
  EXPECT_EQ(f, 3.0f);
  EXPECT_EQ(lsq::Slot_Shift(20), 0.0f);
  EXPECT_EQ(lsq::Slot_Sigma(20), 0.0f);
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_NE(messages()[0].find("crazy variation"), std::string::npos);
  const auto out = records(7);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1], " ----> Warning! Some form-factor parameter is undergoing a crazy variation!");
}

}  // namespace
}  // namespace lsq_test
