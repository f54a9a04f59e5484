"""Reads back the files of probe_grid_writers with gemmi and numpy.

PDB files: gemmi reads them; the cell must be the one given, and the atoms
must be, atom by atom, the positions of gemmi's own expansion of each atom
by the group's operators (centring included), each position once up to a
lattice translation, inside the cell and with the element given.
VTK files: the text lines, the byte counts and offset, the grid points
(the box divided into equal steps, turned Cartesian with gemmi's
orthogonalisation matrix for a along x) and the values in column order.
Binary grids: header, title (79 characters and a line feed), periodic flag,
extents, count, cell and the values in column order, in single or double
precision.

Usage: oracle_grid_writers.py <folder of the probes>
"""
import os
import re
import sys
import tempfile

import gemmi
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, float32_list, run_probe  # noqa: E402

TALLY = Tally("oracle_grid_writers")

HEX = (4.76, 4.76, 12.99, 90, 90, 120)
CUBIC = (5.43, 5.43, 5.43, 90, 90, 90)
TRICLINIC = (5.1, 6.2, 7.3, 81, 97, 103)

# (file, Hall symbol, cell, atoms)
PDB_CASES = [
    ("p1", "P 1", TRICLINIC, [("Cu", (0.13, 0.27, 0.41)), ("O", (-0.25, 1.5, 0.0))]),
    ("p21c", "-P 2yb", (6.1, 7.2, 8.3, 90, 104, 90),
     [("O", (0, 0, 0)), ("Fe", (0.13, 0.27, 0.41)), ("S", (0.5, 0, 0)), ("N", (0.999, 0.25, 0.001))]),
    ("r3m", "-R 3 2\"", HEX,
     [("Bi", (1 / 3, 2 / 3, 0)), ("O", (0, 0, 0.3)), ("Se", (0.5, 0, 0)), ("C", (0.13, 0.27, 0.41))]),
    ("r3", "R 3", HEX, [("Bi", (1 / 3, 2 / 3, 0)), ("Te", (2 / 3, 1 / 3, 1 / 3))]),
    ("p6mmm", "-P 6 2", HEX,
     [("Mg", (1 / 3, 2 / 3, 0.25)), ("B", (1 / 3, 2 / 3, 0)), ("Zn", (0, 0, 0.2)), ("N", (-0.25, 1.5, 0))]),
    ("p63mmc", "-P 6c 2c", HEX, [("Ga", (1 / 3, 2 / 3, 0.25)), ("As", (1 / 3, 2 / 3, 0.625))]),
    ("fm3m", "-F 4 2 3", CUBIC,
     [("Na", (0, 0, 0)), ("Cl", (0.5, 0.5, 0.5)), ("O", (0.25, 0.25, 0.25)), ("H", (0.2, 0.2, 0.2))]),
    ("fd3m", "F 4d 2 3 -1d", CUBIC, [("Si", (0.125, 0.125, 0.125)), ("O", (0.5, 0.5, 0.5))]),
    ("i41amd", "-I 4bd 2", (6.45, 6.45, 11.3, 90, 90, 90), [("Ti", (0, 0.25, 0.125)), ("O", (0, 0.25, 0.33))]),
]

# Many special positions of thirds, sixths and eighths in hexagonal,
# trigonal and cubic groups: the images of one site must be recognised
# whatever the rounding of single precision.
SPECIAL = [(1 / 3, 2 / 3, 0), (1 / 3, 2 / 3, 0.25), (2 / 3, 1 / 3, 1 / 6), (1 / 6, 1 / 3, 0.1),
           (0.5, 0, 0), (0, 0, 1 / 6), (0.1, 0.2, 1 / 3), (1 / 6, 5 / 6, 0.5), (1 / 3, 1 / 3, 1 / 3),
           (5 / 6, 2 / 3, 0.25), (0.75, 0.25, 0.125), (0.375, 0, 0.25), (1 / 8, 3 / 8, 5 / 8)]
for k, (hall, cell) in enumerate([
        ("-P 3 2\"", HEX), ("-P 3 2", HEX), ("P 31 2\"", HEX), ("P 61 2 (0 0 5)", HEX), ("-P 6c", HEX),
        ("P -6 2", HEX), ("P -6 -2", HEX), ("-R 3 2\"c", HEX), ("-P 3* 2", (7.2, 7.2, 7.2, 52.3, 52.3, 52.3)),
        ("-P 6 2c", HEX), ("-P 6c 2", HEX), ("P 6c -2c", HEX), ("-P 4 2 3", CUBIC), ("-I 4bd 2c 3", CUBIC),
        ("P 4 2 -1ab", (6.45, 6.45, 11.3, 90, 90, 90))]):
    PDB_CASES.append((f"special{k}", hall, cell, [("C", x) for x in SPECIAL]))

# (file, cell, extents, box)
VTK_CASES = [
    ("v1", TRICLINIC, (3, 4, 5), (0, 1, 0, 1, 0, 1)),
    ("v2", HEX, (2, 3, 4), (-0.5, 0.5, 0.1, 0.9, 0.0, 2.0)),
    ("v3", CUBIC, (0, 3, 2), (0, 1, 0, 1, 0, 1)),
]

