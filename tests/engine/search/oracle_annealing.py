"""The simulated annealing solves a small structure from intensities that
python3-cctbx computes: P -1, a 5.1, b 5.9, c 7.3 A, angles 92, 97, 104; Ba
fixed at the origin, Ti, O1 and O2 at general positions, B 0.5; neutron
|F|^2 by direct summation to d = 1.0 A.  The nine coordinates of Ti, O1 and
O2 are searched in periodic boxes [0, 1] from a random start (R-factor cost,
scale refitted, the 35 lowest-angle reflections in the search, at most
20000 cost evaluations) with each of three fixed seeds.  Each run must leave
every atom within 0.01 of an equivalent (inversion and lattice) of a true
site of its element, the two O matched as a set, and an R(F2) below 2 % over
all reflections, both as the program reports it and as cctbx computes it for
the positions found.

Ba sits on the inversion centre: the program sums half of the centrosymmetric
group and doubles it, so an atom on a centre carries occupancy 1/2 (its site
multiplicity over the general one), as in a PCR file."""
import itertools
import math
import os
import subprocess
import sys

sys.path.insert(0, __file__.rsplit("/", 3)[0] + "/support")
from oracle_util import Tally  # noqa: E402

from cctbx import crystal, miller, xray  # noqa: E402

EIGHT_PI2 = 8.0 * math.pi ** 2
CELL = (5.1, 5.9, 7.3, 92.0, 97.0, 104.0)
TRUE = [("Ba1", "Ba", (0.0, 0.0, 0.0)), ("Ti1", "Ti", (0.31, 0.62, 0.47)),
        ("O1", "O", (0.12, 0.28, 0.71)), ("O2", "O", (0.66, 0.14, 0.23))]
B_ISO, DMIN, NUM_REF = 0.5, 1.0, 35
# T_ini Anneal Accept NumTemps NumThCyc NCyclM NAlgor: at most 60 x 35 x 9
# = 18900 evaluations.
SCHEDULE = "5 0.9 0.001 60 2 35 0"
SEEDS = (55, 66, 99)


def structure(atoms):
    cs = crystal.symmetry(unit_cell=CELL, space_group_symbol="P -1")
    xs = xray.structure(crystal_symmetry=cs)
    for label, el, site in atoms:
        xs.add_scatterer(xray.scatterer(label=label, site=site, u=B_ISO / EIGHT_PI2,
                                        scattering_type=el))
    xs.scattering_type_registry(table="neutron")
    return cs, xs


def intensities(xs, ms):
    fc = ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().data()
    return [abs(complex(v)) ** 2 for v in fc]


def job_text(xs, ms, obs, seed):
    reg = xs.scattering_type_registry()
    species = {}
    lines = ["GROUP -P 1", "CELL " + " ".join(repr(c) for c in CELL), "RAD 1"]
    for _, el, _ in TRUE:
        if el not in species:
            b = reg.gaussian(el).c()  # the neutron length as a constant
            species[el] = len(species) + 1
            lines.append("SPECIES 0 0 0 0 0 0 0 0 %r %r 0 0 0" % (b, b))
    for label, el, site in TRUE:
        # The searched atoms start anywhere; the search draws them anew.
        x = site if label == "Ba1" else (0.5, 0.5, 0.5)
        occ = 0.5 if label == "Ba1" else 1.0
        lines.append("ATOM %r %r %r %r %r 0 0 0 0 0 0 %d" % (x + (B_ISO, occ, species[el])))
    lines.append(f"SCALE 1.0 RMUB 0.0 SEED {seed} START 0 NUMREF {NUM_REF}")
    lines.append("ANNEAL " + SCHEDULE)
    for h, i, d in zip(ms.indices(), obs, ms.d_spacings().data()):
        lines.append("REFL %d %d %d %r %r %r" % (tuple(h) + (i, 0.01 * i + 0.1, 0.5 / d)))
    n = 0
    for atom in (2, 3, 4):
        for slot in (1, 2, 3):
            n += 1
            lines.append(f"SEARCH {n} 0.0 1.0 {atom} {slot} 0.2 1")
    lines.append("END")
    return "\n".join(lines) + "\n"


def site_distance(found, true):
    """Largest coordinate difference to the nearest equivalent of true under
    the inversion and the lattice."""
    best = 1.0
    for sign in (1.0, -1.0):
        d = [abs(((f - sign * t) + 0.5) % 1.0 - 0.5) for f, t in zip(found, true)]
        best = min(best, max(d))
    return best


def main(folder):
    tally = Tally("oracle_annealing")
    cs, xs = structure(TRUE)
    ms = miller.build_set(cs, anomalous_flag=False, d_min=DMIN).sort(by_value="resolution",
                                                                      reverse=False)
    obs = intensities(xs, ms)
    probe = os.path.join(folder, "probe_annealing")
    runs = [subprocess.Popen([probe], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            for _ in SEEDS]
    outs = [p.communicate(job_text(xs, ms, obs, s))[0] for p, s in zip(runs, SEEDS)]
    for seed, p, out in zip(SEEDS, runs, outs):
        lines = out.split("\n")
        atoms = [tuple(float(t) for t in l.split()[1:]) for l in lines if l.startswith("ATOM")]
        vals = {l.split()[0]: float(l.split()[1]) for l in lines
                if l.split() and l.split()[0] in ("RF2", "EVALS")}
        ok = p.returncode == 0 and len(atoms) == 4 and len(vals) == 2
        tally.check(ok, f"seed {seed}: probe output {lines[:6]}")
        if not ok:
            continue
        tally.check(vals["EVALS"] <= 20000, f"seed {seed}: {vals['EVALS']} evaluations")
        tally.check(vals["RF2"] < 2.0, f"seed {seed}: R(F2) {vals['RF2']}")
        tally.check(atoms[0] == (0.0, 0.0, 0.0), f"seed {seed}: Ba moved to {atoms[0]}")
        ti = site_distance(atoms[1], TRUE[1][2])
        tally.check(ti <= 0.01, f"seed {seed}: Ti {atoms[1]} off by {ti:.4f}")
        o = min(max(site_distance(atoms[2], a), site_distance(atoms[3], b))
                for a, b in itertools.permutations([TRUE[2][2], TRUE[3][2]]))
        tally.check(o <= 0.01, f"seed {seed}: O {atoms[2]} {atoms[3]} off by {o:.4f}")
        # R(F2) of the positions found, computed by cctbx with the scale refit.
        _, xs2 = structure([(l, e, s) for (l, e, _), s in zip(TRUE, atoms)])
        calc = intensities(xs2, ms)
        g = sum(obs) / sum(calc)
        r = 100.0 * sum(abs(o_ - g * c) for o_, c in zip(obs, calc)) / sum(obs)
        tally.check(r < 2.0, f"seed {seed}: cctbx R(F2) {r:.3f}")
        print(f"seed {seed}: R(F2) {vals['RF2']:.3f} (cctbx {r:.3f}), {int(vals['EVALS'])} "
              f"evaluations, largest site error {max(ti, o):.4f}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
