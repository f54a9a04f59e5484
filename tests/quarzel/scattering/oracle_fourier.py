"""Checks probe_fourier against numpy.fft: the density-grid transform with
the flag +1 must equal N times ifftn and with the flag -1 fftn / N; the
mixed-radix transform must equal fftn(norm="ortho") (ifftn for the
inverse); the radix-2 transform fft, and with "INV" ifft.  Arrays are in
column order.  The single-precision transforms must agree with numpy's to
a few units of 2^-24 of the largest result per pass (and per step of the
rotation recurrence of the mixed-radix transform).

Usage: oracle_fourier.py <folder of the probes>
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

TALLY = Tally("oracle_fourier")
EPS = 2.0 ** -24


def cases(text):
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        head = lines[i].split()
        assert head[0] == "CASE", head
        kind, ext = head[1], tuple(int(e) for e in head[2:])
        total = int(np.prod(ext))
        rows = np.array([[float(v) for v in lines[i + 1 + k].split()] for k in range(total)])
        status = int(lines[i + 1 + total].split()[1])
        yield kind, ext, rows[:, 0] + 1j * rows[:, 1], rows[:, 2] + 1j * rows[:, 3], status
        i += total + 2


def main():
    out = run_probe(sys.argv[1], "probe_fourier")
    for kind, ext, x, y, status in cases(out):
        a = x.reshape(ext, order="F")
        n = a.size
        if kind == "HFFT+":
            want = np.fft.ifftn(a) * n
        elif kind == "HFFT-":
            want = np.fft.fftn(a) / n
        elif kind == "MIXED":
            want = np.fft.fftn(a, norm="ortho")
        elif kind == "MIXED-INV":
            want = np.fft.ifftn(a, norm="ortho")
        elif kind == "RADIX2":
            want = np.fft.fft(a)
        elif kind == "RADIX2-INV":
            want = np.fft.ifft(a)
        else:
            TALLY.check(False, f"unknown case {kind}")
            continue
        want = want.reshape(-1, order="F")
        # Rounding grows with log2 of the length; the mixed-radix rotation
        # factors come from a recurrence whose error grows with the span.
        steps = math.log2(n) + (math.sqrt(max(ext)) if "MIXED" in kind else 0.0)
        tol = 4.0 * EPS * np.max(np.abs(want)) * max(1.0, steps)
        err = np.max(np.abs(y - want))
        TALLY.check(err <= tol, f"{kind} {ext}: largest difference {err:.3g} above {tol:.3g}")
        TALLY.check(status == 0, f"{kind} {ext}: status {status}")
    return TALLY.finish()


if __name__ == "__main__":
    sys.exit(main())
