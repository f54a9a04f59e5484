// Prints values of the Bessel functions, the Debye functions, the error
// function and the circular functions in degrees on grids of arguments, for
// oracle_special.py to check against scipy.special and mpmath and against a
// step-by-step evaluation in the prescribed precisions.  One record per line: a tag, the order where
// there is one, the argument and the value.  Single-precision arguments and
// values are printed with 9 significant digits, which gives them back
// exactly; double-precision ones with 17.
#include <cstdio>

#include "quarzel/math/math_series.h"
#include "quarzel/math/math_state.h"
#include "quarzel/math/math_trig.h"

namespace qm = quarzel::math;

namespace {

void put_sp(const char* tag, int n, float x, float v) {
  std::printf("%s %d %.9g %.9g\n", tag, n, static_cast<double>(x), static_cast<double>(v));
}
void put_dp(const char* tag, int n, double x, double v) { std::printf("%s %d %.17g %.17g\n", tag, n, x, v); }

}  // namespace

int main() {
  // J0 and J1: dense below 8 (the rational form), then the asymptotic form
  // out to 300, negative arguments included.
  for (int k = -40; k <= 400; ++k) {
    const float x = k < 0 ? static_cast<float>(k) * 0.37f : (k <= 256 ? static_cast<float>(k) / 32.0f
                                                                       : 8.0f + static_cast<float>(k - 256) * 2.03f);
    put_sp("J0", 0, x, qm::Bessel_J0(x));
    put_sp("J1", 1, x, qm::Bessel_J1(x));
  }
  // Jn on both branches of the recurrence, and far below the order, where
  // the downward recurrence overflows.
  for (int n = 2; n <= 30; n += (n < 6 ? 1 : 4)) {
    for (float x : {-9.5f, -2.0f, 0.05f, 0.5f, 1.0f, 2.0f, 3.3f, 5.0f, 7.99f, 8.0f, 10.5f, 17.0f, 25.0f, 40.0f,
                    3.0E-10f, -2.0E-12f, 1.0E-13f}) {
      put_sp("JN", n, x, qm::Bessel_Jn(n, x));
    }
  }

  // Circular functions in degrees and the polar angle in both precisions.
  for (int k = -60; k <= 60; ++k) {
    const float a = static_cast<float>(k) * 7.3f + 0.001f * static_cast<float>(k % 7);
    const float t = static_cast<float>(k) / 55.0f;
    std::printf("TRIG %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", static_cast<double>(a), static_cast<double>(t),
                static_cast<double>(qm::Cos_Deg(a)), static_cast<double>(qm::Sin_Deg(a)),
                static_cast<double>(qm::Tan_Deg(a)), static_cast<double>(qm::Acos_Deg(t)),
                static_cast<double>(qm::Asin_Deg(t)), static_cast<double>(qm::Atan_Deg(a / 50.0f)),
                static_cast<double>(qm::Atan2_Deg(t, a / 50.0f)));
    const double ad = static_cast<double>(k) * 7.3 + 1.0E-9 * k;
    const double td = static_cast<double>(k) / 55.0;
    std::printf("TRIGD %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", ad, td, qm::Cos_Deg(ad),
                qm::Sin_Deg(ad), qm::Tan_Deg(ad), qm::Acos_Deg(td), qm::Asin_Deg(td), qm::Atan_Deg(ad / 50.0),
                qm::Atan2_Deg(td, ad / 50.0));
    for (float scale : {1.0f, 1.0E-5f}) {
      const float y = t * 3.0f * scale;
      const float x = (static_cast<float>((k * 37) % 61) / 20.0f - 1.5f) * (k % 4 == 0 ? 1.0E-5f : 1.0f);
      float r = 0.0f, d = 0.0f;
      qm::Polar_Angle(y, x, r);
      qm::Polar_Angle(y, x, d, "D");
      double rd = 0.0, dd = 0.0;
      qm::Polar_Angle(static_cast<double>(y), static_cast<double>(x), rd);
      qm::Polar_Angle(static_cast<double>(y), static_cast<double>(x), dd, "D");
      std::printf("POLAR %.9g %.9g %.9g %.9g %.17g %.17g\n", static_cast<double>(y), static_cast<double>(x),
                  static_cast<double>(r), static_cast<double>(d), rd, dd);
    }
  }

  // Debye functions in double precision: orders 1 to 4 over the Chebyshev,
  // exponential-sum and closed-form ranges; higher orders and negative
  // arguments by the Bernoulli series.
  for (int n = 1; n <= 4; ++n) {
    for (int k = 0; k <= 60; ++k) {
      const double x = k <= 40 ? 0.1 * k : 4.0 + 1.55 * (k - 40);
      put_dp("DEBYE", n, x, qm::Debye_Function(n, x));
    }
    put_dp("DEBYE", n, 4.0000001, qm::Debye_Function(n, 4.0000001));
  }
  // Negative arguments and orders above 4, over the whole domain
  // |x| <= 2 pi; DEBYEN itself for orders 1 to 6.
  for (int n = 1; n <= 8; ++n) {
    for (double x : {-2.5, -1.3, -0.4, 0.7, 1.9, 2.5}) put_dp("DEBYE", n, x, qm::Debye_Function(n, x));
  }
  const double two_pi = 6.283185307179586;
  for (int n = 1; n <= 8; ++n) {
    for (double x : {-two_pi, -6.2, -5.0, -3.7, 3.1, 4.4, 6.2, two_pi})
      if (n > 4 || x < 0.0) put_dp("DEBYE", n, x, qm::Debye_Function(n, x));
  }
  for (int n = 1; n <= 6; ++n) {
    for (int k = -16; k <= 16; ++k) {
      const double x = two_pi * k / 16.0;
      put_dp("DEBYEN", n, x, qm::DEBYEN(n, x));
    }
  }
  // The single-precision form.
  for (int n = 1; n <= 6; ++n) {
    for (float x : {-2.5f, -0.25f, 0.0f, 0.3f, 1.7f, 2.5f}) put_sp("DEBYESP", n, x, qm::Debye_Function(n, x));
  }
  for (int n = 1; n <= 4; ++n) put_sp("DEBYESP", n, 3.9f, qm::Debye_Function(n, 3.9f));
  for (int n = 1; n <= 4; ++n) {
    for (float x : {4.5f, 9.0f, 30.0f, 40.0f, 120.0f}) put_sp("DEBYESP", n, x, qm::Debye_Function(n, x));
  }

  // Error function over all four ranges.
  for (int k = -130; k <= 130; ++k) {
    const float x = static_cast<float>(k) * 0.047f;
    put_sp("ERF", 0, x, qm::Erf_Function(x));
  }
  std::printf("ERRORFLAG %d\n", qm::Error_Flag ? 1 : 0);
  return 0;
}
