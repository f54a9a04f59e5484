"""Checks of the P1 magnetic CIF files (run by oracle_phase_mcif.py, which
shares its readers): the probe writes one file per magnetic phase.
Each must parse with gemmi and PyCifRW; pymatgen's reader must give the
supercell, as many sites as cctbx's orbits of the atoms fill in it (site
multiplicity times the number of cells), at cctbx's orbit positions, no two on
one site, and per site the moment worked out by numpy from the phase's moment
parameters, operators, translations and propagation vector; spglib must find
every operator of the parent space group among the structure's symmetries.
Some lines are checked as text."""
import math
import os
import sys
import tempfile
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import run_probe  # noqa: E402

warnings.filterwarnings("ignore")
import gemmi  # noqa: E402
import numpy as np  # noqa: E402
import spglib  # noqa: E402
from cctbx import crystal, sgtbx, uctbx  # noqa: E402
from pymatgen.io.cif import CifParser  # noqa: E402

try:
    import CifFile  # PyCifRW
except ImportError:
    CifFile = None

def centring(symbol):
    """The centring translations of cctbx's group of the symbol (none for a
    rhombohedral group on rhombohedral axes)."""
    group = sgtbx.space_group_info(symbol).group()
    return [tuple(t.as_double()) for t in group.ltr()][1:]


def phase_file(code, n, ext):
    """The name of a phase's file: the code, then "_" when the code ends in
    a digit, the phase number and the extension."""
    return code + ("_" if code[-1:].isdigit() else "") + str(n) + ext


def parse(out):
    cases = []
    for line in out.splitlines():
        w = line.split()
        if w[0] == "CASE":
            v = [int(x) for x in w[3:11]]
            cases.append({"code": w[1], "symbol": w[2].replace("_", " "), "jbt": v[0], "isy": v[1], "hel": v[2],
                          "cen": v[3], "inversion": v[4], "mult": v[5:8],
                          "cell": [float(x) for x in w[11:17]], "ops": [], "basis": {}, "atoms": []})
        elif w[0] == "K":
            cases[-1]["k"] = np.array([float(x) for x in w[1:4]])
        elif w[0] == "OP":
            cases[-1]["ops"].append((w[2], int(w[3]), float(w[4])))
        elif w[0] == "BASIS":
            cases[-1]["basis"][(int(w[1]), int(w[2]))] = (np.array([float(x) for x in w[3:6]]),
                                                          np.array([float(x) for x in w[6:9]]), int(w[9]))
        elif w[0] == "ATOM":
            cases[-1]["atoms"].append({"label": w[1], "typ": w[2], "nt": int(w[3]),
                                       "x": np.array([float(x) for x in w[4:7]]),
                                       "p": [float(x) for x in w[7:14]]})
    return cases


def cr_orth(cell):
    """Fractional to Cartesian, x along a."""
    a, b, c = cell[:3]
    al, be, ga = (math.radians(t) for t in cell[3:])
    cas = (math.cos(be) * math.cos(ga) - math.cos(al)) / (math.sin(be) * math.sin(ga))
    return np.array([[a, b * math.cos(ga), c * math.cos(be)],
                     [0, b * math.sin(ga), -c * math.sin(be) * cas],
                     [0, 0, c * math.sin(be) * math.sqrt(1 - cas * cas)]])


def axis_components(cell, v):
    return np.array(cell[:3]) * (np.linalg.inv(cr_orth(cell)) @ v)


def moment_parts(case, atom):
    """Real and imaginary moment vectors along the cell axes."""
    p, cell = atom["p"], case["cell"]
    d = [math.radians(t) for t in p[2:5]]
    if case["hel"] == 2:
        chi, phi, th = d
        u = np.array([math.cos(phi) * math.cos(th) * math.cos(chi) - math.sin(phi) * math.sin(chi),
                      math.sin(phi) * math.cos(th) * math.cos(chi) + math.cos(phi) * math.sin(chi),
                      -math.sin(th) * math.cos(chi)])
        w = np.array([-math.cos(phi) * math.cos(th) * math.sin(chi) - math.sin(phi) * math.cos(chi),
                      math.cos(phi) * math.cos(chi) - math.sin(phi) * math.cos(th) * math.sin(chi),
                      math.sin(th) * math.sin(chi)])
        return axis_components(cell, p[0] * u), axis_components(cell, p[1] * w)
    if case["jbt"] in (-1, -10):
        def sph(m, phi, th):
            phi, th = math.radians(phi), math.radians(th)
            return axis_components(cell, m * np.array([math.sin(th) * math.cos(phi), math.sin(th) * math.sin(phi),
                                                        math.cos(th)]))
        return sph(*p[0:3]), sph(*p[3:6])
    return np.array(p[0:3]), np.array(p[3:6])


