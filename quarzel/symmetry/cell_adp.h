// Conversions of anisotropic displacement parameters between the beta
// tensor, the U tensor (squared lengths) and the B tensor (8 pi^2 U), the
// beta tensor of an isotropic B, and the equivalent isotropic U.
//
// A tensor is six numbers in the order 11, 22, 33, 12, 13, 23.  No factor 2
// is applied to the off-diagonal components in any direction.
#pragma once

#include "quarzel/symmetry/cell_metrics.h"

namespace quarzel::cell {

using Tensor6 = FVec<float, 6>;

Tensor6 Convert_B_To_Beta(const Tensor6& b, const Cell_Type& cell);
Tensor6 Convert_Beta_To_B(const Tensor6& beta, const Cell_Type& cell);
Tensor6 Convert_B_To_U(const Tensor6& b);
Tensor6 Convert_U_To_B(const Tensor6& u);
Tensor6 Convert_Beta_To_U(const Tensor6& beta, const Cell_Type& cell);
Tensor6 Convert_U_To_Beta(const Tensor6& u, const Cell_Type& cell);
// (B / 4) Orth_Cr_cel Orth_Cr_cel^T, the beta tensor of an isotropic B.
Tensor6 Beta_From_Biso(float biso, const Cell_Type& cell);
// One third of the trace of U in Cartesian axes.
float U_Equiv_From_Uij(const Cell_Type& cell, const Tensor6& u);
// Deviation of the equivalent U from the deviations of the six U_ij: the
// same sum with the absolute value of each term, so that every deviation
// adds (in an orthogonal cell the mean of the three diagonal deviations).
float U_Equiv_Sigma_From_Uij(const Cell_Type& cell, const Tensor6& sigma);

}  // namespace quarzel::cell
