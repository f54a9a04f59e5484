"""Crystal structure factors in every setting that cctbx lists: for each of
the 530 Hall symbols one random structure (3 to 6 atoms, on general and
special positions, isotropic and anisotropic, partly occupied) is built by
the probe through the phase-symmetry reading of a PCR file, and the squared
modulus of every reflection up to sin(theta)/lambda 0.5 is compared with
cctbx's direct summation with the same neutron scattering lengths.  The
settings with the inversion off the origin (origin choice 1 and the like)
are the ones where summing half of the operators goes unnoticed
elsewhere."""
import math
import random
import sys

sys.path.insert(0, __file__.rsplit("/", 3)[0] + "/support")
from oracle_util import Tally, run_probe  # noqa: E402

from cctbx import adptbx, crystal, miller, sgtbx, uctbx, xray  # noqa: E402
from cctbx.array_family import flex  # noqa: E402

STOL_MAX = 0.5
TWO_PI2 = 2.0 * math.pi ** 2
EIGHT_PI2 = 8.0 * math.pi ** 2
ELEMENTS = ["Fe", "O", "Mn", "Ni", "Ca", "Ti", "V", "Li"]
REL_TOL = 1.0e-4


def random_cell(rng, info):
    """A cell of the group's metric with edges near 4 to 6 A, small enough
    to keep the reflection lists short."""
    cell = info.any_compatible_unit_cell(volume=100.0)
    p = list(cell.parameters())
    scale = rng.uniform(0.9, 1.15)
    # Stretch the edges the group leaves free, keeping the metric.
    trial = uctbx.unit_cell([p[0] * scale * rng.uniform(0.97, 1.03), p[1] * scale * rng.uniform(0.97, 1.03),
                             p[2] * scale * rng.uniform(0.97, 1.03)] + p[3:])
    if info.group().is_compatible_unit_cell(trial):
        return trial
    trial = uctbx.unit_cell([p[0] * scale, p[1] * scale, p[2] * scale] + p[3:])
    return trial if info.group().is_compatible_unit_cell(trial) else cell


def random_u_star(rng, uc):
    """A positive-definite displacement tensor, as u_star."""
    d = [rng.uniform(0.004, 0.012) for _ in range(3)]
    off = [rng.uniform(-0.3, 0.3) * math.sqrt(d[i] * d[j]) for i, j in ((0, 1), (0, 2), (1, 2))]
    return adptbx.u_cart_as_u_star(uc, (d[0], d[1], d[2], off[0], off[1], off[2]))


def random_structure(rng, info):
    uc = random_cell(rng, info)
    # The group's own info, whose type (which the reflection set asks for)
    # is then worked out once.
    cs = crystal.symmetry(unit_cell=uc, space_group_info=info)
    xs = xray.structure(crystal_symmetry=cs)
    table = info.wyckoff_table()
    natoms = rng.randint(3, 6)
    for i in range(natoms):
        site = [rng.random() for _ in range(3)]
        # About a third of the atoms on a special position.
        if table.size() > 1 and rng.random() < 0.35:
            pos = table.position(rng.randrange(table.size() - 1))
            site = list(pos.special_op() * site)
            site = [x % 1.0 for x in site]
        el = ELEMENTS[i % len(ELEMENTS)]
        occ = 1.0 if rng.random() < 0.5 else rng.uniform(0.4, 1.0)
        if rng.random() < 0.5:
            sc = xray.scatterer(label=f"{el}{i + 1}", site=site, u=rng.uniform(0.2, 1.2) / EIGHT_PI2,
                                occupancy=occ, scattering_type=el)
        else:
            sc = xray.scatterer(label=f"{el}{i + 1}", site=site, u=random_u_star(rng, uc),
                                occupancy=occ, scattering_type=el)
        xs.add_scatterer(sc)
    sst = xs.site_symmetry_table()
    for i, sc in enumerate(xs.scatterers()):
        sc.site = sst.get(i).special_op() * sc.site
        if sc.flags.use_u_aniso():
            sc.u_star = sst.get(i).average_u_star(sc.u_star)
    xs.scattering_type_registry(table="neutron")
    return cs, xs


def job_lines(hall, cs, xs, indices):
    uc = cs.unit_cell()
    order = cs.space_group().order_z()
    reg = xs.scattering_type_registry()
    lines = ["GROUP " + hall, "CELL " + " ".join(repr(c) for c in uc.parameters()), "RAD 1"]
    for i, sc in enumerate(xs.scatterers()):
        b = reg.gaussian(sc.scattering_type).c()
        lines.append("SPECIES " + " ".join(repr(v) for v in [0.0] * 8 + [b, 0.0, 0.0]) + " 0.0 0.0")
        occ_pcr = sc.occupancy * sc.multiplicity() / order
        if sc.flags.use_u_aniso():
            beta, biso = [TWO_PI2 * u for u in sc.u_star], 0.0
        else:
            beta, biso = [0.0] * 6, EIGHT_PI2 * sc.u_iso
        lines.append("ATOM " + " ".join(repr(v) for v in list(sc.site) + [biso, occ_pcr] + beta)
                     + f" {i + 1}")
    for h in indices:
        lines.append("HKL %d %d %d %r" % (h + (uc.d_star_sq(h) / 4.0,)))
    lines.append("END")
    return lines


def main(folder):
    tally = Tally("oracle_strfac_settings")
    rng = random.Random(20261217)
    jobs = []
    # The 530 settings, then two settings of the library's table that cctbx
    # does not list, whose inversion lies at the origin modulo a centring.
    halls = [symbol.hall().strip() for symbol in sgtbx.space_group_symbol_iterator()]
    halls += ["B 2ab 2c -1ac", "C 2bc 2n -1ab"]
    for hall in halls:
        info = sgtbx.space_group_info(symbol="Hall: " + hall)
        cs, xs = random_structure(rng, info)
        ms = miller.build_set(cs, anomalous_flag=False, d_min=1.0 / (2.0 * STOL_MAX))
        ms = ms.select(ms.sin_theta_over_lambda_sq().data() <= STOL_MAX ** 2 * (1 + 1e-9))
        indices = list(ms.indices())
        fc = ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().data()
        order = cs.space_group().order_z()
        reg = xs.scattering_type_registry()
        total = sum(abs(reg.gaussian(sc.scattering_type).c()) * sc.occupancy * sc.multiplicity()
                    for sc in xs.scatterers())
        jobs.append((hall, order, indices, [abs(f) ** 2 for f in fc], total,
                     job_lines(hall, cs, xs, indices)))
    text = "\n".join(line for job in jobs for line in job[5]) + "\n"
    out = run_probe(folder, "probe_strfac", stdin=text).split("\n")
    at = 0
    bad_settings = []
    for hall, order, indices, fsq_ref, total, _ in jobs:
        head = out[at].split()
        at += 1
        if not head or head[0] != "PHASE":
            tally.check(False, f"{hall}: probe says {out[at - 1]}")
            while at < len(out) and out[at] != "DONE":
                at += 1
            at += 1
            continue
        tol = REL_TOL * total * total
        worst = 0.0
        for h, ref in zip(indices, fsq_ref):
            v = out[at].split()
            at += 1
            fsq = float(v[3])
            worst = max(worst, abs(fsq - ref) / tol)
        tally.check(worst <= 1.0, f"{hall}: worst |dF2| {worst:.3g} x tolerance over {len(indices)} reflections")
        if worst > 1.0:
            bad_settings.append(hall)
        assert out[at] == "DONE", out[at]
        at += 1
    print(f"{len(jobs)} settings, {sum(len(j[2]) for j in jobs)} reflections; failing: {bad_settings}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
