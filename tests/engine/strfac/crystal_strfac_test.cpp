// The crystal structure factor: derivatives against central differences,
// the operator range of an atom, the partial structure factor, the
// single-crystal squared modulus, electrons, empty phases and centric
// phase angles.  The values over whole space groups are checked against
// cctbx by oracle_strfac.py.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "engine/state/integrated_tables.h"
#include "engine/strfac/crystal_strfac.h"
#include "engine/strfac/strfac_fixture.h"
#include "support/message_capture.h"

namespace {

namespace st = engine::state;
using namespace strfac_test;
using Vec3 = plat::FVec<float, 3>;

// Symmetry, atom count and centring are read from the shared state at each call, so a test that
// changes an atom, a code or Nat sees the effect on its next call. Besides the returned value, a
// call can leave new ASFA, BSFA and DERIV values behind.
float fsq_of(const Vec3& h, float stl2, int iref = 1) {
  float fsq = 0.0f;
  engine::strfac::StrFac_Crystal_Models(1, iref, 1, st::Nsym(1), st::Nat(1), 0, st::Cen(1), h,
                                        stl2, fsq);
  return fsq;
}

// Runs fsq_of only for the ASFA and BSFA it leaves, then divides out the lattice factor. Irf must
// not be 3 here: those two are then inputs, and this would return them instead of the sum over
// atoms.
std::complex<double> f_of(const Vec3& h, float stl2) {
  fsq_of(h, stl2);
  return {st::ASFA(1, 1) / st::Lattice_Factor(1), st::BSFA(1, 1) / st::Lattice_Factor(1)};
}

// Returns 1/(4 d^2) from the reciprocal metric, so set_phase must come first. For 5, 6, 7 with
// right angles and h = 123: (1/25 + 4/36 + 9/49) / 4 = 0.0837.
float stl2_of(const Vec3& h) {
  const auto& gr = st::Phase_Cell_Record(1).GR;
  float s = 0.0f;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) s += h(i) * gr(i, j) * h(j);
  return s / 4.0f;
}

Species oxygen() {
  Species s;
  // Four amplitude and exponent pairs, then the constant at index 8; amplitudes and constant add
  // up to 7.9994 at s = 0.
  s.coef = {3.0485f, 13.2771f, 2.2868f, 5.7011f, 1.5463f, 0.3239f, 0.867f, 32.9089f, 0.2508f, 8.0f, 8.0f};
  s.fp = 0.05f;
  s.fpp = 0.03f;
  return s;
}
Species iron() {
  Species s;
  s.coef = {11.7695f, 4.7611f, 7.3573f, 0.3072f, 3.5222f, 15.3535f, 2.3045f, 76.8805f, 1.0369f, 26.0f, 26.0f};
  s.fp = -1.1f;
  // Large enough to make F(h) and F(-h) clearly differ in a non-centrosymmetric phase, which the
  // Friedel test relies on.
  s.fpp = 3.2f;
  return s;
}

class Crystal_StrFac : public ::testing::Test {
 protected:
  void SetUp() override { test_support::clear_captured(); }
  // Releases the job that the test body made with new_job; the fixture makes none itself.
  void TearDown() override { test_support::release_test_job(); }
};

