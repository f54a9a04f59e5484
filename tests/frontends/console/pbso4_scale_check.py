"""Profile matching does not depend on the scale the job starts from.

Lead sulphate PbSO4, X-rays (Cu K-alpha 1 and 2, 10-130 degrees, a pattern
calculated from its Rietveld model with Poisson noise): a profile-matching
phase with its atoms (Jbt 2, 12 parameters, Eps 0.05), given three times
with the phase's Scale at the truth, ten times and fifty times it.  The
scale of a profile-matching phase carries no information; the start at
ten times used to end "Unrecoverable divergence", the one at fifty times
abnormally, and the one at the truth took 99 cycles.

Checked, each job run as a user runs it (dalverin <job> pbso4.dat): it ends
normally, converged within 30 cycles (as users set them), chi2 below 1.5,
and the three end at the same cell (every printed digit) and chi2.

The jobs are stored as .pcr.in, so that the scans of the project's PCR files
do not take them as project jobs.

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
FIXTURE = os.path.join(HERE, "pbso4_scale")


def run(work, code):
    p = subprocess.run([PROGRAM, code, "pbso4.dat"], input="", capture_output=True, text=True, cwd=work, timeout=600)
    chi2 = re.findall(r"Chi2:\s+(\S+)\s*$", p.stdout, re.M)
    cycle = re.search(r"Convergence reached at this CYCLE !!!!: CYCLE No\.\s+(\d+)", p.stdout)
    cell = None
    path = os.path.join(work, code + ".sum")
    if os.path.exists(path):
        with open(path) as f:
            m = re.search(r"Cell parameters\s*:\s*\n((?:\s*\S+\s+\S+\s*\n){3})", f.read())
        if m:
            cell = m.group(1).split()[0::2]
    return p, chi2[-1] if chi2 else None, int(cycle.group(1)) if cycle else 0, cell


def main():
    tally = Tally("PbSO4 profile matching from three scales")
    with tempfile.TemporaryDirectory(prefix="pbso4_scale_%d_" % os.getpid()) as work:
        shutil.copy(os.path.join(FIXTURE, "pbso4.dat"), work)
        ends = {}
        for code in ("pm_x1", "pm_x10", "pm_x50"):
            path = os.path.join(work, code + ".pcr")
            with open(os.path.join(FIXTURE, code + ".pcr.in")) as f:
                text = f.read()
            # Thirty cycles, as users set them (the case gives 200).
            text, n = re.subn(r"(?m)^ 200( +0\.05)", r"  30\g<1>", text, count=1)
            tally.check(n == 1, "%s: the cycle count replaced" % code)
            with open(path, "w") as f:
                f.write(text)
            p, chi2, cycle, cell = run(work, code)
            tally.check(p.returncode == 0 and "Normal end" in p.stdout,
                        "%s: status %d, %s" % (code, p.returncode, p.stdout[-300:]))
            tally.check(0 < cycle <= 30, "%s: converged at cycle %d" % (code, cycle))
            tally.check(chi2 is not None and float(chi2) < 1.5, "%s: chi2 %s" % (code, chi2))
            tally.check(cell is not None, "%s: cell in the summary" % code)
            ends[code] = (chi2, cell)
        for code in ("pm_x10", "pm_x50"):
            tally.check(ends[code] == ends["pm_x1"], "%s ends at %s, the truth's start at %s" % (code, ends[code], ends["pm_x1"]))
    sys.exit(tally.finish())


main()
