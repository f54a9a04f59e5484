// The magnetic part of the cycle results: range rules, helix constraints,
// the link to a mode phase, domain populations, moment moduli and components
// with their standard deviations, the moment table and the magnetization.
#include <cmath>
#include <string>
#include <vector>

#include "cycle_listings_fixture.h"
#include "engine/lsq/phase_results.h"
#include "engine/lsq/soft_restraints.h"
#include "engine/prepare/prepare_symmetry.h"
#include "engine/state/magnetic_tables.h"
#include "engine/state/normal_matrix_storage.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace lsq_test {
namespace {

// Tests of lsq::Output_Magnetic_Parameters. A test writes phase, atom and domain data straight
// into the shared st:: arrays, ties slots to least-squares parameters with Refine_Atom, gives each
// parameter a shift and a sigma with Solution, calls Run, and then checks the changed slots and
// tables and the records on units 7, 8 and 2. The st:: arrays are global, so a test that alters
// tables outside the ordinary job data puts them back at its end.
class Magnetic_Results : public Cycle_Listings {
 protected:
  // The base set-up has to come first, because it prepares the job that the next lines write into.
  // Phase 1 gets an orthogonal cell with three different edges, so a mixed-up axis shows in any
  // result scaled by an edge.
  void SetUp() override {
    Cycle_Listings::SetUp();
    st::R_pr = 1.0f;
    st::Phase_Atom_Level(1) = 0;  // not part of the job reset
    Cell(1, 5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f);
  }
  // The cell goes to two places, the metric record of phase f and the cell of pattern 1, and both
  // must agree. A phase other than 1 needs its own call, since SetUp covers phase 1 alone.
  static void Cell(int f, float a, float b, float c, float al, float be, float ga) {
    quarzel::cell::Set_Cell_Metrics({{a, b, c}}, {{al, be, ga}}, st::Phase_Cell_Record(f));
    const float v[6] = {a, b, c, al, be, ga};
    for (int i = 1; i <= 6; ++i) st::Pattern_Cell(i, f, 1) = v[i - 1];
  }
  // Magnetic atom a with label and slots 6 to 8.
  static void Moment(int a, const std::string& label, float x, float y, float z) {
    Atom(a, label, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f);
    // Moment sets N_t to 1 on every call, so a test that wants another value must assign it after
    // Moment, as the cone axis test does.
    st::N_t(a) = 1;
    st::xl(6, a) = x, st::xl(7, a) = y, st::xl(8, a) = z;
  }
  // Runs the output step for one phase. The offset is the number of atoms stored ahead of the
  // phase: with phase 3 and offset 1, its first atom is atom 2. Without final, the tests expect
  // nothing on the summary; without listing, the magnetization lines still reach unit 7. The clamp
  // count starts at 0 and is dropped.
  static void Run(int nat, int spherical = 0, bool listing = true, bool final = true, int phase = 1,
                  int offset = 0) {
    st::Nat(phase) = nat;
    int clamps = 0;
    lsq::Output_Magnetic_Parameters(nat, phase, offset, clamps, spherical, listing, final);
  }
  // Returns the first match, or an empty string if there is none. Callers that take substr(75,
  // ...) of an empty result get std::out_of_range, so a missing line fails the test with an
  // exception, not with a text mismatch.
  static std::string Containing(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return l;
    return "";
  }
};

// ---- Range rules ---------------------------------------------------------------------------

TEST_F(Magnetic_Results, RangeRulesAfterTheShift) {
  struct Case {
    int jbt, hel, spherical, slot;
    float start, shift;
    bool refined;
    float expected;
  };
  // Angles lose whole turns and phases lose whole units, with the sign kept: -365 - 5 = -370
  // becomes -10, not 350. Moduli that fall too low are raised to a small positive floor, 0.001 or
  // 0.0001. The unrefined phase of 1.25 stays, so the rule applies to refined slots.
  const Case cases[] = {
      {-1, 0, 1, 7, 365.0f, 5.0f, true, 10.0f},       // azimuth 370
      {-1, 0, 1, 7, -365.0f, -5.0f, true, -10.0f},    // azimuth -370
      {1, 0, 0, 12, 1.0f, 0.25f, true, 0.25f},        // MagPh 1.25
      {1, 0, 0, 12, -1.0f, -0.25f, true, -0.25f},     // MagPh -1.25
      {1, 0, 0, 12, 1.25f, 0.0f, false, 1.25f},       // not refined
      {-1, 0, 1, 6, 0.5f, -0.4996f, true, 0.001f},    // spherical modulus 0.0004
      {1, 2, 0, 7, 0.00008f, -0.0001f, true, 0.0001f},  // helical Mi -0.00002
      {5, 0, 0, 9, 350.0f, 20.0f, true, 10.0f},       // cone axis
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.jbt) + " slot " + std::to_string(c.slot));
    st::Jbt(1) = c.jbt;
    st::Hel(1) = c.hel;
    Moment(1, "Fe1", 2.0f, 0.0f, 0.0f);
    // Codes left by the previous case must go, or its slot would take the shift of parameter 1 a
    // second time.
    for (int s = 6; s <= 15; ++s) st::Xl_Code(s, 1) = 0;
    st::xl(c.slot, 1) = c.start;
    if (c.refined) {
      Refine_Atom(1, c.slot, 1);
      Solution(1, c.shift, 0.01f);
    }
    lsq::Start_Slot_Shifts();
    Run(1, c.spherical);
    EXPECT_NEAR(st::xl(c.slot, 1), c.expected, 1e-4f);
    if (c.refined) {
      // The parameter value must follow the slot through the range rule: for the first case it is
      // 10, not the plain sum of 370.
      EXPECT_NEAR(st::VALX(1), c.expected, 1e-4f);
    }
  }
}

