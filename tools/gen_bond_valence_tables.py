#!/usr/bin/python3
"""Generates the constant rows of the two built-in bond-valence tables and the
reference list they point to:

  quarzel/bondvalence/bv_tables_data.cpp

Sources (public data, needed only to run this script; the folder is given as
the first argument, /work/shared/data/bond-valence by default):
  bvparm2011.cif                I. D. Brown, accumulated table of bond-valence
                                parameters, version 2011-06-01
  softbv_database_binary.txt    soft bond-valence parameters of H. Chen and
                                S. Adams, IUCrJ 4 (2017) 614-625

tests/quarzel/bondvalence/data/bv_printed_rows.txt (made by
tools/extract_bv_printed_rows.py) holds the row labels and the rows that the
tables must carry exactly; its rows replace the rows drawn from the sources.

Selection, bond-valence table (247 rows):
  - a cell is the first line of the parameter loop whose atom 1 (upper case,
    "+", absolute valence) gives the row label and whose atom 2 (upper case,
    signed valence) gives the column anion, among the lines citing the
    references a to af; R0 and B as written; the reference index is the
    position of the reference code (a 1 ... z 26, aa 27 ... af 32);
  - a cell without such a line is empty: R0 0.0, B 0.37, reference 0;
  - the printed rows replace their rows whole; the row whose label is left
    open (43) is labelled "CF+3" and holds only its printed CL-1 entry.
Selection, soft table (168 rows):
  - the printed 168 cation labels; only the columns O-2 to N-3 are taken;
  - R0, b and the cut-off as written (a trailing "! ..." comment dropped),
    the average coordination number as written except 0 in the N-3 column,
    reference 34 (Chen and Adams 2017);
  - the printed rows replace their rows whole.

The script prints its counts beside the printed ones, and the printed entries
that the sources give otherwise.

Usage: tools/gen_bond_valence_tables.py [SOURCE_FOLDER]   (from the repository root)
"""
import os
import re
import sys
import textwrap

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "quarzel", "bondvalence", "bv_tables_data.cpp")
PRINTED = os.path.join(ROOT, "tests", "quarzel", "bondvalence", "data", "bv_printed_rows.txt")
DEFAULT_SOURCES = "/work/shared/data/bond-valence"

ANIONS = ["O-2", "F-1", "CL-1", "BR-1", "I-1", "S-2", "SE-2", "TE-2", "N-3", "P-3", "AS-3",
          "H-1", "O-1", "SE-1"]
BV_ROWS = 247
SOFT_ROWS = 168
SOFT_COLUMNS = 9          # O-2 to N-3
SOFT_REF = 34
OPEN_LABEL = "CF+3"
LAST_CIF_REF = 32         # af

# Texts 33 to 35 of the reference list: the sources of the soft parameters.
LATER_REFERENCES = {
    33: "Adams and Rao (2011) Phys. Status Solidi A 208, 1746-1753",
    34: "Chen and Adams (2017) IUCrJ 4, 614-625",
    35: "Adams (2001) Acta Cryst. B57, 278-287",
}
MISSING_REFERENCE = "No reference under this index"
COMMA_FIXES = []          # entries whose source value has a decimal comma


# ---------------------------------------------------------------- helpers

def ref_position(code):
    """a 1 ... z 26, aa 27 ... af 32."""
    n = 0
    for ch in code:
        n = 26 * n + ord(ch) - ord("a") + 1
    return n


def lit(text):
    """A C++ float literal holding the decimal text as written."""
    if "." not in text and "e" not in text.lower():
        text += ".0"
    return text + "f"


