// The built-in bond-valence and soft bond-valence tables: every printed row
// and label, the lookups the pair-table set-ups make, the invariants of the
// contents, the anion and reference lists, and the fill and release.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/bondvalence/bv_tables.h"

namespace bt = quarzel::bv_tables;

namespace {

// The first row whose Label equals label in all four characters, else 0.
template <typename Row>
int Find_Row(const plat::FArray<Row, 1>& table, const std::string& label) {
  // Rows are numbered from 1, and the scan must stay ascending: rows 38 and 43 both carry CF+3,
  // and the lookups expect 38.
  for (int i = 1; i <= static_cast<int>(table.ubound()); ++i)
    if (table(i).Label == label) return i;
  // No row has number 0, so it can stand for "not found"; a caller has to test for it before using
  // the result as an index.
  return 0;
}

// Gives the 1-based column of an anion by exact comparison with the list, else 0. The trailing
// blank counts: "O-2 " gives 1 and "O-2" gives 0, so words read from the data file are first
// padded with plat::fixed.
int Anion_Column(const std::string& label) {
  for (int j = 1; j <= bt::BV_ANIONS; ++j)
    if (bt::BV_Anion_List(j) == label) return j;
  return 0;
}

// Parses straight to float, which lets the tests compare with == instead of a tolerance: the
// printed decimal is rounded once, as an f literal is.
float To_Float(const std::string& s) { return std::strtof(s.c_str(), nullptr); }

// Lines of the file of printed rows, split into words; the labels are
// written there without their trailing blanks.
std::vector<std::vector<std::string>> Printed_Lines(const std::string& kind) {
  std::ifstream in(std::string(DALVERIN_TEST_DATA) + "/quarzel/bondvalence/data/bv_printed_rows.txt");
  // A fatal ASSERT cannot be used in a function that returns a value. If the file does not open,
  // the result is empty and the counts in the calling test fail as well.
  EXPECT_TRUE(in.good());
  std::vector<std::vector<std::string>> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> f;
    for (std::string w; words >> w;) f.push_back(w);
    // The size test keeps f[0] from being read on a blank line. The kind stays in the result as
    // word 0, so a caller's own fields begin at f[1].
    if (!f.empty() && f[0] == kind) out.push_back(f);
  }
  return out;
}

// An empty entry of this table is not all zeros: R0 and the reference are 0, but B keeps 0.37. R0
// is therefore the value that tells empty from filled, and B cannot be used for that.
void Expect_Empty_BV(const bt::BV_Param_Type& r, int j, const std::string& where) {
  EXPECT_EQ(r.R0(j), 0.0f) << where;
  EXPECT_EQ(r.B(j), 0.37f) << where;
  EXPECT_EQ(r.Ref_Index(j), 0) << where;
}

// Unlike the other table, an empty soft entry has B at 0 too.
void Expect_Empty_Soft(const bt::Soft_BV_Param_Type& r, int j, const std::string& where) {
  EXPECT_EQ(r.R0(j), 0.0f) << where;
  EXPECT_EQ(r.B(j), 0.0f) << where;
  EXPECT_EQ(r.Av_Coord(j), 0.0f) << where;
  EXPECT_EQ(r.R_Cutoff(j), 0.0f) << where;
  EXPECT_EQ(r.Ref_Index(j), 0) << where;
}

