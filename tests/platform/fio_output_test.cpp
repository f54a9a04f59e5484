// Formatted and list-directed output of plat::fio.  Every expected text was
// produced by gfortran 12 with the same format and value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/io.h"

namespace fio = plat::fio;
namespace io = plat::io;

namespace {

struct OutCase {
  const char* fmt;
  double value;
  const char* text;
};

TEST(FioOutput, FixedPointFieldsRoundAndFillWithAsterisks) {
  const OutCase cases[] = {
      {"(F8.3)", 3.14159, "   3.142"},
      {"(F5.2)", -0.0, "-0.00"},      // negative zero keeps its sign
      {"(F10.3)", -1e-300, "    -0.000"},  // so does a value that rounds to zero
      {"(F4.2)", 0.5, "0.50"},
      {"(F3.2)", 0.5, ".50"},         // the leading zero goes when there is no room
      {"(F4.2)", -0.5, "-.50"},
      {"(F3.1)", 9.96, "***"},        // 10.0 does not fit
      {"(F6.2)", 1000.0, "******"},
      {"(F1.0)", 0.0, "*"},
      {"(F2.0)", 0.0, "0."},
      {"(F10.0)", 2.5, "        2."},  // ties of exact values go to even
      {"(F10.0)", -0.5, "       -0."},
      {"(F0.3)", -0.5, "-.500"},
      {"(SP,F6.2)", 1.5, " +1.50"},
      {"(1PF12.4)", 123.456, "   1234.5600"},
      {"(-1PF12.4)", 123.456, "     12.3456"},
  };
  for (const OutCase& c : cases) EXPECT_EQ(fio::format(c.fmt, {c.value}), c.text) << c.fmt;
}

TEST(FioOutput, ExponentFieldsAndTheirExponentForms) {
  const OutCase cases[] = {
      {"(E12.4)", 1234.5, "  0.1234E+04"},  // 1234.5 is a tie: to even
      {"(E12.4)", 0.99995, "  0.1000E+01"},  // the carry moves the exponent
      {"(E12.4)", 1e100, "  0.1000+101"},    // three-digit exponents drop the letter
      {"(E12.4)", 1e-100, "  0.1000E-99"},
      {"(E12.4E3)", 1e100, " 0.1000E+101"},
      {"(E12.4E1)", 1e10, "************"},   // exponent wider than e digits
      {"(E8.3)", 1.0, ".100E+01"},
      {"(E7.3)", 1.0, "*******"},
      {"(D12.4)", 1e100, "  0.1000+101"},
      {"(D10.3)", 1.0, " 0.100D+01"},
      {"(ES12.3)", 9.9996, "   1.000E+01"},
      {"(EN12.3)", 999.96, " 999.960E+00"},
      {"(EN14.3)", 9.99996, "    10.000E+00"},
      {"(EN14.3)", 999.9996, "     1.000E+03"},
      {"(1PE12.4)", 123.456, "  1.2346E+02"},
      {"(-1PE12.4)", 123.456, "  0.0123E+04"},
      {"(E10.3)", 5e-324, " 0.494-323"},
  };
  for (const OutCase& c : cases) EXPECT_EQ(fio::format(c.fmt, {c.value}), c.text) << c.fmt;
}

TEST(FioOutput, GeneralEditingChoosesTheFormAsTheRunTimeDoes) {
  const OutCase cases[] = {
      {"(G10.3)", 0.0, "  0.00    "},
      {"(G10.3)", 0.0995, " 0.995E-01"},  // below 0.1 after rounding
      {"(G10.3)", 0.1, " 0.100    "},
      {"(G10.3)", 99.95, "  100.    "},
      {"(G10.3)", 999.49, "  999.    "},
      {"(G10.3)", 999.5, " 0.100E+04"},
      {"(G10.3)", -123.456, " -123.    "},
      {"(G10.1)", 0.95, "    1.    "},
      {"(G10.1)", 9.5, "   0.1E+02"},
      {"(G10.3E1)", 1.0, "   1.00   "},
      {"(G15.3E4)", 1e-10, "    0.100E-0009"},
      {"(G7.3)", 12.345, "*******"},
      {"(2PG12.3)", 0.012345, "   12.35E-03"},
  };
  for (const OutCase& c : cases) EXPECT_EQ(fio::format(c.fmt, {c.value}), c.text) << c.fmt;
  // G takes integers, logicals and texts as I, L and A.
  EXPECT_EQ(fio::format("(G12.3,G3.1,G5.1,G4.1)", {42, true, "abc", 1234}), "          42  T  abc1234");
}

TEST(FioOutput, SinglePrecisionPrintsTheFloatsOwnValue) {
  // 0.35f is 0.3499999940..., 0.45f is 0.4499999880..., 0.45 is
  // 0.4500000000000000111...
  EXPECT_EQ(fio::format("(F4.1,F4.1,F4.1,F4.1)", {0.35f, 0.35, 0.45f, 0.45}), " 0.3 0.3 0.4 0.5");
  EXPECT_EQ(fio::format("(F5.2,F5.2)", {0.125f, 0.375}), " 0.12 0.38");
  EXPECT_EQ(fio::format("(F50.10)", {3.4e38f}),
            "339999995214436424907732413799364296704.0000000000");
  EXPECT_EQ(fio::format("(E12.3)", {1e-45f}), "   0.140E-44");
  // The fixed or exponent choice of G is made in the value's precision.
  EXPECT_EQ(fio::format("(G12.4,G12.4)", {0.0999999f, 0.099f}), "  0.1000      0.9900E-01");
}

// Wide F and ES fields hold the decimal expansion of the value correctly
// rounded, ties to even: the C library's %f and %E conversions give the
// same digits (the point always written, values whose exponent has two
// digits: there ES and %#E lay them out alike).  Exact ties (odd multiples of powers of two) and
// pseudo-random doubles and floats over many magnitudes, at every
// precision from 0 to 17.
TEST(FioOutput, FixedAndExponentDigitsAreTheCLibrarysOnes) {
  std::vector<double> values = {0.0, 0.5, 1.5, 2.5, 0.125, 0.375, 1234.5, 2.675, 1.0e15 + 0.5, 9.5, 99.5, 0.05};
  for (int e = -30; e <= 30; e += 3)
    for (int k = 1; k <= 9; k += 2) values.push_back(std::ldexp(static_cast<double>(k), e));
  unsigned long long x = 88172645463325252ull;
  for (int i = 0; i < 400; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const double m = 1.0 + static_cast<double>(x % 1000000007ull) / 1000000007.0;
    const double v = std::ldexp(m, static_cast<int>((x >> 40) % 120) - 60) * ((x >> 20) % 2 == 0 ? 1.0 : -1.0);
    values.push_back(i % 2 == 0 ? v : static_cast<double>(static_cast<float>(v)));
  }
  char want[128];
  for (const double v : values)
    for (int d = 0; d <= 17; ++d) {
      std::snprintf(want, sizeof want, "%#40.*f", d, v);
      const std::string f = "(F40." + std::to_string(d) + ")";
      ASSERT_EQ(fio::format(f.c_str(), {v}), want) << f << " " << v;
      if (v == 0.0 || std::abs(std::log10(std::abs(v))) >= 99.0) continue;
      std::snprintf(want, sizeof want, "%#40.*E", d, v);
      const std::string es = "(ES40." + std::to_string(d) + ")";
      ASSERT_EQ(fio::format(es.c_str(), {v}), want) << es << " " << v;
    }
}

// Fixed fields that keep five significant digits (worked by hand: the
// field's own text shows fewer of them when it is further from the value
// than half a unit of the fifth digit).  Each text reads back, blank
// separated, to the value within that half unit and is written again the
// same way.
TEST(FioOutput, FixedFieldsKeepingDigitsShowThemInAnotherForm) {
  struct Case {
    const char* fmt;
    float value;
    const char* text;
  };
  const Case cases[] = {
      {"(F10.6)", 2.7685e-5f, " 2.7685E-5"},    // 0.000028 shows two digits
      {"(F10.6)", -2.7685e-5f, " -2.7685E-5"},  // five digits need one column more
      {"(F10.6)", 0.00351727f, " 0.0035173"},   // more decimals fit
      {"(F9.2)", 10.333333f, "  10.3333"},      // at most six digits of a float
      {"(F5.2)", 0.001f, " 1E-3"},
      {"(F10.6)", 1.0e-12f, "     1E-12"},
      {"(F10.6)", 0.25f, "  0.250000"},         // shown exactly: as it was
      {"(F10.6)", 2.8e-5f, "  0.000028"},
      {"(F9.2)", 131.0f, "   131.00"},
      {"(F9.2)", 0.0f, "     0.00"},
      {"(F6.2)", 1000.0f, "******"},            // too wide stays too wide
      {"(F12.4)", 1234.56789f, "   1234.5679"},
  };
  for (const Case& c : cases) {
    const fio::OutItem item[] = {c.value};
    std::vector<std::string> r;
    ASSERT_EQ(fio::write_records_keeping(c.fmt, item, 5, r), 0) << c.fmt;
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], c.text) << c.fmt << " " << c.value;
    if (c.value == 0.0f || r[0][0] == '*') continue;
    float back = 0.0f;
    ASSERT_EQ(fio::read_list_text(r[0], {&back}), 0) << r[0];
    const double x = std::floor(std::log10(std::fabs(c.value)));
    EXPECT_LE(std::fabs(back - c.value), 0.5 * std::pow(10.0, x - 4)) << r[0];
    const fio::OutItem again[] = {back};
    std::vector<std::string> r2;
    fio::write_records_keeping(c.fmt, again, 5, r2);
    EXPECT_EQ(r2[0], r[0]);
  }
  // A double keeps up to fifteen digits where they fit; the fields after a
  // widened one move right, each with a blank before it.
  const fio::OutItem two[] = {2.76851234e-5, -2.7685e-5f, 1.5f};
  std::vector<std::string> r;
  fio::write_records_keeping("(2F10.6,F6.2)", two, 5, r);
  EXPECT_EQ(r[0], " 2.7685E-5 -2.7685E-5  1.50");
  // Without keeping, the fields are those of the format.
  EXPECT_EQ(fio::format("(2F10.6,F6.2)", {2.76851234e-5, -2.7685e-5f, 1.5f}), "  0.000028 -0.000028  1.50");
}

