// The intensity correction CORR of a reflection: the overall displacement
// factor of the phase, the preferred-orientation factor (exponential,
// March-Dollase, multi-axial March-Dollase and March-Dollase-Wright models,
// chosen by the pattern's Nor) and, by the kind of pattern, the
// micro-absorption and wavelength-component factors (constant wavelength)
// or the absorption and Sabine extinction factors (time of flight).
//
// Each routine stores CORR(reflection, pattern), multiplies J by it and,
// when N_Refined is not 0 and want_derivs is not 0, multiplies DERIV(1 ..
// N_Refined) by CORR and adds the derivatives of the factor's own refined
// parameters.  A model the routine does not know, or a March-Dollase
// parameter r of 0, stops the run.
#pragma once

#include "engine/profile/metric_record.h"
#include "platform/farray.h"

namespace engine::profile {

using Hkl_Vector = plat::FVec<float, 3>;

// Constant wavelength; component 1 or 2 of the reflection, sin2 its
// sin^2 theta; s = 1/d^2, stl2 = s/4.
void Preferred_Orientation_Deriv(int pattern, int component, int reflection, int phase, float s,
                                 float stl2, const Hkl_Vector& hkl, const Metric_Record& metric,
                                 float sin2, float& j, int want_derivs);

// Time of flight.
void Preferred_Orientation_TOF(int pattern, int reflection, int phase, float s, float stl2,
                               const Hkl_Vector& hkl, const Metric_Record& metric, float& j,
                               int want_derivs);

// Energy-dispersive patterns: the texture averaged over the equivalents of
// the reflection (Nor 0 or 1) and the displacement factor.  Both names compute the same thing.
void Preferred_Orientation_Value(int pattern, int reflection, int phase, float s, float stl2,
                                 const Hkl_Vector& hkl, const Metric_Record& metric, float& j,
                                 int want_derivs);
void Preferred_Orientation(int pattern, int reflection, int phase, float s, float stl2,
                           const Hkl_Vector& hkl, const Metric_Record& metric, float& j,
                           int want_derivs);

}  // namespace engine::profile
