"""The QRL writer and reader in a round trip over the crystal files of
libavogadro-data: each file whose Hermann-Mauguin symbol gives, in gemmi,
the group of the operators it lists (origin choice 2 where a group has
two) is read as CIF through the dispatcher,
written as QRL and read back as QRL.  The second reading must give the cell
with its deviations, the operators (also gemmi's of the symbol), the atoms
with their labels cut to 6 characters, positions, occupancies, B and beta
tensors of the first reading within the digits written; positions and cell
are also compared with gemmi's reading of the file."""
import glob
import math
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

import gemmi  # noqa: E402
import numpy as np  # noqa: E402

CRYSTALS = "/usr/share/avogadro2/crystals"


def parse(text):
    files, cur = [], None
    for line in text.splitlines():
        w = line.split(" ")
        if w[0] == "FILE":
            cur = {"name": line[5:]}
            files.append(cur)
            continue
        tag, kind = w[0], w[1]
        r = cur.setdefault(tag, {"ops": set(), "atoms": []})
        if kind == "ERR":
            r["err"] = int(w[2])
            r["msg"] = " ".join(w[3:])
        elif kind == "CELL":
            v = [float(x) for x in w[2:14]]
            r["cell"], r["cell_sd"] = v[:6], v[6:]
        elif kind == "OP":
            r["ops"].add(op_key([int(x) for x in w[2:11]], [float(x) for x in w[11:14]]))
        elif kind == "ATOM":
            v = [float(x) for x in w[3:13]]
            r["atoms"].append({"label": w[2], "x": v[0:3], "occ": v[3], "b": v[4],
                               "sx": v[5:8], "socc": v[8], "sb": v[9], "aniso": int(w[13]),
                               "beta": [float(x) for x in w[14:20]],
                               "sbeta": [float(x) for x in w[20:26]]})
    return files


def op_key(rot, tr):
    return tuple(rot) + tuple(round((t % 1.0) * 24) % 24 for t in tr)


