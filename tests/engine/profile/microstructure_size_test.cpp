// Size broadening: unit factors, the model dispatch, the reflection classes,
// platelets and needles, condition lines and degenerate axes.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "micro_fixture.h"

namespace micro_test {
namespace {

constexpr double US = 0.036475625;  // 0.36/pi^2, times the wavelength

class Size : public Micro {
 protected:
  void SetUp() override {
    Micro::SetUp();
    set_cell(4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f);
    set_params(51, {0.7f});
  }
  void model(int size_model, int str = 0) {
    st::Size_Model(1) = size_model;
    st::Str(1) = str;
  }
  bool broadened(int h, int k, int l) {
    ep::Micro_Derivs der = stale();
    const float w = size(static_cast<float>(h), static_cast<float>(k), static_cast<float>(l), &der);
    if (w == 0.0f) {
      EXPECT_TRUE(all_zero(der));
      return false;
    }
    EXPECT_TRUE(Near_Rel(w, US * 1.5 * 0.7));
    EXPECT_TRUE(Near_Rel(der(1), US * 1.5));
    EXPECT_TRUE(zero_except(der, {1}));
    return true;
  }
  // A condition line i: sign triple, n1..n5 and the line's size parameter.
  static void line(int i, std::array<int, 3> t, std::array<float, 5> n, float size) {
    for (int j = 1; j <= 3; ++j) st::Size_Cond_Int(j, i, 1) = t[static_cast<size_t>(j - 1)];
    for (int j = 1; j <= 5; ++j) st::Size_Cond_Real(j, i, 1) = n[static_cast<size_t>(j - 1)];
    st::Phase_Param(1, 50 + i, 1) = size;
  }
};

TEST_F(Size, UnitFactorFollowsThePatternKindAndWavelength) {
  model(23);
  st::Dtt1_Total(1) = 3000.0f;
  st::Pattern_Param(2, 1) = 2500.0f;
  struct Case {
    int uni, wave;
    double u;
  };
  for (const Case& c : {Case{0, 1, US * 1.5}, Case{0, 2, US * 1.6}, Case{1, 1, 0.00063661975 * 3000.0},
                        Case{2, 1, 0.00063661975 * 2500.0}, Case{3, 1, 0.0}, Case{4, 1, 0.0}}) {
    st::Uni(1) = c.uni;
    ep::Micro_Derivs der = stale();
    EXPECT_TRUE(Near_Rel(size(1, 2, 3, &der, c.wave), c.u * 0.7)) << "Uni " << c.uni;
    EXPECT_TRUE(Near_Rel(der(1), c.u));
  }
}

TEST_F(Size, SecondWavelengthScalesEveryModel) {
  for (int s = 51; s <= 59; ++s) st::Phase_Param(1, s, 1) = 0.1f * static_cast<float>(s - 49);
  set_axis(st::Size_Axis, 1.0f, 1.0f, 0.0f);
  for (int m : {-14, -1, 1, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 30, -11}) {
    model(m);
    const float w1 = size(1, 2, 3, nullptr, 1), w2 = size(1, 2, 3, nullptr, 2);
    ASSERT_NE(w1, 0.0f) << "model " << m;
    EXPECT_TRUE(Near_Rel(w2, w1 * 1.6 / 1.5, 1e-6)) << "model " << m;
  }
}

TEST_F(Size, ModelZeroGivesNothingAndUnknownModelsTheIsotropicTerm) {
  model(0);
  ep::Micro_Derivs der = stale();
  EXPECT_EQ(size(1, 2, 3, &der), 0.0f);
  EXPECT_TRUE(all_zero(der));
  for (int m : {23, 29, 31, 100, -10, -13, -15, -200}) {
    model(m);
    EXPECT_TRUE(broadened(1, 2, 3)) << "model " << m;
    EXPECT_TRUE(broadened(0, 0, 1)) << "model " << m;
  }
}

// Str 2 (and 3, and model 30) use the quadratic form whatever Size_Model
// holds; with Size1 = Size2 = Size3 = S on a cubic cell W = u S a^2.
TEST_F(Size, QuadraticFormOverridesTheModel) {
  set_params(51, {0.3f, 0.3f, 0.3f, 0.0f, 0.0f, 0.0f});
  const double want = US * 1.5 * 0.3 * 16.0;
  for (const auto& [str, m] : std::vector<std::pair<int, int>>{{2, 0}, {2, 23}, {2, -14}, {3, 1}, {0, 30}}) {
    model(m, str);
    for (const auto& hkl : std::vector<std::array<float, 3>>{{1, 0, 0}, {1, 1, 1}, {3, 2, 1}}) {
      ep::Micro_Derivs der = stale();
      EXPECT_TRUE(Near_Rel(size(hkl[0], hkl[1], hkl[2], &der), want, 1e-5))
          << "Str " << str << " model " << m;
      EXPECT_TRUE(zero_except(der, {1, 2, 3, 4, 5, 6}));
    }
  }
  // The cross terms: Size4 2kl on (0, 1, 1), M = 2/16.
  set_params(51, {0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f});
  model(0, 2);
  ep::Micro_Derivs der;
  EXPECT_TRUE(Near_Rel(size(0, 1, 1, &der), US * 1.5 * 0.5 * 2.0 * 8.0, 1e-5));
  EXPECT_TRUE(Near_Rel(der(4), US * 1.5 * 2.0 * 8.0, 1e-5));
}

TEST_F(Size, ReflectionClasses) {
  struct Case {
    int model;
    std::vector<std::array<int, 3>> in, out;
  };
  const Case cases[] = {
      {2, {{0, 0, 1}, {0, 0, -3}}, {{1, 0, 1}, {0, 1, 0}}},
      {3, {{0, 2, 0}}, {{0, 2, 1}, {1, 0, 0}}},
      {4, {{-1, 0, 0}}, {{1, 1, 0}, {0, 0, 1}}},
      {5, {{1, 1, 0}, {2, -3, 0}}, {{1, 0, 0}, {1, 1, 1}}},
      {6, {{1, 0, 1}}, {{1, 1, 1}, {0, 0, 1}}},
      {7, {{0, 1, 1}}, {{1, 1, 1}, {0, 1, 0}}},
      {9, {{1, 1, 0}, {-1, 3, 2}}, {{2, 1, 0}, {1, 2, 0}}},
      {10, {{1, 0, 1}, {2, 0, 2}, {0, 0, 2}}, {{1, 0, 0}, {1, 1, 0}, {1, 0, 2}}},
      {11, {{2, 1, 0}, {-1, 1, 0}}, {{2, 2, 0}, {1, 1, 5}}},
      {12, {{1, 0, 0}, {-3, 1, 1}}, {{2, 1, 1}, {0, 1, 0}}},
      {13, {{0, 1, 0}, {2, 1, 3}}, {{1, 1, 0}, {2, 2, 1}}},
      {14, {{1, 0, 1}, {0, 1, 1}, {1, 1, 3}}, {{1, 0, 0}, {0, 0, 1}, {2, 2, 1}}},
      {-14, {{1, 0, 0}, {1, 1, 0}}, {{1, 1, 1}, {2, 0, 0}, {0, 0, 0}}},
  };
  for (const Case& c : cases) {
    model(c.model);
    for (const auto& r : c.in) EXPECT_TRUE(broadened(r[0], r[1], r[2])) << "model " << c.model;
    for (const auto& r : c.out) EXPECT_FALSE(broadened(r[0], r[1], r[2])) << "model " << c.model;
  }
}

TEST_F(Size, ClassesUseTheNearestIntegers) {
  model(10);  // K = 0, H + L even
  ep::Micro_Derivs der;
  EXPECT_GT(size(0.5f, 0.2f, 1.0f, &der), 0.0f);    // (1, 0, 1): halves away from zero
  EXPECT_GT(size(-0.5f, -0.4f, 1.0f, &der), 0.0f);  // (-1, 0, 1)
  EXPECT_EQ(size(0.4f, 0.0f, 1.0f, &der), 0.0f);    // (0, 0, 1)
  EXPECT_EQ(size(1.5f, 0.0f, 1.2f, &der), 0.0f);    // (2, 0, 1)
}

TEST_F(Size, SatellitesAreBroadenedByModel8) {
  model(8);
  st::IHKL(3, 1) = 0;
  st::IHKL(4, 1) = 2;
  EXPECT_EQ(size(1, 0, 0, nullptr, 1, 3), 0.0f);
  EXPECT_TRUE(Near_Rel(size(1, 0, 0, nullptr, 1, 4), US * 1.5 * 0.7));
}

TEST_F(Size, PlateletAndNeedle) {
  set_cell(4.0f, 4.0f, 6.0f, 90.0f, 90.0f, 120.0f);
  set_axis(st::Size_Axis, 0.0f, 0.0f, 1.0f);
  struct Case {
    int model;
    double along, across;
  };
  for (const Case& c : {Case{1, 1.0, 0.0}, Case{-1, 0.0, 1.0}}) {
    model(c.model);
    for (const auto& a : std::vector<std::array<float, 3>>{{0, 0, 1}, {0, 0, -3}}) {
      ep::Micro_Derivs der = stale();
      EXPECT_NEAR(size(a[0], a[1], a[2], &der), US * 1.5 * 0.7 * c.along, 1e-8);
      EXPECT_NEAR(der(1), US * 1.5 * c.along, 1e-7);
      EXPECT_TRUE(zero_except(der, {1}));
    }
    for (const auto& a : std::vector<std::array<float, 3>>{{1, 0, 0}, {1, 1, 0}, {2, -1, 0}})
      EXPECT_NEAR(size(a[0], a[1], a[2]), US * 1.5 * 0.7 * c.across, 1e-8) << "model " << c.model;
  }
  // Between: |cos phi| for (1, 0, 1), cos^2 = c*^2 / (a*^2 + c*^2).
  model(1);
  const double as2 = 4.0 / (3.0 * 16.0), cs2 = 1.0 / 36.0;
  EXPECT_TRUE(Near_Rel(size(1, 0, 1), US * 1.5 * 0.7 * std::sqrt(cs2 / (as2 + cs2)), 1e-5));
  model(-1);
  EXPECT_TRUE(Near_Rel(size(1, 0, 1), US * 1.5 * 0.7 * std::sqrt(as2 / (as2 + cs2)), 1e-5));
}

// The line of a reflection: 0 for none; checks W and the one derivative.
class Size_Lines : public Size {
 protected:
  int which(float h, float k, float l) {
    ep::Micro_Derivs der = stale();
    const float w = size(h, k, l, &der);
    if (w == 0.0f) {
      EXPECT_TRUE(all_zero(der));
      return 0;
    }
    for (int i = 1; i <= 9; ++i)
      if (der(i) != 0.0f) {
        EXPECT_TRUE(Near_Rel(der(i), US * 1.5));
        EXPECT_TRUE(Near_Rel(w, US * 1.5 * st::Phase_Param(1, 50 + i, 1)));
        EXPECT_TRUE(zero_except(der, {i}));
        return i;
      }
    return -1;
  }
};

TEST_F(Size_Lines, FirstSatisfiedLineGivesItsParameter) {
  // Line 1: 2H + L = 4n + 1, for H, K, L all positive only; line 2:
  // H + K = 2n, any signs.
  line(1, {1, 2, 3}, {2, 0, 1, 4, 1}, 0.25f);
  line(2, {0, 0, 0}, {1, 1, 0, 2, 0}, 0.45f);
  model(-2);
  EXPECT_EQ(which(1, 1, 3), 1);
  EXPECT_EQ(which(2, 1, 1), 1);
  EXPECT_EQ(which(1, 2, 1), 0);   // 2H + L = 3; H + K odd
  EXPECT_EQ(which(-1, 1, 3), 2);  // not all positive: line 1 passed over
  EXPECT_EQ(which(1, -1, 3), 2);
  EXPECT_EQ(which(1, 1, -3), 2);
  EXPECT_EQ(which(2, 0, 1), 2);   // K = 0 is not positive
  EXPECT_EQ(which(1, 0, 3), 0);
  EXPECT_EQ(which(3, 1, 2), 2);
  EXPECT_EQ(which(0.9f, 1.2f, 3.1f), 1);  // (1, 1, 3) and p = nint(4.9)
  EXPECT_EQ(which(0.6f, 0.8f, 2.6f), 0);  // (1, 1, 3) but p = nint(3.8)
  // The sign triple (-1, 0, 3): H negative, K zero, L positive.
  line(1, {-1, 0, 3}, {2, 0, 1, 4, 1}, 0.25f);
  EXPECT_EQ(which(-1, 0, 3), 1);  // -2 + 3 = 1
  EXPECT_EQ(which(1, 0, 3), 0);
}

TEST_F(Size_Lines, LinesWithoutIndicesAreNotTested) {
  line(1, {0, 0, 0}, {0, 0, 1, 2, 0}, 0.25f);  // L even
  line(2, {0, 0, 0}, {0, 0, 0, 1, 0}, 0.45f);  // no indices: always p = 0
  line(3, {0, 0, 0}, {1, 0, 0, 1, 0}, 0.55f);  // any H
  st::Size_Cond_Zero_Count(1) = 1;
  model(-3);  // lines 1 and 2 are tested
  EXPECT_EQ(which(1, 0, 2), 1);
  EXPECT_EQ(which(1, 0, 1), 2);
  st::Size_Cond_Zero_Count(1) = 2;  // only line 1
  EXPECT_EQ(which(1, 0, 1), 0);
  st::Size_Cond_Zero_Count(1) = 3;  // none
  EXPECT_EQ(which(1, 0, 2), 0);
  st::Size_Cond_Zero_Count(1) = 5;
  EXPECT_EQ(which(1, 0, 2), 0);
}

// m4 = m5 with p = 0 holds; m4 = 0 has no divisor: the line holds only when
// p equals m5.
TEST_F(Size_Lines, LinesWithoutDivisorHoldOnlyAtM5) {
  line(1, {0, 0, 0}, {1, 0, 0, 0, 2}, 0.25f);   // H = 2
  line(2, {0, 0, 0}, {0, 1, 0, 0, 0}, 0.45f);   // K = 0
  line(3, {0, 0, 0}, {0, 0, 1, 3, 3}, 0.55f);   // L = 3n + 3, and L = 0
  model(-3);
  EXPECT_EQ(which(2, 1, 1), 1);
  EXPECT_EQ(which(4, 1, 1), 0);
  EXPECT_EQ(which(-2, 1, 1), 0);
  EXPECT_EQ(which(3, 0, 1), 2);
  EXPECT_EQ(which(3, 2, 0), 3);
  EXPECT_EQ(which(3, 2, -3), 3);
  EXPECT_EQ(which(3, 2, 4), 0);
}

// The harmonic and platelet models divide by the length of the scattering
// vector and of the axis: zero lengths give nothing.
TEST_F(Size, DegenerateAxesGiveNothing) {
  set_axis(st::Size_Axis, 0.0f, 0.0f, 0.0f);
  for (int m : {1, -1}) {
    model(m);
    ep::Micro_Derivs der = stale();
    EXPECT_EQ(size(1, 1, 1, &der), 0.0f);
    EXPECT_TRUE(all_zero(der));
  }
  // A metric that gives 1/d^2 = 0 for (1, 0, 0).
  metric()(1, 1) = 0.0f;
  for (const auto& [str, m] : std::vector<std::pair<int, int>>{{0, 17}, {0, 22}, {2, 0}}) {
    set_axis(st::Size_Axis, 0.0f, 0.0f, 1.0f);
    model(m, str);
    ep::Micro_Derivs der = stale();
    EXPECT_EQ(size(1, 0, 0, &der), 0.0f) << "model " << m;
    EXPECT_TRUE(all_zero(der));
  }
}

}  // namespace
}  // namespace micro_test
