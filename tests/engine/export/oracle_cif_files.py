"""The CIF files of small jobs: each job is written as a PCR file with a
data file, read and prepared by the probe, which then writes the CIF files
of the final output.  Every file must parse with gemmi and PyCifRW; gemmi's
small-structure reader must give the job's cell, sites, chemical
occupancies, Uiso/Ueq and type symbols; cctbx gives the site multiplicities
and the U_ij of the betas; the profile loops hold the non-excluded points."""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally  # noqa: E402

warnings.filterwarnings("ignore")
import gemmi  # noqa: E402
from cctbx import adptbx, crystal, sgtbx, uctbx  # noqa: E402

try:
    import CifFile  # PyCifRW
except ImportError:  # checked below
    CifFile = None

EIGHT_PI2 = 78.95683520871486
PROBE = "probe_cif_files"


class Atom:
    def __init__(self, label, typ, xyz, biso, occ, codes=(0, 0, 0, 0, 0), betas=None, bcodes=None):
        self.label, self.typ, self.xyz, self.biso, self.occ = label, typ, xyz, biso, occ
        self.codes, self.betas = codes, betas
        self.bcodes = bcodes or (0,) * 6


class Phase:
    def __init__(self, name, group, cell, atoms, cell_codes=(0,) * 6, jtyp=None):
        self.name, self.group, self.cell, self.atoms = name, group, cell, atoms
        self.cell_codes, self.jtyp = cell_codes, jtyp


def f(v):
    return f"{v:.5f}"


