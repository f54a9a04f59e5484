/*
 * Writes symmetry operators as text. Op_Geometric_Symbol classifies a rotation by its order,
 * splits the translation into a screw or glide part and a remainder, and solves for the points the
 * remaining operation leaves fixed; Location_Text prints those points. The Seitz and Jones-Seitz
 * writers instead look up a numbered rotation in the cubic or hexagonal table that Hexagonal_Flag
 * selects, so the flag must be set before they are called. HM_Direction_Operators builds on the
 * geometric symbols to find an operator for each direction of a Hermann-Mauguin symbol.
 */
#include "quarzel/symmetry/symmetry_geometric.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_seitz.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace quarzel::symmetry {

// The row number is the lookup key, so the order is fixed. Row k + 24 is row k combined with the
// inversion: row 4 is 2z and row 28 is mz. The hexagonal table below does the same with a step of
// 12.
const Text_Table<48> Seitz_Symbols_Cubic{{
    "1       ", "2x      ", "2y      ", "2z      ", "3xyz-1  ", "3xy-z   ", "3-xyz   ", "3x-yz   ",
    "3xyz    ", "3x-yz-1 ", "3xy-z-1 ", "3-xyz-1 ", "2-xy    ", "4z      ", "4z-1    ", "2xy     ",
    "2-yz    ", "2yz     ", "4x      ", "4x-1    ", "2-xz    ", "4y-1    ", "2xz     ", "4y      ",
    "-1      ", "mx      ", "my      ", "mz      ", "-3xyz-1 ", "-3xy-z  ", "-3-xyz  ", "-3x-yz  ",
    "-3xyz   ", "-3x-yz-1", "-3xy-z-1", "-3-xyz-1", "m-xy    ", "-4z     ", "-4z-1   ", "mxy     ",
    "m-yz    ", "myz     ", "-4x     ", "-4x-1   ", "m-xz    ", "-4y-1   ", "mxz     ", "-4y     "}};

const Text_Table<24> Seitz_Symbols_Hexagonal{{
    "1    ", "6z   ", "3z   ", "2z   ", "3z-1 ", "6z-1 ", "2x   ", "21   ", "2xy  ", "22   ", "2y   ", "23   ",
    "-1   ", "-6z  ", "-3z  ", "mz   ", "-3z-1", "-6z-1", "mx   ", "m1   ", "mxy  ", "m2   ", "my   ", "m3   "}};

