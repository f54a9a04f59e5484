"""Compares the solution of the normal equations with numpy.

Systems: random symmetric positive matrices of order 1, 2, 10, 60 and 200
with rows and columns scaled so that the elements span 1E-6 to 1E6, Hilbert
matrices of order 6 to 9, and matrices with two near-duplicate rows
(condition up to about 1E12).  Each is rounded to single precision and given
to probe_normal_equations, which solves it with chi2 0.5, 2.3 or 4 and
previous shifts that let every shift pass; numpy solves and inverts the same
single-precision matrix in double precision.  Checked: VX against
numpy.linalg.solve and RJAC against numpy.linalg.inv times max(1, chi2),
both within 1E-6 + n cond 1E-16 relative to their largest element, the
condition number against norm(A, inf) norm(inv(A), 1), and, for systems
given random previous shifts, the damping rule on every shift.
Usage: oracle_lsq.py <folder of the probes>
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, numbers_text, run_probe  # noqa: E402

PASS_ALL = 1.0e30  # a previous shift that lets every shift pass undamped


def spd(rng, n):
    b = rng.normal(size=(n, n))
    return b @ b.T + n * np.eye(n)


def scaled(rng, n):
    d = 10.0 ** rng.uniform(-3.0, 3.0, n)
    return d[:, None] * spd(rng, n) * d[None, :]


def hilbert(n):
    i = np.arange(n)
    return 1.0 / (i[:, None] + i[None, :] + 1.0)


def near_duplicate(rng, n, eps):
    c = rng.normal(size=(n + 3, n))
    c[:, n - 1] = c[:, 0] + eps * rng.normal(size=n + 3)
    return c.T @ c


def damp(v, u):
    """The damping rule on one shift: (new shift, new previous shift)."""
    sv = -1 if v < 0 else 1
    su = -1 if u < 0 else 1
    # A previous shift of 0 (a first cycle) sets no direction to reverse.
    if u == 0 or sv == su or abs(v) < 0.75 * abs(u):
        return v, v
    # The halved shift is the one the next shift is compared with.
    return 0.5 * v, 0.5 * v


def main():
    folder = sys.argv[1]
    tally = Tally("normal equations")
    rng = np.random.default_rng(4303)
    cases = []
    for n in (1, 2, 10, 60, 200):
        cases.append((f"scaled SPD n={n}", scaled(rng, n), False))
    for n in (2, 10):
        cases.append((f"damped SPD n={n}", spd(rng, n), True))
    for n in range(6, 10):
        cases.append((f"Hilbert {n}", hilbert(n), False))
    for n, eps in ((5, 1e-3), (12, 1e-5), (30, 1e-6)):
        cases.append((f"near-duplicate rows n={n} eps={eps}", near_duplicate(rng, n, eps), False))

    systems = []
    text = []
    for k, (what, a, damped) in enumerate(cases):
        n = a.shape[0]
        a32 = a.astype(np.float32)
        a32 = np.triu(a32) + np.triu(a32, 1).T  # exactly symmetric in single precision
        v32 = (a @ rng.normal(size=n)).astype(np.float32)
        chi2 = (0.5, 2.3, 4.0)[k % 3]
        prev = rng.normal(size=n).astype(np.float32) if damped else np.full(n, PASS_ALL, np.float32)
        systems.append((what, a32, v32, chi2, prev, damped))
        text.append(f"{n} {chi2!r}\n" + numbers_text([float(x) for x in a32.ravel()]) + "\n"
                    + numbers_text([float(x) for x in v32]) + "\n"
                    + numbers_text([float(x) for x in prev]) + "\n")
    blocks = run_probe(folder, "probe_normal_equations", stdin="".join(text)).split("END\n")

    for (what, a32, v32, chi2, prev, damped), block in zip(systems, blocks):
        lines = block.splitlines()
        head = lines[0].split()
        status, cond_got = int(head[1]), float(head[3])
        vx = np.array([float(x) for x in lines[1].split()[1:]])
        prev_got = np.array([float(x) for x in lines[2].split()[1:]])
        rj = np.array([[float(x) for x in l.split()[1:]] for l in lines[3:]])
        n = a32.shape[0]
        a = a32.astype(np.float64)
        inv = np.linalg.inv(a)
        sol = np.linalg.solve(a, v32.astype(np.float64))
        cond = np.linalg.norm(a, np.inf) * np.linalg.norm(inv, 1)
        tol = 1e-6 + n * cond * 1e-16
        tally.check(status == 0, f"{what}: status {status}")
        cov = inv * max(1.0, chi2)
        err_m = np.max(np.abs(rj - cov)) / np.max(np.abs(cov))
        tally.check(err_m <= tol, f"{what}: RJAC relative error {err_m:.3g} > {tol:.3g}")
        if damped:
            expect = [damp(float(v), float(u)) for v, u in zip(sol, prev)]
            want_vx = np.array([e[0] for e in expect])
            want_prev = np.array([e[1] for e in expect])
            ok = np.allclose(vx, want_vx, rtol=1e-5, atol=1e-6 * np.max(np.abs(sol)))
            tally.check(ok, f"{what}: damped shifts {vx} against {want_vx}")
            ok = np.allclose(prev_got, want_prev, rtol=1e-5, atol=1e-6 * np.max(np.abs(sol)))
            tally.check(ok, f"{what}: previous shifts {prev_got} against {want_prev}")
        else:
            err_v = np.max(np.abs(vx - sol)) / np.max(np.abs(sol))
            tally.check(err_v <= tol, f"{what}: VX relative error {err_v:.3g} > {tol:.3g}")
        cond_tol = 1e-5 + n * cond * 1e-16
        if n == 1:
            tally.check(cond_got == 1.0, f"{what}: condition {cond_got} not 1")
        else:
            tally.check(abs(cond_got - cond) <= cond_tol * cond,
                        f"{what}: condition {cond_got:.9g} against {cond:.9g}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
