// Angular and radial functions of aspherical form-factor models: associated
// Legendre functions, real spherical harmonics of a direction or of two
// polar angles, cubic harmonics, density-normalised harmonics, the cubic
// harmonics allowed by each cubic point group, Slater-type radial integrals
// and spherical Bessel functions with their derivatives.
//
// Harmonic indices: degree l, order m (0 <= m <= l); the parity p > 0 selects
// the cosine harmonic (factor cos m phi), p <= 0 the sine harmonic.  Angles
// theta (from z) and phi (from x towards y) are in degrees.  The harmonics
// work in single precision, the Bessel routines in double precision.
// Arguments outside a function's domain give 0 and report nothing.
#pragma once

#include <string>

#include "platform/farray.h"

namespace quarzel::harmonics {

using plat::FVec;
using plat::Matrix_View;
using plat::Vector_View;

// Error state of the module: set by pikout_lj_cubic for an unknown group and
// by the start-order routines for an argument they cannot place; cleared by
// pikout_lj_cubic on entry and by Clear_Harmonics_Error.
extern bool Error_Flag;
extern std::string Error_Message;  // 150 characters, blank-padded
void Clear_Harmonics_Error();

// P_l^m(x) with the factor (-1)^m; 0 for m < 0, m > l or |x| > 1.
float Assoc_Legendre(int l, int m, float x);

// y(l, m, p) of the direction u, which is scaled to unit length first unless
// its squared length is within 2e-5 of 1; 0 for a direction of squared
// length 1e-5 or less, except y(0, 0) = 0.28209478 for every direction.
float Real_Spherical_Harmonic(int l, int m, int p, const FVec<float, 3>& u);
// y(l, m, p) at the polar angles theta and phi (degrees).
float Real_Spherical_Harmonic_Angles(int l, int m, int p, float theta, float phi);
// y(l, m, p) of u times its density normalisation factor; 0 for l or m
// above 10.
float Real_Harmonic_Normalized(int l, int m, int p, const FVec<float, 3>& u);

// Cubic harmonic K(l, j) of u, for l = 0, 3, 4, 6 to 10, 12, 14, 16, 18 and
// 20 (0 for any other l); j = 1 selects the first of two harmonics of a
// degree, any other j the second.
float Cubic_Harmonic(int l, int j, const FVec<float, 3>& u);
// K(l, j) at the polar angles (degrees), for l = 0, 3, 4 and 6 to 10.
float Cubic_Harmonic_Angles(int l, int j, float theta, float phi);

// The (l, j) pairs of the cubic harmonics allowed by the cubic point group
// "23", "m3", "432", "-43m" or "m3m" (trailing blanks ignored, case
// significant): pairs(1, k) = l, pairs(2, k) = j for k = 1..count (pairs
// holds at least 11 columns).  With a unit of 1 or more the list is also
// written to it.  Any other group, or an array of pairs too small for the
// group's list, sets the error state and leaves pairs and count unchanged.
void pikout_lj_cubic(std::string_view group, Matrix_View<int> pairs, int& count, int unit = -1);

// Integral from 0 to infinity of r^(n+2) exp(-z r) j_l(k r) dr; 0 for
// n < -1, l < 0 or l > n + 1.
float Slater_Radial_Integral(int n, int l, float z, float k);
// The same integral by the same recursion in double precision, for sums of
// such integrals with alternating signs.
double Slater_Radial_Integral_Dp(int n, int l, double z, double k);
// The same integral, in double precision, for every order at which it
// converges (n + l + 3 > 0, l >= 0): where l > n + 1 from its
// hypergeometric series in k^2/(z^2 + k^2); 0 where it diverges.
double Slater_Radial_Integral_All_Orders_Dp(int n, int l, double z, double k);

// sj(k) = j_k(x) and dj(k) = j_k'(x) for k = 0..nm, where the arrays are
// indexed from 0 (view element k + 1 holds order k) and hold at least
// max(n, 1) + 1 elements.  nm = n unless the orders above nm are too small to
// compute (then nm < n and the entries above nm are left as they were).
// Arrays too short for n set the error state, give nm = -1 and are left
// unchanged.
void Spherical_Bessel(int n, double x, int& nm, Vector_View<double> sj, Vector_View<double> dj);

// Minus the decimal logarithm of the estimated size of the Bessel function
// of order n at x.
double Bessel_Envelope(int n, double x);
// Order at which a backward recursion starts so that the function there is
// about 10^(-mp).  An argument of 0, where every order above 0 vanishes, or
// one that is not finite or 1e9 or more sets the error state and gives 1.
int Bessel_Start_Order(double x, int mp);
// Start order for mp significant digits in every order up to n.  Arguments
// as above set the error state and give n + 10.
int Bessel_Start_Order_Digits(double x, int n, int mp);

}  // namespace quarzel::harmonics
