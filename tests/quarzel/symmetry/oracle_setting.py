"""Compares the move of every group (first tabulated setting) from the
reference convention to "ML", "KO", "BC" and "ZA" with cctbx.

For a column text whose matrix has determinant 1 or -1, the operators after
the move must be those of sgtbx's change_basis with the column text as the
change of coordinates (translations modulo 1), and the move back must give
the original operators.  Any other column needs a change of cell and must
be refused with the operators unchanged.
Usage: oracle_setting.py <folder of the probes>
"""

import os
import sys
from cctbx import sgtbx

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_spacegroup import key_of, text_of  # noqa: E402
from oracle_util import Tally, run_probe  # noqa: E402

CODES = ["ML", "KO", "BC", "ZA"]


def parse(out):
    cases = []
    for line in out.splitlines():
        f = line.split()
        if f[0] == "G":
            cases.append({"number": int(f[1]), "code": f[2], "O": [], "A": [], "B": []})
        elif f[0] == "F":
            cases[-1]["flag" + f[1]] = int(f[2])
            cases[-1]["text" + f[1]] = " ".join(f[3:])
        else:
            v = [float(x) for x in f[1:]]
            cases[-1][f[0]].append(key_of(v[:9], v[9:]))
    return cases


def cctbx_changed(original, column):
    g = sgtbx.space_group()
    for k in original:
        g.expand_smx(sgtbx.rt_mx(text_of(k)))
    h = g.change_basis(sgtbx.change_of_basis_op(column, "", 12, 144))
    return sorted(key_of(s.r().as_double(), s.t().as_double()) for s in h.all_ops())


def main():
    folder = sys.argv[1]
    t = Tally("oracle_setting")
    lines = [str(n) for n in range(1, 231)]
    cases = parse(run_probe(folder, "probe_setting", stdin="\n".join(lines) + "\n"))
    t.check(len(cases) == len(lines) * len(CODES), "number of cases")
    unimodular = 0
    for c in cases:
        what = f"group {c['number']} IT -> {c['code']}"
        column = c["textA"]
        det = None
        if not c["flagA"]:
            det = sgtbx.rt_mx(column, "", 1, 144).r().determinant()
        if c["flagA"]:
            # refused: the column must need a change of cell
            t.check("change of cell" in column, f"{what}: unexpected error {column}")
            t.check(c["A"] == c["O"], f"{what}: operators changed by a refusal")
            continue
        t.check(abs(det) == 1, f"{what}: determinant {det} not refused")
        unimodular += 1
        t.check(sorted(c["A"]) == cctbx_changed(c["O"], column), f"{what} ({column}): operators differ from sgtbx")
        t.check(len(c["A"]) == len(set(c["A"])), f"{what}: repeated operators")
        t.check(c["flagB"] == 0 and c["B"] == c["O"], f"{what}: back to IT does not restore")
    # the tabulated conventions are unimodular in all but 95 columns
    t.check(unimodular == 4 * 230 - 95, f"{unimodular} unimodular columns")
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
