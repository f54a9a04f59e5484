#!/usr/bin/python3
"""Resident memory of the console program on one job, with the default
limits and with raised limits in dalverin.dim beside the job.

The job: a P 1 phase of 144 atoms (x, y, z refined), Cu K-alpha1, 2theta
10 to 60 degrees in steps of 0.005 (10001 points), with zero, six
background coefficients, scale and W refined: 441 parameters.  The
observed counts are a smooth made-up pattern; the job runs three cycles.

    /usr/bin/python3 bench/resident_memory.py path/to/dalverin [cycles]

Prints the largest resident set (kB, from the kernel's accounting of the
child) of each run and the ratio of the raised to the default figure
(aim: at most 1.3).  Run it on a Release build.
"""
import math
import os
import random
import resource
import subprocess
import sys
import tempfile

RAISED = "MaxPOINT = 700000\nMaxPARAM = 2000\nMaxOVERL = 20000\n"


def write_job(folder, cycles):
    rnd = random.Random(136)
    atoms = []
    code = 100
    for i in range(144):
        typ = "C" if i % 3 else "O"
        xyz = [rnd.random() for _ in range(3)]
        codes = []
        for _ in range(3):
            codes.append(f"{code + 1:.2f}")
            code += 10
        atoms.append((f"{typ}{i + 1}", typ, xyz, codes))
    n_refined = 1 + 6 + 1 + 1 + 3 * len(atoms)
    lines = [
        "COMM P1 144 atoms, 10001 points, 441 parameters",
        "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut",
        "   0   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0",
        "!",
        "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana",
        "   0   0   1   0   1   0   0   0   0   3   0   0   0   0   0   0   0",
        "!",
        "! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR",
        " 1.540560 1.540560  0.00000   40.000  8.0000  0.0000  0.0000    0.00    0.0000  0.0000",
        "!",
        "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0",
        f" {cycles:3d}  0.01  0.50  0.50  0.50  0.50     10.0000   0.005000    60.0000   0.000   0.000",
        "!",
        "!",
        f"     {n_refined:3d}    !Number of refined parameters",
        "!",
        "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE",
        "  0.01000   11.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0",
        "!   Background coefficients/codes",
        "      50.000       1.000       0.000       0.000       0.000       0.000",
        "       21.00       31.00       41.00       51.00       61.00       71.00",
        "!-------------------------------------------------------------------------------",
        "P1 many atoms",
        "!",
        "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More",
        f" {len(atoms):3d}   0   0 0.0 0.0 1.0   0   0   0   0   0          0.000   0   5   0",
        "!",
        "!",
        "P 1                      <--Space group symbol",
        "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes",
    ]
    for name, typ, xyz, codes in atoms:
        lines.append(f"{name:6s} {typ:6s} {xyz[0]:8.5f} {xyz[1]:8.5f} {xyz[2]:8.5f}  0.50000   1.00000   0   0   0    0")
        lines.append(f"              {codes[0]:>8s} {codes[1]:>8s} {codes[2]:>8s}     0.00      0.00")
    lines += [
        "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model",
        " 0.10000E-02   0.50000   0.00000   0.00000   0.00000   0.00000       0",
        "    81.00000     0.000     0.000     0.000     0.000     0.000",
        "!       U         V          W           X          Y        GauSiz   LorSiz Size-Model",
        "   0.004000  -0.002000   0.005000   0.000000   0.000000   0.000000   0.000000    0",
        "      0.000      0.000     91.000      0.000      0.000      0.000      0.000",
        "!     a          b         c        alpha      beta       gamma      #Cell Info",
        "  14.000000  15.000000  16.000000  90.000000  90.000000  90.000000",
        "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000",
        "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4",
        "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000",
        "     0.00     0.00     0.00     0.00     0.00     0.00",
        "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot",
        "      10.000      60.000       1",
    ]
    with open(os.path.join(folder, "memory.pcr"), "w") as f:
        f.write("\n".join(lines) + "\n")
    counts = []
    for i in range(10001):
        t = 10.0 + 0.005 * i
        y = 60.0 + 20.0 * math.exp(-t / 30.0)
        for k in range(1, 40):
            y += 200.0 * math.exp(-((t - 11.0 - 1.27 * k) / 0.08) ** 2)
        counts.append(f"{round(y):8d}")
    with open(os.path.join(folder, "memory.dat"), "w") as f:
        f.write("! made-up counts\n  10.0000  0.0050  60.0000\n")
        for i in range(0, len(counts), 10):
            f.write("".join(counts[i:i + 10]) + "\n")


def resident_kb(program, folder):
    # The largest resident set of the children waited for: the program alone.
    subprocess.run([program, "memory"], cwd=folder, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    return resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss


def one_run(program, cycles, raised):
    # A fresh process each, so that the kernel's figure is this run's alone.
    with tempfile.TemporaryDirectory(prefix="dalverin_memory_") as folder:
        write_job(folder, cycles)
        if raised:
            with open(os.path.join(folder, "dalverin.dim"), "w") as f:
                f.write(RAISED)
        out = subprocess.run([sys.executable, __file__, "--child", program, folder],
                             capture_output=True, text=True, check=True)
        if os.environ.get("DALVERIN_BENCH_KEEP"):
            keep = folder + ("_raised" if raised else "_default")
            subprocess.run(["cp", "-r", folder, keep], check=True)
            print("job files kept in", keep)
        return int(out.stdout.split()[0])


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "--child":
        print(resident_kb(sys.argv[2], sys.argv[3]))
        return
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = os.path.abspath(sys.argv[1])
    cycles = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    default = one_run(program, cycles, False)
    raised = one_run(program, cycles, True)
    print(f"default limits: {default:8d} kB")
    print(f"raised limits:  {raised:8d} kB  (MaxPOINT 700000, MaxPARAM 2000, MaxOVERL 20000)")
    print(f"raised/default: {raised / default:8.3f}  (aim <= 1.3)")


if __name__ == "__main__":
    main()