// ---- Helix constraints ------------------------------------------------------------------------

TEST_F(Magnetic_Results, HelixConstraintMakesTheVectorsPerpendicular) {
  // With orthogonal axes the real vector (1, 0, 1) and the imaginary vector (1, 0, s) are
  // perpendicular when 1 + s = 0, so slot 11 must become -1. The refined slot has a zero shift, so
  // the change comes from the constraint alone.
  st::Jbt(1) = 1;
  st::Hel(1) = 1;
  Moment(1, "Fe1", 1.0f, 0.0f, 1.0f);
  st::xl(9, 1) = 1.0f, st::xl(10, 1) = 0.0f, st::xl(11, 1) = 0.37f;
  Refine_Atom(1, 8, 1);
  Solution(1, 0.0f, 0.01f);
  Run(1);
  EXPECT_FLOAT_EQ(st::xl(11, 1), -1.0f);
  // Real part along a with slot 8 at 0: the denominator vanishes and slot 11 stays.
  Moment(1, "Fe1", 1.0f, 0.0f, 0.0f);
  // The first run has overwritten slot 11 with -1; a fresh, arbitrary value makes it visible that
  // the second run leaves it alone.
  st::xl(11, 1) = 0.37f;
  Run(1);
  EXPECT_FLOAT_EQ(st::xl(11, 1), 0.37f);
}

// Perpendicular vectors need cos(phi_i - phi_r) = -cot(theta_r) cot(theta_i). For 90 and 90 this
// is 0, which gives the 90 degree step. For 30 and 150 it is 3, so no azimuth can do it and theta
// has to change instead. For theta_r = 0 the cotangent is infinite.
TEST_F(Magnetic_Results, HelixConstraintOfAnglesAndItsSingularPoints) {
  st::Jbt(1) = -1;
  st::Hel(1) = 1;
  Refine_Atom(1, 7, 1);
  Solution(1, 0.0f, 0.01f);
  struct Case {
    float theta_r, theta_i, slot10, slot11;
  };
  // phi = 20: perpendicular planes give phi + 90; far apart thetas give phi and
  // theta_r + 90; a polar angle of 0 keeps both slots.
  const Case cases[] = {{90.0f, 90.0f, 110.0f, 90.0f}, {30.0f, 150.0f, 20.0f, 120.0f}, {0.0f, 60.0f, 5.0f, 60.0f}};
  for (const Case& c : cases) {
    Moment(1, "Fe1", 2.0f, 20.0f, c.theta_r);
    // Slot 10 starts at 5, a value that neither of the first two cases expects, so a kept slot and
    // a computed one cannot be confused.
    st::xl(9, 1) = 1.0f, st::xl(10, 1) = 5.0f, st::xl(11, 1) = c.theta_i;
    Run(1, 1);
    EXPECT_NEAR(st::xl(10, 1), c.slot10, 1e-3f);
    EXPECT_NEAR(st::xl(11, 1), c.slot11, 1e-3f);
  }
}

