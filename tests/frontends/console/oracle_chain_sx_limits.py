"""A single-crystal simulation (Cry 4) whose file has limit lines (Nre 1).

The simulation refines nothing and takes no limits, but the file given with
them is read to its end: the run ends normally, the rewrite keeps Nre 1 on
the job line and the limit line as read, the run on the rewrite writes the
same file, and the simulated intensities are those of the same job without
the limit line.

Usage: oracle_chain_sx_limits.py <folder of the probes>
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
sys.path.insert(0, os.path.dirname(__file__))
from oracle_util import Tally, console_program_checked  # noqa: E402
import chain_jobs as cj  # noqa: E402

LIMIT = "   1      0.1000      0.9000      0.0000   0  X_Fe1"


def main():
    tally = Tally("chain single-crystal limits")
    program = console_program_checked(tally, sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="dalverin_chain_sxlim_") as work:
        simulated = {}
        for nre in (0, 1):
            d = os.path.join(work, "nre_%d" % nre)
            limits = "! Limits for selected parameters :\n" + LIMIT + "\n" if nre else ""
            text = cj.sx_text("COMM Simulation", cry=4, nre=nre, limits=limits)
            cj.put(d, "sim.pcr", text)
            cj.put(d, "obs.int", cj.sx_intensities())
            ok, out = cj.run(program, d, "sim", "obs.int")
            tally.check(ok, "Nre %d, first run: %s" % (nre, cj.stop_reason(out)))
            if not ok:
                continue
            simulated[nre] = cj.read(d, "sim.int")
            a = cj.read(d, "sim.pcr")
            if nre:
                tally.check(cj.switch_rows(a) == cj.switch_rows(text), "Nre 1: switches written %s" % cj.switch_rows(a))
                tally.check(LIMIT in a.split("\n"), "Nre 1: the limit line is kept")
            ok, out = cj.run(program, d, "sim", "obs.int")
            tally.check(ok, "Nre %d, run on the rewrite: %s" % (nre, cj.stop_reason(out)))
            if ok:
                tally.check(cj.read(d, "sim.pcr") == a, "Nre %d: the second rewrite differs from the first" % nre)
        if len(simulated) == 2:
            tally.check(simulated[0] == simulated[1], "the limit line changed the simulated intensities")
    sys.exit(tally.finish())


if __name__ == "__main__":
    main()
