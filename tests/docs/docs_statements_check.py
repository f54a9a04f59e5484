"""What the user's guide (docs/) says the program does, checked on small
jobs made from the examples, each in a temporary folder.  The expected
values are worked by hand from the job (the background polynomial, sin^2
theta of a reflection, the ratio of two squared magnetic structure
factors, the names of the files), not taken from an earlier run.

One table of cases; each case writes its job, runs the console program and
checks what the guide says of it:

- bkpos: "Bkpos 0 or less: half the width of the range" (the background
  column of the .prf), "Ls1: ... sin^2(theta)" (the head and the value of
  a reflection), the monochromator line of a neutron job "unused", and the
  power of ten of the .prf stated in .out and .sum;
- prf_power: a pattern above a million counts is written divided by a
  power of ten, and the stated power gives the counts back;
- cell_ratio: "for a = c / 2 code a 61.00 and c 60.25";
- str_minus1: "Str -1: the quadratic-form size line is not used; the S
  values are the spreads of the cell parameters";
- names: the names of the files of a phase when the job code ends in a
  digit, Ipr 2, Hkl, Jdi 3, the symmetry trace of code_debug.inf, "Ana 1
  writes to the summary", "Fou 1 lists profile-matching phases only", and a
  line after the last block reported as not read and left out of the file
  written back;
- magnetic_hkl: the magnetic reflection file keeps Mult x F2 equal to the
  intensity of a merged line;
- cry1_instrument: a Cry 1 job has no instrument line: one written there
  stops the reading at it; the wavelength line of a Cry 4 job is not read
  in a Cry 1 job, and said so;
- max_dst: "the Max_dst line is read only with Jdi 3 and 4, right before
  the space-group symbol": one placed elsewhere is named on the screen and
  in the listing, and left out of the file written back; nothing after
  the plot line is read.;
- multi_pattern: the order of the phase lines of the multi-pattern form
  (contributions, the lines of each pattern, Max_dst, the profile blocks,
  the propagation vectors last), against the single-pattern job;
- laue_block: the Laue job of the guide's walk-through and the Laue
  intensity layout, against the Cry 1 job of the same reflections;
- n_domains: the scale line of N_Domains, and no matrix lines.

Usage: docs_statements_check.py DALVERIN EXAMPLES
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

PROGRAM, EXAMPLES = os.path.abspath(sys.argv[1]), sys.argv[2]
FAILURES = []


def check(ok, text):
    if not ok:
        FAILURES.append(text)


def replaced(text, *pairs):
    for old, new in zip(pairs[::2], pairs[1::2]):
        assert old in text, old
        text = text.replace(old, new, 1)
    return text


def job(work, name, text, data=None):
    """Writes name.pcr (and copies the data file there), runs it; what it
    printed."""
    with open(os.path.join(work, name + ".pcr"), "w") as f:
        f.write(text)
    args = [PROGRAM, name]
    if data:
        if os.path.dirname(os.path.abspath(data)) != os.path.abspath(work):
            shutil.copy(data, work)
        args.append(os.path.basename(data))
    p = subprocess.run(args, input="", capture_output=True, text=True, cwd=work, timeout=300)
    return p.returncode, p.stdout


def read(work, name):
    with open(os.path.join(work, name)) as f:
        return f.read()


def prf_points(text):
    """(x, Yobs, Ycal, Backg) of the points of a tab-separated .prf."""
    rows = [line.split("\t") for line in text.split("\n")]
    head = next(k for k, r in enumerate(rows) if r[0].strip() == "2Theta")
    out = []
    for r in rows[head + 1:]:
        if len(r) >= 5 and r[1].strip():
            out.append((float(r[0]), float(r[1]), float(r[2]), float(r[4])))
    return out


RUTILE = os.path.join(EXAMPLES, "rutile-neutron")
AFM = os.path.join(EXAMPLES, "bcc-antiferromagnet")
FLAGS = "   0   0   1   1   1   0   0   0   0   3   0   0   0   0   0   0   0"
INSTRUMENT = " 1.594000 1.594000  0.00000   80.000  8.0000  0.0000"
BACKGROUND = "  100.000   0.000   0.000   0.000   0.000   0.000"
SCALE = " 12.00000   0.30000"


def rutile_calculation(scale=SCALE, flags=FLAGS):
    """The rutile job as a calculation (Job 3, neutrons), Bkpos 0, the
    background 100 + 50 t with t = x / Bkpos - 1."""
    with open(os.path.join(RUTILE, "rutile.pcr")) as f:
        text = f.read()
    job_line = "   1   5   1   0   0   0   0   0   0   0   1   0   0   0   0   0   0   0   0"
    return replaced(text, job_line, job_line.replace("   1   5", "   3   5", 1), FLAGS, flags,
                    INSTRUMENT, INSTRUMENT.replace("80.000", " 0.000").replace("0.0000", "0.8000"),
                    BACKGROUND, "  100.000  50.000   0.000   0.000   0.000   0.000", SCALE, scale)


def bkpos(work):
    flags = FLAGS[:21] + "   1" + FLAGS[25:]  # Ls1 1
    code, printed = job(work, "bk", rutile_calculation(flags=flags))
    check(code == 0, "bkpos: status %d %s" % (code, printed[-300:]))
    points = prf_points(read(work, "bk.prf"))
    # Range 10 to 150: Bkpos becomes (150 - 10) / 2 = 70, not the middle 80.
    # The background column is moved down by a quarter of the lowest
    # background, that of 10 degrees.
    def background(x):
        return 100.0 + 50.0 * (x / 70.0 - 1.0)
    low = background(10.0)
    for x, _, _, b in points:
        if abs(x - 10.0) < 1e-6 or abs(x - 80.0) < 1e-6 or abs(x - 140.0) < 1e-6:
            check(abs(b - (background(x) - low / 4.0)) < 0.02,
                  "bkpos: background %.3f at %g, by hand %.3f" % (b, x, background(x) - low / 4.0))
    listing, summary = read(work, "bk.out"), read(work, "bk.sum")
    # The reflection list of Ls1: (1 1 0) of the cell a = 4.59 carries
    # sin^2(theta) = (lambda / 2 d)^2, d = a / sqrt 2.
    m = re.search(r"L-factor sin\^2\(theta\).*\n\s*\n\s+\d+\s+\d+\s+1\s+1\s+0\s+\d+\s+\S+\s+\S+\s+\S+\s+(\S+)",
                  listing)
    s2 = (1.594 / (2.0 * 4.59 / math.sqrt(2.0))) ** 2
    check(m is not None and abs(float(m.group(1)) - s2) < 6e-5,
          "bkpos: sin^2(theta) of (1 1 0) %s, by hand %.4f" % (m.group(1) if m else None, s2))
    for name, text in (("out", listing), ("sum", summary)):
        check(" => Cos(Monochromator angle)=   0.8000  (unused for neutrons)" in text,
              "bkpos: the monochromator line of .%s" % name)
        check(" => Intensities in bk.prf: the counts x 10^0\n" in text, "bkpos: the power of the .prf in .%s" % name)


def prf_power(work):
    code, _ = job(work, "small", rutile_calculation())
    code2, _ = job(work, "big", rutile_calculation(scale=" 12000.0000   0.30000"))
    check(code == 0 and code2 == 0, "prf_power: status %d %d" % (code, code2))
    small, big = prf_points(read(work, "small.prf")), prf_points(read(work, "big.prf"))
    found = re.search(r" => Intensities in big\.prf: the counts x 10\^-(\d+) \(multiply by 10\^(\d+) to compare",
                      read(work, "big.sum"))
    check(found is not None and found.group(1) == found.group(2) and found.group(1) in read(work, "big.out"),
          "prf_power: the power of the .prf not stated")
    if not found:
        return
    n = int(found.group(1))
    check(n >= 1 and max(p[2] for p in big) < 1.0e6, "prf_power: power 10^-%d, largest %g" % (
        n, max(p[2] for p in big)))
    # A thousand times the scale, the same background 100 + 50 (x / 70 - 1):
    # the peaks given back by the stated power are a thousand times those of
    # the small job.
    def peaks(p, power):
        return p[2] * 10 ** power - (100.0 + 50.0 * (p[0] / 70.0 - 1.0))
    worst = max(abs(peaks(b, n) - 1000.0 * peaks(s, 0)) / (1000.0 * peaks(s, 0))
                for b, s in zip(big, small) if peaks(s, 0) > 50.0)
    check(worst < 2e-3, "prf_power: counts x 10^%d differ from 1000 x the small job by %.2g" % (n, worst))


CELL_JOB = """COMM Orthorhombic cell with a = c / 2
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   {job}   5   1   0   0   0   0   0   0   0   1   0   0   0   0   0   0   0   0
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   0   0   0   0   0   0   0   3   0   0   0   0   0   0   0
! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR
 1.500000 1.500000  0.00000   60.000  8.0000  0.0000  0.0000    0.00    0.0000  0.0000
