// A whole PCR file with two patterns and two phases without atoms: a
// profile-matching phase in both patterns and a magnetic phase with a
// propagation vector and its chirality lines in the second, read to the
// plot line at its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/state/pcr_as_read.h"
#include "engine/state/phase_profile_tables.h"
#include "pcr_fixture.h"
#include "pcr_job_texts.h"
#include "support/file_records.h"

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

// A single-crystal simulation of a file with two phases: both phase blocks
// are read, so that the wavelength line and the orientation matrix come from
// their own lines; the run takes the first phase.
const char* const SIMULATION_TWO_PHASES = R"(COMM Simulation of two phases
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   1   0   2   0   0   0   0   0   0   0   0   0   0   0   4   0   0   0   0
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   1   0   1   0   0   0   0   0   0   0   0   0   0   0   0
!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0
   1 0.01 1.00 1.00 1.00 1.00     1.0000   0.000   60.0000   0.000   0.000
!
      0    !Number of refined parameters
!-------------------------------------------------------------------------------
First phase
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   1   0   0 0.0 0.0 1.0   0   4   0   0   0         0.000   0   0   0
!
P -1
Fe1    FE      0.12000  0.23000  0.34000  0.40000  1.00000   0   0   0    0
                  0.00     0.00     0.00     0.00     0.00
! Scale Factors
  10.00000   0.0 0.0 0.0 0.0 0.0  1
  0.00  0.0 0.0 0.0 0.0 0.0
! Extinction Parameters
  0.0 0.0 0.0 0.0 0.0 0.0 0.0  0
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
  5.5 7.0 8.0 90.0 105.0 90.0
  0.0 0.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0
!-------------------------------------------------------------------------------
Second phase
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   2   0   0 0.0 0.0 1.0   0   0   0   0   0         0.000   0   0   0
!
P 21/c
Ni1    NI      0.11000  0.22000  0.33000  0.55000  1.00000   0   0   0    0
                  11.00    21.00    0.00     0.00     0.00
O1     O       0.40000  0.50000  0.60000  0.70000  1.00000   0   0   0    0
                  0.00     0.00     0.00     0.00     0.00
! Scale Factors
  2.00000   0.0 0.0 0.0 0.0 0.0  1
  0.00  0.0 0.0 0.0 0.0 0.0
! Extinction Parameters
  0.0 0.0 0.0 0.0 0.0 0.0 0.0  0
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
  4.1 5.2 6.3 91.0 92.0 93.0
  0.0 0.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0
!  Lambda  Ityp  Ipow  Polarp  Polarm  UB
  0.7107   1   0   0.1   0.2   1
  0.131234 -0.021357  0.034561
  0.012345  0.142113 -0.027531
 -0.041379  0.018765  0.119873
!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
   0.000  180.000  1
)";

TEST_F(Pcr_File, SingleCrystalJobReadsEveryPhaseBlockAndRunsTheFirst) {
  ASSERT_EQ(read(SIMULATION_TWO_PHASES), 0) << testing::PrintToString(errors());
  EXPECT_EQ(st::Nph, 1);
  EXPECT_EQ(st::Nph_As_Read, 2);
  EXPECT_EQ(st::Job(1), 3);  // neutrons, single crystal
  EXPECT_EQ(plat::trimmed(st::Phase_Name(1)), "First phase");
  EXPECT_EQ(plat::trimmed(st::Phase_Name(2)), "Second phase");
  EXPECT_EQ(st::Nat(1), 1);
  EXPECT_EQ(st::Nat(2), 2);
  // The atoms of phase 2 follow the atom of phase 1, with their code words.
  EXPECT_FLOAT_EQ(st::xl(1, 1), 0.12f);
  EXPECT_FLOAT_EQ(st::xl(1, 2), 0.11f);
  EXPECT_FLOAT_EQ(st::xl(4, 2), 0.55f);
  EXPECT_FLOAT_EQ(st::Xl_Mult(2, 2), 21.0f);
  EXPECT_FLOAT_EQ(st::xl(3, 3), 0.60f);
  EXPECT_FLOAT_EQ(st::Phase_Param(1, 1, 1), 10.0f);
  EXPECT_FLOAT_EQ(st::Phase_Param(2, 1, 1), 2.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Cell(5, 2, 1), 92.0f);
  EXPECT_EQ(st::Irf_As_Read(2), 0);
  // The job-level lines after the phases.
  EXPECT_FLOAT_EQ(st::SX_Lambda, 0.7107f);
  EXPECT_EQ(st::itypd, 1);
  EXPECT_FLOAT_EQ(st::Polarp, 0.1f);
  EXPECT_FLOAT_EQ(st::Polarm, 0.2f);
  EXPECT_TRUE(st::UB_Given);
  EXPECT_FLOAT_EQ(st::UB_matrix(1, 2), -0.021357f);
  EXPECT_FLOAT_EQ(st::UB_matrix(3, 1), -0.041379f);
  EXPECT_FLOAT_EQ(st::UB_matrix(3, 3), 0.119873f);
}

// The phases after the first are read and left out of the calculation: the
// reader says so once, naming each, on the screen and in the listing.
TEST_F(Pcr_File, SingleCrystalJobSaysWhichPhasesItLeavesOut) {
  plat::io::open(7, {.file = "job.out", .status = plat::io::Status::Replace, .action = plat::io::Action::Write});
  ASSERT_EQ(read(SIMULATION_TWO_PHASES), 0) << testing::PrintToString(errors());
  plat::io::close(7);
  const std::string note =
      " => Phase 2 (Second phase) is left out: a single-crystal simulation (Cry 4) calculates phase 1 only";
  const auto& screen = test_support::captured().lines;
  EXPECT_EQ(std::count(screen.begin(), screen.end(), note), 1);
  const auto listing = test_support::file_records("job.out");
  EXPECT_EQ(std::count(listing.begin(), listing.end(), note), 1);
  EXPECT_EQ(std::count_if(screen.begin(), screen.end(),
                          [](const std::string& l) { return l.find("Phase 1 (") != std::string::npos; }),
            0);
}

}  // namespace
