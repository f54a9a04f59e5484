"""Checks the time-of-flight shapes, value and every derivative, against
mpmath over the whole range of their error-function arguments, y up to 40
and far beyond (probe_profiles TGD, TVD, TGA).

Each shape is a sum of Gaussian terms c exp(u) erfc(y) and Lorentzian terms
c (-2/pi) Im[exp(z) E1(z)], written here from their closed forms with the
exact erfc and E1 of mpmath at 30 digits; the derivatives are central
differences of that sum at the same precision.  The parameter sets make the
offset DT walk the argument y of the sharpest term through the values where
erfc(y) leaves the range of doubles (26.5 to 27.5) and on to 130, with the
peaks of back-to-back exponentials (profile functions 9 and 10), of the
moderator pulse (13) and of the Gaussian form with the variance given.

A value or derivative of the program may differ from the exact one by
  - 3E-7 of the part of each Gaussian term that carries erfc(y) itself (the
    approximation's fractional error is 1.2E-7; the slope erfc' is exact),
  - 2E-6 of the size of each Lorentzian term and of its slope (the
    continued fraction of E1, about 5E-7 at worst),
  - 2E-7 of the size of each term and its slope (single-precision inputs of
    the coefficients and the rounding of the results to single precision),
  - 1E-36 absolutely.
The moderator's three fast terms cancel to about k^2 of their size, so these
bounds are summed over the terms' sizes, never taken from the sum.

Usage: oracle_tof_range.py <folder of the probes>
"""
import os
import sys

import mpmath as mp
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

TALLY = Tally("oracle_tof_range")
check = TALLY.check
PROBES = sys.argv[1]
mp.mp.dps = 30
F32 = np.float32
SIGMA2_PER_H2 = 1 / (8 * mp.log(2))
IC_K = mp.mpf("0.05")
IC_ENERGY = mp.mpf("81.799")


def f32(x):
    return float(F32(x))


# ---- The shapes as lists of terms ------------------------------------------------------
# A term is ("G", c, u, y) for c exp(u) erfc(y) or ("L", c, z) for
# c (-2/pi) Im F(z), F(z) = exp(z) E1(z); every entry is an mp number worked
# from the parameters q (a dict of mp numbers).

def btb_terms(q, sigma2, lorentz):
    a, b, dt = q["alpha"], q["beta"], q["dt"]
    s = mp.sqrt(2 * sigma2)
    n = a * b / (2 * (a + b))
    m = (1 - q["eta"]) if lorentz else 1
    out = [("G", m * n, a / 2 * (a * sigma2 + 2 * dt), (a * sigma2 + dt) / s),
           ("G", m * n, b / 2 * (b * sigma2 - 2 * dt), (b * sigma2 - dt) / s)]
    if lorentz:
        h = q["h"]
        out += [("L", q["eta"] * n, mp.mpc(a * dt, a * h / 2)),
                ("L", q["eta"] * n, mp.mpc(-b * dt, b * h / 2))]
    return out


def tg_terms(q, lorentz):
    return btb_terms(q, q["h"] ** 2 * SIGMA2_PER_H2, lorentz)


def tga_terms(q, lorentz):
    return btb_terms(q, q["sigma2"], False)


def tv_terms(q, lorentz):
    al, be, dt, h, lam = q["alpha"], q["beta"], q["dt"], q["h"], q["lambda"]
    k = IC_K
    sigma2 = h ** 2 * SIGMA2_PER_H2
    s = mp.sqrt(2 * sigma2)
    r = mp.exp(-IC_ENERGY / (q["kappa"] * lam ** 2))
    a = [al * (1 - k), al * (1 + k), al, be]
    g1, g3, g2 = a[0] - be, al - be, a[1] - be
    c = al * (1 - k * k) / (4 * k * k)
    nc = [1 - r * a[0] / g1, 1 - r * a[1] / g2, -2 * (1 - r * al / g3),
          2 * r * al ** 2 * be * k * k / (g1 * g3 * g2)]
    m = (1 - q["eta"]) if lorentz else 1
    out = [("G", c * m * ni, ai / 2 * (ai * sigma2 - 2 * dt), (ai * sigma2 - dt) / s)
           for ai, ni in zip(a, nc)]
    if lorentz:
        out += [("L", c * q["eta"] * ni, ai * mp.mpc(-dt, h / 2)) for ai, ni in zip(a, nc)]
    return out


def term_value(t):
    if t[0] == "G":
        _, c, u, y = t
        return c * mp.exp(u) * mp.erfc(y)
    _, c, z = t
    return c * (-2 / mp.pi) * (mp.exp(z) * mp.e1(z)).imag


