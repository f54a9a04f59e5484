/*
 * Supplies the steps that the magnetic structure-factor sums share. A caller fills a
 * Reflection_Setup, filters and weights its atoms, sums F, and passes the real and imaginary parts
 * separately to the projection functions, while Store_Mhv keeps the unprojected vector. Moment
 * caches stay current through one generation counter per phase: Cache_Needs_Build may advance it,
 * Mark_Built copies it into the cache's stamp, and Cache_Current merely compares. The counters and
 * the vectors of pattern 1 are statics shared by all callers, and Reset_Magnetic_Strfac makes both
 * start afresh.
 */
#include "engine/strfac/magnetic_common.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/prepare/prepare_scattering.h"
#include "engine/prepare/prepare_symmetry.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/magnetic_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace engine::strfac {

namespace st = engine::state;

namespace {

// Pattern 1's structure-factor vectors, three per reflection slot.
std::vector<std::complex<float>>& pattern_one_vectors() {
  static std::vector<std::complex<float>> v;
  return v;
}

plat::FVec<long, 16>& generations() {
  static plat::FVec<long, 16> g{};
  return g;
}

}  // namespace

// Component i of reflection iref sits at 3 (iref - 1) + i - 1, so i = 2 of reflection 4 is element
// 10. An index outside the stored range gives zero.
std::complex<float> Mhv_Pattern_One(int i, int iref) {
  const auto& v = pattern_one_vectors();
  if (i < 1 || i > 3 || iref < 1) return {};
  const std::size_t k = 3 * static_cast<std::size_t>(iref - 1) + static_cast<std::size_t>(i - 1);
  return k < v.size() ? v[k] : std::complex<float>{};
}

// Grows the store and does not shrink it; vectors already held stay, and new elements are zero.
void Reserve_Mhv_Pattern_One(int last) {
  auto& v = pattern_one_vectors();
  const std::size_t need = 3 * static_cast<std::size_t>(std::max(last, 0));
  if (v.size() < need) v.resize(need);
}

// The counters advance instead of returning to zero: an old stamp then no longer matches, whereas
// a counter set back could reach the stamp's value again and pass an outdated cache as current.
void Reset_Magnetic_Strfac() {
  pattern_one_vectors().clear();
  for (long& g : generations().v) ++g;
}

namespace magnetic_detail {

int Keq_Minus_K(int iph, int k) {
  const auto& f = engine::prepare::K_Equiv_Flag;
  if (k < 1 || k > st::MAX_KVECTORS || iph < 1 || iph > st::MAX_PHASES || !f.allocated()) return 0;
  return f(k, iph);
}

// Vectors in the upper half of the list take +1 unless equivalent to their opposite. With Nvk = 2
// and no equivalence, vector 1 gives -1 and vector 2 gives +1; k = 0 then gives -1.
int Fourier_Sign(int iph, int k) {
  return (k > st::Nvk(iph) / 2 && Keq_Minus_K(iph, k) == 0) ? 1 : -1;
}

// stl2 must be above zero because q divides by it. A reflection outside the list, with no vector
// taken from opt, leaves ivk at 0.
Reflection_Setup Setup_Reflection(int ip, int iref, int iph, const Real3& h, float stl2,
                                  const Magnetic_Options& opt, bool ivk_from_list_only) {
  Reflection_Setup r;
  if (opt.ivk && !ivk_from_list_only) {
    r.ivk = *opt.ivk;
  } else if (st::IHKL.allocated() && iref >= 1 && iref <= st::IHKL.extent(1) && ip >= 1 &&
             ip <= st::IHKL.extent(2)) {
    r.ivk = st::IHKL(iref, ip);
  }
  r.sigma = Fourier_Sign(iph, r.ivk);
  r.chir_sign = opt.chir ? -1 : 1;
  // A matrix given without a kind is treated as a domain, since anything but 'T' takes that
  // branch.
  const char kind = (opt.dom_mat && opt.dom_kind) ? *opt.dom_kind : 'N';
  r.hp = h;
  if (opt.dom_mat) {
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) r.T(i, j) = static_cast<float>((*opt.dom_mat)(i, j));
    // A twin turns the indices here, with h as a row vector; a domain leaves h alone and the
    // caller applies T to the moments. Doing both would turn the reflection twice.
    if (kind == 'T') {
      r.twin = true;
      for (int i = 1; i <= 3; ++i)
        r.hp(i) = r.T(1, i) * h(1) + r.T(2, i) * h(2) + r.T(3, i) * h(3);
    } else {
      r.domain = true;
    }
    // The translation is read when a matrix is present; without one it has no effect.
    if (opt.dom_tr) {
      r.move = true;
      r.d = *opt.dom_tr;
    }
  } else {
    for (int i = 1; i <= 3; ++i) r.T(i, i) = 1.0f;
  }
  float cosang[3];
  for (int i = 1; i <= 3; ++i) {
    r.L(i) = st::Pattern_Cell(i, iph, ip);
    cosang[i - 1] = std::cos(st::Pattern_Cell(i + 3, iph, ip) * DEG);
  }
  // Off-diagonal terms are cosines of the cell angles, the third angle lying between axes 1 and 2.
  // With right angles g is the identity.
  for (int i = 1; i <= 3; ++i) r.g(i, i) = 1.0f;
  r.g(1, 2) = r.g(2, 1) = cosang[2];
  r.g(1, 3) = r.g(3, 1) = cosang[1];
  r.g(2, 3) = r.g(3, 2) = cosang[0];
  r.q = 1.0f / (4.0f * stl2);
  return r;
}

