"""The CIF structure reader over the crystal files of libavogadro-data,
compared with gemmi's small-structure reader: cell, labels, coordinates,
occupancy x M / m, Uiso and the operators modulo lattice translations
(cctbx's iotbx.cif where gemmi finds no group).  Files that gemmi rejects
must give a defined result.  Also a two-block file of cctbx's test data."""
import glob
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

import gemmi  # noqa: E402

CRYSTALS = "/usr/share/avogadro2/crystals"
DIST = "/usr/lib/python3/dist-packages"

# Files whose H-M symbol names another setting than their operator list
# (rhombohedral cells with a symbol of hexagonal axes, shifted origins,
# another origin choice): the reader builds the group of the symbol.  And
# files without a group the reader can build: AlCl3 has no symmetry items,
# the LiNbO3 symbol carries a remark in braces and no Hall symbol or
# operators follow.  They must still give a defined result.
SETTING_DIFFERS = {
    "carbonates/MgCO3-Magnesite.cif", "halides/FeCl3-Molysite.cif", "ice/H2O-Ice-IV.cif", "ice/H2O-Ice-VI.cif",
    "ice/H2O-Ice-VII.cif", "oxides/GeO2.cif", "oxides/PdO.cif",
    "silicates/Be3Al2(SiO3)6-Beryl.cif", "titanates/MgTiO3.cif", "zeolites/MTT.cif",
}
NO_GROUP = {"halides/AlCl3.cif", "other/LiNbO3-LithiumNiobate.cif"}


def parse(text):
    files, cur = [], None
    for line in text.splitlines():
        w = line.split(" ")
        if w[0] == "FILE":
            cur = {"name": line[5:], "ops": set(), "atoms": []}
            files.append(cur)
        elif w[0] == "ERR":
            cur["err"] = int(w[1])
            cur["msg"] = " ".join(w[2:])
        elif w[0] == "CELL":
            cur["cell"] = [float(x) for x in w[1:7]]
        elif w[0] == "OP":
            cur["ops"].add(op_key([int(x) for x in w[1:10]], [float(x) for x in w[10:13]]))
        elif w[0] == "ATOM":
            cur["atoms"].append((w[1], [float(x) for x in w[2:5]], float(w[5]), int(w[6]),
                                 float(w[7]), int(w[8])))
        elif w[0] == "ANISO":
            cur.setdefault("aniso", {})[w[1]] = [float(x) for x in w[2:14]]
        elif w[0] == "COUNT":
            cur["count"] = w[1:]
    return files


def op_key(rot, tr):
    return tuple(rot) + tuple(round((t % 1.0) * 24) % 24 for t in tr)


def file_ops(path):
    block = gemmi.cif.read(path)[0]
    for tag in ("_symmetry_equiv_pos_as_xyz", "_space_group_symop_operation_xyz"):
        vals = [gemmi.cif.as_string(v) for v in block.find_values(tag)]
        if vals:
            try:
                return [gemmi.Op(v.replace(" ", "")) for v in vals]
            except Exception:
                return None
    return None


