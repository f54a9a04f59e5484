// Peak shapes of neutron time-of-flight powder patterns and the special
// functions they use.
//
//   Tof_Peak_Gauss      back-to-back exponentials (rise alpha, decay beta)
//                       convoluted with a pseudo-Voigt whose Gaussian and
//                       Lorentzian parts share the FWHM H;
//   Tof_Peak_Voigt      the Ikeda-Carpenter moderator pulse (fast decay
//                       alpha, slow decay beta, switch ratio from kappa)
//                       convoluted with the same pseudo-Voigt;
//   Tof_Peak_Gauss_Alt  the Gaussian part of Tof_Peak_Gauss with the
//                       Gaussian variance given directly.
//
// Both shapes are functions of the offset DT (point minus peak position, in
// microseconds) with unit area over DT.  Arguments and results of the shapes
// are single precision, their intermediates double.  Their Gaussian terms
// exp(u) erfc(y) hold over the whole range of y: where erfc(y) would leave
// the normal range of doubles they are formed with the exponents combined.  The exponentials of a
// shape's Gaussian terms are evaluated together, by plat::vexp (within 1 ulp of the correctly
// rounded values).  The Lorentzian part is on only while Tof_Lorentz_Flag (tof_state.h) is set.  Nothing here reports
// an error: H = 0, alpha + beta = 0 or kappa lambda^2 = 0 give non-finite
// results.
#pragma once

#include <complex>

namespace quarzel::tof_shapes {

// Derivatives of a shape value.
struct Tof_Shape_Derivs {
  float d_alpha = 0.0f;
  float d_beta = 0.0f;
  float d_dt = 0.0f;      // offset DT (the peak position's is its negative)
  float d_sigma2 = 0.0f;  // Gaussian variance
  float d_fwhm = 0.0f;    // FWHM H
  float d_eta = 0.0f;
  float d_kappa = 0.0f;   // set by Tof_Peak_Voigt only
};

// Derivatives of Tof_Peak_Gauss_Alt, in its order.
struct Tof_Gauss_Alt_Derivs {
  float d_alpha = 0.0f;
  float d_beta = 0.0f;
  float d_dt = 0.0f;
  float d_sigma2 = 0.0f;
  float d_fwhm = 0.0f;
};

// Complementary error function by a rational-exponential approximation
// (fractional error below 1.2E-7), single and double precision.
float Erfc_Approx(float x);
double Erfc_Approx_DP(double x);
// d erfc/dx = -(2/sqrt(pi)) exp(-x^2).
float Erfc_Deriv(float x);
double Erfc_Deriv_DP(double x);

// exp(z) E1(z), the exponential integral scaled by exp(z); (1.0E300, 0) at
// z = 0.
std::complex<double> Exp_Integral_E1(std::complex<double> z);
// Exp_Integral_E1 of a and of b, the same to the bit, the two formed side
// by side where both take the continued fraction.
void Exp_Integral_E1_Pair(std::complex<double> a, std::complex<double> b, std::complex<double>& ea,
                          std::complex<double>& eb);

// a / w for a real a, with the roundings of the complex division of the
// language (a + 0i) / w: Smith's quotient by the larger part of w, done in
// line where a and both parts of w lie between 2^-200 and 2^200 in
// magnitude (there the scalings that the division applies near the ends of
// the range of doubles are exact, so the parts come out the same), by the
// complex division itself elsewhere.
std::complex<double> Real_Over(double a, std::complex<double> w);

// exp(u) times a small factor without overflowing on the way: exp(u) is
// split into n equal factors exp(u/n) (by plat::vexp), n = nint(0.003 u)
// when that is 2 or more (u of 500 or more), else 1, and the factor is
// multiplied by them one after another, until the product is 0 or no longer
// finite.
struct Exp_Split {
  int n = 1;
  double e = 1.0;  // exp(u/n)
};
Exp_Split Split_Exponential(double u);
double Exp_Split_Product(const Exp_Split& split, double factor);

// Time-of-flight profile function #1.  With deriv given, its fields other
// than d_kappa receive the derivatives.
void Tof_Peak_Gauss(float dt, float alpha, float beta, float h, float eta, float& value,
                    Tof_Shape_Derivs* deriv = nullptr);

// Time-of-flight profile function #3.  d f (in single precision) is the
// wavelength of the moderator term: the engine passes the d-spacing and
// 2 sin(theta) of the detector bank.  kappa is in the unit that makes
// 81.799/(kappa lambda^2) dimensionless.
void Tof_Peak_Voigt(float dt, float d, float alpha, float beta, float h, float eta, float kappa,
                    float f, float& value, Tof_Shape_Derivs* deriv = nullptr);

// The Gaussian part of profile function #1 for the variance sigma2; the
// switch is not read.
void Tof_Peak_Gauss_Alt(float dt, float alpha, float beta, float sigma2, float& value,
                        Tof_Gauss_Alt_Derivs* deriv = nullptr);

}  // namespace quarzel::tof_shapes
