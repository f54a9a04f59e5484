// Index sort, text sort, cubic splines, neighbour smoothing, swaps and traces
// of the general-mathematics module.
#include "quarzel/math/math_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "quarzel/math/math_state.h"

// The names of this file, apart from those of the tests compiled with it.
namespace math_sort_test {

namespace qm = quarzel::math;
using plat::FArray;
using plat::FMat;
using plat::FVec;

namespace {

class MathSort : public ::testing::Test {
 protected:
  void SetUp() override { qm::Clear_Math_Error(); }
  void TearDown() override { qm::Clear_Math_Error(); }
  static std::string message() { return std::string(plat::trimmed(qm::Error_Message)); }
};

// Small deterministic generator for test data.
std::uint32_t next_random(std::uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}

// True when index is a permutation of 1..n that puts key in ascending order.
template <typename K>
::testing::AssertionResult sorts(const std::vector<K>& key, const std::vector<int>& index) {
  const int n = static_cast<int>(key.size());
  std::vector<bool> seen(static_cast<std::size_t>(n) + 1, false);
  for (int i = 0; i < n; ++i) {
    const int k = index[static_cast<std::size_t>(i)];
    if (k < 1 || k > n || seen[static_cast<std::size_t>(k)])
      return ::testing::AssertionFailure() << "not a permutation at " << i + 1;
    seen[static_cast<std::size_t>(k)] = true;
    if (i > 0 && key[static_cast<std::size_t>(index[static_cast<std::size_t>(i - 1)] - 1)] >
                     key[static_cast<std::size_t>(k - 1)])
      return ::testing::AssertionFailure() << "out of order at " << i + 1;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(MathSort, SortGivesAscendingIndex) {
  std::vector<int> index(3, 0);
  qm::SORT(std::vector<float>{3, 1, 2}, 3, index);
  EXPECT_EQ(index, (std::vector<int>{2, 3, 1}));
  qm::SORT(std::vector<int>{3, 1, 2}, 3, index);
  EXPECT_EQ(index, (std::vector<int>{2, 3, 1}));

  // Up to seven keys: insertion, equal keys in their input order.
  std::vector<int> idx7(7, 0);
  qm::SORT(std::vector<float>{2, 1, 2, 1, 2, 0, 1}, 7, idx7);
  EXPECT_EQ(idx7, (std::vector<int>{6, 2, 4, 7, 1, 3, 5}));

  // Only the first n keys take part; the rest of the index is untouched.
  std::vector<int> part{0, 0, 0, -9};
  qm::SORT(std::vector<int>{5, 4, 3, 2}, 3, part);
  EXPECT_EQ(part, (std::vector<int>{3, 2, 1, -9}));

  // n = 0 leaves the index alone and clears the error state.
  qm::Set_Math_Error("earlier failure");
  std::vector<int> untouched{7, 8};
  qm::SORT(std::vector<float>{2, 1}, 0, untouched);
  EXPECT_EQ(untouched, (std::vector<int>{7, 8}));
  EXPECT_FALSE(qm::Error_Flag);
  EXPECT_TRUE(plat::is_blank(qm::Error_Message));
}

// Ordered, reversed and constant inputs must not exhaust the stack of
// pending parts; random keys, with many ties, come out ordered too.
TEST_F(MathSort, SortOfTenThousandKeys) {
  const int n = 10000;
  std::uint32_t seed = 12345;
  struct Input {
    const char* name;
    std::vector<float> key;
  };
  std::vector<Input> inputs(5);
  inputs[0].name = "ascending";
  inputs[1].name = "descending";
  inputs[2].name = "all equal";
  inputs[3].name = "random";
  inputs[4].name = "random, few distinct";
  for (int i = 0; i < n; ++i) {
    inputs[0].key.push_back(static_cast<float>(i));
    inputs[1].key.push_back(static_cast<float>(n - i));
    inputs[2].key.push_back(1.5f);
    inputs[3].key.push_back(static_cast<float>(next_random(seed) % 100000) * 0.01f);
    inputs[4].key.push_back(static_cast<float>(next_random(seed) % 5));
  }
  for (const Input& in : inputs) {
    std::vector<int> index(n, 0);
    qm::SORT(in.key, n, index);
    EXPECT_FALSE(qm::Error_Flag) << in.name;
    EXPECT_TRUE(sorts(in.key, index)) << in.name;
  }
  // Integer keys, descending.
  std::vector<int> ikey(n);
  for (int i = 0; i < n; ++i) ikey[static_cast<std::size_t>(i)] = n - 2 * i;
  std::vector<int> index(n, 0);
  qm::SORT(ikey, n, index);
  EXPECT_FALSE(qm::Error_Flag);
  EXPECT_TRUE(sorts(ikey, index));
  EXPECT_EQ(index.front(), n);
  EXPECT_EQ(index.back(), 1);
}

TEST_F(MathSort, SortWithNaNKeysStaysInBounds) {
  std::vector<float> key;
  for (int i = 0; i < 40; ++i)
    key.push_back(i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : 40.0f - i);
  std::vector<int> index(key.size(), 0);
  qm::SORT(key, static_cast<int>(key.size()), index);
  std::vector<int> sorted = index;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 40; ++i) EXPECT_EQ(sorted[static_cast<std::size_t>(i)], i + 1);
}

TEST_F(MathSort, SortTextArray) {
  std::vector<std::string> t{"C", "A", "B"};
  qm::Sort_Text_Array(t);
  EXPECT_EQ(t, (std::vector<std::string>{"A", "B", "C"}));
  std::vector<std::string> mixed{"b ", "a ", "B ", "A ", "Ab", "a "};
  qm::Sort_Text_Array(mixed);
  EXPECT_EQ(mixed, (std::vector<std::string>{"A ", "Ab", "B ", "a ", "a ", "b "}));
  std::vector<std::string> none;
  qm::Sort_Text_Array(none);
  EXPECT_TRUE(none.empty());

  // Already ordered and random texts, checked against an ordinary sort.
  std::uint32_t seed = 7;
  for (int kind = 0; kind < 2; ++kind) {
    FArray<std::string, 1> texts(3000);
    for (int i = 1; i <= 3000; ++i) {
      char buf[8];
      const unsigned v = kind == 0 ? static_cast<unsigned>(i) : next_random(seed) % 700;
      std::snprintf(buf, sizeof buf, "%05u", v);
      texts(i) = buf;
    }
    std::vector<std::string> expected(texts.begin(), texts.end());
    std::sort(expected.begin(), expected.end());
    qm::Sort_Text_Array(texts);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), texts.begin())) << kind;
  }
}

