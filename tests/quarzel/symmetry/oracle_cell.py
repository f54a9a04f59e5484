"""Compares the cell record and the displacement-parameter conversions with
cctbx (uctbx and adptbx).

Runs probe_cell on a table of cells of every crystal system (frame x // a)
and checks the orthogonalisation and fractionalisation matrices, the direct
and reciprocal metric tensors, the volumes, the reciprocal cell and the
Busing-Levy matrix, then the conversions of U, beta and B tensors, the
equivalent isotropic U and the beta tensor of an isotropic B.
Usage: oracle_cell.py <folder of the probes>
"""

import math
import os
import sys

import numpy as np
from cctbx import adptbx, uctbx

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

CELLS = [
    ("triclinic", (5.1, 6.2, 7.3, 81.0, 97.0, 103.0)),
    ("triclinic sharp", (3.0, 14.5, 9.25, 58.0, 72.5, 66.0)),
    ("triclinic obtuse", (8.8, 9.9, 10.1, 112.0, 118.5, 95.25)),
    ("monoclinic b", (9.5, 6.1, 12.2, 90.0, 103.5, 90.0)),
    ("monoclinic c", (4.2, 7.7, 5.5, 90.0, 90.0, 121.0)),
    ("orthorhombic", (4.9, 10.3, 21.7, 90.0, 90.0, 90.0)),
    ("tetragonal", (6.45, 6.45, 11.3, 90.0, 90.0, 90.0)),
    ("trigonal rhombohedral", (7.2, 7.2, 7.2, 52.3, 52.3, 52.3)),
    ("hexagonal", (4.759, 4.759, 12.991, 90.0, 90.0, 120.0)),
    ("cubic", (5.4309, 5.4309, 5.4309, 90.0, 90.0, 90.0)),
    ("long cell", (3.8, 3.9, 102.5, 89.2, 90.7, 91.1)),
]

U_TENSORS = [
    (0.012, 0.023, 0.034, 0.004, -0.002, 0.003),
    (0.05, 0.01, 0.02, -0.006, 0.008, 0.0),
]

F32 = float(np.finfo(np.float32).eps)


def parse(out):
    cases, cur = [], None
    for line in out.splitlines():
        w = line.split()
        if w[0] == "case":
            cur = {}
        elif w[0] == "end":
            cases.append(cur)
        else:
            cur[w[0]] = [float(x) for x in w[1:]]
    return cases


def close(got, want, scale, name, what, t, k=40.0):
    """Component-wise within k single-precision units of the scale."""
    got, want = np.asarray(got, float), np.asarray(want, float)
    tol = k * F32 * scale
    bad = np.abs(got - want) > tol
    t.check(not bad.any(), f"{name} {what}: got {got.tolist()} want {want.tolist()}")


def main():
    folder = sys.argv[1]
    t = Tally("oracle_cell")
    lines = []
    for name, p in CELLS:
        lines.append("cell " + " ".join(repr(x) for x in p))
    for name, p in CELLS:
        for u in U_TENSORS:
            lines.append("adp " + " ".join(repr(x) for x in p + u + (1.7,)))
    results = parse(run_probe(folder, "probe_cell", stdin="\n".join(lines) + "\n"))
    t.check(len(results) == len(lines), "number of cases")

    k = 0
    for name, p in CELLS:
        r = results[k]
        k += 1
        # The probe reads single-precision parameters: give cctbx the same.
        p32 = tuple(float(np.float32(x)) for x in p)
        uc = uctbx.unit_cell(p32)
        t.check(r["flag"] == [0.0], f"{name}: error flag")
        orth = np.array(uc.orthogonalization_matrix())
        frac = np.array(uc.fractionalization_matrix())
        close(r["orth"], orth, max(p32[:3]), name, "orthogonalisation", t)
        close(r["frac"], frac, np.abs(frac).max(), name, "fractionalisation", t)
        close(r["gd"], uc.metrical_matrix(), max(p32[:3]) ** 2, name, "direct metric", t)
        gr = np.array(uc.reciprocal_metrical_matrix())
        close(r["gr"], gr, np.abs(gr).max(), name, "reciprocal metric", t)
        close(r["vol"][:1], [uc.volume()], uc.volume(), name, "volume", t)
        close(r["vol"][1:], [1.0 / uc.volume()], 1.0 / uc.volume(), name, "reciprocal volume", t)
        rp = uc.reciprocal_parameters()
        close(r["rec"][:3], rp[:3], max(rp[:3]), name, "reciprocal edges", t)
        close(r["rec"][3:], rp[3:], 180.0, name, "reciprocal angles", t)
        # Busing-Levy B: the fractionalisation matrix transposed is the
        # Cartesian form of h in a frame with x along a*; compare B^T B = G*.
        blm = np.array(r["blm"]).reshape(3, 3)
        g = blm.T @ blm
        want = np.array(uc.reciprocal_metrical_matrix())
        gm = np.array([[want[0], want[3], want[4]], [want[3], want[1], want[5]],
                       [want[4], want[5], want[2]]])
        close(g.ravel(), gm.ravel(), np.abs(gm).max(), name, "B^T B", t)

    for name, p in CELLS:
        p32 = tuple(float(np.float32(x)) for x in p)
        uc = uctbx.unit_cell(p32)
        for u in U_TENSORS:
            r = results[k]
            k += 1
            u32 = tuple(float(np.float32(x)) for x in u)
            u_star = adptbx.u_cif_as_u_star(uc, u32)
            beta = adptbx.u_star_as_beta(u_star)
            bscale = max(abs(x) for x in beta)
            close(r["u_to_beta"], beta, bscale, name, "U to beta", t)
            close(r["beta_to_u"], u32, max(abs(x) for x in u32), name, "beta to U", t)
            b = [adptbx.u_as_b(x) for x in u32]
            close(r["u_to_b"], b, max(abs(x) for x in b), name, "U to B", t)
            close(r["b_to_beta"], beta, bscale, name, "B to beta", t)
            close(r["beta_to_b"], b, max(abs(x) for x in b), name, "beta to B", t)
            close(r["b_to_u"], u32, max(abs(x) for x in u32), name, "B to U", t)
            u_iso = adptbx.u_cart_as_u_iso(adptbx.u_cif_as_u_cart(uc, u32))
            close(r["ueq"], [u_iso], abs(u_iso), name, "U equivalent", t)
            beta_iso = adptbx.u_star_as_beta(adptbx.u_iso_as_u_star(uc, adptbx.b_as_u(float(np.float32(1.7)))))
            close(r["beta_biso"], beta_iso, max(abs(x) for x in beta_iso), name, "beta of Biso", t)
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
