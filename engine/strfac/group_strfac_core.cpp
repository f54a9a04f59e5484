// For atom j and the operators k of the magnetic group (rotation R_k,
// translation t_k, moment matrix M_k, or M_k T in a magnetic domain):
//   c_k = E_k cos(2 pi (h R_k . r + h . t_k)),  s_k = E_k sin(...),
//   Ac = sum c_k, Bs = sum s_k, Sc = sum c_k M_k, Ss = sum s_k M_k,
// E_k the anisotropic factor.  The nuclear sums
//   P1 = sum W Ac, P2 = sum W'' Bs, P3 = sum W'' Ac, P4 = sum W Bs
// (W = occ exp(-B s^2) f, W'' alike with f'') give F(h) = (P1 - P2) +
// i (P4 + P3); the magnetic vector is Fc_i = sum p e_i (Sc mu)_i and
// Fs_i = sum p e_i (Ss mu)_i with mu_c = m_c / e_c and p = 0.269542 occ
// exp(-B s^2) f_m.  Every derivative is that of these values.
#include "engine/strfac/group_strfac_core.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/prepare/prepare_scattering.h"
#include "engine/state/code_tables.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/magnetic_common.h"

namespace engine::strfac::group_detail {

namespace st = engine::state;
namespace md = magnetic_detail;

namespace {

constexpr double TWO_PI = 6.28318530717958647692;

using DM = plat::FMat<double, 3>;

// Per reflection and operator: h', h.t, the beta coefficients and M'.
struct Op_Terms {
  D3 hr{};
  double ht = 0.0;
  plat::FVec<double, 6> q{};
  DM M{};
};

// Per atom: what the derivatives need.
struct Atom_Work {
  double ac = 0.0, bs = 0.0;
  double w0 = 0.0, w0pp = 0.0;  // exp(-B s^2) f and f'', no occupancy
  double p0 = 0.0;              // 0.269542 exp(-B s^2) f_m, no occupancy
  D3 X{}, Y{};                  // sum s h', sum c h'
  plat::FVec<double, 6> Z{}, V{};  // sum c q, sum s q
  DM Sc{}, Ss{};
  D3 fc{}, fs{};                         // the atom's share of Fc, Fs
  plat::FVec<D3, 3> HS{}, HC{};          // sum s h'_q M' mu, sum c h'_q M' mu
  plat::FVec<D3, 6> ZC{}, VS{};          // sum c q_b M' mu, sum s q_b M' mu
};

struct Work {
  std::vector<Op_Terms> ops;
  std::vector<Atom_Work> atoms;
};

// Per thread: the reflections of a walk share the threads.
Work& work() {
  static thread_local Work w;
  return w;
}

bool slot_ok(const plat::FArray<float, 2>& a, int iref, int ip) {
  return a.allocated() && iref >= 1 && iref <= a.extent(1) && ip >= 1 && ip <= a.extent(2);
}

double Magnetic_Factor(int ip, int a, float stl2) {
  if (st::ATOM_SPECIES(2, a, ip) == 0) return 1.0;
  return md::Magnetic_Form_Factor(ip, a, stl2);
}

}  // namespace

float Plain_Nuclear_Factor(int ip, int a, float stl2, float& fpp) {
  fpp = 0.0f;
  const int sp = st::ATOM_SPECIES(1, a, ip);
  if (sp < 1 || sp > st::MAX_SPECIES) return 1.0f;
  const int nsc = st::Nsc(ip);
  fpp = st::SCAT_FPP(sp, ip);
  if (nsc < 0 && sp <= -nsc) {
    float f = 0.0f;
    engine::prepare::Interpolate_Scattering_Table(ip, 2000.0f * std::sqrt(stl2), sp, f);
    return f + st::SCAT_FP(sp, ip);
  }
  const float* c = &st::SCAT_VALUES(1, sp, ip);
  return c[0] * std::exp(-c[1] * stl2) + c[2] * std::exp(-c[3] * stl2) +
         c[4] * std::exp(-c[5] * stl2) + c[6] * std::exp(-c[7] * stl2) + c[8] +
         st::SCAT_FP(sp, ip);
}

bool Add_Slot(int a, int slot, double g_nuc, double g_mag) {
  const int n = st::Xl_Code(slot, a);
  if (n == 0) return false;
  st::Add_Slot_Derivative(n, st::Xl_Mult(slot, a), g_nuc + g_mag);
  return true;
}

void Index_Stop(const std::string& what, int iph) {
  st::Stop_Warning(" => Structure factor of phase " + std::to_string(iph) + ": " + what, 1);
}

void Store_Phase_Angle(int ip, int iref, double A, double B) {
  if (!((st::Fou(ip) != 0 || st::Rpa == -5 || st::Rpa == -4 || st::Rpa == -1) &&
        slot_ok(st::PHASEN, iref, ip)))
    return;
  const double q = A * A + B * B;
  double r = std::abs(q) >= 1.0e-5 ? B / std::sqrt(q) : 0.0;
  r = std::clamp(r, -1.0, 1.0);
  const double phi0 = q >= 1.0e-6 ? std::asin(r) : 0.0;
  double phi = A >= 0.0 ? phi0 : 3.14159265358979323846 - phi0;
  if (phi < 0.0) phi += TWO_PI;
  st::PHASEN(iref, ip) = static_cast<float>(phi);
}

void Group_Strfac(int ip, int iref, int iph, int nat, int iat0, int cen, const Real3& h,
                  float stl2, float& fsq_nuc, float& fsq_mag, const Magnetic_Options& opt,
                  const std::vector<Group_Atom>& atoms, bool derivs, bool write_phasen,
                  const Gradient_Route& route) {
  Magnetic_Options dom;
  dom.dom_mat = opt.dom_mat;
  dom.dom_tr = opt.dom_tr;
  dom.dom_kind = opt.dom_kind;
  const md::Reflection_Setup rs = md::Setup_Reflection(ip, iref, iph, h, stl2, dom, true);
  const int ihkl = rs.ivk;
  const bool nuclear = (ihkl == 0 || ihkl == 2) && !st::Mag_Only(iph);
  const bool mag_on = ihkl != 0;
  const bool sine = cen == 1;
  nat = std::clamp(nat, 0, static_cast<int>(atoms.size()));

  const auto& group = st::Phase_Magnetic_Group(iph);
  int n_op = std::max(group.Multiplicity, 0);
  if (!group.Ops.allocated()) n_op = 0;
  else n_op = std::min(n_op, static_cast<int>(group.Ops.size()));
  if (group.Mag_Ops.allocated()) n_op = std::min(n_op, static_cast<int>(group.Mag_Ops.size()));
  else n_op = 0;

  Work& w = work();
  w.ops.resize(static_cast<std::size_t>(n_op));
  for (int k = 1; k <= n_op; ++k) {
    Op_Terms& o = w.ops[static_cast<std::size_t>(k - 1)];
    const auto& op = group.Ops(k);
    o.ht = 0.0;
    for (int i = 1; i <= 3; ++i) {
      o.hr(i) = rs.hp(1) * op.Rot(1, i) + rs.hp(2) * op.Rot(2, i) + rs.hp(3) * op.Rot(3, i);
      o.ht += static_cast<double>(rs.hp(i)) * op.Tr(i);
    }
    o.q = plat::FVec<double, 6>{{o.hr(1) * o.hr(1), o.hr(2) * o.hr(2), o.hr(3) * o.hr(3),
                                 2.0 * o.hr(1) * o.hr(2), 2.0 * o.hr(1) * o.hr(3),
                                 2.0 * o.hr(2) * o.hr(3)}};
    const auto& M = group.Mag_Ops(k).Rot;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) {
        double v = M(i, j);
        if (rs.domain) {
          v = 0.0;
          for (int l = 1; l <= 3; ++l) v += M(i, l) * static_cast<double>(rs.T(l, j));
        }
        o.M(i, j) = v;
      }
  }

