// Radial integrals of the magnetic form-factor models: the tabulated <j_l>
// fits of a magnetic species, the Slater densities, the hydrogen-like
// densities and the mixed s-p integral of the hybrid orbital.
//
// Factorials are formed in double precision, so that every power and
// quantum number has its normalisation (a 32-bit factorial ends at 12!).
#include <algorithm>
#include <cmath>

#include "engine/state/messages.h"
#include "engine/state/scattering_store.h"
#include "engine/strfac/magnetic_form_factors.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/scattering/harmonics.h"

namespace engine::strfac {

namespace st = engine::state;

namespace {

double fact(int n) { return quarzel::math::Real_Factorial_Dp(n); }

// Raising n by one with the sign reversed gives the derivative by z, because the integrand carries
// r^n e^(-zr). The Zeff derivatives below rest on this.
double slater(int n, int l, double z, float q) {
  return quarzel::harmonics::Slater_Radial_Integral_All_Orders_Dp(n, l, z, q);
}

// Callers may pass views longer than the part that gets filled, so clearing first leaves zeros,
// not stale values, in the remaining elements and after an early return.
void clear(plat::Vector_View<float> v) {
  for (int i = 1; i <= v.extent(); ++i) v(i) = 0.0f;
}

constexpr const char* INVALID_N = " Invalid n in hydrogen-like radial function";
constexpr const char* INVALID_ZEFF = "Zeff smaller or equal zero in hydrogen-like radial function";

}  // namespace

// Element i holds <j_(2i-2)>. The fits do not depend on Zeff, so dj stays zero.
void Tabulated_Radial_Integrals(int p, int e, float x, plat::Vector_View<float> j,
                                plat::Vector_View<float> dj) {
  clear(j);
  clear(dj);
  // A species outside the pattern's store (none assigned) has no integrals.
  if (p < 1 || p > st::MAX_PATTERNS || e < 1 || e > st::MAX_SPECIES) return;
  const int n = std::min(j.extent(), 4);
  for (int i = 1; i <= n; ++i) {
    // Seven consecutive values per order, three amplitude and exponent pairs and a constant: order
    // i = 3 starts at element 15. The pointer walk needs the first index to be contiguous in
    // memory.
    const float* c = &st::SCAT_VALUES(7 * (i - 1) + 1, e, p);
    j(i) = c[0] * std::exp(-c[1] * x) + c[2] * std::exp(-c[3] * x) + c[4] * std::exp(-c[5] * x) +
           c[6];
  }
  // Orders above zero are fitted as x times the sum, so they vanish at x = 0.
  for (int i = 2; i <= j.extent(); ++i) j(i) = j(i) * x;
}

void Slater_Radial_Integrals(int ps, int lmax, float zeff, float q, plat::Vector_View<float> j,
                             plat::Vector_View<float> dj) {
  clear(j);
  clear(dj);
  if (lmax / 2 < 0) return;
  const double z2 = 2.0 * static_cast<double>(zeff);
  // Makes <j_0> equal 1 at q = 0; for ps = 2 the factor is z2^7 / 6!. The density is the squared
  // orbital, hence the doubled exponent and power.
  const double norm = std::pow(z2, 2 * ps + 3) / fact(2 * ps + 2);
  const int last = std::min({lmax / 2 + 1, j.extent(), dj.extent()});
  for (int i = 1; i <= last; ++i) {
    const int l = 2 * (i - 1);
    const double value = norm * slater(2 * ps, l, z2, q);
    j(i) = static_cast<float>(value);
    // Product rule on norm and integral; the second term has a factor 2 because z2 = 2 zeff.
    dj(i) = static_cast<float>((2 * ps + 3) / static_cast<double>(zeff) * value -
                               2.0 * norm * slater(2 * ps + 1, l, z2, q));
  }
}

// Expands the squared Laguerre polynomial in powers of v r and integrates term by term. For n = 1,
// l = 0 one term remains: sigma = 1, scale = 1/2 and v^3 s0 = 2 at q = 0, so <j_0> = 1.
void Radial_Function(int n, int l, int lmax, float zeff, float q, plat::Vector_View<float> j,
                     plat::Vector_View<float> dj) {
  clear(j);
  clear(dj);
  if (l >= n) st::Stop_Warning(INVALID_N, 1);
  const double na = static_cast<double>(n) * BOHR_RADIUS;
  const double v = 2.0 * static_cast<double>(zeff) / na;
  if (v <= 0.0) st::Stop_Warning(INVALID_ZEFF, 1);
  const int k = n - l - 1;
  const int last = std::min({lmax / 2 + 1, j.extent(), dj.extent()});
  for (int i = 1; i <= last; ++i) {
    double sum = 0.0, dsum = 0.0;
    for (int kk = 0; kk <= 2 * k; ++kk) {
      // The coefficient of (v r)^(2l+K) in the square of the Laguerre
      // polynomial, without its sign and its ((n + l)!)^2.
      double sigma = 0.0;
      // The bounds keep both m and kk - m within 0..k, so no factorial gets a negative argument.
      // With k = 1 and kk = 2 only m = 1 is left.
      for (int m = std::max(0, kk - k); m <= std::min(k, kk); ++m)
        sigma += 1.0 / (fact(kk - m) * fact(m) * fact(2 * l + kk - m + 1) * fact(2 * l + m + 1) *
                        fact(k - kk + m) * fact(k - m));
      const int big_l = 2 * l + kk;
      const double sign = (kk % 2 == 0) ? 1.0 : -1.0;
      const double s0 = slater(big_l, 2 * (i - 1), v, q);
      const double s1 = slater(big_l + 1, 2 * (i - 1), v, q);
      sum += sign * sigma * std::pow(v, big_l + 3) * s0;
      // Derivative by v; the factor 2 / na applied after the loop turns it into one by zeff.
      dsum += sign * sigma * ((big_l + 3) * std::pow(v, big_l + 2) * s0 - std::pow(v, big_l + 3) * s1);
    }
    const double scale = fact(n + l) * fact(n - l - 1) / (2.0 * n);
    j(i) = static_cast<float>(sum * scale);
    dj(i) = static_cast<float>(dsum * scale * 2.0 / na);
  }
}

// Both orbitals share n, and the p orbital needs n >= 2. Only j(1), the <j_1> integral, is filled;
// dj(1) is its derivative by zeff_p and dj(2) by zeff_s.
void Sp_Cross_Radial_Integral(int n, float zeff_p, float zeff_s, float q,
                              plat::Vector_View<float> j, plat::Vector_View<float> dj) {
  clear(j);
  clear(dj);
  if (n < 2) st::Stop_Warning(INVALID_N, 1);
  const double na = static_cast<double>(n) * BOHR_RADIUS;
  const double ws = static_cast<double>(zeff_s) / na, wp = static_cast<double>(zeff_p) / na;
  if (ws <= 0.0 || wp <= 0.0) st::Stop_Warning(INVALID_ZEFF, 1);
  const double zeta = ws + wp;
  double sum = 0.0, dp = 0.0, ds = 0.0;
  for (int k = 0; k <= 2 * n - 3; ++k) {
    const double s0 = slater(k + 1, 1, zeta, q), s1 = slater(k + 2, 1, zeta, q);
    // Here i is the power from the s polynomial (at most n - 1) and m that from the p polynomial
    // (at most n - 2). For n = 2, m stays 0 while i runs over 0 and 1.
    for (int m = std::max(0, k - n + 1); m <= std::min(k, n - 2); ++m) {
      const int i = k - m, jj = m;
      const double d = std::pow(-2.0, k) / (fact(i) * fact(i + 1) * fact(n - 1 - i) * fact(jj) *
                                            fact(jj + 3) * fact(n - 2 - jj));
      const double t = d * std::pow(ws, i + 1.5) * std::pow(wp, jj + 2.5);
      sum += t * s0;
      // The integral depends on ws and wp only through their sum, so both derivatives subtract the
      // same t * s1.
      dp += d * (jj + 2.5) * std::pow(ws, i + 1.5) * std::pow(wp, jj + 1.5) * s0 - t * s1;
      ds += d * (i + 1.5) * std::pow(ws, i + 0.5) * std::pow(wp, jj + 2.5) * s0 - t * s1;
    }
  }
  const double scale = 8.0 * std::sqrt(fact(n + 1) * fact(n) * fact(n - 1) * fact(n - 2)) / n;
  if (j.extent() >= 1) j(1) = static_cast<float>(sum * scale);
  if (dj.extent() >= 1) dj(1) = static_cast<float>(dp * scale / na);
  if (dj.extent() >= 2) dj(2) = static_cast<float>(ds * scale / na);
}

}  // namespace engine::strfac