# (command, file, cell, extents, kind, title)
BIN_CASES = [
    ("BIN", "b1", TRICLINIC, (3, 4, 5), "P", "Spin density of the Fe site, slice"),
    ("BIN", "b2", HEX, (2, 2, 3), "g", "".join(chr(65 + i % 26) for i in range(150))),
    ("BIN64", "b3", CUBIC, (4, 3, 2), "p", "double grid"),
    ("BIN64", "b4", TRICLINIC, (2, 1, 2), " ", ""),
]


def cell_text(cell):
    return " ".join(repr(v) for v in float32_list(cell))


def orth(cell):
    return np.array(gemmi.UnitCell(*float32_list(cell)).orth.mat.tolist())


def wrapped(d):
    return d - np.round(d)


def operators(hall):
    """gemmi's operators of the group, centring included, as rotations and
    translations."""
    ops = list(gemmi.symops_from_hall(hall))
    rot = np.array([op.rot for op in ops], dtype=np.float64) / gemmi.Op.DEN
    tran = np.array([op.tran for op in ops], dtype=np.float64) / gemmi.Op.DEN
    return rot, tran


def orbit(ops, x):
    """The distinct images of x in the cell, by gemmi's operators."""
    rot, tran = ops
    images = (rot @ np.array(x, dtype=np.float64) + tran) % 1.0
    found = []
    for y in images:
        if not found or np.abs(wrapped(np.array(found) - y)).max(axis=1).min() >= 1e-5:
            found.append(y)
    return found


def check_pdb(folder, name, hall, cell, atoms):
    what = f"{name}.pdb ({hall})"
    st = gemmi.read_pdb(os.path.join(folder, name + ".pdb"))
    want_cell = float32_list(cell)
    got_cell = [st.cell.a, st.cell.b, st.cell.c, st.cell.alpha, st.cell.beta, st.cell.gamma]
    TALLY.check(np.allclose(got_cell[:3], want_cell[:3], atol=1e-3)
                and np.allclose(got_cell[3:], want_cell[3:], atol=1e-2), f"{what}: cell {got_cell}")
    ops = operators(hall)
    with open(os.path.join(folder, name + ".pdb")) as f:
        cryst1 = [line for line in f if line.startswith("CRYST1")][0]
    TALLY.check(int(cryst1[66:70]) == len(ops[0]), f"{what}: multiplicity {cryst1[66:70]}, gemmi {len(ops[0])}")
    written = [a for res in st[0][0] for a in res] if len(st) and len(st[0]) else []
    m = orth(cell)
    orbits = [orbit(ops, float32_list(x)) for _, x in atoms]
    total = sum(len(o) for o in orbits)
    TALLY.check(len(written) == total, f"{what}: {len(written)} atoms, gemmi's expansion {total}")
    # Atom by atom, the written positions are the orbit of that atom in
    # some order: match each to a free orbit position of the same atom.
    start = 0
    for (symbol, x), theirs in zip(atoms, orbits):
        n = len(theirs)
        mine = written[start:start + n]
        start += n
        free = list(range(len(theirs)))
        for a in mine:
            f = np.array(st.cell.fractionalize(a.pos).tolist())
            hit = None
            for k in free:
                if np.linalg.norm(m @ wrapped(f - theirs[k])) < 2e-3:
                    hit = k
                    break
            if hit is not None:
                free.remove(hit)
            # Messages are formatted only for a failure: the checks are many.
            for ok, why in ((a.element.name == symbol, lambda: f"element {a.element.name}, want {symbol}"),
                            (bool(np.all(f > -1e-3) and np.all(f < 1 + 1e-3)), lambda: f"{symbol} at {f} outside the cell"),
                            (hit is not None, lambda: f"{symbol} at {f} not in gemmi's orbit {theirs}")):
                TALLY.check(ok, f"{what}: {why()}" if not ok else "")


def vts_lines(ext, offset):
    e = " ".join(f"0 {n - 1}" for n in ext)
    return [
        '<?xml version="1.0"?>',
        '<VTKFile byte_order="LittleEndian" version="0.1" type="StructuredGrid">',
        f'<StructuredGrid WholeExtent="{e}">',
        f'<Piece Extent="{e}">',
        "<Points>",
        '<DataArray NumberOfComponents="3" offset="0" type="Float32" Name="points" format="appended"/>',
        "</Points>",
        '<PointData scalars="density">',
        f'<DataArray NumberOfComponents="1" offset="{offset}" type="Float32" Name="density" format="appended"/>',
        "</PointData>",
        "</Piece>",
        "</StructuredGrid>",
        '<AppendedData encoding="raw">',
    ]


def grid_values(ext, double):
    nx, ny, nz = ext
    i, j, k = np.meshgrid(np.arange(1, nx + 1), np.arange(1, ny + 1), np.arange(1, nz + 1), indexing="ij")
    s = (i + 10 * j + 100 * k).astype(np.float64)
    v = s / 3.0 if double else (s + 0.25).astype(np.float32)
    return v.reshape(-1, order="F")