def gemmi_op_set(ops):
    out = set()
    for op in ops:
        rot = [v // op.DEN for row in op.rot for v in row]
        out.add(op_key(rot, [t / op.DEN for t in op.tran]))
    return out


def symbol_group(path):
    """gemmi's operators of the file's H-M symbol when they are those the
    file lists (or the file lists none); None otherwise."""
    block = gemmi.cif.read(path)[0]
    hm = None
    for tag in ("_symmetry_space_group_name_H-M", "_space_group_name_H-M_alt"):
        v = block.find_value(tag)
        if v and gemmi.cif.as_string(v).strip() not in ("", "?", "."):
            hm = gemmi.cif.as_string(v).strip()
            break
    if hm is None:
        return None
    # Groups with two origin choices are built in the second one, the
    # inversion centre at the origin.
    sg = gemmi.find_spacegroup_by_name(hm + ":2") or gemmi.find_spacegroup_by_name(hm)
    if sg is None:
        return None
    want = gemmi_op_set(sg.operations())
    for tag in ("_symmetry_equiv_pos_as_xyz", "_space_group_symop_operation_xyz"):
        vals = [gemmi.cif.as_string(v) for v in block.find_values(tag)]
        if vals:
            try:
                listed = gemmi_op_set([gemmi.Op(v.replace(" ", "")) for v in vals])
            except Exception:
                return None
            return want if listed == want else None
    return want


def written_step(value, sd):
    """Half the last decimal that the value text of (value, sd) carries."""
    sd = abs(sd)
    if sd >= 1e-7 and math.isfinite(sd):
        e, n = np.float32(sd), 0
        while e < 2.0:
            e = np.float32(e * np.float32(10.0))
            n += 1
        return 0.5 * 10.0 ** -n
    s = np.float32(value) + np.float32(0.001)
    negative = not s > 0
    m, k = abs(s), 2
    while True:
        m = m / np.float32(10.0)
        k += 1
        if not m > 1.0:
            break
    return 0.5 * 10.0 ** -max(0, 8 - k - (1 if negative else 0))


def close(a, b, value, sd):
    return abs(a - b) <= written_step(value, sd) * 1.001 + 2e-7 * max(1.0, abs(value))


def main():
    folder = sys.argv[1]
    t = Tally("oracle_qrl_roundtrip")
    paths = sorted(glob.glob(os.path.join(CRYSTALS, "**", "*.cif"), recursive=True))
    if not paths:
        print("oracle_qrl_roundtrip: libavogadro-data is not installed")
        return 1
    chosen = {}
    for p in paths:
        try:
            st = gemmi.read_small_structure(p)
            ops = symbol_group(p)
        except Exception:
            continue
        if ops is not None:
            chosen[p] = (st, ops)
    t.check(len(chosen) > 300, f"only {len(chosen)} files chosen")
    with tempfile.TemporaryDirectory() as tmp:
        out = parse(run_probe(folder, "probe_qrl_roundtrip", [tmp] + sorted(chosen)))
    for f in out:
        name = os.path.relpath(f["name"], CRYSTALS)
        st, ops = chosen[f["name"]]
        c, q = f["CIF"], f.get("QRL")
        if c["err"] or q is None:
            t.check(False, f"{name}: CIF reading failed: {c['msg']}")
            continue
        t.check(c["ops"] == ops, f"{name}: CIF operators are not those of the symbol")
        if q["err"]:
            t.check(False, f"{name}: QRL reading failed: {q['msg']}")
            continue
        t.check(q["ops"] == ops, f"{name}: QRL operators differ ({len(q['ops'])} vs {len(ops)})")
        g = [st.cell.a, st.cell.b, st.cell.c, st.cell.alpha, st.cell.beta, st.cell.gamma]
        for k in range(6):
            v, sd = c["cell"][k], c["cell_sd"][k]
            t.check(close(q["cell"][k], v, v, sd), f"{name}: cell {k}: {q['cell'][k]} vs {v}({sd})")
            t.check(close(q["cell_sd"][k], sd, sd, sd), f"{name}: cell sd {k}: {q['cell_sd'][k]} vs {sd}")
            t.check(abs(q["cell"][k] - g[k]) <= written_step(v, sd) + 1e-4 * abs(g[k]),
                    f"{name}: cell {k}: {q['cell'][k]} vs gemmi {g[k]}")
        t.check(len(q["atoms"]) == len(c["atoms"]) == len(st.sites),
                f"{name}: {len(q['atoms'])} atoms read back, {len(c['atoms'])} read, gemmi {len(st.sites)}")
        for a, b, site in zip(c["atoms"], q["atoms"], st.sites):
            what = f"{name}: {a['label']}"
            t.check(b["label"] == a["label"][:6] == site.label[:6], f"{what}: label {b['label']}")
            for k in range(3):
                t.check(close(b["x"][k], a["x"][k], a["x"][k], a["sx"][k]), f"{what}: x{k}")
                t.check(close(b["sx"][k], a["sx"][k], a["sx"][k], a["sx"][k]), f"{what}: sd x{k}")
                t.check(abs(b["x"][k] - site.fract[k]) <= written_step(a["x"][k], a["sx"][k]) + 1e-5,
                        f"{what}: x{k} {b['x'][k]} vs gemmi {site.fract[k]}")
            t.check(close(b["occ"], a["occ"], a["occ"], a["socc"]), f"{what}: occupancy {b['occ']} vs {a['occ']}")
            t.check(close(b["b"], a["b"], a["b"], a["sb"]), f"{what}: B {b['b']} vs {a['b']}")
            t.check(b["aniso"] == a["aniso"], f"{what}: anisotropic kind")
            if a["aniso"]:
                for k in range(6):
                    v, sd = a["beta"][k], a["sbeta"][k]
                    t.check(close(b["beta"][k], v, v, sd), f"{what}: beta{k} {b['beta'][k]} vs {v}({sd})")
                    t.check(close(b["sbeta"][k], sd, sd, sd), f"{what}: sd beta{k}")
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
