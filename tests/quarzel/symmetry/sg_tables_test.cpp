// Standard generators, settings and setting-equivalents tables.  Expected
// values are the rows and symbols as printed for the tables, worked out by
// hand where noted.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/ftext.h"
#include "quarzel/symmetry/sg_tables.h"

namespace sg = quarzel::sgtables;

namespace {

// The leading blank belongs to the text. The module keeps its message padded to 150 characters, so
// whole-message comparisons pad this one too. Numbers out of range and unknown symbols share it,
// while a result that is too short gives a different one.
const std::string kMessage = " Error in the symbol or number of the space group";

// Returns the list padded to result_length. The buffer starts blank, so a lookup that leaves its
// result alone comes back as blanks. The error flag and message stay in the module's shared state
// and must be checked before the next lookup overwrites them.
std::string lookup(std::string_view given, std::size_t result_length = 130) {
  std::string result(result_length, ' ');
  sg::Get_Group_Generators(given, result);
  return result;
}

// First settings row (1-based) whose field equals the text, or 0.
template <typename Field>
int first_row(Field field, std::string_view text) {
  // Filling on each call makes the search independent of test order: it creates the table after a
  // free and restores rows that another test has altered.
  sg::Fill_Settings_Table();
  // The upward scan settles duplicates in favour of the lowest row: rows 111 and 113 both hold "P
  // 1 2/C 1", and 111 is returned. The comparison must disregard the blanks that pad the stored
  // fields, since callers pass short texts.
  for (int i = 1; i <= sg::NUM_SETTINGS; ++i)
    if (plat::text_eq(field(sg::Space_Group_Settings(i)), text)) return i;
  // Rows count from 1, so 0 cannot be mistaken for a match.
  return 0;
}
int row_of_hm(std::string_view hm) {
  return first_row([](const auto& r) { return r.HM_Symbol; }, hm);
}
int row_of_hall(std::string_view hall) {
  return first_row([](const auto& r) { return r.Hall_Symbol; }, hall);
}

}  // namespace

// ---- Get_Group_Generators -----------------------------------------------

TEST(GroupGenerators, NumberAndSymbolSpellingsOfOneGroup) {
  // Number and symbol must give the same list. Blanks on either side of a number are accepted, and
  // letter case does not matter in a symbol. A blank in front of a symbol is refused, as
  // UnknownSymbolLeavesResult checks.
  const std::string want = plat::fixed(" -x,y+1/2,-z+1/2; -x,-y,-z", 130);
  for (const std::string& given : {std::string("14"), plat::fixed("14", 20), std::string("  14  "),
                                  std::string("P 21/c"), std::string("p 21/c"),
                                  std::string("P 21/C"), plat::fixed("P 21/c", 20)}) {
    EXPECT_EQ(lookup(given), want) << '"' << given << '"';
    EXPECT_FALSE(sg::Error_Flag) << '"' << given << '"';
  }
}

