// A whole PCR file with two patterns and two phases without atoms: a
// profile-matching phase in both patterns and a magnetic phase with a
// propagation vector and its chirality lines in the second, read to the
// plot line at its end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/state/phase_profile_tables.h"
#include "pcr_fixture.h"
#include "pcr_job_texts.h"

namespace {

using namespace pcr_test;

TEST_F(Pcr_File, TwoPatternsTwoPhasesReadToTheEnd) {
  put("d1.dat", "");
  put("d2.dat", "");
  ASSERT_EQ(read(TWO_PATTERN_JOB), 0) << testing::PrintToString(errors());
  EXPECT_EQ(st::Nph, 2);
  EXPECT_EQ(st::N_Patterns, 2);
  // Phase 1, pattern 1.
  auto value = [](int s, int iph, int ip) { return st::Phase_Param(iph, s, ip); };
  auto code = [](int s, int iph, int ip) { return st::Phase_Param_Mult(iph, s, ip); };
  EXPECT_FLOAT_EQ(value(1, 1, 1), 0.12f);
  EXPECT_FLOAT_EQ(code(1, 1, 1), 11.0f);
  EXPECT_FLOAT_EQ(value(17, 1, 1), 0.40f);
  EXPECT_FLOAT_EQ(value(5, 1, 1), 0.005f);
  EXPECT_FLOAT_EQ(code(5, 1, 1), 41.0f);
  EXPECT_FLOAT_EQ(value(14, 1, 1), 0.01f);
  EXPECT_EQ(std::string(plat::trimmed(st::Cell_Info(1))), "#Si NIST 640c");
  EXPECT_FLOAT_EQ(st::Pattern_Cell(1, 1, 1), 5.431f);
  EXPECT_NEAR(value(6, 1, 1), 1.0f / (5.431f * 5.431f), 1e-7);
  EXPECT_NEAR(value(11, 1, 1), 0.0f, 1e-9);
  EXPECT_FLOAT_EQ(code(6, 1, 1), 51.0f);
  // Axis (0, 0, 1) of the phase line: c*^2.
  EXPECT_NEAR(st::PO_Axis(4, 1, 1, 1), 1.0f / (5.431f * 5.431f), 1e-7);
  // Phase 1, pattern 2: profile function 7, phase shifts, second-wavelength
  // widths and one special reflection.
  EXPECT_FLOAT_EQ(value(1, 1, 2), 0.34f);
  EXPECT_EQ(value(17, 1, 2), 0.0f);
  EXPECT_FLOAT_EQ(value(41, 1, 2), 0.02f);
  EXPECT_FLOAT_EQ(value(42, 1, 2), 0.03f);
  EXPECT_FLOAT_EQ(value(95, 1, 2), 0.001f);
  EXPECT_FLOAT_EQ(value(43, 1, 2), 0.3f);
  EXPECT_FLOAT_EQ(st::Pattern_Cell(1, 1, 2), 5.430f);
  EXPECT_NEAR(st::PO_Axis(4, 1, 1, 2), 2.0f / (5.430f * 5.430f), 1e-7);
  EXPECT_EQ(st::Spec_Refl_HKL(3, 1, 1, 2), 1);
  EXPECT_FLOAT_EQ(value(98, 1, 2), 0.5f);
  EXPECT_FLOAT_EQ(value(100, 1, 2), 0.02f);
  EXPECT_FLOAT_EQ(code(100, 1, 2), 71.0f);
  // The phase's cell record comes from its first pattern.
  EXPECT_FLOAT_EQ(st::Phase_Cell_Record(1).Edges(1), 5.431f);
  // Phase 2: pattern 2 only; its special-reflection-free slots untouched.
  EXPECT_EQ(value(1, 2, 1), 0.0f);
  EXPECT_FLOAT_EQ(value(1, 2, 2), 0.05f);
  EXPECT_FLOAT_EQ(code(1, 2, 2), 81.0f);
  EXPECT_FLOAT_EQ(value(17, 2, 2), 0.5f);
  EXPECT_FLOAT_EQ(value(43, 2, 2), 0.4f);
  EXPECT_FLOAT_EQ(st::Pattern_Cell(5, 2, 2), 95.0f);
  EXPECT_FLOAT_EQ(st::Phase_Cell_Record(2).Angles(2), 95.0f);
  // Reciprocal metric of the monoclinic cell: E = 2 a* c* cos(beta*).
  {
    const double beta = 95.0 * 3.14159265358979323846 / 180.0;
    const double s2 = std::sin(beta) * std::sin(beta);
    EXPECT_NEAR(value(6, 2, 2), 1.0 / (25.0 * s2), 1e-7);
    EXPECT_NEAR(value(7, 2, 2), 1.0 / 36.0, 1e-7);
    EXPECT_NEAR(value(10, 2, 2), -2.0 * std::cos(beta) / (5.0 * 7.0 * s2), 1e-7);
  }
  // The propagation vector, not equivalent to its opposite, with the
  // chirality of each pattern; Irf 0 of the magnetic phase becomes -1.
  // Given as -1 vector, it is followed at the end of the reading by its
  // opposite.
  EXPECT_EQ(st::Nvk(2), 2);
  EXPECT_EQ(st::Nvk_Was_Negative(2), 'Y');
  EXPECT_FLOAT_EQ(st::Kvec(1, 1, 2), 0.3f);
  EXPECT_FLOAT_EQ(st::Kvec(3, 1, 2), 0.1f);
  EXPECT_FLOAT_EQ(st::Kvec(1, 2, 2), -0.3f);
  EXPECT_FLOAT_EQ(st::Kvec(3, 2, 2), -0.1f);
  EXPECT_TRUE(st::K_Not_Equiv(2));
  EXPECT_FLOAT_EQ(value(39, 2, 2), 0.6f);
  EXPECT_FLOAT_EQ(code(39, 2, 2), 91.0f);
  EXPECT_EQ(st::Irf(2, 1), -1);
  EXPECT_EQ(st::Irf(2, 2), -1);
  EXPECT_EQ(st::Irf(1, 2), 0);
  // The plot line after the phases.
  EXPECT_EQ(st::Plot_Pattern, 2);
  EXPECT_FLOAT_EQ(st::Plot_High(2), 80.0f);
}

}  // namespace
