// Magnetic structure factor of phases whose moments are combinations of the
// basis functions of irreducible representations.  The Fourier component of
// the moment of atom j's image under operator t is
//   S_t = sum_n c_n kappa_n (BASR_n,t - i sigma s BASI_n,t),
// kappa_n = 1 for a real coefficient and -i sigma for an imaginary one, and
// F = sum_j w_j sum_t Q S_t exp(2 pi i (H_t.r + phi_t + sigma MagPh)).
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/magnetic_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/magnetic_common.h"
#include "engine/strfac/magnetic_strfac.h"

namespace engine::strfac {

namespace st = engine::state;
using namespace magnetic_detail;

namespace {

using cd = std::complex<double>;
using D3 = plat::FVec<double, 3>;

// Slot of coefficient n (1 to 9).
int Coefficient_Slot(int n) { return n <= 6 ? 5 + n : 6 + n; }

// The plain and indexed routines keep separate stamps, so a build recorded by one does not count
// for the other. When the second routine runs in the same generation it makes its own checks, but
// new_cycle stays false because the phase's ready flag is already set.
Cache_Stamp& basis_stamp() {
  static Cache_Stamp s;
  return s;
}
Cache_Stamp& indexed_stamp() {
  static Cache_Stamp s;
  return s;
}

}  // namespace

// Looks at the plain routine's stamp alone, so a set-up made through the indexed routine does not
// count here.
bool magnetic_detail::Basis_Set_Up(int iph) { return Cache_Current(iph, basis_stamp()); }

namespace {

// Operator sums of one atom, kept for the gradient pass: the derivative of the intensity needs the
// total F, which is known after the last atom. The weight without occupancy is held apart so that
// the occupancy derivative needs no division and works at zero occupancy.
struct Atom_Work {
  int a = 0;
  double w = 0.0, w_no_occ = 0.0;
  C3 U{};                                  // sum_t S'_t E_t
  plat::FVec<C3, 3> dX{};                  // sum_t (H_t)_c S'_t E_t
  // These sums are formed before Q is applied, unlike U and dX; the gradient pass multiplies them
  // by Q.
  plat::FVec<C3, st::MAX_BASIS_FUNCTIONS> D{};  // sum_t kappa_n b_n,t E_t
};

// Works in two passes. The first sums F over atoms and operators and keeps an Atom_Work per
// contributing atom when derivatives are wanted; the second turns those sums into slot derivatives
// through the gradient of the perpendicular square.
void Basis_Strfac(bool indexed, int ip, int iref_first, int iref, int iph, int nsym, int nat,
                  int iat0, int cen, const Real3& h, float stl2, float& fsq,
                  const Magnetic_Options& opt) {
  fsq = 0.0f;
  nat = std::max(nat, 0);
  const Reflection_Setup r = Setup_Reflection(ip, iref, iph, h, stl2, opt, indexed);
  const int aj = std::abs(st::Jbt(iph));
  int cenp = cen;
  // The bounds on nsym come first because entry nsym + 1 is read from the table. A reversal of -1
  // there brings the imaginary part of F into the intensity.
  if ((aj == 10 || aj == 15) && nsym >= 0 && nsym < st::MAX_SYM_OPS + 1 &&
      st::Time_Reversal(iph, nsym + 1) == -1)
    cenp = 1;
  double fc = 1.0;
  // Example: a phase with propagation vectors, Hel not 1 and a vector not equivalent to its
  // opposite uses half of each coefficient; an equivalent one uses the full value.
  if (st::Nvk(iph) != 0) fc = (st::Hel(iph) == 1 || Keq_Minus_K(iph, r.ivk) == 0) ? 0.5 : 1.0;
  const int sigma = r.sigma, s = r.chir_sign;

  bool new_cycle = false;
  Cache_Stamp& stamp = indexed ? indexed_stamp() : basis_stamp();
  if (Cache_Needs_Build(iph, stamp, new_cycle)) {
    // A failed check leaves before the stamp is marked, so fsq stays 0 and the next call checks
    // again. The phases are reduced on a new cycle alone, not when the other routine's stamp
    // causes the build.
    if (!Check_Magnetic_Counts(iph, nat, iat0, nsym, true)) return;
    if (new_cycle) Reduce_Refined_Phases(iph, nat, iat0, 12);
    Mark_Built(iph, stamp);
  }

  const auto& group = st::Phase_Space_Group(iph);
  const int n_op = std::clamp(std::min(nsym, group.Multiplicity), 0, st::MAX_SYM_OPS);
  const int nreps = std::abs(st::MagMat(iph));
  const int nbas = std::clamp(st::N_Bas(iph), 0, st::MAX_BASIS_FUNCTIONS);
  // Representations of all phases share one table, in phase order. With MagMat 2 and -3 for phases
  // 1 and 2, phase 3 starts at offset 5 and its Mag 1 is entry 6.
  int offset = 0;
  for (int p = 1; p < iph; ++p) offset += std::abs(st::MagMat(p));
  std::vector<D3> H(static_cast<std::size_t>(n_op) + 1);
  std::vector<double> phi(static_cast<std::size_t>(n_op) + 1, 0.0);
  for (int t = 1; t <= n_op; ++t) {
    const auto& op = group.Ops(t);
    // h' multiplies the rotation from the left, so H_t.x equals h'.(R_t x) and the atom position
    // need not be transformed for each operator. Operator 1 is taken as the identity without
    // reading its entry.
    for (int i = 1; i <= 3; ++i)
      H[static_cast<std::size_t>(t)](i) =
          t == 1 ? r.hp(i)
                 : r.hp(1) * op.Rot(1, i) + r.hp(2) * op.Rot(2, i) + r.hp(3) * op.Rot(3, i);
    phi[static_cast<std::size_t>(t)] =
        t == 1 ? 0.0 : r.hp(1) * op.Tr(1) + r.hp(2) * op.Tr(2) + r.hp(3) * op.Tr(3);
  }
  // Q: T for a magnetic domain, else the identity (r.T is the identity
  // without a matrix).
  const Mat3 Q = r.twin ? Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}} : r.T;
  cd kappa[st::MAX_BASIS_FUNCTIONS];
  for (int n = 1; n <= nbas; ++n) {
    const int ic = st::Ci_Indicator(n, iph);
    kappa[n - 1] = cd(1.0 - ic, -sigma * static_cast<double>(ic));
  }

