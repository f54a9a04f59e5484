"""Compares the distance search with cctbx on crystals of the libavogadro-data
collection.

Each CIF is read with gemmi (cell, sites, and the full list of operators of
its space group) and written as QRL text with the operators as SYMM lines
and fixed coordinate deviations; sites within 0.01 A of a special
position are first put on it.  For every atom the multiset of
(neighbour atom, distance) must equal the one of cctbx (pair_asu_table and
calculate_distances, both directions) to 1e-4 A.  For every neighbour the
image is rebuilt from the printed operator and translation; its distance
and standard deviation must equal those of cctbx.geometry.distance with
the covariance O diag(s^2) O' of each end (each image keeping its atom's
fractional deviations) to 1e-4 relative.

Angles: with an angle limit the listing's pair blocks give the three angles
of each triangle (central atom, two neighbour images) with their standard
deviations as written (value rounded to the deviation's digits); each must
equal cctbx.geometry.angle and its variance, with the same independent
site covariances, within the rounding of the written text.  Straight
triangles (angles 0 and 180, centre on an inversion centre) are left out:
the angle has no gradient there, cctbx gives 0 and the library the largest
deviation across the line.
Usage: oracle_coordination.py <folder of the probes>
"""

import os
import re
import sys
import tempfile

import gemmi
import numpy as np
from cctbx import crystal, geometry, sgtbx, uctbx
from scitbx.array_family import flex

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

ROOT = "/usr/share/avogadro2/crystals"
CRYSTALS = [
    "oxides/TiO2-Rutile.cif", "oxides/Al2O3-Corundum.cif", "oxides/(MgAl2)O4-Spinel.cif",
    "oxides/SiO2-Quartz-alpha.cif", "oxides/SiO2-Cristobalite.cif", "oxides/SiO2-Coesite.cif",
    "oxides/TiO2-Anatase.cif", "oxides/TiO2-Brookite.cif", "oxides/Fe2O3-Hematite.cif",
    "oxides/Cu2O-Cuprite.cif", "oxides/CuO-Tenorite.cif", "oxides/SiO2-Stishovite.cif",
    "oxides/MoO3-Molybdite.cif", "oxides/Fe3O4-Magnetite.cif", "oxides/B2O3.cif",
    "silicates/Be3Al2(SiO3)6-Beryl.cif", "carbonates/CaCO3-Calcite.cif",
    "carbonates/CaMgC2O6-Dolomite.cif", "clays/Al2Si2O9H4-Kaolinite.cif",
    "clays/Zn2SiO5H2-Hemimorphite.cif", "zeolites/ABW.cif", "zeolites/ANA.cif",
    "zeolites/AFI.cif", "zeolites/BIK.cif", "zeolites/ATO.cif", "elements/C-Graphite.cif",
    "elements/As-Arsenic.cif", "arsenides/NiAs-Nickeline.cif", "carbides/SiC-6H-alpha.cif",
]
DMAX = 3.2
DANGL = 2.2
ANGLE = re.compile(r"^\s+\(\s*(\S+)\s*\)-\(\s*(\S+)\s*\)-\(\s*(\S+)\s*\):\s*(\S+)")
IMAGES = re.compile(r"^\s+\(\s*(\S+)\s*\) :\s*(\S+)\s+(\S+)\s+(\S+)\s+\(\s*(\S+)\s*\) :"
                    r"\s*(\S+)\s+(\S+)\s+(\S+)")
ABS = 1e-4
REL = 1e-4


def packed_u(m):
    n = m.shape[0]
    return flex.double([m[i, j] for i in range(n) for j in range(i, n)])


