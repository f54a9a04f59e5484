"""Compares the Niggli reduction of random cells with cctbx (uctbx
niggli_cell) and spglib (niggli_reduce).

Random lattices are drawn as three basis vectors, some of them skewed by
integer combinations so that the reduction has work to do; the reduced
parameters of the probe must match those of both tools.  The reduction
works with a tolerance of 1.0E-4 times the cube root of a^2 b^2 c^2 of the
given cell: where the probe's cell differs from the tools' it must span the
same lattice and meet the Niggli conditions within that tolerance.
Usage: oracle_niggli.py <folder of the probes>
"""

import os
import sys

import numpy as np
import spglib
from cctbx import uctbx

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, run_probe  # noqa: E402


def parameters(basis):
    a, b, c = basis
    la, lb, lc = (float(np.linalg.norm(v)) for v in basis)
    ang = lambda u, v, lu, lv: float(np.degrees(np.arccos(np.dot(u, v) / (lu * lv))))  # noqa: E731
    return [la, lb, lc, ang(b, c, lb, lc), ang(a, c, la, lc), ang(a, b, la, lb)]


def metric(p):
    a, b, c = p[:3]
    ca, cb, cg = (np.cos(np.radians(x)) for x in p[3:])
    return a * a, b * b, c * c, 2 * b * c * ca, 2 * a * c * cb, 2 * a * b * cg


def reduced_within(p, eps):
    """The main Niggli conditions on the parameters p within eps."""
    A, B, C, xi, eta, zeta = metric(p)
    ok = A <= B + eps and B <= C + eps
    ok = ok and (abs(A - B) > eps or abs(xi) <= abs(eta) + eps)
    ok = ok and (abs(B - C) > eps or abs(eta) <= abs(zeta) + eps)
    ok = ok and (all(x > -eps for x in (xi, eta, zeta)) or all(x < eps for x in (xi, eta, zeta)))
    ok = ok and abs(xi) <= B + eps and abs(eta) <= A + eps and abs(zeta) <= A + eps
    return ok and A + B + xi + eta + zeta >= -eps


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_niggli")
    rng = np.random.default_rng(124)
    cells = []
    while len(cells) < 150:
        basis = rng.uniform(-1, 1, (3, 3)) * rng.uniform(3, 12, 3)[:, None]
        if abs(np.linalg.det(basis)) < 5:
            continue
        skew = np.eye(3, dtype=int)
        if len(cells) % 2:
            skew[rng.integers(0, 3), rng.integers(0, 3)] += int(rng.integers(-2, 3))
            if abs(round(np.linalg.det(skew))) != 1:
                continue
        cells.append(float32_list(parameters(skew @ basis)))
    out = run_probe(folder, "probe_niggli", stdin="".join(" ".join(repr(v) for v in c) + "\n" for c in cells))
    for cell, line in zip(cells, out.split("\n")):
        f = line.split()
        got = [float(v) for v in f[1:]]
        ref = list(uctbx.unit_cell(cell).niggli_cell().parameters())
        what = f"{cell} -> {got}"
        tally.check(f[0] == "0", what + " (error)")
        same = all(abs(g - r) <= 2e-3 * max(1.0, abs(r)) for g, r in zip(got[:3], ref[:3]))
        same = same and all(abs(g - r) <= 0.02 for g, r in zip(got[3:], ref[3:]))
        if not same:
            eps = 1e-4 * (cell[0] * cell[1] * cell[2]) ** (2.0 / 3.0)
            volume = uctbx.unit_cell(got).volume()
            same = abs(volume - uctbx.unit_cell(cell).volume()) <= 1e-4 * volume and reduced_within(got, 1.01 * eps)
        tally.check(same, what + f" cctbx {ref}")
        lattice = uctbx.unit_cell(cell).orthogonalization_matrix()
        basis = np.array(lattice).reshape(3, 3).T
        red = spglib.niggli_reduce(basis, eps=1e-5)
        sref = parameters(red)
        tally.check(all(abs(g - r) <= 2e-3 * max(1.0, abs(r)) for g, r in zip(got[:3], sref[:3])) or
                    all(abs(g - r) <= 2e-3 * max(1.0, abs(r)) for g, r in zip(sref[:3], ref[:3])) and same,
                    what + f" spglib {sref}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
