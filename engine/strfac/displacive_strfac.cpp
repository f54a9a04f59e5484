// Structure factor of a displacement-modulated phase treated as a
// commensurate supercell.  Atom j under operator s in cell L is at
//   R_s x + t_s + L + D(s, m) u(L),  u_i(L) = (R_i cos(tL + P) + I_i sin(tL + P)) / e_i
// for each of its waves (tL = 2 pi k.L, P = 2 pi (Ph + shift)); the phase
// of its image is phi = 2 pi h.L + phi0 + dphi with
//   dphi = 2 pi sum_w (Re U cos tL + Im U sin tL),
//   U = sum_i hD_i (R_i + i I_i) / e_i exp(-i P).
// With Cen 2 the inversion partner of each image enters with phi'.  The
// derivatives of Ac and Bs with respect to every slot are gathered per atom
// in one pass over operators and cells.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/prepare/prepare_scattering.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/form_factor_models.h"
#include "engine/strfac/group_strfac.h"
#include "engine/strfac/group_strfac_core.h"
#include "engine/strfac/magnetic_common.h"
#include "platform/ftext.h"
#include "quarzel/math/math_compare.h"

namespace engine::strfac {

namespace st = engine::state;
namespace md = magnetic_detail;
using group_detail::Index_Stop;

// The helpers of this file, apart from those of the sources compiled with it.
namespace displacive_strfac {
namespace {

constexpr double TWO_PI = 6.28318530717958647692;
constexpr int SLOTS = st::ATOM_SLOTS;
constexpr int MAX_WAVES = 6;

using DM = plat::FMat<double, 3>;
using D3 = plat::FVec<double, 3>;

// The number of propagation vectors that count for the supercell.
int counted_vectors(int iph) {
  // When the vector count was entered as negative, half of it counts: Nvk 4 with the flag 'Y'
  // gives 2. Callers turn a count of 0 into 1 themselves, so that waves may then refer to vector
  // 1.
  int nk = st::Nvk(iph);
  if (st::Nvk_Was_Negative(iph) == 'Y') nk /= 2;
  return nk;
}

// The displacement matrix of operator s in set m (operator 1: identity).
DM displacement_matrix(int iph, int m, int s) {
  DM d{};
  if (s == 1) {
    for (int i = 1; i <= 3; ++i) d(i, i) = 1.0;
    return d;
  }
  // The index may carry a sign, since Check_Waves accepts magnitudes 1 to 36. Operator 1 never
  // gets here, and so needs no entry in the table.
  const md::Mat3 r = md::Rotation_Entry(st::Disp_Rot_Index(iph, m, s));
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) d(i, j) = r(i, j);
  return d;
}

// The denominator of |k| within 0.001 (l <= 500 outer, m <= 1000 inner); 0
// when there is none.
int denominator(float k) {
  // The numerator is the outer loop, so the fraction with the smallest l wins: 0.4 finds nothing
  // for l = 1 and returns 5 from 2/5. The sign of k is dropped, as it does not change the repeat
  // length.
  const double v = std::abs(static_cast<double>(k));
  for (int l = 1; l <= 500; ++l)
    for (int m = 2; m <= 1000; ++m)
      if (std::abs(static_cast<double>(l) / m - v) < 0.001) return m;
  return 0;
}

// The supercell and the indices of the phase's waves, checked once per
// phase and cycle (a wrong index stops the program).
struct Phase_Setup {
  // State kept between reflections: ready says that the checks have run for the phase, ok holds
  // their result, and cell is usable only when both are true. The stamp ties all of it to the
  // current cycle.
  md::Cache_Stamp stamp;
  plat::FVec<bool, st::MAX_PHASES> ready{};
  plat::FVec<plat::FVec<int, 3>, st::MAX_PHASES> cell{};
  plat::FVec<bool, st::MAX_PHASES> ok{};
};

Phase_Setup& setup() {
  static Phase_Setup s;
  return s;
}

// Returns false after the first index found out of range. StrFac_Displacive later uses Dep and
// Dvek as subscripts without testing them, so a new use of these indices needs its check here.
bool Check_Waves(int iph, int nsym, int nat, int iat0) {
  int nk = counted_vectors(iph);
  if (st::Nvk(iph) == 0) nk = 1;
  const int dep = st::DepMat(iph);
  auto stop = [&](const std::string& what) {
    Index_Stop(what, iph);
    return false;
  };
  bool waves = false;
  for (int j = 1; j <= nat; ++j) {
    const int a = iat0 + j;
    const std::string atom = "atom " + std::string(plat::trimmed(st::Atom_Label(a)));
    const int nki = st::Nki(a);
    if (nki > MAX_WAVES)
      return stop(atom + ": Nki = " + std::to_string(nki) + " above " + std::to_string(MAX_WAVES));
    for (int w = 1; w <= nki; ++w) {
      waves = true;
      if (st::Dep(w, a) < 1 || st::Dep(w, a) > dep)
        return stop(atom + ", wave " + std::to_string(w) + ": Dep = " +
                    std::to_string(st::Dep(w, a)) + " outside 1.." + std::to_string(dep));
      if (st::Dvek(w, a) < 1 || st::Dvek(w, a) > nk)
        return stop(atom + ", wave " + std::to_string(w) + ": Dvek = " +
                    std::to_string(st::Dvek(w, a)) + " outside 1.." + std::to_string(nk));
    }
  }
  // Without waves no displacement matrix affects the result, so the rotation indices may stay
  // unset.
  if (!waves) return true;
  for (int m = 1; m <= std::min(dep, st::MAX_OP_MATRICES); ++m)
    for (int s = 2; s <= nsym; ++s) {
      const int n = st::Disp_Rot_Index(iph, m, s);
      if (n == 0 || std::abs(n) > 36)
        return stop("operator " + std::to_string(s) + ", displacement set " + std::to_string(m) +
                    ": Disp_Rot_Index = " + std::to_string(n) + " outside 1..36");
    }
  return true;
}

}  // namespace
}  // namespace displacive_strfac

