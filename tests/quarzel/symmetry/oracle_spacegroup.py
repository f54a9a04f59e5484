"""Compares the space groups built from Hall and Hermann-Mauguin symbols
and their Wyckoff multiplicities with cctbx (sgtbx).

For every Hall symbol of the settings table, and every standard setting as
sgtbx spells it, the complete operator list must equal sgtbx's all_ops()
(modulo whole-cell translations) without repeats.  Every row's
Hermann-Mauguin symbol must give the row's number and the same group as the
row's Hall symbol, and the multiplicities of its Wyckoff orbits must equal
sgtbx's Wyckoff table.
Usage: oracle_spacegroup.py <folder of the probes>
"""

import os
import sys
from fractions import Fraction

from cctbx import sgtbx

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import numpy as np  # noqa: E402
from oracle_sg_tables import has_rotation, oriented_point_group  # noqa: E402

def parse(out):
    cases, cur = [], None
    for line in out.splitlines():
        w = line.split()
        if not w:
            continue
        if w[0] == "end":
            cases.append(cur)
            cur = None
            continue
        if cur is None:
            cur = {"ops": [], "rows": []}
        if w[0] == "op":
            cur["ops"].append(tuple(int(x) for x in w[1:10]) + tuple(float(x) for x in w[10:13]))
        elif w[0] == "row":
            parts = line.split("|")
            cur["rows"].append((int(w[1]), int(w[2]), parts[1], parts[2]))
        elif w[0] in ("message", "hm"):
            cur[w[0]] = line.split("|")[1]
        elif w[0] == "classes":
            cur["classes"] = tuple(line.split("|")[1:3])
        elif w[0] == "wyckoff":
            cur["wyckoff"] = [int(x) for x in w[1:]]
        else:
            cur[w[0]] = int(w[1])
    return cases


def key_of(rot, tr):
    """An operator as its rotation and translation in exact 1/24ths mod 1."""
    t = tuple(int(round(x * 24)) % 24 for x in tr)
    return tuple(int(round(x)) for x in rot) + t


def cctbx_ops(hall):
    return [key_of(o.r().as_double(), o.t().as_double()) for o in sgtbx.space_group(hall).all_ops()]


def probe_ops(case):
    return [key_of(o[:9], o[9:]) for o in case["ops"]]


def text_of(key):
    """Operator text x,y,z with fractions from a key."""
    out = []
    for i in range(3):
        s = ""
        for j, v in enumerate("xyz"):
            c = key[3 * i + j]
            if c:
                s += ("+" if c > 0 and s else "") + ("-" if c < 0 else "") + (str(abs(c)) if abs(c) != 1 else "") + v
        f = Fraction(key[9 + i], 24)
        if f:
            s += "+" + str(f)
        out.append(s)
    return ",".join(out)


def same_group(got, want, what, t):
    t.check(len(got) == len(set(got)), f"{what}: repeated operators")
    t.check(sorted(set(got)) == sorted(set(want)) and len(got) == len(want),
            f"{what}: {len(got)} operators, want {len(want)}")


def main():
    folder = sys.argv[1]
    t = Tally("oracle_spacegroup")
    rows = parse(run_probe(folder, "probe_spacegroup", stdin="rows\n"))[0]["rows"]
    t.check(len(rows) == 612, "number of table rows")
    halls = []
    for r in rows:
        if r[3] not in halls:
            halls.append(r[3])
    # The 530 standard settings as sgtbx spells them, where the table
    # spells them otherwise.
    standard = [s.hall().strip() for s in sgtbx.space_group_symbol_iterator()]
    t.check(len(standard) == 530, "number of standard settings")
    halls += [h for h in standard if h not in halls]

    first_row_of_hm = {}
    for r in rows:
        first_row_of_hm.setdefault(r[2], r)
    hms = list(first_row_of_hm)
    want_hall = {h: cctbx_ops(h) for h in halls}

    lines = [f"build HAL {h}" for h in halls]
    lines += [f"build - {hm}" for hm in hms]
    cases = parse(run_probe(folder, "probe_spacegroup", stdin="\n".join(lines) + "\n"))
    t.check(len(cases) == len(lines), "number of cases")
    k = 0

    for h in halls:
        c = cases[k]
        k += 1
        t.check(c["flag"] == 0, f"Hall {h}: {c.get('message')}")
        same_group(probe_ops(c), want_hall[h], f"Hall {h}", t)

    for hm in hms:
        c = cases[k]
        k += 1
        row = first_row_of_hm[hm]
        t.check(c["flag"] == 0, f"HM {hm}: {c.get('message')}")
        t.check(c["number"] == row[1], f"HM {hm}: number {c['number']}, want {row[1]}")
        same_group(probe_ops(c), want_hall[row[3]], f"HM {hm} (row {row[0]}, {row[3]})", t)
        if c["wyckoff"]:
            wt = sgtbx.space_group_info(group=sgtbx.space_group(row[3])).wyckoff_table()
            want = [wt.position(i).multiplicity() for i in range(wt.size() - 1, 0, -1)]
            t.check(c["wyckoff"] == want, f"Wyckoff of {hm}: {c['wyckoff']}, want {want}")

    check_fixed_lists(folder, t)
    return t.finish()


def fixed_classes(symbol):
    """The Laue class, point group and centre code that a whole operator
    list of a setting must get, named in the setting's own axes."""
    sg = sgtbx.space_group(symbol.hall())
    rots = np.array([np.array(o.r().as_double()).reshape(3, 3) for o in sg.all_ops()])
    rhombohedral = symbol.universal_hermann_mauguin().endswith(":R")
    laue = str(sg.laue_group_type())
    if rhombohedral and laue in ("-3", "-3m"):
        laue += " R"
    elif laue == "-3m":
        laue = "-3m1" if has_rotation(rots, "y,x,-z") or has_rotation(rots, "-y,-x,z") else "-31m"
    point = oriented_point_group(str(sg.point_group_type()), rots, rhombohedral)
    centre = 1 if not sg.is_centric() else (2 if sg.is_origin_centric() else 0)
    return laue, point, centre


def check_fixed_lists(folder, t):
    """Every setting's whole operator list (centring copies and inversion
    images included) in mode FIX: the classes of the group and its centre."""
    symbols = list(sgtbx.space_group_symbol_iterator())
    lines = ["fix " + ";".join(str(o).replace(" ", "") for o in sgtbx.space_group(s.hall()).all_ops())
             for s in symbols]
    cases = parse(run_probe(folder, "probe_spacegroup", stdin="\n".join(lines) + "\n"))
    t.check(len(cases) == len(symbols), "number of fixed lists")
    for s, c in zip(symbols, cases):
        laue, point, centre = fixed_classes(s)
        what = f"fixed list of {s.universal_hermann_mauguin()}"
        t.check(c["flag"] == 0, f"{what}: error")
        t.check(c.get("classes") == (laue, point), f"{what}: classes {c.get('classes')}, want {(laue, point)}")
        t.check(c.get("centre") == centre, f"{what}: centre code {c.get('centre')}, want {centre}")


if __name__ == "__main__":
    sys.exit(main())
