"""Magnetic structures listed by the library against numpy and cctbx.

For a monoclinic, a hexagonal and a triclinic cell a QRL magnetic-phase
block is written three times: with magnetic operators, with basis functions
of irreducible representations, and with local susceptibilities under an
applied field.  The probe reads each block and lists the structure; the
atoms of the primitive cell are recomputed here:

  magnetic operators   S = M (R + iI) exp(2 pi i p) exp(-2 pi i phi)
  basis functions      S = sum_b c_b Basf(b) exp(-2 pi i phi)
  applied field        chi' = R chi R^T, m = chi' H,
                       H = field x direction / |O direction|

with O the orthogonalisation matrix of cctbx, each operator taken from the
cctbx group.  The moments that the probe's induced-moment routine lists
(m = chi H, the tensors given already obeying their site symmetry) are
checked the same way.  Values are compared to the printed decimals."""
import os
import re
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

from cctbx import sgtbx, uctbx  # noqa: E402

RNG = np.random.default_rng(20240611)
NUM = re.compile(r"-?\d+\.\d+")

# symbol, cell, special position with a tensor that obeys its site symmetry
FIXTURES = [
    ("P 1 21/c 1", (5.1, 6.2, 7.3, 90.0, 103.5, 90.0), (0.0, 0.0, 0.0), (0.6, 0.9, 1.2, 0.0, 0.15, 0.0)),
    ("P 63/m", (5.5, 5.5, 8.2, 90.0, 90.0, 120.0), (1 / 3, 2 / 3, 0.25), (0.5, 0.5, 0.3, 0.25, 0.0, 0.0)),
    ("P -1", (4.1, 5.2, 6.3, 78.0, 85.0, 95.0), (0.5, 0.0, 0.5), (0.4, 0.7, 0.2, 0.05, -0.1, 0.3)),
]

KVECS = [(0.5, 0.0, 0.0), (0.1, 0.2, 0.3)]


def r(x, n=4):
    return float(round(x, n))


def operators(symbol):
    g = sgtbx.space_group_info(symbol).group()
    return [op.mod_positive() for op in g]


def rot(op):
    return np.array(op.r().as_double()).reshape(3, 3)


def tr(op):
    return np.array(op.t().as_double())


def moment_text(m):
    """An integer matrix as a moment-operator text in u, v, w."""
    rows = []
    for row in m:
        t = ""
        for c, letter in zip(row, "uvw"):
            if c == 0:
                continue
            t += ("-" if c < 0 else ("+" if t else "")) + letter
        rows.append(t)
    return ",".join(rows)


def random_atoms(special):
    atoms = [("A1", tuple(r(v) for v in RNG.uniform(0.05, 0.95, 3))),
             ("A2", tuple(r(v) for v in RNG.uniform(0.05, 0.95, 3))),
             ("S3", tuple(r(v, 6) for v in special))]
    return atoms


def listed_positions(ops, x, reduce):
    """(operator number, position) of the operators that give a new position."""
    out, seen = [], []
    for f, op in enumerate(ops, 1):
        xp = rot(op) @ np.array(x) + tr(op)
        if reduce:
            xp = xp - np.floor(xp)
        if any(np.all(np.abs((xp - p) - np.round(xp - p)) <= 1e-5) for p in seen):
            continue
        seen.append(xp)
        out.append((f, xp))
    return out


