#include "quarzel/profiles/asym_shapes.h"

#include <algorithm>
#include <cmath>

#include "platform/fnum.h"
#include "quarzel/profiles/asym_state.h"
#include "quarzel/profiles/gauss_legendre_data.h"

namespace quarzel::asym_shapes {

namespace {

constexpr double DEG_TO_RAD_DP = 0.017453292519943295;
constexpr float DEG_TO_RAD = 0.0174532924f;
constexpr float RAD_TO_DEG = 57.2957802f;
constexpr float HALF_PI = 1.57079637f;
constexpr float PI_SP = 3.14159274f;
constexpr double RAD_TO_DEG_DP = 57.29577951308232;

// Closeness of a new peak to the set-up kept in the cache.
constexpr float KEY_TOLERANCE = 1.0E-6f;

// 2 sqrt(ln 2), 2 sqrt(ln 2/pi), 8 ln 2, 2/pi and 16/pi.
constexpr float GAUSS_ARG = 1.6651093f;
constexpr float GAUSS_NORM = 0.93943727f;
constexpr float GAUSS_SLOPE = 5.545178f;
constexpr float LORENTZ_NORM = 0.63661975f;
constexpr float LORENTZ_SLOPE = 5.092958f;

struct Pv_Parts {
  float value = 0.0f, d_pos = 0.0f, d_fwhm = 0.0f, d_eta = 0.0f;
};

void gaussian(float x, float h, float& dg_dtt0, float& dg_dh, float& g) {
  if (std::fabs(x) / h > 6.0f) {
    g = dg_dtt0 = dg_dh = 0.0f;
    return;
  }
  const float q = GAUSS_ARG * x / h;
  const float a = q * q;
  g = GAUSS_NORM * std::exp(-a) / h;
  dg_dtt0 = GAUSS_SLOPE * x * g / (h * h);
  dg_dh = (2.0f * a - 1.0f) * g / h;
}

void lorentzian(float x, float h, float& dl_dtt0, float& dl_dh, float& l) {
  const float e = h * h + 4.0f * x * x;
  l = LORENTZ_NORM * h / e;
  dl_dtt0 = LORENTZ_SLOPE * h * x / (e * e);
  dl_dh = LORENTZ_NORM * (4.0f * x * x - h * h) / (e * e);
}

// The plain pseudo-Voigt at the offset x = tt - tt0.
Pv_Parts pseudo_voigt(float x, float eta, float h) {
  float g, dg_pos, dg_h, l, dl_pos, dl_h;
  gaussian(x, h, dg_pos, dg_h, g);
  lorentzian(x, h, dl_pos, dl_h, l);
  const float one_minus_eta = 1.0f - eta;
  Pv_Parts p;
  p.value = eta * l + one_minus_eta * g;
  p.d_pos = eta * dl_pos + one_minus_eta * dg_pos;
  p.d_fwhm = eta * dl_h + one_minus_eta * dg_h;
  p.d_eta = l - g;
  return p;
}

// F(e) for an angle e (radians) with sine sin_e, for the peak at t0 whose
// sine is s0.
float arcsine_term(float e, float sin_e, float t0, float s0) {
  if (std::fabs(e - t0) < 1.0E-5f) return HALF_PI;
  const float s02 = s0 * s0;
  const float a = std::fmin(1.0f, (sin_e - s02) / std::fabs(s0 * (sin_e - 1.0f)));
  const float b = std::fmax(-1.0f, -(s02 + sin_e) / std::fabs(s0 * (1.0f + sin_e)));
  return 0.5f * (std::asin(a) - std::asin(b));
}

float log_term(float sin_e) {
  return std::log(std::fabs(1.0f + sin_e)) - std::log(std::fabs(sin_e - 1.0f));
}

// Prepares Asym_Cache for the peak at tt0 with the arguments s_l, d_l, taken
// as sum and difference when split is true; skipped when the cache already
// holds that peak.
void set_up(float tt0, float s_l, float d_l, bool split) {
  Asym_Cache_Type& c = Asym_Cache;
  if (std::fabs(c.key_tt0 - tt0) <= KEY_TOLERANCE && std::fabs(c.key_sl - s_l) <= KEY_TOLERANCE &&
      std::fabs(c.key_dl - d_l) <= KEY_TOLERANCE && c.key_split == split) {
    return;
  }
  c.key_tt0 = tt0;
  c.key_sl = s_l;
  c.key_dl = d_l;
  c.key_split = split;
  const float t0 = static_cast<float>(tt0 * DEG_TO_RAD_DP);
  const float c0 = std::cos(t0);
  const float s0 = std::sin(t0);
  c.cos_tt0 = c0;

  float s, d;
  if (split) {
    s = (s_l - d_l) / 2.0f;
    d = (s_l + d_l) / 2.0f;
  } else {
    s = s_l;
    d = d_l;
  }
  c.s = s;
  c.d = d;
  c.s_plus_d = s + d;

  // Inflection point of the weight.
  float einfl_deg, einfl, sin_einfl;
  const float smd = s - d;
  const float r = std::sqrt(1.0f + smd * smd) * c0;
  if (std::fabs(r) > 1.0f || std::fabs(c0) >= std::fabs(r)) {
    einfl_deg = tt0;
    einfl = tt0 * DEG_TO_RAD;
  } else {
    einfl = std::acos(r);
    einfl_deg = RAD_TO_DEG * einfl;
  }
  sin_einfl = std::sin(einfl);
  if (std::fabs(s) <= 1.0E-6f || std::fabs(d) <= 1.0E-6f || std::fabs(smd) <= 1.0E-6f) {
    einfl_deg = tt0;
    einfl = tt0 * DEG_TO_RAD;
    sin_einfl = std::sin(t0);
  }
  c.einfl = einfl_deg;

  // Lowest apparent angle.
  const float spd = s + d;
  const float r2 = std::sqrt(1.0f + spd * spd) * c0;
  float emin;
  if (std::fabs(r2) <= 1.0f) {
    emin = std::acos(r2);
    c.emin = RAD_TO_DEG * emin;
  } else if (r2 > 0.0f) {
    emin = 0.0f;
    c.emin = 0.0f;
  } else {
    emin = PI_SP;
    c.emin = 180.0f;
  }
  const float sin_emin = std::sin(emin);

  // Analytic normalisation of the weight (its integral over the apparent
  // positions, per 2D), the guard of the asymmetry derivatives.
  const float f_emin = arcsine_term(emin, sin_emin, t0, s0);
  const float f_einfl = arcsine_term(einfl, sin_einfl, t0, s0);
  const float lg = log_term(sin_einfl) - log_term(sin_emin);
  if (std::fabs(smd) <= 1.0E-6f) {
    c.norm = (HALF_PI - f_emin) - (1.0f / (4.0f * d)) * lg;
  } else {
    c.norm = spd * (0.5f / d) * (f_einfl - f_emin) - (1.0f / (4.0f * d)) * lg +
             (std::min(s, d) / d) * (HALF_PI - f_einfl);
  }

  // Slopes of the lowest angle (degrees) with respect to S + D and to the
  // peak position; 0 where it is held at 0 or 180.
  c.sin_tt0 = s0;
  c.demin_dsum = 0.0f;
  c.demin_dtt0 = 0.0f;
  if (std::fabs(r2) < 1.0f) {
    const double root = std::sqrt(1.0 + static_cast<double>(spd) * spd);
    const double k = -RAD_TO_DEG_DP / std::sqrt(1.0 - static_cast<double>(r2) * r2);
    c.demin_dsum = static_cast<float>(k * spd * c0 / root);
    c.demin_dtt0 = static_cast<float>(k * (-root * s0 * DEG_TO_RAD_DP));
  }

  // The rule: the first whose points reach the width in thousandths of a
  // degree.
  const int m = plat::itrunc((tt0 - c.emin) * 1000.0f);
  int k = GL_RULES;
  for (int i = 1; i <= GL_RULES; ++i) {
    if (m <= Gl_Set_Points(i)) {
      k = i;
      break;
    }
  }
  c.n = Gl_Set_Points(k);
  c.n_half = c.n / 2;
  c.offset = Gl_Set_First(k) - c.n_half;
}

// Sums of the integration over the apparent peak positions: of the
// weights, of the weighted profile and its derivatives with respect to the
// FWHM and eta, and the slopes of the first two sums with respect to the
// peak position, S and D.
struct Asym_Sums {
  float sw = 0.0f, sv = 0.0f, sh = 0.0f, se = 0.0f;
  double sw_tt0 = 0.0, sv_tt0 = 0.0, sw_s = 0.0, sv_s = 0.0, sw_d = 0.0, sv_d = 0.0;
};

// The weighted average over the nodes delta_j = mid +- x_j half of the rule.
// Its derivatives with respect to the peak position and to S and D are
// those of the sums as computed: the nodes move with the peak position and
// with the lowest angle, and the weight changes with S, D and cos 2theta0
// at each node, besides its change along delta.
Asym_Sums integrate(float tt, float tt0, float eta, float h, bool with_derivs) {
  const Asym_Cache_Type& c = Asym_Cache;
  Asym_Sums sum;
  // Nodes in double precision: next to the peak position the weight is
  // singular, and nodes rounded to single precision would make the profile
  // jitter from one peak position to the next.
  const double mid = (static_cast<double>(tt0) + c.emin) / 2.0;
  const double half = (static_cast<double>(tt0) - c.emin) / 2.0;
  const double abs_c0 = std::fabs(c.cos_tt0);
  const double c02 = static_cast<double>(c.cos_tt0) * c.cos_tt0;
  const float inflection_span = std::fabs(c.einfl - c.emin);
  const bool s_is_min = c.s <= c.d;
  const float w_min = s_is_min ? c.s : c.d;
  const double dc0_dtt0 = -static_cast<double>(c.sin_tt0) * DEG_TO_RAD_DP;
  const double sign_c0 = c.cos_tt0 < 0.0f ? -1.0 : 1.0;
  const int first = c.offset + c.n_half;
  for (int j = 1; j <= c.n_half; ++j) {
    const double xj = Gl_Abscissa(first + j);
    const float wj = Gl_Weight(first + j);
    for (int side = 0; side < 2; ++side) {
      const double delta = side == 0 ? mid + xj * half : mid - xj * half;
      // The weight in double precision: near the peak position cos^2 delta -
      // cos^2 2theta0 is a small difference of two near values.
      double cd = std::cos(delta * DEG_TO_RAD_DP);
      if (std::fabs(cd) < 1.0E-15) cd = 1.0E-15;
      const double rc = 1.0 / std::fabs(cd);
      const double f = cd * cd - c02;
      const bool inside = f > 1.0E-5;
      const double h0 = inside ? abs_c0 / std::sqrt(f) : 0.0;
      const bool second_region = std::fabs(delta - c.emin) > inflection_span;
      const float w = static_cast<float>(second_region ? 2.0 * w_min * rc * h0
                                                       : (h0 * c.s_plus_d - 1.0) * rc);
      const Pv_Parts pv = pseudo_voigt(static_cast<float>((tt + static_cast<double>(tt0) - delta) - tt0), eta, h);
      const float ww = w * wj;
      sum.sw += ww;
      sum.sv += pv.value * ww;
      if (!with_derivs) continue;
      sum.sh += pv.d_fwhm * ww;
      sum.se += pv.d_eta * ww;

      // Slopes of the node, of rc and h0 along delta, and of h0 with cos 2theta0.
      const double xs = side == 0 ? xj : -xj;
      const double ddelta_dtt0 = 0.5 * (1.0 + xs) + 0.5 * (1.0 - xs) * c.demin_dtt0;
      const double ddelta_dsum = 0.5 * (1.0 - xs) * c.demin_dsum;
      const double cdd = cd;
      const double sd = std::sin(delta * DEG_TO_RAD_DP);
      const double drc = (cdd < 0.0 ? -1.0 : 1.0) * sd * DEG_TO_RAD_DP / (cdd * cdd);
      double dh0 = 0.0, dh0_dc0 = 0.0;
      if (inside) {
        const double f32 = f * std::sqrt(f);
        dh0 = abs_c0 * cdd * sd * DEG_TO_RAD_DP / f32;
        dh0_dc0 = sign_c0 * cdd * cdd / f32;
      }
      double dw_ddelta, dw_dc0, dw_ds, dw_dd;
      if (second_region) {
        dw_ddelta = 2.0 * w_min * (drc * h0 + rc * dh0);
        dw_dc0 = 2.0 * w_min * rc * dh0_dc0;
        dw_ds = s_is_min ? 2.0 * rc * h0 : 0.0;
        dw_dd = s_is_min ? 0.0 : 2.0 * rc * h0;
      } else {
        dw_ddelta = c.s_plus_d * dh0 * rc + (h0 * c.s_plus_d - 1.0) * drc;
        dw_dc0 = c.s_plus_d * dh0_dc0 * rc;
        dw_ds = dw_dd = h0 * rc;
      }
      const double dw_dtt0 = dw_ddelta * ddelta_dtt0 + dw_dc0 * dc0_dtt0;
      const double dw_dsum = dw_ddelta * ddelta_dsum;
      sum.sw_tt0 += wj * dw_dtt0;
      sum.sv_tt0 += wj * (dw_dtt0 * pv.value + static_cast<double>(w) * pv.d_pos * ddelta_dtt0);
      sum.sw_s += wj * (dw_ds + dw_dsum);
      sum.sv_s += wj * ((dw_ds + dw_dsum) * pv.value + static_cast<double>(w) * pv.d_pos * ddelta_dsum);
      sum.sw_d += wj * (dw_dd + dw_dsum);
      sum.sv_d += wj * ((dw_dd + dw_dsum) * pv.value + static_cast<double>(w) * pv.d_pos * ddelta_dsum);
    }
  }
  return sum;
}

}  // namespace

void Init_Gauss_Legendre() {
  Gl_Abscissa.fill(0.0f);
  Gl_Weight.fill(0.0f);
  for (int i = 1; i <= data::GL_STORED; ++i) {
    Gl_Abscissa(i) = data::Gl_Nodes[i - 1];
    Gl_Weight(i) = data::Gl_Weights[i - 1];
  }
  Gl_Ready = true;
}

void Gaussian_With_Derivs(float tt, float tt0, float h, float& dg_dtt0, float& dg_dh, float& g) {
  gaussian(tt - tt0, h, dg_dtt0, dg_dh, g);
}

void Lorentzian_With_Derivs(float tt, float tt0, float h, float& dl_dtt0, float& dl_dh, float& l) {
  lorentzian(tt - tt0, h, dl_dtt0, dl_dh, l);
}

void Pseudo_Voigt_With_Derivs(float tt, float tt0, float eta, float h, float& d_pos, float& d_fwhm,
                              float& d_eta, float& value) {
  const Pv_Parts p = pseudo_voigt(tt - tt0, eta, h);
  d_pos = p.d_pos;
  d_fwhm = p.d_fwhm;
  d_eta = p.d_eta;
  value = p.value;
}

float Asym_Arcsine_Term(float e, float t0) { return arcsine_term(e, std::sin(e), t0, std::sin(t0)); }

float Asym_Log_Term(float e) { return log_term(std::sin(e)) / 4.0f; }

void Asym_Pseudo_Voigt(float eta, float h, float s_l, float d_l, float tt, float tt0, float& d_pos,
                       float& d_fwhm, float& d_eta, float& d_sl, float& d_dl, float& value,
                       bool use_asym, bool sum_diff) {
  if (!use_asym || std::fabs(tt0 - 90.0f) < 0.4f) {
    const Pv_Parts p = pseudo_voigt(tt - tt0, eta, h);
    value = p.value;
    d_pos = p.d_pos;
    d_fwhm = p.d_fwhm;
    d_eta = p.d_eta;
    d_sl = d_dl = 0.0f;
    return;
  }
  const bool split = sum_diff || d_l < 1.0E-6f;
  set_up(tt0, s_l, d_l, split);
  const Asym_Cache_Type& c = Asym_Cache;
  const Asym_Sums sum = integrate(tt, tt0, eta, h, true);
  float gs = 0.0f, gd = 0.0f;
  if (std::fabs(sum.sw) > 1.0E-6f) {
    const double sw = sum.sw;
    value = sum.sv / sum.sw;
    d_fwhm = sum.sh / sum.sw;
    d_eta = sum.se / sum.sw;
    d_pos = static_cast<float>((sum.sv_tt0 - value * sum.sw_tt0) / sw);
    if (c.norm > 1.0E-6f) {
      gs = static_cast<float>((sum.sv_s - value * sum.sw_s) / sw);
      gd = static_cast<float>((sum.sv_d - value * sum.sw_d) / sw);
    }
  } else {
    value = d_pos = d_fwhm = d_eta = 0.0f;
  }
  if (split) {
    d_sl = (gs + gd) / 2.0f;
    d_dl = (gd - gs) / 2.0f;
  } else {
    d_sl = gs;
    d_dl = gd;
  }
}

void Asym_Pseudo_Voigt_Array(std::span<const float> x, std::span<float> y, float tt0, float eta,
                             float h, float s_l, float d_l) {
  const std::size_t n = std::min(x.size(), y.size());
  const bool plain = std::fabs(s_l) + std::fabs(d_l) < 1.0E-5f || std::fabs(tt0 - 90.0f) < 0.4f;
  if (!plain) set_up(tt0, s_l, d_l, std::fabs(d_l) < 1.0E-5f || d_l < 1.0E-6f);
  for (std::size_t i = 0; i < n; ++i) {
    if (plain) {
      y[i] = pseudo_voigt(x[i] - tt0, eta, h).value;
      continue;
    }
    const Asym_Sums sum = integrate(x[i], tt0, eta, h, false);
    y[i] = std::fabs(sum.sw) > 1.0E-6f ? sum.sv / sum.sw : 0.0f;
  }
}

}  // namespace quarzel::asym_shapes
