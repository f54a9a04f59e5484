// Operator texts: reading coordinate triplets, writing integer and real
// operators back, and the generator check.
#include <gtest/gtest.h>

#include <string>

#include "platform/ftext.h"
#include "quarzel/symmetry/symmetry_optext.h"

// The names of this file, apart from those of the tests compiled with it.
namespace symmetry_optext_test {

namespace qs = quarzel::symmetry;
using plat::FMat;
using plat::FVec;

namespace {

// Checks the way from coordinate triplets to matrices and back, and the test that decides whether
// a text can serve as a generator. The reader fills an integer rotation and, if a vector is
// passed, the translation; one writer takes integer rotations and another real ones, each filling
// a string of the caller's length. One test sends the table rotations through the writer and then
// the reader, so that each checks the other. Success and failure show in the global Error_Flag and
// in Error_Message, which is padded to 150 characters.
FMat<int, 3> rows(std::initializer_list<std::initializer_list<int>> r) {
  return FMat<int, 3>::from_rows(r);
}

// Capitals count as small letters, a star separates fields like a comma, and a fourth field such
// as the "+1" of a magnetic operator is ignored. A number directly after a letter is a positive
// constant: "x1/2" means x+1/2.
TEST(OpFromText, ReadsRotationAndTranslation) {
  struct Case {
    const char* text;
    // Reading starts at this position, counted from 1, so 5 passes over the four letters of
    // "SYMM".
    int start;
    FMat<int, 3> rot;
    FVec<float, 3> tr;
  };
  const Case cases[] = {
      {"-x+1/2, y , Z-1/4", 1, rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {{0.5f, 0, -0.25f}}},
      {"x,y,z,+1", 1, rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {{0, 0, 0}}},
      {"y,-x+y,-z", 1, rows({{0, 1, 0}, {-1, 1, 0}, {0, 0, -1}}), {{0, 0, 0}}},
      {"x,y,z+1/999999", 1, rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {{0, 0, 1.0f / 999999.0f}}},
      {"x1/2,-y,z", 1, rows({{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}), {{0.5f, 0, 0}}},
      {"1/2-x,y+0.25,-z", 1, rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}), {{0.5f, 0.25f, 0}}},
      {"SYMM -y,x-y,z+2/3", 5, rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}), {{0, 0, 2.0f / 3.0f}}},
      {"x*y*z", 1, rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {{0, 0, 0}}},
      {"X+1/12,Y-5/12,Z+11/12", 1, rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}),
       {{1.0f / 12.0f, -5.0f / 12.0f, 11.0f / 12.0f}}},
      {"x-1/6,y+1/3,z-0.125", 1, rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}),
       {{-1.0f / 6.0f, 1.0f / 3.0f, -0.125f}}},
      // Constants written as sums: each signed whole number, fraction or
      // decimal is a term of its own (values as an independent reader of
      // operator texts gives them).
      {"x+1/3-2,y,z", 1, rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {{-5.0f / 3.0f, 0, 0}}},
      {"-2+y,x,z", 1, rows({{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}), {{-2.0f, 0, 0}}},
      {"1/2+1/4+x,y,z", 1, rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {{0.75f, 0, 0}}},
      {"x-1/2-1/4,y+1-1/3,z+0.25+1/8", 1, rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}),
       {{-0.75f, 2.0f / 3.0f, 0.375f}}},
      {"-x+1/2,y,z-1/2+1/2", 1, rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {{0.5f, 0, 0}}},
  };
  for (const Case& c : cases) {
    FMat<int, 3> rot;
    // The nines must be replaced also where the text has no constant, so the reader has to write
    // zeros.
    FVec<float, 3> tr{{9, 9, 9}};
    qs::Op_From_Text(c.text, c.start, rot, &tr);
    EXPECT_FALSE(qs::Error_Flag) << c.text << ": " << qs::Error_Message;
    EXPECT_EQ(rot, c.rot) << c.text;
    // Thirds and twelfths are not exact in binary, hence a comparison within rounding instead of
    // equality.
    for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(tr(i), c.tr(i)) << c.text << " component " << i;
  }
}

