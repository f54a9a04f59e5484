"""Merging of a Fourier file against cctbx: lists of reflections of four
space groups (P 21/c, P 21 21 21, P 42/m n m, F d -3 m) with repeated
observations and Friedel mates, merged with Job(1) 0 and 1.  The number of
unique reflections, of equivalent observations, every weighted mean (1E-5
relative) and R-internal (0.01) must equal those of
miller.array.merge_equivalents() with anomalous_flag = (Job(1) = 0).  A
pair of equivalent observations gets a sigma of at least the sum of their
sigmas."""
import os
import random
import sys

from cctbx import crystal, miller
from cctbx.array_family import flex

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

GROUPS = [
    ("P 21/c", "P 1 21/c 1", (5.1, 6.3, 7.2, 90.0, 104.0, 90.0)),
    ("P 21 21 21", "P 21 21 21", (5.1, 6.3, 7.2, 90.0, 90.0, 90.0)),
    ("P 42/m n m", "P 42/m n m", (4.59, 4.59, 2.96, 90.0, 90.0, 90.0)),
    ("F d -3 m", "F d -3 m :1", (8.08, 8.08, 8.08, 90.0, 90.0, 90.0)),
]


def make_case(rng, cctbx_symbol, cell, job):
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=cctbx_symbol)
    unique = miller.build_set(cs, anomalous_flag=True, d_min=1.6)
    p1 = unique.expand_to_p1()
    idx = list(p1.indices())
    rng.shuffle(idx)
    idx = idx[:60]
    obs = []
    for h in idx:
        times = rng.choice([1, 1, 2, 3])
        for _ in range(times):
            obs.append(h)
        if rng.random() < 0.3:
            obs.append(tuple(-x for x in h))
    rows = []
    uc = cs.unit_cell()
    for h in obs:
        s = (uc.d_star_sq(h) ** 0.5) / 2.0
        # Values rounded as the file holds them (f14.6).
        fo = round(rng.uniform(50.0, 500.0), 6)
        sig = round(rng.uniform(1.0, 10.0), 6)
        rows.append((h, fo, sig, round(s, 6)))
    return cs, rows


def main():
    folder = sys.argv[1]
    rng = random.Random(4711)
    cases, text = [], []
    for ours, theirs, cell in GROUPS:
        for job in (0, 1):
            cs, rows = make_case(rng, theirs, cell, job)
            cases.append((ours, job, cs, rows))
            text.append(f"CASE {ours}; {' '.join(map(str, cell))} {job} {len(rows)}")
            for h, fo, sig, s in rows:
                text.append(f"{h[0]} {h[1]} {h[2]} {fo} {sig} {s}")
    # The pair: two equivalent observations only.
    text.append("CASE P 21/c; 5.1 6.3 7.2 90 104 90 1 2")
    text.append("1 2 3 100.0 3.0 0.1")
    text.append("-1 2 -3 110.0 4.0 0.1")
    out = run_probe(folder, "probe_merge", stdin="\n".join(text) + "\n")
    blocks, groups = [], []
    for line in out.splitlines():
        w = line.split()
        if w[0] == "GROUP":
            groups.append((tuple(map(int, w[1:4])), float(w[4]), float(w[5])))
        elif w[0] == "STATS":
            blocks.append((groups, int(w[1]), int(w[2]), int(w[3]), float(w[4])))
            groups = []
    t = Tally("oracle_merge")
    t.check(len(blocks) == len(cases) + 1, f"blocks {len(blocks)}")
    for (ours, job, cs, rows), (g, n, u, m, rint) in zip(cases, blocks):
        anomalous = job == 0
        ms = miller.set(cs, flex.miller_index([r[0] for r in rows]), anomalous_flag=anomalous)
        ma = miller.array(ms, data=flex.double([r[1] for r in rows]),
                          sigmas=flex.double([r[2] for r in rows]))
        merged = ma.merge_equivalents()
        arr = merged.array()
        red = merged.redundancies().data()
        t.check(n == len(rows), f"{ours} job {job}: read {n}")
        t.check(u == arr.size() and len(g) == u, f"{ours} job {job}: unique {u}/{len(g)} against {arr.size()}")
        m_ref = sum(r for r in red if r > 1)
        t.check(m == m_ref, f"{ours} job {job}: equivalent {m} against {m_ref}")
        t.check(abs(rint - 100.0 * merged.r_int()) <= 0.01,
                f"{ours} job {job}: R-internal {rint} against {100.0 * merged.r_int()}")
        # Every mean: look ours up by the asymmetric-unit index.
        ref = {}
        for h, v in zip(arr.indices(), arr.data()):
            ref[h] = v
        mine = miller.set(cs, flex.miller_index([x[0] for x in g]), anomalous_flag=anomalous).map_to_asu()
        for (h, mean, _), hasu in zip(g, mine.indices()):
            v = ref.get(hasu)
            t.check(v is not None and abs(mean - v) <= 1e-5 * abs(v),
                    f"{ours} job {job}: {h} mean {mean} against {v}")
    pair = blocks[-1][0]
    t.check(len(pair) == 1 and pair[0][2] >= 7.0 - 1e-6, f"pair sigma {pair}")
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
