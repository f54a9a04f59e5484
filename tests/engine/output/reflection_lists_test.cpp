// Weight fractions, the agreement block and the final reflection lists.
#include "engine/output/reflection_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/output/final_results.h"
#include "engine/state/code_tables.h"
#include "engine/state/normal_matrix_storage.h"
#include "engine/state/phase_profile_tables.h"
#include "final_output_fixture.h"

// The names of this file, apart from those of the tests compiled with it.
namespace final_test::reflection_lists_test {
namespace {

namespace out = engine::output;

// The engine's packing: phases 9 to 16 are stored negated with phase - 8.
int Pack(int phase, int kind, int h, int k, int l) {
  const int t = phase > 8 ? phase - 8 : phase;
  const int body = static_cast<int>((static_cast<unsigned>(t) << 27) + (static_cast<unsigned>(kind) << 24) +
                                    (static_cast<unsigned>(h + 128) << 16) +
                                    (static_cast<unsigned>(k + 128) << 8) + static_cast<unsigned>(l + 128));
  return phase > 8 ? -body : body;
}

std::vector<std::string> Records(const std::string& file, int unit) {
  io::flush(unit);
  return test_support::file_records(file);
}

long Count(const std::vector<std::string>& r, const std::string& text) {
  return std::count_if(r.begin(), r.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
}

class Final_Reflection_Lists : public Final_Job {
 protected:
  void SetUp() override {
    Final_Job::SetUp();
    st::Deallocate_Work_Arrays();
    test_support::set_job_limits(400, 200, 100, 10, 1);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    st::N_Patterns = 1, st::Nph = 1, st::Cry = 0, st::Rpa = 0;
    st::Patt_Flag(1) = 1, st::Job(1) = 0, st::Uni(1) = 0, st::Hkl(1) = 0, st::Fou(1) = 0, st::Res(1) = 0;
    st::N_Points(1) = 100, st::Thmin(1) = 10.0f, st::Step(1) = 0.1f, st::Thmax(1) = 19.9f;
    st::Const_Step_Flag(1) = 1;
    for (int i = 1; i <= 101; ++i) st::TXV(i, 1) = 10.0f + 0.1f * static_cast<float>(i - 1);
    for (int k = 1; k <= 2; ++k) {
      st::Phase_Inactive(k) = false;
      st::Jbt(k) = 0, st::Contrib(k, 1) = 1, st::Phase_Npr(k, 1) = 0, st::Irf(k, 1) = 0;
      st::Phase_Param(k, 1, 1) = 1.0f;
      st::Phase_Name(k) = plat::fixed(k == 1 ? "Alpha" : "Beta", st::PHASE_NAME_LENGTH);
      st::Space_Group_Symbol(k) = plat::fixed("P m -3 m", st::SPACE_GROUP_SYMBOL_LENGTH);
      st::Nvk(k) = 0;
    }
    out::Ymax(1) = 100.0f;
  }
  // Reflection t of phase 1: hkl, multiplicity, FWHM, position, d, F2.
  static void Reflection(int t, int h, int k, int l, int mult, float H, float x, float d, float f2) {
    st::IREFS(t, 1) = Pack(1, 1, h, k, l);
    st::MLT(t, 1) = mult;
    st::REFS(t, 1, 1) = H, st::REFS(t, 2, 1) = x, st::REFS(t, 3, 1) = 1.0f, st::REFS(t, 4, 1) = d;
    st::FF(t, 1) = f2, st::CORR(t, 1) = 1.0f;
  }
};

TEST_F(Final_Reflection_Lists, UnpackReadsPhasesStoredNegated) {
  // Phase 16 is stored as -(8 * 2^27 + body): -1098744063 for these indices.
  EXPECT_EQ(Pack(16, 1, -3, 0, 127), -1098744063);
  EXPECT_EQ(out::Unpack_Reflection(Pack(9, 2, 1, 1, 1)).phase, 9);
  EXPECT_EQ(out::Unpack_Reflection(Pack(8, 2, 1, 1, 1)).phase, 8);
  const out::Reflection_Key r = out::Unpack_Reflection(Pack(16, 1, -3, 0, 127));
  EXPECT_EQ(r.phase, 16);
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.h, -3);
  EXPECT_EQ(r.k, 0);
  EXPECT_EQ(r.l, 127);
}

// Time of flight: the listed position adds Zero, Zero_i and Dtt2 d^2 to the
// stored one, except for profile 10, whose stored position holds them already.
TEST_F(Final_Reflection_Lists, TimeOfFlightPositionsAddTheZerosOnce) {
  st::Uni(1) = 1;
  st::Pattern_Param(1, 1) = 5.0f;  // Zero
  st::Zero_i(1) = 2.0f, st::Dtt2_Total(1) = 3.0f;
  Reflection(1, 1, 1, 0, 12, 10.0f, 10000.0f, 2.0f, 1.0f);
  struct Case { int npr; float expected; };
  for (const Case c : {Case{9, 10000.0f + 5.0f + 2.0f + 12.0f}, Case{10, 10000.0f}, Case{0, 10019.0f}}) {
    st::Phase_Npr(1, 1) = c.npr;
    EXPECT_FLOAT_EQ(out::Final_Peak_Position(1, 1, 1, false), c.expected) << "profile " << c.npr;
  }
}

// Two phases of the worked example; a magnetic-only phase gets no fraction,
// and a Brindley coefficient of 0 becomes 1.
TEST_F(Final_Reflection_Lists, WeightFractionsAndTheAgreementBlock) {
  st::Nph = 3;
  const float S[] = {0.001f, 0.0005f, 0.002f}, V[] = {82.861f, 30.43f, 50.0f}, Z[] = {160.388f, 130.76f, 40.0f};
  for (int k = 1; k <= 3; ++k) {
    st::Phase_Inactive(k) = false, st::Contrib(k, 1) = 1, st::Irf(k, 1) = 0;
    st::Phase_Param(k, 1, 1) = S[k - 1];
    st::Phase_Volume(1, k, 1) = V[k - 1], st::Phase_Volume(2, k, 1) = 0.0f;
    st::Phase_Volume(3, k, 1) = 1.0e-10f;  // sigma(S) = 1.0E-5
    st::ATZ(k) = Z[k - 1];
    st::Brind(k, 1) = 0.0f;
  }
  st::Jbt(1) = 0, st::Jbt(2) = 0, st::Jbt(3) = -1;
  st::Phase_Name(3) = plat::fixed("Spins", st::PHASE_NAME_LENGTH);
  // Two independent refined scales of relative deviations 1 and 2 %:
  // sigma = f1 f2 / 100 sqrt(0.01^2 + 0.02^2) = 0.253 for both fractions.
  st::Codes_Decoded = true;
  st::N_Refined = 2;
  st::RJAC.fill(0.0f);
  for (int k = 1; k <= 2; ++k) {
    st::Phase_Param_Code(k, 1, 1) = k, st::Phase_Param_Mult(k, 1, 1) = 1.0f;
    st::RJAC(k, k) = 1.0e-10f;
  }
  out::Weight_Fractions(1);
  EXPECT_NEAR(out::Weight_Fraction(1), 86.98f, 0.005f);
  EXPECT_FLOAT_EQ(out::Weight_Fraction(3), 0.0f);
  EXPECT_FLOAT_EQ(st::Brind(1, 1), 1.0f);
  EXPECT_FLOAT_EQ(st::Brind(3, 1), 0.0f);  // a magnetic-only phase is left alone
  out::Bragg_R_Table(1, 3) = 12.5f;
  out::Pattern_Agreement_Block(1);
  const auto r = listing();
  EXPECT_EQ(Count(r, "Fract(%):   86.98( 0.25)"), 1);
  EXPECT_EQ(Count(r, "Fract(%):   13.02( 0.25)"), 1);
  EXPECT_EQ(Count(r, " => Magnetic R-factor:   12.5    "), 1);
  EXPECT_EQ(Count(r, "Bragg R-factor"), 2);
  EXPECT_EQ(r[1], "     -----------------------------------------------------");
  EXPECT_EQ(r[2], "     BRAGG R-Factors and weight fractions for Pattern #  1");
  EXPECT_EQ(Records("job.sum", 8), r);  // the summary gets the same block
}

// Deviations of the fractions propagated to first order with the
// covariance of a small weighted fit (numpy: J of six points for the two
// scales and the cubic metric A = B = C of phase 1, C = (J' W J)^-1; the
// fractions' derivatives by central differences): 85.0514(0.4445) and
// 14.9486(0.4445); the scales alone would give 0.3998. A phase alone has
// 100 without deviation.
TEST_F(Final_Reflection_Lists, WeightFractionDeviationsFromTheCovarianceOfTheFit) {
  st::Nph = 2;
  st::Codes_Decoded = true;
  st::N_Refined = 3;
  const float S[] = {0.0012f, 0.0007f}, V[] = {82.3384269f, 30.43f}, Z[] = {160.388f, 130.76f};
  st::Phase_Param_Code.fill(0);
  for (int k = 1; k <= 2; ++k) {
    st::Phase_Param(k, 1, 1) = S[k - 1];
    st::Phase_Param_Code(k, 1, 1) = k, st::Phase_Param_Mult(k, 1, 1) = 1.0f;
    st::Phase_Volume(1, k, 1) = V[k - 1];
    st::ATZ(k) = Z[k - 1];
    st::Brind(k, 1) = 1.0f;
  }
  const float A = 1.0f / (4.35045f * 4.35045f);
  for (int s = 6; s <= 11; ++s) {
    st::Phase_Param(1, s, 1) = s <= 8 ? A : 0.0f;
    st::Phase_Param_Code(1, s, 1) = s <= 8 ? 3 : 0;
    st::Phase_Param_Mult(1, s, 1) = 1.0f;
  }
  const double C[3][3] = {{2.4383508999e-10, -1.6267554841e-10, -2.3751698394e-09},
                          {-1.6267554841e-10, 2.1169755148e-10, 7.8121130097e-10},
                          {-2.3751698394e-09, 7.8121130097e-10, 7.1945657257e-08}};
  st::RJAC.fill(0.0f);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) st::RJAC(i, j) = static_cast<float>(C[i - 1][j - 1]);
  out::Weight_Fractions(1);
  EXPECT_NEAR(out::Weight_Fraction(1), 85.0514f, 2e-3f);
  EXPECT_NEAR(out::Weight_Fraction(2), 14.9486f, 2e-3f);
  EXPECT_NEAR(out::Weight_Fraction_Sigma(1), 0.4445f, 5e-4f);
  EXPECT_NEAR(out::Weight_Fraction_Sigma(2), 0.4445f, 5e-4f);
  // The multipliers read back from the code words the PCR writer left.
  st::Codes_Decoded = false;
  for (int k = 1; k <= 2; ++k) st::Phase_Param_Mult(k, 1, 1) = 10.0f * static_cast<float>(k) + 1.0f;
  for (int s = 6; s <= 8; ++s) st::Phase_Param_Mult(1, s, 1) = 31.0f;
  out::Weight_Fractions(1);
  EXPECT_NEAR(out::Weight_Fraction_Sigma(1), 0.4445f, 5e-4f);

