/*
 * Reads cell, space group, atoms, wavelengths, ranges and transformations from the keyword lines
 * of a QRL text. The whole-structure reader tabulates where the phases start, picks one range of
 * lines and then reads cell, group and atoms in that order, since site multiplicities need the
 * group and the conversion of anisotropic values needs the cell. The other readers each take one
 * kind of line from a range given by the caller. Errors travel through the module's error state,
 * which a helper may clear on entry, so it must be tested before the next call. The phase and
 * generator tables are shared by all calls, so structure readings must not overlap.
 */
#include "quarzel/formats/formats_qrl.h"

#include <cmath>
#include <string>

#include <algorithm>

#include "platform/ftext.h"
#include "quarzel/formats/formats_lines.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/math/strings_state.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/cell_adp.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_site.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace quarzel::formats {

// One entry more than the phases allowed, so that entry p + 1 closes phase p even for the last
// one.
plat::FArray<int, 1> Phase_Start_Table(MAX_QRL_PHASES + 1);
// Refilled from entry 1 whenever a structure gives no group symbol; entries beyond the count
// handed on may be left from an earlier reading.
plat::FArray<std::string, 1> Generator_Texts({plat::Bounds{1, MAX_QRL_GENERATORS}},
                                             std::string(40, ' '));

namespace {

constexpr std::string_view MSG_BAD_CELL = " Bad Cell Parameters...";
constexpr std::string_view MSG_NO_GROUP = " Problems reading the Space Group symbol/number";
constexpr int LABEL_LENGTH = 20;
// Characters of an atom line's label that are kept: the six of a PCR label.
constexpr int LABEL_KEPT = 6;

std::string line_of(const plat::FArray<std::string, 1>& lines, int i) {
  return plat::fixed(lines(i), STRUCTURE_LINE_LENGTH);
}

// Range first..last kept within the array.
void clamp_range(const plat::FArray<std::string, 1>& lines, int& first, int& last) {
  // The result may have first greater than last, in which case a loop over the range does nothing.
  const int n = static_cast<int>(lines.extent());
  if (first < 1) first = 1;
  if (last > n) last = n;
}

std::string lower_left(std::string_view s) { return strings::Lowercase_Copy(plat::adjustl(s)); }

bool starts(std::string_view s, std::string_view key) { return s.substr(0, key.size()) == key; }

// The first line of first..last whose first word, lower-cased, begins with
// key (comment lines beginning with "!" skipped); 0 when none.  rest: the
// line after that word, left-adjusted.
int keyword_line(const plat::FArray<std::string, 1>& lines, int first, int last,
                 std::string_view key, std::string& rest) {
  clamp_range(lines, first, last);
  for (int i = first; i <= last; ++i) {
    std::string s = plat::adjustl(line_of(lines, i));
    if (plat::is_blank(s) || s[0] == '!') continue;
    const std::size_t w = s.find(' ');
    const std::string word = strings::Lowercase_Copy(s.substr(0, w));
    // Only the beginning has to agree, so the key "spgr" also accepts a longer word such as
    // SPGR_NAME.
    if (!starts(word, key)) continue;
    rest = w == std::string::npos ? std::string() : plat::adjustl(std::string_view(s).substr(w));
    return i;
  }
  // Emptied so that callers can test the text alone, without looking at the returned line number.
  rest.clear();
  return 0;
}

bool all_finite(const plat::FArray<float, 1>& v, int n) {
  for (int k = 1; k <= n; ++k)
    if (!std::isfinite(v(k))) return false;
  return true;
}

// Plain numbers of text (GETNUM); at most `room` of them are kept, count
// may reach room + 1 when more are written.
int plain_numbers(std::string_view text, plat::FArray<float, 1>& reals, int room) {
  // The extra place tells too many numbers from just enough: with room 6, a seventh number gives a
  // count of 7, which fails a test for 6.
  reals = plat::FArray<float, 1>(room + 1);
  plat::FArray<int, 1> ints(room + 1);
  int count = 0;
  strings::GETNUM(text, reals, ints, count);
  return count;
}

// Cell from the "cell" line: six numbers with deviations.
void cell_from_lines(const plat::FArray<std::string, 1>& lines, int first, int last,
                     cell::Cell_Type& cell, std::string_view frame) {
  Clear_Formats_Error();
  std::string rest;
  const int i = keyword_line(lines, first, last, "cell", rest);
  plat::FArray<float, 1> v(7), s(7);
  int n = 0;
  // Without a "cell" line n stays 0 and ends in the same error as a line with the wrong number of
  // values.
  if (i > 0) strings::Read_Values_With_Esd(rest, v, s, n);
  if (n != 6 || !all_finite(v, 6) || !all_finite(s, 6)) {
    Set_Formats_Error(MSG_BAD_CELL);
    return;
  }
  const plat::FVec<float, 3> edges{v(1), v(2), v(3)};
  const plat::FVec<float, 3> angles{v(4), v(5), v(6)};
  cell::Set_Cell_Metrics(edges, angles, cell, frame);
  if (cell::Error_Flag) {
    Set_Formats_Error(cell::Error_Message);
    return;
  }
  // Set_Cell_Metrics is given no deviations, so they are stored here, once the cell has been
  // accepted.
  for (int k = 1; k <= 3; ++k) {
    cell.Edge_Sigmas(k) = s(k);
    cell.Angle_Sigmas(k) = s(k + 3);
  }
}

// The space-group text of "spgr" (or `key`), else of "spaceg"; blank when
// neither gives a text.
std::string group_text(const plat::FArray<std::string, 1>& lines, int first, int last,
                       std::string_view key) {
  std::string rest;
  const int i = keyword_line(lines, first, last, key, rest);
  if (!plat::is_blank(rest)) return plat::fixed(rest, 20);
  // Starts at the key's own line when that line was found without text, so a "spaceg" line above
  // it is not considered; without a key line the whole range is searched.
  keyword_line(lines, i > 0 ? i : first, last, "spaceg", rest);
  return plat::fixed(rest, 20);
}

// Charge of a species word such as Fe3+, Fe+3, O2-: the digit next to the
// first "+" (else "-", negated); 0 when there is none.
float species_charge(std::string_view w) {
  // Padding to five characters lets every position below be read. The sign's position, counted
  // from 1, tells where the digit is: "Fe3+" has it at 4 and gives digit 3, "O-2" has it at 2 and
  // also looks at digit 3.
  const std::string s = plat::fixed(w, 5);
  auto digit = [&](int pos) -> int {
    const char c = s[static_cast<std::size_t>(pos - 1)];
    return c >= '0' && c <= '9' ? c - '0' : 0;
  };
  auto from = [&](char sign) -> int {
    const int k = plat::index_of(s, std::string_view(&sign, 1));
    if (k == 2 || k == 4) return digit(3);
    // A sign in third place is ambiguous: "O2-" has its digit before the sign and gives -2, while
    // "Fe+3" has a letter there and takes the digit after it, giving 3. "Cl-" has neither and
    // gives 0.
    if (k == 3) {
      const char c = s[1];
      return c >= '0' && c <= '9' ? c - '0' : digit(4);
    }
    return 0;
  };
  if (plat::index_of(s, "+") > 0) return static_cast<float>(from('+'));
  if (plat::index_of(s, "-") > 0) return -static_cast<float>(from('-'));
  return 0.0f;
}

std::string label_text(const atoms::Atom_Type& atom) { return plat::fixed(atom.Label, LABEL_LENGTH); }

// Reads the atom of line i and its anisotropic line; true when it is good.
bool atom_with_aniso(const plat::FArray<std::string, 1>& lines, int nlines, int i,
                     atoms::Atom_Type& atom) {
  Read_Atom_Line(plat::adjustl(line_of(lines, i)), atom);
  if (Error_Flag) return false;
  // The following line is examined even when it lies past the caller's range, as long as it is
  // within nlines.
  if (i < nlines) {
    const std::string next = line_of(lines, i + 1);
    const std::string head = strings::Uppercase_Copy(plat::adjustl(next).substr(0, 4));
    if (head == "U_IJ") Read_Aniso_Line(next, atom, "u_ij");
    else if (head == "B_IJ") Read_Aniso_Line(next, atom, "b_ij");
    else if (head == "BETA") Read_Aniso_Line(next, atom, "beta");
    // A refused anisotropic line refuses the whole atom, although its own line was good.
    if (Error_Flag) return false;
  }
  return true;
}

// Cuts the first word of line; true when its first four characters,
// upper-cased, are key.
bool cut_keyword(std::string& line, std::string_view key) {
  std::string word(line.size(), ' ');
  int wl = 0;
  strings::Cut_First_Word(line, nullptr, &word, &wl);
  // The word is cut or padded to four characters, so "ATOMS" passes for ATOM and "CEL" does not
  // pass for CELL.
  return strings::Uppercase_Copy(plat::fixed(word.substr(0, static_cast<std::size_t>(wl)), 4)) == key;
}

bool atom_line(const std::string& line) {
  return strings::Uppercase_Copy(line.substr(0, 4)) == "ATOM";
}

}  // namespace

