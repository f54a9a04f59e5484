// Time-of-flight peak shapes: the special functions at the values worked
// out by hand, the overflow-free product, the switch of the Lorentzian
// part, the guards, the coincident decays of the moderator pulse, unit area,
// and every derivative against a central finite difference of the value.
#include "quarzel/profiles/tof_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <complex>
#include <cstring>
#include <cstdint>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "quarzel/profiles/tof_state.h"

namespace ts = quarzel::tof_shapes;

namespace {

class TofShapes : public ::testing::Test {
 protected:
  void SetUp() override { ts::Tof_Lorentz_Flag = false; }
  void TearDown() override { ts::Tof_Lorentz_Flag = false; }
};

// One set of shape arguments; the fields line up with the derivatives.
struct Args {
  float dt, d, alpha, beta, h, eta, kappa, f;
};

float gauss_value(const Args& a, ts::Tof_Shape_Derivs* d = nullptr) {
  float v = 0.0f;
  ts::Tof_Peak_Gauss(a.dt, a.alpha, a.beta, a.h, a.eta, v, d);
  return v;
}

float voigt_value(const Args& a, ts::Tof_Shape_Derivs* d = nullptr) {
  float v = 0.0f;
  ts::Tof_Peak_Voigt(a.dt, a.d, a.alpha, a.beta, a.h, a.eta, a.kappa, a.f, v, d);
  return v;
}

// Central difference of value(args) in the field picked by `field`, with a
// step that is rel of the field (or abs when that is larger).
double central_difference(const std::function<float(const Args&)>& value, Args a, float Args::*field,
                          double rel, double abs_step) {
  const float x = a.*field;
  const double step = std::max(std::fabs(x) * rel, abs_step);
  Args up = a, down = a;
  up.*field = static_cast<float>(x + step);
  down.*field = static_cast<float>(x - step);
  return (static_cast<double>(value(up)) - value(down)) / (static_cast<double>(up.*field) - down.*field);
}

// Integral of value over dt by Simpson's rule on [lo, hi] with n (even)
// intervals.
double simpson(const std::function<float(float)>& value, double lo, double hi, int n) {
  const double step = (hi - lo) / n;
  double s = value(static_cast<float>(lo)) + value(static_cast<float>(hi));
  for (int i = 1; i < n; ++i) s += (i % 2 ? 4.0 : 2.0) * value(static_cast<float>(lo + i * step));
  return s * step / 3.0;
}

// Integral over [-l, l]: fine steps over the peak, coarse ones in the tails.
double area(const std::function<float(float)>& value, double l) {
  return simpson(value, -l, -300.0, 1000) + simpson(value, -300.0, 1500.0, 12000) +
         simpson(value, 1500.0, l, 1000);
}

// The mass of a Lorentzian of FWHM h beyond |x| > l.
double lorentz_tail(double h, double l) { return 1.0 - 2.0 / M_PI * std::atan(2.0 * l / h); }

}  // namespace

TEST_F(TofShapes, ErfcAtWorkedValuesAndOddSymmetry) {
  // exp(-1.26551223 + 1.00002368 + ... + 0.17087277) = exp(3.0E-8).
  EXPECT_NEAR(ts::Erfc_Approx_DP(0.0), 1.00000003, 1.0E-9);
  EXPECT_NEAR(ts::Erfc_Approx(1.0f), 0.1572992f, 1.5E-8f);
  EXPECT_NEAR(ts::Erfc_Approx_DP(1.0), 0.1572992, 1.0E-7);
  for (float x : {0.25f, 0.5f, 1.0f, 1.7f, 3.3f, 6.0f}) {
    EXPECT_EQ(ts::Erfc_Approx(-x), 2.0f - ts::Erfc_Approx(x)) << x;
    EXPECT_EQ(ts::Erfc_Approx_DP(-x), 2.0 - ts::Erfc_Approx_DP(x)) << x;
    EXPECT_EQ(ts::Erfc_Deriv(-x), ts::Erfc_Deriv(x)) << x;
  }
  EXPECT_NEAR(ts::Erfc_Deriv_DP(0.0), -1.128379167096, 1.0E-15);
  EXPECT_NEAR(ts::Erfc_Deriv(0.0f), -1.1283792f, 1.0E-7f);
}

