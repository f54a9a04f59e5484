#!/usr/bin/python3
"""Writes the constant rows of the space-group tables module as C++ sources.

    /usr/bin/python3 tools/gen_sg_tables.py TABLES.md WYCKOFF.md OUTDIR

TABLES.md and WYCKOFF.md are the Markdown texts that describe the tables
(generator rows, settings rows with their symbols, notes, extra rows and
listed boxes, setting-equivalent texts; Wyckoff rows).  Everything they
print is transcribed from them mechanically.  What they do not print comes
from the Debian oracle packages:

  * the Hall symbols of the 530 standard settings: python3-spglib, Hall
    numbers 1 to 530 in order (spglib.get_spacegroup_type(k)['hall_symbol']);
  * the asymmetric-unit boxes that are not printed: python3-cctbx,
    sgtbx.brick of the setting, in 24ths;
  * boxes that hold no asymmetric unit (rows 362, 400, 429 as printed) are
    replaced by the smallest box found by a search over boxes in 24ths,
    each accepted only when every one of 4000 random points has an image
    inside it.

Writes OUTDIR/sg_tables_generators_data.cpp, sg_tables_settings_data.cpp,
sg_tables_equivalents_data.cpp and wyckoff_table_data.cpp.
"""
import itertools
import os
import re
import sys
from fractions import Fraction

import numpy as np
import spglib
from cctbx import sgtbx

MENDED_BOX_ROWS = (362, 400, 429)


# ---------------------------------------------------------------- reading --

def table_after(lines, header_prefix):
    """The cells of the Markdown table whose header line starts so."""
    idx = [i for i, l in enumerate(lines) if l.startswith(header_prefix)]
    if len(idx) != 1:
        sys.exit(f"table header {header_prefix!r} found {len(idx)} times")
    out = []
    for line in lines[idx[0] + 2:]:
        if not line.startswith("|"):
            break
        out.append([c.strip() for c in line.strip().strip("|").split(" | ")])
    return out


def unquote(cell):
    m = re.fullmatch(r'"(.*)"', cell)
    if not m:
        sys.exit(f"expected a quoted text, got {cell!r}")
    return m.group(1)


def number_list(text):
    """ "3-15", "38–41", "26, 63" -> list of ints."""
    out = []
    for part in text.split(","):
        part = part.strip()
        m = re.fullmatch(r"(\d+)\s*[–-]\s*(\d+)", part)
        if m:
            out.extend(range(int(m.group(1)), int(m.group(2)) + 1))
        else:
            out.append(int(part))
    return out


# --------------------------------------------------------- generator rows --

def generator_rows(sec):
    rows = table_after(sec, "| No. | Symbol | Generators |")
    if [int(r[0]) for r in rows] != list(range(1, 231)):
        sys.exit("generator rows are not 1..230")
    out = []
    for no, sym, gens in rows:
        if len(sym) > 10:
            sys.exit(f"symbol too long in row {no}")
        text = sym.ljust(10) + ": " + gens
        if len(text) > 114:
            sys.exit(f"generator row {no} runs past column 114")
        out.append(text)
    return out


# ---------------------------------------------------------- settings rows --

def laue_code(number, hm):
    rhomb_axes = hm.endswith(":R")
    if number <= 2: return 1
    if number <= 15: return 2
    if number <= 74: return 3
    if number <= 88: return 4
    if number <= 142: return 5
    if rhomb_axes and number in (146, 148): return 6
    if rhomb_axes and number in (155, 160, 161, 166, 167): return 7
    if number <= 148: return 8
    if number in (150, 152, 154, 155, 156, 158, 160, 161, 164, 165, 166, 167): return 9
    if number in (149, 151, 153, 157, 159, 162, 163): return 10
    if number <= 176: return 11
    if number <= 194: return 12
    if number <= 206: return 13
    return 14


