// Whole PCR files read by the engine tests: the job texts shared by the tests
// of the engine reader and the cross-check with the library's phase reader.
#pragma once

#include <string>

namespace pcr_test {

// Two patterns and two phases without atoms: a profile-matching phase in
// both patterns and a magnetic phase with a propagation vector and its
// chirality lines in the second, read to the plot line at its end.
inline const char* const TWO_PATTERN_JOB = R"(Two patterns, two phases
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

// One pattern and two phases with atoms: an anisotropic atom over four lines
// (N_t 2), one with betas of N_t 3, one with form-factor lines (N_t -4) and
// a comment on its atom line, and a soft distance constraint in the second
// phase.
inline const char* const TWO_PHASE_ATOM_JOB = R"(Two phases with atoms
! Current global Chi2 (Bragg contrib.) =      12.5
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   0   5   2   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   1   0   1   0   0   0   0   1  10   0   0   0   0   0   0
! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR
 1.540560 1.544390  0.50000   40.000  8.0000  0.9100  0.0000   30.00    0.0000  0.0000
!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0
  5  0.10  1.00  1.00  1.00  1.00     10.0000   0.020000   120.0000   0.000   0.000
!
      0    !Number of refined parameters
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1
  0.01000   0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0
!   Background coefficients/codes  for Pattern#  1
  100.0  0.0 0.0 0.0 0.0 0.0
    0.0  0.0 0.0 0.0 0.0 0.0
!-------------------------------------------------------------------------------
!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00
!-------------------------------------------------------------------------------
Monoclinic phase
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   5   0   0 0.0 0.0 1.0   0   0   0   0   0       0.000   0   5   0
!
P 21/c                   <--Space group symbol
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
!     beta11   beta22   beta33   beta12   beta13   beta23  /Codes
Fe1    FE      0.10000  0.20000  0.30000  0.50000  1.00000   0   0   2    0
                  0.00     0.00     0.00     0.00      0.00
     0.00100  0.00200  0.00300  0.00010  0.00020  0.00030
        0.00     0.00     0.00     0.00      0.00      0.00
O1     O       0.00000  0.00000  0.50000  1.20000  0.50000   0   0   0    0
                  0.00     0.00     0.00     0.00      0.00
Cu2    CU+2    0.25000  0.12500  0.37500  0.70000  0.90000   0   0   3    0
                 11.00    21.00     0.00     0.00      0.00
     0.00400  0.00500  0.00600  0.00000  0.00070  0.00000
        0.00     0.00     0.00     0.00      0.00      0.00
N1     N       0.33300  0.66700  0.12000  0.80000  1.00000   0   0  -4    0   # CONN N Cu
                  0.00     0.00     0.00     0.00      0.00
! Form-factor refinable parameters
  0.1 0.2 0.3 0.4 0.5 0.6 0.7
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
  1.1 1.2 1.3 1.4 1.5 1.6 1.7
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
Zn1    ZN      0.40000  0.41000  0.42000  0.90000  0.75000   0   0   0    0
                  0.00     0.00     0.00     0.00      0.00
!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  0.12  0.40 0.0 0.0 0.0 0.0 0
 31.0 0.0 0.0 0.0 0.0 0.0
!       U         V          W           X          Y        GauSiz   LorSiz Size-Model
  0.02 -0.01 0.005 0.0 0.03 0.0 0.0 0
 0.0 0.0 0.0 0.0 0.0 0.0 0.0
!     a          b         c        alpha      beta       gamma      #Cell Info
  5.000000   6.000000   7.000000  90.000000 100.000000  90.000000    #Cell Info
 0.0 0.0 0.0 0.0 0.0 0.0
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4
  0.0 0.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0 0.0
!-------------------------------------------------------------------------------
!  Data for PHASE number:   2  ==> Current R_Bragg for Pattern#  1:     0.00
!-------------------------------------------------------------------------------
Spinel
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   2   1   0 0.0 0.0 1.0   0   0   0   0   0       0.000   0   5   0
!
F d -3 m                 <--Space group symbol
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
Mg1    MG      0.12500  0.12500  0.12500  0.40000  0.04167   0   0   0    0
                  0.00     0.00     0.00     0.00      0.00
O2     O       0.26000  0.26000  0.26000  0.60000  0.16667   0   0   0    0
                 41.00    41.00    41.00     0.00      0.00
!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  0.05  0.40 0.0 0.0 0.0 0.0 0
 51.0 0.0 0.0 0.0 0.0 0.0
!       U         V          W           X          Y        GauSiz   LorSiz Size-Model
  0.02 -0.01 0.005 0.0 0.03 0.0 0.0 0
 0.0 0.0 0.0 0.0 0.0 0.0 0.0
!     a          b         c        alpha      beta       gamma      #Cell Info
  8.080000   8.080000   8.080000  90.000000  90.000000  90.000000
 61.0 0.0 0.0 0.0 0.0 0.0
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4
  0.0 0.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0 0.0
! Soft distance constraints:
Mg1    O2       1   0.0 0.0 0.0  1.950  0.010
!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
   15.000    100.000     1
)";

