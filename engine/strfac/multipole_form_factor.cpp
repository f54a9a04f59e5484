// Multipolar form factor: scatterers of one species on a sphere of radius R
// with an angular density expanded in real spherical or cubic harmonics of
// the atom's local frame.  F = 2 sqrt(pi) P0 (f + i f'') sum over the terms
// of P_k i^l j_l(R Q) Y_k(v), v the scattering direction in the local frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>

#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/scattering_store.h"
#include "engine/strfac/form_factor_models.h"
#include "quarzel/atoms/reflections_hkl.h"
#include "quarzel/scattering/harmonics.h"

namespace engine::strfac {

namespace st = engine::state;

// The helpers of this file, apart from those of the sources compiled with it.
namespace multipole_form_factor {
namespace {
constexpr double TWO_SQRT_PI = 3.5449077018110318;
constexpr double FOUR_PI = 12.566370614359172;
// i^l for l mod 4 = 0, 1, 2, 3.
std::complex<double> i_power(int l) {
  switch (((l % 4) + 4) % 4) {
    case 0: return {1.0, 0.0};
    case 1: return {0.0, 1.0};
    case 2: return {-1.0, 0.0};
    default: return {0.0, -1.0};
  }
}
}  // namespace
}  // namespace multipole_form_factor

float Species_Form_Factor(int ip, int iph, int k, float stl2, float& fpp) {
  const float* c = &st::SCAT_VALUES(1, k, ip);
  float f = c[0] * std::exp(-c[1] * stl2) + c[2] * std::exp(-c[3] * stl2) +
            c[4] * std::exp(-c[5] * stl2) + c[6] * std::exp(-c[7] * stl2) + c[8] +
            st::SCAT_FP(k, ip);
  fpp = st::SCAT_FPP(k, ip);
  if (std::abs(st::Jtyp(iph, ip)) == 4) f = 0.023934f * (c[10] - f) / stl2;
  return f;
}

void Multipole_Form_Factor(int ip, int iph, int isp, int a, float stl2, const Hkl_Vector& hrot,
                           float& fr, float& fi, Atom_Slot_Derivatives* dfr,
                           Atom_Slot_Derivatives* dfi) {
  fr = 1.0f;
  fi = 0.0f;
  if (dfr) *dfr = Atom_Slot_Derivatives{};
  if (dfi) *dfi = Atom_Slot_Derivatives{};
  const int model = st::Spc(a);
  const int k = std::abs(isp);
  // A model or species number outside its table leaves the neutral value.
  if (model < 1 || model > st::MAX_SASH_OBJECTS || k < 1 || k > st::MAX_SPECIES) return;
  const st::Sash_Object& rec = st::Sash_Table(model);
  const int n = std::clamp(rec.Count, 0, st::SASH_TERMS);

  const double q = multipole_form_factor::FOUR_PI * std::sqrt(static_cast<double>(stl2));
  float fpp = 0.0f;
  const float f = Species_Form_Factor(ip, iph, k, stl2, fpp);
  const double p0 = st::xl(20, a);
  const std::complex<double> ff(f, fpp);
  const std::complex<double> c = multipole_form_factor::TWO_SQRT_PI * p0 * ff;

  // Direction in the local frame; a null vector (no direction) only meets
  // the l = 0 term, where every direction gives the same value.
  plat::FVec<float, 3> u{{0.0f, 0.0f, 1.0f}};
  if (hrot(1) != 0.0f || hrot(2) != 0.0f || hrot(3) != 0.0f)
    u = quarzel::reflections::Hkl_Cartesian_Unit(hrot, st::Phase_Cell_Record(iph));
  plat::FVec<float, 3> v{};
  for (int i = 1; i <= 3; ++i)
    v(i) = rec.Axes(i, 1) * u(1) + rec.Axes(i, 2) * u(2) + rec.Axes(i, 3) * u(3);

  int lmax = 0;
  for (int t = 1; t <= n; ++t) lmax = std::max(lmax, rec.Terms(1, t));
  std::array<double, 64> sj{}, dj{};
  const int len = std::min(63, std::max(lmax, 1)) + 1;
  int nm = 0;
  const double x = static_cast<double>(st::xl(19, a)) * q;
  quarzel::harmonics::Spherical_Bessel(len - 1, x, nm,
                                       plat::Vector_View<double>(sj.data(), len),
                                       plat::Vector_View<double>(dj.data(), len));

  const bool ylm = rec.Type.compare(0, 4, "ylmp") == 0;
  std::array<double, st::SASH_TERMS + 1> y{};
  std::complex<double> s(0.0, 0.0), sd(0.0, 0.0);
  for (int t = 1; t <= n; ++t) {
    const int l = rec.Terms(1, t);
    y[t] = ylm ? quarzel::harmonics::Real_Spherical_Harmonic(l, rec.Terms(2, t), rec.Terms(3, t), v)
               : quarzel::harmonics::Cubic_Harmonic(l, rec.Terms(2, t), v);
    if (l < 0 || l >= len) continue;
    const double pk = st::xl(20 + t, a);
    s += pk * multipole_form_factor::i_power(l) * sj[l] * y[t];
    sd += pk * multipole_form_factor::i_power(l) * dj[l] * y[t];
  }
  const std::complex<double> F = c * s;
  fr = static_cast<float>(F.real());
  fi = static_cast<float>(F.imag());

  if (!dfr || !dfi) return;
  if (st::N_Refined == 0 || std::abs(st::Cry) >= 2 || st::No_Structural_Codes(iph)) return;
  auto put = [&](int slot, std::complex<double> d) {
    if (st::Xl_Code(slot, a) == 0) return;
    (*dfr)(slot) = static_cast<float>(d.real());
    (*dfi)(slot) = static_cast<float>(d.imag());
  };
  put(19, q * c * sd);
  put(20, multipole_form_factor::TWO_SQRT_PI * ff * s);
  for (int t = 1; t <= n; ++t) {
    const int l = rec.Terms(1, t);
    if (l < 0 || l >= len) continue;
    put(20 + t, c * multipole_form_factor::i_power(l) * sj[l] * y[t]);
  }
}

}  // namespace engine::strfac
