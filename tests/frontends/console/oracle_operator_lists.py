"""Phases given by their operators, run by the console program dalverin.

For a sample of settings that covers every lattice (P, A, B, C, I, F, R on
hexagonal and on rhombohedral axes) and both Laue classes of every crystal
system, one random structure is given four times in one simulated neutron
pattern (Job 3), as four phases:
  (a) by its symbol;
  (b) by the representatives of the operators modulo the lattice (and the
      inversion at the origin, Cen 2, where there is one);
  (c) by the whole list of operators with the centring copies and the
      inversion images, as a CIF's symmetry loop lists them (Cen 1);
  (d) by the same whole list in another order, with Cen 2 where the
      inversion lies at the origin (inversion implied, its images given all
      the same).
The reflection lists written to "<job>.hkl" (per phase h, k, l,
multiplicity, intensity, |F|, 2theta, d, Q) must hold the same reflections with the same
multiplicities for the four phases, and |F|^2 of every reflection must equal
cctbx's direct sum with the same neutron scattering lengths within 1e-4 of
(sum |b|)^2.

A last job gives the eleven settings whose operators the classification by
Hall symbol does not name (P 31 1 2, the groups on rhombohedral axes such as
"R 3 2:R", P 61 2 2, ...) by their symbols with their whole operator lists:
the same comparison of |F|^2 with cctbx.

The program is found in the build folder named by DALVERIN (else the
parent of the probe folder)."""
import concurrent.futures
import math
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, console_program, simulation_pcr  # noqa: E402

from cctbx import crystal, miller, sgtbx, uctbx, xray  # noqa: E402

ELEMENTS = [("Fe", "FE"), ("O", "O"), ("Ni", "NI"), ("Mn", "MN"), ("Ti", "TI"), ("V", "V")]
STOL_MAX = 0.32
EIGHT_PI2 = 8.0 * math.pi ** 2
REL_TOL = 1.0e-4
SETTINGS_PER_RUN = 4
# The settings whose whole operator lists the classification by Hall symbol
# does not name (their Hall symbols carry a change of basis).
UNNAMED = ("P 31 1 2", "P 32 1 2", "R 3 2:R", "R 3 m:R", "R 3 c:R", "R -3 m:R", "R -3 c:R", "P 61 2 2",
           "P 65 2 2", "P 62 2 2", "P 64 2 2")


def lattice_key(symbol):
    """The lattice letter of a setting, R on rhombohedral axes written "r"."""
    hm = symbol.universal_hermann_mauguin()
    return "r" if hm.endswith(":R") else hm[0]


def laue_key(symbol):
    """The Laue class, -3m told apart as -3m1 and -31m on hexagonal axes."""
    laue = str(sgtbx.space_group(symbol).laue_group_type())
    if laue == "-3m" and symbol.number() in (149, 151, 153, 157, 159, 162, 163):
        return "-31m"
    return laue


def sample_settings(rng, count=64):
    """Two settings of every lattice and Laue class present among the 530
    (one where there is only one), then others at random up to count."""
    bins = {}
    for symbol in sgtbx.space_group_symbol_iterator():
        bins.setdefault((lattice_key(symbol), laue_key(symbol)), []).append(symbol)
    chosen = []
    for key in sorted(bins):
        chosen += rng.sample(bins[key], min(2, len(bins[key])))
    rest = [s for pool in bins.values() for s in pool if s not in chosen]
    chosen += rng.sample(rest, max(0, count - len(chosen)))
    return [(s.universal_hermann_mauguin().replace(" :", ":"), sgtbx.space_group_info(symbol="Hall: " + s.hall()),
             lattice_key(s)) for s in chosen]


