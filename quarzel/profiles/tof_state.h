// State of the time-of-flight peak-shape module: the switch of the
// Lorentzian part.  The module reports no errors and keeps nothing else.
#pragma once

namespace quarzel::tof_shapes {

// When true, Tof_Peak_Gauss and Tof_Peak_Voigt add the Lorentzian part and
// mix it with the Gaussian part by eta; when false they return the Gaussian
// part alone.  False at start; the module never sets it: every caller sets
// it before the evaluation that depends on it (each thread has its own).
extern thread_local bool Tof_Lorentz_Flag;

}  // namespace quarzel::tof_shapes
