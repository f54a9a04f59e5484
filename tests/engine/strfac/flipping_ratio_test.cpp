// Flipping ratios with form-factor models and the extinction factors of the
// three polarised-neutron cross-sections: values worked by hand, the rules
// for null and vanishing cross-sections, and every derivative against a
// central difference.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/prepare/magnetic_site_count.h"
#include "engine/prepare/prepare_corrections.h"
#include "engine/state/integrated_tables.h"
#include "engine/strfac/flipping_ratio.h"
#include "engine/strfac/magnetic_form_factors.h"
#include "support/message_capture.h"
#include "engine/strfac/strfac_fixture.h"

// The names of this file, apart from those of the tests compiled with it.
namespace flipping_ratio_test {

namespace {

namespace st = engine::state;
namespace sf = engine::strfac;
using Ext = sf::Extinction_Derivatives;
using V3 = plat::FVec<float, 3>;

constexpr float MAG = 0.269542f;

// ---- Extinction factors ---------------------------------------------------------------

struct Ext_Result {
  float y[3];
  Ext d[3], dm;
};

class Flipping_Extinction : public ::testing::Test {
 protected:
  void SetUp() override {
    strfac_test::new_job();
    ASSERT_TRUE(strfac_test::set_phase("P 1", {5, 6, 7, 90, 90, 90}, 1));
    st::Lambda(1, 1) = 2.4f;
    st::iPow(1, 1) = 0;
    st::GAM(1, 1) = 0.7f;
    st::REFS(1, 1, 1) = 0.9f;
    st::REFS(1, 3, 1) = 0.3f;
    st::REFS(1, 4, 1) = 0.2f;
  }
  static void ext(std::array<float, 6> e, bool refined) {
    for (int k = 0; k < 6; ++k) {
      st::Phase_Param(1, 13 + k, 1) = e[static_cast<std::size_t>(k)];
      st::Phase_Param_Code(1, 13 + k, 1) = refined ? 2 + k : 0;
    }
  }
  static Ext_Result run(const V3& h, float x, std::array<float, 4> nm) {
    Ext_Result r{};
    sf::Flipping_Ratio_Extinction(1, 1, 1, h, x, nm[0], nm[1], nm[2], nm[3], r.y[0], r.y[1],
                                  r.y[2], r.d[0], r.d[1], r.d[2], r.dm);
    return r;
  }
  static bool all_zero(const Ext_Result& r) {
    for (int c = 0; c < 3; ++c)
      for (int k = 1; k <= 6; ++k)
        if (r.d[c](k) != 0.0f) return false;
    for (int k = 1; k <= 6; ++k)
      if (r.dm(k) != 0.0f) return false;
    return true;
  }
};

TEST_F(Flipping_Extinction, FactorsOfOneAndEmptyArrays) {
  const std::array<float, 4> nm = {2.0f, 0.5f, 1.2f, -0.3f};
  ext({0.3f, 0.2f, 0.1f, 0.05f, 0.04f, 0.03f}, true);
  // h = 000 under every model, |ipow| 2, model 5.
  for (int model = 1; model <= 4; ++model) {
    st::Ext_Model(1) = model;
    const auto r = run(V3{{0, 0, 0}}, 0.05f, nm);
    EXPECT_EQ(r.y[0], 1.0f);
    EXPECT_EQ(r.y[1], 1.0f);
    EXPECT_EQ(r.y[2], 1.0f);
    EXPECT_TRUE(all_zero(r)) << model;
  }
  st::Ext_Model(1) = 1;
  st::iPow(1, 1) = -2;
  auto r = run(V3{{1, 2, 0}}, 0.05f, nm);
  EXPECT_EQ(r.y[0], 1.0f);
  EXPECT_TRUE(all_zero(r));
  st::iPow(1, 1) = 0;
  st::Ext_Model(1) = 5;
  r = run(V3{{1, 2, 0}}, 0.05f, nm);
  EXPECT_EQ(r.y[1], 1.0f);
  EXPECT_TRUE(all_zero(r));
  // Model 4 with all six parameters 0.
  st::Ext_Model(1) = 4;
  ext({0, 0, 0, 0, 0, 0}, true);
  r = run(V3{{1, 2, 3}}, 0.05f, nm);
  EXPECT_EQ(r.y[0], 1.0f);
  EXPECT_EQ(r.y[1], 1.0f);
  EXPECT_EQ(r.y[2], 1.0f);
}

TEST_F(Flipping_Extinction, IsotropicModelWithZeroParameter) {
  st::Ext_Model(1) = 1;
  ext({0, 0, 0, 0, 0, 0}, true);
  const float x = 0.05f, l = 2.4f, q = 0.7f;
  const float an = 2.0f, bn = 0.5f, am = 1.2f, bm = -0.3f;
  const auto r = run(V3{{1, 2, 0}}, x, {an, bn, am, bm});
  const float sin2t = 2.0f * std::sqrt(x * l * l * (1.0f - x * l * l));
  const float n2 = an * an + bn * bn, m2 = am * am + bm * bm, nm = an * am + bn * bm;
  // |N + q M|^2, |N - q M|^2 and the spin-flip q (1 - q) |M|^2.
  const float sig[3] = {n2 + q * (q * m2 + 2 * nm), n2 + q * (q * m2 - 2 * nm), q * (1 - q) * m2};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(r.y[c], 1.0f);
    EXPECT_NEAR(r.d[c](1), -0.5f * sig[c] * l * l * l * 0.001f / sin2t, 1e-7f);
  }
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(r.dm(k), 0.0f);
}

TEST_F(Flipping_Extinction, VanishingCrossSectionsKeepTheirFactor) {
  st::Ext_Model(1) = 1;
  ext({0.5f, 0, 0, 0, 0, 0}, true);
  st::GAM(1, 1) = 1.0f;
  // sigma- = (A_N - A_M)^2 = 0.0004: factor and Ext1 derivative, no
  // magnetic derivatives; sigma_sf = 0 under q = 1.
  auto r = run(V3{{1, 1, 0}}, 0.05f, {1.0f, 0.0f, 1.02f, 0.0f});
  EXPECT_LT(r.y[1], 1.0f);
  EXPECT_LT(r.d[1](1), 0.0f);
  EXPECT_EQ(r.dm(3), 0.0f);
  EXPECT_EQ(r.dm(4), 0.0f);
  EXPECT_NE(r.dm(1), 0.0f);
  // No magnetic contribution: y_sf = 1 and no spin-flip derivatives.
  st::GAM(1, 1) = 0.6f;
  for (int model : {1, 4}) {
    st::Ext_Model(1) = model;
    ext({0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.05f}, true);
    r = run(V3{{1, 1, 2}}, 0.05f, {1.0f, 0.3f, 0.0f, 0.0f});
    EXPECT_EQ(r.y[2], 1.0f) << model;
    EXPECT_EQ(r.dm(5), 0.0f);
    EXPECT_EQ(r.dm(6), 0.0f);
  }
}

TEST_F(Flipping_Extinction, MosaicModelsWithoutRefinedParameters) {
  const float x = 0.05f, l = 2.4f;
  const float sin2t = 2.0f * std::sqrt(x * l * l * (1.0f - x * l * l));
  const engine::prepare::Extinction_Geometry g{0.9f, l / sin2t, 0.3f, 0.2f};
  for (int model : {2, 3}) {
    st::Ext_Model(1) = model;
    ext({0.4f, 0.6f, 0, 0, 0, 0}, false);
    const auto r = run(V3{{1, 2, 0}}, x, {2.0f, 0.5f, 1.2f, -0.3f});
    EXPECT_TRUE(all_zero(r));
    float y = 0.0f;
    engine::prepare::Extinction_Mosaic_Factor(4.25f + 0.7f * (0.7f * 1.53f + 2.0f * 2.25f), g, 0.4f,
                                              0.6f, model - 1, y);
    EXPECT_NEAR(r.y[0], y, 1e-6f);
    EXPECT_LT(r.y[0], 1.0f);
  }
  // Model 4: Ext4 to Ext6 do not act on a reflection with two zero indices.
  st::Ext_Model(1) = 4;
  ext({0.4f, 0.3f, 0.2f, 0.1f, 0.1f, 0.1f}, true);
  const auto r = run(V3{{0, 3, 0}}, x, {2.0f, 0.5f, 1.2f, -0.3f});
  for (int c = 0; c < 3; ++c) {
    EXPECT_NE(r.d[c](2), 0.0f);
    for (int k : {1, 3, 4, 5, 6}) EXPECT_EQ(r.d[c](k), 0.0f);
  }
}

TEST_F(Flipping_Extinction, DerivativesEqualCentralDifferences) {
  const V3 h{{1, -2, 3}};
  const float x = 0.06f;
  const std::array<float, 4> nm = {2.0f, 0.5f, 1.2f, -0.3f};
  for (int model = 1; model <= 4; ++model) {
    st::Ext_Model(1) = model;
    ext({0.4f, 0.6f, 0.02f, 0.01f, -0.01f, 0.015f}, true);
    const auto r = run(h, x, nm);
    const int nk = model == 4 ? 6 : model == 1 ? 1 : 2;
    for (int k = 1; k <= nk; ++k) {
      const float e0 = st::Phase_Param(1, 12 + k, 1), step = 1e-2f;
      st::Phase_Param(1, 12 + k, 1) = e0 + step;
      const auto up = run(h, x, nm);
      st::Phase_Param(1, 12 + k, 1) = e0 - step;
      const auto dn = run(h, x, nm);
      st::Phase_Param(1, 12 + k, 1) = e0;
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(r.d[c](k), (up.y[c] - dn.y[c]) / (2 * step), 1e-2f * std::abs(r.d[c](k)) + 3e-6f)
            << "model " << model << " cross-section " << c << " Ext" << k;
    }
    if (model == 2 || model == 3) continue;  // no magnetic derivatives
    for (int m = 2; m <= 3; ++m) {
      const float step = 1e-2f;
      auto up_nm = nm, dn_nm = nm;
      up_nm[static_cast<std::size_t>(m)] += step;
      dn_nm[static_cast<std::size_t>(m)] -= step;
      const auto up = run(h, x, up_nm), dn = run(h, x, dn_nm);
      for (int c = 0; c < 3; ++c) {
        const float d = r.dm(2 * c + (m - 1));
        EXPECT_NEAR(d, (up.y[c] - dn.y[c]) / (2 * step), 1e-2f * std::abs(d) + 3e-6f)
            << "model " << model << " cross-section " << c << " amplitude " << m;
      }
    }
  }
}

// ---- Flipping ratios -------------------------------------------------------------------

// <j0> fits A..D of the magnetic species (entry 2) and those of <j2>.
constexpr std::array<float, 7> J0 = {0.4f, 14.0f, 0.5f, 5.0f, 0.1f, 2.0f, 0.02f};
constexpr std::array<float, 7> J2 = {1.2f, 12.0f, 2.0f, 4.0f, 0.6f, 1.5f, 0.01f};

float j0_of(float x) {
  return J0[0] * std::exp(-J0[1] * x) + J0[2] * std::exp(-J0[3] * x) + J0[4] * std::exp(-J0[5] * x) + J0[6];
}

class Flipping_Ratio : public ::testing::Test {
 protected:
  void SetUp() override {
    strfac_test::new_job();
    test_support::clear_captured();
    st::Polarp = 0.9f;
    st::Polarm = 0.95f;
    st::Cry = 0;
    st::N_Refined = 0;
    st::Fou(1) = 0;
    st::GAM(1, 1) = 0.8f;
    st::ICOD(1, 1) = 1;
    st::Lambda(1, 1) = 0.84f;
    for (int k = 1; k <= 12; ++k) st::Phase_Param(1, k, 1) = 1.0f;
    st::Phase_Param(1, 1, 1) = 1.3f;
  }

