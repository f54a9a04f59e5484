"""One structure in two origin choices, run by the console program dalverin.

A simulated X-ray pattern (Job 2) of a Fe and O structure in P n n n with
origin choice 1 (inversion off the origin) and the same structure moved to
origin choice 2 (cctbx's change of basis): the reflection lists written to
"<job>.hkl" (Hkl 1: h, k, l, multiplicity, intensity, |F|, 2theta) must
hold the same reflections with the same intensities and moduli, within
1e-4 of the largest.  A second pair does the same for a spinel-like
structure in F d -3 m.

The program is found in the build folder named by DALVERIN (else the
parent of the probe folder)."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, console_program, simulation_pcr  # noqa: E402

from cctbx import sgtbx  # noqa: E402

# (symbol of origin choice 1, cell, atoms as label, type, x, y, z, B, occupancy)
CASES = [
    ("P n n n:1", (6.1, 7.2, 8.3, 90.0, 90.0, 90.0),
     [("Fe1", "FE", 0.1130, 0.2170, 0.3310, 0.40, 1.0), ("O1", "O", 0.3710, 0.0460, 0.6830, 0.70, 1.0),
      ("O2", "O", 0.0, 0.0, 0.0, 0.60, 0.25)]),
    ("F d -3 m:1", (8.4, 8.4, 8.4, 90.0, 90.0, 90.0),
     [("Mg1", "MG", 0.0, 0.0, 0.0, 0.50, 1.0 / 24.0), ("Al1", "AL", 0.625, 0.625, 0.625, 0.40, 1.0 / 12.0),
      ("O1", "O", 0.387, 0.387, 0.387, 0.80, 1.0 / 6.0)]),
]


def pcr(title, symbol, cell, atoms):
    return simulation_pcr(title, [(title, symbol, cell, atoms)])


def moved(symbol, atoms):
    """The symbol of origin choice 2 and the atoms in it."""
    info = sgtbx.space_group_info(symbol=symbol.replace(":1", ":2"))
    cb = sgtbx.space_group_info(symbol=symbol).change_of_basis_op_to_reference_setting()
    assert sgtbx.space_group_info(symbol=symbol).change_basis(cb).group() == info.group()
    out = []
    for lab, typ, x, y, z, b, occ in atoms:
        p = [v % 1.0 for v in cb.c() * (x, y, z)]
        out.append((lab, typ, p[0], p[1], p[2], b, occ))
    return symbol.replace(":1", ""), out


def hkl_lines(path):
    """(h, k, l) -> (multiplicity, intensity, |F|) of a Hkl 1 list."""
    rows = {}
    for line in open(path):
        w = line.split()
        if len(w) == 9 and all(t.lstrip("-").isdigit() for t in w[:4]):
            rows[tuple(int(t) for t in w[:3])] = (int(w[3]), float(w[4]), float(w[5]))
    return rows


def run(dalverin, work, job, text):
    with open(os.path.join(work, job + ".pcr"), "w") as fh:
        fh.write(text)
    p = subprocess.run([dalverin, job], input="", capture_output=True, text=True, cwd=work, timeout=120)
    path = os.path.join(work, job + ".hkl")
    return (p.returncode == 0 and os.path.exists(path)), path, p.stdout[-1500:] + p.stderr[-1500:]


def main():
    t = Tally("oracle_origin_choice")
    dalverin = console_program(sys.argv[1])
    if dalverin is None:
        print("console program not found")
        return 1
    with tempfile.TemporaryDirectory() as work:
        for n, (symbol, cell, atoms) in enumerate(CASES):
            symbol2, atoms2 = moved(symbol, atoms)
            ok1, path1, why1 = run(dalverin, work, f"one{n}", pcr("origin choice 1", symbol, cell, atoms))
            ok2, path2, why2 = run(dalverin, work, f"two{n}", pcr("origin choice 2", symbol2, cell, atoms2))
            t.check(ok1, f"{symbol}: {why1}")
            t.check(ok2, f"{symbol2}: {why2}")
            if not (ok1 and ok2):
                continue
            a, b = hkl_lines(path1), hkl_lines(path2)
            t.check(len(a) > 10 and set(a) == set(b), f"{symbol}: {len(a)} and {len(b)} reflections, "
                    f"differing {sorted(set(a) ^ set(b))[:5]}")
            top_i = max(v[1] for v in a.values())
            top_f = max(v[2] for v in a.values())
            worst = 0.0
            for h in set(a) & set(b):
                (m1, i1, f1), (m2, i2, f2) = a[h], b[h]
                t.check(m1 == m2, f"{symbol} {h}: multiplicity {m1} and {m2}")
                t.check(abs(i1 - i2) <= 1e-4 * top_i + 0.01, f"{symbol} {h}: intensity {i1} and {i2}")
                t.check(abs(f1 - f2) <= 1e-4 * top_f + 1e-4, f"{symbol} {h}: |F| {f1} and {f2}")
                worst = max(worst, abs(i1 - i2) / top_i)
            print(f"{symbol}: {len(a)} reflections, largest intensity difference {worst:.2e} of the largest")
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
