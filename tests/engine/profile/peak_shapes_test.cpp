// The engine's peak shapes: heights and widths worked by hand, unit area of
// every profile function, the reductions of the tripled and split
// pseudo-Voigt to the plain one, the Pearson VII constants and their
// failure, the numerical shape, the routing of the asymmetric and
// time-of-flight shapes, and every slope against a central difference.
#include "engine/profile/peak_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/profile/peak_shape_state.h"
#include "engine/state/job_tables.h"
#include "platform/io.h"
#include "quarzel/profiles/asym_shapes.h"
#include "quarzel/profiles/tof_shapes.h"
#include "quarzel/profiles/tof_state.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

namespace ep = engine::profile;

namespace {

constexpr int PATTERN = 3;
constexpr int PHASE = 2;

class PeakShapes : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
    ep::Peak_Shape_State = ep::Peak_Shape_State_Type{};
    ep::Peak_Shape_State.Current_Phase = PHASE;
    quarzel::asym_shapes::Init_Gauss_Legendre();
  }
  void TearDown() override {
    plat::io::close(7);
    quarzel::tof_shapes::Tof_Lorentz_Flag = false;
    Work_Directory::TearDown();
  }

  // The shape npr at the offset delta for a peak of FWHM h (left side h,
  // right side hr for the split pseudo-Voigt), with x formed as the callers
  // form it.
  static float shape(int npr, float delta, float h, float eta = 0.0f, float hr = 0.0f,
                     float eta_r = 0.0f, float peak = 0.0f) {
    ep::Peak_Shape_State_Type& st = ep::Peak_Shape_State;
    st.Delta = delta;
    st.Fwhm = h;
    st.Fwhm_Right = hr;
    ep::Shape_Eta(PHASE, PATTERN) = eta;
    ep::Shape_Eta_Right(PHASE, PATTERN) = eta_r;
    const float side = (npr == 11 && delta > 0.0f) ? hr : h;
    const float u = delta / side;
    return ep::Profile_Function(PATTERN, npr, u * u, peak);
  }

  static void pearson(float m) {
    ep::Shape_Eta(PHASE, PATTERN) = m;
    ep::Pearson_VII(PATTERN);
  }
};

// Simpson's rule of f over [lo, hi] with n (even) intervals.
double simpson(const std::function<double(double)>& f, double lo, double hi, int n) {
  const double step = (hi - lo) / n;
  double s = f(lo) + f(hi);
  for (int i = 1; i < n; ++i) s += (i % 2 ? 4.0 : 2.0) * f(lo + i * step);
  return s * step / 3.0;
}

// The mass of a Lorentzian of FWHM h beyond |x| > l.
double lorentz_tail(double h, double l) { return 1.0 - 2.0 / M_PI * std::atan(2.0 * l / h); }

}  // namespace

TEST_F(PeakShapes, HeightsAndHalfWidths) {
  const float h = 0.4f;
  EXPECT_FLOAT_EQ(shape(0, 0.0f, h), 0.93943727f / h);
  EXPECT_EQ(ep::Peak_Shape_State.Shape_Dx, ep::C0);
  EXPECT_FLOAT_EQ(shape(1, 0.0f, h), 0.63661975f / h);
  EXPECT_EQ(ep::Peak_Shape_State.Shape_Dx, 4.0f);
  // Every symmetric shape falls to half its height at Delta = H/2.
  for (int npr : {0, 1, 2, 3, 5}) {
    EXPECT_NEAR(shape(npr, 0.5f * h, h, 0.3f), 0.5f * shape(npr, 0.0f, h, 0.3f), 3.0E-6f / h) << npr;
  }
  for (float m : {0.6f, 1.0f, 1.9f, 3.7f, 12.0f}) {
    pearson(m);
    EXPECT_NEAR(shape(6, 0.5f * h, h, m), 0.5f * shape(6, 0.0f, h, m), 3.0E-6f / h) << m;
  }
  float fa, fb;
  ep::Gauss_Odd_Terms(1.0f, fa, fb);
  EXPECT_FLOAT_EQ(fa, 0.73575888f);
  EXPECT_FLOAT_EQ(fb, 0.73575888f);
  ep::Gauss_Odd_Terms(0.5f, fa, fb);
  EXPECT_FLOAT_EQ(fa, 0.77880078f);
  EXPECT_FLOAT_EQ(fb, -1.5576016f);
}

