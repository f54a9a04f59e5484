"""Compares rigid-body groups and molecule conversions with numpy and cctbx.

- Member positions of standard groups (spherical, Cartesian and cylindrical
  internal coordinates) equal numpy rotations Rz(phi) Ry(theta) Rz(chi) of
  the local vectors, fractionalised by cctbx.uctbx, plus the origin.
- F^2 of free atoms (anisotropic and isotropic) in P 1 21 1 equals the mean
  of |F(h)|^2 and |F(-h)|^2 of a cctbx direct summation with the same
  Gaussians, f' and f''; with Irf 4 and ipow 0, |F(h)|^2.
- A Z-matrix converted to Cartesian positions gives back its distances,
  bond angles and torsions, measured by numpy.
- A Cartesian molecule converted to a Z-matrix and back lands in the frame
  of its first three atoms (numpy), and its Z-matrix values measure the
  original positions.
- The eigenvalues of the T and L listing equal numpy.linalg.eigh of 100 T
  and (180/pi)^2 L, with the eigenvectors up to sign.
Usage: oracle_rigid_groups.py <folder of the probes>
"""

import math
import os
import random
import sys

import numpy as np
from cctbx import crystal, miller, uctbx, xray
from cctbx.array_family import flex
from cctbx.eltbx import xray_scattering

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, numbers_text, run_probe  # noqa: E402


def rz(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]])


def ry(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])


def numbers(text):
    return [[float(x) for x in line.split()] for line in text.strip().split("\n") if line.strip()]


def check_groups(folder, tally, rng):
    for case in range(12):
        cell = float32_list([rng.uniform(4, 12), rng.uniform(4, 12), rng.uniform(4, 12),
                             rng.uniform(70, 110), rng.uniform(70, 110), rng.uniform(70, 110)])
        uc = uctbx.unit_cell(cell)
        g = float32_list([rng.uniform(0, math.pi), rng.uniform(-math.pi, math.pi),
                          rng.uniform(-math.pi, math.pi)] + [rng.uniform(0, 1) for _ in range(3)])
        members = []
        for j in range(6):
            kind = j % 3
            if kind == 0:
                q = [rng.uniform(0, 3), rng.uniform(0, math.pi), rng.uniform(-math.pi, math.pi)]
            elif kind == 1:
                q = [rng.uniform(-2, 2) for _ in range(3)]
            else:
                q = [rng.uniform(0, 3), rng.uniform(-math.pi, math.pi), rng.uniform(-2, 2)]
            members.append((kind, float32_list(q)))
        stdin = numbers_text(cell) + "\n" + numbers_text(g) + "\n%d\n" % len(members)
        stdin += "".join("%d %s\n" % (k, numbers_text(q)) for k, q in members)
        got = numbers(run_probe(folder, "probe_rigid_groups", ["groups"], stdin))
        rot = rz(g[1]) @ ry(g[0]) @ rz(g[2])
        for (kind, q), x in zip(members, got):
            if kind == 0:
                v = q[0] * np.array([math.sin(q[1]) * math.cos(q[2]),
                                     math.sin(q[1]) * math.sin(q[2]), math.cos(q[1])])
            elif kind == 1:
                v = np.array(q)
            else:
                v = np.array([q[0] * math.cos(q[1]), q[0] * math.sin(q[1]), q[2]])
            want = np.array(uc.fractionalize(tuple(rot @ v))) + np.array(g[3:6])
            err = float(np.max(np.abs(np.array(x) - want)))
            tally.check(err < 2e-5, "group case %d kind %d: %s vs %s" % (case, kind, x, want))


