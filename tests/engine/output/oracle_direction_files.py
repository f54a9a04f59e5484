"""Checks the size and strain files along directions and their diagrams.

probe_direction_files writes the ".siz" of a monoclinic phase with
isotropic (a negative Gaussian parameter) and quadratic anisotropic size
broadening (Size_Max 760) and the
".str" of a phase with U, X, Xi and the quartic strain form of model 3, both
in a 2theta pattern (lambda 1.54056).  This script checks, with numpy:
- 32851 direction lines after the header, theta varying slowest, and the
  unit vector c = (sin t cos p, sin t sin p, cos t);
- 1/d = 1 along every direction: the file's h, k, l with the reciprocal
  metric inverted from the header cell (the same for h, k, l = M c with the
  header's matrix M);
- every size and strain with its standard deviation, recomputed in double
  precision from the formulas (Thompson-Cox-Hastings width, pseudo-Voigt
  integral breadth, derivatives by central differences), the clamp of the
  size at Size_Max;
- the ".vts" of both diagrams, read with VTK's XML structured-grid reader:
  61 x 61 x 61 points, a "density" array of only 0 and 20, equal voxel for
  voxel to the grid at the end of the ".bin" (VTK's first index fastest, the
  ".bin" grid third index fastest).
Usage: oracle_direction_files.py <folder of the probes>
"""

import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally  # noqa: E402

LAMBDA = 1.54056
SIZE_MAX = 760.0
N = 61
# Size phase: IG, Y and the quadratic form (h^2, k^2, l^2, 2kl, 2hl, 2hk).
IG, SIG_IG, Y, SIG_Y = -0.002, 0.0004, 0.05, 0.01  # a negative IG counts by |IG|
SIZE_P = [0.004, 0.002, 0.003, 0.0005, -0.0004, 0.0003]
SIZE_SIG = [0.001, 0, 0, 0, 0, 0]
# Strain phase: U, X, Xi and the quartic form (h^4, k^4, l^4, h2k2, h2l2, k2l2).
U, SIG_U, X, SIG_X, Z, SIG_Z = 0.001, 0.0002, 0.02, 0.005, 0.3, 0.05
STRAIN_P = [20.0, 12.0, 8.0, 5.0, -3.0, 4.0]
STRAIN_SIG = [0, 2.0, 0, 0, 0, 0]
U_STRAIN = 0.000182037431  # 8 ln2 (180/pi)^2 1.0E-8
U_SIZE = 0.036475625 * LAMBDA


def tch(hg, hl):
    h = (hg**5 + 2.69269 * hg**4 * hl + 2.42843 * hg**3 * hl**2 + 4.47163 * hg**2 * hl**3
         + 0.07842 * hg * hl**4 + hl**5) ** 0.2
    q = hl / h
    return h, np.maximum(1.36603 * q - 0.47719 * q * q + 0.11116 * q**3, 1.0e-6)


def widths(hg, sig_hg, hl, sig_hl):
    """H, eta and their variances (arrays); derivatives by central
    differences.  Every direction here is broadened (hg > 0)."""
    assert np.all(hg > 1e-3)
    h, eta = tch(hg, hl)
    e = 1.0e-6
    hp, ep = tch(hg + e, hl)
    hm, em = tch(hg - e, hl)
    dh_g, de_g = (hp - hm) / (2 * e), (ep - em) / (2 * e)
    hp, ep = tch(hg, hl + e)
    hm, em = tch(hg, hl - e)
    dh_l, de_l = (hp - hm) / (2 * e), (ep - em) / (2 * e)
    return h, eta, (dh_g * sig_hg) ** 2 + (dh_l * sig_hl) ** 2, (de_g * sig_hg) ** 2 + (de_l * sig_hl) ** 2


def divisor(eta):
    return eta / np.pi + (1 - eta) / np.sqrt(np.pi / np.log(2))