TEST_F(TofShapes, ScaledExponentialIntegralAtWorkedValues) {
  const std::complex<double> at0 = ts::Exp_Integral_E1({0.0, 0.0});
  EXPECT_EQ(at0.real(), 1.0E300);
  EXPECT_EQ(at0.imag(), 0.0);
  // Series branch.
  EXPECT_NEAR(ts::Exp_Integral_E1({1.0, 0.0}).real(), 0.596347, 1.0E-6);
  // Continued fraction.
  const std::complex<double> at15 = ts::Exp_Integral_E1({15.0, 0.0});
  EXPECT_NEAR(at15.real(), 0.0627203, 1.0E-7);
  EXPECT_EQ(at15.imag(), 0.0);
  // Series branch left of the origin.
  const std::complex<double> atm15 = ts::Exp_Integral_E1({-15.0, 0.0});
  EXPECT_NEAR(atm15.real(), -0.0718735, 1.0E-7);
  EXPECT_NEAR(atm15.imag(), -9.61E-7, 0.01E-7);
  // Continued fraction with the correction -i pi exp(z).
  const std::complex<double> atm25 = ts::Exp_Integral_E1({-25.0, 0.0});
  EXPECT_NEAR(atm25.real(), -0.0417465, 1.0E-7);
  EXPECT_NEAR(atm25.imag(), -4.36E-11, 0.01E-11);
}

// The pair form gives each value of the single one to the bit, whichever
// branches the two take (both the fraction, both the series, one of each,
// the origin), as the back-to-back exponentials give them: z = alpha dt +
// i alpha H/2 and -beta dt + i beta H/2.
TEST_F(TofShapes, ExponentialIntegralPairsEqualSingles) {
  const auto same = [](std::complex<double> x, std::complex<double> y) {
    return std::memcmp(&x, &y, sizeof x) == 0;
  };
  for (const double alpha : {0.05, 0.4, 3.0})
    for (const double beta : {0.03, 0.2, 1.5})
      for (const double h : {0.0, 0.7, 9.0, 40.0})
        for (double dt = -120.0; dt <= 120.0; dt += 7.3) {
          const std::complex<double> a(alpha * dt, 0.5 * alpha * h), b(-beta * dt, 0.5 * beta * h);
          std::complex<double> ea, eb;
          ts::Exp_Integral_E1_Pair(a, b, ea, eb);
          EXPECT_TRUE(same(ea, ts::Exp_Integral_E1(a))) << a;
          EXPECT_TRUE(same(eb, ts::Exp_Integral_E1(b))) << b;
        }
  std::complex<double> e0, e1;
  ts::Exp_Integral_E1_Pair({0.0, 0.0}, {30.0, 2.0}, e0, e1);
  EXPECT_EQ(e0.real(), 1.0E300);
  EXPECT_TRUE(same(e1, ts::Exp_Integral_E1({30.0, 2.0})));
}

// The real-over-complex quotient of the continued fraction gives the very
// parts of the language's complex division, inside its range (where it is
// done in line) and outside it (where it hands over).
TEST_F(TofShapes, RealOverComplexMatchesTheComplexDivisionBitForBit) {
  using C = std::complex<double>;
  auto same = [](double a, C w) {
    const C mine = ts::Real_Over(a, w);
    const C theirs = C(a, 0.0) / w;
    auto eq = [](double x, double y) {
      return (std::isnan(x) && std::isnan(y)) || std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
    };
    return eq(mine.real(), theirs.real()) && eq(mine.imag(), theirs.imag());
  };
  const double big = 0x1p200, small = 0x1p-200;
  const std::vector<std::pair<double, C>> table = {
      {1.0, {3.0, 4.0}},          {7.0, {-3.0, 4.0}},       {120.0, {15.0, -1.0E-3}},
      {1.0, {1.0E-3, 25.0}},      {2.0, {-0.5, -0.5}},      {3.0, {1.0, 1.0}},
      {1.0, {big, big}},          {1.0, {small, small}},    {big, {1.0, 2.0}},
      {small, {1.0, 2.0}},        {1.0, {4.0 * big, 1.0}},  {1.0, {1.0, 0.25 * small}},
      {1.0, {15.0, 0.0}},         {1.0, {0.0, 15.0}},       {1.0, {-0.0, 2.0}},
      {1.0, {1.0E300, 1.0E300}},  {1.0, {1.0E-300, 1.0}},   {1.0E-310, {1.0, 1.0}},
      {1.0, {0.0, 0.0}},          {0.0, {2.0, 3.0}},        {-4.0, {2.0, 3.0}},
      {1.0, {std::numeric_limits<double>::infinity(), 1.0}},
      {1.0, {std::numeric_limits<double>::quiet_NaN(), 1.0}}};
  for (const auto& [a, w] : table) EXPECT_TRUE(same(a, w)) << a << " / " << w;
  // The arguments of the continued fraction: k / (z + t) for k up to 120
  // and z + t across the complex plane, with parts of very different size.
  std::uint64_t state = 12345;
  auto uniform = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1p-53;
  };
  int differ = 0;
  for (int i = 0; i < 200000; ++i) {
    const double a = 1.0 + std::floor(120.0 * uniform());
    const double re = (uniform() - 0.5) * std::pow(10.0, 12.0 * uniform() - 4.0);
    const double im = (uniform() - 0.5) * std::pow(10.0, 12.0 * uniform() - 4.0);
    if (!same(a, C(re, im))) ++differ;
  }
  EXPECT_EQ(differ, 0);
}

