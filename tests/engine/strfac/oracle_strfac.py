"""Crystal structure factors against cctbx: for a table of space groups
(triclinic to cubic, centric and acentric, centred lattices, hexagonal and
rhombohedral axes, atoms on special positions, anisotropic atoms, X-ray
coefficients with f' and f'', neutron lengths) the probe's Fsq, ASFA, BSFA
and PHASEN of every reflection down to d = 0.8 A that the lattice centring
does not extinguish are compared with cctbx's direct summation."""
import cmath
import math
import sys

sys.path.insert(0, __file__.rsplit("/", 3)[0] + "/support")
from oracle_util import Tally, run_probe  # noqa: E402

from cctbx import crystal, miller, xray  # noqa: E402
from cctbx.array_family import flex  # noqa: E402

D_MIN = 0.8
TWO_PI2 = 2.0 * math.pi ** 2
EIGHT_PI2 = 8.0 * math.pi ** 2

# (symbol, cell, radiation, atoms); an atom is (label, element, site,
# B or None, u_star seed or None, occupancy, f', f'').
CASES = [
    ("P -1", (5.1, 6.2, 7.3, 80.0, 95.0, 105.0), "xray", [
        ("Fe1", "Fe", (0.11, 0.23, 0.31), 0.6, None, 1.0, -1.1, 3.2),
        ("O1", "O", (0.37, 0.12, 0.74), None, (0.004, 0.003, 0.002, 0.0005, -0.0003, 0.0004), 1.0, 0.0, 0.0),
        ("Si1", "Si", (0.0, 0.0, 0.0), 0.4, None, 0.8, 0.2, 0.3),
    ]),
    ("P 1 21/c 1", (5.5, 7.1, 8.2, 90.0, 105.0, 90.0), "neutron", [
        ("Mn1", "Mn", (0.21, 0.13, 0.42), 0.5, None, 1.0, 0.0, 0.0),
        ("O1", "O", (0.61, 0.27, 0.08), None, (0.005, 0.004, 0.003, 0.0008, 0.0006, -0.0005), 1.0, 0.0, 0.0),
        ("Ni1", "Ni", (0.0, 0.0, 0.0), None, (0.004, 0.005, 0.002, 0.0004, 0.0003, 0.0002), 0.9, 0.0, 0.0),
    ]),
    ("P n m a", (5.6, 7.7, 5.4, 90.0, 90.0, 90.0), "neutron", [
        ("Ca1", "Ca", (0.03, 0.25, 0.99), None, (0.006, 0.004, 0.005, 0.0009, 0.0007, 0.0006), 1.0, 0.0, 0.0),
        ("Ti1", "Ti", (0.0, 0.0, 0.5), 0.3, None, 1.0, 0.0, 0.0),
        ("O1", "O", (0.29, 0.04, 0.71), None, (0.007, 0.005, 0.006, 0.001, -0.0008, 0.0004), 1.0, 0.0, 0.0),
    ]),
    ("P 63/m m c", (3.2, 3.2, 5.2, 90.0, 90.0, 120.0), "xray", [
        ("Mg1", "Mg", (1.0 / 3.0, 2.0 / 3.0, 0.25), None, (0.01, 0.01, 0.004, 0.005, 0.0, 0.0), 1.0, 0.1, 0.2),
        ("B1", "B", (0.0, 0.0, 0.0), None, (0.012, 0.012, 0.006, 0.006, 0.0, 0.0), 1.0, 0.0, 0.0),
        ("C1", "C", (0.0, 0.0, 0.18), 0.7, None, 0.5, 0.0, 0.0),
    ]),
    ("F d d 2", (8.0, 10.0, 6.0, 90.0, 90.0, 90.0), "xray", [
        ("Cu1", "Cu", (0.0, 0.0, 0.1), None, (0.003, 0.002, 0.005, 0.0, 0.0, 0.0), 1.0, -2.0, 0.6),
        ("S1", "S", (0.13, 0.07, 0.42), 0.5, None, 1.0, 0.3, 0.55),
        ("O1", "O", (0.21, 0.17, 0.73), None, (0.004, 0.003, 0.006, 0.0005, 0.0004, -0.0003), 1.0, 0.05, 0.03),
    ]),
    ("I 41/a m d", (6.6, 6.6, 6.0, 90.0, 90.0, 90.0), "xray", [
        ("Zr1", "Zr", (0.0, 0.75, 0.125), None, (0.004, 0.004, 0.006, 0.0, 0.0, 0.0), 1.0, -0.5, 0.7),
        ("O1", "O", (0.0, 0.07, 0.2), None, (0.006, 0.005, 0.004, 0.0, 0.0, 0.0008), 1.0, 0.0, 0.0),
    ]),
    ("R -3 m :H", (4.9, 4.9, 14.0, 90.0, 90.0, 120.0), "neutron", [
        ("Bi1", "Bi", (0.0, 0.0, 0.4), None, (0.006, 0.006, 0.0008, 0.003, 0.0, 0.0), 1.0, 0.0, 0.0),
        ("Te1", "Te", (0.0, 0.0, 0.0), 0.6, None, 1.0, 0.0, 0.0),
        ("Se1", "Se", (0.5, 0.0, 0.0), 0.5, None, 0.7, 0.0, 0.0),
    ]),
    ("F m -3 m", (5.64, 5.64, 5.64, 90.0, 90.0, 90.0), "xray", [
        ("Na1", "Na", (0.0, 0.0, 0.0), 1.2, None, 1.0, 0.0, 0.0),
        ("Cl1", "Cl", (0.5, 0.5, 0.5), 1.0, None, 1.0, 0.15, 0.3),
        ("F1", "F", (0.25, 0.25, 0.25), 0.8, None, 0.5, 0.0, 0.0),
        ("O1", "O", (0.11, 0.11, 0.11), None, (0.005, 0.005, 0.005, 0.001, 0.001, 0.001), 0.3, 0.0, 0.0),
    ]),
    ("F m -3 m", (5.64, 5.64, 5.64, 90.0, 90.0, 90.0), "neutron", [
        ("Na1", "Na", (0.0, 0.0, 0.0), 1.2, None, 1.0, 0.0, 0.0),
        ("Cl1", "Cl", (0.5, 0.5, 0.5), 1.0, None, 1.0, 0.0, 0.0),
        ("O1", "O", (0.11, 0.11, 0.11), None, (0.005, 0.005, 0.005, 0.001, 0.001, 0.001), 0.3, 0.0, 0.0),
    ]),
    ("I a -3 d", (11.5, 11.5, 11.5, 90.0, 90.0, 90.0), "xray", [
        ("Al1", "Al", (0.0, 0.0, 0.0), 0.4, None, 1.0, 0.0, 0.1),
        ("Ca1", "Ca", (0.125, 0.0, 0.25), None, (0.002, 0.003, 0.003, 0.0, 0.0, 0.0005), 1.0, 0.2, 0.4),
        ("Si1", "Si", (0.375, 0.0, 0.25), 0.3, None, 1.0, 0.1, 0.15),
        ("O1", "O", (0.04, 0.05, 0.65), None, (0.003, 0.0025, 0.0028, 0.0003, -0.0002, 0.0001), 1.0, 0.0, 0.0),
    ]),
]