def read(path, header):
    lines = open(path).read().splitlines()
    cell = [float(v) for v in lines[4].split()]
    m = np.array([[float(v) for v in lines[header - 6 + i].split()] for i in range(3)])
    rows = np.array([[float(v) for v in line.split()] for line in lines[header:]])
    return lines, cell, m, rows


def reciprocal_metric(cell):
    a, b, c = cell[:3]
    al, be, ga = np.radians(cell[3:])
    g = np.array([[a * a, a * b * np.cos(ga), a * c * np.cos(be)],
                  [a * b * np.cos(ga), b * b, b * c * np.cos(al)],
                  [a * c * np.cos(be), b * c * np.cos(al), c * c]])
    return np.linalg.inv(g)


def check_directions(tally, name, rows, cell, m):
    tally.check(len(rows) == 91 * 361, f"{name}: {len(rows)} direction lines")
    t, p = np.meshgrid(np.arange(91.0), np.arange(361.0), indexing="ij")
    t, p = t.ravel(), p.ravel()
    tally.check(np.array_equal(rows[:, 0], t) and np.array_equal(rows[:, 1], p), f"{name}: theta, phi order")
    c = np.stack([np.sin(np.radians(t)) * np.cos(np.radians(p)),
                  np.sin(np.radians(t)) * np.sin(np.radians(p)), np.cos(np.radians(t))], axis=1)
    tally.check(np.abs(rows[:, 7:10] - c).max() < 1.5e-5, f"{name}: unit vectors")
    gr = reciprocal_metric(cell)
    hkl = rows[:, 4:7]
    inv_d = np.sqrt(np.einsum("ni,ij,nj->n", hkl, gr, hkl))
    tally.check(np.abs(inv_d - 1).max() < 2e-3, f"{name}: 1/d from the file's hkl, worst {np.abs(inv_d - 1).max()}")
    exact = c @ m.T
    inv_d = np.sqrt(np.einsum("ni,ij,nj->n", exact, gr, exact))
    tally.check(np.abs(inv_d - 1).max() < 2e-5, f"{name}: 1/d of M c, worst {np.abs(inv_d - 1).max()}")
    tally.check(np.abs(exact - hkl).max() < 6e-4, f"{name}: hkl = M c")
    return exact


def compare(tally, name, got, want, sig_got, sig_want):
    ok = np.abs(got - want) <= 2e-3 + 5e-4 * np.abs(want)
    ok &= np.abs(sig_got - sig_want) <= 2e-3 + 2e-3 * np.abs(sig_want)
    for n in np.flatnonzero(~ok)[:5]:
        print(name, got[n], want[n], sig_got[n], sig_want[n])
    tally.check(ok.all(), f"{name}: {np.count_nonzero(~ok)} lines differ")


def check_size(tally, rows, hkl):
    w = np.pi / 360 / LAMBDA
    h, k, l = hkl.T
    terms = np.stack([h * h, k * k, l * l, 2 * k * l, 2 * h * l, 2 * h * k])
    f = U_SIZE * np.tensordot(SIZE_P, terms, 1)
    tally.check(np.all(f >= 0), "size: a negative anisotropic term (not covered here)")
    var_hl = SIG_Y**2 + np.sum((U_SIZE * terms * np.array(SIZE_SIG)[:, None]) ** 2, axis=0)
    hg = np.full_like(f, np.sqrt(abs(IG)))
    H, eta, vh, ve = widths(hg, 0.5 * SIG_IG / np.sqrt(abs(IG)), Y + f, np.sqrt(var_hl))
    d = divisor(eta)
    size = d / (w * H)
    sigma = np.sqrt(vh * (d / (w * H * H)) ** 2 + ve * (-0.15140873 / (w * H)) ** 2)
    clamped = size > SIZE_MAX
    size[clamped] = SIZE_MAX
    sigma[clamped] = SIZE_MAX
    tally.check(0 < np.count_nonzero(clamped) < len(size), f"size: {np.count_nonzero(clamped)} directions clamped")
    compare(tally, "size", rows[:, 2], size, rows[:, 3], sigma)