TEST_F(PeakShapes, EveryShapeHasUnitArea) {
  const float h = 0.5f;
  const double l = 200.0;  // range -+l; Lorentzian-like tails added analytically
  struct Case {
    const char* name;
    int npr;
    float eta;
    double tail;  // analytic mass beyond -+l
  };
  // npr 2 and 3: c/(1 + a u^2)^p with u = Delta/H has beyond |u| > U the
  // mass 2 c/(a^p (2p - 1) U^(2p - 1)).
  const double u = l / h;
  const double tail2 = 2.0 * 0.81944966 / (1.6568543 * 1.6568543 * 3.0 * u * u * u);
  const double tail3 = 2.0 * 0.76642096 / (std::pow(2.3496041, 1.5) * 2.0 * u * u);
  const std::vector<Case> cases = {{"Gaussian", 0, 0.0f, 0.0},
                                   {"Lorentzian", 1, 0.0f, lorentz_tail(h, l)},
                                   {"Lorentzian^2", 2, 0.0f, tail2},
                                   {"Lorentzian^1.5", 3, 0.0f, tail3},
                                   {"tripled", 4, 0.4f, 0.4 * lorentz_tail(h, l)},
                                   {"pseudo-Voigt", 5, 0.7f, 0.7 * lorentz_tail(h, l)}};
  ep::Peak_Shape_State.Tri_X = 0.2f;
  ep::Peak_Shape_State.Tri_Y = 0.3f;
  ep::Peak_Shape_State.Tri_D = 0.4f;
  for (const Case& c : cases) {
    const double s = simpson([&](double d) { return shape(c.npr, static_cast<float>(d), h, c.eta); }, -l, l, 100000);
    EXPECT_NEAR(s + c.tail, 1.0, 2.0E-5) << c.name;
  }
  // Pearson VII: mass beyond |u| > U of Norm/(1 + Slope u^2)^m is about
  // 2 Norm/(Slope^m (2m - 1) U^(2m - 1)).
  for (float m : {0.6f, 0.61f, 0.87f, 1.0f, 1.5f, 2.63f, 3.7f, 9.0f}) {
    pearson(m);
    const ep::Pearson_Constants_Type& pc = ep::Pearson_Constants(PHASE, PATTERN);
    const double tail = 2.0 * pc.Norm / (std::pow(pc.Slope, m) * (2.0 * m - 1.0) * std::pow(u, 2.0 * m - 1.0));
    const double s = simpson([&](double d) { return shape(6, static_cast<float>(d), h, m); }, -l, l, 100000);
    EXPECT_NEAR(s + tail, 1.0, 3.0E-5) << "Pearson VII m " << m;
  }
  // Split pseudo-Voigt with different sides: each side's Lorentzian of unit
  // height has the mass (H/2)(pi/2 - atan(2 l/H)) beyond l; the shape is
  // divided by the sum of the half areas.
  const double s11 = simpson([&](double d) { return shape(11, static_cast<float>(d), 0.3f, 0.2f, 0.7f, 0.8f); }, -l, l, 100000);
  const double half_areas = 0.25 * (0.3 * (2.1289339 + 1.0126586 * 0.2) + 0.7 * (2.1289339 + 1.0126586 * 0.8));
  const double tail11 = (0.2 * 0.15 * (M_PI / 2.0 - std::atan(2.0 * l / 0.3)) +
                         0.8 * 0.35 * (M_PI / 2.0 - std::atan(2.0 * l / 0.7))) / half_areas;
  EXPECT_NEAR(s11 + tail11, 1.0, 2.0E-5);
  // The asymmetric shapes (npr 7 and 12) through the selector.
  ep::Peak_Shape_State_Type& st = ep::Peak_Shape_State;
  st.Asym_Flag = -1;
  const float tt0 = 25.0f;
  const double sa = simpson(
      [&](double d) {
        st.Asym_Params(1) = 0.04f;
        st.Asym_Params(2) = 0.02f;
        st.Asym_Params(3) = static_cast<float>(tt0 + d);
        st.Asym_Params(4) = tt0;
        return shape(7, static_cast<float>(d), 0.1f, 0.4f);
      },
      -10.0, 10.0, 8000);
  EXPECT_NEAR(sa + 0.4 * lorentz_tail(0.1, 10.0), 1.0, 1.0E-3);
}

