"""Compares the strain, size and shift terms of the microstructure routines,
and their derivatives, with the formulas evaluated here in double precision
with numpy (derivatives by central differences of those formulas), on
random cells, parameters and reflections for every model.  Also shows each
harmonic of the strain and size lists proportional to the matching real
spherical harmonic of scipy.special over random directions, and the cubic
harmonics K41, K61, K81 unchanged by the operators of m-3m (from cctbx),
K62 unchanged by those of m-3 only.

The Cartesian frame is built here from the cell: z along c, y in the
bc-plane, x along a*.
Usage: oracle_microstructure.py <folder of the probes>
"""

import math
import os
import random
import sys

import numpy as np
from cctbx import sgtbx
from scipy import special

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, run_probe  # noqa: E402

DEG = math.pi / 180.0
U_STRAIN = 8.0 * math.log(2.0) * (180.0 / math.pi) ** 2 * 1.0e-8


# ---- Cell ---------------------------------------------------------------------------

class Cell:
    def __init__(self, p):
        a, b, c, al, be, ga = p
        self.p = list(p)
        ca, cb, cg = math.cos(al * DEG), math.cos(be * DEG), math.cos(ga * DEG)
        sa = math.sin(al * DEG)
        av = np.array([0.0, a * (cg - cb * ca) / sa, a * cb])
        av[0] = math.sqrt(a * a - av[1] ** 2 - av[2] ** 2)
        bv = np.array([0.0, b * sa, b * ca])
        cv = np.array([0.0, 0.0, c])
        vol = av @ np.cross(bv, cv)
        self.rec = [np.cross(bv, cv) / vol, np.cross(cv, av) / vol, np.cross(av, bv) / vol]
        g = np.array([[x @ y for y in self.rec] for x in self.rec])
        self.gr = g
        # A, B, C, D, E, F of 1/d^2.
        self.q = [g[0, 0], g[1, 1], g[2, 2], 2 * g[1, 2], 2 * g[0, 2], 2 * g[0, 1]]

    def m(self, h):
        h = np.asarray(h, dtype=float)
        return float(h @ self.gr @ h)

    def dot(self, h, v):
        return float(np.asarray(h, float) @ self.gr @ np.asarray(v, float))

    def unit(self, h):
        v = h[0] * self.rec[0] + h[1] * self.rec[1] + h[2] * self.rec[2]
        return v / np.linalg.norm(v)


# ---- Harmonics ----------------------------------------------------------------------------

def p2(t):
    return (3 * t * t - 1) / 2


def p4(t):
    return (35 * t ** 4 - 30 * t * t + 3) / 8


def p6(t):
    return (231 * t ** 6 - 315 * t ** 4 + 105 * t * t - 5) / 16


def harmonic(name, x, y, z):
    s4, s6, s8 = x**4 + y**4 + z**4, x**6 + y**6 + z**6, x**8 + y**8 + z**8
    f = {
        "Y00": lambda: 1.0,
        "Y20": lambda: p2(z),
        "Y21+": lambda: 2 * x * z,
        "Y21-": lambda: 2 * y * z,
        "Y22+": lambda: x * x - y * y,
        "Y22-": lambda: 2 * x * y,
        "Y40": lambda: p4(z),
        "Y42+": lambda: 0.77778 * (x * x - y * y) * (7 * z * z - 1),
        "Y42-": lambda: 0.77778 * (2 * x * y) * (7 * z * z - 1),
        "Y43+": lambda: 3.0792 * x * (x * x - 3 * y * y) * z,
        "Y43-": lambda: 3.0792 * y * (3 * x * x - y * y) * z,
        "Y44+": lambda: (x * x - y * y) ** 2 - (2 * x * y) ** 2,
        "Y44-": lambda: 2 * (x * x - y * y) * (2 * x * y),
        "Y60": lambda: p6(z),
        "Y63-": lambda: 1.41685 * y * (3 * x * x - y * y) * z * (11 * z * z - 3),
        "Y64+": lambda: 0.81675 * (x**4 - 6 * x * x * y * y + y**4) * (11 * z * z - 1),
        "Y64-": lambda: 0.81675 * (4 * x * y * (x * x - y * y)) * (11 * z * z - 1),
        "Y66+": lambda: (x * x - y * y) * (x**4 - 14 * x * x * y * y + y**4),
        "Y66-": lambda: 2 * x * y * (3 * (x**4 + y**4) - 10 * x * x * y * y),
        "K00": lambda: 1.0,
        "K41": lambda: 2.5 * s4 - 1.5,
        "K61": lambda: 21.65625 * s6 + 8.4375 - 29.53125 * s4,
        "K62": lambda: 10.392304 * ((x**4 - z**4) * y * y + (z**4 - y**4) * x * x
                                    + (y**4 - x**4) * z * z),
        "K81": lambda: (97.5 * s8 - 17.5 - 182 * s6 + 105 * s4) / 3,
    }
    return f[name]()