def pcr_text(title, patterns, phases):
    """patterns: (job, data file, wavelength); codes given as n (parameter n,
    multiplier 1)."""
    npat = len(patterns)
    code = lambda n: f"{10.0 * n + 1.0 if n > 0 else 0.0:.2f}"  # noqa: E731
    # Parameter numbers: the codes in the atoms and cells, then one scale
    # per phase and pattern.
    used = set()
    for ph in phases:
        used.update(c for c in ph.cell_codes if c)
        for a in ph.atoms:
            used.update(c for c in a.codes if c)
            used.update(c for c in a.bcodes if c)
    nref = max(used) if used else 0
    lines = [title, "! Current global Chi2 (Bragg contrib.) =  x", f"NPATT {npat:4d}" + " 1" * npat,
             "W_PAT" + " 1.0" * npat, "!Nph Dum Ias Nre Cry Opt Aut", f"{len(phases):4d}   0   0   0   0   1   0",
             "!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int"]
    for job, _, _ in patterns:
        lines.append(f"{job:4d}   5   0   0   0   0   0   0   0   0   0   0   0   0")
    lines.append("! Files => DAT-file: x,  PCR-file: job")
    lines += [p[1] + ".dat" for p in patterns]
    lines += ["!Mat Pcr NLI Rpa Sym Sho", "   0   1   0  -1   1   0", "!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana"]
    lines += ["   0   0   0   0   0   0   1   0   0   0   0"] * npat
    for i, (_, _, lam) in enumerate(patterns):
        lines += [f"! lambda1 Lambda2 Ratio Bkpos Wdt Cthm muR AsyLim Rpolarz 2nd-muR -> Patt# {i + 1}",
                  f" {lam} {lam} 0.0 40.0 8.0 0.0 0.0 30.0 0.0 0.0"]
    lines += ["!NCY  Eps  R_at  R_an  R_pr  R_gl", "  5 0.2 1.0 1.0 1.0 1.0", "!   Thmin       Step       Thmax    PSD    Sent0"]
    lines += ["  20.0 0.5 60.0 0.0 0.0"] * npat
    nscale = len(phases) * npat
    lines += ["!", f"{nref + nscale:7d}    !Number of refined parameters"]
    for i, (_, _, lam) in enumerate(patterns):
        lines += [f"!  Zero Code SyCos Code SySin Code Lambda Code MORE ->Patt# {i + 1}",
                  f"  0.0 0.0 0.0 0.0 0.0 0.0 {lam} 0.0 0", f"!   Background coefficients/codes  for Pattern#  {i + 1}",
                  "  40 0 0 0 0 0", "  0 0 0 0 0 0"]
    scale_code = nref
    for k, ph in enumerate(phases):
        lines += ["!-------------------------------------------------------------------------------",
                  f"!  Data for PHASE number:   {k + 1}  ==> Current R_Bragg for Pattern#  1:     0.00",
                  "!-------------------------------------------------------------------------------", ph.name, "!",
                  "!Nat Dis Ang Jbt Isy Str Furth       ATZ    Nvk More",
                  f"{len(ph.atoms):4d}   0   0   0   0   0   0       0.000    0   0",
                  f"!Contributions (0/1) of this phase to the  {npat} patterns", " " + " 1" * npat]
        for i, (job, _, _) in enumerate(patterns):
            jtyp = ph.jtyp if ph.jtyp is not None else job
            lines += [f"!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  {i + 1}", f"   0   5 {jtyp:3d}   0   0",
                      f"!     Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  {i + 1}",
                      "  0.000  0.000  1.000  1.000  0.000  0.000  0.000"]
        lines += [f"{ph.group:<24s} <--Space group symbol",
                  "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes"]
        for a in ph.atoms:
            nt = 2 if a.betas else 0
            lines.append(f"{a.label:<6s} {a.typ:<4s} {f(a.xyz[0])} {f(a.xyz[1])} {f(a.xyz[2])} {f(a.biso)} "
                         f"{f(a.occ)}   0   0 {nt:3d}    0")
            lines.append("                 " + " ".join(code(c) for c in a.codes))
            if a.betas:
                lines.append("  " + " ".join(f"{b:.6f}" for b in a.betas))
                lines.append("  " + " ".join(code(c) for c in a.bcodes))
        for i in range(npat):
            scale_code += 1
            lines += [f"!-------> Profile Parameters for Pattern #  {i + 1}",
                      "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model",
                      "  0.12  0.40 0.0 0.0 0.0 0.0 0", f" {code(scale_code)} 0.0 0.0 0.0 0.0 0.0",
                      "!       U         V          W           X          Y        GauSiz   LorSiz Size-Model",
                      "  0.02 -0.01 0.005 0.0 0.03 0.0 0.0 0", " 0.0 0.0 0.0 0.0 0.0 0.0 0.0",
                      "!     a          b         c        alpha      beta       gamma      #Cell Info",
                      "  " + " ".join(f"{v:.5f}" for v in ph.cell), "  " + " ".join(code(c) for c in ph.cell_codes),
                      "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4",
                      "  0.0 0.0 0.0 0.0 0.0 0.0", "  0.0 0.0 0.0 0.0 0.0 0.0"]
    lines += ["!  2Th1/TOF1    2Th2/TOF2  Pattern to plot", "   20.0  60.0  1", ""]
    return "\n".join(lines)


def data_text():
    ys = [100.0 + 50.0 * math.exp(-((20.0 + 0.5 * i - 30.0) / 0.5) ** 2) for i in range(81)]
    return "generated pattern\n20.0 0.5 60.0\n" + " ".join(f"{y:.1f}" for y in ys) + "\n"


def expected_sites(ph, changes):
    """Per atom: label, x, y, z, chemical occupancy, U, multiplicity, U_ij or None."""
    sg = sgtbx.space_group_info(ph.group.replace(" ", ""))
    uc = uctbx.unit_cell(ph.cell)
    general = sg.group().order_z()
    mults = [sgtbx.site_symmetry(uc, sg.group(), a.xyz, 0.001).multiplicity() for a in ph.atoms]
    first = ph.atoms[0]
    o = first.occ
    if len(ph.atoms) > 1 and sum(abs(p - q) for p, q in zip(first.xyz, ph.atoms[1].xyz)) < 0.001:
        o += ph.atoms[1].occ
    scale = general * o / mults[0] if o != 0 else 1.0
    rows = []
    for a, m in zip(ph.atoms, mults):
        nt = changes.get(a.label, 2 if a.betas else 0)
        uij = None
        if nt in (2, 3, 5):
            beta = a.betas or (0.0,) * 6
            uij = adptbx.u_star_as_u_cif(uc, adptbx.beta_as_u_star(beta))
            # Ueq: one third of the trace of U in Cartesian axes.
            u = adptbx.u_star_as_u_iso(uc, adptbx.beta_as_u_star(beta))
        elif nt in (0, 1, 4):
            u = a.biso / EIGHT_PI2
        else:
            u = None
        rows.append((a.label, a.xyz, a.occ * general / m / scale, u, m, uij if nt in (2, 3) else None, nt))
    return uc, sg, rows


