"""Writes laue_synthetic.int, the Laue intensity file of the synthetic
refinement test (laue_test.cpp): a two-atom structure in P 1 21/c 1 with
constant scattering factors, every unique reflection between the
sin(theta)/lambda limits observed once as a random equivalent at a random
wavelength, intensity = Scale x F2 (cctbx) x 4 (d/lambda)^2 x exp(-sum c_i
T_i), T_i = cos(i a) - cos(i an) with a = arccos(x) on the wavelength window
and an the same at Lambda_norm, efficiency angle beta 0, Gaussian noise of
sigma = 0.02 I + 0.5 from a fixed seed.  Run with /usr/bin/python3; the
constants must match the test."""
import math
import os

import numpy as np
from cctbx import crystal, miller, xray
from cctbx.eltbx import xray_scattering

CELL = (5.0, 6.0, 7.0, 90.0, 100.0, 90.0)
ATOMS = [("A1", (0.1, 0.2, 0.3), 0.5, 5.0), ("A2", (0.6, 0.35, 0.8), 0.8, 3.0)]
SMIN, SMAX = 0.08, 0.42
LMIN, LMAX, LNORM = 0.8, 3.2, 2.0
SCALE = 2.5
COEF = (0.3, -0.2, 0.1)
SEED = 20261217


def flux(lam):
    mid, width = 0.5 * (LMIN + LMAX), LMAX - LMIN
    a = math.acos(max(-1.0, min(1.0, 2.0 * (lam - mid) / width)))
    an = math.acos(max(-1.0, min(1.0, 2.0 * (LNORM - mid) / width)))
    return math.exp(-sum(c * (math.cos((i + 1) * a) - math.cos((i + 1) * an)) for i, c in enumerate(COEF)))


def main():
    cs = crystal.symmetry(unit_cell=CELL, space_group_symbol="P 1 21/c 1")
    xs = xray.structure(crystal_symmetry=cs)
    registry = {}
    for label, site, b, f in ATOMS:
        xs.add_scatterer(xray.scatterer(label=label, site=site, u=b / (8.0 * math.pi ** 2), scattering_type=label))
        registry[label] = xray_scattering.gaussian(f)
    xs.scattering_type_registry(custom_dict=registry)
    ms = miller.build_set(cs, anomalous_flag=False, d_min=0.5 / SMAX)
    ms = ms.select(ms.sin_theta_over_lambda_sq().data() >= SMIN * SMIN)
    f2 = ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().as_intensity_array()
    rng = np.random.default_rng(SEED)
    sg = cs.space_group()
    lines = ["Synthetic Laue data: P 1 21/c 1, two atoms, Scale 2.5, c1..c3 0.3 -0.2 0.1"]
    for h, i2 in zip(f2.indices(), f2.data()):
        equivalents = [e.h() for e in miller.sym_equiv_indices(sg, h).indices()]
        equivalents += [tuple(-v for v in e) for e in equivalents]
        hh = equivalents[int(rng.integers(len(equivalents)))]
        d = cs.unit_cell().d(h)
        s = 0.5 / d
        lam = float(rng.uniform(LMIN, min(LMAX, 0.95 / s)))
        ical = SCALE * i2 * 4.0 * (d / lam) ** 2 * flux(lam)
        sig = 0.02 * ical + 0.5
        obs = ical + sig * float(rng.normal())
        lines.append("%4d%4d%4d %12.4f %10.4f  0.0 %9.5f  0.0  0.0 %9.5f  0.0  0.0" % (hh + (obs, sig, d, lam)))
    lines.append("   0   0   0")
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "laue_synthetic.int")
    with open(out, "w") as fh:
        fh.write("\n".join(lines) + "\n")
    print(len(lines) - 2, "observations written to", out)


if __name__ == "__main__":
    main()
