"""Single-crystal jobs run by the console program dalverin, against cctbx.

The structure: P 21/c with Fe and two O in general positions, neutrons with
the program's own bound coherent scattering lengths (Fe 0.945, O 0.5803,
in 1E-12 cm), isotropic B.  cctbx computes F^2 of every reflection up to
d = 1.25 A.

- Simulation (Cry 4, with an orientation matrix UB): the program generates
  the reflections of the range and writes the simulated intensity file
  "<job>.int"; it lists exactly cctbx's unique reflections, every Gcalc
  equals Scale x cctbx's F^2 (relative 2E-5, beside an absolute floor) and
  every q equals 1 - u3^2/|u|^2 with u = UB h.
- Refinement (Cry 1, Irf 4): an ".int" of scale x F^2 with sigma 2 % (at
  least 0.05) and Gaussian noise of that sigma (fixed seed); from perturbed
  scale, positions and B the program refines for a few cycles; the summary
  shows the block of integrated-intensity factors, Chi2(Intens) lies
  between 0.8 and 1.2, and every refined value lies within 3 of its
  standard deviations of the true value (at least the printed last digit).
- Phase kinds that calculate no intensity (profile matching Jbt 2, -2, 3,
  -3, and kinds without a structure-factor routine such as -4, 7, 16) given
  the refinement's file: the run stops before the first cycle naming the
  phase, its kind and the pattern (they were fitted against 0, or for
  profile matching not at all, and ended normally).

The program is found in the build folder named by DALVERIN (else the
parent of the probe folder)."""
import math
import os
import random
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import console_cases, run_console_job  # noqa: E402

from cctbx import crystal, miller, xray  # noqa: E402
from cctbx.array_family import flex  # noqa: E402
from cctbx.eltbx import xray_scattering  # noqa: E402

CELL = (5.5, 7.0, 8.0, 90.0, 105.0, 90.0)
GROUP = "P 1 21/c 1"
LENGTHS = {"Fe": 0.945, "O": 0.5803}
# label, type, x, y, z, B
TRUE = [("Fe1", "FE", 0.12, 0.23, 0.34, 0.40), ("O1", "O", 0.30, 0.05, 0.20, 0.60),
        ("O2", "O", 0.62, 0.41, 0.15, 0.70)]
# Started below the true values: the cycles halve every negative shift
# whose parameter has not yet moved the other way (damping of oscillating
# shifts), which would only slow the convergence down.
START = [("Fe1", "FE", 0.115, 0.225, 0.335, 0.20), ("O1", "O", 0.295, 0.045, 0.195, 0.40),
         ("O2", "O", 0.615, 0.405, 0.145, 0.50)]
SCALE = 10.0
# The orientation matrix of the simulation (rows as in the PCR file).
UB = ((0.131234, -0.021357, 0.034561), (0.012345, 0.142113, -0.027531), (-0.041379, 0.018765, 0.119873))
D_MIN = 1.25
# The range of the simulation at wavelength 1: up to d = 1.2499 A.
TWO_THETA_MAX = 2.0 * math.degrees(math.asin(1.0 / (2.0 * 1.2499)))


def structure():
    """cctbx's symmetry and structure of TRUE with the program's lengths."""
    sym = crystal.symmetry(unit_cell=CELL, space_group_symbol=GROUP)
    scatterers = flex.xray_scatterer([
        xray.scatterer(label=lab, site=(x, y, z), u=b / (8.0 * math.pi ** 2), scattering_type=t.capitalize())
        for lab, t, x, y, z, b in TRUE])
    xs = xray.structure(crystal_symmetry=sym, scatterers=scatterers)
    xs.scattering_type_registry(custom_dict={k: xray_scattering.gaussian(v) for k, v in LENGTHS.items()})
    return sym, xs


def f_squared():
    """(h, k, l) -> F^2 of the unique reflections, in cctbx's order."""
    sym, xs = structure()
    indices = miller.build_set(sym, anomalous_flag=False, d_min=D_MIN)
    f = indices.structure_factors_from_scatterers(xs, algorithm="direct").f_calc()
    return [(tuple(h), abs(v) ** 2) for h, v in zip(f.indices(), f.data())]


def int_file(rows):
    lines = ["Generated P 21/c", "(3i4,2f13.4,i3,4f8.4)", "  1.0000       0       0"]
    for (h, k, l), value, sigma in rows:
        lines.append(f"{h:4d}{k:4d}{l:4d}{value:13.4f}{sigma:13.4f}  1  0.0000  0.0000  0.0000  0.0000")
    return "\n".join(lines) + "\n"