!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0
 10  0.01  1.00  1.00  1.00  1.00     15.0000   0.050000   120.0000   0.000   0.000
!
      {n}    !Number of refined parameters
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1
  0.00000   0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0
!   Background coefficients/codes  for Pattern#  1
   20.000   0.000   0.000   0.000   0.000   0.000
     0.00    0.00    0.00    0.00    0.00    0.00
!-------------------------------------------------------------------------------
Cell
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   1   0   0 0.0 0.0 1.0   0   0   0   0   0       0.000   0   5   0
!
P m m m
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
Fe     FE      0.00000  0.00000  0.00000  0.30000  0.12500   0   0   0    0
                  0.00     0.00     0.00     0.00      0.00
!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
 40.00000   0.30000   0.00000   0.00000   0.00000   0.00000       0
     0.00      0.00     0.00     0.00     0.00     0.00
!       U         V          W           X          Y        GauSiz   LorSiz Size-Model
  0.05000  -0.05000   0.05000   0.00000   0.00000   0.00000   0.00000    0
     0.00      0.00     0.00     0.00     0.00     0.00     0.00
!     a          b         c        alpha      beta       gamma      #Cell Info
  {a}   4.200000   {c}  90.000000  90.000000  90.000000
    {code_a}      0.00    {code_c}      0.00      0.00      0.00
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4
  0.00000   0.00000   0.00000   0.00000   0.00000   0.00000
     0.00      0.00      0.00      0.00      0.00      0.00
