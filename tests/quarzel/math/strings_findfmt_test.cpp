#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_findfmt.h"

// The names of this file, apart from those of the tests compiled with it.
namespace strings_findfmt_test {

namespace qs = quarzel::strings;

namespace {

struct Scanned {
  std::string format;  // without trailing blanks
  int code;
  std::string line;  // the line after the call
};

// FindFMT on a line held by the caller (channel 0).
Scanned scan(std::string_view descriptor, std::string_view text, std::size_t length = 120,
             std::size_t format_length = 120) {
  std::string line = plat::fixed(text, length);
  std::string format(format_length, ' ');
  qs::FindFMT(0, line, descriptor, format);
  return {std::string(plat::trimmed(format)), qs::Input_Error_Code, line};
}

std::string error_line(int i) { return std::string(plat::trimmed(qs::Input_Error_Lines.Line(i))); }

std::string data_file(const char* name) {
  return std::string(DALVERIN_TEST_DATA) + "/quarzel/math/data/" + name;
}

std::string temp_file(const char* name) {
  return std::string(DALVERIN_TEST_BINARY_DIR) + "/" + name;
}

std::vector<std::string> file_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string s; std::getline(in, s);) out.push_back(s);
  return out;
}

}  // namespace

TEST(FindFMT, FormatTextsOfAcceptedLines) {
  struct Case {
    const char* descriptor;
    std::string line;
    const char* format;
  };
  const std::string blanks104(104, ' ');
  const std::string blanks120(120, ' ');
  const Case cases[] = {
      {"3if", "ABC  12  3.5", "(a3,i4,f5.0)"},
      {"ff", "1.0-2.0", "(f3.0,f4.0)"},        // the minus opens the second field
      {"fi", "1.5E-3 7", "(f6.0,i2)"},         // the exponent's sign stays
      {"iii", "5 6", "(i1,i2,i1)"},            // the third lies beyond the text
      {"i", "5 6 7", "(i1)"},                  // the rest is ignored
      {"1i", "A5", "(a1,i1)"},                 // no separator test after column 1
      {"ii", "1 -2", "(i1,i3)"},
      {"i", "1e5", "(i3)"},                    // passes here, fails on decoding
      {"5", "  AB", "(tr2,a2)"},               // a given line is not shifted
      {"i3", "12 ABCD", "(i2,tr1,a3)"},        // the word is cut at three
      {"3i", "", "(a3,i1)"},                   // blank line, word first
      {"i5F", "7", "(i1,tr1,a5,f1.0)"},        // letters in either case
      {"cI", "x", "(a1,i1)"},
      {"i", blanks104 + "7", "(i105)"},
      {"5", blanks120 + "ABC", "(tr120,a3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.descriptor) + " on '" + c.line + "'");
    const Scanned r = scan(c.descriptor, c.line, 200);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.format, c.format);
  }
}

TEST(FindFMT, FieldErrorsPointAtTheOffendingColumn) {
  struct Case {
    const char* descriptor;
    const char* line;
    int code;
    int position;  // 0: no pointer line
  };
  const Case cases[] = {
      {"2i", "ABC 4", 10, 3},  // AB taken, C not separated
      {"i3i", "12 ABCD 5", 10, 7},
      {"i", "12.5", 3, 3},
      {"f", "1..2", 4, 3},
      {"f", "1EE2", 4, 3},
      {"f", "1E+-2", 4, 4},
      {"i", "e5", 5, 1},
      {"f", "e5", 11, 1},
      {"f", "1E+E", 11, 4},
      {"i", "+ 5", 12, 2},
      {"f", "1E+ 2", 12, 4},
      {"i", "-\t5", 12, 2},
      {"i", "abc", 7, 1},
      {"iii", "1 2 x4", 7, 5},
      {"q", "5", 6, 0},
      {"iq", "5 6", 6, 1},
      {"iiQ", "5", 6, 1},  // a bad letter among those beyond the text
      {"", "5", 1, 0},
      {"i", "", 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.descriptor) + " on '" + c.line + "'");
    qs::Reset_Format_Reader();
    const Scanned r = scan(c.descriptor, c.line);
    EXPECT_EQ(r.code, c.code);
    ASSERT_EQ(qs::Input_Error_Lines.Count, c.position > 0 ? 4 : 3);
    if (c.position > 1) {
      EXPECT_EQ(error_line(3), " " + std::string(c.position, '-') + "^");
    } else if (c.position == 1) {
      EXPECT_EQ(error_line(3), "   ^----");
    }
    EXPECT_EQ(error_line(qs::Input_Error_Lines.Count),
              " => Please check your input file at line:      1 !");
  }
}

