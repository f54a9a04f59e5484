/*
 * Reads crystal structures from the lines of a CIF text. The readers of single items search a
 * range of lines for a name, ignoring case, move `first` to the line where it was found and leave
 * a default or a blank when it is missing. Read_CIF_Structure ties them together: it finds the
 * data block, reads the cell and the atoms, builds the space group and last completes the sites,
 * which needs both cell and group. It gives the readers a fresh copy of the start line, so items
 * may stand in any order.
 */
#include "quarzel/formats/formats_cif.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ftext.h"
#include "quarzel/formats/formats_lines.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/cell_adp.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_site.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace quarzel::formats {

namespace {

// 8 pi squared, the factor between the two displacement forms: B = 8 pi^2 U.
constexpr float EIGHT_PI2 = 78.95683f;
// An occupancy below this, once scaled by the site multiplicity, is replaced by that of a full
// site.
constexpr float OCC_FLOOR = 1.0E-5f;
constexpr std::size_t WORD_LENGTH = 20;
constexpr std::string_view MSG_TOO_MANY = " => Too many phases in this file ";
constexpr std::string_view MSG_ATOMS = " Error reading atoms";
constexpr std::string_view MSG_NO_SYMMETRY =
    " => No Space Group/No Symmetry information in this file ";

using Lines = plat::FArray<std::string, 1>;

int line_count(const Lines& lines) { return static_cast<int>(lines.extent()); }

// Line i cut to the reading length, tabs as blanks, left-adjusted.
std::string left_line(const Lines& lines, int i) {
  std::string s = plat::fixed(lines(i), STRUCTURE_LINE_LENGTH);
  std::replace(s.begin(), s.end(), '\t', ' ');
  return plat::adjustl(s);
}

std::string lower(std::string_view s) { return strings::Lowercase_Copy(s); }

bool starts_nocase(std::string_view s, std::string_view key) {
  return s.size() >= key.size() && lower(s.substr(0, key.size())) == lower(key);
}

// First word of a left-adjusted text.
std::string first_word(std::string_view s) {
  const std::size_t w = s.find(' ');
  return std::string(s.substr(0, w));
}

// Line of the first word equal (without case) to name in first..last; 0
// when none.  value: the rest of the line after that word, left-adjusted
// and trimmed.
int find_item(const Lines& lines, int first, int last, std::string_view name, std::string& value) {
  value.clear();
  first = std::max(first, 1);
  last = std::min(last, line_count(lines));
  const std::string key = lower(name);
  for (int i = first; i <= last; ++i) {
    const std::string s = left_line(lines, i);
    if (plat::is_blank(s) || s[0] == '!') continue;
    std::size_t pos = 0;
    // The words of the line are compared one after the other, not only the first, so the item may
    // follow other text on its line.
    while (pos < s.size()) {
      while (pos < s.size() && s[pos] == ' ') ++pos;
      if (pos >= s.size()) break;
      std::size_t end = s.find(' ', pos);
      if (end == std::string::npos) end = s.size();
      if (lower(std::string_view(s).substr(pos, end - pos)) == key) {
        value = std::string(plat::trimmed(plat::adjustl(std::string_view(s).substr(end))));
        return i;
      }
      pos = end;
    }
  }
  return 0;
}

// The item with `first` moved to its line when found.
bool lookup(const Lines& lines, int& first, int last, std::string_view name, std::string& value) {
  // `first` stays put on failure, so a caller can try another name from the same line.
  const int i = find_item(lines, first, last, name, value);
  if (i > 0) first = i;
  return i > 0;
}

// Text between the first and the last `q`; false when there is no pair.
bool quoted(std::string_view s, char q, std::string& out) {
  // Takes the outermost pair, which keeps quotes inside the text: 'a'b' gives a'b. A lone quote
  // has a == b and is refused.
  const std::size_t a = s.find(q), b = s.rfind(q);
  if (a == std::string_view::npos || b == a) return false;
  out = std::string(s.substr(a + 1, b - a - 1));
  return true;
}

// Single quotes, else double quotes; blank when neither pair exists.
std::string unquote(std::string_view s) {
  std::string out;
  if (quoted(s, '\'', out) || quoted(s, '"', out)) return out;
  return {};
}

// Numbers with deviations of text; values that are not finite read as 0.
int values_esd(std::string_view text, plat::FArray<float, 1>& v, plat::FArray<float, 1>& s) {
  int n = 0;
  v.fill(0.0f);
  s.fill(0.0f);
  if (plat::is_blank(text)) return 0;
  strings::Read_Values_With_Esd(text, v, s, n);
  n = std::min(n, static_cast<int>(v.extent()));
  for (int k = 1; k <= n; ++k)
    if (!std::isfinite(v(k)) || !std::isfinite(s(k))) v(k) = s(k) = 0.0f;
  return n;
}

// One number with its deviation after item `name`; false unless exactly one.
bool item_value(const Lines& lines, int& first, int last, std::string_view name, float& value,
                float& sigma) {
  // `value` and `sigma` change only on success, so callers set their defaults beforehand; `first`
  // moves as soon as the name is found, even when the text is no single number. "5.431(2)" gives
  // 5.431 and 0.002.
  std::string text;
  if (!lookup(lines, first, last, name, text)) return false;
  plat::FArray<float, 1> v(4), s(4);
  if (values_esd(text, v, s) != 1) return false;
  value = v(1);
  sigma = s(1);
  return true;
}

// Value of a word (0 and 0 when it is no number).
void word_value(std::string_view word, float& value, float& sigma) {
  plat::FArray<float, 1> v(4), s(4);
  const int n = values_esd(word, v, s);
  value = n >= 1 ? v(1) : 0.0f;
  sigma = n >= 1 ? s(1) : 0.0f;
}

// Item value, or the next line's when the item's line carries none.
bool value_or_next(const Lines& lines, int& first, int last, std::string_view name,
                   std::string& value) {
  if (!lookup(lines, first, last, name, value)) return false;
  // `first` stays on the line of the item even when the next line gave the value; Read_CIF_Title
  // counts on that.
  if (plat::is_blank(value) && first < line_count(lines))
    value = std::string(plat::trimmed(left_line(lines, first + 1)));
  return true;
}

std::string hall_symbol(const Lines& lines, int& first, int last) {
  const int start = first;
  std::string value;
  int at = start;
  value_or_next(lines, at, last, "_symmetry_space_group_name_Hall", value);
  // The second name is tried from the line the first one reached, or from the start when that one
  // was absent.
  if (plat::is_blank(value)) value_or_next(lines, at, last, "_space_group_name_Hall", value);
  first = at;
  const std::string t(plat::trimmed(value));
  if (t == "?" || t == "#") return std::string(20, ' ');
  return plat::fixed(unquote(value), 20);
}

// Operators into ops(1..); the returned line is where the list stopped (the
// line after a blank line that ended it, else the line before first).
int read_operators(const Lines& lines, int& first, int last, int& n_ops,
                   plat::FArray<std::string, 1>& ops, std::size_t length) {
  n_ops = 0;
  const int room = std::min(static_cast<int>(ops.extent()), MAX_CIF_OPERATORS);
  for (int k = 1; k <= static_cast<int>(ops.extent()); ++k) ops(k) = std::string(length, ' ');
  std::string value;
  int at = first;
  if (!lookup(lines, at, last, "_symmetry_equiv_pos_as_xyz", value)) {
    at = first;
    if (!lookup(lines, at, last, "_space_group_symop_operation_xyz", value)) return 0;
  }
  auto add = [&](std::string_view s) {
    // Only the quoted part is kept, so a leading number as in 1 'x,y,z' does no harm; a line
    // without quotes adds nothing and does not end the list.
    std::string op;
    if (!quoted(s, '\'', op) && !quoted(s, '"', op)) return;
    // Operators beyond the room are dropped without an error.
    if (n_ops < room) ops(++n_ops) = plat::fixed(op, length);
  };
  if (!plat::is_blank(value) && value[0] != '#' && value[0] != '?') add(value);
  last = std::min(last, line_count(lines));
  for (int i = at + 1; i <= last; ++i) {
    const std::string s = left_line(lines, i);
    if (plat::is_blank(s)) {
      // Only a blank line moves `first`; when the range runs out it stays where it was.
      first = std::min(i + 1, line_count(lines));
      return i;
    }
    if (s[0] == '#' || s[0] == '?') continue;
    add(s);
  }
  return last;
}

// The end of an H-M symbol rewritten (setting letters and origin choice).
std::string rewrite_end(std::string s) {
  const std::size_t n = plat::len_trim(s);
  if (n == 0) return s;
  const std::size_t p1 = n - 1;
  std::size_t p2 = std::string::npos;
  // Looks for the last character before p1 that is not a blank, so "S 1" and "S1" are treated
  // alike.
  for (std::size_t k = p1; k-- > 0;)
    if (s[k] != ' ') {
      p2 = k;
      break;
    }
  const char c1 = plat::upper(s[p1]);
  const char c2 = p2 == std::string::npos ? ' ' : plat::upper(s[p2]);
  const std::string head1 = s.substr(0, p1);
  const std::string head2 = p2 == std::string::npos ? head1 : s.substr(0, p2);
  switch (c1) {
    case '1':
      // "F d -3 m S1" becomes "F d -3 m :1", while the 1 of "P 1" or "P 21" belongs to the symbol
      // and stays.
      return (c2 == 'Z' || c2 == 'S') ? head2 + ":1" : s;
    case 'S':
    case 'Z':
      if (c2 == 'H') return head2;
      if (c2 == 'R') return head2 + ":R";
      // "P n n n Z" just loses its last letter.
      return head1;
    case 'R':
      if (c2 == 'H') return head2;
      if (c2 == ':') return s;
      // "R -3 c R" becomes "R -3 c :R"; a symbol that already has the colon was returned as it is.
      return head1 + ":R";
    case 'H':
      // The H goes, with its colon if there is one: "R -3 c H" and "R -3 c :H" both end as "R -3
      // c".
      return c2 == ':' ? head2 : head1;
    default:
      return s;
  }
}

// Chemical symbol of a species or label word.
std::string chemical_symbol(std::string_view w) {
  const std::string s = plat::fixed(w, 2);
  // "O2-" and "C1" give "O " and "C ", "FE3+" gives "Fe": the second character stays unless it is
  // a digit or a sign.
  if (std::string_view("1234567890+-").find(s[1]) != std::string_view::npos)
    return std::string{plat::upper(s[0]), ' '};
  return std::string{plat::upper(s[0]), plat::lower(s[1])};
}

// Reads a loop header from line `from`: the column of each of names (0 when
// absent); counted: other lines beginning with one of prefixes.  Returns the
// first data line, or 0 when the header runs to the end of the range.
int loop_header(const Lines& lines, int from, int last, const std::string_view* names, int n_names,
                std::initializer_list<std::string_view> prefixes, int* columns, int& n_columns) {
  std::fill(columns, columns + n_names, 0);
  n_columns = 0;
  for (int i = from; i <= last; ++i) {
    const std::string w = lower(first_word(left_line(lines, i)));
    int hit = -1;
    for (int k = 0; k < n_names && hit < 0; ++k)
      if (w == lower(names[k])) hit = k;
    bool counted = hit >= 0;
    // Unwanted columns of the same family must be counted too, or the wanted ones after them would
    // point at the wrong words. With label, calc_flag and fract_x in the header, fract_x gets
    // column 3.
    for (const auto p : prefixes) counted = counted || starts_nocase(w, p);
    if (!counted) return i;
    ++n_columns;
    if (hit >= 0 && columns[hit] == 0) columns[hit] = n_columns;
  }
  return 0;
}

// Gathers the records of a loop from line `from`; on_record receives the
// words of each complete record (as many as n_columns).  Returns the line
// that ended the loop (last + 1 when the range ran out).
template <class F>
int loop_records(const Lines& lines, int from, int last, int n_columns, F on_record) {
  std::string record;
  plat::FArray<std::string, 1> words({plat::Bounds{1, std::max(n_columns, 1) + 1}},
                                     std::string(WORD_LENGTH, ' '));
  for (int i = from; i <= last; ++i) {
    const std::string s(plat::trimmed(left_line(lines, i)));
    // Skipped only between records; inside one, such a line may hold a value, "?" being the CIF
    // mark for unknown.
    if (record.empty() && !s.empty() && (s[0] == '#' || s[0] == '?')) continue;
    // A record may run over several lines: with 8 columns, 5 words on one line and 3 on the next
    // make one record. The joined text is cut to the line length.
    record = plat::fixed(record + " " + s, STRUCTURE_LINE_LENGTH);
    const std::string r = plat::adjustl(record);
    // Tested on the joined text, so a blank line ends the loop only when no record is pending.
    if (plat::is_blank(r) || starts_nocase(r, "loop_") || r[0] == '_') return i;
    int count = 0;
    // Blanked for each try, so that no word of the record before can show through.
    for (int k = 1; k <= static_cast<int>(words.extent()); ++k) words(k) = std::string(WORD_LENGTH, ' ');
    strings::Split_Quoted_Words(r, words, count);
    if (count >= n_columns) {
      on_record(words);
      record.clear();
    } else {
      record = std::string(plat::trimmed(record));
    }
  }
  return last + 1;
}

}  // namespace

