// Correction formulas of the engine: the extinction factor of a mosaic
// crystal with its derivatives, the coefficients of the analytic absorption
// correction of cylindrical samples, and the intensity-correction spectrum
// of a pattern (".cor" tables: a histogram or a power series) with the
// incident-flux factor built on it.  All quantities are single precision.
//
// The ".cor" tables are filled by the run conditions of job preparation
// (prepare_run.h) and read here and by the data correction of each pattern.
#pragma once

#include "engine/profile/intensity_factor.h"
#include "engine/state/job_tables.h"
#include "platform/farray.h"

namespace engine::prepare {

// ---- Intensity-correction tables of each pattern ------------------------------------------

inline constexpr int COR_TABLE_ENTRIES = 150;

// Abscissae (histogram wavelengths, or the sigmas of a kind-2 table) and
// values (histogram values, power-series coefficients c1..cN, or the values
// of a kind-2 table): COR_TABLE_ENTRIES x patterns.
extern plat::FArray<float, 2> Cor_Table_X, Cor_Table_Y;
// The count N of the table, and the kind and mode of a file read with Cor 2
// (kind 1: power-series coefficients; kind 2: values with sigmas).
extern engine::state::Pattern_Table<int> Cor_Count, Cor_Kind, Cor_Mode;

// ---- Extinction ------------------------------------------------------------------------------

// The geometry record of a reflection, supplied by the caller.
struct Extinction_Geometry {
  float g1 = 0.0f, g2 = 0.0f, g3 = 0.0f, g4 = 0.0f;
};

// The extinction factor y of a mosaic crystal (type 1 or 2; any other type
// gives y = 1) for the refinable parameters q and r; the derivatives are
// computed only into the outputs given (null: not wanted).  q = 0 gives
// y = 1 (no extinction); a zero r with q not 0, or a zero g2, is not
// guarded and gives a non-finite result.
void Extinction_Mosaic_Factor(float p, const Extinction_Geometry& geometry, float q, float r,
                              int type, float& y, float* dy_dq = nullptr, float* dy_dr = nullptr);

// ---- Cylinder absorption ---------------------------------------------------------------------

// C1 to C10 of each pattern (a detector bank of its own angle), handed to
// the time-of-flight correction of the pattern's reflections; a pattern
// whose coefficients were never set keeps zeros.
extern engine::state::Pattern_Table<engine::profile::Cylinder_Coefficients> Absorption_Coef;

// Sets C1 to C10 of pattern p for a = sin(theta) of its detector bank
// (Cylinder_Absorption_Coefficients).
void Absorption_Coefficients(int p, float a);

// ---- Incident flux -----------------------------------------------------------------------------

// The value of the correction spectrum of pattern p at wavelength lambda:
// the histogram (Cor 1) interpolated linearly, the first and the last
// interval extrapolated outside it (a table of fewer than two points gives
// its first value); otherwise the power series of the Cor_Count
// coefficients.
void Incident_Flux(int p, float lambda, float& flux);

// 0.5 lambda^4 times the pattern parameter that holds the bank value
// (slot 9), times the spectrum at x: the histogram for Cor 1, the power
// series for a file of kind 1, else 1.
void Incident_Flux_Factor(int p, float lambda, float x, float& factor);

}  // namespace engine::prepare