TEST(FindFMT, ReportLinesOfANumericFieldError) {
  qs::Reset_Format_Reader();
  const Scanned r = scan("iii", "1 2 x4");
  EXPECT_EQ(r.code, 7);
  ASSERT_EQ(qs::Input_Error_Lines.Count, 4);
  EXPECT_EQ(error_line(1), " FindFMT: invalid character in a numeric field !");
  EXPECT_EQ(error_line(2), " '1 2 x4'");
  EXPECT_EQ(error_line(3), " -----^");
  EXPECT_EQ(error_line(4), " => Please check your input file at line:      1 !");
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(qs::Input_Error_Lines.Line(i).size(), 132u);
}

TEST(FindFMT, EmptyFieldIsReportedWithoutStaleLines) {
  // First an error with four lines, then an empty numeric field: its report
  // replaces the earlier one entirely.
  qs::Reset_Format_Reader(20);
  scan("iii", "1 2 x4");
  ASSERT_EQ(qs::Input_Error_Lines.Count, 4);
  const Scanned r = scan("i", "");
  EXPECT_EQ(r.code, 8);
  ASSERT_EQ(qs::Input_Error_Lines.Count, 3);
  EXPECT_EQ(error_line(1), " FindFMT: 0 character in current field !");
  EXPECT_EQ(error_line(2), " ' '");
  EXPECT_EQ(error_line(3), " => Please check your input file at line:     22 !");
  EXPECT_EQ(error_line(4), "");
  EXPECT_EQ(error_line(5), "");

  // Also after a clean reset, code 8 never comes without its lines.
  qs::Reset_Format_Reader();
  EXPECT_EQ(scan("f", "").code, 8);
  EXPECT_EQ(qs::Input_Error_Lines.Count, 3);
}

TEST(FindFMT, TabIsASeparatorWhereverItStands) {
  struct Case {
    const char* descriptor;
    const char* line;
    const char* format;
    int first;
    int second;
  };
  const Case cases[] = {
      {"ii", "\t-3\t4", "(i3,i2)", -3, 4},  // a tab before a sign
      {"ii", "1 \t2", "(i1,i3)", 1, 2},   // blank then tab before the number
      {"ii", "1\t\t2", "(i1,i3)", 1, 2},
      {"ii", "1\t2", "(i1,i2)", 1, 2},
      {"ii", "\t7\t8", "(i2,i2)", 7, 8},  // tab in column 1
      {"ii", "3 \t -4", "(i1,i5)", 3, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.descriptor) + " on '" + c.line + "'");
    const Scanned r = scan(c.descriptor, c.line);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.format, c.format);
    int a = -99, b = -99;
    EXPECT_EQ(qs::Decode_Format_Line(r.line, r.format, {&a, &b}), 0);
    EXPECT_EQ(a, c.first);
    EXPECT_EQ(b, c.second);
  }

  // Fields missing from the end of the line are counted.
  EXPECT_EQ(scan("iii", "5\t6").code, 0);
  EXPECT_EQ(qs::Missing_Field_Count, 1);
  EXPECT_EQ(scan("iii", "5 6 7").code, 0);
  EXPECT_EQ(qs::Missing_Field_Count, 0);

  // Words after a blank and a tab keep their text.
  const Scanned w = scan("21", "AB \tC");
  ASSERT_EQ(w.code, 0);
  EXPECT_EQ(w.format, "(a2,tr2,a1)");
  std::string first(2, ' '), second(1, ' ');
  EXPECT_EQ(qs::Decode_Format_Line(w.line, w.format, {&first, &second}), 0);
  EXPECT_EQ(first, "AB");
  EXPECT_EQ(second, "C");
}

TEST(FindFMT, TrailingCarriageReturnOfAGivenLineIsNotData) {
  const Scanned plain = scan("iii", "5 6");
  const Scanned cr = scan("iii", "5 6\r");
  EXPECT_EQ(cr.code, 0);
  EXPECT_EQ(cr.format, plain.format);
  EXPECT_EQ(cr.line, plain.line);
  int a = -1, b = -1, c = -1;
  EXPECT_EQ(qs::Decode_Format_Line(cr.line, cr.format, {&a, &b, &c}), 0);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 6);
  EXPECT_EQ(c, 0);

  const Scanned word = scan("5", "ABC\r");
  EXPECT_EQ(word.format, "(a3)");
  const Scanned real = scan("f", "2.5\r");
  EXPECT_EQ(real.code, 0);
  EXPECT_EQ(real.format, "(f3.0)");
}

TEST(FindFMT, FormatTextFull) {
  qs::Reset_Format_Reader();
  const Scanned r = scan("ii", "1 2", 120, 5);
  EXPECT_EQ(r.code, 9);
  EXPECT_EQ(error_line(1), " FindFMT: format string length exceeded !");
  EXPECT_EQ(error_line(3), " ---^");
}