POINT_GROUP_RANGES = [
    (1, 1, 1), (2, 2, 2), (3, 5, 3), (6, 9, 4), (10, 15, 5), (16, 24, 6),
    (47, 74, 10), (75, 80, 11), (81, 82, 12), (83, 88, 13), (89, 98, 14),
    (99, 110, 15), (111, 114, 16), (115, 120, 17), (121, 122, 16),
    (123, 142, 18), (143, 146, 19), (147, 148, 20), (149, 149, 24),
    (150, 150, 21), (151, 151, 24), (152, 152, 21), (153, 153, 24),
    (154, 155, 21), (156, 156, 22), (157, 157, 25), (158, 158, 22),
    (159, 159, 25), (160, 161, 22), (162, 163, 26), (164, 167, 23),
    (168, 173, 27), (174, 174, 28), (175, 176, 29), (177, 182, 30),
    (183, 186, 31), (187, 188, 33), (189, 190, 32), (191, 194, 34),
    (195, 199, 35), (200, 206, 36), (207, 214, 37), (215, 220, 38),
    (221, 230, 39),
]


def point_group_code(number, hm):
    if 25 <= number <= 46:
        fields = hm.split(":")[0].split()[1:]
        where = [i for i, f in enumerate(fields) if f in ("2", "21")]
        if len(fields) != 3 or len(where) != 1:
            sys.exit(f"cannot place the two-fold axis of {hm!r}")
        return {2: 7, 1: 8, 0: 9}[where[0]]
    for lo, hi, code in POINT_GROUP_RANGES:
        if lo <= number <= hi:
            return code
    sys.exit(f"no point-group code for {number}")


def triple(text):
    vals = [int(v) for v in text.split(",")]
    if len(vals) != 3:
        sys.exit(f"bad limit triple {text!r}")
    return vals


def brick_limits(hall):
    """The cctbx brick of the setting, in 24ths (lower x, y, z, upper x, y, z)."""
    sgi = sgtbx.space_group_info("Hall: " + hall)
    text = str(sgtbx.brick(sgi.type()))
    lower, upper = [], []
    for axis, part in zip("xyz", text.split(";")):
        m = re.fullmatch(r"\s*(-?[\d/]+)\s*<=?\s*" + axis + r"\s*<=?\s*(-?[\d/]+)\s*", part)
        if not m:
            sys.exit(f"cannot read the brick {text!r}")
        for val, dest in ((m.group(1), lower), (m.group(2), upper)):
            f = Fraction(val) * 24
            if f.denominator != 1:
                sys.exit(f"brick limit {val} is not in 24ths")
            dest.append(int(f))
    return lower + upper


def group_operators(hall):
    """Rotations (n,3,3) and translations (n,3) of every operator, centring
    included, of the group with this Hall symbol."""
    sg = sgtbx.space_group(hall)
    rots, trans = [], []
    for op in sg.all_ops():
        rots.append(np.array(op.r().as_double()).reshape(3, 3))
        trans.append(np.array(op.t().as_double()))
    return np.array(rots), np.array(trans)


def box_holds_images(rots, trans, lo, hi, points):
    """True when every point has an image under some operator inside the box
    lo..hi (fractions), lattice translations allowed."""
    img = np.einsum("nij,pj->npi", rots, points) + trans[:, None, :]
    first = np.ceil(lo - img - 1e-9)
    ok = (img + first <= hi + 1e-9).all(axis=2)
    return bool(ok.any(axis=0).all())


