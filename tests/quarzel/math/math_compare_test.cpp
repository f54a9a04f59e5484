// Tolerance comparisons, exact tests, integer arithmetic, norms, table
// searches and cell reduction of the general-mathematics module.
#include "quarzel/math/math_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "quarzel/math/math_state.h"

// The names of this file, apart from those of the tests compiled with it.
namespace math_compare_test {

namespace qm = quarzel::math;
using plat::FArray;
using plat::FMat;
using plat::FVec;

namespace {

// A NaN compares false with everything, so each test below that feeds it shows which way round a
// comparison is written.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The magnitude of this value, 2147483648, does not fit an int, so code that takes absolute values
// has to treat it apart.
constexpr int kIntMin = std::numeric_limits<int>::min();

// Every test starts from the default tolerance and a clear error state.
class MathCompare : public ::testing::Test {
 protected:
  // The tolerance and the error state are library globals, so a value left by an earlier test
  // would change the results here.
  void SetUp() override {
    qm::Reset_Tolerance();
    qm::Clear_Math_Error();
  }
  // Runs even when a failed ASSERT ends a test early, so that tests outside this fixture in the
  // same program do not inherit a changed tolerance or a raised flag.
  void TearDown() override {
    qm::Reset_Tolerance();
    qm::Clear_Math_Error();
  }
  // Trimming drops the padding at the end but leaves a leading blank, which is why the expected
  // texts below begin with one.
  static std::string message() { return std::string(plat::trimmed(qm::Error_Message)); }
};

TEST_F(MathCompare, ToleranceTestsPassAtTheToleranceAndOnNaN) {
  // This literal and 1.0E-5f round to the same float, so the exact comparison holds here and again
  // after a reset.
  EXPECT_EQ(qm::Tolerance, 9.99999975E-6f);
  struct Case {
    float x;
    bool integral;
  };
  const Case cases[] = {
      {2.000009f, true},       // 9.06E-6 from 2
      {2.00001f, false},       // stored as 2.0000100136: 1.00136E-5 from 2
      {-7.0f, true},
      {3.0E9f, false},         // beyond 32 bits: compared with -2147483648
      {-2147483648.0f, true},  // the 32-bit minimum itself
      {2147483648.0f, false},  // just beyond the 32-bit maximum
      {2.5f, false},
      {kNaN, true},            // a NaN difference passes
  };
  for (const Case& c : cases) EXPECT_EQ(qm::Is_Integral_Value(c.x), c.integral) << c.x;

  // The limit itself counts as zero; 1.1E-5 is the first value tried that does not.
  EXPECT_TRUE(qm::Is_Zero_Value(1.0E-5f));
  EXPECT_TRUE(qm::Is_Zero_Value(-1.0E-5f));
  EXPECT_FALSE(qm::Is_Zero_Value(1.1E-5f));
  // Passing on NaN requires a test that rejects what is greater than the tolerance; one that
  // accepts what is at most the tolerance would return false here.
  EXPECT_TRUE(qm::Is_Zero_Value(kNaN));

  // The modulus counts, not the parts: each part of (8E-6, 8E-6) is below
  // the tolerance, its modulus 1.13E-5 is not.
  EXPECT_TRUE(qm::Is_Zero_Complex({3.0E-6f, 4.0E-6f}));
  EXPECT_FALSE(qm::Is_Zero_Complex({8.0E-6f, 8.0E-6f}));
}

TEST_F(MathCompare, ToleranceIsLibraryWideUntilReset) {
  EXPECT_FALSE(qm::Is_Zero_Value(5.0E-4f));
  qm::Set_Tolerance(0.001f);
  EXPECT_TRUE(qm::Is_Zero_Value(5.0E-4f));
  EXPECT_TRUE(qm::Is_Integral_Value(3.0009f));
  EXPECT_TRUE(qm::Real_Vectors_Close(std::vector<float>{1.0f}, std::vector<float>{1.0009f}, 1));
  // No number is further than 0.5 from its nearest integer, so with 0.6 the halves pass whichever
  // neighbour they are compared with.
  qm::Set_Tolerance(0.6f);
  // Halves round away from zero: 2.5 -> 3 and -2.5 -> -3, both 0.5 away.
  EXPECT_TRUE(qm::Is_Integral_Value(2.5f));
  EXPECT_TRUE(qm::Is_Integral_Value(-2.5f));
  qm::Reset_Tolerance();
  EXPECT_FALSE(qm::Is_Zero_Value(5.0E-4f));
  EXPECT_EQ(qm::Tolerance, 1.0E-5f);
}

TEST_F(MathCompare, VectorAndMatrixTolerances) {
  const FVec<float, 3> v{{1.0f, -2.000005f, 4.0f}};
  EXPECT_TRUE(qm::Vector_All_Integral(v));
  EXPECT_FALSE(qm::Vector_All_Integral(FVec<float, 3>{{1.0f, 2.0f, 0.5f}}));
  // With no elements there is nothing to fail, so the answer is true; the matrix of zero rows
  // below follows the same rule.
  EXPECT_TRUE(qm::Vector_All_Integral(FArray<float, 1>(0)));  // empty
  // Only the last element is off, by about twice the tolerance, so the check has to reach the
  // final row and column to notice it.
  auto m = FMat<float, 2, 3>::from_rows({{1, 2, 3}, {4, 5, 6.00002f}});
  EXPECT_FALSE(qm::Matrix_All_Integral(m));
  m(2, 3) = 6.0f;
  EXPECT_TRUE(qm::Matrix_All_Integral(m));
  EXPECT_TRUE(qm::Matrix_All_Integral(FArray<float, 2>(0, 3)));

  // A difference equal to the tolerance passes; only n elements count.
  const std::vector<float> a{0.0f, 1.0f, 5.0f};
  // Measured against 0.0, the first difference is exactly the tolerance, with no rounding to push
  // it to either side.
  const std::vector<float> b{qm::Tolerance, 1.0f, 9.0f};
  EXPECT_TRUE(qm::Real_Vectors_Close(a, b, 2));
  EXPECT_FALSE(qm::Real_Vectors_Close(a, b, 3));
  EXPECT_TRUE(qm::Real_Vectors_Close(a, b, 0));

  auto p = FMat<float, 3, 3>::from_rows({{1, 2, 9}, {3, 4, 9}, {9, 9, 9}});
  auto q = FMat<float, 3, 3>::from_rows({{1, 2.000001f, 0}, {3, 4, 0}, {0, 0, 0}});
  // The leading 2 x 2 blocks differ by about 1E-6 at most, while column 3 differs by 9; n = 3 is
  // what brings that column in, and a negative n compares nothing.
  EXPECT_TRUE(qm::Real_Matrices_Close(p, q, 2));
  EXPECT_FALSE(qm::Real_Matrices_Close(p, q, 3));
  EXPECT_TRUE(qm::Real_Matrices_Close(p, q, -1));
}

TEST_F(MathCompare, Collinearity) {
  using IV = std::vector<int>;
  EXPECT_TRUE(qm::Int_Vectors_Collinear(IV{1, 2, 3}, IV{2, 4, 6}, 3));
  EXPECT_FALSE(qm::Int_Vectors_Collinear(IV{1, 2}, IV{1, 3}, 2));
  EXPECT_FALSE(qm::Int_Vectors_Collinear(IV{0, 1}, IV{1, 1}, 2));
  // The ratio is -2.5, so opposite directions count as collinear and the factor need not be an
  // integer.
  EXPECT_TRUE(qm::Int_Vectors_Collinear(IV{0, 0, 2}, IV{0, 0, -5}, 3));
  // A zero vector is not collinear with a non-zero one, although two zero vectors are.
  EXPECT_FALSE(qm::Int_Vectors_Collinear(IV{0, 0, 0}, IV{0, 1, 0}, 3));
  EXPECT_TRUE(qm::Int_Vectors_Collinear(IV{0, 0}, IV{0, 0}, 2));  // no common index: collinear
  EXPECT_TRUE(qm::Int_Vectors_Collinear(IV{1}, IV{2}, 0));
  // Only the first n elements count.
  EXPECT_TRUE(qm::Int_Vectors_Collinear(IV{1, 2, 7}, IV{2, 4, 6}, 2));

  using RV = std::vector<float>;
  EXPECT_TRUE(qm::Real_Vectors_Collinear(RV{1, 2, 3}, RV{-0.5f, -1, -1.5f}, 3));
  // Elements within the tolerance count as zero when the index is chosen.
  EXPECT_TRUE(qm::Real_Vectors_Collinear(RV{1.0E-6f, 1, 2}, RV{0, 2, 4}, 3));
  // 1.0E-4 is ten times the tolerance, so the first element counts as non-zero against the 0 of
  // the other vector, unlike the 1.0E-6 above.
  EXPECT_FALSE(qm::Real_Vectors_Collinear(RV{1.0E-4f, 1, 2}, RV{0, 2, 4}, 3));
  EXPECT_FALSE(qm::Real_Vectors_Collinear(RV{1, 2, 3}, RV{1, 2, 3.001f}, 3));

  using CV = std::vector<std::complex<float>>;
  const std::complex<float> r(1.0f, 1.0f);
  const CV b{{1, 0}, {0, 2}, {0, 0}};
  // The common factor is 1 + i, which gives (1,1), (-2,2) and (0,0); collinearity therefore has to
  // allow a complex ratio, not just a real one.
  CV a{r * b[0], r * b[1], r * b[2]};
  EXPECT_TRUE(qm::Complex_Vectors_Collinear(a, b, 3));
  // The third element of b is zero, so no factor can produce this 0.001i, and it is well above the
  // tolerance.
  a[2] = {0.0f, 1.0E-3f};
  EXPECT_FALSE(qm::Complex_Vectors_Collinear(a, b, 3));
  EXPECT_FALSE(qm::Complex_Vectors_Collinear(CV{{0, 0}, {1, 0}}, CV{{1, 0}, {1, 0}}, 2));
}

TEST_F(MathCompare, ExactTestsAndLimits) {
  using IV = std::vector<int>;
  EXPECT_TRUE(qm::Int_Vectors_Identical(IV{1, 2, 3}, IV{1, 2, 4}, 2));
  EXPECT_FALSE(qm::Int_Vectors_Identical(IV{1, 2, 3}, IV{1, 2, 4}, 3));
  EXPECT_TRUE(qm::Int_Vectors_Identical(IV{1}, IV{2}, 0));

  auto r1 = FMat<int, 3, 3>::from_rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}});
  auto r2 = r1;
  EXPECT_TRUE(qm::Int_Matrices_Identical(r1, r2, 3));
  // Only the corner (3,3) changes, so the matrices differ for n = 3 and still agree in their
  // leading 2 x 2 block.
  r2(3, 3) = -1;
  EXPECT_FALSE(qm::Int_Matrices_Identical(r1, r2, 3));
  EXPECT_TRUE(qm::Int_Matrices_Identical(r1, r2, 2));
  EXPECT_TRUE(qm::Int_Matrices_Identical(r1, r2, 0));

  // Limits as a 2 x n array: row 1 the lower, row 2 the upper limits.
  auto il = FMat<int, 2, 3>::from_rows({{0, -5, 2}, {10, 5, 2}});
  // Both ends belong to the range: 0 is the lower limit of column 1, 5 the upper limit of column
  // 2, and column 3 admits only 2.
  EXPECT_TRUE(qm::Values_In_Limits(3, il, FVec<int, 3>{{0, 5, 2}}));
  EXPECT_FALSE(qm::Values_In_Limits(3, il, FVec<int, 3>{{0, 6, 2}}));
  EXPECT_TRUE(qm::Values_In_Limits(0, il, FVec<int, 3>{{99, 99, 99}}));
  auto rl = FMat<float, 2, 2>::from_rows({{0.0f, 1.0f}, {1.0f, 2.0f}});
  EXPECT_TRUE(qm::Values_In_Limits(2, rl, FVec<float, 2>{{1.0f, 1.0f}}));
  // A NaN lies outside any limits, the opposite of the tolerance tests, which let it pass.
  EXPECT_FALSE(qm::Values_In_Limits(2, rl, FVec<float, 2>{{kNaN, 1.5f}}));
  auto dl = FMat<double, 2, 1>::from_rows({{-1.0}, {1.0}});
  EXPECT_TRUE(qm::Values_In_Limits(1, dl, FVec<double, 1>{{-1.0}}));
  // Limits are exact: an excess of 1E-7, far below the module's tolerance, is already outside.
  EXPECT_FALSE(qm::Values_In_Limits(1, dl, FVec<double, 1>{{1.0000001}}));
}

