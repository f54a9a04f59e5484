// The metric record of a phase in a pattern: the six coefficients of
// 1/d^2 = A h^2 + B k^2 + C l^2 + D kl + E hl + F hk held as a 3x3 matrix
// with A, B, C on the diagonal, F at (1,2), E at (1,3), D at (2,3); the lower
// triangle is not read.
#pragma once

#include "platform/farray.h"

namespace engine::profile {

using Metric_Record = plat::FMat<float, 3>;

// Scalar product of two reciprocal-lattice vectors in the metric of q: the
// cross coefficients enter with half their value.
inline float Metric_Product(const Metric_Record& q, float h1, float h2, float h3, float v1,
                            float v2, float v3) {
  return q(1, 1) * h1 * v1 + q(2, 2) * h2 * v2 + q(3, 3) * h3 * v3 +
         0.5f * q(1, 2) * (h1 * v2 + h2 * v1) + 0.5f * q(1, 3) * (h1 * v3 + h3 * v1) +
         0.5f * q(2, 3) * (h2 * v3 + h3 * v2);
}

}  // namespace engine::profile