def search_box(hall, seed):
    rots, trans = group_operators(hall)
    rng = np.random.default_rng(seed)
    points = rng.random((4000, 3))
    order = len(rots)
    widths = (2, 3, 4, 6, 8, 12, 24)
    lowers = (0, -3, -6, 3, 6, -12, 12)
    cands = []
    for w in itertools.product(widths, repeat=3):
        vol = Fraction(w[0] * w[1] * w[2], 24 ** 3)
        if vol * order < 1:
            continue
        for lo in itertools.product(lowers, repeat=3):
            hi = [lo[i] + w[i] for i in range(3)]
            if max(hi) > 30:
                continue
            cands.append((vol, sum(1 for v in lo if v != 0), lo, tuple(hi)))
    cands.sort()
    for vol, _, lo, hi in cands:
        if box_holds_images(rots, trans, np.array(lo) / 24, np.array(hi) / 24, points):
            return list(lo) + list(hi)
    sys.exit(f"no box found for {hall}")


def settings_rows(sec):
    rows = []
    for cells in table_after(sec, "| Number | Rows | HM symbols"):
        number = int(cells[0])
        a, _, b = cells[1].partition("-")
        a, b = int(a), int(b or a)
        items = [x.strip() for x in cells[2].split(";")]
        if len(items) != b - a + 1:
            sys.exit(f"row count mismatch for number {number}")
        for k, item in enumerate(items):
            m = re.fullmatch(r"(.*?)(?: \[(.*)\])?", item)
            rows.append({"row": a + k, "number": number, "hm": m.group(1),
                         "note": m.group(2) or ""})
    if [r["row"] for r in rows] != list(range(1, 613)):
        sys.exit("settings rows are not 1..612")

    extra = {}
    for c in table_after(sec, "| Row | Number | HM symbol | Hall symbol"):
        note = "" if c[8] == "(blank)" else c[8]
        extra[int(c[0])] = {
            "number": int(c[1]), "hm": c[2], "hall": c[3],
            "laue": int(c[4].split()[0]), "pg": int(c[5].split()[0]),
            "limits": triple(c[6]) + triple(c[7]), "note": note}
    listed = {}
    for c in table_after(sec, "| Row | Number | HM symbol | Lower limits"):
        listed[int(c[0])] = (c[2], triple(c[3]) + triple(c[4]))
    # Boxes printed in the running text as examples.
    examples = {"P 1": [0, 0, 0, 24, 24, 24], "P -1": [0, 0, 0, 12, 24, 24],
                "P 1 21/C 1": [0, 0, 0, 24, 6, 24], "P M -3 M": [0, 0, 0, 12, 12, 12]}

    hall_no = 0
    for r in rows:
        if r["row"] in extra:
            e = extra[r["row"]]
            if (e["number"], e["hm"], e["note"]) != (r["number"], r["hm"], r["note"]):
                sys.exit(f"extra row {r['row']} disagrees with the row list")
            r.update(hall=e["hall"], laue=e["laue"], pg=e["pg"], limits=e["limits"],
                     source="printed")
        else:
            hall_no += 1
            t = spglib.get_spacegroup_type(hall_no)
            if t["number"] != r["number"]:
                sys.exit(f"Hall number {hall_no} is group {t['number']}, row {r['row']} "
                         f"is group {r['number']}")
            r["hall"] = t["hall_symbol"]
            r["laue"] = laue_code(r["number"], r["hm"])
            r["pg"] = point_group_code(r["number"], r["hm"])
            r["limits"], r["source"] = None, ""
        if r["row"] in listed:
            hm, lim = listed[r["row"]]
            if hm != r["hm"]:
                sys.exit(f"listed box of row {r['row']} names {hm!r}")
            if r["limits"] is not None and r["limits"] != lim:
                sys.exit(f"two printed boxes for row {r['row']}")
            r["limits"], r["source"] = lim, "printed"
        elif r["limits"] is None and r["hm"] in examples:
            r["limits"], r["source"] = examples[r["hm"]], "printed"
        if r["limits"] is None:
            r["limits"], r["source"] = brick_limits(r["hall"]), "cctbx brick"
        if r["row"] in MENDED_BOX_ROWS:
            r["limits"], r["source"] = search_box(r["hall"], r["row"]), "searched"
        if r["laue"] != laue_code(r["number"], r["hm"]) or \
           r["pg"] != point_group_code(r["number"], r["hm"]):
            sys.exit(f"codes of row {r['row']} break the code rules")
    if hall_no != 530:
        sys.exit(f"{hall_no} standard rows, expected 530")
    # Row 113 repeats row 111 field for field, so row 111 takes its box.
    if rows[110]["hm"] != rows[112]["hm"] or rows[110]["hall"] != rows[112]["hall"]:
        sys.exit("row 113 does not repeat row 111")
    rows[110]["limits"], rows[110]["source"] = list(rows[112]["limits"]), "printed"
    return rows


