/*
 * Turns a Hall symbol into operators with a small parser followed by a group closure. Rotations
 * stay integer matrices and translations integers in twelfths while the group is worked out, so
 * sums and comparisons are exact. Matrix terms are looked up in Hall_Axis_Matrices, moved by the
 * optional change of basis, multiplied out modulo the lattice and reduced by the inversion. Terms
 * must be read in order, since later ones take default axes from the first. A failure returns
 * early with the error state set and nops still 0.
 */
#include "quarzel/symmetry/symmetry_hall.h"

#include <vector>

#include "platform/ftext.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/symmetry_closure.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_seitz.h"

namespace quarzel::symmetry {

// The helpers of this file, apart from those of the sources compiled with it.
namespace symmetry_hall {
namespace {

using seitz::Seitz;
using seitz::Twelfths;

FMat<int, 3> rows(std::initializer_list<std::initializer_list<int>> r) { return FMat<int, 3>::from_rows(r); }

constexpr std::string_view LATTICES = "PABCIRF";
constexpr std::string_view ORDERS = "12346";
constexpr int ORDER_VALUE[5] = {1, 2, 3, 4, 6};
constexpr int HALL_LENGTH = 16;
// 48 is the order of the largest crystallographic point group, so a valid group fits when counted
// modulo its lattice.
constexpr std::size_t TABLE_CAPACITY = 48;

// The translation of a Hall letter in twelfths; false when c is none.
bool letter_translation(char c, Twelfths& t) {
  // The caller adds letters up: "bc" gives (0,6,6), half of b plus half of c. An unknown letter
  // leaves t unchanged, so the result must be tested before t is used.
  switch (c) {
    case 'A': t = {6, 0, 0}; return true;
    case 'B': t = {0, 6, 0}; return true;
    case 'C': t = {0, 0, 6}; return true;
    case 'N': t = {6, 6, 6}; return true;
    case 'U': t = {3, 0, 0}; return true;
    case 'V': t = {0, 3, 0}; return true;
    case 'W': t = {0, 0, 3}; return true;
    case 'D': t = {3, 3, 3}; return true;
    default: return false;
  }
}

bool is_axis(char c) { return c == 'X' || c == 'Y' || c == 'Z' || c == '\'' || c == '"' || c == '*'; }

// The rotation of order o about axis a of a term whose first term has axis
// first; false when the notation does not name it.
bool term_rotation(int o, char a, char first, FMat<int, 3>& r) {
  // The table keeps axis letters in lower case, while the symbol has been upper-cased.
  const char low = plat::lower(a);
  for (const Hall_Axis_Type& h : Hall_Axis_Matrices) {
    if (h.Order != o) continue;
    // A prime or double prime names a diagonal perpendicular to the first term's axis, so that
    // axis takes part in the match. After a first term along *, a single prime is read relative to
    // z.
    if (a == '\'' || a == '"') {
      if (h.Axis != a) continue;
      const char p = first == '*' && a == '\'' ? 'z' : plat::lower(first);
      if (h.Principal != p) continue;
    } else if (h.Axis != low) {
      continue;
    }
    r = h.Rot;
    return true;
  }
  // Order 1 has no row in the table because its matrix is the identity whatever the axis.
  if (o == 1 && (a == 'X' || a == 'Y' || a == 'Z')) {
    r = seitz::identity();
    return true;
  }
  return false;
}

void fail(std::string_view msg = {}) { Set_Symmetry_Error(msg); }

}  // namespace
}  // namespace symmetry_hall

// Order, axis and principal identify a row uniquely, so the first match is the right one. The
// matrices are proper rotations with determinant +1; a term with a leading minus negates its copy.
// With principal z, the prime is the two-fold -y,-x,-z along a-b and the double prime is y,x,-z
// along a+b.
const std::array<Hall_Axis_Type, 19> Hall_Axis_Matrices = {{
    {2, 'x', ' ', symmetry_hall::rows({{1, 0, 0}, {0, -1, 0}, {0, 0, -1}})},
    {2, 'y', ' ', symmetry_hall::rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}})},
    {2, 'z', ' ', symmetry_hall::rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}})},
    {3, 'x', ' ', symmetry_hall::rows({{1, 0, 0}, {0, 0, -1}, {0, 1, -1}})},
    {3, 'y', ' ', symmetry_hall::rows({{-1, 0, 1}, {0, 1, 0}, {-1, 0, 0}})},
    {3, 'z', ' ', symmetry_hall::rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}})},
    {4, 'x', ' ', symmetry_hall::rows({{1, 0, 0}, {0, 0, -1}, {0, 1, 0}})},
    {4, 'y', ' ', symmetry_hall::rows({{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}})},
    {4, 'z', ' ', symmetry_hall::rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}})},
    {6, 'x', ' ', symmetry_hall::rows({{1, 0, 0}, {0, 1, -1}, {0, 1, 0}})},
    {6, 'y', ' ', symmetry_hall::rows({{0, 0, 1}, {0, 1, 0}, {-1, 0, 1}})},
    {6, 'z', ' ', symmetry_hall::rows({{1, -1, 0}, {1, 0, 0}, {0, 0, 1}})},
    {2, '\'', 'x', symmetry_hall::rows({{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}})},
    {2, '\'', 'y', symmetry_hall::rows({{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}})},
    {2, '\'', 'z', symmetry_hall::rows({{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}})},
    {2, '"', 'x', symmetry_hall::rows({{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}})},
    {2, '"', 'y', symmetry_hall::rows({{0, 0, 1}, {0, -1, 0}, {1, 0, 0}})},
    {2, '"', 'z', symmetry_hall::rows({{0, 1, 0}, {1, 0, 0}, {0, 0, -1}})},
    {3, '*', ' ', symmetry_hall::rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}})},
}};

