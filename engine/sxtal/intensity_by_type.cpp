// The calculated intensity of one integrated-intensity reflection by the
// phase type, and the layout of the blocks of observations.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/state/integrated_tables.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/crystal_strfac.h"
#include "engine/strfac/flipping_ratio.h"
#include "engine/strfac/group_strfac.h"
#include "engine/strfac/magnetic_strfac.h"
#include "engine/strfac/tls_groups.h"
#include "engine/sxtal/intensities.h"
#include "engine/sxtal/magnetic_domains.h"
#include "platform/fio.h"

namespace engine::sxtal {

namespace st = engine::state;
namespace sf = engine::strfac;

// ---- Block layout --------------------------------------------------------------------

namespace {

// Nph is held to the dimension of the phase tables, so the loops below cannot index past them, and
// a negative count gives no phases.
int Phases() { return std::clamp(st::Nph, 0, st::MAX_PHASES); }

// The phase slot of twin-domain place j (1 to 24).
int Twin_Slot(int j) {
  // Places 1 to 5 keep their number, 6 goes to slot 12, 7 to 21 go to 20 to 34, and 22 to 24 go to
  // 36 to 38. The gaps matter: slots 6 to 11 hold the coefficients Stl2 reads, and slot 35 holds
  // the lambda/2 fraction.
  if (j <= 5) return j;
  if (j == 6) return 12;
  if (j <= 21) return j + 13;
  return j + 14;
}

int Checked_Twin_Slot(int t, int j) {
  // Domain 0 shares slot 1 with domain 1. The range is tested here because Twin_Slot has no check
  // of its own.
  if (j == 0) return 1;
  if (j < 0 || j > 24)
    st::Stop_Warning(plat::fio::format("(a,i6,a,i3,a)", {" Twin-domain number ", j, " of phase ", t,
                                                          " outside 0 to 24 in the integrated intensities"}),
                     1);
  return Twin_Slot(j);
}

}  // namespace

// Blocks are stacked downwards, so the sum includes phase t itself. With MaxREFLX 1000 and phases
// of 30 and 20 observations, phase 1 starts at 971 and phase 2 at 951. The max keeps the result at
// 1 or above when the counts exceed MaxREFLX.
int First_Intensity_Slot(int t, int p) {
  int sum = 0;
  for (int q = 1; q <= t && q <= st::MAX_PHASES; ++q) sum += st::Nobs_Phase(q, p);
  return std::max(st::MaxREFLX - sum, 0) + 1;
}

// A phase without observations gets a last slot one below its first, so a loop from last down to
// first does not run.
int Last_Intensity_Slot(int t, int p) { return First_Intensity_Slot(t, p) - 1 + st::Nobs_Phase(t, p); }

int Intensity_Slots_Total(int p) {
  int sum = 0;
  for (int q = 1; q <= Phases(); ++q) sum += st::Nobs_Phase(q, p);
  return sum;
}

int Companion_Slot(int p, int c) {
  const int total = Intensity_Slots_Total(p);
  // With MaxREFLX 1000 and 50 observations in all, companion 1 goes to slot 949, below the lowest
  // block, which starts at 951.
  const int m = st::MaxREFLX - total - c;
  // Starts above every slot, so if no phase has observations only the lower bound can fail. Empty
  // phases are skipped because they occupy no slot.
  int lowest = st::MaxREFLX + 1;
  for (int q = 1; q <= Phases(); ++q)
    if (st::Nobs_Phase(q, p) > 0) lowest = std::min(lowest, First_Intensity_Slot(q, p));
  if (m < 1 || m >= lowest)
    st::Stop_Warning(plat::fio::format("(a,i8,a,i8,a,i8,a)",
                                       {" No room for the lambda/2 companion", c, " of pattern", p,
                                        ": increase MaxREFLX (now", st::MaxREFLX, ")"}),
                     1);
  return m;
}

// Value, code and multiplier are read through the same slot mapping, so the three belong to one
// parameter for a given j.
float Twin_Scale(int t, int j, int p) { return st::Phase_Param(t, Checked_Twin_Slot(t, j), p); }
int Twin_Scale_Code(int t, int j, int p) { return st::Phase_Param_Code(t, Checked_Twin_Slot(t, j), p); }
float Twin_Scale_Mult(int t, int j, int p) { return st::Phase_Param_Mult(t, Checked_Twin_Slot(t, j), p); }

// ---- Calculated intensity of one reflection ------------------------------------------

namespace {

void Store_Tail(int p, int e, float m) {
  const int i = st::MaxPOINT - st::MaxREFLX + e;
  // When MaxPOINT is smaller than MaxREFLX, low reflection slots would map to an index below 1;
  // the test comes before the write to BK.
  if (i < 1 || i > st::BK.extent(1)) {
    st::Stop_Warning(plat::fio::format("(a,i8,a,i8,a)",
                                       {" The magnetic parts of the integrated intensities need MaxPOINT (",
                                        st::MaxPOINT, ") >= MaxREFLX (", st::MaxREFLX, "): increase MaxPOINT"}),
                     1);
    return;
  }
  st::BK(i, p) = m;
}

bool Flag_Set(const plat::FArray<int, 2>& flags, int k, int t) {
  // The bounds are tested before the element is read, so a k outside the table counts as not set.
  return k >= flags.lbound(1) && k <= flags.ubound(1) && flags(k, t) == 1;
}

}  // namespace

void Reflection_Intensity_By_Type(int p, int e, int t, int nsym, int nat, int offset, int cen,
                                  const plat::FVec<int, 3>& hkl, const plat::FVec<float, 3>& hr,
                                  float s2, float& intensity) {
  // Done ahead of the switch for every phase type, including those that evaluate no moments, since
  // a domain record may still be written at the end.
  Clear_Domain_Results();
  Moment_Call call;
  call.pattern = p;
  call.slot = e;
  call.phase = t;
  call.nsym = nsym;
  call.nat = nat;
  call.offset = offset;
  call.cen = cen;
  call.h = hr;
  call.s2 = s2;
  const Evaluation_Rules full{};
  float result = 0.0f, m = 0.0f;
  // A case that computes a magnetic part sets both m and tail; the store then happens once, after
  // the switch.
  bool tail = false;
  auto crystal = [&] {
    float n = 0.0f;
    sf::StrFac_Crystal_Models(p, e, t, nsym, nat, offset, cen, hr, s2, n);
    return n;
  };
  const int jbt = st::Jbt(t);
  switch (jbt) {
    case 0:
      result = crystal();
      break;
    case 4: case -4:
      sf::RBG_TLS_Structure_Factor(p, e, t, nsym, nat, offset, cen, hr, s2, result);
      break;
    case 6:
      sf::StrFac_Mode_Models(p, e, t, nsym, nat, offset, cen, hr, s2, result);
      break;
    case 1: case -1:
      m = Magnetic_Evaluation(call, Moment_Routine_Of(t, true), full);
      result = m;
      tail = true;
      break;
    case 5: case -5:
      sf::StrFac_Magnetic_Jbt5(p, e, t, nat, offset, hkl, hr, s2, m);
      result = m;
      tail = true;
      break;
    case -6: {
      float n = 0.0f;
      // The magnetic part is the return value and the other part comes back through n, so one call
      // supplies both terms of the sum.
      m = Magnetic_Evaluation(call, Moment_Routine::Mode_Magnetic,
                              {.domains = true, .two_arm = false, .chiral_partners = false,
                               .population_derivatives = true},
                              &n);
      result = n + m;
      tail = true;
      break;
    }
    case 10: case -10:
      // Tested first, since the result is then a ratio rather than an intensity: tail stays false
      // and nothing is written to BK.
      if (st::Itypdata(t, p) == 2) {
        sf::Form_Factor_SF_Terms(p, e, t, nsym, nat, offset, cen, hr, s2, result);
      } else if (st::Isy(t) == 2) {
        float n = 0.0f;
        m = Magnetic_Evaluation(call, Moment_Routine::Group_Magnetic,
                                {.domains = true, .two_arm = false, .chiral_partners = false,
                                 .population_derivatives = false},
                                &n);
        result = n + m;
        tail = true;
      } else if (st::IHKL(e, p) == 0) {
        // For a reflection without a propagation vector index, moments count only if the phase has
        // magnetic atoms and no propagation vectors, or if its Magnetic_Below_Flag is 1. The same
        // flag decides whether the tail is stored.
        const bool magnetic = (st::MagMat(t) > 0 && st::Nvk(t) == 0) || st::Magnetic_Below_Flag(t) == 1;
        const bool basis = st::Isy(t) == -2;
        const float n = Crystal_With_Moments(call, basis ? Moment_Routine::Basis : Moment_Routine::Fourier,
                                             {.domains = true, .two_arm = !basis, .chiral_partners = true,
                                              .population_derivatives = true},
                                             st::ICOD(e, p) > 0 || st::IWW(e, p) > 0, magnetic, m);
        result = n + m;
        tail = magnetic;
      } else {
        // A reflection with a propagation vector index has a magnetic part only, so the result is
        // m alone.
        m = Magnetic_Evaluation(call, Moment_Routine_Of(t, true), full);
        result = m;
        tail = true;
      }
      break;
    case 15: case -15: {
      const int k = st::IHKL(e, p);
      float d = 0.0f;
      // The displacive and magnetic terms are chosen independently for vector k: either, both or
      // neither may contribute, and neither gives 0. Index 0 always takes the displacive term.
      if (k == 0 || Flag_Set(st::Kvec_Displacement_Flag, k, t))
        sf::StrFac_Displacive(p, e, t, nsym, nat, offset, cen, hr, s2, d);
      result = d;
      if (Flag_Set(st::Kvec_Moment_Flag, k, t) && st::MagMat(t) > 0) {
        m = Magnetic_Evaluation(call, Moment_Routine::Fourier,
                                {.domains = false, .two_arm = true, .chiral_partners = false,
                                 .population_derivatives = false});
        result = d + m;
        tail = true;
      }
      break;
    }
    default:
      break;
  }
  // Without a magnetic part the BK element keeps its earlier value; it is not reset to 0.
  if (tail) Store_Tail(p, e, m);
  intensity = result;
  if (Domain_Set_Of(t) != nullptr && st::Hkl(p) == 10 && st::ICYCLE == 1) Write_Domain_Record(t, hr, m);
}

}  // namespace engine::sxtal
