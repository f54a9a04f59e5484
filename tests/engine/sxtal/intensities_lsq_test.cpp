// Integrated-intensity least squares and the flipping-ratio simulation on a
// small crystal phase: the accumulated derivatives against central
// differences of the calculated intensity, the weights, groups of
// overlapped reflections, lambda/2 companions and the ratio of the
// simulation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/data/integrated_data.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/normal_matrix_storage.h"
#include "engine/strfac/strfac_fixture.h"
#include "engine/sxtal/intensities.h"
#include "support/message_capture.h"

// The names of this file, apart from those of the tests compiled with it.
namespace intensities_lsq_test {

namespace {

namespace st = engine::state;
namespace sx = engine::sxtal;
namespace ft = strfac_test;

constexpr int R = 40;

struct Refl {
  int h, k, l;
  int icod = 1, iww = 0;
  float fobs = 1000.0f, sigma = 10.0f;
};

class Intensities_LSQ : public ::testing::Test {
 protected:
  void SetUp() override {
    ft::new_job(R, 12);
    test_support::clear_captured();
    ASSERT_TRUE(ft::set_phase("P 1", {5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f}, 0));
    ft::Species s;
    s.coef = {2.0f, 10.0f, 1.5f, 3.0f, 1.0f, 0.5f, 0.5f, 20.0f, 1.0f, 6.0f, 6.0f};
    ft::set_species({s});
    ft::Atom a, b;
    a.x = 0.1f, a.y = 0.2f, a.z = 0.3f, a.b = 0.5f;
    b.x = 0.6f, b.y = 0.35f, b.z = 0.8f, b.b = 0.8f;
    ft::set_atoms({a, b});
    for (int i = 0; i < 3; ++i) st::Phase_Param(1, 6 + i, 1) = 1.0f / (25.0f + 11.0f * i + static_cast<float>(i * i));
    st::Phase_Param(1, 6, 1) = 1.0f / 25.0f;
    st::Phase_Param(1, 7, 1) = 1.0f / 36.0f;
    st::Phase_Param(1, 8, 1) = 1.0f / 49.0f;
    st::Irf(1, 1) = 4;
    st::Lambda(1, 1) = 1.2f;
    st::Ext_Model(1) = 1;
    st::Phase_Param(1, 13, 1) = 0.02f;
    st::Phase_Param(1, 1, 1) = 2.0f;
    st::RMua(1, 1) = 1.0f;
    st::RMub(1, 1) = 3.0f;
    st::W_PAT(1) = 1.0f;
    st::Iwg(1) = 0;
    st::Cry = 0;
    st::N_Refined = 8;
  }
  void TearDown() override { test_support::release_test_job(); }

  static void Load(const std::vector<Refl>& list, int phase = 1) {
    int slot = R;
    for (int q = 1; q < phase; ++q) slot -= st::Nobs_Phase(q, 1);
    for (const Refl& r : list) {
      st::IREFS(slot, 1) = engine::data::Pack_Intensity_Indices(plat::FVec<int, 3>{{r.h, r.k, r.l}}, phase);
      st::IHKL(slot, 1) = 0;
      st::ICOD(slot, 1) = r.icod;
      st::IWW(slot, 1) = r.iww;
      st::FOBS(slot, 1) = r.fobs;
      st::SIGM(slot, 1) = r.sigma;
      const float s2 = 0.25f * (r.h * r.h / 25.0f + r.k * r.k / 36.0f + r.l * r.l / 49.0f);
      st::REFS(slot, 4, 1) = std::sqrt(s2);
      --slot;
    }
    st::Nobs_Phase(phase, 1) = static_cast<int>(list.size());
  }

  static void Run(bool alt = false) {
    st::VX.fill(0.0f);
    st::RJAC.fill(0.0f);
    if (alt)
      sx::Integrated_Intensities_LSQ_Alt(1, st::N_Refined);
    else
      sx::Integrated_Intensities_LSQ(1, st::N_Refined);
  }

