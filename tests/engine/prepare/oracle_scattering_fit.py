"""Compares the fit of a tabulated scattering factor with numpy.

The data are 20 points of the oxygen form factor of cctbx
(xray_scattering.it1992("O").at_stol) at s = 0.05 to 1.0, and 3 points for
a fit with fewer free parameters.  Checked:
  - the objective at several parameter vectors equals numpy's evaluation of
    the sum of squared residuals r(l) = y(l) - sum a(i) exp(-b(i) x(l)) over
    the pairs in use (min(n + 1, 10) // 2 of them);
  - the gradient equals numpy's central differences of that sum for the
    free parameters (min(n, 9) of them) and is 0 for the others;
  - one to three iterations of the variable-metric minimiser from the
    starting vector P(j) = j equal a numpy double-precision run of the same
    Davidon-Fletcher-Powell steps.
Usage: oracle_scattering_fit.py <folder of the probes>
"""

import os
import random
import sys

import numpy as np
from cctbx.eltbx import xray_scattering

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, numbers_text, run_probe  # noqa: E402


def pairs(n):
    return min(n + 1, 10) // 2


def free(n):
    return min(n, 9)


def objective(P, x, y):
    m = pairs(len(x))
    f = np.zeros_like(x)
    for i in range(m):
        f += P[2 * i] * np.exp(-P[2 * i + 1] * x)
    r = y - f
    return float(np.sum(r * r))


def central_gradient(P, x, y):
    g = np.zeros(10)
    for j in range(free(len(x))):
        h = 1e-6 * max(1.0, abs(P[j]))
        up, down = P.copy(), P.copy()
        up[j] += h
        down[j] -= h
        g[j] = (objective(up, x, y) - objective(down, x, y)) / (2 * h)
    return g


def analytic_gradient(P, x, y):
    m = pairs(len(x))
    f = np.zeros_like(x)
    for i in range(m):
        f += P[2 * i] * np.exp(-P[2 * i + 1] * x)
    r = y - f
    g = np.zeros(10)
    for i in range(m):
        e = np.exp(-P[2 * i + 1] * x)
        g[2 * i] = -2 * np.sum(r * e)
        g[2 * i + 1] = 2 * P[2 * i] * np.sum(r * x * e)
    g[free(len(x)):] = 0
    return g


def dfp(x, y, K):
    n = len(x)
    P = np.zeros(10)
    P[:free(n)] = np.arange(1, free(n) + 1)
    F, g, H = objective(P, x, y), analytic_gradient(P, x, y), np.eye(10)
    for _ in range(K):
        d = -H @ g
        g1 = g @ d
        h = min(1.0, abs(2 * F / g1))
        Pt = P + h * d
        Ft, gt = objective(Pt, x, y), analytic_gradient(Pt, x, y)
        g2 = gt @ d
        z = g1 + g2 + 3 * abs(F - Ft) / h
        w = np.sqrt(z * z - g1 * g2)
        t = h * (1 - (g2 + w - z) / (g2 - g1 + 2 * w))
        D = t * d
        P = P + D
        g0 = g
        g, F = analytic_gradient(P, x, y), objective(P, x, y)
        Y = g - g0
        HY = H @ Y
        H = H + np.outer(D, D) / (D @ Y) - np.outer(HY, HY) / (Y @ HY)
    return P


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_scattering_fit")
    rng = random.Random(7)
    oxygen = xray_scattering.it1992("O", True).fetch()
    datasets = []
    s20 = np.linspace(0.05, 1.0, 20)
    datasets.append((float32_list(s20 * s20), float32_list([oxygen.at_stol(s) for s in s20])))
    s3 = np.array([0.1, 0.4, 0.8])
    datasets.append((float32_list(s3 * s3), float32_list([oxygen.at_stol(s) for s in s3])))

    for x, y in datasets:
        n = len(x)
        xa, ya = np.array(x), np.array(y)
        vectors = [[float(j + 1) if j < free(n) else 0.0 for j in range(10)],
                   [3.0485, 13.2771, 2.2868, 5.7011, 1.5463, 0.3239, 0.867, 32.9089, 0.2508, 0.0]]
        for _ in range(6):
            vectors.append([rng.uniform(0.1, 4.0) if j % 2 == 0 else rng.uniform(0.2, 30.0)
                            for j in range(10)])
        vectors = [float32_list(v) for v in vectors]
        stdin = "DATA %d %s\n" % (n, numbers_text([v for pair in zip(x, y) for v in pair]))
        stdin += "".join("EVAL %s\n" % numbers_text(v) for v in vectors)
        stdin += "".join("MIN %d\n" % k for k in (0, 1, 2, 3))
        out = run_probe(folder, "probe_scattering_fit", stdin=stdin).split("\n")
        evals = [l.split()[1:] for l in out if l.startswith("S ")]
        mins = [l.split()[1:] for l in out if l.startswith("P ")]
        tally.check(len(evals) == len(vectors) and len(mins) == 4, "probe output lines")
        for v, e in zip(vectors, evals):
            P = np.array(v)
            S, G = float(e[0]), np.array([float(t) for t in e[1:]])
            S_ref = objective(P, xa, ya)
            tally.check(abs(S - S_ref) <= 2e-5 * abs(S_ref) + 1e-6,
                        "n=%d P=%s S %r numpy %r" % (n, v, S, S_ref))
            G_ref = central_gradient(P, xa, ya)
            # Single-precision sums leave about 1e-5 of the data's size at a
            # point where the gradient vanishes.
            floor = 2e-5 * np.max(np.abs(G_ref)) + 1e-5 * np.sum(np.abs(ya))
            for j in range(10):
                if j < free(n):
                    ok = abs(G[j] - G_ref[j]) <= 1e-3 * abs(G_ref[j]) + floor
                else:
                    ok = G[j] == 0.0
                tally.check(ok, "n=%d P=%s G(%d) %r numpy %r" % (n, v, j + 1, G[j], G_ref[j]))
        for k, row in enumerate(mins):
            P = np.array([float(t) for t in row])
            P_ref = dfp(xa, ya, k)
            scale = np.max(np.abs(P_ref)) + 1e-6
            for j in range(10):
                tally.check(abs(P[j] - P_ref[j]) <= 1e-3 * abs(P_ref[j]) + 1e-4 * scale,
                            "n=%d K=%d P(%d) %r numpy %r" % (n, k, j + 1, P[j], P_ref[j]))
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