"""


def cell_ratio(work):
    truth = CELL_JOB.format(job=3, n=0, a="3.000000", c="6.000000", code_a="0.00", code_c="0.00")
    code, _ = job(work, "truth", truth)
    points = prf_points(read(work, "truth.prf"))
    step = (points[-1][0] - points[0][0]) / (len(points) - 1)
    with open(os.path.join(work, "cell.dat"), "w") as f:
        f.write("a = c / 2, calculated\n%12.4f %10.5f %12.4f\n" % (points[0][0], step, points[-1][0]))
        f.write("\n".join("%12.3f" % p[2] for p in points) + "\n")
    code2, printed = job(work, "cell", CELL_JOB.format(job=1, n=1, a="3.010000", c="6.020000", code_a="11.00",
                                                       code_c="10.25"))
    check(code == 0 and code2 == 0, "cell_ratio: status %d %d %s" % (code, code2, printed[-300:]))
    lines = read(work, "cell.sum").split("\n")
    at = next(k for k, line in enumerate(lines) if line.startswith(" => Cell parameters      :"))
    a, c = float(lines[at + 1].split()[0]), float(lines[at + 3].split()[0])
    check(abs(a - 3.0) < 2e-4 and abs(c - 2.0 * a) < 2e-5, "cell_ratio: a %g, c %g (c / a %.6f)" % (a, c, c / a))


def str_minus1(work):
    """Str -1: the quadratic size line is read but not used; the S line
    holds the spreads of the cell parameters, S_400 that of a, so that a
    reflection (0 k l), whose 1/d^2 = k^2 / b^2 + l^2 / c^2 does not depend
    on a, keeps its width while (h 0 0) widens."""
    base = CELL_JOB.format(job=3, n=0, a="3.000000", c="5.700000", code_a="0.00", code_c="0.00")
    def spread(quadratic, sigma_a):
        return replaced(base, "   1   0   0 0.0 0.0 1.0   0   0   0   0   0", "   1   0   0 0.0 0.0 1.0   0   0   0  -1   0",
                        "0.00000   0.00000       0\n", "0.00000   0.00000       3\n") + (
            "! Generalised size parameters (quadratic form):\n"
            "  %s  0.0 0.0 0.0 0.0 0.0\n  0.0 0.0 0.0 0.0 0.0 0.0\n"
            "!       S_400         S_040         S_004         S_220         S_202         S_022\n"
            "  %s  0.0 0.0 0.0 0.0 0.0\n  0.0 0.0 0.0 0.0 0.0 0.0\n" % (quadratic, sigma_a))
    runs = {}
    for name, text in (("plain", base), ("spread", spread("0.0", "50.0")), ("quadratic", spread("0.5", "50.0"))):
        code, printed = job(work, name, text)
        check(code == 0, "str_minus1: %s status %d %s" % (name, code, printed[-300:]))
        runs[name] = prf_points(read(work, name + ".prf")) if code == 0 else []
    if not all(runs.values()):
        return
    check([p[2] for p in runs["spread"]] == [p[2] for p in runs["quadratic"]],
          "str_minus1: the quadratic size line changed the pattern")
    # lambda 1.5: (0 2 0), d = 2.1, at 41.85 degrees; (2 0 0), d = 1.5, at 60.
    def top(points, centre):
        return max(p[2] for p in points if abs(p[0] - centre) < 0.3)
    k020 = 2.0 * math.degrees(math.asin(1.5 / (2 * 2.1)))
    plain, spread_ = top(runs["plain"], k020), top(runs["spread"], k020)
    check(abs(spread_ - plain) <= 0.003 * plain, "str_minus1: (0 2 0) %g with the spread of a, %g without" % (
        spread_, plain))
    plain, spread_ = top(runs["plain"], 60.0), top(runs["spread"], 60.0)
    check(spread_ < 0.9 * plain, "str_minus1: (2 0 0) %g with the spread of a, %g without" % (spread_, plain))


def names(work):
    with open(os.path.join(RUTILE, "rutile.pcr")) as f:
        text = f.read()
    header = "   2   0   0 0.0 0.0 1.0   0   0   0   0   0       0.000   0   5   0\n"
    text = replaced(text, FLAGS, "   2   0   1   0   1   0   0   0   0   3   0   0   0   1   1   0   1",
                    header, header[:-2] + "1\n"
                    "!Jvi Jdi Hel Sol Mom Ter  Brind   RMua    RMub    RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains\n"
                    "   0   3   0   0   0   0  1.0000  0.0000  0.0000  0.0000   1      0       0       0\n"
                    "! Max_dst(dist) (angles)  Bond-Valence Calc.\n"
                    "      3.0000      0.0000\n",
                    "!  2Th1/TOF1", "   3.0000   0.0000\n!  2Th1/TOF1")
    lines = text.split("\n")
    unread = next(k for k, line in enumerate(lines) if line.startswith("   3.0000   0.0000")) + 1
    code, printed = job(work, "ru_1", text, os.path.join(RUTILE, "rutile.dat"))
    check(code == 0, "names: status %d %s" % (code, printed[-300:]))
    files = set(os.listdir(work))
    for name in ("ru_1_1.dvs", "ru_1_1.sub", "ru_1_1.atm", "ru_1_1.dis", "ru_1_1.qrl", "QRZL_Restraints_1.tpcr",
                 "ru_1.hkl", "ru_1.fou", "ru_1_debug.inf"):
        check(name in files, "names: %s not written (%s)" % (name, sorted(files)))
    check(not any(f.startswith("ru_11") for f in files), "names: a file of ru_11: %s" % sorted(files))
    check("Debug symmetry constraints on PCR-file: ru_1.pcr" in read(work, "ru_1_debug.inf"),
          "names: the symmetry trace")
    # Fou 1: the reflections of profile-matching phases only; rutile has atoms.
    fou = [line for line in read(work, "ru_1.fou").split("\n") if line.strip()]
    check(len(fou) == 1 and "Phase No.:" in fou[0], "names: .fou of a phase with atoms %s" % fou[:3])
    check("ANALYSIS OF THE REFINEMENT" in read(work, "ru_1.sum") and
          "ANALYSIS OF THE REFINEMENT" not in read(work, "ru_1.out"), "names: the analysis of Ana 1")
    said = " => Line %d of the PCR file is not read (it stands after the last block of the job): 3.0000   0.0000" % unread
    check(said in printed and said in read(work, "ru_1.out"), "names: the unread line not reported: %s" % said)
    check("   3.0000   0.0000" not in read(work, "ru_1.pcr"), "names: the unread line written back")


def magnetic_hkl(work):
    src = os.path.join(EXAMPLES, "bcc-antiferromagnet")
    with open(os.path.join(src, "afm.pcr")) as f:
        text = f.read()
    # A calculation, the moments along [1 1 0].
    text = replaced(text, "   1   5   2   0", "   3   5   2   0",
                    "0.50000  1.00000   0.000   0.000   1.000", "0.50000  1.00000   1.414   1.414   0.000",
                    "0.50000  1.00000   0.000   0.000  -1.000", "0.50000  1.00000  -1.414  -1.414   0.000")
    code, printed = job(work, "afm", text)
    check(code == 0, "magnetic_hkl: status %d %s" % (code, printed[-300:]))
    lines = read(work, "afm2.hkl").split("\n")
    check(lines[2].endswith("(Mult: all the reflections merged on the line; F2: of one of them)"),
          "magnetic_hkl: head %r" % lines[2])
    rows = {}
    for line in lines[3:]:
        w = line.split()
        if len(w) >= 7:
            rows[(int(w[0]), int(w[1]), int(w[2]))] = (int(w[3]), float(w[5]))
    # The moment m along [1 1 0] of the cubic cell (space group P 1, each
    # reflection with its Friedel mate: multiplicity 2).  The magnetic
    # intensity goes with 1 - (Q.m)^2 / (Q^2 m^2): (0 0 1) 1, (1 0 0) and
    # (0 1 0) 1/2 each, at the same position: one line of multiplicity 4
    # whose F2 is half that of (0 0 1).  (1 -1 1) and (1 -1 -1) 1, (1 1 1)
    # and (1 1 -1) 1/3.
    ok = (0, 0, 1) in rows and (1, 0, 0) in rows and (1, -1, 1) in rows and (1, 1, 1) in rows
    check(ok, "magnetic_hkl: lines %s" % sorted(rows))
    if ok:
        check(rows[(0, 0, 1)][0] == 2 and rows[(1, 0, 0)][0] == 4 and rows[(1, -1, 1)][0] == 4 and
              rows[(1, 1, 1)][0] == 4, "magnetic_hkl: multiplicities %s" % rows)
        check(abs(rows[(1, 0, 0)][1] / rows[(0, 0, 1)][1] - 0.5) < 0.01,
              "magnetic_hkl: F2 %s / %s, 1/2 by hand" % (rows[(1, 0, 0)][1], rows[(0, 0, 1)][1]))
        check(abs(rows[(1, 1, 1)][1] / rows[(1, -1, 1)][1] - 1.0 / 3.0) < 0.02,
              "magnetic_hkl: F2 %s / %s, 1/3 by hand" % (rows[(1, 1, 1)][1], rows[(1, -1, 1)][1]))


def cry1_instrument(work):
    src = os.path.join(EXAMPLES, "spinel-crystal")
    with open(os.path.join(src, "spinel.pcr")) as f:
        text = f.read()
    text = replaced(text, "!NCY", " 0.80000 0.80000  0.00000    0.000  8.0000  0.0000  0.0000    0.00    0.0000  0.0\n!NCY")
    code, printed = job(work, "sp", text, os.path.join(src, "spinel.int"))
    check(code != 0 and "FindFMT: integer field found real" in printed and "Line 6 of the PCR file" in printed,
          "cry1_instrument: status %d %s" % (code, printed[-400:]))
    # The wavelength line of a calculation (Cry 4) left in a Cry 1 job: not
    # read, and said so.
    with open(os.path.join(src, "spinel.pcr")) as f:
        text = f.read()
    text = replaced(text, "!  2Th1/TOF1", "!  Lambda  Ityp  Ipow  Polarp  Polarm  UB\n  0.9000   0   0   0.0   0.0   0\n!  2Th1/TOF1")
    unread = text.split("\n").index("  0.9000   0   0   0.0   0.0   0") + 1
    code, printed = job(work, "lambda", text, os.path.join(src, "spinel.int"))
    said = " => Line %d of the PCR file is not read (it stands after the last block of the job): 0.9000" % unread
    check(code == 0 and said in printed and said in read(work, "lambda.out"),
          "cry1_instrument: the wavelength line: status %d %s" % (code, printed[-400:]))


SPINEL = os.path.join(EXAMPLES, "spinel-crystal")
GUIDE = os.path.join(EXAMPLES, "..", "docs", "job-file.md")
SPINEL_EDGE = 8.0806
SPINEL_PHASE_LINE = "   3   0   0 0.0 0.0 1.0   0   4   0   0   0         0.000   0   0   0\n"


def guide_block(title, end):
    """The lines of the job shown (indented) in the guide's section."""
    with open(GUIDE) as f:
        text = f.read()
    section = text[text.index(title):text.index(end, text.index(title))]
    return [line[4:] for line in section.split("\n") if line.startswith("    ")]


