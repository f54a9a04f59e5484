// Geometric symbols of operators, location texts, Seitz and Jones-Seitz
// texts and the operators of the symbol's directions.
#include <gtest/gtest.h>

#include <string>

#include "platform/ftext.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_geometric.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace qs = quarzel::symmetry;
using V3 = plat::FVec<float, 3>;

namespace {

// Gives the symbol without its padding. The width is the length of the caller's string, at which
// the symbol is cut, so a small width tests the cutting and the default leaves room for the whole
// symbol.
std::string symbol_of(const char* text, std::size_t width = 60) {
  std::string s(width, ' ');
  qs::Symbol_From_Op_Text(text, s);
  return std::string(plat::trimmed(s));
}

}  // namespace

// The translation is split into a part along the axis or plane, printed in brackets, and a rest
// that moves the element. For "-x+1/2,-y,z+1/2" the part along z is (0,0,1/2), and the rest, 1/2
// in x, puts the axis at half of it: "1/4,0,z". The sign of a rotoinversion is that of the
// rotation left without the inversion: "y,-x,-z" negated is "-y,x,z", a 4+, hence "-4+".
TEST(GeometricSymbol, OperatorsAsInTheTables) {
  // Operator texts and their symbols as the symmetry-operation listings of
  // the standard tables write them.
  const struct {
    const char* op;
    const char* symbol;
  } cases[] = {
      {"x,y,z", "1"},
      {"x+1/2,y+1/2,z", "t (1/2,1/2,0)"},
      {"-x,-y,-z", "-1 0,0,0"},
      {"-x+1/2,-y,-z", "-1 1/4,0,0"},
      {"-x+1/4,-y+1/4,-z+1/4", "-1 1/8,1/8,1/8"},
      {"-x,-y,z", "2 0,0,z"},
      {"x,-y,-z", "2 x,0,0"},
      {"-x,-y,z+1/2", "2 (0,0,1/2) 0,0,z"},
      {"-x+1/2,-y,z+1/2", "2 (0,0,1/2) 1/4,0,z"},
      {"-y,x,z", "4+ 0,0,z"},
      {"y,-x,z", "4- 0,0,z"},
      {"y,-x+1/2,z", "4- 1/4,1/4,z"},
      {"-y,x,z+3/4", "4+ (0,0,3/4) 0,0,z"},
      {"-y,x-y,z", "3+ 0,0,z"},
      {"-x+y,-x,z", "3- 0,0,z"},
      {"-y,x-y,z+1/3", "3+ (0,0,1/3) 0,0,z"},
      {"x-y,x,z", "6+ 0,0,z"},
      {"z,x,y", "3+ x,x,x"},
      {"y,-x,-z", "-4+ 0,0,z; 0,0,0"},
      {"-y,x,-z", "-4- 0,0,z; 0,0,0"},
      {"-x+y,-x,-z", "-6+ 0,0,z; 0,0,0"},
      {"-y,x-y,-z", "-6- 0,0,z; 0,0,0"},
      {"-z,-x,-y", "-3+ x,x,x; 0,0,0"},
      {"x,y,-z", "m x,y,0"},
      {"x,-y,z", "m x,0,z"},
      {"x+1/2,y,-z+1/2", "a x,y,1/4"},
      {"x,-y+1/2,z+1/2", "c x,1/4,z"},
      {"x+1/2,y+1/2,-z", "n (1/2,1/2,0) x,y,0"},
      {"x+1/4,-y+1/4,z+1/4", "d (1/4,0,1/4) x,1/8,z"},
      // Glides whose vector differs from the textbook one by a lattice
      // translation keep their letter.
      {"x-1/2,-y,z", "a x,0,z"},
      {"x+1/4,-y+3/4,z+3/4", "d (1/4,0,3/4) x,3/8,z"},
      {"x+1/4,y+1/4,-z", "d (1/4,1/4,0) x,y,0"},
      {"x-1/4,y+1/4,-z", "d (-1/4,1/4,0) x,y,0"},
  };
  for (const auto& c : cases) EXPECT_EQ(symbol_of(c.op), c.symbol) << c.op;
  EXPECT_FALSE(qs::Error_Flag);
}

// Brackets the tolerance: a shift of 0.0005 still counts as the identity, one of 0.0007 is a
// translation. The latter is printed as a decimal since it is no simple fraction.
TEST(GeometricSymbol, IdentityAndTranslationThreshold) {
  plat::FMat<int, 3> id{};
  for (int i = 1; i <= 3; ++i) id(i, i) = 1;
  std::string s(40, ' ');
  qs::Op_Geometric_Symbol(id, V3{{0.0005f, 0.0f, 0.0f}}, s);
  EXPECT_EQ(plat::trimmed(s), "1");
  qs::Op_Geometric_Symbol(id, V3{{0.0007f, 0.0f, 0.0f}}, s);
  EXPECT_EQ(plat::trimmed(s), "t (0.0007,0,0)");
}

TEST(GeometricSymbol, NonCrystallographicMatrixIsBlankWithoutError) {
  // An error is left standing and the string filled with 'x', so the test shows that the call
  // itself clears the flag and blanks the text.
  qs::Set_Symmetry_Error(" left over");
  auto m = plat::FMat<int, 3>::from_rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  std::string s(20, 'x');
  qs::Op_Geometric_Symbol(m, V3{}, s);
  EXPECT_EQ(s, std::string(20, ' '));
  EXPECT_FALSE(qs::Error_Flag);
}

