"""Compares the SHELX reader with cctbx.

- smtbx's thpp.ins (18 atoms in P 1 21/n 1, anisotropic lines continued
  after U33, occupancies through free variables 2 and 3) and sucrose_p1.res
  (90 atoms in P 1, riding hydrogens at 1.2 and 1.5 times the Ueq of their
  parent, Q-peaks after END): cell, operator set, labels (any case),
  coordinates, occupancies and Ueq against xray.structure.from_shelx and
  u_iso_or_equiv.
- thpp.ins with a SUMP line after FVAR and a result tail (END, WGHT, a
  Q-peak), and thpp.ins retitled "TITL thpp, unit cell 2004": the same
  atoms.
- iotbx's shelx.ins: no atom; cell and operators as
  crystal_symmetry_from_ins.
- Templates written for several groups (centrosymmetric and acentric,
  every centring): crystal_symmetry_from_ins of the template gives the
  cell and the operators of the group, and so does this reader.
Usage: oracle_shx.py <folder of the probes>
"""

import os
import sys
import tempfile

import iotbx
import smtbx
from cctbx import xray
from cctbx import sgtbx, uctbx
from iotbx.shelx import crystal_symmetry_from_ins

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

SMTBX_DATA = os.path.join(os.path.dirname(smtbx.__file__), "regression", "test_data")
THPP = os.path.join(SMTBX_DATA, "thpp.ins")
SUCROSE = os.path.join(SMTBX_DATA, "sucrose_p1.res")
SHELX_INS = os.path.join(os.path.dirname(iotbx.__file__), "regression", "data", "shelx.ins")


def parse(out):
    lines = out.splitlines()
    cell = [float(v) for v in lines[0].split()[1:]]
    nops = int(lines[1].split()[1])
    ops = set()
    for line in lines[2:2 + nops]:
        w = line.split()
        rot = tuple(int(v) for v in w[:9])
        tr = tuple(round(float(v) % 1.0, 4) % 1.0 for v in w[9:12])
        ops.add((rot, tr))
    natoms = int(lines[2 + nops].split()[1])
    atoms = []
    for line in lines[3 + nops:3 + nops + natoms]:
        w = line.split()
        atoms.append((w[0], [float(v) for v in w[1:6]]))
    return cell, ops, atoms


def oracle_ops(space_group):
    ops = set()
    for op in space_group.all_ops():
        rot = tuple(int(v) for v in op.r().as_double())
        tr = tuple(round(float(v) % 1.0, 4) % 1.0 for v in op.t().as_double())
        ops.add((rot, tr))
    return ops


def compare_symmetry(t, name, cell, ops, symmetry):
    uc = symmetry.unit_cell().parameters()
    t.check(all(abs(a - b) < 1e-4 * max(1.0, abs(b)) for a, b in zip(cell, uc)),
            f"{name}: cell {cell} vs {uc}")
    want = oracle_ops(symmetry.space_group())
    t.check(ops == want, f"{name}: operators {sorted(ops)} vs {sorted(want)}")


def compare_structure(t, folder, name, path, reference):
    cell, ops, atoms = parse(run_probe(folder, "probe_shx", [path]))
    xs = xray.structure.from_shelx(file=open(reference))
    compare_symmetry(t, name, cell, ops, xs.crystal_symmetry())
    scat = xs.scatterers()
    t.check(len(atoms) == len(scat), f"{name}: {len(atoms)} atoms vs {len(scat)}")
    for (label, v), s in zip(atoms, scat):
        want = list(s.site) + [s.occupancy, s.u_iso_or_equiv(xs.unit_cell())]
        ok = label.upper() == s.label.upper() and all(
            abs(a - b) < 2e-5 + 1e-5 * abs(b) for a, b in zip(v, want))
        t.check(ok, f"{name}: {label} {v} vs {s.label} {want}")


def main():
    folder = sys.argv[1]
    t = Tally("oracle_shx")
    compare_structure(t, folder, "thpp", THPP, THPP)
    compare_structure(t, folder, "sucrose", SUCROSE, SUCROSE)

    text = open(THPP).read().splitlines()
    with tempfile.TemporaryDirectory() as tmp:
        fvar = next(i for i, line in enumerate(text) if line.startswith("FVAR"))
        tailed = (text[:fvar + 1] + ["SUMP 1.0 0.01 1.0 2 1.0 3"] + text[fvar + 1:]
                  + ["END", "WGHT 0.1", "Q1    1   0.2401  0.4566  0.1903  11.00000  0.05    0.31"])
        retitled = ["TITL thpp, unit cell 2004"] + [line for line in text if line != "TITL"]
        for name, lines in (("thpp with SUMP and a result tail", tailed),
                            ("thpp retitled", retitled)):
            path = os.path.join(tmp, "case.ins")
            with open(path, "w") as f:
                f.write("\n".join(lines) + "\n")
            compare_structure(t, folder, name, path, THPP)

    cell, ops, atoms = parse(run_probe(folder, "probe_shx", [SHELX_INS]))
    t.check(not atoms, f"shelx.ins: {len(atoms)} atoms")
    compare_symmetry(t, "shelx.ins", cell, ops, crystal_symmetry_from_ins.extract_from(SHELX_INS))

    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "template.ins")
        for symbol in ("P 1 21/c 1", "P 21 21 21", "C 1 2/c 1", "A m a 2", "C m c m",
                       "I 4/m m m", "I 41", "F m -3 m", "F 2 3", "R -3 m", "R 3",
                       "P 6/m m m", "P 1"):
            group = sgtbx.space_group_info(symbol).group()
            cell_in = [round(v, 4) for v in group.average_unit_cell(
                uctbx.unit_cell((6.9196, 14.5749, 9.7248, 80, 90.637, 95))).parameters()]
            run_probe(folder, "probe_shx", ["template", path, symbol] + cell_in)
            got = crystal_symmetry_from_ins.extract_from(path)
            t.check(got.space_group() == group,
                    f"template {symbol}: cctbx reads {got.space_group_info()}")
            t.check(all(abs(a - b) < 1e-4 for a, b in zip(got.unit_cell().parameters(), cell_in)),
                    f"template {symbol}: cell {got.unit_cell().parameters()}")
            cell, ops, _ = parse(run_probe(folder, "probe_shx", [path]))
            t.check(all(abs(a - b) < 1e-4 for a, b in zip(cell, cell_in)),
                    f"template {symbol} read back: cell {cell}")
            t.check(ops == oracle_ops(group), f"template {symbol} read back: operators")
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