  const bool derivs = !indexed && Derivatives_Wanted(iph);
  const double s2 = stl2;
  // 0.134771 is half of MAG_SCATTERING; it applies when the imaginary part is left out of the
  // intensity for these two values of aj.
  const double p = ((aj == 10 || aj == 15) && cenp == 2) ? 0.134771 : MAG_SCATTERING;
  C3 F{};
  std::vector<Atom_Work> kept;
  for (int j = 1; j <= nat; ++j) {
    const int a = iat0 + j;
    if (!Atom_Contributes(iph, a, r.ivk)) continue;
    const int m = st::Mag(a);
    // The count checks run when the set-up is built, not on each call, so this test keeps the
    // table index g in range on the other calls.
    if (m < 1 || m > nreps || offset + m > st::MAX_IRREPS) continue;
    const int g = offset + m;
    D3 x{{st::xl(1, a), st::xl(2, a), st::xl(3, a)}};
    if (r.move) {
      D3 y{};
      for (int i = 1; i <= 3; ++i)
        y(i) = r.T(i, 1) * x(1) + r.T(i, 2) * x(2) + r.T(i, 3) * x(3) + r.d(i);
      x = y;
    }
    double c[st::MAX_BASIS_FUNCTIONS] = {};
    // An atom has nine coefficient slots: 6 to 11 for n = 1 to 6 and 13 to 15 for n = 7 to 9, slot
    // 12 being the phase. Basis functions beyond the ninth keep a zero coefficient.
    for (int n = 1; n <= std::min(nbas, 9); ++n) c[n - 1] = fc * st::xl(Coefficient_Slot(n), a);
    double f = 0.0;
    if (indexed) {
      const long row = static_cast<long>(iref_first - iref) * nat + j;
      if (st::VAR.allocated() && row >= 1 && row <= st::VAR.extent(1) && st::VAR.extent(2) >= 2)
        f = st::VAR(static_cast<int>(row), 2);
    } else {
      f = Magnetic_Form_Factor(ip, a, stl2);
    }
    Atom_Work wk;
    wk.a = a;
    wk.w_no_occ = static_cast<float>(p * std::exp(-static_cast<double>(st::xl(4, a)) * s2) * f);
    wk.w = static_cast<float>(wk.w_no_occ * st::xl(5, a));
    const double magph = st::xl(12, a);
    for (int t = 1; t <= n_op; ++t) {
      const D3& Ht = H[static_cast<std::size_t>(t)];
      const double arg = TWO_PI * (Ht(1) * x(1) + Ht(2) * x(2) + Ht(3) * x(3) +
                                   phi[static_cast<std::size_t>(t)] + sigma * magph);
      const cd E(std::cos(arg), std::sin(arg));
      C3 S{};
      for (int n = 1; n <= nbas; ++n) {
        C3 b;
        for (int i = 1; i <= 3; ++i)
          b(i) = cd(st::Basis_Real(i, n, g, t), -sigma * s * static_cast<double>(st::Basis_Imag(i, n, g, t)));
        for (int i = 1; i <= 3; ++i) S(i) += c[n - 1] * kappa[n - 1] * b(i);
        if (derivs)
          for (int i = 1; i <= 3; ++i) wk.D(n)(i) += kappa[n - 1] * b(i) * E;
      }
      // Q does not depend on the operator, so it can act on the summed moment S rather than on
      // each basis vector.
      C3 Sp{};
      for (int i = 1; i <= 3; ++i)
        Sp(i) = static_cast<double>(Q(i, 1)) * S(1) + static_cast<double>(Q(i, 2)) * S(2) +
                static_cast<double>(Q(i, 3)) * S(3);
      for (int i = 1; i <= 3; ++i) {
        const cd v = Sp(i) * E;
        F(i) += wk.w * v;
        wk.U(i) += v;
        // The position enters E_t through H_t.x, so its derivative brings down one component of
        // H_t, which differs between operators and must be summed inside this loop. The factor 2
        // pi i w follows in the gradient pass.
        if (derivs)
          for (int cc = 1; cc <= 3; ++cc) wk.dX(cc)(i) += Ht(cc) * v;
      }
    }
    if (derivs) kept.push_back(wk);
  }

