// The fourteen Gauss-Legendre rules of the axial-divergence asymmetry, each
// stored as its positive nodes in ascending order with their weights
// (single precision), one rule after another in the order of
// Gl_Set_Points (asym_state.h).
#pragma once

namespace quarzel::asym_shapes::data {

inline constexpr int GL_STORED = 1883;

extern const float Gl_Nodes[GL_STORED];
extern const float Gl_Weights[GL_STORED];

}  // namespace quarzel::asym_shapes::data
