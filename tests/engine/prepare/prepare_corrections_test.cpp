// The correction formulas: cylinder absorption coefficients at a = 0, the
// extinction factor in its degenerate cases, and the incident-flux
// spectrum of a pattern with its flux factor.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/prepare/prepare_corrections.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"

namespace {

namespace st = engine::state;
namespace pp = engine::prepare;

TEST(Corrections, AbsorptionCoefficientsAtZero) {
  pp::Absorption_Coefficients(1, 0.0f);
  const float want[10] = {1.71133f,  -0.0927f,  1.697653f, -0.04582f, -0.02489f,
                          0.003045f, 0.01433902f, 0.351763f, 3.096631f, -0.00381535f};
  for (int i = 1; i <= 10; ++i) EXPECT_NEAR(pp::Absorption_Coef(1)(i), want[i - 1], 2e-6f) << i;
}

TEST(Corrections, ExtinctionDegenerateCases) {
  const pp::Extinction_Geometry g{2.0f, 0.5f, 0.0f, 0.7f};
  float y = -1.0f, dq = -1.0f, dr = -1.0f;
  pp::Extinction_Mosaic_Factor(1.2f, g, 0.3f, 0.4f, 3, y, &dq, &dr);
  EXPECT_EQ(y, 1.0f);
  EXPECT_EQ(dq, 0.0f);
  EXPECT_EQ(dr, 0.0f);

  // g3 = 0: y = 1/sqrt(1 + 2x).  Type 2 with p 1.5, g1 1, g2 1.5, q 1, r 1:
  // f = 1, h = 1/(1 + 1/1.5) = 0.6, x = 1 * 1 * 0.6 = 0.6.
  const pp::Extinction_Geometry g0{1.0f, 1.5f, 0.0f, 0.7f};
  pp::Extinction_Mosaic_Factor(1.5f, g0, 1.0f, 1.0f, 2, y);
  EXPECT_NEAR(y, 1.0f / std::sqrt(2.2f), 1e-6f);
  // Derivatives need not be asked for both.
  pp::Extinction_Mosaic_Factor(1.5f, g0, 1.0f, 1.0f, 2, y, nullptr, &dr);
  EXPECT_TRUE(std::isfinite(dr));
}

// q = 0 is no extinction, also with r = 0, and dy/dq is the slope of y
// from q = 0 on.
TEST(Corrections, ExtinctionWithZeroMosaicParameter) {
  const pp::Extinction_Geometry g{2.0f, 0.5f, 0.3f, 0.7f};
  for (int type : {1, 2}) {
    for (float r : {0.0f, 0.4f}) {
      float y = -1.0f, dq = -1.0f, dr = -1.0f;
      pp::Extinction_Mosaic_Factor(1.2f, g, 0.0f, r, type, y, &dq, &dr);
      EXPECT_EQ(y, 1.0f) << type << " " << r;
      EXPECT_EQ(dr, 0.0f);
      float y1 = 0.0f;
      const float step = 1e-4f;
      pp::Extinction_Mosaic_Factor(1.2f, g, step, r, type, y1);
      EXPECT_NEAR(dq, (y1 - 1.0f) / step, 2e-2f * std::abs(dq) + 1e-3f) << type << " " << r;
      if (r != 0.0f) {
        EXPECT_NEAR(dq, -2.0f * 1.2f / 0.5f, 1e-6f);
      }
    }
  }
}

class Flux : public ::testing::Test {
 protected:
  void SetUp() override {
    st::Cor(1) = 1;
    pp::Cor_Kind(1) = 0;
    pp::Cor_Count(1) = 3;
    const float x[3] = {1.0f, 2.0f, 4.0f}, y[3] = {10.0f, 20.0f, 30.0f};
    for (int i = 1; i <= 3; ++i) pp::Cor_Table_X(i, 1) = x[i - 1], pp::Cor_Table_Y(i, 1) = y[i - 1];
    st::Pattern_Param(9, 1) = 2.0f;
  }
  void TearDown() override {
    st::Cor(1) = 0;
    pp::Cor_Count(1) = 0;
    st::Pattern_Param(9, 1) = 0.0f;
  }
  static float flux(float lambda) {
    float f = 0.0f;
    pp::Incident_Flux(1, lambda, f);
    return f;
  }
};

TEST_F(Flux, HistogramInsideAndOutsideItsRange) {
  struct Case { float lambda, want; };
  for (Case c : {Case{1.5f, 15.0f}, Case{3.0f, 25.0f}, Case{2.0f, 20.0f}, Case{1.0f, 10.0f},
                 Case{0.5f, 5.0f},     // below: the first interval extrapolated
                 Case{4.0f, 30.0f},    // at the last abscissa
                 Case{6.0f, 40.0f}})   // beyond: the last interval extrapolated
    EXPECT_FLOAT_EQ(flux(c.lambda), c.want) << c.lambda;
  // A one-point histogram gives its value everywhere.
  pp::Cor_Count(1) = 1;
  for (float l : {0.5f, 1.0f, 7.0f}) EXPECT_FLOAT_EQ(flux(l), 10.0f);
}

TEST_F(Flux, PowerSeries) {
  st::Cor(1) = 2;
  pp::Cor_Count(1) = 1;
  for (float l : {0.5f, 1.0f, 3.0f}) EXPECT_FLOAT_EQ(flux(l), 10.0f);  // c1 alone
  pp::Cor_Count(1) = 3;  // 10 + 20 l + 30 l^2
  EXPECT_FLOAT_EQ(flux(0.5f), 10.0f + 10.0f + 7.5f);
  EXPECT_FLOAT_EQ(flux(2.0f), 10.0f + 40.0f + 120.0f);
}

TEST_F(Flux, FluxFactor) {
  float factor = 0.0f;
  // 0.5 * lambda^4 * P = 0.5 * 16 * 2 = 16, times the histogram at 3 (25).
  pp::Incident_Flux_Factor(1, 2.0f, 3.0f, factor);
  EXPECT_FLOAT_EQ(factor, 400.0f);
  st::Cor(1) = 2;
  pp::Cor_Kind(1) = 1;
  pp::Incident_Flux_Factor(1, 2.0f, 0.5f, factor);  // power series at 0.5: 27.5
  EXPECT_FLOAT_EQ(factor, 16.0f * 27.5f);
  pp::Cor_Kind(1) = 2;
  pp::Incident_Flux_Factor(1, 2.0f, 0.5f, factor);
  EXPECT_FLOAT_EQ(factor, 16.0f);
}

}  // namespace
