// Median by selection, common factor of an integer vector, spline slopes and
// the counting sort of the general-mathematics module.
#include "quarzel/math/math_misc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/math/math_sort.h"
#include "quarzel/math/math_state.h"

// The names of this file, apart from those of the tests compiled with it.
namespace math_misc_test {

namespace qm = quarzel::math;

namespace {

class MathMisc : public ::testing::Test {
 protected:
  void SetUp() override { qm::Clear_Math_Error(); }
  void TearDown() override { qm::Clear_Math_Error(); }
  static std::string message() { return std::string(plat::trimmed(qm::Error_Message)); }
};

float median_of(std::vector<float> x) {
  float m = -999.0f;
  qm::Median_Of_Values(x, static_cast<int>(x.size()), m);
  return m;
}

TEST_F(MathMisc, MedianOfListedValues) {
  struct Case {
    std::vector<float> x;
    float median;
  };
  const Case cases[] = {
      {{3, 1, 2}, 2.0f},          {{4, 1, 3, 2}, 2.5f}, {{9, 1, 8, 2, 7, 3}, 5.0f},
      {{2, 2, 2, 2}, 2.0f},       {{5}, 5.0f},          {{1, 2}, 1.5f},
      {{}, 0.0f},                 {{1, 1, 1, 5, 5}, 1.0f}, {{7, 7, 1, 1, 7, 1}, 4.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(median_of(c.x), c.median) << ::testing::PrintToString(c.x);

  // Only the first n values count; x keeps its values.
  std::vector<float> x{9, 1, 8, 2, 7, 3, 100, 200};
  float m = 0.0f;
  qm::Median_Of_Values(x, 5, m);
  EXPECT_EQ(m, 7.0f);
  std::vector<float> s = x;
  std::sort(s.begin(), s.end());
  EXPECT_EQ(s, (std::vector<float>{1, 2, 3, 7, 8, 9, 100, 200}));
  EXPECT_EQ(x[6], 100.0f);
  EXPECT_EQ(x[7], 200.0f);
}

// Every list of 3 to 8 values drawn from {1, 2, 3} (all orders, all
// patterns of ties), against the middle of the sorted list.
TEST_F(MathMisc, MedianOfAllSmallListsWithTies) {
  for (int n = 3; n <= 8; ++n) {
    int total = 1;
    for (int i = 0; i < n; ++i) total *= 3;
    for (int code = 0; code < total; ++code) {
      std::vector<float> x;
      for (int c = code, i = 0; i < n; ++i, c /= 3) x.push_back(static_cast<float>(c % 3 + 1));
      std::vector<float> s = x;
      std::sort(s.begin(), s.end());
      const std::size_t h = static_cast<std::size_t>(n / 2);
      const float expected = n % 2 ? s[h] : (s[h - 1] + s[h]) * 0.5f;
      std::vector<float> y = x;
      float m = -1.0f;
      qm::Median_Of_Values(y, n, m);
      ASSERT_EQ(m, expected) << ::testing::PrintToString(x);
      std::sort(y.begin(), y.end());
      ASSERT_EQ(y, s) << ::testing::PrintToString(x);
    }
  }
}

TEST_F(MathMisc, DivideOutCommonFactor) {
  struct Case {
    std::vector<int> v, cop;
    int f;
  };
  const Case cases[] = {
      {{2, 4, 6}, {1, 2, 3}, 2},   {{-4, 6}, {-2, 3}, 2},      {{0, 0, 3}, {0, 0, 1}, 3},
      {{7918, 0}, {1, 0}, 7918},   {{0, 0}, {0, 0}, 1},        {{1, -1}, {1, -1}, 1},
      {{7919, 0}, {7919, 0}, 1},   {{-12, -18, 30}, {-2, -3, 5}, 6},
      {{64, 96}, {2, 3}, 32},      {{std::numeric_limits<int>::min(), 4},
                                    {std::numeric_limits<int>::min(), 4}, 1},
  };
  for (const Case& c : cases) {
    std::vector<int> cop(c.v.size(), -7);
    int f = -7;
    qm::Divide_Out_Common_Factor(c.v, cop, f);
    EXPECT_EQ(cop, c.cop) << ::testing::PrintToString(c.v);
    EXPECT_EQ(f, c.f) << ::testing::PrintToString(c.v);
    std::vector<int> cop2(c.v.size(), -7);
    qm::Divide_Out_Common_Factor(c.v, cop2);
    EXPECT_EQ(cop2, c.cop);
  }
  std::vector<int> empty;
  int f = -7;
  qm::Divide_Out_Common_Factor(empty, empty, f);
  EXPECT_EQ(f, 1);
  EXPECT_FALSE(qm::Error_Flag);
}

TEST_F(MathMisc, SplineSlopes) {
  // A straight line: the gradient at every knot, the end knots included.
  const std::vector<float> x{0, 0.5f, 2, 3};
  const std::vector<float> line{1, 0, -3, -5};  // 1 - 2x
  const std::vector<float> zero(4, 0.0f);
  std::vector<float> dy(4, 9.0f);
  qm::Cubic_Spline_Slopes(x, line, 4, zero, dy);
  for (float d : dy) EXPECT_NEAR(d, -2.0f, 1e-5f);

  // The clamped spline of x**3 on 0..3 is the cubic itself; the central
  // difference over h = 1 gives 3x**2 + h**2/4.
  const std::vector<float> k{0, 1, 2, 3};
  const std::vector<float> cube{0, 1, 8, 27};
  std::vector<float> y2(4, 0.0f);
  qm::Cubic_Spline_Setup(k, cube, 4, 0.0f, 27.0f, y2);
  qm::Cubic_Spline_Slopes(k, cube, 4, y2, dy);
  const float expected[4] = {0.25f, 3.25f, 12.25f, 27.25f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(dy[static_cast<std::size_t>(i)], expected[i], 1e-4f) << i;
  EXPECT_FALSE(qm::Error_Flag);
}

TEST_F(MathMisc, SplineSlopesWithBadKnotsAreReported) {
  std::vector<float> dy(3, 9.0f);
  qm::Cubic_Spline_Slopes(std::vector<float>{0, 1, 1}, std::vector<float>{0, 1, 2}, 3,
                          std::vector<float>(3, 0.0f), dy);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(message(), " Knots not strictly increasing in Cubic_Spline_Slopes");
  EXPECT_EQ(dy, std::vector<float>(3, 0.0f));
  qm::Clear_Math_Error();
  std::vector<float> one(1, 9.0f);
  qm::Cubic_Spline_Slopes(std::vector<float>{2}, std::vector<float>{5}, 1,
                          std::vector<float>{0}, one);
  EXPECT_EQ(message(), " Fewer than two knots in Cubic_Spline_Slopes");
  EXPECT_EQ(one[0], 0.0f);
}

TEST_F(MathMisc, CountingSortIsStable) {
  const std::vector<int> key{5, 3, 5, 1};
  std::vector<int> out(4, 0);
  qm::Counting_Sort_Index(key, 4, std::vector<int>{1, 2, 3, 4}, out);
  EXPECT_EQ(out, (std::vector<int>{4, 2, 1, 3}));
  std::vector<int> two(2, 0);
  qm::Counting_Sort_Index(key, 2, std::vector<int>{3, 1}, two);
  EXPECT_EQ(two, (std::vector<int>{3, 1}));
  qm::Counting_Sort_Index(key, 2, std::vector<int>{4, 2}, two);
  EXPECT_EQ(two, (std::vector<int>{4, 2}));
  // Negative keys; only the first n entries of idx_in take part.
  const std::vector<int> neg{-3, 5, -3, 0};
  std::vector<int> o4{0, 0, 0, 0};
  qm::Counting_Sort_Index(neg, 3, std::vector<int>{2, 3, 1, 4}, o4);
  EXPECT_EQ(o4, (std::vector<int>{3, 1, 2, 0}));
  EXPECT_FALSE(qm::Error_Flag);
}

// A key range beyond the counters' limit (here beyond 32 bits) and indices
// outside the key vector are reported; idx_out is left as it was.
TEST_F(MathMisc, CountingSortFailuresAreReported) {
  const int lo = std::numeric_limits<int>::min();
  const int hi = std::numeric_limits<int>::max();
  struct Case {
    std::vector<int> key, idx;
    const char* message;
  };
  const Case cases[] = {
      {{hi, 0, lo}, {1, 2, 3}, "Key range too large in Counting_Sort_Index"},
      {{0, static_cast<int>(qm::COUNTING_SORT_MAX_RANGE)}, {1, 2},
       "Key range too large in Counting_Sort_Index"},
      {{1, 2, 3}, {1, 4, 2}, "Index out of range in Counting_Sort_Index"},
      {{1, 2, 3}, {0, 1, 2}, "Index out of range in Counting_Sort_Index"},
  };
  for (const Case& c : cases) {
    qm::Clear_Math_Error();
    std::vector<int> out(c.idx.size(), -5);
    qm::Counting_Sort_Index(c.key, static_cast<int>(c.idx.size()), c.idx, out);
    EXPECT_TRUE(qm::Error_Flag);
    EXPECT_EQ(message(), std::string(" ") + c.message);
    EXPECT_EQ(out, std::vector<int>(c.idx.size(), -5));
  }
}

}  // namespace

}  // namespace math_misc_test
