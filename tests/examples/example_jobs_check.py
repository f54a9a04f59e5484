"""Runs one example job of examples/ with the console program in a temporary
copy, as its README tells a user to, and checks it in two ways:

- against the truth: the data of these examples were drawn (Poisson counts,
  or normal errors for the single crystal) from patterns calculated with
  known values (the example's *_truth.pcr, by tools/make_example_data.py),
  so the refined values must lie within four standard deviations of the
  values the data were made from, chi2 must lie near 1 (within 0.15: the
  data hold only counting noise) and the job must end on convergence;
- against its README: the figures that the README quotes (cycle of
  convergence, chi2, refined values with their standard deviations as the
  summary prints them) must be those of the run, so that a user who runs the
  example sees what the README says.

The profile-matching example is checked against the truth only, with room
for the way its intensities start: what a user should see is convergence,
chi2 near 1 and the cell within three standard deviations of the truth.

Usage: example_jobs_check.py DALVERIN EXAMPLES CASE
CASE is one of: rutile, nickel, corundum, pyrite, spinel, afm, series, parallel.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

PROGRAM, EXAMPLES, CASE = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
FAILURES = []


def check(ok, text):
    if not ok:
        FAILURES.append(text)


def run(folder, *args):
    """Runs the program; what it printed (status 0 checked, and the closing
    " => END" of a single job)."""
    p = subprocess.run([PROGRAM] + list(args), input="", capture_output=True, text=True, cwd=folder,
                       timeout=600)
    lines = p.stdout.rstrip("\n").split("\n")
    check(p.returncode == 0 and (args[0] == "seq" or lines[-1] == " => END"),
          "%s: status %d, last lines %s %s" % (" ".join(args), p.returncode, lines[-4:], p.stderr[-400:]))
    return p.stdout


def converged_cycle(printed):
    found = re.findall(r"Convergence reached at this CYCLE !!!!: CYCLE No\.\s+(\d+)", printed)
    return int(found[-1]) if found else None


def summary_chi2(text):
    """chi2 over all points, the first agreement line of the summary."""
    m = re.search(r" => Rp:.*Chi2:\s+(\S+)\s+L\.S\. refinement", text)
    return m.group(1) if m else None


def with_sigma(value, sigma):
    """The value and its standard deviation in the units of the value's last
    printed decimal: "4.59363", "0.00005" gives "4.59363(5)"."""
    decimals = len(value.split(".")[1]) if "." in value else 0
    return "%s(%d)" % (value, round(float(sigma) * 10 ** decimals))


def cells(text):
    """Per phase, the six cell parameters as "value(sigma)" texts."""
    lines = text.split("\n")
    out = []
    for i, line in enumerate(lines):
        if line.startswith(" => Cell parameters      :"):
            out.append([with_sigma(*lines[i + k].split()[:2]) for k in range(1, 7)])
    return out


def labelled_values(n, tail=""):
    """A line of a label and n "value(sigma)" fields (then the tail)."""
    return re.compile(r"^ (\S+)\s+" + r"\s+".join([r"([-\d.]+)\(\s*(\d+)\)"] * n) + tail)


def value_texts(pattern, line):
    """(label, ["value(sigma)", ...]) of a line that matches, else None."""
    m = pattern.match(line)
    if not m:
        return None
    g = m.groups()
    return g[0], ["%s(%s)" % (g[1 + 2 * k], g[2 + 2 * k]) for k in range((len(g) - 1) // 2)]


def atoms(text):
    """Atom label -> [x, y, z, B, occ] as "value(sigma)" texts (the sigma
    as the summary prints it in parentheses), for the last listing of each
    label."""
    out = {}
    pattern = labelled_values(5, r"\s+\d+\s*$")
    for line in text.split("\n"):
        found = value_texts(pattern, line)
        if found:
            out[found[0]] = found[1]
    return out


def moments(text):
    """Magnetic atom label -> [Mx, My, Mz, M] as "value(sigma)" texts."""
    out = {}
    start = text.find("==> MAGNETIC MOMENT PARAMETERS:")
    pattern = labelled_values(4)
    for line in text[start:].split("\n")[1:] if start >= 0 else []:
        if line.startswith(" ==>"):
            break
        found = value_texts(pattern, line)
        if found:
            out[found[0]] = found[1]
    return out


def number(text):
    """(value, sigma) of a "value(sigma)" text."""
    value, digits = re.match(r"([-\d.]+)\((\d+)\)", text).groups()
    decimals = len(value.split(".")[1]) if "." in value else 0
    return float(value), int(digits) * 10.0 ** -decimals


def near_truth(name, text, truth, k=4.0):
    value, sigma = number(text)
    check(sigma > 0 and abs(value - truth) <= k * sigma,
          "%s: refined %s, the data were made with %g (more than %g sigma off)" % (name, text, truth, k))


def near_one(name, chi2, width=0.15):
    check(chi2 is not None and abs(float(chi2) - 1.0) <= width, "%s: chi2 %s, not near 1" % (name, chi2))


def readme_quotes(folder, *figures):
    """Every figure quoted must appear in the example's README."""
    print("figures of the run:", " | ".join(figures))
    with open(os.path.join(folder, "README.md")) as f:
        readme = f.read()
    for figure in figures:
        check(figure in readme, "README of %s does not quote %r" % (os.path.basename(folder), figure))


