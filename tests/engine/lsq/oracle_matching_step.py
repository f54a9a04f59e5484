"""Compares the reduced step of profile matching with a dense solve of the
whole system in numpy.

A small pattern (300 points) of overlapping peaks, each an intensity of its
own, on a linear background, with four profile parameters (the two
background terms, a width and a position): the columns of the design
matrix are the derivatives of the calculated profile.  numpy forms the
normal equations of every parameter and every intensity, and solves them
densely; the probe gets the same equations, the intensity block as its
band, and eliminates the intensities.  Checked, to 1E-10 of their largest
element: the reduced matrix against A - C B^-1 C^T, and the profile shifts
(solved by numpy from the reduced equations) and the intensity shifts
(y - x dp from the probe's vectors) against the dense solution.  Cases: the
peaks apart, overlapping strongly, and with a reflection that reaches no
point (its column is held and gets no shift; numpy solves without it).
Usage: oracle_matching_step.py <folder of the probes>
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

POINTS = 300


def design(rng, spacing, width, empty):
    """The design matrix (points x (4 + m)), the weights and the residuals."""
    x = np.linspace(0.0, 30.0, POINTS)
    centres = np.arange(2.0, 28.0, spacing)
    m = len(centres)
    g = np.zeros((POINTS, m))
    dw = np.zeros(POINTS)
    dx = np.zeros(POINTS)
    intensity = rng.uniform(50.0, 500.0, m)
    for j, c in enumerate(centres):
        if j == empty:
            continue
        u = (x - c) / width
        inside = np.abs(u) <= 4.0  # a peak reaches its window only
        shape = np.where(inside, np.exp(-0.5 * u * u), 0.0)
        g[:, j] = shape
        dw += intensity[j] * shape * (u * u - 1.0) / width
        dx += intensity[j] * shape * u / width
    # The parameters in units that make every column of order 1.
    profile = np.column_stack([np.ones(POINTS), x / 30.0 - 0.5, dw / np.max(np.abs(dw)), dx / np.max(np.abs(dx))])
    j_all = np.hstack([profile, g])
    w = 1.0 / rng.uniform(20.0, 200.0, POINTS)
    residual = rng.normal(0.0, 1.0, POINTS) / np.sqrt(w)
    return j_all, w, residual, m


def band_of(b):
    m = b.shape[0]
    nz = [(i, j) for i in range(m) for j in range(i, m) if b[i, j] != 0.0]
    return max(j - i for i, j in nz)


def text_of(values):
    return " ".join("%.17g" % v for v in np.ravel(values)) + "\n"


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_matching_step")
    rng = np.random.default_rng(146)
    cases = [("apart", 1.5, 0.2, -1), ("overlapping", 0.5, 0.4, -1), ("a reflection without points", 0.6, 0.3, 5)]
    inputs, systems = [], []
    for name, spacing, width, empty in cases:
        j_all, w, residual, m = design(rng, spacing, width, empty)
        normal = j_all.T @ (w[:, None] * j_all)
        rhs = j_all.T @ (w * residual)
        n = 4
        a, c, b = normal[:n, :n], normal[:n, n:], normal[n:, n:]
        band = band_of(b)
        rows = np.zeros((m, band + 1))
        for i in range(m):
            for d in range(band + 1):
                if i + d < m:
                    rows[i, d] = b[i, i + d]
        inputs.append(f"{n} {m} {band}\n" + text_of(a) + text_of(rhs[:n]) + text_of(c) + text_of(rows) +
                      text_of(rhs[n:]))
        systems.append((name, n, m, normal, rhs, empty))
    out = run_probe(folder, "probe_matching_step", stdin="".join(inputs)).split("END\n")
    for (name, n, m, normal, rhs, empty), block in zip(systems, out):
        lines = block.strip().split("\n")
        s = np.array([[float(v) for v in lines[1 + i].split()] for i in range(n)])
        r = np.array([float(v) for v in lines[1 + n].split()[1:]])
        y = np.array([float(v) for v in lines[2 + n].split()[1:]])
        x = np.array([[float(v) for v in lines[3 + n + j].split()[1:]] for j in range(m)])
        held = [int(v) for v in lines[3 + n + m].split()[1:]]
        keep = [k for k in range(n + m) if empty < 0 or k != n + empty]
        full = np.linalg.solve(normal[np.ix_(keep, keep)], rhs[keep])
        dense = np.zeros(n + m)
        dense[keep] = full
        a, c, b = normal[:n, :n], normal[:n, n:], normal[n:, n:]
        kept = [j for j in range(m) if j != empty]
        schur = a - c[:, kept] @ np.linalg.solve(b[np.ix_(kept, kept)], c[:, kept].T)
        dp = np.linalg.solve(s, r)
        di = y - x @ dp
        scale_s = np.max(np.abs(schur))
        tally.check(np.max(np.abs(s - schur)) <= 1e-10 * scale_s, f"{name}: reduced matrix off by "
                    f"{np.max(np.abs(s - schur)) / scale_s:.3g}")
        for what, got, want in (("profile shifts", dp, dense[:n]), ("intensity shifts", di, dense[n:])):
            scale = np.max(np.abs(want))
            err = np.max(np.abs(got - want)) / scale
            tally.check(err <= 1e-10, f"{name}: {what} off by {err:.3g}")
        tally.check(held == [1 if j == empty else 0 for j in range(m)], f"{name}: held columns {held}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
