// Axial-divergence asymmetry: the Gauss-Legendre tables, the choice of the
// rule, the plain pseudo-Voigt where the asymmetry is off, the set-up kept
// between calls and its key, unit area, the side of the asymmetric tail,
// and the five derivatives against central differences of the value.
#include "quarzel/profiles/asym_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "quarzel/profiles/asym_state.h"

namespace as = quarzel::asym_shapes;

namespace {

struct Out {
  float value = 0, d_pos = 0, d_fwhm = 0, d_eta = 0, d_sl = 0, d_dl = 0;
};

// A peak and the point where it is evaluated.
struct Peak {
  float eta, h, s_l, d_l, tt, tt0;
};

Out asym(const Peak& p, bool use_asym = true, bool sum_diff = false) {
  Out o;
  as::Asym_Pseudo_Voigt(p.eta, p.h, p.s_l, p.d_l, p.tt, p.tt0, o.d_pos, o.d_fwhm, o.d_eta, o.d_sl,
                        o.d_dl, o.value, use_asym, sum_diff);
  return o;
}

Out plain(const Peak& p) {
  Out o;
  as::Pseudo_Voigt_With_Derivs(p.tt, p.tt0, p.eta, p.h, o.d_pos, o.d_fwhm, o.d_eta, o.value);
  return o;
}

// Forces the next call to set the cache up anew.
void forget_set_up() { as::Asym_Cache.key_tt0 = -1000.0f; }

// (S + D) whose lowest angle lies `width` degrees below tt0.
float sum_for_width(double tt0, double width) {
  const double r = std::cos((tt0 - width) * M_PI / 180.0) / std::cos(tt0 * M_PI / 180.0);
  return static_cast<float>(std::sqrt(r * r - 1.0));
}

class AsymShapes : public ::testing::Test {
 protected:
  void SetUp() override {
    as::Init_Gauss_Legendre();
    forget_set_up();
  }
};

}  // namespace

TEST_F(AsymShapes, GaussLegendreTables) {
  EXPECT_TRUE(as::Gl_Ready);
  EXPECT_EQ(as::Gl_Abscissa.lbound(), 0);
  EXPECT_EQ(as::Gl_Abscissa.ubound(), 1887);
  const float nodes[] = {0.2386192f, 0.6612094f, 0.9324695f};
  const float weights[] = {0.4679139f, 0.3607616f, 0.1713245f};
  for (int j = 1; j <= 3; ++j) {
    EXPECT_NEAR(as::Gl_Abscissa(j), nodes[j - 1], 6.0E-8f);
    EXPECT_NEAR(as::Gl_Weight(j), weights[j - 1], 6.0E-8f);
  }
  EXPECT_EQ(as::Gl_Abscissa(0), 0.0f);
  EXPECT_EQ(as::Gl_Weight(0), 0.0f);
  for (int i = 1884; i <= 1887; ++i) EXPECT_EQ(as::Gl_Abscissa(i), 0.0f);
  // Each rule: ascending positive nodes whose weights add up to 1 (half of
  // the integral of 1 over [-1, 1]); each rule starts where the previous
  // one's half ends.
  for (int k = 1; k <= as::GL_RULES; ++k) {
    const int n = as::Gl_Set_Points(k), first = as::Gl_Set_First(k);
    if (k > 1) {
      EXPECT_EQ(first, as::Gl_Set_First(k - 1) + as::Gl_Set_Points(k - 1) / 2);
    }
    double sum = 0.0;
    for (int j = 1; j <= n / 2; ++j) {
      sum += as::Gl_Weight(first + j);
      EXPECT_GT(as::Gl_Abscissa(first + j), j > 1 ? as::Gl_Abscissa(first + j - 1) : 0.0f);
    }
    EXPECT_NEAR(sum, 1.0, 2.0E-5) << n;
  }
  EXPECT_EQ(as::Gl_Set_First(14) + as::Gl_Set_Points(14) / 2, 1883);
  // A second call rewrites the same values.
  const std::vector<float> x(as::Gl_Abscissa.begin(), as::Gl_Abscissa.end());
  as::Gl_Abscissa(5) = 7.0f;
  as::Init_Gauss_Legendre();
  EXPECT_EQ(std::vector<float>(as::Gl_Abscissa.begin(), as::Gl_Abscissa.end()), x);
}