TEST_F(MathCompare, Factorials) {
  EXPECT_EQ(qm::Int_Factorial(0), 1);
  // Negative orders give the empty product, 1, just as 0 does, and not an error.
  EXPECT_EQ(qm::Int_Factorial(-3), 1);
  EXPECT_EQ(qm::Int_Factorial(5), 120);
  EXPECT_EQ(qm::Int_Factorial(12), 479001600);
  // 13! is 6227020800, beyond the 32-bit maximum of 2147483647; the result is 0 in place of a
  // wrapped product, so callers can tell it from a factorial.
  EXPECT_EQ(qm::Int_Factorial(13), 0);
  EXPECT_EQ(qm::Real_Factorial(-1), 1.0f);
  EXPECT_EQ(qm::Real_Factorial(10), 3628800.0f);
  // 34! is about 2.95E38, just under the largest float of 3.4E38; 35! is about 1.03E40 and becomes
  // infinite.
  EXPECT_TRUE(std::isfinite(qm::Real_Factorial(34)));
  EXPECT_TRUE(std::isinf(qm::Real_Factorial(35)));
  EXPECT_EQ(qm::Real_Factorial_Dp(20), 2432902008176640000.0);
  // 170! is about 7.3E306 and fits a double; 171!, about 1.2E309, does not.
  EXPECT_TRUE(std::isfinite(qm::Real_Factorial_Dp(170)));
  EXPECT_TRUE(std::isinf(qm::Real_Factorial_Dp(171)));
  // The largest order: the product is infinite, and the counter never runs
  // past the 32-bit range.
  EXPECT_TRUE(std::isinf(qm::Real_Factorial(std::numeric_limits<int>::max())));
  EXPECT_TRUE(std::isinf(qm::Real_Factorial_Dp(std::numeric_limits<int>::max())));
}

