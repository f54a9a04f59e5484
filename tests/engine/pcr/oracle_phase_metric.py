"""Compares the cell of a phase block constrained by its Laue class and the
reciprocal metric coefficients that replace it in the cell slots with
cctbx (uctbx.unit_cell.reciprocal_metrical_matrix of the constrained cell).

The constrained cell is worked out here from the Laue-class rules; the
coefficients are A = a*^2, B = b*^2, C = c*^2, D = 2 b*.c*, E = 2 a*.c*,
F = 2 a*.b*.
Usage: oracle_phase_metric.py <folder of the probes>
"""

import os
import random
import sys

from cctbx import uctbx

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, run_probe  # noqa: E402


def constrained(laue, setting, c):
    a, b, cc, al, be, ga = c
    # "-" alone stands for a blank setting choice.
    axis = " " if setting == "-" else (setting[1] if setting.startswith("-") else setting[0])
    if laue == 2 and axis == "b":
        return [a, b, cc, 90.0, be, 90.0]
    if laue == 2 and axis == "c":
        return [a, b, cc, 90.0, 90.0, ga]
    if laue == 2 and axis == "a":
        return [a, b, cc, al, 90.0, 90.0]
    if laue == 3:
        return [a, b, cc, 90.0, 90.0, 90.0]
    if laue in (4, 5):
        return [a, a, cc, 90.0, 90.0, 90.0]
    if laue in (6, 7):
        return [a, a, a, al, al, al]
    if 8 <= laue <= 12:
        return [a, a, cc, 90.0, 90.0, 120.0]
    if laue in (13, 14):
        return [a, a, a, 90.0, 90.0, 90.0]
    return list(c)


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_phase_metric")
    rng = random.Random(21)
    cases = [(14, "-", [5.43, 5.43, 5.43, 90.0, 90.0, 90.0]),
             (12, "-", [3.2, 3.2, 5.1, 90.0, 90.0, 120.0])]
    settings = {2: ["b1", "c1", "a1", "-b1", "-"]}
    for laue in range(0, 15):
        for setting in settings.get(laue, ["-"]):
            for _ in range(6):
                edges = [rng.uniform(2.5, 25.0) for _ in range(3)]
                if laue in (6, 7):
                    angles = [rng.uniform(40.0, 110.0)] * 3
                else:
                    angles = [rng.uniform(70.0, 115.0) for _ in range(3)]
                cases.append((laue, setting, float32_list(edges + angles)))
    text = "".join(f"{l} {s} " + " ".join(repr(x) for x in c) + "\n" for l, s, c in cases)
    out = run_probe(folder, "probe_phase_metric", stdin=text).split("\n")
    for k, (laue, setting, cell) in enumerate(cases):
        got_cell = [float(x) for x in out[2 * k].split()[1:]]
        got = [float(x) for x in out[2 * k + 1].split()[1:]]
        want_cell = constrained(laue, setting, cell)
        what = f"Laue {laue} setting {setting} cell {cell}"
        tally.check(all(abs(g - w) <= 1e-5 * max(1.0, abs(w)) for g, w in zip(got_cell, want_cell)),
                    f"{what}: cell {got_cell} expected {want_cell}")
        g = uctbx.unit_cell(want_cell).reciprocal_metrical_matrix()
        want = [g[0], g[1], g[2], 2.0 * g[5], 2.0 * g[4], 2.0 * g[3]]
        scale = max(abs(x) for x in want[:3])
        tally.check(all(abs(x - y) <= 2e-5 * scale for x, y in zip(got, want)),
                    f"{what}: metric {got} cctbx {want}")
    # The values printed for the silicon cell.
    tally.check(abs(float(out[1].split()[1]) - 0.0339157) < 5e-8, f"silicon: {out[1]}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
