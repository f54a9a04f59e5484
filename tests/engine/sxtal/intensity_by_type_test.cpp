// The calculated intensity of a reflection by the phase type: the k/-k
// mixture, magnetic domains with chiral partners, mixed and modulated
// phases, the domain-file record, and derivatives against central
// differences.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "engine/state/magnetic_tables.h"
#include "engine/strfac/crystal_strfac.h"
#include "engine/strfac/magnetic_fixture.h"
#include "engine/strfac/magnetic_strfac.h"
#include "engine/sxtal/intensities.h"
#include "engine/sxtal/magnetic_domains.h"
#include "platform/io.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace intensity_by_type_test {

namespace {

namespace st = engine::state;
namespace sf = engine::strfac;
namespace sx = engine::sxtal;
namespace mt = magnetic_test;

const std::array<float, 6> CELL{4.0f, 4.0f, 5.0f, 90.0f, 90.0f, 90.0f};
const std::array<float, 7> J0{0.4220f, 17.684f, 0.5948f, 6.005f, 0.0043f, -0.609f, -0.0219f};
constexpr int E = 7;  // the reflection slot

class Intensity_By_Type : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    mt::new_job(50, 20);
    test_support::clear_captured();
    // Atom 1 at the origin with a real moment along b, atom 2 a quarter
    // along a with an imaginary one: the arms k and -k differ.
    mt::MAtom a, b;
    a.m = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    b.x = 0.25f;
    b.m = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    mt::set_phase(CELL, {mt::Op{}}, 1, 1);
    mt::set_species(J0);
    mt::set_atoms({a, b});
    // A crystal species 2 for the nuclear part.
    for (int i = 1; i <= 9; ++i) st::SCAT_VALUES(i, 2, 1) = i % 2 == 1 ? 2.0f : 10.0f;
    st::N_SPECIES(1) = 2;
    for (int at = 1; at <= 2; ++at) st::ATOM_SPECIES(1, at, 1) = 2;
    mt::set_kvectors({{0.0f, 0.0f, 0.3f}}, {0});
    st::IHKL(E, 1) = 1;
    st::ICOD(E, 1) = 1;
    st::N_Refined = 6;
    st::ICYCLE = 1;
    st::Clear_Phase_Moments_Ready();
  }
  void TearDown() override {
    if (plat::io::is_connected(30)) plat::io::close(30);
    test_support::release_test_job();
    Work_Directory::TearDown();
  }

  static sf::Real3 Hr() { return sf::Real3{{1.0f, 0.0f, 0.3f}}; }
  static float S2() { return 0.25f * (1.0f / 16.0f + 0.09f / 25.0f); }

  static float Intensity() {
    for (int i = 1; i <= st::N_Refined; ++i) st::DERIV(i) = 0.0f;
    st::Clear_Phase_Moments_Ready();
    float v = -1.0f;
    sx::Reflection_Intensity_By_Type(1, E, 1, st::Nsym(1), st::Nat(1), 0, st::Cen(1),
                                     plat::FVec<int, 3>{{1, 0, 0}}, Hr(), S2(), v);
    return v;
  }
  static float Direct(bool chir, const sf::Int_Matrix* mat = nullptr) {
    std::vector<float> keep(st::DERIV.data(), st::DERIV.data() + st::N_Refined);
    sf::Magnetic_Options opt;
    opt.chir = chir;
    opt.dom_mat = mat;
    st::Clear_Phase_Moments_Ready();
    float v = 0.0f;
    sf::Calc_Strfac_Deriv(1, E, 1, st::Nsym(1), st::Nat(1), 0, st::Cen(1), Hr(), S2(), v, opt);
    for (int i = 1; i <= st::N_Refined; ++i) st::DERIV(i) = keep[static_cast<std::size_t>(i - 1)];
    return v;
  }

  static st::Magnetic_Domain_Set& Domains(int n, bool chirality) {
    st::Domain_Set_Index(1) = 1;
    auto& s = st::Magnetic_Domains(1);
    s.Count = n;
    s.Chirality = chirality;
    for (int d = 1; d <= n; ++d) {
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) s.Rotation(i, j, d) = i == j ? 1 : 0;
      s.Domain_Pop(1, d) = 1.0f / static_cast<float>(n);
      s.Domain_Pop(2, d) = 0.0f;
    }
    s.Domain_Pop_Mult.fill(1.0f);
    return s;
  }

  // Central difference of the intensity against DERIV(n) for the value v.
  static void Expect_Derivative(int n, float& v, float step, const char* what) {
    Intensity();
    const float analytic = st::DERIV(n);
    const float keep = v;
    v = keep + step;
    const float up = Intensity();
    v = keep - step;
    const float down = Intensity();
    v = keep;
    const float numeric = (up - down) / (2.0f * step);
    EXPECT_GT(std::abs(numeric), 1.0e-4f) << what;
    EXPECT_NEAR(analytic, numeric, 0.01f * std::abs(numeric)) << what;
  }
};

