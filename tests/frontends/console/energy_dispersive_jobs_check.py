"""Energy-dispersive jobs run by the console program.

1. A job over 2000 to 18000 keV with Dtt1 35.7 asks for reflections down to
   d = 0.002 A (sin(theta)/lambda 252, 277 with the widths above the top) of
   a cell of 3.524 A: far more than the reflection arrays hold.  With each value of Job it must stop at once with
   the phase, the pattern and the limit named (it used to spend minutes, or
   never end, in the reflection generator).
2. The same job from 15 to 45 keV, calculated (Job 2), without zero shift
   or Dtt2 and with the widths below: with Dtt1 35.7 the Ni reflections (111) ..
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
LIMIT = 20.0  # seconds per job, a guard against a hang (about 1.5 s in the sanitized build when the machine is idle)

# The energy-dispersive fixture of the PCR round-trip test: Job -1, Uni 2,
# profile 5, 2000 to 18000 keV, Dtt1 35.7, nickel (F m -3 m, a = 3.524 A).
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "engine", "pcr"))
from oracle_pcr_roundtrip import FIX_ED  # noqa: E402

JOB_LINE = "\n  -1   5   1"
PHASE_NPR = "0.000   0   5   0\n"
RANGE = "2000.0000   3.000000  18000.0000"
WIDTHS = "\n  12.5 100.0 0.5 0.0 0.0 0.0 0.0 0\n"
CALIBRATION = "\n  -3.1 11.0 35.7 21.0 -1.25 0.0 20.0 0.0 0\n"
LAYOUT = "   3  10   0   0"  # Prf 3, Ins 10
for part in (JOB_LINE, PHASE_NPR, RANGE, WIDTHS, CALIBRATION, LAYOUT):
    assert FIX_ED.count(part) == 1, part


def with_job(pcr, job):
    """The fixture with its Job, reading a free-format pattern (Ins 0)."""
    return pcr.replace(JOB_LINE, "\n  %2d   5   1" % job, 1).replace(LAYOUT, "   3   0   0   0", 1)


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
for job in (-1, 0, 1, 2, 3, 4, -3):
    out, listing, took = run("job %d" % job, with_job(FIX_ED, job), data(2000.0, 3.0, 18000.0))
    name = "2000 to 18000 keV, Job %d (%.1f s)" % (job, took)
    if out is None:
        check(name, False, "no end")
        continue
    text = out + listing
    check(name, " Too many reflections" in text and " => END" not in text
          and re.search(r"Phase +1 in pattern +1: reflections up to sin\(theta\)/lambda = +2[5-9]\d\.\d+", text),
          "took %.1f s\n%s" % (took, text[-1500:]))

# 2. The margin above the top of the range.
pcr = with_job(FIX_ED, 2).replace(RANGE, "15.0000   0.010000  45.0000", 1)
pcr = pcr.replace(WIDTHS, "\n  0.0 0.001 0.01 0.0 0.0 0.0 0.0 0\n", 1)
pcr = pcr.replace(CALIBRATION, "\n  0.0 0.0 35.7 0.0 0.0 0.0 20.0 0.0 0\n", 1)
out, listing, took = run("margin", pcr, data(15.0, 0.01, 45.0))
m = re.search(r"The number of reflections generated is: +(\d+)", listing)
x = re.search(r"The max\. scatt\. variable \(gen\.ref\.\) is: +([0-9.]+)", listing)
check("15 to 45 keV: (420) at 45.30 keV is generated (%.1f s)" % took,
      out is not None and m is not None and int(m.group(1)) == 8 and x is not None
      and abs(float(x.group(1)) - 48.52) < 0.01,
      (m.group(0) if m else "no count") + " / " + (x.group(0) if x else "no variable") + "\n" + listing[-1500:])

# 3. The time-of-flight shapes (9, 10, 13) have no peak parameters in an
# energy-dispersive pattern: given to the phase, or to the pattern with the
# phase taking the pattern's (0), the run stops at once naming them (the
# shapes divided 0 by 0 and every job ended in "Unrecoverable divergence").
# (A pattern given 10 asks for lines of its own, which the reader refuses.)
base = with_job(FIX_ED, -1).replace(RANGE, "15.0000   0.010000  45.0000", 1)
for npr, where in ((9, "pattern"), (13, "pattern"), (9, "phase"), (10, "phase"), (13, "phase")):
    if where == "pattern":
        pcr = base.replace(JOB_LINE, "\n  -1  %2d   1" % npr, 1).replace(PHASE_NPR, "0.000   0   0   0\n", 1)
    else:
        pcr = base.replace(PHASE_NPR, "0.000   0  %2d   0\n" % npr, 1)
    out, listing, took = run("profile %d" % npr, pcr, data(15.0, 0.01, 45.0))
    text = (out or "") + listing
    check("profile %d given to the %s: refused (%.1f s)" % (npr, where, took),
          out is not None and ("Profile function%3d of phase  1 in pattern  1 is a time-of-flight shape: "
                               "the pattern is not time of flight" % npr)
          in text and " Illegal profile function request" in text and " => END" not in text and "NaN" not in text,
          text[-1500:])
sys.exit(1 if failures else 0)