def parse(out):
    """The primitive-cell section of the listing: per (label, f) the position
    and its lines; the induced-moment lines."""
    sites, cur, lines = {}, None, out.splitlines()
    induced, atoms = {}, {}
    k = 0
    while k < len(lines):
        line = lines[k]
        m = re.match(r" =>  Atom (\S+)\s*\(\s*(\d+)\) :(.*)", line)
        if m:
            label, f = m.group(1), int(m.group(2))
            vals = [float(v) for v in NUM.findall(m.group(3))]
            cur = {"x": vals[:3], "sk": {}, "moment": vals[3:6], "chi": []}
            sites[(label, f)] = cur
            if "Induced moment" in line:
                cur["chi"] = [[float(v) for v in NUM.findall(lines[k + j])] for j in (2, 3, 4)]
                k += 4
        m = re.match(r"     Sk\(\s*(\d+)\) = 1/2 \{\((.*)\) \+ i \((.*)\)\}$", line)
        if m and cur is not None:
            re_ = [float(v) for v in NUM.findall(m.group(2))]
            im_ = [float(v) for v in NUM.findall(m.group(3))]
            cur["sk"][int(m.group(1))] = np.array(re_) + 1j * np.array(im_)
        if line.startswith(" => Applied Magnetic Field:"):
            induced["H"] = [float(v) for v in NUM.findall(line)]
        m = re.match(r" Atom #\s*(\d+) Chi      values:(.*)", line)
        if m:
            j = int(m.group(1))
            atoms[j] = {"chi": [float(v) for v in NUM.findall(m.group(2))],
                        "m": [float(v) for v in NUM.findall(lines[k + 2])]}
        k += 1
    induced["atoms"] = atoms
    return sites, induced


def near(a, b, tol):
    return np.all(np.abs(np.asarray(a, dtype=complex) - np.asarray(b, dtype=complex)) <= tol)


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def magnetic_operator_block(ops, atoms):
    lines = ["mag_structure", "magmod operators", "lattice P"]
    lines += ["kvect %g %g %g" % k for k in KVECS]
    msym = {}
    for f, op in enumerate(ops, 1):
        lines.append("symm " + op.as_xyz())
        axial = int(round(np.linalg.det(rot(op)))) * rot(op).astype(int)
        for j in (1, 2):
            m = axial * int(RNG.choice([-1, 1]))
            p = r(float(RNG.choice([0.0, 0.25, 0.5, 0.125, 0.3])), 3)
            msym[(f, j)] = (m, p)
            lines.append("msym %s, %g" % (moment_text(m), p))
    coef = {}
    for label, x in atoms:
        lines.append("matom %s MFE3 %.6f %.6f %.6f 0.5 1.0" % ((label,) + x))
        for j in (1, 2):
            re_ = [r(v) for v in RNG.uniform(-3, 3, 3)]
            im_ = [r(v) for v in RNG.uniform(-3, 3, 3)]
            ph = r(float(RNG.uniform(0, 1)), 4)
            coef[(label, j)] = (np.array(re_) + 1j * np.array(im_), ph)
            lines.append("skp %d %d %s %s %g" % (j, j, " ".join(map(str, re_)), " ".join(map(str, im_)), ph))
    lines.append("end_mag")
    return "\n".join(lines) + "\n", msym, coef


def basis_function_block(ops, atoms):
    lines = ["mag_structure", "magmod basis", "lattice P", "irreps 2 2 -1", "icomp 0 1", "icomp 0"]
    lines += ["kvect %g %g %g" % k for k in KVECS]
    basf = {}
    for f, op in enumerate(ops, 1):
        lines.append("symm " + op.as_xyz())
        b1 = [[r(v) for v in RNG.uniform(-1, 1, 3)] for _ in range(2)]
        b2r = [r(v) for v in RNG.uniform(-1, 1, 3)]
        b2i = [r(v) for v in RNG.uniform(-1, 1, 3)]
        basf[(f, 1)] = [np.array(b) + 0j for b in b1]
        basf[(f, 2)] = [np.array(b2r) + 1j * np.array(b2i)]
        lines.append("basr " + " ".join(str(v) for b in b1 for v in b))
        lines.append("basr " + " ".join(map(str, b2r)))
        lines.append("basi " + " ".join(map(str, b2i)))
    coef = {}
    for label, x in atoms:
        lines.append("matom %s MFE3 %.6f %.6f %.6f 0.5 1.0" % ((label,) + x))
        c1 = [r(v) for v in RNG.uniform(-2, 2, 2)]
        c2 = [r(v) for v in RNG.uniform(-2, 2, 1)]
        p1, p2 = r(float(RNG.uniform(0, 1))), r(float(RNG.uniform(0, 1)))
        coef[(label, 1)] = ([c1[0], 1j * c1[1]], p1)  # the second coefficient is imaginary
        coef[(label, 2)] = ([c2[0]], p2)
        lines.append("bfcoef 1 1 %s %g" % (" ".join(map(str, c1)), p1))
        lines.append("bfcoef 2 2 %s %g" % (" ".join(map(str, c2)), p2))
    lines.append("end_mag")
    return "\n".join(lines) + "\n", basf, coef