TEST_F(TofShapes, OverflowFreeProductSplitsLargeExponents) {
  struct Case {
    double u;
    int n;
  };
  for (const Case c : {Case{1000.0, 3}, Case{499.0, 1}, Case{500.0, 2}, Case{-800.0, 1}, Case{0.0, 1},
                       Case{2000.0, 6}}) {
    const ts::Exp_Split s = ts::Split_Exponential(c.u);
    EXPECT_EQ(s.n, c.n) << c.u;
    EXPECT_DOUBLE_EQ(s.e, std::exp(c.u / c.n)) << c.u;
  }
  // exp(1000) alone overflows; times 1.0E-300 it is exp(1000 - 690.78).
  const double p = ts::Exp_Split_Product(ts::Split_Exponential(1000.0), 1.0E-300);
  EXPECT_TRUE(std::isfinite(p));
  EXPECT_NEAR(p / std::exp(1000.0 - 300.0 * std::log(10.0)), 1.0, 1.0E-12);
}

// A refinement that diverges hands the shapes offsets and decays beyond any
// peak: u of 1.0E12 or more asks for 2^31 - 1 factors.  The product is
// 0, infinite or not a number after the first factor and stays so, and
// the shapes end at once with what the whole product gives.
TEST_F(TofShapes, HugeExponentsEndAtOnce) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double u, factor;
    double product;  // exp(u) factor; NaN for 0 x infinity
  };
  for (const Case c : {Case{1.0E12, 1.0E-300, inf}, Case{1.0E12, 0.0, 0.0}, Case{inf, 0.5, inf},
                       Case{inf, 0.0, std::nan("")}}) {
    const double p = ts::Exp_Split_Product(ts::Split_Exponential(c.u), c.factor);
    if (std::isnan(c.product))
      EXPECT_TRUE(std::isnan(p)) << c.u << " " << c.factor;
    else
      EXPECT_EQ(p, c.product) << c.u << " " << c.factor;
  }
  // An offset of 1.0E12 microseconds (u of 1.0E11 and 1.0E12): erfc(y) is 0
  // where exp(u) overflows, and exp(v) is 0; the shape and its Gaussian
  // slopes are 0.
  ts::Tof_Shape_Derivs d;
  for (const Args& a : {Args{1.0E12f, 1.0f, 0.1f, 0.02f, 20.0f, 0.0f, 0.0f, 0.0f},
                        Args{1.0E12f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}}) {
    EXPECT_EQ(gauss_value(a, &d), 0.0f) << a.alpha;
    EXPECT_EQ(d.d_alpha, 0.0f);
    EXPECT_EQ(d.d_dt, 0.0f);
  }
}

TEST_F(TofShapes, EtaMattersOnlyWithTheLorentzianPart) {
  const Args a{15.0f, 1.8f, 0.2f, 0.03f, 12.0f, 0.3f, 20.0f, 1.1f};
  Args b = a;
  b.eta = 0.8f;
  for (auto shape : {gauss_value, voigt_value}) {
    ts::Tof_Lorentz_Flag = false;
    ts::Tof_Shape_Derivs d;
    d.d_eta = 99.0f;
    const float off_a = shape(a, &d);
    EXPECT_EQ(d.d_eta, 0.0f);
    EXPECT_EQ(shape(b, nullptr), off_a);
    ts::Tof_Lorentz_Flag = true;
    Args g = a, l = a;
    g.eta = 0.0f;
    l.eta = 1.0f;
    // eta 0 is the Gaussian part alone; the value is linear in eta with
    // slope L - G.
    EXPECT_NEAR(shape(g, nullptr), off_a, 1.0E-7f * off_a);
    const float vg = shape(g, nullptr), vl = shape(l, nullptr);
    EXPECT_NEAR(shape(a, &d), vg + a.eta * (vl - vg), 2.0E-6f * vl);
    EXPECT_NEAR(d.d_eta, vl - vg, 2.0E-6f * vl);
  }
}