// ---- Link to a mode phase ---------------------------------------------------------------------

TEST_F(Magnetic_Results, MagneticPhaseTakesThePositionsOfItsModePhase) {
  // The first name links phase 1 to phase 3. In the second, the digits 31 must be read as a whole,
  // not as a 3 followed by something else, so phase 3 keeps its own positions.
  for (const char* name : {"parent magph3 displaced", "parent magph31"}) {
    SCOPED_TRACE(name);
    st::Nph = 3;
    st::Modes_Present = true;
    st::Jbt(1) = 6, st::Jbt(2) = 0, st::Jbt(3) = 1;
    st::Phase_Name(1) = plat::fixed(name, st::PHASE_NAME_LENGTH);
    st::Nat(1) = 1, st::Nat(2) = 0;
    // Atom 1 belongs to the mode phase and atom 2 to the magnetic phase. Mode displacement adds
    // amplitude x coefficient x vector: x = 0.1 + 0.2 x 0.5 x 1 = 0.2 and z = 0.3 - 0.2 x 0.5 =
    // 0.2.
    Atom(1, "Fe1", 0.1f, 0.2f, 0.3f, 0.5f, 1.0f);
    st::N_vector_modes(1) = 1;
    st::Vector_Modes.reshape({plat::Bounds{1, 1}, plat::Bounds{1, 3}}, st::Vector_Mode_Type{});
    st::Vector_Modes(1, 1).Nm = 1;
    st::Vector_Modes(1, 1).Atm = "Fe1   ";
    st::Vector_Modes(1, 1).Coeff = 0.5f;
    st::Vector_Modes(1, 1).V = {{1.0f, 0.0f, -1.0f}};
    st::Phase_Param(1, 98, 1) = 0.2f;
    Cell(3, 5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f);
    // Moment puts atom 2 back at the origin on each pass, so a position of 0 afterwards means that
    // nothing was copied.
    Moment(2, "Fe1", 1.0f, 0.0f, 0.0f);
    Run(1, 0, true, false, 3, 1);
    const bool linked = std::string(name).find("magph31") == std::string::npos;
    EXPECT_NEAR(st::xl(1, 2), linked ? 0.2f : 0.0f, 1e-6f);
    EXPECT_NEAR(st::xl(3, 2), linked ? 0.2f : 0.0f, 1e-6f);
  }
}

// ---- Domain populations ------------------------------------------------------------------------

TEST_F(Magnetic_Results, TwoDomainsKeepTheSumRule) {
  // The first population moves from 0.6 to 0.7. The second would reach 0.45 by its own shift but
  // is set to 1 - 0.7 = 0.3, while its line still shows the shift 0.05 and sigma 0.02 of its
  // parameter. The summary line leaves out the shift.
  st::Jbt(1) = 1;
  st::Domain_Set_Index(1) = 1;
  auto& set = st::Magnetic_Domains(1);
  set.Count = 2;
  set.Domain_Pop(1, 1) = 0.6f, set.Domain_Pop_Code(1, 1) = 1.0f, set.Domain_Pop_Mult(1, 1) = 1.0f;
  set.Domain_Pop(1, 2) = 0.4f, set.Domain_Pop_Code(1, 2) = 2.0f, set.Domain_Pop_Mult(1, 2) = 1.0f;
  Solution(1, 0.1f, 0.01f);
  Solution(2, 0.05f, 0.02f);
  Run(0);
  EXPECT_NEAR(set.Domain_Pop(1, 1), 0.7f, 1e-6f);
  EXPECT_NEAR(set.Domain_Pop(1, 2), 0.3f, 1e-6f);
  const auto out = records(7);
  EXPECT_TRUE(Has(out, " ==>  MAGNETIC DOMAIN POPULATIONS (value, shift, sigma): "));
  EXPECT_TRUE(Has(out, "      Domain # 1 Pop:     0.70000     0.10000     0.01000"));
  EXPECT_TRUE(Has(out, "      Domain # 2 Pop:     0.30000     0.05000     0.02000"));
  EXPECT_TRUE(Has(records(8), "      Domain # 2 Pop:     0.30000     0.02000"));
}

