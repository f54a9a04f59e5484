// The single-crystal simulation: the calculated intensity of every
// observation of a pattern, without derivatives, from the per-atom tables of
// the fast structure factors.
#include <algorithm>
#include <cstdlib>

#include "engine/profile/extinction.h"
#include "engine/search/fast_strfac.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/flipping_ratio.h"
#include "engine/strfac/magnetic_strfac.h"
#include "engine/strfac/rigid_groups.h"
#include "engine/sxtal/intensities.h"
#include "engine/sxtal/intensity_fit.h"
#include "engine/sxtal/magnetic_domains.h"

namespace engine::sxtal {

namespace st = engine::state;
namespace sf = engine::strfac;
namespace es = engine::search;

// The helpers of this file, apart from those of the sources compiled with it.
namespace simulate_single_crystal {
namespace {

// Sums the atom counts of the phases before t, so phase 1 gives 0; with counts 3 and 5 for the
// first two phases, phase 3 gets 8.
int Atom_Offset(int t) {
  int offset = 0;
  for (int q = 1; q < t; ++q) offset += st::Nat(q);
  return offset;
}

// Keeps m in the last MaxREFLX places of column p of BK: slot MaxREFLX lands on MaxPOINT, slot 1
// on MaxPOINT - MaxREFLX + 1. A slot that falls outside the array is dropped silently.
void Store_Tail(int p, int e, float m) {
  const int i = st::MaxPOINT - st::MaxREFLX + e;
  if (i >= 1 && i <= st::BK.extent(1)) st::BK(i, p) = m;
}

}  // namespace
}  // namespace simulate_single_crystal

// For each accepted phase, fills the per-atom table once, then takes the slots from last to first:
// unpack the indices, pick the routine by Jbt, store the result in FF, and correct for extinction.
void Simulate_Single_Crystal(int p) {
  if (p < 1 || p > st::MAX_PATTERNS) return;
  Clear_Domain_Results();
  for (int t = 1; t <= std::clamp(st::Nph, 0, st::MAX_PHASES); ++t) {
    if (std::abs(st::Irf(t, p)) != 4 && st::Cry != 4) continue;
    const int first = First_Intensity_Slot(t, p), last = Last_Intensity_Slot(t, p);
    if (last < first) continue;
    const int offset = simulate_single_crystal::Atom_Offset(t), nat = st::Nat(t), nsym = st::Nsym(t), cen = st::Cen(t);
    auto c = [&](int slot) { return st::Phase_Param(t, slot, p); };
    plat::FMat<float, 3, 3> metric{};
    // Only the diagonal and upper triangle are set; the lower triangle stays zero. The
    // off-diagonal terms therefore carry the whole cross coefficient, as in the sum for s2.
    metric(1, 1) = c(6), metric(2, 2) = c(7), metric(3, 3) = c(8);
    metric(2, 3) = c(9), metric(1, 3) = c(10), metric(1, 2) = c(11);
    // Must come before the slot loop, whose fast routines work from these tables. The bounds go in
    // as last, then first.
    es::Fill_Atom_Reflection_Table(p, t, offset, last, first, metric);
    float lambda = st::Lambda(t, p);
    const int jbt = st::Jbt(t);
    const bool flip_mixed = std::abs(jbt) == 10 && st::Itypdata(t, p) == 2;
    const bool l2 = Lambda2_Active(t, p);
    int companion = 0;
    for (int e = last; e >= first; --e) {
      // Each index is a byte biased by 128, giving -128 to 127; the sign of the packed word is no
      // part of them. For example (1 0 -2) is packed as bytes 129, 128, 126, that is 8487038.
      const long a = std::labs(static_cast<long>(st::IREFS(e, p)));
      plat::FVec<int, 3> hkl{{static_cast<int>((a >> 16) & 255) - 128, static_cast<int>((a >> 8) & 255) - 128,
                              static_cast<int>(a & 255) - 128}};
      Real3 hr{{static_cast<float>(hkl(1)), static_cast<float>(hkl(2)), static_cast<float>(hkl(3))}};
      const int ivk = st::IHKL(e, p);
      // hkl keeps the integer indices while hr gains the propagation vector; an ivk of 0 or out of
      // range leaves the two equal.
      if (ivk >= 1 && ivk <= std::min(st::Nvk(t), st::MAX_KVECTORS))
        for (int i = 1; i <= 3; ++i) hr(i) += st::Kvec(i, ivk, t);
      // A quarter of the quadratic form in hr: with c(6) = 0.04, (2 0 0) gives 0.16 / 4 = 0.04.
      const float s2 = (c(6) * hr(1) * hr(1) + c(7) * hr(2) * hr(2) + c(8) * hr(3) * hr(3) + c(9) * hr(2) * hr(3) +
                        c(10) * hr(1) * hr(3) + c(11) * hr(1) * hr(2)) /
                       4.0f;
      Moment_Call call;
      call.pattern = p, call.slot = e, call.phase = t, call.nsym = nsym, call.nat = nat, call.offset = offset,
      call.cen = cen, call.h = hr, call.s2 = s2;
      float I = 0.0f, m = 0.0f;
      bool tail = false;
      switch (jbt) {
        case 0: es::StrFac_F2_Fast(p, last, e, t, nsym, nat, offset, cen, hr, s2, I); break;
        case 4: case -4: sf::RBG_Structure_Factor(p, e, t, nsym, nat, offset, cen, hr, s2, I); break;
        case 6: case -6: es::StrFac_F2_Fast_Modes(p, last, e, t, nsym, nat, offset, cen, hr, s2, I); break;
        case 5: case -5:
          sf::StrFac_Magnetic_Jbt5(p, e, t, nat, offset, hkl, hr, s2, m);
          I = m;
          tail = true;
          break;
        case 1: case -1:
          m = Magnetic_Evaluation(call, Moment_Routine_Of(t, true), Evaluation_Rules{});
          I = m;
          tail = true;
          break;
        case 10: case -10:
          if (st::Itypdata(t, p) == 2) {
            sf::Form_Factor_SF_Terms(p, e, t, nsym, nat, offset, cen, hr, s2, I);
          } else if (ivk == 0) {
            es::StrFac_F2_Fast(p, last, e, t, nsym, nat, offset, cen, hr, s2, I);
            // The magnetic part joins the nuclear one only when the phase has no propagation
            // vectors; otherwise a reflection with ivk 0 stays purely nuclear.
            if (st::MagMat(t) > 0 && st::Nvk(t) == 0) {
              m = Magnetic_Evaluation(call, st::Isy(t) == -2 ? Moment_Routine::Basis : Moment_Routine::Fourier,
                                      {.domains = true, .two_arm = false, .chiral_partners = false,
                                       .population_derivatives = false});
              I += m;
              tail = true;
            }
          } else {
            m = Magnetic_Evaluation(call, Moment_Routine_Of(t, true), Evaluation_Rules{});
            I = m;
            tail = true;
          }
          break;
        default:
          // No routine for the type: nothing calculated.
          break;
      }
      // Stored for every type, so an unhandled one leaves 0 and not an earlier value. It precedes
      // the extinction call, which is given the slot and not I.
      st::FF(e, p) = I;
      if (tail) simulate_single_crystal::Store_Tail(p, e, m);
      if (!flip_mixed) {
        // With Jtyp -1 each reflection brings its own wavelength; otherwise the phase's value
        // holds throughout.
        if (st::Jtyp(t, p) == -1) lambda = st::REFS(e, 5, p);
        engine::profile::Extinction_Correction(p, e, t, hr, s2, lambda);
      }
      // The lambda/2 companions that the listing reads, in its order.
      if (l2 && st::IWW(e, p) != 0)
        detail::Lambda2_Companion(p, e, Companion_Slot(p, ++companion), t, hkl, hr, lambda);
      // Written in cycle 1 only; m is still 0 here for types without a magnetic part.
      if (Domain_Set_Of(t) != nullptr && st::Hkl(p) == 10 && st::ICYCLE == 1) Write_Domain_Record(t, hr, m);
    }
  }
  // Tested after all phases, so the warning appears at most once per call.
  if (engine::profile::Extinction_Warning_Flag) st::Write_Line(engine::profile::Extinction_Warning_Line);
}

}  // namespace engine::sxtal
