"""Checks probe_harmonics against scipy:
- associated Legendre functions against scipy.special.lpmv (which carries
  the factor (-1)^m as they do);
- real spherical harmonics of directions and of angles against
  sqrt(2) Re / Im of scipy.special.sph_harm (Re alone for m = 0);
- density-normalised harmonics: the harmonic times 1 / (its integral of |y|
  over the unit sphere) for l = 0 and 2 / (that integral) above, the
  integral worked here by quadrature of |P_l^m| and |cos m phi|;
- spherical Bessel functions and their derivatives against
  scipy.special.spherical_jn;
- Slater-type radial integrals against scipy.integrate.quad.

Single-precision values must agree to a few units of 2^-24 of the function's
scale (the harmonics up to their largest size sqrt((2l + 1) / (2 pi))),
with the growth of rounding in the Legendre recurrence; double-precision
Bessel values to about 1e-13 of their size (1/x where they oscillate).

Usage: oracle_harmonics.py <folder of the probes>
"""
import math
import os
import sys
import warnings

import numpy as np
from scipy import integrate
from scipy import special as sp

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

TALLY = Tally("oracle_harmonics")
check = TALLY.check
EPS = 2.0 ** -24


def real_harmonic(l, m, p, theta, phi):
    if m == 0:
        return 0.0 if p <= 0 else float(sp.sph_harm(0, l, phi, theta).real)
    y = sp.sph_harm(m, l, phi, theta)
    return math.sqrt(2.0) * float(y.real if p > 0 else y.imag)


_ABS_INTEGRALS = {}


def abs_integral(l, m):
    """Integral of |y(l, m, .)| over the unit sphere (equal for cos and sin)."""
    if (l, m) not in _ABS_INTEGRALS:
        x = np.linspace(-1.0, 1.0, 400001)
        norm = math.sqrt((2 * l + 1) / (4 * math.pi) * math.exp(sp.gammaln(l - m + 1) - sp.gammaln(l + m + 1)))
        if m > 0:
            norm *= math.sqrt(2.0)
        theta_part = integrate.simpson(np.abs(sp.lpmv(m, l, x)), x=x)
        phi_part = 2 * math.pi if m == 0 else 4.0
        _ABS_INTEGRALS[(l, m)] = norm * theta_part * phi_part
    return _ABS_INTEGRALS[(l, m)]