TEST_F(TofShapes, NoGaussianSlopesWhereTheGaussianPartVanishes) {
  // Far on the rising side the Gaussian part is below 1.0E-30.
  ts::Tof_Shape_Derivs d;
  d.d_alpha = d.d_beta = d.d_dt = d.d_fwhm = 7.0f;
  gauss_value({-2000.0f, 0.0f, 0.2f, 0.03f, 12.0f, 0.3f, 0.0f, 0.0f}, &d);
  EXPECT_EQ(d.d_alpha, 0.0f);
  EXPECT_EQ(d.d_beta, 0.0f);
  EXPECT_EQ(d.d_dt, 0.0f);
  EXPECT_EQ(d.d_fwhm, 0.0f);
  EXPECT_EQ(d.d_sigma2, 0.0f);
  // The moderator pulse starts at 0: left of it the Gaussian tail falls
  // below 1.0E-35 while the value, c times it, is still representable;
  // d_alpha then holds value/alpha alone.
  const Args base{0.0f, 1.8f, 0.2f, 0.03f, 10.0f, 0.0f, 20.0f, 1.1f};
  const double c = 0.25 * 0.2 * (1.0 - 0.0025) / 0.0025;
  bool seen = false;
  for (float dt = -40.0f; dt > -70.0f; dt -= 0.5f) {
    Args a = base;
    a.dt = dt;
    ts::Tof_Shape_Derivs dv;
    const float v = voigt_value(a, &dv);
    if (v > 0.0f && v / c <= 1.0E-35) {
      EXPECT_EQ(dv.d_alpha, v / a.alpha) << dt;
      EXPECT_EQ(dv.d_dt, 0.0f) << dt;
      EXPECT_EQ(dv.d_kappa, 0.0f) << dt;
      seen = true;
    }
  }
  EXPECT_TRUE(seen);
}

TEST_F(TofShapes, ModeratorTermsStayFiniteWhereTheExponentialOverflows) {
  // sigma of about 40 microseconds and alpha = 1: y = alpha sigma/sqrt 2 >=
  // 27 for the fast terms, whose exp(u) (u about 800) overflows.
  for (bool flag : {false, true}) {
    ts::Tof_Lorentz_Flag = flag;
    for (float dt : {-60.0f, 0.0f, 40.0f, 150.0f}) {
      ts::Tof_Shape_Derivs d;
      const float v = voigt_value({dt, 1.8f, 1.0f, 0.03f, 94.2f, 0.3f, 20.0f, 1.1f}, &d);
      EXPECT_TRUE(std::isfinite(v) && v > 0.0f) << dt;
      for (float x : {d.d_alpha, d.d_beta, d.d_dt, d.d_fwhm, d.d_sigma2, d.d_eta, d.d_kappa})
        EXPECT_TRUE(std::isfinite(x)) << dt;
    }
  }
}

TEST_F(TofShapes, CoincidentDecaysOfTheModeratorPulseStayFinite) {
  // beta at alpha(1 - k), alpha and alpha(1 + k): the shape is the limit of
  // its neighbours.
  const float alpha = 0.2f;
  for (bool flag : {false, true}) {
    ts::Tof_Lorentz_Flag = flag;
    for (float beta : {alpha * 0.95f, alpha, alpha * 1.05f}) {
      for (float dt : {-20.0f, 0.0f, 10.0f, 40.0f}) {
        Args a{dt, 1.8f, alpha, beta, 12.0f, 0.4f, 20.0f, 1.1f};
        ts::Tof_Shape_Derivs d;
        const float v = voigt_value(a, &d);
        Args lo = a, hi = a;
        lo.beta = beta * (1.0f - 2.0E-3f);
        hi.beta = beta * (1.0f + 2.0E-3f);
        const float mean = 0.5f * (voigt_value(lo) + voigt_value(hi));
        EXPECT_TRUE(std::isfinite(v)) << beta << " " << dt;
        EXPECT_NEAR(v, mean, 1.0E-4f * mean + 1.0E-9f) << beta << " " << dt;
        for (float x : {d.d_alpha, d.d_beta, d.d_dt, d.d_fwhm, d.d_sigma2, d.d_eta, d.d_kappa})
          EXPECT_TRUE(std::isfinite(x)) << beta << " " << dt;
      }
    }
  }
}

