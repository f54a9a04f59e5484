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
exponentials; negative arguments and orders above 4 (DEBYEN), and DEBYEN
itself for orders 1 to 6 over [-2 pi, 2 pi], to 1e-12.

Beyond that accuracy, the Bessel functions, the error function, the circular
functions in degrees and the polar angle must agree to the last bit with an
evaluation of their steps written out here, each step in its own precision
(numpy float32 for single precision, Python floats for double), with the
platform's single-precision elementary functions (sinf, cosf, atanf, ...)
called from the C library through ctypes.

Usage: oracle_special.py <folder of the probes>
"""
import ctypes
import ctypes.util
import math
import os
import sys

import mpmath as mp
import numpy as np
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


# ---------------------------------------------------------------------------
# Step-by-step evaluation in the prescribed precisions.

F = np.float32  # every operation on two F values is done in single precision
LIBM = ctypes.CDLL(ctypes.util.find_library("m") or "libm.so.6")
for _name in ("sinf", "cosf", "tanf", "acosf", "asinf", "atanf", "expf", "sqrtf"):
    getattr(LIBM, _name).restype = ctypes.c_float
    getattr(LIBM, _name).argtypes = [ctypes.c_float]
LIBM.atan2f.restype = ctypes.c_float
LIBM.atan2f.argtypes = [ctypes.c_float, ctypes.c_float]


def libm(name, *args):
    return F(getattr(LIBM, name)(*[float(a) for a in args]))


TO_RAD = 0.017453292519943295
TO_DEG = 57.29577951308232
SMALL = F(1.0e-5)


def deg_sp(radians):
    """Single-precision arc result widened, converted, rounded back."""
    return F(float(radians) * TO_DEG)


def acos_sp(x):
    if abs(x) > 1:
        return F(0) if x > 0 else F(180)
    return deg_sp(libm("acosf", x))


def asin_sp(x):
    if abs(x) > 1:
        return F(90) if x > 0 else F(-90)
    return deg_sp(libm("asinf", x))


def acos_dp(x):
    if abs(x) > 1:
        return 0.0 if x > 0 else 180.0
    return math.acos(x) * TO_DEG


def asin_dp(x):
    if abs(x) > 1:
        return 90.0 if x > 0 else -90.0
    return math.asin(x) * TO_DEG


def polar_sp(y, x, deg):
    ay, ax = F(abs(y)), F(abs(x))
    if ax < SMALL and ay < SMALL:
        f = F(0)
    elif ax < SMALL:
        f = F(1.5707964)
    else:
        if ax > ay:
            g = libm("atanf", F(ay / ax))
        else:
            g = F(1.5707963267948966 - float(libm("atanf", F(ax / ay))))
        f = F(3.141592653589793 - float(g)) if x < 0 else g
    a = -f if y < 0 else f
    return deg_sp(a) if deg else F(a)


def polar_dp(y, x, deg):
    small = float(SMALL)
    ay, ax = abs(y), abs(x)
    if ax < small and ay < small:
        f = 0.0
    elif ax < small:
        f = 1.5707963267948966
    else:
        g = math.atan(ay / ax) if ax > ay else 1.5707963267948966 - math.atan(ax / ay)
        f = 3.141592653589793 - g if x < 0 else g
    a = -f if y < 0 else f
    return a * TO_DEG if deg else a


# Numerical Recipes (2nd edition, section 6.5), bessj0 and bessj1; constant
# term first.
J0_R = [57568490574.0, -13362590354.0, 651619640.7, -11214424.18, 77392.33017, -184.9052456]
J0_S = [57568490411.0, 1029532985.0, 9494680.718, 59272.64853, 267.8532712, 1.0]
J0_P = [1.0, -0.1098628627e-2, 0.2734510407e-4, -0.2073370639e-5, 0.2093887211e-6]
J0_Q = [-0.1562499995e-1, 0.1430488765e-3, -0.6911147651e-5, 0.7621095161e-6, -0.934945152e-7]
J1_R = [72362614232.0, -7895059235.0, 242396853.1, -2972611.439, 15704.48260, -30.16036606]
J1_S = [144725228442.0, 2300535178.0, 18583304.74, 99447.43394, 376.9991397, 1.0]
J1_P = [1.0, 0.183105e-2, -0.3516396496e-4, 0.2457520174e-5, -0.240337019e-6]
J1_Q = [0.04687499995, -0.2002690873e-3, 0.8449199096e-5, -0.88228987e-6, 0.105787412e-6]


def horner_low_first(c, y):
    v = c[-1]
    for a in reversed(c[:-1]):
        v = a + y * v
    return v


def bessel_asymptotic(ax, phase, p, q):
    z = F(F(8) / ax)
    y = float(F(z * z))
    xx = F(ax - F(phase))
    zs = F(z * libm("sinf", xx))
    v = float(libm("cosf", xx)) * horner_low_first(p, y) - float(zs) * horner_low_first(q, y)
    return F(float(libm("sqrtf", F(F(0.63661975) / ax))) * v)


def j0_steps(x):
    ax = F(abs(x))
    if ax < SMALL:
        return F(1)
    if ax < 8:
        y = float(F(x * x))
        return F(horner_low_first(J0_R, y) / horner_low_first(J0_S, y))
    return bessel_asymptotic(ax, 0.7853982, J0_P, J0_Q)


def j1_steps(x):
    ax = F(abs(x))
    if ax < SMALL:
        return F(0)
    if ax < 8:
        y = float(F(x * x))
        return F(float(x) * (horner_low_first(J1_R, y) / horner_low_first(J1_S, y)))
    v = bessel_asymptotic(ax, 2.3561945, J1_P, J1_Q)
    return -v if x < 0 else v


def jn_steps(n, x):
    if n == 0:
        return j0_steps(x)
    if n == 1:
        return j1_steps(x)
    if x == 0:
        return F(0)
    ax = F(abs(x))
    tox = F(F(2) / ax)
    if ax > F(n):
        bjm, bj = j0_steps(ax), j1_steps(ax)
        for j in range(1, n):
            bjm, bj = bj, F(F(F(j) * tox) * bj) - bjm
        r = bj
    else:
        m = n + int(math.trunc(float(libm("sqrtf", F(40 * n)))))
        m = 2 * (m // 2)
        on, bjp, bj, ans, total = False, F(0), F(1), F(0), F(0)
        with np.errstate(all="ignore"):
            for j in range(m, 0, -1):
                bjp, bj = bj, F(F(F(j) * tox) * bj) - bjp
                if abs(bj) > F(1.0e10):
                    bj, bjp = F(bj * F(1.0e-10)), F(bjp * F(1.0e-10))
                    ans, total = F(ans * F(1.0e-10)), F(total * F(1.0e-10))
                if on:
                    total = F(total + bj)
                on = not on
                if j == n:
                    ans = bjp
            r = F(ans / F(F(F(2) * total) - bj))
        if not np.isfinite(r):
            # The recurrence overflowed: the leading term of the power series.
            term = 1.0
            for k in range(1, n + 1):
                term *= float(ax) / 2.0 / k
                if term == 0.0:
                    break
            r = F(term)
    return -r if (x < 0 and n % 2 == 1) else r


# DCDFLIB, single-precision erf; highest coefficient first.
ERF_A = [.771058495001320e-04, -.133733772997339e-02, .323076579225834e-01, .479137145607681e-01,
         .128379167095513e+00]
ERF_B = [.301048631703895e-02, .538971687740286e-01, .375795757275549e+00]
ERF_P = [-1.36864857382717e-07, 5.64195517478974e-01, 7.21175825088309e+00, 4.31622272220567e+01,
         1.52989285046940e+02, 3.39320816734344e+02, 4.51918953711873e+02, 3.00459261020162e+02]
ERF_Q = [1.0, 1.27827273196294e+01, 7.70001529352295e+01, 2.77585444743988e+02,
         6.38980264465631e+02, 9.31354094850610e+02, 7.90950925327898e+02, 3.00459260956983e+02]
ERF_R = [2.10144126479064e+00, 2.62370141675169e+01, 2.13688200555087e+01, 4.65807828718470e+00,
         2.82094791773523e-01]
ERF_S = [9.41537750555460e+01, 1.87114811799590e+02, 9.90191814623914e+01, 1.80124575948747e+01]


def horner_high_first(c, t):
    v = c[0]
    for a in c[1:]:
        v = v * t + a
    return v


def erf_steps(x):
    ax = F(abs(x))
    if ax <= 0.5:
        t = float(F(x * x))
        top = F(horner_high_first(ERF_A, t) + 1.0)
        bot = F(horner_high_first(ERF_B, t) * t + 1.0)
        return F(x * F(top / bot))
    if ax <= 4:
        top = F(horner_high_first(ERF_P, float(ax)))
        bot = F(horner_high_first(ERF_Q, float(ax)))
        r = F(F(1) - F(F(libm("expf", F(-x * x)) * top) / bot))
    elif ax < 5.8:
        x2 = F(x * x)
        t = F(F(1) / x2)
        top = F(horner_high_first(ERF_R, float(t)))
        bot = F(horner_high_first(ERF_S, float(t)) * float(t) + 1.0)
        e = F(F(F(0.5641896) - F(top / F(x2 * bot))) / ax)
        r = F(F(1) - F(libm("expf", F(-x2)) * e))
    else:
        r = F(1)
    return -r if x < 0 else r


def same(got, want):
    """Bit for bit, NaN matching NaN."""
    return (math.isnan(got) and math.isnan(want)) or (got == want and math.copysign(1, got) == math.copysign(1, want))


def main():
    out = run_probe(sys.argv[1], "probe_special")
    records = [line.split() for line in out.splitlines() if line.strip()]

    for rec in records:
        tag = rec[0]
        if tag == "ERRORFLAG":
            check(rec[1] == "0", "a valid argument set the error flag")
            continue
        if tag in ("TRIG", "TRIGD", "POLAR"):
            if tag == "TRIG":
                a, t = F(rec[1]), F(rec[2])
                a50 = F(a / F(50))
                want = [F(math.cos(float(a) * TO_RAD)), F(math.sin(float(a) * TO_RAD)),
                        F(math.tan(float(a) * TO_RAD)), acos_sp(t), asin_sp(t),
                        deg_sp(libm("atanf", a50)), deg_sp(libm("atan2f", t, a50))]
                got = [F(v) for v in rec[3:]]
            elif tag == "TRIGD":
                a, t = float(rec[1]), float(rec[2])
                want = [math.cos(a * TO_RAD), math.sin(a * TO_RAD), math.tan(a * TO_RAD), acos_dp(t),
                        asin_dp(t), math.atan(a / 50.0) * TO_DEG, math.atan2(t, a / 50.0) * TO_DEG]
                got = [float(v) for v in rec[3:]]
            else:
                y, x = F(rec[1]), F(rec[2])
                want = [polar_sp(y, x, False), polar_sp(y, x, True),
                        polar_dp(float(y), float(x), False), polar_dp(float(y), float(x), True)]
                got = [F(rec[3]), F(rec[4]), float(rec[5]), float(rec[6])]
            for k, (g, w) in enumerate(zip(got, want)):
                check(same(float(g), float(w)), f"{tag} {rec[1]} {rec[2]} value {k + 1}: got {g!r} want {w!r}")
            continue
        n = int(rec[1])
        x = float(rec[2])
        v = float(rec[3])
        what = f"{tag} n={n} x={rec[2]} got {rec[3]}"
        if tag in ("J0", "J1", "JN", "ERF"):
            xs = F(rec[2])
            steps = {"J0": lambda: j0_steps(xs), "J1": lambda: j1_steps(xs),
                     "JN": lambda: jn_steps(n, xs), "ERF": lambda: erf_steps(xs)}[tag]()
            check(same(float(F(rec[3])), float(steps)), f"{what} steps give {float(steps)!r}")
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
        elif tag == "DEBYE" or tag == "DEBYEN":
            ref = debye_reference(n, x)
            if x < 0.0 or n > 4 or tag == "DEBYEN":
                rtol = 1e-12  # DEBYEN, |x| <= 2 pi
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
