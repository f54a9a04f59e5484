/*
 * Prints space-group data as readable listings, moves a group to and from unformatted records, and
 * builds operator multiplication tables and short symmetry codes. The listings compose each line
 * as text and send it through one output helper; operators and centring vectors are first laid out
 * in a two-column buffer. Writing and reading a record share a single template that fixes the item
 * order, with a writer or reader object doing the transfer, so the two directions cannot drift
 * apart. The table relies on the products of the listed operators being in the list again, up to a
 * lattice translation.
 */
#include "quarzel/symmetry/symmetry_report.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_sort.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/symmetry/symmetry_geometric.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_site.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace quarzel::symmetry {

// The helpers of this file, apart from those of the sources compiled with it.
namespace symmetry_report {
namespace {

// Size of the two-column line buffer; it limits what the short operator list can show.
constexpr int MAX_REPORT_LINES = 192;
// Upper limit for the centring count and the multiplicity read from a record, tested before they
// size an array.
constexpr int MAX_RECORD_OPS = 192;

void line(int unit, std::string_view text) { plat::fio::write(unit, "(a)", {text}); }

std::string i_field(int v, int w) { return plat::fio::format("(i" + std::to_string(w) + ")", {v}); }

// The converter works on a fixed-length text, hence the 40 blanks passed in.
std::string triplet(const FVec<float, 3>& v) {
  std::string s(40, ' ');
  strings::Triplet_Fraction_Text(v, s);
  return std::string(plat::trimmed(s));
}

// Writes s into line from column col (1-based) on, as a tab would: the
// characters written replace those in place, the line grows as needed.
void put_at(std::string& l, int col, std::string_view s) {
  const std::size_t at = static_cast<std::size_t>(col - 1);
  // Growing with blanks first keeps replace inside the string, even when col lies beyond the
  // current end.
  if (l.size() < at + s.size()) l.resize(at + s.size(), ' ');
  l.replace(at, s.size(), s);
}

// Two 50-character entries a line; entries 1, 2, ... fill lines[0], ...
void two_columns(std::vector<std::string>& lines, int e, std::string_view entry) {
  const std::size_t l = static_cast<std::size_t>((e - 1) / 2);
  // Entries past the end of the buffer are dropped silently, so callers limit the number of lines
  // themselves.
  if (l >= lines.size()) return;
  // Entry 1 goes to the left half of lines[0], entry 2 to its right half and entry 3 to lines[1].
  // The line must already be 100 characters long, because replacing at position 50 fails on a
  // shorter string.
  lines[l].replace(e % 2 == 1 ? 0 : 50, 50, plat::fixed(entry, 50));
}

void wyckoff_listing(int u, const Wyckoff_Type& w, std::string_view symbol, const std::vector<int>& order) {
  line(u, "");
  line(u, " => Special Wyckoff Positions for " + std::string(plat::trimmed(symbol)));
  line(u, " ");
  line(u, "    Multp     Site        Representative Coordinates (centring translations excluded)");
  const int n = w.Num_Orbits;
  for (int p = 1; p <= n; ++p) {
    const Wyckoff_Orbit_Type& o = w.Orbit(order[static_cast<std::size_t>(p - 1)]);
    // The letter comes from the place in the listing and not from the orbit number. With three
    // orbits the lines are lettered c, b, a, so a sorted listing may letter an orbit differently.
    const char letter = static_cast<char>('a' + (n - p));
    const int size = std::min(o.Orbit_Size, MAX_ORBIT_POSITIONS);
    // Three positions go on a line, and only the first line of an orbit carries multiplicity and
    // letter.
    for (int first = 1; first <= size; first += 3) {
      std::string l(29, ' ');
      if (first == 1) {
        put_at(l, 5, i_field(o.Orbit_Multiplicity, 3));
        put_at(l, 15, std::string(1, letter));
      }
      for (int k = 0; k < 3; ++k) {
        const int i = first + k;
        // Fields start at columns 30, 50 and 70 but are 40 wide, so each one overwrites the second
        // half of the field before it. Only the third can show more than 20 characters.
        put_at(l, 30 + 20 * k, i <= size ? plat::fixed(o.Orbit_Positions(i), 40) : std::string(40, ' '));
      }
      line(u, l);
    }
    line(u, " ");
  }
}

// The items of the unformatted record, in order, through an object that
// either writes or reads them: rec() opens a record, num() and text()
// transfer one item, vec() n reals; end() closes the record.  Counts read
// are checked before anything is allocated from them.
template <typename IO>
bool transfer(Space_Group_Type& g, IO& io) {
  auto count_ok = [](int n, int max) { return n >= 0 && n <= max; };
  if (!io.rec()) return false;
  if (!io.num(g.Number) || !io.text(g.HM_Symbol, 20) || !io.text(g.Hall_Symbol, 16) ||
      !io.text(g.Crystal_System, 12) || !io.text(g.Laue_Class, 5) || !io.text(g.Point_Group, 5) ||
      !io.text(g.Setting_Choice, 5) || !io.text(g.Setting_Type, 90))
    return false;
  // The flag travels as an integer. The assignment back changes nothing when writing, and the same
  // holds for the lattice letter below.
  int hex = g.Hexagonal ? 1 : 0;
  if (!io.num(hex)) return false;
  g.Hexagonal = hex != 0;
  std::string lattice(1, g.Lattice_Type);
  if (!io.text(lattice, 1)) return false;
  g.Lattice_Type = lattice[0];
  if (!io.text(g.Lattice_Symbol, 2) || !io.num(g.Centring_Count)) return false;
  // The array has to get its size here, because the next transfer takes its length from size().
  if (IO::reading) {
    if (!count_ok(g.Centring_Count, MAX_RECORD_OPS)) return false;
    if (g.Centring_Count > 0) g.Centring_Vectors.resize(3, g.Centring_Count);
  }
  if (!io.vec(g.Centring_Vectors.data(), g.Centring_Vectors.size())) return false;
  if (!io.text(g.Centring_Text, 51) || !io.text(g.Centrosymmetry, 80) || !io.num(g.Centre_Code) ||
      !io.vec(g.Centre.data(), 3) || !io.num(g.Num_Reduced_Ops) || !io.num(g.Multiplicity) ||
      !io.num(g.Num_Generators) || !io.end())
    return false;
  // The operator arrays are sized once the whole first record has been accepted. The symbols are
  // set to full length, so each is a blank text until its own record arrives.
  if (IO::reading) {
    if (!count_ok(g.Multiplicity, MAX_RECORD_OPS)) return false;
    g.Ops.resize(g.Multiplicity);
    g.Op_Symbols.resize(g.Multiplicity);
    for (auto& s : g.Op_Symbols) s.assign(OP_SYMBOL_LENGTH, ' ');
  }
  for (int i = 1; i <= g.Multiplicity; ++i) {
    // A record holding fewer operators than its count writes identities.
    Symmetry_Operator_Type spare;
    std::string spare_text(OP_SYMBOL_LENGTH, ' ');
    // Both lists must hold entry i. Otherwise the spare operator and its blank text stand in,
    // which keeps the number of records equal to the multiplicity.
    const bool held = i <= static_cast<int>(g.Ops.size()) && i <= static_cast<int>(g.Op_Symbols.size());
    Symmetry_Operator_Type& op = held ? g.Ops(i) : spare;
    std::string& text = held ? g.Op_Symbols(i) : spare_text;
    if (!io.rec()) return false;
    for (int k = 0; k < 9; ++k)
      if (!io.num(op.Rot.data()[k])) return false;
    if (!io.vec(op.Tr.data(), 3) || !io.end()) return false;
    if (!io.rec() || !io.text(text, OP_SYMBOL_LENGTH) || !io.end()) return false;
  }
  if (!io.rec() || !io.vec(g.Asym_Unit.data(), 6) || !io.end()) return false;
  if (!io.rec() || !io.num(g.Wyckoff.Num_Orbits) || !io.end()) return false;
  // The count is checked before the loop, and the loop is limited again because a group being
  // written has not passed this check.
  if (IO::reading && !count_ok(g.Wyckoff.Num_Orbits, MAX_ORBITS)) return false;
  for (int k = 1; k <= std::min(g.Wyckoff.Num_Orbits, MAX_ORBITS); ++k) {
    Wyckoff_Orbit_Type& o = g.Wyckoff.Orbit(k);
    if (!io.rec() || !io.num(o.Orbit_Size)) return false;
    // The orbit size is checked before the rest of its record is read, since it decides how many
    // position records follow.
    if (IO::reading && !count_ok(o.Orbit_Size, MAX_ORBIT_POSITIONS)) return false;
    if (!io.text(o.Orbit_Original, 40) || !io.end()) return false;
    for (int p = 1; p <= std::min(o.Orbit_Size, MAX_ORBIT_POSITIONS); ++p)
      if (!io.rec() || !io.text(o.Orbit_Positions(p), 40) || !io.end()) return false;
  }
  return true;
}

// Collects the items of one record in memory and hands them to the unit in one piece. Its methods
// take references that are not const because they share their signatures with the reader.
struct Record_Writer {
  static constexpr bool reading = false;
  int unit;
  plat::io::RecordBuilder b;
  // Dropping the bytes of the previous record is what separates one record from the next; without
  // it each record would repeat all earlier ones.
  bool rec() {
    b.bytes.clear();
    return true;
  }
  bool num(int& v) {
    // Integers are stored as 32 bits, matching the four bytes that the reader takes.
    const std::int32_t x = v;
    b.put(x);
    return true;
  }
  bool vec(float* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) b.put(p[i]);
    return true;
  }
  bool text(std::string& s, std::size_t n) {
    // Texts are padded or cut to n characters, so an item has the same size whatever the string
    // holds.
    b.put_text(plat::fixed(s, n));
    return true;
  }
  template <std::size_t N>
  bool text(plat::Text<N>& s, std::size_t n) {
    b.put_text(plat::fixed(s.view(), n));
    return true;
  }
  // The only place where the unit is written, and so the only method of the writer that can report
  // failure.
  bool end() { return plat::io::write_unformatted(unit, b.bytes.data(), b.bytes.size()) == 0; }
};

// Reads item by item on a stream unit, record by record otherwise; an item
// lands only when it was read whole.
struct Record_Reader {
  static constexpr bool reading = true;
  int unit;
  bool stream;
  std::vector<unsigned char> bytes;
  std::size_t pos = 0;
  bool raw(void* p, std::size_t n) {
    if (stream) {
      // The stream is read into a buffer first, so a failed read leaves the destination untouched.
      std::vector<unsigned char> buf(n);
      if (n > 0 && plat::io::read_stream(unit, buf.data(), n) != 0) return false;
      if (n > 0) std::memcpy(p, buf.data(), n);
      return true;
    }
    // A record shorter than its items ends the transfer here and not in a read past the buffer.
    if (pos + n > bytes.size()) return false;
    if (n > 0) std::memcpy(p, bytes.data() + pos, n);
    pos += n;
    return true;
  }
  bool rec() {
    // A stream has no records to load, so its items are simply taken one after another.
    if (stream) return true;
    pos = 0;
    return plat::io::read_unformatted(unit, bytes) == 0;
  }
  bool num(int& v) {
    std::int32_t x;
    if (!raw(&x, 4)) return false;
    v = x;
    return true;
  }
  bool vec(float* p, std::size_t n) {
    // All n reals arrive in the buffer before the first is copied, so a short record does not
    // leave a half-filled vector.
    std::vector<float> buf(n);
    if (!raw(buf.data(), 4 * n)) return false;
    for (std::size_t i = 0; i < n; ++i) p[i] = buf[i];
    return true;
  }
  bool text(std::string& s, std::size_t n) {
    std::string buf(n, ' ');
    if (!raw(buf.data(), n)) return false;
    s = buf;
    return true;
  }
  template <std::size_t N>
  bool text(plat::Text<N>& s, std::size_t n) {
    std::string buf(n, ' ');
    if (!raw(buf.data(), n)) return false;
    s = buf;
    return true;
  }
  // Nothing is left to do: in record mode any remaining bytes are dropped when the next rec()
  // replaces the buffer.
  bool end() { return true; }
};

}  // namespace
}  // namespace symmetry_report

