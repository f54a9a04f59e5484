// Magnetic operator texts, change-of-basis and translation texts, and
// symmetry codes read back.
#include <gtest/gtest.h>

#include <string>

#include "platform/ftext.h"
#include "quarzel/symmetry/symmetry_magnetic_text.h"
#include "quarzel/symmetry/symmetry_state.h"

// The names of this file, apart from those of the tests compiled with it.
namespace symmetry_magnetic_text_test {

namespace qs = quarzel::symmetry;
using M3 = plat::FMat<int, 3>;
using V3 = plat::FVec<float, 3>;

namespace {

// Checks the conversions between magnetic operators and their texts, the texts of basis changes
// and translations, and the reading of symmetry codes. The readers take a string and fill a
// matrix, a number or a vector; the writers fill a string whose length the caller has already set,
// and that length limits the result. Failures show in the global Error_Flag and Error_Message,
// which are looked at straight after the call.
M3 rows(std::initializer_list<std::initializer_list<int>> r) { return M3::from_rows(r); }
const M3 I = rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
const M3 MINUS_I = rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}});

}  // namespace

TEST(MagneticOpFromText, Matrices) {
  // The text is split at its last comma: the number stands behind it and the operator in front. In
  // "u,v,+1" only two fields remain for the operator, and the third row repeats the second,
  // (0,1,0). Letters without a sign between them add up, so "uv" gives (1,1,0), and a minus next
  // to a plus wins in either order.
  const struct {
    const char* text;
    M3 m;
    float value;
  } cases[] = {
      {"MSYM -u,v,-w, 0.5", rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}), 0.5f},
      {"msym -u,v,-w, 0.5", rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}), 0.5f},
      {"dsym -u,v,-w, 0.5", rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}), 0.5f},
      {"  -v, u-v , w ,-1.0", rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}), -1.0f},
      // The last comma is the one before w: w is the (unreadable) number.
      {"u,v,w", rows({{1, 0, 0}, {0, 1, 0}, {0, 1, 0}}), 0.0f},
      {"u,v,+1", rows({{1, 0, 0}, {0, 1, 0}, {0, 1, 0}}), 1.0f},
      {"-+u,+-v,w*,1", rows({{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}), 1.0f},
      {"u,u,uv,0", rows({{1, 0, 0}, {1, 0, 0}, {1, 1, 0}}), 0.0f},
  };
  for (const auto& c : cases) {
    M3 m;
    // The preset differs from each expected value, so a number that was not delivered would show,
    // also where 0 is expected.
    float v = -9.0f;
    qs::Magnetic_Op_From_Text(c.text, m, v);
    EXPECT_FALSE(qs::Error_Flag) << c.text << qs::Error_Message;
    EXPECT_EQ(m, c.m) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(MagneticOpFromText, Errors) {
  // The singular "u,v,+1" passes in the test above, where the check argument is left out, and
  // fails here only because the check is on. A capital X is reported as x, so letters are lowered
  // before they are judged.
  const struct {
    const char* text;
    bool check;
    const char* message;
  } cases[] = {
      {",v,w,1", false, " Blank operator field ,v,w,1"},
      {"u,v,,1", false, " Blank operator field u,v,,1"},
      {"u v w", false, " Blank operator field u v w"},
      {"u,2v,w,1", false, " Invalid character... 2 in Sym. Op."},
      {"u,X,w,1", false, " Invalid character... x in Sym. Op."},
      {"u,v,+1", true, " The above operator is wrong u,v,+1"},
  };
  for (const auto& c : cases) {
    M3 m;
    float v;
    qs::Magnetic_Op_From_Text(c.text, m, v, c.check);
    EXPECT_TRUE(qs::Error_Flag) << c.text;
    EXPECT_EQ(plat::trimmed(qs::Error_Message), c.message);
    // The message is blank-padded to a fixed 150 characters, which is why the comparison above
    // trims it.
    EXPECT_EQ(qs::Error_Message.size(), 150u);
  }
  // The rows read before the fault stay.
  M3 m;
  float v;
  // The blank third field is an error, yet the 0.25 behind the last comma is still delivered.
  qs::Magnetic_Op_From_Text("-u,v,,0.25", m, v);
  EXPECT_EQ(m, rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, 0}}));
  EXPECT_EQ(v, 0.25f);
}

