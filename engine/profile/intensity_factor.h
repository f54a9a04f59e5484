// The structure-independent intensity factor of a reflection entry: the
// geometry factors of a constant-wavelength pattern (illumination,
// transmission, absorption, Lorentz, polarisation), d^4 of a time-of-flight
// pattern and d^2 of an energy-dispersive one, times the incident-spectrum
// factor where the pattern describes its spectrum.
#pragma once

namespace engine::profile {

// x: sin^2 theta (constant wavelength) or d (the other patterns);
// sin_theta, cos_theta: read on the constant-wavelength path only;
// position: the entry's position without zero and displacement terms;
// w: the wavelength component, 1 or 2.  The factor is returned in f.
void Reflection_Intensity_Factor(int phase, int pattern, float x, float sin_theta,
                                 float cos_theta, float position, float& f, int w);

}  // namespace engine::profile
