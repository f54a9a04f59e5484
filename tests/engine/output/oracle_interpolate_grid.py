"""Compares the grid interpolation of the anomalous-difference files with
numpy.interp.

Random ascending tables (uneven spacing) are interpolated onto grids that
start at or after the first abscissa and end before the last one; every
grid value must equal numpy.interp of the same single-precision table at
the same single-precision grid abscissa, to 1e-5 of the largest ordinate.
Usage: oracle_interpolate_grid.py <folder of the probes>
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, numbers_text, run_probe  # noqa: E402


def main():
    folder = sys.argv[1]
    rng = np.random.default_rng(20261217)
    cases = []
    for n, m in [(2, 5), (7, 7), (50, 31), (40, 97), (200, 200)]:
        x = np.cumsum(rng.uniform(0.01, 0.3, n)) + rng.uniform(-1.0, 1.0)
        y = rng.normal(0.0, 50.0, n)
        x = np.array(float32_list(x), dtype=np.float32)
        y = np.array(float32_list(y), dtype=np.float32)
        lo = float(x[0] + rng.uniform(0.0, 0.1) * (x[-1] - x[0]))
        hi = float(x[-1] - rng.uniform(0.01, 0.1) * (x[-1] - x[0]))
        xmin = np.float32(lo)
        step = np.float32((hi - lo) / (m - 1))
        cases.append((n, m, xmin, step, x, y))
    text = "".join(f"{n} {m} {float(xmin)!r} {float(step)!r}\n{numbers_text(x.tolist())}\n"
                   f"{numbers_text(y.tolist())}\n" for n, m, xmin, step, x, y in cases)
    lines = run_probe(folder, "probe_interpolate_grid", stdin=text).splitlines()
    tally = Tally("interpolate_to_grid")
    tally.check(len(lines) == len(cases), f"{len(lines)} result lines for {len(cases)} requests")
    for (n, m, xmin, step, x, y), line in zip(cases, lines):
        got = np.array([float(v) for v in line.split()])
        grid = (np.arange(m, dtype=np.float32) * step + xmin).astype(np.float32)
        want = np.interp(grid.astype(np.float64), x.astype(np.float64), y.astype(np.float64))
        tol = 1e-5 * float(np.max(np.abs(y)))
        tally.check(got.size == m, f"n={n} m={m}: {got.size} values")
        for j in range(min(m, got.size)):
            tally.check(abs(got[j] - want[j]) <= tol, f"n={n} m={m} j={j + 1}: {got[j]} want {want[j]}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
