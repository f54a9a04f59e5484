// Setting transformations: their one-line text and inverse, the move of a
// group between the tabulated conventions, and the generalized Hall symbol
// of a list of generators.  Expected values are worked by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/math/math3d_state.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_setting.h"
#include "quarzel/symmetry/symmetry_state.h"
#include "symmetry_test_util.h"

// The names of this file, apart from those of the tests compiled with it.
namespace symmetry_setting_test {

namespace qs = quarzel::symmetry;
using plat::FMat;
using plat::FVec;

namespace {

using symtest::rows3;
using symtest::trim;

FMat<int, 3> irows3(std::initializer_list<int> v) {
  FMat<int, 3> m;
  auto it = v.begin();
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) m(i, j) = *it++;
  return m;
}

std::vector<symtest::Key> ops_of(const qs::Space_Group_Type& g) {
  std::vector<symtest::Key> v;
  for (int k = 1; k <= g.Multiplicity; ++k) v.push_back(symtest::key_of(g.Ops(k).Rot, g.Ops(k).Tr));
  return v;
}

// A record holding the given operators in this order, every symbol "old".
qs::Space_Group_Type record_of(int number, int reduced, const std::vector<const char*>& ops) {
  qs::Space_Group_Type g;
  g.Number = number;
  g.Num_Reduced_Ops = reduced;
  g.Multiplicity = static_cast<int>(ops.size());
  g.Ops.resize(g.Multiplicity);
  g.Op_Symbols.resize(g.Multiplicity);
  for (int k = 1; k <= g.Multiplicity; ++k) {
    qs::Op_From_Text(ops[static_cast<std::size_t>(k - 1)], 1, g.Ops(k).Rot, &g.Ops(k).Tr);
    g.Op_Symbols(k) = plat::fixed("old", 50);
  }
  return g;
}

// ---- transformation text ----------------------------------------------------

TEST(SettingTransformationText, WorkedLines) {
  struct Case {
    FMat<float, 3> m;
    FVec<float, 3> o;
    const char* code;  // nullptr: no code
    const char* text;
  };
  const FMat<float, 3> skew = rows3({1, -1, 0, 1, 1, 0, 0, 0, 1});
  const Case cases[] = {
      {rows3({1, 0, 0, 0, 1, 0, 0, 0, 1}), {0, 0, 0}, nullptr, "a'=a, b'=b, c'=c  -> Origin: (0,0,0)"},
      {rows3({1, 0, 0, 0, 1, 0, 0, 0, 1}), {0, 0, 0}, "IT", "a'=a, b'=b, c'=c  -> Origin: (0,0,0)"},
      {skew, {0.5f, 0, 0}, nullptr, "a'=a-b, b'=a+b, c'=c  -> Origin: (1/2,0,0)"},
      {skew, {0.5f, 0, 0}, "IT", "a'=a+b, b'=-a+b, c'=c  -> Origin: (1/2,0,0)"},
      {skew, {0.5f, 0, 0}, "it", "a'=a+b, b'=-a+b, c'=c  -> Origin: (1/2,0,0)"},
      {skew, {0.5f, 0, 0}, "It", "a'=a-b, b'=a+b, c'=c  -> Origin: (1/2,0,0)"},
      {skew, {0.5f, 0, 0}, "iT", "a'=a-b, b'=a+b, c'=c  -> Origin: (1/2,0,0)"},
      {skew, {0.5f, 0, 0}, "ML", "a'=a-b, b'=a+b, c'=c  -> Origin: (1/2,0,0)"},
      {skew, {0.5f, 0, 0}, "I", "a'=a-b, b'=a+b, c'=c  -> Origin: (1/2,0,0)"},
      {rows3({0.5f, 0.5f, 0, -1.0f / 3, 2.0f / 3, 0, 0, 0, 2}), {0, 0.25f, -0.25f}, nullptr,
       "a'=a/2+b/2, b'=-a/3+2b/3, c'=2c  -> Origin: (0,1/4,-1/4)"},
      {rows3({0, 0, 0, 0, 1, 0, 0, 0, 1}), {1, -1, 1.0f / 3}, nullptr, "a'=0, b'=b, c'=c  -> Origin: (1,-1,1/3)"},
      {rows3({0, 1, 0, 0, 0, 1, 1, 0, 0}), {0.1234f, 0, 0}, nullptr, "a'=b, b'=c, c'=a  -> Origin: (0.1234,0,0)"},
  };
  for (const Case& c : cases) {
    std::string text(180, ' ');
    if (c.code)
      qs::Setting_Transformation_Text(c.m, c.o, text, std::string_view(c.code));
    else
      qs::Setting_Transformation_Text(c.m, c.o, text);
    EXPECT_EQ(trim(text), c.text) << (c.code ? c.code : "no code");
    EXPECT_EQ(text.size(), 180u);
  }
}

// A text too short for the line keeps its beginning and its length.
TEST(SettingTransformationText, ShortTextIsCut) {
  const FMat<float, 3> skew = rows3({1, -1, 0, 1, 1, 0, 0, 0, 1});
  for (const auto& [len, expected] : std::vector<std::pair<std::size_t, std::string>>{
           {5, "a'=a-"}, {10, "a'=a-b, b'"}, {21, "a'=a-b, b'=a+b, c'=c "}}) {
    std::string text(len, '#');
    qs::Setting_Transformation_Text(skew, FVec<float, 3>{0.5f, 0, 0}, text);
    EXPECT_EQ(text, expected);
  }
}

// ---- inverse ------------------------------------------------------------------

TEST(InverseSetting, WorkedInverses) {
  struct Case {
    FMat<int, 3> m;
    FVec<float, 3> t;
    FMat<int, 3> mi;
    FVec<float, 3> ti;
  };
  const FMat<int, 3> unit = irows3({1, 0, 0, 0, 1, 0, 0, 0, 1});
  const Case cases[] = {
      {unit, {0, 0, 0}, unit, {0, 0, 0}},
      {unit, {0.5f, 0, 0.25f}, unit, {-0.5f, 0, -0.25f}},
      {irows3({0, 1, 0, 1, 0, 0, 0, 0, 1}), {0.25f, 0, 0}, irows3({0, 1, 0, 1, 0, 0, 0, 0, 1}), {0, -0.25f, 0}},
      // quarter turn: columns (0,1,0), (-1,0,0), (0,0,1); inverse columns (0,-1,0), (1,0,0), (0,0,1)
      {irows3({0, -1, 0, 1, 0, 0, 0, 0, 1}), {0, 0, 0}, irows3({0, 1, 0, -1, 0, 0, 0, 0, 1}), {0, 0, 0}},
      // determinant 3: real inverse rows (2/3,-1/3,0), (-1/3,2/3,0), (0,0,1)
      {irows3({2, 1, 0, 1, 2, 0, 0, 0, 1}), {1, 0, 0}, unit, {-2.0f / 3, 1.0f / 3, 0}},
  };
  for (const Case& c : cases) {
    qs::Set_Symmetry_Error("left over");
    FMat<int, 3> mi;
    FVec<float, 3> ti;
    qs::Inverse_Setting(c.m, c.t, mi, ti);
    EXPECT_FALSE(qs::Error_Flag);
    EXPECT_TRUE(plat::is_blank(qs::Error_Message));
    EXPECT_EQ(mi, c.mi);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(ti(i), c.ti(i), 1e-6) << i;
  }
}

TEST(InverseSetting, SingularMatrixFailsWithZeros) {
  for (const FMat<int, 3>& m : {irows3({1, 0, 0, 0, 0, 0, 0, 0, 1}), irows3({1, 1, 0, 0, 0, 0, 2, 2, 1})}) {
    FMat<int, 3> mi = irows3({9, 9, 9, 9, 9, 9, 9, 9, 9});
    FVec<float, 3> ti{9, 9, 9};
    qs::Inverse_Setting(m, FVec<float, 3>{0.5f, 0.5f, 0.5f}, mi, ti);
    EXPECT_TRUE(qs::Error_Flag);
    EXPECT_EQ(trim(qs::Error_Message), "Inversion Matrix Failed");
    EXPECT_EQ(qs::Error_Message.size(), 150u);
    EXPECT_EQ(mi, (FMat<int, 3>{}));
    EXPECT_EQ(ti, (FVec<float, 3>{}));
    EXPECT_EQ(trim(quarzel::math3d::Error_Message), "Singular Matrix: inversion imposible");
  }
  // A good call afterwards clears the state.
  FMat<int, 3> mi;
  FVec<float, 3> ti;
  qs::Inverse_Setting(irows3({1, 0, 0, 0, 1, 0, 0, 0, 1}), FVec<float, 3>{}, mi, ti);
  EXPECT_FALSE(qs::Error_Flag);
  EXPECT_TRUE(plat::is_blank(qs::Error_Message));
}

// ---- change between conventions -----------------------------------------------

// P 1 21/m 1 in the reference setting, operators in the tabulated order.
const std::vector<const char*> G11_IT = {"x,y,z", "-x,y+1/2,-z", "-x,-y,-z", "x,-y+1/2,z"};
const std::vector<const char*> G11_KO = {"x,y,z", "-x,-y,z+1/2", "-x,-y,-z+1/2", "x,y,-z"};
const std::vector<const char*> G11_ML = {"x,y,z", "-x,-y,z+1/2", "-x,-y,-z", "x,y,-z+1/2"};

TEST(ChangeSettingConvention, Group11BetweenConventions) {
  struct Case {
    const char* from;
    const char* to;
    const std::vector<const char*>* before;
    const std::vector<const char*>* after;
    const char* transform;
    const char* composite;
    const char* setting;
  };
  const Case cases[] = {
      {"IT", "KO", &G11_IT, &G11_KO, "-z,x,-y+1/4", "-z,x,-y+1/4", "Changed from IT to KO"},
      {"it", "ko", &G11_IT, &G11_KO, "-z,x,-y+1/4", "-z,x,-y+1/4", "Changed from IT to KO"},
      {"KO", "IT", &G11_KO, &G11_IT, "-z,x,-y+1/4", "y,-z+1/4,-x", "Changed from KO to IT"},
      {"IT", "ML", &G11_IT, &G11_ML, "z,x,y", "z,x,y", "Changed from IT to ML"},
      {"ML", "KO", &G11_ML, &G11_KO, "-z,x,-y+1/4", "-x,y,-z+1/4", "Changed from ML to KO"},
      {"KO", "ML", &G11_KO, &G11_ML, "z,x,y", "-x,y,-z+1/4", "Changed from KO to ML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    qs::Space_Group_Type g = record_of(11, 2, *c.before);
    std::string transform, composite;
    qs::Change_Setting_Convention(c.from, c.to, g, transform, composite);
    ASSERT_FALSE(qs::Error_Flag) << qs::Error_Message;
    EXPECT_EQ(ops_of(g), symtest::keys_of_texts({(*c.after)[0], (*c.after)[1], (*c.after)[2], (*c.after)[3]}));
    EXPECT_EQ(transform, plat::fixed(c.transform, 35));
    EXPECT_EQ(composite, plat::fixed(c.composite, 35));
    EXPECT_EQ(g.Setting_Type, plat::fixed(c.setting, 90));
    EXPECT_EQ(trim(g.Op_Symbols(1)), "x,y,z");
    EXPECT_EQ(trim(g.Op_Symbols(2)), (*c.after)[1]);
    EXPECT_EQ(trim(g.Op_Symbols(3)), "old");
    EXPECT_EQ(trim(g.Op_Symbols(4)), "old");
    for (int k = 1; k <= 4; ++k)
      for (int i = 1; i <= 3; ++i) {
        EXPECT_GE(g.Ops(k).Tr(i), 0.0f);
        EXPECT_LT(g.Ops(k).Tr(i), 1.0f);
      }
  }
}

// The group built from its number moves to "KO" and back.
TEST(ChangeSettingConvention, BuiltGroupRoundTrip) {
  qs::Space_Group_Type g;
  qs::Set_SpaceGroup("11", g);
  ASSERT_FALSE(qs::Error_Flag);
  const auto original = ops_of(g);
  std::string a4, a5;
  qs::Change_Setting_Convention("IT", "KO", g, a4, a5);
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_NE(ops_of(g), original);
  qs::Change_Setting_Convention("KO", "IT", g, a4, a5);
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(ops_of(g), original);
  EXPECT_EQ(trim(g.HM_Symbol), "P 1 21/m 1");
}

TEST(ChangeSettingConvention, SameCodeTwiceOnlyWritesTheSettingText) {
  for (const char* code : {"IT", "ML", "KO", "BC", "ZA"}) {
    qs::Space_Group_Type g = record_of(11, 2, G11_IT);
    std::string a4, a5;
    qs::Change_Setting_Convention(code, code, g, a4, a5);
    EXPECT_FALSE(qs::Error_Flag);
    EXPECT_EQ(trim(g.Setting_Type), std::string("Changed from ") + code + " to " + code);
    EXPECT_EQ(ops_of(g), symtest::keys_of_texts({G11_IT[0], G11_IT[1], G11_IT[2], G11_IT[3]}));
    EXPECT_EQ(trim(g.Op_Symbols(2)), "old");
    EXPECT_EQ(a4, std::string(35, ' '));
    EXPECT_EQ(a5, std::string(35, ' '));
  }
}

// Every column of group 1 is "x,y,z": translations are only rounded to
// 24ths and reduced into the cell.
TEST(ChangeSettingConvention, Group1RoundsTranslations) {
  qs::Space_Group_Type g = record_of(1, 2, {"x,y,z", "x,y,z"});
  g.Ops(1).Tr = FVec<float, 3>{0.3f, -0.25f, 1.5f};
  g.Ops(2).Tr = FVec<float, 3>{0.99f, -2.5f, 0.0f};
  std::string a4, a5;
  qs::Change_Setting_Convention("ZA", "BC", g, a4, a5);
  ASSERT_FALSE(qs::Error_Flag);
  const FVec<float, 3> expected[] = {{7.0f / 24, 0.75f, 0.5f}, {0.0f, 0.5f, 0.0f}};
  for (int k = 1; k <= 2; ++k)
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(g.Ops(k).Tr(i), expected[k - 1](i), 1e-6) << k << ' ' << i;
  EXPECT_EQ(trim(g.Op_Symbols(1)), "x+7/24,y+3/4,z+1/2");
  EXPECT_EQ(trim(g.Op_Symbols(2)), "x,y+1/2,z");
  EXPECT_EQ(plat::stripped(a4), "x,y,z");  // the table keeps a leading blank
}

// C 2 2 21 with its centred half: all eight operators move, only the
// symbols of the reduced set are written.
TEST(ChangeSettingConvention, CentredGroupKeepsSymbolsBeyondReducedSet) {
  qs::Space_Group_Type g = record_of(20, 4,
                                     {"x,y,z", "-x,-y,z+1/2", "-x,y,-z+1/2", "x,-y,-z", "x+1/2,y+1/2,z",
                                      "-x+1/2,-y+1/2,z+1/2", "-x+1/2,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"});
  std::string a4, a5;
  qs::Change_Setting_Convention("IT", "KO", g, a4, a5);  // "x,y,z+1/4"
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(ops_of(g), symtest::keys_of_texts({"x,y,z", "-x,-y,z+1/2", "-x,y,-z", "x,-y,-z+1/2", "x+1/2,y+1/2,z",
                                                "-x+1/2,-y+1/2,z+1/2", "-x+1/2,y+1/2,-z", "x+1/2,-y+1/2,-z+1/2"}));
  const char* symbols[] = {"x,y,z", "-x,-y,z+1/2", "-x,y,-z", "x,-y,-z+1/2", "old", "old", "old", "old"};
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(trim(g.Op_Symbols(k)), symbols[k - 1]) << k;
}

TEST(ChangeSettingConvention, EmptyRecordOnlyGetsTheSettingText) {
  qs::Space_Group_Type g;
  g.Number = 5;
  std::string a4, a5;
  qs::Change_Setting_Convention("IT", "ML", g, a4, a5);
  EXPECT_FALSE(qs::Error_Flag);
  EXPECT_EQ(trim(g.Setting_Type), "Changed from IT to ML");
}

// Refusals leave the record as it was.
TEST(ChangeSettingConvention, RefusalsLeaveTheRecord) {
  struct Case {
    int number;
    const char* from;
    const char* to;
    const char* message;  // start of the message
  };
  const Case cases[] = {
      {11, "  ", "KO", " Blank Option"},
      {11, "IT", "  ", " Blank Option"},
      {11, "", "KO", " Blank Option"},
      {0, "IT", "KO", " Space Group Not Defined..."},
      {231, "IT", "KO", " Space Group Not Defined..."},
      {11, "IT", "XY", " Unknown setting convention: \"XY\""},
      {11, "qq", "IT", " Unknown setting convention: \"QQ\""},
      {11, "ML", "X", " Unknown setting convention: \"X \""},
      {11, "XY", "XY", " Unknown setting convention: \"XY\""},
      // Rhombohedral and centred cells: the convention has another cell.
      {11, "IT", "KO", nullptr},
      {146, "IT", "KO", " The setting change from IT to KO needs a change of cell"},
      {146, "ZA", "IT", " The setting change from ZA to IT needs a change of cell"},
      {146, "ML", "KO", " The setting change from ML to KO needs a change of cell"},
      {120, "IT", "BC", " The setting change from IT to BC needs a change of cell"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " " + c.from + " -> " + c.to);
    qs::Space_Group_Type g = record_of(c.number, 2, G11_IT);
    g.Setting_Type = plat::fixed("as built", 90);
    std::string a4, a5;
    qs::Change_Setting_Convention(c.from, c.to, g, a4, a5);
    if (!c.message) {
      EXPECT_FALSE(qs::Error_Flag);
      continue;
    }
    EXPECT_TRUE(qs::Error_Flag);
    EXPECT_EQ(qs::Error_Message.rfind(c.message, 0), 0u) << qs::Error_Message;
    EXPECT_EQ(trim(g.Setting_Type), "as built");
    EXPECT_EQ(ops_of(g), symtest::keys_of_texts({G11_IT[0], G11_IT[1], G11_IT[2], G11_IT[3]}));
    EXPECT_EQ(trim(g.Op_Symbols(2)), "old");
    EXPECT_EQ(a5, std::string(35, ' '));
  }
}

// The built group 146 (R 3, hexagonal axes) keeps its list when refused.
TEST(ChangeSettingConvention, RhombohedralGroupRefused) {
  qs::Space_Group_Type g;
  qs::Set_SpaceGroup("146", g);
  ASSERT_FALSE(qs::Error_Flag);
  const auto before = ops_of(g);
  std::string a4, a5;
  qs::Change_Setting_Convention("IT", "KO", g, a4, a5);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_NE(qs::Error_Message.find("change of cell"), std::string::npos);
  EXPECT_EQ(ops_of(g), before);
  EXPECT_EQ(trim(a4), "-2x+y,-x-y,z");
}

// ---- generalized Hall symbol --------------------------------------------------

plat::FArray<std::string, 1> gens(const std::vector<const char*>& list, std::size_t len = 80) {
  plat::FArray<std::string, 1> t(static_cast<int>(list.size()));
  int n = 0;
  for (const char* s : list) t(++n) = plat::fixed(s, len);
  return t;
}

TEST(GeneralizedHall, WorkedSymbols) {
  struct Case {
    std::vector<const char*> g;
    int count;  // -1: all
    const char* symbol;
  };
  const Case cases[] = {
      {{"-P", "-x,y+1/2,-z+1/2"}, -1, "-P 2(0,1/2,0)"},
      {{"x,y,z", "x+1/2,y+1/2,z", "-x,-y,-z", "-x,y,-z+1/2"}, -1, "-C 2"},
      {{"P", "-x+1/2,-y+1/2,-z+1/2", "-x,-y,z"}, -1, "P 2 -1(1/4,1/4,1/4)"},
      {{"I", "-x,-y,-z", "x,-y,z"}, -1, "-I m"},
      {{"-I", "-x,-y,-z", "x,-y,z"}, -1, "-I m"},
      {{"-x+1/2,-y+1/2,-z+1/2", "x,y,-z"}, -1, "P m -1(1/4,1/4,1/4)"},
      {{"P", "x+1/2,y+1/2,z"}, -1, "P t(1/2,1/2,0)"},
      {{"P", "x+1/2,-y,z+1/2"}, -1, "P n(1/2,0,1/2)"},
      {{"P", "x,-y,z+1/2"}, -1, "P c"},
      // lattice text only, or Count below the operators
      {{"-F"}, -1, "-F"},
      {{"-P", "x,-y,z"}, 0, "-P"},
      {{"x,-y,z"}, 0, "P"},
      {{" -P", "-x,-y,z"}, -1, "-P 2"},
      // small letters are no lattice text: "p" fails as an operator
      {{"p", "-x,-y,z"}, -1, "P 2"},
      // capitals read as a lattice text
      {{"X,Y,Z", "-X,-Y,Z"}, -1, "Z 2"},
      {{"-X,-Y,-Z"}, -1, "-Z"},
      {{"x,y,z", "-x,-y,z"}, -1, "P 2"},
      {{"P", "x,y,z"}, -1, "P 1"},
      {{"P", "-x,-y,-z", "-x+1/2,-y,-z"}, -1, "-P -1"},
      {{"P", "-x+1,-y,-z"}, -1, "P -1(1/2,0,0)"},
      // screws and senses, in the order of the texts
      {{"P", "-y,x,z+1/4", "y,-x,z", "-y,x-y,z+2/3", "-x,-y,-z"}, -1, "-P 4(0,0,1/4) 4- 3(0,0,2/3)"},
      {{"P", "-x,y+1/2,-z", "x+1/4,-y,z+1/4"}, -1, "P 2(0,1/2,0) d(1/4,0,1/4)"},
      {{"x,y,z", "x+1/2,y+1/2,z+1/2", "y,-x,-z"}, -1, "I -4"},
      {{"x,y,z", "x+2/3,y+1/3,z+1/3", "-y,x-y,z"}, -1, "R 3"},
      // a rotation of no crystallographic kind
      {{"P", "2x,y,z"}, -1, "P 0[]"},
  };
  for (const Case& c : cases) {
    const auto list = gens(c.g);
    std::string symbol(90, ' ');
    qs::Generalized_Hall_From_Generators(list, c.count < 0 ? static_cast<int>(c.g.size()) : c.count, symbol);
    EXPECT_EQ(trim(symbol), c.symbol) << c.g.front();
    EXPECT_EQ(symbol.size(), 90u);
  }
}

// More operators than the usual 24, and a symbol shorter than the text.
TEST(GeneralizedHall, LongListsAndShortSymbols) {
  std::vector<const char*> many = {"P"};
  for (int k = 0; k < 30; ++k) many.push_back("x,-y,z");
  many.push_back("-x,-y,z");
  const auto list = gens(many, 20);
  std::string symbol(200, ' ');
  qs::Generalized_Hall_From_Generators(list, static_cast<int>(many.size()), symbol);
  std::string expected = "P";
  for (int k = 0; k < 30; ++k) expected += " m";
  expected += " 2";
  EXPECT_EQ(trim(symbol), expected);

  // 300 identity operators as centrings
  std::vector<std::string> ids(300, "x+1/2,y+1/2,z");
  ids[0] = "x,y,z";
  plat::FArray<std::string, 1> idl(300);
  for (int k = 1; k <= 300; ++k) idl(k) = plat::fixed(ids[static_cast<std::size_t>(k - 1)], 20);
  std::string cs(10, ' ');
  qs::Generalized_Hall_From_Generators(idl, 300, cs);
  EXPECT_EQ(trim(cs), "C");

  // A single centring of order 192 is a lattice of 192 points ("Z"); one
  // of order 299 closes to more than a lattice holds and is refused (at
  // the count of centrings a lattice holds), and a short list after it
  // is read as alone.
  const auto generate = [](const std::vector<std::string>& texts, std::string& symbol) {
    plat::FArray<std::string, 1> l(static_cast<long>(texts.size()));
    for (std::size_t k = 0; k < texts.size(); ++k) l(static_cast<long>(k) + 1) = plat::fixed(texts[k], 20);
    qs::Clear_Symmetry_Error();
    qs::Generalized_Hall_From_Generators(l, static_cast<int>(texts.size()), symbol);
  };
  std::string z(20, ' ');
  generate({"x,y,z+1/192"}, z);
  EXPECT_FALSE(qs::Error_Flag) << qs::Error_Message;
  EXPECT_EQ(trim(z), "Z");
  std::vector<std::string> order_299(300, "x,y,z+1/299");
  order_299[0] = "x,y,z";
  generate(order_299, z);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(trim(qs::Error_Message),
            "Too many centring translations in the generators: Generalized_Hall_From_Generators");
  EXPECT_EQ(trim(z), "");
  std::vector<std::string> distinct;
  for (int k = 1; k <= 200; ++k) distinct.push_back("x+" + std::to_string(k) + "/401,y,z");
  generate(distinct, z);
  EXPECT_TRUE(qs::Error_Flag);
  // Translations outside the cell are the centrings they stand for in it:
  // (-1/2, 3/2, 0) is the C centring.  "x+1/3-2" is x-5/3; with
  // (-11/3, 0, 1/32) that is (1/3, 0, 0) and (1/3, 0, 1/32) in the cell,
  // the 96 points of thirds along a and 32nds along c: a lattice with no
  // conventional name, found at once.  Thirds along a with 1/192 along c
  // hold more than 191 centrings: refused, and as quickly.
  generate({"x-1/2,y+3/2,z", "-x,-y,z"}, z);
  EXPECT_FALSE(qs::Error_Flag) << qs::Error_Message;
  EXPECT_EQ(trim(z), "C 2");
  generate({"x+1/3-2,y,z", "x-11/3,y,z+1/32"}, z);
  EXPECT_FALSE(qs::Error_Flag) << qs::Error_Message;
  EXPECT_EQ(trim(z), "Z");
  generate({"x+1/3-2,y,z", "x-11/3,y,z+1/192"}, z);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(trim(z), "");
  generate({"x,y,z", "x+1/2,y+1/2,z", "-x,-y,z"}, z);
  EXPECT_FALSE(qs::Error_Flag) << qs::Error_Message;
  EXPECT_EQ(trim(z), "C 2");

  std::string short_symbol(5, '#');
  const auto l2 = gens({"P", "-x,y+1/2,-z", "x,-y,z"});
  qs::Generalized_Hall_From_Generators(l2, 3, short_symbol);
  EXPECT_EQ(short_symbol, "P 2(0");
}

}  // namespace

}  // namespace symmetry_setting_test
