// Asymmetric-unit texts, the reflection-list table and list allocation.
#include <gtest/gtest.h>

#include <string>

#include "platform/ftext.h"
#include "quarzel/atoms/reflections_listing.h"
#include "tests/quarzel/atoms/atom_test_util.h"
#include "tests/quarzel/atoms/reflections_test_util.h"

namespace qr = quarzel::reflections;
namespace qs = quarzel::symmetry;

namespace {

// Checks the exact text that the reflection writers send to an output unit, and the table that
// list allocation leaves behind. Each writer runs inside a lambda given to
// atomtest::lines_written, and the returned lines are compared by position, so an added or dropped
// blank line breaks the later indices. The asymmetric-unit test also relies on state shared
// between calls: the error flag and message persist until cleared, and so does the last chosen
// text. Its calls therefore depend on their order.
qs::Space_Group_Type numbered(int number, const char* laue, const char* setting = "") {
  qs::Space_Group_Type g;
  g.Number = number;
  plat::assign(g.Laue_Class, laue);
  plat::assign(g.Setting_Choice, setting);
  return g;
}

// The text after the bracketed Laue class on the second line.
std::string unit_text(const std::vector<std::string>& lines) {
  // Thirteen columns are skipped: four blanks, the bracket pair around a five-column class, and
  // two blanks. Trimming then drops the padding of the 123-column line.
  return std::string(plat::trimmed(lines.at(1).substr(13)));
}

TEST(ReciprocalAsymmetricUnit, TextsByNumberAndByLaueClass) {
  // The error state outlives a single call, so it is cleared first to keep an earlier failure out
  // of the checks below.
  qr::Clear_Reflection_Error();
  auto write = [](const qs::Space_Group_Type& g) {
    return atomtest::lines_written([&](int u) { qr::Write_Reciprocal_Asymmetric_Unit(g, u); });
  };
  auto lines = write(numbered(207, "m-3m"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], " => Reciprocal Asymmetric Unit ");
  EXPECT_EQ(lines[1], plat::fixed("    [m-3m ]  hkl: h >=0, k >=0, l >=0 with h >=k  and k >=l", 123));
  EXPECT_EQ(unit_text(write(numbered(14, "2/m", "-b1"))), "hkl: k >=0, l >=0   hk0: h >=0");
  // For 2/m the setting choice selects the boundary plane: "c" gives h0l, while "-b1" above and
  // the blank setting below give hk0.
  EXPECT_EQ(unit_text(write(numbered(4, "2/m", "c"))), "hkl: k >=0, l >=0   h0l: h >=0");
  EXPECT_EQ(unit_text(write(numbered(0, "6/mmm"))), "hkl: h >=0, k >=0, l >=0 with h >=k");
  EXPECT_EQ(unit_text(write(numbered(0, "-31m"))), "hkl: h >=0, h >=k >0   and  h0l: h >=0, l >=0");
  EXPECT_EQ(unit_text(write(numbered(0, "2/m"))), "hkl: k >=0, l >=0   hk0: h >=0");
  // A usable group number takes precedence over the Laue class: 150 finds its text although "xyz"
  // is no known class.
  EXPECT_EQ(unit_text(write(numbered(150, "xyz"))), "hkl: h >=0  h >=k  and   hhl: h >=0, l >=0");
  EXPECT_EQ(unit_text(write(numbered(157, "-3m1"))), "hkl: h >=0, h >=k >0   and  h0l: h >=0, l >=0");
  EXPECT_FALSE(qr::Error_Flag);
  // A number that chooses no text keeps the earlier one beside the new class.
  lines = write(numbered(231, "mmm"));
  EXPECT_EQ(lines.at(1).substr(0, 12), "    [mmm  ] ");
  EXPECT_EQ(unit_text(lines), "hkl: h >=0, h >=k >0   and  h0l: h >=0, l >=0");
  // An unknown Laue class: nothing written, the error kept until cleared.
  EXPECT_TRUE(write(numbered(0, "abc")).empty());
  EXPECT_TRUE(qr::Error_Flag);
  EXPECT_EQ(qr::Error_Message, plat::fixed(" SpaceGroup Laue Wrong", 150));
  write(numbered(1, "-1"));
  // A successful write does not reset the flag; only the explicit clear does.
  EXPECT_TRUE(qr::Error_Flag);
  qr::Clear_Reflection_Error();
  EXPECT_FALSE(qr::Error_Flag);
  EXPECT_EQ(qr::Error_Message, std::string(150, ' '));
}

TEST(WriteReflectionList, TitlesRecordsAndExtremes) {
  qr::Reflection_List_Type list;
  qr::Allocate_Reflection_List(list, 2);
  list.Ref(1).H = plat::FVec<int, 3>{{1, 2, 3}};
  list.Ref(1).Mult = 4;
  list.Ref(1).S = 0.1f;
  list.Ref(1).Fobs = 10.5f;
  list.Ref(1).SFobs = 0.5f;
  list.Ref(1).Fc = 9.25f;
  // Everything but the indices of this record stays at its default, which gives the row of zeros
  // below.
  list.Ref(2).H = plat::FVec<int, 3>{{-2, 0, 5}};
  auto lines = atomtest::lines_written([&](int u) { qr::Write_Reflection_List(list, u, "nuc"); });
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NEUTRONS)");
  // The underline matches the title's length: 51 characters with (NEUTRONS), 49 with (X-RAYS).
  EXPECT_EQ(lines[3], "    " + std::string(51, '='));
  EXPECT_EQ(lines[5], "   H   K   L   Mult  SinTh/Lda    |Fobs|      SFobs        |Fc|       Delta");
  // Delta is |Fobs| minus |Fc|: 10.5 - 9.25 = 1.25.
  EXPECT_EQ(lines[7], "   1   2   3    4     0.10000    10.50000     0.50000     9.25000     1.25000");
  EXPECT_EQ(lines[8], "  -2   0   5    0     0.00000     0.00000     0.00000     0.00000     0.00000");
  EXPECT_EQ(lines[9], " ");
  EXPECT_EQ(lines[11], " => Number of Reflections:      2");
  EXPECT_EQ(lines[12], " => H_max:    1    K_max:    2    L_max:    5");
  // Each index has its own extremes over the records, not started from zero: L_min is 3, from the
  // first record, while H_min is -2, from the second.
  EXPECT_EQ(lines[13], " => H_min:   -2    K_min:    0    L_min:    3");
  // The mode is case-sensitive: "Nuc" gets the X-ray title but keeps the two leading blank lines,
  // which vanish when the mode is omitted.
  lines = atomtest::lines_written([&](int u) { qr::Write_Reflection_List(list, u, "Nuc"); });
  EXPECT_EQ(lines.at(0), "");
  EXPECT_EQ(lines.at(2), "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)");
  EXPECT_EQ(lines.at(3), "    " + std::string(49, '='));
  lines = atomtest::lines_written([&](int u) { qr::Write_Reflection_List(list, u); });
  EXPECT_EQ(lines.at(0), "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)");
}