// With chirality one domain has two populations, and the last of them is the chiral partner. It
// becomes 1 - 0.8 = 0.2, whatever it held before (0.5 here).
TEST_F(Magnetic_Results, ChiralDomainAndEmptySet) {
  st::Jbt(1) = 1;
  st::Domain_Set_Index(1) = 1;
  auto& set = st::Magnetic_Domains(1);
  set.Count = 1;
  set.Chirality = true;
  set.Domain_Pop(1, 1) = 0.8f;
  set.Domain_Pop(2, 1) = 0.5f;
  Run(0, 0, true, false);
  EXPECT_NEAR(set.Domain_Pop(2, 1), 0.2f, 1e-6f);
  EXPECT_TRUE(Has(records(7), " Chir-Domain # 1 Pop:     0.20000     0.00000     0.00000"));
  EXPECT_TRUE(records(8).empty());
  // A set without domains has no last population to set.
  set.Count = 0;
  Run(0, 0, true, false);
  EXPECT_NEAR(set.Domain_Pop(2, 1), 0.2f, 1e-6f);
}

// ---- Cartesian moments ---------------------------------------------------------------------------

TEST_F(Magnetic_Results, CartesianModulusAndItsSigma) {
  // An atom line has a 9-character label field, three groups of 22 characters (value, shift and
  // sigma, 7 each, and a blank), then the modulus and its sigma from column offset 75. For a
  // moment along one axis the modulus sigma equals that of the component, 0.02.
  st::Jbt(1) = 1;
  Moment(1, "Fe1", 3.0f, 0.0f, 0.0f);
  Refine_Atom(1, 6, 1);
  Solution(1, 0.0f, 0.02f);
  Run(1);
  const std::string line = Containing(records(7), " Fe1     ");
  EXPECT_EQ(line.substr(0, 9 + 66), " Fe1       3.000  0.000  0.020   0.000  0.000  0.000   0.000  0.000  0.000 ");
  EXPECT_EQ(line.substr(75, 18), "  3.0000   0.0200 ");
  EXPECT_NEAR(st::Phase_Moment_Table(1, 1, 1), 3.0f, 1e-6f);
  EXPECT_NEAR(st::Phase_Moment_Sigma(1, 1, 1), 0.02f, 1e-6f);
  const auto rpa = records(2);
  EXPECT_TRUE(Has(rpa, "MOMR Fe1      3.00000   0.00000   0.00000   3.00000   0.00000"));
  EXPECT_TRUE(Has(rpa, "SIGM        0.02000   0.00000   0.00000   0.02000   0.00000"));
}

// At gamma = 120 the moment (1, 1, 0) has the squared modulus 1 + 1 + 2 cos 120 = 1. A modulus
// sigma of 1.3 is limited to 0.9999, which the summary shows as (9999), but the component sigma on
// the SIGM record stays 1.3. A zero moment gets sigma 0, although its slot has a sigma of 0.1,
// since the modulus is a divisor there.
TEST_F(Magnetic_Results, HexagonalModulusLargeSigmaAndZeroMoment) {
  st::Jbt(1) = 1;
  Cell(1, 4.0f, 4.0f, 6.0f, 90.0f, 90.0f, 120.0f);
  Moment(1, "Co1", 1.0f, 1.0f, 0.0f);
  Moment(2, "Co2", 1.0f, 0.0f, 0.0f);
  Moment(3, "Co3", 0.0f, 0.0f, 0.0f);
  Refine_Atom(2, 6, 1);
  Refine_Atom(3, 6, 2);
  Solution(1, 0.0f, 1.3f);
  Solution(2, 0.0f, 0.1f);
  Run(3);
  const auto out = records(7);
  EXPECT_EQ(Containing(out, " Co1 ").substr(75, 9), "  1.0000 ");
  EXPECT_EQ(Containing(out, " Co2 ").substr(75, 18), "  1.0000   0.9999 ");
  EXPECT_EQ(Containing(out, " Co3 ").substr(75, 18), "  0.0000   0.0000 ");
  EXPECT_NE(Containing(records(8), " Co2 ").find(" 1.0000(9999)"), std::string::npos);
  EXPECT_TRUE(Has(records(2), "SIGM        1.30000   0.00000   0.00000   0.99990   0.00000"));
}

