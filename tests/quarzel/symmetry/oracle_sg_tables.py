"""Checks the space-group tables printed by probe_sg_tables against the
oracle packages:

  * generators: the group closed from each generator list equals the
    standard-setting group of gemmi (origin choice 2, hexagonal axes);
  * settings: every Hall symbol gives a group of the row's number (cctbx);
    where gemmi knows the row's HM symbol, both give the same operators;
    the Laue code names cctbx's Laue class and the point-group code its
    point group (with the two-fold axis read from the operators in mm2);
    every box holds an asymmetric unit: each of 2500 random points has an
    image inside it;
  * setting equivalents: the Schoenflies symbol equals spglib's, and the
    determinants of the transformation texts are as stated for the table
    (820 of 1, 95 of 2 to 4, the five "KO" reflections of -1).

Usage: oracle_sg_tables.py <folder of the probes>
"""
import os
import re
import sys

import numpy as np
import gemmi
import spglib
from cctbx import sgtbx

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally  # noqa: E402
from sg_oracle_common import (all_ops_from_hall, group_keys, op_key, parse_op,  # noqa: E402
                              read_probe)

TALLY = Tally("oracle_sg_tables")
check = TALLY.check

LAUE = {1: "-1", 2: "2/m", 3: "mmm", 4: "4/m", 5: "4/mmm", 6: "-3", 7: "-3m", 8: "-3",
        9: "-3m", 10: "-3m", 11: "6/m", 12: "6/mmm", 13: "m-3", 14: "m-3m"}
POINT = ["1", "-1", "2", "m", "2/m", "222", "mm2", "m2m", "2mm", "mmm", "4", "-4", "4/m",
         "422", "4mm", "-42m", "-4m2", "4/mmm", "3", "-3", "32", "3m", "-3m", "312", "31m",
         "-31m", "6", "-6", "6/m", "622", "6mm", "-62m", "-6m2", "6/mmm", "23", "m-3", "432",
         "-43m", "m-3m"]


def close(gens):
    """All products of the generators, translations taken mod 1."""
    found = {op_key(gemmi.Op("x,y,z")): gemmi.Op("x,y,z")}
    frontier = list(found.values())
    while frontier:
        nxt = []
        for a in frontier:
            for g in gens:
                p = (g * a).wrap()
                k = op_key(p)
                if k not in found:
                    found[k] = p
                    nxt.append(p)
        frontier = nxt
        if len(found) > 500:
            break
    return set(found)


def check_generators(recs):
    for n, flag, text in recs["G"]:
        n = int(n)
        check(flag == "0", f"generators of {n}: error flag set")
        check(text.startswith(" ") and not text.startswith("  "),
              f"generators of {n}: list must start with one blank: {text!r}")
        gens = [gemmi.Op(t.strip()) for t in text.split(";")]
        ref = gemmi.find_spacegroup_by_number(n)
        if ref.ext == "1":
            ref = gemmi.find_spacegroup_by_name(ref.hm + ":2")
        closed = close(gens)
        want = group_keys(ref.operations())
        check(closed == want, f"group {n}: {len(closed)} operators closed from "
              f"{text!r}, standard {ref.xhm()} has {len(want)}")


# ------------------------------------------------------------- settings --

def gemmi_name(hm, note):
    """The row's HM symbol as gemmi spells it, or None when gemmi's table has
    no entry for it under that name."""
    parts = hm.split(":")
    body = parts[0].split()
    name = " ".join([body[0]] + [p.lower() for p in body[1:]])
    if len(parts) > 1:
        name += ":" + parts[1]
    elif note.startswith("2") or note == "H":
        name += ":" + note[0]
    sg = gemmi.find_spacegroup_by_name(name)
    return sg


def twofold_axis(rots):
    """Index 0, 1, 2 of the axis of the proper two-fold rotation in mm2."""
    for r in rots:
        r = np.rint(r).astype(int)
        if round(np.linalg.det(r)) == 1 and np.trace(r) == -1:
            return int(np.argmax(np.diag(r)))
    return None


def has_rotation(rots, text):
    m = np.array(gemmi.Op(text).rot) // 24
    return any(np.array_equal(np.rint(r).astype(int), m) for r in rots)


def oriented_point_group(name, rots, rhombohedral_axes):
    """cctbx's point-group name, told apart by the direction of its axes
    where one name covers two orientations, in the setting's own axes (so
    the C and F tetragonal cells, whose a and b run along the diagonals of
    the conventional cell, have -42m and -4m2 the other way round from the
    group's standard setting)."""
    if name == "mm2":
        return {2: "mm2", 1: "m2m", 0: "2mm"}.get(twofold_axis(rots))
    if name == "-42m":
        return "-42m" if has_rotation(rots, "x,-y,-z") else "-4m2"
    if name == "-62m":
        return "-62m" if has_rotation(rots, "y,x,-z") else "-6m2"
    if rhombohedral_axes:
        return name
    if name == "32":
        return "32" if has_rotation(rots, "y,x,-z") else "312"
    if name == "3m":
        return "3m" if has_rotation(rots, "-y,-x,z") else "31m"
    if name == "-3m":
        return "-3m" if has_rotation(rots, "y,x,-z") else "-31m"
    return name


