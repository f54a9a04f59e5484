// Extinction correction of a reflection of an integrated-intensity phase.
#pragma once

#include <string>

#include "engine/profile/preferred_orientation.h"

namespace engine::profile {

inline constexpr int EXTINCTION_WARNING_LENGTH = 120;

// The last warning of a reflection whose extinction factor was fixed (sin
// theta above 1), and whether there was one.  Nothing clears the flag
// during a run; the job driver writes the line at the end of the job.
extern std::string Extinction_Warning_Line;  // EXTINCTION_WARNING_LENGTH characters
extern bool Extinction_Warning_Flag;

// Sets CORR(reflection, pattern) from the phase's extinction model
// (Ext_Model 1 isotropic, 2 and 3 mosaic Gaussian and Lorentzian, 4
// anisotropic) and assigns the derivatives of the corrected intensity with
// respect to the refined extinction parameters in DERIV.
void Extinction_Correction(int pattern, int reflection, int phase, const Hkl_Vector& hkl,
                           float stl2, float lambda);

}  // namespace engine::profile