TEST_F(AsymShapes, EmptyTablesGiveNoProfile) {
  as::Gl_Abscissa.fill(0.0f);
  as::Gl_Weight.fill(0.0f);
  as::Gl_Ready = false;
  const Out o = asym({0.4f, 0.1f, 0.03f, 0.05f, 19.9f, 20.0f});
  EXPECT_EQ(o.value, 0.0f);
  EXPECT_EQ(o.d_pos, 0.0f);
  EXPECT_EQ(o.d_sl, 0.0f);
  EXPECT_EQ(o.d_dl, 0.0f);
  as::Init_Gauss_Legendre();
}

TEST_F(AsymShapes, RuleFollowsTheWidthOfTheAngleRange) {
  struct Case {
    double tt0, width;
    int n;
  };
  for (const Case c : {Case{30.0, 0.0065, 6}, Case{30.0, 0.0085, 10}, Case{30.0, 0.7995, 800},
                       Case{30.0, 0.8015, 1000}, Case{30.0, 2.5, 1000}, Case{60.0, 0.045, 60}}) {
    forget_set_up();
    // A single argument S_L (D_L = 0) is split into S = D = S_L/2: the
    // weight has a single form, and one rule covers the range.
    const float s_l = sum_for_width(c.tt0, c.width);
    asym({0.5f, 0.1f, s_l, 0.0f, static_cast<float>(c.tt0), static_cast<float>(c.tt0)});
    EXPECT_EQ(as::Asym_Cache.n, c.n) << c.width;
    EXPECT_EQ(as::Asym_Cache.n_near, 0);
    EXPECT_EQ(as::Asym_Cache.n_far, c.n);
    EXPECT_NEAR(c.tt0 - as::Asym_Cache.emin, c.width, 5.0E-5) << c.width;
    EXPECT_EQ(as::Asym_Cache.s, s_l / 2.0f);
    EXPECT_EQ(as::Asym_Cache.d, s_l / 2.0f);
  }
  // S < D: a rule for each side of the inflection point, each by its own
  // width (0.0079 and 0.0631 degrees at 20).
  asym({0.5f, 0.1f, 0.01f, 0.02f, 20.0f, 20.0f});
  EXPECT_NEAR(20.0 - as::Asym_Cache.einfl, 0.007872, 1.0E-6);
  EXPECT_NEAR(20.0 - as::Asym_Cache.emin, 0.070943, 1.0E-6);
  EXPECT_EQ(as::Asym_Cache.n_near, 10);
  EXPECT_EQ(as::Asym_Cache.n_far, 80);
  // Above 90 degrees the lowest angle lies above the peak, and the range
  // takes the rules of its mirror image below 90.
  forget_set_up();
  asym({0.5f, 0.1f, 0.05f, 0.03f, 120.0f, 120.0f});
  EXPECT_GT(as::Asym_Cache.emin, 120.0f);
  const double width = as::Asym_Cache.emin - 120.0;
  const int n_near = as::Asym_Cache.n_near, n_far = as::Asym_Cache.n_far;
  asym({0.5f, 0.1f, 0.05f, 0.03f, 60.0f, 60.0f});
  EXPECT_NEAR(60.0 - as::Asym_Cache.emin, width, 1.0E-9);
  EXPECT_EQ(as::Asym_Cache.n_near, n_near);
  EXPECT_EQ(as::Asym_Cache.n_far, n_far);
  EXPECT_GT(n_far, 6);
}

