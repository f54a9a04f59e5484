// The run header of job preparation and the conditions of the run.
//
// Header: the data-file list with the relative contributions, the title,
// the headers of the Monte Carlo and simulated-annealing searches, the
// global linear restraints, the input/output header with the title of the
// symmetry file and the header records of the keyword-record file ".rpa".
//
// Conditions: for each pattern the numerical peak shape (read once per
// run) and the intensity corrections ".cor", the background-model flag and
// the description of the data, geometry, abscissa, weighting, background
// and profile function; then the global options: output options, data
// layouts, wavelengths or absorption, peak base, number of cycles,
// relaxation factors, convergence factor and the low-angle scale line.
//
// Channels: ".out" 7, ".sum" 8, ".rpa" 2, ".sym" 3, the peak shape 24 and
// the corrections 25.  Every failure ends the program through Stop_Warning.
#pragma once

#include <string>
#include <vector>

#include "engine/state/job_tables.h"
#include "platform/farray.h"

namespace engine::prepare {

inline constexpr int RPA_CHANNEL = 2;
inline constexpr int SYM_CHANNEL = 3;
inline constexpr int SHAPE_CHANNEL = 24;
inline constexpr int CORRECTIONS_CHANNEL = 25;

// ---- State written here --------------------------------------------------------------------

// The numerical peak shape is read into the profile's table
// (engine::profile::Numeric_Shape_Table), which the peak shapes and their
// derivatives read: at most NUMERIC_SHAPE_POINTS offsets.
inline constexpr int NUMERIC_SHAPE_POINTS = 150;
// The shape has been read in this preparation; the preparation clears it at
// its start, a later pattern with the numerical profile uses the same table.
extern bool Numeric_Shape_Read;

// Per pattern: the background is given by a file (Nba 1 with the positive
// sign, or Nba 2 or 3 with the negative sign).
extern engine::state::Pattern_Table<bool> Background_Model_Flag;

// ---- Run header --------------------------------------------------------------------------

// The job title: characters 5 to 150 when the first four are "COMM", else
// all of it; without trailing blanks.
std::string Job_Title_Text();

// One line per pattern with its data-file code and its relative
// contribution, to ".out" and ".sum".
void Data_File_List_Echo();
// " => Title:" with the title, to ".sum".
void Title_Summary_Echo();
// The Monte Carlo header (Cry 2) and the simulated-annealing header (Cry
// 3), to ".out" and ".sum"; with Nre 0 the program ends.
void Montecarlo_Header();
void Annealing_Header();
// The global linear restraints, to ".out".
void Linear_Restraints_Echo();
// " ==> INPUT/OUTPUT OPTIONS:" to ".out", the title of ".sym" (Sym 1) and
// the ".rpa" header (Rpa > 0).
void Input_Output_Header();
// The header records of ".rpa" on its channel.
void Rpa_Header();

// ---- Conditions of the run ------------------------------------------------------------------

// The block of pattern p: peak shape and corrections files, the
// background-model flag, then " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:"
// with the data description (up to the corrections line when Cry is not 0).
void Pattern_Run_Conditions(int p);
// The numerical peak-shape file (when not read yet in this preparation).
void Read_Numeric_Shape(int p);
// The ".cor" file of pattern p (Cor not 0).
void Read_Intensity_Corrections(int p);

// The global options and the per-pattern settings, ending with the
// low-angle scale-factor line of each pattern.
void Global_Run_Options();

}  // namespace engine::prepare
