#!/usr/bin/env python3
"""Makes the data file of an example job from its calculated pattern.

The program calculates the pattern of the example's truth job (a job of
Job 2 or 3, or -3 for time of flight, that writes a tab-separated .prf with
Prf 3); this script takes the calculated column, draws Poisson counts from
it with numpy's generator seeded with the given seed, and writes them in the
free format (Ins 0): a comment line, the limits line "start step end" and
the counts, ten to a line.  The same program, truth job and seed give the
same file.

Usage: make_example_data.py DALVERIN TRUTH.pcr OUTPUT.dat SEED [OLD NEW ...]
The optional OLD NEW pairs replace texts of the truth job before it runs
(a cell line, for the members of a series).

A single-crystal truth job (Cry 4) lists its calculated F squared in its
listing: the script takes them from there and writes an integrated-intensity
file (F squared and sigma, "(3i4,2f13.4,i3)"), each value drawn from a normal
distribution about the calculated one with the sigma of counting statistics
plus 2 % of the value.
"""
import contextlib
import math
import os
import subprocess
import sys
import tempfile

import numpy as np


@contextlib.contextmanager
def truth_run(program, text):
    """Runs the job text as truth.pcr in a temporary folder, which it gives."""
    with tempfile.TemporaryDirectory(prefix="dalverin_truth_") as d:
        with open(os.path.join(d, "truth.pcr"), "w") as f:
            f.write(text)
        p = subprocess.run([program, "truth"], input="", capture_output=True, text=True, cwd=d, timeout=600)
        if p.returncode != 0:
            sys.exit("the truth job failed:\n" + p.stdout[-2000:] + p.stderr[-2000:])
        yield d


def calculated_pattern(program, text):
    """(abscissae, calculated counts) of the job text, from its .prf."""
    with truth_run(program, text) as d:
        rows = [line.rstrip("\n").split("\t") for line in open(os.path.join(d, "truth.prf"))]
    head = next(k for k, r in enumerate(rows) if r[0].strip() in ("2Theta", "T.O.F.", "Energy"))
    points = [r for r in rows[head + 1:] if len(r) >= 5 and r[1].strip()]
    # The intensities of the file are divided by a power of ten when the
    # largest reaches a million: the truth jobs stay below that.
    x = np.array([float(r[0]) for r in points])
    y = np.array([float(r[2]) for r in points])
    if y.max() >= 1.0e6:
        sys.exit("the calculated pattern reaches %g counts: make its scale smaller" % y.max())
    return x, y


def calculated_intensities(program, text):
    """(h, k, l, F squared) of the single-crystal job text, from the
    reflection table of its listing."""
    with truth_run(program, text) as d:
        lines = open(os.path.join(d, "truth.out")).read().split("\n")
    head = next(k for k, line in enumerate(lines) if line.split()[:6] == ["h", "k", "l", "ivk", "cod", "F2obs"])
    rows = []
    for line in lines[head + 1:]:
        words = line.split()
        if len(words) < 7:
            break
        rows.append((int(words[0]), int(words[1]), int(words[2]), float(words[6])))
    return rows


def write_intensities(program, text, output, seed, lambda_):
    rows = calculated_intensities(program, text)
    rng = np.random.default_rng(seed)
    title = text.split("\n", 1)[0]
    title = title[4:].strip() if title.startswith("COMM") else title.strip()
    with open(output, "w") as f:
        f.write("%s; normal errors, seed %d\n(3i4,2f13.4,i3)\n%8.5f   0   0\n" % (title, seed, lambda_))
        for h, k, l, f2 in rows:
            sigma = math.sqrt(f2 + (0.02 * f2) ** 2) + 1.0
            f.write("%4d%4d%4d%13.4f%13.4f%3d\n" % (h, k, l, f2 + rng.normal(0.0, sigma), sigma, 1))
    print("%s: %d reflections" % (output, len(rows)))


def main():
    program, truth, output, seed = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
    with open(truth) as f:
        text = f.read()
    pairs = sys.argv[5:]
    for old, new in zip(pairs[::2], pairs[1::2]):
        if old not in text:
            sys.exit("%r is not in %s" % (old, truth))
        text = text.replace(old, new, 1)
    words = [line.split() for line in text.split("\n")]
    job = next(words[k + 1] for k, w in enumerate(words) if w[:2] == ["!Job", "Npr"])
    if job[14] == "4":
        lambda_ = next(float(words[k + 1][0]) for k, w in enumerate(words) if w[:2] == ["!", "Lambda"])
        write_intensities(program, text, output, seed, lambda_)
        return
    x, y = calculated_pattern(program, text)
    counts = np.random.default_rng(seed).poisson(np.maximum(y, 0.0))
    step = (x[-1] - x[0]) / (len(x) - 1)
    title = text.split("\n", 1)[0]
    title = title[4:].strip() if title.startswith("COMM") else title.strip()
    rows = ["".join("%8d" % v for v in counts[i:i + 10]) for i in range(0, len(counts), 10)]
    with open(output, "w") as f:
        f.write("%s; Poisson counts, seed %d\n" % (title, seed))
        f.write("%12.4f %10.5f %12.4f\n" % (x[0], step, x[-1]))
        f.write("\n".join(rows) + "\n")
    print("%s: %d points, largest count %d" % (output, len(counts), counts.max()))


if __name__ == "__main__":
    main()