def main():
    warnings.simplefilter("ignore", integrate.IntegrationWarning)
    out = run_probe(sys.argv[1], "probe_harmonics")
    for line in out.splitlines():
        rec = line.split()
        tag = rec[0]
        if tag == "LEG":
            l, m = int(rec[1]), int(rec[2])
            x, v = float(rec[3]), float(rec[4])
            ref = float(sp.lpmv(m, l, x))
            # Rounding in the recurrence grows with l and with the largest
            # size of P_l^m on [-1, 1].
            big = max(abs(float(sp.lpmv(m, l, t))) for t in np.linspace(-1, 1, 41))
            tol = 4 * EPS * (l + 1) * max(big, 1.0)
            check(abs(v - ref) <= tol, f"{line}: want {ref!r}")
        elif tag == "YDIR":
            l, m, p = int(rec[1]), int(rec[2]), int(rec[3])
            u = np.array([float(s) for s in rec[4:7]])
            v, vn = float(rec[7]), float(rec[8])
            # The cosine comes from the direction scaled in single precision,
            # as the routine scales it; its rounding near the poles is part
            # of the single-precision result.
            f = np.float32
            uf = [f(c) for c in u]
            r2 = f(f(f(uf[0] * uf[0]) + f(uf[1] * uf[1])) + f(uf[2] * uf[2]))
            zf = uf[2] / f(np.sqrt(r2)) if abs(r2 - f(1)) > f(2e-5) else uf[2]
            z = max(-1.0, min(1.0, float(zf)))
            theta = math.acos(z)
            phi = math.atan2(u[1], u[0]) if abs(abs(z) - 1.0) >= 1e-5 else 0.0
            ref = 0.28209479177387814 if l == 0 and m == 0 else real_harmonic(l, m, p, theta, phi)
            tol = 8 * EPS * (l + 1) * math.sqrt((2 * l + 1) / (2 * math.pi))
            check(abs(v - ref) <= tol, f"{line}: harmonic want {ref!r}")
            if l <= 10:
                if p <= 0 and m == 0:
                    want_n = 0.0
                else:
                    want_n = ref * (1.0 if l == 0 else 2.0) / abs_integral(l, m)
                # The factors are given to 8 digits.
                check(abs(vn - want_n) <= tol + 2e-7 * abs(want_n), f"{line}: normalised want {want_n!r}")
            else:
                check(vn == 0.0, f"{line}: normalised harmonic above l = 10 is not 0")
        elif tag == "YANG":
            l, m, p = int(rec[1]), int(rec[2]), int(rec[3])
            th, ph, v = float(rec[4]), float(rec[5]), float(rec[6])
            theta = math.radians(th)
            # The azimuth enters as m phi in single precision.
            mphi = float(np.float32(np.float32(m) * np.float32(ph)))
            ref = real_harmonic(l, 1 if m == 0 else m, p, theta, math.radians(mphi) / max(m, 1)) \
                if m > 0 else real_harmonic(l, 0, p, theta, 0.0)
            tol = 8 * EPS * (l + 1) * math.sqrt((2 * l + 1) / (2 * math.pi))
            check(abs(v - ref) <= tol, f"{line}: want {ref!r}")
        elif tag == "SBES":
            n, x, nm = int(rec[1]), float(rec[2]), int(rec[3])
            vals = [float(s) for s in rec[4:]]
            # Orders whose functions lie below about 1e-200 are not returned.
            check(nm == n or (0 <= nm < n and abs(sp.spherical_jn(nm + 1, abs(x))) < 1e-190),
                  f"{line[:60]}: nm {nm} for order {n}")
            sign = -1.0 if x < 0 else 1.0  # j_k(-x) = (-1)^k j_k(x)
            for k in range(nm + 1):
                sj, dj = vals[2 * k], vals[2 * k + 1]
                rsj = float(sp.spherical_jn(k, abs(x))) * sign ** k
                rdj = float(sp.spherical_jn(k, abs(x), derivative=True)) * sign ** (k + 1)
                # Where the order is below the argument the functions oscillate
                # with an amplitude of about 1/x; above it they fall off and
                # are checked relative to their own size.
                scale = max(abs(rsj), 1.0 / abs(x) if k < abs(x) else 0.0)
                # Orders 0 and 1 come from sin x / x and (j_0 - cos x) / x
                # when n < 2, which loses about eps / x^2 at small x.
                lost = 4e-16 / x ** 2 if n < 2 else 0.0
                check(abs(sj - rsj) <= (1e-13 + lost) * scale, f"SBES n={n} x={x} j_{k}: got {sj!r} want {rsj!r}")
                dscale = max(abs(rdj), scale * (2 * k + 2) / abs(x))
                check(abs(dj - rdj) <= (1e-13 + lost) * dscale, f"SBES n={n} x={x} j'_{k}: got {dj!r} want {rdj!r}")
        elif tag == "SLATER":
            n, l = int(rec[1]), int(rec[2])
            z, k, v = float(rec[3]), float(rec[4]), float(rec[5])
            ref, _ = integrate.quad(lambda r: r ** (n + 2) * math.exp(-z * r) * sp.spherical_jn(l, k * r),
                                    0, np.inf, epsabs=0, epsrel=1e-12, limit=400)
            if l > n + 1 or n < -1:
                ref = 0.0
            # The recurrence in n adds a few roundings per step.
            tol = 8 * EPS * (n + 3) * abs(ref) + 1e-30
            check(abs(v - ref) <= tol, f"{line}: want {ref!r}")
        else:
            check(False, f"unknown record {rec}")
    return TALLY.finish()


if __name__ == "__main__":
    sys.exit(main())