  // Species 1: nuclear length b; species 2: the magnetic fits.
  static void species(float b, bool with_j2) {
    st::SCAT_FP(1, 1) = b;
    for (int i = 1; i <= 7; ++i) {
      st::SCAT_VALUES(i, 2, 1) = J0[static_cast<std::size_t>(i - 1)];
      st::SCAT_VALUES(7 + i, 2, 1) = with_j2 ? J2[static_cast<std::size_t>(i - 1)] : 0.0f;
    }
  }

  // Atom a as a model atom of the given code with model record m, the
  // slots from 19 on and their codes from code0 on (0: fixed).
  static void model(int a, const std::string& typ, int m, const std::vector<float>& slots, int code0) {
    st::Typ(a) = plat::fixed(typ, st::ATOM_TYPE_LENGTH);
    st::Spc(a) = m;
    st::Mag_FF_Count = std::max(st::Mag_FF_Count, m);
    auto& rec = st::Mag_FF_Model(m);
    rec.Rotation = plat::FMat<float, 3>{};
    // A local frame turned about z by 30 degrees.
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    rec.Rotation(1, 1) = c;
    rec.Rotation(1, 2) = -s;
    rec.Rotation(2, 1) = s;
    rec.Rotation(2, 2) = c;
    rec.Rotation(3, 3) = 1.0f;
    st::ATOM_SPECIES(2, a, 1) = -2;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const int s_ = 19 + static_cast<int>(i);
      st::xl(s_, a) = slots[i];
      st::Xl_Code(s_, a) = code0 ? code0 + static_cast<int>(i) : 0;
      st::Xl_Mult(s_, a) = 1.0f;
    }
  }

