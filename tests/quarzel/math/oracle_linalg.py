"""Compares the library's dense linear algebra with numpy.

Runs probe_linalg on a table of cases (well-conditioned, ill-conditioned,
rank-deficient and singular matrices) and checks singular value
decompositions, ranks, determinants, LU factors, inverses, solutions,
eigenvalues and eigenvectors and linear-dependence answers against numpy.
Usage: oracle_linalg.py <folder of the probes>
"""

import os
import subprocess
import sys

import numpy as np

EPS_SP = float(np.finfo(np.float32).eps)
EPS_DP = float(np.finfo(np.float64).eps)

rng = np.random.default_rng(20240611)


def hilbert(n):
    return np.array([[1.0 / (i + j + 1) for j in range(n)] for i in range(n)])


def rank_deficient(m, n, r):
    return rng.standard_normal((m, r)) @ rng.standard_normal((r, n))


def random_symmetric(n):
    a = rng.standard_normal((n, n))
    return (a + a.T) / 2


def random_hermitian(n):
    a = rng.standard_normal((n, n)) + 1j * rng.standard_normal((n, n))
    return (a + a.conj().T) / 2


def fmt(a):
    return " ".join(repr(float(x)) for x in np.asarray(a, dtype=float).ravel(order="F"))


def fmt_c(a):
    a = np.asarray(a, dtype=complex).ravel(order="F")
    return " ".join(f"{float(z.real)!r} {float(z.imag)!r}" for z in a)


def f32(a):
    """The matrix as the single-precision routines see it."""
    return np.asarray(a, dtype=np.float32).astype(np.float64)


def c64(a):
    return np.asarray(a, dtype=np.complex64).astype(np.complex128)


# Each case: (name, probe line, check function taking the parsed results).
cases = []
failures = []


def check(cond, name, what):
    if not cond:
        failures.append(f"{name}: {what}")


def add(name, line, fn):
    cases.append((name, line, fn))


# ---------------------------------------------------------------- SVD
def svd_check(name, a, single):
    a64 = f32(a) if single else np.asarray(a, float)
    m, n = a64.shape
    eps = 40 * max(m, n, 1) * (EPS_SP if single else EPS_DP)

    def fn(r):
        check(r["flag"][0] == 0, name, "error flag set")
        w = r["w"]
        u = r["u"].reshape((m, n), order="F")
        v = r["v"].reshape((n, n), order="F")
        scale = max(np.linalg.norm(a64, 2), 1e-300)
        s_np = np.linalg.svd(a64, compute_uv=False)
        s_np = np.concatenate([s_np, np.zeros(n - len(s_np))])
        check(np.all(w >= 0), name, f"negative singular value {w}")
        check(np.allclose(np.sort(w), np.sort(s_np), rtol=0, atol=eps * scale), name,
              f"singular values {np.sort(w)} vs numpy {np.sort(s_np)}")
        check(np.allclose(u @ np.diag(w) @ v.T, a64, rtol=0, atol=eps * scale), name,
              "U diag(w) V' does not give A")
        check(np.allclose(v.T @ v, np.eye(n), rtol=0, atol=eps), name, "V not orthogonal")
        big = w > eps * scale
        ub = u[:, big]
        check(np.allclose(ub.T @ ub, np.eye(ub.shape[1]), rtol=0, atol=eps), name,
              "columns of U of non-zero values not orthonormal")
    return fn


svd_inputs = [
    ("worked 3x2", np.array([[1, 2], [3, 4], [5, 6]], float)),
    ("wide 2x3", np.array([[1, 2, 3], [4, 5, 6]], float)),
    ("random 5x4", rng.standard_normal((5, 4))),
    ("random 4x6", rng.standard_normal((4, 6))),
    ("hilbert 6", hilbert(6)),
    ("rank 3 of 5x5", rank_deficient(5, 5, 3)),
    ("rank 2 of 6x4", rank_deficient(6, 4, 2)),
    ("zero 3x2", np.zeros((3, 2))),
    ("equal values", 2.5 * np.linalg.qr(rng.standard_normal((4, 4)))[0]),
    ("graded", np.diag([1e6, 1.0, 1e-6]) @ rng.standard_normal((3, 3))),
]
for nm, a in svd_inputs:
    m, n = a.shape
    add(f"svd_dp {nm}", f"svd_dp {m} {n} {fmt(a)}", svd_check(f"svd_dp {nm}", a, False))
    add(f"svd_sp {nm}", f"svd_sp {m} {n} {fmt(f32(a))}", svd_check(f"svd_sp {nm}", a, True))


