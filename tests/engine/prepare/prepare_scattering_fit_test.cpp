// The fit of a tabulated scattering factor by Gaussians: the free
// parameters and starting vectors by the number of points, the parameters
// that stay fixed, the guard on a2 and what is stored.
#include <array>
#include <cmath>

#include "engine/prepare/prepare_scattering.h"
#include "scattering_fixture.h"

namespace scattering_test {
namespace {

namespace pp = engine::prepare;

using Scattering_Fit = Scattering_Job;

// A smooth curve 6 exp(-8 s^2) + 2 at n points s = 0.05 i in the fit
// tables of pattern 1.
void Fit_Table(int n) {
  for (int i = 1; i <= n; ++i) {
    const float s = 0.05f * static_cast<float>(i);
    st::SCAT_FIT_S(i, 1) = s;
    st::SCAT_FIT_VALUES(i, 1) = 6.0f * std::exp(-8.0f * s * s) + 2.0f;
  }
}

TEST_F(Scattering_Fit, StartVectorsAndPairCounts) {
  struct Case {
    int n, pairs, free;
    std::array<float, 10> start;
  };
  const Case cases[] = {
      {1, 1, 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {3, 2, 3, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0}},
      {4, 2, 4, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0}},
      {20, 5, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pp::Fit_Pairs(c.n), c.pairs) << c.n;
    EXPECT_EQ(pp::Fit_Free_Parameters(c.n), c.free) << c.n;
    const pp::Fit_Vector P = pp::Fit_Start(c.n);
    for (int j = 1; j <= 10; ++j) EXPECT_EQ(P(j), c.start[j - 1]) << c.n << " " << j;
  }
}

TEST_F(Scattering_Fit, ParametersBeyondTheFreeOnesHaveNoGradientAndKeepTheirStart) {
  for (int n : {3, 4, 20}) {
    Fit_Table(n);
    pp::Fit_N = n;
    for (int i = 1; i <= n; ++i) {
      pp::Fit_X(i) = st::SCAT_FIT_S(i, 1) * st::SCAT_FIT_S(i, 1);
      pp::Fit_Y(i) = st::SCAT_FIT_VALUES(i, 1);
    }
    pp::Fit_Vector G{};
    pp::Fit_Scattering_Gradient(pp::Fit_Start(n), G);
    for (int j = pp::Fit_Free_Parameters(n) + 1; j <= 10; ++j)
      EXPECT_EQ(G(j), 0.0f) << n << " " << j;
    pp::Fit_Vector P = pp::Fit_Start(n);
    pp::Minimise_Variable_Metric(P, 3, 10);
    for (int j = pp::Fit_Free_Parameters(n) + 1; j <= 10; ++j)
      EXPECT_EQ(P(j), 0.0f) << n << " " << j;
  }
}

TEST_F(Scattering_Fit, WhatIsStored) {
  struct Case {
    int n;
    bool constant_is_zero;
  };
  for (const Case c : {Case{3, true}, Case{4, true}, Case{20, false}}) {
    Fit_Table(c.n);
    st::SCAT_VALUES(11, 2, 1) = 8.0f;
    st::SCAT_VALUES(12, 2, 1) = 9.0f;
    st::SCAT_FP(2, 1) = 0.5f;
    st::SCAT_FPP(2, 1) = 0.25f;
    pp::Fit_Scattering_Table(2, c.n, 1);
    const auto v = [](int i) { return st::SCAT_VALUES(i, 2, 1); };
    if (c.constant_is_zero) {
      EXPECT_EQ(v(9), 0.0f) << c.n;
    }
    if (c.n == 3) {
      EXPECT_EQ(v(4), 0.0f);  // b2 stays 0: a2 is the constant
    }
    EXPECT_NEAR(v(10), v(1) + v(3) + v(5) + v(7) + v(9), 1.0e-5f * std::abs(v(10)) + 1.0e-6f);
    EXPECT_EQ(v(11), 8.0f);
    EXPECT_EQ(v(12), 9.0f);
    EXPECT_EQ(st::SCAT_FP(2, 1), 0.5f);
    EXPECT_EQ(st::SCAT_FPP(2, 1), 0.25f);
  }
}

TEST_F(Scattering_Fit, AVanishingA2IsStoredAsMinusOneMillionth) {
  struct Case {
    float a2, stored;
  };
  pp::Fit_Vector P{};
  for (const Case c : {Case{0.0f, -1.0e-6f}, Case{1.0e-10f, -1.0e-6f}, Case{-1.0e-10f, -1.0e-6f},
                       Case{2.0e-10f, 2.0e-10f}, Case{-3.0f, -3.0f}}) {
    P = pp::Fit_Vector{};
    P(1) = 1.0f;
    P(3) = c.a2;
    pp::Store_Fit_Coefficients(1, 1, P);
    EXPECT_EQ(st::SCAT_VALUES(3, 1, 1), c.stored) << c.a2;
    EXPECT_FLOAT_EQ(st::SCAT_VALUES(10, 1, 1), 1.0f + c.stored) << c.a2;
  }
  // With two points a2 is not free and keeps its start 0 through an
  // iteration.
  Fit_Table(2);
  pp::Fit_N = 2;
  for (int i = 1; i <= 2; ++i) {
    pp::Fit_X(i) = st::SCAT_FIT_S(i, 1) * st::SCAT_FIT_S(i, 1);
    pp::Fit_Y(i) = st::SCAT_FIT_VALUES(i, 1);
  }
  P = pp::Fit_Start(2);
  pp::Minimise_Variable_Metric(P, 1, 10);
  pp::Store_Fit_Coefficients(1, 1, P);
  EXPECT_EQ(st::SCAT_VALUES(3, 1, 1), -1.0e-6f);
}

// A table that the start already fits (one point, f(0) = 1 = a1) gives the
// minimiser no direction: the run stops with the table and the coefficient
// named, and nothing is stored.
TEST_F(Scattering_Fit, DegenerateFitStopsTheRun) {
  Fit_Table(1);
  st::SCAT_FIT_S(1, 1) = 0.0f;
  st::SCAT_FIT_VALUES(1, 1) = 1.0f;
  st::SCAT_VALUES(1, 2, 1) = 7.0f;
  test_support::captured().stops.clear();
  EXPECT_THROW(pp::Fit_Scattering_Table(2, 1, 1), test_support::Program_End);
  ASSERT_FALSE(test_support::captured().stops.empty());
  const std::string& stop = test_support::captured().stops.back();
  EXPECT_EQ(stop.rfind(" => The fit of the tabulated scattering factor 2 of pattern 1 gives coefficient ", 0), 0u)
      << stop;
  EXPECT_NE(stop.find(": give the factor by its coefficients"), std::string::npos) << stop;
  EXPECT_EQ(st::SCAT_VALUES(1, 2, 1), 7.0f);
}

TEST_F(Scattering_Fit, NoIterationsLeaveTheVector) {
  Fit_Table(20);
  pp::Fit_N = 20;
  pp::Fit_Vector P = pp::Fit_Start(20);
  const pp::Fit_Vector start = P;
  pp::Minimise_Variable_Metric(P, 0, 10);
  EXPECT_EQ(P, start);
}

}  // namespace
}  // namespace scattering_test