TEST_F(Magnetic_Results, ImaginaryPartUnlessTheVectorIsItsOwnOpposite) {
  st::Jbt(1) = 1;
  st::Phase_Atom_Level(1) = 2;
  st::Nvk(1) = 1;
  // The flag table belongs to the prepare step and is reshaped here, so a copy is kept and
  // restored at the end.
  const auto saved = engine::prepare::K_Equiv_Flag;
  engine::prepare::K_Equiv_Flag.reshape({plat::Bounds{1, st::MAX_KVECTORS}, plat::Bounds{1, st::MAX_PHASES}}, 0);
  engine::prepare::K_Equiv_Flag(1, 1) = 1;
  Moment(1, "Mn1", 1.0f, 0.0f, 0.0f);
  Moment(2, "Mn2", 1.0f, 0.0f, 0.0f);
  Moment(3, "Mn3", 1.0f, 0.0f, 0.0f);
  st::Vek(2) = 1;   // equivalent to its opposite
  st::Vek(3) = -5;  // partner beyond the list
  // An index outside the list counts as having no equivalent partner, so Mn1 and Mn3 get imaginary
  // components and Mn2 does not: two lines in each file.
  Run(3);
  const auto out = records(7);
  EXPECT_EQ(Count_Containing(out, "-> Imaginary components"), 2);
  EXPECT_EQ(Count_Containing(records(8), "-> Imag. components"), 2);
  EXPECT_TRUE(Has(records(2), "MOMI Mn1      0.00000   0.00000   0.00000   0.00000"));
  engine::prepare::K_Equiv_Flag = saved;
  st::Phase_Atom_Level(1) = 0;
}

// The listing must show all 50 atoms even though the moment table ends at 48. The two atoms that
// do not fit give one message together, not one each.
TEST_F(Magnetic_Results, MomentTableKeepsFortyEightAtoms) {
  st::Jbt(1) = 1;
  for (int a = 1; a <= 50; ++a) Moment(a, "M" + std::to_string(a), static_cast<float>(a), 0.0f, 0.0f);
  Run(50, 0, true, false);
  EXPECT_EQ(Count_Containing(records(7), "  0.000  0.000  0.000   0.000  0.000  0.000 "), 50);
  EXPECT_FLOAT_EQ(st::Phase_Moment_Table(1, 48, 1), 48.0f);
  EXPECT_EQ(Count_Containing(messages(), "moment table"), 1);
}

// ---- Spherical moments ----------------------------------------------------------------------------

TEST_F(Magnetic_Results, SphericalComponentsOnlyWithTheSummary) {
  st::Jbt(1) = -1;
  Moment(1, "Fe1", 2.0f, 0.0f, 90.0f);
  // A marker value: it must survive the run without the summary and be replaced by the run with
  // it. The moment (2, 0, 90) points along x, hence the components 2, 0, 0.
  st::Phase_Moment_Table(1, 1, 1) = 9.0f;
  Run(1, 1, true, false);
  EXPECT_EQ(st::Phase_Moment_Table(1, 1, 1), 9.0f);
  EXPECT_TRUE(records(8).empty());
  Run(1, 1, false, true);
  EXPECT_NEAR(st::Phase_Moment_Table(1, 1, 1), 2.0f, 1e-5f);
  EXPECT_NEAR(st::Phase_Moment_Table(2, 1, 1), 0.0f, 1e-5f);
  EXPECT_NEAR(st::Phase_Moment_Table(3, 1, 1), 0.0f, 1e-5f);
  // Atom lines on the summary without its header.
  EXPECT_EQ(Count_Containing(records(8), "MAGNETIC MOMENT PARAMETERS"), 0);
  EXPECT_TRUE(Has(records(2), "SPHR Fe1      2.00000   0.00000  90.00000   0.00000"));
}