TEST(OpFromText, Failures) {
  struct Case {
    const char* text;
    // The check concerns only the kind of rotation. Blank fields and oversized numbers fail
    // without it too, as the cases with false show.
    bool check;
    std::string message;
  };
  // The limit lies between 999999, accepted as a divisor in the test above, and 1000000, refused
  // here. It holds for each number in a sum, so a good first term does not hide a bad later one,
  // and a zero divisor is reported under its own message.
  const Case cases[] = {
      {"x,,z", true, " Blank operator field"},
      {"x,y", true, " Blank operator field"},       // a missing component is not copied
      {"x,y", false, " Blank operator field"},
      {"x", true, " Blank operator field"},
      {"x,y,", true, " Blank operator field"},
      {"", true, " Blank operator field"},
      {"x,q,z", true, " Invalid character... q in operator string"},
      {"x,y,z+1/0", true, " Division by zero in operator string"},
      {"x,x,z", true, " The above operator is wrong: x,x,z"},
      // Whole numbers beyond six digits: no translation of a crystal, and
      // the first of these overflowed a 64-bit integer.
      {"x,y,z+1/99999999999999999999", true, " Error in symmetry operator: x,y,z+1/99999999999999999999"},
      {"x,y,z+1/1000000", false, " Error in symmetry operator: x,y,z+1/1000000"},
      {"x,y,z+1/1000/1000", true, " Error in symmetry operator: x,y,z+1/1000/1000"},
      {"x+1234567,y,z", true, " Error in symmetry operator: x+1234567,y,z"},
      {"x+1/3+1/1000000,y,z", true, " Error in symmetry operator: x+1/3+1/1000000,y,z"},
      {"x,y,z+1/2-1/0", true, " Division by zero in operator string"},
      // Rotations of no crystallographic order (R^n = I for no n in 1, 2,
      // 3, 4, 6): their powers grow without end in a group closure.
      {"y,x-y,z", true, " The above operator is wrong: y,x-y,z"},    // determinant -1
      {"x+y,y,z", true, " The above operator is wrong: x+y,y,z"},    // shear
      {"2x-y,x,z", true, " The above operator is wrong: 2x-y,x,z"},  // trace 2, determinant 1
      {"2x,y,z", true, " The above operator is wrong: 2x,y,z"},      // determinant 2
  };
  for (const Case& c : cases) {
    FMat<int, 3> rot;
    FVec<float, 3> tr;
    qs::Op_From_Text(c.text, 1, rot, &tr, c.check);
    EXPECT_TRUE(qs::Error_Flag) << c.text;
    EXPECT_EQ(qs::Error_Message, plat::fixed(c.message, 150)) << c.text;
  }
  // The whole text, blanks included, follows the message.
  FMat<int, 3> rot;
  qs::Op_From_Text(plat::fixed("x,y,0", 12), 1, rot);
  EXPECT_EQ(qs::Error_Message, plat::fixed(" The above operator is wrong: x,y,0       ", 150));
  // Without the check a singular rotation, or one of no finite order (the
  // shear of a change of cell), is accepted.
  qs::Op_From_Text("2x-y,x,z", 1, rot, nullptr, false);
  // The failed call before this one had set the flag, so a successful read must also clear it.
  EXPECT_FALSE(qs::Error_Flag);
  EXPECT_EQ(rot, rows({{2, -1, 0}, {1, 0, 0}, {0, 0, 1}}));
  // Without the check a singular rotation is accepted.
  qs::Op_From_Text("x,y,0", 1, rot, nullptr, false);
  EXPECT_FALSE(qs::Error_Flag);
  EXPECT_EQ(rot, rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}));
}