L_TRI = ["Y00", "Y20", "Y21+", "Y21-", "Y22+", "Y22-"]
L_MONO = ["Y00", "Y20", "Y22+", "Y22-", "Y40", "Y42+", "Y42-", "Y44+", "Y44-"]
L_MMM = ["Y00", "Y20", "Y22+", "Y40", "Y42+", "Y44+"]
L_4M = ["Y00", "Y20", "Y40", "Y44+", "Y44-", "Y60", "Y64+", "Y64-"]
L_4MMM = ["Y00", "Y20", "Y40", "Y44+", "Y60", "Y64+"]
L_3 = ["Y00", "Y20", "Y40", "Y43+", "Y43-"]
L_3M = ["Y00", "Y20", "Y40", "Y43-", "Y60", "Y63-", "Y66+"]
L_6M = ["Y00", "Y20", "Y40", "Y60", "Y66+", "Y66-"]
L_6MMM = ["Y00", "Y20", "Y40", "Y60", "Y66+"]
L_M3 = ["K00", "K41", "K61", "K62", "K81"]
L_M3M = ["K00", "K41", "K61", "K81"]

# (list, polar axis b)
STRAIN_LISTS = {1: (L_TRI, False), 2: (L_MONO, True), -2: (L_MONO, False), 3: (L_MMM, False),
                4: (L_4M, False), 5: (L_4MMM, False), 6: (L_3, False), 8: (L_3, False),
                7: (L_3M, False), 9: (L_3M, False), 10: (L_3M, False), 11: (L_6M, False),
                12: (L_6MMM, False), 13: (L_M3, False), 14: (L_M3M, False)}
SIZE_LISTS = {15: (L_MONO, True), 16: (L_3M, False), 17: (L_M3, False), 18: (L_MMM, False),
              19: (L_6M, False), 20: (L_3, False), 21: (L_4M, False), 22: (L_TRI, False)}


def list_values(entry, u):
    names, polar_b = entry
    x, y, z = u
    if polar_b:
        x, y, z = z, x, y
    return [harmonic(n, x, y, z) for n in names]


# ---- Models ---------------------------------------------------------------------------------

def quartic(model, h, k, l):
    q = h * h + h * k + k * k
    return {
        1: [h**4, k**4, l**4, h*h*k*k, h*h*l*l, k*k*l*l, h*h*k*l, h*k*k*l, h*k*l*l,
            h**3*k, h**3*l, h*k**3, h*l**3, k*l**3, k**3*l],
        2: [h**4, k**4, l**4, h*h*k*k, h*h*l*l, k*k*l*l, h*k*k*l, h**3*l, h*l**3],
        -2: [h**4, k**4, l**4, h*h*k*k, h*h*l*l, k*k*l*l, h*k*l*l, h**3*k, h*k**3],
        3: [h**4, k**4, l**4, h*h*k*k, h*h*l*l, k*k*l*l],
        4: [h**4 + k**4, l**4, h*h*k*k, (h*h + k*k)*l*l],
        6: [q*q, l**4, q*l*l, h*h*k*l - h*k*k*l + h**3*l/1.5],
        8: [q*q, l**4, q*l*l],
        13: [h**4 + k**4 + l**4, h*h*k*k + h*h*l*l + k*k*l*l],
    }[{5: 4, 7: 6, 9: 8, 10: 8, 11: 8, 12: 8, 14: 13}.get(model, model)]