TEST_F(TofShapes, UnitArea) {
  // The Lorentzian part's tails beyond the range are added analytically.
  struct Case {
    Args a;
    bool flag;
  };
  const std::vector<Case> cases = {
      {{0, 1.8f, 0.2f, 0.03f, 12.0f, 0.3f, 20.0f, 1.1f}, false},
      {{0, 1.8f, 0.2f, 0.03f, 12.0f, 0.3f, 20.0f, 1.1f}, true},
      {{0, 1.5f, 0.08f, 0.02f, 30.0f, 0.7f, 5.0f, 1.6f}, true},
      {{0, 1.3f, 1.2f, 0.08f, 4.0f, 0.5f, 200.0f, 1.9f}, true},
  };
  for (const Case& c : cases) {
    ts::Tof_Lorentz_Flag = c.flag;
    const double l = 4000.0;
    const double tail = c.flag ? c.a.eta * lorentz_tail(c.a.h, l) : 0.0;
    for (auto shape : {gauss_value, voigt_value}) {
      const double s = area(
          [&](float dt) {
            Args a = c.a;
            a.dt = dt;
            return shape(a, nullptr);
          },
          l);
      EXPECT_NEAR(s + tail, 1.0, 2.0E-5) << c.a.alpha << " flag " << c.flag;
    }
  }
}

TEST_F(TofShapes, DerivativesEqualCentralDifferences) {
  using Deriv = float ts::Tof_Shape_Derivs::*;
  const std::vector<Args> peaks = {{0, 1.8f, 0.2f, 0.03f, 12.0f, 0.3f, 20.0f, 1.1f},
                                   {0, 1.5f, 0.08f, 0.02f, 30.0f, 0.7f, 5.0f, 1.6f},
                                   {0, 1.3f, 1.2f, 0.08f, 4.0f, 0.5f, 200.0f, 1.9f}};
  const std::function<float(const Args&)> shapes[] = {
      [](const Args& a) { return gauss_value(a); }, [](const Args& a) { return voigt_value(a); }};
  const char* names[] = {"Tof_Peak_Gauss", "Tof_Peak_Voigt"};

  // The difference quotient of each field: in an argument, or (d_sigma2)
  // along the Gaussian variance sigma2 = H^2/(8 ln 2).
  struct Field {
    const char* name;
    Deriv deriv;
    std::function<double(const std::function<float(const Args&)>&, const Args&)> quotient;
  };
  auto in_arg = [](float Args::*arg, double abs_step) {
    return [arg, abs_step](const std::function<float(const Args&)>& v, const Args& a) {
      return central_difference(v, a, arg, 2.0E-3, abs_step);
    };
  };
  auto in_sigma2 = [](const std::function<float(const Args&)>& v, const Args& a) {
    constexpr double k = 0.18033688011112042;
    const double s2 = a.h * static_cast<double>(a.h) * k;
    Args up = a, down = a;
    up.h = static_cast<float>(std::sqrt(s2 * 1.002 / k));
    down.h = static_cast<float>(std::sqrt(s2 * 0.998 / k));
    const double su = up.h * static_cast<double>(up.h) * k, sd = down.h * static_cast<double>(down.h) * k;
    return (v(up) - static_cast<double>(v(down))) / (su - sd);
  };
  const Field fields[] = {{"alpha", &ts::Tof_Shape_Derivs::d_alpha, in_arg(&Args::alpha, 1.0E-6)},
                          {"beta", &ts::Tof_Shape_Derivs::d_beta, in_arg(&Args::beta, 1.0E-6)},
                          {"dt", &ts::Tof_Shape_Derivs::d_dt, in_arg(&Args::dt, 1.0E-2)},
                          {"fwhm", &ts::Tof_Shape_Derivs::d_fwhm, in_arg(&Args::h, 1.0E-6)},
                          {"sigma2", &ts::Tof_Shape_Derivs::d_sigma2, in_sigma2},
                          {"eta", &ts::Tof_Shape_Derivs::d_eta, in_arg(&Args::eta, 1.0E-6)},
                          {"kappa", &ts::Tof_Shape_Derivs::d_kappa, in_arg(&Args::kappa, 1.0E-6)}};
  for (bool flag : {false, true}) {
    ts::Tof_Lorentz_Flag = flag;
    for (int shape = 0; shape < 2; ++shape) {
      for (const Args& peak : peaks) {
        // Offsets across the peak; the scale of each derivative is its
        // largest size over them.
        std::vector<Args> points;
        for (int i = -8; i <= 16; ++i) {
          Args a = peak;
          a.dt = peak.h * 0.37f * static_cast<float>(i) + 0.1f;
          points.push_back(a);
        }
        for (const Field& fd : fields) {
          if (shape == 0 && fd.deriv == &ts::Tof_Shape_Derivs::d_kappa) continue;
          std::vector<double> an, num;
          double scale = 0.0;
          for (const Args& a : points) {
            ts::Tof_Shape_Derivs d;
            if (shape == 0) gauss_value(a, &d); else voigt_value(a, &d);
            an.push_back(d.*(fd.deriv));
            num.push_back(fd.quotient(shapes[shape], a));
            scale = std::max(scale, std::fabs(an.back()));
          }
          for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(an[i], num[i], 2.0E-3 * scale + 1.0E-12)
                << names[shape] << " " << fd.name << " flag " << flag << " alpha " << peak.alpha
                << " dt " << points[i].dt;
          }
        }
      }
    }
  }
}

