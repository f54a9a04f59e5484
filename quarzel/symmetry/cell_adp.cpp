/*
 * Rescales displacement tensors component by component and reduces them to one equivalent value.
 * Conversions to or from beta read the reciprocal part of a Cell_Type, so Set_Cell_Metrics must
 * have filled the cell without error first; those between B and U need only a constant.
 */
#include "quarzel/symmetry/cell_adp.h"

#include <cmath>

#include "quarzel/math/math_trig.h"

namespace quarzel::cell {

namespace {

constexpr float EIGHT_PI2 = 78.95683f;
constexpr float TWO_PI2 = 19.739208f;
constexpr float ONE_THIRD = 0.33333334f;

// Scale factors of the six components: the diagonal of GR for 11, 22, 33,
// the products of two reciprocal edges for 12, 13, 23.
Tensor6 reciprocal_factors(const Cell_Type& cell) {
  const FVec<float, 3>& r = cell.Rec_Edges;
  Tensor6 f;
  f(1) = cell.GR(1, 1);
  f(2) = cell.GR(2, 2);
  f(3) = cell.GR(3, 3);
  f(4) = r(1) * r(2);
  f(5) = r(1) * r(3);
  f(6) = r(2) * r(3);
  return f;
}

}  // namespace

Tensor6 Convert_B_To_Beta(const Tensor6& b, const Cell_Type& cell) {
  const Tensor6 f = reciprocal_factors(cell);
  Tensor6 beta;
  // The factor 0.25 is 2 pi^2 / (8 pi^2): the step through U folded into one product.
  for (int i = 1; i <= 6; ++i) beta(i) = 0.25f * b(i) * f(i);
  return beta;
}

Tensor6 Convert_Beta_To_B(const Tensor6& beta, const Cell_Type& cell) {
  const Tensor6 f = reciprocal_factors(cell);
  Tensor6 b;
  // A zero scale factor, as in a cell that was never filled, makes this division non-finite.
  for (int i = 1; i <= 6; ++i) b(i) = 4.0f * beta(i) / f(i);
  return b;
}

Tensor6 Convert_B_To_U(const Tensor6& b) {
  Tensor6 u;
  for (int i = 1; i <= 6; ++i) u(i) = b(i) / EIGHT_PI2;
  return u;
}

Tensor6 Convert_U_To_B(const Tensor6& u) {
  Tensor6 b;
  for (int i = 1; i <= 6; ++i) b(i) = EIGHT_PI2 * u(i);
  return b;
}

Tensor6 Convert_Beta_To_U(const Tensor6& beta, const Cell_Type& cell) {
  const Tensor6 f = reciprocal_factors(cell);
  Tensor6 u;
  for (int i = 1; i <= 6; ++i) u(i) = beta(i) / (TWO_PI2 * f(i));
  return u;
}

Tensor6 Convert_U_To_Beta(const Tensor6& u, const Cell_Type& cell) {
  const Tensor6 f = reciprocal_factors(cell);
  Tensor6 beta;
  for (int i = 1; i <= 6; ++i) beta(i) = TWO_PI2 * u(i) * f(i);
  return beta;
}

Tensor6 Beta_From_Biso(float biso, const Cell_Type& cell) {
  const FMat<float, 3>& o = cell.Orth_Cr_cel;
  // Multiplies rows i and j of Orth_Cr_cel. A cubic cell of edge 4 has 0.25 on that diagonal, so
  // biso = 1 gives beta(1) = 0.25 * 0.0625 = 0.015625.
  auto g = [&](int i, int j) {
    float s = 0.0f;
    for (int k = 1; k <= 3; ++k) s += o(i, k) * o(j, k);
    return 0.25f * biso * s;
  };
  Tensor6 beta;
  beta(1) = g(1, 1);
  beta(2) = g(2, 2);
  beta(3) = g(3, 3);
  beta(4) = g(1, 2);
  beta(5) = g(1, 3);
  beta(6) = g(2, 3);
  return beta;
}

float U_Equiv_From_Uij(const Cell_Type& cell, const Tensor6& u) {
  // An edge times its reciprocal edge is 1 in an orthogonal cell; the cosines vanish there too,
  // which leaves the mean of u(1) to u(3).
  const float aa = cell.Edges(1) * cell.Rec_Edges(1);
  const float bb = cell.Edges(2) * cell.Rec_Edges(2);
  const float cc = cell.Edges(3) * cell.Rec_Edges(3);
  const float ca = math::Cos_Deg(cell.Angles(1));
  const float cb = math::Cos_Deg(cell.Angles(2));
  const float cg = math::Cos_Deg(cell.Angles(3));
  return ONE_THIRD * (u(1) * aa * aa + u(2) * bb * bb + u(3) * cc * cc + 2.0f * u(4) * aa * bb * cg +
                      2.0f * u(5) * aa * cc * cb + 2.0f * u(6) * bb * cc * ca);
}

float U_Equiv_Sigma_From_Uij(const Cell_Type& cell, const Tensor6& sigma) {
  Tensor6 w;
  for (int i = 1; i <= 6; ++i) w(i) = std::fabs(sigma(i));
  // Each off-diagonal deviation takes the sign of the cosine it will meet, so the product cannot
  // be negative: with gamma = 120, 0.01 becomes -0.01 and -0.01 * -0.5 = +0.005.
  w(4) = std::copysign(w(4), math::Cos_Deg(cell.Angles(3)));
  w(5) = std::copysign(w(5), math::Cos_Deg(cell.Angles(2)));
  w(6) = std::copysign(w(6), math::Cos_Deg(cell.Angles(1)));
  return U_Equiv_From_Uij(cell, w);
}

}  // namespace quarzel::cell
