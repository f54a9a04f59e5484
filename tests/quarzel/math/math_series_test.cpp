// Debye functions, the Chebyshev evaluator and the error function.  The
// reference values of D_n come from a 30-digit quadrature of the defining
// integral; oracle_special.py compares whole ranges with an independent
// evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/math/math_series.h"
#include "quarzel/math/math_state.h"

// The names of this file, apart from those of the tests compiled with it.
namespace math_series_test {

namespace qm = quarzel::math;

namespace {

class DebyeSeries : public ::testing::Test {
 protected:
  void SetUp() override { qm::Clear_Math_Error(); }
  void TearDown() override { qm::Clear_Math_Error(); }
  static std::string message() { return std::string(plat::trimmed(qm::Error_Message)); }
};

TEST_F(DebyeSeries, DispatcherRejectsOrdersAndArguments) {
  struct Case {
    int n;
    double x;
    const char* msg;
  };
  const Case cases[] = {
      {0, 1.0, "The order for Debye function was ZERO!"},
      {-3, 1.0, "The order for Debye function was ZERO!"},
      {3, -7.0, "The argument is negative and less than 2Pi"},
      {1, -6.3, "The argument is negative and less than 2Pi"},
      {6, 7.0, "The argument was greater then 2Pi and the order >= 5!"},
  };
  for (const Case& c : cases) {
    qm::Clear_Math_Error();
    EXPECT_EQ(qm::Debye_Function(c.n, c.x), 0.0) << c.n << " " << c.x;
    EXPECT_TRUE(qm::Error_Flag);
    EXPECT_EQ(message(), c.msg);
    EXPECT_EQ(qm::Error_Message.size(), 150u);
    qm::Clear_Math_Error();
    EXPECT_EQ(qm::Debye_Function(c.n, static_cast<float>(c.x)), 0.0f);
    EXPECT_EQ(message(), c.msg);
  }
}

TEST_F(DebyeSeries, NegativeArgumentsTakeTheBernoulliSeries) {
  // D_2(-1) = 1.37454514229449595, D_7(-1) = 1.50144840530230460.
  EXPECT_EQ(qm::Debye_Function(2, -1.0), qm::DEBYEN(2, -1.0));
  EXPECT_NEAR(qm::Debye_Function(2, -1.0), 1.37454514229449595, 1.0E-15);
  EXPECT_NEAR(qm::Debye_Function(7, -1.0), 1.50144840530230460, 1.0E-15);
  // D_n(-x) = D_n(x) + n x / (n + 1).
  EXPECT_NEAR(qm::Debye_Function(1, -2.0), qm::DEBYE1(2.0) + 1.0, 1.0E-14);
  EXPECT_FALSE(qm::Error_Flag);
}

TEST_F(DebyeSeries, ChebyshevAndExponentialFormsAgainstQuadrature) {
  struct Case {
    int n;
    double x, want;
  };
  const Case cases[] = {
      {1, 1.0, 0.77750463411224827642},  {1, 4.0, 0.38814802129793784501},
      {1, 4.5, 0.35189418541425442405},  {1, 40.0, 0.041123351671205656557},
      {2, 1.0, 0.70787847562782928288},  {2, 10.0, 0.047971498020121871622},
      {3, 2.0, 0.44112847372762418113},  {3, 50.0, 0.00015585454565440389896},
      {4, 0.5, 0.81384569172034042516},  {4, 4.0, 0.15185461258672022043},
      {4, 30.0, 0.0001228951409207785451}, {3, 35.35, 0.00044102299277377673604},
      {3, 35.36, 0.00044064892749027685661},
  };
  for (const Case& c : cases) {
    // Orders 1 to 4 step xk down from xlim in their exponential sums, which
    // costs a few units of 1e-13 above x = 4.
    const double rtol = c.x <= 4.0 ? 2.0E-15 : 5.0E-13;
    EXPECT_NEAR(qm::Debye_Function(c.n, c.x), c.want, rtol * c.want) << c.n << " " << c.x;
    // The single-precision form rounds the double-precision result.
    const float xs = static_cast<float>(c.x);
    EXPECT_EQ(qm::Debye_Function(c.n, xs), static_cast<float>(qm::Debye_Function(c.n, static_cast<double>(xs))));
  }
  EXPECT_FALSE(qm::Error_Flag);
}

TEST_F(DebyeSeries, SmallAndLargeArgumentForms) {
  EXPECT_EQ(qm::DEBYE1(0.0), 1.0);
  EXPECT_EQ(qm::DEBYE2(0.0), 1.0);
  EXPECT_EQ(qm::DEBYE3(0.0), 1.0);
  EXPECT_EQ(qm::DEBYE4(0.0), 1.0);
  EXPECT_EQ(qm::DEBYE1(1.0E-8), ((1.0E-8 - 9.0) * 1.0E-8 + 36.0) / 36.0);
  // From xlim on no exponential term is added: D_1(1000) = pi^2 / 6000.
  EXPECT_EQ(qm::DEBYE1(1000.0), 1.0 / (1000.0 * 0.6079271018540267));
  EXPECT_NEAR(qm::DEBYE1(1000.0), 0.0016449340668482264365, 1.0E-18);
  // Beyond the underflow limits the result is 0.
  EXPECT_EQ(qm::DEBYE4(1.0E80), 0.0);
  EXPECT_EQ(qm::DEBYE3(1.0E103), 0.0);
  EXPECT_EQ(qm::DEBYE2(1.0E155), 0.0);
  EXPECT_GT(qm::DEBYE1(1.0E155), 0.0);
  // The Chebyshev form at 4 and the exponential sums just above meet.
  EXPECT_NEAR(qm::DEBYE1(4.0), qm::DEBYE1(std::nextafter(4.0, 5.0)), 1.0E-14);
  EXPECT_NEAR(qm::DEBYE4(4.0), qm::DEBYE4(std::nextafter(4.0, 5.0)), 1.0E-14);
  EXPECT_FALSE(qm::Error_Flag);
}

TEST_F(DebyeSeries, FixedOrderRoutinesRejectNegativeArguments) {
  double (*const fns[4])(double) = {qm::DEBYE1, qm::DEBYE2, qm::DEBYE3, qm::DEBYE4};
  for (int k = 0; k < 4; ++k) {
    qm::Clear_Math_Error();
    EXPECT_EQ(fns[k](-0.5), 0.0);
    EXPECT_TRUE(qm::Error_Flag);
    EXPECT_EQ(message(), "DEBYE" + std::to_string(k + 1) + " doesn't work with negative Argument");
  }
}

TEST_F(DebyeSeries, AnyOrderUpToTwoPi) {
  // D_5(2.5) = 0.303459134672506315, D_6(1.5) = 0.493728793367885301,
  // D_8(-2) = 2.14185300171409030; near the limit 2 pi, where the Bernoulli
  // series no longer converges fast: D_5(6.2) = 0.0394909678575533001,
  // D_5(-6.2) = 5.20615763452422011 (= D_5(6.2) + 5 x 6.2 / 6),
  // D_6(2 pi) = 0.0313964566030659988, D_1(-2 pi) = 3.40122550119828572.
  EXPECT_NEAR(qm::Debye_Function(5, 2.5), 0.303459134672506315, 1.0E-14);
  EXPECT_NEAR(qm::Debye_Function(5, 6.2), 0.0394909678575533001, 1.0E-15);
  EXPECT_NEAR(qm::Debye_Function(5, -6.2), 5.20615763452422011, 1.0E-14);
  EXPECT_NEAR(qm::DEBYEN(6, 6.283185307179586), 0.0313964566030659988, 1.0E-15);
  EXPECT_NEAR(qm::Debye_Function(1, -6.283185307179586), 3.40122550119828572, 1.0E-14);
  EXPECT_NEAR(qm::Debye_Function(6, 1.5), 0.493728793367885301, 1.0E-13);
  EXPECT_NEAR(qm::Debye_Function(8, -2.0), 2.14185300171409030, 1.0E-12);
  EXPECT_NEAR(qm::DEBYEN(3, 2.0), 0.44112847372762418113, 1.0E-13);
  // The limit 2 pi itself is inside the domain (no error).
  const double two_pi = 6.283185307179586;
  EXPECT_TRUE(std::isfinite(qm::DEBYEN(3, two_pi)));
  EXPECT_TRUE(std::isfinite(qm::Debye_Function(6, -two_pi)));
  EXPECT_FALSE(qm::Error_Flag);
  EXPECT_EQ(qm::DEBYEN(3, 6.3), 0.0);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(qm::Error_Message,
            plat::fixed("The absolute value of argument for DEBYEN was greater than 2PI ", 150));
  // Orders below 1 have no series (the denominators n + 2k can vanish).
  qm::Clear_Math_Error();
  EXPECT_EQ(qm::DEBYEN(-2, 1.0), 0.0);
  EXPECT_TRUE(qm::Error_Flag);
}

TEST_F(DebyeSeries, SuccessLeavesAnEarlierFailureStanding) {
  qm::Debye_Function(0, 1.0);
  ASSERT_TRUE(qm::Error_Flag);
  EXPECT_GT(qm::Debye_Function(1, 1.0), 0.0);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(message(), "The order for Debye function was ZERO!");
}

TEST(ChebyshevSeries, AllThreeBranchesSumTheSameSeries) {
  // 2/2 + T3(t) = 1 + 4 t^3 - 3 t, coefficient 0 at half weight.
  plat::FArray<double, 1> a({plat::Bounds{0, 3}});
  a(0) = 2.0;
  a(3) = 1.0;
  for (double t : {-1.0, -0.6, -0.3, 0.0, 0.3, 0.59, 0.6, 1.0}) {
    EXPECT_NEAR(qm::Chebyshev_Series(3, a, t), 1.0 + 4.0 * t * t * t - 3.0 * t, 1.0E-15) << t;
  }
  // Only the first n + 1 coefficients count.
  EXPECT_DOUBLE_EQ(qm::Chebyshev_Series(2, a, 0.6), 1.0);
  EXPECT_EQ(qm::Chebyshev_Series(-1, a, 0.6), 0.0);
  EXPECT_EQ(qm::Chebyshev_Series(-1, a, 0.2), 0.0);
  std::vector<double> b = {0.0, 1.0, 0.5};  // T1 + T2/2
  EXPECT_NEAR(qm::Chebyshev_Series(2, b, -0.75), -0.75 + 0.5 * (2 * 0.5625 - 1), 1.0E-15);
}

TEST(ErfFunction, LimitsOddnessAndValues) {
  EXPECT_EQ(qm::Erf_Function(0.0f), 0.0f);
  for (float x : {5.8f, 6.0f, 100.0f, 1.0E30f}) {
    EXPECT_EQ(qm::Erf_Function(x), 1.0f) << x;
    EXPECT_EQ(qm::Erf_Function(-x), -1.0f) << x;
  }
  for (float x : {1.0E-8f, 0.1f, 0.5f, 0.50001f, 1.0f, 2.5f, 4.0f, 4.0001f, 5.0f, 5.79f}) {
    EXPECT_EQ(qm::Erf_Function(-x), -qm::Erf_Function(x)) << x;
  }
  // erf(0.1) = 0.112462916, erf(0.5) = 0.520499878, erf(1) = 0.842700793,
  // erf(2.5) = 0.999593048.
  EXPECT_NEAR(qm::Erf_Function(0.1f), 0.11246292f, 1.0E-8f);
  EXPECT_NEAR(qm::Erf_Function(0.5f), 0.52049988f, 6.0E-8f);
  EXPECT_NEAR(qm::Erf_Function(1.0f), 0.84270079f, 6.0E-8f);
  EXPECT_NEAR(qm::Erf_Function(2.5f), 0.99959305f, 6.0E-8f);
  EXPECT_TRUE(std::isnan(qm::Erf_Function(std::nanf(""))));
}

}  // namespace

}  // namespace math_series_test