def shape(terms_of, q, lorentz):
    return mp.fsum(term_value(t) for t in terms_of(q, lorentz))


def step_of(q, name):
    scale = {"dt": q.get("width", 1)}.get(name, 0)
    return mp.mpf("1e-12") * (abs(q[name]) + scale)


def slope(fn, q, name):
    """Central difference of fn(q) in q[name] (an mp number or a list)."""
    e = step_of(q, name)
    up, down = dict(q), dict(q)
    up[name] = q[name] + e
    down[name] = q[name] - e
    hi, lo = fn(up), fn(down)
    if isinstance(hi, list):
        return [(x - y) / (2 * e) for x, y in zip(hi, lo)]
    return (hi - lo) / (2 * e)


def bound(terms_of, q, lorentz, name):
    """The allowed error of the value (name None) or of its slope in name."""
    terms = terms_of(q, lorentz)
    if name is None:
        total = mp.mpf(0)
        for t in terms:
            v = abs(term_value(t))
            total += (3e-7 + 2e-7) * v if t[0] == "G" else (2e-6 + 2e-7) * v
        return total + mp.mpf("1e-36")
    parts = slope(lambda p: [x for t in terms_of(p, lorentz) for x in t[1:]], q, name)
    total = mp.mpf(0)
    i = 0
    for t in terms:
        if t[0] == "G":
            _, c, u, y = t
            dc, du, dy = parts[i:i + 3]
            i += 3
            eu = mp.exp(u)
            carried = (abs(dc) + abs(c * du)) * eu * mp.erfc(y)
            by_slope = abs(c * eu * 2 / mp.sqrt(mp.pi) * mp.exp(-y * y) * dy)
            total += 3e-7 * carried + 2e-7 * (carried + by_slope)
        else:
            _, c, z = t
            dc, dz = parts[i:i + 2]
            i += 2
            f = abs(mp.exp(z) * mp.e1(z))
            size = (abs(dc) + abs(c) * abs(dz)) * f + abs(c) * abs(dz / z)
            total += (2e-6 + 2e-7) * size
    return total + mp.mpf("1e-36")


# ---- Comparison -------------------------------------------------------------------------

def compare(what, terms_of, q, lorentz, got, names):
    """got: the printed value and derivatives; names: the parameter of each
    derivative (None: 0 expected; a callable: the exact value from the
    derivatives by name)."""
    exact = shape(terms_of, q, lorentz)
    tol = bound(terms_of, q, lorentz, None)
    check(abs(got[0] - exact) <= tol + 2e-7 * abs(exact),
          f"{what}: value {got[0]!r}, exact {mp.nstr(exact, 12)}")
    slopes = {}
    for name in set(n for n in names if isinstance(n, str)):
        slopes[name] = (slope(lambda p: shape(terms_of, p, lorentz), q, name),
                        bound(terms_of, q, lorentz, name))
    for label, name, g in zip(DERIV_LABELS, names, got[1:]):
        if name is None:
            check(g == 0.0, f"{what}: {label} {g!r}, 0 expected")
            continue
        e, t = name(slopes) if callable(name) else slopes[name]
        check(abs(g - e) <= t + 2e-7 * abs(e),
              f"{what}: {label} {g!r}, exact {mp.nstr(e, 12)} (allowed {mp.nstr(t, 3)})")


DERIV_LABELS = ["d_alpha", "d_beta", "d_dt", "d_sigma2", "d_fwhm", "d_eta", "d_kappa"]

# Offsets DT in units of s = sigma sqrt 2: the sharpest term's argument is
# y0 + DT/s (or y0 - DT/s), y0 = alpha sigma/sqrt 2.
STEPS = [-4.0, -1.5, 0.0, 0.6, 1.0, 1.3, 1.45, 1.6, 1.75, 1.9, 2.05, 2.2, 2.6, 3.5, 5.0]


def offsets(s, sign):
    return [f32(sign * x * s) for x in STEPS]