// A negative Vek names a pair of vectors. With Vek = -1 and Nvk = 4 the partner is vector 3 when
// Nvk_Was_Negative is 'Y' and vector 2 otherwise. Vek 0 accepts any vector.
bool Atom_Contributes(int iph, int a, int k) {
  const int nt = st::N_t(a);
  if (nt == 0 || nt == 2) return false;
  const int vek = st::Vek(a);
  if (vek == 0) return true;
  if (vek > 0) return vek == k;
  const int v = -vek;
  if (v == k) return true;
  const int partner = st::Nvk_Was_Negative(iph) == 'Y' ? v + st::Nvk(iph) / 2 : v + 1;
  return k == partner;
}

float Magnetic_Form_Factor(int ip, int a, float stl2) {
  const int sp = st::ATOM_SPECIES(2, a, ip);
  if (sp < 1 || sp > st::MAX_SPECIES) return 0.0f;
  const int nsc = st::Nsc(ip);
  // With Nsc = -2, species 1 and 2 use the table and species 3 the coefficients. The table is
  // entered at 2000 times the root of stl2, so stl2 = 0.04 looks up 400.
  if (nsc < 0 && sp <= -nsc) {
    float f = 0.0f;
    engine::prepare::Interpolate_Scattering_Table(ip, 2000.0f * std::sqrt(stl2), sp, f);
    return f;
  }
  auto c = [&](int i) { return st::SCAT_VALUES(i, sp, ip); };
  return c(1) * std::exp(-c(2) * stl2) + c(3) * std::exp(-c(4) * stl2) +
         c(5) * std::exp(-c(6) * stl2) + c(7);
}

// F is given along unit vectors of the axes, so h.F needs each index divided by its edge. Example
// with right angles: h = (0, 0, 1), edge 5, stl2 = 0.01 and q = 25; F = (0, 0, 2) has square 4 and
// h.F = 0.4, and 4 - 25 x 0.16 = 0, as F is parallel to h.
float Perp_Square(const Reflection_Setup& r, const plat::FVec<double, 3>& F) {
  double fgf = 0.0, uf = 0.0;
  for (int i = 1; i <= 3; ++i) {
    uf += r.hp(i) / r.L(i) * F(i);
    for (int j = 1; j <= 3; ++j) fgf += F(i) * r.g(i, j) * F(j);
  }
  return static_cast<float>(fgf - r.q * uf * uf);
}

// Exact derivative of Perp_Square, with the factor 2 resting on g being symmetric. A change to one
// function must be carried into the other.
plat::FVec<double, 3> Perp_Gradient(const Reflection_Setup& r, const plat::FVec<double, 3>& F) {
  double uf = 0.0;
  for (int i = 1; i <= 3; ++i) uf += r.hp(i) / r.L(i) * F(i);
  plat::FVec<double, 3> G{};
  for (int i = 1; i <= 3; ++i) {
    double gf = 0.0;
    for (int j = 1; j <= 3; ++j) gf += r.g(i, j) * F(j);
    G(i) = 2.0 * (gf - r.q * (r.hp(i) / r.L(i)) * uf);
  }
  return G;
}

