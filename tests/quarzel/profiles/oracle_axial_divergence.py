"""Checks the axial-divergence asymmetric pseudo-Voigt of probe_profiles
(ASYM) against an independent evaluation of the same average:

    value(tt) = int W(delta) pV(tt - delta) d delta / int W(delta) d delta

over the apparent positions delta from Emin to 2theta0, with the weight
W = 2 min(S, D) h0 / |cos delta| between the inflection point and the
peak, (h0 (S + D) - 1) / |cos delta| from Emin to the inflection point,
h0 = |cos 2theta0| / sqrt(cos^2 delta - cos^2 2theta0).  The integrals are
taken in double precision by scipy.integrate.quad; the piece that ends at
the peak, where W has its inverse square-root end, by the algebraic-weight
rule (QAWS) with the weight (2theta0 - delta)^-1/2, the rest by the plain
adaptive rule.  Emin and Einfl come from acos, the split of a single
argument and of sum and difference as the program makes it.  The integral
of W is also checked against the analytic normalisation (an independent
closed form of the same integral), which checks the oracle's weight.

The program's value must agree to 1E-6 of the peak height (it is
returned in single precision, from Gauss-Legendre tables in single
precision), and its
derivatives with respect to the peak position, the FWHM, eta and the two
asymmetry arguments must agree with central differences of the oracle's
value to 5E-4 of their largest size over the profile.

Usage: oracle_axial_divergence.py <folder of the probes>
"""
import math
import os
import sys

import warnings

import numpy as np
from scipy import integrate

# quad warns of the roundoff at its tolerance on some pieces; its error
# estimate is checked instead.
warnings.simplefilter("ignore", integrate.IntegrationWarning)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

TALLY = Tally("oracle_axial_divergence")
check = TALLY.check
PROBES = sys.argv[1]
F32 = np.float32
RAD = math.pi / 180.0


def pseudo_voigt(x, eta, h):
    g = 2.0 * math.sqrt(math.log(2.0) / math.pi) / h * math.exp(-4.0 * math.log(2.0) * (x / h) ** 2)
    lz = 2.0 / (math.pi * h) / (1.0 + 4.0 * (x / h) ** 2)
    return eta * lz + (1.0 - eta) * g


def geometry(tt0, s, d):
    """Emin and Einfl (degrees) of the peak at tt0 with the ratios S, D."""
    c0 = math.cos(tt0 * RAD)
    r = math.sqrt(1.0 + (s - d) ** 2) * c0
    einfl = tt0
    if abs(r) <= 1.0 and abs(c0) < abs(r) and abs(s) > 1e-6 and abs(d) > 1e-6 and abs(s - d) > 1e-6:
        einfl = math.acos(r) / RAD
    r2 = math.sqrt(1.0 + (s + d) ** 2) * c0
    if abs(r2) <= 1.0:
        emin = math.acos(r2) / RAD
    else:
        emin = 0.0 if r2 > 0.0 else 180.0
    return emin, einfl


def weight(delta, tt0, s, d, emin, einfl, times_root=False):
    """W(delta), or with times_root W(delta) sqrt|tt0 - delta|, which is
    finite at the peak."""
    c0 = math.cos(tt0 * RAD)
    # cos^2 delta - cos^2 tt0 = sin(tt0 - delta) sin(tt0 + delta), written
    # as |tt0 - delta| q: q holds the limit at the peak.
    gap = abs(tt0 - delta)
    z = gap * RAD
    q = RAD * (math.sin(z) / z if z > 0.0 else 1.0) * abs(math.sin((tt0 + delta) * RAD))
    root = math.sqrt(gap) if times_root else 1.0
    h0_root = abs(c0) / math.sqrt(q) if times_root else abs(c0) / math.sqrt(gap * q)
    rc = 1.0 / abs(math.cos(delta * RAD))
    if abs(delta - emin) > abs(einfl - emin):
        return 2.0 * min(s, d) * rc * h0_root
    return (h0_root * (s + d) - root) * rc


def analytic_integral(tt0, s, d, emin, einfl):
    """2D times the normalisation of the weight: its integral in radians."""
    t0 = tt0 * RAD
    s0 = math.sin(t0)

    def arcsine(e):
        se = math.sin(e)
        if abs(e - t0) < 1e-12:
            return math.pi / 2.0
        a = min(1.0, (se - s0 * s0) / abs(s0 * (se - 1.0)))
        b = max(-1.0, -(s0 * s0 + se) / abs(s0 * (1.0 + se)))
        return 0.5 * (math.asin(a) - math.asin(b))

    def lg(e):
        return math.log(abs(1.0 + math.sin(e))) - math.log(abs(math.sin(e) - 1.0))

    em, ei = emin * RAD, einfl * RAD
    if abs(s - d) <= 1e-6:
        norm = (math.pi / 2.0 - arcsine(em)) - (lg(ei) - lg(em)) / (4.0 * d)
    else:
        norm = ((s + d) * (0.5 / d) * (arcsine(ei) - arcsine(em)) - (lg(ei) - lg(em)) / (4.0 * d) +
                min(s, d) / d * (math.pi / 2.0 - arcsine(ei)))
    return 2.0 * d * norm