def check_structure_factors(folder, tally, rng):
    for case in range(6):
        cell = float32_list([rng.uniform(4, 9), rng.uniform(4, 9), rng.uniform(4, 9), 90,
                             rng.uniform(92, 110), 90])
        cs = crystal.symmetry(unit_cell=cell, space_group_symbol="P 1 21 1")
        uc = cs.unit_cell()
        ops = "1 0 0 0 1 0 0 0 1 0 0 0\n-1 0 0 0 1 0 0 0 -1 0 0.5 0\n"
        atoms, custom = [], {}
        scatterers = flex.xray_scatterer()
        for a in range(4):
            site = float32_list([rng.uniform(0, 1) for _ in range(3)])
            occ = float32_list([rng.uniform(0.3, 1.0)])[0]
            a_coef = float32_list([rng.uniform(0.5, 6) for _ in range(4)])
            b_coef = float32_list([rng.uniform(0.2, 40) for _ in range(4)])
            c_coef, fp, fdp = float32_list([rng.uniform(0, 2), rng.uniform(-1, 1),
                                            rng.uniform(0, 3)])
            name = "Q%d" % (a + 1)
            custom[name] = xray_scattering.gaussian(a_coef, b_coef, c_coef)
            if a < 3:
                # Anisotropic: a positive-definite U* (from a random U_cart).
                m = np.array([[rng.uniform(-0.1, 0.1) for _ in range(3)] for _ in range(3)])
                ucart = m @ m.T + 0.005 * np.eye(3)
                ustar = adptbx_u_cart_as_u_star(uc, ucart)
                ustar = cs.space_group().average_u_star(ustar)
                beta = float32_list([2 * math.pi ** 2 * u for u in ustar])
                ustar = [b / (2 * math.pi ** 2) for b in beta]
                biso = 0.0
                sc = xray.scatterer(label=name, site=site, u=tuple(ustar), occupancy=occ,
                                    scattering_type=name, fp=fp, fdp=fdp)
            else:
                beta = [0.0] * 6
                biso = float32_list([rng.uniform(0.5, 3)])[0]
                sc = xray.scatterer(label=name, site=site, b=biso, occupancy=occ,
                                    scattering_type=name, fp=fp, fdp=fdp)
            scatterers.append(sc)
            coef = [v for pair in zip(a_coef, b_coef) for v in pair] + [c_coef, fp, fdp]
            atoms.append(site + [biso, occ] + beta + coef)
        xs = xray.structure(crystal_symmetry=cs, scatterers=scatterers)
        xs.scattering_type_registry(custom_dict=custom)
        hkl = [(rng.randint(-4, 4), rng.randint(-4, 4), rng.randint(-4, 4)) for _ in range(15)]
        hkl = [h for h in hkl if h != (0, 0, 0)]
        s2 = float32_list([uc.d_star_sq(h) / 4 for h in hkl])
        ms = miller.set(cs, flex.miller_index(hkl + [tuple(-x for x in h) for h in hkl]),
                        anomalous_flag=True)
        f = list(ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().data())
        n = len(hkl)
        for irf, ipow in ((0, 0), (4, 0)):
            stdin = numbers_text(cell) + "\n2\n" + ops + "%d\n" % len(atoms)
            stdin += "".join(numbers_text(a) + "\n" for a in atoms)
            stdin += "1 %d %d %d\n" % (irf, ipow, n)
            stdin += "".join("%d %d %d %s\n" % (h + (repr(s),)) for h, s in zip(hkl, s2))
            got = [r[0] for r in numbers(run_probe(folder, "probe_rigid_groups", ["sf"], stdin))]
            for i in range(n):
                if irf == 4:
                    want = abs(f[i]) ** 2
                else:
                    want = (abs(f[i]) ** 2 + abs(f[i + n]) ** 2) / 2
                tally.check(abs(got[i] - want) <= 1e-4 * max(1.0, want),
                            "F2 case %d irf %d h %s: %g vs %g" % (case, irf, hkl[i], got[i], want))


def adptbx_u_cart_as_u_star(uc, ucart):
    from cctbx import adptbx
    u = (ucart[0, 0], ucart[1, 1], ucart[2, 2], ucart[0, 1], ucart[0, 2], ucart[1, 2])
    return adptbx.u_cart_as_u_star(uc, u)


def internal(x, p1, p2, p3):
    """Distance, bond angle at p1 and torsion (positive when x lies on the
    side of (p2 - p1) x (p3 - p2))."""
    v, w = x - p1, p2 - p1
    d = np.linalg.norm(v)
    ang = math.degrees(math.acos(max(-1.0, min(1.0, v @ w / (d * np.linalg.norm(w))))))
    b1, b2, b3 = p1 - x, p2 - p1, p3 - p2
    n1, n2 = np.cross(b1, b2), np.cross(b2, b3)
    iupac = math.degrees(math.atan2(np.linalg.norm(b2) * (b1 @ n2), n1 @ n2))
    return d, ang, -iupac


def angle_diff(a, b):
    return abs((a - b + 180.0) % 360.0 - 180.0)


def check_zmatrix(folder, tally, rng):
    for case in range(10):
        n = 9
        rows = [[0, 0, 0, 0, 0, 0], [rng.uniform(1, 2), 0, 0, 1, 0, 0],
                [rng.uniform(1, 2), rng.uniform(30, 150), 0, 1 + case % 2, 0, 0]]
        for j in range(4, n + 1):
            refs = rng.sample(range(1, j), 3)
            rows.append([rng.uniform(1, 2), rng.uniform(30, 150), rng.uniform(-179, 180)] + refs)
        rows = [float32_list(r[:3]) + r[3:] for r in rows]
        stdin = "%d\n" % n + "".join("%s %d %d %d\n" % (numbers_text(r[:3]), r[3], r[4], r[5])
                                     for r in rows)
        x = [np.array(p) for p in numbers(run_probe(folder, "probe_rigid_groups", ["zmat"], stdin))]
        tally.check(abs(x[1][0] - rows[1][0]) < 1e-5 and abs(x[1][1]) + abs(x[1][2]) == 0,
                    "zmat %d: atom 2 on +x" % case)
        tally.check(x[2][1] >= 0 and x[2][2] == 0, "zmat %d: atom 3 in the xy plane" % case)
        for j in range(4, n + 1):
            r = rows[j - 1]
            d, a, t = internal(x[j - 1], x[r[3] - 1], x[r[4] - 1], x[r[5] - 1])
            ok = abs(d - r[0]) < 1e-4 and abs(a - r[1]) < 1e-3 and angle_diff(t, r[2]) < 1e-3
            tally.check(ok, "zmat %d atom %d: %s vs %s" % (case, j, (d, a, t), r[:3]))


