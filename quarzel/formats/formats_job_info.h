// The job description of a QRL text: a title, the patterns to calculate
// (kind, wavelengths or calibration constants, measured range), the names of
// the phases and free command lines, with the range of every pattern in
// sin(theta)/lambda, Q and d-spacing.
//
// Job lines, recognised on the left-adjusted, upper-cased line by their
// first characters:
//   TITLE   the title, columns 7 to 120, kept in upper case
//   NPATT   a number of patterns from column 7 (the PATT_ lines win)
//   PHASE_  a phase; its name is columns 8 to 120 in the line's own case
//   CMDL    a command line; its text is columns 8 to 120, own case
//   PATT_   a pattern: from column 8 a kind word of up to nine characters
//           and five numbers R1 to R5:
//     XRAY_2THE, NEUT_2THE, XRAY_SXTA, NEUT_SXTA: first and second
//       wavelength, ratio, minimum and maximum 2theta
//     NEUT_TOF: linear and quadratic calibration constants (t = C1 d +
//       C2 d^2), minimum and maximum time of flight
//     XRAY_ENER: energy-d constant, unused, minimum and maximum energy
#pragma once

#include <string>

#include "platform/farray.h"

namespace quarzel::formats {

inline constexpr int JOB_TITLE_LENGTH = 120;
inline constexpr int PATTERN_KIND_LENGTH = 16;
inline constexpr int PHASE_NAME_LENGTH = 128;
inline constexpr int COMMAND_LINE_LENGTH = 128;

// Pairs are (minimum, maximum) in column j for pattern j: shape (2, patterns).
// The default record has an empty title, counts 0 and no arrays.
struct Job_Info_Type {
  std::string Job_Title;
  int Phase_Count = 0;
  int Pattern_Count = 0;
  int Command_Count = 0;
  plat::FArray<std::string, 1> Pattern_Kinds;   // 16 characters
  plat::FArray<std::string, 1> Phase_Names;     // 128 characters
  plat::FArray<std::string, 1> Command_Lines;   // 128 characters
  plat::FArray<float, 2> Sinthl_Limits;
  plat::FArray<float, 2> Q_Limits;              // 4 pi sin(theta)/lambda
  plat::FArray<float, 2> D_Limits;
  plat::FArray<float, 2> Twotheta_Limits;       // degrees
  plat::FArray<float, 2> Energy_Limits;
  plat::FArray<float, 2> Tof_Limits;
  plat::FArray<float, 2> Wavelength_Pair;       // first and second wavelength
  plat::FArray<float, 1> Wavelength_Ratio;      // second to first
  plat::FArray<float, 1> Calibration_1;
  plat::FArray<float, 1> Calibration_2;
};

// Reads the job lines among lines(first..last) (the range is kept within the
// array) into job, rebuilt from its default.  Without job lines: the title
// " General Job: Quarzel", one phase named by the title and one pattern
// XRAY_2THE at 1.5405 from 0 to 120 degrees.  A limit that has no finite
// value (d-spacing of sin(theta)/lambda 0) is +infinity.  The line counter
// of the free-format reader starts at first.  A pattern line that the
// free-format reader rejects, or whose fields do not convert (error code 2),
// ends the reading there with its error code and lines left set: the
// earlier patterns are complete; the rest, the phase names and the command
// lines stay blank or zero.  Sets no error state of its own.
void Read_QRL_Job_Info(const plat::FArray<std::string, 1>& lines, int first, int last,
                       Job_Info_Type& job);

}  // namespace quarzel::formats
