"""The distance and bond-valence run on two refined phases of one job, a
rutile-type TiO2 and a cubic perovskite SrTiO3, both with Jdi 3, bond-valence
sums and Rpa -1.  The job is written as a PCR file, read by the probe, which
runs the analysis of both phases.  Each "_dis.cif" must parse with gemmi and
PyCifRW; its bonds around each atom must be the cctbx pairs up to Max_dst
(neighbors_fast_pair_generator) to 1e-4; the bond-valence sums of the ".dis"
report must be the numpy sums of exp((d0 - d)/B0) over the cation-anion
bonds, with the published parameters d0 (Ti4+-O2- 1.815, Sr2+-O2- 2.118) and
B0 0.37."""
import os
import re
import subprocess
import sys
import tempfile
import warnings
from collections import defaultdict

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally  # noqa: E402

warnings.filterwarnings("ignore")
import gemmi  # noqa: E402
import numpy as np  # noqa: E402
from cctbx import crystal  # noqa: E402
from cctbx.array_family import flex  # noqa: E402

try:
    import CifFile  # PyCifRW
except ImportError:  # checked below
    CifFile = None

PROBE = "probe_bond_valence_run"
MAX_DST = 3.0
D0 = {("TI+4", "O-2"): 1.815, ("SR+2", "O-2"): 2.118}
B0 = 0.37

# name, group, cell, cations, anions, atoms (label, type, species number, xyz, occupancy)
PHASES = [
    ("Rutile TiO2", "P 42/m n m", (4.5937, 4.5937, 2.9587, 90.0, 90.0, 90.0), ["TI+4"], ["O-2"],
     [("Ti1", "TI", 1, (0.0, 0.0, 0.0), 0.125), ("O1", "O", 2, (0.3048, 0.3048, 0.0), 0.25)]),
    ("Perovskite SrTiO3", "P m -3 m", (3.905, 3.905, 3.905, 90.0, 90.0, 90.0), ["SR+2", "TI+4"], ["O-2"],
     [("Sr1", "SR", 1, (0.5, 0.5, 0.5), 0.02083), ("Ti1", "TI", 2, (0.0, 0.0, 0.0), 0.02083),
      ("O1", "O", 3, (0.5, 0.0, 0.0), 0.0625)]),
]


def pcr_text():
    lines = ["Bond-valence oracle job", "NPATT    1 1", "W_PAT 1.0", "!Nph Dum Ias Nre Cry Opt Aut",
             f"{len(PHASES):4d}   0   0   0   0   0   0",
             "!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int",
             "   0   5   0   0   0   0   0   0   0   0   0   0   0   0",
             "! Files => DAT-file: x,  PCR-file: job", "x.dat",
             "!Mat Pcr NLI Rpa Sym Sho", "   0   1   0  -1   0   0",
             "!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana", "   0   0   0   0   0   0   1   0   0   0   0",
             "! lambda1 Lambda2 Ratio Bkpos Wdt Cthm muR AsyLim Rpolarz 2nd-muR -> Patt# 1",
             " 1.54056 1.54056 0.0 40.0 8.0 0.0 0.0 30.0 0.0 0.0",
             "!NCY  Eps  R_at  R_an  R_pr  R_gl", "  5 0.2 1.0 1.0 1.0 1.0",
             "!   Thmin       Step       Thmax    PSD    Sent0", "  20.0 0.5 60.0 0.0 0.0",
             "!", "      0    !Number of refined parameters",
             "!  Zero Code SyCos Code SySin Code Lambda Code MORE ->Patt# 1",
             "  0.0 0.0 0.0 0.0 0.0 0.0 1.54056 0.0 0",
             "!   Background coefficients/codes  for Pattern#  1", "  40 0 0 0 0 0", "  0 0 0 0 0 0"]
    for k, (name, group, cell, cations, anions, atoms) in enumerate(PHASES):
        lines += ["!-------------------------------------------------------------------------------",
                  f"!  Data for PHASE number:   {k + 1}  ==> Current R_Bragg for Pattern#  1:     0.00",
                  "!-------------------------------------------------------------------------------", name, "!",
                  "!Nat Dis Ang Jbt Isy Str Furth       ATZ    Nvk More",
                  f"{len(atoms):4d}   0   0   0   0   0   0       0.000    0   1",
                  "!Jvi Jdi Hel Sol Mom Ter  N_Domains", "   0   3   0   0   0   0      0",
                  "!Contributions (0/1) of this phase to the  1 patterns", " 1",
                  "!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  1", "   0   5   0   0   0",
                  "!     Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  1",
                  "  0.000  0.000  1.000  1.000  0.000  0.000  0.000",
                  "! Max_dst(dist) (angles)  Bond-Valence Calc.", f"  {MAX_DST:.4f}  2.5000  BVS",
                  "!  N_cations   N_anions     Tolerance(%) / Name or cations/ and Anions",
                  f"  {len(cations)}  {len(anions)}  20.0", " " + " ".join(cations), " " + " ".join(anions),
                  f"{group:<24s} <--Space group symbol",
                  "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes"]
        for label, typ, spc, xyz, occ in atoms:
            lines.append(f"{label:<6s} {typ:<4s} {xyz[0]:.5f} {xyz[1]:.5f} {xyz[2]:.5f} 0.50000 {occ:.5f}"
                         f"   0   0   0 {spc:4d}")
            lines.append("                 0.00 0.00 0.00 0.00 0.00")
        lines += ["!-------> Profile Parameters for Pattern #  1",
                  "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model",
                  "  0.12  0.40 0.0 0.0 0.0 0.0 0", " 0.0 0.0 0.0 0.0 0.0 0.0",
                  "!       U         V          W           X          Y        GauSiz   LorSiz Size-Model",
                  "  0.02 -0.01 0.005 0.0 0.03 0.0 0.0 0", " 0.0 0.0 0.0 0.0 0.0 0.0 0.0",
                  "!     a          b         c        alpha      beta       gamma      #Cell Info",
                  "  " + " ".join(f"{v:.5f}" for v in cell), "  0.0 0.0 0.0 0.0 0.0 0.0",
                  "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4",
                  "  0.0 0.0 0.0 0.0 0.0 0.0", "  0.0 0.0 0.0 0.0 0.0 0.0"]
    lines += ["!  2Th1/TOF1    2Th2/TOF2  Pattern to plot", "   20.0  60.0  1", ""]
    return "\n".join(lines)