TEST(OpToText, WritesFractionsWithoutReduction) {
  struct Case {
    FMat<int, 3> rot;
    FVec<float, 3> tr;
    const char* text;
  };
  const FMat<int, 3> id = rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  // Translations are written as given, not reduced to the cell: 1.5 becomes +3/2. A value as small
  // as 1.0E-4 counts as zero and disappears. A row without coefficients or constant leaves its
  // field empty, giving ",y,z", which the reader would refuse as a blank field.
  const Case cases[] = {
      {id, {{0, 0.5f, -0.25f}}, "x,y+1/2,z-1/4"},
      {id, {{1.0E-4f, 0, 0}}, "x,y,z"},
      {id, {{0.5f, 0, 0}}, "x+1/2,y,z"},
      {id, {{1.0f, -1.0f, 1.5f}}, "x+1,y-1,z+3/2"},
      {id, {{1.0f / 12.0f, 5.0f / 6.0f, 2.0f / 3.0f}}, "x+1/12,y+5/6,z+2/3"},
      {rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}), {{0, 0, 0}}, "-y,x-y,z"},
      {rows({{2, -1, 0}, {0, -2, 0}, {0, 0, -1}}), {{0, 0, 0.5f}}, "2x-y,-2y,-z+1/2"},
      {rows({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {{0, 0, 0}}, ",y,z"},
      {rows({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {{0.25f, 0, 0}}, "1/4,y,z"},
  };
  for (const Case& c : cases) {
    // The filler shows that the rest of the string is overwritten with blanks.
    std::string text(40, '#');
    qs::Op_To_Text(c.rot, c.tr, text);
    EXPECT_EQ(text, plat::fixed(c.text, 40));
  }
  // The text "x,y+1/2,z" is cut at five characters without an error, even in the middle of a
  // fraction, so a caller has to provide enough room.
  std::string shorter(5, '#');
  qs::Op_To_Text(id, FVec<float, 3>{{0, 0.5f, 0}}, shorter);
  EXPECT_EQ(shorter, "x,y+1");
}

TEST(OpToText, ReadsBackEveryTableRotationWithTwelfths) {
  for (int k = 1; k <= 36; ++k) {
    // The sign -1 adds the improper rotations, which makes 72 round trips. They pass through the
    // reader with its check on, so each must be accepted as crystallographic.
    for (int sign : {1, -1}) {
      FMat<int, 3> rot = qs::Rotation_Table.matrix(k);
      for (int& x : rot.v) x *= sign;
      // The components are twelfths chosen by k, 5k and 7k modulo 12. For k = 5 they are 5/12,
      // -1/12 and 11/12. Since 5 and 7 have no factor in common with 12, each component runs
      // through the twelve values as k advances.
      const FVec<float, 3> tr{{static_cast<float>(k % 12) / 12.0f, -static_cast<float>((k * 5) % 12) / 12.0f,
                               static_cast<float>((k * 7) % 12) / 12.0f}};
      std::string text(50, ' ');
      qs::Op_To_Text(rot, tr, text);
      FMat<int, 3> back;
      FVec<float, 3> tb;
      qs::Op_From_Text(text, 1, back, &tb);
      EXPECT_FALSE(qs::Error_Flag) << text;
      EXPECT_EQ(back, rot) << text;
      for (int i = 1; i <= 3; ++i) EXPECT_NEAR(tb(i), tr(i), 1.0E-6f) << text;
    }
  }
}

TEST(RealOpToText, FractionalCoefficients) {
  struct Case {
    FMat<float, 3> m;
    FVec<float, 3> t;
    const char* text;
  };
  // A fractional coefficient is written around its letter, numerator in front and divisor behind:
  // 2/3 of x becomes 2x/3. An empty component becomes "0" here, where the integer writer leaves
  // the field blank, and a constant on its own has no leading plus.
  const Case cases[] = {
      {FMat<float, 3>::from_rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}), {{0, 0, 1.0f / 3.0f}}, "-y,x-y,z+1/3"},
      {FMat<float, 3>::from_rows({{0.5f, 0, 0}, {0, 2, 0}, {0, 0, 0}}), {{0, 0, 0}}, "x/2,2y,0"},
      {FMat<float, 3>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {{0.5f, 0, 0}}, "x+1/2,y,z"},
      {FMat<float, 3>::from_rows({{-0.5f, 0.5f, 0}, {0, 0, 0}, {2.0f / 3.0f, 0, -1}}), {{0, 0.25f, 0}},
       "-x/2+y/2,1/4,2x/3-z"},
      {FMat<float, 3>::from_rows({{0, 0, 0}, {1, 1, 0}, {0, 0, 0}}), {{0, 0, -0.5f}}, "0,x+y,-1/2"},
      {FMat<float, 3>::from_rows({{1, -2, 0}, {0, 0, 0}, {0, 0, 0}}), {{0, 0.5f, 0}}, "x-2y,1/2,0"},
  };
  for (const Case& c : cases) {
    std::string text(40, '#');
    qs::Real_Op_To_Text(c.m, c.t, text);
    EXPECT_EQ(text, plat::fixed(c.text, 40));
  }
}

