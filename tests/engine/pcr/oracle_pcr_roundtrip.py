"""Round trip of PCR files: read, write, read, write.

Each fixture below is a whole PCR file, and so is every PCR file of the
project (examples, tests) and every whole job text of the engine tests.  The
probe reads it, writes it back (with the preparation steps that the writer
undoes), reads the written file and writes it again, and so a third time;
this script checks that the written files are byte-identical from the first
on, and compares the tables of the first and second readings key by key
(the switches as the user gave them included), numbers within the precision
of the written fields.  Fields that the writer changes on purpose are listed
per fixture (DOCUMENTED_CHANGES).
Usage: oracle_pcr_roundtrip.py <folder of the probes>
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402
from pcr_job_files import project_files  # noqa: E402

DIM = "MaxPOINT = 1000 ! p\nMaxREFLX = 2000 ! r\nMaxPARAM = 60 ! n\nMaxOVERL = 100 ! o\n"

HEAD_MULTI = """{title}
NPATT   {n}  {flags}
W_PAT  {weights}
!Nph Dum Ias Nre Cry Opt Aut
   {nph}   0   0   {nre}   {cry}   0   0
!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int
{joblines}
!File names of data(patterns) files
{names}
!Mat Pcr NLI Rpa Sym Sho
   0   1   {nli}   0   0   0
!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana
{flaglines}
"""

CW_WAVE = """! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# {p}
 1.540560 1.544390  {ratio}   40.000   8.0000  0.0000  0.0000   30.00    0.0000  0.0000
"""

# Phase 1: atoms of every crystal kind, commands with a layer-free keyword,
# bond valence, multiple cell; phase 2: profile matching (Irf 2).
FIX_MULTI = HEAD_MULTI.format(
    title="Round trip, two patterns", n=2, flags="1 1", weights="1.0 1.0", nph=2, nre=2, cry=0, nli=1,
    joblines="   0   5   0   1   0   2   0   0   0   0   0   0   0   0\n"
             "   0   7   0   0   0   3   0   0   0   0   0   0   0   0",
    names="d1.dat\nd2.dat",
    flaglines="   0   0   1   0   0   0   1  10   0   0   0\n   0   0   1   0   0   0   1  10   0   0   0") + \
    CW_WAVE.format(p=1, ratio="0.50000") + CW_WAVE.format(p=2, ratio="-0.50000") + """!NCY  Eps  R_at  R_an  R_pr  R_gl
  5 0.10 1.00 1.00 1.00 1.00
!   Thmin       Step       Thmax    PSD    Sent0
  10.0 0.05 120.0 0.0 0.0
  10.0 0.05 120.0 0.0 0.0
! Excluded regions
  0.0 12.0
!
     14    !Number of refined parameters
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1
  0.01 11.0 0.0 0.0 0.0 0.0 1.54056 0.0 0
!   Background coefficients/codes  for Pattern#  1
  100.0 0 0 0 0 0
  21.0 0 0 0 0 0
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 2
  0.0 0.0 0.0 0.0 0.0 0.0 1.54056 0.0 0
!   Background coefficients/codes  for Pattern#  2
  50.0 0 0 0 0 0
  31.0 0 0 0 0 0
!-------------------------------------------------------------------------------
Crystal phase
!
COMMANDS
CONTENT Si 8 O 16
magnetic_free note
END COMMANDS
!Nat Dis Ang Jbt Isy Str Furth        ATZ     Nvk More
   4   0   0   0   0   0   0       60.0000   0   1
!Jvi Jdi Hel Sol Mom Ter  N_Domains
   0   3   0   0   0   0      0
!Contributions (0/1) of this phase to the  2 patterns
 1 1
!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  1
   0   5   0   0   1
! Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  1
  0.000  0.000  1.000  1.000  0.000  0.000  0.000
!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  2
   0   12   0   0   0
! Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  2
  1.000  0.000  0.000  1.000  0.000  0.000  0.000
! Max_dst(dist) (angles)  Bond-Valence Calc.
  3.0  2.5  BVS
!  N_cations   N_anions     Tolerance(%) / Name or cations/ and Anions
  1  1  10.0
 SI+4
 O-2
!
!
P 63/m m c           <--Space group symbol
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
Si1    SI      0.33333  0.66667  0.25000  0.50000  0.25000   0   0   0    0   # site 2c
         0.00     0.00     0.00    41.00     0.00
O1     O       0.10000  0.20000  0.30000  0.80000  1.00000   0   0   2    0
         0.00     0.00     0.00     0.00     0.00
  0.01000  0.02000  0.03000  0.00100  0.00200  0.00300
   51.00     0.00     0.00     0.00     0.00     0.00
Sa1    SASH    0.00000  0.00000  0.00000  1.00000  0.50000   0   0   4    0
         0.00     0.00     0.00     0.00     0.00
! Form-factor refinable parameters
   1.0000    2.0000    3.0000    0.0000    0.0000    0.0000    0.0000
     0.00      0.00      0.00      0.00      0.00      0.00      0.00
   0.5000    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000
     0.00      0.00      0.00      0.00      0.00      0.00      0.00
klj   12  1.0000  0.0000  0.0000  0.0000  1.0000  0.0000  0.0000  0.0000  1.0000
  1 0  2 0  3 0  4 0  5 0  6 0  7 0  8 0  9 0 10 0 11 0 12 0
Fe1    FE      0.50000  0.50000  0.50000  0.30000  0.10000   0   0   5    0
         0.00     0.00     0.00     0.00     0.00
! Form-factor refinable parameters
   1.0000    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000
     0.00      0.00      0.00      0.00      0.00      0.00      0.00
   0.0000    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000
     0.00      0.00      0.00      0.00      0.00      0.00      0.00
  0.00100  0.00100  0.00100  0.00000  0.00000  0.00000 <- Betas
     0.00     0.00     0.00     0.00     0.00     0.00
!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  0.12345  0.40 0.0 0.0 0.0 0.0 0
 61.0 0.0 0.0 0.0 0.0 0.0
!       U         V          W           X          Y        GauSiz   LorSiz Size-Model
  0.02 -0.01 0.005 0.0 0.03 0.0 0.0 0
 71.0 0.0 0.0 0.0 0.0 0.0 0.0
!     a          b         c        alpha      beta       gamma      #Cell Info
  4.9 4.9 5.4 90.0 90.0 120.0   #hexagonal cell
 81.0 81.0 91.0 0.0 0.0 81.0
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4
  0.0 0.0 0.01 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0 0.0
!      Zero_ph      SyCos_ph      SySin_ph
  0.001 0.0 0.0
  101.0 0.0 0.0
!  March-Dollase multi-axial model for preferred orientation (naxes)
     2
!    Pref-hkl           MD-r   Code(MD-r)    Fraction  Code(Fract.)
  0.00  0.00  1.00      0.9000    0.000      0.6000    0.000
  1.00  0.00  0.00      1.1000    0.000      0.4000    0.000
!-------> Profile Parameters for Pattern #  2
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  0.3  0.5 0.0 0.0 0.0 0.0 0
 111.0 0.0 0.0 0.0 0.0 0.0
!       U         V          W           X          Y        GauSiz   LorSiz Size-Model
  0.2 -0.1 0.05 0.0 0.1 0.0 0.0 0
 0.0 0.0 0.0 0.0 0.0 0.0 0.0
!     a          b         c        alpha      beta       gamma      #Cell Info
  4.9 4.9 5.4 90.0 90.0 120.0
 81.0 81.0 91.0 0.0 0.0 81.0
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4
  0.0 0.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0 0.0
!  March-Dollase-Wright multi-axial model for preferred orientation (naxes, N_Int_steps)
     1    30
!    Pref-hkl           MD-r   Code(MD-r)    Fraction  Code(Fract.)
  0.00  0.00  1.00      0.8000    0.000      1.0000    0.000
!Additional U,V,W parameters for Lambda2
  0.3 0.0 0.0   <--  U2,V2,W2 for lambda(2)
  0.0 0.0 0.0
