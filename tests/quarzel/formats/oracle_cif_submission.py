"""Reads the CIF files of the structure writer back with gemmi.

- smtbx's thpp.ins and sucrose_p1.res, read by the SHELX reader and written
  in the structural-data form and the single-crystal form: gemmi's small
  structure of the data block gives the cell, the operators, the labels,
  the coordinates, the occupancies and U_iso_or_equiv of cctbx's
  xray.structure.from_shelx (u_iso_or_equiv: the equivalent U in the cell's
  metric, so sucrose O1a is 0.0442 and not the plain mean 0.0461), and the
  anisotropic U of cctbx (u_star as u_cif).
- The crystal files of libavogadro-data, read by the CIF reader and written
  in the structural-data form: the cell, labels, coordinates, occupancies
  (relative to the first site) and displacement parameters of gemmi's
  reading of the original file, and its operators.
- Forms 0, 1, -1 and 3 parse: two blocks (global and the data block) for
  codes below 2, one for 3; the single-crystal form holds _exptl_crystal_
  items and no _pd_ item, the powder form the reverse, a negative code
  neither; a blank block name gives the block "?".
- Two atoms sharing the first site: their written occupancies sum to 1.
Values are compared to half a unit of the last decimal written.
Usage: oracle_cif_submission.py <folder of the probes>
"""

import glob
import os
import sys
import tempfile

import gemmi
import smtbx
from cctbx import adptbx, uctbx, xray

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
sys.path.insert(0, HERE)
from oracle_util import Tally, run_probe  # noqa: E402
from oracle_cif_structure import CRYSTALS, NO_GROUP, SETTING_DIFFERS, gemmi_ops, op_key  # noqa: E402

SMTBX_DATA = os.path.join(os.path.dirname(smtbx.__file__), "regression", "test_data")
THPP = os.path.join(SMTBX_DATA, "thpp.ins")
SUCROSE = os.path.join(SMTBX_DATA, "sucrose_p1.res")

ATOM_TAGS = ["_atom_site_label", "_atom_site_fract_x", "_atom_site_fract_y",
             "_atom_site_fract_z", "_atom_site_U_iso_or_equiv", "_atom_site_occupancy"]
ANISO_TAGS = ["_atom_site_aniso_label"] + [f"_atom_site_aniso_U_{ij}"
                                           for ij in ("11", "22", "33", "12", "13", "23")]


def half_unit(text):
    """Half a unit of the last decimal of a written number."""
    number = text.split("(")[0]
    decimals = len(number.split(".")[1]) if "." in number else 0
    return 0.5 * 10.0 ** -decimals + 1e-7


