#!/usr/bin/python3
"""Copies the printed rows of the two built-in bond-valence tables out of the
description texts we received, into a plain file that the table generator
and the tests read:

  tests/quarzel/bondvalence/data/bv_printed_rows.txt

Nothing is typed by hand: every value is taken from the text by a pattern.
The sections read are the ones headed "Bond-valence parameter table" and
"Soft bond-valence parameter table".

Usage: tools/extract_bv_printed_rows.py TEXT.md [TEXT.md ...]
       (run from the repository root)

Output lines (blank-separated; labels without their trailing blanks):
  bv_label ROW LABEL             row labels of the bond-valence table ("?" for
                                 the row whose label is left open)
  bv_row ROW LABEL               a row printed in full: every column not
                                 listed by a bv_cell line is empty
  bv_cell ROW LABEL ANION R0 B REF
  bv_o2 LABEL R0 B REF           single O-2 entries printed outside the rows
  bv_open_row ROW ANION R0 B REF the one entry of the row with the open label
  bv_count total N / bv_count ANION N
  soft_label ROW LABEL
  soft_row ROW LABEL
  soft_cell ROW LABEL ANION R0 B AV_COORD R_CUTOFF REF
  soft_count total N / soft_count ANION N
  only_soft LABEL / only_bv LABEL
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "quarzel", "bondvalence", "data", "bv_printed_rows.txt")


def section(lines, title):
    """Lines of the section whose heading ends with ': title'."""
    out = None
    for line in lines:
        if line.startswith("# "):
            if out is not None:
                break
            if line.rstrip().endswith(": " + title):
                out = []
            continue
        if out is not None:
            out.append(line.rstrip("\n"))
    if out is None:
        sys.exit("section not found: " + title)
    return out


def line_starting(sec, prefix):
    for line in sec:
        if line.startswith(prefix):
            return line
    sys.exit("line not found: " + prefix)


def table_body(sec, header_start):
    """Rows of the markdown table whose header line starts with header_start."""
    rows, inside = [], False
    for line in sec:
        if line.startswith(header_start):
            inside = True
            continue
        if inside:
            if not line.startswith("|"):
                break
            if line.startswith("|---"):
                continue
            rows.append([c.strip() for c in line.strip().strip("|").split("|")])
    return rows


def quoted(text):
    return [q.strip() for q in re.findall(r'"([^"]*)"', text)]


def bv_part(sec, out):
    rows_line = line_starting(sec, "The rows, by label in table order")
    body = rows_line.split(":", 1)[1]
    row = 0
    for group in body.split(";"):
        m = re.match(r"\s*(\d+)-(\d+):\s*(.*?)\.?\s*$", group)
        first, last, labels = int(m.group(1)), int(m.group(2)), m.group(3)
        for item in labels.split(","):
            row += 1
            item = item.strip()
            if item.startswith("row "):
                if int(item.split()[1]) != row:
                    sys.exit("open row out of place")
                item = "?"
            out.append("bv_label %d %s" % (row, item))
        if row != last:
            sys.exit("label group %d-%d has %d rows" % (first, last, row - first + 1))
    cell = re.compile(r"([A-Z]+-\d) ([0-9.]+) / ([0-9.]+) / (\d+)")
    for r in table_body(sec, "| Row | Label |"):
        n, label = int(r[0]), r[1]
        out.append("bv_row %d %s" % (n, label))
        for anion, r0, b, ref in cell.findall(r[2]):
            out.append("bv_cell %d %s %s %s %s %s" % (n, label, anion, r0, b, ref))
    o2 = line_starting(sec, "The five entries of the columns O-1 and SE-1")
    for label, r0, b, ref in re.findall(r"([A-Z]+\+\d) ([0-9.]+) / ([0-9.]+) / (\d+)", o2):
        out.append("bv_o2 %s %s %s %s" % (label, r0, b, ref))
    open_row = line_starting(sec, "- Row 43 stands between")
    m = re.search(r"Row (\d+) stands.*in the ([A-Z]+-\d) column: R0 ([0-9.]+), B ([0-9.]+), "
                  r"reference (\d+)", open_row)
    out.append("bv_open_row %s %s %s %s %s" % m.groups())
    total = line_starting(sec, "- 1312 of the")
    out.append("bv_count total %s" % re.match(r"- (\d+) of the", total).group(1))
    cols = line_starting(sec, "- Non-empty entries per anion column:")
    for anion, n in re.findall(r"([A-Z]+-\d) (\d+)", cols):
        out.append("bv_count %s %s" % (anion, n))


def soft_part(sec, out):
    labels = quoted(line_starting(sec, "Row labels, rows 1 to 168 in order:"))
    for i, label in enumerate(labels, 1):
        out.append("soft_label %d %s" % (i, label))
    seen = set()
    for r in table_body(sec, "| row | `Label` |"):
        n, label, anion = int(r[0]), quoted(r[1])[0], quoted(r[2])[0]
        if n not in seen:
            seen.add(n)
            out.append("soft_row %d %s" % (n, label))
        out.append("soft_cell %d %s %s %s" % (n, label, anion, " ".join(r[3:8])))
    filled = line_starting(sec, "- A cell (one row, one column)")
    out.append("soft_count total %s" % re.search(r"There are (\d+) filled", filled).group(1))
    cols = line_starting(sec, "- Filled cells per column:")
    for anion, n in re.findall(r'"([A-Z]+-\d) *" (\d+)', cols):
        out.append("soft_count %s %s" % (anion, n))
    both = line_starting(sec, "Cations of this table and of")
    m = re.search(r"stand only here: (.*?)\. These \d+ stand only in `BV_Table`: (.*)$", both)
    out.extend("only_soft %s" % q for q in quoted(m.group(1)))
    out.extend("only_bv %s" % q for q in quoted(m.group(2)))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    lines = []
    for path in sys.argv[1:]:
        lines.extend(open(path, encoding="utf-8").readlines())
    out = ["# Printed rows of the built-in bond-valence tables, copied by",
           "# tools/extract_bv_printed_rows.py; do not edit by hand."]
    bv_part(section(lines, "Bond-valence parameter table"), out)
    soft_part(section(lines, "Soft bond-valence parameter table"), out)
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    print("wrote %s (%d lines)" % (os.path.relpath(OUT, ROOT), len(out)))


if __name__ == "__main__":
    main()