  st::Codes_Decoded = true;
  st::Nph = 1;
  out::Weight_Fractions(1);
  EXPECT_EQ(out::Weight_Fraction(1), 100.0f);
  EXPECT_EQ(out::Weight_Fraction_Sigma(1), 0.0f);
}

TEST_F(Final_Reflection_Lists, AgreementLinesAndRecords) {
  st::Rpa = 1;
  st::Phase_Volume(1, 1, 1) = 82.861f, st::Phase_Volume(2, 1, 1) = 1.6e-5f;
  st::ATZ(1) = 160.388f, st::Brind(1, 1) = 1.0f;
  out::Bragg_R_Table(1, 1) = 3.456f, out::Rf_Table(1, 1) = 2.345f;
  out::Weight_Fraction(1) = 61.23f, out::Weight_Fraction_Sigma(1) = 0.45f;
  out::Pattern_Agreement_Block(1);
  const auto r = listing();
  ASSERT_GE(r.size(), 8u);
  EXPECT_EQ(r[5], " => Phase:  1     Alpha");
  EXPECT_EQ(r[6], " => Bragg R-factor:   3.46       Vol:   82.861( 0.004)  Fract(%):   61.23( 0.45)");
  EXPECT_EQ(r[7], " => Rf-factor=  2.35             ATZ:         160.388   Brindley:  1.0000");
  EXPECT_EQ(Records("job.rpa", 2).at(0), "BRAG1    3.456    2.345      82.861      61.230     160.388       1.000");
}

TEST_F(Final_Reflection_Lists, PhaseWithoutReflections) {
  st::Nrefl_Phase(1, 1) = 0;
  out::Phase_Reflection_Lists(1, 1);
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back(), " => Sum(Iobs)=0 for one of the phases: have you really reflections?");
  EXPECT_FLOAT_EQ(out::Sum_Iobs_Table(1, 1), 1.0f);
  EXPECT_FLOAT_EQ(out::Bragg_R_Table(1, 1), 0.0f);
}

