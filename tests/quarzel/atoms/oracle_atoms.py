"""Compares the cell expansions of an atom and the tensor constraints of its
site with cctbx.

For a table of special and general positions in groups of every crystal
family, probe_atoms prints the number of copies that the expansions make in
the conventional cell and in one primitive cell, the size of the
conventional-cell orbit, and the tensor letters of the site.  cctbx gives the
site multiplicity (conventional cell; divided by the number of centring
translations for one primitive cell) and the number of independent
components of a displacement tensor on the site, which must equal the number
of distinct letters other than "0".
Usage: oracle_atoms.py <folder of the probes>
"""

import os
import sys

from cctbx import crystal, sgtbx

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

# (Hall symbol, cell, positions)
CASES = [
    ("P 1", (5.1, 6.2, 7.3, 81, 97, 103), [(0.13, 0.27, 0.41)]),
    ("-P 1", (5.1, 6.2, 7.3, 81, 97, 103), [(0, 0, 0), (0.5, 0, 0.5), (0.13, 0.27, 0.41)]),
    ("-P 2yb", (6.1, 7.2, 8.3, 90, 104, 90), [(0, 0, 0), (0.13, 0.27, 0.41), (0.5, 0, 0)]),
    ("-C 2y", (9.5, 6.1, 12.2, 90, 103.5, 90), [(0, 0.3, 0), (0, 0, 0.5), (0.25, 0.25, 0), (0.13, 0.27, 0.41), (0.2, 0, 0.3)]),
    ("-P 2 2", (4.9, 10.3, 21.7, 90, 90, 90), [(0, 0, 0), (0.5, 0, 0.2), (0.1, 0, 0), (0.1, 0.2, 0), (0.13, 0.27, 0.41)]),
    ("-F 2 2", (4.9, 10.3, 21.7, 90, 90, 90), [(0.25, 0.25, 0.25), (0, 0, 0.3), (0.13, 0.27, 0.41)]),
    ("I 2 2", (4.9, 10.3, 21.7, 90, 90, 90), [(0, 0, 0.3), (0.13, 0.27, 0.41)]),
    ("-P 4 2", (6.45, 6.45, 11.3, 90, 90, 90), [(0, 0, 0), (0.5, 0.5, 0.3), (0, 0.5, 0.5), (0.2, 0.2, 0), (0.2, 0.3, 0.5), (0.13, 0.27, 0.41)]),
    ("-I 4 2", (6.45, 6.45, 11.3, 90, 90, 90), [(0, 0, 0), (0, 0.5, 0.25), (0, 0, 0.3), (0.13, 0.27, 0.41)]),
    ("-I 4bd 2", (6.45, 6.45, 11.3, 90, 90, 90), [(0, 0, 0), (0, 0.25, 0.125), (0.13, 0.27, 0.41)]),
    ("P 3", (4.76, 4.76, 12.99, 90, 90, 120), [(1 / 3, 2 / 3, 0.1), (0.13, 0.27, 0.41)]),
    ("-P 3 2\"", (4.76, 4.76, 12.99, 90, 90, 120), [(0, 0, 0), (1 / 3, 2 / 3, 0.2), (0.5, 0, 0), (0.2, 0.4, 0.3), (0.13, 0.27, 0.41)]),
    ("-R 3 2\"", (4.76, 4.76, 12.99, 90, 90, 120), [(0, 0, 0), (0, 0, 0.3), (0.5, 0, 0), (0.13, 0.27, 0.41)]),
    ("-P 3* 2", (7.2, 7.2, 7.2, 52.3, 52.3, 52.3), [(0, 0, 0), (0.3, 0.3, 0.3), (0.13, 0.27, 0.41)]),
    ("-P 6 2", (4.76, 4.76, 12.99, 90, 90, 120), [(0, 0, 0), (1 / 3, 2 / 3, 0), (1 / 3, 2 / 3, 0.25), (0.5, 0, 0), (0, 0, 0.2), (0.13, 0.27, 0.41)]),
    ("P 6c 2c", (4.76, 4.76, 12.99, 90, 90, 120), [(0, 0, 0), (1 / 3, 2 / 3, 0.25), (0.13, 0.27, 0.41)]),
    ("-P 4 2 3", (5.43, 5.43, 5.43, 90, 90, 90), [(0, 0, 0), (0.5, 0.5, 0.5), (0, 0.5, 0.5), (0.2, 0.2, 0.2), (0.2, 0, 0), (0.13, 0.27, 0.41)]),
    ("-F 4 2 3", (5.43, 5.43, 5.43, 90, 90, 90), [(0, 0, 0), (0.25, 0.25, 0.25), (0.2, 0.2, 0.2), (0.13, 0.27, 0.41)]),
    ("F 4d 2 3 -1d", (5.43, 5.43, 5.43, 90, 90, 90), [(0.125, 0.125, 0.125), (0.5, 0.5, 0.5), (0.13, 0.27, 0.41)]),
    ("-I 4 2 3", (5.43, 5.43, 5.43, 90, 90, 90), [(0, 0, 0), (0, 0.5, 0.5), (0.25, 0.25, 0.25), (0.13, 0.27, 0.41)]),
]


def main():
    folder = sys.argv[1]
    lines = []
    for hall, _, xs in CASES:
        for x in xs:
            lines.append(f"{hall}|{x[0]!r} {x[1]!r} {x[2]!r}")
    out = run_probe(folder, "probe_atoms", stdin="\n".join(lines) + "\n").splitlines()
    tally = Tally("oracle_atoms")
    tally.check(len(out) == len(lines), f"{len(out)} probe lines for {len(lines)} cases")
    k = 0
    for hall, cell, xs in CASES:
        cs = crystal.symmetry(unit_cell=cell, space_group_info=sgtbx.space_group_info(symbol="Hall: " + hall))
        sps = cs.special_position_settings(min_distance_sym_equiv=0.01)
        n_ltr = cs.space_group().n_ltr()
        for x in xs:
            f = out[k].split("|")
            k += 1
            what = f"{hall} at {f[1] if len(f) > 1 else x}"
            if len(f) != 8:
                tally.check(False, f"{what}: {out[k - 1]}")
                continue
            ss = sps.site_symmetry(x)
            m = ss.multiplicity()
            conv, prim, fill_conv, fill_prim, orbit = (int(v) for v in f[2:7])
            letters = f[7]
            tally.check(conv == m, f"{what}: conventional expansion {conv}, cctbx {m}")
            tally.check(prim == m // n_ltr, f"{what}: primitive expansion {prim}, cctbx {m // n_ltr}")
            tally.check(fill_conv == m, f"{what}: conventional cell list {fill_conv}, cctbx {m}")
            tally.check(fill_prim == m // n_ltr, f"{what}: primitive cell list {fill_prim}, cctbx {m // n_ltr}")
            tally.check(orbit == m, f"{what}: orbit {orbit}, cctbx {m}")
            free = len(set(letters) - {"0"})
            want = ss.adp_constraints().n_independent_params()
            tally.check(free == want, f"{what}: letters {letters} ({free} free), cctbx {want}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