// Reads the atom loop, then adds anisotropic values to the atoms found by label. Atoms are
// gathered in a work list and copied at the end, so the result has the exact count. A loop without
// the three coordinates is an error; a full header without data gives an empty list and no error.
void Read_CIF_Atoms(const Lines& lines, int& first, int last, int& n_atoms,
                    atoms::Atom_List_Type& atoms) {
  atoms::Free_Atom_List(atoms);
  atoms.N_Atoms = 0;
  n_atoms = 0;
  first = std::max(first, 1);
  last = std::min(last, line_count(lines));
  if (last < first) {
    Set_Formats_Error(MSG_ATOMS);
    return;
  }
  atoms::Atom_List_Type work;
  // A record takes at least one line, so the number of lines is an upper bound for the atoms.
  atoms::Allocate_Atom_List(last - first + 1, work);

  // Header of the atom loop: first line whose first word begins
  // "_atom_site_" (the anisotropic loop may stand before it).
  int start = first;
  for (int i = first; i <= last; ++i) {
    const std::string w = first_word(left_line(lines, i));
    // The anisotropic names begin with "_atom_site_" too and have to be excluded explicitly.
    if (starts_nocase(w, "_atom_site_") && !starts_nocase(w, "_atom_site_aniso_")) {
      start = i;
      break;
    }
  }
  static constexpr std::string_view names[] = {
      "_atom_site_label",     "_atom_site_type_symbol",    "_atom_site_fract_x",
      "_atom_site_fract_y",   "_atom_site_fract_z",        "_atom_site_occupancy",
      "_atom_site_U_iso_or_equiv", "_atom_site_B_iso_or_equiv"};
  // Must keep the order of names, because col is indexed with these.
  enum { LABEL, SPECIES, X, Y, Z, OCC, UISO, BISO };
  int col[8];
  int n_columns = 0;
  const int data = loop_header(lines, start, last, names, 8, {"_atom_site_", "_oxford_atom_site_"},
                               col, n_columns);
  if (col[X] == 0 || col[Y] == 0 || col[Z] == 0) {
    Set_Formats_Error(MSG_ATOMS);
    return;
  }
  int stop = last + 1;
  if (data > 0) {
    stop = loop_records(lines, data, last, n_columns, [&](const plat::FArray<std::string, 1>& w) {
      if (n_atoms >= work.N_Atoms) return;
      atoms::Atom_Type& a = work.Atoms(++n_atoms);
      if (col[LABEL] > 0) a.Label = plat::fixed(w(col[LABEL]), 20);
      if (col[SPECIES] > 0) {
        a.Scattering_Symbol = plat::fixed(w(col[SPECIES]), 4);
        a.Chemical_Symbol = chemical_symbol(w(col[SPECIES]));
      } else {
        // Without a type column the label supplies the element: "CA1" gives "Ca".
        a.Chemical_Symbol = chemical_symbol(a.Label);
        a.Scattering_Symbol = plat::fixed(a.Chemical_Symbol, 4);
      }
      word_value(w(col[X]), a.X(1), a.X_Sigma(1));
      word_value(w(col[Y]), a.X(2), a.X_Sigma(2));
      word_value(w(col[Z]), a.X(3), a.X_Sigma(3));
      if (col[OCC] > 0) {
        word_value(w(col[OCC]), a.Occupancy, a.Occupancy_Sigma);
      } else {
        a.Occupancy = 1.0f;
        a.Occupancy_Sigma = 0.0f;
      }
      float v = 0.0f, s = 0.0f;
      // U is preferred when both columns exist: U 0.01 gives B 0.7896.
      if (col[UISO] > 0) {
        word_value(w(col[UISO]), v, s);
        a.Ueq = v;
        a.Biso = EIGHT_PI2 * v;
        a.Biso_Sigma = EIGHT_PI2 * s;
      } else if (col[BISO] > 0) {
        word_value(w(col[BISO]), v, s);
        a.Ueq = v / EIGHT_PI2;
        a.Biso = v;
        a.Biso_Sigma = s;
      } else {
        a.Ueq = a.Biso = a.Biso_Sigma = 0.0f;
      }
      // Tells Read_CIF_Structure which conversion the six values need, should the anisotropic loop
      // supply them.
      a.Aniso_Kind = "u_ij";
    });
  }

  // Anisotropic loop: after the atom loop, else before it.
  int aniso = 0;
  for (int i = std::min(stop, last); i <= last; ++i)
    if (starts_nocase(first_word(left_line(lines, i)), "_atom_site_aniso_")) {
      aniso = i;
      break;
    }
  for (int i = first; i <= last && aniso == 0; ++i)
    if (starts_nocase(first_word(left_line(lines, i)), "_atom_site_aniso_")) {
      aniso = i;
      break;
    }
  if (aniso > 0 && n_atoms > 0) {
    // The order 11, 22, 33, 12, 13, 23 fixes the places 1 to 6 in U and U_Sigma.
    static constexpr std::string_view anames[] = {
        "_atom_site_aniso_label", "_atom_site_aniso_U_11", "_atom_site_aniso_U_22",
        "_atom_site_aniso_U_33",  "_atom_site_aniso_U_12", "_atom_site_aniso_U_13",
        "_atom_site_aniso_U_23"};
    int acol[7];
    int n_acol = 0;
    const int adata = loop_header(lines, aniso, last, anames, 7, {"_atom_site_aniso"}, acol, n_acol);
    // A loop that lacks one of the seven columns is passed over, and the atoms keep their
    // isotropic values.
    const bool all = std::all_of(acol, acol + 7, [](int c) { return c > 0; });
    if (all && adata > 0) {
      loop_records(lines, adata, last, n_acol, [&](const plat::FArray<std::string, 1>& w) {
        const std::string_view label = plat::trimmed(w(acol[0]));
        for (int k = 1; k <= n_atoms; ++k) {
          atoms::Atom_Type& a = work.Atoms(k);
          if (plat::trimmed(a.Label) != label) continue;
          for (int j = 1; j <= 6; ++j) word_value(w(acol[j]), a.U(j), a.U_Sigma(j));
          a.Thermal_Kind = "aniso";
          a.Biso = a.Biso_Sigma = 0.0f;
          // Leaves this record only; the first atom with the label takes the values.
          return;
        }
      });
    }
  }

  if (n_atoms > 0) {
    atoms::Allocate_Atom_List(n_atoms, atoms);
    for (int k = 1; k <= n_atoms; ++k) atoms.Atoms(k) = work.Atoms(k);
  }
  atoms::Free_Atom_List(work);
}