// Two conditions are tested: whole-number coefficients and a determinant of 1 or -1. "x/2,y,z"
// fails the first; "x,x,z" with determinant 0 and "2x,y,z" with 2 fail the second.
TEST(CheckGenerator, AcceptsIntegralUnimodularRotations) {
  struct Case {
    const char* text;
    bool ok;
    std::string message;
  };
  const Case cases[] = {
      {"-x,y+1/2,-z", true, ""},
      {"1/2-x, 1/4+y, z-1/4", true, ""},
      {"X+1/2,Y+1/2,Z", true, ""},
      {"x/2,y,z", false, "The matrix corresponding to a generator has non-integer values!"},
      {"x,x,z", false,
       "The matrix corresponding to a generator has a determinant with absolute value different of 1.0"},
      {"2x,y,z", false,
       "The matrix corresponding to a generator has a determinant with absolute value different of 1.0"},
  };
  for (const Case& c : cases) {
    // The opposite of the expected answer is put in first, so a result that was never written
    // would fail.
    bool ok = !c.ok;
    qs::Check_Generator_Text(c.text, ok);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(qs::Error_Flag, !c.ok) << c.text;
    // On success the message is blank over its full width, not left over from an earlier failure.
    EXPECT_EQ(qs::Error_Message, plat::fixed(c.message, 150)) << c.text;
  }
}

// Components with several constant terms, which the operator reader adds up:
// the check takes the same rotation as the reader.
TEST(CheckGenerator, LeavesOutEveryConstantTerm) {
  struct Case {
    const char* text;
    const char* name;
  };
  // In the first case the constants -1/3+2 and 1/6 drop out and x-y,x,z remains. Its trace is 2
  // and its determinant 1, so it is a sixfold rotation.
  const Case cases[] = {
      {"x-y-1/3+2,x,z+1/6", "6 or 61,62,..."},
      {"-x+y+1/3-2+1/2,-x,z", "3 or 31/32"},
      {"1/2-1/4-x,y+1/3-2,1/4-z+1/8", "2 or 21"},
      {"-y+1/4-1/2+1/8,x-1,z-1/3-1/3", "4 or 41,42..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    plat::FMat<int, 3> rot;
    // The text must first be valid for the reader, which has its own check on here; only then does
    // the verdict of the generator check mean anything.
    qs::Op_From_Text(c.text, 1, rot);
    ASSERT_FALSE(qs::Error_Flag) << qs::Error_Message;
    std::string symbol(40, ' ');
    bool ok = false;
    qs::Check_Generator_Text(c.text, ok, &symbol);
    EXPECT_TRUE(ok) << qs::Error_Message;
    EXPECT_FALSE(qs::Error_Flag);
    EXPECT_EQ(symbol, plat::fixed(std::string(c.name) + "  [undet. loc.]", 40));
  }
}

// The name comes from the rotation alone. The translation is not used to tell an axis from a screw
// axis or a mirror from a glide, hence names such as "2 or 21" and "m or g", and "-y,x,z+1/4" is
// still "4 or 41,42...". The suffix says that the position is not determined either.
TEST(CheckGenerator, NamesTheRotationRoughly) {
  struct Case {
    const char* text;
    const char* name;
  };
  const Case cases[] = {
      {"-x,-y,z", "2 or 21"},        {"x,y,z", "1"},         {"-y,x,z+1/4", "4 or 41,42..."},
      {"-x,y,z", "m or g"},          {"z,x,y", "3 or 31/32"}, {"-z,-x,-y", "-3"},
      {"y,-x,-z", "-4"},             {"x-y,x,z", "6 or 61,62,..."}, {"-x+y,-x,-z", "-6"},
      {"-x,-y,-z", "-1"},
  };
  for (const Case& c : cases) {
    std::string symbol(40, ' ');
    bool ok = false;
    qs::Check_Generator_Text(c.text, ok, &symbol);
    EXPECT_TRUE(ok) << c.text;
    EXPECT_EQ(symbol, plat::fixed(std::string(c.name) + "  [undet. loc.]", 40)) << c.text;
  }
  // A combination without a name keeps the text given.
  std::string symbol = plat::fixed("given", 40);
  bool ok = true;
  qs::Check_Generator_Text("x,x,z", ok, &symbol);
  EXPECT_FALSE(ok);
  // The suffix is appended even though the generator was refused, so ok has to be looked at before
  // the symbol is used.
  EXPECT_EQ(symbol, plat::fixed("given  [undet. loc.]", 40));
}

}  // namespace

}  // namespace symmetry_optext_test