def gemmi_ops(st, path):
    # The operators written in the file when there are any (they fix the
    # origin choice and axes), else those of the group gemmi finds.
    ops = file_ops(path)
    if ops is None:
        sg = st.find_spacegroup()
        if sg is None:
            return None
        ops = list(sg.operations())
    out = set()
    for op in ops:
        rot = [v // op.DEN for row in op.rot for v in row]
        out.add(op_key(rot, [t / op.DEN for t in op.tran]))
    return out


def cctbx_ops(path):
    try:
        import iotbx.cif
        xs = list(iotbx.cif.reader(file_path=path).build_crystal_structures().values())[0]
    except Exception:
        return None
    out = set()
    for s in xs.space_group().all_ops():
        r = list(s.r().num()) if s.r().den() == 1 else None
        if r is None:
            return None
        out.add(op_key(list(r), [float(t) for t in s.t().as_double()]))
    return out


def main():
    folder = sys.argv[1]
    t = Tally("oracle_cif_structure")
    paths = sorted(glob.glob(os.path.join(CRYSTALS, "**", "*.cif"), recursive=True))
    if not paths:
        print("oracle_cif_structure: libavogadro-data is not installed")
        return 1
    out = parse(run_probe(folder, "probe_cif", paths))
    for f in out:
        name = os.path.relpath(f["name"], CRYSTALS)
        try:
            st = gemmi.read_small_structure(f["name"])
        except Exception:
            # A rejected file: the probe has answered, no sanitizer stop.
            t.check("err" in f, f"{name}: no defined result")
            continue
        if name in NO_GROUP:
            t.check(f["err"] == 1, f"{name}: read without a group")
            continue
        if f["err"]:
            t.check(False, f"{name}: error {f['msg']}")
            continue
        c = st.cell
        want = [c.a, c.b, c.c, c.alpha, c.beta, c.gamma]
        t.check(all(abs(a - b) <= 1e-4 * max(1, abs(b)) for a, b in zip(f["cell"], want)),
                f"{name}: cell {f['cell']} != {want}")
        ops = gemmi_ops(st, f["name"])
        if ops is None:
            ops = cctbx_ops(f["name"])
        if ops is not None and name not in SETTING_DIFFERS:
            t.check(ops == f["ops"], f"{name}: operators differ ({len(f['ops'])} vs {len(ops)})")
        M = max(1, len(f["ops"]))
        t.check(len(st.sites) == len(f["atoms"]),
                f"{name}: {len(f['atoms'])} atoms, gemmi {len(st.sites)}")
        for site, a in zip(st.sites, f["atoms"]):
            label, x, occ, m, ueq, _ = a
            ok = label == site.label and all(abs(p - q) < 1e-5 for p, q in zip(x, site.fract.tolist()))
            ok = ok and abs(occ * M / max(m, 1) - site.occ) < 1e-4 * max(1, site.occ)
            ok = ok and abs(ueq - site.u_iso) < 1e-5 * max(1, site.u_iso)
            t.check(ok, f"{name}: {a} vs {site.label} {site.fract} {site.occ} {site.u_iso}")
    two_blocks(folder, t)
    aniso_deviations(folder, t)
    return t.finish()


# A monoclinic cell with anisotropic U and their standard uncertainties.
ANISO_CIF = """data_mono
_cell_length_a 7.1234(5)
_cell_length_b 9.8765(7)
_cell_length_c 5.4321(4)
_cell_angle_alpha 90
_cell_angle_beta 104.56(2)
_cell_angle_gamma 90
_symmetry_space_group_name_H-M 'P 1 21/c 1'
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
_atom_site_U_iso_or_equiv
Fe1 Fe 0.1234(2) 0.3456(3) 0.2345(2) 0.0123(3)
O1 O 0.4321(5) 0.1111(4) 0.7777(6) 0.0150(5)
loop_
_atom_site_aniso_label
_atom_site_aniso_U_11
_atom_site_aniso_U_22
_atom_site_aniso_U_33
_atom_site_aniso_U_12
_atom_site_aniso_U_13
_atom_site_aniso_U_23
Fe1 0.0110(4) 0.0135(5) 0.0121(3) 0.0012(2) 0.0034(3) -0.0008(2)
O1 0.0180(12) 0.0140(9) 0.0160(11) -0.0020(7) 0.0055(8) 0.0011(6)
"""


def aniso_deviations(folder, t):
    """Beta and its deviations from anisotropic U in a monoclinic cell:
    cctbx's U(cif) -> U* -> beta of the values and of the deviations (the
    conversion is linear with positive factors)."""
    import tempfile
    from cctbx import adptbx, uctbx
    with tempfile.NamedTemporaryFile("w", suffix=".cif", delete=False) as dst:
        dst.write(ANISO_CIF)
        path = dst.name
    try:
        (f,) = parse(run_probe(folder, "probe_cif", [path]))
    finally:
        os.unlink(path)
    uc = uctbx.unit_cell((7.1234, 9.8765, 5.4321, 90, 104.56, 90))
    given = {"Fe1": ([0.0110, 0.0135, 0.0121, 0.0012, 0.0034, -0.0008],
                     [0.0004, 0.0005, 0.0003, 0.0002, 0.0003, 0.0002]),
             "O1": ([0.0180, 0.0140, 0.0160, -0.0020, 0.0055, 0.0011],
                    [0.0012, 0.0009, 0.0011, 0.0007, 0.0008, 0.0006])}
    got = f.get("aniso", {})
    t.check(f.get("err") == 0 and sorted(got) == sorted(given), f"aniso CIF: read {sorted(got)}")
    for label, (u, s) in given.items():
        if label not in got:
            continue
        # cctbx orders the six as 11 22 33 12 13 23, as the library does.
        beta = adptbx.u_star_as_beta(adptbx.u_cif_as_u_star(uc, tuple(u)))
        sbeta = adptbx.u_star_as_beta(adptbx.u_cif_as_u_star(uc, tuple(s)))
        for name, a, b in (("beta", got[label][:6], beta), ("sigma", got[label][6:], sbeta)):
            t.check(all(abs(x - y) <= 1e-5 * abs(y) + 1e-9 for x, y in zip(a, b)),
                    f"aniso CIF {label}: {name} {a} != cctbx {list(b)}")


def two_blocks(folder, t):
    """cu3182sup1.cif: block 1 is data_I (data_global after it is block 2),
    92 atoms, 52 of them anisotropic, P 21 21 21; thpp.cif: its only block
    data_global, read the same with its data names in lower case."""
    import tempfile
    cu = os.path.join(DIST, "iotbx/regression/data/cu3182sup1.cif")
    th = os.path.join(DIST, "smtbx/regression/test_data/thpp.cif")
    (f,) = parse(run_probe(folder, "probe_cif", [cu]))
    t.check(f["err"] == 0 and len(f["atoms"]) == 92, "cu3182sup1: 92 atoms")
    t.check(sum(a[5] for a in f["atoms"]) == 52, "cu3182sup1: 52 anisotropic atoms")
    t.check(len(f["ops"]) == 4 and f["count"] == ["1", "data_I"], "cu3182sup1: group, count")
    with open(th) as src, tempfile.NamedTemporaryFile("w", suffix=".cif", delete=False) as dst:
        for line in src:
            w = line.split(None, 1)
            if w and w[0].startswith("_"):
                line = line.replace(w[0], w[0].lower(), 1)
            dst.write(line)
        low = dst.name
    try:
        a, b = parse(run_probe(folder, "probe_cif", [th, low]))
    finally:
        os.unlink(low)
    st = gemmi.read_small_structure(th)
    t.check(a["err"] == 0 and len(a["atoms"]) == len(st.sites), "thpp: atoms")
    t.check((a["cell"], a["ops"], a["atoms"]) == (b["cell"], b["ops"], b["atoms"]),
            "thpp: lower-cased data names read differently")


if __name__ == "__main__":
    sys.exit(main())
