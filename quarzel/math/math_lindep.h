// Linear dependence of a vector on the rows or columns of a matrix (complex,
// integer and real data) and the rank of a real matrix, both judged from the
// singular values of the decomposition.  Arrays are passed as in
// math_compare.h.
#pragma once

#include <complex>

#include "quarzel/math/math_compare.h"

namespace quarzel::math {

// Singular values above this count for the dependence tests.
inline constexpr double LINEAR_DEPENDENCE_THRESHOLD = 1.0E-6;

// dependent = whether v(1..nv) is linearly dependent on the nb rows of the
// block B(1..nb, 1..mb) (when nv = mb) or on its mb columns (otherwise, when
// nv = nb).  The module error state is cleared on entry; counts beyond the
// arrays (or negative) and an nv that fits neither way set it, and leave
// dependent true.  The complex test works on the real block form.
void Linear_DependentC(Vector_View<const std::complex<float>> v, int nv,
                       Matrix_View<const std::complex<float>> B, int nb, int mb,
                       bool& dependent);
void Linear_DependentI(Vector_View<const int> v, int nv, Matrix_View<const int> B, int nb,
                       int mb, bool& dependent);
void Linear_DependentR(Vector_View<const float> v, int nv, Matrix_View<const float> B, int nb,
                       int mb, bool& dependent);

// rank = the number of singular values of A strictly greater than tol; 0 when
// the decomposition fails (module error state set) or A has no columns.  A is
// not changed.
void Matrix_Rank_dp(Matrix_View<const double> A, double tol, int& rank);
void Matrix_Rank_sp(Matrix_View<const float> A, float tol, int& rank);

}  // namespace quarzel::math
