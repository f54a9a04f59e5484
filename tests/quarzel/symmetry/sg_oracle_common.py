"""Helpers shared by the oracle scripts of the space-group tables: reading the
output of probe_sg_tables, operators as gemmi sees them, and a reader of the
operator texts with coefficient digits ("-2x+y,-x-y,3z", "x+y+z-15/8,...")."""
import os
import re
import sys
from fractions import Fraction

import numpy as np
import gemmi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import run_probe  # noqa: E402


def read_probe(folder):
    recs = {"G": [], "S": [], "E": [], "W": []}
    for line in run_probe(folder, "probe_sg_tables").splitlines():
        f = line.split("|")
        recs[f[0]].append(f[1:])
    return recs


def op_key(op):
    """A gemmi.Op as a hashable (rotation, translation mod 1 in 24ths)."""
    w = op.wrap()
    return (tuple(map(tuple, w.rot)), tuple(w.tran))


def group_keys(ops):
    return {op_key(o) for o in ops}


def all_ops_from_hall(hall):
    g = gemmi.symops_from_hall(hall)
    return [s.translated(c) for s in g.sym_ops for c in g.cen_ops]


def parse_op(text):
    """Rotation and translation of an operator text such as "-2x+y,-x-y,3z"
    or "x+y+z-15/8,...": coefficient digits stand directly before x, y, z."""
    rot, tr = [], []
    parts = text.strip().split(",")
    if len(parts) != 3:
        raise ValueError(text)
    for part in parts:
        row, const = [0, 0, 0], Fraction(0)
        for sign, num, var in re.findall(r"([+-]?)(\d+(?:/\d+)?)?([xyz]?)", part):
            if not num and not var:
                continue
            s = -1 if sign == "-" else 1
            if var:
                row["xyz".index(var)] += s * int(num or 1)
            else:
                const += s * Fraction(num)
        rot.append(row)
        tr.append(const)
    return np.array(rot), tr


