/*
 * Feeds short literal lines to the routines that split text into words, read numbers with or
 * without deviations, write a value with its deviation and add up format widths, and compares what
 * they leave in their output arguments. Texts have a fixed length that the routines keep, so
 * expected strings are padded to the size of the variable under test. Failures are reported
 * through Error_Flag and Error_Message, which all tests share; some therefore set or clear that
 * state before a call, and others rely on the called reader to clear it. Arrays and counts start
 * with marker values, so an output that was not written shows up.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/math/strings_state.h"

// The names of this file, apart from those of the tests compiled with it.
namespace strings_numbers_test {

namespace qs = quarzel::strings;

namespace {

// Error_Message is compared whole, at its length of 150 characters, so an expected message has to
// be padded to that length first.
std::string msg(std::string_view m) { return plat::fixed(m, 150); }

// The trailing blank is lost in the padding done by msg, so it makes no difference to the
// comparison.
const char* const NOT_A_NUMBER = "The variable cannot be computed as a number in GETNUM ";
// GETNUM also gives this message for a sign or a point in the wrong place, such as "--5", "4 1-2"
// and "1E2.5", not just for long numbers.
const char* const DIGIT_LIMITS = "Limits of digit variable exceeded in GETNUM";

// Arrays of extent n filled with a marker, so that zeroing shows.
plat::FArray<float, 1> reals_of(long n) {
  plat::FArray<float, 1> a(n);
  a.fill(-7.0f);
  return a;
}
plat::FArray<int, 1> ints_of(long n) {
  plat::FArray<int, 1> a(n);
  a.fill(-7);
  return a;
}

}  // namespace

// ---------------------------------------------------------------- Cut_First_Word

TEST(CutFirstWord, SplitsLeftAdjustsAndReportsLengths) {
  // The line has two leading blanks, which are dropped with the word. What is left, "beta  gamma",
  // counts 4 + 2 + 5 = 11 characters including the inner blanks, and the line itself stays 20
  // long.
  std::string line = plat::fixed("  alpha beta  gamma", 20);
  std::string word = plat::blank(10);
  int rest = -1, wl = -1;
  qs::Cut_First_Word(line, &rest, &word, &wl);
  EXPECT_EQ(word, plat::fixed("alpha", 10));
  EXPECT_EQ(wl, 5);
  EXPECT_EQ(line, plat::fixed("beta  gamma", 20));
  EXPECT_EQ(rest, 11);

  // A word argument shorter than the word: cut, but the length is the full one.
  std::string small = plat::blank(3);
  line = plat::fixed("abcdef gh", 12);
  qs::Cut_First_Word(line, &rest, &small, &wl);
  EXPECT_EQ(small, "abc");
  EXPECT_EQ(wl, 6);
  EXPECT_EQ(line, plat::fixed("gh", 12));
  EXPECT_EQ(rest, 2);

  // Outputs may be absent.
  qs::Cut_First_Word(line);
  // The line held just "gh" after the previous call, so cutting that last word leaves it blank.
  EXPECT_TRUE(plat::is_blank(line));
}

TEST(CutFirstWord, BlankLineWordFillingTheLineAndOneCharacterLine) {
  // The three letters must be overwritten with blanks when no word is found; keeping "old" would
  // look like a word that was read.
  std::string word = "old";
  int rest = 9, wl = 9;
  std::string line = plat::blank(6);
  qs::Cut_First_Word(line, &rest, &word, &wl);
  EXPECT_EQ(rest, 0);
  EXPECT_EQ(wl, 0);
  EXPECT_EQ(word, "   ");
  EXPECT_EQ(line, plat::blank(6));

  // No blank follows the word here, so its end is the end of the line. The line must come back as
  // six blanks, not as an empty string.
  line = "abcdef";
  word = plat::blank(8);
  qs::Cut_First_Word(line, &rest, &word, &wl);
  EXPECT_EQ(word, "abcdef  ");
  EXPECT_EQ(wl, 6);
  EXPECT_EQ(rest, 0);
  EXPECT_EQ(line, plat::blank(6));

  // The smallest line that holds a word: nothing remains after it, yet the line keeps its length
  // of one.
  line = "x";
  qs::Cut_First_Word(line, &rest, &word, &wl);
  EXPECT_EQ(word, plat::fixed("x", 8));
  EXPECT_EQ(wl, 1);
  EXPECT_EQ(line, " ");
}

// ---------------------------------------------------------------------- GETNUM

TEST(Getnum, ReadsRealsAndTruncatedIntegerParts) {
  // Six places for four numbers: places 5 and 6 must change from the marker to 0, because GETNUM
  // clears the part of the arrays it does not fill.
  auto r = reals_of(6);
  auto n = ints_of(6);
  int count = -1;
  qs::GETNUM("12 -3.5 1.5e2 1E-2", r, n, count);
  EXPECT_FALSE(qs::Error_Flag);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(r(1), 12.0f);
  EXPECT_EQ(r(2), -3.5f);
  EXPECT_EQ(r(3), 150.0f);
  EXPECT_EQ(r(4), 0.01f);
  EXPECT_EQ(n(1), 12);
  EXPECT_EQ(n(2), -3);
  EXPECT_EQ(n(3), 1);
  EXPECT_EQ(n(4), 1);  // the exponent does not act on the integer
  EXPECT_EQ(r(5), 0.0f);
  EXPECT_EQ(n(6), 0);
}

TEST(Getnum, SingleWords) {
  struct Case {
    const char* line;
    float real;
    int integer;
  };
  // A word made of just a sign, a point or an exponent still counts as one number with value 0 and
  // raises no error. The two 32-bit limits are both accepted; the negative one has no positive
  // counterpart in an int, so it is a case of its own.
  const Case cases[] = {
      {"1.0E+05", 100000.0f, 1},   {"1.2.3", 1.23f, 1},  // a second point is ignored
      {"-", 0.0f, 0},              {".", 0.0f, 0},     {"-E3", 0.0f, 0},
      {"-0.75", -0.75f, 0},        {"2147483647", 2147483647.0f, 2147483647},
      {"-2147483648", -2147483648.0f, std::numeric_limits<int>::min()},
      {"3.99", 3.99f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto r = reals_of(2);
    auto n = ints_of(2);
    int count = 0;
    qs::GETNUM(c.line, r, n, count);
    EXPECT_FALSE(qs::Error_Flag);
    ASSERT_EQ(count, 1);
    EXPECT_FLOAT_EQ(r(1), c.real);
    EXPECT_EQ(n(1), c.integer);
  }
}

TEST(Getnum, BlankLineGivesNothingAndClearsEarlierError) {
  // The error set here has to disappear although the line holds no word, so GETNUM clears the
  // state even when there is nothing to read.
  qs::Set_String_Error("earlier");
  auto r = reals_of(3);
  auto n = ints_of(3);
  int count = 5;
  qs::GETNUM("      ", r, n, count);
  EXPECT_FALSE(qs::Error_Flag);
  EXPECT_EQ(qs::Error_Message, plat::blank(150));
  EXPECT_EQ(count, 0);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(r(i), 0.0f);
    EXPECT_EQ(n(i), 0);
  }
}

TEST(Getnum, BadWordsStopWithTheirMessageKeepingEarlierNumbers) {
  struct Case {
    const char* line;
    int count;
    const char* message;
  };
  // The count is the number of words read before the bad one: "2.5 ABC" gives 1. A leading "+" is
  // refused, and a comma does not separate numbers, so "2,3" is one bad word.
  const Case cases[] = {
      {"2.5 ABC", 1, NOT_A_NUMBER},
      {"+1.5", 0, NOT_A_NUMBER},
      {"1 2,3", 1, NOT_A_NUMBER},
      {"--5", 0, DIGIT_LIMITS},
      {"4 1-2", 1, DIGIT_LIMITS},
      {"1E2.5", 0, DIGIT_LIMITS},
      // Integer parts beyond the 32-bit range.
      {"7 2147483648", 1, "Integer part beyond the 32-bit range in GETNUM"},
      {"-2147483649", 0, "Integer part beyond the 32-bit range in GETNUM"},
      {"123456789012345678901234567890.5", 0, "Integer part beyond the 32-bit range in GETNUM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto r = reals_of(4);
    auto n = ints_of(4);
    int count = -1;
    qs::GETNUM(c.line, r, n, count);
    EXPECT_TRUE(qs::Error_Flag);
    EXPECT_EQ(qs::Error_Message, msg(c.message));
    EXPECT_EQ(count, c.count);
    // With a count of 1 the first number must survive the failure, while the place meant for the
    // bad word, count + 1, stays 0.
    if (c.count == 1) {
      EXPECT_NE(r(1), 0.0f);
    }
    EXPECT_EQ(r(c.count + 1), 0.0f);
  }
}

TEST(Getnum, StopsAtTheSmallerArrayExtent) {
  // The arrays differ in size on purpose: with 3 reals and 2 integers the limit is 2, so the third
  // word raises the error and r(3) stays 0 although the real array has room for it.
  auto r = reals_of(3);
  auto n = ints_of(2);
  int count = 0;
  qs::GETNUM("1 2 3 4", r, n, count);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(qs::Error_Message, msg("Dimension of the arrays exceeded in GETNUM"));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(r(1), 1.0f);
  EXPECT_EQ(r(2), 2.0f);
  EXPECT_EQ(r(3), 0.0f);
  EXPECT_EQ(n(2), 2);

  // Exactly as many numbers as places is no error.
  qs::GETNUM("5 6", r, n, count);
  // This also shows that the error left by the previous call was cleared by the new one.
  EXPECT_FALSE(qs::Error_Flag);
  EXPECT_EQ(count, 2);
}

TEST(Getnum, FillsFromTheFirstElementWhateverTheLowerBound) {
  // With bounds 0 to 2 the first number belongs at index 0 and the second at index 1; code that
  // indexed from 1 would put the 4 into r(1).
  plat::FArray<float, 1> r({plat::Bounds{0, 2}});
  plat::FArray<int, 1> n({plat::Bounds{0, 2}});
  int count = 0;
  qs::GETNUM("4 5", r, n, count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(r(0), 4.0f);
  EXPECT_EQ(n(1), 5);
  EXPECT_EQ(r(2), 0.0f);
}

TEST(Getnum, ExponentsBeyondTheRealRange) {
  auto r = reals_of(3);
  auto n = ints_of(3);
  int count = 0;
  // A float ends near 3.4E38, and its smallest positive value is about 1.4E-45, so the first word
  // becomes infinity and the second 0. The third exponent does not even fit a 32-bit integer, and
  // still must give infinity without an error.
  qs::GETNUM("1E50 1E-50 2E123456789012", r, n, count);
  EXPECT_FALSE(qs::Error_Flag);
  ASSERT_EQ(count, 3);
  EXPECT_TRUE(std::isinf(r(1)));
  EXPECT_EQ(r(2), 0.0f);
  EXPECT_TRUE(std::isinf(r(3)));
}

// Each digit is added at its place value in single precision, so a word
// with many digits can end some units in the last place away from the
// nearest real of its decimal value.  The bit patterns below were worked
// out digit by digit in float32 arithmetic with numpy.
TEST(Getnum, SumsTheDigitsInSinglePrecision) {
  struct Case {
    const char* word;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {"3.14159265", 0x40490FD9u},  // nearest real: 0x40490FDB
      {"9.87654321", 0x411E0651u},  // 0x411E0652
      {"5.4321", 0x40ADD3C4u},      // 0x40ADD3C3
      {"0.71073", 0x3F35F266u},     // 0x3F35F267
      {"7.77E-5", 0x38A2F2DEu},     // 0x38A2F2DF
      {"-0.000123", 0xB900F98Fu},   // 0xB900F990
      {"123.456", 0x42F6E979u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    auto r = reals_of(1);
    auto n = ints_of(1);
    int count = 0;
    qs::GETNUM(c.word, r, n, count);
    ASSERT_EQ(count, 1);
    // The bits are compared because EXPECT_FLOAT_EQ accepts a difference of up to 4 units in the
    // last place and would hide the deviations listed here. Reading the words with a correctly
    // rounding conversion would fail on the entries whose nearest real is noted as different.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(r(1)), c.bits);
  }
}

// --------------------------------------------------------- Split_Quoted_Words

namespace {
// The length given here is the element length, which decides where Split_Quoted_Words cuts a long
// word.
plat::FArray<std::string, 1> dire(long n, std::size_t len) {
  plat::FArray<std::string, 1> d({plat::Bounds{1, n}}, plat::blank(len));
  return d;
}
}  // namespace

TEST(SplitQuotedWords, QuotedGroupsAreOneWord) {
  auto d = dire(5, 8);
  int count = 0;
  qs::Split_Quoted_Words(R"(a "b c"  d)", d, count);
  EXPECT_FALSE(qs::Error_Flag);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(d(1), plat::fixed("a", 8));
  EXPECT_EQ(d(2), plat::fixed("b c", 8));
  EXPECT_EQ(d(3), plat::fixed("d", 8));

  // Leading blanks inside quotes stay; a quote inside a word is ordinary;
  // words are cut to the element length.
  qs::Split_Quoted_Words(R"("  x y" ab"c longwordhere)", d, count);
  // The quote in ab"c opens no group because it is not at the start of the word, so the blank
  // after the c still ends it.
  ASSERT_EQ(count, 3);
  EXPECT_EQ(d(1), plat::fixed("  x y", 8));
  EXPECT_EQ(d(2), plat::fixed("ab\"c", 8));
  EXPECT_EQ(d(3), "longword");
}

TEST(SplitQuotedWords, EmptyQuotesEndTheListAndUnbalancedQuotesFail) {
  auto d = dire(5, 8);
  int count = 0;
  // The empty group stops the reading without an error, so b and c are never stored; a group of
  // blanks does the same in the next call.
  qs::Split_Quoted_Words(R"(a "" b c)", d, count);
  EXPECT_FALSE(qs::Error_Flag);
  EXPECT_EQ(count, 1);
  qs::Split_Quoted_Words(R"(a "   " b c)", d, count);
  EXPECT_EQ(count, 1);

  // The word before the open quote is kept and counted, although the call fails.
  qs::Split_Quoted_Words(R"(a "b c)", d, count);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(qs::Error_Message, msg("Non balanced quotes!"));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(d(1), plat::fixed("a", 8));
}

TEST(SplitQuotedWords, TooManyWordsForDire) {
  auto d = dire(2, 4);
  int count = 0;
  qs::Split_Quoted_Words("a b c d", d, count);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(qs::Error_Message, msg("Dimension of DIRE exceeded"));
  // The count goes one past the extent: the third word is counted but has no place. After this
  // error the count must not be used as the number of stored words; d(2) is the last valid one.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(d(1), "a   ");
  EXPECT_EQ(d(2), "b   ");
}

// ------------------------------------------------------- Read_Values_With_Esd

TEST(ReadValuesWithEsd, DeviationsInUnitsOfTheLastDecimal) {
  auto v = reals_of(5);
  auto s = reals_of(5);
  int count = 0;
  // The deviation is scaled by the decimals of its value: 1.234(5) has three, giving 5 x 0.001 =
  // 0.005, and -0.51(12) has two, giving 12 x 0.01 = 0.12. A value without parentheses gets 0.
  qs::Read_Values_With_Esd("1.234(5) 2.0 -0.51(12) ! note", v, s, count);
  EXPECT_FALSE(qs::Error_Flag);
  ASSERT_EQ(count, 3);
  EXPECT_FLOAT_EQ(v(1), 1.234f);
  EXPECT_FLOAT_EQ(v(2), 2.0f);
  EXPECT_FLOAT_EQ(v(3), -0.51f);
  EXPECT_FLOAT_EQ(s(1), 0.005f);
  EXPECT_EQ(s(2), 0.0f);
  EXPECT_FLOAT_EQ(s(3), 0.12f);
  EXPECT_EQ(v(4), 0.0f);
  EXPECT_EQ(s(5), 0.0f);

  // Without a point the deviation is taken as written; text after ")" is
  // ignored; "#" also starts a comment.
  qs::Read_Values_With_Esd("  12.3(15) 123(4) 7.25(3)x # 9", v, s, count);
  EXPECT_FALSE(qs::Error_Flag);
  ASSERT_EQ(count, 3);
  EXPECT_FLOAT_EQ(s(1), 1.5f);
  EXPECT_FLOAT_EQ(v(2), 123.0f);
  EXPECT_FLOAT_EQ(s(2), 4.0f);
  EXPECT_FLOAT_EQ(v(3), 7.25f);
  EXPECT_FLOAT_EQ(s(3), 0.03f);
}

TEST(ReadValuesWithEsd, Failures) {
  struct Case {
    const char* line;
    const char* message;  // nullptr: no error
    int count;
    float first;
  };
  // A blank line is an error, but a line holding just a comment is not. The count also shows how
  // far a word got: "1.5(x)" has its value stored and counted before the deviation fails, whereas
  // "1.2(3" fails on its parentheses before any value is stored.
  const Case cases[] = {
      {"   ", "Blank line", 0, 0.0f},
      {"! only a comment", nullptr, 0, 0.0f},
      {"1.2(3", "Wrong format using Standard values", 0, 0.0f},
      {"4 1.2)3(", "Wrong format using Standard values", 1, 4.0f},
      {"1.5(x)", "Bad format", 1, 1.5f},
      {"1.5()", "Bad format", 1, 1.5f},
      {"(5)", "Bad format", 0, 0.0f},
      {"2 abc", "Bad format", 1, 2.0f},
      // "!" comes first: the "#" stays in the text and fails.
      {"1 # x ! y", "Bad format", 1, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto v = reals_of(4);
    auto s = reals_of(4);
    int count = -1;
    qs::Read_Values_With_Esd(c.line, v, s, count);
    // The state is not cleared between the cases, so the comment line, which follows the failing
    // blank line, passes only if the call clears the flag itself.
    EXPECT_EQ(qs::Error_Flag, c.message != nullptr);
    if (c.message) {
      EXPECT_EQ(qs::Error_Message, msg(c.message));
    }
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(v(1), c.first);
  }
}

TEST(ReadValuesWithEsd, StopsAtTheArrayExtent) {
  auto v = reals_of(2);
  auto s = reals_of(2);
  int count = 0;
  qs::Read_Values_With_Esd("1(1) 2(2) 3(3)", v, s, count);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(qs::Error_Message, msg("Dimension of the arrays exceeded in Read_Values_With_Esd"));
  // Unlike Split_Quoted_Words, this reader leaves the count at the extent, so both counted places
  // hold numbers.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(v(2), 2.0f);
  EXPECT_EQ(s(2), 2.0f);
}

// -------------------------------------------------------- Value_Esd_To_String

TEST(ValueEsdToString, WithoutDeviation) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    float dev;
    const char* text;
  };
  // A value that is not negative gets a leading blank; a minus sign takes room from the digits, so
  // 5 gives five decimals and -5 four. 1234567 still fits as written, while one more digit changes
  // to the exponent form. Infinity loses its sign.
  const Case cases[] = {
      {5.0f, 0.0f, " 5.00000"},
      {-5.0f, 0.0f, "-5.0000"},
      {123.4f, 0.0f, " 123.400"},
      {1234567.0f, 0.0f, " 1234567."},
      {0.0f, 0.0f, " 0.00000"},
      {12345678.0f, 0.0f, " 0.12E+08"},
      {-12345678.0f, 0.0f, "-0.1E+08"},
      {std::nanf(""), 0.0f, " NaN"},
      {inf, 0.0f, " INF"},
      {-inf, 0.0f, " INF"},
      {5.0f, 5.0E-8f, " 5.00000"},  // below 1.0E-7 the deviation is absent
      // Deviations that give no digits: treated as absent.
      {5.0f, std::nanf(""), " 5.00000"},
      {5.0f, inf, " 5.00000"},
      {5.0f, 3.0E9f, " 5.00000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string t = plat::blank(20);
    qs::Value_Esd_To_String(c.value, c.dev, t);
    EXPECT_EQ(t, plat::fixed(c.text, 20));
  }
}

TEST(ValueEsdToString, WithDeviation) {
  struct Case {
    float value;
    float dev;
    const char* text;
  };
  // The deviation is written in units of the last decimal shown: 0.0023 is 2 units of the third
  // decimal, and 1.23456 is rounded to 1.235 to match. One that starts with 1 keeps two digits, so
  // 0.0015 gives 15 units of the fourth decimal. Rounding can add a digit: 0.0096 becomes 10 units
  // of the third. Decimals stop at the units, so 25 is written whole beside 1234.
  const Case cases[] = {
      {1.23456f, 0.0023f, " 1.235(2)"},
      {-12.5f, 1.5f, "-12.5(15)"},
      {1234.4f, 25.0f, " 1234(25)"},
      {2.0f, 0.0199f, " 2.000(20)"},
      {1.0f, 0.0096f, " 1.000(10)"},
      {1.0f, 0.0015f, " 1.0000(15)"},
      {-0.3f, 0.2f, "-0.3(2)"},
      // The free-format width keeps large values out of asterisks.
      {123456.7f, 0.5f, " 123456.7(5)"},
      // The sign of the deviation does not count (and must not hang).
      {1.23456f, -0.0023f, " 1.235(2)"},
      {-12.5f, -1.5f, "-12.5(15)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string t = plat::blank(20);
    qs::Value_Esd_To_String(c.value, c.dev, t);
    EXPECT_EQ(t, plat::fixed(c.text, 20));
  }
}

TEST(ValueEsdToString, ShortTexts) {
  // No room for the digits: the value gives up its last character.
  std::string t = plat::blank(7);
  // The full result, " 1.235(2)", needs nine characters. With seven, the parentheses stay, but the
  // deviation digit and the last digit of the value are gone.
  qs::Value_Esd_To_String(1.23456f, 0.0023f, t);
  EXPECT_EQ(t, " 1.23()");
  // The leading blank comes after the room test: the result is cut.
  t = plat::blank(8);
  // "1.235(2)" is exactly eight characters and passes the room test; the blank put before it makes
  // nine, so the closing parenthesis falls off.
  qs::Value_Esd_To_String(1.23456f, 0.0023f, t);
  EXPECT_EQ(t, " 1.235(2");
  // The error state is not touched.
  qs::Set_String_Error("kept");
  qs::Value_Esd_To_String(1.0f, 0.1f, t);
  // The flag set just before must still be there, so a caller cannot take it as the outcome of
  // this conversion.
  EXPECT_TRUE(qs::Error_Flag);
}

// --------------------------------------------------------- NumCol_from_NumFmt

TEST(NumColFromNumFmt, SumsFieldWidths) {
  struct Case {
    const char* format;
    int columns;
  };
  // Each field adds its repeat count times its width: 3 x 4 + 2 x 8 + 1 + 6 = 35 for the first
  // format. X takes its number on either side, so 1X adds 1 and X3 adds 3. Blanks and lower case
  // are accepted.
  const Case cases[] = {
      {"(3I4,2F8.2,1X,F6.1)", 35},
      {"(2I4,X3)", 11},
      {"  ( 2 f 8 . 2 , i5 )", 21},
      {"(2E12.4,G10.3)", 34},
      {"(I3,X)", 3},  // a width that cannot be read adds nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    int columns = -1;
    qs::Clear_String_Error();
    qs::NumCol_from_NumFmt(c.format, columns);
    EXPECT_FALSE(qs::Error_Flag);
    EXPECT_EQ(columns, c.columns);
  }
}

TEST(NumColFromNumFmt, IllegalFormats) {
  // A total of 0 is illegal, which is why "(X)" fails although "(I3,X)" passes. In the last format
  // each field is 99999 x 9999 = 999890001 columns; two still fit a 32-bit integer, and the third
  // takes the sum to 2999670003.
  const char* const cases[] = {
      "(A10,F8.2)", "(I5,A3)", "()", "(X)",
      "(99999F9999,99999F9999,99999F9999)",  // beyond the 32-bit range
  };
  for (const char* f : cases) {
    SCOPED_TRACE(f);
    // The -1 shows that a failing call sets the result to 0 and does not just leave it alone.
    int columns = -1;
    qs::Clear_String_Error();
    qs::NumCol_from_NumFmt(f, columns);
    EXPECT_TRUE(qs::Error_Flag);
    EXPECT_EQ(qs::Error_Message,
              msg("Illegal format string passed to subroutine:  NumCol_from_NumFmt"));
    EXPECT_EQ(columns, 0);
  }
}

}  // namespace strings_numbers_test
