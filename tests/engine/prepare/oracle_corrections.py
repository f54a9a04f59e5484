"""Compares the correction formulas with numpy.

Cylinder absorption: over a table of a = sin(theta) in [0, 1] the ten
coefficients equal numpy's float64 evaluation of their formulas (C3 to C10
fits in sin^2 theta) within single-precision tolerance.  Extinction of a
mosaic crystal, types 1 and 2: y equals the formula, and both derivatives equal numpy central differences
of y in q and in r (relative 1e-3).
Usage: oracle_corrections.py <folder of the probes>
"""

import os
import random
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, numbers_text, run_probe  # noqa: E402


def absorption(sin_theta):
    c1 = 1.71133 - 0.0368 * sin_theta ** 2
    c2 = -0.0927 - 0.375 * sin_theta ** 2
    a = sin_theta ** 2
    s = np.sqrt(a)
    return [
        c1,
        c2,
        1.697653,
        (25.99978 - 0.01911 * a ** 0.25) * np.exp(-0.024514 * a) - 26.0456 + 0.109561 * s,
        (0.871081 * a + 1.219077) * a * s - 0.02489 - 0.2327 * a ** 3 - 0.39499 * a
        - 1.31268 * a ** 2,
        0.018167 * a + 0.003045 - 0.03305 * a ** 2,
        (((0.1002088 - 0.0336778 * a) * a - 0.0877629) * a + 0.11075504) * a + 0.01433902,
        (0.013869 - 0.01249 * a) * np.exp(3.27094 * a)
        + (13.77317 * a + 0.337894) / (1 + 11.53544 * a) ** 1.555039,
        1.933433 / (1 + 23.12967 * a) ** 1.686715 + 1.163198 - 0.13576 * s,
        0.00044365 - 0.004259 / (1 + 0.41051 * a) ** 148.4202,
    ]


def extinction(p, g1, g2, g3, g4, q, r, kind):
    f = 1.5 * q / g2
    if kind == 1:
        h = 1 / np.sqrt(1 + f * f / (2 * r * r))
    elif kind == 2:
        h = 1 / (1 + f / (1.5 * r))
    else:
        h = 0.0
    x = (g1 * p / 1.5) * f * h
    return 1 / np.sqrt(1 + 2 * x + g3 * x * x / (1 + g4 * x))


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_corrections")
    rng = random.Random(27)

    grid = float32_list([0.0, 1.0] + list(np.linspace(0.0, 1.0, 41)) +
                        [rng.uniform(0.0, 1.0) for _ in range(40)])
    ext = []
    for _ in range(60):
        kind = rng.choice([1, 2])
        ext.append(float32_list([rng.uniform(0.1, 3.0), rng.uniform(0.1, 2.0),
                                 rng.uniform(0.2, 2.0), rng.uniform(0.0, 2.0),
                                 rng.uniform(0.0, 1.0), rng.uniform(0.05, 2.0),
                                 rng.uniform(0.05, 2.0)]) + [kind])
    stdin = "".join("ABS %r\n" % a for a in grid)
    stdin += "".join("EXT %s %d\n" % (numbers_text(e[:7]), e[7]) for e in ext)
    lines = [l.split() for l in run_probe(folder, "probe_corrections", stdin=stdin).splitlines()]
    tally.check(len(lines) == len(grid) + len(ext), "one line per command")

    for a, got in zip(grid, lines[:len(grid)]):
        want = absorption(np.float64(a))
        for i, (g, w) in enumerate(zip(map(float, got), want)):
            # Single precision: relative to the size of the terms that make
            # the coefficient (C4 is a difference of two values near 26).
            scale = 26.0 if i == 3 else max(1.0, abs(w))
            tally.check(abs(g - w) <= 2e-6 * scale + 1e-7,
                        "a=%r C%d %r, numpy %r" % (a, i + 1, g, w))

    for e, got in zip(ext, lines[len(grid):]):
        p, g1, g2, g3, g4, q, r, kind = e
        y, dq, dr = map(float, got)
        want = extinction(p, g1, g2, g3, g4, q, r, kind)
        tally.check(abs(y - want) <= 1e-5 * abs(want), "y %r, numpy %r for %r" % (y, want, e))
        hq, hr = 1e-6 * q, 1e-6 * r
        nq = (extinction(p, g1, g2, g3, g4, q + hq, r, kind)
              - extinction(p, g1, g2, g3, g4, q - hq, r, kind)) / (2 * hq)
        nr = (extinction(p, g1, g2, g3, g4, q, r + hr, kind)
              - extinction(p, g1, g2, g3, g4, q, r - hr, kind)) / (2 * hr)
        for name, got_d, num in (("dy/dq", dq, nq), ("dy/dr", dr, nr)):
            tally.check(abs(got_d - num) <= 1e-3 * abs(num) + 1e-7,
                        "%s %r, central difference %r for %r" % (name, got_d, num, e))
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