// The full symbol is "-4+ 0,0,z; 0,0,0"; its first ten characters end with the semicolon.
TEST(GeometricSymbol, CutAtCallerLengthAndInversionPointReadsBack) {
  EXPECT_EQ(symbol_of("y,-x,-z", 10), "-4+ 0,0,z;");
  const std::string full = symbol_of("y,-x+1/2,-z+1/4", 40);
  const auto semi = full.find(';');
  ASSERT_NE(semi, std::string::npos) << full;
  plat::FMat<int, 3> r;
  V3 t;
  // Skips the semicolon and the blank after it. The inversion point is three plain numbers, so
  // read as an operator text it ends up in the translation.
  qs::Op_From_Text(full.substr(semi + 2), 1, r, &t, false);
  // The fixed point of y,-x+1/2,-z+1/4: x = y, y = -x+1/2, z = -z+1/4.
  EXPECT_NEAR(t(1), 0.25f, 1e-6f);
  // Putting x = y into the second equation gives 2y = 1/2, and the third gives 2z = 1/4, hence 1/4
  // and 1/8.
  EXPECT_NEAR(t(2), 0.25f, 1e-6f);
  EXPECT_NEAR(t(3), 0.125f, 1e-6f);
}

TEST(GeometricSymbol, LocationText) {
  const struct {
    V3 x0, v;
    plat::FVec<int, 3> ix;
    const char* text;
  } cases[] = {
      {V3{}, V3{{0, 0, 1}}, {{0, 0, 3}}, "0,0,z"},
      {V3{}, V3{{1, 0.5f, 0}}, {{1, 1, 0}}, "2x,x,0"},
      {V3{{0, 0, 0.25f}}, V3{{1, 1, 0}}, {{1, 2, 0}}, "x,y,1/4"},
      {V3{{0.5f, -0.25f, 0}}, V3{{1, -2, 1}}, {{1, 1, 3}}, "x+1/2,-2x-1/4,z"},
  };
  for (const auto& c : cases) {
    std::string s(80, ' ');
    qs::Location_Text(c.x0, c.v, c.ix, s);
    EXPECT_EQ(plat::trimmed(s), c.text);
  }
}

TEST(GeometricSymbol, SeitzAndJonesTexts) {
  // The flag is shared state that selects the operator table, so the old value is kept and put
  // back at the end; other tests would otherwise read the wrong table.
  const bool hex = qs::Hexagonal_Flag;
  qs::Hexagonal_Flag = false;
  std::string s(30, ' ');
  qs::Op_Seitz_Symbol(4, 1, V3{{0.5f, 0.0f, 0.5f}}, s);
  EXPECT_EQ(plat::trimmed(s), "(2z|1/2,0,1/2)");
  // A second argument of -1 adds the prime after the bracket.
  qs::Op_Seitz_Symbol(4, -1, V3{{0.5f, 0.0f, 0.5f}}, s);
  EXPECT_EQ(plat::trimmed(s), "(2z|1/2,0,1/2)'");
  qs::Op_Seitz_Symbol(1, 1, V3{}, s);
  EXPECT_EQ(plat::trimmed(s), "(1|0,0,0)");
  qs::Op_Seitz_Symbol(29, 1, V3{{-0.25f, 0.0f, 0.0f}}, s);
  EXPECT_EQ(plat::trimmed(s), "(-3xyz-1|-1/4,0,0)");
  std::string j(40, ' ');
  qs::Op_Jones_Seitz_Text(1, V3{{0.5f, 0.0f, -0.25f}}, j);
  EXPECT_EQ(plat::trimmed(j), "{ x, y, z| 1/2  0 -1/4}");
  // Out of the table: refused.
  qs::Op_Seitz_Symbol(49, 1, V3{}, s);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_TRUE(plat::is_blank(s));
  qs::Op_Jones_Seitz_Text(0, V3{}, j);
  EXPECT_TRUE(qs::Error_Flag);
  // The same numbers now mean other operators, 2 being "6z", and the table is shorter: 25 is
  // refused here, while 29 was accepted above.
  qs::Hexagonal_Flag = true;
  qs::Op_Seitz_Symbol(2, 1, V3{}, s);
  EXPECT_EQ(plat::trimmed(s), "(6z|0,0,0)");
  qs::Op_Seitz_Symbol(25, 1, V3{}, s);
  EXPECT_TRUE(qs::Error_Flag);
  qs::Hexagonal_Flag = hex;
}

// Follows a symbol from its text to the operators behind its directions: the group is built first,
// then the operators are picked from its list.
TEST(GeometricSymbol, DirectionOperatorsOfASymbol) {
  qs::Space_Group_Type g;
  qs::Set_SpaceGroup("P 1 21/c 1", g);
  ASSERT_FALSE(qs::Error_Flag) << qs::Error_Message;
  plat::FVec<std::string, 6> texts;
  plat::FVec<int, 6> numbers;
  int n = -1;
  qs::HM_Direction_Operators(g, texts, numbers, n);
  // Must stop the test on failure, since the first two entries are used as indices below.
  ASSERT_EQ(n, 2);
  // The two-fold screw axis and the c-glide.
  std::string s2(60, ' '), s4(60, ' ');
  qs::Symbol_From_Op_Text(g.Op_Symbols(numbers(1)), s2);
  qs::Symbol_From_Op_Text(g.Op_Symbols(numbers(2)), s4);
  // Only the kind of element is compared, not its place. The screw axis also begins with "2 ", its
  // shift following in brackets.
  EXPECT_EQ(s2.substr(0, 2), "2 ") << s2;
  EXPECT_EQ(s4.substr(0, 2), "c ") << s4;
  // The returned text must be the entry of the group's own list that the returned number points
  // to.
  EXPECT_EQ(plat::trimmed(texts(1)), plat::trimmed(g.Op_Symbols(numbers(1))));
}
