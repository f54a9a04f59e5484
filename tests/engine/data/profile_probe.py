"""What the profile-reader oracles share: running probe_profile on a data
file and comparing arrays within a tolerance."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import run_probe  # noqa: E402


def probe(folder, code, ext, ins):
    """The heading values (a dict of lists) and the points (txv, y, var) that
    probe_profile prints for the file code + ext read with layout ins."""
    out = run_probe(folder, "probe_profile", [code, ext, ins])
    head, points = {}, []
    for ln in out.splitlines():
        w = ln.split()
        if w[0].isalpha():
            head[w[0]] = [float(v) for v in w[1:]]
        else:
            points.append([float(v) for v in w])
    return head, np.array(points)


def close(a, b, rtol, atol=0.0):
    a = np.asarray(a, dtype=float)
    b = np.asarray(b, dtype=float)
    return a.shape == b.shape and bool(np.all(np.abs(a - b) <= atol + rtol * np.abs(b)))