  static float ratio(const V3& h, float x) {
    float r = 0.0f;
    sf::Form_Factor_SF_Terms(1, 1, 1, st::Nsym(1), st::Nat(1), 0, st::Cen(1), h, x, r);
    return r;
  }
};

TEST_F(Flipping_Ratio, OneDipoleAtomInP1WorkedByHand) {
  ASSERT_TRUE(strfac_test::set_phase("P 1", {5, 6, 7, 90, 90, 90}, 1));
  species(0.6f, false);
  strfac_test::Atom at;
  at.x = 0.1f;
  at.y = 0.2f;
  at.z = 0.3f;
  at.b = 0.5f;
  at.occ = 0.9f;
  at.sp = -1;
  at.typ = "DIPO";
  at.nt = 4;
  strfac_test::set_atoms({at});
  model(1, "DIPO", 1, {0.8f, 0.3f, 0.0f, 0.4f, 0.0f, 0.5f, 3.0f}, 0);
  const float x = 0.03f, q = 0.8f;
  const float r = ratio(V3{{1, 1, 0}}, x);
  // |N| = b occ T, |M| = 0.269542 * 0.8 j0 occ T times Sc1 = 1.3, with the
  // same phase; the site count is occ (P1).
  const float t = 0.9f * std::exp(-0.5f * x);
  const float n = 0.6f * t, m = 1.3f * MAG * 0.8f * j0_of(x) * t;
  const float sigma0 = q * m * m + n * n;
  const float expect = (sigma0 + 2 * 0.9f * q * n * m) / (sigma0 - 2 * 0.95f * q * n * m);
  EXPECT_NEAR(r, expect, 2e-5f * expect);
  EXPECT_NEAR(engine::prepare::Magnetic_Site_Count(1), 0.9f, 1e-6f);
  // Stored values: per magnetic site (divided by 0.9).
  const float phase = 6.2831855f * (0.1f + 0.2f);
  EXPECT_NEAR(st::GGI(1, 1), n / 0.9f * std::cos(phase), 1e-5f);
  EXPECT_NEAR(st::CCI(1, 1), n / 0.9f * std::sin(phase), 1e-5f);
  EXPECT_NEAR(st::ASFA(1, 1), m / 0.9f / MAG * std::cos(phase), 1e-5f);
  EXPECT_NEAR(st::BSFA(1, 1), m / 0.9f / MAG * std::sin(phase), 1e-5f);
}

