"""Compares the cell volume stored by the profile block of the phase echo
with cctbx's unit_cell(...).volume() over cells of every crystal system,
within single-precision tolerance.
Usage: oracle_profile_volume.py <folder of the probes>
"""

import os
import sys

from cctbx import uctbx

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, numbers_text, run_probe  # noqa: E402

CELLS = [
    (5.4307, 5.4307, 5.4307, 90, 90, 90),          # cubic
    (4.5937, 4.5937, 2.9587, 90, 90, 90),          # tetragonal
    (5.01, 7.12, 9.87, 90, 90, 90),                # orthorhombic
    (4.9134, 4.9134, 5.4052, 90, 90, 120),         # hexagonal / trigonal
    (5.4235, 5.4235, 5.4235, 55.28, 55.28, 55.28),  # rhombohedral axes
    (8.56, 12.96, 7.21, 90, 116.1, 90),            # monoclinic
    (7.12, 8.03, 9.48, 101.3, 95.7, 84.2),         # triclinic
    (12.345, 3.21, 25.0, 73.0, 117.5, 99.9),       # triclinic, strongly oblique
]


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_profile_volume")
    cells = [float32_list(c) for c in CELLS]
    text = "\n".join(numbers_text(c) for c in cells) + "\n"
    got = run_probe(folder, "probe_profile_volume", stdin=text).split()
    tally.check(len(got) == len(cells), f"{len(got)} volumes for {len(cells)} cells")
    for cell, value in zip(cells, got):
        want = uctbx.unit_cell(cell).volume()
        tally.check(abs(float(value) - want) <= 2e-6 * want, f"{cell}: volume {value}, cctbx {want}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
