"""Structure factors of displacement-modulated phases against cctbx.

For each case the oracle finds the commensurate supercell of the
propagation vectors itself (the least common multiple of the denominators
of their components), places every atom under every operator of the group
(from cctbx sgtbx) in every cell L of the supercell at

    R_s x + t_s + L + sum_w D(s, m_w) u_w(L),
    u_w,i(L) = (R_i cos 2 pi theta + I_i sin 2 pi theta) / edge_i,
    theta = Ph + shift(m_w, s) + k_w . L,

builds that supercell as a P1 cctbx xray.structure (isotropic B, the same
Gaussian scattering factors given as custom scattering types, f' and f''),
and computes the structure factors at the supercell indices H (H_i = n_i h_i)
directly.  Checked, with Ncell = n1 n2 n3:
  - F(H) = Ncell (ASFA + i BSFA) of StrFac_Displacive with Cen 1;
  - (|F(H)|^2 + |F(-H)|^2) / 2 = Ncell^2 Fsq;
  - PHASEN = arg F(H) in 0..2 pi;
  - the supercell of Supercell_From_Kvectors;
  - every displacement of Atom_Wave_Displacement.
Cases: monoclinic P 1 21/c 1 with k = (1/2, 0, 0); orthorhombic P 21 21 21
with k1 = (0, 0, 1/3) and k2 = (1/2, 1/2, 0) and two displacement-matrix
sets; hexagonal P 63 with k = (1/3, 1/3, 0)."""
import cmath
import math
import sys
from fractions import Fraction

import numpy as np

sys.path.insert(0, __file__.rsplit("/", 3)[0] + "/support")
from oracle_util import Tally, float32_list, run_probe  # noqa: E402

from cctbx import adptbx, crystal, miller, sgtbx, uctbx, xray  # noqa: E402
from cctbx.array_family import flex  # noqa: E402
from cctbx.eltbx import xray_scattering  # noqa: E402

# Species: a1 b1 a2 b2 a3 b3 a4 b4 c f' f'' and the element name that
# carries them in cctbx.
SPECIES = {
    1: ("Fe", (11.77, 4.76, 7.36, 0.31, 3.52, 15.35, 2.30, 76.88, 1.04, -1.1, 3.2)),
    2: ("O", (3.05, 13.28, 2.29, 5.70, 1.55, 0.32, 0.87, 32.91, 0.25, 0.05, 0.03)),
}


def f32(v):
    return float32_list([v])[0]


CASES = [
    {
        "name": "P 1 21/c 1, k = (1/2, 0, 0)",
        "group": "P 1 21/c 1",
        "cell": (5.4, 7.1, 6.3, 90.0, 104.5, 90.0),
        "kvec": [(0.5, 0.0, 0.0)],
        # Set 1: the operators' own rotations; phase shifts per operator.
        "sets": [("polar", (0.0, 0.1, 0.25, -0.15))],
        "atoms": [
            ((0.12, 0.23, 0.34, 0.6, 1.0, 1),
             [(1, 1, (0.15, -0.08, 0.05, 0.04, 0.12, -0.06, 0.1))]),
            ((0.41, 0.07, 0.83, 0.9, 0.8, 2), []),
            ((0.27, 0.61, 0.12, 0.4, 0.9, 2),
             [(1, 1, (-0.05, 0.10, 0.02, 0.09, 0.0, 0.07, 0.35)),
              (1, 1, (0.03, 0.0, -0.06, 0.0, 0.05, 0.02, 0.6))]),
        ],
        "box": (4, 3, 3),
    },
    {
        "name": "P 21 21 21, k1 = (0, 0, 1/3), k2 = (1/2, 1/2, 0)",
        "group": "P 21 21 21",
        "cell": (7.2, 5.1, 9.3, 90.0, 90.0, 90.0),
        "kvec": [(0.0, 0.0, 1.0 / 3.0), (0.5, 0.5, 0.0)],
        "sets": [("polar", (0.0, 0.05, -0.2, 0.3)), ("axial", (0.0, 0.5, 0.125, -0.375))],
        "atoms": [
            ((0.13, 0.29, 0.06, 0.5, 1.0, 1),
             [(1, 1, (0.12, 0.05, -0.10, 0.03, -0.07, 0.08, 0.2)),
              (2, 2, (0.02, -0.06, 0.04, 0.08, 0.03, -0.05, 0.05))]),
            ((0.38, 0.72, 0.44, 0.7, 0.6, 2),
             [(2, 1, (0.0, 0.09, 0.05, -0.04, 0.0, 0.10, 0.7))]),
        ],
        "box": (3, 3, 4),
    },
    {
        "name": "P 63, k = (1/3, 1/3, 0)",
        "group": "P 63",
        "cell": (6.0, 6.0, 4.5, 90.0, 90.0, 120.0),
        "kvec": [(1.0 / 3.0, 1.0 / 3.0, 0.0)],
        "sets": [("polar", (0.0, 0.1, -0.1, 0.2, -0.2, 0.5))],
        "atoms": [
            ((0.33, 0.17, 0.25, 0.5, 1.0, 1),
             [(1, 1, (0.10, 0.04, 0.06, -0.05, 0.08, 0.0, 0.15))]),
            ((0.05, 0.44, 0.71, 0.8, 0.7, 2), []),
        ],
        "box": (4, 4, 2),
    },
]