// Each axis gets the least common multiple of the denominators that the vectors have along it.
// Vectors (0.5, 0, 0) and (0.3333, 0.25, 0) give denominators 2 and 3 on the first axis and 4 on
// the second, hence n = (6, 4, 1). Without vectors, or when a component has no fraction, the
// result is (1, 1, 1).
void Supercell_From_Kvectors(int iph, int nk, plat::FVec<int, 3>& n) {
  n = plat::FVec<int, 3>{{1, 1, 1}};
  if (nk < 1) return;
  nk = std::min(nk, st::MAX_KVECTORS);
  for (int i = 1; i <= 3; ++i) {
    int lcm = 1;
    for (int q = 1; q <= nk; ++q) {
      const float k = st::Kvec(i, q, iph);
      int d = 1;
      // Whole components must not reach denominator(): its m starts at 2, so 1 would match 2/2 and
      // double the cell, and 0 would match nothing. A vector with its moment flag set leaves the
      // supercell unchanged.
      if (!quarzel::math::Is_Integral_Value(k) && st::Kvec_Moment_Flag(q, iph) == 0) {
        d = displacive_strfac::denominator(k);
        if (d == 0) {
          Index_Stop("component " + std::to_string(i) + " of propagation vector " +
                         std::to_string(q) + " has no fraction l/m (l <= 500, m <= 1000) within 0.001",
                     iph);
          n = plat::FVec<int, 3>{{1, 1, 1}};
          return;
        }
      }
      lcm = quarzel::math::Least_Common_Multiple(lcm, d);
    }
    n(i) = std::max(lcm, 1);
  }
}

