"""Fast squared structure factors of the global searches against cctbx: for
P-1, P2_1/c, Pna2_1 with f' and f'', R-3 on hexagonal axes, P4/n and Fd-3m
with origin choice 1 (inversion off the origin) and anisotropic atoms, the probe's F2 (built through the atom-by-reflection table) of every
reflection down to d = 0.9 A is compared with cctbx's direct |F|^2: the
Friedel mean, or |F(h)|^2 itself for |Irf| 4 with |iPow| below 2.  A
large P2_1/c cell takes a fixed sample of high-index reflections instead
(indices up to 45, atoms near the cell corners): phase angles of hundreds of
radians, which the single-precision sum must still get right."""
import random
import math
import sys

sys.path.insert(0, __file__.rsplit("/", 3)[0] + "/support")
from oracle_util import Tally, run_probe  # noqa: E402

from cctbx import crystal, miller, sgtbx, xray  # noqa: E402
from cctbx.array_family import flex  # noqa: E402

D_MIN = 0.9
TWO_PI2 = 2.0 * math.pi ** 2
EIGHT_PI2 = 8.0 * math.pi ** 2

# (symbol, cell, radiation, irf, ipow, atoms); atom = (label, element, site,
# B or None, u_star or None, occupancy, f', f'').
CASES = [
    ("P -1", (5.1, 6.2, 7.3, 80.0, 95.0, 105.0), "xray", 4, 2, [
        ("Fe1", "Fe", (0.11, 0.23, 0.31), 0.6, None, 1.0, -1.1, 3.2),
        ("O1", "O", (0.37, 0.12, 0.74), None, (0.004, 0.003, 0.002, 0.0005, -0.0003, 0.0004), 1.0, 0.0, 0.0),
        ("Si1", "Si", (0.0, 0.0, 0.0), 0.4, None, 0.8, 0.2, 0.3),
    ]),
    ("P 1 21/c 1", (5.5, 7.1, 8.2, 90.0, 105.0, 90.0), "neutron", 4, 2, [
        ("Mn1", "Mn", (0.21, 0.13, 0.42), 0.5, None, 1.0, 0.0, 0.0),
        ("O1", "O", (0.61, 0.27, 0.08), None, (0.005, 0.004, 0.003, 0.0008, 0.0006, -0.0005), 1.0, 0.0, 0.0),
    ]),
    ("P n a 21", (7.4, 9.1, 5.3, 90.0, 90.0, 90.0), "xray", 4, 0, [
        ("Ga1", "Ga", (0.12, 0.31, 0.05), 0.5, None, 1.0, -1.3, 0.8),
        ("As1", "As", (0.37, 0.08, 0.41), None, (0.004, 0.003, 0.006, 0.0004, -0.0002, 0.0003), 1.0, -2.1, 1.4),
        ("O1", "O", (0.21, 0.44, 0.73), 0.9, None, 0.9, 0.01, 0.02),
    ]),
    ("P n a 21", (7.4, 9.1, 5.3, 90.0, 90.0, 90.0), "xray", 4, 2, [
        ("Ga1", "Ga", (0.12, 0.31, 0.05), 0.5, None, 1.0, -1.3, 0.8),
        ("As1", "As", (0.37, 0.08, 0.41), None, (0.004, 0.003, 0.006, 0.0004, -0.0002, 0.0003), 1.0, -2.1, 1.4),
    ]),
    ("R -3 :H", (4.9, 4.9, 14.0, 90.0, 90.0, 120.0), "neutron", 4, 2, [
        ("Bi1", "Bi", (0.0, 0.0, 0.4), None, (0.006, 0.006, 0.0008, 0.003, 0.0, 0.0), 1.0, 0.0, 0.0),
        ("Te1", "Te", (0.1, 0.2, 0.07), None, (0.005, 0.004, 0.0007, 0.001, 0.0002, -0.0001), 1.0, 0.0, 0.0),
    ]),
    # Inversion off the origin: the inversion partners are summed as
    # operators of their own.
    ("P 4/n :1", (6.3, 6.3, 5.1, 90.0, 90.0, 90.0), "xray", 4, 2, [
        ("Fe1", "Fe", (0.13, 0.29, 0.37), 0.6, None, 1.0, -1.1, 3.2),
        ("O1", "O", (0.41, 0.07, 0.82), None, (0.004, 0.003, 0.006, 0.0005, -0.0003, 0.0004), 1.0, 0.0, 0.0),
        ("Ca1", "Ca", (0.0, 0.5, 0.21), 0.5, None, 1.0, 0.2, 0.3),
    ]),
    ("F d -3 m :1", (8.4, 8.4, 8.4, 90.0, 90.0, 90.0), "neutron", 4, 2, [
        ("Mg1", "Mg", (0.0, 0.0, 0.0), 0.5, None, 1.0, 0.0, 0.0),
        ("Al1", "Al", (0.625, 0.625, 0.625), 0.4, None, 1.0, 0.0, 0.0),
        ("O1", "O", (0.387, 0.387, 0.387), None, (0.003, 0.003, 0.003, 0.0004, 0.0004, 0.0004), 1.0, 0.0, 0.0),
    ]),
    ("P 1 21/c 1", (38.0, 41.0, 45.0, 90.0, 97.0, 90.0), "neutron", 4, 2, [
        # Sites that a single-precision real holds exactly (n / 4096).
        ("Ni1", "Ni", (3841 / 4096, 3327 / 4096, 3949 / 4096), 0.05, None, 1.0, 0.0, 0.0),
        ("O1", "O", (128 / 4096, 3981 / 4096, 1790 / 4096), None, (2e-6, 1.5e-6, 1e-6, 2e-7, -1e-7, 1e-7), 1.0, 0.0, 0.0),
    ], 400),
]


