// Peak shifts: unit factors, the forms at their fixed positions, the axis
// models, the reflection-value model and the condition lines.
#include <array>
#include <cmath>
#include <vector>

#include "micro_fixture.h"

namespace micro_test {
namespace {

// Compares the shift W with values worked out by hand, mostly on a cubic cell with a = 4. The
// helpers write ModS, the condition lines and the parameter slots from 64 on, and shift then reads
// them. Form coefficients and line shifts share those slots: coefficient j and the shift of line j
// are both in slot 63 + j, so a later helper call overwrites an earlier one.
class Shift : public Micro {
 protected:
  void SetUp() override {
    Micro::SetUp();
    set_cell(4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f);
  }
  static void mods(int m) { st::ModS(1) = m; }
  static void coefficients(std::initializer_list<std::pair<int, float>> c) {
    // Clears all 21 positions first, so that nothing from an earlier call adds to the form.
    for (int j = 1; j <= 21; ++j) st::Phase_Param(1, 63 + j, 1) = 0.0f;
    for (const auto& [j, v] : c) st::Phase_Param(1, 63 + j, 1) = v;
  }
  static void line(int i, std::array<int, 5> n, float shift) {
    // n holds the multipliers of H, K and L, then the divisor n4 and the remainder n5: {1, -1, 0,
    // 3, 1} means H - K = 3n + 1.
    for (int j = 1; j <= 5; ++j) st::Shift_Conditions(j, i, 1) = n[static_cast<size_t>(j - 1)];
    st::Phase_Param(1, 63 + i, 1) = shift;
  }
};

TEST_F(Shift, CubicQuadraticFormIsProportionalToTanTheta) {
  const float s = 0.3f, t = 0.4f;
  mods(101);
  // With equal coefficients the sum s (h^2 + k^2 + l^2) cancels against d^2 = 16 / (h^2 + k^2 +
  // l^2), so each reflection gives 0.02 * 0.3 * 16 * 0.4 = 0.0384.
  coefficients({{1, s}, {2, s}, {3, s}});
  for (const auto& hkl : std::vector<std::array<float, 3>>{{1, 0, 0}, {1, 1, 1}, {3, -2, 1}}) {
    ep::Micro_Derivs der = stale();
    EXPECT_TRUE(Near_Rel(shift(hkl[0], hkl[1], hkl[2], t, &der), 0.02 * s * 16.0 * t, 1e-5));
    // Derivatives u h^2, u k^2, u l^2 with u = 2 d^2 tan(theta) / 100.
    const double u = 0.02 * t / one_over_d2(hkl[0], hkl[1], hkl[2]);
    for (int j = 1; j <= 3; ++j)
      EXPECT_TRUE(Near_Rel(der(j), u * hkl[static_cast<size_t>(j - 1)] * hkl[static_cast<size_t>(j - 1)], 1e-5));
  }
}

TEST_F(Shift, OrthorhombicFormKeepsTheQuarticAtPosition7) {
  set_cell(4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f);
  mods(103);
  coefficients({{7, 0.2f}});
  ep::Micro_Derivs der = stale();
  // 1/d^2 = 4/16 + 1/25 + 9/36 = 0.54, and h^4 = 16 is the factor of coefficient 7.
  const float m = one_over_d2(2, 1, 3), t = 0.3f;
  const double u = 0.02 * t / m;
  EXPECT_TRUE(Near_Rel(shift(2, 1, 3, t, &der), u * 0.2 * 16.0, 1e-5));
  EXPECT_TRUE(Near_Rel(der(7), u * 16.0, 1e-5));
  for (int j : {4, 5, 6, 13, 21}) EXPECT_EQ(der(j), 0.0f) << j;
  EXPECT_TRUE(Near_Rel(der(1), u * 4.0, 1e-5));
  EXPECT_TRUE(Near_Rel(der(12), u * 9.0, 1e-5));
  EXPECT_TRUE(zero_except(der, {1, 2, 3, 7, 8, 9, 10, 11, 12}));
}

TEST_F(Shift, UnitFactorFollowsThePatternKind) {
  mods(113);
  coefficients({{7, 0.5f}});  // c7 (h^4 + k^4 + l^4)
  st::Dtt1_Total(1) = 4000.0f;
  st::Pattern_Param(2, 1) = 3000.0f;
  const float m = one_over_d2(1, 2, 2);  // 9/16
  struct Case {
    int uni;
    float a;
    double u;
  };
  // The fourth argument of shift changes with Uni: for (1, 2, 2) it is d = 4/3 for Uni 1 and 1/d =
  // 0.75 for Uni 2. The Uni 2 factor is 0.5 * 3000 / 0.75 * 0.01 = 20, so W = 20 * 0.5 * 33 = 330,
  // with 33 = 1 + 16 + 16.
  for (const Case& c : {Case{0, 0.35f, 2.0 * 0.35 / m * 0.01},
                        Case{1, 4.0f / 3.0f, -0.01 * (4.0 / 3.0) * 4000.0 / m},
                        Case{2, 0.75f, 0.5 * 3000.0 / 0.75 * 0.01}, Case{3, 0.5f, 0.0},
                        Case{4, 0.5f, 0.0}}) {
    st::Uni(1) = c.uni;
    EXPECT_TRUE(Near_Rel(shift(1, 2, 2, c.a), c.u * 0.5 * 33.0, 1e-5)) << "Uni " << c.uni;
  }
}

TEST_F(Shift, AxisModelsHaveNoUnitFactor) {
  set_cell(4.0f, 4.0f, 6.0f, 90.0f, 90.0f, 120.0f);
  set_axis(st::Shift_Axis, 0.0f, 0.0f, 1.0f);
  st::Phase_Param(1, 38, 1) = 0.05f;
  const double as2 = 4.0 / (3.0 * 16.0), cs2 = 1.0 / 36.0;
  // Cosine and sine of the angle between (1, 0, 1) and the c axis: c = sqrt(1/4) = 0.5 and s =
  // 0.866, so W is 0.025 for ModS 1 and 0.0433 for ModS -1, the same for each Uni.
  const double c = std::sqrt(cs2 / (as2 + cs2)), s = std::sqrt(as2 / (as2 + cs2));
  for (int uni : {0, 1, 2}) {
    st::Uni(1) = uni;
    st::Dtt1_Total(1) = 5000.0f;
    for (const auto& [m, along, between] :
         std::vector<std::tuple<int, double, double>>{{1, 1.0, c}, {-1, 0.0, s}}) {
      mods(m);
      ep::Micro_Derivs der = stale();
      EXPECT_NEAR(shift(0, 0, 2, 0.7f, &der), 0.05 * along, 1e-7) << "ModS " << m;
      EXPECT_NEAR(der(1), along, 1e-6);
      EXPECT_TRUE(zero_except(der, {1}));
      EXPECT_TRUE(Near_Rel(shift(1, 0, 1, 0.7f, &der), 0.05 * between, 1e-5)) << "ModS " << m;
      EXPECT_TRUE(Near_Rel(der(1), between, 1e-5));
    }
  }
  // An axis of length 0.
  set_axis(st::Shift_Axis, 0.0f, 0.0f, 0.0f);
  // The loop ended on ModS -1. With no axis there is no angle, and the result must be exactly 0; a
  // NaN from a division would fail here.
  mods(1);
  ep::Micro_Derivs der = stale();
  EXPECT_EQ(shift(1, 0, 1, 0.7f, &der), 0.0f);
  EXPECT_TRUE(all_zero(der));
}

TEST_F(Shift, ReflectionValueModelUsesTanTheta) {
  mods(2);
  st::Phase_Param(1, 38, 1) = 0.2f;
  st::PHASEN(5, 1) = 1.5f;
  // (1, 1, 1) on a = 4: sin^2 = 3/16 lambda^2/4; lambda 1.5 or 1.6.
  for (const auto& [wave, lam] : std::vector<std::pair<int, double>>{{1, 1.5}, {2, 1.6}}) {
    const double s = 3.0 / 16.0 * lam * lam / 4.0;
    const double t = std::sqrt(s / (1.0 - s));
    ep::Micro_Derivs der = stale();
    // The argument 9.0 must have no effect: the model works out tan(theta) from the cell and the
    // wavelength, 0.3434 for 1.5, which gives W = 0.2 * 0.3434 * 1.5 = 0.103. The final 5 selects
    // PHASEN(5, 1).
    EXPECT_TRUE(Near_Rel(shift(1, 1, 1, 9.0f, &der, wave, 5), 0.2 * t * 1.5, 1e-5));
    EXPECT_TRUE(Near_Rel(der(1), t * 1.5, 1e-5));
    EXPECT_TRUE(zero_except(der, {1}));
  }
}

// The line of a reflection: 0 for none; checks W and the one derivative.
class Shift_Lines : public Shift {
 protected:
  // W = 0 is read as no line, so the lines of a test need non-zero shifts. A result of -1 means
  // that W is not 0 but none of the ten entries is set.
  int which(float h, float k, float l) {
    ep::Micro_Derivs der = stale();
    const float t = 0.25f;
    const float w = shift(h, k, l, t, &der);
    if (w == 0.0f) {
      EXPECT_TRUE(all_zero(der));
      return 0;
    }
    const double u = 0.02 * t / one_over_d2(h, k, l);
    for (int i = 1; i <= 10; ++i)
      if (der(i) != 0.0f) {
        EXPECT_TRUE(Near_Rel(der(i), u, 1e-6));
        EXPECT_TRUE(Near_Rel(w, u * st::Phase_Param(1, 63 + i, 1), 1e-6));
        EXPECT_TRUE(zero_except(der, {i}));
        return i;
      }
    return -1;
  }
};

TEST_F(Shift_Lines, ZeroPEndsTheSearch) {
  line(1, {1, -1, 0, 3, 1}, 0.1f);  // H - K = 3n + 1
  line(2, {0, 0, 1, 1, 1}, 0.2f);   // any L, and L = 0
  mods(-2);
  EXPECT_EQ(which(2, 1, 0), 1);   // p = 1
  EXPECT_EQ(which(1, 1, 0), 0);   // p = 0: the search ends before line 2
  EXPECT_EQ(which(3, 1, 0), 2);   // p = 2
  EXPECT_EQ(which(-1, 1, 5), 1);  // p = -2 = 3(-1) + 1
  EXPECT_EQ(which(1.6f, 0.3f, 0.0f), 1);  // p = nint(1.3), not 2 - 0
  EXPECT_EQ(which(2.4f, 0.6f, 0.0f), 2);  // p = nint(1.8)
}

TEST_F(Shift_Lines, EqualN4AndN5AcceptZeroP) {
  line(1, {1, 1, 0, 2, 2}, 0.1f);  // H + K even (and 0)
  line(2, {0, 0, 1, 0, 0}, 0.2f);  // L = 0 only
  line(3, {1, 0, 0, 5, 0}, 0.3f);  // H = 5n
  mods(-3);
  EXPECT_EQ(which(1, -1, 3), 1);
  EXPECT_EQ(which(1, 1, 3), 1);
  EXPECT_EQ(which(2, 1, 0), 2);
  EXPECT_EQ(which(5, 2, 1), 3);
  EXPECT_EQ(which(2, 1, 1), 0);
  EXPECT_EQ(which(0, 1, 1), 0);  // line 3: p = 0 ends the search
}

// n4 = 0 with n5 not 0 has no divisor: the line holds only when p equals
// n5, and p = 0 still ends the search.
TEST_F(Shift_Lines, LinesWithoutDivisorHoldOnlyAtN5) {
  line(1, {1, 0, 0, 0, 2}, 0.1f);  // H = 2
  // K = 0 is not covered: p = 0 with n4 not equal to n5 ends the search.
  line(2, {0, 1, 0, 1, 0}, 0.2f);  // any K
  mods(-2);
  EXPECT_EQ(which(2, 1, 1), 1);
  EXPECT_EQ(which(4, 1, 1), 2);
  EXPECT_EQ(which(-2, 1, 1), 2);
  EXPECT_EQ(which(0, 1, 1), 0);
}

TEST_F(Shift_Lines, LinesWithoutIndicesAreNotCounted) {
  line(1, {0, 0, 1, 2, 1}, 0.1f);  // L odd
  line(2, {1, 0, 0, 1, 0}, 0.2f);  // any H
  line(3, {0, 0, 0, 1, 0}, 0.3f);
  mods(-3);
  st::Zero_Shift_Lines(1) = 1;
  EXPECT_EQ(which(1, 1, 2), 2);
  st::Zero_Shift_Lines(1) = 2;
  EXPECT_EQ(which(1, 1, 2), 0);
  EXPECT_EQ(which(1, 1, 3), 1);
  st::Zero_Shift_Lines(1) = 3;
  EXPECT_EQ(which(1, 1, 3), 0);
}

TEST_F(Shift, OtherValuesGiveNoShift) {
  for (int s = 38; s <= 84; ++s) st::Phase_Param(1, s, 1) = 0.5f;
  set_axis(st::Shift_Axis, 1.0f, 0.0f, 0.0f);
  for (int j = 1; j <= 10; ++j) line(j, {1, 0, 0, 1, 0}, 0.5f);
  // The lines above hold for (1, 2, 3) and the parameters are not 0, so a value wrongly taken as a
  // model would show. 100 and 115 lie on either side of the forms, -101 and -103 beside -102, and
  // -11 is one past the ten lines.
  for (int m : {0, 3, 50, 100, 115, 200, -11, -101, -103, -1000}) {
    mods(m);
    ep::Micro_Derivs der = stale();
    EXPECT_EQ(shift(1, 2, 3, 0.5f, &der), 0.0f) << "ModS " << m;
    EXPECT_TRUE(all_zero(der));
  }
}

}  // namespace
}  // namespace micro_test