TEST_F(MathCompare, GreatestCommonDivisorAndLeastCommonMultiple) {
  EXPECT_EQ(qm::Greatest_Common_Divisor(12, 8), 4);
  EXPECT_EQ(qm::Greatest_Common_Divisor(8, 12), 4);
  EXPECT_EQ(qm::Greatest_Common_Divisor(3, 2), 1);
  EXPECT_EQ(qm::Greatest_Common_Divisor(-12, 18), 6);
  // The magnitude 2^31 cannot be held in an int, yet the divisor shared with 6 is 2, which can, so
  // this is a valid result and no error.
  EXPECT_EQ(qm::Greatest_Common_Divisor(kIntMin, 6), 2);
  EXPECT_FALSE(qm::Error_Flag);

  EXPECT_EQ(qm::Least_Common_Multiple(2, 3), 6);
  EXPECT_EQ(qm::Least_Common_Multiple(4, 6), 12);
  EXPECT_EQ(qm::Least_Common_Multiple(14, 21), 42);
  EXPECT_EQ(qm::Least_Common_Multiple(1, 5), 5);
  EXPECT_EQ(qm::Least_Common_Multiple(5, 1), 5);
  // A zero argument gives the other argument here and raises no error, unlike in
  // Greatest_Common_Divisor.
  EXPECT_EQ(qm::Least_Common_Multiple(0, 7), 7);
  // Neighbouring integers share no factor, so the result is their full product, only 41707 below
  // the 32-bit maximum.
  EXPECT_EQ(qm::Least_Common_Multiple(46340, 46341), 2147441940);  // fits 32 bits
  EXPECT_FALSE(qm::Error_Flag);
}