// Every label and every printed cell of both tables; a column that a printed
// row does not name is empty.
TEST(BondValenceTables, PrintedLabelsAndCells) {
  // Each test that reads the tables fills them itself, because the life-cycle test leaves them
  // released and tests may run in any order or alone.
  bt::Set_Bond_Valence_Table();
  bt::Set_Soft_Bond_Valence_Table();
  ASSERT_EQ(bt::BV_Table.lbound(), 1);
  ASSERT_EQ(bt::BV_Table.ubound(), 247);
  ASSERT_EQ(bt::Soft_BV_Table.lbound(), 1);
  ASSERT_EQ(bt::Soft_BV_Table.ubound(), 168);

  int labels = 0;
  for (const auto& f : Printed_Lines("bv_label")) {
    // The row whose label is left open carries "CF+3", as row 38.
    const std::string label = f[2] == "?" ? "CF+3" : f[2];
    EXPECT_EQ(bt::BV_Table(std::stoi(f[1])).Label, plat::fixed(label, 4)) << f[1];
    ++labels;
  }
  // Without this count a truncated or unreadable data file would pass, since the loop above would
  // simply compare fewer labels or none.
  EXPECT_EQ(labels, 247);
  labels = 0;
  for (const auto& f : Printed_Lines("soft_label")) {
    EXPECT_EQ(bt::Soft_BV_Table(std::stoi(f[1])).Label, plat::fixed(f[2], 4)) << f[1];
    ++labels;
  }
  EXPECT_EQ(labels, 168);

  // Rows printed in full.
  std::map<int, std::map<int, std::vector<std::string>>> bv_rows, soft_rows;
  // The bare subscript creates the row with no cells. A printed row for which no cell is listed is
  // then still visited below, and all its columns must be empty.
  for (const auto& f : Printed_Lines("bv_row")) bv_rows[std::stoi(f[1])];
  // Words 4 to 6 are R0, B and the reference number, stored under the column number of the anion
  // in word 3.
  for (const auto& f : Printed_Lines("bv_cell"))
    bv_rows[std::stoi(f[1])][Anion_Column(plat::fixed(f[3], 4))] = {f[4], f[5], f[6]};
  // These lines have one word fewer before the values, so the anion is word 2 and the numbers
  // start at word 3.
  for (const auto& f : Printed_Lines("bv_open_row"))
    bv_rows[std::stoi(f[1])][Anion_Column(plat::fixed(f[2], 4))] = {f[3], f[4], f[5]};
  EXPECT_EQ(bv_rows.size(), 16u);
  for (const auto& [row, cells] : bv_rows) {
    // A misspelt anion gets column 0. The loop below starts at 1 and would pass over that cell
    // silently, so it has to be caught here.
    EXPECT_FALSE(cells.count(0)) << "unknown anion in row " << row;
    const bt::BV_Param_Type& r = bt::BV_Table(row);
    for (int j = 1; j <= bt::BV_ANIONS; ++j) {
      const std::string where = std::to_string(row) + " " + std::string(bt::BV_Anion_List(j));
      auto c = cells.find(j);
      if (c == cells.end()) {
        Expect_Empty_BV(r, j, where);
        continue;
      }
      EXPECT_EQ(r.R0(j), To_Float(c->second[0])) << where;
      EXPECT_EQ(r.B(j), To_Float(c->second[1])) << where;
      EXPECT_EQ(r.Ref_Index(j), std::stoi(c->second[2])) << where;
    }
  }
  // Single O-2 entries printed outside the rows.
  int o2 = 0;
  // These lines name the cation by label and give no row number, so the row is searched for first;
  // column 1 is O-2.
  for (const auto& f : Printed_Lines("bv_o2")) {
    const int row = Find_Row(bt::BV_Table, plat::fixed(f[1], 4));
    // Fatal, because row 0 lies outside the table and the next lines index with it.
    ASSERT_GT(row, 0) << f[1];
    EXPECT_EQ(bt::BV_Table(row).R0(1), To_Float(f[2])) << f[1];
    EXPECT_EQ(bt::BV_Table(row).B(1), To_Float(f[3])) << f[1];
    EXPECT_EQ(bt::BV_Table(row).Ref_Index(1), std::stoi(f[4])) << f[1];
    ++o2;
  }
  EXPECT_EQ(o2, 4);

  for (const auto& f : Printed_Lines("soft_row")) soft_rows[std::stoi(f[1])];
  // Same layout as the bv_cell lines, but with five values: R0, B, Av_Coord, R_Cutoff and
  // Ref_Index.
  for (const auto& f : Printed_Lines("soft_cell"))
    soft_rows[std::stoi(f[1])][Anion_Column(plat::fixed(f[3], 4))] = {f[4], f[5], f[6], f[7], f[8]};
  EXPECT_EQ(soft_rows.size(), 5u);
  for (const auto& [row, cells] : soft_rows) {
    EXPECT_FALSE(cells.count(0)) << "unknown anion in soft row " << row;
    const bt::Soft_BV_Param_Type& r = bt::Soft_BV_Table(row);
    for (int j = 1; j <= bt::BV_ANIONS; ++j) {
      const std::string where = std::to_string(row) + " " + std::string(bt::BV_Anion_List(j));
      auto c = cells.find(j);
      if (c == cells.end()) {
        Expect_Empty_Soft(r, j, where);
        continue;
      }
      EXPECT_EQ(r.R0(j), To_Float(c->second[0])) << where;
      EXPECT_EQ(r.B(j), To_Float(c->second[1])) << where;
      EXPECT_EQ(r.Av_Coord(j), To_Float(c->second[2])) << where;
      EXPECT_EQ(r.R_Cutoff(j), To_Float(c->second[3])) << where;
      EXPECT_EQ(r.Ref_Index(j), std::stoi(c->second[4])) << where;
    }
  }

  // Cations that only one of the two tables lists.
  for (const auto& f : Printed_Lines("only_soft")) {
    EXPECT_GT(Find_Row(bt::Soft_BV_Table, plat::fixed(f[1], 4)), 0) << f[1];
    EXPECT_EQ(Find_Row(bt::BV_Table, plat::fixed(f[1], 4)), 0) << f[1];
  }
  for (const auto& f : Printed_Lines("only_bv")) {
    EXPECT_EQ(Find_Row(bt::Soft_BV_Table, plat::fixed(f[1], 4)), 0) << f[1];
    EXPECT_GT(Find_Row(bt::BV_Table, plat::fixed(f[1], 4)), 0) << f[1];
  }
}

