// Crystal structure factor.  For each atom the sums over its operators
//   Ac = sum T fr cos(phi), Ai = sum T fi cos(phi),
//   Bs = sum T fr sin(phi), Bi = sum T fi sin(phi)
// (T the anisotropic factor, (fr, fi) the model form factor or 1, phi the
// phase of the operator's image) give its share of F(h) and F(-h):
//   (f + i f'') occ exp(-B s^2) (Ac -/+ Bi + i (Ai +/- Bs)).
// The derivatives of the four sums are kept per atom and slot, so that the
// derivatives of the squared modulus are formed in one pass over the
// operators once F(h) is known.
#include "engine/strfac/crystal_strfac.h"
#include "engine/strfac/crystal_strfac_core.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "engine/prepare/prepare_scattering.h"
#include "engine/state/code_tables.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/form_factor_models.h"

namespace engine::strfac {

namespace st = engine::state;

namespace {

constexpr float TWO_PI = 6.28318530717958647692f;
constexpr int SLOTS = st::ATOM_SLOTS;
// The four sums whose derivatives are accumulated.
enum { AC = 0, AI = 1, BS = 2, BI = 3 };

// Per reflection: the rotated vector, h.t and the coefficients of the six
// betas in the exponent of the anisotropic factor, per operator.
struct Operator_Terms {
  std::vector<float> h1, h2, h3, ht, q11, q22, q33, q12, q13, q23;
  void resize(int n) {
    for (auto* v : {&h1, &h2, &h3, &ht, &q11, &q22, &q33, &q12, &q13, &q23})
      v->resize(static_cast<std::size_t>(n));
  }
};

struct Work {
  Operator_Terms ops;
  std::vector<int> range;
  // Per atom: 4 x SLOTS derivative accumulators and the four sums, the
  // weight (f + i f'') exp(-B s^2) without the occupancy.
  std::vector<float> acc;
  std::vector<float> sums;
  std::vector<std::complex<double>> weight;
};

Work& work() {
  static thread_local Work w;
  return w;
}

// The scattering factor (f, f'') of species sp for the pattern.
void species_factor(int ip, int iph, int sp, float stl2, float& f, float& fpp) {
  f = 1.0f;
  fpp = 0.0f;
  if (sp < 1 || sp > st::MAX_SPECIES) return;
  const int nsc = st::Nsc(ip);
  if (nsc < 0 && sp <= -nsc && st::SCAT_NPTS(sp, ip) > 0) {
    engine::prepare::Interpolate_Scattering_Table(ip, 2000.0f * std::sqrt(stl2), sp, f);
    f += st::SCAT_FP(sp, ip);
    fpp = st::SCAT_FPP(sp, ip);
    return;
  }
  f = Species_Form_Factor(ip, iph, sp, stl2, fpp);
}

// The operators summed for atom a: 1, then In+1 to Fin (all nsym when In
// or Fin is 0; none when In exceeds Fin).  Operators beyond nsym are not
// held by the phase and are passed over.
void operator_range(int a, int nsym, std::vector<int>& range) {
  range.clear();
  const int in = st::In(a), fin = st::Fin(a);
  if (in == 0 || fin == 0) {
    for (int k = 1; k <= nsym; ++k) range.push_back(k);
    return;
  }
  if (in > fin || nsym < 1) return;
  range.push_back(1);
  for (int k = std::max(in + 1, 2); k <= std::min(fin, nsym); ++k) range.push_back(k);
}

bool reflection_slot_ok(const plat::FArray<float, 2>& a, int iref, int ip) {
  return a.allocated() && iref >= 1 && iref <= a.extent(1) && ip >= 1 && ip <= a.extent(2);
}

}  // namespace

namespace crystal_detail {

void Crystal_Strfac(int ip, int iref, int iph, int nsym, int nat, int iat0, int cen,
                    const plat::FVec<float, 3>& h, float stl2, float& fsq,
                    const float* positions, const Coordinate_Route& route,
                    const float* occupancies) {
  Work& w = work();
  const auto& group = st::Phase_Space_Group(iph);
  nsym = std::clamp(nsym, 0, group.Multiplicity);
  nat = std::max(nat, 0);
  const bool sine = cen == 1;
  const bool derivs = st::N_Refined != 0 && std::abs(st::Cry) < 2 && !st::No_Structural_Codes(iph);

  // Operator terms of this reflection.
  Operator_Terms& o = w.ops;
  o.resize(std::max(nsym, 1));
  for (int k = 1; k <= nsym; ++k) {
    const auto& op = group.Ops(k);
    float hr[3];
    for (int i = 1; i <= 3; ++i)
      hr[i - 1] = h(1) * op.Rot(1, i) + h(2) * op.Rot(2, i) + h(3) * op.Rot(3, i);
    const std::size_t j = static_cast<std::size_t>(k - 1);
    o.h1[j] = hr[0];
    o.h2[j] = hr[1];
    o.h3[j] = hr[2];
    o.ht[j] = h(1) * op.Tr(1) + h(2) * op.Tr(2) + h(3) * op.Tr(3);
    o.q11[j] = hr[0] * hr[0];
    o.q22[j] = hr[1] * hr[1];
    o.q33[j] = hr[2] * hr[2];
    o.q12[j] = 2.0f * hr[0] * hr[1];
    o.q13[j] = 2.0f * hr[0] * hr[2];
    o.q23[j] = 2.0f * hr[1] * hr[2];
  }

  const std::size_t block = 4 * SLOTS;
  if (derivs) w.acc.assign(block * static_cast<std::size_t>(nat), 0.0f);
  w.sums.assign(4 * static_cast<std::size_t>(nat), 0.0f);
  w.weight.assign(static_cast<std::size_t>(nat), {0.0, 0.0});

  std::complex<double> fh(0.0, 0.0), fmh(0.0, 0.0);
  Atom_Slot_Derivatives dfr{}, dfi{};

  for (int j = 1; j <= nat; ++j) {
    const int a = iat0 + j;
    const float* x = &st::xl(1, a);
    const float wb = std::exp(-x[3] * stl2);
    const int sp = st::ATOM_SPECIES(1, a, ip);
    float f = 1.0f, fpp = 0.0f;
    if (sp >= 1) species_factor(ip, iph, sp, stl2, f, fpp);
    const bool model = sp < 0;
    const bool sash = model && st::Typ(a).compare(0, 4, "SASH") == 0;
    operator_range(a, nsym, w.range);

    const float b11 = x[12], b22 = x[13], b33 = x[14], b12 = x[15], b13 = x[16], b23 = x[17];
    const bool aniso = b11 != 0.0f || b22 != 0.0f || b33 != 0.0f || b12 != 0.0f ||
                       b13 != 0.0f || b23 != 0.0f;
    float ac = 0.0f, ai = 0.0f, bs = 0.0f, bi = 0.0f;
    float* acc = derivs ? &w.acc[block * static_cast<std::size_t>(j - 1)] : nullptr;
    const float* pos = positions ? positions + 3 * static_cast<std::size_t>(j - 1) : x;
    const float px = pos[0], py = pos[1], pz = pos[2];

    if (!model) {
      // Species atom: fr = 1, fi = 0, so Ai = Bi = 0.
      float sx[3] = {0, 0, 0}, cx[3] = {0, 0, 0}, cb[6] = {0, 0, 0, 0, 0, 0},
            sbt[6] = {0, 0, 0, 0, 0, 0};
      for (int k : w.range) {
        const std::size_t m = static_cast<std::size_t>(k - 1);
        const float arg = o.h1[m] * px + o.h2[m] * py + o.h3[m] * pz + o.ht[m];
        float t = 1.0f;
        if (aniso)
          t = std::exp(-(b11 * o.q11[m] + b22 * o.q22[m] + b33 * o.q33[m] + b12 * o.q12[m] +
                         b13 * o.q13[m] + b23 * o.q23[m]));
        float s, c;
        ::sincosf(TWO_PI * arg, &s, &c);
        const float tc = t * c, ts = t * s;
        ac += tc;
        bs += ts;
        if (acc) {
          sx[0] += ts * o.h1[m];
          sx[1] += ts * o.h2[m];
          sx[2] += ts * o.h3[m];
          cx[0] += tc * o.h1[m];
          cx[1] += tc * o.h2[m];
          cx[2] += tc * o.h3[m];
          const float qq[6] = {o.q11[m], o.q22[m], o.q33[m], o.q12[m], o.q13[m], o.q23[m]};
          for (int b = 0; b < 6; ++b) {
            cb[b] += tc * qq[b];
            sbt[b] += ts * qq[b];
          }
        }
      }
      if (acc) {
        for (int i = 0; i < 3; ++i) {
          acc[AC * SLOTS + i] = -TWO_PI * sx[i];
          acc[BS * SLOTS + i] = TWO_PI * cx[i];
        }
        for (int b = 0; b < 6; ++b) {
          acc[AC * SLOTS + 12 + b] = -cb[b];
          acc[BS * SLOTS + 12 + b] = -sbt[b];
        }
      }
    } else {
      for (int k : w.range) {
        const std::size_t m = static_cast<std::size_t>(k - 1);
        const float arg = o.h1[m] * px + o.h2[m] * py + o.h3[m] * pz + o.ht[m];
        float t = 1.0f;
        if (aniso)
          t = std::exp(-(b11 * o.q11[m] + b22 * o.q22[m] + b33 * o.q33[m] + b12 * o.q12[m] +
                         b13 * o.q13[m] + b23 * o.q23[m]));
        float s, c;
        ::sincosf(TWO_PI * arg, &s, &c);
        const Hkl_Vector hr{{o.h1[m], o.h2[m], o.h3[m]}};
        float fr = 1.0f, fi = 0.0f;
        if (sash)
          Multipole_Form_Factor(ip, iph, sp, a, stl2, hr, fr, fi, acc ? &dfr : nullptr,
                                acc ? &dfi : nullptr);
        else
          Object_Form_Factor(ip, iph, sp, a, stl2, hr, fr, fi, acc ? &dfr : nullptr,
                             acc ? &dfi : nullptr);
        const float tc = t * c, ts = t * s;
        ac += tc * fr;
        ai += tc * fi;
        bs += ts * fr;
        bi += ts * fi;
        if (!acc) continue;
        const float hh[3] = {o.h1[m], o.h2[m], o.h3[m]};
        for (int i = 0; i < 3; ++i) {
          acc[AC * SLOTS + i] -= TWO_PI * hh[i] * ts * fr;
          acc[AI * SLOTS + i] -= TWO_PI * hh[i] * ts * fi;
          acc[BS * SLOTS + i] += TWO_PI * hh[i] * tc * fr;
          acc[BI * SLOTS + i] += TWO_PI * hh[i] * tc * fi;
        }
        const float qq[6] = {o.q11[m], o.q22[m], o.q33[m], o.q12[m], o.q13[m], o.q23[m]};
        for (int b = 0; b < 6; ++b) {
          acc[AC * SLOTS + 12 + b] -= qq[b] * tc * fr;
          acc[AI * SLOTS + 12 + b] -= qq[b] * tc * fi;
          acc[BS * SLOTS + 12 + b] -= qq[b] * ts * fr;
          acc[BI * SLOTS + 12 + b] -= qq[b] * ts * fi;
        }
        for (int p = 19; p <= SLOTS; ++p) {
          const float dr = dfr(p), di = dfi(p);
          if (dr == 0.0f && di == 0.0f) continue;
          acc[AC * SLOTS + p - 1] += tc * dr;
          acc[AI * SLOTS + p - 1] += tc * di;
          acc[BS * SLOTS + p - 1] += ts * dr;
          acc[BI * SLOTS + p - 1] += ts * di;
        }
      }
    }
    if (!sine) {
      bs = 0.0f;
      bi = 0.0f;
    }
    float* sm = &w.sums[4 * static_cast<std::size_t>(j - 1)];
    sm[AC] = ac;
    sm[AI] = ai;
    sm[BS] = bs;
    sm[BI] = bi;
    const std::complex<double> g0 = std::complex<double>(f, fpp) * static_cast<double>(wb);
    w.weight[static_cast<std::size_t>(j - 1)] = g0;
    const float occupancy = occupancies ? occupancies[j - 1] : x[4];
    const std::complex<double> g = g0 * static_cast<double>(occupancy);
    fh += g * std::complex<double>(ac - bi, ai + bs);
    fmh += g * std::complex<double>(ac + bi, ai - bs);
  }

  // A and B of F(h); the partial structure factor of the reflection list
  // for Irf 3 and -4 (F(h) of the part; F(-h) receives its conjugate),
  // otherwise the stored A and B.
  const double A = fh.real(), B = fh.imag();
  const int irf = st::Irf(iph, ip);
  const double fmult = st::Lattice_Factor(iph);
  const double f2mult = st::Intensity_Factor(iph);
  if (irf == 3 || irf == -4) {
    if (reflection_slot_ok(st::ASFA, iref, ip) && fmult != 0.0) {
      const std::complex<double> part(st::ASFA(iref, ip) / fmult, st::BSFA(iref, ip) / fmult);
      fh += part;
      fmh += std::conj(part);
    }
  } else if (reflection_slot_ok(st::ASFA, iref, ip)) {
    st::ASFA(iref, ip) = static_cast<float>(A * fmult);
    st::BSFA(iref, ip) = static_cast<float>(B * fmult);
  }
  const bool single = std::abs(irf) == 4 && std::abs(st::iPow(iph, ip)) < 2;
  if (single)
    fsq = static_cast<float>(f2mult * std::norm(fh));
  else
    fsq = static_cast<float>(f2mult * 0.5 * (std::norm(fh) + std::norm(fmh)));

  if ((st::Fou(ip) != 0 || st::Rpa == -5 || st::Rpa == -4 || st::Rpa == -1) &&
      reflection_slot_ok(st::PHASEN, iref, ip)) {
    const double q = A * A + B * B;
    double r = std::abs(q) >= 1.0e-5 ? B / std::sqrt(q) : 0.0;
    r = std::clamp(r, -1.0, 1.0);
    const double phi0 = q >= 1.0e-6 ? std::asin(r) : 0.0;
    double phi = A >= 0.0 ? phi0 : 3.14159265358979323846 - phi0;
    if (phi < 0.0) phi += 6.28318530717958647692;
    st::PHASEN(iref, ip) = static_cast<float>(phi);
  }

  if (!derivs) return;
  const int nderiv = st::DERIV.allocated() ? static_cast<int>(st::DERIV.size()) : 0;
  const float s2 = stl2;
  for (int j = 1; j <= nat; ++j) {
    const int a = iat0 + j;
    const std::complex<double> g0 = w.weight[static_cast<std::size_t>(j - 1)];
    const std::complex<double> u = std::conj(fh) * g0, v = std::conj(fmh) * g0;
    // d Fsq for unit changes of the four sums (weight without occupancy).
    double cac, cai, cbs, cbi;
    if (single) {
      cac = 2.0 * u.real();
      cbi = -2.0 * u.real();
      cai = -2.0 * u.imag();
      cbs = -2.0 * u.imag();
    } else {
      cac = u.real() + v.real();
      cbi = v.real() - u.real();
      cai = -(u.imag() + v.imag());
      cbs = v.imag() - u.imag();
    }
    if (!sine) cbs = cbi = 0.0;
    cac *= f2mult;
    cai *= f2mult;
    cbs *= f2mult;
    cbi *= f2mult;
    const float occ = occupancies ? occupancies[j - 1] : st::xl(5, a);
    const float* sm = &w.sums[4 * static_cast<std::size_t>(j - 1)];
    const float* acc = &w.acc[block * static_cast<std::size_t>(j - 1)];
    const double d_sums = cac * sm[AC] + cai * sm[AI] + cbs * sm[BS] + cbi * sm[BI];
    const int top = st::N_t(a) > 1 ? SLOTS : 3;
    for (int p = 1; p <= top; ++p) {
      const int n = st::Xl_Code(p, a);
      if (n == 0 && p == 5 && route) {
        // An occupancy changed by other parameters.
        route(a, p, d_sums);
        continue;
      }
      if (n == 0 && p <= 3 && route) {
        // A coordinate moved by other parameters: its derivative goes to them.
        route(a, p,
              occ * (cac * acc[AC * SLOTS + p - 1] + cai * acc[AI * SLOTS + p - 1] +
                     cbs * acc[BS * SLOTS + p - 1] + cbi * acc[BI * SLOTS + p - 1]));
        continue;
      }
      if (n == 0) continue;
      double d = 0.0;
      if (p == 4)
        d = -s2 * occ * d_sums;
      else if (p == 5)
        d = d_sums;
      else if (p <= 3 || p >= 13)
        d = occ * (cac * acc[AC * SLOTS + p - 1] + cai * acc[AI * SLOTS + p - 1] +
                   cbs * acc[BS * SLOTS + p - 1] + cbi * acc[BI * SLOTS + p - 1]);
      else
        continue;
      if (n < 1 || n > nderiv) continue;
      st::Add_Slot_Derivative(n, st::Xl_Mult(p, a), d);
    }
    // B and occupancy when the loop above stopped at slot 3.
    if (top == 3) {
      for (int p = 4; p <= 5; ++p) {
        const int n = st::Xl_Code(p, a);
        if (n == 0 && p == 5 && route) route(a, p, d_sums);
        if (n < 1 || n > nderiv) continue;
        const double d = p == 4 ? -s2 * occ * d_sums : d_sums;
        st::Add_Slot_Derivative(n, st::Xl_Mult(p, a), d);
      }
    }
  }
}

}  // namespace crystal_detail

void StrFac_Crystal_Models(int ip, int iref, int iph, int nsym, int nat, int iat0, int cen,
                           const plat::FVec<float, 3>& h, float stl2, float& fsq) {
  crystal_detail::Crystal_Strfac(ip, iref, iph, nsym, nat, iat0, cen, h, stl2, fsq, nullptr, {});
}

}  // namespace engine::strfac