def strain_w(job, s, h, k, l):
    """W of the strain model of job with parameters s (list, Strain1 first)."""
    cell, uni, dtt1 = job["cell"], job["uni"], job["dtt1eff"]
    u = {0: U_STRAIN, 1: 2.5e-9 * dtt1 * dtt1, 2: 1.0e-8 * dtt1}.get(uni, 0.0)
    st, model, laue = job["str"], job["strain_model"], job["laue"]
    m = cell.m((h, k, l))
    a, b, c, al, be, ga = cell.p
    if st == 1 and (model in STRAIN_LISTS):
        mono = quartic(model, h, k, l)
        return u * sum(si * mi for si, mi in zip(s, mono)) / (m * m)
    if st == 4:
        if model not in STRAIN_LISTS:
            return 0.0
        y = list_values(STRAIN_LISTS[model], cell.unit((h, k, l)))
        return u * sum(si * yi for si, yi in zip(s, y)) ** 2
    if st == 0:
        if model in (1, 2):
            t = 2 * (abs(h*h - k*k) if model == 1 else h*h) / (a * a * m)
            return u * (s[0] * t) ** 2
        if model == 3:
            t = (abs(h + k) / (a * math.cos(ga * math.pi / 360))) ** 2 / (2 * m)
            return u * (s[0] * t) ** 2
        if model == 4:
            d1 = s[0] * (abs(h + k) / (a * math.cos(ga * math.pi / 360))) ** 2 / (4 * m)
            d2 = s[1] * (abs(h - k) / (b * math.sin(ga * math.pi / 360))) ** 2 / (4 * m)
            return u * (d1 * d1 + d2 * d2)
        x, y, z = h / a, k / b, l / c
        if model == 5:
            sx, sy, cr = s[:3]
            return 4 * u * (sx*sx*x**4 + sy*sy*y**4 + 2*cr*sx*sy*x*x*y*y) / m**2
        if model == 6:
            sx, sy, sz = s[:3]
            return 4 * u * (sx*sx*x**4 + sy*sy*y**4 + sz*sz*z**4 + 2*sx*sz*x*x*z*z
                            - 2*sx*sy*x*x*y*y) / m**2
        if model == 7:
            ax = job["strain_axis"]
            c2 = cell.dot((h, k, l), ax) ** 2 / (m * cell.m(ax))
            return u * (s[0] * c2) ** 2
        if model == 8:
            mm = h*h + k*k + h*k
            saa, scc, cac = s[:3]
            return u * (saa**2*mm**2 + scc**2*l**4 + 2*saa*scc*cac*mm*l*l) / m**2
        if model == 9:
            n = h*h + k*k + l*l
            return s[0] + s[1]*l**4/n**2 + s[2]*(h*h*k*k + k*k*l*l)/n**2 + s[3]*h*h*k*k/n**2
        if model == 10:
            saa, sbb, scc, cab, cac, cbc = s[:6]
            return u * (saa**2*h**4 + sbb**2*k**4 + scc**2*l**4 + 2*saa*sbb*cab*h*h*k*k
                        + 2*saa*scc*cac*h*h*l*l + 2*sbb*scc*cbc*k*k*l*l) / m**2
        if model == 11:
            saa, sbb, scc, sdd, cab, cac, cbc, ccd = s[:8]
            return u * (saa**2*h**4 + sbb**2*k**4 + scc**2*l**4 + sdd**2*h*h*k*k
                        + 2*saa*sbb*cab*h*h*k*k + 2*saa*scc*cac*h*h*l*l
                        + 2*sbb*scc*cbc*k*k*l*l + 2*scc*sdd*ccd*h*k*l*l) / m**2
        return 0.0
    # Distribution of the cell parameters.
    if 6 <= laue <= 12:
        sa, sc, t = s[:3]
        qa = -8 * (h*h + h*k + k*k) / (3 * a**3)
        qc = -2 * l * l / c**3
        return u * (sa*sa*qa*qa + 2*sa*sc*math.sin(t*DEG)*qa*qc + sc*sc*qc*qc) / m**2
    bt = be * DEG
    sb2 = math.sin(bt) ** 2
    q = [(-2*h*h/a**3 + 2*h*l*math.cos(bt)/(a*a*c)) / sb2,
         -2*k*k/b**3,
         (-2*l*l/c**3 + 2*h*l*math.cos(bt)/(a*c*c)) / sb2,
         2 * (k*k/(b*b) + h*l/(a*c) - m) * DEG / math.tan(bt)]
    pairs = [(0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3)]
    var = sum((s[i] * q[i]) ** 2 for i in range(4))
    for p, (i, j) in enumerate(pairs):
        var += 2 * math.sin(s[4 + p] * DEG) * s[i] * s[j] * q[i] * q[j]
    return u * var / m**2


def nint(x):
    return int(math.copysign(math.floor(abs(x) + 0.5), x))