// The displacement, in fractions of the cell edges, of the image of atom a under operator s in
// cell (l1, l2, l3). It evaluates the waves directly rather than through the phase sums of
// StrFac_Displacive, takes the edges of pattern 1, and leaves out the inversion partner.
void Atom_Wave_Displacement(Real3& u, int iph, int a, int s, int l1, int l2, int l3) {
  u = Real3{};
  const int nki = std::min(st::Nki(a), displacive_strfac::MAX_WAVES);
  for (int w = 1; w <= nki; ++w) {
    const int m = st::Dep(w, a), kv = st::Dvek(w, a);
    // Waves with unusable indices are skipped here, because this function does not depend on
    // Check_Waves having run.
    if (m < 1 || m > st::MAX_OP_MATRICES || kv < 1 || kv > st::MAX_KVECTORS) continue;
    const int b = 12 + 7 * w;
    const double theta = st::xl(b + 6, a) + st::Disp_Rot_Phase(iph, m, s) +
                         st::Kvec(1, kv, iph) * l1 + st::Kvec(2, kv, iph) * l2 +
                         st::Kvec(3, kv, iph) * l3;
    const double c = std::cos(displacive_strfac::TWO_PI * theta), sn = std::sin(displacive_strfac::TWO_PI * theta);
    displacive_strfac::D3 v{};
    for (int i = 1; i <= 3; ++i) {
      const double e = st::Pattern_Cell(i, iph, 1);
      // Amplitudes are lengths along the axes: 0.1 on an edge of 5 is a shift of 0.02. A zero edge
      // gives no shift instead of a division by zero.
      v(i) = e != 0.0 ? (st::xl(b + i - 1, a) * c + st::xl(b + i + 2, a) * sn) / e : 0.0;
    }
    const displacive_strfac::DM D = displacive_strfac::displacement_matrix(iph, m, s);
    for (int i = 1; i <= 3; ++i)
      u(i) += static_cast<float>(D(i, 1) * v(1) + D(i, 2) * v(2) + D(i, 3) * v(3));
  }
}

// Tells whether the stored supercell may be used in this cycle. It builds nothing, so it stays
// false until StrFac_Displacive has passed the checks for the phase.
bool Waves_Set_Up(int iph) {
  const displacive_strfac::Phase_Setup& ps = displacive_strfac::setup();
  return ps.ready(iph) && ps.ok(iph) && md::Cache_Current(iph, ps.stamp);
}

