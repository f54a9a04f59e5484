#include "quarzel/scattering/harmonics.h"

#include <cmath>
#include <limits>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/scattering/harmonics_data.h"

namespace quarzel::harmonics {

bool Error_Flag = false;
std::string Error_Message(150, ' ');

void Clear_Harmonics_Error() {
  Error_Flag = false;
  Error_Message.assign(150, ' ');
}

namespace {

void set_error(std::string_view msg) {
  Error_Flag = true;
  Error_Message = plat::fixed(msg, 150);
}

constexpr double PI = 3.14159265358979323846;
// 2 sqrt(pi) and sqrt(pi) in single precision.
constexpr float TWO_SQRT_PI = 3.5449078f;
constexpr float SQRT_PI = 1.7724539f;

// (2l + 1) (l - m)! / (l + m)!, dividing 2l + 1 by l - m + 1, ..., l + m in
// turn, so that no factorial is ever formed.
double factorial_ratio(int l, int m) {
  double f = 2.0 * l + 1.0;
  for (int i = l - m + 1; i <= l + m; ++i) f /= i;
  return f;
}

// y(l, m, p) from cos(theta), the azimuthal factor and the normalisation.
float harmonic_value(int l, int m, float trig, float cos_theta, double norm) {
  const float tp = trig * Assoc_Legendre(l, m, cos_theta);
  return static_cast<float>(norm * static_cast<double>(tp));
}

// Harmonic of the cubic-harmonic tables: y(l, m, c|s) of a direction or of
// two angles.
template <typename Y>
float cubic_sum(int l, int j, Y y) {
  const int jj = (j == 1) ? 1 : 2;
  for (const Cubic_Combination& c : Cubic_Combinations) {
    if (c.l != l || (c.j != 0 && c.j != jj)) continue;
    float s = 0.0f;
    for (int t = 0; t < c.nterms; ++t) {
      s = s + c.terms[t].coef * y(c.terms[t].m, c.terms[t].sine ? -1 : 1);
    }
    return s;
  }
  return 0.0f;
}

}  // namespace

float Assoc_Legendre(int l, int m, float x) {
  if (m < 0 || m > l || std::fabs(x) > 1.0f) return 0.0f;
  float pmm = 1.0f;
  if (m > 0) {
    const float s = std::sqrt((1.0f - x) * (1.0f + x));
    float f = 1.0f;
    for (int i = 1; i <= m; ++i) {
      pmm = -pmm * f * s;
      f = f + 2.0f;
    }
  }
  if (l == m) return pmm;
  float pmmp1 = x * static_cast<float>(2 * m + 1) * pmm;
  if (l == m + 1) return pmmp1;
  float pll = 0.0f;
  for (int ll = m + 2; ll <= l; ++ll) {
    pll = (x * static_cast<float>(2 * ll - 1) * pmmp1 - static_cast<float>(ll + m - 1) * pmm) /
          static_cast<float>(ll - m);
    pmm = pmmp1;
    pmmp1 = pll;
  }
  return pll;
}

float Real_Spherical_Harmonic(int l, int m, int p, const FVec<float, 3>& u) {
  if (l == 0 && m == 0) return 0.28209478f;
  if (m < 0 || m > l) return 0.0f;
  float x = u(1), y = u(2), z = u(3);
  const float r2 = x * x + y * y + z * z;
  if (std::fabs(r2 - 1.0f) > 2.0E-5f) {
    if (r2 <= 1.0E-5f) return 0.0f;
    const float r = std::sqrt(r2);
    x = x / r;
    y = y / r;
    z = z / r;
  }
  // A direction whose length differs from 1 by rounding may give a cosine
  // just beyond +-1: it is the pole.
  if (z > 1.0f) z = 1.0f;
  if (z < -1.0f) z = -1.0f;
  float phi = 0.0f;
  if (!(std::fabs(1.0f - z) < 1.0E-5f || std::fabs(1.0f + z) < 1.0E-5f)) phi = std::atan2(y, x);
  const float mphi = static_cast<float>(m) * phi;
  const float trig = p > 0 ? std::cos(mphi) : std::sin(mphi);
  double norm;
  if (m == 0) {
    norm = std::sqrt(2.0 * l + 1.0) / static_cast<double>(TWO_SQRT_PI);
  } else {
    norm = std::sqrt(factorial_ratio(l, m) / 2.0) / static_cast<double>(SQRT_PI);
  }
  return harmonic_value(l, m, trig, z, norm);
}

float Real_Spherical_Harmonic_Angles(int l, int m, int p, float theta, float phi) {
  if (m < 0 || m > l) return 0.0f;
  const float cos_theta = static_cast<float>(std::cos(static_cast<double>(theta) * PI / 180.0));
  const double arg = static_cast<double>(static_cast<float>(m) * phi) * PI / 180.0;
  const float trig = static_cast<float>(p > 0 ? std::cos(arg) : std::sin(arg));
  double norm;
  if (m == 0) {
    norm = std::sqrt((2.0 * l + 1.0) / (4.0 * PI));
  } else {
    norm = std::sqrt(factorial_ratio(l, m) / (2.0 * PI));
  }
  return harmonic_value(l, m, trig, cos_theta, norm);
}

float Real_Harmonic_Normalized(int l, int m, int p, const FVec<float, 3>& u) {
  if (l > 10 || m > 10 || m > l || m < 0) return 0.0f;
  // Parities of 2 and more select the cosine harmonic, and so its factor.
  const int col = p > 0 ? 0 : 1;
  const double y = Real_Spherical_Harmonic(l, m, p, u);
  return static_cast<float>(y * Density_Norm_Factors[l][m][col]);
}

float Cubic_Harmonic(int l, int j, const FVec<float, 3>& u) {
  if (l < 0 || l > 20) return 0.0f;
  return cubic_sum(l, j, [&](int m, int p) { return Real_Spherical_Harmonic(l, m, p, u); });
}

float Cubic_Harmonic_Angles(int l, int j, float theta, float phi) {
  if (l < 0 || l > 10) return 0.0f;
  return cubic_sum(l, j, [&](int m, int p) { return Real_Spherical_Harmonic_Angles(l, m, p, theta, phi); });
}

void pikout_lj_cubic(std::string_view group, Matrix_View<int> pairs, int& count, int unit) {
  Clear_Harmonics_Error();
  const std::string_view g = plat::trimmed(group);
  for (const Cubic_Group_Entry& e : Cubic_Groups) {
    if (g != e.group) continue;
    if (pairs.rows() < 2 || pairs.cols() < e.count) {
      set_error(" pikout_lj_cubic: the array of pairs is too small for the group");
      return;
    }
    for (int k = 1; k <= e.count; ++k) {
      pairs(1, k) = e.pairs[k - 1][0];
      pairs(2, k) = e.pairs[k - 1][1];
    }
    count = e.count;
    if (unit >= 1) {
      plat::fio::write(unit, "(A)", {e.heading});
      plat::fio::write(unit, "(A)", {e.count_line});
      std::vector<plat::fio::OutItem> items;
      for (int k = 0; k < e.count; ++k) {
        items.emplace_back("  (");
        items.emplace_back(e.pairs[k][0]);
        items.emplace_back(e.pairs[k][1]);
        items.emplace_back(")");
      }
      plat::fio::write(unit, "(11(A,2I3,A))", items);
    }
    return;
  }
  set_error(" Wrong cubic point group passed to subroutine: pikout_lj_cubic ");
}

float Slater_Radial_Integral(int n, int l, float z, float k) {
  if (n < -1 || l < 0 || l > n + 1) return 0.0f;
  // l! and (2l + 2) l! are formed in double precision (exact far beyond the
  // 32-bit integer range, which l! leaves at l = 13) and rounded to single
  // precision as integers would be.
  double fact = 1.0;
  for (int i = 2; i <= l; ++i) fact *= i;
  const float d = z * z + k * k;
  float pw = 1.0f;
  const float ratio = 2.0f * k / d;
  for (int i = 1; i <= l; ++i) pw = pw * ratio;
  const float fp = static_cast<float>(fact * static_cast<double>(pw));
  const float i_lm1 = fp / d;
  const float f2 = static_cast<float>(static_cast<double>(2 * l + 2) * fact);
  const float i_l = f2 * pw * z / d / d;
  if (n == l - 1) return i_lm1;
  if (n == l) return i_l;
  float im2 = i_lm1, im1 = i_l, in = i_l;
  for (int nn = l + 1; nn <= n; ++nn) {
    in = (2.0f * z * static_cast<float>(nn + 1) * im1 - static_cast<float>((nn + l + 1) * (nn - l)) * im2) / d;
    im2 = im1;
    im1 = in;
  }
  return in;
}

double Slater_Radial_Integral_Dp(int n, int l, double z, double k) {
  if (n < -1 || l < 0 || l > n + 1) return 0.0;
  double fact = 1.0;
  for (int i = 2; i <= l; ++i) fact *= i;
  const double d = z * z + k * k;
  const double pw = std::pow(2.0 * k / d, l);
  const double i_lm1 = fact * pw / d;
  const double i_l = (2.0 * l + 2.0) * fact * pw * z / d / d;
  if (n == l - 1) return i_lm1;
  if (n == l) return i_l;
  double im2 = i_lm1, im1 = i_l, in = i_l;
  for (int nn = l + 1; nn <= n; ++nn) {
    in = (2.0 * z * (nn + 1) * im1 - static_cast<double>(nn + l + 1) * (nn - l) * im2) / d;
    im2 = im1;
    im1 = in;
  }
  return in;
}

double Slater_Radial_Integral_All_Orders_Dp(int n, int l, double z, double k) {
  if (l < 0) return 0.0;
  if (l <= n + 1) return Slater_Radial_Integral_Dp(n, l, z, k);
  // With p = n + 2 the power of r (p <= l here), the transform of
  // r^(p - 1/2) J_(l+1/2)(k r) e^(-z r) after Pfaff's transformation:
  //   2^(l+1) (l+1)! (l+p)! k^l / ((2l+2)! D^((l+p+1)/2)) 2F1(a, b; c; w)
  // with a = (l+p+1)/2, b = (l-p+1)/2, c = l + 3/2, D = z^2 + k^2 and
  // w = k^2/D in [0, 1).  Every term of the series is positive and the
  // terms fall off as w^m m^(-3/2).
  const int p = n + 2;
  if (p + l < 0) return 0.0;
  const double d = z * z + k * k;
  if (!(d > 0.0)) return 0.0;
  const double w = k * k / d;
  const double a = 0.5 * (l + p + 1), b = 0.5 * (l - p + 1), c = l + 1.5;
  double term = 1.0, sum = 1.0;
  constexpr int MAX_TERMS = 200000;
  for (int m = 0; m < MAX_TERMS && term > 1.0e-17 * sum; ++m) {
    term *= (a + m) * (b + m) / ((c + m) * (m + 1.0)) * w;
    sum += term;
  }
  double pre = std::pow(2.0 * k, l) * 2.0 / std::pow(d, a);
  for (int i = 2; i <= l + 1; ++i) pre *= i;  // (l+1)!
  for (int i = 2; i <= l + p; ++i) pre *= i;  // (l+p)!
  for (int i = 2; i <= 2 * l + 2; ++i) pre /= i;  // (2l+2)!
  return pre * sum;
}

double Bessel_Envelope(int n, double x) {
  const double dn = n;
  return 0.5 * std::log10(6.28 * dn) - dn * std::log10(1.36 * x / dn);
}

namespace {

// The secant search for the order K whose envelope equals target, from the
// trial orders k0 and k0 + 5.  A step that leaves the finite range (an
// envelope of an order below 1, two equal envelopes) ends the search at the
// last order reached, with the error state set.
int secant_order(double a, int k0, double target, const char* who) {
  double f0 = Bessel_Envelope(k0, a) - target;
  int k1 = k0 + 5;
  double f1 = Bessel_Envelope(k1, a) - target;
  int k = k1;
  for (int it = 0; it < 20; ++it) {
    const double step = static_cast<double>(k1) - static_cast<double>(k1 - k0) / (1.0 - f0 / f1);
    if (!std::isfinite(step) || step < 1.0 || step > static_cast<double>(std::numeric_limits<int>::max())) {
      set_error(std::string(" ") + who + ": no start order found for this argument");
      return k1;
    }
    k = static_cast<int>(step);
    if (k == k1) break;
    k0 = k1;
    f0 = f1;
    k1 = k;
    f1 = Bessel_Envelope(k, a) - target;
  }
  return k;
}

}  // namespace

namespace {

// Arguments for which no start order can be estimated: 0 (every order above
// 0 vanishes there), and those whose first trial order 1.1 |x| + 1 is not a
// finite 32-bit integer.
bool unplaceable(double a, const char* who) {
  if (a == 0.0) {
    set_error(std::string(" ") + who + ": the argument is zero");
    return true;
  }
  if (!(a < 1.0E9)) {
    set_error(std::string(" ") + who + ": the argument is not finite or too large");
    return true;
  }
  return false;
}

}  // namespace

int Bessel_Start_Order(double x, int mp) {
  const double a = std::fabs(x);
  if (unplaceable(a, "Bessel_Start_Order")) return 1;
  const int k0 = static_cast<int>(1.1 * a) + 1;
  return secant_order(a, k0, static_cast<double>(mp), "Bessel_Start_Order");
}

int Bessel_Start_Order_Digits(double x, int n, int mp) {
  const double a = std::fabs(x);
  if (unplaceable(a, "Bessel_Start_Order_Digits")) return n + 10;
  const double h = 0.5 * mp;
  const double e = Bessel_Envelope(n, a);
  double target;
  int k0;
  if (e <= h) {
    target = mp;
    k0 = static_cast<int>(1.1 * a) + 1;
  } else {
    target = h + e;
    k0 = n;
  }
  return secant_order(a, k0, target, "Bessel_Start_Order_Digits") + 10;
}

void Spherical_Bessel(int n, double x, int& nm, Vector_View<double> sj, Vector_View<double> dj) {
  const int need = (n > 1 ? n : 1) + 1;
  if (sj.extent() < need || dj.extent() < need) {
    set_error(" Spherical_Bessel: the result arrays are too short for the order");
    nm = -1;
    return;
  }
  // Order k lives in element k + 1 of the views.
  auto SJ = [&](int k) -> double& { return sj(k + 1); };
  auto DJ = [&](int k) -> double& { return dj(k + 1); };
  if (std::fabs(x) <= 1.0E-30) {
    nm = n;
    for (int k = 0; k <= n; ++k) {
      SJ(k) = 0.0;
      DJ(k) = 0.0;
    }
    SJ(0) = 1.0;
    DJ(1) = 0.3333333333333333;
    return;
  }
  const double s = std::sin(x), c = std::cos(x);
  SJ(0) = s / x;
  SJ(1) = (SJ(0) - c) / x;
  const double a = SJ(0), b = SJ(1);
  if (n < 2) {
    nm = n;
  } else {
    int m = Bessel_Start_Order(x, 200);
    if (m < n) {
      nm = m;
    } else {
      nm = n;
      m = Bessel_Start_Order_Digits(x, n, 15);
    }
    double f0 = 0.0, f1 = 1.0E-100, f = 0.0, fk0 = 0.0, fk1 = 0.0;
    for (int k = m; k >= 0; --k) {
      f = (2.0 * k + 3.0) * f1 / x - f0;
      if (k <= nm) SJ(k) = f;
      if (k == 1) fk1 = f;
      if (k == 0) fk0 = f;
      f0 = f1;
      f1 = f;
    }
    const double q = std::fabs(a) > std::fabs(b) ? a / fk0 : b / fk1;
    for (int k = 0; k <= nm; ++k) SJ(k) = SJ(k) * q;
  }
  DJ(0) = (c - s / x) / x;
  for (int k = 1; k <= nm; ++k) DJ(k) = SJ(k - 1) - (k + 1.0) * SJ(k) / x;
}

}  // namespace quarzel::harmonics