def size_class(model, H, K, L):
    odd = lambda n: n % 2 != 0  # noqa: E731
    return {
        2: H == 0 and K == 0 and L != 0, 3: H == 0 and K != 0 and L == 0,
        4: H != 0 and K == 0 and L == 0, 5: H != 0 and K != 0 and L == 0,
        6: H != 0 and K == 0 and L != 0, 7: H == 0 and K != 0 and L != 0,
        9: odd(H) and odd(K), 10: K == 0 and not odd(H + L), 11: H != K, 12: odd(H),
        13: not odd(H) and odd(K), 14: (odd(H) or odd(K)) and odd(L),
        -14: not (odd(H) == odd(K) == odd(L)),
    }[model]


def sgn(n):
    return (n > 0) - (n < 0)


def size_w(job, s, wave, refl, h, k, l):
    cell, uni = job["cell"], job["uni"]
    u = {0: 0.036475625 * job["lambda"][wave - 1], 1: 0.00063661975 * job["dtt1eff"],
         2: 0.00063661975 * job["dtt1"]}.get(uni, 0.0)
    st, model = job["str"], job["size_model"]
    m = cell.m((h, k, l))
    if st in (2, 3) or model == 30:
        t = [h*h, k*k, l*l, 2*k*l, 2*h*l, 2*h*k]
        return u / m * sum(si * ti for si, ti in zip(s, t))
    if model == 0:
        return 0.0
    if model in (1, -1):
        ax = job["size_axis"]
        cphi = cell.dot((h, k, l), ax) / math.sqrt(m * cell.m(ax))
        return u * s[0] * (abs(cphi) if model == 1 else math.sqrt(abs(1 - cphi * cphi)))
    H, K, L = nint(h), nint(k), nint(l)
    if 2 <= model <= 14 or model == -14:
        inside = job["ihkl"][refl] != 0 if model == 8 else size_class(model, H, K, L)
        return u * s[0] if inside else 0.0
    if model in SIZE_LISTS:
        y = list_values(SIZE_LISTS[model], cell.unit((h, k, l)))
        return u * sum(si * yi for si, yi in zip(s, y))
    if -9 <= model <= -2:
        for i, (t, n) in enumerate(job["size_lines"][:abs(model) - job["size_zero"]]):
            if t != (0, 0, 0) and t != (sgn(H), 2 * sgn(K), 3 * sgn(L)):
                continue
            p = nint(n[0] * h + n[1] * k + n[2] * l)
            m4, m5 = nint(n[3]), nint(n[4])
            if (m4 == m5 and p == 0) or (p == m5 if m4 == 0 else (p - m5) % m4 == 0):
                return u * s[i]
        return 0.0
    return u * s[0]


def shift_monomials(mods, h, k, l):
    q = h*h + h*k + k*k
    c = [0.0] * 21
    def put(pos, vals):
        for p, v in zip(pos, vals):
            c[p - 1] = v
    if mods == 101:
        put(range(1, 22), [h*h, k*k, l*l, k*l, h*l, h*k, h**4, k**4, l**4, h*h*k*k, h*h*l*l,
                           k*k*l*l, h*h*k*l, h*k*k*l, h*k*l*l, h**3*k, h**3*l, h*k**3, h*l**3,
                           k*l**3, k**3*l])
    elif mods == 102:
        put([1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15],
            [h*h, k*k, l*l, h*l, h**4, k**4, l**4, h*h*k*k, h*h*l*l, k*k*l*l, h*k*k*l, h**3*l,
             h*l**3])
    elif mods == -102:
        put([1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15],
            [h*h, k*k, l*l, h*k, h**4, k**4, l**4, h*h*k*k, h*h*l*l, k*k*l*l, h*k*l*l, h**3*k,
             h*k**3])
    elif mods == 103:
        put([1, 2, 3, 7, 8, 9, 10, 11, 12],
            [h*h, k*k, l*l, h**4, k**4, l**4, h*h*k*k, h*h*l*l, k*k*l*l])
    elif mods in (104, 105):
        put([1, 2, 7, 8, 9, 10], [h*h + k*k, l*l, h**4 + k**4, l**4, h*h*k*k, (h*h + k*k)*l*l])
    elif mods in (106, 107):
        put([1, 2, 7, 8, 9, 10], [q, l*l, q*q, l**4, q*l*l, h*h*k*l - h*k*k*l + h**3*l/1.5])
    elif 108 <= mods <= 112:
        put([1, 2, 7, 8, 9], [q, l*l, q*q, l**4, q*l*l])
    elif mods in (113, 114):
        put([1, 7, 8], [h*h + k*k + l*l + h*k + k*l + h*l, h**4 + k**4 + l**4,
                        h*h*k*k + h*h*l*l + k*k*l*l])
    else:
        return None
    return c