def check_vtk(folder, name, cell, ext, box):
    what = f"{name}.vts"
    data = open(os.path.join(folder, name + ".vts"), "rb").read()
    n = int(np.prod(ext))
    head = ("\n".join(vts_lines(ext, 12 * n + 4)) + "\n").encode()
    tail = b"\n</AppendedData>\n</VTKFile>\n"
    TALLY.check(data.startswith(head), f"{what}: text lines {data[:len(head)]!r}")
    TALLY.check(len(data) == len(head) + 16 * n + 10 + len(tail) - 1, f"{what}: {len(data)} bytes")
    TALLY.check(data.endswith(tail), f"{what}: end {data[-len(tail):]!r}")
    TALLY.check(re.search(rb'offset="(\d+)" type="Float32" Name="density"', data).group(1) == str(12 * n + 4).encode(),
                f"{what}: offset")
    b = data[len(head):]
    TALLY.check(b[:1] == b"_", f"{what}: marker {b[:1]!r}")
    TALLY.check(int(np.frombuffer(b[1:5], "<i4")[0]) == 12 * n, f"{what}: points header")
    pts = np.frombuffer(b[5:5 + 12 * n], "<f4").reshape(-1, 3).astype(np.float64)
    vh = 5 + 12 * n
    TALLY.check(int(np.frombuffer(b[vh:vh + 4], "<i4")[0]) == 4 * n, f"{what}: values header")
    vals = np.frombuffer(b[vh + 4:vh + 4 + 4 * n], "<f4")
    TALLY.check(np.array_equal(vals, grid_values(ext, False)), f"{what}: values")
    # The fractional grid: (index - 1) * span / count + lower limit, in
    # single precision, first index fastest.
    lo = np.float32(float32_list(box)[0::2])
    hi = np.float32(float32_list(box)[1::2])
    frac = []
    for k in range(ext[2]):
        for j in range(ext[1]):
            for i in range(ext[0]):
                idx = (i, j, k)
                frac.append([np.float32(idx[a]) * np.float32(hi[a] - lo[a]) / np.float32(ext[a]) + lo[a]
                             for a in range(3)])
    if n:
        want = (orth(cell) @ np.array(frac, dtype=np.float64).T).T
        err = np.abs(pts - want).max()
        TALLY.check(err < 1e-5 * (1 + np.abs(want).max()), f"{what}: points differ by {err}")


def check_bin(folder, cmd, name, cell, ext, kind, title):
    periodic = kind[:1] in ("P", "p")
    path = os.path.join(folder, name + (".pgrid" if periodic else ".ggrid"))
    what = os.path.basename(path)
    if not os.path.exists(path):
        TALLY.check(False, f"{what}: missing")
        return
    data = open(path, "rb").read()
    n = int(np.prod(ext))
    width = 8 if cmd == "BIN64" else 4
    TALLY.check(len(data) == 152 + width * n, f"{what}: {len(data)} bytes")
    TALLY.check(list(np.frombuffer(data[0:16], "<i4")) == [3, 0, 0, 0], f"{what}: first integers")
    TALLY.check(data[16:96] == (title[:79].ljust(79) + "\n").encode(), f"{what}: title {data[16:96]!r}")
    want = [1 if periodic else 0, 0, 1, 3, *ext, n]
    TALLY.check(list(np.frombuffer(data[96:128], "<i4")) == want, f"{what}: header {np.frombuffer(data[96:128], '<i4')}")
    TALLY.check(np.array_equal(np.frombuffer(data[128:152], "<f4"), np.float32(float32_list(cell))), f"{what}: cell")
    vals = np.frombuffer(data[152:], "<f8" if width == 8 else "<f4")
    TALLY.check(np.array_equal(vals, grid_values(ext, width == 8)), f"{what}: values")


def main():
    with tempfile.TemporaryDirectory() as folder:
        lines = []
        for name, hall, cell, atoms in PDB_CASES:
            at = ";".join(f"{s} " + " ".join(repr(v) for v in float32_list(x)) for s, x in atoms)
            lines.append(f"PDB {name}|{hall}|{cell_text(cell)}|{at}")
        for name, cell, ext, box in VTK_CASES:
            lines.append(f"VTK {name}|{cell_text(cell)}|{' '.join(map(str, ext))}|"
                         + " ".join(repr(v) for v in float32_list(box)))
        for cmd, name, cell, ext, kind, title in BIN_CASES:
            lines.append(f"{cmd} {name}|{cell_text(cell)}|{' '.join(map(str, ext))}|{kind}|{title}")
        out = run_probe(sys.argv[1], "probe_grid_writers", [folder], stdin="\n".join(lines) + "\n").splitlines()
        TALLY.check(len(out) == len(lines) and all(o.startswith("OK ") for o in out), f"probe: {out}")
        for name, hall, cell, atoms in PDB_CASES:
            check_pdb(folder, name, hall, cell, atoms)
        for name, cell, ext, box in VTK_CASES:
            check_vtk(folder, name, cell, ext, box)
        for case in BIN_CASES:
            check_bin(folder, *case)
    return TALLY.finish()


if __name__ == "__main__":
    sys.exit(main())
