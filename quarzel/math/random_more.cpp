#include "quarzel/math/random_more.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/fnum.h"
#include "platform/rng.h"
#include "quarzel/math/random_deviates.h"

namespace quarzel::random {
namespace {

constexpr float TINY = 1.1754944E-38f;   // smallest normal single-precision value
constexpr float HUGE_ = 3.4028235E38f;   // largest single-precision value
constexpr float PI = 3.14159265f;

float draw() { return plat::rng::uniform(); }

// A uniform strictly above zero.
float draw_positive() {
  float u = draw();
  while (!(u > 0.0f)) u = draw();
  return u;
}

// x^n by repeated squaring in single precision (n >= 0).
float power_int(float x, std::int64_t n) {
  float result = 1.0f;
  while (n > 0) {
    if (n & 1) result *= x;
    x *= x;
    n >>= 1;
  }
  return result;
}

// Stirling correction term of ln Gamma(y): 1/(12y) - 1/(360y^3) + ...
float stirling(float y) {
  const float y2 = y * y;
  return (13860.0f - (462.0f - (132.0f - (99.0f - 140.0f / y2) / y2) / y2) / y2) / y / 166320.0f;
}

// Index of L(i,j), i >= j, in a lower triangle of order n packed by columns.
long packed_by_columns(long i, long j, long n) { return (j - 1) * n - (j - 1) * (j - 2) / 2 + (i - j + 1); }
// Index of element (i,j), i >= j, in a lower triangle packed by rows.
long packed_by_rows(long i, long j) { return i * (i - 1) / 2 + j; }

}  // namespace

// ---- Exponential, gamma, chi-square, Weibull --------------------------------

void Exponential_Deviate(float& x) { x = -std::log(draw_positive()); }

void Gamma_Deviate_Above_One(float s, bool first, float& x) {
  Clear_Random_Error();
  auto& S = saved::gamma_above_one;
  if (!(s > 1.0f)) {
    Set_Random_Error("Impermissible Shape Parameter Value");
    if (first) S.valid = false;
    return;
  }
  if (first || !S.valid) {
    S.b = s - 1.0f;
    S.c = std::sqrt(3.0f * s - 0.75f);
    // Above about 1.13E38 (or for an infinite shape) 3 s overflows: every
    // acceptance test would then meet a NaN and the loop would never end.
    if (!std::isfinite(S.c)) {
      S.valid = false;
      Set_Random_Error("Impermissible Shape Parameter Value");
      return;
    }
    S.valid = true;
  }
  for (;;) {
    const float u = draw();
    const float w = u - u * u;
    if (w <= 0.0f) continue;
    const float y = (u - 0.5f) * S.c / std::sqrt(w);
    const float g = S.b + y;
    if (g <= 0.0f) continue;
    const float v = draw();
    const float z = 64.0f * (v * v) * (w * w * w);
    if (z <= 0.0f || g - 2.0f * y * y > g * z ||
        std::log(z) < 2.0f * (S.b * std::log(g / S.b) - y)) {
      x = g;
      return;
    }
  }
}

void Gamma_Deviate_Below_One(float s, bool first, float& x) {
  Clear_Random_Error();
  auto& S = saved::gamma_below_one;
  if (!(s > 0.0f && s < 1.0f)) {
    Set_Random_Error("Shape Parameter Value Outside Permitted Range");
    if (first) S.valid = false;
    return;
  }
  if (first || !S.valid) {
    S.valid = false;
    S.a = 1.0f - s;
    S.p = S.a / (S.a + s * std::exp(-S.a));
    if (s < TINY) {
      Set_Random_Error("Shape Parameter Value Too Small");
      return;
    }
    S.c = 1.0f / s;
    S.uf = S.p * std::pow(TINY / S.a, s);
    S.vr = 1.0f;
    S.d = S.a * std::log(S.a);
    S.valid = true;
  }
  for (;;) {
    float r = draw();
    float g, w;
    if (r >= S.vr) continue;
    if (r > S.p) {
      g = S.a - std::log((1.0f - r) / (1.0f - S.p));
      w = S.a * std::log(g) - S.d;
    } else if (r > S.uf) {
      g = S.a * std::pow(r / S.p, S.c);
      w = g;
    } else {
      x = 0.0f;
      return;
    }
    r = draw();
    if (w < 1.0f - r || r <= 0.0f || ((1.0f + w) * r < 1.0f && w < -std::log(r))) {
      x = g;
      return;
    }
  }
}

void Gamma_Deviate(float s, bool first, float& x) {
  Clear_Random_Error();
  if (!(s > 0.0f)) {
    Set_Random_Error("Shape Parameter Value Must Be Positive");
    return;
  }
  if (s > 1.0f) {
    Gamma_Deviate_Above_One(s, first, x);
  } else if (s < 1.0f) {
    Gamma_Deviate_Below_One(s, first, x);
  } else {
    Exponential_Deviate(x);
  }
}

void Chi_Square_Deviate(int ndf, bool first, float& x) {
  float g = 0.0f;
  Gamma_Deviate(0.5f * static_cast<float>(ndf), first, g);
  if (Error_Flag) return;
  x = 2.0f * g;
}

void Weibull_Deviate(float a, float& x) {
  x = std::pow(-std::log(draw_positive()), 1.0f / a);
}

// ---- Beta, Cauchy, Student t, inverse Gaussian ------------------------------

void Beta_Deviate(float aa, float bb, bool first, float& x) {
  Clear_Random_Error();
  auto& S = saved::beta;
  if (!(aa > 0.0f && bb > 0.0f)) {
    Set_Random_Error("Impermissible Shape Parameter Value(s)");
    if (first) S.valid = false;
    return;
  }
  if (first || !S.valid) {
    S.swap = aa < bb;
    const float small = std::min(aa, bb);
    const float large = std::max(aa, bb);
    S.r = large / small;
    S.alpha = large + small;
    if (small > 1.0f) {
      S.delta = 1.0f;
      S.beta = std::sqrt((2.0f * large * small - S.alpha) / (S.alpha - 2.0f));
    } else {
      S.beta = small;
      S.delta = 1.0f / (1.0f + std::pow(large / (HUGE_ * small), small));
    }
    S.gamma = large + S.beta;
    // Shapes so large (near 1E20, or infinite) that these constants overflow
    // would leave every acceptance test comparing with NaN.
    if (!(std::isfinite(S.r) && std::isfinite(S.alpha) && std::isfinite(S.beta) &&
          std::isfinite(S.gamma))) {
      S.valid = false;
      Set_Random_Error("Impermissible Shape Parameter Value(s)");
      return;
    }
    S.valid = true;
  }
  float result;
  for (;;) {
    const float u1 = draw();
    const float u2 = draw();
    if (u1 < TINY) continue;
    const float z = u1 * u1 * u2;
    if (z <= 0.0f) continue;
    if (u1 < S.delta) {
      const float v = std::log(u1 / (1.0f - u1)) / S.beta;
      const float w = S.r * std::exp(v);
      const float t = S.alpha * std::log((1.0f + S.r) / (1.0f + w)) - 1.3862944f + S.gamma * v;
      if (z - 1.0f <= t || (z - z * t <= 1.0f && std::log(z) <= t)) {
        result = w / (1.0f + w);
        break;
      }
    } else if (4.0f * z <= std::pow(1.0f + 1.0f / S.r, S.alpha)) {
      result = 1.0f;
      break;
    }
  }
  x = S.swap ? 1.0f - result : result;
}

void Cauchy_Deviate(float& x) {
  float p, q;
  do {
    p = 2.0f * (draw() - 0.5f);
    q = 2.0f * (draw() - 0.5f);
  } while (!(std::fabs(q) >= TINY && p * p + q * q < 1.0f));
  x = p / q;
}

void Student_T_Deviate(int m, float& x) {
  Clear_Random_Error();
  if (m < 1) {
    Set_Random_Error("Impermissible Degrees Of Freedom");
    return;
  }
  auto& S = saved::student_t;
  if (m != S.m) {
    S.s = static_cast<float>(m);
    S.c = -0.25f * (S.s + 1.0f);
    S.a = 4.0f / std::pow(1.0f + 1.0f / S.s, S.c);
    S.f = 16.0f / S.a;
    if (m > 1) {
      S.g = std::sqrt(2.0f * S.s / (S.s - 1.0f)) * std::pow((S.s + 1.0f) / (S.s - 1.0f), S.c);
    } else {
      S.g = 1.0f;
    }
    S.m = m;
  }
  for (;;) {
    const float u = draw_positive();
    const float v = draw();
    const float t = (2.0f * v - 1.0f) * S.g / u;
    const float t2 = t * t;
    // Quick acceptance inside the inner bound; otherwise the exact test.
    // The quick rejection f < (3 + x^2) u bounds the density only from three
    // degrees of freedom on (Kinderman, Monahan and Ramage, Math. Comp. 31
    // (1977) 1009-1018); for m = 1 and 2 it would cut away the heavy tails.
    if (t2 <= 5.0f - S.a * u ||
        ((m < 3 || S.f >= (3.0f + t2) * u) && u <= std::pow(1.0f + t2 / S.s, S.c))) {
      x = t;
      return;
    }
  }
}

void Inverse_Gaussian_Deviate(float h, float b, bool first, float& x) {
  Clear_Random_Error();
  auto& S = saved::inverse_gaussian;
  if (!(h >= 0.0f && b > 0.0f)) {
    Set_Random_Error("Impermissible Distribution Parameter Values");
    if (first) S.valid = false;
    return;
  }
  if (first || !S.valid) {
    S.valid = false;
    if (h > 4.6116857E18f * b) {
      Set_Random_Error("The Ratio H:B Is Too Small");
      return;
    }
    const float h1 = h + 1.0f;
    const float m = (std::sqrt(h1 * h1 + b * b) - h1) / b;
    if (m < TINY) {
      Set_Random_Error("The Value Of B Is Too Small");
      return;
    }
    S.c = -0.25f * b;
    S.d = 0.5f * (h - 1.0f);
    const float r = (std::sqrt(b * b + (h - 1.0f) * (h - 1.0f)) + (h - 1.0f)) / b;
    const float o = 1.0f / r + r;
    S.ymax = std::pow(m * r, -0.5f * h) * std::exp(-(o - m - 1.0f / m) * S.c) * std::sqrt(r / m);
    if (!(S.ymax >= TINY)) {
      Set_Random_Error("The Value Of H Is Too Large");
      return;
    }
    S.f = -S.d * std::log(r) - o * S.c;
    S.valid = true;
  }
  for (;;) {
    const float u = draw_positive();
    const float g = draw() * S.ymax / u;
    if (g <= 0.0f) continue;
    if (std::log(u) < (1.0f / g + g) * S.c + S.f + S.d * std::log(g)) {
      x = g;
      return;
    }
  }
}

// ---- Binomial family ----------------------------------------------------------

void Log_Gamma_Dp(double x, double& value) {
  if (x <= 0.0 && std::fabs(x - std::trunc(x)) <= 2.2250738585072014E-308) {
    value = 0.0;  // a pole
    return;
  }
  double t = x >= 0.0 ? x : 1.0 - x;
  double p = 1.0;
  while (t <= 10.0) {
    p *= t;
    t += 1.0;
  }
  t -= 0.5;
  const double u = 1.0 / (t * t);
  const double lng =
      0.918938533204673 - std::log(p) +
      t * (std::log(t) - 1.0 +
           u * (-0.0416666666655 +
                u * (0.00243055451138 + u * (-0.000768592804406 + u * 0.000566047842601))));
  if (x < 0.0) {
    const double pi = 3.141592653589793;
    value = std::log(pi / std::fabs(std::sin(pi * x))) - lng;
  } else {
    value = lng;
  }
}

void Binomial_Probability(int n, float p, int r, float& probability) {
  const std::int64_t n64 = n, r64 = r;
  double g1, g2, g3;
  Log_Gamma_Dp(static_cast<double>(n64 + 1), g1);
  Log_Gamma_Dp(static_cast<double>(r64 + 1), g2);
  Log_Gamma_Dp(static_cast<double>(n64 - r64 + 1), g3);
  double s = g1 - g2 - g3;
  // A factor p^0 or (1-p)^0 is 1 even where its logarithm is infinite (p = 0
  // or p = 1), so a zero count contributes nothing.
  if (r64 != 0) s += static_cast<float>(r64) * std::log(p);
  if (n64 - r64 != 0) s += static_cast<float>(n64 - r64) * std::log(1.0f - p);
  probability = static_cast<float>(std::exp(s));
}

void Binomial_Deviate_Inversion(int n, float p, bool first, int& k) {
  auto& S = saved::binomial_inversion;
  if (first || !S.valid) {
    S.mode = plat::itrunc(p * static_cast<float>(static_cast<std::int64_t>(n) + 1));
    // p = 1 puts int(p (n + 1)) one beyond the last value.
    if (S.mode > n) S.mode = n;
    Binomial_Probability(n, p, S.mode, S.pmode);
    S.odds = p / (1.0f - p);
    S.valid = true;
  }
  float rest = draw() - S.pmode;
  if (rest < 0.0f) {
    k = S.mode;
    return;
  }
  int lower = S.mode, upper = S.mode;
  float plower = S.pmode, pupper = S.pmode;
  // Alternately one step below and one above the mode, the lower first.
  while (lower > 0 || upper < n) {
    if (lower > 0) {
      --lower;
      plower = plower * static_cast<float>(lower + 1) /
               (static_cast<float>(static_cast<std::int64_t>(n) - lower) * S.odds);
      rest -= plower;
      if (rest < 0.0f) {
        k = lower;
        return;
      }
    }
    if (upper < n) {
      ++upper;
      pupper = pupper * S.odds * static_cast<float>(static_cast<std::int64_t>(n) - upper + 1) /
               static_cast<float>(upper);
      rest -= pupper;
      if (rest < 0.0f) {
        k = upper;
        return;
      }
    }
  }
  // Rounding left part of the uniform over after every value from 0 to n:
  // the search ends at the mode.
  k = S.mode;
}

void Binomial_Deviate_BTPE(int n, float pp, bool first, int& k) {
  Clear_Random_Error();
  auto& S = saved::binomial_btpe;
  if (n < 0 || !(pp >= 0.0f && pp <= 1.0f)) {
    Set_Random_Error("Impermissible Binomial Parameter Values");
    if (first) S.valid = false;
    return;
  }
  if (first || !S.valid) {
    S.n = n;
    S.p = std::min(pp, 1.0f - pp);
    S.q = 1.0f - S.p;
    const float np = static_cast<float>(n) * S.p;
    S.btpe = np > 30.0f;
    if (S.btpe) {
      // Step 0 of BTPE: the triangle, the parallelogram and the two
      // exponential tails that majorise the scaled probabilities.
      S.fm = np + S.p;
      S.m = plat::itrunc(S.fm);
      S.npq = np * S.q;
      S.p1 = static_cast<float>(plat::itrunc(2.195f * std::sqrt(S.npq) - 4.6f * S.q)) + 0.5f;
      S.xm = static_cast<float>(S.m) + 0.5f;
      S.xl = S.xm - S.p1;
      S.xr = S.xm + S.p1;
      S.c = 0.134f + 20.5f / (15.3f + static_cast<float>(S.m));
      float al = (S.fm - S.xl) / (S.fm - S.xl * S.p);
      S.xll = al * (1.0f + 0.5f * al);
      al = (S.xr - S.fm) / (S.xr * S.q);
      S.xlr = al * (1.0f + 0.5f * al);
      S.p2 = S.p1 * (1.0f + S.c + S.c);
      S.p3 = S.p2 + S.c / S.xll;
      S.p4 = S.p3 + S.c / S.xlr;
    } else {
      S.qn = power_int(S.q, n);
      S.ratio = S.p / S.q;
      S.g = S.ratio * (static_cast<float>(n) + 1.0f);
    }
    S.valid = true;
  }

  int y = 0;
  if (!S.btpe) {
    // Inversion from 0 upward; after 110 steps without success start again
    // with a new uniform.
    for (;;) {
      float u = draw();
      float f = S.qn;
      y = 0;
      while (!(u < f) && y < 110) {
        u -= f;
        ++y;
        f *= (S.g / static_cast<float>(y) - S.ratio);
      }
      if (u < f) break;
    }
  } else {
    const float nf = static_cast<float>(S.n);
    for (;;) {
      // Step 1: the triangular region.
      const float u = draw() * S.p4;
      float v = draw();
      if (u <= S.p1) {
        y = plat::itrunc(std::floor(S.xm - S.p1 * v + u));
        break;
      }
      if (u <= S.p2) {
        // Step 2: the parallelograms.
        const float xx = S.xl + (u - S.p1) / S.c;
        v = v * S.c + 1.0f - std::fabs(S.xm - xx) / S.p1;
        if (v > 1.0f) continue;
        y = plat::itrunc(std::floor(xx));
      } else if (u <= S.p3) {
        // Step 3: the left exponential tail.
        const float t = std::floor(S.xl + std::log(v) / S.xll);
        if (t < 0.0f) continue;
        y = plat::itrunc(t);
        v = v * (u - S.p2) * S.xll;
      } else {
        // Step 4: the right exponential tail.
        const float t = std::floor(S.xr - std::log(v) / S.xlr);
        if (t > nf) continue;
        y = plat::itrunc(t);
        v = v * (u - S.p3) * S.xlr;
      }
      // Step 5: accept or reject y.
      const int kd = std::abs(y - S.m);
      const float kf = static_cast<float>(kd);
      if (kd <= 20 || kf >= S.npq / 2.0f - 1.0f) {
        // 5.1: f(y)/f(M) by the recursion f(x+1) = f(x) (a/x - s).
        const float s = S.p / S.q;
        const float a = s * (nf + 1.0f);
        float f = 1.0f;
        if (S.m < y) {
          for (int i = S.m + 1; i <= y; ++i) f *= (a / static_cast<float>(i) - s);
        } else if (S.m > y) {
          for (int i = y + 1; i <= S.m; ++i) f /= (a / static_cast<float>(i) - s);
        }
        if (v <= f) break;
        continue;
      }
      // 5.2: squeeze with bounds on ln f(y)/f(M).
      const float rho = (kf / S.npq) * ((kf * (kf / 3.0f + 0.625f) + 0.16666667f) / S.npq + 0.5f);
      const float t = -kf * kf / (2.0f * S.npq);
      const float alv = std::log(v);
      if (alv < t - rho) break;
      if (alv > t + rho) continue;
      // 5.3: ln f(y)/f(M) by Stirling's formula to machine accuracy.
      const float x1 = static_cast<float>(y) + 1.0f;
      const float f1 = static_cast<float>(S.m) + 1.0f;
      const float z = nf + 1.0f - static_cast<float>(S.m);
      const float w = nf - static_cast<float>(y) + 1.0f;
      const float bound = S.xm * std::log(f1 / x1) +
                          (nf - static_cast<float>(S.m) + 0.5f) * std::log(z / w) +
                          static_cast<float>(y - S.m) * std::log(w * S.p / (x1 * S.q)) +
                          stirling(f1) + stirling(z) - stirling(x1) - stirling(w);
      if (alv <= bound) break;
    }
  }
  // Step 6.
  k = pp > 0.5f ? n - y : y;
}

void Negative_Binomial_Deviate(float sk, float p, int& k) {
  Clear_Random_Error();
  if (!(sk > 0.0f && p > 0.0f && p < 1.0f)) {
    Set_Random_Error("impermissible distribution parameter values");
    return;
  }
  // The count is gathered in 64 bits: with p close to 1 and many whole
  // units it can pass the range of the 32-bit result, which is an error.
  constexpr std::int64_t INT_RANGE = 2147483647;
  constexpr std::string_view BEYOND_RANGE = "Negative Binomial Deviate Exceeds The Integer Range";
  std::int64_t sum = 0;
  if (p > 0.7f) {
    // Whole units of sk as sums of geometric deviates.
    const float lnp = std::log(p);
    const int whole = plat::itrunc(sk);
    for (int i = 1; i <= whole; ++i) {
      sum += plat::itrunc(std::log(draw_positive()) / lnp);
      if (sum > INT_RANGE) {
        Set_Random_Error(BEYOND_RANGE);
        return;
      }
    }
    sk -= static_cast<float>(whole);
  }
  if (sk > -87.3365479f / std::log(1.0f - p)) {
    Set_Random_Error(" P Is Too Large For This Value Of Sk");
    return;
  }
  // Inversion from 0 upward.  Once the probabilities have underflowed to
  // zero no further value can take up the rest of the uniform: stop there.
  float q0 = std::pow(1.0f - p, sk);
  float u = draw();
  int i = 0;
  while (u >= q0 && q0 > 0.0f) {
    ++i;
    u -= q0;
    q0 = q0 * p * sk / static_cast<float>(i);
    sk += 1.0f;
  }
  if (sum + i > INT_RANGE) {
    Set_Random_Error(BEYOND_RANGE);
    return;
  }
  k = static_cast<int>(sum + i);
}

// ---- Multivariate normal --------------------------------------------------------

void Multivariate_Normal_Deviate(int n, const plat::FArray<float>& h, const plat::FArray<float>& d,
                                 plat::FArray<float>& f, bool first, plat::FArray<float>& x,
                                 int& ier) {
  Clear_Random_Error();
  ier = 0;
  if (n <= 0) {
    Set_Random_Error("Size Of Vector Is Non Positive");
    return;
  }
  const long nl = n;
  const long packed = nl * (nl + 1) / 2;
  if (h.size() < static_cast<std::size_t>(nl) || d.size() < static_cast<std::size_t>(packed) ||
      f.size() < static_cast<std::size_t>(packed) || x.size() < static_cast<std::size_t>(nl)) {
    Set_Random_Error("Size Of Arrays Too Small For The Vector");
    return;
  }
  if (first) {
    // Cholesky factor L, covariance = L L'.
    for (long j = 1; j <= nl; ++j) {
      float s = d(packed_by_rows(j, j));
      for (long m = 1; m < j; ++m) {
        const float ljm = f(packed_by_columns(j, m, nl));
        s -= ljm * ljm;
      }
      // A zero pivot (semi-definite covariance) would divide by zero below.
      if (!(s > 0.0f)) {
        ier = 1;
        return;
      }
      const float ljj = std::sqrt(s);
      f(packed_by_columns(j, j, nl)) = ljj;
      for (long i = j + 1; i <= nl; ++i) {
        float t = d(packed_by_rows(i, j));
        for (long m = 1; m < j; ++m) t -= f(packed_by_columns(i, m, nl)) * f(packed_by_columns(j, m, nl));
        f(packed_by_columns(i, j, nl)) = t / ljj;
      }
    }
  }
  for (long i = 1; i <= nl; ++i) x(i) = h(i);
  for (long i = 1; i <= nl; ++i) {
    float z = 0.0f;
    Normal_Deviate(z);
    for (long j = i; j <= nl; ++j) x(j) += f(packed_by_columns(j, i, nl)) * z;
  }
}

// ---- Von Mises -----------------------------------------------------------------

void Von_Mises_Piece_Integral(float a, float b, float& value, double k) {
  static constexpr double node[3] = {0.238619186083197, 0.661209386466265, 0.932469514203152};
  static constexpr double weight[3] = {0.467913934572691, 0.360761573048139, 0.17132449237917};
  const double mid = 0.5 * (static_cast<double>(a) + static_cast<double>(b));
  const double half = 0.5 * (static_cast<double>(b) - static_cast<double>(a));
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) {
    sum += weight[i] * (std::exp(k * std::cos(mid + half * node[i])) +
                        std::exp(k * std::cos(mid - half * node[i])));
  }
  value = static_cast<float>(sum * half);
}