def shift_w(job, c, shift1, wave, refl, h, k, l, a):
    """c: the 21 coefficients; shift1: Shift1."""
    cell, uni, mods = job["cell"], job["uni"], job["mods"]
    m = cell.m((h, k, l))
    if mods == 0:
        return 0.0
    if mods in (1, -1):
        ax = job["shift_axis"]
        cphi = cell.dot((h, k, l), ax) / math.sqrt(m * cell.m(ax))
        return shift1 * (abs(cphi) if mods == 1 else math.sqrt(abs(1 - cphi * cphi)))
    if mods == 2:
        lam = job["lambda"][wave - 1]
        s = m * lam * lam / 4
        return shift1 * math.sqrt(abs(s / (1 - s))) * job["phasen"][refl]
    u = {0: 2 * a / m * 0.01, 1: -0.01 * a * job["dtt1eff"] / m,
         2: 0.5 * job["dtt1"] / a * 0.01}.get(uni, 0.0)
    mono = shift_monomials(mods, h, k, l)
    if mono is not None:
        return u * sum(ci * mi for ci, mi in zip(c, mono))
    if -10 <= mods <= -2:
        for i, n in enumerate(job["shift_lines"][:abs(mods) - job["shift_zero"]]):
            p = nint(n[0] * h + n[1] * k + n[2] * l)
            if n[3] == n[4]:
                if p == 0:
                    return u * c[i]
            elif p == 0:
                return 0.0
            if (p == n[4]) if n[3] == 0 else ((p - n[4]) % n[3] == 0):
                return u * c[i]
        return 0.0
    return 0.0


def numeric_derivs(f, params, angles=()):
    """Central differences of f(params) in each parameter."""
    out = []
    for i in range(len(params)):
        step = 1e-4 if i in angles else 1e-6 * max(1.0, abs(params[i]))
        up, down = list(params), list(params)
        up[i] += step
        down[i] -= step
        out.append((f(up) - f(down)) / (2 * step))
    return out


# ---- Cases -------------------------------------------------------------------------------------

