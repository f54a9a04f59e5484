"""Every structure file that the console program dalverin writes, read back
by programs other than dalverin, for settings that cover every lattice (P,
A, B, C, I, F, R on hexagonal and on rhombohedral axes), both origin
choices, a monoclinic cell choice and old-style cubic symbols as users type
them ("F d 3 m", "P n 3 n").

Each setting is a calculation job with one phase, written back (Rpa -1),
with the SHELX file (Fou 2) and the atom file of the whole cell (Jdi 2); the
simple CIF of some of the jobs is written by the CIF probe.  cctbx expands the
sites of the PCR file with the group of the setting: that is the cell
content every file must give.
- CIF template and simple CIF: gemmi builds the cell from the space-group
  name alone, pymatgen from the operator loop; Ueq of an anisotropic atom
  is cctbx's (one third of the trace of U in Cartesian axes).
- Profile CIF: the d-spacing and the multiplicity of every reflection are
  cctbx's.
- SHELX file: cctbx's SHELX reader builds the cell from LATT and SYMM; the
  UNIT counts are the cell content by element.
- Atom file: the images listed for each atom are its orbit in the cell.
- Viewer file: the group that cctbx builds from the SPACEG symbol has the
  operators of the setting, and the atoms are the sites of the job.
- VESTA file: it imports the job's CIF."""
import os
import shutil
import subprocess
import sys
import tempfile
import warnings

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
sys.path.insert(0, HERE)
from oracle_util import Tally, console_program  # noqa: E402
from oracle_cif_files import Atom, Phase  # noqa: E402
from oracle_cif_program import ended, job_text, short_data  # noqa: E402
from oracle_cif_settings import same_positions  # noqa: E402

warnings.filterwarnings("ignore")
import gemmi  # noqa: E402
from cctbx import adptbx, crystal, miller, sgtbx, xray  # noqa: E402
from cctbx.array_family import flex  # noqa: E402

CIF_PROBE = "probe_cif_files"
BETAS = (0.004, 0.003, 0.002, 0.0005, 0.0007, -0.0002)


def phase_file(code, n, ext):
    """The name of a phase's file: the code, then "_" when the code ends in
    a digit, the phase number and the extension."""
    return code + ("_" if code[-1:].isdigit() else "") + str(n) + ext


def site(label, typ, xyz, betas=None):
    """A fully occupied site; its PCR occupancy is set from its multiplicity.
    (The first atom of a phase sets the occupancy scale: where a special
    position's PCR occupancy is rounded, a general one comes first, so that
    no chemical occupancy exceeds 1.)"""
    return Atom(label, typ, xyz, 0.5, 1.0, betas=betas)


