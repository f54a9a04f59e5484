"""Refinements by the console program dalverin of the example pattern
(examples/sic-zn: 3C-SiC and Zn, Cu K-alpha1, 4001 points) in which refined
parameters carry code multipliers other than 1, or the pattern is given
twice:

- The pattern given twice in one job (two patterns, every parameter shared,
  equal weights) refines to the values of the job of one pattern (within
  2 % of a standard deviation, where both stop), and its standard
  deviations are those of one pattern divided by sqrt(2), times the root of
  the ratio of the two N-P+C (the goodness of fit), within 0.1 % and the
  printed digits.
- c of Zn in a parameter of its own, its code written 101.00, 100.50 and
  102.00: the same refined c and the same standard deviation.
- a and b of Zn on one parameter and c on it with multiplier 0.5, and with
  2, nothing else refined, started off the minimum: the standard deviations
  of a and c are those of the derivative of the calculated profile along
  the constraint (central difference of the profiles of calculation runs,
  NCY 0, either side of the refined point), the goodness of fit over the
  normal matrix, with the counts as variances, within 2 %.
- The same constraint with multipliers 0.5, 1 and 2 on a pattern drawn from
  the calculated neutron pattern (no Lorentz factor, Gaussian peaks) ends at
  the minimum of chi2 along its line (the parabola through three points),
  within 3 % of a standard deviation.
- Y of Zn put back inside its range five times, its multiplier and its
  shifts halved each time: the job converges, and the standard deviation
  listed is that of the derivative of the profile, within 3 %.

The program is found in the build folder named by DALVERIN (the parent
folder of the probes otherwise)."""
import math
import os
import re
import shutil
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
from oracle_util import console_cases, run_console_job  # noqa: E402

DATA = os.path.join(HERE, "..", "..", "..", "examples", "sic-zn", "sic_zn.dat")
DIM = "MaxPOINT = 8100 ! p\nMaxREFLX = 200 ! r\nMaxPARAM = 30 ! n\nMaxOVERL = 100 ! o\n"

# The values of the example job, near its minimum.
START = dict(zero=0.0, bkg=(20.0, -10.0, 20.0), sic_scale=0.002, sic_shape=0.5, sic_w=4.0, sic_a=4.36,
             zn_scale=0.008, zn_shape=0.8, zn_w=0.2, zn_y=0.0, zn_a=2.665, zn_c=4.947)
# The values the example job refines to (its summary, rounded), at which
# the jobs of constraints start all but the refined parameter.
REFINED = dict(START, zero=-0.0079, bkg=(17.474, -8.9607, 24.324), sic_scale=0.0022503, sic_w=4.1973,
               sic_a=4.35051, zn_scale=0.0077557, zn_shape=1.0944, zn_w=0.1963, zn_a=2.66843, zn_c=4.92559)
# The codes of the example job (all twelve refined).
EXAMPLE_CODES = dict(zero="11.00", bkg=("21.00", "31.00", "41.00"), sic_scale="51.00", sic_w="71.00",
                     sic_a="61.00", zn_scale="81.00", zn_shape="121.00", zn_w="111.00", zn_a="91.00",
                     zn_c="101.00")