// Compares the sigmas with an independent calculation, J C J^T, in a monoclinic cell where the
// axes are not orthogonal. The off-diagonal terms are not zero, so a formula that uses the three
// variances alone would fail. Angles and their covariances are in degrees.
TEST_F(Magnetic_Results, SphericalSigmasFromTheFullCovariance) {
  st::Jbt(1) = -1;
  Cell(1, 5.0f, 6.0f, 7.0f, 90.0f, 104.0f, 90.0f);
  const double rho = 2.5, phi = 30.0, theta = 60.0;
  Moment(1, "Fe1", 2.5f, 30.0f, 60.0f);
  for (int s = 6; s <= 8; ++s) Refine_Atom(1, s, s - 5);
  const double cov[3][3] = {{0.01, 0.2, -0.1}, {0.2, 16.0, 3.0}, {-0.1, 3.0, 9.0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) st::RJAC(i + 1, j + 1) = static_cast<float>(cov[i][j]);
  Run(1, 1, false, true);
  // V_i = L_i (O m)_i, differentiated numerically.
  const auto& cell = st::Phase_Cell_Record(1);
  // Turns modulus, azimuth and polar angle into Cartesian components, then into crystal
  // components, and scales by the cell edge to get the moment along each axis.
  auto V = [&](const double p[3], int i) {
    const double r = p[0], f = p[1] * M_PI / 180.0, t = p[2] * M_PI / 180.0;
    const double m[3] = {r * std::cos(f) * std::sin(t), r * std::sin(f) * std::sin(t), r * std::cos(t)};
    double s = 0.0;
    for (int k = 0; k < 3; ++k) s += cell.Orth_Cr_cel(i + 1, k + 1) * m[k];
    return cell.Edges(i + 1) * s;
  };
  const double p0[3] = {rho, phi, theta};
  for (int i = 0; i < 3; ++i) {
    double J[3];
    for (int q = 0; q < 3; ++q) {
      double pp[3] = {p0[0], p0[1], p0[2]}, pm[3] = {p0[0], p0[1], p0[2]};
      // Central differences have an error of order h squared, so these steps stay well inside the
      // tolerance below. That tolerance is relative for sigmas above 1 and absolute below.
      const double h = q == 0 ? 1e-4 : 1e-3;
      pp[q] += h, pm[q] -= h;
      J[q] = (V(pp, i) - V(pm, i)) / (2 * h);
    }
    double q2 = 0.0;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) q2 += J[a] * cov[a][b] * J[b];
    EXPECT_NEAR(st::Phase_Moment_Sigma(i + 1, 1, 1), std::sqrt(q2), 1e-4 * std::max(1.0, std::sqrt(q2)));
    EXPECT_NEAR(st::Phase_Moment_Table(i + 1, 1, 1), V(p0, i), 1e-4);
  }
}

// ---- Basis-function and conical lines -------------------------------------------------------------

TEST_F(Magnetic_Results, BasisFunctionLinesAndIndicators) {
  // For basis functions, slots 6 to 8 hold the coefficients and slot 12 the phase. The summary
  // gives sigma in units of the last of four decimals, so 0.0012 prints as (  12). No keyword
  // records are written for this kind of phase, even with the summary on.
  st::Jbt(1) = 1;
  st::Isy(1) = -2;
  st::N_Bas(1) = 3;
  st::Ci_Indicator(1, 1) = 0, st::Ci_Indicator(2, 1) = 1, st::Ci_Indicator(3, 1) = 0;
  Moment(1, "Fe1", 0.5f, -0.25f, 0.0f);
  st::xl(12, 1) = 0.1f;
  Refine_Atom(1, 6, 1);
  Solution(1, 0.0f, 0.0012f);
  Run(1);
  const auto sum = records(8);
  EXPECT_TRUE(Has(sum, "        C1:0    C2:1    C3:0  "));
  EXPECT_TRUE(Has(sum, "   Fe1    C1=   0.5000(  12) C2=  -0.2500(   0) C3=   0.0000(   0)"));
  EXPECT_TRUE(Has(sum, "          Phase/2pi=   0.1000(   0)"));
  const auto out = records(7);
  EXPECT_TRUE(Has(out, "   Fe1     0.500000  0.000000  0.001200 -0.250000  0.000000  0.000000  0.000000  0.000000  0.000000"));
  EXPECT_TRUE(Has(out, "           0.100000  0.000000  0.000000"));
  EXPECT_TRUE(records(2).empty());
}