TEST_F(PeakShapes, TripledAndSplitReduceToThePseudoVoigt) {
  ep::Peak_Shape_State_Type& st = ep::Peak_Shape_State;
  const float h = 0.3f, eta = 0.35f;
  // The split pseudo-Voigt mixes a Gaussian and a Lorentzian of unit height
  // (so that its two sides meet at the peak), the pseudo-Voigt two of unit
  // area.  With equal sides the split shape of eta_h is the pseudo-Voigt
  // whose eta is the Lorentzian's share of the area:
  // eta = eta_h (pi/2)/((1 - eta_h) sqrt(pi/ln 2)/2 + eta_h pi/2).
  const float lorentz_area = 1.5707963f, gauss_area = 1.0644670f;
  const float eta_h = eta * gauss_area / ((1.0f - eta) * lorentz_area + eta * gauss_area);
  ASSERT_NEAR(eta_h * lorentz_area / ((1.0f - eta_h) * gauss_area + eta_h * lorentz_area), eta, 1.0E-6f);
  for (float delta : {-0.7f, -0.2f, 0.0f, 0.05f, 0.3f, 1.1f}) {
    const float pv = shape(5, delta, h, eta);
    const float pv_dx = st.Shape_Dx;
    st.Tri_X = st.Tri_Y = 0.0f;
    st.Tri_D = 0.25f;
    EXPECT_FLOAT_EQ(shape(4, delta, h, eta), pv) << delta;
    EXPECT_FLOAT_EQ(st.Shape_Dx, pv_dx);
    st.Tri_X = 0.3f;
    st.Tri_Y = 0.15f;
    st.Tri_D = 0.0f;
    EXPECT_NEAR(shape(4, delta, h, eta), pv, 2.0E-7f * pv / h) << delta;
    EXPECT_NEAR(st.Shape_Dx, pv_dx, 1.0E-6f * pv_dx);
    EXPECT_NEAR(shape(11, delta, h, eta_h, h, eta_h), pv, 2.0E-6f * pv) << delta;
    EXPECT_NEAR(st.Shape_Dx, pv_dx, 2.0E-5f * pv_dx) << delta;
    // Pure shapes need no conversion.
    for (float e : {0.0f, 1.0f}) {
      const float p = shape(5, delta, h, e);
      EXPECT_NEAR(shape(11, delta, h, e, h, e), p, 2.0E-6f * p) << delta;
    }
  }
  // At Delta = 0 the split pseudo-Voigt takes the left eta.
  shape(11, 0.0f, h, 0.2f, 0.5f, 0.9f);
  EXPECT_FLOAT_EQ(st.Shape_Dx, 4.0f * 0.2f + ep::C0 * 0.8f);
  shape(11, 1.0E-4f, h, 0.2f, 0.5f, 0.9f);
  EXPECT_NEAR(st.Shape_Dx, 4.0f * 0.9f + ep::C0 * 0.1f, 1.0E-4f);
}

