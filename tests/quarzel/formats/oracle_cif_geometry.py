"""The CIF geometry loops of a published structure: block I of cu3182sup1.cif
(cctbx regression data) is written as QRL text (cell, operators and sites
with their standard deviations), the search writes its CIF loops, and gemmi
reads them back: the bond C11C-C12C and the angle C12C-C11C-C16C carry the
published values 1.396 A and 118.0 degrees (values only), and every bond
between two C atoms of the published bond loop is found with its value
within 1.5 units of its last digit (the published values come from
coordinates with more digits than the file holds).
Usage: oracle_cif_geometry.py <folder of the probes>
"""

import os
import re
import sys
import tempfile

import gemmi

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

SOURCE = "/usr/lib/python3/dist-packages/iotbx/regression/data/cu3182sup1.cif"


def value(text):
    return float(re.sub(r"\(.*\)", "", text))


def qrl_text(block):
    cell = " ".join(block.find_value("_cell_" + k) for k in (
        "length_a", "length_b", "length_c", "angle_alpha", "angle_beta", "angle_gamma"))
    lines = ["Title  cu3182sup1 block I", "Cell " + cell]
    for op in block.find_loop("_symmetry_equiv_pos_as_xyz"):
        lines.append("Symm  " + gemmi.cif.as_string(op).replace(" ", ""))
    for row in block.find("_atom_site_", ["label", "type_symbol", "fract_x", "fract_y",
                                          "fract_z"]):
        lines.append("Atom %s %s %s %s %s" % (row[0], row[1], row[2], row[3], row[4]))
    return "\n".join(lines) + "\n"


def main():
    probes = sys.argv[1]
    tally = Tally("oracle_cif_geometry")
    block = gemmi.cif.read(SOURCE).find_block("I")
    with tempfile.TemporaryDirectory() as tmp:
        qrl = os.path.join(tmp, "I.qrl")
        cif = os.path.join(tmp, "I_dis.cif")
        with open(qrl, "w") as f:
            f.write(qrl_text(block))
        out = run_probe(probes, "probe_coordination", [qrl, 1.7, 1.7, cif])
        tally.check(not out.startswith("ERROR"), out.splitlines()[0])
        doc = gemmi.cif.read(cif)  # must parse
        ours = doc.sole_block()
        bonds = {}
        for r in ours.find("_geom_bond_", ["atom_site_label_1", "atom_site_label_2", "distance"]):
            bonds.setdefault((r[0], r[1]), []).append(value(r[2]))
        angles = {}
        for r in ours.find("", ["_geom_angle_atom_site_label_1", "_geom_angle_atom_site_label_2",
                                "_geom_angle_atom_site_label_3", "_geom_angle"]):
            angles.setdefault((r[0], r[1], r[2]), []).append(value(r[3]))
        tally.check(any(abs(v - 1.396) < 0.0005 for v in bonds.get(("C11C", "C12C"), [])),
                    "C11C C12C %s" % bonds.get(("C11C", "C12C")))
        tally.check(any(abs(v - 118.0) < 0.05 for v in angles.get(("C12C", "C11C", "C16C"), [])),
                    "C12C C11C C16C %s" % angles.get(("C12C", "C11C", "C16C")))
        for r in block.find("_geom_bond_", ["atom_site_label_1", "atom_site_label_2",
                                            "distance", "site_symmetry_2"]):
            if not (r[0].startswith("C") and r[1].startswith("C")) or r[3] not in (".", "?"):
                continue
            pub = value(r[2])
            digits = len(r[2].split("(")[0].split(".")[1])
            got = bonds.get((r[0], r[1]), [])
            tally.check(any(abs(v - pub) <= 1.5 * 10 ** -digits for v in got),
                        "%s %s %s: %s" % (r[0], r[1], r[2], got))
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