def spinel_rows():
    """(h, k, l, the line of spinel.int) of every reflection of the example."""
    with open(os.path.join(SPINEL, "spinel.int")) as f:
        lines = f.read().split("\n")
    rows = []
    for line in lines[3:]:
        w = line.split()
        if len(w) >= 6:
            rows.append((int(w[0]), int(w[1]), int(w[2]), line))
    return lines[:3], rows


def refined(summary):
    """The atom lines and the scale of a summary, as written."""
    atoms = re.findall(r"^ (?:Mg|Al|O) .*$", summary, re.M)
    scale = re.search(r"Scale factors \( 1: 6\):\s*\n(.*)\n", summary)
    return atoms, scale.group(1).split()[:2] if scale else None


def laue_block(work):
    """The Laue job of the guide, line by line (its lines taken from the
    guide), with the phase of the single-crystal example and the example's
    F^2 in the Laue layout (free format: h k l, F^2, sigma, a value, d, a
    value, the angle, the wavelength 0.8, two values; three zero indices at
    the end): without spectrum, absorption or efficiency models it
    refines as the Cry 1 job of the reflections within its range of
    sin(theta)/lambda, 0.05 to 0.60 (those beyond are left out), and is
    written back with SXtal_Sets and the monochromatic head.  A missing
    intensity file stops the reading."""
    block = guide_block("### A Laue job, line by line", "The fields of the data-set line")
    check(block and block[-1].startswith("  20 0.01") and "laue.int" in block, "laue_block: the guide's lines %s" % block)
    with open(os.path.join(SPINEL, "spinel.pcr")) as f:
        spinel = f.read()
    rest = spinel[spinel.index("!\n      5    !Number of refined parameters"):]
    laue = "COMM Spinel as a monochromatic data set\n" + "\n".join(block) + "\n" + rest
    head, rows = spinel_rows()
    lines, inside = ["Spinel in the Laue layout"], []
    for h, k, l, line in rows:
        w = line.split()
        d = SPINEL_EDGE / math.sqrt(h * h + k * k + l * l)
        lines.append("%4d%4d%4d %12s %10s  0.0 %9.5f  0.0  0.0  0.80000  0.0  0.0" % (h, k, l, w[3], w[4], d))
        if 0.05 <= 0.5 / d <= 0.60:
            inside.append(line)
    check(10 < len(inside) < len(rows), "laue_block: %d of %d reflections within the range" % (len(inside), len(rows)))
    with open(os.path.join(work, "laue.int"), "w") as f:
        f.write("\n".join(lines) + "\n   0   0   0\n")
    with open(os.path.join(work, "inside.int"), "w") as f:
        f.write("\n".join(head + inside) + "\n")
    code, printed = job(work, "laue", laue, os.path.join(work, "laue.int"))
    code2, printed2 = job(work, "inside", spinel, os.path.join(work, "inside.int"))
    check(code == 0 and code2 == 0, "laue_block: status %d %d %s" % (code, code2, printed[-300:]))
    if code == 0 and code2 == 0:
        ours, theirs = refined(read(work, "laue.sum")), refined(read(work, "inside.sum"))
        check(ours == theirs and len(ours[0]) == 3, "laue_block: refined %s, the Cry 1 job %s" % (ours, theirs))
        written = read(work, "laue.pcr")
        check("!   Information about Monochromatic multiphasic single crystals" in written and
              "! SXtal_Sets  Inc_Spect." in written, "laue_block: the head written back")
    code, printed = job(work, "missing", laue.replace("\nlaue.int\n", "\nmissing.int\n"))
    check(code != 0 and "The LAUE reflection file: " in printed and "does not exist!" in printed,
          "laue_block: a missing file: status %d %s" % (code, printed[-300:]))


