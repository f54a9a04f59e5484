// Formatted and list-directed input of plat::fio from texts in memory.  The
// expected values and statuses are what gfortran 12 gives for the same
// format and record.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/io.h"

namespace fio = plat::fio;
namespace io = plat::io;

namespace {

struct RealCase {
  const char* fmt;
  const char* record;
  double value;
};

TEST(FioInput, RealFieldsImpliedDecimalsExponentsAndBlanks) {
  const RealCase cases[] = {
      {"(F8.3)", "12345", 12.345},      // no point: three implied decimals
      {"(F8.3)", "  1.5", 1.5},         // a point overrides them
      {"(F8.3)", "1 2 3", 0.123},       // blanks are ignored (BN)
      {"(BZ,F8.3)", "1 2 3   ", 10203.0},  // ... or are zeros (BZ)
      {"(F8.3)", "1.0+3", 1000.0},      // exponent without its letter
      {"(F8.3)", "1.0D3", 1000.0},
      {"(F8.3)", "12E2", 1.2},          // implied decimals, then the exponent
      {"(F8.3)", "1+ 3", 1.0},
      {"(F8.3)", "        ", 0.0},      // all blank
      {"(F8.3)", "", 0.0},              // past the end of a short record
      {"(F8.3)", "-.5", -0.5},
      {"(2PF8.3)", "12345", 0.12345},   // the scale factor divides ...
      {"(2PF8.3)", "1.0E3", 1000.0},    // ... unless there is an exponent
      {"(E10.3)", "  12345678", 12345.678},
  };
  for (const RealCase& c : cases) {
    double v = -99.0;
    ASSERT_EQ(fio::read_text(c.record, c.fmt, {&v}), 0) << c.fmt << " [" << c.record << "]";
    EXPECT_EQ(v, c.value) << c.fmt << " [" << c.record << "]";
  }
  // A float is read straight from the text: the nearest float, not the
  // float nearest to the nearest double.
  float f = 0.0f;
  ASSERT_EQ(fio::read_text("1.00000005960464477539062501", "(F30.25)", {&f}), 0);
  EXPECT_EQ(f, 1.00000011920928955078125f);
}

// NaN and infinity words, and numbers beyond the range of the item's
// precision (FLT_MAX is 3.4028235e38, DBL_MAX 1.7976931e308), are refused in
// formatted and list-directed reads alike; the refused field is told by its
// column and text.  Tabs read as blanks in the same reads.
TEST(FioInput, NonFiniteNumbersAreRefusedWithTheirField) {
  struct Case {
    const char* what;
    const char* fmt;  // "*": list-directed
    const char* record;
    bool single;
    int status;
    int column;
    const char* text;
    const char* line;  // refused_field_line, file and line given
  };
  const char* range32 = "lies beyond the range of single precision";
  const Case cases[] = {
      {"float overflow, formatted", "(F8.0,F8.0)", "     1.0    1e39", true, io::IOSTAT_NONFINITE, 13, "1e39",
       range32},
      {"float overflow, list", "*", "1.0 , -4e38", true, io::IOSTAT_NONFINITE, 7, "-4e38", range32},
      {"largest float is kept", "*", "1 3.4028234e38", true, 0, 0, "", ""},
      {"1e39 fits a double", "*", "1 1e39", false, 0, 0, "", ""},
      {"double overflow", "(2F10.0)", "1         1e400", false, io::IOSTAT_NONFINITE, 11, "1e400",
       "lies beyond the range of double precision"},
      {"NaN word, formatted", "(2F6.0)", "   1.0  NaN", true, io::IOSTAT_NONFINITE, 9, "NaN",
       "is not a finite number"},
      {"Inf word, list", "*", "2,-Infinity", false, io::IOSTAT_NONFINITE, 3, "-Infinity", "is not a finite number"},
      {"letters, list", "*", "\t2.5\tabc", true, io::IOSTAT_CONVERSION, 6, "abc", "does not read as a number"},
      {"letters, formatted", "(2F5.0)", "  2.5 1x3 ", true, io::IOSTAT_CONVERSION, 7, "1x3",
       "does not read as a number"},
      {"trailing tab, formatted", "(2F5.0)", "  2.5    7\t\t", true, 0, 0, "", ""},
      {"underflow is no refusal", "*", "1e-50 1e-400", false, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float f[2] = {0.0f, 0.0f};
    double d[2] = {0.0, 0.0};
    const fio::InItem fi[] = {&f[0], &f[1]};
    const fio::InItem di[] = {&d[0], &d[1]};
    const fio::InList items = c.single ? fio::InList(fi) : fio::InList(di);
    const int st = std::string_view(c.fmt) == "*" ? fio::read_list_text(c.record, items)
                                                   : fio::read_text(c.record, c.fmt, items);
    ASSERT_EQ(st, c.status);
    if (st == 0) continue;
    const fio::Refused_Field& r = fio::last_refused_field();
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.column, c.column);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(fio::refused_field_line(r, "job.pcr", 12),
              " => Line 12, column " + std::to_string(c.column) + " of the file job.pcr: '" + c.text + "' " + c.line);
  }
  // A refused non-finite value stays in its item (the read goes no further).
  float x = 0.0f, y = 5.0f;
  EXPECT_EQ(fio::read_list_text("1e39 2", {&x, &y}), io::IOSTAT_NONFINITE);
  EXPECT_TRUE(std::isinf(x));
  EXPECT_EQ(y, 5.0f);
  EXPECT_EQ(fio::read_text("  1 ", "(F4.0)", {&x}), 0);
  EXPECT_EQ(x, 1.0f);
  // Integers: letters and values beyond 32 bits are conversions that fail.
  int k = 0;
  EXPECT_EQ(fio::read_list_text("7 2147483648", {&k, &k}), io::IOSTAT_CONVERSION);
  EXPECT_EQ(fio::refused_field_line(fio::last_refused_field(), "a.dat", 3),
            " => Line 3, column 3 of the file a.dat: '2147483648' does not read as an integer");
}

// A tab inside a field of fixed columns would shift every column after it:
// the read is refused at the tab's column, in a text as in a unit that gives
// tabs as blanks; between list-directed values a tab is a blank.
TEST(FioInput, TabsInFixedFieldsAreRefused) {
  struct Case {
    const char* fmt;
    const char* record;
    int status;
    int column;  // of the tab, 1-based
  };
  const Case cases[] = {
      {"(2F5.0)", "\t2.5\t\t\t\t7", io::IOSTAT_CONVERSION, 1},
      {"(3I4)", "   1   2\t  3", io::IOSTAT_CONVERSION, 9},
      {"(I4,L2)", "  12 \tT", io::IOSTAT_CONVERSION, 6},
      {"(I4,A8)", "  12ab\tcd", 0, 0},   // a tab in a text is kept
      {"(3I4)", "   1   2   3\t", 0, 0},  // after the last value: the record's end
      {"*", "1\t2\t 3", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    int i[3] = {0, 0, 0};
    bool l = false;
    std::string t(8, ' ');
    float f[2] = {0.0f, 0.0f};
    const std::string fmt = c.fmt;
    int st = 0;
    if (fmt == "(2F5.0)") st = fio::read_text(c.record, c.fmt, {&f[0], &f[1]});
    else if (fmt == "(I4,L2)") st = fio::read_text(c.record, c.fmt, {&i[0], &l});
    else if (fmt == "(I4,A8)") st = fio::read_text(c.record, c.fmt, {&i[0], &t});
    else if (fmt == "*") st = fio::read_list_text(c.record, {&i[0], &i[1], &i[2]});
    else st = fio::read_text(c.record, c.fmt, {&i[0], &i[1], &i[2]});
    ASSERT_EQ(st, c.status);
    if (st == 0) continue;
    EXPECT_EQ(fio::last_refused_field().column, c.column);
    EXPECT_TRUE(fio::last_refused_field().tab);
    EXPECT_EQ(fio::refused_field_line(fio::last_refused_field(), "a.dat", 3).rfind(
                  " => Line 3, column " + std::to_string(c.column) + " of the file a.dat: a tab in a field of fixed columns: '",
                  0),
              0u);
  }
}

// Within a Largest_Value, a finite value above the limit is refused like one
// beyond its precision, naming the limit; outside it is taken.
TEST(FioInput, LargestValueRefusesAbsurdValues) {
  float x = 0.0f;
  double d = 0.0;
  {
    const fio::Largest_Value limit(1e20);
    EXPECT_EQ(fio::read_list_text("1e19", {&x}), 0);
    EXPECT_EQ(fio::read_list_text("  -1e30", {&x}), io::IOSTAT_NONFINITE);
    EXPECT_EQ(fio::refused_field_line(fio::last_refused_field(), "a.dat", 5),
              " => Line 5, column 3 of the file a.dat: '-1e30' lies beyond 1e+20");
    EXPECT_EQ(fio::read_text("   2.5e21", "(F9.0)", {&d}), io::IOSTAT_NONFINITE);
    EXPECT_EQ(fio::last_refused_field().text, "2.5e21");
    // Beyond single precision it is said so.
    EXPECT_EQ(fio::read_list_text("1e39", {&x}), io::IOSTAT_NONFINITE);
    EXPECT_EQ(fio::last_refused_field().largest, 0.0);
  }
  EXPECT_EQ(fio::read_list_text("1e30", {&x}), 0);
  EXPECT_EQ(x, 1e30f);
}

TEST(FioInput, BadFieldsGiveAPositiveStatus) {
  for (const char* s : {"1.5d", "1,5", "1.2.3", "1.0E", "0x10", "abc", "1.5 e"}) {
    double v = -99.0;
    EXPECT_EQ(fio::read_text(s, "(F8.3)", {&v}), io::IOSTAT_CONVERSION) << s;
  }
  int k = -99;
  EXPECT_EQ(fio::read_text("1.5", "(I5)", {&k}), io::IOSTAT_CONVERSION);  // no point in I
  EXPECT_EQ(fio::read_text("1e3", "(I5)", {&k}), io::IOSTAT_CONVERSION);
  EXPECT_EQ(fio::read_text("99999999999", "(I12)", {&k}), io::IOSTAT_CONVERSION);
  EXPECT_EQ(k, -99);
  long long big = 0;
  EXPECT_EQ(fio::read_text("99999999999", "(I12)", {&big}), 0);
  EXPECT_EQ(big, 99999999999LL);
  double x = 0.0;
  EXPECT_EQ(fio::read_text("  1", "(I3)", {&x}), io::IOSTAT_FORMAT);  // real under I
  EXPECT_EQ(fio::read_text("  1", "(I3", {&x}), io::IOSTAT_FORMAT);
  EXPECT_EQ(fio::read_text("  1", "(I3,'x')", {&k}), io::IOSTAT_FORMAT);  // no literals
}

TEST(FioInput, IntegerLogicalAndTextFields) {
  int a = -99, b = -99, c = -99;
  ASSERT_EQ(fio::read_text(" 1 22  -7", "(I4,BZ,I2,BN,I3)", {&a, &b, &c}), 0);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 20);
  EXPECT_EQ(c, -7);
  ASSERT_EQ(fio::read_text("  1", "(2I3)", {&a, &b}), 0);  // past the end: blank, zero
  EXPECT_EQ(b, 0);

  bool t = false, u = true;
  ASSERT_EQ(fio::read_text("  .TRUE.  f", "(L8,L3)", {&t, &u}), 0);
  EXPECT_TRUE(t);
  EXPECT_FALSE(u);
  EXPECT_EQ(fio::read_text("   ", "(L3)", {&t}), io::IOSTAT_CONVERSION);  // blank is no logical
  EXPECT_EQ(fio::read_text(" x ", "(L3)", {&t}), io::IOSTAT_CONVERSION);

  std::string s(6, '?');
  ASSERT_EQ(fio::read_text("abcdefghij", "(A3)", {&s}), 0);  // short field: left, padded
  EXPECT_EQ(s, "abc   ");
  ASSERT_EQ(fio::read_text("abcdefghij", "(A8)", {&s}), 0);  // long field: its right end
  EXPECT_EQ(s, "cdefgh");
  ASSERT_EQ(fio::read_text("abcdefghij", "(A)", {&s}), 0);
  EXPECT_EQ(s, "abcdef");
  ASSERT_EQ(fio::read_text("abc", "(A8)", {&s}), 0);  // cut short by the record end
  EXPECT_EQ(s, "abc   ");
}

TEST(FioInput, RecordsPositioningAndEndOfFile) {
  const std::vector<std::string> recs = {"  1  2", "  3  4", "  5  6"};
  int v[5] = {0, 0, 0, 0, 0};
  const fio::InItem items[] = {&v[0], &v[1], &v[2], &v[3], &v[4]};
  // Reversion starts a new record.
  ASSERT_EQ(fio::read_records(recs, "(2I3)", items), 0);
  EXPECT_EQ(std::vector<int>(v, v + 5), (std::vector<int>{1, 2, 3, 4, 5}));
  ASSERT_EQ(fio::read_records(recs, "(I3/I3)", std::span(items, 2)), 0);
  EXPECT_EQ(v[1], 3);
  EXPECT_EQ(fio::read_records(std::span(recs.data(), 1), "(I3/I3)", std::span(items, 2)),
            io::IOSTAT_END);
  EXPECT_EQ(fio::read_records({}, "(I3)", std::span(items, 1)), io::IOSTAT_END);
  int p = 0, q = 0, r = 0;
  ASSERT_EQ(fio::read_text("12 4567890", "(T4,I3,T1,I3,TL2,I3)", {&p, &q, &r}), 0);
  EXPECT_EQ(p, 456);
  EXPECT_EQ(q, 12);
  EXPECT_EQ(r, 24);  // TL2 steps back to column 2
  std::complex<double> z;
  ASSERT_EQ(fio::read_text("  1.50 -2.25", "(2F6.2)", {&z}), 0);
  EXPECT_EQ(z, std::complex<double>(1.5, -2.25));
}

// A slash with a huge repeat on a one-line record: the first slash past the
// record ends the read.  A group of slashes repeated 10^10 times is refused
// (gfortran loops for minutes on it before its error).
TEST(FioInput, HugeRepeatsEndAtOnce) {
  struct Case {
    const char* fmt;
    int status;  // 0: any error status
  } cases[] = {{"(99999998/i4)", io::IOSTAT_END},
               {"(99999(99999/))", 0},
               {"(i4,2(/),i4)", io::IOSTAT_END},
               {"(2(99999999/),i4)", io::IOSTAT_END}};
  for (const Case& c : cases) {
    int i = 0;
    const int st = fio::read_text("  12  34", c.fmt, {&i});
    if (c.status != 0)
      EXPECT_EQ(st, c.status) << c.fmt;
    else
      EXPECT_NE(st, 0) << c.fmt;
  }
  // Groups without a data descriptor are walked whole before the next
  // item: nested repeats of 10^15 steps are refused as a bad format (gfortran
  // walks them), a few repeats still position the field.
  {
    int i = 0;
    EXPECT_EQ(fio::read_text("  12  34", "(99999(99999(99999X)),I4)", {&i}), io::IOSTAT_FORMAT);
    ASSERT_EQ(fio::read_text("  12  34", "(3(2X),I2)", {&i}), 0);
    EXPECT_EQ(i, 34);
  }
  // Over records that are there the slashes still pass from one to the next.
  const std::vector<std::string> recs = {"   1", "   2", "   3", "   4"};
  int v[2] = {0, 0};
  const fio::InItem items[] = {&v[0], &v[1]};
  ASSERT_EQ(fio::read_records(recs, "(i4,2(/),i4)", items), 0);
  EXPECT_EQ(v[1], 3);
}

TEST(FioInput, ListDirectedNumbersWordsAndQuotedStrings) {
  int i = 0;
  double d = 0.0;
  std::string w(6, ' ');
  ASSERT_EQ(fio::read_list_text("3, 2.5 word", {&i, &d, &w}), 0);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(w, "word  ");

  std::string a(6, ' '), b(6, ' '), c(6, ' ');
  ASSERT_EQ(fio::read_list_text("'it''s' \"d'e\" x'y", {&a, &b, &c}), 0);
  EXPECT_EQ(a, "it's  ");
  EXPECT_EQ(b, "d'e   ");
  EXPECT_EQ(c, "x'y   ");
  ASSERT_EQ(fio::read_list_text("'a/b,c' 1.5", {&a, &b}), 0);  // separators inside quotes
  EXPECT_EQ(a, "a/b,c ");
  EXPECT_EQ(b, "1.5   ");

  // Repeats, null values (the item keeps its value) and the slash.
  int v[4] = {-1, -1, -1, -1};
  ASSERT_EQ(fio::read_list_text("2*5 ,, 7", {&v[0], &v[1], &v[2], &v[3]}), 0);
  EXPECT_EQ(std::vector<int>(v, v + 4), (std::vector<int>{5, 5, -1, 7}));
  int u[3] = {-1, -1, -1};
  ASSERT_EQ(fio::read_list_text("2* 9", {&u[0], &u[1], &u[2]}), 0);
  EXPECT_EQ(std::vector<int>(u, u + 3), (std::vector<int>{-1, -1, 9}));
  int s[3] = {-1, -1, -1};
  ASSERT_EQ(fio::read_list_text("4 / 5 6", {&s[0], &s[1], &s[2]}), 0);
  EXPECT_EQ(std::vector<int>(s, s + 3), (std::vector<int>{4, -1, -1}));

  // Logicals and complex values, reading on across records.
  bool t = false, f = true;
  std::complex<float> z;
  const std::vector<std::string> recs = {"  .TRUE.", "Fxyz (1.5,", " -2)"};
  const fio::InItem items[] = {&t, &f, &z};
  ASSERT_EQ(fio::read_list_records(recs, items), 0);
  EXPECT_TRUE(t);
  EXPECT_FALSE(f);
  EXPECT_EQ(z, std::complex<float>(1.5f, -2.0f));
}

TEST(FioInput, ListDirectedEndOfFileAndBadItemsAreToldApart) {
  int a = -1, b = -1, c = -1;
  EXPECT_EQ(fio::read_list_text("1 2", {&a, &b, &c}), io::IOSTAT_END);
  EXPECT_EQ(a, 1);  // the values before the end are kept
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, -1);
  EXPECT_EQ(fio::read_list_text("   ", {&a}), io::IOSTAT_END);
  EXPECT_EQ(fio::read_list_text("1 x 3", {&a, &b, &c}), io::IOSTAT_CONVERSION);
  EXPECT_EQ(fio::read_list_text("2.5", {&a}), io::IOSTAT_CONVERSION);
  EXPECT_EQ(fio::read_list_text("2147483648", {&a}), io::IOSTAT_CONVERSION);
  EXPECT_EQ(fio::read_list_text("0*3", {&a}), io::IOSTAT_CONVERSION);
  // gfortran 12 takes ';' as a separator here (a fault of that version); the
  // layer does not.
  EXPECT_EQ(fio::read_list_text("1;2", {&a, &b}), io::IOSTAT_CONVERSION);
  double d = 0.0;
  EXPECT_EQ(fio::read_list_text("1.5abc", {&d}), io::IOSTAT_CONVERSION);
  EXPECT_EQ(fio::read_list_text("1e", {&d}), io::IOSTAT_CONVERSION);
  bool t = false;
  EXPECT_EQ(fio::read_list_text("1", {&t}), io::IOSTAT_CONVERSION);
  std::complex<double> z;
  EXPECT_EQ(fio::read_list_text("1.5 2", {&z}), io::IOSTAT_CONVERSION);
}

}  // namespace