  w.atoms.assign(static_cast<std::size_t>(nat), Atom_Work{});
  double P1 = 0.0, P2 = 0.0, P3 = 0.0, P4 = 0.0;
  D3 Fc{}, Fs{};
  const D3 e{{rs.L(1), rs.L(2), rs.L(3)}};

  for (int j = 1; j <= nat; ++j) {
    const int a = iat0 + j;
    const Group_Atom& in = atoms[static_cast<std::size_t>(j - 1)];
    Atom_Work& aw = w.atoms[static_cast<std::size_t>(j - 1)];
    D3 r = in.r;
    if (rs.move)
      for (int i = 1; i <= 3; ++i)
        r(i) = rs.T(i, 1) * in.r(1) + rs.T(i, 2) * in.r(2) + rs.T(i, 3) * in.r(3) + rs.d(i);
    const double wb = std::exp(-static_cast<double>(st::xl(4, a)) * stl2);
    if (nuclear) {
      float fpp = 0.0f;
      const float f = Plain_Nuclear_Factor(ip, a, stl2, fpp);
      aw.w0 = wb * f;
      aw.w0pp = wb * fpp;
    }
    const bool magnetic = in.magnetic && mag_on;
    D3 mu{};
    if (magnetic) {
      aw.p0 = md::MAG_SCATTERING * wb * Magnetic_Factor(ip, a, stl2);
      for (int c = 1; c <= 3; ++c) mu(c) = e(c) != 0.0 ? in.m(c) / e(c) : 0.0;
    }
    double b[6];
    bool aniso = false;
    for (int i = 0; i < 6; ++i) {
      b[i] = st::xl(13 + i, a);
      aniso = aniso || b[i] != 0.0;
    }
    for (int k = 0; k < n_op; ++k) {
      const Op_Terms& o = w.ops[static_cast<std::size_t>(k)];
      double t = 1.0;
      if (aniso) {
        double x = 0.0;
        for (int i = 0; i < 6; ++i) x += b[i] * o.q(i + 1);
        t = std::exp(-x);
      }
      const double arg = TWO_PI * (o.hr(1) * r(1) + o.hr(2) * r(2) + o.hr(3) * r(3) + o.ht);
      const double c = t * std::cos(arg), s = t * std::sin(arg);
      aw.ac += c;
      aw.bs += s;
      D3 v{};
      if (magnetic) {
        for (int i = 1; i <= 3; ++i) {
          v(i) = o.M(i, 1) * mu(1) + o.M(i, 2) * mu(2) + o.M(i, 3) * mu(3);
          for (int l = 1; l <= 3; ++l) {
            aw.Sc(i, l) += c * o.M(i, l);
            aw.Ss(i, l) += s * o.M(i, l);
          }
        }
      }
      if (!derivs) continue;
      for (int q = 1; q <= 3; ++q) {
        aw.X(q) += s * o.hr(q);
        aw.Y(q) += c * o.hr(q);
        if (magnetic)
          for (int i = 1; i <= 3; ++i) {
            aw.HS(q)(i) += s * o.hr(q) * v(i);
            aw.HC(q)(i) += c * o.hr(q) * v(i);
          }
      }
      for (int bb = 1; bb <= 6; ++bb) {
        aw.Z(bb) += c * o.q(bb);
        aw.V(bb) += s * o.q(bb);
        if (magnetic)
          for (int i = 1; i <= 3; ++i) {
            aw.ZC(bb)(i) += c * o.q(bb) * v(i);
            aw.VS(bb)(i) += s * o.q(bb) * v(i);
          }
      }
    }
    if (!sine) aw.bs = 0.0;
    const double occ = in.occ;
    P1 += occ * aw.w0 * aw.ac;
    P3 += occ * aw.w0pp * aw.ac;
    P4 += occ * aw.w0 * aw.bs;
    P2 += occ * aw.w0pp * aw.bs;
    if (magnetic) {
      const double p = occ * aw.p0;
      for (int i = 1; i <= 3; ++i) {
        double sc = 0.0, ss = 0.0;
        for (int l = 1; l <= 3; ++l) {
          sc += aw.Sc(i, l) * mu(l);
          ss += aw.Ss(i, l) * mu(l);
        }
        aw.fc(i) = p * e(i) * sc;
        aw.fs(i) = p * e(i) * ss;
        Fc(i) += aw.fc(i);
        Fs(i) += aw.fs(i);
      }
    }
  }

