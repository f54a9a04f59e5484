/*
 * Checks LU factorisation and what is built on it (determinants, inverse, back substitution), then
 * in-place Gauss-Jordan inversion, the partition of a text array and evenly spaced points on a
 * segment, largely on cases worked by hand. A factorisation overwrites its matrix with both
 * factors and hands on the exchange sign and the pivot rows, which the solver needs together with
 * those factors. LU_Factorize and Inverse_Matrix_N return singularity in an argument, while
 * Gauss_Jordan_Invert and calls with unusable arguments set the shared Error_Flag. Some tests
 * clear that flag first, so that a raised flag can only come from the call being tested.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "quarzel/math/math_linalg.h"
#include "quarzel/math/math_state.h"

// The names of this file, apart from those of the tests compiled with it.
namespace math_linalg_test {

namespace qm = quarzel::math;

namespace {

// The first row sets the number of columns, so the list must not be empty and no row may be longer
// than the first. Assigning through (i, j) lets the cases be written row by row although storage
// runs column by column.
plat::FArray<float, 2> rows(std::initializer_list<std::initializer_list<float>> r) {
  const long n = static_cast<long>(r.size());
  const long m = static_cast<long>(r.begin()->size());
  plat::FArray<float, 2> a(n, m);
  long i = 1;
  for (const auto& row : r) {
    long j = 1;
    for (float x : row) a(i, j++) = x;
    ++i;
  }
  return a;
}

plat::FArray<float, 1> vec(std::initializer_list<float> v) {
  plat::FArray<float, 1> a(static_cast<long>(v.size()));
  long i = 1;
  for (float x : v) a(i++) = x;
  return a;
}

// Pivot rows are row numbers counted from 1. Building them by hand lets a test give the solver an
// exchange sequence that no factorisation produced.
plat::FArray<int, 1> ivec(std::initializer_list<int> v) {
  plat::FArray<int, 1> a(static_cast<long>(v.size()));
  long i = 1;
  for (int x : v) a(i++) = x;
  return a;
}

}  // namespace

// ---------------------------------------------------------------- LU_Factorize

TEST(LUFactorize, ZeroRowIsSingularAtOnceAndLeavesTheMatrix) {
  auto a = rows({{3, 1, 2}, {0, 0, 0}, {1, 5, 1}});
  const auto before = a;
  plat::FArray<int, 1> indx(3);
  indx.fill(-9);
  float d = -5;
  bool singular = false;
  // A row whose largest entry is 0 cannot be scaled, so the routine has to stop before it
  // eliminates anything. The sign and the pivot rows still come back defined, as 1 and 1, 2, 3,
  // whatever they held before.
  qm::LU_Factorize(a, d, singular, indx);
  EXPECT_TRUE(singular);
  EXPECT_EQ(a.storage(), before.storage());
  EXPECT_EQ(d, 1.0f);
  EXPECT_EQ(indx.storage(), (std::vector<int>{1, 2, 3}));
}

TEST(LUFactorize, EqualScaledPivotsKeepTheFirstRowAndSmallPivotIsReplaced) {
  // Scaled candidates of column 1 are 1/2 and 2/4: row 1 stays; the second
  // pivot becomes 0 and is replaced by 1.0E-7.
  auto a = rows({{1, 2}, {2, 4}});
  plat::FArray<int, 1> indx(2);
  float d = 0;
  bool singular = false;
  qm::LU_Factorize(a, d, singular, indx);
  EXPECT_TRUE(singular);
  EXPECT_EQ(d, 1.0f);
  EXPECT_EQ(indx.storage(), (std::vector<int>{1, 2}));
  // The multiplier 2 / 1 = 2 is kept below the diagonal, and 4 - 2 * 2 = 0 is the pivot that gets
  // replaced.
  EXPECT_EQ(a(1, 1), 1.0f);
  EXPECT_EQ(a(1, 2), 2.0f);
  EXPECT_EQ(a(2, 1), 2.0f);
  EXPECT_EQ(a(2, 2), 1.0E-7f);
  float det = 5;
  qm::Determinant_Real_N(rows({{1, 2}, {2, 4}}), 2, det);
  // The product of the stored pivots would be 1.0E-7. An exact 0 means that the determinant
  // follows the singular result and not that product.
  EXPECT_EQ(det, 0.0f);
}

TEST(LUFactorize, ScaledPivotingChoosesByRelativeSize) {
  // Unscaled, row 1 (|10| > |3|) would be the pivot; scaled, row 2 (3/3 > 10/1000).
  auto a = rows({{10, 1000}, {3, 1}});
  plat::FArray<int, 1> indx(2);
  float d = 0;
  // Starts as true, so the check below fails if the call does not set it.
  bool singular = true;
  qm::LU_Factorize(a, d, singular, indx);
  EXPECT_FALSE(singular);
  EXPECT_EQ(d, -1.0f);
  // Step 1 exchanged rows 1 and 2, so the factors below belong to the exchanged matrix, with 10 /
  // 3 as multiplier.
  EXPECT_EQ(indx(1), 2);
  EXPECT_EQ(a(1, 1), 3.0f);
  EXPECT_EQ(a(1, 2), 1.0f);
  EXPECT_FLOAT_EQ(a(2, 1), 10.0f / 3.0f);
  EXPECT_FLOAT_EQ(a(2, 2), 1000.0f - (10.0f / 3.0f) * 1.0f);
}

TEST(LUFactorize, WiderMatrixScalesAndExchangesOverEveryColumn) {
  // n = 2 from the rows.  Row scales over all three columns are 100 and 2, so
  // column 1 compares 1/100 with 2/2 and row 2 becomes the pivot (over the
  // first two columns alone the candidates would tie and row 1 stay).  The
  // exchange moves column 3 too; the elimination leaves it alone.
  auto a = rows({{1, 1, 100}, {2, 1, 1}});
  plat::FArray<int, 1> indx(2);
  float d = 0;
  bool singular = true;
  qm::LU_Factorize(a, d, singular, indx);
  EXPECT_FALSE(singular);
  EXPECT_EQ(d, -1.0f);
  // indx lists the exchange made at each step and is not a permutation, so 2 may occur twice: step
  // 1 took row 2, and the last step has no other row to choose.
  EXPECT_EQ(indx.storage(), (std::vector<int>{2, 2}));
  // After the exchange the second row is 1, 1, 100. Its multiplier is 1 / 2 and its pivot 1 - 0.5
  // * 1 = 0.5. Had the elimination gone on into column 3, the 100 would have become 99.5.
  EXPECT_EQ(a.storage(), (std::vector<float>{2, 0.5f, 1, 0.5f, 1, 100}));  // column by column
}

TEST(LUFactorize, ArgumentsTooSmallForTheOrderAreReported) {
  qm::Clear_Math_Error();
  plat::FArray<float, 2> a(3, 2);  // fewer columns than rows
  a.fill(1.0f);
  float d = 0;
  bool singular = false;
  // The pivot rows are left out here, so the shape of the matrix alone causes the rejection.
  qm::LU_Factorize(a, d, singular);
  EXPECT_TRUE(singular);
  EXPECT_TRUE(qm::Error_Flag);

  qm::Clear_Math_Error();
  auto b = rows({{1, 2}, {3, 4}});
  plat::FArray<int, 1> indx(1);
  qm::LU_Factorize(b, d, singular, indx);
  EXPECT_TRUE(singular);
  EXPECT_TRUE(qm::Error_Flag);
  // A completed factorisation would have exchanged the rows and left the multiplier 1 / 3 here.
  EXPECT_EQ(b(2, 1), 3.0f);
}

// ---------------------------------------------------------------- determinants

TEST(Determinant, RealCasesWorkedByHand) {
  struct Case {
    plat::FArray<float, 2> a;
    int n;
    float det;
  };
  const std::vector<Case> cases = {
      {rows({{0, 1}, {1, 0}}), 2, -1.0f},                      // one exchange
      {rows({{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}}), 3, 4.0f},
      {rows({{4, 7}, {2, 6}}), 2, 10.0f},
      {rows({{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}), 3, -3.0f},
      {rows({{5, 1}, {1, 9}}), 1, 5.0f},                       // leading block only
      {plat::FArray<float, 2>(0, 0), 0, 1.0f},                 // empty product
  };
  for (const auto& c : cases) {
    float det = 0;
    qm::Determinant_Real_N(c.a, c.n, det);
    // The bound is relative to the expected value, so a new case that expects 0 would demand an
    // exact result.
    EXPECT_NEAR(det, c.det, 4e-6f * std::fabs(c.det)) << "n = " << c.n;
  }
}

TEST(Determinant, LeavesTheInputUnchanged) {
  const auto a = rows({{0, 1, 2}, {1, 0, 3}, {4, -3, 8}});
  auto copy = a;
  float det = 0;
  qm::Determinant_Real_N(copy, 3, det);
  EXPECT_EQ(copy.storage(), a.storage());
  // Expanding along the first row gives -1 * (8 - 12) + 2 * (-3 - 0) = 4 - 6 = -2. The 0 at (1, 1)
  // cannot serve as pivot, so an exchange and its sign are covered too.
  EXPECT_NEAR(det, -2.0f, 1e-5f);
}

TEST(Determinant, ComplexGivesTheSquaredModulus) {
  plat::FArray<std::complex<float>, 2> a(1, 1);
  a(1, 1) = {3.0f, 4.0f};
  float det = 0;
  qm::Determinant_Complex_N(a, 1, det);
  // 3 * 3 + 4 * 4 = 25. The result is real, so the phase of the determinant is not available to
  // the caller.
  EXPECT_NEAR(det, 25.0f, 1e-4f);

  // det [[1, i], [2, 1+i]] = 1 + i - 2i = 1 - i, squared modulus 2.
  plat::FArray<std::complex<float>, 2> b(2, 2);
  b(1, 1) = {1, 0};
  b(1, 2) = {0, 1};
  b(2, 1) = {2, 0};
  b(2, 2) = {1, 1};
  qm::Determinant_Complex_N(b, 2, det);
  EXPECT_NEAR(det, 2.0f, 1e-5f);

  // Singular complex matrix: second row = i times the first.
  b(2, 1) = {0, 1};
  b(2, 2) = {-1, 0};
  qm::Determinant_Complex_N(b, 2, det);
  EXPECT_EQ(det, 0.0f);
}

// ---------------------------------------------------------------- Inverse_Matrix_N

TEST(InverseMatrixN, RegularMatrixWithPivotRows) {
  const auto a = rows({{1, 2}, {3, 4}});
  plat::FArray<float, 2> ainv(2, 2);
  plat::FArray<int, 1> perm(2);
  bool singular = true;
  qm::Inverse_Matrix_N(a, ainv, singular, perm);
  EXPECT_FALSE(singular);
  // Scaled candidates 1/2 and 3/4: row 2 is the first pivot.
  EXPECT_EQ(perm.storage(), (std::vector<int>{2, 2}));
  // The determinant is 1 * 4 - 2 * 3 = -2, so the first entry is 4 / -2. The exchange must not
  // show in the result: the columns of the inverse belong to the rows of a as they were given.
  EXPECT_NEAR(ainv(1, 1), -2.0f, 1e-6f);
  EXPECT_NEAR(ainv(1, 2), 1.0f, 1e-6f);
  EXPECT_NEAR(ainv(2, 1), 1.5f, 1e-6f);
  EXPECT_NEAR(ainv(2, 2), -0.5f, 1e-6f);
}

TEST(InverseMatrixN, ProductWithTheInputIsTheUnitMatrix) {
  const auto a = rows({{2, -1, 0, 3}, {1, 4, -2, 0}, {0, 5, 1, -1}, {7, 0, 2, 2}});
  plat::FArray<float, 2> ainv(4, 4);
  bool singular = true;
  qm::Inverse_Matrix_N(a, ainv, singular);
  // When singular is true, ainv holds factors and not an inverse, so the product below would mean
  // nothing.
  ASSERT_FALSE(singular);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) {
      float s = 0;
      for (int k = 1; k <= 4; ++k) s += a(i, k) * ainv(k, j);
      EXPECT_NEAR(s, i == j ? 1.0f : 0.0f, 2e-6f) << i << "," << j;
    }
}

TEST(InverseMatrixN, TinyDeterminantIsSingularAndHandsBackTheFactors) {
  plat::FArray<float, 2> a(8, 8);
  // Each pivot is well above the replacement value 1.0E-7, but their product is 1.0E-40, below the
  // smallest normal float of about 1.2E-38. Singularity must therefore come from the determinant
  // and not from a single pivot.
  for (int i = 1; i <= 8; ++i) a(i, i) = 1.0E-5f;
  plat::FArray<float, 2> ainv(8, 8);
  ainv.fill(3.0f);
  bool singular = false;
  qm::Inverse_Matrix_N(a, ainv, singular);
  EXPECT_TRUE(singular);
  EXPECT_EQ(ainv.storage(), a.storage());  // the factors of a diagonal matrix
}

TEST(InverseMatrixN, SingularFactorisationHandsBackTheWorkCopy) {
  const auto a = rows({{1, 2}, {2, 4}});
  plat::FArray<float, 2> ainv(2, 2);
  bool singular = false;
  qm::Inverse_Matrix_N(a, ainv, singular);
  EXPECT_TRUE(singular);
  // The multiplier and the replaced pivot show that ainv is no inverse here, so a caller has to
  // look at singular before using it.
  EXPECT_EQ(ainv(2, 1), 2.0f);
  EXPECT_EQ(ainv(2, 2), 1.0E-7f);
}

// ---------------------------------------------------------------- LU_Back_Substitute

TEST(LUBackSubstitute, SolvesFromStoredFactorsAndPivotRows) {
  const auto a = rows({{2, 1}, {0.5f, 1}});
  auto b = vec({3, 2.5f});
  // One matrix holds both factors: 0.5 is the multiplier, with an implied unit diagonal, and 2, 1,
  // 1 form the upper factor. Forward, 2.5 - 0.5 * 3 = 1; backward, x2 = 1 / 1 = 1 and x1 = (3 - 1)
  // / 2 = 1.
  qm::LU_Back_Substitute(a, ivec({1, 2}), b);
  EXPECT_FLOAT_EQ(b(1), 1.0f);
  EXPECT_FLOAT_EQ(b(2), 1.0f);
  EXPECT_FALSE(qm::Error_Flag);

  b = vec({3, 2.5f});
  // The first pivot row is now 2, so b is exchanged to 2.5, 3 before the same steps: 3 - 0.5 * 2.5
  // = 1.75, then (2.5 - 1.75) / 2 = 0.375.
  qm::LU_Back_Substitute(a, ivec({2, 2}), b);
  EXPECT_FLOAT_EQ(b(1), 0.375f);
  EXPECT_FLOAT_EQ(b(2), 1.75f);
}

TEST(LUBackSubstitute, AfterFactorisationSolvesTheSystem) {
  auto a = rows({{1, 2, 0}, {3, 4, 1}, {0, 1, 5}});
  plat::FArray<int, 1> indx(3);
  float d = 0;
  bool singular = true;
  qm::LU_Factorize(a, d, singular, indx);
  ASSERT_FALSE(singular);
  // x = (1, -1, 2): b = A x.
  auto b = vec({-1, 1, 9});
  // b is given in the original order of the equations. The solver applies the exchanges in indx
  // itself and overwrites b with x, so the matrix and indx must come from the same factorisation.
  qm::LU_Back_Substitute(a, indx, b);
  EXPECT_NEAR(b(1), 1.0f, 1e-6f);
  EXPECT_NEAR(b(2), -1.0f, 1e-6f);
  EXPECT_NEAR(b(3), 2.0f, 1e-6f);
}

TEST(LUBackSubstitute, ZeroPivotIsReportedInsteadOfInfinities) {
  // A zero row stops the factorisation early and leaves a zero on the
  // diagonal; solving with it must not give Inf or NaN silently.
  auto a = rows({{0, 0}, {1, 2}});
  plat::FArray<int, 1> indx(2);
  float d = 0;
  bool singular = false;
  qm::LU_Factorize(a, d, singular, indx);
  ASSERT_TRUE(singular);
  auto b = vec({3, 4});
  qm::LU_Back_Substitute(a, indx, b);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_NE(plat::len_trim(qm::Error_Message), 0u);
  // The right-hand side comes back as it was given, with no half-finished substitution in it.
  EXPECT_EQ(b(1), 3.0f);
  EXPECT_EQ(b(2), 4.0f);

  // A later solve that succeeds clears the report.
  auto good = rows({{2, 1}, {0.5f, 1}});
  b = vec({3, 2.5f});
  qm::LU_Back_Substitute(good, ivec({1, 2}), b);
  EXPECT_FALSE(qm::Error_Flag);
}

TEST(LUBackSubstitute, PivotRowsOutsideTheOrderAreRejected) {
  const auto a = rows({{2, 1}, {0.5f, 1}});
  auto b = vec({3, 2.5f});
  // Order 2 has no row 3, and following that entry would reach past the end of b.
  qm::LU_Back_Substitute(a, ivec({3, 2}), b);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(b(1), 3.0f);
  // This time the pivot rows are valid and b is one element too short.
  b = plat::FArray<float, 1>(1);
  qm::LU_Back_Substitute(a, ivec({1, 2}), b);
  EXPECT_TRUE(qm::Error_Flag);
}

// ---------------------------------------------------------------- Gauss_Jordan_Invert

TEST(GaussJordanInvert, InversesWorkedByHand) {
  struct Case {
    plat::FArray<float, 2> a;
    plat::FArray<float, 2> inv;
  };
  // The second matrix has only zeros on its diagonal and cannot be inverted without exchanges. The
  // last has determinant 1, so its inverse consists of whole numbers.
  const std::vector<Case> cases = {
      {rows({{4, 7}, {2, 6}}), rows({{0.6f, -0.7f}, {-0.2f, 0.4f}})},
      {rows({{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}), rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}})},
      {rows({{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}),
       rows({{0.5f, 0, 0}, {0, 1.0f / 3.0f, 0}, {0, 0, 0.25f}})},
      {rows({{1, 2, 3}, {0, 1, 4}, {5, 6, 0}}), rows({{-24, 18, 5}, {20, -15, -4}, {-5, 4, 1}})},
  };
  for (const auto& c : cases) {
    // The inversion overwrites its argument, so it works on a copy.
    auto a = c.a;
    const int n = static_cast<int>(a.extent(1));
    qm::Gauss_Jordan_Invert(a, n);
    EXPECT_FALSE(qm::Error_Flag);
    // The bound is absolute for entries up to 1 in size and relative above that: 0 may be off by
    // 4e-6, -24 by 9.6e-5.
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        EXPECT_NEAR(a(i, j), c.inv(i, j), 4e-6f * std::max(1.0f, std::fabs(c.inv(i, j))))
            << "n = " << n << " at " << i << "," << j;
  }
}

TEST(GaussJordanInvert, OnlyTheLeadingBlockChanges) {
  auto a = rows({{4, 7, 9}, {2, 6, 9}, {9, 9, 9}});
  qm::Gauss_Jordan_Invert(a, 2);
  // The block has determinant 4 * 6 - 7 * 2 = 10, so its inverse has 6 / 10 and 4 / 10 on the
  // diagonal.
  EXPECT_NEAR(a(1, 1), 0.6f, 1e-6f);
  EXPECT_NEAR(a(2, 2), 0.4f, 1e-6f);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(a(3, k), 9.0f);
    EXPECT_EQ(a(k, 3), 9.0f);
  }
  // n below 1 does nothing.
  auto b = rows({{4, 7}, {2, 6}});
  qm::Gauss_Jordan_Invert(b, 0);
  EXPECT_EQ(b(1, 1), 4.0f);
}

TEST(GaussJordanInvert, SingularMatrixIsReportedAndLeftUnchanged) {
  const std::vector<plat::FArray<float, 2>> singular = {
      rows({{1, 2}, {2, 4}}),
      rows({{0, 0}, {0, 0}}),
      rows({{1, 2, 3}, {2, 4, 6}, {1, 1, 1}}),  // row 2 = 2 row 1: the pivot vanishes exactly
  };
  for (const auto& s : singular) {
    auto a = s;
    qm::Gauss_Jordan_Invert(a, static_cast<int>(a.extent(1)));
    EXPECT_TRUE(qm::Error_Flag);
    // In the third matrix the zero pivot turns up only after elimination has begun, and even then
    // the caller must get the original numbers back.
    EXPECT_EQ(a.storage(), s.storage());
    for (float x : a) EXPECT_TRUE(std::isfinite(x));
  }
  auto good = rows({{4, 7}, {2, 6}});
  qm::Gauss_Jordan_Invert(good, 2);
  EXPECT_FALSE(qm::Error_Flag);
}

TEST(GaussJordanInvert, OrderBeyondTheArrayIsRejected) {
  auto a = rows({{4, 7}, {2, 6}});
  qm::Gauss_Jordan_Invert(a, 3);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(a(1, 1), 4.0f);
}

// ---------------------------------------------------------------- Partition_Text_Array

TEST(PartitionTextArray, PartitionsAroundTheFirstText) {
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> out;
    int split;
  };
  // split is where the second part begins: texts before it are not greater than the original first
  // text, those from it on are not less. Neither part need be sorted, as c, b, a shows. A single
  // text gives 2, one past the end, so the second part can be empty.
  const std::vector<Case> cases = {
      {{"d", "b", "a", "c", "e"}, {"c", "b", "a", "d", "e"}, 4},
      {{"b", "a"}, {"a", "b"}, 2},
      {{"x"}, {"x"}, 2},
      {{"a", "a", "a"}, {"a", "a", "a"}, 3},
      {{"c", "b", "a"}, {"a", "b", "c"}, 3},
  };
  for (const auto& c : cases) {
    plat::FArray<std::string, 1> t(static_cast<long>(c.in.size()));
    for (std::size_t k = 0; k < c.in.size(); ++k) t(static_cast<long>(k + 1)) = c.in[k];
    int split = -1;
    qm::Partition_Text_Array(t, split);
    EXPECT_EQ(t.storage(), c.out) << c.in.front();
    EXPECT_EQ(split, c.split) << c.in.front();
  }
}

TEST(PartitionTextArray, ComparesCodesAsUnsignedBytes) {
  // "ab " < "ab!" (blank 32 below "!" 33); the byte 200 sorts after every
  // ASCII letter, so nothing moves.
  plat::FArray<std::string, 1> t(3);
  t(1) = "ab ";
  t(2) = std::string("\xc8  ");
  t(3) = "ab!";
  int split = 0;
  qm::Partition_Text_Array(t, split);
  // Read as a signed char the byte 200 would be -56 and sort before "ab ", so it would have to
  // move to the front.
  EXPECT_EQ(split, 2);
  EXPECT_EQ(t(1), "ab ");
  // The cast is needed here for the same reason: plain char may be signed, and the byte would then
  // compare below 'a'.
  for (int k = 2; k <= 3; ++k) EXPECT_GE(static_cast<unsigned char>(t(k)[0]), 'a');
}

// ---------------------------------------------------------------- Segment_Points_2D

TEST(SegmentPoints2D, PointsWorkedByHand) {
  struct Case {
    float x1, y1, xn, yn;
    int n;
    std::vector<float> xy;  // x, y of each point
  };
  // Sloped, level and upright segments each run in both directions, so the step must take its sign
  // from the end points. n counts points and not intervals: from (-1, 1) to (3, -2) with n = 5 the
  // step is (1, -0.75). With n = 2 there are no inner points.
  const std::vector<Case> cases = {
      {0, 0, 3, 4, 3, {0, 0, 1.5f, 2, 3, 4}},
      {3, 4, 0, 0, 3, {3, 4, 1.5f, 2, 0, 0}},
      {0, 1, 2, 1, 3, {0, 1, 1, 1, 2, 1}},
      {2, 1, 0, 1, 3, {2, 1, 1, 1, 0, 1}},
      {1, 0, 1, 3, 4, {1, 0, 1, 1, 1, 2, 1, 3}},
      {1, 3, 1, 0, 4, {1, 3, 1, 2, 1, 1, 1, 0}},
      {0, 0, 6, 8, 2, {0, 0, 6, 8}},
      {-1, 1, 3, -2, 5, {-1, 1, 0, 0.25f, 1, -0.5f, 2, -1.25f, 3, -2}},
  };
  for (const auto& c : cases) {
    // One column more than there are points, filled with 9, shows whether the unused rest is set
    // to 0.
    plat::FArray<float, 2> pts(2, c.n + 1);
    pts.fill(9.0f);
    qm::Segment_Points_2D(plat::FVec<float, 2>{{c.x1, c.y1}}, plat::FVec<float, 2>{{c.xn, c.yn}},
                          c.n, pts);
    for (int k = 1; k <= c.n; ++k) {
      // xy counts from 0 and holds pairs, so point 3 is found at xy[4] and xy[5].
      EXPECT_NEAR(pts(1, k), c.xy[2 * (k - 1)], 2e-6f) << "point " << k;
      EXPECT_NEAR(pts(2, k), c.xy[2 * (k - 1) + 1], 2e-6f) << "point " << k;
    }
    EXPECT_EQ(pts(1, c.n + 1), 0.0f);
    EXPECT_EQ(pts(2, c.n + 1), 0.0f);
  }
}

TEST(SegmentPoints2D, SlopedSegmentFarFromTheOriginKeepsItsSpacing) {
  // A short sloped segment far from the origin: the inner points are
  // p1 + (k-1)/(n-1) (pn - p1).  Solved with the coordinates of the plane,
  // the quadratic loses every digit of its discriminant to cancellation and
  // puts inner points onto the end points.
  struct Case {
    float x1, y1, xn, yn;
  };
  for (const Case& c : {Case{1000, 1000, 1000.5f, 1001}, Case{1.0e4f, 1.0e4f, 10003, 10004},
                        Case{-2500, 700, -2502, 701.5f}}) {
    plat::FArray<float, 2> pts(2, 5);
    qm::Segment_Points_2D(plat::FVec<float, 2>{{c.x1, c.y1}}, plat::FVec<float, 2>{{c.xn, c.yn}}, 5,
                          pts);
    for (int k = 1; k <= 5; ++k) {
      const double t = (k - 1) / 4.0;
      // The spacing of floats grows with the coordinates, and so does the bound. At 1.0e4 it is
      // 8e-3, against a spacing of about 1e-3, and still far below the step of 0.75 in x, so an
      // inner point that fell onto an end point would fail.
      const double tol = 4e-7 * (std::fabs(c.x1) + std::fabs(c.y1));
      EXPECT_NEAR(pts(1, k), c.x1 + t * (c.xn - c.x1), tol) << c.x1 << " point " << k;
      EXPECT_NEAR(pts(2, k), c.y1 + t * (c.yn - c.y1), tol) << c.x1 << " point " << k;
    }
  }
}

TEST(SegmentPoints2D, EndsKeptExactlyAndAxisCasesKeepTheOtherCoordinate) {
  plat::FArray<float, 2> pts(2, 4);
  qm::Segment_Points_2D(plat::FVec<float, 2>{{0.1f, 0.7f}}, plat::FVec<float, 2>{{0.1f, 5.3f}}, 4,
                        pts);
  // 0.1, 0.7 and 5.3 have no exact binary form, so exact equality asks for the ends and the
  // constant coordinate to be carried over and not recomputed.
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(pts(1, k), 0.1f);
  EXPECT_EQ(pts(2, 1), 0.7f);
  EXPECT_EQ(pts(2, 4), 5.3f);
}

TEST(SegmentPoints2D, DegenerateInputsGiveZeros) {
  plat::FArray<float, 2> pts(2, 3);
  pts.fill(9.0f);
  const plat::FVec<float, 2> origin{};
  // End points only 0.00005 apart count as coinciding, so no points are laid between them.
  qm::Segment_Points_2D(origin, plat::FVec<float, 2>{{0.00005f, 0}}, 3, pts);
  for (float x : pts) EXPECT_EQ(x, 0.0f);
  pts.fill(9.0f);
  // A single point leaves no interval, and a step over n - 1 would divide by 0.
  qm::Segment_Points_2D(plat::FVec<float, 2>{{1, 2}}, plat::FVec<float, 2>{{3, 4}}, 1, pts);
  for (float x : pts) EXPECT_EQ(x, 0.0f);
}

TEST(SegmentPoints2D, OutputTooSmallIsReportedWithoutWritingBeyondIt) {
  qm::Clear_Math_Error();
  plat::FArray<float, 2> pts(2, 2);
  pts.fill(9.0f);
  const plat::FVec<float, 2> p1{}, pn{{3, 4}};
  qm::Segment_Points_2D(p1, pn, 3, pts);
  EXPECT_TRUE(qm::Error_Flag);
  // The two columns that do exist are cleared and not filled with part of the points.
  for (float x : pts) EXPECT_EQ(x, 0.0f);
  // End points of one coordinate only.
  qm::Clear_Math_Error();
  plat::FArray<float, 2> big(2, 3);
  // The output is large enough this time, so only the missing y coordinate of the end point can
  // cause the report.
  const plat::FVec<float, 1> short_end{{3}};
  qm::Segment_Points_2D(p1, short_end, 3, big);
  EXPECT_TRUE(qm::Error_Flag);
  // The error state is shared, so it is reset for whatever runs next in the same program.
  qm::Clear_Math_Error();
}

}  // namespace math_linalg_test
