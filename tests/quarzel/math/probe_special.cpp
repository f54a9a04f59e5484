// Prints values of the Bessel functions, the Debye functions and the error
// function on grids of arguments, for oracle_special.py to check against
// scipy.special and mpmath.  One record per line: a tag, the order where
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
  // Jn on both branches of the recurrence.
  for (int n = 2; n <= 30; n += (n < 6 ? 1 : 4)) {
    for (float x : {-9.5f, -2.0f, 0.05f, 0.5f, 1.0f, 2.0f, 3.3f, 5.0f, 7.99f, 8.0f, 10.5f, 17.0f, 25.0f, 40.0f}) {
      put_sp("JN", n, x, qm::Bessel_Jn(n, x));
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
  // The Bernoulli series is summed to its 12th term, which is accurate for
  // |x| up to about 2.5 only, although it is used up to 2 pi.
  for (int n = 1; n <= 8; ++n) {
    for (double x : {-2.5, -1.3, -0.4, 0.7, 1.9, 2.5}) put_dp("DEBYE", n, x, qm::Debye_Function(n, x));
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
