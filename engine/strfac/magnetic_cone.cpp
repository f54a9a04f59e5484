// Magnetic structure factor of conical structures: every moment turns on a
// cone about the phase's common axis e.  The component along the axis,
// Mom cos(Phic), scatters into the fundamental reflections with the
// interaction factor |1 - eta^2|; the rotating component, Mom sin(Phic),
// into the satellites with (1 + eta^2)/4, eta being the cosine between e and
// the scattering vector.  No operators are applied.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/magnetic_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/magnetic_common.h"
#include "engine/strfac/magnetic_strfac.h"

namespace engine::strfac {

namespace st = engine::state;
using namespace magnetic_detail;

namespace {

// The cone axis of each phase as components of Orth_Cr e_cart and its
// derivatives with respect to the axis angles (per degree).
struct Cone_Axis {
  // Marked without a pattern number: the axis is built with the phase's own matrix and so is the
  // same in every pattern.
  Cache_Stamp stamp;
  plat::FVec<plat::FVec<double, 3>, st::MAX_PHASES> e{}, de_phi{}, de_theta{};
};

Cone_Axis& cone_axes() {
  static Cone_Axis c;
  return c;
}

// Leaves out the edge lengths that Cell_Components applies, so the result can be multiplied
// directly with the indices h.
plat::FVec<double, 3> Orth_Cr(int iph, const plat::FVec<double, 3>& v) {
  plat::FVec<double, 3> r{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r(i) += st::Phase_Orth_Cr(i, j, iph) * v(j);
  return r;
}

}  // namespace

bool Cone_Axis_Set_Up(int iph) { return Cache_Current(iph, cone_axes().stamp); }

// Sums one cosine and one sine term per atom, multiplies their square by the interaction factor,
// and then walks the atoms again for derivatives. hkl sets the atoms' phases, while h sets the
// angle to the cone axis.
void StrFac_Magnetic_Jbt5(int ip, int iref, int iph, int nat, int iat0,
                          const plat::FVec<int, 3>& hkl, const Real3& h, float stl2, float& fsq,
                          std::optional<int> ivk) {
  fsq = 0.0f;
  nat = std::max(nat, 0);
  int k = 0;
  if (ivk)
    k = *ivk;
  else if (st::IHKL.allocated() && iref >= 1 && iref <= st::IHKL.extent(1) && ip >= 1 &&
           ip <= st::IHKL.extent(2))
    k = st::IHKL(iref, ip);
  const int sigma = Fourier_Sign(iph, k);
  const double s = std::sqrt(static_cast<double>(stl2));

  Cone_Axis& axes = cone_axes();
  bool new_cycle = false;
  if (Cache_Needs_Build(iph, axes.stamp, new_cycle)) {
    if (nat > 0) {
      // The axis angles come from slots 9 and 10 of the phase's first atom and hold for all its
      // atoms.
      const int a1 = iat0 + 1;
      const double p = st::xl(9, a1) * DEG, t = st::xl(10, a1) * DEG;
      const double sp = std::sin(p), cp = std::cos(p), stt = std::sin(t), ct = std::cos(t);
      axes.e(iph) = Orth_Cr(iph, {{stt * cp, stt * sp, ct}});
      axes.de_phi(iph) = Orth_Cr(iph, {{-DEG * stt * sp, DEG * stt * cp, 0.0}});
      axes.de_theta(iph) = Orth_Cr(iph, {{DEG * ct * cp, DEG * ct * sp, -DEG * stt}});
    }
    if (new_cycle) Reduce_Refined_Phases(iph, nat, iat0, 8);
    Mark_Built(iph, axes.stamp);
  }
  if (nat == 0) return;
  const auto& e = axes.e(iph);
  // 2 s is the length of the scattering vector, so s must not be zero. For eta = 1 the factor q
  // below is 0 for a fundamental and 0.5 for a satellite; for eta = 0 it is 1 and 0.25. The
  // absolute value keeps q from turning negative when rounding takes eta past 1.
  const double eta = (e(1) * h(1) + e(2) * h(2) + e(3) * h(3)) / (2.0 * s);
  const bool fundamental = k == 0;
  const double q = fundamental ? std::abs(1.0 - eta * eta) : (1.0 + eta * eta) / 4.0;

  // Here w is the weight without occupancy, unlike the local w in the loop; rho and mom stay
  // separate so that a factor can be left out when its derivative is formed.
  struct Term {
    int a;
    double A, B, arg, w, rho, mom;
  };
  std::vector<Term> terms;
  double SA = 0.0, SB = 0.0;
  for (int j = 1; j <= nat; ++j) {
    const int a = iat0 + j;
    const double phic = st::xl(7, a) * DEG;
    // At a cone angle of 90 degrees the atom adds nothing to fundamentals and its full moment to
    // satellites. The atom's phase in slot 8 affects satellites alone.
    const double rho = fundamental ? std::cos(phic) : std::sin(phic);
    const double ph = fundamental ? 0.0 : sigma * static_cast<double>(st::xl(8, a));
    const double arg = TWO_PI * (hkl(1) * st::xl(1, a) + hkl(2) * st::xl(2, a) +
                                 hkl(3) * st::xl(3, a) + ph);
    const double w_no_occ = static_cast<float>(std::exp(-st::xl(4, a) * stl2) * MAG_SCATTERING *
                                               Magnetic_Form_Factor(ip, a, stl2));
    const double w = static_cast<float>(w_no_occ * st::xl(5, a));
    const double mom = st::xl(6, a);
    Term t{a, w * mom * rho * std::cos(arg), w * mom * rho * std::sin(arg), arg, w_no_occ, rho, mom};
    SA += t.A;
    SB += t.B;
    terms.push_back(t);
  }
  const double F2 = SA * SA + SB * SB;
  fsq = static_cast<float>(q * F2);

  if (!Derivatives_Wanted(iph)) return;
  // Derivative of q with respect to eta, taken for eta squared up to 1, where the absolute value
  // changes nothing.
  const double dq = fundamental ? -2.0 * eta : eta / 2.0;
  for (int j = 1; j <= nat; ++j) {
    // The first loop skips no atom, so term j - 1 belongs to atom j.
    const Term& t = terms[static_cast<std::size_t>(j - 1)];
    const int a = t.a;
    const double occ = st::xl(5, a);
    const double c = std::cos(t.arg), sn = std::sin(t.arg);
    for (int slot = 1; slot <= 10; ++slot) {
      const int n = st::Xl_Code(slot, a);
      if (n == 0) continue;
      // Codes for the axis angles on later atoms are passed over because the axis was built from
      // the first atom.
      if (slot >= 9 && j != 1) continue;
      double D = 0.0;
      switch (slot) {
        case 1:
        case 2:
        case 3:
          // Moving an atom changes A by -2 pi h B and B by 2 pi h A; putting these into 2 (SA dA +
          // SB dB) gives the difference of products.
          D = 2.0 * q * TWO_PI * hkl(slot) * (SB * t.A - SA * t.B);
          break;
        case 4:
          D = -2.0 * q * stl2 * (SA * t.A + SB * t.B);
          break;
        case 5:  // A_j / occupancy without dividing
          D = 2.0 * q * t.w * t.mom * t.rho * (SA * c + SB * sn);
          break;
        case 6:  // A_j / Mom without dividing
          D = 2.0 * q * t.w * occ * t.rho * (SA * c + SB * sn);
          break;
        case 7: {
          // DEG makes this the change of rho per degree, the unit of the stored cone angle.
          const double drho = fundamental ? -DEG * std::sin(st::xl(7, a) * DEG)
                                          : DEG * std::cos(st::xl(7, a) * DEG);
          D = 2.0 * q * t.w * occ * t.mom * (SA * c + SB * sn) * drho;
          break;
        }
        case 8:
          // Same form as a coordinate derivative, with sigma in place of the index.
          D = fundamental ? 0.0 : 2.0 * q * TWO_PI * sigma * (SB * t.A - SA * t.B);
          break;
        default: {
          const auto& de = slot == 9 ? axes.de_phi(iph) : axes.de_theta(iph);
          // The axis does not enter the atom sums, so F2 is constant here and the angle acts
          // through eta alone: dq/deta times the change of eta per degree.
          D = F2 * dq * (de(1) * h(1) + de(2) * h(2) + de(3) * h(3)) / (2.0 * s);
          break;
        }
      }
      st::Add_Slot_Derivative(n, st::Xl_Mult(slot, a), D);
    }
  }
}

}  // namespace engine::strfac
