/*
 * Evaluates the peak shape of one reflection at one point, together with its logarithmic slope.
 * Profile_Function picks the formula by npr and reads width, offset and mixing from the calling
 * thread's Peak_Shape_State and the phase and pattern tables, so those must be filled first. It
 * returns the shape and leaves the slope in Shape_Dx. For npr 6, Pearson_VII must have run in the
 * same thread since m last changed, because it turns m into the constants used at each point.
 * Tripled_PV_Derivative works from the same state as the npr 4 shape.
 */
#include "engine/profile/peak_shapes.h"

#include <algorithm>
#include <cmath>

#include "engine/profile/pearson_tables_data.h"
#include "engine/profile/peak_shape_state.h"
#include "engine/profile/pseudo_voigt_parts.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/io.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/profiles/asym_shapes.h"
#include "quarzel/profiles/tof_shapes.h"

namespace engine::profile {

namespace {

constexpr int LISTING_UNIT = 7;

// Modified Lorentzians: x factor 4(sqrt 2 - 1) with its normalisation
// 2 sqrt(a)/pi, and 4(2^(2/3) - 1) with sqrt(a)/2.
constexpr float ML2_A = 1.6568543f;
constexpr float ML2_NORM = 0.81944966f;
constexpr float ML2_DX = 3.3137085f;
constexpr float ML15_A = 2.3496041f;
constexpr float ML15_NORM = 0.76642096f;
constexpr float ML15_DX = 3.5244062f;

// Half areas of a unit-height pseudo-Voigt per unit FWHM: sqrt(pi/ln 2) and
// pi - sqrt(pi/ln 2).
constexpr float SPLIT_GAUSS_AREA = 2.1289339f;
// With eta 0 and equal widths H, split_pseudo_voigt gets 0.25 x 2 x 2.1289339 H = 1.064467 H, the
// area of a unit-height Gaussian of FWHM H.
constexpr float SPLIT_ETA_AREA = 1.0126586f;

// The three components of the tripled pseudo-Voigt.
struct Tripled_Points {
  float u_plus, u_mid, u_minus;  // (Delta + D)/H, Delta/H, (Delta - D)/H
  float x_plus, x_mid, x_minus;  // their squares
};

// The Tri_X component peaks at Delta = -Tri_D and the Tri_Y component at Delta = +Tri_D. Fwhm
// divides all three offsets, so it must not be zero.
Tripled_Points tripled_points() {
  const Peak_Shape_State_Type& st = Peak_Shape_State;
  Tripled_Points t;
  t.u_plus = (st.Delta + st.Tri_D) / st.Fwhm;
  t.u_mid = st.Delta / st.Fwhm;
  t.u_minus = (st.Delta - st.Tri_D) / st.Fwhm;
  t.x_plus = t.u_plus * t.u_plus;
  t.x_mid = t.u_mid * t.u_mid;
  t.x_minus = t.u_minus * t.u_minus;
  return t;
}

float tripled(float eta) {
  Peak_Shape_State_Type& st = Peak_Shape_State;
  const Tripled_Points t = tripled_points();
  // The middle component takes the weight that the outer two leave, so the weights sum to 1 and
  // the total keeps unit area.
  const float mid = 1.0f - st.Tri_X - st.Tri_Y;
  const float p = st.Tri_X * Pseudo_Voigt_Value(eta, t.x_plus) +
                  mid * Pseudo_Voigt_Value(eta, t.x_mid) +
                  st.Tri_Y * Pseudo_Voigt_Value(eta, t.x_minus);
  // The slopes are summed with the same weights and divided by the total p, not component by
  // component. The factor 1/Fwhm is common to shape and slope and cancels in the ratio.
  st.Shape_Dx = (st.Tri_X * Pseudo_Voigt_Dx(eta, t.x_plus) + mid * Pseudo_Voigt_Dx(eta, t.x_mid) +
                 st.Tri_Y * Pseudo_Voigt_Dx(eta, t.x_minus)) /
                p;
  return p / st.Fwhm;
}

// The numerical shape, interpolated in the peak position and the offset.
float numerical(float peak_position) {
  Peak_Shape_State_Type& st = Peak_Shape_State;
  const Numeric_Shape_Table_Type& tab = Numeric_Shape_Table;
  const int nt = std::min(tab.NT, MAX_SHAPE_ANGLES);
  const int nx = std::min(tab.NX, MAX_SHAPE_OFFSETS);
  const float u = st.Delta / st.Fwhm;

  int b = 1;
  float t = 0.0f;
  if (nt > 1) {
    b = quarzel::math::Bisect_Real_Table(tab.TT, nt, peak_position);
    // Outside the tabulated angles the end intervals extrapolate: the
    // search gives nt at or above the last angle, whose interval is the
    // last one.
    b = std::clamp(b, 1, nt - 1);
    // With tabulated angles 20 and 40, a peak at 25 gives t = 0.25, so column b counts for 0.75
    // and column b + 1 for 0.25.
    t = (peak_position - tab.TT(b)) / (tab.TT(b + 1) - tab.TT(b));
  }
  const int i = quarzel::math::Bisect_Real_Table(tab.U, nx, u);
  // An offset outside the table gives a shape of 0, and Shape_Dx keeps the 0 set by
  // Profile_Function. The test also makes sure that row i + 1 exists for the interpolation below.
  if (i == 0 || i >= nx) return 0.0f;
  float s0, s1;
  if (nt > 1) {
    s0 = (1.0f - t) * tab.S(i, b) + t * tab.S(i, b + 1);
    s1 = (1.0f - t) * tab.S(i + 1, b) + t * tab.S(i + 1, b + 1);
  } else {
    s0 = tab.S(i, 1);
    s1 = tab.S(i + 1, 1);
  }
  const float slope = (s1 - s0) / (tab.U(i + 1) - tab.U(i));
  const float val = s0 + (u - tab.U(i)) * slope;
  // The table is linear in u but Shape_Dx is taken in x = u^2, so dS/dx = slope/(2u). With u =
  // 0.5, slope = -1 and val = 0.5 this gives 2. Near u = 0 or in a vanishing tail the quotient
  // would blow up, and Shape_Dx stays 0.
  if (std::fabs(u) > 1.0E-5f && val > 1.0E-5f) st.Shape_Dx = -slope / (2.0f * u * val);
  return val / st.Fwhm;
}

float split_pseudo_voigt(int pattern, float x) {
  Peak_Shape_State_Type& st = Peak_Shape_State;
  const int ph = st.Current_Phase;
  const float eta_l = Shape_Eta(ph, pattern);
  const float eta_r = Shape_Eta_Right(ph, pattern);
  const float norm = 0.25f * (st.Fwhm * (SPLIT_GAUSS_AREA + SPLIT_ETA_AREA * eta_l) +
                              st.Fwhm_Right * (SPLIT_GAUSS_AREA + SPLIT_ETA_AREA * eta_r));
  // Only eta switches at Delta = 0; the norm holds both halves. Each half has p0 = 1 at x = 0, so
  // the curve is continuous across the peak. For unit area, x must come in formed with the width
  // of the side the point lies on.
  const float eta = st.Delta <= 0.0f ? eta_l : eta_r;
  const float l = 1.0f / (1.0f + 4.0f * x);
  const float g = Gauss_Part(x);
  const float p0 = eta * l + (1.0f - eta) * g;
  if (std::fabs(p0) > 1.0E-6f) st.Shape_Dx = (4.0f * eta * l * l + C0 * (1.0f - eta) * g) / p0;
  return p0 / norm;
}

float axial_asymmetry(int pattern) {
  Peak_Shape_State_Type& st = Peak_Shape_State;
  plat::FVec<float, 9>& a = st.Asym_Params;
  float value = 0.0f;
  // Entries 1 to 4 of Asym_Params must be set beforehand; entries 5 to 9 are the places for the
  // derivatives. Shape_Dx is not touched and stays 0 for these profiles.
  quarzel::asym_shapes::Asym_Pseudo_Voigt(Shape_Eta(st.Current_Phase, pattern), st.Fwhm, a(1), a(2),
                                          a(3), a(4), a(5), a(6), a(7), a(8), a(9), value,
                                          st.Asym_Flag != 0, st.Asym_Aux != 0);
  return value;
}

}  // namespace

// ---- Pseudo-Voigt pieces ------------------------------------------------------------

thread_local float Last_Gauss_Part = 0.0f;

namespace {

// Taking g as an argument lets npr 5 compute the Gaussian once for both value and slope, while the
// public functions below compute it on each call.
float pv_value(float eta, float x, float g) { return Pseudo_Voigt_Value_From(eta, x, g); }

float pv_dx(float eta, float x, float g) { return Pseudo_Voigt_Dx_From(eta, x, g); }

}  // namespace

float Pseudo_Voigt_Value(float eta, float x) { return pv_value(eta, x, Gauss_Part(x)); }

float Pseudo_Voigt_Dx(float eta, float x) { return pv_dx(eta, x, Gauss_Part(x)); }

float Pseudo_Voigt_Deta(float x) { return Pseudo_Voigt_Deta_From(x, Gauss_Part(x)); }

float Pseudo_Voigt_Shape(float eta, float x) {
  return (1.0f - eta) * Gauss_Part(x) + eta / (1.0f + 4.0f * x);
}

// The shape is linear in eta, so eta drops out. At half height, x = 0.25, both parts are 0.5 and
// the derivative is 0.
float Pseudo_Voigt_Shape_Deta(float x) { return 1.0f / (1.0f + 4.0f * x) - Gauss_Part(x); }

// Both terms change sign with a and vanish at a = 0. At a = 1, fa = 2/e = 0.7358 and the bracket
// is 1, so fb equals fa.
void Gauss_Odd_Terms(float a, float& fa, float& fb) {
  fa = 2.0f * a * std::exp(-a * a);
  fb = fa * (4.0f * a * a - 3.0f);
}

// ---- The shapes ------------------------------------------------------------------------

float Profile_Function(int pattern, int npr, float x, float peak_position) {
  Peak_Shape_State_Type& st = Peak_Shape_State;
  // Several profiles never set the slope and others set it only under a condition; without this
  // reset the value of the previous reflection would remain.
  st.Shape_Dx = 0.0f;
  const int ph = st.Current_Phase;
  switch (npr) {
    case 0:
      st.Shape_Dx = C0;
      return GAUSS_NORM * std::exp(-C0 * x) / st.Fwhm;
    case 1: {
      const float q = 1.0f + 4.0f * x;
      st.Shape_Dx = 4.0f / q;
      return LORENTZ_NORM / q / st.Fwhm;
    }
    case 2: {
      const float q = 1.0f + ML2_A * x;
      st.Shape_Dx = ML2_DX / q;
      return ML2_NORM / (q * q) / st.Fwhm;
    }
    case 3: {
      const float q = 1.0f + ML15_A * x;
      // The power q^-1.5 is formed as the cube of 1/sqrt(q), which needs no call to pow.
      const float r = 1.0f / std::sqrt(q);
      st.Shape_Dx = ML15_DX / q;
      return ML15_NORM * (r * r * r) / st.Fwhm;
    }
    case 4:
      return tripled(Shape_Eta(ph, pattern));
    case 5: {
      const float eta = Shape_Eta(ph, pattern);
      const float g = Gauss_Part(x);
      Last_Gauss_Part = g;
      const float v = pv_value(eta, x, g);
      st.Shape_Dx = pv_dx(eta, x, g) / v;
      return v / st.Fwhm;
    }
    case 6: {
      const Pearson_Constants_Type& pc = Pearson_Constants(ph, pattern);
      const float m = Shape_Eta(ph, pattern);
      const float v = 1.0f + pc.Slope * x;
      // From ln S = const - m ln(v), the slope is m Slope/v. For m = 1, Slope is 4 and the shape
      // is the Lorentzian of npr 1.
      st.Shape_Dx = pc.M_Slope / v;
      return pc.Norm / std::pow(v, m) / st.Fwhm;
    }
    case 7:
    case 12:
      return axial_asymmetry(pattern);
    case 8:
      return numerical(peak_position);
    case 9:
    case 10: {
      // The width comes from Tof_Params(3) here, not from Fwhm, and the value is returned as it
      // comes, without a division by the width.
      const plat::FVec<float, 6>& t = st.Tof_Params;
      float value = 0.0f;
      quarzel::tof_shapes::Tof_Peak_Gauss(st.Delta, t(1), t(2), t(3), t(4), value);
      return value;
    }
    case 11:
      return split_pseudo_voigt(pattern, x);
    case 13: {
      const plat::FVec<float, 6>& t = st.Tof_Params;
      float value = 0.0f;
      quarzel::tof_shapes::Tof_Peak_Voigt(st.Delta, t(6), t(1), t(2), t(3), t(4), t(5),
                                          engine::state::Pattern_Param(9, pattern), value);
      return value;
    }
    default:
      engine::state::Stop_Warning(" Illegal profile function request", 1);
      return 0.0f;
  }
}

float Tripled_PV_Derivative(int pattern, int mode) {
  const Peak_Shape_State_Type& st = Peak_Shape_State;
  const float eta = Shape_Eta(st.Current_Phase, pattern);
  const Tripled_Points t = tripled_points();
  switch (mode) {
    case 1:
      return st.Tri_X * Pseudo_Voigt_Deta(t.x_plus) +
             (1.0f - st.Tri_X - st.Tri_Y) * Pseudo_Voigt_Deta(t.x_mid) +
             st.Tri_Y * Pseudo_Voigt_Deta(t.x_minus);
    case 2:
      // Raising Tri_X takes the same weight from the middle component, hence the difference from
      // the middle value. Mode 3 does the same for Tri_Y.
      return Pseudo_Voigt_Value(eta, t.x_plus) - Pseudo_Voigt_Value(eta, t.x_mid);
    case 3:
      return Pseudo_Voigt_Value(eta, t.x_minus) - Pseudo_Voigt_Value(eta, t.x_mid);
    case 4:
      // Moving Tri_D changes x_plus by 2 u_plus/H and x_minus by -2 u_minus/H. Pseudo_Voigt_Dx is
      // minus the derivative, which gives the outer terms their signs; the middle component does
      // not depend on Tri_D.
      return (2.0f / st.Fwhm) * (-st.Tri_X * t.u_plus * Pseudo_Voigt_Dx(eta, t.x_plus) +
                                 st.Tri_Y * t.u_minus * Pseudo_Voigt_Dx(eta, t.x_minus));
    default:
      return 0.0f;
  }
}

void Pearson_VII(int pattern) {
  namespace d = data;
  const int ph = Peak_Shape_State.Current_Phase;
  const float m = Shape_Eta(ph, pattern);
  // The tables start at m = 0.6, and the area is finite only for m above 0.5, so a smaller m
  // cannot be normalised here.
  if (m < 0.6f) {
    const auto turn = engine::state::Stop_Turn();
    if (plat::io::is_connected(LISTING_UNIT)) {
      plat::fio::write(LISTING_UNIT, "(a,f10.5)",
                       {" => Unacceptable M value in calculating Pearson VII function", m});
    }
    engine::state::Stop_Warning(" Pearson VII M-value unacceptable!", 1);
    return;
  }
  // Bring m into 0.6 <= f < 1.6, interpolate R and R' there, then climb back
  // to m with Gamma(x + 1) = x Gamma(x).  R is interpolated by the cubic
  // that takes R and R' of the two neighbouring grid points, and R' is that
  // cubic's slope: a straight line between the values of R is off by up to
  // 8E-4 near m = 0.6, which makes the normalisation wobble in m by more
  // than its true slope, so that d ln(Norm)/dm could not describe it.
  const int n = plat::itrunc(m - 0.6f);
  // For m = 2.55, n = 1 and f = 1.55; then i = 48, o = 0.01 and t = 0.5, halfway between table
  // entries 47 (1.54) and 48 (1.56).
  const float f = m - static_cast<float>(n);
  // The table index stays inside the tables whatever rounding does to f.
  const int i = std::clamp(plat::itrunc((f - 0.6f) / 0.02f + 1.0001f), 1, d::PEARSON_TABLE_SIZE - 1);
  const float o = f - 0.58f - 0.02f * static_cast<float>(i);
  constexpr float STEP = 0.02f;
  const float t = o / STEP;
  const float r0 = d::Pearson_R[i - 1], r1 = d::Pearson_R[i];
  // The cubic runs in t, from 0 to 1 over one step, so the tabulated slopes are multiplied by STEP
  // here and dr is divided by it below.
  const float s0 = STEP * d::Pearson_dR[i - 1], s1 = STEP * d::Pearson_dR[i];
  const float t2 = t * t, t3 = t2 * t;
  float r = (2.0f * t3 - 3.0f * t2 + 1.0f) * r0 + (t3 - 2.0f * t2 + t) * s0 + (3.0f * t2 - 2.0f * t3) * r1 +
            (t3 - t2) * s1;
  float dr = ((6.0f * t2 - 6.0f * t) * r0 + (3.0f * t2 - 4.0f * t + 1.0f) * s0 + (6.0f * t - 6.0f * t2) * r1 +
              (3.0f * t2 - 2.0f * t) * s1) /
             STEP;
  for (int j = 0; j < n; ++j) {
    const float jf = static_cast<float>(j) + f;
    const float u = jf - 0.5f;
    // dr must be updated before r, because the quotient rule uses the old r. For m = 2.55 the
    // single pass multiplies r by 1.55/1.05.
    dr = dr * jf / u - 0.5f * r / (u * u);
    r = r * jf / u;
  }
  const float v = std::pow(2.0f, 1.0f / m);
  const float w = std::sqrt(v - 1.0f);
  Pearson_Constants_Type& pc = Pearson_Constants(ph, pattern);
  // The divisor is sqrt(pi). For m = 1, r = 1/sqrt(pi) and w = 1, so Norm = 2/pi, as for a
  // Lorentzian of unit area.
  pc.Norm = 2.0f * r * w / 1.7724538f;
  pc.Log_Term = 0.69314718f * v / (2.0f * w * w);
  pc.Root = w;
  pc.Exp_Term = 2.7725887f * v / m;
  pc.M_Slope = 4.0f * m * w * w;
  // Norm depends on m through r and w: the first term is d ln(r)/dm, and the second is d ln(w)/dm,
  // which is negative because 2^(1/m) falls as m grows.
  pc.Dlog_Norm = dr / r - pc.Log_Term / (m * m);
  pc.Slope = 4.0f * w * w;
}

}  // namespace engine::profile
