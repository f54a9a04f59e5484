"""The structure of every CIF file that dalverin writes for groups whose
name alone leaves the setting open: origin choices 1 and 2, rhombohedral
groups on hexagonal and on rhombohedral axes, and monoclinic cell choices.
A calculation job with one phase per setting (Rpa -1) writes the CIF file;
gemmi builds the unit cell from the file's space-group name, cctbx (iotbx)
and pymatgen build it from the file, PyCifRW parses it.  Each must give
the atom count worked by hand and the positions that the program's own
operators (the file's operator loop, in full) give from the sites of the
PCR file, whatever the name says; gemmi, which reads the name, gave 32
atoms for 56 in a spinel before the name carried the origin choice.  The
site labels of the file are unique: a phase gives two atoms the label O1,
the program warns and the file calls the second O1_2."""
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
from oracle_cif_files import Atom, Phase, CifFile  # noqa: E402
from oracle_cif_program import run_job, ended  # noqa: E402

warnings.filterwarnings("ignore")
import gemmi  # noqa: E402

# Setting cases: the symbol of the PCR file, the cell, the sites, the atoms
# in the unit cell (worked by hand from the Wyckoff multiplicities) and the
# suffix the name must carry.
SPINEL2 = [Atom("Mg1", "MG", (0.125, 0.125, 0.125), 0.5, 1.0), Atom("Al1", "AL", (0.5, 0.5, 0.5), 0.5, 1.0),
           Atom("O1", "O", (0.263, 0.263, 0.263), 0.5, 1.0)]
SPINEL1 = [Atom("Mg1", "MG", (0.0, 0.0, 0.0), 0.5, 1.0), Atom("Al1", "AL", (0.625, 0.625, 0.625), 0.5, 1.0),
           Atom("O1", "O", (0.388, 0.388, 0.388), 0.5, 1.0)]
CASES = [
    # 8a + 16d + 32e of origin 2, the library's default.
    ("spin2", "F d -3 m", (8.08,) * 3 + (90.0,) * 3, SPINEL2, 56, ":2"),
    ("spin1", "F d -3 m:1", (8.08,) * 3 + (90.0,) * 3, SPINEL1, 56, ":1"),
    # P 4/n origin 2: 2c (1/4,1/4,z) and 8g.
    ("p4n", "P 4/n", (6.0, 6.0, 4.0, 90.0, 90.0, 90.0),
     [Atom("Cu1", "CU", (0.25, 0.25, 0.2), 0.5, 1.0), Atom("O1", "O", (0.1, 0.35, 0.3), 0.5, 1.0)], 10, ":2"),
    # Hexagonal axes: 3a + 6c + 6c; the label O1 twice.
    ("rhex", "R -3 m", (4.4, 4.4, 30.0, 90.0, 90.0, 120.0),
     [Atom("Bi1", "BI", (0.0, 0.0, 0.0), 0.5, 1.0), Atom("O1", "O", (0.0, 0.0, 0.2), 0.5, 1.0),
      Atom("O1", "O", (0.0, 0.0, 0.4), 0.5, 1.0)], 15, ":H"),
    # Rhombohedral axes: 1a + 2c + 6h.
    ("rrho", "R -3 m:R", (5.0, 5.0, 5.0, 55.0, 55.0, 55.0),
     [Atom("Bi1", "BI", (0.0, 0.0, 0.0), 0.5, 1.0), Atom("O1", "O", (0.2, 0.2, 0.2), 0.5, 1.0),
      Atom("O2", "O", (0.1, 0.1, 0.35), 0.5, 1.0)], 9, ":R"),
    # Monoclinic cell choices 2 and 3 of C 2/c: two general sites of 8.
    ("mono2", "A 1 2/n 1", (6.0, 7.0, 8.0, 90.0, 105.0, 90.0),
     [Atom("Fe1", "FE", (0.15, 0.1, 0.05), 0.5, 1.0), Atom("O1", "O", (0.1, 0.2, 0.3), 0.5, 1.0)], 16, ""),
    ("mono3", "I 1 2/a 1", (6.0, 7.0, 8.0, 90.0, 105.0, 90.0),
     [Atom("Fe1", "FE", (0.15, 0.1, 0.05), 0.5, 1.0), Atom("O1", "O", (0.1, 0.2, 0.3), 0.5, 1.0)], 16, ""),
]


def wrapped(v):
    return tuple(round(x % 1.0, 3) % 1.0 for x in v)