!Additional asymmetry parameters (S_L, D_L)
  0.02 0.0 0.03 0.0
!-------------------------------------------------------------------------------
Profile matching phase
!
!Nat Dis Ang Jbt Isy Str Furth        ATZ     Nvk More
   0   0   0  -2   0   0   0        0.0000   0   0
!Contributions (0/1) of this phase to the  2 patterns
 1 0
!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  1
   2   5   0   0   0
! Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  1
  0.000  0.000  1.000  1.000  0.000  0.000  0.000
HALL -P 2ac 2ab
!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  1.0  0.5 0.0 0.0 0.0 0.0 0
 0.0 0.0 0.0 0.0 0.0 0.0
!       U         V          W           X          Y        GauSiz   LorSiz Size-Model
  0.01 0.0 0.01 0.0 0.0 0.0 0.0 0
 0.0 0.0 0.0 0.0 0.0 0.0 0.0
!     a          b         c        alpha      beta       gamma      #Cell Info
  5.0 6.0 7.0 90.0 90.0 90.0
 121.0 131.0 141.0 0.0 0.0 0.0
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4
  0.0 0.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0 0.0
!  March-Dollase multi-axial model for preferred orientation (naxes)
     1
!    Pref-hkl           MD-r   Code(MD-r)    Fraction  Code(Fract.)
  0.00  0.00  1.00      1.0000    0.000      1.0000    0.000
! Limits for selected parameters :
   8     4.8000      5.0000      0.0000   0  Cell_A
   6     0.1000      0.2000      0.0000   0  Scale1
!  Set of  1 linear restraints:
!  Identifier, number of coeff., value, sigma / List of coeff & Parameters
 Sum_A    2        1.000000        0.010000
  1.0000  1   1.0000  2
!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
   20.000  80.000  2
"""

# One pattern in the single form, a magnetic phase with explicit operators
# and magnetic matrices, profile 7 and Nor 1.
FIX_SINGLE_MAGNETIC = """COMM single magnetic
! Current global Chi2 (Bragg contrib.) =      12.50
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   1   7   1   0   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   1   0   1   0   4   0   0   1  10   0   0   0   0   0   0
! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR
 2.400000 2.400000  0.00000   40.000   8.0000  0.0000  0.0000   30.00    0.0000  0.0000
!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0
  5 0.10 1.00 1.00 1.00 1.00     10.0000   0.050000   120.0000   0.000   0.000
!
      4    !Number of refined parameters
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE
  0.0 0.0 0.0 0.0 0.0 0.0 2.4 0.0 0
!   Background coefficients/codes
  80.0 0 0 0 0 0
  11.0 0 0 0 0 0
!-------------------------------------------------------------------------------
Magnetic phase
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   1   0   0 0.0 0.0 1.0   1   0   1   0   0         0.000   0   7   1
!
!Jvi Jdi Hel Sol Mom Ter  Brind   RMua    RMub    RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains
   0  -2   0   0   0   0  1.0000  0.0000  0.0000  0.0000    1      0      0      0
!
P -1
!Nsym Cen Laue MagMat
   2   1   1   1
!S11 S12 S13     T1        S21 S22 S23     T2    S31 S32 S33       T3
!M11 M12 M13  M21 M22 M23  M31 M32 M33     Ph
   1   0   0    0.000000   0   1   0    0.000000   0   0   1    0.000000
   1   0   0   0   1   0   0   0   1    0.000000
   0  -1   0    0.500000   1   0   0    0.000000   0   0   1    0.250000
   0   0  -1  -1   0   0   0  -1   0    0.500000
!Atom   Typ  Mag Vek    X      Y      Z       Biso    Occ      Rx      Ry      Rz
!     Ix     Iy     Iz    beta11  beta22  beta33    MagPh
Mn1    MMN2   1  0  0.10000 0.20000 0.30000 0.50000  1.00000   3.000   0.000   1.000 # moment
                   0.00    0.00    0.00    0.00     0.00   21.00    0.00    0.00
     0.000   0.000   0.000   0.000   0.000   0.000  0.00000
     0.00    0.00    0.00    0.00    0.00    0.00     0.00
! Multiple Cell Transformation (origin in old cell)
  1.0 0.0 0.0  0.0
  0.0 1.0 0.0  0.0
  0.0 0.0 2.0  0.5
!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  0.5  0.0 0.0 0.0 0.0 0.0 0
 31.0 0.0 0.0 0.0 0.0 0.0
!       U         V          W           X          Y        GauSiz   LorSiz Size-Model
  0.2 -0.1 0.05 0.0 0.1 0.0 0.0 0
 0.0 0.0 0.0 0.0 0.0 0.0 0.0
!     a          b         c        alpha      beta       gamma      #Cell Info
  5.0 6.0 7.0 90.0 95.0 90.0
 41.0 0.0 0.0 0.0 0.0 0.0
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L
  1.0 0.0 0.0 0.0 0.0 0.0 0.02 0.03
  0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
   20.000  80.000  1
"""

# Single-pattern jobs of neutron data with profile 7 (so the Lorentzian
# strain line is read wherever a strain model asks for it), built from phase
# blocks: each phase gives its control values, atom lines, the lines after
# its profile block in the pattern, and the lines after the pattern.
HEAD_SINGLE = """COMM {title}
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   1   7   {nph}   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   1   0   1   0   0   0   0   1  10   0   0   0   0   0   0
! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR
 2.400000 2.400000  0.00000   40.000   8.0000  0.0000  0.0000   30.00    0.0000  0.0000
!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0
  5 0.10 1.00 1.00 1.00 1.00     10.0000   0.050000   120.0000   0.000   0.000
!
      9    !Number of refined parameters
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE
  0.0 0.0 0.0 0.0 0.0 0.0 2.4 0.0 0
!   Background coefficients/codes
  80.0 0 0 0 0 0
  11.0 0 0 0 0 0
"""

PHASE_SINGLE = """!-------------------------------------------------------------------------------
{name}
!
{commands}!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   {nat}   {dis}   {ang} 0.0 0.0 1.0   {jbt}   0   0   {str}   {furth}         0.000   {nvk}   7   1
!
!Jvi Jdi Hel Sol Mom Ter  Brind   RMua    RMub    RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains
   0   0   0   {sol}   {mom}   0  1.0000  0.0000  0.0000  0.0000    1      {nsp}      0      0
!
P 1
{atoms}!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  0.5  0.0 0.0 0.0 0.0 0.0 {strain_model}
 21.0 0.0 0.0 0.0 0.0 0.0
!       U         V          W           X          Y        GauSiz   LorSiz Size-Model
  0.2 -0.1 0.05 0.0 0.1 0.0 0.0 {size_model}
 0.0 0.0 0.0 0.0 0.0 0.0 0.0
!     a          b         c        alpha      beta       gamma      #Cell Info
  5.0 6.0 7.0 90.0 90.0 90.0
 0.0 0.0 0.0 0.0 0.0 0.0
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L
  1.0 0.0 0.0 0.0 0.0 0.0 0.02 0.03
  0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
{pattern_lines}{after}"""

TAIL_SINGLE = """!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
   20.000  80.000  1
"""


def single_job(title, phases):
    text = HEAD_SINGLE.format(title=title, nph=len(phases))
    for p in phases:
        values = dict(nat=0, dis=0, ang=0, jbt=0, str=0, furth=0, nvk=0, sol=0, mom=0, nsp=0,
                      strain_model=0, size_model=0, atoms="", pattern_lines="", after="", commands="")
        values.update(p)
        text += PHASE_SINGLE.format(**values)
    return text + TAIL_SINGLE


# Molecules: groups of every coordinate kind, in degrees and in radians, the
# Z-matrix header, a kind outside 0 to 3, plain atoms with and without betas;
# TLS parameters, shift conditions, platelet and axial vectors, special
# reflections and soft constraints.  Then a crystal phase with the Laue-class
# shift coefficients, harmonic size and S_hkl strain coefficients and two
# propagation vectors given negative.
FIX_RIGID = single_job("rigid bodies", [
    dict(name="Molecules", nat=11, dis=1, ang=1, jbt=-4, furth=2, sol=1, nsp=2, strain_model=7, size_model=-1,
         atoms="""C1     C     0.10000  0.20000  0.30000  0.50000  1.00000  4.00000   30.000   45.000  0
                31.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00
      1.20000   90.000   45.000  0.25000  0.25000  0.25000   60.000    0.000     1     0
         0.00     0.00     0.00     0.00     0.00     0.00     0.00
