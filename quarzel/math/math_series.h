// Debye functions D_n(x) = (n / x^n) * integral from 0 to x of
// t^n / (e^t - 1) dt, the Chebyshev-series evaluator they use, and a
// single-precision error function.
//
// Failures set Error_Flag and Error_Message of the general-mathematics
// module (math_state.h) and give the result 0.  These routines never clear
// the error state: a caller clears it before the call whose failure it tests.
#pragma once

#include "quarzel/math/math_compare.h"

namespace quarzel::math {

// D_n(x) of any order n >= 1: Chebyshev expansions for orders 1 to 4 and
// x >= 0, the Bernoulli series otherwise (|x| up to 2 pi).  The
// single-precision form computes in double precision and rounds.
float Debye_Function(int n, float x);
double Debye_Function(int n, double x);

// D_1(x) to D_4(x) for x >= 0.
double DEBYE1(double x);
double DEBYE2(double x);
double DEBYE3(double x);
double DEBYE4(double x);

// D_n(x) by its Bernoulli series, for n >= 1 and |x| <= 2 pi.
double DEBYEN(int n, double x);

// Sum of c_k T_k(t) for k = 0..n with c_0 at half weight, t in [-1, 1]; the
// coefficient c_k is the (k+1)-th element of a (a(1) = c_0, as an array
// declared a(0:n) holds them).  A negative n gives 0.
double Chebyshev_Series(int n, Vector_View<const double> a, double t);

// erf(x) in single precision.
float Erf_Function(float x);

}  // namespace quarzel::math
