// The observations of each pattern and what the preparation does with them
// right after they are read: the variance corrections file, the sample
// temperature from the temperature file of sequential runs, the work space
// of the Fourier filtering of the background.
//
// Channels: ".out" 7, the variance corrections 43 with the diagnostic
// tables 93 and 94, the temperature file 53.
#pragma once

#include <string>
#include <vector>

#include "engine/state/job_tables.h"

namespace engine::prepare {

inline constexpr int VARIANCE_CHANNEL = 43;
inline constexpr int TEMPERATURE_CHANNEL = 53;

// Job-wide, set by the sequential-mode front end: the sample temperatures
// are read from the temperature file (512 characters).
extern bool Temperature_File_Flag;
extern std::string Temperature_File_Name;

// Corrects the variances of pattern p (n points) from "<data code>.wgt" or
// "corr_var.wgt"; writes "test_var.xy" and "test_var2.xy".  Every failure
// is a warning on ".out" and leaves the variances as they are.
void Read_Variance_Corrections(int p, int n);

// Reads Tsample of pattern p from the temperature file (the line holding
// the data file's name and "TSAMP").
void Read_Sample_Temperature(int p);

// The power of two M >= 2 (N_Points + NINT(Fourier window)) of pattern p;
// M above MaxPOINT ends the program after its four explanatory lines.
int Fourier_Work_Space(int p);

}  // namespace engine::prepare

namespace engine::prepare {

// The background points and excluded regions of every profile pattern
// (Cry 0), fixing the heights of the points inside an excluded region;
// then the user scattering factors or lengths of every pattern; then the
// resolution function of each pattern with a resolution file and the
// number of refined parameters.
void Pattern_Settings_Echo();
void Background_Points_Echo(int p);
void User_Scattering_Echo(int p);

// The block of pattern p: header, global parameters, background
// coefficients, abscissa coefficients, then the observations (read, or the
// abscissae of a calculated pattern) with their corrections, the sample
// temperature, the point-count check and the Fourier work space.
void Pattern_Parameters(int p);
// The intensity correction of the ".cor" table (Cor 2, kind 2, mode 1 or 2).
void Correct_Intensities(int p);
// The Laue block of pattern p (Uni 10): intensity files, range, incident
// spectrum (reading a histogram file), absorption and efficiency.
void Laue_Pattern_Echo(int p);

// The incident-spectrum histogram of a Laue pattern read from its file:
// wavelength and flux of each point.
extern engine::state::Pattern_Table<std::vector<float>> Laue_Histogram_Lambda, Laue_Histogram_Flux;

// Anode_Index of pattern p from its first wavelength.
void Set_Anode_Index(int p);

}  // namespace engine::prepare
