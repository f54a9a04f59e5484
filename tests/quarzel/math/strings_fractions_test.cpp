/*
 * Checks the conversion of real numbers to fraction texts and the reading and writing of linear
 * expressions in three code letters, such as "a/2-c". The readers are tested from the single
 * coefficient up to the expression, the triplet of expressions and the full setting of basis and
 * origin. They report through the shared Error_Flag and Error_Message, so tests of the smaller
 * readers clear these first, while those of the triplet and setting readers plant an earlier error
 * to show that it is removed. The fraction texts also depend on the library's tolerance, which one
 * test changes and restores.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "quarzel/math/math_state.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/math/strings_state.h"

// The names of this file, apart from those of the tests compiled with it.
namespace strings_fractions_test {

namespace qs = quarzel::strings;
namespace qm = quarzel::math;

namespace {

using Vec = plat::FVec<float, 3>;
using Mat = plat::FMat<float, 3, 3>;
// The position of a letter selects the component: the coefficient of the first letter goes to
// element 1, that of the third to element 3.
constexpr std::array<char, 3> ABC = {'a', 'b', 'c'};
constexpr std::array<char, 3> XYZ = {'x', 'y', 'z'};

// The error message is a text of 150 characters filled up with blanks, so an expected message
// needs the same length to compare equal.
std::string msg(std::string_view m) { return plat::fixed(m, 150); }

Vec vec(float a, float b, float c) {
  Vec v;
  v(1) = a;
  v(2) = b;
  v(3) = c;
  return v;
}

// Compares by EXPECT_FLOAT_EQ because values such as 1/3 are rounded; it also takes -0 and 0 as
// equal.
void expect_rows(const Mat& m, const Mat& expected) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_FLOAT_EQ(m(i, j), expected(i, j)) << "element " << i << "," << j;
}

void expect_vec(const Vec& v, float a, float b, float c) {
  EXPECT_FLOAT_EQ(v(1), a);
  EXPECT_FLOAT_EQ(v(2), b);
  EXPECT_FLOAT_EQ(v(3), c);
}

}  // namespace

// -------------------------------------------------------------- fraction texts

TEST(FractionText, WideAndNarrowForms) {
  struct Case {
    float v;
    const char* wide;
    const char* narrow;
  };
  // In these cases the narrow form keeps a fraction only if numerator and denominator have one
  // digit each: 4.5 gives +9/2 in both forms, but 5.5 gives +11/2 wide and +5.500 narrow. A whole
  // number too long for its field becomes asterisks: 100 still fits the wide form, while the
  // narrow one shows +**.
  const Case cases[] = {
      {0.0f, "0", "0"},           {2.0f, "+2", "+2"},
      {-1.0f, "-1", "-1"},        {0.5f, "+1/2", "+1/2"},
      {-0.75f, "-3/4", "-3/4"},   {1.5f, "+3/2", "+3/2"},
      {4.5f, "+9/2", "+9/2"},     {5.5f, "+11/2", "+5.500"},
      {0.1f, "+1/10", "+0.100"},  {-0.1f, "-1/10", "-0.1000"},
      {5.0f / 24.0f, "+5/24", "+0.208"},
      {0.3f, "+3/10", "+0.300"},  {0.37f, "+0.3700", "+0.370"},
      {30.5f, "+30.5000", "+30.500"},
      {100.0f, "+100", "+**"},    {1000.0f, "+***", "+**"},
      {-99.0f, "-99", "-99"},     {-1000.0f, "****", "***"},
      {-0.000001f, "0", "0"},     // integral within the tolerance: no sign
      {2.0f / 3.0f, "+2/3", "+2/3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wide);
    // Both texts start full of x, and the expected values are padded to 12 and 10 characters, so
    // the routines must also blank the rest of the text.
    std::string w = "xxxxxxxxxxxx";
    std::string n = "xxxxxxxxxx";
    qs::Real_To_Fraction_Text(c.v, w);
    qs::Real_To_Fraction_Text_Narrow(c.v, n);
    EXPECT_EQ(w, plat::fixed(c.wide, 12));
    EXPECT_EQ(n, plat::fixed(c.narrow, 10));
  }
}

TEST(FractionText, FollowsTheLibraryTolerance) {
  std::string t = plat::blank(10);
  // 0.333335 is about 0.0000017 away from 1/3 and passes as the fraction. 0.3334 is about 0.000067
  // away, so it is written as a decimal until the tolerance is raised to 0.001 below.
  qs::Real_To_Fraction_Text(0.333335f, t);
  EXPECT_EQ(t, plat::fixed("+1/3", 10));
  qs::Real_To_Fraction_Text(0.3334f, t);
  EXPECT_EQ(t, plat::fixed("+0.3334", 10));

  qm::Set_Tolerance(0.001f);
  qs::Real_To_Fraction_Text(0.3334f, t);
  EXPECT_EQ(t, plat::fixed("+1/3", 10));
  qs::Real_To_Fraction_Text_Narrow(-0.3334f, t);
  EXPECT_EQ(t, plat::fixed("-1/3", 10));
  // The tolerance is shared by the library, so without this reset later tests in the same process
  // would run with 0.001. The checks above are EXPECT, which do not leave the test on failure, so
  // the reset is reached.
  qm::Reset_Tolerance();
}

TEST(FractionText, Triplets) {
  struct Case {
    Vec v;
    const char* wide;
    const char* narrow;
  };
  // Inside a triplet the plus signs are dropped and no blanks are left between the parts: +1/2
  // becomes 1/2, while -1/4 keeps its sign.
  const Case cases[] = {
      {vec(0.5f, 0.0f, -0.25f), "(1/2,0,-1/4)", "(1/2,0,-1/4)"},
      {vec(1.0f, 0.1f, 2.0f / 3.0f), "(1,1/10,2/3)", "(1,0.100,2/3)"},
      {vec(0.1f, 0.0f, -0.1f), "(1/10,0,-1/10)", "(0.100,0,-0.1000)"},
      {vec(0.0f, 0.0f, 0.0f), "(0,0,0)", "(0,0,0)"},
      {vec(30.5f, 12.0f, 0.37f), "(30.5000,12,0.3700)", "(30.500,12,0.370)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wide);
    std::string w = plat::blank(40);
    std::string n = plat::blank(30);
    qs::Triplet_Fraction_Text_Wide(c.v, w);
    qs::Triplet_Fraction_Text(c.v, n);
    EXPECT_EQ(w, plat::fixed(c.wide, 40));
    EXPECT_EQ(n, plat::fixed(c.narrow, 30));
  }
  // A short text gets the result cut.
  std::string small = plat::blank(6);
  // The full text "(1/2,0,-1/4)" has 12 characters; only the first six are kept, without a closing
  // bracket and without an error mark.
  qs::Triplet_Fraction_Text_Wide(vec(0.5f, 0.0f, -0.25f), small);
  EXPECT_EQ(small, "(1/2,0");
  qs::Triplet_Fraction_Text(vec(0.5f, 0.0f, -0.25f), small);
  EXPECT_EQ(small, "(1/2,0");
}

// ------------------------------------------------------------ expression reader

TEST(LinearExpression, CoefficientsOfTheCodeLetters) {
  struct Case {
    const char* text;
    float a, b, c;
    bool error;
  };
  // A divisor may stand before or after the letter: "3b/4" gives 0.75 and "-1/2a" gives -0.5.
  // Terms without a code letter, such as "1/2" or "2q", add nothing and are no error. A repeated
  // letter as in "a+a" sets the error, yet the coefficient 1 is still returned.
  const Case cases[] = {
      {"a", 1, 0, 0, false},
      {"-b", 0, -1, 0, false},
      {"a/2-c", 0.5f, 0, -1, false},
      {"2a+3b/4", 2, 0.75f, 0, false},
      {"-a-b-c", -1, -1, -1, false},
      {"1/2", 0, 0, 0, false},
      {"A", 0, 0, 0, false},
      {"", 0, 0, 0, false},
      {"a+a", 1, 0, 0, true},
      {"2q+a", 1, 0, 0, false},
      {"a+b-c+a-b", 0, 0, 0, false},
      {"-1/2a+b", -0.5f, 1, 0, false},
      {"-a/2+c/3", -0.5f, 0, 1.0f / 3.0f, false},
      {" a - b ", 1, -1, 0, false},
      {"+c", 0, 0, 1, false},
      {"1.5b-0.25c", 0, 1.5f, -0.25f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    qs::Clear_String_Error();
    // Starting from 9 shows that each component is written, also for an empty text, which gives
    // three zeros.
    Vec v = vec(9, 9, 9);
    qs::Parse_Linear_Expression(c.text, v, ABC);
    expect_vec(v, c.a, c.b, c.c);
    EXPECT_EQ(qs::Error_Flag, c.error);
  }

  qs::Clear_String_Error();
  Vec v;
  qs::Parse_Linear_Expression("a+a  ", v, ABC);
  EXPECT_EQ(qs::Error_Message, msg(" The provided symbol is illegal: a+a"));

  // Letters are matched exactly, with the caller's code letters.
  qs::Clear_String_Error();
  qs::Parse_Linear_Expression("-x+y/2", v, XYZ);
  expect_vec(v, -1, 0.5f, 0);
  qs::Parse_Linear_Expression("-x+y/2", v, ABC);
  expect_vec(v, 0, 0, 0);
  EXPECT_FALSE(qs::Error_Flag);
}

TEST(CoefficientTerm, NumbersFractionsAndUnreadableTerms) {
  struct Case {
    const char* text;
    float value;
    const char* message;  // nullptr: no error
  };
  // An empty term counts as 1 and a lone sign as 1 or -1, in line with the coefficients of a bare
  // "a" or "-b". In "2 q" the number ends at the blank and the rest is ignored. On failure the
  // value is 0 and the message names just the unreadable part, so "1/q" reports q.
  const Case cases[] = {
      {"", 1.0f, nullptr},
      {"   ", 1.0f, nullptr},
      {"-", -1.0f, nullptr},
      {"+", 1.0f, nullptr},
      {"2 q", 2.0f, nullptr},
      {"-0.25", -0.25f, nullptr},
      {"1/2", 0.5f, nullptr},
      {"-3/4", -0.75f, nullptr},
      {"1.5/3", 0.5f, nullptr},
      {"q", 0.0f, " The provided symbol is illegal: q"},
      {"1/q", 0.0f, " The provided symbol is illegal: q"},
      {"q/2", 0.0f, " The provided symbol is illegal: q"},
      // A zero denominator is refused like an unreadable one.
      {"1/0", 0.0f, " The provided symbol is illegal: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    qs::Clear_String_Error();
    float value = 99.0f;
    qs::Read_Coefficient_Term(c.text, value);
    EXPECT_FLOAT_EQ(value, c.value);
    EXPECT_EQ(qs::Error_Flag, c.message != nullptr);
    if (c.message) {
      EXPECT_EQ(qs::Error_Message, msg(c.message));
    }
  }
}

TEST(TripletExpressions, RowsFromCommaSeparatedExpressions) {
  Mat m;
  qs::Set_String_Error("earlier");
  // The shift 1/2 in the third expression is dropped, so its row is 0, 0, 1; the matrix holds
  // coefficients of the letters only.
  qs::Parse_Triplet_Expressions("x-y,x,z+1/2", m, XYZ);
  EXPECT_FALSE(qs::Error_Flag);
  expect_rows(m, Mat::from_rows({{1, -1, 0}, {1, 0, 0}, {0, 0, 1}}));

  // Without a comma only the third row is read; with one the middle is empty.
  qs::Parse_Triplet_Expressions("a", m, ABC);
  expect_rows(m, Mat::from_rows({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}));
  qs::Parse_Triplet_Expressions("a , -b", m, ABC);
  expect_rows(m, Mat::from_rows({{1, 0, 0}, {0, 0, 0}, {0, -1, 0}}));

  // A failed row does not stop the others.
  qs::Parse_Triplet_Expressions("a+a,b,2c", m, ABC);
  // The error of the first row must outlast the two good rows read after it, so a caller can test
  // the flag once at the end.
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(qs::Error_Message, msg(" The provided symbol is illegal: a+a"));
  expect_rows(m, Mat::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 2}}));
}

// ---------------------------------------------------------------- matrix writer

TEST(MatrixRowsAsExpressions, WritesEachRowInTheCodeLetters) {
  struct Case {
    Mat m;
    const char* text;
  };
  // A coefficient of 1 is left out, and a zero, or a value within the tolerance of zero, drops its
  // letter. The numerator goes before the letter and the denominator after it: 0.75 gives "3a/4".
  // A value without a fraction, 0.37, is written as the decimal 0.3700. An empty row keeps its
  // comma.
  const Case cases[] = {
      {Mat::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), "a,b,c"},
      {Mat::from_rows({{1, 1, 0}, {-1, 1, 0}, {0, 0, 2}}), "a+b,-a+b,2c"},
      {Mat::from_rows({{1, 0, -1}, {0, 1, 0}, {0, 0, 1}}), "a-c,b,c"},
      {Mat::from_rows({{0.5f, 0.5f, 0}, {0, 1, 0}, {0, 0, 1}}), "a/2+b/2,b,c"},
      {Mat::from_rows({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}), ",,"},
      {Mat::from_rows({{1, -0.000001f, 1}, {0, -2, 0}, {0, 0, 1}}), "a+c,-2b,c"},
      {Mat::from_rows({{0.75f, 0, -11.0f / 12.0f}, {-1.0f / 3.0f, 0.37f, 0}, {0, 0, -1}}),
       "3a/4-11c/12,-a/3+0.3700b,-c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string t = plat::blank(60);
    qs::Matrix_Rows_As_Expressions(c.m, t, ABC);
    EXPECT_EQ(t, plat::fixed(c.text, 60));
  }
  std::string t = plat::blank(20);
  qs::Matrix_Rows_As_Expressions(Mat::from_rows({{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}), t, XYZ);
  EXPECT_EQ(t, plat::fixed("y,x,-z", 20));
}

// -------------------------------------------------------------- setting reader

TEST(SettingText, BasisAndOrigin) {
  struct Case {
    const char* text;
    Mat m;
    float o1, o2, o3;
  };
  // The two halves may come in either order, as "0,0,1/4;a,b,c" shows. Enclosing brackets and
  // capital letters are accepted here, although the expression reader by itself does not match "A"
  // with 'a'. Each expression fills one row: "-b,a,c" gives 0,-1,0 then 1,0,0 then 0,0,1.
  const Case cases[] = {
      {"a-b,a+b,c;1/2,0,0", Mat::from_rows({{1, -1, 0}, {1, 1, 0}, {0, 0, 1}}), 0.5f, 0, 0},
      {"(A,B,C;0,0,0)", Mat::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 0, 0, 0},
      {"0,0,1/4;a,b,c", Mat::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 0, 0, 0.25f},
      {"-b,a,c;0,1/2,-1/4", Mat::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}), 0, 0.5f, -0.25f},
      {"  2a , b , c ; 0.5 , -1/3 , 0", Mat::from_rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 0.5f,
       -1.0f / 3.0f, 0},
      // An empty origin component reads as 1.
      {"a,b,c;,0,0", Mat::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    qs::Set_String_Error("earlier");
    Mat m;
    Vec o = vec(9, 9, 9);
    qs::Parse_Setting_Text(c.text, m, o);
    EXPECT_FALSE(qs::Error_Flag);
    EXPECT_EQ(qs::Error_Message, plat::blank(150));
    expect_rows(m, c.m);
    expect_vec(o, c.o1, c.o2, c.o3);
  }

  // Other code letters and separator.
  Mat m;
  Vec o;
  // The fourth code character replaces the semicolon as the separator between basis and origin.
  qs::Parse_Setting_Text("x+y,-x+y,z|0,0,1/2", m, o, std::array<char, 4>{'x', 'y', 'z', '|'});
  EXPECT_FALSE(qs::Error_Flag);
  expect_rows(m, Mat::from_rows({{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}}));
  expect_vec(o, 0, 0, 0.5f);
}

TEST(SettingText, Failures) {
  // The value 7 marks elements that a failed call must leave alone.
  const Mat untouched = Mat::from_rows({{7, 7, 7}, {7, 7, 7}, {7, 7, 7}});

  // No separator: nothing is written.
  Mat m = untouched;
  Vec o = vec(7, 7, 7);
  qs::Parse_Setting_Text("a,b,c", m, o);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(qs::Error_Message,
            msg(" No appropriate separator (;) is present in the input string:a,b,c"));
  expect_rows(m, untouched);
  expect_vec(o, 7, 7, 7);

  // An origin without two commas: the basis is read, the origin is not.
  qs::Parse_Setting_Text("a,b,c;0,0", m, o);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(qs::Error_Message, msg(" Bad origin setting...: 0,0"));
  expect_rows(m, Mat::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
  expect_vec(o, 7, 7, 7);
  qs::Parse_Setting_Text("a,b,c;", m, o);
  EXPECT_EQ(qs::Error_Message, msg(" Bad origin setting...: "));

  // A bad basis: the origin is still read, and both messages are kept.
  qs::Parse_Setting_Text("a+a,b,c;0,0,1/2", m, o);
  EXPECT_TRUE(qs::Error_Flag);
  // The messages are nested: the text for "a+a" gets the matrix prefix, then the origin prefix,
  // and the origin text follows after the double colon. Row 1 still holds the 1 read from "a+a".
  EXPECT_EQ(qs::Error_Message,
            msg(" Bad origing setting...:  Bad matrix setting...:  The provided symbol is "
                "illegal: a+a :: 0,0,1/2"));
  expect_rows(m, Mat::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
  expect_vec(o, 0, 0, 0.5f);

  // A bad origin component.
  qs::Parse_Setting_Text("a,b,c;q,0,1/0", m, o);
  EXPECT_TRUE(qs::Error_Flag);
  // Both q and 1/0 fail, but the message names only the later one, the denominator 0.
  EXPECT_EQ(qs::Error_Message,
            msg(" Bad origing setting...:  The provided symbol is illegal: 0 :: q,0,1/0"));
  // Failed components are set to 0: the third held 0.5 from the call before.
  expect_vec(o, 0, 0, 0);
}

}  // namespace strings_fractions_test
