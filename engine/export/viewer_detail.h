// Pieces shared by the viewer-file writer, its magnetic block and the
// magnetic-domain files (not part of the module's interface): the texts
// taken from the phase and atom lines, the cell and box records, and the
// moment parts of a magnetic atom.
#pragma once

#include <string>
#include <string_view>

#include "platform/farray.h"

namespace engine::exports::viewer_detail {

using Vec3 = plat::FVec<float, 3>;

inline constexpr int WORK_LENGTH = 132;
inline constexpr std::string_view FILE_HEAD =
    "!   FILE for Dalverin Studio: generated automatically by Dalverin ";
inline constexpr std::string_view DEFAULT_BOX = "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15 ";

// Columns i..j of s (1-based); empty when j < i, so a cut whose end lies
// before its start gives nothing.
std::string Cut(std::string_view s, int i, int j);
std::string Upper(std::string_view s);

// The drawing instruction and background lines of a phase name (132
// characters each, blank when absent).
struct Drawing_Lines {
  std::string instruction, background;
};
Drawing_Lines Drawing_Instructions(int phase);
// The instruction record and the BKG record (with a colour name replaced by
// its red, green, blue and 1.0) when their lines are not blank.
void Write_Drawing_Records(int unit, const Drawing_Lines& lines);

// The lattice letter of the phase's group (P for a rhombohedral group on
// rhombohedral axes, whose cell is primitive); the first letter of the
// phase's symbol when the group names no conventional lattice.
char Lattice_Letter(int phase);

// The CELL record and the box record of the phase; trim cuts the trailing
// blanks of the cell tail and the box text.
void Write_Cell_Records(int unit, int phase, bool trim);

// The colour table searched from its last entry back: the column of the
// first name (blank-padded to 9 characters) found in text and the entry; 0
// when none.
int Find_Colour(std::string_view text, int& entry);
// Red, green, blue and 1.0 of an entry as (4f5.2).
std::string Colour_Values(int entry);
// The COLOR replacement of a kept atom text: when the upper-cased text holds
// "COLOR", the text from the colour name on becomes the colour's values.
std::string Colour_Kept_Text(std::string kept);

// Element symbol from characters first and first + 1 of the species text:
// first upper-cased, second lower-cased (a digit becomes a blank), 4 wide.
std::string Element_Symbol(std::string_view species, int first);

// Kept and envelope texts of a magnetic atom (132 characters each).
struct Magnetic_Texts {
  std::string kept, envelope;
};
Magnetic_Texts Magnetic_Atom_Texts(int atom);

// A stored symmetry line left-adjusted, as its first word, one blank and the
// rest without blanks.
std::string Compact_Line(std::string_view line);
// The line without its first word and without blanks.
std::string Operator_Part(std::string_view line);

// The K records of the phase (not for the helix phases of kind 5).
void Write_K_Records(int unit, int phase);

// Moment parts.  Warned is set once a warning line has been written in the
// current call, so that a call writes at most one.
struct Moment_Parts {
  Vec3 R{}, I{};
};
// Case of basis functions: the moment of atom under operator op of the
// phase; zero, with a warning, when the basis set or the operator lies
// outside its table.
Moment_Parts Basis_Moment(int phase, int atom, int op, bool& warned);
Moment_Parts Helix_Moment(int phase, int atom);
Moment_Parts Spherical_Moment(int phase, int atom);
Moment_Parts Stored_Moment(int atom);
// Entry m of the phase's table of moment components (imaginary part zero);
// zero, with a warning, outside the table.
Moment_Parts Table_Moment(int phase, int m, bool& warned);

// Position of atom moved by operator op of the phase's space group; false
// when op is beyond the group's operators.
bool Operator_Position(int phase, int op, const Vec3& x, Vec3& out);
// Label of atom, "_" and op, blanks removed, 10 characters.
std::string Operator_Label(int atom, int op);

void Write_Matom(int unit, std::string_view label, std::string_view element, const Vec3& x,
                 std::string_view envelope);
// SKP record; with_text false leaves the text out.
void Write_Skp(int unit, int vector, int second, const Vec3& R, const Vec3& I, float phase,
               std::string_view text, bool with_text = true);

void Warn(std::string_view text);

// The symmetry records of the header of a phase with both a crystal and a
// magnetic structure (GENR lines, the Shubnikov group's operators or SPACEG).
void Write_Combined_Symmetry(int unit, int phase);
// The magnetic block, from the blank record to "}", for mode -1, -10 or a
// host phase.
void Write_Magnetic_Block(int unit, int phase, int offset, int mode);

}  // namespace engine::exports::viewer_detail
