// hkl-dependent peak shifts: along an axis, proportional to a reflection
// value, quadratic and quartic forms by Laue class, and shifts of the
// reflections selected by condition lines.
#include <cmath>
#include <cstdlib>

#include "engine/profile/microstructure.h"
#include "engine/profile/microstructure_detail.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fnum.h"

namespace engine::profile {

namespace st = engine::state;
using detail::Bad_Length;

namespace {

// Monomials of the shift form of ModS at their positions 1..21 of the
// coefficient layout; false for a value without a form.
bool Shift_Monomials(int mods, float h, float k, float l, Micro_Derivs& m) {
  const float h2 = h * h, k2 = k * k, l2 = l * l;
  m = {};
  switch (mods) {
    case 101:
      m = {{h2, k2, l2, k * l, h * l, h * k, h2 * h2, k2 * k2, l2 * l2, h2 * k2, h2 * l2, k2 * l2,
            h2 * k * l, h * k2 * l, h * k * l2, h2 * h * k, h2 * h * l, h * k2 * k, h * l2 * l,
            k * l2 * l, k2 * k * l}};
      return true;
    case 102:
    case -102: {
      const bool b_axis = mods == 102;
      m(1) = h2;
      m(2) = k2;
      m(3) = l2;
      m(4) = b_axis ? h * l : h * k;
      m(7) = h2 * h2;
      m(8) = k2 * k2;
      m(9) = l2 * l2;
      m(10) = h2 * k2;
      m(11) = h2 * l2;
      m(12) = k2 * l2;
      m(13) = b_axis ? h * k2 * l : h * k * l2;
      m(14) = b_axis ? h2 * h * l : h2 * h * k;
      m(15) = b_axis ? h * l2 * l : h * k2 * k;
      return true;
    }
    case 103:
      m(1) = h2;
      m(2) = k2;
      m(3) = l2;
      m(7) = h2 * h2;
      m(8) = k2 * k2;
      m(9) = l2 * l2;
      m(10) = h2 * k2;
      m(11) = h2 * l2;
      m(12) = k2 * l2;
      return true;
    case 104:
    case 105:
      m(1) = h2 + k2;
      m(2) = l2;
      m(7) = h2 * h2 + k2 * k2;
      m(8) = l2 * l2;
      m(9) = h2 * k2;
      m(10) = (h2 + k2) * l2;
      return true;
    case 106:
    case 107:
    case 108:
    case 109:
    case 110:
    case 111:
    case 112: {
      const float q = h2 + h * k + k2;
      m(1) = q;
      m(2) = l2;
      m(7) = q * q;
      m(8) = l2 * l2;
      m(9) = q * l2;
      if (mods <= 107) m(10) = h2 * k * l - h * k2 * l + h2 * h * l / 1.5f;
      return true;
    }
    case 113:
    case 114:
      m(1) = h2 + k2 + l2 + h * k + k * l + h * l;
      m(7) = h2 * h2 + k2 * k2 + l2 * l2;
      m(8) = h2 * k2 + h2 * l2 + k2 * l2;
      return true;
    default: return false;
  }
}

// The first condition line of the phase that (h, k, l) satisfies; 0 when
// none does or when the search ends at p = 0.  A line whose n4 is 0 has no
// divisor: it holds only when p equals its n5.
int Satisfied_Shift_Line(int phase, int mods, float h, float k, float l) {
  const int lines = std::abs(mods) - st::Zero_Shift_Lines(phase);
  for (int i = 1; i <= lines && i <= st::MAX_SHIFT_CONDITIONS; ++i) {
    const auto n = [&](int j) { return st::Shift_Conditions(j, i, phase); };
    const int p = plat::nint(static_cast<float>(n(1)) * h + static_cast<float>(n(2)) * k +
                             static_cast<float>(n(3)) * l);
    if (n(4) == n(5)) {
      if (p == 0) return i;
    } else if (p == 0) {
      return 0;
    }
    const long long diff = static_cast<long long>(p) - n(5);
    if (n(4) == 0 ? diff == 0 : diff % n(4) == 0) return i;
  }
  return 0;
}

}  // namespace

void Peak_Shift(int pattern, int reflection, int wavelength, float h, float k, float l, int phase,
                float a, float& w, float m, const Metric_Record& q, Micro_Derivs* der) {
  detail::Clear_Derivs(der);
  w = 0.0f;
  const int mods = st::ModS(phase);
  if (mods == 0) return;
  const auto set = [&](int i, float v) {
    if (der) (*der)(i) = v;
  };
  const auto coef = [&](int j) { return st::Phase_Param(phase, 63 + j, pattern); };
  const float shift1 = st::Phase_Param(phase, 38, pattern);

  bool ok = true;
  Micro_Derivs mono;
  if (mods == 1 || mods == -1) {
    // In the pattern's abscissa units: no factor u.
    const float nv = st::Shift_Axis(4, phase);
    ok = !Bad_Length(m) && !Bad_Length(nv);
    if (ok) {
      const float p = Metric_Product(q, h, k, l, st::Shift_Axis(1, phase), st::Shift_Axis(2, phase),
                                     st::Shift_Axis(3, phase));
      const float cphi = p / std::sqrt(m * nv);
      const float g = mods == 1 ? std::fabs(cphi) : std::sqrt(std::fabs(1.0f - cphi * cphi));
      w = shift1 * g;
      set(1, g);
    }
  } else if (mods == 2) {
    // tan(theta) of the reflection times its PHASEN value; no factor u.
    const float lam = st::Wavelength(wavelength, pattern);
    const float s = m * lam * lam / 4.0f;
    const float t = std::sqrt(std::fabs(s / (1.0f - s)));
    const float ph = st::PHASEN(reflection, pattern);
    w = shift1 * t * ph;
    set(1, t * ph);
  } else {
    float u = 0.0f;
    switch (st::Uni(pattern)) {
      case 0:  // 2 d^2 tan(theta) 1.0E-2
        ok = !Bad_Length(m);
        if (ok) u = 2.0f * a / m * 0.01f;
        break;
      case 1:  // -d^3 Dtt1 1.0E-2
        ok = !Bad_Length(m);
        if (ok) u = -0.01f * a * st::Dtt1_Total(pattern) / m;
        break;
      case 2:  // 0.5 Dtt1 d 1.0E-2
        ok = a != 0.0f;
        if (ok) u = 0.5f * st::Pattern_Param(2, pattern) / a * 0.01f;
        break;
      default: break;
    }
    if (!ok) {
      // The factor u would divide by zero.
    } else if (Shift_Monomials(mods, h, k, l, mono)) {
      for (int j = 1; j <= MICRO_DERIVS; ++j) {
        if (mono(j) == 0.0f) continue;  // not a term of the form, or a zero term
        w += u * coef(j) * mono(j);
        set(j, u * mono(j));
      }
    } else if (mods <= -2 && mods >= -st::MAX_SHIFT_CONDITIONS) {
      const int i = Satisfied_Shift_Line(phase, mods, h, k, l);
      if (i > 0) {
        w = u * coef(i);
        set(i, u);
      }
    }
  }
  if (!ok) {
    w = 0.0f;
    detail::Clear_Derivs(der);
  }
}

}  // namespace engine::profile
