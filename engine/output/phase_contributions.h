// The share of one phase in the calculated profile, point by point (".sub"),
// and the value of one reflection at one point with the final parameters.
#pragma once

namespace engine::output {

// Writes the ".sub" file of phase `phase` in pattern `pattern` and leaves
// the phase's contribution in the pattern's VAR column.  tail_f2: the
// squared structure factors come from the tail of the background column.
void Phase_Contributions(int pattern, int phase, bool tail_f2);

// Intensity factor x peak shape x asymmetry x CORR of reflection a of
// pattern p at point k: constant wavelength and time of flight.  The time-
// of-flight value is 0 for profile functions other than 9, 10 and 13.
void Reflection_Point_Value_CW(int k, int a, int p, float& value);
void Reflection_Point_Value_TOF(int k, int a, int p, float& value);

}  // namespace engine::output
