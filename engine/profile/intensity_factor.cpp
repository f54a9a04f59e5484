/*
 * Computes the factor that scales a reflection's intensity apart from its structure, and the
 * cylinder absorption that feeds it. Reflection_Intensity_Factor returns early for Uni 1 and 2;
 * otherwise it multiplies absorption, Lorentz, polarisation and illumination terms chosen mainly
 * by Ilo and Job. For a cylinder, the coefficients must be computed for the same angle before
 * Cylinder_Absorption, which tries a cheap fit and falls back on numerical integration.
 * Cylinder_Fit_Off compares those two routes over an angle range. The only state kept here is the
 * quadrature rule, built on first use.
 */
#include "engine/profile/intensity_factor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/profile/profile_inputs.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "quarzel/math/math_trig.h"

namespace engine::profile {

namespace st = engine::state;
using quarzel::math::Sin_Deg;
using quarzel::math::Tan_Deg;

void Cylinder_Absorption_Coefficients(float sin_theta, Cylinder_Coefficients& c) {
  const float s2 = sin_theta * sin_theta;
  c(1) = 1.71133f - 0.0368f * s2;
  c(2) = -0.0927f - 0.375f * s2;
  // The fits of the exact transmission take a = sin^2 theta (r = sin theta).
  const float a = s2, r = std::fabs(sin_theta), a2 = a * a;
  // Independent of angle: the slope of -ln(A) at mu = 0 is the mean path through the unit disc, 8
  // / (3 pi) in plus the same out, 1.69765.
  c(3) = 1.697653f;
  c(4) = (25.99978f - 0.01911f * std::sqrt(r)) * std::exp(-0.024514f * a) - 26.0456f +
         0.109561f * r;
  c(5) = (0.871081f * a + 1.219077f) * a * r - 0.02489f - 0.2327f * a2 * a - 0.39499f * a -
         1.31268f * a2;
  c(6) = 0.018167f * a + 0.003045f - 0.03305f * a2;
  c(7) = (((0.1002088f - 0.0336778f * a) * a - 0.0877629f) * a + 0.11075504f) * a + 0.01433902f;
  c(8) = (0.013869f - 0.01249f * a) * std::exp(3.27094f * a) +
         (13.77317f * a + 0.337894f) / std::pow(1.0f + 11.53544f * a, 1.555039f);
  c(9) = 1.933433f / std::pow(1.0f + 23.12967f * a, 1.686715f) + 1.163198f - 0.13576f * r;
  c(10) = 0.00044365f - 0.004259f / std::pow(1.0f + 0.41051f * a, 148.4202f);
}

namespace {

// Cylinder_Transmission applies the rule in both directions, so one call evaluates 128 x 128 =
// 16384 exponentials.
constexpr int CYLINDER_NODES = 128;

// The Gauss-Legendre rule of CYLINDER_NODES points on [-1, 1], computed once.
struct Legendre_Rule {
  double x[CYLINDER_NODES], w[CYLINDER_NODES];
  Legendre_Rule() {
    const int n = CYLINDER_NODES;
    for (int i = 0; i < n; ++i) {
      // Newton's iteration for the roots of the Legendre polynomial of degree n. The starting
      // guess lies close to the i-th root, so the nodes run from near 1 down to near -1.
      double z = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5)), dp = 1.0;
      for (int it = 0; it < 100; ++it) {
        double p0 = 1.0, p1 = 0.0;
        for (int k = 1; k <= n; ++k) {
          const double p2 = p1;
          p1 = p0;
          p0 = ((2.0 * k - 1.0) * z * p1 - (k - 1.0) * p2) / k;
        }
        // After the recurrence p0 holds P_n(z) and p1 holds P_(n-1)(z), the pair this derivative
        // needs. dp is declared outside the loop because the weight uses it too.
        dp = n * (z * p0 - p1) / (z * z - 1.0);
        const double dz = p0 / dp;
        z -= dz;
        if (std::fabs(dz) < 1.0e-15) break;
      }
      x[i] = z;
      w[i] = 2.0 / ((1.0 - z * z) * dp * dp);
    }
  }
};

const Legendre_Rule& Rule() {
  static const Legendre_Rule rule;
  return rule;
}

