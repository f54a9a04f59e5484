// The observations of each pattern and what the preparation does with them
// right after they are read: the variance corrections file, the sample
// temperature from the temperature file of sequential runs, the work space
// of the Fourier filtering of the background.
//
// Channels: ".out" 7, the variance corrections 43 with the diagnostic
// tables 93 and 94, the temperature file 53.
#pragma once

#include <string>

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
