"""Z-matrices of Cartesian molecules and formula weights against independent
tools: distances, bond angles and torsions (of the opposite sign) measured
with gemmi; the molecule rebuilt from its Z-matrix against the frame of its
first three atoms worked out with numpy; placed molecules taken through
their Z-matrix to fractional coordinates against cctbx fractionalization
matrices and scipy rotations; formula weights against periodictable."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe, float32_list, numbers_text  # noqa: E402

import gemmi  # noqa: E402
import numpy as np  # noqa: E402
import periodictable  # noqa: E402
from cctbx import uctbx  # noqa: E402
from scipy.spatial.transform import Rotation  # noqa: E402

CELLS = [
    (5.0, 6.0, 7.0, 90.0, 90.0, 90.0),
    (5.1, 7.3, 9.7, 82.0, 105.5, 94.0),
    (12.3, 4.5, 8.8, 90.0, 117.3, 90.0),
    (6.2, 6.2, 14.1, 90.0, 90.0, 120.0),
]


def angle_deg(p, a, b):
    v, w = p - a, b - a
    c = np.dot(v, w) / np.linalg.norm(v) / np.linalg.norm(w)
    return math.degrees(math.acos(max(-1.0, min(1.0, c))))


def random_molecule(rng, search):
    """Atoms whose partners are distinct earlier atoms, none of the angles
    atom-N1-N2 or N1-N2-N3 close to 0 or 180; with search, atoms spread so
    that the connectivity search finds bonds (partners then all 0)."""
    while True:
        n = int(rng.integers(4, 11))
        if search:
            xyz = [np.zeros(3)]
            while len(xyz) < n:
                step = rng.normal(size=3)
                xyz.append(xyz[int(rng.integers(0, len(xyz)))] + 1.5 * step / np.linalg.norm(step))
            xyz = np.array(float32_list(xyz)).reshape(n, 3)
            d = np.linalg.norm(xyz[:, None, :] - xyz[None, :, :], axis=2)
            if np.min(d + 10 * np.eye(n)) < 0.9:
                continue
            return xyz, [(0, 0, 0)] * n
        xyz = np.array(float32_list(rng.uniform(-3, 3, (n, 3)))).reshape(n, 3)
        refs = [(0, 0, 0), (1, 0, 0), (int(rng.integers(1, 3)), 0, 0)]
        for i in range(4, n + 1):
            refs.append(tuple(int(v) + 1 for v in rng.choice(i - 1, 3, replace=False)))
        ok = 15 < angle_deg(xyz[2], xyz[0], xyz[1]) < 165
        for i in range(4, n + 1):
            n1, n2, n3 = refs[i - 1]
            ok = ok and 15 < angle_deg(xyz[i - 1], xyz[n1 - 1], xyz[n2 - 1]) < 165
            ok = ok and 15 < angle_deg(xyz[n1 - 1], xyz[n2 - 1], xyz[n3 - 1]) < 165
        if ok:
            return xyz, refs


def molecule_text(xyz, refs):
    return [f"{numbers_text(list(x))} {r[0]} {r[1]} {r[2]}" for x, r in zip(xyz, refs)]


def zmatrix_cases(rng, tally, folder):
    molecules, text = [], []
    for k in range(40):
        xyz, refs = random_molecule(rng, search=(k % 4 == 3))
        text.append(f"Z {len(xyz)}")
        text += molecule_text(xyz, refs)
        molecules.append(xyz)
    out = run_probe(folder, "probe_molecule_zmatrix", stdin="\n".join(text) + "\n").splitlines()
    at = 0
    for mol, xyz in enumerate(molecules):
        n = len(xyz)
        block = out[at:at + 2 * n]
        at += 2 * n
        aligned = len(block) == 2 * n and not any(b.startswith("ERROR") for b in block)
        tally.check(aligned, f"molecule {mol + 1}: {block[:1]}")
        if not aligned:
            return  # the lines that follow no longer belong to their molecules
        pos = [gemmi.Position(*[float(v) for v in x]) for x in xyz]
        for i in range(1, n + 1):
            words = block[i - 1].split()
            n1, n2, n3 = (int(v) for v in words[:3])
            d, theta, tau = (float(v) for v in words[3:])
            where = f"molecule {mol + 1} atom {i}"
            if i == 1:
                tally.check((n1, n2, n3) == (0, 0, 0) and (d, theta, tau) == (0, 0, 0), where)
                continue
            if i == 2:
                n1, n2 = 1, 0
            tally.check(1 <= n1 < i and (i < 3 or 1 <= n2 < i), f"{where}: partners {words[:3]}")
            p, a = pos[i - 1], pos[n1 - 1]
            tally.check(abs(p.dist(a) - d) <= 4e-6 * max(1.0, d), f"{where}: distance {d}")
            if i == 2:
                continue
            want = math.degrees(gemmi.calculate_angle(p, a, pos[n2 - 1]))
            tally.check(abs(want - theta) <= 2e-3, f"{where}: angle {theta} vs {want}")
            if i == 3:
                tally.check(tau == 0.0, f"{where}: torsion {tau}")
                continue
            tally.check(1 <= n3 < i and len({n1, n2, n3}) == 3, f"{where}: partners {words[:3]}")
            want = -math.degrees(gemmi.calculate_dihedral(p, a, pos[n2 - 1], pos[n3 - 1]))
            diff = (tau - want + 180.0) % 360.0 - 180.0
            tally.check(abs(diff) <= 0.05 and -179.999 < tau <= 180.0,
                        f"{where}: torsion {tau} vs {want}")
        # Rebuilt: atom k at M^T (r_k - r1), M the frame of atoms 1-3.
        r = np.array(xyz, dtype=float)
        u = (r[1] - r[0]) / np.linalg.norm(r[1] - r[0])
        e = np.cross(u, r[2] - r[0])
        e /= np.linalg.norm(e)
        m = np.column_stack([u, np.cross(e, u), e])
        for k in range(n):
            got = np.array([float(v) for v in block[n + k].split()])
            want = m.T @ (r[k] - r[0])
            tally.check(np.max(np.abs(got - want)) <= 2e-4,
                        f"molecule {mol + 1} rebuilt atom {k + 1}: {got} vs {want}")


def rotation(kind, a):
    if kind == "P":
        return Rotation.from_euler("ZYZ", a, degrees=True).as_matrix()
    return Rotation.from_euler("ZXZ", [a[0], -a[1], a[2]], degrees=True).as_matrix()


def placed_cases(rng, tally, folder):
    cases, text = [], []
    for cell in CELLS:
        for kind in ("P", "E"):
            xyz, refs = random_molecule(rng, search=False)
            orient = float32_list(rng.uniform(-180, 180, 3))
            centre = float32_list(rng.uniform(-0.5, 1.5, 3))
            cell32 = float32_list(cell)
            text.append(f"P {numbers_text(cell32)} {kind} {numbers_text(orient)} "
                        f"{numbers_text(centre)} {len(xyz)}")
            text += molecule_text(xyz, refs)
            cases.append((cell32, kind, orient, centre, xyz))
    out = run_probe(folder, "probe_molecule_zmatrix", stdin="\n".join(text) + "\n").splitlines()
    total = sum(len(c[4]) for c in cases)
    tally.check(len(out) == total, f"{len(out)} lines for {total} placed atoms: {out[:1]}")
    if len(out) != total:
        return
    at = 0
    for cell, kind, orient, centre, xyz in cases:
        f = np.array(uctbx.unit_cell(tuple(cell)).fractionalization_matrix()).reshape(3, 3)
        r = rotation(kind, orient)
        for k, x in enumerate(xyz):
            got = np.array([float(v) for v in out[at].split()])
            at += 1
            want = f @ (r @ np.array(x, dtype=float)) + np.array(centre)
            tally.check(np.max(np.abs(got - want)) <= 2e-5,
                        f"cell {cell} {kind} {orient} atom {k + 1}: {got} vs {want}")


ELEMENTS = ["H", "C", "N", "O", "S", "Cl", "Fe", "Cu", "Pb"]


def formula_cases(rng, tally, folder):
    cases, text = [], []
    for _ in range(60):
        counts = {e: int(c) for e, c in zip(ELEMENTS, rng.integers(0, 9, len(ELEMENTS))) if c}
        if not counts:
            continue
        species = [e for e, c in counts.items() for _ in range(c)]
        rng.shuffle(species)
        # The species written as a molecule file would: any case, charges.
        words = []
        for s in species:
            w = s if rng.random() < 0.5 else s.lower()
            if rng.random() < 0.3:
                w += rng.choice(["1", "2+", "3-"])
            words.append(w[:4])
        text.append(f"W {len(words)} " + " ".join(words))
        cases.append(counts)
    out = run_probe(folder, "probe_molecule_zmatrix", stdin="\n".join(text) + "\n").splitlines()
    tally.check(len(out) == 2 * len(cases), f"{len(out)} lines for {len(cases)} formulas")
    if len(out) != 2 * len(cases):
        return
    for k, counts in enumerate(cases):
        formula, weight = out[2 * k], float(out[2 * k + 1])
        order = sorted(counts, key=lambda e: getattr(periodictable, e).number)
        want_formula = "".join(f"{e}{counts[e]}" for e in order)
        tally.check(formula == want_formula, f"formula {formula} vs {want_formula}")
        want = sum(getattr(periodictable, e).mass * c for e, c in counts.items())
        tally.check(abs(weight - want) <= 5e-4 * want, f"{want_formula}: weight {weight} vs {want}")


def main():
    folder = sys.argv[1]
    rng = np.random.default_rng(20261217)
    tally = Tally("oracle_molecule_zmatrix")
    zmatrix_cases(rng, tally, folder)
    placed_cases(rng, tally, folder)
    formula_cases(rng, tally, folder)
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