// The fit alone.
float Cylinder_Fit(const Cylinder_Coefficients& c, float mu, float* dlog) {
  if (mu < 3.0f) {
    const float k0 = c(3), k1 = c(4), k2 = c(5), k3 = c(6);
    if (dlog != nullptr) *dlog = -(((4.0f * k3 * mu + 3.0f * k2) * mu + 2.0f * k1) * mu + k0);
    return std::exp(-mu * (((k3 * mu + k2) * mu + k1) * mu + k0));
  }
  // At mu = 3 wv is 1 and the result is s0, while for large mu it tends to q, which is negative at
  // low angles. For sin theta = 0 and mu = 5 it is about 0.0035 - 0.0038, below zero.
  const float s0 = c(7), pp = c(8), r = c(9), q = c(10);
  const float wv = (mu - 3.0f) * pp + 1.0f;
  const float abs = q + (s0 - q) / std::pow(wv, r);
  if (dlog != nullptr) *dlog = -(pp * r * (s0 - q) / std::pow(wv, r + 1.0f)) / abs;
  return abs;
}

}  // namespace

double Cylinder_Transmission(double mu, double sin_theta, double* dlog) {
  // The point (x, y) of the unit disc, the beam along x: y = sin(phi),
  // x = cos(phi) t, which takes the root of the chord's half-length out of
  // the integrand.  The path in is x + cos(phi); the path out, along
  // u = (cos 2theta, sin 2theta), is sqrt(1 - |p|^2 + (p.u)^2) - p.u.
  const Legendre_Rule& g = Rule();
  const double s = sin_theta, c = std::sqrt(std::max(0.0, 1.0 - s * s));
  const double ux = 1.0 - 2.0 * s * s, uy = 2.0 * s * c;
  double sum = 0.0, moment = 0.0;
  for (int i = 0; i < CYLINDER_NODES; ++i) {
    const double phi = 0.5 * std::numbers::pi * g.x[i];
    const double y = std::sin(phi), half = std::cos(phi);
    const double wi = g.w[i] * half * half;
    for (int j = 0; j < CYLINDER_NODES; ++j) {
      const double x = half * g.x[j];
      const double pu = x * ux + y * uy;
      // The clamp keeps rounding near the rim from giving the root a negative argument. At the
      // centre half = 1 and pu = 0, so the path is 1 in plus 1 out.
      const double path = x + half - pu + std::sqrt(std::max(0.0, 1.0 - x * x - y * y + pu * pu));
      const double e = wi * g.w[j] * std::exp(-mu * path);
      sum += e;
      moment += e * path;
    }
  }
  // The derivative of ln(sum) is minus the path averaged with weights e. A very large mu can
  // underflow sum to 0, and dlog is then 0.
  if (dlog != nullptr) *dlog = sum > 0.0 ? -moment / sum : 0.0;
  // dx dy = (pi / 2) cos^2(phi) dt d(phi / (pi / 2)), over the disc's area pi.
  return 0.5 * sum;
}

float Cylinder_Absorption(const Cylinder_Coefficients& c, float sin_theta, float mu, float* dlog) {
  const float abs = Cylinder_Fit(c, mu, dlog);
  // A NaN fails this test as well and goes to the integral, whose derivative then overwrites the
  // one the fit stored in dlog.
  if (abs > 0.0f && abs <= 1.0f) return abs;
  // Where the fit leaves (0, 1] (muR above 4 at low angles) the transmission
  // is integrated over the cross-section.
  double d = 0.0;
  const float exact = static_cast<float>(Cylinder_Transmission(mu, sin_theta, &d));
  if (dlog != nullptr) *dlog = static_cast<float>(d);
  return exact;
}

bool Cylinder_Fit_Off(float mu, float two_theta_min, float two_theta_max, float& below,
                      float& above, float& integrated) {
  below = 0.0f;
  above = 180.0f;
  integrated = 0.0f;
  constexpr float STEP = 0.5f;
  const float lo = std::max(two_theta_min, STEP), hi = std::min(two_theta_max, 180.0f - STEP);
  for (int k = 0; lo + k * STEP <= hi + 1.0e-3f; ++k) {
    const float tt = lo + k * STEP, s = Sin_Deg(0.5f * tt);
    Cylinder_Coefficients cyl;
    Cylinder_Absorption_Coefficients(s, cyl);
    const float fit = Cylinder_Fit(cyl, mu, nullptr);
    // Calls Cylinder_Fit directly because Cylinder_Absorption would hide these values behind the
    // integral. Such angles raise integrated alone and do not affect the return value.
    if (!(fit > 0.0f && fit <= 1.0f)) {
      integrated = std::max(integrated, tt + STEP);
      continue;
    }
    if (std::fabs(fit / Cylinder_Transmission(mu, s, nullptr) - 1.0) <= 0.01) continue;
    if (tt < 90.0f)
      below = std::max(below, tt + STEP);
    else
      above = std::min(above, tt - STEP);
  }
  return below > 0.0f || above < 180.0f;
}

