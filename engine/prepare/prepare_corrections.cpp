// Extinction, cylinder absorption and incident-flux formulas.
#include "engine/prepare/prepare_corrections.h"

#include <cmath>

#include "quarzel/math/math_compare.h"

namespace engine::prepare {

namespace st = engine::state;

plat::FArray<float, 2> Cor_Table_X{COR_TABLE_ENTRIES, st::MAX_PATTERNS};
plat::FArray<float, 2> Cor_Table_Y{COR_TABLE_ENTRIES, st::MAX_PATTERNS};
st::Pattern_Table<int> Cor_Count{}, Cor_Kind{}, Cor_Mode{};
st::Pattern_Table<engine::profile::Cylinder_Coefficients> Absorption_Coef{};

// ---- Extinction ------------------------------------------------------------------------------

void Extinction_Mosaic_Factor(float p, const Extinction_Geometry& g, float q, float r, int type,
                              float& y, float* dy_dq, float* dy_dr) {
  // A zero q is no extinction whatever r (x = 0; with r = 0 too the formula
  // below would give 0/0).  dy/dq is then -x/q at q -> 0, with h = 1 for
  // r > 0 and h = 0 for r = 0; x does not move with r.
  if (q == 0.0f) {
    y = 1.0f;
    const bool mosaic = (type == 1 || type == 2) && r != 0.0f;
    if (dy_dq != nullptr) *dy_dq = mosaic ? -g.g1 * p / g.g2 : 0.0f;
    if (dy_dr != nullptr) *dy_dr = 0.0f;
    return;
  }
  const float f = 1.5f * q / g.g2;
  float h = 0.0f;
  if (type == 1)
    h = 1.0f / std::sqrt(1.0f + f * f / (2.0f * r * r));
  else if (type == 2)
    h = 1.0f / (1.0f + f / (1.5f * r));
  const float x = (g.g1 * p / 1.5f) * f * h;
  y = 1.0f / std::sqrt(1.0f + 2.0f * x + g.g3 * x * x / (1.0f + g.g4 * x));
  if (dy_dq == nullptr && dy_dr == nullptr) return;

  float w = 0.0f;
  if (type == 1)
    w = f * h / (2.0f * r * r);
  else if (type == 2)
    w = 1.0f / (1.5f * r);
  const float t = 1.0f + g.g4 * x;
  const float dydx = -y * y * y * (1.0f + g.g3 * (x - 0.5f * g.g4 * x * x / t) / t);
  if (dy_dq != nullptr) *dy_dq = dydx * x * (1.0f - f * h * w) / q;
  if (dy_dr != nullptr) *dy_dr = dydx * x * h * f * w / r;
}

// ---- Cylinder absorption ---------------------------------------------------------------------

void Absorption_Coefficients(int p, float a) {
  engine::profile::Cylinder_Absorption_Coefficients(a, Absorption_Coef(p));
}

// ---- Incident flux -----------------------------------------------------------------------------

namespace {

int Table_Count(int p) {
  const int n = Cor_Count(p);
  return n < 0 ? 0 : (n > COR_TABLE_ENTRIES ? COR_TABLE_ENTRIES : n);
}

// The histogram of pattern p at x: the interval that holds x, the first one
// below the table and the last one at or beyond its end.
float Histogram_At(int p, float x) {
  const int n = Table_Count(p);
  if (n < 2) return Cor_Table_Y(1, p);
  plat::Vector_View<const float> xs(&Cor_Table_X(1, p), n);
  int i = quarzel::math::Bisect_Real_Table(xs, n, x);
  if (i < 1) i = 1;
  if (i > n - 1) i = n - 1;
  const float x0 = Cor_Table_X(i, p), x1 = Cor_Table_X(i + 1, p);
  const float y0 = Cor_Table_Y(i, p), y1 = Cor_Table_Y(i + 1, p);
  return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

// c1 + sum over k = 1 to N - 1 of x^k c(k + 1).
float Power_Series_At(int p, float x) {
  const int n = Table_Count(p);
  float sum = Cor_Table_Y(1, p);
  float power = 1.0f;
  for (int k = 1; k <= n - 1; ++k) {
    power *= x;
    sum += power * Cor_Table_Y(k + 1, p);
  }
  return sum;
}

}  // namespace

void Incident_Flux(int p, float lambda, float& flux) {
  flux = st::Cor(p) == 1 ? Histogram_At(p, lambda) : Power_Series_At(p, lambda);
}

void Incident_Flux_Factor(int p, float lambda, float x, float& factor) {
  const float l2 = lambda * lambda;
  const float k = 0.5f * l2 * l2 * st::Pattern_Param(9, p);
  if (st::Cor(p) == 1)
    factor = k * Histogram_At(p, x);
  else if (Cor_Kind(p) == 1)
    factor = k * Power_Series_At(p, x);
  else
    factor = k;
}

}  // namespace engine::prepare
