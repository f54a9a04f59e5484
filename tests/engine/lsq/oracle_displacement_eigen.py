"""Compares the displacement eigen-analysis with cctbx's adptbx.

For a table of cells (cubic to triclinic) and displacement tensors, the
coefficients 10000 beta go to probe_displacement_eigen; cctbx turns the same
beta into u_star, u_cart (u_star_as_u_cart), its eigenvalues and u_iso.
Checked: the sorted eigenvalues and Uequiv to 1e-5, the listing's
eigenvalue, Uequiv and Bequiv lines, the |cosines| of well-separated
principal axes with the cell axes to 1e-3, and for tensors with negative
eigenvalues one warning pair per such eigenvalue and no r.m.s. table.
Usage: oracle_displacement_eigen.py <folder of the probes>
"""

import math
import os
import sys

import numpy as np
from cctbx import adptbx, uctbx

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, numbers_text, run_probe  # noqa: E402

CELLS = [
    (5.0, 5.0, 5.0, 90, 90, 90),
    (4.2, 4.2, 9.7, 90, 90, 90),
    (6.1, 6.1, 11.3, 90, 90, 120),
    (7.3, 5.2, 8.9, 90, 104.5, 90),
    (5.5, 6.6, 7.7, 82.0, 95.0, 101.0),
]
WARNING = "   -> Matrix U non-positive definite! "


def random_u_cart(rng, negative):
    q, _ = np.linalg.qr(rng.normal(size=(3, 3)))
    e = rng.uniform(0.005, 0.05, 3)
    e[:negative] = -rng.uniform(0.002, 0.01, negative)
    return q @ np.diag(e) @ q.T


def main():
    folder = sys.argv[1]
    tally = Tally("displacement eigen-analysis")
    rng = np.random.default_rng(2024)
    cases = []
    for cell in CELLS:
        uc = uctbx.unit_cell(cell)
        for negative in (0, 0, 0, 1, 2):
            u_cart = random_u_cart(rng, negative)
            u_star = adptbx.u_cart_as_u_star(uc, tuple(u_cart[[0, 1, 2, 0, 0, 1], [0, 1, 2, 1, 2, 2]]))
            beta = adptbx.u_star_as_beta(u_star)
            coeffs = float32_list(np.array(beta) * 10000)
            cases.append((cell, coeffs, negative))
    text = "".join(numbers_text(float32_list(c)) + " " + numbers_text(b) + "\n" for c, b, _ in cases)
    blocks = run_probe(folder, "probe_displacement_eigen", stdin=text).split("END\n")
    for (cell, coeffs, negative), block in zip(cases, blocks):
        lines = block.splitlines()
        got = np.array([float(v) for v in lines[0].split()[1:]])
        cosines = np.array([float(v) for v in lines[1].split()[1:]]).reshape(3, 3)
        out = [l[4:] for l in lines[2:]]
        uc = uctbx.unit_cell(cell)
        u_star = adptbx.beta_as_u_star(tuple(c / 10000 for c in coeffs))
        u_cart = adptbx.u_star_as_u_cart(uc, u_star)
        eig = adptbx.eigensystem(u_cart)
        want = np.sort(np.array(eig.values()))
        what = f"cell {cell} negative {negative}"
        tally.check(np.max(np.abs(np.sort(got) - want)) < 1e-5, f"{what}: eigenvalues {np.sort(got)} want {want}")
        u_iso = (u_cart[0] + u_cart[1] + u_cart[2]) / 3
        if negative == 0:
            tally.check(abs(adptbx.u_star_as_u_iso(uc, u_star) - u_iso) < 1e-12, f"{what}: cctbx u_iso")
        tally.check(abs(np.sum(got) / 3 - u_iso) < 1e-5, f"{what}: Uequiv {np.sum(got) / 3} want {u_iso}")
        listed = [float(l[5:15]) for l in out[2:5]]
        tally.check(np.max(np.abs(np.sort(listed) - want)) <= 6e-6, f"{what}: listed eigenvalues {listed}")
        ueq_line = [l for l in out if "Uequiv" in l]
        beq_line = [l for l in out if "Bequiv" in l]
        tally.check(len(ueq_line) == 1 and abs(float(ueq_line[0][-8:]) - u_iso) <= 6e-5, f"{what}: {ueq_line}")
        tally.check(len(beq_line) == 1 and abs(float(beq_line[0][-8:]) - 8 * math.pi ** 2 * u_iso) <= 1e-4,
                    f"{what}: {beq_line}")
        tally.check(out.count(WARNING) == negative, f"{what}: {out.count(WARNING)} warnings")
        has_rms = any("R.M.S. in ANGSTROMS" in l for l in out)
        tally.check(has_rms == (negative == 0), f"{what}: r.m.s. table shown {has_rms}")
        if negative == 0:
            axes = [np.array(uc.orthogonalize(v)) for v in ((1, 0, 0), (0, 1, 0), (0, 0, 1))]
            vectors = np.array([eig.vectors(i) for i in range(3)])
            for i, g in enumerate(got):
                k = int(np.argmin(np.abs(want - g)))
                if min(abs(want[k] - want[j]) for j in range(3) if j != k) < 1e-3:
                    continue
                v = vectors[list(np.array(eig.values())).index(want[k])]
                c = [abs(v @ a) / np.linalg.norm(a) for a in axes]
                tally.check(np.max(np.abs(np.abs(cosines[i]) - c)) < 1e-3, f"{what}: cosines {cosines[i]} want {c}")
                rms = float(out[-4 + i][5:15])
                tally.check(abs(rms - math.sqrt(want[k])) <= 1e-4, f"{what}: r.m.s. {rms}")
    tally.check(len(blocks) == len(cases) + 1, "one block per case")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
