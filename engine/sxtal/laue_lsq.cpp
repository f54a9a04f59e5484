// The Laue least squares: one structure factor per unique reflection, reused
// for every observation assigned to it, the corrections of each observation
// and the contributions of the closing observations of each group to the
// normal equations; the twin-domain variant that works on the observation
// slots directly; and the calculation without derivatives.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/output/reflection_lists.h"
#include "engine/profile/extinction.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/crystal_strfac.h"
#include "engine/strfac/group_strfac.h"
#include "engine/strfac/magnetic_strfac.h"
#include "engine/strfac/tls_groups.h"
#include "engine/sxtal/intensities.h"
#include "engine/sxtal/intensity_fit.h"
#include "engine/sxtal/laue_intensities.h"
#include "engine/sxtal/magnetic_domains.h"

namespace engine::sxtal {

namespace st = engine::state;
namespace sf = engine::strfac;
namespace ep = engine::profile;

// The helpers of this file, apart from those of the sources compiled with it.
namespace laue_lsq {
namespace {

// Clamped so that the phase loops below stay inside the tables dimensioned by MAX_PHASES, such as
// Laue_Unique and ratio, whatever Nph holds.
int Phases() { return std::clamp(st::Nph, 0, st::MAX_PHASES); }

// Number of atoms in the phases before t, handed to the structure-factor routines as their offset:
// with Nat = 4, 3, 5 phase 3 gets 7 and phase 1 gets 0.
int Atom_Offset(int t) {
  int offset = 0;
  for (int q = 1; q < t; ++q) offset += st::Nat(q);
  return offset;
}

// The loops over DERIV, A and the stored derivative rows run to this length, so it is cut to the
// upper bound of DERIV. Without an allocated DERIV it is 0 and those loops do nothing.
int Deriv_Length(int n_par) {
  return std::clamp(n_par, 0, st::DERIV.allocated() ? static_cast<int>(st::DERIV.ubound()) : 0);
}

// Needed before each structure factor, because the routines add to DERIV: what an earlier
// reflection left there would otherwise enter the derivatives of the next one.
void Zero_Deriv(int n) {
  for (int i = 1; i <= n; ++i) st::DERIV(i) = 0.0f;
}

// The magnetic parts occupy the last MaxREFLX entries of a BK column: with MaxPOINT 1000 and
// MaxREFLX 300, slot 1 maps to 701 and slot 300 to 1000. A MaxPOINT below MaxREFLX gives low slots
// an index of 0 or less, which Tail_Ok rejects.
int Tail_Index(int e) { return st::MaxPOINT - st::MaxREFLX + e; }
bool Tail_Ok(int e, int p) {
  const int i = Tail_Index(e);
  return st::BK.allocated() && i >= 1 && i <= st::BK.extent(1) && p <= st::BK.extent(2);
}

void Store_Tail(int p, int e, float m) {
  if (!Tail_Ok(e, p)) {
    st::Stop_Warning(plat::fio::format("(a,i8,a,i8,a)",
                                       {" The magnetic parts of the integrated intensities need MaxPOINT (",
                                        st::MaxPOINT, ") >= MaxREFLX (", st::MaxREFLX, "): increase MaxPOINT"}),
                     1);
    // Keeps the store below from using an index outside BK if Stop_Warning comes back.
    return;
  }
  st::BK(Tail_Index(e), p) = m;
}

// The scattering vector of indices h with propagation vector ivk of phase t.
Laue_Vector Scattering_Vector(int t, const Laue_Hkl& h, int ivk) {
  Laue_Vector v{{static_cast<float>(h(1)), static_cast<float>(h(2)), static_cast<float>(h(3))}};
  // An ivk outside this range, 0 for a fundamental reflection included, leaves the plain indices.
  // Nvk is taken by magnitude, so a negative count selects its vectors as well.
  if (ivk >= 1 && ivk <= std::min(std::abs(st::Nvk(t)), st::MAX_KVECTORS))
    for (int i = 1; i <= 3; ++i) v(i) += st::Kvec(i, ivk, t);
  return v;
}

// (sin(theta)/lambda)^2 of h in the phase's reciprocal metric (Cell_A to
// Cell_F of the pattern).
float Stl2(int t, int p, const Laue_Vector& h) {
  // Summed in double precision: the cross terms of an oblique cell cancel.
  auto c = [&](int slot) { return double{st::Phase_Param(t, slot, p)}; };
  const double h1 = h(1), h2 = h(2), h3 = h(3);
  // The cross terms carry no factor 2, so slots 9 to 11 must already hold the doubled products.
  // For a cubic cell of edge 4, slots 6 to 8 are 0.0625 and (2 0 0) gives 0.25 x 0.0625 x 4 =
  // 0.0625, that is sin(theta)/lambda = 0.25 and d = 2.
  return static_cast<float>(0.25 * (c(6) * h1 * h1 + c(7) * h2 * h2 + c(8) * h3 * h3 +
                                    c(9) * h2 * h3 + c(10) * h1 * h3 + c(11) * h1 * h2));
}

struct Slot_Reflection {
  Laue_Hkl hkl{};
  Laue_Vector hr{};
  float s2 = 0.0f;
  int ivk = 0;
};

Slot_Reflection Of_Slot(int t, int e, int p) {
  Slot_Reflection r;
  const auto id = engine::output::Unpack_Reflection(st::IREFS(e, p));
  r.hkl = Laue_Hkl{{id.h, id.k, id.l}};
  r.ivk = st::IHKL(e, p);
  r.hr = Scattering_Vector(t, r.hkl, r.ivk);
  // Computed from the current cell parameters, not read from REFS, so it follows a cell that
  // changes between passes.
  r.s2 = Stl2(t, p, r.hr);
  return r;
}

int Unique_Of(int e, int p) {
  if (e < 1 || e > st::KR.extent(1) || p > st::KR.extent(2)) return 0;
  return st::KR(e, p);
}

// Unique reflection u computed with u as its slot: its structure-factor
// values and magnetic part go to observation slot e.
void Copy_Unique_Values(int p, int u, int e) {
  // Slot u must hold the results of the current pass, so the structure factor of u has to be
  // computed first. The Fourier records later read these values by observation slot, not by unique
  // reflection.
  st::ASFA(e, p) = st::ASFA(u, p);
  st::BSFA(e, p) = st::BSFA(u, p);
  st::PHASEN(e, p) = st::PHASEN(u, p);
  if (Tail_Ok(u, p) && Tail_Ok(e, p)) st::BK(Tail_Index(e), p) = st::BK(Tail_Index(u), p);
}

// The group rule: the observation in slot e closes the group (fitted when
// it is observed) unless its observed value is negative.
template <typename Fit>
void Close_Group(int p, int t, int e, float& S, std::vector<float>& A, Fit fit) {
  // The slots are walked from the highest down, so a group's closing slot is the lowest one. With
  // FOBS -1, -1, 50 met in that order and calculated parts 10, 20, 30, the first two only add to
  // S, and the third is fitted as 50 against 60. The fit must run before the reset, since it reads
  // S and A.
  const float fo = st::FOBS(e, p);
  if (fo >= st::RMub(t, p) * st::SIGM(e, p)) {
    fit();
    S = 0.0f;
    std::fill(A.begin(), A.end(), 0.0f);
  } else if (fo >= 0.0f) {
    // A weak observation is not fitted, but its sums are still cleared; otherwise its calculated
    // part would be counted in the next group.
    S = 0.0f;
    std::fill(A.begin(), A.end(), 0.0f);
  }
}

// Called once after the loops of a pass, so that a warning raised by many observations gives a
// single line.
void Send_Pending_Warning() {
  if (ep::Extinction_Warning_Flag) st::Write_Line(ep::Extinction_Warning_Line);
}

}  // namespace
}  // namespace laue_lsq

// ---- Structure factor ---------------------------------------------------------------

void Laue_Reflection_Strfac(int p, int u, int t, const Laue_Hkl& hkl, const Laue_Vector& hr, float s2, float& f2,
                            int ivk) {
  Clear_Domain_Results();
  const int nsym = st::Nsym(t), nat = st::Nat(t), offset = laue_lsq::Atom_Offset(t), cen = st::Cen(t);
  Moment_Call call;
  call.pattern = p;
  call.slot = u;
  call.phase = t;
  call.nsym = nsym;
  call.nat = nat;
  call.offset = offset;
  call.cen = cen;
  call.h = hr;
  call.s2 = s2;
  call.ivk = ivk;
  const Evaluation_Rules rules{};
  // A lambda, so that the magnetic evaluation runs only in the branches that ask for it. It reads
  // call by reference, which must be filled before it is used.
  auto magnetic = [&] { return Magnetic_Evaluation(call, Moment_Routine_Of(t, true), rules); };
  float m = 0.0f;
  bool tail = false;
  switch (st::Jbt(t)) {
    case 0:
      sf::StrFac_Crystal_Models(p, u, t, nsym, nat, offset, cen, hr, s2, f2);
      break;
    case 4: case -4:
      sf::RBG_TLS_Structure_Factor(p, u, t, nsym, nat, offset, cen, hr, s2, f2);
      break;
    case 5: case -5:
      sf::StrFac_Magnetic_Jbt5(p, u, t, nat, offset, hkl, hr, s2, m, ivk);
      f2 = m;
      tail = true;
      break;
    case 6: case -6:
      sf::StrFac_Mode_Models(p, u, t, nsym, nat, offset, cen, hr, s2, f2);
      break;
    case 1: case -1:
      m = magnetic();
      f2 = m;
      tail = true;
      break;
    case 10: case -10:
      tail = true;
      if (ivk == 0) {
        const bool moments = (st::MagMat(t) > 0 && st::Nvk(t) == 0) || st::Magnetic_Below_Flag(t) == 1;
        f2 = Crystal_With_Moments(call, Moment_Routine_Of(t, true), rules, true, moments, m) + m;
      } else {
        // A satellite has no nuclear part, so its whole F2 is the magnetic one.
        m = magnetic();
        f2 = m;
      }
      break;
    default:
      break;
  }
  // Only the magnetic phase types set tail; for the others the BK entry of slot u stays as it was.
  if (tail) laue_lsq::Store_Tail(p, u, m);
  // Limited to the first cycle, so that later cycles do not write the same reflections again.
  if (Domain_Set_Of(t) != nullptr && st::Hkl(p) == 10 && st::ICYCLE == 1) Write_Domain_Record(t, hr, m);
}

// ---- Least squares ------------------------------------------------------------------

void Laue_Intensities_LSQ(int p, int n_par) {
  n_par = laue_lsq::Deriv_Length(n_par);
  for (int e = 1; e <= st::FF.extent(1); ++e) st::FF(e, p) = 0.0f;
  // Makes the index t - 1 valid for each phase even when no unique lists were built; a phase with
  // an empty list is then skipped below.
  if (Laue_Unique.size() < static_cast<std::size_t>(st::MAX_PHASES)) Laue_Unique.resize(st::MAX_PHASES);
  std::vector<float> A(static_cast<std::size_t>(n_par), 0.0f);
  const auto np = static_cast<std::size_t>(n_par);
  for (int t = 1; t <= laue_lsq::Phases(); ++t) {
    if (st::Contrib(t, p) == 0) continue;
    Laue_Unique_List& list = Laue_Unique[static_cast<std::size_t>(t - 1)];
    const int nu = list.Count();
    if (nu == 0) continue;
    const int first = First_Intensity_Slot(t, p), last = Last_Intensity_Slot(t, p);

    // The structure factors of the measured unique reflections.
    std::vector<float> work(static_cast<std::size_t>(nu) * np, 0.0f);
    std::vector<Laue_Vector> hr(static_cast<std::size_t>(nu));
    for (int u = 1; u <= nu; ++u) {
      const auto iu = static_cast<std::size_t>(u - 1);
      hr[iu] = laue_lsq::Scattering_Vector(t, list.H[iu], list.Ivk[iu]);
      // No observation refers to an unmeasured reflection, so its structure factor is not needed;
      // its row of work stays 0 and its F2 keeps the earlier value.
      if (!list.Measured[iu]) continue;
      laue_lsq::Zero_Deriv(n_par);
      float f2 = 0.0f;
      Laue_Reflection_Strfac(p, u, t, list.H[iu], hr[iu], list.S[iu] * list.S[iu], f2, list.Ivk[iu]);
      list.F2[iu] = f2;
      // One row of np derivatives per unique reflection: with np = 20, parameter 5 of reflection 3
      // goes to 2 x 20 + 4 = 44. The rows are needed because DERIV is overwritten by the next
      // reflection.
      for (int q = 1; q <= n_par; ++q) work[iu * np + static_cast<std::size_t>(q - 1)] = st::DERIV(q);
    }

    // The observations.
    Laue_Observations.assign(static_cast<std::size_t>(std::max(0, last - first + 1)), Laue_Observation{});
    int m = 0;
    float S = 0.0f;
    std::fill(A.begin(), A.end(), 0.0f);
    for (int e = last; e >= first; --e) {
      laue_lsq::Zero_Deriv(n_par);
      const int u = laue_lsq::Unique_Of(e, p);
      const int cod = st::ICOD(e, p);
      float icalc = 0.0f;
      // An observation left out adds 0 to S but still passes through Close_Group, so that its
      // group ends at the closing slot.
      if (u < 1 || u > nu || cod == 0) {
        st::FF(e, p) = 0.0f;
        st::CORR(e, p) = 1.0f;
      } else {
        const auto iu = static_cast<std::size_t>(u - 1);
        ++m;
        const int k = std::abs(cod);
        const float c = Twin_Scale(t, k, p);
        const float lambda = st::REFS(e, 5, p);
        Laue_Observations[static_cast<std::size_t>(m - 1)].Lambda = lambda;
        const float f2c = list.F2[iu];
        // From here DERIV holds relative derivatives, to which the corrections and the twin scale
        // add their own terms; the product with icalc below makes them absolute. With dF2 = 10, F2
        // = 200, CORR = 1.5 and scale 2, 0.05 x 600 = 30 = 2 x 1.5 x 10. An F2 near 0 would
        // overflow the quotient, so its derivatives stay 0.
        if (f2c >= 1.0e-10f)
          for (int q = 1; q <= n_par; ++q) st::DERIV(q) = work[iu * np + static_cast<std::size_t>(q - 1)] / f2c;
        Laue_Corrections(p, e, t, hr[iu], list.S[iu], lambda, f2c, m);
        icalc = st::CORR(e, p) * c * f2c;
        // The relative derivative of a scale c is 1/c, for example 4 for c = 0.25, and is taken as
        // 0 when c vanishes. A code beyond n_par has no place in the derivative vector.
        if (k >= 1 && k <= 24 && Twin_Scale_Code(t, k, p) <= n_par)
          st::Add_Slot_Derivative(Twin_Scale_Code(t, k, p), Twin_Scale_Mult(t, k, p), c < 1.0e-15f ? 0.0f : 1.0f / c);
        for (int q = 1; q <= n_par; ++q) A[static_cast<std::size_t>(q - 1)] += st::DERIV(q) * icalc;
        st::FF(e, p) = f2c;
        laue_lsq::Copy_Unique_Values(p, u, e);
      }
      S += icalc;
      laue_lsq::Close_Group(p, t, e, S, A, [&] { detail::Fit_Observation(p, t, e, S, A, n_par); });
    }
    // Cut to the m observations used, because Correction_File writes one line for each entry of
    // the list.
    Laue_Obs_Count = m;
    Laue_Observations.resize(static_cast<std::size_t>(m));
  }
  laue_lsq::Send_Pending_Warning();
}

// Each observation gets its own structure factor, computed directly in slot e, so there is no
// unique list and nothing to copy. Extinction_Correction takes the place of Laue_Corrections here.
void Laue_Intensities_LSQ_Alt(int p, int n_par) {
  n_par = laue_lsq::Deriv_Length(n_par);
  for (int e = 1; e <= st::FF.extent(1); ++e) st::FF(e, p) = 0.0f;
  std::vector<float> A(static_cast<std::size_t>(n_par), 0.0f);
  for (int t = 1; t <= laue_lsq::Phases(); ++t) {
    if (st::Contrib(t, p) == 0 || st::Nobs_Phase(t, p) <= 0) continue;
    const int first = First_Intensity_Slot(t, p), last = Last_Intensity_Slot(t, p);
    // A phase without domains has the fraction 1.
    const detail::Scale_Model scale(t, p, true);
    float S = 0.0f;
    std::fill(A.begin(), A.end(), 0.0f);
    for (int e = last; e >= first; --e) {
      laue_lsq::Zero_Deriv(n_par);
      const int cod = st::ICOD(e, p);
      float icalc = 0.0f;
      if (cod == 0) {
        st::FF(e, p) = 0.0f;
        st::CORR(e, p) = 1.0f;
      } else {
        const laue_lsq::Slot_Reflection r = laue_lsq::Of_Slot(t, e, p);
        float f2 = 0.0f;
        Laue_Reflection_Strfac(p, e, t, r.hkl, r.hr, r.s2, f2, r.ivk);
        st::FF(e, p) = f2;
        const int d = std::abs(cod);
        const float g = scale.Scale(d);
        // Only a phase with Jtyp -1 uses the wavelength recorded for each observation; the others
        // share the phase's single value.
        const float lambda = st::Jtyp(t, p) == -1 ? st::REFS(e, 5, p) : st::Lambda(t, p);
        ep::Extinction_Correction(p, e, t, r.hr, r.s2, lambda);
        // DERIV is absolute here, unlike in Laue_Intensities_LSQ: with dF2 = 10, g = 0.5 and CORR
        // = 0.8 the sum A receives 4. The scale derivatives are added only after this product,
        // since they are taken with respect to the fractions and must not be multiplied by g.
        for (int q = 1; q <= n_par; ++q) st::DERIV(q) *= g;
        scale.Derivatives(d, f2, n_par);
        for (int q = 1; q <= n_par; ++q) A[static_cast<std::size_t>(q - 1)] += st::DERIV(q) * st::CORR(e, p);
        icalc = g * f2 * st::CORR(e, p);
      }
      S += icalc;
      laue_lsq::Close_Group(p, t, e, S, A, [&] { detail::Fit_Observation(p, t, e, S, A, n_par); });
    }
  }
  laue_lsq::Send_Pending_Warning();
}

void Laue_Intensities_Calc(int p, plat::FVec<float, st::MAX_PHASES>& ratio) {
  // The derivatives are not used, but the structure-factor routines still add to DERIV, so it is
  // cleared for each slot.
  const int nd = laue_lsq::Deriv_Length(st::N_Refined);
  std::vector<float> none;
  for (int t = 1; t <= laue_lsq::Phases(); ++t) {
    if (!(std::abs(st::Irf(t, p)) == 4 || st::Cry == 4)) continue;
    const int first = First_Intensity_Slot(t, p), last = Last_Intensity_Slot(t, p);
    double O = 0.0, K = 0.0;
    float S = 0.0f;
    for (int e = last; e >= first; --e) {
      laue_lsq::Zero_Deriv(nd);
      const int cod = st::ICOD(e, p);
      float icalc = 0.0f;
      if (cod == 0) {
        st::FF(e, p) = 0.0f;
        st::CORR(e, p) = 1.0f;
      } else {
        const laue_lsq::Slot_Reflection r = laue_lsq::Of_Slot(t, e, p);
        float f2 = 0.0f;
        Laue_Reflection_Strfac(p, e, t, r.hkl, r.hr, r.s2, f2, r.ivk);
        st::FF(e, p) = f2;
        ep::Extinction_Correction(p, e, t, r.hr, r.s2, st::REFS(e, 5, p));
        icalc = Twin_Scale(t, std::abs(cod), p) * f2 * st::CORR(e, p);
      }
      S += icalc;
      const float fo = st::FOBS(e, p);
      // Runs before Close_Group resets S, so K receives the full sum of the group. Weak groups
      // enter neither sum, which keeps O and K over the same observations.
      laue_lsq::Close_Group(p, t, e, S, none, [&] {
        K += S;
        O += fo;
      });
    }
    // Stays 0 when no group was strong enough to count or the calculated sum is not positive.
    ratio(t) = K > 0.0 ? static_cast<float>(O / K) : 0.0f;
  }
  laue_lsq::Send_Pending_Warning();
}

}  // namespace engine::sxtal
