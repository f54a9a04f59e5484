/*
 * Reduces a reflection to the member of {h, -h} that lies in the unique set of its Laue class.
 * Each class rule fixes the sign with signed_by and then tests index inequalities with if_holds,
 * so an h whose representative is a rotated image gives (0, 0, 0). Hkl_Representative_Of_Group
 * chooses the rule, asking Operator_Rule_Group first, then the group number, then the Laue symbol.
 * Hkl_Representative_By_Operators feeds it the rotated images of h one by one until one is
 * accepted. No state is kept between calls.
 */
#include "quarzel/atoms/reflections_laue.h"

#include <array>
#include <string>

#include "platform/ftext.h"
#include "quarzel/atoms/reflections_hkl.h"
#include "quarzel/math/strings_text.h"

namespace quarzel::reflections {

namespace {

using Hkl = FVec<int, 3>;
// Doubles as the answer "no member in the unique set", so a null h and a rejected h give the same
// result.
constexpr Hkl NONE{};

// Of h and -h, the one whose first nonzero component in the order
// (i1, i2, i3) is positive.
Hkl signed_by(const Hkl& h, int i1, int i2, int i3) {
  for (int i : {i1, i2, i3}) {
    if (h(i) > 0) return h;
    // With the order (3, 1, 2), (-1, 2, 0) passes over l = 0, meets h = -1 and comes back as (1,
    // -2, 0).
    if (h(i) < 0) return Hkl{{-h(1), -h(2), -h(3)}};
  }
  return h;
}

Hkl if_holds(const Hkl& h, bool cond) { return (cond && !(h == NONE)) ? h : NONE; }

// The symbol left-adjusted, lower-cased and cut or padded to n characters.
std::string symbol_of(std::string_view s, std::size_t n) {
  return plat::fixed(quarzel::strings::Lowercase_Copy(plat::adjustl(s)), n);
}

// The greatest image of h (or of its negative) in the order l, h, k.
Hkl greatest_equivalent(const Hkl& h, const Space_Group_Type& g) {
  Hkl best = h;
  // Arrays compare lexicographically, so l decides first, then h, then k: (0, 0, 2) beats (5, 5,
  // 1).
  auto better = [](const Hkl& a, const Hkl& b) {
    return std::array{a(3), a(1), a(2)} > std::array{b(3), b(1), b(2)};
  };
  const int n = Rotational_Operator_Count(g);
  for (int i = 1; i <= n; ++i) {
    const Hkl r = Hkl_Rotate_Int(h, g.Ops(i).Rot);
    const Hkl m{{-r(1), -r(2), -r(3)}};
    if (better(r, best)) best = r;
    if (better(m, best)) best = m;
  }
  // The loop covers the images and their negatives; with -h added as well, the result has l >= 0
  // even for an empty operator list.
  const Hkl mh{{-h(1), -h(2), -h(3)}};
  if (better(mh, best)) best = mh;
  return best;
}

Hkl by_operator_rule(const Hkl& h, const Space_Group_Type& g) {
  if (h == NONE) return NONE;
  const Hkl best = greatest_equivalent(h, g);
  if (best == h) return h;
  const Hkl mh{{-h(1), -h(2), -h(3)}};
  if (best == mh) return mh;
  return NONE;
}

}  // namespace

// The sign choice in the order l, h, k already picks one of each pair, so no inequality is left to
// test.
Hkl Hkl_Representative_Triclinic(const Hkl& h) { return if_holds(signed_by(h, 3, 1, 2), true); }

Hkl Hkl_Representative_Monoclinic(const Hkl& h, std::optional<std::string_view> unique_axis) {
  char axis = 'b';
  if (unique_axis) {
    const std::string a = symbol_of(*unique_axis, 1);
    if (a[0] != ' ') axis = a[0];
  }
  switch (axis) {
    // (1, -2, -3) turns into (-1, 2, 3) and is kept, while (1, 2, -3) turns into (-1, -2, 3) and
    // fails on k < 0.
    case 'b': {
      const Hkl r = signed_by(h, 3, 2, 1);
      return if_holds(r, (r(3) > 0 && r(2) >= 0) || (r(3) == 0 && r(1) >= 0));
    }
    case 'c': {
      const Hkl r = signed_by(h, 3, 2, 1);
      return if_holds(r, (r(2) > 0 && r(3) >= 0) || (r(2) == 0 && r(1) >= 0));
    }
    case 'a': {
      const Hkl r = signed_by(h, 1, 3, 2);
      return if_holds(r, (r(3) > 0 && r(1) >= 0) || (r(3) == 0 && r(2) >= 0));
    }
    default:
      return NONE;
  }
}

Hkl Hkl_Representative_Orthorhombic(const Hkl& h) {
  const Hkl r = signed_by(h, 1, 2, 3);
  return if_holds(r, r(1) >= 0 && r(2) >= 0 && r(3) >= 0);
}

namespace {
// h > 0 with k = 0 is refused because the rotated image on h = 0 stands for it: (2, 0, 1) gives
// none, (0, 2, 1) is kept.
Hkl four_or_six_over_m(const Hkl& h) {
  const Hkl r = signed_by(h, 1, 2, 3);
  return if_holds(r, (r(1) > 0 && r(2) > 0 && r(3) >= 0) || (r(1) == 0 && r(2) >= 0 && r(3) >= 0));
}
Hkl four_or_six_over_mmm(const Hkl& h) {
  const Hkl r = signed_by(h, 1, 2, 3);
  return if_holds(r, r(1) >= r(2) && r(2) >= 0 && r(3) >= 0);
}
}  // namespace

Hkl Hkl_Representative_Tetragonal(const Hkl& h, std::string_view laue) {
  const std::string s = symbol_of(laue, 5);
  if (s == "4/m  ") return four_or_six_over_m(h);
  if (s == "4/mmm") return four_or_six_over_mmm(h);
  return NONE;
}

Hkl Hkl_Representative_Hexagonal(const Hkl& h, std::string_view laue) {
  const std::string s = symbol_of(laue, 5);
  if (s == "6/m  ") return four_or_six_over_m(h);
  if (s == "6/mmm") return four_or_six_over_mmm(h);
  return NONE;
}

Hkl Hkl_Representative_Trigonal(const Hkl& h, std::string_view laue) {
  // Four characters separate "-3m" from "-31m", but "-3m R" is also cut to "-3m " and would take
  // the hexagonal-axes rule here; Hkl_Representative_Of_Group diverts such groups beforehand.
  const std::string s = symbol_of(laue, 4);
  const Hkl r = signed_by(h, 1, 2, 3);
  const int a = r(1), b = r(2), c = r(3);
  // (2, -1, 1) passes the first branch since 2 - 1 > 0, whereas (2, -1, 0) fails because l = 0
  // demands k >= 0.
  if (s == "-3  ")
    return if_holds(r, (a > 0 && a + b > 0 && c > 0) || (a > 0 && b >= 0 && c == 0) ||
                           (a == 0 && b >= 0 && c > 0));
  // Where h >= k either sign of l passes, so (2, 1, -3) is kept; where k > h only l > 0 does, so
  // (1, 2, -3) is refused.
  if (s == "-3m ") return if_holds(r, b >= 0 && ((a >= b && a > 0) || c > 0));
  if (s == "-31m") return if_holds(r, (a >= b && b > 0) || (b == 0 && c >= 0));
  return NONE;
}

Hkl Hkl_Representative_Cubic(const Hkl& h, std::string_view laue) {
  const std::string s = symbol_of(laue, 4);
  const Hkl r = signed_by(h, 1, 2, 3);
  const int a = r(1), b = r(2), c = r(3);
  // No index may be below l, and a tie h = l is allowed only when k = l too: (2, 1, 1) is kept,
  // its cyclic image (1, 2, 1) is not.
  if (s == "m-3 ") return if_holds(r, c >= 0 && a >= c && (b == c || (c < a && c < b)));
  if (s == "m-3m") return if_holds(r, a >= b && b >= c && c >= 0);
  return NONE;
}

bool Trigonal_31m_Number(int n) {
  for (int x : {149, 151, 153, 157, 159, 162, 163})
    if (x == n) return true;
  return false;
}

char Monoclinic_Axis_Letter(const Space_Group_Type& group) {
  // "-b1" is cut to "-b" and gives 'b', as does "b1". Case is left alone and a blank choice gives
  // a space, so callers must handle other characters.
  const std::string two = plat::adjustl(plat::fixed(group.Setting_Choice, 2));
  return two[0] == '-' ? two[1] : two[0];
}

bool Operator_Rule_Group(const Space_Group_Type& group) {
  // Tested before the number, so that a tabulated group on rhombohedral axes also goes by its
  // operators.
  const std::string laue = plat::fixed(group.Laue_Class, 5);
  if (laue == "-3 R " || laue == "-3m R") return true;
  if (group.Number >= 1 && group.Number <= 231) return false;
  for (const char* known : {"-1   ", "2/m  ", "mmm  ", "4/m  ", "4/mmm", "-3   ", "-3m  ", "6/m  ",
                            "6/mmm", "m-3  ", "m-3m "})
    if (laue == known) return false;
  return true;
}

Hkl Hkl_Representative_Of_Group(const Hkl& h, const Space_Group_Type& group) {
  if (Operator_Rule_Group(group)) return by_operator_rule(h, group);
  const int n = group.Number;
  if (n >= 1 && n <= 2) return Hkl_Representative_Triclinic(h);
  if (n >= 3 && n <= 15) {
    const char c = Monoclinic_Axis_Letter(group);
    // Passed on as it stands, a character such as '1' would meet the default case of the
    // monoclinic rule and give (0, 0, 0).
    const char axis = (c == 'a' || c == 'c') ? c : 'b';
    return Hkl_Representative_Monoclinic(h, std::string_view(&axis, 1));
  }
  if (n >= 16 && n <= 74) return Hkl_Representative_Orthorhombic(h);
  if (n >= 75 && n <= 88) return Hkl_Representative_Tetragonal(h, "4/m");
  if (n >= 89 && n <= 142) return Hkl_Representative_Tetragonal(h, "4/mmm");
  if (n >= 143 && n <= 148) return Hkl_Representative_Trigonal(h, "-3");
  // Has to precede the 149 to 167 range, which contains all of these numbers.
  if (Trigonal_31m_Number(n)) return Hkl_Representative_Trigonal(h, "-31m");
  if (n >= 149 && n <= 167) return Hkl_Representative_Trigonal(h, "-3m");
  if (n >= 168 && n <= 176) return Hkl_Representative_Hexagonal(h, "6/m");
  if (n >= 177 && n <= 194) return Hkl_Representative_Hexagonal(h, "6/mmm");
  if (n >= 195 && n <= 206) return Hkl_Representative_Cubic(h, "m-3");
  if (n >= 207 && n <= 230) return Hkl_Representative_Cubic(h, "m-3m");
  if (n == 231) return NONE;
  // Reached only by numbers outside 1 to 231 whose symbol is one of those below, as
  // Operator_Rule_Group has taken the others.
  const std::string laue = plat::fixed(group.Laue_Class, 5);
  if (laue == "-1   ") return Hkl_Representative_Triclinic(h);
  if (laue == "2/m  ") return Hkl_Representative_Monoclinic(h, "b");
  if (laue == "mmm  ") return Hkl_Representative_Orthorhombic(h);
  if (laue == "4/m  " || laue == "4/mmm") return Hkl_Representative_Tetragonal(h, laue);
  if (laue == "-3   " || laue == "-3m  ") return Hkl_Representative_Trigonal(h, laue);
  if (laue == "6/m  " || laue == "6/mmm") return Hkl_Representative_Hexagonal(h, laue);
  if (laue == "m-3  " || laue == "m-3m ") return Hkl_Representative_Cubic(h, laue);
  return NONE;
}

Hkl Hkl_Representative_By_Operators(const Hkl& h, const Space_Group_Type& group) {
  // Negatives need no loop of their own, since the group rule considers both signs of each image.
  const int n = std::min(group.Num_Reduced_Ops, static_cast<int>(group.Ops.size()));
  for (int i = 1; i <= n; ++i) {
    const Hkl r = Hkl_Representative_Of_Group(Hkl_Rotate_Int(h, group.Ops(i).Rot), group);
    if (!(r == NONE)) return r;
  }
  return NONE;
}

}  // namespace quarzel::reflections
