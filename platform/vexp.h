// Exponentials of arrays of doubles, in a form the compiler turns into
// vector code on the baseline instruction set.
#pragma once

#include <cstddef>

namespace plat {

// y[i] = exp(x[i]) for i < n, within 1 ulp of the correctly rounded value
// over the whole range of doubles (measured: below 0.51 ulp where the result
// is a normal double): exp(0) = 1 exactly, a result below half the smallest
// subnormal is 0, one above the largest double is +inf, exp(-inf) = 0 and a
// NaN gives a NaN.  A pure function of each element, with no branch in its
// loop.  x and y do not overlap.
void vexp(const double* x, double* y, std::size_t n);

}  // namespace plat