void Reflection_Intensity_Factor(int phase, int pattern, float x, float sin_theta,
                                 float cos_theta, float position, float& f, int w) {
  const int p = pattern;
  if (st::Uni(p) == 1) {
    const float d2 = x * x;
    f = 0.5f * st::Pattern_Param(9, p) * d2 * d2 * Spectrum_Factor(p, position);
    return;
  }
  if (st::Uni(p) == 2) {
    f = x * x;
    return;
  }
  const int ilo = st::Ilo(p), job = st::Job(p);
  const float a = sin_theta, a2 = a * a, c = cos_theta;
  const float c2t = (1.0f - 2.0f * a2) * (1.0f - 2.0f * a2);
  const float t0 = 0.5f * st::Sent0(p);
  const float omega = st::PSD(p);

  float v = 1.0f;
  // Below theta = t0 the factor falls in proportion to sin theta: with Sent0 = 20, t0 is 10
  // degrees and a reflection at theta = 5 gets 0.0872 / 0.1736, about 0.50.
  if (st::Sent0(p) > 0.0f && (ilo == 0 || ilo == 3 || ilo == -1) && (job == 0 || job == 2) &&
      Sin_Deg(t0) >= a)
    v = a / Sin_Deg(t0);

  // In the symmetric setting, such as position 40 and omega 20, the sines are equal and h is 2.
  const float h = ilo == 1 ? Sin_Deg(omega) / Sin_Deg(position - omega) + 1.0f : 1.0f;

  const float mu = st::muR(std::clamp(w, 1, 2), p);
  float abs = 1.0f;
  if ((ilo == 5 || ilo == 6) && (job == 0 || job == 2)) {
    // Phases act as stacked layers in index order: phase 3 is attenuated by phases 1 and 2, then
    // by its own layer below. This branch precedes the mu test, so muR plays no part in it.
    for (int j = 1; j < phase && j <= st::MAX_PHASES; ++j) abs *= std::exp(-2.0f * st::RMua(j, p) / a);
    const float own = st::RMua(phase, p);
    if (own > 1.0e-5f) abs *= 0.5f * (1.0f - std::exp(-2.0f * own / a)) / own;
  } else if (mu < 1.0e-6f) {
    abs = 1.0f;
  } else if (ilo == 0 || ilo == 3 || ilo == -2) {
    if (st::Iabscor(p) == 2)
      abs = std::exp(mu * (-1.7133f + 0.0368f * a2 + (0.0927f + 0.375f * a2) * mu));
    else if (st::Iabscor(p) == 4) {
      Cylinder_Coefficients cyl;
      Cylinder_Absorption_Coefficients(a, cyl);
      abs = Cylinder_Absorption(cyl, a, mu);
    }
  } else if (ilo == 2) {
    abs = std::exp(-mu / c) / c;
  } else if (ilo == 4) {
    const float sp = Sin_Deg(position + omega), so = Sin_Deg(omega);
    abs = (std::exp(-mu / sp) - std::exp(-mu / so)) / (1.0f - so / sp);
  }

  // Lorentz factor, which needs theta strictly between 0 and 90 degrees. At theta = 30 with h = 1
  // the divisor is 2 * 0.25 * 0.866 = 0.433.
  if (ilo != -1) abs /= 2.0f * a2 * c * h;

  if (job == 0 || (job == 2 && ilo != -1)) {
    const float q = st::Rpolarz(p), k = st::Cthm(p);
    // Tested before the geometry, so Ins 4 overrides the choice by Ilo. c2t is cos^2 of 2 theta.
    if (st::Ins(p) == 4) {
      abs *= (1.0f - q) + q * c2t;
    } else if (ilo == 0 || ilo == 1 || ilo == 6) {
      abs *= 1.0f + k * c2t;
    } else if (ilo == 2 || ilo == 4) {
      const float sk = std::sqrt(k);
      abs *= (1.0f + k * c2t) / (1.0f + k) * q + (1.0f + sk * c2t) / (1.0f + sk) * (1.0f - q);
    } else if (ilo == 3 || ilo == -2) {
      abs *= (1.0f - q) + q * c2t;
    }
  }

  // The asymmetric factor tends to 1 as the incidence offset t0 goes to 0
  // (tan t0 / sin t0 to 1, both sines to sin theta): with t0 = 0 it is 1, not
  // 0/0.
  if (ilo == 6 && Sin_Deg(t0) != 0.0f) {
    const float tt = Tan_Deg(t0);
    abs *= (2.0f * a * tt / (a2 - tt * tt * c * c)) /
           ((1.0f / Sin_Deg(t0 + 0.5f * position) + 1.0f / Sin_Deg(0.5f * position - t0)) *
            Sin_Deg(t0));
  }
  (void)x;
  f = abs * v * Spectrum_Factor(p, position);
}

}  // namespace engine::profile
