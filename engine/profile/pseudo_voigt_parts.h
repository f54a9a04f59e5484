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

// exp(-C0 x) of the last pseudo-Voigt (profile function 5) evaluated by
// Profile_Function, for the eta derivative of the same reflection at the
// same point.
extern float Last_Gauss_Part;

// d/deta of the unit-area pseudo-Voigt at x, from g = exp(-C0 x).
float Pseudo_Voigt_Deta_From(float x, float g);

}  // namespace engine::profile