  // Nuclear result.
  const double A = P1 - P2, B = P4 + P3;
  const bool single = std::abs(st::Irf(iph, ip)) == 4 && std::abs(st::iPow(iph, ip)) < 2;
  fsq_nuc = 0.0f;
  if (nuclear) {
    if (slot_ok(st::ASFA, iref, ip)) {
      st::ASFA(iref, ip) = static_cast<float>(A);
      st::BSFA(iref, ip) = static_cast<float>(B);
    }
    if (write_phasen) Store_Phase_Angle(ip, iref, A, B);
    fsq_nuc = static_cast<float>(single ? A * A + B * B : P1 * P1 + P2 * P2 + P3 * P3 + P4 * P4);
  }

  // Magnetic result.
  fsq_mag = 0.0f;
  md::C3 vec{};
  if (mag_on) {
    fsq_mag = md::Perp_Square(rs, Fc);
    if (sine) fsq_mag += md::Perp_Square(rs, Fs);
    for (int i = 1; i <= 3; ++i) vec(i) = std::complex<double>(Fc(i), Fs(i));
  }
  md::Store_Mhv(ip, iref, iph, vec);

  if (!derivs || !route) return;
  const D3 Gc = mag_on ? md::Perp_Gradient(rs, Fc) : D3{};
  const D3 Gs = (mag_on && sine) ? md::Perp_Gradient(rs, Fs) : D3{};
  for (int j = 1; j <= nat; ++j) {
    const int a = iat0 + j;
    const Group_Atom& in = atoms[static_cast<std::size_t>(j - 1)];
    const Atom_Work& aw = w.atoms[static_cast<std::size_t>(j - 1)];
    const double occ = in.occ;
    Atom_Gradient g;
    g.j = j;
    g.a = a;
    g.betas = st::N_t(a) > 1;
    D3 rn{}, rm{};
    if (nuclear) {
      // d Fsq_Nuc per unit change of Ac and Bs of the atom (no occupancy).
      double gac, gbs;
      if (single) {
        gac = 2.0 * (A * aw.w0 + B * aw.w0pp);
        gbs = 2.0 * (-A * aw.w0pp + B * aw.w0);
      } else {
        gac = 2.0 * (P1 * aw.w0 + P3 * aw.w0pp);
        gbs = 2.0 * (P4 * aw.w0 + P2 * aw.w0pp);
      }
      if (!sine) gbs = 0.0;
      const double share = gac * aw.ac + gbs * aw.bs;
      g.occ_nuc = share;
      g.b_nuc = -stl2 * occ * share;
      for (int q = 1; q <= 3; ++q) rn(q) = occ * TWO_PI * (-gac * aw.X(q) + gbs * aw.Y(q));
      for (int bb = 1; bb <= 6; ++bb) g.beta_nuc(bb) = -occ * (gac * aw.Z(bb) + gbs * aw.V(bb));
    }
    if (in.magnetic && mag_on) {
      const double p = occ * aw.p0;
      double share = 0.0;
      for (int i = 1; i <= 3; ++i) share += Gc(i) * aw.fc(i) + Gs(i) * aw.fs(i);
      g.occ_mag = occ != 0.0 ? share / occ : 0.0;
      if (occ == 0.0) {
        // The share without the occupancy directly.
        double s0 = 0.0;
        for (int i = 1; i <= 3; ++i) {
          double sc = 0.0, ss = 0.0;
          for (int l = 1; l <= 3; ++l) {
            const double mu = e(l) != 0.0 ? in.m(l) / e(l) : 0.0;
            sc += aw.Sc(i, l) * mu;
            ss += aw.Ss(i, l) * mu;
          }
          s0 += aw.p0 * e(i) * (Gc(i) * sc + Gs(i) * ss);
        }
        g.occ_mag = s0;
      }
      g.b_mag = -stl2 * share;
      for (int q = 1; q <= 3; ++q) {
        double d = 0.0;
        for (int i = 1; i <= 3; ++i)
          d += p * e(i) * TWO_PI * (-Gc(i) * aw.HS(q)(i) + Gs(i) * aw.HC(q)(i));
        rm(q) = d;
      }
      for (int bb = 1; bb <= 6; ++bb) {
        double d = 0.0;
        for (int i = 1; i <= 3; ++i) d -= p * e(i) * (Gc(i) * aw.ZC(bb)(i) + Gs(i) * aw.VS(bb)(i));
        g.beta_mag(bb) = d;
      }
      for (int c = 1; c <= 3; ++c) {
        double d = 0.0;
        if (e(c) != 0.0)
          for (int i = 1; i <= 3; ++i)
            d += p * e(i) / e(c) * (Gc(i) * aw.Sc(i, c) + Gs(i) * aw.Ss(i, c));
        g.m_mag(c) = d;
      }
    }
    // Positions moved by a domain: back to the atom's own coordinates.
    for (int q = 1; q <= 3; ++q) {
      if (rs.move) {
        for (int l = 1; l <= 3; ++l) {
          g.r_nuc(q) += rs.T(l, q) * rn(l);
          g.r_mag(q) += rs.T(l, q) * rm(l);
        }
      } else {
        g.r_nuc(q) = rn(q);
        g.r_mag(q) = rm(q);
      }
    }
    route(g);
  }
}

}  // namespace engine::strfac::group_detail
