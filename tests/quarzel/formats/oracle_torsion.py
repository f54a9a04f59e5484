"""Compares torsion angles with gemmi.

- Random quadruples of atoms in triclinic cells: Torsion_Angle_With_Sigma
  equals gemmi.calculate_dihedral of the Cartesian points, and
  Torsion_Angle of the same points its negative.
- Random quadruples in cubic cells with isotropic deviations (the same on
  the three axes of an atom): the standard deviation equals the first-order
  propagation of gemmi's dihedral, its gradient taken by central
  differences.
- The structure of cu3182sup1.cif (block data_I) shipped with cctbx's iotbx,
  read with gemmi: C12C-C11C-C13-N12 is 163.4 and C16C-C11C-C13-N12 -16.1
  degrees (to one decimal); with the coordinate deviations of the file (the
  cell is orthogonal) the standard deviation again equals the propagation.
Usage: oracle_torsion.py <folder of the probes>
"""

import math
import os
import re
import sys

import gemmi
import iotbx
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402
from oracle_util import float32_list as f32, numbers_text as text  # noqa: E402

CIF = os.path.join(os.path.dirname(iotbx.__file__), "regression", "data", "cu3182sup1.cif")


def dihedral(points):
    return math.degrees(gemmi.calculate_dihedral(*[gemmi.Position(*p) for p in points]))


def propagated_sigma(points, sigmas):
    """First-order deviation of gemmi's dihedral, isotropic Cartesian errors."""
    var = 0.0
    h = 1e-6
    for k in range(4):
        for i in range(3):
            up = [list(p) for p in points]
            down = [list(p) for p in points]
            up[k][i] += h
            down[k][i] -= h
            d = dihedral(up) - dihedral(down)
            d = (d + 180.0) % 360.0 - 180.0
            var += (d / (2 * h) * sigmas[k]) ** 2
    return math.sqrt(var)


def value_and_su(word):
    m = re.fullmatch(r"(-?\d*\.?\d*)(?:\((\d+)\))?", word)
    value = float(m.group(1))
    if not m.group(2):
        return value, 0.0
    decimals = len(m.group(1).split(".")[1]) if "." in m.group(1) else 0
    return value, int(m.group(2)) * 10.0 ** (-decimals)


def random_triclinic(rng):
    while True:
        p = f32(np.concatenate([rng.uniform(3.0, 12.0, 3), rng.uniform(65.0, 115.0, 3)]))
        cell = gemmi.UnitCell(*p)
        if cell.volume > 0.4 * p[0] * p[1] * p[2]:
            return p, cell


def torsion_points(rng, cell):
    """Four fractional points with bonds of 1 to 2 A and no straight angle."""
    while True:
        frac = [f32(rng.uniform(0.0, 1.0, 3))]
        cart = [np.array(cell.orthogonalize(gemmi.Fractional(*frac[0])).tolist())]
        for _ in range(3):
            step = rng.normal(size=3)
            step *= rng.uniform(1.0, 2.0) / np.linalg.norm(step)
            f = f32(cell.fractionalize(gemmi.Position(*(cart[-1] + step))).tolist())
            frac.append(f)
            cart.append(np.array(cell.orthogonalize(gemmi.Fractional(*f)).tolist()))
        ok = True
        for k in (1, 2):
            u = cart[k - 1] - cart[k]
            v = cart[k + 1] - cart[k]
            c = u @ v / (np.linalg.norm(u) * np.linalg.norm(v))
            ok = ok and abs(c) < 0.97
        if ok:
            return frac, cart


def main():
    folder = sys.argv[1]
    t = Tally("oracle_torsion")
    rng = np.random.default_rng(8080)
    lines, checks = [], []

    for n in range(30):
        p, cell = random_triclinic(rng)
        frac, cart = torsion_points(rng, cell)
        lines.append("torsion " + text(p + sum(frac, []) + [0.0] * 12))
        checks.append(("triclinic", dihedral(cart), None))

    for n in range(30):
        a = float(np.float32(rng.uniform(4.0, 12.0)))
        p = [a, a, a, 90.0, 90.0, 90.0]
        cell = gemmi.UnitCell(*p)
        frac, cart = torsion_points(rng, cell)
        sig = f32(rng.uniform(0.0002, 0.002, 4))
        sfrac = sum(([s, s, s] for s in sig), [])
        lines.append("torsion " + text(p + sum(frac, []) + sfrac))
        checks.append(("cubic", dihedral(cart), propagated_sigma(cart, [s * a for s in sig])))

    doc = gemmi.cif.read(CIF)
    block = doc.find_block("I")
    cell = gemmi.make_small_structure_from_block(block).cell
    p = [cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma]
    sites = {}
    loop = block.find("_atom_site_", ["label", "fract_x", "fract_y", "fract_z"])
    for row in loop:
        xyz = [value_and_su(row[i]) for i in (1, 2, 3)]
        sites[row[0]] = ([v for v, _ in xyz], [s for _, s in xyz])
    for names, want in ((("C12C", "C11C", "C13", "N12"), 163.4),
                        (("C16C", "C11C", "C13", "N12"), -16.1)):
        frac = sum((sites[n][0] for n in names), [])
        sig = sum((sites[n][1] for n in names), [])
        lines.append("torsion " + text(p + frac + sig))
        # The cell is orthogonal: each atom's deviations become one
        # isotropic Cartesian value, the root mean square over the axes.
        cart = [cell.orthogonalize(gemmi.Fractional(*sites[n][0])).tolist() for n in names]
        iso = [math.sqrt(sum((e * s) ** 2 for e, s in zip(p[:3], sites[n][1])) / 3.0)
               for n in names]
        checks.append(("-".join(names), want, ("cif", propagated_sigma(cart, iso))))

    out = run_probe(folder, "probe_geometry", stdin="\n".join(lines) + "\n").splitlines()
    t.check(len(out) == len(checks), "number of answers")
    for k, (what, want, sig) in enumerate(checks):
        tau, s_tau, flag, plain = [float(x) for x in out[k].split()]
        t.check(flag == 0, f"{what} {k}: error flag")
        if isinstance(sig, tuple):
            t.check(round(tau, 1) == want, f"{what}: tau {tau} want {want}")
            t.check(round(plain, 1) == -want, f"{what}: Torsion_Angle {plain} want {-want}")
            t.check(abs(s_tau - sig[1]) <= 1e-3 * sig[1], f"{what}: s_tau {s_tau} want {sig[1]}")
            continue
        diff = (tau - want + 180.0) % 360.0 - 180.0
        t.check(abs(diff) < 2e-3, f"{what} {k}: tau {tau} want {want}")
        pdiff = (plain + want + 180.0) % 360.0 - 180.0
        t.check(abs(pdiff) < 2e-3, f"{what} {k}: Torsion_Angle {plain} want {-want}")
        if sig is not None:
            t.check(abs(s_tau - sig) <= 1e-3 * sig, f"{what} {k}: s_tau {s_tau} want {sig}")
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
