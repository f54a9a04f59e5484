// Low-pass filtering of a sampled profile in Fourier space, and the two
// radix-2 transforms it is built on.
//
// Complex_FFT transforms nn complex numbers held as 2 nn reals (real and
// imaginary parts alternating) in place: bit reversal first, then the
// butterflies, with the trigonometric recurrences in double precision.
// Sign 1 gives sum_k x(k) exp(+2 pi i j k / nn), sign -1 the same with the
// opposite exponent; nothing is normalised.
//
// Real_FFT transforms n real values taken as n/2 complex numbers.  Forward
// (sign 1) it leaves F(0) in data(1), F(n/2) in data(2) (both real) and
// F(j), 0 < j < n/2, as real and imaginary part in data(2j+1), data(2j+2);
// the inverse (sign -1) takes that layout back and returns n/2 times the
// original values.
#pragma once

#include "platform/farray.h"

namespace engine::output {

// nn a power of two and data at least 2 nn long; otherwise nothing is done.
void Complex_FFT(plat::Vector_View<float> data, int nn, int sign);
// n a power of two, at least 2, and data at least n long; otherwise nothing
// is done.
void Real_FFT(plat::Vector_View<float> data, int n, int sign);

// Smooths values in place.  N, the smallest power of two (at least 2) not
// below the integer part of n + 2 window, must not exceed capacity (and the
// length of values), else the program stops with "=> Too many points for
// Fourier filtering!".  Values n+1 to N are set to 0, values 1 to M = N/2
// are transformed, the coefficient of frequency j is damped by
// max(0, 1 - j^2 (window/N)^2) (the highest by max(0, 1 - window^2/4)), and
// transformed back: values 1 to M then hold one half of the filtered
// sequence.  spare is not read.
void Fourier_Filtering(plat::Vector_View<float> values, int n, float window, int spare, int capacity);

}  // namespace engine::output