TEST_F(AsymShapes, PlainPseudoVoigtWhereTheAsymmetryIsOff) {
  struct Case {
    float tt0;
    bool use_asym;
    bool plain;
  };
  for (const Case c : {Case{30.0f, false, true}, Case{89.7f, true, true}, Case{90.3f, true, true},
                       Case{89.6f, true, false}, Case{90.4f, true, false}}) {
    for (float off : {-0.3f, -0.05f, 0.0f, 0.1f}) {
      const Peak p{0.4f, 0.1f, 0.03f, 0.05f, c.tt0 + off, c.tt0};
      const Out a = asym(p, c.use_asym), b = plain(p);
      if (c.plain) {
        EXPECT_EQ(a.value, b.value) << c.tt0 << " " << off;
        EXPECT_EQ(a.d_pos, b.d_pos);
        EXPECT_EQ(a.d_fwhm, b.d_fwhm);
        EXPECT_EQ(a.d_eta, b.d_eta);
        EXPECT_EQ(a.d_sl, 0.0f);
        EXPECT_EQ(a.d_dl, 0.0f);
      } else if (off != 0.0f) {
        EXPECT_GT(std::fabs(a.value - b.value), 1.0E-3f * b.value) << c.tt0 << " " << off;
      }
    }
  }
}

TEST_F(AsymShapes, PlainPseudoVoigtPieces) {
  // Beyond six FWHM the Gaussian is dropped.
  float dg, dgh, g, dl, dlh, l;
  as::Gaussian_With_Derivs(30.7f, 30.0f, 0.1f, dg, dgh, g);
  EXPECT_EQ(g, 0.0f);
  EXPECT_EQ(dg, 0.0f);
  EXPECT_EQ(dgh, 0.0f);
  as::Lorentzian_With_Derivs(30.7f, 30.0f, 0.1f, dl, dlh, l);
  EXPECT_EQ(plain({0.3f, 0.1f, 0, 0, 30.7f, 30.0f}).value, 0.3f * l);
  // At the centre: the unit-area heights.
  as::Gaussian_With_Derivs(30.0f, 30.0f, 0.5f, dg, dgh, g);
  as::Lorentzian_With_Derivs(30.0f, 30.0f, 0.5f, dl, dlh, l);
  EXPECT_FLOAT_EQ(g, 0.93943727f / 0.5f);
  EXPECT_FLOAT_EQ(l, 0.63661975f / 0.5f);
  // Derivatives against central differences.
  for (float tt : {29.6f, 29.93f, 30.0f, 30.08f, 30.3f}) {
    const float h = 0.2f, e = 1.0E-3f;
    float d0, d1, gp, gm, lp, lm, dummy;
    as::Gaussian_With_Derivs(tt, 30.0f, h, d0, d1, g);
    as::Gaussian_With_Derivs(tt, 30.0f + e, h, dummy, dummy, gp);
    as::Gaussian_With_Derivs(tt, 30.0f - e, h, dummy, dummy, gm);
    EXPECT_NEAR(d0, (gp - gm) / ((30.0f + e) - (30.0f - e)), 2.0E-3f * 30.0f) << tt;
    as::Gaussian_With_Derivs(tt, 30.0f, h + e, dummy, dummy, gp);
    as::Gaussian_With_Derivs(tt, 30.0f, h - e, dummy, dummy, gm);
    EXPECT_NEAR(d1, (gp - gm) / (2.0f * e), 2.0E-3f * 30.0f) << tt;
    as::Lorentzian_With_Derivs(tt, 30.0f, h, d0, d1, l);
    as::Lorentzian_With_Derivs(tt, 30.0f + e, h, dummy, dummy, lp);
    as::Lorentzian_With_Derivs(tt, 30.0f - e, h, dummy, dummy, lm);
    EXPECT_NEAR(d0, (lp - lm) / ((30.0f + e) - (30.0f - e)), 2.0E-3f * 30.0f) << tt;
    as::Lorentzian_With_Derivs(tt, 30.0f, h + e, dummy, dummy, lp);
    as::Lorentzian_With_Derivs(tt, 30.0f, h - e, dummy, dummy, lm);
    EXPECT_NEAR(d1, (lp - lm) / (2.0f * e), 2.0E-3f * 30.0f) << tt;
  }
  // The normalisation terms.
  EXPECT_EQ(as::Asym_Arcsine_Term(0.5f, 0.5f), 1.57079637f);
  for (float e : {0.1f, 0.4f, 1.2f}) EXPECT_NEAR(as::Asym_Log_Term(e), std::atanh(std::sin(e)) / 2.0f, 2.0E-6f);
}