def build(symbol, cell, radiation, atoms):
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
    xs = xray.structure(crystal_symmetry=cs)
    for label, el, site, b, useed, occ, fp, fdp in atoms:
        u = b / EIGHT_PI2 if useed is None else useed
        xs.add_scatterer(xray.scatterer(label=label, site=site, u=u, occupancy=occ,
                                        scattering_type=el, fp=fp, fdp=fdp))
    sst = xs.site_symmetry_table()
    for i, sc in enumerate(xs.scatterers()):
        if sc.flags.use_u_aniso():
            sc.u_star = sst.get(i).average_u_star(sc.u_star)
    xs.scattering_type_registry(table="neutron" if radiation == "neutron" else "it1992")
    return cs, xs


def allowed(h, ltr):
    return all(abs(v - round(v)) < 1e-6 for v in
               (h[0] * t[0] + h[1] * t[1] + h[2] * t[2] for t in ltr))


def main(folder):
    tally = Tally("oracle_fastsf")
    for symbol, cell, radiation, irf, ipow, atoms, *sample in CASES:
        cs, xs = build(symbol, cell, radiation, atoms)
        sg, uc = cs.space_group(), cs.unit_cell()
        order = sg.order_z()
        ltr = [tuple(float(x) for x in t.as_double()) for t in sg.ltr()]
        g = uc.reciprocal_metrical_matrix()  # a*a*, b*b*, c*c*, a*b*, a*c*, b*c*
        metric = (g[0], g[1], g[2], 2 * g[5], 2 * g[4], 2 * g[3])
        reg = xs.scattering_type_registry()
        # The Hall symbol of the setting as the settings table writes it.
        hall = sgtbx.space_group_symbols(symbol).hall().strip()
        lines = ["GROUP " + hall, "CELL " + " ".join(repr(c) for c in cell),
                 "RAD " + ("1" if radiation == "neutron" else "0"), f"IRF {irf} {ipow}",
                 "METRIC " + " ".join(repr(v) for v in metric)]
        gaussians = []
        for i, sc in enumerate(xs.scatterers()):
            gs = reg.gaussian(sc.scattering_type)
            a, b = list(gs.array_of_a()), list(gs.array_of_b())
            a += [0.0] * (4 - len(a))
            b += [0.0] * (4 - len(b))
            coef = [v for j in range(4) for v in (a[j], b[j])] + [gs.c(), 0.0, 0.0]
            lines.append("SPECIES " + " ".join(repr(v) for v in coef) + f" {sc.fp!r} {sc.fdp!r}")
            gaussians.append(gs)
            occ = sc.occupancy * sc.multiplicity() / order
            if sc.flags.use_u_aniso():
                beta, biso = [TWO_PI2 * u for u in sc.u_star], 0.0
            else:
                beta, biso = [0.0] * 6, EIGHT_PI2 * sc.u_iso
            lines.append("ATOM " + " ".join(repr(v) for v in list(sc.site) + [biso, occ] + beta)
                         + f" {i + 1}")
        hmax = [int(cell[i] / D_MIN) + 1 for i in range(3)]
        if sample:
            rng, indices = random.Random(75), []
            while len(indices) < sample[0]:
                h = tuple(rng.choice((-1, 1)) * rng.randint(20, 45) for _ in range(3))
                if uc.d(h) >= D_MIN and allowed(h, ltr):
                    indices.append(h)
        else:
            indices = [(h, k, l) for h in range(-hmax[0], hmax[0] + 1)
                       for k in range(-hmax[1], hmax[1] + 1) for l in range(-hmax[2], hmax[2] + 1)
                       if (h, k, l) != (0, 0, 0) and uc.d((h, k, l)) >= D_MIN and allowed((h, k, l), ltr)]
        lines += ["HKL %d %d %d" % h for h in indices] + ["END"]
        out = run_probe(folder, "probe_fastsf", stdin="\n".join(lines) + "\n").split("\n")
        tally.check(out[0].startswith("PHASE"), f"{symbol}: probe says {out[0]}")
        if not out[0].startswith("PHASE"):
            continue
        both = flex.miller_index(indices + [(-h, -k, -l) for h, k, l in indices])
        ms = miller.set(cs, both, anomalous_flag=True)
        fc = ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().data()
        n = len(indices)
        worst = 0.0
        for i, h in enumerate(indices):
            v = out[1 + i].split()
            tally.check(tuple(int(t) for t in v[:3]) == h, f"{symbol}: order {v[:3]} {h}")
            f2 = float(v[3])
            fp_, fm_ = abs(complex(fc[i])) ** 2, abs(complex(fc[n + i])) ** 2
            ref = fp_ if abs(irf) == 4 and abs(ipow) < 2 else 0.5 * (fp_ + fm_)
            stol2 = uc.d_star_sq(h) / 4.0
            sumf = sum(abs(complex(gs.at_stol_sq(stol2) + sc.fp, sc.fdp))
                       for gs, sc in zip(gaussians, xs.scatterers())) * order
            # 2e-5 relative to the largest F2 the atoms can give at this angle.
            tol = 2e-5 * sumf * sumf
            worst = max(worst, abs(f2 - ref) / tol)
            tally.check(abs(f2 - ref) <= tol, f"{symbol} {h}: F2 {f2} cctbx {ref}")
        if ipow == 0:
            # The anomalous case must really tell h from -h.
            tally.check(any(abs(abs(complex(fc[i])) - abs(complex(fc[n + i]))) > 0.5
                            for i in range(n)), f"{symbol}: no Friedel difference")
        print(f"{symbol:12s} irf {irf} ipow {ipow} reflections {n:5d} worst |dF2|/tol {worst:.3f}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