TEST_F(Intensity_By_Type, TwoArmMixtureFollowsTheChiralFraction) {
  st::K_Not_Equiv(1) = true;
  st::Phase_Param_Code(1, 39, 1) = 3;
  const float f1 = Direct(false), f2 = Direct(true);
  // With these two atoms one arm cancels: F = A + iB with B = iA.
  EXPECT_GT(std::abs(f1 - f2), 1.0e-3f);
  EXPECT_LT(std::min(f1, f2), 1.0e-6f);
  for (float c : {0.0f, 1.0f}) {
    st::Phase_Param(1, 39, 1) = c;
    const float v = Intensity();
    EXPECT_NEAR(v, c == 0.0f ? f1 : f2, 1.0e-6f) << c;
    EXPECT_NEAR(st::DERIV(3), f2 - f1, 1.0e-6f) << c;
    EXPECT_NEAR(st::BK(st::MaxPOINT - st::MaxREFLX + E, 1), v, 1.0e-6f);
  }
  // Without the flag: one call, no chirality derivative.
  st::K_Not_Equiv(1) = false;
  EXPECT_NEAR(Intensity(), f1, 1.0e-6f);
  EXPECT_EQ(st::DERIV(3), 0.0f);
}

TEST_F(Intensity_By_Type, OneDomainGivesPopulationTimesItsIntensity) {
  auto& s = Domains(1, false);
  s.Domain_Pop(1, 1) = 0.7f;
  s.Domain_Pop_Code(1, 1) = 3.0f;
  s.Domain_Pop_Code(2, 1) = 4.0f;
  const float f = Direct(false);
  EXPECT_NEAR(Intensity(), 0.7f * f, 1.0e-6f);
  EXPECT_NEAR(sx::Domain_Intensity(1), f, 1.0e-6f);
  EXPECT_EQ(st::DERIV(3), 0.0f);
  // With chirality: p gets F(1) - G(1), q gets 0.
  s.Chirality = true;
  s.Domain_Pop(2, 1) = 0.3f;
  const float g = Direct(true);
  EXPECT_NEAR(Intensity(), 0.7f * f + 0.3f * g, 1.0e-6f);
  EXPECT_NEAR(st::DERIV(3), f - g, 1.0e-6f);
  EXPECT_EQ(st::DERIV(4), 0.0f);
}

TEST_F(Intensity_By_Type, MixedPhaseParts) {
  st::Jbt(1) = 10;
  // A satellite: the magnetic part alone.
  const float m = Direct(false);
  EXPECT_NEAR(Intensity(), m, 1.0e-6f);
  // A fundamental reflection of a phase without propagation vectors.
  st::Nvk(1) = 0;
  st::IHKL(E, 1) = 0;
  const sf::Real3 h0{{1.0f, 0.0f, 0.3f}};
  float n = 0.0f;
  sf::StrFac_Crystal_Models(1, E, 1, st::Nsym(1), st::Nat(1), 0, st::Cen(1), h0, S2(), n);
  ASSERT_GT(n, 1.0e-2f);
  const float m0 = Direct(false);
  EXPECT_NEAR(Intensity(), n + m0, 1.0e-5f * (n + m0));
  st::ICOD(E, 1) = 0;
  st::IWW(E, 1) = 0;
  EXPECT_NEAR(Intensity(), m0, 1.0e-6f);  // magnetic only
  st::IWW(E, 1) = 2;
  EXPECT_NEAR(Intensity(), n + m0, 1.0e-5f * (n + m0));
}

TEST_F(Intensity_By_Type, ModulatedSatelliteWithoutWavesAndOtherTypesGiveZero) {
  const int tail = st::MaxPOINT - st::MaxREFLX + E;
  for (int jbt : {-15, 15, 2, -3, 7, 20}) {
    st::Jbt(1) = jbt;
    st::BK(tail, 1) = 7.0f;
    EXPECT_EQ(Intensity(), 0.0f) << jbt;
    EXPECT_EQ(st::BK(tail, 1), 7.0f) << jbt;
  }
}

