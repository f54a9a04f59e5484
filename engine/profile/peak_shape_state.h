// The state of the engine's peak shapes: the record describing the
// reflection being profiled at the current point, the shape parameters of
// each phase in each pattern, the Pearson VII constants and the numerical
// peak-shape table.  All live for the whole run and are overwritten
// reflection by reflection; nothing is reset between cycles.  The record,
// the shape parameters and the Pearson VII constants are set by the point
// routines before each evaluation: each thread has its own.
#pragma once

#include "engine/state/job_state.h"
#include "platform/farray.h"

namespace engine::profile {

// The reflection at the current point.  The caller sets the inputs before
// each shape evaluation; the shapes set Shape_Dx.
struct Peak_Shape_State_Type {
  int Current_Phase = 1;  // phase of the reflection (1 to 16)
  int Asym_Flag = 0;      // -1: apply the axial-divergence asymmetry
  int Asym_Aux = 0;       // non-zero: the asymmetry arguments are sum and difference
  float Delta = 0.0f;     // point abscissa minus the corrected peak position
  float Fwhm = 0.0f;      // FWHM (left side of the split pseudo-Voigt)
  float Fwhm_Right = 0.0f;
  // -(1/S) dS/dx of the shape S just evaluated, x = (Delta/H)^2; 0 where
  // the shape sets none.
  float Shape_Dx = 0.0f;
  float Tri_X = 0.0f;     // weights of the low- and high-side components
  float Tri_Y = 0.0f;     // of the tripled pseudo-Voigt
  float Tri_D = 0.0f;     // their displacement
  // S/L, D/L, the point position, the corrected peak position, then the
  // derivatives of the asymmetric shape with respect to the peak position,
  // the FWHM, eta, S/L and D/L.
  plat::FVec<float, 9> Asym_Params{};
  // alpha, beta, FWHM, eta, kappa and d-spacing of a time-of-flight
  // reflection.
  plat::FVec<float, 6> Tof_Params{};
};
extern thread_local Peak_Shape_State_Type Peak_Shape_State;

// Per phase and pattern: eta of the pseudo-Voigt shapes (the left side of
// the split pseudo-Voigt) or the exponent m of the Pearson VII shape, and
// eta of the right side of the split pseudo-Voigt.
extern thread_local plat::FArray<float, 2> Shape_Eta;        // MAX_PHASES x MAX_PATTERNS
extern thread_local plat::FArray<float, 2> Shape_Eta_Right;  // MAX_PHASES x MAX_PATTERNS

// The constants of a Pearson VII shape Norm/(1 + Slope x)^m of unit area and
// unit FWHM, set by Pearson_VII from m.
struct Pearson_Constants_Type {
  float Norm = 0.0f;
  float Root = 0.0f;       // sqrt(2^(1/m) - 1)
  float Log_Term = 0.0f;   // ln 2 2^(1/m)/(2 Root^2)
  float Exp_Term = 0.0f;   // 4 ln 2 2^(1/m)/m
  float M_Slope = 0.0f;    // m Slope
  float Dlog_Norm = 0.0f;  // d ln(Norm)/dm
  float Slope = 0.0f;      // 4 Root^2
};
extern thread_local plat::FArray<Pearson_Constants_Type, 2> Pearson_Constants;  // MAX_PHASES x MAX_PATTERNS

// The numerical peak shape: the unit-FWHM shape S(i, j) at the offsets
// U(1..NX) (signed Delta/FWHM, increasing) for the peak positions
// TT(1..NT) (increasing).  Filled once per job by job preparation.
inline constexpr int MAX_SHAPE_ANGLES = 25;
inline constexpr int MAX_SHAPE_OFFSETS = 150;
struct Numeric_Shape_Table_Type {
  int NT = 0;
  plat::FVec<float, MAX_SHAPE_ANGLES> TT{};
  int NX = 0;
  plat::FVec<float, MAX_SHAPE_OFFSETS> U{};
  plat::FMat<float, MAX_SHAPE_OFFSETS, MAX_SHAPE_ANGLES> S{};
};
extern Numeric_Shape_Table_Type Numeric_Shape_Table;

}  // namespace engine::profile
