"""Cylinder absorption (Iabscor 4) in a job of two time-of-flight banks, at
40 and 145 degrees, calculated by the console program (Job -3, nickel).

1. Each bank of the job of two, in either order, gives the calculated
   pattern of a job of that bank alone, point for point.
2. The ratio of each bank's net calculated pattern (without its flat
   background) to that of the same job without absorption, at the maxima of (111) and
   (200), is the exact transmission of a cylinder at the bank's angle and
   muR = mu lambda of the reflection (lambda = 2 d sin theta of the bank),
   integrated over its cross-section with scipy: mu 0.8 gives muR 0.96 and
   1.11 at 40 degrees, 2.69 and 3.10 at 145 degrees (both sides of the
   cubic's limit at 3).

Usage: oracle_tof_bank_absorption.py <folder of the probes>
"""
import math
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "engine", "profile"))
from oracle_util import Tally, console_program_checked, run_console_job  # noqa: E402
from oracle_intensity_corrections import exact_cylinder  # noqa: E402

MU = 0.8  # TOF_Abs1: muR per angstrom of wavelength
CELL = 3.524
# Dtt1 of each bank for one flight path: proportional to sin theta.
DTT1 = {40.0: 6201.5 * math.sin(math.radians(20.0)) / math.sin(math.radians(72.5)), 145.0: 6201.5}
ZERO, DTT2 = -3.1, -1.25
TOF_MIN, STEP, TOF_MAX = 2000.0, 3.0, 18000.0
BACKGROUND = 80.0  # the flat background of every bank (its first coefficient only)
DIM = "MaxPOINT = 20000 ! p\nMaxREFLX = 4000 ! r\nMaxPARAM = 60 ! n\nMaxOVERL = 100 ! o\n"


def pcr(banks, mu):
    """A calculation of nickel in one pattern per bank angle, every bank of
    the same cylinder (TOF_Abs1 mu)."""
    n = len(banks)

    def each(line):
        return [line] * n

    lines = ["Nickel in time-of-flight banks", f"NPATT {n}" + " 1" * n, "W_PAT" + " 1.0" * n,
             "!Nph Dum Ias Nre Cry Opt Aut", "   1   0   0   0   0   0   0",
             "!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int"]
    lines += each("  -3   9   0   0   0   0   0   0   0   0   1   0   0   0")
    lines += ["!File names of data(patterns) files"] + [f"bank{p}.dat" for p in range(1, n + 1)]
    lines += ["!Mat Pcr NLI Rpa Sym Sho", "   0   0   0   0   0   0",
              "!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana"]
    lines += each("   0   0   1   0   0   0   3  10   0   0   0")
    for p in range(1, n + 1):
        lines += [f"!  Bkpos        Wdt    Iabscor for Pattern#  {p}", "  8000.0   5.0000   4"]
    lines += ["!NCY  Eps  R_at  R_an  R_pr  R_gl", "  1 0.10 1.00 1.00 1.00 1.00",
              "!   Tof-min      <Step>       Tof-max    PSD    Sent0"]
    lines += each(f"  {TOF_MIN:.4f}   {STEP:.6f}  {TOF_MAX:.4f}   0.000   0.000")
    lines += ["!", "      0    !Number of refined parameters"]
    for p, bank in enumerate(banks, 1):
        lines += [f"!  Zero    Code    Dtt1    Code    Dtt2    Code  2ThetaBank  Code MORE ->Patt# {p}",
                  f"  {ZERO} 0.0 {DTT1[bank]:.4f} 0.0 {DTT2} 0.0 {bank} 0.0 0",
                  f"!   Background coefficients/codes  for Pattern#  {p}", f"  {BACKGROUND} 0 0 0 0 0", "  0 0 0 0 0 0"]
    lines += ["!" + "-" * 79, "Nickel", "!", "!Nat Dis Ang Jbt Isy Str Furth       ATZ    Nvk More",
              "   1   0   0   0   0   0   0       0.000    0   0",
              "!Contributions (0/1) of this phase to the patterns", " " + " 1" * n]
    for p in range(1, n + 1):
        lines += [f"!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  {p}", "   0   9   0   0   0",
                  f"!     Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  {p}",
                  "  0.000  0.000  1.000  1.000  0.000  0.000  0.000"]
    lines += ["F m -3 m                 <--Space group symbol",
              "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes",
              "Ni     NI      0.00000  0.00000  0.00000  0.30000  0.02083   0   0   0    0",
              "                  0.00     0.00     0.00     0.00      0.00"]
    for p in range(1, n + 1):
        lines += [f"!-------> Profile Parameters for Pattern #  {p}",
                  "!  Scale        Extinc      Bov      Str1      Str2      Str3   Strain-Model",
                  "  20.0 0.0 0.0 0.0 0.0 0.0 0", "  0.0 0.0 0.0 0.0 0.0 0.0",
                  "!  Sigma-2     Sigma-1     Sigma-0     Sigma-Q     Iso-GStrain Iso-GSize   Ani-LSize    Size-Model",
                  "  12.5 100.0 0.5 0.0 0.0 0.0 0.0 0", "  0.0 0.0 0.0 0.0 0.0 0.0 0.0",
                  "!  Gamma-2     Gamma-1     Gamma-0     LStr     LSiz", "  0.0 2.5 0.0 0.0 0.0",
                  "  0.0 0.0 0.0 0.0 0.0",
                  "!     a          b         c        alpha      beta       gamma      #Cell Info",
                  f"  {CELL} {CELL} {CELL} 90.0 90.0 90.0", "  0.0 0.0 0.0 0.0 0.0 0.0",
                  "!  Pref1    Pref2     alph0      beta0      alpha1     beta1",
                  "  0.0 0.0 0.1 0.02 0.3 0.004", "  0.0 0.0 0.0 0.0 0.0 0.0",
                  "!  Absorption correction parameters", f"  {mu} 0.0 0.0 0.0"]
    lines += ["!  2Th1/TOF1    2Th2/TOF2  Pattern to plot", "   3000.000  15000.000  1", ""]
    return "\n".join(lines)


