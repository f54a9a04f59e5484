/*
 * Computes squared structure factors from a table of scattering factors that does not depend on
 * atom positions, so repeated cost calls skip the form-factor work. Fill_Atom_Reflection_Table
 * must run first for the phase; it writes VAR in the row order that fast_sum reads back. The two
 * public sums share fast_sum and differ in whether positions and occupancies come from the atom
 * slots or from arrays displaced by the modes. Those arrays are kept between calls and rebuilt
 * while the phase's ready flag is clear. The sums also pass amplitudes from one phase to another
 * through ASFA and BSFA.
 */
#include "engine/search/fast_strfac.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/prepare/prepare_scattering.h"
#include "engine/profile/extinction.h"
#include "engine/search/search_state.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"

namespace engine::search {

plat::FVec<bool, 16> Mode_Positions_Ready{};

namespace {

constexpr float TWO_PI_F = 6.28318530717958647692f;

// Indexed by the absolute atom number, iat0 + j, so phases with separate atom ranges share the
// array without overwriting each other. Element 0 is unused.
std::vector<plat::FVec<float, 3>>& mode_positions() {
  static std::vector<plat::FVec<float, 3>> p(static_cast<std::size_t>(st::MAX_ATOMS + 1));
  return p;
}

bool species_in_table(int k) { return k >= 1 && k <= st::MAX_SPECIES; }

// Scattering factor with f' of species p at s2 (column 1 of the table).
float nuclear_factor(int ip, int iph, int p, float s2) {
  // An atom without a valid species scatters nothing, and the tables are not indexed.
  if (!species_in_table(p)) return 0.0f;
  const int nsc = st::Nsc(ip);
  // A negative Nsc means that the first -Nsc species may have numeric tables. The abscissa is 2000
  // times the root of s2: s2 = 0.04 is looked up at 400.
  if (nsc < 0 && p <= -nsc && st::SCAT_NPTS(p, ip) > 0) {
    float v = 0.0f;
    engine::prepare::Interpolate_Scattering_Table(ip, 2000.0f * std::sqrt(s2), p, v);
    return v + st::SCAT_FP(p, ip);
  }
  const float* c = &st::SCAT_VALUES(1, p, ip);
  // Four Gaussians and a constant, then f'.
  float f = c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) +
            c[4] * std::exp(-c[5] * s2) + c[6] * std::exp(-c[7] * s2) + c[8] + st::SCAT_FP(p, ip);
  // Mott-Bethe conversion from an X-ray to an electron scattering factor, with c[10] in the place
  // of the atomic number. It divides by s2, so s2 must be above zero here.
  if (std::abs(st::Jtyp(iph, ip)) == 4) f = 0.023934f * (c[10] - f) / s2;
  return f;
}

// Magnetic form factor (or second tabulated factor) of species q at s2.
float magnetic_factor(int ip, int q, float s2) {
  // The caller checks the range of q first. The analytic form here has three Gaussians and a
  // constant.
  const int nsc = st::Nsc(ip);
  if (nsc < 0 && -nsc >= q) {
    float v = 0.0f;
    engine::prepare::Interpolate_Scattering_Table(ip, 2000.0f * std::sqrt(s2), q, v);
    return v;
  }
  const float* c = &st::SCAT_VALUES(1, q, ip);
  return c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) +
         c[4] * std::exp(-c[5] * s2) + c[6];
}

std::vector<float>& mode_occupancies() {
  static std::vector<float> o(static_cast<std::size_t>(st::MAX_ATOMS + 1));
  return o;
}

