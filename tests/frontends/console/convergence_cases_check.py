"""Jobs that must end where they should, each run by the console program in a
temporary copy.

Special position: the example job examples/sic-zn with a refinement code on
z of Zn (13 parameters), which its site 2c of P 63/m m c fixes at 1/4, in a
job numbered by hand (Aut 0).  The program says once that it fixed z, naming
the atom and the coordinate, refines the other 12 parameters, and ends as
the example does: the PCR file it writes back is the example's own written
file, line for line (but for the line that names the files), with z = 1/4.

A width below 1e-4: a rutile neutron pattern calculated by the program
over its 110 peak with a Gaussian width of W = 2.7685E-5 (U = V = 0) and
Poisson counts drawn from it (numpy, fixed seed), refined from W = 3.2E-5
with the scale and the background.  The run converges with W below 1e-4,
and the run on the PCR file it wrote back starts at the chi2 the first run
ended with, to the four digits the listing prints (an F10.6 field holding
W as 0.000028 made it start at 1.246 where the run ended at 0.9703).

A linear fit: the 90-degree time-of-flight bank of a corundum, fluorite
and zincite sample (tof_background_terms/, point weights spanning about
1e5) with its three scales fixed and only the six terms of its background
polynomial refined.  The problem is linear: the minimum is the weighted
least-squares fit of the six columns (1, x, ..., x^5 with x = t / Bkpos - 1)
to the observed counts less the peaks, which numpy's lstsq gives in double
precision (the peaks are the calculated profile less the background, in the
".prf" the run writes; they do not depend on the background).  One step
must reach it: the chi2 of cycle 2 equals the fit's to three digits (the
sums of the normal matrix in single precision once took it from 82.2 to
2890).  The same bank with the twelve terms of the widest polynomial
(1, x, ..., x^8, 1/t, 1/t^2, 1/t^3 over 2000 to 24000 microseconds): its
normal matrix, every column scaled to a unit diagonal, has a condition
number of about 1e11, so the columns go to lstsq scaled to unit length.
One step reaches the fit's chi2, the second cycle converges, and every
refined term equals the fit's within a hundredth of its standard
deviation (the matrix summed from single-precision products stopped 0.015
above the minimum, and the cycles after it wandered off to chi2 107).

Arguments: the console program dalverin and the folder of the examples.
"""
import re
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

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


def replace_once(text, old, new):
    assert text.count(old) == 1, old
    return text.replace(old, new)


def chi2_lines(listing):
    """The chi2 over all points of each cycle, as the listing prints it
    (four digits; each cycle prints it for all points, then for the points
    with Bragg contributions)."""
    return [float(v) for v in re.findall(r"Conventional Rietveld Rp,Rwp,Re and Chi2:\s+\S+\s+\S+\s+\S+\s+(\S+)",
                                         listing)][0::2]


def narrow_width(tally, work):
    truth_dir, job_dir = os.path.join(work, "truth"), os.path.join(work, "narrow")
    os.mkdir(truth_dir)
    os.mkdir(job_dir)
    truth = read(os.path.join(EXAMPLES, "rutile-neutron", "rutile_truth.pcr"))
    truth = replace_once(truth, "     10.0000   0.100000   150.0000", "     27.5000   0.001000    29.5000")
    truth = replace_once(truth, "  0.20000  -0.30000   0.20000   0.00000", "  0.00000   0.00000   0.0000276850   0.00000")
    truth = replace_once(truth, " 15.00000   0.20000", " 500.00000   0.20000")
    with open(os.path.join(truth_dir, "truth.pcr"), "w") as f:
        f.write(truth)
    p = run(truth_dir, "truth")
    tally.check(p.returncode == 0, "narrow width: the truth job failed")
    rows = [line.rstrip("\n").split("\t") for line in open(os.path.join(truth_dir, "truth.prf"))]
    head = next(k for k, r in enumerate(rows) if r[0].strip() == "2Theta")
    points = [r for r in rows[head + 1:] if len(r) >= 5 and r[1].strip()]
    y = np.random.default_rng(150).poisson(np.array([float(r[2]) for r in points]))
    with open(os.path.join(job_dir, "w.dat"), "w") as f:
        f.write("rutile 110, W = 2.7685E-5\n%.4f 0.001 %.4f\n" % (float(points[0][0]), float(points[-1][0])))
        for i in range(0, len(y), 10):
            f.write(" ".join("%d" % c for c in y[i:i + 10]) + "\n")

    job = replace_once(truth, "\n   3   5   1   0", "\n   1   5   1   0")
    job = replace_once(job, "\n   0   0   1   0   0   0   0   0   0   3   0", "\n   0   0   1   0   1   0   0   0   0   3   0")
    job = replace_once(job, "\n  1  0.10", "\n 20  0.10")
    job = replace_once(job, "      0    !Number", "      3    !Number")
    job = replace_once(job, "  150.000 -20.000   0.000   0.000   0.000   0.000\n     0.00",
                       "  145.000 -20.000   0.000   0.000   0.000   0.000\n    31.00")
    job = replace_once(job, " 500.00000   0.20000   0.00000   0.00000   0.00000   0.00000       0\n     0.00",
                       " 480.00000   0.20000   0.00000   0.00000   0.00000   0.00000       0\n    11.00")
    job = replace_once(job, "0.0000276850   0.00000   0.00000   0.00000   0.00000    0\n     0.00      0.00     0.00",
                       "0.0000320000   0.00000   0.00000   0.00000   0.00000    0\n     0.00      0.00    21.00")
    with open(os.path.join(job_dir, "w.pcr"), "w") as f:
        f.write(job)
    first = run(job_dir, "w")
    ended = chi2_lines(read(os.path.join(job_dir, "w.out")))
    tally.check(first.returncode == 0 and "Convergence reached" in first.stdout, "narrow width: no convergence")
    written = read(os.path.join(job_dir, "w.pcr")).splitlines()
    at = [i for i, l in enumerate(written) if l.startswith("!       U ")]
    w = float(written[at[0] + 1].split()[2]) if len(at) == 1 else None
    tally.check(w is not None and 0.0 < w < 1.0e-4, "narrow width: W = %s" % w)
    second = run(job_dir, "w")
    started = chi2_lines(read(os.path.join(job_dir, "w.out")))
    tally.check(second.returncode == 0 and bool(ended) and bool(started) and started[0] == ended[-1],
                "narrow width: the run ended at chi2 %s, the rerun started at %s" % (ended[-1:], started[:1]))


