// Magnetic space-group, symmetry-mode and displacive structure factors:
// switches, equal descriptions, supercells, index checks and derivatives
// against central differences.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/strfac/crystal_strfac.h"
#include "engine/strfac/group_fixture.h"
#include "engine/strfac/group_strfac.h"
#include "support/message_capture.h"

// The names of this file, apart from those of the tests compiled with it.
namespace group_strfac_test {

namespace {

namespace st = engine::state;
namespace sf = engine::strfac;
using namespace group_test;
// Before the structure-factor fixture's of the same names, which a source
// compiled with this one may make visible.
using group_test::new_job;
using group_test::set_atoms;
using test_support::Program_End;

// Values follow the argument order of set_species. f'' is 0.6 rather than zero, so the nuclear
// scattering factor is complex in these tests.
const std::array<float, 11> NUC{2.1f, 10.0f, 1.3f, 3.0f, 0.7f, 0.5f, 0.2f, 30.0f, 0.9f, 0.35f, 0.6f};
// At zero scattering angle the exponentials are 1, so the form factor is A + B + C + D = 0.422 +
// 0.5948 + 0.0043 - 0.0219 = 0.9992, close to the expected 1.
const std::array<float, 7> J0{0.422f, 17.684f, 0.5948f, 6.005f, 0.0043f, -0.609f, -0.0219f};

// Returns (sin theta / lambda) squared, which is 1/(4 d^2), from the index h and the cell c (a, b,
// c, alpha, beta, gamma). The structure-factor routines take this value beside h, so a test that
// changes h or the cell must compute it again. For h = (0, 0, 2) and a = b = c = 5 it gives
// (4/25)/4 = 0.04.
float stl2_of(const sf::Real3& h, const std::array<float, 6>& c) {
  // Orthogonal or monoclinic (beta) cells only.
  const float b = c[4] * 0.017453292f;
  // The fourth and sixth cell entries are never read, so alpha and gamma count as 90. With beta =
  // 90 the sine is 1 and the cross term in h(1) h(3) vanishes to rounding.
  const float s = std::sin(b);
  const float d2 = h(1) * h(1) / (c[0] * c[0] * s * s) + h(2) * h(2) / (c[1] * c[1]) +
                   h(3) * h(3) / (c[2] * c[2] * s * s) -
                   2 * h(1) * h(3) * std::cos(b) / (c[0] * c[2] * s * s);
  return d2 / 4.0f;
}

// Clears the captured stop messages before a test and releases the job after it. It does not
// create a job: the test body calls new_job first, since the setters write into arrays that
// new_job allocates.
class Group_Strfac : public ::testing::Test {
 protected:
  void SetUp() override { test_support::clear_captured(); }
  void TearDown() override { test_support::release_test_job(); }
};

// One Magnetic_StrFac value (the sum of both results) with fresh moments.
float msg_total(const sf::Real3& h, float stl2, int cen, const sf::Magnetic_Options& opt = {}) {
  // Moments are kept between calls while the ready flag is set. Without this reset, a step in
  // slots 6 to 8 would not reach the result and the numeric derivative would come out as zero.
  st::Clear_Phase_Moments_Ready();
  float n = 0, m = 0;
  sf::Magnetic_StrFac(1, 1, 1, st::Nat(1), 0, cen, h, stl2, n, m, opt);
  return n + m;
}

// Refines slot `slot` of atom a as parameter 1 with multiplier mult, and
// compares DERIV(1) with central differences of f.
void check_derivative(int a, int slot, float mult, const std::function<float()>& f,
                      const std::string& what, float step = 1.0e-3f) {
  // The code is the number of the refined parameter, so the analytic derivative for this slot
  // arrives in DERIV(1), already scaled by the multiplier.
  st::Xl_Code(slot, a) = 1;
  st::Xl_Mult(slot, a) = mult;
  st::N_Refined = 1;
  st::DERIV.fill(0.0f);
  // The returned value is not needed here; the call is made for what it adds to DERIV, which was
  // zeroed just before.
  f();
  const float analytic = st::DERIV(1);
  const float v = st::xl(slot, a);
  // DERIV(1) must be read before these two calls, because they run with the slot still coded and
  // write to DERIV again.
  st::xl(slot, a) = v + step;
  const float up = f();
  st::xl(slot, a) = v - step;
  const float down = f();
  // Puts back the saved value instead of adding the step again, so rounding does not drift from
  // one check to the next.
  st::xl(slot, a) = v;
  // The multiplier turns the slope per unit of the slot into a slope per unit of the parameter.
  // With mult = -0.5 and a raw slope of 8, DERIV(1) should be -4.
  const float numeric = mult * (up - down) / (2 * step);
  // The small steps of the betas leave single-precision noise of about 0.01.
  const float noise = slot >= 13 && slot <= 18 ? 1e-2f : 2e-3f;
  // One percent of the numeric slope plus a fixed floor: a slope of 50 may be off by 0.5 + 0.002,
  // while a slope near zero is judged by the floor alone.
  EXPECT_NEAR(analytic, numeric, 0.01f * std::abs(numeric) + noise) << what;
  // The code goes back to zero because the callers check many slots in turn; a slot left coded
  // would feed the same DERIV(1) as the next one.
  st::Xl_Code(slot, a) = 0;
  st::Xl_Mult(slot, a) = 0.0f;
  st::N_Refined = 0;
}

// Walks through IHKL 1, 0 and 2 on one reflection and looks at both results and at the stored
// nuclear values, so the order of the steps matters: the marker values are set before the
// magnetic-only call and are checked before a nuclear call can replace them.
TEST_F(Group_Strfac, SwitchesOfTheMagneticGroupStructureFactor) {
  new_job();
  const std::array<float, 6> cell{5.4f, 7.6f, 5.3f, 90, 90, 90};
  ASSERT_TRUE(set_phase("546", cell, 10, 1, 2.0f));
  set_species(NUC, J0);
  set_atoms({{0.12f, 0.25f, 0.37f, 0.4f, 1.0f, {1.2f, 0.0f, 2.1f}}});
  const sf::Real3 h{{1, 1, 1}};
  const float s2 = stl2_of(h, cell);
  float n = 0, m = 0;
  // Marker values: the magnetic-only call must leave the stored nuclear A, B and phase as they
  // are.
  st::ASFA(1, 1) = 7.0f;
  st::BSFA(1, 1) = 8.0f;
  st::PHASEN(1, 1) = 9.0f;
  st::Fou(1) = 1;
  st::IHKL(1, 1) = 1;  // magnetic part alone
  sf::Magnetic_StrFac(1, 1, 1, 1, 0, 1, h, s2, n, m);
  EXPECT_EQ(n, 0.0f);
  EXPECT_GT(m, 0.0f);
  EXPECT_EQ(st::ASFA(1, 1), 7.0f);
  EXPECT_EQ(st::BSFA(1, 1), 8.0f);
  EXPECT_EQ(st::PHASEN(1, 1), 9.0f);
  st::IHKL(1, 1) = 0;  // nuclear part alone, the vector cleared
  sf::Magnetic_StrFac(1, 1, 1, 1, 0, 1, h, s2, n, m);
  EXPECT_GT(n, 0.0f);
  EXPECT_EQ(m, 0.0f);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(st::Mhv(i, 1), std::complex<float>(0, 0));
  st::IHKL(1, 1) = 2;
  // IHKL 2 asks for both parts, yet Mag_Only still suppresses the nuclear one, so n is expected to
  // be zero again.
  st::Mag_Only(1) = true;
  sf::Magnetic_StrFac(1, 1, 1, 1, 0, 1, h, s2, n, m);
  EXPECT_EQ(n, 0.0f);
  EXPECT_GT(m, 0.0f);
}

// Only the moment component perpendicular to the scattering vector scatters. The moment lies along
// c, so (0, 0, 2) must give nothing and (2, 0, 0) the full signal. Both have the same length in
// this cubic cell, with (2/5)^2 / 4 = 1/25, so the form factor is equal and the direction alone
// makes the difference.
TEST_F(Group_Strfac, MomentAlongTheScatteringVectorGivesNoMagneticScattering) {
  new_job();
  const std::array<float, 6> cell{5.0f, 5.0f, 5.0f, 90, 90, 90};
  ASSERT_TRUE(set_phase("1", cell, 10, 1));  // P1
  set_species(NUC, J0);
  set_atoms({{0.1f, 0.2f, 0.3f, 0.0f, 1.0f, {0.0f, 0.0f, 2.0f}}});
  st::IHKL(1, 1) = 1;
  float n = 0, m = 0;
  sf::Magnetic_StrFac(1, 1, 1, 1, 0, 1, sf::Real3{{0, 0, 2}}, 1.0f / 25.0f, n, m);
  EXPECT_NEAR(m, 0.0f, 1e-6f);
  sf::Magnetic_StrFac(1, 1, 1, 1, 0, 1, sf::Real3{{2, 0, 0}}, 1.0f / 25.0f, n, m);
  EXPECT_GT(m, 0.1f);
}

TEST_F(Group_Strfac, AnnealingInstanceKeepsTheRefinementMoments) {
  new_job();
  const std::array<float, 6> cell{5.4f, 7.6f, 5.3f, 90, 90, 90};
  ASSERT_TRUE(set_phase("546", cell, 10, 1));
  set_species(NUC, J0);
  set_atoms({{0.12f, 0.25f, 0.37f, 0.4f, 1.0f, {1.2f, 0.0f, 2.1f}}});
  st::IHKL(1, 1) = 1;
  const sf::Real3 h{{1, 2, 1}};
  const float s2 = stl2_of(h, cell);
  float n = 0, m1 = 0, m2 = 0, ma = 0;
  sf::Magnetic_StrFac(1, 1, 1, 1, 0, 1, h, s2, n, m1);
  // The cost function changes the moment, clears the flag and calls its instance.
  st::xl(6, 1) = 3.0f;
  // The flag must be cleared here, or the changed slot 6 would not be taken up and ma could equal
  // m1.
  st::Phase_Moments_Ready(1) = false;
  sf::Magnetic_StrFac(1, 1, 1, 1, 0, 1, h, s2, n, ma, {}, sf::Group_Instance::Annealing);
  EXPECT_NE(ma, m1);
  // With the slot back at 1.2, the refinement call gives m1 whether it reuses its moments or
  // builds them again. It would differ if it picked up the moments the annealing call built from
  // 3.0.
  st::xl(6, 1) = 1.2f;
  sf::Magnetic_StrFac(1, 1, 1, 1, 0, 1, h, s2, n, m2);
  EXPECT_EQ(m2, m1);
}

// Compares the analytic derivatives of atom 1 with central differences for three groups, with Jbt
// of both signs, both values of Cen and, in one case, a domain operation. Atom 2 is not refined
// but adds to the total, so cross terms between the atoms enter the intensity derivative.
TEST_F(Group_Strfac, MagneticGroupDerivativesMatchCentralDifferences) {
  struct Case {
    const char* group;
    std::array<float, 6> cell;
    int jbt, cen;
    bool domain;
  } cases[] = {{"546", {5.4f, 7.6f, 5.3f, 90, 90, 90}, 10, 1, false},
               {"84", {5.1f, 6.3f, 7.7f, 90, 104.5f, 90}, 10, 1, true},
               {"91", {5.1f, 6.3f, 7.7f, 90, 98.0f, 90}, -10, 2, false}};
  for (const Case& c : cases) {
    new_job();
    ASSERT_TRUE(set_phase(c.group, c.cell, c.jbt, c.cen));
    set_species(NUC, J0);
    GAtom a1{0.12f, 0.25f, 0.37f, 0.4f, 0.9f, {1.2f, 0.4f, 2.1f}};
    if (c.jbt < 0) a1.m = {2.5f, 30.0f, 70.0f};
    a1.nt = 3;
    a1.beta = {0.004f, 0.003f, 0.002f, 0.0005f, 0.0004f, 0.0003f};
    GAtom a2{0.4f, 0.1f, 0.8f, 0.3f, 1.0f, {0.0f, 1.7f, 0.5f}};
    if (c.jbt < 0) a2.m = {1.5f, -45.0f, 120.0f};
    set_atoms({a1, a2});
    st::IHKL(1, 1) = 2;
    sf::Int_Matrix T{};
    // Diagonal (-1, 1, -1) is a twofold rotation about b with determinant +1; it goes with the
    // translation d.
    T(1, 1) = -1;
    T(2, 2) = 1;
    T(3, 3) = -1;
    const sf::Real3 d{{0.1f, 0.25f, 0.3f}};
    sf::Magnetic_Options opt;
    // The options keep the addresses of T and d, so both must stay in scope for as long as f is
    // called.
    if (c.domain) {
      opt.dom_mat = &T;
      opt.dom_tr = &d;
      opt.dom_kind = 'N';
    }
    for (const sf::Real3& h : {sf::Real3{{1, 2, 1}}, sf::Real3{{2, 1, 3}}}) {
      const float s2 = stl2_of(h, c.cell);
      auto f = [&] { return msg_total(h, s2, c.cen, opt); };
      // Slot 7 takes multiplier -0.5, so scale and sign of the multiplier are tested too. The step
      // is 2e-3 for coordinates, 2e-2 for slots 4 to 8 and 1e-3 for betas.
      for (int slot : {1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 18})
        check_derivative(1, slot, slot == 7 ? -0.5f : 1.0f, f,
                         std::string(c.group) + " slot " + std::to_string(slot),
                         slot >= 13 ? 1e-3f : (slot <= 3 ? 2e-3f : 2e-2f));
    }
  }
}

// A Jbt 6 phase built on the crystal fixture: P 2 (two operators) with two
// atoms and two displacive modes.
void mode_phase(int jbt) {
  const std::array<float, 6> cell{5.4f, 7.6f, 5.3f, 90, 90, 90};
  // ASSERT_TRUE needs a function that returns void, which is why this helper and displacive_phase
  // return nothing.
  ASSERT_TRUE(set_phase("546", cell, jbt, 1));
  set_species(NUC, J0);
  set_atoms({{0.12f, 0.25f, 0.37f, 0.4f, 0.9f, {0.5f, 0.2f, 1.0f}, {}, 1, "Fe1"},
             {0.4f, 0.1f, 0.8f, 0.3f, 1.0f, {0.0f, 1.7f, 0.5f}, {}, 1, "Fe2"}});
  // Copies the operators of the magnetic group into the ordinary space group, so that the crystal,
  // mode and magnetic routines work on the same symmetry and their results can be compared.
  auto& g = st::Phase_Magnetic_Group(1);
  auto& sg = st::Phase_Space_Group(1);
  sg.Multiplicity = g.Multiplicity;
  sg.Num_Reduced_Ops = g.Multiplicity;
  sg.Ops.resize(g.Multiplicity);
  for (int k = 1; k <= g.Multiplicity; ++k) sg.Ops(k) = g.Ops(k);
  st::Nsym(1) = g.Multiplicity;
  st::Lattice_Factor(1) = 1.0f;
  st::Intensity_Factor(1) = 1;
  st::N_amplitudes(1) = 2;
  st::N_vector_modes(1) = 3;
  st::Vector_Modes.resize(3, 1);
  // Builds one displacive record: nm is the amplitude it belongs to and must lie in
  // 1..N_amplitudes. The label is padded to six characters.
  auto mode = [](int nm, const char* atm, float coeff, float x, float y, float z) {
    st::Vector_Mode_Type m;
    m.Nm = nm;
    m.Atm = plat::fixed(atm, 6);
    m.Coeff = coeff;
    m.V = plat::FVec<float, 3>{{x, y, z}};
    return m;
  };
  // Amplitude 1 has a single record, for Fe1; amplitude 2 has one for each atom, so its derivative
  // gathers two contributions. The record total must agree with N_vector_modes, set to 3 above.
  st::Vector_Modes(1, 1) = mode(1, "Fe1", 0.5f, 0.1f, 0.0f, 0.05f);
  st::Vector_Modes(2, 1) = mode(2, "Fe1", 0.3f, 0.0f, 0.08f, 0.0f);
  st::Vector_Modes(3, 1) = mode(2, "Fe2", 0.7f, 0.02f, 0.0f, -0.1f);
  // Phase slots 98 and 99 hold amplitudes 1 and 2. They start at zero, which leaves the parent
  // structure undisplaced.
  st::Phase_Param(1, 98, 1) = 0.0f;
  st::Phase_Param(1, 99, 1) = 0.0f;
}

// Checks two limits at zero amplitude: Jbt 6 against the plain crystal routine and Jbt -6 against
// the magnetic-group routine. It then shows that a new amplitude is ignored while the built modes
// are still marked as current.
TEST_F(Group_Strfac, ZeroAmplitudesGiveTheParentStructure) {
  new_job();
  mode_phase(6);
  const sf::Real3 h{{1, 2, 3}};
  const float s2 = stl2_of(h, {5.4f, 7.6f, 5.3f, 90, 90, 90});
  float parent = 0, modes = 0;
  sf::StrFac_Crystal_Models(1, 1, 1, st::Nsym(1), 2, 0, 1, h, s2, parent);
  sf::StrFac_Mode_Models(1, 1, 1, st::Nsym(1), 2, 0, 1, h, s2, modes);
  EXPECT_FLOAT_EQ(modes, parent);
  EXPECT_TRUE(st::Modes_Built(1));
  // Jbt -6 with zero amplitudes equals the magnetic-group routine.
  st::Jbt(1) = -6;
  st::N_magnetic_amplitudes(1) = 0;
  st::IHKL(1, 1) = 2;
  float n1 = 0, m1 = 0, n2 = 0, m2 = 0;
  st::Clear_Phase_Moments_Ready();
  sf::StrFac_Mode_Magnetic(1, 1, 1, 2, 0, 1, h, s2, n1, m1);
  st::Jbt(1) = 10;
  sf::Magnetic_StrFac(1, 1, 1, 2, 0, 1, h, s2, n2, m2);
  EXPECT_FLOAT_EQ(n1, n2);
  EXPECT_FLOAT_EQ(m1, m2);
  // An amplitude changed within the cycle changes nothing until the flag clears.
  st::Jbt(1) = 6;
  st::Phase_Param(1, 98, 1) = 0.3f;
  float again = 0;
  sf::StrFac_Mode_Models(1, 1, 1, st::Nsym(1), 2, 0, 1, h, s2, again);
  EXPECT_FLOAT_EQ(again, parent);
}

// Clears the flag first so that a changed amplitude is built into the structure again, then
// returns one total for either kind of phase: the single result for Jbt 6, or nuclear plus
// magnetic otherwise.
float mode_total(int jbt, const sf::Real3& h, float s2, int ip = 1) {
  st::Clear_Phase_Moments_Ready();
  if (jbt == 6) {
    float f = 0;
    sf::StrFac_Mode_Models(ip, 1, 1, st::Nsym(1), 2, 0, 1, h, s2, f);
    return f;
  }
  float n = 0, m = 0;
  sf::StrFac_Mode_Magnetic(ip, 1, 1, 2, 0, 1, h, s2, n, m);
  return n + m;
}

// DERIV(1) for the amplitude in phase slot `slot` against central differences.
void check_amplitude(int jbt, int slot, const sf::Real3& h, float s2, const std::string& what) {
  // Same scheme as check_derivative, but for a phase slot of phase 1 in pattern 1. The multiplier
  // is 1, so the difference quotient needs no scaling.
  st::Phase_Param_Code(1, slot, 1) = 1;
  st::Phase_Param_Mult(1, slot, 1) = 1.0f;
  st::N_Refined = 1;
  st::DERIV.fill(0.0f);
  mode_total(jbt, h, s2);
  const float analytic = st::DERIV(1);
  const float v = st::Phase_Param(1, slot, 1), step = 1e-2f;
  st::Phase_Param(1, slot, 1) = v + step;
  const float up = mode_total(jbt, h, s2);
  st::Phase_Param(1, slot, 1) = v - step;
  const float down = mode_total(jbt, h, s2);
  st::Phase_Param(1, slot, 1) = v;
  const float numeric = (up - down) / (2 * step);
  EXPECT_NEAR(analytic, numeric, 0.01f * std::abs(numeric) + 2e-3f) << what;
  st::Phase_Param_Code(1, slot, 1) = 0;
  st::N_Refined = 0;
}

TEST_F(Group_Strfac, AmplitudeDerivativesMatchCentralDifferences) {
  new_job();
  mode_phase(6);
  st::Phase_Param(1, 98, 1) = 0.4f;
  st::Phase_Param(1, 99, 1) = -0.3f;
  for (const sf::Real3& h : {sf::Real3{{1, 2, 3}}, sf::Real3{{2, 1, 1}}}) {
    const float s2 = stl2_of(h, {5.4f, 7.6f, 5.3f, 90, 90, 90});
    check_amplitude(6, 98, h, s2, "displacive 1");
    check_amplitude(6, 99, h, s2, "displacive 2");
  }
  // Jbt -6: magnetic and occupational amplitudes as well.
  st::Jbt(1) = -6;
  // The magnetic amplitude takes the slot after the two displacive ones (100) and the occupational
  // amplitude the next (101). Changing the number of amplitudes of one kind would therefore move
  // the slots used below.
  st::N_magnetic_amplitudes(1) = 1;
  st::N_magnetic_modes(1) = 1;
  st::Magnetic_Modes.resize(1, 1);
  st::Vector_Mode_Type mm;
  mm.Nm = 1;
  mm.Atm = plat::fixed("Fe2", 6);
  mm.Coeff = 0.8f;
  mm.V = plat::FVec<float, 3>{{0.1f, 0.05f, 0.12f}};
  st::Magnetic_Modes(1, 1) = mm;
  st::Phase_Param(1, 100, 1) = 1.5f;
  st::N_occupational_amplitudes(1) = 1;
  st::N_scalar_modes(1) = 1;
  st::Scalar_Modes.resize(1, 1);
  st::Scalar_Mode_Type om;
  om.No = 1;
  om.Atm = plat::fixed("Fe1", 6);
  om.Occ_funct = 0.2f;
  st::Scalar_Modes(1, 1) = om;
  st::Phase_Param(1, 101, 1) = 0.5f;
  // IHKL 1 tests the magnetic part alone and 2 the sum, so an error in the magnetic derivatives
  // cannot hide behind a larger nuclear part.
  for (int ihkl : {1, 2}) {
    st::IHKL(1, 1) = ihkl;
    const sf::Real3 h{{1, 2, 1}};
    const float s2 = stl2_of(h, {5.4f, 7.6f, 5.3f, 90, 90, 90});
    for (int slot : {98, 99, 100, 101}) check_amplitude(-6, slot, h, s2, "slot " + std::to_string(slot));
  }
}

// Two identical phases in two patterns must give the same amplitude derivative in pattern 2 as in
// pattern 1, although the modes are built once and phase 2 is handled in between.
TEST_F(Group_Strfac, TwoModePhasesKeepTheirAmplitudeDerivativesInTheSecondPattern) {
  new_job(50, 60, 2);
  mode_phase(6);
  // Repeats the set-up with two patterns so that the cell of pattern 2 is filled as well;
  // mode_phase fills pattern 1 alone.
  set_phase("546", {5.4f, 7.6f, 5.3f, 90, 90, 90}, 6, 1, 1.0f, 1, 2);
  set_atoms({{0.12f, 0.25f, 0.37f, 0.4f, 0.9f, {}, {}, 1, "Fe1"},
             {0.4f, 0.1f, 0.8f, 0.3f, 1.0f, {}, {}, 1, "Fe2"}}, 1, 0, 2);
  set_species(NUC, J0, 2);
  // Phase 2: a copy of phase 1 with atoms 3 and 4.
  st::Copy_Phase_Symmetry(1, 2);
  st::Phase_Space_Group(2) = st::Phase_Space_Group(1);
  st::Nph = 2;
  set_atoms({{0.12f, 0.25f, 0.37f, 0.4f, 0.9f, {}, {}, 1, "Fe1"},
             {0.4f, 0.1f, 0.8f, 0.3f, 1.0f, {}, {}, 1, "Fe2"}}, 2, 2, 2);
  st::Jbt(2) = 6;
  st::Nsym(2) = st::Nsym(1);
  st::Lattice_Factor(2) = 1.0f;
  st::Intensity_Factor(2) = 1;
  for (int p = 1; p <= 2; ++p)
    for (int i = 1; i <= 6; ++i) st::Pattern_Cell(i, 2, p) = st::Pattern_Cell(i, 1, 1);
  st::N_amplitudes(2) = 2;
  st::N_vector_modes(2) = 3;
  // The records are saved before the resize and written back to both columns, so the test does not
  // depend on whether resize keeps the old contents.
  std::vector<st::Vector_Mode_Type> keep;
  for (int r = 1; r <= 3; ++r) keep.push_back(st::Vector_Modes(r, 1));
  st::Vector_Modes.resize(3, 2);
  for (int r = 1; r <= 3; ++r)
    st::Vector_Modes(r, 1) = st::Vector_Modes(r, 2) = keep[static_cast<std::size_t>(r - 1)];
  for (int ph = 1; ph <= 2; ++ph) {
    st::Phase_Param(ph, 98, 1) = 0.4f;
    // Phase ph is tied to parameter ph, so its derivative is read from DERIV(ph) and the two
    // phases cannot be mistaken for each other.
    st::Phase_Param_Code(ph, 98, 1) = ph;
    st::Phase_Param_Mult(ph, 98, 1) = 1.0f;
  }
  st::N_Refined = 2;
  const sf::Real3 h{{1, 2, 3}};
  const float s2 = stl2_of(h, {5.4f, 7.6f, 5.3f, 90, 90, 90});
  // Cleared once, before the loops and not inside them: the calls for pattern 2 have to work with
  // what pattern 1 left behind.
  st::Clear_Phase_Moments_Ready();
  float f = 0;
  std::array<float, 2> first{};
  for (int p = 1; p <= 2; ++p)
    for (int ph = 1; ph <= 2; ++ph) {
      st::DERIV.fill(0.0f);
      // The atom offset 2 * (ph - 1) is 0 for phase 1 and 2 for phase 2, which selects atoms 3 and
      // 4.
      sf::StrFac_Mode_Models(p, 1, ph, st::Nsym(ph), 2, 2 * (ph - 1), 1, h, s2, f);
      if (p == 1) first[static_cast<std::size_t>(ph - 1)] = st::DERIV(ph);
      else EXPECT_FLOAT_EQ(st::DERIV(ph), first[static_cast<std::size_t>(ph - 1)]) << ph;
    }
  // Without this check, derivatives that are zero in both patterns would pass the comparison.
  EXPECT_NE(first[0], 0.0f);
}

TEST_F(Group_Strfac, AmplitudeNumbersOutsideTheirRangeStop) {
  new_job();
  mode_phase(6);
  // Only two amplitudes are declared, so 3 is the first number out of range.
  st::Vector_Modes(3, 1).Nm = 3;
  float f = 0;
  EXPECT_THROW(sf::StrFac_Mode_Models(1, 1, 1, st::Nsym(1), 2, 0, 1, sf::Real3{{1, 0, 0}}, 0.01f, f),
               Program_End);
  ASSERT_EQ(test_support::captured().stops.size(), 1u);
  EXPECT_EQ(test_support::captured().stops[0],
            " => Structure factor of phase 1: V_MODES record 3: Nm = 3 outside 1..2");
}

// ---- Displacive phases ----------------------------------------------------------------

void displacive_phase(const std::vector<std::array<float, 3>>& kv, int cen) {
  const std::array<float, 6> cell{5.4f, 7.6f, 5.3f, 90, 90, 90};
  ASSERT_TRUE(set_phase("546", cell, 15, cen));
  auto& g = st::Phase_Magnetic_Group(1);
  auto& sg = st::Phase_Space_Group(1);
  // Takes the first four operators of the magnetic group; the tests pass the same count, 4, to the
  // structure-factor calls.
  sg.Multiplicity = 4;
  sg.Ops.resize(4);
  for (int k = 1; k <= 4; ++k) sg.Ops(k) = g.Ops(k);
  st::Nsym(1) = 4;
  st::Cen(1) = cen;
  set_species(NUC, J0);
  st::Nvk(1) = static_cast<int>(kv.size());
  for (std::size_t q = 0; q < kv.size(); ++q)
    for (int i = 1; i <= 3; ++i) st::Kvec(i, static_cast<int>(q) + 1, 1) = kv[q][static_cast<std::size_t>(i - 1)];
}

// The second argument of the call after the phase is the number of vectors used. Vector 1 gives
// (2, 1, 3); adding vector 2 raises x to 4 because of 0.75, and y to 2 because 0.9995 is not
// accepted as a whole number.
TEST_F(Group_Strfac, SupercellsOfPropagationVectors) {
  new_job();
  displacive_phase({{0.5f, 0.0f, 1.0f / 3.0f}, {0.75f, 0.9995f, 0.0f}}, 1);
  plat::FVec<int, 3> n{};
  sf::Supercell_From_Kvectors(1, 1, n);
  EXPECT_EQ(n, (plat::FVec<int, 3>{{2, 1, 3}}));
  sf::Supercell_From_Kvectors(1, 2, n);
  EXPECT_EQ(n, (plat::FVec<int, 3>{{4, 2, 3}}));
  st::Kvec_Moment_Flag(2, 1) = 1;  // a magnetic vector does not enlarge the cell
  sf::Supercell_From_Kvectors(1, 2, n);
  EXPECT_EQ(n, (plat::FVec<int, 3>{{2, 1, 3}}));
  sf::Supercell_From_Kvectors(1, 0, n);
  EXPECT_EQ(n, (plat::FVec<int, 3>{{1, 1, 1}}));
  st::Kvec(1, 1, 1) = 300.5f;
  EXPECT_THROW(sf::Supercell_From_Kvectors(1, 1, n), Program_End);
}

TEST_F(Group_Strfac, DisplacivePhaseWithoutWavesIsTheCrystalStructureFactor) {
  new_job();
  displacive_phase({{0.0f, 1.0f, 0.0f}}, 1);
  set_atoms({{0.12f, 0.25f, 0.37f, 0.4f, 0.9f}, {0.4f, 0.1f, 0.8f, 0.3f, 1.0f}});
  st::Lattice_Factor(1) = 2.0f;
  st::Intensity_Factor(1) = 4;
  const sf::Real3 h{{1, 2, 3}};
  const float s2 = stl2_of(h, {5.4f, 7.6f, 5.3f, 90, 90, 90});
  float c = 0, d = 0;
  sf::StrFac_Crystal_Models(1, 1, 1, 4, 2, 0, 1, h, s2, c);
  // Both routines store A and B in the same place, so the crystal values are saved before the
  // displacive call replaces them.
  const float a = st::ASFA(1, 1), b = st::BSFA(1, 1);
  sf::StrFac_Displacive(1, 1, 1, 4, 2, 0, 1, h, s2, d);
  // The crystal result includes the lattice factor and the displacive one does not: with a factor
  // of 2, A and B differ by 2 and the intensity by 4.
  EXPECT_NEAR(d, c / 4.0f, 1e-4f * c);
  EXPECT_NEAR(st::ASFA(1, 1), a / 2.0f, 1e-4f);
  EXPECT_NEAR(st::BSFA(1, 1), b / 2.0f, 1e-4f);
}

// Wave w occupies the seven slots from 12 + 7w: 19 to 25 for wave 1 and 26 to 32 for wave 2. Nki
// is set to w, so waves of one atom must be added in ascending order.
void add_wave(int a, int w, int dep, int dvek, const std::array<float, 7>& v) {
  st::Nki(a) = w;
  st::Dep(w, a) = dep;
  st::Dvek(w, a) = dvek;
  for (int t = 0; t < 7; ++t) st::xl(12 + 7 * w + t, a) = v[static_cast<std::size_t>(t)];
}

TEST_F(Group_Strfac, DisplaciveDerivativesMatchCentralDifferences) {
  for (int cen : {1, 2}) {
    new_job();
    displacive_phase({{0.5f, 0.0f, 1.0f / 3.0f}}, cen);
    set_atoms({{0.12f, 0.25f, 0.37f, 0.4f, 0.9f}, {0.4f, 0.1f, 0.8f, 0.3f, 1.0f}});
    st::DepMat(1) = 1;
    for (int s = 1; s <= 4; ++s) {
      st::Disp_Rot_Index(1, 1, s) = s == 1 ? 1 : (s == 2 ? 2 : (s == 3 ? 3 : 4));
      st::Disp_Rot_Phase(1, 1, s) = 0.05f * s;
    }
    add_wave(1, 1, 1, 1, {0.05f, 0.02f, -0.03f, 0.01f, 0.04f, 0.02f, 0.1f});
    add_wave(1, 2, 1, 1, {0.01f, -0.02f, 0.03f, 0.02f, 0.0f, -0.01f, 0.3f});
    st::N_t(1) = 3;  // betas and wave slots counted once
    st::xl(13, 1) = 0.003f;
    st::xl(16, 1) = 0.0005f;
    // This is the satellite (1, 2, 1) + k with k = (1/2, 0, 1/3).
    const sf::Real3 h{{1.5f, 2.0f, 1.0f + 1.0f / 3.0f}};
    const float s2 = stl2_of(h, {5.4f, 7.6f, 5.3f, 90, 90, 90});
    auto f = [&] {
      float v = 0;
      sf::StrFac_Displacive(1, 1, 1, 4, 2, 0, cen, h, s2, v);
      return v;
    };
    // Covers all seven slots of wave 1 and the first and last of wave 2. Betas take a smaller
    // step, 1e-4, as their values here are 0.003 and 0.0005.
    for (int slot : {1, 2, 3, 4, 5, 13, 16, 19, 20, 21, 22, 23, 24, 25, 26, 32})
      check_derivative(1, slot, 1.0f, f, "Cen " + std::to_string(cen) + " slot " + std::to_string(slot),
                       slot >= 13 && slot <= 18 ? 1e-4f : 1e-3f);
    check_derivative(2, 1, -1.0f, f, "atom 2 x");
  }
}

TEST_F(Group_Strfac, WaveIndicesOutsideTheirTablesStop) {
  new_job();
  displacive_phase({{0.5f, 0.0f, 0.0f}}, 1);
  set_atoms({{0.12f, 0.25f, 0.37f, 0.4f, 0.9f, {}, {}, 1, "Ti1"}});
  st::DepMat(1) = 1;
  for (int s = 1; s <= 4; ++s) st::Disp_Rot_Index(1, 1, s) = 1;
  // The wave asks for matrix set 2 while DepMat declares one; the remaining indices are in range,
  // so the stop must name Dep.
  add_wave(1, 1, 2, 1, {0.05f, 0, 0, 0, 0, 0, 0});
  float f = 0;
  EXPECT_THROW(sf::StrFac_Displacive(1, 1, 1, 4, 1, 0, 1, sf::Real3{{1, 0, 0}}, 0.01f, f),
               Program_End);
  ASSERT_FALSE(test_support::captured().stops.empty());
  EXPECT_EQ(test_support::captured().stops.back(),
            " => Structure factor of phase 1: atom Ti1, wave 1: Dep = 2 outside 1..1");
}

TEST_F(Group_Strfac, WaveDisplacementOfOneCell) {
  new_job();
  displacive_phase({{0.5f, 0.0f, 0.25f}}, 1);
  set_atoms({{0.1f, 0.2f, 0.3f}});
  st::DepMat(1) = 1;
  st::Disp_Rot_Index(1, 1, 2) = -1;
  add_wave(1, 1, 1, 1, {0.54f, 0.0f, 0.0f, 0.0f, 0.0f, 0.53f, 0.0f});
  sf::Real3 u{};
  // theta = 0.5 + 0.25 = 0.75 in cell (1, 0, 1): cos 0, sin -1.
  sf::Atom_Wave_Displacement(u, 1, 1, 1, 1, 0, 1);
  // The first three wave values go with the cosine and the next three with the sine, and each is
  // divided by its cell edge: x is 0.54 * 0 / 5.4 = 0 and z is 0.53 * (-1) / 5.3 = -0.1.
  EXPECT_NEAR(u(1), 0.0f, 1e-6f);
  EXPECT_NEAR(u(3), -0.1f, 1e-6f);
  sf::Atom_Wave_Displacement(u, 1, 1, 2, 0, 0, 0);  // -identity, theta 0
  // With theta 0 the cosine is 1 and the sine 0, so x is 0.54 / 5.4 = 0.1, and the index -1 of
  // operator 2 reverses its sign.
  EXPECT_NEAR(u(1), -0.1f, 1e-6f);
  EXPECT_NEAR(u(3), 0.0f, 1e-6f);
}

}  // namespace

}  // namespace group_strfac_test
