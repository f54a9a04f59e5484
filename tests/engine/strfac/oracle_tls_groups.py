"""Compares the TLS rigid-body code with mmtbx and cctbx.

- The U of points (Cartesian, from the centre) from T, L (degrees squared
  for mmtbx, radians squared for the probe) and S (off-diagonal; degree
  Angstrom for mmtbx) equals mmtbx.tls.tools.u_cart_from_tls; adding a
  multiple of the identity to S changes nothing.
- F2 of a phase with free anisotropic atoms and a TLS group (S with a zero
  diagonal) in P 1 21 1 and P -1 equals the mean of |F(h)|^2 and |F(-h)|^2
  of a cctbx direct summation over the same positions, with the mmtbx U of
  the group atoms converted to U* by adptbx and the same Gaussians, f', f''.
Usage: oracle_tls_groups.py <folder of the probes>
"""

import math
import os
import random
import sys

import numpy as np
from cctbx import adptbx, crystal, miller, xray
from cctbx.array_family import flex
from cctbx.eltbx import xray_scattering
from mmtbx.tls import tools

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, numbers_text, run_probe  # noqa: E402

DEG = math.pi / 180.0


def numbers(text):
    return [[float(x) for x in line.split()] for line in text.strip().split("\n") if line.strip()]


def random_tls(rng, zero_diagonal):
    t = float32_list([rng.uniform(0.005, 0.03) for _ in range(3)] +
                     [rng.uniform(-0.004, 0.004) for _ in range(3)])
    l_deg = [rng.uniform(1, 12) for _ in range(3)] + [rng.uniform(-2, 2) for _ in range(3)]
    l_rad = float32_list([v * DEG * DEG for v in l_deg])
    s_deg = [rng.uniform(-0.1, 0.1) for _ in range(9)]
    if zero_diagonal:
        s_deg[0] = s_deg[4] = s_deg[8] = 0.0
    s_rad = float32_list([v * DEG for v in s_deg])
    # The degree values mmtbx sees, from the rounded radian values.
    l_deg = [v / (DEG * DEG) for v in l_rad]
    s_deg = [v / DEG for v in s_rad]
    return t, l_rad, s_rad, l_deg, s_deg


def check_u(folder, tally, rng):
    for case in range(10):
        t, l_rad, s_rad, l_deg, s_deg = random_tls(rng, zero_diagonal=True)
        points = [float32_list([rng.uniform(-4, 4) for _ in range(3)]) for _ in range(6)]
        origin = (0.3, -0.2, 0.7)
        sites = flex.vec3_double([tuple(p[i] + origin[i] for i in range(3)) for p in points])
        want = tools.u_cart_from_tls(sites, [flex.bool(len(points), True)],
                                     [tools.tlso(t=t, l=l_deg, s=s_deg, origin=origin)])
        for shift in (0.0, 0.05):
            s_shifted = list(s_rad)
            for k in (0, 4, 8):
                s_shifted[k] += shift
            stdin = numbers_text(t + l_rad + s_shifted) + "\n%d\n" % len(points)
            stdin += "".join(numbers_text(p) + "\n" for p in points)
            got = numbers(run_probe(folder, "probe_tls_groups", ["u"], stdin))
            for i, row in enumerate(got):
                for k in range(6):
                    tally.check(abs(row[k] - want[i][k]) <= 1e-7 + 1e-6 * abs(want[i][k]),
                                "U case %d shift %g point %d k %d: %r vs %r"
                                % (case, shift, i, k, row[k], want[i][k]))


