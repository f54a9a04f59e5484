// The structure-independent intensity factor of a reflection entry: the
// geometry factors of a constant-wavelength pattern (illumination,
// transmission, absorption, Lorentz, polarisation), d^4 of a time-of-flight
// pattern and d^2 of an energy-dispersive one, times the incident-spectrum
// factor where the pattern describes its spectrum.
#pragma once

#include "platform/farray.h"

namespace engine::profile {

// The coefficients C1 to C10 of the absorption of a cylinder for a Bragg
// angle of sine sin_theta: C1 and C2 of the exponential model in
// sin^2 theta; C3 to C6 of the cubic of the exact transmission below
// muR = 3, C7 (its value at 3), C8, C9 and C10 of its decay above, all fits
// in sin^2 theta.
using Cylinder_Coefficients = plat::FVec<float, 10>;
void Cylinder_Absorption_Coefficients(float sin_theta, Cylinder_Coefficients& c);

// The transmission of a cylinder of absorption mu (muR) from the
// coefficients c of the Bragg angle of sine sin_theta; d ln(A)/d mu into
// dlog when it is given.  Where the fit leaves (0, 1] (it goes negative
// above muR 4 at low angles), the transmission is integrated over the
// cross-section (Cylinder_Transmission).
float Cylinder_Absorption(const Cylinder_Coefficients& c, float sin_theta, float mu,
                          float* dlog = nullptr);

// The transmission of a cylinder of radius 1 and absorption mu for the
// Bragg angle of sine sin_theta, the beam and the scattered ray normal to
// its axis: the mean over its cross-section of exp(-mu (path in + path
// out)), by a product Gauss-Legendre rule; d ln(A)/d mu into dlog.
double Cylinder_Transmission(double mu, double sin_theta, double* dlog);

// Where the fit of the cylinder is off the exact transmission by more than
// 1 % for mu (muR) between two_theta_min and two_theta_max (degrees), on a
// grid of 0.5 degrees: integrated, the angle below which the fit leaves
// (0, 1] and is replaced by the integral (0: nowhere); below, the angle
// below which (down to integrated) it is off (0: nowhere at low angles);
// above, the angle above which it is off at high angles (180: nowhere).
// True when it is off anywhere.
bool Cylinder_Fit_Off(float mu, float two_theta_min, float two_theta_max, float& below,
                      float& above, float& integrated);

// x: sin^2 theta (constant wavelength) or d (the other patterns);
// sin_theta, cos_theta: read on the constant-wavelength path only;
// position: the entry's position without zero and displacement terms;
// w: the wavelength component, 1 or 2.  The factor is returned in f.
void Reflection_Intensity_Factor(int phase, int pattern, float x, float sin_theta,
                                 float cos_theta, float position, float& f, int w);

}  // namespace engine::profile
