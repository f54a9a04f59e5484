// The constant-wavelength path with magnetic and rigid-body phases: each
// phase model reaches its structure-factor routine, the peak intensity is
// the squared structure factor times the factors of a profile-matching
// phase with the same stored value, and the structure-factor derivatives in
// the profile rows equal central differences of the profile.
#include <cctype>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/strfac/crystal_strfac.h"
#include "engine/strfac/magnetic_fixture.h"
#include "engine/strfac/magnetic_strfac.h"
#include "engine/strfac/tls_fixture.h"
#include "engine/strfac/tls_groups.h"
#include "engine/state/magnetic_tables.h"
#include "profile_cw_fixture.h"
#include "quarzel/symmetry/symmetry_operators.h"
#include "quarzel/symmetry/symmetry_state.h"

// The names of this file, apart from those of the tests compiled with it.
namespace profile_structure_factors_test {

namespace {

using namespace profile_test;
namespace sf = engine::strfac;
namespace mt = magnetic_test;

constexpr float P_MAG = 0.269542f;
// <j0> coefficients A a B b C c D.
const std::array<float, 7> J0{0.4220f, 17.684f, 0.5948f, 6.005f, 0.0043f, -0.609f, -0.0219f};
// Phase 1 of the job: tetragonal, a = 4, c = 5.
const std::array<float, 6> CELL{4.0f, 4.0f, 5.0f, 90.0f, 90.0f, 90.0f};

float j0(float s2) {
  return J0[0] * std::exp(-J0[1] * s2) + J0[2] * std::exp(-J0[3] * s2) +
         J0[4] * std::exp(-J0[5] * s2) + J0[6];
}

Location At(int atom, int slot, float mult = 1.0f) { return {Location::ATOM, atom, slot, mult}; }

// Phase 1's reflections are 1 to 12 (two wavelengths each) until the
// point lists sort them; the job holds 20.
constexpr int PHASE1_REFLECTIONS = 12, REFLECTIONS = 20;

bool Of_Phase_1(int k) { return ep::Decode_Reflection(st::IREFS(k, 1)).phase == 1; }

class Profile_Structure_Factors : public Profile_CW_Job {
 protected:
  void SetUp() override {
    Profile_CW_Job::SetUp();
    st::Phase_Npr(1, 1) = 5;
    st::Phase_Npr(2, 1) = 7;
    st::Phase_Param(1, 1, 1) = 400.0f;  // magnetic intensities are small
    // Slots from 98 on hold TLS blocks here: no special reflection.
    for (int k = 1; k <= REFLECTIONS; ++k) {
      st::SPEC_REF(k, 1) = false;
      st::ICOD(k, 1) = 0;
    }
    Before_Walk = [] {
      st::Clear_Phase_Moments_Ready();
      ++st::ICYCLE;
    };
  }

  // Phase 1 magnetic with the given operators and atoms; phase 2 stays.
  static void Magnetic_Phase(int jbt, const std::vector<mt::Op>& ops,
                             const std::vector<mt::MAtom>& atoms, bool basis = false) {
    mt::set_phase(CELL, ops, jbt, 1, 1.0f);
    mt::set_species(J0);
    mt::set_atoms(atoms, basis);
    for (int a = 1; a <= st::Nat(1); ++a) st::ATOM_SPECIES(1, a, 1) = 1;
    st::Nph = 2;
  }

  static plat::FVec<float, 3> Hvec(int k) {
    const auto id = ep::Decode_Reflection(st::IREFS(k, 1));
    return {{static_cast<float>(id.h), static_cast<float>(id.k), static_cast<float>(id.l)}};
  }
  // (sin theta/lambda)^2 from phase 1's metric, as the peak routine forms it.
  static float Stl2(int k) {
    const auto h = Hvec(k);
    auto P = [](int s) { return st::Phase_Param(1, s, 1); };
    const float Q = P(6) * h(1) * h(1) + P(7) * h(2) * h(2) + P(8) * h(3) * h(3) +
                    P(9) * h(2) * h(3) + P(10) * h(1) * h(3) + P(11) * h(1) * h(2);
    return 0.25f * Q;
  }

  static float Peak_FF(int k) {
    int ng = 0, nl = 0;
    ep::Peak_Parameters_CW(k, 1, ng, nl);
    return st::FF(k, 1);
  }