// Starts from the slot values on each build and adds the modes to them, so repeated builds do not
// accumulate displacements. The atom slots themselves stay unchanged.
void build_mode_positions(int iph, int natm, int iat0) {
  auto& pos = mode_positions();
  auto& occ = mode_occupancies();
  const int na = st::N_amplitudes(iph);
  const int no = st::N_occupational_amplitudes(iph);
  // Amplitudes follow the fixed phase parameters in the order displacive, magnetic, occupational.
  // With 4 displacive and 2 magnetic amplitudes, the first occupational one is at
  // PHASE_FIXED_SLOTS + 7.
  const int occ_base = st::PHASE_FIXED_SLOTS + na + st::N_magnetic_amplitudes(iph);
  for (int j = 1; j <= natm; ++j) {
    const int a = iat0 + j;
    float& o = occ[static_cast<std::size_t>(a)];
    o = st::xl(5, a);
    for (int m = 1; m <= st::N_scalar_modes(iph); ++m) {
      const st::Scalar_Mode_Type& rec = st::Scalar_Modes(m, iph);
      // Modes are tied to atoms by label, compared at six characters, so atoms with the same label
      // take the same modes.
      if (plat::fixed(rec.Atm, 6) != plat::fixed(st::Atom_Label(a), 6)) continue;
      if (rec.No < 1 || rec.No > no || occ_base + rec.No > st::PHASE_PARAM_SLOTS) continue;
      o += rec.Occ_funct * st::Phase_Param(iph, occ_base + rec.No, 1);
    }
    plat::FVec<float, 3>& x = pos[static_cast<std::size_t>(a)];
    for (int c = 1; c <= 3; ++c) x(c) = st::xl(c, a);
    for (int m = 1; m <= st::N_vector_modes(iph); ++m) {
      const st::Vector_Mode_Type& rec = st::Vector_Modes(m, iph);
      if (plat::fixed(rec.Atm, 6) != plat::fixed(st::Atom_Label(a), 6)) continue;
      // A record pointing at no existing amplitude is passed over, not read from another
      // parameter's slot.
      if (rec.Nm < 1 || rec.Nm > na) continue;
      const int slot = st::PHASE_FIXED_SLOTS + rec.Nm;
      if (slot > st::PHASE_PARAM_SLOTS) continue;
      const float amp = st::Phase_Param(iph, slot, 1);
      for (int c = 1; c <= 3; ++c) x(c) += rec.Coeff * rec.V(c) * amp;
    }
  }
}

// x minus the nearest whole number, without a branch or a library call:
// adding and taking away 1.5 x 2^23 rounds to an integer in the current
// rounding mode.  Beyond 2^22 a real is already whole (or off by a half),
// and the phase it gives is what the sum of turns gives.
inline float fraction_of_turn(float x) {
  constexpr float ROUND = 12582912.0f;
  // For x = 2.75 the sum rounds to 12582915, n is 3 and the result is -0.25. The order of the
  // operations matters: a compiler allowed to regroup floating-point sums would cancel ROUND and
  // return zero.
  const float n = (x + ROUND) - ROUND;
  return x - n;
}