def pcr(cry, atoms, scale, refine, group=GROUP, extinction="  0.0 0.0 0.0 0.0 0.0 0.0 0.0  0"):
    """A single-pattern PCR file of the phase; refine: codes for the scale,
    the three coordinates and B of each atom; group and the extinction line
    (Ext1 to Ext7 and the model) of the phase."""
    n = 1 + 4 * len(atoms) if refine else 0
    code = (lambda k: f"{10.0 * k + 1.0:.2f}") if refine else (lambda k: "0.00")
    head = [f"Single crystal {group}",
            "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut",
            f"   1   0   1   0   0   0   0   0   0   0   0   0   0   0   {cry}   0   0   0   0",
            "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana",
            "   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0",
            "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0",
            f"  10 0.01 1.00 1.00 1.00 1.00     1.0000   0.000  {TWO_THETA_MAX:8.4f}   0.000   0.000",
            "!", f"{n:7d}    !Number of refined parameters"]
    lines = head + ["!" + "-" * 79, "Test structure", "!",
                    "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More",
                    f"{len(atoms):4d}   0   0 0.0 0.0 1.0   0   4   0   0   0         0.000   0   0   0", "!",
                    group, "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes"]
    for i, (lab, typ, x, y, z, b) in enumerate(atoms):
        lines.append(f"{lab:<6s} {typ:<4s}  {x:8.5f} {y:8.5f} {z:8.5f} {b:8.5f}  1.00000   0   0   0    0")
        lines.append("                 " + " ".join(code(2 + 4 * i + j) for j in range(4)) + "     0.00")
    lines += ["!-------> Profile Parameters for Pattern #  1", "! Scale Factors",
              f"  {scale:.5f}   0.0 0.0 0.0 0.0 0.0  1", f"  {code(1)}  0.0 0.0 0.0 0.0 0.0",
              "! Extinction Parameters", extinction, "  0.0 0.0 0.0 0.0 0.0 0.0 0.0",
              "!     a          b         c        alpha      beta       gamma",
              "  " + " ".join(f"{v:.4f}" for v in CELL), "  0.0 0.0 0.0 0.0 0.0 0.0",
              "!  x-Lambda/2", "  0.0 0.0 0.0 0.0 0.0", "  0.0 0.0 0.0 0.0 0.0"]
    if cry == 4:
        lines += ["!  Lambda  Ityp  Ipow  Polarp  Polarm  UB", "  1.0000   0   0   0.0   0.0   1", "! UB_matrix"]
        lines += ["  " + " ".join(f"{v:.6f}" for v in row) for row in UB]
    lines += ["!  2Th1/TOF1    2Th2/TOF2  Pattern to plot", "   0.000  180.000  1", ""]
    return "\n".join(lines)


def simulation(dalverin, work, t, f2):
    with open(os.path.join(work, "obs.int"), "w") as fh:
        fh.write(int_file([(h, 1.0, 1.0) for h, _ in f2]))
    with open(os.path.join(work, "sim.pcr"), "w") as fh:
        fh.write(pcr(4, TRUE, SCALE, False))
    ok, why = run_console_job(dalverin, work, "sim", "obs.int")
    t.check(ok, f"simulation: {why}")
    path = os.path.join(work, "sim.int")
    t.check(os.path.exists(path), "simulation: sim.int not written")
    if not ok or not os.path.exists(path):
        return
    lines = open(path).read().split("\n")
    t.check(lines[1].strip() == "(3i4,2f13.4,i3,4f8.4)", f"simulation: format line {lines[1]!r}")
    # The orientation matrix of the data-set line follows the wavelength line.
    t.check(lines[2].rstrip().endswith("UB_mat"), f"simulation: no orientation matrix {lines[2]!r}")
    for i in range(3):
        row = [float(v) for v in lines[4 + i].split()]
        t.check(all(abs(row[j] - UB[i][j]) < 6e-5 for j in range(3)), f"simulation: UB row {i + 1} {row}")
    got, q = {}, {}
    for line in lines[7:]:
        if line.strip() and not line.startswith("!"):
            h = (int(line[0:4]), int(line[4:8]), int(line[8:12]))
            got[h] = float(line[12:25])
            q[h] = float(line[49:57])
    want = dict(f2)
    # q = 1 - u3^2 / |u|^2 with u = UB h.
    for h, value in q.items():
        u = [sum(UB[i][j] * h[j] for j in range(3)) for i in range(3)]
        expected = 1.0 - u[2] ** 2 / sum(c * c for c in u)
        t.check(abs(value - expected) < 6e-5, f"simulation: {h} q {value}, expected {expected}")
    t.check(set(got) == set(want), f"simulation: {len(got)} reflections written, {len(want)} in the list")
    worst = 0.0
    for h, value in got.items():
        if h in want:
            expected = SCALE * want[h]
            ok = abs(value - expected) <= 2e-5 * expected + 6e-5
            worst = max(worst, abs(value - expected) / max(expected, 1e-3))
            t.check(ok, f"simulation: {h} Gcalc {value}, cctbx {expected}")
    print(f"simulation: {len(got)} reflections, largest relative difference {worst:.2e}")


