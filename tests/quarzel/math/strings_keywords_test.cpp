#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "quarzel/math/strings_keywords.h"
#include "quarzel/math/strings_state.h"

// The names of this file, apart from those of the tests compiled with it.
namespace strings_keywords_test {

namespace qs = quarzel::strings;

namespace {

std::string msg(std::string_view m) { return plat::fixed(m, 150); }

// A structure file as the readers hold it: 40-character lines.
class KeywordLines : public ::testing::Test {
 protected:
  static constexpr std::size_t LEN = 40;

  void SetUp() override {
    const std::initializer_list<const char*> text = {
        "! cell 1 2 3",                          // 1: comment
        "Title  Some Mixed Text",                // 2
        "  CELL 0.71073 5.4 5.4 5.4 90 90 90",   // 3
        "# cell 9 9 9",                          // 4: comment with "#"
        "unitcell 5 6 7",                        // 5
        "_cell_length_a 5.4321(12)",             // 6
        "spgr P 21/c",                           // 7
        "cell",                                  // 8
        "Rngsl 1.0E-2  2.5E1",                   // 9
        "",                                      // 10
        "cell 1 2",                              // 11
    };
    lines.reshape({plat::Bounds{1, static_cast<long>(text.size())}}, plat::blank(LEN));
    long i = 1;
    for (const char* t : text) plat::assign(lines(i++), t);
    reals.resize(10);
    ints.resize(10);
    reals.fill(-1.0f);
    ints.fill(-1);
    qs::Clear_String_Error();
  }

