"""The console program dalverin solves a small structure by simulated
annealing from intensities that python3-cctbx computes: P -1, a 5.1, b 5.9,
c 7.3 A, angles 92, 97, 104; Ba fixed at the origin, Ti, O1 and O2 at
general positions, B 0.5; neutron |F|^2 by direct summation to d = 1.0 A,
written as an integrated-intensity file.  The job (Cry 3) searches the nine
coordinates of Ti, O1 and O2 in periodic boxes [0, 1] from a random start
(R-factor cost, scale refitted, the 35 lowest-angle reflections in the
search, at most 60 x 35 x 9 = 18900 cost evaluations) with each of three
fixed seeds.  Each run's ".so1" must give an R(F2) below 2 % over all
reflections, and every atom must lie within 0.01 of an equivalent
(inversion and lattice) of a true site of its element, the two O matched
as a set; cctbx's R(F2) of the positions found (scale refitted) must be
below 2 % as well.

Ba sits on the inversion centre: its occupancy is 1/2, its site
multiplicity over the general one, as the PCR file wants it.

The program is found in the build folder named by DALVERIN (else the
parent of the probe folder)."""
import itertools
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, console_program  # noqa: E402

from cctbx import crystal, miller, xray  # noqa: E402

CELL = (5.1, 5.9, 7.3, 92.0, 97.0, 104.0)
TRUE = [("Ba1", "BA", (0.0, 0.0, 0.0)), ("Ti1", "TI", (0.31, 0.62, 0.47)),
        ("O1", "O", (0.12, 0.28, 0.71)), ("O2", "O", (0.66, 0.14, 0.23))]
B_ISO, D_MIN = 0.5, 1.0
SEEDS = (55, 66, 99)


def structure(sites):
    cs = crystal.symmetry(unit_cell=CELL, space_group_symbol="P -1")
    xs = xray.structure(crystal_symmetry=cs)
    for (label, typ, _), site in zip(TRUE, sites):
        xs.add_scatterer(xray.scatterer(label=label, site=site, u=B_ISO / (8.0 * math.pi ** 2),
                                        scattering_type=typ.capitalize()))
    xs.scattering_type_registry(table="neutron")
    return cs, xs


def intensities(xs, ms):
    fc = ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().data()
    return [abs(complex(v)) ** 2 for v in fc]


def int_file(ms, obs):
    lines = ["Generated P -1", "(3i4,2f13.4,i3,4f8.4)", "  1.0000       0       0"]
    for (h, k, l), i in zip(ms.indices(), obs):
        lines.append(f"{h:4d}{k:4d}{l:4d}{i:13.4f}{0.01 * i + 0.1:13.4f}  1  0.0000  0.0000  0.0000  0.0000")
    return "\n".join(lines) + "\n"


def pcr(seed):
    p = ["P -1 annealing",
         "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut",
         "   1   0   1   0   0   0   0   0   0   0   0   0   0   9   3   0   0   0   0",
         "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana",
         "   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0",
         "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0",
         "   1 0.01 1.00 1.00 1.00 1.00     1.0000   0.000  120.0000   0.000   0.000",
         "!", "      9    !Number of refined parameters",
         "!" + "-" * 79, "Test structure", "!",
         "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More",
         "   4   0   0 0.0 0.0 1.0   0   4   0   0   0         0.000   0   0   0", "!",
         "P -1", "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes"]
    n = 0
    for label, typ, site in TRUE:
        fixed = label == "Ba1"
        x = site if fixed else (0.5, 0.5, 0.5)  # the search draws a random start
        p.append(f"{label:<6s} {typ:<4s}  {x[0]:8.5f} {x[1]:8.5f} {x[2]:8.5f} {B_ISO:8.5f}  "
                 f"{0.5 if fixed else 1.0:7.5f}   0   0   0    0")
        codes = ["0.00"] * 3 if fixed else [f"{10.0 * (n + j + 1) + 1.0:.2f}" for j in range(3)]
        n += 0 if fixed else 3
        p.append("                 " + " ".join(codes) + " 0.00     0.00")
    p += ["!-------> Profile Parameters for Pattern #  1", "! Scale Factors",
          "  1.00000   0.0 0.0 0.0 0.0 0.0  1", "  0.00  0.0 0.0 0.0 0.0 0.0",
          "! Extinction Parameters", "  0.0 0.0 0.0 0.0 0.0 0.0 0.0  0", "  0.0 0.0 0.0 0.0 0.0 0.0 0.0",
          "!     a          b         c        alpha      beta       gamma",
          "  " + " ".join(f"{v:.4f}" for v in CELL), "  0.0 0.0 0.0 0.0 0.0 0.0",
          "!  x-Lambda/2", "  0.0 0.0 0.0 0.0 0.0", "  0.0 0.0 0.0 0.0 0.0",
          "! Limits for selected parameters (+ steps & BoundCond for SA):"]
    names = [f"{c}_{a}" for a in ("Ti1", "O1", "O2") for c in "XYZ"]
    p += [f"{i + 1:4d}      0.0000      1.0000      0.2000   1  {names[i]}" for i in range(9)]
    p += ["!  T_ini    Anneal   Accept  NumTemps NumThCyc InitConf  Seed_Random",
          f"  5.00000   0.9000  0.00100       60        2        0 {seed:12d}",
          "! NCyclM   Nsolu Num_Ref Nscalef  NAlgor", "      35       3      35       1       0",
          "! ISwap     Var-Real/Imag", "       0       0",
          "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot", "   0.000  180.000  1", ""]
    return "\n".join(p)