TEST_F(TofShapes, GaussianFormWithTheVarianceGiven) {
  ts::Tof_Lorentz_Flag = true;  // not read
  const float alpha = 0.2f, beta = 0.03f, h = 12.0f;
  const float s2 = h * h * 0.18033688f;
  struct Alt_Field {
    const char* name;
    float ts::Tof_Gauss_Alt_Derivs::*deriv;
    int arg;  // 0 alpha, 1 beta, 2 dt, 3 sigma2, 4 H
  };
  const Alt_Field fields[] = {{"alpha", &ts::Tof_Gauss_Alt_Derivs::d_alpha, 0},
                              {"beta", &ts::Tof_Gauss_Alt_Derivs::d_beta, 1},
                              {"dt", &ts::Tof_Gauss_Alt_Derivs::d_dt, 2},
                              {"sigma2", &ts::Tof_Gauss_Alt_Derivs::d_sigma2, 3},
                              {"fwhm", &ts::Tof_Gauss_Alt_Derivs::d_fwhm, 4}};
  auto value = [](float p[5]) {
    float v = 0.0f;
    ts::Tof_Peak_Gauss_Alt(p[2], p[0], p[1], p[3], v);
    return v;
  };
  for (float dt : {-30.0f, -5.0f, 0.0f, 8.0f, 60.0f}) {
    float v = 0.0f;
    ts::Tof_Gauss_Alt_Derivs d;
    ts::Tof_Peak_Gauss_Alt(dt, alpha, beta, s2, v, &d);
    ts::Tof_Lorentz_Flag = false;
    EXPECT_NEAR(v, gauss_value({dt, 0, alpha, beta, h, 0.5f, 0, 0}), 1.0E-6f * v) << dt;
    for (const Alt_Field& fd : fields) {
      float base[5] = {alpha, beta, dt, s2, h};
      double num;
      if (fd.arg == 4) {
        const float hu = h * 1.002f, hd = h * 0.998f;
        float pu[5] = {alpha, beta, dt, hu * hu * 0.18033688f, hu};
        float pd[5] = {alpha, beta, dt, hd * hd * 0.18033688f, hd};
        num = (value(pu) - static_cast<double>(value(pd))) / (hu - hd);
      } else {
        float pu[5], pd[5];
        std::copy(base, base + 5, pu);
        std::copy(base, base + 5, pd);
        const float step = std::max(std::fabs(base[fd.arg]) * 2.0E-3f, 1.0E-2f * (fd.arg == 2));
        pu[fd.arg] += step;
        pd[fd.arg] -= step;
        num = (value(pu) - static_cast<double>(value(pd))) / (pu[fd.arg] - pd[fd.arg]);
      }
      EXPECT_NEAR(d.*(fd.deriv), num, 3.0E-3 * std::fabs(num) + 1.0E-7) << fd.name << " dt " << dt;
    }
  }
  // No slopes where the value is below 1.0E-30.
  float v = 0.0f;
  ts::Tof_Gauss_Alt_Derivs d;
  d.d_alpha = d.d_fwhm = 3.0f;
  ts::Tof_Peak_Gauss_Alt(-2000.0f, alpha, beta, s2, v, &d);
  EXPECT_EQ(d.d_alpha, 0.0f);
  EXPECT_EQ(d.d_fwhm, 0.0f);
}