def supercell(kvec):
    n = []
    for i in range(3):
        m = 1
        for k in kvec:
            d = Fraction(k[i]).limit_denominator(1000).denominator
            m = m * d // math.gcd(m, d)
        n.append(m)
    return n


def group_ops(symbol):
    ops = []
    for op in sgtbx.space_group_info(symbol).group():
        r = np.array(op.r().as_double(), dtype=float).reshape(3, 3)
        t = np.array(op.t().as_double(), dtype=float)
        ops.append((r, t))
    return ops


def disp_matrix(kind, r):
    return r if kind == "polar" else np.linalg.det(r) * r


def displacement(case, ops, waves, s, L):
    e = np.array(case["cell"][:3], dtype=float)
    u = np.zeros(3)
    for dep, dvek, v in waves:
        kind, shifts = case["sets"][dep - 1]
        k = np.array(case["kvec"][dvek - 1], dtype=float)
        theta = v[6] + shifts[s] + k @ np.array(L, dtype=float)
        c, sn = math.cos(2 * math.pi * theta), math.sin(2 * math.pi * theta)
        vec = (np.array(v[:3]) * c + np.array(v[3:6]) * sn) / e
        u += disp_matrix(kind, ops[s][0]) @ vec
    return u


def rounded(case):
    """The case with every real rounded to single precision, as the probe
    holds it."""
    c = dict(case)
    c["cell"] = tuple(f32(v) for v in case["cell"])
    c["kvec"] = [tuple(f32(v) for v in k) for k in case["kvec"]]
    c["sets"] = [(kind, tuple(f32(v) for v in sh)) for kind, sh in case["sets"]]
    c["atoms"] = [(tuple(f32(v) for v in a[:5]) + (a[5],),
                   [(d, q, tuple(f32(v) for v in w)) for d, q, w in waves])
                  for a, waves in case["atoms"]]
    return c


def indices(n, box):
    out = []
    for h in range(-box[0], box[0] + 1):
        for k in range(0, box[1] + 1):
            for l in range(-box[2], box[2] + 1):
                if (h, k, l) != (0, 0, 0) and (h + 2 * k + 3 * l) % 3 == 0:
                    out.append((h, k, l))
    return out


