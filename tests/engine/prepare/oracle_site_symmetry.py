"""Compares the site-symmetry blocks of the symmetry file with cctbx.

For a table of sites (general and special positions of P 21/c, F m -3 m,
P 63/m m c and C 2/c) the probe prints the symmetry report of the phase and
the block of one atom.  Checked against cctbx (sgtbx.site_symmetry and
sgtbx.sym_equiv_sites):
  - the orbit equals the set of symmetry-equivalent sites, modulo 1;
  - the site multiplicity equals the size of that set;
  - the stabiliser (the listed operators and the identity) times the orbit
    size equals the general multiplicity (order_z);
  - the rotations of the stabiliser are those of the site-symmetry group,
    and every listed operator leaves the position exactly in place;
  - the report lists order_p operators, half of them for a centric group;
  - a general position says so and lists no operator.
Usage: oracle_site_symmetry.py <folder of the probes>
"""

import os
import random
import re
import sys

from cctbx import crystal, sgtbx

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, run_probe  # noqa: E402

SITES = [
    ("P 21/c", (0.123, 0.234, 0.345)),
    ("P 21/c", (0.5, 0.0, 0.5)),
    ("P 21/c", (0.0, 0.5, 0.0)),
    ("F m -3 m", (0.0, 0.0, 0.0)),
    ("F m -3 m", (0.25, 0.25, 0.25)),
    ("F m -3 m", (0.2, 0.0, 0.0)),
    ("F m -3 m", (0.1, 0.1, 0.3)),
    ("F m -3 m", (0.25, 0.1, 0.1)),
    ("F m -3 m", (0.05, 0.13, 0.31)),
    ("P 63/m m c", (1.0 / 3.0, 2.0 / 3.0, 0.25)),
    ("P 63/m m c", (0.0, 0.0, 0.0)),
    ("P 63/m m c", (0.0, 0.0, 0.25)),
    ("P 63/m m c", (0.15, 0.3, 0.25)),
    ("P 63/m m c", (0.5, 0.0, 0.0)),
    ("P 63/m m c", (0.11, 0.22, 0.07)),
    ("C 2/c", (0.0, 0.1, 0.25)),
    ("C 2/c", (0.25, 0.25, 0.0)),
    ("C 2/c", (0.0, 0.5, 0.0)),
    ("C 2/c", (0.31, 0.17, 0.41)),
]


def cases():
    out = list(SITES)
    rng = random.Random(29)
    for symbol in ("P 21/c", "C 2/c", "F m -3 m", "P 63/m m c"):
        for _ in range(3):
            out.append((symbol, tuple(rng.uniform(-0.9, 1.9) for _ in range(3))))
    return [(s, tuple(float32_list(x))) for s, x in out]


def parse(block):
    """Report operators, listed stabiliser operators, orbit points."""
    ops, listed, orbit = 0, [], []
    general = False
    in_orbit = False
    for line in block:
        if re.match(r"^ *\d+: \( *\d+\)", line):
            ops += 1
        elif line.startswith("     Operator "):
            listed.append(line[19:49].strip())
        elif "in a general position" in line:
            general = True
        elif "--> Complete orbit of the atom:" in line:
            in_orbit = True
        elif in_orbit and line.startswith("         At1("):
            orbit.append(tuple(float(line[19 + 9 * i:28 + 9 * i]) for i in range(3)))
    return ops, listed, orbit, general


def same_mod1(a, b, tol=2e-5):
    return all(abs((x - y) - round(x - y)) <= tol for x, y in zip(a, b))


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_site_symmetry")
    table = cases()
    text = "".join(f"{s}|{x[0]!r} {x[1]!r} {x[2]!r}\n" for s, x in table)
    out = run_probe(folder, "probe_site_symmetry", stdin=text).split("\n")
    blocks, current = [], None
    for line in out:
        if line.startswith("CASE"):
            current = [line]
        elif line == "END" and current is not None:
            blocks.append(current)
            current = None
        elif current is not None:
            current.append(line)
    tally.check(len(blocks) == len(table), f"{len(blocks)} blocks for {len(table)} sites")

    for (symbol, site), block in zip(table, blocks):
        what = f"{symbol} at {site}"
        head = block[0].split()
        if head[1] == "error":
            tally.check(False, f"{what}: no group")
            continue
        general_mult, site_mult = int(head[1]), int(head[2])
        ops, listed, orbit, general = parse(block[1:])

        sgi = sgtbx.space_group_info(symbol)
        group = sgi.group()
        cs = crystal.symmetry(unit_cell=sgi.any_compatible_unit_cell(volume=1000.0),
                              space_group_info=sgi)
        reduced = [x - int(x + 10.0) + 10.0 for x in site]
        ss = cs.special_position_settings(min_distance_sym_equiv=0.01).site_symmetry(reduced)
        equiv = [tuple(c) for c in sgtbx.sym_equiv_sites(ss).coordinates()]

        tally.check(general_mult == group.order_z(), f"{what}: multiplicity {general_mult}")
        want_ops = group.order_p() // (2 if group.is_centric() else 1)
        tally.check(ops == want_ops, f"{what}: {ops} reduced operators, cctbx {want_ops}")
        tally.check(site_mult == len(equiv), f"{what}: site multiplicity {site_mult}, cctbx {len(equiv)}")
        tally.check(len(orbit) == len(equiv), f"{what}: orbit of {len(orbit)}, cctbx {len(equiv)}")
        tally.check(all(any(same_mod1(p, q) for q in equiv) for p in orbit) and
                    all(any(same_mod1(p, q) for p in orbit) for q in equiv),
                    f"{what}: orbit {orbit} cctbx {equiv}")
        tally.check(all(0.0 <= c < 1.0 for p in orbit for c in p), f"{what}: orbit outside the cell")
        stab = len(listed) + 1
        tally.check(stab * len(orbit) == group.order_z(),
                    f"{what}: stabiliser {stab} x orbit {len(orbit)} != {group.order_z()}")
        tally.check(general == (stab == 1), f"{what}: general-position line {general}, stabiliser {stab}")
        rotations = {tuple(int(v) for v in sgtbx.rt_mx(t).r().as_double()) for t in listed}
        rotations.add((1, 0, 0, 0, 1, 0, 0, 0, 1))
        want_rot = {tuple(m.r().num()) for m in ss.matrices()}
        tally.check(rotations == want_rot and len(rotations) == stab,
                    f"{what}: stabiliser rotations {sorted(rotations)} cctbx {sorted(want_rot)}")
        for t in listed:
            op = sgtbx.rt_mx(t)
            image = op * reduced
            tally.check(all(abs(a - b) < 1e-3 for a, b in zip(image, reduced)),
                        f"{what}: {t} moves the site to {image}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
