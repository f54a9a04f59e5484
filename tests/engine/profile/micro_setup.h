// A small job of one phase in one pattern for the microstructure routines:
// the cell of the phase with its metric record, the pattern kind, the model
// selectors, parameters, axes and condition lines.
#pragma once

#include <initializer_list>

#include "engine/profile/microstructure.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "support/job_limits.h"

namespace micro_test {

namespace st = engine::state;
namespace ep = engine::profile;

// Metric record of phase 1 in pattern 1, set with the cell.
inline ep::Metric_Record& metric() {
  static ep::Metric_Record q{};
  return q;
}

// Every job table at its default, work arrays for 50 reflections, pattern 1
// a constant-wavelength pattern with lambda 1.5 and 1.6.
inline void micro_job() {
  test_support::set_job_limits(20, 50, 30, 10, 1);
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  st::Nph = 1;
  st::Uni(1) = 0;
  st::Wavelength(1, 1) = 1.5f;
  st::Wavelength(2, 1) = 1.6f;
}

// The cell of phase 1 in pattern 1: the pattern cell, the phase's cell
// record and the metric record (A = a*^2 ... D = 2 b*.c*, E = 2 a*.c*,
// F = 2 a*.b*), also in the cell slots.
inline void set_cell(float a, float b, float c, float alpha, float beta, float gamma) {
  const float p[6] = {a, b, c, alpha, beta, gamma};
  for (int i = 1; i <= 6; ++i) st::Pattern_Cell(i, 1, 1) = p[i - 1];
  auto& cell = st::Phase_Cell_Record(1);
  quarzel::cell::Set_Cell_Metrics({{a, b, c}}, {{alpha, beta, gamma}}, cell);
  auto& q = metric();
  q = {};
  q(1, 1) = cell.GR(1, 1);
  q(2, 2) = cell.GR(2, 2);
  q(3, 3) = cell.GR(3, 3);
  q(2, 3) = 2.0f * cell.GR(2, 3);
  q(1, 3) = 2.0f * cell.GR(1, 3);
  q(1, 2) = 2.0f * cell.GR(1, 2);
  const double coef[6] = {q(1, 1), q(2, 2), q(3, 3), q(2, 3), q(1, 3), q(1, 2)};
  for (int i = 0; i < 6; ++i) st::Phase_Param(1, 6 + i, 1) = static_cast<float>(coef[i]);
}

// 1/d^2 of (h, k, l) from the metric record.
inline float one_over_d2(float h, float k, float l) {
  const auto& q = metric();
  return q(1, 1) * h * h + q(2, 2) * k * k + q(3, 3) * l * l + q(2, 3) * k * l + q(1, 3) * h * l +
         q(1, 2) * h * k;
}

// Values of phase 1 in pattern 1 from slot first on.
inline void set_params(int first, std::initializer_list<float> values) {
  int s = first;
  for (float v : values) st::Phase_Param(1, s++, 1) = v;
}
inline void clear_params() {
  for (int s = 12; s <= 97; ++s)
    if (s < 6 || s > 11) st::Phase_Param(1, s, 1) = 0.0f;
}

// An axis of phase 1 with its squared length in the reciprocal metric.
inline void set_axis(plat::FArray<float, 2>& axis, float v1, float v2, float v3) {
  axis(1, 1) = v1;
  axis(2, 1) = v2;
  axis(3, 1) = v3;
  axis(4, 1) = ep::Metric_Product(metric(), v1, v2, v3, v1, v2, v3);
}

// The three routines for phase 1 in pattern 1 at (h, k, l).
inline float strain(float h, float k, float l, ep::Micro_Derivs* der = nullptr, int refl = 1) {
  float w = -1.0f;
  ep::STRAIN(1, refl, h, k, l, 1, w, one_over_d2(h, k, l), metric(), der);
  return w;
}
inline float size(float h, float k, float l, ep::Micro_Derivs* der = nullptr, int wave = 1,
                  int refl = 1) {
  float w = -1.0f;
  ep::Size_Broadening(1, refl, wave, h, k, l, 1, w, one_over_d2(h, k, l), metric(), der);
  return w;
}
inline float shift(float h, float k, float l, float a, ep::Micro_Derivs* der = nullptr,
                   int wave = 1, int refl = 1) {
  float w = -1.0f;
  ep::Peak_Shift(1, refl, wave, h, k, l, 1, a, w, one_over_d2(h, k, l), metric(), der);
  return w;
}

}  // namespace micro_test
