#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "platform/farray.h"
#include "platform/fnum.h"
#include "platform/ftext.h"

TEST(FixedText, AssignCutsAndPads) {
  std::string t = plat::blank(5);
  plat::assign(t, "ab");
  EXPECT_EQ(t, "ab   ");
  plat::assign(t, "abcdefg");
  EXPECT_EQ(t, "abcde");
  // A part of the text itself: its columns 3 on moved to the front.
  plat::assign(t, std::string_view(t).substr(2));
  EXPECT_EQ(t, "cde  ");
  plat::assign(t, "");
  EXPECT_EQ(t, "     ");
  std::string empty;
  plat::assign(empty, "xyz");
  EXPECT_EQ(empty, "");
  EXPECT_EQ(plat::len_trim("ab  "), 2u);
  EXPECT_EQ(plat::len_trim("    "), 0u);
  EXPECT_TRUE(plat::text_eq("ab", "ab   "));
  EXPECT_FALSE(plat::text_eq(" ab", "ab"));
  EXPECT_EQ(plat::adjustl("  ab "), "ab   ");
  EXPECT_EQ(plat::adjustr(" ab  "), "   ab");
  EXPECT_EQ(plat::index_of("a.b.c", "."), 2);
  EXPECT_EQ(plat::index_of("a.b.c", ".", true), 4);
  EXPECT_EQ(plat::index_of("abc", "x"), 0);
  EXPECT_EQ(plat::verify("  x", " "), 3);
  EXPECT_EQ(plat::cols("abcdef", 2, 4), "bcd");
  EXPECT_EQ(plat::cols("abc", 2, 9), "bc");
}

TEST(FArray, ColumnMajorWithLowerBounds) {
  plat::FArray<int, 2> a({plat::Bounds{0, 2}, plat::Bounds{1, 3}});
  EXPECT_EQ(a.size(), 9u);
  a(0, 1) = 1;
  a(1, 1) = 2;
  a(0, 2) = 4;
  EXPECT_EQ(a.data()[0], 1);
  EXPECT_EQ(a.data()[1], 2);
  EXPECT_EQ(a.data()[3], 4);  // column-major: (0,2) follows the first column
  EXPECT_EQ(a.lbound(1), 0);
  EXPECT_EQ(a.ubound(2), 3);
  plat::FArray<double, 3> b(2, 3, 4);
  b(2, 3, 4) = 7.0;
  EXPECT_EQ(b.data()[23], 7.0);
}

