"""Profile matching chained through its reflection list.

The example with its first phase in profile matching (Jbt 2, Irf 0) and
every code word 0.  Run once with three cycles, its cycles give chi2 c1, c2,
c3 (the intensities of the reflections are worked out anew at each cycle).
Run with one cycle, the program writes the PCR file back with Irf 2 and the
phase's reflection list "sic_zn1.hkl"; run again on that file, and again,
each run starts from the intensities the run before it ended with: the
chi2 of the three runs are c1, c2 and c3 within 1 %, and every run writes its
values back into the PCR file (none of them is diverted to a ".new" file).

Usage: oracle_chain_profile_matching.py <folder of the probes>
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
sys.path.insert(0, os.path.dirname(__file__))
from oracle_util import Tally, console_program  # noqa: E402
import chain_jobs as cj  # noqa: E402


def job(ncy):
    text = cj.example_text()
    pm = cj.SIC_LINE.replace("1.0   0   0", "1.0   2   0", 1)
    assert pm != cj.SIC_LINE and text.count(cj.SIC_LINE) == 1
    return text.replace(cj.SIC_LINE, pm).replace("\n  1  0.10  1.00", "\n%3d  0.10  1.00" % ncy, 1)


def main():
    tally = Tally("chain profile matching")
    program = console_program(sys.argv[1])
    tally.check(program is not None, "the console program was found")
    if program is None:
        sys.exit(tally.finish())
    with tempfile.TemporaryDirectory(prefix="dalverin_chain_pm_") as work:
        one = os.path.join(work, "one")
        cj.put(one, "sic_zn.pcr", job(3))
        cj.put(one, "sic_zn.dat", cj.example_data())
        ok, out = cj.run(program, one, "sic_zn")
        tally.check(ok, "three cycles in one run: %s" % cj.stop_reason(out))
        cycles = cj.cycle_chi2(one, "sic_zn") if ok else []
        tally.check(len(cycles) == 3, "three cycles listed: %s" % cycles)

        chain = os.path.join(work, "chain")
        cj.put(chain, "sic_zn.pcr", job(1))
        cj.put(chain, "sic_zn.dat", cj.example_data())
        runs = []
        for k in range(3):
            ok, out = cj.run(program, chain, "sic_zn")
            tally.check(ok, "chained run %d: %s" % (k + 1, cj.stop_reason(out)))
            if not ok:
                break
            tally.check(not os.path.exists(os.path.join(chain, "sic_zn.new")),
                        "chained run %d diverted its values to sic_zn.new" % (k + 1))
            runs.append(cj.cycle_chi2(chain, "sic_zn"))
            if k == 0:
                phase = [r for k, r in cj.switch_rows(cj.read(chain, "sic_zn.pcr")) if k == "!Nat"][0]
                tally.check(phase[6:8] == ["2", "2"], "the rewrite reads the reflection list (Irf 2): %s" % phase)
        print("one run: %s; chained runs: %s" % (cycles, runs))
        if len(cycles) == 3 and len(runs) == 3:
            for k in range(3):
                c = runs[k][0] if runs[k] else None
                tally.check(c is not None and abs(c - cycles[k]) <= 0.01 * cycles[k],
                            "chained run %d: chi2 %s, the run of three cycles %s at its cycle %d"
                            % (k + 1, c, cycles[k], k + 1))
    sys.exit(tally.finish())


if __name__ == "__main__":
    main()
