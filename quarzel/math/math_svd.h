// Singular value decomposition A = U diag(w) V-transpose of a real m x n
// matrix (Householder bidiagonalisation and implicitly shifted QR sweeps), in
// double and in single precision, with the hypotenuse and outer product that
// serve it.
#pragma once

#include "platform/farray.h"
#include "quarzel/math/math_compare.h"

namespace quarzel::math {

// Arrays are passed as in math_compare.h.  a (m x n, the extents as passed,
// so a block of a larger array is passed as a view of that block) is
// replaced by U; w (n) receives the
// singular values, unsorted and never negative; v (n x n) receives V itself.
// The module error state is cleared on entry; extents that do not fit, or no
// convergence within 500 passes for one value, set it.
void SVDcmp_dp(Matrix_View<double> a, Vector_View<double> w, Matrix_View<double> v);
void SVDcmp_sp(Matrix_View<float> a, Vector_View<float> w, Matrix_View<float> v);

// sqrt(a*a + b*b) without overflow or underflow.
double Hypotenuse_dp(double a, double b);
float Hypotenuse_sp(float a, float b);

// The matrix with element (i, j) = x(i) * y(j).
plat::FArray<double, 2> Outer_Product_dp(Vector_View<const double> x,
                                         Vector_View<const double> y);
plat::FArray<float, 2> Outer_Product_sp(Vector_View<const float> x, Vector_View<const float> y);

}  // namespace quarzel::math