def copy(name, files, work):
    source = os.path.join(EXAMPLES, name)
    for f in files:
        shutil.copy(os.path.join(source, f), work)
    return source


def read(work, name):
    with open(os.path.join(work, name)) as f:
        return f.read()


def rutile(work):
    source = copy("rutile-neutron", ["rutile.pcr", "rutile.dat"], work)
    printed = run(work, "rutile")
    text = read(work, "rutile.sum")
    cycle, chi2, cell, at = converged_cycle(printed), summary_chi2(text), cells(text)[0], atoms(text)
    check(cycle is not None, "rutile: no convergence")
    near_one("rutile", chi2)
    for name, got, truth in (("a", cell[0], 4.5937), ("c", cell[2], 2.9587), ("x(O)", at["O"][0], 0.3048),
                             ("B(Ti)", at["Ti"][3], 0.40), ("B(O)", at["O"][3], 0.60)):
        near_truth("rutile " + name, got, truth)
    readme_quotes(source, "cycle %d" % cycle, "chi2 %s" % chi2, cell[0], cell[2], at["O"][0], at["Ti"][3],
                  at["O"][3])


def nickel(work):
    source = copy("nickel-tof", ["nickel.pcr", "nickel.dat"], work)
    printed = run(work, "nickel")
    text = read(work, "nickel.sum")
    cycle, chi2, cell, at = converged_cycle(printed), summary_chi2(text), cells(text)[0], atoms(text)
    check(cycle is not None, "nickel: no convergence")
    near_one("nickel", chi2)
    near_truth("nickel a", cell[0], 3.5240)
    near_truth("nickel B", at["Ni"][3], 0.35)
    readme_quotes(source, "cycle %d" % cycle, "chi2 %s" % chi2, cell[0], at["Ni"][3])


def corundum(work):
    copy("corundum-profile", ["corundum.pcr", "corundum.dat"], work)
    printed = run(work, "corundum")
    text = read(work, "corundum.sum")
    cell = cells(text)[0]
    check(converged_cycle(printed) is not None, "corundum: no convergence")
    near_one("corundum", summary_chi2(text), 0.2)
    near_truth("corundum a", cell[0], 4.7589, 3.0)
    near_truth("corundum c", cell[2], 12.991, 3.0)


def pyrite(work):
    source = copy("pyrite-crystal", ["pyrite.pcr", "pyrite.int"], work)
    printed = run(work, "pyrite")
    text = read(work, "pyrite.sum")
    cycle, at = converged_cycle(printed), atoms(text)
    chi2 = re.search(r"Chi2\(Intens\):\s+(\S+)", text).group(1)
    rf2 = re.search(r"RF2 -factor :\s+(\S+)", text).group(1)
    check(cycle is not None, "pyrite: no convergence")
    # 79 reflections: the spread of chi2 is near 0.16.
    near_one("pyrite", chi2, 0.4)
    for name, got, truth in (("x(S)", at["S"][0], 0.3849), ("B(Fe)", at["Fe"][3], 0.30),
                             ("B(S)", at["S"][3], 0.40)):
        near_truth("pyrite " + name, got, truth)
    check(at["S"][0] == at["S"][1] == at["S"][2], "pyrite: x, y, z of S differ: %s" % at["S"][:3])
    readme_quotes(source, "cycle %d" % cycle, "chi2 %s" % chi2, "RF2 %s" % rf2, at["S"][0], at["Fe"][3],
                  at["S"][3])