def box_holds_images(rots, trans, lo, hi, points):
    img = points @ rots.transpose(0, 2, 1) + trans[:, None, :]
    shift = np.ceil(lo - img - 1e-9)
    inside = (img + shift <= hi + 1e-9).all(axis=2)
    return inside.any(axis=0)


def check_settings(recs):
    rng = np.random.default_rng(20261216)
    points = rng.random((2500, 3))
    compared = 0
    for row, number, hm, hall, laue, pg, lim, note in recs["S"]:
        row, number, laue, pg = int(row), int(number), int(laue), int(pg)
        hm, hall, note = hm.rstrip(), hall.rstrip(), note.rstrip()
        sg = sgtbx.space_group(hall)
        sgi = sgtbx.space_group_info(group=sg)
        cctbx_number = sgi.type().number()
        check(cctbx_number == number, f"row {row} {hm}: Hall {hall!r} is group {cctbx_number}")
        ops = all_ops_from_hall(hall)
        check(len(ops) == sg.order_z(), f"row {row}: gemmi and cctbx differ on {hall!r}")
        ref = gemmi_name(hm, note)
        if ref is not None:
            compared += 1
            check(group_keys(ref.operations()) == group_keys(ops),
                  f"row {row} {hm}: Hall {hall!r} differs from gemmi's {ref.xhm()} ({ref.hall})")
        check(LAUE.get(laue) == str(sg.laue_group_type()),
              f"row {row} {hm}: Laue code {laue}, cctbx {sg.laue_group_type()}")
        rots = np.array([np.array(o.r().as_double()).reshape(3, 3) for o in sg.all_ops()])
        trans = np.array([o.t().as_double() for o in sg.all_ops()])
        pg_text = oriented_point_group(str(sg.point_group_type()), rots, hm.endswith(":R"))
        check(1 <= pg <= 39 and POINT[pg - 1] == pg_text,
              f"row {row} {hm}: point-group code {pg}, cctbx {pg_text}")
        lim = [int(v) for v in lim.split()]
        lo, hi = np.array(lim[:3]) / 24.0, np.array(lim[3:]) / 24.0
        check(all(-12 <= v <= 30 for v in lim) and (hi > lo).all(),
              f"row {row}: limits {lim} out of range")
        ok = box_holds_images(rots, trans, lo, hi, points)
        check(ok.all(), f"row {row} {hm}: box {lim} misses the images of "
              f"{int((~ok).sum())} of {len(points)} points")
    # The 530 standard rows and a good part of the others are known to gemmi.
    check(compared >= 560, f"only {compared} rows compared with gemmi")
    by_row = {int(r[0]): r for r in recs["S"]}
    check(by_row[526][6] == "6 6 6 30 30 18", f"row 526 limits {by_row[526][6]}")
    # Bars of the laue codes on rhombohedral axes.
    for row in (499, 502, 510, 516, 518, 524, 526):
        check(by_row[row][2].rstrip().endswith(":R") and int(by_row[row][4]) in (6, 7),
              f"row {row} is not a rhombohedral-axes row with code 6 or 7")


# ------------------------------------------------------------ equivalents --

def check_equivalents(recs):
    first_hall = {}
    for k in range(1, 531):
        first_hall.setdefault(spglib.get_spacegroup_type(k)["number"], k)
    dets = {}
    for n, schoen, ml, ko, bc, za in recs["E"]:
        n = int(n)
        t = spglib.get_spacegroup_type(first_hall[n])
        letter, sub, sup = re.fullmatch(r"([A-Z])(\w*)\^(\d+)", t["schoenflies"]).groups()
        want = f"{letter}{sup}" + (f"_{sub}" if sub else "")
        check(schoen.rstrip() == want, f"group {n}: Schoenflies {schoen.rstrip()!r}, spglib {want!r}")
        for code, text in (("ML", ml), ("KO", ko), ("BC", bc), ("ZA", za)):
            rot, _ = parse_op(text)
            d = int(round(np.linalg.det(rot)))
            dets.setdefault(d, []).append((n, code))
    check(len(dets.get(1, [])) == 820, f"{len(dets.get(1, []))} texts of determinant 1")
    check(sum(len(dets.get(d, [])) for d in (2, 3, 4)) == 95, "texts of determinant 2 to 4")
    check(sorted(dets.get(-1, [])) == [(26, "KO"), (30, "KO"), (62, "KO"), (63, "KO"), (64, "KO")],
          f"texts of determinant -1: {dets.get(-1)}")
    check(set(dets) <= {1, 2, 3, 4, -1}, f"determinants {sorted(dets)}")


def main():
    recs = read_probe(sys.argv[1])
    check_generators(recs)
    check_settings(recs)
    check_equivalents(recs)
    return TALLY.finish()


if __name__ == "__main__":
    sys.exit(main())
