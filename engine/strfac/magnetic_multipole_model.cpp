// Multipole model of the magnetic form factor ("MULT"): the spin density as
// a sum of density-normalised real harmonics up to l = 4, each order with its
// populations and one normalised Slater radial function zeta^(n+3) r^n
// e^(-zeta r) / (n+2)!, the spherical part with two of them.  Even orders
// give the real part, odd orders the imaginary part (the factor i^l).
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/strfac/magnetic_form_factors.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/scattering/harmonics.h"

namespace engine::strfac {

namespace st = engine::state;

namespace {

constexpr float FOUR_PI = 12.566371f;

struct Multipole_Term {
  int l;           // order
  int first_slot;  // population of m = -l (the single population for l = 0)
  int zed_slot;    // exponent in inverse Bohr radii
  int power;       // element of the model's exponents
};

// In the order of evaluation: l = 4, 3, 2, 1, then B(00+), then A(00+).
constexpr std::array<Multipole_Term, 6> TERMS{{{4, 41, 50, 6},
                                               {3, 33, 40, 5},
                                               {2, 27, 32, 4},
                                               {1, 23, 26, 3},
                                               {0, 21, 22, 2},
                                               {0, 19, 20, 1}}};

}  // namespace

void Slater_Multipole_Form_Factor(int a, float x, const plat::FVec<float, 3>& u, float& f_re,
                                  float& f_im, Atom_Slot_Derivatives* d_re,
                                  Atom_Slot_Derivatives* d_im) {
  f_re = 0.0f;
  f_im = 0.0f;
  for (Atom_Slot_Derivatives* d : {d_re, d_im})
    if (d)
      for (int s = 19; s <= 50; ++s) (*d)(s) = 0.0f;
  const float q = FOUR_PI * std::sqrt(x);
  const int spc = st::Spc(a);
  const bool has_record = spc >= 1 && spc <= std::min(st::Mag_FF_Count, st::MAX_MAG_FF_MODELS);

  for (const Multipole_Term& t : TERMS) {
    const float zeta = st::xl(t.zed_slot, a) / BOHR_RADIUS;
    if (zeta <= 0.0f) continue;
    const int n = has_record ? st::Mag_FF_Model(spc).Exponents(t.power) : 0;
    const double norm = std::pow(static_cast<double>(zeta), n + 3) / quarzel::math::Real_Factorial_Dp(n + 2);
    const float j = static_cast<float>(norm * quarzel::harmonics::Slater_Radial_Integral_All_Orders_Dp(n, t.l, zeta, q));
    // The sign of i^l and the part it goes to.
    const float sign = (t.l == 2 || t.l == 3) ? -1.0f : 1.0f;
    const bool real = t.l % 2 == 0;
    Atom_Slot_Derivatives* d = real ? d_re : d_im;
    float s_l = 0.0f;
    for (int m = -t.l; m <= t.l; ++m) {
      const int slot = t.first_slot + m + t.l;
      const float y = quarzel::harmonics::Real_Harmonic_Normalized(t.l, std::abs(m), m < 0 ? -1 : 1, u);
      s_l += st::xl(slot, a) * y;
      if (d) (*d)(slot) = sign * j * y;
    }
    (real ? f_re : f_im) += sign * j * s_l;
    if (d) {
      const float dj = static_cast<float>(
          (n + 3) / static_cast<double>(zeta) * j -
          norm * quarzel::harmonics::Slater_Radial_Integral_All_Orders_Dp(n + 1, t.l, zeta, q));
      (*d)(t.zed_slot) = sign * s_l * dj / BOHR_RADIUS;
    }
  }
  f_re *= FOUR_PI;
  f_im *= FOUR_PI;
  for (Atom_Slot_Derivatives* d : {d_re, d_im})
    if (d)
      for (int s = 19; s <= 50; ++s) (*d)(s) *= FOUR_PI;
}

}  // namespace engine::strfac
