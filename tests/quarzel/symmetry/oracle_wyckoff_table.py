"""Checks the Wyckoff rows printed by probe_sg_tables against the oracle
packages.  Every key must be an HM symbol of the settings table; for the
group of that setting (cctbx) the row lists one text for each special
position (cctbx's Wyckoff table less the general position), each text a
point, line or plane of the position of its letter, with that position's
multiplicity, site symmetry and number of free parameters, multiplicities
never decreasing along the row.  The letter itself, which tells apart
positions of equal multiplicity and site symmetry, comes from spglib in the
setting's own axes and origin; the rows of monoclinic cell choices 2 and 3
must carry the letters of the same points in cell choice 1.  "P M M M" has 26
special positions and both "F D D D" rows the multiplicities 8, 8, 16, 16,
16, 16, 16.

Usage: oracle_wyckoff_table.py <folder of the probes>
"""
import os
import re
import sys

import numpy as np
import spglib
from cctbx import crystal, sgtbx

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally  # noqa: E402
from sg_oracle_common import all_ops_from_hall, parse_op, read_probe  # noqa: E402

TALLY = Tally("oracle_wyckoff_table")
check = TALLY.check

PARAMS = {"x": 0.0931, "y": 0.3627, "z": 0.4519}


def text_point(text):
    rot, tr = parse_op(text)
    p = rot @ np.array([PARAMS["x"], PARAMS["y"], PARAMS["z"]]) + np.array([float(v) for v in tr])
    free = len(set(re.findall(r"[xyz]", text)))
    return tuple(p), free


HALL_NUMBER = {}
for _k in range(1, 531):
    HALL_NUMBER.setdefault(spglib.get_spacegroup_type(_k)["hall_symbol"], _k)

# Monoclinic cell choices 2 and 3: the key, the key of cell choice 1 and the
# map from the row's coordinates back to those of cell choice 1 (cell choice 2
# has (-z, y, x-z) of a cell-choice-1 point, cell choice 3 (z-x, y, -x)).
CELL_CHOICES = {}
for _c2, _c3, _c1 in (("A 2", "I 2", "C 2"), ("A M", "I M", "C M"), ("A 2/M", "I 2/M", "C 2/M"),
                      ("P 2/N", "P 2/A", "P 2/C"), ("P 21/N", "P 21/A", "P 21/C"),
                      ("A 2/N", "I 2/A", "C 2/C")):
    CELL_CHOICES[_c2] = (_c1, lambda p: (p[2] - p[0], p[1], -p[0]))
    CELL_CHOICES[_c3] = (_c1, lambda p: (-p[2], p[1], p[0] - p[2]))


def orbit(ops, p):
    """The distinct images of p, reduced into the cell."""
    rots = np.array([o.rot for o in ops], dtype=float) / 24.0
    trans = np.array([o.tran for o in ops], dtype=float) / 24.0
    img = (rots @ np.asarray(p, dtype=float) + trans) % 1.0
    keys = np.rint(img * 1e6).astype(np.int64) % 1000000
    _, first = np.unique(keys, axis=0, return_index=True)
    return [img[i] for i in sorted(first)]


def lattices(sgi):
    """Lattices in which spglib may keep the setting's own axes: cctbx's
    compatible cell, then a rectangular or a tetragonal one."""
    cell = sgi.any_compatible_unit_cell(volume=1000)
    out = [np.array(cell.orthogonalization_matrix()).reshape(3, 3).T]
    number = sgi.type().number()
    if number <= 74:
        out.append(np.diag([7.1, 8.3, 9.7]))
    elif number <= 142:
        out.append(np.diag([8.3, 8.3, 9.7]))
    return out


_SETTING_CACHE = {}
_GROUP_INFO = {}


def group_info(hall):
    """cctbx's space_group_info of the Hall symbol, made once per symbol."""
    if hall not in _GROUP_INFO:
        _GROUP_INFO[hall] = sgtbx.space_group_info("Hall: " + hall)
    return _GROUP_INFO[hall]


