"""Runs the example job examples/sic-zn with the console program in a
temporary copy, as the README's first command does in build/example: the
program ends with " => END" and status 0, writes the listing and the summary,
and refines the cells of 3C-SiC and Zn to within 0.01 A of the published
values (SiC a = 4.3596 A; Zn a = 2.6649 A, c = 4.9468 A).

Arguments: the console program dalverin and the folder of the example.
"""
import os
import shutil
import subprocess
import sys
import tempfile

PROGRAM, EXAMPLE = sys.argv[1], sys.argv[2]
EXPECTED = [(4.36, 4.36, 4.36), (2.665, 2.665, 4.947)]  # a, b, c per phase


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