TEST_F(PeakShapes, PearsonConstants) {
  // m = 1 is the Lorentzian.
  pearson(1.0f);
  const ep::Pearson_Constants_Type& pc = ep::Pearson_Constants(PHASE, PATTERN);
  EXPECT_NEAR(pc.Norm, 0.63661975f, 2.0E-7f);
  EXPECT_FLOAT_EQ(pc.Root, 1.0f);
  EXPECT_FLOAT_EQ(pc.Slope, 4.0f);
  for (float d : {0.0f, 0.1f, 0.35f, 2.0f}) EXPECT_NEAR(shape(6, d, 0.4f, 1.0f), shape(1, d, 0.4f), 3.0E-7f) << d;
  // Against Gamma and digamma of the standard library (digamma as a
  // difference of lgamma), over the table and through the recurrence (m =
  // 3.7 climbs three times from 0.7).
  auto ln_norm = [](double mm) {
    return std::lgamma(mm) - std::lgamma(mm - 0.5) + 0.5 * std::log(std::pow(2.0, 1.0 / mm) - 1.0) +
           std::log(2.0 / std::sqrt(M_PI));
  };
  for (float m : {0.6f, 0.605f, 0.61f, 0.75f, 1.0f, 1.26f, 1.5999f, 1.6f, 1.62f, 2.2f, 3.7f, 5.63f, 10.3f, 31.7f}) {
    pearson(m);
    EXPECT_NEAR(pc.Norm, std::exp(ln_norm(m)), 1.0E-6 * pc.Norm) << m;
    const double e = 1.0E-6;
    EXPECT_NEAR(pc.Dlog_Norm, (ln_norm(m + e) - ln_norm(m - e)) / (2.0 * e), 2.0E-5 * (1.0 + std::fabs(pc.Dlog_Norm)))
        << m;
    EXPECT_NEAR(pc.M_Slope, m * pc.Slope, 1.0E-6f * pc.M_Slope);
  }
}

TEST_F(PeakShapes, PearsonLogDerivativeInM) {
  // d ln S/dm = Dlog_Norm - ln V + Exp_Term x/V with V = 1 + Slope x,
  // against a difference of the logarithm of the shape over the points of
  // the profile; the scale is its largest size over them.
  const float h = 0.4f;
  for (float m : {0.61f, 0.65f, 0.8f, 1.0f, 1.7f, 2.62f, 3.7f, 5.619f, 11.6f}) {
    std::vector<double> an, num;
    double scale = 0.0;
    for (float d : {0.0f, 0.1f, 0.2f, 0.5f, 0.8f, 1.3f}) {
      pearson(m);
      const ep::Pearson_Constants_Type pc = ep::Pearson_Constants(PHASE, PATTERN);
      const float x = (d / h) * (d / h);
      const float v = 1.0f + pc.Slope * x;
      an.push_back(pc.Dlog_Norm - std::log(v) + pc.Exp_Term * x / v);
      scale = std::max(scale, std::fabs(an.back()));
      // Steps grow with m: the shape's slope in m is formed in single precision
      // from 2^(1/m) - 1, which loses digits as m grows.
      const float e = 5.0E-3f * m;
      pearson(m + e);
      const double up = std::log(shape(6, d, h, m + e));
      pearson(m - e);
      const double down = std::log(shape(6, d, h, m - e));
      num.push_back((up - down) / ((m + e) - (m - e)));
    }
    for (std::size_t k = 0; k < an.size(); ++k) EXPECT_NEAR(an[k], num[k], 2.0E-3 * scale) << m << " point " << k;
  }
}

TEST_F(PeakShapes, UnacceptablePearsonExponentStops) {
  ASSERT_EQ(plat::io::open(7, {.file = "job.out", .status = plat::io::Status::Replace, .action = plat::io::Action::Write}), 0);
  pearson(0.6f);  // accepted
  EXPECT_TRUE(test_support::captured().stops.empty());
  EXPECT_THROW(pearson(0.59f), test_support::Program_End);
  ASSERT_EQ(test_support::captured().stops.size(), 1u);
  EXPECT_EQ(test_support::captured().stops[0], " Pearson VII M-value unacceptable!");
  plat::io::close(7);
  const std::string out = slurp("job.out");
  EXPECT_EQ(out.rfind(" => Unacceptable M value in calculating Pearson VII function", 0), 0u) << out;
  EXPECT_NE(out.find("0.59"), std::string::npos) << out;
}

TEST_F(PeakShapes, IllegalProfileFunctionStops) {
  for (int npr : {14, -1}) {
    test_support::clear_captured();
    EXPECT_THROW(shape(npr, 0.1f, 0.3f), test_support::Program_End);
    ASSERT_EQ(test_support::captured().stops.size(), 1u);
    EXPECT_EQ(test_support::captured().stops[0], " Illegal profile function request");
  }
}

