"""Values that nothing refines stay as read along chained runs.

1. A cell without refinement codes (the example's zinc phase given the
   orthorhombic cell 8.482 5.398 6.959 of space group P m m m): written back
   unchanged, to every digit, by three runs in a row.
2. A single-crystal simulation (Cry 4, Job -1) that refines nothing: its
   cell (c = 7.3) unchanged by three runs in a row.
3. An ATZ that the run works out (given 0) from an occupancy of more digits
   than the PCR file keeps (0.0208333): the value written back is the one
   worked out from the occupancy as written, so that a run on the rewrite
   whose ATZ is set to 0 again writes the same ATZ and the same file.

Usage: oracle_chain_unrefined_values.py <folder of the probes>
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
sys.path.insert(0, os.path.dirname(__file__))
from oracle_util import Tally, console_program_checked  # noqa: E402
import chain_jobs as cj  # noqa: E402

ZN_CELL = "  2.665000   2.665000   4.947000  90.000000  90.000000 120.000000"
ORTHO_CELL = "  8.482000   5.398000   6.959000  90.000000  90.000000  90.000000"


def cell_lines(text):
    lines = text.split("\n")
    return [lines[i + 1].split() for i, l in enumerate(lines[:-1]) if l.startswith("!     a          b         c")]


def phase_atz(text, row):
    """The ATZ of the phase whose line follows a "!Nat Dis" comment, by
    place, and the occupancy of its first atom."""
    lines = text.split("\n")
    heads = [i for i, l in enumerate(lines) if l.startswith("!Nat Dis")]
    return float(lines[heads[row] + 1].split()[11])


def main():
    tally = Tally("chain unrefined values")
    program = console_program_checked(tally, sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="dalverin_chain_fixed_") as work:
        # 1. An orthorhombic cell with codes 0.
        d = os.path.join(work, "cell")
        text = cj.example_text()
        assert text.count(ZN_CELL) == 1 and text.count("P 63/m m c") == 1
        text = text.replace(ZN_CELL, ORTHO_CELL).replace("P 63/m m c", "P m m m   ")
        cj.put(d, "sic_zn.pcr", text)
        cj.put(d, "sic_zn.dat", cj.example_data())
        for k in range(3):
            ok, out = cj.run(program, d, "sic_zn")
            tally.check(ok, "cell, run %d: %s" % (k + 1, cj.stop_reason(out)))
            if not ok:
                break
            for name in ("sic_zn.pcr", "sic_zn.new"):
                if os.path.exists(os.path.join(d, name)):
                    cells = cell_lines(cj.read(d, name))
            tally.check(ORTHO_CELL.split() in cells, "cell, run %d: written %s" % (k + 1, cells))
            if os.path.exists(os.path.join(d, "sic_zn.new")):
                os.replace(os.path.join(d, "sic_zn.new"), os.path.join(d, "sic_zn.pcr"))

        # 2. A single-crystal simulation.
        d = os.path.join(work, "simulation")
        cell = "5.500000   7.000000   7.300000  90.000000 105.000000  90.000000"
        cj.put(d, "sim.pcr", cj.sx_text("COMM Simulation", job=-1, cry=4, cell=cell))
        cj.put(d, "obs.int", cj.sx_intensities())
        for k in range(3):
            ok, out = cj.run(program, d, "sim", "obs.int")
            tally.check(ok, "simulation, run %d: %s" % (k + 1, cj.stop_reason(out)))
            if not ok:
                break
            cells = cell_lines(cj.read(d, "sim.pcr"))
            tally.check(cells == [cell.split()], "simulation, run %d: cell written %s" % (k + 1, cells))

        # 3. ATZ from an occupancy of more digits than written.
        d = os.path.join(work, "atz")
        text = cj.example_text()
        si = "Si     SI      0.00000  0.00000  0.00000  0.50000  0.04167"
        assert text.count(si) == 1
        cj.put(d, "sic_zn.pcr", text.replace(si, si[:-8] + "0.0208333"))
        cj.put(d, "sic_zn.dat", cj.example_data())
        ok, out = cj.run(program, d, "sic_zn")
        tally.check(ok, "ATZ, first run: %s" % cj.stop_reason(out))
        if ok:
            a = cj.read(d, "sic_zn.pcr")
            atz = phase_atz(a, 0)
            tally.check(atz > 2.0, "ATZ, first run: written %s" % atz)
            cj.put(d, "sic_zn.pcr", a.replace("%15.3f" % atz, "%15.3f" % 0.0, 1))
            ok, out = cj.run(program, d, "sic_zn")
            tally.check(ok, "ATZ, run with ATZ 0 again: %s" % cj.stop_reason(out))
            if ok:
                again = phase_atz(cj.read(d, "sic_zn.pcr"), 0)
                tally.check(again == atz, "ATZ worked out from the written occupancy: %s, then %s" % (atz, again))
    sys.exit(tally.finish())


if __name__ == "__main__":
    main()
