// The Thompson-Cox-Hastings rule at the values worked by hand, its modes and
// derivatives, and the Voigt widths of a pseudo-Voigt.
#include "engine/profile/voigt_widths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ep = engine::profile;

TEST(VoigtWidths, TchRuleAtWorkedValues) {
  float h, eta;
  ep::TCH_Fwhm_Eta(1.0f, 1.0f, h, eta);
  EXPECT_NEAR(h, 1.634643f, 2.0E-6f);
  EXPECT_NEAR(eta, 0.682539f, 2.0E-6f);
  ep::TCH_Fwhm_Eta(0.7f, 0.0f, h, eta);
  EXPECT_FLOAT_EQ(h, 0.7f);
  EXPECT_EQ(eta, 1.0E-6f);
  ep::TCH_Fwhm_Eta(0.0f, 0.4f, h, eta);
  EXPECT_FLOAT_EQ(h, 0.4f);
  EXPECT_NEAR(eta, 1.0f, 1.0E-6f);
}

TEST(VoigtWidths, TchModes) {
  float h = 0.0f, q = 0.0f, eta = -1.0f, dg = -1.0f, dl = -1.0f, de = -1.0f;
  ep::TCH_Fwhm_Eta_Mode(0, 1.0f, 1.0f, h, q, &eta);
  EXPECT_NEAR(h, 1.634643f, 2.0E-6f);
  EXPECT_FLOAT_EQ(q, 1.0f / h);
  EXPECT_NEAR(eta, 0.682539f, 2.0E-6f);
  // Mode 0 takes the fifth root of |h^5|.
  float h2 = 0.0f, q2 = 0.0f;
  ep::TCH_Fwhm_Eta_Mode(0, -1.0f, 0.0f, h2, q2);
  EXPECT_FLOAT_EQ(h2, 1.0f);
  // Mode 1 only with both outputs.
  ep::TCH_Fwhm_Eta_Mode(1, 1.0f, 1.0f, h, q, nullptr, &dg, nullptr);
  EXPECT_EQ(dg, -1.0f);
  ep::TCH_Fwhm_Eta_Mode(1, 1.0f, 1.0f, h, q, nullptr, &dg, &dl);
  float rg, rl, reg, rel;
  ep::TCH_Derivatives(1.0f, 1.0f, h, rg, rl, reg, rel);
  EXPECT_EQ(dg, rg);
  EXPECT_EQ(dl, rl);
  ep::TCH_Fwhm_Eta_Mode(2, 1.0f, 1.0f, h, q, nullptr, nullptr, nullptr, &de);
  EXPECT_FLOAT_EQ(de, 1.36603f - 0.95438f * q + 0.33348f * q * q);
  // Any other mode does nothing.
  const float h0 = h, q0 = q;
  ep::TCH_Fwhm_Eta_Mode(3, 5.0f, 5.0f, h, q, &eta, &dg, &dl, &de);
  EXPECT_EQ(h, h0);
  EXPECT_EQ(q, q0);
}

TEST(VoigtWidths, TchDerivativesEqualCentralDifferences) {
  for (float hg : {0.05f, 0.3f, 1.0f}) {
    for (float hl : {0.02f, 0.3f, 2.0f}) {
      float h, eta, dhg, dhl, deg, del;
      ep::TCH_Fwhm_Eta(hg, hl, h, eta);
      ep::TCH_Derivatives(hg, hl, h, dhg, dhl, deg, del);
      const float e = 1.0E-3f;
      float hp, hm, ep_, em;
      ep::TCH_Fwhm_Eta(hg * (1 + e), hl, hp, ep_);
      ep::TCH_Fwhm_Eta(hg * (1 - e), hl, hm, em);
      const float sg = hg * (1 + e) - hg * (1 - e);
      EXPECT_NEAR(dhg, (hp - hm) / sg, 2.0E-3f) << hg << " " << hl;
      EXPECT_NEAR(deg, (ep_ - em) / sg, 2.0E-3f * std::max(1.0f, std::fabs(deg))) << hg << " " << hl;
      ep::TCH_Fwhm_Eta(hg, hl * (1 + e), hp, ep_);
      ep::TCH_Fwhm_Eta(hg, hl * (1 - e), hm, em);
      const float sl = hl * (1 + e) - hl * (1 - e);
      EXPECT_NEAR(dhl, (hp - hm) / sl, 2.0E-3f) << hg << " " << hl;
      EXPECT_NEAR(del, (ep_ - em) / sl, 2.0E-3f * std::max(1.0f, std::fabs(del))) << hg << " " << hl;
    }
  }
}

TEST(VoigtWidths, VoigtWidthsOfAPseudoVoigt) {
  const float h = 0.25f;
  float hg, hl;
  // Pure Lorentzian: phi = 2/pi exactly, the second branch.
  ep::Pvoigt_To_Voigt_Widths(h, 1.0f, hg, hl);
  EXPECT_NEAR(hl, h, 0.005f * h);
  EXPECT_NEAR(hg, 0.0f, 0.01f * h);
  EXPECT_NE(hl, 0.0f);
  // Pure Gaussian.
  ep::Pvoigt_To_Voigt_Widths(h, 0.0f, hg, hl);
  EXPECT_NEAR(hg, h, 0.003f * h);
  EXPECT_NEAR(hl, 0.0f, 0.01f * h);
  // eta above 1: phi < 2/pi, a Gaussian of the width 2 beta/2.1289341.
  ep::Pvoigt_To_Voigt_Widths(h, 1.2f, hg, hl);
  const float phi = 2.0f * (1.2f / 3.14159265f - 0.2f / 2.1289341f);
  EXPECT_EQ(hl, 0.0f);
  EXPECT_NEAR(hg, 2.0f * h / (2.1289341f * phi), 1.0E-6f);
  // In between, the Voigt of (hg, hl) has about the FWHM h (the Voigt FWHM
  // of Olivero and Longbothum, good to 0.02 %).
  for (float eta : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
    ep::Pvoigt_To_Voigt_Widths(h, eta, hg, hl);
    const double fv = 0.5346 * hl + std::sqrt(0.2166 * hl * hl + static_cast<double>(hg) * hg);
    EXPECT_NEAR(fv, h, 0.012 * h) << eta;
  }
}