def n_domains(work):
    """N_Domains of an integrated-intensity phase: the scale line holds the
    scale and the domain fractions, the last fraction 1 minus the others
    (two domains, Dom1 0.3: Dom2 0.7), written back under "Scale Factor +
    Domain Fractions"; no matrix lines follow in the phase: a job that
    gives two after the symbol is refused.  The single-crystal walk-through
    of the guide is the example's head."""
    with open(os.path.join(SPINEL, "spinel.pcr")) as f:
        spinel = f.read()
    block = guide_block("### A single-crystal job, line by line", "1. The title.")
    check(len(block) > 8 and spinel.split("\n")[:len(block)] == block, "n_domains: the guide's head %s" % block)
    second = SPINEL_PHASE_LINE[:-2] + "1\n!Jvi Jdi Hel Sol Mom Ter  Brind   RMua    RMub    RMuc   Jtyp  Nsp_Ref" \
        " Ph_Shift N_Domains\n   0   0   0   0   0   0  1.0000  0.0000  0.0000  0.0000   1      0       0       2\n"
    twinned = replaced(spinel, SPINEL_PHASE_LINE, second, "  0.80000   0.0 0.0 0.0 0.0 0.0  1\n 11.00  0.0 0.0 0.0 0.0 0.0\n",
                       "  0.80000   0.30000\n 11.00  0.0\n")
    code, printed = job(work, "twin", twinned, os.path.join(SPINEL, "spinel.int"))
    check(code == 0, "n_domains: status %d %s" % (code, printed[-300:]))
    if code == 0:
        written = read(work, "twin.pcr").split("\n")
        at = next((k for k, line in enumerate(written) if "Scale Factor + Domain Fractions" in line), None)
        ok = at is not None and written[at + 1].split()[-3:] == ["Scale", "Dom1", "Dom2"]
        check(ok and [float(v) for v in written[at + 2].split()[1:]] == [0.3, 0.7],
              "n_domains: written back %s" % (written[at:at + 3] if at is not None else None))
    matrices = twinned.replace("F d -3 m:2\n", "F d -3 m:2\n   1   0   0   0   1   0   0   0   1\n"
                               "   0   1   0   1   0   0   0   0  -1\n")
    code, printed = job(work, "matrices", matrices, os.path.join(SPINEL, "spinel.int"))
    check(code != 0 and "Error reading the PCR file" in printed, "n_domains: matrix lines: status %d %s" % (
        code, printed[-300:]))


