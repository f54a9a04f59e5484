"""Nuclear and magnetic structure factors in magnetic space groups against
sums worked independently in numpy.

The operators and time reversals of each group come from spglib's magnetic
data base (get_magnetic_symmetry_from_database), the entry being matched to
the BNS number that the probe reports for the group it built (spglib's
get_magnetic_spacegroup_type).  The oracle places every atom under every
operator, turns the moment as an axial vector (det R x time reversal x R in
the lattice basis), sums the nuclear amplitudes (with f' and f'') and the
magnetic vector in Cartesian axes (cctbx uctbx orthogonalisation), projects
M - e(e.M) and compares Fsq_Nuc, Fsq_Mag and the stored vector Mhv
(components along the cell axes times F_Mult).  Cases: a ferromagnet, an
antiferromagnet with anti-centring, monoclinic and hexagonal cells, Cen 1
and 2, spherical moments (Jbt -10), a twin call and a domain call with a
translation.  Spherical moments are given in the cell's Cartesian frame
(z along c, y in the bc plane)."""
import math
import sys

import numpy as np
import spglib

sys.path.insert(0, __file__.rsplit("/", 3)[0] + "/support")
from oracle_util import Tally, run_probe  # noqa: E402

from cctbx import uctbx  # noqa: E402

P_MAG = 0.269542
NUC = (2.1, 10.0, 1.3, 3.0, 0.7, 0.5, 0.2, 30.0, 0.9, 0.35, 0.6)
J0 = (0.4220, 17.684, 0.5948, 6.005, 0.0043, -0.609, -0.0219)


def f_nuc(s2):
    c = NUC
    f = sum(c[2 * i] * math.exp(-c[2 * i + 1] * s2) for i in range(4)) + c[8] + c[9]
    return f, c[10]


def j0(s2):
    A, a, B, b, C, c, D = J0
    return A * math.exp(-a * s2) + B * math.exp(-b * s2) + C * math.exp(-c * s2) + D


def spglib_ops(bns):
    for n in range(1, 1652):
        if spglib.get_magnetic_spacegroup_type(n)["bns_number"] == bns:
            d = spglib.get_magnetic_symmetry_from_database(n)
            return list(zip(d["rotations"], d["translations"], d["time_reversals"]))
    raise SystemExit("no spglib entry for " + bns)


def moment_axes(cell, jbt, m):
    """Moment components along the unit vectors of a, b, c."""
    if jbt > 0:
        return np.array(m, dtype=float)
    # The cell's Cartesian frame: z along c, x along b x c, y in the bc plane.
    uc = uctbx.unit_cell(cell)
    A = np.array(uc.orthogonalization_matrix()).reshape(3, 3)
    b, c = A[:, 1], A[:, 2]
    z = c / np.linalg.norm(c)
    x = np.cross(b, c)
    x /= np.linalg.norm(x)
    y = np.cross(z, x)
    mod, phi, theta = m
    p, t = math.radians(phi), math.radians(theta)
    xyz = mod * np.array([math.sin(t) * math.cos(p), math.sin(t) * math.sin(p), math.cos(t)])
    cart = np.array([x, y, z]).T @ xyz
    return np.array(cell[:3]) * (np.linalg.inv(A) @ cart)