def background_terms(tally, work, name, terms):
    """Refines the background terms of the fixture's bank (only those), and
    compares the cycles with numpy's weighted least-squares fit of the same
    terms to the counts less the peaks."""
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tof_background_terms")
    d = os.path.join(work, name)
    os.mkdir(d)
    shutil.copy(os.path.join(here, "bank3.dat"), os.path.join(d, "bank3.dat"))
    text = read(os.path.join(here, "bkg6.pcr"))
    if terms == 12:
        text = replace_once(text, "\n  -1   9   0   0", "\n  -1   9  -3   0")
        text = replace_once(text, "  11.0 21.0 31.0 41.0 51.0 61.0\n",
                            "  11.0 21.0 31.0 41.0 51.0 61.0\n  0 0 0 0 0 0\n  71.0 81.0 91.0 101.0 111.0 121.0\n")
        text = replace_once(text, "      6    !Number", "     12    !Number")
    with open(os.path.join(d, name + ".pcr"), "w") as f:
        f.write(text)
    p = run(d, name, "bank3.dat")
    tally.check(p.returncode == 0, "%s: status %d" % (name, p.returncode))
    listing = read(os.path.join(d, name + ".out"))
    cycles = chi2_lines(listing)
    rows = [line.rstrip("\n").split("\t") for line in open(os.path.join(d, name + ".prf"))]
    head = next(k for k, r in enumerate(rows) if r[0].strip() == "T.O.F.")
    points = [r for r in rows[head + 1:] if len(r) >= 5 and r[1].strip()]
    t = np.array([float(r[0]) for r in points])
    data = np.loadtxt(os.path.join(d, "bank3.dat"), skiprows=6)
    tally.check(len(data) == len(t) and np.allclose(data[:, 0], t) and
                np.allclose([float(r[1]) for r in points], data[:, 1], atol=0.006), "%s: the points of the .prf" % name)
    # The .prf column of the background is drawn a quarter of its lowest
    # value down: the peaks are the calculated profile less the background.
    shown = np.array([float(r[4]) for r in points])
    peaks = np.array([float(r[2]) for r in points]) - (shown + shown.min() / 3.0)
    y, w = data[:, 1], 1.0 / data[:, 2]
    x = t / 12000.0 - 1.0
    columns = np.vstack([x ** k for k in range(min(terms, 9))] +
                        ([1.0 / t, 1.0 / t ** 2, 1.0 / t ** 3] if terms == 12 else [])).T
    scaled = columns * w[:, None]
    unit = 1.0 / np.sqrt((scaled ** 2).sum(axis=0))
    c, *_ = np.linalg.lstsq(scaled * unit, (y - peaks) * w, rcond=None)
    c *= unit
    fit = float((((y - peaks - columns @ c) * w) ** 2).sum() / (len(t) - terms))
    half_unit = 0.5 * 10.0 ** (np.floor(np.log10(fit)) - 2)
    tally.check(len(cycles) >= 2 and abs(cycles[1] - fit) <= half_unit,
                "%s: chi2 of the cycles %s, the least-squares fit %.4f" % (name, cycles, fit))
    if terms == 12:
        tally.check("Convergence reached at this CYCLE !!!!: CYCLE No.       2" in p.stdout,
                    "%s: no convergence at cycle 2" % name)
        refined = re.findall(r"Parameter number +\d+ : Bck_(\d+)_pat1 +(\S+) *\( \+/- +(\S+) *\)", listing)
        values = {int(k): (float(v), float(e)) for k, v, e in refined}
        tally.check(sorted(values) == list(range(12)), "%s: the refined terms %s" % (name, refined))
        for k in sorted(values):
            v, e = values[k]
            tally.check(abs(v - c[k]) <= 0.01 * e, "%s: Bck_%d %.8g (+/- %.3g), the fit's %.8g" % (name, k, v, e, c[k]))


def main():
    tally = Tally("convergence cases")
    with tempfile.TemporaryDirectory(prefix="convergence_cases_%d_" % os.getpid()) as work:
        special_position(tally, work)
        narrow_width(tally, work)
        background_terms(tally, work, "bkg6", 6)
        background_terms(tally, work, "bkg12", 12)
    sys.exit(tally.finish())


if __name__ == "__main__":
    main()
