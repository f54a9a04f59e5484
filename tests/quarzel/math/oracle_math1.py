"""Checks probe_math1 against independent tools: the prime table against a
numpy sieve, the splines against scipy.interpolate.CubicSpline, medians
against numpy.median, the index and counting sorts against numpy sorts, the
scaled norm against a double-precision norm, and the common divisors,
multiples and factors against Python's math module.

Usage: oracle_math1.py <folder of the probes>
"""
import math
import os
import sys

import numpy as np
from scipy.interpolate import CubicSpline

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

TALLY = Tally("oracle_math1")
check = TALLY.check


def sieve(limit):
    is_p = np.ones(limit + 1, dtype=bool)
    is_p[:2] = False
    for p in range(2, int(limit ** 0.5) + 1):
        if is_p[p]:
            is_p[p * p::p] = False
    return np.nonzero(is_p)[0]


def close(a, b, rtol, atol):
    a = np.asarray(a, dtype=float)
    b = np.asarray(b, dtype=float)
    return bool(np.all(np.abs(a - b) <= atol + rtol * np.abs(b)))


def main():
    out = run_probe(sys.argv[1], "probe_math1")
    lines = [ln.split() for ln in out.splitlines() if ln.strip()]
    pos = 0

    def take(tag):
        nonlocal pos
        rec = lines[pos]
        pos += 1
        if rec[0] != tag:
            raise SystemExit(f"expected {tag}, found {rec[0]}")
        return rec[1:]

    def floats(tag):
        return np.array([float(v) for v in take(tag)], dtype=np.float64)

    def ints(tag):
        return np.array([int(v) for v in take(tag)], dtype=np.int64)

    # Prime table: the first 1000 primes.
    primes = ints("PRIMES")
    ref = sieve(8000)[:1000]
    check(len(primes) == 1000 and np.array_equal(primes, ref), "prime table")

    # Splines.
    while lines[pos][0] == "SPLINE":
        mode, n = int(lines[pos][1]), int(lines[pos][2])
        yp1, ypn, err = float(lines[pos][3]), float(lines[pos][4]), int(lines[pos][5])
        pos += 1
        x, y, y2 = floats("X"), floats("Y"), floats("Y2")
        t, s, dy = floats("T"), floats("S"), floats("DY")
        if mode == 0:
            bc = ((1, yp1), (1, ypn))
        elif mode == 1:
            bc = ((2, 0.0), (2, 0.0))
        elif mode == 2:
            bc = ((1, (y[1] - y[0]) / (x[1] - x[0])), (1, (y[-1] - y[-2]) / (x[-1] - x[-2])))
        else:
            bc = ((2, 0.0), (1, ypn))
        cs = CubicSpline(x, y, bc_type=bc, extrapolate=True)
        scale = max(1.0, float(np.max(np.abs(cs(t)))))
        what = f"spline mode {mode} n {n}"
        check(err == 0, what + ": error state")
        check(close(y2, cs(x, 2), 2e-4, 2e-4 * max(1.0, float(np.max(np.abs(cs(x, 2)))))),
              what + ": second derivatives")
        check(close(s, cs(t), 0, 2e-5 * scale), what + ": values")
        h = np.append(np.diff(x), x[-1] - x[-2])
        slopes = (cs(x + h / 2) - cs(x - h / 2)) / h
        check(close(dy, slopes, 0, 1e-4 * max(1.0, float(np.max(np.abs(slopes))))),
              what + ": slopes")

    # Medians.
    while lines[pos][0] == "MEDIAN_X":
        v = floats("MEDIAN_X")
        m = float(take("MEDIAN")[0])
        ref = float(np.median(v.astype(np.float32)))
        check(np.float32(m) == np.float32(ref), f"median of {len(v)} values: {m} against {ref}")

    # Index sort on real keys.
    while lines[pos][0] == "SORT_KEY":
        key = floats("SORT_KEY").astype(np.float32)
        idx = ints("SORT_INDEX")
        n = len(key)
        check(np.array_equal(np.sort(idx), np.arange(1, n + 1)), f"SORT of {n}: permutation")
        check(np.array_equal(key[idx - 1], np.sort(key)), f"SORT of {n}: order")

    # Counting sort: stable order of idx_in by key.
    while pos < len(lines) and lines[pos][0] == "COUNT_KEY":
        key = ints("COUNT_KEY")
        idx_in = ints("COUNT_IN")
        idx_out = ints("COUNT_OUT")
        order = np.argsort(key[idx_in - 1], kind="stable")
        check(np.array_equal(idx_out, idx_in[order]), f"counting sort of {len(key)}")

    # Scaled Euclidean norm against a norm in double precision.
    while lines[pos][0] == "NORM_X":
        v = floats("NORM_X")
        nv = float(take("NORM")[0])
        ref = math.sqrt(sum((c / np.max(np.abs(v))) ** 2 for c in v)) * np.max(np.abs(v))
        check(close(nv, ref, 1e-6, 0) or (ref < 1e-37 and close(nv, ref, 1e-3, 0)),
              f"norm {nv} against {ref}")

    # Common divisors and multiples, common factors and coprimality.
    while pos < len(lines):
        tag = lines[pos][0]
        vals = [int(v) for v in take(tag)]
        if tag == "GCD":
            a, b, c, g, m = vals
            check(g == math.gcd(a * c, b * c), f"gcd({a * c}, {b * c}) = {g}")
            check(m == math.lcm(a, b), f"lcm({a}, {b}) = {m}")
        elif tag == "FACTOR":
            v, cop, f, coprime = vals[:3], vals[3:6], vals[6], vals[7]
            g = math.gcd(*v)
            if g <= 1:
                check(cop == v and f == 1, f"factor of {v}")
            else:
                check(cop == [c // g for c in v] and f == g, f"factor of {v}: {cop} {f}")
            check(coprime == (1 if g == 1 else 0), f"coprime {v}: {coprime}")
    return TALLY.finish()


if __name__ == "__main__":
    sys.exit(main())
