// Anisotropic size broadening: the quadratic form, platelets and needles,
// classes of reflections, harmonic expansions and reflections selected by
// condition lines.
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

// Computes the anisotropic size width of a reflection and, when der is given, its derivatives by
// the size parameters. Size_Broadening takes a factor u from the abscissa type of the pattern,
// then follows one branch chosen by Str and Size_Model. The width is linear in the parameters, so
// each derivative is just the factor that multiplies its parameter. A divisor that cannot be used
// clears ok, and the end of the function then returns zeros.
bool Odd(int n) { return n % 2 != 0; }
// Testing the remainder against 0 also suits negative indices, since -3 % 2 is -1 and not 1.
bool Even(int n) { return n % 2 == 0; }

// Whether (H, K, L) belongs to the class of reflections of Size_Model 2 to
// 14 or -14 (model 8, the satellites, is decided by the caller).
bool In_Reflection_Class(int model, int h, int k, int l) {
  switch (model) {
    case 2: return h == 0 && k == 0 && l != 0;
    case 3: return h == 0 && k != 0 && l == 0;
    case 4: return h != 0 && k == 0 && l == 0;
    case 5: return h != 0 && k != 0 && l == 0;
    case 6: return h != 0 && k == 0 && l != 0;
    case 7: return h == 0 && k != 0 && l != 0;
    case 9: return Odd(h) && Odd(k);
    case 10: return k == 0 && Even(h + l);
    case 11: return h != k;
    case 12: return Odd(h);
    case 13: return Even(h) && Odd(k);
    case 14: return (Odd(h) || Odd(k)) && Odd(l);
    // Indices of mixed parity: (1 1 0) belongs, (1 1 1) and (2 0 0) do not.
    case -14: return !(Even(h) == Even(k) && Even(k) == Even(l));
    default: return false;
  }
}

// The first condition line of the phase that (h, k, l) satisfies, 0 for
// none.  A line whose n4 rounds to 0 has no divisor: it holds only when p
// equals its n5.
int Satisfied_Size_Line(int phase, int model, float h, float k, float l) {
  // The model number carries the line count: -5 with a zero count of 1 leaves 4 lines to search.
  const int lines = std::abs(model) - st::Size_Cond_Zero_Count(phase);
  const int hh = plat::nint(h), kk = plat::nint(k), ll = plat::nint(l);
  // Signs weighted 1, 2, 3 by position, the coding of the integer triples: (2 -1 0) becomes (1,
  // -2, 0).
  const int sh = detail::Sign_Of(hh), sk = 2 * detail::Sign_Of(kk), sl = 3 * detail::Sign_Of(ll);
  for (int i = 1; i <= lines && i <= st::MAX_SIZE_CONDITIONS; ++i) {
    const int t1 = st::Size_Cond_Int(1, i, phase), t2 = st::Size_Cond_Int(2, i, phase),
              t3 = st::Size_Cond_Int(3, i, phase);
    // A triple of zeros accepts any signs; otherwise the three codes must match exactly, so (h k
    // l) and (-h -k -l) can select different lines.
    if (!(t1 == 0 && t2 == 0 && t3 == 0) && !(t1 == sh && t2 == sk && t3 == sl)) continue;
    const auto n = [&](int j) { return st::Size_Cond_Real(j, i, phase); };
    const int p = plat::nint(n(1) * h + n(2) * k + n(3) * l);
    const int m4 = plat::nint(n(4)), m5 = plat::nint(n(5));
    // Widened first, because the difference of two ints can overflow an int.
    const long long diff = static_cast<long long>(p) - m5;
    // With m4 = 3 and m5 = 1, p = 4 holds (3 % 3 = 0) and p = 3 does not. The test for m4 = 0
    // comes before the remainder to avoid dividing by zero.
    const bool holds = (m4 == m5 && p == 0) || (m4 == 0 ? diff == 0 : diff % m4 == 0);
    if (holds) return i;
  }
  return 0;
}

}  // namespace