def cctbx_neighbours(group, cell, atoms):
    """Per atom label: (neighbour label, distance) of every neighbour up to MAX_DST."""
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=group)
    sites = flex.vec3_double([a[3] for a in atoms])
    asu = cs.asu_mappings(buffer_thickness=MAX_DST)
    asu.process_sites_frac(sites, min_distance_sym_equiv=0.5)
    table = crystal.pair_asu_table(asu)
    for pair in crystal.neighbors_fast_pair_generator(asu, distance_cutoff=MAX_DST, minimal=False):
        table.add_pair(pair)
    sym = table.extract_pair_sym_table(skip_j_seq_less_than_i_seq=False, all_interactions_from_inside_asu=True)
    uc = cs.unit_cell()
    out = {}
    for i, row in enumerate(sym):
        out[atoms[i][0]] = sorted((atoms[j][0], uc.distance(sites[i], op * sites[j]))
                                  for j, ops in row.items() for op in ops)
    return out


def cif_bonds(t, path, case):
    """Per first label: sorted (second label, distance) of the _geom_bond loop."""
    try:
        doc = gemmi.cif.read(path)
    except Exception as e:  # noqa: BLE001
        t.check(False, f"{case}: gemmi cannot read {path}: {e}")
        return None
    if CifFile is not None:
        try:
            CifFile.ReadCif(path)
            t.check(True, "")
        except Exception as e:  # noqa: BLE001
            t.check(False, f"{case}: PyCifRW cannot read {path}: {e}")
    else:
        t.check(False, "PyCifRW is not installed")
    block = doc.sole_block()
    table = block.find("_geom_bond_", ["atom_site_label_1", "atom_site_label_2", "distance"])
    bonds = defaultdict(list)
    for row in table:
        bonds[row[0]].append((row[1], float(re.sub(r"\(.*\)", "", row[2]))))
    return {k: sorted(v) for k, v in bonds.items()}


def dis_sums(text):
    """Per atom label (4 characters, trimmed): the bond-valence sum of the report."""
    sums = {}
    for m in re.finditer(r"Bond-valence and coordination of atom: (.{4}).*?Sums:\s*(-?[\d.]+)\(", text, re.S):
        sums[m.group(1).strip()] = float(m.group(2))
    return sums


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    t = Tally("oracle_bond_valence_run")
    with tempfile.TemporaryDirectory(prefix="oracle_bvs_run_") as work:
        with open(os.path.join(work, "job.pcr"), "w") as f:
            f.write(pcr_text())
        with open(os.path.join(work, "x.dat"), "w") as f:
            f.write("pattern\n20.0 0.5 21.0\n1 1 1\n")
        with open(os.path.join(work, "dalverin.dim"), "w") as f:
            f.write("MaxPOINT = 200 ! p\nMaxREFLX = 50 ! r\nMaxPARAM = 20 ! n\nMaxOVERL = 10 ! o\n")
        out = subprocess.run([os.path.join(folder, PROBE), work, "job"], capture_output=True, text=True)
        t.check(out.returncode == 0, f"probe failed: {out.stdout} {out.stderr}")
        t.check("TOLERANCE 9.99999975e-06" in out.stdout, f"tolerance after the runs: {out.stdout}")
        for k, (name, group, cell, cations, anions, atoms) in enumerate(PHASES, start=1):
            case = name
            want = cctbx_neighbours(group, cell, atoms)
            got = cif_bonds(t, os.path.join(work, f"job_{k}_dis.cif"), case)
            if got is None:
                continue
            t.check(set(got) == set(want), f"{case}: central atoms {sorted(got)} != {sorted(want)}")
            for label, nb in want.items():
                g = got.get(label, [])
                t.check(len(g) == len(nb), f"{case} {label}: {len(g)} bonds, cctbx {len(nb)}")
                for (gl, gd), (wl, wd) in zip(g, nb):
                    t.check(gl == wl and abs(gd - wd) < 1e-4, f"{case} {label}: bond {gl} {gd} != {wl} {wd}")
            # Bond-valence sums over the cation-anion bonds.
            species = {a[0]: (cations + anions)[a[2] - 1] for a in atoms}
            with open(os.path.join(work, f"job_{k}.dis")) as f:
                sums = dis_sums(f.read())
            for label, nb in want.items():
                si = species[label]
                terms = []
                for other, d in nb:
                    so = species[other]
                    pair = (si, so) if (si, so) in D0 else (so, si)
                    if pair in D0:
                        terms.append(np.exp((D0[pair] - d) / B0))
                expected = float(np.sum(terms))
                t.check(label in sums, f"{case} {label}: no bond-valence sum in the report")
                if label in sums:
                    t.check(abs(sums[label] - expected) < 1.5e-3,
                            f"{case} {label}: sum {sums[label]} != {expected:.4f}")
            t.check(os.path.exists(os.path.join(work, f"job_{k}_sum.bvs")), f"{case}: no _sum.bvs")
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
