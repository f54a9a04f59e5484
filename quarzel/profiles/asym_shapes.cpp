#include "quarzel/profiles/asym_shapes.h"

#include <algorithm>
#include <cmath>

#include "platform/fnum.h"
#include "quarzel/profiles/asym_state.h"
#include "quarzel/profiles/gauss_legendre_data.h"

namespace quarzel::asym_shapes {

namespace {

constexpr double DEG_TO_RAD_DP = 0.017453292519943295;
constexpr double RAD_TO_DEG_DP = 57.29577951308232;
constexpr double PI_DP = 3.141592653589793;

// 2 sqrt(ln 2), 2 sqrt(ln 2/pi), 8 ln 2, 2/pi and 16/pi, and pi/2, in the
// precision of the evaluation: single for the plain pseudo-Voigt, double
// for the asymmetric profile, whose average over the nodes must move
// smoothly with the peak position.
template <typename T>
struct Constants;
template <>
struct Constants<float> {
  static constexpr float gauss_arg = 1.6651093f, gauss_norm = 0.93943727f, gauss_slope = 5.545178f;
  static constexpr float lorentz_norm = 0.63661975f, lorentz_slope = 5.092958f;
  static constexpr float half_pi = 1.57079637f;
};
template <>
struct Constants<double> {
  static constexpr double gauss_arg = 1.6651092223153956, gauss_norm = 0.9394372786996513;
  static constexpr double gauss_slope = 5.545177444479562;
  static constexpr double lorentz_norm = 0.6366197723675814, lorentz_slope = 5.092958178940651;
  static constexpr double half_pi = 1.5707963267948966;
};

template <typename T>
struct Pv_Parts {
  T value = T(0), d_pos = T(0), d_fwhm = T(0), d_eta = T(0);
};

template <typename T>
void gaussian(T x, T h, T& dg_dtt0, T& dg_dh, T& g) {
  using K = Constants<T>;
  if (std::fabs(x) / h > T(6)) {
    g = dg_dtt0 = dg_dh = T(0);
    return;
  }
  const T q = K::gauss_arg * x / h;
  const T a = q * q;
  g = K::gauss_norm * std::exp(-a) / h;
  dg_dtt0 = K::gauss_slope * x * g / (h * h);
  dg_dh = (T(2) * a - T(1)) * g / h;
}

template <typename T>
void lorentzian(T x, T h, T& dl_dtt0, T& dl_dh, T& l) {
  using K = Constants<T>;
  const T e = h * h + T(4) * x * x;
  l = K::lorentz_norm * h / e;
  dl_dtt0 = K::lorentz_slope * h * x / (e * e);
  dl_dh = K::lorentz_norm * (T(4) * x * x - h * h) / (e * e);
}

// The plain pseudo-Voigt at the offset x = tt - tt0.
template <typename T>
Pv_Parts<T> pseudo_voigt(T x, float eta_sp, float h_sp) {
  const T eta = eta_sp, h = h_sp;
  T g, dg_pos, dg_h, l, dl_pos, dl_h;
  gaussian(x, h, dg_pos, dg_h, g);
  lorentzian(x, h, dl_pos, dl_h, l);
  const T one_minus_eta = T(1) - eta;
  Pv_Parts<T> p;
  p.value = eta * l + one_minus_eta * g;
  p.d_pos = eta * dl_pos + one_minus_eta * dg_pos;
  p.d_fwhm = eta * dl_h + one_minus_eta * dg_h;
  p.d_eta = l - g;
  return p;
}

// F(e) for an angle e (radians) with sine sin_e, for the peak at t0 whose
// sine is s0.
template <typename T>
T arcsine_term(T e, T sin_e, T t0, T s0) {
  if (std::fabs(e - t0) < T(1.0E-5)) return Constants<T>::half_pi;
  const T s02 = s0 * s0;
  const T a = std::fmin(T(1), (sin_e - s02) / std::fabs(s0 * (sin_e - T(1))));
  const T b = std::fmax(T(-1), -(s02 + sin_e) / std::fabs(s0 * (T(1) + sin_e)));
  return T(0.5) * (std::asin(a) - std::asin(b));
}

template <typename T>
T log_term(T sin_e) {
  return std::log(std::fabs(T(1) + sin_e)) - std::log(std::fabs(sin_e - T(1)));
}

// Fills the set-up c for the peak at tt0 with the arguments s_l, d_l, taken
// as sum and difference when split is true.
void fill_set_up(Asym_Cache_Type& c, float tt0, float s_l, float d_l, bool split) {
  c.key_tt0 = tt0;
  c.key_sl = s_l;
  c.key_dl = d_l;
  c.key_split = split;
  const double t0 = tt0 * DEG_TO_RAD_DP;
  const double c0 = std::cos(t0);
  const double s0 = std::sin(t0);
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
  const double sd = s, dd = d;
  c.s_plus_d = sd + dd;

  // Inflection point of the weight.
  double einfl_deg, einfl, sin_einfl;
  const double smd = sd - dd;
  const double r = std::sqrt(1.0 + smd * smd) * c0;
  if (std::fabs(r) > 1.0 || std::fabs(c0) >= std::fabs(r)) {
    einfl_deg = tt0;
    einfl = t0;
  } else {
    einfl = std::acos(r);
    einfl_deg = RAD_TO_DEG_DP * einfl;
  }
  sin_einfl = std::sin(einfl);
  if (std::fabs(s) <= 1.0E-6f || std::fabs(d) <= 1.0E-6f || std::fabs(smd) <= 1.0E-6) {
    einfl_deg = tt0;
    einfl = t0;
    sin_einfl = s0;
  }
  c.einfl = einfl_deg;

  // Lowest apparent angle.
  const double spd = sd + dd;
  const double r2 = std::sqrt(1.0 + spd * spd) * c0;
  double emin;
  if (std::fabs(r2) <= 1.0) {
    emin = std::acos(r2);
    c.emin = RAD_TO_DEG_DP * emin;
  } else if (r2 > 0.0) {
    emin = 0.0;
    c.emin = 0.0;
  } else {
    emin = PI_DP;
    c.emin = 180.0;
  }
  const double sin_emin = std::sin(emin);

  // Analytic normalisation of the weight (its integral over the apparent
  // positions, per 2D), the guard of the asymmetry derivatives.
  constexpr double half_pi = Constants<double>::half_pi;
  const double f_emin = arcsine_term(emin, sin_emin, t0, s0);
  const double f_einfl = arcsine_term(einfl, sin_einfl, t0, s0);
  const double lg = log_term(sin_einfl) - log_term(sin_emin);
  if (std::fabs(smd) <= 1.0E-6) {
    c.norm = (half_pi - f_emin) - (1.0 / (4.0 * dd)) * lg;
  } else {
    c.norm = spd * (0.5 / dd) * (f_einfl - f_emin) - (1.0 / (4.0 * dd)) * lg +
             (std::min(sd, dd) / dd) * (half_pi - f_einfl);
  }

  // Slopes of the lowest angle (degrees) with respect to S + D and to the
  // peak position; 0 where it is held at 0 or 180.
  c.sin_tt0 = s0;
  c.demin_dsum = 0.0;
  c.demin_dtt0 = 0.0;
  if (std::fabs(r2) < 1.0) {
    const double root = std::sqrt(1.0 + spd * spd);
    const double k = -RAD_TO_DEG_DP / std::sqrt(1.0 - r2 * r2);
    c.demin_dsum = k * spd * c0 / root;
    c.demin_dtt0 = k * (-root * s0 * DEG_TO_RAD_DP);
  }

  // The rule: the first whose points reach the width in thousandths of a
  // degree.
  const int m = plat::itrunc((tt0 - c.emin) * 1000.0);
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

// Prepares Asym_Cache for the peak; skipped when the cache already holds
// that peak.
void set_up(float tt0, float s_l, float d_l, bool split) {
  Asym_Cache_Type& c = Asym_Cache;
  // The keys must match exactly: below 16 degrees one step of single
  // precision in the peak position is less than 1.0E-6, and a set-up kept
  // for a neighbouring position would make the profile move in stairs.
  if (c.key_tt0 == tt0 && c.key_sl == s_l && c.key_dl == d_l && c.key_split == split) {
    return;
  }
  fill_set_up(c, tt0, s_l, d_l, split);
}

// Sums of the integration over the apparent peak positions: of the
// weights, of the weighted profile and its derivatives with respect to the
// FWHM and eta, and the slopes of the first two sums with respect to the
// peak position, S and D.
struct Asym_Sums {
  double sw = 0.0, sv = 0.0, sh = 0.0, se = 0.0;
  double sw_tt0 = 0.0, sv_tt0 = 0.0, sw_s = 0.0, sv_s = 0.0, sw_d = 0.0, sv_d = 0.0;
};

// The constants of the nodes delta_j = mid +- x_j half of the rule of the
// set-up c for the peak at tt0.
struct Node_Frame {
  const Asym_Cache_Type& c;
  double mid, half, abs_c0, c02;
  double inflection_span;
  bool s_is_min;
  double w_min;
  double dc0_dtt0, sign_c0;
  int first;
  Node_Frame(const Asym_Cache_Type& set, float t0)
      : c(set),
        mid((static_cast<double>(t0) + set.emin) / 2.0),
        half((static_cast<double>(t0) - set.emin) / 2.0),
        abs_c0(std::fabs(set.cos_tt0)),
        c02(set.cos_tt0 * set.cos_tt0),
        inflection_span(std::fabs(set.einfl - set.emin)),
        s_is_min(set.s <= set.d),
        w_min(set.s <= set.d ? set.s : set.d),
        dc0_dtt0(-set.sin_tt0 * DEG_TO_RAD_DP),
        sign_c0(set.cos_tt0 < 0.0 ? -1.0 : 1.0),
        first(set.offset + set.n_half) {}
};

// The node j (1 to n_half) of the given side (0 above, 1 below the middle)
// with its weight and, with with_derivs, the slopes of the node, of rc and
// h0 along delta, and of h0 with cos 2theta0.  The weight changes with S,
// D and cos 2theta0 at each node, besides its change along delta.
inline void node_terms(const Node_Frame& fr, int j, int side, bool with_derivs, Asym_Node& nd) {
  const Asym_Cache_Type& c = fr.c;
  const double xj = Gl_Abscissa(fr.first + j);
  const float wj = Gl_Weight(fr.first + j);
  const double delta = side == 0 ? fr.mid + xj * fr.half : fr.mid - xj * fr.half;
  // Near the peak position cos^2 delta - cos^2 2theta0 is a small
  // difference of two near values.
  double cd = std::cos(delta * DEG_TO_RAD_DP);
  if (std::fabs(cd) < 1.0E-15) cd = 1.0E-15;
  const double rc = 1.0 / std::fabs(cd);
  const double f = cd * cd - fr.c02;
  const bool inside = f > 1.0E-5;
  const double h0 = inside ? fr.abs_c0 / std::sqrt(f) : 0.0;
  const bool second_region = std::fabs(delta - c.emin) > fr.inflection_span;
  const double w = second_region ? 2.0 * fr.w_min * rc * h0 : (h0 * c.s_plus_d - 1.0) * rc;
  nd.delta = delta;
  nd.wj = wj;
  nd.w = w;
  nd.ww = w * wj;
  if (!with_derivs) return;

  const double xs = side == 0 ? xj : -xj;
  const double ddelta_dtt0 = 0.5 * (1.0 + xs) + 0.5 * (1.0 - xs) * c.demin_dtt0;
  const double ddelta_dsum = 0.5 * (1.0 - xs) * c.demin_dsum;
  const double cdd = cd;
  const double sd = std::sin(delta * DEG_TO_RAD_DP);
  const double drc = (cdd < 0.0 ? -1.0 : 1.0) * sd * DEG_TO_RAD_DP / (cdd * cdd);
  double dh0 = 0.0, dh0_dc0 = 0.0;
  if (inside) {
    const double f32 = f * std::sqrt(f);
    dh0 = fr.abs_c0 * cdd * sd * DEG_TO_RAD_DP / f32;
    dh0_dc0 = fr.sign_c0 * cdd * cdd / f32;
  }
  double dw_ddelta, dw_dc0, dw_ds, dw_dd;
  if (second_region) {
    dw_ddelta = 2.0 * fr.w_min * (drc * h0 + rc * dh0);
    dw_dc0 = 2.0 * fr.w_min * rc * dh0_dc0;
    dw_ds = fr.s_is_min ? 2.0 * rc * h0 : 0.0;
    dw_dd = fr.s_is_min ? 0.0 : 2.0 * rc * h0;
  } else {
    dw_ddelta = c.s_plus_d * dh0 * rc + (h0 * c.s_plus_d - 1.0) * drc;
    dw_dc0 = c.s_plus_d * dh0_dc0 * rc;
    dw_ds = dw_dd = h0 * rc;
  }
  const double dw_dsum = dw_ddelta * ddelta_dsum;
  nd.dw_dtt0 = dw_ddelta * ddelta_dtt0 + dw_dc0 * fr.dc0_dtt0;
  nd.ddelta_dtt0 = ddelta_dtt0;
  nd.dw_s = dw_ds + dw_dsum;
  nd.dw_d = dw_dd + dw_dsum;
  nd.ddelta_dsum = ddelta_dsum;
}

// The offset of the point tt from the node.
inline double node_offset(float tt, const Asym_Node& nd) { return static_cast<double>(tt) - nd.delta; }

// The terms of the node that depend on the profile at the point.
inline void add_profile(Asym_Sums& sum, const Asym_Node& nd, const Pv_Parts<double>& pv) {
  sum.sh += pv.d_fwhm * nd.ww;
  sum.se += pv.d_eta * nd.ww;
  sum.sv_tt0 += nd.wj * (nd.dw_dtt0 * pv.value + nd.w * pv.d_pos * nd.ddelta_dtt0);
  sum.sv_s += nd.wj * (nd.dw_s * pv.value + nd.w * pv.d_pos * nd.ddelta_dsum);
  sum.sv_d += nd.wj * (nd.dw_d * pv.value + nd.w * pv.d_pos * nd.ddelta_dsum);
}

// The weighted average over the nodes of the rule of Asym_Cache.  Its
// derivatives with respect to the peak position and to S and D are those
// of the sums as computed: the nodes move with the peak position and with
// the lowest angle.
Asym_Sums integrate(float tt, float tt0, float eta, float h, bool with_derivs) {
  const Node_Frame fr(Asym_Cache, tt0);
  Asym_Sums sum;
  Asym_Node nd;
  for (int j = 1; j <= Asym_Cache.n_half; ++j) {
    for (int side = 0; side < 2; ++side) {
      node_terms(fr, j, side, with_derivs, nd);
      const Pv_Parts<double> pv = pseudo_voigt(node_offset(tt, nd), eta, h);
      sum.sw += nd.ww;
      sum.sv += pv.value * nd.ww;
      if (!with_derivs) continue;
      add_profile(sum, nd, pv);
      sum.sw_tt0 += nd.wj * nd.dw_dtt0;
      sum.sw_s += nd.wj * nd.dw_s;
      sum.sw_d += nd.wj * nd.dw_d;
    }
  }
  return sum;
}

// The profile and its five derivatives from the sums.
void finish(const Asym_Sums& sum, const Asym_Cache_Type& c, bool split, float& d_pos, float& d_fwhm,
            float& d_eta, float& d_sl, float& d_dl, float& value) {
  float gs = 0.0f, gd = 0.0f;
  if (std::fabs(sum.sw) > 1.0E-6) {
    const double sw = sum.sw;
    const double v = sum.sv / sw;
    value = static_cast<float>(v);
    d_fwhm = static_cast<float>(sum.sh / sw);
    d_eta = static_cast<float>(sum.se / sw);
    d_pos = static_cast<float>((sum.sv_tt0 - v * sum.sw_tt0) / sw);
    if (c.norm > 1.0E-6) {
      gs = static_cast<float>((sum.sv_s - v * sum.sw_s) / sw);
      gd = static_cast<float>((sum.sv_d - v * sum.sw_d) / sw);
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

// The value of the plain pseudo-Voigt alone, as pseudo_voigt forms it.
template <typename T>
inline T pseudo_voigt_value(T x, float eta_sp, float h_sp) {
  using K = Constants<T>;
  const T eta = eta_sp, h = h_sp;
  T g = T(0);
  if (!(std::fabs(x) / h > T(6))) {
    const T q = K::gauss_arg * x / h;
    const T a = q * q;
    g = K::gauss_norm * std::exp(-a) / h;
  }
  const T e = h * h + T(4) * x * x;
  const T l = K::lorentz_norm * h / e;
  return eta * l + (T(1) - eta) * g;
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
  const Pv_Parts<float> p = pseudo_voigt(tt - tt0, eta, h);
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
    const Pv_Parts<float> p = pseudo_voigt(tt - tt0, eta, h);
    value = p.value;
    d_pos = p.d_pos;
    d_fwhm = p.d_fwhm;
    d_eta = p.d_eta;
    d_sl = d_dl = 0.0f;
    return;
  }
  const bool split = sum_diff || d_l < 1.0E-6f;
  set_up(tt0, s_l, d_l, split);
  const Asym_Sums sum = integrate(tt, tt0, eta, h, true);
  finish(sum, Asym_Cache, split, d_pos, d_fwhm, d_eta, d_sl, d_dl, value);
}

void Asym_Peak_Prepare(Asym_Peak_Table& t, float tt0, float s_l, float d_l, bool use_asym,
                       bool sum_diff) {
  t.ready = true;
  t.key_tt0 = tt0;
  t.key_sl = s_l;
  t.key_dl = d_l;
  t.key_asym = use_asym;
  t.key_sum_diff = sum_diff;
  t.key_gl = Gl_Ready;
  t.plain = !use_asym || std::fabs(tt0 - 90.0f) < 0.4f;
  t.split = sum_diff || d_l < 1.0E-6f;
  t.sw = 0.0;
  t.sw_tt0 = t.sw_s = t.sw_d = 0.0;
  t.nodes.clear();
  if (t.plain) return;
  fill_set_up(t.set, tt0, s_l, d_l, t.split);
  const Node_Frame fr(t.set, tt0);
  t.nodes.resize(2 * static_cast<std::size_t>(std::max(t.set.n_half, 0)));
  std::size_t m = 0;
  for (int j = 1; j <= t.set.n_half; ++j) {
    for (int side = 0; side < 2; ++side) {
      Asym_Node& nd = t.nodes[m++];
      node_terms(fr, j, side, true, nd);
      t.sw += nd.ww;
      t.sw_tt0 += nd.wj * nd.dw_dtt0;
      t.sw_s += nd.wj * nd.dw_s;
      t.sw_d += nd.wj * nd.dw_d;
    }
  }
}

bool Asym_Peak_Holds(const Asym_Peak_Table& t, float tt0, float s_l, float d_l, bool use_asym,
                     bool sum_diff) {
  return t.ready && t.key_tt0 == tt0 && t.key_sl == s_l && t.key_dl == d_l && t.key_asym == use_asym &&
         t.key_sum_diff == sum_diff && t.key_gl == Gl_Ready;
}

void Asym_Pseudo_Voigt_Peak(const Asym_Peak_Table& t, float eta, float h, float tt, float& d_pos,
                            float& d_fwhm, float& d_eta, float& d_sl, float& d_dl, float& value) {
  const float tt0 = t.key_tt0;
  if (t.plain) {
    const Pv_Parts<float> p = pseudo_voigt(tt - tt0, eta, h);
    value = p.value;
    d_pos = p.d_pos;
    d_fwhm = p.d_fwhm;
    d_eta = p.d_eta;
    d_sl = d_dl = 0.0f;
    return;
  }
  Asym_Sums sum;
  sum.sw = t.sw;
  sum.sw_tt0 = t.sw_tt0;
  sum.sw_s = t.sw_s;
  sum.sw_d = t.sw_d;
  for (const Asym_Node& nd : t.nodes) {
    const Pv_Parts<double> pv = pseudo_voigt(node_offset(tt, nd), eta, h);
    sum.sv += pv.value * nd.ww;
    add_profile(sum, nd, pv);
  }
  finish(sum, t.set, t.split, d_pos, d_fwhm, d_eta, d_sl, d_dl, value);
}

float Asym_Pseudo_Voigt_Peak_Value(const Asym_Peak_Table& t, float eta, float h, float tt) {
  const float tt0 = t.key_tt0;
  if (t.plain) return pseudo_voigt_value(tt - tt0, eta, h);
  double sv = 0.0;
  for (const Asym_Node& nd : t.nodes) sv += pseudo_voigt_value(node_offset(tt, nd), eta, h) * nd.ww;
  return std::fabs(t.sw) > 1.0E-6 ? static_cast<float>(sv / t.sw) : 0.0f;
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
    y[i] = std::fabs(sum.sw) > 1.0E-6 ? static_cast<float>(sum.sv / sum.sw) : 0.0f;
  }
}

}  // namespace quarzel::asym_shapes
