"""Runs the example job examples/sic-zn with the console program in a
temporary copy, as the README's first command does in build/example: the
program ends with " => END" and status 0, writes the listing and the summary,
and refines the cells of 3C-SiC and Zn to within 0.01 A of the published
values (SiC a = 4.3596 A; Zn a = 2.6649 A).  The zinc of this sample has a
shorter c than the published 4.9468 A: its 002 and 004 peaks lie near 36.43
and 77.44 degrees, not at 36.29 and 77.04, so c is compared with the value
measured here from the centroids of those two peaks in the data file.

The job reaches its minimum in one run: it ends on convergence, and run
again from the PCR file it wrote back, its chi2 changes by less than 1 %.

The figures that the main README and the example's README quote (the cycle
of convergence, chi2, Rp and Rwp, the refined cells as "value(sigma)" to
four decimals) are those of the run.

The agreement values of the summary (" => Rp: ... Rwp: ... Rexp: ... Chi2:",
not corrected for background, and " => DW-Stat.:") are recomputed with numpy
and statsmodels from the Yobs and Ycal columns of the tab-separated ".prf",
with the counts of the data file as variances and N-P+C from the summary,
and must agree to the printed digits.

Arguments: the console program dalverin and the folder of the example.
"""
import math
import re
from decimal import ROUND_HALF_UP, Decimal

import numpy as np
from statsmodels.stats.stattools import durbin_watson
import os
import shutil
import subprocess
import sys
import tempfile

PROGRAM, EXAMPLE = os.path.abspath(sys.argv[1]), sys.argv[2]
LAMBDA = 1.54051


def zinc_c(data):
    """c of zinc from the centroids of the upper halves of its 002 and 004
    peaks (free format: a comment line, the range line, then counts)."""
    lines = open(data).read().split("\n")
    start, step, _ = (float(v) for v in lines[1].split())
    y = [float(v) for line in lines[2:] for v in line.split()]
    values = []
    for l, lo, hi in ((2, 36.1, 36.8), (4, 77.1, 77.8)):
        pts = [(start + i * step, v) for i, v in enumerate(y) if lo <= start + i * step <= hi]
        top = max(v for _, v in pts)
        upper = [(x, v) for x, v in pts if v > 0.5 * top]
        x = sum(x * v for x, v in upper) / sum(v for _, v in upper)
        values.append(l * LAMBDA / (2 * math.sin(math.radians(x / 2))))
    return sum(values) / len(values)


EXPECTED = [(4.36, 4.36, 4.36), (2.665, 2.665, zinc_c(os.path.join(EXAMPLE, "sic_zn.dat")))]  # a, b, c


def cells(summary):
    """The a, b, c of the last cell block of each phase in the summary."""
    lines = open(summary).read().split("\n")
    blocks = []
    for i, line in enumerate(lines):
        if line.startswith(" => Cell parameters      :"):
            blocks.append([float(lines[i + k][27:37]) for k in (1, 2, 3)])
    return blocks[-len(EXPECTED):]


def agreement_failures(folder):
    """Differences between the summary's agreement values and numpy's."""
    rows = [line.rstrip("\n").split("\t") for line in open(os.path.join(folder, "sic_zn.prf"))]
    head = next(k for k, r in enumerate(rows) if r[0].strip().startswith("2Theta"))
    points = [r for r in rows[head + 1:] if len(r) >= 5 and r[1].strip()]
    yo = np.array([float(r[1]) for r in points])
    yc = np.array([float(r[2]) for r in points])
    lines = open(os.path.join(folder, "sic_zn.dat")).read().split("\n")
    counts = np.array([float(v) for line in lines[2:] for v in line.split()])
    if len(counts) != len(yo):
        return [f"{len(yo)} points in the .prf, {len(counts)} in the data file"]
    w = 1.0 / counts
    summary = open(os.path.join(folder, "sic_zn.sum")).read()
    npc = int(re.search(r" => N-P\+C:\s+(\d+)", summary).group(1))
    m = re.search(r" => Rp:\s+(\S+)\s+Rwp:\s+(\S+)\s+Rexp:\s+(\S+)\s+Chi2:\s+(\S+)", summary)
    dw = re.search(r" => DW-Stat\.:\s+(\S+)", summary).group(1)
    swy2 = (w * yo**2).sum()
    mine = {
        "Rp": 100 * np.abs(yo - yc).sum() / yo.sum(),
        "Rwp": 100 * math.sqrt((w * (yo - yc) ** 2).sum() / swy2),
        "Rexp": 100 * math.sqrt(npc / swy2),
        "Chi2": (w * (yo - yc) ** 2).sum() / npc,
        "DW": durbin_watson((yo - yc) * np.sqrt(w)),
    }
    failures = []
    for name, text in zip(("Rp", "Rwp", "Rexp", "Chi2", "DW"), (*m.groups(), dw)):
        decimals = len(text.split(".")[1])
        if f"{mine[name]:.{decimals}f}" != text:
            failures.append(f"{name}: summary {text}, numpy {mine[name]:.6f}")
    return failures


