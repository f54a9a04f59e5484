/*
 * Turns the lines of a PCR file into a cell, a space group and an atom list. The declared number
 * of phases and their start lines give the range of the requested phase, and cell, group and atoms
 * are each searched for from the top of that range. Atoms come last because their site
 * multiplicity is computed with the group. The phase count and the phase starts take the line
 * width as an argument, so other callers can apply the same rules to shorter lines. A failure sets
 * the error state and returns, leaving in place what was read before it.
 */
#include "quarzel/formats/formats_pcr_phase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/ftext.h"
#include "quarzel/formats/formats_lines.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_site.h"

namespace quarzel::formats {

namespace {

constexpr int MAX_NUMBERS = 30;
constexpr std::string_view MSG_NO_PHASE =
    " No Phase information was found in this PCR file. Please, check it! ";
constexpr std::string_view MSG_LOCATE = " Locating Phases failed in this PCR. Please, check it!";
constexpr std::string_view MSG_CELL = " => Problems reading Cell Parameters on PCR file ";
constexpr std::string_view MSG_GROUP = " => Problems reading Space group on PCR file ";

using Lines = plat::FArray<std::string, 1>;

// The cut to `width` comes before the shift to the left, so text beyond that column stays out of
// sight even on an indented line.
std::string copy_of(const Lines& lines, int i, int width) {
  return plat::adjustl(plat::fixed(lines(i), static_cast<std::size_t>(width)));
}
bool comment(const std::string& s) { return !s.empty() && s[0] == '!'; }
// Looks at one character only, which is enough for the left-adjusted text of copy_of.
bool blank(const std::string& s) { return s.empty() || s[0] == ' '; }
bool has(std::string_view s, std::string_view key) { return s.find(key) != std::string_view::npos; }

struct Numbers {
  plat::FArray<float, 1> r{MAX_NUMBERS};
  plat::FArray<int, 1> n{MAX_NUMBERS};
  int count = 0;
};

// The numbers of text (GETNUM); values that are not finite end the list.
Numbers numbers_of(std::string_view text) {
  Numbers x;
  if (plat::is_blank(text)) return x;
  strings::GETNUM(text, x.r, x.n, x.count);
  // Holds the count to the array size, so that callers may index r and n up to count.
  x.count = std::min(x.count, MAX_NUMBERS);
  for (int k = 1; k <= x.count; ++k)
    if (!std::isfinite(x.r(k))) {
      x.count = k - 1;
      break;
    }
  return x;
}

// Text cut before a "#" that is not its first character.
std::string cut_hash(const std::string& s) {
  const std::size_t h = s.find('#', 1);
  return h == std::string::npos ? s : s.substr(0, h);
}

}  // namespace

// The whole text is searched for "NPATT " first, because that line decides which of two layouts
// applies. Without it a value line "0 7 2 5" has four numbers and declares 2 phases, while a line
// of three numbers is passed over.
int PCR_Declared_Phases(const Lines& lines, int nlines, int width) {
  nlines = std::min(nlines, static_cast<int>(lines.extent()));
  bool npatt = false;
  for (int i = 1; i <= nlines && !npatt; ++i) {
    const std::string s = copy_of(lines, i, width);
    npatt = !comment(s) && !blank(s) && has(s, "NPATT ");
  }
  if (npatt) {
    // Stops one line short because line i + 1 is read. A "!Nph" line followed by fewer than two
    // numbers is passed over and the search goes on.
    for (int i = 1; i < nlines; ++i) {
      if (copy_of(lines, i, width).substr(0, 4) != "!Nph") continue;
      const Numbers x = numbers_of(copy_of(lines, i + 1, width));
      if (x.count > 1) return x.n(1);
    }
    return 0;
  }
  for (int i = 2; i <= nlines; ++i) {
    const std::string s = copy_of(lines, i, width);
    if (comment(s) || blank(s)) continue;
    const Numbers x = numbers_of(s);
    if (x.count > 3) return x.n(3);
  }
  return 0;
}

std::vector<int> PCR_Phase_Starts(const Lines& lines, int nlines, int width, int declared) {
  nlines = std::min(nlines, static_cast<int>(lines.extent()));
  std::vector<int> starts;
  bool searching = true;
  for (int i = 1; i <= nlines && static_cast<int>(starts.size()) < declared; ++i) {
    const std::string s = copy_of(lines, i, width);
    if (searching) {
      if (has(s, "Data for PHASE")) searching = false;
    } else if (!comment(s)) {
      starts.push_back(i);
      searching = true;
    }
  }
  return starts;
}

void Read_PCR_Phase(const Lines& lines, int nlines, cell::Cell_Type& cell,
                    symmetry::Space_Group_Type& group, atoms::Atom_List_Type& atoms,
                    std::optional<std::string_view> frame, std::optional<int> phase) {
  constexpr int W = STRUCTURE_LINE_LENGTH;
  atoms::Free_Atom_List(atoms);
  atoms.N_Atoms = 0;
  group = symmetry::Space_Group_Type{};
  nlines = std::max(0, std::min(nlines, static_cast<int>(lines.extent())));

  const int declared = PCR_Declared_Phases(lines, nlines, W);
  if (declared <= 0) {
    Set_Formats_Error(MSG_NO_PHASE);
    return;
  }
  const std::vector<int> starts = PCR_Phase_Starts(lines, nlines, W, declared);
  if (static_cast<int>(starts.size()) < declared) {
    Set_Formats_Error(MSG_LOCATE);
    return;
  }
  const int p = phase.value_or(1);
  int first = nlines, last = nlines;
  if (p >= 1 && p <= declared) {
    first = starts[static_cast<std::size_t>(p - 1)];
    last = p < declared ? starts[static_cast<std::size_t>(p)] : nlines;
  }
  auto line = [&](int i) { return copy_of(lines, i, W); };
  // First non-comment, non-blank line from `from`; 0 when none.
  auto value_line = [&](int from) {
    for (int i = from; i <= last; ++i) {
      const std::string s = line(i);
      if (!comment(s) && !blank(s)) return i;
    }
    return 0;
  };

  // Cell.
  for (int i = first; i <= last; ++i) {
    // Comment lines are not skipped here, because the marker may stand in one.
    const std::string s = line(i);
    if (!has(s, "alpha") || !has(s, "gamma")) continue;
    const int v = value_line(i + 1);
    if (v > 0) {
      const Numbers x = numbers_of(cut_hash(line(v)));
      // Exactly six are needed; a value that is not finite shortens the list and so fails here as
      // well.
      if (x.count != 6) {
        Set_Formats_Error(MSG_CELL);
        return;
      }
      cell::Set_Cell_Metrics({x.r(1), x.r(2), x.r(3)}, {x.r(4), x.r(5), x.r(6)}, cell, frame);
    }
    break;
  }

  // Space group.
  for (int i = first; i <= last; ++i) {
    const std::string s = line(i);
    if (comment(s) || blank(s)) continue;
    const std::size_t m = s.find("<--Space");
    if (m == std::string::npos) continue;
    // The symbol is the text to the left of the marker, so "P 21/c  <--Space group symbol" gives
    // "P 21/c".
    const std::string symbol = plat::fixed(plat::adjustl(s.substr(0, m)), 20);
    if (plat::is_blank(symbol)) {
      Set_Formats_Error(MSG_GROUP);
      return;
    }
    symmetry::Set_SpaceGroup(plat::trimmed(symbol), group);
    break;
  }

  // Number of atoms; never more records than the phase has lines.
  int nat = 0;
  for (int i = first; i <= last; ++i) {
    if (line(i).substr(0, 4) != "!Nat") continue;
    const int v = value_line(i + 1);
    if (v > 0) {
      const Numbers x = numbers_of(line(v).substr(0, 5));
      if (x.count >= 1) nat = x.n(1);
    }
    break;
  }
  // A phase without atoms is no error: the list stays empty.
  if (nat < 1) return;
  int head = 0;
  for (int i = first; i <= last && head == 0; ++i) {
    const std::string s = line(i);
    if (has(s, "!Atom") && has(s, "Typ")) head = i;
  }
  if (head == 0) return;
  atoms::Atom_List_Type work;
  atoms::Allocate_Atom_List(std::min(nat, last - head), work);
  if (work.N_Atoms <= 0) return;

  int k = 0;
  int skip = 0;  // value lines still to pass over
  // Copies the k filled records into a list of exactly that size, so that unused records of work
  // do not reach the caller.
  auto finish = [&]() {
    if (k > 0) {
      atoms::Allocate_Atom_List(k, atoms);
      for (int j = 1; j <= k; ++j) atoms.Atoms(j) = work.Atoms(j);
    }
    atoms::Free_Atom_List(work);
  };
  for (int i = head + 1; i <= last; ++i) {
    std::string s = line(i);
    // Tested before the skip counter, so comment and blank lines do not use up a skip.
    if (comment(s) || blank(s)) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    s = cut_hash(s);
    if (k >= work.N_Atoms) break;
    atoms::Atom_Type& a = work.Atoms(++k);
    std::size_t e1 = s.find(' ');
    if (e1 == std::string::npos) e1 = s.size();
    a.Label = plat::fixed(s.substr(0, e1), 20);
    const std::string rest1 = plat::adjustl(std::string_view(s).substr(e1));
    std::size_t e2 = rest1.find(' ');
    if (e2 == std::string::npos) e2 = rest1.size();
    const std::string species_word = rest1.substr(0, e2);
    const std::string species = plat::fixed(species_word, 2);
    // The two-character cut turns "FE3+" into "Fe", and the padding turns "O" into "O" and a
    // blank.
    a.Chemical_Symbol = std::string{plat::upper(species[0]), plat::lower(species[1])};
    const Numbers x = numbers_of(std::string_view(rest1).substr(e2));
    // Gives the record back for the next atom. A line of six anisotropic values ends here too: its
    // first two numbers are taken as label and species, four are left, and the codes line after it
    // is skipped.
    if (x.count < 5) {
      --k;
      skip = 1;
      continue;
    }
    a.X = {x.r(1), x.r(2), x.r(3)};
    a.Multiplicity = symmetry::Site_Multiplicity(a.X, group);
    a.Biso = x.r(4);
    a.Occupancy = x.r(5);
    a.Thermal_Kind = "isotr";
    a.Aniso_Kind = "beta";
    if (x.count >= 8 && x.n(8) == 2) {
      a.Thermal_Kind = "aniso";
      // Counts lines of the file, comments included, so the atom line, its codes line and the six
      // values must follow each other directly.
      if (i + 2 <= nlines) {
        const Numbers b = numbers_of(cut_hash(line(i + 2)));
        for (int j = 1; j <= std::min(b.count, 6); ++j) a.U(j) = b.r(j);
      }
    }
    if (k == nat) break;
    // The codes line; an atom with form-factor parameters (N_t 4 or 5, either
    // sign) has two more value lines, each with its codes line, and a SASH
    // atom its object and terms lines: none of them is an atom.
    skip = 1;
    // Makes 5 value lines to pass over in all, or 7 for SASH.
    if (x.count >= 8 && (std::abs(x.n(8)) == 4 || std::abs(x.n(8)) == 5))
      skip += species_word == "SASH" ? 6 : 4;
  }
  finish();
}

}  // namespace quarzel::formats