// Lookups as the pair-table set-ups make them: exact four characters.
TEST(BondValenceTables, LookupsByLabel) {
  bt::Set_Bond_Valence_Table();
  bt::Set_Soft_Bond_Valence_Table();
  struct Case {
    const char* label;
    int bv_row, soft_row;  // 0: not found
  };
  // Besides real rows, the cases fix how strict the match is. Lower case, a missing trailing blank
  // ("H+1"), an extra one ("FE+3 ") and a leading one (" B+3") all find nothing. D+1 and HX+1 are
  // only in the soft table; CF+3, FE+9 and O+2 only in the other.
  const Case cases[] = {
      {"CF+3", 38, 0},  {"FE+3", 72, 43}, {"FE+9", 75, 0},   {"H+1 ", 84, 50},  {"AG+1", 2, 1},
      {"B+3 ", 18, 9},  {"ZR+4", 247, 168}, {"D+1 ", 0, 37}, {"HX+1", 0, 55},   {"O+2 ", 139, 0},
      {"U+6 ", 228, 149}, {"NH+1", 129, 87}, {"fe+3", 0, 0}, {"b+3 ", 0, 0},    {"FE+3 ", 0, 0},
      {"H+1", 0, 0},    {"B+3", 0, 0},    {" B+3", 0, 0},    {"FE+2", 71, 42},  {"XX+1", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Find_Row(bt::BV_Table, c.label), c.bv_row) << '"' << c.label << '"';
    EXPECT_EQ(Find_Row(bt::Soft_BV_Table, c.label), c.soft_row) << '"' << c.label << '"';
  }

  // CF+3: row 38, not the repeated row 43 (which holds the CL-1 entry alone).
  const bt::BV_Param_Type& cf = bt::BV_Table(38);
  EXPECT_EQ(cf.R0(Anion_Column("O-2 ")), 2.07f);
  EXPECT_EQ(cf.R0(Anion_Column("F-1 ")), 1.95f);
  EXPECT_EQ(cf.R0(Anion_Column("CL-1")), 2.45f);
  EXPECT_EQ(cf.B(Anion_Column("CL-1")), 0.37f);
  EXPECT_EQ(cf.Ref_Index(Anion_Column("CL-1")), 2);
  EXPECT_EQ(cf.R0(Anion_Column("BR-1")), 2.55f);
  EXPECT_EQ(cf.B(Anion_Column("BR-1")), 0.40f);
  EXPECT_EQ(cf.Ref_Index(Anion_Column("BR-1")), 16);
  Expect_Empty_BV(cf, Anion_Column("S-2 "), "CF+3 S-2");

  // H+1: B 0.94 and 0.558 instead of 0.37.
  EXPECT_EQ(bt::BV_Table(84).B(Anion_Column("O-2 ")), 0.94f);
  EXPECT_EQ(bt::BV_Table(84).B(Anion_Column("F-1 ")), 0.558f);

  // FE+3 with SE-2: the empty entry, whose reference reads "Unknown".
  const int fe = Find_Row(bt::BV_Table, "FE+3");
  const int se = Anion_Column("SE-2");
  Expect_Empty_BV(bt::BV_Table(fe), se, "FE+3 SE-2");
  // Reference 0 is a real element of the list, so the text of an empty entry can be looked up
  // without a special case.
  EXPECT_EQ(plat::trimmed(bt::BV_References(bt::BV_Table(fe).Ref_Index(se))), "Unknown");

  // The columns O-1 and SE-1: entries only in these rows.
  struct Column_Case {
    const char* anion;
    std::set<std::string> rows;
  };
  const Column_Case columns[] = {
      {"O-1 ", {"U+2 "}},
      {"SE-1", {"GA+1", "MN+9", "PR+3", "RH+9"}},
  };
  for (const Column_Case& c : columns) {
    // The labels go into a set, so the expected rows can be compared whatever their order, and an
    // extra row fails just as a missing one does. Labels in the expected sets need their padding,
    // as in "U+2 ".
    std::set<std::string> found;
    const int j = Anion_Column(c.anion);
    for (int i = 1; i <= bt::BV_TABLE_ROWS; ++i)
      if (bt::BV_Table(i).R0(j) != 0.0f) found.insert(bt::BV_Table(i).Label);
    EXPECT_EQ(found, c.rows) << c.anion;
  }

  // Soft table: U+6 has one filled cell (O-2); H+1 nine, citing 33, 34 and 35;
  // AG+1 with SE-2 is filled although its coordination number is 0.
  struct Soft_Case {
    const char* label;
    int filled;
    std::set<int> refs;
  };
  const Soft_Case soft_cases[] = {
      {"U+6 ", 1, {34}}, {"H+1 ", 9, {33, 34, 35}}, {"AG+1", 8, {33, 34}}, {"ZR+4", 5, {33, 34}},
  };
  for (const Soft_Case& c : soft_cases) {
    // The search result is used as an index unchecked, so each label in soft_cases must exist in
    // the soft table.
    const bt::Soft_BV_Param_Type& r = bt::Soft_BV_Table(Find_Row(bt::Soft_BV_Table, c.label));
    int filled = 0;
    std::set<int> refs;
    for (int j = 1; j <= bt::BV_ANIONS; ++j) {
      if (r.R0(j) == 0.0f) continue;
      ++filled;
      refs.insert(r.Ref_Index(j));
    }
    EXPECT_EQ(filled, c.filled) << c.label;
    EXPECT_EQ(refs, c.refs) << c.label;
  }
  // Row 149 is U+6. With the count of one filled cell checked above, a nonzero R0 in column 1
  // proves that this cell is the O-2 one.
  EXPECT_NE(bt::Soft_BV_Table(149).R0(1), 0.0f);
  const bt::Soft_BV_Param_Type& ag = bt::Soft_BV_Table(1);
  EXPECT_EQ(ag.R0(se), 2.17409f);
  EXPECT_EQ(ag.Av_Coord(se), 0.0f);
}