TEST(FioOutput, InfinityAndNaNDependOnTheWidth) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(fio::format("(F2.1,F3.1,F4.1,F8.1,F9.1)", {inf, inf, -inf, inf, -inf}),
            "**Inf-InfInfinity-Infinity");
  EXPECT_EQ(fio::format("(F3.1,SP,F3.1,F4.1,F9.1)", {-inf, inf, inf, inf}), "***Inf+Inf+Infinity");
  EXPECT_EQ(fio::format("(F2.1,F3.1,E12.3)", {nan, nan, nan}), "**NaN         NaN");
}

TEST(FioOutput, IntegerLogicalAndTextFields) {
  EXPECT_EQ(fio::format("(I5,I3,I5.3,I5.3,I4.0,I0,I2)", {12, -123, 7, -7, 0, -45, 100}),
            "   12***  007 -007    -45**");
  EXPECT_EQ(fio::format("(SP,I4,SS,I4)", {5, 5}), "  +5   5");
  EXPECT_EQ(fio::format("(I20)", {-123456789012LL}), "       -123456789012");
  EXPECT_EQ(fio::format("(L1,L3)", {true, false}), "T  F");
  EXPECT_EQ(fio::format("(A5,A2,A)", {"abc", "abc", "abc"}), "  abcababc");
}