def oracle(case, ops, h):
    cell, jbt, cen, fmult = case["cell"], case["jbt"], case["cen"], case["fmult"]
    uc = uctbx.unit_cell(cell)
    A = np.array(uc.orthogonalization_matrix()).reshape(3, 3)
    e = np.array(cell[:3], dtype=float)
    hv = np.array(h["hkl"], dtype=float)
    T = np.array(h.get("T", np.eye(3)), dtype=float)
    kind = h.get("kind", "N")
    d = np.array(h.get("d", (0, 0, 0)), dtype=float)
    if "T" in h and kind == "T":
        hv = T.T @ hv
    s2 = h["stl2"]
    f, fpp = f_nuc(s2)
    fm = j0(s2)
    Fn_p = Fn_m = 0j
    Pc = np.zeros(3)
    Ps = np.zeros(3)
    for at in case["atoms"]:
        r = np.array(at["r"], dtype=float)
        mu = moment_axes(cell, jbt, at["m"]) / e
        if "T" in h and kind != "T":
            mu = T @ mu
            if "d" in h:
                r = T @ r + d
        wb = math.exp(-at["B"] * s2)
        w = at["occ"] * wb
        for R, t, tr in ops:
            arg = 2 * math.pi * (hv @ (R @ r + t))
            Fn_p += w * (f + 1j * fpp) * np.exp(1j * arg)
            Fn_m += w * (f + 1j * fpp) * np.exp(-1j * arg)
            if at["nt"] in (1, 3):
                mr = (1 - 2 * tr) * round(np.linalg.det(R)) * (R @ mu)
                p = w * P_MAG * fm
                Pc += p * math.cos(arg) * mr
                Ps += p * math.sin(arg) * mr
    ihkl = h["ihkl"]
    nuclear = ihkl in (0, 2)
    Ps_all = Ps.copy()
    if cen == 2:
        # Only the cosine sums enter both results.
        Ps[:] = 0.0
        Fn_p = 0j
        for at in case["atoms"]:
            r = np.array(at["r"], dtype=float)
            if "T" in h and kind != "T" and "d" in h:
                r = T @ r + d
            w = at["occ"] * math.exp(-at["B"] * s2)
            for R, t, tr in ops:
                Fn_p += w * (f + 1j * fpp) * math.cos(2 * math.pi * (hv @ (R @ r + t)))
        fsq_nuc = abs(Fn_p) ** 2
    else:
        fsq_nuc = 0.5 * (abs(Fn_p) ** 2 + abs(Fn_m) ** 2)
    if not nuclear:
        fsq_nuc = 0.0
    Q = np.array(uc.fractionalization_matrix()).reshape(3, 3).T @ hv
    q = Q / np.linalg.norm(Q)
    fsq_mag = 0.0
    if ihkl != 0:
        for P in (Pc, Ps):
            M = A @ P
            perp = M - q * (q @ M)
            fsq_mag += perp @ perp
    else:
        Pc[:] = 0.0
        Ps_all[:] = 0.0
    # The stored vector keeps the sine parts whatever Cen.
    mhv = []
    for i in range(3):
        mhv += [fmult * e[i] * Pc[i], fmult * e[i] * Ps_all[i]]
    return fsq_nuc, fsq_mag, mhv


def probe_input(case):
    lines = ["GROUP " + case["group"], "CELL " + " ".join(map(str, case["cell"])),
             f"PHASE {case['jbt']} {case['cen']} {case['fmult']}",
             "NUC " + " ".join(map(str, NUC)), "MAGFF " + " ".join(map(str, J0))]
    for at in case["atoms"]:
        lines.append("ATOM " + " ".join(map(str, list(at["r"]) + [at["B"], at["occ"], at["nt"]] +
                                        list(at["m"]))))
    for h in case["hkl"]:
        uc = uctbx.unit_cell(case["cell"])
        h["stl2"] = uc.d_star_sq(tuple(h["hkl"])) / 4.0
        text = f"HKL {h['hkl'][0]} {h['hkl'][1]} {h['hkl'][2]} {h['ihkl']} {h['stl2']!r}"
        if "T" in h:
            t = " ".join(str(int(v)) for v in np.ravel(h["T"]))
            dd = h.get("d")
            text += f" 1 {t} {h['kind']} {1 if dd is not None else 0} " + \
                " ".join(map(str, dd if dd is not None else (0, 0, 0)))
        else:
            text += " 0"
        lines.append(text)
    lines.append("END")
    return "\n".join(lines) + "\n"


def hkls(lst, ihkl=2, **extra):
    return [dict(hkl=h, ihkl=ihkl, **extra) for h in lst]


FE = [dict(r=(0.12, 0.25, 0.37), B=0.4, occ=1.0, nt=1, m=(1.2, 0.0, 2.1)),
      dict(r=(0.0, 0.0, 0.0), B=0.3, occ=0.5, nt=1, m=(0.0, 1.7, 0.0)),
      dict(r=(0.31, 0.07, 0.61), B=0.6, occ=1.0, nt=0, m=(0, 0, 0))]
GENERAL = [(1, 0, 0), (0, 1, 1), (1, 1, 1), (2, 1, 0), (1, 2, 3), (0, 0, 2), (3, 1, 2)]
HEX = [(1, 0, 0), (1, 0, 1), (1, 1, 0), (2, 0, 1), (1, 1, 2), (0, 0, 2), (2, 1, 3)]

