"""Distance search against cctbx on one large structure.

830 atoms in general positions of F d -3 m (multiplicity 192) in a cubic
cell of 140 A, distance limit 3.5 A: writes the structure as QRL text, runs
bench_coordination on it and times cctbx's pair_asu_table (asu mappings
with the limit as buffer, all pairs within the limit) on the same sites in
the same run.  Prints both times, their ratio and the program's peak
resident memory.
Usage: compare_coordination.py <folder holding bench_coordination>
"""

import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from cctbx import crystal, sgtbx, uctbx
from scitbx.array_family import flex

N = 830
A = 140.0
DMAX = 3.5


def main():
    rng = np.random.default_rng(830)
    sites = [tuple(float("%.6f" % v) for v in rng.uniform(0.0, 1.0, 3)) for _ in range(N)]
    with tempfile.TemporaryDirectory() as tmp:
        qrl = os.path.join(tmp, "big.qrl")
        with open(qrl, "w") as f:
            f.write("Cell %.4f %.4f %.4f 90 90 90\nSpgr F d -3 m\n" % (A, A, A))
            for i, x in enumerate(sites):
                f.write("Atom C%d C %.6f %.6f %.6f\n" % (i + 1, x[0], x[1], x[2]))
        out = subprocess.run([os.path.join(sys.argv[1], "bench_coordination"), qrl, str(DMAX)],
                             check=True, capture_output=True, text=True).stdout.split()
    ours = dict(zip(out[0::2], out[1::2]))

    start = time.perf_counter()
    cs = crystal.symmetry(unit_cell=uctbx.unit_cell((A, A, A, 90, 90, 90)),
                          space_group_info=sgtbx.space_group_info("F d -3 m"))
    asu = cs.asu_mappings(buffer_thickness=DMAX)
    asu.process_sites_frac(original_sites=flex.vec3_double(sites), min_distance_sym_equiv=0.0005)
    pairs = crystal.pair_asu_table(asu_mappings=asu)
    pairs.add_all_pairs(distance_cutoff=DMAX)
    cctbx_seconds = time.perf_counter() - start
    count = sum(1 for _ in crystal.calculate_distances(
        pairs, flex.vec3_double(sites), skip_j_seq_less_than_i_seq=False))

    seconds = float(ours["seconds"])
    print("atoms %s multiplicity %s" % (ours["atoms"], ours["multiplicity"]))
    print("neighbours: ours %s, cctbx %d" % (ours["neighbours"], count))
    print("time: ours %.3f s, cctbx pair_asu_table %.3f s, ratio %.2f" % (
        seconds, cctbx_seconds, seconds / cctbx_seconds))
    print("peak resident memory: %s MB" % ours["peak_rss_mb"])


if __name__ == "__main__":
    main()
