/*
 * Scores one trial configuration of a phase against the observations of a pattern. The calculated
 * intensity of every reflection in the given range is first stored in FF by the routine that suits
 * the phase type, averaged over magnetic domains or chiralities where there are any. The stored
 * values are then compared either with integrated intensities, possibly of overlapping groups, or
 * with profile points. The result is a percentage of absolute differences or a chi-square per
 * degree of freedom. Everything passes through the shared job tables, and a scale refit changes
 * the phase's parameters in place.
 */
#include "engine/search/annealing_cost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/profile/extinction.h"
#include "engine/search/fast_strfac.h"
#include "engine/search/search_state.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/flipping_ratio.h"
#include "engine/strfac/group_strfac.h"
#include "engine/strfac/magnetic_strfac.h"
#include "engine/strfac/rigid_groups.h"

namespace engine::search {

namespace sf = engine::strfac;

namespace {

using Real3 = plat::FVec<float, 3>;

// The intensity-scale slots that Nscalef refits (slot 35 is not one).
constexpr int SCALE_SLOTS[] = {1,  2,  3,  4,  5,  12, 20, 21, 22, 23, 24, 25,
                               26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38};

// The value of calc(options) combined over the phase's magnetic domains,
// or over the two chiralities of a chiral phase, or the single value.
template <typename Calc>
float over_domains(int ip, int iph, Calc&& calc) {
  // These defaults serve the phases without domains; each domain below starts from fresh options.
  sf::Magnetic_Options opt;
  opt.dom_kind = 'N';
  st::Magnetic_Domain_Set* set = Phase_Domains(iph);
  const int n = Domain_Count(iph);
  if (set && n > 0) {
    float sum = 0.0f;
    // The populations are used as they stand, without normalization, so their sum scales the
    // result. calc runs once per domain, or twice with chirality, and the pointers in its options
    // refer to locals of this pass, so it must not keep them.
    for (int d = 1; d <= n; ++d) {
      sf::Int_Matrix m{};
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) m(i, j) = set->Rotation(i, j, d);
      const Real3 t{{set->Translation(1, d), set->Translation(2, d), set->Translation(3, d)}};
      sf::Magnetic_Options o;
      o.dom_mat = &m;
      o.dom_tr = set->Domain_Translations ? &t : nullptr;
      o.dom_kind = set->Domain_Twin ? 'T' : 'N';
      sum += set->Domain_Pop(1, d) * calc(o);
      if (set->Chirality) {
        o.chir = true;
        sum += set->Domain_Pop(2, d) * calc(o);
      }
    }
    return sum;
  }
  if (st::K_Not_Equiv(iph)) {
    // Slot 39 is the fraction of the second chirality: x = 0.25 gives 0.75 f1 + 0.25 f2. The two
    // fractions add up to 1 by construction, unlike the domain populations.
    const float x = st::Phase_Param(iph, 39, ip);
    const float f1 = calc(opt);
    sf::Magnetic_Options o = opt;
    o.chir = true;
    const float f2 = calc(o);
    return (1.0f - x) * f1 + x * f2;
  }
  return calc(opt);
}

void store_magnetic(int ip, int r, float value) {
  // The magnetic parts occupy the last MaxREFLX rows of BK: reflection 1 goes to row MaxPOINT -
  // MaxREFLX + 1 and reflection MaxREFLX to row MaxPOINT. A row or pattern beyond the table is
  // passed over silently, and the intensity returned to the caller is not affected.
  const int row = st::MaxPOINT - st::MaxREFLX + r;
  if (st::BK.allocated() && row >= 1 && row <= st::BK.extent(1) && ip <= st::BK.extent(2))
    st::BK(row, ip) = value;
}

// The magnetic intensity of a phase of type 1 or -1 (and of the magnetic
// reflections of types 10 and -10).
float magnetic_jbt1(int ip, int last, int r, int iph, int nsym, int natm, int iat0, int cen,
                    const Real3& v, float s2) {
  // Hel = 2 is tested first and so wins over Isy = -2. The choice is the same for every domain,
  // only the options o change from one evaluation to the next.
  return over_domains(ip, iph, [&](const sf::Magnetic_Options& o) {
    float f = 0.0f;
    if (st::Hel(iph) == 2)
      sf::StrFac_Magnetic_Hel(ip, r, iph, nsym, natm, iat0, cen, v, s2, f, o);
    else if (st::Isy(iph) == -2)
      sf::StrFac_Magnetic_Basis_Indexed(ip, last, r, iph, nsym, natm, iat0, cen, v, s2, f, o);
    else
      sf::Calc_Strfac_Deriv_Indexed(ip, last, r, iph, nsym, natm, iat0, cen, v, s2, f, o);
    return f;
  });
}

// Chooses the calculation by Jbt and returns the total intensity without scale or correction,
// which icalc or the profile sum applies later. A type not listed gives 0, so its reflections add
// nothing to the calculated sums.
float reflection_intensity(int ip, int last, int r, int iph, int iat0, const Real3& v,
                           const plat::FVec<int, 3>& hkl, float s2) {
  const int nsym = st::Nsym(iph), natm = st::Nat(iph), cen = st::Cen(iph);
  float f = 0.0f;
  switch (st::Jbt(iph)) {
    case 0:
      StrFac_F2_Fast(ip, last, r, iph, nsym, natm, iat0, cen, v, s2, f);
      return f;
    case 4: case -4:
      sf::RBG_Structure_Factor(ip, r, iph, nsym, natm, iat0, cen, v, s2, f);
      return f;
    case 6:
      StrFac_F2_Fast_Modes(ip, last, r, iph, nsym, natm, iat0, cen, v, s2, f);
      return f;
    case 1:
    case -1:
      f = magnetic_jbt1(ip, last, r, iph, nsym, natm, iat0, cen, v, s2);
      store_magnetic(ip, r, f);
      return f;
    case 5:
    case -5:
      sf::StrFac_Magnetic_Jbt5(ip, r, iph, natm, iat0, hkl, v, s2, f);
      store_magnetic(ip, r, f);
      return f;
    case -6:
      // The nuclear and magnetic parts are added inside the average, so both carry the domain
      // weights here.
      return over_domains(ip, iph, [&](const sf::Magnetic_Options& o) {
        float fn = 0.0f, fm = 0.0f;
        sf::StrFac_Mode_Magnetic_Indexed(ip, r, iph, natm, iat0, cen, v, s2, fn, fm, o);
        return fn + fm;
      });
    case 10:
    case -10: {
      // The order of the tests matters: flipping-ratio data come first whatever the symmetry
      // description, then Isy = 2, whose single routine gives both parts, and only then the split
      // by IHKL.
      if (st::Itypdata(iph, ip) == 2) {
        sf::Form_Factor_SF_Terms(ip, r, iph, nsym, natm, iat0, cen, v, s2, f);
        return f;
      }
      if (st::Isy(iph) == 2) {
        // Each evaluation overwrites nuclear and the last one stands. It is added once, outside
        // the domain weights, which relies on the nuclear part being the same for every domain;
        // only the magnetic part is averaged.
        float nuclear = 0.0f;
        const float mag = over_domains(ip, iph, [&](const sf::Magnetic_Options& o) {
          float fn = 0.0f, fm = 0.0f;
          sf::Magnetic_Options g;
          g.dom_mat = o.dom_mat;
          g.dom_tr = o.dom_tr;
          g.dom_kind = o.dom_kind;
          sf::Magnetic_StrFac(ip, r, iph, natm, iat0, cen, v, s2, fn, fm, g,
                              sf::Group_Instance::Annealing);
          nuclear = fn;
          return fm;
        });
        store_magnetic(ip, r, mag);
        return nuclear + mag;
      }
      // A nonzero IHKL takes the reflection as purely magnetic. With 0 the nuclear intensity is
      // formed, and a magnetic one is added only under the condition further down.
      if (st::IHKL(r, ip) != 0) {
        f = magnetic_jbt1(ip, last, r, iph, nsym, natm, iat0, cen, v, s2);
        store_magnetic(ip, r, f);
        return f;
      }
      StrFac_F2_Fast(ip, last, r, iph, nsym, natm, iat0, cen, v, s2, f);
      if ((st::MagMat(iph) > 0 && st::Nvk(iph) == 0) || st::Magnetic_Below_Flag(iph) == 1) {
        const float mag = over_domains(ip, iph, [&](const sf::Magnetic_Options& o) {
          float fm = 0.0f;
          if (st::Isy(iph) == -2)
            sf::StrFac_Magnetic_Basis_Indexed(ip, last, r, iph, nsym, natm, iat0, cen, v, s2, fm,
                                              o);
          else
            sf::Calc_Strfac_Deriv_Indexed(ip, last, r, iph, nsym, natm, iat0, cen, v, s2, fm, o);
          return fm;
        });
        store_magnetic(ip, r, mag);
        f += mag;
      }
      return f;
    }
    default:
      return 0.0f;
  }
}

// Checks r and ip against the extents of FF alone; other tables indexed by the same pair are not
// tested.
bool reflection_ok(int ip, int r) {
  return st::FF.allocated() && r >= 1 && r <= st::FF.extent(1) && ip >= 1 &&
         ip <= st::FF.extent(2);
}

// Only raises the flag and writes the message; the caller still has to return, which it does with
// NO_COST.
void zero_sum_stop(int iph, const char* what) {
  Error_Flag = true;
  Error_Message = std::string(" => The ") + what + " of phase " + std::to_string(iph) +
                  " is zero: the search of the phase is stopped";
  st::Write_Line(Error_Message);
}

// The arrays may differ in length, so a point is stored in all three or in none.
void plot_point(int ip, int k, float yo, float yc, float x) {
  if (!st::Y.allocated() || k > st::Y.extent(1) || k > st::YC.extent(1) || k > st::TXV.extent(1))
    return;
  st::Y(k, ip) = yo;
  st::YC(k, ip) = yc;
  st::TXV(k, ip) = x;
}

// One common ratio for every slot keeps the scales in proportion to each other, and each
// calculated intensity, being linear in its slot, changes by that same ratio.
void rescale_scales(int ip, int iph, float ratio) {
  for (int s : SCALE_SLOTS) st::Phase_Param(iph, s, ip) *= ratio;
}

float icalc(int ip, int iph, int r) {
  // A flipping ratio is compared as calculated: the scale enters its
  // magnetic amplitude and the ratio holds its extinction factors already.
  if (st::Itypdata(iph, ip) == 2) return st::FF(r, ip);
  // The absolute value lets a negative ICOD select the same scale slot as the positive one.
  const int slot = Scale_Slot(std::abs(st::ICOD(r, ip)));
  return st::Phase_Param(iph, slot, ip) * st::CORR(r, ip) * st::FF(r, ip);
}

float integrated_cost(int ip, int iph, int iat0, int last, int first, float obs_sum, bool plot) {
  // A zero sum would refit the scales to 0 and is the divisor of the percentage. Chi-square with
  // fixed scales needs neither, so it goes on.
  if (obs_sum == 0.0f && (st::Nscalef != 0 || !Chi2_Cost)) {
    zero_sum_stop(iph, "sum of observed intensities");
    return NO_COST;
  }
  // The scales of a flipping-ratio phase are not refitted: a ratio has none.
  if (st::Nscalef != 0 && st::Itypdata(iph, ip) != 2) {
    double ssum = 0.0;
    for (int r = last; r >= first; --r)
      if (st::ICOD(r, ip) != 0) ssum += icalc(ip, iph, r);
    // The ratio makes the calculated sum equal the observed one: 1200 observed against 800
    // calculated multiplies the scales by 1.5. If nothing is calculated the scales stay as they
    // are.
    if (ssum != 0.0) rescale_scales(ip, iph, static_cast<float>(obs_sum / ssum));
  }
  const int iwg = st::Iwg(ip);
  const auto& w = st::WGHT(ip).Par;
  double num = 0.0, acc = 0.0;
  int k = 0;
  // A negative FOBS marks a member of an overlapping group: its calculated intensity waits in acc
  // until a reflection with FOBS of 0 or more closes the group. With r = 7 (FOBS -1, calculated
  // 10) and r = 6 (FOBS 50, calculated 35), 45 is compared with 50. The downward walk is
  // essential, as the total sits at the lowest r of the group.
  for (int r = last; r >= first; --r) {
    if (st::ICOD(r, ip) == 0) continue;
    acc += icalc(ip, iph, r);
    if (st::FOBS(r, ip) < 0.0f) continue;
    const double io = st::FOBS(r, ip), ic = acc;
    acc = 0.0;
    if (plot) plot_point(ip, ++k, static_cast<float>(io), static_cast<float>(ic), st::REFS(r, 4, ip));
    if (!Chi2_Cost) {
      num += std::abs(io - ic);
      continue;
    }
    // Without a scheme of 1 to 3 the variance is the square of SIGM alone.
    const double sig2 = static_cast<double>(st::SIGM(r, ip)) * st::SIGM(r, ip);
    double v = sig2, g = 1.0;
    if (iwg == 1) {
      v = st::Int_Stats(iph, ip).MeanVariance;
    } else if (iwg == 2) {
      // For io = 90 and ic = 120, m is 110 and the added term is 0.04 * 12100 = 484.
      const double m = (io + 2.0 * ic) / 3.0;
      v = sig2 + 0.04 * m * m;
    } else if (iwg == 3) {
      const double q = st::REFS(r, 4, ip);
      const double ip_ = w(6) * io + (1.0 - w(6)) * ic;
      v = sig2 + w(4) + w(5) * q + (w(1) * ip_) * (w(1) * ip_) + w(2) * ip_;
      // The sign of w(3) selects the factor: a negative one lets g rise from 0 at q = 0 towards 1,
      // a positive one lets it grow from 1. Within 0.0001 of zero g stays 1.
      if (w(3) < -0.0001f)
        g = 1.0 - std::exp(w(3) * q * q);
      else if (w(3) > 0.0001f)
        g = std::exp(w(3) * q * q);
    }
    num += g * (io - ic) * (io - ic) / v;
  }
  // k counts the closed groups, not the reflections.
  if (plot) st::N_Points(ip) = k;
  if (!Chi2_Cost) return static_cast<float>(100.0 * num / obs_sum);
  int dof = st::Nobs_Phase(iph, ip) - Npar_Phase(ip, iph, iat0, st::Nat(iph));
  // With no more observations than parameters the divisor becomes 1, which avoids a division by 0
  // and a negative cost.
  if (dof <= 0) dof = 1;
  return static_cast<float>(num / dof);
}

float profile_cost(int ip, int iph, bool plot) {
  const int npts = std::clamp(st::Spr_N_Points, 0, static_cast<int>(st::Spr_Points.size()));
  const float total = st::Spr_Sum_Yobs;
  if (total == 0.0f && (st::Nscalef != 0 || !Chi2_Cost)) {
    zero_sum_stop(iph, "sum of observed profile intensities");
    return NO_COST;
  }
  // Besides returning the sum, this stores Ycal in every point, and the residuals below read it
  // from there.
  auto points_sum = [&](float scale) {
    double sum = 0.0;
    for (int i = 0; i < npts; ++i) {
      st::Spr_Point_Type& pt = st::Spr_Points[static_cast<std::size_t>(i)];
      const int n = std::min(pt.N_Contrib, static_cast<int>(pt.Contributions.size()));
      double y = 0.0;
      for (int j = 1; j <= n; ++j) {
        // The contributions are held in reverse order of reflection number: with n = 3 and
        // Last_Rev = 10, reflection 10 uses index 2 and reflection 12 index 0.
        const int r = pt.Last_Rev + j - 1;
        if (!reflection_ok(ip, r)) continue;
        y += pt.Contributions[static_cast<std::size_t>(n - j)] * st::FF(r, ip);
      }
      pt.Ycal = static_cast<float>(scale * y);
      sum += pt.Ycal;
    }
    return sum;
  };
  double ysum = points_sum(st::Phase_Param(iph, 1, ip));
  // The profile is linear in slot 1, so one step matches the totals. The second pass is needed
  // because Ycal still holds values of the old scale.
  if (st::Nscalef != 0 && ysum != 0.0) {
    st::Phase_Param(iph, 1, ip) =
        static_cast<float>(st::Phase_Param(iph, 1, ip) * total / ysum);
    ysum = points_sum(st::Phase_Param(iph, 1, ip));
  }
  const int iwg = st::Iwg(ip);
  const auto& w = st::WGHT(ip).Par;
  double num = 0.0;
  for (int i = 0; i < npts; ++i) {
    const st::Spr_Point_Type& pt = st::Spr_Points[static_cast<std::size_t>(i)];
    const double yo = pt.Yobs, yc = pt.Ycal;
    if (plot) plot_point(ip, i + 1, pt.Yobs, pt.Ycal, pt.X);
    if (!Chi2_Cost) {
      num += std::abs(yo - yc);
      continue;
    }
    double v = pt.Sigma2;
    if (iwg == 1) {
      v = st::Spr_Mean_Sigma2;
    } else if (iwg == 2) {
      const double m = (yo + 2.0 * yc) / 3.0;
      v = pt.Sigma2 + 0.04 * m * m;
    } else if (iwg == 3) {
      const double y1 = w(6) * yo + (1.0 - w(6)) * yc;
      v = w(4) + pt.Sigma2 + (w(1) * y1) * (w(1) * y1) + w(2) * y1;
    }
    num += (yo - yc) * (yo - yc) / v;
  }
  if (plot) st::N_Points(ip) = npts;
  if (!Chi2_Cost) return static_cast<float>(100.0 * num / total);
  int dof = npts - st::Nre;
  if (dof <= 0) dof = 1;
  return static_cast<float>(num / dof);
}

}  // namespace

