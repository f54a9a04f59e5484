// The metric record of a phase in a pattern: the six coefficients of
// 1/d^2 = A h^2 + B k^2 + C l^2 + D kl + E hl + F hk held as a 3x3 matrix
// with A, B, C on the diagonal, F at (1,2), E at (1,3), D at (2,3); the lower
// triangle is not read.  Held in double precision: on oblique axes (a
// rhombohedral cell of small angle) the terms of 1/d^2 cancel, and the
// coefficients rounded to single precision move the d-spacings.
#pragma once

#include "platform/farray.h"

namespace engine::profile {

using Metric_Record = plat::FMat<double, 3>;

// Scalar product of two reciprocal-lattice vectors in the metric of q: the
// cross coefficients enter with half their value. Summed in double precision
// (the cross terms of an oblique cell cancel most of the diagonal ones).
inline float Metric_Product(const Metric_Record& q, float h1, float h2, float h3, float v1,
                            float v2, float v3) {
  const double a = h1, b = h2, c = h3, x = v1, y = v2, z = v3;
  return static_cast<float>(q(1, 1) * a * x + q(2, 2) * b * y + q(3, 3) * c * z +
                            0.5 * q(1, 2) * (a * y + b * x) + 0.5 * q(1, 3) * (a * z + c * x) +
                            0.5 * q(2, 3) * (b * z + c * y));
}

}  // namespace engine::profile