def spglib_letter(hall, site):
    """The Wyckoff letter of site in the setting of this Hall symbol, from
    spglib's tables, or None when spglib does not keep the setting's axes and
    origin.  Two general orbits away from the texts' parameters keep the
    structure at the group's own symmetry."""
    hall_no = HALL_NUMBER.get(hall)
    if hall_no is None:
        return None
    if hall not in _SETTING_CACHE:
        sgi = group_info(hall)
        ops = all_ops_from_hall(hall)
        general = orbit(ops, (0.2113, 0.1379, 0.0711)) + orbit(ops, (0.3719, 0.4433, 0.2867))
        _SETTING_CACHE[hall] = (ops, general, lattices(sgi))
    ops, general, lats = _SETTING_CACHE[hall]
    special = orbit(ops, site)
    types = [1] * len(special) + [2] * (len(general) // 2) + [3] * (len(general) // 2)
    for lattice in lats:
        ds = spglib.get_symmetry_dataset((lattice, np.array(special + general), types),
                                         symprec=1e-3, hall_number=hall_no)
        if (ds is not None and np.allclose(ds["transformation_matrix"], np.eye(3))
                and np.allclose(ds["origin_shift"] % 1.0, 0.0)):
            return ds["wyckoffs"][0]
    return None


def check_wyckoff(recs):
    hall_of = {}
    for row, number, hm, hall, *_ in recs["S"]:
        hall_of.setdefault(hm.rstrip(), hall.rstrip())
    mults_of = {}
    by_spglib = 0
    for row, key, count, *texts in recs["W"]:
        key, count = key.rstrip(), int(count)
        texts = [t.rstrip() for t in texts]
        check(len(texts) == count, f"Wyckoff row {row}: {len(texts)} texts for {count}")
        if key not in hall_of:
            check(False, f"Wyckoff key {key!r} is no HM symbol of the settings table")
            continue
        hall = hall_of[key]
        sgi = group_info(hall)
        wt = sgi.wyckoff_table()
        check(wt.size() - 1 == count,
              f"{key}: {count} special positions, cctbx has {wt.size() - 1}")
        by_letter = {wt.position(i).letter(): wt.position(i) for i in range(wt.size())}
        sps = crystal.special_position_settings(
            crystal.symmetry(unit_cell=sgi.any_compatible_unit_cell(volume=1000),
                             space_group_info=sgi),
            min_distance_sym_equiv=0.05)
        mults = []
        for k, text in enumerate(texts):
            letter = chr(ord("a") + k)
            site, free = text_point(text)
            ss = sps.site_symmetry(site)
            pos = wt.mapping(ss).position()
            mults.append(pos.multiplicity())
            # Multiplicity, site symmetry and free parameters of the letter.
            want = by_letter.get(letter)
            check(want is not None and want.multiplicity() == pos.multiplicity() and
                  str(want.point_group_type()) == str(pos.point_group_type()),
                  f"{key}: text {k + 1} {text!r} lies on {pos.letter()}, unlike {letter}")
            site_free = ss.site_constraints().n_independent_params()
            check(site_free == free, f"{key}: text {text!r} has {free} free parameters, its site {site_free}")
            # The letter itself: positions of equal multiplicity and site
            # symmetry are told apart by spglib in the setting's own axes and
            # origin; the cell choices 2 and 3 carry the letters of the same
            # points in cell choice 1.
            if key in CELL_CHOICES:
                first_key, back = CELL_CHOICES[key]
                found = spglib_letter(hall_of[first_key], back(site))
            else:
                found = spglib_letter(hall, site)
            if found is not None:
                by_spglib += 1
                check(found == letter, f"{key}: text {k + 1} {text!r} is position {found}, "
                      f"not {letter}")
        check(mults == sorted(mults), f"{key}: multiplicities {mults} decrease")
        mults_of[key] = mults
    check(by_spglib > 1500, f"only {by_spglib} letters from spglib")
    check(len(mults_of.get("P M M M", [])) == 26, "P M M M must have 26 special positions")
    for key in ("F D D D", "F D D D:1"):
        check(mults_of.get(key) == [8, 8, 16, 16, 16, 16, 16], f"{key}: {mults_of.get(key)}")


def main():
    check_wyckoff(read_probe(sys.argv[1]))
    return TALLY.finish()


if __name__ == "__main__":
    sys.exit(main())
