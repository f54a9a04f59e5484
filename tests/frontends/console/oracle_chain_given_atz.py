"""An ATZ given in the PCR file is the one the program uses and writes back.

The example with every code word 0 and the ATZ of its SiC phase given as
150 (the program works out 160.41 from the atoms): the listing says the
given value is used, and the rewritten PCR file carries 150.000, as does the
rewrite of the run on it.  Given as 0, the worked-out value is written back.

Usage: oracle_chain_given_atz.py <folder of the probes>
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
sys.path.insert(0, os.path.dirname(__file__))
from oracle_util import Tally, console_program_checked  # noqa: E402
import chain_jobs as cj  # noqa: E402


def sic_atz(text):
    lines = text.split("\n")
    i = [k for k, l in enumerate(lines) if l.startswith("!Nat Dis")][0]
    return float(lines[i + 1].split()[11])


def main():
    tally = Tally("chain given ATZ")
    program = console_program_checked(tally, sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="dalverin_chain_atz_") as work:
        for given, expected in ((150.0, 150.0), (0.0, None)):
            d = os.path.join(work, "atz_%d" % given)
            line = cj.SIC_LINE.replace("       0.000", "%12.3f" % given, 1)
            cj.put(d, "sic_zn.pcr", cj.example_text().replace(cj.SIC_LINE, line, 1))
            cj.put(d, "sic_zn.dat", cj.example_data())
            written = []
            for k in range(2):
                ok, out = cj.run(program, d, "sic_zn")
                tally.check(ok, "ATZ %s, run %d: %s" % (given, k + 1, cj.stop_reason(out)))
                if not ok:
                    break
                written.append(sic_atz(cj.read(d, "sic_zn.pcr")))
                listing = cj.read(d, "sic_zn.out")
                if k == 0 and expected is not None:
                    tally.check("The value of ATZ given in the input PCR file will be used" in listing,
                                "ATZ %s: the listing says the given value is used" % given)
            print("ATZ given %s: written %s" % (given, written))
            if len(written) == 2:
                if expected is not None:
                    tally.check(written == [expected, expected], "ATZ %s: written %s" % (given, written))
                else:
                    # SiC: 4 Si + 4 C in the cell, 4 x (28.0855 + 12.011) = 160.38.
                    tally.check(abs(written[0] - 160.38) < 0.1 and written[1] == written[0],
                                "ATZ worked out: written %s" % written)
    sys.exit(tally.finish())


if __name__ == "__main__":
    main()