void Store_Mhv(int ip, int iref, int iph, const C3& F) {
  const float fm = st::Lattice_Factor(iph);
  std::complex<float> v[3];
  for (int i = 1; i <= 3; ++i)
    v[i - 1] = std::complex<float>(static_cast<float>(fm * F(i).real()),
                                   static_cast<float>(fm * F(i).imag()));
  // Mhv has no pattern index, so a later pattern overwrites the same reflection. Pattern 1
  // therefore also goes to its own store, which grows as needed.
  if (st::Mhv.allocated() && iref >= 1 && iref <= st::Mhv.extent(2))
    for (int i = 1; i <= 3; ++i) st::Mhv(i, iref) = v[i - 1];
  if (ip == 1 && iref >= 1) {
    auto& p1 = pattern_one_vectors();
    const std::size_t need = 3 * static_cast<std::size_t>(iref);
    if (p1.size() < need) p1.resize(need);
    for (int i = 1; i <= 3; ++i) p1[need - 3 + static_cast<std::size_t>(i - 1)] = v[i - 1];
  }
}

Cell_Frame Pattern_Frame(int iph, int ip) {
  Cell_Frame f;
  plat::FVec<float, 3> edges{}, angles{};
  for (int i = 1; i <= 3; ++i) {
    edges(i) = st::Pattern_Cell(i, iph, ip);
    angles(i) = st::Pattern_Cell(i + 3, iph, ip);
    f.L(i) = edges(i);
  }
  const quarzel::cell::Cell_Type& phase = st::Phase_Cell_Record(iph);
  // The comparison is exact, and any difference in an edge or angle leads to a matrix computed for
  // the pattern's cell. The edges in f.L are the pattern's in either case, even when the phase's
  // matrix is kept.
  bool same = true;
  for (int i = 1; i <= 3; ++i) same = same && phase.Edges(i) == edges(i) && phase.Angles(i) == angles(i);
  quarzel::cell::Cell_Type own;
  if (!same) {
    quarzel::cell::Set_Cell_Metrics(edges, angles, own, "A");
    same = quarzel::cell::Error_Flag;  // a cell that cannot close keeps the phase's matrix
  }
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) f.O(i, j) = same ? st::Phase_Orth_Cr(i, j, iph) : own.Orth_Cr_cel(i, j);
  return f;
}

// O v gives fractions of the cell edges, and the edge length turns them into components along unit
// vectors: 0.2 of an edge of 10 becomes 2.
plat::FVec<double, 3> Cell_Components(const Cell_Frame& f, const plat::FVec<double, 3>& v) {
  plat::FVec<double, 3> r{};
  for (int i = 1; i <= 3; ++i) {
    double s = 0.0;
    for (int j = 1; j <= 3; ++j) s += f.O(i, j) * v(j);
    r(i) = f.L(i) * s;
  }
  return r;
}

void Spherical_Moment(const Cell_Frame& L, float m, float phi, float theta,
                      plat::FVec<double, 3>& v, plat::FVec<double, 3>& d_mod,
                      plat::FVec<double, 3>& d_phi, plat::FVec<double, 3>& d_theta) {
  using D3 = plat::FVec<double, 3>;
  // The moment is linear in its modulus, so the unit vector serves as d_mod and v is m times it.
  // The angle derivatives carry DEG because the angles are refined in degrees; at theta = 0 the
  // phi derivative vanishes.
  const double p = phi * DEG, t = theta * DEG;
  const double sp = std::sin(p), cp = std::cos(p), stt = std::sin(t), ct = std::cos(t);
  d_mod = Cell_Components(L, D3{{stt * cp, stt * sp, ct}});
  for (int i = 1; i <= 3; ++i) v(i) = m * d_mod(i);
  d_phi = Cell_Components(L, D3{{-DEG * m * stt * sp, DEG * m * stt * cp, 0.0}});
  d_theta = Cell_Components(L, D3{{DEG * m * ct * cp, DEG * m * ct * sp, -DEG * m * stt}});
}

// A negative n negates the whole matrix. Zero or a number beyond 36 gives the zero matrix, not the
// identity.
Mat3 Rotation_Entry(int n) {
  Mat3 m{};
  const int k = std::abs(n);
  if (k < 1 || k > 36) return m;
  const float s = n < 0 ? -1.0f : 1.0f;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      m(i, j) = s * static_cast<float>(quarzel::symmetry::Rotation_Table(k, i, j));
  return m;
}

bool Derivatives_Wanted(int iph) {
  return st::N_Refined != 0 && std::abs(st::Cry) < 2 && !st::No_Structural_Codes(iph);
}

