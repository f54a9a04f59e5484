// Class symbols and their numbers, and the point group and Laue class of a
// group from its reduced operators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/symmetry/symmetry_classes.h"
#include "quarzel/symmetry/symmetry_optext.h"

namespace qs = quarzel::symmetry;

namespace {

// The two lookups accept different symbol sets, so a row may have a number on one side and 0 on
// the other: "-3m" is point group 23 but no Laue class, while "-3 R" is Laue class 6 but no point
// group. A symbol neither knows, the empty one included, gives 0 twice. The leading blank in "
// m-3m" must not change the result.
TEST(ClassSymbols, NumbersOfSymbols) {
  struct Case {
    const char* symbol;
    int laue;
    int point_group;
  };
  const Case cases[] = {
      {"m3m", 14, 39}, {" m-3m", 14, 39}, {"m-3m", 14, 39}, {"-3m", 0, 23},  {"6/mmm", 12, 34},
      {"m3", 13, 36},  {"-1", 1, 2},      {"-3 R", 6, 0},   {"-31m", 10, 26}, {"4/mmm", 5, 18},
      {"2mm", 0, 9},   {"xyz", 0, 0},     {"", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qs::Laue_Class_Number(c.symbol), c.laue) << c.symbol;
    EXPECT_EQ(qs::Point_Group_Number(c.symbol), c.point_group) << c.symbol;
  }
}

// The way back from number to symbol, with one string passed from call to call so that leftovers
// show. The two directions are not exact inverses: 41 gives "m3m" here, while the lookup above
// turns "m3m" into 39.
TEST(ClassSymbols, SymbolsOfNumbers) {
  std::string s(5, '#');
  qs::Laue_Class_Symbol(7, s);
  EXPECT_EQ(s, "-3m R");
  EXPECT_FALSE(qs::Error_Flag);
  // 17 is refused, and the string must still hold "-3m R" from the call with 7: a bad number
  // raises the flag and leaves the caller's text alone.
  qs::Laue_Class_Symbol(17, s);
  EXPECT_EQ(s, "-3m R");
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(qs::Error_Message, plat::fixed(" Laue Number Incorrect", 150));
  // The flag is still up from the refused number, so a valid call has to clear it as well as write
  // the symbol.
  qs::Point_Group_Symbol(41, s);
  EXPECT_EQ(s, "m3m  ");
  EXPECT_FALSE(qs::Error_Flag);
  qs::Point_Group_Symbol(0, s);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(qs::Error_Message, plat::fixed(" Point Group Number Incorrect", 150));
  // The symbol is padded with blanks to the caller's length, here 4 characters to 12, so no '#'
  // may survive.
  std::string wide(12, '#');
  qs::Point_Group_Symbol(16, wide);
  EXPECT_EQ(wide, "-42m        ");
  // The names have a fixed width of 12, which "Orthorhombic" fills exactly and "Cubic" reaches
  // with seven blanks.
  EXPECT_EQ(qs::Crystal_System_Names(3), "Orthorhombic");
  EXPECT_EQ(qs::Crystal_System_Names(7), "Cubic       ");
}

// Builds a record holding just what the classification tests vary: the reduced operators, their
// count, the centre code and the hexagonal flag. The other fields keep their defaults. A text that
// does not parse fails the calling test here, with the operator named.
qs::Space_Group_Type group_of(const std::vector<const char*>& ops, int centre_code, bool hexagonal) {
  qs::Space_Group_Type g;
  g.Num_Reduced_Ops = static_cast<int>(ops.size());
  g.Centre_Code = centre_code;
  g.Hexagonal = hexagonal;
  g.Ops.resize(static_cast<long>(ops.size()));
  for (std::size_t k = 0; k < ops.size(); ++k) {
    // The vector counts from 0 and Ops from 1, hence the k + 1. Rotation and translation are
    // written straight into the record.
    qs::Op_From_Text(ops[k], 1, g.Ops(static_cast<long>(k) + 1).Rot, &g.Ops(static_cast<long>(k) + 1).Tr);
    EXPECT_FALSE(qs::Error_Flag) << ops[k];
  }
  return g;
}

TEST(PointGroupOfOps, FamiliesAndSettings) {
  // One row is a reduced operator list with its expected classes. The centre code matters as much
  // as the list: "x,y,z" and "-x,y,-z" are "2" with code 1 but "2/m" with code 2, and the four
  // rotations of "222" become "mmm" with code 0.
  struct Case {
    std::vector<const char*> ops;
    int centre_code;
    bool hexagonal;
    // An empty expected symbol marks a list that fits no class; padded to five characters it asks
    // for an all-blank result.
    const char* point_group;
    const char* laue;
  };
  // With a centre, either half of the group may stand in the list. In the "-3m" rows with code 2,
  // "y,x,-z" is "-y,-x,z" times the inversion, so the list of twofold rotations and the list of
  // mirrors describe the same group. Without a centre the two lists differ: "32" against "3m". The
  // direction counts too: "y,x,-z" leads to "32" and "-y,-x,-z" to "312".
  const Case cases[] = {
      {{"x,y,z"}, 1, false, "1", "-1"},
      {{"x,y,z"}, 2, false, "-1", "-1"},
      {{"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z", "z,x,y", "z,-x,-y", "-z,-x,y", "-z,x,-y", "y,z,x",
        "-y,z,-x", "y,-z,-x", "-y,-z,x"},
       1, false, "23", "m-3"},
      {{"x,y,z", "-x,-y,z", "y,-x,-z", "-y,x,-z", "-x,y,z", "x,-y,z", "-y,-x,-z", "y,x,-z"},
       1, false, "-4m2", "4/mmm"},
      // The same group in another order: the class does not hang on it.
      {{"x,y,z", "-x,-y,z", "y,-x,-z", "-y,x,-z", "x,-y,z", "-x,y,z", "-y,-x,-z", "y,x,-z"},
       1, false, "-4m2", "4/mmm"},
      // -4 with the twofold rotations along the axes, the mirrors diagonal.
      {{"x,y,z", "-x,-y,z", "y,-x,-z", "-y,x,-z", "x,-y,-z", "-x,y,-z", "-y,-x,z", "y,x,z"},
       1, false, "-42m", "4/mmm"},
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-y,-x,-z", "-x+y,y,-z", "x,x-y,-z"}, 1, true, "312", "-31m"},
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "y,x,-z", "x-y,-y,-z", "-x,-x+y,-z"}, 1, true, "32", "-3m"},
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "y,x,z", "x-y,-y,z"}, 1, true, "", ""},  // T = 5
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-y,-x,z", "-x+y,y,z", "x,x-y,z"}, 1, true, "3m", "-3m"},
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "y,x,z", "x-y,-y,z", "-x,-x+y,z"}, 1, true, "31m", "-31m"},
      // A centric group whose reduced operators hold the twofold rotations.
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "y,x,-z", "x-y,-y,-z", "-x,-x+y,-z"}, 2, true, "-3m", "-3m"},
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-y,-x,-z", "-x+y,y,-z", "x,x-y,-z"}, 2, true, "-31m", "-31m"},
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-y,-x,z", "-x+y,y,z", "x,x-y,z"}, 2, true, "-3m", "-3m"},
      {{"x,y,z", "z,x,y", "y,z,x", "y,x,z", "x,z,y", "z,y,x"}, 1, false, "3m", "-3m"},
      {{"x,y,z", "z,x,y", "y,z,x", "-y,-x,-z", "-x,-z,-y", "-z,-y,-x"}, 0, false, "-3m", "-3m"},
      {{"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z"}, 1, false, "222", "mmm"},
      {{"x,y,z", "-x,-y,z", "x,-y,z", "-x,y,z"}, 1, false, "mm2", "mmm"},
      {{"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z"}, 0, false, "mmm", "mmm"},
      {{"x,y,z", "x,-y,-z", "x,-y,z", "x,y,-z"}, 1, false, "2mm", "mmm"},
      {{"x,y,z", "-x,y,-z", "-x,y,z", "x,y,-z"}, 1, false, "m2m", "mmm"},
      {{"x,y,z", "-x,y,-z"}, 1, false, "2", "2/m"},
      {{"x,y,z", "x,-y,z"}, 1, false, "m", "2/m"},
      {{"x,y,z", "-x,y,-z"}, 2, false, "2/m", "2/m"},
      {{"x,y,z", "-y,x,z", "-x,-y,z", "y,-x,z"}, 1, false, "4", "4/m"},
      {{"x,y,z", "y,-x,-z", "-x,-y,z", "-y,x,-z"}, 1, false, "-4", "4/m"},
      {{"x,y,z", "x-y,x,z", "-y,x-y,z", "-x,-y,z", "-x+y,-x,z", "y,-x+y,z"}, 1, true, "6", "6/m"},
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-x,-y,z"}, 1, true, "", ""},  // T = 4 fits no row
  };
  for (const Case& c : cases) {
    const qs::Space_Group_Type g = group_of(c.ops, c.centre_code, c.hexagonal);
    // The '#' filling makes sure that blanks expected below were written by the call and were not
    // there before.
    std::string laue(5, '#'), pg(5, '#');
    qs::Point_Group_Of_Ops(g, laue, pg);
    EXPECT_EQ(pg, plat::fixed(c.point_group, 5)) << c.point_group << " / ops " << c.ops.size();
    EXPECT_EQ(laue, plat::fixed(c.laue, 5)) << c.point_group << " / ops " << c.ops.size();
  }
}

