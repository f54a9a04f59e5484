"""Checks probe_special against independent evaluations: the Bessel functions
J0, J1 and Jn against scipy.special, the Debye functions against a
high-precision quadrature of their defining integral in mpmath, and the
error function against Python's math.erf.

Single-precision results must agree to single precision: within a few units
of 2**-24 of the function's scale, where the scale includes the growth of
the value with the rounding of the argument (x times the derivative), since
the routines form x*x, 8/x and the asymptotic phase in single precision.
The double-precision Debye functions of orders 1 to 4 must agree to 1e-14
relative where they sum their Chebyshev series (0 <= x <= 4), which checks
every significant coefficient of the tables, and to 1e-12 where they sum
exponentials; the Bernoulli series (negative arguments, orders above 4) is
checked to 1e-9 for |x| up to 2.5, where its twelve terms suffice.

Usage: oracle_special.py <folder of the probes>
"""
import math
import os
import sys

import mpmath as mp
from scipy import special as sp

EPS_SP = 2.0 ** -24

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

TALLY = Tally("oracle_special")
check = TALLY.check


def envelope(x):
    """Size of the oscillation of Jn at x (1 near the origin)."""
    ax = abs(x)
    return 1.0 if ax < 1.0 else min(1.0, math.sqrt(2.0 / (math.pi * ax)))


mp.mp.dps = 30


def debye_reference(n, x):
    if x == 0.0:
        return mp.mpf(1)
    xm = mp.mpf(x)
    integral = mp.quad(lambda t: t ** n / mp.expm1(t) if t != 0 else (mp.mpf(1) if n == 1 else mp.mpf(0)),
                       [0, xm])
    return n / xm ** n * integral


def main():
    out = run_probe(sys.argv[1], "probe_special")
    records = [line.split() for line in out.splitlines() if line.strip()]

    for rec in records:
        tag = rec[0]
        if tag == "ERRORFLAG":
            check(rec[1] == "0", "a valid argument set the error flag")
            continue
        n = int(rec[1])
        x = float(rec[2])
        v = float(rec[3])
        what = f"{tag} n={n} x={rec[2]} got {rec[3]}"
        if tag == "J0":
            ref = float(sp.j0(x))
            scale = 1.0 + abs(x * sp.j1(x))
            check(abs(v - ref) <= 2.0 * EPS_SP * scale, f"{what} want {ref!r}")
        elif tag == "J1":
            ref = float(sp.j1(x))
            deriv = sp.j0(x) - (sp.j1(x) / x if x != 0.0 else 0.5)
            scale = 1.0 + abs(x * deriv)
            check(abs(v - ref) <= 2.0 * EPS_SP * scale, f"{what} want {ref!r}")
        elif tag == "JN":
            ref = float(sp.jv(n, x))
            if abs(x) > n:
                # Upward recurrence: an absolute error of the oscillation's size.
                tol = 4.0 * EPS_SP * (1.0 + abs(x)) * envelope(x)
            elif abs(ref) > 1e-36:
                # Downward recurrence: relative accuracy.
                tol = 32.0 * EPS_SP * abs(ref)
            else:
                tol = 1e-37
            check(abs(v - ref) <= tol, f"{what} want {ref!r}")
        elif tag == "DEBYE":
            ref = debye_reference(n, x)
            if x < 0.0 or n > 4:
                rtol = 1e-9  # the Bernoulli series, |x| <= 2.5
            elif x <= 4.0:
                rtol = 1e-14  # the Chebyshev series
            else:
                # the sums of exponentials step xk down by x from xlim, which
                # costs a few units of 1e-13
                rtol = 1e-12
            check(abs(mp.mpf(v) - ref) <= rtol * abs(ref), f"{what} want {mp.nstr(ref, 17)}")
        elif tag == "DEBYESP":
            ref = float(debye_reference(n, x))
            check(abs(v - ref) <= EPS_SP * abs(ref), f"{what} want {ref!r}")
        elif tag == "ERF":
            ref = math.erf(x)
            check(abs(v - ref) <= 2.0 * EPS_SP, f"{what} want {ref!r}")
            if abs(x) >= 5.8:
                check(v == math.copysign(1.0, x), f"{what} not exactly +-1")
        else:
            check(False, f"unknown record {rec}")

    return TALLY.finish()


if __name__ == "__main__":
    sys.exit(main())
