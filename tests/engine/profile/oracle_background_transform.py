"""The transform of a background curve read from a file (Nba 1), refined
back to known values: a closed loop on a time-of-flight pattern.

The curve B(t) = 300 + 150 exp(-t/4000) + 120 sin(t/300) is tabulated in the
.bac file at the 1500 abscissas of the pattern, 2000 to 19000 microseconds
in steps that grow with t (0.15 % of t, as time-of-flight bins do).  The
pattern is a B((1 + c) t + d) + b with a = 1.1, b = 8, c = 0.003 and d =
20 microseconds, worked here by numpy from B itself, with Poisson counts
from a fixed seed; the phase has a scale of 0.  Refined from a = 1, b = c =
d = 0, the four coefficients end within 3 sigma of the truth and chi2 near 1.

Before, the shift d was set back to 0 whenever it went beyond 3 (degrees of
2theta), so that it never left 0 on a time-of-flight pattern and chi2 stayed
where it started; and with unequal steps the transformed abscissa was read
from the curve through the mean step up to the point, not the steps there.

Usage: oracle_background_transform.py <folder of the probes>
"""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, console_program_checked  # noqa: E402

TALLY = Tally("oracle_background_transform")
check = TALLY.check
PROGRAM = console_program_checked(TALLY, sys.argv[1])
TRUTH = {"a": 1.1, "b": 8.0, "c": 0.003, "d": 20.0}

JOB = """Background curve of a file with its transform refined, TOF
NPATT    1   1
W_PAT 1.0
!Nph Dum Ias Nre Cry Opt Aut
   1   0   0   0   0   0   0
!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int
  -1   9   1   0   0   0   0   0   0   0   1   0   0   0
!File names of data(patterns) files
bkt.dat
!Mat Pcr NLI Rpa Sym Sho
   0   0   0   0   0   0
!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana
   0   0   1   0   0   0   0  10   0   0   0
!  Bkpos    Wdt    Iabscor for Pattern#  1
 12000.0   8.0000   2
!NCY  Eps  R_at  R_an  R_pr  R_gl
 15 0.05 1.00 1.00 1.00 1.00
!   Tof-min      <Step>       Tof-max    PSD    Sent0
  2000.0   5.000000  19000.0   0.000   0.000
!
      4    !Number of refined parameters
!  Zero    Code    Dtt1    Code    Dtt2    Code  2ThetaBank  Code MORE ->Patt# 1
  -6.000 0.0 3829.1235 0.0 -3.010 0.0 90.000 0.0 0
!   Background coefficients/codes  for Pattern#  1
  1.0 0.0 0.0 0.0
  11.0 21.0 31.0 41.0
!-------------------------------------------------------------------------------
corundum
!
!Nat Dis Ang Jbt Isy Str Furth       ATZ    Nvk More
   2   0   0   0   0   0   0       0.000    0   0
!Contributions (0/1) of this phase to the patterns
  1
!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  1
   0   9  -1   0   0
!     Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  1
  0.000  0.000  1.000  1.000  0.000  0.000  0.000
R -3 c                 <--Space group symbol
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
Al     AL     0.000000   0.000000   0.352280   0.32001  0.333333   0   0   0    0
               0.00      0.00      0.00      0.00      0.00
O      O      0.306400   0.000000   0.250000   0.32996  0.500000   0   0   0    0
               0.00      0.00      0.00      0.00      0.00
!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  0.0 0.0 0.0 0.0 0.0 0.0 0
  0.0 0.0 0.0 0.0 0.0 0.0
!  Sigma-2     Sigma-1     Sigma-0     Sigma-Q     Iso-GStrain Iso-GSize   Ani-LSize    Size-Model
  0.0 78.75190 0.0 0.0 0.0 0.0 0.0 0
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
!  Gamma-2     Gamma-1     Gamma-0     LStr     LSiz
  0.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0
!     a          b         c        alpha      beta       gamma      #Cell Info
  4.757644 4.757644 12.988040 90.0000 90.0000 120.0000
  0.0 0.0 0.0 0.0 0.0 0.0
!  Pref1    Pref2     alph0      beta0      alpha1     beta1
  0.0 0.0 0.0 0.0288849 5 0.00351727
  0.0 0.0 0.0 0.0 0.0 0.0
!  Absorption correction parameters
  -0.0726 0.0 0.0 0.0
!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
   3000.000  19000.000  1
"""


def curve(t):
    return 300.0 + 150.0 * np.exp(-t / 4000.0) + 120.0 * np.sin(t / 300.0)


def main():
    t = 2000.0 * 1.0015 ** np.arange(1500)
    y = TRUTH["a"] * curve((1.0 + TRUTH["c"]) * t + TRUTH["d"]) + TRUTH["b"]
    counts = np.random.default_rng(4).poisson(y).astype(float)
    with tempfile.TemporaryDirectory(prefix="bkg_transform_%d_" % os.getpid()) as work:
        with open(os.path.join(work, "bkt.pcr"), "w") as f:
            f.write(JOB)
        with open(os.path.join(work, "bkt.dat"), "w") as f:
            f.write("XYDATA\nbackground only\n\n\n\n x y sigma\n")
            for x, c in zip(t, counts):
                f.write("%14.4f %14.4f %12.5f\n" % (x, c, max(np.sqrt(c), 1.0)))
        with open(os.path.join(work, "bkt.bac"), "w") as f:
            f.write("background curve\n")
            for x in t:
                f.write("%14.4f %14.5f\n" % (x, curve(x)))
        p = subprocess.run([PROGRAM, "bkt"], input="", capture_output=True, text=True, cwd=work, timeout=300)
        check(p.returncode == 0 and "Convergence reached" in p.stdout,
              "no convergence: " + p.stdout[-600:])
        listing = open(os.path.join(work, "bkt.out")).read()
        block = listing[listing.rfind("Background transforming coefficients"):]
        rows = re.findall(r"^\s+(\S+)\s+(\S+)\s+(\S+)\s*$", block, re.M)[:4]
        check(len(rows) == 4, "the four coefficients are listed: %s" % rows)
        for name, row in zip("abcd", rows):
            value, sigma = float(row[0]), float(row[2])
            print("%s %.6g (%.3g), truth %g" % (name, value, sigma, TRUTH[name]))
            check(sigma > 0.0 and abs(value - TRUTH[name]) <= 3.0 * sigma,
                  "%s = %g +/- %g, truth %g" % (name, value, sigma, TRUTH[name]))
        chi2 = re.findall(r"=> R-Factors:.*Chi2:\s+(\S+)", listing)
        check(chi2 and float(chi2[-1]) < 1.3, "chi2 at the end %s" % chi2[-1:])
    sys.exit(TALLY.finish())


main()