def main():
    tally = Tally("displacive structure factors")
    for raw in CASES:
        case = rounded(raw)
        ops = group_ops(case["group"])
        n = supercell(case["kvec"])
        ncell = n[0] * n[1] * n[2]
        cell = case["cell"]
        super_cell = uctbx.unit_cell((n[0] * cell[0], n[1] * cell[1], n[2] * cell[2]) + tuple(cell[3:]))
        sym = crystal.symmetry(unit_cell=super_cell, space_group_symbol="P 1")

        # The displaced supercell in P1.
        scatterers = flex.xray_scatterer()
        fscale = 0.0
        for j, (atom, waves) in enumerate(case["atoms"]):
            x = np.array(atom[:3], dtype=float)
            name, coef = SPECIES[atom[5]]
            for s, (r, t) in enumerate(ops):
                for L in np.ndindex(*n):
                    pos = r @ x + t + np.array(L) + displacement(case, ops, waves, s, L)
                    scatterers.append(xray.scatterer(
                        label=f"{name}{j + 1}_{s}_{L[0]}{L[1]}{L[2]}",
                        site=tuple(pos / np.array(n)),
                        u=adptbx.b_as_u(atom[3]), occupancy=atom[4],
                        scattering_type=name, fp=coef[9], fdp=coef[10]))
                    fscale += atom[4] * (abs(sum(coef[0:9:2])) + abs(coef[8]) + abs(coef[9]) + coef[10])
        xs = xray.structure(crystal.special_position_settings(sym, min_distance_sym_equiv=0),
                            scatterers=scatterers)
        custom = {name: xray_scattering.gaussian(
            [c[0], c[2], c[4], c[6]], [c[1], c[3], c[5], c[7]], c[8])
            for name, c in SPECIES.values()}
        xs.scattering_type_registry(custom_dict=custom)

        hkl = indices(n, raw["box"])
        mset = miller.set(sym, flex.miller_index(hkl), anomalous_flag=True)
        fplus = mset.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().data()
        mminus = miller.set(sym, flex.miller_index([tuple(-v for v in H) for H in hkl]),
                            anomalous_flag=True)
        fminus = mminus.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().data()

        # The job for the probe.
        lines = ["CELL " + " ".join(repr(v) for v in cell), "CEN 1"]
        lines += ["KVEC " + " ".join(repr(v) for v in k) for k in case["kvec"]]
        for r, t in ops:
            lines.append("OP " + " ".join(repr(float(v)) for v in list(r.ravel()) + list(t)))
        for m, (kind, shifts) in enumerate(case["sets"], start=1):
            for s, (r, _) in enumerate(ops):
                d = disp_matrix(kind, r)
                lines.append(f"DISP {m} {s + 1} " + " ".join(repr(float(v)) for v in d.ravel())
                             + " " + repr(shifts[s]))
        for k, (name, c) in SPECIES.items():
            lines.append(f"SPECIES {k} " + " ".join(repr(f32(v)) for v in c))
        for atom, waves in case["atoms"]:
            lines.append("ATOM " + " ".join(repr(v) for v in atom))
            for dep, dvek, v in waves:
                lines.append(f"WAVE {dep} {dvek} " + " ".join(repr(x) for x in v))
        for H in hkl:
            h = [H[i] / n[i] for i in range(3)]
            stl2 = super_cell.stol_sq(H)
            lines.append("HKL " + " ".join(repr(v) for v in h) + " " + repr(stl2))
        lines.append("UCELL " + " ".join(str(v) for v in n))
        lines.append("END")
        out = run_probe(sys.argv[1], "probe_displacive_sf", stdin="\n".join(lines) + "\n").split("\n")

        name = raw["name"]
        got_cell = [int(v) for v in out[0].split()[1:4]]
        tally.check(got_cell == n, f"{name}: supercell {got_cell}, expected {n}")
        worst = strongest = 0.0
        satellites = 0
        for i, H in enumerate(hkl):
            a, b, fsq, phase = (float(v) for v in out[1 + i].split()[1:5])
            F = ncell * complex(a, b)
            ref = fplus[i]
            tol = 1.0e-4 * abs(ref) + 1.0e-6 * fscale
            if abs(ref) > 1.0e-3 * fscale:
                worst = max(worst, abs(F - ref) / abs(ref))
            if any(H[q] % n[q] for q in range(3)):
                satellites += 1
                strongest = max(strongest, abs(ref) / fscale)
            tally.check(abs(F - ref) <= tol,
                        f"{name} H {H}: F {F:.6f}, cctbx {ref:.6f}")
            mean = 0.5 * (abs(ref) ** 2 + abs(fminus[i]) ** 2)
            tally.check(abs(ncell * ncell * fsq - mean) <= 2.0e-4 * mean + 2.0e-6 * fscale * abs(ref) + 1e-6 * fscale,
                        f"{name} H {H}: Ncell^2 Fsq {ncell * ncell * fsq:.6f}, cctbx {mean:.6f}")
            if abs(ref) > 1.0e-3 * fscale:
                want = cmath.phase(ref) % (2 * math.pi)
                diff = abs((phase - want + math.pi) % (2 * math.pi) - math.pi)
                tally.check(diff < 1.0e-3, f"{name} H {H}: PHASEN {phase:.6f}, arg F {want:.6f}")
        # Displacements of every atom, operator and cell.
        for row in out[1 + len(hkl):]:
            if not row.startswith("U "):
                continue
            p = row.split()
            j, s, L = int(p[1]), int(p[2]), tuple(int(v) for v in p[3:6])
            u = np.array([float(v) for v in p[6:9]])
            want = displacement(case, ops, case["atoms"][j - 1][1], s - 1, L)
            tally.check(np.max(np.abs(u - want)) < 2.0e-6,
                        f"{name} atom {j} op {s} cell {L}: u {u}, expected {want}")
        print(f"{name}: {len(hkl)} reflections ({satellites} satellites, the strongest "
              f"{strongest:.3f} of the scale), supercell {n}, largest relative difference "
              f"{worst:.2e}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