# code, symbol of the PCR file, the same setting for cctbx, cell, sites.
CASES = [
    ("tri", "P -1", "P -1", (5.0, 6.0, 7.0, 80.0, 85.0, 95.0),
     [site("Cu1", "CU", (0.0, 0.0, 0.0)), site("O1", "O", (0.1, 0.2, 0.3), BETAS)]),
    ("mono", "P 1 21/c 1", "P 1 21/c 1", (5.1, 6.2, 7.3, 90.0, 103.0, 90.0),
     [site("Fe1", "FE", (0.1, 0.2, 0.3)), site("O1", "O", (0.3, 0.35, 0.15), BETAS)]),
    ("amm2", "A m m 2", "A m m 2", (4.0, 5.0, 6.0, 90.0, 90.0, 90.0),
     [site("Ti1", "TI", (0.0, 0.0, 0.1)), site("O1", "O", (0.25, 0.3, 0.35))]),
    ("b112", "B 1 1 2/b", "B 1 1 2/b", (6.0, 7.0, 8.0, 90.0, 90.0, 105.0),
     [site("Fe1", "FE", (0.15, 0.1, 0.05)), site("O1", "O", (0.1, 0.2, 0.3), BETAS)]),
    ("cmcm", "C m c m", "C m c m", (3.0, 9.0, 4.0, 90.0, 90.0, 90.0),
     [site("Fe1", "FE", (0.0, 0.2, 0.25)), site("O1", "O", (0.0, 0.4, 0.25))]),
    # Cell choice 3 of C 2/c.
    ("i2a", "I 1 2/a 1", "I 1 2/a 1", (6.0, 7.0, 8.0, 90.0, 105.0, 90.0),
     [site("Fe1", "FE", (0.15, 0.1, 0.05)), site("O1", "O", (0.1, 0.2, 0.3))]),
    # Old-style symbols; F d 3 m and P n 3 n take origin choice 2.
    ("ia3d", "I a 3 d", "I a -3 d", (12.0,) * 3 + (90.0,) * 3,
     [site("Ca1", "CA", (0.125, 0.0, 0.25)), site("O1", "O", (0.03, 0.05, 0.65))]),
    ("fd3m", "F d 3 m", "F d -3 m :2", (8.08,) * 3 + (90.0,) * 3,
     [site("Mg1", "MG", (0.125, 0.125, 0.125)), site("Al1", "AL", (0.5, 0.5, 0.5)),
      site("O1", "O", (0.263, 0.263, 0.263))]),
    ("fd3m1", "F d -3 m:1", "F d -3 m :1", (8.08,) * 3 + (90.0,) * 3,
     [site("Mg1", "MG", (0.0, 0.0, 0.0)), site("Al1", "AL", (0.625, 0.625, 0.625)),
      site("O1", "O", (0.388, 0.388, 0.388))]),
    ("pn3n", "P n 3 n", "P n -3 n :2", (9.0,) * 3 + (90.0,) * 3,
     [site("Cu1", "CU", (0.25, 0.25, 0.25)), site("O1", "O", (0.06, 0.13, 0.35))]),
    ("fm3m", "F m 3 m", "F m -3 m", (5.64,) * 3 + (90.0,) * 3,
     [site("Na1", "NA", (0.0, 0.0, 0.0)), site("Cl1", "CL", (0.5, 0.5, 0.5))]),
    ("rhex", "R -3 m", "R -3 m :H", (8.0, 8.0, 20.0, 90.0, 90.0, 120.0),
     [site("O1", "O", (0.15, 0.45, 0.1), BETAS), site("Bi1", "BI", (0.0, 0.0, 0.0))]),
    ("rrho", "R -3 m:R", "R -3 m :R", (7.0, 7.0, 7.0, 70.0, 70.0, 70.0),
     [site("O2", "O", (0.1, 0.25, 0.4), BETAS), site("Bi1", "BI", (0.0, 0.0, 0.0)),
      site("O1", "O", (0.5, 0.0, 0.0))]),
    # Acentric, rhombohedral axes.
    ("r3cr", "R 3 c:R", "R 3 c :R", (5.5, 5.5, 5.5, 55.0, 55.0, 55.0),
     [site("O1", "O", (0.2, 0.35, 0.05)), site("Fe1", "FE", (0.1, 0.1, 0.1))]),
    ("p63", "P 63/m m c", "P 63/m m c", (6.5, 6.5, 7.0, 90.0, 90.0, 120.0),
     [site("Zn1", "ZN", (1 / 3, 2 / 3, 0.0)), site("O1", "O", (0.15, 0.45, 0.1), BETAS)]),
]


# The settings whose simple CIF is read too (its name, sites and Ueq come
# from the same routines as the CIF template's): old-style symbols,
# rhombohedral axes, a triclinic Ueq.
SIMPLE_CIF = ("tri", "fd3m", "pn3n", "rrho")


class Expected:
    """What cctbx makes of a setting: the group, the orbit of each site and
    the content of the cell by element."""

    def __init__(self, symbol, cell, atoms):
        self.symmetry = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
        self.group = self.symmetry.space_group()
        self.cell = self.symmetry.unit_cell()
        spc = self.symmetry.special_position_settings(min_distance_sym_equiv=0.01)
        self.orbits = [[tuple(v % 1.0 for v in x) for x in spc.sym_equiv_sites(a.xyz).coordinates()]
                       for a in atoms]
        self.sites = [p for orbit in self.orbits for p in orbit]
        self.content = {}
        for a, orbit in zip(atoms, self.orbits):
            element = a.typ[0] + a.typ[1:].lower()
            self.content[element] = self.content.get(element, 0) + len(orbit)
        self.operators = {op.mod_positive().as_xyz() for op in self.group}

    def ueq(self, betas):
        return adptbx.u_star_as_u_iso(self.cell, adptbx.beta_as_u_star(betas))


def pcr_atoms(expected, atoms):
    """The sites with the PCR occupancy of a full site (multiplicity over
    the general multiplicity)."""
    general = expected.group.order_z()
    return [Atom(a.label, a.typ, a.xyz, a.biso, len(orbit) / general, betas=a.betas)
            for a, orbit in zip(atoms, expected.orbits)]