void Read_Cell_Line(const plat::FArray<std::string, 1>& lines, int first, int last,
                    cell::Cell_Type& cell) {
  cell_from_lines(lines, first, last, cell, "A");
}

void Read_Cell_With_Frame(const plat::FArray<std::string, 1>& lines, int first, int last,
                          cell::Cell_Type& cell, std::optional<std::string_view> frame) {
  cell_from_lines(lines, first, last, cell, frame.value_or("A"));
}

// Takes the words off the front of the line one by one: keyword, label, species, then the numbers
// x, y, z, Biso, occupancy, moment and charge. Only the coordinates are required; a number left
// out keeps the value given by Init_Atom_Record.
void Read_Atom_Line(std::string_view line_in, atoms::Atom_Type& atom) {
  Clear_Formats_Error();
  atoms::Init_Atom_Record(atom);
  // At least one character long, so that the word buffers made from its size are not empty.
  std::string line = plat::fixed(line_in, std::max<std::size_t>(line_in.size(), 1));
  const int hash = plat::index_of(line, "#");
  // The position counts from 1, so used as an offset from 0 it points just after the "#".
  if (hash > 0) atom.Info = plat::fixed(std::string_view(line).substr(static_cast<std::size_t>(hash)), 40);

  if (!cut_keyword(line, "ATOM")) {
    Set_Formats_Error(" Error reading the ATOM keyword");
    return;
  }
  std::string word(line.size(), ' ');
  int wl = 0;
  strings::Cut_First_Word(line, nullptr, &word, &wl);
  // Cut to six characters first, then padded to the full label length.
  atom.Label = plat::fixed(plat::fixed(word.substr(0, static_cast<std::size_t>(wl)), LABEL_KEPT), LABEL_LENGTH);
  strings::Cut_First_Word(line, nullptr, &word, &wl);
  const std::string w = plat::fixed(word.substr(0, static_cast<std::size_t>(wl)), 5);
  const std::string_view second_set = "0123456789+-";
  // A digit or sign in second place means a one-letter symbol: "O2-" gives "O" and a blank, "FE3+"
  // gives "Fe". The padding of w to five characters makes w[1] readable for a one-letter word.
  if (second_set.find(w[1]) != std::string_view::npos)
    atom.Chemical_Symbol = std::string{plat::upper(w[0]), ' '};
  else
    atom.Chemical_Symbol = std::string{plat::upper(w[0]), plat::lower(w[1])};
  atom.Scattering_Symbol = w.substr(0, 4);

  plat::FArray<float, 1> v(10), s(10);
  int n = 0;
  if (!plat::is_blank(line)) strings::Read_Values_With_Esd(line, v, s, n);
  // Tested before the coordinate count, so a line without any number is reported as bad
  // parameters, and one with only one or two numbers as bad coordinates.
  if (n == 0 || !all_finite(v, n) || !all_finite(s, n)) {
    Set_Formats_Error("Error reading parameters of atom:" + label_text(atom));
    return;
  }
  if (n < 3) {
    Set_Formats_Error("Error reading Coordinates of atom:" + label_text(atom));
    return;
  }
  for (int k = 1; k <= 3; ++k) {
    atom.X(k) = v(k);
    atom.X_Sigma(k) = s(k);
  }
  if (n >= 4) { atom.Biso = v(4); atom.Biso_Sigma = s(4); }
  if (n >= 5) { atom.Occupancy = v(5); atom.Occupancy_Sigma = s(5); }
  if (n >= 6) atom.Moment = v(6);
  if (n >= 7) atom.Charge = v(7);
  // The charge in the species word is used only when the line gives none or gives zero; a written
  // charge wins.
  if (std::fabs(atom.Charge) < 1.0E-5f) atom.Charge = species_charge(w);
}

