#!/usr/bin/python3
"""Writes the magnetic space-group data base "magnetic_data.txt".

Source: the magnetic space-group tables carried by the Debian package
python3-pymatgen (pymatgen/symmetry/symm_data_magnetic.sqlite, 1651 groups;
its table "credit" names the compilation they were parsed from).  The
binary blobs of that table hold signed bytes in the order of the records
written here (operators: point operator, three numerators, denominator,
time inversion; lattice translations: three numerators, denominator;
Wyckoff blocks: site count, then per site the position count, the number of
centring copies and per position 22 values, matrices column by column).

Usage: gen_magnetic_data.py OUTPUT [SQLITE]
"""
import sqlite3
import sys
from array import array

DEFAULT_DB = "/usr/lib/python3/dist-packages/pymatgen/symmetry/symm_data_magnetic.sqlite"


def quoted(text):
    return '"' + text.replace('"', '""') + '"'


def ints(values):
    return " ".join(str(v) for v in values)


def site_label(index):
    # Letters a to z from the last site upwards; a 27th site is "alpha".
    return chr(97 + index) if index <= 25 else "alpha"


def write_description(out, symops, lattice, wyckoff):
    ops = array("b", symops)
    nops = len(ops) // 6
    out.append(str(nops))
    out.append(ints(ops))
    lat = array("b", lattice)
    out.append(str(len(lat) // 4))
    out.append(ints(lat))
    wy = array("b", wyckoff)
    nsites = wy[0]
    out.append(str(nsites))
    o = 1
    for n in range(1, nsites + 1):
        npos, ncopies = wy[o], wy[o + 1]
        out.append(f"{npos} {npos * ncopies} {quoted(site_label(nsites - n))}")
        o += 2
        for _ in range(npos):
            out.append(ints(wy[o:o + 22]))
            o += 22
    if o != len(wy):
        raise SystemExit("Wyckoff block of unexpected length")
    return nops


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    db = sqlite3.connect(sys.argv[2] if len(sys.argv) > 2 else DEFAULT_DB)
    out = []
    for hexagonal, count in ((0, 48), (1, 24)):
        rows = list(db.execute(
            "SELECT idx, symbol, matrix, string FROM point_operators WHERE hex=? ORDER BY idx",
            (hexagonal,)))
        if len(rows) != count:
            raise SystemExit("unexpected number of point operators")
        for idx, symbol, matrix, string in rows:
            m = [int(v) for v in matrix.split(",")]  # row by row
            by_columns = [m[3 * r + c] for c in range(3) for r in range(3)]
            out.append(f"{idx + 1} {quoted(symbol)} {quoted(string)} {ints(by_columns)}")
    groups = list(db.execute(
        "SELECT magtype, BNS1, BNS2, BNS_label, OG1, OG2, OG3, OG_label, OG_BNS_transform, "
        "BNS_symops, BNS_lattice, BNS_Wyckoff, OG_symops, OG_lattice, OG_Wyckoff "
        "FROM space_groups ORDER BY BNS1, BNS2"))
    if len(groups) != 1651:
        raise SystemExit("unexpected number of groups")
    for (magtype, b1, b2, bl, o1, o2, o3, ol, trf, bops, blat, bwy, oops, olat, owy) in groups:
        out.append(f"{b1} {b2} {quoted(f'{b1}.{b2}')} {quoted(bl)} {o1} {o2} {o3} "
                   f"{quoted(f'{o1}.{o2}.{o3}')} {quoted(ol)}")
        out.append(str(magtype))
        if magtype == 4:
            t = array("b", trf)
            if len(t) != 13:
                raise SystemExit("transformation of unexpected length")
            out.append(ints(t))
        write_description(out, bops, blat, bwy)
        if magtype == 4:
            write_description(out, oops, olat, owy)
    with open(sys.argv[1], "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
