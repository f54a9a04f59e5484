"""Checks probe_profiles against independent evaluations:

  - the complementary error function and its derivative against
    scipy.special.erfc and -2/sqrt(pi) exp(-x^2): the rational-exponential
    approximation is good to a fractional error of 1.2E-7, so the double
    precision results must agree to 1.3E-7 relative, the single-precision
    ones to that plus a few units of 2**-24;
  - exp(z) E1(z) against scipy.special.exp1 of a complex argument, on both
    branches of the routine (series and continued fraction) and on both
    sides of the negative real axis, to 1E-6 relative: the series loses
    digits to cancellation as |z| nears its limits, and the continued
    fraction of 120 terms converges most slowly next to the negative real
    axis (about 5E-7 at z = -20.1), which is far below what the
    single-precision shapes keep; 1E-12 where neither applies (|z| <= 5);
  - the Gauss-Legendre tables against scipy.special.roots_legendre, each
    node and weight within one unit in the last place of single precision;
  - both time-of-flight shapes against a numerical convolution
    (scipy.integrate.quad) of their pulse with the Gaussian and the
    Lorentzian of FWHM H: the back-to-back exponentials N exp(alpha t)
    (t < 0), N exp(-beta t) (t > 0) with N = alpha beta/(alpha + beta) for
    Tof_Peak_Gauss, and for Tof_Peak_Voigt the moderator pulse the routine
    stands for (four exponentials, of which the first three with alpha(1 -
    k), alpha(1 + k) and alpha replace t^2 exp(-alpha t)), to 2E-6 of the
    peak height (for the moderator shape, plus the error its four Gaussian
    terms may carry before they cancel: that of the error-function
    approximation); and the latter against the true Ikeda-Carpenter pulse, to
    1 % of the peak height (the finite difference k = 0.05 of the fast
    decays is an approximation of that order).

Usage: oracle_profiles.py <folder of the probes>
"""
import math
import os
import sys

import numpy as np
from scipy import integrate, special

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

TALLY = Tally("oracle_profiles")
check = TALLY.check
PROBES = sys.argv[1]
F32 = np.float32
EPS_SP = 2.0 ** -24


def probe(lines):
    out = run_probe(PROBES, "probe_profiles", stdin="\n".join(lines) + "\n")
    return out.splitlines()


# ---- erfc ---------------------------------------------------------------------------

def check_erfc():
    xs = sorted(set([round(v, 6) for v in np.linspace(-6.0, 6.0, 241)] +
                    [0.0, 1.0, -1.0, 0.3, 12.0, 20.0, 26.5, -26.5, 9.0, -9.0]))
    out = probe([f"ERFC {x!r}" for x in xs])
    for x, line in zip(xs, out):
        _, sp_v, dp_v, sp_d, dp_d = (float(t) for t in line.split())
        exact = special.erfc(x)
        check(abs(dp_v - exact) <= 1.3e-7 * exact, f"erfc_dp({x}) = {dp_v}, scipy {exact}")
        slope = -2.0 / math.sqrt(math.pi) * math.exp(-x * x)
        check(abs(dp_d - slope) <= 1e-12 * abs(slope) + 1e-300, f"erfc'_dp({x}) = {dp_d}, {slope}")
        if abs(x) <= 9.0:
            # The exponent -x^2 - 1.27 + ... is summed in single precision:
            # each of its roundings is worth up to x^2 units of 2**-24 in the
            # result.
            tol = (1.3e-7 + (8.0 + 4.0 * x * x) * EPS_SP) * exact + 1e-37
            check(abs(sp_v - exact) <= tol, f"erfc_sp({x}) = {sp_v}, scipy {exact}")
            tol_d = (8.0 + 2.0 * x * x) * EPS_SP * abs(slope) + 1e-37
            check(abs(sp_d - slope) <= tol_d, f"erfc'_sp({x}) = {sp_d}, {slope}")


# ---- exp(z) E1(z) -----------------------------------------------------------------------

def check_e1():
    zs = [complex(v, 0.0) for v in (0.001, 0.5, 1.0, 5.0, 9.99, 10.01, 15.0, 40.0, 300.0,
                                     -0.5, -1.0, -5.0, -10.5, -15.0, -19.9, -20.1, -25.0, -60.0)]
    for r in (0.05, 2.0, 9.5, 10.5, 19.0, 21.0, 50.0):
        for ang in np.linspace(0.0, math.pi * 0.995, 9):
            zs.append(complex(r * math.cos(ang), r * math.sin(ang)))
    zs += [complex(-25.0, 0.5), complex(-30.0, 0.1), complex(-5.0, 19.0), complex(-12.0, 16.0),
           complex(-25.0, -0.5), complex(3.0, -12.0)]
    out = probe([f"E1 {z.real!r} {z.imag!r}" for z in zs])
    for z, line in zip(zs, out):
        re, im = (float(t) for t in line.split())
        exact = special.exp1(z) * np.exp(z)
        got = complex(re, im)
        tol = 1e-12 if abs(z) <= 5.0 else 1e-6
        check(abs(got - exact) <= tol * abs(exact), f"E1({z}) = {got}, scipy {exact}")