C2     C     0.00000  0.00000  0.00000  0.50000  1.00000      1   0   0      0
         0.00     0.00     0.00     0.00     0.00
      1.40000  109.500  120.000
         0.00     0.00     0.00
N1     N     0.10000  0.20000  0.30000  0.50000  1.00000  1.00000   10.000   20.000  0
         0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00
      1.00000  0.50000  0.25000  0.10000  0.20000  0.30000   30.000    0.000     1     1
         0.00     0.00     0.00     0.00     0.00     0.00     0.00
N2     N     0.00000  0.00000  0.00000  0.50000  1.00000      0   0   0      0
         0.00     0.00     0.00     0.00     0.00
      0.50000  0.60000  0.70000
         0.00     0.00     0.00
O1     O     0.50000  0.50000  0.50000  0.50000  1.00000  1.00000  0.52360  0.00000  0
         0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00
      1.50000  1.04720  0.20000  0.00000  0.00000  0.00000  0.10000  0.00000    -1     2
         0.00     0.00     0.00     0.00     0.00     0.00     0.00
O2     O     0.00000  0.00000  0.00000  0.50000  1.00000      0   0   0      0
         0.00     0.00     0.00     0.00     0.00
      1.50000  0.50000  0.30000
         0.00     0.00     0.00
B1     B     0.10000  0.10000  0.10000  0.50000  1.00000  1.00000  0.10000  0.20000  0
         0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00
      1.00000  0.30000  0.40000  0.00000  0.00000  0.00000  0.50000  0.00000     0     3
         0.00     0.00     0.00     0.00     0.00     0.00     0.00
F1     F     0.20000  0.20000  0.20000  0.50000  1.00000  1.00000   15.000   25.000  0
         0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00
      1.00000  2.00000  3.00000  0.00000  0.00000  0.00000   35.000    0.000     1   -11
         0.00     0.00     0.00     0.00     0.00     0.00     0.00
F2     F     0.00000  0.00000  0.00000  0.50000  1.00000      0   0   0      0
         0.00     0.00     0.00     0.00     0.00
      0.10000  0.20000  0.30000
         0.00     0.00     0.00
Cl     CL    0.30000  0.30000  0.30000  0.70000  1.00000      0   0   0      0   # plain
                 0.00     0.00     0.00    41.00     0.00
S      S     0.40000  0.40000  0.40000  0.70000  1.00000      2   0   0      0
                 0.00     0.00     0.00     0.00     0.00
    0.00100  0.00200  0.00300  0.00000  0.00000  0.00000
       0.00     0.00     0.00     0.00     0.00     0.00
""",
         pattern_lines="""!   Shift1    Shift2    Shift3    ModS
   0.01000   0.02000   0.03000      -2
      0.00      0.00      0.00
   1  0  0  2  0    0.01000    0.000
   0  1  1  2  1    0.02000   51.000
  0.0 0.0 1.0
  1.0 0.0 0.0
  0.001 11.0
! TLS parameters:
T11       0.01  0.0
L11       0.02  0.0
   1   0   0    0  0.1   0.0 0.2 0.0 0.3 0.0 0.4 0.0 0.5 0.0
   0   2   0    0  0.6   0.0 0.7 0.0 0.8 0.0 0.9 0.0 1.0 0.0
""",
         after="""! Soft distance constraints:
C1     N1      1    0.0 0.0 0.0  1.5  0.01
! Soft angle constraints:
C1   N1   O1     1   1  0.0 0.0 0.0 0.0 0.0 1.0  109.5  0.5
"""),
    dict(name="Crystal with models", nat=1, jbt=0, sol=1, str=1, nvk=-2, nsp=1, strain_model=2, size_model=16,
         atoms="""Si1    SI      0.33333  0.66667  0.25000  0.50000  0.25000   0   0   0    0
         0.00     0.00     0.00     0.00     0.00
""",
         pattern_lines="""! shift
   0.0 0.0 0.0 103
   0.0 0.0 0.0
   0.001 0.002 0.003
   0.0 0.0 0.0
   0.1 0.2 0.3 0.4 0.5 0.6
   0.0 0.0 0.0 0.0 0.0 61.0
! size
   1.0 2.0 3.0 4.0 5.0 6.0
   0.0 0.0 0.0 0.0 0.0 0.0
   7.0 0.0 0.0
   0.0 0.0 0.0
! strain
   0.1 0.2 0.3 0.4 0.5
   0.0 0.0 0.0 0.0 0.0
   0.6 0.7 0.8 0.9
   0.0 0.0 0.0 71.0
  0.002 0.0
   1   1   1    1  0.1   0.0 0.2 0.0 0.3 0.0 0.4 0.0 0.5 0.0
""",
         after="""  0.5 0.0 0.0
  0.0 0.0 0.0
  0.0 0.5 0.0
  0.0 0.0 0.0
"""),
])

# Form-factor model atoms of every model code and N_type, frames by angle
# and by atoms, an object atom; harmonic strain and selective size; a soft
# moment constraint.
FIX_MODELS = single_job("form-factor models", [
    dict(name="Models", nat=10, jbt=10, mom=1, str=4, strain_model=14, size_model=-2,
         atoms="""Fe1    MFE3   1  0  0.00000 0.00000 0.00000 0.50000 1.00000  3  0
    0.00 0.00 0.00 0.00 0.00
  1.0 2.0 3.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
  0.001 0.002 0.003 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0 0.0
Fe2    MFE3   1  0  0.50000 0.00000 0.00000 0.50000 1.00000 -3  0
    0.00 0.00 0.00 0.00 0.00
  0.0 0.0 4.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
O1     O      0  0  0.25000 0.25000 0.25000 0.50000 1.00000 -4  0
    0.00 0.00 0.00 0.00 0.00
Co1    MULT   1  0  0.10000 0.10000 0.10000 0.50000 1.00000  5  0
    0.00 0.00 0.00 0.00 0.00
  1.0 2.0 3.0 4.0 5.0 6.0 7.0
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
  1.1 2.1 3.1 4.1 5.1 6.1 7.1
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
  1.2 2.2 3.2 4.2 5.2 6.2 7.2
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
  1.3 2.3 3.3 4.3 5.3 6.3 7.3
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
  1.4 2.4 3.4 4.4
  0.0 0.0 0.0 0.0
  4 4 4 4 6 6
  30.0 0.0 0.0 1.0
  0.001 0.001 0.001 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0 0.0
Ni1    DIPO   1  0  0.20000 0.10000 0.10000 0.50000 1.00000  4  0
    0.00 0.00 0.00 0.00 0.00
  1.0 0.5 0.0 0.0 0.0 0.0 2.0
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
  3 1
  1 2 Ni1 O1 Co1 Fe1
Cu1    QUAD   1  0  0.30000 0.10000 0.10000 0.50000 1.00000 -5  0
    0.00 0.00 0.00 0.00 0.00
  1.0 0.1 0.2 0.3 0.4 0.5 0.6
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
  0.7 0.8 0.9 1.1
  0.0 0.0 0.0 0.0
  3 2
  45.0 1.0 0.0 0.0
Ce1    HXAP   1  0  0.40000 0.10000 0.10000 0.50000 1.00000  4  0
    0.00 0.00 0.00 0.00 0.00
  1.0 0.1 0.2 0.3 0.4 0.5 0.6
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
  0.7 0.8 0.9 1.1 1.2 1.3 1.4
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
  2.5
  0.0
  4 1
  0.0 0.0 0.0 0.0