TEST_F(AsymShapes, SetUpIsKeptForThePeakAndItsSplit) {
  const Peak p{0.4f, 0.1f, 0.06f, 0.02f, 19.95f, 20.0f};
  asym(p);
  EXPECT_EQ(as::Asym_Cache.s, 0.06f);
  EXPECT_EQ(as::Asym_Cache.d, 0.02f);
  // With the same keys the set-up is reused (a marked field stays); a key
  // one step of single precision away makes it anew.
  as::Asym_Cache.norm = 12345.0f;
  Peak q = p;
  q.tt = 20.01f;
  asym(q);
  EXPECT_EQ(as::Asym_Cache.norm, 12345.0f);
  for (float Peak::*key : {&Peak::s_l, &Peak::d_l, &Peak::tt0}) {
    as::Asym_Cache.norm = 12345.0f;
    q = p;
    q.*key = std::nextafter(p.*key, 1.0f);
    asym(q);
    EXPECT_NE(as::Asym_Cache.norm, 12345.0f);
  }
  // Same arguments, other switch: the arguments are split differently, so
  // the set-up is made anew and the result is that of a fresh set-up.
  forget_set_up();
  const Out fresh = asym(p, true, true);
  const float s_split = as::Asym_Cache.s;
  asym(p, true, false);
  const Out again = asym(p, true, true);
  EXPECT_EQ(as::Asym_Cache.s, s_split);
  EXPECT_EQ(as::Asym_Cache.s, (0.06f - 0.02f) / 2.0f);
  EXPECT_EQ(again.value, fresh.value);
  EXPECT_EQ(again.d_sl, fresh.d_sl);
  // The array form splits already for |D_L| < 1.0E-5; sharing the cache with
  // the pointwise form, which does not, each gets its own set-up.
  const Peak r{0.4f, 0.1f, 0.06f, 5.0E-6f, 0.0f, 20.0f};
  const std::vector<float> x = {19.7f, 19.9f, 19.98f, 20.02f};
  std::vector<float> y(x.size());
  for (float tt : x) {
    Peak s = r;
    s.tt = tt;
    asym(s, true, false);
  }
  as::Asym_Pseudo_Voigt_Array(x, y, r.tt0, r.eta, r.h, r.s_l, r.d_l);
  for (std::size_t i = 0; i < x.size(); ++i) {
    Peak s = r;
    s.tt = x[i];
    forget_set_up();
    EXPECT_EQ(y[i], asym(s, true, true).value) << x[i];
  }
}

TEST_F(AsymShapes, ArrayFormGivesTheValues) {
  const std::vector<float> x = {19.5f, 19.8f, 19.9f, 19.97f, 20.0f, 20.05f, 20.3f};
  std::vector<float> y(x.size());
  as::Asym_Pseudo_Voigt_Array(x, y, 20.0f, 0.3f, 0.12f, 0.05f, 0.03f);
  for (std::size_t i = 0; i < x.size(); ++i)
    EXPECT_EQ(y[i], asym({0.3f, 0.12f, 0.05f, 0.03f, x[i], 20.0f}).value) << x[i];
  // Small arguments, or the peak near 90 degrees: the plain pseudo-Voigt.
  as::Asym_Pseudo_Voigt_Array(x, y, 20.0f, 0.3f, 0.12f, 4.0E-6f, 4.0E-6f);
  for (std::size_t i = 0; i < x.size(); ++i)
    EXPECT_EQ(y[i], plain({0.3f, 0.12f, 0, 0, x[i], 20.0f}).value) << x[i];
  std::vector<float> x90 = {89.5f, 89.8f, 90.1f};
  std::vector<float> y90(3);
  as::Asym_Pseudo_Voigt_Array(x90, y90, 89.8f, 0.3f, 0.12f, 0.05f, 0.03f);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(y90[i], plain({0.3f, 0.12f, 0, 0, x90[i], 89.8f}).value) << x90[i];
}