// Sums each atom over the operators, then weights the sums by f and f'' separately. natm must
// equal the Nat(iph) used to fill the table, since it is the row stride.
void fast_sum(int ip, int last, int r, int iph, int nsym, int natm, int iat0, int cen,
              const plat::FVec<float, 3>& h, float s2, float& f2, bool modes) {
  f2 = 0.0f;
  if (iph < 1 || iph > st::MAX_PHASES) return;
  // Keeps iat0 + natm within the atom arrays.
  natm = std::clamp(natm, 0, st::MAX_ATOMS - std::clamp(iat0, 0, st::MAX_ATOMS));
  const auto& group = st::Phase_Space_Group(iph);
  nsym = std::clamp(nsym, 0, group.Multiplicity);
  const bool sine = cen == 1;
  const int rows = st::VAR.allocated() ? st::VAR.extent(1) : 0;
  const auto& pos = mode_positions();

  // Once per reflection, for every operator: the rotated indices, the
  // translation term and the six products of the indices that the
  // anisotropic exponent takes (the cross terms doubled).
  constexpr int N_TERMS = 10;
  // Kept between calls to spare an allocation per reflection; the function therefore must not run
  // in two threads at once.
  static std::vector<float> terms;
  terms.resize(N_TERMS * static_cast<std::size_t>(std::max(nsym, 1)));
  float* const hr = terms.data();
  for (int k = 1; k <= nsym; ++k) {
    const auto& op = group.Ops(k);
    float* e = hr + N_TERMS * (k - 1);
    // The index row vector times the rotation matrix, so that the position need not be rotated for
    // each operator.
    for (int i = 1; i <= 3; ++i)
      e[i - 1] = h(1) * static_cast<float>(op.Rot(1, i)) + h(2) * static_cast<float>(op.Rot(2, i)) +
                 h(3) * static_cast<float>(op.Rot(3, i));
    e[3] = h(1) * op.Tr(1) + h(2) * op.Tr(2) + h(3) * op.Tr(3);
    e[4] = e[0] * e[0];
    e[5] = e[1] * e[1];
    e[6] = e[2] * e[2];
    e[7] = 2.0f * e[0] * e[1];
    e[8] = 2.0f * e[0] * e[2];
    e[9] = 2.0f * e[1] * e[2];
  }

  float ar = 0.0f, ai = 0.0f, br = 0.0f, bi = 0.0f;
  for (int j = 1; j <= natm; ++j) {
    const int a = iat0 + j;
    // Rows start at the highest reflection. With last = 100, r = 98 and natm = 5, atom 2 is in row
    // 2 x 5 + 2 = 12.
    const long row = static_cast<long>(last - r) * natm + j;
    const float f = (row >= 1 && row <= rows) ? st::VAR(static_cast<int>(row), 1) : 0.0f;
    const float* xa = &st::xl(1, a);  // the atom's slots lie in a row: xa[k - 1] is xl(k, a)
    const float occupancy = modes ? mode_occupancies()[static_cast<std::size_t>(a)] : xa[4];
    // The isotropic B is read from the slots in both modes; modes change the position and the
    // occupancy.
    const float t = occupancy * std::exp(-xa[3] * s2);
    const int sp = st::ATOM_SPECIES(1, a, ip);
    const float fpp = species_in_table(sp) ? st::SCAT_FPP(sp, ip) : 0.0f;
    const float w = f * t, w2 = fpp * t;
    const float* x = modes ? &pos[static_cast<std::size_t>(a)](1) : xa;
    const float x1 = x[0], x2 = x[1], x3 = x[2];
    const float b11 = xa[12], b22 = xa[13], b33 = xa[14], b12 = xa[15], b13 = xa[16],
                b23 = xa[17];
    // An isotropic atom has the factor exp(0) = 1 for every operator: its
    // loops take no exponential.  Separate loops also spare a
    // centrosymmetric phase the sines.
    const bool aniso = b11 != 0.0f || b22 != 0.0f || b33 != 0.0f || b12 != 0.0f ||
                       b13 != 0.0f || b23 != 0.0f;
    // The phase angle 2 pi (h'.x + h.t), the whole turns taken off first.
    auto angle = [&](const float* e) {
      return TWO_PI_F * fraction_of_turn(e[0] * x1 + e[1] * x2 + e[2] * x3 + e[3]);
    };
    auto factor = [&](const float* e) {
      return std::exp(-(b11 * e[4] + b22 * e[5] + b33 * e[6] + b12 * e[7] + b13 * e[8] +
                        b23 * e[9]));
    };
    float sa = 0.0f, sb = 0.0f;
    if (sine && aniso) {
      for (int k = 0; k < nsym; ++k) {
        const float* e = hr + N_TERMS * k;
        const float d = factor(e), phi = angle(e);
        sa += d * std::cos(phi);
        sb += d * std::sin(phi);
      }
    } else if (sine) {
      for (int k = 0; k < nsym; ++k) {
        const float phi = angle(hr + N_TERMS * k);
        sa += std::cos(phi);
        sb += std::sin(phi);
      }
    } else if (aniso) {
      for (int k = 0; k < nsym; ++k) {
        const float* e = hr + N_TERMS * k;
        sa += factor(e) * std::cos(angle(e));
      }
    } else {
      for (int k = 0; k < nsym; ++k) sa += std::cos(angle(hr + N_TERMS * k));
    }
    // ar and br carry f, ai and bi carry f''. The amplitude is F = (ar - bi) + i (br + ai).
    ar += w * sa;
    ai += w2 * sa;
    if (sine) {
      br += w * sb;
      bi += w2 * sb;
    }
  }
  const int irf = st::Irf(iph, ip);
  const bool slot = st::ASFA.allocated() && r >= 1 && r <= st::ASFA.extent(1) && ip >= 1 &&
                    ip <= st::ASFA.extent(2);
  // These phases add the stored amplitude to their own and leave the store as it was, so the phase
  // that sets it must be summed earlier for the same r.
  if (irf == 3 || irf == -4) {
    if (slot) {
      ar += st::ASFA(r, ip);
      br += st::BSFA(r, ip);
    }
  } else if (slot) {
    st::ASFA(r, ip) = ar - bi;
    st::BSFA(r, ip) = br + ai;
  }
  float q = ar * ar + ai * ai + br * br + bi * bi;
  // The plain sum of squares is the mean of |F(h)|^2 and |F(-h)|^2; the cross term turns it into
  // |F(h)|^2. With ar = 3, ai = 1, br = 2, bi = 0 the mean is 14, and 14 + 4 = 18 = 3^2 + 3^2.
  if (std::abs(irf) == 4 && std::abs(st::iPow(iph, ip)) < 2) q += 2.0f * (ai * br - bi * ar);
  f2 = q * static_cast<float>(st::Intensity_Factor(iph));
}

}  // namespace