// A zero argument and a result beyond 32 bits are reported, not divided by
// zero or overflowed.
TEST_F(MathCompare, IntegerArithmeticFailuresAreReported) {
  struct Case {
    int a, b;
    const char* message;
  };
  // The last case fails because the divisor itself would be 2^31, one more than an int can hold;
  // with 6 as the second argument the same value succeeds.
  const Case gcd_cases[] = {
      {0, 5, "Zero argument in Greatest_Common_Divisor"},
      {7, 0, "Zero argument in Greatest_Common_Divisor"},
      {0, 0, "Zero argument in Greatest_Common_Divisor"},
      {kIntMin, kIntMin, "Integer overflow in Greatest_Common_Divisor"},
  };
  for (const Case& c : gcd_cases) {
    // Cleared for each case, so that a flag or message left by the previous one cannot make this
    // one pass.
    qm::Clear_Math_Error();
    EXPECT_EQ(qm::Greatest_Common_Divisor(c.a, c.b), 0);
    EXPECT_TRUE(qm::Error_Flag);
    EXPECT_EQ(message(), std::string(" ") + c.message);
    // The stored message keeps its fixed width of 150 characters; only message() shortens it.
    EXPECT_EQ(qm::Error_Message.size(), 150u);
  }
  qm::Clear_Math_Error();
  // The true value is 4295032832, or 2^32 + 65536. Wrapped to 32 bits it would read 65536, a
  // believable but wrong answer, hence the 0 and the flag.
  EXPECT_EQ(qm::Least_Common_Multiple(65536, 65537), 0);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(message(), " Integer overflow in Least_Common_Multiple");
}