def quoted_figures(folder, out):
    """The figures of the run as the READMEs quote them."""
    summary = open(os.path.join(folder, "sic_zn.sum")).read()
    m = re.search(r" => Rp:\s+(\S+)\s+Rwp:\s+(\S+)\s+Rexp:\s+\S+\s+Chi2:\s+(\S+)", summary)
    cycle = re.findall(r"Convergence reached at this CYCLE !!!!: CYCLE No\.\s+(\d+)", "\n".join(out))
    lines = summary.split("\n")
    cells = []
    for i, line in enumerate(lines):
        if line.startswith(" => Cell parameters      :"):
            cells.append([lines[i + k].split()[:2] for k in (1, 3)])

    def text(value, sigma):
        """To four decimals, halves rounded up as a reader does."""
        four = Decimal("0.0001")
        return "%s(%d)" % (Decimal(value).quantize(four, ROUND_HALF_UP),
                           Decimal(sigma).quantize(four, ROUND_HALF_UP) / four)
    return ["cycle %s of 30" % cycle[-1], "chi2 %s" % m.group(3), "Rp %s" % m.group(1), "Rwp %s" % m.group(2),
            text(*cells[0][0]), text(*cells[1][0]), text(*cells[1][1])]


def summary_chi2(folder):
    """The chi2 of the summary's agreement line."""
    summary = open(os.path.join(folder, "sic_zn.sum")).read()
    return float(re.search(r" => Rp:\s+\S+\s+Rwp:\s+\S+\s+Rexp:\s+\S+\s+Chi2:\s+(\S+)", summary).group(1))


with tempfile.TemporaryDirectory(prefix="dalverin_example_") as d:
    for name in ("sic_zn.pcr", "sic_zn.dat"):
        shutil.copy(os.path.join(EXAMPLE, name), d)
    p = subprocess.run([PROGRAM, "sic_zn"], input="", capture_output=True, text=True, cwd=d, timeout=300)
    failures = []
    out = p.stdout.rstrip("\n").split("\n")
    if p.returncode != 0 or out[-1] != " => END":
        failures.append(f"status {p.returncode}, last lines {out[-5:]}, stderr {p.stderr[-500:]}")
    for name in ("sic_zn.out", "sic_zn.sum"):
        if not os.path.exists(os.path.join(d, name)):
            failures.append(f"{name} not written")
    if not failures:
        found = cells(os.path.join(d, "sic_zn.sum"))
        if len(found) != len(EXPECTED):
            failures.append(f"cell blocks: {found}")
        for got, want in zip(found, EXPECTED):
            if any(abs(g - w) > 0.01 for g, w in zip(got, want)):
                failures.append(f"cell {got} not within 0.01 A of {want}")
        failures += agreement_failures(d)
        figures = quoted_figures(d, out)
        for readme in (os.path.join(EXAMPLE, "README.md"), os.path.join(EXAMPLE, "..", "..", "README.md")):
            flat = " ".join(open(readme).read().split())
            failures += [f"{readme} does not quote {x!r}" for x in figures if x not in flat]
    if not failures:
        if not any(l.startswith(" => Convergence reached at this CYCLE") for l in out):
            failures.append("the run ended without convergence")
        first = summary_chi2(d)
        p = subprocess.run([PROGRAM, "sic_zn"], input="", capture_output=True, text=True, cwd=d, timeout=300)
        second = summary_chi2(d) if p.returncode == 0 else None
        if second is None or abs(second - first) >= 0.01 * first:
            failures.append(f"chi2 {first} from the committed PCR file, {second} from its rewrite")
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)
