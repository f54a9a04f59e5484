// Peak parameters and profile values of time-of-flight patterns (Uni 1)
// and energy-dispersive patterns (Uni 2).  The routines are declared in
// other_profile_paths.h beside the other per-reflection and per-point
// routines of the pattern walk:
//
//   Peak_Parameters_TOF, Profile_Values_TOF  time of flight: profiles 9 and
//       10 (back-to-back exponentials with a pseudo-Voigt), 13 (moderator
//       pulse with a pseudo-Voigt) and 7 (a symmetric pseudo-Voigt of the
//       Thompson-Cox-Hastings widths); profile 10 converts d to time of
//       flight by a smooth switch between an epithermal and a thermal
//       branch;
//   Peak_Parameters_ED, Profile_Values_ED  energy-dispersive patterns with
//       the constant-wavelength shapes evaluated in energy.
//
// Derivative rows follow the constant-wavelength path: a reflection holds a
// ring slot only when its routine ran to the end in this cycle, and the
// row carries the phase's scale.  Each entry is of the kind of the peak
// quantity its parameter drives; the point routine multiplies it by the
// logarithmic derivative of the shape for that kind.  Entries of the
// position kind carry minus the intensity times the derivative of the
// position for the time-of-flight shapes 9, 10 and 13 (their shapes give
// the derivative with respect to the offset) and plus it for the
// pseudo-Voigt shapes.
#pragma once

#include "engine/profile/other_profile_paths.h"
