// The derivative entries a peak-parameter routine adds to DERIV for one
// reflection: the phase and pattern slots by their parameter numbers, the
// cell coefficients, the propagation-vector components, the shift
// coefficients, and the closing of the row (scale, scale entry, copy to the
// ring).  Codes outside 1 .. extent of DERIV are passed over.  Every entry
// is also logged by slot (slot_terms.h), so that a parameter carried by
// slots of different peak quantities gets each slot's own factor at the
// point.  The phase metric is Phase_Metric (reflection_values.h).
#pragma once

#include <algorithm>

#include "engine/profile/metric_record.h"
#include "engine/profile/microstructure.h"
#include "engine/profile/point_support.h"
#include "engine/profile/reflection_values.h"
#include "engine/profile/ring_rows.h"
#include "engine/profile/slot_terms.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"

namespace engine::profile::detail {

// DERIV(1 .. its extent) set to zero; within a walk with a support, the
// support alone (DERIV is 0 elsewhere all through the walk).
inline void Clear_Deriv() {
  const std::span<const int> support = Point_Support();
  if (!support.empty()) {
    float* const d = &engine::state::DERIV(1);
    for (const int m : support) d[m - 1] = 0.0f;
    return;
  }
  const int maxp = static_cast<int>(engine::state::DERIV.extent());
  if (maxp >= 1) std::fill_n(&engine::state::DERIV(1), maxp, 0.0f);
}

// The first slot of the width terms U, V, W of wavelength w (1 or 2) in
// pattern p: 43 when the second wavelength has its own widths, else 3.
inline int Width_Slot(int w, int p) {
  return (w == 2 && engine::state::Lambda2_Widths_Flag(p) == 1) ? 43 : 3;
}

// The first slot of the five corrections of reflection k when it is a
// special reflection (else 0), and the corrections in d.
inline int Special_Slots(int k, int p, int t, float d[5]) {
  namespace st = engine::state;
  const int c = st::SPEC_REF(k, p) ? st::ICOD(k, p) : 0;
  for (int m = 0; m < 5; ++m) d[m] = 0.0f;
  if (c > 0)
    for (int m = 0; m < 5; ++m) d[m] = st::Phase_Param(t, c + m, p);
  return c;
}

// The indices of a reflection with its propagation vector iv (|IHKL|) added
// with sign ksign.
inline void Shifted_Indices(int t, int ihkl, int h, int k, int l, float hv[3], int& iv, float& ksign) {
  namespace st = engine::state;
  hv[0] = static_cast<float>(h);
  hv[1] = static_cast<float>(k);
  hv[2] = static_cast<float>(l);
  iv = ihkl < 0 ? -ihkl : ihkl;
  ksign = ihkl < 0 ? -1.0f : 1.0f;
  if (iv != 0 && iv <= st::MAX_KVECTORS)
    for (int m = 0; m < 3; ++m) hv[m] += ksign * st::Kvec(m + 1, iv, t);
}

// 1/d^2 of indices hv in the metric q.
// 1/d^2 of the indices in the metric, summed in double precision (the cross
// terms of an oblique cell cancel most of the diagonal ones).
inline float Metric_Q(const Metric_Record& q, const float hv[3]) {
  const double A = q(1, 1), B = q(2, 2), C = q(3, 3), D = q(2, 3), E = q(1, 3), F = q(1, 2);
  const double h = hv[0], k = hv[1], l = hv[2];
  return static_cast<float>(A * h * h + B * k * k + C * l * l + D * k * l + E * h * l + F * h * k);
}

struct Deriv_Entries {
  int t = 0, p = 0;
  int maxp = static_cast<int>(engine::state::DERIV.extent());

  // Starts the slot terms of the reflection's row: everything in DERIV so
  // far acts on the intensity.
  Deriv_Entries(int phase, int pattern) : t(phase), p(pattern) { Slot_Terms_Start(phase, pattern); }

  // Phase slot of the phase in the pattern, with the slot's multiplier.
  void Add(int slot, float v) const {
    namespace st = engine::state;
    Add_Profile_Slot(st::Phase_Param_Code(t, slot, p), st::Phase_Param_Mult(t, slot, p), slot, v);
  }
  // Pattern slot.
  void Addp(int slot, float v) const {
    namespace st = engine::state;
    Add_Profile_Slot(st::Pattern_Param_Code(slot, p), st::Pattern_Param_Mult(slot, p), PATTERN_SLOT_ID + slot,
                     v);
  }

