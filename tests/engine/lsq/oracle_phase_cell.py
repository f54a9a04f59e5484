"""Compares the cell volume of the per-cycle cell update with cctbx.

A table of cells of every crystal family, from cubic to triclinic with
obtuse and acute angles, goes to probe_phase_cell as reciprocal metrics;
the direct cell the probe recovers and the volume it stores are compared
with cctbx's unit_cell (cell values 2e-5 absolute for edges, 1e-3 degrees
for angles; volume 1e-6 relative).
Usage: oracle_phase_cell.py <folder of the probes>
"""

import os
import sys

from cctbx import uctbx

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

CELLS = [
    (5.64021, 5.64021, 5.64021, 90, 90, 90),
    (3.0, 3.0, 5.0, 90, 90, 120),
    (4.9134, 4.9134, 5.4052, 90, 90, 120),
    (5.0, 6.0, 7.0, 90, 90, 90),
    (5.2, 9.1, 10.3, 90, 104.5, 90),
    (7.3, 8.1, 6.6, 101.2, 97.4, 88.3),
    (5.4, 5.9, 7.7, 70.1, 80.4, 65.5),
    (12.5, 3.9, 8.2, 115.7, 93.1, 104.9),
    (4.0, 4.0, 4.0, 60, 60, 60),
    (6.1, 6.1, 6.1, 109.47, 109.47, 109.47),
    (10.0, 10.0, 24.0, 90, 90, 90),
    (2.5, 14.3, 6.05, 93.0, 90, 90),
]


def main(folder):
    tally = Tally("phase cell volume")
    text = "".join(" ".join(repr(float(v)) for v in c) + "\n" for c in CELLS)
    lines = run_probe(folder, "probe_phase_cell", stdin=text).split("\n")
    for cell, line in zip(CELLS, lines):
        got = [float(v) for v in line.split()]
        uc = uctbx.unit_cell(cell)
        want = uc.parameters()
        for k in range(6):
            tol = 2e-5 * max(1.0, want[k]) if k < 3 else 1e-3
            tally.check(abs(got[k] - want[k]) <= tol, f"{cell} parameter {k + 1}: {got[k]} vs {want[k]}")
        v = uc.volume()
        tally.check(abs(got[6] - v) <= 1e-6 * v, f"{cell} volume: {got[6]} vs {v}")
    tally.check(len([l for l in lines if l.strip()]) == len(CELLS), "one line per cell")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