Mn1    DISP   1  0  0.50000 0.10000 0.10000 0.50000 1.00000  4  0
    0.00 0.00 0.00 0.00 0.00
  1.0 0.1 0.2 0.3 0.4 0.5 0.6
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
  0.7 0.8 0.9
  0.0 0.0 0.0
  3 2 1
  10.0 0.0 1.0 0.0
Sa1    SASH   0  0  0.60000 0.10000 0.10000 0.50000 1.00000  4  0
    0.00 0.00 0.00 0.00 0.00
  1.0 0.0 0.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
ylmp  2  1.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 1.0
  1 0 1  2 1 0
Mn2    MMN2   1  0  0.70000 0.10000 0.10000 0.50000 1.00000  0  0
    0.00 0.00 0.00 0.00 0.00
""",
         pattern_lines="""  1  0  0       1.0 0.0 0.0 2.0 0.0   100.0  0.0
  0  1  0       0.0 1.0 0.0 2.0 1.0   200.0  0.0
  0.1 0.2 0.3 0.4
  0.0 0.0 0.0 0.0
  0.003 0.0
""",
         after="""! Soft moment constraints:
Fe1       4.0  0.1
"""),
])

# Symmetry modes: displacive and occupational modes, a selection list, an
# amplitude limit.
FIX_MODES = single_job("symmetry modes", [
    dict(name="Modes", nat=2, jbt=6,
         atoms="""Fe1    FE      0.00000  0.00000  0.00000  0.50000  1.00000   0   0   0    0
         0.00     0.00     0.00     0.00     0.00
O1     O       0.25000  0.25000  0.25000  0.50000  1.00000   0   0   0    0
         0.00     0.00     0.00     0.00     0.00
V_MODES   4
   1  Fe1     GM1+               0.1       0.0       0.0        1.0
   2  Fe1     GM4-               0.0       0.1       0.0        1.0
   3  O1      GM4-               0.0       0.0       0.1        0.5
   4  O1      GM5+               0.1       0.1       0.0        0.5
O_MODES 1
   1  O1      GM1+               1.0
A_MODES   4   1 1 1 -1
Max_Amplitude 1.25
 A1  0.1  31.0
 A2  0.2  0.0
 A3  0.3  0.0
 A4  0.4  0.0
OA_MODES 1
 OA1  0.05  0.0
"""),
])

# The magnetic phase with one propagation vector not equivalent to its
# opposite, given negative, and its chiral fraction.
FIX_CHIRAL = FIX_SINGLE_MAGNETIC.replace("0.000   0   7   1", "0.000  -1   7   1", 1).replace(
    "!  2Th1/TOF1", """! Propagation vectors:
  0.3 0.0 0.0
  0.0 0.0 0.0
! Chiral fraction + code
  0.7 0.0
!  2Th1/TOF1""", 1)

# The same phases with the other sign of Jbt.
FIX_RIGID_PLUS = FIX_RIGID.replace("1.0   -4   0   0   0   2", "1.0   4   0   0   0   2", 1)
FIX_MODELS_MINUS = FIX_MODELS.replace("1.0   10   0   0   4   0", "1.0   -10   0   0   4   0", 1)

# ---- Further jobs: every kind of pattern, search, phase and model ----------------------------

LAYER = "COMMANDS\nLAYER_C 2\nEND COMMANDS\n"


def layered(text, name):
    """The phase named name given a layer axis c (its z read in angstrom)."""
    block = name + "\n!\n"
    assert block in text, name
    if block + "COMMANDS\n" in text:
        return text.replace(block + "COMMANDS\n", block + "COMMANDS\nLAYER_C 2\n", 1)
    return text.replace(block, block + LAYER, 1)


def groups(sizes, used, start):
    """Value and code lines of the given sizes: the first used values count
    up from start, the others (slots the reader takes but the model does not
    use, which the writer leaves out) are 0."""
    out, k = "", 0
    for n in sizes:
        vals = []
        for _ in range(n):
            vals.append("%.4f" % (start + 0.01 * k) if k < used else "0.0")
            k += 1
        out += "  %s\n  %s\n" % (" ".join(vals), " ".join(["0.0"] * n))
    return out


def pair(n, start):
    return groups([n], n, start)


# Coefficients of each strain model: S terms (Str 1, -1) and Y or K terms
# (Str 4).
S_USED = {1: 15, 2: 9, -2: 9, 3: 6, 4: 4, 5: 4, 6: 4, 7: 4, 8: 3, 9: 3, 10: 3, 11: 3, 12: 3, 13: 2, 14: 2}
Y_USED = {1: 6, 2: 9, -2: 9, 3: 6, 4: 8, 5: 6, 6: 5, 7: 7, 8: 5, 9: 7, 10: 7, 11: 6, 12: 5, 13: 5, 14: 4}
SIZE_USED = {15: 9, 16: 7, 17: 5, 18: 6, 19: 6, 20: 5, 21: 8, 22: 6}


def microstructure_lines(str_, strain, size):
    """The lines the reader takes after the shape lines for Str, the strain
    and the size model (Sol 0, Npr 7)."""
    out = ""
    if str_ < 2 or str_ == 4:
        if size in (1, -1):
            out += "  0.0 0.0 1.0\n"
        elif -9 <= size <= -2:
            for i in range(1, -size + 1):
                out += "  1 0 0  2.0 %d.0 0.0 0.0 0.0  %.4f 0.0\n" % (i % 2, 0.1 * i)
        elif size <= -15 or (size > 14 and size != 30):
            sizes = [6, 3] if abs(size) in (15, 16, 21) else [6]
            out += groups(sizes, SIZE_USED.get(abs(size), 6), 0.5)
    if str_ == 0 and strain == 7:
        out += "  1.0 0.0 0.0\n"
    if str_ == 0 and strain > 8:
        out += pair(5, 0.2)
    if str_ == 2 or size == 30:
        out += pair(6, 0.3)
    if str_ in (1, -1, 4):
        if strain == 0:
            out += pair(6, 0.11) + pair(6, 0.23)
        else:
            if str_ == -1:
                out += pair(6, 0.3)
            sizes = {-2: [5, 4], 2: [5, 4], 1: [5, 5] if str_ == 4 else [5, 5, 5], 3: [6], 13: [5], 14: [5]}
            if 4 <= strain <= 12:
                sizes[strain] = [4, 4] if str_ == 4 else ([4] if strain <= 7 else [3])
            if strain in sizes:
                out += groups(sizes[strain], (Y_USED if str_ == 4 else S_USED)[strain], 0.01)
    elif str_ == 3:
        out += pair(6, 0.3) + pair(6, 0.11) + pair(6, 0.23)
    if strain != 0:
        out += "  0.004 0.0\n"
    return out


def model_job(title, combos):
    phases = []
    for str_, strain, size in combos:
        phases.append(dict(name="Str %d strain %d size %d" % (str_, strain, size), jbt=2, str=str_,
                           strain_model=strain, size_model=size,
                           pattern_lines=microstructure_lines(str_, strain, size)))
    return single_job(title, phases)


# Every size model (the platelet axis, selective conditions, the harmonic
# sets, the six-coefficient models from 23 up and from -23 down, the
# quadratic form) and every strain model with each Str.
FIX_SIZE_STRAIN_A = model_job("size and strain models A", [
    (0, 7, 1), (0, 9, -1), (0, 12, -3), (1, 0, 15), (1, 1, 16), (1, -2, 17), (1, 2, 18), (1, 3, 19),
    (1, 4, 20), (1, 5, 21), (1, 8, 22), (1, 13, 23), (-1, 14, -15), (-1, 6, -16), (4, 1, -21), (4, 4, 30)])
FIX_SIZE_STRAIN_B = model_job("size and strain models B", [
    (4, 9, -23), (4, 0, -30), (2, 0, 0), (3, 0, 0), (0, 10, -9), (0, 11, 25), (1, 12, -10), (1, 7, -2),
    (4, 2, 31), (4, 13, 29), (-1, 3, 24), (1, 10, -17), (0, 13, 22), (4, 7, -19), (4, 11, 30), (1, 9, -5)])

# Time of flight (Uni 1) and energy-dispersive (Uni 2) patterns.
TOF_JOB = """COMM {title}
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
  -1   {npr}   1   0   0   0   0   0   0   0   0   0   0   0   0   {uni}   0   0   0
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   1   0   1   0   0   0   0   3  10   0   0   0   0   0   0
!  Bkpos    Wdt    Iabscor
  8000.0   5.0000   0
