/*
 * Checks the text helpers for case, blanks, lists, substrings, replacement and number formatting,
 * then the ones that look for a free unit and read files. Most expected strings include trailing
 * blanks, because the helpers work on texts of fixed length and the exact length is part of the
 * result. The file tests write their own input into the test binary directory. Units are shared by
 * the whole process, so each test has to leave them closed; the search for a free unit expects to
 * get unit 1 first.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_state.h"
#include "quarzel/math/strings_text.h"

// The names of this file, apart from those of the tests compiled with it.
namespace strings_text_test {

namespace qs = quarzel::strings;

namespace {

// Each element gets the same given length, which matters because Same_Text_Lists treats lists with
// different element lengths as different.
plat::FArray<std::string, 1> texts(std::initializer_list<const char*> items, std::size_t length) {
  plat::FArray<std::string, 1> a(static_cast<int>(items.size()));
  int i = 1;
  for (const char* s : items) a(i++) = plat::fixed(s, length);
  return a;
}

std::string temp_file(const char* name) {
  return std::string(DALVERIN_TEST_BINARY_DIR) + "/" + name;
}

void write_file(const std::string& path, const std::string& content) {
  // Binary mode keeps the line ends as given, which the test with "\r\n" depends on. The stream
  // closes when the function returns, so the content is complete before a reader opens the file.
  std::ofstream out(path, std::ios::binary);
  out << content;
}

}  // namespace

TEST(TextUtilities, CaseConversionTouchesOnlyAsciiLetters) {
  EXPECT_EQ(qs::Uppercase_Copy("x+1/2"), "X+1/2");
  EXPECT_EQ(qs::Lowercase_Copy("P 21/C  "), "p 21/c  ");
  // The bytes above 0x7F must pass unchanged, whether or not they form valid UTF-8. The brace
  // follows "z" directly in ASCII, so it catches a range test that goes one too far.
  const std::string accented = "\xC3\xA9t\xE9 z{";
  EXPECT_EQ(qs::Uppercase_Copy(accented), "\xC3\xA9T\xE9 Z{");
  std::string t = "Fm-3m ab";
  qs::Upper_Case(t);
  EXPECT_EQ(t, "FM-3M AB");
  qs::Lower_Case(t);
  EXPECT_EQ(t, "fm-3m ab");
}

TEST(TextUtilities, RemoveBlanks) {
  const std::string r = qs::Remove_Blanks(plat::fixed("P 21/c", 10));
  // The result keeps the trimmed length of the input, 6: five characters remain and one blank
  // fills the end.
  EXPECT_EQ(r, "P21/c ");
  EXPECT_EQ(qs::Remove_Blanks("    "), "");
}

TEST(TextUtilities, SameTextLists) {
  // The lists aa and ab show that the order of the arguments matters: every text of the first list
  // has to occur in the second, but not the reverse.
  const auto ab = texts({"a", "b"}, 4);
  const auto aa = texts({"a", "a"}, 4);
  const auto abc = texts({"a", "b", "c"}, 4);
  EXPECT_FALSE(qs::Same_Text_Lists(ab, 2, abc, 3));  // counts differ
  EXPECT_TRUE(qs::Same_Text_Lists(ab, 0, abc, 0));   // empty lists
  EXPECT_TRUE(qs::Same_Text_Lists(aa, 2, ab, 2));    // not matched one to one
  EXPECT_FALSE(qs::Same_Text_Lists(ab, 2, aa, 2));   // b is missing
  EXPECT_TRUE(qs::Same_Text_Lists(texts({"x", "y"}, 4), 2, texts({"y", "x"}, 4), 2));
  EXPECT_FALSE(qs::Same_Text_Lists(ab, 2, texts({"a", "b"}, 6), 2));  // element lengths
  EXPECT_TRUE(qs::Same_Text_Lists(ab, 5, ab, 5));  // count beyond the arrays: no fault
}

TEST(TextUtilities, SubstringCountsAndPositions) {
  // Counting moves past each match, so "aaaa" holds "aa" twice; Substring_Positions below moves on
  // by one character and finds it at 1, 2 and 3.
  EXPECT_EQ(qs::Count_Substring("aaaa", "aa"), 2);
  EXPECT_EQ(qs::Count_Substring("x y x  ", "x "), 2);  // the substring is trimmed
  EXPECT_EQ(qs::Count_Substring("abc", "   "), 0);

  plat::FArray<int, 1> pos(5);
  int n = -1;
  qs::Substring_Positions("aaaa", "aa", pos, n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(pos(1), 1);
  EXPECT_EQ(pos(2), 2);
  EXPECT_EQ(pos(3), 3);
  qs::Substring_Positions("      ", "a", pos, n);
  EXPECT_EQ(n, 0);
  plat::FArray<int, 1> small(2);
  qs::Substring_Positions("aaaa", "a", small, n);  // stops at the array's extent
  EXPECT_EQ(n, 2);
  EXPECT_EQ(small(2), 2);

  // The result is filled up to the trimmed length of the text, here 5. Without a match the trimmed
  // text comes back whole.
  EXPECT_EQ(qs::Text_Before_Last("a.b.c", "."), "a.b  ");
  EXPECT_EQ(qs::Text_Before_Last("abc  ", "x"), "abc");
  EXPECT_EQ(qs::Text_Before_Last("a::b::c", "::"), "a::b   ");
}

TEST(TextUtilities, DelimitedFieldPositions) {
  plat::FArray<int, 1> pos(10);
  int n = -1;
  // The comma at position 5 lies inside the quotes and is skipped, leaving those at 2 and 8.
  qs::Delimited_Field_Positions("1,\"a,b\",2", ",", pos, n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(pos(1), 2);
  EXPECT_EQ(pos(2), 8);
  // With a blank as delimiter each single blank counts, at 2, 4 and 5, but the ones after the last
  // word do not.
  qs::Delimited_Field_Positions("a b  c    ", " ", pos, n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(pos(1), 2);
  EXPECT_EQ(pos(3), 5);
  qs::Delimited_Field_Positions("a \"b c", " ", pos, n);  // quote open to the end
  EXPECT_EQ(n, 1);
  plat::FArray<int, 1> small(1);
  qs::Delimited_Field_Positions("a,b,c", ",", small, n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(small(1), 2);
}

TEST(TextUtilities, ReplaceSubstring) {
  struct Case {
    const char* text;
    std::size_t length;
    const char* old_text;
    const char* new_text;
    const char* result;
  };
  const Case cases[] = {
      {"the cat sat", 12, "at", "og", "the cog sog "},
      {"aXbXc", 5, "X", "YY", "aYYbY"},                    // cut at the text's length
      {"a b c", 10, "b", "bb", "a bb c    "},              // new contains old
      {"x1x", 8, "x", "[x]", "[x]1[x] "},
      {"P 21 c", 10, "  ", "_", "P 21 c    "},              // no double blank inside
      {"P 21 c", 10, " ", "_", "P_21_c    "},              // blank old: only inside
      {"P 21 c", 10, " ", "", "P21c      "},
      {"a  b", 6, "  ", "", "ab    "},
      {"a", 3, "a ", "a", "a  "},                          // would never change again
      {"abc", 4, "", "x", "abc "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / '" + c.old_text + "' -> '" + c.new_text + "'");
    std::string text = plat::fixed(c.text, c.length);
    // The text never changes its length: a longer replacement pushes characters off the end, and a
    // shorter one is filled up with blanks.
    std::string warning(80, 'w');
    // The warning starts full of letters, so the check below proves that it is blanked when there
    // is nothing to warn about.
    qs::Replace_Substring(text, c.old_text, c.new_text, warning);
    EXPECT_EQ(text, c.result);
    EXPECT_TRUE(plat::is_blank(warning));
  }

  // Occurrences more than 1024 columns apart give the warning.
  std::string text = "x" + std::string(1500, '.') + "x";
  std::string warning(80, ' ');
  qs::Replace_Substring(text, "x", "xy", warning);
  EXPECT_EQ(plat::trimmed(warning),
            " => Warning! ... string too long to be fetch into the splitted_string");
}

TEST(TextUtilities, RealToWidthText) {
  struct Case {
    float value;
    int width;
    const char* text;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The exponent form has w - s - 6 digits after the point, with s = 1 for a negative value: width
  // 8 gives 2 for 123456789, and width 10 gives 3 for its negative. Rounding may raise the
  // exponent: 999999 with one digit becomes .1E+07.
  const Case cases[] = {
      {12.5f, 8, " 12.5000"},
      {-3.2f, 8, " -3.2000"},
      {0.25f, 6, " 0.250"},
      {123456789.0f, 8, "0.12E+09"},
      {-123456789.0f, 10, "-0.123E+09"},
      // w - s - 6 = 0: one digit after the point, no room for a leading 0
      {123456.0f, 6, ".1E+06"},
      {999999.0f, 6, ".1E+07"},
      {-1234567.0f, 7, "-.1E+07"},
      {std::nanf(""), 6, "   NaN"},
      {-inf, 5, "  INF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string r = qs::Real_To_Width_Text(c.value, c.width);
    // The result has 40 characters whatever the width asked for.
    ASSERT_EQ(r.size(), 40u);
    EXPECT_EQ(r, plat::fixed(c.text, 40));
  }
}

TEST(TextUtilities, FreeLogicalUnit) {
  int unit = 0;
  qs::Free_Logical_Unit(unit);
  EXPECT_EQ(unit, 1);

  struct rlimit rl {};
  // Each connected scratch unit can hold a file descriptor, so a low process limit would make the
  // opens fail for reasons unrelated to the search.
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur < 600)
    GTEST_SKIP() << "too few file descriptors to connect every unit";
  std::vector<int> opened;
  plat::io::OpenSpec spec;
  spec.status = plat::io::Status::Scratch;
  for (int u = 1; u <= plat::io::MAX_UNIT; ++u) {
    // Units connected before the test are left out of the list, so the clean-up does not close
    // what was not opened here.
    if (plat::io::is_connected(u)) continue;
    ASSERT_EQ(plat::io::open(u, spec), 0) << u;
    opened.push_back(u);
  }
  qs::Free_Logical_Unit(unit);
  EXPECT_EQ(unit, -1);
  // Freeing a unit in the middle of the range shows that the search tests each unit and does not
  // just look at the ends.
  plat::io::close(opened[7]);
  qs::Free_Logical_Unit(unit);
  EXPECT_EQ(unit, opened[7]);
  for (int u : opened) plat::io::close(u);
}

TEST(TextUtilities, CountAndReadFileLines) {
  const std::string path = temp_file("strings_text_lines.txt");
  write_file(path, "  first\n\nthird line\n  END of data\nafter\n");

  qs::Clear_String_Error();
  int n = -1;
  // Counting the lines of a missing file gives 0 without an error, whereas Read_File_Lines below
  // reports it.
  qs::Count_File_Lines(temp_file("no_such_file.txt"), n);
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(qs::Error_Flag);

  qs::Count_File_Lines(path, n);
  EXPECT_EQ(n, 5);  // the blank line counts
  // Trailing blanks of the path and of the stop word are ignored, as are the case and the leading
  // blanks of the line, so "  END of data" matches.
  qs::Count_File_Lines(path + "   ", n, std::string_view("end   "));
  EXPECT_EQ(n, 3);  // stops before "END of data"
  EXPECT_FALSE(plat::io::is_connected(1));

  plat::FArray<std::string, 1> lines(4);
  // The marks fix the element length at 8 and show that the fourth element, beyond the 3 lines
  // asked for, is not touched.
  for (int i = 1; i <= 4; ++i) lines(i) = std::string(8, '?');
  qs::Read_File_Lines(path, 3, lines);
  EXPECT_FALSE(qs::Error_Flag);
  EXPECT_EQ(lines(1), "  first ");  // leading blanks stay
  EXPECT_EQ(lines(2), "        ");
  EXPECT_EQ(lines(3), "third li");  // cut to the element's length
  EXPECT_EQ(lines(4), "????????");

  const std::string two = temp_file("strings_text_two.txt");
  write_file(two, "one\r\ntwo\r\n");
  qs::Read_File_Lines(two, 4, lines);
  EXPECT_EQ(lines(2), "two     ");  // Windows line ends read the same
  EXPECT_EQ(lines(3), "        ");  // beyond the end of the file: blank
  EXPECT_FALSE(plat::io::is_connected(1));

  const std::string missing = temp_file("no_such_file.txt");
  qs::Read_File_Lines(missing, 2, lines);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(qs::Error_Message, plat::fixed("The file " + missing + " does not exist ", 150));
}

}  // namespace strings_text_test