void Read_Aniso_Line(std::string_view line_in, atoms::Atom_Type& atom, std::string_view kind) {
  Clear_Formats_Error();
  atom.Aniso_Kind = plat::fixed(kind, 4);
  std::string line = plat::fixed(line_in, std::max<std::size_t>(line_in.size(), 1));
  strings::Cut_First_Word(line);
  // Seven places for six values leave room to notice one number too many.
  plat::FArray<float, 1> v(7), s(7);
  int n = 0;
  if (!plat::is_blank(line)) strings::Read_Values_With_Esd(line, v, s, n);
  if (n != 6 || !all_finite(v, 6) || !all_finite(s, 6)) {
    Set_Formats_Error("  Error reading the anisotropic thermal parameters of atom:" +
                      label_text(atom));
    return;
  }
  for (int k = 1; k <= 6; ++k) {
    atom.U(k) = v(k);
    atom.U_Sigma(k) = s(k);
  }
  // Set only after all six values are stored, so a refused line does not mark the atom as
  // anisotropic.
  atom.Thermal_Kind = "aniso";
}

void Read_QRL_Structure(const plat::FArray<std::string, 1>& lines, int nlines,
                        cell::Cell_Type& cell, symmetry::Space_Group_Type& group,
                        atoms::Atom_List_Type& atoms, std::optional<std::string_view> frame,
                        std::optional<int> phase, Job_Info_Type* job) {
  if (job) *job = Job_Info_Type{};
  atoms::Free_Atom_List(atoms);
  atoms.N_Atoms = 0;
  group = symmetry::Space_Group_Type{};
  nlines = std::max(0, std::min(nlines, static_cast<int>(lines.extent())));

  // Phase ranges.
  Phase_Start_Table.fill(nlines);
  // Without any "phase_" line phase 1 is the whole text; the first such line overwrites this
  // entry.
  Phase_Start_Table(1) = 1;
  for (int i = 1, k = 0; i <= nlines && k < MAX_QRL_PHASES + 1; ++i)
    if (starts(lower_left(line_of(lines, i)), "phase_")) Phase_Start_Table(++k) = i;
  const int p = phase.value_or(1);
  // A phase number outside the table reads the last line alone.
  int first = nlines, last = nlines;
  if (p >= 1 && p <= MAX_QRL_PHASES) {
    first = Phase_Start_Table(p);
    last = Phase_Start_Table(p + 1);
  }

  // Done before the cell and the group, so the caller gets the job description even when one of
  // those fails.
  if (job) Read_QRL_Job_Info(lines, first, last, *job);

  cell_from_lines(lines, first, last, cell, frame.value_or("A"));
  if (Error_Flag) return;

  // Space group.
  Clear_Formats_Error();
  const std::string text = group_text(lines, first, last, "spgr");
  if (!plat::is_blank(text)) {
    symmetry::Set_SpaceGroup(text, group);
  } else {
    // Stands as the result only if there are no operator lines either; it is cleared once they
    // have been handed to Set_SpaceGroup.
    Set_Formats_Error(MSG_NO_GROUP);
    int ngen = 0, nsymm = 0;
    for (int i = first; i <= last; ++i) {
      const std::string s = lower_left(line_of(lines, i));
      if (starts(s, "symm")) ++nsymm;
      else if (starts(s, "gen")) ++ngen;
    }
    if (ngen == 0 && nsymm == 0) return;
    // Generators win: when both kinds are present, the "symm" lines are not used.
    const std::string_view key = ngen > 0 ? "gen" : "symm";
    int n = 0;
    for (int i = first; i <= last && n < MAX_QRL_GENERATORS; ++i) {
      const std::string s = lower_left(line_of(lines, i));
      if (!starts(s, key) || (key == "gen" && starts(s, "symm"))) continue;
      // Drops the keyword and the one character after it, so "gen -x,-y,z" leaves "-x,-y,z".
      Generator_Texts(++n) = plat::fixed(plat::adjustl(std::string_view(s).substr(key.size() + 1)), 40);
    }
    symmetry::Set_SpaceGroup(" ", group, &Generator_Texts, n, ngen > 0 ? "gen" : "fix");
    Clear_Formats_Error();
  }
  // The module's own error state was cleared above, so the symmetry module's state decides here.
  // The test for a positive multiplicity also protects the division for the occupancies below.
  if (symmetry::Error_Flag || group.Multiplicity <= 0) {
    Set_Formats_Error(symmetry::Error_Flag ? std::string_view(symmetry::Error_Message)
                                           : MSG_NO_GROUP);
    return;
  }

  // Atoms.
  int count = 0;
  // Gives an upper limit for the allocation: this test ignores indentation and atom_line does not,
  // and atoms whose lines are refused are dropped later.
  for (int i = first; i <= last; ++i)
    if (starts(lower_left(line_of(lines, i)), "atom")) ++count;
  // A structure without atoms is accepted and leaves the list empty.
  if (count == 0) return;
  int status = 0;
  atoms::Allocate_Atom_List(count, atoms, &status);
  if (status != 0) {
    Set_Formats_Error(" Error allocating the atom list");
    return;
  }
  int stored = 0;
  atoms::Atom_Type atom;
  for (int i = first; i <= last; ++i) {
    if (!atom_line(line_of(lines, i))) continue;
    if (!atom_with_aniso(lines, nlines, i, atom)) continue;
    // stored goes up only for good atoms, so the records are filled without gaps.
    atoms.Atoms(++stored) = atom;
  }
  atoms.N_Atoms = stored;
  if (Error_Flag || stored == 0) return;

  for (int k = 1; k <= stored; ++k) {
    atoms::Atom_Type& a = atoms.Atoms(k);
    a.Multiplicity = symmetry::Site_Multiplicity(a.X, group);
    // An occupancy of zero is taken as a fully occupied site: site multiplicity 4 in a group of
    // multiplicity 8 gives 0.5.
    if (a.Occupancy < 1.0E-5f)
      a.Occupancy = static_cast<float>(a.Multiplicity) / static_cast<float>(group.Multiplicity);
    if (a.Thermal_Kind == "aniso") {
      // Afterwards every anisotropic atom of the list holds betas, whatever form its line used;
      // values given as beta need no conversion.
      if (a.Aniso_Kind == "u_ij") a.U = cell::Convert_U_To_Beta(a.U, cell);
      else if (a.Aniso_Kind == "b_ij") a.U = cell::Convert_B_To_Beta(a.U, cell);
      a.Aniso_Kind = "beta";
    }
  }
}