TEST_F(Final_Reflection_Lists, ListingHeadEverySixtyReflections) {
  st::Nrefl_Phase(1, 1) = 150;
  for (int t = 1; t <= 150; ++t) Reflection(t, 1, 0, 0, 6, 0.1f, 10.0f + 0.06f * static_cast<float>(t), 2.0f, 4.0f);
  out::Phase_Reflection_Lists(1, 1);
  const auto r = listing();
  EXPECT_EQ(Count(r, "   No.  Code     H   K   L  Mult     Hw         2theta"), 3);
  EXPECT_EQ(Count(r, " Pattern#  1 Phase No.:   1 Phase name: Alpha"), 1);
  // Reflection 61 follows the second head.
  const auto second = std::find_if(r.begin() + 6, r.end(),
                                    [](const std::string& s) { return s.find("   No.  Code") == 0; });
  ASSERT_NE(second, r.end());
  EXPECT_EQ((second + 1)->substr(0, 7), "     61");
}

// One reflection and every reflection-file layout: its column line and its line.
TEST_F(Final_Reflection_Lists, ReflectionFileLayouts) {
  st::Nrefl_Phase(1, 1) = 1;
  Reflection(1, 1, 2, 3, 6, 0.1f, 15.0f, 2.0f, 4.0f);
  st::ASFA(1, 1) = 1.5f, st::BSFA(1, 1) = -0.5f, st::PHASEN(1, 1) = 0.25f, st::ICOD(1, 1) = 0;
  st::Tsample(1) = 300.0f, st::Tsample_Given(1) = 1;
  st::ATZ(1) = 20.0f;
  struct Case {
    int hkl, job;
    const char* column;
    const char* line;
  };
  const Case cases[] = {
      {1, 0, " Code h   k   l  Mult     D(A)      2T         HW          Iobs       Icalc     io-ic",
       "  1   1   2   3     6  2.000000    15.000  0.100000         0.0         0.0         0.0"},
      {1, 2, "   h   k   l Mult    Intensity    S.Factor      2T         D(A)    Q(A-1 )",
       "   1   2   3    6         0.00      2.0000     15.0000  2.000000  3.141593"},
      {2, 0, "   h   k   l    Mult  sinT/lamb    2T       Fwhm         F2      sf2",
       "   1   2   3       6   0.25000   15.0000   0.10000       4.000       0.000"},
      {-2, 0, ">  h   k   l          Fwhm         F2 ", "   1   2   3       0.100000         4.0000"},
      {3, 0, "   h   k   l    Mult    Freal       Fimag        2T            Intensity  Code",
       "   1   2   3       6      1.5000     -0.5000     15.0000          0.0000    0"},
      {4, 0, "(3i4,2f12.4,i4,3f8.4)", "   1   2   3        4.0000        0.0000   1"},
      {5, 0, "   h   k   l  Mult     S.Factor        2T             D(A)        Q(A-1)         F^2    ATZ:        20.0000",
       "   1   2   3    6       2.00000       15.0000      2.000000      3.141593       4.00000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hkl);
    st::Hkl(1) = c.hkl, st::Job(1) = c.job;
    st::BSFA(1, 1) = -0.5f;  // the list leaves the observed F2 there
    io::open(10, {.file = "job.hkl", .status = io::Status::Replace, .action = io::Action::Write});
    out::Phase_Reflection_Lists(1, 1);
    io::close(10);
    const auto r = test_support::file_records("job.hkl");
    const std::size_t col = c.hkl == -2 ? 0 : 2;
    ASSERT_GT(r.size(), col + (c.hkl == 4 ? 2 : 1));
    EXPECT_EQ(r[col], c.column);
    EXPECT_EQ(r[col + (c.hkl == 4 ? 2 : 1)], c.line);
    if (c.hkl == 4) {
      EXPECT_EQ(r[3], "  1.5406   0   0");
    }
    if (c.hkl != -2) {
      EXPECT_EQ(r[0], " Pattern#  1 Phase No.:  1 Alpha" + std::string(10, ' ') + "      1 reflections, N&T: " +
                          "       1  300.00    (The # of eff. reflections may be lower)");
      EXPECT_EQ(r[1], "!  SPGR: P m -3 m;  CELL:      0.00000     0.00000     0.00000     0.00000     0.00000     0.00000");
    }
  }
}

// A phase matched to the profile keeps its own list (job1.hkl) with two
// head lines; the next run reads the reflections after them.
TEST_F(Final_Reflection_Lists, OwnListHeadLines) {
  st::Nrefl_Phase(1, 1) = 1;
  Reflection(1, 1, 2, 3, 6, 0.1f, 15.0f, 2.0f, 4.0f);
  st::Jbt(1) = 2, st::Wavelength(1, 1) = 1.5406f, st::Tsample_Given(1) = 1, st::Tsample(1) = 300.0f;
  for (int c = 1; c <= 6; ++c) st::Pattern_Cell(c, 1, 1) = c <= 3 ? 4.36f : 90.0f;
  out::Phase_Reflection_Lists(1, 1);
  io::close(16);
  const auto r = test_support::file_records("job1.hkl");
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r[0], " Pattern#  1 Phase No.:   1 Alpha Lambda:    1.54060 CELL:     4.3600    4.3600    4.3600"
                  "   90.0000   90.0000   90.0000");
  EXPECT_EQ(r[1], "     1   1    300.00  SPGr: P m -3 m  <-- The number of effective reflections may be lower");
}

