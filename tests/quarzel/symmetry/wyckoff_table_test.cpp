// Wyckoff position table: fill and release, rows as printed, and the keys
// as the settings table spells the same settings.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/symmetry/sg_tables.h"
#include "quarzel/symmetry/wyckoff_table.h"

namespace sg = quarzel::sgtables;

namespace {

// First row (1-based) whose key equals the first 12 characters of symbol.
int row_of(std::string_view symbol) {
  // Filling here lets a caller look up a key whatever state the table was left in. The symbol is
  // padded or cut to 12 characters before the comparison, so "I 41/A C D:1xyz" finds the row of "I
  // 41/A C D:1". Case and inner blanks count, and 0 means no match because rows start at 1.
  sg::Fill_Wyckoff_Table();
  const std::string key = plat::fixed(symbol, 12);
  for (int i = 1; i <= sg::NUM_WYCKOFF_ROWS; ++i)
    if (sg::Wyckoff_Table(i).Symbol == key) return i;
  return 0;
}

// Reads slots 1 to Num_Orbits without their trailing blanks. The strings are copies, so a list
// taken earlier can still be compared after the table has been released or refilled.
std::vector<std::string> texts(int row) {
  std::vector<std::string> out;
  const auto& r = sg::Wyckoff_Table(row);
  for (int k = 1; k <= r.Num_Orbits; ++k) out.emplace_back(plat::trimmed(r.Orbit_Text(k)));
  return out;
}

}  // namespace

TEST(WyckoffTable, FillFreeAndRefill) {
  // Releasing first gives the test an empty table even if another test in the same process has
  // filled it.
  sg::Free_Wyckoff_Table();
  sg::Free_Wyckoff_Table();  // second release does nothing
  EXPECT_FALSE(sg::Wyckoff_Table.allocated());
  sg::Fill_Wyckoff_Table();
  ASSERT_TRUE(sg::Wyckoff_Table.allocated());
  EXPECT_EQ(sg::Wyckoff_Table.lbound(), 1);
  EXPECT_EQ(sg::Wyckoff_Table.ubound(), 273);
  const auto* storage = sg::Wyckoff_Table.data();
  const std::vector<std::string> before = texts(59);
  // Damages the count, the key and the last slot in use: row 59 has 26 texts, the last being
  // "x,y,1/2". The fill that follows must therefore rewrite the contents of a table that is
  // already allocated, not return early.
  auto& row = sg::Wyckoff_Table(59);
  row.Num_Orbits = 3;
  row.Symbol = plat::fixed("P X", 12);
  row.Orbit_Text(26) = plat::fixed("x,y,z", 15);
  sg::Fill_Wyckoff_Table();
  EXPECT_EQ(sg::Wyckoff_Table.data(), storage);  // not allocated again
  EXPECT_EQ(sg::Wyckoff_Table(59).Symbol, plat::fixed("P M M M", 12));
  EXPECT_EQ(texts(59), before);
  sg::Free_Wyckoff_Table();
  EXPECT_FALSE(sg::Wyckoff_Table.allocated());
  // After a real release only the contents are compared, since the new storage may lie at another
  // address.
  sg::Fill_Wyckoff_Table();
  EXPECT_EQ(texts(59), before);
}

TEST(WyckoffTable, RowsAsPrinted) {
  struct Case {
    int row;
    const char* key;
    std::vector<std::string> texts;
  };
  // The list includes rows without texts ("P 1", "P 21 21 21"), the row that fills all slots, and
  // neighbouring rows for two settings of one group, such as 86 and 87, whose coordinates differ.
  const Case cases[] = {
      {1, "P 1", {}},
      {2, "P -1", {"0,0,0", "0,0,1/2", "0,1/2,0", "1/2,0,0", "1/2,1/2,0", "1/2,0,1/2", "0,1/2,1/2",
                   "1/2,1/2,1/2"}},
      {14, "P 2/M", {"0,0,0", "0,1/2,0", "0,0,1/2", "1/2,0,0", "1/2,1/2,0", "0,1/2,1/2",
                     "1/2,0,1/2", "1/2,1/2,1/2", "0,y,0", "1/2,y,0", "0,y,1/2", "1/2,y,1/2",
                     "x,0,z", "x,1/2,z"}},
      {31, "P 21 21 21", {}},
      {59, "P M M M", {"0,0,0", "1/2,0,0", "0,0,1/2", "1/2,0,1/2", "0,1/2,0", "1/2,1/2,0",
                       "0,1/2,1/2", "1/2,1/2,1/2", "x,0,0", "x,0,1/2", "x,1/2,0", "x,1/2,1/2",
                       "0,y,0", "0,y,1/2", "1/2,y,0", "1/2,y,1/2", "0,0,z", "0,1/2,z", "1/2,0,z",
                       "1/2,1/2,z", "0,y,z", "1/2,y,z", "x,0,z", "x,1/2,z", "x,y,0", "x,y,1/2"}},
      {86, "F D D D:1", {"0,0,0", "0,0,1/2", "1/8,1/8,1/8", "5/8,5/8,5/8", "x,0,0", "0,y,0",
                         "0,0,z"}},
      {87, "F D D D", {"1/8,1/8,1/8", "1/8,1/8,5/8", "0,0,0", "1/2,1/2,1/2", "x,1/8,1/8",
                       "1/8,y,1/8", "1/8,1/8,z"}},
      {187, "R 3 2", {"0,0,0", "0,0,1/2", "0,0,z", "x,0,0", "x,0,1/2"}},
      {188, "R 3 2:R", {"0,0,0", "1/2,1/2,1/2", "x,x,x", "0,y,-y", "1/2,y,-y"}},
  };
  sg::Fill_Wyckoff_Table();
  for (const Case& c : cases) {
    const auto& r = sg::Wyckoff_Table(c.row);
    EXPECT_EQ(r.Symbol, plat::fixed(c.key, 12)) << c.row;
    EXPECT_EQ(r.Num_Orbits, static_cast<int>(c.texts.size())) << c.row;
    EXPECT_EQ(texts(c.row), c.texts) << c.row;
    // Slots past the count must be blank, so no stale text stays behind. For "P 1" the check
    // starts at slot 1, for "P 2/M" with its 14 texts at slot 15.
    for (int k = r.Num_Orbits + 1; k <= sg::MAX_ORBIT_TEXTS; ++k)
      EXPECT_EQ(r.Orbit_Text(k), std::string(15, ' ')) << c.row << " slot " << k;
  }
}