def write_job(tmp, code, symbol, cell, atoms):
    work = os.path.join(tmp, code)
    os.makedirs(work)
    text = job_text("Setting " + code, [(2, code, 1.5406)], [Phase(code, symbol, cell, atoms)], 1, 20.0, 81)
    # Fou 2 (the SHELX file), Jdi 2 with the cell itself (the atom file).
    text = text.replace("\n   0   0   0   0   0   0   1   0   0   0   0\n", "\n   0   0   0   0   0   0   1   0   0   2   0\n")
    text = text.replace("       0.000    0   0\n!Contributions",
                        "       0.000    0   1\n!Jvi Jdi Hel Sol Mom Ter  N_Domains\n   0   2   0   0   0   0      0\n"
                        "!Contributions")
    text = text.replace("!-------> Profile", "   1.0 0.0 0.0 0.0\n   0.0 1.0 0.0 0.0\n   0.0 0.0 1.0 0.0\n"
                        "!-------> Profile", 1)
    with open(os.path.join(work, "dalverin.dim"), "w") as fh:
        fh.write("MaxPOINT = 200 ! p\nMaxREFLX = 400 ! r\nMaxPARAM = 40 ! n\nMaxOVERL = 60 ! o\n")
    with open(os.path.join(work, code + ".pcr"), "w") as fh:
        fh.write(text)
    with open(os.path.join(work, code + ".dat"), "w") as fh:
        fh.write(short_data(20.0, 81))
    return work


def lines_of(path):
    with open(path) as fh:
        return fh.read().split("\n")


def check_structure_cif(t, path, exp, atoms, case):
    """gemmi (from the name) and pymatgen (from the operators) build the
    cell content; the Ueq of anisotropic atoms."""
    if not os.path.exists(path):
        t.check(False, f"{case}: {path} missing")
        return
    block = gemmi.cif.read(path)[-1]
    small = gemmi.make_small_structure_from_block(block)
    name = block.find_value("_symmetry_space_group_name_H-M")
    got = [(s.fract.x, s.fract.y, s.fract.z) for s in small.get_all_unit_cell_sites()]
    t.check(same_positions(got, exp.sites), f"{case} {os.path.basename(path)}: gemmi builds {len(got)} atoms "
            f"from {name}, cctbx {len(exp.sites)}")
    from pymatgen.io.cif import CifParser
    try:
        structure = CifParser(path).get_structures(primitive=False)[0]
        got = [tuple(s.frac_coords) for s in structure]
        t.check(same_positions(got, exp.sites),
                f"{case} {os.path.basename(path)}: pymatgen builds {len(got)} atoms, cctbx {len(exp.sites)}")
    except Exception as e:  # noqa: BLE001
        t.check(False, f"{case} {os.path.basename(path)}: pymatgen: {e}")
    for a, s in zip(atoms, small.sites):
        if a.betas:
            want = exp.ueq(a.betas)
            t.check(abs(s.u_iso - want) < 1.5e-5, f"{case} {os.path.basename(path)}: Ueq of {a.label} "
                    f"{s.u_iso:.6f}, cctbx {want:.6f}")


def check_profile_cif(t, path, exp, case):
    if not os.path.exists(path):
        t.check(False, f"{case}: {path} missing")
        return
    block = gemmi.cif.read(path)[0]
    table = block.find("_refln_", ["index_h", "index_k", "index_l", "mult", "d_spacing"])
    rows = [[gemmi.cif.as_string(row[i]) for i in range(5)] for row in table]
    t.check(len(rows) > 0, f"{case}: no reflections in the profile CIF")
    if not rows:
        return
    hkl = flex.miller_index([tuple(int(v) for v in r[:3]) for r in rows])
    mult = miller.set(exp.symmetry, hkl, anomalous_flag=False).multiplicities().data()
    for r, m, d in zip(rows, mult, exp.cell.d(hkl)):
        t.check(abs(float(r[4]) - d) < 2e-4 * max(1.0, d), f"{case}: d of {r[:3]} {r[4]}, cctbx {d:.5f}")
        t.check(int(r[3]) == m, f"{case}: multiplicity of {r[:3]} {r[3]}, cctbx {m}")