TEST(WriteReflectionList, EmptyListShowsAsterisks) {
  qr::Reflection_List_Type list;
  qr::Allocate_Reflection_List(list, 0);
  const auto lines = atomtest::lines_written([&](int u) { qr::Write_Reflection_List(list, u); });
  // Two leading blanks and two records fewer than the 15 lines above.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[7], " => Number of Reflections:      0");
  // No record supplies an extreme, so the four-column fields fill with asterisks.
  EXPECT_EQ(lines[8], " => H_max: ****    K_max: ****    L_max: ****");
  EXPECT_EQ(lines[9], " => H_min: ****    K_min: ****    L_min: ****");
}

TEST(AllocateReflectionList, ReleaseAndDefaults) {
  qr::Reflection_List_Type list;
  qr::Allocate_Reflection_List(list, 3);
  EXPECT_EQ(list.Count, 3);
  ASSERT_EQ(list.Ref.size(), 3u);
  EXPECT_EQ(list.Ref(3).Mult, 0);
  EXPECT_EQ(list.Ref(3).Spare2, 0.0f);
  // Omitting the count releases the table.
  qr::Allocate_Reflection_List(list);
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(list.Ref.size(), 0u);
  qr::Allocate_Reflection_List(list, -2);
  // A negative count is stored as given while the table stays empty, so Count and Ref.size() can
  // differ.
  EXPECT_EQ(list.Count, -2);
  EXPECT_EQ(list.Ref.size(), 0u);
}

}  // namespace