void Read_Cell_Keyword_Line(std::string_view line_in, plat::FVec<float, 6>& values) {
  Clear_Formats_Error();
  std::string line = plat::fixed(line_in, std::max<std::size_t>(line_in.size(), 1));
  if (!cut_keyword(line, "CELL")) {
    Set_Formats_Error(" Error reading the CELL keyword");
    return;
  }
  plat::FArray<float, 1> r;
  const int n = plain_numbers(line, r, 6);
  if (n != 6) {
    Set_Formats_Error(" Error reading the Cell Parameters");
    return;
  }
  // Reached only with six numbers, so values keeps the caller's contents on any error.
  for (int k = 1; k <= 6; ++k) values(k) = r(k);
}

void Read_Cell_Values(const plat::FArray<std::string, 1>& lines, int first, int last,
                      plat::FVec<float, 6>& values) {
  Clear_Formats_Error();
  std::string rest;
  plat::FArray<float, 1> r;
  // Reads plain numbers, not values with deviations as the reader of a full cell record does.
  const int n = keyword_line(lines, first, last, "cell", rest) > 0 ? plain_numbers(rest, r, 6) : 0;
  if (n != 6) {
    Set_Formats_Error(MSG_BAD_CELL);
    return;
  }
  for (int k = 1; k <= 6; ++k) values(k) = r(k);
}