namespace {

// Tolerance for single-precision components, used both for zero tests and for recognising
// fractions.
constexpr float EPS = 2.0e-4f;
using V3 = FVec<float, 3>;
using M3 = FMat<int, 3>;

V3 mul(const M3& r, const V3& x) {
  V3 y;
  for (int i = 1; i <= 3; ++i) {
    float s = 0.0f;
    for (int j = 1; j <= 3; ++j) s += static_cast<float>(r(i, j)) * x(j);
    y(i) = s;
  }
  return y;
}

V3 add(const V3& a, const V3& b) { return V3{{a(1) + b(1), a(2) + b(2), a(3) + b(3)}}; }
V3 sub(const V3& a, const V3& b) { return V3{{a(1) - b(1), a(2) - b(2), a(3) - b(3)}}; }
V3 neg(const V3& a) { return V3{{-a(1), -a(2), -a(3)}}; }
V3 scaled(const V3& a, float s) { return V3{{a(1) * s, a(2) * s, a(3) * s}}; }

bool small(const V3& a) { return std::fabs(a(1)) <= EPS && std::fabs(a(2)) <= EPS && std::fabs(a(3)) <= EPS; }

// A fixed point satisfies Rx + t = x, that is (R - I)x = -t, which is why callers of solve() pass
// a negated translation. The matrix is taken by value, so the caller's copy stays as it was.
M3 minus_identity(M3 r) {
  for (int i = 1; i <= 3; ++i) r(i, i) -= 1;
  return r;
}

// A set of fixed points: a point, line or plane, depending on how many coordinates are free. The
// default has every ix at 0, so a Location with just x0 filled in is a single point, as point_text
// uses it.
struct Location {
  V3 x0{};
  V3 v{};
  FVec<int, 3> ix{};
};

// The points x with (R - I) x = rhs.
Location solve(const M3& r, const V3& rhs) {
  Location l;
  math3d::Solve_Small_System(minus_identity(r), rhs, l.x0, l.v, l.ix);
  return l;
}

std::string location(const Location& l) {
  // The blanks give Location_Text a target of fixed length to fill; the padding is trimmed off
  // afterwards.
  std::string s(80, ' ');
  Location_Text(l.x0, l.v, l.ix, s);
  return std::string(plat::trimmed(s));
}

std::string point_text(const V3& p) {
  Location l;
  l.x0 = p;
  return location(l);
}

// Sign of the rotation about the axis l: proper rotations "+" for a positive
// triple product of axis, off-axis point and its image, rotoinversions the
// opposite.
char sense(const M3& r, const V3& t, const Location& l, bool proper) {
  // Setting the free parameter to 0 and to 1 gives two points of the axis. For the axis 0,0,z they
  // are p0 = (0,0,0) and p1 = (0,0,1).
  V3 p0{}, p1{{1.0f, 1.0f, 1.0f}};
  for (int i = 1; i <= 3; ++i) {
    if (l.ix(i) == 0) {
      p0(i) = p1(i) = l.x0(i);
    } else {
      p0(i) = l.x0(i) + l.v(i) * p0(l.ix(i));
      p1(i) = l.x0(i) + l.v(i) * p1(l.ix(i));
    }
  }
  // A point off the axis; with no positive component in p1 (an axis the
  // equations did not fix) a fixed point is taken.
  V3 p2{};
  // Each branch divides by a component known to be positive and makes p2 perpendicular to p1 taken
  // as a vector from the origin.
  if (p1(1) > 0.0f) {
    p2(2) = 0.7f * p1(2);
    p2(3) = 0.5f * p1(3);
    p2(1) = -(p2(2) * p1(2) + p2(3) * p1(3)) / p1(1);
  } else if (p1(2) > 0.0f) {
    p2(1) = 0.5f * p1(1);
    p2(3) = 0.7f * p1(3);
    p2(2) = -(p2(1) * p1(1) + p2(3) * p1(3)) / p1(2);
  } else if (p1(3) > 0.0f) {
    p2(1) = 0.5f * p1(1);
    p2(2) = 0.7f * p1(2);
    p2(3) = -(p2(1) * p1(1) + p2(2) * p1(2)) / p1(3);
  }
  static constexpr float C[3] = {0.5f, 1.0f, 1.5f};
  // Components that coincide with p0 are moved off it by unequal amounts. For the axis 0,0,z the
  // step above gives p2 = (0,0,0), which becomes (0.5,1,1.5).
  for (int i = 1; i <= 3; ++i)
    if (std::fabs(p2(i) - p0(i)) <= EPS) p2(i) = p2(i) * p2(i) + C[i - 1];
  // The full translation may be used: a screw part runs along the axis, so it adds a multiple of
  // the first row below and leaves the determinant unchanged.
  const V3 p3 = add(mul(r, p2), t);
  FMat<float, 3> m;
  const V3 rows[3] = {sub(p1, p0), sub(p2, p0), sub(p3, p0)};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) m(i, j) = rows[i - 1](j);
  // For the fourfold rotation -y,x,z the rows are (0,0,1), (0.5,1,1.5) and (-1,0.5,1.5); the
  // determinant is 1.25 and the sense "+".
  const bool positive = math3d::Determinant_Real3(m) > 0.0f;
  return (positive == proper) ? '+' : '-';
}

bool near(float a, float q) { return std::fabs(a - q) <= EPS; }

// The letter of a glide with vector w.  The vector is compared after
// reduction into (-1/2, 1/2], so that glides differing by a lattice
// translation get one letter: one half along an axis a, b or c; halves
// along two or three axes n; quarters along two or three axes d.
char glide_letter(const V3& w) {
  int halves = 0, quarters = 0, zeros = 0, half_axis = 0;
  for (int i = 1; i <= 3; ++i) {
    // The shift by 10 and the floor leave the fractional part, so -1/2 becomes 1/2 and counts as a
    // half, while 3/4 becomes -1/4 and counts as a quarter.
    float x = (w(i) + 10.0f) - std::floor(w(i) + 10.0f);
    if (x > 0.5f + EPS) x -= 1.0f;
    const float a = std::fabs(x);
    if (near(a, 0.0f) || near(a, 1.0f)) {
      ++zeros;
    } else if (near(a, 0.5f)) {
      ++halves;
      half_axis = i;
    } else if (near(a, 0.25f)) {
      ++quarters;
    }
  }
  if (halves == 1 && zeros == 2) return "abc"[half_axis - 1];
  if (halves >= 2 && halves + zeros == 3) return 'n';
  if (quarters >= 2 && quarters + zeros == 3) return 'd';
  // Any other mixture is a general glide: (1/2,1/4,0) has one half, one quarter and one zero and
  // fits none of the tests above.
  return 'g';
}

}  // namespace