bool Is_Label(const std::string& s) {
  // Upper-case symbol of one or two letters, "+", one digit 1 to 9, blanks.
  std::size_t k = 0;
  while (k < s.size() && s[k] >= 'A' && s[k] <= 'Z') ++k;
  // The length test stands before the subscripts, so a string that ends after its letters is
  // rejected without reading past the end. For "B+3 " k is 1, the sign is at 1 and the digit at 2;
  // for "FE+3" k is 2.
  if (k < 1 || k > 2 || k + 2 > s.size() || s[k] != '+' || s[k + 1] < '1' || s[k + 1] > '9')
    return false;
  for (std::size_t i = k + 2; i < s.size(); ++i)
    if (s[i] != ' ') return false;
  // The full width is required as well: "B+3" passes the checks above but has only three
  // characters.
  return s.size() == 4;
}

// Invariants the built-in contents meet, and the filled counts of the
// conversion from the sources (1303 and 675, by column below).
TEST(BondValenceTables, Invariants) {
  bt::Set_Bond_Valence_Table();
  bt::Set_Soft_Bond_Valence_Table();

  // One element more than there are anions, so the 1-based column number is the index and element
  // 0 stays unused.
  std::vector<int> bv_count(bt::BV_ANIONS + 1, 0);
  for (int i = 1; i <= bt::BV_TABLE_ROWS; ++i) {
    const bt::BV_Param_Type& r = bt::BV_Table(i);
    EXPECT_TRUE(Is_Label(r.Label)) << i << " " << r.Label;
    // Labels must rise strictly, which also rules out repeats. Row 43 is left out because it
    // repeats CF+3 of row 38 out of order, and row 44 because its predecessor is that row.
    if (i > 1 && i != 43 && i != 44) {
      EXPECT_LT(bt::BV_Table(i - 1).Label, r.Label) << i;
    }
    // Row 44 is compared with row 42 instead, which carries the ordering across the repeated row.
    if (i == 44) {
      EXPECT_LT(bt::BV_Table(42).Label, r.Label);
    }
    for (int j = 1; j <= bt::BV_ANIONS; ++j) {
      if (r.R0(j) == 0.0f) {
        Expect_Empty_BV(r, j, r.Label + " " + std::string(bt::BV_Anion_List(j)));
        continue;
      }
      ++bv_count[static_cast<std::size_t>(j)];
      EXPECT_GT(r.R0(j), 0.0f) << i << " " << j;
      EXPECT_GT(r.B(j), 0.0f) << i << " " << j;
      // Filled entries never cite 0, which is kept for empty ones.
      EXPECT_GE(r.Ref_Index(j), 1) << i << " " << j;
      EXPECT_LE(r.Ref_Index(j), 34) << i << " " << j;
    }
  }

  std::vector<int> soft_count(bt::BV_ANIONS + 1, 0);
  for (int i = 1; i <= bt::SOFT_BV_TABLE_ROWS; ++i) {
    const bt::Soft_BV_Param_Type& r = bt::Soft_BV_Table(i);
    EXPECT_TRUE(Is_Label(r.Label)) << i << " " << r.Label;
    if (i > 1) {
      EXPECT_LT(bt::Soft_BV_Table(i - 1).Label, r.Label) << i;
    }
    int filled = 0;
    for (int j = 1; j <= bt::BV_ANIONS; ++j) {
      const std::string where = r.Label + " " + std::string(bt::BV_Anion_List(j));
      // Columns from 10 on go to the empty check even when R0 is nonzero, so a value that strays
      // into them fails instead of being counted.
      if (r.R0(j) == 0.0f || j >= 10) {
        Expect_Empty_Soft(r, j, where);  // P-3 to SE-1 empty everywhere
        continue;
      }
      ++filled;
      ++soft_count[static_cast<std::size_t>(j)];
      EXPECT_GT(r.B(j), 0.0f) << where;
      EXPECT_GE(r.Ref_Index(j), 33) << where;
      EXPECT_LE(r.Ref_Index(j), 35) << where;
      // Cut-off: a multiple of 0.5 from 4 to 8.
      EXPECT_GE(r.R_Cutoff(j), 4.0f) << where;
      EXPECT_LE(r.R_Cutoff(j), 8.0f) << where;
      // The comparison with zero is exact because 0.5 is a power of two: 5.5 leaves 0, while 5.3
      // leaves about 0.3.
      EXPECT_EQ(std::fmod(r.R_Cutoff(j), 0.5f), 0.0f) << where;
      if (j == 1) {   // given for every O-2
        EXPECT_GT(r.Av_Coord(j), 0.0f) << where;
      }
      if (j == 9) {   // never for N-3
        EXPECT_EQ(r.Av_Coord(j), 0.0f) << where;
      }
    }
    EXPECT_GE(filled, 1) << r.Label;
    EXPECT_LE(filled, 9) << r.Label;
  }

  struct Count_Case {
    const char* anion;
    int bv, soft;
  };
  const Count_Case counts[] = {
      {"O-2 ", 179, 148}, {"F-1 ", 169, 104}, {"CL-1", 141, 93}, {"BR-1", 124, 55},
      {"I-1 ", 99, 50},   {"S-2 ", 126, 88},  {"SE-2", 78, 56},  {"TE-2", 70, 45},
      {"N-3 ", 108, 36},  {"P-3 ", 68, 0},    {"AS-3", 68, 0},   {"H-1 ", 68, 0},
      {"O-1 ", 1, 0},     {"SE-1", 4, 0},
  };
  int bv_total = 0, soft_total = 0;
  for (const Count_Case& c : counts) {
    // The column is found by label, so the order of the cases does not matter. A misspelt label
    // would select element 0, whose count is 0.
    const auto j = static_cast<std::size_t>(Anion_Column(c.anion));
    EXPECT_EQ(bv_count[j], c.bv) << c.anion;
    EXPECT_EQ(soft_count[j], c.soft) << c.anion;
    bv_total += bv_count[j];
    soft_total += soft_count[j];
  }
  EXPECT_EQ(bv_total, 1303);
  EXPECT_EQ(soft_total, 675);
}