def field_block(symbol, atoms, special_chi):
    field = r(float(RNG.uniform(1, 5)), 3)
    direction = [r(v, 3) for v in RNG.uniform(-1, 1, 3)]
    lines = ["spgr " + symbol, "mag_structure", "magmod induced",
             "mag_field %g %g %g %g" % ((field,) + tuple(direction))]
    chis = {}
    for label, x in atoms:
        lines.append("matom %s MFE3 %.6f %.6f %.6f 0.5 1.0" % ((label,) + x))
        chi = special_chi if label.startswith("S") else tuple(r(v) for v in RNG.uniform(-1, 1, 6))
        chis[label] = chi
        lines.append("chi " + " ".join(map(str, chi)))
    lines.append("end_mag")
    return "\n".join(lines) + "\n", field, np.array(direction), chis


def tensor(c):
    return np.array([[c[0], c[3], c[4]], [c[3], c[1], c[5]], [c[4], c[5], c[2]]])


def main(folder):
    tally = Tally("oracle_magstruct")
    with tempfile.TemporaryDirectory(prefix="magstruct_") as work:
        fixtures(folder, work, tally)
        hand_case(folder, work, tally)
    return tally.finish()


def hand_case(folder, work, tally):
    """The field along c in a cell with c = 5: H = (0, 0, field/5); with
    field 5, chi13 = 0.1 and chi23 = 0.3 give m = (0.1, 0.3, chi33)."""
    path = os.path.join(work, "hand.qrl")
    write(path, "spgr P 1\nmag_structure\nmag_field 5 0 0 1\nmatom A1 MFE3 0.1 0.2 0.3 0.5 1\n"
                "chi 0 0 0.7 0 0.1 0.3\nend_mag\n")
    out = run_probe(folder, "probe_magstruct", [path, 3, 4, 5, 90, 90, 90, "P 1"])
    _, induced = parse(out)
    tally.check(near(induced.get("H", []), (0, 0, 1), 1e-4), f"hand case H {induced.get('H')}")
    a = induced["atoms"].get(1, {"m": []})
    tally.check(near(a["m"], (0.1, 0.3, 0.7), 1e-4), f"hand case m {a['m']}")


