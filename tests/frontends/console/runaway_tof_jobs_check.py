"""Time-of-flight jobs whose refinement runs away: the round-trip fixtures
"tof" and "tof_switches" as they are, on the made data of their range (three
peaks that the nickel phase does not have).  The scale goes below zero and
is fixed at 1.E-10, and the zero point and dtt1 run off to some 10^9
microseconds (the listing shows stars); the next cycle has no hold on the
zero point and stops at its singular matrix, with the error status.  That
cycle evaluated the back-to-back exponentials at offsets of 10^9 and more,
which took half a minute and more in the sanitized build: each job is to end
within the time limit.

Arguments: the console program dalverin.
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "engine", "pcr"))
sys.path.insert(0, os.path.dirname(__file__))
from oracle_util import Tally  # noqa: E402
import oracle_chain_property as chain  # noqa: E402
import oracle_pcr_roundtrip as rt  # noqa: E402

PROGRAM = sys.argv[1]
LIMIT = 10.0  # seconds, sanitized, a sixth of the guard against a hang; the runaway cycle alone took 20 s and more
# Room for the 5334 points of the range beside the reflections.
DIM = "MaxPOINT = 20000 ! p\nMaxREFLX = 4000 ! r\nMaxPARAM = 60 ! n\nMaxOVERL = 100 ! o\n"


def main():
    tally = Tally("runaway time-of-flight jobs")
    with tempfile.TemporaryDirectory(prefix="runaway_tof_%d_" % os.getpid()) as work:
        for name in ("tof", "tof_switches"):
            d = os.path.join(work, name)
            os.mkdir(d)
            text = rt.FIXTURES[name][0]
            for file_name, content in (("job.pcr", text), ("dalverin.dim", DIM),
                                       ("job.dat", chain.profile_data(10, 2000.0, 3.0, 18000.0))):
                with open(os.path.join(d, file_name), "w") as f:
                    f.write(content)
            start = time.time()
            try:
                p = subprocess.run([PROGRAM, "job"], input="", capture_output=True, text=True, cwd=d,
                                   timeout=6 * LIMIT)
            except subprocess.TimeoutExpired:
                tally.check(False, "%s: still running after %.0f s" % (name, 6 * LIMIT))
                continue
            elapsed = time.time() - start
            print("%s: %.2f s, status %d" % (name, elapsed, p.returncode))
            tally.check(p.returncode != 0, "%s: ended with status 0" % name)
            tally.check("Singular matrix!!, problem with Zero_pat1" in p.stdout,
                        "%s: not the singular matrix of the zero point: %s" % (name, p.stdout[-600:]))
            with open(os.path.join(d, "job.out")) as f:
                listing = f.read()
            tally.check(" => Zero-point: ******" in listing, "%s: the zero point did not run away" % name)
    sys.exit(tally.finish())


if __name__ == "__main__":
    main()