CASES = [
    dict(name="ferromagnet 62.448", group="546", cell=(5.4, 7.6, 5.3, 90, 90, 90), jbt=10,
         cen=1, fmult=1.0, atoms=FE, hkl=hkls(GENERAL)),
    dict(name="ferromagnet 62.448 Cen 2", group="546", cell=(5.4, 7.6, 5.3, 90, 90, 90),
         jbt=10, cen=2, fmult=2.0, atoms=FE, hkl=hkls(GENERAL)),
    dict(name="anti-centred 139.540", group="1200", cell=(3.9, 3.9, 9.8, 90, 90, 90), jbt=10,
         cen=1, fmult=1.0,
         atoms=[dict(r=(0.0, 0.0, 0.35), B=0.2, occ=1.0, nt=1, m=(0.0, 0.0, 3.2)),
                dict(r=(0.0, 0.5, 0.25), B=0.5, occ=1.0, nt=0, m=(0, 0, 0))],
         hkl=hkls([(1, 0, 0), (1, 1, 1), (0, 0, 1), (1, 0, 2), (2, 1, 2)], ihkl=1) +
         hkls([(1, 1, 0), (1, 0, 1), (0, 0, 2), (2, 1, 1)], ihkl=2)),
    dict(name="monoclinic 14.77", group="84", cell=(5.1, 6.3, 7.7, 90, 104.5, 90), jbt=10,
         cen=1, fmult=1.0, atoms=FE, hkl=hkls(GENERAL)),
    dict(name="monoclinic 14.84 spherical", group="91", cell=(5.1, 6.3, 7.7, 90, 98.0, 90),
         jbt=-10, cen=1, fmult=1.0,
         atoms=[dict(r=(0.12, 0.25, 0.37), B=0.4, occ=1.0, nt=1, m=(2.5, 30.0, 70.0)),
                dict(r=(0.4, 0.1, 0.8), B=0.2, occ=0.8, nt=3, m=(1.5, -45.0, 120.0))],
         hkl=hkls(GENERAL)),
    dict(name="hexagonal 194.268", group="1498", cell=(4.1, 4.1, 6.7, 90, 90, 120), jbt=10,
         cen=1, fmult=1.0,
         atoms=[dict(r=(1 / 3, 2 / 3, 0.09), B=0.3, occ=1.0, nt=1, m=(1.1, 0.0, 1.9)),
                dict(r=(0.17, 0.34, 0.25), B=0.3, occ=1.0, nt=1, m=(0.0, 0.0, 2.0))],
         hkl=hkls(HEX)),
    dict(name="twin 139.540", group="1200", cell=(3.9, 3.9, 9.8, 90, 90, 90), jbt=10, cen=1,
         fmult=1.0,
         atoms=[dict(r=(0.1, 0.2, 0.35), B=0.2, occ=1.0, nt=1, m=(1.0, 0.5, 3.2))],
         hkl=hkls([(1, 0, 0), (1, 2, 1), (2, 1, 3)], ihkl=2,
                  T=((0, 1, 0), (-1, 0, 0), (0, 0, 1)), kind="T")),
    dict(name="domain 14.77", group="84", cell=(5.1, 6.3, 7.7, 90, 104.5, 90), jbt=10, cen=1,
         fmult=1.0, atoms=FE,
         hkl=hkls(GENERAL, ihkl=2, T=((-1, 0, 0), (0, 1, 0), (0, 0, -1)), kind="N",
                  d=(0.1, 0.25, 0.3))),
]


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_msg_strfac")
    # One probe run for every case (the data base is read once): each job's
    # output starts with its GROUP line.
    text = run_probe(folder, "probe_msg_strfac", stdin="".join(probe_input(c) for c in CASES))
    jobs = [("GROUP" + part).split("\n") for part in text.split("GROUP")[1:]]
    tally.check(len(jobs) == len(CASES), f"{len(jobs)} jobs answered, {len(CASES)} asked")
    for case, out in zip(CASES, jobs):
        head = out[0].split()
        tally.check(head[0] == "GROUP" and int(head[1]) > 0, f"{case['name']}: group")
        ops = spglib_ops(head[2])
        tally.check(len(ops) == int(head[1]),
                    f"{case['name']}: {head[1]} operators, spglib {len(ops)}")
        for h, row in zip(case["hkl"], out[1:]):
            got = [float(v) for v in row.split()]
            fn, fm, mhv = oracle(case, ops, h)
            want = [fn, fm] + mhv
            scale = max(1.0, max(abs(v) for v in want))
            for name, g, w in zip(["Fsq_Nuc", "Fsq_Mag"] + [f"Mhv{i}" for i in range(1, 7)],
                                  got, want):
                tally.check(abs(g - w) <= 2e-4 * scale,
                            f"{case['name']} {h['hkl']} {name}: {g} vs {w}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