// Works in two passes. The first sums Ac and Bs per atom and, when refining, their changes per
// slot in dac and dbs; the totals A, B, A2 and B2 are complete only after the last atom. The
// second pass therefore comes after fsq, and combines the stored per-atom values with those totals
// by the chain rule.
void StrFac_Displacive(int ip, int iref, int iph, int nsym, int nat, int iat0, int cen,
                       const Real3& h, float stl2, float& fsq) {
  fsq = 0.0f;
  const auto& group = st::Phase_Space_Group(iph);
  nsym = std::clamp(nsym, 0, group.Multiplicity);
  nat = std::clamp(nat, 0, st::MAX_ATOMS - std::max(iat0, 0));

  // Once per phase and cycle: the index checks, the supercell and the
  // reduction of the refined magnetic phases.
  displacive_strfac::Phase_Setup& ps = displacive_strfac::setup();
  bool new_cycle = false;
  md::Cache_Needs_Build(iph, ps.stamp, new_cycle);
  if (new_cycle || !ps.ready(iph)) {
    // Set before the checks, so that after a failure later calls in the same cycle skip them and
    // return at the ok test with fsq = 0.
    ps.ready(iph) = true;
    ps.ok(iph) = displacive_strfac::Check_Waves(iph, nsym, nat, iat0);
    if (!ps.ok(iph)) return;
    int nk = displacive_strfac::counted_vectors(iph);
    if (st::Nvk(iph) == 0) nk = 1;
    Supercell_From_Kvectors(iph, nk, ps.cell(iph));
    if (new_cycle) md::Reduce_Refined_Phases(iph, nat, iat0, 12);
    md::Mark_Built(iph, ps.stamp);
  }
  if (!ps.ok(iph)) return;
  const plat::FVec<int, 3> n = ps.cell(iph);
  const double ncell = static_cast<double>(n(1)) * n(2) * n(3);
  const bool partner = cen == 2;
  const int dep = std::clamp(st::DepMat(iph), 0, st::MAX_OP_MATRICES);
  const displacive_strfac::D3 e{{st::Pattern_Cell(1, iph, ip), st::Pattern_Cell(2, iph, ip),
              st::Pattern_Cell(3, iph, ip)}};
  const bool derivs = st::N_Refined != 0 && std::abs(st::Cry) < 2 && nat > 0;

  // Per operator: h', h.t; per set and operator: hD.
  std::vector<displacive_strfac::D3> hr(static_cast<std::size_t>(std::max(nsym, 1)));
  std::vector<double> ht(hr.size(), 0.0);
  // Stored set by set, with nsym entries each: set m and operator s are at (m - 1) nsym + s - 1.
  // The wave loop below uses the same formula, so both must change together.
  std::vector<displacive_strfac::D3> hd(static_cast<std::size_t>(std::max(nsym, 1) * std::max(dep, 1)));
  for (int s = 1; s <= nsym; ++s) {
    displacive_strfac::D3& v = hr[static_cast<std::size_t>(s - 1)];
    if (s == 1) {
      for (int i = 1; i <= 3; ++i) v(i) = h(i);
    } else {
      const auto& op = group.Ops(s);
      for (int i = 1; i <= 3; ++i) {
        // h multiplies the rotation from the left, since h.(R x + t) = (h R).x + h.t. One
        // transformed h per operator then serves all atoms. Operator 1 is taken as the identity,
        // with its h.t left at zero.
        v(i) = h(1) * op.Rot(1, i) + h(2) * op.Rot(2, i) + h(3) * op.Rot(3, i);
        ht[static_cast<std::size_t>(s - 1)] += static_cast<double>(h(i)) * op.Tr(i);
      }
    }
    for (int m = 1; m <= dep; ++m) {
      const displacive_strfac::DM D = displacive_strfac::displacement_matrix(iph, m, s);
      displacive_strfac::D3& w = hd[static_cast<std::size_t>((m - 1) * nsym + s - 1)];
      for (int i = 1; i <= 3; ++i) w(i) = h(1) * D(1, i) + h(2) * D(2, i) + h(3) * D(3, i);
    }
  }

  double A = 0.0, B = 0.0, A2 = 0.0, B2 = 0.0;
  // Per atom: the sums, the weights and the derivative accumulators.
  std::vector<double> acs(static_cast<std::size_t>(nat)), bss(static_cast<std::size_t>(nat));
  std::vector<double> ws(static_cast<std::size_t>(nat)), wpps(static_cast<std::size_t>(nat));
  std::vector<double> dac, dbs;
  if (derivs) {
    dac.assign(static_cast<std::size_t>(nat) * displacive_strfac::SLOTS, 0.0);
    dbs.assign(static_cast<std::size_t>(nat) * displacive_strfac::SLOTS, 0.0);
  }
  Atom_Slot_Derivatives dfr{}, dfi{};

  for (int j = 1; j <= nat; ++j) {
    const int a = iat0 + j;
    const float* x = &st::xl(1, a);
    const double wb = std::exp(-static_cast<double>(x[3]) * stl2);
    const int sp = st::ATOM_SPECIES(1, a, ip);
    // Species outside the table range keep f = 1 and f'' = 0. For a negative species the form
    // factor depends on the operator and enters through T below.
    float f = 1.0f, fpp = 0.0f;
    if (sp >= 1 && sp <= st::MAX_SPECIES) {
      const int nsc = st::Nsc(ip);
      // A negative Nsc marks that many species as tabulated. The table is read at 1000 times 2
      // sin(theta)/lambda, so stl2 = 0.0625 asks for 500, and the real correction is added to the
      // interpolated value.
      if (nsc < 0 && sp <= -nsc && st::SCAT_NPTS(sp, ip) > 0) {
        f = 0.0f;
        engine::prepare::Interpolate_Scattering_Table(ip, 2000.0f * std::sqrt(stl2), sp, f);
        f += st::SCAT_FP(sp, ip);
        fpp = st::SCAT_FPP(sp, ip);
      } else {
        f = Species_Form_Factor(ip, iph, sp, stl2, fpp);
      }
    }
    const bool model = sp < 0;
    const int nki = std::clamp(st::Nki(a), 0, displacive_strfac::MAX_WAVES);
    double ac = 0.0, bs = 0.0;
    double* da = derivs ? &dac[static_cast<std::size_t>(j - 1) * displacive_strfac::SLOTS] : nullptr;
    double* db = derivs ? &dbs[static_cast<std::size_t>(j - 1) * displacive_strfac::SLOTS] : nullptr;
    for (int s = 1; s <= nsym; ++s) {
      const displacive_strfac::D3& hv = hr[static_cast<std::size_t>(s - 1)];
      const double phi0 = displacive_strfac::TWO_PI * (hv(1) * x[0] + hv(2) * x[1] + hv(3) * x[2] +
                                    ht[static_cast<std::size_t>(s - 1)]);
      float fr = 1.0f, fi = 0.0f;
      if (model) {
        const Hkl_Vector hk{{static_cast<float>(hv(1)), static_cast<float>(hv(2)),
                             static_cast<float>(hv(3))}};
        Object_Form_Factor(ip, iph, sp, a, stl2, hk, fr, fi, derivs ? &dfr : nullptr,
                           derivs ? &dfi : nullptr);
      }
      // The products match slots 13 to 18 in the order 11, 22, 33, 12, 13, 23. The mixed ones
      // carry the factor 2 of the symmetric tensor, and the same q later gives the derivatives by
      // these slots.
      const double q[6] = {hv(1) * hv(1), hv(2) * hv(2), hv(3) * hv(3), 2 * hv(1) * hv(2),
                           2 * hv(1) * hv(3), 2 * hv(2) * hv(3)};
      double ex = 0.0;
      for (int b = 0; b < 6; ++b) ex += x[12 + b] * q[b];
      const double T = fr * std::exp(-ex);
      double op_ac = 0.0, op_bs = 0.0;
      for (int l1 = 0; l1 < n(1); ++l1)
        for (int l2 = 0; l2 < n(2); ++l2)
          for (int l3 = 0; l3 < n(3); ++l3) {
            // This phase is a whole number of turns for integral h and matters for the satellites.
            // With n = (2, 1, 1), h(1) = 0.5 and no displacement, the cells l1 = 0 and 1 differ by
            // half a turn and cancel, so that intensity there comes from the modulation.
            const double hl = displacive_strfac::TWO_PI * (h(1) * l1 + h(2) * l2 + h(3) * l3);
            double dphi = 0.0, dphi2 = 0.0;
            // Per wave: the phase's change per unit of each of its slots.
            double g1[displacive_strfac::MAX_WAVES][7] = {}, g2[displacive_strfac::MAX_WAVES][7] = {};
            for (int w = 1; w <= nki; ++w) {
              const int m = st::Dep(w, a), kv = st::Dvek(w, a);
              const int b = 12 + 7 * w;
              const displacive_strfac::D3& hD = hd[static_cast<std::size_t>((m - 1) * nsym + s - 1)];
              const double tl = displacive_strfac::TWO_PI * (st::Kvec(1, kv, iph) * l1 + st::Kvec(2, kv, iph) * l2 +
                                          st::Kvec(3, kv, iph) * l3);
              const double ksum = st::Kvec(1, kv, iph) + st::Kvec(2, kv, iph) + st::Kvec(3, kv, iph);
              const double ph = x[b + 5] + st::Disp_Rot_Phase(iph, m, s);
              for (int side = 0; side < (partner ? 2 : 1); ++side) {
                // The partner takes its wave at L - (1, 1, 1), a phase shift of -k.(1, 1, 1): for
                // k = (0.5, 0, 0) that is half a turn.
                const double P = displacive_strfac::TWO_PI * (side == 0 ? ph : ph - ksum);
                const double sgn = side == 0 ? 1.0 : -1.0;  // edges reversed for the partner
                double re = 0.0, im = 0.0;
                const double cp = std::cos(P), spn = std::sin(P);
                for (int i = 1; i <= 3; ++i) {
                  const double R = x[b + i - 2], I = x[b + i + 1];
                  const double k = hD(i) / (sgn * e(i));
                  re += k * (R * cp + I * spn);
                  im += k * (I * cp - R * spn);
                }
                const double ct = std::cos(tl), st_ = std::sin(tl);
                const double add = displacive_strfac::TWO_PI * (re * ct + im * st_);
                double* g = side == 0 ? g1[w - 1] : g2[w - 1];
                for (int i = 1; i <= 3; ++i) {
                  const double k = displacive_strfac::TWO_PI * hD(i) / (sgn * e(i));
                  g[i - 1] = k * std::cos(P + tl);
                  g[i + 2] = k * std::sin(P + tl);
                }
                // The phase slot is in turns, hence the second factor 2 pi. A change of P turns re
                // into im and im into -re, which gives this combination.
                g[6] = displacive_strfac::TWO_PI * displacive_strfac::TWO_PI * (im * ct - re * st_);
                (side == 0 ? dphi : dphi2) += add;
              }
            }
            const double phi = hl + phi0 + dphi;
            const double c1 = std::cos(phi), s1 = std::sin(phi);
            double tc, ts;
            if (!partner) {
              tc = T * c1 / ncell;
              ts = T * s1 / ncell;
            } else {
              const double phi2 = hl - phi0 + dphi2;
              // Dividing by the number of cells, and by 2 with a partner, makes the sums averages
              // per cell and image. The factor norm below must stay equal to this divisor, or the
              // derivatives no longer match fsq.
              tc = T * (c1 + std::cos(phi2)) / (2.0 * ncell);
              ts = T * (s1 + std::sin(phi2)) / (2.0 * ncell);
            }
            op_ac += tc;
            op_bs += ts;
            if (!derivs) continue;
            // d(cos phi) = -sin phi d phi, d(sin phi) = cos phi d phi.
            const double f1c = -T * s1, f1s = T * c1;
            double f2c = 0.0, f2s = 0.0;
            const double norm = partner ? 1.0 / (2.0 * ncell) : 1.0 / ncell;
            if (partner) {
              const double phi2 = hl - phi0 + dphi2;
              f2c = -T * std::sin(phi2);
              f2s = T * std::cos(phi2);
            }
            for (int i = 0; i < 3; ++i) {
              // The partner's phase holds -phi0, so a shift of the atom moves it the opposite way.
              const double d1 = displacive_strfac::TWO_PI * hv(i + 1), d2 = -d1;
              da[i] += norm * (f1c * d1 + f2c * d2);
              db[i] += norm * (f1s * d1 + f2s * d2);
            }
            for (int w = 1; w <= nki; ++w)
              for (int t = 0; t < 7; ++t) {
                const int slot = 12 + 7 * w + t;  // 1-based
                da[slot - 1] += norm * (f1c * g1[w - 1][t] + f2c * g2[w - 1][t]);
                db[slot - 1] += norm * (f1s * g1[w - 1][t] + f2s * g2[w - 1][t]);
              }
          }
      ac += op_ac;
      bs += op_bs;
      if (derivs) {
        for (int b = 0; b < 6; ++b) {
          // The exponential is common to all cells of the operator, so its derivative is -q times
          // the finished operator sum, which is already normalised.
          da[12 + b] -= q[b] * op_ac;
          db[12 + b] -= q[b] * op_bs;
        }
        // T is proportional to fr, so the sum times dfr/fr is the derivative. Near fr = 0 the
        // quotient is undefined and the term is left out.
        if (model && std::abs(fr) > 1.0e-6f)
          for (int p = 19; p <= displacive_strfac::SLOTS; ++p) {
            const double r = dfr(p) / fr;
            if (r == 0.0) continue;
            da[p - 1] += op_ac * r;
            db[p - 1] += op_bs * r;
          }
      }
    }
    const double occ = x[4];
    const double W = occ * wb * f, W2 = occ * wb * fpp;
    A += W * ac;
    B += W * bs;
    A2 += W2 * ac;
    B2 += W2 * bs;
    acs[static_cast<std::size_t>(j - 1)] = ac;
    bss[static_cast<std::size_t>(j - 1)] = bs;
    // Kept without the occupancy, so that the derivative by slot 5 needs no division and holds for
    // an occupancy of zero as well.
    ws[static_cast<std::size_t>(j - 1)] = wb * f;
    wpps[static_cast<std::size_t>(j - 1)] = wb * fpp;
  }

  const int irf = st::Irf(iph, ip);
  const bool have = st::ASFA.allocated() && iref >= 1 && iref <= st::ASFA.extent(1) && ip >= 1 &&
                    ip <= st::ASFA.extent(2);
  // For these two values of Irf the stored amplitudes are an input, added before Fr, Fi and the
  // derivative factors are formed so that all of them see the total. Otherwise the arrays receive
  // the calculated amplitudes.
  if (irf == 3 || irf == -4) {
    if (have) {
      A += st::ASFA(iref, ip);
      B += st::BSFA(iref, ip);
    }
  } else if (have) {
    st::ASFA(iref, ip) = static_cast<float>(A - B2);
    st::BSFA(iref, ip) = static_cast<float>(B + A2);
  }
  const bool single = std::abs(irf) == 4 && std::abs(st::iPow(iph, ip)) < 2;
  const double Fr = A - B2, Fi = B + A2;
  // The single form is |F|^2 of h itself; the other is the mean over h and -h, in which the cross
  // terms of f'' cancel. For A = 3, B = 4, A2 = 1, B2 = 0 the single value is 9 + 25 = 34, that of
  // -h is 9 + 9 = 18, and the mean is 26.
  fsq = static_cast<float>(single ? Fr * Fr + Fi * Fi : A * A + B * B + A2 * A2 + B2 * B2);
  if (st::Fou(ip) != 0 && st::PHASEN.allocated() && have) {
    const double Q = Fr * Fr + Fi * Fi;
    double r = std::abs(Q) >= 1.0e-5 ? Fi / std::sqrt(Q) : 0.0;
    r = std::clamp(r, -1.0, 1.0);
    const double phi0 = std::abs(Q) >= 1.0e-5 ? std::asin(r) : 0.0;
    // asin covers only the half plane Fr >= 0, so the other half is reflected and negative angles
    // are raised by a turn, giving 0 to 2 pi. Fr = Fi = -1 has asin = -pi/4 and ends at 5 pi/4.
    double phi = Fr >= 0.0 ? phi0 : 3.14159265358979323846 - phi0;
    if (phi < 0.0) phi += displacive_strfac::TWO_PI;
    st::PHASEN(iref, ip) = static_cast<float>(phi);
  }
  if (!derivs) return;

  for (int j = 1; j <= nat; ++j) {
    const int a = iat0 + j;
    const std::size_t k = static_cast<std::size_t>(j - 1);
    const double occ = st::xl(5, a);
    // dFsq per unit change of Ac and Bs of the atom, without its occupancy.
    double gac, gbs;
    // This choice must follow the one made for fsq. In the single case Ac enters Fr through f and
    // Fi through f'', while Bs enters Fr with -f'' and Fi with f.
    if (single) {
      gac = 2.0 * (Fr * ws[k] + Fi * wpps[k]);
      gbs = 2.0 * (-Fr * wpps[k] + Fi * ws[k]);
    } else {
      gac = 2.0 * (A * ws[k] + A2 * wpps[k]);
      gbs = 2.0 * (B * ws[k] + B2 * wpps[k]);
    }
    const double share = gac * acs[k] + gbs * bss[k];
    const double* da = &dac[k * displacive_strfac::SLOTS];
    const double* db = &dbs[k * displacive_strfac::SLOTS];
    const int nki = std::clamp(st::Nki(a), 0, displacive_strfac::MAX_WAVES);
    const bool high = st::N_t(a) == 2 || st::N_t(a) == 3;
    for (int p = 1; p <= displacive_strfac::SLOTS; ++p) {
      const int code = st::Xl_Code(p, a);
      if (code == 0) continue;
      double d;
      if (p == 4) {
        d = -stl2 * occ * share;
      } else if (p == 5) {
        // With two waves this admits slots 19 to 32. Slots 13 to 18, and the form-factor slots
        // beyond the waves, count only for atoms of N_t 2 or 3; a code on another slot adds
        // nothing.
        d = share;
      } else if (p <= 3 || (p >= 19 && p <= 18 + 7 * nki) || (high && p >= 13)) {
        d = occ * (gac * da[p - 1] + gbs * db[p - 1]);
      } else {
        continue;
      }
      st::Add_Slot_Derivative(code, st::Xl_Mult(p, a), d);
    }
  }
}

}  // namespace engine::strfac
