"""Magnetic structure factors against hand-worked Fourier sums in numpy.

For monoclinic, hexagonal and triclinic cells (orthogonalisation from cctbx
uctbx) the oracle sums the moments of the same atoms under the same
operators and moment matrices as complex Cartesian vectors, projects
M - e(e.M) with e along the scattering vector and compares Fsq, the stored
structure-factor vector (Mhv, components along the cell axes) and, for
helices, the magnetic interaction vector with the probe's values.  Cases:
moment components and modulus-and-angles, k = 0 and a propagation vector
not equivalent to its opposite (both halves of the vector list), a twin, a
magnetic domain with a translation, the chirality partner, anisotropic
factors and a centrosymmetric phase."""
import math
import sys

import numpy as np

sys.path.insert(0, __file__.rsplit("/", 3)[0] + "/support")
from oracle_util import Tally, run_probe  # noqa: E402

from cctbx import uctbx  # noqa: E402

P_MAG = 0.269542
J0 = (0.4220, 17.684, 0.5948, 6.005, 0.0043, -0.609, -0.0219)
TABLE = {
    1: ((1, 0, 0), (0, 1, 0), (0, 0, 1)),
    2: ((-1, 0, 0), (0, -1, 0), (0, 0, 1)),
    3: ((-1, 0, 0), (0, 1, 0), (0, 0, -1)),
    25: ((1, 0, 0), (0, 1, 0), (0, 0, 1)),
    26: ((0, -1, 0), (1, -1, 0), (0, 0, 1)),
    27: ((-1, 1, 0), (-1, 0, 0), (0, 0, 1)),
}


def mag_matrix(n):
    return np.sign(n) * np.array(TABLE[abs(n)], dtype=float)


def j0(s2):
    A, a, B, b, C, c, D = J0
    return A * math.exp(-a * s2) + B * math.exp(-b * s2) + C * math.exp(-c * s2) + D


class Cell:
    def __init__(self, p):
        self.u = uctbx.unit_cell(p)
        self.O = np.array(self.u.orthogonalization_matrix()).reshape(3, 3)
        self.Fr = np.linalg.inv(self.O)
        self.L = np.array(p[:3], dtype=float)
        a, b, c = self.O[:, 0], self.O[:, 1], self.O[:, 2]
        z = c / np.linalg.norm(c)
        x = np.cross(b, c)
        x /= np.linalg.norm(x)
        y = np.cross(z, x)
        # Rows: the axes of the frame with z along c and y in the bc plane.
        self.C = np.array([x, y, z])

    def cart_from_axes(self, v):
        return self.O @ (np.asarray(v) / self.L)

    def axes_from_cart(self, v):
        return self.L * (self.Fr @ v)

    def cart_from_frame(self, v):
        return self.C.T @ np.asarray(v, dtype=float)


def rz(p):
    return np.array([[math.cos(p), -math.sin(p), 0], [math.sin(p), math.cos(p), 0], [0, 0, 1]])


def ry(t):
    return np.array([[math.cos(t), 0, math.sin(t)], [0, 1, 0], [-math.sin(t), 0, math.cos(t)]])


def moments(case, cell, atom):
    """R and I along the cell axes."""
    m = atom["m"]
    d = math.pi / 180.0
    if case["mode"] == "hel":
        mr, mi, chi, phi, th = m[0], m[1], m[2] * d, m[3] * d, m[4] * d
        rot = rz(phi) @ ry(th)
        u1 = rot @ np.array([math.cos(chi), math.sin(chi), 0.0])
        u2 = rot @ np.array([-math.sin(chi), math.cos(chi), 0.0])
        return (cell.axes_from_cart(cell.cart_from_frame(mr * u1)),
                cell.axes_from_cart(cell.cart_from_frame(mi * u2)))
    if case["jbt"] > 0:
        return np.array(m[0:3]), np.array(m[3:6])

    def sph(r, p, t):
        p, t = p * d, t * d
        return cell.axes_from_cart(cell.cart_from_frame(
            [r * math.sin(t) * math.cos(p), r * math.sin(t) * math.sin(p), r * math.cos(t)]))
    return sph(*m[0:3]), sph(*m[3:6])


