#include "quarzel/math/math_series.h"

#include <cmath>

#include "platform/fnum.h"
#include "quarzel/math/math_state.h"

namespace quarzel::math {

namespace {

constexpr double TWO_PI = 6.283185307179586;

// Machine constants of the double-precision Debye routines
// (eps = 2.220446049250313E-16).
constexpr double DEBYE_XLOW = 4.2146848510894035E-8;  // sqrt(8 eps)
constexpr double DEBYE_XUPPER = 35.35050620855721;    // -ln(2 eps)
constexpr double DEBYE_XLIM = 708.3964185322641;      // -ln(smallest normal double)
constexpr double DEBYE_TERM_THRESHOLD = 2.220446049250313E-18;  // eps/100

// Chebyshev coefficients of D_n(x) + n x / (2 (n + 1)) in t = x^2/8 - 1 on
// 0 <= x <= 4, from A. J. MacLeod, "Algorithm 757: MISCFUN, a software
// package to compute uncommon special functions", ACM Transactions on
// Mathematical Software 22 (1996) 288-301, routines DEBYE1 to DEBYE4
// (arrays ADEB1 to ADEB4).  They are the exact coefficients rounded to 20
// decimals; a 40-digit recomputation agrees with every entry.
constexpr double ADEB1[19] = {
    2.40065971903814101941E0,   0.19372130421893600885E0,  -0.623291245548957703E-2,
    0.35111747702064800E-3,     -0.2282224667012310E-4,    0.158054678750300E-5,
    -0.11353781970719E-6,       0.835833611875E-8,         -0.62644247872E-9,
    0.4760334890E-10,           -0.365741540E-11,          0.28354310E-12,
    -0.2214729E-13,             0.174092E-14,              -0.13759E-15,
    0.1093E-16,                 -0.87E-18,                 0.7E-19,
    -0.1E-19};
constexpr double ADEB2[19] = {
    2.59438102325707702826E0,   0.28633572045307198337E0,  -0.1020626561580467129E-1,
    0.60491097753468435E-3,     -0.4052576589502104E-4,    0.286338263288107E-5,
    -0.20863943030651E-6,       0.1552378758264E-7,        -0.117312800866E-8,
    0.8973585888E-10,           -0.693176137E-11,          0.53980568E-12,
    -0.4232405E-13,             0.333778E-14,              -0.26455E-15,
    0.2106E-16,                 -0.168E-17,                0.13E-18,
    -0.1E-19};
constexpr double ADEB3[19] = {
    2.70773706832744094526E0,   0.34006813521109175100E0,  -0.1294515018444086863E-1,
    0.79637553801738164E-3,     -0.5463600095908238E-4,    0.392430195988049E-5,
    -0.28940328235386E-6,       0.2173176139625E-7,        -0.165420999498E-8,
    0.12727961892E-9,           -0.987963459E-11,          0.77250740E-12,
    -0.6077972E-13,             0.480759E-14,              -0.38204E-15,
    0.3048E-16,                 -0.244E-17,                0.20E-18,
    -0.2E-19};
constexpr double ADEB4[19] = {
    2.78186941502052346008E0,   0.37497678352689286364E0,  -0.1494090739903158326E-1,
    0.94567981143704274E-3,     -0.6613291613893255E-4,    0.481563298214449E-5,
    -0.35880839587593E-6,       0.2716011874160E-7,        -0.208070991223E-8,
    0.16093838692E-9,           -0.1254709791E-10,         0.98472647E-12,
    -0.7772369E-13,             0.616483E-14,              -0.49107E-15,
    0.3927E-16,                 -0.315E-17,                0.25E-18,
    -0.2E-19};

// Index of the last coefficient that matters in double precision.
int significant_terms(const double (&c)[19]) {
  int n = 18;
  while (n > 0 && !(std::fabs(c[n]) > DEBYE_TERM_THRESHOLD)) --n;
  return n;
}

// Bernoulli numbers B2, B4, ..., B24.
constexpr double BERNOULLI[12] = {1.0 / 6.0,         -1.0 / 30.0,           1.0 / 42.0,
                                  -1.0 / 30.0,       5.0 / 66.0,            -691.0 / 2730.0,
                                  7.0 / 6.0,         -3617.0 / 510.0,       43867.0 / 798.0,
                                  -174611.0 / 330.0, 854513.0 / 138.0,      -236364091.0 / 2730.0};

// x to a non-negative integer power by repeated squaring.
double int_power(double x, int k) {
  double r = 1.0;
  double b = x;
  while (k > 0) {
    if (k & 1) r *= b;
    b *= b;
    k >>= 1;
  }
  return r;
}

// D_n(x) of order 1 to 4 for x above 4: lead(x) - order * sum * exp(-x),
// with sum the tail of the series over exp(-k x), or its closed form above
// xupper.
double debye_above_four(int order, double x) {
  double lead;
  switch (order) {
    case 1: lead = 1.0 / (x * 0.6079271018540267); break;
    case 2: lead = 4.808227612638377 / (x * x); break;
    case 3: lead = 1.0 / (0.05132991127342167 * (x * x * x)); break;
    default: lead = 99.54506449376352 / (x * x * x * x); break;
  }
  if (!(x < DEBYE_XLIM)) return lead;
  const double e = std::exp(-x);
  if (x > DEBYE_XUPPER) {
    switch (order) {
      case 1: return lead - e * (1.0 + 1.0 / x);
      case 2: return lead - 2.0 * (((x + 2.0) * x + 2.0) / (x * x)) * e;
      case 3: return lead - 3.0 * ((((x + 3.0) * x + 6.0) * x + 6.0) / (x * x * x)) * e;
      default:
        return lead - 4.0 * (((((x + 4.0) * x + 12.0) * x + 24.0) * x + 24.0) / (x * x * x * x)) * e;
    }
  }
  double rk = std::trunc(DEBYE_XLIM / x);
  const int m = plat::itrunc(rk);
  double xk = rk * x;
  double sum = 0.0;
  for (int i = m; i >= 1; --i) {
    const double xki = 1.0 / xk;
    double term;
    switch (order) {
      case 1: term = (1.0 + xki) / rk; break;
      case 2: term = (1.0 + 2.0 * xki + 2.0 * xki * xki) / rk; break;
      case 3: term = (1.0 + 3.0 * xki + 6.0 * xki * xki + 6.0 * xki * xki * xki) / rk; break;
      default: {
        const double x2 = xki * xki;
        term = (1.0 + 4.0 * xki + 12.0 * x2 + 24.0 * x2 * xki + 24.0 * x2 * x2) / rk;
        break;
      }
    }
    sum = sum * e + term;
    rk -= 1.0;
    xk -= x;
  }
  return lead - static_cast<double>(order) * sum * e;
}

double debye_order(int order, double x) {
  static const double (*const tables[4])[19] = {&ADEB1, &ADEB2, &ADEB3, &ADEB4};
  static const char* const negative_messages[4] = {
      "DEBYE1 doesn't work with negative Argument", "DEBYE2 doesn't work with negative Argument",
      "DEBYE3 doesn't work with negative Argument", "DEBYE4 doesn't work with negative Argument"};
  // Beyond these the leading term underflows (no limit for order 1).
  static const double overflow_limits[4] = {0.0, 1.4700100144297856E154, 9.566689641864409E102,
                                            2.586240004747969E77};
  const int k = order - 1;
  if (x < 0.0) {
    Set_Math_Error(negative_messages[k]);
    return 0.0;
  }
  const double(&c)[19] = *tables[k];
  if (x <= 4.0) {
    if (x < DEBYE_XLOW) {
      switch (order) {
        case 1: return ((x - 9.0) * x + 36.0) / 36.0;
        case 2: return ((x - 8.0) * x + 24.0) / 24.0;
        case 3: return ((x - 7.5) * x + 20.0) / 20.0;
        default: return ((2.5 * x - 18.0) * x + 45.0) / 45.0;
      }
    }
    const double t = ((x * x / 8.0) - 0.5) - 0.5;
    const double series = Chebyshev_Series(significant_terms(c), Vector_View<const double>(c, 19), t);
    switch (order) {
      case 1: return series - x / 4.0;
      case 2: return series - x / 3.0;
      case 3: return series - 0.375 * x;
      default: return series - 2.0 * x / 5.0;
    }
  }
  if (order > 1 && x > overflow_limits[k]) return 0.0;
  return debye_above_four(order, x);
}

}  // namespace

double DEBYE1(double x) { return debye_order(1, x); }
double DEBYE2(double x) { return debye_order(2, x); }
double DEBYE3(double x) { return debye_order(3, x); }
double DEBYE4(double x) { return debye_order(4, x); }

namespace {

// Above this |x| the twelve terms of the Bernoulli series no longer give
// full double precision (its radius of convergence is 2 pi).
constexpr double DEBYE_SERIES_LIMIT = 1.0;

// n times the integral from 0 to 1 of u^(n-1) g(x u), g(y) = y / (e^y - 1),
// which is D_n(x), for 0 < x <= 2 pi: Gauss-Legendre on [0, 1].  The
// integrand is positive; the poles of g(x u) lie at |u| >= 1 off the real
// axis, so the rule converges geometrically, and the nodes grow with n for
// the factor u^(n-1).
double debye_quadrature(int n, double x) {
  const int nodes = 32 + n / 2;
  double sum = 0.0;
  // Nodes of P_N by Newton's method from the Chebyshev-like first guesses;
  // each pair +-t maps to u = (1 +- t) / 2 with half the weight.
  const int half = (nodes + 1) / 2;
  for (int i = 1; i <= half; ++i) {
    double t = std::cos(3.141592653589793 * (static_cast<double>(i) - 0.25) /
                        (static_cast<double>(nodes) + 0.5));
    double dp = 0.0;
    for (int it = 0; it < 100; ++it) {
      double p0 = 1.0, p1 = 0.0;
      for (int j = 1; j <= nodes; ++j) {
        const double p2 = p1;
        p1 = p0;
        p0 = ((2.0 * j - 1.0) * t * p1 - (j - 1.0) * p2) / static_cast<double>(j);
      }
      dp = static_cast<double>(nodes) * (t * p0 - p1) / (t * t - 1.0);
      const double step = p0 / dp;
      t -= step;
      if (std::fabs(step) <= 1.0e-16) break;
    }
    const double w = 1.0 / ((1.0 - t * t) * dp * dp);  // half the weight on [-1, 1]
    auto term = [&](double u) {
      const double y = x * u;
      const double g = y == 0.0 ? 1.0 : y / std::expm1(y);
      return int_power(u, n - 1) * g;
    };
    sum += w * term(0.5 * (1.0 + t));
    if (2 * i - 1 != nodes || nodes % 2 == 0) sum += w * term(0.5 * (1.0 - t));
  }
  return static_cast<double>(n) * sum;
}

}  // namespace

double DEBYEN(int n, double x) {
  // The series has no meaning for orders below 1 (n + 2k can vanish).
  if (n < 1) {
    Set_Math_Error("The order for Debye function was ZERO!");
    return 0.0;
  }
  if (std::fabs(x) > TWO_PI) {
    Set_Math_Error("The absolute value of argument for DEBYEN was greater than 2PI ");
    return 0.0;
  }
  const double dn = static_cast<double>(n);
  if (x > DEBYE_SERIES_LIMIT) return debye_quadrature(n, x);
  // D_n(-x) = D_n(x) + n x / (n + 1).
  if (x < -DEBYE_SERIES_LIMIT) return debye_quadrature(n, -x) - dn * x / (dn + 1.0);
  double sum = 0.0;
  double factorial = 1.0;
  for (int k = 1; k <= 12; ++k) {
    const int k2 = 2 * k;
    factorial = factorial * static_cast<double>(k2 - 1) * static_cast<double>(k2);
    sum += BERNOULLI[k - 1] * int_power(x, k2) / ((dn + static_cast<double>(k2)) * factorial);
  }
  return 1.0 - x * dn / (2.0 * dn + 2.0) + dn * sum;
}

double Debye_Function(int n, double x) {
  if (n <= 0) {
    Set_Math_Error("The order for Debye function was ZERO!");
    return 0.0;
  }
  if (x < 0.0) {
    if (std::fabs(x) > TWO_PI) {
      Set_Math_Error("The argument is negative and less than 2Pi");
      return 0.0;
    }
    return DEBYEN(n, x);
  }
  switch (n) {
    case 1: return DEBYE1(x);
    case 2: return DEBYE2(x);
    case 3: return DEBYE3(x);
    case 4: return DEBYE4(x);
    default: break;
  }
  if (x > TWO_PI) {
    Set_Math_Error("The argument was greater then 2Pi and the order >= 5!");
    return 0.0;
  }
  return DEBYEN(n, x);
}

float Debye_Function(int n, float x) {
  const double v = Debye_Function(n, static_cast<double>(x));
  if (v > 3.4028234663852886E38) {
    Set_Math_Error("The value is greater than huge value for real case! in Debye Function");
    return 0.0f;
  }
  return static_cast<float>(v);
}

double Chebyshev_Series(int n, Vector_View<const double> a, double t) {
  if (n < 0) return 0.0;
  if (std::fabs(t) < 0.6) {
    // Clenshaw's recurrence.
    double u0 = 0.0, u1 = 0.0, u2 = 0.0;
    const double tt = 2.0 * t;
    for (int i = n; i >= 0; --i) {
      u2 = u1;
      u1 = u0;
      u0 = tt * u1 + a(i + 1) - u2;
    }
    return (u0 - u2) / 2.0;
  }
  // Near +-1 the recurrence runs on differences, which keeps the rounding
  // error small.
  double d1 = 0.0, d2 = 0.0, u1 = 0.0, u2 = 0.0;
  if (t > 0.0) {
    const double tt = 2.0 * ((t - 0.5) - 0.5);
    for (int i = n; i >= 0; --i) {
      d2 = d1;
      u2 = u1;
      d1 = tt * u2 + a(i + 1) + d2;
      u1 = d1 + u2;
    }
    return (d1 + d2) / 2.0;
  }
  const double tt = 2.0 * ((t + 0.5) + 0.5);
  for (int i = n; i >= 0; --i) {
    d2 = d1;
    u2 = u1;
    d1 = tt * u2 + a(i + 1) - d2;
    u1 = d1 - u2;
  }
  return (d1 - d2) / 2.0;
}

// ---------------------------------------------------------------------------
// Error function: the rational approximations of the single-precision error
// function of DCDFLIB (B. W. Brown, J. Lovato and K. Russell, University of
// Texas M. D. Anderson Cancer Center, public domain), routine ERF, after
// W. J. Cody, Math. Comp. 23 (1969) 631-637.
// ---------------------------------------------------------------------------

namespace {

constexpr double ERF_A[5] = {.771058495001320E-04, -.133733772997339E-02, .323076579225834E-01,
                             .479137145607681E-01, .128379167095513E+00};
constexpr double ERF_B[3] = {.301048631703895E-02, .538971687740286E-01, .375795757275549E+00};
constexpr double ERF_P[8] = {-1.36864857382717E-07, 5.64195517478974E-01, 7.21175825088309E+00,
                             4.31622272220567E+01,  1.52989285046940E+02, 3.39320816734344E+02,
                             4.51918953711873E+02,  3.00459261020162E+02};
constexpr double ERF_Q[8] = {1.00000000000000E+00, 1.27827273196294E+01, 7.70001529352295E+01,
                             2.77585444743988E+02, 6.38980264465631E+02, 9.31354094850610E+02,
                             7.90950925327898E+02, 3.00459260956983E+02};
constexpr double ERF_R[5] = {2.10144126479064E+00, 2.62370141675169E+01, 2.13688200555087E+01,
                             4.65807828718470E+00, 2.82094791773523E-01};
constexpr double ERF_S[4] = {9.41537750555460E+01, 1.87114811799590E+02, 9.90191814623914E+01,
                             1.80124575948747E+01};

// Horner's rule, highest coefficient first.
template <int N>
double poly_high_first(const double (&c)[N], double t) {
  double v = c[0];
  for (int i = 1; i < N; ++i) v = v * t + c[i];
  return v;
}

}  // namespace

float Erf_Function(float x) {
  if (std::isnan(x)) return x;
  const float ax = std::fabs(x);
  if (ax <= 0.5f) {
    const double t = static_cast<double>(x * x);
    const float top = static_cast<float>(poly_high_first(ERF_A, t) + 1.0);
    const float bot = static_cast<float>(poly_high_first(ERF_B, t) * t + 1.0);
    return x * (top / bot);
  }
  float r;
  if (ax <= 4.0f) {
    const double dax = static_cast<double>(ax);
    const float top = static_cast<float>(poly_high_first(ERF_P, dax));
    const float bot = static_cast<float>(poly_high_first(ERF_Q, dax));
    r = 1.0f - std::exp(-x * x) * top / bot;
  } else if (ax < 5.8f) {
    const float x2 = x * x;
    const float t = 1.0f / x2;
    const double dt = static_cast<double>(t);
    const float top = static_cast<float>(poly_high_first(ERF_R, dt));
    const float bot = static_cast<float>(poly_high_first(ERF_S, dt) * dt + 1.0);
    const float e = (0.5641896f - top / (x2 * bot)) / ax;
    r = 1.0f - std::exp(-x2) * e;
  } else {
    r = 1.0f;
  }
  return x < 0.0f ? -r : r;
}

}  // namespace quarzel::math
