// The engine's peak-shape toolbox: the normalised peak shape of a
// reflection at a profile point for every profile function, the constants
// of the Pearson VII shape, the pseudo-Voigt pieces, and the derivatives of
// the tripled pseudo-Voigt.
//
// The shapes read the reflection from Peak_Shape_State and the per phase
// and pattern tables (peak_shape_state.h), which the caller fills before
// each evaluation.  Arithmetic is single precision; offsets and widths are
// in the unit of the pattern's abscissa.
#pragma once

namespace engine::profile {

// 4 ln 2, the exponent factor of the unit-FWHM Gaussian.
inline constexpr float C0 = 2.7725887f;

// The shape of profile function npr (0 to 13) at x = (Delta/FWHM)^2, with
// unit area over Delta, for the reflection of Peak_Shape_State.  Sets
// Shape_Dx where the shape defines it (else 0).  peak_position is read by
// the numerical shape (npr 8) only.  Any other npr stops the program with
// " Illegal profile function request".
float Profile_Function(int pattern, int npr, float x, float peak_position);

// Sets Pearson_Constants(Current_Phase, pattern) from the exponent m in
// Shape_Eta(Current_Phase, pattern).  m below 0.6 is reported on the
// listing and stops the program.
void Pearson_VII(int pattern);

// A partial derivative of the tripled pseudo-Voigt before its division by
// the FWHM: mode 1 eta, 2 Tri_X, 3 Tri_Y, 4 Tri_D; 0 for any other mode.
float Tripled_PV_Derivative(int pattern, int mode);

// fa = 2a exp(-a^2) and fb = fa (4a^2 - 3).
void Gauss_Odd_Terms(float a, float& fa, float& fb);

// The pseudo-Voigt of unit FWHM and unit area at x = (Delta/H)^2, minus its
// derivative with respect to x, and its derivative with respect to eta.
float Pseudo_Voigt_Value(float eta, float x);
float Pseudo_Voigt_Dx(float eta, float x);
float Pseudo_Voigt_Deta(float x);
// The pseudo-Voigt of unit height and its derivative with respect to eta.
float Pseudo_Voigt_Shape(float eta, float x);
float Pseudo_Voigt_Shape_Deta(float x);

}  // namespace engine::profile