def structure(path):
    block = gemmi.cif.read(path).sole_block()
    small = gemmi.make_small_structure_from_block(block)
    sg = small.find_spacegroup()
    triplets = [op.triplet() for op in sg.operations()] if sg else ["x,y,z"]
    sites = []
    for s in small.sites:
        f = s.fract
        sites.append((f.x, f.y, f.z))
    c = small.cell
    cell = [c.a, c.b, c.c, c.alpha, c.beta, c.gamma]
    # Values as the QRL text holds them (six decimals) and single precision.
    cell = [float(np.float32(float("%.6f" % v))) for v in cell]
    # Sites within 0.01 A of a special position are put on it, so that
    # neither side splits the images of a site that the data meant special.
    group = sgtbx.space_group()
    for t in triplets:
        group.expand_smx(sgtbx.rt_mx(t))
    sps = crystal.symmetry(unit_cell=uctbx.unit_cell(cell), space_group=group) \
        .special_position_settings(min_distance_sym_equiv=0.01)
    sites = [sps.site_symmetry(x).exact_site() for x in sites]
    sites = [tuple(float(np.float32(float("%.6f" % v))) for v in x) for x in sites]
    return cell, triplets, sites


def sigmas(i):
    return (0.001 * (1 + i % 3), 0.0005 * (2 + i % 2), 0.0015)


def qrl_text(cell, triplets, sites):
    lines = ["Title  oracle structure", "Cell " + " ".join("%.6f" % v for v in cell)]
    lines += ["Symm  " + t for t in triplets]
    for i, x in enumerate(sites):
        s = sigmas(i)
        lines.append("Atom A%d C %.6f(%d) %.6f(%d) %.6f(%d)" % (
            i + 1, x[0], round(s[0] * 1e6), x[1], round(s[1] * 1e6), x[2], round(s[2] * 1e6)))
    return "\n".join(lines) + "\n"


def parse(out):
    lines = out.splitlines()
    if lines[0].startswith("ERROR"):
        return None, lines[0]
    nops = int(lines[0].split()[1])
    ops = lines[1:1 + nops]
    pos = 1 + nops
    natoms = int(lines[pos].split()[1])
    pos += 1
    neigh = []
    for _ in range(natoms):
        n = int(lines[pos].split()[2])
        pos += 1
        rows = []
        for _ in range(n):
            w = lines[pos].split()
            rows.append((int(w[0]), int(w[1]), [int(float(v)) for v in w[2:5]], float(w[5]),
                         float(w[6])))
            pos += 1
        neigh.append(rows)
    return ops, neigh


def written(text):
    """Value, deviation and the step of the last written digit of a text
    such as 109.47(12)."""
    m = re.match(r"^(-?\d+(?:\.(\d*))?)(?:\((\d+)\))?$", text)
    n = len(m.group(2) or "")
    step = 10.0 ** -n
    return float(m.group(1)), (int(m.group(3)) * step if m.group(3) else 0.0), step


def check_angles(tally, name, listing, uc, sites):
    o = np.array(uc.orthogonalization_matrix()).reshape(3, 3)
    zero_cell = packed_u(np.zeros((6, 6)))
    lines = open(listing).read().splitlines()
    index = lambda label: int(label[1:]) - 1  # noqa: E731
    centre = None
    for n, line in enumerate(lines):
        if "Angles around atom:" in line:
            centre = index(line.split("atom:")[1].split()[0])
        m = IMAGES.match(line)
        if not m or centre is None:
            continue
        v, w = index(m.group(1)), index(m.group(5))
        pv = [float(x) for x in m.group(2, 3, 4)]
        pw = [float(x) for x in m.group(6, 7, 8)]
        pos = {"v": pv, "i": list(sites[centre]), "w": pw}
        sig = {"v": sigmas(v), "i": sigmas(centre), "w": sigmas(w)}
        for line3, order in zip(lines[n - 3:n], ("viw", "iwv", "ivw")):
            got, sd, step = written(ANGLE.match(line3).group(4))
            cart = [uc.orthogonalize(tuple(pos[c])) for c in order]
            cov = np.zeros((9, 9))
            for q, c in enumerate(order):
                cov[3 * q:3 * q + 3, 3 * q:3 * q + 3] = o @ np.diag(np.square(sig[c])) @ o.T
            g = geometry.angle(cart)
            if min(g.angle_model, 180.0 - g.angle_model) < 0.01:
                continue  # straight: no gradient, each side has its own rule
            es = float(np.sqrt(g.variance(packed_u(cov), zero_cell, uc, None)))
            # Positions are listed with five decimals: a margin of 2e-3 deg.
            tally.check(abs(got - g.angle_model) <= 0.6 * step + 2e-3
                        and abs(sd - es) <= 0.6 * step + 1e-4 * es,
                        "%s angle %s at %s: %s(%s) / %.5f(%.5f)" % (
                            name, order, m.group(1), got, sd, g.angle_model, es))