TEST_F(Intensity_By_Type, DerivativesAreCentralDifferences) {
  st::Xl_Code(7, 1) = 1;  // Ry of atom 1
  st::Xl_Mult(7, 1) = 1.0f;
  st::Xl_Code(1, 2) = 2;  // x of atom 2
  st::Xl_Mult(1, 2) = 1.0f;
  st::xl(1, 2) = 0.2f;  // away from the extremum of the phase
  // Two-arm mixture with c = 0.3.
  st::K_Not_Equiv(1) = true;
  st::Phase_Param(1, 39, 1) = 0.3f;
  st::Phase_Param_Code(1, 39, 1) = 3;
  Expect_Derivative(1, st::xl(7, 1), 0.01f, "moment, two arms");
  Expect_Derivative(2, st::xl(1, 2), 0.001f, "x, two arms");
  Expect_Derivative(3, st::Phase_Param(1, 39, 1), 0.01f, "Chir_frac");
  // Two domains with chiral partners, the last population dependent.
  auto& s = Domains(2, true);
  s.Rotation(1, 1, 2) = 0, s.Rotation(1, 2, 2) = 1, s.Rotation(2, 1, 2) = 1, s.Rotation(2, 2, 2) = 0;
  s.Domain_Pop(1, 1) = 0.4f, s.Domain_Pop(2, 1) = 0.1f, s.Domain_Pop(1, 2) = 0.3f;
  s.Domain_Pop_Code(1, 1) = 4.0f, s.Domain_Pop_Code(2, 1) = 5.0f, s.Domain_Pop_Code(1, 2) = 6.0f;
  auto dependent = [&] { s.Domain_Pop(2, 2) = 1.0f - s.Domain_Pop(1, 1) - s.Domain_Pop(2, 1) - s.Domain_Pop(1, 2); };
  dependent();
  Intensity();
  EXPECT_GT(std::abs(sx::Domain_Intensity(1) - sx::Domain_Intensity(2)), 1.0e-4f);
  Expect_Derivative(1, st::xl(7, 1), 0.01f, "moment, domains");
  // Populations: the dependent one follows through a wrapper value.
  for (auto [code, which, d] : {std::tuple{4, 1, 1}, std::tuple{5, 2, 1}, std::tuple{6, 1, 2}}) {
    float& v = s.Domain_Pop(which, d);
    const float keep = v;
    Intensity();
    const float analytic = st::DERIV(code);
    v = keep + 0.01f;
    dependent();
    const float up = Intensity();
    v = keep - 0.01f;
    dependent();
    const float down = Intensity();
    v = keep;
    dependent();
    EXPECT_NEAR(analytic, (up - down) / 0.02f, 0.01f * std::abs(analytic) + 1.0e-7f) << code;
  }
}

TEST_F(Intensity_By_Type, DomainRecordsInTheFirstCycleOnly) {
  ASSERT_EQ(plat::io::open(30, {.file = "job_mdom.hkl", .status = plat::io::Status::Replace,
                                .action = plat::io::Action::ReadWrite}),
            0);
  Domains(24, true);
  st::Hkl(1) = 10;
  Intensity();
  const float g24 = sx::Chiral_Domain_Intensity(24);
  st::ICYCLE = 2;
  Intensity();
  // A type without computation in cycle 1: nothing stale is listed.
  st::ICYCLE = 1;
  st::Jbt(1) = 3;
  Intensity();
  plat::io::close(30);
  std::vector<std::string> lines;
  std::istringstream in(slurp("job_mdom.hkl"));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].size(), 3u * 7u + 48u * 10u);
  EXPECT_EQ(lines[0].substr(0, 21), "   1.00   0.00   0.30");
  char buf[16];
  std::snprintf(buf, sizeof buf, "%7.2f", g24);
  EXPECT_EQ(lines[1], buf);
  EXPECT_EQ(lines[2].substr(21, 10), "    0.0000");
  EXPECT_EQ(lines[2].find_first_not_of(" 0.", 21), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "   0.00");
}

// Phases described by symmetry modes or by a magnetic space group have no
// chiral partners: their records carry F2mag and the domains only, even
// when the domain set has the chirality flag.
TEST_F(Intensity_By_Type, DomainRecordsLeaveOutPartnersThatDoNotExist) {
  Domains(2, true);
  struct Case {
    int jbt, isy;
    std::size_t values;  // after h, k, l
  };
  const Case cases[] = {{-6, 0, 3}, {10, 2, 3}, {-10, 2, 3}, {10, 0, 5}, {1, 2, 5}, {-1, 0, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.jbt << " " << c.isy);
    st::Jbt(1) = c.jbt;
    st::Isy(1) = c.isy;
    ASSERT_EQ(plat::io::open(30, {.file = "job_mdom.hkl", .status = plat::io::Status::Replace,
                                  .action = plat::io::Action::ReadWrite}),
              0);
    sx::Clear_Domain_Results();
    sx::Write_Domain_Record(1, Hr(), 2.0f);
    plat::io::close(30);
    std::string want = "   1.00   0.00   0.30    2.0000";
    for (std::size_t k = 1; k < c.values; ++k) want += "    0.0000";
    EXPECT_EQ(slurp("job_mdom.hkl"), want + "\n");
  }
}

TEST_F(Intensity_By_Type, MagneticPartNeedsRoomInTheBackgroundTail) {
  st::MaxPOINT = st::MaxREFLX - E - 1;
  EXPECT_THROW(Intensity(), test_support::Program_End);
  ASSERT_EQ(test_support::captured().stops.size(), 1u);
  EXPECT_NE(test_support::captured().stops[0].find("MaxPOINT"), std::string::npos);
  st::MaxPOINT = 100;
}

}  // namespace

}  // namespace intensity_by_type_test
