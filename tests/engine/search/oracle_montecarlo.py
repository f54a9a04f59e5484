"""The final RF2 of the random search against cctbx: a P2_1/c structure of
two atoms whose observed intensities come from cctbx (with some weak
reflections below the threshold), three coordinates searched; for the
configuration the search leaves, cctbx's direct |F|^2 with the same grouping
of the reflections below RMub x sigma and the same scale refit must give the
RF2 the search prints, to 0.01."""
import math
import sys

sys.path.insert(0, __file__.rsplit("/", 3)[0] + "/support")
from oracle_util import Tally, run_probe  # noqa: E402

from cctbx import crystal, miller, xray  # noqa: E402
from cctbx.array_family import flex  # noqa: E402

EIGHT_PI2 = 8.0 * math.pi ** 2
SYMBOL, CELL = "P 1 21/c 1", (5.5, 7.1, 8.2, 90.0, 105.0, 90.0)
TRUE = [("Mn1", "Mn", (0.21, 0.13, 0.42), 0.5), ("O1", "O", (0.61, 0.27, 0.08), 0.7)]
RMUB, SCALE = 2.0, 0.01


def structure(atoms):
    cs = crystal.symmetry(unit_cell=CELL, space_group_symbol=SYMBOL)
    xs = xray.structure(crystal_symmetry=cs)
    for label, el, site, b in atoms:
        xs.add_scatterer(xray.scatterer(label=label, site=site, u=b / EIGHT_PI2, scattering_type=el))
    xs.scattering_type_registry(table="neutron")
    return cs, xs


def f2(xs, indices):
    ms = miller.set(xs.crystal_symmetry(), flex.miller_index(indices), anomalous_flag=True)
    fc = ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().data()
    return [abs(complex(v)) ** 2 for v in fc]


def main(folder):
    tally = Tally("oracle_montecarlo")
    cs, xs = structure(TRUE)
    sg = cs.space_group()
    indices = [h for h in miller.build_set(cs, anomalous_flag=False, d_min=1.6).expand_to_p1()
               .indices() if h[0] >= 0 and sg.is_sys_absent(h) is False][:60]
    true_f2 = f2(xs, indices)
    refl = []
    for i, (h, v) in enumerate(zip(indices, true_f2)):
        fo = SCALE * v * (1.0 + 0.05 * math.sin(i))
        sig = 0.05 * fo + 0.2
        if i % 7 == 3:
            sig = fo  # below RMub x sigma: joins the next observed one
        refl.append((h, fo, sig))
    lines = ["GROUP " + sg.type().hall_symbol(), "CELL " + " ".join(repr(c) for c in CELL), "RAD 1"]
    reg = xs.scattering_type_registry()
    for i, sc in enumerate(xs.scatterers()):
        b = reg.gaussian(sc.scattering_type).c()  # the neutron length as a constant
        lines.append("SPECIES 0 0 0 0 0 0 0 0 %r %r 0 0 0" % (b, b))
        lines.append("ATOM %r %r %r %r 1.0 0 0 0 0 0 0 %d" % (TRUE[i][2] + (TRUE[i][3], i + 1)))
    lines.append(f"SCALE {SCALE} RMUB {RMUB} NCONFG 25 NUMREF 30 SEED 777")
    lines += ["REFL %d %d %d %r %r" % (h + (fo, sig)) for h, fo, sig in refl]
    lines += ["SEARCH 1 0.0 0.5 1 1", "SEARCH 2 0.0 0.5 1 2", "SEARCH 3 0.0 1.0 2 3", "END"]
    out = run_probe(folder, "probe_montecarlo", stdin="\n".join(lines) + "\n").split("\n")
    atoms = [tuple(float(t) for t in l.split()[1:]) for l in out if l.startswith("ATOM")]
    rf2 = [float(l.split()[1]) for l in out if l.startswith("RF2")]
    tally.check(len(atoms) == 2 and len(rf2) == 1, f"probe output {out[:6]}")
    if len(atoms) != 2 or len(rf2) != 1:
        return tally.finish()
    tally.check(atoms[0] != TRUE[0][2], "the search moved atom 1")
    found = [(TRUE[i][0], TRUE[i][1], atoms[i], TRUE[i][3]) for i in range(2)]
    _, xs2 = structure(found)
    calc = [SCALE * v for v in f2(xs2, indices)]
    obs_sum = sum(fo for _, fo, sig in refl if fo >= RMUB * sig)
    g = obs_sum / sum(calc)
    acc = num = 0.0
    for (h, fo, sig), c in zip(refl, calc):
        acc += g * c
        if fo >= RMUB * sig:
            num += abs(fo - acc)
            acc = 0.0
    want = 100.0 * num / obs_sum
    tally.check(abs(rf2[0] - want) <= 0.01, f"RF2 {rf2[0]} cctbx {want:.4f}")
    print(f"restored {atoms} RF2 {rf2[0]} cctbx {want:.4f}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
