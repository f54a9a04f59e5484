#!/usr/bin/python3
"""Bond-valence-sum map and bond-valence energy landscape of lithium
carbonate (monoclinic C2/c, beta 114.83) for the mobile ion LI+1 on an 8^3
grid with a 6 A cut-off, against a brute-force numpy sum over every image
in +-4 cells of every atom of the cell (the cell filled with gemmi's
operators), screened Coulomb terms with scipy.special.erfc.

Inputs of the sums that come from the tables rather than from the map:
the species radii and d0/B0 printed by the probe; the Morse parameters of
LI+1 with oxygen and the principal quantum numbers (Li 1, C 2) as
tabulated.  Both binary grids, the energy output and the energies of the
point list must agree to 1e-4 relative (of the largest value of the grid),
and the number of terms of every point must equal the number of images
within the cut-off.  Per-axis ranges of R/a, R/b, R/c would miss images near
the cut-off sphere at 62 of the 512 points of this oblique cell (terms too
small to show in the sums, but not in the counts); the script counts those
points too, to show that the fixture tells the two apart."""
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally  # noqa: E402

import gemmi  # noqa: E402
import numpy as np  # noqa: E402
from scipy.special import erfc  # noqa: E402

CIF = "/usr/share/avogadro2/crystals/carbonates/Li2CO3-Zabuyelite.cif"
CHARGE = {"Li": 1, "C": 4, "O": -2}
QUANTUM = {"Li": 1, "C": 2, "O": 2}
N = 8
RCUT = 6.0
MORSE = (0.98816, 1.94001, 1.93798)  # D0, Rmin, alpha of LI+1 with O-2
COULOMB = 14.399645


def read_grid(path, n):
    data = open(path, "rb").read()
    return np.array(struct.unpack("<%df" % n, data[-4 * n:]), dtype=np.float64)