def check_shelx(t, path, exp, case):
    """cctbx's SHELX reader builds the cell from LATT and SYMM; the UNIT
    counts, by the elements of SFAC, are the cell content."""
    try:
        xs = xray.structure.from_shelx(filename=path)
    except Exception as e:  # noqa: BLE001
        t.check(False, f"{case}: cctbx cannot read the SHELX file: {e}")
        return
    got = [tuple(sc.site) for sc in xs.expand_to_p1().scatterers()]
    t.check(same_positions(got, exp.sites), f"{case}: the SHELX file gives {len(got)} atoms, cctbx {len(exp.sites)}")
    lines = lines_of(path)
    sfac = next(line for line in lines if line.startswith("SFAC")).split()[1:]
    unit = [int(v) for v in next(line for line in lines if line.startswith("UNIT")).split()[1:]]
    t.check(dict(zip(sfac, unit)) == exp.content, f"{case}: SFAC {sfac} UNIT {unit}, cell {exp.content}")


def check_atom_file(t, path, exp, atoms, case):
    """Each atom's images, named after its label, are its orbit."""
    if not os.path.exists(path):
        t.check(False, f"{case}: {path} missing")
        return
    rows = [line.split() for line in lines_of(path)[3:] if line.strip()]
    for a, orbit in zip(atoms, exp.orbits):
        got = [tuple(float(v) for v in r[1:4]) for r in rows if r[0].rsplit("_", 1)[0] == a.label]
        t.check(same_positions(got, orbit, 2e-4), f"{case}: atom file lists {len(got)} {a.label}, orbit {len(orbit)}")


def check_viewer_file(t, path, exp, atoms, case):
    if not os.path.exists(path):
        t.check(False, f"{case}: {path} missing")
        return
    lines = lines_of(path)
    symbol = next(line for line in lines if line.startswith("SPACEG"))[6:].strip().replace(":", " :")
    try:
        ops = {op.mod_positive().as_xyz() for op in sgtbx.space_group_info(symbol).group()}
    except Exception as e:  # noqa: BLE001
        t.check(False, f"{case}: cctbx takes no group from the viewer file's {symbol}: {e}")
        return
    t.check(ops == exp.operators, f"{case}: the viewer file's {symbol} is another setting")
    got = [tuple(float(v) for v in line.split()[3:6]) for line in lines if line.startswith("ATOM")]
    t.check(same_positions(got, [a.xyz for a in atoms]), f"{case}: viewer atoms {got}")


def check_case(t, dalverin, folder, tmp, case):
    code, symbol, cctbx_symbol, cell, sites = case
    exp = Expected(cctbx_symbol, cell, sites)
    atoms = pcr_atoms(exp, sites)
    work = write_job(tmp, code, symbol, cell, atoms)
    out = subprocess.run([dalverin, code], input="", capture_output=True, text=True, cwd=work, timeout=120)
    if not ended(t, out, code):
        return
    check_structure_cif(t, os.path.join(work, code + ".cif"), exp, atoms, code)
    check_profile_cif(t, os.path.join(work, code + "_prof.cif"), exp, code)
    check_shelx(t, os.path.join(work, code + ".ins"), exp, code)
    check_atom_file(t, os.path.join(work, phase_file(code, 1, ".atm")), exp, atoms, code)
    check_viewer_file(t, os.path.join(work, phase_file(code, 1, ".dvs")), exp, atoms, code)
    vesta = lines_of(os.path.join(work, code + ".vesta"))
    imported = vesta[vesta.index("IMPORT_STRUCTURE") + 1].strip() if "IMPORT_STRUCTURE" in vesta else ""
    t.check(imported == code + ".cif", f"{code}: the VESTA file imports {imported!r}")
    if code not in SIMPLE_CIF:
        return
    # The simple CIF of the same job, written by the CIF probe.
    probe = subprocess.run([os.path.join(folder, CIF_PROBE), work, code, "simple"], capture_output=True, text=True)
    t.check(probe.returncode == 0, f"{code}: CIF probe failed {probe.stdout[-500:]} {probe.stderr[-1500:]}")
    if probe.returncode == 0:
        check_structure_cif(t, os.path.join(work, code + "_parent.cif"), exp, atoms, code)


def main():
    folder = sys.argv[1]
    t = Tally("oracle_structure_files")
    dalverin = console_program(folder)
    t.check(dalverin is not None, "the program dalverin is not built")
    if dalverin is not None:
        tmp = tempfile.mkdtemp(prefix=f"structure_files_{os.getpid()}_")
        try:
            for case in CASES:
                check_case(t, dalverin, folder, tmp, case)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