void Location_Text(const FVec<float, 3>& x0, const FVec<float, 3>& v, const FVec<int, 3>& ix,
                   std::string& text) {
  V3 vv = v;
  for (int i = 1; i <= 3; ++i) {
    // The parameter is free, so the whole direction may be doubled to avoid halves: (1,1/2,0)
    // along x becomes (2,1,0) and prints as "2x,x,0". One doubling is enough, hence the break.
    if (detail::fraction(v(i)).find("1/2") != std::string::npos) {
      vv = scaled(v, 2.0f);
      break;
    }
  }
  static constexpr char LETTERS[] = "xyz";
  std::string out;
  for (int i = 1; i <= 3; ++i) {
    if (i > 1) out += ", ";
    // A coordinate that does not move along the element prints as a plain constant, without a
    // leading plus.
    if (std::fabs(vv(i)) <= EPS || ix(i) < 1 || ix(i) > 3) {
      std::string s = detail::fraction(x0(i));
      if (!s.empty() && s[0] == '+') s.erase(0, 1);
      out += s;
      continue;
    }
    std::string c = detail::fraction(vv(i));
    // A coefficient of 1 or -1 leaves just its sign, so that "x" or "-x" is written.
    if (std::fabs(std::fabs(vv(i)) - 1.0f) <= EPS) {
      c = vv(i) > 0.0f ? "" : "-";
    } else if (!c.empty() && c[0] == '+') {
      c.erase(0, 1);
    }
    out += c;
    out += LETTERS[ix(i) - 1];
    // Here the sign of the fraction is kept, since it joins the two terms, as in "x+1/2".
    if (x0(i) != 0.0f) out += detail::fraction(x0(i));
  }
  plat::assign(text, strings::Remove_Blanks(out));
}

void Op_Geometric_Symbol(const FMat<int, 3>& r, const FVec<float, 3>& t, std::string& symbol) {
  Clear_Symmetry_Error();
  const int d = Rotation_Order(r);
  std::string out;
  switch (d) {
    case 1:
      // The limit on the sum equals three components of EPS each.
      if (std::fabs(t(1)) + std::fabs(t(2)) + std::fabs(t(3)) <= 0.0006f)
        out = "1";
      else
        out = "t (" + point_text(t) + ")";
      break;
    case -1:
      // The operation -x + t leaves t/2 fixed, so the inversion is located at half its
      // translation.
      out = "-1 " + point_text(scaled(t, 0.5f));
      break;
    case 2:
    case 3:
    case 4:
    case 6: {
      // Adds up t + Rt + ... over d terms, the translation of the operator applied d times.
      // Divided by d it is the screw part. For -x,-y,z with t = (1/2,0,1/2) the sum is (0,0,1) and
      // the screw part (0,0,1/2).
      V3 tt = t, rt = t;
      for (int k = 1; k < d; ++k) {
        rt = mul(r, rt);
        tt = add(tt, rt);
      }
      const bool screw = !small(tt);
      const V3 s = scaled(tt, 1.0f / static_cast<float>(d));
      // The screw part must come off first, because a true screw leaves no point fixed. In the
      // example (1/2,0,0) remains and the axis is 1/4,0,z.
      const Location axis = solve(r, neg(screw ? sub(t, s) : t));
      out = std::to_string(d);
      // A half turn is the same in both directions, so a twofold axis has no sense.
      if (d != 2) out += sense(r, t, axis, true);
      out += ' ';
      if (screw) out += "(" + point_text(s) + ") ";
      out += location(axis);
      break;
    }
    case -2: {
      // Applying a reflection twice cancels the part of t normal to the plane and doubles the part
      // within it. For x,y,-z with t = (1/2,0,1/2), g is (1,0,0), the glide w is (1/2,0,0) and the
      // result is "a x,y,1/4".
      const V3 g = add(mul(r, t), t);
      if (small(g)) {
        out = "m " + location(solve(r, neg(t)));
        break;
      }
      const V3 w = scaled(g, 0.5f);
      const Location plane = solve(r, neg(sub(t, w)));
      const char letter = glide_letter(w);
      out = std::string(1, letter) + ' ';
      // The letters a, b and c already tell the glide vector; the other three do not, so it is
      // written out.
      if (letter == 'n' || letter == 'd' || letter == 'g') out += "(" + point_text(w) + ") ";
      out += location(plane);
      break;
    }
    case -3:
    case -4:
    case -6: {
      // A rotoinversion fixes a single point, so its axis is found from its square, a proper
      // rotation about the same line. The square also fixes that point and so has no screw part,
      // which lets -t2 be used directly.
      const Location centre = solve(r, neg(t));
      const M3 r2 = seitz::mat_mul(r, r);
      const V3 t2 = add(mul(r, t), t);
      const Location axis = solve(r2, neg(t2));
      out = std::to_string(d);
      out += sense(r, t, axis, false);
      out += ' ' + location(axis) + "; " + location(centre);
      break;
    }
    default:
      break;
  }
  plat::assign(symbol, out);
  // The error state is cleared again so that nothing set by the helpers reaches the caller; an
  // unrecognised matrix shows as a blank symbol.
  Clear_Symmetry_Error();
}