// A ratio measured with a lambda/2 contamination f: the companion (2h) adds
// f times its intensities to those of the reflection in each spin state,
// each with its own scale factor (Sc1 for ICOD 1, Sc2 for IWW 2).  Worked
// by hand in P 1 with one dipole atom, where N and M share their phase.
// A reflection whose ICOD is 0 gives the companion's ratio, and the values
// stored for the reflection are those of h alone, its nuclear structure
// factor from the file too.
TEST_F(Flipping_Ratio, CompanionAddsItsIntensitiesToEachSpinState) {
  ASSERT_TRUE(strfac_test::set_phase("P 1", {5, 6, 7, 90, 90, 90}, 1));
  species(0.6f, false);
  strfac_test::Atom at;
  at.x = 0.1f, at.y = 0.2f, at.z = 0.3f, at.b = 0.5f, at.occ = 0.9f;
  at.sp = -1, at.typ = "DIPO", at.nt = 4;
  strfac_test::set_atoms({at});
  model(1, "DIPO", 1, {0.8f, 0.3f, 0.0f, 0.4f, 0.0f, 0.5f, 3.0f}, 0);
  st::IWW(1, 1) = 2;
  st::Phase_Param(1, 2, 1) = 0.7f;
  const float x = 0.03f, q = 0.8f, f = 0.05f;
  // I+ and I- of a reflection at x with scale sc: sigma0 +- 2 P q N M.
  auto spins = [&](float xx, float sc) {
    const float t = 0.9f * std::exp(-0.5f * xx);
    const float n = 0.6f * t, m = sc * MAG * 0.8f * j0_of(xx) * t;
    const float sigma0 = q * m * m + n * n;
    return std::array<float, 2>{sigma0 + 2 * 0.9f * q * n * m, sigma0 - 2 * 0.95f * q * n * m};
  };
  const auto own = spins(x, 1.3f), two = spins(4 * x, 0.7f);
  const V3 h{{1, 1, 0}}, h2{{2, 2, 0}};
  const float alone = ratio(h, x);
  const float ggi = st::GGI(1, 1), asfa = st::ASFA(1, 1), bk = st::BK(51, 1);
  st::GGI(1, 1) = st::ASFA(1, 1) = st::BK(51, 1) = 0.0f;

  sf::Companion_Ratio r;
  sf::Flipping_Ratio_With_Companion(1, 1, 1, st::Nsym(1), st::Nat(1), 0, st::Cen(1), h, x, h2, 4 * x, f, 0.42f, r);
  const float expect = (own[0] + f * two[0]) / (own[1] + f * two[1]);
  EXPECT_NEAR(r.ratio, expect, 2e-5f * expect);
  EXPECT_GT(std::abs(r.ratio - alone), 1e-3f);  // the companion tells
  EXPECT_NEAR(r.own, own[0] / own[1], 2e-5f);
  EXPECT_EQ(r.own, alone);
  EXPECT_NEAR(r.df, (two[0] - expect * two[1]) / (own[1] + f * two[1]), 1e-4f * std::abs(r.df));
  EXPECT_EQ(st::GGI(1, 1), ggi);
  EXPECT_EQ(st::ASFA(1, 1), asfa);
  EXPECT_EQ(st::BK(51, 1), bk);
  EXPECT_EQ(r.yp, 1.0f);
  EXPECT_EQ(r.ysf, 1.0f);

  // The nuclear structure factor of a file is that of h: the companion's
  // comes from the atoms.
  const float phase = 6.2831855f * (0.1f + 0.2f), n = 0.6f * 0.9f * std::exp(-0.5f * x);
  st::Nuclear_Flag = 1;
  st::REFS(1, 5, 1) = n * std::cos(phase);
  st::REFS(1, 6, 1) = n * std::sin(phase);
  sf::Flipping_Ratio_With_Companion(1, 1, 1, st::Nsym(1), st::Nat(1), 0, st::Cen(1), h, x, h2, 4 * x, f, 0.42f, r);
  st::Nuclear_Flag = 0;
  EXPECT_NEAR(r.ratio, expect, 2e-5f * expect);

  st::ICOD(1, 1) = 0;
  sf::Flipping_Ratio_With_Companion(1, 1, 1, st::Nsym(1), st::Nat(1), 0, st::Cen(1), h, x, h2, 4 * x, f, 0.42f, r);
  EXPECT_NEAR(r.ratio, two[0] / two[1], 2e-5f);
  EXPECT_EQ(r.own, 0.0f);
  EXPECT_EQ(r.df, 0.0f);
}

