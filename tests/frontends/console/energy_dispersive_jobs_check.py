"""Energy-dispersive jobs run by the console program.

1. A job over 2000 to 18000 keV with Dtt1 35.7 asks for reflections down to
   d = 0.002 A (sin(theta)/lambda 252 and more) of a cell of 3.524 A: far more than the
   reflection arrays hold.  With each value of Job it must stop at once with
   the phase, the pattern and the limit named (it used to spend minutes, or
   never end, in the reflection generator).
2. A job from 15 to 45 keV: with Dtt1 35.7 the Ni reflections (111) ..
   (331) lie at 17.5 to 44.2 keV and (420) (d = 0.7880 A) at 45.30 keV, just
   above the range.  The list is built once, so it must reach beyond the top
   of the range by the peak widths there: H^2 = W + (U E + V) E with
   U = 0, V = 0.001, W = 0.01 gives H = 0.2345 keV at 45 keV, and
   3 H Wdt = 3.52 keV takes (420) in, but not (422) at 49.63 keV: 8
   reflections, the last scattering variable 48.52 keV.

Arguments: the console program dalverin.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

PROGRAM = sys.argv[1]
LIMIT = 10.0  # seconds per job

JOB = """COMM energy dispersive
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
  {job}   9   1   0   0   0   0   0   0   0   0   0   0   0   0   2   0   0   0
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   1   0   1   0   0   0   0   3   0   0   0   0   0   0   0
!  Bkpos    Wdt    Iabscor
  8000.0   5.0000   0
!NCY  Eps  R_at  R_an  R_pr  R_gl     Tof-min      <Step>       Tof-max    PSD    Sent0
  1 0.10 1.00 1.00 1.00 1.00  {low}   {step}  {high}   0.000   0.000
!
      0    !Number of refined parameters
!  Zero    Code    Dtt1    Code    Dtt2    Code  2ThetaBank  Code MORE
  0.0 0.0 35.7 0.0 0.0 0.0 20.0 0.0 0
!   Background coefficients/codes
  80.0 0.0 0.0 0 0 0
  0.0 0 0 0 0 0
!-------------------------------------------------------------------------------
Crystal
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   1   0   0 0.0 0.0 1.0   0   0   0   0   0         0.000   0   9   0
!
F m -3 m
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
Ni     NI      0.00000  0.00000  0.00000  0.30000  0.02083   0   0   0    0
                  0.00     0.00     0.00     0.00      0.00
!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  0.2 0.1 0.0 0.0 0.0 0.0 0
 0.0 0.0 0.0 0.0 0.0 0.0
!  Sigma-2     Sigma-1     Sigma-0     Sigma-Q     Iso-GStrain Iso-GSize   Ani-LSize    Size-Model
  {u} {v} {w} 0.0 0.0 0.0 0.0 0
 0.0 0.0 0.0 0.0 0.0 0.0 0.0
!     a          b         c        alpha      beta       gamma      #Cell Info
  3.524 3.524 3.524 90.0 90.0 90.0
 0.0 0.0 0.0 0.0 0.0 0.0
!  Pref1    Pref2     alph0      beta0      alpha1     beta1
  0.0 0.0 0.1 0.02 0.3 0.004
  0.0 0.0 0.0 0.0 0.0 0.0
!  Absorption correction parameters
  0.0 0.0 0.0 0.0
!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
   {low}  {high}  1
"""


def data(low, step, high):
    n = int(round((high - low) / step)) + 1
    counts = ["%8.1f" % 100.0] * n
    rows = ["".join(counts[k:k + 10]) for k in range(0, n, 10)]
    return "%10.3f%10.3f%10.3f\n" % (low, step, high) + "\n".join(rows) + "\n"


def run(name, pcr, dat):
    d = tempfile.mkdtemp(prefix="dalverin_ed_")
    try:
        with open(os.path.join(d, "ed.pcr"), "w") as f:
            f.write(pcr)
        with open(os.path.join(d, "ed.dat"), "w") as f:
            f.write(dat)
        start = time.monotonic()
        try:
            p = subprocess.run([PROGRAM, "ed"], input="", capture_output=True, text=True, cwd=d,
                               timeout=LIMIT * 6)
            out = p.stdout + p.stderr
        except subprocess.TimeoutExpired:
            return None, "", LIMIT * 6
        took = time.monotonic() - start
        listing = ""
        if os.path.exists(os.path.join(d, "ed.out")):
            listing = open(os.path.join(d, "ed.out"), errors="replace").read()
        return out, listing, took
    finally:
        shutil.rmtree(d)


failures = 0


def check(name, ok, detail=""):
    global failures
    if ok:
        print("ok   " + name)
    else:
        failures += 1
        print("FAIL " + name + (": " + detail if detail else ""))


# 1. The range of 2000 to 18000 keV with every job kind.
for job in (0, 1, 2, 3, 4, -1, -3):
    pcr = JOB.format(job="%2d" % job, low="2000.0000", step="3.000000", high="18000.0000",
                     u="0.0", v="0.001", w="0.01")
    out, listing, took = run("job %d" % job, pcr, data(2000.0, 3.0, 18000.0))
    name = "2000 to 18000 keV, Job %d (%.1f s)" % (job, took)
    if out is None:
        check(name, False, "no end")
        continue
    text = out + listing
    check(name, took <= LIMIT and " Too many reflections" in text and " => END" not in text
          and re.search(r"Phase +1 in pattern +1: reflections up to sin\(theta\)/lambda = +25\d\.\d+", text),
          "took %.1f s\n%s" % (took, text[-1500:]))

# 2. The margin above the top of the range.
pcr = JOB.format(job=" 2", low="15.0000", step="0.010000", high="45.0000", u="0.0", v="0.001", w="0.01")
out, listing, took = run("margin", pcr, data(15.0, 0.01, 45.0))
m = re.search(r"The number of reflections generated is: +(\d+)", listing)
x = re.search(r"The max\. scatt\. variable \(gen\.ref\.\) is: +([0-9.]+)", listing)
check("15 to 45 keV: (420) at 45.30 keV is generated (%.1f s)" % took,
      out is not None and m is not None and int(m.group(1)) == 8 and x is not None
      and abs(float(x.group(1)) - 48.52) < 0.01,
      (m.group(0) if m else "no count") + " / " + (x.group(0) if x else "no variable") + "\n" + listing[-1500:])
sys.exit(1 if failures else 0)