def spinel(work):
    """The neutron single crystal: its job has no instrument line and no
    range (the order a Cry 1 job is read in), and its wavelength is that of
    the head of its .int file."""
    source = copy("spinel-crystal", ["spinel.pcr", "spinel.int"], work)
    printed = run(work, "spinel")
    check(" is not read " not in printed, "spinel: a line of the job was not read")
    text = read(work, "spinel.sum")
    cycle, at = converged_cycle(printed), atoms(text)
    chi2 = re.search(r"Chi2\(Intens\):\s+(\S+)", text).group(1)
    rf2 = re.search(r"RF2 -factor :\s+(\S+)", text).group(1)
    value, sigma = re.search(r"=> Scale factors \( 1: 6\):\s*\n\s+(\S+)\s+(\S+)", text).groups()
    scale = "%.3f(%d)" % (float(value), round(float(sigma) * 1e3))
    check(cycle is not None, "spinel: no convergence")
    check(" -> Wavelength (Angstr.):   0.8000" in read(work, "spinel.out"), "spinel: the wavelength of the .int head")
    # 84 reflections: the spread of chi2 is near 0.16.
    near_one("spinel", chi2, 0.4)
    for name, got, truth in (("x(O)", at["O"][0], 0.2624), ("B(Mg)", at["Mg"][3], 0.45),
                             ("B(Al)", at["Al"][3], 0.35), ("B(O)", at["O"][3], 0.55), ("scale", scale, 1.0)):
        near_truth("spinel " + name, got, truth)
    check(at["O"][0] == at["O"][1] == at["O"][2], "spinel: x, y, z of O differ: %s" % at["O"][:3])
    readme_quotes(source, "cycle %d" % cycle, "chi2 %s" % chi2, "RF2 %s" % rf2, at["O"][0], at["Mg"][3],
                  at["Al"][3], at["O"][3], scale)


def afm(work):
    source = copy("bcc-antiferromagnet", ["afm.pcr", "afm.dat"], work)
    printed = run(work, "afm")
    text = read(work, "afm.sum")
    cycle, chi2, cell, at, mom = (converged_cycle(printed), summary_chi2(text), cells(text), atoms(text),
                                  moments(text))
    check(cycle is not None, "afm: no convergence")
    near_one("afm", chi2)
    check(len(cell) == 2 and cell[0][0] == cell[1][0], "afm: the cells of the two phases differ: %s" % cell)
    near_truth("afm a", cell[0][0], 2.884)
    near_truth("afm B", at["Cr"][3], 0.30)
    near_truth("afm Mz(Cr1)", mom["Cr1"][2], 2.0)
    # The code -71 of Cr2 keeps its moment opposite to that of Cr1.
    check(number(mom["Cr2"][2])[0] == -number(mom["Cr1"][2])[0], "afm: moments %s" % mom)
    readme_quotes(source, "cycle %d" % cycle, "chi2 %s" % chi2, cell[0][0], at["Cr"][3], mom["Cr1"][2])


# The cells the members of the series were made with: 4.0495 A at 300 K and
# an expansion of 2.3E-5 per K, members 1 to 5 at 300 to 380 K.
SERIES_A = [4.0495 * (1 + 2.3e-5 * (20 * n)) for n in range(5)]