def oracle(case, refl):
    cell = Cell(case["cell"])
    h = np.array(refl["h"], dtype=float)
    T = np.array(refl.get("T", np.eye(3)), dtype=float)
    kind = refl.get("kind", "N")
    dvec = np.array(refl.get("d", (0, 0, 0)), dtype=float)
    hp = h @ T if kind == "T" else h
    qv = cell.Fr.T @ hp
    s2 = float(qv @ qv) / 4.0
    kv = case.get("kvec", [])
    nvk = len(kv)
    ivk = refl["ivk"]
    keq = kv[ivk - 1][3] if ivk >= 1 else 0
    sigma = 1 if (ivk > nvk // 2 and keq == 0) else -1
    if case["mode"] == "hel":
        fc = 0.5
    else:
        fc = 1.0 if nvk == 0 else (0.5 if keq == 0 else 1.0)
    s = -1 if refl.get("chir") else 1
    F = np.zeros(3, dtype=complex)
    for atom in case["atoms"]:
        x = np.array(atom["x"], dtype=float)
        if kind != "T" and "T" in refl:
            x = T @ x + dvec
        R, I = moments(case, cell, atom)
        S = fc * (R - 1j * sigma * s * I)  # Fourier component, along the axes
        beta = np.array(atom["beta"])
        bm = np.array([[beta[0], beta[3], beta[4]], [beta[3], beta[1], beta[5]],
                       [beta[4], beta[5], beta[2]]])
        w = P_MAG * atom["occ"] * j0(s2) * math.exp(-atom["B"] * s2)
        images = []
        for op in case["ops"]:
            Rm = np.array(op["rot"], dtype=float).reshape(3, 3)
            tr = np.array(op["tr"], dtype=float)
            M = mag_matrix(op["mag"])
            if kind != "T" and "T" in refl:
                M = M @ T
            images.append((hp @ Rm, hp @ tr, M, op["shift"]))
            if case["cen"] == 2:
                images.append((-(hp @ Rm), -(hp @ tr), M, op["shift"]))
        for H, ph, M, shift in images:
            arg = 2 * math.pi * (sigma * (shift + atom["magph"]) + ph + H @ x)
            tt = math.exp(-(H @ bm @ H))
            frac = M @ (S / cell.L)
            F += w * tt * (cell.O @ frac) * complex(math.cos(arg), math.sin(arg))
    q = cell.Fr.T @ hp
    e = q / np.linalg.norm(q)
    Fm = case["fmult"] * F
    Mp = Fm - e * (e @ Fm)
    fsq = case["fmult"] ** 2 * float(np.sum(np.abs(F - e * (e @ F)) ** 2))
    Fax = cell.L * (cell.Fr @ Fm.real) + 1j * cell.L * (cell.Fr @ Fm.imag)
    Pax = cell.L * (cell.Fr @ Mp.real) + 1j * cell.L * (cell.Fr @ Mp.imag)
    return s2, fsq, Fax, Pax


def probe_text(case, refls):
    lines = ["MODE " + case["mode"], "CELL " + " ".join(map(repr, case["cell"])),
             f"PHASE {case['jbt']} {case['cen']} {case['fmult']}"]
    for op in case["ops"]:
        lines.append("OP " + " ".join(map(str, op["rot"])) + " " +
                     " ".join(map(repr, op["tr"])) + f" {op['mag']} {op['shift']}")
    lines.append("SPECIES " + " ".join(map(repr, J0)))
    for a in case["atoms"]:
        slots = list(a["m"]) + [a["magph"]]
        lines.append("ATOM " + " ".join(map(repr, a["x"])) + f" {a['B']} {a['occ']} 1 0 1 " +
                     " ".join(map(repr, slots)) + " " + " ".join(map(repr, a["beta"])))
    for k in case.get("kvec", []):
        lines.append("KVEC " + " ".join(map(repr, k)))
    for r in refls:
        s2 = r["s2"]
        dom = "0"
        if "T" in r:
            dom = "1 " + " ".join(str(int(v)) for row in r["T"] for v in row) + \
                f" {r.get('kind', 'N')} " + " ".join(map(repr, r.get("d", (0, 0, 0))))
        lines.append("HKL " + " ".join(map(repr, r["hk"])) +
                     f" {r['ivk']} {s2!r} {1 if r.get('chir') else 0} {dom}")
    lines.append("END")
    return "\n".join(lines) + "\n"


I3 = (1, 0, 0, 0, 1, 0, 0, 0, 1)
NOB = (0.0,) * 6
MONO = (5.5, 7.1, 8.2, 90.0, 105.0, 90.0)
HEX = (5.2, 5.2, 7.4, 90.0, 90.0, 120.0)
TRIC = (5.1, 6.2, 7.3, 80.0, 95.0, 105.0)
MONO_OPS = [
    {"rot": I3, "tr": (0, 0, 0), "mag": 1, "shift": 0.0},
    {"rot": (-1, 0, 0, 0, 1, 0, 0, 0, -1), "tr": (0, 0.5, 0.5), "mag": -3, "shift": 0.0},
]
HEX_OPS = [
    {"rot": I3, "tr": (0, 0, 0), "mag": 25, "shift": 0.0},
    {"rot": (0, -1, 0, 1, -1, 0, 0, 0, 1), "tr": (0, 0, 0), "mag": 26, "shift": 0.1},
    {"rot": (-1, 1, 0, -1, 0, 0, 0, 0, 1), "tr": (0, 0, 0), "mag": 27, "shift": 0.2},
]
TWIN = ((-1, 0, 0), (0, 1, 0), (0, 0, -1))

CASES = [
    {"mode": "calc", "cell": MONO, "jbt": 1, "cen": 1, "fmult": 2.0, "ops": MONO_OPS,
     "atoms": [
         {"x": (0.11, 0.23, 0.31), "B": 0.4, "occ": 1.0, "m": (1.5, -0.7, 2.1, 0.3, 0.2, -0.4),
          "magph": 0.12, "beta": NOB},
         {"x": (0.62, 0.08, 0.77), "B": 0.2, "occ": 0.8, "m": (-0.5, 2.4, 0.6, 0.0, 0.0, 0.0),
          "magph": 0.0, "beta": (0.004, 0.003, 0.002, 0.0005, -0.0003, 0.0004)}],
     "refls": [{"hk": (1, 0, 0)}, {"hk": (0, 1, 1)}, {"hk": (1, 2, -1)}, {"hk": (2, 1, 3)},
               {"hk": (1, 1, 1), "chir": True},
               {"hk": (1, 2, 1), "T": TWIN, "kind": "T"},
               {"hk": (2, 0, 1), "T": TWIN, "kind": "N", "d": (0.1, 0.0, 0.25)},
               {"hk": (1, 1, 2), "T": TWIN, "kind": "N", "d": (0.1, 0.0, 0.25), "chir": True}]},
    {"mode": "calc", "cell": MONO, "jbt": -1, "cen": 1, "fmult": 1.0, "ops": MONO_OPS,
     "atoms": [{"x": (0.2, 0.1, 0.4), "B": 0.3, "occ": 1.0, "m": (3.0, 35.0, 70.0, 1.0, 200.0, 40.0),
                "magph": 0.05, "beta": NOB}],
     "refls": [{"hk": (1, 0, 1)}, {"hk": (0, 2, 1)}, {"hk": (1, 1, -2), "chir": True}]},
    {"mode": "calc", "cell": HEX, "jbt": 1, "cen": 1, "fmult": 1.0, "ops": HEX_OPS,
     "kvec": [(0.0, 0.0, 0.3, 0), (0.0, 0.0, -0.3, 0)],
     "atoms": [{"x": (0.31, 0.05, 0.12), "B": 0.5, "occ": 1.0, "m": (2.0, 1.0, 0.5, 0.4, -1.2, 0.3),
                "magph": 0.2, "beta": (0.003, 0.003, 0.002, 0.0015, 0.0, 0.0)}],
     "refls": [{"hk": (1, 0, 0.3), "ivk": 1}, {"hk": (1, 1, 1.3), "ivk": 1},
               {"hk": (1, 0, -0.3), "ivk": 2}, {"hk": (2, -1, 0.7), "ivk": 2},
               {"hk": (1, 0, 0.3), "ivk": 1, "chir": True},
               {"hk": (0, 1, 2.3), "ivk": 1, "T": ((1, 0, 0), (0, 1, 0), (0, 0, 1)), "kind": "N",
                "d": (0.0, 0.0, 0.1)}]},
    {"mode": "calc", "cell": TRIC, "jbt": 1, "cen": 2, "fmult": 2.0, "ops": [MONO_OPS[0]],
     "atoms": [{"x": (0.13, 0.27, 0.41), "B": 0.2, "occ": 1.0, "m": (1.0, 2.0, -1.5, 0.0, 0.0, 0.0),
                "magph": 0.0, "beta": (0.005, 0.004, 0.003, 0.001, -0.0005, 0.0007)},
               {"x": (0.5, 0.0, 0.5), "B": 0.0, "occ": 0.5, "m": (0.0, -1.0, 2.5, 0.0, 0.0, 0.0),
                "magph": 0.0, "beta": NOB}],
     "refls": [{"hk": (1, 0, 0)}, {"hk": (1, -1, 2)}, {"hk": (0, 3, 1)}]},
    {"mode": "calc", "cell": TRIC, "jbt": -1, "cen": 1, "fmult": 1.0, "ops": [MONO_OPS[0]],
     "kvec": [(0.5, 0.0, 0.0, 1)],
     "atoms": [{"x": (0.13, 0.27, 0.41), "B": 0.2, "occ": 1.0, "m": (2.5, 60.0, 50.0, 0.8, 10.0, 120.0),
                "magph": 0.3, "beta": NOB}],
     "refls": [{"hk": (0.5, 0, 1), "ivk": 1}, {"hk": (1.5, -1, 0), "ivk": 1},
               {"hk": (0.5, 2, 1), "ivk": 1, "chir": True}]},
    {"mode": "hel", "cell": MONO, "jbt": 1, "cen": 1, "fmult": 2.0, "ops": MONO_OPS,
     "kvec": [(0.0, 0.23, 0.0, 0), (0.0, -0.23, 0.0, 0)],
     "atoms": [{"x": (0.1, 0.2, 0.3), "B": 0.3, "occ": 1.0, "m": (2.2, 1.7, 25.0, 40.0, 65.0, 0.0),
                "magph": 0.1, "beta": NOB}],
     "refls": [{"hk": (1, 0.23, 0), "ivk": 1}, {"hk": (0, 1.23, 1), "ivk": 1},
               {"hk": (1, -0.23, 1), "ivk": 2}, {"hk": (1, 0.23, 1), "ivk": 1, "chir": True},
               {"hk": (1, 1.23, 2), "ivk": 1, "T": TWIN, "kind": "T"}]},
    {"mode": "hel", "cell": TRIC, "jbt": 1, "cen": 1, "fmult": 1.0, "ops": [MONO_OPS[0]],
     "kvec": [(0.1, 0.2, 0.15, 0), (-0.1, -0.2, -0.15, 0)],
     "atoms": [{"x": (0.3, 0.1, 0.6), "B": 0.1, "occ": 0.9, "m": (1.9, 1.1, 70.0, 120.0, 35.0, 0.0),
                "magph": -0.2, "beta": NOB}],
     "refls": [{"hk": (1.1, 0.2, 0.15), "ivk": 1}, {"hk": (-0.1, 0.8, 1.85), "ivk": 2},
               {"hk": (0.1, 1.2, 0.15), "ivk": 1, "chir": True}]},
    {"mode": "hel", "cell": HEX, "jbt": 1, "cen": 1, "fmult": 1.0, "ops": HEX_OPS,
     "kvec": [(0.0, 0.0, 0.4, 0), (0.0, 0.0, -0.4, 0)],
     "atoms": [{"x": (0.25, 0.0, 0.0), "B": 0.2, "occ": 1.0, "m": (2.0, 2.0, 10.0, 0.0, 0.0, 0.0),
                "magph": 0.0, "beta": NOB}],
     "refls": [{"hk": (1, 0, 0.4), "ivk": 1}, {"hk": (1, 1, 0.6), "ivk": 2},
               {"hk": (0, 0, 1.4), "ivk": 1}]},
]


def close(a, b, scale):
    return abs(a - b) <= 2e-4 * scale + 1e-6


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_magstrfac")
    for ci, case in enumerate(CASES):
        refls = []
        expected = []
        for r in case["refls"]:
            r = dict(r)
            r.setdefault("ivk", 0)
            r["h"] = r["hk"]
            s2, fsq, Fax, Pax = oracle(case, r)
            r["s2"] = float(np.float32(s2))
            refls.append(r)
            expected.append((fsq, Fax, Pax))
        out = run_probe(folder, "probe_magstrfac", stdin=probe_text(case, refls)).split("\n")
        for ri, (line, (fsq, Fax, Pax)) in enumerate(zip(out, expected)):
            v = [float(t) for t in line.split()]
            scale = max(fsq, 1e-3)
            tally.check(close(v[0], fsq, scale), f"case {ci} refl {ri} Fsq {v[0]} vs {fsq}")
            fs = max(np.max(np.abs(Fax)), 1e-3)
            for i in range(3):
                tally.check(close(v[1 + 2 * i], Fax[i].real, fs) and close(v[2 + 2 * i], Fax[i].imag, fs),
                            f"case {ci} refl {ri} Mhv {i + 1}: {v[1 + 2 * i]} {v[2 + 2 * i]} vs {Fax[i]}")
                if case["mode"] == "hel":
                    tally.check(close(v[7 + 2 * i], Pax[i].real, fs) and close(v[8 + 2 * i], Pax[i].imag, fs),
                                f"case {ci} refl {ri} Mperp {i + 1}: {v[7 + 2 * i]} {v[8 + 2 * i]} vs {Pax[i]}")
            tally.check(fsq > 1e-4, f"case {ci} refl {ri}: a case with no scattering")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