TEST_F(Flipping_Ratio, RatiosOfOneAndStoredPhases) {
  ASSERT_TRUE(strfac_test::set_phase("-P 1", {5, 6, 7, 90, 90, 90}, 1));
  species(0.6f, false);
  strfac_test::Atom nuc;
  nuc.x = 0.13f;
  nuc.y = 0.27f;
  nuc.z = 0.41f;
  nuc.sp = 1;
  strfac_test::Atom mag = nuc;
  mag.x = 0.31f;
  mag.sp = -1;
  mag.typ = "DIPO";
  mag.nt = 4;
  // No magnetic atom: R = 1.
  strfac_test::set_atoms({nuc});
  const V3 h{{1, 2, 1}};
  EXPECT_NEAR(ratio(h, 0.04f), 1.0f, 1e-6f);
  // An atom of positive species carrying a model code adds to N only.
  nuc.typ = "DIPO";
  strfac_test::set_atoms({nuc});
  model(1, "DIPO", 1, {0.8f, 0.3f, 0.0f, 0.4f, 0.0f, 0.5f, 3.0f}, 0);
  st::ATOM_SPECIES(1, 1, 1) = 1;
  EXPECT_NEAR(ratio(h, 0.04f), 1.0f, 1e-6f);
  EXPECT_NE(st::GGI(1, 1), 0.0f);
  EXPECT_EQ(st::ASFA(1, 1), 0.0f);

  nuc.typ = "ATOM";
  strfac_test::set_atoms({nuc, mag});
  model(2, "DIPO", 1, {0.8f, 0.3f, 0.0f, 0.4f, 0.0f, 0.5f, 3.0f}, 0);
  st::Fou(1) = 4;
  // Cen 2: PHASEN exactly 0 or pi, for either sign of A_M.
  bool seen[2] = {false, false};
  for (const V3& hh : {V3{{1, 2, 1}}, V3{{2, 0, 1}}, V3{{1, 1, 1}}, V3{{0, 1, 2}}, V3{{3, 1, 0}}}) {
    const float r = ratio(hh, 0.04f);
    EXPECT_NE(r, 1.0f);
    const float ph = st::PHASEN(1, 1);
    EXPECT_TRUE(ph == 0.0f || ph == 3.1415927f) << ph;
    seen[ph == 0.0f ? 0 : 1] = true;
    EXPECT_EQ(st::ALFI(1, 1), st::ASFA(1, 1));
    EXPECT_EQ(st::BETI(1, 1), 0.0f);
    EXPECT_EQ(st::BSFA(1, 1), 0.0f);
  }
  EXPECT_TRUE(seen[0] && seen[1]);

  // |ICOD| 7: the warning and a ratio of 1.
  st::ICOD(1, 1) = -7;
  EXPECT_NEAR(ratio(h, 0.04f), 1.0f, 1e-6f);
  const auto& lib = test_support::captured().library;
  ASSERT_EQ(lib.size(), 1u);
  EXPECT_EQ(lib[0].routine, "Show_Error_Message");
  EXPECT_EQ(lib[0].text, "  Warning!!, Integer identifying scale factor larger than 6. A zero is assumed.");
  EXPECT_FALSE(lib[0].stop);
  // ICOD 6 selects Sc6 (slot 12).
  st::ICOD(1, 1) = 6;
  st::Phase_Param(1, 12, 1) = 0.0f;
  EXPECT_NEAR(ratio(h, 0.04f), 1.0f, 1e-6f);
  st::Phase_Param(1, 12, 1) = 1.0f;
  EXPECT_NE(ratio(h, 0.04f), 1.0f);
}

TEST_F(Flipping_Ratio, NuclearStructureFactorFromTheFile) {
  ASSERT_TRUE(strfac_test::set_phase("P 1", {5, 6, 7, 90, 90, 90}, 1));
  species(0.6f, false);
  strfac_test::Atom mag;
  mag.x = 0.2f;
  mag.sp = -1;
  mag.typ = "DIPO";
  strfac_test::set_atoms({mag});
  model(1, "DIPO", 1, {0.8f, 0.3f, 0.0f, 0.4f, 0.0f, 0.5f, 3.0f}, 0);
  st::Nuclear_Flag = 1;
  st::REFS(1, 5, 1) = 1.5f;
  st::REFS(1, 6, 1) = -0.5f;
  const float x = 0.03f, q = 0.8f;
  const float r = ratio(V3{{1, 0, 0}}, x);
  EXPECT_FLOAT_EQ(st::GGI(1, 1), 1.5f);
  EXPECT_FLOAT_EQ(st::CCI(1, 1), -0.5f);
  const float m = 1.3f * MAG * 0.8f * j0_of(x);
  const float am = m * std::cos(6.2831855f * 0.2f), bm = m * std::sin(6.2831855f * 0.2f);
  const float nm = 1.5f * am - 0.5f * bm, s0 = q * m * m + 2.5f;
  EXPECT_NEAR(r, (s0 + 2 * 0.9f * q * nm) / (s0 - 2 * 0.95f * q * nm), 2e-5f);
}