def random_structure(rng, info):
    sg = info.group()
    uc = info.any_compatible_unit_cell(volume=rng.uniform(90.0, 130.0))
    cs = crystal.symmetry(unit_cell=uc, space_group=sg)
    xs = xray.structure(crystal_symmetry=cs)
    table = info.wyckoff_table()
    for i in range(rng.randint(2, 4)):
        site = [rng.random() for _ in range(3)]
        if table.size() > 1 and rng.random() < 0.4:
            site = [x % 1.0 for x in table.position(rng.randrange(table.size() - 1)).special_op() * site]
        el = ELEMENTS[i % len(ELEMENTS)][0]
        xs.add_scatterer(xray.scatterer(label=f"{el}{i + 1}", site=site, u=rng.uniform(0.2, 1.0) / EIGHT_PI2,
                                        occupancy=1.0 if rng.random() < 0.5 else rng.uniform(0.5, 1.0),
                                        scattering_type=el))
    sst = xs.site_symmetry_table()
    for i, sc in enumerate(xs.scatterers()):
        sc.site = sst.get(i).special_op() * sc.site
    xs.scattering_type_registry(table="neutron")
    return cs, xs


def op_text(op):
    return str(op).replace(" ", "")


def operator_lists(rng, sg):
    """The representatives with their Cen, the whole list, and the whole
    list in another order with its Cen."""
    origin_centric = sg.is_origin_centric()
    if origin_centric:
        reps = [sg(0, 0, i) for i in range(sg.n_smx())]
    else:
        reps = [sg(0, i_inv, i) for i_inv in range(sg.f_inv()) for i in range(sg.n_smx())]
    full = [op for op in sg.all_ops()]
    rest = full[1:]
    rng.shuffle(rest)
    return ([op_text(o) for o in reps], 2 if origin_centric else 1), ([op_text(o) for o in full], 1), \
        ([op_text(full[0])] + [op_text(o) for o in rest], 2 if origin_centric else 1)


def pcr(phases):
    return simulation_pcr("phases given by their operators", phases, job=3, wavelength=1.0, step=0.1,
                          thmin=5.0, thmax=80.0)


def pcr_atoms(cs, xs):
    order = cs.space_group().order_z()
    typ = dict(ELEMENTS)
    out = []
    for sc in xs.scatterers():
        el = sc.scattering_type
        occ = sc.occupancy * sc.multiplicity() / order
        out.append((sc.label, typ[el], *[v % 1.0 for v in sc.site], EIGHT_PI2 * sc.u_iso, occ))
    return out


def hkl_sections(path):
    """Phase number -> {(h, k, l): (multiplicity, |F|)} of a Hkl 1 list."""
    phases, rows = {}, None
    for line in open(path):
        w = line.split()
        if line.startswith(" Pattern#") and "Phase No.:" in line:
            rows = phases.setdefault(int(line.split("Phase No.:")[1].split()[0]), {})
        elif rows is not None and len(w) == 9 and all(t.lstrip("-").isdigit() for t in w[:4]):
            rows[tuple(int(t) for t in w[:3])] = (int(w[3]), float(w[5]))
    return phases


def reference(cs, xs, indices):
    ms = miller.set(cs, flex_indices(indices), anomalous_flag=False)
    fc = ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().data()
    reg = xs.scattering_type_registry()
    total = sum(abs(reg.gaussian(sc.scattering_type).c()) * sc.occupancy * sc.multiplicity()
                for sc in xs.scatterers())
    # cctbx's lengths are in fm, the program's in 1e-12 cm.
    return [abs(0.1 * f) ** 2 for f in fc], 0.1 * total


def flex_indices(indices):
    from cctbx.array_family import flex
    return flex.miller_index(indices)


def run(dalverin, work, job, text):
    with open(os.path.join(work, job + ".pcr"), "w") as fh:
        fh.write(text)
    p = subprocess.run([dalverin, job], input="", capture_output=True, text=True, cwd=work, timeout=300)
    return p.returncode, p.stdout[-2000:] + p.stderr[-2000:]


def compare(t, label, rows, cs, xs):
    """The |F|^2 of one phase's list against cctbx."""
    indices = sorted(rows)
    ref, total = reference(cs, xs, indices)
    tol = REL_TOL * total * total
    worst = 0.0
    for h, r in zip(indices, ref):
        worst = max(worst, abs(rows[h][1] ** 2 - r) / tol)
    t.check(worst <= 1.0, f"{label}: worst |F^2 - cctbx| {worst:.3g} x tolerance over {len(indices)} reflections")
    return worst