def run(program, tally, work, name, banks, mu):
    """Runs the job; the (tof, calculated) text pairs of each bank's points,
    None for a job that failed."""
    folder = os.path.join(work, name)
    os.mkdir(folder)
    points = int(round((TOF_MAX - TOF_MIN) / STEP)) + 1
    data = "XYDATA\n" + "".join("%14.5f %12.2f %10.3f\n" % (TOF_MIN + i * STEP, 100.0, 10.0)
                                for i in range(points))
    files = [("job.pcr", pcr(banks, mu)), ("dalverin.dim", DIM)]
    files += [(f"bank{p}.dat", data) for p in range(1, len(banks) + 1)]
    for file_name, content in files:
        with open(os.path.join(folder, file_name), "w") as f:
            f.write(content)
    ok, said = run_console_job(program, folder, "job")
    tally.check(ok, f"{name}: {said}")
    if not ok:
        return None
    out = []
    for p in range(1, len(banks) + 1):
        prf = os.path.join(folder, "job.prf" if len(banks) == 1 else f"job_{p}.prf")
        rows = []
        with open(prf) as f:
            for line in f:
                w = [x.strip() for x in line.split("\t")]
                try:
                    float(w[0]), float(w[2])
                except (ValueError, IndexError):
                    continue
                rows.append((w[0], w[2]))
        tally.check(len(rows) == points, f"{name}, bank {p}: {len(rows)} points")
        out.append(rows)
    return out


def main():
    tally = Tally("time-of-flight banks, cylinder absorption")
    program = console_program_checked(tally, sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="tof_banks_%d_" % os.getpid()) as work:
        alone = {bank: run(program, tally, work, "alone_%d" % bank, [bank], MU) for bank in DTT1}
        alone = {bank: rows and rows[0] for bank, rows in alone.items()}
        for banks in ((40.0, 145.0), (145.0, 40.0)):
            name = "banks_%d_%d" % banks
            job = run(program, tally, work, name, list(banks), MU)
            if job is None or None in alone.values():
                continue
            for bank, rows in zip(banks, job):
                differ = [(a, b) for a, b in zip(rows, alone[bank]) if a != b]
                tally.check(not differ, f"{name}: the bank at {bank} differs from the job of that bank alone "
                                        f"at {len(differ)} points, first {differ[:1]}")
            if banks[0] != 40.0:
                continue
            free = run(program, tally, work, name + "_free", list(banks), 0.0)
            if free is None:
                continue
            for bank, rows, rows0 in zip(banks, job, free):
                th = math.radians(0.5 * bank)
                for hkl in ((1, 1, 1), (2, 0, 0)):
                    d = CELL / math.sqrt(sum(h * h for h in hkl))
                    t = ZERO + DTT1[bank] * d + DTT2 * d * d
                    window = [(float(c0) - BACKGROUND, float(c) - BACKGROUND)
                              for (x, c), (_, c0) in zip(rows, rows0) if abs(float(x) - t) < 150.0]
                    net0, net = max(window)
                    mur = MU * d * 2.0 * math.sin(th)
                    want = exact_cylinder(mur, bank)
                    print("bank at %g, %s: muR %.4f, transmission %.5f, exact %.5f"
                          % (bank, hkl, mur, net / net0, want))
                    tally.check(abs(net / net0 / want - 1.0) <= 5e-3,
                                f"bank at {bank}, {hkl} (muR {mur:.3f}): transmission {net / net0:.5f}, "
                                f"exact {want:.5f}")
    sys.exit(tally.finish())


if __name__ == "__main__":
    main()