!NCY  Eps  R_at  R_an  R_pr  R_gl     Tof-min      <Step>       Tof-max    PSD    Sent0
  5 0.10 1.00 1.00 1.00 1.00  2000.0000   3.000000  18000.0000   0.000   0.000
!
      4    !Number of refined parameters
!  Zero    Code    Dtt1    Code    Dtt2    Code  2ThetaBank  Code MORE
  -3.1 11.0 {dtt1} 21.0 -1.25 0.0 {bank} 0.0 0
!   Background coefficients/codes
  80.0 1.0 0.5 0 0 0
  31.0 0 0 0 0 0
!-------------------------------------------------------------------------------
Crystal
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   1   0   0 0.0 0.0 1.0   0   0   0   0   0         0.000   0   {npr}   0
!
F m -3 m
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
Ni     NI      0.00000  0.00000  0.00000  0.30000  0.02083   0   0   0    0
                  0.00     0.00     0.00     0.00      0.00
!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  0.2 0.1 0.0 0.0 0.0 0.0 0
 41.0 0.0 0.0 0.0 0.0 0.0
!  Sigma-2     Sigma-1     Sigma-0     Sigma-Q     Iso-GStrain Iso-GSize   Ani-LSize    Size-Model
  12.5 100.0 0.5 0.0 0.0 0.0 0.0 0
 0.0 0.0 0.0 0.0 0.0 0.0 0.0
{tof_widths}!     a          b         c        alpha      beta       gamma      #Cell Info
  3.524 3.524 3.524 90.0 90.0 90.0
 0.0 0.0 0.0 0.0 0.0 0.0
!  Pref1    Pref2     alph0      beta0      alpha1     beta1
  0.0 0.0 0.1 0.02 0.3 0.004
  0.0 0.0 0.0 0.0 0.0 0.0
!  Absorption correction parameters
  0.0 0.0 0.0 0.0
!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
   3000.000  15000.000  1
"""
FIX_TOF = TOF_JOB.format(title="time of flight", npr=9, uni=1, bank=145.0, dtt1=6201.5,
                         tof_widths="!  Gamma-2     Gamma-1     Gamma-0     LStr     LSiz\n"
                                    "  0.0 2.5 0.0 0.0 0.0\n  0.0 0.0 0.0 0.0 0.0\n")
FIX_ED = TOF_JOB.format(title="energy dispersive", npr=5, uni=2, bank=20.0, dtt1=35.7, tof_widths="")
FIX_TOF_SWITCHES = FIX_TOF.replace("\n  -1   9   1", "\n  -1   0   1", 1).replace(
    "   0   0   1   0   1   0   0   0   0   3  10", "   0   0   1   0   1   0   0   0   0   1  10", 1)
# A detector calibrated in channels: StE1 of 1000 and more, a zero below -100.
FIX_ED_WIDE = TOF_JOB.format(title="energy dispersive, wide", npr=5, uni=2, bank=20.0, dtt1=10234.56789,
                             tof_widths="").replace("  -3.1 11.0 ", "  -123.4 11.0 ", 1)

# Searches: Monte Carlo (Cry 2), annealing of a molecule with limit lines
# out of parameter order, angles among them (Cry 3), single-crystal
# simulation (Cry 4).
SEARCH_HEAD = """COMM {title}
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   1   0   1   0   0   0   0   0   0   0   0   0   0   {nre}   {cry}   0   0   0   0
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0
!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0
   1 0.01 1.00 1.00 1.00 1.00     1.0000   0.000  120.0000   0.000   0.000
!
      {nre}    !Number of refined parameters
!-------------------------------------------------------------------------------
Test structure
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   {nat}   0   0 0.0 0.0 1.0   {jbt}   4   0   0   0         0.000   0   0   0
!
P -1
{atoms}!-------> Profile Parameters for Pattern #  1
! Scale Factors
  1.00000   0.0 0.0 0.0 0.0 0.0  1
  0.00  0.0 0.0 0.0 0.0 0.0
! Extinction Parameters
  0.0 0.0 0.0 0.0 0.0 0.0 0.0  0
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
!     a          b         c        alpha      beta       gamma
  5.1 6.2 7.3 91.0 92.0 93.0
  0.0 0.0 0.0 0.0 0.0 0.0
!  x-Lambda/2
  0.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0
{limits}{controls}!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
   0.000  180.000  1
"""
PLAIN_ATOMS = """!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
Ti1    TI      0.10000  0.20000  0.30000  0.50000  1.00000   0   0   0    0
                 11.00    21.00    31.00     0.00      0.00
O1     O       0.40000  0.50000  0.60000  0.50000  1.00000   0   0   0    0
                 41.00    51.00    61.00     0.00      0.00
"""
FIX_CRY2 = SEARCH_HEAD.format(
    title="Monte Carlo", nre=3, cry=2, nat=2, jbt=0, atoms=PLAIN_ATOMS,
    limits="! Limits for selected parameters (+ steps & BoundCond for SA):\n"
           "   6      0.0000      1.0000      0.2000   1  Z_O1\n"
           "   1      0.0000      1.0000      0.2000   1  X_Ti1\n"
           "   4      0.1000      0.9000      0.1000   0  X_O1\n",
    controls="! NCyclM   Nsolu Num_Ref Nscalef\n      35       3      35       1\n")
GROUP_ATOMS = """!Atom   Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc
!    r/xc/rho the/yc/phi phi/zc/z   X0       Y0       Z0      CHI    P16:SAT   DEG  KIND
C1     C     0.00000  0.00000  0.00000  0.50000  1.00000  2.00000   30.000   45.000  0
                 0.00     0.00     0.00     0.00     0.00     0.00    11.00    21.00
      1.20000   90.000   45.000  0.25000  0.25000  0.25000   60.000    0.000     1     0
         0.00     0.00     0.00    31.00     0.00     0.00    41.00
C2     C     0.00000  0.00000  0.00000  0.50000  1.00000      1   0   0      0
         0.00     0.00     0.00     0.00     0.00
      1.40000  109.500  120.000
         0.00     0.00     0.00
