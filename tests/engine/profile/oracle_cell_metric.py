"""Checks probe_cell_metric against cctbx: the direct cell of Cell_From_Metric
for random triclinic, monoclinic and orthorhombic cells equals the cell that
cctbx's uctbx.unit_cell builds from the reciprocal metric (A, B, C, F/2,
E/2, D/2) and turns into its reciprocal; the standard deviations equal the
first-order propagation of a random covariance of the six coefficients
through central differences of that cctbx cell.

Single precision: edges to 2E-5 of themselves, angles to 2E-3 degrees,
standard deviations to 2 % of themselves plus 1E-6.

Usage: oracle_cell_metric.py <folder of the probes>
"""
import os
import sys

import numpy as np
from cctbx import uctbx

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, float32_list, run_probe  # noqa: E402


def direct(coef):
    a, b, c, d, e, f = coef
    rec = uctbx.unit_cell(metrical_matrix=(a, b, c, f / 2, e / 2, d / 2))
    return np.array(rec.reciprocal().parameters())


def main(folder):
    rng = np.random.default_rng(7)
    cases = []
    for n in range(40):
        edges = rng.uniform(3.0, 12.0, 3)
        kind = n % 3
        if kind == 0:
            angles = rng.uniform(70.0, 115.0, 3)
        elif kind == 1:
            angles = [90.0, rng.uniform(95.0, 120.0), 90.0]
        else:
            angles = [90.0, 90.0, 90.0]
        cell = uctbx.unit_cell(list(edges) + list(angles))
        g = cell.reciprocal().metrical_matrix()  # a*a* b*b* c*c* a*b* a*c* b*c*
        coef = float32_list([g[0], g[1], g[2], 2 * g[5], 2 * g[4], 2 * g[3]])
        if kind == 2:
            coef[3] = coef[4] = coef[5] = 0.0
        j = rng.normal(size=(6, 6)) * 1.0E-5 * max(coef[:3])
        cov = j @ j.T
        if kind == 1:  # alpha and gamma fixed
            for i in (3, 5):
                cov[i, :] = 0.0
                cov[:, i] = 0.0
        cov = np.array(float32_list(cov)).reshape(6, 6)
        cases.append((coef, cov))
    text = ""
    for coef, cov in cases:
        upper = [cov[i, k] for i in range(6) for k in range(i, 6)]
        text += " ".join(repr(v) for v in list(coef) + upper) + "\n"
    out = run_probe(folder, "probe_cell_metric", stdin=text).split("\n")
    tally = Tally("oracle_cell_metric")
    for n, (coef, cov) in enumerate(cases):
        got = [float(v) for v in out[n].split()]
        ref = direct(np.array(coef, dtype=float))
        for i in range(3):
            tally.check(abs(got[i] - ref[i]) <= 2.0E-5 * ref[i], f"case {n} edge {i}: {got[i]} {ref[i]}")
        for i in range(3, 6):
            tally.check(abs(got[i] - ref[i]) <= 2.0E-3, f"case {n} angle {i}: {got[i]} {ref[i]}")
        # Propagation through central differences of the cctbx cell.
        grad = np.zeros((6, 6))
        for k in range(6):
            h = 1.0E-4 * max(abs(coef[k]), max(coef[:3]) * 0.01)
            up = np.array(coef, dtype=float)
            dn = np.array(coef, dtype=float)
            up[k] += h
            dn[k] -= h
            grad[:, k] = (direct(up) - direct(dn)) / (2 * h)
        sig = np.sqrt(np.maximum(0.0, np.einsum("ik,kl,il->i", grad, cov, grad)))
        for i in range(6):
            if i >= 3 and (abs(cov[i, i]) <= 1.0E-30 or abs(ref[i] - 90.0) < 1.0E-6):
                tally.check(got[6 + i] == 0.0, f"case {n} sigma {i} not 0: {got[6 + i]}")
                continue
            tally.check(abs(got[6 + i] - sig[i]) <= 0.02 * sig[i] + 1.0E-6,
                        f"case {n} sigma {i}: {got[6 + i]} {sig[i]}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