void Operator_Geometric_Symbol(const Symmetry_Operator_Type& op, std::string& symbol) {
  Op_Geometric_Symbol(op.Rot, op.Tr, symbol);
}

void Symbol_From_Op_Text(std::string_view text, std::string& symbol) {
  FMat<int, 3> r{};
  FVec<float, 3> t{};
  Op_From_Text(text, 1, r, &t);
  Op_Geometric_Symbol(r, t, symbol);
}

void Op_Seitz_Symbol(int number, int time_inversion, const FVec<float, 3>& t, std::string& text) {
  const int size = Hexagonal_Flag ? Seitz_Symbols_Hexagonal.size() : Seitz_Symbols_Cubic.size();
  if (number < 1 || number > size) {
    plat::assign(text, "");
    Set_Symmetry_Error(" Point-operation number out of range in Op_Seitz_Symbol");
    return;
  }
  const std::string_view rot = Hexagonal_Flag ? Seitz_Symbols_Hexagonal(number) : Seitz_Symbols_Cubic(number);
  std::string tr;
  // Every component gets a trailing comma, the last of which is then blanked. Plus signs become
  // blanks too, and Remove_Blanks below closes the gaps.
  for (int i = 1; i <= 3; ++i) tr += detail::fraction(t(i)) + ",";
  tr.back() = ' ';
  for (char& c : tr)
    if (c == '+') c = ' ';
  std::string out = "(" + std::string(plat::trimmed(rot)) + " | " + tr + ")";
  out = std::string(plat::trimmed(strings::Remove_Blanks(out)));
  if (time_inversion == -1) out += "'";
  plat::assign(text, out);
}

void Op_Jones_Seitz_Text(int index, const FVec<float, 3>& t, std::string& text) {
  const int size = Hexagonal_Flag ? Rotation_Texts_Hexagonal.size() : Rotation_Texts_Cubic.size();
  if (index < 1 || index > size) {
    plat::assign(text, "");
    Set_Symmetry_Error(" Rotation index out of range in Op_Jones_Seitz_Text");
    return;
  }
  // The longest result is 1 + 12 + 1 + 12 + 1 = 27 characters: a hexagonal rotation takes 12, and
  // each translation component a sign or blank plus three characters.
  std::string out = "{";
  if (Hexagonal_Flag)
    out += std::string(Rotation_Texts_Hexagonal(index).substr(1, 12));
  else
    out += std::string(Rotation_Texts_Cubic(index).substr(1, 8));
  out += '|';
  // VALUES and TEXTS are parallel and must stay in step. They hold magnitudes only; the sign is
  // taken from t, so -0.25 is written "-1/4".
  static constexpr float VALUES[16] = {0.0f,         0.5f,         1.0f / 3.0f, 2.0f / 3.0f, 0.25f, 0.75f,
                                       1.0f / 6.0f,  5.0f / 6.0f,  0.125f,      0.375f,      0.625f, 0.875f,
                                       1.0f,         2.0f,         3.0f,        4.0f};
  static constexpr const char* TEXTS[16] = {" 0 ", "1/2", "1/3", "2/3", "1/4", "3/4", "1/6", "5/6",
                                            "1/8", "3/8", "5/8", "7/8", "1  ", "2  ", "3  ", "4  "};
  for (int i = 1; i <= 3; ++i) {
    for (int k = 0; k < 16; ++k) {
      if (std::fabs(std::fabs(t(i)) - VALUES[k]) < EPS) {
        out += t(i) < 0.0f ? '-' : ' ';
        out += TEXTS[k];
        break;
      }
    }
  }
  out += '}';
  plat::assign(text, out);
}