TEST(FindFMT, DecodingByTheFormatText) {
  struct Case {
    const char* descriptor;
    const char* line;
    float x;
    int n;
  };
  // Each line holds a real and an integer.
  const Case cases[] = {
      {"fi", "1.5E-3 7", 1.5E-3f, 7},
      {"fi", "2.5D1 -3", 25.0f, -3},
      {"fi", "12  +4", 12.0f, 4},  // without a point the digits are the number
      {"fi", ".5", 0.5f, 0},
      {"fi", "-1.25e+2 10", -125.0f, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The line exactly as long as its text: the fields beyond it are blank.
    std::string line(c.line);
    std::string format(80, ' ');
    qs::FindFMT(0, line, c.descriptor, format);
    ASSERT_EQ(qs::Input_Error_Code, 0);
    float x = -9.0f;
    int n = -9;
    EXPECT_EQ(qs::Decode_Format_Line(line, format, {&x, &n}), 0);
    EXPECT_FLOAT_EQ(x, c.x);
    EXPECT_EQ(n, c.n);
  }

  const Scanned r = scan("3if", "ABC  12  3.5");
  std::string word(3, ' ');
  int n = 0;
  float x = 0.0f;
  EXPECT_EQ(qs::Decode_Format_Line(r.line, r.format, {&word, &n, &x}), 0);
  EXPECT_EQ(word, "ABC");
  EXPECT_EQ(n, 12);
  EXPECT_FLOAT_EQ(x, 3.5f);

  const Scanned two = scan("ff", "1.0-2.0");
  float y = 0.0f;
  EXPECT_EQ(qs::Decode_Format_Line(two.line, two.format, {&x, &y}), 0);
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_FLOAT_EQ(y, -2.0f);

  // An exponent letter in an integer field passes the scan; the read fails.
  const Scanned e = scan("i", "1e5");
  EXPECT_NE(qs::Decode_Format_Line(e.line, e.format, {&n}), 0);
}

TEST(FindFMT, FieldKindsAndWordLength) {
  struct Case {
    char letter;
    int kind;
  };
  const Case cases[] = {{'i', -1}, {'F', -2}, {'1', 49}, {'9', 57}, {'a', 58}, {'E', 62}};
  for (const Case& c : cases) {
    qs::Input_Error_Code = 0;
    int kind = 99, index = 0;
    qs::Field_Kind_From_Letter(kind, std::string(1, c.letter), index, 1);
    EXPECT_EQ(kind, c.kind) << c.letter;
    EXPECT_EQ(index, 1);
    EXPECT_EQ(qs::Input_Error_Code, 0);
  }
  int kind = 99, index = 1;
  qs::Field_Kind_From_Letter(kind, "i", index, 1);  // past the count
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(qs::Input_Error_Code, 0);
  for (const char* bad : {"0", "G", " "}) {
    qs::Input_Error_Code = 0;
    index = 0;
    qs::Field_Kind_From_Letter(kind, bad, index, 1);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(qs::Input_Error_Code, 6) << bad;
  }

  // A word's kind becomes 48 plus the length found.
  qs::Input_Error_Code = 0;
  kind = 62;
  int position = 2, skip = -1;
  qs::Scan_Word_Field(kind, "12  XYZ 5", 9, position, skip);
  EXPECT_EQ(kind, 48 + 3);
  EXPECT_EQ(skip, 2);
  EXPECT_EQ(position, 7);
}

TEST(FindFMT, OtherCodesAndAFullList) {
  qs::Reset_Format_Reader();
  qs::Input_Error_Code = -105;
  qs::Report_Format_Error("abc", 2);
  ASSERT_EQ(qs::Input_Error_Lines.Count, 3);
  EXPECT_EQ(error_line(1), " FindFMT: data line FORTRAN read error nber:   5");
  EXPECT_EQ(error_line(2), " 'abc'");
  EXPECT_EQ(error_line(3), " --^");

  qs::Input_Error_Code = 42;
  qs::Report_Format_Error("abc", 0);
  ASSERT_EQ(qs::Input_Error_Lines.Count, 2);
  EXPECT_EQ(error_line(1), " FMT decode error number:42");

  qs::Input_Error_Code = -1;
  qs::Report_Format_Error("abc", 1);
  EXPECT_EQ(qs::Input_Error_Lines.Count, 2);  // nothing written

  // A line longer than 129 characters is shown without apostrophes.
  qs::Input_Error_Code = 7;
  const std::string longline = std::string(140, 'x');
  qs::Report_Format_Error(longline, 3);
  EXPECT_EQ(error_line(2), " " + std::string(131, 'x'));
  EXPECT_EQ(error_line(3), " --^");

  // Appending to a full list replaces its last line.
  for (int i = 1; i <= 7; ++i) qs::Append_Input_Error_Line("line " + std::to_string(i));
  EXPECT_EQ(qs::Input_Error_Lines.Count, 5);
  EXPECT_EQ(error_line(4), "line 1");
  EXPECT_EQ(error_line(5), "line 7");
  // A count written from outside beyond the list's capacity stays inside it.
  qs::Input_Error_Lines.Count = 9;
  qs::Append_Input_Error_Line("line 8");
  EXPECT_EQ(qs::Input_Error_Lines.Count, 5);
  EXPECT_EQ(error_line(5), "line 8");

  qs::Reset_Format_Reader(12);
  EXPECT_EQ(qs::Format_Line_Count, 12);
  EXPECT_EQ(qs::Input_Error_Lines.Count, 0);
  EXPECT_EQ(qs::Input_Error_Lines.Line(5), std::string(132, ' '));
  qs::Add_Line_Count(3);
  EXPECT_EQ(qs::Format_Line_Count, 15);
}

// Reading a file: comment and blank lines are skipped, echoed and counted;
// Windows line ends read the same.
TEST(FindFMT, ReadsAFileWithCommentsAndEcho) {
  for (const char* name : {"findfmt_lines.dat", "findfmt_lines_crlf.dat"}) {
    SCOPED_TRACE(name);
    const int unit = 41, echo = 42;
    plat::io::OpenSpec in;
    const std::string path = data_file(name);
    in.file = path;
    in.status = plat::io::Status::Old;
    in.action = plat::io::Action::Read;
    ASSERT_EQ(plat::io::open(unit, in), 0);
    const std::string echo_path = temp_file("findfmt_echo.txt");
    plat::io::OpenSpec out;
    out.file = echo_path;
    out.status = plat::io::Status::Replace;
    out.action = plat::io::Action::Write;
    ASSERT_EQ(plat::io::open(echo, out), 0);

    qs::Reset_Format_Reader();
    std::string line(120, ' '), format(120, ' ');

    qs::FindFMT(unit, line, "5if", format, echo);
    ASSERT_EQ(qs::Input_Error_Code, 0);
    EXPECT_EQ(qs::Format_Line_Count, 7);
    EXPECT_EQ(plat::trimmed(format), "(a4,i4,f6.0)");
    std::string word(5, ' ');
    int n = 0;
    float x = 0.0f;
    EXPECT_EQ(qs::Decode_Format_Line(line, format, {&word, &n, &x}), 0);
    EXPECT_EQ(word, "NaCl ");
    EXPECT_EQ(n, 12);
    EXPECT_FLOAT_EQ(x, 3.5f);

    qs::FindFMT(unit, line, "ii", format, echo);
    ASSERT_EQ(qs::Input_Error_Code, 0);
    EXPECT_EQ(qs::Format_Line_Count, 8);
    EXPECT_EQ(qs::Leading_Blank_Count, 1);  // the tab in column 1, shifted off
    int a = 0, b = 0;
    EXPECT_EQ(qs::Decode_Format_Line(line, format, {&a, &b}), 0);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);

    qs::FindFMT(unit, line, "if", format, echo);
    ASSERT_EQ(qs::Input_Error_Code, 0);
    EXPECT_EQ(plat::trimmed(format), "(i1,f5.0)");
    EXPECT_EQ(qs::Decode_Format_Line(line, format, {&a, &x}), 0);
    EXPECT_EQ(a, 1);
    EXPECT_FLOAT_EQ(x, 2.5f);

    qs::FindFMT(unit, line, "i", format, echo);
    EXPECT_EQ(qs::Input_Error_Code, -1);
    ASSERT_EQ(qs::Input_Error_Lines.Count, 1);
    EXPECT_EQ(error_line(1), " => Non FATAL End of file !,  logical unit:   41");

    plat::io::close(unit);
    plat::io::close(echo);
    const std::vector<std::string> echoed = file_lines(echo_path);
    // The echo shows the line as it is read: tabs as blanks, shifted left.
    const std::vector<std::string> expected = {
        "! Title of the job", "# another comment", "", "! indented comment", "", "! x",
        "NaCl  12   3.5", "7 8", "1  2.5"};
    EXPECT_EQ(echoed, expected);
  }
}

TEST(FindFMT, FailedReadIsReported) {
  qs::Reset_Format_Reader();
  std::string line = plat::fixed("old", 80), format(80, ' ');
  ASSERT_FALSE(plat::io::is_connected(43));
  qs::FindFMT(43, line, "i", format);
  EXPECT_EQ(qs::Input_Error_Code, -100 - plat::io::IOSTAT_NOT_CONNECTED);
  ASSERT_EQ(qs::Input_Error_Lines.Count, 3);
  EXPECT_EQ(error_line(1), " FindFMT: data line FORTRAN read error nber:   1");
  EXPECT_EQ(error_line(3), " => Please check your input file at line:      1 !");
}

}  // namespace strings_findfmt_test