def random_cell(rng, laue):
    e = [rng.uniform(3.5, 9.0) for _ in range(3)]
    if laue in (-2,):
        return [e[0], e[1], e[2], 90.0, 90.0, rng.uniform(95, 115)]
    if laue == 2:
        return [e[0], e[1], e[2], 90.0, rng.uniform(95, 115), 90.0]
    if laue == 3:
        return e + [90.0, 90.0, 90.0]
    if laue in (4, 5):
        return [e[0], e[0], e[2], 90.0, 90.0, 90.0]
    if 6 <= laue <= 12:
        return [e[0], e[0], e[2], 90.0, 90.0, 120.0]
    if laue in (13, 14):
        return [e[0]] * 3 + [90.0] * 3
    return e + [rng.uniform(70, 110) for _ in range(3)]


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_microstructure")
    rng = random.Random(3510)
    script = []
    checks = []  # (description, function of the printed values)

    def job_lines(job):
        c = job["cell"].p
        script.append("cell " + " ".join(repr(x) for x in c))
        script.append(f"pattern {job['uni']} {job['dtt1eff']!r} {job['dtt1']!r} "
                      f"{job['lambda'][0]!r} {job['lambda'][1]!r}")
        script.append(f"phase {job['str']} {job['strain_model']} {job['size_model']} "
                      f"{job['mods']} {job['laue']}")
        for name in ("strain", "size", "shift"):
            ax = job[name + "_axis"]
            script.append(f"axis {name} {ax[0]} {ax[1]} {ax[2]}")

    def new_job(laue, uni, triclinic=False):
        cell = float32_list(random_cell(rng, 1 if triclinic else laue))
        job = {"cell": Cell(cell), "uni": uni, "laue": abs(laue),
               "dtt1eff": float32_list([rng.uniform(1000, 8000)])[0],
               "dtt1": float32_list([rng.uniform(1000, 8000)])[0],
               "lambda": float32_list([1.54056, 1.54439]),
               "str": 0, "strain_model": 0, "size_model": 0, "mods": 0,
               "strain_axis": [rng.randint(-2, 2), rng.randint(-2, 2), rng.randint(1, 3)],
               "size_axis": [rng.randint(0, 2), rng.randint(-2, 2), rng.randint(1, 3)],
               "shift_axis": [rng.randint(1, 2), rng.randint(-1, 2), rng.randint(0, 3)],
               "ihkl": {}, "phasen": {}, "size_lines": [], "size_zero": 0,
               "shift_lines": [], "shift_zero": 0}
        return job

    def hkls(n, integral=True):
        out = []
        while len(out) < n:
            h = [rng.randint(-5, 5) for _ in range(3)]
            if not integral:
                h = [x + rng.choice([0.0, 0.25, -0.375]) for x in h]
            if any(x != 0 for x in h):
                out.append(h)
        return out

    def compare(what, got, want_w, want_d, count, params):
        """W within 2e-4 of the larger of |W| and sum |p_i dW/dp_i| (the size
        of the terms that may cancel in single precision), each derivative
        within 5e-4 of the largest one."""
        w = got[0]
        d = got[1:]
        scale = max([abs(want_w), sum(abs(p * x) for p, x in zip(params, want_d)), 1e-30])
        tally.check(abs(w - want_w) <= 2e-4 * scale + 1e-30, f"{what}: W {w} expected {want_w}")
        dscale = max([abs(x) for x in want_d] + [1e-30])
        for i in range(21):
            want = want_d[i] if i < count else 0.0
            tally.check(abs(d[i] - want) <= 5e-4 * dscale + 1e-30,
                        f"{what}: D{i + 1} {d[i]} expected {want}")

    # Strain: every model on its own cell kind and on a triclinic cell.
    strain_models = [(0, m, 1) for m in range(1, 12)]
    strain_models += [(1, m, m) for m in [-2] + list(range(1, 15))]
    strain_models += [(4, m, m) for m in [-2] + list(range(1, 15))]
    strain_models += [(1, 0, 2), (1, 0, 9), (3, 0, 1), (2, 0, 6)]
    counts = {0: [0, 1, 1, 1, 2, 3, 3, 1, 3, 4, 6, 8]}
    for uni in (0, 1, 2):
        for st, model, laue in strain_models:
            for triclinic in (False, True):
                job = new_job(laue if st != 0 else 1, uni, triclinic)
                job.update({"str": st, "strain_model": model})
                if st == 0:
                    count, angles = counts[0][model], ()
                elif st in (1, 4) and model in STRAIN_LISTS:
                    count = (len(quartic(model, 1, 1, 1)) if st == 1
                             else len(STRAIN_LISTS[model][0]))
                    angles = ()
                elif 6 <= job["laue"] <= 12:
                    count, angles = 3, (2,)
                else:
                    count, angles = 10, (4, 5, 6, 7, 8, 9)
                params = float32_list([rng.uniform(20, 70) if i in angles else rng.uniform(-1, 1)
                                       for i in range(count)])
                job_lines(job)
                script.append("params 18 " + " ".join(repr(x) for x in params))
                for hkl in hkls(3, integral=(st == 0)):
                    hkl = [float(x) for x in hkl]
                    script.append("strain " + " ".join(repr(x) for x in hkl))
                    f = (lambda p, job=job, hkl=hkl: strain_w(job, p, *hkl))
                    checks.append(lambda out, f=f, params=params, count=count, angles=angles,
                                  what=f"strain Str {st} model {model} Uni {uni} {hkl}":
                                  compare(what, out, f(params),
                                          numeric_derivs(f, params, angles), count, params))

    # Size: every model.
    size_models = [(2, 0), (3, 7), (0, 30), (0, 0), (0, 1), (0, -1), (0, 23), (0, -11),
                   (0, -15)] + [(0, m) for m in list(range(2, 15)) + [-14]]
    size_models += [(0, m) for m in range(15, 23)] + [(0, -2), (0, -5), (0, -9)]
    size_counts = {15: 9, 16: 7, 17: 5, 18: 6, 19: 6, 20: 5, 21: 8, 22: 6}
    for uni in (0, 1, 2):
        for st, model in size_models:
            job = new_job(1, uni, True)
            job.update({"str": st, "size_model": model})
            if st in (2, 3) or model == 30:
                count = 6
            elif model in size_counts:
                count = size_counts[model]
            elif -9 <= model <= -2:
                count = abs(model)
            else:
                count = 1
            params = float32_list([rng.uniform(-1, 1) for _ in range(count)])
            job_lines(job)
            script.append("params 51 " + " ".join(repr(x) for x in params))
            if -9 <= model <= -2:
                lines = []
                for i in range(abs(model)):
                    t = rng.choice([(0, 0, 0), (0, 0, 0), (1, 2, 3), (-1, 2, 3), (1, 0, -3)])
                    n = [float(rng.randint(-2, 2)) for _ in range(3)]
                    if i == 1:
                        n = [0.0, 0.0, 0.0]
                    n += [float(rng.randint(0, 3)), float(rng.randint(-1, 2))]
                    lines.append((t, n))
                    script.append(f"sizecond {i + 1} {t[0]} {t[1]} {t[2]} "
                                  + " ".join(repr(x) for x in n))
                job["size_lines"] = lines
                job["size_zero"] = sum(1 for t, n in lines if n[:3] == [0.0, 0.0, 0.0])
                script.append(f"zeros {job['size_zero']} 0")
            for r in (1, 2):
                job["ihkl"][r] = r - 1
                script.append(f"refl {r} {r - 1} 0.5")
            for hkl in hkls(6, integral=not (model in SIZE_LISTS or st != 0 or model == 30)):
                wave, r = rng.choice([1, 2]), rng.choice([1, 2])
                script.append(f"size {wave} {r} " + " ".join(repr(float(x)) for x in hkl))
                checks.append(lambda out, job=job, params=params, hkl=hkl, count=count,
                              wave=wave, r=r, model=model: compare(
                    f"size model {model} Uni {job['uni']} {hkl}", out,
                    size_w(job, params, wave, r, *hkl),
                    numeric_derivs(lambda p: size_w(job, p, wave, r, *hkl), params), count, params))

    # Shifts: every model.
    shift_models = [101, 102, -102] + list(range(103, 115)) + [1, -1, 2, -2, -6, -10, 0, 3, 115]
    for uni in (0, 1, 2):
        for mods in shift_models:
            job = new_job(1, uni, True)
            job["mods"] = mods
            coef = float32_list([rng.uniform(-1, 1) for _ in range(21)])
            shift1 = float32_list([rng.uniform(-1, 1)])[0]
            job_lines(job)
            script.append("params 38 " + repr(shift1))
            script.append("params 64 " + " ".join(repr(x) for x in coef))
            if -10 <= mods <= -2:
                lines = []
                for i in range(abs(mods)):
                    n = [rng.randint(-2, 2) for _ in range(3)]
                    if i == 2:
                        n = [0, 0, 0]
                    n += [rng.randint(0, 3), rng.randint(-1, 2)]
                    lines.append(n)
                    script.append(f"shiftcond {i + 1} " + " ".join(str(x) for x in n))
                job["shift_lines"] = lines
                job["shift_zero"] = sum(1 for n in lines if n[:3] == [0, 0, 0])
                script.append(f"zeros 0 {job['shift_zero']}")
            job["phasen"][1] = 0.75
            script.append("refl 1 0 0.75")
            for hkl in hkls(5, integral=mods not in (1, -1, 2) and mods < 100):
                wave = rng.choice([1, 2])
                a = float32_list([rng.uniform(0.1, 2.0)])[0]
                script.append(f"shift {wave} 1 " + " ".join(repr(float(x)) for x in hkl)
                              + f" {a!r}")
                if mods in (1, -1, 2):
                    count = 1
                    f = (lambda p, job=job, coef=coef, wave=wave, hkl=hkl, a=a:
                         shift_w(job, coef, p[0], wave, 1, *hkl, a))
                    params = [shift1]
                else:
                    count = 21
                    f = (lambda p, job=job, shift1=shift1, wave=wave, hkl=hkl, a=a:
                         shift_w(job, p, shift1, wave, 1, *hkl, a))
                    params = coef
                checks.append(lambda out, f=f, params=params, count=count, mods=mods, job=job,
                              hkl=hkl: compare(f"shift ModS {mods} Uni {job['uni']} {hkl}", out,
                                               f(params), numeric_derivs(f, params), count, params))

    # Harmonic lists against scipy's real spherical harmonics.
    lm = {"Y00": (0, 0, 0), "Y20": (2, 0, 0), "Y21+": (2, 1, 1), "Y21-": (2, 1, -1),
          "Y22+": (2, 2, 1), "Y22-": (2, 2, -1), "Y40": (4, 0, 0), "Y42+": (4, 2, 1),
          "Y42-": (4, 2, -1), "Y43+": (4, 3, 1), "Y43-": (4, 3, -1), "Y44+": (4, 4, 1),
          "Y44-": (4, 4, -1), "Y60": (6, 0, 0), "Y63-": (6, 3, -1), "Y64+": (6, 4, 1),
          "Y64-": (6, 4, -1), "Y66+": (6, 6, 1), "Y66-": (6, 6, -1)}
    dirs = []
    for _ in range(40):
        v = np.array([rng.gauss(0, 1) for _ in range(3)])
        dirs.append(float32_list(v / np.linalg.norm(v)))
    harmonic_cases = [("strain", m, e) for m, e in STRAIN_LISTS.items()]
    harmonic_cases += [("size", m, e) for m, e in SIZE_LISTS.items()]
    for which, model, entry in harmonic_cases:
        for d in dirs:
            script.append(f"list {which} {model} " + " ".join(repr(x) for x in d))
        checks.append(("harmonics", which, model, entry))

    # Cubic harmonics under the operators of m-3m and m-3.
    cubic = []
    for group in ("P m -3 m", "P m -3"):
        for r in sgtbx.space_group_info(group).group().all_ops():
            cubic.append((group, np.array(r.r().as_double()).reshape(3, 3)))
    kdirs = dirs[:10]
    for d in kdirs:
        script.append("list strain 13 " + " ".join(repr(x) for x in d))
    for group, rot in cubic:
        for d in kdirs:
            e = rot @ np.array(d)
            script.append("list strain 13 " + " ".join(repr(float(x)) for x in e))

    out = run_probe(folder, "probe_microstructure", stdin="\n".join(script) + "\n").splitlines()
    pos = 0
    for chk in checks:
        if isinstance(chk, tuple):
            _, which, model, entry = chk
            names, polar_b = entry
            rows = [[float(x) for x in out[pos + i].split()] for i in range(len(dirs))]
            pos += len(dirs)
            tally.check(all(int(r[0]) == len(names) for r in rows),
                        f"{which} {model}: list length {rows[0][0]}")
            for j, name in enumerate(names):
                if name.startswith("K"):
                    # The cubic harmonics: the printed formulas.
                    mine = [harmonic(name, *d) for d in dirs]
                    tally.check(all(abs(r[1 + j] - w) < 1e-5 * max(1.0, abs(w))
                                    for r, w in zip(rows, mine)), f"{which} {model} {name}")
                    continue
                l, m, kind = lm[name]
                refs = []
                for d in dirs:
                    x, y, z = (d[2], d[0], d[1]) if polar_b else d
                    pol = math.acos(max(-1.0, min(1.0, z)))
                    az = math.atan2(y, x)
                    ylm = special.sph_harm(m, l, az, pol)
                    refs.append(ylm.real if kind >= 0 else ylm.imag)
                ratios = [r[1 + j] / y for r, y in zip(rows, refs) if abs(y) > 1e-2]
                mean = sum(ratios) / len(ratios)
                tally.check(len(ratios) > 10 and abs(mean) > 1e-3 and
                            max(abs(x - mean) for x in ratios) < 2e-4 * abs(mean),
                            f"{which} {model} {name}: ratios {ratios[:4]}")
        else:
            chk([float(x) for x in out[pos].split()])
            pos += 1
    base = [[float(x) for x in out[pos + i].split()] for i in range(len(kdirs))]
    pos += len(kdirs)
    k62_flips = False
    for group, rot in cubic:
        for i in range(len(kdirs)):
            row = [float(x) for x in out[pos].split()]
            pos += 1
            for j, name in ((2, "K41"), (3, "K61"), (5, "K81")):
                tally.check(abs(row[j] - base[i][j]) < 1e-5,
                            f"{group} {name}: {row[j]} {base[i][j]}")
            if group == "P m -3":
                tally.check(abs(row[4] - base[i][4]) < 1e-5,
                            f"{group} K62: {row[4]} {base[i][4]}")
            elif abs(row[4] + base[i][4]) < 1e-5 and abs(base[i][4]) > 1e-3:
                k62_flips = True
    tally.check(k62_flips, "K62 never changes sign under the operators of m-3m")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