def check_cartesian(folder, tally, rng):
    for case in range(10):
        n = 8
        pts = [np.array([rng.uniform(-1, 1) for _ in range(3)])]
        while len(pts) < n:
            step = np.array([rng.gauss(0, 1) for _ in range(3)])
            p = pts[rng.randrange(len(pts))] + step / np.linalg.norm(step) * rng.uniform(1.1, 1.6)
            if min(np.linalg.norm(p - q) for q in pts) > 0.9:
                pts.append(p)
        pts = [np.array(float32_list(p), dtype=float) for p in pts]
        stdin = "%d\n" % n + "".join("C%d %s\n" % (j + 1, numbers_text(list(p)))
                                     for j, p in enumerate(pts))
        out = numbers(run_probe(folder, "probe_rigid_groups", ["cart"], stdin))
        zrows, back = out[:n], out[n:]
        e1 = (pts[1] - pts[0]) / np.linalg.norm(pts[1] - pts[0])
        e3 = np.cross(e1, pts[2] - pts[0])
        e3 /= np.linalg.norm(e3)
        e2 = np.cross(e3, e1)
        frame = np.column_stack([e1, e2, e3])
        for j in range(n):
            want = frame.T @ (pts[j] - pts[0])
            tally.check(np.max(np.abs(np.array(back[j]) - want)) < 1e-4,
                        "cart %d atom %d: %s vs %s" % (case, j + 1, back[j], want))
        for j in range(4, n + 1):
            r = zrows[j - 1]
            refs = [int(v) for v in r[3:6]]
            tally.check(all(1 <= k < j for k in refs), "cart %d atom %d refs %s" % (case, j, refs))
            d, a, t = internal(pts[j - 1], *(pts[k - 1] for k in refs))
            ok = abs(d - r[0]) < 1e-4 and abs(a - r[1]) < 1e-3 and angle_diff(t, r[2]) < 1e-3
            tally.check(ok, "cart %d atom %d: %s vs %s" % (case, j, (d, a, t), r[:3]))


def check_eigen(folder, tally, rng):
    for case in range(8):
        t = float32_list([rng.uniform(0.005, 0.05) for _ in range(3)] +
                         [rng.uniform(-0.005, 0.005) for _ in range(3)])
        l = float32_list([rng.uniform(0.0005, 0.005) for _ in range(3)] +
                         [rng.uniform(-0.0005, 0.0005) for _ in range(3)])
        out = run_probe(folder, "probe_rigid_groups", ["eigen"],
                        numbers_text(t) + "\n" + numbers_text(l) + "\n")
        lines = [ln for ln in out.split("\n") if "----" in ln and "Eigen" not in ln]
        tally.check(len(lines) == 6, "eigen %d: six lines" % case)
        for tensor, scale, rows in ((t, 100.0, lines[:3]), (l, 3282.8064, lines[3:])):
            a = np.array([[tensor[0], tensor[3], tensor[4]], [tensor[3], tensor[1], tensor[5]],
                          [tensor[4], tensor[5], tensor[2]]]) * scale
            w, v = np.linalg.eigh(a)
            for row in rows:
                val = float(row.split("----")[0])
                vec = np.array([float(x) for x in row.split("----")[1].split()])
                k = int(np.argmin(np.abs(w - val)))
                tally.check(abs(w[k] - val) < 1.5e-4 * max(1.0, abs(val)) + 5e-5,
                            "eigen %d value %g vs %s" % (case, val, w))
                tally.check(abs(abs(vec @ v[:, k]) - 1) < 1e-4,
                            "eigen %d vector %s vs %s" % (case, vec, v[:, k]))


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_rigid_groups")
    rng = random.Random(63)
    check_groups(folder, tally, rng)
    check_structure_factors(folder, tally, rng)
    check_zmatrix(folder, tally, rng)
    check_cartesian(folder, tally, rng)
    check_eigen(folder, tally, rng)
    sys.exit(tally.finish())


if __name__ == "__main__":
    main()
