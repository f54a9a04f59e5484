"""Compares the interpolation in user scattering tables with numpy.interp.

Random tables of 1 to 59 points with increasing abscissae R* (some with
equal neighbours removed), evaluated below the first point, on every point,
between points and above the last: the value equals numpy.interp (linear
between points, the end values outside the table), and the calls make no
dynamic allocation.
Usage: oracle_scattering_table.py <folder of the probes>
"""

import os
import random
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, numbers_text, run_probe  # noqa: E402


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_scattering_table")
    rng = random.Random(11)
    cases = []
    for size in [1, 2, 3, 5, 17, 59] + [rng.randint(1, 59) for _ in range(20)]:
        s = sorted(set(float32_list([rng.uniform(0.0, 2000.0) for _ in range(size)])))
        v = float32_list([rng.uniform(-5.0, 80.0) for _ in s])
        r = [s[0] - 10.0, s[-1] + 10.0] + list(s)
        r += [rng.uniform(s[0], s[-1]) for _ in range(15)]
        cases.append((s, v, float32_list(r)))
    stdin = "".join("%d %s %s %d %s\n" % (len(s), numbers_text(s), numbers_text(v), len(r),
                                           numbers_text(r)) for s, v, r in cases)
    out = [l.split() for l in run_probe(folder, "probe_scattering_table", stdin=stdin).split("\n")
           if l.startswith("ALLOC")]
    tally.check(len(out) == len(cases), "one line per table")
    for (s, v, r), f in zip(cases, out):
        tally.check(int(f[1]) == 0, "%d allocations for a table of %d points" % (int(f[1]), len(s)))
        want = np.interp(r, s, v)
        scale = max(abs(x) for x in v)
        for x, g, w in zip(r, f[2:], want):
            tally.check(abs(float(g) - w) <= 2e-6 * scale + 1e-6,
                        "n=%d R*=%r value %s numpy %r" % (len(s), x, g, w))
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