void Write_SpaceGroup_Info(const Space_Group_Type& g, std::optional<int> unit, std::optional<bool> full_opt) {
  const int u = unit.value_or(6);
  const bool full = full_opt.has_value();
  symmetry_report::line(u, "");
  symmetry_report::line(u, "");
  symmetry_report::line(u, "        Information on Space Group: ");
  symmetry_report::line(u, "        --------------------------- ");
  symmetry_report::line(u, "");
  auto field = [&](std::string_view head, std::string_view value) {
    symmetry_report::line(u, std::string(head) + std::string(plat::trimmed(value)));
  };
  field(" =>   Number of Space group: ", symmetry_report::i_field(g.Number, 3));
  field(" =>  Hermann-Mauguin Symbol: ", g.HM_Symbol);
  field(" =>             Hall Symbol: ", g.Hall_Symbol);
  // This line and the next one appear only for texts of two characters or more, so a one-character
  // setting choice is not printed.
  if (plat::len_trim(g.Generalized_Hall) >= 2) field(" => Generalized Hall Symbol: ", g.Generalized_Hall);
  if (plat::len_trim(g.Setting_Choice) >= 2) field(" =>    Table Setting Choice: ", g.Setting_Choice);
  field(" =>            Setting Type: ", g.Setting_Type);
  field(" =>          Crystal System: ", g.Crystal_System);
  field(" =>              Laue Class: ", g.Laue_Class);
  field(" =>             Point Group: ", g.Point_Group);
  field(" =>         Bravais Lattice: ", std::string(1, g.Lattice_Type));
  field(" =>          Lattice Symbol: ", g.Lattice_Symbol);
  field(" =>  Reduced Number of S.O.: ", symmetry_report::i_field(g.Num_Reduced_Ops, 3));
  field(" =>    General multiplicity: ", symmetry_report::i_field(g.Multiplicity, 3));
  field(" =>          Centrosymmetry: ", g.Centrosymmetry);
  field(" =>  Generators (exc. -1&L): ", symmetry_report::i_field(g.Num_Generators, 3));
  static constexpr const char* AXES[3] = {" <= x <= ", " <= y <= ", " <= z <= "};
  // Only the first axis carries the heading; the other two are indented by 29 blanks to line up
  // beneath it.
  for (int i = 1; i <= 3; ++i) {
    const std::string head = i == 1 ? " =>         Asymmetric unit: " : std::string(29, ' ');
    symmetry_report::line(u, head + plat::fio::format("(f6.3)", {g.Asym_Unit(i, 1)}) + AXES[i - 1] +
                plat::fio::format("(f6.3)", {g.Asym_Unit(i, 2)}));
  }
  // The centre is printed for code 0 only, the case in which its coordinates matter.
  if (g.Centre_Code == 0) field(" =>               Centre at: ", symmetry_report::triplet(g.Centre));

  std::vector<std::string> lines;
  auto reset_lines = [&] { lines.assign(symmetry_report::MAX_REPORT_LINES, std::string(100, ' ')); };
  if (g.Lattice_Type == 'Z' || full) {
    const int n = g.Centring_Count;
    if (g.Lattice_Type == 'Z')
      symmetry_report::line(u, " => Non-conventional Centring vectors:" + symmetry_report::i_field(n, 3));
    else
      symmetry_report::line(u, " => Centring vectors:" + symmetry_report::i_field(n - 1, 3));
    reset_lines();
    // The loop is held to the columns really stored, so a count larger than the array cannot index
    // outside it.
    const int stored = g.Centring_Vectors.allocated() ? static_cast<int>(g.Centring_Vectors.extent(2)) : 0;
    // Column 1 is passed over and column k is listed as entry k - 1, which is why the ordinary
    // heading gives n - 1.
    for (int k = 2; k <= std::min(n, stored); ++k) {
      const FVec<float, 3> v{{g.Centring_Vectors(1, k), g.Centring_Vectors(2, k), g.Centring_Vectors(3, k)}};
      symmetry_report::two_columns(lines, k - 1, " => Latt(" + symmetry_report::i_field(k - 1, 2) + "): " + symmetry_report::triplet(v));
    }
    // For n = 4 there are three vectors and 1 + 3/2 = 2 lines. An even number of vectors leaves
    // one blank line at the end.
    const int count = std::min(1 + std::max(n - 1, 0) / 2, symmetry_report::MAX_REPORT_LINES);
    for (int l = 0; l < count; ++l) symmetry_report::line(u, lines[static_cast<std::size_t>(l)]);
  }

  if (!full) {
    symmetry_report::line(u, "");
    symmetry_report::line(u, " => List of S.O. without inversion and lattice centring translations");
    reset_lines();
    const int n = std::min(g.Num_Reduced_Ops, static_cast<int>(g.Op_Symbols.size()));
    int count = 1 + std::max(g.Num_Reduced_Ops, 0) / 2;
    for (int i = 1; i <= n; ++i) {
      // Entry 383 would need the last line of the buffer. The notice takes that line instead, so
      // at most 382 operators are listed. The loop must stop here, since the notice is shorter
      // than the 100 characters two_columns expects.
      if ((i + 1) / 2 >= symmetry_report::MAX_REPORT_LINES) {
        lines[symmetry_report::MAX_REPORT_LINES - 1] = "   <= Maximum number of lines exhausted!";
        count = symmetry_report::MAX_REPORT_LINES;
        break;
      }
      symmetry_report::two_columns(lines, i, " => SYMM(" + symmetry_report::i_field(i, 3) + "): " + std::string(plat::trimmed(g.Op_Symbols(i))));
    }
    count = std::min(count, symmetry_report::MAX_REPORT_LINES);
    for (int l = 0; l < count; ++l) symmetry_report::line(u, plat::trimmed(lines[static_cast<std::size_t>(l)]));
    return;
  }

  symmetry_report::line(u, "");
  symmetry_report::line(u, " => List of all Symmetry Operators and Symmetry Symbols");
  symmetry_report::line(u, "");
  const int n = std::min(g.Multiplicity, static_cast<int>(g.Op_Symbols.size()));
  for (int i = 1; i <= n; ++i) {
    std::string symbol(100, ' ');
    Symbol_From_Op_Text(plat::fixed(g.Op_Symbols(i), OP_SYMBOL_LENGTH), symbol);
    std::string l = " => SYMM(" + symmetry_report::i_field(i, 3) + "): " + std::string(plat::trimmed(g.Op_Symbols(i)));
    // The prefix takes 15 columns, which leaves 34 for the operator before the symbol, starting at
    // column 50, overwrites it.
    symmetry_report::put_at(l, 50, "Symbol: " + std::string(plat::trimmed(symbol)));
    symmetry_report::line(u, l);
  }
  if (g.Wyckoff.Num_Orbits != 0) {
    std::vector<int> order;
    // Orbits are listed from the last to the first, so orbit 1 is printed at the end with letter
    // a.
    for (int k = std::min(g.Wyckoff.Num_Orbits, MAX_ORBITS); k >= 1; --k) order.push_back(k);
    // The copy exists to carry the limited orbit count without changing the group.
    Wyckoff_Type w = g.Wyckoff;
    w.Num_Orbits = static_cast<int>(order.size());
    symmetry_report::wyckoff_listing(u, w, g.HM_Symbol, order);
  }
}

