"""Compares the initial background of the models with numpy and scipy.

Chebyshev series (Nba -5): numpy chebval on the abscissa mapped to [-1, 1].
Cosine series (Nba -4): the sum of cosines in degrees, for angles and for
time of flight (a = 180 t / Thmax).  Polynomial (Nba 0): the powers of
t / Bkpos - 1 and the inverse powers of t.  Cubic spline (Nba -8 and more):
scipy CubicSpline with natural ends through the points and (Thmax, h(Nba)),
the points before the first background point at its height.
Usage: oracle_background.py <folder of the probes>
"""

import os
import random
import sys

import numpy as np
from numpy.polynomial import chebyshev
from scipy.interpolate import CubicSpline

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, numbers_text, run_probe  # noqa: E402


def probe(folder, nba, sign, n, thmin, thmax, uni, bkpos, lam, slots, positions=()):
    text = (f"{nba} {sign} {n} {thmin!r} {thmax!r} {uni} {bkpos!r} {lam!r}\n"
            + numbers_text(slots) + "\n" + numbers_text(positions) + "\n")
    out = run_probe(folder, "probe_background", stdin=text)
    return np.array([float(v) for v in out.split()])


def abscissae(n, thmin, thmax):
    step = np.float32((np.float32(thmax) - np.float32(thmin)) / np.float32(n - 1))
    return np.array([np.float32(thmin) + np.float32(i) * step for i in range(n)], dtype=np.float64), step


def close(tally, what, got, want, tol):
    scale = max(1.0, float(np.max(np.abs(want))))
    err = np.max(np.abs(got - want)) / scale
    tally.check(err < tol, f"{what}: worst relative error {err:.3g}")


def main():
    folder = sys.argv[1]
    tally = Tally("background")
    rng = random.Random(28)
    for case in range(6):
        n = rng.randint(50, 400)
        thmin, thmax = float32_list([rng.uniform(2, 20), rng.uniform(60, 150)])
        t, _ = abscissae(n, thmin, thmax)
        # Chebyshev series.
        b = float32_list([rng.uniform(-50, 50) for _ in range(24)])
        x = np.clip(2 * (t - (thmax + thmin) / 2) / (thmax - thmin), -1, 1)
        close(tally, f"chebyshev {case}", probe(folder, 5, -1, n, thmin, thmax, 0, 1.0, 1.54, b),
              chebyshev.chebval(x, b), 2e-5)
        # Cosine series, angles and time of flight.
        b = float32_list([rng.uniform(-50, 50) for _ in range(18)])
        for uni in (0, 1):
            s = 180.0 / thmax if uni == 1 else 1.0
            a = np.radians(s * t)
            want = b[0] + sum(b[k] * np.cos(k * a) for k in range(1, 18))
            close(tally, f"cosine {case} uni {uni}",
                  probe(folder, 4, -1, n, thmin, thmax, uni, 1.0, 1.54, b), want, 2e-5)
        # Polynomial with inverse powers.
        bkpos = float32_list([rng.uniform(30, 80)])[0]
        b = float32_list([rng.uniform(-5, 5) for _ in range(12)])
        xp = t / bkpos - 1
        want = sum(b[k] * xp ** k for k in range(9)) + b[9] / t + b[10] / t ** 2 + b[11] / t ** 3
        close(tally, f"polynomial {case}", probe(folder, 0, 1, n, thmin, thmax, 0, bkpos, 1.54, b),
              want, 2e-5)
        # Natural cubic spline, the first point inside or before the range.
        nba = rng.randint(6, 14)
        first = thmin + (rng.uniform(0.5, 5) if case % 2 == 0 else -rng.uniform(0.5, 5))
        last = thmax - rng.uniform(1, 10)
        pos = float32_list(np.sort(np.concatenate(([first, last],
                                                   [rng.uniform(first + 1, last - 1) for _ in range(nba - 2)]))))
        if min(np.diff(pos)) < 0.5:
            continue
        h = float32_list([rng.uniform(10, 200) for _ in range(nba)])
        spline = CubicSpline(pos + [thmax], h + [h[-1]], bc_type="natural")
        want = spline(t)
        if pos[0] > thmin:
            _, step = abscissae(n, thmin, thmax)
            k = max(1, int(np.float32((np.float32(pos[0]) - np.float32(thmin)) / step + np.float32(1.5))))
            want[: k - 1] = h[0]
        close(tally, f"spline {case}", probe(folder, nba, -1, n, thmin, thmax, 0, 1.0, 1.54, h, pos),
              want, 1e-4)
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
