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
  stops the reading at it;
- max_dst: "the Max_dst line is read only with Jdi 3 and 4, right before
  the space-group symbol": one placed elsewhere is named on the screen and
  in the listing, and left out of the file written back; nothing after
  the plot line is read.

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
    """Writes name.pcr (and copies the data file), runs it; what it printed."""
    with open(os.path.join(work, name + ".pcr"), "w") as f:
        f.write(text)
    args = [PROGRAM, name]
    if data:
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
         ("magnetic_hkl", magnetic_hkl), ("cry1_instrument", cry1_instrument)]

for name, case in CASES:
    with tempfile.TemporaryDirectory(prefix="dalverin_docs_%s_" % name) as folder:
        before = len(FAILURES)
        case(folder)
        print("%s: %s" % (name, "ok" if len(FAILURES) == before else "FAILED"))
for f in FAILURES:
    print("FAIL:", f)
sys.exit(1 if FAILURES else 0)
