/*
 * Writes a magnetic space group as a labelled text report, and a single operator as one line in
 * the notation of the rotation tables. The report joins two sources for each operator: the
 * geometric symbol is worked out from the stored symbol text, the coordinate and moment text from
 * the stored matrices. The single operator goes through a table search instead; the half searched
 * and the rows read afterwards depend on Hexagonal_Flag, which must match the axes of the matrix
 * before the call.
 */
#include "quarzel/symmetry/symmetry_magnetic_report.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/symmetry/symmetry_geometric.h"
#include "quarzel/symmetry/symmetry_magnetic_text.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace quarzel::symmetry {

namespace {

void line(int unit, std::string_view text) { plat::fio::write(unit, "(a)", {text}); }

std::string i_field(int v, int w) { return plat::fio::format("(i" + std::to_string(w) + ")", {v}); }

// Vectors 'first'.. 'last' (columns of v) two to a 100-character line.
void vector_list(int u, const plat::FArray<float, 2>& v, int first, int last, std::string_view label) {
  std::vector<std::string> lines;
  // An array that is not allocated counts as having no columns, and the loop stops at the columns
  // held, so a larger count shortens the list instead of reading past the end.
  const int stored = v.allocated() ? static_cast<int>(v.extent(2)) : 0;
  int i = 0;
  for (int k = first; k <= std::min(last, stored); ++k) {
    // The printed number counts entries, not columns: the centring list starts at column 2, which
    // is printed as 1.
    ++i;
    const FVec<float, 3> x{{v(1, k), v(2, k), v(3, k)}};
    std::string t(40, ' ');
    strings::Triplet_Fraction_Text(x, t);
    const std::string entry = plat::fixed(std::string(label) + i_field(i, 2) + "): " + std::string(plat::trimmed(t)), 50);
    // An odd entry opens a line and the even one after it fills the right half. With three
    // vectors, entries 1 and 2 go to offsets 0 and 50 of the first line and entry 3 opens a
    // second.
    if (i % 2 == 1) lines.push_back(std::string(100, ' '));
    lines.back().replace(i % 2 == 1 ? 0 : 50, 50, entry);
  }
  for (const auto& l : lines) line(u, l);
}

}  // namespace