def fixtures(folder, work, tally):
    for symbol, cell, special, special_chi in FIXTURES:
        ops = operators(symbol)
        group = sgtbx.space_group_info(symbol).group()
        keys = {(tuple(op.r().num()), tuple(op.mod_positive().t().num())) for op in group}
        atoms = random_atoms(special)
        cargs = [str(v) for v in cell]
        name = symbol.replace(" ", "").replace("/", "")

        # Magnetic operators.
        text, msym, coef = magnetic_operator_block(ops, atoms)
        path = os.path.join(work, name + "_ops.qrl")
        write(path, text)
        out = run_probe(folder, "probe_magstruct", [path] + cargs)
        tally.check(not out.startswith("ERROR"), f"{symbol} operators: {out[:200]}")
        sites, _ = parse(out)
        for label, x in atoms:
            expected = listed_positions(ops, x, False)
            got = sorted(f for (lab, f) in sites if lab == label)
            tally.check(got == [f for f, _ in expected], f"{symbol} operators {label}: listed {got}")
            for f, xp in expected:
                s = sites.get((label, f))
                if s is None:
                    continue
                tally.check(near(s["x"], xp, 1.5e-5), f"{symbol} {label} op {f}: x {s['x']} vs {xp}")
                for j in (1, 2):
                    m, p = msym[(f, j)]
                    v, ph = coef[(label, j)]
                    want = (m @ v) * np.exp(2j * np.pi * p) * np.exp(-2j * np.pi * ph)
                    got_s = s["sk"].get(j)
                    tally.check(got_s is not None and near(got_s, want, 3e-5),
                                f"{symbol} {label} op {f} set {j}: {got_s} vs {np.round(want, 5)}")

        # Basis functions.
        text, basf, bcoef = basis_function_block(ops, atoms)
        path = os.path.join(work, name + "_basis.qrl")
        write(path, text)
        out = run_probe(folder, "probe_magstruct", [path] + cargs)
        tally.check(not out.startswith("ERROR"), f"{symbol} basis: {out[:200]}")
        sites, _ = parse(out)
        for label, x in atoms:
            expected = listed_positions(ops, x, False)
            got = sorted(f for (lab, f) in sites if lab == label)
            tally.check(got == [f for f, _ in expected], f"{symbol} basis {label}: listed {got}")
            for f, _ in expected:
                s = sites.get((label, f))
                if s is None:
                    continue
                for rep in (1, 2):
                    c, ph = bcoef[(label, rep)]
                    want = sum(cb * bf for cb, bf in zip(c, basf[(f, rep)])) * np.exp(-2j * np.pi * ph)
                    got_s = s["sk"].get(rep)
                    tally.check(got_s is not None and near(got_s, want, 3e-5),
                                f"{symbol} basis {label} op {f} irrep {rep}: {got_s} vs {np.round(want, 5)}")

        # Applied field: the listing's operators are checked against the
        # group, the moments recomputed from them.
        text, field, direction, chis = field_block(symbol, atoms, special_chi)
        path = os.path.join(work, name + "_field.qrl")
        write(path, text)
        out = run_probe(folder, "probe_magstruct", [path] + cargs + [symbol])
        tally.check(not out.startswith("ERROR"), f"{symbol} field: {out[:200]}")
        sites, induced = parse(out)
        uc = uctbx.unit_cell(cell)
        o = np.array(uc.orthogonalization_matrix()).reshape(3, 3)
        h = field * direction / np.linalg.norm(o @ direction)
        symops = {}
        for line in out.splitlines():
            m = re.match(r" => SYMM\(\s*(\d+)\): (\S+)", line)
            if m:
                symops[int(m.group(1))] = sgtbx.rt_mx(m.group(2))
        tally.check(len(symops) == group.order_p() // (2 if group.is_centric() else 1),
                    f"{symbol} field: {len(symops)} operators listed")
        for f, op in symops.items():
            key = (tuple(op.r().num()), tuple(op.mod_positive().t().num()))
            tally.check(key in keys, f"{symbol} field: operator {f} {op.as_xyz()} not in the group")
        field_ops = [symops[f] for f in sorted(symops)]
        for label, x in atoms:
            x0 = np.array(x) - np.floor(np.array(x))
            expected = listed_positions(field_ops, x0, True)
            got = sorted(f for (lab, f) in sites if lab == label)
            tally.check(got == [f for f, _ in expected], f"{symbol} field {label}: listed {got}")
            for f, xp in expected:
                s = sites.get((label, f))
                if s is None:
                    continue
                rr = rot(field_ops[f - 1])
                chi_p = rr @ tensor(chis[label]) @ rr.T
                tally.check(near(s["x"], xp, 1.5e-5), f"{symbol} field {label} op {f}: x {s['x']} vs {xp}")
                tally.check(near(s["moment"], chi_p @ h, 3e-5),
                            f"{symbol} field {label} op {f}: m {s['moment']} vs {np.round(chi_p @ h, 5)}")
                tally.check(len(s["chi"]) == 3 and near(s["chi"], chi_p, 3e-5),
                            f"{symbol} field {label} op {f}: chi {s['chi']} vs {np.round(chi_p, 5)}")
        # The induced-moment routine: H, the tensors kept, m = chi H.
        tally.check(near(induced.get("H", []), h, 1.2e-4), f"{symbol} H {induced.get('H')} vs {np.round(h, 4)}")
        for j, (label, _) in enumerate(atoms, 1):
            a = induced["atoms"].get(j)
            tally.check(a is not None, f"{symbol} induced atom {j} missing")
            if a is None:
                continue
            tally.check(near(a["chi"], chis[label], 6e-5), f"{symbol} induced {label}: chi {a['chi']}")
            want = tensor(chis[label]) @ h
            tally.check(near(a["m"], want, 1.2e-4), f"{symbol} induced {label}: m {a['m']} vs {np.round(want, 4)}")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
