"""Spin-density map against a numpy synthesis.

The probe makes the map of a phase of dipole atoms; the oracle reads the
Fourier list "_dens.fou" (h, k, l, |F|, |F|, phase in degrees), spreads each
reflection over the full operator list with F(hR) = F(h) exp(-2 pi i h.t),
keeps the upper half of reciprocal space (the later value winning on a
shared point), folds the indices into the grid and sets
rho = N1 N2 N3 Re(fftn(C) / (N1 N2 N3)) (numpy's forward transform has the
kernel exp(-2 pi i j.k / N)).  The grid read back from "_dens.pgrid" must
equal it; for a P1 phase with one atom the largest density must lie at the
atom's site.  Cases: P1 triclinic, P 21/c monoclinic, C 2/c (centring)."""
import os
import sys

import numpy as np

sys.path.insert(0, __file__.rsplit("/", 3)[0] + "/support")
from oracle_util import Tally, run_probe  # noqa: E402

TALLY = Tally("oracle_spin_density")


def read_grid(path):
    data = open(path, "rb").read()
    hdr = np.frombuffer(data[96:128], "<i4")
    n1, n2, n3 = (int(v) for v in hdr[4:7])
    vals = np.frombuffer(data[152:152 + 4 * n1 * n2 * n3], "<f4")
    return vals.reshape((n3, n2, n1)).transpose(2, 1, 0).astype(np.float64)


def synthesis(fou, ops, vol, shape):
    c = np.zeros(shape, dtype=np.complex128)
    w = 1.0 / vol
    for line in open(fou):
        h = np.array([int(line[0:4]), int(line[4:8]), int(line[8:12])])
        amp = float(line[12:24])
        ph = np.radians(float(line[36:48]))
        f0 = amp * np.exp(1j * ph)
        for rot, t in ops:
            hr = h @ rot
            f = w * f0 * np.exp(-2j * np.pi * float(h @ t))
            if hr[2] < 0 or (hr[2] == 0 and hr[0] < 0) or (hr[2] == 0 and hr[0] == 0 and hr[1] < 0):
                hr = -hr
                f = np.conj(f)
            c[hr[0] % shape[0], hr[1] % shape[1], hr[2] % shape[2]] = f
    n = shape[0] * shape[1] * shape[2]
    return n * np.real(np.fft.fftn(c) / n)


def case(folder, what, hall, cell, atoms):
    code = f"spin{os.getpid()}_{what}"
    args = [hall] + list(cell) + [code]
    for a in atoms:
        args += list(a)
    out = run_probe(folder, "probe_spin_density", args)
    ops, vol = [], None
    for line in out.splitlines():
        w = line.split()
        if w[0] == "OP":
            ops.append((np.array([int(v) for v in w[1:10]]).reshape(3, 3),
                        np.array([float(v) for v in w[10:13]])))
        elif w[0] == "VOL":
            vol = float(w[1])
    fou, grid = code + "_dens.fou", code + "_dens.pgrid"
    try:
        rho = read_grid(grid)
        ref = synthesis(fou, ops, vol, rho.shape)
        scale = np.max(np.abs(ref))
        err = np.max(np.abs(rho - ref))
        TALLY.check(scale > 0 and err <= 2e-3 * scale, f"{what}: max diff {err} of {scale}")
        if len(ops) == 1 and len(atoms) == 1:
            idx = np.unravel_index(np.argmax(rho), rho.shape)
            frac = np.array(idx, dtype=float) / np.array(rho.shape)
            d = frac - np.array(atoms[0][:3])
            d -= np.round(d)
            step = 1.0 / np.array(rho.shape)
            TALLY.check(np.all(np.abs(d) <= step + 1e-9), f"{what}: maximum at {frac}, atom {atoms[0][:3]}")
    finally:
        for f in (fou, grid, "do_fft_Dalverin.inf"):
            if os.path.exists(f):
                os.remove(f)


def main():
    folder = sys.argv[1]
    case(folder, "P1", "P 1", (4.1, 4.6, 5.2, 84, 97, 102), [(0.2, 0.3, 0.4, 1.0)])
    case(folder, "P21c", "-P 2ybc", (4.3, 5.1, 4.8, 90, 104, 90), [(0.21, 0.13, 0.34, 1.0)])
    case(folder, "C2c", "-C 2yc", (5.6, 4.9, 4.4, 90, 98, 90),
         [(0.11, 0.27, 0.19, 1.0), (0.0, 0.6, 0.25, 0.5)])
    return TALLY.finish()


if __name__ == "__main__":
    sys.exit(main())
