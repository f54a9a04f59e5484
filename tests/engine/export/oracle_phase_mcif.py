"""The magnetic CIF files of magnetic-group phases: the probe writes one file
per phase; each must parse with gemmi and PyCifRW; pymatgen's reader must
give the cell, as many sites as the magnetic group's orbits hold (none twice)
and per site the moment of pymatgen's own orbit of the atom in the group of
the written BNS symbol; spglib's magnetic symmetry of that structure must be
the written BNS number.  Some lines are checked as text.  The P1 magnetic
CIF files are checked in the same run (p1_mcif_checks.py)."""
import os
import sys
import tempfile
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from p1_mcif_checks import check_p1_files  # noqa: E402

warnings.filterwarnings("ignore")
import gemmi  # noqa: E402
import numpy as np  # noqa: E402
import spglib  # noqa: E402
from pymatgen.io.cif import CifParser  # noqa: E402
from pymatgen.symmetry.maggroups import MagneticSpaceGroup  # noqa: E402

try:
    import CifFile  # PyCifRW
except ImportError:
    CifFile = None


def phase_file(code, n, ext):
    """The name of a phase's file: the code, then "_" when the code ends in
    a digit, the phase number and the extension."""
    return code + ("_" if code[-1:].isdigit() else "") + str(n) + ext


def cart_moment(lattice, m):
    """Components along the cell axes (unit vectors) to Cartesian ones."""
    rows = np.array(lattice.matrix)
    return sum(m[i] * rows[i] / np.linalg.norm(rows[i]) for i in range(3))


def wrapped_distance(a, b):
    d = np.array(a) - np.array(b)
    return np.abs(d - np.round(d)).max()


def check_file(tally, code, symbol, atoms, path):
    text = open(path).read().splitlines()
    doc = gemmi.cif.read(path)
    tally.check(len(doc) == 1 and doc[0].name == code + "1", f"{code}: blocks {[b.name for b in doc]}")
    block = doc[0]
    bns = block.find_value("_space_group_magn.number_BNS")
    if CifFile is not None:
        tally.check(len(CifFile.ReadCif(path).keys()) == 1, f"{code}: PyCifRW")
    s = CifParser(path).get_structures(primitive=False)[0]
    group = MagneticSpaceGroup(symbol)
    expected = []
    for a in atoms:
        orbit, moments = group.get_orbit(a["xyz"], a["m"], tol=1e-4)
        for p, m in zip(orbit, moments):
            expected.append((np.mod(p, 1.0), cart_moment(s.lattice, np.array(getattr(m, "moment", m), dtype=float))))
    tally.check(len(s) == len(expected), f"{code}: {len(s)} sites, expected {len(expected)}")
    for i in range(len(s)):
        for j in range(i):
            tally.check(wrapped_distance(s[i].frac_coords, s[j].frac_coords) > 1e-3,
                        f"{code}: sites {i} and {j} coincide")
    mags = s.site_properties["magmom"]
    for p, m in expected:
        hits = [k for k in range(len(s)) if wrapped_distance(s[k].frac_coords, p) < 1e-4]
        ok = len(hits) == 1 and np.allclose(np.array(mags[hits[0]].moment, dtype=float), m, atol=2e-4)
        tally.check(ok, f"{code}: site {p} moment {m} not found once")
    lattice = np.array(s.lattice.matrix)
    numbers = [int(next(iter(site.species)).Z) for site in s]
    magmoms = [np.array(m.moment, dtype=float) for m in mags]
    ds = spglib.get_magnetic_symmetry_dataset((lattice, s.frac_coords, numbers, magmoms), symprec=1e-4, mag_symprec=1e-3)
    got = None
    if ds is not None:
        uni = ds["uni_number"] if isinstance(ds, dict) else ds.uni_number
        t = spglib.get_magnetic_spacegroup_type(uni)
        got = t["bns_number"] if isinstance(t, dict) else t.bns_number
    tally.check(got == bns, f"{code}: spglib gives BNS {got}, file {bns}")
    return text


def line_with(text, head):
    return next((t for t in text if t.startswith(head)), None)


def main():
    tally = Tally("phase mcif")
    with tempfile.TemporaryDirectory() as work:
        out = run_probe(sys.argv[1], "probe_phase_mcif", [work])
        cases, order = {}, []
        for line in out.splitlines():
            w = line.split()
            if w[0] == "CASE":
                order.append(w[1])
                cases[w[1]] = {"symbol": w[2], "counts": [int(v) for v in w[3:]], "atoms": []}
            elif w[0] == "ATOM":
                cases[order[-1]]["atoms"].append({"label": w[1], "xyz": [float(v) for v in w[2:5]],
                                                  "m": [float(v) for v in w[5:8]]})
        tally.check(order == ["pnma", "cmcm", "hexa", "twice"], f"cases {order}")
        texts = {}
        for code in order:
            c = cases[code]
            texts[code] = check_file(tally, code, c["symbol"], c["atoms"], os.path.join(work, phase_file(code, 1, ".mcif")))
        t = texts.get("pnma", [])
        # One centring vector, no anti-centring: no centring block; centre
        # code 2 doubles the reduced operators.
        tally.check(not any("magn_centering" in x for x in t), "pnma: centring block written")
        ops = [x for x in t if x.startswith("   ") and x.rstrip().endswith(("+1", "-1"))]
        tally.check(len(ops) == 8 and ops[0] == "   1  x,y,z,+1", f"pnma operators {ops}")
        tally.check(line_with(t, "_parent_space_group.name_H-M") == '_parent_space_group.name_H-M  "Pnma"',
                    "pnma parent symbol")
        rows = {x.split()[0]: x for x in t if x.startswith(" ") and len(x.split()) == 8}
        tally.check((rows.get("O1", "") + " " * 8).split()[6:7] == ["1.00000"], f"occupancy 0.9995: {rows.get('O1')}")
        tally.check((rows.get("Mn2", "") + " " * 8).split()[6:7] == ["0.99800"], f"occupancy 0.998: {rows.get('Mn2')}")
        moments = [x for x in t if x.startswith(" Fe1") and len(x.split()) == 4]
        tally.check(moments == [" Fe1  1.10000 -2.200(20)  3.300(20)"], f"Fe1 moment row {moments}")
        tally.check(not any("data_global" in x for x in t), "data_global written")
        c = texts.get("cmcm", [])
        cen = [x for x in c if x.startswith("   ") and "magn" not in x]
        tally.check("   2  x+1/2,y+1/2,z,+1" in cen and "   3  x+1/2,y+1/2,z+1/2,-1" in cen,
                    f"cmcm centring block {cen[-3:]}")
        h = texts.get("hexa", [])
        a, b = line_with(h, "_cell_length_a"), line_with(h, "_cell_length_b")
        tally.check(a is not None and b is not None and a[18:] == b[18:] and "(" in a, f"hexa a/b: {a} {b}")
        tally.check(all("(" not in (line_with(h, k) or "(") for k in ("_cell_angle_alpha", "_cell_angle_beta",
                                                                       "_cell_angle_gamma")), "hexa angles")
        # A label given to two atoms: the second is made unique, in the
        # site loop and in the moment loop alike.
        block = gemmi.cif.read(os.path.join(work, phase_file("twice", 1, ".mcif")))[0]
        sites = list(block.find_loop("_atom_site_label"))
        moments = list(block.find_loop("_atom_site_moment.label"))
        tally.check(sites == ["Fe1", "Fe1_2", "O1"] and moments == ["Fe1", "Fe1_2"],
                    f"twice: site labels {sites}, moment labels {moments}")
    check_p1_files(tally, sys.argv[1])
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
