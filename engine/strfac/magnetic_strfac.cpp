// Magnetic structure factors from the Fourier components of the moments,
// given atom by atom as components, as modulus and angles, or as a helix.
//
// For atom j with moment set m and the operators t the sums
//   Cs = sum_t T_t cos(arg_t) M_t,m,   Ss = sum_t T_t sin(arg_t) M_t,m
// (T_t the anisotropic factor) give its share of the structure-factor
// vector, with the weight w = 0.269542 occ f exp(-B s^2):
//   F_Re += w (f_c Cen' Cs R + f_s Ss I),  F_Im += w (f_c Ss R - f_s Cs I),
// the sine terms only when Cen' is 1.  Every derivative is that of this
// value: the moment parameters enter through dR and dI, the coordinates and
// the magnetic phase through the phase arguments.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/magnetic_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/magnetic_common.h"
#include "engine/strfac/magnetic_strfac.h"

namespace engine::strfac {

namespace st = engine::state;
using namespace magnetic_detail;

namespace {

using D3 = plat::FVec<double, 3>;
using DM = plat::FMat<double, 3>;

// The moment of one atom: R and I along the cell axes and, for slots 6 to
// 11, the change of R and I per unit change of the slot.
struct Atom_Moment {
  D3 R{}, I{};
  plat::FVec<D3, 6> dR{}, dI{};
};

struct Moment_Cache {
  Cache_Stamp stamp;
  std::vector<Atom_Moment> atoms = std::vector<Atom_Moment>(st::MAX_ATOMS + 1);
};

Moment_Cache& component_cache() {
  static Moment_Cache c;
  return c;
}
Moment_Cache& indexed_cache() {
  static Moment_Cache c;
  return c;
}
Moment_Cache& helix_cache() {
  static Moment_Cache c;
  return c;
}

enum class Kind { Components, Indexed, Helix };

D3 Scaled(const D3& v, double f) { return D3{{f * v(1), f * v(2), f * v(3)}}; }

// The pattern a cache is built for: helices and spherical moments are
// turned into components with the pattern's cell, components given as such
// are the same in every pattern.
int Cell_Key(bool helix, int iph, int ip) { return helix || st::Jbt(iph) < 0 ? ip : 0; }

void Build_Component_Cache(Moment_Cache& c, int ip, int iph, int nat, int iat0) {
  const bool spherical = st::Jbt(iph) < 0;
  const Cell_Frame L = spherical ? Pattern_Frame(iph, ip) : Cell_Frame{};
  for (int j = 1; j <= nat; ++j) {
    const int a = iat0 + j;
    Atom_Moment& m = c.atoms[static_cast<std::size_t>(a)];
    m = Atom_Moment{};
    if (!spherical) {
      for (int i = 1; i <= 3; ++i) {
        m.R(i) = st::xl(5 + i, a);
        m.I(i) = st::xl(8 + i, a);
        m.dR(i)(i) = 1.0;
        m.dI(3 + i)(i) = 1.0;
      }
      continue;
    }
    Spherical_Moment(L, st::xl(6, a), st::xl(7, a), st::xl(8, a), m.R, m.dR(1), m.dR(2),
                     m.dR(3));
    Spherical_Moment(L, st::xl(9, a), st::xl(10, a), st::xl(11, a), m.I, m.dI(4), m.dI(5),
                     m.dI(6));
  }
}

// The two unit vectors of a helix (chi, phi, theta in radians) and their
// derivatives with respect to the three angles (per radian).
struct Helix_Frame {
  D3 u1{}, u2{};
  D3 d1_phi{}, d2_phi{}, d1_theta{}, d2_theta{};
};

Helix_Frame Helix_Vectors(double chi, double phi, double theta) {
  // (cos chi, sin chi, 0) and (-sin chi, cos chi, 0) turned by theta about
  // y, then by phi about z.
  const double cc = std::cos(chi), sc = std::sin(chi), cp = std::cos(phi), sp = std::sin(phi),
               ct = std::cos(theta), stt = std::sin(theta);
  auto turn = [&](double v1, double v2, D3& u, D3& du_phi, D3& du_theta) {
    const double w1 = ct * v1, w2 = v2, w3 = -stt * v1;  // about y
    u = D3{{cp * w1 - sp * w2, sp * w1 + cp * w2, w3}};
    du_phi = D3{{-sp * w1 - cp * w2, cp * w1 - sp * w2, 0.0}};
    const double t1 = -stt * v1, t3 = -ct * v1;  // d/dtheta of the y turn
    du_theta = D3{{cp * t1, sp * t1, t3}};
  };
  Helix_Frame f;
  turn(cc, sc, f.u1, f.d1_phi, f.d1_theta);
  turn(-sc, cc, f.u2, f.d2_phi, f.d2_theta);
  return f;
}

void Build_Helix_Cache(Moment_Cache& c, int ip, int iph, int nat, int iat0) {
  const Cell_Frame L = Pattern_Frame(iph, ip);
  for (int j = 1; j <= nat; ++j) {
    const int a = iat0 + j;
    Atom_Moment& m = c.atoms[static_cast<std::size_t>(a)];
    m = Atom_Moment{};
    const double mr = st::xl(6, a), mi = st::xl(7, a);
    const Helix_Frame f = Helix_Vectors(st::xl(8, a) * DEG, st::xl(9, a) * DEG,
                                        st::xl(10, a) * DEG);
    const D3 r1 = Cell_Components(L, f.u1), r2 = Cell_Components(L, f.u2);
    m.R = Scaled(r1, mr);
    m.I = Scaled(r2, mi);
    m.dR(1) = r1;                                 // Mr
    m.dI(2) = r2;                                 // Mi
    m.dR(3) = Scaled(r2, DEG * mr);               // Chi: du1/dchi = u2
    m.dI(3) = Scaled(r1, -DEG * mi);              //      du2/dchi = -u1
    m.dR(4) = Scaled(Cell_Components(L, f.d1_phi), DEG * mr);
    m.dI(4) = Scaled(Cell_Components(L, f.d2_phi), DEG * mi);
    m.dR(5) = Scaled(Cell_Components(L, f.d1_theta), DEG * mr);
    m.dI(5) = Scaled(Cell_Components(L, f.d2_theta), DEG * mi);
  }
}

D3 Mul(const DM& m, const D3& v) {
  D3 r{};
  for (int i = 1; i <= 3; ++i) r(i) = m(i, 1) * v(1) + m(i, 2) * v(2) + m(i, 3) * v(3);
  return r;
}

void Add_To(D3& a, const D3& b, double f) {
  for (int i = 1; i <= 3; ++i) a(i) += f * b(i);
}

double Dot(const D3& a, const D3& b) { return a(1) * b(1) + a(2) * b(2) + a(3) * b(3); }

// Per-atom sums kept for the derivatives.
struct Atom_Sums {
  int a = 0;
  double w = 0.0, w_no_occ = 0.0;
  DM Cs{}, Ss{};
  plat::FVec<DM, 3> HCs{}, HSs{};
};

struct Factors {
  int n_op = 0;
  int cen = 1;  // Cen'
  double fc = 1.0, fs = 1.0;
  double p = MAG_SCATTERING;
};

// The atom's share for the moment pair (R, I) with unit weight.
void Share(const Factors& k, const Atom_Sums& s, const D3& R, const D3& I, D3& re, D3& im) {
  const bool cen1 = k.cen == 1;
  re = Mul(s.Cs, R);
  for (int i = 1; i <= 3; ++i) re(i) *= k.fc * k.cen;
  im = D3{};
  if (cen1) {
    Add_To(re, Mul(s.Ss, I), k.fs);
    im = Mul(s.Ss, R);
    for (int i = 1; i <= 3; ++i) im(i) *= k.fc;
    Add_To(im, Mul(s.Cs, I), -k.fs);
  }
}

void Moment_Strfac(Kind kind, int ip, int iref_first, int iref, int iph, int nsym, int nat,
                   int iat0, int cen, const Real3& h, float stl2, float& fsq,
                   const Magnetic_Options& opt, plat::FVec<float, 6>* mperp) {
  fsq = 0.0f;
  nat = std::max(nat, 0);
  const Reflection_Setup r = Setup_Reflection(ip, iref, iph, h, stl2, opt, kind == Kind::Indexed);
  const int aj = std::abs(st::Jbt(iph));
  const bool centre_reversed = (aj == 10 || aj == 15) && nsym >= 0 && nsym < st::MAX_SYM_OPS + 1 &&
                               st::Time_Reversal(iph, nsym + 1) == -1;
  Factors k;
  k.n_op = nsym;
  k.cen = cen;
  if (kind == Kind::Helix) {
    if (centre_reversed) k.cen = 1;
    k.fc = 0.5;
  } else {
    if (centre_reversed) {
      k.cen = 1;
      if (kind == Kind::Components) {
        k.n_op = 2 * nsym;
        k.fc = 0.5;
      }
    }
    if (st::Nvk(iph) != 0 && (st::Hel(iph) == 1 || Keq_Minus_K(iph, r.ivk) == 0)) k.fc = 0.5;
  }
  k.fs = r.chir_sign * r.sigma * k.fc;
  if ((aj == 10 || aj == 15) && k.cen == 2) k.p = 0.134771;
  const bool cen1 = k.cen == 1;

  // The moment cache, with the checks and the phase reduction of a new cycle.
  Moment_Cache& cache = kind == Kind::Components ? component_cache()
                        : kind == Kind::Indexed  ? indexed_cache()
                                                 : helix_cache();
  const int key = Cell_Key(kind == Kind::Helix, iph, ip);
  bool new_cycle = false;
  if (Cache_Needs_Build(iph, cache.stamp, new_cycle, key)) {
    if (!Check_Magnetic_Counts(iph, nat, iat0, k.n_op, false)) return;
    if (new_cycle) Reduce_Refined_Phases(iph, nat, iat0, 12);
    if (kind == Kind::Helix)
      Build_Helix_Cache(cache, ip, iph, nat, iat0);
    else
      Build_Component_Cache(cache, ip, iph, nat, iat0);
    Mark_Built(iph, cache.stamp, key);
  }

  // Operators: rotated vectors, phases and moment matrices.  Counts beyond
  // the tables were stopped above; the clamps keep every read in bounds.
  const auto& group = st::Phase_Space_Group(iph);
  const int n_op = std::clamp(std::min(k.n_op, group.Multiplicity), 0, st::MAX_SYM_OPS);
  const int sets = std::clamp(st::MagMat(iph), 0, st::MAX_OP_MATRICES);
  std::vector<D3> H(static_cast<std::size_t>(n_op) + 1);
  std::vector<double> phi(static_cast<std::size_t>(n_op) + 1, 0.0);
  std::vector<DM> M(static_cast<std::size_t>(n_op * sets + 1));
  for (int t = 1; t <= n_op; ++t) {
    const auto& op = group.Ops(t);
    D3& Ht = H[static_cast<std::size_t>(t)];
    for (int i = 1; i <= 3; ++i)
      Ht(i) = t == 1 ? r.hp(i)
                     : r.hp(1) * op.Rot(1, i) + r.hp(2) * op.Rot(2, i) + r.hp(3) * op.Rot(3, i);
    phi[static_cast<std::size_t>(t)] =
        t == 1 ? 0.0 : r.hp(1) * op.Tr(1) + r.hp(2) * op.Tr(2) + r.hp(3) * op.Tr(3);
    for (int m = 1; m <= sets; ++m) {
      const Mat3 e = Rotation_Entry(st::Mag_Rot_Index(iph, m, t));
      DM& mm = M[static_cast<std::size_t>((t - 1) * sets + m)];
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
          mm(i, j) = r.domain ? e(i, 1) * r.T(1, j) + e(i, 2) * r.T(2, j) + e(i, 3) * r.T(3, j)
                              : e(i, j);
    }
  }

  const bool derivs = kind != Kind::Indexed && Derivatives_Wanted(iph);
  const double s2 = stl2;
  D3 Fre{}, Fim{};
  std::vector<Atom_Sums> kept;
  kept.reserve(static_cast<std::size_t>(nat));
  for (int j = 1; j <= nat; ++j) {
    const int a = iat0 + j;
    if (!Atom_Contributes(iph, a, r.ivk)) continue;
    const int m = st::Mag(a);
    if (m < 1 || m > sets) continue;
    D3 x{{st::xl(1, a), st::xl(2, a), st::xl(3, a)}};
    if (r.move) {
      D3 y{};
      for (int i = 1; i <= 3; ++i)
        y(i) = r.T(i, 1) * x(1) + r.T(i, 2) * x(2) + r.T(i, 3) * x(3) + r.d(i);
      x = y;
    }
    const double magph = st::xl(12, a);
    const double b11 = st::xl(13, a), b22 = st::xl(14, a), b33 = st::xl(15, a),
                 b12 = st::xl(16, a), b13 = st::xl(17, a), b23 = st::xl(18, a);
    Atom_Sums s;
    s.a = a;
    for (int t = 1; t <= n_op; ++t) {
      const D3& Ht = H[static_cast<std::size_t>(t)];
      const double arg =
          TWO_PI * (r.sigma * (st::Mag_Rot_Phase(iph, m, t) + magph) +
                    phi[static_cast<std::size_t>(t)] + Dot(Ht, x));
      const double tt = std::exp(-(b11 * Ht(1) * Ht(1) + b22 * Ht(2) * Ht(2) +
                                   b33 * Ht(3) * Ht(3) + 2.0 * b12 * Ht(1) * Ht(2) +
                                   2.0 * b13 * Ht(1) * Ht(3) + 2.0 * b23 * Ht(2) * Ht(3)));
      const double ct = tt * std::cos(arg), st_ = tt * std::sin(arg);
      const DM& mm = M[static_cast<std::size_t>((t - 1) * sets + m)];
      for (int i = 1; i <= 3; ++i)
        for (int l = 1; l <= 3; ++l) {
          s.Cs(i, l) += ct * mm(i, l);
          s.Ss(i, l) += st_ * mm(i, l);
          if (derivs)
            for (int c = 1; c <= 3; ++c) {
              s.HCs(c)(i, l) += Ht(c) * ct * mm(i, l);
              s.HSs(c)(i, l) += Ht(c) * st_ * mm(i, l);
            }
        }
    }
    double f = 0.0;
    if (kind == Kind::Indexed) {
      const long row = static_cast<long>(iref_first - iref) * nat + j;
      if (st::VAR.allocated() && row >= 1 && row <= st::VAR.extent(1) && st::VAR.extent(2) >= 2)
        f = st::VAR(static_cast<int>(row), 2);
    } else {
      f = Magnetic_Form_Factor(ip, a, stl2);
    }
    s.w_no_occ = static_cast<float>(std::exp(-static_cast<double>(st::xl(4, a)) * s2) * k.p * f);
    s.w = static_cast<float>(s.w_no_occ * st::xl(5, a));
    const Atom_Moment& mo = cache.atoms[static_cast<std::size_t>(a)];
    D3 re, im;
    Share(k, s, mo.R, mo.I, re, im);
    Add_To(Fre, re, s.w);
    Add_To(Fim, im, s.w);
    if (derivs) kept.push_back(s);
  }

  fsq = static_cast<float>(st::Intensity_Factor(iph) *
                           (static_cast<double>(Perp_Square(r, Fre)) + Perp_Square(r, Fim)));
  C3 F;
  for (int i = 1; i <= 3; ++i) F(i) = {Fre(i), Fim(i)};
  Store_Mhv(ip, iref, iph, F);

  if (mperp) {
    const auto& cell = st::Phase_Cell_Record(iph);
    const double fm = st::Lattice_Factor(iph);
    const double hh = 2.0 * std::sqrt(s2);
    std::complex<double> V[3], P = 0.0;
    double e[3];
    for (int i = 1; i <= 3; ++i) {
      e[i - 1] = r.hp(i) / hh;
      V[i - 1] = fm * F(i) / static_cast<double>(cell.Edges(i));
      P += e[i - 1] * V[i - 1];
    }
    for (int i = 1; i <= 3; ++i) {
      double g = 0.0;
      for (int l = 1; l <= 3; ++l) g += cell.GR(i, l) * e[l - 1];
      const std::complex<double> v = static_cast<double>(cell.Edges(i)) * (V[i - 1] - g * P);
      (*mperp)(2 * i - 1) = static_cast<float>(v.real());
      (*mperp)(2 * i) = static_cast<float>(v.imag());
    }
  }

  if (!derivs) return;
  const D3 Gre = Perp_Gradient(r, Fre);
  const D3 Gim = cen1 ? Perp_Gradient(r, Fim) : D3{};
  const double f2 = st::Intensity_Factor(iph);
  const auto grad = [&](const D3& dre, const D3& dim) { return Dot(Gre, dre) + Dot(Gim, dim); };
  for (const Atom_Sums& s : kept) {
    const int a = s.a;
    const Atom_Moment& mo = cache.atoms[static_cast<std::size_t>(a)];
    D3 re, im;
    Share(k, s, mo.R, mo.I, re, im);
    // Coordinates: the sums move by 2 pi H_c per unit of x'_c.
    double gx[3] = {0.0, 0.0, 0.0};
    for (int c = 1; c <= 3; ++c) {
      D3 dre = Mul(s.HSs(c), mo.R);
      for (int i = 1; i <= 3; ++i) dre(i) *= -k.fc * k.cen;
      D3 dim{};
      if (cen1) {
        Add_To(dre, Mul(s.HCs(c), mo.I), k.fs);
        dim = Mul(s.HCs(c), mo.R);
        for (int i = 1; i <= 3; ++i) dim(i) *= k.fc;
        Add_To(dim, Mul(s.HSs(c), mo.I), k.fs);
      }
      gx[c - 1] = TWO_PI * s.w * grad(dre, dim);
    }
    for (int slot = 1; slot <= 12; ++slot) {
      const int n = st::Xl_Code(slot, a);
      if (n == 0) continue;
      double d = 0.0;
      if (slot <= 3) {
        d = r.move ? r.T(1, slot) * gx[0] + r.T(2, slot) * gx[1] + r.T(3, slot) * gx[2]
                   : gx[slot - 1];
      } else if (slot == 4) {
        d = -s2 * s.w * grad(re, im);
      } else if (slot == 5) {
        d = s.w_no_occ * grad(re, im);
      } else if (slot <= 11) {
        D3 dre, dim;
        Share(k, s, mo.dR(slot - 5), mo.dI(slot - 5), dre, dim);
        d = s.w * grad(dre, dim);
      } else {
        // Magnetic phase: every argument moves by 2 pi sigma.
        D3 dre = Mul(s.Ss, mo.R);
        for (int i = 1; i <= 3; ++i) dre(i) *= -k.fc * k.cen;
        D3 dim{};
        if (cen1) {
          Add_To(dre, Mul(s.Cs, mo.I), k.fs);
          dim = Mul(s.Cs, mo.R);
          for (int i = 1; i <= 3; ++i) dim(i) *= k.fc;
          Add_To(dim, Mul(s.Ss, mo.I), k.fs);
        }
        d = TWO_PI * r.sigma * s.w * grad(dre, dim);
      }
      st::Add_Slot_Derivative(n, st::Xl_Mult(slot, a), f2 * d);
    }
  }
}

}  // namespace

bool Moments_Set_Up(int iph, int ip, bool helices) {
  if (helices && st::Hel(iph) == 2)
    return Cache_Current(iph, helix_cache().stamp, Cell_Key(true, iph, ip));
  if (st::Isy(iph) == -2) return Basis_Set_Up(iph);
  return Fourier_Components_Set_Up(iph, ip);
}

bool Fourier_Components_Set_Up(int iph, int ip) {
  return Cache_Current(iph, component_cache().stamp, Cell_Key(false, iph, ip));
}

void Calc_Strfac_Deriv(int ip, int iref, int iph, int nsym, int nat, int iat0, int cen,
                       const Real3& h, float stl2, float& fsq, const Magnetic_Options& opt) {
  Moment_Strfac(Kind::Components, ip, iref, iref, iph, nsym, nat, iat0, cen, h, stl2, fsq, opt,
                nullptr);
}

void Calc_Strfac_Deriv_Indexed(int ip, int iref_first, int iref, int iph, int nsym, int nat,
                               int iat0, int cen, const Real3& h, float stl2, float& fsq,
                               const Magnetic_Options& opt) {
  Moment_Strfac(Kind::Indexed, ip, iref_first, iref, iph, nsym, nat, iat0, cen, h, stl2, fsq, opt,
                nullptr);
}

void StrFac_Magnetic_Hel(int ip, int iref, int iph, int nsym, int nat, int iat0, int cen,
                         const Real3& h, float stl2, float& fsq, const Magnetic_Options& opt,
                         plat::FVec<float, 6>* mperp_out) {
  Moment_Strfac(Kind::Helix, ip, iref, iref, iph, nsym, nat, iat0, cen, h, stl2, fsq, opt,
                mperp_out);
}

}  // namespace engine::strfac