def build(symbol, cell, radiation, atoms):
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
    xs = xray.structure(crystal_symmetry=cs)
    for label, el, site, b, useed, occ, fp, fdp in atoms:
        if useed is None:
            sc = xray.scatterer(label=label, site=site, u=b / EIGHT_PI2, occupancy=occ,
                                scattering_type=el, fp=fp, fdp=fdp)
        else:
            sc = xray.scatterer(label=label, site=site, u=useed, occupancy=occ,
                                scattering_type=el, fp=fp, fdp=fdp)
        xs.add_scatterer(sc)
    sst = xs.site_symmetry_table()
    for i, sc in enumerate(xs.scatterers()):
        if sc.flags.use_u_aniso():
            sc.u_star = sst.get(i).average_u_star(sc.u_star)
    xs.scattering_type_registry(table="neutron" if radiation == "neutron" else "it1992")
    return cs, xs


def lattice_allowed(h, ltr):
    for t in ltr:
        v = h[0] * t[0] + h[1] * t[1] + h[2] * t[2]
        if abs(v - round(v)) > 1e-6:
            return False
    return True


def main(folder):
    tally = Tally("oracle_strfac")
    for symbol, cell, radiation, atoms in CASES:
        cs, xs = build(symbol, cell, radiation, atoms)
        sg = cs.space_group()
        uc = cs.unit_cell()
        order = sg.order_z()
        ltr = [tuple(float(x) for x in t.as_double()) for t in sg.ltr()]
        reg = xs.scattering_type_registry()
        types = []
        lines = ["GROUP " + sg.type().hall_symbol(), "CELL " + " ".join(repr(c) for c in cell),
                 "RAD " + ("1" if radiation == "neutron" else "0")]
        for i, sc in enumerate(xs.scatterers()):
            g = reg.gaussian(sc.scattering_type)
            a, b = list(g.array_of_a()), list(g.array_of_b())
            a += [0.0] * (4 - len(a))
            b += [0.0] * (4 - len(b))
            coef = []
            for j in range(4):
                coef += [a[j], b[j]]
            coef += [g.c(), 0.0, 0.0]
            lines.append("SPECIES " + " ".join(repr(v) for v in coef) + f" {sc.fp!r} {sc.fdp!r}")
            types.append(g)
            site_mult = sc.multiplicity()
            occ_pcr = sc.occupancy * site_mult / order
            if sc.flags.use_u_aniso():
                beta = [TWO_PI2 * u for u in sc.u_star]
                biso = 0.0
            else:
                beta = [0.0] * 6
                biso = EIGHT_PI2 * sc.u_iso
            x, y, z = sc.site
            lines.append("ATOM " + " ".join(repr(v) for v in [x, y, z, biso, occ_pcr] + beta)
                         + f" {i + 1}")
        hmax = [int(cell[i] / D_MIN) + 1 for i in range(3)]
        indices = []
        for h in range(-hmax[0], hmax[0] + 1):
            for k in range(-hmax[1], hmax[1] + 1):
                for l in range(-hmax[2], hmax[2] + 1):
                    if (h, k, l) == (0, 0, 0):
                        continue
                    if uc.d((h, k, l)) < D_MIN or not lattice_allowed((h, k, l), ltr):
                        continue
                    # One of each Friedel pair; the other is computed too.
                    if (h, k, l) < (-h, -k, -l):
                        continue
                    indices.append((h, k, l))
        for h in indices:
            lines.append("HKL %d %d %d %r" % (h + (uc.d_star_sq(h) / 4.0,)))
        lines.append("END")
        out = run_probe(folder, "probe_strfac", stdin="\n".join(lines) + "\n").split("\n")
        head = out[0].split()
        tally.check(head[0] == "PHASE", f"{symbol}: probe says {out[0]}")
        if head[0] != "PHASE":
            continue
        both = flex.miller_index(indices + [(-h, -k, -l) for h, k, l in indices])
        ms = miller.set(cs, both, anomalous_flag=True)
        fc = ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().data()
        n = len(indices)
        worst = 0.0
        for i, h in enumerate(indices):
            v = out[1 + i].split()
            fsq, a, b, phase = (float(t) for t in v[3:7])
            fp_, fm_ = complex(fc[i]), complex(fc[n + i])
            stol2 = uc.d_star_sq(h) / 4.0
            sumf = sum(abs(complex(g.at_stol_sq(stol2) + sc.fp, sc.fdp))
                       for g, sc in zip(types, xs.scatterers()))
            tol = 2e-5 * sumf * order
            ref_fsq = 0.5 * (abs(fp_) ** 2 + abs(fm_) ** 2)
            tol_fsq = 2.0 * max(abs(fp_), abs(fm_)) * tol + tol * tol
            err = max(abs(a - fp_.real), abs(b - fp_.imag)) / tol
            worst = max(worst, err)
            tally.check(err <= 1.0, f"{symbol} {radiation} {h}: F {a}+{b}i cctbx {fp_}")
            tally.check(abs(fsq - ref_fsq) <= tol_fsq,
                        f"{symbol} {radiation} {h}: Fsq {fsq} cctbx {ref_fsq}")
            if abs(fp_) > 50 * tol:
                ref_phase = cmath.phase(fp_) % (2 * math.pi)
                dphi = abs((phase - ref_phase + math.pi) % (2 * math.pi) - math.pi)
                tally.check(dphi < 1e-3 or abs(dphi - 2 * math.pi) < 1e-3,
                            f"{symbol} {h}: phase {phase} cctbx {ref_phase}")
        print(f"{symbol:12s} {radiation:8s} order {order:3d} reflections {n:5d} "
              f"worst |dF|/tol {worst:.3f}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