TEST_F(Flipping_Ratio, ZeroSiteCountStopsNamingThePhase) {
  ASSERT_TRUE(strfac_test::set_phase("P 1", {5, 6, 7, 90, 90, 90}, 1));
  species(0.6f, false);
  strfac_test::Atom mag;
  mag.occ = 0.0f;
  mag.sp = -1;
  mag.typ = "DIPO";
  strfac_test::set_atoms({mag});
  model(1, "DIPO", 1, {0.8f, 0.3f, 0.0f, 0.4f, 0.0f, 0.5f, 3.0f}, 0);
  EXPECT_THROW(ratio(V3{{1, 0, 0}}, 0.03f), test_support::Program_End);
  ASSERT_EQ(test_support::captured().stops.size(), 1u);
  EXPECT_NE(test_support::captured().stops[0].find("phase 1"), std::string::npos);
}

TEST_F(Flipping_Ratio, SquaredMagneticAmplitudeOnlyWhereThePointExists) {
  // Fixture: 100 points, 200 reflections: reflection 1 has no point.
  ASSERT_TRUE(strfac_test::set_phase("P 1", {5, 6, 7, 90, 90, 90}, 1));
  species(0.6f, false);
  strfac_test::Atom mag;
  mag.sp = -1;
  mag.typ = "DIPO";
  strfac_test::set_atoms({mag});
  model(1, "DIPO", 1, {0.8f, 0.3f, 0.0f, 0.4f, 0.0f, 0.5f, 3.0f}, 0);
  ratio(V3{{1, 0, 0}}, 0.03f);
  for (int i = 1; i <= st::MaxPOINT; ++i) EXPECT_EQ(st::BK(i, 1), 0.0f);
  // With room for it: BK at MaxPOINT - MaxREFLX + refl.
  strfac_test::new_job(50);
  ASSERT_TRUE(strfac_test::set_phase("P 1", {5, 6, 7, 90, 90, 90}, 1));
  species(0.6f, false);
  strfac_test::set_atoms({mag});
  model(1, "DIPO", 1, {0.8f, 0.3f, 0.0f, 0.4f, 0.0f, 0.5f, 3.0f}, 0);
  st::GAM(1, 1) = 0.8f;
  st::ICOD(1, 1) = 1;
  st::Phase_Param(1, 1, 1) = 1.3f;
  ratio(V3{{1, 0, 0}}, 0.03f);
  const float a = st::ASFA(1, 1) * MAG, b = st::BSFA(1, 1) * MAG;
  EXPECT_NEAR(st::BK(51, 1), a * a + b * b, 1e-6f);
}

// A P 2yb phase with a nuclear atom, a dipole atom and a radial-integral
// atom, every form-factor slot refined, scale and extinction parameters
// refined: the derivatives added to DERIV against central differences of R.
class Flipping_Ratio_Derivatives : public Flipping_Ratio {
 protected:
  void build(int ext_model, int cen_mode) {
    ASSERT_TRUE(strfac_test::set_phase(cen_mode == 2 ? "-P 2yb" : "P 2yb", {5, 6, 7, 90, 90, 90}, 1));
    species(0.6f, true);
    st::SCAT_FPP(1, 1) = 0.05f;
    strfac_test::Atom nuc, dip, jl;
    nuc.x = 0.13f, nuc.y = 0.27f, nuc.z = 0.41f, nuc.sp = 1, nuc.b = 0.3f;
    dip.x = 0.31f, dip.y = 0.12f, dip.z = 0.05f, dip.sp = -1, dip.typ = "DIPO", dip.nt = 4;
    dip.beta = {0.004f, 0.003f, 0.002f, 0.001f, 0.0f, 0.0005f};
    jl.x = 0.62f, jl.y = 0.33f, jl.z = 0.71f, jl.sp = -1, jl.typ = "MPOL", jl.nt = 4, jl.b = 0.4f;
    strfac_test::set_atoms({nuc, dip, jl});
    model(2, "DIPO", 1, {0.8f, 0.3f, 20.0f, 0.4f, -35.0f, 0.5f, 3.0f}, 20);
    model(3, "MPOL", 2, {0.9f, 0.2f, 0.1f, 0.05f}, 40);
    st::Ext_Model(1) = ext_model;
    for (int k = 0; k < 6; ++k) {
      st::Phase_Param(1, 13 + k, 1) = ext_model == 4 ? 0.02f * static_cast<float>(k + 1) : 0.3f + 0.1f * static_cast<float>(k);
      st::Phase_Param_Code(1, 13 + k, 1) = 2 + k;
      st::Phase_Param_Mult(1, 13 + k, 1) = 1.0f;
    }
    st::Phase_Param_Code(1, 1, 1) = 1;
    st::Phase_Param_Mult(1, 1, 1) = -1.0f;  // the sign, not the value
    st::REFS(1, 1, 1) = 0.9f;
    st::REFS(1, 3, 1) = 0.3f;
    st::REFS(1, 4, 1) = 0.2f;
  }
  struct Param {
    std::string name;
    std::function<float&()> value;
    int number;
    float sign;
  };
  std::vector<Param> params() {
    std::vector<Param> list;
    list.push_back({"Sc1", [] () -> float& { return st::Phase_Param(1, 1, 1); }, 1, -1.0f});
    if (st::Ext_Model(1) != 0)
      for (int k = 0; k < 6; ++k)
        list.push_back({"Ext" + std::to_string(k + 1),
                        [k] () -> float& { return st::Phase_Param(1, 13 + k, 1); }, 2 + k, 1.0f});
    for (int s = 19; s <= 25; ++s)
      list.push_back({"DIPO slot " + std::to_string(s), [s] () -> float& { return st::xl(s, 2); },
                      20 + s - 19, 1.0f});
    for (int s = 19; s <= 22; ++s)
      list.push_back({"MPOL slot " + std::to_string(s), [s] () -> float& { return st::xl(s, 3); },
                      40 + s - 19, 1.0f});
    return list;
  }
  // The central difference of value() by parameter p.
  static double central(const Param& p, const std::function<double()>& value) {
    float& v = p.value();
    const float v0 = v, step = std::max(1e-2f, 1e-2f * std::abs(v0));
    v = v0 + step;
    const double up = value();
    v = v0 - step;
    const double dn = value();
    v = v0;
    return (up - dn) / (2.0 * step);
  }
  void check(const V3& h, float x) {
    st::N_Refined = 60;
    for (int i = 1; i <= st::DERIV.extent(1); ++i) st::DERIV(i) = 0.0f;
    ratio(h, x);
    const std::vector<float> deriv(st::DERIV.data(), st::DERIV.data() + st::DERIV.extent(1));
    st::N_Refined = 0;
    const float r0 = ratio(h, x);
    EXPECT_GT(std::abs(r0 - 1.0f), 1e-3f);
    for (const Param& p : params()) {
      const double num = central(p, [&] { return ratio(h, x); });
      const float got = p.sign * deriv[static_cast<std::size_t>(p.number - 1)];
      // The mosaic models give no magnetic derivatives of their factors:
      // only their Ext1 and Ext2 derivatives are exact.
      const bool mosaic = st::Ext_Model(1) == 2 || st::Ext_Model(1) == 3;
      if (mosaic && p.name != "Ext1" && p.name != "Ext2") continue;
      EXPECT_NEAR(got, num, 5e-3 * std::abs(num) + 2e-5) << p.name << " ext " << st::Ext_Model(1);
    }
  }
};

