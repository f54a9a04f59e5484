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

// The angle E with cos E = sqrt(1 + e^2) cos T (r = sqrt(1 + e^2) cos T
// within [-1, 1]) as its offset T - E from T (radians), with the slopes of
// the offset with respect to T and e.  The offset is formed as
// asin(cos T e^2 / (sqrt(1 + e^2) sin T + sin E)), the same angle as T -
// acos(r) without the loss of digits of that difference of two near
// angles; the slopes are 0 where sin E is 0.
struct Angle_Offset {
  double v = 0.0, d_t = 0.0, d_e = 0.0;
};

Angle_Offset angle_offset(double e, double c0, double s0) {
  const double k = std::sqrt(1.0 + e * e);
  const double r = k * c0;
  const double sin_e = std::sqrt(std::max(0.0, 1.0 - r * r));
  const double den = k * s0 + sin_e;
  Angle_Offset o;
  if (!(den > 0.0)) return o;
  o.v = std::asin(std::clamp(c0 * e * e / den, -1.0, 1.0));
  if (sin_e > 0.0) {
    o.d_t = -e * e / (sin_e * den);
    o.d_e = e * c0 / (k * sin_e);
  }
  return o;
}

// The rule for a part of the range width degrees wide: the first whose
// points reach the width in thousandths of a degree.
int rule_for(double width) {
  const int m = plat::itrunc(width * 1000.0);
  for (int i = 1; i <= GL_RULES; ++i)
    if (m <= Gl_Set_Points(i)) return i;
  return GL_RULES;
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
  c.sin_tt0 = s0;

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
  const double spd = sd + dd, smd = sd - dd;
  c.s_plus_d = spd;

  // Inflection point of the weight, as its offset from the peak (radians).
  Angle_Offset infl;
  const double r = std::sqrt(1.0 + smd * smd) * c0;
  const bool no_infl = std::fabs(r) > 1.0 || std::fabs(c0) >= std::fabs(r) || std::fabs(s) <= 1.0E-6f ||
                       std::fabs(d) <= 1.0E-6f || std::fabs(smd) <= 1.0E-6;
  if (!no_infl) infl = angle_offset(smd, c0, s0);
  const double einfl = t0 - infl.v;
  const double sin_einfl = no_infl ? s0 : std::sin(einfl);
  c.einfl = no_infl ? static_cast<double>(tt0) : tt0 - infl.v * RAD_TO_DEG_DP;

  // Lowest apparent angle, held at 0 or 180 degrees where r2 lies outside
  // [-1, 1].
  Angle_Offset low;
  const double r2 = std::sqrt(1.0 + spd * spd) * c0;
  double emin;
  if (std::fabs(r2) <= 1.0) {
    low = angle_offset(spd, c0, s0);
    emin = t0 - low.v;
    c.emin = tt0 - low.v * RAD_TO_DEG_DP;
  } else if (r2 > 0.0) {
    low.v = t0;
    low.d_t = 1.0;
    emin = 0.0;
    c.emin = 0.0;
  } else {
    low.v = t0 - PI_DP;
    low.d_t = 1.0;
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

  // The range in u, in degrees^(1/2): u_min^2 = |2theta0 - Emin| and
  // u_infl^2 = |2theta0 - Einfl|, the positions where the weight changes
  // its form being those with |delta - Emin| > |Einfl - Emin|.
  c.sign = low.v < 0.0 ? -1.0 : 1.0;
  const double u2_min = c.sign * low.v * RAD_TO_DEG_DP;
  const double du2_min_dt = c.sign * low.d_t, du2_min_de = c.sign * low.d_e * RAD_TO_DEG_DP;
  const double du2_min[3] = {du2_min_dt, du2_min_de, du2_min_de};
  const double u2_i = std::max(0.0, c.sign * infl.v * RAD_TO_DEG_DP);
  const double du2_i_dt = c.sign * infl.d_t, du2_i_de = c.sign * infl.d_e * RAD_TO_DEG_DP;
  const double du2_i[3] = {du2_i_dt, du2_i_de, -du2_i_de};
  double u2_infl = u2_i;
  for (int k = 0; k < 3; ++k) c.du2_min[k] = du2_min[k], c.du2_infl[k] = du2_i[k];
  if (u2_i > u2_min) {
    // Einfl beyond Emin (an argument below 0): the second form holds from
    // 2 Emin - Einfl to the peak.
    u2_infl = 2.0 * u2_min - u2_i;
    for (int k = 0; k < 3; ++k) c.du2_infl[k] = 2.0 * du2_min[k] - du2_i[k];
    if (u2_infl <= 0.0) {
      u2_infl = 0.0;
      for (double& v : c.du2_infl) v = 0.0;
    }
  }
  c.u_min = std::sqrt(u2_min);
  c.u_infl = std::sqrt(u2_infl);

  // The rules of the two parts, each by its width in degrees.
  c.n_near = c.n_far = c.first_near = c.first_far = 0;
  if (c.u_infl > 0.0) {
    const int k = rule_for(u2_infl);
    c.n_near = Gl_Set_Points(k);
    c.first_near = Gl_Set_First(k);
  }
  if (c.u_min > c.u_infl) {
    const int k = rule_for(u2_min - u2_infl);
    c.n_far = Gl_Set_Points(k);
    c.first_far = Gl_Set_First(k);
  }
  c.n = c.n_near + c.n_far;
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
  double dsw[3] = {}, dsv[3] = {};
};

// One of the two parts of the range in u: u = a + b x for the nodes x of
// its rule on [-1, 1], with the slopes of a and b with respect to
// 2theta0, S and D.
struct Asym_Part {
  bool near = false;  // between the inflection point and the peak
  int first = 0, n_half = 0;
  double a = 0.0, b = 0.0;
  double da[3] = {}, db[3] = {};
};

// The constants of the nodes of the set-up c for the peak at tt0.
struct Node_Frame {
  double tt0, t0, sign, abs_c0, dabs_c0, s_plus_d, w_min;
  double dw_min[3];
  Asym_Part part[2];
  Node_Frame(const Asym_Cache_Type& c, float t)
      : tt0(t),
        t0(t * DEG_TO_RAD_DP),
        sign(c.sign),
        abs_c0(std::fabs(c.cos_tt0)),
        dabs_c0((c.cos_tt0 < 0.0 ? 1.0 : -1.0) * c.sin_tt0 * DEG_TO_RAD_DP),
        s_plus_d(c.s_plus_d),
        w_min(c.s <= c.d ? c.s : c.d),
        dw_min{0.0, c.s <= c.d ? 1.0 : 0.0, c.s <= c.d ? 0.0 : 1.0} {
    double du_min[3], du_infl[3];
    for (int k = 0; k < 3; ++k) {
      du_min[k] = c.u_min > 0.0 ? c.du2_min[k] / (2.0 * c.u_min) : 0.0;
      du_infl[k] = c.u_infl > 0.0 ? c.du2_infl[k] / (2.0 * c.u_infl) : 0.0;
    }
    Asym_Part& pn = part[0];
    pn.near = true;
    pn.first = c.first_near;
    pn.n_half = c.n_near / 2;
    pn.a = pn.b = c.u_infl / 2.0;
    Asym_Part& pf = part[1];
    pf.first = c.first_far;
    pf.n_half = c.n_far / 2;
    pf.a = (c.u_min + c.u_infl) / 2.0;
    pf.b = (c.u_min - c.u_infl) / 2.0;
    for (int k = 0; k < 3; ++k) {
      pn.da[k] = pn.db[k] = du_infl[k] / 2.0;
      pf.da[k] = (du_min[k] + du_infl[k]) / 2.0;
      pf.db[k] = (du_min[k] - du_infl[k]) / 2.0;
    }
  }
};

// sin z / z and its slope.
inline void sinc(double z, double& v, double& dv) {
  if (z < 0.1) {
    const double z2 = z * z;
    v = 1.0 - z2 / 6.0 * (1.0 - z2 / 20.0 * (1.0 - z2 / 42.0 * (1.0 - z2 / 72.0)));
    dv = -z / 3.0 * (1.0 - z2 / 10.0 * (1.0 - z2 / 28.0 * (1.0 - z2 / 54.0)));
  } else {
    v = std::sin(z) / z;
    dv = (std::cos(z) - v) / z;
  }
}

// The node of the rule of part pt at x (a stored node or its negative),
// with the rule's weight wj: its position and weight q = wj b 2u W(delta),
// with with_derivs the slopes.  With h0 = |cos 2theta0| / sqrt(cos^2 delta
// - cos^2 2theta0) and cos^2 delta - cos^2 2theta0 = sin(2theta0 - delta)
// sin(2theta0 + delta) = u^2 g, the product 2u h0 is 2 |cos 2theta0| /
// sqrt(g), finite at the peak; the weight is 2 min(S, D) h0 / |cos delta|
// next to the peak, (h0 (S + D) - 1) / |cos delta| beyond the inflection
// point.
inline void node_terms(const Node_Frame& fr, const Asym_Part& pt, double x, double wj, bool with_derivs,
                       Asym_Node& nd) {
  const double u = pt.a + pt.b * x;
  const double delta = fr.tt0 - fr.sign * u * u;
  const double z = u * u * DEG_TO_RAD_DP;
  double sz, dsz;
  sinc(z, sz, dsz);
  const double sum_angle = fr.t0 + delta * DEG_TO_RAD_DP;
  const double s_sum = std::sin(sum_angle);
  const double g = DEG_TO_RAD_DP * sz * fr.sign * s_sum;
  const double y = g > 0.0 ? 1.0 / std::sqrt(g) : 0.0;
  double cd = std::cos(delta * DEG_TO_RAD_DP);
  if (std::fabs(cd) < 1.0E-15) cd = 1.0E-15;
  const double rc = 1.0 / std::fabs(cd);
  const double e = pt.near ? 4.0 * fr.w_min * fr.abs_c0 * y : 2.0 * fr.abs_c0 * fr.s_plus_d * y - 2.0 * u;
  nd.delta = delta;
  nd.q = wj * pt.b * e * rc;
  if (!with_derivs) return;

  const double c_sum = std::cos(sum_angle);
  const double drc_ddelta =
      (cd < 0.0 ? -1.0 : 1.0) * std::sin(delta * DEG_TO_RAD_DP) * DEG_TO_RAD_DP / (cd * cd);
  for (int k = 0; k < 3; ++k) {
    const double at_tt0 = k == 0 ? 1.0 : 0.0;
    const double du = pt.da[k] + x * pt.db[k];
    const double ddelta = at_tt0 - 2.0 * fr.sign * u * du;
    const double dz = 2.0 * u * du * DEG_TO_RAD_DP;
    const double dg = DEG_TO_RAD_DP * fr.sign * (dsz * dz * s_sum + sz * c_sum * (at_tt0 + ddelta) * DEG_TO_RAD_DP);
    const double dy = g > 0.0 ? -0.5 * y * dg / g : 0.0;
    const double dac = at_tt0 * fr.dabs_c0;
    const double de = pt.near ? 4.0 * (fr.dw_min[k] * fr.abs_c0 * y + fr.w_min * (dac * y + fr.abs_c0 * dy))
                              : 2.0 * (dac * fr.s_plus_d * y + fr.abs_c0 * (k == 0 ? 0.0 : 1.0) * y +
                                       fr.abs_c0 * fr.s_plus_d * dy) -
                                    2.0 * du;
    nd.dq[k] = wj * (pt.db[k] * e * rc + pt.b * de * rc + pt.b * e * drc_ddelta * ddelta);
    nd.q_ddelta[k] = nd.q * ddelta;
  }
}

// Calls f(node) for every node of the set-up c for the peak at tt0, the
// parts and nodes in their order; a set-up without range (S + D = 0) has
// the single node of weight 1 at the peak.
template <typename F>
void for_each_node(const Asym_Cache_Type& c, float tt0, bool with_derivs, F&& f) {
  Asym_Node nd;
  if (c.n == 0) {
    if (!Gl_Ready) return;
    nd.delta = tt0;
    nd.q = 1.0;
    nd.q_ddelta[0] = 1.0;
    f(nd);
    return;
  }
  const Node_Frame fr(c, tt0);
  for (const Asym_Part& pt : fr.part) {
    for (int j = 1; j <= pt.n_half; ++j) {
      const double xj = Gl_Abscissa(pt.first + j);
      const double wj = Gl_Weight(pt.first + j);
      node_terms(fr, pt, xj, wj, with_derivs, nd);
      f(nd);
      node_terms(fr, pt, -xj, wj, with_derivs, nd);
      f(nd);
    }
  }
}

// The offset of the point tt from the node.
inline double node_offset(float tt, const Asym_Node& nd) { return static_cast<double>(tt) - nd.delta; }

// The terms of the node that depend on the profile at the point.
inline void add_profile(Asym_Sums& sum, const Asym_Node& nd, const Pv_Parts<double>& pv) {
  sum.sv += pv.value * nd.q;
  sum.sh += pv.d_fwhm * nd.q;
  sum.se += pv.d_eta * nd.q;
  for (int k = 0; k < 3; ++k) sum.dsv[k] += nd.dq[k] * pv.value + pv.d_pos * nd.q_ddelta[k];
}

inline void add_weight(double& sw, double* dsw, const Asym_Node& nd) {
  sw += nd.q;
  for (int k = 0; k < 3; ++k) dsw[k] += nd.dq[k];
}

// The weighted average over the nodes of the set-up in Asym_Cache.  Its
// derivatives with respect to the peak position and to S and D are those
// of the sums as computed: the nodes and their weights move with the peak
// position and with the ends of the range.
Asym_Sums integrate(float tt, float tt0, float eta, float h, bool with_derivs) {
  Asym_Sums sum;
  for_each_node(Asym_Cache, tt0, with_derivs, [&](const Asym_Node& nd) {
    if (!with_derivs) {
      sum.sw += nd.q;
      sum.sv += pseudo_voigt_value(node_offset(tt, nd), eta, h) * nd.q;
      return;
    }
    add_weight(sum.sw, sum.dsw, nd);
    add_profile(sum, nd, pseudo_voigt(node_offset(tt, nd), eta, h));
  });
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
    d_pos = static_cast<float>((sum.dsv[0] - v * sum.dsw[0]) / sw);
    if (c.norm > 1.0E-6) {
      gs = static_cast<float>((sum.dsv[1] - v * sum.dsw[1]) / sw);
      gd = static_cast<float>((sum.dsv[2] - v * sum.dsw[2]) / sw);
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
  for (double& v : t.dsw) v = 0.0;
  t.nodes.clear();
  if (t.plain) return;
  fill_set_up(t.set, tt0, s_l, d_l, t.split);
  t.nodes.reserve(static_cast<std::size_t>(std::max(t.set.n, 1)));
  for_each_node(t.set, tt0, true, [&](const Asym_Node& nd) {
    t.nodes.push_back(nd);
    add_weight(t.sw, t.dsw, nd);
  });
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
  for (int k = 0; k < 3; ++k) sum.dsw[k] = t.dsw[k];
  for (const Asym_Node& nd : t.nodes) add_profile(sum, nd, pseudo_voigt(node_offset(tt, nd), eta, h));
  finish(sum, t.set, t.split, d_pos, d_fwhm, d_eta, d_sl, d_dl, value);
}

float Asym_Pseudo_Voigt_Peak_Value(const Asym_Peak_Table& t, float eta, float h, float tt) {
  const float tt0 = t.key_tt0;
  if (t.plain) return pseudo_voigt_value(tt - tt0, eta, h);
  double sv = 0.0;
  for (const Asym_Node& nd : t.nodes) sv += pseudo_voigt_value(node_offset(tt, nd), eta, h) * nd.q;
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