// Re-sizing and zeroing hand out fresh storage: no value of the old
// contents may show through, at any size, for any kind of element.
TEST(FArray, ReshapeAndZeroFillLeaveNoOldValues) {
  for (long n : {3L, 5L, 300000L}) {  // smaller, larger, and a block of its own pages
    plat::FArray<float, 2> a({plat::Bounds{0, 3}, plat::Bounds{1, 4}});
    a.fill(7.5f);
    a.reshape({plat::Bounds{1, n}, plat::Bounds{-1, 1}});
    EXPECT_EQ(a.size(), static_cast<std::size_t>(3 * n)) << n;
    EXPECT_EQ(a.lbound(2), -1);
    for (float x : a) ASSERT_EQ(x, 0.0f) << n;
    a.fill(-2.0f);
    a(n, 1) = 9.0f;
    a.zero_fill();
    EXPECT_EQ(a.size(), static_cast<std::size_t>(3 * n));  // the bounds stay
    EXPECT_EQ(a.ubound(1), n);
    EXPECT_EQ(a.lbound(2), -1);
    for (float x : a) ASSERT_EQ(x, 0.0f) << n;
    a(1, -1) = 4.0f;  // and the array takes values again
    EXPECT_EQ(a(1, -1), 4.0f);
  }
  plat::FArray<bool, 1> l(4);
  l.fill(true);
  l.resize(6);
  for (long i = 1; i <= 6; ++i) EXPECT_FALSE(l(i)) << i;
  l(2) = true;
  l.zero_fill();
  EXPECT_FALSE(l(2));
  plat::FArray<std::complex<float>, 1> c(2);
  c(2) = {1.0f, -1.0f};
  c.zero_fill();
  EXPECT_EQ(c(2), std::complex<float>(0.0f, 0.0f));
  plat::FArray<int, 3> k(2, 2, 2);
  k.fill(-1);
  k.resize(3, 1, 2);
  EXPECT_EQ(k.storage(), (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

// An initial value other than zero still reaches every element, negative
// zero and texts included.
TEST(FArray, ReshapeWithAValueOtherThanZero) {
  plat::FArray<float, 1> a({plat::Bounds{0, 2}}, -0.0f);
  for (long i = 0; i <= 2; ++i) EXPECT_TRUE(std::signbit(a(i))) << i;
  a.reshape({plat::Bounds{1, 4}}, 1.5f);
  EXPECT_EQ(a.storage(), (std::vector<float>{1.5f, 1.5f, 1.5f, 1.5f}));
  plat::FArray<std::string, 2> t({plat::Bounds{1, 2}, plat::Bounds{1, 2}}, std::string(3, ' '));
  t(2, 2) = "abc";
  t.reshape({plat::Bounds{1, 3}, plat::Bounds{1, 1}});
  for (long i = 1; i <= 3; ++i) EXPECT_EQ(t(i, 1), "") << i;
}

// A fill with a value other than zero reaches every element (and, the
// address checker watching, none beyond), whatever the count (one, powers
// of two and the counts beside them), for every kind of element.
TEST(FArray, FillWithAValueReachesEveryElement) {
  for (long n : {1L, 2L, 3L, 7L, 8L, 9L, 1000L, 1025L}) {
    plat::FArray<float, 1> a({plat::Bounds{1, n}});
    a.fill(2.5f);
    long other = 0;
    for (long i = 1; i <= n; ++i) other += a(i) != 2.5f;
    EXPECT_EQ(other, 0) << n;
    plat::FArray<int, 2> k(n, 2);
    k.fill(-7);
    for (int x : k) other += x != -7;
    plat::FArray<bool, 1> l(n);
    l.fill(true);
    for (long i = 1; i <= n; ++i) other += !l(i);
    plat::FArray<std::complex<double>, 1> c(n);
    c.fill({1.0, -2.0});
    for (long i = 1; i <= n; ++i) other += c(i) != std::complex<double>(1.0, -2.0);
    EXPECT_EQ(other, 0) << n;
  }
}

// Zeroing a large array hands whole pages back and writes the partial
// pages at its ends: every element must read zero afterwards, wherever the
// storage begins and ends, and the array takes values again.
TEST(FArray, ZeroingALargeArrayClearsEveryElement) {
  // 64 KiB and more are large; sizes off the page size leave partial pages.
  for (long n : {16384L, 16385L, 70001L, 262143L}) {
    plat::FArray<float, 1> a(n);
    float* p = a.data();
    for (long i = 0; i < n; ++i) p[i] = static_cast<float>(i + 1);
    a.fill(0.0f);
    long nonzero = 0;
    for (long i = 0; i < n; ++i) nonzero += p[i] != 0.0f;
    EXPECT_EQ(nonzero, 0) << n;
    for (long i = 0; i < n; ++i) p[i] = -1.0f;
    a.zero_fill();
    for (long i = 0; i < n; ++i) nonzero += p[i] != 0.0f;
    EXPECT_EQ(nonzero, 0) << n;
    a(n) = 3.0f;
    a(1) = 2.0f;
    EXPECT_EQ(a(n), 3.0f);
    EXPECT_EQ(a(1), 2.0f);
    // A fill with a value other than zero still writes every element.
    a.fill(-0.0f);
    for (long i = 0; i < n; ++i) nonzero += !std::signbit(p[i]);
    EXPECT_EQ(nonzero, 0) << n;
  }
}

// The storage an array releases goes to the next array of its size: that
// array still starts all zero (or all its initial value), whatever the first
// one held, for numbers, logicals and texts alike.
TEST(FArray, StorageReleasedAndTakenAgainStartsClean) {
  for (int round = 0; round < 3; ++round) {
    plat::FArray<int, 2> a(300, 100);
    for (int& x : a) x = 7;
    a.clear();
    plat::FArray<int, 2> b(300, 100);
    long nonzero = 0;
    for (int x : b) nonzero += x != 0;
    EXPECT_EQ(nonzero, 0) << round;
    for (int& x : b) x = -3;
    b.reshape({plat::Bounds{1, 300}, plat::Bounds{1, 100}}, 5);
    long other = 0;
    for (int x : b) other += x != 5;
    EXPECT_EQ(other, 0) << round;
  }
  plat::FArray<bool, 1> l(100000);
  l.fill(true);
  l.clear();
  plat::FArray<bool, 1> m(100000);
  long set = 0;
  for (long i = 1; i <= 100000; ++i) set += m(i);
  EXPECT_EQ(set, 0);
  plat::FArray<std::string, 1> t({plat::Bounds{1, 5000}}, std::string(20, 'x'));
  t.clear();
  plat::FArray<std::string, 1> u({plat::Bounds{1, 5000}}, std::string(20, ' '));
  long other = 0;
  for (const std::string& s : u) other += s != std::string(20, ' ');
  EXPECT_EQ(other, 0);
}

// Copies are whole and apart from their source; a fill may take its value
// from the array itself.
TEST(FArray, CopiesAndFillsFromAnElement) {
  plat::FArray<std::string, 1> t(3);
  t(1) = "first";
  t(2) = "second";
  plat::FArray<std::string, 1> c = t;
  c(1) = "changed";
  EXPECT_EQ(t(1), "first");
  EXPECT_EQ(c(2), "second");
  c = t;
  EXPECT_EQ(c(1), "first");
  const plat::FArray<std::string, 1>& same = c;
  c = same;
  EXPECT_EQ(c(2), "second");
  t.fill(t(2));
  EXPECT_EQ(t.storage(), (std::vector<std::string>{"second", "second", "second"}));
  plat::FArray<double, 2> a(200, 100);
  for (long j = 1; j <= 100; ++j)
    for (long i = 1; i <= 200; ++i) a(i, j) = static_cast<double>(i - j);
  plat::FArray<double, 2> b(a);
  EXPECT_EQ(b.storage(), a.storage());
  a.fill(a(5, 1));
  EXPECT_EQ(a(200, 100), 4.0);
  EXPECT_EQ(b(200, 100), 100.0);
  plat::FArray<double, 2> m = std::move(b);
  EXPECT_EQ(m(1, 100), -99.0);
}

#ifdef DALVERIN_BOUNDS_CHECK
TEST(FArray, AllocationStatusIsApartFromSize) {
  plat::FArray<float, 1> a;
  EXPECT_FALSE(a.allocated());
  a.reshape({plat::Bounds{1, 0}});  // zero extent: allocated, but empty
  EXPECT_TRUE(a.allocated());
  EXPECT_EQ(a.size(), 0u);
  plat::FArray<int, 2> b(0, 3);
  EXPECT_TRUE(b.allocated());
  b.clear();
  EXPECT_FALSE(b.allocated());
  b.resize(2, 2);
  EXPECT_TRUE(b.allocated());
  EXPECT_EQ(b.size(), 4u);
}

TEST(FArrayDeathTest, IndexOutOfBoundsAborts) {
  plat::FArray<int, 1> a(3);
  EXPECT_DEATH(a(4) = 1, "out of bounds 1:3");
}
#endif

TEST(Numeric, NearestIntegerHalvesAwayAndSaturates) {
  struct Case { double x; int want; bool ok; };
  const Case cases[] = {{2.5, 3, true},         {-2.5, -3, true},     {0.4999999, 0, true},
                        {-0.5, -1, true},        {3e9, 2147483647, false},
                        {-3e9, -2147483647 - 1, false}, {2147483647.4, 2147483647, true}};
  for (const auto& c : cases) {
    bool ok = true;
    EXPECT_EQ(plat::nint(c.x, &ok), c.want) << c.x;
    EXPECT_EQ(ok, c.ok) << c.x;
  }
  bool ok = true;
  EXPECT_EQ(plat::nint(std::nan(""), &ok), 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(plat::itrunc(-2.9f), -2);
  EXPECT_EQ(plat::imodulo(-7, 3), 2);
  EXPECT_EQ(plat::imod(-7, 3), -1);
}

TEST(FArray, LogicalArraysHandOutReferences) {
  plat::FArray<bool, 1> m(4);
  m(2) = true;
  const auto& cm = m;
  EXPECT_TRUE(cm(2));
  EXPECT_FALSE(cm(1));
  bool* p = m.data();
  p[3] = true;
  EXPECT_TRUE(m(4));
  plat::FArray<int, 1> empty;
  EXPECT_EQ(empty.data(), nullptr);
}

TEST(ArrayViews, BlockOfALargerMatrix) {
  auto a = plat::from_rows<float>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  plat::Matrix_View<float> whole(a);
  auto b = whole.block(2, 2, 2, 2);
  EXPECT_EQ(b.rows(), 2);
  EXPECT_EQ(b.leading_dimension(), 3);
  EXPECT_EQ(b(1, 1), 5.0f);
  EXPECT_EQ(b(2, 1), 8.0f);
  EXPECT_EQ(b(1, 2), 6.0f);
  b(2, 2) = -9.0f;
  EXPECT_EQ(a(3, 3), -9.0f);
  plat::Vector_View<const float> v(a.data(), 3);
  EXPECT_EQ(v(3), 7.0f);  // first column
}

TEST(FArray, CopySectionAlongEachDimension) {
  // a(0:1, 1:3, 2:3) with a(i, j, k) = 100 i + 10 j + k.
  plat::FArray<int, 3> a({plat::Bounds{0, 1}, plat::Bounds{1, 3}, plat::Bounds{2, 3}});
  auto value = [](long i, long j, long k) { return static_cast<int>(100 * i + 10 * j + k); };
  auto fill = [&](plat::FArray<int, 3>& x) {
    for (long i = 0; i <= 1; ++i)
      for (long j = 1; j <= 3; ++j)
        for (long k = 2; k <= 3; ++k) x(i, j, k) = value(i, j, k);
  };
  // Dimension 2 within one array: a(:, 3, :) = a(:, 1, :).
  fill(a);
  plat::copy_section(a, 2, 1, a, 3);
  for (long i = 0; i <= 1; ++i)
    for (long k = 2; k <= 3; ++k) {
      EXPECT_EQ(a(i, 3, k), value(i, 1, k));
      EXPECT_EQ(a(i, 1, k), value(i, 1, k));
      EXPECT_EQ(a(i, 2, k), value(i, 2, k));
    }
  // Dimension 1: a(1, :, :) = a(0, :, :).
  fill(a);
  plat::copy_section(a, 1, 0, a, 1);
  for (long j = 1; j <= 3; ++j)
    for (long k = 2; k <= 3; ++k) EXPECT_EQ(a(1, j, k), value(0, j, k));
  // The last dimension, into another array with other bounds there:
  // b(:, :, 1) = a(:, :, 3).
  fill(a);
  plat::FArray<int, 3> b({plat::Bounds{0, 1}, plat::Bounds{1, 3}, plat::Bounds{1, 1}});
  plat::copy_section(a, 3, 3, b, 1);
  for (long i = 0; i <= 1; ++i)
    for (long j = 1; j <= 3; ++j) EXPECT_EQ(b(i, j, 1), value(i, j, 3));
}

// Texts held in place: assignment cuts or pads, comparison takes every
// character, the default is zero bytes.
TEST(FixedText, TextsHeldInPlace) {
  plat::Text<6> t;
  EXPECT_EQ(t, std::string(6, '\0'));
  t = "48h";
  EXPECT_EQ(t, "48h   ");
  EXPECT_FALSE(t == "48h");
  t = "x,y,z+1/2";
  EXPECT_EQ(t, "x,y,z+");
  EXPECT_EQ(plat::trimmed(plat::Text<4>::blank()), "");
  plat::Text<6> u = t;
  EXPECT_EQ(u, t);
  u[5] = '1';
  EXPECT_FALSE(u == t);
  EXPECT_EQ(u.str(), "x,y,z1");
}

// A table of texts filled again with the text of its last fill: every
// element written in between, by any way of reaching it (one or several
// elements apart, a section copied), reads that text again; a fill with
// another text, a copy and a move give what they hold.
TEST(FArray, FillOfTextsAfterEveryKindOfWrite) {
  const std::string b = plat::blank(4);
  plat::FArray<std::string, 2> a({plat::Bounds{1, 3}, plat::Bounds{0, 2}}, b);
  auto all_are = [](const plat::FArray<std::string, 2>& x, const std::string& s) {
    long n = 0;
    for (long j = 0; j <= 2; ++j)
      for (long i = 1; i <= 3; ++i) n += x(i, j) != s;
    return n;
  };
  const std::vector<void (*)(plat::FArray<std::string, 2>&)> writes = {
      [](plat::FArray<std::string, 2>& x) { plat::assign(x(3, 2), "Zn1"); },
      [](plat::FArray<std::string, 2>& x) {
        x(2, 1) = "Al  ";
        x(1, 0) = "Mg  ";
        x(3, 2) = "Ti  ";
      },
      [](plat::FArray<std::string, 2>& x) {
        x(2, 0) = "Ni  ";
        plat::copy_section(x, 2, 0, x, 2);
      },
      [](plat::FArray<std::string, 2>& x) { x.data()[4] = "O2  "; },
      [](plat::FArray<std::string, 2>& x) { *(x.end() - 1) = "C3  "; },
      [](plat::FArray<std::string, 2>& x) {
        for (auto& e : x) e = "Si  ";
      },
      [](plat::FArray<std::string, 2>& x) { x.storage()[0] = "Fe  "; },
      [](plat::FArray<std::string, 2>& x) {
        plat::FArray<std::string, 2> y = x;
        y(1, 0) = "Mn  ";
        x = y;
      },
      [](plat::FArray<std::string, 2>& x) {
        plat::FArray<std::string, 2> y({plat::Bounds{1, 3}, plat::Bounds{0, 2}}, "Cu  ");
        x = std::move(y);
      },
  };
  for (std::size_t w = 0; w < writes.size(); ++w) {
    a.fill(b);
    EXPECT_EQ(all_are(a, b), 0) << w;
    writes[w](a);
    EXPECT_GT(all_are(a, b), 0) << w;
    a.fill(b);
    EXPECT_EQ(all_are(a, b), 0) << w;
  }
  a.fill("Ca  ");
  EXPECT_EQ(all_are(a, "Ca  "), 0);
  const plat::FArray<std::string, 2> c = a;
  a.fill(b);
  EXPECT_EQ(all_are(c, "Ca  "), 0);
  EXPECT_EQ(all_are(a, b), 0);
}