  plat::FArray<std::string, 1> lines;
  plat::FArray<float, 1> reals;
  plat::FArray<int, 1> ints;
};

}  // namespace

TEST_F(KeywordLines, ValuesOfTheFirstMatchingLine) {
  int start = 1, count = -1;
  qs::Read_Keyword_Values(lines, start, 20, "cell", reals, ints, count);
  EXPECT_FALSE(qs::Error_Flag);
  EXPECT_EQ(start, 3);  // line 1 is a comment; the end line beyond the array is fine
  ASSERT_EQ(count, 7);
  EXPECT_FLOAT_EQ(reals(1), 0.71073f);
  EXPECT_FLOAT_EQ(reals(2), 5.4f);
  EXPECT_FLOAT_EQ(reals(7), 90.0f);
  EXPECT_EQ(ints(5), 90);
  EXPECT_EQ(reals(8), 0.0f);

  // The next occurrence from the line after: "#" is no comment by default,
  // so line 4 counts; with "#" as comment character it is skipped and the
  // keyword is found inside the longer word of line 5.
  start = 4;
  qs::Read_Keyword_Values(lines, start, 20, "cell", reals, ints, count);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(reals(1), 9.0f);
  start = 4;
  qs::Read_Keyword_Values(lines, start, 20, "cell", reals, ints, count, "#");
  EXPECT_EQ(start, 5);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(reals(1), 5.0f);
  EXPECT_EQ(reals(3), 7.0f);
}

TEST_F(KeywordLines, NothingFound) {
  struct Case {
    int start, end;
    const char* key;
  };
  const Case cases[] = {
      {5, 4, "cell"},     // start beyond the end line
      {12, 30, "cell"},   // start beyond the stored lines
      {1, 2, "cell"},     // only comment and title lines searched
      {1, 11, "absent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    int start = c.start, count = -1;
    std::string text = "old text";
    qs::Set_String_Error("untouched");
    qs::Read_Keyword_Values(lines, start, c.end, c.key, reals, ints, count, "", &text);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(reals(1), 0.0f);
    EXPECT_EQ(ints(10), 0);
    EXPECT_EQ(text, plat::blank(8));
    EXPECT_TRUE(qs::Error_Flag);  // the search does not touch the error state
    EXPECT_EQ(qs::Error_Message, msg("untouched"));

    start = c.start;
    text = "old text";
    qs::Read_Keyword_String(lines, start, c.end, c.key, text);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(text, plat::blank(8));
  }

  // An empty array searches nothing.
  plat::FArray<std::string, 1> none;
  int start = 1;
  std::string text = plat::blank(10);
  qs::Read_Keyword_String(none, start, 10, "cell", text);
  EXPECT_EQ(start, 1);
}

TEST_F(KeywordLines, StartLineBelowOneSearchesFromTheFirstLine) {
  int start = -3, count = 0;
  qs::Read_Keyword_Values(lines, start, 20, "CELL", reals, ints, count);
  EXPECT_EQ(start, 3);
  EXPECT_EQ(count, 7);
}

TEST_F(KeywordLines, TextCaseAndLength) {
  int start = 1;
  std::string text = plat::blank(30);
  qs::Read_Keyword_String(lines, start, 11, "TITLE", text);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(text, plat::fixed("Some Mixed Text", 30));

  // Cut to the result's length.
  std::string small = plat::blank(6);
  start = 1;
  qs::Read_Keyword_String(lines, start, 11, "title", small);
  EXPECT_EQ(small, "Some M");

  // The values reader gives its text in lower case.
  int count = 0;
  start = 1;
  qs::Read_Keyword_Values(lines, start, 11, "rngsl", reals, ints, count, "", &text);
  EXPECT_FALSE(qs::Error_Flag);
  EXPECT_EQ(start, 9);
  EXPECT_EQ(text, plat::fixed("1.0e-2  2.5e1", 30));
  ASSERT_EQ(count, 2);
  EXPECT_FLOAT_EQ(reals(1), 0.01f);
  EXPECT_FLOAT_EQ(reals(2), 25.0f);
}

TEST_F(KeywordLines, ValuesThatFailLeaveTheStartLine) {
  int start = 1, count = -1;
  std::string text = plat::blank(20);
  qs::Read_Keyword_Values(lines, start, 11, "spgr", reals, ints, count, "", &text);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(qs::Error_Message, msg("The variable cannot be computed as a number in GETNUM "));
  EXPECT_EQ(start, 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(text, plat::fixed("p 21/c", 20));  // given whether or not the numbers failed
}

TEST_F(KeywordLines, StringValues) {
  int start = 1, count = -1;
  std::string text = plat::blank(20);
  qs::Read_Keyword_String_Values(lines, start, 11, "spgr", text, &reals, &ints, &count);
  EXPECT_EQ(text, plat::fixed("P 21/c", 20));
  EXPECT_EQ(start, 7);  // moved even though the numbers failed
  EXPECT_EQ(count, 0);
  EXPECT_EQ(reals(1), 0.0f);
  EXPECT_EQ(ints(1), 0);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(qs::Error_Message, msg("The variable cannot be computed as a number in GETNUM "));

  start = 10;
  qs::Read_Keyword_String_Values(lines, start, 11, "cell", text, &reals, &ints, &count);
  EXPECT_FALSE(qs::Error_Flag);
  EXPECT_EQ(start, 11);
  EXPECT_EQ(text, plat::fixed("1 2", 20));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ints(2), 2);

  // Without the count no numbers are read and the arrays are left alone.
  reals.fill(-1.0f);
  qs::Set_String_Error("untouched");
  start = 1;
  qs::Read_Keyword_String_Values(lines, start, 11, "spgr", text, &reals, &ints);
  EXPECT_EQ(start, 7);
  EXPECT_EQ(reals(1), -1.0f);
  EXPECT_EQ(qs::Error_Message, msg("untouched"));

  // The numbers are read from the text as stored: "1.0E-2  2.5E1" cut to
  // ten characters leaves "1.0E-2  2.", so the second number is 2, not 25.
  std::string cut = plat::blank(10);
  start = 1;
  qs::Read_Keyword_String_Values(lines, start, 11, "rngsl", cut, &reals, &ints, &count);
  EXPECT_FALSE(qs::Error_Flag);
  EXPECT_EQ(start, 9);
  EXPECT_EQ(cut, "1.0E-2  2.");
  ASSERT_EQ(count, 2);
  EXPECT_FLOAT_EQ(reals(1), 0.01f);
  EXPECT_EQ(reals(2), 2.0f);
  EXPECT_EQ(ints(2), 2);
}

TEST_F(KeywordLines, ValuesWithDeviations) {
  plat::FArray<float, 1> dev(4);
  int start = 1, count = -1;
  qs::Read_Keyword_Values_Esd(lines, start, 11, "_cell_length_a", reals, dev, count);
  EXPECT_FALSE(qs::Error_Flag);
  EXPECT_EQ(start, 6);
  ASSERT_EQ(count, 1);
  EXPECT_FLOAT_EQ(reals(1), 5.4321f);
  EXPECT_FLOAT_EQ(dev(1), 0.0012f);

  // A line holding only the keyword.
  start = 8;
  qs::Read_Keyword_Values_Esd(lines, start, 11, "cell", reals, dev, count);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(qs::Error_Message, msg("Blank line"));
  EXPECT_EQ(start, 8);
  EXPECT_EQ(count, 0);
}

}  // namespace strings_keywords_test
