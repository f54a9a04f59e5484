// Harmonics, cubic harmonics, radial integrals and spherical Bessel
// functions: values worked by hand, symmetry of the cubic harmonics, the
// point-group lists and their printout, and the domain and error cases.
// The function values over whole tables of orders and arguments are checked
// against scipy by oracle_harmonics.py.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/io.h"
#include "quarzel/scattering/harmonics.h"

// The names of this file, apart from those of the tests compiled with it.
namespace harmonics_test {

namespace qh = quarzel::harmonics;
using Dir = plat::FVec<float, 3>;

namespace {

Dir dir(float x, float y, float z) { return Dir{{x, y, z}}; }

constexpr double PI = 3.14159265358979323846;

}  // namespace

TEST(RealHarmonics, ValuesWorkedByHand) {
  struct Case {
    int l, m, p;
    Dir u;
    double want;
  } cases[] = {
      // y(0,0) whatever the parity and the direction, even the null one.
      {0, 0, 1, dir(0.2f, -0.3f, 0.1f), 0.28209478},
      {0, 0, -1, dir(0.0f, 0.0f, 0.0f), 0.28209478},
      // A direction of length 5 is scaled first: sqrt(3 / 4 pi) * 0.8.
      {1, 0, 1, dir(0.0f, 3.0f, 4.0f), std::sqrt(3.0 / (4.0 * PI)) * 0.8},
      {2, 0, 1, dir(0.0f, 0.0f, 1.0f), std::sqrt(5.0 / (4.0 * PI))},
      // The factor (-1)^m.
      {1, 1, 1, dir(1.0f, 0.0f, 0.0f), -std::sqrt(3.0 / (4.0 * PI))},
      {1, 1, -1, dir(0.0f, 2.0f, 0.0f), -std::sqrt(3.0 / (4.0 * PI))},
      // y(2,2,s) = sqrt(15 / 16 pi) * 2 x y / r^2 at (1, 1, 0) / sqrt 2.
      {2, 2, -1, dir(1.0f, 1.0f, 0.0f), std::sqrt(15.0 / (16.0 * PI)) * 2.0 * 0.5},
      // At a pole every harmonic with m > 0 is 0, and phi is taken as 0.
      {3, 1, 1, dir(0.0f, 0.0f, -2.0f), 0.0},
      {2, 2, 1, dir(0.0f, 0.0f, 1.0f), 0.0},
      // Sine harmonics with m = 0, orders outside 0..l, null directions.
      {3, 0, -1, dir(0.3f, 0.4f, 0.5f), 0.0},
      {2, 3, 1, dir(0.3f, 0.4f, 0.5f), 0.0},
      {2, -1, 1, dir(0.3f, 0.4f, 0.5f), 0.0},
      {1, 0, 1, dir(0.001f, 0.0f, 0.002f), 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "l=" << c.l << " m=" << c.m << " p=" << c.p);
    EXPECT_NEAR(qh::Real_Spherical_Harmonic(c.l, c.m, c.p, c.u), c.want, 2e-7);
  }
  EXPECT_NEAR(qh::Real_Spherical_Harmonic(1, 0, 1, dir(0, 3, 4)), 0.3908820, 1e-7);
  EXPECT_NEAR(qh::Real_Spherical_Harmonic(1, 1, 1, dir(1, 0, 0)), -0.4886025, 1e-7);
  EXPECT_FLOAT_EQ(qh::Real_Spherical_Harmonic_Angles(0, 0, 1, 37.0f, 12.0f), 0.2820948f);
  EXPECT_EQ(qh::Real_Spherical_Harmonic_Angles(0, 0, -1, 37.0f, 12.0f), 0.0f);
}

// A direction whose length is 1 but for rounding keeps its harmonic: its
// cosine just beyond +-1 is taken as the pole, not as outside the domain.
TEST(RealHarmonics, CosineJustBeyondOneIsThePole) {
  const double y20 = std::sqrt(5.0 / (4.0 * PI));
  EXPECT_NEAR(qh::Real_Spherical_Harmonic(2, 0, 1, dir(0.0f, 0.0f, 1.000009f)), y20, 2e-7);
  EXPECT_NEAR(qh::Real_Spherical_Harmonic(2, 0, 1, dir(0.0f, 0.0f, -1.000009f)), y20, 2e-7);
  EXPECT_NEAR(qh::Real_Spherical_Harmonic(1, 0, 1, dir(0.0f, 0.0f, -1.000009f)), -std::sqrt(3.0 / (4.0 * PI)), 2e-7);
  EXPECT_EQ(qh::Real_Spherical_Harmonic(2, 1, 1, dir(0.0f, 0.0f, 1.000009f)), 0.0f);
  // The Legendre function itself keeps its domain.
  EXPECT_EQ(qh::Assoc_Legendre(2, 0, 1.000009f), 0.0f);
  EXPECT_EQ(qh::Assoc_Legendre(2, 0, -1.5f), 0.0f);
  EXPECT_FLOAT_EQ(qh::Assoc_Legendre(2, 0, 1.0f), 1.0f);
  EXPECT_FLOAT_EQ(qh::Assoc_Legendre(2, 1, 0.6f), -3.0f * 0.6f * 0.8f);
  EXPECT_FLOAT_EQ(qh::Assoc_Legendre(3, 3, 0.6f), -15.0f * 0.8f * 0.8f * 0.8f);
}

TEST(RealHarmonics, DensityNormalised) {
  const Dir u = dir(0.3f, -0.2f, 0.7f);
  EXPECT_NEAR(qh::Real_Harmonic_Normalized(0, 0, 1, u), 1.0 / (4.0 * PI), 2e-8);
  EXPECT_EQ(qh::Real_Harmonic_Normalized(11, 0, 1, u), 0.0f);
  EXPECT_EQ(qh::Real_Harmonic_Normalized(10, 11, 1, u), 0.0f);
  EXPECT_EQ(qh::Real_Harmonic_Normalized(4, -2, 1, u), 0.0f);
  EXPECT_EQ(qh::Real_Harmonic_Normalized(4, 0, -1, u), 0.0f);
  // Cosine and sine harmonics take the factors of their own columns: at l = 3,
  // m = 3 they are 0.71929145 and 0.71929127.
  EXPECT_NEAR(qh::Real_Harmonic_Normalized(3, 3, 1, u) / qh::Real_Spherical_Harmonic(3, 3, 1, u), 0.71929145, 2e-7);
  EXPECT_NEAR(qh::Real_Harmonic_Normalized(3, 3, -1, u) / qh::Real_Spherical_Harmonic(3, 3, -1, u), 0.71929127,
              2e-7);
}

TEST(CubicHarmonics, DegreesAndSelectors) {
  const Dir u = dir(0.31f, -0.57f, 0.76f);
  EXPECT_EQ(qh::Cubic_Harmonic(4, 1, u), qh::Cubic_Harmonic(4, 2, u));
  EXPECT_NE(qh::Cubic_Harmonic(6, 1, u), qh::Cubic_Harmonic(6, 2, u));
  EXPECT_EQ(qh::Cubic_Harmonic(6, 2, u), qh::Cubic_Harmonic(6, 7, u));
  EXPECT_FLOAT_EQ(qh::Cubic_Harmonic(0, 3, u), 0.28209478f);
  for (int l : {-4, 1, 2, 5, 11, 13, 22}) EXPECT_EQ(qh::Cubic_Harmonic(l, 1, u), 0.0f) << l;
  EXPECT_NE(qh::Cubic_Harmonic(12, 1, u), 0.0f);
  EXPECT_EQ(qh::Cubic_Harmonic_Angles(12, 1, 40.0f, 20.0f), 0.0f);
  // K(4) = 0.7637626 y40 + 0.6454972 y44, worked from the closed forms
  // y40 = 3/16 sqrt(1/pi) (35 z^4 - 30 z^2 + 3) and
  // y44 = 3/16 sqrt(35/pi) (x^4 - 6 x^2 y^2 + y^4) on the unit sphere.
  const Dir e = dir(0.6f, 0.0f, 0.8f);
  const double y40 = 3.0 / 16.0 * std::sqrt(1.0 / PI) * (35 * 0.4096 - 30 * 0.64 + 3);
  const double y44 = 3.0 / 16.0 * std::sqrt(35.0 / PI) * 0.1296;
  EXPECT_NEAR(qh::Cubic_Harmonic(4, 1, e), 0.7637626 * y40 + 0.6454972 * y44, 1e-6);
  // The angle form agrees with the direction form: theta = acos(0.8),
  // phi = 0 for the direction e.
  for (int l : {3, 4, 6, 7, 8, 9, 10}) {
    for (int j : {1, 2}) {
      const float th = static_cast<float>(std::acos(0.76 / std::sqrt(0.31 * 0.31 + 0.57 * 0.57 + 0.76 * 0.76)) *
                                          180.0 / PI);
      const float ph = static_cast<float>(std::atan2(-0.57, 0.31) * 180.0 / PI);
      EXPECT_NEAR(qh::Cubic_Harmonic_Angles(l, j, th, ph), qh::Cubic_Harmonic(l, j, u), 2e-5) << l << " " << j;
    }
  }
}

// Every combination is invariant under the three-fold rotation about
// (1, 1, 1) and the two-fold rotations about the axes; K(6, 2) changes sign
// under the four-fold rotation about z, K(4) does not.
TEST(CubicHarmonics, TetrahedralInvariance) {
  const Dir u = dir(0.23f, -0.61f, 0.758f);
  const int degrees[][2] = {{0, 1}, {3, 1},  {4, 1},  {6, 1},  {6, 2},  {7, 1},  {8, 1},
                            {9, 1}, {9, 2},  {10, 1}, {10, 2}, {12, 1}, {12, 2}, {14, 1},
                            {16, 1}, {16, 2}, {18, 1}, {18, 2}, {20, 1}, {20, 2}};
  for (const auto& lj : degrees) {
    const int l = lj[0], j = lj[1];
    const float k = qh::Cubic_Harmonic(l, j, u);
    const float tol = 1e-5f * (1.0f + std::fabs(k)) * (1.0f + 0.2f * l);
    EXPECT_NEAR(qh::Cubic_Harmonic(l, j, dir(u(2), u(3), u(1))), k, tol) << l << "," << j;
    EXPECT_NEAR(qh::Cubic_Harmonic(l, j, dir(u(3), u(1), u(2))), k, tol) << l << "," << j;
    EXPECT_NEAR(qh::Cubic_Harmonic(l, j, dir(u(1), -u(2), -u(3))), k, tol) << l << "," << j;
    EXPECT_NEAR(qh::Cubic_Harmonic(l, j, dir(-u(1), -u(2), u(3))), k, tol) << l << "," << j;
    if (l >= 12) {  // the full cubic group
      EXPECT_NEAR(qh::Cubic_Harmonic(l, j, dir(-u(2), u(1), u(3))), k, tol) << l << "," << j;
    }
  }
  EXPECT_NEAR(qh::Cubic_Harmonic(6, 2, dir(-u(2), u(1), u(3))), -qh::Cubic_Harmonic(6, 2, u), 1e-5);
  EXPECT_NEAR(qh::Cubic_Harmonic(4, 1, dir(-u(2), u(1), u(3))), qh::Cubic_Harmonic(4, 1, u), 1e-5);
}

TEST(CubicHarmonics, PointGroupLists) {
  struct Case {
    const char* group;
    std::vector<std::pair<int, int>> pairs;
  } cases[] = {
      {"23", {{0, 1}, {3, 1}, {4, 1}, {6, 1}, {6, 2}, {7, 1}, {8, 1}, {9, 1}, {9, 2}, {10, 1}, {10, 2}}},
      {"m3", {{0, 1}, {4, 1}, {6, 1}, {6, 2}, {8, 1}, {10, 1}, {10, 2}}},
      {"432", {{0, 1}, {4, 1}, {6, 1}, {8, 1}, {9, 2}, {10, 1}}},
      {"-43m", {{0, 1}, {3, 1}, {4, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}}},
      {"m3m", {{0, 1}, {4, 1}, {6, 1}, {8, 1}, {10, 1}}},
      {"m3m   ", {{0, 1}, {4, 1}, {6, 1}, {8, 1}, {10, 1}}},
  };
  for (const Case& c : cases) {
    plat::FArray<int, 2> pairs(2, 11);
    int count = -1;
    qh::Error_Flag = true;
    qh::pikout_lj_cubic(c.group, pairs, count);
    EXPECT_FALSE(qh::Error_Flag) << c.group;
    ASSERT_EQ(count, static_cast<int>(c.pairs.size())) << c.group;
    for (int k = 1; k <= count; ++k) {
      EXPECT_EQ(pairs(1, k), c.pairs[static_cast<std::size_t>(k - 1)].first) << c.group << " pair " << k;
      EXPECT_EQ(pairs(2, k), c.pairs[static_cast<std::size_t>(k - 1)].second) << c.group << " pair " << k;
    }
  }
  // Leading blanks, capitals and other spellings are refused; the outputs
  // stay as they were.
  for (const char* bad : {" m3m", "M3M", "m-3m", "", "4/m-32/m"}) {
    plat::FArray<int, 2> pairs(2, 11);
    pairs.fill(-3);
    int count = 99;
    qh::pikout_lj_cubic(bad, pairs, count, 0);
    EXPECT_TRUE(qh::Error_Flag) << bad;
    EXPECT_EQ(qh::Error_Message,
              std::string(" Wrong cubic point group passed to subroutine: pikout_lj_cubic ") + std::string(87, ' '));
    EXPECT_EQ(count, 99);
    EXPECT_EQ(pairs(1, 1), -3);
  }
  // An array too small for the list is refused, not overrun.
  plat::FArray<int, 2> small(2, 6);
  small.fill(-3);
  int count = 99;
  qh::pikout_lj_cubic("23", small, count);
  EXPECT_TRUE(qh::Error_Flag);
  EXPECT_EQ(count, 99);
  EXPECT_EQ(small(1, 1), -3);
  qh::Clear_Harmonics_Error();
  EXPECT_FALSE(qh::Error_Flag);
  EXPECT_EQ(qh::Error_Message, std::string(150, ' '));
}

TEST(CubicHarmonics, PointGroupPrintout) {
  const int unit = 47;
  ASSERT_EQ(plat::io::open(unit, {"", plat::io::Status::Scratch}), 0);
  plat::FArray<int, 2> pairs(2, 11);
  int count = 0;
  qh::pikout_lj_cubic("m3m", pairs, count, unit);
  qh::pikout_lj_cubic("-43m", pairs, count, unit);
  qh::pikout_lj_cubic("m3", pairs, count, 0);  // not printed
  plat::io::rewind(unit);
  std::vector<std::string> lines;
  std::string r;
  while (plat::io::read_record(unit, r) == 0) lines.push_back(r);
  plat::io::close(unit);
  const std::vector<std::string> want = {
      " => Allowed cubic harmonics for point group < Oh, m3m >",
      " => Five coefficients",
      "  (  0  1)  (  4  1)  (  6  1)  (  8  1)  ( 10  1)",
      " => Allowed cubic harmonics for point group < Td, -43m >",
      " => Eight coefficients",
      "  (  0  1)  (  3  1)  (  4  1)  (  6  1)  (  7  1)  (  8  1)  (  9  1)  ( 10  1)",
  };
  EXPECT_EQ(lines, want);
}

TEST(RadialIntegrals, SlaterValues) {
  // (-1, 0): 1 / (z^2 + k^2); (2, 0, 2, 0): 4! / 2^5.
  EXPECT_FLOAT_EQ(qh::Slater_Radial_Integral(-1, 0, 1.5f, 2.0f), 1.0f / 6.25f);
  EXPECT_FLOAT_EQ(qh::Slater_Radial_Integral(2, 0, 2.0f, 0.0f), 0.75f);
  // (1, 1): integral of r^3 e^{-zr} j1(kr) = 8 z k / (z^2 + k^2)^3.
  EXPECT_FLOAT_EQ(qh::Slater_Radial_Integral(1, 1, 2.0f, 1.0f), 16.0f / 125.0f);
  EXPECT_EQ(qh::Slater_Radial_Integral(1, 3, 2.0f, 1.0f), 0.0f);
  EXPECT_EQ(qh::Slater_Radial_Integral(-2, 0, 2.0f, 1.0f), 0.0f);
  EXPECT_EQ(qh::Slater_Radial_Integral(3, -1, 2.0f, 1.0f), 0.0f);
  // Degrees where l! and (2l + 2) l! leave the 32-bit range: with z = k = 1,
  // I(l - 1) = l! / 2 and I(l) = (2l + 2) l! / 4.
  EXPECT_FLOAT_EQ(qh::Slater_Radial_Integral(12, 13, 1.0f, 1.0f), 6227020800.0f / 2.0f);
  EXPECT_FLOAT_EQ(qh::Slater_Radial_Integral(12, 12, 1.0f, 1.0f), 26.0f * 479001600.0f / 4.0f);
  EXPECT_FLOAT_EQ(qh::Slater_Radial_Integral(14, 14, 1.0f, 1.0f), 30.0f * 87178291200.0f / 4.0f);
}

TEST(SphericalBessel, StartOrders) {
  qh::Clear_Harmonics_Error();
  EXPECT_EQ(qh::Bessel_Start_Order(1.0, 200), 105);
  EXPECT_EQ(qh::Bessel_Start_Order(-1.0, 200), 105);
  EXPECT_EQ(qh::Bessel_Start_Order_Digits(1.0, 10, 15), 25);
  EXPECT_FALSE(qh::Error_Flag);
  // At x = 0 every order above 0 vanishes: a clear error and a defined order.
  EXPECT_EQ(qh::Bessel_Start_Order(0.0, 200), 1);
  EXPECT_TRUE(qh::Error_Flag);
  qh::Clear_Harmonics_Error();
  EXPECT_EQ(qh::Bessel_Start_Order_Digits(0.0, 10, 15), 20);
  EXPECT_TRUE(qh::Error_Flag);
  qh::Clear_Harmonics_Error();
  EXPECT_TRUE(std::isnan(qh::Bessel_Envelope(5, std::nan(""))));
  for (double bad : {std::nan(""), HUGE_VAL, -3.0E12}) {
    EXPECT_EQ(qh::Bessel_Start_Order(bad, 200), 1) << bad;
    EXPECT_TRUE(qh::Error_Flag);
    qh::Clear_Harmonics_Error();
  }
}

TEST(SphericalBessel, OrdersReturned) {
  const double sentinel = -77.0;
  {
    // Order 200 at x = 1: only the orders up to 105 are returned.
    std::vector<double> sj(201, sentinel), dj(201, sentinel);
    int nm = -1;
    qh::Spherical_Bessel(200, 1.0, nm, sj, dj);
    EXPECT_EQ(nm, 105);
    EXPECT_NEAR(sj[0], std::sin(1.0), 1e-15);
    EXPECT_NEAR(sj[1], std::sin(1.0) - std::cos(1.0), 1e-15);
    EXPECT_NE(sj[105], sentinel);
    for (std::size_t k = 106; k <= 200; ++k) {
      EXPECT_EQ(sj[k], sentinel) << k;
      EXPECT_EQ(dj[k], sentinel) << k;
    }
  }
  {
    // Order 0 writes sj(0), sj(1) and dj(0) only.
    std::vector<double> sj(3, sentinel), dj(3, sentinel);
    int nm = -1;
    qh::Spherical_Bessel(0, 2.0, nm, sj, dj);
    EXPECT_EQ(nm, 0);
    EXPECT_NEAR(sj[0], std::sin(2.0) / 2.0, 1e-16);
    EXPECT_NEAR(sj[1], (std::sin(2.0) / 2.0 - std::cos(2.0)) / 2.0, 1e-16);
    EXPECT_NEAR(dj[0], (std::cos(2.0) - std::sin(2.0) / 2.0) / 2.0, 1e-16);
    EXPECT_EQ(dj[1], sentinel);
    EXPECT_EQ(sj[2], sentinel);
  }
  {
    // At x = 0: j0 = 1, j1' = 1/3, all else 0.
    std::vector<double> sj(5, sentinel), dj(5, sentinel);
    int nm = -1;
    qh::Spherical_Bessel(4, 0.0, nm, sj, dj);
    EXPECT_EQ(nm, 4);
    EXPECT_EQ(sj, (std::vector<double>{1.0, 0.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(dj, (std::vector<double>{0.0, 1.0 / 3.0, 0.0, 0.0, 0.0}));
  }
  {
    // Arrays too short for the order: an error, nothing written.
    qh::Clear_Harmonics_Error();
    std::vector<double> sj(4, sentinel), dj(6, sentinel);
    int nm = 3;
    qh::Spherical_Bessel(4, 1.5, nm, sj, dj);
    EXPECT_EQ(nm, -1);
    EXPECT_TRUE(qh::Error_Flag);
    EXPECT_EQ(sj, std::vector<double>(4, sentinel));
    qh::Clear_Harmonics_Error();
  }
}

}  // namespace harmonics_test