"""
FIX_CRY3 = SEARCH_HEAD.format(
    title="annealing of a molecule", nre=4, cry=3, nat=2, jbt=-4, atoms=GROUP_ATOMS,
    limits="! Limits for selected parameters (+ steps & BoundCond for SA):\n"
           "   4     -180.0000    180.0000     10.0000   1  Chi_C1\n"
           "   3      0.0000      1.0000      0.2000   1  Xc_C1\n"
           "   2      0.0000    360.0000     15.0000   1  PhiIn_C1\n"
           "   1      0.0000    180.0000      5.0000   1  ThRGB_C1\n",
    controls="!  T_ini    Anneal   Accept  NumTemps NumThCyc InitConf  Seed_Random\n"
             "  5.00000   0.9000  0.00100       60        2        0       12345\n"
             "! NCyclM   Nsolu Num_Ref Nscalef  NAlgor\n      35       3      35       1       0\n"
             "! ISwap     Var-Real/Imag\n       0       0\n")
FIX_CRY4 = SEARCH_HEAD.format(
    title="single-crystal simulation", nre=0, cry=4, nat=2, jbt=0, atoms=PLAIN_ATOMS.replace("1.00     ", "0.00     "),
    limits="", controls="!  Lambda  Itypd  Ipow  Polarp  Polarm  UB\n  0.7107  1  0  0.0  0.0  1\n"
                        "  0.1 0.0 0.0\n  0.0 0.2 0.0\n  0.0 0.0 0.3\n")
# A single-crystal simulation of a file with three phases: the run takes the
# first, the second (with code words, Irf 0) and the third (a molecule, its
# angles in degrees) are read from their own lines, so that the control line
# and the orientation matrix after them are read as such, and written back as
# read.
CRY4_PHASE_TEXT = FIX_CRY4[FIX_CRY4.index("!-------"):FIX_CRY4.index("!  Lambda  Itypd")]
FIX_CRY4_PHASES = FIX_CRY4.replace("\n   1   0   1   0   0", "\n   1   0   3   0   0", 1).replace(
    "!  Lambda  Itypd",
    CRY4_PHASE_TEXT.replace("Test structure", "Second structure", 1).replace(
        "   2   0   0 0.0 0.0 1.0   0   4", "   1   0   0 0.0 0.0 1.0   0   0", 1).replace(
        "P -1", "P 21/c", 1).replace(PLAIN_ATOMS.replace("1.00     ", "0.00     "), PLAIN_ATOMS.split("O1 ")[0]).replace(
        "5.1 6.2 7.3 91.0 92.0 93.0", "4.1 5.2 6.3 90.0 100.0 90.0", 1) +
    CRY4_PHASE_TEXT.replace("Test structure", "Molecule", 1).replace(
        "   2   0   0 0.0 0.0 1.0   0   4", "   2   0   0 0.0 0.0 1.0  -4   4", 1).replace(
        PLAIN_ATOMS.replace("1.00     ", "0.00     "), GROUP_ATOMS) +
    "!  Lambda  Itypd", 1)
# Switches that the run changes and the rewrite keeps as written: the output
# switches of a search, Job 0 and Irf 0 of a single-crystal job, Npr and Prf
# of a time-of-flight pattern.
SEARCH_SWITCHES = ("   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n",
                   "   0   1   0   1   0   1   0   1   0   0   0   0   0   1   0   1   1\n")
FIX_CRY2_SWITCHES = FIX_CRY2.replace(*SEARCH_SWITCHES, 1)
FIX_CRY4_SWITCHES = FIX_CRY4.replace(*SEARCH_SWITCHES, 1).replace(
    "\n   1   0   1   0", "\n   0   0   1   0", 1).replace(
    "   2   0   0 0.0 0.0 1.0   0   4", "   2   0   0 0.0 0.0 1.0   0   0", 1)
# Npr, Nba, Nex, Res and Ste of a search, cleared for the run (no
# background, excluded-region or resolution-file lines follow them).
FIX_CRY2_PATTERN = FIX_CRY2.replace("\n   1   0   1   0   0   0   0   0   0   0   0   0   0   3   2",
                                    "\n   1   7   1   5   2   0   0   0   0   0   0   1   3   3   2", 1)

# Magnetic domains with and without chirality, and a twin domain.
FIX_DOMAINS = FIX_SINGLE_MAGNETIC.replace("Magnetic phase\n!\n", """Magnetic phase
!
COMMANDS
MAGDOM u,v,w,-1 : 0.6 21.0
MAGDOMT x+1/2,y,-z : 0.4 0.0 TWIN
END COMMANDS
""", 1)
FIX_CHIRAL_DOMAINS = FIX_SINGLE_MAGNETIC.replace("Magnetic phase\n!\n", """Magnetic phase
!
COMMANDS
MAGDOM u,v,w,+1 : 0.6 0.4 0.0 0.0
MAGDOM -u,v,-w,+1 : 0.3 0.7 21.0 0.0
END COMMANDS
""", 1)
# A set whose first line is not chiral: read with one population and code,
# the later chiral lines with two.
FIX_MIXED_DOMAINS = FIX_SINGLE_MAGNETIC.replace("Magnetic phase\n!\n", """Magnetic phase
!
COMMANDS
MAGDOM u,v,w,-1 : 0.6 21.0
MAGDOM -u,v,-w,+1 : 0.3 0.7 0.0 0.0
MAGDOM u,-v,w,+1 : 0.1 0.9 0.0 0.0
END COMMANDS
""", 1)

# Modulated phases, both signs of Jbt.
MODULATED = """Fe1    FE       1  1   0.10000   0.20000   0.30000   0.50000   1.00000    1    1  # mod
                        0.00      0.00      0.00      0.00      0.00
   1.00000   0.00000   0.50000   0.00000   0.20000   0.00000   0.00000 <-MagPar
      0.00      0.00      0.00      0.00      0.00      0.00      0.00
   0.01000   0.02000   0.03000   0.00000   0.00000   0.00000   0.25000    1    1 <-DepPar
      0.00      0.00      0.00      0.00      0.00      0.00      0.00
"""
FIX_MOD_PLUS = single_job("modulated", [dict(name="Modulated", nat=1, jbt=15, nvk=1, atoms=MODULATED,
                                            after="! Propagation vectors:\n  0.3 0.0 0.0\n  0.0 0.0 0.0\n")])
FIX_MOD_MINUS = FIX_MOD_PLUS.replace("1.0   15   0", "1.0   -15   0", 1)

# A phase of magnetic modes (Jbt -6): displacive and magnetic modes and
# their amplitudes, in the magnetic space group P 1 given by its block (Isy 2).
_MAG_MODES = single_job("magnetic modes", [
    dict(name="Magnetic modes", nat=1, jbt=-6,
         atoms="""Fe1    MFE3     1  0   0.00000   0.00000   0.00000   0.50000   1.00000    1    0
                        0.00      0.00      0.00      0.00      0.00
   1.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000 <-MagPar
      0.00      0.00      0.00      0.00      0.00      0.00      0.00
V_MODES   2
   1  Fe1     GM1+               0.1       0.0       0.0        1.0
   2  Fe1     GM4-               0.0       0.1       0.0        1.0
M_MODES   2
   1  Fe1     mGM1+              1.0       0.0       0.0        1.0
   2  Fe1     mGM2+              0.0       0.0       1.0        1.0
A_MODES   2   1 0
Max_Amplitude 0.5
 A1  0.1  31.0
 A2  0.2  0.0
MA_MODES   2
Max_Amplitude 4.0
 MA1  2.5  41.0
 MA2  0.5  0.0
""")])
MAGNETIC_P1 = """P1 number: 1.1 <--Magnetic Space Group (BNS symbol and number)
Transform to standard: a,b,c;0,0,0 <--Basis transformation from current to standard
Parent Space Group: P1  IT_number:    1 <--Non-magnetic Parent group
Transform from Parent: a,b,c;0,0,0 <--Basis transformation from parent to current
N_Clat N_Anticlat   <-- number of operators, centring and translations
   1   1   0   0
