"""Chained runs of jobs whose title has no "COMM": their PCR file is written
back in the multi-pattern form, with a line naming the data file, and the
run on it reads the file the first run read (or none).

1. A calculation (Job 2) of the example, no data file: the first run writes
   A; the run on A ends normally and writes B identical to A; the name line
   is the job code alone.  The same with the example's data file lying
   beside the job: a calculation reads none, and the line stays the same.
2. A single-crystal refinement (Cry 1) whose intensities are "sx.int", with
   an unrelated "sx.dat" beside it: A names "sx.int", the run on A reads it
   and writes B identical to A.
3. The example as a refinement (Job 0): A names "sic_zn.dat" and B keeps it.
4. A single-crystal simulation (Cry 4) in the single-pattern form: it
   generates its reflections up to the Thmax of its "!NCY" line (60 degrees
   at 1 A: 1/d up to 2 sin 30 / 1 = 1.0000), which the multi-pattern form
   has no place for.  A keeps the single-pattern form, and the runs on A and
   on B generate up to the same 1/d.
5. The same simulation in the multi-pattern form, its name line the code
   alone and no intensity file beside it: a simulation reads none, so the run
   ends normally and the line stays the code alone.

Usage: oracle_chain_data_file.py <folder of the probes>
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
sys.path.insert(0, os.path.dirname(__file__))
from oracle_util import Tally, console_program_checked  # noqa: E402
import chain_jobs as cj  # noqa: E402


def data_lines(text):
    lines = text.split("\n")
    i = lines.index("!File names of data(patterns) files")
    return lines[i + 1]


def chain(program, folder, code, args, tally, what):
    """Runs the job twice; the two rewrites, or None."""
    ok, out = cj.run(program, folder, code, *args)
    tally.check(ok, "%s, first run: %s" % (what, cj.stop_reason(out)))
    if not ok:
        return None
    a = cj.read(folder, code + ".pcr")
    ok, out = cj.run(program, folder, code)
    tally.check(ok, "%s, run on its rewrite: %s" % (what, cj.stop_reason(out)))
    if not ok:
        return None
    b = cj.read(folder, code + ".pcr")
    tally.check(a == b, "%s: the second rewrite differs from the first:\n%s" % (what, "\n".join(
        "  A %r\n  B %r" % (x, y) for x, y in zip(a.split("\n"), b.split("\n")) if x != y)))
    return a


def generation_limit(folder, code):
    """The upper 1/d of the reflections the run generated, as listed."""
    for line in cj.read(folder, code + ".out").split("\n"):
        if "S(1/d)max:" in line:
            return line.split("S(1/d)max:")[1].split()[0]
    return None


def main():
    tally = Tally("chain data file")
    program = console_program_checked(tally, sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="dalverin_chain_data_") as work:
        calc = cj.example_text("3C-SiC and Zn, calculated").replace("\n" + cj.JOB_LINE, "\n   2" + cj.JOB_LINE[4:], 1)
        for beside in (False, True):
            d = os.path.join(work, "calc_%d" % beside)
            cj.put(d, "sic_zn.pcr", calc)
            if beside:
                cj.put(d, "sic_zn.dat", cj.example_data())
            a = chain(program, d, "sic_zn", [], tally, "calculation%s" % (" beside a data file" if beside else ""))
            if a is not None:
                tally.check(data_lines(a) == "sic_zn", "calculation: the data-file line %r" % data_lines(a))

        d = os.path.join(work, "sx")
        cj.put(d, "sx.pcr", cj.sx_text())
        cj.put(d, "sx.int", cj.sx_intensities())
        cj.put(d, "sx.dat", "not intensities\n")
        a = chain(program, d, "sx", [], tally, "single crystal")
        if a is not None:
            tally.check(data_lines(a) == "sx.int", "single crystal: the data-file line %r" % data_lines(a))

        d = os.path.join(work, "refinement")
        cj.put(d, "sic_zn.pcr", cj.example_text("3C-SiC and Zn, refined"))
        cj.put(d, "sic_zn.dat", cj.example_data())
        a = chain(program, d, "sic_zn", [], tally, "refinement")
        if a is not None:
            tally.check(data_lines(a) == "sic_zn.dat", "refinement: the data-file line %r" % data_lines(a))

        d = os.path.join(work, "simulation")
        cj.put(d, "sx.pcr", cj.sx_text(cry=4))
        ok, out = cj.run(program, d, "sx")
        tally.check(ok, "simulation, first run: %s" % cj.stop_reason(out))
        if ok:
            tally.check(generation_limit(d, "sx") == "1.0000", "simulation, first run: 1/d up to %s, not 1.0000"
                        % generation_limit(d, "sx"))
            a = chain(program, d, "sx", [], tally, "simulation")
            if a is not None:
                tally.check("NPATT" not in a, "simulation: written back in the multi-pattern form")
                tally.check(generation_limit(d, "sx") == "1.0000", "simulation, run on its rewrite: 1/d up to %s"
                            % generation_limit(d, "sx"))

        # The multi-pattern form of the simulation: the single-crystal
        # rewrite of case 2 (multi-pattern form) made Cry 4, naming the code
        # alone, with the simulation's block of wavelength and UB matrix.
        d = os.path.join(work, "simulation_multi")
        multi = cj.read(os.path.join(work, "sx"), "sx.pcr")
        single = cj.read(os.path.join(work, "simulation"), "sx.pcr")
        head = "!Nph Dum Ias Nre Cry Opt Aut\n   1   0   0   0   1   0   0\n"
        plot = "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n"
        sx_block = "! Parameters for Single X-tal calculations\n"
        usable = all(x in multi for x in (head, plot, "\nsx.int\n")) and sx_block in single and plot in single
        tally.check(usable, "the rewrites of cases 2 and 4 hold the lines the multi-pattern simulation is made of")
        if usable:
            block = single[single.index(sx_block):single.index(plot)]
            cj.put(d, "sx.pcr", multi.replace(head, head.replace("   1   0   0\n", "   4   0   0\n"))
                   .replace("\nsx.int\n", "\nsx\n").replace(plot, block + plot))
            a = chain(program, d, "sx", [], tally, "simulation, multi-pattern form")
            if a is not None:
                tally.check(data_lines(a) == "sx", "simulation, multi-pattern form: the data-file line %r"
                            % data_lines(a))
    sys.exit(tally.finish())


if __name__ == "__main__":
    main()
