"""Compares the coordination spheres, the plain distance listing, the
listing through the space-group operators (parsed from its text) and the
neighbours of the primitive-cell atom list with cctbx pair tables, on
crystals of the libavogadro-data collection (centred and centrosymmetric
groups among them).

The structures are read and written as QRL text as in oracle_coordination.
For every atom of the asymmetric unit the multiset of (neighbour atom,
distance) must equal the one of cctbx (pair_asu_table, both directions) to
1e-4 A.  The primitive-cell list numbers its atoms afresh: there every
atom's multiset of distances must equal that of the asymmetric-unit atom
whose label it carries.
Usage: oracle_listings.py <folder of the probes>
"""

import os
import re
import sys
import tempfile

from cctbx import crystal, sgtbx, uctbx
from scitbx.array_family import flex

HERE = os.path.dirname(__file__)
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
sys.path.insert(0, HERE)
from oracle_util import Tally, run_probe  # noqa: E402
from oracle_coordination import ROOT, qrl_text, structure  # noqa: E402

CRYSTALS = [
    "oxides/TiO2-Rutile.cif", "oxides/(MgAl2)O4-Spinel.cif", "oxides/SiO2-Quartz-alpha.cif",
    "oxides/TiO2-Anatase.cif", "oxides/Cu2O-Cuprite.cif", "oxides/CuO-Tenorite.cif",
    "carbonates/CaCO3-Calcite.cif", "zeolites/ANA.cif", "elements/As-Arsenic.cif",
    "arsenides/NiAs-Nickeline.cif",
]
DMAX = 3.2
ABS = 1e-4
PAIR = re.compile(r"^\s*(\d+)\s+(\d+)\s+(\d+)\s+\(.*\):\s*(\S+)")


def expected(cell, triplets, sites):
    group = sgtbx.space_group()
    for t in triplets:
        group.expand_smx(sgtbx.rt_mx(t))
    cs = crystal.symmetry(unit_cell=uctbx.unit_cell(cell), space_group=group)
    sites_frac = flex.vec3_double(sites)
    asu = cs.asu_mappings(buffer_thickness=DMAX)
    asu.process_sites_frac(original_sites=sites_frac, min_distance_sym_equiv=0.0005)
    pairs = crystal.pair_asu_table(asu_mappings=asu)
    pairs.add_all_pairs(distance_cutoff=DMAX)
    out = [[] for _ in sites]
    for info in crystal.calculate_distances(pairs, sites_frac, skip_j_seq_less_than_i_seq=False):
        if info.distance >= 0.001:
            out[info.i_seq].append((info.j_seq + 1, info.distance))
    return [sorted(v) for v in out]


def parse(out):
    lines = out.splitlines()
    if not lines or lines[0].startswith("ERROR"):
        return None
    pos, atoms = 1, []
    for _ in range(int(lines[0].split()[1])):
        w = lines[pos].split()
        rows = []
        for r in lines[pos + 1:pos + 1 + int(w[2])]:
            k, d = r.split()
            rows.append((int(k), float(d)))
        atoms.append((w[1], rows))
        pos += 1 + int(w[2])
    return atoms


def same(ours, theirs, with_atoms=True):
    key = (lambda r: r) if with_atoms else (lambda r: (0, r[1]))
    a = sorted(key(r) for r in ours)
    b = sorted(key(r) for r in theirs)
    return len(a) == len(b) and all(x[0] == y[0] and abs(x[1] - y[1]) <= ABS for x, y in zip(a, b))


def main():
    probes = sys.argv[1]
    tally = Tally("oracle_listings")
    with tempfile.TemporaryDirectory() as tmp:
        for name in CRYSTALS:
            path = os.path.join(ROOT, name)
            if not os.path.exists(path):
                tally.check(False, "missing " + path)
                continue
            cell, triplets, sites = structure(path)
            qrl = os.path.join(tmp, "s.qrl")
            with open(qrl, "w") as f:
                f.write(qrl_text(cell, triplets, sites))
            want = expected(cell, triplets, sites)
            for mode in ("spheres", "listing"):
                got = parse(run_probe(probes, "probe_listings", [mode, qrl, DMAX]))
                tally.check(got is not None and len(got) == len(sites), "%s %s: no result" % (name, mode))
                for i, (_, rows) in enumerate(got or []):
                    tally.check(same(rows, want[i]), "%s %s atom %d: %d neighbours, cctbx %d" % (
                        name, mode, i + 1, len(rows), len(want[i])))
            listing = os.path.join(tmp, "s.dis")
            run_probe(probes, "probe_listings", ["symmetry", qrl, DMAX, listing])
            rows = [[] for _ in sites]
            for line in open(listing).read().splitlines():
                m = PAIR.match(line)
                if m:
                    rows[int(m.group(1)) - 1].append((int(m.group(2)), float(m.group(4))))
            for i in range(len(sites)):
                tally.check(same(rows[i], want[i]), "%s symmetry listing atom %d: %d neighbours, cctbx %d" % (
                    name, i + 1, len(rows[i]), len(want[i])))
            got = parse(run_probe(probes, "probe_listings", ["p1", qrl, DMAX]))
            tally.check(got is not None, "%s p1: no result" % name)
            for label, prow in got or []:
                parent = int(label.split("_")[0][1:]) - 1
                tally.check(same(prow, want[parent], with_atoms=False), "%s p1 atom %s: %d neighbours, cctbx %d" % (
                    name, label, len(prow), len(want[parent])))
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