RULE = "!" + "-" * 79 + "\n"


def between(text, start, end):
    i = text.index(start)
    return text[i:text.index(end, i)]


def multi_phase(phase, name, nat, jbt, isy, nvk, second, vectors, misplace):
    """A phase of the antiferromagnet example in the multi-pattern form of
    two patterns, in the order of the guide: name, phase line, second phase
    line, contributions, the two lines of each pattern, Max_dst, symbol and
    atoms, the profile block of each pattern, the propagation vectors.
    misplace: the per-pattern lines before the contributions, or the
    vectors between the two profile blocks."""
    atoms = phase[phase.index("\n!\n", phase.index("!Nat")) + 3:phase.index("!-------> Profile")]
    profile = phase[phase.index("!-------> Profile"):]
    head = "%s\n!Nat Dis Ang Jbt Isy Str Furth       ATZ    Nvk More\n%4d   0   0%4d%4d   0   0       0.000%4d%4d\n" % (
        name, nat, jbt, isy, nvk, 1 if second else 0)
    if second:
        head += "!Jvi Jdi Hel Sol Mom Ter N_Domains\n   0   3   0   0   0   0   0\n"
    contributions = "!Contributions (0/1) of this phase to the  2 patterns\n 1 1\n"
    per_pattern = "".join("!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern# %d\n   0   5   1   0   0\n"
                          "! Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern# %d\n"
                          "  0.000  0.000  1.000  1.000  0.000  0.000  0.000\n" % (p, p) for p in (1, 2))
    head += per_pattern + contributions if misplace == "pattern lines first" else contributions + per_pattern
    if second:
        head += MAX_DST
    profiles = [profile, profile.replace("Pattern #  1", "Pattern #  2")]
    if misplace == "vectors between":
        return head + atoms + profiles[0] + vectors + profiles[1]
    return head + atoms + profiles[0] + profiles[1] + vectors