def summary_values(text):
    """Atoms (x, y, z, B with sigmas) and the scale from the summary."""
    atoms = {}
    for m in re.finditer(r"^ (\S+)\s+" + r"\s+".join([r"(-?\d+\.\d+)\(\s*(\d+)\)"] * 4), text, re.M):
        values = []
        for k in range(4):
            v, s = m.group(2 + 2 * k), m.group(3 + 2 * k)
            values.append((float(v), int(s) * 10.0 ** -len(v.split(".")[1])))
        atoms[m.group(1)] = values
    sc = re.search(r"=> Scale factors \( 1: 6\):\s*\n\s+(\S+)\s+(\S+)", text)
    scale = (float(sc.group(1)), float(sc.group(2))) if sc else None
    chi2 = re.search(r"=>    Chi2\(Intens\):\s+(\S+)", text)
    return atoms, scale, float(chi2.group(1)) if chi2 else None


def refinement(dalverin, work, t, f2):
    rng = random.Random(20240611)
    rows = []
    for h, v in f2:
        i = SCALE * v
        sigma = max(0.02 * i, 0.05)
        rows.append((h, i + rng.gauss(0.0, sigma), sigma))
    with open(os.path.join(work, "sx.int"), "w") as fh:
        fh.write(int_file(rows))
    with open(os.path.join(work, "sx.pcr"), "w") as fh:
        fh.write(pcr(1, START, 0.9 * SCALE, True))
    ok, why = run_console_job(dalverin, work, "sx", "sx.int")
    t.check(ok, f"refinement: {why}")
    if not ok:
        return
    text = open(os.path.join(work, "sx.sum")).read()
    t.check("R-Factors and Chi2 for Integrated Intensity Pattern #  1" in text, "refinement: no factor block in .sum")
    atoms, scale, chi2 = summary_values(text)
    t.check(chi2 is not None and 0.8 <= chi2 <= 1.2, f"refinement: Chi2(Intens) {chi2}")
    t.check(scale is not None and abs(scale[0] - SCALE) <= 3.0 * scale[1], f"refinement: scale {scale}")
    for lab, _, x, y, z, b in TRUE:
        got = atoms.get(lab)
        t.check(got is not None, f"refinement: {lab} not in the summary")
        if got is None:
            continue
        for name, want, (v, s) in zip("xyzB", (x, y, z, b), got):
            floor = 10.0 ** -len(f"{v}".split(".")[1]) if s == 0 else 0.0
            t.check(abs(v - want) <= 3.0 * max(s, floor), f"refinement: {lab} {name} {v}({s}) against {want}")
    print(f"refinement: Chi2(Intens) {chi2}, scale {scale}, atoms {atoms}")


def kind_pcr(cry, jbt):
    """The PCR file of the job without atoms, its phase of kind jbt."""
    text = pcr(cry, [], SCALE, False)
    line = "   0   0   0 0.0 0.0 1.0   0   4"
    assert line in text
    return text.replace(line, f"   0   0   0 0.0 0.0 1.0 {jbt:3d}   4", 1)


def kinds_refused(dalverin, work, t, kinds, pcr_text, data):
    """Each kind of phase is refused at the start, naming phase and pattern."""
    for jbt in kinds:
        with open(os.path.join(work, "kind.pcr"), "w") as fh:
            fh.write(pcr_text(jbt))
        out = subprocess.run([dalverin, "kind", data], input="", capture_output=True, text=True, cwd=work,
                             timeout=120)
        said = f" => Phase  1 (Jbt ={jbt:4d}) calculates no intensities for pattern  1 of integrated intensities"
        t.check(out.returncode != 0 and " => END" not in out.stdout and "CYCLE" not in out.stdout
                and said in out.stdout and " Illegal JBT for integrated intensities" in out.stdout,
                f"Jbt {jbt}: status {out.returncode}, {out.stdout[-800:]}")


def kinds(dalverin, work, t, f2):
    with open(os.path.join(work, "sx.int"), "w") as fh:
        fh.write(int_file([(h, SCALE * v, max(0.02 * SCALE * v, 0.05)) for h, v in f2]))
    kinds_refused(dalverin, work, t, (2, -2, 3, -3, 7, 16), lambda jbt: kind_pcr(1, jbt), "sx.int")


def main():
    f2 = f_squared()
    return console_cases("oracle_sxtal_job", sys.argv[1],
                         [("sim", lambda d, w, t: simulation(d, w, t, f2)),
                          ("refine", lambda d, w, t: refinement(d, w, t, f2)),
                          ("kinds", lambda d, w, t: kinds(d, w, t, f2))])


if __name__ == "__main__":
    sys.exit(main())