TEST_F(MathCompare, PrimeTable) {
  // An ASSERT, because the lookups below would index past the end of a shorter table. Entry k
  // holds prime number k + 1.
  ASSERT_EQ(qm::PRIME_TABLE.size(), 1000u);
  // The 1st, 10th, 100th, 500th and 1000th primes.
  EXPECT_EQ(qm::PRIME_TABLE[0], 2);
  EXPECT_EQ(qm::PRIME_TABLE[9], 29);
  EXPECT_EQ(qm::PRIME_TABLE[99], 541);
  EXPECT_EQ(qm::PRIME_TABLE[499], 3571);
  EXPECT_EQ(qm::PRIME_TABLE[999], 7919);
}

TEST_F(MathCompare, ComponentsCoprime) {
  using IV = std::vector<int>;
  EXPECT_FALSE(qm::Int_Components_Coprime(IV{2, 4, 6}));
  EXPECT_TRUE(qm::Int_Components_Coprime(IV{2, 3}));
  EXPECT_FALSE(qm::Int_Components_Coprime(IV{0, 0, 3}));
  // Zero is divisible by any prime, so an all-zero vector has common factors; an empty one is also
  // reported as not coprime.
  EXPECT_FALSE(qm::Int_Components_Coprime(IV{0, 0, 0}));
  EXPECT_TRUE(qm::Int_Components_Coprime(IV{0, 1, 0}));
  EXPECT_TRUE(qm::Int_Components_Coprime(IV{-1, 0, 0}));
  EXPECT_FALSE(qm::Int_Components_Coprime(IV{}));
  EXPECT_FALSE(qm::Int_Components_Coprime(IV{5, 10}));
  EXPECT_TRUE(qm::Int_Components_Coprime(IV{5, 10}, 3));  // 5 is beyond the tried primes
  EXPECT_FALSE(qm::Int_Components_Coprime(IV{5, 10}, 4));  // the first prime >= 4 is 5
  EXPECT_TRUE(qm::Int_Components_Coprime(IV{3, 9}, 1));  // only 2 is tried
  // Without a limit the search runs to the end of the table: 15838 and 23757 share only 7919, its
  // final entry.
  EXPECT_FALSE(qm::Int_Components_Coprime(IV{2 * 7919, 3 * 7919}));  // the last prime
  EXPECT_FALSE(qm::Int_Components_Coprime(IV{kIntMin, 6}));
  // The prime limit of the lattice-direction search.
  EXPECT_TRUE(qm::Int_Components_Coprime(FVec<int, 3>{{3, 0, -3}}, 2));
  // With limit 2 only the factor 2 is looked for, so (2,0,-2) is rejected while (3,0,-3), which
  // shares a 3, passes above.
  EXPECT_FALSE(qm::Int_Components_Coprime(FVec<int, 3>{{2, 0, -2}}, 2));
}

