"""The inputs of outside programs written for the first phase of small
jobs: each job is a PCR file with a data file, read and prepared by the
probe, which then writes the SHELX, Fourier, Superflip or EDMA file.  The
SHELX files are read back with cctbx (cell, operators, atoms, occupancies,
displacements); the other files are checked line by line against values
worked out here (cctbx gives the operators and site multiplicities)."""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import warnings

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
sys.path.insert(0, HERE)
from oracle_util import Tally  # noqa: E402

warnings.filterwarnings("ignore")
from cctbx import adptbx, crystal, sgtbx, xray  # noqa: E402
from oracle_cif_files import Atom, Phase, data_text, pcr_text  # noqa: E402

EIGHT_PI2 = 78.95683520871486
PROBE = "probe_program_inputs"


def write_job(tmp, code, title, patterns, phases):
    work = os.path.join(tmp, code)
    os.makedirs(work)
    with open(os.path.join(work, "dalverin.dim"), "w") as fh:
        fh.write("MaxPOINT = 400 ! p\nMaxREFLX = 400 ! r\nMaxPARAM = 60 ! n\nMaxOVERL = 100 ! o\n")
    with open(os.path.join(work, code + ".pcr"), "w") as fh:
        fh.write(pcr_text(title, patterns, phases))
    for _, data, _ in patterns:
        with open(os.path.join(work, data + ".dat"), "w") as fh:
            fh.write(data_text())
    return work


def probe(t, folder, work, code, steps):
    out = subprocess.run([os.path.join(folder, PROBE), work, code, *steps], capture_output=True, text=True)
    t.check(out.returncode == 0 and "DONE" in out.stdout,
            f"{code} {steps}: probe failed {out.stdout[-800:]} {out.stderr[-1500:]}")
    return out.stdout


def lines_of(path):
    with open(path) as fh:
        return fh.read().split("\n")[:-1]


def op_set(group):
    return {op.mod_positive().as_xyz() for op in group}


def check_shelx(t, work, code, phase, case, elements):
    """Reads code.ins with cctbx and compares with the phase."""
    path = os.path.join(work, code + ".ins")
    try:
        xs = xray.structure.from_shelx(filename=path)
    except Exception as e:  # noqa: BLE001
        t.check(False, f"{case}: cctbx cannot read the file: {e}")
        return None
    group = sgtbx.space_group_info(phase.group).group()
    uc = xs.unit_cell()
    t.check(all(abs(a - b) < 1e-4 for a, b in zip(uc.parameters(), phase.cell)), f"{case}: cell {uc.parameters()}")
    t.check(op_set(xs.space_group()) == op_set(group), f"{case}: operators {xs.space_group_info()}")
    scs = xs.scatterers()
    t.check(len(scs) == len(phase.atoms), f"{case}: {len(scs)} atoms read")
    if len(scs) != len(phase.atoms):
        return xs
    # Chemical occupancy relative to atom 1.
    ss = [xs.site_symmetry_table().get(i) for i in range(len(scs))]
    chem = [a.occ * group.order_z() / s.multiplicity() for a, s in zip(phase.atoms, ss)]
    for i, (a, sc) in enumerate(zip(phase.atoms, scs)):
        t.check(sc.scattering_type == elements[i], f"{case}: {a.label} element {sc.scattering_type}")
        t.check(all(abs(p - q) < 1e-5 for p, q in zip(sc.site, a.xyz)), f"{case}: {a.label} site {sc.site}")
        t.check(abs(sc.occupancy - chem[i] / chem[0]) < 1e-4, f"{case}: {a.label} occupancy {sc.occupancy}")
        if a.betas:
            want = adptbx.u_star_as_u_cif(uc, adptbx.beta_as_u_star(a.betas))
            got = adptbx.u_star_as_u_cif(uc, sc.u_star)
            t.check(sc.flags.use_u_aniso() and all(abs(p - q) < 2e-5 for p, q in zip(got, want)),
                    f"{case}: {a.label} U_cif {got} {want}")
        else:
            t.check(abs(sc.u_iso - a.biso / EIGHT_PI2) < 1e-5, f"{case}: {a.label} Uiso {sc.u_iso}")
    return xs