TEST_F(Magnetic_Results, ConeAxisOnlyWithTheFirstAtom) {
  st::Jbt(1) = 5;
  // The order 0, 1 matters: the files are not emptied between passes and the counts cover all
  // records so far. With N_t of the first atom at 0, the axis is not printed at all; the second
  // atom does not take it over.
  for (int first_type : {0, 1}) {
    SCOPED_TRACE(first_type);
    Moment(1, "Co1", 2.0f, 30.0f, 0.25f);
    st::N_t(1) = first_type;
    st::xl(9, 1) = 10.0f, st::xl(10, 1) = 20.0f;
    Moment(2, "Co2", 2.0f, 30.0f, 0.75f);
    Run(2);
    const auto out = records(7);
    EXPECT_EQ(Count_Containing(out, "  10.000000  0.000000  0.000000 20.000000"), first_type);
    EXPECT_EQ(Count_Containing(records(8), "   2.0000   30.0000    0.2500   10.0000   20.0000"), first_type);
    EXPECT_TRUE(Has(records(8), " Co2         2.0000   30.0000    0.7500"));
  }
}

// ---- Mode components and magnetization -------------------------------------------------------------

TEST_F(Magnetic_Results, ModeComponentsWithSigmas) {
  st::Jbt(1) = -6;
  st::Magnetic_Amplitudes_Refined(1) = true;
  st::N_amplitudes(1) = 0;
  st::N_magnetic_modes(1) = 2;
  st::Magnetic_Modes.reshape({plat::Bounds{1, 2}, plat::Bounds{1, 1}}, st::Vector_Mode_Type{});
  const float vec[2][3] = {{0.1f, 0.0f, 0.0f}, {0.0f, 0.1f, 0.0f}};
  for (int r = 1; r <= 2; ++r) {
    st::Magnetic_Modes(r, 1).Nm = r;
    st::Magnetic_Modes(r, 1).Atm = "Fe1   ";
    st::Magnetic_Modes(r, 1).Coeff = 1.0f;
    st::Magnetic_Modes(r, 1).V = {{vec[r - 1][0], vec[r - 1][1], vec[r - 1][2]}};
    // With no other amplitudes ahead of them, the magnetic mode amplitudes start at parameter 98,
    // so mode r uses 97 + r, both here and for the values below.
    st::Phase_Param_Code(1, 97 + r, 1) = r;
    st::Phase_Param_Mult(1, 97 + r, 1) = 1.0f;
  }
  st::Phase_Param(1, 98, 1) = 2.0f, st::Phase_Param(1, 99, 1) = 1.2f;
  Solution(1, 0.0f, 0.2f);
  Solution(2, 0.0f, 0.3f);
  Moment(1, "Fe1", 0.0f, 0.0f, 0.0f);
  Moment(2, "Fe2", 0.5f, 0.0f, 0.0f);  // named by no mode
  Run(2);
  // X = (0.1 x 2 x 5, 0.1 x 1.2 x 6, 0); sigmas 0.2 x 0.5 and 0.3 x 0.6;
  // M = sqrt(1 + 0.72^2); sigma_M = sqrt(0.1^2 + (0.72 x 0.18)^2) / M.
  const double m = std::sqrt(1.0 + 0.72 * 0.72);
  // In numbers, M is 1.2322 and its sigma 0.1328. Fe2 has no mode, so its line comes from its own
  // slots, with modulus 0.5.
  const double sm = std::sqrt(0.01 + std::pow(0.72 * 0.18, 2)) / m;
  const std::string expected = " Fe1     " + F(1.0, 8, 4) + F(0.1, 8, 4) + " " + F(0.72, 8, 4) + F(0.18, 8, 4) + " " +
                               F(0.0, 8, 4) + F(0.0, 8, 4) + " " + F(m, 8, 4) + " " + F(sm, 8, 4);
  EXPECT_TRUE(Has(records(7), expected)) << expected;
  EXPECT_TRUE(Has(records(8), expected));
  EXPECT_TRUE(Has(records(7), " Fe2       0.5000  0.0000   0.0000  0.0000   0.0000  0.0000   0.5000   0.0000"));
  EXPECT_NEAR(st::xl(6, 1), 0.0f, 0.0f);  // the slots themselves stay
}

