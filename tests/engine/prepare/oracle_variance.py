"""Compares the variance corrections with numpy.

A table of rising scattering variables and corrections is written to
"corr_var.wgt"; the corrected variance of each point is
VAR / (1 + corr / 3.0E7) with corr numpy's linear interpolation of the
squared corrections over the pairs 1 to m - 1 (0 outside them).  Kinds 0
(2theta, the abscissa itself) and 3 (Q = 4 pi sin(theta) / lambda with the
zero shift) of constant-wavelength patterns, kind 1 of time of flight.
Usage: oracle_variance.py <folder of the probes>
"""

import os
import random
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, numbers_text  # noqa: E402


def main():
    folder = sys.argv[1]
    probe = os.path.abspath(os.path.join(folder, "probe_variance"))
    tally = Tally("variance")
    rng = random.Random(107)
    for case in range(9):
        kind, uni = [(0, 0), (3, 0), (1, 1)][case % 3]
        n = rng.randint(40, 200)
        if uni == 0:
            t = np.sort(float32_list([rng.uniform(5, 150) for _ in range(n)]))
        else:
            t = np.sort(float32_list([rng.uniform(2000, 20000) for _ in range(n)]))
        var = np.array(float32_list([rng.uniform(1, 5000) for _ in range(n)]))
        lam, zero = float32_list([rng.uniform(0.5, 2.5), rng.uniform(-0.2, 0.2)])
        if kind == 3:
            j = 2 * np.sin((t - zero) / 114.59156) / lam * 6.2831855
        else:
            j = t.astype(np.float64)
        m = rng.randint(6, 30)
        lo, hi = float(j.min()), float(j.max())
        x = np.sort(float32_list([rng.uniform(lo - 0.1 * (hi - lo), hi + 0.1 * (hi - lo)) for _ in range(m)]))
        if min(np.diff(x)) <= 1e-3 * (hi - lo):
            continue
        c = np.array(float32_list([rng.uniform(-3000, 3000) for _ in range(m)]))
        fact = float32_list([rng.uniform(0.5, 3)])[0]
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "corr_var.wgt"), "w") as f:
                f.write(f"case {case}\n{kind} {fact!r}\n")
                for a, b in zip(x, c):
                    f.write(f"{a!r} {b!r}\n")
            text = f"{n} {uni} {lam!r} {zero!r} 0\n" + numbers_text(t) + "\n" + numbers_text(var) + "\n"
            out = subprocess.run([probe], input=text, cwd=work, check=True, capture_output=True,
                                 text=True).stdout
        got = np.array([float(v) for v in out.split()])
        inside = (j >= x[0]) & (j <= x[m - 2])
        corr = np.where(inside, np.interp(j, x[: m - 1], (c * c)[: m - 1]), 0.0)
        want = var / (1 + np.abs(corr) / 3.0e7)
        err = np.max(np.abs(got - want) / want)
        tally.check(err < 1e-5, f"case {case} kind {kind}: worst relative error {err:.3g}")
        tally.check(np.sum(inside) > 0, f"case {case}: no point inside the table")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