def main():
    probes = os.path.abspath(sys.argv[1])
    tally = Tally("oracle_bv_maps")
    small = gemmi.read_small_structure(CIF)
    sg = small.find_spacegroup()
    c = small.cell
    lines = ["Title Li2CO3", "Cell %.6f %.6f %.6f %.6f %.6f %.6f" % (c.a, c.b, c.c, c.alpha, c.beta, c.gamma)]
    lines += ["Symm " + op.triplet() for op in sg.operations()]
    sites = []
    for k, s in enumerate(small.sites):
        el = s.element.name
        x = np.array([float("%.6f" % v) for v in (s.fract.x, s.fract.y, s.fract.z)])
        sites.append((el, x))
        lines.append("Atom %s%d %s %.6f %.6f %.6f 0.5 0 0 %d" % (el, k + 1, el, x[0], x[1], x[2], CHARGE[el]))

    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "s.qrl"), "w") as f:
            f.write("\n".join(lines) + "\n")
        out = subprocess.run([os.path.join(probes, "probe_bv_maps"), "s.qrl", "m", str(N), str(RCUT), "li+1"],
                             cwd=tmp, check=True, capture_output=True, text=True).stdout
        if "ERROR" in out:
            tally.check(False, out.strip())
            return tally.finish()
        bvs = read_grid(os.path.join(tmp, "m_bvs.pgrid"), N ** 3)
        bvel = read_grid(os.path.join(tmp, "m_e_bvel.pgrid"), N ** 3)
        map_text = open(os.path.join(tmp, "m.map")).read().splitlines()
        point_list = open(os.path.join(tmp, "m_e.map")).read().splitlines()

    radius, occ, pairs = {}, {}, {}
    for ln in out.splitlines():
        w = ln.split()
        if w[0] == "SPECIES":
            el = w[1].split("+")[0].split("-")[0].capitalize()
            radius[el], occ[el] = float(w[2]), float(w[3])
        elif w[0] == "PAIR":
            pairs[(int(w[1]), int(w[2]))] = [float(v) for v in w[3:]]
    energy_out = np.array([float(ln.split()[1]) for ln in out.splitlines() if ln.startswith("ENERGY")])
    # Species order: cations sorted (C+4, LI+1), then O-2.
    d0, b0 = pairs[(2, 3)][0], pairs[(2, 3)][1]
    tally.check(all(abs(v - 1.0) < 1e-6 for v in occ.values()), "normalised occupancies %s" % occ)
    tally.check(any(ln.startswith("BVS Map for species LI+1") for ln in map_text), "species line of the map")

    # Every atom of the cell except lithium, positions in [0, 1).
    atoms = []
    for el, x in sites:
        if el == "Li":
            continue
        seen = []
        for op in sg.operations():
            y = np.mod(np.array(op.apply_to_xyz(list(x))), 1.0)
            if all(np.abs((y - z) - np.round(y - z)).sum() > 1e-3 for z in seen):
                seen.append(y)
        atoms += [(el, y) for y in seen]
    tally.check(len(atoms) == 16, "16 atoms without lithium, got %d" % len(atoms))

    orth = np.array(c.orth.mat.tolist())
    xs = np.array([x for _, x in atoms])
    els = [el for el, _ in atoms]
    shifts = np.array([(i, j, k) for i in range(-4, 5) for j in range(-4, 5) for k in range(-4, 5)], dtype=float)
    rho_c = 0.74 * (radius["Li"] + radius["C"])
    coul_c = CHARGE["C"] * 1.0 / np.sqrt(QUANTUM["Li"] * QUANTUM["C"])
    shift_c = erfc(RCUT / rho_c) / RCUT
    D, Rm, alpha = MORSE

    ref_n = np.zeros(N ** 3, dtype=int)
    ref_s = np.zeros(N ** 3)
    ref_e = np.zeros(N ** 3)
    narrow_miss = 0
    widths = np.array([RCUT / c.a, RCUT / c.b, RCUT / c.c])
    m = 0
    for k in range(N):
        for j in range(N):
            for i in range(N):
                p = np.array([i, j, k], dtype=float) / N
                lo = np.where(p - widths <= 0, np.trunc(p - widths) - 1, np.trunc(p - widths))
                hi = np.trunc(p + widths)
                s = morse = coul = 0.0
                missed = False
                for el, x in zip(els, xs):
                    img = x + shifts
                    d = np.linalg.norm((img - p) @ orth.T, axis=1)
                    d = np.maximum(d, 1e-4)
                    inside = d <= RCUT
                    dd = d[inside]
                    ref_n[m] += len(dd)
                    if not missed:
                        sh = shifts[inside]
                        missed = bool(np.any((sh < lo) | (sh > hi)))
                    if el == "O":
                        s += np.exp((d0 - dd) / b0).sum()
                        morse += (D * ((np.exp(alpha * (Rm - dd)) - 1.0) ** 2 - 1.0)).sum()
                    else:
                        coul += (coul_c * (erfc(dd / rho_c) / dd - shift_c)).sum()
                ref_s[m] = s
                ref_e[m] = morse + COULOMB * coul
                narrow_miss += missed
                m += 1

    def compare(name, got, ref):
        scale = np.abs(ref).max()
        bad = np.nonzero(np.abs(got - ref) > 1e-4 * scale)[0]
        tally.check(len(got) == len(ref), "%s: %d values" % (name, len(got)))
        for b in bad[:10]:
            tally.check(False, "%s point %d: %.6g, numpy %.6g" % (name, b, got[b], ref[b]))
        tally.check(len(bad) == 0, "%s: %d of %d points differ" % (name, len(bad), len(ref)))

    compare("bond-valence sum", bvs, ref_s)
    compare("energy grid", bvel, ref_e)
    compare("energy output", energy_out, ref_e)
    head = point_list.index("    X         Y         Z        Energy(eV)   #Contr.Terms")
    rows = [ln.split() for ln in point_list[head + 1:]]
    compare("energies of the point list", np.array([float(r[3]) for r in rows]), ref_e)
    counts = np.array([int(r[4]) for r in rows])
    tally.check(len(counts) == N ** 3, "point list: %d rows" % len(counts))
    for q in np.nonzero(counts != ref_n)[0][:10]:
        tally.check(False, "terms at point %d: %d, images within the cut-off %d" % (q, counts[q], ref_n[q]))
    tally.check(np.array_equal(counts, ref_n), "term counts")
    tally.check(narrow_miss == 62, "points where R/a, R/b, R/c ranges miss images: %d" % narrow_miss)
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
