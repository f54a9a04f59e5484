"""Checks the integrated-intensity reader on generated files against
python3-cctbx: for P 21/c, F m -3 m and C 2/c single-crystal files holding
systematically absent reflections and reflections below dmin, and for
powder files of clusters at constant wavelength (neutrons and X-rays), the
reflections kept, sin(theta)/lambda = 1/(2d) from unit_cell.d, the code 0 of
the absent reflections from space_group.is_sys_absent, and the powder
multiplicity from space_group.multiplicity(h, anomalous_flag=False); the
powder Lorentz factor with absorption and polarisation is computed here with
numpy from d.

Usage: oracle_integrated.py <folder of the probes>
"""
import os
import shutil
import sys
import tempfile

import numpy as np
from cctbx import sgtbx, uctbx

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

TALLY = Tally("oracle_integrated")
check = TALLY.check

# group, cell, dmin, Jtyp, powder: None or (Lambda, muR, cos2 monochromator, K)
CASES = [
    ("P 21/c", (5.2, 6.1, 7.3, 90.0, 104.5, 90.0), 1.2, 1, None),
    ("F m -3 m", (5.43, 5.43, 5.43, 90.0, 90.0, 90.0), 1.0, 1, None),
    ("C 2/c", (9.5, 8.2, 10.1, 90.0, 105.3, 90.0), 1.3, 1, None),
    ("P 21/c", (5.2, 6.1, 7.3, 90.0, 104.5, 90.0), 0.9, 1, (1.54, 0.4, 0.0, 0.0)),
    ("C 2/c", (9.5, 8.2, 10.1, 90.0, 105.3, 90.0), 1.15, 0, (1.5406, 0.2, 0.8, 0.5)),
    ("F m -3 m", (5.43, 5.43, 5.43, 90.0, 90.0, 90.0), 0.85, 0, (1.5406, 0.0, 0.8, 0.0)),
]


def lorentz(mult, s2, mu_r, jtyp, cos2m, k):
    """The powder factor of a cluster at sin^2 theta = s2."""
    a = np.exp(((0.375 * s2 + 0.0927) * mu_r - (1.7133 - 0.0368 * s2)) * mu_r)
    f = a / (2.0 * s2 * np.sqrt(1.0 - s2))
    if jtyp in (0, 2):
        c2 = (1.0 - 2.0 * s2) ** 2
        f *= (1.0 - k + k * c2) if k > 0 else (1.0 + c2 * cos2m)
    return mult * f


def run_case(folder, n, case, rng):
    symbol, cell, dmin, jtyp, powder = case
    group = sgtbx.space_group_info(symbol).group()
    uc = uctbx.unit_cell(cell)
    box = [(h, k, l) for h in range(-6, 7) for k in range(-6, 7) for l in range(-6, 7)
           if (h, k, l) != (0, 0, 0)]
    chosen = [box[i] for i in rng.choice(len(box), size=90, replace=False)]
    # Zonal absences are rare in a random pick: a few more from the box.
    pool = [h for h in box if group.is_sys_absent(h) and h not in chosen]
    chosen += [pool[i] for i in rng.choice(len(pool), size=8, replace=False)]
    chosen = [chosen[i] for i in rng.permutation(len(chosen))]
    # Keep clear of the d-spacing limit, where single and double precision
    # might disagree.
    chosen = [h for h in chosen if abs(uc.d(h) - dmin) > 1e-3 * dmin]
    absent = [h for h in chosen if group.is_sys_absent(h)]
    below = [h for h in chosen if uc.d(h) < dmin]
    check(len(absent) >= 3, f"case {n}: absent reflections in the file")
    check(len(below) >= 3, f"case {n}: reflections below dmin in the file")

    lam, mu_r, cos2m, k = powder if powder else (1.0, 0.0, 0.0, 0.0)
    ipow = 2 if powder else 0
    lines = [f"Generated case {n}: {symbol}", "(3i4,2f10.2,i4,3f8.2)",
             f" {lam} 0 {ipow} {mu_r} 0.0 0 0 0"]
    if powder and jtyp == 0:
        lines.append(f" {cos2m} {k} {mu_r}")
    for h in chosen:
        f2 = rng.uniform(10.0, 900.0)
        lines.append("%4d%4d%4d%10.2f%10.2f%4d" % (h[0], h[1], h[2], f2, 3.0, 1))
    code = f"case{n}"
    with open(code + ".int", "w") as f:
        f.write("\n".join(lines) + "\n")

    out = run_probe(folder, "probe_integrated",
                    [code, symbol] + [repr(c) for c in cell] + [repr(dmin), jtyp])
    rows = out.splitlines()
    kept = [h for h in chosen if uc.d(h) >= dmin]
    check(rows[0] == f"KEPT {len(kept)}", f"case {n}: kept {rows[0]} expected {len(kept)}")
    for h, row in zip(kept, rows[1:]):
        w = row.split()
        hkl = tuple(int(v) for v in w[:3])
        icod, mlt = int(w[3]), int(w[4])
        refs1, refs4 = float(w[5]), float(w[6])
        check(hkl == h, f"case {n}: order {hkl} expected {h}")
        d = uc.d(h)
        check(abs(refs4 - 0.5 / d) <= 2e-6 * (0.5 / d), f"case {n} {h}: s {refs4} vs {0.5 / d}")
        if powder:
            m = group.multiplicity(h, False)
            check(icod == 1, f"case {n} {h}: powder code {icod}")
            check(mlt == m, f"case {n} {h}: multiplicity {mlt} vs {m}")
            s2 = (lam * 0.5 / d) ** 2
            want = lorentz(m, s2, mu_r, jtyp, cos2m, k)
            check(abs(refs1 - want) <= 5e-5 * want, f"case {n} {h}: L {refs1} vs {want}")
        else:
            want = 0 if group.is_sys_absent(h) else 1
            check(icod == want, f"case {n} {h}: code {icod} vs {want}")


def main():
    folder = os.path.abspath(sys.argv[1])
    rng = np.random.RandomState(20240611)
    work = tempfile.mkdtemp(prefix="dalverin_integrated_")
    try:
        os.chdir(work)
        for n, case in enumerate(CASES, 1):
            run_case(folder, n, case, rng)
    finally:
        os.chdir(folder)
        shutil.rmtree(work, ignore_errors=True)
    return TALLY.finish()


if __name__ == "__main__":
    sys.exit(main())