def cstr(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def pad4(label):
    return (label + "    ")[:4]


def read_printed():
    p = {"bv_label": {}, "bv_rows": {}, "bv_o2": [], "bv_count": {}, "soft_label": {},
         "soft_rows": {}, "soft_count": {}}
    for line in open(PRINTED, encoding="utf-8"):
        f = line.split()
        if not f or f[0].startswith("#"):
            continue
        kind = f[0]
        if kind == "bv_label":
            p["bv_label"][int(f[1])] = f[2]
        elif kind == "bv_row":
            p["bv_rows"][int(f[1])] = (f[2], {})
        elif kind == "bv_cell":
            p["bv_rows"][int(f[1])][1][f[3]] = (f[4], f[5], int(f[6]))
        elif kind == "bv_o2":
            p["bv_o2"].append((f[1], f[2], f[3], int(f[4])))
        elif kind == "bv_open_row":
            p["open_row"] = (int(f[1]), f[2], (f[3], f[4], int(f[5])))
        elif kind == "bv_count":
            p["bv_count"][f[1]] = int(f[2])
        elif kind == "soft_label":
            p["soft_label"][int(f[1])] = f[2]
        elif kind == "soft_row":
            p["soft_rows"][int(f[1])] = (f[2], {})
        elif kind == "soft_cell":
            p["soft_rows"][int(f[1])][1][f[3]] = (f[4], f[5], f[6], f[7], int(f[8]))
        elif kind == "soft_count":
            p["soft_count"][f[1]] = int(f[2])
    return p


# ---------------------------------------------------------------- sources

def read_cif(path):
    """(notice lines, {position: text}, parameter lines as tuples)."""
    lines = open(path, encoding="latin-1").read().splitlines()
    notice, inside = [], False
    for ln in lines:
        if ln.startswith("# COPYRIGHT NOTICE"):
            inside = True
        if inside:
            if ln.startswith("#*****************************DISCLAIMER"):
                break
            notice.append(ln.lstrip("#").rstrip())
    refs = {}
    params = []
    state = None
    for ln in lines:
        s = ln.strip()
        if s == "_valence_ref_reference":
            state = "refs"
            continue
        if s == "_valence_param_details":
            state = "params"
            continue
        if state == "refs":
            if s == "loop_":
                state = None
                continue
            m = re.match(r"([a-z]+)\s+'(.*)'\s*$", s)
            if m:
                refs[ref_position(m.group(1))] = (m.group(1), m.group(2).strip())
        elif state == "params":
            if s.startswith("#"):
                break
            f = s.split()
            if len(f) >= 7:
                params.append((f[0], int(f[1]), f[2], int(f[3]), f[4], f[5], f[6]))
    return notice, refs, params


def read_soft(path):
    rows = {}
    for ln in open(path, encoding="utf-8").read().splitlines()[1:]:
        if not ln.strip():
            continue
        f = ln.split("\t")
        cutoff = f[7].split("!")[0].strip()
        label = f[0].upper() + "+" + f[1]
        anion = f[2].upper() + f[3]
        key = (label, anion)
        if key in rows:
            sys.exit("soft pair twice: %s %s" % key)
        rows[key] = (f[4], f[5], f[6], cutoff)
    return rows


def read_notice(path):
    return [ln.rstrip() for ln in open(path, encoding="utf-8").read().strip().splitlines()]


# ---------------------------------------------------------------- tables

def empty_bv():
    return {a: ("0.0", "0.37", 0) for a in ANIONS}


def bv_table(p, params, report):
    labels = [p["bv_label"][i] for i in range(1, BV_ROWS + 1)]
    first = {}
    for a1, v1, a2, v2, r0, b, ref in params:
        pos = ref_position(ref)
        if pos < 1 or pos > LAST_CIF_REF:
            continue
        key = (a1.upper() + "+" + str(abs(v1)), a2.upper() + "%+d" % v2)
        if key not in first:
            if "," in r0 + b:
                # A decimal comma in the source, read as a point.
                COMMA_FIXES.append("%s %s %s" % (key[0], key[1], r0 if "," in r0 else b))
                r0, b = r0.replace(",", "."), b.replace(",", ".")
            if not re.fullmatch(r"[0-9]+(\.[0-9]*)?", r0) or not re.fullmatch(r"[0-9]+(\.[0-9]*)?", b):
                sys.exit("not a number: %s %s %s" % (key + (r0 + " " + b,)))
            first[key] = (r0, b, pos)
    rows = []
    for i, label in enumerate(labels, 1):
        cells = empty_bv()
        if label == "?":
            row, anion, value = p["open_row"]
            assert row == i
            label = OPEN_LABEL
            if first.get((OPEN_LABEL, anion)) != value:
                report.append("row %d %s %s: printed %s, source %s" %
                              (i, label, anion, value, first.get((OPEN_LABEL, anion))))
            cells[anion] = value
        else:
            for a in ANIONS:
                if (label, a) in first:
                    cells[a] = first[(label, a)]
        rows.append([label, cells])
    # The printed rows replace theirs whole; note every difference.
    agree = total = 0
    for n, (label, printed) in sorted(p["bv_rows"].items()):
        assert rows[n - 1][0] == label
        src = rows[n - 1][1]
        for a in ANIONS:
            if a in printed:
                total += 1
                if src[a] == printed[a] or (src[a][0] != "0.0" and
                                            tuple(map(float, src[a][:2])) + (src[a][2],) ==
                                            tuple(map(float, printed[a][:2])) + (printed[a][2],)):
                    agree += 1
                else:
                    report.append("row %d %s %s: printed %s / %s / %d, source %s" %
                                  ((n, label, a) + printed[a] +
                                   ("empty" if src[a][0] == "0.0" else
                                    "%s / %s / %d" % src[a],)))
            elif src[a][0] != "0.0":
                report.append("row %d %s %s: printed empty, source %s / %s / %d" %
                              ((n, label, a) + src[a]))
        cells = empty_bv()
        cells.update(printed)
        rows[n - 1][1] = cells
    for label, r0, b, ref in p["bv_o2"]:
        total += 1
        n = labels.index(label) + 1
        src = rows[n - 1][1]["O-2"]
        if src[0] != "0.0" and (float(src[0]), float(src[1]), src[2]) == (float(r0), float(b), ref):
            agree += 1
        else:
            report.append("row %d %s O-2: printed %s / %s / %d, source %s" %
                          (n, label, r0, b, ref, src))
    report.insert(0, "bond-valence table: %d of the %d printed entries as in the source" %
                  (agree, total))
    return rows


def soft_table(p, source, report):
    labels = [p["soft_label"][i] for i in range(1, SOFT_ROWS + 1)]
    rows = []
    for label in labels:
        cells = {}
        for a in ANIONS[:SOFT_COLUMNS]:
            if (label, a) in source:
                r0, b, cn, cut = source[(label, a)]
                cells[a] = (r0, b, "0" if a == "N-3" else cn, cut, SOFT_REF)
        if not cells:
            sys.exit("soft label without a source line: " + label)
        rows.append([label, cells])
    untaken = sorted({k[0] for k in source} - set(labels))
    report.append("soft table: %d source cations not taken: %s" % (len(untaken), " ".join(untaken)))
    same_r0 = same_cn = same_cn_rounded = total = 0
    for n, (label, printed) in sorted(p["soft_rows"].items()):
        assert rows[n - 1][0] == label
        src = rows[n - 1][1]
        for a, v in printed.items():
            total += 1
            s = src.get(a)
            if s and float(s[0]) == float(v[0]):
                same_r0 += 1
            if s and float(s[2]) == float(v[2]):
                same_cn += 1
            decimals = len(v[2].split(".")[1]) if "." in v[2] else 0
            if s and round(float(s[2]), decimals) == float(v[2]):
                same_cn_rounded += 1
            if s is None or tuple(map(float, s[:4])) != tuple(map(float, v[:4])):
                report.append("soft row %d %s %s: printed %s, source %s" %
                              (n, label, a, " / ".join(v[:4]),
                               "empty" if s is None else " / ".join(s[:4])))
        for a in src:
            if a not in printed:
                report.append("soft row %d %s %s: printed empty, source %s" %
                              (n, label, a, " / ".join(src[a][:4])))
        rows[n - 1][1] = dict(printed)
    report.append("soft table: of the %d printed cells R0 agrees in %d, Av_Coord in %d "
                  "(in %d to the printed decimals)" % (total, same_r0, same_cn, same_cn_rounded))
    return rows


# ---------------------------------------------------------------- counts

def bv_counts(rows):
    cols = {a: sum(1 for _, c in rows if c[a][0] != "0.0") for a in ANIONS}
    return sum(cols.values()), cols


def soft_counts(rows):
    cols = {a: sum(1 for _, c in rows if a in c) for a in ANIONS[:SOFT_COLUMNS]}
    return sum(cols.values()), cols


def print_counts(name, mine, printed):
    total, cols = mine
    print("%s: %d filled cells (printed: %d)" % (name, total, printed["total"]))
    for a, n in cols.items():
        flag = "" if n == printed.get(a) else "   <- printed %s" % printed.get(a)
        print("  %-5s %4d%s" % (a, n, flag))


# ---------------------------------------------------------------- output

def comment_block(lines):
    return "".join(("//   " + ln).rstrip() + "\n" for ln in lines)


def wrapped(text):
    return "".join("// " + ln + "\n" for ln in textwrap.wrap(text, 77))


def floats(values, indent):
    out, line = [], indent + "{"
    for i, v in enumerate(values):
        item = lit(v) + (", " if i < len(values) - 1 else "}")
        if len(line) + len(item) > 98:
            out.append(line.rstrip())
            line = indent + " "
        line += item
    out.append(line)
    return "\n".join(out)


def write(bv_rows, soft_rows, refs, cif_notice, soft_notice, replaced_bv, replaced_soft):
    o = []
    o.append("// Generated by tools/gen_bond_valence_tables.py; do not edit.  Run the\n"
             "// script again to change the rows.\n//\n")
    o.append("// Bond-valence table: from I. D. Brown, \"Accumulated table of bond valence\n"
             "// parameters\", version 2011-06-01 (bvparm2011.cif), whose notice reads:\n")
    o.append(comment_block(cif_notice))
    o.append(wrapped(
        "Changes made here to that table: only the first line of each cation and "
        "anion among the lines citing the references a to af is kept, in the anions "
        "O-2, F-1, CL-1, BR-1, I-1, S-2, SE-2, TE-2, N-3, P-3, AS-3, H-1, O-1 and SE-1, "
        "for the 247 cation labels below; the references are numbered by the position "
        "of their code (a 1 ... af 32); the rows %s are replaced whole by values of "
        "this program's own; row 43 repeats the CF+3 CL-1 entry alone; a decimal "
        "comma is read as a point in %s." %
        (", ".join(replaced_bv), ", ".join(COMMA_FIXES))) + "//\n")
    o.append("// Soft bond-valence table: from the soft bond-valence parameters of H. Chen\n"
             "// and S. Adams, IUCrJ 4 (2017) 614-625 (database_binary.txt), distributed\n"
             "// under this notice:\n")
    o.append(comment_block(soft_notice))
    o.append(wrapped(
        "Changes made here: 168 of its cations and only its anions O-2 to N-3 are "
        "taken; the coordination number is 0 in the N-3 column; every cell refers to "
        "reference 34; the rows %s are replaced whole by values of this program's own." %
        ", ".join(replaced_soft)))
    o.append('#include "quarzel/bondvalence/bv_tables_data.h"\n\n'
             "namespace quarzel::bv_tables::data {\n\n")
    o.append("// Reference texts 0 to 35; 1 to 32 by the position of their code in the\n"
             "// bond-valence source.\n")
    o.append("const char* const BV_Reference_Constants[%d] = {\n" % len(refs))
    for i, t in enumerate(refs):
        o.append("    %s,  // %d\n" % (cstr(t), i))
    o.append("};\n\n")
    o.append("// label, R0 (14 anions), B, reference index\n")
    o.append("const BV_Row_Constants BV_Table_Constants[%d] = {\n" % len(bv_rows))
    for n, (label, cells) in enumerate(bv_rows, 1):
        o.append("    // %d\n    {%s,\n" % (n, cstr(pad4(label))))
        o.append(floats([cells[a][0] for a in ANIONS], "     ") + ",\n")
        o.append(floats([cells[a][1] for a in ANIONS], "     ") + ",\n")
        o.append("     {" + ", ".join(str(cells[a][2]) for a in ANIONS) + "}},\n")
    o.append("};\n\n")
    o.append("// label, R0 (14 anions), b, average coordination, cut-off, reference index\n")
    o.append("const Soft_BV_Row_Constants Soft_BV_Table_Constants[%d] = {\n" % len(soft_rows))
    for n, (label, cells) in enumerate(soft_rows, 1):
        def col(k, zero="0.0"):
            return [cells[a][k] if a in cells else zero for a in ANIONS]
        o.append("    // %d\n    {%s,\n" % (n, cstr(pad4(label))))
        for k in range(4):
            o.append(floats(col(k), "     ") + ",\n")
        o.append("     {" + ", ".join(str(x) for x in col(4, 0)) + "}},\n")
    o.append("};\n\n}  // namespace quarzel::bv_tables::data\n")
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("".join(o))
    print("wrote", os.path.relpath(OUT, ROOT))


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_SOURCES
    p = read_printed()
    cif_notice, cif_refs, params = read_cif(os.path.join(src, "bvparm2011.cif"))
    soft_source = read_soft(os.path.join(src, "softbv_database_binary.txt"))
    soft_notice = read_notice(os.path.join(src, "softbv_LICENSE.txt"))

    report = []
    bv_rows = bv_table(p, params, report)
    soft_report = []
    soft_rows = soft_table(p, soft_source, soft_report)

    refs = ["Unknown"]
    for i in range(1, 36):
        if i <= LAST_CIF_REF:
            refs.append(cif_refs[i][1] if i in cif_refs else MISSING_REFERENCE)
        else:
            refs.append(LATER_REFERENCES[i])
    for t in refs:
        if len(t) > 80:
            sys.exit("reference longer than 80 characters: " + t)

    print("\n".join(report))
    print("decimal commas read as points: %s" % ", ".join(COMMA_FIXES))
    print("\n".join(soft_report))
    print("references without a source text: %s" %
          [i for i in range(1, LAST_CIF_REF + 1) if i not in cif_refs])
    print("bond-valence rows without any entry: %s" %
          " ".join(lab for lab, c in bv_rows if all(v[0] == "0.0" for v in c.values())))
    print_counts("bond-valence table", bv_counts(bv_rows), p["bv_count"])
    print_counts("soft table", soft_counts(soft_rows), p["soft_count"])
    given = sum(1 for _, c in soft_rows for v in c.values() if float(v[2]) != 0.0)
    print("soft table: Av_Coord given in %d filled cells" % given)

    write(bv_rows, soft_rows, refs, cif_notice, soft_notice,
          ["%d (%s)" % (n, lab) for n, (lab, _) in sorted(p["bv_rows"].items())],
          ["%d (%s)" % (n, lab) for n, (lab, _) in sorted(p["soft_rows"].items())])


if __name__ == "__main__":
    main()