SYMM_1 x,y,z,+1
!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type  Spc
"""
FIX_MAG_MODES = _MAG_MODES.replace("1.0   -6   0   0", "1.0   -6   0   2", 1).replace(
    "P 1\nFe1    MFE3", MAGNETIC_P1 + "Fe1    MFE3", 1)
assert FIX_MAG_MODES.count("SYMM_1") == 1 and "-6   0   2" in FIX_MAG_MODES

# The forms of the A_MODES line: a list of signed amplitude numbers, the
# flags themselves (with -1 among them), all, none, all unset, and the count
# alone.
A_MODES_FORMS = {"list": "A_MODES   4   3 1 -2 4", "flags": "A_MODES   4   1 0 -1 1",
                 "all": "A_MODES   4   4", "none": "A_MODES   4   -4", "unset": "A_MODES   4   -3",
                 "alone": "A_MODES   4", "two": "A_MODES   4   2", "short": "A_MODES   4   1 -3"}

# Several patterns with cell limits: a limit on a cell parameter of the
# second phase, which is in the first pattern only, and the limit lines in
# parameter order.
FIX_MULTI_LIMITS = FIX_MULTI.replace("   2   0   0   2   0   0   0", "   2   0   0   3   0   0   0", 1).replace(
    "   6     0.1000      0.2000      0.0000   0  Scale1\n",
    "   6     0.1000      0.2000      0.0000   0  Scale1\n  12     4.9000      5.1000      0.0000   0  Cell_A_ph2\n", 1)
FIX_LIMITS_IN_ORDER = FIX_MULTI.replace(
    "   8     4.8000      5.0000      0.0000   0  Cell_A\n   6     0.1000      0.2000      0.0000   0  Scale1\n",
    "   6     0.1000      0.2000      0.0000   0  Scale1\n   8     4.8000      5.0000      0.0000   0  Cell_A\n", 1)

# The plot range given for pattern 2, whose Ls2 is 1.
_FLAGS = "   0   0   1   0   0   0   1  10   0   0   0"
FIX_PLOT_LS2 = FIX_MULTI.replace(_FLAGS + "\n" + _FLAGS, _FLAGS + "\n" + _FLAGS.replace("0   0   1  10", "1   0   1  10"), 1)
assert FIX_PLOT_LS2 != FIX_MULTI and "80.000  2\n" in FIX_MULTI

# Cell-code layouts of every kind of cell: each is written back with the
# codes it was read with.  The gamma of a hexagonal cell keeps its code too:
# the tie of the metric coefficient F to A that the refinement makes inside
# is not a code of gamma.
_CELL_LINES = "  5.0 6.0 7.0 90.0 90.0 90.0\n 0.0 0.0 0.0 0.0 0.0 0.0\n"
CELL_LAYOUTS = {
    "hexagonal": ("P 63/m m c", "2.665 2.665 4.947 90 90 120", "31 31 41 0 0 0"),
    "hexagonal_c_half": ("P 63/m m c", "2.665 2.665 4.947 90 90 120", "31 31 30.5 0 0 0"),
    "hexagonal_gamma_coded": ("P 63/m m c", "2.665 2.665 4.947 90 90 120", "31 31 41 0 0 31"),
    "trigonal": ("R -3 m", "5.1 5.1 13.2 90 90 120", "31 31 41 0 0 0"),
    "trigonal_p": ("P -3", "5.1 5.1 6.2 90 90 120", "31 31 41 0 0 0"),
    "rhombohedral": ("R -3 m:R", "5.0 5.0 5.0 80 80 80", "31 31 31 41 41 41"),
    "tetragonal": ("P 4/m m m", "4.0 4.0 6.0 90 90 90", "31 31 41 0 0 0"),
    "cubic": ("F m -3 m", "5.43 5.43 5.43 90 90 90", "31 31 31 0 0 0"),
    "monoclinic": ("P 1 21/c 1", "5.0 6.0 7.0 90 100 90", "31 41 51 0 61 0"),
}


def cell_job(symbol, cell, codes):
    text = single_job("cell codes", [dict(name="Cell")])
    assert "\nP 1\n" in text and _CELL_LINES in text
    return text.replace("\nP 1\n", "\n%s\n" % symbol, 1).replace(_CELL_LINES, "  %s\n  %s\n" % (cell, codes), 1)


# Values with more digits than their fields show, as a refinement leaves
# them (a Gaussian width W of 2.7685E-5 in an F10.6 field, a small
# asymmetry, a background with eight digits): the file written keeps five
# significant digits of each, in other forms where needed, and rewrites to
# itself.  For a centred, a rhombohedral and a magnetic phase with a
# propagation vector.
_SHAPE_LINE = "  0.2 -0.1 0.05 0.0 0.1 0.0 0.0 "
_MANY_DIGITS = "  0.0123456 -0.00234567 0.000027685 0.0 0.1 0.0 0.0 "


def many_digits(text):
    assert _SHAPE_LINE in text and "  80.0 0 0 0 0 0\n" in text and " 0.02 0.03\n" in text
    return (text.replace(_SHAPE_LINE, _MANY_DIGITS).replace("  80.0 0 0 0 0 0\n", "  80.1234567 0 0 0 0 0\n", 1)
            .replace(" 0.02 0.03\n", " 0.0123456 0.0000345678\n"))


DIGIT_FIXTURES = {
    "digits_centred": many_digits(cell_job(*CELL_LAYOUTS["cubic"])),
    "digits_rhombohedral": many_digits(cell_job(*CELL_LAYOUTS["rhombohedral"])),
    "digits_magnetic_k": many_digits(FIX_CHIRAL),
}

FIXTURES = {
    **{name: (text, ["data.dat"]) for name, text in DIGIT_FIXTURES.items()},
    "multi": (FIX_MULTI, ["d1.dat", "d2.dat"]),
    "single_magnetic": (FIX_SINGLE_MAGNETIC, ["data.dat"]),
    "rigid": (FIX_RIGID, ["data.dat"]),
    "models": (FIX_MODELS, ["data.dat"]),
    "modes": (FIX_MODES, ["data.dat"]),
    "chiral": (FIX_CHIRAL, ["data.dat"]),
    "rigid_plus": (FIX_RIGID_PLUS, ["data.dat"]),
    "models_minus": (FIX_MODELS_MINUS, ["data.dat"]),
    "size_strain_a": (FIX_SIZE_STRAIN_A, ["data.dat"]),
    "size_strain_b": (FIX_SIZE_STRAIN_B, ["data.dat"]),
    "tof": (FIX_TOF, ["data.dat"]),
    "energy_dispersive": (FIX_ED, ["data.dat"]),
    "energy_dispersive_wide": (FIX_ED_WIDE, ["data.dat"]),
    "cry2": (FIX_CRY2, ["data.dat"]),
    "cry3": (FIX_CRY3, ["data.dat"]),
    "cry4": (FIX_CRY4, ["data.dat"]),
    "cry2_switches": (FIX_CRY2_SWITCHES, ["data.dat"]),
    "cry4_switches": (FIX_CRY4_SWITCHES, ["data.dat"]),
    "cry4_phases": (FIX_CRY4_PHASES, ["data.dat"]),
    "cry2_pattern": (FIX_CRY2_PATTERN, ["data.dat"]),
    "tof_switches": (FIX_TOF_SWITCHES, ["data.dat"]),
    "domains": (FIX_DOMAINS, ["data.dat"]),
    "chiral_domains": (FIX_CHIRAL_DOMAINS, ["data.dat"]),
    "mixed_domains": (FIX_MIXED_DOMAINS, ["data.dat"]),
    "modulated": (FIX_MOD_PLUS, ["data.dat"]),
    "modulated_minus": (FIX_MOD_MINUS, ["data.dat"]),
    "magnetic_modes": (FIX_MAG_MODES, ["data.dat"]),
    "multi_limits": (FIX_MULTI_LIMITS, ["d1.dat", "d2.dat"]),
    "plot_ls2": (FIX_PLOT_LS2, ["d1.dat", "d2.dat"]),
    "limits_in_order": (FIX_LIMITS_IN_ORDER, ["d1.dat", "d2.dat"]),
    "sat": (FIX_RIGID.replace("60.000    0.000     1     0", "60.000    3.000     1     0", 1), ["data.dat"]),
    # Layered phases of every kind of phase.
    "layer_crystal_profile": (layered(layered(FIX_MULTI, "Crystal phase"), "Profile matching phase"),
                              ["d1.dat", "d2.dat"]),
    "layer_magnetic": (layered(FIX_SINGLE_MAGNETIC, "Magnetic phase"), ["data.dat"]),
    "layer_spherical": (layered(FIX_SINGLE_MAGNETIC.replace("1.0   1   0   1", "1.0  -1   0   1", 1),
                                "Magnetic phase"), ["data.dat"]),
    "layer_conical": (layered(FIX_SINGLE_MAGNETIC.replace("1.0   1   0   1", "1.0   5   0   1", 1),
                              "Magnetic phase"), ["data.dat"]),
    "layer_rigid": (layered(FIX_RIGID, "Molecules"), ["data.dat"]),
    "layer_rigid_plus": (layered(FIX_RIGID_PLUS, "Molecules"), ["data.dat"]),
    "layer_models": (layered(FIX_MODELS, "Models"), ["data.dat"]),
    "layer_models_minus": (layered(FIX_MODELS_MINUS, "Models"), ["data.dat"]),
    "layer_modes": (layered(FIX_MODES, "Modes"), ["data.dat"]),
    "layer_magnetic_modes": (layered(FIX_MAG_MODES, "Magnetic modes"), ["data.dat"]),
    "layer_modulated": (layered(FIX_MOD_PLUS, "Modulated"), ["data.dat"]),
    "layer_modulated_minus": (layered(FIX_MOD_MINUS, "Modulated"), ["data.dat"]),
    # The phases after the first of a single-crystal job keep their values.
    "layer_cry4_phases": (layered(layered(FIX_CRY4_PHASES, "Test structure"), "Second structure"), ["data.dat"]),
}
for _form, _line in A_MODES_FORMS.items():
    FIXTURES["a_modes_" + _form] = (FIX_MODES.replace("A_MODES   4   1 1 1 -1", _line, 1), ["data.dat"])
for _name, _layout in CELL_LAYOUTS.items():
    FIXTURES["cell_" + _name] = (cell_job(*_layout), ["data.dat"])


# Fields that the writer changes on purpose, per fixture: key -> positions
# of the row.  A profile-matching phase of a multi-pattern job is written
# with Irf 2 (it then reads the reflection list it wrote) where it had 0.
DOCUMENTED_CHANGES = {"text_two_pattern_job": {"pp1_1": [1], "pp1_2": [1]}, "file_fap_pm": {"pp1_1": [1]}}


def numbers(fields):
    out = []
    for f in fields:
        try:
            out.append(float(f))
        except ValueError:
            out.append(f)
    return out


def close(a, b):
    if isinstance(a, float) and isinstance(b, float):
        return abs(a - b) <= 1.0e-3 + 1.0e-4 * max(abs(a), abs(b))
    return a == b


def close_digits(a, b):
    """Equal to five significant digits (numbers), or equal."""
    if isinstance(a, float) and isinstance(b, float):
        return abs(a - b) <= 0.5e-4 * max(abs(a), abs(b)) + 1.0e-30
    return a == b


def where_dir(dirs, name):
    return [d for d in dirs if os.path.basename(d) == name][0]


def write_jobs(work, fixtures):
    """A folder per job under work, with the job as job.pcr, the dimension
    file and its (empty) data files; the folders, in the order of the jobs."""
    dirs = []
    for name, (text, data) in fixtures.items():
        d = os.path.join(work, name)
        os.mkdir(d)
        with open(os.path.join(d, "job.pcr"), "w") as f:
            f.write(text)
        with open(os.path.join(d, "dalverin.dim"), "w") as f:
            f.write(DIM)
        for n in data:
            open(os.path.join(d, n), "w").close()
        dirs.append(d)
    return dirs


def main():
    folder = sys.argv[1]
    tally = Tally("pcr round trip")
    fixtures = dict(FIXTURES)
    project = project_files()
    tally.check(bool(project), "the project's PCR files were found")
    fixtures.update(project)
    with tempfile.TemporaryDirectory(prefix="pcr_roundtrip_%d_" % os.getpid()) as work:
        dirs = write_jobs(work, fixtures)
        if os.environ.get("KEEP_ROUNDTRIP"):
            import shutil
            shutil.rmtree(os.environ["KEEP_ROUNDTRIP"], ignore_errors=True)
            shutil.copytree(work, os.environ["KEEP_ROUNDTRIP"])
            dirs = [os.path.join(os.environ["KEEP_ROUNDTRIP"], os.path.basename(x)) for x in dirs]
        start = time.time()
        out = run_probe(folder, "probe_pcr_roundtrip", dirs)
        elapsed = time.time() - start
        # The Furth of a symmetry-mode phase given 0, which its amplitude
        # lines count, is written back 0.
        for name in ("modes", "layer_modes"):
            with open(os.path.join(where_dir(dirs, name), "second.pcr")) as f:
                lines = f.read().split("\n")
            rows = [lines[i + 1].split() for i, l in enumerate(lines[:-1]) if l.startswith("!Nat Dis")]
            tally.check(len(rows) == 1 and rows[0][10] == "0", "%s: the phase line written %s" % (name, rows))
            # The cell codes written are those read.
        for name, (_, _, codes) in CELL_LAYOUTS.items():
            with open(os.path.join(where_dir(dirs, "cell_" + name), "second.pcr")) as f:
                lines = f.read().split("\n")
            rows = [lines[i + 2].split() for i, l in enumerate(lines[:-2]) if l.startswith("!     a ")]
            tally.check(len(rows) == 1 and [float(x) for x in rows[0]] == [float(x) for x in codes.split()],
                        "cell %s: codes %s written %s" % (name, codes, rows))
        # Two jobs read one after the other in one process (sequential mode,
        # the windowed program): the second is written as when it is read
        # alone, whatever the first left in the tables.
        where = {os.path.basename(d): d for d in dirs}
        for first, second in (("cry4_phases", "cry4"), ("cry4_switches", "single_magnetic"),
                              ("multi", "cry2_switches"), ("tof_switches", "multi")):
            written = []
            for batch in ([where[second]], [where[first], where[second]]):
                run_probe(folder, "probe_pcr_roundtrip", batch)
                with open(os.path.join(where[second], "second.pcr")) as f:
                    written.append(f.read())
            tally.check(written[0] == written[1],
                        "%s read after %s: written otherwise than when read alone" % (second, first))
    print("probe time %.2f s" % elapsed)
    cases = {}
    current = None
    for line in out.splitlines():
        if line.startswith("case "):
            current = os.path.basename(line.split()[1])
            cases[current] = {"dump1": {}, "dump2": {}, "same12": None, "same23": None, "errors": []}
            continue
        words = line.split(" ", 2)
        c = cases[current]
        if words[0] in ("dump1", "dump2"):
            key = words[1]
            rest = words[2] if len(words) > 2 else ""
            c[words[0]][key] = rest if rest.startswith("|") else numbers(rest.split())
        elif words[0] in ("same12", "same23"):
            c[words[0]] = words[1] == "1"
        else:
            c["errors"].append(line)
    for name in fixtures:
        c = cases.get(name)
        tally.check(c is not None, "%s: probe ran the case" % name)
        if c is None:
            continue
        tally.check(not c["errors"], "%s: no error: %s" % (name, " / ".join(c["errors"])))
        tally.check(c["same12"] is True, "%s: first and second written files byte-identical" % name)
        tally.check(c["same23"] is True, "%s: second and third written files byte-identical" % name)
        d1, d2 = c["dump1"], c["dump2"]
        tally.check(bool(d1) and set(d1) == set(d2),
                    "%s: same keys (%s)" % (name, sorted(set(d1) ^ set(d2))))
        for key in sorted(set(d1) & set(d2)):
            a, b = d1[key], d2[key]
            if isinstance(a, str) and "MAGDOM" in a.upper() and ":" in a:
                # A domain line is written back with its values in the
                # writer's fields (and the set's TWIN mark on every line).
                a, b = (x.strip("|").replace("TWIN", "") for x in (a, b))
                a = [a.split(":")[0].strip()] + numbers(a.split(":")[1].split())
                b = [b.split(":")[0].strip()] + numbers(b.split(":")[1].split())
            for i in DOCUMENTED_CHANGES.get(name, {}).get(key, []):
                a, b = a[:i] + a[i + 1:], b[:i] + b[i + 1:]
            near = close_digits if name in DIGIT_FIXTURES else close
            same = (a == b) if isinstance(a, str) else (
                len(a) == len(b) and all(near(x, y) for x, y in zip(a, b)))
            tally.check(same, "%s: %s %s -> %s" % (name, key, a, b))
        if name in DIGIT_FIXTURES:
            # The small values are there: W, the second asymmetry and the
            # background as given, to five digits.
            flat = [x for v in d2.values() if not isinstance(v, str) for x in v if isinstance(x, float)]
            for v in (0.000027685, 0.0000345678, 80.1234567, -0.00234567):
                tally.check(any(close_digits(v, x) for x in flat), "%s: %g not read back" % (name, v))
    sys.exit(tally.finish())


if __name__ == "__main__":
    main()
