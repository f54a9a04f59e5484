"""Checks probe_reflection_positions against cctbx: the peak position and the
d-spacing of every reflection generated for cells of several crystal systems
equal cctbx's unit_cell.two_theta and unit_cell.d of its indices; and the
list holds one reflection per class of equivalents that cctbx's miller set
(Friedel pairs merged, systematic absences removed) has in the same range.

Single precision: positions to 2E-3 degrees, d to 2E-5 of itself.

Usage: oracle_reflection_positions.py <folder of the probes>
"""
import math
import os
import sys

from cctbx import crystal, miller, uctbx

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

CASES = [
    ((5.43, 5.43, 5.43, 90, 90, 90), 1.5406, 120.0, "F d -3 m"),
    ((4.9, 4.9, 5.4, 90, 90, 120), 1.54, 100.0, "P 63/m m c"),
    ((5.1, 6.3, 7.7, 90, 104.5, 90), 1.2, 90.0, "P 1 21/c 1"),
    ((7.1, 8.2, 9.3, 90, 90, 90), 2.0, 110.0, "P b n m"),
    ((4.2, 5.3, 6.1, 81, 95, 102), 1.5, 70.0, "P -1"),
]


def main(folder):
    text = "".join(" ".join(str(v) for v in c[0]) + f" {c[1]} {c[2]} {c[3]}\n" for c in CASES)
    out = run_probe(folder, "probe_reflection_positions", stdin=text).split("\n")
    tally = Tally("oracle_reflection_positions")
    pos = 0
    for cell_par, lam, thmax, sym in CASES:
        uc = uctbx.unit_cell(cell_par)
        rows = []
        while out[pos] != "end":
            rows.append(out[pos].split())
            pos += 1
        pos += 1
        for r in rows:
            hkl = (int(r[0]), int(r[1]), int(r[2]))
            tt, d = float(r[3]), float(r[4])
            ref_tt = uc.two_theta(hkl, lam, deg=True)
            ref_d = uc.d(hkl)
            tally.check(abs(tt - ref_tt) <= 2.0E-3, f"{sym} {hkl} 2theta {tt} {ref_tt}")
            tally.check(abs(d - ref_d) <= 2.0E-5 * ref_d, f"{sym} {hkl} d {d} {ref_d}")
        # The classes of equivalents kept up to the largest 2theta listed.
        sym_obj = crystal.symmetry(unit_cell=cell_par, space_group_symbol=sym)
        top = max(float(r[3]) for r in rows)
        dmin = lam / (2.0 * math.sin(math.radians(top / 2.0)))
        ms = miller.build_set(sym_obj, anomalous_flag=False, d_min=dmin * (1 - 1e-5))
        ms = ms.remove_systematic_absences()
        dmax = lam / (2.0 * math.sin(math.radians(1.0)))
        d_all = ms.d_spacings().data()
        n_ref = int(((d_all >= dmin * (1 - 1e-5)) & (d_all <= dmax)).count(True))
        tally.check(len(rows) == n_ref, f"{sym}: {len(rows)} reflections, cctbx {n_ref}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