def pcr_text(values, codes, npatt=1, ncy=30, job=0, ilo=0, r_pr=1.0):
    """The job in the format of several patterns, npatt times the same
    pattern, every pattern carrying the same values and codes (so that its
    parameters are shared); job and ilo are the pattern's Job and Ilo, r_pr
    the relaxation factor of the profile parameters."""
    v, c = values, lambda k, i=None: (codes.get(k, "0.00") if i is None else
                                     (codes.get(k) or ("0.00",) * 3)[i])
    nref = len({float(x) // 10 for x in _flat(codes.values())})

    def each(line):
        return [line] * npatt

    lines = ["SiC and Zn, Cu K-alpha1", f"NPATT {npatt}" + " 1" * npatt, "W_PAT" + " 1.0" * npatt,
             "!Nph Dum Ias Nre Cry Opt Aut", "   2   0   1   0   0   0   0",
             "!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int"]
    lines += each(f"{job:4d}   5   0   0   0   0   0{ilo:4d}   0   0   0   0   0   0")
    lines += ["! Files => DAT-file: sic_zn"] + [f"sic_zn{p}.dat" for p in range(1, npatt + 1)]
    lines += ["!Mat Pcr NLI Rpa Sym Sho", "   0   1   0   0   0   0",
              "!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana"]
    lines += each("   0   0   0   0   0   0   3   0   0   0   0")
    lines += ["! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR"]
    lines += each(" 1.540510 1.540510 0.0 60.0 8.0 0.0 0.0 30.0 0.0 0.0")
    lines += ["!NCY  Eps  R_at  R_an  R_pr  R_gl", f"  {ncy} 0.01 1.0 1.0 {r_pr:.2f} 1.0",
              "!   Thmin       Step       Thmax    PSD    Sent0"]
    lines += each("  20.0 0.02 100.0 0.0 0.0")
    lines += ["!", f"  {nref:5d}    !Number of refined parameters"]
    for _ in range(npatt):
        lines += ["!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE",
                  f"  {v['zero']:.6f} {c('zero')} 0.0 0.0 0.0 0.0 1.540510 0.0 0",
                  "!   Background coefficients/codes",
                  "  " + " ".join(f"{b:.6f}" for b in v["bkg"]) + " 0.0 0.0 0.0",
                  "  " + " ".join(c("bkg", i) for i in range(3)) + " 0.0 0.0 0.0"]
    sic_b, zn_b = v.get("sic_b", 0.5), v.get("zn_b", 0.8)
    phases = (("SiC 3C", "sic", "F -4 3 m", (("Si     SI", 0.0, 0.0, 0.0, sic_b, 0.04167),
                                               ("C      C", 0.25, 0.25, 0.25, sic_b, 0.04167)),
               (v["sic_a"], v["sic_a"], v["sic_a"], 90.0)),
              ("Zn", "zn", "P 63/m m c", (("Zn     ZN", 1.0 / 3.0, 2.0 / 3.0, 0.25, zn_b, 0.08333),),
               (v["zn_a"], v["zn_a"], v["zn_c"], 120.0)))
    for title, k, symbol, atoms, cell in phases:
        lines += ["!" + "-" * 79, title, "!", "!Nat Dis Ang Jbt Isy Str Furth       ATZ    Nvk More",
                  f"   {len(atoms)}   0   0   0   0   0   0       0.000    0   0",
                  "!Contributions (0/1) of this phase to the patterns", " " + " 1" * npatt]
        for p in range(1, npatt + 1):
            lines += [f"!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  {p}",
                      f"   0{v.get(k + '_npr', 5):4d}   0   0   0",
                      f"!     Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  {p}",
                      "  0.000  0.000  1.000  1.000  0.000  0.000  0.000"]
        lines += [f"{symbol:<25s}<--Space group symbol",
                  "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes"]
        for label, x, y, z, b, occ in atoms:
            lines += [f"{label}  {x:.5f} {y:.5f} {z:.5f} {b:.5f} {occ:.5f}   0   0   0    0",
                      "                  0.00     0.00     0.00     0.00      0.00"]
        for p in range(1, npatt + 1):
            lines += [f"!-------> Profile Parameters for Pattern #  {p}",
                      "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model",
                      f"  {v[k + '_scale']:.8f} {v[k + '_shape']:.6f} 0.0 0.0 0.0 0.0 0",
                      f"  {c(k + '_scale')} {c(k + '_shape')} 0.0 0.0 0.0 0.0",
                      "!       U         V          W           X          Y        GauSiz   LorSiz Size-Model",
                      f"  0.0 0.0 {v[k + '_w']:.6f} 0.0 {v.get(k + '_y', 0.0):.8f} 0.0 0.0 0",
                      f"  0.0 0.0 {c(k + '_w')} 0.0 {c(k + '_y')} 0.0 0.0",
                      "!     a          b         c        alpha      beta       gamma      #Cell Info",
                      f"  {cell[0]:.9f} {cell[1]:.9f} {cell[2]:.9f} 90.0 90.0 {cell[3]:.1f}",
                      f"  {c(k + '_a')} {c(k + '_a')} {c(k + '_c' if k == 'zn' else k + '_a')} 0.0 0.0 0.0",
                      "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4",
                      "  0.0 0.0 0.0 0.0 0.0 0.0", "  0.0 0.0 0.0 0.0 0.0 0.0"]
    lines += ["!  2Th1/TOF1    2Th2/TOF2  Pattern to plot", "   20.0  100.0  1", ""]
    return "\n".join(lines)


def _flat(items):
    for x in items:
        if isinstance(x, tuple):
            yield from (y for y in x if float(y) != 0.0)
        elif float(x) != 0.0:
            yield x


def run(dalverin, work, t, case, values, codes, npatt=1, ncy=30, data=DATA, one_file=False, **settings):
    """Writes the job (settings: those of pcr_text) with data as the file of
    every pattern and runs it; whether it ended normally.  Each pattern
    reads a copy of the data file of its own, or all the one file."""
    with open(os.path.join(work, "dalverin.dim"), "w") as fh:
        fh.write(DIM)
    text = pcr_text(values, codes, npatt, ncy, **settings)
    if one_file:
        text = re.sub(r"^sic_zn\d+\.dat$", "sic_zn1.dat", text, flags=re.M)
    with open(os.path.join(work, "sic_zn.pcr"), "w") as fh:
        fh.write(text)
    for p in range(1, 2 if one_file else npatt + 1):
        shutil.copy(data, os.path.join(work, f"sic_zn{p}.dat"))
    ok, why = run_console_job(dalverin, work, "sic_zn")
    t.check(ok, f"{case}: {why}")
    return ok


# ---- Reading the results --------------------------------------------------------

LABEL = re.compile(r"^ =>\s*([^:=]*?)\s*(?::|==>)(.*)$")
PAIR = re.compile(r"\s+(-?\d+\.\d+)\s+(-?\d+\.\d+)\s*")


def summary(work):
    """The values and standard deviations of the summary's results, as
    {(phase, pattern, label, k): (value text, sigma text)}, k counting the
    lines of a label (the cell a, b, c, ...); and the N-P+C of pattern 1."""
    text = open(os.path.join(work, "sic_zn.sum")).read()
    found, phase, pattern, label, k = {}, 0, 0, "", 0
    for line in text[text.index("RESULTS OF REFINEMENT"):].split("\n"):
        m = re.match(r" => Phase No\.\s+(\d+)", line)
        if m:
            phase = int(m.group(1))
        m = re.search(r"(PROFILE|GLOBAL) PARAMETERS FOR PATTERN#\s+(\d+)", line)
        if m:
            pattern, phase = int(m.group(2)), phase if m.group(1) == "PROFILE" else 0
        m = LABEL.match(line)
        if m:
            label, k, line = m.group(1), 0, m.group(2)
        m = PAIR.fullmatch(line)
        if m:
            k += 1
            found[(phase, pattern, label, k)] = (m.group(1), m.group(2))
    npc = int(re.search(r" => N-P\+C:\s+(\d+)", text).group(1))
    return found, npc


def ulp(text):
    """One unit of the last printed digit of a number."""
    return 10.0 ** -len(text.split(".")[1])


def rewritten_cell(work):
    """a and c of Zn in the PCR file the run wrote back."""
    lines = open(os.path.join(work, "sic_zn.pcr")).read().split("\n")
    cells = [lines[i + 1].split() for i, line in enumerate(lines) if line.startswith("!     a ")]
    return float(cells[-1][0]), float(cells[-1][2])


def calculated(work):
    """Ycal of the profile file and the counts of the job's data file (None
    when the file's Yobs are not the counts)."""
    lines = open(os.path.join(work, "sic_zn1.dat")).read().split("\n")
    counts = np.array([float(v) for line in lines[2:] for v in line.split()])
    rows = [r.split("\t") for r in open(os.path.join(work, "sic_zn.prf")).read().split("\n")]
    head = next(k for k, r in enumerate(rows) if r[0].strip().startswith("2Theta"))
    points = [r for r in rows[head + 1:] if len(r) >= 5 and r[1].strip()]
    yo = np.array([float(r[1]) for r in points])
    yc = np.array([float(r[2]) for r in points])
    if len(yo) != len(counts) or np.abs(yo - counts).max() > 1e-3:
        return None
    return yc, counts


# ---- Cases ----------------------------------------------------------------------

def example_job(dalverin, work, t):
    """The example job of one pattern; given twice; c of Zn coded 100.50 and
    102.00 instead of 101.00."""
    jobs = (("one", 1, "101.00"), ("two", 2, "101.00"), ("100.50", 1, "100.50"), ("102.00", 1, "102.00"))
    got = {}
    for name, npatt, code in jobs:
        folder = os.path.join(work, name)
        os.makedirs(folder)
        if not run(dalverin, folder, t, f"{npatt} pattern(s), c coded {code}", START,
                   dict(EXAMPLE_CODES, zn_c=code), npatt):
            return
        got[name] = summary(folder)
    (one, npc1), (two, npc2) = got["one"], got["two"]
    # The goodness of fit of each job is the chi2 of its patterns, the same
    # sum of squares over the N-P+C that each summary prints.
    factor = math.sqrt(npc1 / npc2) / math.sqrt(2.0)
    refined = {key: vs for key, vs in one.items() if float(vs[1]) != 0.0}
    t.check(len(refined) >= 12, f"refined values in the summary of one pattern: {sorted(refined)}")
    for (phase, pattern, label, k), (value, sigma) in refined.items():
        for p in (1, 2):
            vs = two.get((phase, p, label, k))
            what = f"{label} {k} of phase {phase}, pattern {p} of two: {vs}, of one {value} {sigma}"
            if vs is None:
                t.check(False, what)
                continue
            # Both jobs stop when the shifts fall below a hundredth of the
            # standard deviations; the standard deviations agree to 0.1 %,
            # as the points where they stop and their normal matrices do.
            t.check(abs(float(vs[0]) - float(value)) <= max(ulp(value), 0.02 * float(sigma)), what)
            want = float(sigma) * factor
            t.check(abs(float(vs[1]) - want) <= 0.5 * ulp(vs[1]) + 0.5 * ulp(sigma) * factor + 1e-3 * want,
                    what + f", sigma {want} expected")
    first = one[(2, 1, "Cell parameters", 3)]
    for code in ("100.50", "102.00"):
        vs = got[code][0].get((2, 1, "Cell parameters", 3))
        ok = vs is not None and abs(float(vs[0]) - float(first[0])) <= max(ulp(vs[0]), 0.02 * float(first[1])) \
            and abs(float(vs[1]) - float(first[1])) <= ulp(vs[1]) * 1.001
        t.check(ok, f"c of Zn coded {code}: {vs}, coded 101.00: {first}")


def metric(a, c):
    """The reciprocal metric through which the cell of Zn (hexagonal) is
    refined: A, the coefficient of h^2 in 1/d^2, 4/(3 a^2), and C = 1/c^2.
    A parameter on a, b and c moves A by its shift and C by the multiplier
    of c times it."""
    return 4.0 / (3.0 * a * a), 1.0 / (c * c)


def profile_sigma(profiles, step, npc):
    """The standard deviation of one parameter from the calculated profiles
    (with the counts) at its value minus step, at it and plus step: the
    derivative of the profile by central difference, the counts the
    variances of the points, the goodness of fit (at least 1) over the
    normal matrix."""
    counts = profiles[1][1]
    deriv = (profiles[2][0] - profiles[0][0]) / (2.0 * step)
    fit = ((counts - profiles[1][0]) ** 2 / counts).sum() / npc
    return math.sqrt(max(1.0, fit) / (deriv ** 2 / counts).sum())


CONSTRAINT_START = dict(REFINED, zn_a=REFINED["zn_a"] - 0.002, zn_c=REFINED["zn_c"] - 0.002)


def constraint(dalverin, work, t):
    """a, b and c of Zn on one parameter, c with the multiplier 0.5 or 2,
    nothing else refined, started off the minimum: the standard deviations
    of a and c are those of the derivative
    of the profile along the line, computed here from the calculated
    profiles of runs without cycles either side of the refined point."""
    for code, mult in (("10.50", 0.5), ("12.00", 2.0)):
        case = f"a, b and c of Zn on one parameter, c with multiplier {mult}"
        folder = os.path.join(work, code)
        os.makedirs(folder)
        if not run(dalverin, folder, t, case, CONSTRAINT_START, dict(zn_a="11.00", zn_c=code)):
            continue
        found, npc = summary(folder)
        a, c = rewritten_cell(folder)
        a0, c0 = metric(a, c)
        listed = [found[(2, 1, "Cell parameters", k)][1] for k in (1, 3)]
        # Half a listed standard deviation of c along the line, as a step
        # of A, either side of the refined point.
        step = 2.0 / c ** 3 * float(listed[1]) / mult / 2.0
        profiles = []
        for k, s in enumerate((-step, 0.0, step)):
            point = os.path.join(folder, f"at{k}")
            os.makedirs(point)
            values = dict(REFINED, zn_a=math.sqrt(4.0 / (3.0 * (a0 + s))), zn_c=1.0 / math.sqrt(c0 + mult * s))
            if not run(dalverin, point, t, f"{case}, calculated at {s}", values, {}, ncy=0):
                return
            profiles.append(calculated(point))
        if None in profiles:
            t.check(False, f"{case}: profile files of the calculations")
            continue
        sigma = profile_sigma(profiles, step, npc)
        for text, want, name in ((listed[0], sigma * 3.0 * a ** 3 / 8.0, "a"),
                                 (listed[1], mult * sigma * c ** 3 / 2.0, "c")):
            t.check(abs(float(text) - want) <= 0.5 * ulp(text) + 0.02 * want,
                    f"{case}: sigma of {name} {text}, from the derivative of the profile {want}")


def one_file(dalverin, work, t):
    """The pattern given twice, both patterns naming one data file: each
    reads the whole file, and the job refines as the one whose patterns read
    two copies of it (the same summary but for the file names, the same PCR
    file written back)."""
    got = {}
    for name in ("copies", "one file"):
        folder = os.path.join(work, name.replace(" ", "_"))
        os.makedirs(folder)
        if not run(dalverin, folder, t, f"two patterns, {name}", START, EXAMPLE_CODES, 2, 3, one_file=name == "one file"):
            return
        pcr = open(os.path.join(folder, "sic_zn.pcr")).read()
        got[name] = (summary(folder), re.sub(r"^sic_zn\d\.dat$", "", pcr, flags=re.M))
    (copies, pcr_copies), (one, pcr_one) = got["copies"], got["one file"]
    t.check(len(copies[0]) >= 24 and copies == one, f"summaries: copies {copies}, one file {one}")
    t.check(pcr_copies == pcr_one, "the PCR files written back differ")


# The pattern as neutrons would give it with no Lorentz factor (Job 1, Ilo
# -1), no displacements and Gaussian peaks.  The intensity of a reflection
# then does not move with the cell, whose derivative follows the peak
# positions only, and chi2 is smooth along a line of cells: the Lorentzian
# tails of the example job end where each reflection's reach ends, so that
# chi2 jumps where a point leaves a reach.  (The X-ray example job, whose
# Lorentz-polarisation, form and displacement factors move with the cell
# within a cycle too, stops a tenth to a quarter of a standard deviation
# from the minimum along its line, the same for every multiplier.)  Its
# counts are drawn, with a fixed seed, from its calculated pattern at the
# refined values, the scales raised to peaks of about a thousand counts.
NEUTRONS = dict(job=1, ilo=-1)
NEUTRON_VALUES = dict(REFINED, sic_b=0.0, zn_b=0.0, sic_scale=11.0, zn_scale=39.0, sic_shape=0.0, zn_shape=0.0)


def neutron_data(dalverin, work, t):
    """The data file of the neutron pattern, written in work; None when the
    calculation failed."""
    calc = os.path.join(work, "calculation")
    os.makedirs(calc)
    if not run(dalverin, calc, t, "neutron pattern", NEUTRON_VALUES, {}, ncy=0, **NEUTRONS):
        return None
    got = calculated(calc)
    t.check(got is not None, "neutron pattern: the profile file")
    if got is None:
        return None
    yc = got[0]
    counts = np.random.default_rng(127).poisson(yc)
    path = os.path.join(work, "neutrons.dat")
    with open(path, "w") as fh:
        fh.write("! SiC and Zn, neutrons drawn from the calculated pattern\n  20.0000  0.0200  100.0000\n")
        for k in range(0, len(counts), 10):
            fh.write("".join(f"{n:8d}" for n in counts[k:k + 10]) + "\n")
    return path


def constraint_minimum(dalverin, work, t):
    """a, b and c of Zn on one parameter, c with multiplier 0.5, 1 or 2,
    nothing else refined, started off the minimum: the refinement stops at
    the minimum of chi2 along its line (the parabola through the chi2 of
    calculation runs at the refined point and two listed standard deviations
    either side), within 3 % of a standard deviation."""
    data = neutron_data(dalverin, work, t)
    if data is None:
        return
    a_true, c_true = metric(REFINED["zn_a"], REFINED["zn_c"])
    for code, mult in (("10.50", 0.5), ("11.00", 1.0), ("12.00", 2.0)):
        case = f"neutrons, a, b and c of Zn on one parameter, c with multiplier {mult}"
        folder = os.path.join(work, code)
        os.makedirs(folder)
        # Started 0.002 below the a of the pattern on the line through its
        # cell, so that chi2 does not climb steeply across the line (the cell
        # is read and kept in single precision, which puts the points of the
        # calculations off the line by a few hundredths of a deviation).
        step = metric(REFINED["zn_a"] - 0.002, 1.0)[0] - a_true
        a_start, c_start = a_true + step, c_true + mult * step
        start = dict(NEUTRON_VALUES, zn_a=math.sqrt(4.0 / (3.0 * a_start)), zn_c=1.0 / math.sqrt(c_start))
        if not run(dalverin, folder, t, case, start, dict(zn_a="11.00", zn_c=code), data=data, **NEUTRONS):
            continue
        found, npc = summary(folder)
        c = rewritten_cell(folder)[1]
        # The point on the line (A = A0 + x, C = C0 + mult x) from the
        # rewritten c, whose six decimals fix it to 0.2 % of a standard
        # deviation; the listed standard deviation of c as a step of x.
        x = (metric(1.0, c)[1] - c_start) / mult
        sigma = 2.0 / c ** 3 * float(found[(2, 1, "Cell parameters", 3)][1]) / mult
        steps = (-2, 0, 2)
        chi2 = []
        for k in steps:
            point = os.path.join(folder, f"at{k}")
            os.makedirs(point)
            s = x + k * sigma
            values = dict(start, zn_a=math.sqrt(4.0 / (3.0 * (a_start + s))),
                          zn_c=1.0 / math.sqrt(c_start + mult * s))
            if not run(dalverin, point, t, f"{case}, calculated at {k} sigma", values, {}, ncy=0, data=data,
                       **NEUTRONS):
                return
            got = calculated(point)
            if got is None:
                t.check(False, f"{case}: the profile file at {k} sigma")
                return
            yc, counts = got
            chi2.append(((counts - yc) ** 2 / np.maximum(counts, 1.0)).sum())
        curve = np.polyfit(steps, chi2, 2)
        at = -curve[1] / (2.0 * curve[0])
        t.check(curve[0] > 0.0 and abs(at) <= 0.03,
                f"{case}: the minimum of chi2 along the line lies {at:.4f} standard deviations from where the "
                f"refinement stopped ({chi2})")


def rewritten_profile(work, phase):
    """The values of the line of U, V, W, X and Y of a phase (1 or 2) in
    the PCR file the run wrote back, with the codes of that line."""
    lines = open(os.path.join(work, "sic_zn.pcr")).read().split("\n")
    rows = [i for i, line in enumerate(lines) if line.startswith("!       U ")]
    at = rows[phase - 1]
    return [float(v) for v in lines[at + 1].split()], [float(v) for v in lines[at + 2].split()]


def range_correction(dalverin, work, t):
    """Y of Zn (profile function 7) refined alone from 0 with its Gaussian
    width W raised to 4.5, so that the pattern asks for next to no
    Lorentzian width: the cycles put Y back to 0.0001 and halve its multiplier
    whenever a shift takes it below 0, and each halving halves its next
    shifts, so that after five halvings Y stays inside its range and the job
    converges near Y = 0.0003 (halving the multiplier alone left the shifts
    as they were: Y went below 0 every other cycle, ten times in 30 cycles,
    the job did not converge and wrote the code back with a multiplier of
    0.001).  The standard
    deviation listed is that of the derivative of the calculated profile
    with respect to Y (forward difference of calculation runs at and above
    the refined Y) and the goodness of fit, within 3 %, whatever the
    multiplier has become."""
    values = dict(REFINED, sic_npr=7, zn_npr=7, zn_w=4.5, zn_y=0.0)
    if not run(dalverin, work, t, "Y of Zn put back", values, dict(zn_y="11.00")):
        return
    out = open(os.path.join(work, "sic_zn.out")).read()
    halvings = out.count(" WARNING, parameter Y < 0, fixed to 0.0001: Multiplier divided by 2")
    t.check(2 <= halvings <= 8 and "Convergence reached" in out,
            f"Y of Zn put back: {halvings} halvings, converged: {'Convergence reached' in out}")
    found, npc = summary(work)
    listed = found[(2, 1, "X and y parameters", 2)][1]
    profile, codes = rewritten_profile(work, 2)
    y = profile[4]
    t.check(abs(abs(codes[4]) - 10.0 - 0.5 ** halvings) < 0.006,
            f"Y of Zn: code written back {codes[4]} after {halvings} halvings")
    # The derivative by a forward difference from the refined Y (a smaller Y
    # has a negative width), over a step of 0.002 that moves the profile by
    # much more than its printed digits.
    step = 0.002
    profiles = []
    for k, s in enumerate((0.0, step)):
        point = os.path.join(work, f"at{k}")
        os.makedirs(point)
        if not run(dalverin, point, t, f"Y of Zn calculated at {y + s}", dict(values, zn_y=y + s), {}, ncy=0):
            return
        profiles.append(calculated(point))
    if None in profiles:
        t.check(False, "Y of Zn: profile files of the calculations")
        return
    sigma = profile_sigma([profiles[0], profiles[0], profiles[1]], step / 2.0, npc)
    # So close to a zero Lorentzian width the derivative the refinement uses
    # is 1.5 % below the difference (it agrees to 0.1 % from Y = 0.001 on).
    t.check(abs(float(listed) - sigma) <= 0.5 * ulp(listed) + 0.03 * sigma,
            f"Y of Zn {y} after {halvings} halvings: sigma {listed}, from the derivative of the profile {sigma}")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    return console_cases("oracle_code_multipliers", folder, [
        ("example_job", example_job),
        ("constraint", constraint),
        ("one_file", one_file),
        ("constraint_minimum", constraint_minimum),
        ("range_correction", range_correction),
    ])


if __name__ == "__main__":
    sys.exit(main())