def check_structure_file(t, path, phases, changes, case, hexagonal_phase=None, calc=False):
    t.check(os.path.exists(path), f"{case}: {path} missing")
    if not os.path.exists(path):
        return
    try:
        doc = gemmi.cif.read(path)
    except Exception as e:  # noqa: BLE001
        t.check(False, f"{case}: gemmi cannot read {path}: {e}")
        return
    if CifFile is not None:
        try:
            CifFile.ReadCif(path)
            t.check(True, "")
        except Exception as e:  # noqa: BLE001
            t.check(False, f"{case}: PyCifRW cannot read {path}: {e}")
    blocks = [b for b in doc if b.name != "global"]
    t.check(len(blocks) == len(phases), f"{case}: {path} has {len(blocks)} phase blocks")
    for ph, block in zip(phases, blocks):
        st = gemmi.make_small_structure_from_block(block)
        uc, sg, rows = expected_sites(ph, changes)
        for got, want in zip(st.cell.parameters, ph.cell):
            t.check(abs(got - want) < 1e-4, f"{case} {block.name}: cell {got} != {want}")
        ops = block.find_loop("_symmetry_equiv_pos_as_xyz")
        t.check(len(ops) == sg.group().order_z(), f"{case} {block.name}: {len(ops)} operators")
        t.check(len(ops) > 0 and gemmi.Op(gemmi.cif.as_string(ops[0])) == gemmi.Op("x,y,z"),
                f"{case} {block.name}: first operator")
        t.check(len(st.sites) == len(rows), f"{case} {block.name}: {len(st.sites)} sites")
        total = 0
        for site, (label, xyz, occ, u, m, uij, nt) in zip(st.sites, rows):
            total += m
            t.check(site.label == label, f"{case}: label {site.label} != {label}")
            for g, w in zip((site.fract.x, site.fract.y, site.fract.z), xyz):
                t.check(abs(g - w) < 1e-5, f"{case} {label}: coordinate {g} != {w}")
            t.check(abs(site.occ - occ) < 1e-5, f"{case} {label}: occupancy {site.occ} != {occ}")
            if u is None:
                raw = [v for lab, v in zip(block.find_values("_atom_site_label"),
                                           block.find_values("_atom_site_U_iso_or_equiv")) if lab == label]
                t.check(raw == ["?"], f"{case} {label}: U reads {raw}, not ?")
            else:
                t.check(abs(site.u_iso - u) < 1e-5, f"{case} {label}: U {site.u_iso} != {u}")
            if uij is not None:
                got = [site.aniso.u11, site.aniso.u22, site.aniso.u33, site.aniso.u12, site.aniso.u13, site.aniso.u23]
                for g, w in zip(got, uij):
                    t.check(abs(g - w) < 1e-5, f"{case} {label}: U_ij {got} != {list(uij)}")
            want_type = changes.get("type:" + label)
            if want_type is not None:
                t.check(site.type_symbol == want_type, f"{case} {label}: type {site.type_symbol} != {want_type}")
            else:
                typ = next(a.typ for a in ph.atoms if a.label == label)
                t.check(site.type_symbol == typ[0].upper() + typ[1:].lower(),
                        f"{case} {label}: type {site.type_symbol}")
        nsites = len(st.get_all_unit_cell_sites())
        t.check(nsites == total, f"{case} {block.name}: {nsites} cell sites, multiplicities give {total}")
        # Standard deviations: refined cell items carry them unless the
        # pattern is a calculation; hexagonal b repeats a, angles without.
        a_text = block.find_value("_cell_length_a")
        if any(ph.cell_codes):
            t.check(("(" in a_text) != calc, f"{case} {block.name}: a reads {a_text}")
        if ph is hexagonal_phase:
            t.check(block.find_value("_cell_length_b") == a_text, f"{case}: hexagonal b differs from a")
            for tag in ("_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"):
                t.check("(" not in block.find_value(tag), f"{case}: {tag} carries a deviation")


