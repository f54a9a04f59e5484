// The search for the reflection conditions that a group obeys.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/atoms/reflections_conditions.h"
#include "tests/quarzel/atoms/atom_test_util.h"
#include "tests/quarzel/atoms/reflections_test_util.h"
#include "tests/support/work_directory.h"

namespace qr = quarzel::reflections;
namespace qs = quarzel::symmetry;

namespace {

// The condition numbers in the report lines, in order.
std::vector<int> numbers(const std::vector<std::string>& lines) {
  // Condition lines look like "     # 1: ...": five blanks, the sign, then a number two characters
  // wide. The size test keeps compare and substr inside the line, and stoi skips the blank before
  // a one-digit number. Titles, rules and "no condition" lines fail the prefix test.
  std::vector<int> n;
  for (const auto& l : lines)
    if (l.size() > 8 && l.compare(0, 6, "     #") == 0) n.push_back(std::stoi(l.substr(6, 2)));
  return n;
}

std::vector<int> searched(void (*search)(const qs::Space_Group_Type&, std::optional<int>),
                          const qs::Space_Group_Type& g) {
  return numbers(atomtest::lines_written([&](int u) { search(g, u); }));
}

// The test is for a subset: further numbers in got are allowed, and order and repeats don't
// matter. Where the exact list counts, the tests compare vectors instead.
bool contains_all(const std::vector<int>& got, std::initializer_list<int> want) {
  const std::set<int> s(got.begin(), got.end());
  for (int w : want)
    if (!s.count(w)) return false;
  return true;
}

TEST(ReflectionConditions, PrimitiveTriclinicHasNone) {
  const auto lines = atomtest::lines_written(
      [](int u) { qr::Search_Reflection_Conditions(refltest::group("P 1"), u); });
  // Three blocks of five lines: blank, title, dashes, blank, message. The comparison is exact, so
  // the two-blank lines and the dash counts of 58 and 51 count as well.
  const std::vector<std::string> expected = {
      "  ", "  >>> Integral reflections conditions for centred lattices:", " " + std::string(58, '-'),
      "  ", "      =====>>> no general reflection condition",
      "  ", "  >>> Zonal reflections conditions for glide planes:", " " + std::string(51, '-'),
      "  ", "      =====>>> no zonal reflection condition",
      "  ", "  >>> Serial reflections conditions for screw axes:", " " + std::string(51, '-'),
      "  ", "      =====>>> no serial reflection condition"};
  EXPECT_EQ(lines, expected);
}

TEST(ReflectionConditions, CentredLattices) {
  // F centring leaves reflections whose indices share one parity, so h+k, k+l and h+l are all
  // even. The conditions of the single centred faces therefore hold too and are reported beside
  // that of the F lattice.
  EXPECT_EQ(searched(qr::Search_Integral_Conditions, refltest::group("F m m m")),
            (std::vector<int>{1, 2, 3, 5}));
  EXPECT_EQ(searched(qr::Search_Integral_Conditions, refltest::group("R 3")), (std::vector<int>{6}));
  const auto i222 = refltest::group("I 2 2 2");
  EXPECT_EQ(searched(qr::Search_Integral_Conditions, i222), (std::vector<int>{4}));
  // The group has no glide planes, yet zonal and serial conditions appear: h+k+l = 2n becomes h+k
  // = 2n in the zone hk0 and h = 2n on the row h00. The search reports what the reflections obey,
  // whatever causes it.
  EXPECT_EQ(searched(qr::Search_Zonal_Conditions, i222), (std::vector<int>{9, 13, 17, 25, 26, 27}));
  EXPECT_EQ(searched(qr::Search_Serial_Conditions, i222), (std::vector<int>{40, 44, 48}));
  EXPECT_TRUE(contains_all(searched(qr::Search_Zonal_Conditions, refltest::group("F m -3 m")),
                           {7, 8, 9, 11, 12, 13, 15, 16, 17}));
  const auto lines = atomtest::lines_written(
      [](int u) { qr::Search_Integral_Conditions(refltest::group("C 2 2 2"), u); });
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4], plat::fixed("     # 1: (h k l)    h+k=2n : xy0 centred face (C)", 90));
}