# ---- Gauss-Legendre ---------------------------------------------------------------------

RULES = [6, 10, 20, 40, 60, 80, 100, 150, 200, 300, 400, 600, 800, 1000]


def check_gauss_legendre():
    out = probe(["GL"])
    check(out[-1] == "END", "GL listing ends")
    rows = [line.split() for line in out[:-1]]
    check(len(rows) == 1883, f"{len(rows)} stored nodes, 1883 expected")
    by_rule = {}
    for k, j, x, w in rows:
        by_rule.setdefault(int(k), []).append((float(x), float(w)))
    for k, n in enumerate(RULES, start=1):
        x, w = special.roots_legendre(n)
        pos = x > 0
        order = np.argsort(x[pos])
        xs, ws = x[pos][order], w[pos][order]
        got = by_rule.get(k, [])
        check(len(got) == n // 2, f"rule {n}: {len(got)} nodes")
        for (gx, gw), ex, ew in zip(got, xs, ws):
            check(abs(gx - ex) <= np.spacing(F32(ex)), f"rule {n} node {gx} vs {ex}")
            check(abs(gw - ew) <= np.spacing(F32(ew)), f"rule {n} weight {gw} vs {ew}")


# ---- time-of-flight shapes --------------------------------------------------------------

def gauss(x, h):
    s2 = h * h / (8.0 * math.log(2.0))
    return math.exp(-x * x / (2.0 * s2)) / math.sqrt(2.0 * math.pi * s2)


def lorentz(x, h):
    return (h / 2.0) / math.pi / (x * x + h * h / 4.0)


def convolve(pulse_pieces, dt, h, kernel):
    """Integral of pulse(t) kernel(dt - t) over the pulse's pieces
    [(a, b, f)], each split at the kernel's centre."""
    total = 0.0
    for a, b, f in pulse_pieces:
        pts = [p for p in (dt,) if a < p < b] if math.isfinite(a) and math.isfinite(b) else None
        if pts and math.isfinite(a) and math.isfinite(b):
            val, _ = integrate.quad(lambda t: f(t) * kernel(dt - t, h), a, b, points=pts,
                                    limit=400, epsabs=1e-13, epsrel=1e-11)
            total += val
            continue
        # Infinite piece: split at the centre when it lies inside.
        cuts = [a] + ([dt] if a < dt < b else []) + [b]
        for lo, hi in zip(cuts[:-1], cuts[1:]):
            val, _ = integrate.quad(lambda t: f(t) * kernel(dt - t, h), lo, hi, limit=400,
                                    epsabs=1e-13, epsrel=1e-11)
            total += val
    return total


def btb_pieces(alpha, beta):
    n = alpha * beta / (alpha + beta)
    return [(-math.inf, 0.0, lambda t: n * math.exp(alpha * t)),
            (0.0, math.inf, lambda t: n * math.exp(-beta * t))]


def ic_pieces(alpha, beta, kappa, lam):
    k = 0.05
    r = math.exp(-81.799 / (kappa * lam * lam))
    a = [alpha * (1 - k), alpha * (1 + k), alpha, beta]
    g1, g3, g2 = a[0] - beta, alpha - beta, a[1] - beta
    c = 0.25 * alpha * (1 - k * k) / k / k
    nc = [1 - r * a[0] / g1, 1 - r * a[1] / g2, -2 * (1 - r * alpha / g3),
          2 * r * alpha ** 2 * beta * k * k / (g1 * g3 * g2)]
    return [(0.0, math.inf, lambda t: 2.0 * c * sum(nc[i] * math.exp(-a[i] * t) for i in range(4)))]


def ic_term_error(alpha, beta, kappa, lam, h, dt):
    """The error that the four Gaussian terms of the moderator shape may carry:
    the fractional error 1.2E-7 of the error-function approximation (taken as
    2.5E-7) of each term c |N_i| exp(u_i) erfc(y_i), whose three fast terms
    cancel to about k^2 of their size."""
    k = 0.05
    r = math.exp(-81.799 / (kappa * lam * lam))
    a = [alpha * (1 - k), alpha * (1 + k), alpha, beta]
    g1, g3, g2 = a[0] - beta, alpha - beta, a[1] - beta
    c = 0.25 * alpha * (1 - k * k) / k / k
    nc = [1 - r * a[0] / g1, 1 - r * a[1] / g2, -2 * (1 - r * alpha / g3),
          2 * r * alpha ** 2 * beta * k * k / (g1 * g3 * g2)]
    s2 = h * h / (8.0 * math.log(2.0))
    s = math.sqrt(2.0 * s2)
    total = 0.0
    for ai, ni in zip(a, nc):
        y = (ai * s2 - dt) / s
        if y >= 0.0:  # exp(u) erfc(y) = erfcx(y) exp(u - y^2), u - y^2 = -dt^2/(2 sigma2)
            term = special.erfcx(y) * math.exp(-dt * dt / (2.0 * s2))
        else:
            term = special.erfc(y) * math.exp(0.5 * ai * (ai * s2 - 2.0 * dt))
        total += abs(ni) * 2.5e-7 * term
    return c * total


def ic_true_pieces(alpha, beta, kappa, lam):
    r = math.exp(-81.799 / (kappa * lam * lam))
    d = alpha - beta

    def f(t):
        return alpha / 2.0 * ((1 - r) * (alpha * t) ** 2 * math.exp(-alpha * t) +
                              2 * r * alpha ** 2 * beta / d ** 3 *
                              (math.exp(-beta * t) -
                               math.exp(-alpha * t) * (1 + d * t + 0.5 * d * d * t * t)))
    return [(0.0, math.inf, f)]


def shape_reference(pieces, dt, h, eta, lorentz_on):
    g = convolve(pieces, dt, h, gauss)
    if not lorentz_on:
        return g
    return (1.0 - eta) * g + eta * convolve(pieces, dt, h, lorentz)


def check_tof():
    # The last sets reach exp(u) with u beyond 500 (split into factors) and,
    # for the moderator pulse, erfc arguments of 27 and more (asymptotic
    # series).
    gauss_sets = [(0.2, 0.03, 12.0, 0.3), (0.05, 0.02, 40.0, 0.6), (1.2, 0.08, 4.0, 0.1),
                  (0.3, 0.3, 8.0, 0.9), (1.2, 0.08, 40.0, 0.1)]
    voigt_sets = [(0.2, 0.03, 12.0, 0.3, 20.0, 2.0, 1.1), (0.08, 0.02, 30.0, 0.6, 5.0, 1.5, 1.6),
                  (0.6, 0.05, 6.0, 0.2, 200.0, 1.3, 1.9), (1.0, 0.03, 94.2, 0.3, 20.0, 2.0, 1.1)]
    for flag in (0, 1):
        for alpha, beta, h, eta in gauss_sets:
            alpha, beta, h, eta = (float(F32(v)) for v in (alpha, beta, h, eta))
            dts = [float(F32(v)) for v in np.linspace(-6.0 * h, 6.0 * h + 8.0 / beta, 23)]
            out = probe([f"TG {dt!r} {alpha!r} {beta!r} {h!r} {eta!r} {flag}" for dt in dts])
            ref = [shape_reference(btb_pieces(alpha, beta), dt, h, eta, flag) for dt in dts]
            peak = max(ref)
            for dt, line, e in zip(dts, out, ref):
                got = float(line)
                check(abs(got - e) <= 2e-6 * peak + 2e-6 * abs(e),
                      f"Tof_Peak_Gauss({dt}, {alpha}, {beta}, {h}, {eta}, flag {flag}) = {got}, "
                      f"convolution {e}")
        for alpha, beta, h, eta, kappa, d, f in voigt_sets:
            alpha, beta, h, eta, kappa, d, f = (float(F32(v)) for v in (alpha, beta, h, eta, kappa, d, f))
            lam = float(F32(d) * F32(f))
            dts = [float(F32(v)) for v in np.linspace(-5.0 * h, 5.0 * h + 8.0 / beta, 21)]
            out = probe([f"TV {dt!r} {d!r} {alpha!r} {beta!r} {h!r} {eta!r} {kappa!r} {f!r} {flag}"
                         for dt in dts])
            ref = [shape_reference(ic_pieces(alpha, beta, kappa, lam), dt, h, eta, flag) for dt in dts]
            true = [shape_reference(ic_true_pieces(alpha, beta, kappa, lam), dt, h, eta, flag)
                    for dt in dts]
            peak = max(ref)
            for dt, line, e, t in zip(dts, out, ref, true):
                got = float(line)
                what = f"Tof_Peak_Voigt({dt}, {alpha}, {beta}, {h}, {eta}, {kappa}, lambda {lam}, flag {flag})"
                tol = 2e-6 * peak + 2e-6 * abs(e) + ic_term_error(alpha, beta, kappa, lam, h, dt)
                check(abs(got - e) <= tol, f"{what} = {got}, convolution {e}")
                check(abs(got - t) <= 1e-2 * peak, f"{what} = {got}, Ikeda-Carpenter {t}")


check_erfc()
check_e1()
check_gauss_legendre()
check_tof()
sys.exit(TALLY.finish())
