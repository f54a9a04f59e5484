#include "quarzel/math/math_trig.h"

#include <cmath>
#include <cstdint>

#include "platform/fnum.h"

namespace quarzel::math {

// ---------------------------------------------------------------------------
// Circular functions in degrees
// ---------------------------------------------------------------------------

float Cos_Deg(float angle) { return static_cast<float>(std::cos(static_cast<double>(angle) * TO_RAD)); }
double Cos_Deg(double angle) { return std::cos(angle * TO_RAD); }
float Sin_Deg(float angle) { return static_cast<float>(std::sin(static_cast<double>(angle) * TO_RAD)); }
double Sin_Deg(double angle) { return std::sin(angle * TO_RAD); }
float Tan_Deg(float angle) { return static_cast<float>(std::tan(static_cast<double>(angle) * TO_RAD)); }
double Tan_Deg(double angle) { return std::tan(angle * TO_RAD); }

namespace {
// Single-precision arc result widened, converted and rounded back.
inline float to_deg_sp(float radians) { return static_cast<float>(static_cast<double>(radians) * TO_DEG); }
}  // namespace

float Acos_Deg(float x) {
  if (std::fabs(x) > 1.0f) return x > 0.0f ? 0.0f : 180.0f;
  return to_deg_sp(std::acos(x));
}
double Acos_Deg(double x) {
  if (std::fabs(x) > 1.0) return x > 0.0 ? 0.0 : 180.0;
  return std::acos(x) * TO_DEG;
}

float Asin_Deg(float x) {
  if (std::fabs(x) > 1.0f) return x > 0.0f ? 90.0f : -90.0f;
  return to_deg_sp(std::asin(x));
}
double Asin_Deg(double x) {
  if (std::fabs(x) > 1.0) return x > 0.0 ? 90.0 : -90.0;
  return std::asin(x) * TO_DEG;
}

float Atan_Deg(float x) { return to_deg_sp(std::atan(x)); }
double Atan_Deg(double x) { return std::atan(x) * TO_DEG; }

float Atan2_Deg(float y, float x) { return to_deg_sp(std::atan2(y, x)); }
double Atan2_Deg(double y, double x) { return std::atan2(y, x) * TO_DEG; }

// ---------------------------------------------------------------------------
// Polar angle
// ---------------------------------------------------------------------------

namespace {
constexpr double PI_DP = 3.141592653589793;
constexpr double HALF_PI_DP = 1.5707963267948966;
constexpr float POLAR_DEAD_ZONE = 1.0E-5f;
}  // namespace

void Polar_Angle(float y, float x, float& angle, std::optional<std::string_view> deg) {
  const float ay = std::fabs(y);
  const float ax = std::fabs(x);
  float f = 0.0f;
  if (ax < POLAR_DEAD_ZONE && ay < POLAR_DEAD_ZONE) {
    f = 0.0f;
  } else if (ax < POLAR_DEAD_ZONE) {
    f = 1.5707964f;
  } else {
    float g;
    if (ax > ay) {
      g = std::atan(ay / ax);
    } else {
      g = static_cast<float>(HALF_PI_DP - static_cast<double>(std::atan(ax / ay)));
    }
    f = x < 0.0f ? static_cast<float>(PI_DP - static_cast<double>(g)) : g;
  }
  angle = y < 0.0f ? -f : f;
  if (deg) angle = to_deg_sp(angle);
}

void Polar_Angle(double y, double x, double& angle, std::optional<std::string_view> deg) {
  const double ay = std::fabs(y);
  const double ax = std::fabs(x);
  const double zone = static_cast<double>(POLAR_DEAD_ZONE);
  double f = 0.0;
  if (ax < zone && ay < zone) {
    f = 0.0;
  } else if (ax < zone) {
    f = HALF_PI_DP;
  } else {
    const double g = ax > ay ? std::atan(ay / ax) : HALF_PI_DP - std::atan(ax / ay);
    f = x < 0.0 ? PI_DP - g : g;
  }
  angle = y < 0.0 ? -f : f;
  if (deg) angle *= TO_DEG;
}

// ---------------------------------------------------------------------------
// Bessel functions of the first kind
//
// Rational approximations below |x| = 8 and the asymptotic form with
// polynomial corrections from 8 on, with the coefficients of W. H. Press,
// S. A. Teukolsky, W. T. Vetterling and B. P. Flannery, Numerical Recipes in
// Fortran, 2nd edition (Cambridge University Press, 1992), section 6.5,
// routines bessj0 and bessj1.  The polynomials are evaluated in double
// precision; the arguments and the asymptotic phase are formed in single
// precision.
// ---------------------------------------------------------------------------

namespace {

constexpr float BESSEL_SMALL = 1.0E-5f;

// J0, |x| < 8: numerator and denominator in y = x*x, constant term first.
constexpr double J0_R[6] = {57568490574.0, -13362590354.0, 651619640.7,
                            -11214424.18,  77392.33017,    -184.9052456};
constexpr double J0_S[6] = {57568490411.0, 1029532985.0, 9494680.718,
                            59272.64853,   267.8532712,  1.0};
// J0, |x| >= 8: P and Q in y = (8/|x|)^2.
constexpr double J0_P[5] = {1.0, -0.1098628627E-2, 0.2734510407E-4, -0.2073370639E-5,
                            0.2093887211E-6};
constexpr double J0_Q[5] = {-0.1562499995E-1, 0.1430488765E-3, -0.6911147651E-5,
                            0.7621095161E-6, -0.934945152E-7};

// J1, |x| < 8: x times the ratio of these two polynomials in y = x*x.
constexpr double J1_R[6] = {72362614232.0, -7895059235.0, 242396853.1,
                            -2972611.439,  15704.48260,   -30.16036606};
constexpr double J1_S[6] = {144725228442.0, 2300535178.0, 18583304.74,
                            99447.43394,    376.9991397,  1.0};
// J1, |x| >= 8.
constexpr double J1_P[5] = {1.0, 0.183105E-2, -0.3516396496E-4, 0.2457520174E-5,
                            -0.240337019E-6};
constexpr double J1_Q[5] = {0.04687499995, -0.2002690873E-3, 0.8449199096E-5, -0.88228987E-6,
                            0.105787412E-6};

template <int N>
double horner(const double (&c)[N], double y) {
  double v = c[N - 1];
  for (int i = N - 2; i >= 0; --i) v = v * y + c[i];
  return v;
}

// Asymptotic form sqrt(2/(pi ax)) (cos(xx) P - z sin(xx) Q) with
// xx = ax - phase.
float bessel_asymptotic(float ax, float phase, const double (&p)[5], const double (&q)[5]) {
  const float z = 8.0f / ax;
  const double y = static_cast<double>(z * z);
  const float xx = ax - phase;
  const float sn = std::sin(xx);
  const float cs = std::cos(xx);
  const float zs = z * sn;
  const double v = static_cast<double>(cs) * horner(p, y) - static_cast<double>(zs) * horner(q, y);
  return static_cast<float>(static_cast<double>(std::sqrt(0.63661975f / ax)) * v);
}

float j0_value(float x) {
  const float ax = std::fabs(x);
  if (ax < BESSEL_SMALL) return 1.0f;
  if (ax < 8.0f) {
    const double y = static_cast<double>(x * x);
    return static_cast<float>(horner(J0_R, y) / horner(J0_S, y));
  }
  return bessel_asymptotic(ax, 0.7853982f, J0_P, J0_Q);
}

float j1_value(float x) {
  const float ax = std::fabs(x);
  if (ax < BESSEL_SMALL) return 0.0f;
  if (ax < 8.0f) {
    const double y = static_cast<double>(x * x);
    return static_cast<float>(static_cast<double>(x) * (horner(J1_R, y) / horner(J1_S, y)));
  }
  const float v = bessel_asymptotic(ax, 2.3561945f, J1_P, J1_Q);
  return x < 0.0f ? -v : v;
}

// Jn for an order n of 0 or more (64-bit so that the order of a negated
// 32-bit argument always fits).
float jn_value(std::int64_t n, float x) {
  if (n == 0) return j0_value(x);
  if (n == 1) return j1_value(x);
  if (x == 0.0f) return 0.0f;
  const float ax = std::fabs(x);
  const float tox = 2.0f / ax;
  float result;
  if (ax > static_cast<float>(n)) {
    // Upward recurrence from J0 and J1.
    float bjm = j0_value(ax);
    float bj = j1_value(ax);
    for (std::int64_t j = 1; j <= n - 1; ++j) {
      const float bjp = static_cast<float>(j) * tox * bj - bjm;
      bjm = bj;
      bj = bjp;
    }
    result = bj;
  } else {
    // Downward recurrence from an even starting index above n, normalised
    // by J0 + 2 (J2 + J4 + ...) = 1.
    const float root = std::sqrt(static_cast<float>(40 * n));
    std::int64_t m = n + plat::itrunc(root);
    m = 2 * (m / 2);
    bool jsum = false;
    float bjp = 0.0f;
    float bj = 1.0f;
    float ans = 0.0f;
    float sum = 0.0f;
    for (std::int64_t j = m; j >= 1; --j) {
      const float bjm = static_cast<float>(j) * tox * bj - bjp;
      bjp = bj;
      bj = bjm;
      if (std::fabs(bj) > 1.0E10f) {
        bj *= 1.0E-10f;
        bjp *= 1.0E-10f;
        ans *= 1.0E-10f;
        sum *= 1.0E-10f;
      }
      if (jsum) sum += bj;
      jsum = !jsum;
      if (j == n) ans = bjp;
    }
    sum = 2.0f * sum - bj;
    result = ans / sum;
    // Far below the order's scale (|x| below about 1E-12 for order 2) the
    // first steps of the recurrence overflow single precision before the
    // rescaling can act, and the ratio is no number.  The leading term
    // (|x|/2)^n / n! of the power series is then exact to single precision
    // (the next term is smaller by x^2 / (4 (n + 1))).
    if (!std::isfinite(result) && !std::isnan(x)) {
      const double half = static_cast<double>(ax) / 2.0;
      double term = 1.0;
      for (std::int64_t k = 1; k <= n && term != 0.0; ++k) term *= half / static_cast<double>(k);
      result = static_cast<float>(term);
    }
  }
  if (x < 0.0f && (n % 2) == 1) result = -result;
  return result;
}

}  // namespace

float Bessel_J0(float x) { return j0_value(x); }
float Bessel_J1(float x) { return j1_value(x); }

float Bessel_Jn(int n, float x) {
  if (n >= 0) return jn_value(n, x);
  // J(-n)(x) = (-1)^n Jn(x).
  const std::int64_t m = -static_cast<std::int64_t>(n);
  const float v = jn_value(m, x);
  return (m % 2) == 1 ? -v : v;
}

}  // namespace quarzel::math
