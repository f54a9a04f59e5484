"""The moment parts of the viewer and domain files against numpy: spherical
and helix moments turned into components along the cell axes with the
fractionalisation matrix of cctbx, and the domain rotation applied to them;
the conical helix of a phase of kind 5 (axial part, then the rotating
parts) in the same conversion."""
import os
import sys

import numpy as np
from cctbx import uctbx

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe, float32_list  # noqa: E402

CELLS = {"monoclinic": (5.1, 6.2, 7.3, 90.0, 103.5, 90.0),
         "hexagonal": (4.2, 4.2, 9.8, 90.0, 90.0, 120.0)}
ROTATIONS = {"monoclinic": [[-1, 0, 0], [0, 1, 0], [0, 0, -1]],
             "hexagonal": [[0, -1, 0], [1, -1, 0], [0, 0, 1]]}
MOMENTS = {"s": (2.5, 30.0, 60.0, 1.2, 200.0, 110.0),
           "h": (3.0, 1.5, 25.0, 40.0, 70.0, 0.0)}


def expected(kind, cell, p):
    frac = np.array(uctbx.unit_cell(cell).fractionalization_matrix()).reshape(3, 3)
    edges = np.array(cell[:3])
    d = np.radians
    if kind == "s":
        def sph(m, phi, th):
            return m * np.array([np.sin(d(th)) * np.cos(d(phi)), np.sin(d(th)) * np.sin(d(phi)), np.cos(d(th))])
        u1, u2 = sph(*p[0:3]), sph(*p[3:6])
    else:
        mr, mi, chi, phi, th = (p[0], p[1], d(p[2]), d(p[3]), d(p[4]))
        cp, sp, ct, st, cc, sc = np.cos(phi), np.sin(phi), np.cos(th), np.sin(th), np.cos(chi), np.sin(chi)
        u1 = mr * np.array([cp * ct * cc - sp * sc, sp * ct * cc + cp * sc, -st * cc])
        u2 = mi * np.array([-cp * ct * sc - sp * cc, cp * cc - sp * ct * sc, st * sc])
    return edges * (frac @ u1), edges * (frac @ u2)


def main():
    tally = Tally("viewer moments")
    for name, cell in CELLS.items():
        for kind, p in MOMENTS.items():
            cell32, p32 = float32_list(cell), float32_list(p)
            rot = np.array(ROTATIONS[name])
            out = run_probe(sys.argv[1], "probe_viewer_moments",
                            [kind] + cell32 + p32 + list(rot.ravel()))
            records = {}
            for line in out.splitlines():
                tag, rest = line.split(" ", 1)
                records[tag] = [float(v) for v in rest.split()[3:9]]
            R, I = expected(kind, cell32, p32)
            want = {"viewer": np.concatenate([R, I]),
                    "domain": np.concatenate([rot @ R, rot @ I])}
            for tag, w in want.items():
                got = np.array(records.get(tag, [np.nan] * 6))
                tally.check(np.allclose(got, w, atol=1e-5, rtol=0),
                            f"{name} {kind} {tag}: {got} != {w}")
    conical(tally)
    return tally.finish()


# M, psi, phase, phi, theta (slot 11 unused).
CONE = (3.5, 35.0, 0.1, 50.0, 65.0, 0.0)


def conical(tally):
    """Kind 5 with the axial component written: SKP 1 holds M cos(psi) e3,
    SKP 2 M sin(psi) e1 and M sin(psi) e2, e1, e2, e3 the Cartesian unit
    vectors of the cone from phi and theta."""
    for name, cell in CELLS.items():
        cell32, p32 = float32_list(cell), float32_list(CONE)
        out = run_probe(sys.argv[1], "probe_viewer_moments",
                        ["c"] + cell32 + p32 + ["1", "0", "0", "0", "1", "0", "0", "0", "1"])
        skp = [[float(v) for v in line.split()[4:10]] for line in out.splitlines()
               if line.startswith("viewer ")]
        frac = np.array(uctbx.unit_cell(cell32).fractionalization_matrix()).reshape(3, 3)
        edges = np.array(cell32[:3])
        m, psi, _, phi, th = (p32[0], np.radians(p32[1]), p32[2], np.radians(p32[3]), np.radians(p32[4]))
        e1 = np.array([np.cos(phi) * np.cos(th), np.sin(phi) * np.cos(th), -np.sin(th)])
        e2 = np.array([-np.sin(phi), np.cos(phi), 0.0])
        e3 = np.array([np.cos(phi) * np.sin(th), np.sin(phi) * np.sin(th), np.cos(th)])
        axes = lambda u: edges * (frac @ u)  # noqa: E731
        want = [np.concatenate([axes(m * np.cos(psi) * e3), np.zeros(3)]),
                np.concatenate([axes(m * np.sin(psi) * e1), axes(m * np.sin(psi) * e2)])]
        tally.check(len(skp) == 2, f"{name} cone: {len(skp)} SKP records")
        for k, (got, w) in enumerate(zip(skp, want), 1):
            tally.check(np.allclose(got, w, atol=1e-5, rtol=0), f"{name} cone SKP {k}: {got} != {w}")


if __name__ == "__main__":
    sys.exit(main())
