// Magnetic structure factors: the hand-worked one-atom cases, the three
// descriptions of one structure, the indexed variants, the derivatives
// against central differences, the cone factors and the checks of the
// counts used as indices.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/strfac/magnetic_fixture.h"
#include "engine/strfac/magnetic_strfac.h"
#include "support/message_capture.h"

// The names of this file, apart from those of the tests compiled with it.
namespace magnetic_strfac_test {

namespace {

namespace st = engine::state;
namespace sf = engine::strfac;
using namespace magnetic_test;
// Before the structure-factor fixture's of the same names, which a source
// compiled with this one may make visible.
using magnetic_test::new_job;
using magnetic_test::set_atoms;

const std::array<float, 6> ORTHO{4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f};
const std::array<float, 6> MONO{5.5f, 7.1f, 8.2f, 90.0f, 105.0f, 90.0f};
const std::array<float, 7> J0{0.4220f, 17.684f, 0.5948f, 6.005f, 0.0043f, -0.609f, -0.0219f};
constexpr float P_MAG = 0.269542f;

float j0(float s2) {
  return J0[0] * std::exp(-J0[1] * s2) + J0[2] * std::exp(-J0[3] * s2) +
         J0[4] * std::exp(-J0[5] * s2) + J0[6];
}

// (sin(theta)/lambda)^2 of h in an orthogonal cell.
float stl2_ortho(const std::array<float, 6>& c, float h, float k, float l) {
  return 0.25f * (h * h / (c[0] * c[0]) + k * k / (c[1] * c[1]) + l * l / (c[2] * c[2]));
}

sf::Real3 H(float h, float k, float l) { return sf::Real3{{h, k, l}}; }

float calc(float h, float k, float l, float stl2, const sf::Magnetic_Options& opt = {},
           int iref = 1, int cen = 1) {
  float fsq = -1.0f;
  sf::Calc_Strfac_Deriv(1, iref, 1, st::Nsym(1), st::Nat(1), 0, cen, H(h, k, l), stl2, fsq, opt);
  return fsq;
}

class MagneticStrfac : public ::testing::Test {
 protected:
  void SetUp() override {
    new_job();
    test_support::clear_captured();
  }
  // One atom at the origin, the identity with matrix entry 1, orthogonal cell.
  void one_atom(int jbt, std::array<float, 7> m, float b = 0.0f) {
    set_phase(ORTHO, {Op{}}, jbt, 1, 1.0f);
    set_species(J0);
    MAtom a;
    a.m = m;
    a.b = b;
    set_atoms({a});
  }
};

TEST_F(MagneticStrfac, OneAtomComponentsAndPerpendicularPart) {
  // R = (1, 2, 0) along the axes; for (0 0 1) the whole moment is
  // perpendicular, for (1 0 0) only its b part.
  one_atom(1, {1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.3f);
  st::Intensity_Factor(1) = 4;
  st::Lattice_Factor(1) = 2.0f;
  const float s2 = stl2_ortho(ORTHO, 0, 0, 1);
  const float w = P_MAG * j0(s2) * std::exp(-0.3f * s2);
  EXPECT_NEAR(calc(0, 0, 1, s2), 4.0f * w * w * 5.0f, 1e-6f);
  EXPECT_NEAR(st::Mhv(1, 1).real(), 2.0f * w, 1e-6f);
  EXPECT_NEAR(st::Mhv(2, 1).real(), 4.0f * w, 1e-6f);
  EXPECT_FLOAT_EQ(st::Mhv(1, 1).imag(), 0.0f);
  const float s1 = stl2_ortho(ORTHO, 1, 0, 0);
  const float w1 = P_MAG * j0(s1) * std::exp(-0.3f * s1);
  EXPECT_NEAR(calc(1, 0, 0, s1), 4.0f * w1 * w1 * 4.0f, 1e-6f);
}

TEST_F(MagneticStrfac, MomentParallelToScatteringVectorGivesZero) {
  one_atom(1, {0.0f, 0.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_NEAR(calc(0, 0, 2, stl2_ortho(ORTHO, 0, 0, 2)), 0.0f, 1e-7f);
  // Also in a monoclinic cell: a moment along c* for (0 0 1).
  set_phase(MONO, {Op{}}, -1, 1, 1.0f);
  // The Cartesian frame has z along c; c* is perpendicular to a and b,
  // i.e. along the Cartesian x turned in the ac plane: build it from the
  // cell record.
  const auto& rec = st::Phase_Cell_Record(1);
  // c* in Cartesian components: third row of Orth_Cr (reciprocal basis).
  float v[3] = {rec.Orth_Cr_cel(3, 1), rec.Orth_Cr_cel(3, 2), rec.Orth_Cr_cel(3, 3)};
  const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const float theta = std::acos(v[2] / n) * 57.29578f;
  const float phi = std::atan2(v[1], v[0]) * 57.29578f;
  st::xl(6, 1) = 2.0f;
  st::xl(7, 1) = phi;
  st::xl(8, 1) = theta;
  st::Phase_Moments_Ready(1) = false;
  const float s2 = 0.25f * rec.GR(3, 3);
  EXPECT_NEAR(calc(0, 0, 1, s2), 0.0f, 1e-7f);
  EXPECT_GT(calc(1, 0, 0, 0.25f * rec.GR(1, 1)), 1e-3f);
}

TEST_F(MagneticStrfac, SphericalMomentThetaNinetyPhiZeroLiesAlongX) {
  one_atom(-1, {2.5f, 0.0f, 90.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  const float s2 = stl2_ortho(ORTHO, 0, 1, 0);
  const float w = P_MAG * j0(s2);
  calc(0, 1, 0, s2);
  EXPECT_NEAR(st::Mhv(1, 1).real(), w * 2.5f, 1e-6f);
  EXPECT_NEAR(st::Mhv(2, 1).real(), 0.0f, 1e-6f);
  EXPECT_NEAR(st::Mhv(3, 1).real(), 0.0f, 1e-6f);
}

TEST_F(MagneticStrfac, SphericalMomentKeepsItsModulusInEachPatternsCell) {
  // Two patterns give the phase different cells, pattern 2's edges 2 % longer,
  // and the phase's own matrices are pattern 2's (as the last cell updated in
  // a cycle leaves them).  A moment of 2.5 along x is 2.5 in both patterns,
  // called one after the other within one cycle.
  new_job(50, 60, 2);
  one_atom(-1, {2.5f, 0.0f, 90.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  const std::array<float, 6> LONG{4.08f, 5.1f, 6.12f, 90.0f, 90.0f, 90.0f};
  for (int i = 1; i <= 6; ++i) st::Pattern_Cell(i, 1, 2) = LONG[static_cast<std::size_t>(i - 1)];
  for (int i = 1; i <= 7; ++i) st::SCAT_VALUES(i, 1, 2) = J0[static_cast<std::size_t>(i - 1)];
  st::N_SPECIES(2) = 1;
  st::ATOM_SPECIES(2, 1, 2) = 1;
  auto& rec = st::Phase_Cell_Record(1);
  quarzel::cell::Set_Cell_Metrics(plat::FVec<float, 3>{{LONG[0], LONG[1], LONG[2]}},
                                  plat::FVec<float, 3>{{90.0f, 90.0f, 90.0f}}, rec);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) st::Phase_Orth_Cr(i, j, 1) = rec.Orth_Cr_cel(i, j);
  for (int ip : {1, 2, 1}) {
    const float s2 = stl2_ortho(ip == 1 ? ORTHO : LONG, 0, 1, 0);
    const float w = P_MAG * j0(s2);
    float fsq = -1.0f;
    sf::Calc_Strfac_Deriv(ip, 1, 1, st::Nsym(1), st::Nat(1), 0, 1, H(0, 1, 0), s2, fsq, {});
    EXPECT_NEAR(fsq, 2.5f * 2.5f * w * w, 1e-5f) << "pattern " << ip;
  }
}

TEST_F(MagneticStrfac, NoContributingAtomAndCentricImaginaryPart) {
  one_atom(1, {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f});
  const float s2 = stl2_ortho(ORTHO, 0, 0, 1);
  for (int nt : {0, 2}) {
    st::N_t(1) = nt;
    EXPECT_EQ(calc(0, 0, 1, s2), 0.0f);
    EXPECT_EQ(st::Mhv(1, 1), std::complex<float>(0.0f, 0.0f));
  }
  st::N_t(1) = 1;
  st::Vek(1) = 2;  // another propagation vector
  EXPECT_EQ(calc(0, 0, 1, s2, {}), 0.0f);
  st::Vek(1) = 0;
  // Cen 2: no sine sums, no imaginary part, the imaginary moment drops out.
  calc(0, 0, 1, s2, {}, 1, 2);
  EXPECT_EQ(st::Mhv(2, 1).imag(), 0.0f);
  EXPECT_EQ(st::Mhv(1, 1).imag(), 0.0f);
}

TEST_F(MagneticStrfac, RefinedMagneticPhaseReducedOncePerCycle) {
  set_phase(ORTHO, {Op{}}, 1, 1, 1.0f);
  set_species(J0);
  MAtom a;
  a.m = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.3f};
  MAtom b = a;
  b.m[6] = -2.25f;
  MAtom c = a;
  c.m[6] = 1.6f;  // not refined
  set_atoms({a, b, c});
  st::Xl_Code(12, 1) = 1;
  st::Xl_Code(12, 2) = 2;
  calc(0, 0, 1, stl2_ortho(ORTHO, 0, 0, 1));
  EXPECT_NEAR(st::xl(12, 1), 0.3f, 1e-6f);
  EXPECT_NEAR(st::xl(12, 2), -0.25f, 1e-6f);
  EXPECT_FLOAT_EQ(st::xl(12, 3), 1.6f);
  // Later calls of the cycle leave the values alone.
  st::xl(12, 1) = 1.5f;
  calc(0, 0, 1, stl2_ortho(ORTHO, 0, 0, 1));
  EXPECT_FLOAT_EQ(st::xl(12, 1), 1.5f);
  st::Clear_Phase_Moments_Ready();
  calc(0, 0, 1, stl2_ortho(ORTHO, 0, 0, 1));
  EXPECT_NEAR(st::xl(12, 1), 0.5f, 1e-6f);
}

TEST_F(MagneticStrfac, HelixFactorsAndVectors) {
  // Chi 90: R_cart = Mr (0, 1, 0), I_cart = Mi (-1, 0, 0); f_c 0.5 with Nvk 0.
  set_phase(ORTHO, {Op{}}, 1, 1, 1.0f);
  st::Hel(1) = 2;
  set_species(J0);
  MAtom a;
  a.m = {2.0f, 1.0f, 90.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  set_atoms({a});
  const float s2 = stl2_ortho(ORTHO, 0, 0, 1);
  const float w = P_MAG * j0(s2);
  float fsq = 0.0f;
  plat::FVec<float, 6> mp{};
  sf::StrFac_Magnetic_Hel(1, 1, 1, 1, 1, 0, 1, H(0, 0, 1), s2, fsq, {}, &mp);
  // F = 0.5 w (R - i sigma I) with sigma -1: (0.5 w (-Mi) i, 0.5 w Mr, 0)
  EXPECT_NEAR(st::Mhv(1, 1).real(), 0.0f, 1e-6f);
  EXPECT_NEAR(st::Mhv(1, 1).imag(), -0.5f * w, 1e-6f);
  EXPECT_NEAR(st::Mhv(2, 1).real(), 0.5f * w * 2.0f, 1e-6f);
  EXPECT_NEAR(fsq, 0.25f * w * w * (4.0f + 1.0f), 1e-6f);
  // Q along c: the interaction vector is the whole vector.
  EXPECT_NEAR(mp(3), 0.5f * w * 2.0f, 1e-6f);
  EXPECT_NEAR(mp(2), -0.5f * w, 1e-6f);
  // Theta 90, Phi 0, Chi 0: R along -z, parallel to (0 0 1): only I scatters.
  st::xl(8, 1) = 0.0f;
  st::xl(10, 1) = 90.0f;
  st::Phase_Moments_Ready(1) = false;
  sf::StrFac_Magnetic_Hel(1, 1, 1, 1, 1, 0, 1, H(0, 0, 1), s2, fsq, {}, &mp);
  EXPECT_NEAR(st::Mhv(3, 1).real(), -0.5f * w * 2.0f, 1e-6f);
  EXPECT_NEAR(fsq, 0.25f * w * w * 1.0f, 1e-6f);
  EXPECT_NEAR(mp(5), 0.0f, 1e-6f);
  // Mr = Mi = 0.
  st::xl(6, 1) = st::xl(7, 1) = 0.0f;
  st::Phase_Moments_Ready(1) = false;
  sf::StrFac_Magnetic_Hel(1, 1, 1, 1, 1, 0, 1, H(0, 0, 1), s2, fsq, {}, &mp);
  EXPECT_EQ(fsq, 0.0f);
}

TEST_F(MagneticStrfac, BasisFunctionOneAtom) {
  set_phase(ORTHO, {Op{}}, 1, 1, 1.0f);
  st::Isy(1) = -2;
  st::MagMat(1) = 1;
  st::N_Bas(1) = 1;
  st::Basis_Real(1, 1, 1, 1) = 1.0f;
  set_species(J0);
  MAtom a;
  a.m = {1.0f, 0, 0, 0, 0, 0, 0};
  set_atoms({a}, true);
  auto basis = [](float h, float k, float l, int cen) {
    float fsq = -1.0f;
    sf::StrFac_Magnetic_Basis(1, 1, 1, 1, 1, 0, cen, H(h, k, l), stl2_ortho(ORTHO, h, k, l), fsq);
    return fsq;
  };
  const float s2 = stl2_ortho(ORTHO, 0, 0, 1);
  const float w = P_MAG * j0(s2);
  EXPECT_NEAR(basis(0, 0, 1, 1), w * w, 1e-6f);
  EXPECT_NEAR(st::Mhv(1, 1).real(), w, 1e-6f);
  EXPECT_NEAR(basis(1, 0, 0, 1), 0.0f, 1e-9f);
  // Icomp 1: F = (-i sigma w, 0, 0) = (i w, 0, 0).
  st::Ci_Indicator(1, 1) = 1;
  EXPECT_NEAR(basis(0, 0, 1, 1), w * w, 1e-6f);
  EXPECT_NEAR(st::Mhv(1, 1).imag(), w, 1e-6f);
  EXPECT_NEAR(st::Mhv(1, 1).real(), 0.0f, 1e-7f);
  EXPECT_NEAR(basis(0, 0, 1, 2), 0.0f, 1e-9f);
  // Chir with real basis vectors changes nothing.
  st::Ci_Indicator(1, 1) = 0;
  float f1 = 0, f2 = 0;
  sf::Magnetic_Options chir;
  chir.chir = true;
  sf::StrFac_Magnetic_Basis(1, 1, 1, 1, 1, 0, 1, H(0, 1, 1), stl2_ortho(ORTHO, 0, 1, 1), f1);
  sf::StrFac_Magnetic_Basis(1, 1, 1, 1, 1, 0, 1, H(0, 1, 1), stl2_ortho(ORTHO, 0, 1, 1), f2, chir);
  EXPECT_FLOAT_EQ(f1, f2);
}

TEST_F(MagneticStrfac, ConeAxisAlongScatteringVector) {
  set_phase(ORTHO, {Op{}}, 5, 1, 1.0f);
  set_species(J0);
  MAtom a;
  a.m = {2.0f, 30.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f};  // Mom, Phic, Phase, Phi 0, Theta 0
  set_atoms({a});
  set_kvectors({{0.0f, 0.0f, 0.2f}}, {0});
  float fsq = -1.0f;
  const float s2 = stl2_ortho(ORTHO, 0, 0, 1);
  const float w = P_MAG * j0(s2);
  sf::StrFac_Magnetic_Jbt5(1, 1, 1, 1, 0, {{0, 0, 1}}, H(0, 0, 1), s2, fsq, 0);
  EXPECT_NEAR(fsq, 0.0f, 1e-6f * w * w);
  const float s2s = stl2_ortho(ORTHO, 0, 0, 1.2f);
  const float ws = P_MAG * j0(s2s);
  sf::StrFac_Magnetic_Jbt5(1, 1, 1, 1, 0, {{0, 0, 1}}, H(0, 0, 1.2f), s2s, fsq, 1);
  const float m = ws * 2.0f * std::sin(30.0f * 0.017453292f);
  EXPECT_NEAR(fsq, 0.5f * m * m, 1e-6f);
  // Axis perpendicular (Q along a): q = 1 for the fundamental.
  const float s2a = stl2_ortho(ORTHO, 1, 0, 0);
  const float wa = P_MAG * j0(s2a) * 2.0f * std::cos(30.0f * 0.017453292f);
  sf::StrFac_Magnetic_Jbt5(1, 1, 1, 1, 0, {{1, 0, 0}}, H(1, 0, 0), s2a, fsq, 0);
  EXPECT_NEAR(fsq, wa * wa, 1e-6f);
  // No atom.
  sf::StrFac_Magnetic_Jbt5(1, 1, 1, 0, 0, {{1, 0, 0}}, H(1, 0, 0), s2a, fsq, 0);
  EXPECT_EQ(fsq, 0.0f);
  (void)w;
}

// One structure in three descriptions: moment components (R, I), basis
// functions reproducing them, and a helix with the same R and I.
TEST_F(MagneticStrfac, ThreeDescriptionsAndIndexedVariants) {
  std::vector<Op> ops(2);
  ops[1].rot = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
  ops[1].tr = {0.0f, 0.5f, 0.5f};
  ops[1].mag = {-3};
  set_phase(ORTHO, ops, 1, 1, 2.0f);
  set_species(J0);
  set_kvectors({{0.0f, 0.3f, 0.0f}, {0.0f, -0.3f, 0.0f}}, {0, 0});
  // Helix with axis along z, Chi 30: R = Mr (cos 30, sin 30, 0), I = Mi (-sin 30, cos 30, 0)
  // in the orthogonal cell (components along the axes equal the Cartesian ones).
  const float mr = 2.0f, mi = 1.5f, chi = 30.0f * 0.017453292f;
  const float R[3] = {mr * std::cos(chi), mr * std::sin(chi), 0.0f};
  const float I[3] = {-mi * std::sin(chi), mi * std::cos(chi), 0.0f};
  MAtom a;
  a.x = 0.1f;
  a.y = 0.2f;
  a.z = 0.3f;
  a.b = 0.4f;
  a.m = {R[0], R[1], R[2], I[0], I[1], I[2], 0.15f};
  set_atoms({a});
  const sf::Real3 h = H(1, 1.3f, 2);
  const float s2 = stl2_ortho(ORTHO, 1, 1.3f, 2);
  st::IHKL(1, 1) = 1;
  float f_comp = 0, f_idx = 0, f_hel = 0, f_bas = 0, f_bidx = 0;
  sf::Calc_Strfac_Deriv(1, 1, 1, 2, 1, 0, 1, h, s2, f_comp);
  const auto mhv_comp = st::Mhv(2, 1);
  st::VAR(1, 2) = j0(s2);
  st::Clear_Phase_Moments_Ready();
  sf::Calc_Strfac_Deriv_Indexed(1, 1, 1, 1, 2, 1, 0, 1, h, s2, f_idx);
  EXPECT_NEAR(f_idx, f_comp, 1e-6f * f_comp);
  // Helix.
  st::Hel(1) = 2;
  st::xl(6, 1) = mr;
  st::xl(7, 1) = mi;
  st::xl(8, 1) = 30.0f;
  st::xl(9, 1) = st::xl(10, 1) = st::xl(11, 1) = 0.0f;
  st::Clear_Phase_Moments_Ready();
  sf::StrFac_Magnetic_Hel(1, 1, 1, 2, 1, 0, 1, h, s2, f_hel);
  EXPECT_NEAR(f_hel, f_comp, 1e-5f * f_comp);
  EXPECT_NEAR(std::abs(st::Mhv(2, 1) - mhv_comp), 0.0f, 1e-5f);
  // Basis functions: two real basis vectors per operator, the moment
  // matrices applied by hand; C1 real with vector R, C2 imaginary with -I
  // (kappa = -i sigma = i for sigma -1, so C2 kappa b = i I).
  st::Hel(1) = 0;
  st::Isy(1) = -2;
  st::MagMat(1) = 1;
  st::N_Bas(1) = 2;
  st::Ci_Indicator(2, 1) = 1;
  for (int t = 1; t <= 2; ++t) {
    // The moment matrix of operator 2 is -3 = diag(1, -1, 1).
    const float m[3] = {1.0f, t == 1 ? 1.0f : -1.0f, 1.0f};
    for (int i = 1; i <= 3; ++i) {
      st::Basis_Real(i, 1, 1, t) = m[i - 1] * R[i - 1];
      st::Basis_Real(i, 2, 1, t) = m[i - 1] * I[i - 1];
    }
  }
  st::xl(6, 1) = 1.0f;
  st::xl(7, 1) = 1.0f;
  for (int s = 8; s <= 11; ++s) st::xl(s, 1) = 0.0f;
  st::Clear_Phase_Moments_Ready();
  sf::StrFac_Magnetic_Basis(1, 1, 1, 2, 1, 0, 1, h, s2, f_bas);
  EXPECT_NEAR(f_bas, f_comp, 1e-5f * f_comp);
  EXPECT_NEAR(std::abs(st::Mhv(2, 1) - mhv_comp), 0.0f, 1e-5f);
  st::Clear_Phase_Moments_Ready();
  sf::StrFac_Magnetic_Basis_Indexed(1, 1, 1, 1, 2, 1, 0, 1, h, s2, f_bidx);
  EXPECT_NEAR(f_bidx, f_bas, 1e-6f * f_bas);
}

// ---- Derivatives against central differences ---------------------------------------------------

enum class Routine { Components, Helix, Basis, Cone };

float evaluate(Routine r, int cen, bool chir, const sf::Real3& h, float s2) {
  st::Clear_Phase_Moments_Ready();
  sf::Magnetic_Options opt;
  opt.chir = chir;
  float fsq = 0.0f;
  switch (r) {
    case Routine::Components:
      sf::Calc_Strfac_Deriv(1, 1, 1, st::Nsym(1), st::Nat(1), 0, cen, h, s2, fsq, opt);
      break;
    case Routine::Helix:
      sf::StrFac_Magnetic_Hel(1, 1, 1, st::Nsym(1), st::Nat(1), 0, cen, h, s2, fsq, opt);
      break;
    case Routine::Basis:
      sf::StrFac_Magnetic_Basis(1, 1, 1, st::Nsym(1), st::Nat(1), 0, cen, h, s2, fsq, opt);
      break;
    case Routine::Cone:
      sf::StrFac_Magnetic_Jbt5(1, 1, 1, st::Nat(1), 0, {{1, 1, 2}}, h, s2, fsq, 1);
      break;
  }
  return fsq;
}

// Refines every listed slot of atom a with its own parameter number and
// multiplier m, and compares DERIV with m times the central difference.
void check_derivatives(Routine r, int cen, bool chir, const std::vector<int>& slots, int a,
                       const std::string& what) {
  const sf::Real3 h = H(1, 1.3f, 2);
  const float s2 = stl2_ortho(ORTHO, 1, 1.3f, 2);
  st::N_Refined = static_cast<int>(slots.size());
  int n = 0;
  for (int s : slots) {
    ++n;
    st::Xl_Code(s, a) = n;
    st::Xl_Mult(s, a) = n % 2 ? 1.0f : -2.0f;
  }
  st::DERIV.fill(0.0f);
  evaluate(r, cen, chir, h, s2);
  std::vector<float> d(slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) d[i] = st::DERIV(static_cast<int>(i) + 1);
  st::N_Refined = 0;  // the differences need no derivatives
  n = 0;
  for (int s : slots) {
    ++n;
    const float v = st::xl(s, a);
    const bool angle = r != Routine::Basis && ((s >= 7 && s <= 11) || (r == Routine::Cone && s == 7));
    const float step = angle ? 0.1f : s == 4 ? 0.02f : 2e-3f;
    st::xl(s, a) = v + step;
    const double up = evaluate(r, cen, chir, h, s2);
    st::xl(s, a) = v - step;
    const double dn = evaluate(r, cen, chir, h, s2);
    st::xl(s, a) = v;
    const double want = st::Xl_Mult(s, a) * (up - dn) / (2.0 * step);
    // 1 % of the derivative, above the rounding of the single-precision values.
    const double noise = 4e-7 * std::abs(st::Xl_Mult(s, a)) * std::abs(up + dn) / (2.0 * step);
    EXPECT_NEAR(d[static_cast<std::size_t>(n - 1)], want, 0.01 * std::abs(want) + noise)
        << what << " slot " << s;
    st::Xl_Code(s, a) = 0;
  }
  st::N_Refined = 0;
}

class MagneticDerivatives : public MagneticStrfac {
 protected:
  void phase(int jbt, int hel, int cen) {
    std::vector<Op> ops(2);
    ops[1].rot = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    ops[1].tr = {0.0f, 0.5f, 0.5f};
    ops[1].mag = {-3};
    ops[1].shift = {0.1f};
    set_phase(ORTHO, ops, jbt, cen, 2.0f);
    st::Hel(1) = hel;
    set_species(J0);
    set_kvectors({{0.0f, 0.3f, 0.0f}, {0.0f, -0.3f, 0.0f}}, {0, 0});
    st::IHKL(1, 1) = 1;
  }
};

TEST_F(MagneticDerivatives, ComponentsAndSphericalMoments) {
  for (int cen : {1, 2})
    for (bool chir : {false, true}) {
      phase(1, 0, cen);
      MAtom a, b;
      a.x = 0.1f; a.y = 0.2f; a.z = 0.3f; a.b = 0.4f; a.occ = 0.9f;
      a.m = {1.2f, -0.7f, 2.0f, 0.4f, 0.9f, -0.3f, 0.12f};
      b.x = 0.6f; b.y = 0.05f; b.z = 0.7f; b.occ = 0.0f;  // occupancy 0: finite derivative
      b.m = {0.5f, 1.5f, -1.0f, 0.2f, 0.0f, 0.6f, 0.0f};
      set_atoms({a, b});
      const std::string what = "components cen " + std::to_string(cen) + (chir ? " chir" : "");
      check_derivatives(Routine::Components, cen, chir, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1, what);
      check_derivatives(Routine::Components, cen, chir, {2, 5, 6}, 2, what + " atom 2");
      // Modulus and angles, with Im 0 (finite derivative at 0).
      phase(-1, 0, cen);
      a.m = {2.0f, 35.0f, 70.0f, 0.0f, 200.0f, 40.0f, 0.12f};
      set_atoms({a, b});
      check_derivatives(Routine::Components, cen, chir, {1, 3, 5, 6, 7, 8, 9, 10, 11, 12}, 1,
                        "spherical " + what);
    }
}

TEST_F(MagneticDerivatives, HelixBasisAndCone) {
  for (int cen : {1, 2})
    for (bool chir : {false, true}) {
      const std::string what = " cen " + std::to_string(cen) + (chir ? " chir" : "");
      phase(1, 2, cen);
      MAtom a;
      a.x = 0.1f; a.y = 0.2f; a.z = 0.3f; a.b = 0.4f; a.occ = 0.9f;
      a.m = {2.0f, 1.4f, 25.0f, 40.0f, 65.0f, 0.0f, 0.12f};
      set_atoms({a});
      check_derivatives(Routine::Helix, cen, chir, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}, 1,
                        "helix" + what);
      // Basis functions, complex, one imaginary coefficient.
      phase(1, 0, cen);
      st::Isy(1) = -2;
      st::MagMat(1) = -1;
      st::N_Bas(1) = 3;
      st::Ci_Indicator(2, 1) = 1;
      for (int t = 1; t <= 2; ++t)
        for (int n = 1; n <= 3; ++n)
          for (int i = 1; i <= 3; ++i) {
            st::Basis_Real(i, n, 1, t) = 0.3f * i - 0.2f * n + 0.1f * t;
            st::Basis_Imag(i, n, 1, t) = 0.05f * i * n - 0.1f * t;
          }
      MAtom b = a;
      b.m = {1.1f, -0.6f, 0.8f, 0.0f, 0.0f, 0.0f, 0.12f};
      set_atoms({b}, true);
      check_derivatives(Routine::Basis, cen, chir, {1, 2, 3, 4, 5, 6, 7, 8, 12}, 1, "basis" + what);
    }
  // Cone: a satellite, every slot (axis angles of the first atom).
  phase(5, 0, 1);
  MAtom c, d;
  c.x = 0.1f; c.y = 0.2f; c.z = 0.3f; c.b = 0.4f; c.occ = 0.9f;
  c.m = {2.0f, 35.0f, 0.2f, 30.0f, 50.0f, 0.0f, 0.0f};
  d = c;
  d.x = 0.55f;
  d.m = {0.0f, 60.0f, -0.3f, 0.0f, 0.0f, 0.0f, 0.0f};  // Mom 0: finite derivative
  set_atoms({c, d});
  check_derivatives(Routine::Cone, 1, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, "cone");
  check_derivatives(Routine::Cone, 1, false, {1, 5, 6, 7, 8}, 2, "cone atom 2");
}

// ---- Counts used as indices --------------------------------------------------------------------

TEST_F(MagneticStrfac, CountsOutOfRangeStopNamingPhaseAndAtom) {
  struct Case {
    std::function<void()> spoil;
    std::string text;
  };
  const std::vector<Case> cases = {
      {[] { st::Mag(1) = 2; }, "atom M1: Mag = 2 outside 1..1"},
      {[] { st::Mag(1) = 0; }, "atom M1: Mag = 0 outside 1..1"},
      {[] { st::MagMat(1) = 9; }, "MagMat = 9 above 8"},
      {[] {
         // 200 operators doubled by a centre with time inversion.
         st::Jbt(1) = 10;
         st::Nsym(1) = 200;
         st::Time_Reversal(1, 201) = -1;
       },
       "more than 384 symmetry operators (400)"},
  };
  for (const Case& c : cases) {
    one_atom(1, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    st::Time_Reversal(1, 201) = 0;
    c.spoil();
    st::Clear_Phase_Moments_Ready();
    test_support::clear_captured();
    bool stopped = false;
    try {
      calc(0, 0, 1, stl2_ortho(ORTHO, 0, 0, 1));
    } catch (const test_support::Program_End&) {
      stopped = true;
    }
    ASSERT_TRUE(stopped) << c.text;
    ASSERT_EQ(test_support::captured().stops.size(), 1u);
    const std::string& t = test_support::captured().stops[0];
    EXPECT_NE(t.find("phase 1"), std::string::npos) << t;
    EXPECT_NE(t.find(c.text), std::string::npos) << t;
  }
  // The representation of a basis phase.
  one_atom(1, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  st::Isy(1) = -2;
  st::MagMat(1) = -1;
  st::N_Bas(1) = 1;
  st::Mag(1) = 3;
  st::Clear_Phase_Moments_Ready();
  float fsq = 0.0f;
  EXPECT_THROW(sf::StrFac_Magnetic_Basis(1, 1, 1, 1, 1, 0, 1, H(0, 0, 1), 0.01f, fsq),
               test_support::Program_End);
}

}  // namespace

}  // namespace magnetic_strfac_test
