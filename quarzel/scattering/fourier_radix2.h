// Radix-2 fast Fourier transform of complex vectors whose length is a power
// of two from 2 to 2^20, and the convolution of two sampled functions
// through it.  The forward transform has the negative exponent and no
// scaling; the inverse ("INV") carries the factor 1/n.
#pragma once

#include <string_view>

#include "platform/farray.h"
#include "quarzel/scattering/fourier_state.h"

namespace quarzel::fourier {

// The n points of a sampling grid from the lower to the upper end.
struct Sampling_Range_Type {
  int np = 0;
  float xlo = 0.0f;
  float xhi = 0.0f;
};

// A function of one abscissa and a vector of parameters.
using Shape_Function = float (*)(float x, plat::Vector_View<const float> par);

// Transforms v in place: X(k) = sum over j of x(j) exp(-2 pi i j k / n),
// or with mode "INV" (trailing blanks ignored, case significant)
// x(j) = (1/n) sum over k of X(k) exp(+2 pi i j k / n).  A length that is
// not a power of two from 2 to 2^20 leaves v unchanged and gives status 1
// (0 after a transform); without a status it sets the module error state.
void Radix2_FFT(plat::Vector_View<Complex> v, std::string_view mode = {}, int* status = nullptr);

// The transform of v as a new vector (v unchanged); a refused length gives
// an unchanged copy and sets the module error state.
plat::FArray<Complex, 1> Radix2_FFT_Copy(plat::Vector_View<const Complex> v, std::string_view mode = {});

// The convolution of f and g on the range's np points (np a power of two
// from 2 to 2^20), normalised to unit area.  A refused number of points
// gives np zeros (none for np < 1); a convolution of zero area is returned
// unnormalised; both set the module error state.
plat::FArray<float, 1> Convolve_On_Range(Shape_Function f, plat::Vector_View<const float> pf, Shape_Function g,
                                         plat::Vector_View<const float> pg, const Sampling_Range_Type& range);

// The convolution of f and g on n equally spaced points from -t to +t,
// t = pf(1) * width, normalised to unit area; it is worked on the smallest
// power-of-two grid of at least n points (at most 2^20) and interpolated
// onto the n points when the two differ.  A convolution of zero area is
// returned unnormalised and sets the module error state; n < 1 gives an
// empty vector.
plat::FArray<float, 1> Convolve_Centred(Shape_Function f, plat::Vector_View<const float> pf, Shape_Function g,
                                        plat::Vector_View<const float> pg, float width, int n);

}  // namespace quarzel::fourier