# ----------------------------------------------------- setting equivalents --

def equivalent_rows(sec):
    text = "\n".join(sec)
    schoen = {}
    para = re.search(r'^"C1_1" 1;.*$', text, re.M).group(0).rstrip(".")
    for item in para.split(";"):
        item = item.strip()
        m = re.fullmatch(r'"(\D+)(\d+)(_\w+)?"(?: (?:to|and) "\D+(\d+)(?:_\w+)?")? (.*)', item)
        if not m:
            sys.exit(f"cannot read the Schoenflies item {item!r}")
        letter, first, sub = m.group(1), int(m.group(2)), m.group(3) or ""
        numbers = number_list(m.group(5))
        last = int(m.group(4)) if m.group(4) else first
        if last - first + 1 != len(numbers):
            sys.exit(f"superscripts do not match the numbers in {item!r}")
        for k, n in enumerate(numbers):
            schoen[n] = f"{letter}{first + k}{sub}"
    if sorted(schoen) != list(range(1, 231)):
        sys.exit("Schoenflies symbols do not cover 1..230")

    fields = {}
    for code in ("ML", "KO", "BC", "ZA"):
        m = re.search(r'^- The "' + code + r'" field: "x,y,z" in (\d+) rows; the other (\d+) '
                      r"rows hold (.*)\.$", text, re.M)
        if not m:
            sys.exit(f"no list for field {code}")
        col = {}
        for t, nums in re.findall(r'"([^"]+)" ([\d,–\- ]+?)(?=;|$)', m.group(3)):
            for n in number_list(nums):
                if n in col:
                    sys.exit(f"row {n} twice in field {code}")
                col[n] = t
        if len(col) != int(m.group(2)) or 230 - len(col) != int(m.group(1)):
            sys.exit(f"field {code}: {len(col)} rows listed")
        fields[code] = [col.get(n, "x,y,z") for n in range(1, 231)]

    ko_blank = {38, 39, 40, 41, 57}
    out = []
    for n in range(1, 231):
        ml = fields["ML"][n - 1]
        others = []
        for code in ("KO", "BC", "ZA"):
            t = fields[code][n - 1]
            if not t.startswith("-") or (code == "KO" and n in ko_blank):
                t = " " + t
            others.append(t)
        out.append((schoen[n], ml, *others))
    widths = (6, 17, 18, 32, 18)
    for row in out:
        for v, w in zip(row, widths):
            if len(v) > w:
                sys.exit(f"text {v!r} is longer than its field of {w}")
    return out


# ------------------------------------------------------------ wyckoff rows --

def wyckoff_rows(lines):
    """The six-column rows (place, key, group, setting, count, texts); the
    shorter example rows that repeat some of them are left aside."""
    rows = []
    for line in lines:
        if not re.match(r'^\| \d+ \| "', line):
            continue
        c = [x.strip() for x in line.strip().strip("|").split(" | ")]
        if len(c) != 6:
            continue
        texts = [] if c[5] == "(none)" else re.findall(r'"([^"]*)"', c[5])
        if len(texts) != int(c[4]):
            sys.exit(f"row {c[0]}: {len(texts)} texts, {c[4]} announced")
        rows.append((int(c[0]), unquote(c[1]), texts))
    if [r[0] for r in rows] != list(range(1, 274)):
        sys.exit("Wyckoff rows are not 1..273")
    for _, key, texts in rows:
        if len(key) > 12 or len(texts) > 26 or any(len(t) > 12 or " " in t for t in texts):
            sys.exit(f"row {key!r} breaks the field widths")
    return rows