def same_positions(a, b, tol=2e-3):
    """Two lists of fractional positions equal as sets, modulo lattice
    translations."""
    if len(a) != len(b):
        return False
    left = list(b)
    for p in a:
        for k, q in enumerate(left):
            if all(min(abs(x - y) % 1.0, 1.0 - abs(x - y) % 1.0) < tol for x, y in zip(p, q)):
                del left[k]
                break
        else:
            return False
    return True


def program_operators(path):
    """The operators the program writes in the file's
    _symmetry_equiv_pos_as_xyz loop: all of them, centring and inversion
    included (its listing gives the reduced set)."""
    block = gemmi.cif.read(path)[1]
    return [gemmi.cif.as_string(v) for v in block.find_loop("_symmetry_equiv_pos_as_xyz")]


def unit_cell(ops, atoms):
    sites = []
    for a in atoms:
        for op in ops:
            p = wrapped(gemmi.Op(op).apply_to_xyz(list(a.xyz)))
            if not any(same_positions([p], [s]) for s in sites):
                sites.append(p)
    return sites


def gemmi_cell(path):
    block = gemmi.cif.read(path)[1]
    st = gemmi.make_small_structure_from_block(block)
    return [tuple(s.fract.tolist()) if hasattr(s.fract, "tolist") else (s.fract.x, s.fract.y, s.fract.z)
            for s in st.get_all_unit_cell_sites()], block


def pymatgen_cell(path):
    from pymatgen.io.cif import CifParser
    s = CifParser(path).get_structures(primitive=False)[0]
    return [tuple(site.frac_coords) for site in s]


def cctbx_cell(path):
    import iotbx.cif
    xs = list(iotbx.cif.reader(file_path=path).build_crystal_structures().values())[0]
    return [tuple(sc.site) for sc in xs.expand_to_p1().scatterers()]


def check_case(t, dalverin, tmp, case):
    code, group, cell, atoms, count, suffix = case
    phase = Phase(code, group, cell, atoms)
    work, out = run_job(dalverin, tmp, code, "Setting " + code, [(2, code, 1.5406)], [phase], 1)
    if not ended(t, out, code):
        return
    path = os.path.join(work, code + ".cif")
    ops = program_operators(path)
    t.check(len(ops) > 0, f"{code}: no operators in the file")
    want = unit_cell(ops, atoms)
    t.check(len(want) == count, f"{code}: the program's operators give {len(want)} atoms, by hand {count}")
    got, block = gemmi_cell(path)
    name = block.find_value("_symmetry_space_group_name_H-M")
    t.check(name.strip("'").endswith(suffix) if suffix else ":" not in name, f"{code}: name {name}")
    t.check(same_positions(got, want), f"{code}: gemmi builds {len(got)} atoms from {name}, want {len(want)}")
    got = pymatgen_cell(path)
    t.check(same_positions(got, want), f"{code}: pymatgen builds {len(got)} atoms, want {len(want)}")
    got = cctbx_cell(path)
    t.check(same_positions(got, want), f"{code}: cctbx builds {len(got)} atoms, want {len(want)}")
    if CifFile is not None:
        try:
            cf = CifFile.ReadCif(path)
            labels = list(cf[cf.keys()[-1]]["_atom_site_label"])
        except Exception as e:  # noqa: BLE001
            t.check(False, f"{code}: PyCifRW: {e}")
            return
        t.check(len(labels) == len(set(x.lower() for x in labels)) == len(atoms), f"{code}: labels {labels}")
        if code == "rhex":
            t.check(labels == ["Bi1", "O1", "O1_2"], f"{code}: repeated label {labels}")
            t.check("has the label O1 of atom 2" in out.stdout, f"{code}: no warning on the screen")
            pcr = open(os.path.join(work, code + ".pcr")).read()
            t.check(pcr.count("\nO1 ") == 2, f"{code}: the PCR file keeps both O1 labels")


def main():
    folder = sys.argv[1]
    t = Tally("oracle_cif_settings")
    dalverin = console_program(folder)
    t.check(dalverin is not None, "the program dalverin is not built")
    t.check(CifFile is not None, "python3-pycifrw is not installed")
    if dalverin is not None:
        tmp = tempfile.mkdtemp(prefix=f"cif_settings_{os.getpid()}_")
        try:
            for case in CASES:
                check_case(t, dalverin, tmp, case)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
