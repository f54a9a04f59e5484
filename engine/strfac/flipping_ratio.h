// Polarised-neutron flipping ratios of a phase that holds a crystal and a
// magnetic structure whose magnetic atoms may carry form-factor models, and
// the extinction factors of the three cross-sections of such a measurement.
//
// The flipping ratio of one reflection is R = I+ / I-.  With q the squared
// sine of the angle between the scattering vector and the magnetisation,
// N = A_N + i B_N the nuclear and M = A_M + i B_M the magnetic structure
// factor (the latter times the reflection's scale factor):
//   sigma+  = N^2 + q (q M^2 + 2 NM),  sigma- = N^2 + q (q M^2 - 2 NM),
//   sigma_sf = q (1 - q) M^2,          NM = A_N A_M + B_N B_M,
// the non-spin-flip cross-sections |N +- q M|^2 of the two spin states and
// the spin-flip one, which the incident neutrons of either state share.
// Without extinction R = (sigma0 + 2 P+ q NM) / (sigma0 - 2 P- q NM) with
// sigma0 = q M^2 + N^2 (= sigma+- + sigma_sf -+ 2 q NM) and the beam
// polarisations P+, P-.  With an extinction model each cross-section gets
// its factor y+, y-, y_sf; with factors of 1 the ratio is the one without.
#pragma once

#include <string>

#include "platform/farray.h"

namespace engine::strfac {

// Derivatives of the extinction factors: by Ext1 to Ext6 (elements 1 to 6),
// or by the magnetic amplitudes (1: dy+/dA_M, 2: dy+/dB_M, 3: dy-/dA_M,
// 4: dy-/dB_M, 5: dy_sf/dA_M, 6: dy_sf/dB_M).
using Extinction_Derivatives = plat::FVec<float, 6>;

// The extinction factors of reflection refl of phase iph in pattern p for
// the scattering vector h and x = (sin(theta)/lambda)^2, from the phase's
// extinction model (1 isotropic Shelx-like, 2 Gaussian and 3 Lorentzian
// mosaic, 4 anisotropic Shelx-like; any other gives factors of 1), the
// wavelength (that of the phase's intensity file when 0; half of it for a
// lambda/2 companion) and the iPow of the file.  Every array is cleared
// first; an element that a model does not set stays 0.
void Flipping_Ratio_Extinction(int p, int refl, int iph, const plat::FVec<float, 3>& h, float x,
                               float an, float bn, float am, float bm, float& yp, float& ym,
                               float& ysf, Extinction_Derivatives& dyp,
                               Extinction_Derivatives& dym, Extinction_Derivatives& dysf,
                               Extinction_Derivatives& dymag, float wavelength = 0.0f);

// The flipping ratio r of reflection refl (pattern p) of phase iph from
// the first nsym operators of its group (cen 2: the list is half of a
// centrosymmetric group, the sine sums left out) and its nat atoms (engine
// atoms first + 1 to first + nat), for h and x = (sin(theta)/lambda)^2.
// Stores GGI, CCI, ASFA, BSFA, the squared magnetic amplitude at point
// MaxPOINT - MaxREFLX + refl of BK (when that point exists), the extinction
// factors in HALFL, HALFG and CORR (1 without an extinction model), and
// with a Fourier request PHASEN and, for a centrosymmetric phase, ALFI, BETI
// and Aux_Arr.  While parameters are refined (and |Cry| < 2) the
// derivatives of r by the scale factor, Ext1 to Ext6 and the model slots of
// the atoms are ADDED to DERIV, each times its multiplier.  A
// phase whose magnetic site count is 0 stops the program.  The extinction
// is that of the given wavelength (0: the pattern's).
void Form_Factor_SF_Terms(int p, int refl, int iph, int nsym, int nat, int first, int cen,
                          const plat::FVec<float, 3>& h, float x, float& r, float wavelength = 0.0f);

// A flipping ratio measured with a lambda/2 contamination: the companion
// (2h, 2k, 2l) diffracts half the wavelength at the same angle, and a
// fraction f (x-Lamb1_2) of its intensity adds to each spin state before
// the division,
//   R = (I+(h) + f I+(2h)) / (I-(h) + f I-(2h)),
// I+ and I- being the numerator and the denominator of each one's own
// ratio, with its own extinction factors and scale factor.
struct Companion_Ratio {
  float ratio = 1.0f;  // R
  float own = 0.0f;    // I+(h) / I-(h); 0 for a reflection with ICOD 0
  float df = 0.0f;     // dR/df
  // The extinction factors y+, y-, y_sf of the companion.
  float yp = 1.0f, ym = 1.0f, ysf = 1.0f;
};

// The ratio R above of reflection refl (as Form_Factor_SF_Terms, whose
// stored values it leaves for the reflection itself) with its companion
// h2, x2 = (sin(theta)/lambda)^2 of h2, at the wavelength wavelength2,
// scaled by the factor its IWW selects, and the fraction f.  A reflection
// whose ICOD is 0 adds no intensity of its own: R is the companion's ratio
// and df is 0.  While parameters are refined the derivatives of R by them
// (f aside: that is df) are ADDED to DERIV.
void Flipping_Ratio_With_Companion(int p, int refl, int iph, int nsym, int nat, int first, int cen,
                                   const plat::FVec<float, 3>& h, float x, const plat::FVec<float, 3>& h2,
                                   float x2, float fraction, float wavelength2, Companion_Ratio& out);

// Why phase iph cannot give flipping ratios, empty when it can: the ratios
// are formed for a phase of Jbt 10 or -10 (crystal and magnetic structure
// in one) whose moments are carried by form-factor models; a phase of
// another kind, one with an atom whose moment is given by its components
// (N_type 1 or 3) or one with magnetic domains, which the ratio would not
// see, is refused.
std::string Flipping_Ratio_Refusal(int iph);

}  // namespace engine::strfac