  // S of the one observation at slot R (with its companion at R - 2 when
  // the companion is on), scale g.
  static float S(float g, bool companion) {
    float s = st::FF(R, 1) * st::CORR(R, 1);
    if (companion) s += st::Phase_Param(1, 35, 1) * st::FF(R - 2, 1) * st::CORR(R - 2, 1);
    return g * s;
  }
};

// One observation, Iwg 0 (w = 1 / sigma^2): A(p) = VX(p) sigma^2 / (Fo - S).
TEST_F(Intensities_LSQ, AccumulatedDerivativesAreCentralDifferences) {
  Load({{2, 1, 1, 1, 1, 5000.0f, 10.0f}, {1, 0, 0, 1, 0, 1.0f, 10.0f}});
  st::Nobs_Phase(1, 1) = 1;  // the second slot is the companion's
  st::Phase_Param(1, 35, 1) = 0.1f;
  struct Par {
    const char* name;
    float* value;
    int* code;
    float step;
  };
  std::vector<Par> pars = {{"Scale", &st::Phase_Param(1, 1, 1), &st::Phase_Param_Code(1, 1, 1), 0.01f},
                           {"x-Lamb1_2", &st::Phase_Param(1, 35, 1), &st::Phase_Param_Code(1, 35, 1), 0.01f},
                           {"Ext1", &st::Phase_Param(1, 13, 1), &st::Phase_Param_Code(1, 13, 1), 0.005f},
                           {"x", &st::xl(1, 1), &st::Xl_Code(1, 1), 0.002f},
                           {"B", &st::xl(4, 2), &st::Xl_Code(4, 2), 0.02f}};
  for (std::size_t i = 0; i < pars.size(); ++i) *pars[i].code = static_cast<int>(i) + 1;
  st::Xl_Mult(1, 1) = 1.0f;
  st::Xl_Mult(4, 2) = 1.0f;
  Run();
  const float s0 = S(2.0f, true);
  ASSERT_GT(st::FF(R - 2, 1), 0.0f);
  const float r = 5000.0f - s0;
  std::vector<float> vx;
  for (std::size_t i = 0; i < pars.size(); ++i) vx.push_back(st::VX(static_cast<int>(i) + 1));
  for (std::size_t i = 0; i < pars.size(); ++i) {
    const float analytic = vx[i] * 100.0f / r;
    float& v = *pars[i].value;
    const float keep = v;
    v = keep + pars[i].step;
    Run();
    const float up = S(st::Phase_Param(1, 1, 1), true);
    v = keep - pars[i].step;
    Run();
    const float down = S(st::Phase_Param(1, 1, 1), true);
    v = keep;
    const float numeric = (up - down) / (2.0f * pars[i].step);
    EXPECT_GT(std::abs(numeric), 1.0e-3f) << pars[i].name;
    EXPECT_NEAR(analytic, numeric, 0.01f * std::abs(numeric)) << pars[i].name;
  }
  // The diagonal holds w A(p)^2, the upper triangle only.
  Run();
  const float a1 = st::VX(1) * 100.0f / r, a2 = st::VX(2) * 100.0f / r;
  EXPECT_NEAR(st::RJAC(1, 2), a1 * a2 / 100.0f, 1.0e-4f * std::abs(a1 * a2 / 100.0f));
  EXPECT_EQ(st::RJAC(2, 1), 0.0f);
}

// Parameters whose slots carry the multipliers 0.5 and -2: the accumulated
// derivative of each is the difference along the move of all its slots.
TEST_F(Intensities_LSQ, SlotsWithMultipliersOtherThanOne) {
  Load({{2, 1, 1, 1, 1, 5000.0f, 10.0f}, {1, 0, 0, 1, 0, 1.0f, 10.0f}});
  st::Nobs_Phase(1, 1) = 1;  // the second slot is the companion's
  st::Phase_Param(1, 35, 1) = 0.1f;
  struct Slot {
    float* value;
    int* code;
    float* mult;
    float m;
  };
  struct Par {
    const char* name;
    std::vector<Slot> slots;
    float step;
  };
  auto ph = [](int s, float m) {
    return Slot{&st::Phase_Param(1, s, 1), &st::Phase_Param_Code(1, s, 1), &st::Phase_Param_Mult(1, s, 1), m};
  };
  auto at = [](int s, int a, float m) { return Slot{&st::xl(s, a), &st::Xl_Code(s, a), &st::Xl_Mult(s, a), m}; };
  const std::vector<Par> pars = {{"Scale (0.5) and x-Lamb1_2 (-2)", {ph(1, 0.5f), ph(35, -2.0f)}, 0.005f},
                                 {"Ext1 (0.5) and x of atom 1 (-2)", {ph(13, 0.5f), at(1, 1, -2.0f)}, 0.001f},
                                 {"B of atom 1 (0.5) and of atom 2 (-2)", {at(4, 1, 0.5f), at(4, 2, -2.0f)}, 0.01f}};
  for (std::size_t i = 0; i < pars.size(); ++i)
    for (const Slot& q : pars[i].slots) *q.code = static_cast<int>(i) + 1, *q.mult = q.m;
  Run();
  const float r = 5000.0f - S(st::Phase_Param(1, 1, 1), true);
  std::vector<float> vx;
  for (std::size_t i = 0; i < pars.size(); ++i) vx.push_back(st::VX(static_cast<int>(i) + 1));
  for (std::size_t i = 0; i < pars.size(); ++i) {
    const Par& par = pars[i];
    auto move = [&](float by) {
      for (const Slot& q : par.slots) *q.value += q.m * by;
      Run();
      return S(st::Phase_Param(1, 1, 1), true);
    };
    const float up = move(par.step), down = move(-2.0f * par.step);
    move(par.step);
    const float numeric = (up - down) / (2.0f * par.step);
    EXPECT_GT(std::abs(numeric), 1.0e-3f) << par.name;
    EXPECT_NEAR(vx[i] * 100.0f / r, numeric, 0.01f * std::abs(numeric)) << par.name;
  }
}

TEST_F(Intensities_LSQ, DomainFractionDerivativesAreCentralDifferences) {
  st::N_Domains(1) = 2;
  st::Phase_Param(1, 2, 1) = 0.3f;  // Dom_x1
  st::Phase_Param_Code(1, 2, 1) = 1;
  st::Phase_Param_Code(1, 1, 1) = 2;
  for (int d : {1, 2}) {
    Load({{2, 1, 1, d, 0, 5000.0f, 10.0f}});
    Run(true);
    const float f = d == 1 ? 0.3f : 0.7f;
    const float ffc = st::FF(R, 1) * st::CORR(R, 1);
    const float r = 5000.0f - 2.0f * f * ffc;
    EXPECT_NEAR(st::VX(1) * 100.0f / r, (d == 1 ? 2.0f : -2.0f) * ffc, 1.0e-4f * ffc) << d;
    EXPECT_NEAR(st::VX(2) * 100.0f / r, f * ffc, 1.0e-4f * ffc) << d;
  }
  // One domain: f = 1 and the refined Scale gets FF x CORR.
  st::N_Domains(1) = 1;
  Load({{2, 1, 1, 1, 0, 5000.0f, 10.0f}});
  Run(true);
  const float ffc = st::FF(R, 1) * st::CORR(R, 1);
  EXPECT_NEAR(st::VX(2) * 100.0f / (5000.0f - 2.0f * ffc), ffc, 1.0e-4f * ffc);
  EXPECT_EQ(st::VX(1), 0.0f);
}

TEST_F(Intensities_LSQ, WeightsAndThresholds) {
  st::Phase_Param_Code(1, 1, 1) = 1;
  struct Case {
    int iwg;
    float rmuc, chi2, fobs;
  };
  for (const Case c : {Case{0, 0.0f, 0.0f, 30.0f}, Case{3, 0.0f, 0.0f, 900.0f}, Case{2, 0.0f, 0.0f, 900.0f},
                       Case{0, 1.0f, 0.0f, 900.0f}, Case{0, 1.0f, 4.0f, 900.0f}, Case{1, 0.0f, 0.0f, 900.0f}}) {
    st::Iwg(1) = c.iwg;
    st::RMuc(1, 1) = c.rmuc;
    st::Phase_Chi2(1, 1) = c.chi2;
    st::Int_Stats(1, 1).MeanVariance = 64.0f;
    Load({{2, 1, 1, 1, 0, c.fobs, 10.0f}});  // 30 = RMub x sigma: still fitted
    Run();
    const float a = st::FF(R, 1) * st::CORR(R, 1), s = 2.0f * a;
    float u = 100.0f;
    if (c.iwg == 3) {
      const float P = c.fobs / 3.0f + 2.0f * s / 3.0f;
      u = 100.0f + 0.04f * P * P;
    } else if (c.iwg == 2) {
      u = 100.0f + 0.01f * std::pow((2.0f * s + c.fobs) / 3.0f, 2.0f);
    } else if (c.iwg == 1) {
      u = 64.0f;
    }
    if (c.chi2 > 0.1f) u *= c.chi2;
    EXPECT_NEAR(st::VX(1), (c.fobs - s) * a / u, 1.0e-5f * std::abs((c.fobs - s) * a / u)) << c.iwg << " " << c.chi2;
    EXPECT_NEAR(st::RJAC(1, 1), a * a / u, 1.0e-5f * a * a / u);
  }
  // Below the threshold: not used.
  Load({{2, 1, 1, 1, 0, 29.0f, 10.0f}});
  Run();
  EXPECT_EQ(st::VX(1), 0.0f);
  // A phase with Irf 2 is skipped unless the job is a simulation.
  st::Irf(1, 1) = 2;
  Load({{2, 1, 1, 1, 0, 900.0f, 10.0f}});
  st::FF(R, 1) = -5.0f;
  Run();
  EXPECT_EQ(st::FF(R, 1), -5.0f);
  st::Cry = 4;
  Run();
  EXPECT_GT(st::FF(R, 1), 0.0f);
}

TEST_F(Intensities_LSQ, GroupOfOverlappedReflectionsIsFittedOnItsLastMember) {
  st::Phase_Param_Code(1, 1, 1) = 1;
  Load({{2, 1, 1, 1, 0, -1.0f, 10.0f}, {1, 2, 0, 1, 0, -1.0f, 10.0f}, {0, 1, 3, 1, 0, 900.0f, 10.0f}});
  Run();
  float a = 0.0f;
  for (int e = R - 2; e <= R; ++e) a += st::FF(e, 1) * st::CORR(e, 1);
  EXPECT_NEAR(st::VX(1), (900.0f - 2.0f * a) * a / 100.0f, 1.0e-5f * std::abs((900.0f - 2.0f * a) * a / 100.0f));
  EXPECT_NEAR(st::RJAC(1, 1), a * a / 100.0f, 1.0e-5f * a * a / 100.0f);
}

TEST_F(Intensities_LSQ, CompanionsKeepTheReflectionAndNeedRoom) {
  Load({{2, 1, 1, 1, 1, 900.0f, 10.0f}, {1, 0, 1, 1, 1, 900.0f, 10.0f}});
  // x-Lamb1_2 fixed at 0: the companion slots are untouched.
  st::FF(R - 3, 1) = -3.0f;
  Run();
  EXPECT_EQ(st::FF(R - 3, 1), -3.0f);
  st::Phase_Param(1, 35, 1) = 0.1f;
  Run();
  const float asfa = st::ASFA(R, 1), bsfa = st::BSFA(R, 1);
  EXPECT_GT(st::FF(R - 3, 1), 0.0f);  // companion of slot R, below both
  EXPECT_GT(st::FF(R - 4, 1), 0.0f);  // companion of slot R - 1
  // The reflection's own structure-factor values, as a call for it alone leaves them.
  Load({{2, 1, 1, 1, 0, 900.0f, 10.0f}});
  Run();
  EXPECT_EQ(st::ASFA(R, 1), asfa);
  EXPECT_EQ(st::BSFA(R, 1), bsfa);
  // No room below the blocks.
  Load({{2, 1, 1, 1, 1, 900.0f, 10.0f}});
  st::Nobs_Phase(1, 1) = R - 1;
  EXPECT_THROW(Run(), test_support::Program_End);
  ASSERT_FALSE(test_support::captured().stops.empty());
  EXPECT_NE(test_support::captured().stops.back().find("MaxREFLX"), std::string::npos);
}

// The single-crystal simulation forms the lambda/2 companions that the
// listing reads, in its order (below the block of four: that of slot R,
// then that of slot R - 2): 2h at half the wavelength is the reflection 2h itself
// simulated at that wavelength, its extinction factor included.
TEST_F(Intensities_LSQ, SingleCrystalSimulationFormsTheCompanions) {
  st::Cry = 4;
  st::Phase_Param(1, 35, 1) = 0.1f;
  st::Phase_Param(1, 13, 1) = 2.0f;
  Load({{1, 0, 1, 1, 1}, {2, 0, 2, 1, 0}, {2, 1, 1, 1, 1}, {4, 2, 2, 1, 0}});
  st::FF(R - 5, 1) = st::FF(R - 6, 1) = -3.0f;
  sx::Simulate_Single_Crystal(1);
  const float f1 = st::FF(R - 5, 1), y1 = st::CORR(R - 5, 1), f2 = st::FF(R - 6, 1), y2 = st::CORR(R - 6, 1);
  const float y_full = st::CORR(R - 1, 1);
  st::Lambda(1, 1) = 0.6f;
  sx::Simulate_Single_Crystal(1);
  EXPECT_GT(f1, 0.0f);
  EXPECT_NEAR(f1, st::FF(R - 1, 1), 1.0e-5f * f1);
  EXPECT_NEAR(f2, st::FF(R - 3, 1), 1.0e-5f * f2);
  EXPECT_NEAR(y1, st::CORR(R - 1, 1), 1.0e-6f);
  EXPECT_NEAR(y2, st::CORR(R - 3, 1), 1.0e-6f);
  EXPECT_GT(std::abs(y1 - y_full), 1.0e-3f);  // the half wavelength tells
  st::Cry = 0;
}

TEST_F(Intensities_LSQ, FlippingRatioSimulationRatio) {
  plat::FVec<float, st::MAX_PHASES> ratio{};
  Load({{2, 1, 1, 1, 0, -1.0f, 10.0f}, {1, 2, 0, 1, 0, 400.0f, 10.0f}, {0, 1, 3, 1, 0, 5.0f, 10.0f},
        {1, 1, 1, 1, 0, 300.0f, 10.0f}});
  sx::Simulate_Flipping_Ratios(1, ratio);
  auto fc = [](int e) { return 2.0f * st::FF(e, 1) * st::CORR(e, 1); };
  // The first two are summed; the third is below the threshold.
  EXPECT_NEAR(ratio(1), 700.0f / (fc(R) + fc(R - 1) + fc(R - 3)), 1.0e-5f * ratio(1));
  // Irf 2 in a refinement job: 0.
  st::Irf(1, 1) = 2;
  sx::Simulate_Flipping_Ratios(1, ratio);
  EXPECT_EQ(ratio(1), 0.0f);
  // Every calculated value 0: 0.
  st::Irf(1, 1) = 4;
  for (int a = 1; a <= 2; ++a) st::xl(5, a) = 0.0f;
  sx::Simulate_Flipping_Ratios(1, ratio);
  EXPECT_EQ(ratio(1), 0.0f);
}

}  // namespace

}  // namespace intensities_lsq_test