def shelx_cases(folder, tmp, t):
    # P 21/c with an anisotropic atom, species entries 3 and 5, a label of
    # six characters and FE+3.
    mono = Phase("mono", "P 1 21/c 1", (5.1, 6.2, 7.3, 90.0, 101.5, 90.0), [
        Atom("Fe1", "FE+3", (0.1, 0.2, 0.3), 0.5, 1.0),
        Atom("Ox1234", "O", (0.0, 0.5, 0.0), 0.7, 0.25),
        Atom("O2", "O", (0.3, 0.35, 0.15), 0.0, 0.5, betas=(0.004, 0.003, 0.002, 0.0005, 0.0007, -0.0002))])
    work = write_job(tmp, "mono", "Iron oxide", [(0, "mono", 1.5406)], [mono])
    probe(t, folder, work, "mono", ["spc:1:3", "spc:2:5", "spc:3:5", "shelx"])
    check_shelx(t, work, "mono", mono, "P21/c", ["Fe", "O", "O"])
    ls = lines_of(os.path.join(work, "mono.ins"))
    t.check("SFAC  Fe  O" in ls, f"P21/c: SFAC {ls}")
    t.check(ls[-2:] == ["HKLF 3", "END  "], f"P21/c: closing lines {ls[-2:]}")
    t.check(any(l.startswith("REM ") and "Ox1234" in l for l in ls), "P21/c: REM line of the long label")
    t.check("CELL   1.5406    5.1000    6.2000    7.3000   90.0000  101.5000   90.0000" in ls, "P21/c: CELL line")
    t.check("LATT   1" in ls, "P21/c: LATT")
    # Unit: Fe 4 x 1.0, O 4 x (0.25 + 0.5) = 3.
    t.check("UNIT    4   3" in ls, f"P21/c: UNIT {[l for l in ls if l.startswith('UNIT')]}")

    # I4/mmm: title COMM, two atoms of one species; Cen 1 gives LATT -2.
    tet = Phase("tet", "I 4/m m m", (4.0, 4.0, 9.0, 90.0, 90.0, 90.0), [
        Atom("Cu1", "CU", (0.0, 0.0, 0.0), 0.4, 0.0625),
        Atom("O1", "O", (0.0, 0.5, 0.0), 0.6, 0.125),
        Atom("O2", "O", (0.0, 0.0, 0.16), 0.8, 0.125)])
    work = write_job(tmp, "tet", "COMM Garnet", [(0, "tet", 1.5406)], [tet])
    probe(t, folder, work, "tet", ["shelx", "keep:tet.ins:tet2.ins", "cen:1", "shelx"])
    check_shelx(t, work, "tet2", tet, "I4/mmm", ["Cu", "O", "O"])
    ls = lines_of(os.path.join(work, "tet2.ins"))
    t.check(ls[0] == "TITL  Garnet", f"I4/mmm: title {ls[0]!r}")
    t.check("LATT   2" in ls, "I4/mmm: LATT 2")
    t.check("SFAC  Cu  O" in ls and "UNIT    2   8" in ls, f"I4/mmm: SFAC/UNIT {ls[5:9]}")
    t.check(sum(l.startswith("SYMM") for l in ls) == 7, "I4/mmm: seven SYMM lines")
    t.check("LATT  -2" in lines_of(os.path.join(work, "tet.ins")), "I4/mmm with Cen 1: LATT -2")

    # Fdd2 (acentric F lattice); P1 has no SYMM line.
    fdd = Phase("fdd", "F d d 2", (8.0, 9.0, 10.0, 90.0, 90.0, 90.0), [
        Atom("S1", "S", (0.0, 0.0, 0.1), 1.0, 0.125), Atom("O1", "O", (0.1, 0.2, 0.3), 1.2, 0.5)])
    work = write_job(tmp, "fdd", "Fdd2", [(0, "fdd", 0.71)], [fdd])
    probe(t, folder, work, "fdd", ["shelx"])
    check_shelx(t, work, "fdd", fdd, "Fdd2", ["S", "O"])
    t.check("LATT  -4" in lines_of(os.path.join(work, "fdd.ins")), "Fdd2: LATT -4")
    tri = Phase("tri", "P 1", (5.0, 6.0, 7.0, 80.0, 85.0, 95.0), [Atom("C1", "C", (0.1, 0.2, 0.3), 1.0, 1.0)])
    work = write_job(tmp, "tri", "P1", [(0, "tri", 1.5406)], [tri])
    probe(t, folder, work, "tri", ["shelx"])
    ls = lines_of(os.path.join(work, "tri.ins"))
    t.check(not any(l.startswith("SYMM") for l in ls) and "LATT  -1" in ls, f"P1: {ls[:8]}")
    # The only atom with Occ 0 under a refined scale: the preparation stops,
    # naming the phase, and no file is written.
    zero = Phase("zero", "P 1", (5.0, 6.0, 7.0, 90.0, 90.0, 90.0), [Atom("C1", "C", (0.1, 0.2, 0.3), 1.0, 0.0)])
    work = write_job(tmp, "zero", "zero", [(0, "zero", 1.5406)], [zero])
    run = subprocess.run([os.path.join(folder, PROBE), work, "zero", "shelx"], capture_output=True, text=True)
    out = run.stdout + run.stderr
    with open(os.path.join(work, "zero.out")) as fh:
        listing = fh.read()
    t.check(not os.path.exists(os.path.join(work, "zero.ins")) and "DONE" not in run.stdout
            and "A refined scale factor multiplies no Bragg intensity" in out
            and "Phase 1 (zero) scatters nothing: the occupancy of every atom is 0" in listing, f"Occ 0: {out}")


