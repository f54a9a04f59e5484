/*
 * Checks the QL iteration on tridiagonal matrices, the descending sort of eigenvalues and the
 * drivers for symmetric and Hermitian matrices, mainly on small matrices whose eigenvalues have a
 * closed form. The vectors go mostly through one residual check, shared by the real and the
 * complex tests, so that neither sign nor phase is prescribed. Arrays count from 1. Failures show
 * in Error_Flag and Error_Message, which all the routines share, so an assertion on them must
 * follow directly on the call it judges.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "quarzel/math/math_eigen.h"
#include "quarzel/math/math_state.h"

// The names of this file, apart from those of the tests compiled with it.
namespace math_eigen_test {

namespace qm = quarzel::math;
using cf = std::complex<float>;

namespace {

// |A v_k - E_k v_k| and | |v_k| - 1 | are small for every k.
template <typename T>
void expect_eigenpairs(const plat::FArray<T, 2>& a, const plat::FArray<float, 1>& e,
                       const plat::FArray<T, 2>& v, int n, float tol) {
  // Residual and length are tested instead of single entries, because an eigenvector is fixed only
  // up to its sign, or up to a phase for complex T. Whether the vectors are orthogonal to each
  // other is not tested here.
  for (int k = 1; k <= n; ++k) {
    float norm = 0;
    for (int i = 1; i <= n; ++i) {
      // The sum has type T so that complex products keep their imaginary parts. std::norm below is
      // the squared modulus, real for both types, hence the root before the comparison with 1.
      T s = 0;
      for (int j = 1; j <= n; ++j) s += a(i, j) * v(j, k);
      EXPECT_NEAR(std::abs(s - e(k) * v(i, k)), 0.0f, tol) << "vector " << k;
      norm += std::norm(v(i, k));
    }
    EXPECT_NEAR(std::sqrt(norm), 1.0f, tol) << "vector " << k;
  }
}

}  // namespace

TEST(TQLI, OrderOneLeavesTheValueAndClearsTheErrorState) {
  plat::FArray<float, 1> d(1), e(1);
  d(1) = 4.5f;
  e(1) = 7.0f;
  // A stale error is planted so that the last two checks show the call itself resetting both the
  // flag and the text.
  qm::Set_Math_Error(" earlier");
  qm::TQLI1(d, e, 1);
  EXPECT_EQ(d(1), 4.5f);
  EXPECT_EQ(e(1), 0.0f);
  EXPECT_FALSE(qm::Error_Flag);
  EXPECT_EQ(plat::len_trim(qm::Error_Message), 0u);
}

TEST(TQLI, TridiagonalFromTheIdentityGivesItsOwnVectors) {
  // Tridiagonal 2 -1 ... : eigenvalues 2 - 2 cos(k pi / 4), k = 1..3, as the
  // reductions hand it over (e(1) unused, e(i) coupling i-1 and i).
  plat::FArray<float, 1> d(3), e(3);
  d.fill(2.0f);
  e(1) = 0;
  e(2) = -1;
  e(3) = -1;
  plat::FArray<float, 2> z(3, 3);
  // Starting from the unit matrix, the accumulated rotations are the eigenvectors of the
  // tridiagonal matrix itself. Only the diagonal is set, which relies on a new array being filled
  // with zeros.
  for (int i = 1; i <= 3; ++i) z(i, i) = 1;
  qm::TQLI2(d, e, 3, z);
  ASSERT_FALSE(qm::Error_Flag);
  // d now holds eigenvalues, so the matrix has to be written out again for the residuals.
  const auto t = plat::from_rows<float>({{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}});
  expect_eigenpairs(t, d, z, 3, 2e-6f);
  std::vector<float> got{d(1), d(2), d(3)};
  // The iteration promises no order here. Sorting a copy leaves each d(k) matched to column k of
  // z.
  std::sort(got.begin(), got.end());
  EXPECT_NEAR(got[0], 2 - std::sqrt(2.0f), 2e-6f);
  EXPECT_NEAR(got[1], 2.0f, 2e-6f);
  EXPECT_NEAR(got[2], 2 + std::sqrt(2.0f), 2e-6f);
}

TEST(TQLI, ValuesOfDifferentSizesSplitWithoutExhaustingTheIterations) {
  // The split test must find an exact split where the two diagonal values
  // differ in size (5 and 0.3): the sum 5.3 is not exact in single precision.
  plat::FArray<float, 1> d(2), e(2);
  d(1) = 5.0f;
  d(2) = 0.3f;
  e(1) = 0;
  e(2) = 0;
  qm::TQLI1(d, e, 2);
  EXPECT_FALSE(qm::Error_Flag);
  // With zero coupling the matrix is already diagonal, so both values must come back bit for bit.
  EXPECT_EQ(d(1), 5.0f);
  EXPECT_EQ(d(2), 0.3f);

  // Here 5 stands alone while 0.3 and -7.1 are joined by 1e-3, so the driver meets a weak coupling
  // as well as a missing one.
  const auto a = plat::from_rows<float>({{5, 0, 0}, {0, 0.3f, 1e-3f}, {0, 1e-3f, -7.1f}});
  plat::FArray<float, 1> ev(3);
  plat::FArray<float, 2> v(3, 3);
  qm::Diagonalize_SYMM(a, 3, ev, v);
  EXPECT_FALSE(qm::Error_Flag);
  expect_eigenpairs(a, ev, v, 3, 2e-6f);
}

TEST(TQLI, NotANumberExhaustsTheIterationsAndSaysSo) {
  plat::FArray<float, 1> d(2), e(2);
  // A NaN compares false with every number, so no split is found and only the iteration limit can
  // end the loop.
  d(1) = std::numeric_limits<float>::quiet_NaN();
  d(2) = 1.0f;
  e(2) = 1.0f;
  qm::TQLI1(d, e, 2);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(qm::Error_Message, plat::fixed(" Too many iterations in TQLI1", 150));

  plat::FArray<float, 2> z(2, 2);
  // The first call worked in place, so the input is set up again for the variant with vectors.
  d(1) = std::numeric_limits<float>::quiet_NaN();
  e(2) = 1.0f;
  qm::TQLI2(d, e, 2, z);
  EXPECT_EQ(qm::Error_Message, plat::fixed(" Too many iterations in TQLI2", 150));
}

TEST(SortEigenDescending, LastOfEqualMaximaIsTaken) {
  plat::FArray<float, 1> d(3);
  d(1) = 1;
  d(2) = 2;
  d(3) = 2;
  plat::FArray<float, 2> v(3, 3);
  // Each entry encodes its origin as 10 * column + row, so 32 comes from column 3, row 2.
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) v(i, j) = static_cast<float>(10 * j + i);
  // The first place takes the 2 at index 3 in exchange for the 1, which gives 2, 2, 1 and the
  // columns 30, 20, 10. Taking the first maximum instead would end with 20, 30, 10.
  qm::Sort_Eigen_Descending(d, v, 3, 1);
  EXPECT_EQ(d(1), 2.0f);
  EXPECT_EQ(d(2), 2.0f);
  EXPECT_EQ(d(3), 1.0f);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(v(i, 1), 30.0f + i);  // the column of the third value
    EXPECT_EQ(v(i, 2), 20.0f + i);
    EXPECT_EQ(v(i, 3), 10.0f + i);
  }
  // Any other mode leaves v alone.
  d(1) = 1;
  // d becomes 1, 2, 3 again, so the values do need sorting, while v must still hold the columns
  // from the call before.
  d(3) = 3;
  qm::Sort_Eigen_Descending(d, v, 3, 0);
  EXPECT_EQ(d(1), 3.0f);
  EXPECT_EQ(v(1, 1), 31.0f);
}

TEST(DiagonalizeSYMM, TwoByTwoSortedAndUnsorted) {
  const auto a = plat::from_rows<float>({{2, 1}, {1, 2}});
  plat::FArray<float, 1> e(3);
  e.fill(9);
  plat::FArray<float, 2> v(2, 2);
  qm::Diagonalize_SYMM(a, 2, e, v);
  EXPECT_FALSE(qm::Error_Flag);
  EXPECT_NEAR(e(1), 3.0f, 1e-6f);
  EXPECT_NEAR(e(2), 1.0f, 1e-6f);
  EXPECT_EQ(e(3), 0.0f);  // elements beyond n are cleared
  expect_eigenpairs(a, e, v, 2, 1e-6f);

  // The QL iteration settles 1 first, then 3.
  qm::Diagonalize_SYMM(a, 2, e, v, true);
  // The final argument true leaves out the sort, so values and vectors both stay in the order of
  // the iteration.
  EXPECT_NEAR(e(1), 1.0f, 1e-6f);
  EXPECT_NEAR(e(2), 3.0f, 1e-6f);
  expect_eigenpairs(a, e, v, 2, 1e-6f);
  // Leaving out the vectors must not change that order.
  qm::Diagonalize_SYMM(a, 2, e, std::nullopt, true);
  EXPECT_NEAR(e(1), 1.0f, 1e-6f);
}

TEST(DiagonalizeSYMM, LargerMatrixWithVectors) {
  // Eigenvalues of the 4 x 4 matrix 2 on the diagonal, -1 beside it:
  // 2 - 2 cos(k pi / 5).
  auto a = plat::from_rows<float>({{2, -1, 0, 0}, {-1, 2, -1, 0}, {0, -1, 2, -1}, {0, 0, -1, 2}});
  plat::FArray<float, 1> e(4);
  plat::FArray<float, 2> v(4, 4);
  qm::Diagonalize_SYMM(a, 4, e, v);
  ASSERT_FALSE(qm::Error_Flag);
  const float pi = 3.14159265358979f;
  // Descending order reverses the formula: k = 1 takes cos(4 pi / 5) = -0.809 and gives 3.618, the
  // largest value.
  for (int k = 1; k <= 4; ++k)
    EXPECT_NEAR(e(k), 2 - 2 * std::cos(static_cast<float>(5 - k) * pi / 5), 3e-6f);
  expect_eigenpairs(a, e, v, 4, 3e-6f);
  // The residual check does not cover orthogonality, so the products of all pairs of columns are
  // compared with the unit matrix.
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) {
      float s = 0;
      for (int k = 1; k <= 4; ++k) s += v(k, i) * v(k, j);
      EXPECT_NEAR(s, i == j ? 1.0f : 0.0f, 3e-6f);
    }
}

TEST(DiagonalizeSYMM, StrictlyUpperTriangleIsIgnoredAndInputKept) {
  const auto a = plat::from_rows<float>({{4, 1, 2}, {1, 3, 0}, {2, 0, 5}});
  auto junk = plat::from_rows<float>({{4, 99, -7}, {1, 3, 12}, {2, 0, 5}});
  const auto junk0 = junk;
  plat::FArray<float, 1> e1(3), e2(3);
  plat::FArray<float, 2> v1(3, 3), v2(3, 3);
  qm::Diagonalize_SYMM(a, 3, e1, v1);
  qm::Diagonalize_SYMM(junk, 3, e2, v2);
  // Both matrices agree on and below the diagonal. If nothing else is read, even the rounding is
  // the same, so exact equality is the right test.
  EXPECT_EQ(e1.storage(), e2.storage());
  EXPECT_EQ(v1.storage(), v2.storage());
  EXPECT_EQ(junk.storage(), junk0.storage());
}

TEST(DiagonalizeSYMM, VectorsOutsideTheLeadingBlockAreNotTouched) {
  auto a = plat::from_rows<float>({{2, 1, 8}, {1, 2, 8}, {8, 8, 8}});
  plat::FArray<float, 1> e(3);
  plat::FArray<float, 2> v(3, 3);
  v.fill(7.0f);
  qm::Diagonalize_SYMM(a, 2, e, v);
  // The 8s outside the leading block would move these values away from 3 and 1 if they were read.
  EXPECT_NEAR(e(1), 3.0f, 1e-6f);
  EXPECT_EQ(e(3), 0.0f);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(v(3, k), 7.0f);
    EXPECT_EQ(v(k, 3), 7.0f);
  }
}

TEST(DiagonalizeSYMM, DimensionErrorAndEmptyOrder) {
  const auto a = plat::from_rows<float>({{2, 1}, {1, 2}});
  plat::FArray<float, 1> e(3);
  plat::FArray<float, 2> v(3, 3);
  e.fill(9);
  v.fill(7);
  qm::Diagonalize_SYMM(a, 3, e, v);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(qm::Error_Message,
            plat::fixed(" Diagonalize_SYMM: Error in dimension of input matrix: A(m,m) with m < n ",
                        150));
  for (float x : e) EXPECT_EQ(x, 0.0f);
  for (float x : v) EXPECT_EQ(x, 7.0f);

  e.fill(9);
  // Order 0 is valid: it resets the flag raised by the rejected call, clears e and leaves v alone.
  qm::Diagonalize_SYMM(a, 0, e, v);
  EXPECT_FALSE(qm::Error_Flag);
  for (float x : e) EXPECT_EQ(x, 0.0f);
  for (float x : v) EXPECT_EQ(x, 7.0f);

  // Output arrays too small for the order: reported, nothing written past them.
  plat::FArray<float, 1> e1(1);
  qm::Diagonalize_SYMM(a, 2, e1);
  EXPECT_TRUE(qm::Error_Flag);
}

TEST(DiagonalizeHERM, WorkedHermitianMatrix) {
  const auto a = plat::from_rows<cf>({{cf(2, 0), cf(0, 1)}, {cf(0, -1), cf(2, 0)}});
  plat::FArray<float, 1> e(2);
  plat::FArray<cf, 2> v(2, 2);
  qm::Diagonalize_HERM(a, 2, e, v);
  EXPECT_FALSE(qm::Error_Flag);
  // The characteristic polynomial is (2 - m)^2 - i * (-i) = (2 - m)^2 - 1, so m is 3 or 1.
  EXPECT_NEAR(e(1), 3.0f, 1e-6f);
  EXPECT_NEAR(e(2), 1.0f, 1e-6f);
  expect_eigenpairs(a, e, v, 2, 1e-6f);
  qm::Diagonalize_HERM(a, 2, e);
  EXPECT_NEAR(e(1), 3.0f, 1e-6f);
  EXPECT_NEAR(e(2), 1.0f, 1e-6f);
}

TEST(DiagonalizeHERM, ComplexThreeByThree) {
  // A - 2I has the characteristic polynomial -m^3 + 2m: eigenvalues
  // 2 + sqrt 2, 2, 2 - sqrt 2.
  const auto a = plat::from_rows<cf>({{cf(2, 0), cf(0, 1), cf(0, 0)},
                           {cf(0, -1), cf(2, 0), cf(0, 1)},
                           {cf(0, 0), cf(0, -1), cf(2, 0)}});
  plat::FArray<float, 1> e(3);
  plat::FArray<cf, 2> v(3, 3);
  qm::Diagonalize_HERM(a, 3, e, v);
  ASSERT_FALSE(qm::Error_Flag);
  EXPECT_NEAR(e(1), 2 + std::sqrt(2.0f), 3e-6f);
  EXPECT_NEAR(e(2), 2.0f, 3e-6f);
  EXPECT_NEAR(e(3), 2 - std::sqrt(2.0f), 3e-6f);
  expect_eigenpairs(a, e, v, 3, 3e-6f);
}

TEST(DiagonalizeHERM, RealHermitianGivesTheSymmetricValues) {
  const auto s = plat::from_rows<float>({{4, 1, 2}, {1, 3, 0}, {2, 0, 5}});
  plat::FArray<cf, 2> h(3, 3);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) h(i, j) = cf(s(i, j), 0);
  plat::FArray<float, 1> es(3), eh(3);
  qm::Diagonalize_SYMM(s, 3, es);
  qm::Diagonalize_HERM(h, 3, eh);
  // The two drivers need not round alike, so their values agree only within a tolerance.
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(eh(k), es(k), 3e-6f);
}

TEST(DiagonalizeHERM, DimensionErrorAndEmptyOrder) {
  const auto a = plat::from_rows<cf>({{cf(2, 0), cf(0, 1)}, {cf(0, -1), cf(2, 0)}});
  plat::FArray<float, 1> e(3);
  plat::FArray<cf, 2> v(2, 2);
  v.fill(cf(7, 7));
  e.fill(9);
  qm::Diagonalize_HERM(a, 3, e, v);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(qm::Error_Message,
            plat::fixed(" Diagonalize_HERM: Error in dimension of input matrix: A(m,m) with m < n ",
                        150));
  for (float x : e) EXPECT_EQ(x, 0.0f);
  e.fill(9);
  qm::Diagonalize_HERM(a, 0, e, v);
  EXPECT_FALSE(qm::Error_Flag);
  for (float x : e) EXPECT_EQ(x, 0.0f);
  // This covers both calls above: neither the rejected order nor order 0 may write to v.
  for (const cf& x : v) EXPECT_EQ(x, cf(7, 7));
}

TEST(DiagonalizeSYMM, AcceptsFixedSizeMatrices) {
  const auto a = plat::FMat<float, 2>::from_rows({{2, 1}, {1, 2}});
  plat::FVec<float, 2> e;
  plat::FMat<float, 2> v;
  qm::Diagonalize_SYMM(a, 2, e, v);
  EXPECT_FALSE(qm::Error_Flag);
  EXPECT_NEAR(e(1), 3.0f, 1e-6f);
  EXPECT_NEAR(e(2), 1.0f, 1e-6f);
  // The vector for 3 is (1, 1) / sqrt 2 up to its sign. fabs removes the sign, and the next check
  // makes sure that both components share it.
  EXPECT_NEAR(std::fabs(v(1, 1)), std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(v(1, 1), v(2, 1), 1e-6f);
}

}  // namespace math_eigen_test
