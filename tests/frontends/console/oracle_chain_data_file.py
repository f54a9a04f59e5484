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
    sys.exit(tally.finish())


if __name__ == "__main__":
    main()