TEST_F(PeakShapes, NumericalShape) {
  ep::Numeric_Shape_Table_Type& t = ep::Numeric_Shape_Table;
  t = ep::Numeric_Shape_Table_Type{};
  // Offsets -2 .. 2 in steps of 0.5; at angle j the shape is j (3 - |u|).
  t.NX = 9;
  for (int i = 1; i <= 9; ++i) t.U(i) = -2.0f + 0.5f * (i - 1);
  t.NT = 3;
  t.TT(1) = 20.0f;
  t.TT(2) = 40.0f;
  t.TT(3) = 80.0f;
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 9; ++i) t.S(i, j) = static_cast<float>(j) * (3.0f - std::fabs(t.U(i)));
  const float h = 0.5f;
  struct Case {
    float peak, u, value;  // value of the unit-FWHM shape
  };
  // Interpolation in angle: weight (peak - TT(b))/(TT(b+1) - TT(b)); below
  // the first and above the last angle the end intervals extrapolate.
  for (const Case c : {Case{30.0f, 0.25f, 1.5f * 2.75f}, Case{60.0f, -1.2f, 2.5f * 1.8f},
                       Case{20.0f, 0.0f, 3.0f}, Case{80.0f, 0.5f, 3.0f * 2.5f},
                       Case{100.0f, 0.5f, 3.5f * 2.5f}, Case{10.0f, 0.5f, 0.5f * 2.5f},
                       Case{60.0f, -2.2f, 2.5f * 0.8f}}) {
    EXPECT_NEAR(shape(8, c.u * h, h, 0, 0, 0, c.peak), c.value / h, 1.0E-5f) << c.peak << " " << c.u;
    // -(1/S) dS/dx with x = u^2: the slope in u over 2u S.
    const float slope = c.u > 0.0f ? -1.0f : 1.0f;
    const float s_of = c.value / (3.0f - std::fabs(c.u));
    if (std::fabs(c.u) > 1.0E-5f) {
      EXPECT_NEAR(ep::Peak_Shape_State.Shape_Dx, -slope * s_of / (2.0f * c.u * c.value), 1.0E-5f)
          << c.peak << " " << c.u;
    }
  }
  // At and beyond the last offset: 0, and no slope.
  for (float u : {2.0f, 2.5f}) {
    EXPECT_EQ(shape(8, u * h, h, 0, 0, 0, 30.0f), 0.0f) << u;
    EXPECT_EQ(ep::Peak_Shape_State.Shape_Dx, 0.0f);
  }
  // One tabulated angle: the peak position does not matter.
  t.NT = 1;
  EXPECT_EQ(shape(8, 0.3f * h, h, 0, 0, 0, 5.0f), shape(8, 0.3f * h, h, 0, 0, 0, 150.0f));
  EXPECT_NEAR(shape(8, 0.3f * h, h, 0, 0, 0, 5.0f), 2.7f / h, 1.0E-5f);
}

TEST_F(PeakShapes, AsymmetricShapesGoThroughTheAsymmetryModule) {
  ep::Peak_Shape_State_Type& st = ep::Peak_Shape_State;
  for (int npr : {7, 12}) {
    for (int flag : {-1, 0}) {
      for (int aux : {0, 1}) {
        st.Asym_Flag = flag;
        st.Asym_Aux = aux;
        st.Asym_Params(1) = 0.05f;
        st.Asym_Params(2) = 0.02f;
        st.Asym_Params(3) = 24.93f;
        st.Asym_Params(4) = 25.0f;
        const float v = shape(npr, -0.07f, 0.12f, 0.3f);
        float d[5], value;
        quarzel::asym_shapes::Asym_Pseudo_Voigt(0.3f, 0.12f, 0.05f, 0.02f, 24.93f, 25.0f, d[0], d[1], d[2], d[3], d[4],
                                                value, flag != 0, aux != 0);
        EXPECT_EQ(v, value) << npr << " " << flag << " " << aux;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(st.Asym_Params(5 + i), d[i]);
        EXPECT_EQ(st.Shape_Dx, 0.0f);
      }
    }
  }
}