// y = x**3 on the knots 0, 1, 2, 3 with its exact end slopes 0 and 27: the
// clamped spline is the cubic itself, with second derivatives 6x, and
// extrapolates it beyond the knots.
TEST_F(MathSort, ClampedSplineReproducesACubic) {
  const std::vector<float> x{0, 1, 2, 3};
  const std::vector<float> y{0, 1, 8, 27};
  std::vector<float> s(4, -1.0f);
  qm::Cubic_Spline_Setup(x, y, 4, 0.0f, 27.0f, s);
  ASSERT_FALSE(qm::Error_Flag);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(s[static_cast<std::size_t>(i)], 6.0f * i, 1e-5f) << i;
  struct Case {
    float t, v;
  };
  const Case cases[] = {{0.0f, 0.0f}, {1.0f, 1.0f},   {1.5f, 3.375f}, {2.0f, 8.0f},
                        {3.0f, 27.0f}, {4.0f, 64.0f}, {-1.0f, -1.0f}};
  for (const Case& c : cases) {
    float v = -99.0f;
    qm::Cubic_Spline_At(x, y, s, 4, c.t, v);
    EXPECT_NEAR(v, c.v, 1e-4f) << c.t;
  }
  EXPECT_FALSE(qm::Error_Flag);
}

TEST_F(MathSort, SplineEnds) {
  const std::vector<float> x{0, 1, 3, 4, 6};
  const std::vector<float> y{1, -2, 0.5f, 3, 2};
  std::vector<float> s(5, 0.0f);
  // A slope above 1.0E30 asks for a natural end.
  qm::Cubic_Spline_Setup(x, y, 5, 1.0E31f, 1.0E31f, s);
  EXPECT_EQ(s[0], 0.0f);
  EXPECT_EQ(s[4], 0.0f);
  // Exactly 1.0E30 is taken as a slope: a huge one, so huge curvature.
  qm::Cubic_Spline_Setup(x, y, 5, 1.0E30f, 0.0f, s);
  EXPECT_LT(s[0], -1.0E29f);
  // A straight line has no curvature with secant ends.
  const std::vector<float> line{1, 3, 7, 9, 13};  // 1 + 2x
  qm::Cubic_Spline_Setup_Secant_Ends(x, line, 5, s);
  for (float e : s) EXPECT_NEAR(e, 0.0f, 1e-5f);
  float v = 0.0f;
  qm::Cubic_Spline_At(x, line, s, 5, 5.0f, v);
  EXPECT_NEAR(v, 11.0f, 1e-5f);
  // At a knot the spline gives the knot's value.
  qm::Cubic_Spline_Setup(x, y, 5, 2.0f, -1.0f, s);
  for (int i = 0; i < 5; ++i) {
    qm::Cubic_Spline_At(x, y, s, 5, x[static_cast<std::size_t>(i)], v);
    EXPECT_NEAR(v, y[static_cast<std::size_t>(i)], 1e-5f) << i;
  }
  EXPECT_FALSE(qm::Error_Flag);
}

