"""The generated magnetic data base and the groups built from it, compared
with pymatgen's magnetic space groups and with its sqlite tables."""
import os
import sqlite3
import sys
import tempfile
from array import array
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

import pymatgen.core  # noqa: E402,F401  (loads the package in its own order)
from pymatgen.symmetry.maggroups import MagneticSpaceGroup  # noqa: E402

DB = "/usr/lib/python3/dist-packages/pymatgen/symmetry/symm_data_magnetic.sqlite"


def op_key(rot, t, tr):
    rot = tuple(int(round(v)) for v in rot)
    t = tuple(Fraction(v).limit_denominator(12) % 1 for v in t)
    return rot, t, int(tr)


def run(folder, cases):
    """Types, size of the binary copy and operator sets (with list lengths)
    of the probe, one set per case."""
    with tempfile.TemporaryDirectory() as tmp:
        out = run_probe(folder, "probe_magnetic_groups", [tmp],
                        stdin="".join(f"{g} {s}\n" for g, s, _, _ in cases))
    types, size, groups = [], 0, []
    for line in out.splitlines():
        v = line.split()
        if v[0] == "TYPES":
            types = [int(x) for x in v[1:]]
            continue
        if v[0] == "BINARY":
            size = int(v[1])
            continue
        if v[0] == "GROUP":
            groups.append([set(), 0])
            continue
        groups[-1][0].add(op_key([int(x) for x in v[:9]], [float(x) for x in v[9:12]], v[12]))
        groups[-1][1] += 1
    return types, size, groups


def pymatgen_ops(bns, setting, extra, grey):
    """pymatgen's operators, completed by the extra lattice translations of
    a supercell setting (pymatgen keeps the operators of the old cell); of a
    grey group only the operators without time reversal, taken with the
    time inversion that a zero moment matrix gives (-1)."""
    grp = MagneticSpaceGroup(list(bns), setting)
    ops = set()
    for op in grp.symmetry_ops:
        if grey and op.time_reversal != 1:
            continue
        for e in [(0, 0, 0)] + extra:
            t = [op.translation_vector[i] + e[i] for i in range(3)]
            ops.add(op_key(op.rotation_matrix.ravel(), t, -1 if grey else op.time_reversal))
    return ops


def description_bytes(ops, lat, wy):
    n = len(ops) // 6
    m = len(lat) // 4
    size = 4 + 24 * n + 4 + 16 * m + 4
    o = 1
    for _ in range(wy[0]):
        q = wy[o]
        size += 9 + 88 * q
        o += 2 + 22 * q
    return size


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_magnetic_groups")
    db = sqlite3.connect(DB)
    rows = list(db.execute(
        "SELECT magtype, BNS1, BNS2, BNS_symops, BNS_lattice, BNS_Wyckoff, OG_symops, "
        "OG_lattice, OG_Wyckoff FROM space_groups ORDER BY BNS1, BNS2"))

    # Operator sets with time inversion, in the standard setting (every 29th
    # group and a few chosen ones) and in three supercell settings.
    chosen = set(range(1, 1652, 29)) | {2, 7, 98, 660, 1230, 1338, 1502, 1651}
    cases = [(g, "a,b,c;0,0,0", [], rows[g - 1][0] == 2) for g in sorted(chosen)]
    index = {(r[1], r[2]): i for i, r in enumerate(rows, 1)}
    cases += [(index[(14, 75)], "2a,b,c;0,0,0", [(0.5, 0, 0)], False),
              (index[(62, 441)], "a,b,2c;0,0,0", [(0, 0, 0.5)], False),
              (index[(123, 342)], "a-b,a+b,c;0,0,0", [(0.5, 0.5, 0)], False)]
    types, got, groups = run(folder, cases)

    # Types of the groups as the reader holds them.
    expected = [r[0] for r in rows]
    tally.check(types == expected, "types of the 1651 groups")
    for t, count in ((1, 230), (2, 230), (3, 674), (4, 517)):
        tally.check(types.count(t) == count, f"groups of type {t}: {types.count(t)}")

    # Length of the binary copy from the counts of the tables.
    size = 72 * 58
    for r in rows:
        blobs = [array("b", b) for b in r[3:]]
        size += 72 + 4 + (52 if r[0] == 4 else 0) + description_bytes(*blobs[:3])
        if r[0] == 4:
            size += description_bytes(*blobs[3:])
    tally.check(got == size, f"binary copy of {got} bytes, expected {size}")

    for (g, setting, extra, grey), (mine, n) in zip(cases, groups):
        bns = (rows[g - 1][1], rows[g - 1][2])
        theirs = pymatgen_ops(bns, setting, extra, grey)
        tally.check(mine == theirs and n == len(theirs),
                    f"group {g} ({bns[0]}.{bns[1]}) in {setting}: {n} operators, "
                    f"{len(theirs)} expected, {len(mine ^ theirs)} differ")
    tally.check(len(groups) == len(cases), "every group built")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
