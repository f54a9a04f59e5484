"""Compares the atom multiplicities and the density of the phase echo with
cctbx.

For known structures and for tables of special and general sites in
several space groups the probe runs the atom table and the chemical
content of one phase, the occupancies written as the PCR file asks (the
fraction of the site times m/M, the first site full).  Checked against
cctbx (xray.structure):
  - every atom's multiplicity equals site_symmetry(...).multiplicity();
  - every relative site occupation is 1 (full sites);
  - the density of the listing equals crystal_density() within the
    rounding of its three decimals and the differences of the atomic
    weights and of the mass unit.
Usage: oracle_atom_content.py <folder of the probes>
"""

import os
import random
import sys

from cctbx import crystal, sgtbx, xray
from cctbx.array_family import flex

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, run_probe  # noqa: E402

STRUCTURES = [
    ("F m -3 m", (5.64, 5.64, 5.64, 90, 90, 90), [("Na", "Na", (0, 0, 0)), ("Cl", "Cl", (0.5, 0.5, 0.5))]),
    ("P 42/m n m", (4.594, 4.594, 2.959, 90, 90, 90), [("Ti", "Ti", (0, 0, 0)), ("O", "O", (0.3049, 0.3049, 0))]),
    ("R -3 c", (4.759, 4.759, 12.991, 90, 90, 120),
     [("Al", "Al", (0, 0, 0.35216)), ("O", "O", (0.30624, 0, 0.25))]),
    ("P 32 2 1", (4.913, 4.913, 5.405, 90, 90, 120),
     [("Si", "Si", (0.4697, 0, 0)), ("O", "O", (0.4135, 0.2669, 0.1191))]),
    ("P n m a", (10.19, 5.98, 4.76, 90, 90, 90),
     [("Mg1", "Mg", (0, 0, 0)), ("Mg2", "Mg", (0.2774, 0.25, 0.9915)), ("Si", "Si", (0.0940, 0.25, 0.4262)),
      ("O1", "O", (0.0913, 0.25, 0.7657)), ("O2", "O", (0.4474, 0.25, 0.2215)),
      ("O3", "O", (0.1628, 0.0331, 0.2777))]),
    ("I m -3 m", (2.8665, 2.8665, 2.8665, 90, 90, 90), [("Fe", "Fe", (0, 0, 0))]),
]

# Special and general sites of each group (one phase per group).
SITES = {
    "P 21/c": ((5.1, 6.2, 7.3, 90, 103.5, 90),
               [(0.123, 0.234, 0.345), (0.5, 0.0, 0.5), (0.0, 0.5, 0.0), (0.5, 0.5, 0.0)]),
    "C 2/c": ((9.7, 8.9, 5.3, 90, 105.6, 90),
              [(0.0, 0.1, 0.25), (0.25, 0.25, 0.0), (0.0, 0.5, 0.0), (0.31, 0.17, 0.41)]),
    "P n m a": ((10.19, 5.98, 4.76, 90, 90, 90), [(0.0, 0.0, 0.0), (0.2774, 0.25, 0.9915), (0.1628, 0.0331, 0.2777)]),
    "P 63/m m c": ((3.2, 3.2, 5.2, 90, 90, 120),
                   [(1.0 / 3.0, 2.0 / 3.0, 0.25), (0.0, 0.0, 0.0), (0.0, 0.0, 0.25), (0.15, 0.3, 0.25),
                    (0.5, 0.0, 0.0), (0.11, 0.22, 0.07)]),
    "F m -3 m": ((8.1, 8.1, 8.1, 90, 90, 90),
                 [(0.0, 0.0, 0.0), (0.25, 0.25, 0.25), (0.2, 0.0, 0.0), (0.1, 0.1, 0.3), (0.25, 0.1, 0.1),
                  (0.05, 0.13, 0.31)]),
    "I 4/m m m": ((3.9, 3.9, 12.1, 90, 90, 90),
                  [(0.0, 0.0, 0.0), (0.0, 0.5, 0.25), (0.0, 0.0, 0.35), (0.2, 0.2, 0.0), (0.1, 0.3, 0.4)]),
    "R -3 c": ((4.759, 4.759, 12.991, 90, 90, 120), [(0.0, 0.0, 0.0), (0.0, 0.0, 0.25), (0.3, 0.0, 0.25),
                                                    (0.1, 0.2, 0.3)]),
}


def cases():
    out = []
    for symbol, cell, atoms in STRUCTURES:
        out.append((symbol, cell, [(lab, typ, tuple(float32_list(x))) for lab, typ, x in atoms]))
    rng = random.Random(30)
    for symbol, (cell, sites) in SITES.items():
        sites = list(sites) + [tuple(rng.uniform(0.0, 1.0) for _ in range(3)) for _ in range(3)]
        out.append((symbol, cell, [(f"Fe{i + 1}", "Fe", tuple(float32_list(x))) for i, x in enumerate(sites)]))
    return out


def structure(symbol, cell, atoms):
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
    sc = flex.xray_scatterer([xray.scatterer(lab, x, scattering_type=typ) for lab, typ, x in atoms])
    # Only positions on a special position count as special (cctbx's default
    # would also move positions within 0.5 A onto one).
    sps = cs.special_position_settings(min_distance_sym_equiv=0.001)
    return xray.structure(special_position_settings=sps, scatterers=sc)


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_atom_content")
    table = cases()
    lines, structures = [], []
    for symbol, cell, atoms in table:
        xs = structure(symbol, cell, atoms)
        structures.append(xs)
        order = xs.space_group().order_z()
        mult = [s.multiplicity() for s in xs.scatterers()]
        text = ";".join(f"{lab} {typ.upper()} {x[0]!r} {x[1]!r} {x[2]!r} {m / order!r}"
                        for (lab, typ, x), m in zip(atoms, mult))
        lines.append(f"{symbol}|{' '.join(str(c) for c in cell)}|{text}\n")
    out = run_probe(folder, "probe_atom_content", stdin="".join(lines)).split("\n")
    blocks, current = [], None
    for line in out:
        if line.startswith("CASE"):
            current = [line]
        elif line == "END" and current is not None:
            blocks.append(current)
            current = None
        elif current is not None:
            current.append(line)
    tally.check(len(blocks) == len(table), f"{len(blocks)} blocks for {len(table)} phases")

    for (symbol, cell, atoms), xs, block in zip(table, structures, blocks):
        head = block[0].split()
        if head[1] == "error":
            tally.check(False, f"{symbol}: no group")
            continue
        tally.check(int(head[1]) == xs.space_group().order_z(),
                    f"{symbol}: general multiplicity {head[1]}, cctbx {xs.space_group().order_z()}")
        got = [line.split() for line in block if line.startswith("ATOM")]
        tally.check(len(got) == len(atoms), f"{symbol}: {len(got)} atoms")
        for (lab, _, x), sc, g in zip(atoms, xs.scatterers(), got):
            what = f"{symbol} {lab} at {x}"
            tally.check(int(g[2]) == sc.multiplicity(), f"{what}: multiplicity {g[2]}, cctbx {sc.multiplicity()}")
            tally.check(abs(float(g[3]) - 1.0) < 1e-5, f"{what}: site occupation {g[3]}")
        dens = [line for line in block if line.startswith("DENSITY")]
        tally.check(len(dens) == 1, f"{symbol}: density line")
        if dens:
            value = float(dens[0].split(":")[1].split()[0])
            want = xs.crystal_density()
            tally.check(abs(value - want) <= 0.0006 + 3e-4 * want,
                        f"{symbol}: density {value}, cctbx {want:.5f}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
