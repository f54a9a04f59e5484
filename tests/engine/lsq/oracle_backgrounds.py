"""Compares the cycle backgrounds with numpy on a grid.

Models: the twelve-term polynomial (PCR codes 0 and -3), the polynomial
with Debye-like terms (code -1, constant wavelength, time of flight and
energy, with the conversion constant partly from a resolution file), the
cosine Fourier series (code -4) and the Chebyshev series (code -5, with
points outside Thmin..Thmax that take the value at the nearer end).  The
probe prints BK; numpy evaluates the same single-precision coefficients in
double precision (numpy.polynomial.chebyshev.chebval for the Chebyshev
series).  Tolerance: 2E-5 relative to the largest term of the sum.
Usage: oracle_backgrounds.py <folder of the probes>
"""

import os
import sys

import numpy as np
from numpy.polynomial import chebyshev

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, numbers_text, run_probe  # noqa: E402


def polynomial(t, b, bkpos):
    t = np.maximum(t, 0.1)
    x = t / bkpos - 1.0
    terms = [b[0], b[1] * x, b[2] * x**2, b[3] * x**3] + [b[4 + k] * x**(4 + k) for k in range(5)]
    terms += [b[9] / t, b[10] / t**2, b[11] / t**3]
    return terms


def debye(t, b, uni, lam, dtt1):
    if uni == 0:
        q = 4 * np.pi * np.sin(np.radians(t) / 2) / lam
    elif uni == 1:
        q = 2 * np.pi * dtt1 / t  # time of flight: t = dtt1 d
    else:
        q = 2 * np.pi * t / dtt1  # energy: t = dtt1 / d
    return [b[12 + k] * np.sinc(q * b[18 + k] / np.pi) for k in range(6)]


def main():
    folder = sys.argv[1]
    tally = Tally("cycle backgrounds")
    rng = np.random.default_rng(105)
    cases = []
    # (label, nba, sign, uni, thmin, step, npoints, thmax, bkpos, lambda,
    # slots, the part of Dtt1 from a resolution file)
    for label, nba, sign, uni, thmin, step, npts, thmax, dtt1, dtt1_i in (
            ("polynomial", 0, 1, 0, 5.0, 0.1, 1200, 124.9, 0.0, 0.0),
            ("polynomial 1/T terms", 3, -1, 0, 5.0, 0.1, 1200, 124.9, 0.0, 0.0),
            ("Debye CW", 1, -1, 0, 5.0, 0.1, 1200, 124.9, 0.0, 0.0),
            ("Debye TOF", 1, -1, 1, 2000.0, 10.0, 1500, 16990.0, 5000.0, 0.0),
            ("cosine", 4, -1, 0, 5.0, 0.1, 1200, 124.9, 0.0, 0.0),
            ("cosine TOF", 4, -1, 1, 2000.0, 10.0, 1500, 16990.0, 5000.0, 0.0),
            ("Chebyshev", 5, -1, 0, 5.0, 0.1, 1200, 110.0, 0.0, 0.0),
            # Dtt1 mostly from a resolution file, a small refined correction.
            ("Debye TOF resolution file", 1, -1, 1, 2000.0, 10.0, 1500, 16990.0, 2.5, 4997.5),
            ("Debye ED resolution file", 1, -1, 2, 10.0, 0.05, 1000, 59.95, -0.01, 6.21)):
        slots = np.zeros(37)
        slots[1] = dtt1
        if label.startswith("polynomial") or label.startswith("Debye"):
            slots[13:25] = rng.uniform(-50, 50, 12) * np.array([1, 1, 1, 1, 1, .5, .2, .1, .05, 10, 100, 1000])
        if label.startswith("Debye"):
            slots[25:31] = rng.uniform(-100, 100, 6)
            slots[31:37] = rng.uniform(1.0, 6.0, 6)
        if label.startswith("cosine"):
            slots[13:31] = rng.uniform(-20, 20, 18)
        if label == "Chebyshev":
            slots[13:37] = rng.uniform(-20, 20, 24)
        cases.append((label, nba, sign, uni, thmin, step, npts, thmax, 40.0, 1.54056,
                      np.array(float32_list(slots)), dtt1_i))
    text = "".join(f"{c[1]} {c[2]} {c[3]} {c[4]!r} {c[5]!r} {c[6]} {c[7]!r} {c[8]!r} {c[9]!r} {c[11]!r}\n"
                   + numbers_text(list(c[10])) + "\n" for c in cases)
    lines = run_probe(folder, "probe_backgrounds", stdin=text).splitlines()
    for c, line in zip(cases, lines):
        label, nba, sign, uni, thmin, step, npts, thmax, bkpos, lam, slots, dtt1_i = c
        got = np.array([float(v) for v in line.split()[1:]])
        t = np.float32(thmin) + np.arange(npts, dtype=np.float32) * np.float32(step)
        t = t.astype(np.float64)
        b = slots[13:]
        if label.startswith("polynomial") or label.startswith("Debye"):
            terms = polynomial(t, b, np.float32(bkpos))
            if label.startswith("Debye"):
                terms += debye(t, b, uni, np.float32(lam), float(np.float32(slots[1] + np.float32(dtt1_i))))
        elif label.startswith("cosine"):
            y = t * 180.0 / np.float32(thmax) if uni == 1 else t
            terms = [b[0] * np.ones_like(t)] + [b[k] * np.cos(np.radians(k * y)) for k in range(1, 18)]
        else:
            x = np.clip(2 * (t - (thmin + np.float32(thmax)) / 2) / (np.float32(thmax) - thmin), -1, 1)
            terms = [chebyshev.chebval(x, b[:24])]
            terms += [np.abs(b[k]) * np.ones_like(t) for k in range(24)]
        terms = [np.broadcast_to(np.asarray(v, dtype=float), t.shape) for v in terms]
        want = np.sum(terms[:1], axis=0) if label == "Chebyshev" else np.sum(terms, axis=0)
        scale = np.max(np.abs(np.array(terms)), axis=0)
        err = np.abs(got - want) / np.maximum(scale, 1.0)
        tally.check(len(got) == npts, f"{label}: {len(got)} points")
        tally.check(np.all(err <= 2e-5), f"{label}: largest relative error {err.max():.3g} at "
                    f"T={t[err.argmax()]:.4g} (got {got[err.argmax()]}, want {want[err.argmax()]})")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
