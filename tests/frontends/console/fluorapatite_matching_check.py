"""Profile matching started from a Rietveld end point stays there.

Fluorapatite Ca5(PO4)3F, lab Cu K-alpha 1 and 2 (a public exercise
pattern), profile function 7 and a 12-term Chebyshev background: the
Rietveld job, then the same end point turned to profile matching (Jbt 2, 17
parameters: SyCos, the background, X, Y and the cell).  The intensities of
profile matching are free where the Rietveld model ties them to the atoms,
so its fit can only be as good or better: it used to walk away, to a chi2
ten times that of the Rietveld fit and a cell a hundred sigma off.

Checked: both jobs converge and end normally; profile matching ends at a
chi2 at most 1.02 times the Rietveld one, within its 30 cycles, with the
cell within 3 standard deviations of the Rietveld cell, and its listed
intensities are those of the Le Bail fixed point of the final profile (the
listing says it was reached, not stopped by the cap on the steps), none
below 0.  (The least squares leave 40 of them below 0; the plain fixed
point, in which the reflections beyond the end of the pattern follow the
few points of their tails, raised chi2 to 11.9.)

Arguments: the console program dalverin.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally  # noqa: E402

PROGRAM = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "fluorapatite_matching")


def run(work, code):
    p = subprocess.run([PROGRAM, code, "fap.xra"], input="", capture_output=True, text=True, cwd=work, timeout=600)
    chi2 = re.findall(r"Chi2 \(Bragg contrib\.\):\s+(\S+)", p.stdout)
    cycle = re.search(r"Convergence reached at this CYCLE !!!!: CYCLE No\.\s+(\d+)", p.stdout)
    with open(os.path.join(work, code + ".sum")) as f:
        summary = f.read()
    cell = re.search(r"Cell parameters\s*:\s*\n\s*(\S+)\s+(\S+)\s*\n\s*\S+\s+\S+\s*\n\s*(\S+)\s+(\S+)", summary)
    return p, float(chi2[-1]) if chi2 else None, int(cycle.group(1)) if cycle else 0, cell


def main():
    tally = Tally("fluorapatite profile matching")
    with tempfile.TemporaryDirectory(prefix="fluorapatite_matching_%d_" % os.getpid()) as work:
        shutil.copy(os.path.join(FIXTURE, "fap.xra"), work)
        for code in ("fap_rietveld", "fap_pm"):
            shutil.copy(os.path.join(FIXTURE, code + ".pcr"), work)
        # Thirty cycles, as users set them.
        path = os.path.join(work, "fap_pm.pcr")
        with open(path) as f:
            text = f.read()
        text = re.sub(r"(?m)^ 200( +0\.05 )", r"  30\g<1>", text, count=1)
        with open(path, "w") as f:
            f.write(text)
        p, rietveld, cycle, rcell = run(work, "fap_rietveld")
        tally.check(p.returncode == 0 and cycle > 0 and rietveld is not None,
                    "Rietveld job: status %d, %s" % (p.returncode, p.stdout[-400:]))
        p, matched, cycle, mcell = run(work, "fap_pm")
        tally.check(p.returncode == 0, "profile matching: status %d, %s" % (p.returncode, p.stdout[-400:]))
        tally.check(0 < cycle <= 30, "profile matching converged at cycle %d" % cycle)
        tally.check(matched is not None and rietveld is not None and matched <= 1.02 * rietveld,
                    "profile matching chi2 %s, Rietveld %s" % (matched, rietveld))
        # Reached, not stopped by the cap on the steps.
        tally.check(re.search(r"Profile matching: intensities at the Le Bail fixed point of the final profile after",
                              p.stdout) is not None,
                    "the Le Bail fixed point of the final profile is reached: %s" %
                    re.findall(r".*Le Bail.*", p.stdout))
        negative, listed = 0, 0
        with open(os.path.join(work, "fap_pm.out")) as f:
            lines = f.read().splitlines()
        # The reflection list, in pages under their heads: No., Code, h, k,
        # l, Mult, Hw, 2theta, Icalc, Iobs, ...
        start = min(i for i, line in enumerate(lines) if line.startswith("   No.  Code"))
        for line in lines[start + 1:]:
            v = line.split()
            if len(v) < 10 or not v[0].isdigit():
                continue
            listed += 1
            negative += 1 if float(v[8]) < 0.0 else 0
        tally.check(listed > 300 and negative == 0, "%d of %d listed intensities below 0" % (negative, listed))
        tally.check(rcell is not None and mcell is not None, "cells in the summaries")
        if rcell and mcell:
            for k in (1, 3):
                a_r, a_m, s_m = float(rcell.group(k)), float(mcell.group(k)), float(mcell.group(k + 1))
                tally.check(abs(a_m - a_r) <= 3.0 * max(s_m, 1e-5), "cell %s against Rietveld %s (%s)" % (a_m, a_r, s_m))
    sys.exit(tally.finish())


main()
