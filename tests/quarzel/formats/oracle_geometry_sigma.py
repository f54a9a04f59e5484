"""Compares distances and angles with their standard deviations with cctbx
(cctbx.geometry.distance and cctbx.geometry.angle with their variance).

Random pairs and triples of atoms in triclinic cells (both Cartesian
frames), with random deviations of the fractional coordinates and of the
cell parameters.  The covariance of the Cartesian sites is O diag(s^2) O'
for each atom (O the orthogonalisation matrix), that of the cell parameters
diagonal in A^2 and deg^2.  Values and standard deviations must agree to
1e-4 relative.

For angles the cell part is taken from cctbx's d_angle_d_cell_params
(radians per A and per degree) and turned into deg^2 here: the combined
angle variance of cctbx adds that part in rad^2 to a site part in deg^2
(checked against finite differences of its angle_model).
Usage: oracle_geometry_sigma.py <folder of the probes>
"""

import os
import sys

import numpy as np
from cctbx import geometry, sgtbx, uctbx
from scitbx.array_family import flex

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402
from oracle_util import float32_list as f32, numbers_text as text  # noqa: E402

REL = 1e-4


def packed_u(m):
    n = m.shape[0]
    return flex.double([m[i, j] for i in range(n) for j in range(i, n)])


def random_cell(rng):
    while True:
        edges = rng.uniform(3.0, 15.0, 3)
        angles = rng.uniform(60.0, 120.0, 3)
        try:
            uc = uctbx.unit_cell(tuple(f32(edges) + f32(angles)))
        except RuntimeError:
            continue
        if uc.volume() > 0.3 * np.prod(edges):
            break
    sig = np.concatenate([rng.uniform(0.0, 0.004, 3), rng.uniform(0.0, 0.05, 3)])
    # Some cells exact, so that the coordinate part is checked alone too.
    if rng.uniform() < 0.25:
        sig[:] = 0.0
    return uc, f32(edges) + f32(angles), f32(sig)


def site_covariance(uc, sigmas):
    o = np.array(uc.orthogonalization_matrix()).reshape(3, 3)
    n = len(sigmas)
    cov = np.zeros((3 * n, 3 * n))
    for k, s in enumerate(sigmas):
        cov[3 * k:3 * k + 3, 3 * k:3 * k + 3] = o @ np.diag(np.square(s)) @ o.T
    return cov


def close(got, want, what, t):
    t.check(abs(got - want) <= REL * max(abs(want), 1e-6),
            f"{what}: got {got!r} want {want!r}")


def main():
    folder = sys.argv[1]
    t = Tally("oracle_geometry_sigma")
    rng = np.random.default_rng(20261216)
    cases, lines = [], []
    for n in range(60):
        uc, cell, csig = random_cell(rng)
        frame = "A" if n % 2 == 0 else "C"
        pts = [f32(rng.uniform(-0.5, 1.5, 3)) for _ in range(3)]
        # A few arms nearly along one line: angles close to 180 degrees.
        if n % 10 == 9:
            frac_b = np.array(pts[1])
            arm = np.array(pts[0]) - frac_b
            pts[2] = f32(frac_b - 0.8 * arm + rng.uniform(-0.004, 0.004, 3))
        sig = [f32(rng.uniform(0.0, 0.003, 3)) for _ in range(3)]
        head = [frame] + [repr(v) for v in cell + csig]
        lines.append("dist " + " ".join(head) + " " + text(pts[0] + pts[1] + sig[0] + sig[1]))
        cases.append(("dist", uc, csig, pts[:2], sig[:2]))
        lines.append("angle " + " ".join(head) + " " + text(sum(pts, []) + sum(sig, [])))
        cases.append(("angle", uc, csig, pts, sig))
    out = run_probe(folder, "probe_geometry", stdin="\n".join(lines) + "\n").splitlines()
    t.check(len(out) == len(cases), "number of answers")
    for k, (kind, uc, csig, pts, sig) in enumerate(cases):
        got = [float(x) for x in out[k].split()]
        sites = [uc.orthogonalize(tuple(p)) for p in pts]
        cov = packed_u(site_covariance(uc, sig))
        cell_cov = packed_u(np.diag(np.square(csig)))
        what = f"{kind} {k // 2} {uc.parameters()} {pts} {sig} {csig}"
        if kind == "dist":
            g = geometry.distance(sites)
            var = g.variance(cov, cell_cov, uc, sgtbx.rt_mx())
            close(got[0], g.distance_model, what + " distance", t)
        else:
            g = geometry.angle(sites)
            zero = packed_u(np.zeros((6, 6)))
            grad = np.array(list(g.d_angle_d_cell_params(uc)))
            var = (g.variance(cov, zero, uc, None)
                   + np.degrees(np.sqrt(np.sum((grad * np.array(csig)) ** 2))) ** 2)
            t.check(got[2] == 0, what + " error flag")
            close(got[0], g.angle_model, what + " angle", t)
        close(got[1], float(np.sqrt(var)), what + " sigma", t)
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