# ----------------------------------------------------------------- writing --

def cstr(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_source(path, what, declaration, lines):
    """One generated source: comment, include, the array and its rows."""
    with open(path, "w") as f:
        f.write("// Generated by tools/gen_sg_tables.py; do not edit by hand.\n")
        f.write("".join(f"// {w}\n" for w in what))
        f.write('#include "quarzel/symmetry/sg_tables_data.h"\n\n')
        f.write("namespace quarzel::sgtables::data {\n\n")
        f.write(declaration + " = {\n")
        f.write("".join(line + "\n" for line in lines))
        f.write("};\n\n}  // namespace quarzel::sgtables::data\n")


def write_generators(path, rows):
    write_source(path, ["Rows of the standard generators table, space groups 1 to 230."],
                 "const char* const Generator_Rows[230]", [f"    {cstr(r)}," for r in rows])


def write_settings(path, rows):
    lines = []
    for r in rows:
        lim = ", ".join(f"{v}" for v in r["limits"])
        src = f"  // {r['row']}" + (f" {r['source']}" if r["source"] != "printed" else "")
        lines.append(f"    {{{r['number']}, {cstr(r['hm'])}, {cstr(r['hall'])}, {r['laue']}, "
                     f"{r['pg']}, {{{lim}}}, {cstr(r['note'])}}},{src}")
    write_source(path, [
        "Rows of the space-group settings table.  Hall symbols of the 530 standard",
        "settings: python3-spglib, Hall numbers 1 to 530 in order.  Boxes marked",
        "\"cctbx brick\": python3-cctbx sgtbx.brick of the setting; \"searched\": the",
        "smallest box in 24ths that holds an asymmetric unit."],
        "const Setting_Row Setting_Rows[612]", lines)


def write_equivalents(path, rows):
    write_source(path, [
        "Rows of the setting-equivalents table: Schoenflies symbol and the ML, KO,",
        "BC and ZA transformations of each space group 1 to 230."],
        "const Equivalent_Row Equivalent_Rows[230]",
        [f"    {{{', '.join(cstr(v) for v in r)}}},  // {n}" for n, r in enumerate(rows, 1)])


def write_wyckoff(path, rows):
    lines = []
    for no, key, texts in rows:
        lines.append(f"    // {no}")
        if not texts:
            lines.append(f"    {{{cstr(key)}, 0, {{}}}},")
            continue
        lines.append(f"    {{{cstr(key)}, {len(texts)}, {{")
        cur = "     "
        for t in texts:
            p = cstr(t)
            if len(cur) + len(p) + 2 > 96:
                lines.append(cur.rstrip())
                cur = "     "
            cur += " " + p + ","
        lines.append(cur.rstrip())
        lines.append("    }},")
    write_source(path, ["Rows of the Wyckoff position table (273 settings)."],
                 "const Wyckoff_Data_Row Wyckoff_Rows[273]", lines)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    tables = open(sys.argv[1], encoding="utf-8").read().split("\n")
    wyck = open(sys.argv[2], encoding="utf-8").read().split("\n")
    out = sys.argv[3]
    write_generators(os.path.join(out, "sg_tables_generators_data.cpp"), generator_rows(tables))
    write_settings(os.path.join(out, "sg_tables_settings_data.cpp"), settings_rows(tables))
    write_equivalents(os.path.join(out, "sg_tables_equivalents_data.cpp"),
                      equivalent_rows(tables))
    write_wyckoff(os.path.join(out, "wyckoff_table_data.cpp"), wyckoff_rows(wyck))


if __name__ == "__main__":
    main()