TEST(BondValenceTables, AnionAndReferenceLists) {
  const char* anions[] = {"O-2 ", "F-1 ", "CL-1", "BR-1", "I-1 ", "S-2 ", "SE-2",
                          "TE-2", "N-3 ", "P-3 ", "AS-3", "H-1 ", "O-1 ", "SE-1"};
  // The order matters as much as the names, since other tests use bare column numbers: 1 for O-2,
  // 9 for N-3, 14 for SE-1. The list counts from 1 and the array from 0, hence j - 1.
  for (int j = 1; j <= bt::BV_ANIONS; ++j) EXPECT_EQ(bt::BV_Anion_List(j), anions[j - 1]) << j;
  EXPECT_EQ(Anion_Column("O-2"), 0);
  EXPECT_EQ(Anion_Column("o-2 "), 0);

  ASSERT_EQ(bt::BV_References.lbound(), 0);
  ASSERT_EQ(bt::BV_References.ubound(), 35);
  for (int i = 0; i <= 35; ++i) {
    // Every reference is blank-padded to 80 characters, so its size says nothing about the text;
    // the trimmed length shows that there is some.
    EXPECT_EQ(bt::BV_References(i).size(), 80u) << i;
    EXPECT_GT(plat::len_trim(bt::BV_References(i)), 0u) << i;
  }
  EXPECT_EQ(bt::BV_References(0), plat::fixed("Unknown", 80));
  struct Case {
    int index;
    const char* words;
  };
  const Case cases[] = {
      {1, "Brown and Altermatt"}, {2, "Brese and O'Keeffe"}, {5, "Private communication"},
      {15, "Allmann (1975)"},     {16, "Zachariasen (1978)"}, {26, "Zocchi (2000)"},
      {34, "Chen and Adams (2017) IUCrJ 4, 614-625"},
  };
  for (const Case& c : cases)
    EXPECT_NE(bt::BV_References(c.index).find(c.words), std::string::npos) << c.index;
}