def fourier_cases(folder, tmp, t):
    atoms = [Atom("Fe1", "FE", (0.0, 0.0, 0.0), 0.5, 0.25), Atom("Mn1", "MN", (0.0, 0.0, 0.0), 0.5, 0.25)]
    atoms += [Atom(f"O{i}", "O", (0.05 * i, 0.1, 0.2), 0.5, 0.5) for i in range(1, 11)]
    ph = Phase("four", "P 1 21/c 1", (5.1, 6.2, 7.3, 90.0, 101.5, 90.0), atoms)
    pats = [(0, f"d{i}", 1.5406) for i in (1, 2, 3)]
    work = write_job(tmp, "four", "COMM Garnet", pats, [ph])
    probe(t, folder, work, "four", ["pattern:2", "fou:-3", "fourier", "pattern:1", "fou:5", "fourier",
                                    "keep:four_1.inp:four_1a.inp", "fou:4", "jbt:2", "fourier", "jbt:0",
                                    "pattern:3", "fou:6", "flip", "fourier"])
    ls = lines_of(os.path.join(work, "four_2.inp"))
    t.check(ls[2:4] == ["Titl   Garnet", ""], f"Fourier: title {ls[2:4]}")
    fe = next((l for l in ls if l.startswith("Atom  Fe1")), "")
    mn = next((l for l in ls if l.startswith("Atom  Mn1")), "")
    # Fe1 on the inversion centre (multiplicity 2 of 4): 0.25 / 0.5 = 0.5
    # each, normalised by their sum 1.0; O at a general position 0.5 / 1.
    t.check(fe.split()[-1] == "0.50000" and mn.split()[-1] == "0.50000", f"Fourier: mixed site {fe} {mn}")
    o1 = next((l for l in ls if l.startswith("Atom  O1")), "")
    t.check(o1.split()[-1] == "0.50000", f"Fourier: O1 {o1}")
    t.check("Fourier Diff " in ls and "Form    h k l   A  B  fo " in ls, "Fourier: Fou -3 lines")
    t.check("File  fou four_2.fou" in ls and "Scan  12" in ls, f"Fourier: file and scan {ls[-12:]}")
    t.check(ls[-2:] == ["  ! End of file", "End "], "Fourier: end lines")
    ls = lines_of(os.path.join(work, "four_1a.inp"))
    i = ls.index("  ! Format of the Fourier-reflection file")
    t.check("Fourier Fobs " in ls and ls[i + 1] == "  ! List distances", f"Fourier: Fou 5 {ls[i - 4:i + 2]}")
    t.check("Fourier Patt FOSQ" in lines_of(os.path.join(work, "four_1.inp")), "Fourier: Jbt 2")
    ls = lines_of(os.path.join(work, "four_3.inp"))
    t.check("Fourier Fobs msf" in ls and "File  fou four_3.msf" in ls and "Form    h k l fo sfo" in ls,
            "Fourier: flipping ratios")