def worked_order(r):
    # The decomposition leaves the values where the iteration settles them.
    check(np.allclose(r["w"], [0.514301, 9.525518], atol=1e-6), "svd_dp worked 3x2",
          f"w in this order: {r['w']}")
    v = r["v"].reshape((2, 2), order="F")
    check(np.allclose(v, [[-0.784894, 0.619629], [0.619629, 0.784894]], atol=1e-6),
          "svd_dp worked 3x2", f"V = {v}")


add("svd_dp worked order", "svd_dp 3 2 1 3 5 2 4 6", worked_order)


# ---------------------------------------------------------------- rank
def rank_check(name, a, tol, single):
    a64 = f32(a) if single else np.asarray(a, float)

    def fn(r):
        check(r["flag"][0] == 0, name, "error flag set")
        expect = int(np.sum(np.linalg.svd(a64, compute_uv=False) > tol)) if a64.size else 0
        check(r["rank"][0] == expect, name, f"rank {r['rank'][0]} vs numpy {expect}")
    return fn


rank_inputs = [
    ("rank 3 of 5x5", rank_deficient(5, 5, 3), 1e-8, 1e-3),
    ("rank 2 of 4x6", rank_deficient(4, 6, 2), 1e-8, 1e-3),
    ("rank 1 of 6x3", rank_deficient(6, 3, 1), 1e-8, 1e-3),
    ("hilbert 8", hilbert(8), 1e-9, 1e-3),
    ("full 5x5", rng.standard_normal((5, 5)), 1e-8, 1e-3),
]
for nm, a, tol_dp, tol_sp in rank_inputs:
    m, n = a.shape
    add(f"rank_dp {nm}", f"rank_dp {m} {n} {tol_dp!r} {fmt(a)}",
        rank_check(f"rank_dp {nm}", a, tol_dp, False))
    add(f"rank_sp {nm}", f"rank_sp {m} {n} {tol_sp!r} {fmt(f32(a))}",
        rank_check(f"rank_sp {nm}", a, tol_sp, True))


# ---------------------------------------------------------------- determinants
def det_check(name, a, complex_input=False):
    if complex_input:
        ac = c64(a)
        expect = abs(np.linalg.det(ac)) ** 2
        real_form = np.block([[ac.real, -ac.imag], [ac.imag, ac.real]])
    else:
        real_form = f32(a)
        expect = np.linalg.det(real_form)
    n = real_form.shape[0]
    cond = np.linalg.cond(real_form)
    hadamard = np.prod(np.linalg.norm(real_form, axis=1))

    def fn(r):
        got = r["det"][0]
        if np.isfinite(cond) and cond < 1e5:
            tol = 20 * n * EPS_SP * cond * abs(expect)
        else:
            # Singular or nearly so: only a small value relative to the
            # Hadamard bound can be asked for.
            tol = 100 * n * EPS_SP * hadamard
        check(abs(got - expect) <= tol, name, f"det {got!r} vs numpy {expect!r}")
    return fn


det_inputs = [
    ("random 4", rng.standard_normal((4, 4))),
    ("random 7", rng.standard_normal((7, 7))),
    ("hilbert 4", hilbert(4)),
    ("rank 2 of 4", rank_deficient(4, 4, 2)),
    ("singular 2", np.array([[1, 2], [2, 4]], float)),
    ("exchange", np.array([[0, 1], [1, 0]], float)),
]
for nm, a in det_inputs:
    n = a.shape[0]
    add(f"det {nm}", f"det {n} {fmt(f32(a))}", det_check(f"det {nm}", a))

detc_inputs = [
    ("random 3", rng.standard_normal((3, 3)) + 1j * rng.standard_normal((3, 3))),
    ("hermitian 4", random_hermitian(4)),
    ("single", np.array([[3 + 4j]])),
]
for nm, a in detc_inputs:
    n = a.shape[0]
    add(f"detc {nm}", f"detc {n} {fmt_c(c64(a))}", det_check(f"detc {nm}", a, True))


# ---------------------------------------------------------------- LU factors
def lu_check(name, a):
    a64 = f32(a)
    n = a64.shape[0]

    def fn(r):
        check(r["singular"][0] == 0, name, "reported singular")
        lu = r["a"].reshape((n, n), order="F")
        indx = r["indx"].astype(int)
        low = np.tril(lu, -1) + np.eye(n)
        up = np.triu(lu)
        pa = a64.copy()
        swaps = 0
        for j in range(n):
            p = indx[j] - 1
            check(j <= p < n, name, f"pivot row {indx[j]} at step {j + 1}")
            if p != j:
                pa[[j, p], :] = pa[[p, j], :]
                swaps += 1
        tol = 20 * n * EPS_SP * np.linalg.norm(a64) * max(1.0, np.abs(low).max())
        check(np.allclose(low @ up, pa, rtol=0, atol=tol), name, "L U differs from P A")
        check(r["d"][0] == (-1.0) ** swaps, name, f"parity {r['d'][0]} after {swaps} exchanges")
    return fn


