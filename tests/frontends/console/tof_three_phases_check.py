"""A real time-of-flight refinement that ends where it should: a round-robin
sample of corundum, fluorite and zincite on one neutron bank at 151 degrees
(4190 points, profile function 9), cells and structures fixed; the 3 scales,
Dtt1, the 3 Sig-1, 6 background terms and the absorption coefficient
refined.  alpha sigma is about 40 for every peak, so the argument of the
error function of each peak's rising exponential crosses the values where
erfc leaves the range of doubles.  Formed there as a plain product, the
shape jumped and its width derivatives were wrong by factors of ten and
more: the fluorite Sig-1 then swung from cycle to cycle and the job never
converged in its 30 cycles, with Sig-1 esds of 0.15 to 0.80.

Checked: the job converges within its 30 cycles and ends normally, each
Sig-1 esd is at least 1 (a width known to a fiftieth of its value from a
pattern of this quality, not to a few hundredths of a per cent), and the
file written back starts the next run at the chi2 of the end of the first.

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
FIXTURE = os.path.join(HERE, "tof_three_phases")


def run(work):
    p = subprocess.run([PROGRAM, "qpa"], input="", capture_output=True, text=True, cwd=work, timeout=600)
    with open(os.path.join(work, "qpa.out")) as f:
        return p, f.read()


def main():
    tally = Tally("time-of-flight three phases")
    with tempfile.TemporaryDirectory(prefix="tof_three_phases_%d_" % os.getpid()) as work:
        for name in ("qpa.pcr", "qpa.dat"):
            shutil.copy(os.path.join(FIXTURE, name), work)
        p, listing = run(work)
        tally.check(p.returncode == 0, "status %d: %s" % (p.returncode, p.stdout[-800:]))
        m = re.search(r"Convergence reached at this CYCLE !!!!: CYCLE No\.\s+(\d+)", p.stdout)
        tally.check(m is not None and int(m.group(1)) <= 30,
                    "no convergence within 30 cycles: %s" % p.stdout[-400:])
        esds = re.findall(r"Parameter number\s+\d+ : Sig-1_ph\d_pat1\s+\S+\s+\( \+/-\s+(\S+)\s+\)", listing)
        tally.check(len(esds) == 3, "three Sig-1 with esds in the listing: %s" % esds)
        for e in esds:
            tally.check(float(e) >= 1.0, "Sig-1 esd %s" % e)
        chi2 = re.findall(r"Chi2:\s+(\S+)", open(os.path.join(work, "qpa.sum")).read())
        # The rewritten file, run again for one cycle: it starts where the
        # first run ended.
        with open(os.path.join(work, "qpa.pcr")) as f:
            text = f.read()
        text = re.sub(r"(?m)^( *)30( +0\.05 )", r"\g<1> 1\g<2>", text, count=1)
        with open(os.path.join(work, "qpa.pcr"), "w") as f:
            f.write(text)
        p2, listing2 = run(work)
        first = re.search(r"Chi2:\s*(\S+)", listing2[listing2.find("CYCLE No.:    1"):])
        tally.check(p2.returncode == 0 and first is not None and chi2 and
                    abs(float(first.group(1)) - float(chi2[0])) <= 0.011,
                    "rerun starts at %s, the first run ended at %s" % (first and first.group(1), chi2[:1]))
    sys.exit(tally.finish())


main()