def superflip_cases(folder, tmp, t):
    # Fm-3m: Fe 12 and O 9 + 9 per cell (Occ as multiplicity ratios).
    ph = Phase("sp", "F m -3 m", (8.4, 8.4, 8.4, 90.0, 90.0, 90.0), [
        Atom("Fe1", "FE", (0.0, 0.0, 0.0), 0.5, 0.0625), Atom("O1", "O", (0.25, 0.25, 0.25), 0.5, 0.046875),
        Atom("O2", "O", (0.5, 0.5, 0.5), 0.5, 0.046875)])
    work = write_job(tmp, "spin", "COMM Spinel", [(0, "spin", 1.5406)], [ph])
    probe(t, folder, work, "spin", ["superflip"])
    spf = lines_of(os.path.join(work, "spin.spf"))
    edma = lines_of(os.path.join(work, "edma.input"))
    t.check(spf[2] == "title  Spinel" and edma[2] == "title  Spinel", f"Superflip: titles {spf[2]!r} {edma[2]!r}")
    t.check("composition   Fe12  O18" in spf, f"Superflip: composition {[l for l in spf if 'compos' in l]}")
    t.check(spf[-2:] == ["fbegin  spin.fou", "endf"], f"Superflip: end {spf[-2:]}")

    def block(ls):
        i, j = ls.index("symmetry"), ls.index("endsymmetry")
        return ls[i + 1:j]
    ops = block(spf)
    t.check(len(ops) == 192, f"Superflip: {len(ops)} operators")
    group = sgtbx.space_group_info("F m -3 m").group()
    parsed = set()
    for l in ops:
        t.check(len(l) == 48 and "," not in l, f"Superflip: operator line {l!r}")
        parsed.add(sgtbx.rt_mx(",".join(l.split())).mod_positive().as_xyz())
    t.check(parsed == op_set(group), "Superflip: operator set")
    t.check(block(edma) == ops, "EDMA: symmetry block")
    t.check([l for l in edma if l.startswith("composition")] == ["composition   Fe12  O18"], "EDMA: composition")
    t.check(edma[-1] == "endsymmetry" and "numberofatoms composition" in edma, "EDMA: lines")
    # Three patterns: the reflection file of pattern 3.
    pats = [(0, f"e{i}", 1.5406) for i in (1, 2, 3)]
    cub = Phase("c", "P m -3 m", (4.0, 4.0, 4.0, 90.0, 90.0, 90.0), [Atom("Cu1", "CU", (0.0, 0.0, 0.0), 0.5, 1.0 / 48)])
    work = write_job(tmp, "cub", "cubic", pats, [cub])
    probe(t, folder, work, "cub", ["pattern:3", "superflip"])
    spf = lines_of(os.path.join(work, "cub.spf"))
    t.check("fbegin  cub_3.fou" in spf and "composition   Cu1" in spf, f"Superflip: pattern 3 {spf[-3:]}")


