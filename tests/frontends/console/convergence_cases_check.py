"""Jobs that must end where they should, each run by the console program in a
temporary copy.

Special position: the example job examples/sic-zn with a refinement code on
z of Zn (13 parameters), which its site 2c of P 63/m m c fixes at 1/4, in a
job numbered by hand (Aut 0).  The program says once that it fixed z, naming
the atom and the coordinate, refines the other 12 parameters, and ends as
the example does: the PCR file it writes back is the example's own written
file, line for line (but for the line that names the files), with z = 1/4.

Arguments: the console program dalverin and the folder of the examples.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally  # noqa: E402

PROGRAM, EXAMPLES = os.path.abspath(sys.argv[1]), sys.argv[2]


def run(folder, *args):
    return subprocess.run([PROGRAM, *args], input="", capture_output=True, text=True, cwd=folder, timeout=600)


def read(path):
    with open(path) as f:
        return f.read()


def special_position(tally, work):
    plain, coded = os.path.join(work, "plain"), os.path.join(work, "coded")
    for d in (plain, coded):
        os.mkdir(d)
        shutil.copy(os.path.join(EXAMPLES, "sic-zn", "sic_zn.dat"), os.path.join(d, "spzn.dat"))
    text = read(os.path.join(EXAMPLES, "sic-zn", "sic_zn.pcr"))
    with open(os.path.join(plain, "spzn.pcr"), "w") as f:
        f.write(text)
    zn_codes = "                  0.00     0.00     0.00     0.00      0.00\n!-------> Profile Parameters for Pattern #  1\n!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n  0.00800"
    tally.check(text.count(zn_codes) == 1 and text.count("     12    !Number of refined parameters") == 1,
                "the example's code lines are not where they were")
    coded_text = text.replace(zn_codes, zn_codes.replace("     0.00     0.00     0.00      0.00\n!", "     0.00   131.00     0.00      0.00\n!", 1))
    coded_text = coded_text.replace("     12    !Number of refined parameters", "     13    !Number of refined parameters")
    with open(os.path.join(coded, "spzn.pcr"), "w") as f:
        f.write(coded_text)

    p_plain, p_coded = run(plain, "spzn"), run(coded, "spzn")
    said = " => Atom Zn: its site fixes z, the code 131.00 of z is set to 0.00"
    tally.check(p_coded.returncode == 0, "special position: status %d" % p_coded.returncode)
    tally.check(p_coded.stdout.count(said) == 1, "special position: not said once: " + p_coded.stdout[:1500])
    tally.check(read(os.path.join(coded, "spzn.out")).count(said) == 1, "special position: not in the listing")
    tally.check("Convergence reached" in p_coded.stdout, "special position: no convergence")
    written = [l for l in read(os.path.join(coded, "spzn.pcr")).splitlines() if not l.startswith("! Files")]
    example = [l for l in read(os.path.join(plain, "spzn.pcr")).splitlines() if not l.startswith("! Files")]
    tally.check(written == example, "special position: the written file is not the example's:\n" +
                "\n".join(a + "\n" + b for a, b in zip(written, example) if a != b))
    zn = [l for l in written if l.startswith("Zn     ZN")]
    tally.check(len(zn) == 1 and zn[0].split()[4] == "0.25000", "special position: Zn line %s" % zn)


def main():
    tally = Tally("convergence cases")
    with tempfile.TemporaryDirectory(prefix="convergence_cases_%d_" % os.getpid()) as work:
        special_position(tally, work)
    sys.exit(tally.finish())


if __name__ == "__main__":
    main()
