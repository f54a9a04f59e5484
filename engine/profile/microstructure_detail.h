// Pieces shared by the microstructure routines.
#pragma once

#include <cmath>

#include "engine/profile/microstructure.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace engine::profile::detail {

// Clears the derivative array when there is one.
inline void Clear_Derivs(Micro_Derivs* der) {
  if (der) der->v.fill(0.0f);
}

// A length, squared length or 1/d^2 that cannot divide: zero, negative or
// not a number.
inline bool Bad_Length(float x) { return !(x > 0.0f) || !std::isfinite(x); }
// An edge that cannot divide.
inline bool Bad_Edge(float x) { return x == 0.0f || !std::isfinite(x); }
// A sine, cosine or tangent that cannot divide: in single precision such a
// function never comes out exactly 0 at the angle where it vanishes.
inline bool Bad_Angle_Function(float x) { return !(std::fabs(x) >= 1.0e-6f); }

// The unit vector along the scattering vector of (h, k, l): its Cartesian
// components in the phase's cell divided by sqrt(m).  False when m cannot
// divide.
inline bool Scattering_Unit_Vector(float h, float k, float l, float m,
                                   const quarzel::cell::Cell_Type& cell, float& x, float& y,
                                   float& z) {
  if (Bad_Length(m)) return false;
  const plat::FVec<float, 3> v = quarzel::cell::Cartesian_Vector_Of("r", {{h, k, l}}, cell);
  const float s = std::sqrt(m);
  x = v(1) / s;
  y = v(2) / s;
  z = v(3) / s;
  return true;
}

// Sign of an integer: -1, 0 or 1.
inline int Sign_Of(int n) { return (n > 0) - (n < 0); }

}  // namespace engine::profile::detail
