/*
 * Gets a matrix rank by counting singular values above a tolerance, and decides linear dependence
 * from that rank. Each test puts the vectors of B and v side by side in one double-precision work
 * matrix, as rows or as columns, and calls Matrix_Rank_dp. Full rank means independent; complex
 * data is first expanded to a real matrix of twice the size. The tests start from dependent =
 * true, so rejected input or a failed decomposition leaves it true.
 */
#include "quarzel/math/math_lindep.h"

#include <algorithm>
#include <string>

#include "quarzel/math/math_state.h"
#include "quarzel/math/math_svd.h"

namespace quarzel::math {

namespace {

template <typename T>
void matrix_rank(Matrix_View<const T> A, T tol, int& rank,
                 void (*svd)(Matrix_View<T>, Vector_View<T>, Matrix_View<T>)) {
  const int m = A.rows();
  const int n = A.cols();
  // svd takes writable views, so it gets a copy and A keeps its values.
  plat::FArray<T, 2> u(m, n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) u(i, j) = A(i, j);
  plat::FArray<T, 1> w(n);
  plat::FArray<T, 2> v(n, n);
  svd(u, w, v);
  rank = 0;
  // With the error flag up the rank stays 0, which the dependence tests read as dependent, since
  // independence needs a rank of at least 1.
  if (Error_Flag || n == 0) return;
  for (int k = 1; k <= n; ++k)
    if (w(k) > tol) ++rank;
}

// Entry of an element into the double-precision work matrix.
double widen(float x) { return static_cast<double>(x); }
// Integers pass through float, so magnitudes beyond 2^24 may be rounded: 16777217 enters as
// 16777216.
double widen(int x) { return static_cast<double>(static_cast<float>(x)); }

// The row or column test of the integer and real data.
template <typename E>
void dependence_test(Vector_View<const E> v, int nv, Matrix_View<const E> B, int nb, int mb,
                     bool& dependent, const char* name) {
  Clear_Math_Error();
  dependent = true;
  if (nb < 0 || mb < 0 || nv < 0 || nb > B.rows() || mb > B.cols() || nv > v.extent()) {
    Set_Math_Error(std::string(" ") + name +
                   ": Error in dimension of input matrix or vector");
    return;
  }
  const int nw = std::max(nb, mb) + 1;
  // When nv, nb and mb are all equal, the row test is taken and returns dependent without a
  // decomposition.
  if (nv == mb) {
    if (nb + 1 > mb) return;  // more vectors than components
    // Cells outside the filled block must be zero, or they would add to the rank.
    plat::FArray<double, 2> w(nw, nw);
    for (int j = 1; j <= mb; ++j) {
      for (int i = 1; i <= nb; ++i) w(i, j) = widen(B(i, j));
      w(nb + 1, j) = widen(v(j));
    }
    int r = 0;
    Matrix_Rank_dp(w, LINEAR_DEPENDENCE_THRESHOLD, r);
    // Here nb + 1 <= mb, so two rows of B plus v need rank 3 to count as independent.
    if (r == std::min(mb, nb + 1)) dependent = false;
    return;
  }
  if (nv == nb) {
    if (mb + 1 > nb) return;
    plat::FArray<double, 2> w(nw, nw);
    for (int j = 1; j <= mb; ++j)
      for (int i = 1; i <= nb; ++i) w(i, j) = widen(B(i, j));
    for (int i = 1; i <= nb; ++i) w(i, mb + 1) = widen(v(i));
    int r = 0;
    Matrix_Rank_dp(w, LINEAR_DEPENDENCE_THRESHOLD, r);
    if (r == std::min(nb, mb + 1)) dependent = false;
    return;
  }
  Set_Math_Error(std::string(" ") + name + ": input dimension of vector incompatible with matrix");
}

}  // namespace

void Matrix_Rank_dp(Matrix_View<const double> A, double tol, int& rank) {
  matrix_rank<double>(A, tol, rank, &SVDcmp_dp);
}

void Matrix_Rank_sp(Matrix_View<const float> A, float tol, int& rank) {
  matrix_rank<float>(A, tol, rank, &SVDcmp_sp);
}

void Linear_DependentI(Vector_View<const int> v, int nv, Matrix_View<const int> B, int nb,
                       int mb, bool& dependent) {
  dependence_test<int>(v, nv, B, nb, mb, dependent, "Linear_DependentI");
}

void Linear_DependentR(Vector_View<const float> v, int nv, Matrix_View<const float> B, int nb,
                       int mb, bool& dependent) {
  dependence_test<float>(v, nv, B, nb, mb, dependent, "Linear_DependentR");
}

void Linear_DependentC(Vector_View<const std::complex<float>> v, int nv,
                       Matrix_View<const std::complex<float>> B, int nb, int mb,
                       bool& dependent) {
  Clear_Math_Error();
  dependent = true;
  if (nb < 0 || mb < 0 || nv < 0 || nb > B.rows() || mb > B.cols() || nv > v.extent()) {
    Set_Math_Error(" Linear_DependentC: Error in dimension of input matrix or vector");
    return;
  }
  const int nw = 2 * (std::max(nb, mb) + 1);
  if (nv == mb) {
    // The same cut as nb >= mb: for mb = 2, nb = 2 gives 5 >= 4 and returns, while nb = 1 gives 3
    // >= 4 and goes on.
    if (2 * nb + 1 >= 2 * mb) return;
    plat::FArray<double, 2> w(nw, nw);
    for (int j = 1; j <= mb; ++j) {
      for (int i = 1; i <= nb; ++i) {
        const double re = B(i, j).real();
        const double im = B(i, j).imag();
        // Each complex entry becomes the 2 x 2 block (re, im; -im, re), which makes the real rank
        // twice the complex one.
        w(i, j) = re;
        w(i, mb + j) = im;
        w(nb + i, j) = -im;
        w(nb + i, mb + j) = re;
      }
      const double re = v(j).real();
      const double im = v(j).imag();
      w(2 * nb + 1, j) = re;
      w(2 * nb + 1, mb + j) = im;
      w(2 * nb + 2, j) = -im;
      w(2 * nb + 2, mb + j) = re;
    }
    int r = 0;
    Matrix_Rank_dp(w, LINEAR_DEPENDENCE_THRESHOLD, r);
    if (r == std::min(2 * mb, 2 * nb + 2)) dependent = false;
    return;
  }
  if (nv == nb) {
    if (2 * mb + 1 >= 2 * nb) return;
    plat::FArray<double, 2> w(nw, nw);
    for (int j = 1; j <= mb; ++j) {
      for (int i = 1; i <= nb; ++i) {
        const double re = B(i, j).real();
        const double im = B(i, j).imag();
        // Columns use the transposed block (re, -im; im, re), so complex column j becomes real
        // columns j and mb + j.
        w(i, j) = re;
        w(nb + i, j) = im;
        w(i, mb + j) = -im;
        w(nb + i, mb + j) = re;
      }
    }
    for (int i = 1; i <= nb; ++i) {
      const double re = v(i).real();
      const double im = v(i).imag();
      w(i, 2 * mb + 1) = re;
      w(nb + i, 2 * mb + 1) = im;
      w(i, 2 * mb + 2) = -im;
      w(nb + i, 2 * mb + 2) = re;
    }
    int r = 0;
    Matrix_Rank_dp(w, LINEAR_DEPENDENCE_THRESHOLD, r);
    if (r == std::min(2 * nb, 2 * mb + 2)) dependent = false;
    return;
  }
  Set_Math_Error(" Linear_DependentC: input dimension of vector incompatible with matrix");
}

}  // namespace quarzel::math
