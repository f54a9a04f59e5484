#!/usr/bin/python3
"""Bond-valence sums of an engine-order run (QRL file, species, pair table,
distance search, report) against pymatgen.  pymatgen's bond-valence sum uses
its own element parameters, R = r1 + r2 - r1 r2 (sqrt(c1) - sqrt(c2))^2 /
(c1 r1 + c2 r2) and b = 0.31; the same R and 0.31 are handed to the run as
user pair lines, the charges come from pymatgen's valence assignment, and the
neighbours are those within the run's bonding limit (r(i) + r(k))(1 + t).
The report prints the sums with three decimals, so they agree to half a unit
of the last decimal (plus 1e-4 relative)."""
import math
import os
import subprocess
import sys
import tempfile
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally  # noqa: E402

import gemmi  # noqa: E402
from pymatgen.analysis.bond_valence import BV_PARAMS, BVAnalyzer, calculate_bv_sum  # noqa: E402
from pymatgen.core import Element, Structure  # noqa: E402

ROOT = "/usr/share/avogadro2/crystals"
FILES = ["oxides/TiO2-Rutile.cif", "oxides/Al2O3-Corundum.cif", "oxides/SiO2-Quartz-alpha.cif",
         "titanates/BaTiO3.cif", "titanates/CaTiO3-Perovskite.cif"]
TOL = 20.0

warnings.filterwarnings("ignore", module="pymatgen")


def label(el, q):
    return ("%s%s%d" % (el.upper(), "+" if q > 0 else "-", abs(q))).ljust(4)


def main():
    probes = os.path.abspath(sys.argv[1])
    tally = Tally("oracle_bvs")
    for rel in FILES:
        path = os.path.join(ROOT, rel)
        st = Structure.from_file(path)
        val = BVAnalyzer().get_valences(st)
        charge = {}
        for site, v in zip(st, val):
            charge.setdefault(site.specie.symbol, v)
        small = gemmi.make_small_structure_from_block(gemmi.cif.read(path).sole_block())
        sg = small.find_spacegroup()
        c = small.cell
        lines = ["Title oracle", "Cell %.6f %.6f %.6f %.6f %.6f %.6f" % (c.a, c.b, c.c, c.alpha, c.beta, c.gamma)]
        lines += ["Symm " + op.triplet() for op in sg.operations()]
        sites = []
        for k, s in enumerate(small.sites):
            el = s.element.name
            f = s.fract
            x = (float("%.6f" % f.x), float("%.6f" % f.y), float("%.6f" % f.z))
            sites.append((el, x))
            lines.append("Atom %s%d %s %.6f %.6f %.6f 0.5 0 0 %d" % (el, k + 1, el, x[0], x[1], x[2], charge[el]))
        cations = sorted({e for e, _ in sites if charge[e] > 0})
        anions = sorted({e for e, _ in sites if charge[e] < 0})
        user = []
        for e1 in cations:
            for e2 in anions:
                p1, p2 = BV_PARAMS[Element(e1)], BV_PARAMS[Element(e2)]
                r1, r2, c1, c2 = p1["r"], p2["r"], p1["c"], p2["c"]
                R = r1 + r2 - r1 * r2 * (math.sqrt(c1) - math.sqrt(c2)) ** 2 / (c1 * r1 + c2 * r2)
                user.append("%s %s %.7f 0.31" % (label(e1, charge[e1]), label(e2, charge[e2]), R))
        with tempfile.TemporaryDirectory() as tmp:
            with open(os.path.join(tmp, "s.qrl"), "w") as f:
                f.write("\n".join(lines) + "\n")
            with open(os.path.join(tmp, "user.txt"), "w") as f:
                f.write("\n".join(user) + "\n")
            out = subprocess.run([os.path.join(probes, "probe_bvs"), "s.qrl", str(TOL), "l.out", "s",
                                  "user.txt"], cwd=tmp, check=True, capture_output=True, text=True).stdout
            tally.check("ERROR" not in out, "%s: %s" % (rel, out.strip()))
            t = 0.2
            radius = {}
            for ln in out.splitlines():
                w = ln.split()
                if w[0] == "TOL":
                    t = float(w[1])
                elif w[0] == "SPECIES":
                    radius[w[1].split("+")[0].split("-")[0]] = float(w[2])
            summary = open(os.path.join(tmp, "s_sum.bvs")).read().splitlines()
        printed = {}
        for ln in summary[3:]:
            if ln.startswith(" =>"):
                break
            printed[ln[4:8].strip()] = float(ln[58:70])
        for k, (el, x) in enumerate(sites):
            name = ("%s%d" % (el, k + 1))[:4]
            i = min(range(len(st)), key=lambda j: st.lattice.get_distance_and_image(st[j].frac_coords, x)[0])
            centre = st[i]
            nbs = [n for n in st.get_neighbors(centre, 6.0)
                   if charge[n.specie.symbol] * charge[el] < 0 and
                   n.nn_distance <= (radius[el.upper()] + radius[n.specie.symbol.upper()]) * (1 + t)]
            ref = abs(calculate_bv_sum(centre, nbs))
            got = printed.get(name)
            tally.check(got is not None and abs(got - ref) <= 0.0005 + 1e-4 * ref + 1e-6,
                        "%s %s: BVS %s, pymatgen %.5f" % (rel, name, got, ref))
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