void Size_Broadening(int pattern, int reflection, int wavelength, float h, float k, float l,
                     int phase, float& w, float m, const Metric_Record& q, Micro_Derivs* der) {
  float u = 0.0f;
  switch (st::Uni(pattern)) {
    case 0: u = 0.036475625f * st::Wavelength(wavelength, pattern); break;
    case 1: u = 0.00063661975f * st::Dtt1_Total(pattern); break;
    case 2: u = 0.00063661975f * st::Pattern_Param(2, pattern); break;
    // Other values keep u at 0, which makes the width and derivatives 0.
    default: break;
  }
  detail::Clear_Derivs(der);
  w = 0.0f;
  const auto size = [&](int i) { return st::Phase_Param(phase, 50 + i, pattern); };
  const auto set = [&](int i, float v) {
    if (der) (*der)(i) = v;
  };
  const int str = st::Str(phase), model = st::Size_Model(phase);
  bool ok = true;

  // Tested first, so with Str 2 or 3 the value of Size_Model has no effect.
  if (str == 2 || str == 3 || model == 30) {
    ok = !Bad_Length(m);
    if (ok) {
      const float f = u / m;
      // The cross terms are doubled as in a symmetric tensor: (1 1 0) gives 1, 1, 0, 0, 0, 2.
      const float t[6] = {h * h, k * k, l * l, 2.0f * k * l, 2.0f * h * l, 2.0f * h * k};
      for (int i = 1; i <= 6; ++i) {
        w += f * size(i) * t[i - 1];
        set(i, f * t[i - 1]);
      }
    }
  } else if (model == 0) {
    // No anisotropic size term.
  } else if (model == 1 || model == -1) {
    const float nv = st::Size_Axis(4, phase);
    ok = !Bad_Length(m) && !Bad_Length(nv);
    if (ok) {
      const float p = Metric_Product(q, h, k, l, st::Size_Axis(1, phase), st::Size_Axis(2, phase),
                                     st::Size_Axis(3, phase));
      const float cphi = p / std::sqrt(m * nv);
      // Cosine to the axis for model 1, sine for -1: 0.6 gives 0.6 or 0.8. The inner fabs covers a
      // cosine rounded slightly above 1.
      const float g = model == 1 ? std::fabs(cphi) : std::sqrt(std::fabs(1.0f - cphi * cphi));
      w = u * size(1) * g;
      set(1, u * g);
    }
  } else if ((model >= 2 && model <= 14) || model == -14) {
    // Model 8 depends on the stored IHKL entry of the reflection, not on its indices.
    const bool in_class =
        model == 8 ? st::IHKL(reflection, pattern) != 0
                   : In_Reflection_Class(model, plat::nint(h), plat::nint(k), plat::nint(l));
    if (in_class) {
      w = u * size(1);
      set(1, u);
    }
  } else if (const Harmonic_List* list = Size_Harmonics(model)) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ok = detail::Scattering_Unit_Vector(h, k, l, m, st::Phase_Cell_Record(phase), x, y, z);
    if (ok) {
      plat::FVec<float, 9> yv;
      Harmonic_Values(*list, x, y, z, yv);
      for (int i = 1; i <= list->Count; ++i) {
        w += u * size(i) * yv(i);
        set(i, u * yv(i));
      }
    }
  } else if (model <= -2 && model >= -9) {
    const int i = Satisfied_Size_Line(phase, model, h, k, l);
    // The number of the line is also the number of its size parameter; with no line satisfied the
    // width stays 0.
    if (i > 0) {
      w = u * size(i);
      set(i, u);
    }
  } else {
    // -13 to -10, and values beyond the tables: the isotropic term.
    w = u * size(1);
    set(1, u);
  }
  if (!ok) {
    w = 0.0f;
    detail::Clear_Derivs(der);
  }
}

}  // namespace engine::profile