  // The whole complex vector is stored before projection, including the imaginary part that the
  // intensity may drop.
  Store_Mhv(ip, iref, iph, F);
  D3 A{}, B{};
  for (int i = 1; i <= 3; ++i) {
    A(i) = F(i).real();
    B(i) = F(i).imag();
  }
  double P = Perp_Square(r, A);
  if (cenp == 1) P += Perp_Square(r, B);
  fsq = static_cast<float>(st::Intensity_Factor(iph) * P);

  if (!derivs) return;
  const D3 GA = Perp_Gradient(r, A);
  // Has to follow the same cenp test as P above; otherwise the derivatives would belong to a
  // different intensity.
  const D3 GB = cenp == 1 ? Perp_Gradient(r, B) : D3{};
  const double f2 = st::Intensity_Factor(iph);
  // Chain rule for P: the change of the real part of F goes with GA, that of the imaginary part
  // with GB.
  const auto grad = [&](const C3& dF) {
    double v = 0.0;
    for (int i = 1; i <= 3; ++i) v += GA(i) * dF(i).real() + GB(i) * dF(i).imag();
    return v;
  };
  const cd two_pi_i(0.0, TWO_PI);
  for (const Atom_Work& wk : kept) {
    const int a = wk.a;
    double gx[3];
    for (int cc = 1; cc <= 3; ++cc) {
      C3 dF;
      for (int i = 1; i <= 3; ++i) dF(i) = two_pi_i * wk.w * wk.dX(cc)(i);
      gx[cc - 1] = grad(dF);
    }
    for (int slot = 1; slot <= 15; ++slot) {
      const int n = st::Xl_Code(slot, a);
      if (n == 0) continue;
      C3 dF{};
      double d = 0.0;
      if (slot <= 3) {
        // gx refers to the moved position T x + d, so the derivative for the stored coordinate
        // takes column `slot` of T.
        d = r.move ? r.T(1, slot) * gx[0] + r.T(2, slot) * gx[1] + r.T(3, slot) * gx[2]
                   : gx[slot - 1];
      } else {
        if (slot == 4) {
          for (int i = 1; i <= 3; ++i) dF(i) = -s2 * wk.w * wk.U(i);
        } else if (slot == 5) {
          for (int i = 1; i <= 3; ++i) dF(i) = wk.w_no_occ * wk.U(i);
        } else if (slot == 12) {
          for (int i = 1; i <= 3; ++i) dF(i) = two_pi_i * static_cast<double>(sigma) * wk.w * wk.U(i);
        } else {
          // Inverse of Coefficient_Slot: slot 11 gives 6, slot 13 gives 7. The factor fc returns
          // below because the sums used fc times the stored coefficient.
          const int cn = slot <= 11 ? slot - 5 : slot - 6;
          if (cn > nbas) continue;
          for (int i = 1; i <= 3; ++i)
            dF(i) = fc * wk.w *
                    (static_cast<double>(Q(i, 1)) * wk.D(cn)(1) +
                     static_cast<double>(Q(i, 2)) * wk.D(cn)(2) +
                     static_cast<double>(Q(i, 3)) * wk.D(cn)(3));
        }
        d = grad(dF);
      }
      // GA and GB are gradients of P without the intensity factor, so f2 is applied here to match
      // fsq.
      st::Add_Slot_Derivative(n, st::Xl_Mult(slot, a), f2 * d);
    }
  }
}

}  // namespace

void StrFac_Magnetic_Basis(int ip, int iref, int iph, int nsym, int nat, int iat0, int cen,
                           const Real3& h, float stl2, float& fsq, const Magnetic_Options& opt) {
  Basis_Strfac(false, ip, iref, iref, iph, nsym, nat, iat0, cen, h, stl2, fsq, opt);
}

// Takes the atom's form factor from VAR and the propagation vector from the reflection list, not
// from opt, and forms no derivatives.
void StrFac_Magnetic_Basis_Indexed(int ip, int iref_first, int iref, int iph, int nsym, int nat,
                                   int iat0, int cen, const Real3& h, float stl2, float& fsq,
                                   const Magnetic_Options& opt) {
  Basis_Strfac(true, ip, iref_first, iref, iph, nsym, nat, iat0, cen, h, stl2, fsq, opt);
}

}  // namespace engine::strfac
