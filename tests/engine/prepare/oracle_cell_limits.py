"""Compares the conversion of cell-parameter limits with cctbx: for a limited
cell the new limits of a, b, c are the diagonal of the reciprocal metric of
the upper and the lower limit cell, those of alpha, beta, gamma twice its
(2,3), (1,3) and (1,2) elements (uctbx.unit_cell.reciprocal_metrical_matrix).
Usage: oracle_cell_limits.py <folder of the probes>
"""

import os
import sys

from cctbx import uctbx

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, numbers_text, run_probe  # noqa: E402

# Cell, lower limits, upper limits.
CASES = [
    ((5.5, 5.5, 5.5, 90, 90, 90), (5.0, 5.0, 5.0, 90, 90, 90), (6.0, 6.0, 6.0, 90, 90, 90)),
    ((4.59, 4.59, 2.96, 90, 90, 90), (4.5, 4.5, 2.9, 89, 89, 89), (4.7, 4.7, 3.0, 91, 91, 91)),
    ((4.91, 4.91, 5.41, 90, 90, 120), (4.85, 4.85, 5.3, 90, 90, 119), (5.0, 5.0, 5.5, 90, 90, 121)),
    ((8.56, 12.96, 7.21, 90, 116.1, 90), (8.4, 12.8, 7.1, 89.5, 115.0, 89.5),
     (8.7, 13.1, 7.3, 90.5, 117.0, 90.5)),
    ((7.12, 8.03, 9.48, 101.3, 95.7, 84.2), (7.0, 7.9, 9.3, 100.0, 94.0, 83.0),
     (7.3, 8.2, 9.6, 102.5, 97.0, 85.5)),
    ((5.42, 5.42, 5.42, 55.3, 55.3, 55.3), (5.3, 5.3, 5.3, 54.0, 54.0, 54.0),
     (5.5, 5.5, 5.5, 56.5, 56.5, 56.5)),
]


def converted(lower, upper):
    """(low, high) of a, b, c, alpha, beta, gamma from cctbx."""
    g = uctbx.unit_cell(lower).reciprocal_metrical_matrix()  # G11 G22 G33 G12 G13 G23
    h = uctbx.unit_cell(upper).reciprocal_metrical_matrix()
    order = [(0, 1.0), (1, 1.0), (2, 1.0), (5, 2.0), (4, 2.0), (3, 2.0)]
    return [(f * h[i], f * g[i]) for i, f in order]


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_cell_limits")
    rows = [(float32_list(c), float32_list(lo), float32_list(hi)) for c, lo, hi in CASES]
    text = "\n".join(numbers_text(c + lo + hi) for c, lo, hi in rows) + "\n"
    out = run_probe(folder, "probe_cell_limits", stdin=text).splitlines()
    tally.check(len(out) == len(rows), f"{len(out)} lines for {len(rows)} cases")
    for (cell, lower, upper), line in zip(rows, out):
        got = [float(v) for v in line.split()]
        want = converted(lower, upper)
        for k, (lo, hi) in enumerate(want):
            scale = max(abs(lo), abs(hi), 1e-3)
            tally.check(abs(got[2 * k] - lo) <= 2e-5 * scale and abs(got[2 * k + 1] - hi) <= 2e-5 * scale,
                        f"{cell} parameter {k + 1}: {got[2 * k]:.7g} {got[2 * k + 1]:.7g}, cctbx {lo:.7g} {hi:.7g}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