// TWO_PATTERN_JOB with atoms in its first phase: the phase is no longer a
// profile-matching phase, and two atoms (the first anisotropic) follow its
// space-group line.
inline std::string two_pattern_atom_job() {
  // The assignment copies the shared constant into a string of this call's own, so the edits below
  // never reach TWO_PATTERN_JOB and each call starts again from the same text. The variant is made
  // by two edits to that copy and is not written out as a third whole file. A change to the
  // constant therefore shows up here too, as long as the two passages searched for below keep
  // their exact wording and spacing. Everything outside those passages, such as the pattern lines,
  // the profile blocks and the whole second phase, is passed on as it stands.
  std::string text = TWO_PATTERN_JOB;
  // The lambda holds text by reference, so each call edits the string left by the call before it,
  // and the position is searched for anew each time. That matters once an edit changes the length:
  // no offset has to be corrected by hand. The two strings may differ in length, as they do in the
  // second call, where one line grows into eight. The search text must not be empty, because an
  // empty string is found at position 0 and the new text would just be put in front of the title.
  auto replace = [&text](const std::string& from, const std::string& to) {
    // Only the first match is replaced, so a search text has to be long enough to be found first
    // in the intended phase. There is no separate test for a missing match, and none is needed to
    // notice one: find then gives npos, which lies beyond the end of the string, and
    // std::string::replace throws std::out_of_range. A changed space in the job text thus stops
    // the calling test with an exception and does not hand back a job without its atoms. The count
    // is the length of the old text, so what follows the match is kept.
    text.replace(text.find(from), from.size(), to);
  };
  // The search starts at the title because the column heading alone would not single out this
  // phase: the same heading also stands above the phase line of "Magnetic part". The match ends
  // after the fourth number of the phase line, so the remaining columns stay untouched. Under the
  // heading, Nat goes from 0 to 2 and Jbt from 2 to 0, with Dis and Ang still 0. The line then
  // reads 2 0 0 0 0 0 0 0.000 0 0. Nat has to equal the number of atoms inserted by the next call;
  // add or remove an atom there and this number must follow.
  replace("Silicon\n!\n!Nat Dis Ang Jbt Isy Str Furth       ATZ    Nvk More\n"
          "   0   0   0   2",
          "Silicon\n!\n!Nat Dis Ang Jbt Isy Str Furth       ATZ    Nvk More\n"
          "   2   0   0   0");
  // This text occurs once, since the symbol line of the second phase says "Magnetic Space group
  // symbol". The line is repeated at the head of the new text because the match is removed. Seven
  // lines follow it: the heading, four for Si1 and two for Si2. N_t, the last number but one on an
  // atom line, goes with that count: with 2, Si1 has its values, their codes, six betas and the
  // codes of the betas; with 0, Si2 has only values and codes. Changing N_t without adding or
  // removing the beta lines would put the following lines out of step.
  replace("F d -3 m                 <--Space group symbol\n",
          "F d -3 m                 <--Space group symbol\n"
          "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes\n"
          "Si1    SI      0.12500  0.12500  0.12500  0.45000  0.04167   0   0   2    0\n"
          "                  0.00     0.00     0.00     0.00      0.00\n"
          "     0.00300  0.00300  0.00300  0.00000  0.00000  0.00000\n"
          "        0.00     0.00     0.00     0.00      0.00      0.00\n"
          "Si2    SI      0.30000  0.30000  0.30000  0.55000  0.16667   0   0   0    0 # interstitial\n"
          "                  0.00     0.00     0.00     0.00      0.00\n");
  // The result is still a job of two patterns and two phases, and it names d1.dat and d2.dat as
  // before, so a test that reads it with the engine puts those files in place first. The symbol
  // line of the second phase keeps its magnetic marker, which is why the cross-check passes that
  // phase as one whose symbols are not compared. The code lines of the new atoms hold zeros only,
  // so they add no refinement codes to those already in the text. The first beta, 0.003, is the
  // value the cross-check looks for in xl(13, 1).
  return text;
}

}  // namespace pcr_test
