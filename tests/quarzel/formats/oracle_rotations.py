"""Compares rotation matrices and the axis and angle of a rotation with
scipy.spatial.transform.Rotation.

- Euler_Angles_To_Matrix(phi, theta, chi, "D") equals the intrinsic ZYZ
  rotation of scipy, Rotation_From_Axis_Angles the intrinsic XYZ one, for
  (30, 40, 50) and random angles.
- Rotation_Axis_And_Angle of 50 random rotations, of half-turns about random
  and about special axes and of the identity: the rotation of scipy built
  from the returned axis (normalised) and angle equals the input.
Usage: oracle_rotations.py <folder of the probes>
"""

import os
import sys

import numpy as np
from scipy.spatial.transform import Rotation

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402
from oracle_util import float32_list as f32, numbers_text as text  # noqa: E402

TOL = 2e-6


def main():
    folder = sys.argv[1]
    t = Tally("oracle_rotations")
    rng = np.random.default_rng(31337)
    lines, checks = [], []

    angle_sets = [f32([30.0, 40.0, 50.0])] + [f32(rng.uniform(-180.0, 180.0, 3))
                                              for _ in range(20)]
    for a in angle_sets:
        lines.append("euler " + text(a))
        checks.append(("euler", a, Rotation.from_euler("ZYZ", a, degrees=True).as_matrix()))
        lines.append("xyz " + text(a))
        checks.append(("xyz", a, Rotation.from_euler("XYZ", a, degrees=True).as_matrix()))

    matrices = [Rotation.random(random_state=rng).as_matrix() for _ in range(50)]
    axes = [rng.normal(size=3) for _ in range(5)]
    axes += [np.array(v, float) for v in ((1, 1, 0), (0, 1, -1), (1, -1, 0), (-1, 0, 1),
                                          (0, 0, 1), (1, -2, 3))]
    for n in axes:
        n = n / np.linalg.norm(n)
        matrices.append(2.0 * np.outer(n, n) - np.eye(3))
    matrices.append(np.eye(3))
    for m in matrices:
        m32 = np.array(f32(m)).reshape(3, 3)
        lines.append("axis " + text(m32.ravel()))
        checks.append(("axis", None, m32))

    out = run_probe(folder, "probe_geometry", stdin="\n".join(lines) + "\n").splitlines()
    t.check(len(out) == len(checks), "number of answers")
    for k, (kind, a, want) in enumerate(checks):
        got = np.array([float(x) for x in out[k].split()])
        if kind in ("euler", "xyz"):
            m = got.reshape(3, 3)
            t.check(np.abs(m - want).max() < TOL, f"{kind} {a}: got {m.tolist()} "
                                                 f"want {want.tolist()}")
            continue
        axis, angle = got[:3], got[3]
        length = np.linalg.norm(axis)
        if length == 0.0:
            rebuilt = np.eye(3)
            t.check(abs(angle) < 1e-3, f"axis of identity: angle {angle}")
        else:
            rebuilt = Rotation.from_rotvec(np.radians(angle) * axis / length).as_matrix()
        t.check(np.abs(rebuilt - want).max() < 1e-4,
                f"axis {k}: axis {axis.tolist()} angle {angle} rebuilds {rebuilt.tolist()} "
                f"want {want.tolist()}")
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
