"""The special positions of the monoclinic groups (3 to 15) as the space
groups built by Set_SpaceGroup carry them, against cctbx: every group built
by its number, every setting built by its full symbol ("P 1 21/c 1") and by
its short symbol ("P 21/c") gives one orbit per special position of cctbx's
Wyckoff table of that setting, in the order of the letters, each with the
letter's multiplicity and site symmetry; the first position of orbit k lies
on the position of the k-th letter (or of a letter of the same multiplicity
and site symmetry, which conventions name differently), and every spelling
of a setting gives the same orbits.

Usage: oracle_wyckoff_monoclinic.py <folder of the probes>
"""
import os
import sys

import numpy as np
from cctbx import crystal, sgtbx

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402
from sg_oracle_common import parse_op  # noqa: E402

PARAMS = np.array([0.0931, 0.3627, 0.4519])


def parse(out):
    cases, cur = [], None
    for line in out.splitlines():
        w = line.split()
        if not w:
            continue
        if cur is None:
            cur = {"orbits": []}
        if w[0] == "end":
            cases.append(cur)
            cur = None
        elif w[0] == "flag":
            cur["flag"] = int(w[1])
        elif w[0] == "hm":
            cur["hm"] = line.split("|")[1]
        elif w[0] == "orbit":
            cur["orbits"].append((int(w[1]), line.split("|")[1]))
    return cases


def settings(folder):
    """(row, number, HM, Hall) of the monoclinic rows of the settings table."""
    rows = []
    for line in run_probe(folder, "probe_spacegroup", stdin="rows\n").splitlines():
        if line.startswith("row "):
            w = line.split()
            parts = line.split("|")
            if 3 <= int(w[2]) <= 15:
                rows.append((int(w[1]), int(w[2]), parts[1], parts[2]))
    return rows


def check_orbits(t, what, hall, case, required):
    """required: the table holds the orbits of the setting under one of its
    symbols; a setting that it holds under none has none."""
    t.check(case["flag"] == 0, f"{what}: refused")
    if not required and not case["orbits"]:
        return False
    sgi = sgtbx.space_group_info("Hall: " + hall)
    wt = sgi.wyckoff_table()
    by_letter = {wt.position(i).letter(): wt.position(i) for i in range(wt.size())}
    # The general position is cctbx's first, the last letter.
    want = wt.size() - 1
    t.check(len(case["orbits"]) == want, f"{what}: {len(case['orbits'])} orbits, cctbx has {want} special positions")
    sps = crystal.special_position_settings(
        crystal.symmetry(unit_cell=sgi.any_compatible_unit_cell(volume=1000), space_group_info=sgi),
        min_distance_sym_equiv=0.05)
    for k, (mult, text) in enumerate(case["orbits"]):
        letter = chr(ord("a") + k)
        rot, tr = parse_op(text)
        site = rot @ PARAMS + np.array([float(v) for v in tr])
        pos = wt.mapping(sps.site_symmetry(tuple(site))).position()
        ref = by_letter.get(letter)
        # Letters of equal multiplicity and site symmetry are told apart by
        # convention: the table's cell choices 2 and 3 and the unconventional
        # centrings keep those of the same points in the standard cell (its
        # own oracle checks them), which cctbx may name otherwise.
        twins = [p for p in by_letter.values() if p.multiplicity() == pos.multiplicity()
                 and str(p.point_group_type()) == str(pos.point_group_type())]
        t.check(pos.letter() == letter or (len(twins) > 1 and letter in [p.letter() for p in twins]),
                f"{what}: orbit {k + 1} {text!r} lies on {pos.letter()}, not {letter}")
        t.check(ref is not None and mult == ref.multiplicity(),
                f"{what}: orbit {letter} multiplicity {mult}, cctbx {ref.multiplicity() if ref else None}")
        t.check(ref is not None and str(pos.point_group_type()) == str(ref.point_group_type()),
                f"{what}: orbit {letter} site symmetry {pos.point_group_type()}, cctbx "
                f"{ref.point_group_type() if ref else None}")
    return True


def main():
    folder = sys.argv[1]
    t = Tally("oracle_wyckoff_monoclinic")
    rows = settings(folder)
    t.check(len(rows) > 100, f"{len(rows)} monoclinic rows")
    first_of_number = {}
    for row in rows:
        first_of_number.setdefault(row[1], row)
    # By number (the first setting of the group), then by every symbol in
    # HMS mode and in the default reading.
    cases = [(f"number {n}", "-", str(n), first_of_number[n][3]) for n in range(3, 16)]
    for _, _, hm, hall in rows:
        cases.append((f"HMS {hm}", "HMS", hm, hall))
        cases.append((f"{hm}", "-", hm, hall))
    out = run_probe(folder, "probe_spacegroup",
                    stdin="".join(f"orbits {mode} {symbol}\n" for _, mode, symbol, _ in cases))
    got = parse(out)
    t.check(len(got) == len(cases), "number of cases")
    symbols_of = {}
    for _, _, hm, hall in rows:
        symbols_of.setdefault(hall, []).append(hm)
    without = set()
    # Every spelling of a setting gives the same orbits.
    orbits_of = {}
    for (what, _, _, hall), case in zip(cases, got):
        first = orbits_of.setdefault(hall, (what, case["orbits"]))
        t.check(case["orbits"] == first[1], f"{what}: orbits differ from those of {first[0]}")
    for (what, _, _, hall), case in zip(cases, got):
        if not check_orbits(t, what, hall, case, bool(orbits_of[hall][1])):
            without.add(hall)
    print(f"{len(symbols_of)} monoclinic settings, {len(without)} without a row in the table: "
          f"{' '.join(symbols_of[h][0] for h in sorted(without))}")
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
