// The fast constant-wavelength paths.  Both compute every term of a
// reflection once per cycle (position, widths, structure factor,
// correction, the derivative row in the ring) so that the point routines
// only evaluate the shape:
// - the simple path (Reflection_Terms_Simple, Profile_Point_Simple) for
//   crystal and profile-matching phases without microstructure, profile
//   functions 5, 7 and 12, with its own structure factor StrFac_Simple;
// - the pseudo-Voigt path (Reflection_Terms_General, Profile_Point_General)
//   for patterns whose phases all use profile function 7, with every phase
//   type, satellites, special reflections and the microstructure models.
// Neither carries a layer term nor the phase's own zero and displacement.
//
// The derivative rows follow the general path: they carry the phase's
// scale (every entry times Scale, F^2 CORR for the scale itself).  With
// the row each reflection keeps, in its ring slot, its corrected peak
// position, the width derivatives of the Thompson-Cox-Hastings rule and,
// for each non-zero row entry, the kind of peak quantity its parameter
// drives, so that a point forms one factor per kind and one multiply-add
// per non-zero entry.
#pragma once

#include <vector>

#include "platform/farray.h"

namespace engine::profile {

// F^2 of reflection j of a crystal phase (species form factors, f' and f'',
// isotropic and anisotropic displacements) with the derivatives of the
// refined atom slots added to DERIV (times their multipliers).  Keeps
// ASFA and BSFA (or adds them for Irf 3 and -4) and PHASEN when the
// pattern's Fou flag is set.
void StrFac_Simple(int p, int j, int phase, int n_ops, int nat, int first_atom, int c,
                   const plat::FVec<float, 3>& hkl, float s2, float& f2);

namespace detail {

// Peak quantity that a refined parameter drives, per path.
enum Fast_Kind : unsigned char {
  K_ONE,     // intensity parameters: the row entry is the derivative
  K_ZERO,    // acts on nothing at the point
  K_WIDTH,   // Gaussian width terms (U, V, W, GauSiz, strain)
  K_LOR,     // Lorentzian width terms (Y, size)
  K_X,       // the tan theta coefficient of the Lorentzian width
  K_STRAIN,  // anisotropic strain of the pseudo-Voigt path
  K_LORSTR,  // Lorentzian fraction of the strain
  K_POS,     // peak position
  K_CELL,    // metric coefficients and propagation vector
  K_ETA,     // eta terms
  K_SL,
  K_DL,
  K_A1,      // Asym1, Asym3
  K_A2,      // Asym2, Asym4
  K_COUNT
};

struct Fast_Slot {
  int phase = 0;     // phase of the reflection
  float pos = 0.0f;  // peak position with the pattern's zero and displacement
  // dH/dHG, dH/dHL, deta/dHG, deta/dHL of the Thompson-Cox-Hastings rule.
  float dh_dhg = 0.0f, dh_dhl = 0.0f, de_dhg = 0.0f, de_dhl = 0.0f;
  // Factors already in the Gaussian and Lorentzian width entries of the
  // row (simple path, profile 7: dH/dHG and 2 dH/dHL; otherwise 1).
  float g_scale = 1.0f, l_scale = 1.0f;
  // Factor of the X entry beyond the Lorentzian one (tan theta when the
  // row holds X without it).
  float x_factor = 1.0f;
  std::vector<int> index;                 // refined-parameter numbers with a non-zero entry
  std::vector<unsigned char> kind;        // their kinds
  // Parameters carried by slots of different peak quantities: each term
  // of such a slot moved from its parameter's kind to the slot's own.
  struct Extra {
    int index = 0;
    unsigned char kind = 0;
    float value = 0.0f;
  };
  std::vector<Extra> extra;
};
Fast_Slot& Fast_Ring(int r);

}  // namespace detail

}  // namespace engine::profile
