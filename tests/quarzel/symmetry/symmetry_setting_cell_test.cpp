// Changes of cell: a group described in the setting of a transformation,
// the lattice letter of a transformed cell, and the group built in a new
// cell.  Expected values are worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_setting.h"
#include "symmetry_test_util.h"

// The names of this file, apart from those of the tests compiled with it.
namespace symmetry_setting_cell_test {

namespace qs = quarzel::symmetry;
using plat::FMat;
using plat::FVec;

namespace {

using symtest::rows3;
using symtest::trim;

const FMat<float, 3> UNIT = rows3({1, 0, 0, 0, 1, 0, 0, 0, 1});

qs::Space_Group_Type group_of(const char* symbol) {
  qs::Space_Group_Type g;
  qs::Set_SpaceGroup(symbol, g);
  EXPECT_FALSE(qs::Error_Flag) << symbol;
  return g;
}

qs::Space_Group_Type generated(std::initializer_list<const char*> texts) {
  plat::FArray<std::string, 1> gen(static_cast<int>(texts.size()));
  int k = 0;
  for (const char* t : texts) gen(++k) = plat::fixed(t, 40);
  qs::Space_Group_Type g;
  qs::Set_SpaceGroup("  ", g, &gen, k, "GEN");
  EXPECT_FALSE(qs::Error_Flag) << trim(qs::Error_Message);
  return g;
}

// The operators of a record with real matrices, as integer keys.
std::vector<symtest::Key> keys_of(const qs::NonConv_Space_Group_Type& g) {
  std::vector<symtest::Key> v;
  for (int k = 1; k <= g.Multiplicity; ++k) {
    FMat<int, 3> r;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) r(i, j) = static_cast<int>(std::lround(g.Ops(k).Rot(i, j)));
    v.push_back(symtest::key_of(r, g.Ops(k).Tr));
  }
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<symtest::Key> keys_of(const qs::Space_Group_Type& g) {
  std::vector<symtest::Key> v;
  for (int k = 1; k <= g.Multiplicity; ++k) v.push_back(symtest::key_of(g.Ops(k).Rot, g.Ops(k).Tr));
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<symtest::Key> sorted_keys(std::initializer_list<const char*> texts) {
  std::vector<symtest::Key> v = symtest::keys_of_texts(texts);
  std::sort(v.begin(), v.end());
  return v;
}

// A source record with centring vectors of its own, for the lattice tests.
qs::Space_Group_Type centred_by(const std::vector<std::array<float, 3>>& vectors) {
  qs::Space_Group_Type g;
  g.Centring_Count = static_cast<int>(vectors.size()) + 1;
  g.Centring_Vectors.resize(3, g.Centring_Count);
  g.Centring_Vectors.fill(0.0f);
  for (std::size_t k = 0; k < vectors.size(); ++k)
    for (int i = 1; i <= 3; ++i) g.Centring_Vectors(i, static_cast<int>(k) + 2) = vectors[k][static_cast<std::size_t>(i - 1)];
  return g;
}

void expect_default(const qs::NonConv_Space_Group_Type& g) {
  EXPECT_EQ(g.Number, 0);
  EXPECT_EQ(g.Multiplicity, 0);
  EXPECT_EQ(g.Centring_Count, 1);
  EXPECT_EQ(g.Centring_Vectors.size(), 0u);
  EXPECT_EQ(g.Ops.size(), 0u);
  EXPECT_TRUE(plat::is_blank(g.HM_Symbol));
  EXPECT_TRUE(plat::is_blank(g.Setting_Type));
}

// ---- setting change by a transformation ----------------------------------------

TEST(SettingChangeNonConv, UnitMatrixKeepsTheGroup) {
  const qs::Space_Group_Type src = group_of("P 21/c");
  qs::NonConv_Space_Group_Type g;
  qs::Setting_Change_NonConv(UNIT, {0, 0, 0}, src, g);
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(trim(g.Setting_Type), "a'=a, b'=b, c'=c  -> Origin: (0,0,0) det:   1.00");
  EXPECT_EQ(trim(g.HM_Symbol), "P21/c");
  EXPECT_EQ(trim(g.Hall_Symbol), "From:-P 2ybc");
  EXPECT_EQ(g.Number, 14);
  EXPECT_EQ(g.Centre_Code, 2);
  EXPECT_EQ(trim(g.Centrosymmetry), "Centric, -1 at (0,0,0)");
  EXPECT_EQ(g.Lattice_Type, 'P');
  EXPECT_EQ(g.Centring_Count, 1);
  EXPECT_EQ(g.Num_Reduced_Ops, 2);
  EXPECT_EQ(keys_of(g), sorted_keys({"x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x,-y+1/2,z+1/2"}));
  EXPECT_EQ(trim(g.Op_Symbols(2)), "-x,y+1/2,-z+1/2");
  EXPECT_EQ(trim(g.Generalized_Hall), "-P 2(0,1/2,0)");
  // the lattice state is that of the new setting
  EXPECT_EQ(qs::Lattice_Centring_State.Lattice_Letter, 'P');
}

// An origin shift moves the inversion off the origin; a second shift that
// brings it back gives a centre at the origin again, with the "-" lattice.
TEST(SettingChangeNonConv, InversionMovedOffAndBackToTheOrigin) {
  const qs::Space_Group_Type src = group_of("P 21/c");
  const FVec<float, 3> quarter{0.25f, 0.25f, 0.25f};
  qs::NonConv_Space_Group_Type g;
  qs::Setting_Change_NonConv(UNIT, quarter, src, g);
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(g.Centre_Code, 0);
  EXPECT_FLOAT_EQ(g.Centre(1), 0.25f);
  EXPECT_FLOAT_EQ(g.Centre(3), 0.25f);
  EXPECT_EQ(trim(g.Centrosymmetry), "Centric, -1 at (1/4,1/4,1/4)");
  EXPECT_EQ(trim(g.Op_Symbols(3)), "-x+1/2,-y+1/2,-z+1/2");
  EXPECT_EQ(trim(g.Op_Symbols(2)), "-x+1/2,y+1/2,-z");
  EXPECT_EQ(trim(g.Generalized_Hall), "P 2(0,1/2,0) -1(1/4,1/4,1/4)");
  EXPECT_EQ(trim(g.HM_Symbol), "P21/c");
  EXPECT_EQ(trim(g.Setting_Type), "a'=a, b'=b, c'=c  -> Origin: (1/4,1/4,1/4) det:   1.00");

  // The same group as a source with its centre at (1/4,1/4,1/4).
  const qs::Space_Group_Type off = generated({"-x+1/2,y+1/2,-z", "-x+1/2,-y+1/2,-z+1/2"});
  ASSERT_EQ(off.Centre_Code, 0);
  qs::NonConv_Space_Group_Type back;
  qs::Setting_Change_NonConv(UNIT, quarter, off, back);
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(back.Centre_Code, 2);
  EXPECT_EQ(back.Centre(1), 0.0f);
  EXPECT_EQ(back.Centre(2), 0.0f);
  EXPECT_EQ(back.Centre(3), 0.0f);
  EXPECT_EQ(trim(back.Centrosymmetry), "Centric, -1 at (0,0,0)");
  EXPECT_EQ(trim(back.Op_Symbols(3)), "-x,-y,-z");
  EXPECT_EQ(trim(back.Generalized_Hall), "-P 2(0,1/2,0)");
  EXPECT_EQ(keys_of(back), sorted_keys({"x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x,-y+1/2,z+1/2"}));
}

// A doubled a axis: the old translation a becomes the centring (1/2,0,0).
TEST(SettingChangeNonConv, DoubledAxisGivesAZLattice) {
  const qs::Space_Group_Type src = group_of("P 21/c");
  qs::NonConv_Space_Group_Type g;
  qs::Setting_Change_NonConv(rows3({2, 0, 0, 0, 1, 0, 0, 0, 1}), {0, 0, 0}, src, g, "IT");
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(trim(g.Setting_Type), "a'=2a, b'=b, c'=c  -> Origin: (0,0,0) det:   2.00");
  EXPECT_EQ(g.Lattice_Type, 'Z');
  EXPECT_EQ(g.Lattice_Symbol, "mZ");  // the source's first character kept
  EXPECT_EQ(trim(g.Centring_Text), "  Z: { 000;  Unconventional Z-centering vectors  }+");
  ASSERT_EQ(g.Centring_Count, 2);
  EXPECT_EQ(g.Centring_Vectors(1, 1), 0.0f);
  EXPECT_FLOAT_EQ(g.Centring_Vectors(1, 2), 0.5f);
  EXPECT_EQ(g.Centring_Vectors(2, 2), 0.0f);
  EXPECT_EQ(g.Centring_Vectors(3, 2), 0.0f);
  EXPECT_EQ(g.Multiplicity, 8);
  EXPECT_EQ(trim(g.HM_Symbol), "From:P 21/c");
  EXPECT_EQ(trim(g.Op_Symbols(5)), "x+1/2,y,z");
  EXPECT_EQ(qs::Lattice_Centring_State.Lattice_Index, 8);
}

// Rows or columns: the same matrix under no code and under "IT".
TEST(SettingChangeNonConv, CodeSelectsRowsOrColumns) {
  // a'=a+b, b'=-a+b by rows; a'=a-b, b'=a+b by columns.
  const FMat<float, 3> skew = rows3({1, 1, 0, -1, 1, 0, 0, 0, 1});
  const qs::Space_Group_Type src = group_of("P 2");
  qs::NonConv_Space_Group_Type by_rows, by_cols, lower, mixed;
  qs::Setting_Change_NonConv(skew, {0, 0, 0}, src, by_rows);
  qs::Setting_Change_NonConv(skew, {0, 0, 0}, src, by_cols, "IT");
  qs::Setting_Change_NonConv(skew, {0, 0, 0}, src, lower, "it");
  qs::Setting_Change_NonConv(skew, {0, 0, 0}, src, mixed, "It");
  EXPECT_EQ(trim(by_rows.Setting_Type), "a'=a+b, b'=-a+b, c'=c  -> Origin: (0,0,0) det:   2.00");
  EXPECT_EQ(trim(by_cols.Setting_Type), "a'=a-b, b'=a+b, c'=c  -> Origin: (0,0,0) det:   2.00");
  EXPECT_EQ(lower.Setting_Type, by_cols.Setting_Type);
  EXPECT_EQ(mixed.Setting_Type, by_rows.Setting_Type);
  // both cells are C-centred; the twofold along b lies on either diagonal
  EXPECT_EQ(by_rows.Lattice_Type, 'C');
  EXPECT_EQ(by_cols.Lattice_Type, 'C');
  EXPECT_EQ(keys_of(by_rows), sorted_keys({"x,y,z", "y,x,-z", "x+1/2,y+1/2,z", "y+1/2,x+1/2,-z"}));
  EXPECT_EQ(keys_of(by_cols), sorted_keys({"x,y,z", "-y,-x,-z", "x+1/2,y+1/2,z", "-y+1/2,-x+1/2,-z"}));
  EXPECT_EQ(keys_of(lower), keys_of(by_cols));
  EXPECT_EQ(keys_of(mixed), keys_of(by_rows));
}

TEST(SettingChangeNonConv, AcentricSingleOperatorAndUnnumbered) {
  // P 1: one operator, no operator symbol 2 among the generators.
  qs::NonConv_Space_Group_Type g;
  qs::Setting_Change_NonConv(UNIT, {0, 0, 0}, group_of("P 1"), g);
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(g.Multiplicity, 1);
  EXPECT_EQ(g.Centre_Code, 1);
  EXPECT_EQ(trim(g.Centrosymmetry), "Acentric");
  EXPECT_EQ(trim(g.Generalized_Hall), "P");

  // An acentric group with a number other than 0 under a permutation.
  qs::Setting_Change_NonConv(rows3({0, 1, 0, 0, 0, 1, 1, 0, 0}), {0, 0, 0}, group_of("P 21 21 21"), g);
  EXPECT_EQ(g.Multiplicity, 4);
  EXPECT_EQ(trim(g.Centrosymmetry), "Acentric");
  EXPECT_EQ(trim(g.HM_Symbol), "From:P 21 21 21");
  EXPECT_EQ(trim(g.Setting_Type), "a'=b, b'=c, c'=a  -> Origin: (0,0,0) det:   1.00");

  // Number 0 and a matrix other than the unit: the blank-free symbol.
  qs::Space_Group_Type un = group_of("P 21/c");
  un.Number = 0;
  qs::Setting_Change_NonConv(rows3({-1, 0, 0, 0, -1, 0, 0, 0, -1}), {0, 0, 0}, un, g);
  EXPECT_EQ(trim(g.HM_Symbol), "From:P21/c");
  EXPECT_EQ(trim(g.Setting_Type), "a'=-a, b'=-b, c'=-c  -> Origin: (0,0,0) det:  -1.00");
}

TEST(SettingChangeNonConv, DeterminantField) {
  const qs::Space_Group_Type src = group_of("P -1");
  struct Case {
    FMat<float, 3> m;
    const char* tail;
  };
  const Case cases[] = {
      // 127 centrings in eighths and quarters, exact in single precision
      {rows3({-4, 0, 0, 0, 4, 0, 0, 0, 8}), "det: ******"},
      {rows3({-4, 0, 0, 0, 4, 0, 0, 0, 4}), "det: -64.00"},
      {rows3({0.5f, 0, 0, 0, 1, 0, 0, 0, 1}), "det:   0.50"},
  };
  for (const Case& c : cases) {
    qs::NonConv_Space_Group_Type g;
    qs::Setting_Change_NonConv(c.m, {0, 0, 0}, src, g);
    ASSERT_FALSE(qs::Error_Flag) << c.tail;
    const std::string t = trim(g.Setting_Type);
    EXPECT_EQ(t.substr(t.size() - std::string(c.tail).size()), c.tail) << t;
  }
}

TEST(SettingChangeNonConv, RefusedChanges) {
  const qs::Space_Group_Type src = group_of("P 21/c");
  qs::Set_Lattice_From_Symbol("I");
  struct Case {
    FMat<float, 3> m;
    const char* message;
  };
  const Case cases[] = {
      {rows3({1, 0, 0, 0, 0, 0, 0, 0, 1}), "Inversion Matrix Failed on: Setting_Change_NonConv"},
      // 1000 centring translations do not fit the 192 places of a lattice
      {rows3({10, 0, 0, 0, 10, 0, 0, 0, 10}), "Too many centring translations in the new cell: Setting_Change_NonConv"},
      {rows3({1000, 0, 0, 0, 1, 0, 0, 0, 1}), "Too many centring translations in the new cell: Setting_Change_NonConv"},
  };
  for (const Case& c : cases) {
    qs::NonConv_Space_Group_Type g;
    qs::Setting_Change_NonConv(UNIT, {0, 0, 0}, src, g);  // a filled record first
    qs::Set_Lattice_From_Symbol("I");
    qs::Setting_Change_NonConv(c.m, {0, 0, 0}, src, g);
    EXPECT_TRUE(qs::Error_Flag);
    EXPECT_EQ(trim(qs::Error_Message), c.message);
    expect_default(g);
    EXPECT_EQ(qs::Lattice_Centring_State.Lattice_Letter, 'I');  // left as it was
  }
}

// ---- lattice of a transformed cell --------------------------------------------------

TEST(LatticeOfTransformedCell, Letters) {
  struct Case {
    FMat<float, 3> p;  // new axes as columns
    int n_det;
    std::vector<std::array<float, 3>> centrings;
    char letter;
  };
  const float third = 1.0f / 3.0f;
  const Case cases[] = {
      {UNIT, 1, {}, 'P'},
      {UNIT, 1, {{0.5f, 0.5f, 0.5f}}, 'I'},
      {rows3({0, 1, 1, 1, 0, 1, 1, 1, 0}), 2, {}, 'I'},
      {rows3({1, 0, 0, 0, 1, 0, 0, 0, 2}), 2, {}, 'P'},
      {rows3({1.9999999f, 0, 0, 0, 1, 0, 0, 0, 1}), 1, {}, 'P'},
      // classified by twelfths after a closure with no conventional name
      {UNIT, 1, {{0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0, 0, third}}, 'F'},
      {UNIT, 1, {{0, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}}, 'I'},
      {UNIT, 1, {{0.5f, 0.5f, 0.5f}, {2 * third, third, third}}, 'R'},
      {UNIT, 1, {{0.5f, 0, 0}, {0, 0.25f, 0}}, 'C'},
      // the old C centring seen from a cell with a'=a-b, b'=a+b
      {rows3({1, 1, 0, -1, 1, 0, 0, 0, 1}), 2, {{0.5f, 0.5f, 0}}, 'C'},
      {rows3({-1, 0, 0, 0, 1, 0, 0, 0, 1}), -1, {{0.5f, 0.5f, 0}}, 'C'},
  };
  for (const Case& c : cases) {
    FMat<float, 3> pinv;
    int singular = 0;
    quarzel::math3d::Invert_Matrix3(c.p, pinv, singular);
    ASSERT_EQ(singular, 0);
    qs::Clear_Symmetry_Error();
    EXPECT_EQ(qs::Lattice_Of_Transformed_Cell(pinv, c.n_det, centred_by(c.centrings)), c.letter)
        << c.n_det << " " << c.centrings.size();
    EXPECT_FALSE(qs::Error_Flag);
  }
}

TEST(LatticeOfTransformedCell, TooManyVectorsRefused) {
  FMat<float, 3> pinv = rows3({0.1f, 0, 0, 0, 0.1f, 0, 0, 0, 0.1f});
  qs::Clear_Symmetry_Error();
  EXPECT_EQ(qs::Lattice_Of_Transformed_Cell(pinv, 1000, centred_by({})), 'P');
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(trim(qs::Error_Message), "Too many centring translations in the new cell: Lattice_Of_Transformed_Cell");
}

// ---- group built in a new cell ---------------------------------------------------------

const std::initializer_list<const char*> P21C_TEXTS = {"-x,y+1/2,-z+1/2", "-x,-y,-z"};

TEST(Zuririr, IdentityRebuildsTheGroup) {
  const qs::Space_Group_Type src = generated(P21C_TEXTS);
  qs::Space_Group_Type g;
  qs::zuririr_SG(UNIT, {0, 0, 0}, src, g);
  ASSERT_FALSE(qs::Error_Flag) << trim(qs::Error_Message);
  EXPECT_EQ(g.Multiplicity, 4);
  EXPECT_EQ(g.Lattice_Type, 'P');
  EXPECT_EQ(g.Number, 14);
  EXPECT_EQ(keys_of(g), sorted_keys({"x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x,-y+1/2,z+1/2"}));
  EXPECT_EQ(trim(g.Setting_Type), "a'=a, b'=b, c'=c  -> Origin: (0,0,0)");
}

TEST(Zuririr, GivenLatticeLetter) {
  const qs::Space_Group_Type src = generated(P21C_TEXTS);
  qs::Space_Group_Type g;
  qs::zuririr_SG(UNIT, {0, 0, 0}, src, g, std::nullopt, "C");
  ASSERT_FALSE(qs::Error_Flag) << trim(qs::Error_Message);
  EXPECT_EQ(g.Multiplicity, 8);
  EXPECT_EQ(g.Lattice_Type, 'C');
  qs::zuririr_SG(UNIT, {0, 0, 0}, src, g, std::nullopt, "c");
  EXPECT_EQ(g.Multiplicity, 4);
  EXPECT_EQ(g.Lattice_Type, 'P');
}

// The screw translation against the limits of a monoclinic group.
TEST(Zuririr, TranslationLimits) {
  for (const auto& [ty, mult] : std::vector<std::pair<float, int>>{{0.5f, 4}, {0.25f, 2}, {0.75f, 2}}) {
    qs::Space_Group_Type src = generated(P21C_TEXTS);
    ASSERT_EQ(src.Num_Reduced_Ops, 2);
    ASSERT_EQ(trim(src.Crystal_System), "Monoclinic");
    src.Ops(2).Tr = FVec<float, 3>{0, ty, 0};
    qs::Space_Group_Type g;
    qs::zuririr_SG(UNIT, {0, 0, 0}, src, g);
    EXPECT_EQ(g.Multiplicity, mult) << ty;
    // a list left empty counts as triclinic
    EXPECT_EQ(qs::Translation_Limits.Lower, mult == 4 ? 0.5f : 0.0f);
    EXPECT_EQ(qs::Translation_Limits.Upper, mult == 4 ? 0.5f : 1.0f);
  }
  // Only exactly 1/2 passes the limits 1/2 and 1/2.
  struct Case {
    FVec<float, 3> t;
    bool passes;
  };
  qs::Translation_Limits = {0.5f, 0.5f};
  const Case cases[] = {{{0, 0.5f, 0.5f}, true},   {{0, 0.49999997f, 0}, false}, {{0, 0.50000006f, 0}, false},
                        {{-0.3f, 0, 0}, true},     {{0, 0, 0.25f}, false}};
  for (const Case& c : cases) EXPECT_EQ(qs::Translation_Within_Limits(c.t), c.passes) << c.t(2);

  // The limits follow the crystal system of the operators that fit.
  struct Group {
    const char* symbol;
    float lower, upper;
    int mult;
  };
  const Group groups[] = {{"P 41", 0.25f, 0.75f, 4},       {"P 61", 1.0f / 6.0f, 5.0f / 6.0f, 6},
                          {"P 1", 0.0f, 1.0f, 1},          {"F d d 2", 0.25f, 0.75f, 16},
                          {"P n m a", 0.5f, 0.5f, 8},      {"F d -3 m", 0.25f, 0.75f, 192}};
  for (const Group& gr : groups) {
    qs::Space_Group_Type g;
    qs::zuririr_SG(UNIT, {0, 0, 0}, group_of(gr.symbol), g);
    EXPECT_EQ(g.Multiplicity, gr.mult) << gr.symbol;
    EXPECT_EQ(qs::Translation_Limits.Lower, gr.lower) << gr.symbol;
    EXPECT_EQ(qs::Translation_Limits.Upper, gr.upper) << gr.symbol;
  }
}

// Generators that mix axes the way their crystal system forbids go.
TEST(Zuririr, AxesFilter) {
  // three twofolds (orthorhombic code): y,x,z and -y,-x,z are dropped
  qs::Space_Group_Type g;
  qs::zuririr_SG(UNIT, {0, 0, 0}, generated({"-x,-y,z", "y,x,z"}), g);
  EXPECT_EQ(keys_of(g), sorted_keys({"x,y,z", "-x,-y,z"}));
  // two fourfolds (tetragonal code): -y,x,z and the diagonal mirrors stay
  qs::zuririr_SG(UNIT, {0, 0, 0}, group_of("P 4 m m"), g);
  EXPECT_EQ(g.Multiplicity, 8);
  EXPECT_EQ(g.Number, 99);
  // a threefold along the body diagonal with a fourfold: cubic, kept
  qs::zuririr_SG(UNIT, {0, 0, 0}, group_of("P 4 3 2"), g);
  EXPECT_EQ(g.Multiplicity, 24);
}

// An operator whose new matrix has elements outside -1..1 or fractional
// ones is left out: the sixfold of P 6 in a cell with edges a and a+2b.
TEST(Zuririr, OperatorsThatDoNotFit) {
  qs::Space_Group_Type g;
  qs::zuririr_SG(rows3({1, 0, 0, 1, 2, 0, 0, 0, 1}), {0, 0, 0}, group_of("P 6"), g, std::nullopt, "P");
  ASSERT_FALSE(qs::Error_Flag) << trim(qs::Error_Message);
  EXPECT_EQ(keys_of(g), sorted_keys({"x,y,z", "-x,-y,z"}));
  EXPECT_EQ(trim(g.Setting_Type), "a'=a, b'=a+2b, c'=c  -> Origin: (0,0,0)");
}

TEST(Zuririr, SingularMatrix) {
  const qs::Space_Group_Type src = generated(P21C_TEXTS);
  qs::Space_Group_Type g;
  qs::zuririr_SG(UNIT, {0, 0, 0}, src, g);
  qs::zuririr_SG(rows3({1, 0, 0, 1, 0, 0, 0, 0, 1}), {0, 0, 0}, src, g);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(trim(qs::Error_Message), "Inversion Matrix Failed on: zuririr_SG");
  EXPECT_EQ(g.Multiplicity, 0);
  EXPECT_EQ(g.Ops.size(), 0u);
  EXPECT_TRUE(plat::is_blank(g.HM_Symbol));
  EXPECT_TRUE(plat::is_blank(g.Setting_Type));
}

TEST(Zuririr, TooManyCentringsRefused) {
  qs::Space_Group_Type g;
  qs::zuririr_SG(rows3({10, 0, 0, 0, 10, 0, 0, 0, 10}), {0, 0, 0}, group_of("P 1"), g);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(trim(qs::Error_Message), "Too many centring translations in the new cell: Lattice_Of_Transformed_Cell");
  EXPECT_EQ(g.Multiplicity, 0);
}

// More operators than the usual 60 generator places.
TEST(Zuririr, LongGeneratorList) {
  qs::Space_Group_Type src;
  src.Crystal_System = plat::fixed("Triclinic", 12);
  src.Centre_Code = 1;
  src.Num_Reduced_Ops = 70;
  src.Multiplicity = 70;
  src.Ops.resize(70);
  for (int k = 1; k <= 70; ++k) qs::Op_From_Text("x,y,z", 1, src.Ops(k).Rot, &src.Ops(k).Tr);
  qs::Space_Group_Type g;
  qs::zuririr_SG(UNIT, {0, 0, 0}, src, g);
  EXPECT_EQ(g.Multiplicity, 1);
}

}  // namespace

}  // namespace symmetry_setting_cell_test
