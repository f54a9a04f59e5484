"""Molecule conversions against independent tools: fractional coordinates of
placed molecules against cctbx fractionalization matrices and scipy
rotations; Cartesian atoms built from random Z-matrices measured with gemmi
(distance, bond angle, and torsion of the opposite sign)."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe, float32_list, numbers_text  # noqa: E402

import gemmi  # noqa: E402
import numpy as np  # noqa: E402
from cctbx import uctbx  # noqa: E402
from scipy.spatial.transform import Rotation  # noqa: E402

CELLS = [
    (5.0, 6.0, 7.0, 90.0, 90.0, 90.0),
    (5.1, 7.3, 9.7, 82.0, 105.5, 94.0),
    (12.3, 4.5, 8.8, 90.0, 117.3, 90.0),
    (6.2, 6.2, 14.1, 90.0, 90.0, 120.0),
    (7.7, 8.1, 9.9, 63.0, 71.0, 80.0),
]


def rotation(kind, a):
    if kind == "P":
        return Rotation.from_euler("ZYZ", a, degrees=True).as_matrix()
    return Rotation.from_euler("ZXZ", [a[0], -a[1], a[2]], degrees=True).as_matrix()


def fractional_cases(rng, tally, folder):
    cases, text = [], []
    for cell in CELLS:
        for kind in ("P", "E"):
            orient = float32_list(rng.uniform(-180, 180, 3))
            centre = float32_list(rng.uniform(-0.5, 1.5, 3))
            atoms = np.array(float32_list(rng.uniform(-4, 4, (4, 3)))).reshape(4, 3)
            cell32 = float32_list(cell)
            text.append(f"F {numbers_text(cell32)} {kind} {numbers_text(orient)} "
                        f"{numbers_text(centre)} 4")
            text += [numbers_text(list(a)) for a in atoms]
            cases.append((cell32, kind, orient, centre, atoms))
    out = run_probe(folder, "probe_molecule_convert", stdin="\n".join(text) + "\n").splitlines()
    tally.check(len(out) == 5 * len(cases), f"{len(out)} lines for {len(cases)} placed molecules")
    for c, (cell, kind, orient, centre, atoms) in enumerate(cases):
        block = out[5 * c:5 * c + 5]
        f_got = np.array([float(v) for v in block[0].split()]).reshape(3, 3)
        f_want = np.array(uctbx.unit_cell(tuple(cell)).fractionalization_matrix()).reshape(3, 3)
        err = np.max(np.abs(f_got - f_want)) / np.max(np.abs(f_want))
        tally.check(err <= 2e-6, f"cell {cell}: matrix differs by {err:.3g}")
        r = rotation(kind, orient)
        for j in range(4):
            got = np.array([float(v) for v in block[1 + j].split()])
            want = f_want @ (r @ atoms[j]) + np.array(centre)
            err = np.max(np.abs(got - want))
            tally.check(err <= 5e-6, f"cell {cell} {kind} {orient} atom {j + 1}: {got} vs {want}")


def zmatrix_cases(rng, tally, folder):
    molecules, text = [], []
    for _ in range(30):
        n = int(rng.integers(4, 12))
        rows = []
        for i in range(1, n + 1):
            d = float(rng.uniform(0.8, 2.5))
            theta = float(rng.uniform(15, 165))
            tau = float(rng.uniform(-179.5, 180))
            if i >= 4:
                refs = [int(v) + 1 for v in rng.choice(i - 1, 3, replace=False)]
            elif i == 3:
                refs = [int(rng.integers(1, 3)), 0, 0]
            else:
                refs = [0, 0, 0]
            d, theta, tau = float32_list([d, theta, tau])
            rows.append((d, theta, tau, refs))
        text.append(f"Z {n}")
        text += [f"{numbers_text([d, t, u])} {r[0]} {r[1]} {r[2]}" for d, t, u, r in rows]
        molecules.append(rows)
    out = run_probe(folder, "probe_molecule_convert", stdin="\n".join(text) + "\n").splitlines()
    total = sum(len(m) for m in molecules)
    tally.check(len(out) == total, f"{len(out)} lines for {total} Z-matrix atoms")
    at = 0
    for mol, rows in enumerate(molecules):
        pos = [gemmi.Position(*[float(v) for v in out[at + j].split()]) for j in range(len(rows))]
        at += len(rows)
        for i, (d, theta, tau, refs) in enumerate(rows, start=1):
            if i == 1:
                continue
            if i >= 4:
                n1 = refs[0]
            elif i == 3:
                n1 = 1 if refs[0] == 1 else 2
            else:
                n1 = 1
            p, a = pos[i - 1], pos[n1 - 1]
            where = f"molecule {mol + 1} atom {i}"
            tally.check(abs(p.dist(a) - d) <= 2e-6 * max(1.0, d) * 4, f"{where}: distance")
            if i == 2:
                continue
            n2 = refs[1] if i >= 4 else (2 if n1 == 1 else 1)
            b = pos[n2 - 1]
            ang = math.degrees(gemmi.calculate_angle(p, a, b))
            tally.check(abs(ang - theta) <= 2e-3, f"{where}: angle {ang} vs {theta}")
            if i == 3:
                continue
            c = pos[refs[2] - 1]
            tor = -math.degrees(gemmi.calculate_dihedral(p, a, b, c))
            diff = (tor - tau + 180.0) % 360.0 - 180.0
            tally.check(abs(diff) <= 5e-3, f"{where}: torsion {tor} vs {tau}")


def main():
    folder = sys.argv[1]
    rng = np.random.default_rng(20261216)
    tally = Tally("oracle_molecule_convert")
    fractional_cases(rng, tally, folder)
    zmatrix_cases(rng, tally, folder)
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