// Compares whole stored lists, including their uneven spacing: some rows have a blank after ";"
// and others have none, and the lookup must pass both on unchanged.
TEST(GroupGenerators, RowsAsStored) {
  struct Case {
    const char* given;
    const char* list;
  };
  // "C 2 2 2" is the beginning of "C 2 2 21", so the pair shows that a symbol is matched whole and
  // not by its first characters. The lower-case "c m c a" shows the same for case folding on
  // another row.
  const Case cases[] = {
      {"1", " x,y,z"},
      {"C 2 2 2", " x+1/2,y+1/2,z; -x,-y,z; -x,y,-z"},
      {"C 2 2 21", " x+1/2,y+1/2,z; -x,-y,z+1/2; -x,y,-z+1/2"},
      {"R 3", " x+1/3,y+2/3,z+2/3; -y,x-y,z"},
      {"F d -3 m",
       " x+1/2,y+1/2,z; x+1/2,y,z+1/2;-x+3/4,-y+1/4,z+1/2;-x+1/4,y+1/2,-z+3/4;z,x,y;"
       "y+3/4,x+1/4,-z+1/2;-x,-y,-z"},
      {"228",
       " x+1/2,y+1/2,z; x+1/2,y,z+1/2;-x+1/4,-y+3/4,z+1/2;-x+3/4,y+1/2,-z+1/4;z,x,y;"
       "y+3/4,x+1/4,-z;-x,-y,-z"},
      {"c m c a", " x+1/2,y+1/2,z; -x,-y+1/2,z+1/2; -x,y+1/2,-z+1/2; -x,-y,-z"},
      {"230", " x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y; "
              "y+3/4,x+1/4,-z+1/4; -x,-y,-z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookup(c.given), plat::fixed(c.list, 130)) << c.given;
    EXPECT_FALSE(sg::Error_Flag) << c.given;
  }
  // "C 2 2 2" never finds group 20, whatever the length of the given text.
  for (std::size_t n : {7u, 8u, 10u, 11u, 40u})
    EXPECT_EQ(lookup(plat::fixed("C 2 2 2", n)),
              plat::fixed(" x+1/2,y+1/2,z; -x,-y,z; -x,y,-z", 130));
}

// A text that reads as a number but lies outside 1 to 230 overwrites the result with the list of
// group 1 and also raises the flag. The caller therefore gets a usable-looking list and can only
// tell from the flag. "0" and "231" are the nearest values outside the range, and "-14" shows that
// a sign is read as part of a number.
TEST(GroupGenerators, NumberOutOfRangeGivesGroupOneWithError) {
  for (const char* given : {"0", "231", "-14", "1000"}) {
    EXPECT_EQ(lookup(given), plat::fixed(" x,y,z", 130)) << given;
    EXPECT_TRUE(sg::Error_Flag) << given;
    EXPECT_EQ(sg::Error_Message, plat::fixed(kMessage, 150)) << given;
  }
}

// Unlike a number out of range, a symbol that is not found must leave the caller's text as it was.
TEST(GroupGenerators, UnknownSymbolLeavesResult) {
  // Each text misses a stored symbol in its own way: a blank missing inside, a blank in front,
  // extra text behind, the full monoclinic form, or the newer "e" letter, where the table has "C m
  // c a". "/" is the character just before "0" in ASCII, so a digit test that is off by one would
  // take it for a number.
  for (const char* given : {"P21/c", " P 21/c", "P 21/c x", "P 1 21/c 1", "A e m 2", "C m c e",
                            "", "   ", "P 21/c;", "/"}) {
    // A visible filler is used because a blank buffer could not show whether the lookup had
    // blanked the result.
    std::string result = plat::fixed("untouched", 130);
    sg::Get_Group_Generators(given, result);
    EXPECT_EQ(result, plat::fixed("untouched", 130)) << '"' << given << '"';
    EXPECT_TRUE(sg::Error_Flag) << '"' << given << '"';
    EXPECT_EQ(sg::Error_Message, plat::fixed(kMessage, 150)) << '"' << given << '"';
  }
}

// A result too short for the whole list is an error and keeps its text; one
// just long enough takes the list without trailing blanks.
TEST(GroupGenerators, ResultLengthAgainstTheList) {
  const std::string list = " -x,y+1/2,-z+1/2; -x,-y,-z";  // 26 characters
  // The list has exactly 26 characters, so it fills the result with no room for padding and must
  // still succeed.
  EXPECT_EQ(lookup("14", list.size()), list);
  EXPECT_FALSE(sg::Error_Flag);

  // One character less, 25, is the longest result that has to be refused.
  std::string shorter = plat::fixed("kept", list.size() - 1);
  sg::Get_Group_Generators("14", shorter);
  EXPECT_TRUE(sg::Error_Flag);
  EXPECT_EQ(shorter, plat::fixed("kept", list.size() - 1));
  // The message must differ from the one for a bad symbol and must not be blank, so that a caller
  // can tell a short buffer from a wrong name.
  EXPECT_NE(plat::trimmed(sg::Error_Message), plat::trimmed(kMessage));
  EXPECT_FALSE(plat::is_blank(sg::Error_Message));

  // Cutting the list at 20 characters would leave " -x,y+1/2,-z+1/2; -x", which ends in a broken
  // operator. The blanks must survive instead.
  std::string twenty(20, ' ');
  sg::Get_Group_Generators("P 21/c", twenty);
  EXPECT_TRUE(sg::Error_Flag);
  EXPECT_EQ(twenty, std::string(20, ' '));

  // 103 characters hold every list whole.
  for (int n = 1; n <= 230; ++n) {
    // Rows end at column 114 at the latest and their lists begin with the blank in column 12, so
    // the longest possible list has 114 - 11 = 103 characters.
    const std::string r = lookup(std::to_string(n), 103);
    EXPECT_FALSE(sg::Error_Flag) << n;
    EXPECT_EQ(r[0], ' ') << n;
    // Comparing with the list from the 130-character buffer shows that nothing was cut off at 103.
    EXPECT_EQ(plat::trimmed(r), plat::trimmed(lookup(std::to_string(n)))) << n;
  }
}

// After a failure, a successful lookup clears both the flag and the message.
TEST(GroupGenerators, SuccessClearsTheWholeErrorState) {
  lookup("231");
  // Stops here if no error was raised, because the checks below would then prove nothing about
  // clearing.
  ASSERT_TRUE(sg::Error_Flag);
  lookup("P 21/c");
  EXPECT_FALSE(sg::Error_Flag);
  // A cleared message is 150 blanks, not an empty string; the fixed width is kept.
  EXPECT_EQ(sg::Error_Message, std::string(150, ' '));
}

TEST(GroupGenerators, FillOnceAndRefillChangesNothing) {
  // Any lookup makes sure that the table is filled, so no explicit fill is needed before the rows
  // are read.
  lookup("1");
  EXPECT_TRUE(sg::Generator_Table_Filled);
  const std::string before = lookup("F d -3 c");
  // This is a reference into the shared table, so the damage done through it would reach later
  // tests if the refill did not write the row again. Row 228 is the one that "F d -3 c" finds.
  std::string& row = sg::Generator_Table(228);
  row.assign(120, '#');  // a refill must restore it
  sg::Fill_Generators_Table();
  EXPECT_EQ(lookup("F d -3 c"), before);
  EXPECT_TRUE(sg::Generator_Table_Filled);
}

// Layout of every row: symbol in 1-10 (unique, also upper-cased), ":" and a
// blank, 1 to 7 generators of at most 19 characters, nothing past column
// 114; the inversion is the last generator of exactly 92 groups.
TEST(GroupGenerators, RowLayout) {
  // Called only for its side effect of filling the table, which is read directly below.
  lookup("1");
  std::set<std::string> symbols;
  int centric = 0;
  for (int n = 1; n <= 230; ++n) {
    // Offsets in the string are one less than the columns: 0 to 9 hold the symbol, 10 and 11 the
    // separator, and the list starts after that.
    const std::string& row = sg::Generator_Table(n);
    ASSERT_EQ(row.size(), 120u);
    EXPECT_EQ(row.substr(10, 2), ": ") << n;
    EXPECT_LE(plat::len_trim(row), 114u) << n;
    std::string sym(plat::trimmed(row.substr(0, 10)));
    // Lookups ignore case, so two symbols that differ only in case would make the later row
    // unreachable by name.
    for (char& c : sym) c = plat::upper(c);
    EXPECT_TRUE(symbols.insert(sym).second) << sym;
    std::string list(plat::trimmed(row.substr(12)));
    int count = 0;
    std::string last;
    std::size_t start = 0;
    // After the last generator, start becomes size + 1 and the loop ends: for "x,y,z" the end is 5
    // and the next start is 6. The "<=" gives a list ending in ";" one more pass, which counts the
    // empty generator behind it.
    while (start <= list.size()) {
      std::size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      // Some rows have a blank after ";" and some do not, so both ends are stripped before the
      // length and the inner blanks are checked.
      last = std::string(plat::stripped(list.substr(start, end - start)));
      // The longest form has two signs and three shifts, as in "-x+3/4,-y+1/4,z+1/2": 6 + 1 + 6 +
      // 1 + 5 = 19 characters.
      EXPECT_LE(last.size(), 19u) << n << " " << last;
      EXPECT_EQ(last.find(' '), std::string::npos) << n;
      ++count;
      start = end + 1;
    }
    EXPECT_GE(count, 1) << n;
    EXPECT_LE(count, 7) << n;
    // Once the loop is over, last holds the final generator, the only place where the inversion is
    // counted.
    if (last == "-x,-y,-z") ++centric;
    // Equal first and last positions mean that the inversion occurs at most once. Without an
    // inversion both searches return npos, so such rows pass too.
    EXPECT_EQ(list.find("-x,-y,-z"), list.rfind("-x,-y,-z")) << n;
  }
  EXPECT_EQ(centric, 92);
}

// ---- Settings table -------------------------------------------------------

TEST(SettingsTable, FillFreeAndRefill) {
  // Starting with a free gives a known state, whichever tests have filled the table before.
  sg::Free_Settings_Table();
  EXPECT_FALSE(sg::Space_Group_Settings.allocated());
  sg::Free_Settings_Table();  // nothing to free
  EXPECT_FALSE(sg::Space_Group_Settings.allocated());

  sg::Fill_Settings_Table();
  ASSERT_TRUE(sg::Space_Group_Settings.allocated());
  EXPECT_EQ(sg::Space_Group_Settings.lbound(), 1);
  EXPECT_EQ(sg::Space_Group_Settings.ubound(), 612);
  // The address is kept to show that a second fill writes into the existing rows, so references to
  // them stay usable.
  const auto* storage = sg::Space_Group_Settings.data();
  // Damages a number, a text and one array element, so that the refill has to restore fields of
  // different kinds.
  sg::Space_Group_Settings(126).Number = 0;
  sg::Space_Group_Settings(126).HM_Symbol = plat::fixed("X", 12);
  sg::Space_Group_Settings(126).Asym_Limits[4] = 99;
  sg::Fill_Settings_Table();
  EXPECT_EQ(sg::Space_Group_Settings.data(), storage);  // not created again
  EXPECT_EQ(sg::Space_Group_Settings(126).Number, 14);
  EXPECT_EQ(sg::Space_Group_Settings(126).HM_Symbol, plat::fixed("P 21/C", 12));
  // Limits are in 24ths of the cell edge, and the array counts from 0 although the rows count from
  // 1. Element 4 is the upper y limit: 6/24 = 1/4.
  EXPECT_EQ(sg::Space_Group_Settings(126).Asym_Limits[4], 6);

  sg::Free_Settings_Table();
  // After a free, the fill has to create the storage again and not only rewrite it; the last row
  // shows that it went all the way to the end.
  sg::Fill_Settings_Table();
  EXPECT_EQ(sg::Space_Group_Settings(612).HM_Symbol, plat::fixed("I A 3 D", 12));
}

// Fixes the content of chosen rows by position. Other code and tests refer to rows by index, so
// inserting or moving a row shows up here.
TEST(SettingsTable, RowsByPosition) {
  struct Case {
    int row, number;
    const char* hm;
    const char* hall;
    int laue, pg;
    std::array<int, 6> limits;
    const char* note;
  };
  // Rows printed in full, rows named by their place, and the standard rows
  // whose Hall symbols were given as examples of the notation.
  const Case cases[] = {
      {1, 1, "P 1", "P 1", 1, 1, {0, 0, 0, 24, 24, 24}, ""},
      {8, 2, "P -1", "-P 1", 1, 2, {0, 0, 0, 12, 24, 24}, ""},
      {14, 2, "F -1", "-F 1", 1, 2, {0, 0, 0, 12, 24, 24}, ""},
      {125, 14, "P 1 21/C 1", "-P 2ybc", 2, 5, {0, 0, 0, 24, 6, 24}, "b1"},
      {126, 14, "P 21/C", "-P 2ybc", 2, 5, {0, 0, 0, 24, 6, 24}, "b1"},
      {113, 13, "P 1 2/C 1", "-P 2yc", 2, 5, {0, 0, 0, 12, 24, 12}, "b1"},
      {211, 31, "P N M 21", "", 3, 7, {}, "ba-c"},
      {213, 31, "P 21 N M", "", 3, 9, {}, "-cba"},
      {215, 31, "P M 21 N", "", 3, 8, {}, "a-cb"},
      {375, 66, "B A M B", "", 3, 10, {}, "bca"},
      {429, 90, "C 4 2 21", "C 4b 2", 5, 14, {}, ""},
      // Point groups in the setting's own axes: the twofold axis of C -4 2b
      // lies along a (-42m), the mirror of F -4 -2cd is normal to a (-4m2).
      {457, 117, "C -4 B 2", "C -4 2b", 5, 16, {0, 0, 0, 12, 12, 12}, ""},
      {463, 122, "F -4 D 2", "F -4 -2cd", 5, 17, {0, 0, 0, 12, 24, 3}, ""},
      {478, 133, "P 42/N B C:1", "", 5, 18, {}, "1"},
      {491, 141, "I 41/A M D:1", "", 5, 18, {}, "1"},
      {499, 146, "R 3:R", "P 3*", 6, 19, {}, "R"},
      {505, 151, "P 31 1 2", "P 31 2c (0 0 1)", 10, 24, {}, ""},
      {507, 153, "P 32 1 2", "P 32 2c (0 0 -1)", 10, 24, {}, ""},
      {526, 167, "R -3 C:R", "", 7, 23, {6, 6, 6, 30, 30, 18}, "R"},
      {540, 181, "P 64 2 2", "P 64 2c (0 0 -1)", 12, 30, {}, ""},
      {563, 201, "P N 3", "-P 2ab 2bc 3", 13, 36, {-6, -6, -6, 18, 6, 6}, "2"},
      {605, 227, "F D 3 M", "-F 4vw 2vw 3", 14, 39, {-3, -3, -6, 9, 0, 0}, "2"},
      {612, 230, "I A 3 D", "-I 4bd 2c 3", 14, 39, {-3, -3, 0, 3, 3, 6}, ""},
  };
  sg::Fill_Settings_Table();
  for (const Case& c : cases) {
    const auto& r = sg::Space_Group_Settings(c.row);
    EXPECT_EQ(r.Number, c.number) << c.row;
    EXPECT_EQ(r.HM_Symbol, plat::fixed(c.hm, 12)) << c.row;
    // A case without a Hall symbol leaves that field unchecked; the note, in contrast, is compared
    // even when it is blank.
    if (*c.hall) {
      EXPECT_EQ(r.Hall_Symbol, plat::fixed(c.hall, 16)) << c.row;
    }
    EXPECT_EQ(r.Laue_Code, c.laue) << c.row;
    EXPECT_EQ(r.Point_Group_Code, c.pg) << c.row;
    // All zeros mark limits that are not checked. No real row can look like that, because each
    // lower limit has to be below its upper one.
    if (c.limits != std::array<int, 6>{}) {
      EXPECT_EQ(r.Asym_Limits, c.limits) << c.row;
    }
    EXPECT_EQ(r.Setting_Note, plat::fixed(c.note, 5)) << c.row;
  }
  // Symbols that fill their fields.
  EXPECT_EQ(plat::len_trim(sg::Space_Group_Settings(478).HM_Symbol), 12u);
  // "P 32 2c (0 0 -1)" has exactly 16 characters; a field one narrower would lose the closing
  // bracket.
  EXPECT_EQ(plat::len_trim(sg::Space_Group_Settings(507).Hall_Symbol), 16u);
  EXPECT_EQ(plat::len_trim(sg::Space_Group_Settings(540).Hall_Symbol), 16u);
}

// Several settings share a number or a symbol, and the first match decides which one a search
// gives. The order of the rows is therefore part of the table's meaning.
TEST(SettingsTable, FirstMatchingRows) {
  struct ByNumber {
    int number, row;
    const char* hm;
  };
  // The first row of a number is its default setting: origin 1 for 48 and 227, and for 146 the row
  // without ":R", which is followed by the ":R" row 499.
  const ByNumber defaults[] = {{1, 1, "P 1"},          {3, 15, "P 1 2 1"},   {14, 125, "P 1 21/C 1"},
                               {48, 283, "P N N N:1"}, {146, 498, "R 3"},    {227, 603, "F D -3 M:1"},
                               {230, 611, "I A -3 D"}};
  sg::Fill_Settings_Table();
  for (const ByNumber& d : defaults) {
    int found = 0;
    for (int i = 1; i <= sg::NUM_SETTINGS && found == 0; ++i)
      if (sg::Space_Group_Settings(i).Number == d.number) found = i;
    EXPECT_EQ(found, d.row) << d.number;
    EXPECT_EQ(sg::Space_Group_Settings(found).HM_Symbol, plat::fixed(d.hm, 12));
  }
  // The short symbol has a row of its own after the full form in row 125, although both belong to
  // group 14.
  EXPECT_EQ(row_of_hm("P 21/C"), 126);
  // Blanks inside a symbol count, so the closed-up spelling finds nothing.
  EXPECT_EQ(row_of_hm("P21/C"), 0);
  EXPECT_EQ(row_of_hm("P 1 2/C 1"), 111);  // row 113 repeats it
  EXPECT_EQ(row_of_hall("-P 2yc"), 111);
  // Passes the stored field itself, padding included, to show that a later row with the same Hall
  // symbol leads back to the earlier one.
  EXPECT_EQ(row_of_hall(sg::Space_Group_Settings(20).Hall_Symbol), 19);  // "P 21" and "P 1 21 1"
  EXPECT_EQ(row_of_hall(sg::Space_Group_Settings(384).Hall_Symbol), 382);
  EXPECT_EQ(sg::Space_Group_Settings(382).HM_Symbol, plat::fixed("C C C A:1", 12));
  EXPECT_EQ(row_of_hall("-P 2 2 3"), 559);   // "P M 3" finds "P M -3"
  // Row 605, "F D 3 M", carries this symbol too, but row 604 comes first.
  EXPECT_EQ(row_of_hall("-F 4vw 2vw 3"), 604);
}

// Rows ascend by number, every number has a row, the crystal families stand
// in their blocks, the codes follow the number rules (checked against cctbx
// by the oracle), and codes 15, 16, 40 and 41 never occur.
TEST(SettingsTable, RowInvariants) {
  sg::Fill_Settings_Table();
  struct Block {
    int first_row, last_row, first_number, last_number;
  };
  // The blocks join without gaps or overlaps from row 1 to row 612, so each row is tested against
  // exactly one range of numbers.
  const Block blocks[] = {{1, 14, 1, 2},        {15, 162, 3, 15},     {163, 409, 16, 74},
                          {410, 494, 75, 142},  {495, 526, 143, 167}, {527, 553, 168, 194},
                          {554, 612, 195, 230}};
  int previous = 1;
  std::set<int> numbers;
  for (int i = 1; i <= sg::NUM_SETTINGS; ++i) {
    const auto& r = sg::Space_Group_Settings(i);
    // Equal numbers may follow one another, since a group can have many settings, but a number may
    // never fall. This keeps all settings of a group together.
    EXPECT_GE(r.Number, previous) << i;
    previous = r.Number;
    numbers.insert(r.Number);
    for (const Block& b : blocks)
      if (i >= b.first_row && i <= b.last_row) {
        EXPECT_GE(r.Number, b.first_number) << i;
        EXPECT_LE(r.Number, b.last_number) << i;
      }
    EXPECT_TRUE(r.Laue_Code >= 1 && r.Laue_Code <= 14) << i;
    EXPECT_TRUE(r.Point_Group_Code >= 1 && r.Point_Group_Code <= 39) << i;
    for (int k = 0; k < 6; ++k) {
      // In 24ths, the bounds run from -1/2 to 5/4 of a cell edge. Row 526 reaches the upper one
      // with 30.
      EXPECT_GE(r.Asym_Limits[k], -12) << i;
      EXPECT_LE(r.Asym_Limits[k], 30) << i;
    }
    // Compares each lower limit with the upper limit of the same axis, three places further on;
    // equality would leave a region without volume.
    for (int k = 0; k < 3; ++k) EXPECT_LT(r.Asym_Limits[k], r.Asym_Limits[k + 3]) << i;
    // The symbol is padded to 12 characters, so the suffix is at the end only after trimming.
    const bool rhombohedral_axes = plat::trimmed(r.HM_Symbol).ends_with(":R");
    // Checked in both directions: codes 6 and 7 occur on rhombohedral axes only, and rows on those
    // axes have no other code. Row 499, "R 3:R", has 6.
    EXPECT_EQ(r.Laue_Code == 6 || r.Laue_Code == 7, rhombohedral_axes) << i;
  }
  // 230 different whole numbers with 1 as the smallest and 230 as the largest leave no number out.
  EXPECT_EQ(numbers.size(), 230u);
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 230);
  // Row 113 repeats row 111 field for field.
  const auto& a = sg::Space_Group_Settings(111);
  const auto& b = sg::Space_Group_Settings(113);
  EXPECT_TRUE(a.Number == b.Number && a.HM_Symbol == b.HM_Symbol &&
              a.Hall_Symbol == b.Hall_Symbol && a.Laue_Code == b.Laue_Code &&
              a.Point_Group_Code == b.Point_Group_Code && a.Asym_Limits == b.Asym_Limits &&
              a.Setting_Note == b.Setting_Note);
}