  // The profile of the job, then the same job with phase 1 made a
  // profile-matching phase whose stored FF are the given values.
  static void Expect_Profile_Matching_Equivalent(const std::vector<float>& f2) {
    const auto y = Total();
    const int jbt = st::Jbt(1);
    st::Jbt(1) = 2;
    for (int k = 1; k <= REFLECTIONS; ++k)
      if (Of_Phase_1(k)) st::FF(k, 1) = f2[static_cast<std::size_t>(k)];
    const auto y_pm = Total();
    st::Jbt(1) = jbt;
    double largest = 0.0;
    for (int i = 1; i <= NP; ++i) largest = std::max(largest, std::abs(y[i]));
    for (int i = 1; i <= NP; ++i) EXPECT_NEAR(y[i], y_pm[i], 2.0E-5 * largest) << "point " << i;
  }

  // Every parameter's row is the central difference of the profile, and
  // the rows are not vanishingly small.
  static void Check_Nonzero_Derivatives(const std::vector<Refined>& pars) {
    Check_Derivatives(pars);
    for (std::size_t n = 0; n < pars.size(); ++n) {
      double largest = 0.0;
      for (int i = 1; i <= NP; ++i) largest = std::max(largest, std::abs(double(Recorded[i][n + 1])));
      EXPECT_GT(largest, 0.5) << pars[n].name;
    }
  }
};

// ---- Magnetic phases ----------------------------------------------------------------------

TEST_F(Profile_Structure_Factors, MomentComponentsGiveTheHandWorkedIntensity) {
  // One moment of 2 Bohr magnetons along c at the origin, the identity: F2
  // is (p <j0>)^2 times the square of the moment's part perpendicular to
  // the scattering vector.
  mt::MAtom a;
  a.m = {0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  Magnetic_Phase(1, {mt::Op{}}, {a});
  Prepare();
  std::vector<float> hand(REFLECTIONS + 1, 0.0f);
  int along = 0;
  for (int k = 1; k <= REFLECTIONS; ++k) {
    if (!Of_Phase_1(k)) continue;
    const auto h = Hvec(k);
    if (h(1) == 0.0f && h(2) == 0.0f) along = k;
    const float s2 = 0.25f * (h(1) * h(1) / 16.0f + h(2) * h(2) / 16.0f + h(3) * h(3) / 25.0f);
    const float along_c = h(3) * h(3) / 25.0f / (4.0f * s2);
    const float w = P_MAG * j0(s2);
    hand[static_cast<std::size_t>(k)] = w * w * 4.0f * (1.0f - along_c);
    const float ff = Peak_FF(k);
    EXPECT_NEAR(ff, hand[static_cast<std::size_t>(k)], 2.0E-6f) << "reflection " << k;
  }
  ASSERT_NE(along, 0);
  EXPECT_EQ(hand[static_cast<std::size_t>(along)], 0.0f);  // (0 0 2): moment along the scattering vector
  EXPECT_GT(*std::max_element(hand.begin(), hand.end()), 0.01f);
  Expect_Profile_Matching_Equivalent(hand);
}

// Two atoms, a two-fold axis along c with its moment matrix, spherical
// moment components (Jbt -1).
class Magnetic_Spherical : public Profile_Structure_Factors {
 protected:
  void SetUp() override {
    Profile_Structure_Factors::SetUp();
    mt::Op two;
    two.rot = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
    two.tr = {0.5f, 0.5f, 0.0f};
    plat::FMat<int, 3> r{};
    r(1, 1) = -1;
    r(2, 2) = -1;
    r(3, 3) = 1;
    int index = 0;
    quarzel::symmetry::Rotation_Table_Index(r, 1, 36, index);
    quarzel::symmetry::Clear_Symmetry_Error();
    ASSERT_GT(index, 0);
    two.mag = {index};
    mt::MAtom a, b;
    a.x = 0.1f, a.y = 0.2f, a.z = 0.3f, a.b = 0.4f;
    a.m = {2.5f, 30.0f, 60.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    b.x = 0.6f, b.y = 0.15f, b.z = 0.7f, b.b = 0.3f, b.occ = 0.8f;
    b.m = {1.8f, 120.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    Magnetic_Phase(-1, {mt::Op{}, two}, {a, b});
    Prepare();
  }
};

TEST_F(Magnetic_Spherical, IntensityIsTheMagneticStructureFactor) {
  std::vector<float> f2(REFLECTIONS + 1, 0.0f);
  int nonzero = 0;
  for (int k = 1; k <= REFLECTIONS; ++k) {
    if (!Of_Phase_1(k)) continue;
    const float ff = Peak_FF(k);
    float direct = 0.0f;
    sf::Calc_Strfac_Deriv(1, k, 1, 2, 2, 0, 1, Hvec(k), Stl2(k), direct);
    EXPECT_NEAR(ff, direct, 1.0E-6f * direct + 1.0E-9f) << "reflection " << k;
    f2[static_cast<std::size_t>(k)] = direct;
    if (direct > 0.01f) ++nonzero;
  }
  EXPECT_GE(nonzero, 8);
  Expect_Profile_Matching_Equivalent(f2);
}

TEST_F(Magnetic_Spherical, MomentPositionAndThermalRowsAreDifferencesOfTheProfile) {
  // The modulus carries a multiplier of 2: the row holds it whole.
  Check_Nonzero_Derivatives({
      {"Rm of atom 1 (multiplier 2)", {At(1, 6, 2.0f)}, 0.01f},
      {"phi of atom 1", {At(1, 7)}, 0.5f},
      {"theta of atom 2", {At(2, 8)}, 0.5f},
      {"x of atom 2", {At(2, 1)}, 0.002f},
      {"z of atom 1 (multiplier -1)", {At(1, 3, -1.0f)}, 0.002f},
      {"B of atom 1", {At(1, 4)}, 0.05f},
      {"occupancy of atom 2", {At(2, 5)}, 0.01f},
      {"Scale", {Ph(1, 1)}, 1.0f},
  });
}

// A parameter carried by two slots with multipliers 0.5 and -2 moves them
// by those amounts: its row is the difference along that move.
TEST_F(Magnetic_Spherical, SlotsWithMultipliersOtherThanOne) {
  Check_Nonzero_Derivatives({
      {"x of atom 2 (0.5) and z of atom 1 (-2)", {At(2, 1, 0.5f), At(1, 3, -2.0f)}, 0.001f},
      {"B of atom 1 (0.5) and occupancy of atom 2 (-2)", {At(1, 4, 0.5f), At(2, 5, -2.0f)}, 0.005f},
      {"Rm of atom 1 (0.5) and theta of atom 2 (-2)", {At(1, 6, 0.5f), At(2, 8, -2.0f)}, 0.1f},
      {"Scale (0.5)", {{Location::PHASE, 1, 1, 0.5f}}, 1.0f},
  });
}

// Each magnetic model of a phase reaches its routine; nuclear plus magnetic
// phases add both parts and keep the magnetic one in the tail of BK.
struct Model_Case {
  const char* name;
  int jbt, isy, hel;
};

class Magnetic_Models : public Profile_Structure_Factors,
                        public ::testing::WithParamInterface<Model_Case> {};

TEST_P(Magnetic_Models, EachModelReachesItsRoutine) {
  const Model_Case& c = GetParam();
  mt::MAtom a;
  a.x = 0.1f, a.y = 0.25f, a.z = 0.3f, a.b = 0.2f;
  const bool basis = c.isy == -2;
  if (basis)
    a.m = {1.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};  // C1
  else if (c.hel == 2)
    a.m = {2.0f, 1.0f, 30.0f, 20.0f, 70.0f, 0.0f, 0.0f};  // Mr Mi Chi Phi Theta
  else if (std::abs(c.jbt) == 5)
    a.m = {2.0f, 35.0f, 0.0f, 20.0f, 70.0f, 0.0f, 0.0f};  // Mom Phic Phase, axis
  else
    a.m = {1.0f, 0.5f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  Magnetic_Phase(c.jbt, {mt::Op{}}, {a}, basis);
  st::Isy(1) = c.isy;
  st::Hel(1) = c.hel;
  if (basis) {
    st::N_Bas(1) = 1;
    st::Basis_Real(1, 1, 1, 1) = 1.0f;
    st::Basis_Real(2, 1, 1, 1) = 0.5f;
  }
  // Nuclear scattering of the species for the nuclear part.
  for (int i = 1; i <= 9; ++i) st::SCAT_VALUES(i, 1, 1) = i % 2 == 1 ? 2.0f : 10.0f;
  const bool both = std::abs(c.jbt) == 10;
  int magnetic = 0;
  for (int k = 1; k <= PHASE1_REFLECTIONS; ++k) {
    ASSERT_TRUE(Of_Phase_1(k));
    st::BK(st::MaxPOINT - st::MaxREFLX + k, 1) = -1.0f;
    st::Clear_Phase_Moments_Ready();
    const float ff = Peak_FF(k);
    const auto h = Hvec(k);
    const float s2 = Stl2(k);
    float m = 0.0f, n = 0.0f;
    if (c.hel == 2 && !both)
      sf::StrFac_Magnetic_Hel(1, k, 1, 1, 1, 0, 1, h, s2, m);
    else if (basis)
      sf::StrFac_Magnetic_Basis(1, k, 1, 1, 1, 0, 1, h, s2, m);
    else if (std::abs(c.jbt) == 5)
      sf::StrFac_Magnetic_Jbt5(1, k, 1, 1, 0, {{int(h(1)), int(h(2)), int(h(3))}}, h, s2, m);
    else
      sf::Calc_Strfac_Deriv(1, k, 1, 1, 1, 0, 1, h, s2, m);
    if (both) sf::StrFac_Crystal_Models(1, k, 1, 1, 1, 0, 1, h, s2, n);
    EXPECT_NEAR(ff, n + m, 1.0E-6f * (n + m) + 1.0E-9f) << c.name << " reflection " << k;
    const float tail = st::BK(st::MaxPOINT - st::MaxREFLX + k, 1);
    if (both) {
      EXPECT_NEAR(tail, m, 1.0E-6f * m + 1.0E-9f) << c.name << " reflection " << k;
      EXPECT_GT(n, 1.0f);
    } else {
      EXPECT_EQ(tail, -1.0f) << c.name << " reflection " << k;
    }
    if (m > 1.0E-3f) ++magnetic;
  }
  EXPECT_GE(magnetic, 6) << c.name;
  // The whole pattern is computed.
  test_support::clear_captured();
  Prepare();
  const auto y = Total();
  EXPECT_TRUE(test_support::captured().stops.empty());
  double sum = 0.0;
  for (int i = 1; i <= NP; ++i) sum += y[i];
  EXPECT_TRUE(std::isfinite(sum));
}

INSTANTIATE_TEST_SUITE_P(
    Models, Magnetic_Models,
    ::testing::Values(Model_Case{"components", 1, 0, 0}, Model_Case{"basis functions", 1, -2, 0},
                      Model_Case{"helix", -1, 0, 2}, Model_Case{"cone", 5, 0, 0},
                      Model_Case{"cone, angles", -5, 0, 0},
                      Model_Case{"nuclear and components", 10, 0, 0},
                      Model_Case{"nuclear and basis functions", -10, -2, 0},
                      Model_Case{"nuclear and components, helix switch", 10, 0, 2}),
    [](const ::testing::TestParamInfo<Model_Case>& i) {
      std::string s = i.param.name;
      for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

TEST_F(Profile_Structure_Factors, SatelliteOfNuclearAndMagneticPhaseIsMagneticOnly) {
  // Phase 1 with a propagation vector: a satellite takes the magnetic
  // structure factor alone and keeps it in the tail of BK.
  mt::MAtom a;
  a.x = 0.1f, a.y = 0.25f, a.z = 0.3f;
  a.m = {1.0f, 0.5f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  Magnetic_Phase(10, {mt::Op{}}, {a});
  st::Nvk(1) = 1;
  st::Kvec(1, 1, 1) = 0.5f;
  engine::prepare::K_Equiv_Flag(1, 1) = 1;
  for (int i = 1; i <= 9; ++i) st::SCAT_VALUES(i, 1, 1) = i % 2 == 1 ? 2.0f : 10.0f;
  const int k = 5;  // (1 1 0) + k
  st::IHKL(k, 1) = 1;
  const float ff = Peak_FF(k);
  plat::FVec<float, 3> h = Hvec(k);
  h(1) += 0.5f;
  const float s2 = 0.25f * (h(1) * h(1) / 16.0f + h(2) * h(2) / 16.0f);
  float m = 0.0f;
  sf::Calc_Strfac_Deriv(1, k, 1, 1, 1, 0, 1, h, s2, m);
  EXPECT_GT(m, 1.0E-3f);
  EXPECT_NEAR(ff, m, 1.0E-5f * m);
  EXPECT_NEAR(st::BK(st::MaxPOINT - st::MaxREFLX + k, 1), m, 1.0E-5f * m);
  // A fundamental reflection of a phase with a propagation vector has no
  // magnetic part: the crystal structure factor alone.
  float n = 0.0f;
  const float f1 = Peak_FF(1);
  sf::StrFac_Crystal_Models(1, 1, 1, 1, 1, 0, 1, Hvec(1), Stl2(1), n);
  EXPECT_NEAR(f1, n, 1.0E-6f * n);
}

// ---- Rigid-body phase with a TLS group ----------------------------------------------------

class Tls_Phase : public Profile_Structure_Factors {
 protected:
  void SetUp() override {
    Profile_Structure_Factors::SetUp();
    st::Phase_Param(1, 1, 1) = 0.5f;
    st::Job_Code = plat::fixed("tlsjob", st::FILE_CODE_LENGTH);
    sf::TLS_Orientation_Done = true;  // no orientation file
    st::NCY = 5;
    st::Cry = 0;
    ASSERT_TRUE(tls_fixture::set_phase(1, "P 2yb", 4.0f, 4.0f, 5.0f, 90.0f, 90.0f, 90.0f));
    st::Nph = 2;
    tls_fixture::set_species(1, {2.31f, 20.84f, 1.02f, 10.21f, 1.59f, 0.57f, 0.87f, 51.65f, 0.22f}, 0.01f);
    tls_fixture::set_species(2, {11.77f, 4.76f, 7.36f, 0.31f, 3.52f, 15.35f, 2.30f, 76.88f, 1.04f}, -1.1f, 3.2f);
    using tls_fixture::set_atom;
    set_atom(1, "OW", "O", 0, 1, {{1, 0.11f}, {2, 0.23f}, {3, 0.37f}, {4, 0.9f}, {5, 0.8f}});
    // A TLS group with its centre of mass and two members.
    set_atom(2, "C1", "C", 0, 1,
             {{6, 5.01f}, {7, 0.7f}, {8, 0.4f}, {15, 0.3f}, {12, 0.21f}, {13, 0.32f}, {14, 0.13f},
              {9, 0.3f}, {10, 0.5f}, {11, 0.2f}, {4, 0.6f}});
    set_atom(3, "C2", "O-2", 0, 2, {{9, 1.4f}, {10, 1.1f}, {11, 0.8f}, {4, 0.7f}});
    set_atom(4, "C3", "N", 1, 1, {{9, 0.5f}, {10, -1.1f}, {11, 0.7f}, {4, 0.8f}, {5, 0.9f}});
    st::Nat(1) = 4;
    const float p[21] = {0.011f,  0.014f, 0.009f,  0.002f,  -0.001f, 0.003f,  0.0021f,
                         0.0034f, 0.0017f, 0.0004f, -0.0006f, 0.0003f, 0.0011f, 0.0f,
                         -0.0007f, 0.0012f, -0.0004f, 0.0009f, 0.0005f, -0.0013f, 0.0008f};
    tls_fixture::set_tls(1, sf::TLS_FIRST_PARAM + 1, p);
    Prepare();
  }
};

TEST_F(Tls_Phase, IntensityIsTheRigidBodyStructureFactor) {
  std::vector<float> f2(REFLECTIONS + 1, 0.0f);
  const int nsym = st::Nsym(1);
  ASSERT_EQ(nsym, 2);
  for (int k = 1; k <= REFLECTIONS; ++k) {
    if (!Of_Phase_1(k)) continue;
    const float ff = Peak_FF(k);
    float direct = 0.0f;
    sf::RBG_TLS_Structure_Factor(1, k, 1, nsym, 4, 0, st::Cen(1), Hvec(k), Stl2(k), direct);
    EXPECT_NEAR(ff, direct, 1.0E-6f * direct) << "reflection " << k;
    EXPECT_GT(direct, 1.0f) << "reflection " << k;
    f2[static_cast<std::size_t>(k)] = direct;
  }
  Expect_Profile_Matching_Equivalent(f2);
}

TEST_F(Tls_Phase, GroupAtomAndTlsRowsAreDifferencesOfTheProfile) {
  const int v = sf::TLS_FIRST_PARAM + 1;
  Check_Nonzero_Derivatives({
      {"T11", {Ph(1, v)}, 0.004f},
      {"L22 (multiplier -1)", {{Location::PHASE, 1, v + 7, -1.0f}}, 0.002f},
      {"S12", {Ph(1, v + 15)}, 0.002f},
      {"group origin X0 (multiplier -1)", {At(2, 12, -1.0f)}, 0.004f},
      {"group theta", {At(2, 7)}, 0.02f},
      {"member r", {At(3, 9)}, 0.02f},
      {"free atom y", {At(1, 2)}, 0.002f},
      {"free atom B", {At(1, 4)}, 0.05f},
      {"Scale", {Ph(1, 1)}, 0.01f},
  });
}

TEST_F(Tls_Phase, SlotsWithMultipliersOtherThanOne) {
  const int v = sf::TLS_FIRST_PARAM + 1;
  Check_Nonzero_Derivatives({
      {"T11 (0.5) and S12 (-2)", {{Location::PHASE, 1, v, 0.5f}, {Location::PHASE, 1, v + 15, -2.0f}}, 0.001f},
      {"group origin X0 (0.5) and free atom y (-2)", {At(2, 12, 0.5f), At(1, 2, -2.0f)}, 0.001f},
      {"group theta (0.5) and member r (-2)", {At(2, 7, 0.5f), At(3, 9, -2.0f)}, 0.01f},
  });
}

}  // namespace

}  // namespace profile_structure_factors_test