// Both operators are the identity. Two opposite moments cancel to zero; a single atom with moment
// 2 along c must give 2.000, not a doubled value. Both runs have the listing off, yet the vector
// line is expected on unit 7 as well.
TEST_F(Magnetic_Results, MagnetizationOfTheTwoExamples) {
  st::Jbt(1) = 10;
  st::Isy(1) = 2;
  auto& g = st::Phase_Magnetic_Group(1);
  g.Multiplicity = 1;
  g.Mag_Ops.reshape({plat::Bounds{1, 2}}, quarzel::magnetic::Magnetic_Operator_Type{});
  for (int op = 1; op <= 2; ++op)
    for (int i = 1; i <= 3; ++i) g.Mag_Ops(op).Rot(i, i) = 1;
  Moment(1, "Ni1", 1.0f, 0.5f, 0.0f);
  Moment(2, "Ni2", -1.0f, -0.5f, 0.0f);
  Run(2, 0, false, true);
  const std::string zero = " => Vector Magnetization per unit cell:   0.000( 0.000)    0.000( 0.000)    0.000( 0.000)";
  EXPECT_TRUE(Has(records(8), zero));
  EXPECT_TRUE(Has(records(7), zero));
  g.Multiplicity = 2;
  Moment(1, "Ni1", 0.0f, 0.0f, 2.0f);
  Run(1, 0, false, true);
  EXPECT_TRUE(Has(records(8), " => Vector Magnetization per unit cell:   0.000( 0.000)    0.000( 0.000)    2.000( 0.000)"));
  EXPECT_TRUE(Has(records(8), " => Module of Magnetization per unit cell:   2.000( 0.000)"));
  // The group record is global, so it returns to its default state and the two operators do not
  // reach later tests.
  g = quarzel::magnetic::Magnetic_Space_Group_Type{};
}

TEST_F(Magnetic_Results, MomentRestraintSummary) {
  st::Jbt(1) = 1;
  st::Mom(1) = 2;
  st::Chi2_Global = 2.0f;
  st::Cycle_S2 = 400.0f;
  lsq::Soft_Constraint_Stats.reshape({plat::Bounds{1, 3}, plat::Bounds{1, st::MAX_PHASES}},
                                     lsq::Soft_Constraint_Stats_Type{});
  // The second number is already a mean over the 2 restraints, so the sum is 3. Then SM = 2.0 x 3
  // = 6.00 and SM/S2 = 6 / 400 = 0.015. The rms of 0.25 is printed as stored.
  lsq::Soft_Constraint_Stats(lsq::SOFT_MOMENT, 1) = {2, 1.5f, 0.25f};
  Run(0);
  const std::vector<std::string> tail{"",
                                      " => Restraints(mag):",
                                      "         Sum{W(Mobs-Mcal)**2}/ 2 =    1.50         SM/S2 =     0.01500",
                                      "    SM=Chi2*Sum{W(Mobs-Mcal)**2} =    6.00    ",
                                      "    S2=     Sum{w(yobs-ycal)**2} =    400.    ",
                                      "   Rms=Sqrt{Sum[Mobs-Mcal]**2/ 2}=    0.2500"};
  const auto out = records(7);
  // Needed before the iterator arithmetic: out.end() - 6 would be undefined with fewer than six
  // records.
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(out.end() - 6, out.end()), tail);
  st::Mom(1) = 0;
  lsq::Soft_Constraint_Stats.fill(lsq::Soft_Constraint_Stats_Type{});
  st::Cycle_S2 = 0.0f;
}

}  // namespace
}  // namespace lsq_test