def series(work):
    source = copy("aluminium-series", ["al_series.pcr"] + ["al_%d.dat" % n for n in range(1, 6)], work)
    printed = run(work, "seq", "al_series", "al_", "1", "5", "nnnnnn")
    progress = re.findall(r"## Dalverin processing (al_\d\.dat)\s+: Chi2 =\s+(\S+)", printed)
    check([p[0] for p in progress] == ["al_%d.dat" % n for n in range(1, 6)], "series: progress %s" % progress)
    check(" => After each run al_series.pcr is written back with the refined values, and\n"
          "    on its output-flag line Sho 1, and Rpa 0 or -1 made -2 or -4 (the series record al_series.seq)"
          in printed, "series: the job file's switches not said at the start")
    record = read(work, "al_series.seq")
    # PARVAL counts the files processed before each member; GLOBAL_CHI_2 is
    # the chi2 of the points with Bragg contributions, the last one that
    # the member's listing (kept in the log) gave.
    parval = re.findall(r"^PARVAL\s+(\d+)", record, re.M)
    check(parval == ["0", "1", "2", "3", "4"], "series: PARVAL %s" % parval)
    members = read(work, "al_series.log").split("-" * 80)
    bragg = [re.findall(r"Global user-weigthed Chi2 \(Bragg contrib\.\):\s+(\S+)", m) for m in members]
    bragg = [float(b[-1]) for b in bragg if b]
    global_chi2 = [float(v) for v in re.findall(r"^GLOBAL_CHI_2\s+(\S+)", record, re.M)]
    check(len(bragg) == 5 and all(abs(g - b) <= 0.006 for g, b in zip(global_chi2, bragg)),
          "series: GLOBAL_CHI_2 %s, the listings' chi2 of the Bragg points %s" % (global_chi2, bragg))
    found = re.findall(r"Cell_A_ph1_pat1\s+(\S+)\s+(\S+)", record)
    check(len(found) == 5, "series: %d cells in the series record" % len(found))
    quoted = []
    for n, (value, sigma) in enumerate(found):
        v, s = float(value), float(sigma)
        check(abs(v - SERIES_A[n]) <= 4 * s, "series member %d: a %s(%s), made with %.5f" % (
            n + 1, value, sigma, SERIES_A[n]))
        quoted.append("%.5f(%d)" % (v, round(s * 1e5)))
    for name, chi2 in progress:
        near_one("series " + name, chi2)
    readme_quotes(source, *quoted)


def parallel(work):
    if shutil.which("parallel") is None:
        print("SKIP: GNU parallel is not installed (tools/install-deps.sh installs it)")
        sys.exit(77)
    source = copy("aluminium-series", ["al_series.pcr", "gather.sh", "run-independent.sh"] +
                  ["al_%d.dat" % n for n in range(1, 4)], work)
    p = subprocess.run(["sh", "run-independent.sh", PROGRAM, "1", "3"], capture_output=True, text=True,
                       cwd=work, timeout=600)
    check(p.returncode == 0, "parallel: status %d, %s %s" % (p.returncode, p.stdout[-400:], p.stderr[-400:]))
    table = p.stdout.rstrip("\n").split("\n")
    rows = [line.split() for line in table]
    check(rows[0] == ["job", "chi2", "a", "sigma_a"] and [r[0] for r in rows[1:]] == ["al_1", "al_2", "al_3"],
          "parallel: table %s" % rows)
    for n, row in enumerate(rows[1:4]):
        near_one("parallel " + row[0], row[1])
        a, s = float(row[2]), float(row[3])
        check(abs(a - SERIES_A[n]) <= 4 * s, "parallel %s: a %s(%s), made with %.5f" % (row[0], a, s,
                                                                                      SERIES_A[n]))
        # Each member started from the committed job, not from the one before.
        listing = read(os.path.join(work, "run_%d" % (n + 1)), "al_%d.out" % (n + 1))
        check(" => Direct cell parameters:    4.0530   4.0530   4.0530" in listing, "parallel %s: the listing does not show the common start" % row[0])
    readme_quotes(source, *table)


CASES = dict(rutile=rutile, nickel=nickel, corundum=corundum, pyrite=pyrite, spinel=spinel, afm=afm, series=series,
             parallel=parallel)

with tempfile.TemporaryDirectory(prefix="dalverin_example_%s_" % CASE) as folder:
    CASES[CASE](folder)
for f in FAILURES:
    print("FAIL:", f)
sys.exit(1 if FAILURES else 0)