// Both ways to fail raise the flag with a message of their own and blank the output, unlike the
// number lookups above, which keep the old text.
TEST(PointGroupOfOps, Failures) {
  std::string laue(5, '#'), pg(5, '#');
  // A default record has no operators, which is the first failure.
  qs::Space_Group_Type empty;
  qs::Point_Group_Of_Ops(empty, laue, pg);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(qs::Error_Message, plat::fixed(" No symmetry operators are given", 150));
  EXPECT_EQ(laue, "     ");

  qs::Space_Group_Type g = group_of({"x,y,z", "-x,-y,z"}, 1, false);
  // The list is valid when built; then its second rotation is replaced by a matrix of determinant
  // 2, which no rotation or rotoinversion can have.
  g.Ops(2).Rot = plat::FMat<int, 3>::from_rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  // The first call has blanked the strings, so they are filled again; otherwise the blank checks
  // below would prove nothing.
  laue = pg = "#####";
  qs::Point_Group_Of_Ops(g, laue, pg);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(qs::Error_Message, plat::fixed(" Rotation Not Determined", 150));
  EXPECT_EQ(laue, "     ");
  EXPECT_EQ(pg, "     ");
}

}  // namespace

namespace {

// Pins the state of a fresh record: texts blank at their full widths, numbers zero, lists empty.
// Code that compares or cuts these texts by position depends on the widths.
TEST(SpaceGroupRecord, DefaultImage) {
  const qs::Space_Group_Type g;
  const std::pair<const std::string*, std::size_t> texts[] = {
      {&g.HM_Symbol, 20},     {&g.Hall_Symbol, 16},  {&g.Generalized_Hall, 90}, {&g.Crystal_System, 12},
      {&g.Laue_Class, 5},     {&g.Point_Group, 5},   {&g.Setting_Choice, 5},    {&g.Setting_Type, 90},
      {&g.Lattice_Symbol, 2}, {&g.Centring_Text, 51}, {&g.Centrosymmetry, 80},
  };
  for (const auto& [t, n] : texts) EXPECT_EQ(*t, std::string(n, ' '));
  EXPECT_EQ(g.Lattice_Type, ' ');
  EXPECT_EQ(g.Number, 0);
  EXPECT_FALSE(g.Hexagonal);
  EXPECT_EQ(g.Ops.size(), 0u);
  EXPECT_EQ(g.Op_Symbols.size(), 0u);
  EXPECT_EQ(g.Centring_Vectors.size(), 0u);
  EXPECT_EQ(g.Wyckoff.Num_Orbits, 0);
  // The orbit slots exist and can be read up to MAX_ORBITS even though the orbit count is 0.
  for (int k = 1; k <= qs::MAX_ORBITS; ++k) {
    const qs::Wyckoff_Orbit_Type& o = g.Wyckoff.Orbit(k);
    // Unlike the blank texts of the record itself, the orbit texts start as NUL characters, so a
    // test for blanks would not see them as empty.
    EXPECT_EQ(o.Site, std::string(6, '\0'));
    EXPECT_EQ(o.Orbit_Original, std::string(40, '\0'));
    EXPECT_EQ(o.Orbit_Positions(48), std::string(40, '\0'));
  }
  // These texts share a width of 26: "Centric (-1 at origin)" has 22 characters and carries four
  // blanks.
  EXPECT_EQ(qs::Centrosymmetry_Texts[1].size(), 26u);
  EXPECT_EQ(qs::Centrosymmetry_Texts[2], "Centric (-1 at origin)    ");
}

}  // namespace