TEST_F(MathCompare, Norms) {
  using RV = std::vector<float>;
  EXPECT_EQ(qm::Scaled_Euclidean_Norm(2, RV{3, 4}), 5.0f);
  // Squares that would overflow or underflow in single precision.
  EXPECT_FLOAT_EQ(qm::Scaled_Euclidean_Norm(2, RV{3.0E30f, 4.0E30f}), 5.0E30f);
  // The squares, near 1E-49, lie below the smallest float and would vanish, leaving a norm of 0
  // unless the elements are scaled first.
  EXPECT_FLOAT_EQ(qm::Scaled_Euclidean_Norm(2, RV{3.0E-25f, 4.0E-25f}), 5.0E-25f);
  // The zero between the two large elements must not upset the running scale.
  EXPECT_FLOAT_EQ(qm::Scaled_Euclidean_Norm(3, RV{3.0E20f, 0.0f, 4.0E20f}), 5.0E20f);
  EXPECT_FLOAT_EQ(qm::Scaled_Euclidean_Norm(2, RV{1.0f, 1.0E-25f}), 1.0f);
  EXPECT_EQ(qm::Scaled_Euclidean_Norm(1, RV{-2.0f, 100.0f}), 2.0f);  // n elements only
  EXPECT_EQ(qm::Scaled_Euclidean_Norm(0, RV{}), 0.0f);

  const auto id = FMat<float, 3, 3>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  EXPECT_EQ(qm::Metric_Norm(FVec<float, 3>{{1, 0, 0}}, id), 1.0f);
  // A 3-vector does not fit a 2 x 2 metric. The mismatch is signalled through the return value, so
  // a caller has to compare with the constant.
  EXPECT_EQ(qm::Metric_Norm(FVec<float, 3>{{1, 0, 0}}, FMat<float, 2, 2>{}),
            qm::NONCONFORMING_VALUE);
  EXPECT_EQ(qm::NONCONFORMING_VALUE, std::numeric_limits<float>::min());
  const auto g = FMat<float, 3, 3>::from_rows({{4, 0, 0}, {0, 9, 0}, {0, 0, 16}});
  // The integer vector picks the diagonal sum 4 + 9 + 16 = 29.
  EXPECT_FLOAT_EQ(qm::Metric_Norm(FVec<int, 3>{{1, 1, 1}}, g), std::sqrt(29.0f));

  // u . G v with G not symmetric: picks G(1,2), not G(2,1).
  const auto ns = FMat<float, 2, 2>::from_rows({{1, 3}, {5, 1}});
  EXPECT_EQ(qm::Metric_Scalar_Product(FVec<int, 2>{{1, 0}}, FVec<int, 2>{{0, 1}}, ns), 3.0f);
  EXPECT_EQ(qm::Metric_Scalar_Product(FVec<float, 2>{{0, 1}}, FVec<float, 2>{{1, 0}}, ns), 5.0f);
  EXPECT_EQ(qm::Metric_Scalar_Product(FVec<float, 2>{{0, 1}}, FVec<float, 3>{{1, 0, 0}}, id),
            qm::NONCONFORMING_VALUE);
}