// A phase with two species atoms and one multipolar atom, every structural
// slot refined.
void derivative_phase(const char* hall) {
  new_job(20, 200);
  ASSERT_TRUE(set_phase(hall, {5.3f, 6.1f, 7.2f, 90.0f, 101.0f, 90.0f}, 0));
  set_species({iron(), oxygen()});
  Atom fe{0.13f, 0.21f, 0.34f, 0.5f, 0.8f, {0.004f, 0.003f, 0.002f, 0.0005f, -0.0003f, 0.0004f}, 1};
  Atom o{0.41f, 0.07f, 0.77f, 0.9f, 1.0f, {0.006f, 0.004f, 0.003f, 0.001f, 0.0004f, -0.0002f}, 2};
  Atom m{0.62f, 0.33f, 0.18f, 0.7f, 0.6f, {0.005f, 0.002f, 0.004f, -0.0007f, 0.0006f, 0.0003f}, -2,
         "SASH"};
  fe.nt = o.nt = m.nt = 2;
  set_atoms({fe, o, m});
  // Links atom 3 to record 1 of Sash_Table, which is filled next.
  st::Spc(3) = 1;
  auto& rec = st::Sash_Table(1);
  rec.Type = "ylmp";
  const int terms[12][3] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}, {2, 0, 1}, {2, 1, 1},
                            {2, 1, 0}, {2, 2, 1}, {2, 2, 0}, {3, 0, 1}, {3, 2, 1}, {4, 4, 0}};
  rec.Count = 12;
  for (int k = 0; k < 12; ++k)
    for (int i = 0; i < 3; ++i) rec.Terms(i + 1, k + 1) = terms[k][i];
  const float axes[3][3] = {{0.8f, 0.6f, 0.0f}, {-0.6f, 0.8f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rec.Axes(i + 1, j + 1) = axes[i][j];
  st::xl(19, 3) = 0.45f;
  st::xl(20, 3) = 1.1f;
  // Term k has its coefficient in slot 20 + k, from 0.83 in slot 21 down to 0.06 in slot 32, so no
  // term drops out through a zero coefficient.
  for (int k = 1; k <= 12; ++k) st::xl(20 + k, 3) = 0.9f - 0.07f * static_cast<float>(k);
  int n = 0;
  // Numbers the parameters without sharing, so each DERIV entry belongs to one slot. Atoms 1 and 2
  // get 11 codes each (slots 1 to 5 and 13 to 18), atom 3 gets 25 with slots 19 to 32, in all 47.
  for (int a = 1; a <= 3; ++a) {
    const int top = a == 3 ? 32 : 18;
    for (int p = 1; p <= top; ++p) {
      if (p >= 6 && p <= 12) continue;
      st::Xl_Code(p, a) = ++n;
      st::Xl_Mult(p, a) = 1.0f;
    }
  }
  st::N_Refined = n;
  // While this flag is true no structural derivative is added, and DERIV would stay 0.
  st::No_Structural_Codes(1) = false;
}

void check_derivatives(const char* hall) {
  derivative_phase(hall);
  for (const Vec3 h : {Vec3{{1, 2, 3}}, Vec3{{-2, 1, 4}}, Vec3{{3, -1, 2}}}) {
    const float s2 = stl2_of(h);
    st::DERIV.fill(0.0f);
    const float base = fsq_of(h, s2);
    // Copied before any slot is shifted, because the fsq_of calls below go on adding to DERIV.
    const std::vector<float> deriv(st::DERIV.data(), st::DERIV.data() + st::N_Refined);
    // The tolerance scales with base, so a nearly absent reflection would test nothing.
    ASSERT_GT(base, 1.0f);
    for (int a = 1; a <= 3; ++a) {
      for (int p = 1; p <= 64; ++p) {
        const int n = st::Xl_Code(p, a);
        if (n == 0) continue;
        const float v = st::xl(p, a);
        // Coordinates and betas are multiplied by indices or their products, so they need a small
        // step: 2e-4 in x at h = 3 already turns the phase by 0.0038 rad. Slot 4 acts more weakly
        // and takes a larger one.
        const float step = p <= 3 ? 2e-4f : p == 4 ? 1e-2f : p >= 13 && p <= 18 ? 2e-4f : 1e-3f;
        st::xl(p, a) = v + step;
        const double up = fsq_of(h, s2);
        st::xl(p, a) = v - step;
        const double down = fsq_of(h, s2);
        // Puts back the saved value itself; adding the step again could leave a rounding error for
        // the next slot.
        st::xl(p, a) = v;
        const double num = (up - down) / (2.0 * step);
        const double ana = deriv[static_cast<std::size_t>(n - 1)];
        // The second term covers float rounding: an error of about 6e-8 base in a value, divided
        // by the 4e-4 between the two points, gives 1.5e-4 base even where the derivative is 0.
        EXPECT_NEAR(ana, num, 0.01 * std::abs(num) + 2e-4 * base)
            << hall << " h " << h(1) << h(2) << h(3) << " atom " << a << " slot " << p;
      }
    }
  }
}

TEST_F(Crystal_StrFac, DerivativesMatchCentralDifferencesAcentric) { check_derivatives("P 2yb"); }

TEST_F(Crystal_StrFac, DerivativesMatchCentralDifferencesCentric) {
  check_derivatives("-P 2ybc");
  // Confirms that the symbol really led to the centric case.
  EXPECT_EQ(st::Cen(1), 2);
}

TEST_F(Crystal_StrFac, MultiplierTimesSlotDerivativeAddedToDeriv) {
  derivative_phase("P 2yb");
  const Vec3 h{{1, 2, 3}};
  const float s2 = stl2_of(h);
  st::DERIV.fill(0.0f);
  fsq_of(h, s2);
  const float dx = st::DERIV(st::Xl_Code(1, 1)), dy = st::DERIV(st::Xl_Code(2, 1));
  ASSERT_NE(dx, 0.0f);
  ASSERT_NE(dy, 0.0f);
  // The multipliers were 1 until now, so dx and dy are the plain slot derivatives.
  st::Xl_Mult(1, 1) = -0.5f;
  st::Xl_Mult(2, 1) = 0.0f;
  st::DERIV.fill(0.0f);
  st::DERIV(st::Xl_Code(2, 1)) = 10.0f;  // the routine adds, never clears
  fsq_of(h, s2);
  EXPECT_FLOAT_EQ(st::DERIV(st::Xl_Code(1, 1)), -0.5f * dx);
  EXPECT_FLOAT_EQ(st::DERIV(st::Xl_Code(2, 1)), 10.0f);
  // No derivative in a global search or without structural codes.
  for (int mode = 0; mode < 2; ++mode) {
    // Each pass sets one of the two conditions and clears the other, so each must suppress the
    // derivatives alone. The multiplier of this slot is still -0.5, so it is not what makes the
    // result 0.
    st::Cry = mode == 0 ? 2 : 0;
    st::No_Structural_Codes(1) = mode == 1;
    st::DERIV.fill(0.0f);
    fsq_of(h, s2);
    EXPECT_EQ(st::DERIV(st::Xl_Code(1, 1)), 0.0f);
  }
}

TEST_F(Crystal_StrFac, OperatorRangeStartsWithTheIdentity) {
  new_job();
  ASSERT_TRUE(set_phase("P 4 2", {5.0f, 5.0f, 7.0f, 90.0f, 90.0f, 90.0f}, 0));
  ASSERT_GE(st::Nsym(1), 5);
  set_species({iron()});
  const float x = 0.12f, y = 0.31f, z = 0.27f;
  Atom a{x, y, z, 0.3f, 1.0f, {0.003f, 0.003f, 0.002f, 0.0f, 0.0f, 0.0f}, 1};
  // In and Fin of 3 and 5 select operators 1, 4 and 5: the identity stands in for the first of the
  // range, and operator 3 is not applied.
  a.in = 3;
  a.fin = 5;
  set_atoms({a});
  const Vec3 h{{1, 2, 3}};
  const float s2 = stl2_of(h);
  const std::complex<double> ranged = f_of(h, s2);
  // The same as three atoms at the images under operators 1, 4 and 5, each
  // summed over the identity alone.
  std::vector<Atom> images;
  for (int k : {1, 4, 5}) {
    const auto& op = st::Phase_Space_Group(1).Ops(k);
    Atom im = a;
    const float p[3] = {x, y, z};
    float q[3];
    for (int i = 1; i <= 3; ++i)
      q[i - 1] = op.Rot(i, 1) * p[0] + op.Rot(i, 2) * p[1] + op.Rot(i, 3) * p[2] + op.Tr(i);
    im.x = q[0];
    im.y = q[1];
    im.z = q[2];
    im.beta = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    im.in = 1;
    im.fin = 1;
    images.push_back(im);
  }
  // Betas of a tetragonal site are the same in every image here.
  for (auto& im : images) im.beta = a.beta;
  set_atoms(images);
  const std::complex<double> sum = f_of(h, s2);
  EXPECT_NEAR(ranged.real(), sum.real(), 1e-4 * std::abs(sum) + 1e-5);
  EXPECT_NEAR(ranged.imag(), sum.imag(), 1e-4 * std::abs(sum) + 1e-5);
  // An empty range (In above Fin) contributes nothing.
  a.in = 5;
  a.fin = 3;
  set_atoms({a});
  // Exactly 0 means that the identity is left out as well.
  EXPECT_EQ(fsq_of(h, s2), 0.0f);
}

TEST_F(Crystal_StrFac, PartialAndSingleCrystalModes) {
  new_job();
  ASSERT_TRUE(set_phase("P 2ac 2ab", {5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f}, 0));
  set_species({iron(), oxygen()});
  set_atoms({Atom{0.1f, 0.2f, 0.3f, 0.4f, 1.0f, {}, 1}, Atom{0.35f, 0.15f, 0.6f, 0.8f, 1.0f, {}, 2}});
  const Vec3 h{{1, 2, 3}}, mh{{-1, -2, -3}};
  const float s2 = stl2_of(h);
  const double f2m = st::Intensity_Factor(1), fm = st::Lattice_Factor(1);
  // Each call overwrites ASFA and BSFA, so f_of must read them before the other index is computed.
  const std::complex<double> fp = f_of(h, s2), fn = f_of(mh, s2);
  const float mean = fsq_of(h, s2);
  EXPECT_NEAR(mean, f2m * 0.5 * (std::norm(fp) + std::norm(fn)), 1e-5 * mean);
  ASSERT_GT(std::abs(std::norm(fp) - std::norm(fn)), 1e-3 * std::norm(fp));  // f'' breaks Friedel

  // Irf 4 with |iPow| 1: |F(h)|^2 alone; with iPow 2 the mean.
  st::Irf(1, 1) = 4;
  st::iPow(1, 1) = -1;
  EXPECT_NEAR(fsq_of(h, s2), f2m * std::norm(fp), 1e-5 * mean);
  st::iPow(1, 1) = 2;
  EXPECT_NEAR(fsq_of(h, s2), mean, 1e-5 * mean);

  // Irf 3: ASFA and BSFA are read, not written, and the partial structure
  // factor / F_Mult is added to F(h), its conjugate to F(-h).
  st::Irf(1, 1) = 3;
  st::ASFA(1, 1) = 12.5f;
  st::BSFA(1, 1) = -4.0f;
  const std::complex<double> part(12.5 / fm, -4.0 / fm);
  const float fsq = fsq_of(h, s2);
  EXPECT_EQ(st::ASFA(1, 1), 12.5f);
  EXPECT_EQ(st::BSFA(1, 1), -4.0f);
  EXPECT_NEAR(fsq, f2m * 0.5 * (std::norm(fp + part) + std::norm(fn + std::conj(part))), 1e-5 * fsq);
  // Without anomalous scattering F(-h) is the conjugate of F(h), and so is
  // the sum with the part: the Friedel mean is |F(h) + part|^2 itself.
  Species fe0 = iron(), o0 = oxygen();
  fe0.fpp = o0.fpp = 0.0f;
  set_species({fe0, o0});
  // Back to 0 so that f_of returns the sum over atoms; it overwrites ASFA and BSFA, which is why
  // the part is stored again below.
  st::Irf(1, 1) = 0;
  const std::complex<double> atoms = f_of(h, s2);
  st::Irf(1, 1) = 3;
  st::ASFA(1, 1) = 12.5f;
  st::BSFA(1, 1) = -4.0f;
  const double whole = f2m * std::norm(atoms + part);
  EXPECT_NEAR(fsq_of(h, s2), whole, 1e-5 * whole);

  // No atoms: 0, or the partial structure factor alone.
  st::Nat(1) = 0;
  // ASFA and BSFA still hold the part, so the expected value is f2m (12.5^2 + 4^2) / fm^2 = 172.25
  // f2m / fm^2.
  EXPECT_NEAR(fsq_of(h, s2), f2m * std::norm(part), 1e-4);
  st::Irf(1, 1) = 0;
  EXPECT_EQ(fsq_of(h, s2), 0.0f);
}

TEST_F(Crystal_StrFac, CentricPhaseAngleIsZeroOrPi) {
  new_job();
  ASSERT_TRUE(set_phase("-P 2ybc", {5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f}, 1));
  Species b;
  b.fp = 5.8f;  // a neutron length
  set_species({b});
  set_atoms({Atom{0.1f, 0.2f, 0.3f, 0.4f, 1.0f, {}, 1}, Atom{0.37f, 0.11f, 0.64f, 0.4f, 1.0f, {}, 1}});
  st::Fou(1) = 1;
  int pi_seen = 0;
  for (int h = 1; h <= 12; ++h) {
    // Integer division and remainder vary the first two indices: h = 7 gives 2 2 2 and h = 11
    // gives 1 3 2.
    const Vec3 v{{static_cast<float>(h % 5), static_cast<float>(h / 3), 2.0f}};
    fsq_of(v, stl2_of(v));
    EXPECT_EQ(st::BSFA(1, 1), 0.0f);
    const float ph = st::PHASEN(1, 1);
    EXPECT_TRUE(ph == 0.0f || std::abs(ph - 3.14159265f) < 1e-6f) << ph;
    pi_seen += ph != 0.0f;
    // The sign of ASFA decides the angle: negative goes with pi, while zero or positive goes with
    // 0.
    EXPECT_EQ(st::ASFA(1, 1) < 0.0f, ph != 0.0f);
  }
  // Without a negative ASFA among the twelve reflections, the pi case would pass untested.
  EXPECT_GT(pi_seen, 0);
}

TEST_F(Crystal_StrFac, ElectronsUseMottBethe) {
  new_job();
  ASSERT_TRUE(set_phase("P 1", {4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f}, 4));
  set_species({oxygen()});
  // Set after set_species, which brings in 0.03; with f'' at 0 the amplitude is real and its
  // square is fe * fe.
  st::SCAT_FPP(1, 1) = 0.0f;
  // At the origin with B = 0 and full occupancy, phase and thermal factors are 1, leaving the
  // scattering factor alone.
  set_atoms({Atom{0.0f, 0.0f, 0.0f, 0.0f, 1.0f, {}, 1}});
  const Vec3 h{{1, 1, 1}};
  const float s2 = stl2_of(h);
  const auto& c = oxygen().coef;
  // Starts from the constant plus f' = 0.05. Here s2 = 0.0326, f comes to about 6.01 and fe to
  // about 1.47.
  double f = c[8] + 0.05;
  for (int i = 0; i < 4; ++i) f += c[2 * i] * std::exp(-c[2 * i + 1] * s2);
  const double fe = 0.023934 * (8.0 - f) / s2;
  EXPECT_NEAR(fsq_of(h, s2), fe * fe, 1e-5 * fe * fe);
}

TEST_F(Crystal_StrFac, TabulatedSpeciesTakesTheTableEnds) {
  new_job();
  ASSERT_TRUE(set_phase("P 1", {4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f}, 0));
  set_species({Species{}});
  // The negative count makes the species use the table filled below instead of coefficients.
  st::Nsc(1) = -1;
  st::SCAT_NPTS(1, 1) = 2;
  st::SCAT_S(1, 1, 1) = 100.0f;
  st::SCAT_S(2, 1, 1) = 300.0f;
  st::SCAT_VALUES(1, 1, 1) = 6.0f;
  st::SCAT_VALUES(2, 1, 1) = 2.0f;
  st::SCAT_FP(1, 1) = 0.5f;
  set_atoms({Atom{0.0f, 0.0f, 0.0f, 0.0f, 1.0f, {}, 1}});
  // R* = 2000 sqrt(stl2): 1000/d.
  const struct { float rstar, f; } cases[] = {{50.0f, 6.5f}, {200.0f, 4.5f}, {500.0f, 2.5f}};
  for (const auto& cs : cases) {
    const float s2 = (cs.rstar / 2000.0f) * (cs.rstar / 2000.0f);
    // The index need not match s2: for this atom at the origin with B = 0 only s2 affects the
    // result.
    EXPECT_NEAR(fsq_of(Vec3{{1, 0, 0}}, s2), cs.f * cs.f, 1e-4f) << cs.rstar;
  }
}

}  // namespace