def main():
    probes = sys.argv[1]
    tally = Tally("oracle_coordination")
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
            listing = os.path.join(tmp, "s.dis")
            ops, neigh = parse(run_probe(probes, "probe_coordination",
                                         [qrl, DMAX, DANGL, "-", listing]))
            if ops is None:
                tally.check(False, "%s: %s" % (name, neigh))
                continue
            uc = uctbx.unit_cell(cell)
            check_angles(tally, name, listing, uc, sites)
            group = sgtbx.space_group()
            for t in triplets:
                group.expand_smx(sgtbx.rt_mx(t))
            cs = crystal.symmetry(unit_cell=uc, space_group=group)
            sites_frac = flex.vec3_double(sites)
            asu = cs.asu_mappings(buffer_thickness=DMAX)
            asu.process_sites_frac(original_sites=sites_frac, min_distance_sym_equiv=0.0005)
            pairs = crystal.pair_asu_table(asu_mappings=asu)
            pairs.add_all_pairs(distance_cutoff=DMAX)
            expected = [[] for _ in sites]
            for info in crystal.calculate_distances(pairs, sites_frac,
                                                   skip_j_seq_less_than_i_seq=False):
                if info.distance >= 0.001:
                    expected[info.i_seq].append((info.j_seq + 1, info.distance))
            if name.endswith("Rutile.cif"):
                # Ti (the first site) has six O (second site) below 2 A.
                short = [k for k, _, _, d, _ in neigh[0] if d < 2.0]
                tally.check(short == [2] * 6, "rutile Ti: %s" % short)
            o = np.array(uc.orthogonalization_matrix()).reshape(3, 3)
            zero_cell = packed_u(np.zeros((6, 6)))
            for i, rows in enumerate(neigh):
                ours = sorted((k, d) for k, _, _, d, _ in rows)
                theirs = sorted(expected[i])
                same = len(ours) == len(theirs) and all(
                    a[0] == b[0] and abs(a[1] - b[1]) <= ABS for a, b in zip(ours, theirs))
                tally.check(same, "%s atom %d: %d neighbours, cctbx %d" % (
                    name, i + 1, len(ours), len(theirs)))
                xi = np.array(sites[i])
                for k, j, t, d, sd in rows:
                    rt = sgtbx.rt_mx(ops[j - 1])
                    p = np.array(rt * sites[k - 1]) + np.array(t)
                    cart = [uc.orthogonalize(tuple(xi)), uc.orthogonalize(tuple(p))]
                    cov = np.zeros((6, 6))
                    for m, s in enumerate((sigmas(i), sigmas(k - 1))):
                        cov[3 * m:3 * m + 3, 3 * m:3 * m + 3] = o @ np.diag(np.square(s)) @ o.T
                    dist = geometry.distance(cart)
                    ed = dist.distance_model
                    es = np.sqrt(dist.variance(packed_u(cov), zero_cell, uc, sgtbx.rt_mx()))
                    tally.check(abs(d - ed) <= ABS and abs(sd - es) <= REL * es + 1e-9,
                                "%s atom %d neighbour %d op %d t %s: d %.6f/%.6f s %.7g/%.7g" % (
                                    name, i + 1, k, j, t, d, ed, sd, es))
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