void Write_Wyckoff_Info(const Wyckoff_Type& wyckoff, std::string_view symbol, std::optional<int> unit,
                        std::optional<bool> sort) {
  const int n = std::min(wyckoff.Num_Orbits, MAX_ORBITS);
  if (n <= 0) return;
  std::vector<int> order;
  if (sort.value_or(false)) {
    std::vector<int> sizes, index(static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) sizes.push_back(wyckoff.Orbit(k).Orbit_Size);
    math::SORT(plat::Vector_View<const int>(sizes), n, plat::Vector_View<int>(index));
    // The index is walked from its end, as the unsorted branch counts down from n. Its elements
    // are orbit numbers starting at 1, while the vector itself starts at 0.
    for (int p = n; p >= 1; --p) order.push_back(index[static_cast<std::size_t>(p - 1)]);
  } else {
    for (int k = n; k >= 1; --k) order.push_back(k);
  }
  Wyckoff_Type w = wyckoff;
  w.Num_Orbits = n;
  symmetry_report::wyckoff_listing(unit.value_or(6), w, symbol, order);
}

void Write_SpaceGroup_Record(const Space_Group_Type& group, int unit) {
  // transfer needs a group it may modify, because the same code also reads; the copy keeps the
  // caller's group const.
  Space_Group_Type copy = group;
  symmetry_report::Record_Writer w{unit, {}};
  symmetry_report::transfer(copy, w);
}