TEST_F(Flipping_Ratio_Derivatives, WithoutExtinction) {
  build(0, 1);
  check(V3{{1, 2, 1}}, 0.04f);
  check(V3{{2, -1, 3}}, 0.09f);
}

TEST_F(Flipping_Ratio_Derivatives, UnderEachExtinctionModel) {
  for (int model = 1; model <= 4; ++model) {
    build(model, 1);
    check(V3{{1, 2, 1}}, 0.04f);
  }
}

// A zero extinction is no extinction: under every model with all its
// parameters 0 each ratio, and each derivative but those by the extinction
// parameters, is the one without a model, whatever q; and without a model
// the three factors stored for the reflection are 1.
TEST_F(Flipping_Ratio_Derivatives, ZeroExtinctionGivesTheRatioWithout) {
  const std::vector<V3> hs = {V3{{1, 2, 1}}, V3{{2, -1, 3}}, V3{{0, 2, 2}}, V3{{3, 1, -1}}};
  const std::vector<float> xs = {0.04f, 0.09f, 0.05f, 0.12f};
  struct Values {
    float r;
    std::vector<float> deriv;
  };
  auto values = [&](std::size_t i) {
    st::N_Refined = 60;
    for (int n = 1; n <= st::DERIV.extent(1); ++n) st::DERIV(n) = 0.0f;
    Values v{ratio(hs[i], xs[i]), {}};
    v.deriv.assign(st::DERIV.data(), st::DERIV.data() + st::DERIV.extent(1));
    st::N_Refined = 0;
    return v;
  };
  for (int cen_mode : {1, 2}) {
    for (float q : {0.8f, 0.35f, 1.0f}) {
      build(0, cen_mode);
      st::GAM(1, 1) = q;
      std::vector<Values> plain;
      for (std::size_t i = 0; i < hs.size(); ++i) {
        st::CORR(1, 1) = st::HALFL(1, 1) = st::HALFG(1, 1) = 0.0f;
        plain.push_back(values(i));
        EXPECT_EQ(st::CORR(1, 1), 1.0f);
        EXPECT_EQ(st::HALFL(1, 1), 1.0f);
        EXPECT_EQ(st::HALFG(1, 1), 1.0f);
        EXPECT_GT(std::abs(plain.back().r - 1.0f), 1e-2f);
      }
      for (int model = 1; model <= 4; ++model) {
        build(model, cen_mode);
        st::GAM(1, 1) = q;
        for (int k = 13; k <= 18; ++k) st::Phase_Param(1, k, 1) = 0.0f;
        for (std::size_t i = 0; i < hs.size(); ++i) {
          const Values v = values(i);
          EXPECT_NEAR(v.r, plain[i].r, 1e-5f) << "model " << model << " q " << q << " reflection " << i;
          EXPECT_EQ(st::CORR(1, 1), 1.0f);
          for (int n : {1, 20, 21, 22, 23, 24, 25, 26, 40, 41, 42, 43}) {
            const float d0 = plain[i].deriv[static_cast<std::size_t>(n - 1)];
            EXPECT_NEAR(v.deriv[static_cast<std::size_t>(n - 1)], d0, 1e-5f * std::abs(d0) + 1e-6f)
                << "model " << model << " q " << q << " reflection " << i << " parameter " << n;
          }
        }
      }
    }
  }
}