TEST_F(MathCompare, ExtremeIndices) {
  // Of equal extremes the first is reported, and positions count from 1: the two sevens stand at 2
  // and 3.
  EXPECT_EQ(qm::Index_Of_Max_Int(std::vector<int>{3, 7, 7, 1}), 2);
  EXPECT_EQ(qm::Index_Of_Min_Int(std::vector<int>{3, 1, 7, 1}), 2);
  // An empty array also gives 1, so a caller has to check the size before using the result as an
  // index.
  EXPECT_EQ(qm::Index_Of_Min_Real(std::vector<float>{}), 1);
  EXPECT_EQ(qm::Index_Of_Max_Real(std::vector<float>{}), 1);
  // No element exceeds the smallest int, so a search that starts from that value finds nothing
  // larger and must still answer 1.
  EXPECT_EQ(qm::Index_Of_Max_Int(std::vector<int>{kIntMin, kIntMin}), 1);
  // NaN elements are passed over, even in first place, where one taken as the starting value would
  // lose no later comparison.
  EXPECT_EQ(qm::Index_Of_Max_Real(std::vector<float>{kNaN, 2.0f, kNaN, 1.0f}), 2);
  EXPECT_EQ(qm::Index_Of_Min_Real(std::vector<float>{kNaN, 2.0f, kNaN, 1.0f}), 4);
  EXPECT_EQ(qm::Index_Of_Min_Real(std::vector<float>{kInf, -kInf, -kInf}), 2);
  // Positions count from 1 whatever the array's own lower bound.
  FArray<float, 1> t({plat::Bounds{0, 3}});
  t(0) = 1.0f;
  t(1) = 9.0f;
  EXPECT_EQ(qm::Index_Of_Max_Real(t), 2);
}