// Has a side effect: while the ready flag is clear, each call starts another generation, so it
// should be called once and followed by Mark_Built. Example: a clear flag moves generation 3 to 4;
// after one cache is marked, a second one still stamped 3 is rebuilt with new_cycle false.
bool Cache_Needs_Build(int iph, const Cache_Stamp& stamp, bool& new_cycle, int ip) {
  new_cycle = !st::Phase_Moments_Ready(iph);
  if (new_cycle) ++generations()(iph);
  return new_cycle || stamp.generation(iph) != generations()(iph) ||
         (ip != 0 && stamp.pattern(iph) != ip);
}

bool Cache_Current(int iph, const Cache_Stamp& stamp, int ip) {
  return st::Phase_Moments_Ready(iph) && stamp.generation(iph) == generations()(iph) &&
         (ip == 0 || stamp.pattern(iph) == ip);
}

// To be called after the cache is filled, since the flag set here tells the phase's other caches
// that the cycle has begun.
void Mark_Built(int iph, Cache_Stamp& stamp, int ip) {
  stamp.generation(iph) = generations()(iph);
  stamp.pattern(iph) = ip;
  st::Phase_Moments_Ready(iph) = true;
}

// These phases count in full turns, so dropping whole turns leaves the exponential unchanged.
// Truncation is toward zero: 2.3 becomes 0.3 and -1.25 becomes -0.25.
void Reduce_Refined_Phases(int iph, int nat, int iat0, int slot) {
  (void)iph;
  for (int j = 1; j <= nat; ++j) {
    const int a = iat0 + j;
    if (st::Xl_Code(slot, a) == 0) continue;
    float& v = st::xl(slot, a);
    v -= std::trunc(v);
  }
}

void Count_Stop(std::string_view what, int iph, int atom) {
  std::string text = " => Magnetic structure factor of phase " + std::to_string(iph);
  if (atom > 0) text += ", atom " + std::string(plat::trimmed(st::Atom_Label(atom)));
  text += ": " + std::string(what);
  st::Stop_Warning(text, 1);
}

// Counts of the phase are tested before its atoms, and the first failure ends the checks with
// false.
bool Check_Magnetic_Counts(int iph, int nat, int iat0, int n_op, bool basis) {
  const auto stop = [&](const std::string& what, int atom) {
    Count_Stop(what, iph, atom);
    return false;
  };
  const int mult = st::Phase_Space_Group(iph).Multiplicity;
  if (n_op > st::MAX_SYM_OPS)
    return stop("more than " + std::to_string(st::MAX_SYM_OPS) + " symmetry operators (" +
                    std::to_string(n_op) + ")",
                0);
  if (n_op > mult)
    return stop(std::to_string(n_op) + " operators needed, the space group holds " +
                    std::to_string(mult),
                0);
  int sets = st::MagMat(iph);
  // Basis phases use the size of MagMat and share one table, so the sets of earlier phases count
  // toward the limit as well.
  if (basis) {
    sets = std::abs(sets);
    int offset = 0;
    for (int p = 1; p < iph; ++p) offset += std::abs(st::MagMat(p));
    if (offset + sets > st::MAX_IRREPS)
      return stop("more than " + std::to_string(st::MAX_IRREPS) +
                      " irreducible representations in the job",
                  0);
    if (st::N_Bas(iph) > st::MAX_BASIS_FUNCTIONS || st::N_Bas(iph) < 0)
      return stop("N_Bas = " + std::to_string(st::N_Bas(iph)) + " outside 0.." +
                      std::to_string(st::MAX_BASIS_FUNCTIONS),
                  0);
  } else if (sets > st::MAX_OP_MATRICES) {
    return stop("MagMat = " + std::to_string(sets) + " above " +
                    std::to_string(st::MAX_OP_MATRICES),
                0);
  }
  for (int j = 1; j <= nat; ++j) {
    const int a = iat0 + j;
    const int nt = st::N_t(a);
    // The same N_t values that Atom_Contributes rejects are passed over, so the Mag of an atom
    // without a moment may hold anything.
    if (nt == 0 || nt == 2) continue;
    const int m = st::Mag(a);
    if (m < 1 || m > sets)
      return stop("Mag = " + std::to_string(m) + " outside 1.." + std::to_string(sets), a);
  }
  return true;
}

}  // namespace magnetic_detail
}  // namespace engine::strfac
