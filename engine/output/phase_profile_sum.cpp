/*
 * Evaluates the profile of one phase at one point as a sum over the reflections that reach the
 * point. Phase_Point_Sum unpacks the reflection range from KR, skips other phases and, for each
 * reflection left, picks the squared structure factor, calls Set_Up_Shape, finds the shifted
 * position and multiplies the factors. The shape constants are passed on in the shared
 * Peak_Shape_State and Shape_Eta, so they are set anew for each reflection before Profile_Function
 * runs.
 */
#include "engine/output/phase_profile_sum.h"

#include <cmath>
#include <cstdlib>

#include "engine/profile/peak_parameters_cw.h"
#include "engine/profile/peak_shape_state.h"
#include "engine/profile/peak_shapes.h"
#include "engine/profile/profile_values_cw.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "quarzel/profiles/tof_state.h"

namespace engine::output {

namespace st = engine::state;
namespace ep = engine::profile;

namespace {

constexpr float RAD = 57.29578f;

// The shape constants of reflection a (phase f, profile function npr) at
// peak position p2 with width H and tan(theta) t1.
void Set_Up_Shape(int a, int p, int f, int npr, float p2, float H, float t1, bool simulated) {
  ep::Peak_Shape_State_Type& ps = ep::Peak_Shape_State;
  auto PP = [&](int slot) { return st::Phase_Param(f, slot, p); };
  const float width_term = simulated ? 0.0f : PP(33) * H;
  switch (npr) {
    case 4:
      ep::Shape_Eta(f, p) = PP(17);
      ps.Tri_X = PP(15);
      ps.Tri_Y = PP(16) + PP(42) * t1;
      // RAD turns the tan(theta) term from radians into degrees: 0.001 at tan(theta) = 1 gives
      // 0.0573.
      ps.Tri_D = RAD * PP(41) * t1;
      break;
    case 5:
    case 11:
    case 12:
      ep::Shape_Eta(f, p) = PP(17) + PP(15) * p2 + width_term;
      if (npr == 11) {
        ep::Shape_Eta_Right(f, p) = PP(49) + PP(50) * p2;
        ps.Fwhm_Right = st::HALFL(a, p);
      }
      break;
    case 6:
      // A polynomial in 100 / p2: at p2 = 50 it is PP(17) + 2 PP(15) + 4 PP(16). It is stored
      // before Pearson_VII, which receives just the pattern number.
      ep::Shape_Eta(f, p) = PP(17) + 100.0f * PP(15) / p2 + 10000.0f * PP(16) / (p2 * p2);
      ep::Pearson_VII(p);
      break;
    case 7:
      ep::Shape_Eta(f, p) = st::GAM(a, p);
      break;
    case 9:
    case 10:
    case 13:
      ps.Tof_Params(1) = st::REFS(a, 5, p);
      ps.Tof_Params(2) = st::REFS(a, 6, p);
      ps.Tof_Params(3) = H;
      ps.Tof_Params(4) = st::GAM(a, p);
      ps.Tof_Params(5) = st::Beta1_i(p) + PP(37);
      ps.Tof_Params(6) = st::REFS(a, 4, p);
      quarzel::tof_shapes::Tof_Lorentz_Flag = st::HALFL(a, p) > 0.001f;
      break;
    default:
      break;
  }
  if (npr == 7 || npr == 12) {
    ps.Asym_Params(1) = st::SL_I(a, p) + PP(41);
    ps.Asym_Params(2) = st::DL_I(a, p) + PP(42);
  }
}

}  // namespace

float Phase_Point_Sum(int p, int i, int f, const Structure_Term_Source& source) {
  ep::Peak_Shape_State_Type& ps = ep::Peak_Shape_State;
  const float x = st::TXV(i, p);
  ps.Asym_Params(3) = x;
  // KR packs both ends as last x maxr + first: with maxr = 1000, 45012 means reflections 12 to 45.
  // The value maxr itself marks a point without reflections.
  const int kr = st::KR(i, p);
  const int maxr = st::MaxREFLX;
  if (kr == maxr || maxr <= 0) return 0.0f;
  const int first = kr % maxr, last = (kr / maxr) % maxr;
  ep::Point_First_Refl = first;
  ep::Point_Last_Refl = last;
  if (first <= 0 || last <= 0 || last < first) return 0.0f;

  const float wdt2 = st::Wdt(p) * st::Wdt(p);
  const float zero = st::Pattern_Param(1, p);
  float sum = 0.0f;
  for (int a = first; a <= last; ++a) {
    if (ep::Decode_Reflection(st::IREFS(a, p)).phase != f) continue;
    float f2;
    if (source.match != nullptr) {
      const auto idx = static_cast<std::size_t>(a);
      // An index beyond the end of the list counts as unmatched, like an entry of 0.
      const int m = idx < source.match->size() ? (*source.match)[idx] : 0;
      if (m <= 0) continue;
      f2 = st::FF(m, source.other_pattern);
    } else if (source.tail) {
      // The last maxr rows of the column hold these values: with MaxPOINT = 10000 and maxr = 500,
      // reflection 12 is in row 9512.
      f2 = st::BK(st::MaxPOINT - maxr + a, p);
    } else {
      f2 = st::FF(a, p);
    }
    auto PP = [&](int slot) { return st::Phase_Param(f, slot, p); };
    const int npr = st::Phase_Npr(f, p);
    ps.Current_Phase = f;
    const float P = st::REFS(a, 2, p), H = st::REFS(a, 1, p);
    ps.Fwhm = H;
    bool asym = P <= st::AsyLim(p);
    const float theta = 0.5f * P / RAD;
    const float t1 = std::tan(theta);
    Set_Up_Shape(a, p, f, npr, P, H, t1, source.simulated_setup);

    float X;
    switch (st::Uni(p)) {
      case 0: {
        const float c = st::Perpendicular_Shift_Flag(p) ? std::cos(2.0f * theta) : std::cos(theta);
        X = zero + P + (st::Pattern_Param(3, p) + PP(97)) * std::sin(2.0f * theta) + PP(95) +
            (st::Pattern_Param(2, p) + PP(96)) * c;
        break;
      }
      case 1: {
        asym = false;
        const float d = st::REFS(a, 4, p);
        const int npr10 = source.simulated_setup ? st::Npr(p) : npr;
        // Function 10 takes the tabulated position as it stands; the others add the zeros and the
        // d-squared term.
        X = npr10 == 10 ? P : zero + P + st::Dtt2_Total(p) * d * d + st::Zero_i(p);
        break;
      }
      case 2: {
        const float d = st::REFS(a, 4, p);
        X = zero + P + st::Dtt2_Total(p) / (d * d);
        break;
      }
      default:
        X = zero + P;
        break;
    }
    ps.Asym_Flag = asym ? -1 : 0;
    ps.Asym_Params(4) = X;
    const float delta = x - X;
    ps.Delta = delta;
    // Function 11 has its own width to the right of the peak: with H = 0.1, HALFL = 0.2 and delta
    // = 0.3, q is 2.25 and not 9.
    const float hq = (npr == 11 && delta > 0.0f) ? st::HALFL(a, p) : H;
    const float q = delta * delta / (hq * hq);
    // Both sides are squares, which spares a root and the sign: with Wdt = 8 and H = 0.1 the
    // reflection counts up to 0.8 from its centre.
    if (q > wdt2) continue;

    // At P = 90 the tangent has no finite value; the huge number makes the two terms divided by it
    // vanish.
    const float t2 = std::abs(P - 90.0f) < 1.0e-5f ? 1.0e37f : std::tan(2.0f * theta);
    float A = 1.0f;
    if (asym) {
      float z1 = 0.0f, z2 = 0.0f;
      ep::Gauss_Odd_Terms(delta / H, z1, z2);
      A = 1.0f - (PP(14) * z1 + PP(35) * z2) / t1 - (PP(36) * z1 + PP(37) * z2) / t2;
      // Keeps the contribution from changing sign when the correction exceeds 1.
      if (A <= 0.0f) A = 1.0e-4f;
    }
    const float omega = ep::Profile_Function(p, npr, q, X);
    sum += PP(1) * st::REFS(a, 3, p) * omega * A * f2 * st::CORR(a, p);
  }
  return sum;
}

}  // namespace engine::output