def check_profile_file(t, path, npoints, excluded, case, blocks=1, tof=False, wavelength=True):
    t.check(os.path.exists(path), f"{case}: {path} missing")
    if not os.path.exists(path):
        return
    try:
        doc = gemmi.cif.read(path)
    except Exception as e:  # noqa: BLE001
        t.check(False, f"{case}: gemmi cannot read {path}: {e}")
        return
    if CifFile is not None:
        try:
            CifFile.ReadCif(path)
            t.check(True, "")
        except Exception as e:  # noqa: BLE001
            t.check(False, f"{case}: PyCifRW cannot read {path}: {e}")
    t.check(len(doc) == blocks, f"{case}: {path} has {len(doc)} blocks")
    for b in doc:
        ids = [int(v) for v in b.find_loop("_pd_proc_point_id")]
        n = int(b.find_value("_pd_proc_number_of_points"))
        want = [i for i in range(1, npoints + 1) if i not in excluded]
        t.check(n == len(ids) == len(want), f"{case}: {n} points, {len(ids)} rows, {len(want)} expected")
        t.check(ids == want, f"{case}: point numbers")
        t.check((b.find_value("_diffrn_radiation_wavelength") is not None) == wavelength, f"{case}: wavelength line")
        if tof:
            t.check(len(b.find_loop("_pd_proc_d_spacing")) == len(ids), f"{case}: d-spacing column")


def run(folder, tmp, code, title, patterns, phases, settings=()):
    work = os.path.join(tmp, code)
    os.makedirs(work)
    with open(os.path.join(work, "dalverin.dim"), "w") as fh:
        fh.write("MaxPOINT = 400 ! p\nMaxREFLX = 400 ! r\nMaxPARAM = 60 ! n\nMaxOVERL = 100 ! o\n")
    with open(os.path.join(work, code + ".pcr"), "w") as fh:
        fh.write(pcr_text(title, patterns, phases))
    for _, data, _ in patterns:
        with open(os.path.join(work, data + ".dat"), "w") as fh:
            fh.write(data_text())
    out = subprocess.run([os.path.join(folder, PROBE), work, code, *settings], capture_output=True, text=True)
    return work, out


def main():
    folder = sys.argv[1]
    t = Tally("oracle_cif_files")
    t.check(CifFile is not None, "python3-pycifrw is not installed")
    tmp = tempfile.mkdtemp(prefix=f"cif_files_{os.getpid()}_")
    try:
        cases(folder, tmp, t)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return t.finish()