MULTI_HEAD = """COMM Body-centred antiferromagnet, the pattern twice
NPATT   2   1   1
W_PAT   0.5 0.5
!Nph Dum Ias Nre Cry Opt Aut
   2   0   1   0   0   0   0
!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int
   1   5   0   0   0   0   0   0   0   0   0   0   0   0
   1   5   0   0   0   0   0   0   0   0   0   0   0   0
!File names of data(patterns) files
afm.dat
afm.dat
!Mat Pcr NLI Rpa Sym Sho
   1   1   0   0   0   0
!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana
   0   0   1   0   0   0   3   0   0   0   0
   0   0   1   0   0   0   3   0   0   0   0
! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR
 1.800000 1.800000  0.00000   70.000  8.0000  0.0000  0.0000    0.00    0.0000  0.0000
 1.800000 1.800000  0.00000   70.000  8.0000  0.0000  0.0000    0.00    0.0000  0.0000
!NCY  Eps  R_at  R_an  R_pr  R_gl
 20  0.10  1.00  1.00  1.00  1.00
!     Thmin       Step       Thmax    PSD    Sent0
    10.0000   0.050000   130.0000   0.000   0.000
    10.0000   0.050000   130.0000   0.000   0.000
!
      8    !Number of refined parameters
"""
VECTORS = ("! Propagation vectors:\n   0.0000000   0.0000000   0.0000000          Propagation Vector  1\n"
           "    0.000000    0.000000    0.000000\n")


def multi_job(single, misplace=None):
    """The antiferromagnet example as a job of two patterns, both its own
    data, every parameter shared by the two (the same code words); its
    magnetic phase given a propagation vector k = 0."""
    zero = between(single, "!  Zero    Code", RULE)
    nuclear = between(single, "Nuclear structure", RULE)
    magnetic = between(single, "Magnetic structure", "!  2Th1/TOF1")
    magnetic = replaced(magnetic, "   1  0  0.00000 0.00000 0.00000", "   1  1  0.00000 0.00000 0.00000",
                        "   1  0  0.50000 0.50000 0.50000", "   1  1  0.50000 0.50000 0.50000")
    return (MULTI_HEAD + zero + zero.replace("Patt# 1", "Patt# 2").replace("Pattern#  1", "Pattern#  2") + RULE +
            multi_phase(nuclear, "Nuclear structure", 1, 0, 0, 0, True, "", misplace) + RULE +
            multi_phase(magnetic, "Magnetic structure", 2, 1, 1, 1, False, VECTORS, misplace) +
            "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n   10.000    130.000     1\n")


def moments(summary):
    """(Rz, its sigma) of the moments of the summary, and the cell edge."""
    rz = re.findall(r"^ Cr[12] +-?\d+\.\d{3}\( *\d+\) +\S+\( *\d+\) +(\S+)\( *(\d+)\)", summary, re.M)
    cell = re.search(r"Cell parameters\s*:\s*\n\s*(\S+)\s+(\S+)", summary)
    return [(float(v), int(e)) for v, e in rz], (float(cell.group(1)), float(cell.group(2))) if cell else None


def multi_pattern(work):
    """The multi-pattern form in the order of the guide: the example's
    pattern given twice, every parameter shared, refines to the values of
    the single-pattern job with standard deviations divided by sqrt 2
    (twice the observations of the same weights); the Max_dst line after
    the lines of the patterns is read (the distances written), the
    propagation vectors after the last profile block.  Written otherwise
    (the lines of the patterns before the contributions, the vectors
    between the profile blocks) the job is refused."""
    with open(os.path.join(AFM, "afm.pcr")) as f:
        single = f.read()
    code, printed = job(work, "one", single, os.path.join(AFM, "afm.dat"))
    code2, printed2 = job(work, "two", multi_job(single))
    check(code == 0 and code2 == 0, "multi_pattern: status %d %d %s" % (code, code2, printed2[-300:]))
    if code or code2:
        return
    (m1, c1), (m2, c2) = moments(read(work, "one.sum")), moments(read(work, "two.sum"))
    check(len(m1) == 2 and len(m2) == 2, "multi_pattern: moments %s %s" % (m1, m2))
    # The moment 2.005(14): the same value, its sigma 14 / sqrt 2 = 9.9.
    for (v1, e1), (v2, e2) in zip(m1, m2):
        check(v1 == v2 and abs(e2 - e1 / math.sqrt(2.0)) <= 1.0, "multi_pattern: moment %g(%d), two patterns %g(%d)" % (
            v1, e1, v2, e2))
    check(c1 and c2 and c1[0] == c2[0] and abs(c2[1] - c1[1] / math.sqrt(2.0)) <= 1.5e-5,
          "multi_pattern: cell %s, two patterns %s" % (c1, c2))
    check("two_1.dis" in os.listdir(work), "multi_pattern: no distances (%s)" % sorted(os.listdir(work)))
    written = read(work, "two.pcr")
    check(written.count("! Propagation vectors:") == 1 and
          written.index("! Propagation vectors:") > written.rindex("Profile Parameters for Pattern #  2"),
          "multi_pattern: the vectors written back")
    for misplace in ("pattern lines first", "vectors between"):
        code, printed = job(work, "bad", multi_job(single, misplace))
        check(code != 0 and "Error reading the PCR file" in printed, "multi_pattern, %s: status %d %s" % (
            misplace, code, printed[-300:]))