lu_inputs = [
    ("random 5", rng.standard_normal((5, 5))),
    ("badly scaled rows", np.diag([1e4, 1.0, 1e-3, 10.0]) @ rng.standard_normal((4, 4))),
    ("hilbert 5", hilbert(5)),
]
for nm, a in lu_inputs:
    n = a.shape[0]
    add(f"lu {nm}", f"lu {n} {fmt(f32(a))}", lu_check(f"lu {nm}", a))


# ---------------------------------------------------------------- inverses
def inv_check(name, a, expect_singular=False):
    a64 = f32(a)
    n = a64.shape[0]

    def fn(r):
        sing = r["singular"][0] == 1
        check(sing == expect_singular, name, f"singular = {sing}")
        if expect_singular:
            return
        ainv = r["ainv"].reshape((n, n), order="F")
        ref = np.linalg.inv(a64)
        tol = 20 * n * EPS_SP * np.linalg.cond(a64) * np.abs(ref).max()
        check(np.allclose(ainv, ref, rtol=0, atol=tol), name, "inverse differs from numpy")
    return fn


def gj_check(name, a, expect_singular=False):
    a64 = f32(a)
    n = a64.shape[0]

    def fn(r):
        got = r["a"].reshape((n, n), order="F")
        check((r["flag"][0] == 1) == expect_singular, name, f"flag {r['flag'][0]}")
        if expect_singular:
            check(np.array_equal(got, a64), name, "singular matrix not handed back unchanged")
            return
        ref = np.linalg.inv(a64)
        tol = 20 * n * EPS_SP * np.linalg.cond(a64) * np.abs(ref).max()
        check(np.allclose(got, ref, rtol=0, atol=tol), name, "inverse differs from numpy")
    return fn


inv_inputs = [
    ("random 5", rng.standard_normal((5, 5)), False),
    ("random 8", rng.standard_normal((8, 8)), False),
    ("hilbert 4", hilbert(4), False),
    ("permutation", np.array([[0, 1, 0], [0, 0, 1], [1, 0, 0]], float), False),
    ("singular 2", np.array([[1, 2], [2, 4]], float), True),
    ("zero row", np.array([[1, 2, 3], [0, 0, 0], [4, 5, 6]], float), True),
]
for nm, a, sing in inv_inputs:
    n = a.shape[0]
    add(f"inv {nm}", f"inv {n} {fmt(f32(a))}", inv_check(f"inv {nm}", a, sing))
    add(f"gj {nm}", f"gj {n} {fmt(f32(a))}", gj_check(f"gj {nm}", a, sing))
add("inv tiny diagonal", f"inv 8 {fmt(np.diag(np.full(8, 1e-5, np.float32)))}",
    inv_check("inv tiny diagonal", np.diag(np.full(8, 1e-5)), True))


# ---------------------------------------------------------------- solutions
def solve_check(name, a, b):
    a64 = f32(a)
    b64 = f32(b)
    n = a64.shape[0]

    def fn(r):
        check(r["flag"][0] == 0, name, "error flag set")
        ref = np.linalg.solve(a64, b64)
        tol = 20 * n * EPS_SP * np.linalg.cond(a64) * np.abs(ref).max()
        check(np.allclose(r["x"], ref, rtol=0, atol=tol), name,
              f"solution {r['x']} vs numpy {ref}")
    return fn


for nm, a, b in [
    ("random 6", rng.standard_normal((6, 6)), rng.standard_normal(6)),
    ("leading zeros", rng.standard_normal((5, 5)), np.array([0, 0, 0, 1.0, 2.0])),
    ("hilbert 4", hilbert(4), np.ones(4)),
]:
    n = a.shape[0]
    add(f"solve {nm}", f"solve {n} {fmt(f32(a))} {fmt(f32(b))}", solve_check(f"solve {nm}", a, b))