TEST(FioOutput, PositioningLiteralsRecordsAndReversion) {
  EXPECT_EQ(fio::format("(A,T3,A)", {"abcdef", "XY"}), "abXYef");
  EXPECT_EQ(fio::format("(A,TL2,A)", {"abcdef", "XY"}), "abcdXY");
  EXPECT_EQ(fio::format("(A,TR2,A)", {"abc", "XY"}), "abc  XY");
  EXPECT_EQ(fio::format("(A,10X)", {"abc"}), "abc");  // a trailing skip adds nothing
  EXPECT_EQ(fio::format("('it''s',1X,\"a\"\"b\")", {}), "it's a\"b");
  std::vector<std::string> recs;
  const fio::OutItem items[] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Reversion resumes at the last top-level group, with its repeat count.
  ASSERT_EQ(fio::write_records("(I3,2(1X,I3),' end')", items, recs), 0);
  EXPECT_EQ(recs, (std::vector<std::string>{"  1   2   3 end", "   4   5 end", "   6   7 end",
                                             "   8"}));
  // A colon ends the record when the items run out; without it the literal
  // after the last item still goes out.
  ASSERT_EQ(fio::write_records("(2(I2,:,','))", std::span(items, 3), recs), 0);
  EXPECT_EQ(recs, (std::vector<std::string>{" 1, 2,", " 3"}));
  ASSERT_EQ(fio::write_records("(/I3/)", std::span(items, 1), recs), 0);
  EXPECT_EQ(recs, (std::vector<std::string>{"", "  1", ""}));
  const fio::OutItem cx[] = {std::complex<double>(1.5, -2.0)};
  ASSERT_EQ(fio::write_records("(F6.2)", cx, recs), 0);  // a complex takes two fields
  EXPECT_EQ(recs, (std::vector<std::string>{"  1.50", " -2.00"}));
}