// The ratio with its lambda/2 companion (its own scale Sc2, refined too,
// its extinction factors at half the wavelength): every derivative, that by
// the fraction too, against central differences.
TEST_F(Flipping_Ratio_Derivatives, WithCompanion) {
  for (int model : {0, 1, 4}) {
    build(model, 1);
    st::IWW(1, 1) = 2;
    st::Phase_Param(1, 2, 1) = 0.7f;
    st::Phase_Param_Code(1, 2, 1) = 9;
    st::Phase_Param_Mult(1, 2, 1) = 1.0f;
    const V3 h{{1, 2, 1}}, h2{{2, 4, 2}};
    const float x = 0.04f;
    float f = 0.08f;
    auto with = [&](sf::Companion_Ratio& r) {
      sf::Flipping_Ratio_With_Companion(1, 1, 1, st::Nsym(1), st::Nat(1), 0, st::Cen(1), h, x, h2, 4 * x, f, 0.42f,
                                        r);
      return r.ratio;
    };
    sf::Companion_Ratio r0;
    st::N_Refined = 60;
    for (int i = 1; i <= st::DERIV.extent(1); ++i) st::DERIV(i) = 0.0f;
    with(r0);
    const std::vector<float> deriv(st::DERIV.data(), st::DERIV.data() + st::DERIV.extent(1));
    st::N_Refined = 0;
    std::vector<Param> list = params();
    list.push_back({"Sc2", [] () -> float& { return st::Phase_Param(1, 2, 1); }, 9, 1.0f});
    list.push_back({"fraction", [&f] () -> float& { return f; }, 0, 1.0f});
    for (const Param& p : list) {
      sf::Companion_Ratio r;
      const double num = central(p, [&] { return with(r); });
      const float got = p.number == 0 ? r0.df : p.sign * deriv[static_cast<std::size_t>(p.number - 1)];
      if (p.number == 0 || p.number == 9) EXPECT_GT(std::abs(num), 1e-4) << p.name << " ext " << model;
      EXPECT_NEAR(got, num, 5e-3 * std::abs(num) + 2e-5) << p.name << " ext " << model;
    }
  }
}

TEST_F(Flipping_Ratio_Derivatives, CentrosymmetricPhase) {
  build(1, 2);
  check(V3{{1, 2, 1}}, 0.04f);
}

TEST_F(Flipping_Ratio_Derivatives, NoFormFactorDerivativesForNegativeNType) {
  build(0, 1);
  st::N_t(2) = -5;
  st::N_t(3) = -5;
  st::N_Refined = 60;
  for (int i = 1; i <= st::DERIV.extent(1); ++i) st::DERIV(i) = 0.0f;
  ratio(V3{{1, 2, 1}}, 0.04f);
  EXPECT_NE(st::DERIV(1), 0.0f);
  for (int n = 20; n <= 43; ++n) EXPECT_EQ(st::DERIV(n), 0.0f) << n;
}

TEST_F(Flipping_Ratio_Derivatives, InversionOfTheObservedRatio) {
  // A centric reflection: the ratio computed from a known A_M, taken as the
  // observation, gives back |ASFA| as one candidate, and ALFI takes it.
  for (int model : {0, 1, 4}) {
    build(model, 2);
    st::SCAT_FPP(1, 1) = 0.0f;  // B_N = 0 as the inversion assumes
    st::Fou(1) = -6;
    const V3 h{{1, 2, 1}};
    const float r = ratio(h, 0.04f);
    st::FOBS(1, 1) = r;
    st::SIGM(1, 1) = 0.01f;
    ratio(h, 0.04f);
    const float target = std::abs(st::ASFA(1, 1));
    const float g1 = st::Aux_Arr(2, 1), g2 = st::Aux_Arr(3, 1);
    EXPECT_NEAR(std::min(std::abs(g1 - target), std::abs(g2 - target)), 0.0f, 2e-3f * target)
        << model;
    EXPECT_NEAR(st::ALFI(1, 1), target, 2e-3f * target);
    // BETI: |dg/dRo| SIGM, against a central difference of the candidate.
    const float step = 1e-3f;
    const bool first = std::abs(g1 - target) < std::abs(g2 - target);
    st::FOBS(1, 1) = r + step;
    ratio(h, 0.04f);
    const float up = st::Aux_Arr(first ? 2 : 3, 1);
    st::FOBS(1, 1) = r - step;
    ratio(h, 0.04f);
    const float dn = st::Aux_Arr(first ? 2 : 3, 1);
    EXPECT_NEAR(st::BETI(1, 1), std::abs(up - dn) / (2 * step) * 0.01f,
                5e-3f * st::BETI(1, 1) + 1e-6f) << model;
  }
}

}  // namespace

}  // namespace flipping_ratio_test
