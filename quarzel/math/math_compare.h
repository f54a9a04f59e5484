// Comparisons under the library-wide tolerance, exact tests, integer
// arithmetic (factorials, common divisors and multiples, coprimality), norms
// under a metric, table searches, reduction of fractional coordinates into the
// unit cell and triangles of square matrices.
//
// Vectors and matrices are passed through the platform's Vector_View and
// Matrix_View.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "platform/farray.h"
#include "quarzel/math/math_state.h"

namespace quarzel::math {

// ---------------------------------------------------------------------------
// Array arguments

// The array views of the platform layer.
using plat::Matrix_View;
using plat::Vector_View;

// ---------------------------------------------------------------------------
// Constants

// The first 1000 primes, 2 to 7919, in increasing order.
inline constexpr int PRIME_TABLE_SIZE = 1000;
extern const std::array<int, PRIME_TABLE_SIZE> PRIME_TABLE;

// The value given by the metric norm and product for arguments of
// non-conforming sizes: the smallest positive normal single-precision number.
inline constexpr float NONCONFORMING_VALUE = 1.1754944E-38f;

// ---------------------------------------------------------------------------
// Tolerance tests.  t is the current Tolerance; a test fails only where a
// difference is greater than t, so a difference equal to t, or a NaN
// difference, passes.

bool Is_Zero_Value(float x);
// |z| taken in double precision from the two single-precision parts.
bool Is_Zero_Complex(std::complex<float> z);
// |x - nint(x)| <= t, nint rounding halves away from zero into 32 bits; a
// value whose nearest integer lies outside the 32-bit range is compared with
// -2147483648.
bool Is_Integral_Value(float x);
bool Vector_All_Integral(Vector_View<const float> v);
bool Matrix_All_Integral(Matrix_View<const float> a);
bool Real_Vectors_Close(Vector_View<const float> a, Vector_View<const float> b, int n);
bool Real_Matrices_Close(Matrix_View<const float> a, Matrix_View<const float> b, int n);

// True when a(1..n) and b(1..n) are proportional: their first elements of
// magnitude above t (non-zero for integers) sit at the same index k, and
// a(i) - r b(i), r = a(k) / b(k), is within t everywhere.  Two vectors
// without any such element count as collinear; n <= 0 gives true.
bool Int_Vectors_Collinear(Vector_View<const int> a, Vector_View<const int> b, int n);
bool Real_Vectors_Collinear(Vector_View<const float> a, Vector_View<const float> b, int n);
bool Complex_Vectors_Collinear(Vector_View<const std::complex<float>> a,
                               Vector_View<const std::complex<float>> b, int n);

// ---------------------------------------------------------------------------
// Exact tests

bool Int_Vectors_Identical(Vector_View<const int> a, Vector_View<const int> b, int n);
bool Int_Matrices_Identical(Matrix_View<const int> a, Matrix_View<const int> b, int n);

// limits(1, i) <= values(i) <= limits(2, i) for i = 1..n; a NaN value fails.
bool Values_In_Limits(int n, Matrix_View<const int> limits, Vector_View<const int> values);
bool Values_In_Limits(int n, Matrix_View<const float> limits, Vector_View<const float> values);
bool Values_In_Limits(int n, Matrix_View<const double> limits, Vector_View<const double> values);

// ---------------------------------------------------------------------------
// Integer arithmetic

// n! in 32 bits: 1 for n <= 0, 0 for n > 12.
int Int_Factorial(int n);
// n! as a product in single / double precision (infinite from 35 / 171).
float Real_Factorial(int n);
double Real_Factorial_Dp(int n);

// Euclid's algorithm on the magnitudes of a and b; the result is positive.
// A zero argument has no greatest common divisor in this library: the module
// error state is set and the result is 0.  So is a divisor beyond the 32-bit
// range (both arguments -2147483648).
int Greatest_Common_Divisor(int a, int b);
// The least common multiple of a and b; the larger argument when the smaller
// is 1 or less.  A multiple beyond the 32-bit range sets the module error
// state and gives 0.
int Least_Common_Multiple(int a, int b);

// True when no prime of the tried range divides every component of v (see
// the definition file for the range); the zero vector and an empty vector
// give false, a vector whose largest magnitude is 1 gives true.
bool Int_Components_Coprime(Vector_View<const int> v);
bool Int_Components_Coprime(Vector_View<const int> v, int limit);

// ---------------------------------------------------------------------------
// Norms and products (single precision)

// Euclidean norm of x(1..n) by the scaled three-sum method, free of overflow
// and underflow of the squares; 0 for n <= 0.
float Scaled_Euclidean_Norm(int n, Vector_View<const float> x);
// sqrt(v . G v); NONCONFORMING_VALUE when G does not hold size(v)**2 elements.
float Metric_Norm(Vector_View<const int> v, Matrix_View<const float> g);
float Metric_Norm(Vector_View<const float> v, Matrix_View<const float> g);
// u . G v; NONCONFORMING_VALUE when u and v differ in length or G does not
// hold the square of that length of elements.
float Metric_Scalar_Product(Vector_View<const int> u, Vector_View<const int> v,
                            Matrix_View<const float> g);
float Metric_Scalar_Product(Vector_View<const float> u, Vector_View<const float> v,
                            Matrix_View<const float> g);

// ---------------------------------------------------------------------------
// Searches and array results

// Index of the first largest (smallest) element; 1 for an empty array.  NaN
// elements are never chosen.
int Index_Of_Max_Int(Vector_View<const int> a);
int Index_Of_Max_Real(Vector_View<const float> a);
int Index_Of_Min_Int(Vector_View<const int> a);
int Index_Of_Min_Real(Vector_View<const float> a);

// Position of x in the ascending table(1..n): 1 when x <= table(1), n when
// x >= table(n), else the i with table(i) < x <= table(i+1).  The forms
// without n search the whole table.  n < 1 (an empty table) gives 0.
int Bisect_Real_Table(Vector_View<const float> table, int n, float x);
int Bisect_Real_Table(Vector_View<const float> table, float x);
int Bisect_Int_Table(Vector_View<const int> table, int n, int x);
int Bisect_Int_Table(Vector_View<const int> table, int x);

// (x + 10) - aint(x + 10) in single precision: [0, 1) for x > -10, (-1, 0]
// for x <= -10.  The vector forms reduce every element into a new vector.
float Reduce_To_Cell(float x);
plat::FArray<float, 1> Reduce_To_Cell(const plat::FArray<float, 1>& x);
template <int N>
plat::FVec<float, N> Reduce_To_Cell(const plat::FVec<float, N>& x) {
  plat::FVec<float, N> y;
  for (int i = 1; i <= N; ++i) y(i) = Reduce_To_Cell(x(i));
  return y;
}

// A new n x n matrix holding the lower (upper) triangle with the diagonal of
// the leading block of a (n x n, or the smaller extent of a squared when a is
// smaller), zeros elsewhere.
plat::FArray<int, 2> Lower_Triangle_Matrix(Matrix_View<const int> a, int n);
plat::FArray<float, 2> Lower_Triangle_Matrix(Matrix_View<const float> a, int n);
plat::FArray<int, 2> Upper_Triangle_Matrix(Matrix_View<const int> a, int n);
plat::FArray<float, 2> Upper_Triangle_Matrix(Matrix_View<const float> a, int n);

}  // namespace quarzel::math