void Read_CIF_HM_Symbol(const Lines& lines, int& first, int last, std::string& symbol) {
  std::string value;
  const int start = first;
  int at = start;
  lookup(lines, at, last, "_symmetry_space_group_name_H-M", value);
  if (plat::is_blank(value)) {
    // The search for the second name goes back to the start, as the first may have been found with
    // nothing on its line.
    at = start;
    value_or_next(lines, at, last, "_space_group_name_H-M_alt", value);
  }
  first = at;
  const std::string t(plat::trimmed(value));
  // An unknown mark or a symbol without quotes ends up blank, and Read_CIF_Structure then turns to
  // the Hall symbol.
  if (t == "?" || t == "#") value.clear();
  else value = unquote(value);
  symbol = plat::fixed(rewrite_end(plat::adjustl(value)), 20);
}

void Read_CIF_Hall_Symbol(const Lines& lines, int& first, int last, std::string& symbol) {
  symbol = hall_symbol(lines, first, last);
}

// Starts from edges of 1 and right angles, so an absent or unreadable item leaves 1.0 or 90.0 and
// raises no error. The six names are searched from the same line, whatever their order in the
// text.
void Read_CIF_Cell(const Lines& lines, int& first, int last, plat::FVec<float, 6>& values,
                   plat::FVec<float, 6>* sigmas) {
  static constexpr std::string_view names[] = {"_cell_length_a",    "_cell_length_b",
                                               "_cell_length_c",    "_cell_angle_alpha",
                                               "_cell_angle_beta",  "_cell_angle_gamma"};
  values = plat::FVec<float, 6>{1.0f, 1.0f, 1.0f, 90.0f, 90.0f, 90.0f};
  plat::FVec<float, 6> s{};
  const int start = first;
  for (int k = 0; k < 6; ++k) {
    int at = start;
    float v = 0.0f, e = 0.0f;
    if (item_value(lines, at, last, names[k], v, e)) {
      values(k + 1) = v;
      s(k + 1) = e;
    }
    if (at != start) first = at;
  }
  if (sigmas) *sigmas = s;
}

