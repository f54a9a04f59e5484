// Fit of a tabulated scattering factor by a sum of Gaussians and a
// constant, f(s) = sum of a(i) exp(-b(i) s^2) + c, with a variable-metric
// minimiser, into the coefficient block of a species of the scattering
// store.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/prepare/prepare_scattering.h"
#include "engine/state/messages.h"
#include "engine/state/scattering_store.h"

namespace engine::prepare {

namespace st = engine::state;

namespace {

// Reduces a table of points to coefficients in three stages: load, minimise, store. The points go
// into Fit_N, Fit_X and Fit_Y, which the objective and the gradient read as globals, so they must
// be filled before the minimiser runs and only one fit can be in progress at a time. The start
// vector depends on the point count, and parameters beyond that count stay at 0 because their
// gradient is 0.
constexpr int FIT_ITERATIONS = 3;
constexpr int MAX_FREE = 9;
constexpr float SMALLEST_A2 = 1.0e-10f;
constexpr float REPLACED_A2 = -1.0e-6f;

// Fit_N can be set from outside, so the loops over the points take their bound from here to stay
// inside the arrays.
int Points() { return std::clamp(Fit_N, 0, FIT_POINTS); }

// The residuals of P at the fit points.
void Residuals(const Fit_Vector& P, plat::FVec<float, FIT_POINTS>& r) {
  const int n = Points(), m = Fit_Pairs(n);
  for (int l = 1; l <= n; ++l) {
    float f = 0.0f;
    for (int i = 1; i <= m; ++i) f += P(2 * i - 1) * std::exp(-P(2 * i) * Fit_X(l));
    r(l) = Fit_Y(l) - f;
  }
}

float Dot(const Fit_Vector& u, const Fit_Vector& v, int n) {
  float s = 0.0f;
  for (int i = 1; i <= n; ++i) s += u(i) * v(i);
  return s;
}

}  // namespace

int Fit_N = 0;
plat::FVec<float, FIT_POINTS> Fit_X{}, Fit_Y{};

int Fit_Free_Parameters(int n) { return std::min(n, MAX_FREE); }
// 5 points give 3 pairs but only 5 free parameters: P(6) stays 0, its exponential is 1 and P(5)
// acts as the constant c. 4 points give 2 full pairs and no constant; from 9 points on, P(9) is
// the constant.
int Fit_Pairs(int n) { return std::min(n + 1, FIT_PARAMETERS) / 2; }

Fit_Vector Fit_Start(int n) {
  Fit_Vector P{};
  for (int j = 1; j <= Fit_Free_Parameters(n); ++j) P(j) = static_cast<float>(j);
  return P;
}

void Fit_Scattering_Objective(const Fit_Vector& P, float& S) {
  plat::FVec<float, FIT_POINTS> r{};
  Residuals(P, r);
  S = 0.0f;
  for (int l = 1; l <= Points(); ++l) S += r(l) * r(l);
}

void Fit_Scattering_Gradient(const Fit_Vector& P, Fit_Vector& G) {
  const int n = Points(), m = Fit_Pairs(n);
  plat::FVec<float, FIT_POINTS> r{};
  Residuals(P, r);
  G = Fit_Vector{};
  for (int i = 1; i <= m; ++i) {
    float sa = 0.0f, sb = 0.0f;
    for (int l = 1; l <= n; ++l) {
      const float e = std::exp(-P(2 * i) * Fit_X(l));
      sa += r(l) * e;
      sb += r(l) * Fit_X(l) * e;
    }
    G(2 * i - 1) = -2.0f * sa;
    G(2 * i) = 2.0f * P(2 * i - 1) * sb;
  }
  // The loop above also writes the b of an incomplete last pair. Clearing it here keeps that b at
  // its start value 0, since H begins as the unit matrix.
  for (int j = Fit_Free_Parameters(n) + 1; j <= FIT_PARAMETERS; ++j) G(j) = 0.0f;
}

void Minimise_Variable_Metric(Fit_Vector& P, int K, int n) {
  if (K <= 0) return;
  n = std::clamp(n, 0, FIT_PARAMETERS);
  float F = 0.0f;
  Fit_Vector g{};
  Fit_Scattering_Objective(P, F);
  Fit_Scattering_Gradient(P, g);
  plat::FMat<float, FIT_PARAMETERS> H{};
  for (int i = 1; i <= n; ++i) H(i, i) = 1.0f;

  for (int iteration = 1; iteration <= K; ++iteration) {
    Fit_Vector d{};
    for (int i = 1; i <= n; ++i) {
      float s = 0.0f;
      for (int j = 1; j <= n; ++j) s += H(i, j) * g(j);
      d(i) = -s;
    }
    const float g1 = Dot(g, d, n);
    // The trial step is at most 1, and shorter where the slope g1 is steep against F: F = 2 and g1
    // = -16 give h = 0.25.
    const float h = std::min(1.0f, std::abs(2.0f * F / g1));
    Fit_Vector trial = P;
    for (int i = 1; i <= n; ++i) trial(i) += h * d(i);
    float F_trial = 0.0f;
    Fit_Vector g_trial{};
    Fit_Scattering_Objective(trial, F_trial);
    Fit_Scattering_Gradient(trial, g_trial);
    const float g2 = Dot(g_trial, d, n);
    // One cubic interpolation along d between the point and the trial point.
    const float z = g1 + g2 + 3.0f * std::abs(F - F_trial) / h;
    const float w = std::sqrt(z * z - g1 * g2);
    // Example: F = 6, g1 = -12, h = 1, F_trial = 2 and g2 = 4 give z = 4, w = 8 and t = 1 - 8/32 =
    // 0.75.
    const float t = h * (1.0f - (g2 + w - z) / (g2 - g1 + 2.0f * w));
    Fit_Vector D{};
    for (int i = 1; i <= n; ++i) {
      D(i) = t * d(i);
      P(i) += D(i);
    }
    const Fit_Vector g0 = g;
    Fit_Scattering_Gradient(P, g);
    Fit_Scattering_Objective(P, F);
    // Update of the inverse-Hessian estimate.
    Fit_Vector Y{}, HY{};
    for (int i = 1; i <= n; ++i) Y(i) = g(i) - g0(i);
    // HY must be complete from the old H before any element of H changes; the updated H then maps
    // Y onto D.
    for (int i = 1; i <= n; ++i) {
      float s = 0.0f;
      for (int j = 1; j <= n; ++j) s += H(i, j) * Y(j);
      HY(i) = s;
    }
    const float DY = Dot(D, Y, n), YHY = Dot(Y, HY, n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) H(i, j) += D(i) * D(j) / DY - HY(i) * HY(j) / YHY;
  }
}

void Store_Fit_Coefficients(int k, int p, Fit_Vector P) {
  // Replaced before the sum below, so that value 10 includes the new a2. A fit to one or two
  // points leaves P(3) at 0 and so ends here.
  if (std::abs(P(3)) <= SMALLEST_A2) P(3) = REPLACED_A2;
  for (int i = 1; i <= 9; ++i) st::SCAT_VALUES(i, k, p) = P(i);
  // The value of the fitted sum at s = 0, where each exponential is 1.
  st::SCAT_VALUES(10, k, p) = P(1) + P(3) + P(5) + P(7) + P(9);
}

void Fit_Scattering_Table(int k, int n, int p) {
  Fit_N = std::clamp(n, 0, FIT_POINTS);
  for (int i = 1; i <= Fit_N; ++i) {
    const float s = st::SCAT_FIT_S(i, p);
    Fit_X(i) = s * s;
    Fit_Y(i) = st::SCAT_FIT_VALUES(i, p);
  }
  Fit_Vector P = Fit_Start(Fit_N);
  Minimise_Variable_Metric(P, FIT_ITERATIONS, FIT_PARAMETERS);
  // A table the sum cannot follow (all values 0, say) leaves coefficients
  // that are not numbers: the run stops rather than store them.
  for (int j = 1; j <= FIT_PARAMETERS; ++j) {
    if (std::isfinite(P(j))) continue;
    st::Stop_Warning(" => The fit of the tabulated scattering factor " + std::to_string(k) + " of pattern " +
                         std::to_string(p) + " gives coefficient " + std::to_string(j) + " = " +
                         (std::isnan(P(j)) ? "NaN" : "Infinity") + ": give the factor by its coefficients",
                     1);
    return;
  }
  Store_Fit_Coefficients(k, p, P);
}

}  // namespace engine::prepare