void HM_Direction_Operators(const Space_Group_Type& group, FVec<std::string, 6>& texts,
                            FVec<int, 6>& numbers, int& n) {
  for (int j = 1; j <= 6; ++j) {
    numbers(j) = 0;
    texts(j).clear();
  }
  // Drops the first character, the lattice letter, so "P 21/c" leaves "21/c". A text after a colon
  // is cut off next.
  std::string hm = plat::fixed(plat::adjustl(group.HM_Symbol.size() > 1 ? group.HM_Symbol.substr(1) : ""), 20);
  const std::size_t colon = hm.find(':');
  if (colon != std::string::npos) hm.resize(colon);
  std::vector<std::string> parts;
  std::size_t pos = 0;
  int words = 0;
  // Three words with at most one split at a slash each give no more than six parts, which is the
  // size of texts and numbers.
  while (words < 3) {
    while (pos < hm.size() && hm[pos] == ' ') ++pos;
    if (pos >= hm.size()) break;
    std::size_t end = hm.find(' ', pos);
    if (end == std::string::npos) end = hm.size();
    const std::string word = hm.substr(pos, end - pos);
    ++words;
    const std::size_t slash = word.find('/');
    if (slash == std::string::npos) {
      parts.push_back(word.substr(0, 6));
    } else {
      parts.push_back(word.substr(0, std::min<std::size_t>(slash, 6)));
      parts.push_back(word.substr(slash + 1, 6));
    }
    pos = end;
  }
  std::vector<std::string> dirs;
  for (std::string p : parts) {
    if (p.empty() || p[0] == '1') continue;
    // A screw digit is removed because the geometric symbols show the screw part in brackets, not
    // as a subscript: "21" must become "2" to match "2 (0,1/2,0) 0,y,1/4".
    if (p.size() == 2 && (p[0] == '2' || p[0] == '3' || p[0] == '4' || p[0] == '6') && p[1] >= '1' && p[1] <= '5')
      p.resize(1);
    dirs.push_back(p);
  }
  n = static_cast<int>(dirs.size());
  std::vector<bool> matched(dirs.size(), false);
  std::size_t left = dirs.size();
  // Operator 1 is passed over. The break below lets one operator serve a single direction, and the
  // search ends once every direction has its operator.
  for (int k = 2; k <= group.Multiplicity && left > 0; ++k) {
    std::string symbol(60, ' ');
    Symbol_From_Op_Text(group.Op_Symbols(k), symbol);
    // The text before the first blank holds the kind and sense, such as "4+" or "c", so letters of
    // the location cannot match.
    const std::string first(plat::trimmed(symbol.substr(0, symbol.find(' '))));
    for (std::size_t j = 0; j < dirs.size(); ++j) {
      if (matched[j] || first.find(dirs[j]) == std::string::npos) continue;
      matched[j] = true;
      numbers(static_cast<int>(j) + 1) = k;
      --left;
      break;
    }
  }
  // A direction without an operator gets 50 blanks, while entries beyond n stay empty from the
  // reset at the top.
  for (int j = 1; j <= n; ++j)
    texts(j) = numbers(j) > 0 ? plat::fixed(group.Op_Symbols(numbers(j)), 50) : std::string(50, ' ');
}

}  // namespace quarzel::symmetry
