"""Checks probe_math3d against numpy and scipy: determinants and inverses
against numpy.linalg, the Jacobi eigenpairs against numpy.linalg.eigvalsh
and the eigen-equation, circle centres against the circumcentre formula,
sphere centres against a least-squares solution (numpy.linalg.lstsq) of
the algebraic sphere fit, polyhedron volumes against
scipy.spatial.ConvexHull, least-squares planes with equal deviations
against the smallest singular vector (numpy.linalg.svd), weighted planes
against the fixed-point property of the weighting, and the plane
deviations against linear propagation of the point deviations through the
fit (numerical derivatives of the SVD plane).

Usage: oracle_math3d.py <folder of the probes>
"""
import os
import sys

import numpy as np
from scipy.spatial import ConvexHull

EPS_SP = 2.0 ** -24
EPS_DP = 2.0 ** -53

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

TALLY = Tally("oracle_math3d")
check = TALLY.check


def mat(values):
    """A 3x3 matrix printed column by column."""
    return np.array(values, dtype=float).reshape(3, 3, order="F")


def svd_plane(p):
    c = p.mean(axis=0)
    _, _, vt = np.linalg.svd(p - c)
    n = vt[-1]
    return np.append(n, -n @ c)


def aligned(plane, ref):
    return plane if plane[:3] @ ref[:3] >= 0 else -plane