void Read_Wave_Line(const plat::FArray<std::string, 1>& lines, int first, int last,
                    float& lambda1, float& lambda2, float& ratio) {
  Clear_Formats_Error();
  std::string rest;
  plat::FArray<float, 1> r;
  const int n = keyword_line(lines, first, last, "wave", rest) > 0 ? plain_numbers(rest, r, 3) : 0;
  // A missing line is no error but selects the default wavelength. One number serves as both
  // wavelengths with ratio 0, and two numbers get the ratio 0.5.
  switch (n) {
    case 0: lambda1 = lambda2 = 1.54056f; ratio = 0.0f; break;
    case 1: lambda1 = lambda2 = r(1); ratio = 0.0f; break;
    case 2: lambda1 = r(1); lambda2 = r(2); ratio = 0.5f; break;
    case 3: lambda1 = r(1); lambda2 = r(2); ratio = r(3); break;
    default: lambda1 = 1.54056f; ratio = 0.0f; break;
  }
}

void Read_Range_Line(const plat::FArray<std::string, 1>& lines, int first, int last,
                     float& stlmin, float& stlmax) {
  Clear_Formats_Error();
  std::string rest;
  plat::FArray<float, 1> r;
  const int n = keyword_line(lines, first, last, "rngsl", rest) > 0 ? plain_numbers(rest, r, 2) : 0;
  switch (n) {
    case 0: stlmin = 0.0f; stlmax = 1.0f; break;
    // A single number is the upper limit: "rngsl 0.6" gives 0 to 0.6.
    case 1: stlmin = 0.0f; stlmax = r(1); break;
    case 2: stlmin = r(1); stlmax = r(2); break;
    // With three or more numbers both limits keep the caller's values.
    default: break;
  }
}