void Read_CIF_Chemical_Name(const Lines& lines, int& first, int last, std::string& name) {
  std::string value;
  int at = first;
  if (!lookup(lines, at, last, "_chemical_name_common", value)) {
    at = first;
    lookup(lines, at, last, "_chemical_name_systematic", value);
  }
  first = at;
  const std::string t(plat::trimmed(value));
  if (t == "; ?" || t == "#") {
    name.clear();
    return;
  }
  std::string out;
  // Unlike the symmetry symbols, a name without quotes is taken as it stands.
  name = (quoted(t, '\'', out) || quoted(t, '"', out)) ? out : t;
}

// Splits a quoted formula at its blanks: 'C12 H22 O11' gives C, H and O with 12, 22 and 11. A
// formula without single quotes gives no elements.
void Read_CIF_Formula_Sum(const Lines& lines, int& first, int last, int& n_elements,
                          plat::FArray<std::string, 1>& symbols, plat::FArray<float, 1>* amounts) {
  n_elements = 0;
  std::string value;
  if (!value_or_next(lines, first, last, "_chemical_formula_sum", value)) return;
  value = plat::adjustl(value);
  if (value.empty() || value[0] == '?') return;
  std::string inner;
  if (!quoted(value, '\'', inner)) return;
  auto one_number = [](std::string_view t, float& x) {
    plat::FArray<float, 1> r(3);
    plat::FArray<int, 1> n(3);
    int c = 0;
    strings::GETNUM(t, r, n, c);
    if (c != 1 || !std::isfinite(r(1))) return false;
    x = r(1);
    return true;
  };
  const int room = std::min(15, static_cast<int>(symbols.extent()));
  std::size_t pos = 0;
  while (n_elements < room) {
    while (pos < inner.size() && inner[pos] == ' ') ++pos;
    if (pos >= inner.size()) break;
    std::size_t end = inner.find(' ', pos);
    if (end == std::string::npos) end = inner.size();
    const std::string w = inner.substr(pos, std::min<std::size_t>(end - pos, 10));
    pos = end;
    std::string sym = w;
    float amount = 1.0f, x = 0.0f;
    if (w.size() == 2) {
      if (one_number(w.substr(1), x)) { sym = w.substr(0, 1); amount = x; }
    } else if (w.size() >= 3) {
      // One letter is tried first, so "H22" gives H and 22; only if the rest is no number are two
      // letters taken, and an amount that cannot be read counts as 1.
      if (one_number(w.substr(1), x)) { sym = w.substr(0, 1); amount = x; }
      else if (one_number(w.substr(2), x)) { sym = w.substr(0, 2); amount = x; }
      else sym = w.substr(0, 2);
    }
    ++n_elements;
    plat::assign(symbols(n_elements), sym);
    // The amounts may be fewer than the symbols, whose array alone limits the count.
    if (amounts && n_elements <= static_cast<int>(amounts->extent())) (*amounts)(n_elements) = amount;
  }
}