TEST(WyckoffTable, KeysFindTheirRows) {
  struct Case {
    const char* symbol;
    int row;
  };
  // A row of 0 marks a spelling that is not a key: "P 2/M" is row 14, but the longer "P 1 2/M 1"
  // is not found, nor are lower case or a symbol without blanks.
  const Case cases[] = {
      {"P 2/M", 14},        {"P 1 2/M 1", 0},    {"P 1 1 2/M", 0},     {"B M A 2", 0},
      {"A B M 2", 51},      {"P N N N", 61},     {"P N N N:1", 60},    {"R 3 2", 187},
      {"R 3 2:R", 188},     {"R 3:R", 177},      {"R -3:R", 180},      {"A 2/M", 17},
      {"C 2/M", 16},        {"p m m m", 0},      {"PMMM", 0},          {"P 42/N B C:1", 157},
      {"I 41/A C D:1", 171}, {"I 41/A C D:1xyz", 171}, {"F D -3 M", 269}, {"P 1 21 1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(row_of(c.symbol), c.row) << c.symbol;
}

// Every key is the HM symbol of a setting of the settings table with the
// same group, the keys are distinct, 13 rows are empty, only "P M M M" fills
// all 26 slots, and no text has a blank or more than 12 characters.
TEST(WyckoffTable, KeysAndTextsAgreeWithTheSettingsTable) {
  sg::Fill_Settings_Table();
  sg::Fill_Wyckoff_Table();
  std::set<std::string> keys;
  int empty = 0, full = 0, previous_number = 1;
  for (int i = 1; i <= sg::NUM_WYCKOFF_ROWS; ++i) {
    const auto& r = sg::Wyckoff_Table(i);
    EXPECT_TRUE(keys.insert(r.Symbol).second) << r.Symbol;
    int number = 0;
    // The search ends at the first setting with this symbol; number stays 0 when there is none,
    // which the next check reports.
    for (int s = 1; s <= sg::NUM_SETTINGS && number == 0; ++s)
      if (sg::Space_Group_Settings(s).HM_Symbol == r.Symbol)
        number = sg::Space_Group_Settings(s).Number;
    EXPECT_NE(number, 0) << "no setting " << r.Symbol;
    // Equal numbers are allowed because one group can have several rows, such as "P N N N:1" and
    // "P N N N" in rows 60 and 61.
    EXPECT_GE(number, previous_number) << r.Symbol;  // rows follow the numbers
    previous_number = number;
    EXPECT_TRUE(r.Num_Orbits >= 0 && r.Num_Orbits <= 26) << i;
    if (r.Num_Orbits == 0) ++empty;
    if (r.Num_Orbits == 26) ++full;
    for (int k = 1; k <= r.Num_Orbits; ++k) {
      const std::string_view t = plat::trimmed(r.Orbit_Text(k));
      EXPECT_FALSE(t.empty()) << i << " slot " << k;
      EXPECT_LE(t.size(), 12u) << i << " slot " << k;
      EXPECT_EQ(t.find(' '), std::string_view::npos) << i << " slot " << k;
    }
  }
  // After the loop previous_number holds the group of the last row, so the table must end with the
  // last of the 230 space groups.
  EXPECT_EQ(previous_number, 230);
  EXPECT_EQ(empty, 13);
  EXPECT_EQ(full, 1);
}
