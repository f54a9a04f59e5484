// Eigenvalues, with optional eigenvectors, of real symmetric and complex
// Hermitian matrices of any order in single precision: Householder reduction
// to tridiagonal form, the QL algorithm with implicit shifts, and a selection
// sort into descending order.  Arrays are passed as in math_compare.h.
#pragma once

#include <complex>
#include <optional>

#include "quarzel/math/math_compare.h"

namespace quarzel::math {

// Threshold below which a quantity of the reductions and the QL iteration is
// negligible, and the number of QL sweeps allowed for one eigenvalue.
inline constexpr float EIGEN_NEGLIGIBLE = 1.0E-12f;
inline constexpr int QL_MAX_ITERATIONS = 200;

// Householder reduction of the symmetric a(1..n, 1..n) (lower triangle with
// the diagonal read) to tridiagonal form: d the diagonal, e(2..n) the
// subdiagonal, e(1) = 0.  The vectors variant replaces a(1..n, 1..n) by the
// orthogonal matrix of the reduction.
void Tridiagonal_Reduce(Matrix_View<float> a, int n, Vector_View<float> d,
                        Vector_View<float> e);
void Tridiagonal_Reduce_Vectors(Matrix_View<float> a, int n, Vector_View<float> d,
                                Vector_View<float> e);

// QL iteration with implicit shifts on the tridiagonal matrix (d, e as the
// reductions leave them): d receives the eigenvalues, e is destroyed.  TQLI2
// also multiplies z on the right by every rotation.  Both clear the module
// error state on entry and set it after 200 sweeps without a split.
void TQLI1(Vector_View<float> d, Vector_View<float> e, int n);
void TQLI2(Vector_View<float> d, Vector_View<float> e, int n, Matrix_View<float> z);

// Selection sort of d(1..n) into descending order; with mode 1 the columns of
// v (rows 1..n) follow their values.  The last of equal largest values wins.
void Sort_Eigen_Descending(Vector_View<float> d, Matrix_View<float> v, int n, int mode);

// E(1..n) = the eigenvalues of the symmetric A(1..n, 1..n) in descending
// order (other elements of E set to 0); column k of V, when V is given, the
// eigenvector of E(k).  no_sort keeps the order of the QL iteration.  A is
// not changed and is read in its lower triangle with the diagonal only.
void Diagonalize_SYMM(Matrix_View<const float> A, int n, Vector_View<float> E,
                      std::optional<Matrix_View<float>> V = std::nullopt, bool no_sort = false);

// The same for a Hermitian A, through the real symmetric matrix of order 2n.
void Diagonalize_HERM(Matrix_View<const std::complex<float>> A, int n, Vector_View<float> E,
                      std::optional<Matrix_View<std::complex<float>>> V = std::nullopt,
                      bool no_sort = false);

}  // namespace quarzel::math