void Read_Spg_Line(const plat::FArray<std::string, 1>& lines, int first, int last,
                   std::string& text, bool subgroup) {
  Clear_Formats_Error();
  // With subgroup set, "subg" replaces "spgr" as the first keyword; the fallback to "spaceg" is
  // the same.
  text = group_text(lines, first, last, subgroup ? "subg" : "spgr");
  if (plat::is_blank(text)) Set_Formats_Error(MSG_NO_GROUP);
}

void Read_Transformation_Line(const plat::FArray<std::string, 1>& lines, int first, int last,
                              plat::FMat<float, 3, 3>& matrix, plat::FVec<float, 3>& origin) {
  Clear_Formats_Error();
  std::string rest;
  int i = first;
  clamp_range(lines, i, last);
  // "#" opens a comment line here besides "!".
  for (; i <= last; ++i) {
    const std::string s = plat::adjustl(line_of(lines, i));
    if (!s.empty() && s[0] == '#') continue;
    // Searching a range of one line keeps i on the line found; when no line matches, i ends beyond
    // last and the text below is blank.
    if (keyword_line(lines, i, i, "trans", rest) > 0) break;
  }
  const std::string text = plat::fixed(i <= last ? rest : std::string(), 80);
  plat::FArray<float, 1> r;
  const int n = plain_numbers(text, r, 12);
  if (n == 12 && !strings::Error_Flag) {
    for (int row = 1; row <= 3; ++row)
      for (int col = 1; col <= 3; ++col) matrix(row, col) = r(3 * (row - 1) + col);
    for (int k = 1; k <= 3; ++k) origin(k) = r(9 + k);
    return;
  }
  if (plat::is_blank(text)) {
    Set_Formats_Error(" Bad matrix/origin setting...");
    return;
  }
  // Text that is not exactly twelve numbers is tried as a symbolic setting, and the parser's own
  // message is added to the error.
  strings::Parse_Setting_Text(plat::trimmed(text), matrix, origin);
  if (strings::Error_Flag)
    Set_Formats_Error(" Bad matrix/origin setting in string: " + std::string(plat::trimmed(text)) +
                      " -> " + std::string(plat::trimmed(strings::Error_Message)));
}

// Fills the list the caller has allocated and stops when it is full; an unallocated list gives
// N_Atoms 0. Anisotropic values stay in the form of their line, and no multiplicity is computed.
void Read_QRL_Atoms(const plat::FArray<std::string, 1>& lines, int first, int last,
                    atoms::Atom_List_Type& atoms) {
  clamp_range(lines, first, last);
  // The extent of the whole array, not last, so that an anisotropic line just after the range
  // still reaches its atom.
  const int nlines = static_cast<int>(lines.extent());
  const long room = atoms.Atoms.allocated() ? atoms.Atoms.extent() : 0;
  int stored = 0;
  atoms::Atom_Type atom;
  for (int i = first; i <= last && stored < room; ++i) {
    if (!atom_line(line_of(lines, i))) continue;
    if (!atom_with_aniso(lines, nlines, i, atom)) continue;
    atoms.Atoms(++stored) = atom;
  }
  atoms.N_Atoms = stored;
}

void Read_QRL_Atom_Points(const plat::FArray<std::string, 1>& lines, int first, int last,
                          geometry::Labelled_Points_Type& points) {
  clamp_range(lines, first, last);
  // The shortest of the three arrays sets the limit, since each point fills one place in all of
  // them.
  const long room = points.Name.allocated() && points.Xyz.allocated() && points.Tag.allocated()
                        ? std::min({points.Name.extent(), points.Tag.extent(), points.Xyz.extent(2)})
                        : 0;
  int stored = 0;
  atoms::Atom_Type atom;
  for (int i = first; i <= last && stored < room; ++i) {
    if (!atom_line(line_of(lines, i))) continue;
    // Only the atom line is read here, as a point needs no anisotropic values.
    Read_Atom_Line(plat::adjustl(line_of(lines, i)), atom);
    if (Error_Flag) continue;
    // Counted only after the line proved good, so the points stay contiguous.
    ++stored;
    points.Name(stored) = plat::fixed(atom.Label, geometry::LABELLED_POINT_NAME_LENGTH);
    points.Tag(stored) = 0;
    for (int k = 1; k <= 3; ++k) points.Xyz(k, stored) = atom.X(k);
  }
  points.Np = stored;
}

}  // namespace quarzel::formats