void Read_CIF_Wavelength(const Lines& lines, int& first, int last, float& wavelength) {
  wavelength = 0.71073f;
  float v = 0.0f, s = 0.0f;
  if (item_value(lines, first, last, "_diffrn_radiation_wavelength", v, s)) wavelength = v;
}

void Read_CIF_Pressure(const Lines& lines, int& first, int last, float& pressure, float& sigma) {
  pressure = 0.0f;
  sigma = 1.0E-5f;
  float v = 0.0f, s = 0.0f;
  if (item_value(lines, first, last, "_diffrn_ambient_pressure", v, s)) {
    // CIF gives this item in kilopascals and the factor turns it into gigapascals: 101.325 becomes
    // 0.000101325.
    pressure = v * 1.0E-6f;
    sigma = s * 1.0E-6f;
  }
}

void Read_CIF_Temperature(const Lines& lines, int& first, int last, float& temperature,
                          float& sigma) {
  temperature = 298.0f;
  sigma = 1.0f;
  float v = 0.0f, s = 0.0f;
  if (item_value(lines, first, last, "_diffrn_ambient_temperature", v, s)) {
    temperature = v;
    sigma = s;
  }
}

void Read_CIF_Symmetry_Operators(const Lines& lines, int& first, int last, int& n_ops,
                                 plat::FArray<std::string, 1>& ops) {
  // Keeps the caller's string length, taken from the first element.
  const std::size_t length = ops.extent() > 0 ? ops(1).size() : 60;
  read_operators(lines, first, last, n_ops, ops, std::max<std::size_t>(length, 1));
}

