"""The CIF files that the console program dalverin writes at the end of small
jobs run with Rpa -1: a calculation of one monoclinic X-ray pattern, a short
refinement (one cycle) of three neutron phases (hexagonal with a refined a,
a C-centred orthorhombic group, phases sharing O), a calculation of
twelve patterns that gives job_1.cif .. job_12.cif, and a neutron
time-of-flight calculation.  Every CIF file parses with
gemmi and PyCifRW; gemmi's small-structure reader gives the job's cell (the
refined cell as the program wrote it back into the PCR file), labels,
coordinates, chemical occupancies, Uiso and type symbols, and as many unit
cell sites as cctbx's site multiplicities; the U_ij of the betas equal
cctbx's; each "_prof.cif" holds one row per point of its pattern.

The jobs, files and checks are those of oracle_cif_files.py, which runs the
same writers inside a probe; here the whole program runs from the PCR file.
The program is found in the build folder named by DALVERIN (its parent
folder of the probes otherwise)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import warnings

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
sys.path.insert(0, HERE)
from oracle_util import Tally, console_program  # noqa: E402
from oracle_cif_files import (Atom, Phase, CifFile, check_profile_file, check_structure_file,  # noqa: E402
                              data_text, pcr_text)

warnings.filterwarnings("ignore")
import gemmi  # noqa: E402

NPOINTS = 81  # the points of data_text()


# A neutron time-of-flight calculation (Job 3, Uni 1, profile 9) of the
# cubic phase: 81 points from 5000 to 9000 microseconds, DIFC 5000.
TOF_PCR = """Flight
NPATT    1 1
W_PAT 1.0
!Nph Dum Ias Nre Cry Opt Aut
   1   0   0   0   0   1   0
!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int
   3   9   0   0   0   0   0   0   0   0   1   0   0   0
! Files => DAT-file: x,  PCR-file: job
tof.dat
!Mat Pcr NLI Rpa Sym Sho
   0   1   0  -1   1   0
!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana
   0   0   0   0   0   0   1   0   0   0   0
! Bkpos    Wdt   Iabscor  for Pattern#  1
  7000.0  8.0  0
!NCY  Eps  R_at  R_an  R_pr  R_gl
  1 0.2 1.0 1.0 1.0 1.0
!  TOF-min   <Step>   TOF-max    PSD    Sent0
  5000.0 50.0 9000.0 0.0 0.0
!
      0    !Number of refined parameters
!  Zero Code Dtt1 Code Dtt2 Code 2ThBank Code MORE ->Patt# 1
  3.0 0.0 5000.0 0.0 0.0 0.0 90.0 0.0 0
!   Background coefficients/codes  for Pattern#  1
  40 0 0 0 0 0
  0 0 0 0 0 0
!-------------------------------------------------------------------------------
Cubic
!
!Nat Dis Ang Jbt Isy Str Furth       ATZ    Nvk More
   2   0   0   0   0   0   0       0.000    0   0
!Contributions (0/1) of this phase to the  1 patterns
 1
!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  1
   0   9   1   0   0
!     Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  1
  0.000  0.000  1.000  1.000  0.000  0.000  0.000
F m -3 m                 <--Space group symbol
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
Na1    NA   0.00000 0.00000 0.00000 0.80000 0.02083   0   0   0    0
                 0.00 0.00 0.00 0.00 0.00
Cl1    CL   0.50000 0.50000 0.50000 0.90000 0.02083   0   0   0    0
                 0.00 0.00 0.00 0.00 0.00
!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  0.12  0.0 0.0 0.0 0.0 0.0 0
  0.0 0.0 0.0 0.0 0.0 0.0
!  Sig-2     Sig-1     Sig-0     Xt        Yt        Z1        Zo    Size-Model
  0.0 30.0 5.0 0.0 0.0 0.0 0.0 0
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
!  Gam-2     Gam-1     Gam-0     LStr      LSiz
  0.0 2.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0
!     a          b         c        alpha      beta       gamma      #Cell Info
  4.2 4.2 4.2 90.0 90.0 90.0
  0.0 0.0 0.0 0.0 0.0 0.0
!  Pref1    Pref2    alph0    beta0    alph1    beta1
  0.0 0.0 0.0 0.03 0.2 0.01
  0.0 0.0 0.0 0.0 0.0 0.0
!  Shp1  CShp1  Shp2  CShp2
  0.0 0.0 0.0 0.0
