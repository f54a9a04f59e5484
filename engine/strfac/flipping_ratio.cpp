// Flipping ratios with form-factor models and the extinction factors of the
// polarised-neutron cross-sections.
//
// Per atom the sums over the operators Co, So (nuclear: object factor times
// the anisotropic factor times cos or sin of the phase) and Cm, Sm (the
// same with the magnetic operator factor) give its share of N and M:
//   (b + i b'') occ exp(-B x) (Co_re - So_im + i (So_re + Co_im)),
//   g0 occ exp(-B x) (Cm_re - Sm_im + i (Sm_re + Cm_im)).
// The derivatives of Cm and Sm by the model slots are kept per atom so that
// the derivatives of R follow once R and its derivatives by A_M and B_M are
// known.
#include "engine/strfac/flipping_ratio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/prepare/magnetic_site_count.h"
#include "engine/prepare/prepare_corrections.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/library_messages.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/form_factor_models.h"
#include "engine/strfac/magnetic_form_factors.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "quarzel/atoms/reflections_hkl.h"

namespace engine::strfac {

namespace st = engine::state;

// The helpers of this file, apart from those of the sources compiled with it.
namespace flipping_ratio {
namespace {

constexpr float TWO_PI = 6.2831855f;
constexpr float PI = 3.1415927f;
constexpr int FIRST_MODEL_SLOT = 19;
constexpr int MODEL_SLOTS = st::ATOM_SLOTS - FIRST_MODEL_SLOT + 1;  // 46

using V3 = plat::FVec<float, 3>;

// Phase-parameter slots of the scale factors Sc1 to Sc6 and of Ext1.
constexpr int SC6_SLOT = 12;
constexpr int EXT1_SLOT = 13;

bool is_model_code(const std::string& typ) {
  return typ == "DIPO" || typ == "QUAD" || typ == "HXAP" || typ == "OCTU" || typ == "DISP" ||
         typ == "MULT";
}

std::string type_of(int a) { return plat::fixed(st::Typ(a), st::ATOM_TYPE_LENGTH); }

// The Cartesian unit vector of h; zero for the null vector.
V3 cartesian_unit(const V3& h, const quarzel::cell::Cell_Type& cell) {
  if (h(1) == 0.0f && h(2) == 0.0f && h(3) == 0.0f) return V3{};
  return quarzel::reflections::Hkl_Cartesian_Unit(h, cell);
}

// The scattering direction of operator (rotation rot) in the local frame l
// of a model atom: Cr_Orth R Orth_Cr L e, applied right to left.
V3 local_direction(const plat::FMat<int, 3>& rot, const plat::FMat<float, 3>& l, const V3& e,
                   const quarzel::cell::Cell_Type& cell) {
  auto apply = [](const auto& m, const V3& v) {
    V3 o;
    for (int i = 1; i <= 3; ++i)
      o(i) = static_cast<float>(m(i, 1)) * v(1) + static_cast<float>(m(i, 2)) * v(2) +
             static_cast<float>(m(i, 3)) * v(3);
    return o;
  };
  return apply(cell.Cr_Orth_cel, apply(rot, apply(cell.Orth_Cr_cel, apply(l, e))));
}

// The pair (b, b'') of species entry sp of pattern p; zero outside the store.
void species_pair(int p, int sp, float& b, float& bi) {
  b = bi = 0.0f;
  if (sp < 1 || sp > st::MAX_SPECIES) return;
  b = st::SCAT_FP(sp, p);
  bi = st::SCAT_FPP(sp, p);
}

void add_derivative(int n, float mult, float value) { st::Add_Slot_Derivative(n, mult, value); }

// Per-atom derivatives of the magnetic share M_a by the model slots:
// complex values (real, imaginary) for slots 19 to 64.
struct Atom_Derivatives {
  int atom = 0;
  std::array<float, MODEL_SLOTS> re{}, im{};
};

// The magnetic-amplitude derivatives of the extinction factors for one
// cross-section s with factor y: (y^3 - y) (ds/dA) / (2 s), the factor
// 2 of ds/dA already taken out of c_a and c_b.
void magnetic_pair(float y, float s, float ca, float cb, float& da, float& db) {
  const float k = (y * y * y - y) / s;
  da = k * ca;
  db = k * cb;
}

}  // namespace
}  // namespace flipping_ratio

std::string Flipping_Ratio_Refusal(int iph) {
  const std::string phase = " => Phase " + std::to_string(iph) + ": ";
  const int jbt = st::Jbt(iph);
  if (std::abs(jbt) != 10)
    return phase + "flipping ratios need a phase of Jbt 10 or -10 (crystal and magnetic structure), not Jbt " +
           std::to_string(jbt);
  if (st::Domain_Set_Index(iph) != 0)
    return phase + "flipping ratios are calculated without magnetic domains, and the phase has " +
           std::to_string(st::Magnetic_Domains(st::Domain_Set_Index(iph)).Count) +
           " (MAGDOM or MAGDOMT commands): remove them";
  int first = 0;
  for (int k = 1; k < iph; ++k) first += st::Nat(k);
  for (int j = 1; j <= st::Nat(iph); ++j) {
    const int a = first + j;
    const int nt = st::N_t(a);
    if (nt == 1 || nt == 3)
      return phase + "flipping ratios take moments from form-factor models, and atom " +
             std::string(plat::trimmed(st::Atom_Label(a))) + " gives its moment by components (N_type " +
             std::to_string(nt) + ")";
  }
  return {};
}

void Flipping_Ratio_Extinction(int p, int refl, int iph, const plat::FVec<float, 3>& h, float x,
                               float an, float bn, float am, float bm, float& yp, float& ym,
                               float& ysf, Extinction_Derivatives& dyp,
                               Extinction_Derivatives& dym, Extinction_Derivatives& dysf,
                               Extinction_Derivatives& dymag, float wavelength) {
  dyp = dym = dysf = dymag = Extinction_Derivatives{};
  yp = ym = ysf = 1.0f;
  const int model = st::Ext_Model(iph);
  if (plat::nint(std::abs(h(1)) + std::abs(h(2)) + std::abs(h(3))) == 0 ||
      std::abs(st::iPow(iph, p)) >= 2 || model < 1 || model > 4)
    return;

  // The two non-spin-flip cross-sections |N +- q M|^2 and the spin-flip one
  // q (1 - q) M^2: together they make up N^2 + q M^2 +- 2 q N M.
  const float q = st::GAM(refl, p);
  const float n2 = an * an + bn * bn, m2 = am * am + bm * bm, nm = an * am + bn * bm;
  const std::array<float, 3> sigma = {n2 + q * (q * m2 + 2.0f * nm), n2 + q * (q * m2 - 2.0f * nm),
                                      q * (1.0f - q) * m2};
  std::array<float*, 3> y = {&yp, &ym, &ysf};
  std::array<Extinction_Derivatives*, 3> dy = {&dyp, &dym, &dysf};
  const float lambda = wavelength > 0.0f ? wavelength : st::Lambda(iph, p);
  const float l3 = lambda * lambda * lambda * 0.001f;
  auto ext = [&](int k) { return st::Phase_Param(iph, flipping_ratio::EXT1_SLOT + k - 1, p); };

  // ds/dA_M / 2 and ds/dB_M / 2 of each cross-section.
  const std::array<float, 3> ca = {q * (an + q * am), q * (q * am - an), q * (1.0f - q) * am};
  const std::array<float, 3> cb = {q * (bn + q * bm), q * (q * bm - bn), q * (1.0f - q) * bm};

  if (model == 1) {
    const float sin2t = 2.0f * std::sqrt(x * lambda * lambda * (1.0f - x * lambda * lambda));
    for (int c = 0; c < 3; ++c) {
      const float pp = sigma[c] * l3 / sin2t;
      const float yy = 1.0f / std::sqrt(1.0f + ext(1) * pp);
      *y[c] = yy;
      (*dy[c])(1) = -0.5f * pp * yy * yy * yy;
      if (std::abs(sigma[c]) > 0.001f)
        flipping_ratio::magnetic_pair(yy, sigma[c], ca[c], cb[c], dymag(2 * c + 1), dymag(2 * c + 2));
    }
    return;
  }

  if (model == 2 || model == 3) {
    const float sin2t = 2.0f * std::sqrt(x * lambda * lambda * (1.0f - x * lambda * lambda));
    const engine::prepare::Extinction_Geometry r{st::REFS(refl, 1, p), lambda / sin2t,
                                                 st::REFS(refl, 3, p), st::REFS(refl, 4, p)};
    const bool refined = st::Phase_Param_Code(iph, flipping_ratio::EXT1_SLOT, p) != 0 ||
                         st::Phase_Param_Code(iph, flipping_ratio::EXT1_SLOT + 1, p) != 0;
    for (int c = 0; c < 3; ++c) {
      if (refined)
        engine::prepare::Extinction_Mosaic_Factor(sigma[c], r, ext(1), ext(2), model - 1, *y[c],
                                                  &(*dy[c])(1), &(*dy[c])(2));
      else
        engine::prepare::Extinction_Mosaic_Factor(sigma[c], r, ext(1), ext(2), model - 1, *y[c]);
    }
    return;
  }

  // Model 4: anisotropic, p carries d^2 = 1 / (4x).
  const std::array<float, 6> hh = {h(1) * h(1), h(2) * h(2), h(3) * h(3),
                                   h(1) * h(2), h(1) * h(3), h(2) * h(3)};
  float qq = 0.0f;
  for (int k = 1; k <= 6; ++k) qq += ext(k) * hh[static_cast<std::size_t>(k - 1)];
  const float sin2t = std::sin(2.0f * std::asin(lambda * std::sqrt(x)));
  for (int c = 0; c < 3; ++c) {
    const float pp = sigma[c] * l3 / sin2t * 0.25f / x;
    const float yy = 1.0f / std::sqrt(1.0f + qq * pp);
    *y[c] = yy;
    for (int k = 1; k <= 6; ++k)
      (*dy[c])(k) = -0.5f * pp * yy * yy * yy * hh[static_cast<std::size_t>(k - 1)];
    if (sigma[c] >= 1.0e-5f)
      flipping_ratio::magnetic_pair(yy, sigma[c], ca[c], cb[c], dymag(2 * c + 1), dymag(2 * c + 2));
  }
}

namespace flipping_ratio {
namespace {

// The Fourier values of reflection refl: the phase of M and, for a
// centrosymmetric phase with Fou 6, the observed magnetic amplitude that the
// observed ratio gives, with its standard deviation.
void Fourier_Values(int p, int refl, int cen, float q, float AM, float BM, float m2, float ysf, float wp,
                    float vp, float wm, float vm) {
  const int fou = st::Fou(p);
  if (fou == 0) return;
  if (cen == 1) {
    float s = 0.0f;
    if (m2 >= 1.0e-5f) s = std::clamp(BM / std::sqrt(m2), -1.0f, 1.0f);
    float phase = m2 >= 1.0e-6f ? std::asin(s) : 0.0f;
    if (AM < 0.0f) phase = PI - phase;
    if (phase < 0.0f) phase += TWO_PI;
    st::PHASEN(refl, p) = phase;
    return;
  }
  st::PHASEN(refl, p) = AM >= 0.0f ? 0.0f : PI;
  if (std::abs(fou) != 6) {
    st::ALFI(refl, p) = st::ASFA(refl, p);
    st::BETI(refl, p) = 0.0f;
    return;
  }
  // R = Ro for B_N = B_M = 0 and gamma = A_M / A_N when
  // q a gamma^2 + q b gamma + c = 0.
  const float ro = st::FOBS(refl, p);
  const float c = wm * ro - wp;
  const float a = (1.0f - q) * ysf * (ro - 1.0f) + q * c;
  const float b = 2.0f * (ro * vm - vp);
  const float qa = q * a, qb = q * b;
  // Their derivatives by Ro.
  const float dc = wm, da = (1.0f - q) * ysf + q * wm, db = 2.0f * vm;
  const float dqa = q * da, dqb = q * db;
  const float disc = qb * qb - 4.0f * qa * c;
  const float d = disc > 0.0f ? std::sqrt(disc) : 0.0f;
  const float dd = disc > 0.0f ? (qb * dqb - 2.0f * (dqa * c + qa * dc)) / d : 0.0f;
  const float unit = std::abs(st::GGI(refl, p)) / MAGNETIC_SCATTERING;
  const float r1 = (d - qb) / (2.0f * qa), r2 = -(qb + d) / (2.0f * qa);
  const float dr1 = ((dd - dqb) - 2.0f * r1 * dqa) / (2.0f * qa);
  const float dr2 = (-(dqb + dd) - 2.0f * r2 * dqa) / (2.0f * qa);
  const float g1 = std::abs(r1) * unit, g2 = std::abs(r2) * unit;
  if (st::Aux_Arr.allocated() && refl >= 1 && refl <= st::Aux_Arr.extent(2)) {
    st::Aux_Arr(2, refl) = g1;
    st::Aux_Arr(3, refl) = g2;
  }
  const float target = std::abs(st::ASFA(refl, p));
  const bool first_closer = std::abs(g1 - target) < std::abs(g2 - target);
  st::ALFI(refl, p) = first_closer ? g1 : g2;
  st::BETI(refl, p) = std::abs(first_closer ? dr1 : dr2) * unit * st::SIGM(refl, p);
}

// The intensities I+ and I- of the two incident spin states of one
// reflection, the numerator and the denominator of its flipping ratio, and
// what their derivatives by the refined parameters need.
struct Spin_Terms {
  bool valid = false;  // false when the phase has no magnetic site
  double plus = 0.0, minus = 0.0;
  float yp = 1.0f, ym = 1.0f, ysf = 1.0f;
  bool refining = false;
  int scale_slot = 0;
  float scale = 0.0f, AM = 0.0f, BM = 0.0f;
  // dI+/dA_M, dI+/dB_M, dI-/dA_M, dI-/dB_M of the scaled amplitudes, the
  // dependence of the extinction factors on them included.
  float dp_da = 0.0f, dp_db = 0.0f, dm_da = 0.0f, dm_db = 0.0f;
  // dI+/dExt_k and dI-/dExt_k.
  std::array<float, 6> dp_ext{}, dm_ext{};
  std::vector<Atom_Derivatives> atoms;
};

// I+ and I- of reflection refl (own) or of its lambda/2 companion for the
// scattering vector h, its x = (sin(theta)/lambda)^2 and the wavelength (0:
// the pattern's), the magnetic amplitudes scaled by the factor that
// scale_code selects.  The reflection's own values go to its slot
// (structure factors, magnetic part, extinction factors, Fourier values);
// a companion stores nothing, and takes its nuclear structure factor from
// the atoms, the file's being that of the reflection.
Spin_Terms spin_terms(int p, int refl, int iph, int nsym, int nat, int first, int cen, const V3& h, float x,
                      float wavelength, int scale_code, bool own) {
  Spin_Terms out;
  const float sites = engine::prepare::Magnetic_Site_Count(iph);
  if (sites == 0.0f) {
    st::Stop_Warning(engine::prepare::Zero_Site_Count_Text(iph), 1);
    return out;
  }
  out.valid = true;
  const auto& group = st::Phase_Space_Group(iph);
  const auto& cell = st::Phase_Cell_Record(iph);
  nsym = std::clamp(nsym, 0, group.Multiplicity);
  nat = std::max(nat, 0);
  const bool refining = st::N_Refined > 0 && std::abs(st::Cry) < 2;
  out.refining = refining;
  const bool nuclear_given = st::Nuclear_Flag != 0 && own;
  const bool sine = cen == 1;
  // The listed operators are 1 / (centring count x Cen) of the cell's.
  const float cell_factor = static_cast<float>(std::max(1, group.Centring_Count) * cen);
  const float s_f = cell_factor / sites;
  const V3 e = cartesian_unit(h, cell);

  double an = 0.0, bn = 0.0, am = 0.0, bm = 0.0;
  Atom_Slot_Derivatives d_re{}, d_im{};
  for (int i = 1; i <= nat; ++i) {
    const int a = first + i;
    const float* xa = &st::xl(1, a);
    const float tiso = std::exp(-xa[3] * x);
    const int sp = st::ATOM_SPECIES(1, a, p);
    const std::string typ = type_of(a);
    const bool model = sp < 0 && is_model_code(typ);
    const bool mpol = sp <= 0 && typ == "MPOL";
    const bool atom_derivs_on = refining && sp < 0;

    float b = 0.0f, bi = 0.0f;
    species_pair(p, sp > 0 ? sp : -sp, b, bi);
    // The operator-independent factor g0 and, for "MPOL", its quotients.
    float g0_re = sp > 0 ? 0.0f : 1.0f, g0_im = 0.0f;
    std::array<float, MODEL_SLOTS> q_re{}, q_im{};
    bool operator_factor_one = false;
    if (mpol) {
      const int e_mag = -st::ATOM_SPECIES(2, a, p);
      if (refining) {
        Magnetic_Form_Factor_Jl(p, e_mag, a, x, g0_re, g0_im, &d_re, &d_im);
        for (int k = 0; k < MODEL_SLOTS; ++k) {
          if (std::abs(g0_re) > 1.0e-6f) q_re[static_cast<std::size_t>(k)] = d_re(FIRST_MODEL_SLOT + k) / g0_re;
          if (std::abs(g0_im) > 1.0e-6f) q_im[static_cast<std::size_t>(k)] = d_im(FIRST_MODEL_SLOT + k) / g0_im;
        }
      } else {
        Magnetic_Form_Factor_Jl(p, e_mag, a, x, g0_re, g0_im);
      }
      operator_factor_one = true;
    }
    plat::FMat<float, 3> frame{};
    for (int k = 1; k <= 3; ++k) frame(k, k) = 1.0f;
    if (model) {
      const int idx = st::Spc(a);
      if (idx >= 1 && idx <= st::MAX_MAG_FF_MODELS) frame = st::Mag_FF_Model(idx).Rotation;
    }

    Atom_Derivatives ad;
    ad.atom = a;
    std::array<float, MODEL_SLOTS> dcm_re{}, dsm_re{}, dcm_im{}, dsm_im{};
    double co_re = 0, co_im = 0, so_re = 0, so_im = 0;
    double cm_re = 0, cm_im = 0, sm_re = 0, sm_im = 0;
    const float b11 = xa[12], b22 = xa[13], b33 = xa[14], b12 = xa[15], b13 = xa[16],
                b23 = xa[17];

    for (int k = 1; k <= nsym; ++k) {
      const auto& op = group.Ops(k);
      V3 hr;
      for (int j = 1; j <= 3; ++j)
        hr(j) = h(1) * static_cast<float>(op.Rot(1, j)) + h(2) * static_cast<float>(op.Rot(2, j)) +
                h(3) * static_cast<float>(op.Rot(3, j));
      const float phi = TWO_PI * (xa[0] * hr(1) + xa[1] * hr(2) + xa[2] * hr(3) +
                                  op.Tr(1) * h(1) + op.Tr(2) * h(2) + op.Tr(3) * h(3));
      const float t = std::exp(-(b11 * hr(1) * hr(1) + b22 * hr(2) * hr(2) + b33 * hr(3) * hr(3) +
                                 2.0f * b12 * hr(1) * hr(2) + 2.0f * b13 * hr(1) * hr(3) +
                                 2.0f * b23 * hr(2) * hr(3)));
      const float tc = t * std::cos(phi), ts = sine ? t * std::sin(phi) : 0.0f;

      float fo_re = 1.0f, fo_im = 0.0f;
      if (sp < 0 && !nuclear_given) Object_Form_Factor(p, iph, sp, a, x, hr, fo_re, fo_im);

      float f_re = operator_factor_one ? 1.0f : 0.0f, f_im = 0.0f;
      bool op_derivs = false;
      if (model && typ != "OCTU") {
        const V3 u = local_direction(op.Rot, frame, e, cell);
        f_re = f_im = 0.0f;
        if (refining) {
          Magnetic_Form_Factor_Derivs(p, a, x, u, f_re, f_im, &d_re, &d_im);
          op_derivs = atom_derivs_on;
        } else {
          Magnetic_Form_Factor(p, a, x, u, f_re, f_im);
        }
      }

      if (!nuclear_given) {
        co_re += fo_re * tc;
        co_im += fo_im * tc;
        so_re += fo_re * ts;
        so_im += fo_im * ts;
      }
      cm_re += f_re * tc;
      cm_im += f_im * tc;
      sm_re += f_re * ts;
      sm_im += f_im * ts;

      if (op_derivs) {
        for (int s = 0; s < MODEL_SLOTS; ++s) {
          const std::size_t m = static_cast<std::size_t>(s);
          if (std::abs(f_re) > 1.0e-6f) {
            const float d = d_re(FIRST_MODEL_SLOT + s);
            dcm_re[m] += tc * d;
            dsm_re[m] += ts * d;
          }
          if (std::abs(f_im) > 1.0e-6f) {
            const float d = d_im(FIRST_MODEL_SLOT + s);
            dcm_im[m] += tc * d;
            dsm_im[m] += ts * d;
          }
        }
      }
    }

    const float w = xa[4] * tiso;
    // N += w (b + i b'') (Co_re - So_im + i (So_re + Co_im)).
    const double nr = co_re - so_im, ni = so_re + co_im;
    an += w * (b * nr - bi * ni);
    bn += w * (b * ni + bi * nr);
    // M += w g0 (Cm_re - Sm_im + i (Sm_re + Cm_im)).
    const double mr = cm_re - sm_im, mi = sm_re + cm_im;
    am += w * (g0_re * mr - g0_im * mi);
    bm += w * (g0_re * mi + g0_im * mr);

    if (refining && st::N_t(a) > 3) {
      for (int s = 0; s < MODEL_SLOTS; ++s) {
        const std::size_t m = static_cast<std::size_t>(s);
        // Operator factors: w g0 (dCm_re - dSm_im + i (dSm_re + dCm_im)).
        const float dr = dcm_re[m] - dsm_im[m], di = dsm_re[m] + dcm_im[m];
        float vr = w * (g0_re * dr - g0_im * di), vi = w * (g0_re * di + g0_im * dr);
        // "MPOL": dg/dp from the quotients, times the operator sums.
        if (mpol) {
          const float dg_re = w * g0_re * q_re[m], dg_im = w * g0_im * q_im[m];
          vr += static_cast<float>(dg_re * mr - dg_im * mi);
          vi += static_cast<float>(dg_re * mi + dg_im * mr);
        }
        ad.re[m] = vr;
        ad.im[m] = vi;
      }
      out.atoms.push_back(ad);
    }
  }

  if (nuclear_given) {
    an = st::REFS(refl, 5, p);
    bn = st::REFS(refl, 6, p);
  }

  // Scale factor of the reflection.
  const int icod = std::abs(scale_code);
  int scale_slot = 0;
  float scale = 0.0f;
  if (icod >= 1 && icod <= 5)
    scale_slot = icod;
  else if (icod == 6)
    scale_slot = SC6_SLOT;
  else
    engine::library_messages::Show_Error_Message(
        "  Warning!!, Integer identifying scale factor larger than 6. A zero is assumed.");
  if (scale_slot > 0) scale = st::Phase_Param(iph, scale_slot, p);
  const float AN = static_cast<float>(an), BN = static_cast<float>(bn);
  const float AM = static_cast<float>(am) * scale, BM = static_cast<float>(bm) * scale;
  out.scale_slot = scale_slot;
  out.scale = scale;
  out.AM = AM;
  out.BM = BM;

  if (own) {
    st::GGI(refl, p) = AN * s_f;
    st::CCI(refl, p) = BN * s_f;
    st::ASFA(refl, p) = s_f * AM / MAGNETIC_SCATTERING;
    st::BSFA(refl, p) = s_f * BM / MAGNETIC_SCATTERING;
    const int point = st::MaxPOINT - st::MaxREFLX + refl;
    if (st::BK.allocated() && point >= 1 && point <= st::BK.extent(1))
      st::BK(point, p) = s_f * s_f * (AM * AM + BM * BM);
  }

  const float q = st::GAM(refl, p);
  const float m2 = AM * AM + BM * BM;
  const float nm = AN * AM + BN * BM;
  // The non-spin-flip cross-sections without their spin-dependent term
  // 2 q NM (sigma0 less its spin-flip share).
  const float nsf0 = q * q * m2 + AN * AN + BN * BN;
  const float pp = st::Polarp, pm = st::Polarm;

  float yp = 1.0f, ym = 1.0f, ysf = 1.0f;
  Extinction_Derivatives dyp{}, dym{}, dysf{}, dymag{};
  const bool extinction = st::Ext_Model(iph) != 0;
  if (extinction) {
    // Extinction depends on the cross-sections of the whole cell, not on
    // those of the listed operators: the amplitudes go to it as the cell's,
    // and their derivatives come back per listed amplitude.
    Flipping_Ratio_Extinction(p, refl, iph, h, x, cell_factor * AN, cell_factor * BN,
                              cell_factor * AM, cell_factor * BM, yp, ym, ysf, dyp, dym, dysf,
                              dymag, wavelength);
    for (int k = 1; k <= 6; ++k) dymag(k) *= cell_factor;
  }
  out.yp = yp;
  out.ym = ym;
  out.ysf = ysf;
  // The weights of the cross-sections and the intensities are formed in
  // double precision: the denominator of a strongly polarised reflection is
  // a near cancellation, and with factors of 1 the ratio must be the plain
  // one to the last digits of the single-precision result.
  const double pd = pp, md = pm, yu = yp, yd = ym;
  const double wpd = 0.5 * (yu * (1.0 + pd) + yd * (1.0 - pd));
  const double vpd = 0.5 * (yu * (1.0 + pd) - yd * (1.0 - pd));
  const double wmd = 0.5 * (yu * (1.0 - md) + yd * (1.0 + md));
  const double vmd = 0.5 * (yu * (1.0 - md) - yd * (1.0 + md));
  const float wp = static_cast<float>(wpd), vp = static_cast<float>(vpd);
  const float wm = static_cast<float>(wmd), vm = static_cast<float>(vmd);
  {
    const double qd = q;
    const double n2 = static_cast<double>(AN) * AN + static_cast<double>(BN) * BN;
    const double mm = static_cast<double>(AM) * AM + static_cast<double>(BM) * BM;
    const double two_qnm = 2.0 * qd * (static_cast<double>(AN) * AM + static_cast<double>(BN) * BM);
    if (!extinction) {
      const double sigma0 = qd * mm + n2;
      out.plus = sigma0 + pd * two_qnm;
      out.minus = sigma0 - md * two_qnm;
    } else {
      const double nsf = qd * qd * mm + n2, sf = ysf * qd * (1.0 - qd) * mm;
      out.plus = nsf * wpd + two_qnm * vpd + sf;
      out.minus = nsf * wmd + two_qnm * vmd + sf;
    }
  }

  if (own) {
    // Without an extinction model the factors are 1, which gives the plain
    // ratio.  CORR shows y_sf in the listings only: the ratio holds its
    // factors already.
    st::HALFL(refl, p) = yp;
    st::HALFG(refl, p) = ym;
    st::CORR(refl, p) = ysf;
    Fourier_Values(p, refl, cen, q, AM, BM, m2, ysf, wp, vp, wm, vm);
  }

  if (!refining) return out;

  // The derivatives of I+ and I- by the scaled amplitudes at fixed factors,
  // and by the factors y+, y-, y_sf.
  const float k = q * (1.0f - q);
  const float s2 = 2.0f * q * nm;
  std::array<float, 3> dplus_dy{}, dminus_dy{};
  if (!extinction) {
    out.dp_da = 2.0f * q * AM + 2.0f * pp * q * AN;
    out.dm_da = 2.0f * q * AM - 2.0f * pm * q * AN;
    out.dp_db = 2.0f * q * BM + 2.0f * pp * q * BN;
    out.dm_db = 2.0f * q * BM - 2.0f * pm * q * BN;
  } else {
    const float qq = q * q;
    out.dp_da = 2.0f * qq * AM * wp + 2.0f * q * AN * vp + 2.0f * ysf * k * AM;
    out.dm_da = 2.0f * qq * AM * wm + 2.0f * q * AN * vm + 2.0f * ysf * k * AM;
    out.dp_db = 2.0f * qq * BM * wp + 2.0f * q * BN * vp + 2.0f * ysf * k * BM;
    out.dm_db = 2.0f * qq * BM * wm + 2.0f * q * BN * vm + 2.0f * ysf * k * BM;
    dplus_dy = {0.5f * (1.0f + pp) * (nsf0 + s2), 0.5f * (1.0f - pp) * (nsf0 - s2), k * m2};
    dminus_dy = {0.5f * (1.0f - pm) * (nsf0 + s2), 0.5f * (1.0f + pm) * (nsf0 - s2), k * m2};
  }
  for (int c = 0; c < 3; ++c) {
    const std::size_t i = static_cast<std::size_t>(c);
    out.dp_da += dplus_dy[i] * dymag(2 * c + 1);
    out.dp_db += dplus_dy[i] * dymag(2 * c + 2);
    out.dm_da += dminus_dy[i] * dymag(2 * c + 1);
    out.dm_db += dminus_dy[i] * dymag(2 * c + 2);
  }
  for (int j = 1; j <= 6; ++j) {
    const std::size_t i = static_cast<std::size_t>(j - 1);
    out.dp_ext[i] = dplus_dy[0] * dyp(j) + dplus_dy[1] * dym(j) + dplus_dy[2] * dysf(j);
    out.dm_ext[i] = dminus_dy[0] * dyp(j) + dminus_dy[1] * dym(j) + dminus_dy[2] * dysf(j);
  }
  return out;
}

// Adds to DERIV, for every refined parameter the terms depend on, the
// derivative of cp I+ + cm I-.
void add_spin_derivatives(int p, int iph, const Spin_Terms& t, double cp, double cm) {
  if (!t.refining) return;
  const double da = cp * t.dp_da + cm * t.dm_da, db = cp * t.dp_db + cm * t.dm_db;
  if (t.scale_slot > 0 && t.scale > 1.0e-4f) {
    const int n = st::Phase_Param_Code(iph, t.scale_slot, p);
    if (n != 0)
      add_derivative(n, st::Phase_Param_Mult(iph, t.scale_slot, p),
                     static_cast<float>((t.AM / t.scale) * da + (t.BM / t.scale) * db));
  }
  for (int k = 1; k <= 6; ++k) {
    const int n = st::Phase_Param_Code(iph, EXT1_SLOT + k - 1, p);
    if (n == 0) continue;
    const std::size_t i = static_cast<std::size_t>(k - 1);
    add_derivative(n, st::Phase_Param_Mult(iph, EXT1_SLOT + k - 1, p),
                   static_cast<float>(cp * t.dp_ext[i] + cm * t.dm_ext[i]));
  }
  for (const Atom_Derivatives& ad : t.atoms) {
    for (int s = 0; s < MODEL_SLOTS; ++s) {
      const int slot = FIRST_MODEL_SLOT + s;
      const int n = st::Xl_Code(slot, ad.atom);
      if (n == 0) continue;
      const std::size_t m = static_cast<std::size_t>(s);
      add_derivative(n, st::Xl_Mult(slot, ad.atom),
                     static_cast<float>(da * t.scale * ad.re[m] + db * t.scale * ad.im[m]));
    }
  }
}

}  // namespace
}  // namespace flipping_ratio

void Form_Factor_SF_Terms(int p, int refl, int iph, int nsym, int nat, int first, int cen,
                          const plat::FVec<float, 3>& h, float x, float& r, float wavelength) {
  r = 1.0f;
  const flipping_ratio::Spin_Terms t = flipping_ratio::spin_terms(p, refl, iph, nsym, nat, first, cen, h, x, wavelength, st::ICOD(refl, p), true);
  if (!t.valid) return;
  r = static_cast<float>(t.plus / t.minus);
  flipping_ratio::add_spin_derivatives(p, iph, t, 1.0 / t.minus, -static_cast<double>(r) / t.minus);
}

void Flipping_Ratio_With_Companion(int p, int refl, int iph, int nsym, int nat, int first, int cen,
                                   const plat::FVec<float, 3>& h, float x, const plat::FVec<float, 3>& h2,
                                   float x2, float fraction, float wavelength2, Companion_Ratio& out) {
  out = Companion_Ratio{};
  // A reflection that is not calculated in its domain (ICOD 0) adds no
  // intensity of its own: what is measured is the companion's ratio.
  const bool own = st::ICOD(refl, p) != 0;
  flipping_ratio::Spin_Terms a;
  if (own) {
    a = flipping_ratio::spin_terms(p, refl, iph, nsym, nat, first, cen, h, x, 0.0f, st::ICOD(refl, p), true);
    if (!a.valid) return;
    out.own = static_cast<float>(a.plus / a.minus);
  }
  const flipping_ratio::Spin_Terms c =
      flipping_ratio::spin_terms(p, refl, iph, nsym, nat, first, cen, h2, x2, wavelength2, st::IWW(refl, p), false);
  if (!c.valid) return;
  out.yp = c.yp;
  out.ym = c.ym;
  out.ysf = c.ysf;
  const double f = own ? static_cast<double>(fraction) : 1.0;
  const double num = (own ? a.plus : 0.0) + f * c.plus, den = (own ? a.minus : 0.0) + f * c.minus;
  const double ratio = num / den;
  out.ratio = static_cast<float>(ratio);
  if (own) {
    out.df = static_cast<float>((c.plus - ratio * c.minus) / den);
    flipping_ratio::add_spin_derivatives(p, iph, a, 1.0 / den, -ratio / den);
  }
  flipping_ratio::add_spin_derivatives(p, iph, c, f / den, -f * ratio / den);
}

}  // namespace engine::strfac
