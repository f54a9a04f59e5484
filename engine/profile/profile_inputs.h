// Values that job preparation computes for the profile routines and that
// no PCR table holds: the cell volume of each phase in each pattern, the
// incident-spectrum description of each pattern, and the coefficients of
// the analytic cylinder-absorption fit of each time-of-flight bank.
// Process-wide; Reset_Profile_Inputs gives them their defaults.
#pragma once

#include "engine/profile/intensity_factor.h"
#include "engine/state/job_state.h"
#include "platform/farray.h"

namespace engine::profile {

inline constexpr int SPECTRUM_ENTRIES = 150;

// (1, phase, pattern): the unit-cell volume of the phase in the pattern;
// (2, ...) kept for its standard deviation.
extern plat::FArray<float, 3> Cell_Volume_Table;  // 2 x MAX_PHASES x MAX_PATTERNS

// Incident spectrum of each pattern: the table switch (1: interpolate in the
// table x_k, y_k), the flux switch (1: the power series c_1 + c_2 P + ...
// with the coefficients in Spectrum_Y), the count n, the abscissae x_k and
// the values (table values or coefficients).
extern plat::FVec<int, engine::state::MAX_PATTERNS> Spectrum_Table_Switch, Spectrum_Flux_Switch,
    Spectrum_Count;
extern plat::FArray<float, 2> Spectrum_X, Spectrum_Y;  // SPECTRUM_ENTRIES x MAX_PATTERNS

// C1 to C10 of the cylinder-absorption fit at the angle of each pattern's
// bank: C1, C2 the coefficients of the exponential model; C3 to C6 the
// cubic below 3 and C7 (the limit at 3), C8, C9, C10 the decay above 3 of
// the cylinder model.
extern plat::FVec<Cylinder_Coefficients, engine::state::MAX_PATTERNS> TOF_Absorption_Coef;

// The spectrum factor S(P) of pattern p at abscissa P (1 without a
// spectrum description).
float Spectrum_Factor(int p, float position);

void Reset_Profile_Inputs();

}  // namespace engine::profile