TEST_F(AsymShapes, PreparedPeakGivesTheValuesOfAFreshSetUp) {
  struct Case {
    float tt0, s_l, d_l;
    bool use_asym, sum_diff;
  };
  // Both arguments, a single one (split), the sum-and-difference switch, a
  // wide low-angle peak (1000-point rule), one above 90 degrees, and the
  // plain pseudo-Voigt (asymmetry off, near 90 degrees).
  const Case cases[] = {{20.0f, 0.05f, 0.03f, true, false},  {20.0f, 0.06f, 0.0f, true, false},
                        {35.0f, 0.06f, 0.02f, true, true},   {8.0f, 0.2f, 0.1f, true, false},
                        {120.0f, 0.05f, 0.03f, true, false}, {30.0f, 0.05f, 0.03f, false, false},
                        {89.8f, 0.05f, 0.03f, true, false}};
  as::Asym_Peak_Table t;
  for (const Case& c : cases) {
    as::Asym_Peak_Prepare(t, c.tt0, c.s_l, c.d_l, c.use_asym, c.sum_diff);
    EXPECT_TRUE(as::Asym_Peak_Holds(t, c.tt0, c.s_l, c.d_l, c.use_asym, c.sum_diff));
    EXPECT_FALSE(as::Asym_Peak_Holds(t, c.tt0, c.s_l, c.d_l, c.use_asym, !c.sum_diff));
    EXPECT_FALSE(as::Asym_Peak_Holds(t, c.tt0, c.s_l + 1.0E-7f, c.d_l, c.use_asym, c.sum_diff));
    for (float off : {-1.5f, -0.31f, -0.12f, -0.04f, -0.007f, 0.0f, 0.013f, 0.09f, 0.4f}) {
      const Peak p{0.35f, 0.11f, c.s_l, c.d_l, c.tt0 + off, c.tt0};
      forget_set_up();
      const Out want = asym(p, c.use_asym, c.sum_diff);
      Out got;
      as::Asym_Pseudo_Voigt_Peak(t, p.eta, p.h, p.tt, got.d_pos, got.d_fwhm, got.d_eta, got.d_sl,
                                 got.d_dl, got.value);
      EXPECT_EQ(got.value, want.value) << c.tt0 << " " << off;
      EXPECT_EQ(got.d_pos, want.d_pos) << c.tt0 << " " << off;
      EXPECT_EQ(got.d_fwhm, want.d_fwhm);
      EXPECT_EQ(got.d_eta, want.d_eta);
      EXPECT_EQ(got.d_sl, want.d_sl);
      EXPECT_EQ(got.d_dl, want.d_dl);
      EXPECT_EQ(as::Asym_Pseudo_Voigt_Peak_Value(t, p.eta, p.h, p.tt), want.value) << c.tt0 << " " << off;
    }
  }
  // A table prepared before the rules were loaded is prepared again after.
  as::Asym_Peak_Prepare(t, 20.0f, 0.05f, 0.03f, true, false);
  as::Gl_Ready = false;
  EXPECT_FALSE(as::Asym_Peak_Holds(t, 20.0f, 0.05f, 0.03f, true, false));
  as::Init_Gauss_Legendre();
}

