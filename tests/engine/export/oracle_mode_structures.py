"""Final structure of a symmetry-mode phase against cctbx and gemmi: the
displacement coeff x v x amplitude and its length in a monoclinic and a
hexagonal cell (cctbx unit_cell.length), the distorted position left in the
atom table, and the parent CIF written before still holding x0."""
import os
import shutil
import sys

import gemmi
import numpy as np
from cctbx import uctbx

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe, float32_list  # noqa: E402

CASES = {"monoclinic": ((5.1, 6.2, 7.3, 90.0, 103.5, 90.0), (0.11, 0.23, 0.37), 0.5, (0.02, -0.01, 0.03), 1.7),
         "hexagonal": ((4.2, 4.2, 9.8, 90.0, 90.0, 120.0), (0.3333, 0.6667, 0.25), 1.0, (0.015, 0.03, 0.0), -0.8)}


def main():
    tally = Tally("mode structures")
    for name, (cell, x0, coeff, vec, amp) in CASES.items():
        args = float32_list(list(cell) + list(x0) + [coeff] + list(vec) + [amp])
        out = run_probe(sys.argv[1], "probe_mode_structures", args)
        rec = {}
        for line in out.splitlines():
            tag, rest = line.split(" ", 1)
            rec[tag] = rest
        c32, x32 = args[0:6], np.array(args[6:9])
        d = args[9] * np.array(args[10:13]) * args[13]
        got = [float(t) for t in rec.get("final", "nan nan nan nan").split()]
        want_dist = uctbx.unit_cell(c32).length(tuple(d))
        tally.check(np.allclose(got[:3], d, atol=1e-5, rtol=0), f"{name} d: {got[:3]} != {d}")
        tally.check(abs(got[3] - want_dist) <= 1e-5, f"{name} dist: {got[3]} != {want_dist}")
        xl = np.array([float(t) for t in rec["xl"].split()])
        tally.check(np.allclose(xl, x32 + d, atol=1e-6, rtol=0), f"{name} xl: {xl} != {x32 + d}")
        path = rec["cif"].strip()
        block = gemmi.cif.read_file(path).sole_block()
        fx = [gemmi.cif.as_number(block.find_value(f"_atom_site_fract_{a}") or "nan") for a in "xyz"]
        if any(np.isnan(fx)):
            table = block.find("_atom_site_", ["fract_x", "fract_y", "fract_z"])
            fx = [gemmi.cif.as_number(v) for v in table[0]]
        tally.check(np.allclose(fx, x32, atol=1e-4, rtol=0), f"{name} parent cif: {fx} != {x32}")
        shutil.rmtree(os.path.dirname(path), ignore_errors=True)
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
