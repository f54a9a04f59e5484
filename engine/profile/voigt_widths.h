// Widths of the pseudo-Voigt peak: the Thompson-Cox-Hastings rule that
// combines a Gaussian and a Lorentzian FWHM into the FWHM and eta of a
// pseudo-Voigt, its derivatives, and the way back from a pseudo-Voigt to
// the Gaussian and Lorentzian FWHM of the Voigt it stands for.  Single
// precision.
#pragma once

namespace engine::profile {

// The total FWHM h and eta (at least 1.0E-6) from the Gaussian FWHM hg and
// the Lorentzian FWHM hl.
void TCH_Fwhm_Eta(float hg, float hl, float& h, float& eta);

// The rule in steps.  mode 0: h (from the absolute value of h^5), q = hl/h
// and, when given, eta; mode 1: dh/dhg and dh/dhl for the given h, only when
// both are given; mode 2: deta/dq for the given q, when given.  Any other
// mode does nothing.
void TCH_Fwhm_Eta_Mode(int mode, float hg, float hl, float& h, float& q, float* eta = nullptr,
                       float* dh_dhg = nullptr, float* dh_dhl = nullptr, float* deta_dq = nullptr);

// dh/dhg, dh/dhl, deta/dhg and deta/dhl for the total FWHM h of hg and hl.
void TCH_Derivatives(float hg, float hl, float h, float& dh_dhg, float& dh_dhl, float& deta_dhg,
                     float& deta_dhl);

// The Gaussian and Lorentzian FWHM of the Voigt that matches a pseudo-Voigt
// of FWHM h and mixing eta (by their integral breadths).
void Pvoigt_To_Voigt_Widths(float h, float eta, float& hg, float& hl);

}  // namespace engine::profile