void Read_SpaceGroup_Record(Space_Group_Type& group, int unit, bool& ok) {
  // The group is reset first, so nothing of its old contents survives. After a failure it holds
  // the items read up to that point, and ok is the only sign that it is incomplete.
  group = Space_Group_Type{};
  symmetry_report::Record_Reader r{unit, plat::io::is_stream(unit), {}, 0};
  ok = symmetry_report::transfer(group, r);
}

// Entry (i, j) is the number of the operator equal to operator i times operator j, found by
// searching the list for each product. The work grows with the cube of n.
void Multiplication_Table(const Space_Group_Type& g, plat::FArray<int, 2>& table, std::optional<bool> all) {
  table.fill(0);
  std::string letter(1, g.Lattice_Type);
  // Unless the centre code is 1, the reduced list is doubled to take in the operators that follow
  // it.
  int n = g.Centre_Code == 1 ? g.Num_Reduced_Ops : 2 * g.Num_Reduced_Ops;
  if (all.value_or(false)) {
    // With all operators listed, the centred copies are entries of their own. Letter P lets
    // translations differ by whole cells only, so a product is not matched to a copy shifted by a
    // centring vector.
    letter = "P";
    n = g.Multiplicity;
  }
  n = std::min(n, static_cast<int>(g.Ops.size()));
  // The table may be larger than needed but must cover 1 to n in both directions; entries outside
  // that range stay 0.
  if (n > 0 && (!table.allocated() || table.lbound(1) > 1 || table.lbound(2) > 1 || table.ubound(1) < n ||
                table.ubound(2) < n)) {
    Set_Symmetry_Error(" The array of the multiplication Table is too small for the group: " +
                       std::string(plat::trimmed(g.HM_Symbol)));
    return;
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      const Symmetry_Operator_Type p = Product_Symmetry_Ops(g.Ops(i), g.Ops(j), false);
      const FMat<int, 3>& r = p.Rot;
      const FVec<float, 3>& t = p.Tr;
      int found = 0;
      for (int k = 1; k <= n && found == 0; ++k) {
        // The exact integer comparison comes first and spares the translation test for most
        // candidates. The first match ends the search.
        if (g.Ops(k).Rot != r) continue;
        const FVec<float, 3> d{{g.Ops(k).Tr(1) - t(1), g.Ops(k).Tr(2) - t(2), g.Ops(k).Tr(3) - t(3)}};
        if (Is_Lattice_Translation(d, letter)) found = k;
      }
      // The list is not closed under multiplication. Entries already found stay in the table and
      // the rest remain 0.
      if (found == 0) {
        Set_Symmetry_Error(" Problems constructing the multiplication Table of the space group: " +
                           std::string(plat::trimmed(g.HM_Symbol)));
        return;
      }
      table(i, j) = found;
    }
  }
}

void Symmetry_Code_Text(int n, const FVec<float, 3>& t, std::string& text) {
  plat::assign(text, "");
  if (n <= 0) return;
  std::string out = "_" + std::to_string(n);
  int d[3];
  bool shifted = false;
  for (int i = 0; i < 3; ++i) {
    const double r = std::round(static_cast<double>(t(i + 1)));
    // A shift of 0 is coded as 5. Very large values and NaN become -1, which also keeps the
    // conversion to int in range.
    d[i] = std::fabs(r) < 1.0e6 ? static_cast<int>(r) + 5 : -1;
    if (d[i] != 5) shifted = true;
  }
  if (shifted) {
    out += '.';
    // One digit covers shifts from -5 to 4, and others print as an asterisk. Operator 3 with shift
    // (1, 0, -1) gives "_3.654".
    for (int i = 0; i < 3; ++i) out += (d[i] >= 0 && d[i] <= 9) ? static_cast<char>('0' + d[i]) : '*';
  } else if (n == 1) {
    // Operator 1 without a shift needs no code, so the text is blank; with shift (1, 0, 0) it
    // would be "_1.655".
    out.clear();
  }
  plat::assign(text, out);
}

}  // namespace quarzel::symmetry