def main():
    out = run_probe(sys.argv[1], "probe_math3d")
    sigma_ratios = []

    for line in out.splitlines():
        rec = line.split()
        if not rec:
            continue
        tag = rec[0]
        if tag in ("DET", "INV", "INVD", "INV3"):
            v = [float(x) for x in rec[1:]]
            a = mat(v[:9])
            cond = np.linalg.cond(a)
            if tag == "DET":
                ref = np.linalg.det(a)
                bound = np.prod(np.linalg.norm(a, axis=1))  # Hadamard
                check(abs(v[9] - ref) <= 16 * EPS_SP * bound, f"DET {v[9]} want {ref}")
                continue
            inv = mat(v[9:18])
            ref = np.linalg.inv(a)
            eps = EPS_DP if tag == "INVD" else EPS_SP
            tol = 32 * eps * cond * np.abs(ref).max()
            check(np.abs(inv - ref).max() <= tol, f"{tag} {inv.tolist()} want {ref.tolist()}")
            if tag == "INV3":
                check(v[18] == 0, "INV3 reported a regular matrix singular")
        elif tag == "EIG":
            v = [float(x) for x in rec[1:]]
            a = mat(v[:9])
            e = np.array(v[9:12])
            vec = mat(v[12:21])
            check(v[21] == 0, f"EIG did not converge for {a.tolist()}")
            scale = max(1.0, np.linalg.norm(a))
            ref = np.linalg.eigvalsh(a)
            check(np.abs(np.sort(e) - ref).max() <= 16 * EPS_SP * scale, f"EIG values {e} want {ref}")
            resid = np.abs(a @ vec - vec * e).max()
            check(resid <= 32 * EPS_SP * scale, f"EIG residual {resid} for {a.tolist()}")
            check(np.abs(vec.T @ vec - np.eye(3)).max() <= 16 * EPS_SP, "EIG vectors not orthonormal")
        elif tag == "CIRCLE":
            v = [float(x) for x in rec[1:]]
            pts = np.array(v[:9]).reshape(3, 3, order="F").T  # one point per row
            cen = np.array(v[9:12])
            bary = np.array(v[12:15])
            check(v[15] == 0, f"CIRCLE failed for {pts.tolist()}")
            a = pts[1] - pts[0]
            b = pts[2] - pts[0]
            axb = np.cross(a, b)
            ref = pts[0] + np.cross(a @ a * b - b @ b * a, axb) / (2 * axb @ axb)
            m = np.array([axb / np.linalg.norm(axb), a / np.linalg.norm(a), b / np.linalg.norm(b)])
            tol = 64 * EPS_SP * np.linalg.cond(m) * (np.abs(pts).max() + np.linalg.norm(ref - pts[0]))
            check(np.abs(cen - ref).max() <= tol, f"CIRCLE {cen} want {ref}")
            check(np.abs(bary - pts.mean(axis=0)).max() <= 1e-6 * (1 + np.abs(pts).max()), "CIRCLE bary")
        elif tag == "SPHERE":
            n = int(rec[1])
            v = [float(x) for x in rec[2:]]
            pts = np.array(v[:3 * n]).reshape(3, n, order="F").T
            cen = np.array(v[3 * n:3 * n + 3])
            bary = np.array(v[3 * n + 3:3 * n + 6])
            check(v[3 * n + 6] == 0, f"SPHERE failed for {pts.tolist()}")
            # |p|^2 = 2 c.p + k in the least-squares sense.
            design = np.hstack([2 * pts, np.ones((n, 1))])
            sol, *_ = np.linalg.lstsq(design, (pts ** 2).sum(axis=1), rcond=None)
            ref = sol[:3]
            q = pts - pts.mean(axis=0)
            tol = 64 * EPS_SP * np.linalg.cond(q.T @ q) * (np.abs(pts).max() + 1.0)
            check(np.abs(cen - ref).max() <= tol, f"SPHERE n={n} {cen} want {ref}")
            check(np.abs(bary - pts.mean(axis=0)).max() <= 1e-5, "SPHERE bary")
        elif tag == "VOL":
            n = int(rec[1])
            v = [float(x) for x in rec[2:]]
            pts = np.array(v[:3 * n]).reshape(3, n, order="F").T
            vol = v[3 * n + 3]
            check(v[3 * n + 4] == 0, "VOL reported an error")
            ref = ConvexHull(pts).volume
            check(abs(vol - ref) <= 2e-5 * ref, f"VOL n={n} {vol} want {ref}")
        elif tag == "PLANE":
            n = int(rec[1])
            v = np.array([float(x) for x in rec[2:]])
            p = v[:3 * n].reshape(n, 3, order="F")
            s = v[3 * n:6 * n].reshape(n, 3, order="F")
            plane = v[6 * n:6 * n + 4]
            sig = v[6 * n + 4:6 * n + 8]
            check(v[6 * n + 8] == 0, f"PLANE n={n} reported an error")
            scale = 1.0 + np.abs(p).max()
            equal = np.all(s == s[0, 0])
            if equal:
                ref = svd_plane(p)
                got = aligned(plane, ref)
                check(np.abs(got[:3] - ref[:3]).max() <= 5e-5, f"PLANE n={n} normal {got} want {ref}")
                check(abs(got[3] - ref[3]) <= 5e-5 * scale, f"PLANE n={n} d {got[3]} want {ref[3]}")
                # Linear propagation of the deviations through the SVD plane.
                jac = np.zeros((4, n, 3))
                h = 1e-6
                for i in range(n):
                    for k in range(3):
                        dp = p.copy()
                        dm = p.copy()
                        dp[i, k] += h
                        dm[i, k] -= h
                        jac[:, i, k] = (aligned(svd_plane(dp), ref) - aligned(svd_plane(dm), ref)) / (2 * h)
                pred = np.sqrt(((jac * s) ** 2).sum(axis=(1, 2)))
                for k in range(4):
                    # Differences of less than 1e-6 are not summed; compare
                    # where single trials move the coefficient well beyond.
                    if pred[k] > 0.01:
                        sigma_ratios.append(sig[k] / pred[k])
                        check(0.6 <= sig[k] / pred[k] <= 1.5,
                              f"PLANE n={n} deviation {k + 1}: {sig[k]} want about {pred[k]}")
            else:
                # The weighted plane is a fixed point of its own weighting:
                # its normal is the smallest eigenvector of the moment
                # matrix weighted by 1/(n.sigma)^2 about the weighted centroid.
                nrm = plane[:3]
                w = 1.0 / ((s * nrm) ** 2).sum(axis=1)
                c = (w[:, None] * p).sum(axis=0) / w.sum()
                q = p - c
                sw = (w[:, None, None] * q[:, :, None] * q[:, None, :]).sum(axis=0)
                _, vecs = np.linalg.eigh(sw)
                cosang = abs(vecs[:, 0] @ nrm) / np.linalg.norm(nrm)
                check(cosang >= 1 - 1e-8, f"PLANE n={n} weighted normal {nrm} want {vecs[:, 0]}")
                check(abs(plane[3] + nrm @ c) <= 5e-5 * scale, f"PLANE n={n} weighted d {plane[3]}")
                check(np.all(sig >= 0) and sig[3] > 0, f"PLANE n={n} deviations {sig}")
        else:
            check(False, f"unknown record {tag}")

    if sigma_ratios:
        mean_ratio = float(np.mean(sigma_ratios))
        check(0.85 <= mean_ratio <= 1.15, f"plane deviations off on average by the factor {mean_ratio}")
    return TALLY.finish()


if __name__ == "__main__":
    sys.exit(main())