TEST_F(MathCompare, TableBisection) {
  const std::vector<float> t{1, 2, 3, 4};
  struct Case {
    float x;
    int pos;
  };
  // Inside the table the answer is the position p with t(p) < x <= t(p+1), so 2.0 gives 1 and 2.5
  // gives 2. At or below the first entry it is 1, at or above the last it is n.
  const Case cases[] = {{0.5f, 1}, {1.0f, 1}, {2.0f, 1}, {2.5f, 2},
                        {3.0f, 2}, {3.5f, 3}, {4.0f, 4}, {9.0f, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(qm::Bisect_Real_Table(t, 4, c.x), c.pos) << c.x;
    EXPECT_EQ(qm::Bisect_Real_Table(t, c.x), c.pos) << c.x;
  }
  // Only the first n entries count.
  EXPECT_EQ(qm::Bisect_Real_Table(t, 3, 3.5f), 3);
  // Equal entries: the index just before the first of them.
  EXPECT_EQ(qm::Bisect_Int_Table(std::vector<int>{1, 2, 2, 2, 3}, 2), 1);
  EXPECT_EQ(qm::Bisect_Int_Table(std::vector<int>{1, 2, 2, 2, 4}, 5, 3), 4);
  EXPECT_EQ(qm::Bisect_Int_Table(std::vector<int>{10, 20, 30}, 25), 2);
  // A descending table answers only through the end tests.
  EXPECT_EQ(qm::Bisect_Real_Table(std::vector<float>{4, 3, 2, 1}, 2.5f), 1);
  EXPECT_EQ(qm::Bisect_Real_Table(std::vector<float>{4, 3, 2, 1}, 5.0f), 4);
  // An empty table has no position.
  EXPECT_EQ(qm::Bisect_Real_Table(std::vector<float>{}, 1.0f), 0);
  // The count decides, not the size of the array: n = 0 is treated as empty although t holds four
  // entries.
  EXPECT_EQ(qm::Bisect_Real_Table(t, 0, 1.0f), 0);
}

TEST_F(MathCompare, ReduceToCell) {
  struct Case {
    float x, y;
  };
  // Adding 10 before the fraction is taken brings small negatives into range: -0.25 becomes 9.75
  // and gives 0.75. Near 10 floats are about 9.5E-7 apart, so -1.0E-7 rounds to 10 and gives 0.
  const Case cases[] = {
      {-0.25f, 0.75f}, {1.25f, 0.25f},     {1.0f, 0.0f},     {-1.0E-7f, 0.0f},
      {-1.0E-6f, 0.99999905f},  // 1 - 2**-20: x + 10 rounded to single precision
      {-10.25f, -0.25f}, {0.5f, 0.5f},     {-3.5f, 0.5f},    {3.0E9f, 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(qm::Reduce_To_Cell(c.x), c.y) << c.x;
  EXPECT_TRUE(std::isnan(qm::Reduce_To_Cell(kNaN)));
  EXPECT_TRUE(std::isnan(qm::Reduce_To_Cell(kInf)));

  const FVec<float, 3> v{{-0.25f, 1.25f, 2.0f}};
  const FVec<float, 3> w = qm::Reduce_To_Cell(v);
  EXPECT_EQ(w, (FVec<float, 3>{{0.75f, 0.25f, 0.0f}}));

  FArray<float, 1> a({plat::Bounds{0, 1}});
  a(0) = -0.5f;
  a(1) = 7.125f;
  const FArray<float, 1> b = qm::Reduce_To_Cell(a);
  // The result takes over the argument's bounds 0 to 1 and does not restart at 1; the accesses
  // below rely on that, hence the ASSERT.
  ASSERT_EQ(b.lbound(1), 0);
  ASSERT_EQ(b.ubound(1), 1);
  EXPECT_EQ(b(0), 0.5f);
  EXPECT_EQ(b(1), 0.125f);
}

TEST_F(MathCompare, Triangles) {
  const auto a = FMat<int, 3, 3>::from_rows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  const FArray<int, 2> lo = qm::Lower_Triangle_Matrix(a, 3);
  const FArray<int, 2> up = qm::Upper_Triangle_Matrix(a, 3);
  // Both triangles keep the diagonal. These plain arrays count from 0 and the matrices from 1,
  // hence the offsets in the loop.
  const int lo_rows[3][3] = {{1, 0, 0}, {4, 5, 0}, {7, 8, 9}};
  const int up_rows[3][3] = {{1, 2, 3}, {0, 5, 6}, {0, 0, 9}};
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ(lo(i, j), lo_rows[i - 1][j - 1]) << i << "," << j;
      EXPECT_EQ(up(i, j), up_rows[i - 1][j - 1]) << i << "," << j;
    }
  }
  // n beyond the extents: the smaller extent's square block, zeros elsewhere.
  const auto r = FMat<float, 3, 2>::from_rows({{1, 2}, {3, 4}, {5, 6}});
  // r is 3 x 2, so only its leading 2 x 2 block is used, although the result is 4 x 4.
  const FArray<float, 2> big = qm::Lower_Triangle_Matrix(r, 4);
  ASSERT_EQ(big.extent(1), 4);
  ASSERT_EQ(big.extent(2), 4);
  float sum = 0.0f;
  for (float e : big) sum += e;
  EXPECT_EQ(big(1, 1), 1.0f);
  EXPECT_EQ(big(2, 1), 3.0f);
  EXPECT_EQ(big(2, 2), 4.0f);
  // 1 + 3 + 4 = 8. The 5 and 6 of row 3 also lie below the diagonal and would make it 19 if they
  // were copied, so the sum proves that the remaining elements add nothing.
  EXPECT_EQ(sum, 8.0f);
  EXPECT_EQ(qm::Upper_Triangle_Matrix(r, 0).size(), 0u);
}

}  // namespace

}  // namespace math_compare_test
