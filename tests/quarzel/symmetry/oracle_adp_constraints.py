"""Compares the displacement-parameter relations of single operators with
cctbx (sgtbx.tensor_rank_2_constraints on reciprocal-space tensors).

For every distinct rotation of the tabulated settings the relations
printed by the probe must leave as many free parameters as sgtbx finds for
the group the rotation generates, and every tensor that sgtbx builds from
random free parameters must satisfy them.
Usage: oracle_adp_constraints.py <folder of the probes>
"""

import os
import random
import sys

from cctbx import sgtbx

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_adp_constraints")
    rotations = {}
    for s in sgtbx.space_group_symbol_iterator():
        for op in sgtbx.space_group(s.hall()).all_ops():
            rotations.setdefault(op.r().num(), sgtbx.rt_mx(op.r()))
    ops = list(rotations.values())
    out = run_probe(folder, "probe_adp_constraints", stdin="".join(o.as_xyz() + "\n" for o in ops)).split("\n")
    rng = random.Random(11)
    for op, line in zip(ops, out):
        f = line.split()
        flag, codes, mult = int(f[0]), [int(x) for x in f[1:7]], [float(x) for x in f[7:13]]
        group = sgtbx.space_group()
        group.expand_smx(op)
        con = sgtbx.tensor_rank_2_constraints(space_group=group, reciprocal_space=True)
        what = f"{op.as_xyz()}: codes {codes} multipliers {mult}"
        free = sum(1 for e in range(6) if codes[e] == e + 1 and mult[e] == 1.0)
        tally.check(flag == 0, what + " (error set)")
        tally.check(free == con.n_independent_params(), what + f" (free {free}, sgtbx {con.n_independent_params()})")
        for _ in range(2):
            b = con.all_params([rng.uniform(-1, 1) for _ in range(con.n_independent_params())])
            ok = all(abs(b[e] - mult[e] * b[codes[e] - 1]) < 1e-5 for e in range(6) if codes[e] > 0)
            tally.check(ok, what + f" (tensor {list(b)})")
    tally.check(len(ops) > 40, "too few rotations")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