TEST(ReflectionConditions, GlidePlanesAndScrewAxes) {
  // P 21/c: h0l l = 2n and 0k0 k = 2n.
  const auto p21c = refltest::group("P 1 21/c 1");
  EXPECT_EQ(searched(qr::Search_Zonal_Conditions, p21c), (std::vector<int>{12}));
  EXPECT_EQ(searched(qr::Search_Serial_Conditions, p21c), (std::vector<int>{44, 48}));  // 00l lies in h0l
  // P 4/m c c: hhl l = 2n gives 25 and 28 with the same text.
  const auto z = searched(qr::Search_Zonal_Conditions, refltest::group("P 4/m c c"));
  EXPECT_TRUE(contains_all(z, {8, 12, 25, 28}));
  // P 41 3 2: h00 h = 4n.
  EXPECT_TRUE(contains_all(searched(qr::Search_Serial_Conditions, refltest::group("P 41 3 2")),
                           {40, 41, 42, 43}));
  // 00l l = 6n with Laue class 6/mmm; l = 3n in a trigonal group.
  EXPECT_EQ(searched(qr::Search_Serial_Conditions, refltest::group("P 61 2 2")),
            (std::vector<int>{52, 53, 54, 55, 56, 57, 58}));
  EXPECT_EQ(searched(qr::Search_Serial_Conditions, refltest::group("P 31 2 1")), (std::vector<int>{53, 54}));
  EXPECT_EQ(searched(qr::Search_Serial_Conditions, refltest::group("P 63")), (std::vector<int>{52}));
}

TEST(ReflectionConditions, GroupOfNoNamedSystem) {
  auto g = refltest::group("P 1 21/c 1");
  // The operators stay those of P 21/c, which gave 12, 44 and 48 above. Changing the crystal
  // system text alone empties both searches, so they select their conditions by that text.
  plat::assign(g.Crystal_System, "Triclinic");
  const auto lines = atomtest::lines_written([&](int u) {
    qr::Search_Zonal_Conditions(g, u);
    qr::Search_Serial_Conditions(g, u);
  });
  EXPECT_TRUE(numbers(lines).empty());
  EXPECT_EQ(lines.at(4), "      =====>>> no zonal reflection condition");
  EXPECT_EQ(lines.at(9), "      =====>>> no serial reflection condition");
}

class GetReflectionConditions : public test_support::Work_Directory {};

TEST_F(GetReflectionConditions, LinesOfTheReportWithoutTouchingTheWorkingDirectory) {
  // A file of the working directory under any name stays as it was.
  put("search_extin_xyx.tmp", "keep me\n");
  const auto g = refltest::group("I 2 2 2");
  // The x filling reveals any position that the call leaves unwritten. Thirty lines are more than
  // the report needs, so the line after its end can be checked as well.
  std::vector<std::string> lines(30, std::string(100, 'x'));
  int n = 0;
  qr::Get_Reflection_Conditions(g, n, lines);
  const auto report = atomtest::lines_written([&](int u) { qr::Search_Reflection_Conditions(g, u); });
  ASSERT_EQ(n, static_cast<int>(report.size()));
  // Each of the three blocks has four heading lines, followed by 1, 6 and 3 conditions as listed
  // for this group in CentredLattices: 22 lines.
  EXPECT_EQ(n, 4 + 1 + 4 + 6 + 4 + 3);
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(lines[static_cast<std::size_t>(i)], plat::fixed(plat::trimmed(report[static_cast<std::size_t>(i)]), 100));
  EXPECT_EQ(lines[static_cast<std::size_t>(n)], std::string(100, ' '));
  EXPECT_EQ(slurp("search_extin_xyx.tmp"), "keep me\n");
  // Triclinic: fifteen lines; a short array takes what fits.
  qr::Get_Reflection_Conditions(refltest::group("P 1"), n, lines);
  EXPECT_EQ(n, 15);
  // Both limits come from the array: its four elements cap n at 4 instead of 15, and their length
  // of 20 cuts the title to "  >>> Integral refle".
  std::vector<std::string> shorter(4, std::string(20, ' '));
  qr::Get_Reflection_Conditions(refltest::group("P 1"), n, shorter);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(shorter[1], plat::fixed("  >>> Integral reflections", 20));
}

}  // namespace
