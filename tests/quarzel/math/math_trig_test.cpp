// Circular functions in degrees, the polar angle and the Bessel functions.
// Values that single precision decides exactly are compared exactly; the
// others against values worked out by hand.  Agreement of the Bessel
// functions with an independent evaluation over whole ranges is checked by
// oracle_special.py.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quarzel/math/math_trig.h"

// The names of this file, apart from those of the tests compiled with it.
namespace math_trig_test {

namespace qm = quarzel::math;

namespace {

TEST(DegreeTrig, DirectFunctionsRoundTheDoubleResult) {
  EXPECT_EQ(qm::Cos_Deg(60.0f), 0.5f);
  EXPECT_EQ(qm::Sin_Deg(30.0f), 0.5f);
  EXPECT_EQ(qm::Cos_Deg(0.0f), 1.0f);
  // No reduction in degrees: cos(90) is cos(pi/2) of the double constant.
  EXPECT_EQ(qm::Cos_Deg(90.0f), 6.123234E-17f);
  EXPECT_EQ(qm::Cos_Deg(90.0), std::cos(90.0 * 0.017453292519943295));
  EXPECT_NEAR(qm::Tan_Deg(90.0f), 1.6331239E16f, 1.0E9f);
  EXPECT_EQ(qm::Tan_Deg(45.0f), static_cast<float>(std::tan(45.0 * 0.017453292519943295)));
  EXPECT_DOUBLE_EQ(qm::Sin_Deg(30.0), 0.5);
  EXPECT_DOUBLE_EQ(qm::Cos_Deg(-120.0), -0.5);
}

TEST(DegreeTrig, InverseFunctionsClampBeyondOne) {
  struct Case {
    float x;
    float acos_want;
    float asin_want;
  };
  const Case cases[] = {
      {1.0f, 0.0f, 90.0f},          // through the arc functions
      {-1.0f, 180.0f, -90.0f},      // through the arc functions
      {1.0000001f, 0.0f, 90.0f},    // clamped
      {-1.5f, 180.0f, -90.0f},      // clamped
      {2.0f, 0.0f, 90.0f},          // clamped
      {-2.0f, 180.0f, -90.0f},      // clamped
      {0.5f, 60.0f, 30.0f},
      {-0.5f, 120.0f, -30.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(qm::Acos_Deg(c.x), c.acos_want) << c.x;
    EXPECT_FLOAT_EQ(qm::Asin_Deg(c.x), c.asin_want) << c.x;
    EXPECT_DOUBLE_EQ(qm::Acos_Deg(static_cast<double>(c.x)), c.acos_want) << c.x;
    EXPECT_DOUBLE_EQ(qm::Asin_Deg(static_cast<double>(c.x)), c.asin_want) << c.x;
  }
  EXPECT_EQ(qm::Acos_Deg(1.0000001f), 0.0f);
  EXPECT_EQ(qm::Asin_Deg(-2.0f), -90.0f);
  EXPECT_EQ(qm::Acos_Deg(1.0000001), 0.0);
  // A NaN is not clamped.
  EXPECT_TRUE(std::isnan(qm::Acos_Deg(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(qm::Asin_Deg(std::numeric_limits<double>::quiet_NaN())));
}

TEST(DegreeTrig, ArcTangents) {
  EXPECT_FLOAT_EQ(qm::Atan_Deg(1.0f), 45.0f);
  EXPECT_DOUBLE_EQ(qm::Atan_Deg(-1.0), -45.0);
  // Ordinate first.
  EXPECT_FLOAT_EQ(qm::Atan2_Deg(1.0f, 0.0f), 90.0f);
  EXPECT_FLOAT_EQ(qm::Atan2_Deg(0.0f, -1.0f), 180.0f);
  EXPECT_EQ(qm::Atan2_Deg(0.0f, 0.0f), 0.0f);
  EXPECT_DOUBLE_EQ(qm::Atan2_Deg(-1.0, -1.0), -135.0);
  EXPECT_DOUBLE_EQ(qm::Atan2_Deg(0.0, 0.0), 0.0);
}

TEST(PolarAngle, QuadrantsAndDeadZone) {
  struct Case {
    float y, x, deg;
  };
  const Case cases[] = {
      {1.0f, 0.0f, 90.0f},    {0.0f, -1.0f, 180.0f}, {-1.0f, -1.0f, -135.0f},
      {5.0E-6f, 5.0E-6f, 0.0f}, {1.0f, 1.0f, 45.0f},   {-1.0f, 0.0f, -90.0f},
      {1.0f, -2.0f, 153.43495f}, {2.0f, 1.0f, 63.434948f}, {-3.0E-6f, 2.0f, -8.594367E-5f},
  };
  for (const Case& c : cases) {
    float a = -99.0f;
    qm::Polar_Angle(c.y, c.x, a, "D");
    EXPECT_NEAR(a, c.deg, 2.0E-5f * std::max(1.0f, std::fabs(c.deg))) << c.y << " " << c.x;
    double ad = -99.0;
    qm::Polar_Angle(static_cast<double>(c.y), static_cast<double>(c.x), ad, "D");
    EXPECT_NEAR(ad, c.deg, 2.0E-5 * std::max(1.0f, std::fabs(c.deg))) << c.y << " " << c.x;
  }
  // Without the fourth argument the angle is in radians; its value does not
  // matter.
  float r = 0.0f;
  qm::Polar_Angle(1.0f, 0.0f, r);
  EXPECT_EQ(r, 1.5707964f);
  qm::Polar_Angle(-1.0f, -1.0f, r, "");
  EXPECT_FLOAT_EQ(r, -135.0f);
  double rd = 0.0;
  qm::Polar_Angle(0.0, -1.0, rd);
  EXPECT_DOUBLE_EQ(rd, 3.141592653589793);
  // The dead zone is the single-precision 1.0E-5 in both forms.
  qm::Polar_Angle(9.9E-6, 9.9E-6, rd, "D");
  EXPECT_EQ(rd, 0.0);
  qm::Polar_Angle(1.0E-5, 1.0E-5, rd, "D");
  EXPECT_DOUBLE_EQ(rd, 45.0);
}

TEST(Bessel, SmallArgumentsAreExact) {
  for (float x : {0.0f, 9.99E-6f, -9.99E-6f, 1.0E-30f}) {
    EXPECT_EQ(qm::Bessel_J0(x), 1.0f) << x;
    EXPECT_EQ(qm::Bessel_J1(x), 0.0f) << x;
  }
  // J0(x) = 1 - x^2/4 + ...: just above the threshold the rational form runs.
  EXPECT_FLOAT_EQ(qm::Bessel_J0(1.0E-5f), 1.0f);
  EXPECT_NEAR(qm::Bessel_J1(1.0E-5f), 5.0E-6f, 1.0E-12f);
}

TEST(Bessel, ValuesAroundTheSwitchAtEight) {
  // Reference values J0(8) = 0.171650807, J1(8) = 0.234636347,
  // J0(7.9999995) and J1 from the Taylor step with J0' = -J1, J1' = J0 - J1/x.
  EXPECT_NEAR(qm::Bessel_J0(8.0f), 0.17165081f, 2.0E-7f);
  EXPECT_NEAR(qm::Bessel_J1(8.0f), 0.23463635f, 2.0E-7f);
  const float below = std::nextafter(8.0f, 0.0f);
  EXPECT_NEAR(qm::Bessel_J0(below), qm::Bessel_J0(8.0f), 3.0E-7f);
  EXPECT_NEAR(qm::Bessel_J1(below), qm::Bessel_J1(8.0f), 3.0E-7f);
  EXPECT_NEAR(qm::Bessel_J0(2.404825557695773f), 0.0f, 1.0E-7f);  // first zero
}

TEST(Bessel, ParityOfJ1AndJn) {
  for (float x : {0.3f, 2.0f, 7.5f, 8.0f, 12.25f, 60.0f}) {
    EXPECT_EQ(qm::Bessel_J1(-x), -qm::Bessel_J1(x)) << x;
    EXPECT_EQ(qm::Bessel_J0(-x), qm::Bessel_J0(x)) << x;
    EXPECT_EQ(qm::Bessel_Jn(0, x), qm::Bessel_J0(x)) << x;
    EXPECT_EQ(qm::Bessel_Jn(1, x), qm::Bessel_J1(x)) << x;
    EXPECT_EQ(qm::Bessel_Jn(1, -x), qm::Bessel_J1(-x)) << x;
  }
  EXPECT_EQ(qm::Bessel_Jn(2, 0.0f), 0.0f);
  EXPECT_EQ(qm::Bessel_Jn(3, -5.0f), -qm::Bessel_Jn(3, 5.0f));  // upward branch
  EXPECT_EQ(qm::Bessel_Jn(3, -2.0f), -qm::Bessel_Jn(3, 2.0f));  // downward branch
  EXPECT_EQ(qm::Bessel_Jn(4, -2.0f), qm::Bessel_Jn(4, 2.0f));
}

TEST(Bessel, IntegerOrdersOnBothBranches) {
  // J2(5) = 0.0465651163, J3(5) = 0.364831230 (upward recurrence);
  // J3(2) = 0.128943249, J4(2) = 0.0339957198, J10(1) = 2.63061512E-10
  // (downward recurrence).
  EXPECT_NEAR(qm::Bessel_Jn(2, 5.0f), 0.046565116f, 3.0E-7f);
  EXPECT_NEAR(qm::Bessel_Jn(3, 5.0f), 0.36483123f, 3.0E-7f);
  EXPECT_NEAR(qm::Bessel_Jn(3, 2.0f), 0.12894325f, 2.0E-7f);
  EXPECT_NEAR(qm::Bessel_Jn(4, 2.0f), 0.03399572f, 1.0E-7f);
  EXPECT_NEAR(qm::Bessel_Jn(10, 1.0f), 2.6306151E-10f, 1.0E-15f);
  // x equal to the order takes the downward branch: J2(2) = 0.352834029.
  EXPECT_NEAR(qm::Bessel_Jn(2, 2.0f), 0.35283403f, 2.0E-7f);
}

// Far below the order's scale the downward recurrence overflows single
// precision (j tox grows beyond 1E38 before the rescaling); the value is
// then the leading term (x/2)^n / n! of the power series, whose next term is
// smaller by x^2 / (4 (n + 1)).
TEST(Bessel, TinyArgumentsOfHigherOrdersAreFinite) {
  struct Case {
    int n;
    float x;
    float want;
  };
  const Case cases[] = {
      {2, 1.0E-13f, 1.25E-27f},              // (5E-14)^2 / 2
      {2, -1.0E-20f, 1.25E-41f},             // a subnormal result
      {3, 1.0E-12f, 2.0833333E-38f},         // (5E-13)^3 / 6
      {3, -1.0E-12f, -2.0833333E-38f},       // odd order, negative argument
      {4, 2.0E-11f, 0.0f},                   // (1E-11)^4 / 24 = 4.2E-46 rounds to 0
      {10, 1.0E-30f, 0.0f},
      {2, std::numeric_limits<float>::denorm_min(), 0.0f},
  };
  for (const Case& c : cases) {
    const float v = qm::Bessel_Jn(c.n, c.x);
    EXPECT_TRUE(std::isfinite(v)) << c.n << " " << c.x;
    EXPECT_NEAR(v, c.want, 1.0E-6f * std::fabs(c.want) + 2.0E-45f) << c.n << " " << c.x;
  }
  // Where the recurrence stays finite its value is kept: J2(1E-11) =
  // 1.25E-23 (1 - 2.1E-23).
  EXPECT_NEAR(qm::Bessel_Jn(2, 1.0E-11f), 1.25E-23f, 1.0E-29f);
  EXPECT_TRUE(std::isnan(qm::Bessel_Jn(2, std::numeric_limits<float>::quiet_NaN())));
}

TEST(Bessel, NegativeOrdersFollowTheReflection) {
  // J(-n)(x) = (-1)^n Jn(x): a negative order is not read as order 1.
  EXPECT_EQ(qm::Bessel_Jn(-2, 3.0f), qm::Bessel_Jn(2, 3.0f));
  EXPECT_EQ(qm::Bessel_Jn(-3, 3.0f), -qm::Bessel_Jn(3, 3.0f));
  EXPECT_EQ(qm::Bessel_Jn(-1, 0.5f), -qm::Bessel_J1(0.5f));
  EXPECT_EQ(qm::Bessel_Jn(-3, -7.0f), qm::Bessel_Jn(3, 7.0f));
}

}  // namespace

}  // namespace math_trig_test