# ---------------------------------------------------------------- eigenvalues
def eig_check(name, a, hermitian=False):
    a64 = c64(a) if hermitian else f32(np.tril(a) + np.tril(a, -1).T)
    n = a64.shape[0]
    ref = np.linalg.eigvalsh(a64)[::-1]
    scale = max(np.abs(ref).max(), 1e-30)
    tol = 30 * n * EPS_SP * scale

    def fn(r):
        check(r["flag"][0] == 0, name, "error flag set")
        e = r["e"]
        check(np.all(np.diff(e) <= 0), name, f"not descending: {e}")
        check(np.allclose(e, ref, rtol=0, atol=tol), name, f"eigenvalues {e} vs numpy {ref}")
        check(np.array_equal(r["e_only"], e), name, "values-only run differs")
        if hermitian:
            flat = r["v"]  # (re, im) pairs, column by column
            v = (flat[0::2] + 1j * flat[1::2]).reshape((n, n), order="F")
        else:
            v = r["v"].reshape((n, n), order="F")
        check(np.allclose(np.linalg.norm(v, axis=0), 1, atol=30 * n * EPS_SP), name,
              "eigenvectors not of unit length")
        check(np.allclose(a64 @ v, v * e, rtol=0, atol=tol), name, "A v differs from e v")
        # Eigenvectors of well separated values agree with numpy up to a phase.
        w_np, v_np = np.linalg.eigh(a64)
        w_np, v_np = w_np[::-1], v_np[:, ::-1]
        for k in range(n):
            gap = min([abs(w_np[k] - w_np[j]) for j in range(n) if j != k] or [np.inf])
            if gap > 1e-2 * scale:
                overlap = abs(np.vdot(v_np[:, k], v[:, k]))
                check(abs(overlap - 1) <= 1e3 * EPS_SP * scale / gap, name,
                      f"eigenvector {k + 1} differs from numpy (overlap {overlap})")
    return fn


eig_inputs = [
    ("random 6", random_symmetric(6)),
    ("random 10", random_symmetric(10)),
    ("hilbert 6", hilbert(6)),
    ("rank 2 of 5", (lambda x: x @ x.T)(rng.standard_normal((5, 2)))),
    ("degenerate", (lambda q: q @ np.diag([2, 2, 2, -1, 5]) @ q.T)(
        np.linalg.qr(rng.standard_normal((5, 5)))[0])),
    ("diagonal", np.diag([1.0, 4.0, -2.0, 3.0])),
    ("upper ignored", np.tril(random_symmetric(4)) + np.triu(np.full((4, 4), 9.0), 1)),
]
for nm, a in eig_inputs:
    n = a.shape[0]
    add(f"symm {nm}", f"symm {n} {fmt(f32(a))}", eig_check(f"symm {nm}", a))

herm_inputs = [
    ("worked 2", np.array([[2, 1j], [-1j, 2]])),
    ("random 4", random_hermitian(4)),
    ("random 7", random_hermitian(7)),
    ("real 3", random_symmetric(3).astype(complex)),
]
for nm, a in herm_inputs:
    n = a.shape[0]
    add(f"herm {nm}", f"herm {n} {fmt_c(c64(a))}", eig_check(f"herm {nm}", a, True))


# ---------------------------------------------------------------- dependence
def lindep_check(name, v, b, rows):
    v64, b64 = f32(v), f32(b)

    def fn(r):
        check(r["flag"][0] == 0, name, "error flag set")
        stacked = np.vstack([b64, v64]) if rows else np.column_stack([b64, v64])
        s = np.linalg.svd(stacked, compute_uv=False)
        full = min(stacked.shape)
        independent = int(np.sum(s > 1e-6)) == full and (
            stacked.shape[0] <= stacked.shape[1] if rows else stacked.shape[1] <= stacked.shape[0])
        check(r["dependent"][0] == (0 if independent else 1), name,
              f"dependent {r['dependent'][0]} vs numpy singular values {s}")
    return fn


b35 = rng.standard_normal((3, 5))
b52 = rng.standard_normal((5, 2))
for nm, v, b, rows in [
    ("row independent", rng.standard_normal(5), b35, True),
    ("row combination", b35.T @ np.array([1.0, -2.0, 0.5]), b35, True),
    ("column independent", rng.standard_normal(5), b52, False),
    ("column combination", b52 @ np.array([3.0, -1.0]), b52, False),
]:
    nb, mb = b.shape
    nv = v.shape[0]
    add(f"lindep_r {nm}", f"lindep_r {nv} {nb} {mb} {fmt(f32(v))} {fmt(f32(b))}",
        lindep_check(f"lindep_r {nm}", v, b, rows))


# ---------------------------------------------------------------- run
def parse(out):
    results = []
    cur = None
    for line in out.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "case":
            cur = {}
        elif words[0] == "end":
            results.append(cur)
            cur = None
        else:
            cur[words[0]] = np.array([float(x) for x in words[1:]])
    return results


def main():
    probe = os.path.join(sys.argv[1] if len(sys.argv) > 1 else ".", "probe_linalg")
    text = "\n".join(line for _, line, _ in cases) + "\n"
    out = subprocess.run([probe], input=text, capture_output=True, text=True, check=True).stdout
    results = parse(out)
    if len(results) != len(cases):
        print(f"probe answered {len(results)} of {len(cases)} cases")
        return 1
    for (name, _, fn), r in zip(cases, results):
        try:
            fn(r)
        except Exception as exc:  # a malformed answer is a failure too
            failures.append(f"{name}: {exc!r}")
    for f in failures:
        print("MISMATCH", f)
    print(f"oracle_linalg: {len(cases)} cases, {len(failures)} mismatches")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