def expected_sites(case, counts, divisors):
    """Reduced position -> moment, first generated atom of a site kept."""
    lattice = centring(case["symbol"])
    trans = []
    for i in range(counts[0]):
        for j in range(counts[1]):
            for l in range(counts[2]):
                t = np.array([i, j, l], dtype=float)
                trans.append(t)
                trans += [t + np.array(c) for c in lattice]
    k = case["k"]
    sites = []
    for atom in case["atoms"]:
        basis = case["isy"] == -2
        if basis and atom["nt"] in (0, 2):
            continue
        mr, mi = (None, None) if basis else moment_parts(case, atom)
        for s, (symbol, sign, mphase) in enumerate(case["ops"], start=1):
            op = sgtbx.rt_mx(symbol)
            r = np.array(op.r().as_double()).reshape(3, 3)
            p = r @ atom["x"] + np.array(op.t().as_double())
            if basis:
                S = np.zeros(3, dtype=complex)
                for b in range(1, 3):
                    br, bi, imag = case["basis"][(s, b)]
                    c = atom["p"][b - 1] * (1j if imag else 1)
                    S += c * (br + 1j * bi)
                a_vec, b_vec, phi0, inv = S.real, S.imag, 2 * math.pi * atom["p"][6], 1
            else:
                q = sign * np.linalg.det(r) * r
                a_vec, b_vec = q @ mr, q @ mi
                phi0 = 2 * math.pi * (atom["p"][6] + mphase)
                inv = -1 if case["inversion"] == -1 else 1
            for t in trans:
                ang = phi0 + 2 * math.pi * float(k @ t)
                m = a_vec * math.cos(ang) + b_vec * math.sin(ang)
                sites.append(((p + t) / divisors, m))
                if case["cen"] == 2:
                    sites.append(((t - p) / divisors, inv * m))
    kept = []
    for x, m in sites:
        x = np.mod(x, 1.0)
        if not any(np.abs((x - y) - np.round(x - y)).sum() <= 1e-3 for y, _ in kept):
            kept.append((x, m))
    return kept


def multiplier(k):
    for n in range(1, 9):
        if abs(n * k - round(n * k)) < 2e-4:
            return n
    return 1


def cart_moment(lattice, m):
    rows = np.array(lattice.matrix)
    return sum(m[i] * rows[i] / np.linalg.norm(rows[i]) for i in range(3))


def wrapped(a, b):
    d = np.array(a) - np.array(b)
    return np.abs(d - np.round(d)).max()


def check_case(tally, case, path):
    code = case["code"]
    doc = gemmi.cif.read(path)
    tally.check(len(doc) == 1 and doc[0].name == code + "1", f"{code}: blocks {[b.name for b in doc]}")
    if CifFile is not None:
        tally.check(len(CifFile.ReadCif(path).keys()) == 1, f"{code}: PyCifRW")
    if case["mult"] != [0, 0, 0]:
        divisors, counts = case["mult"], [m + 1 for m in case["mult"]]
    else:
        divisors = [multiplier(k) for k in case["k"]]
        counts = divisors
    divisors = np.array(divisors)
    s = CifParser(path).get_structures(primitive=False)[0]
    cell = case["cell"]
    got = [s.lattice.a, s.lattice.b, s.lattice.c, s.lattice.alpha, s.lattice.beta, s.lattice.gamma]
    want = [cell[i] * divisors[i] for i in range(3)] + cell[3:]
    tally.check(np.allclose(got, want, atol=2e-3), f"{code}: cell {got}, expected {want}")

    # The orbits of cctbx in the supercell.
    sym = crystal.symmetry(unit_cell=uctbx.unit_cell(cell), space_group_symbol=case["symbol"])
    group = sym.space_group()
    spc = crystal.special_position_settings(sym, min_distance_sym_equiv=0.01)
    orbit_points, count = [], 0
    for atom in case["atoms"]:
        if case["isy"] == -2 and atom["nt"] in (0, 2):
            continue
        site = spc.site_symmetry(tuple(atom["x"]))
        count += site.multiplicity()
        for x in sgtbx.sym_equiv_sites(site).coordinates():
            for i in range(divisors[0]):
                for j in range(divisors[1]):
                    for l in range(divisors[2]):
                        orbit_points.append(np.mod((np.array(x) + [i, j, l]) / divisors, 1.0))
    count *= int(np.prod(divisors))
    tally.check(len(s) == count, f"{code}: {len(s)} sites, cctbx orbits fill {count}")
    for i in range(len(s)):
        tally.check(any(wrapped(s[i].frac_coords, p) < 2e-5 for p in orbit_points),
                    f"{code}: site {s[i].frac_coords} not in a cctbx orbit")
        for j in range(i):
            tally.check(wrapped(s[i].frac_coords, s[j].frac_coords) > 1e-3, f"{code}: sites {i} and {j} coincide")

    # The operators of the phase with the inversion and the centring give
    # cctbx's group.
    def key(r, t):
        return tuple(int(v) for v in np.round(r).ravel()) + tuple(int(round(24 * v)) % 24 for v in t)

    ops = set()
    for symbol, _, _ in case["ops"]:
        op = sgtbx.rt_mx(symbol)
        r, t = np.array(op.r().as_double()).reshape(3, 3), np.array(op.t().as_double())
        for lt in [(0, 0, 0)] + centring(case["symbol"]):
            ops.add(key(r, t + lt))
            if case["cen"] == 2:
                ops.add(key(-r, -t + lt))
    cctbx_ops = {key(np.array(o.r().as_double()).reshape(3, 3), o.t().as_double()) for o in group.all_ops()}
    tally.check(ops == cctbx_ops, f"{code}: operators {sorted(ops)} vs {sorted(cctbx_ops)}")

    expected = expected_sites(case, counts, divisors)
    tally.check(len(expected) == count, f"{code}: numpy expansion gives {len(expected)}")
    mags = s.site_properties.get("magmom", [None] * len(s))
    for x, m in expected:
        hits = [i for i in range(len(s)) if wrapped(s[i].frac_coords, x) < 2e-5]
        ok = len(hits) == 1 and mags[hits[0]] is not None and np.allclose(
            np.array(mags[hits[0]].moment, dtype=float), cart_moment(s.lattice, m), atol=2e-4)
        tally.check(ok, f"{code}: site {x} moment {m}: {[mags[i] for i in hits]}")

    lattice = np.array(s.lattice.matrix)
    numbers = [int(next(iter(site.species)).Z) for site in s]
    found = spglib.get_symmetry((lattice, s.frac_coords, numbers), symprec=1e-3)
    found = {key(np.array(r), np.array(t)) for r, t in zip(found["rotations"], found["translations"])}
    d = np.diag(divisors.astype(float))
    for o in group.all_ops():
        r = np.linalg.inv(d) @ np.array(o.r().as_double()).reshape(3, 3) @ d
        t = np.linalg.inv(d) @ np.array(o.t().as_double())
        tally.check(key(r, t) in found, f"{code}: spglib finds no operator {o} in the structure")
    return open(path).read().splitlines()


