// The job-preparation driver and its closing steps.
//
// Prepare_Run takes a job whose PCR file has just been read to the point
// where the least-squares cycles or a global search can start: tables,
// code words, the input echo of every pattern and phase, the observations,
// backgrounds, reflections and scattering tables, then the parameter
// limits, the search controls and the names of the refined parameters, the
// final checks and the calculation mode of every pattern.
//
// Channels: ".out" 7, ".sum" 8, ".rpa" 2 (opened here, left open for the
// result output), ".sym" 3 (opened here, closed at the end when Sym is 1).
// A code-word error returns with Input_Error_Code positive; every other
// failure ends the program through Stop_Warning.
#pragma once

#include <string>
#include <string_view>

#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "platform/farray.h"

namespace engine::prepare {

// ---- State written here, read by the refinement, the searches and the PCR writer --------

// Per phase: how many refined parameter numbers the hole check found first
// in an atom slot of the phase.
extern engine::state::Phase_Table<int> N_Refined_Atom;
// Per phase and pattern: the user's lower and upper limits of a, b, c,
// alpha, beta, gamma as pairs (lower a, upper a, lower b, ...), the cell
// value where no limit was given.  Kept for every pair whose cell has a
// limit, so that each pattern's limits are written back.
extern plat::FArray<float, 3> Cell_User_Limits;  // 12 x MAX_PHASES x MAX_PATTERNS
// Per phase slot: the class of the phase in the pattern treated last by the
// calculation modes (0 to 7).
extern engine::state::Phase_Table<int> Phase_Calc_Class;
// Per phase: observed over calculated integrated intensities, from the
// flipping-ratio simulation.
extern plat::FVec<float, engine::state::MAX_PHASES> Intensity_Ratio;

// The names of the calculation modes 0 to 18, 15 characters each.
inline constexpr int CALC_MODE_NAME_LENGTH = 15;
std::string Calc_Mode_Name(int mode);

// ---- The driver ----------------------------------------------------------------------------

void Prepare_Run();

// ---- Limits, search controls and names -------------------------------------------------------

// The limit lines (Nre not 0).
void Parameter_Limits_Echo();
// Replaces the limits of refined cell parameters by limits on the
// reciprocal-metric coefficients that the refinement varies, keeping the
// user's limits in Cell_User_Limits; modified is set when a cell parameter
// has a limit.  The limits given by the user are read once, before any is
// replaced, so a parameter shared by several patterns or phases is
// converted from the user's values each time.
void Convert_Cell_Limits(bool& modified);
// " -> Modified internal limit ..." for every limited cell slot.
void Modified_Limits_Echo();
// The Monte Carlo (Cry 2) or simulated-annealing (Cry 3) controls.
void Search_Controls_Echo();
// The shortened name of a global search: cut before the last "_ph1" that
// is not followed by a digit, the first 8 characters right-adjusted in 8;
// a name without such an occurrence is returned as it is.
std::string Short_Search_Name(std::string_view name);
// Set_Param_Names, the shortening for global searches, the cell edges and
// angles into VALX and the listing of the names (N_Refined >= 1).
void Refined_Names_Echo();
// Steps of the limits part in order, ending with the end line.
void Limits_And_Names();

// ---- Final checks and calculation modes ------------------------------------------------------

// The normal-matrix hole check: the two hole lines for every refined
// number found in no code slot, then the stop.  Sets N_Refined_Atom.
void Normal_Matrix_Hole_Check();
// Points of the profile patterns with a variance of at most 1.0E-6.
void Zero_Count_Repair();
// Phases that scatter nothing (every occupancy 0, or no atom at all) and
// profile patterns whose points carry no Bragg intensity (no reflection of
// a phase that scatters in their range): told by name, and the run stopped
// when a scale factor of such a phase is refined, which the normal matrix
// could not hold.
void Bragg_Intensity_Check();
// Models of the integrated-intensity patterns that the data leave without
// effect, said once each, on the screen and in the listing: the mosaic
// extinction models 2 and 3 of a file without the path length r1 of its
// reflections, or of Laue data.
void Silent_Model_Notes();
// Pattern p: Irf 2 for |Jbt| 2, the capacity check and the rescaling of the
// phases whose flipping ratios are far off.
void Pattern_Capacity_Check(int p, bool& integrated_note);
// Rescales phase iph in pattern p by the ratio v (|v - 1| above 0.5, v not 0).
void Rescale_Intensity_Phase(int iph, int p, float v);
// Pattern_Calc_Mode of every pattern with its report on ".out".
void Calculation_Modes();

}  // namespace engine::prepare
