"""A cell refined on rhombohedral axes takes the path of the same cell
refined on hexagonal axes.  Bi2Te3 (R -3 m) is simulated by the console
program dalverin on hexagonal axes (neutrons, a = 4.3835, c = 30.487); the
counts are refined, cell only, from a cell 4E-4 too long in a and 3E-4 too
short in c, once on hexagonal axes and once on rhombohedral axes (the
operators given explicitly, the starting and the true cells converted with
cctbx).  Both descriptions share one linear model in their metric
coefficients, so cycle by cycle the chi2 of both agree (within 2 % or
0.02), both reach the true cell within a few cycles, and the rhombohedral
cell, converted back with cctbx, is the true one.

Usage: oracle_rhombohedral_refinement.py <folder of the probes>
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
from oracle_util import console_cases  # noqa: E402

import chain_jobs as cj  # noqa: E402
import oracle_two_descriptions as two  # noqa: E402
from cctbx import sgtbx, uctbx  # noqa: E402

TRUE_A, TRUE_C = 4.3835, 30.487
START_A, START_C = TRUE_A * 1.0004, TRUE_C * 0.9997
ATOMS = [("Bi1", "Bi", 0.0, 0.0, 0.4, 0.008), ("Te1", "Te", 0.0, 0.0, 0.0, 0.009),
         ("Te2", "Te", 0.0, 0.0, 0.21, 0.007)]
# Rhombohedral to hexagonal axes (obverse).
R_TO_H = sgtbx.space_group_info("R -3 m :R").change_of_basis_op_to_reference_setting()
THMIN, THMAX, STEP = 10.0, 120.0, 0.02


def hexagonal(a, c):
    return two.structure("R -3 m :H", (a, a, c, 90.0, 90.0, 120.0), ATOMS)


def rhombohedral_phase(xs):
    rh = xs.change_basis(R_TO_H.inverse())
    ops = [op.as_xyz() for op in rh.space_group() if op.r().determinant() > 0]
    return dict(two.phase("rhombohedral axes", rh), symbol="R -3 m:R", ops=ops, cen=2)


def refinement(ph, scale, codes, data):
    """The job that refines the cell of ph (its code line codes) against
    data for 8 cycles, the scale fixed at scale."""
    lines = two.cw_job([dict(ph, scale=scale)], job=3, thmin=THMIN, thmax=THMAX, step=STEP).split("\n")
    lines[2] = "   1" + lines[2][4:]
    for i, line in enumerate(lines):
        if "!Number of refined parameters" in line:
            lines[i] = "      2    !Number of refined parameters"
        elif line.startswith("!NCY"):
            lines[i + 1] = "  8" + lines[i + 1][3:]
        elif line.startswith("!   Background"):
            lines[i + 1] = "   30.000   0.000   0.000   0.000   0.000   0.000"
        elif line.startswith("!     a "):
            lines[i + 2] = codes
    return "\n".join(lines)


def listed_cell(work, code):
    """The last cell of the summary: six values."""
    text = cj.read(work, code + ".sum")
    block = text.split("=> Cell parameters      :")[-1].split("\n")[1:7]
    return [float(line.split()[0]) for line in block]


def largest_count(dalverin, work, tally, code, ph):
    """The largest count of a simulation of ph at scale 1."""
    cj.put(work, code + ".pcr", two.cw_job([ph], job=3, thmin=THMIN, thmax=THMAX, step=STEP))
    ok, printed = cj.run(dalverin, work, code)
    tally.check(ok, "%s: %s" % (code, cj.stop_reason(printed)))
    return max(y for _, y in two.prf_points(work, code)) if ok else None


def paths(dalverin, work, tally):
    truth = hexagonal(TRUE_A, TRUE_C)
    start = hexagonal(START_A, START_C)
    big_h = largest_count(dalverin, work, tally, "simh", two.phase("hexagonal axes", truth))
    big_r = largest_count(dalverin, work, tally, "simr", rhombohedral_phase(truth))
    if big_h is None or big_r is None:
        return
    counts = [30.0 + 1.0e4 * y / big_h for _, y in two.prf_points(work, "simh")]
    data = ["! Bi2Te3 simulated on hexagonal axes", "%10.4f%10.4f%10.4f" % (THMIN, STEP, THMAX)]
    data += [" ".join("%.2f" % v for v in counts[i:i + 10]) for i in range(0, len(counts), 10)]
    runs = {}
    for code, ph, scale, codes in (
            ("hex", two.phase("hexagonal axes", start), 1.0e4 / big_h,
             "    11.00     11.00     21.00      0.00      0.00      0.00"),
            ("rho", rhombohedral_phase(start), 1.0e4 / big_r,
             "    11.00     11.00     11.00     21.00     21.00     21.00")):
        cj.put(work, code + ".pcr", refinement(ph, scale, codes, data))
        cj.put(work, code + ".dat", "\n".join(data) + "\n")
        ok, printed = cj.run(dalverin, work, code, code + ".dat")
        tally.check(ok, "%s: %s" % (code, cj.stop_reason(printed)))
        if ok:
            runs[code] = (cj.cycle_chi2(work, code), listed_cell(work, code))
    if len(runs) < 2:
        return
    (hex_chi2, hex_cell), (rho_chi2, rho_cell) = runs["hex"], runs["rho"]
    print("chi2 by cycle, hexagonal axes:   ", hex_chi2)
    print("chi2 by cycle, rhombohedral axes:", rho_chi2)
    tally.check(len(hex_chi2) == len(rho_chi2), "cycles: %d and %d" % (len(hex_chi2), len(rho_chi2)))
    for n, (h, r) in enumerate(zip(hex_chi2, rho_chi2)):
        tally.check(abs(h - r) <= max(0.02 * h, 0.02), "cycle %d: chi2 %r and %r" % (n + 1, h, r))
    tally.check(len(hex_chi2) <= 5 and hex_chi2[-1] < 0.01, "hexagonal axes converge: %r" % hex_chi2)
    back = uctbx.unit_cell(rho_cell).change_basis(R_TO_H).parameters()
    for what, cell in (("hexagonal", hex_cell), ("rhombohedral, on hexagonal axes", back)):
        tally.check(abs(cell[0] - TRUE_A) < 2.0e-4 and abs(cell[2] - TRUE_C) < 2.0e-3,
                    "%s cell %r, the truth %r %r" % (what, cell, TRUE_A, TRUE_C))


def main():
    return console_cases("oracle_rhombohedral_refinement", sys.argv[1], [("paths", paths)])


if __name__ == "__main__":
    sys.exit(main())
