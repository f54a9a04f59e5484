// A whole PCR file with two patterns and two phases without atoms: a
// profile-matching phase in both patterns and a magnetic phase with a
// propagation vector and its chirality lines in the second, read to the
// plot line at its end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/state/phase_profile_tables.h"
#include "pcr_fixture.h"

namespace {

using namespace pcr_test;

const char* const JOB = R"(Two patterns, two phases
! Current global Chi2 (Bragg contrib.) =  x
NPATT    2    1 1
W_PAT  1.0 1.0
!Nph Dum Ias Nre Cry Opt Aut
   2   0   0   0   0   0   0
!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int
   1   5   0   0   0   0   0   0   0   0   0   0   0   0
   1   7   0   0   0   0   0   0   0   0   0   0   0   0
! Files => DAT-file: d1,  PCR-file: job
d1.dat
d2.dat
!Mat Pcr NLI Rpa Sym Sho
   0   1   0   0   0   0
!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana
   0   0   0   0   0   0   1  10   0   0   0
   0   0   0   0   0   0   1  10   0   0   0
! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1
 1.54 1.54 0.0 40.0 8.0 0.0 0.0 30.0 0.0 0.0
! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 2
 2.4 2.41 -0.5 40.0 8.0 0.0 0.0 30.0 0.0 0.0
!NCY  Eps  R_at  R_an  R_pr  R_gl
  5 0.2 1.0 1.0 1.0 1.0
!   Thmin       Step       Thmax    PSD    Sent0
  10.0 0.05 120.0 0.0 0.0
   5.0 0.10 150.0 0.0 0.0
!
      6    !Number of refined parameters
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1
  0.0 0.0 0.0 0.0 0.0 0.0 1.54 0.0 0
!   Background coefficients/codes  for Pattern#  1
  10 0 0 0 0 0
  0 0 0 0 0 0
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 2
  0.0 0.0 0.0 0.0 0.0 0.0 2.4 0.0 0
!   Background coefficients/codes  for Pattern#  2
  20 0 0 0 0 0
  0 0 0 0 0 0
!-------------------------------------------------------------------------------
!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00
!-------------------------------------------------------------------------------
Silicon
!
!Nat Dis Ang Jbt Isy Str Furth       ATZ    Nvk More
   0   0   0   2   0   0   0       0.000    0   0
!Contributions (0/1) of this phase to the  2 patterns
 1 1
!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  1
   0   5   0   0   0
!     Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  1
  0.000  0.000  1.000  1.000  0.000  0.000  0.000
!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  2
   0   7   0   1   1
!     Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  2
  1.000  1.000  0.000  1.000  0.000  0.000  0.000
F d -3 m                 <--Space group symbol
!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  0.12  0.40 0.0 0.0 0.0 0.0 0
 11.0 21.0 0.0 0.0 0.0 0.0
!       U         V          W           X          Y        GauSiz   LorSiz Size-Model
  0.02 -0.01 0.005 0.0 0.03 0.0 0.0 0
 31.0 0.0 41.0 0.0 0.0 0.0 0.0
!     a          b         c        alpha      beta       gamma      #Cell Info
  5.431 5.431 5.431 90.0 90.0 90.0   #Si NIST 640c
 51.0 51.0 51.0 0.0 0.0 0.0
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4
  0.0 0.0 0.01 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0 0.0
!-------> Profile Parameters for Pattern #  2
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  0.34  0.0 0.0 0.0 0.0 0.0 0
 61.0 0.0 0.0 0.0 0.0 0.0
!       U         V          W           X          Y        GauSiz   LorSiz Size-Model
  0.2 -0.1 0.05 0.0 0.1 0.0 0.0 0
 0.0 0.0 0.0 0.0 0.0 0.0 0.0
!     a          b         c        alpha      beta       gamma      #Cell Info
  5.430 5.430 5.430 90.0 90.0 90.0
 51.0 51.0 51.0 0.0 0.0 0.0
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L
  0.0 0.0 0.0 0.0 0.0 0.0 0.02 0.03
  0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
!      Zero_ph      SyCos_ph      SySin_ph
  0.001 0.0 0.0
  0.0 0.0 0.0
!Additional U,V,W parameters for Lambda2
  0.3 0.0 0.0   <--  U2,V2,W2 for lambda(2)
  0.0 0.0 0.0
!  h   k   l nvk   D-HG^2    Cod_D-HG^2    D-HL    Cod_D-HL   Shift   Cod_Shift ...
   1   1   1   0   0.5 0.0  0.0 0.0  0.02 71.0  0.0 0.0  0.0 0.0
!-------------------------------------------------------------------------------
!  Data for PHASE number:   2  ==> Current R_Bragg for Pattern#  2:     0.00
!-------------------------------------------------------------------------------
Magnetic part
!
!Nat Dis Ang Jbt Isy Str Furth       ATZ    Nvk More
   0   0   0   1   0   0   0       0.000   -1   0
!Contributions (0/1) of this phase to the  2 patterns
 0 1
!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  2
   0   5   0   0   0
!     Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  2
  0.000  0.000  1.000  1.000  0.000  0.000  0.000
P -1                     <--Magnetic Space group symbol
!-------> Profile Parameters for Pattern #  2
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  0.05  0.5 0.0 0.0 0.0 0.0 0
 81.0 0.0 0.0 0.0 0.0 0.0
!       U         V          W           X          Y        GauSiz   LorSiz Size-Model
  0.2 -0.1 0.05 0.0 0.1 0.0 0.0 0
 0.0 0.0 0.0 0.0 0.0 0.0 0.0
!     a          b         c        alpha      beta       gamma      #Cell Info
  5.0 6.0 7.0 90.0 95.0 90.0
 0.0 0.0 0.0 0.0 0.0 0.0
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4
  0.0 0.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0 0.0
!Additional U,V,W parameters for Lambda2
  0.4 0.0 0.0   <--  U2,V2,W2 for lambda(2)
  0.0 0.0 0.0
! Propagation vectors:
  0.3 0.0 0.1          Propagation Vector  1
  0.0 0.0 0.0
Chiral fractions, one line per pattern
  0.0  0.0
  0.6 91.0
!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
   20.0  80.0  2
)";

TEST_F(Pcr_File, TwoPatternsTwoPhasesReadToTheEnd) {
  put("d1.dat", "");
  put("d2.dat", "");
  ASSERT_EQ(read(JOB), 0) << testing::PrintToString(errors());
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
  EXPECT_EQ(st::Nvk(2), 1);
  EXPECT_EQ(st::Nvk_Was_Negative(2), 'Y');
  EXPECT_FLOAT_EQ(st::Kvec(1, 1, 2), 0.3f);
  EXPECT_FLOAT_EQ(st::Kvec(3, 1, 2), 0.1f);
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