!  TOF-min  TOF-max  Pattern to plot
   5000.0  9000.0  1
"""


def job_text(title, patterns, phases, ncy, start, points):
    """The PCR text of oracle_cif_files with NCY cycles and a range of
    points from start (2theta) in steps of 0.5."""
    text = pcr_text(title, patterns, phases)
    text = text.replace("\n  20.0 0.5 60.0 0.0 0.0", f"\n  {start:.1f} 0.5 {start + 0.5 * (points - 1):.1f} 0.0 0.0")
    return text.replace("\n  5 0.2 1.0 1.0 1.0 1.0\n", f"\n  {ncy} 0.2 1.0 1.0 1.0 1.0\n", 1)


def short_data(start, points):
    """The counts of data_text() on the range of job_text()."""
    lines = data_text().split("\n")
    values = lines[2].split()[:points]
    return f"{lines[0]}\n{start:.1f} 0.5 {start + 0.5 * (points - 1):.1f}\n{' '.join(values)}\n"


def refined_cells(pcr, nphases):
    """The cell of each phase as the program wrote it back into the PCR
    file (the first cell line of each phase)."""
    lines = open(pcr).read().split("\n")
    cells = []
    for i, line in enumerate(lines):
        if line.startswith("!     a          b         c") and len(cells) < nphases:
            values = [float(v) for v in lines[i + 1].split()[:6]]
            # One cell per phase: the blocks of later patterns repeat it.
            if not cells or len(cells) < nphases:
                cells.append(tuple(values))
    return cells


def run_job(dalverin, tmp, code, title, patterns, phases, ncy, start=20.0, points=NPOINTS):
    work = os.path.join(tmp, code)
    os.makedirs(work)
    with open(os.path.join(work, "dalverin.dim"), "w") as fh:
        fh.write("MaxPOINT = 200 ! p\nMaxREFLX = 200 ! r\nMaxPARAM = 40 ! n\nMaxOVERL = 60 ! o\n")
    with open(os.path.join(work, code + ".pcr"), "w") as fh:
        fh.write(job_text(title, patterns, phases, ncy, start, points))
    for _, data, _ in patterns:
        with open(os.path.join(work, data + ".dat"), "w") as fh:
            fh.write(short_data(start, points))
    out = subprocess.run([dalverin, code], input="", capture_output=True, text=True, cwd=work, timeout=120)
    return work, out


def ended(t, out, case):
    lines = out.stdout.rstrip("\n").split("\n")
    ok = out.returncode == 0 and lines[-1] == " => END"
    t.check(ok, f"{case}: status {out.returncode}, last lines {lines[-6:]}, stderr {out.stderr[-1500:]}")
    return ok


def every_cif_parses(t, work, case):
    """gemmi reads every CIF file of the folder (the checks of each file
    below also read it with PyCifRW)."""
    names = sorted(n for n in os.listdir(work) if n.endswith(".cif"))
    for name in names:
        path = os.path.join(work, name)
        try:
            gemmi.cif.read(path)
            t.check(True, "")
        except Exception as e:  # noqa: BLE001
            t.check(False, f"{case}: gemmi cannot read {name}: {e}")
    return names


def cif_cells(t, path, cells, case):
    """The cells of the phase blocks as written, each value equal to the
    refined one to its printed digits (a refined value is rounded to the
    digits of its standard deviation)."""
    tags = ("_cell_length_a", "_cell_length_b", "_cell_length_c",
            "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma")
    blocks = [b for b in gemmi.cif.read(path) if b.name != "global"]
    written = []
    for block, cell in zip(blocks, cells):
        values = []
        for tag, want in zip(tags, cell):
            text = block.find_value(tag)
            number = text.split("(")[0]
            digits = len(number.split(".")[1]) if "." in number else 0
            values.append(float(number))
            t.check(abs(float(number) - want) <= 0.5 * 10.0 ** -digits + 1e-6,
                    f"{case} {block.name}: {tag} {text} against the refined {want}")
        written.append(tuple(values))
    return written


def with_cells(phases, cells):
    return [Phase(ph.name, ph.group, cell, ph.atoms, ph.cell_codes, ph.jtyp) for ph, cell in zip(phases, cells)]


def cases(dalverin, tmp, t):
    # A calculation (Job 2) of a monoclinic X-ray pattern: no standard
    # deviations, the anisotropic O3 in the aniso loop.
    mono = Phase("  Fe2O3  x", "P 1 21/c 1", (5.1, 6.2, 7.3, 90.0, 101.5, 90.0), [
        Atom("Fe1", "FE", (0.1, 0.2, 0.3), 0.5, 1.0),
        Atom("O1", "O", (0.0, 0.0, 0.0), 0.7, 0.5),
        Atom("O2", "O", (0.25, 0.1, 0.4), 0.9, 0.8),
        Atom("O3", "O", (0.3, 0.35, 0.15), 0.0, 1.0, betas=(0.004, 0.003, 0.002, 0.0005, 0.0007, -0.0002))])
    work, out = run_job(dalverin, tmp, "calc", "Iron oxide", [(2, "calc", 1.5406)], [mono], 1)
    if ended(t, out, "calc"):
        names = every_cif_parses(t, work, "calc")
        t.check(names == ["calc.cif", "calc_prof.cif"], f"calc: files {names}")
        check_structure_file(t, os.path.join(work, "calc.cif"), [mono], {}, "calc", calc=True)
        check_profile_file(t, os.path.join(work, "calc_prof.cif"), NPOINTS, set(), "calc")
        lines = open(os.path.join(work, "calc.cif")).read().split("\n")
        t.check("data_Fe2O3 " in lines, "calc: data line of '  Fe2O3  x'")
        fe = next((line for line in lines if line.startswith(" Fe1 ")), "")
        t.check(abs(float(fe.split()[4]) - 0.5 / 78.95683520871486) < 1e-5 and "(" not in fe, f"calc: Fe1 {fe}")
        ops = gemmi.cif.read(os.path.join(work, "calc.cif"))[1].find_loop("_symmetry_equiv_pos_as_xyz")
        t.check(len(ops) == 4, f"calc: P 21/c gives {len(ops)} operators")

    # One cycle of refinement, neutrons, three phases: the hexagonal a and c
    # and the scales refined.
    hexa = Phase("Oxide A", "P 63/m m c", (3.1, 3.1, 5.0, 90.0, 90.0, 120.0), [
        Atom("Zn1", "ZN", (1 / 3, 2 / 3, 0.0), 0.4, 1.0 / 6.0),
        Atom("O1", "O", (1 / 3, 2 / 3, 0.375), 0.5, 1.0 / 6.0)], cell_codes=(1, 1, 2, 0, 0, 0))
    ortho = Phase("Oxide B", "C m c m", (3.0, 9.0, 4.0, 90.0, 90.0, 90.0), [
        Atom("Fe1", "FE", (0.0, 0.2, 0.25), 0.3, 0.25),
        Atom("O1", "O", (0.0, 0.4, 0.25), 0.5, 0.25)])
    cubic = Phase("Magnet", "F m -3 m", (4.2, 4.2, 4.2, 90.0, 90.0, 90.0), [
        Atom("Fe1", "FE", (0.0, 0.0, 0.0), 0.3, 1.0 / 48.0),
        Atom("O9", "O", (0.5, 0.5, 0.5), 0.4, 1.0 / 48.0)])
    phases = [hexa, ortho, cubic]
    work, out = run_job(dalverin, tmp, "three", "Three phases", [(1, "three", 1.9)], phases, 1)
    if ended(t, out, "three"):
        names = every_cif_parses(t, work, "three")
        t.check(names == ["three.cif", "three_prof.cif"], f"three: files {names}")
        cells = refined_cells(os.path.join(work, "three.pcr"), 3)
        t.check(len(cells) == 3, f"three: cells in the PCR file {cells}")
        if len(cells) == 3:
            written = cif_cells(t, os.path.join(work, "three.cif"), cells, "three")
            refined = with_cells(phases, written)
            check_structure_file(t, os.path.join(work, "three.cif"), refined, {}, "three",
                                 hexagonal_phase=refined[0])
        check_profile_file(t, os.path.join(work, "three_prof.cif"), NPOINTS, set(), "three")
        doc = gemmi.cif.read(os.path.join(work, "three.cif"))
        t.check([b.name for b in doc] == ["global", "Oxide", "Oxide_2", "Magnet"],
                f"three: block names {[b.name for b in doc]}")
        ops = doc[2].find_loop("_symmetry_equiv_pos_as_xyz")
        t.check(len(ops) == 16, f"three: C m c m gives {len(ops)} operators")
        text = open(os.path.join(work, "three.cif")).read().split("\n")
        zn = [line for line in text if line.startswith("ZN  ")]
        t.check(len(zn) == 1 and len(zn[0].split()) == 3, f"three: neutron species row {zn}")

    # Twelve patterns calculated (Job 2 and 3: X-rays and neutrons in turn),
    # title COMM.
    small = Phase("Cubic", "F m -3 m", (4.2, 4.2, 4.2, 90.0, 90.0, 90.0), [
        Atom("Na1", "NA", (0.0, 0.0, 0.0), 0.8, 1.0 / 48.0),
        Atom("Cl1", "CL", (0.5, 0.5, 0.5), 0.9, 1.0 / 48.0)])
    patterns = [(2 + p % 2, f"d{p}", 1.5406 if p % 2 == 0 else 1.9) for p in range(1, 13)]
    # 35 to 47 degrees: 111 and 200 of both wavelengths, few points.
    work, out = run_job(dalverin, tmp, "job", "COMM xyz", patterns, [small], 1, start=35.0, points=25)
    if ended(t, out, "twelve"):
        names = every_cif_parses(t, work, "twelve")
        want = sorted([f"job_{p}.cif" for p in range(1, 13)] + [f"d{p}_prof.cif" for p in range(1, 13)])
        t.check(names == want, f"twelve: files {names}")
        for p in range(1, 13):
            path = os.path.join(work, f"job_{p}.cif")
            check_structure_file(t, path, [small], {}, "twelve", calc=True)
            if os.path.exists(path):
                text = open(path).read()
                t.check("; ' xyz'" in text.split("\n"), f"twelve: title of pattern {p}")
                # Each file describes its own pattern: laboratory X-rays
                # carry no wavelength line in the radiation items.
                wave = re.search(r"_pd_proc_wavelength\s+(\S+)", text)
                t.check(wave is not None and abs(float(wave.group(1)) - patterns[p - 1][2]) < 1e-5,
                        f"twelve: wavelength of pattern {p}: {wave and wave.group(1)}")
                t.check(("_diffrn_radiation_wavelength" in text) == (patterns[p - 1][0] == 3),
                        f"twelve: wavelength line of pattern {p}")
            check_profile_file(t, os.path.join(work, f"d{p}_prof.cif"), 25, set(), "twelve")

    time_of_flight(dalverin, tmp, t, small)


def time_of_flight(dalverin, tmp, t, small):
    """The calculation of a time-of-flight pattern: spallation lines, no
    wavelength, a d-spacing column in the profile file."""
    work = os.path.join(tmp, "tof")
    os.makedirs(work)
    with open(os.path.join(work, "dalverin.dim"), "w") as fh:
        fh.write("MaxPOINT = 200 ! p\nMaxREFLX = 200 ! r\nMaxPARAM = 40 ! n\nMaxOVERL = 60 ! o\n")
    with open(os.path.join(work, "tof.pcr"), "w") as fh:
        fh.write(TOF_PCR)
    with open(os.path.join(work, "tof.dat"), "w") as fh:
        fh.write("generated pattern\n5000.0 50.0 9000.0\n" + " ".join(["100.0"] * NPOINTS) + "\n")
    out = subprocess.run([dalverin, "tof"], input="", capture_output=True, text=True, cwd=work, timeout=120)
    if not ended(t, out, "tof"):
        return
    names = every_cif_parses(t, work, "tof")
    t.check(names == ["tof.cif", "tof_prof.cif"], f"tof: files {names}")
    check_structure_file(t, os.path.join(work, "tof.cif"), [small], {}, "tof", calc=True)
    check_profile_file(t, os.path.join(work, "tof_prof.cif"), NPOINTS, set(), "tof", tof=True, wavelength=False)
    text = open(os.path.join(work, "tof.cif")).read()
    t.check("_diffrn_source           'spallation source'" in text, "tof: spallation lines")
    t.check("_diffrn_radiation_wavelength" not in text, "tof: a wavelength line")


def main():
    folder = sys.argv[1]
    t = Tally("oracle_cif_program")
    t.check(CifFile is not None, "python3-pycifrw is not installed")
    dalverin = console_program(folder)
    t.check(dalverin is not None, "the program dalverin is not built")
    if dalverin is not None:
        tmp = tempfile.mkdtemp(prefix=f"cif_program_{os.getpid()}_")
        try:
            cases(dalverin, tmp, t)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