TEST_F(AsymShapes, UnitAreaAndTheSideOfTheTail) {
  struct Case {
    float tt0, s_l, d_l;
    bool sum_diff;
  };
  for (const Case c : {Case{20.0f, 0.03f, 0.05f, false}, Case{45.0f, 0.06f, 0.02f, false},
                       Case{30.0f, 0.04f, 0.0f, false}, Case{60.0f, 0.08f, -0.02f, true},
                       Case{120.0f, 0.05f, 0.03f, false}}) {
    const float h = 0.1f, eta = 0.5f;
    // Simpson's rule over tt0 -+ 10 degrees, the Lorentzian tails beyond
    // added analytically.
    const double lo = c.tt0 - 10.0, step = 0.0025;
    const int n = 8000;
    double s = 0.0;
    for (int i = 0; i <= n; ++i) {
      const float tt = static_cast<float>(lo + i * step);
      const double v = asym({eta, h, c.s_l, c.d_l, tt, c.tt0}, true, c.sum_diff).value;
      s += (i == 0 || i == n ? 1.0 : (i % 2 ? 4.0 : 2.0)) * v;
    }
    s *= step / 3.0;
    const double tail = eta * (1.0 - 2.0 / M_PI * std::atan(2.0 * 10.0 / h));
    EXPECT_NEAR(s + tail, 1.0, 1.0E-3) << c.tt0;
    // The apparent positions lie below the peak under 90 degrees and above
    // it beyond: the tail is on that side.
    const float sign = c.tt0 < 90.0f ? -1.0f : 1.0f;
    const float at_tail = c.tt0 + sign * 2.0f * h, away = c.tt0 - sign * 2.0f * h;
    EXPECT_GT(asym({eta, h, c.s_l, c.d_l, at_tail, c.tt0}, true, c.sum_diff).value,
              plain({eta, h, 0, 0, at_tail, c.tt0}).value);
    EXPECT_LT(asym({eta, h, c.s_l, c.d_l, away, c.tt0}, true, c.sum_diff).value,
              plain({eta, h, 0, 0, away, c.tt0}).value);
  }
  // Tiny asymmetry: close to the plain pseudo-Voigt.
  for (float off : {-0.2f, -0.05f, 0.0f, 0.05f, 0.2f}) {
    const Peak p{0.5f, 0.1f, 2.0E-4f, 1.0E-4f, 20.0f + off, 20.0f};
    EXPECT_NEAR(asym(p).value, plain(p).value, 2.0E-3f * plain(p).value + 1.0E-4f) << off;
  }
}

TEST_F(AsymShapes, DerivativesEqualCentralDifferences) {
  struct Case {
    const char* name;
    float tt0, s_l, d_l;
    bool sum_diff;
    bool check_dl;  // d_dl has a difference quotient here
  };
  const Case cases[] = {
      {"S<D", 20.0f, 0.03f, 0.05f, false, true},
      {"S<D", 45.0f, 0.03f, 0.05f, false, true},
      {"S>D", 45.0f, 0.06f, 0.02f, false, true},
      {"S>D", 135.0f, 0.06f, 0.02f, false, true},
      {"S=D split of S_L", 30.0f, 0.04f, 0.0f, false, false},
      {"S=D sum and difference", 30.0f, 0.04f, 0.0f, true, true},
      {"sum_diff S<D", 45.0f, 0.08f, 0.02f, true, true},
      {"sum_diff S>D", 20.0f, 0.08f, -0.02f, true, true},
  };
  for (const Case& c : cases) {
    const float h = 0.15f, eta = 0.4f;
    std::vector<Peak> points;
    for (float off = -1.0f; off <= 0.41f; off += 0.1f) points.push_back({eta, h, c.s_l, c.d_l, c.tt0 + off, c.tt0});
    struct Field {
      const char* name;
      float Peak::*arg;
      float Out::*deriv;
      float abs_step;
    };
    std::vector<Field> fields = {{"pos", &Peak::tt0, &Out::d_pos, 1.0E-3f},
                                 {"fwhm", &Peak::h, &Out::d_fwhm, 1.0E-4f},
                                 {"eta", &Peak::eta, &Out::d_eta, 1.0E-3f},
                                 {"sl", &Peak::s_l, &Out::d_sl, 5.0E-5f}};
    if (c.check_dl) fields.push_back({"dl", &Peak::d_l, &Out::d_dl, 5.0E-5f});
    for (const Field& f : fields) {
      std::vector<double> an, num;
      double scale = 0.0;
      for (const Peak& p : points) {
        an.push_back(asym(p, true, c.sum_diff).*(f.deriv));
        Peak up = p, down = p;
        up.*(f.arg) += f.abs_step;
        down.*(f.arg) -= f.abs_step;
        num.push_back((static_cast<double>(asym(up, true, c.sum_diff).value) - asym(down, true, c.sum_diff).value) /
                      (static_cast<double>(up.*(f.arg)) - down.*(f.arg)));
        scale = std::max(scale, std::fabs(an.back()));
      }
      for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_NEAR(an[i], num[i], 5.0E-3 * scale)
            << c.name << " tt0 " << c.tt0 << " d_" << f.name << " at " << points[i].tt;
    }
  }
}

