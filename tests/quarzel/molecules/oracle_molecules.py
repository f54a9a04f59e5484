"""Rotation matrix of three orientation angles against scipy: the polar form
is the intrinsic z-y-z rotation, the Euler form the intrinsic z-x-z rotation
with the middle angle negated."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe, float32_list  # noqa: E402

import numpy as np  # noqa: E402
from scipy.spatial.transform import Rotation  # noqa: E402

ANGLES = [
    (0, 0, 0), (30, 0, 0), (0, 90, 0), (10, 20, 30), (-45, 60, 135),
    (123.4, -17.5, 250.1), (90, 90, 90), (180, 45, -90), (359.9, 179.9, 0.1),
    (12.5, 100.25, -33.75), (-170, -80, 200),
]


def main():
    folder = sys.argv[1]
    lines = []
    cases = []
    for a in ANGLES:
        a = float32_list(a)
        for mode in ("P", "E"):
            lines.append(f"{mode} {a[0]!r} {a[1]!r} {a[2]!r}")
            cases.append((mode, a))
    out = run_probe(folder, "probe_molecules", stdin="\n".join(lines) + "\n").splitlines()
    tally = Tally("oracle_molecules")
    tally.check(len(out) == len(cases), f"{len(out)} lines for {len(cases)} cases")
    for (mode, a), row in zip(cases, out):
        got = np.array([float(v) for v in row.split()[1:]]).reshape(3, 3)
        if mode == "P":
            want = Rotation.from_euler("ZYZ", a, degrees=True).as_matrix()
        else:
            want = Rotation.from_euler("ZXZ", [a[0], -a[1], a[2]], degrees=True).as_matrix()
        err = np.max(np.abs(got - want))
        tally.check(err <= 1.0e-6, f"{mode} {a}: max difference {err:.3g}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
