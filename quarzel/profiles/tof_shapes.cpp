#include "quarzel/profiles/tof_shapes.h"

#include <cmath>

#include "platform/fnum.h"
#include "platform/vexp.h"
#include "quarzel/profiles/tof_state.h"

namespace quarzel::tof_shapes {

namespace {

using cplx = std::complex<double>;

// H^2/(8 ln 2) is the Gaussian variance of the FWHM H; its derivative
// with respect to H is twice the factor times H.
constexpr double SIGMA2_FACTOR = 0.18033688011112042;
constexpr double DSIGMA2_DH = 0.36067376022224085;
constexpr double TWO_OVER_PI = 0.6366197723675814;
constexpr double ONE_OVER_PI = 0.3183098861837907;
constexpr double EULER_GAMMA = 0.5772156649015328;
constexpr double PI = 3.141592653589793;

// Ikeda-Carpenter pulse: half the relative spread of the two fast decays
// that stand for t^2 exp(-alpha t), and the energy-wavelength constant
// (meV A^2).
constexpr double IC_K = 0.05;
constexpr double IC_ENERGY = 81.799;

// Gaussian parts below these are taken as having no slope.
constexpr float G_FLOOR_GAUSS = 1.0E-30f;
constexpr float G_FLOOR_VOIGT = 1.0E-35f;

// Offsets of the slow decay from alpha, alpha(1 - k) and alpha(1 + k) below
// this fraction of alpha make the pulse coefficients unusable; the shape is
// then the mean of the shapes at beta plus and minus NEAR_SHIFT alpha.
constexpr double NEAR_FRACTION = 1.0E-4;
constexpr double NEAR_SHIFT = 2.0E-4;

}  // namespace

// ---- Special functions --------------------------------------------------------

namespace {

// The nested polynomial of the Chebyshev-fitted complementary error
// function: erfc(|x|) = t exp(-x^2 - 1.26551223 + erfc_poly(t)) with
// t = 1/(1 + |x|/2).
template <typename T>
T erfc_poly(T t) {
  return t * (T(1.00002368) +
              t * (T(0.37409196) +
                   t * (T(0.09678418) +
                        t * (T(-0.18628806) +
                             t * (T(0.27886807) +
                                  t * (T(-1.13520398) +
                                       t * (T(1.48851587) + t * (T(-0.82215223) + t * T(0.17087277)))))))));
}

// The Chebyshev-fitted complementary error function, relative error below
// 1.2E-7, in the precision of T.
template <typename T>
T erfc_approx(T x) {
  const T a = std::fabs(x);
  const T t = T(1) / (T(1) + T(0.5) * a);
  const T p = -a * a - T(1.26551223) + erfc_poly(t);
  const T r = t * std::exp(p);
  return x < T(0) ? T(2) - r : r;
}

}  // namespace

float Erfc_Approx(float x) { return erfc_approx(x); }

double Erfc_Approx_DP(double x) { return erfc_approx(x); }

float Erfc_Deriv(float x) { return -1.1283792f * std::exp(-x * x); }

double Erfc_Deriv_DP(double x) { return -1.128379167096 * std::exp(-x * x); }

cplx Real_Over(double a, cplx w) {
  const double c = w.real(), d = w.imag();
  const double ac = std::fabs(c), ad = std::fabs(d), aa = std::fabs(a);
  constexpr double LO = 0x1p-200, HI = 0x1p200;
  if (!(ac >= LO && ac <= HI && ad >= LO && ad <= HI && aa >= LO && aa <= HI)) return a / w;
  const double b = 0.0;
  if (ac < ad) {
    const double ratio = c / d;
    const double denom = (c * ratio) + d;
    return {((a * ratio) + b) / denom, ((b * ratio) - a) / denom};
  }
  const double ratio = d / c;
  const double denom = (d * ratio) + c;
  return {((b * ratio) + a) / denom, (b - (a * ratio)) / denom};
}

namespace {

// |c| <= |s| 1.0E-15 as std::abs decides it: the squared parts settle
// every case but those within a part in 10^9 of the bound, which the
// magnitudes decide (the loop of the series asks at every term, and the
// magnitudes took most of its time).
bool series_term_small(cplx c, cplx s) {
  const double nc = c.real() * c.real() + c.imag() * c.imag();
  const double ns = s.real() * s.real() + s.imag() * s.imag();
  constexpr double LO = 1.0E-250, HI = 1.0E250;
  if (nc >= LO && nc <= HI && ns >= LO && ns <= HI) {
    const double bound = ns * 1.0E-30;
    if (nc < bound * (1.0 - 1.0E-9)) return true;
    if (nc > bound * (1.0 + 1.0E-9)) return false;
  }
  return std::abs(c) <= std::abs(s) * 1.0E-15;
}

// Whether E1(z) is summed by its power series (else by the continued
// fraction); r = |z| > 0.
bool e1_by_series(cplx z, double r) { return r <= 10.0 || (z.real() <= 0.0 && r < 20.0); }

cplx e1_series(cplx z) {
  // Power series of E1 about 0.
  cplx s = 1.0, c = 1.0;
  for (int k = 1; k <= 150; ++k) {
    const double kp1 = k + 1.0;
    c = -c * static_cast<double>(k) * z / (kp1 * kp1);
    s += c;
    if (series_term_small(c, s)) break;
  }
  return std::exp(z) * (-EULER_GAMMA - std::log(z) + z * s);
}

// One step of the continued fraction of exp(z) E1(z), summed from its tail.
inline cplx e1_fraction_step(cplx z, cplx t, double kd) { return Real_Over(kd, 1.0 + Real_Over(kd, z + t)); }

cplx e1_fraction_end(cplx z, cplx t) {
  cplx f = Real_Over(1.0, z + t);
  if (z.real() <= 0.0 && std::fabs(z.imag()) <= 1.0E-9) f -= cplx(0.0, PI) * std::exp(z);
  return f;
}

}  // namespace

cplx Exp_Integral_E1(cplx z) {
  const double r = std::abs(z);
  if (!(r > 0.0)) return {1.0E300, 0.0};
  if (e1_by_series(z, r)) return e1_series(z);
  cplx t = 0.0;
  for (int k = 120; k >= 1; --k) t = e1_fraction_step(z, t, k);
  return e1_fraction_end(z, t);
}

void Exp_Integral_E1_Pair(cplx a, cplx b, cplx& ea, cplx& eb) {
  const double ra = std::abs(a), rb = std::abs(b);
  if (!(ra > 0.0) || !(rb > 0.0) || e1_by_series(a, ra) || e1_by_series(b, rb)) {
    ea = Exp_Integral_E1(a);
    eb = Exp_Integral_E1(b);
    return;
  }
  // The two fractions side by side: each step waits on its divisions, so
  // the other's steps fill the wait.
  cplx ta = 0.0, tb = 0.0;
  for (int k = 120; k >= 1; --k) {
    ta = e1_fraction_step(a, ta, k);
    tb = e1_fraction_step(b, tb, k);
  }
  ea = e1_fraction_end(a, ta);
  eb = e1_fraction_end(b, tb);
}

namespace {

// The number of factors exp(u/n) of Split_Exponential (1 without rounding
// where 0.003 u is below 1.5, which rounds to 1 or less).
int split_count(double u) {
  const double v = u * 0.003;
  if (v < 1.5) return 1;
  const int j = plat::itrunc(plat::anint(v));
  return j < 2 ? 1 : j;
}

}  // namespace

Exp_Split Split_Exponential(double u) {
  Exp_Split s;
  s.n = split_count(u);
  const double a = u / s.n;
  plat::vexp(&a, &s.e, 1);
  return s;
}

double Exp_Split_Product(const Exp_Split& split, double factor) {
  double p = factor * split.e;
  // Each factor exp(u/n) is above 1 once n is 2 or more: a product that
  // has become 0, infinite or not a number stays so, and the loop stops
  // there (a u that is huge or infinite asks for up to 2^31 - 1 factors).
  for (int i = 1; i < split.n && p != 0.0 && std::isfinite(p); ++i) p *= split.e;
  return p;
}

namespace {

// Where erfc(y) and its slope are still normal doubles: erfc leaves that
// range near y = 26.55, exp(-y^2) near 26.6.
constexpr double Y_WIDE = 26.0;

// The exponent w = u - y^2 of the shapes' terms, formed directly: their u
// and y give w = -DT^2/(2 sigma2).
double gauss_exponent(float dt, double sigma2) {
  const double x = dt;
  return -(x * x) / (2.0 * sigma2);
}

// exp(u) erfc(y) and exp(u) erfc'(y) of a term of the offset dt and the
// variance sigma2.  Below Y_WIDE they are the overflow-free products of
// split = exp(u) and the approximation of erfc(y), t exp(-y^2 - 1.26551223
// + P(t)) (2 minus it for y < 0), and -(2/sqrt(pi)) exp(-y^2); from there
// on, where erfc(y) would first lose its digits and then vanish while
// exp(u) grows past the range of doubles, they are t exp(w - 1.26551223 +
// P(t)) with the approximation's own t and polynomial, and -(2/sqrt(pi))
// exp(w).  The exponentials of a shape's terms are evaluated together
// (plat::vexp): a term gives the exponents first, then takes their values.
struct Erfc_Term {
  double t = 0.0;
  double exponent = 0.0;        // of the erfc factor
  double slope_exponent = 0.0;  // of the erfc' factor
  bool wide = false, negative = false;
};

Erfc_Term erfc_term(double y, float dt, double sigma2) {
  Erfc_Term f;
  f.wide = y >= Y_WIDE;
  f.negative = y < 0.0;
  const double a = std::fabs(y);
  f.t = 1.0 / (1.0 + 0.5 * a);
  const double w = f.wide ? gauss_exponent(dt, sigma2) : 0.0;
  f.exponent = (f.wide ? w : -a * a) - 1.26551223 + erfc_poly(f.t);
  f.slope_exponent = f.wide ? w : -y * y;
  return f;
}

// The values from exp(exponent) and exp(slope_exponent).
double exp_erfc(const Exp_Split& split, const Erfc_Term& f, double e) {
  const double r = f.t * e;
  if (f.wide) return r;
  return Exp_Split_Product(split, f.negative ? 2.0 - r : r);
}

double exp_erfc_slope(const Exp_Split& split, const Erfc_Term& f, double e) {
  const double s = -1.128379167096 * e;
  return f.wide ? s : Exp_Split_Product(split, s);
}

}  // namespace

// ---- Back-to-back exponentials ---------------------------------------------------

namespace {

// The Gaussian part of profile function #1 and its partial derivatives.
struct Gauss_Part {
  double n = 0.0;             // normalisation alpha beta / (2 (alpha + beta))
  double g = 0.0;             // value
  double tu = 0.0, tv = 0.0;  // exp(u) erfc(y), exp(v) erfc(z)
  double eu = 0.0, ev = 0.0;  // exp(u) erfc'(y), exp(v) erfc'(z)
  double y = 0.0, z = 0.0, s = 0.0, sigma2 = 0.0;
};

Gauss_Part gauss_part(float dt, float alpha, float beta, double sigma2, bool with_slopes) {
  Gauss_Part p;
  p.sigma2 = sigma2;
  p.s = std::sqrt(2.0 * sigma2);
  const float half_alpha = 0.5f * alpha;
  const float half_beta = 0.5f * beta;
  const float two_dt = 2.0f * dt;
  const double u = half_alpha * (alpha * sigma2 + two_dt);
  const double v = half_beta * (beta * sigma2 - two_dt);
  const float num = 0.5f * alpha * beta;
  const float sum = alpha + beta;
  p.n = static_cast<double>(num) / static_cast<double>(sum);
  p.y = (alpha * sigma2 + dt) / p.s;
  p.z = (beta * sigma2 - dt) / p.s;
  Exp_Split su, sv;
  su.n = split_count(u);
  sv.n = split_count(v);
  const Erfc_Term fy = erfc_term(p.y, dt, sigma2), fz = erfc_term(p.z, dt, sigma2);
  const double x[6] = {u / su.n, v / sv.n, fy.exponent, fz.exponent, fy.slope_exponent, fz.slope_exponent};
  double e[6];
  plat::vexp(x, e, with_slopes ? 6 : 4);
  su.e = e[0];
  sv.e = e[1];
  p.tu = exp_erfc(su, fy, e[2]);
  p.tv = exp_erfc(sv, fz, e[3]);
  p.g = p.n * (p.tu + p.tv);
  if (with_slopes) {
    p.eu = exp_erfc_slope(su, fy, e[4]);
    p.ev = exp_erfc_slope(sv, fz, e[5]);
  }
  return p;
}

// d/dsigma2 of the Gaussian part, without the factor N.
double gauss_dsigma2_sum(const Gauss_Part& p, float dt, float alpha, float beta) {
  const double s3 = p.s * p.s * p.s;
  return alpha * static_cast<double>(alpha) * p.tu + beta * static_cast<double>(beta) * p.tv +
         p.eu * 2.0 * (alpha * p.sigma2 - dt) / s3 + p.ev * 2.0 * (beta * p.sigma2 + dt) / s3;
}

}  // namespace

void Tof_Peak_Gauss(float dt, float alpha, float beta, float h, float eta, float& value,
                    Tof_Shape_Derivs* deriv) {
  const float h2 = h * h;
  const double sigma2 = h2 * SIGMA2_FACTOR;
  const Gauss_Part gp = gauss_part(dt, alpha, beta, sigma2, deriv != nullptr);
  const double n = gp.n;
  const double g = gp.g;
  const bool lorentz = Tof_Lorentz_Flag;
  const float one_minus_eta = 1.0f - eta;

  cplx fp, fq;
  double l = 0.0, lu = 0.0, lv = 0.0;
  if (lorentz) {
    const cplx p(alpha * static_cast<double>(dt), 0.5 * alpha * static_cast<double>(h));
    const cplx q(-beta * static_cast<double>(dt), 0.5 * beta * static_cast<double>(h));
    Exp_Integral_E1_Pair(p, q, fp, fq);
    lu = -TWO_OVER_PI * fp.imag();
    lv = -TWO_OVER_PI * fq.imag();
    l = n * (lu + lv);
    value = static_cast<float>(one_minus_eta * g + eta * l);
  } else {
    value = static_cast<float>(g);
  }
  if (deriv == nullptr) return;

  double g_dt = 0.0, g_alpha = 0.0, g_beta = 0.0, g_h = 0.0;
  if (g > static_cast<double>(G_FLOOR_GAUSS)) {
    const double s = gp.s;
    g_dt = n * (alpha * gp.tu - beta * gp.tv + (gp.eu - gp.ev) / s);
    g_alpha = n * (2.0 * g / (alpha * static_cast<double>(alpha)) + s * (gp.y * gp.tu + 0.5 * gp.eu));
    g_beta = n * (2.0 * g / (beta * static_cast<double>(beta)) + s * (gp.z * gp.tv + 0.5 * gp.ev));
    g_h = SIGMA2_FACTOR * n * h * gauss_dsigma2_sum(gp, dt, alpha, beta);
  }
  if (lorentz) {
    const double ru = -TWO_OVER_PI * fp.real();
    const double rv = -TWO_OVER_PI * fq.real();
    const double l_dt = n * (alpha * lu - beta * lv);
    const double l_alpha = n * (2.0 * l / (alpha * static_cast<double>(alpha)) + dt * lu + 0.5 * h * ru);
    const double l_beta = n * (2.0 * l / (beta * static_cast<double>(beta)) - dt * lv + 0.5 * h * rv);
    const double l_h = 0.5 * n * (alpha * ru + beta * rv);
    deriv->d_dt = static_cast<float>(one_minus_eta * g_dt + eta * l_dt);
    deriv->d_alpha = static_cast<float>(one_minus_eta * g_alpha + eta * l_alpha);
    deriv->d_beta = static_cast<float>(one_minus_eta * g_beta + eta * l_beta);
    deriv->d_fwhm = static_cast<float>(one_minus_eta * g_h + eta * l_h);
    deriv->d_eta = static_cast<float>(l - g);
  } else {
    deriv->d_dt = static_cast<float>(g_dt);
    deriv->d_alpha = static_cast<float>(g_alpha);
    deriv->d_beta = static_cast<float>(g_beta);
    deriv->d_fwhm = static_cast<float>(g_h);
    deriv->d_eta = 0.0f;
  }
  deriv->d_sigma2 = static_cast<float>(deriv->d_fwhm / (DSIGMA2_DH * h));
}

void Tof_Peak_Gauss_Alt(float dt, float alpha, float beta, float sigma2, float& value,
                        Tof_Gauss_Alt_Derivs* deriv) {
  const Gauss_Part gp = gauss_part(dt, alpha, beta, sigma2, deriv != nullptr);
  value = static_cast<float>(gp.g);
  if (deriv == nullptr) return;
  if (!(gp.g > static_cast<double>(G_FLOOR_GAUSS))) {
    *deriv = Tof_Gauss_Alt_Derivs{};
    return;
  }
  const double n = gp.n;
  const double s = gp.s;
  deriv->d_alpha = static_cast<float>(
      n * (2.0 * gp.g / (alpha * static_cast<double>(alpha)) + s * (gp.y * gp.tu + 0.5 * gp.eu)));
  deriv->d_beta = static_cast<float>(
      n * (2.0 * gp.g / (beta * static_cast<double>(beta)) + s * (gp.z * gp.tv + 0.5 * gp.ev)));
  deriv->d_dt = static_cast<float>(n * (alpha * gp.tu - beta * gp.tv + (gp.eu - gp.ev) / s));
  deriv->d_sigma2 = static_cast<float>(0.5 * n * gauss_dsigma2_sum(gp, dt, alpha, beta));
  deriv->d_fwhm = static_cast<float>(2.0 * static_cast<double>(deriv->d_sigma2) *
                                     std::sqrt(sigma2 * SIGMA2_FACTOR));
}

// ---- Ikeda-Carpenter pulse ------------------------------------------------------------

namespace {

// Profile function #3 with beta given in double precision (so that the
// mean taken near a coincidence of decays sees the shifted values exactly).
void ikeda_carpenter(float dt, float d, float alpha, double beta, float h, float eta, float kappa,
                     float f, double& value_out, Tof_Shape_Derivs* deriv) {
  const float h2 = h * h;
  const double sigma2 = h2 * SIGMA2_FACTOR;
  const double s = std::sqrt(2.0 * sigma2);
  const float lambda = d * f;
  const double lambda2 = static_cast<double>(lambda) * lambda;

  const double k = IC_K;
  const double al = alpha;
  const double a[4] = {al * (1.0 - k), al * (1.0 + k), al, beta};

  // The exponentials of the four terms and of the switch ratio R, together:
  // x holds exp(u_i/n_i), the erfc and erfc' factors, then R's exponent.
  const float two_dt = 2.0f * dt;
  double t[4], y[4], x[13], ex[13];
  Exp_Split split[4];
  Erfc_Term term[4];
  for (int i = 0; i < 4; ++i) {
    y[i] = (a[i] * sigma2 - dt) / s;
    const double u = 0.5 * a[i] * (a[i] * sigma2 - two_dt);
    split[i].n = split_count(u);
    term[i] = erfc_term(y[i], dt, sigma2);
    x[i] = u / split[i].n;
    x[4 + i] = term[i].exponent;
    x[8 + i] = term[i].slope_exponent;
  }
  x[12] = -IC_ENERGY / (kappa * lambda2);
  plat::vexp(x, ex, 13);
  const double r = ex[12];
  for (int i = 0; i < 4; ++i) {
    split[i].e = ex[i];
    t[i] = exp_erfc(split[i], term[i], ex[4 + i]);
  }

  const double g1 = a[0] - beta, g3 = al - beta, g2 = a[1] - beta;
  const double c = 0.25 * al * (1.0 - k * k) / k / k;
  const double n4_factor = 2.0 * al * al * beta * k * k / (g1 * g3 * g2);
  const double nc[4] = {1.0 - r * a[0] / g1, 1.0 - r * a[1] / g2, -2.0 * (1.0 - r * al / g3),
                        r * n4_factor};

  const double g = nc[0] * t[0] + nc[1] * t[1] + nc[2] * t[2] + nc[3] * t[3];

  const bool lorentz = Tof_Lorentz_Flag;
  const float one_minus_eta = 1.0f - eta;
  cplx fz[4];
  double lz[4] = {0.0, 0.0, 0.0, 0.0};
  double l = 0.0;
  const cplx z3(-al * dt, 0.5 * al * h);
  if (lorentz) {
    const cplx z[4] = {(1.0 - k) * z3, (1.0 + k) * z3, z3, cplx(-beta * dt, 0.5 * beta * h)};
    Exp_Integral_E1_Pair(z[0], z[1], fz[0], fz[1]);
    Exp_Integral_E1_Pair(z[2], z[3], fz[2], fz[3]);
    for (int i = 0; i < 4; ++i) {
      lz[i] = -TWO_OVER_PI * fz[i].imag();
      l += nc[i] * lz[i];
    }
    value_out = c * (one_minus_eta * g + eta * l);
  } else {
    value_out = c * g;
  }
  if (deriv == nullptr) return;

  // Slopes of the coefficients.
  const double rk = r * k * k;
  const float al3 = alpha * alpha * alpha;
  const float beta_f = static_cast<float>(beta);
  const float be3 = beta_f * beta_f * beta_f;
  const double dn4_dalpha = -2.0 * rk * al * beta *
                            (al3 - 3.0 * al * beta * beta - al3 * k * k + 2.0 * be3) /
                            (g1 * g1 * g3 * g3 * g2 * g2);
  const double dn_dalpha[4] = {r * beta * (1.0 - k) / (g1 * g1), r * beta * (1.0 + k) / (g2 * g2),
                               -2.0 * r * beta / (g3 * g3), dn4_dalpha};
  const double dn_dbeta[4] = {-r * a[0] / (g1 * g1), -r * a[1] / (g2 * g2), 2.0 * r * al / (g3 * g3),
                              -dn4_dalpha * al / beta};
  // Slopes of the coefficients with respect to R, times dR/dkappa.
  const float kappa2 = kappa * kappa;
  const double dr_dkappa = IC_ENERGY / kappa2 / lambda2 * r;
  const double dn_dr[4] = {-a[0] / g1, -a[1] / g2, 2.0 * al / g3, n4_factor};
  const double da_dalpha[3] = {1.0 - k, 1.0 + k, 1.0};

  double g_dt = 0.0, g_alpha = 0.0, g_beta = 0.0, g_h = 0.0, g_kappa = 0.0;
  if (g > static_cast<double>(G_FLOOR_VOIGT)) {
    double e[4];
    for (int i = 0; i < 4; ++i) e[i] = exp_erfc_slope(split[i], term[i], ex[8 + i]);
    const double inv_s = 1.0 / s;
    const double inv_s3 = inv_s * inv_s * inv_s;
    double sum_at = 0.0, sum_e = 0.0, sum_a2t = 0.0, sum_ae = 0.0, sum_r = 0.0;
    for (int i = 0; i < 4; ++i) {
      sum_at += nc[i] * a[i] * t[i];
      sum_e += nc[i] * e[i];
      sum_a2t += nc[i] * a[i] * a[i] * t[i];
      sum_ae += nc[i] * (a[i] * sigma2 + dt) * e[i];
      sum_r += dn_dr[i] * t[i];
      g_alpha += dn_dalpha[i] * t[i];
      g_beta += dn_dbeta[i] * t[i];
    }
    for (int i = 0; i < 3; ++i) g_alpha += s * nc[i] * da_dalpha[i] * (y[i] * t[i] + 0.5 * e[i]);
    g_beta += s * nc[3] * (y[3] * t[3] + 0.5 * e[3]);
    g_dt = -sum_at - sum_e / s;
    g_h = SIGMA2_FACTOR * h * sum_a2t + DSIGMA2_DH * h * inv_s3 * sum_ae;
    g_kappa = dr_dkappa * sum_r;
  }

  // value/alpha from the value as stored, in single precision.
  const float value_by_alpha = static_cast<float>(value_out) / alpha;
  if (lorentz) {
    const cplx inv_w = al / z3;
    const double wr = inv_w.real(), wi = inv_w.imag();
    const double nsum = nc[0] + nc[1] + nc[2] + nc[3];
    double l_dt = 0.0, l_alpha = 0.0, l_beta = 0.0, l_h = 0.0, l_r = 0.0;
    for (int i = 0; i < 4; ++i) {
      l_dt -= nc[i] * a[i] * lz[i];
      l_alpha += dn_dalpha[i] * lz[i];
      l_beta += dn_dbeta[i] * lz[i];
      l_h -= nc[i] * a[i] * fz[i].real();
      l_r += dn_dr[i] * lz[i];
    }
    l_dt -= TWO_OVER_PI * wi * nsum;
    for (int i = 0; i < 3; ++i)
      l_alpha += nc[i] * da_dalpha[i] * (-dt * lz[i] - (h * ONE_OVER_PI) * fz[i].real());
    l_beta += nc[3] * (-dt * lz[3] - (h * ONE_OVER_PI) * fz[3].real());
    l_h = ONE_OVER_PI * (l_h + wr * nsum);
    const double l_kappa = dr_dkappa * l_r;
    const double m = one_minus_eta;
    deriv->d_dt = static_cast<float>(c * (m * g_dt + eta * l_dt));
    deriv->d_alpha = static_cast<float>(value_by_alpha + c * (m * g_alpha + eta * l_alpha));
    deriv->d_beta = static_cast<float>(c * (m * g_beta + eta * l_beta));
    deriv->d_fwhm = static_cast<float>(c * (m * g_h + eta * l_h));
    deriv->d_kappa = static_cast<float>(c * (m * g_kappa + eta * l_kappa));
    deriv->d_eta = static_cast<float>(c * (l - g));
  } else {
    deriv->d_dt = static_cast<float>(c * g_dt);
    deriv->d_alpha = static_cast<float>(value_by_alpha + c * g_alpha);
    deriv->d_beta = static_cast<float>(c * g_beta);
    deriv->d_fwhm = static_cast<float>(c * g_h);
    deriv->d_kappa = static_cast<float>(c * g_kappa);
    deriv->d_eta = 0.0f;
  }
  deriv->d_sigma2 = static_cast<float>(deriv->d_fwhm / (DSIGMA2_DH * h));
}

}  // namespace

void Tof_Peak_Voigt(float dt, float d, float alpha, float beta, float h, float eta, float kappa,
                    float f, float& value, Tof_Shape_Derivs* deriv) {
  // The coefficients of the pulse divide by beta - alpha(1 - k), beta - alpha
  // and beta - alpha(1 + k).  The shape itself is smooth there, so at (or
  // next to) such a coincidence it is taken as the mean of the shapes on
  // either side of it.
  const double al = alpha;
  const double near = NEAR_FRACTION * std::fabs(al);
  const double be = beta;
  const bool coincident = std::fabs(al * (1.0 - IC_K) - be) < near || std::fabs(al - be) < near ||
                          std::fabs(al * (1.0 + IC_K) - be) < near;
  if (!coincident) {
    double v = 0.0;
    ikeda_carpenter(dt, d, alpha, be, h, eta, kappa, f, v, deriv);
    value = static_cast<float>(v);
    return;
  }
  const double shift = NEAR_SHIFT * std::fabs(al);
  double v_lo = 0.0, v_hi = 0.0;
  Tof_Shape_Derivs d_lo, d_hi;
  ikeda_carpenter(dt, d, alpha, be - shift, h, eta, kappa, f, v_lo, deriv ? &d_lo : nullptr);
  ikeda_carpenter(dt, d, alpha, be + shift, h, eta, kappa, f, v_hi, deriv ? &d_hi : nullptr);
  value = static_cast<float>(0.5 * (v_lo + v_hi));
  if (deriv == nullptr) return;
  const auto mean = [](float x, float y) { return static_cast<float>(0.5 * (static_cast<double>(x) + y)); };
  deriv->d_alpha = mean(d_lo.d_alpha, d_hi.d_alpha);
  deriv->d_beta = mean(d_lo.d_beta, d_hi.d_beta);
  deriv->d_dt = mean(d_lo.d_dt, d_hi.d_dt);
  deriv->d_sigma2 = mean(d_lo.d_sigma2, d_hi.d_sigma2);
  deriv->d_fwhm = mean(d_lo.d_fwhm, d_hi.d_fwhm);
  deriv->d_eta = mean(d_lo.d_eta, d_hi.d_eta);
  deriv->d_kappa = mean(d_lo.d_kappa, d_hi.d_kappa);
}

}  // namespace quarzel::tof_shapes
