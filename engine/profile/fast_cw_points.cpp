// Per-point routines of the fast constant-wavelength paths: the shape of
// each reflection at the point, the factor of each peak-quantity kind and
// one multiply-add per non-zero entry of the reflection's row.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/lsq/matching_step.h"
#include "engine/profile/derivative_chain.h"
#include "engine/profile/fast_cw_paths.h"
#include "engine/profile/other_profile_paths.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/profile/peak_shape_state.h"
#include "engine/profile/peak_shapes.h"
#include "engine/profile/point_support.h"
#include "engine/profile/profile_values_cw.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "quarzel/profiles/asym_shapes.h"

namespace engine::profile {

namespace st = engine::state;

namespace {

using namespace detail;

// d ln A/dH and d ln A/dP of the asymmetry factor A of the point.
void Asym_Logs(int t, int p, int r, float A, float& ah, float& ap) {
  const Peak_Shape_State_Type& ps = Peak_Shape_State;
  ah = ap = 0.0f;
  // A factor at or below 1.0E-4 gives zero slopes, so the floor set in Reflection_At_Point
  // contributes nothing, and a caller can pass A = 0 to ask for zeros.
  if (ps.Asym_Flag == 0 || !(A > 1.0E-4f) || ps.Fwhm == 0.0f) return;
  const float h = ps.Fwhm;
  const float slope = Asym_Sum_Slope(t, p, ps.Delta / h, st::TANN(r), st::TANN2(r));
  // A is 1 minus a sum in D/H, and D falls as the position P rises, so both slopes come out with a
  // plus sign. With slope 0.2, D 0.1, H 0.2 and A 0.9, ah is 0.02 / 0.036 = 0.56 and ap is 0.2 /
  // 0.18 = 1.11.
  ah = slope * ps.Delta / (h * h * A);
  ap = slope / (h * A);
}

// Adds the reflection's row to DERIV, visiting just the parameters listed in the slot. The index
// and kind vectors run in parallel, and the factor array must have a value for each kind that the
// slot lists.
void Apply(const Fast_Slot& slot, const float (&f)[K_COUNT], int r, float c) {
  const std::size_t n = slot.index.size();
  for (std::size_t m = 0; m < n; ++m) {
    const int k = slot.index[m];
    st::DERIV(k) += st::DERSTO(r, k) * c * f[slot.kind[m]];
  }
  // Extra entries come in pairs that undo the row's choice of kind. If a term of 3 sits in a
  // parameter whose own factor is 2 but belongs to a kind with factor 5, the row gives 6 and the
  // pair adds 15 - 6, leaving 15.
  for (const Fast_Slot::Extra& x : slot.extra) st::DERIV(x.index) += x.value * c * f[x.kind];
}

// Factors of a Thompson-Cox-Hastings reflection from the five derivatives
// of the axial-divergence shape (in Asym_Params) and the width rule.
void Tch_Factors(int k, int p, int t, int r, const Fast_Slot& slot, float omega, float A,
                 float (&f)[K_COUNT]) {
  const Peak_Shape_State_Type& ps = Peak_Shape_State;
  float ah, ap;
  Asym_Logs(t, p, r, A, ah, ap);
  const float hg = st::HALFG(k, p);
  // Entries 5 to 9 are written by Axial_Shape when it is called with derivs set, so that call must
  // come first, for the same reflection and point.
  const float d_pos = ps.Asym_Params(5), d_fwhm = ps.Asym_Params(6), d_eta = ps.Asym_Params(7);
  const float gl = (slot.de_dhl * d_eta + slot.dh_dhl * d_fwhm) / omega + slot.dh_dhl * ah;
  // The division by HG is there because the Gaussian row entries are slopes of HG squared, and dHG
  // = d(HG^2) / (2 HG). The missing half is applied in K_WIDTH, and for the strain it is already
  // in the row.
  const float gg =
      hg > 0.0f ? ((slot.de_dhg * d_eta + slot.dh_dhg * d_fwhm) / omega + slot.dh_dhg * ah) / hg : 0.0f;
  const float root = st::HSS(r);
  const float gs = root > 0.0f ? gl / root : 0.0f;
  const float xi = st::Phase_Param(t, 33, p);
  const float tn = st::TANN(r);
  const float fp = d_pos / omega + ap;
  // Dividing by g_scale and l_scale takes out the width slopes that the simple path has already
  // multiplied into its row. A zero scale means the row entries are zero too, so the factor is set
  // to 0 instead of dividing.
  f[K_WIDTH] = slot.g_scale != 0.0f ? 0.5f * gg / slot.g_scale : 0.0f;
  f[K_LOR] = slot.l_scale != 0.0f ? gl / slot.l_scale : 0.0f;
  f[K_X] = slot.l_scale != 0.0f ? gl * slot.x_factor / slot.l_scale : 0.0f;
  // Strain enters both widths: as xi times its root in HL, and as (1 - xi)^2 times its value in HG
  // squared. The row holds the common part 0.5 tan(theta), which is why only the Gaussian term has
  // a further tangent here.
  f[K_STRAIN] = xi * gs + gg * tn * (1.0f - xi) * (1.0f - xi);
  f[K_LORSTR] = (xi - 1.0f) * root * gg * tn + gl;
  f[K_POS] = fp;
  // The cell entries are built from G, which is twice the slope of 2theta with respect to Q, hence
  // the half.
  f[K_CELL] = 0.5f * fp;
  f[K_SL] = ps.Asym_Params(8) / omega;
  f[K_DL] = ps.Asym_Params(9) / omega;
}

// Must run before the reflections of a point are summed, since Apply only adds to DERIV. It also
// puts x where the axial-divergence state expects it.
void Start_Point(float x) {
  const int n_ref = st::N_Refined;
  Clear_Point_Derivatives(n_ref);
  Peak_Shape_State.Asym_Params(3) = x;
}

// Sets the shape state of reflection k for the point: returns false when
// the point lies beyond the profile range.  Gives the odd terms and A.
bool Reflection_At_Point(int k, int p, int t, int r, const Fast_Slot& slot, float x, float& u, float& fa,
                         float& fb, float& A, bool& a_free) {
  Peak_Shape_State_Type& ps = Peak_Shape_State;
  ps.Current_Phase = t;
  const float H = st::REFS(k, 1, p);
  ps.Fwhm = H;
  ps.Asym_Flag = st::REFS(k, 2, p) <= st::AsyLim(p) ? -1 : 0;
  ps.Asym_Params(4) = slot.pos;
  const float D = x - slot.pos;
  ps.Delta = D;
  // u is the squared distance in units of the full width, so the cut lies Wdt widths to each side:
  // with H = 0.2 and Wdt = 8 the reflection counts up to 1.6 from its position. On a false return
  // A, fa, fb and a_free are not set and must not be read.
  u = D * D / (H * H);
  const float wdt = st::Wdt(p);
  if (u > wdt * wdt) return false;
  A = 1.0f;
  fa = fb = 0.0f;
  a_free = true;
  if (ps.Asym_Flag != 0) {
    auto P = [&](int s) { return st::Phase_Param(t, s, p); };
    Gauss_Odd_Terms(D / H, fa, fb);
    const float S = (P(14) * fa + P(35) * fb) / st::TANN(r) + (P(36) * fa + P(37) * fb) / st::TANN2(r);
    A = 1.0f - S;
    // The floor keeps the intensity positive and the later divisions by A finite. a_free tells the
    // caller that A no longer follows the asymmetry parameters.
    if (A <= 0.0f) {
      A = 1.0E-4f;
      a_free = false;
    }
  }
  return true;
}

// Axial-divergence peaks prepared once for all their points.  Reflection k
// uses entry k modulo the pool's size, which grows to the number of
// reflections that reach one point; an entry whose key differs from the
// peak asked for is prepared again, so sharing never changes a value.
thread_local std::vector<quarzel::asym_shapes::Asym_Peak_Table> Peak_Tables(1);

// The size is a power of two so that Axial_Shape can find an entry with a bit mask: 5 overlapping
// reflections give 8 entries. Consecutive reflections then have separate entries as long as no
// more than 4096 overlap.
void Size_Peak_Tables(int first, int last) {
  const int overlap = std::clamp(last - first + 1, 1, 4096);
  const std::size_t want = std::bit_ceil(static_cast<std::size_t>(overlap));
  if (Peak_Tables.size() < want) Peak_Tables.resize(want);
}

// Relies on Start_Point for entry 3, and on Reflection_At_Point for entry 4, the width and the
// asymmetry flag. Eta and the width are handed over at evaluation and are not in the key, so a
// prepared peak serves while position, S/L, D/L and the two flags stay the same.
float Axial_Shape(int k, int p, int t, float eta, float x, bool aux, bool derivs) {
  namespace as = quarzel::asym_shapes;
  Peak_Shape_State_Type& ps = Peak_Shape_State;
  auto& a = ps.Asym_Params;
  a(1) = st::SL_I(k, p) + st::Phase_Param(t, 41, p);
  a(2) = st::DL_I(k, p) + st::Phase_Param(t, 42, p);
  if (aux) a(2) = 0.0f;
  const bool use_asym = ps.Asym_Flag != 0;
  as::Asym_Peak_Table& peak = Peak_Tables[static_cast<std::size_t>(k) & (Peak_Tables.size() - 1)];
  if (!as::Asym_Peak_Holds(peak, a(4), a(1), a(2), use_asym, aux))
    as::Asym_Peak_Prepare(peak, a(4), a(1), a(2), use_asym, aux);
  // On this branch entries 5 to 9 keep whatever an earlier call left there, so callers read them
  // only when derivs is set.
  if (!derivs) return as::Asym_Pseudo_Voigt_Peak_Value(peak, eta, ps.Fwhm, x);
  float value = 0.0f;
  as::Asym_Pseudo_Voigt_Peak(peak, eta, ps.Fwhm, x, a(5), a(6), a(7), a(8), a(9), value);
  return value;
}

}  // namespace

// Sums the contributions of the reflections that reach the point and, when derivatives are wanted,
// turns each stored row into DERIV additions. The reflection terms must have been prepared in the
// ring beforehand.
void Profile_Point_Simple(int i, int p, float x) {
  Peak_Shape_State_Type& ps = Peak_Shape_State;
  Start_Point(x);
  ps.Asym_Aux = 0;
  float y = 0.0f;
  const int first = Point_First_Refl, last = Point_Last_Refl;
  const bool derivs = std::abs(st::Job(p)) <= 1 && st::N_Refined > 0;
  Size_Peak_Tables(first, last);
  for (int k = first; first > 0 && k <= last; ++k) {
    const int r = Ring_Slot(k);
    // A slot can be empty or belong to another reflection, for example when the terms routine
    // returned before claiming it. Such a reflection adds nothing.
    if (!Ring_Holds(r, k, p)) continue;
    const Fast_Slot& slot = Fast_Ring(r);
    const int t = slot.phase;
    const int npr = st::Phase_Npr(t, p);
    float u, fa, fb, A;
    bool a_free;
    // eta without the strain term: Shape1 + X 2theta, or the TCH value.
    const float eta = npr == 7 ? st::GAM(k, p)
                               : st::Phase_Param(t, 17, p) + st::Phase_Param(t, 15, p) * st::REFS(k, 2, p);
    Shape_Eta(t, p) = eta;
    if (!Reflection_At_Point(k, p, t, r, slot, x, u, fa, fb, A, a_free)) continue;
    const float H = ps.Fwhm;
    float om;
    ps.Shape_Dx = 0.0f;
    if (npr == 5) {
      const float v = Pseudo_Voigt_Value(eta, u);
      if (derivs) ps.Shape_Dx = Pseudo_Voigt_Dx(eta, u) / v;
      om = v / H;
    } else if (npr == 7 || npr == 12) {
      om = Axial_Shape(k, p, t, eta, x, false, derivs);
    } else {
      st::Stop_Warning(" Illegal profile function request", 1);
      return;
    }
    const float c = st::REFS(k, 3, p) * om * A;
    y += st::FF(k, p) * st::CORR(k, p) * c * st::Phase_Param(t, 1, p);
    // The structure factor F^2 is left out of this term, unlike in the sum above.
    engine::lsq::Note_Intensity_Term(k, st::CORR(k, p) * c * st::Phase_Param(t, 1, p));
    if (!derivs) continue;
    float f[K_COUNT];
    for (float& v : f) v = 1.0f;
    f[K_ZERO] = 0.0f;
    if (npr == 5) {
      float ah, ap;
      // Passing 0 for a floored A makes Asym_Logs return zeros, in line with the zero K_A1 and
      // K_A2 factors below.
      Asym_Logs(t, p, r, a_free ? A : 0.0f, ah, ap);
      // Slope of ln(shape A) with respect to H squared, which is what the width entries of the row
      // refer to. The signs take Shape_Dx as minus the logarithmic slope of the shape in u, and
      // the -1 comes from the 1/H in front of the shape.
      const float gw = (2.0f * ps.Shape_Dx * u - 1.0f) / (2.0f * H * H) + ah / (2.0f * H);
      const float gp = 2.0f * ps.Delta * ps.Shape_Dx / (H * H) + ap;
      f[K_WIDTH] = gw;
      f[K_POS] = gp;
      f[K_CELL] = 0.5f * gp;
      f[K_A1] = a_free ? fa / A : 0.0f;
      f[K_A2] = a_free ? fb / A : 0.0f;
      f[K_ETA] = Pseudo_Voigt_Deta(u) / (H * om);
    } else if (npr == 12) {
      // The intensity has already been added, so a tiny value only loses its derivatives; this
      // keeps the divisions by om and A below from blowing up.
      if (!(om * A > 1.0E-10f)) continue;
      float ah, ap;
      Asym_Logs(t, p, r, A, ah, ap);
      f[K_WIDTH] = H != 0.0f ? (ps.Asym_Params(6) / om + ah) * 0.5f / H : 0.0f;
      f[K_ETA] = ps.Asym_Params(7) / om;
      f[K_POS] = ps.Asym_Params(5) / om + ap;
      f[K_CELL] = 0.5f * f[K_POS];
      f[K_SL] = ps.Asym_Params(8) / om;
      f[K_DL] = ps.Asym_Params(9) / om;
      f[K_A1] = fa / A;
      f[K_A2] = fb / A;
    } else {
      if (!(om * A > 1.0E-6f)) continue;
      Tch_Factors(k, p, t, r, slot, om, A, f);
      f[K_A1] = fa / A;
      f[K_A2] = fb / A;
    }
    Apply(slot, f, r, c);
  }
  Point_Tail(i, p, x, y);
}

// Follows the same steps as the simple routine, with the axial-divergence shape for each
// reflection and eta taken from GAM, where the terms routine stored it.
void Profile_Point_General(int i, int p, float x) {
  Peak_Shape_State_Type& ps = Peak_Shape_State;
  Start_Point(x);
  float y = 0.0f;
  const int first = Point_First_Refl, last = Point_Last_Refl;
  const bool derivs = std::abs(st::Job(p)) <= 1 && st::N_Refined > 0;
  Size_Peak_Tables(first, last);
  for (int k = first; first > 0 && k <= last; ++k) {
    const int r = Ring_Slot(k);
    if (!Ring_Holds(r, k, p)) continue;
    const Fast_Slot& slot = Fast_Ring(r);
    const int t = slot.phase;
    float u, fa, fb, A;
    bool a_free;
    if (!Reflection_At_Point(k, p, t, r, slot, x, u, fa, fb, A, a_free)) continue;
    // The asymmetry arguments are taken as sum and difference only for a
    // reflection whose D/L vanishes.
    const bool aux = st::DL_I(k, p) + st::Phase_Param(t, 42, p) < 1.0E-5f;
    ps.Asym_Aux = aux ? 1 : 0;
    const float om = Axial_Shape(k, p, t, st::GAM(k, p), x, aux, derivs);
    // The flag is cleared again at once so that it holds for this one shape evaluation and does
    // not carry over to the next reflection.
    ps.Asym_Aux = 0;
    const float c = st::REFS(k, 3, p) * om * A;
    y += st::FF(k, p) * st::CORR(k, p) * c * st::Phase_Param(t, 1, p);
    engine::lsq::Note_Intensity_Term(k, st::CORR(k, p) * c * st::Phase_Param(t, 1, p));
    if (!derivs || !(om * A > 1.0E-6f)) continue;
    float f[K_COUNT];
    for (float& v : f) v = 1.0f;
    f[K_ZERO] = 0.0f;
    Tch_Factors(k, p, t, r, slot, om, A, f);
    f[K_A1] = fa / A;
    f[K_A2] = fb / A;
    Apply(slot, f, r, c);
  }
  Point_Tail(i, p, x, y);
}

}  // namespace engine::profile