  // The cell coefficients A .. F (slots 6 to 11): g times hh, kk, ll, kl, hl, hk.
  void Cell(const float hv[3], float g) const {
    Add(6, g * hv[0] * hv[0]);
    Add(7, g * hv[1] * hv[1]);
    Add(8, g * hv[2] * hv[2]);
    Add(9, g * hv[1] * hv[2]);
    Add(10, g * hv[0] * hv[2]);
    Add(11, g * hv[0] * hv[1]);
  }

  // The components of propagation vector iv: g times dQ/dh with the
  // reflection's sign ksign, each with its multiplier.
  void Kvec(const Metric_Record& q, const float hv[3], int iv, float ksign, float g) const {
    namespace st = engine::state;
    if (iv == 0 || iv > st::MAX_KVECTORS) return;
    const float A = q(1, 1), B = q(2, 2), C = q(3, 3), D = q(2, 3), E = q(1, 3), F = q(1, 2);
    const float dq[3] = {2 * A * hv[0] + F * hv[1] + E * hv[2], F * hv[0] + 2 * B * hv[1] + D * hv[2],
                         E * hv[0] + D * hv[1] + 2 * C * hv[2]};
    for (int m = 1; m <= 3; ++m)
      Add_Profile_Slot(st::Kvec_Code(m, iv, t), st::Kvec_Mult(m, iv, t), KVEC_SLOT_ID + 3 * (iv - 1) + m,
                       ksign * g * dq[m - 1]);
  }

  // The shift coefficients of a constant-wavelength phase with ModS:
  // slots 38 to 40 and 64 to 84, g times the shift's derivatives.
  void Shifts_CW(const Micro_Derivs& der_h, float g) const {
    if (engine::state::ModS(t) == 0) return;
    for (int m = 1; m <= 3; ++m) Add(37 + m, g * der_h(m));
    for (int m = 1; m <= 21; ++m) Add(63 + m, g * der_h(m));
  }

  // The same for time-of-flight and energy-dispersive phases: Shift1
  // carries the axial and the PHASEN shifts; the forms and the condition
  // lines use the coefficients from slot 64 on.
  void Shifts_TOF_ED(const Micro_Derivs& der_h, float g) const {
    const int mods = engine::state::ModS(t);
    if (mods == 0) return;
    if (mods == 1 || mods == -1 || mods == 2)
      Add(38, g * der_h(1));
    else
      for (int m = 1; m <= 21; ++m) Add(63 + m, g * der_h(m));
  }

  // The row carries the scale: every entry (and slot term) times scale,
  // then the scale's own entry I.
  void Scale_Row(float scale, float I) const {
    namespace st = engine::state;
    const int n = std::min(st::N_Refined, maxp);
    if (n >= 1) {
      float* const d = &st::DERIV(1);
      for (int m = 0; m < n; ++m) d[m] *= scale;
    }
    Slot_Terms_Scale(scale);
    Add(1, I);
  }

  // Scale_Row, then the row and its slot terms go to ring slot r.
  void Close_Row(int r, float scale, float I) const {
    namespace st = engine::state;
    Scale_Row(scale, I);
    const int n = std::min(st::N_Refined, maxp);
#ifndef NDEBUG
    if (n >= 1) Check_Row_Support(&st::DERIV(1), n, r);
#endif
    const float* const d = n >= 1 ? &st::DERIV(1) : nullptr;
    if (n >= 1 && !Defer_Ring_Store(r)) {
      // DERSTO keeps the entries of one parameter a column apart.
      float* const column = &st::DERSTO(r, 1);
      const std::size_t ld = static_cast<std::size_t>(st::DERSTO.extent(1));
      for (int m = 0; m < n; ++m) column[static_cast<std::size_t>(m) * ld] = d[m];
    }
    float* const row = Ring_Row(r, st::N_Refined);
    if (n >= 1) std::copy_n(d, n, row);
    Slot_Terms_Close(r);
  }
};

}  // namespace engine::profile::detail
