// Unique sets of the Laue classes and the choice of the rule for a group.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/atoms/reflections_hkl.h"
#include "quarzel/atoms/reflections_laue.h"
#include "tests/quarzel/atoms/reflections_test_util.h"

namespace qr = quarzel::reflections;
namespace qs = quarzel::symmetry;
using refltest::H3;

namespace {

// The representative functions return the null vector when neither h nor -h lies in the unique
// set. It is also the result for the null vector itself.
const H3 NONE{{0, 0, 0}};

TEST(LaueRules, RepresentativesOfSingleReflections) {
  // A rule tries the reflection and its negative, nothing else. Under "b", (0 -1 0) gives (0 1 0),
  // while neither (1 -2 3) nor (-1 2 -3) is in the set, so the result is zero although the class
  // has a representative.
  struct Case {
    const char* rule;
    H3 in, out;
  } cases[] = {
      {"-1", {{-1, 2, 0}}, {{1, -2, 0}}},   {"-1", {{0, -1, 0}}, {{0, 1, 0}}},
      {"-1", {{0, 0, 0}}, {{0, 0, 0}}},     {"b", {{0, 1, 0}}, {{0, 1, 0}}},
      {"b", {{0, -1, 0}}, {{0, 1, 0}}},     {"b", {{1, -2, 3}}, {{0, 0, 0}}},
      {"b", {{-1, 0, 0}}, {{1, 0, 0}}},     {"a", {{2, 1, 0}}, {{2, 1, 0}}},
      {"a", {{2, -1, 0}}, {{0, 0, 0}}},     {"a", {{0, -1, 1}}, {{0, -1, 1}}},
      {"c", {{-1, -2, 3}}, {{0, 0, 0}}},    {"c", {{1, -2, -3}}, {{-1, 2, 3}}},
      {"mmm", {{-1, -2, -3}}, {{1, 2, 3}}}, {"mmm", {{1, -2, 3}}, {{0, 0, 0}}},
      {"4/m", {{1, 0, 0}}, {{0, 0, 0}}},    {"4/m", {{0, 1, 0}}, {{0, 1, 0}}},
      {"4/m", {{0, 0, -1}}, {{0, 0, 1}}},   {"4/mmm", {{2, 1, 3}}, {{2, 1, 3}}},
      {"4/mmm", {{1, 2, 3}}, {{0, 0, 0}}},  {"6/mmm", {{-2, -1, -3}}, {{2, 1, 3}}},
      {"m-3m", {{3, 2, 1}}, {{3, 2, 1}}},   {"m-3m", {{1, 2, 3}}, {{0, 0, 0}}},
      {"M-3M", {{-3, -2, -1}}, {{3, 2, 1}}}, {"m-3", {{3, 2, 1}}, {{3, 2, 1}}},
      {"m-3", {{2, 1, 3}}, {{0, 0, 0}}},    {"m-3", {{2, 3, 1}}, {{2, 3, 1}}},
      {"-3m", {{1, 0, -1}}, {{1, 0, -1}}},  {"-3m", {{0, 1, 1}}, {{0, 1, 1}}},
      {"-3m", {{2, 1, -1}}, {{2, 1, -1}}},  {"-3m", {{1, 2, 1}}, {{1, 2, 1}}},
      {"-31m", {{2, 1, -1}}, {{2, 1, -1}}}, {"-31m", {{1, 2, 1}}, {{0, 0, 0}}},
  };
  for (const auto& c : cases) {
    const std::string r = c.rule;
    H3 got;
    // The order of these tests matters: "-1" must be caught before the branch for a leading minus,
    // which is trigonal, and "mmm" before the last branch, which takes the remaining names as
    // cubic.
    if (r == "-1") got = qr::Hkl_Representative_Triclinic(c.in);
    else if (r == "a" || r == "b" || r == "c") got = qr::Hkl_Representative_Monoclinic(c.in, r);
    else if (r == "mmm") got = qr::Hkl_Representative_Orthorhombic(c.in);
    else if (r[0] == '4') got = qr::Hkl_Representative_Tetragonal(c.in, r);
    else if (r[0] == '6') got = qr::Hkl_Representative_Hexagonal(c.in, r);
    else if (r[0] == '-') got = qr::Hkl_Representative_Trigonal(c.in, r);
    else got = qr::Hkl_Representative_Cubic(c.in, r);
    EXPECT_EQ(got, c.out) << r << " " << c.in(1) << c.in(2) << c.in(3);
  }
}

TEST(LaueRules, ArgumentsThatNameNoRule) {
  EXPECT_EQ(qr::Hkl_Representative_Tetragonal(H3{{1, 1, 1}}, "6/m"), NONE);
  // Leading blanks in the rule name are skipped. The axis letter of the monoclinic rule is treated
  // likewise and may be upper case, so " A" acts as "a".
  EXPECT_EQ(qr::Hkl_Representative_Tetragonal(H3{{1, 1, 1}}, " 4/mmm"), (H3{{1, 1, 1}}));
  EXPECT_EQ(qr::Hkl_Representative_Cubic(H3{{1, 1, 1}}, ""), NONE);
  EXPECT_EQ(qr::Hkl_Representative_Monoclinic(H3{{1, 1, 1}}, "x"), NONE);
  EXPECT_EQ(qr::Hkl_Representative_Monoclinic(H3{{0, 1, 0}}, " "), (H3{{0, 1, 0}}));
  EXPECT_EQ(qr::Hkl_Representative_Monoclinic(H3{{0, 1, 0}}, " A"), (H3{{0, 1, 0}}));
  EXPECT_EQ(qr::Hkl_Representative_Monoclinic(H3{{2, -1, 0}}, " A"), NONE);
}

TEST(LaueRules, GroupChoiceByNumberAndBySymbol) {
  auto g = refltest::group("P m m m");
  // Number 0 stands for a group without a table entry, so the rule has to come from the group's
  // symbols and must still be the orthorhombic one.
  g.Number = 0;
  EXPECT_EQ(qr::Hkl_Representative_Of_Group(H3{{-1, -2, -3}}, g), (H3{{1, 2, 3}}));
  // Space group numbers end at 230. A number beyond them selects no rule, and even (1 2 3), which
  // represents itself in mmm, gives the null vector.
  g.Number = 231;
  EXPECT_EQ(qr::Hkl_Representative_Of_Group(H3{{1, 2, 3}}, g), NONE);
  // Unique axis from the setting choice, after a leading minus sign.
  auto m = refltest::group("P 1 1 2");
  // The setting text overrides nothing in the operators but decides the axis: "-c" gives the
  // result of rule "c" in the table above, and "a" that of rule "a".
  plat::assign(m.Setting_Choice, "-c");
  EXPECT_EQ(qr::Hkl_Representative_Of_Group(H3{{1, -2, -3}}, m), (H3{{-1, 2, 3}}));
  plat::assign(m.Setting_Choice, "a");
  EXPECT_EQ(qr::Hkl_Representative_Of_Group(H3{{2, 1, 0}}, m), (H3{{2, 1, 0}}));
  EXPECT_EQ(qr::Hkl_Representative_By_Operators(H3{{-1, -2, -3}}, refltest::group("P m m m")),
            (H3{{1, 2, 3}}));
}

// Every class of equivalent reflections (the images under the rotations and
// their negatives) has exactly one member that is its own representative,
// for groups of every crystal family, on rhombohedral axes and built from
// generators without a table row.
TEST(LaueRules, OneRepresentativePerClass) {
  std::vector<std::pair<std::string, qs::Space_Group_Type>> groups;
  for (const char* s : {"P -1", "P 1 2/m 1", "P 1 1 2/m", "P 2/m 1 1", "P m m m", "P 4/m", "P 4/m m m",
                        "P -3", "P -3 1 m", "P -3 m 1", "R -3 m", "R -3:R", "R -3 m:R", "P 6/m",
                        "P 6/m m m", "P m -3", "P m -3 m"})
    groups.emplace_back(s, refltest::group(s));
  groups.emplace_back("-31m from generators", refltest::group_from({"-y,x-y,z", "-y,-x,-z+1/2"}));
  groups.emplace_back("-3m1 from generators", refltest::group_from({"-y,x-y,z", "y,x,-z+1/2"}));
  for (const auto& [name, g] : groups) {
    const int n = qr::Rotational_Operator_Count(g);
    // With no operators the classes below would be empty and each reflection would fail, so the
    // test stops here with the group's name.
    ASSERT_GT(n, 0) << name;
    // -3m1 is unique within l >= 0 only.
    const bool half = plat::fixed(g.Laue_Class, 5) == "-3m1 " || plat::fixed(g.Laue_Class, 5) == "-3m  ";
    for (int h = -3; h <= 3; ++h)
      for (int k = -3; k <= 3; ++k)
        for (int l = -3; l <= 3; ++l) {
          if (h == 0 && k == 0 && l == 0) continue;
          // The set merges images that coincide, as for reflections on an axis or a mirror plane,
          // so no member is asked twice for its representative.
          std::set<std::array<int, 3>> cls;
          for (int i = 1; i <= n; ++i) {
            const H3 r = qr::Hkl_Rotate_Int(H3{{h, k, l}}, g.Ops(i).Rot);
            cls.insert({r(1), r(2), r(3)});
            // Adding the negatives gives the full Laue class even when the inversion is not among
            // the counted rotations.
            cls.insert({-r(1), -r(2), -r(3)});
          }
          int own = 0;
          for (const auto& e : cls) {
            // In -3m1 the twofold axis relates (1 0 -1) to (0 1 1), and the rule lets both
            // represent themselves. Leaving out members with l < 0 keeps just the second.
            if (half && e[2] < 0) continue;
            const H3 x{{e[0], e[1], e[2]}};
            if (qr::Hkl_Representative_Of_Group(x, g) == x) ++own;
          }
          // A count of 0 would mean that a generated list loses the class, and 2 that it holds the
          // class twice. Members outside the index box are no problem, since the class is built
          // from the operators.
          EXPECT_EQ(own, 1) << name << " " << h << " " << k << " " << l;
        }
  }
}

}  // namespace
