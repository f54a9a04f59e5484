/*
 * Runs one set of checks on the double and the float singular value decomposition, and tests the
 * hypotenuse and the outer product beside them. Precision<T> maps an element type to its routine
 * and message texts, so a typed test body is written once for both. The routine overwrites its
 * first argument with U, so tests that rebuild the product keep the input in a0 and pass both to
 * expect_decomposition. Error_Flag and Error_Message are shared state that a later call replaces,
 * so they are read straight after the call they belong to.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "quarzel/math/math_state.h"
#include "quarzel/math/math_svd.h"

// The names of this file, apart from those of the tests compiled with it.
namespace math_svd_test {

namespace qm = quarzel::math;

namespace {

// Decomposes a copy of a and checks A = U diag(w) V' and V'V = I.
template <typename T>
void expect_decomposition(const plat::FArray<T, 2>& a, const plat::FArray<T, 2>& u,
                          const plat::FArray<T, 1>& w, const plat::FArray<T, 2>& v, T tol) {
  const long m = a.extent(1), n = a.extent(2);
  for (long i = 1; i <= m; ++i)
    for (long j = 1; j <= n; ++j) {
      T s = 0;
      // w(k) scales column k of U; v takes (j, k), not (k, j), because the product uses V
      // transposed. U'U is not checked, since U may hold a zero column, as the wide matrix below
      // shows.
      for (long k = 1; k <= n; ++k) s += u(i, k) * w(k) * v(j, k);
      EXPECT_NEAR(s, a(i, j), tol) << i << "," << j;
    }
  for (long i = 1; i <= n; ++i)
    for (long j = 1; j <= n; ++j) {
      T s = 0;
      for (long k = 1; k <= n; ++k) s += v(k, i) * v(k, j);
      EXPECT_NEAR(s, i == j ? T(1) : T(0), tol) << i << "," << j;
    }
}

// Declared without a body, so a type other than the two specialised below fails to compile.
template <typename T>
struct Precision;
template <>
struct Precision<double> {
  static void svd(plat::FArray<double, 2>& a, plat::FArray<double, 1>& w,
                  plat::FArray<double, 2>& v) {
    qm::SVDcmp_dp(a, w, v);
  }
  // Each message names its own routine, so the two precisions cannot share one text.
  static constexpr const char* extent_msg =
      " => Physical dimensions of arguments in SVDcmp_dp are not compatible ";
  static constexpr const char* convergence_msg = " => SVDcmp_dp: convergence not reached ! ";
};
template <>
struct Precision<float> {
  static void svd(plat::FArray<float, 2>& a, plat::FArray<float, 1>& w,
                  plat::FArray<float, 2>& v) {
    qm::SVDcmp_sp(a, w, v);
  }
  static constexpr const char* extent_msg =
      " => Physical dimensions of arguments in SVDcmp_sp are not compatible ";
  static constexpr const char* convergence_msg = " => SVDcmp_sp: convergence not reached ! ";
};

template <typename T>
class SVDcmp : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
// Has to come before the first TYPED_TEST of the suite, which takes its type list from here.
TYPED_TEST_SUITE(SVDcmp, Precisions);

}  // namespace

TYPED_TEST(SVDcmp, OneByOneSignConventions) {
  using T = TypeParam;
  for (T x : {T(3), T(-3)}) {
    plat::FArray<T, 2> a(1, 1), v(1, 1);
    plat::FArray<T, 1> w(1);
    a(1, 1) = x;
    Precision<T>::svd(a, w, v);
    EXPECT_FALSE(qm::Error_Flag);
    EXPECT_EQ(w(1), T(3));
    // w is never negative, so the sign of x ends up in V: 3 = (-1)(3)(-1) and -3 = (-1)(3)(1).
    EXPECT_EQ(a(1, 1), T(-1));
    EXPECT_EQ(v(1, 1), x > 0 ? T(-1) : T(1));
  }
}

TYPED_TEST(SVDcmp, DiagonalValuesAreNotSorted) {
  using T = TypeParam;
  for (const auto& dg : std::vector<std::vector<T>>{{1, 2}, {2, 1}}) {
    // Only the diagonal is assigned below; the off-diagonal zeros come from the new array.
    plat::FArray<T, 2> a(2, 2), v(2, 2);
    plat::FArray<T, 1> w(2);
    a(1, 1) = dg[0];
    a(2, 2) = dg[1];
    Precision<T>::svd(a, w, v);
    // Both input orders are tried, so a routine that sorted w either way would fail one of them.
    EXPECT_EQ(w(1), dg[0]);
    EXPECT_EQ(w(2), dg[1]);
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) {
        EXPECT_EQ(a(i, j), i == j ? T(-1) : T(0));
        EXPECT_EQ(v(i, j), i == j ? T(-1) : T(0));
      }
  }
}

TYPED_TEST(SVDcmp, WorkedThreeByTwo) {
  using T = TypeParam;
  const auto a0 = plat::from_rows<T>({{1, 2}, {3, 4}, {5, 6}});
  auto a = a0;
  plat::FArray<T, 1> w(2);
  plat::FArray<T, 2> v(2, 2);
  Precision<T>::svd(a, w, v);
  ASSERT_FALSE(qm::Error_Flag);
  // The expected numbers have six decimals, so 5e-7, half a unit of the last, is what they can
  // support in double.
  const T tol = sizeof(T) == 8 ? T(5e-7) : T(2e-6);
  // The smaller value comes first. As a check, the squares 0.2645 + 90.7355 add up to 91, the sum
  // of the squared elements of a0.
  EXPECT_NEAR(w(1), T(0.514301), tol);
  EXPECT_NEAR(w(2), T(9.525518), tol);
  EXPECT_NEAR(v(1, 1), T(-0.784894), tol);
  EXPECT_NEAR(v(1, 2), T(0.619629), tol);
  EXPECT_NEAR(v(2, 1), T(0.619629), tol);
  EXPECT_NEAR(v(2, 2), T(0.784894), tol);
  expect_decomposition(a0, a, w, v, sizeof(T) == 8 ? T(1e-12) : T(5e-6));
}

TYPED_TEST(SVDcmp, WideMatrixGivesAZeroValueAndAZeroColumnOfU) {
  using T = TypeParam;
  const auto a0 = plat::from_rows<T>({{1, 2, 3}, {4, 5, 6}});
  auto a = a0;
  plat::FArray<T, 1> w(3);
  plat::FArray<T, 2> v(3, 3);
  Precision<T>::svd(a, w, v);
  ASSERT_FALSE(qm::Error_Flag);
  const T tol = sizeof(T) == 8 ? T(5e-7) : T(5e-6);
  EXPECT_NEAR(w(1), T(9.508032), tol);
  EXPECT_NEAR(w(2), T(0.772870), tol);
  // A 2 by 3 matrix has rank 2 at most, so one of the three values must vanish.
  EXPECT_NEAR(w(3), T(0), tol);
  EXPECT_EQ(a(1, 3), T(0));
  EXPECT_EQ(a(2, 3), T(0));
  expect_decomposition(a0, a, w, v, sizeof(T) == 8 ? T(1e-12) : T(1e-5));
}

TYPED_TEST(SVDcmp, ZeroMatrixGivesIdentitiesWithoutMessage) {
  using T = TypeParam;
  plat::FArray<T, 2> a(4, 2), v(2, 2);
  plat::FArray<T, 1> w(2);
  Precision<T>::svd(a, w, v);
  EXPECT_FALSE(qm::Error_Flag);
  EXPECT_EQ(plat::len_trim(qm::Error_Message), 0u);
  for (int k = 1; k <= 2; ++k) EXPECT_EQ(w(k), T(0));
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(a(i, j), i == j ? T(1) : T(0));
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(v(i, j), i == j ? T(1) : T(0));
}

TYPED_TEST(SVDcmp, NoRowsOrNoColumns) {
  using T = TypeParam;
  plat::FArray<T, 2> a(0, 3), v(3, 3);
  plat::FArray<T, 1> w(3);
  // A value other than zero, so that the zeros expected below must have been written by the
  // routine.
  w.fill(7);
  Precision<T>::svd(a, w, v);
  EXPECT_FALSE(qm::Error_Flag);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(w(i), T(0));
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(v(i, j), i == j ? T(1) : T(0));
  }

  // Leaves an error standing, so the last check fails if a call without columns returns before
  // clearing it.
  qm::Set_Math_Error("earlier failure");
  plat::FArray<T, 2> b(3, 0), vb(0, 0);
  plat::FArray<T, 1> wb(0);
  Precision<T>::svd(b, wb, vb);
  EXPECT_FALSE(qm::Error_Flag);
}

TYPED_TEST(SVDcmp, ExtentsThatDoNotFitAreRejectedUntouched) {
  using T = TypeParam;
  const auto a0 = plat::from_rows<T>({{1, 2}, {3, 4}, {5, 6}});
  {
    auto a = a0;
    // One element too many: w needs as many as a has columns, here 2.
    plat::FArray<T, 1> w(3);
    plat::FArray<T, 2> v(2, 2);
    // Marker values that show whether a rejected call wrote to its outputs.
    w.fill(7);
    v.fill(8);
    Precision<T>::svd(a, w, v);
    EXPECT_TRUE(qm::Error_Flag);
    EXPECT_EQ(qm::Error_Message, plat::fixed(Precision<T>::extent_msg, 150));
    EXPECT_EQ(a.storage(), a0.storage());
    for (T x : w) EXPECT_EQ(x, T(7));
    for (T x : v) EXPECT_EQ(x, T(8));
  }
  {
    auto a = a0;
    plat::FArray<T, 1> w(2);
    // V must be square, so a third column is enough for rejection.
    plat::FArray<T, 2> v(2, 3);
    Precision<T>::svd(a, w, v);
    EXPECT_TRUE(qm::Error_Flag);
    EXPECT_EQ(a.storage(), a0.storage());
  }
  // A following call that fits succeeds and clears the flag.
  auto a = a0;
  plat::FArray<T, 1> w(2);
  plat::FArray<T, 2> v(2, 2);
  Precision<T>::svd(a, w, v);
  EXPECT_FALSE(qm::Error_Flag);
}

TYPED_TEST(SVDcmp, NotANumberEndsWithTheConvergenceMessage) {
  using T = TypeParam;
  auto a = plat::from_rows<T>({{1, 2}, {3, 4}, {5, 6}});
  // One NaN has to end in a reported failure, not in an endless iteration or an apparent success.
  a(2, 2) = std::numeric_limits<T>::quiet_NaN();
  plat::FArray<T, 1> w(2);
  plat::FArray<T, 2> v(2, 2);
  Precision<T>::svd(a, w, v);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(qm::Error_Message, plat::fixed(Precision<T>::convergence_msg, 150));
}

TYPED_TEST(SVDcmp, RankDeficientSquareMatrix) {
  using T = TypeParam;
  // Row 3 = row 1 + row 2: one singular value vanishes.
  const auto a0 = plat::from_rows<T>({{1, 0, 2, 1}, {0, 1, 1, 3}, {1, 1, 3, 4}, {2, -1, 0, 1}});
  auto a = a0;
  plat::FArray<T, 1> w(4);
  plat::FArray<T, 2> v(4, 4);
  Precision<T>::svd(a, w, v);
  ASSERT_FALSE(qm::Error_Flag);
  // Serves both as the limit below which a value counts as zero and as the tolerance of the
  // rebuilt matrix.
  const T eps = sizeof(T) == 8 ? T(1e-12) : T(2e-5);
  int small = 0;
  for (int k = 1; k <= 4; ++k) {
    EXPECT_GE(w(k), T(0));
    // Counts the vanishing values instead of looking at a fixed position, because w is not sorted.
    if (w(k) < eps) ++small;
  }
  EXPECT_EQ(small, 1);
  expect_decomposition(a0, a, w, v, eps);
}

TEST(Hypotenuse, AvoidsOverflowAndUnderflow) {
  EXPECT_EQ(qm::Hypotenuse_dp(0, 0), 0.0);
  EXPECT_EQ(qm::Hypotenuse_dp(3, -4), 5.0);
  EXPECT_EQ(qm::Hypotenuse_sp(-3, 4), 5.0f);
  // The square of 1e300 exceeds the double range, so a plain sqrt(a*a + b*b) would give infinity.
  // The float case below is alike: 3e30 squared is far above 3.4e38.
  EXPECT_EQ(qm::Hypotenuse_dp(1e300, 1e300), 1e300 * std::sqrt(2.0));
  EXPECT_NEAR(qm::Hypotenuse_sp(3e30f, 4e30f), 5e30f, 1e24f);
  // |b| below the smallest normal number and |a| <= |b|: zero.
  EXPECT_EQ(qm::Hypotenuse_dp(1e-320, 2e-320), 0.0);
  EXPECT_EQ(qm::Hypotenuse_sp(1e-40f, 2e-40f), 0.0f);
}

TEST(OuterProduct, ElementsAndEmptyExtents) {
  plat::FArray<double, 1> x(2), y(3);
  x(1) = 2;
  x(2) = -1;
  y(1) = 1;
  y(2) = 0.5;
  y(3) = 4;
  const auto p = qm::Outer_Product_dp(x, y);
  ASSERT_EQ(p.extent(1), 2);
  ASSERT_EQ(p.extent(2), 3);
  // Element (i, j) is x(i) * y(j): 2 * 4 = 8 here and -1 * 0.5 = -0.5 below.
  EXPECT_EQ(p(1, 3), 8.0);
  EXPECT_EQ(p(2, 2), -0.5);
  plat::FArray<float, 1> e(0), f(2);
  const auto q = qm::Outer_Product_sp(e, f);
  // An empty first vector still leaves the second extent at 2.
  EXPECT_EQ(q.extent(1), 0);
  EXPECT_EQ(q.extent(2), 2);
}

}  // namespace math_svd_test
