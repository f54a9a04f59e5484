// Array utilities of the general-mathematics module: the index sort SORT,
// the sort of an array of texts, interpolating cubic splines, a neighbour
// smoothing of a sampled curve, the exchange of values, vectors and matrices,
// and matrix traces.  Arrays are passed as in math_compare.h.
#pragma once

#include <complex>
#include <string>

#include "quarzel/math/math_compare.h"

namespace quarzel::math {

// Depth of the stack of pending parts kept by SORT.
inline constexpr int SORT_STACK_SIZE = 50;

// index(1..n) such that key(index(1)) <= ... <= key(index(n)); the keys are
// not changed.  Quicksort with a median-of-three partition, parts of at most
// seven elements by straight insertion (there equal keys keep their input
// order).  Clears the module error state on entry; an exhausted stack sets
// it (" NSTACK too small in SORT") and leaves the index partly ordered.
// n <= 0 leaves index untouched.
void SORT(Vector_View<const float> key, int n, Vector_View<int> index);
void SORT(Vector_View<const int> key, int n, Vector_View<int> index);

// The texts (all of one length) in ascending order of their character codes.
void Sort_Text_Array(Vector_View<std::string> texts);

// Slopes above this value ask the spline set-up for a natural end.
inline constexpr float SPLINE_NATURAL_SLOPE = 1.0E30f;

// y2(1..n) = the second derivatives at the knots x(1) < ... < x(n) of the
// cubic spline through y with end slopes yp1 and ypn (a slope above
// SPLINE_NATURAL_SLOPE gives a zero second derivative at that end).
// Fewer than two knots, or knots that are not strictly increasing, set the
// module error state and leave y2 unchanged; the state is not cleared on
// entry.
void Cubic_Spline_Setup(Vector_View<const float> x, Vector_View<const float> y, int n,
                        float yp1, float ypn, Vector_View<float> y2);
// The same with each end slope equal to the slope of its end interval.
void Cubic_Spline_Setup_Secant_Ends(Vector_View<const float> x, Vector_View<const float> y,
                                    int n, Vector_View<float> y2);

// value = the spline (x, y, y2, n) at t, found by bisection; t outside the
// knots is extrapolated with the cubic of the end interval.  Fewer than two
// knots, or an interval of zero width, set the module error state (not
// cleared on entry) and give value = 0.
void Cubic_Spline_At(Vector_View<const float> x, Vector_View<const float> y,
                     Vector_View<const float> y2, int n, float t, float& value);

// Replaces y(1..n) by a weighted mean of the three neighbours on each side
// (fewer at the ends), passes times.  With out, the smoothed values go there
// and y is left unchanged (every pass then starts again from y).  n < 6 sets
// the module error state (not cleared on entry) and changes nothing.
void Neighbour_Smoothing(Vector_View<float> y, int n, int passes);
void Neighbour_Smoothing(Vector_View<float> y, int n, int passes, Vector_View<float> out);

// Exchanges of two values, vectors or matrices (whole contents; the shape is
// the first argument's, the second has the same one).
void Swap_Double(double& a, double& b);
void Swap_Double_Vector(Vector_View<double> a, Vector_View<double> b);
void Swap_Double_Matrix(Matrix_View<double> a, Matrix_View<double> b);
void Swap_Int(int& a, int& b);
void Swap_Int_Vector(Vector_View<int> a, Vector_View<int> b);
void Swap_Int_Matrix(Matrix_View<int> a, Matrix_View<int> b);
void Swap_Real(float& a, float& b);
void Swap_Real_Vector(Vector_View<float> a, Vector_View<float> b);
void Swap_Real_Matrix(Matrix_View<float> a, Matrix_View<float> b);

// The same where the mask (same shape) is true.  Masks are FVec / FMat of
// bool (an FArray of bool has no element storage to view).
void Masked_Swap_Real(float& a, float& b, bool mask);
void Masked_Swap_Real_Vector(Vector_View<float> a, Vector_View<float> b,
                             Vector_View<const bool> mask);
void Masked_Swap_Real_Matrix(Matrix_View<float> a, Matrix_View<float> b,
                             Matrix_View<const bool> mask);

// Sum of the elements (i, i), i up to the smaller extent; 0 for an empty
// matrix.  Single-precision sums for the real and complex forms.
float Real_Matrix_Trace(Matrix_View<const float> a);
int Int_Matrix_Trace(Matrix_View<const int> a);
std::complex<float> Complex_Matrix_Trace(Matrix_View<const std::complex<float>> a);

}  // namespace quarzel::math