void Set_Conventional_Lattice(std::string_view symbol) { Set_Lattice_From_Symbol(symbol); }

void Generators_From_Hall(int& crystal_system, int& centre_code, int& lattice_index, int& nops,
                          plat::FArray<int, 3>& rot, plat::FArray<float, 2>& tr, std::string& bravais,
                          FVec<float, 3>& centre, int& terms, std::string_view symbol) {
  crystal_system = 0;
  centre_code = 1;
  lattice_index = 0;
  nops = 0;
  rot.fill(0);
  tr.fill(0.0f);
  plat::assign(bravais, "");
  centre = FVec<float, 3>{};
  terms = 1;
  Clear_Symmetry_Error();

  std::string s = plat::fixed(symbol, symmetry_hall::HALL_LENGTH);
  strings::Upper_Case(s);
  // The cut to 16 characters comes first, so leading blanks use up part of that length.
  s = plat::adjustl(s);
  int n = static_cast<int>(plat::len_trim(s));
  auto at = [&](int p) { return p >= 1 && p <= symmetry_hall::HALL_LENGTH ? s[static_cast<std::size_t>(p - 1)] : ' '; };

  // Centre of symmetry.
  int lpos = 1;
  if (at(1) == '-') {
    centre_code = 2;
    lpos = 2;
  } else {
    // The search for "-1" stops at the parenthesis, because a change of basis such as (0 0 -1)
    // contains the same two characters.
    int m = plat::index_of(s, "(");
    if (m == 0) m = n;
    int p = 0;
    for (int i = 1; i < m; ++i)
      if (at(i) == '-' && at(i + 1) == '1') p = i;
    if (p > 0) {
      symmetry_hall::Twelfths t{};
      for (int i = p + 2; i <= n; ++i) {
        symmetry_hall::Twelfths d;
        if (!symmetry_hall::letter_translation(at(i), d)) continue;
        for (std::size_t c = 0; c < 3; ++c) t[c] += d[c];
      }
      t = seitz::mod12(t);
      // An inversion followed by a translation t has its fixed point at t/2, hence 24 and not 12:
      // "-1N" gives t = (6,6,6) and a centre at 1/4,1/4,1/4.
      for (int i = 1; i <= 3; ++i) centre(i) = static_cast<float>(t[static_cast<std::size_t>(i - 1)]) / 24.0f;
      if (seitz::is_zero(t)) {
        centre_code = 2;
      } else {
        centre_code = 0;
        // centre now carries this inversion, so its term and the blank before it are cut from the
        // text still to be parsed. A "-1" without a shift stays and is read as a matrix term.
        n = p - 2;
      }
    }
  }
  const char lattice = at(lpos);
  const std::size_t li = symmetry_hall::LATTICES.find(lattice);
  lattice_index = lattice == ' ' || li == std::string_view::npos ? 0 : static_cast<int>(li) + 1;
  if (lattice_index == 0) {
    symmetry_hall::fail(" IBRAVL is Equal Zero");
    return;
  }
  // The lattice letter stands alone.
  if (n > lpos && at(lpos + 1) != ' ') {
    symmetry_hall::fail();
    return;
  }

  // Matrix terms.
  struct Term {
    int order = 1;  // 1, 2, 3, 4, 6
    char axis = ' ';
    symmetry_hall::Seitz op;
  };
  std::vector<Term> read;
  symmetry_hall::Twelfths shift{};
  bool basis = false;
  int start = lpos + 2;
  // Terms are separated by exactly one blank: start jumps to end + 2, and a second blank would
  // stand where an order digit is required and fail.
  while (start <= n) {
    int end = n;
    for (int i = start; i <= n; ++i)
      if (at(i) == ' ') {
        end = i - 1;
        break;
      }
    if (at(start) == '(') {
      // Change of basis: components in twelfths up to the closing parenthesis.
      int comp = 0, sign = 1;
      // A minus applies to the next component and is then reset; a character outside 1 to 5 counts
      // as 0. "(0 0 -1)" gives the shift (0,0,-1).
      for (int i = start + 1; i < n; ++i) {
        const char c = at(i);
        if (c == ' ') continue;
        if (c == '-') {
          sign = -1;
          continue;
        }
        if (comp == 3) {
          symmetry_hall::fail();
          return;
        }
        const std::size_t d = std::string_view("12345").find(c);
        shift[static_cast<std::size_t>(comp++)] = d == std::string_view::npos ? 0 : sign * static_cast<int>(d + 1);
        sign = 1;
      }
      if (at(n) != ')') {
        symmetry_hall::fail();
        return;
      }
      basis = true;
      break;
    }
    const int k = static_cast<int>(read.size());
    if (k == 4) {
      symmetry_hall::fail();
      return;
    }
    const bool improper = at(start) == '-';
    const int opos = improper ? start + 1 : start;
    const std::size_t oc = std::string_view(symmetry_hall::ORDERS).find(at(opos));
    if (opos > end || at(opos) == ' ' || oc == std::string_view::npos) {
      symmetry_hall::fail();
      return;
    }
    Term term;
    term.order = symmetry_hall::ORDER_VALUE[oc];
    const int first_order = k > 0 ? read[0].order : 0;
    // Omitted axes depend on position: the first term takes z, a two-fold second term after order
    // 3 or 6 takes the prime diagonal, a three-fold third term takes the body diagonal, and the
    // rest take x.
    auto default_axis = [&]() -> char {
      switch (k) {
        case 0: return 'Z';
        case 1: return term.order == 2 && (first_order == 3 || first_order == 6) ? '\'' : 'X';
        case 2: return term.order == 3 ? '*' : 'X';
        default: return 'X';
      }
    };
    char axis = ' ';
    symmetry_hall::Twelfths t{};
    const int from = end > opos ? opos + 1 : opos;
    for (int i = from; i <= end; ++i) {
      const char c = at(i);
      if (symmetry_hall::is_axis(c)) {
        axis = c;
        continue;
      }
      if (i == opos) continue;  // the order alone: its axis only
      symmetry_hall::Twelfths d;
      if (symmetry_hall::letter_translation(c, d)) {
        for (std::size_t j = 0; j < 3; ++j) t[j] += d[j];
        continue;
      }
      if (c >= '1' && c <= '5') {
        const char in_force = axis != ' ' ? axis : default_axis();
        if ((term.order != 3 && term.order != 4 && term.order != 6) ||
            (in_force != 'X' && in_force != 'Y' && in_force != 'Z')) {
          symmetry_hall::fail();
          return;
        }
        // A screw digit replaces the translations read so far in the term, so letters add to it
        // when they follow it. The step is digit / order of a cell: 61 gives 1 * 12 / 6 = 2
        // twelfths, 43 gives 3 * 12 / 4 = 9.
        t = {0, 0, 0};
        t[static_cast<std::size_t>(in_force - 'X')] = (c - '0') * 12 / term.order;
        continue;
      }
      symmetry_hall::fail();
      return;
    }
    if (axis == ' ') axis = default_axis();
    term.axis = axis;
    const char first_axis = k > 0 ? read[0].axis : axis;
    if ((axis == '\'' || axis == '"') && k == 0) {
      symmetry_hall::fail();
      return;
    }
    if (!symmetry_hall::term_rotation(term.order, axis, first_axis, term.op.R)) {
      symmetry_hall::fail();
      return;
    }
    if (improper) term.op.R = seitz::negated(term.op.R);
    term.op.t = t;
    read.push_back(term);
    start = end + 2;
  }
  if (basis)
    for (Term& term : read) {
      // Moving the origin turns t into t + shift - R shift. In "P 61 2 (0 0 -1)" the two-fold
      // -y,-x,-z gains -1 - 1 = -2 along z, which mod12 later makes 10, or 5/6. The 61 term keeps
      // its 2, as its matrix leaves z alone.
      const symmetry_hall::Twelfths rv = seitz::mat_vec(term.op.R, shift);
      for (std::size_t c = 0; c < 3; ++c) term.op.t[c] += shift[c] - rv[c];
    }
  terms = static_cast<int>(read.size());

  // Closure modulo the lattice of the letter.
  seitz::Lattice12 lat;
  // Twice the R vector (8,4,4) is (4,8,8) modulo 12, the other R translation. F needs two vectors,
  // whose sum (6,6,0) is the third.
  switch (lattice) {
    case 'A': lat.add({0, 6, 6}); break;
    case 'B': lat.add({6, 0, 6}); break;
    case 'C': lat.add({6, 6, 0}); break;
    case 'I': lat.add({6, 6, 6}); break;
    case 'R': lat.add({8, 4, 4}); break;
    case 'F': lat.add({0, 6, 6}); lat.add({6, 0, 6}); break;
    default: break;
  }
  std::vector<symmetry_hall::Seitz> gens;
  // A lone term of order 1 adds no generator: it is the identity, or a -1 that the search for the
  // centre has already recorded in centre_code.
  if (!(read.size() == 1 && read[0].order == 1))
    for (const Term& term : read) gens.push_back(symmetry_hall::Seitz{term.op.R, seitz::mod12(term.op.t)});
  std::vector<symmetry_hall::Seitz> table;
  if (!seitz::close_group(gens, lat, symmetry_hall::TABLE_CAPACITY, table)) {
    symmetry_hall::fail(" Dimension of Table exceeded (II)");
    return;
  }
  // An inversion among the products: the group is centric, and each coset
  // of the inversion keeps its proper operator.
  const std::vector<symmetry_hall::Seitz> reduced = seitz::reduce_by_inversion(table, centre_code, centre);
  const int m = static_cast<int>(reduced.size());
  // Checked before nops is set and the first operator is written, so an oversized list leaves the
  // caller's arrays at zero.
  if (m > MAX_REDUCED_OPS || m > rot.extent(3) || m > tr.extent(2)) {
    symmetry_hall::fail(" Dimension of Table exceeded (II)");
    return;
  }
  nops = m;
  for (int k = 1; k <= m; ++k) {
    const symmetry_hall::Seitz& e = reduced[static_cast<std::size_t>(k - 1)];
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) rot(i, j, k) = e.R(i, j);
      tr(i, k) = static_cast<float>(e.t[static_cast<std::size_t>(i - 1)]) / 12.0f;
    }
  }
  std::string sys(1, ' ');
  Crystal_System_Of_Ops(nops, rot, crystal_system, sys);
  bravais = std::string(1, sys[0]) + lattice;
  Set_Conventional_Lattice(std::string(1, lattice));
}

}  // namespace quarzel::symmetry