void random_von_Mises(float k, bool first, float& x) {
  Clear_Random_Error();
  auto& S = saved::von_mises;
  if (first || !S.valid) {
    S.valid = false;
    const int nk = k >= 0.0f ? plat::itrunc(2.0f * k + 1.0f) : 0;
    if (!(k >= 0.0f) || nk > saved::VON_MISES_MAX_SEGMENTS) {
      Set_Random_Error("Error in argument k for random_von_Mises");
      return;
    }
    S.theta[0] = 0.0f;
    if (k <= 0.5f) {
      S.nk = 1;
      S.theta[1] = PI;
      S.prob[1] = 1.0f;
    } else {
      S.nk = nk;
      for (int j = 1; j < nk; ++j) S.theta[j] = std::acos(1.0f - static_cast<float>(j) / k);
      S.theta[nk] = PI;
      float total = 0.0f;
      for (int j = 1; j <= nk; ++j) {
        Von_Mises_Piece_Integral(S.theta[j - 1], S.theta[j], S.prob[j], k);
        total += S.prob[j];
      }
      for (int j = 1; j <= nk; ++j) S.prob[j] /= total;
    }
    S.valid = true;
  }

  // The segment whose cumulative probability first exceeds u, and the place
  // of u inside it.  A uniform of exactly 1 (or rounding of the cumulative
  // sum below 1) finds none: it takes the start of the last segment.
  const float u = draw();
  int j = S.nk;
  float v = 0.0f;
  float cumulative = 0.0f;
  for (int i = 1; i <= S.nk; ++i) {
    cumulative += S.prob[i];
    if (cumulative > u) {
      j = i;
      v = (cumulative - u) / S.prob[i];
      break;
    }
  }

  // Forsythe's comparison of descending uniforms with w = (k+1-j) - k cos x,
  // which lies in 0..1 on segment j: accepted with probability exp(-w).
  // Rounding at a segment's end (or a first-false call with another k than
  // the set-up's) can put w above 1, where no uniform would ever exceed it:
  // w is held at 1.
  float r, w;
  for (;;) {
    const float xx = S.theta[j - 1] + v * (S.theta[j] - S.theta[j - 1]);
    w = std::min(1.0f, (k + 1.0f - static_cast<float>(j)) - k * std::cos(xx));
    int count = 1;
    r = draw();
    while (r <= w) {
      w = r;
      ++count;
      r = draw();
    }
    if (count % 2 == 1) {
      x = xx;
      break;
    }
    v = draw();
  }
  if ((r - w) / (1.0f - w) < 0.5f) x = -x;
}

// ---- Permutation -----------------------------------------------------------------

void Random_Permutation(plat::FArray<int>& order, int n) {
  Clear_Random_Error();
  if (n > 0 && order.size() < static_cast<std::size_t>(n)) {
    Set_Random_Error("Size Of Array Too Small For The Permutation");
    return;
  }
  for (int i = 1; i <= n; ++i) order(i) = i;
  for (int i = n; i >= 2; --i) {
    const int j = plat::itrunc(draw() * static_cast<float>(i)) + 1;
    if (j < i) std::swap(order(i), order(j));
  }
}

}  // namespace quarzel::random