// ---- Setting equivalents ---------------------------------------------------

TEST(SettingEquivalents, RowsAsStored) {
  struct Case {
    int n;
    const char* schoenflies;
    const char* ml;
    const char* ko;
    const char* bc;
    const char* za;
  };
  const Case cases[] = {
      {1, "C1_1", "x,y,z", " x,y,z", " x,y,z", " x,y,z"},
      {38, "C14_2v", "-z,y,x", " -z,y,x", "-y+z,-y-z,x", "-y,-z,x"},
      {57, "D11_2h", "x,y,z", " -z,-y-1/4,-x", "-z,y+1/4,x", " x,y,z"},
      {70, "D24_2h", "x-7/8,y-7/8,z-7/8", " x-7/8,y-7/8,z-7/8",
       " x+y+z-15/8,-x-y+z+5/8,x-y-z+5/8", " x-7/8,y-7/8,z-7/8"},
      {131, "D9_4h", "x,y,z", " x,y,z", " x,y,z", " x,y,z"},
      {142, "D20_4h", "x,y-1/4,z-7/8", " x,y-1/4,z-9/8", " y+z,x+z-1/2,x+y+1/2", " x,y,z"},
      {146, "C4_3", "y,-x+y,z", "-2x+y,-x-y,z", " x+z,-x+y+z,-y+z", " y,-x+y,3z"},
      {174, "C1_3h", "x,y,z", " x,y,z", " x,y,z", " x,y,z"},
      {230, "O10_h", "x,y,z", " x,y,z", " y+z,x+z,x+y", " x,y,z"},
  };
  sg::Fill_Setting_Equivalents();
  // Stops the test if the table is too short, since the cases read up to row 230.
  ASSERT_EQ(sg::Setting_Equivalents.ubound(), 230);
  for (const Case& c : cases) {
    const auto& e = sg::Setting_Equivalents(c.n);
    EXPECT_EQ(e.Schoenflies, plat::fixed(c.schoenflies, 6)) << c.n;
    EXPECT_EQ(e.ML, plat::fixed(c.ml, 17)) << c.n;
    EXPECT_EQ(e.KO, plat::fixed(c.ko, 18)) << c.n;
    EXPECT_EQ(e.BC, plat::fixed(c.bc, 32)) << c.n;
    EXPECT_EQ(e.ZA, plat::fixed(c.za, 18)) << c.n;
  }
  // The longest "BC" text counts 1 + 10 + 1 + 10 + 1 + 9 = 32 characters, its leading blank
  // included, and so fills the field exactly.
  EXPECT_EQ(plat::len_trim(sg::Setting_Equivalents(70).BC), 32u);
  EXPECT_EQ(plat::len_trim(sg::Setting_Equivalents(70).ML), 17u);
  // Rows 39 to 41 repeat the relation of row 38, with the blank before "-" in "KO" but not in
  // "ML".
  for (int n = 39; n <= 41; ++n) {
    EXPECT_EQ(sg::Setting_Equivalents(n).ML, plat::fixed("-z,y,x", 17)) << n;
    EXPECT_EQ(sg::Setting_Equivalents(n).KO, plat::fixed(" -z,y,x", 18)) << n;
  }
}