def atom_file_cases(folder, tmp, t):
    # P-1, one atom at a general position and one at x 0.999995: Jdi 2 adds
    # the inverse images; Jdi -1 writes the header only.
    tri = Phase("tri", "P -1", (5.0, 6.0, 7.0, 80.0, 85.0, 95.0), [
        Atom("Cu1", "CU", (0.1, 0.2, 0.3), 1.0, 1.0), Atom("O1", "O", (0.5, 0.25, 0.0), 1.0, 1.0)])
    work = write_job(tmp, "atm", "atoms", [(0, "atm", 1.5406)], [tri])
    probe(t, folder, work, "atm", ["jdi:2", "x:2:0.999995", "atm", "keep:atm1.atm:p2.atm", "jdi:-1", "atm"])
    ls = lines_of(os.path.join(work, "p2.atm"))
    t.check(ls[0] == "TITLE  Atom coordinates of phase no:  1", f"atm: title {ls[0]!r}")
    t.check(ls[1] == "CELL    5.000000   6.000000   7.000000  80.000000  85.000000  95.000000", f"atm: {ls[1]!r}")
    t.check(ls[2].startswith("SPGR P -1"), f"atm: {ls[2]!r}")
    t.check(ls[3:] == ["Cu1_1     0.10000 0.20000 0.30000", "Cu1_2     0.90000 0.80000 0.70000",
                       "O1_1      0.00000 0.25000 0.00000", "O1_2      0.00000 0.75000 0.00000"], f"atm: P-1 {ls[3:]}")
    t.check(len(lines_of(os.path.join(work, "atm1.atm"))) == 3, "atm: Jdi -1 header only")
    # I 4/m m m with Jdi 2: the images of the eight reduced operators that
    # are new, then the centred copies that are new: the orbit, once each
    # (Cu1 and O2 on special positions).
    tet = Phase("tet", "I 4/m m m", (4.0, 4.0, 9.0, 90.0, 90.0, 90.0), [
        Atom("Cu1", "CU", (0.0, 0.0, 0.0), 0.4, 0.0625), Atom("O1", "O", (0.1, 0.2, 0.3), 0.6, 1.0),
        Atom("O2", "O", (0.0, 0.5, 0.0), 0.8, 0.125)])
    work = write_job(tmp, "ati", "atoms", [(0, "ati", 1.5406)], [tet])
    probe(t, folder, work, "ati", ["jdi:2", "atm", "keep:ati1.atm:i2.atm", "jdi:1", "atm"])
    ls = lines_of(os.path.join(work, "i2.atm"))[3:]
    sym = crystal.symmetry(unit_cell=tet.cell, space_group_symbol=tet.group)
    # Jdi 1: the images of the reduced operators only, none repeated and
    # none a centred copy of another (1, 8 and 2 by hand).
    reduced = lines_of(os.path.join(work, "ati1.atm"))[3:]
    for a, n in zip(tet.atoms, (1, 8, 2)):
        got = [tuple(float(v) for v in l.split()[1:]) for l in reduced if l.startswith(a.label + "_")]
        t.check(len(got) == n, f"atm: I4/mmm Jdi 1 {a.label} {len(got)} images, not {n}")
    for a in tet.atoms:
        got = [tuple(float(v) for v in l.split()[1:]) for l in ls if l.startswith(a.label + "_")]
        orbit = [tuple(v % 1.0 for v in x) for x in sym.special_position_settings().sym_equiv_sites(a.xyz).coordinates()]

        def same(p, q):
            return all(min(abs(u - v), 1 - abs(u - v)) < 2e-5 for u, v in zip(p, q))
        unique = all(not same(got[i], q) for i in range(len(got)) for q in got[:i])
        covers = all(any(same(p, q) for p in got) for q in orbit)
        t.check(len(got) == len(orbit) and unique and covers and all(any(same(p, q) for q in orbit) for p in got),
                f"atm: I4/mmm {a.label} {len(got)} images, orbit {len(orbit)}")
        names = [l.split()[0] for l in ls if l.startswith(a.label + "_")]
        t.check(names == [f"{a.label}_{i}"[:8] for i in range(1, len(names) + 1)], f"atm: names {names[:12]}")
    # P n n n with the origin at 222 (inversion centre at 1/4 1/4 1/4): the
    # images of the four reduced operators and of their inversion partners
    # about that centre are the orbit, once each (primitive lattice).
    nnn = Phase("nnn", "P n n n:1", (5.0, 6.0, 7.0, 90.0, 90.0, 90.0), [
        Atom("Cu1", "CU", (0.1, 0.2, 0.3), 0.4, 1.0), Atom("O1", "O", (0.25, 0.25, 0.25), 0.6, 0.25),
        Atom("O2", "O", (0.0, 0.0, 0.0), 0.8, 0.5)])
    work = write_job(tmp, "atn", "atoms", [(0, "atn", 1.5406)], [nnn])
    probe(t, folder, work, "atn", ["jdi:2", "atm"])
    ls = lines_of(os.path.join(work, "atn1.atm"))[3:]
    sym = crystal.symmetry(unit_cell=nnn.cell, space_group_symbol="P n n n :1")
    for a in nnn.atoms:
        got = [tuple(float(v) for v in l.split()[1:]) for l in ls if l.startswith(a.label + "_")]
        orbit = [tuple(v % 1.0 for v in x) for x in sym.special_position_settings().sym_equiv_sites(a.xyz).coordinates()]

        def near(p, q):
            return all(min(abs(u - v), 1 - abs(u - v)) < 2e-5 for u, v in zip(p, q))
        t.check(len(got) == len(orbit) and all(any(near(p, q) for p in got) for q in orbit),
                f"atm: P n n n:1 {a.label} images {got}, orbit {orbit}")


def main():
    folder = sys.argv[1]
    t = Tally("oracle_program_inputs")
    tmp = tempfile.mkdtemp(prefix=f"program_inputs_{os.getpid()}_")
    try:
        shelx_cases(folder, tmp, t)
        fourier_cases(folder, tmp, t)
        superflip_cases(folder, tmp, t)
        atom_file_cases(folder, tmp, t)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
