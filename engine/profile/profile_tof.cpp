// Peak parameters and profile values of time-of-flight patterns.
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
#include "engine/profile/point_reach.h"
#include "engine/profile/point_support.h"
#include "engine/profile/preferred_orientation.h"
#include "engine/profile/profile_tof_ed.h"
#include "engine/profile/profile_values_cw.h"
#include "engine/profile/ring_rows.h"
#include "engine/profile/voigt_widths.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/io.h"
#include "quarzel/profiles/asym_shapes.h"
#include "quarzel/profiles/tof_shapes.h"
#include "quarzel/profiles/tof_state.h"

namespace engine::profile {

namespace st = engine::state;
namespace tof = quarzel::tof_shapes;

namespace {

constexpr int LISTING_UNIT = 7;
// Turns a standard deviation into a FWHM; EIGHT_LN2 is its square, by which a squared FWHM is
// divided to give a variance.
constexpr float FWHM_OF_SIGMA = 2.35482f;  // 2 sqrt(2 ln 2)
constexpr float EIGHT_LN2 = 5.5451775f;

void Listing(const std::string& line) {
  if (Reflection_Lines != nullptr)
    Reflection_Lines->push_back(line);
  else if (plat::io::is_connected(LISTING_UNIT))
    plat::io::write_record(LISTING_UNIT, line);
}

// The alpha and beta parts of the derivatives of profile 10's crossover
// parameters (Xcross, Wcross), which move alpha and beta through the
// switch n as well as the position: per ring slot, the parameter number and
// the entries of the two kinds.
struct Cross_Entry {
  int code = 0;
  float alpha = 0.0f, beta = 0.0f;
};
// Entries 2r and 2r + 1 belong to ring slot r. The vector is shared, unlike the thread_local Row,
// and growing it can move the storage, which invalidates pointers obtained earlier from Cross_Row.
std::vector<Cross_Entry> Cross_Rows;  // 2 per ring slot

}  // namespace

void detail::Size_Cross_Rows() {
  const std::size_t n = 2 * (static_cast<std::size_t>(Ring_Slots()) + 1);
  if (Cross_Rows.size() < n) Cross_Rows.resize(n);
}

namespace {

Cross_Entry* Cross_Row(int r) {
  const std::size_t n = 2 * (static_cast<std::size_t>(Ring_Slots()) + 1);
  if (Cross_Rows.size() < n) Cross_Rows.resize(n);
  return &Cross_Rows[2 * static_cast<std::size_t>(r)];
}

thread_local detail::Factor_Row Row;

// Kinds of factor of the time-of-flight shapes: 1 (the intensity kind),
// the position, alpha, beta, kappa, the Lorentzian and Gaussian widths,
// xi and the strain.
enum Tof_Kind { T_ONE = 1, T_POSITION, T_ALPHA, T_BETA, T_KAPPA, T_LORENTZ, T_GAUSS, T_XI, T_STRAIN, T_END };

// The rules of phase t in pattern p for the factors of value (by kind);
// the first rule of the classification that matches a parameter wins: the
// rules are set from the last to the first.  c is the first slot of a
// special reflection's values, or 0.
void Tof_Rules(detail::Factor_Row& R, int t, int p, int npr, int c, const float (&value)[T_END]) {
  const float f_pos = value[T_POSITION], f_alpha = value[T_ALPHA], f_beta = value[T_BETA];
  const float f_l = value[T_LORENTZ], f_g = value[T_GAUSS];
  if (st::ModS(t) != 0) R.Phase_Slots(t, p, 64, 84, f_pos);
  R.Kvec_Components(t, f_pos);
  R.Phase_Slots(t, p, 6, 11, f_pos);
  if (npr == 10) {
    for (int s = 4; s <= 8; ++s) R.Pattern_Slot(p, s, f_pos);
    R.Phase_Slots(t, p, 61, 61, f_beta);
    R.Phase_Slots(t, p, 63, 63, f_beta);
    R.Phase_Slots(t, p, 60, 60, f_alpha);
    R.Phase_Slots(t, p, 62, 62, f_alpha);
  }
  R.Phase_Slots(t, p, 37, 37, npr == 13 ? value[T_KAPPA] : f_beta);
  R.Phase_Slots(t, p, 36, 36, f_alpha);
  R.Phase_Slots(t, p, 35, 35, f_beta);
  R.Phase_Slots(t, p, 14, 14, f_alpha);
  R.Phase_Slots(t, p, 38, 40, f_pos);
  for (int s = 1; s <= 3; ++s) R.Pattern_Slot(p, s, f_pos);
  R.Phase_Slots(t, p, 51, 59, f_l);
  R.Phase_Slots(t, p, 33, 33, value[T_XI]);
  R.Phase_Slots(t, p, 46, 49, f_l);
  R.Phase_Slots(t, p, 34, 34, f_g);
  R.Phase_Slots(t, p, 18, 32, value[T_STRAIN]);
  if (c > 0) {
    // The order follows the five values of Special_Slots as Peak_Parameters_TOF uses them: sp[0]
    // and sp[3] enter the variance, sp[1] and sp[4] the Lorentzian width, sp[2] the position.
    // Changing one order without the other would pair derivatives with the wrong factor.
    const float g[5] = {f_g, f_l, f_pos, f_g, f_l};
    for (int m = 4; m >= 0; --m) R.Phase_Slots(t, p, c + m, c + m, g[m]);
  }
  R.Phase_Slots(t, p, 3, 5, f_g);
}

// The kinds of phase t in pattern p for n refined parameters: built once
// per prepared reflection set.
thread_local std::vector<detail::Kind_Table> Tof_Kind_Tables;

const detail::Kind_Table& Tof_Kinds(int t, int p, int npr, int n) {
  float kinds[T_END];
  // Passing each kind's own number as its factor makes Tof_Rules yield a table of kinds, so one
  // set of rules serves both the cached and the special case. c is 0 here because special slots
  // vary by reflection.
  for (int m = 0; m < T_END; ++m) kinds[m] = static_cast<float>(m);
  return detail::Kinds_For(Tof_Kind_Tables, static_cast<std::size_t>(t - 1), p, npr, n, Point_Terms_Generation,
                           [&](detail::Factor_Row& R) { Tof_Rules(R, t, p, npr, 0, kinds); });
}

}  // namespace

// Stores what Profile_Values_TOF needs for reflection k: position, widths, alpha, beta, FF, CORR
// and a derivative row. The row holds how the profile quantities move with the parameters, and the
// point routine supplies how the shape moves with those quantities. neg_g and neg_l are set to -1
// or left untouched, so the caller must initialise them.
void Peak_Parameters_TOF(int k, int pattern, int& neg_g, int& neg_l) {
  const int p = pattern;
  detail::Clear_Deriv();
  const int r = Ring_Slot(k);
  Ring_Release(r);
  Cross_Entry* cross = Cross_Row(r);
  // Cleared before the early returns, since the slot may still hold the entries of an earlier
  // reflection.
  cross[0] = cross[1] = Cross_Entry{};
  const Reflection_Identity id = Decode_Reflection(st::IREFS(k, p));
  const int t = id.phase;
  if (t < 1 || t > st::MAX_PHASES) return;
  auto P = [&](int slot) { return st::Phase_Param(t, slot, p); };
  auto T = [&](int slot) { return st::Pattern_Param(slot, p); };
  const int npr = st::Phase_Npr(t, p);

  // Indices with the propagation vector, metric and d-spacing.
  float hv[3];
  int iv = 0;
  float ksign = 1.0f;
  detail::Shifted_Indices(t, st::IHKL(k, p), id.h, id.k, id.l, hv, iv, ksign);
  const Metric_Record q = Phase_Metric(t, p);
  const float Q = detail::Metric_Q(q, hv);
  if (!(Q > 0.0f) || !std::isfinite(Q)) return;
  const float d = 1.0f / std::sqrt(Q);
  const float d2 = d * d, d4 = d2 * d2;

  // Instrumental plus refined values.
  const float sig2 = st::Sig2_i(p) + P(3), sig1 = st::Sig1_i(p) + P(4), sig0 = st::Sig0_i(p) + P(5);
  const float gam2 = st::Gamma2_i(p) + P(46), gam1 = st::Gamma1_i(p) + P(47),
              gam0 = st::Gamma0_i(p) + P(48);
  float a0 = 0.0f, a1 = 0.0f, b0 = 0.0f, b1 = 0.0f, a0t = 0.0f, a1t = 0.0f, b0t = 0.0f, b1t = 0.0f;
  if (npr >= 8) {
    a0 = st::Alpha0_i(p) + P(14);
    a1 = st::Alpha1_i(p) + P(36);
    b0 = st::Beta0_i(p) + P(35);
    b1 = st::Beta1_i(p) + P(37);
    a0t = st::Alpha0t_i(p) + P(60);
    a1t = st::Alpha1t_i(p) + P(62);
    b0t = st::Beta0t_i(p) + P(61);
    b1t = st::Beta1t_i(p) + P(63);
  }
  float sp[5];
  const int c = detail::Special_Slots(k, p, t, sp);

  // Layer broadening.
  float layer = 0.0f;
  const int la = st::Layer_Axis(t);
  if (la >= 1 && la <= 3) {
    // The two other axes, counted from 0: la = 1 gives 1 and 2, la = 3 gives 0 and 1. A reflection
    // along the layer axis itself, such as (2 0 0) for la = 1, gets no layer term, while (2 1 0)
    // does. The sign of the term is lost when it is squared below.
    const int o1 = la % 3, o2 = (la + 1) % 3;
    if (std::lround(hv[o1]) != 0 || std::lround(hv[o2]) != 0) {
      const float rec = st::Phase_Cell_Record(t).Rec_Edges(la);
      layer = st::Dtt1_Total(p) * d * d2 * hv[la - 1] * rec * rec;
    }
  }

  // Microstructure.
  Micro_Derivs der_s{}, der_z{}, der_h{};
  float S = 0.0f, SZ = 0.0f, thkl = 0.0f;
  STRAIN(p, k, hv[0], hv[1], hv[2], t, S, Q, q, &der_s);
  Size_Broadening(p, k, 1, hv[0], hv[1], hv[2], t, SZ, Q, q, &der_z);
  Peak_Shift(p, k, 1, hv[0], hv[1], hv[2], t, d, thkl, Q, q, &der_h);
  const float hss = FWHM_OF_SIGMA * std::sqrt(std::abs(S));
  st::HSS(r) = hss;

  // Position, and alpha and beta.
  const float dtt1 = st::Dtt1_Total(p), dtt2 = st::Dtt2_Total(p);
  const float lambda = T(9) * d;
  float alpha = 0.0f, beta = 0.0f, n = 1.0f, ep = 0.0f, tof_e = 0.0f, tof_t = 0.0f;
  float xc = 0.0f, wc = 0.0f;
  float pos = 0.0f;
  // Derivative of the position with respect to 1/d^2 (the cell entries).
  float dpos_dq = 0.0f;
  switch (npr) {
    case 10: {
      xc = T(7) + st::xcross_i(p);
      wc = T(8) + st::wcross_i(p);
      // n blends two position laws around 1/d = xc. With xc = 1 and wc = 10, d = 0.5 gives u = -10
      // and n near 1, so tof_e holds; d = 2 gives u = 5 and n near 0, so tof_t holds; d = 1 gives
      // n near 0.5.
      const float u = wc * (xc - 1.0f / d);
      n = 0.5f * tof::Erfc_Approx(u);
      ep = tof::Erfc_Deriv(u);
      tof_e = T(1) + st::Zero_i(p) + dtt1 * d;
      tof_t = T(4) + st::Zerot_i(p) + st::Dtt1t_Total(p) * d - st::Dtt2t_Total(p) / d;
      // Unlike in the other profiles, the position already contains the zero shifts and is
      // complete; Profile_Values_TOF adds nothing to it.
      pos = sp[2] + thkl + st::SL_I(k, p) + n * tof_e + (1.0f - n) * tof_t;
      const float g = 0.5f * (tof_e - tof_t) * ep;
      // Chain rule through d = Q^(-1/2), whose slope against Q is -d^3 / 2, or -4 at d = 2. The wc
      // * g / d2 term is the movement of n with d.
      dpos_dq = -0.5f * d * d2 *
                (n * dtt1 + (1.0f - n) * (st::Dtt1t_Total(p) + st::Dtt2t_Total(p) / d2) + wc * g / d2);
      alpha = 1.0f / ((a0t - a1t / d) * (1.0f - n) + (a0 + a1 * d) * n);
      beta = 1.0f / ((b0t - b1t / d) * (1.0f - n) + (b0 + b1 * d) * n);
      break;
    }
    case 9:
      alpha = a0 + a1 / d + st::ALFI(k, p);
      beta = b0 + b1 / d4 + st::BETI(k, p);
      [[fallthrough]];
    case 13:
      // Profile 9 falls through to reach the shared position in case 7, and this test keeps its
      // alpha and beta from being overwritten.
      if (npr == 13) {
        alpha = 1.0f / (a0 + a1 * lambda) + st::ALFI(k, p);
        beta = 1.0f / b0 + st::BETI(k, p);
      }
      [[fallthrough]];
    case 7:
      pos = thkl + st::SL_I(k, p) + sp[2] + dtt1 * d;
      // Includes the slope of dtt2 * d * d although pos omits that term, because
      // Profile_Values_TOF adds it, with the zero shift, to the stored position.
      dpos_dq = -0.5f * d * d2 * (dtt1 + 2.0f * dtt2 * d);
      break;
    default:
      break;
  }
  const bool has_shape = npr == 7 || npr == 9 || npr == 10 || npr == 13;
  if (has_shape) st::REFS(k, 2, p) = pos;

  // Gaussian variance and Lorentzian width.
  const float xi = P(33);
  // A variance, not a squared FWHM, with constant, d^2 and d^4 terms. A constant of 5, a d^2
  // coefficient of 2 and a d^4 coefficient of 0.5 give 5 + 8 + 8 = 21 at d = 2, and a FWHM of
  // about 10.8.
  float s2g = sp[0] + st::GGI(k, p) + sig0 + layer * layer / EIGHT_LN2 + (sp[3] + sig1) * d2 +
              (sig2 + P(34)) * d4 + (1.0f - xi) * (1.0f - xi) * S * d2;
  const float hl_calc = sp[1] + gam0 + st::CCI(k, p) + (gam1 + P(49) + xi * hss) * d +
                        (gam2 + sp[4] + SZ) * d2;
  float hl = hl_calc;
  if (s2g < 0.0f) {
    Listing(plat::fio::format("(a,g12.4,a,i3,a,f12.3,a)",
                              {" => Square of Gaussian-FWHM <0 :", s2g, " for phase no. ", t,
                               " at TOF:", st::REFS(k, 2, p), " Fixing to HG=1.0e-10"}));
    s2g = 1.0E-10f;
    neg_g = -1;
  }
  if (hl < 0.0f) {
    Listing(plat::fio::format("(a,g12.4,a,i3,a,f12.3,a)",
                              {" => Lorentzian-FWHM <0 :", hl, " for phase no. ", t, " at TOF:",
                               st::REFS(k, 2, p), " Fixing to HL=1.0e-10"}));
    hl = 1.0E-10f;
    neg_l = -1;
  }
  st::HALFG(k, p) = s2g;
  st::HALFL(k, p) = hl;
  const float hg = FWHM_OF_SIGMA * std::sqrt(s2g);
  float H = hg, eta = 0.0f;
  // The same limit of 0.001 decides in Profile_Values_TOF, from the stored hl, whether the
  // Lorentzian part is used; a width raised to 1.0E-10 counts as purely Gaussian in both places.
  // The two limits must stay equal.
  if (hl_calc > 0.001f) TCH_Fwhm_Eta(hg, hl, H, eta);
  st::REFS(k, 1, p) = H;
  st::GAM(k, p) = eta;
  st::REFS(k, 4, p) = d;
  st::REFS(k, 5, p) = alpha;
  st::REFS(k, 6, p) = beta;

  // Structure factor and intensity corrections.
  float I = Reflection_Structure_Factor(k, p, t, hv, 0.25f * Q);
  st::FF(k, p) = I;
  const Hkl_Vector hkl{{hv[0], hv[1], hv[2]}};
  Preferred_Orientation_TOF(p, k, t, Q, 0.25f * Q, hkl, q, I, st::N_Refined != 0 ? 1 : 0);
  Ring_Claim(r, k, p);
  if (st::N_Refined <= 0) return;

  const float U = I;
  const detail::Deriv_Entries e(t, p);
  auto add = [&](int slot, float v) { e.Add(slot, v); };
  auto addp = [&](int slot, float v) { e.Addp(slot, v); };

  // Position kind: the sign of the shape's position derivative.
  const float pu = (npr == 7 ? 1.0f : -1.0f) * U;
  if (has_shape) {
    if (npr == 10) {
      const float g = 0.5f * (tof_e - tof_t) * ep;
      addp(1, pu * n);
      addp(2, pu * n * d);
      addp(4, pu * (1.0f - n));
      addp(5, pu * (1.0f - n) * d);
      addp(6, -pu * (1.0f - n) / d);
      addp(7, pu * g * wc);
      addp(8, pu * g * (xc - 1.0f / d));
      // The switch n moves alpha and beta too.
      const float dn_du = 0.5f * ep;
      const float da_dn = -alpha * alpha * ((a0 + a1 * d) - (a0t - a1t / d));
      const float db_dn = -beta * beta * ((b0 + b1 * d) - (b0t - b1t / d));
      const float du[2] = {wc, xc - 1.0f / d};
      for (int m = 0; m < 2; ++m) {
        const float mult = st::Pattern_Param_Mult(7 + m, p);
        cross[m].code = st::Pattern_Param_Code(7 + m, p);
        cross[m].alpha = mult * U * da_dn * dn_du * du[m];
        cross[m].beta = mult * U * db_dn * dn_du * du[m];
      }
    } else {
      addp(1, pu);
      addp(2, pu * d);
      addp(3, pu * d2);
    }
    const float eq = pu * dpos_dq;
    e.Cell(hv, eq);
    e.Kvec(q, hv, iv, ksign, eq);
    if (c > 0) add(c + 2, pu);
    e.Shifts_TOF_ED(der_h, pu);
  }

  // Gaussian variance.
  add(3, d4 * U);
  add(4, d2 * U);
  add(5, U);
  add(34, d4 * U);
  if (c > 0) {
    add(c, U);
    add(c + 3, d2 * U);
  }
  // Lorentzian width.
  add(46, d2 * U);
  add(47, d * U);
  add(48, U);
  add(49, d * U);
  if (c > 0) {
    add(c + 1, U);
    add(c + 4, d2 * U);
  }
  for (int m = 1; m <= 9; ++m) add(50 + m, d2 * U * der_z(m));
  // Strain: derivatives of S, turned into widths by the point routine.
  for (int m = 1; m <= 15; ++m) add(17 + m, d * U * der_s(m));
  add(33, d * U);

  // Alpha and beta.
  switch (npr) {
    case 9:
      add(14, U);
      add(36, U / d);
      add(35, U);
      add(37, U / d4);
      break;
    case 13: {
      // ALFI and BETI are additive, so they are taken off to recover 1 / (a0 + a1 * lambda) and 1
      // / b0, whose slopes against the denominator are minus their squares: a denominator of 4
      // gives -0.0625.
      const float ar = alpha - st::ALFI(k, p), br = beta - st::BETI(k, p);
      add(14, -ar * ar * U);
      add(36, -lambda * ar * ar * U);
      add(35, -br * br * U);
      add(37, U);  // kappa
      break;
    }
    case 10: {
      const float aa = alpha * alpha, bb = beta * beta;
      add(14, -aa * n * U);
      add(36, -aa * n * d * U);
      add(60, -aa * (1.0f - n) * U);
      add(62, aa * (1.0f - n) * U / d);
      add(35, -bb * n * U);
      add(37, -bb * n * d * U);
      add(61, -bb * (1.0f - n) * U);
      add(63, bb * (1.0f - n) * U / d);
      break;
    }
    default:
      break;
  }

  // The row carries the scale.
  const float scale = P(1);
  // The cross entries are kept apart from the row that Close_Row is given with the scale, so they
  // are scaled here.
  for (int m = 0; m < 2; ++m) {
    cross[m].alpha *= scale;
    cross[m].beta *= scale;
  }
  e.Close_Row(r, scale, U);
}

// Adds up the reflections that reach the point and, when derivatives are wanted, turns the shape's
// slopes into factors that multiply the stored rows. A reflection whose slot Peak_Parameters_TOF
// did not claim is skipped.
void Profile_Values_TOF(int i, int p, float x) {
  const int n_ref = st::N_Refined;
  Clear_Point_Derivatives(n_ref);
  float y = 0.0f;
  const int first = Point_First_Refl, last = Point_Last_Refl;
  const bool derivs = std::abs(st::Job(p)) <= 1 && n_ref > 0;
  if (first > 0 && last >= first) {
    for (int j = first; j <= last; ++j) {
      const int r = Ring_Slot(j);
      if (!Ring_Holds(r, j, p)) continue;
      const int t = Decode_Reflection(st::IREFS(j, p)).phase;
      auto P = [&](int slot) { return st::Phase_Param(t, slot, p); };
      const int npr = st::Phase_Npr(t, p);
      const int c = st::SPEC_REF(j, p) ? st::ICOD(j, p) : 0;
      const float s2g = st::HALFG(j, p), hl = st::HALFL(j, p), H = st::REFS(j, 1, p);
      const float eta = st::GAM(j, p), d = st::REFS(j, 4, p);
      const float alpha = st::REFS(j, 5, p), beta = st::REFS(j, 6, p);
      const bool lorentz = hl > 0.001f;
      // Set before the shape call on each pass, since it is shared state and the previous
      // reflection may have left another value.
      tof::Tof_Lorentz_Flag = lorentz;

      // Widths: the total FWHM and eta as functions of HG and HL.
      float dh_dhg = 1.0f, dh_dhl = 0.0f, de_dhg = 0.0f, de_dhl = 0.0f;
      const float hg = FWHM_OF_SIGMA * std::sqrt(s2g);
      if (derivs && lorentz) TCH_Derivatives(hg, hl, H, dh_dhg, dh_dhl, de_dhg, de_dhl);

      // Shape.
      float omega = 0.0f;
      tof::Tof_Shape_Derivs sd{};
      tof::Tof_Shape_Derivs* want = derivs ? &sd : nullptr;
      const float pos = st::Pattern_Param(1, p) + st::Zero_i(p) + st::REFS(j, 2, p) +
                        st::Dtt2_Total(p) * d * d;
      switch (npr) {
        case 10:
          tof::Tof_Peak_Gauss(x - st::REFS(j, 2, p), alpha, beta, H, eta, omega, want);
          break;
        case 9:
          tof::Tof_Peak_Gauss(x - pos, alpha, beta, H, eta, omega, want);
          break;
        case 13: {
          const float kappa = st::Beta1_i(p) + P(37);
          tof::Tof_Peak_Voigt(x - pos, d, alpha, beta, H, eta, kappa, st::Pattern_Param(9, p),
                              omega, want);
          break;
        }
        case 7: {
          float d_sl = 0.0f, d_dl = 0.0f;
          quarzel::asym_shapes::Asym_Pseudo_Voigt(eta, H, 0.0f, 0.0f, x, pos, sd.d_dt, sd.d_fwhm,
                                                  sd.d_eta, d_sl, d_dl, omega, false, false);
          break;
        }
        default:
          continue;  // no shape of time of flight
      }
      const float ck = st::REFS(j, 3, p) * omega;
      y += st::FF(j, p) * st::CORR(j, p) * P(1) * ck;
      engine::lsq::Note_Intensity_Term(j, st::CORR(j, p) * P(1) * ck);
      if (!derivs) continue;

      float f_pos = 0.0f, f_alpha = 0.0f, f_beta = 0.0f, f_l = 0.0f, f_g = 0.0f, f_kappa = 0.0f;
      // The rows are multiplied by ck, which contains omega, so the slopes are divided by it; a
      // vanishing omega leaves the factors at 0.
      if (omega > 1.0E-10f) {
        f_pos = sd.d_dt / omega;
        if (npr != 7) {
          f_alpha = sd.d_alpha / omega;
          f_beta = sd.d_beta / omega;
        }
        f_l = (sd.d_eta * de_dhl + sd.d_fwhm * dh_dhl) / omega;
        // HG is 2.35482 * sqrt(s2g), so its slope against s2g is 2.35482 / (2 sqrt(s2g)), about
        // 0.589 at s2g = 4.
        if (s2g > 0.0f)
          f_g = 0.5f * FWHM_OF_SIGMA * (sd.d_eta * de_dhg + sd.d_fwhm * dh_dhg) /
                (std::sqrt(s2g) * omega);
        if (npr == 13) f_kappa = sd.d_kappa / omega;
      }
      const float sj = st::HSS(r), xi = P(33);
      float f_s = 0.0f, f_xi = 0.0f;
      if (sj >= 1.0E-10f) {
        // The row already has one power of d, enough for the Lorentzian width; the Gaussian
        // variance goes with d^2 and takes the second power here. 2.7725887 is 4 ln 2: the slope
        // of hss against S is 4 ln 2 / hss, about 1.386 at hss = 2.
        f_s = xi * 2.7725887f * f_l / sj + f_g * (1.0f - xi) * (1.0f - xi) * d;
        const float sd2 = sj / FWHM_OF_SIGMA;
        f_xi = sj * f_l - 2.0f * (1.0f - xi) * f_g * sd2 * sd2 * d;
      }

      // The factors by kind: the rules depend on the phase and pattern
      // alone but for a special reflection's own slots.
      const float value[T_END] = {0.0f, 1.0f, f_pos, f_alpha, f_beta, f_kappa, f_l, f_g, f_xi, f_s};
      if (c == 0) {
        const detail::Kind_Table& kt = Tof_Kinds(t, p, npr, n_ref);
        detail::Apply_Kinds(kt, value, r, ck);
        if (detail::Has_Slot_Terms(r)) detail::Apply_Kind_Terms(kt, value, r, ck);
      } else {
        // Slots c to c + 4 belong to this reflection, so the cached table of the phase cannot
        // serve; the rules run again on the factors themselves.
        Row.Start(n_ref, detail::Has_Slot_Terms(r));
        Tof_Rules(Row, t, p, npr, c, value);
        Row.Apply_With_Terms(r, ck);
      }
      if (npr == 10) {
        const Cross_Entry* cross = Cross_Row(r);
        for (int m = 0; m < 2; ++m) {
          const int code = cross[m].code;
          // The position part of these two parameters is already in the main row, so this adds the
          // alpha and beta parts alone. The range test skips a code of 0 and codes beyond n_ref.
          if (code > 0 && code <= n_ref)
            st::DERIV(code) += (cross[m].alpha * f_alpha + cross[m].beta * f_beta) * ck;
        }
      }
    }
  }
  Point_Tail(i, p, x, y);
}

}  // namespace engine::profile