void Write_Magnetic_SpaceGroup_Info(const magnetic::Magnetic_Space_Group_Type& g, std::optional<int> unit,
                                    std::optional<bool> full) {
  const int u = unit.value_or(6);
  auto field = [&](std::string_view head, std::string_view value) { line(u, std::string(head) + std::string(value)); };
  auto trim = [](std::string_view s) { return plat::trimmed(s); };
  line(u, "");
  line(u, "");
  line(u, "        Information on Magnetic Space Group: ");
  line(u, "        ------------------------------------ ");
  line(u, "");
  field(" =>              Shubnikov Number: ", i_field(g.Shubnikov_Number, 4));
  field(" =>                    BNS Number: ", trim(g.BNS_Number));
  field(" =>                     OG Number: ", trim(g.OG_Number));
  field(" =>                    BNS Symbol: ", trim(g.BNS_Symbol));
  field(" =>                     OG Symbol: ", trim(g.OG_Symbol));
  field(" =>        Type of Magnetic group: ", i_field(g.Magnetic_Type, 3));
  field(" =>           Parent group number: ", i_field(g.Parent_Number, 3));
  field(" =>           Parent group Symbol: ", trim(g.Parent_Symbol));
  field(" =>   Magnetic point group Symbol: ", trim(g.Magnetic_PG_Symbol));
  field(" =>    Transformation   to parent: ", trim(g.Trn_To_Parent));
  field(" =>    Transformation from parent: ", trim(g.Trn_From_Parent));
  field(" =>    Transformation to standard: ", trim(g.Trn_To_Standard));
  field(" =>  Transformation from standard: ", trim(g.Trn_From_Standard));
  field(" =>                Crystal system: ", plat::fixed(g.Crystal_System, 12));
  field(" =>                  Lattice type: ", plat::fixed(g.Lattice_Type, 3));
  field(" =>           Lattice type Symbol: ", plat::fixed(g.Lattice_Symbol, 4));
  // Column 1 is left out, in step with the list below that starts at column 2; max keeps
  // N_Centring = 0 from printing -1.
  field(" =>    Number of centring vectors: ", i_field(std::max(g.N_Centring - 1, 0), 3));
  field(" =>   Number of anti-translations: ", i_field(g.N_Anti_Centring, 3));
  field(" => Number of reduced set of S.O.: ", i_field(g.N_Reduced_Ops, 3));
  field(" =>         General Multiplicitiy: ", i_field(g.Multiplicity, 3));
  field(" =>                       Centred: ", i_field(g.Centred, 3));
  if (g.Centred == 1) {
    std::string t(40, ' ');
    strings::Triplet_Fraction_Text(g.Centre, t);
    field(" =>                     Centre at: ", trim(t));
  }
  field(" =>                Centrosymmetry: ", plat::fixed(g.Centrosymmetry, 80));
  field(" =>        Generators (exc. -1&L): ", i_field(g.N_Generators, 3));
  if (g.Magnetic_Type == 2) {
    line(u, "");
    line(u, " =>  This is a Paramagnetic Space Group: the number of cosets should be doubled with TimeReversal = +1");
  }
  if (g.N_Centring > 1) {
    field(" => Centring vectors:", i_field(g.N_Centring - 1, 3));
    vector_list(u, g.Centring_Vectors, 2, g.N_Centring, " => Latt(");
  }
  if (g.N_Anti_Centring > 0) {
    line(u, "");
    field(" => Anti-Centring vectors:", i_field(g.N_Anti_Centring, 3));
    vector_list(u, g.Anti_Centring_Vectors, 1, g.N_Anti_Centring, " => aLatt(");
  }
  const int c = full.value_or(false) ? g.Multiplicity : g.N_Reduced_Ops;
  line(u, "");
  // The heading follows the count, not full: a group whose reduced set already has Multiplicity
  // operators gets the heading for all of them even when full is false.
  line(u, c == g.Multiplicity ? " => List of all Symmetry Operators and Symmetry Symbols"
                              : " => Reduced set (no centring) of Symmetry Operators and Symmetry Symbols");
  line(u, "");
  // The loop reads the three arrays at the same k, so the shortest of them limits it, whatever the
  // counts in g say.
  const int held = std::min({static_cast<int>(g.Op_Symbols.size()), static_cast<int>(g.Ops.size()),
                             static_cast<int>(g.Mag_Ops.size())});
  for (int k = 1; k <= std::min(c, held); ++k) {
    plat::FMat<int, 3> r{};
    plat::FVec<float, 3> t{};
    Op_From_Text(plat::fixed(g.Op_Symbols(k), 40), 1, r, &t);
    std::string symbol(100, ' ');
    Op_Geometric_Symbol(r, t, symbol);
    // A negative phase puts a prime after the first word: "2 0,0,z" has its blank at offset 1 and
    // becomes "2' 0,0,z". A symbol without a blank stays unprimed.
    if (g.Mag_Ops(k).Phase < 0.0f) {
      std::string s = plat::adjustl(symbol);
      const std::size_t blank = s.find(' ');
      if (blank != std::string::npos) s = s.substr(0, blank) + "' " + s.substr(blank + 1);
      symbol = s;
    }
    std::string op(80, ' ');
    Magnetic_Op_Symbols(g.Ops(k).Rot, g.Mag_Ops(k).Rot, g.Ops(k).Tr, op, true);
    std::string l = " => SYMM(" + i_field(k, 3) + "): " + std::string(plat::trimmed(op));
    const std::string tail = "Symbol: " + std::string(plat::trimmed(symbol));
    // The symbol starts at character 60. Padding comes first because replace throws when its start
    // lies past the end of the string.
    if (l.size() < 59 + tail.size()) l.resize(59 + tail.size(), ' ');
    l.replace(59, tail.size(), tail);
    line(u, l);
  }
}

void Write_Magnetic_Phase_Ops(int unit, int n, const plat::FMat<int, 3>& r, const plat::FVec<float, 3>& t,
                              float phase, bool full) {
  Clear_Symmetry_Error();
  int s = 0;
  if (Hexagonal_Flag)
    Rotation_Table_Index(r, 25, 36, s);
  else
    Rotation_Table_Index(r, 1, 24, s);
  if (s == 0 || Error_Flag) return;
  std::string op(35, ' ');
  Op_To_Text(r, t, op);
  // Turns the signed index into a row, the negatives of the entries following the entries
  // themselves: 24 rows later for cubic axes, where s = -5 gives 5 + 24 = 29, and 12 rows later
  // for hexagonal ones, where s = -27 gives 27 - 24 + 12 = 15.
  const int p = Hexagonal_Flag ? std::abs(s) - 24 + (s < 0 ? 12 : 0) : std::abs(s) + (s < 0 ? 24 : 0);
  std::string seitz(40, ' ');
  Op_Jones_Seitz_Text(p, t, seitz);
  const std::string_view element = Hexagonal_Flag ? Symmetry_Element_Texts_Hexagonal(p) : Symmetry_Element_Texts_Cubic(p);
  const std::string_view number = Hexagonal_Flag ? Rotation_Numbers_Hexagonal(p) : Rotation_Numbers_Cubic(p);
  line(unit, i_field(n, 4) + " :: " + std::string(plat::trimmed(element)) + " :: " + std::string(plat::trimmed(number)) +
                 " :: " + std::string(plat::trimmed(op)) + " :: " + std::string(plat::trimmed(seitz)));
  if (full) {
    // Moment_Texts holds both halves in one table, the hexagonal rows after the 48 cubic ones, so
    // hexagonal row 15 is read at 63.
    const std::string moment =
        Hexagonal_Flag ? std::string(Moment_Texts(48 + p)) : std::string(Moment_Texts(p).substr(0, 13));
    line(unit, "      (" + i_field(n, 2) + "): " + moment + " MPhas: " + plat::fio::format("(f12.4)", {phase}));
  }
}

}  // namespace quarzel::symmetry