void Read_CIF_Title(const Lines& lines, int& first, int last, std::string& title) {
  title.clear();
  std::string value;
  if (!value_or_next(lines, first, last, "_publ_section_title", value)) return;
  std::string t(plat::trimmed(value));
  if (t == "; ?" || t == "#") return;
  if (t.size() < 4 && first + 2 <= line_count(lines))
    t = std::string(plat::trimmed(left_line(lines, first + 2)));
  std::string out;
  title = (quoted(t, '\'', out) || quoted(t, '"', out)) ? out : t;
}

void Read_CIF_Z(const Lines& lines, int& first, int last, int& z) {
  z = 0;
  float v = 0.0f, s = 0.0f;
  // The bound keeps the cast to int within range; a fraction is cut off.
  if (item_value(lines, first, last, "_cell_formula_units_Z", v, s) && std::fabs(v) < 1.0E9f)
    z = static_cast<int>(v);
}

// Empties the atoms and the group first, so an early error leaves no data of a former structure in
// them. Error_Flag is not cleared here and has to be down on entry: the tests after the cell and
// the atoms would otherwise stop the run.
void Read_CIF_Structure(const Lines& lines, int nlines, cell::Cell_Type& cell,
                        symmetry::Space_Group_Type& group, atoms::Atom_List_Type& atoms,
                        std::optional<std::string_view> frame, std::optional<int> block) {
  atoms::Free_Atom_List(atoms);
  atoms.N_Atoms = 0;
  group = symmetry::Space_Group_Type{};
  nlines = std::max(0, std::min(nlines, line_count(lines)));
  if (nlines == 0) {
    Set_Formats_Error(MSG_ATOMS);
    return;
  }

  // Blocks.
  plat::FArray<int, 1> table(MAX_CIF_BLOCKS + 1);
  table.fill(nlines);
  table(1) = 1;
  int start = 1;
  for (int i = 1; i <= nlines; ++i) {
    const std::string s = lower(left_line(lines, i).substr(0, 11));
    if (s.substr(0, 5) == "data_" && s != "data_global") {
      start = i;
      break;
    }
  }
  for (int i = start, k = 0; i <= nlines; ++i) {
    if (lower(left_line(lines, i).substr(0, 5)) != "data_") continue;
    if (++k > MAX_CIF_BLOCKS) {
      Set_Formats_Error(MSG_TOO_MANY);
      return;
    }
    table(k) = i;
  }
  const int b = block.value_or(1);
  int first = nlines, last = nlines;
  if (b >= 1 && b <= MAX_CIF_BLOCKS) {
    first = table(b);
    last = b < MAX_CIF_BLOCKS ? table(b + 1) : nlines;
  }

  // Cell.
  plat::FVec<float, 6> v, s;
  int at = first;
  Read_CIF_Cell(lines, at, last, v, &s);
  if (Error_Flag) return;
  cell::Set_Cell_Metrics({v(1), v(2), v(3)}, {v(4), v(5), v(6)}, cell, frame.value_or("A"),
                         plat::FVec<float, 3>{s(1), s(2), s(3)},
                         plat::FVec<float, 3>{s(4), s(5), s(6)});
  // The cell code has its own error state, which is carried over to this one.
  if (cell::Error_Flag) {
    Set_Formats_Error(cell::Error_Message);
    return;
  }

  // Atoms.
  at = first;
  int n_atoms = 0;
  Read_CIF_Atoms(lines, at, last, n_atoms, atoms);
  if (Error_Flag) return;

  // Space group: H-M symbol, else Hall symbol, else operators; each next
  // one is tried when the one before gives no group.
  bool built = false;
  // Tells a text without symmetry from one whose symbols were tried and gave no group; the second
  // kind goes on to report the symmetry error.
  bool tried = false;
  at = first;
  std::string symbol;
  Read_CIF_HM_Symbol(lines, at, last, symbol);
  auto build = [&](std::string_view text) {
    tried = true;
    // Reset for each try, so that nothing of a failed one remains.
    group = symmetry::Space_Group_Type{};
    symmetry::Set_SpaceGroup(plat::trimmed(text), group);
    built = !symmetry::Error_Flag && group.Multiplicity > 0;
  };
  if (!plat::is_blank(symbol)) build(symbol);
  if (!built) {
    at = first;
    const std::string hall = hall_symbol(lines, at, last);
    if (!plat::is_blank(hall)) build(hall);
  }
  if (!built) {
    plat::FArray<std::string, 1> ops({plat::Bounds{1, MAX_CIF_OPERATORS}}, std::string(60, ' '));
    int n_ops = 0;
    at = first;
    read_operators(lines, at, last, n_ops, ops, 60);
    if (n_ops == 0 && !tried) {
      Set_Formats_Error(MSG_NO_SYMMETRY);
      return;
    }
    if (n_ops > 0) {
      group = symmetry::Space_Group_Type{};
      symmetry::Set_SpaceGroup("  ", group, &ops, n_ops, "GEN");
      built = !symmetry::Error_Flag && group.Multiplicity > 0;
    }
  }
  if (!built) {
    Set_Formats_Error(symmetry::Error_Flag ? std::string_view(symmetry::Error_Message)
                                           : MSG_NO_SYMMETRY);
    return;
  }

  // Completion of the sites.
  const float mult = std::max(1.0f, static_cast<float>(group.Multiplicity));
  for (int k = 1; k <= atoms.N_Atoms; ++k) {
    atoms::Atom_Type& a = atoms.Atoms(k);
    a.Multiplicity = symmetry::Site_Multiplicity(a.X, group);
    const float m = static_cast<float>(a.Multiplicity);
    // Turns a site occupancy into its share of the general position: a full site of multiplicity 4
    // in a group of 8 gets 0.5. An occupancy read as 0 falls under the floor and is set to that of
    // a full site, here also 0.5.
    const float o = a.Occupancy * m / mult;
    a.Occupancy = o >= OCC_FLOOR ? o : m / mult;
    const std::string marker = plat::fixed(a.Thermal_Kind, 5);
    if (marker == "aniso") {
      const std::string kind = plat::fixed(a.Aniso_Kind, 4);
      // The conversions are linear with positive factors: the deviations
      // go with the values.
      if (kind == "u_ij") {
        a.U = cell::Convert_U_To_Beta(a.U, cell);
        a.U_Sigma = cell::Convert_U_To_Beta(a.U_Sigma, cell);
      } else if (kind == "b_ij") {
        a.U = cell::Convert_B_To_Beta(a.U, cell);
        a.U_Sigma = cell::Convert_B_To_Beta(a.U_Sigma, cell);
      }
      a.Aniso_Kind = "beta";
    } else {
      // Ueq was set from whichever column was read, so a B given in the text comes back unchanged
      // but for rounding.
      a.Biso = EIGHT_PI2 * a.Ueq;
      a.Thermal_Kind = "isotr";
    }
  }
}

}  // namespace quarzel::formats
