"""Switches that the run forces are written back as the user gave them.

Each case is the example with every code word 0 and one switch changed; it
is run, then run again on its rewrite A, which writes B.  The switch lines
of A are those of the case, and B is identical to A.
- Prf 1 with data given as X, Y, sigma (Ins 10), which the run makes -3;
- Ls3 1 in a job of one phase, which the run clears;
- a phase Npr 0 ("as the pattern"), which the run makes the pattern's;
- NCY 0, which the run makes one cycle;
- a calculation (Job 2) with 30 cycles, which runs one.
And a phase Jtyp 0 in the multi-pattern form (a title without "COMM"), with
Job 1: A has Jtyp 0 on the phase's line of the pattern, so that a later
change of Job reaches the phase.

Usage: oracle_chain_forced_switches.py <folder of the probes>
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
sys.path.insert(0, os.path.dirname(__file__))
from oracle_util import Tally, console_program_checked  # noqa: E402
import chain_jobs as cj  # noqa: E402


def flags(prf=3, ins=0, ls3=0):
    f = cj.FLAG_LINE.split()
    f[9], f[10], f[7] = str(prf), str(ins), str(ls3)
    return "".join("%4s" % v for v in f)


def one_phase(text):
    """The example without its second phase."""
    start = text.index("!-------------------------------------------------------------------------------\n"
                       "!  Data for PHASE number:   2")
    end = text.index("!  2Th1/TOF1")
    text = text[:start] + text[end:]
    return text.replace("\n" + cj.JOB_LINE, "\n" + cj.JOB_LINE[:8] + "   1" + cj.JOB_LINE[12:], 1)


def cases():
    base = cj.example_text()
    out = {}
    out["prf_xy_sigma"] = (base.replace("\n" + cj.FLAG_LINE, "\n" + flags(prf=1, ins=10), 1), cj.xy_sigma_data())
    out["ls3_one_phase"] = (one_phase(base).replace("\n" + cj.FLAG_LINE, "\n" + flags(ls3=1), 1), None)
    out["phase_npr_0"] = (base.replace(cj.SIC_LINE, cj.SIC_LINE[:-8] + "   0   0", 1), None)
    out["ncy_0"] = (base.replace("\n  1  0.10  1.00", "\n  0  0.10  1.00", 1), None)
    out["calculation_30_cycles"] = (base.replace("\n  1  0.10  1.00", "\n 30  0.10  1.00", 1).replace(
        "\n" + cj.JOB_LINE, "\n   2" + cj.JOB_LINE[4:], 1), None)
    for name, (text, _) in out.items():
        assert text != base, name
    return out


def main():
    tally = Tally("chain forced switches")
    program = console_program_checked(tally, sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="dalverin_chain_forced_") as work:
        for name, (text, data) in cases().items():
            d = os.path.join(work, name)
            cj.put(d, "sic_zn.pcr", text)
            cj.put(d, "sic_zn.dat", data or cj.example_data())
            ok, out = cj.run(program, d, "sic_zn")
            tally.check(ok, "%s, first run: %s" % (name, cj.stop_reason(out)))
            if not ok:
                continue
            a = cj.read(d, "sic_zn.pcr")
            tally.check(cj.switch_rows(a) == cj.switch_rows(text), "%s: switches %s written %s" % (
                name, [r for r in cj.switch_rows(text) if r not in cj.switch_rows(a)],
                [r for r in cj.switch_rows(a) if r not in cj.switch_rows(text)]))
            ok, out = cj.run(program, d, "sic_zn")
            tally.check(ok, "%s, run on the rewrite: %s" % (name, cj.stop_reason(out)))
            if ok:
                b = cj.read(d, "sic_zn.pcr")
                tally.check(a == b, "%s: the second rewrite differs from the first:\n%s" % (name, "\n".join(
                    "  A %r\n  B %r" % (x, y) for x, y in zip(a.split("\n"), b.split("\n")) if x != y)))

        # Jtyp in the multi-pattern form.
        d = os.path.join(work, "jtyp")
        text = cj.example_text("Neutron job").replace("\n" + cj.JOB_LINE, "\n   1" + cj.JOB_LINE[4:], 1)
        cj.put(d, "sic_zn.pcr", text)
        cj.put(d, "sic_zn.dat", cj.example_data())
        ok, out = cj.run(program, d, "sic_zn")
        tally.check(ok, "Jtyp: first run: %s" % cj.stop_reason(out))
        if ok:
            rows = [r for k, r in cj.switch_rows(cj.read(d, "sic_zn.pcr")) if k == "!Irf"]
            tally.check(len(rows) == 2 and all(r[2] == "0" for r in rows), "Jtyp: phase lines written %s" % rows)
    sys.exit(tally.finish())


if __name__ == "__main__":
    main()