PHASE_LINE = "   2   0   0 0.0 0.0 1.0   0   0   0   0   0       0.000   0   5   0\n"
MAX_DST = "! Max_dst(dist) (angles)  Bond-Valence Calc.\n      3.0000      0.0000\n"


def max_dst(work):
    """"The Max_dst line is read only with Jdi 3 and 4, right before the
    space-group symbol"; one elsewhere is named, on the screen and in the
    listing, where the reading stops there and where nothing reads it."""
    calc = rutile_calculation()
    def second(jdi):
        return PHASE_LINE[:-2] + "1\n!Jvi Jdi Hel Sol Mom Ter  Brind   RMua    RMub    RMuc   Jtyp  Nsp_Ref" \
            " Ph_Shift N_Domains\n   0   %d   0   0   0   0  1.0000  0.0000  0.0000  0.0000   1      0       0       0\n" % jdi
    two_phases = calc.replace("!  2Th1/TOF1", calc[calc.index("Rutile\n"):calc.index("!  2Th1/TOF1")].replace(
        "Rutile\n", "Rutile again\n") + "!  2Th1/TOF1").replace("   3   5   1   0", "   3   5   2   0", 1)
    # (name, job, runs, the line the reading stops with, what it says)
    cases = [
        ("in its place", replaced(calc, PHASE_LINE, second(3) + MAX_DST), True, None),
        ("Jdi 0", replaced(calc, PHASE_LINE, second(0) + MAX_DST), False, "Symbol: 3.0000 0.0000"),
        ("no second phase line", replaced(calc, PHASE_LINE, PHASE_LINE + MAX_DST), False, "Symbol: 3.0000 0.0000"),
        ("end of the first phase", two_phases.replace("Rutile again\n", MAX_DST + "Rutile again\n"), False, None),
        ("after the last block", replaced(calc, PHASE_LINE, second(3) + MAX_DST, "!  2Th1/TOF1", MAX_DST + "!  2Th1/TOF1"),
         True, "it stands after the last block of the job"),
        ("after the plot line", calc + MAX_DST, True, "it stands after the plot line, the last line of the job"),
        ("after the symbol with Jdi 3", replaced(calc, PHASE_LINE, second(3), "<--Space group symbol\n",
                                                 "<--Space group symbol\n" + MAX_DST),
         False, "Jdi = 3 (phase 1 reads its Max_dst line here)"),
    ]
    for n, (name, text, runs, said) in enumerate(cases):
        code, printed = job(work, "md%d" % n, text)
        check((code == 0) == runs, "max_dst, %s: status %d %s" % (name, code, printed[-300:]))
        listing = read(work, "md%d.out" % n)
        lines = text.split("\n")
        stray = [k + 1 for k, line in enumerate(lines) if line.startswith("      3.0000")]
        if name == "in its place":
            check("md%d_1.dis" % n in os.listdir(work) and "out of its place" not in printed,
                  "max_dst, %s: the distances %s" % (name, printed[-300:]))
            continue
        if name == "after the symbol with Jdi 3":
            # The symbol line stands where the Max_dst line is read.
            symbol = next(k + 1 for k, line in enumerate(lines) if "<--Space group symbol" in line)
            check(said in printed and "at line %d of the PCR file" % symbol in printed,
                  "max_dst, %s: %s" % (name, printed[-400:]))
            continue
        named = " => Line %d of the PCR file is a Max_dst line out of its place (not read as one): 3.0000" % stray[-1]
        for where, out in (("screen", printed), ("listing", listing)):
            check(named in out, "max_dst, %s: not named on the %s (%s)" % (name, where, named))
            check(said is None or said in out, "max_dst, %s: %r not on the %s" % (name, said, where))
        if runs:
            # Written back: the Max_dst line of the phase alone.
            kept = read(work, "md%d.pcr" % n).count("3.0000      0.0000")
            check(kept == (1 if name == "after the last block" else 0), "max_dst, %s: %d lines of Max_dst values "
                  "written back" % (name, kept))


CASES = [("bkpos", bkpos), ("prf_power", prf_power), ("cell_ratio", cell_ratio), ("str_minus1", str_minus1),
         ("names", names), ("max_dst", max_dst),
         ("multi_pattern", multi_pattern), ("laue_block", laue_block), ("n_domains", n_domains),
         ("magnetic_hkl", magnetic_hkl), ("cry1_instrument", cry1_instrument)]

for name, case in CASES:
    with tempfile.TemporaryDirectory(prefix="dalverin_docs_%s_" % name) as folder:
        before = len(FAILURES)
        case(folder)
        print("%s: %s" % (name, "ok" if len(FAILURES) == before else "FAILED"))
for f in FAILURES:
    print("FAIL:", f)
sys.exit(1 if FAILURES else 0)