def integral(g, tt0, s, d, emin, einfl, split_at):
    """int g(delta) W(delta) d delta (degrees) from Emin to tt0."""
    w = lambda x: weight(x, tt0, s, d, emin, einfl)  # noqa: E731
    lo, hi = min(emin, tt0), max(emin, tt0)
    cuts = sorted({lo, hi, einfl} | {x for x in split_at if lo < x < hi})
    total = 0.0
    for a, b in zip(cuts[:-1], cuts[1:]):
        if b <= a:
            continue
        if b == tt0 or a == tt0:
            # The piece at the peak: W sqrt|tt0 - delta| is smooth there.
            wvar = (0.0, -0.5) if b == tt0 else (-0.5, 0.0)
            fn = lambda x: g(x) * weight(x, tt0, s, d, emin, einfl, True)  # noqa: E731
            r = integrate.quad(fn, a, b, weight="alg", wvar=wvar, epsabs=0.0, epsrel=1e-11, limit=400, full_output=1)
        else:
            r = integrate.quad(lambda x: g(x) * w(x), a, b, epsabs=0.0, epsrel=1e-11, limit=400, full_output=1)
        val = r[0]
        check(r[1] <= 1e-9 * abs(val) + 1e-9, f"quad from {a} to {b} for the peak at {tt0}: error {r[1]} of {val}")
        total += val
    return total


def split_arguments(s_l, d_l, sum_diff):
    """S and D as the program takes them."""
    if sum_diff or d_l < 1e-6:
        return (s_l - d_l) / 2.0, (s_l + d_l) / 2.0
    return s_l, d_l


def oracle_value(eta, h, s_l, d_l, tt, tt0, sum_diff, norm_checks=None):
    s, d = split_arguments(s_l, d_l, sum_diff)
    emin, einfl = geometry(tt0, s, d)
    # Split at the point and about it, where the profile is sharp.
    near = [tt - 2.0 * h, tt - 0.5 * h, tt, tt + 0.5 * h, tt + 2.0 * h]
    num = integral(lambda x: pseudo_voigt(tt - x, eta, h), tt0, s, d, emin, einfl, near)
    den = integral(lambda x: 1.0, tt0, s, d, emin, einfl, [])
    if norm_checks is not None:
        norm_checks.append((den * RAD, analytic_integral(tt0, s, d, emin, einfl)))
    return num / den


# Peaks of synchrotron patterns at low angle (sharp, with a range of
# apparent positions many FWHM wide), S > D and S < D, a single argument
# (S = D), sum and difference, a range reaching 0 degrees (Emin held at
# 0), a peak above 90 degrees and a broad laboratory peak.
CASES = [
    # eta, H, S_L, D_L, tt0, sum_diff
    (0.5, 0.008, 0.01, 0.02, 5.0, False),
    (0.2, 0.02, 0.03, 0.05, 12.5, False),
    (0.5, 0.013, 0.02, 0.01, 20.0, False),
    (0.8, 0.01, 0.04, 0.0, 28.0, False),
    (0.4, 0.1, 0.06, 0.02, 45.0, True),
    (0.5, 0.02, 0.03, 0.03, 2.5, False),
    (0.5, 0.05, 0.05, 0.03, 120.0, False),
]
OFFSETS = [-0.3, -0.1, -0.05, -0.02, -0.01, -0.004, 0.0, 0.003, 0.01, 0.03]


def check_values_and_derivatives():
    requests, points = [], []
    for eta, h, s_l, d_l, tt0, sd in CASES:
        side = -1.0 if tt0 > 90.0 else 1.0
        for off in OFFSETS:
            tt = float(F32(tt0 + side * off))
            args = tuple(float(F32(v)) for v in (eta, h, s_l, d_l)) + (tt, float(F32(tt0)))
            points.append((args, sd))
            requests.append("ASYM " + " ".join(repr(v) for v in args) + f" {int(sd)}")
    out = probe(requests)
    by_case = {}
    norms = []
    for (args, sd), line in zip(points, out):
        got = [float(t) for t in line.split()]
        eta, h, s_l, d_l, tt, tt0 = args
        want = oracle_value(eta, h, s_l, d_l, tt, tt0, sd, norms)

        def diff(i, step):
            up, down = list(args), list(args)
            up[i] += step
            down[i] -= step
            return (oracle_value(*up, sd) - oracle_value(*down, sd)) / (2.0 * step)

        # The derivatives in the order of the probe: position, FWHM, eta, S_L, D_L.
        slopes = [diff(5, 2e-5), diff(1, 1e-6), diff(0, 1e-4), diff(2, 1e-6)]
        # D_L = 0 without sum and difference splits S_L alone: its
        # derivative there is one-sided, not checked.
        slopes.append(diff(3, 1e-6) if (sd or d_l >= 1e-4) else None)
        by_case.setdefault((eta, h, s_l, d_l, tt0, sd), []).append((tt, got, want, slopes))
    for key, rows in by_case.items():
        peak = max(w for _, _, w, _ in rows)
        largest = [max(abs(r[3][k]) for r in rows if r[3][k] is not None) if rows[0][3][k] is not None else 0.0
                   for k in range(5)]
        for tt, got, want, slopes in rows:
            what = f"ASYM {key} at {tt}"
            check(abs(got[0] - want) <= 1e-6 * peak, f"{what}: value {got[0]}, oracle {want}")
            for k, name in enumerate(("pos", "fwhm", "eta", "sl", "dl")):
                if slopes[k] is None:
                    continue
                check(abs(got[1 + k] - slopes[k]) <= 5e-4 * largest[k],
                      f"{what}: d_{name} {got[1 + k]}, oracle difference {slopes[k]} (largest {largest[k]})")
    for num, closed in norms:
        check(abs(num - closed) <= 1e-9 * abs(closed), f"integral of the weight {num}, closed form {closed}")


def probe(lines):
    return run_probe(PROBES, "probe_profiles", stdin="\n".join(lines) + "\n").splitlines()


check_values_and_derivatives()
sys.exit(TALLY.finish())
