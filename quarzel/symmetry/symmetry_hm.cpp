/*
 * Derives operators from a Hermann-Mauguin symbol by rules for each crystal system rather than by
 * closing a group. The symbol is split into a grid of three directions by four characters; the
 * grid yields the system, passes the grammar check and then drives a switch that fills op. The
 * larger systems build a first half of the list and multiply it by one more operator, half, to get
 * the second. A centre of symmetry is not listed as an operator but reported through centre_code,
 * and the final reduction of translations comes after op is copied to the caller.
 */
#include "quarzel/symmetry/symmetry_hm.h"

#include <cmath>

#include "platform/ftext.h"
#include "quarzel/math/math_misc.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/symmetry_hall.h"
#include "quarzel/symmetry/symmetry_site.h"
#include "quarzel/math/math_compare.h"

namespace quarzel::symmetry {

// The helpers of this file, apart from those of the sources compiled with it.
namespace symmetry_hm {
namespace {

constexpr std::string_view ROTATION_DIGITS = "123456";
constexpr std::string_view PLANE_LETTERS = "ABCDMN";
constexpr std::string_view ALLOWED = "123456ABCDMNP/- ";
constexpr std::string_view LATTICE_LETTERS = "PABCFIR";
constexpr int SYMBOL_LENGTH = 20;
// The largest list is the cubic one, 12 + 12 operators with the inversion left out.
constexpr int MAX_OPS = 24;

bool in(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// Next and previous axis, 1-based.
int nx(int k) { return k % 3 + 1; }
// Adding 1 before the remainder stands for subtracting 2, so pv(1) = 2 % 3 + 1 = 3 and no negative
// remainder arises.
int pv(int k) { return (k + 1) % 3 + 1; }

FMat<int, 3> rows(std::initializer_list<std::initializer_list<int>> r) { return FMat<int, 3>::from_rows(r); }

FMat<int, 3> diag(int a, int b, int c) { return rows({{a, 0, 0}, {0, b, 0}, {0, 0, c}}); }

// Two-fold rotation about axis u, or the mirror normal to it.
FMat<int, 3> twofold(int u) { return diag(u == 1 ? 1 : -1, u == 2 ? 1 : -1, u == 3 ? 1 : -1); }
// mirror(u) is minus twofold(u), which is why a centric group can list the two-fold in place of
// the mirror.
FMat<int, 3> mirror(int u) { return diag(u == 1 ? -1 : 1, u == 2 ? -1 : 1, u == 3 ? -1 : 1); }

using Op = Symmetry_Operator_Type;

// a after b.
Op compose(const Op& a, const Op& b) { return Product_Symmetry_Ops(a, b, false); }

// The first violation of the grammar of the grid, or an empty text.
std::string grammar_violation(const HM_Grid& g) {
  // The checks run in stages over the whole grid, so the message belongs to the first rule broken
  // and not to the leftmost character at fault.
  auto at = [&](int k, int j) { return g[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(j - 1)]; };
  for (int k = 1; k <= 3; ++k)
    for (int j = 1; j <= 4; ++j) {
      const char c = at(k, j);
      if (!in(c, ALLOWED)) return std::string(" The symbol: ") + c + " is not allowed";
      // A 5 is refused as the leading character; in a later cell it can be a screw index, as in
      // 65.
      if (j == 1 && c == '5') return " The fivefold axis is not allowed";
    }
  for (int k = 1; k <= 3; ++k)
    for (int j = 1; j <= 3; ++j) {
      const char c = at(k, j);
      if (c == ' ') continue;
      bool again = false;
      for (int l = j + 1; l <= 4; ++l) again = again || at(k, l) == c;
      if (again) return std::string(" The symbol: ") + c + " has been repeated within the same symmetry direction";
      // "63/M" passes because the slash stands between digit and letter, while "2M" is refused.
      if (in(c, ROTATION_DIGITS) && in(at(k, j + 1), PLANE_LETTERS))
        return std::string(" A rotation axis cannot be immediately followed by a plane") + '\r' +
               " within the same symmetry direction";
      if (in(c, PLANE_LETTERS) && in(at(k, j + 1), ROTATION_DIGITS))
        return std::string(" A mirror plane cannot be immediately followed by a rotation axis") + '\r' +
               " within the same symmetry direction";
    }
  for (int k = 1; k <= 3; ++k) {
    int planes = 0;
    for (int j = 1; j <= 4; ++j) planes += in(at(k, j), PLANE_LETTERS);
    if (planes > 1) return " There is more than one plane within the same symmetry direction";
  }
  for (int k = 1; k <= 3; ++k) {
    int digits = 0;
    for (int j = 1; j <= 4; ++j) digits += in(at(k, j), ROTATION_DIGITS);
    // The screw index must be below the order: 21 and 63 pass, 23 stops here. Equal digits were
    // caught by the repeat check.
    if (digits >= 2 && static_cast<unsigned char>(at(k, 1)) < static_cast<unsigned char>(at(k, 2)))
      return std::string(" Screw axis: ") + at(k, 1) + " " + at(k, 2) + " not allowed";
  }
  return {};
}

}  // namespace
}  // namespace symmetry_hm

bool Is_Rotation_Digit(std::string_view text) {
  // Padding to at least one character makes t[0] valid for an empty text, which then answers
  // false. Blanks after the digit are accepted.
  const std::string t = plat::fixed(text, text.size() > 1 ? text.size() : 1);
  if (!plat::is_blank(plat::cols(t, 2, static_cast<int>(t.size())))) return false;
  return symmetry_hm::in(t[0], symmetry_hm::ROTATION_DIGITS);
}
bool Is_Decimal_Digit(std::string_view text) {
  return !text.empty() && std::string_view("0123456789").find(text) != std::string_view::npos;
}
bool Is_Plane_Letter(std::string_view text) {
  return text.size() == 1 && symmetry_hm::in(text[0], symmetry_hm::PLANE_LETTERS);
}
bool Is_Axis_Letter(std::string_view text) {
  return text.size() == 1 && symmetry_hm::in(text[0], "xXyYzZ");
}

void Check_HM_Syntax(const HM_Grid& grid) {
  Clear_Symmetry_Error();
  const std::string msg = symmetry_hm::grammar_violation(grid);
  if (!msg.empty()) Set_Symmetry_Error(msg);
}

// An acentric value of 1 gives centre code 1, and 0 gives 2, the code for a centre at the origin.
// A null centre_code skips that output.
void Reduce_Generator_Translations(int n, int acentric, plat::FArray<float, 2>& tr, int* centre_code) {
  for (int k = 1; k <= n; ++k)
    for (int i = 1; i <= 3; ++i) tr(i, k) = math::Reduce_To_Cell(tr(i, k));
  if (centre_code) *centre_code = 2 - acentric;
}

// A wrong lattice letter or a grammar error returns the identity as the single operator, with the
// error set. centre_code is written at the very end, so the early exits leave the caller's value
// in place. rot and tr need room for 24 operators even when the group has fewer.
void Generators_From_HM(int& crystal_system, int& centre_code, int& lattice_index, int& nops,
                        plat::FArray<int, 3>& rot, plat::FArray<float, 2>& tr, std::string& lattice_symbol,
                        std::string_view symbol) {
  // 1. Start.
  std::string s = plat::fixed(symbol, symmetry_hm::SYMBOL_LENGTH);
  strings::Upper_Case(s);
  const int cap = static_cast<int>(rot.extent(3) < tr.extent(2) ? rot.extent(3) : tr.extent(2));
  for (int k = 1; k <= symmetry_hm::MAX_OPS && k <= cap; ++k)
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) rot(i, j, k) = 0;
      tr(i, k) = 0.0f;
    }
  std::array<symmetry_hm::Op, symmetry_hm::MAX_OPS + 1> op{};  // 1-based
  op[1].Rot = symmetry_hm::diag(1, 1, 1);
  nops = 1;
  lattice_index = 0;
  bool centric = false;
  HM_Grid grid;
  for (auto& r : grid) r.fill(' ');
  Clear_Symmetry_Error();
  auto store = [&]() {
    for (int k = 1; k <= nops && k <= cap; ++k)
      for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) rot(i, j, k) = op[static_cast<std::size_t>(k)].Rot(i, j);
        tr(i, k) = op[static_cast<std::size_t>(k)].Tr(i);
      }
  };
  if (cap < symmetry_hm::MAX_OPS) {
    Set_Symmetry_Error(" Too little room for the operators of the space group");
    return;
  }

  // 2. Reading the symbol.
  char letter = '?';
  int nf = 0;
  {
    const int n = static_cast<int>(plat::len_trim(s));
    int j = 0;
    bool inside = false, have_letter = false;
    // The first non-blank character is the lattice letter; what follows it, with or without a
    // blank between, starts the directions. A blank closes a direction, so "P 21/C" fills one and
    // "P 21 21 2" fills three.
    for (int p = 1; p <= n; ++p) {
      const char c = s[static_cast<std::size_t>(p - 1)];
      if (c == ' ') {
        j = 0;
        inside = false;
        continue;
      }
      if (!have_letter) {
        const std::size_t l = symmetry_hm::LATTICE_LETTERS.find(c);
        if (l == std::string_view::npos) {
          Set_Symmetry_Error(std::string(" Wrong space-group symbol: ") + std::string(symbol));
          store();
          return;
        }
        // Maps the position in PABCFIR to the numbering of PABCIRF that the Hall interpreter uses:
        // F becomes 7, I 5 and R 6.
        static const int renumber[7] = {1, 2, 3, 4, 7, 5, 6};
        lattice_index = renumber[l];
        letter = c;
        have_letter = true;
        continue;
      }
      // The counters stop at 4 and 3 to keep writes inside the grid; further characters overwrite
      // the last cell and further directions the last row.
      j = j < 4 ? j + 1 : 4;
      if (!inside) {
        nf = nf < 3 ? nf + 1 : 3;
        inside = true;
      }
      grid[static_cast<std::size_t>(nf - 1)][static_cast<std::size_t>(j - 1)] = c;
      // A slash means an even-order axis with a plane normal to it, and those two together imply a
      // centre.
      if (c == '/') centric = true;
    }
  }
  auto g = [&](int k, int j) -> char& { return grid[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(j - 1)]; };

  // 3. Crystal system.
  enum { TRICLINIC = 1, MONOCLINIC, ORTHORHOMBIC, TETRAGONAL, TRIGONAL, HEXAGONAL, CUBIC };
  int system = 0;
  // Tested before the first direction is looked at, so that the 4 in "I 41 3 2" does not make it
  // tetragonal.
  if (g(2, 1) == '3') system = CUBIC;
  // Scanning cell by cell passes over a leading minus: -3 in the first direction gives trigonal,
  // in the second cubic. In "P 63/M" the 6 is met before the 3.
  for (int j = 1; j <= 4 && system == 0; ++j) {
    if (g(1, j) == '3') system = TRIGONAL;
    else if (g(1, j) == '6') system = HEXAGONAL;
    else if (g(1, j) == '4') system = TETRAGONAL;
    else if (j < 4 && g(2, j + 1) == '3') system = CUBIC;
  }
  if (system == 0) {
    if (nf <= 1) {
      if (g(1, 1) == '1' || g(1, 1) == '-') {
        system = TRICLINIC;
      } else {
        system = MONOCLINIC;
        // The short form is expanded with b as the unique axis: "P 21/C" continues as "P 1 21/C
        // 1".
        grid[1] = grid[0];
        grid[0] = {'1', ' ', ' ', ' '};
        grid[2] = {'1', ' ', ' ', ' '};
      }
    } else {
      // Whichever axis is unique, a full monoclinic symbol has a 1 in at least one of the first
      // two directions.
      system = g(1, 1) == '1' || g(2, 1) == '1' ? MONOCLINIC : ORTHORHOMBIC;
    }
  }
  crystal_system = system;
  static const char family[8] = {' ', 'a', 'm', 'o', 't', 'h', 'h', 'c'};
  // Trigonal and hexagonal share the letter h, but trigonal keeps its own lattice letter, so "R 3"
  // gives hR.
  lattice_symbol = std::string(1, family[system]) + (system == HEXAGONAL ? 'P' : letter);

  // 4. Grammar.
  Clear_Symmetry_Error();
  // Checked after the system is settled, so crystal_system and lattice_symbol are set even when
  // the grammar fails.
  const std::string bad = symmetry_hm::grammar_violation(grid);
  if (!bad.empty()) {
    Set_Symmetry_Error(bad);
    store();
    return;
  }

  // 5. Lattice state.
  Set_Conventional_Lattice(std::string(1, letter));

  // 6. Operators.
  auto T = [&](int m) -> FVec<float, 3>& { return op[static_cast<std::size_t>(m)].Tr; };
  auto R = [&](int m) -> FMat<int, 3>& { return op[static_cast<std::size_t>(m)].Rot; };
  auto screw = [&](int k, int target) {
    if (g(k, 1) == '2' && g(k, 2) == '1') T(target)(k) = 0.5f;
  };
  symmetry_hm::Op half;  // the second-half operator
  int base = 0;
  auto complete = [&]() {
    // Fills slots base + 1 to 2 * base with half applied after each operator of the first half, so
    // both must be final before the call.
    for (int k = 1; k <= base; ++k) op[static_cast<std::size_t>(base + k)] = symmetry_hm::compose(half, op[static_cast<std::size_t>(k)]);
  };
  const bool lattice_I = letter == 'I';

  switch (system) {
    case TRICLINIC:
      if (g(1, 1) == '-') centric = true;
      break;

    case MONOCLINIC: {
      int u = 0;
      if (g(3, 1) != '1') u = 3;
      else if (g(2, 1) != '1') u = 2;
      else if (g(1, 1) != '1') u = 1;
      if (u == 0) break;  // all three directions "1": the identity alone
      nops = 2;
      // With a leading 2 the two-fold is listed, and a plane after the slash adds its glide to the
      // same translation. "P 21/C" gives -x,y,-z with 1/2 along y from the screw and 1/2 along z
      // from the glide.
      R(2) = g(u, 1) == '2' ? symmetry_hm::twofold(u) : symmetry_hm::mirror(u);
      for (int k = 1; k <= 3; ++k) {
        screw(k, 2);
        for (int j = 1; j <= 4; ++j) switch (g(k, j)) {
            case 'A': T(2)(1) = 0.5f; break;
            case 'B': T(2)(2) = 0.5f; break;
            case 'C': T(2)(3) = 0.5f; break;
            case 'N': T(2)(symmetry_hm::nx(k)) = 0.5f; T(2)(symmetry_hm::pv(k)) = 0.5f; break;
            default: break;
          }
      }
      break;
    }

    case ORTHORHOMBIC: {
      nops = 4;
      // Without a leading 2 the symbol names three planes, as in "P N M A". Such a group is
      // centric, and the two-folds are listed instead of the mirrors.
      const bool planes_only = g(1, 1) != '2' && g(2, 1) != '2' && g(3, 1) != '2';
      if (planes_only) centric = true;
      for (int k = 1; k <= 3; ++k) R(k + 1) = planes_only || g(k, 1) == '2' ? symmetry_hm::twofold(k) : symmetry_hm::mirror(k);
      bool dglide = false;
      for (int k = 1; k <= 3; ++k) {
        screw(k, k + 1);
        for (int j = 1; j <= 4; ++j) switch (g(k, j)) {
            case 'A': T(k + 1)(1) = 0.5f; break;
            case 'B': T(k + 1)(2) = 0.5f; break;
            case 'C': T(k + 1)(3) = 0.5f; break;
            case 'N': T(k + 1)(symmetry_hm::nx(k)) = 0.5f; T(k + 1)(symmetry_hm::pv(k)) = 0.5f; break;
            case 'D':
              if (!centric) {
                T(k + 1) = FVec<float, 3>{0.25f, 0.25f, 0.25f};
              } else {
                T(k + 1)(symmetry_hm::nx(k)) = 0.25f;
                T(k + 1)(symmetry_hm::pv(k)) = 0.25f;
              }
              dglide = true;
              break;
            default: break;
          }
      }
      // The corrections below work with halves, so a group with a D glide keeps the quarters set
      // above.
      if (dglide) break;
      auto near_one = [](float x) { return std::fabs(x - 1.0f) < 2.0E-4f ? 0.0f : x; };
      if (centric) {
        // The product of two of the two-folds must be the third, so the component along each own
        // axis follows from the other two operators. "P N M A" starts with (0,1/2,1/2), (0,0,0)
        // and (1/2,0,0) and ends with (1/2,1/2,1/2), (0,1/2,0) and (1/2,0,1/2).
        T(2)(1) = near_one(T(3)(1) + T(4)(1));
        T(3)(2) = near_one(T(4)(2) + T(2)(2));
        T(4)(3) = near_one(T(2)(3) + T(3)(3));
        if (letter == 'P' || letter == 'F') break;
        int mflag[4] = {};
        for (int k = 1; k <= 3; ++k)
          for (int j = 1; j <= 4; ++j)
            if (g(k, j) == 'M') mflag[k] = 1;
        const int m = mflag[1] + mflag[2] + mflag[3];
        FVec<float, 3> sh{0.25f, 0.25f, 0.25f};
        bool shift = false;
        if (letter == 'I') {
          shift = m == 2;
        } else if (letter == 'A' || letter == 'B' || letter == 'C') {
          const int axis = letter - 'A' + 1;
          if ((m == 1 || m == 2) && mflag[axis] == 0) {
            shift = true;
            sh(axis) = 0.0f;
          }
        }
        if (shift)
          for (int k = 2; k <= 4; ++k)
            for (int i = 1; i <= 3; ++i) {
              // Computes t + sh - R sh, the translation seen from the moved origin. For the
              // two-fold along x and sh = (1/4,1/4,1/4) this adds (0,1/2,1/2).
              float v = T(k)(i) + sh(i);
              for (int l = 1; l <= 3; ++l) v -= static_cast<float>(R(k)(i, l)) * sh(l);
              if (v > 1.0f) v -= 1.0f;
              if (v < 0.0f) v += 1.0f;
              T(k)(i) = v;
            }
        break;
      }
      bool all_proper = true;
      for (int k = 2; k <= 4; ++k) all_proper = all_proper && R(k) == symmetry_hm::twofold(k - 1);
      if (all_proper) {
        // S gains 1/2 per screw axis, so 0, 0.5, 1 and 1.5 tell none, one, two and three screws
        // apart. The loop then adds the halves across the axes that make the products close: "P 21
        // 21 21" ends with (1/2,1/2,0), (0,1/2,1/2) and (1/2,0,1/2).
        const float S = T(2)(1) + T(3)(2) + T(4)(3);
        if (std::fabs(S) < 2.0E-4f) break;
        for (int k = 1; k <= 3; ++k) {
          if (S > 1.0f) {
            T(k + 1)(symmetry_hm::nx(k)) = 0.5f;
          } else if (S > 0.5f) {
            // With two screws, k stops at the axis without one and the other two operators get
            // halves crosswise: "P 21 21 2" gives both of them (1/2,1/2,0).
            if (std::fabs(T(k + 1)(k)) < 1.0E-6f) {
              T(symmetry_hm::nx(k) + 1)(symmetry_hm::pv(k)) = 0.5f;
              T(symmetry_hm::pv(k) + 1)(symmetry_hm::nx(k)) = 0.5f;
            }
          } else if (std::fabs(T(k + 1)(k)) >= 2.0E-4f) {
            T(symmetry_hm::pv(k) + 1)(k) = 0.5f;
          }
        }
        break;
      }
      int r = 0;
      for (int k = 1; k <= 3; ++k)
        if (R(k + 1) == symmetry_hm::twofold(k)) r = k;
      const bool mn = (g(1, 1) == 'M' && g(2, 1) == 'N') || (g(2, 1) == 'M' && g(3, 1) == 'N') ||
                      (g(3, 1) == 'M' && g(1, 1) == 'N');
      for (int i = 1; i <= 3; ++i) {
        // For the three operators to close, their translations must sum to a whole number along
        // each axis. Otherwise both planes get 1/2: in "P C A 21" the sum along x is 1/2, so the C
        // and A planes each receive 1/2 there. Where M is followed cyclically by N, a single
        // operator takes it.
        const float F = T(2)(i) + T(3)(i) + T(4)(i);
        if (std::fabs(F) < 2.0E-4f || std::fabs(F - 1.0f) < 2.0E-4f) continue;
        if (mn) {
          T(symmetry_hm::pv(i) + 1)(i) = 0.5f;
        } else {
          for (int k = 1; k <= 3; ++k)
            if (k != r) T(k + 1)(i) = 0.5f;
        }
      }
      break;
    }

    case TETRAGONAL: {
      nops = 4;
      R(2) = symmetry_hm::rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});
      // -4 is stored as minus the four-fold matrix, y,-x,-z; the minus sign does not make the
      // group centric.
      if (g(1, 1) == '-') R(2) = symmetry_hm::rows({{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}});
      if (g(1, 2) == '1') T(2)(3) = 0.25f;
      if (g(1, 2) == '2') T(2)(3) = 0.5f;
      if (g(1, 2) == '3') T(2)(3) = 0.75f;
      const bool acentric = !centric;
      enum Step { T0, T1, T2, T3, T4, T5, T6, T7, DONE };
      Step st = T0;
      // Chooses the part of the four-fold's translation that lies across z. The states lead
      // forward to DONE without returning to an earlier one. "P 42/N" passes T0, T2, T3, T6 and
      // gets 1/2 along y; "P 42/N M C" passes T0, T1, T2, T4, T6 and gets 1/2 along x.
      while (st != DONE) switch (st) {
          case T0:
            if (g(1, 3) == 'N') st = T1;
            else if (g(1, 4) == 'N') st = nf == 3 ? T1 : T2;
            else st = T4;
            break;
          case T1:
            T(2)(1) = 0.5f;
            st = g(1, 4) == 'N' ? T2 : T4;
            break;
          case T2: st = nf == 1 ? T3 : T4; break;
          case T3:
            T(2)(2) = 0.5f;
            st = g(1, 2) == '1' ? T5 : T6;
            break;
          case T4:
            if (g(1, 2) != '1') st = T6;
            else if (acentric) st = lattice_I ? T3 : T5;
            else st = T5;
            break;
          case T5:
            if (acentric) st = T6;
            else st = lattice_I ? T7 : T6;
            break;
          case T7:
            T(2)(1) = nf == 1 ? 0.75f : 0.25f;
            T(2)(2) = nf == 1 ? 0.25f : 0.75f;
            st = DONE;
            break;
          case T6:
            if (g(2, 2) == '1' || (g(1, 4) != 'N' && g(2, 1) == 'N' && g(3, 1) == 'M')) {
              T(2)(1) = 0.5f;
              T(2)(2) = 0.5f;
            }
            st = DONE;
            break;
          case DONE: break;
        }
      // The square and cube of op[2] complete the four-fold cycle, so its translation must be
      // settled by now.
      op[3] = symmetry_hm::compose(op[2], op[2]);
      op[4] = symmetry_hm::compose(op[2], op[3]);
      if (nf == 1) break;
      if (centric) {
        half.Rot = symmetry_hm::diag(-1, 1, 1);
        if (g(2, 1) == 'C') half.Tr = FVec<float, 3>{0, 0, 0.5f};
        if (g(2, 1) == 'N') half.Tr = FVec<float, 3>{0.5f, 0.5f, 0.5f};
        if (g(2, 1) == 'B') half.Tr = FVec<float, 3>{0.5f, 0.5f, 0};
        if (g(1, 3) == 'N' || g(1, 4) == 'N') half.Tr(1) += 0.5f;
      } else if (g(2, 1) == '2' && g(3, 1) == '2') {
        half.Rot = symmetry_hm::rows({{0, 1, 0}, {1, 0, 0}, {0, 0, -1}});
        if (g(2, 2) == ' ' && !lattice_I && g(1, 2) != ' ') {
          if (g(1, 2) == '1') half.Tr(3) = 0.75f;
          if (g(1, 2) == '2') half.Tr(3) = 0.5f;
          if (g(1, 2) == '3') half.Tr(3) = 0.25f;
        }
      } else if (g(2, 1) == '2') {
        half.Rot = symmetry_hm::diag(1, -1, -1);
        if (g(3, 1) == 'C') half.Tr(3) = 0.5f;
        if (g(3, 1) == 'D') {
          half.Tr(3) = 0.25f;
          half.Tr(2) = 0.5f;
        }
        if (g(2, 2) == '1') {
          half.Tr(1) = 0.5f;
          half.Tr(2) = 0.5f;
        }
      } else {
        half.Rot = symmetry_hm::diag(-1, 1, 1);
        if (g(2, 1) == 'C') half.Tr(3) = 0.5f;
        if (g(2, 1) == 'N') half.Tr = FVec<float, 3>{0.5f, 0.5f, 0.5f};
        if (g(2, 1) == 'B') {
          half.Tr(1) = 0.5f;
          half.Tr(2) = 0.5f;
        }
      }
      base = 4;
      complete();
      if (nf == 3) nops = 8;
      break;
    }

    case TRIGONAL:
    case HEXAGONAL: {
      if (g(1, 1) == '-' && g(1, 2) == '3') centric = true;
      if (g(1, 1) == '6') {
        R(2) = symmetry_hm::rows({{1, -1, 0}, {1, 0, 0}, {0, 0, 1}});
        const std::size_t d = std::string_view("12345").find(g(1, 2));
        if (d != std::string_view::npos) T(2)(3) = static_cast<float>(d + 1) / 6.0f;
        for (int k = 3; k <= 6; ++k) {
          op[static_cast<std::size_t>(k)] = symmetry_hm::compose(op[2], op[static_cast<std::size_t>(k - 1)]);
          // A sum of exactly 1, as in the third operator of 63, stays here and is left to the
          // final reduction.
          for (int i = 1; i <= 3; ++i)
            if (T(k)(i) > 1.0f) T(k)(i) -= 1.0f;
        }
        nops = 6;
        if (nf == 1) break;
        base = 6;
        nops = 12;
      } else {
        R(2) = symmetry_hm::rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}});
        if (g(1, 2) == '1') T(2)(3) = 1.0f / 3.0f;
        if (g(1, 2) == '2') T(2)(3) = 2.0f / 3.0f;
        R(3) = symmetry_hm::rows({{-1, 1, 0}, {-1, 0, 0}, {0, 0, 1}});
        T(3)(3) = 2.0f * T(2)(3);
        // 32 gives 2 * 2/3 = 4/3, which is kept as 1/3.
        if (T(3)(3) >= 1.0f) T(3)(3) -= 1.0f;
        base = 3;
        if (g(1, 2) == '6') {
          // -6 contains the mirror normal to z, so the three rotations are followed by their
          // mirrored copies and base becomes 6.
          for (int k = 1; k <= 3; ++k) {
            symmetry_hm::Op m;
            m.Rot = symmetry_hm::diag(1, 1, -1);
            op[static_cast<std::size_t>(k + 3)] = symmetry_hm::compose(m, op[static_cast<std::size_t>(k)]);
            T(k + 3) = FVec<float, 3>{};
          }
          base = 6;
        }
        nops = base;
        if (nf == 1) break;
        // Raises the mirrored copies of -6 by 1/2 along z. With base 3, complete() writes these
        // slots again, so the halves do not last there.
        if (g(2, 1) == 'C' || g(3, 1) == 'C')
          for (int k = 4; k <= 6; ++k) T(k)(3) = 0.5f;
        nops = 2 * base;
      }
      if (g(2, 1) == '1') {
        if (g(3, 1) == '2') {
          half.Rot = symmetry_hm::rows({{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}});
          // The offset is twice the screw step: 31 gives 2/3, and 32 gives 4/3 - 1 = 1/3.
          half.Tr(3) = 2.0f * T(2)(3);
          if (half.Tr(3) > 1.0f) half.Tr(3) -= 1.0f;
        } else {
          half.Rot = symmetry_hm::rows({{0, 1, 0}, {1, 0, 0}, {0, 0, 1}});
          if (g(3, 1) == 'C') half.Tr(3) = 0.5f;
        }
      } else if (g(2, 1) == '2') {
        half.Rot = symmetry_hm::rows({{0, 1, 0}, {1, 0, 0}, {0, 0, -1}});
        half.Tr(3) = 2.0f * T(2)(3);
        // "P 31 2 1" and "P 32 2 1" have this two-fold at height 0, while the six-fold groups keep
        // the doubled step: 61 gives 1/3.
        if (g(1, 1) == '3' && (g(1, 2) == '1' || g(1, 2) == '2')) half.Tr(3) = 0.0f;
      } else {
        half.Rot = symmetry_hm::rows({{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}});
        if (g(2, 1) == 'C') half.Tr(3) = 0.5f;
      }
      complete();
      break;
    }

    case CUBIC: {
      // A leading 2, 4 or minus marks the acentric cubic groups; a plane letter, as in "P M -3 M",
      // marks the centric ones.
      if (g(1, 1) != '2' && g(1, 1) != '4' && g(1, 1) != '-') centric = true;
      R(2) = symmetry_hm::twofold(1);
      R(3) = symmetry_hm::twofold(2);
      R(4) = symmetry_hm::twofold(3);
      const float q = g(1, 1) == 'N' ? 0.5f : g(1, 1) == 'D' ? 0.25f : 0.0f;
      if (q != 0.0f) {
        T(2)(2) = T(2)(3) = q;
        T(3)(1) = T(3)(3) = q;
        T(4)(1) = T(4)(2) = q;
      }
      // Gives the two-folds the halves of the 21 axes in "P 21 3", where the first becomes
      // (1/2,1/2,0). The same pattern serves 41, 43, a leading A and a D in the third direction.
      if ((g(1, 1) == 'A' || g(3, 1) == 'D' || g(1, 2) == '3' || g(1, 2) == '1') && letter != 'F') {
        T(2)(1) = T(2)(2) = 0.5f;
        T(3)(2) = T(3)(3) = 0.5f;
        T(4)(3) = T(4)(1) = 0.5f;
      }
      symmetry_hm::Op c1, c2;
      c1.Rot = symmetry_hm::rows({{0, 1, 0}, {0, 0, 1}, {1, 0, 0}});
      c2.Rot = symmetry_hm::rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}});
      // The body-diagonal three-folds y,z,x and z,x,y turn the first four operators into twelve,
      // so those translations must be final before this loop.
      for (int k = 1; k <= 4; ++k) {
        op[static_cast<std::size_t>(k + 4)] = symmetry_hm::compose(c1, op[static_cast<std::size_t>(k)]);
        op[static_cast<std::size_t>(k + 8)] = symmetry_hm::compose(c2, op[static_cast<std::size_t>(k)]);
      }
      nops = 12;
      if (nf < 3) break;
      const char c2d = g(1, 2), B = g(3, 1);
      if (B == '2') {
        half.Rot = symmetry_hm::rows({{0, 1, 0}, {1, 0, 0}, {0, 0, -1}});
      } else {
        half.Rot = symmetry_hm::rows({{0, 1, 0}, {1, 0, 0}, {0, 0, 1}});
        if (B == 'C') half.Tr(3) = 0.5f;
      }
      const bool quarter = B == 'D' || c2d == '1' || c2d == '3';
      if (B == 'N' || c2d == '2') half.Tr(1) = half.Tr(2) = 0.5f;
      if (quarter) half.Tr(1) = half.Tr(2) = 0.25f;
      if (B == 'N' || c2d == '2') half.Tr(3) = 0.5f;
      if (quarter) {
        half.Tr(3) = 0.25f;
        if (c2d == '1' && letter == 'P') half.Tr(1) = 0.75f;
        if (c2d == '1' && letter == 'I') half.Tr(2) = half.Tr(3) = 0.75f;
        if (c2d == '3' && letter == 'P') half.Tr(2) = half.Tr(3) = 0.75f;
      }
      base = 12;
      complete();
      nops = 24;
      break;
    }
    default: break;
  }

  // 8. Finish.
  store();
  // Works on the caller's arrays and not on op, so it has to follow store().
  Reduce_Generator_Translations(nops, centric ? 0 : 1, tr, &centre_code);
}

}  // namespace quarzel::symmetry