void Annealing_Cost(int ip, int iph, int iat0, int last, int first, float obs_sum, float& cost,
                    std::optional<std::string_view> text) {
  // Set before the checks, so that each early return leaves a defined cost.
  cost = NO_COST;
  if (iph < 1 || iph > st::MAX_PHASES || ip < 1 || ip > st::MAX_PATTERNS) return;
  // Drops the ready mark left by an earlier call before any reflection of this configuration is
  // evaluated.
  Mode_Positions_Ready(iph) = false;
  if (!st::FF.allocated()) return;
  last = std::min<long>(last, st::FF.extent(1));
  first = std::max(first, 1);
  // The whole range is refreshed before any comparison, since one group or profile point draws on
  // several reflections.
  for (int r = last; r >= first; --r) {
    if (!reflection_ok(ip, r)) continue;
    plat::FVec<int, 3> hkl{};
    const Real3 v = Reflection_Vector(ip, iph, r, hkl);
    const float s2 = st::REFS(r, 4, ip) * st::REFS(r, 4, ip);
    if (st::Itypdata(iph, ip) != 2 && st::iPow(iph, ip) == 0)
      engine::profile::Extinction_Correction(ip, r, iph, v, s2, st::Lambda(iph, ip));
    st::FF(r, ip) = reflection_intensity(ip, last, r, iph, iat0, v, hkl, s2);
  }
  // Only the presence of text counts here: it turns on the storing of plot points, and its content
  // is not read.
  const bool plot = text.has_value();
  if (st::Ipr(ip) == -1 || st::Ipr(ip) == -2)
    cost = profile_cost(ip, iph, plot);
  else
    cost = integrated_cost(ip, iph, iat0, last, first, obs_sum, plot);
}

}  // namespace engine::search