def site_error(found, true):
    """Largest coordinate difference to the nearest equivalent of true under
    the inversion and the lattice."""
    return min(max(abs(((f - s * t) + 0.5) % 1.0 - 0.5) for f, t in zip(found, true))
               for s in (1.0, -1.0))


def solution(text):
    """R_Bragg and the atoms (label -> x, y, z) of a ".so1" block."""
    r = re.search(r"Current R_Bragg:\s+(\S+)", text)
    atoms = {}
    for m in re.finditer(r"^(\S+)\s+\S+\s+(-?\d+\.\d+)\s+(-?\d+\.\d+)\s+(-?\d+\.\d+)\s", text, re.M):
        atoms[m.group(1)] = tuple(float(m.group(k)) for k in (2, 3, 4))
    return (float(r.group(1)) if r else None), atoms


def main(folder):
    t = Tally("oracle_annealing")
    dalverin = console_program(folder)
    t.check(dalverin is not None, "dalverin not found")
    if dalverin is None:
        return t.finish()
    cs, xs = structure([s for _, _, s in TRUE])
    ms = miller.build_set(cs, anomalous_flag=False, d_min=D_MIN).sort(by_value="resolution", reverse=False)
    obs = intensities(xs, ms)
    work = tempfile.mkdtemp(prefix="dalverin_annealing_")
    try:
        runs = []
        for seed in SEEDS:
            d = os.path.join(work, str(seed))
            os.mkdir(d)
            with open(os.path.join(d, "sa.int"), "w") as fh:
                fh.write(int_file(ms, obs))
            with open(os.path.join(d, "sa.pcr"), "w") as fh:
                fh.write(pcr(seed))
            runs.append((seed, d, subprocess.Popen([dalverin, "sa", "sa.int"], cwd=d, stdin=subprocess.DEVNULL,
                                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)))
        for seed, d, p in runs:
            out, err = p.communicate(timeout=600)
            lines = out.rstrip("\n").split("\n")
            ok = p.returncode == 0 and lines[-1] == " => END" and os.path.exists(os.path.join(d, "sa.so1"))
            t.check(ok, f"seed {seed}: status {p.returncode}, {lines[-6:]} {err[-1500:]}")
            if not ok:
                continue
            r, atoms = solution(open(os.path.join(d, "sa.so1")).read())
            t.check(r is not None and r < 2.0, f"seed {seed}: R(F2) {r}")
            t.check(len(atoms) == 4, f"seed {seed}: atoms {atoms}")
            if len(atoms) != 4:
                continue
            t.check(atoms["Ba1"] == (0.0, 0.0, 0.0), f"seed {seed}: Ba at {atoms['Ba1']}")
            ti = site_error(atoms["Ti1"], TRUE[1][2])
            t.check(ti <= 0.01, f"seed {seed}: Ti {atoms['Ti1']} off by {ti:.4f}")
            o = min(max(site_error(atoms["O1"], a), site_error(atoms["O2"], b))
                    for a, b in itertools.permutations([TRUE[2][2], TRUE[3][2]]))
            t.check(o <= 0.01, f"seed {seed}: O {atoms['O1']} {atoms['O2']} off by {o:.4f}")
            _, xs2 = structure([atoms[label] for label, _, _ in TRUE])
            calc = intensities(xs2, ms)
            g = sum(obs) / sum(calc)
            rc = 100.0 * sum(abs(a - g * c) for a, c in zip(obs, calc)) / sum(obs)
            t.check(rc < 2.0, f"seed {seed}: cctbx R(F2) {rc:.3f}")
            print(f"seed {seed}: R(F2) {r} (cctbx {rc:.3f}), largest site error {max(ti, o):.4f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return t.finish()


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1])))