def check_p1_files(tally, probe_folder):
    """Runs the probe of the P1 files and checks every file it writes."""
    with tempfile.TemporaryDirectory() as work:
        cases = parse(run_probe(probe_folder, "probe_p1_mcif", [work]))
        codes = [c["code"] for c in cases]
        tally.check(codes == ["kzero", "khalf", "mult", "basis", "helix", "sphere", "rrho", "mnf2", "rops"],
                    f"cases {codes}")
        texts = {}
        for case in cases:
            texts[case["code"]] = check_case(tally, case, os.path.join(work, phase_file(case["code"], 1, ".mcif")))
        for code, t in texts.items():
            ops = [i for i, x in enumerate(t) if x == "_space_group_symop_magn_operation.xyz"]
            tally.check(len(ops) == 1 and t[ops[0] + 1:ops[0] + 3] == ["1   x,y,z,+1", ""], f"{code}: operator loop")
        tally.check("GM  '0,0,0'" in texts.get("kzero", []), "kzero: GM vector")
        tally.check("Kv_1  '1/2,0,1/3'" in texts.get("khalf", []), "khalf: vector line")
        sphere = texts.get("sphere", [])
        tally.check("Kv_1  '1/2,1/2,0'" in sphere and not any(x.startswith("Kv_2") for x in sphere),
                    "sphere: one vector of the pair")
        # The body centre of the MnF2-like cell holds the second Mn, its
        # moment reversed by k = (0, 0, 1): the file reads as two Mn.
        mnf2 = CifParser(os.path.join(work, phase_file("mnf2", 1, ".mcif"))).get_structures(primitive=False)[0]
        rows = sorted((tuple(np.round(site.frac_coords, 5)), float(site.properties["magmom"].moment[2]))
                      for site in mnf2)
        tally.check(len(rows) == 2 and [r[0] for r in rows] == [(0.0, 0.0, 0.0), (0.5, 0.5, 0.5)]
                    and np.allclose([r[1] for r in rows], [4.2, -4.2], atol=1e-4), f"mnf2: sites {rows}")
        khalf = texts.get("khalf", [])
        tally.check("_cell_length_a     19.420(4)" in khalf and "_cell_length_c     15.750(2)" in khalf
                    and "_cell_angle_beta   105.300(20)" in khalf, "khalf: scaled cell lines")
        rows = [x for x in khalf if x.startswith("Fe1_10 ")]
        tally.check(len(rows) == 2 and rows[0].split()[1] == "Fe", f"khalf: label Fe1_10 rows {rows}")
