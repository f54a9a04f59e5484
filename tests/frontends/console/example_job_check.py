"""Runs the example job examples/sic-zn with the console program in a
temporary copy, as the README's first command does in build/example: the
program ends with " => END" and status 0, writes the listing and the summary,
and refines the cells of 3C-SiC and Zn to within 0.01 A of the published
values (SiC a = 4.3596 A; Zn a = 2.6649 A).  The zinc of this sample has a
shorter c than the published 4.9468 A: its 002 and 004 peaks lie near 36.43
and 77.44 degrees, not at 36.29 and 77.04, so c is compared with the value
measured here from the centroids of those two peaks in the data file.

Arguments: the console program dalverin and the folder of the example.
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

PROGRAM, EXAMPLE = sys.argv[1], sys.argv[2]
LAMBDA = 1.54051


def zinc_c(data):
    """c of zinc from the centroids of the upper halves of its 002 and 004
    peaks (free format: a comment line, the range line, then counts)."""
    lines = open(data).read().split("\n")
    start, step, _ = (float(v) for v in lines[1].split())
    y = [float(v) for line in lines[2:] for v in line.split()]
    values = []
    for l, lo, hi in ((2, 36.1, 36.8), (4, 77.1, 77.8)):
        pts = [(start + i * step, v) for i, v in enumerate(y) if lo <= start + i * step <= hi]
        top = max(v for _, v in pts)
        upper = [(x, v) for x, v in pts if v > 0.5 * top]
        x = sum(x * v for x, v in upper) / sum(v for _, v in upper)
        values.append(l * LAMBDA / (2 * math.sin(math.radians(x / 2))))
    return sum(values) / len(values)


EXPECTED = [(4.36, 4.36, 4.36), (2.665, 2.665, zinc_c(os.path.join(EXAMPLE, "sic_zn.dat")))]  # a, b, c


def cells(summary):
    """The a, b, c of the last cell block of each phase in the summary."""
    lines = open(summary).read().split("\n")
    blocks = []
    for i, line in enumerate(lines):
        if line.startswith(" => Cell parameters      :"):
            blocks.append([float(lines[i + k][27:37]) for k in (1, 2, 3)])
    return blocks[-len(EXPECTED):]


with tempfile.TemporaryDirectory(prefix="dalverin_example_") as d:
    for name in ("sic_zn.pcr", "sic_zn.dat"):
        shutil.copy(os.path.join(EXAMPLE, name), d)
    p = subprocess.run([PROGRAM, "sic_zn"], input="", capture_output=True, text=True, cwd=d, timeout=300)
    failures = []
    out = p.stdout.rstrip("\n").split("\n")
    if p.returncode != 0 or out[-1] != " => END":
        failures.append(f"status {p.returncode}, last lines {out[-5:]}, stderr {p.stderr[-500:]}")
    for name in ("sic_zn.out", "sic_zn.sum"):
        if not os.path.exists(os.path.join(d, name)):
            failures.append(f"{name} not written")
    if not failures:
        found = cells(os.path.join(d, "sic_zn.sum"))
        if len(found) != len(EXPECTED):
            failures.append(f"cell blocks: {found}")
        for got, want in zip(found, EXPECTED):
            if any(abs(g - w) > 0.01 for g, w in zip(got, want)):
                failures.append(f"cell {got} not within 0.01 A of {want}")
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)