void Fill_Atom_Reflection_Table(int ip, int iph, int iat0, int last, int first,
                                const plat::FMat<float, 3, 3>& metric) {
  const int natm = std::max(st::Nat(iph), 0);
  // Counted in 64 bits so that the product with the atoms cannot overflow before the size test; an
  // empty range gives zero.
  const long long nref = std::max(last - first + 1, 0);
  const long long product = nref * natm;
  if (product > st::MaxPOINT) {
    st::Write_Line_Value("W A R N I N G: Number of atoms x Reflections too big!: NATM x NREF =",
                         static_cast<int>(std::min<long long>(product, 2147483647LL)), 0.0f, 1);
    st::Stop_Warning(
        " To overcome this problem increase MaxPOINT above NATM x NREF in dalverin.dim", 1);
    return;
  }
  if (!Phase_Slots_Valid(iph, iat0, natm) || !st::VAR.allocated() ||
      st::VAR.extent(1) < product || st::VAR.extent(2) < 2)
    return;
  int row = 0;
  // The descending order is what the row formula in fast_sum relies on; the two must change
  // together.
  for (int r = last; r >= first; --r) {
    plat::FVec<int, 3> hkl{};
    const plat::FVec<float, 3> v = Reflection_Vector(ip, iph, r, hkl);
    const float s2 = Metric_S2(metric, v);
    // With Jtyp -1 the extinction argument belongs to the reflection, otherwise it is the
    // wavelength of the phase.
    const float arg = st::Jtyp(iph, ip) == -1 ? st::REFS(r, 5, ip) : st::Lambda(iph, ip);
    engine::profile::Extinction_Correction(ip, r, iph, v, s2, arg);
    for (int j = 1; j <= natm; ++j) {
      const int a = iat0 + j;
      ++row;
      st::VAR(row, 1) = nuclear_factor(ip, iph, st::ATOM_SPECIES(1, a, ip), s2);
      const int q = st::ATOM_SPECIES(2, a, ip);
      if (species_in_table(q)) st::VAR(row, 2) = magnetic_factor(ip, q, s2);
    }
  }
}

void StrFac_F2_Fast(int ip, int last, int r, int iph, int nsym, int natm, int iat0, int cen,
                    const plat::FVec<float, 3>& h, float s2, float& f2) {
  fast_sum(ip, last, r, iph, nsym, natm, iat0, cen, h, s2, f2, false);
}

void StrFac_F2_Fast_Modes(int ip, int last, int r, int iph, int nsym, int natm, int iat0,
                          int cen, const plat::FVec<float, 3>& h, float s2, float& f2) {
  f2 = 0.0f;
  if (iph < 1 || iph > st::MAX_PHASES) return;
  // Clamped here as well, because the build runs before the clamp inside fast_sum.
  const int n = std::clamp(natm, 0, st::MAX_ATOMS - std::clamp(iat0, 0, st::MAX_ATOMS));
  // Any change of a mode amplitude or an atom slot must be followed by clearing this flag, or the
  // sum goes on with the old positions.
  if (!Mode_Positions_Ready(iph)) {
    build_mode_positions(iph, n, iat0);
    Mode_Positions_Ready(iph) = true;
  }
  fast_sum(ip, last, r, iph, nsym, n, iat0, cen, h, s2, f2, true);
}

}  // namespace engine::search