TEST_F(PeakShapes, TimeOfFlightShapesGoThroughTheLibrary) {
  namespace ts = quarzel::tof_shapes;
  ep::Peak_Shape_State_Type& st = ep::Peak_Shape_State;
  // alpha, beta, FWHM, eta, kappa, d-spacing; 2 sin(theta) of the bank.
  const float p[6] = {0.2f, 0.03f, 12.0f, 0.3f, 20.0f, 1.8f};
  for (int i = 1; i <= 6; ++i) st.Tof_Params(i) = p[i - 1];
  engine::state::Pattern_Param(9, PATTERN) = 1.1f;
  for (bool lorentz : {false, true}) {
    ts::Tof_Lorentz_Flag = lorentz;
    for (float dt : {-20.0f, 0.0f, 35.0f}) {
      float g, v;
      ts::Tof_Peak_Gauss(dt, p[0], p[1], p[2], p[3], g);
      ts::Tof_Peak_Voigt(dt, p[5], p[0], p[1], p[2], p[3], p[4], 1.1f, v);
      EXPECT_EQ(shape(9, dt, 99.0f), g);
      EXPECT_EQ(shape(10, dt, 99.0f), g);
      EXPECT_EQ(shape(13, dt, 99.0f), v);
      EXPECT_EQ(st.Shape_Dx, 0.0f);
    }
  }
  engine::state::Pattern_Param(9, PATTERN) = 0.0f;
}

TEST_F(PeakShapes, ShapeSlopesEqualCentralDifferences) {
  // Shape_Dx = -(1/S) dS/dx, x = (Delta/H)^2.
  ep::Peak_Shape_State_Type& st = ep::Peak_Shape_State;
  st.Tri_X = 0.25f;
  st.Tri_Y = 0.1f;
  st.Tri_D = 0.2f;
  const float h = 0.4f;
  struct Case {
    int npr;
    float eta;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{5, 0.4f}, Case{6, 1.8f},
                       Case{6, 0.7f}, Case{11, 0.3f}}) {
    if (c.npr == 6) pearson(c.eta);
    for (float x : {0.01f, 0.2f, 0.7f, 2.5f, 9.0f}) {
      // The selector takes x as given; for the split pseudo-Voigt the side
      // follows the sign of Delta.
      for (float sign : {-1.0f, 1.0f}) {
        st.Delta = sign * std::sqrt(x) * h;
        st.Fwhm = st.Fwhm_Right = h;
        ep::Shape_Eta(PHASE, PATTERN) = c.eta;
        ep::Shape_Eta_Right(PHASE, PATTERN) = c.eta + 0.3f;
        const float s = ep::Profile_Function(PATTERN, c.npr, x, 0.0f);
        const float dx = st.Shape_Dx;
        const float e = std::max(1.0E-3f * x, 1.0E-4f);
        const float up = ep::Profile_Function(PATTERN, c.npr, x + e, 0.0f);
        const float down = ep::Profile_Function(PATTERN, c.npr, x - e, 0.0f);
        const double num = -(static_cast<double>(up) - down) / ((x + e) - (x - e)) / s;
        EXPECT_NEAR(dx, num, 1.0E-3 * std::fabs(num) + 1.0E-4) << c.npr << " x " << x;
      }
    }
  }
  // The tripled pseudo-Voigt depends on Delta through three offsets: its
  // Shape_Dx is the weighted slope of the components, checked here through
  // the shape in a common shift of all three (D = 0).
  st.Tri_D = 0.0f;
  for (float x : {0.05f, 0.6f, 3.0f}) {
    st.Delta = std::sqrt(x) * h;
    st.Fwhm = h;
    ep::Shape_Eta(PHASE, PATTERN) = 0.4f;
    const float s = ep::Profile_Function(PATTERN, 4, x, 0.0f);
    const float dx = st.Shape_Dx;
    const float e = 1.0E-3f * x;
    st.Delta = std::sqrt(x + e) * h;
    const float up = ep::Profile_Function(PATTERN, 4, x + e, 0.0f);
    st.Delta = std::sqrt(x - e) * h;
    const float down = ep::Profile_Function(PATTERN, 4, x - e, 0.0f);
    EXPECT_NEAR(dx, -(up - down) / (2.0 * e) / s, 2.0E-3 * dx) << x;
  }
  // The numerical shape's slope against a difference along the table.
  ep::Numeric_Shape_Table_Type& t = ep::Numeric_Shape_Table;
  t = ep::Numeric_Shape_Table_Type{};
  t.NX = 41;
  t.NT = 1;
  for (int i = 1; i <= 41; ++i) {
    t.U(i) = -2.0f + 0.1f * (i - 1);
    t.S(i, 1) = std::exp(-2.0f * t.U(i) * t.U(i));
  }
  for (float u : {-1.33f, -0.47f, 0.26f, 0.83f, 1.52f}) {
    st.Delta = u * h;
    const float s = ep::Profile_Function(PATTERN, 8, 0.0f, 0.0f);
    const float dx = st.Shape_Dx;
    const float e = 0.01f;
    st.Delta = (u + e) * h;
    const float up = ep::Profile_Function(PATTERN, 8, 0.0f, 0.0f);
    st.Delta = (u - e) * h;
    const float down = ep::Profile_Function(PATTERN, 8, 0.0f, 0.0f);
    // dS/du inside one interval, dx = 2u du.
    EXPECT_NEAR(dx, -(up - down) / (2.0 * e) / (2.0 * u) / s, 2.0E-3 * std::fabs(dx)) << u;
  }
}

