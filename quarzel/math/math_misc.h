// Median by selection, division of an integer vector by the common factor of
// its components, slopes of a cubic spline at its knots and a stable
// counting sort of indices by integer keys.  Arrays are passed as in
// math_compare.h.
#pragma once

#include "quarzel/math/math_compare.h"

namespace quarzel::math {

// xmed = the median of x(1..n) (the mean of the two middle values for even
// n; 0 for n < 1), found by repeated partitioning: x keeps its values but
// not their order.
void Median_Of_Values(Vector_View<float> x, int n, float& xmed);

// cop = v divided by the greatest common divisor of its components (signs
// kept), f = that divisor.  v is returned unchanged with f = 1 when its
// largest magnitude is 1 or less or not below 7919.  cop has the extent of v.
void Divide_Out_Common_Factor(Vector_View<const int> v, Vector_View<int> cop);
void Divide_Out_Common_Factor(Vector_View<const int> v, Vector_View<int> cop, int& f);

// dy(i) = the slope of the spline (x, y, y2, n) at knot i, as the central
// difference of its values half a step on either side.  Fewer than two knots,
// or knots that are not strictly increasing, set the module error state (not
// cleared on entry) and give dy(1..n) = 0.
void Cubic_Spline_Slopes(Vector_View<const float> x, Vector_View<const float> y, int n,
                         Vector_View<const float> y2, Vector_View<float> dy);

// Largest key range (kmax - kmin + 1) that the counting sort takes counters
// for.
inline constexpr long COUNTING_SORT_MAX_RANGE = 1L << 26;

// idx_out(1..n) = idx_in(1..n) ordered by key(idx_in(j)), equal keys in
// their order in idx_in.  The counters span the keys of the whole key
// vector.  A key range above COUNTING_SORT_MAX_RANGE, or an index of idx_in
// outside key, sets the module error state (not cleared on entry) and leaves
// idx_out unchanged.
void Counting_Sort_Index(Vector_View<const int> key, int n, Vector_View<const int> idx_in,
                         Vector_View<int> idx_out);

}  // namespace quarzel::math