TEST_F(Final_Reflection_Lists, FourierFileLayouts) {
  st::Nrefl_Phase(1, 1) = 2;
  Reflection(1, 1, 2, 3, 6, 0.1f, 15.0f, 2.0f, 4.0f);
  Reflection(2, 0, 0, 4, 6, 0.1f, 16.0f, 1.0f, 9.0f);
  st::IREFS(2, 1) = Pack(1, 2, 0, 0, 4);  // a second-wavelength reflection: no line
  st::ASFA(1, 1) = 3.0f, st::BSFA(1, 1) = 4.0f, st::PHASEN(1, 1) = 0.5f;
  struct Case {
    int fou, jbt;
    const char* line;  // the reflection's line, empty for none
  };
  const Case cases[] = {
      {1, 2, "    1    2    3    0.0002    0.5000    0.0002    0.0001"},
      {-1, 2, "    1    2    3    2.0000    0.5000    2.0000    0.0000"},
      {2, 2, "   1   2   3    0.00    0.00"},
      {-2, 2, "   1   2   3    2.00    0.00"},
      {2, 0, ""},
      {3, 0, "   1   2   3      3.0000      4.0000      5.0000 0.25000"},
      {4, 0, "   1   2   3      5.0000      5.0000     28.6479"},
      {7, 0, "   1   2   3    0.00    0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fou);
    st::Fou(1) = c.fou, st::Jbt(1) = c.jbt;
    io::open(9, {.file = "job.fou", .status = io::Status::Replace, .action = io::Action::Write});
    if (c.jbt == 2) io::close(16);
    try {
      out::Phase_Reflection_Lists(1, 1);
    } catch (const test_support::Program_End&) {
      ADD_FAILURE() << stops().back();
    }
    io::close(9);
    const auto r = test_support::file_records("job.fou");
    const std::size_t head = c.fou == 7 ? 0 : 1;
    if (head == 1) {
      ASSERT_FALSE(r.empty());
      EXPECT_EQ(r[0], " Phase No.:   1 Alpha" + std::string(25, ' '));
    }
    if (*c.line == '\0') {
      EXPECT_EQ(r.size(), head);
    } else {
      ASSERT_EQ(r.size(), head + 1);
      EXPECT_EQ(r[head], c.line);
    }
    st::ASFA(1, 1) = 3.0f, st::BSFA(1, 1) = 4.0f;  // the list leaves the observed F2 in BSFA
  }
  // Fou 6: the maximum-entropy data set gets its head, the count of the
  // phase's reflections of kind 1 and the line of the Fourier file.
  st::Fou(1) = 6, st::Jbt(1) = 0;
  io::open(9, {.file = "job.fou", .status = io::Status::Replace, .action = io::Action::Write});
  out::Phase_Reflection_Lists(1, 1);
  io::close(9);
  const auto fou = test_support::file_records("job.fou");
  const auto mem = test_support::file_records("job_dys.mem");
  ASSERT_EQ(fou.size(), 2u);
  ASSERT_EQ(mem.size(), 18u);
  EXPECT_EQ(mem[15], "      1");
  EXPECT_EQ(mem[17].substr(0, 12), "   1   2   3");
  EXPECT_NEAR(std::stod(mem[17].substr(12, 14)), std::stod(fou[1].substr(12, 12)), 1e-4);

  // Fou -6: the data set gets the reflection line too, the difference
  // Fobs - Fcalc with the calculated phase and the deviation of Fobs.
  st::Fou(1) = -6;
  io::open(9, {.file = "job.fou", .status = io::Status::Replace, .action = io::Action::Write});
  out::Phase_Reflection_Lists(1, 1);
  io::close(9);
  const auto dif = test_support::file_records("job_dys.mem");
  ASSERT_EQ(dif.size(), 18u);
  EXPECT_EQ(dif[15], "      1");
  EXPECT_EQ(dif[17].substr(0, 12), "   1   2   3");
  EXPECT_EQ(dif[17].substr(40, 14), mem[17].substr(40, 14));
  const double df = std::stod(dif[17].substr(12, 14)), di = std::stod(dif[17].substr(26, 14));
  EXPECT_NEAR(di, df * std::tan(0.5), 2e-6);
}

}  // namespace
}  // namespace final_test::reflection_lists_test