// Equal knots and single knots are reported instead of dividing by zero.
TEST_F(MathSort, SplineWithBadKnotsIsReported) {
  const std::vector<float> y{1, 2, 3, 4};
  const std::vector<float> bad_knots[] = {{0, 1, 1, 2}, {0, 2, 1, 3}, {1, 1, 2, 3}};
  for (const auto& x : bad_knots) {
    std::vector<float> s(4, 7.0f);
    qm::Clear_Math_Error();
    qm::Cubic_Spline_Setup(x, y, 4, 0.0f, 0.0f, s);
    EXPECT_TRUE(qm::Error_Flag);
    EXPECT_EQ(message(), " Knots not strictly increasing in Cubic_Spline_Setup");
    EXPECT_EQ(s, std::vector<float>(4, 7.0f));
    qm::Clear_Math_Error();
    qm::Cubic_Spline_Setup_Secant_Ends(x, y, 4, s);
    EXPECT_TRUE(qm::Error_Flag);
  }
  std::vector<float> s(1, 7.0f);
  qm::Clear_Math_Error();
  qm::Cubic_Spline_Setup(std::vector<float>{1}, y, 1, 0.0f, 0.0f, s);
  EXPECT_EQ(message(), " Fewer than two knots in Cubic_Spline_Setup");

  // Evaluation outside an end interval of zero width.
  const std::vector<float> x{1, 1, 2, 3};
  const std::vector<float> zero(4, 0.0f);
  float v = 5.0f;
  qm::Clear_Math_Error();
  qm::Cubic_Spline_At(x, y, zero, 4, 0.5f, v);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(message(), " Knots not strictly increasing in Cubic_Spline_At");
  EXPECT_EQ(v, 0.0f);
  qm::Clear_Math_Error();
  qm::Cubic_Spline_At(x, y, zero, 1, 0.5f, v);
  EXPECT_EQ(message(), " Fewer than two knots in Cubic_Spline_At");
  // Inside the knots the bisection never lands on the empty interval.
  qm::Clear_Math_Error();
  qm::Cubic_Spline_At(x, y, zero, 4, 1.5f, v);
  EXPECT_FALSE(qm::Error_Flag);
  EXPECT_FLOAT_EQ(v, 2.5f);
}

TEST_F(MathSort, NeighbourSmoothing) {
  std::vector<float> c(8, 3.0f);
  qm::Neighbour_Smoothing(c, 8, 3);
  for (float e : c) EXPECT_FLOAT_EQ(e, 3.0f);

  // A single spike at 5 of 10: the new value there leaves the spike out,
  // its neighbours take it with the weights 10, 5, 1 over their divisors.
  std::vector<float> y(10, 0.0f);
  y[4] = 32.0f;
  std::vector<float> out(10, -1.0f);
  qm::Neighbour_Smoothing(y, 10, 2, out);  // every pass starts from y
  const float expected[10] = {0, 32.0f / 26, 160.0f / 31, 10, 0, 10, 5, 32.0f / 31, 0, 0};
  for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(i)], expected[i]) << i;
  EXPECT_EQ(y[4], 32.0f);  // y left unchanged

  // Two passes in place are two single passes.
  std::vector<float> twice = y;
  qm::Neighbour_Smoothing(twice, 10, 2);
  std::vector<float> once = y;
  qm::Neighbour_Smoothing(once, 10, 1);
  qm::Neighbour_Smoothing(once, 10, 1);
  EXPECT_EQ(twice, once);
  // At the right end: values 8..10 mirror the left end.
  std::vector<float> r(10, 0.0f);
  r[8] = 16.0f;  // y(9)
  qm::Neighbour_Smoothing(r, 10, 1);
  EXPECT_FLOAT_EQ(r[9], 10.0f);  // value 10: 10 y(9) / 16
  EXPECT_FLOAT_EQ(r[7], 160.0f / 31);  // value 8: 10 y(9) / 31
  EXPECT_FLOAT_EQ(r[8], 0.0f);

  std::vector<float> none(10, 1.0f);
  qm::Neighbour_Smoothing(y, 10, 0, none);
  EXPECT_EQ(none, std::vector<float>(10, 1.0f));
  EXPECT_FALSE(qm::Error_Flag);

  std::vector<float> five{1, 2, 3, 4, 5};
  qm::Neighbour_Smoothing(five, 5, 1);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(message(), " Fewer than six values in Neighbour_Smoothing");
  EXPECT_EQ(five, (std::vector<float>{1, 2, 3, 4, 5}));
}

