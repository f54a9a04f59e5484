// Peak parameters and profile values of energy-dispersive patterns.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/lsq/matching_step.h"
#include "engine/profile/derivative_chain.h"
#include "engine/profile/derivative_entries.h"
#include "engine/profile/metric_record.h"
#include "engine/profile/microstructure.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/profile/peak_shape_state.h"
#include "engine/profile/peak_shapes.h"
#include "engine/profile/point_reach.h"
#include "engine/profile/point_support.h"
#include "engine/profile/preferred_orientation.h"
#include "engine/profile/profile_tof_ed.h"
#include "engine/profile/profile_values_cw.h"
#include "engine/profile/voigt_widths.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/io.h"

namespace engine::profile {

namespace st = engine::state;

namespace {

constexpr int LISTING_UNIT = 7;

void Listing(const std::string& line) {
  // Warnings go to Reflection_Lines when it is set, otherwise to the listing unit if that is
  // connected; with neither, the line is dropped.
  if (Reflection_Lines != nullptr)
    Reflection_Lines->push_back(line);
  else if (plat::io::is_connected(LISTING_UNIT))
    plat::io::write_record(LISTING_UNIT, line);
}

// Shapes whose eta (or Pearson VII exponent) this path takes from Shape1.
bool Reads_Shape1(int npr) {
  // Profile 7 is left out because its eta comes from GAM, which Peak_Parameters_ED stores per
  // reflection. The list must agree with the eta entries written to slots 17 and 15.
  return npr == 4 || npr == 5 || npr == 6 || npr == 11 || npr == 12;
}

// Kinds of factor of the energy-dispersive shapes other than 7: 1 (the
// intensity kind), the position, the width and eta.  The first rule that
// matches a parameter wins: the rules are set from the last to the first.
enum Ed_Kind { E_ONE = 1, E_POSITION, E_WIDTH, E_ETA, E_END };

thread_local std::vector<detail::Kind_Table> Ed_Kind_Tables;

const detail::Kind_Table& Ed_Kinds(int t, int p, int npr, int n) {
  return detail::Kinds_For(Ed_Kind_Tables, static_cast<std::size_t>(t - 1), p, npr, n, Point_Terms_Generation,
                           [&](detail::Factor_Row& R) {
                             // The row is filled with kind numbers in place of factor values. Call
                             // order sets precedence: a parameter coded on both a width slot and a
                             // position slot ends as position, since those rules run later.
                             const float pos = E_POSITION, w = E_WIDTH, eta = E_ETA;
                             R.Phase_Slots(t, p, 3, 5, w);
                             R.Phase_Slots(t, p, 18, 32, w);
                             R.Phase_Slots(t, p, 34, 34, w);
                             R.Phase_Slots(t, p, 43, 45, w);
                             for (int slot = 1; slot <= 3; ++slot) R.Pattern_Slot(p, slot, pos);
                             R.Phase_Slots(t, p, 38, 40, pos);
                             R.Phase_Slots(t, p, 95, 97, pos);
                             if (st::ModS(t) != 0) R.Phase_Slots(t, p, 64, 84, pos);
                             R.Phase_Slots(t, p, 6, 11, pos);
                             R.Kvec_Components(t, pos);
                             if (Reads_Shape1(npr)) R.Phase_Slots(t, p, 17, 17, eta);
                             if (npr == 5) R.Phase_Slots(t, p, 15, 15, eta);
                           });
}

}  // namespace

// Fills the reflection's position, widths, FF and CORR and its derivative row, which
// Profile_Values_ED reads later for the points. neg_g and neg_l are set to -1 when a width had to
// be raised and are otherwise left untouched, so the caller must initialise them.
void Peak_Parameters_ED(int k, int pattern, int& neg_g, int& neg_l) {
  const int p = pattern;
  detail::Clear_Deriv();
  const int r = Ring_Slot(k);
  // Released first and claimed again once the intensity is ready: an early return below leaves the
  // slot unclaimed, and Profile_Values_ED skips such a reflection through Ring_Holds.
  Ring_Release(r);
  const Reflection_Identity id = Decode_Reflection(st::IREFS(k, p));
  const int t = id.phase;
  if (t < 1 || t > st::MAX_PHASES || st::Contrib(t, p) == 0) return;
  const int wl = id.wavelength == 2 ? 2 : 1;
  auto P = [&](int slot) { return st::Phase_Param(t, slot, p); };
  const int npr = st::Phase_Npr(t, p);

  float hv[3];
  int iv = 0;
  float ksign = 1.0f;
  detail::Shifted_Indices(t, st::IHKL(k, p), id.h, id.k, id.l, hv, iv, ksign);
  const Metric_Record q = Phase_Metric(t, p);
  const float Q = detail::Metric_Q(q, hv);
  // Written as a negation so that a NaN is rejected as well as zero and negative values; the
  // square root and the divisions below need a positive finite Q.
  if (!(Q > 0.0f) || !std::isfinite(Q)) return;
  const float d = 1.0f / std::sqrt(Q);
  const float s = 1.0f / d;
  const float dtt1 = st::Dtt1_Total(p), dtt2 = st::Dtt2_Total(p);
  // Linear part of the energy: with dtt1 = 10 and Q = 0.25, d = 2, s = 0.5 and en = 5. The zero
  // shift and the dtt2 term are added in Profile_Values_ED.
  const float en = dtt1 * s;
  st::TANN(r) = en;

  Micro_Derivs der_s{}, der_z{}, der_h{};
  float S = 0.0f, SZ = 0.0f, thkl = 0.0f;
  STRAIN(p, k, hv[0], hv[1], hv[2], t, S, Q, q, &der_s);
  Size_Broadening(p, k, wl, hv[0], hv[1], hv[2], t, SZ, Q, q, &der_z);
  Peak_Shift(p, k, wl, hv[0], hv[1], hv[2], t, s, thkl, Q, q, &der_h);

  const float xi = P(33);
  // For profile 7 the strain is shared by xi: with S = 0.04 and xi = 0.5 the Gaussian part gets
  // 0.25 * 0.04 = 0.01 and the Lorentzian slope 0.5 * 0.2 = 0.1. Other profiles put the whole S
  // into the squared width.
  float sg = S, xp = 0.0f, yp = 0.0f;
  const float sroot = std::sqrt(std::abs(S));
  if (npr == 7) {
    st::HSS(r) = sroot;
    sg = (1.0f - xi) * (1.0f - xi) * S;
    xp = P(15) + xi * sroot;
    yp = P(16) + SZ;
  }
  const float pos = thkl + en;
  st::REFS(k, 2, p) = pos;
  st::REFS(k, 4, p) = d;

  // This is a squared FWHM, quadratic in the energy: constant terms of 1, P(4) = 0.5, P(3) + sg =
  // 0.01 and en = 10 give 1 + 5 + 1 = 7, so HALFG becomes about 2.65. HALFG holds a width here,
  // whereas the time-of-flight routine stores a variance in it.
  const float hg2 = st::GGI(k, p) + P(5) + P(34) + P(4) * en + (P(3) + sg) * en * en;
  if (hg2 < 0.0f) {
    st::HALFG(k, p) = 1.0E-10f;
    neg_g = -1;
    Listing(plat::fio::format("(a,f10.4,a,i3,a)", {" => Square of FWHM(G) < 0 at 2theta: ", pos,
                                                     " for phase no. ", t,
                                                     " -> Fixing to HG=1.0e-10"}));
  } else {
    st::HALFG(k, p) = std::sqrt(hg2);
  }
  float H = st::HALFG(k, p);
  if (npr == 7) {
    float hl = xp * en + st::CCI(k, p) + yp;
    if (hl < 0.0f) {
      hl = 1.0E-10f;
      neg_l = -1;
      Listing(plat::fio::format("(a,f10.4,a,i3,a)", {" => Lorentzian FWHM < 0 at Energy: ", pos,
                                                       " for phase no. ", t,
                                                       " -> Fixing to HL=1.0e-10"}));
    }
    st::HALFL(k, p) = hl;
    float eta = 0.0f;
    TCH_Fwhm_Eta(st::HALFG(k, p), hl, H, eta);
    st::GAM(k, p) = eta;
  }
  st::REFS(k, 1, p) = H;

  float J = Reflection_Structure_Factor(k, p, t, hv, 0.25f * Q);
  // FF must be stored before the correction, because Preferred_Orientation multiplies J by CORR
  // and the point routine applies CORR to FF itself. The derivative entries below use the
  // corrected J.
  st::FF(k, p) = J;
  const Hkl_Vector hkl{{hv[0], hv[1], hv[2]}};
  Preferred_Orientation(p, k, t, Q, 0.25f * Q, hkl, q, J, st::N_Refined != 0 ? 1 : 0);
  Ring_Claim(r, k, p);
  if (st::N_Refined <= 0) return;

  const detail::Deriv_Entries e(t, p);
  auto add = [&](int slot, float v) { e.Add(slot, v); };
  auto addp = [&](int slot, float v) { e.Addp(slot, v); };
  e.Shifts_TOF_ED(der_h, J);
  add(3, en * en * J);
  add(4, en * J);
  add(5, J);
  add(34, J);
  if (npr == 7) {
    for (int m = 1; m <= 15; ++m) add(17 + m, 0.5f * en * J * der_s(m));
    add(33, sroot * en * J);
    add(15, J);
    add(16, J);
    if (st::Size_Model(t) != 0 || st::Str(t) == 2 || st::Str(t) == 3)
      for (int m = 1; m <= 9; ++m) add(50 + m, J * der_z(m));
  } else {
    for (int m = 1; m <= 15; ++m) add(17 + m, en * en * J * der_s(m));
    if (Reads_Shape1(npr)) add(17, J);
    if (npr == 5) add(15, pos * J);  // eta moves by the stored position per unit
  }
  addp(1, J);
  addp(2, s * J);
  addp(3, s * s * J);
  // The position against 1/d^2; the profile-7 chain takes half of it.
  const float eq = J * (0.5f * dtt1 * d + dtt2) * (npr == 7 ? 2.0f : 1.0f);
  e.Cell(hv, eq);
  e.Kvec(q, hv, iv, ksign, eq);

  e.Close_Row(r, P(1), J);
}

void Profile_Values_ED(int i, int p, float x) {
  Peak_Shape_State_Type& ps = Peak_Shape_State;
  const int n_ref = st::N_Refined;
  Clear_Point_Derivatives(n_ref);
  ps.Asym_Params(3) = x;
  float y = 0.0f;
  const int first = Point_First_Refl, last = Point_Last_Refl;
  // s below is (delta / H) squared, so the cut lies Wdt full widths from the peak: Wdt = 6 and H =
  // 0.5 drop a reflection more than 3 away from x.
  const float wdt2 = st::Wdt(p) * st::Wdt(p);
  const bool derivs = std::abs(st::Job(p)) <= 1 && n_ref > 0;
  if (first > 0 && last >= first) {
    for (int j = first; j <= last; ++j) {
      const int r = Ring_Slot(j);
      if (!Ring_Holds(r, j, p)) continue;
      const int t = Decode_Reflection(st::IREFS(j, p)).phase;
      auto P = [&](int slot) { return st::Phase_Param(t, slot, p); };
      const int npr = st::Phase_Npr(t, p);
      ps.Current_Phase = t;
      const int flags = (st::Size_Model(t) == 0 && st::Str(t) < 2) ? 1 : 0;
      const float H = st::REFS(j, 1, p), d = st::REFS(j, 4, p);
      ps.Fwhm = H;
      // The stored position lacks the zero shift and the quadratic term, which are added here: 0.1
      // + 5 + 0.4 / 4 = 5.2 for d = 2. Storing them in REFS as well would count them twice.
      const float eh = st::Pattern_Param(1, p) + st::REFS(j, 2, p) + st::Dtt2_Total(p) / (d * d);
      ps.Asym_Params(4) = eh;
      const float delta = x - eh;
      ps.Delta = delta;
      // Shape inputs: the axial divergence is off, eta from the reflection
      // (7), from Shape1 and the position (5), or Shape1.
      ps.Asym_Flag = 0;
      ps.Asym_Params(1) = 0.0f;
      ps.Asym_Params(2) = 0.0f;
      if (npr == 7) {
        Shape_Eta(t, p) = st::GAM(j, p);
      } else if (npr == 5) {
        Shape_Eta(t, p) = P(17) + P(15) * st::REFS(j, 2, p);
      } else if (Reads_Shape1(npr)) {
        Shape_Eta(t, p) = P(17);
        Shape_Eta_Right(t, p) = P(17);
        ps.Fwhm_Right = H;
        ps.Tri_X = ps.Tri_Y = ps.Tri_D = 0.0f;
        // Runs after the exponent and Current_Phase are set; the eta factor below reads
        // Pearson_Constants of this phase and pattern.
        if (npr == 6) Pearson_VII(p);
      }
      const float s = delta * delta / (H * H);
      if (s > wdt2) continue;
      const float omega = Profile_Function(p, npr, s, eh);
      const float ck = omega * st::REFS(j, 3, p);
      y += st::FF(j, p) * ck * st::CORR(j, p) * P(1);
      engine::lsq::Note_Intensity_Term(j, ck * st::CORR(j, p) * P(1));
      if (!derivs) continue;
      if (npr == 7) {
        Peak_Value_Derivs(p, j, r, 0, ck, omega, 0.0f, 0.0f, 1.0f, flags);
        continue;
      }
      float f_pos = 0.0f, f_w = 0.0f, f_eta = 0.0f;
      if (npr == 12) {
        if (omega > 0.0f) {
          f_pos = ps.Asym_Params(5) / omega;
          f_w = ps.Asym_Params(6) / (2.0f * H * omega);
          f_eta = ps.Asym_Params(7) / omega;
        }
      } else {
        const float dx = ps.Shape_Dx;
        // These are slopes divided by omega, since ck already carries omega. f_w is per unit of H
        // squared, to match entries such as en * en * J: with H = 2, s = 0.25 and dx = 1 it is
        // (0.5 - 1) / 8 = -0.0625.
        f_pos = 2.0f * dx * delta / (H * H);
        f_w = (2.0f * dx * s - 1.0f) / (2.0f * H * H);
        if (npr == 6) {
          const Pearson_Constants_Type& pc = Pearson_Constants(t, p);
          const float v = 1.0f + pc.Slope * s;
          f_eta = pc.Dlog_Norm - std::log(v) + pc.Exp_Term * s / v;
        } else if (Reads_Shape1(npr) && omega > 0.0f) {
          f_eta = Pseudo_Voigt_Deta(s) / (H * omega);
        }
      }
      // The factors by kind, and the kinds of the phase's parameters.
      const float value[E_END] = {0.0f, 1.0f, f_pos, f_w, f_eta};
      const detail::Kind_Table& kt = Ed_Kinds(t, p, npr, n_ref);
      detail::Apply_Kinds(kt, value, r, ck);
      if (detail::Has_Slot_Terms(r)) detail::Apply_Kind_Terms(kt, value, r, ck);
    }
  }
  // Called even when no reflection reaches the point.
  Point_Tail(i, p, x, y);
}

}  // namespace engine::profile
