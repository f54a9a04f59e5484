// Magnetic form-factor models: the values at Q = 0 and along an axis worked
// by hand, the phase reduction, the zero orbital, the dispatchers' rules and
// every derivative against a central difference of the value.  The Fourier
// transforms of the model densities and the radial integrals are checked
// against scipy by oracle_magnetic_form_factors.py.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/scattering_store.h"
#include "engine/strfac/magnetic_form_factors.h"
#include "platform/ftext.h"
#include "support/message_capture.h"
#include "engine/strfac/strfac_fixture.h"

// The names of this file, apart from those of the tests compiled with it.
namespace magnetic_form_factors_test {

namespace {

namespace st = engine::state;
namespace sf = engine::strfac;
using Derivs = sf::Atom_Slot_Derivatives;
using Vec3 = plat::FVec<float, 3>;

constexpr float MAG = 0.269542f;
constexpr float FOUR_PI = 12.566371f;

class Magnetic_Form_Factors : public ::testing::Test {
 protected:
  void SetUp() override {
    strfac_test::new_job();
    test_support::clear_captured();
  }

  // Atom 1 with the model typ, its record's exponents and the slots from 19
  // on; every slot refined.
  static void model(const std::string& typ, std::array<int, 6> e, const std::vector<float>& slots) {
    st::Typ(1) = plat::fixed(typ, st::ATOM_TYPE_LENGTH);
    st::Mag_FF_Count = 1;
    st::Spc(1) = 1;
    for (int i = 1; i <= 6; ++i) st::Mag_FF_Model(1).Exponents(i) = e[static_cast<std::size_t>(i - 1)];
    for (int s = 19; s <= st::ATOM_SLOTS; ++s) {
      st::xl(s, 1) = 0.0f;
      st::Xl_Code(s, 1) = 100 + s;
    }
    for (std::size_t i = 0; i < slots.size(); ++i) st::xl(19 + static_cast<int>(i), 1) = slots[i];
  }

  // Species entry 1 of pattern 1 as the magnetic species of atom 1, with the
  // fits of <j0>, <j2>, <j4>, <j6>.
  static void species(const std::array<float, 28>& fits) {
    for (int i = 1; i <= 28; ++i) st::SCAT_VALUES(i, 1, 1) = fits[static_cast<std::size_t>(i - 1)];
    st::ATOM_SPECIES(2, 1, 1) = -1;
  }