def written(path, name):
    """The data block `name` of a written file: its small structure, the
    atom rows and the anisotropic rows as texts, and its operators."""
    doc = gemmi.cif.read(path)
    block = doc.find_block(name)
    st = gemmi.make_small_structure_from_block(block)
    rows = {r[0]: list(r) for r in block.find(ATOM_TAGS)}
    aniso = {r[0]: list(r) for r in block.find(ANISO_TAGS)}
    ops = set()
    for v in block.find_values("_symmetry_equiv_pos_as_xyz"):
        op = gemmi.Op(gemmi.cif.as_string(v).replace(" ", ""))
        rot = [x // op.DEN for row in op.rot for x in row]
        ops.add(op_key(rot, [t / op.DEN for t in op.tran]))
    return st, rows, aniso, ops


def cell_texts(path, name):
    block = gemmi.cif.read(path).find_block(name)
    return [block.find_value(f"_cell_{t}") for t in
            ("length_a", "length_b", "length_c", "angle_alpha", "angle_beta", "angle_gamma")]


def close(value, want, text):
    return abs(value - want) <= half_unit(text) + 1e-6 * abs(want)


def cctbx_ops(space_group):
    out = set()
    for op in space_group.all_ops():
        out.add(op_key([int(v) for v in op.r().as_double()], list(op.t().as_double())))
    return out


def shelx_cases(t, folder, tmp):
    for ref, code, name in ((THPP, 2, "thpp"), (THPP, 0, "thpp"), (SUCROSE, 2, "sucrose")):
        path = os.path.join(tmp, f"{name}{code}.cif")
        run_probe(folder, "probe_cif_submission", ["shx", code, name, ref, path])
        what = f"{name} form {code}"
        st, rows, aniso, ops = written(path, name)
        xs = xray.structure.from_shelx(file=open(ref))
        uc = xs.unit_cell()
        want = uc.parameters()
        got = st.cell.parameters
        t.check(all(abs(a - b) < 1e-4 for a, b in zip(got, want)), f"{what}: cell {got}")
        t.check(ops == cctbx_ops(xs.space_group()), f"{what}: operators")
        scat = xs.scatterers()
        t.check(len(st.sites) == len(scat), f"{what}: {len(st.sites)} atoms vs {len(scat)}")
        for site, s in zip(st.sites, scat):
            row = rows.get(site.label)
            ok = row is not None and site.label.upper() == s.label.upper()
            ok = ok and all(close(a, b, txt) for a, b, txt in zip(site.fract.tolist(), s.site, row[1:4]))
            ok = ok and close(site.occ, s.occupancy, row[5])
            ok = ok and close(site.u_iso, s.u_iso_or_equiv(uc), row[4])
            if s.flags.use_u_aniso():
                u = adptbx.u_star_as_u_cif(uc, s.u_star)
                a = site.aniso
                texts = aniso.get(site.label)
                ok = ok and texts is not None and all(
                    close(g, w, txt) for g, w, txt in
                    zip((a.u11, a.u22, a.u33, a.u12, a.u13, a.u23), u, texts[1:]))
            t.check(ok, f"{what}: {site.label} {site.fract} {site.occ} {site.u_iso} vs {s.label}")
        if name == "sucrose":
            o1a = next(x for x in st.sites if x.label == "O1a")
            t.check(abs(o1a.u_iso - 0.0442) < 1e-4 and abs(o1a.u_iso - 0.0461) > 1e-3,
                    f"sucrose O1a Ueq {o1a.u_iso}")


def crystal_cases(t, folder, tmp):
    paths = sorted(glob.glob(os.path.join(CRYSTALS, "**", "*.cif"), recursive=True))
    if not paths:
        t.check(False, "libavogadro-data is not installed")
        return
    args = ["cif", 2, "crystal"]
    for k, p in enumerate(paths):
        args += [p, os.path.join(tmp, f"c{k}.cif")]
    status = {}
    for line in run_probe(folder, "probe_cif_submission", args).splitlines():
        w = line.split(" ", 2)
        status[w[1]] = w[0]
    compared = 0
    for k, p in enumerate(paths):
        name = os.path.relpath(p, CRYSTALS)
        try:
            st0 = gemmi.read_small_structure(p)
        except Exception:
            continue
        if status.get(p) != "OK" or name in NO_GROUP:
            continue
        compared += 1
        st, rows, aniso, ops = written(os.path.join(tmp, f"c{k}.cif"), "crystal")
        c0, c1 = st0.cell.parameters, st.cell.parameters
        texts = cell_texts(os.path.join(tmp, f"c{k}.cif"), "crystal")
        t.check(all(close(b, a, txt) for a, b, txt in zip(c0, c1, texts)),
                f"{name}: cell {c1} vs {c0}")
        want_ops = gemmi_ops(st0, p)
        if want_ops is not None and name not in SETTING_DIFFERS:
            t.check(ops == want_ops, f"{name}: operators")
        t.check(len(st.sites) == len(st0.sites), f"{name}: {len(st.sites)} atoms")
        if len(st.sites) != len(st0.sites):
            continue
        s0 = st0.sites
        norm = s0[0].occ
        if len(s0) > 1 and sum(abs(a - b) for a, b in zip(s0[0].fract.tolist(),
                                                         s0[1].fract.tolist())) < 0.001:
            norm += s0[1].occ
        ucell = uctbx.unit_cell(c0)
        for a0, a1 in zip(s0, st.sites):
            row = rows.get(a1.label)
            ok = row is not None and a0.label == a1.label
            ok = ok and all(close(g, w, txt) for g, w, txt in
                            zip(a1.fract.tolist(), a0.fract.tolist(), row[1:4]))
            ok = ok and close(a1.occ, a0.occ / norm, row[5])
            if a0.aniso.nonzero():
                u0 = (a0.aniso.u11, a0.aniso.u22, a0.aniso.u33,
                      a0.aniso.u12, a0.aniso.u13, a0.aniso.u23)
                ueq = adptbx.u_star_as_u_iso(ucell, adptbx.u_cif_as_u_star(ucell, u0))
                ok = ok and close(a1.u_iso, ueq, row[4])
                texts = aniso.get(a1.label)
                u1 = (a1.aniso.u11, a1.aniso.u22, a1.aniso.u33,
                      a1.aniso.u12, a1.aniso.u13, a1.aniso.u23)
                ok = ok and texts is not None and all(
                    close(g, w, txt) for g, w, txt in zip(u1, u0, texts[1:]))
            else:
                ok = ok and close(a1.u_iso, a0.u_iso, row[4])
            t.check(ok, f"{name}: {a1.label} {a1.fract} {a1.occ} {a1.u_iso} vs "
                        f"{a0.label} {a0.fract} {a0.occ / norm} {a0.u_iso}")
    t.check(compared > 400, f"only {compared} crystal files compared")


def form_cases(t, folder, tmp):
    for code, name in ((0, "thpp"), (1, ""), (-1, "thpp"), (3, "thpp")):
        path = os.path.join(tmp, f"form{code}.cif")
        run_probe(folder, "probe_cif_submission", ["shx", code, name, THPP, path])
        what = f"form {code}"
        try:
            doc = gemmi.cif.read(path)
        except Exception as e:
            t.check(False, f"{what}: gemmi refuses the file: {e}")
            continue
        block = name or "?"
        names = [b.name for b in doc]
        t.check(names == (["global", block] if code < 2 else [block]), f"{what}: blocks {names}")
        tags = [item.pair[0] for b in doc for item in b if item.pair is not None]
        tags += [tag for b in doc for item in b if item.loop is not None for tag in item.loop.tags]
        crystal = any(x.startswith("_exptl_crystal_") for x in tags)
        powder = any(x.startswith("_pd_") for x in tags)
        t.check((crystal, powder) == {0: (True, False), 1: (False, True)}.get(code, (False, False)),
                f"{what}: _exptl_crystal_ {crystal}, _pd_ {powder}")
        st = gemmi.make_small_structure_from_block(doc.find_block(block))
        t.check(len(st.sites) == 18, f"{what}: {len(st.sites)} atoms")


SHARED_SITE = """data_shared
_cell_length_a 5.0
_cell_length_b 6.0
_cell_length_c 7.0
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 90
_symmetry_space_group_name_H-M 'P 1'
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
_atom_site_occupancy
_atom_site_U_iso_or_equiv
Fe1 Fe 0.1 0.2 0.3 0.3(1) 0.01
Co1 Co 0.1 0.2 0.3004 0.5(1) 0.01
O1 O 0.5 0.5 0.5 0.8(2) 0.02
"""


def shared_site(t, folder, tmp):
    src = os.path.join(tmp, "shared.cif")
    with open(src, "w") as f:
        f.write(SHARED_SITE)
    path = os.path.join(tmp, "shared_out.cif")
    run_probe(folder, "probe_cif_submission", ["cif", 2, "shared", src, path])
    st, rows, _, _ = written(path, "shared")
    occ = [s.occ for s in st.sites]
    texts = [rows[s.label][5] for s in st.sites]
    # 0.3(1) and 0.5(1) over 0.8: 0.375(125) and 0.625(125) (0.62499999 in
    # single precision), written to the deviation's two leading digits;
    # O1 0.8(2) / 0.8 = 1.00(25).
    t.check(texts == ["0.38(13)", "0.62(13)", "1.0(3)"], f"shared site: {texts}")
    t.check(len(occ) == 3 and close(occ[0] + occ[1], 1.0, texts[0]), f"shared site: {occ}")


def main():
    folder = sys.argv[1]
    t = Tally("oracle_cif_submission")
    with tempfile.TemporaryDirectory() as tmp:
        shelx_cases(t, folder, tmp)
        crystal_cases(t, folder, tmp)
        form_cases(t, folder, tmp)
        shared_site(t, folder, tmp)
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