def main():
    t = Tally("oracle_operator_lists")
    dalverin = console_program(sys.argv[1])
    if dalverin is None:
        print("console program not found")
        return 1
    rng = random.Random(20261218)
    settings = sample_settings(rng)
    lattices = {key for _, _, key in settings}
    t.check(len(settings) >= 60 and lattices == set("PABCIFRr"),
            f"sample of {len(settings)} settings, lattices {sorted(lattices)}")
    jobs = []  # (job, phases, cases)
    for n in range(0, len(settings), SETTINGS_PER_RUN):
        phases, cases = [], []
        for symbol, info, _ in settings[n:n + SETTINGS_PER_RUN]:
            cs, xs = random_structure(rng, info)
            cell = cs.unit_cell().parameters()
            atoms = pcr_atoms(cs, xs)
            (reps, cen_b), (full, cen_c), (other, cen_d) = operator_lists(rng, cs.space_group())
            phases += [(f"{symbol} by symbol", symbol, cell, atoms),
                       (f"{symbol} by representatives", symbol, cell, atoms, reps, cen_b),
                       (f"{symbol} by the whole list", symbol, cell, atoms, full, cen_c),
                       (f"{symbol} by the whole list reordered", symbol, cell, atoms, other, cen_d)]
            cases.append((symbol, cs, xs))
        jobs.append((f"ops{len(jobs)}", phases, cases))
    # The settings the classification does not name, by their symbols and
    # whole lists.
    phases, cases = [], []
    for symbol in UNNAMED:
        info = sgtbx.space_group_info(symbol=symbol)
        cs, xs = random_structure(rng, info)
        full = [op_text(o) for o in cs.space_group().all_ops()]
        phases.append((f"{symbol} by its operators", symbol, cs.unit_cell().parameters(),
                       pcr_atoms(cs, xs), full, 1))
        cases.append((symbol, cs, xs))
    jobs.append(("unnamed", phases, cases))

    worst_all = 0.0
    with tempfile.TemporaryDirectory() as work:
        # Two runs at a time.
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            done = list(pool.map(lambda j: run(dalverin, work, j[0], pcr(j[1])), jobs))
        for (job, phases, cases), (rc, why) in zip(jobs, done):
            t.check(rc == 0, f"run {job} ({[c[0] for c in cases]}): {why}")
            sections = hkl_sections(os.path.join(work, job + ".hkl")) if rc == 0 else {}
            if job == "unnamed":
                for k, (symbol, cs, xs) in enumerate(cases):
                    rows = sections.get(k + 1, {})
                    t.check(len(rows) > 5, f"{symbol}: {len(rows)} reflections")
                    if rows:
                        worst_all = max(worst_all, compare(t, f"{symbol} by its operators", rows, cs, xs))
                continue
            for k, (symbol, cs, xs) in enumerate(cases):
                lists = [sections.get(4 * k + v + 1, {}) for v in range(4)]
                a = lists[0]
                t.check(len(a) > 5, f"{symbol}: {len(a)} reflections by symbol")
                for v, name in ((1, "representatives"), (2, "whole list"), (3, "whole list reordered")):
                    b = lists[v]
                    t.check(set(a) == set(b), f"{symbol} {name}: {len(a)} and {len(b)} reflections, "
                            f"differing {sorted(set(a) ^ set(b))[:4]}")
                    bad = [h for h in set(a) & set(b) if a[h][0] != b[h][0]]
                    t.check(not bad, f"{symbol} {name}: multiplicities differ at {bad[:4]}")
                for v, name in enumerate(("symbol", "representatives", "whole list", "whole list reordered")):
                    if lists[v]:
                        worst_all = max(worst_all, compare(t, f"{symbol} by {name}", lists[v], cs, xs))
    print(f"{len(settings)} settings in {len(jobs) - 1} runs and {len(UNNAMED)} "
          "settings the classification does not name; "
          f"worst |F^2| difference {worst_all:.3g} x tolerance")
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
