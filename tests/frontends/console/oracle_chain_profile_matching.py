"""Profile matching chained through its reflection list.

The example with its first phase in profile matching (Jbt 2, Irf 0) and
every code word 0.  Run once with three cycles, its cycles give chi2 c1, c2,
c3 (the intensities of the reflections are worked out anew at each cycle).
Run with one cycle, the program writes the PCR file back with Irf 2 and the
phase's reflection list "sic_zn1.hkl"; run again on that file, and again,
each run starts from the intensities the run before it ended with: the
chi2 of the three runs are c1, c2 and c3 within 0.5 % (the digits the
listing gives), and every run writes its values back into the PCR file
(none of them is diverted to a ".new" file).

The same holds for a phase with a propagation vector that is not equivalent
to its opposite (Nvk -1, k = (1/3, 0, 0)), whose satellites are generated
with the effective moment (the intensity factor of each entry holds the
count of vectors), matched as intensities (Jbt 2) or as magnetic
amplitudes (Jbt -2, the list holding |F| whose square is read back).  The
vector alone (indices 0 0 0) lies below the pattern, its tail reaching it:
the list keeps it for the next run.

Usage: oracle_chain_profile_matching.py <folder of the probes>
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
sys.path.insert(0, os.path.dirname(__file__))
from oracle_util import Tally, console_program_checked  # noqa: E402
import chain_jobs as cj  # noqa: E402

# The Pref/Asy lines of the first phase, after which its vector is given.
ASYMMETRY = ("!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n"
             "  0.00000   0.00000   0.00000   0.00000   0.00000   0.00000\n"
             "     0.00      0.00      0.00      0.00      0.00      0.00\n")

# name, Jbt of the first phase, its vector (None: no vector), data thinned by.
CASES = [("plain", 2, None, 1),
         ("vector, intensities", 2, "0.3333333 0.0 0.0", 4),
         ("vector, magnetic amplitudes", -2, "0.3333333 0.0 0.0", 4)]


def job(ncy, jbt=2, vector=None):
    text = cj.example_text()
    pm = cj.SIC_LINE.replace("1.0   0   0", "1.0%4d   0" % jbt, 1)
    if vector is not None:
        pm = pm.replace("   0   5   0", "  -1   5   0", 1)
    assert pm != cj.SIC_LINE and text.count(cj.SIC_LINE) == 1
    text = text.replace(cj.SIC_LINE, pm).replace("\n  1  0.10  1.00", "\n%3d  0.10  1.00" % ncy, 1)
    if vector is not None:
        assert text.count("\nSiC 3C\n") == 1 and ASYMMETRY in text
        text = text.replace("\nSiC 3C\n", "\nSiC 3C\nCOMMANDS\nEFF_MOMENT\nEND COMMANDS\n", 1)
        text = text.replace(ASYMMETRY, ASYMMETRY + "! Propagation vectors:\n  %s   Propagation Vector  1\n"
                            "  0.0 0.0 0.0\n" % vector, 1)
    return text


def chain_case(tally, program, work, name, jbt, vector, thin):
    one = os.path.join(work, "one")
    cj.fresh(one)
    cj.put(one, "sic_zn.pcr", job(3, jbt, vector))
    cj.put(one, "sic_zn.dat", cj.example_data(thin))
    ok, out = cj.run(program, one, "sic_zn")
    tally.check(ok, "%s: three cycles in one run: %s" % (name, cj.stop_reason(out)))
    cycles = cj.cycle_chi2(one, "sic_zn") if ok else []
    tally.check(len(cycles) == 3, "%s: three cycles listed: %s" % (name, cycles))

    chain = os.path.join(work, "chain")
    cj.fresh(chain)
    cj.put(chain, "sic_zn.pcr", job(1, jbt, vector))
    cj.put(chain, "sic_zn.dat", cj.example_data(thin))
    runs = []
    for k in range(3):
        ok, out = cj.run(program, chain, "sic_zn")
        tally.check(ok, "%s: chained run %d: %s" % (name, k + 1, cj.stop_reason(out)))
        if not ok:
            break
        tally.check(not os.path.exists(os.path.join(chain, "sic_zn.new")),
                    "%s: chained run %d diverted its values to sic_zn.new" % (name, k + 1))
        runs.append(cj.cycle_chi2(chain, "sic_zn"))
        if k == 0:
            phase = [r for k, r in cj.switch_rows(cj.read(chain, "sic_zn.pcr")) if k == "!Nat"][0]
            tally.check(phase[6:8] == [str(jbt), "2"],
                        "%s: the rewrite reads the reflection list (Irf 2): %s" % (name, phase))
            if vector is not None:
                tally.check(phase[11] == "-1", "%s: the rewrite keeps Nvk -1: %s" % (name, phase))
    print("%s: one run: %s; chained runs: %s" % (name, cycles, runs))
    if len(cycles) == 3 and len(runs) == 3:
        for k in range(3):
            c = runs[k][0] if runs[k] else None
            tally.check(c is not None and abs(c - cycles[k]) <= 0.005 * cycles[k],
                        "%s: chained run %d: chi2 %s, the run of three cycles %s at its cycle %d"
                        % (name, k + 1, c, cycles[k], k + 1))


def main():
    tally = Tally("chain profile matching")
    program = console_program_checked(tally, sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="dalverin_chain_pm_") as work:
        for name, jbt, vector, thin in CASES:
            chain_case(tally, program, work, name, jbt, vector, thin)
    sys.exit(tally.finish())


if __name__ == "__main__":
    main()
