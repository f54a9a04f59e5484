/*
 * Reads SHELX lines held in memory into a cell, a space group and an atom list. The Read_SHX_
 * functions share find_instruction, which returns the first matching line of a range, and most
 * move the caller's start line there. Read_SHX_Structure threads one such start line through them,
 * so instructions are looked for in the order CELL, ZERR, LATT, SYMM, SFAC, FVAR and one standing
 * earlier than that is missed. Atoms come last because they need the species for their symbols,
 * the free variables for their occupancies and the cell for their Ueq.
 */
#include "quarzel/formats/formats_shx.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/formats/formats_state.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/math/strings_state.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/cell_adp.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_site.h"

namespace quarzel::formats {

namespace {

constexpr int LINE_BUFFER = 80;
constexpr int ATOM_WORDS = 15;
constexpr int WORD_LENGTH = 30;
constexpr int GENERATOR_LENGTH = 60;
constexpr int NUMBER_ROOM = 20;
constexpr float EIGHT_PI2 = 78.95683f;

// The instructions of SHELX files (first four characters of the first word):
// a line that begins with one of them is never an atom.
constexpr std::string_view INSTRUCTIONS[] = {
    "ABIN", "ACTA", "AFIX", "ANIS", "ANSC", "ANSR", "BASF", "BIND", "BLOC", "BOND", "BUMP",
    "CELL", "CGLS", "CHIV", "CONF", "CONN", "DAMP", "DANG", "DEFS", "DELU", "DFIX", "DISP",
    "EADP", "END",  "EQIV", "EXTI", "EXYZ", "FEND", "FLAT", "FMAP", "FRAG", "FREE", "FVAR",
    "GRID", "HFIX", "HKLF", "HOPE", "HTAB", "ISOR", "LATT", "LAUE", "LIST", "L.S.", "MERG",
    "MOLE", "MORE", "MOVE", "MPLA", "NCSY", "NEUT", "OMIT", "PART", "PLAN", "PRIG", "REM",
    "RESI", "RIGU", "RTAB", "SADI", "SAME", "SFAC", "SHEL", "SIMU", "SIZE", "SPEC", "STIR",
    "SUMP", "SWAT", "SYMM", "TEMP", "TITL", "TWIN", "TWST", "UNIT", "WGHT", "WIGL", "WPDB",
    "XNPD", "ZERR", "BEDE", "LONE", "ANIV", "DELT", "TIME", "PATS", "FIND", "MIND",
    "NTRY", "TREF", "INIT", "PHAN", "ESEL", "EGEN", "PSMF", "SPIN", "TEXP", "VECT", "SPEC"};

// First word of a line in upper case, cut at "_" (residue suffixes) and to
// four characters.
std::string instruction_of(std::string_view line) {
  // The suffix is cut before the length is tested: "SADI_CCF3" gives "SADI", while "TITLE" gives
  // an empty word that matches no key.
  const std::string s = plat::adjustl(line);
  std::string word = s.substr(0, std::min(s.find(' '), s.size()));
  word = word.substr(0, std::min(word.find('_'), word.size()));
  if (word.size() > 4) return {};  // longer words are labels or numbers
  return strings::Uppercase_Copy(word);
}

bool is_instruction(std::string_view word) {
  return !word.empty() &&
         std::find(std::begin(INSTRUCTIONS), std::end(INSTRUCTIONS), word) != std::end(INSTRUCTIONS);
}

// The first line of first..last (within the array) whose first word is key;
// rest = the line after that word.  0 when none.
int find_instruction(const plat::FArray<std::string, 1>& lines, int first, int last,
                     std::string_view key, std::string& rest) {
  // Cleared first, so a failed search hands back an empty rest; Read_SHX_Title relies on this for
  // a blank title.
  rest.clear();
  const long lo = lines.lbound();
  first = std::max(first, 1);
  last = std::min<long>(last, lines.extent());
  for (int i = first; i <= last; ++i) {
    const std::string& line = lines(lo + i - 1);
    if (instruction_of(line) != key) continue;
    const std::string s = plat::adjustl(line);
    const std::size_t w = s.find(' ');
    rest = w == std::string::npos ? std::string() : plat::adjustl(std::string_view(s).substr(w));
    return i;
  }
  return 0;
}

const std::string& line_at(const plat::FArray<std::string, 1>& lines, int i) {
  return lines(lines.lbound() + i - 1);
}

// The numbers of text: count of them, or -1 when a word is no finite number.
int numbers_of(std::string_view text, plat::FArray<float, 1>& reals, plat::FArray<int, 1>& ints) {
  // Both arrays are rebuilt on each call, so callers may pass them empty and index the results
  // from 1.
  reals = plat::FArray<float, 1>(NUMBER_ROOM);
  ints = plat::FArray<int, 1>(NUMBER_ROOM);
  int count = 0;
  strings::GETNUM(text, reals, ints, count);
  // -1 equals no real count, so callers' tests such as "== 7" reject bad text and a wrong count
  // alike, and a loop up to -1 does nothing.
  if (strings::Error_Flag) return -1;
  for (int k = 1; k <= count; ++k)
    if (!std::isfinite(reals(k))) return -1;
  return count;
}

// One word read as exactly one finite number.
bool word_number(std::string_view word, float& value, int* integer = nullptr) {
  // On failure value and integer keep what they held.
  plat::FArray<float, 1> r;
  plat::FArray<int, 1> n;
  if (numbers_of(word, r, n) != 1) return false;
  value = r(1);
  if (integer) *integer = n(1);
  return true;
}

// The symbol is stored padded to two characters, so it is trimmed before the comparison.
bool is_hydrogen(const atoms::Atom_Type& atom) {
  return strings::Uppercase_Copy(plat::trimmed(atom.Chemical_Symbol)) == "H";
}

// The logical line starting at line i: continuation lines (the previous one
// ending in a lone "=") are joined, each physical line cut to 80
// characters.  next = the line after the last one used.
std::string logical_line(const plat::FArray<std::string, 1>& lines, int i, bool& joined, int& next) {
  const int n = static_cast<int>(lines.extent());
  // The cut to 80 comes before the search for "=", so one beyond column 80 continues nothing.
  std::string text(plat::trimmed(plat::fixed(line_at(lines, i), LINE_BUFFER)));
  joined = false;
  next = i + 1;
  while (next <= n) {
    const std::size_t len = plat::len_trim(text);
    // The "=" must stand alone: "0.05 =" continues on the next line, "0.05=" does not. The test
    // runs again on the joined text, so several lines can be chained.
    if (len == 0 || text[len - 1] != '=' || (len > 1 && text[len - 2] != ' ')) break;
    text = std::string(plat::trimmed(text.substr(0, len - 1))) + " " +
           std::string(plat::trimmed(plat::fixed(line_at(lines, next), LINE_BUFFER)));
    joined = true;
    ++next;
  }
  return text;
}

}  // namespace

void Read_SHX_Cell(const plat::FArray<std::string, 1>& lines, int& n_start, int n_end,
                   plat::FVec<float, 6>& cell, plat::FVec<float, 6>* sigmas, float* wavelength,
                   int* z) {
  cell = {};
  if (sigmas) *sigmas = {};
  if (wavelength) *wavelength = 0.0f;
  if (z) *z = 0;
  plat::FArray<float, 1> r;
  plat::FArray<int, 1> n;
  std::string rest;
  // The start line moves to CELL even when its numbers are then refused; without a CELL line it
  // stays where it was.
  const int ic = find_instruction(lines, n_start, n_end, "CELL", rest);
  if (ic > 0) {
    n_start = ic;
    if (numbers_of(rest, r, n) == 7) {
      if (wavelength) *wavelength = r(1);
      // The wavelength comes first, so the six constants are numbers 2 to 7.
      for (int k = 1; k <= 6; ++k) cell(k) = r(k + 1);
    }
  }
  // A caller that wants neither deviations nor Z leaves the start line at CELL, as ZERR is not
  // searched.
  if (!sigmas && !z) return;
  const int iz = find_instruction(lines, n_start, n_end, "ZERR", rest);
  if (iz == 0) return;
  n_start = iz;
  if (numbers_of(rest, r, n) != 7) return;
  if (z) *z = n(1);
  if (sigmas)
    for (int k = 1; k <= 6; ++k) (*sigmas)(k) = r(k + 1);
}

void Read_SHX_Species(const plat::FArray<std::string, 1>& lines, int& n_start, int n_end,
                      int& n, plat::FArray<std::string, 1>& symbols,
                      plat::FArray<float, 1>* counts) {
  n = 0;
  // The length of the first element is used for all symbols, so the caller must hand in strings
  // already sized; empty ones would cut each symbol to nothing.
  const std::size_t len = symbols.size() ? symbols(symbols.lbound()).size() : 0;
  symbols.fill(std::string(len, ' '));
  if (counts) counts->fill(0.0f);
  std::string rest;
  const int is = find_instruction(lines, n_start, n_end, "SFAC", rest);
  if (is > 0) {
    n_start = is;
    plat::FArray<std::string, 1> words({plat::Bounds{1, MAX_SHX_GENERATORS}}, std::string(WORD_LENGTH, ' '));
    int nw = 0;
    if (!plat::is_blank(rest)) strings::Split_Quoted_Words(rest, words, nw);
    // Limits the count to both arrays, so n never exceeds the symbols stored.
    nw = std::min<int>({nw, static_cast<int>(words.extent()), static_cast<int>(symbols.extent())});
    for (int k = 1; k <= nw; ++k)
      symbols(symbols.lbound() + k - 1) = plat::fixed(words(k), len);
    n = nw;
  }
  if (!counts) return;
  const int iu = find_instruction(lines, n_start, n_end, "UNIT", rest);
  if (iu == 0) return;
  n_start = iu;
  plat::FArray<float, 1> r;
  plat::FArray<int, 1> ni;
  const int c = numbers_of(rest, r, ni);
  // When a word of UNIT is no number c is -1, the loop is skipped and all counts stay zero.
  for (int k = 1; k <= std::min<int>(c, static_cast<int>(counts->extent())); ++k)
    (*counts)(counts->lbound() + k - 1) = r(k);
}

void Read_SHX_Free_Variables(const plat::FArray<std::string, 1>& lines, int& n_start, int n_end,
                             int& n, plat::FArray<float, 1>& values) {
  values.fill(1.0f);
  n = 1;
  std::string rest;
  const int iv = find_instruction(lines, n_start, n_end, "FVAR", rest);
  if (iv == 0) return;
  n_start = iv;
  plat::FArray<float, 1> r;
  plat::FArray<int, 1> ni;
  const int c = numbers_of(rest, r, ni);
  // An empty FVAR line and one with an unreadable word both keep the defaults set above.
  if (c < 1) return;
  // Once numbers were read, places after the last one hold 0, not the default 1.
  values.fill(0.0f);
  n = std::min<int>(c, static_cast<int>(values.extent()));
  for (int k = 1; k <= n; ++k) values(values.lbound() + k - 1) = r(k);
}

void Read_SHX_Lattice(const plat::FArray<std::string, 1>& lines, int& n_start, int n_end,
                      int& code) {
  // The default 1 is a primitive lattice with an inversion centre, which Read_SHX_Structure turns
  // into the operator -X,-Y,-Z.
  code = 1;
  std::string rest;
  const int il = find_instruction(lines, n_start, n_end, "LATT", rest);
  if (il == 0) return;
  n_start = il;
  plat::FArray<float, 1> r;
  plat::FArray<int, 1> ni;
  if (numbers_of(rest, r, ni) == 1) code = ni(1);
}

void Read_SHX_Symmetry(const plat::FArray<std::string, 1>& lines, int& n_start, int n_end,
                       int& n, plat::FArray<std::string, 1>& texts) {
  n = 0;
  const std::size_t len = texts.size() ? texts(texts.lbound()).size() : 0;
  texts.fill(std::string(len, ' '));
  std::string rest;
  // A separate cursor, so n_start stays unchanged when there is no SYMM line.
  int from = n_start;
  for (;;) {
    const int is = find_instruction(lines, from, n_end, "SYMM", rest);
    if (is == 0) break;
    // Texts beyond the array's room are dropped, but the scan goes on so that n_start still passes
    // the last SYMM line.
    if (n < texts.extent())
      texts(texts.lbound() + n++) = plat::fixed(plat::fixed(rest, LINE_BUFFER), len);
    from = is + 1;
    n_start = from;
  }
}

void Read_SHX_Title(const plat::FArray<std::string, 1>& lines, int& n_start, int n_end,
                    std::string& title) {
  std::string rest;
  const int it = find_instruction(lines, n_start, n_end, "TITL", rest);
  if (it > 0) n_start = it;
  plat::assign(title, rest);
}

// Works in two passes. The first collects the lines that parse as atoms, with their numbers as
// written; the second decodes coordinates, occupancies and riding Uiso values in list order, since
// a riding atom needs the finished Ueq of an earlier one. Lines that do not fit are skipped
// without an error.
void Read_SHX_Atoms(const plat::FArray<std::string, 1>& lines, int n_start, int n_end,
                    int n_fvar, const plat::FArray<float, 1>& fvar,
                    const plat::FArray<std::string, 1>& species, const cell::Cell_Type& cell,
                    atoms::Atom_List_Type& atoms) {
  atoms::Free_Atom_List(atoms);
  const int n_lines = static_cast<int>(lines.extent());
  n_start = std::max(n_start, 1);
  n_end = std::min(n_end, n_lines);
  if (n_end < n_start) return;

  std::vector<atoms::Atom_Type> found;
  plat::FArray<std::string, 1> words({plat::Bounds{1, ATOM_WORDS}}, std::string(WORD_LENGTH, ' '));
  plat::FArray<float, 1> v(11);
  for (int i = n_start; i <= n_end;) {
    // The key comes from the physical line, before any joining, so END or HKLF stops the scan at
    // once.
    const std::string key = instruction_of(plat::fixed(line_at(lines, i), LINE_BUFFER));
    if (key == "END" || key == "HKLF") break;
    bool joined = false;
    int next = i + 1;
    const std::string text = logical_line(lines, i, joined, next);
    const int here = i;
    // Advanced before any continue below, so a skipped line cannot stall the loop and the
    // continuation lines of an instruction are not tried as atoms.
    i = next;
    if (plat::is_blank(text) || is_instruction(key)) continue;

    int nw = 0;
    strings::Split_Quoted_Words(text, words, nw);
    if (strings::Error_Flag) continue;
    // The word count decides the layout: 5 ends at z, 6 adds the occupancy, 7 adds Uiso, 8 has one
    // more word that is not read, 9 holds U11 and U22 only, and 12 holds all six U values. 0 means
    // no atom.
    int last_number = 0;
    switch (nw) {
      case 5: last_number = 5; break;
      case 6: last_number = 6; break;
      case 7: case 8: last_number = 7; break;
      case 9: last_number = joined ? 0 : 8; break;
      case 12: last_number = 12; break;
      default: break;
    }
    if (last_number == 0) continue;
    int sfac = 0;
    // Word k goes to v(k-1): v(1) is the species index, v(2) to v(4) are x, y, z, v(5) is the
    // occupancy and v(6) onwards the U values.
    bool ok = word_number(words(2), v(1), &sfac);
    for (int k = 3; ok && k <= last_number; ++k) ok = word_number(words(k), v(k - 1));
    if (!ok) continue;

    atoms::Atom_Type atom;
    atoms::Init_Atom_Record(atom);
    if (nw == 9) {
      // U11 and U22 on this line, U33 U23 U13 U12 alone on the next.
      if (here >= n_lines) continue;
      plat::FArray<float, 1> r;
      plat::FArray<int, 1> ni;
      if (numbers_of(line_at(lines, here + 1), r, ni) != 4) continue;
      // The file gives U33 U23 U13 U12 but atom.U is ordered 11, 22, 33, 12, 13, 23, so the last
      // three are taken in reverse.
      atom.U = {v(6), v(7), r(1), r(4), r(3), r(2)};
      atom.Thermal_Kind = "aniso";
    } else if (nw == 12) {
      // Same reordering as for the split form: v(9), v(10), v(11) are U23, U13, U12.
      atom.U = {v(6), v(7), v(8), v(11), v(10), v(9)};
      atom.Thermal_Kind = "aniso";
    } else if (last_number == 7) {
      atom.Ueq = v(6);
      atom.Thermal_Kind = "isotr";
    }
    plat::assign(atom.Label, plat::cols(plat::fixed(words(1), 4), 1, 4));
    // An index outside the species array leaves the symbol blank; the atom is still kept.
    std::string symbol(2, ' ');
    if (sfac >= 1 && sfac <= species.extent())
      symbol = plat::fixed(species(species.lbound() + sfac - 1), 2);
    // Normalises the case, so "CL" and "cl" both become "Cl".
    atom.Chemical_Symbol = strings::Uppercase_Copy(symbol.substr(0, 1)) +
                           strings::Lowercase_Copy(symbol.substr(1, 1));
    atom.X = {v(2), v(3), v(4)};
    // With five words v(5) is left over from an earlier line, so the occupancy from
    // Init_Atom_Record stands.
    if (last_number >= 6) atom.Occupancy = v(5);
    atom.Aniso_Kind = "u_ij";
    found.push_back(atom);
  }

  atoms::Allocate_Atom_List(static_cast<int>(found.size()), atoms);
  for (int k = 1; k <= atoms.N_Atoms; ++k) atoms.Atoms(k) = found[k - 1];

  // Must run upwards: the search for a riding atom's parent goes back to atoms whose Ueq this loop
  // has already settled.
  for (int k = 1; k <= atoms.N_Atoms; ++k) {
    atoms::Atom_Type& a = atoms.Atoms(k);
    // SHELX adds 10 to a parameter to hold it fixed, so 10.25 means x = 0.25.
    for (int j = 1; j <= 3; ++j)
      if (a.X(j) >= 10.0f) a.X(j) -= 10.0f;
    const float code = std::fabs(a.Occupancy);
    if (code > 10.0f) {
      // A fixed occupancy: 10.5 becomes 0.5.
      if (a.Occupancy > 10.0f && a.Occupancy < 20.0f) {
        a.Occupancy -= 10.0f;
      } else {
        // Tens digit m names the free variable; m starts at 2 because the first FVAR value is the
        // overall scale. With fvar(2) = 0.6, 21.0 gives 1 * 0.6 = 0.6 and -21.0 gives 1 * (1 -
        // 0.6) = 0.4. A code whose variable was not read stays as it is.
        for (int m = 2; m <= std::min<int>(n_fvar, static_cast<int>(fvar.extent())); ++m) {
          if (!(code > 10.0f * m && code < 10.0f * (m + 1))) continue;
          const float p = code - 10.0f * m;
          const float fv = fvar(fvar.lbound() + m - 1);
          a.Occupancy = a.Occupancy > 0.0f ? p * fv : p * (1.0f - fv);
          break;
        }
      }
    }
    // Anisotropic atoms get their Ueq here already, as later hydrogens may ride on it. A Uiso from
    // -0.5 to -5 is a multiplier instead of a value.
    if (a.Thermal_Kind == "aniso") {
      a.Ueq = cell::U_Equiv_From_Uij(cell, a.U);
      a.Biso = EIGHT_PI2 * a.Ueq;
    } else if (a.Ueq < 0.0f && -a.Ueq >= 0.5f && -a.Ueq <= 5.0f && k > 1) {
      // Riding atom: a multiple of the Ueq of the last atom that is no hydrogen.
      for (int j = k - 1; j >= 1; --j) {
        // Hydrogens are passed over, so all three of a methyl group ride on its carbon and not on
        // each other.
        if (is_hydrogen(atoms.Atoms(j))) continue;
        // A Uiso of -1.2 after an atom with Ueq 0.05 gives 0.06.
        a.Ueq = -a.Ueq * atoms.Atoms(j).Ueq;
        a.Biso = EIGHT_PI2 * a.Ueq;
        break;
      }
    }
  }
}

void Read_SHX_Structure(const plat::FArray<std::string, 1>& lines, int n_lines,
                        cell::Cell_Type& cell, symmetry::Space_Group_Type& group,
                        atoms::Atom_List_Type& atoms, std::optional<std::string_view> frame) {
  atoms::Free_Atom_List(atoms);
  group = symmetry::Space_Group_Type{};
  // Clamped to the array, so a count that is too large or negative cannot lead outside it.
  n_lines = std::max(0, std::min<int>(n_lines, static_cast<int>(lines.extent())));

  // The shared start line: each reader below moves it on, so the order of these calls matters.
  int start = 1;
  plat::FVec<float, 6> constants{}, sigmas{};
  // Asking for the deviations makes the reader go on to ZERR. Without a usable CELL line the
  // constants are zero and are still passed on to Set_Cell_Metrics.
  Read_SHX_Cell(lines, start, n_lines, constants, &sigmas);
  cell::Set_Cell_Metrics({constants(1), constants(2), constants(3)},
                         {constants(4), constants(5), constants(6)}, cell, frame.value_or("A"),
                         plat::FVec<float, 3>{sigmas(1), sigmas(2), sigmas(3)},
                         plat::FVec<float, 3>{sigmas(4), sigmas(5), sigmas(6)});

  int code = 1;
  Read_SHX_Lattice(lines, start, n_lines, code);

  // Lattice operators after the SYMM texts, which get the room left.
  std::vector<std::string_view> lattice;
  // The sign of the code tells only of the centre: positive means an inversion centre at the
  // origin.
  if (code > 0) lattice.push_back("-X,-Y,-Z");
  // The size of the code picks the centring translations. Widening to long comes before the
  // negation, since the lowest int has no positive counterpart in int.
  switch (code < 0 ? -static_cast<long>(code) : code) {
    case 2: lattice.push_back("X+1/2,Y+1/2,Z+1/2"); break;
    case 3: lattice.insert(lattice.end(), {"X+2/3,Y+1/3,Z+1/3", "X+1/3,Y+2/3,Z+2/3"}); break;
    case 4:
      lattice.insert(lattice.end(), {"X,Y+1/2,Z+1/2", "X+1/2,Y,Z+1/2", "X+1/2,Y+1/2,Z"});
      break;
    case 5: lattice.push_back("X,Y+1/2,Z+1/2"); break;
    case 6: lattice.push_back("X+1/2,Y,Z+1/2"); break;
    case 7: lattice.push_back("X+1/2,Y+1/2,Z"); break;
    default: break;
  }
  // Keeps the total within MAX_SHX_GENERATORS: LATT 4 needs the inversion and three translations,
  // leaving 192 - 4 = 188 places for SYMM.
  const int room = MAX_SHX_GENERATORS - static_cast<int>(lattice.size());
  plat::FArray<std::string, 1> symm({plat::Bounds{1, room}}, std::string(GENERATOR_LENGTH, ' '));
  int nsymm = 0;
  Read_SHX_Symmetry(lines, start, n_lines, nsymm, symm);
  plat::FArray<std::string, 1> gens({plat::Bounds{1, MAX_SHX_GENERATORS}}, std::string(GENERATOR_LENGTH, ' '));
  int ngen = 0;
  for (int k = 1; k <= nsymm; ++k) gens(++ngen) = symm(k);
  for (std::string_view t : lattice) gens(++ngen) = plat::fixed(t, GENERATOR_LENGTH);
  // The symbol is blank because the group is built from the generators alone.
  symmetry::Set_SpaceGroup(" ", group, &gens, ngen, "gen");

  // The two blanks set the symbol length that Read_SHX_Species takes from the first element.
  plat::FArray<std::string, 1> species({plat::Bounds{1, MAX_SHX_SPECIES}}, std::string(2, ' '));
  int nspecies = 0;
  Read_SHX_Species(lines, start, n_lines, nspecies, species);

  plat::FArray<float, 1> fvar({plat::Bounds{1, MAX_SHX_FREE_VARIABLES}}, 1.0f);
  int nfvar = 1;
  Read_SHX_Free_Variables(lines, start, n_lines, nfvar, fvar);

  Read_SHX_Atoms(lines, start, n_lines, nfvar, fvar, species, cell, atoms);
  // This is the flag of the formats module, not strings::Error_Flag. When it is set, atoms keep
  // their U values and get no multiplicity.
  if (Error_Flag) return;

  for (int k = 1; k <= atoms.N_Atoms; ++k) {
    atoms::Atom_Type& a = atoms.Atoms(k);
    // Needs the coordinates with the added 10 already removed, as Read_SHX_Atoms leaves them.
    a.Multiplicity = symmetry::Site_Multiplicity(a.X, group);
    if (a.Thermal_Kind == "isotr") {
      // Read_SHX_Atoms sets Biso for riding atoms but not for a plain Uiso, so it is worked out
      // here for both.
      a.Biso = EIGHT_PI2 * a.Ueq;
    } else if (a.Thermal_Kind == "aniso") {
      // Ueq has to be taken before a.U is overwritten with beta values.
      a.Ueq = cell::U_Equiv_From_Uij(cell, a.U);
      a.Biso = EIGHT_PI2 * a.Ueq;
      const std::string kind(plat::trimmed(a.Aniso_Kind));
      if (kind == "u_ij") a.U = cell::Convert_U_To_Beta(a.U, cell);
      else if (kind == "b_ij") a.U = cell::Convert_B_To_Beta(a.U, cell);
      a.Aniso_Kind = "beta";
    } else {
      // Atoms given without any U value get Ueq 0.05, and Biso is 78.95683 * 0.05 = 3.9478.
      a.Ueq = 0.05f;
      a.Biso = 3.9478416f;
      a.Thermal_Kind = "isotr";
    }
  }
}

}  // namespace quarzel::formats
