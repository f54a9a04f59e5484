"""Checks the change of setting of atom lists with cctbx on random
structures and supercell matrices of determinant 2 to 8, diagonal and
skewed.

Groups whose operators keep their form in the new cell: P -1 for any
matrix, P 1 2/m 1 for matrices that mix a and c only and scale b.  The
atoms (some on special positions) are carried into the new cell with the
same group: the multiplicities of the output atoms must add up to |det M|
times the positions of the input atoms in the old cell, and each must equal
the multiplicity cctbx gives to the output position in the new group.
Usage: oracle_setting_change.py <folder of the probes>
"""

import os
import random
import sys

import numpy as np
from cctbx import crystal, sgtbx, uctbx

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, run_probe  # noqa: E402

TRICLINIC = [
    [[2, 0, 0], [0, 1, 0], [0, 0, 1]], [[1, 0, 0], [0, 3, 0], [0, 0, 1]],
    [[2, 0, 0], [0, 2, 0], [0, 0, 2]], [[1, 1, 0], [-1, 1, 0], [0, 0, 1]],
    [[1, 1, 0], [0, 2, 1], [1, 0, 2]], [[2, 1, 0], [0, 1, 1], [1, 0, 3]],
    [[1, 0, 0], [0, 1, 0], [0, 0, 5]],
]
MONOCLINIC = [
    [[2, 0, 0], [0, 1, 0], [0, 0, 1]], [[1, 0, 1], [0, 1, 0], [-1, 0, 1]],
    [[2, 0, 1], [0, 2, 0], [0, 0, 2]], [[1, 0, 0], [0, 2, 0], [1, 0, 3]],
    [[2, 0, 0], [0, 4, 0], [0, 0, 1]],
]
SPECIAL = {"P -1": [(0.0, 0.5, 0.5), (0.5, 0.0, 0.0)],
           "P 1 2/m 1": [(0.5, 0.0, 0.0), (0.1, 0.5, 0.3), (0.2, 0.0, 0.7)]}


def multiplicity(group, site):
    cs = crystal.symmetry(unit_cell=uctbx.unit_cell((10, 11, 12, 90, 90, 90)), space_group=group)
    return cs.special_position_settings(min_distance_sym_equiv=0.005).site_symmetry(site).multiplicity()


def main():
    probes = sys.argv[1]
    tally = Tally("oracle_setting_change")
    rng = random.Random(85)
    for symbol, matrices in (("P -1", TRICLINIC), ("P 1 2/m 1", MONOCLINIC)):
        group = sgtbx.space_group_info(symbol).group()
        for mat in matrices:
            det = round(abs(np.linalg.det(np.array(mat, dtype=float))))
            sites = list(SPECIAL[symbol]) + [tuple(rng.random() for _ in range(3)) for _ in range(3)]
            args = [symbol, symbol] + [v for row in mat for v in row]
            args += float32_list(sites)
            out = run_probe(probes, "probe_setting_change", args).splitlines()
            if out[0].startswith("ERROR"):
                tally.check(False, "%s %s: %s" % (symbol, mat, out[0]))
                continue
            positions = int(out[0].split()[1])
            rows = [line.split() for line in out[2:]]
            total = sum(int(r[4]) for r in rows)
            tally.check(total == det * positions, "%s %s: multiplicities %d, expected %d x %d" % (
                symbol, mat, total, det, positions))
            for r in rows:
                site = tuple(float(v) for v in r[1:4])
                tally.check(int(r[4]) == multiplicity(group, site), "%s %s atom %s: %s / cctbx %d" % (
                    symbol, mat, r[0], r[4], multiplicity(group, site)))
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