def check_back_to_back():
    # (alpha, beta, H): the first two are the peaks of the corundum and
    # fluorite refinement at d = 1 and 3.15 A (y0 25.1 and 25.8), then y0 of
    # 40, 80 and 130 (a sharp rise), the decay side at z0 = 28, an ordinary
    # peak.
    sets = [(5.0, 0.035, 16.75, +1), (1.587, 0.0296, 54.2, +1), (4.0, 0.05, 33.3, +1),
            (8.0, 0.03, 33.3, +1), (13.0, 0.03, 33.3, +1), (0.05, 4.0, 23.55, -1),
            (0.2, 0.03, 12.0, +1)]
    for flag in (0, 1):
        for alpha, beta, h, sign in sets:
            alpha, beta, h, eta = f32(alpha), f32(beta), f32(h), f32(0.3)
            h2 = F32(h) * F32(h)
            sigma2 = float(h2) * float(SIGMA2_PER_H2)
            s = (2 * sigma2) ** 0.5
            dts = offsets(s, sign)
            out = run_probe(PROBES, "probe_profiles",
                            stdin="".join(f"TGD {dt!r} {alpha!r} {beta!r} {h!r} {eta!r} {flag}\n"
                                          for dt in dts)).splitlines()
            # The variance as the program forms it: H^2 in single precision.
            h_eff = mp.sqrt(mp.mpf(float(h2)))
            for dt, line in zip(dts, out):
                got = [float(x) for x in line.split()]
                q = {"dt": mp.mpf(dt), "alpha": mp.mpf(alpha), "beta": mp.mpf(beta), "h": h_eff,
                     "eta": mp.mpf(eta), "width": mp.mpf(s)}
                names = ["alpha", "beta", "dt",
                         lambda sl: (sl["h"][0] / (2 * SIGMA2_PER_H2 * h_eff),
                                     sl["h"][1] / (2 * SIGMA2_PER_H2 * h_eff)),
                         "h", "eta" if flag else None]
                compare(f"Tof_Peak_Gauss({dt}, {alpha}, {beta}, {h}, {eta}, flag {flag})", tg_terms, q,
                        flag == 1, got[:7], names)
            if flag == 0:
                out = run_probe(PROBES, "probe_profiles",
                                stdin="".join(f"TGA {dt!r} {alpha!r} {beta!r} {f32(sigma2)!r}\n"
                                              for dt in dts)).splitlines()
                s2 = mp.mpf(f32(sigma2))
                for dt, line in zip(dts, out):
                    got = [float(x) for x in line.split()]
                    q = {"dt": mp.mpf(dt), "alpha": mp.mpf(alpha), "beta": mp.mpf(beta), "sigma2": s2,
                         "width": mp.mpf(s)}
                    names = ["alpha", "beta", "dt", "sigma2",
                             lambda sl: (2 * sl["sigma2"][0] * mp.sqrt(s2 * SIGMA2_PER_H2),
                                         2 * sl["sigma2"][1] * mp.sqrt(s2 * SIGMA2_PER_H2))]
                    compare(f"Tof_Peak_Gauss_Alt({dt}, {alpha}, {beta}, {f32(sigma2)})", tga_terms, q,
                            False, got, names)


def check_moderator():
    # (alpha, beta, H, kappa, d, f): y0 of the fast terms 28 to 30, 36 and 84.
    sets = [(1.0, 0.03, 94.2, 20.0, 2.0, 1.1), (0.9, 0.05, 80.0, 20.0, 1.5, 1.6),
            (2.0, 0.04, 60.0, 5.0, 1.3, 1.9), (4.0, 0.04, 70.0, 20.0, 2.0, 1.1)]
    for flag in (0, 1):
        for alpha, beta, h, kappa, d, f in sets:
            alpha, beta, h, kappa, d, f, eta = (f32(v) for v in (alpha, beta, h, kappa, d, f, 0.3))
            h2 = F32(h) * F32(h)
            sigma2 = float(h2) * float(SIGMA2_PER_H2)
            s = (2 * sigma2) ** 0.5
            dts = offsets(s, -1)
            out = run_probe(PROBES, "probe_profiles",
                            stdin="".join(f"TVD {dt!r} {d!r} {alpha!r} {beta!r} {h!r} {eta!r} {kappa!r} "
                                          f"{f!r} {flag}\n" for dt in dts)).splitlines()
            h_eff = mp.sqrt(mp.mpf(float(h2)))
            lam = mp.mpf(float(F32(d) * F32(f)))
            for dt, line in zip(dts, out):
                got = [float(x) for x in line.split()]
                q = {"dt": mp.mpf(dt), "alpha": mp.mpf(alpha), "beta": mp.mpf(beta), "h": h_eff,
                     "eta": mp.mpf(eta), "kappa": mp.mpf(kappa), "lambda": lam, "width": mp.mpf(s)}
                names = ["alpha", "beta", "dt",
                         lambda sl: (sl["h"][0] / (2 * SIGMA2_PER_H2 * h_eff),
                                     sl["h"][1] / (2 * SIGMA2_PER_H2 * h_eff)),
                         "h", "eta" if flag else None, "kappa"]
                compare(f"Tof_Peak_Voigt({dt}, {d}, {alpha}, {beta}, {h}, {eta}, {kappa}, {f}, flag {flag})",
                        tv_terms, q, flag == 1, got, names)


check_back_to_back()
check_moderator()
sys.exit(TALLY.finish())
