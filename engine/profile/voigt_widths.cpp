/*
 * Combines a Gaussian and a Lorentzian width into the width and mixing of one pseudo-Voigt,
 * differentiates that rule, and goes back by way of the integral breadth. The forward rule takes
 * the fifth root of a polynomial for h and a cubic in hl / h for eta. No state is kept: the
 * derivatives hold only when the caller passes the h that belongs to the same hg and hl.
 */
#include "engine/profile/voigt_widths.h"

#include <cmath>

namespace engine::profile {

namespace {

float tch_h5(float hg, float hl) {
  const float hg2 = hg * hg, hl2 = hl * hl;
  return hg2 * hg2 * hg + 2.69269f * hg2 * hg2 * hl + 2.42843f * hg2 * hg * hl2 +
         4.47163f * hg2 * hl2 * hl + 0.07842f * hg * hl2 * hl2 + hl2 * hl2 * hl;
}

// At q = 1 the cubic gives 1.36603 - 0.47719 + 0.11116 = 1, a pure Lorentzian.
float tch_eta(float q) {
  const float eta = 1.36603f * q - 0.47719f * q * q + 0.11116f * q * q * q;
  return eta < 1.0E-6f ? 1.0E-6f : eta;
}

// Since h is the fifth root of the polynomial, dh is its derivative over 5 h^4; h must not be 0.
void tch_dh(float hg, float hl, float h, float& dh_dhg, float& dh_dhl) {
  const float hg2 = hg * hg, hl2 = hl * hl;
  const float f = 0.2f / (h * h * h * h);
  dh_dhg = f * (5.0f * hg2 * hg2 + 10.77076f * hg2 * hg * hl + 7.28529f * hg2 * hl2 +
                8.94326f * hg * hl2 * hl + 0.07842f * hl2 * hl2);
  dh_dhl = f * (2.69269f * hg2 * hg2 + 4.85686f * hg2 * hg * hl + 13.41489f * hg2 * hl2 +
                0.31368f * hg * hl2 * hl + 5.0f * hl2 * hl2);
}

float tch_deta_dq(float q) { return 1.36603f - 0.95438f * q + 0.33348f * q * q; }

// 2/pi, the FWHM over the integral breadth of a Lorentzian, and
// sqrt(pi/ln 2), twice the integral breadth over the FWHM of a Gaussian.
constexpr float TWO_OVER_PI = 0.63661975f;
constexpr float PI_SP = 3.14159265f;
constexpr float GAUSS_BREADTH = 2.1289341f;

}  // namespace

void TCH_Fwhm_Eta(float hg, float hl, float& h, float& eta) {
  h = std::pow(tch_h5(hg, hl), 0.2f);
  eta = tch_eta(hl / h);
}

void TCH_Fwhm_Eta_Mode(int mode, float hg, float hl, float& h, float& q, float* eta, float* dh_dhg,
                       float* dh_dhl, float* deta_dq) {
  switch (mode) {
    case 0:
      // A negative width can make the fifth power negative, and its fractional power would be NaN.
      // Modes 1 and 2 read the h and q set here, so mode 0 comes first.
      h = std::pow(std::fabs(tch_h5(hg, hl)), 0.2f);
      q = hl / h;
      if (eta) *eta = tch_eta(q);
      break;
    case 1:
      if (dh_dhg && dh_dhl) tch_dh(hg, hl, h, *dh_dhg, *dh_dhl);
      break;
    case 2:
      if (deta_dq) *deta_dq = tch_deta_dq(q);
      break;
    default:
      break;
  }
}

void TCH_Derivatives(float hg, float hl, float h, float& dh_dhg, float& dh_dhl, float& deta_dhg,
                     float& deta_dhl) {
  tch_dh(hg, hl, h, dh_dhg, dh_dhl);
  const float q = hl / h;
  const float de = tch_deta_dq(q);
  // hg reaches q only through h, so dq/dhg = -q dh/dhg / h; hl also enters directly, which adds
  // the 1 below.
  deta_dhg = -de * q * dh_dhg / h;
  deta_dhl = de * (1.0f - q * dh_dhl) / h;
}

void Pvoigt_To_Voigt_Widths(float h, float eta, float& hg, float& hl) {
  // phi is the FWHM over the integral breadth: eta = 0 gives 2 / 2.1289 = 0.9394, where the fits
  // below return hg close to h and hl close to 0.
  const float phi = 2.0f * (eta / PI_SP + (1.0f - eta) / GAUSS_BREADTH);
  const float beta = h / phi;
  if (phi < TWO_OVER_PI) {
    hg = 2.0f * beta / GAUSS_BREADTH;
    hl = 0.0f;
    return;
  }
  hg = (2.0f / GAUSS_BREADTH) * beta *
       (0.642f + 1.4187f * std::sqrt(phi - TWO_OVER_PI) - 2.2043f * phi + 1.8706f * phi * phi);
  hl = TWO_OVER_PI * beta * (2.0207f - 0.4803f * phi - 1.7756f * phi * phi);
}

}  // namespace engine::profile
