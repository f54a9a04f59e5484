"""Extinction refined from 0 on a small single crystal (the pyrite example,
79 reflections): a closed loop.

The data: the calculated F squared of pyrite with isotropic extinction
(model 1, Ext1 = 0.3, so that the strongest reflection keeps 46 % of its
intensity), with normal errors from a fixed seed.  Refined with the scale,
x(S) and both B:
  - model 1 from Ext1 = 0 ends at the truth within 3 sigma;
  - models 2 and 3 (mosaic, Gaussian and Lorentzian; the intensity file
    asks for the Becker-Coppens coefficients of the model) from Ext1 = 0
    converge, and to the same Ext1 as from a start of 0.002 (within a tenth
    of its sigma), with an Ext1 above 0;
  - model 2 with Ext1 fixed there and Ext2 refined from 0 converges too.
Before, models 2 and 3 stopped at cycle 1 with a singular matrix that named
the scale: their Ext1 and Ext2 derivatives divided 0 by 0 at 0.

Usage: oracle_extinction_from_zero.py <folder of the probes>
"""
import math
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, console_program_checked  # noqa: E402

TALLY = Tally("oracle_extinction_from_zero")
check = TALLY.check
PROGRAM = console_program_checked(TALLY, sys.argv[1])
EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "examples", "pyrite-crystal")
EXT_LINE = "  0.0 0.0 0.0 0.0 0.0 0.0 0.0  0\n  0.0 0.0 0.0 0.0 0.0 0.0 0.0\n"
TRUTH_EXT1 = 0.3


def read(name):
    with open(os.path.join(EXAMPLE, name)) as f:
        return f.read()


def run(work, code, text):
    with open(os.path.join(work, code + ".pcr"), "w") as f:
        f.write(text)
    p = subprocess.run([PROGRAM, code], input="", capture_output=True, text=True, cwd=work, timeout=300)
    listing = open(os.path.join(work, code + ".out")).read() if os.path.exists(os.path.join(work, code + ".out")) else ""
    return p, listing


def truth_intensities(work):
    text = read("pyrite_truth.pcr")
    assert EXT_LINE in text
    text = text.replace(EXT_LINE, "  %g 0.0 0.0 0.0 0.0 0.0 0.0  1\n  0.0 0.0 0.0 0.0 0.0 0.0 0.0\n" % TRUTH_EXT1)
    p, listing = run(work, "truth", text)
    check(p.returncode == 0, "the truth job ran: " + p.stdout[-400:])
    lines = listing.split("\n")
    head = next(k for k, line in enumerate(lines) if line.split()[:6] == ["h", "k", "l", "ivk", "cod", "F2obs"])
    rows = []
    for line in lines[head + 1:]:
        words = line.split()
        if len(words) < 7:
            break
        rows.append((int(words[0]), int(words[1]), int(words[2]), float(words[6]), float(words[9])))
    check(min(r[4] for r in rows) < 0.5, "the truth has strong extinction")
    return rows


def write_data(work, rows, switch):
    rng = np.random.default_rng(150)
    with open(os.path.join(work, "pyr.int"), "w") as f:
        f.write("Pyrite with extinction\n(3i4,2f13.4,i3)\n 0.71073   0   0  0.0  0.0   0   %d\n" % switch)
        for h, k, l, f2, _ in rows:
            sigma = math.sqrt(f2 + (0.02 * f2) ** 2) + 1.0
            f.write("%4d%4d%4d%13.4f%13.4f%3d\n" % (h, k, l, f2 + rng.normal(0.0, sigma), sigma, 1))


def refine(work, model, ext1, ext2, codes, n):
    text = read("pyrite.pcr")
    assert EXT_LINE in text
    text = text.replace(EXT_LINE, "  %g %g 0.0 0.0 0.0 0.0 0.0  %d\n  %s 0.0 0.0 0.0 0.0 0.0\n" % (ext1, ext2, model, codes))
    text = text.replace("      4    !Number", "%7d    !Number" % n)
    p, listing = run(work, "pyr", text)
    what = "model %d from Ext1 %g Ext2 %g" % (model, ext1, ext2)
    check(p.returncode == 0 and "Convergence reached" in p.stdout,
          "%s: no convergence: %s" % (what, p.stdout[-500:]))
    found = {}
    for name in ("Ext1", "Ext2"):
        m = re.findall(r"Parameter number\s+\d+ :\s+%s\s+([-+.\dE]+)\s*\( \+/-\s+(\S+)\s+\)" % name, listing)
        if m:
            found[name] = (float(m[-1][0]), float(m[-1][1]))
    print(what, found)
    return found


def main():
    with tempfile.TemporaryDirectory(prefix="ext_from_zero_%d_" % os.getpid()) as work:
        rows = truth_intensities(work)
        write_data(work, rows, 0)
        got = refine(work, 1, 0.0, 0.0, "51.0 0.0", 5)
        check("Ext1" in got and abs(got["Ext1"][0] - TRUTH_EXT1) <= 3.0 * got["Ext1"][1],
              "model 1 from 0: Ext1 %s, truth %g" % (got.get("Ext1"), TRUTH_EXT1))
        for model in (2, 3):
            write_data(work, rows, model - 1)
            a = refine(work, model, 0.0, 0.5, "51.0 0.0", 5)
            b = refine(work, model, 0.002, 0.5, "51.0 0.0", 5)
            check("Ext1" in a and "Ext1" in b and a["Ext1"][0] > 0.0 and
                  abs(a["Ext1"][0] - b["Ext1"][0]) <= 0.1 * a["Ext1"][1],
                  "model %d: Ext1 %s from 0, %s from 0.002" % (model, a.get("Ext1"), b.get("Ext1")))
            if model == 2 and "Ext1" in a:
                c = refine(work, 2, a["Ext1"][0], 0.0, "0.0 51.0", 5)
                check("Ext2" in c and c["Ext2"][0] > 0.0, "model 2: Ext2 from 0: %s" % (c.get("Ext2"),))
    sys.exit(TALLY.finish())


main()