TEST_F(PeakShapes, PseudoVoigtPiecesAndTripledDerivatives) {
  for (float eta : {0.0f, 0.3f, 1.0f}) {
    for (float x : {0.0f, 0.1f, 0.5f, 2.0f}) {
      const float e = 1.0E-3f;
      if (x > 0.0f) {
        EXPECT_NEAR(ep::Pseudo_Voigt_Dx(eta, x),
                    -(ep::Pseudo_Voigt_Value(eta, x + e) - ep::Pseudo_Voigt_Value(eta, x - e)) / ((x + e) - (x - e)),
                    2.0E-3f) << eta << " " << x;
      }
      EXPECT_NEAR(ep::Pseudo_Voigt_Deta(x), ep::Pseudo_Voigt_Value(1.0f, x) - ep::Pseudo_Voigt_Value(0.0f, x), 1.0E-6f);
      EXPECT_NEAR(ep::Pseudo_Voigt_Shape_Deta(x), ep::Pseudo_Voigt_Shape(1.0f, x) - ep::Pseudo_Voigt_Shape(0.0f, x), 1.0E-6f);
      EXPECT_FLOAT_EQ(ep::Pseudo_Voigt_Shape(eta, 0.25f), (1.0f - eta) * 0.5f + eta * 0.5f);
    }
  }
  // Modes 1 to 4: eta, X, Y and D of P = H times the tripled shape.
  ep::Peak_Shape_State_Type& st = ep::Peak_Shape_State;
  const float h = 0.3f;
  auto p = [&](float delta, float eta) { return shape(4, delta, h, eta) * h; };
  for (float delta : {-0.5f, -0.12f, 0.0f, 0.07f, 0.4f}) {
    st.Tri_X = 0.2f;
    st.Tri_Y = 0.15f;
    st.Tri_D = 0.18f;
    const float eta = 0.45f;
    shape(4, delta, h, eta);
    const float d1 = ep::Tripled_PV_Derivative(PATTERN, 1), d2 = ep::Tripled_PV_Derivative(PATTERN, 2),
                d3 = ep::Tripled_PV_Derivative(PATTERN, 3), d4 = ep::Tripled_PV_Derivative(PATTERN, 4);
    EXPECT_EQ(ep::Tripled_PV_Derivative(PATTERN, 5), 0.0f);
    const float e = 1.0E-3f;
    EXPECT_NEAR(d1, (p(delta, eta + e) - p(delta, eta - e)) / (2.0f * e), 2.0E-3f) << delta;
    float* const fields[] = {&st.Tri_X, &st.Tri_Y, &st.Tri_D};
    const float derivs[] = {d2, d3, d4};
    for (int k = 0; k < 3; ++k) {
      const float keep = *fields[k];
      *fields[k] = keep + e;
      const float up = p(delta, eta);
      *fields[k] = keep - e;
      const float down = p(delta, eta);
      *fields[k] = keep;
      EXPECT_NEAR(derivs[k], (up - down) / (2.0f * e), 3.0E-3f) << delta << " mode " << k + 2;
    }
  }
}