// Sharp low-angle peaks with the asymmetry of a synchrotron pattern (the
// apparent positions spread over 3 to 60 FWHM), moved one single-precision
// step (5E-7 to 2E-6 degrees) at a time over 40 steps: at every point of
// the profile each step changes the value by what the derivative by the
// position predicts (the mean of its values at both ends of the step), to
// 1E-7 of the value plus the rounding of the values to single precision.
// A profile that jumps as nodes of the integration leave or enter its
// range, or that stays put while its set-up is kept for a neighbouring
// position, fails.  The derivatives by S_L and D_L against central
// differences at the same points.
TEST_F(AsymShapes, MovedOneSinglePrecisionStepAtATime) {
  struct Case {
    float tt0, h, eta, s_l, d_l;
  };
  const Case cases[] = {{5.0f, 0.008f, 0.5f, 0.01f, 0.02f},
                        {12.5f, 0.02f, 0.2f, 0.03f, 0.05f},
                        {20.0f, 0.013f, 0.5f, 0.02f, 0.01f},
                        {16.0f, 0.006f, 0.7f, 0.004f, 0.006f},
                        {28.0f, 0.01f, 0.8f, 0.04f, 0.0f}};
  constexpr int STEPS = 40;
  for (const Case& c : cases) {
    std::vector<Peak> points;
    for (float off : {-0.2f, -0.06f, -0.02f, -0.008f, -0.003f, -0.001f, 0.0f, 0.002f, 0.006f, 0.02f})
      points.push_back({c.eta, c.h, c.s_l, c.d_l, c.tt0 + off, c.tt0});
    std::vector<double> d_sl, d_dl, num_sl, num_dl;
    for (const Peak& p : points) {
      Peak q = p;
      for (int k = 0; k < STEPS / 2; ++k) q.tt0 = std::nextafter(q.tt0, -1000.0f);
      Out before = asym(q);
      double worst = 0.0, allowed = 0.0;
      for (int k = 0; k < STEPS; ++k) {
        const float from = q.tt0;
        q.tt0 = std::nextafter(q.tt0, 1000.0f);
        const Out now = asym(q);
        const double step = static_cast<double>(q.tt0) - from;
        const double change = static_cast<double>(now.value) - before.value;
        const double predicted = 0.5 * (static_cast<double>(now.d_pos) + before.d_pos) * step;
        const double ulp = std::nextafter(std::fabs(now.value), 1.0E30f) - std::fabs(now.value);
        if (std::fabs(change - predicted) - (1.0E-7 * std::fabs(now.value) + ulp) > worst - allowed) {
          worst = std::fabs(change - predicted);
          allowed = 1.0E-7 * std::fabs(now.value) + ulp;
        }
        before = now;
      }
      EXPECT_LE(worst, allowed) << "tt0 " << c.tt0 << " point " << p.tt
                                << ": a step of the peak changes the value by " << worst
                                << " more than its derivative predicts";
      const Out o = asym(p);
      d_sl.push_back(o.d_sl);
      d_dl.push_back(o.d_dl);
      auto diff = [&](float Peak::*arg) {
        Peak up = p, down = p;
        const float by = 2.0E-3f * p.*arg;
        up.*arg += by;
        down.*arg -= by;
        return (static_cast<double>(asym(up).value) - asym(down).value) /
               (static_cast<double>(up.*arg) - down.*arg);
      };
      num_sl.push_back(diff(&Peak::s_l));
      // D_L = 0 splits S_L alone: D_L has only a one-sided difference.
      num_dl.push_back(c.d_l > 0.0f ? diff(&Peak::d_l) : 0.0);
    }
    double largest_sl = 0.0, largest_dl = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      largest_sl = std::max(largest_sl, std::fabs(num_sl[i]));
      largest_dl = std::max(largest_dl, std::fabs(num_dl[i]));
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
      const float tt = points[i].tt;
      EXPECT_NEAR(d_sl[i], num_sl[i], 1.0E-3 * largest_sl) << "d_sl, tt0 " << c.tt0 << " point " << tt;
      if (c.d_l > 0.0f) {
        EXPECT_NEAR(d_dl[i], num_dl[i], 1.0E-3 * largest_dl) << "d_dl, tt0 " << c.tt0 << " point " << tt;
      }
    }
  }
}
