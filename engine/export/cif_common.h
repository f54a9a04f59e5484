// Pieces shared by the CIF writers: the channel and the opening rules, the
// value texts with standard deviations, the cell, occupancy and displacement
// values of a phase as the refinement left them, the type symbol of a site,
// the data-block codes and the character-set lines that close every file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quarzel/symmetry/cell_adp.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace engine::exports::cif {

inline constexpr int CIF_UNIT = 61;
inline constexpr double EIGHT_PI2 = 78.95683520871486;

// The channel for a file that is replaced: the channel on which the file is
// open (closed first), else CIF_UNIT; the file is opened there for writing
// with status "replace".
int Open_Replacing(std::string_view name);
// One record.
void Put(int unit, std::string_view text);
// Several records.
void Put(int unit, std::initializer_list<std::string_view> lines);
// Blank line " ", the 78-character rule and hash lines.
inline constexpr std::string_view BLANK = " ";
inline constexpr std::string_view RULE = "#=============================================================================";
inline constexpr std::string_view HASH = "##############################################################################";
// The four lines that test the character set of a file.
void Charset_Lines(int unit);

// The text of a value with its standard deviation (none when it is 0): a
// non-negative value keeps its leading blank, trailing blanks removed.
std::string Esd_Text(float value, float sigma, std::size_t length = 40);
// The same shifted left.
std::string Esd_Adjusted(float value, float sigma, std::size_t length = 40);
// The value formatted by fmt (one F or I descriptor); when it does not fit,
// a wider form with a blank in front instead of asterisks.
std::string Number(std::string_view fmt, float value);
std::string Number(std::string_view fmt, int value);
// Appends field to line; when both the line and the field touch (no blank
// between), one blank is put between them so the numbers stay apart.
void Append_Field(std::string& line, const std::string& field);

// The Hermann-Mauguin name of a group for _symmetry_space_group_name_H-M:
// the settings table's symbol of the group's setting (the group's own
// symbol when the table has not its setting) with the origin choice (":1",
// ":2") or the axes of a rhombohedral group (":H", ":R"), written " :2", so
// that a reader that takes the name alone builds the same operators.  The
// monoclinic cell choices need no suffix: their symbols differ.
std::string Space_Group_Name(const quarzel::symmetry::Space_Group_Type& group);

// First atom number - 1 of the phase.
int Atom_Offset(int phase);
// The phase has a magnetic space group (Jbt -6, or Jbt +-10 with Isy 2).
bool Has_Magnetic_Group(int phase);

// Adjusted texts of a, b, c, alpha, beta, gamma and the volume of the phase
// in the pattern: refined values with their deviations unless the pattern
// is a calculation; hexagonal Laue classes repeat a for b and write the
// angles without deviation.
struct Cell_Texts {
  std::string value[6];
  std::string volume;
};
Cell_Texts Cell_Values(int phase, int pattern);

// The chemical occupancy of atom a of the phase and its deviation (the slot
// deviation, 0 when the slot is fixed), and the site ratio r used.
float Occupancy(int a, int phase, float& sigma, float& ratio);

// Displacement of atom a: its adp type ("Uiso", "Uani" or "."), U (or Ueq)
// and deviation, and for "Uani" the six U_ij with their deviations.
struct Adp {
  std::string type;
  bool known = true;  // false for an N_t outside 0 to 5
  float u = 0.0f, su = 0.0f;
  quarzel::cell::Tensor6 uij{}, suij{};
};
Adp Displacement(int a, int phase);

// The 6-character type symbol of atom a.
std::string Type_Symbol(int a, int phase);

// A data-block code that is not empty, holds no blank and is not yet in
// used (compared without case); "_2", "_3", ... make a repeated code unique.
// The code is added to used.
std::string Unique_Code(std::string code, std::vector<std::string>& used);
// The site labels of the atoms of the phase in the order of the PCR file,
// unique within the phase (compared without case): a label that repeats an
// earlier one gets "_2", "_3", ... as the data-block codes.
std::vector<std::string> Site_Labels(int phase);
// The first word of the phase name ("phase" and the number for a blank
// name), for a data line.
std::string Phase_Word(int phase);

// Deviations of a symmetry-mode phase: coordinate j of atom a from its
// refined displacement modes, and the occupancy (before the site ratio and
// the occupancy scale) from its refined occupational modes.
float Mode_Coordinate_Sigma(int phase, int a, int j);
float Mode_Occupancy_Sigma(int phase, int a);

}  // namespace engine::exports::cif