TEST(FioOutput, BadFormatsAndMismatchedItemsGiveAStatus) {
  std::vector<std::string> recs;
  const fio::OutItem one[] = {1};
  const fio::OutItem real[] = {1.0};
  const fio::OutItem text[] = {"abc"};
  for (const char* bad : {"(I3", "I3", "(Q3)", "(I)", "(F8)", "('abc)", "(I3,,I3)", "(T0,'a')",
                          "(I3.5)", ""}) {
    EXPECT_EQ(fio::write_records(bad, one, recs), io::IOSTAT_FORMAT) << bad;
  }
  EXPECT_EQ(fio::write_records("(F8.3)", one, recs), io::IOSTAT_FORMAT);  // integer under F
  EXPECT_EQ(fio::write_records("(I8)", real, recs), io::IOSTAT_FORMAT);
  EXPECT_EQ(fio::write_records("(I5)", text, recs), io::IOSTAT_FORMAT);
  EXPECT_EQ(fio::write_records("()", one, recs), io::IOSTAT_FORMAT);  // no data descriptor
  EXPECT_EQ(fio::write_records("(-4PE12.4)", real, recs), io::IOSTAT_FORMAT);
  EXPECT_EQ(fio::write_records("(E12.0)", real, recs), io::IOSTAT_FORMAT);  // no digits
  EXPECT_EQ(fio::format("(F8.3)", {1}), "");
}

TEST(FioOutput, InternalWritePadsAndFlagsOverflow) {
  std::string text(10, '#');
  EXPECT_EQ(fio::write_text(text, "(A,I3)", {"ab", 7}), 0);
  EXPECT_EQ(text, "ab  7     ");
  std::string small(4, '#');
  EXPECT_EQ(fio::write_text(small, "(I6)", {-12345}), io::IOSTAT_OVERFLOW);
  EXPECT_EQ(small, "-123");  // the start of the record, cut to the length
  std::string two(10, '#');
  EXPECT_EQ(fio::write_text(two, "(I3/I3)", {1, 2}), io::IOSTAT_OVERFLOW);
  EXPECT_EQ(two, "  1       ");
  std::string bad(5, '#');
  EXPECT_EQ(fio::write_text(bad, "(I3", {1}), io::IOSTAT_FORMAT);
  std::string listed(20, '#');
  EXPECT_EQ(fio::write_list_text(listed, {5}), 0);
  EXPECT_EQ(listed, "           5        ");
  std::string short_list(10, '#');
  EXPECT_EQ(fio::write_list_text(short_list, {1.5f}), io::IOSTAT_OVERFLOW);
}

TEST(FioOutput, ListDirectedLayout) {
  std::vector<std::string> recs;
  auto one = [&](std::initializer_list<fio::OutItem> items) {
    fio::write_list_records(fio::OutList(items.begin(), items.size()), recs);
    return recs.at(0);
  };
  EXPECT_EQ(one({1, -12}), "           1         -12");
  EXPECT_EQ(one({123456789012LL}), "         123456789012");
  EXPECT_EQ(one({1.0f, -1.5f}), "   1.00000000      -1.50000000    ");
  EXPECT_EQ(one({1e10f, 0.1f, 123456.7f}),
            "   1.00000000E+10  0.100000001       123456.703    ");
  EXPECT_EQ(one({1.0, 1e-100}), "   1.0000000000000000        1.0000000000000000E-100");
  EXPECT_EQ(one({0.1, 1e16, 1e17}),
            "  0.10000000000000001        10000000000000000.        1.0000000000000000E+017");
  EXPECT_EQ(one({std::complex<float>(1.0f, 2.0f)}), "             (1.00000000,2.00000000)");
  EXPECT_EQ(one({std::complex<double>(1.0, -2.0)}),
            "              (1.0000000000000000,-2.0000000000000000)");
  // Texts join without a separator; everything else is set off by a blank.
  EXPECT_EQ(one({true, false, "abc", "def", 1, "x"}), " T F abcdef           1 x");
  EXPECT_EQ(one({std::numeric_limits<float>::infinity()}), "         Infinity");
}

}  // namespace
