// The Gaussian part of the pseudo-Voigt shapes, exp(-C0 x), computed once
// per reflection and point: the value of the shape, its x derivative and
// its eta derivative share it.
#pragma once

#include <cmath>

#include "engine/profile/peak_shapes.h"

namespace engine::profile {

// exp(-C0 x).  In the far tails (C0 x above 104) the single-precision
// exponential has underflowed to 0 already: 0 is returned without calling
// it (and without its range-error path).
inline float Gauss_Part(float x) {
  const float a = C0 * x;
  return a > 104.0f ? 0.0f : std::exp(-a);
}

// 2 sqrt(ln 2/pi), 2/pi, 8/pi and C0 times 2 sqrt(ln 2/pi).
inline constexpr float GAUSS_NORM = 0.93943727f;
inline constexpr float LORENTZ_NORM = 0.63661975f;
inline constexpr float LORENTZ_DX = 2.5464790f;
inline constexpr float GAUSS_DX = 2.6046731f;

// The pseudo-Voigt of unit FWHM and unit area at x, and minus its x
// derivative, from g = exp(-C0 x).  T is float, or a vector of floats
// (each lane with the operations of float).
template <typename T>
inline T Pseudo_Voigt_Value_From(T eta, T x, T g) {
  return (1.0f - eta) * GAUSS_NORM * g + eta * LORENTZ_NORM / (1.0f + 4.0f * x);
}
template <typename T>
inline T Pseudo_Voigt_Dx_From(T eta, T x, T g) {
  const T q = 1.0f + 4.0f * x;
  return LORENTZ_DX * eta / (q * q) + (1.0f - eta) * GAUSS_DX * g;
}

// exp(-C0 x) of the last pseudo-Voigt (profile function 5) evaluated by
// Profile_Function, for the eta derivative of the same reflection at the
// same point.
extern thread_local float Last_Gauss_Part;

// d/deta of the unit-area pseudo-Voigt at x, from g = exp(-C0 x).
template <typename T>
inline T Pseudo_Voigt_Deta_From(T x, T g) {
  return LORENTZ_NORM / (1.0f + 4.0f * x) - GAUSS_NORM * g;
}

}  // namespace engine::profile
