// The profile part of the phase echo of job preparation: the code words of
// the profile parameters of a phase and its size and strain broadening
// models with their parameters.
//
// Output on the run listing ".out" (7).
#pragma once

#include <array>
#include <string_view>

namespace engine::prepare {

// The profile block of the phase echo of phase iph, for every pattern it
// takes part in: the profile parameters (or the scale factors, domain
// fractions and extinction of integrated data) with their code words, the
// size and strain models, the shift model and the cell constraints; the
// cell metrics and the local axes of its model atoms under its first such
// pattern only.  Stores the cell volume of the phase in each pattern and
// its cell matrices, sets up the time-of-flight absorption coefficients,
// counts the null shift conditions, and corrects a few starting values: the
// scale code of a profile-matching phase with fixed scale, a refined
// March-Dollase parameter of exactly 1, and negative X and Y of profile
// function 7.
void Profile_Parameters_Echo(int iph);

// The name of the formulation of the thermal time-of-flight peak-shape
// parameters, as the listings show it.
inline constexpr const char* THERMAL_FORMULATION = "(epithermal-thermal moderator)";

// Shared by the value and code-word listings of a phase's profile
// parameters.
namespace profile_lines {

// One listing line: its label and the phase slots shown on it.
struct Slot_Line {
  std::string_view Label;
  std::array<int, 6> Slots;
  int Count;
};
// The lines of a constant-wavelength pattern, in order; the ninth is the
// strain line.
inline constexpr int CW_STRAIN_LINE = 8;
inline constexpr std::array<Slot_Line, 10> Constant_Wavelength_Lines{{
    {" => Overall scale factor: ", {1}, 1},
    {" => ETA (p-Voigt) OR M (Pearson VII): ", {17}, 1},
    {" => Overall temperature factor: ", {2}, 1},
    {" => Halfwidth U,V,W: ", {3, 4, 5}, 3},
    {" => X and Y parameters: ", {15, 16}, 2},
    {" => Direct cell parameters: ", {6, 7, 8, 9, 10, 11}, 6},
    {" => Preferred orientation parameters: ", {12, 13}, 2},
    {" => Asymmetry parameters     : ", {14, 35, 36, 37}, 4},
    {" => Strain parameters        : ", {18, 19, 20}, 3},
    {" => Size   parameters        : ", {34, 51}, 2},
}};

// The phase slot of integrated-data place k (1 to 24): scale factors or
// domain fractions.
constexpr int Integrated_Slot(int k) {
  if (k <= 5) return k;
  if (k == 6) return 12;
  if (k <= 21) return k + 13;
  return k + 14;
}

}  // namespace profile_lines

// The code words of the profile parameters of phase iph in pattern ip in the
// grouping of their value lines, then the additional strain, TLS, amplitude
// limit, generalised strain and size and Lorentzian strain lines.  Clamps
// the symmetry-mode amplitudes of the pattern into the phase's limits;
// nothing at all for a phase that takes no part in the pattern.
void Report_Profile_Codewords(int iph, int ip);

// The description lines of size model m; nothing for a model without a
// description.
void Report_Size_Model(int m);

// The description lines of strain model s, followed by a blank line;
// nothing for a model outside 1 to 11.
void Report_Strain_Model(int s);

// The size and strain models of phase iph with the size parameters of
// pattern ip: nothing when Str of the phase is above 1; the size block when
// the phase has a size model, then the strain block when Str is 0 and the
// phase has a strain model.
void Size_Strain_Model_Echo(int iph, int ip);

}  // namespace engine::prepare