def check_strain(tally, rows, hkl):
    c2 = 1250 * np.pi / 180
    h, k, l = hkl.T
    mono = np.stack([h**4, k**4, l**4, h * h * k * k, h * h * l * l, k * k * l * l])
    d2 = U_STRAIN * np.tensordot(STRAIN_P, mono, 1)
    var_d2 = np.sum((U_STRAIN * mono * np.array(STRAIN_SIG)[:, None]) ** 2, axis=0)
    var_dst = np.where(d2 > 0, 0.25 * var_d2 / np.where(d2 > 0, d2, 1), 0.0)
    dst = np.sqrt(np.abs(d2))
    hl = X + Z * dst
    sig_hl = np.sqrt(SIG_X**2 + d2 * SIG_Z**2 + Z * Z * var_dst)
    zc = 1 - Z
    hg = np.sqrt(np.abs(U + zc * zc * d2))
    sig_hg = 0.5 * np.sqrt(SIG_U**2 + zc * zc * (4 * SIG_Z**2 * d2 * d2 + zc * zc * var_dst)) / hg
    H, eta, vh, ve = widths(hg, sig_hg, hl, sig_hl)
    d = divisor(eta)
    e = c2 * H / d
    sigma = np.sqrt((c2 / d) ** 2 * vh + (c2 * H * -0.15140873 / d**2) ** 2 * ve)
    compare(tally, "strain", rows[:, 2], e, rows[:, 3], sigma)


def check_diagram(tally, base):
    raw = open(base + ".bin", "rb").read()
    grid = np.frombuffer(raw[len(raw) - 4 * N**3:], dtype="<f4").reshape(N, N, N)  # [i][j][k]
    tally.check(set(np.unique(grid)) <= {0.0, 20.0}, f"{base}.bin: values")
    try:
        import vtk
        from vtk.util.numpy_support import vtk_to_numpy
    except ImportError:
        tally.check(False, "VTK for Python (python3-vtk9) is not installed")
        return
    reader = vtk.vtkXMLStructuredGridReader()
    reader.SetFileName(base + ".vts")
    reader.Update()
    out = reader.GetOutput()
    tally.check(tuple(out.GetDimensions()) == (N, N, N), f"{base}.vts: dimensions {out.GetDimensions()}")
    arr = out.GetPointData().GetArray("density")
    if arr is None:
        tally.check(False, f"{base}.vts: no density array")
        return
    dens = vtk_to_numpy(arr)
    tally.check(dens.size == N**3, f"{base}.vts: {dens.size} values")
    tally.check(set(np.unique(dens)) <= {0.0, 20.0}, f"{base}.vts: values only 0 and 20")
    vts = dens.reshape(N, N, N)  # [k][j][i]: i fastest
    tally.check(np.array_equal(vts, grid.transpose(2, 1, 0)), f"{base}: .vts and .bin grids differ")
    tally.check(np.count_nonzero(grid) > 1, f"{base}: a solid of more than the centre")


def main():
    folder = os.path.abspath(sys.argv[1])
    tally = Tally("direction files")
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([os.path.join(folder, "probe_direction_files")], cwd=work, check=True,
                       capture_output=True, text=True)
        _, cell, m, rows = read(os.path.join(work, "job_size_1.siz"), 26)
        hkl = check_directions(tally, "size", rows, cell, m)
        check_size(tally, rows, hkl)
        _, cell, m, rows = read(os.path.join(work, "job_strain_2.str"), 33)
        hkl = check_directions(tally, "strain", rows, cell, m)
        check_strain(tally, rows, hkl)
        check_diagram(tally, os.path.join(work, "job_size_1"))
        check_diagram(tally, os.path.join(work, "job_strain_2"))
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