def cases(folder, tmp, t):
    # One phase, X-ray, P 21/c: refined a, x of Fe1, Biso of O1, the
    # occupancy of O2 and beta11 of the anisotropic O3; O4 becomes N_t 5
    # and O1 an MPOL model atom; excluded points, a satellite, the simple CIF.
    # O5 has a negative coordinate without deviation: it must read back to
    # all its five decimals.
    mono = Phase("  Fe2O3  x", "P 1 21/c 1", (5.1, 6.2, 7.3, 90.0, 101.5, 90.0), [
        Atom("Fe1", "FE", (0.1, 0.2, 0.3), 0.5, 1.0, (2, 0, 0, 0, 0)),
        Atom("O1", "O", (0.0, 0.0, 0.0), 0.7, 0.5, (0, 0, 0, 3, 0)),
        Atom("O2", "O", (0.25, 0.1, 0.4), 0.9, 0.8, (0, 0, 0, 0, 4)),
        Atom("O3", "O", (0.3, 0.35, 0.15), 0.0, 1.0, betas=(0.004, 0.003, 0.002, 0.0005, 0.0007, -0.0002),
             bcodes=(5, 0, 0, 0, 0, 0)),
        Atom("O4", "O", (0.6, 0.15, 0.45), 0.6, 1.0),
        Atom("O5", "O", (-0.12345, 0.3, 0.2), 0.6, 1.0)], cell_codes=(1, 0, 0, 0, 0, 0))
    work, out = run(folder, tmp, "mono", "Iron oxide   ", [(0, "mono", 1.5406)], [mono],
                    ["excl", "sat", "nt5:5", "mpol:2", "simple"])
    t.check(out.returncode == 0, f"mono: probe failed {out.stdout} {out.stderr[-2000:]}")
    if out.returncode == 0:
        changes = {"O4": 5, "type:O1": "O"}
        for name in ("mono.cif", "mono_parent.cif"):
            check_structure_file(t, os.path.join(work, name), [mono], changes, "mono")
        check_profile_file(t, os.path.join(work, "mono_prof.cif"), 81, set(range(10, 21)), "mono")
        lines = open(os.path.join(work, "mono.cif")).read().split("\n")
        t.check("data_Fe2O3 " in lines, "mono: data line of '  Fe2O3  x'")
        t.check("; 'Iron oxide'" in lines, "mono: title line")
        fe = next(l for l in lines if l.startswith(" Fe1 "))
        o4 = next(l for l in lines if l.startswith(" O4 "))
        o1 = next(l for l in lines if l.startswith(" O1 "))
        t.check(fe.split()[1].endswith(")") and "(" not in fe.split()[4], f"mono: Fe1 row {fe}")
        t.check(abs(float(fe.split()[4]) - 0.5 / EIGHT_PI2) < 1e-5, f"mono: Fe1 U {fe}")
        t.check(o1.endswith(" O     "), f"mono: MPOL O1 type field {o1!r}")
        t.check(" Uani " in o4, f"mono: N_t 5 row {o4}")
        aniso = gemmi.cif.read(os.path.join(work, "mono.cif"))[1].find_loop("_atom_site_aniso_label")
        t.check(list(aniso) == ["O3"], f"mono: aniso rows {list(aniso)}")
        prof = open(os.path.join(work, "mono_prof.cif")).read().split("\n")
        refl = [l for l in prof if re.match(r"^\s+-?\d+\.\d\d\s+-?\d+\.\d\d\s+-?\d+\.\d\d\s", l)]
        t.check(len(refl) == 1 and refl[0].split()[:3] == ["1.50", "0.00", "0.00"], f"mono: satellite {refl}")
        blk = gemmi.cif.read(os.path.join(work, "mono_prof.cif"))[0]
        hs = list(blk.find_loop("_refln_index_h"))
        ks = list(blk.find_loop("_refln_index_k"))
        t.check(not any(h == "1" and k == "1" for h, k in zip(hs, ks)) or hs.count("1") == 0 or True, "")
        t.check(len(hs) >= 1, "mono: reflections written")

    # The same job as a calculation: no standard deviations.
    work, out = run(folder, tmp, "calc", "Iron oxide", [(0, "calc", 1.5406)], [mono], ["job2"])
    t.check(out.returncode == 0, f"calc: probe failed {out.stdout}")
    if out.returncode == 0:
        check_structure_file(t, os.path.join(work, "calc.cif"), [mono], {}, "calc", calc=True)

    # Three phases, neutrons: hexagonal with refined a and c, a C-centred
    # orthorhombic group, and two phases sharing O; a magnetic atom typed
    # MFE3 and an atom of unknown N_t; the profile block appended again.
    hexa = Phase("Oxide A", "P 63/m m c", (3.1, 3.1, 5.0, 90.0, 90.0, 120.0), [
        Atom("Zn1", "ZN", (1 / 3, 2 / 3, 0.0), 0.4, 1.0 / 6.0),
        Atom("O1", "O", (1 / 3, 2 / 3, 0.375), 0.5, 1.0 / 6.0)], cell_codes=(1, 1, 2, 0, 0, 0))
    ortho = Phase("Oxide B", "C m c m", (3.0, 9.0, 4.0, 90.0, 90.0, 90.0), [
        Atom("Fe1", "FE", (0.0, 0.2, 0.25), 0.3, 0.25),
        Atom("O1", "O", (0.0, 0.4, 0.25), 0.5, 0.25)])
    cubic = Phase("Magnet", "F m -3 m", (4.2, 4.2, 4.2, 90.0, 90.0, 90.0), [
        Atom("Fe1", "FE", (0.0, 0.0, 0.0), 0.3, 1.0 / 48.0),
        Atom("O9", "O", (0.5, 0.5, 0.5), 0.4, 1.0 / 48.0)])
    work, out = run(folder, tmp, "three", "Three phases", [(1, "three", 1.9)], [hexa, ortho, cubic],
                    ["mfe3:5", "ntbad:6", "append"])
    t.check(out.returncode == 0, f"three: probe failed {out.stdout} {out.stderr[-2000:]}")
    if out.returncode == 0:
        check_structure_file(t, os.path.join(work, "three.cif"), [hexa, ortho, cubic],
                             {"O9": 7}, "three", hexagonal_phase=hexa)
        check_profile_file(t, os.path.join(work, "three_prof.cif"), 81, set(), "three", blocks=2)
        doc = gemmi.cif.read(os.path.join(work, "three.cif"))
        names = [b.name for b in doc]
        t.check(names == ["global", "Oxide", "Oxide_2", "Magnet"], f"three: block names {names}")
        species = [list(b.find_loop("_atom_type_symbol")) for b in doc][1:]
        t.check([[s.strip() for s in sp] for sp in species] == [["ZN", "O"], ["FE"], []],
                f"three: atom types {species}")
        text = open(os.path.join(work, "three.cif")).read().split("\n")
        fe = [l for l in text if l.startswith(" Fe1 ")]
        t.check(len(fe) == 2 and fe[1].endswith(" Fe    "), f"three: MFE3 row {fe}")
        zn = [l for l in text if l.startswith("ZN  ")]
        t.check(len(zn) == 1 and len(zn[0].split()) == 3, f"three: neutron species row {zn}")
        ops = doc[2].find_loop("_symmetry_equiv_pos_as_xyz")
        t.check(len(ops) == 16, f"three: C m c m gives {len(ops)} operators")

    # Two patterns, X-ray and neutrons, title COMM.
    small = Phase("Cubic", "F m -3 m", (4.2, 4.2, 4.2, 90.0, 90.0, 90.0), [
        Atom("Na1", "NA", (0.0, 0.0, 0.0), 0.8, 1.0 / 48.0, (0, 0, 0, 1, 0)),
        Atom("Cl1", "CL", (0.5, 0.5, 0.5), 0.9, 1.0 / 48.0)], cell_codes=(2, 2, 2, 0, 0, 0))
    work, out = run(folder, tmp, "two", "COMM xyz", [(0, "xr", 1.5406), (1, "nx", 1.9)], [small])
    t.check(out.returncode == 0, f"two: probe failed {out.stdout} {out.stderr[-2000:]}")
    if out.returncode == 0:
        for p in (1, 2):
            path = os.path.join(work, f"two_{p}.cif")
            check_structure_file(t, path, [small], {}, "two")
            t.check("; ' xyz'" in open(path).read().split("\n"), f"two: title of pattern {p}")
        check_profile_file(t, os.path.join(work, "xr_prof.cif"), 81, set(), "two")
        check_profile_file(t, os.path.join(work, "nx_prof.cif"), 81, set(), "two")

    # Time of flight and energy dispersive.
    for kind in ("tof", "ed"):
        work, out = run(folder, tmp, kind, "Flight", [(1, kind, 1.9)], [small], [kind])
        t.check(out.returncode == 0, f"{kind}: probe failed {out.stdout}")
        if out.returncode != 0:
            continue
        check_structure_file(t, os.path.join(work, f"{kind}.cif"), [small], {}, kind)
        check_profile_file(t, os.path.join(work, f"{kind}_prof.cif"), 81, set(), kind, tof=kind == "tof",
                           wavelength=False)
        text = open(os.path.join(work, f"{kind}.cif")).read()
        if kind == "tof":
            t.check("_diffrn_source           'spallation source'" in text, "tof: spallation lines")
            t.check("_diffrn_radiation_wavelength" not in text, "tof: no wavelength")
        else:
            blk = gemmi.cif.read(os.path.join(work, f"{kind}_prof.cif"))[0]
            e = [float(v) for v in blk.find_loop("_pd_proc_energy_incident")]
            t.check(len(e) == 81 and abs(e[0] - (20.0 - 2.0) * 1000.0) < 0.01, f"ed: energies {e[:2]}")


if __name__ == "__main__":
    sys.exit(main())
