// Dense linear algebra of the general-mathematics module for a general order
// n, in single precision: LU factorisation with implicit row scaling, the
// determinant of a real matrix and of the real form of a complex matrix, the
// inverse from the LU factors, back substitution from stored factors,
// Gauss-Jordan inversion in place, and two small helpers (one partition step
// of a quicksort over texts, equally spaced points on a plane segment).
//
// Arrays are passed as in math_compare.h: indexed from 1, a(i, j) being row
// i, column j.
#pragma once

#include <complex>
#include <optional>
#include <string>

#include "quarzel/math/math_compare.h"

namespace quarzel::math {

// Pivot floor of the factorisation and determinant floor of the inverse.
inline constexpr float LU_PIVOT_FLOOR = 1.0E-7f;
inline constexpr float INVERSE_DET_FLOOR = 1.0E-36f;

// Factorises the row-permuted matrix a (n = first extent of a, at least n
// columns) in place: multipliers of L below the diagonal, U on and above it.
// d is the parity of the row exchanges (+1 or -1); indx(j), when given, is
// the row exchanged with row j at step j.  A row whose largest magnitude is at
// most LU_PIVOT_FLOOR makes the matrix singular at once (a unchanged); a small
// pivot is replaced by +LU_PIVOT_FLOOR and marks the matrix singular.
// The module error state is left alone, except that arguments too small for
// the order (fewer than n columns, indx shorter than n) are reported there
// and give singular = true with a unchanged.
void LU_Factorize(Matrix_View<float> a, float& d, bool& singular,
                  std::optional<Vector_View<int>> indx = std::nullopt);

// det = the determinant of a(1..n, 1..n); a is not changed.  A singular
// factorisation gives 0; n <= 0 gives 1.
void Determinant_Real_N(Matrix_View<const float> a, int n, float& det);

// det = the determinant of the real 2n x 2n form of the complex block
// a(1..n, 1..n), the squared modulus of its complex determinant.
void Determinant_Complex_N(Matrix_View<const std::complex<float>> a, int n, float& det);

// ainv (n x n, n = first extent of a) = the inverse of a(1..n, 1..n).  When
// singular comes back true, ainv holds the work copy as the factorisation
// left it.  perm, when given, receives the pivot rows.
void Inverse_Matrix_N(Matrix_View<const float> a, Matrix_View<float> ainv, bool& singular,
                      std::optional<Vector_View<int>> perm = std::nullopt);

// Solves A x = b in place in b from the factors a and pivot rows indx that
// LU_Factorize leaves (n = first extent of a).  Clears the module error state
// on entry; a zero diagonal element of U (a singular matrix) or arguments too
// small for the order are reported there and leave b unchanged.
void LU_Back_Substitute(Matrix_View<const float> a, Vector_View<const int> indx,
                        Vector_View<float> b);

// Replaces the leading n x n block of a by its inverse (Gauss-Jordan
// elimination with full pivoting).  Clears the module error state on entry; a
// singular block (a zero pivot) or n beyond the extents of a is reported
// there and leaves a unchanged.
void Gauss_Jordan_Invert(Matrix_View<float> a, int n);

// One partition step of a quicksort on fixed-length texts, with the first
// text as the pivot: afterwards texts(1..split-1) <= texts(split..end), the
// texts compared byte by byte as unsigned codes.  An empty array gives
// split = 1 and an error in the module error state.
void Partition_Text_Array(Vector_View<std::string> texts, int& split);

// points(:, 1..n) = n equally spaced points from p1 to pn (x in row 1, y in
// row 2), both ends included; every other element of points is zero.  n <= 1
// or end points closer than 1.0E-4 give an all-zero array.  An output array
// with fewer than 2 rows or n columns, or end points of fewer than two
// coordinates, are reported in the module error state (the output all zero).
void Segment_Points_2D(Vector_View<const float> p1, Vector_View<const float> pn, int n,
                       Matrix_View<float> points);

}  // namespace quarzel::math