  static std::array<float, 2> value(float x, const Vec3& u) {
    float re = 0.0f, im = 0.0f;
    sf::Magnetic_Form_Factor_Derivs(1, 1, x, u, re, im);
    return {re, im};
  }
};

// Fits of a species: <j0> A..D = 0.4, 14, 0.5, 5, 0.1, 2, 0.02; <j2>, <j4>,
// <j6> with their own values.
constexpr std::array<float, 28> FITS = {0.4f, 14.0f, 0.5f, 5.0f,  0.1f, 2.0f, 0.02f,  // j0
                                        1.2f, 12.0f, 2.0f, 4.0f,  0.6f, 1.5f, 0.01f,  // j2
                                        0.8f, 10.0f, 1.1f, 3.0f,  0.3f, 1.2f, 0.005f,  // j4
                                        0.5f, 9.0f,  0.7f, 2.5f,  0.2f, 1.0f, 0.002f};  // j6

float fit(int i, float x) {
  const float* c = &FITS[static_cast<std::size_t>(7 * i)];
  return c[0] * std::exp(-c[1] * x) + c[2] * std::exp(-c[3] * x) + c[4] * std::exp(-c[5] * x) + c[6];
}

// ---- Values worked by hand -------------------------------------------------------------

TEST_F(Magnetic_Form_Factors, SingleOrbitalsAtZeroQGiveOccTimesJ0) {
  species(FITS);
  const float j0_tab = 0.4f + 0.5f + 0.1f + 0.02f;
  const Vec3 u{{0.3f, -0.4f, 0.8f}};
  struct Case {
    std::string typ;
    int radial_model;
    float j0;
  };
  // Tabulated (0 to l), Slater (negative) and hydrogen-like (above l): the
  // Slater and hydrogen-like <j0> are 1 at Q = 0.
  const std::vector<Case> cases = {{"DIPO", 0, j0_tab}, {"DIPO", 1, j0_tab}, {"DIPO", -2, 1.0f},
                                   {"DIPO", 2, 1.0f},   {"QUAD", 2, j0_tab}, {"QUAD", -3, 1.0f},
                                   {"QUAD", 3, 1.0f},   {"HXAP", 3, j0_tab}, {"HXAP", -4, 1.0f},
                                   {"HXAP", 5, 1.0f}};
  for (const Case& c : cases) {
    std::vector<float> slots(15, 0.0f);
    slots[0] = 0.8f;  // Occ
    for (int s = 20; s <= 33; ++s) slots[static_cast<std::size_t>(s - 19)] = 0.1f * static_cast<float>(s - 17);
    const int l = c.typ == "DIPO" ? 1 : c.typ == "QUAD" ? 2 : 3;
    slots[static_cast<std::size_t>(4 * l + 2)] = 3.5f;  // Zeff
    model(c.typ, {0, c.radial_model, 0, 0, 0, 0}, slots);
    const auto f = value(0.0f, u);
    EXPECT_NEAR(f[0], MAG * 0.8f * c.j0, 2e-6f) << c.typ << " " << c.radial_model;
    EXPECT_EQ(f[1], 0.0f);
  }
}

TEST_F(Magnetic_Form_Factors, DipoleAlongItsAxisIsJ0MinusTwoJ2) {
  species(FITS);
  const float x = 0.04f;
  const float j0 = fit(0, x), j2 = x * fit(1, x);
  for (const float scale : {1.0f, 2.0f}) {
    model("DIPO", {0, 0, 0, 0, 0, 0}, {0.7f, 0.0f, 0.0f, 0.0f, scale, 0.0f, 0.0f});
    const auto f = value(x, {{0.0f, 0.0f, 1.0f}});
    EXPECT_NEAR(f[0], MAG * 0.7f * (j0 - 2.0f * j2), 2e-6f);
  }
  // Only the direction of the coefficient vector matters.
  model("DIPO", {0, 3, 0, 0, 0, 0}, {0.7f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f});
  const auto f2 = value(x, {{0.2f, 0.5f, 0.6f}});
  model("DIPO", {0, 3, 0, 0, 0, 0}, {0.7f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f});
  const auto f1 = value(x, {{0.2f, 0.5f, 0.6f}});
  EXPECT_FLOAT_EQ(f1[0], f2[0]);
}

TEST_F(Magnetic_Form_Factors, GauntSamples) {
  // G(22+, 22+, 44+), G(20, 20, 40), G(30, 30, 60), and the p-orbital
  // constants of the dipole density (off-diagonal pairs count twice).
  EXPECT_NEAR(sf::Orbital_Gaunt_Coefficient(2, 1, 1, 4, 4, 1), 0.2384136f, 3e-7f);
  EXPECT_NEAR(sf::Orbital_Gaunt_Coefficient(2, 5, 5, 4, 0, 1), 0.2417955f, 3e-7f);
  EXPECT_NEAR(sf::Orbital_Gaunt_Coefficient(3, 7, 7, 6, 0, 1), 0.2370879f, 3e-7f);
  EXPECT_NEAR(sf::Orbital_Gaunt_Coefficient(1, 1, 1, 2, 2, 1), 0.2185097f, 3e-7f);
  EXPECT_NEAR(2.0f * sf::Orbital_Gaunt_Coefficient(1, 1, 2, 2, 2, -1), 0.4370194f, 3e-7f);
  EXPECT_NEAR(sf::Orbital_Gaunt_Coefficient(1, 3, 3, 2, 0, 1), 0.2523133f, 3e-7f);
  EXPECT_NEAR(sf::Orbital_Gaunt_Coefficient(1, 1, 1, 2, 0, 1), -0.12615664f, 3e-7f);
  EXPECT_EQ(sf::Orbital_Gaunt_Coefficient(4, 1, 1, 2, 0, 1), 0.0f);
  EXPECT_EQ(sf::Orbital_Gaunt_Coefficient(1, 1, 1, 4, 0, 1), 0.0f);
}

TEST_F(Magnetic_Form_Factors, PhasesAreReducedAndStoredBack) {
  model("DIPO", {0, -2, 0, 0, 0, 0}, {1.0f, 0.5f, 0.5f, 370.0f, 0.5f, -370.0f, 3.0f});
  const auto f = value(0.02f, {{0.1f, 0.2f, 0.9f}});
  EXPECT_FLOAT_EQ(st::xl(22, 1), 10.0f);
  EXPECT_FLOAT_EQ(st::xl(24, 1), -10.0f);
  const auto again = value(0.02f, {{0.1f, 0.2f, 0.9f}});
  EXPECT_FLOAT_EQ(f[0], again[0]);
  model("DISP", {2, 2, -1, 0, 0, 0}, {1.0f, 0.5f, 0.5f, -400.0f, 0.5f, 725.0f, 0.5f, 370.0f, 3.0f, 4.0f});
  value(0.02f, {{0.1f, 0.2f, 0.9f}});
  EXPECT_FLOAT_EQ(st::xl(22, 1), -40.0f);
  EXPECT_FLOAT_EQ(st::xl(24, 1), 5.0f);
  EXPECT_FLOAT_EQ(st::xl(26, 1), 10.0f);
}

TEST_F(Magnetic_Form_Factors, ZeroOrbitalReportsAndReturnsZeros) {
  for (const std::string typ : {"DIPO", "QUAD", "HXAP", "DISP"}) {
    test_support::clear_captured();
    model(typ, {2, 3, -1, 0, 0, 0}, {1.0f, 0.0f, 1.0e-6f, 40.0f, 0.0f, 380.0f});
    Derivs dre, dim;
    for (int s = 1; s <= st::ATOM_SLOTS; ++s) dre(s) = dim(s) = 5.0f;
    float re = 3.0f, im = 3.0f;
    const Vec3 u{{0.0f, 0.0f, 1.0f}};
    if (typ == "DIPO")
      sf::Dipole_Form_Factor(1, 1, 0.03f, u, re, im, &dre, &dim);
    else if (typ == "QUAD")
      sf::Quadrupole_Form_Factor(1, 1, 0.03f, u, re, im, &dre, &dim);
    else if (typ == "HXAP")
      sf::Hexapole_Form_Factor(1, 1, 0.03f, u, re, im, &dre, &dim);
    else
      sf::Sp_Hybrid_Form_Factor(1, 0.03f, u, re, im, &dre, &dim);
    EXPECT_EQ(re, 0.0f) << typ;
    EXPECT_EQ(im, 0.0f) << typ;
    EXPECT_EQ(dre, Derivs{}) << typ;
    EXPECT_EQ(dim, Derivs{}) << typ;
    EXPECT_FLOAT_EQ(st::xl(24, 1), 20.0f) << typ;  // reduced before the check
    const auto& calls = test_support::captured().library;
    ASSERT_EQ(calls.size(), 1u) << typ;
    EXPECT_EQ(calls[0].routine, "Show_Error_Message");
    EXPECT_EQ(calls[0].text, "Zero norm of an orbital, nothing is calculated");
    EXPECT_EQ(calls[0].unit, 6);
    EXPECT_FALSE(calls[0].name.has_value());
    EXPECT_FALSE(calls[0].stop);
  }
}

TEST_F(Magnetic_Form_Factors, RadialModelRanges) {
  species(FITS);
  const float x = 0.05f;
  // Radial model l takes the tabulated integrals, l + 1 the hydrogen-like
  // function: along z the (0, 0, 1) dipole is Occ (J0 - 2 J2).
  model("DIPO", {0, 1, 0, 0, 0, 0}, {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 3.0f});
  EXPECT_NEAR(value(x, {{0, 0, 1}})[0], MAG * (fit(0, x) - 2.0f * x * fit(1, x)), 2e-6f);
  model("DIPO", {0, 2, 0, 0, 0, 0}, {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 3.0f});
  plat::FVec<float, 2> j, dj;
  sf::Radial_Function(2, 1, 2, 3.0f, FOUR_PI * std::sqrt(x), j, dj);
  EXPECT_NEAR(value(x, {{0, 0, 1}})[0], MAG * (j(1) - 2.0f * j(2)), 2e-6f);
  // A direction of zero length leaves only the spherical term.
  EXPECT_NEAR(value(x, {{0, 0, 0}})[0], MAG * j(1), 2e-6f);
}

TEST_F(Magnetic_Form_Factors, TabulatedRadialIntegrals) {
  species(FITS);
  const float x = 0.07f;
  std::array<float, 5> j{}, dj{};
  for (int n : {2, 3, 5}) {
    j.fill(9.0f);
    dj.fill(9.0f);
    sf::Tabulated_Radial_Integrals(1, 1, x, plat::Vector_View<float>(j.data(), n),
                                   plat::Vector_View<float>(dj.data(), n));
    EXPECT_FLOAT_EQ(j[0], fit(0, x));
    EXPECT_FLOAT_EQ(j[1], x * fit(1, x));
    if (n >= 3) {
      EXPECT_FLOAT_EQ(j[2], x * fit(2, x));
    }
    if (n >= 4) {
      EXPECT_FLOAT_EQ(j[3], x * fit(3, x));
    }
    // Elements beyond four are cleared; the array's end is respected.
    EXPECT_EQ(j[static_cast<std::size_t>(n < 5 ? n : 4)], n < 5 ? 9.0f : 0.0f);
    for (int i = 0; i < n; ++i) EXPECT_EQ(dj[static_cast<std::size_t>(i)], 0.0f);
  }
  // At x = 0: <j0> = A + B + C + D, the others 0.
  sf::Tabulated_Radial_Integrals(1, 1, 0.0f, plat::Vector_View<float>(j.data(), 4),
                                 plat::Vector_View<float>(dj.data(), 4));
  EXPECT_FLOAT_EQ(j[0], 1.02f);
  EXPECT_EQ(j[1] + j[2] + j[3], 0.0f);
  // A species that the pattern does not hold gives zeros.
  sf::Tabulated_Radial_Integrals(1, 0, x, plat::Vector_View<float>(j.data(), 4),
                                 plat::Vector_View<float>(dj.data(), 4));
  EXPECT_EQ(j[0] + j[1] + j[2] + j[3], 0.0f);
}

// ---- "MPOL" ----------------------------------------------------------------------------------

TEST_F(Magnetic_Form_Factors, RadialIntegralCombination) {
  species(FITS);
  model("MPOL", {0, 0, 0, 0, 0, 0}, {0.9f, 0.3f, -0.2f, 0.1f});
  float re = 1.0f, im = 1.0f;
  sf::Magnetic_Form_Factor_Jl(1, 1, 1, 0.0f, re, im);
  EXPECT_FLOAT_EQ(re, MAG * 0.9f * 1.02f);
  EXPECT_EQ(im, 0.0f);

  const float x = 0.06f;
  Derivs dre, dim;
  dim(5) = 7.0f;
  sf::Magnetic_Form_Factor_Jl(1, 1, 1, x, re, im, &dre, &dim);
  const float want = MAG * (0.9f * fit(0, x) + x * (0.3f * fit(1, x) - 0.2f * fit(2, x) + 0.1f * fit(3, x)));
  EXPECT_NEAR(re, want, 1e-6f);
  float vre, vim;
  sf::Magnetic_Form_Factor_Jl_Value(1, 1, 1, x, vre, vim);
  EXPECT_EQ(vre, re);
  EXPECT_EQ(dim, Derivs{});
  // Each derivative against a central difference.
  for (int s = 19; s <= 22; ++s) {
    const float keep = st::xl(s, 1), h = 0.01f;
    float up, down, ignore;
    st::xl(s, 1) = keep + h;
    sf::Magnetic_Form_Factor_Jl(1, 1, 1, x, up, ignore);
    st::xl(s, 1) = keep - h;
    sf::Magnetic_Form_Factor_Jl(1, 1, 1, x, down, ignore);
    st::xl(s, 1) = keep;
    EXPECT_NEAR(dre(s), (up - down) / (2 * h), 1e-3f * std::abs(dre(s))) << s;
  }
  // Fixed coefficients have no derivative, though the value is not zero.
  for (int s = 19; s <= 22; ++s) st::Xl_Code(s, 1) = 0;
  sf::Magnetic_Form_Factor_Jl(1, 1, 1, x, re, im, &dre, nullptr);
  EXPECT_NE(re, 0.0f);
  EXPECT_EQ(dre, Derivs{});
}

// ---- "MULT" and "DISP" ----------------------------------------------------------------------

TEST_F(Magnetic_Form_Factors, MultipoleAtZeroQAndSwitchedOffTerms) {
  std::vector<float> slots(32, 0.0f);
  for (int i = 0; i < 32; ++i) slots[static_cast<std::size_t>(i)] = 0.05f * static_cast<float>(i % 7) - 0.1f;
  slots[0] = 0.7f;   // A(00+)
  slots[1] = 3.0f;   // Zed(s1)
  slots[2] = 0.4f;   // B(00+)
  slots[3] = 5.0f;   // Zed(s2)
  slots[7] = 3.5f;   // Zed(1)
  slots[13] = 4.0f;  // Zed(2)
  slots[21] = 4.5f;  // Zed(3)
  slots[31] = 5.0f;  // Zed(4)
  model("MULT", {2, 4, 2, 2, 4, 4}, slots);
  const Vec3 u{{0.6f, 0.3f, 0.74f}};
  const auto f0 = value(0.0f, u);
  EXPECT_NEAR(f0[0], MAG * (0.7f + 0.4f), 2e-6f);
  EXPECT_EQ(f0[1], 0.0f);
  // Only B(00+): f = B J(s2).
  st::xl(20, 1) = 0.0f;
  for (int s = 23; s <= 50; ++s)
    if (s != 26 && s != 32 && s != 40 && s != 50) st::xl(s, 1) = 0.0f;
  const float x = 0.04f, q = FOUR_PI * std::sqrt(x);
  const float zeta = 5.0f / sf::BOHR_RADIUS;
  // <j0> of zeta^7 r^4 e^(-zeta r)/6!: the transform 6!/(zeta^2+q^2)^3 ...
  // written out: sin(6 atan(q/zeta)) / (6 (q/zeta) cos^-6(atan(q/zeta)))
  // is the standard form; here evaluated by the same closed form in double.
  const double t = std::atan(static_cast<double>(q) / zeta);
  const double j0 = std::sin(6.0 * t) * std::pow(std::cos(t), 6) / (6.0 * std::tan(t));
  EXPECT_NEAR(value(x, u)[0], MAG * 0.4 * j0, 2e-6);

  // Zed(3) = 0 removes the l = 3 term and its derivatives.
  model("MULT", {2, 4, 2, 2, 4, 4}, slots);
  Derivs dre, dim;
  float re, im, re3, im3;
  sf::Magnetic_Form_Factor_Derivs(1, 1, x, u, re3, im3, &dre, &dim);
  EXPECT_NE(dim(33), 0.0f);
  st::xl(40, 1) = 0.0f;
  sf::Magnetic_Form_Factor_Derivs(1, 1, x, u, re, im, &dre, &dim);
  for (int s = 33; s <= 40; ++s) EXPECT_EQ(dim(s), 0.0f) << s;
  EXPECT_EQ(re, re3);
  EXPECT_NE(im, im3);
  // The l = 3 term alone, with the l = 1 term off too, gives no imaginary part.
  st::xl(26, 1) = 0.0f;
  sf::Magnetic_Form_Factor_Derivs(1, 1, x, u, re, im, &dre, &dim);
  EXPECT_EQ(im, 0.0f);
}

TEST_F(Magnetic_Form_Factors, SpHybridLimits) {
  const float x = 0.03f;
  const Vec3 u{{0.3f, 0.5f, 0.7f}};
  // Only the s orbital: Occ J0s.
  model("DISP", {2, 2, 0, 0, 0, 0}, {0.8f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.5f, 20.0f, 3.0f, 4.0f});
  plat::FVec<float, 2> js, djs;
  sf::Radial_Function(2, 0, 0, 4.0f, FOUR_PI * std::sqrt(x), js, djs);
  auto f = value(x, u);
  EXPECT_NEAR(f[0], MAG * 0.8f * js(1), 2e-6f);
  EXPECT_NEAR(f[1], 0.0f, 1e-7f);
  // No s coefficient: the dipole model with the same p orbital.
  const std::vector<float> p_part{0.8f, 0.3f, -0.5f, 40.0f, 0.6f, -70.0f};
  std::vector<float> disp = p_part;
  disp.insert(disp.end(), {0.0f, 10.0f, 3.0f, 4.0f});
  model("DISP", {3, 3, 0, 0, 0, 0}, disp);
  f = value(x, u);
  std::vector<float> dipo = p_part;
  dipo.push_back(3.0f);
  model("DIPO", {0, 3, 0, 0, 0, 0}, dipo);
  const auto fd = value(x, u);
  EXPECT_NEAR(f[0], fd[0], 2e-7f);
  EXPECT_EQ(f[1], 0.0f);
  // Phi(00+) = 90 with only A(11+) and A(00+): no imaginary part.
  model("DISP", {2, 2, -1, 0, 0, 0}, {0.8f, 0.6f, 0.0f, 0.0f, 0.0f, 0.0f, 0.8f, 90.0f, 3.0f, 4.0f});
  f = value(x, {{1.0f, 0.0f, 0.0f}});
  EXPECT_NEAR(f[1], 0.0f, 1e-7f);
  EXPECT_NE(f[0], 0.0f);
}

// ---- Stops of the hydrogen-like functions ------------------------------------------------------

TEST_F(Magnetic_Form_Factors, HydrogenLikeFunctionsStopOnInvalidInput) {
  auto stop_of = [](auto fn) {
    test_support::clear_captured();
    EXPECT_THROW(fn(), test_support::Program_End);
    return test_support::captured().stops.empty() ? std::string() : test_support::captured().stops.back();
  };
  plat::FVec<float, 4> j, dj;
  EXPECT_EQ(stop_of([&] { sf::Radial_Function(2, 2, 4, 3.0f, 1.0f, j, dj); }),
            " Invalid n in hydrogen-like radial function");
  EXPECT_EQ(stop_of([&] { sf::Radial_Function(3, 1, 2, 0.0f, 1.0f, j, dj); }),
            "Zeff smaller or equal zero in hydrogen-like radial function");
  EXPECT_EQ(stop_of([&] { sf::Sp_Cross_Radial_Integral(1, 3.0f, 3.0f, 1.0f, j, dj); }),
            " Invalid n in hydrogen-like radial function");
  EXPECT_EQ(stop_of([&] { sf::Sp_Cross_Radial_Integral(2, 3.0f, -1.0f, 1.0f, j, dj); }),
            "Zeff smaller or equal zero in hydrogen-like radial function");
  // "DISP" with hydrogen-like functions and |ns| = 1: the 1s function is
  // valid, the cross term stops.
  model("DISP", {2, -1, 0, 0, 0, 0}, {1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 3.0f, 4.0f});
  EXPECT_EQ(stop_of([] { value(0.02f, {{0, 0, 1}}); }), " Invalid n in hydrogen-like radial function");
}

TEST_F(Magnetic_Form_Factors, NormalisationsBeyondTwelveFactorial) {
  // (2p+2)! of a Slater power above 5 and the factorials of large quantum
  // numbers are formed in double precision: <j0> at Q = 0 is 1.
  plat::FVec<float, 4> j, dj;
  for (int p : {6, 7, 9}) {
    sf::Slater_Radial_Integrals(p, 6, 5.0f, 0.0f, j, dj);
    EXPECT_NEAR(j(1), 1.0f, 2e-6f) << p;
    EXPECT_EQ(j(2), 0.0f);
  }
  for (auto [n, l] : std::vector<std::pair<int, int>>{{7, 3}, {9, 2}, {8, 0}}) {
    sf::Radial_Function(n, l, 2 * l, 6.0f, 0.0f, j, dj);
    EXPECT_NEAR(j(1), 1.0f, 1e-5f) << n << " " << l;
  }
  model("MULT", {9, 11, 0, 0, 0, 0}, {0.5f, 4.0f, 0.5f, 6.0f});
  EXPECT_NEAR(value(0.0f, {{0, 0, 1}})[0], MAG * 1.0f, 2e-6f);
}

// ---- Dispatchers -----------------------------------------------------------------------------

TEST_F(Magnetic_Form_Factors, DispatchersScaleAndClear) {
  const float x = 0.03f;
  const Vec3 u{{0.2f, -0.6f, 0.7f}};
  // No model: the entry values scaled, the derivative arrays zero.
  for (const std::string typ : {"MPOL", "OCTU", "Fe  "}) {
    model(typ, {0, 0, 0, 0, 0, 0}, {1.0f, 1.0f});
    Derivs dre, dim;
    dre(20) = dim(20) = 3.0f;
    float re = 2.0f, im = -1.0f;
    sf::Magnetic_Form_Factor_Derivs(1, 1, x, u, re, im, &dre, &dim);
    EXPECT_FLOAT_EQ(re, 2.0f * MAG);
    EXPECT_FLOAT_EQ(im, -MAG);
    EXPECT_EQ(dre, Derivs{});
    EXPECT_EQ(dim, Derivs{});
    re = 2.0f;
    im = -1.0f;
    sf::Magnetic_Form_Factor(1, 1, x, u, re, im);
    EXPECT_FLOAT_EQ(re, 2.0f * MAG);
  }
  // A model: the dispatcher's derivatives are the model's times 0.269542,
  // with the fixed slots 19 to 32 cleared; a fixed slot above 32 keeps the
  // model's value.
  std::vector<float> slots(32, 0.0f);
  for (int i = 0; i < 32; ++i) slots[static_cast<std::size_t>(i)] = 0.1f + 0.03f * static_cast<float>(i % 5);
  for (int s : {20, 22, 26, 32, 40, 50}) slots[static_cast<std::size_t>(s - 19)] = 4.0f;
  model("MULT", {2, 3, 2, 3, 4, 5}, slots);
  st::Xl_Code(23, 1) = 0;
  st::Xl_Code(36, 1) = 0;
  Derivs mre, mim, dre, dim;
  float mr, mi, re, im;
  sf::Slater_Multipole_Form_Factor(1, x, u, mr, mi, &mre, &mim);
  sf::Magnetic_Form_Factor_Derivs(1, 1, x, u, re, im, &dre, &dim);
  EXPECT_FLOAT_EQ(re, MAG * mr);
  EXPECT_FLOAT_EQ(im, MAG * mi);
  for (int s = 1; s <= st::ATOM_SLOTS; ++s) {
    const float want_re = s == 23 ? 0.0f : MAG * mre(s), want_im = s == 23 ? 0.0f : MAG * mim(s);
    EXPECT_FLOAT_EQ(dre(s), want_re) << s;
    EXPECT_FLOAT_EQ(dim(s), want_im) << s;
  }
  EXPECT_NE(dim(23), MAG * mim(23));
  EXPECT_NE(dim(36), 0.0f);
  // One derivative array only: the value, and that array zero.
  Derivs only;
  only(30) = 1.0f;
  float r1, i1;
  sf::Magnetic_Form_Factor_Derivs(1, 1, x, u, r1, i1, &only, nullptr);
  EXPECT_EQ(r1, re);
  EXPECT_EQ(i1, im);
  EXPECT_EQ(only, Derivs{});
  sf::Magnetic_Form_Factor_Derivs(1, 1, x, u, r1, i1, nullptr, &only);
  EXPECT_EQ(only, Derivs{});
  // The dispatcher without derivatives gives the same value.
  sf::Magnetic_Form_Factor(1, 1, x, u, r1, i1);
  EXPECT_EQ(r1, re);
  EXPECT_EQ(i1, im);
}

// ---- Derivatives against central differences -----------------------------------------------

struct Model_Case {
  std::string typ;
  std::array<int, 6> e;
  std::vector<float> slots;
};

TEST_F(Magnetic_Form_Factors, DerivativesEqualCentralDifferences) {
  species(FITS);
  std::vector<float> mult(32);
  for (int i = 0; i < 32; ++i) mult[static_cast<std::size_t>(i)] = 0.6f * std::sin(1.7f * static_cast<float>(i) + 0.3f);
  for (int s : {20, 22, 26, 32, 40, 50}) mult[static_cast<std::size_t>(s - 19)] = 3.0f + 0.2f * static_cast<float>(s % 7);
  const std::vector<Model_Case> cases = {
      {"DIPO", {0, 0, 0, 0, 0, 0}, {0.9f, 0.6f, -0.4f, 30.0f, 0.7f, -50.0f, 3.2f}},
      {"DIPO", {0, 3, 0, 0, 0, 0}, {0.9f, 0.6f, -0.4f, 30.0f, 0.7f, -50.0f, 3.2f}},
      {"DIPO", {0, -2, 0, 0, 0, 0}, {1.1f, -0.3f, 0.5f, 120.0f, 0.4f, 75.0f, 4.1f}},
      {"QUAD", {0, 3, 0, 0, 0, 0}, {0.8f, 0.5f, -0.3f, 20.0f, 0.4f, -60.0f, 0.2f, 110.0f, -0.6f, 35.0f, 4.5f}},
      {"QUAD", {0, -3, 0, 0, 0, 0}, {1.2f, -0.2f, 0.6f, -80.0f, 0.3f, 15.0f, 0.5f, 170.0f, 0.4f, -25.0f, 5.5f}},
      {"HXAP", {0, 4, 0, 0, 0, 0}, {0.7f, 0.4f, -0.2f, 10.0f, 0.3f, -40.0f, 0.5f, 70.0f, -0.3f, 130.0f, 0.2f,
                                    -100.0f, 0.6f, 55.0f, 6.0f}},
      {"HXAP", {0, -3, 0, 0, 0, 0}, {1.0f, -0.5f, 0.3f, 60.0f, 0.2f, -20.0f, -0.4f, 80.0f, 0.6f, -150.0f, 0.1f,
                                     45.0f, 0.3f, 95.0f, 5.0f}},
      {"DISP", {2, 1, -1, 0, 0, 0}, {0.9f, 0.5f, -0.4f, 35.0f, 0.6f, -65.0f, 0.7f, 50.0f, 3.0f, 4.0f}},
      {"DISP", {2, 2, 0, 0, 0, 0}, {1.1f, -0.3f, 0.6f, 100.0f, 0.4f, 20.0f, 0.5f, -45.0f, 2.5f, 3.5f}},
      {"DISP", {3, 3, 1, 0, 0, 0}, {0.7f, 0.4f, 0.4f, -30.0f, -0.5f, 140.0f, 0.6f, 70.0f, 4.0f, 5.0f}},
      {"MULT", {2, 4, 2, 2, 4, 4}, mult},
  };
  const float x = 0.035f;
  const Vec3 u{{0.35f, -0.45f, 0.82f}};
  for (const Model_Case& c : cases) {
    model(c.typ, c.e, c.slots);
    Derivs dre, dim;
    float re, im;
    sf::Magnetic_Form_Factor_Derivs(1, 1, x, u, re, im, &dre, &dim);
    float largest = 0.0f;
    for (int s = 19; s <= 50; ++s) largest = std::max({largest, std::abs(dre(s)), std::abs(dim(s))});
    for (int s = 19; s <= 50; ++s) {
      const float keep = st::xl(s, 1);
      const bool phase = c.typ != "MULT" && s >= 22 && s % 2 == 0 && s < 18 + static_cast<int>(c.slots.size()) &&
                         !(c.typ == "DISP" && s >= 27);
      const float h = phase ? 0.5f : std::max(0.01f * std::abs(keep), 0.01f);
      // Five-point central difference.
      std::array<std::array<float, 2>, 4> f;
      const std::array<float, 4> step{-2.0f, -1.0f, 1.0f, 2.0f};
      for (std::size_t k = 0; k < 4; ++k) {
        st::xl(s, 1) = keep + step[k] * h;
        f[k] = value(x, u);
      }
      st::xl(s, 1) = keep;
      const float fre = (f[0][0] - 8.0f * f[1][0] + 8.0f * f[2][0] - f[3][0]) / (12.0f * h);
      const float fim = (f[0][1] - 8.0f * f[1][1] + 8.0f * f[2][1] - f[3][1]) / (12.0f * h);
      const float tol_re = 1e-3f * std::max(std::abs(fre), 0.02f * largest);
      const float tol_im = 1e-3f * std::max(std::abs(fim), 0.02f * largest);
      EXPECT_NEAR(dre(s), fre, tol_re) << c.typ << " " << c.e[1] << " slot " << s;
      EXPECT_NEAR(dim(s), fim, tol_im) << c.typ << " " << c.e[1] << " slot " << s;
    }
  }
}

}  // namespace

}  // namespace magnetic_form_factors_test