TEST(BondValenceTables, FillAndReleaseLifecycle) {
  // Releasing first gives a known start, whether or not earlier tests left the tables filled.
  bt::Free_BV_Table_3();
  bt::Free_BV_Table_4();
  EXPECT_FALSE(bt::BV_Table.allocated());
  EXPECT_FALSE(bt::Soft_BV_Table.allocated());
  bt::Free_BV_Table_3();  // releasing an unallocated table does nothing
  bt::Free_BV_Table_4();
  EXPECT_FALSE(bt::BV_Table.allocated());
  EXPECT_FALSE(bt::Soft_BV_Table.allocated());

  bt::Set_Bond_Valence_Table();
  bt::Set_Soft_Bond_Valence_Table();
  // Both must hold the rows independently of the tables, which are changed, released and refilled
  // before the comparison at the end.
  const plat::FArray<bt::BV_Param_Type, 1> first = bt::BV_Table;
  const plat::FArray<bt::Soft_BV_Param_Type, 1> soft_first = bt::Soft_BV_Table;

  // A second fill keeps the storage and restores every changed value.
  const bt::BV_Param_Type* storage = bt::BV_Table.data();
  const bt::Soft_BV_Param_Type* soft_storage = bt::Soft_BV_Table.data();
  // The changes hit a label, filled cells and cells that are normally empty, such as column 14 of
  // row 247. A fill that wrote only the filled cells would leave the 7 there and fail below.
  bt::BV_Table(72).R0(1) = 9.0f;
  bt::BV_Table(72).Label = "XX+1";
  bt::BV_Table(247).Ref_Index(14) = 7;
  bt::Soft_BV_Table(50).Av_Coord(3) = 1.0f;
  bt::Soft_BV_Table(168).R_Cutoff(10) = 4.0f;
  bt::Set_Bond_Valence_Table();
  bt::Set_Soft_Bond_Valence_Table();
  // An unchanged address means that pointers into a table survive a second fill. They do not
  // survive a release, so the addresses are not compared again after the one below.
  EXPECT_EQ(bt::BV_Table.data(), storage);
  EXPECT_EQ(bt::Soft_BV_Table.data(), soft_storage);
  EXPECT_EQ(bt::BV_Table(72).R0(1), 1.759f);
  EXPECT_EQ(bt::BV_Table(72).Label, "FE+3");
  EXPECT_EQ(bt::BV_Table(247).Ref_Index(14), 0);
  EXPECT_EQ(bt::Soft_BV_Table(50).Av_Coord(3), 6.333f);
  EXPECT_EQ(bt::Soft_BV_Table(168).R_Cutoff(10), 0.0f);

  // Fill, release, fill: the same rows again.
  bt::Free_BV_Table_3();
  bt::Free_BV_Table_4();
  EXPECT_FALSE(bt::BV_Table.allocated());
  EXPECT_FALSE(bt::Soft_BV_Table.allocated());
  bt::Set_Bond_Valence_Table();
  bt::Set_Soft_Bond_Valence_Table();
  // Fatal, because the loops below index up to the last row.
  ASSERT_EQ(bt::BV_Table.ubound(), 247);
  ASSERT_EQ(bt::Soft_BV_Table.ubound(), 168);
  for (int i = 1; i <= bt::BV_TABLE_ROWS; ++i) {
    const bt::BV_Param_Type& a = first(i);
    const bt::BV_Param_Type& b = bt::BV_Table(i);
    EXPECT_TRUE(a.Label == b.Label && a.R0 == b.R0 && a.B == b.B && a.Ref_Index == b.Ref_Index)
        << i;
  }
  for (int i = 1; i <= bt::SOFT_BV_TABLE_ROWS; ++i) {
    const bt::Soft_BV_Param_Type& a = soft_first(i);
    const bt::Soft_BV_Param_Type& b = bt::Soft_BV_Table(i);
    EXPECT_TRUE(a.Label == b.Label && a.R0 == b.R0 && a.B == b.B && a.Av_Coord == b.Av_Coord &&
                a.R_Cutoff == b.R_Cutoff && a.Ref_Index == b.Ref_Index)
        << i;
  }
  bt::Free_BV_Table_3();
  bt::Free_BV_Table_4();
}

}  // namespace