def check_sf(folder, tally, rng):
    for case in range(8):
        hall, symbol = (("P 2yb", "P 1 21 1"), ("-P 1", "P -1"))[case % 2]
        cell = float32_list([rng.uniform(6, 11), rng.uniform(6, 11), rng.uniform(6, 11),
                             90.0 if case % 2 == 0 else rng.uniform(75, 105),
                             rng.uniform(92, 112),
                             90.0 if case % 2 == 0 else rng.uniform(75, 105)])
        cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
        uc = cs.unit_cell()
        species, custom = [], {}
        for k in range(2):
            a = float32_list([rng.uniform(0.5, 6) for _ in range(4)])
            b = float32_list([rng.uniform(0.2, 40) for _ in range(4)])
            c, fp, fdp = float32_list([rng.uniform(0, 2), rng.uniform(-1, 1), rng.uniform(0, 3)])
            custom["Q%d" % (k + 1)] = xray_scattering.gaussian(a, b, c)
            species.append(([v for pair in zip(a, b) for v in pair] + [c, fp, fdp], fp, fdp))
        scatterers = flex.xray_scatterer()
        free_rows = []
        for j in range(3):
            sp = rng.randint(1, 2)
            site = float32_list([rng.uniform(0, 1) for _ in range(3)])
            m = np.array([[rng.uniform(-0.1, 0.1) for _ in range(3)] for _ in range(3)])
            ustar = adptbx.u_cart_as_u_star(uc, tuple(np.ravel((m @ m.T + 0.005 * np.eye(3))[
                [0, 1, 2, 0, 0, 1], [0, 1, 2, 1, 2, 2]])))
            ustar = cs.space_group().average_u_star(ustar)
            beta = float32_list([2 * math.pi ** 2 * u for u in ustar])
            occ = float32_list([rng.uniform(0.3, 1.0)])[0]
            free_rows.append([sp] + site + beta + [occ])
            scatterers.append(xray.scatterer(
                label="F%d" % j, site=site, u=tuple(b / (2 * math.pi ** 2) for b in beta),
                occupancy=occ, scattering_type="Q%d" % sp, fp=species[sp - 1][1],
                fdp=species[sp - 1][2]))
        t, l_rad, s_rad, l_deg, s_deg = random_tls(rng, zero_diagonal=True)
        group = float32_list([rng.uniform(0, 1) for _ in range(3)] +
                             [rng.uniform(0, 3), rng.uniform(-3, 3), rng.uniform(-3, 3)])
        members = [[rng.randint(1, 2)] + float32_list([rng.uniform(-2, 2) for _ in range(3)])
                   for _ in range(4)]
        hkl = []
        while len(hkl) < 14:
            h = (rng.randint(-4, 4), rng.randint(-4, 4), rng.randint(-4, 4))
            if h != (0, 0, 0) and not cs.space_group().is_sys_absent(h):
                hkl.append(h)
        stdin = hall + "\n" + numbers_text(cell) + "\n2\n"
        stdin += "".join(numbers_text(s[0]) + "\n" for s in species)
        stdin += "%d\n" % len(free_rows)
        stdin += "".join("%d %s\n" % (r[0], numbers_text(r[1:])) for r in free_rows)
        stdin += numbers_text(group) + "\n" + numbers_text(t + l_rad + s_rad) + "\n"
        stdin += "%d\n" % len(members)
        stdin += "".join("%d %s\n" % (m[0], numbers_text(m[1:])) for m in members)
        stdin += "%d\n" % len(hkl) + "".join("%d %d %d\n" % h for h in hkl)
        out = numbers(run_probe(folder, "probe_tls_groups", ["sf"], stdin))
        positions, got = out[:len(members)], [r[0] for r in out[len(members):]]
        # The group has no centre of mass: r runs from the group origin.
        sites_cart = flex.vec3_double([uc.orthogonalize(tuple(p)) for p in positions])
        origin = uc.orthogonalize(tuple(group[:3]))
        ucart = tools.u_cart_from_tls(sites_cart, [flex.bool(len(members), True)],
                                      [tools.tlso(t=t, l=l_deg, s=s_deg, origin=origin)])
        for k, (m, p) in enumerate(zip(members, positions)):
            scatterers.append(xray.scatterer(
                label="G%d" % k, site=tuple(p), u=adptbx.u_cart_as_u_star(uc, ucart[k]),
                occupancy=1.0, scattering_type="Q%d" % m[0], fp=species[m[0] - 1][1],
                fdp=species[m[0] - 1][2]))
        xs = xray.structure(crystal_symmetry=cs, scatterers=scatterers)
        xs.scattering_type_registry(custom_dict=custom)
        ms = miller.set(cs, flex.miller_index(hkl + [tuple(-x for x in h) for h in hkl]),
                        anomalous_flag=True)
        f = list(ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().data())
        n = len(hkl)
        for i in range(n):
            want = (abs(f[i]) ** 2 + abs(f[i + n]) ** 2) / 2
            tally.check(abs(got[i] - want) <= 2e-4 * max(1.0, want),
                        "F2 case %d %s h %s: %g vs %g" % (case, symbol, hkl[i], got[i], want))


def main():
    folder = sys.argv[1]
    rng = random.Random(64)
    tally = Tally("oracle_tls_groups")
    check_u(folder, tally, rng)
    check_sf(folder, tally, rng)
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