TEST(SettingEquivalents, RefillRestoresAndFreeIsHarmless) {
  sg::Free_Setting_Equivalents();
  // The second call finds nothing allocated and must do no harm.
  sg::Free_Setting_Equivalents();
  EXPECT_FALSE(sg::Setting_Equivalents.allocated());
  sg::Fill_Setting_Equivalents();
  const auto* storage = sg::Setting_Equivalents.data();
  sg::Setting_Equivalents(146).KO = plat::fixed("x,y,z", 18);
  sg::Setting_Equivalents(146).Schoenflies = plat::fixed("??", 6);
  sg::Fill_Setting_Equivalents();
  // The refill must reuse the storage and overwrite the damaged texts in place, as for the
  // settings table.
  EXPECT_EQ(sg::Setting_Equivalents.data(), storage);
  EXPECT_EQ(sg::Setting_Equivalents(146).KO, plat::fixed("-2x+y,-x-y,z", 18));
  EXPECT_EQ(sg::Setting_Equivalents(146).Schoenflies, plat::fixed("C4_3", 6));
}

// The identity stands in all four fields of exactly the 68 rows listed for it.
TEST(SettingEquivalents, IdentityRows) {
  const std::set<int> identity = {
      1,   2,   75,  76,  77,  78,  81,  83,  89,  93,  99,  100, 101, 103, 104, 105, 106,
      111, 112, 113, 114, 115, 116, 117, 118, 123, 131, 143, 144, 145, 147, 149, 150, 156,
      157, 158, 159, 162, 164, 168, 169, 170, 171, 172, 173, 174, 175, 177, 183, 184, 185,
      186, 187, 189, 191, 194, 195, 198, 200, 205, 207, 208, 212, 213, 215, 218, 221, 223};
  // A set drops repeated entries silently, so the size check catches a number typed twice in the
  // list above.
  ASSERT_EQ(identity.size(), 68u);
  sg::Fill_Setting_Equivalents();
  for (int n = 1; n <= 230; ++n) {
    const auto& e = sg::Setting_Equivalents(n);
    // Stripping both ends ignores the leading blank, which "ML" lacks and the other fields have
    // here.
    const bool all = plat::stripped(e.ML) == "x,y,z" && plat::stripped(e.KO) == "x,y,z" &&
                     plat::stripped(e.BC) == "x,y,z" && plat::stripped(e.ZA) == "x,y,z";
    // Tests both directions: a listed row must be the identity in all four fields, and an unlisted
    // row must differ in at least one.
    EXPECT_EQ(all, identity.count(n) == 1) << n;
    // A field's text begins with one blank unless it begins with "-"
    // ("ML" never has one; rows 38 to 41 and 57 have one before "-" in "KO").
    EXPECT_NE(e.ML[0], ' ') << n;
    // Going through pointers lets the loop recognise "KO" by its address and apply the exception
    // to that field alone.
    for (const std::string* f : {&e.KO, &e.BC, &e.ZA}) {
      const bool ko_exception = f == &e.KO && (n == 57 || (n >= 38 && n <= 41));
      if ((*f)[0] == ' ') {
        // After a leading blank, "-" is allowed only in the listed "KO" rows, as in " -z,y,x" of
        // row 38. The next check rules out a second blank.
        EXPECT_TRUE((*f)[1] != '-' || ko_exception) << n;
        EXPECT_NE((*f)[1], ' ') << n;
      } else {
        EXPECT_EQ((*f)[0], '-') << n;
        // In the exceptional rows "KO" must have its blank, so reaching this branch with one of
        // them is a failure.
        EXPECT_FALSE(ko_exception) << n;
      }
    }
  }
}
