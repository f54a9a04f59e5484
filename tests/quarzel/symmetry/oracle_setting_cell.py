"""Compares the operators of a group described in the cell of a
transformation (all operators, translations modulo 1) with cctbx's
change_basis, for a table of groups and transformations; and the group
rebuilt in a new cell from the fitting operators, for the identity and the
axis permutations of P n m a.

The transformation matrix is given by rows (its rows are the new axes in
terms of the old ones) with an origin shift o in the old cell; the new
coordinates are x' = P^-1 (x - o), P the new axes as columns.
Usage: oracle_setting_cell.py <folder of the probes>
"""

import os
import sys
from fractions import Fraction as F

from cctbx import sgtbx

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

DEN = 72  # translations compared in 72ths of the new cell edges

GROUPS = {
    "P 21/c": "-P 2ybc",
    "C 2/c": "-C 2yc",
    "P n m a": "-P 2ac 2n",
    "P 63/m": "-P 6c",
    "I 41/a": "-I 4ad",
    "F d -3 m": "-F 4vw 2vw 3",
    "R -3 c": "-R 3 2\"c",
}

h = F(1, 2)
t3 = F(1, 3)
PERMUTATIONS = [
    [[0, 1, 0], [0, 0, 1], [1, 0, 0]],
    [[0, 0, 1], [1, 0, 0], [0, 1, 0]],
    [[0, 1, 0], [1, 0, 0], [0, 0, -1]],
]
COMMON = [
    ([[1, 0, 0], [0, 1, 0], [0, 0, 1]], [0, 0, 0]),
    ([[1, -1, 0], [1, 1, 0], [0, 0, 1]], [0, 0, 0]),
    ([[2, 0, 0], [0, 1, 0], [0, 0, 1]], [0, 0, 0]),
    ([[1, 0, 0], [0, 1, 0], [0, 0, 3]], [0, 0, 0]),
    ([[1, 0, 0], [0, 1, 0], [0, 0, 1]], [F(1, 4), F(1, 4), F(1, 4)]),
    ([[1, 0, 0], [0, 1, 0], [0, 0, 1]], [h, 0, 0]),
    ([[0, 1, 0], [0, 0, 1], [1, 0, 0]], [0, F(1, 4), 0]),
] + [(p, [0, 0, 0]) for p in PERMUTATIONS]
# centred cells to primitive ones, by the lattice letter of the group
PRIMITIVE = {
    "C": [[h, h, 0], [-h, h, 0], [0, 0, 1]],
    "I": [[-h, h, h], [h, -h, h], [h, h, -h]],
    "F": [[0, h, h], [h, 0, h], [h, h, 0]],
    "R": [[2 * t3, t3, t3], [-t3, t3, t3], [-t3, -2 * t3, t3]],
}


def inverse3(m):
    a = [[F(x) for x in row] for row in m]
    det = (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1])
           - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
           + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]))
    cof = [[(a[(j + 1) % 3][(i + 1) % 3] * a[(j + 2) % 3][(i + 2) % 3]
             - a[(j + 1) % 3][(i + 2) % 3] * a[(j + 2) % 3][(i + 1) % 3]) for j in range(3)] for i in range(3)]
    return [[cof[i][j] / det for j in range(3)] for i in range(3)]


def cctbx_keys(hall, rows, origin):
    """Operators of the group in the new cell, or None when cctbx refuses."""
    p = [[F(rows[j][i]) for j in range(3)] for i in range(3)]  # new axes as columns
    q = inverse3(p)
    t = [-sum(q[i][j] * F(origin[j]) for j in range(3)) for i in range(3)]
    r_den, t_den = 12, 144
    rot = sgtbx.rot_mx([int(q[i][j] * r_den) for i in range(3) for j in range(3)], r_den)
    tr = sgtbx.tr_vec([int(x * t_den) for x in t], t_den)
    try:
        cb = sgtbx.change_of_basis_op(sgtbx.rt_mx(rot, tr))
        g = sgtbx.space_group(hall).change_basis(cb)
    except RuntimeError:
        return None
    keys = []
    for s in g.all_ops():
        r = s.r().as_double()
        tt = s.t().as_double()
        keys.append(tuple(int(round(x)) for x in r) + tuple(int(round(x * DEN)) % DEN for x in tt))
    return sorted(keys)


def probe_key(v):
    return tuple(int(round(x)) for x in v[:9]) + tuple(int(round(x * DEN)) % DEN for x in v[9:])


def as_text(x):
    return repr(float(x))


def main():
    folder = sys.argv[1]
    t = Tally("oracle_setting_cell")
    cases = []
    for name, hall in GROUPS.items():
        letter = hall.lstrip("-")[0]
        transforms = list(COMMON)
        if letter in PRIMITIVE:
            transforms.append((PRIMITIVE[letter], [0, 0, 0]))
        for rows, origin in transforms:
            cases.append(("N", name, hall, rows, origin))
    for rows, origin in [COMMON[0]] + [(p, [0, 0, 0]) for p in PERMUTATIONS]:
        cases.append(("Z", "P n m a", GROUPS["P n m a"], rows, origin))

    lines = []
    for kind, _, hall, rows, origin in cases:
        m = " ".join(as_text(x) for row in rows for x in row)
        o = " ".join(as_text(x) for x in origin)
        lines.append(f"{kind} {hall} ; {m} ; {o}")
    out = run_probe(folder, "probe_setting_cell", stdin="\n".join(lines) + "\n")
    results = []
    for line in out.splitlines():
        f = line.split()
        if f[0] == "C":
            results.append({"flag": int(f[2]), "mult": int(f[3]), "ops": []})
        else:
            results[-1]["ops"].append(probe_key([float(x) for x in f[1:]]))
    t.check(len(results) == len(cases), "number of cases")
    compared = 0
    for (kind, name, hall, rows, origin), res in zip(cases, results):
        what = f"{kind} {name} rows {rows} origin {[str(x) for x in origin]}"
        expected = cctbx_keys(hall, rows, origin)
        if expected is None:
            # cctbx refuses a change that leaves rotations non-integral
            continue
        compared += 1
        t.check(res["flag"] == 0, f"{what}: error reported")
        t.check(sorted(res["ops"]) == expected,
                f"{what}: {len(res['ops'])} operators, cctbx {len(expected)}")
    # every transformation of the table is valid for most groups
    t.check(compared >= len(cases) - 12, f"only {compared} of {len(cases)} cases compared")
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