TEST_F(MathSort, Swaps) {
  double d1 = 1.0, d2 = 2.0;
  qm::Swap_Double(d1, d2);
  EXPECT_EQ(d1, 2.0);
  EXPECT_EQ(d2, 1.0);
  int i1 = 1, i2 = 2;
  qm::Swap_Int(i1, i2);
  EXPECT_EQ(i1, 2);
  float r1 = 1.0f, r2 = 2.0f;
  qm::Swap_Real(r1, r2);
  EXPECT_EQ(r1, 2.0f);
  qm::Masked_Swap_Real(r1, r2, false);
  EXPECT_EQ(r1, 2.0f);
  qm::Masked_Swap_Real(r1, r2, true);
  EXPECT_EQ(r1, 1.0f);

  FVec<double, 2> dv1{{1, 2}}, dv2{{3, 4}};
  qm::Swap_Double_Vector(dv1, dv2);
  EXPECT_EQ(dv1, (FVec<double, 2>{{3, 4}}));
  EXPECT_EQ(dv2, (FVec<double, 2>{{1, 2}}));
  FArray<int, 1> iv1(2), iv2(2);
  iv1(1) = 1;
  iv2(2) = 5;
  qm::Swap_Int_Vector(iv1, iv2);
  EXPECT_EQ(iv1(2), 5);
  EXPECT_EQ(iv2(1), 1);
  std::vector<float> rv1{1, 2, 3}, rv2{4, 5, 6};
  qm::Swap_Real_Vector(rv1, rv2);
  EXPECT_EQ(rv1, (std::vector<float>{4, 5, 6}));

  auto m1 = FMat<int, 2, 2>::from_rows({{1, 2}, {3, 4}});
  auto m2 = FMat<int, 2, 2>::from_rows({{5, 6}, {7, 8}});
  const auto m1c = m1, m2c = m2;
  qm::Swap_Int_Matrix(m1, m2);
  EXPECT_EQ(m1, m2c);
  EXPECT_EQ(m2, m1c);
  FMat<double, 2, 3> dm1{}, dm2{};
  dm2(2, 3) = 9.0;
  qm::Swap_Double_Matrix(dm1, dm2);
  EXPECT_EQ(dm1(2, 3), 9.0);
  FArray<float, 2> fm1(2, 2), fm2(2, 2);
  fm1(1, 2) = 4.0f;
  qm::Swap_Real_Matrix(fm1, fm2);
  EXPECT_EQ(fm2(1, 2), 4.0f);

  std::vector<float> a{1, 2, 3}, b{4, 5, 6};
  const FVec<bool, 3> mask{{true, false, true}};
  qm::Masked_Swap_Real_Vector(a, b, mask);
  EXPECT_EQ(a, (std::vector<float>{4, 2, 6}));
  EXPECT_EQ(b, (std::vector<float>{1, 5, 3}));
  auto ma = FMat<float, 2, 2>::from_rows({{1, 2}, {3, 4}});
  auto mb = FMat<float, 2, 2>::from_rows({{5, 6}, {7, 8}});
  auto mm = FMat<bool, 2, 2>::from_rows({{false, true}, {false, false}});
  qm::Masked_Swap_Real_Matrix(ma, mb, mm);
  EXPECT_EQ(ma, (FMat<float, 2, 2>::from_rows({{1, 6}, {3, 4}})));
  EXPECT_EQ(mb, (FMat<float, 2, 2>::from_rows({{5, 2}, {7, 8}})));
}

TEST_F(MathSort, Traces) {
  EXPECT_EQ(qm::Int_Matrix_Trace(FMat<int, 2, 3>::from_rows({{1, 2, 3}, {4, 5, 6}})), 6);
  EXPECT_EQ(qm::Real_Matrix_Trace(FMat<float, 3, 2>::from_rows({{1, 2}, {3, 4}, {5, 6}})), 5.0f);
  EXPECT_EQ(qm::Real_Matrix_Trace(FArray<float, 2>(0, 4)), 0.0f);
  using C = std::complex<float>;
  auto cm = FMat<C, 2, 2>::from_rows({{C(1, 2), C(9, 9)}, {C(9, 9), C(3, -1)}});
  EXPECT_EQ(qm::Complex_Matrix_Trace(cm), C(4, 1));
  EXPECT_EQ(qm::Complex_Matrix_Trace(FArray<C, 2>(3, 0)), C(0, 0));
}

}  // namespace

}  // namespace math_sort_test