TEST(MagneticOpSymbols, ShortAndLongForms) {
  std::string s(40, ' ');
  int ti = 0;
  // Leaving out the flag selects the short form with u,v,w. The last argument receives the time
  // inversion, +1 when the moment matrix equals det(R) R.
  qs::Magnetic_Op_Symbols(I, I, V3{}, s, std::nullopt, &ti);
  EXPECT_EQ(plat::trimmed(s), "(x,y,z;u,v,w)");
  EXPECT_EQ(ti, 1);
  qs::Magnetic_Op_Symbols(I, I, V3{}, s, false);  // present: the long form whatever the value
  EXPECT_EQ(plat::trimmed(s), "x,y,z mx,my,mz +1");
  // The inversion: det(R) R is the identity.
  qs::Magnetic_Op_Symbols(MINUS_I, I, V3{}, s, true, &ti);
  EXPECT_EQ(plat::trimmed(s), "-x,-y,-z mx,my,mz +1");
  EXPECT_EQ(ti, 1);
  // Here det(R) R = (-1)(-1) = identity, while the moments are reversed, so the time inversion is
  // -1.
  qs::Magnetic_Op_Symbols(MINUS_I, MINUS_I, V3{}, s, true, &ti);
  EXPECT_EQ(plat::trimmed(s), "-x,-y,-z -mx,-my,-mz -1");
  EXPECT_EQ(ti, -1);
  // A screw axis with a primed moment, and a moment matrix that is neither.
  const M3 r2y = rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}});
  // The determinant of r2y is +1, so an unprimed axis would carry diag(-1,1,-1); the matrix given
  // is its negative.
  qs::Magnetic_Op_Symbols(r2y, rows({{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}), V3{{0, 0.5f, 0}}, s, std::nullopt, &ti);
  EXPECT_EQ(plat::trimmed(s), "(-x,y+1/2,-z;u,-v,w)");
  EXPECT_EQ(ti, -1);
  // The value -1 also covers a moment matrix that is neither det(R) R nor its negative, so it does
  // not prove a proper primed operator.
  qs::Magnetic_Op_Symbols(r2y, rows({{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}), V3{}, s, std::nullopt, &ti);
  EXPECT_EQ(ti, -1);
  // A zero row of the moment matrix becomes "0".
  qs::Magnetic_Op_Symbols(I, rows({{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}), V3{}, s, true, &ti);
  EXPECT_EQ(plat::trimmed(s), "x,y,z 0,my,0 -1");
  // Cut at the caller's length.
  std::string narrow(10, ' ');
  qs::Magnetic_Op_Symbols(I, I, V3{}, narrow, true);
  EXPECT_EQ(narrow, "x,y,z mx,m");
}

TEST(TransformationTexts, BasisOriginAndTranslation) {
  std::string s(40, ' ');
  qs::Op_Text_ABC(I, V3{}, s);
  EXPECT_EQ(plat::trimmed(s), "(0,0,0; a,b,c)");
  qs::Op_Text_ABC(I, V3{}, s, false);  // present: the basis first
  EXPECT_EQ(plat::trimmed(s), "(a,b,c; 0,0,0)");
  // The rows of the matrix give the new axes: row 1, (1,-1,0), is a-b. Reading by columns would
  // give a+b,-a+b.
  qs::Op_Text_ABC(rows({{1, -1, 0}, {1, 1, 0}, {0, 0, 1}}), V3{{0.5f, 0.0f, -0.25f}}, s);
  EXPECT_EQ(plat::trimmed(s), "(1/2,0,-1/4; a-b,a+b,c)");
  qs::Op_Text_ABC(rows({{1, -1, 0}, {1, 1, 0}, {0, 0, 1}}), V3{{0.5f, 0.0f, -0.25f}}, s, true);
  EXPECT_EQ(plat::trimmed(s), "(a-b,a+b,c; 1/2,0,-1/4)");
  qs::Translation_Text(V3{{0.5f, 0.0f, -0.25f}}, s);
  // A positive component has a blank in place of the sign; zero and negative components have none.
  EXPECT_EQ(plat::trimmed(s), "( 1/2,0,-1/4)");
  qs::Translation_Text(V3{{-1.0f, 0.25f, 2.0f}}, s);
  EXPECT_EQ(plat::trimmed(s), "(-1, 1/4, 2)");
}

// Each digit after the point is a cell shift plus 5, so "_4.456" means operator 4 shifted by
// (-1,0,1). A code without digits after the point has no shift. An unreadable part resets both
// results: "_2.5a5" gives operator 1 and no shift, although its 2 can be read.
TEST(SymmetryCode, ReadBack) {
  const struct {
    const char* code;
    int n;
    V3 t;
  } cases[] = {
      {"_1.555", 1, V3{}},
      {"_4.456", 4, V3{{-1, 0, 1}}},
      {"  _2.565", 2, V3{{0, 1, 0}}},
      {"_3", 3, V3{}},
      {"_12.655", 12, V3{{1, 0, 0}}},
      {"", 1, V3{}},
      {"_x.555", 1, V3{}},
      {"_2.5a5", 1, V3{}},
  };
  for (const auto& c : cases) {
    // The presets cannot come from a valid code, so a result left untouched would fail the
    // comparison.
    int n = -7;
    V3 t{{9, 9, 9}};
    qs::Read_Symmetry_Code(c.code, n, t);
    EXPECT_EQ(n, c.n) << c.code;
    EXPECT_EQ(t, c.t) << c.code;
  }
}

}  // namespace symmetry_magnetic_text_test
