// Space-group construction in every mode: the record's fields, the
// expanded operators, the refusals and the Wyckoff orbits.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/symmetry/sg_tables.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "symmetry_test_util.h"

// The names of this file, apart from those of the tests compiled with it.
namespace symmetry_build_test {

namespace qs = quarzel::symmetry;
using symtest::key_of_text;

namespace {

std::string trim(const std::string& s) { return std::string(plat::trimmed(s)); }

std::vector<symtest::Key> all_ops(const qs::Space_Group_Type& g) {
  std::vector<symtest::Key> v;
  for (int k = 1; k <= g.Multiplicity; ++k) v.push_back(symtest::key_of(g.Ops(k).Rot, g.Ops(k).Tr));
  return v;
}

plat::FArray<std::string, 1> texts(const std::vector<const char*>& list) {
  plat::FArray<std::string, 1> t(static_cast<int>(list.size()));
  int n = 0;
  for (const char* s : list) t(++n) = plat::fixed(s, 40);
  return t;
}

}  // namespace

TEST(SetSpaceGroup, ByNumberAndSymbol) {
  qs::Space_Group_Type g;
  qs::Set_SpaceGroup("14", g);
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(g.Number, 14);
  EXPECT_EQ(trim(g.HM_Symbol), "P 1 21/c 1");
  EXPECT_EQ(trim(g.Hall_Symbol), "-P 2ybc");
  EXPECT_EQ(trim(g.Setting_Type), "Generated from Hall symbol");
  EXPECT_EQ(trim(g.Setting_Choice), "b1");
  EXPECT_EQ(g.Centre_Code, 2);
  EXPECT_EQ(g.Multiplicity, 4);
  EXPECT_EQ(trim(g.Op_Symbols(1)), "x,y,z");
  EXPECT_EQ(trim(g.Op_Symbols(2)), "-x,y+1/2,-z+1/2");
  EXPECT_EQ(trim(g.Op_Symbols(3)), "-x,-y,-z");
  EXPECT_EQ(trim(g.Op_Symbols(4)), "x,-y+1/2,z+1/2");
  EXPECT_EQ(trim(g.Crystal_System), "Monoclinic");
  EXPECT_EQ(trim(g.Laue_Class), "2/m");
  EXPECT_EQ(trim(g.Point_Group), "2/m");
  EXPECT_FLOAT_EQ(g.Asym_Unit(2, 2), 0.25f);

  qs::Set_SpaceGroup("P 21/c", g);
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(g.Number, 14);
  EXPECT_EQ(trim(g.Setting_Type), "IT (Generated from Hermann-Mauguin symbol)");
  EXPECT_EQ(g.Num_Generators, 1);
  EXPECT_EQ(trim(g.HM_Symbol), "P 21/c");

  // The block structure: reduced operators, their inverted images, then
  // the same for each centring vector.
  qs::Set_SpaceGroup("C 1 2/c 1", g);
  ASSERT_FALSE(qs::Error_Flag);
  ASSERT_EQ(g.Multiplicity, 8);
  EXPECT_EQ(all_ops(g)[2], key_of_text("-x,-y,-z"));
  EXPECT_EQ(all_ops(g)[4], key_of_text("x+1/2,y+1/2,z"));
  EXPECT_EQ(g.Lattice_Type, 'C');
  EXPECT_EQ(trim(g.Lattice_Symbol), "mC");
  EXPECT_EQ(g.Centring_Count, 2);

  qs::Set_SpaceGroup("F d -3 m:1", g);
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(trim(g.HM_Symbol), "F d -3 m:1");
  EXPECT_EQ(g.Centre_Code, 0);
  EXPECT_EQ(g.Multiplicity, 192);
  EXPECT_EQ(trim(g.Centrosymmetry), "Centric (-1 not at origin)  Gen(-1):-x+1/4,-y+1/4,-z+1/4");
}

TEST(SetSpaceGroup, HallSymbolsAndModes) {
  qs::Space_Group_Type g;
  qs::Set_SpaceGroup("P 61 2 (0 0 -1)", g);
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(g.Multiplicity, 12);
  EXPECT_TRUE(g.Hexagonal);
  EXPECT_TRUE(qs::Hexagonal_Flag);

  qs::Set_SpaceGroup("-p 2ybc", g, nullptr, std::nullopt, "hal");
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(g.Number, 14);
  EXPECT_FALSE(qs::Hexagonal_Flag);

  // A Hall symbol of no table row keeps the symbol as given.
  qs::Set_SpaceGroup("P 2x 2", g, nullptr, std::nullopt, "HAL");
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(g.Number, 0);
  EXPECT_EQ(trim(g.Hall_Symbol), "P 2X 2");

  qs::Set_SpaceGroup("62", g, nullptr, std::nullopt, "ITC");
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(g.Number, 62);
  EXPECT_EQ(g.Multiplicity, 8);
  EXPECT_EQ(trim(g.Setting_Type), "Generated from explicit IT generators");
}

TEST(SetSpaceGroup, Refusals) {
  struct Case {
    const char* symbol;
    const char* mode;  // nullptr: none
    const char* message;
  };
  const Case cases[] = {
      {"231", nullptr, " Number of Space Group out of limits"},
      {"0", nullptr, " Number of Space Group out of limits"},
      {"231", "ITC", " The number of the space group should be in the interval [1,230]"},
      {"P 21/c", "XYZ", " Problems in SpaceGroup"},
      {"", "GEN", " Generators should be provided in GEN calling Set_SpaceGroup"},
      {"", "FIX", " Generators should be provided if FIX option is Used"},
      // Neither a tabulated symbol nor a Hall symbol: an error, not P 1.
      {"P21/c", nullptr, "Error in the provided symbol/number of the space group"},
      {"P 2/q", nullptr, "Error in the provided symbol/number of the space group"},
  };
  for (const Case& c : cases) {
    qs::Space_Group_Type g;
    if (c.mode) qs::Set_SpaceGroup(c.symbol, g, nullptr, std::nullopt, std::string_view(c.mode));
    else qs::Set_SpaceGroup(c.symbol, g);
    EXPECT_TRUE(qs::Error_Flag) << c.symbol;
    EXPECT_EQ(trim(qs::Error_Message), c.message) << c.symbol;
    EXPECT_EQ(g.Multiplicity, 0) << c.symbol;
  }
}

TEST(SetSpaceGroup, SuffixSpellingsNameTheTabulatedSetting) {
  // Each spelling gives the setting of the table's row (the same symbol,
  // number and operators), in the default reading and in mode "HMS".
  struct Case {
    const char* given;
    const char* row;
  };
  const Case cases[] = {
      {"P n n n :1", "P n n n:1"},     {"P n n n : 1", "P n n n:1"},  {"R 3 :R", "R 3:R"},
      {"R -3 c : R", "R -3 c:R"},     {"P n n n:2", "P n n n"},      {"P n n n :2", "P n n n"},
      {"F d -3 m:2", "F d -3 m"},     {"I 41/a m d:2", "I 41/a m d"}, {"P 4/n m m:2", "P 4/n m m"},
      {"R -3 m:H", "R -3 m"},         {"R 3 :H", "R 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    qs::Space_Group_Type want;
    qs::Set_SpaceGroup(c.row, want);
    ASSERT_FALSE(qs::Error_Flag);
    for (const char* mode : {"", "HMS"}) {
      SCOPED_TRACE(mode);
      qs::Space_Group_Type g;
      if (*mode) qs::Set_SpaceGroup(c.given, g, nullptr, std::nullopt, std::string_view(mode));
      else qs::Set_SpaceGroup(c.given, g);
      ASSERT_FALSE(qs::Error_Flag) << trim(qs::Error_Message);
      EXPECT_EQ(trim(g.HM_Symbol), trim(want.HM_Symbol));
      EXPECT_EQ(g.Number, want.Number);
      std::vector<symtest::Key> a = all_ops(g), b = all_ops(want);
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      EXPECT_EQ(a, b);
    }
  }
  // A suffix that names no setting is refused, never read as the symbol
  // before it; ":2" of a group with one origin names nothing.
  for (const char* given : {"P n n n:3", "P 21/c:2", "P 4/n m m:H", "R 3:X"}) {
    for (const char* mode : {"", "HMS"}) {
      SCOPED_TRACE(std::string(given) + " " + mode);
      qs::Space_Group_Type g;
      if (*mode) qs::Set_SpaceGroup(given, g, nullptr, std::nullopt, std::string_view(mode));
      else qs::Set_SpaceGroup(given, g);
      EXPECT_TRUE(qs::Error_Flag);
      EXPECT_EQ(trim(qs::Error_Message), "Error in the provided symbol/number of the space group");
      EXPECT_EQ(g.Multiplicity, 0);
    }
  }
}

TEST(SetSpaceGroup, EverySuffixOfTheTableBuildsItsRow) {
  // Over the whole settings table: a row of origin choice 2 (whatever its
  // cell choice: "2", "2cab", "2bca") is named by ":2", a row on hexagonal
  // axes by ":H", and a row whose symbol carries its suffix (":1", ":R") by
  // that symbol, each with and without a blank before the colon; each gives
  // the row's group.  ":2" after the symbol of a row with one origin is
  // refused.
  namespace sgt = quarzel::sgtables;
  qs::Space_Group_Type first;
  qs::Set_SpaceGroup("1", first);  // fills the table
  int spelled = 0, refused = 0;
  for (int r = 1; r <= sgt::NUM_SETTINGS; ++r) {
    const auto& row = sgt::Space_Group_Settings(r);
    const std::string hm = trim(row.HM_Symbol), note = trim(row.Setting_Note);
    const std::size_t colon = hm.find(':');
    std::vector<std::string> spellings;
    if (colon != std::string::npos) {
      spellings = {hm, hm.substr(0, colon) + " " + hm.substr(colon)};
    } else if (!note.empty() && (note[0] == '2' || note == "H")) {
      const std::string suffix = note[0] == '2' ? ":2" : ":H";
      spellings = {hm + suffix, hm + " " + suffix};
    }
    qs::Space_Group_Type want;
    qs::Set_SpaceGroup(row.Hall_Symbol, want, nullptr, std::nullopt, "HAL");
    ASSERT_FALSE(qs::Error_Flag) << hm;
    std::vector<symtest::Key> b = all_ops(want);
    std::sort(b.begin(), b.end());
    for (const std::string& given : spellings) {
      SCOPED_TRACE("row " + std::to_string(r) + " " + given);
      qs::Space_Group_Type g;
      qs::Set_SpaceGroup(given, g);
      ASSERT_FALSE(qs::Error_Flag) << trim(qs::Error_Message);
      EXPECT_EQ(g.Number, row.Number);
      std::vector<symtest::Key> a = all_ops(g);
      std::sort(a.begin(), a.end());
      EXPECT_EQ(a, b);
      ++spelled;
    }
    if (colon == std::string::npos && note.empty()) {
      bool other_origin = false;
      for (int k = 1; k <= sgt::NUM_SETTINGS; ++k) {
        const auto& o = sgt::Space_Group_Settings(k);
        other_origin = other_origin || (trim(o.HM_Symbol).rfind(hm + ":", 0) == 0);
      }
      if (other_origin) continue;
      qs::Space_Group_Type g;
      qs::Set_SpaceGroup(hm + ":2", g);
      EXPECT_TRUE(qs::Error_Flag) << hm << ":2";
      EXPECT_EQ(g.Multiplicity, 0) << hm << ":2";
      ++refused;
    }
  }
  // The nine rows of origin choice 2 whose note names a cell choice too are
  // among them: "P N C B", "P C N A", "P N M M", "P M N M", "C C C B",
  // "A B A A", "A C A A", "B B C B", "B B A B".
  for (const char* given : {"P n c b:2", "P c n a:2", "P n m m:2", "P m n m:2", "C c c b:2", "A b a a:2",
                            "A c a a:2", "B b c b:2", "B b a b:2"}) {
    qs::Space_Group_Type g;
    qs::Set_SpaceGroup(given, g);
    EXPECT_FALSE(qs::Error_Flag) << given << ": " << trim(qs::Error_Message);
  }
  EXPECT_GT(spelled, 100);
  EXPECT_GT(refused, 100);
}

TEST(SetSpaceGroup, GeneratorsAndFixedLists) {
  qs::Space_Group_Type g;
  auto gen = texts({"-y,x,z", "x,y,-z"});
  qs::Set_SpaceGroup("", g, &gen, 2, "gen");
  ASSERT_FALSE(qs::Error_Flag) << qs::Error_Message;
  ASSERT_EQ(g.Multiplicity, 8);
  const auto ops = all_ops(g);
  EXPECT_EQ(std::set<symtest::Key>(ops.begin(), ops.end()).size(), 8u);
  EXPECT_EQ(g.Number, 83);
  EXPECT_EQ(trim(g.Setting_Type), "Tabulated Setting");

  // A bad operator text is an error in both modes.
  for (const char* mode : {"GEN", "FIX"}) {
    auto bad = texts({"-x,y+1/2,-z+1/2", "x,q,z"});
    qs::Set_SpaceGroup("", g, &bad, 2, std::string_view(mode));
    EXPECT_TRUE(qs::Error_Flag) << mode;
    EXPECT_EQ(g.Multiplicity, 0) << mode;
  }

  auto fixed = texts({"x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x,-y+1/2,z+1/2"});
  qs::Set_SpaceGroup("", g, &fixed, 4, "FIX");
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(g.Multiplicity, 4);
  EXPECT_EQ(trim(g.HM_Symbol), "unknown");
  EXPECT_EQ(trim(g.Hall_Symbol), "unknown");
  EXPECT_EQ(trim(g.Setting_Choice), "Fixed");
  EXPECT_EQ(g.Centre_Code, 2);
  EXPECT_EQ(g.Wyckoff.Num_Orbits, 0);
}

TEST(SetSpaceGroup, SettingsBuiltFromTheirHallSymbols) {
  // The HM rules would give these with another origin; the record must hold
  // the operators of the row's own Hall symbol.
  for (const char* hm : {"P -4 21 m", "P -4 21 c", "P n m 21", "C 4 2 21"}) {
    qs::Space_Group_Type by_hm, by_hall;
    qs::Set_SpaceGroup(hm, by_hm);
    ASSERT_FALSE(qs::Error_Flag) << hm;
    qs::Set_SpaceGroup(by_hm.Hall_Symbol, by_hall, nullptr, std::nullopt, "HAL");
    ASSERT_FALSE(qs::Error_Flag) << hm;
    auto a = all_ops(by_hm), b = all_ops(by_hall);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << hm;
    EXPECT_EQ(trim(by_hm.Setting_Type), "Generated from Hall symbol") << hm;
  }
  qs::Space_Group_Type g;
  qs::Set_SpaceGroup("P -4 21 m", g);
  EXPECT_EQ(all_ops(g)[1], key_of_text("y,-x,-z"));
  EXPECT_EQ(g.Number, 113);
  // The same with the mode given.
  qs::Set_SpaceGroup("P -4 21 c", g, nullptr, std::nullopt, "HMS");
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(all_ops(g)[1], key_of_text("y,-x,-z"));
  EXPECT_EQ(g.Number, 114);
}

TEST(SetSpaceGroup, WyckoffOrbits) {
  qs::Space_Group_Type g;
  qs::Set_SpaceGroup("P M M M", g);
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(g.Wyckoff.Num_Orbits, 26);
  EXPECT_EQ(g.Wyckoff.Orbit(1).Orbit_Multiplicity, 1);
  EXPECT_EQ(g.Wyckoff.Orbit(26).Orbit_Multiplicity, 4);

  qs::Set_SpaceGroup("F D D D", g);
  ASSERT_FALSE(qs::Error_Flag);
  ASSERT_EQ(g.Wyckoff.Num_Orbits, 7);
  const int want[] = {8, 8, 16, 16, 16, 16, 16};
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(g.Wyckoff.Orbit(k).Orbit_Multiplicity, want[k - 1]) << k;
  // Origin at the inversion centre: 8a at (1/8,1/8,1/8) and its image
  // under the inversion, (-1/8,-1/8,-1/8).
  EXPECT_EQ(g.Wyckoff.Orbit(1).Orbit_Size, 2);
  EXPECT_EQ(trim(g.Wyckoff.Orbit(1).Orbit_Positions(1).str()), "1/8,1/8,1/8");
  EXPECT_EQ(trim(g.Wyckoff.Orbit(1).Orbit_Positions(2).str()), "7/8,7/8,7/8");

  // A monoclinic group by its number and by its full symbol carries the
  // orbits of its short symbol: P 21/c has 2a to 2d, the four centres.
  for (const char* given : {"14", "P 1 21/c 1", "P 21/c"}) {
    SCOPED_TRACE(given);
    qs::Set_SpaceGroup(given, g);
    ASSERT_FALSE(qs::Error_Flag);
    ASSERT_EQ(g.Wyckoff.Num_Orbits, 4);
    const char* first[] = {"0,0,0", "1/2,0,0", "0,0,1/2", "1/2,0,1/2"};
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(g.Wyckoff.Orbit(k).Orbit_Multiplicity, 2) << k;
      EXPECT_EQ(trim(g.Wyckoff.Orbit(k).Orbit_Positions(1).str()), first[k - 1]) << k;
    }
  }

  // A group whose symbol the Wyckoff table does not hold.
  qs::Set_SpaceGroup("P 2x 2", g, nullptr, std::nullopt, "HAL");
  EXPECT_EQ(g.Wyckoff.Num_Orbits, 0);
}

// The orbits of a group built again are those of its first build, whatever
// was built in between (more groups than the builds remembered); the same
// group on another origin (F d d d) or from other generators (P 4/m, its
// operators in another order) gets its own orbits.
TEST(SetSpaceGroup, WyckoffOrbitsOfAGroupBuiltAgain) {
  struct Group {
    const char* symbol;
    const char* mode;
    std::vector<const char*> generators;
  };
  auto build = [](const Group& c) {
    qs::Space_Group_Type g;
    if (!c.generators.empty()) {
      auto gen = texts(c.generators);
      qs::Set_SpaceGroup("", g, &gen, static_cast<int>(c.generators.size()), "gen");
    } else if (c.mode == nullptr) {
      qs::Set_SpaceGroup(c.symbol, g);
    } else {
      qs::Set_SpaceGroup(c.symbol, g, nullptr, std::nullopt, c.mode);
    }
    EXPECT_FALSE(qs::Error_Flag) << c.symbol << " " << qs::Error_Message;
    return g;
  };
  auto same_orbits = [](const qs::Wyckoff_Type& a, const qs::Wyckoff_Type& b) {
    if (a.Num_Orbits != b.Num_Orbits) return false;
    for (int k = 1; k <= qs::MAX_ORBITS; ++k) {
      const auto &x = a.Orbit(k), &y = b.Orbit(k);
      if (x.Orbit_Multiplicity != y.Orbit_Multiplicity || x.Orbit_Size != y.Orbit_Size) return false;
      for (int p = 1; p <= qs::MAX_ORBIT_POSITIONS; ++p)
        if (!(x.Orbit_Positions(p) == y.Orbit_Positions(p))) return false;
    }
    return true;
  };
  const std::vector<Group> groups = {
      {"F 2 2 -1d", "HAL", {}},         {"P 4/m a", nullptr, {"-y,x,z", "x,y,-z"}},
      {"P 63/M M C", nullptr, {}},      {"-F 2uv 2vw", "HAL", {}},
      {"P 4/m b", nullptr, {"y,-x,-z", "-x,-y,-z"}},
      {"I A -3 D", nullptr, {}},        {"P 21/c", nullptr, {}},
      {"R -3 M", nullptr, {}}};
  std::vector<qs::Space_Group_Type> first;
  for (const Group& c : groups) first.push_back(build(c));
  EXPECT_GT(first[0].Wyckoff.Num_Orbits, 0);
  EXPECT_FALSE(same_orbits(first[0].Wyckoff, first[3].Wyckoff));
  EXPECT_EQ(trim(first[1].HM_Symbol), trim(first[4].HM_Symbol));
  EXPECT_FALSE(same_orbits(first[1].Wyckoff, first[4].Wyckoff));
  for (int round = 0; round < 2; ++round)
    for (std::size_t i = 0; i < groups.size(); ++i) {
      const std::size_t k = round == 0 ? groups.size() - 1 - i : (3 * i) % groups.size();
      const qs::Space_Group_Type g = build(groups[k]);
      EXPECT_TRUE(same_orbits(g.Wyckoff, first[k].Wyckoff)) << groups[k].symbol << " " << round;
    }
}

}  // namespace symmetry_build_test
