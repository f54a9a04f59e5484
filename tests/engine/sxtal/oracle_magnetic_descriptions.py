"""One crystal, two descriptions: single-crystal jobs of magnetic, mode and
flipping-ratio phases run by the console program dalverin give the same
numbers whichever way the crystal is written down.

The P 1 expansions are made by cctbx (every site under every operator of
the group, reduced to the cell); a moment is turned by each operator as an
axial vector, m' = det(R) x (time reversal) x R m in the basis of the cell
edges.  Every job lists its calculated values per reflection; the two
descriptions of a crystal are compared reflection by reflection.

- Magnetic space groups read from the phase's block (Jbt 10 with Isy 2, and
  the symmetry-mode phase Jbt -6 with all its amplitudes 0) against the same
  moments given on every atom of the P 1 cell (Jbt 10, time-reversal line):
  P 1 21/c' (an inversion with time reversal), P 1 21'/c' (an unprimed
  inversion at the origin, given by its centre code) and P 1 21 1 (no
  inversion).  F2cal and its magnetic part agree within 1E-5 of the largest
  value (4E-6 measured: one unit in the listing's fourth decimal).
- Occupational modes (O_MODES, OA_MODES) that change the occupancies of Fe,
  O1 and O2 to 0.9, 0.8 and 0.8 in a Jbt 6 phase (against a Jbt 0 phase with
  those occupancies) and in a Jbt -6 phase (against the P 1 cell of Jbt 10);
  and in the Jbt 6 phase, the occupational amplitude refined from 0 against
  the intensities of the explicit occupancies comes back to its value
  (the derivative reaches the amplitude).  Within 1E-5 of the largest.
- A twin domain: a magnetic crystal in P 1 21'/c' 1 (time-reversal line,
  beta 90 degrees) with one domain "u,-v,-w TWIN" of population 1 gives at
  h the value that the job without domains gives at the turned h (nuclear
  and magnetic part alike); so does the law -u,v,-w, an operator of the
  group.  Within 1E-5 of the largest value (equal as listed).
- Flipping ratios with the extinction models 1 to 4 of a crystal in
  P 1 21/c 1, P 1 21 1 (the same crystal, each orbit split in two) and of a
  crystal in C 1 2 1, each against its P 1 cell: the listed ratios and the
  three extinction factors agree within 2E-5 of the largest ratio (6E-6
  measured: one unit in the listing's fourth decimal); the extinction is
  not negligible (some factor below 0.97).
- Single-crystal intensities with the mosaic extinction models 2 and 3
  (their coefficients formed from each reflection's angle, header switch 1
  and 2), and Laue intensities with the extinction models 1 and 4, of the
  crystal in P 1 21/c 1 against its P 1 cell and against P 1 21 1 (each
  orbit split in two): the calculated intensities
  agree within 1E-5 of the largest (5E-6 and 2E-6 measured); some
  extinction factor of the listing lies below 0.97.
- Flipping ratios of a phase with nothing magnetic (Jbt 10, plain atoms) are
  1; a flipping-ratio file given to a phase of Jbt 0, 6 or -6, or to a
  Jbt 10 phase whose moments are given by components, is refused at the
  start with a message naming the phase.

The program is found in the build folder named by DALVERIN (else the
parent of the probe folder)."""
import math
import os
import re
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from oracle_util import console_cases, run_console_job  # noqa: E402

from cctbx import sgtbx  # noqa: E402

CELL = (5.5, 7.0, 8.0, 90.0, 105.0, 90.0)
# label, type, x, y, z, B, occupancy; the first atom carries the moment.
ATOMS = [("Fe1", "FE", 0.12, 0.23, 0.34, 0.40, 1.0), ("O1", "O", 0.30, 0.05, 0.20, 0.60, 1.0),
         ("O2", "O", 0.62, 0.41, 0.15, 0.70, 1.0)]
MOMENT = (1.5, 2.0, -1.0)  # along a, b, c in Bohr magnetons
# Reflections of the jobs (several of each parity class, general ones too).
HKL = [(h, k, l) for h in range(0, 3) for k in range(0, 3) for l in range(-3, 4)
       if (h, k, l) != (0, 0, 0) and not (h == 0 and k == 0 and l < 0)]


# ---- Symmetry ----------------------------------------------------------------------

def parse_op(text):
    """(R, t) of an operator "x,y,z" text, R acting on column vectors."""
    op = sgtbx.rt_mx(text)
    r = np.array(op.r().as_double(), dtype=float).reshape(3, 3)
    t = np.array(op.t().as_double(), dtype=float)
    return r, t


def expand(atoms, ops, moment=None, centring=((0.0, 0.0, 0.0),)):
    """The P 1 cell: every atom under every (text, time reversal) operator
    and lattice translation, without repeats; the moment of the first atom
    turned with each operator (axial, times its time reversal)."""
    cell = []
    for lab, typ, x, y, z, b, occ in atoms:
        seen = []
        for text, tr in ops:
            r, t = parse_op(text)
            for c in centring:
                site = (r @ np.array([x, y, z]) + t + np.array(c)) % 1.0
                if any(np.allclose((site - s + 0.5) % 1.0 - 0.5, 0.0, atol=1e-6) for s in seen):
                    continue
                seen.append(site)
                m = None
                if moment is not None and lab == atoms[0][0]:
                    m = tr * round(np.linalg.det(r)) * (r @ np.array(moment))
                cell.append((f"{lab[:3]}{len(seen)}", typ, *site, b, occ, m))
    return cell


# Magnetic groups: (name, BNS line, centre code, listed operators with their
# time reversal); centre code 2 adds the inversion at the origin to each.
P21C_PRIME = ("P 1 21/c' -1'", "P2_1/c' number: 14.78", 1,
              [("x,y,z", 1), ("-x,y+1/2,-z+1/2", 1), ("-x,-y,-z", -1), ("x,-y+1/2,z+1/2", -1)])
P21PRIME_CPRIME = ("P 1 21'/c' -1", "P2_1'/c' number: 14.79", 2,
                   [("x,y,z", 1), ("-x,y+1/2,-z+1/2", -1)])
P21 = ("P 1 21 1", "P2_1 number: 4.7", 1, [("x,y,z", 1), ("-x,y+1/2,-z", 1)])


def all_ops(group):
    """Every operator of the group with its time reversal."""
    _, _, centre, ops = group
    if centre == 2:
        inversion = sgtbx.rt_mx("-x,-y,-z")
        ops = ops + [(inversion.multiply(sgtbx.rt_mx(t)).mod_positive().as_xyz(), tr) for t, tr in ops]
    return ops


# ---- Jobs ----------------------------------------------------------------------------

def head(title, n_refined=0, cycles=1):
    """The job lines; a job that refines writes its PCR file back."""
    return [title,
            "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut",
            "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0",
            "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana",
            f"   0   0   1   0 {1 if n_refined else 0:3d}   0   0   0   0   0   0   0   0   0   0   0   0",
            "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0",
            f"{cycles:4d} 0.01 1.00 1.00 1.00 1.00     1.0000   0.000   90.0000   0.000   0.000",
            "!", f"{n_refined:7d}    !Number of refined parameters", "!" + "-" * 79]


def phase_line(nat, jbt, isy):
    return ["!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More",
            f"{nat:4d}   0   0 0.0 0.0 1.0 {jbt:4d}   4 {isy:3d}   0   0         0.000   0   0   0", "!"]


def magnetic_atom_lines(lab, typ, x, y, z, b, occ, m):
    """An atom of the crystal-and-magnetic layout; m the moment or None."""
    if m is None:
        return [f"{lab:<6s} {typ:<4s}   0  0 {x:9.6f} {y:9.6f} {z:9.6f} {b:8.5f} {occ:8.5f}    0    0",
                "                  0.00      0.00      0.00      0.00      0.00"]
    return [f"{lab:<6s} M{typ}3   1  0 {x:9.6f} {y:9.6f} {z:9.6f} {b:8.5f} {occ:8.5f}    1    0",
            "                  0.00      0.00      0.00      0.00      0.00",
            "  " + " ".join(f"{v:9.5f}" for v in m) + "   0.00000   0.00000   0.00000   0.00000 <-MagPar",
            "       0.00      0.00      0.00      0.00      0.00      0.00      0.00"]


def tail(cell, scale=1.0, ext_model=0, ext=(0.0,) * 6):
    return ["!-------> Profile Parameters for Pattern #  1", "! Scale Factors",
            f"  {scale:.5f}   0.0 0.0 0.0 0.0 0.0  1", "  0.00  0.0 0.0 0.0 0.0 0.0",
            "! Extinction Parameters", "  " + " ".join(f"{v:.4f}" for v in ext) + f" 0.0  {ext_model}",
            "  0.0 0.0 0.0 0.0 0.0 0.0 0.0",
            "!     a          b         c        alpha      beta       gamma",
            "  " + " ".join(f"{v:.4f}" for v in cell), "  0.0 0.0 0.0 0.0 0.0 0.0",
            "!  x-Lambda/2", "  0.0 0.0 0.0 0.0 0.0", "  0.0 0.0 0.0 0.0 0.0",
            "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot", "   0.000  180.000  1", ""]


def group_block(group):
    name, bns, centre, ops = group
    lines = [f"{bns} <--Magnetic Space Group (BNS symbol and number)",
             "Transform to standard: a,b,c;0,0,0 <--Basis transformation from current to standard",
             "Parent Space Group: P21/c  IT_number:   14 <--Non-magnetic Parent group",
             "Transform from Parent: a,b,c;0,0,0 <--Basis transformation from parent to current",
             "N_Clat N_Anticlat   <-- number of operators, centring and translations",
             f"{len(ops):4d}{centre:4d}   0   0"]
    lines += [f"SYMM_{k} {text},{tr:+d}" for k, (text, tr) in enumerate(ops, 1)]
    return lines


def p1_magnetic(cell_atoms, cell=CELL, commands=()):
    """Jbt 10 in P 1, the moments given on every atom, time reversal +1."""
    lines = head("P 1 cell") + ["P 1 cell"] + list(commands) + phase_line(len(cell_atoms), 10, 0)
    lines += [f"{'P 1':<20s}Mag", "! Time Reversal Operations on Crystal Space Group", "   1",
              "!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type  Spc"]
    for a in cell_atoms:
        lines += magnetic_atom_lines(*a)
    return "\n".join(lines + tail(cell))


def shubnikov(group, atoms, jbt, modes=()):
    """Jbt 10 or -6 with the magnetic group read from the block; the moment
    on the first atom; for -6 the mode blocks given."""
    lines = head(group[0]) + [group[0]] + phase_line(len(atoms), jbt, 2) + group_block(group)
    lines.append("!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type  Spc")
    for i, (lab, typ, x, y, z, b, occ) in enumerate(atoms):
        lines += magnetic_atom_lines(lab, typ, x, y, z, b, occ, MOMENT if i == 0 else None)
    lines += list(modes)
    return "\n".join(lines + tail(CELL))


def int_file(rows, flipping=False, pol=(0.0, 0.0), mosaic=0):
    """The observations; mosaic 1 or 2 has the mosaic extinction's
    coefficients of each reflection formed for a Gaussian or a Lorentzian
    distribution."""
    if flipping:
        lines = ["Flipping ratios", "(3i4,2f10.5,i4,5f8.4)", f"  0.8400   2   0 {pol[0]:7.4f} {pol[1]:7.4f}   0"]
        for (h, k, l), q in rows:
            # q, then the mosaic models' path factor and coefficients.
            lines.append(f"{h:4d}{k:4d}{l:4d}{1.5:10.5f}{0.01:10.5f}   1{q:8.4f}  1.5000  0.0000  0.0200  0.0000")
    else:
        lines = ["Intensities", "(3i4,2f13.4,i3,4f8.4)", f"  0.8400   0   0   0.0   0.0   0 {mosaic:3d}"]
        for (h, k, l), value in rows:
            lines.append(f"{h:4d}{k:4d}{l:4d}{value:13.4f}{max(0.02 * value, 0.05):13.4f}  1"
                         "  0.0000  0.0000  0.0000  0.0000")
    return "\n".join(lines) + "\n"


def intensities(text):
    """(h, k, l) -> (F2cal, F2cal(mag)) of the final listing."""
    got = {}
    for line in text.split("\n"):
        m = re.match(r"^\s*(-?\d+)\s+(-?\d+)\s+(-?\d+)\s+-?\d+\s+-?\d+\s+(-?\d+\.\d+)\s+(-?\d+\.\d+)\s+(-?\d+\.\d+)\s",
                     line)
        if m:
            got[(int(m.group(1)), int(m.group(2)), int(m.group(3)))] = (float(m.group(5)), float(m.group(6)))
    return got


LISTINGS = {}


def run(dalverin, work, t, what, code, pcr, rows, flipping=False, pol=(0.0, 0.0), mosaic=0):
    """Runs a job on the reflections rows; its final listing, or None.  A
    job already run (the same P 1 cell for two descriptions) is not run
    again."""
    key = (pcr, tuple(rows), flipping, mosaic)
    if key in LISTINGS:
        return LISTINGS[key]
    LISTINGS[key] = run_job(dalverin, work, t, what, code, pcr, rows, flipping, pol, mosaic)
    return LISTINGS[key]


def run_job(dalverin, work, t, what, code, pcr, rows, flipping, pol, mosaic=0):
    with open(os.path.join(work, code + ".int"), "w") as fh:
        fh.write(int_file(rows, flipping, pol, mosaic))
    with open(os.path.join(work, code + ".pcr"), "w") as fh:
        fh.write(pcr)
    ok, why = run_console_job(dalverin, work, code, code + ".int")
    t.check(ok, f"{what}: {why}")
    return open(os.path.join(work, code + ".out")).read() if ok else None


def compare(t, what, a, b, tol, keys=None, turn=lambda h: h):
    """Every value of listing a at h equals that of b at turn(h) within tol
    times the largest value of b; the largest relative difference."""
    t.check(a is not None and b is not None and len(a) > 0, f"{what}: nothing listed")
    if not a or not b:
        return
    top = max(max(abs(v) for v in vals) for vals in b.values()) or 1.0
    worst = 0.0
    for h in keys or a:
        g = turn(h)
        t.check((h in a) == (g in b), f"{what}: {h} listed in one description only")
        if h not in a or g not in b:
            continue
        for x, y in zip(a[h], b[g]):
            worst = max(worst, abs(x - y) / top)
            t.check(abs(x - y) <= tol * top, f"{what}: {h} {a[h]} against {b[g]} at {g}")
    print(f"{what}: {len(keys or a)} reflections, largest difference {worst:.1e} of the largest value")


def case_shubnikov(group, jbt):
    def case(dalverin, work, t):
        what = f"{group[0]}, Jbt {jbt}"
        modes = MODES_ZERO if jbt == -6 else ()
        rows = [(h, 1.0) for h in HKL]
        a = run(dalverin, work, t, what, "grp", shubnikov(group, ATOMS, jbt, modes), rows)
        cell = expand(ATOMS, all_ops(group), MOMENT)
        b = run(dalverin, work, t, what + " (P 1)", "p1", p1_magnetic(cell), rows)
        compare(t, what, a and intensities(a), b and intensities(b), 1e-5)
    return case


# A displacive and a magnetic mode of amplitude 0 (a mode phase has both).
MODES_ZERO = ["V_MODES   1", "   1  Fe1     GM1+               0.1       0.0       0.0        1.0",
              "M_MODES   1", "   1  Fe1     mGM1+              1.0       0.0       0.0        1.0",
              "A_MODES   1", " A1  0.0  0.0", "MA_MODES   1", " MA1  0.0  0.0"]
# Occupational modes: 1 lowers Fe by 0.2 per unit, 2 lowers O1 and O2 by
# 0.4 per unit; amplitudes 0.5 give occupancies 0.9, 0.8 and 0.8.
O_MODES = ["O_MODES   3", "! No  Atm     Irrep          Occ_funct",
           "   1  Fe1     GM1+          -0.2", "   2  O1      GM1+          -0.4", "   2  O2      GM1+          -0.4"]
OCCUPANCIES = (0.9, 0.8, 0.8)


def oa_modes(first, codes=(0.0, 0.0)):
    return ["OA_MODES   2", f" OA1  {first:.4f}  {codes[0]:.2f}", f" OA2  0.5000  {codes[1]:.2f}"]


def crystal_pcr(atoms, jbt=0, modes=(), n_refined=0, cycles=1, symbol="P 1 21/c 1", ext_model=0, ext=(0.0,) * 6):
    lines = head("Crystal", n_refined, cycles) + ["Crystal"] + phase_line(len(atoms), jbt, 0) + [symbol]
    lines.append("!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes")
    for lab, typ, x, y, z, b, occ in atoms:
        lines.append(f"{lab:<6s} {typ:<4s}  {x:8.5f} {y:8.5f} {z:8.5f} {b:8.5f} {occ:8.5f}   0   0   0    0")
        lines.append("                  0.00     0.00     0.00     0.00      0.00")
    lines += list(modes)
    return "\n".join(lines + tail(CELL, 1.0, ext_model, ext))


def changed(atoms):
    return [a[:6] + (o,) for a, o in zip(atoms, OCCUPANCIES)]


def case_modes_jbt6(dalverin, work, t):
    what = "occupational modes, Jbt 6"
    rows = [(h, 1.0) for h in HKL]
    modes = ["V_MODES   1", "   1  Fe1     GM1+               0.1       0.0       0.0        1.0"] + O_MODES + \
            ["A_MODES   1", " A1  0.0  0.0"] + oa_modes(0.5)
    a = run(dalverin, work, t, what, "modes", crystal_pcr(ATOMS, 6, modes), rows)
    b = run(dalverin, work, t, what + " (occupancies)", "occ", crystal_pcr(changed(ATOMS)), rows)
    compare(t, what, a and intensities(a), b and intensities(b), 1e-5)
    # The explicit occupancies' intensities as observations: the amplitude
    # of Fe refined from 0 comes back to 0.5.
    if not b:
        return
    observed = [(h, v[0]) for h, v in intensities(b).items()]
    modes = modes[:-3] + oa_modes(0.0, (11.0, 0.0))
    text = run(dalverin, work, t, what + ", refined", "fit", crystal_pcr(ATOMS, 6, modes, 1, 6), observed)
    if text is None:
        return
    pcr = open(os.path.join(work, "fit.pcr")).read()
    m = re.search(r"^\s*OA1\s+(-?\d+\.\d+)", pcr, re.M)
    t.check(m is not None and abs(float(m.group(1)) - 0.5) < 2e-3,
            f"{what}: amplitude refined from 0 to {m and m.group(1)}, expected 0.5")
    print(f"{what}: amplitude refined from 0 to {m and m.group(1)}")


def case_modes_jbt_minus6(dalverin, work, t):
    what = "occupational modes, Jbt -6"
    rows = [(h, 1.0) for h in HKL]
    modes = MODES_ZERO[:4] + O_MODES + MODES_ZERO[4:] + oa_modes(0.5)
    a = run(dalverin, work, t, what, "modes", shubnikov(P21C_PRIME, ATOMS, -6, modes), rows)
    cell = expand(changed(ATOMS), all_ops(P21C_PRIME), MOMENT)
    b = run(dalverin, work, t, what + " (P 1)", "p1", p1_magnetic(cell), rows)
    compare(t, what, a and intensities(a), b and intensities(b), 1e-5)


# ---- Twin domains --------------------------------------------------------------------

# P 1 21'/c' 1 on an orthogonal cell: the 2-fold screw axis (and so the
# glide) with time reversal, the inversion without.
TWIN_CELL = (5.5, 7.0, 8.0, 90.0, 90.0, 90.0)
# The reflections and their images under both laws.
TWIN_HKL = sorted(set(HKL) | {(h, -k, -l) for h, k, l in HKL} | {(-h, k, -l) for h, k, l in HKL})


def twin_pcr(law):
    commands = ["COMMANDS", f"MAGDOM {law},0.0: 1.0 0.0 TWIN", "END COMMANDS"] if law else []
    lines = head("Twinned") + ["Twinned"] + commands + phase_line(len(ATOMS), 10, 0)
    lines += [f"{'P 1 21/c 1':<20s}Mag", "! Time Reversal Operations on Crystal Space Group", "   1  -1   1",
              "!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type  Spc"]
    for i, (lab, typ, x, y, z, b, occ) in enumerate(ATOMS):
        lines += magnetic_atom_lines(lab, typ, x, y, z, b, occ, MOMENT if i == 0 else None)
    return "\n".join(lines + tail(TWIN_CELL))


def case_twin(law, matrix):
    def case(dalverin, work, t):
        what = f"twin domain {law}"
        turn = lambda h: tuple(int(v) for v in np.array(h) @ np.array(matrix))  # noqa: E731
        a = run(dalverin, work, t, what, "twin", twin_pcr(law), [(h, 1.0) for h in HKL])
        b = run(dalverin, work, t, what + " (no domain)", "plain", twin_pcr(None), [(h, 1.0) for h in TWIN_HKL])
        compare(t, what, a and intensities(a), b and intensities(b), 1e-5, HKL, turn)
    return case


# ---- Flipping ratios -----------------------------------------------------------------

POL = (0.95, 0.93)


def flipping_atom_lines(lab, typ, x, y, z, b, occ, magnetic):
    if not magnetic:
        return [f"{lab:<6s} {typ:<4s}   0  0 {x:9.6f} {y:9.6f} {z:9.6f} {b:8.5f} {occ:8.5f}    0    0",
                "                  0.00      0.00      0.00      0.00      0.00"]
    return [f"{lab:<6s} MPOL   0  0 {x:9.6f} {y:9.6f} {z:9.6f} {b:8.5f} {occ:8.5f}    4    0",
            "                  0.00      0.00      0.00      0.00      0.00",
            "    4.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000 <-FormFactor",
            "       0.00      0.00      0.00      0.00      0.00      0.00      0.00",
            "    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000",
            "       0.00      0.00      0.00      0.00      0.00      0.00      0.00"]


def flipping_pcr(symbol, atoms, ext_model, ext, jbt=10, magnetic=True):
    lines = head("Flipping ratios") + ["Flipping ratios"] + phase_line(len(atoms), jbt, 0) + [symbol]
    lines.append("!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type  Spc")
    for a in atoms:
        lines += flipping_atom_lines(*a[:7], magnetic and a[0].startswith("Fe"))
    return "\n".join(lines + tail(CELL, 1.0, ext_model, ext))


def ratios(text):
    """(h, k, l) -> (ratio, y+, y-, y_sf) of the final listing."""
    got = {}
    for m in re.finditer(r"^\s*(-?\d+)\s+(-?\d+)\s+(-?\d+)\s+0\s+-?\d+((?:\s+-?\d+\.\d+){10})", text, re.M):
        v = [float(x) for x in m.group(4).split()]
        got[(int(m.group(1)), int(m.group(2)), int(m.group(3)))] = (v[1], v[7], v[8], v[9])
    return got


def q_of(h, cell):
    """The squared sine of the angle between h and the Cartesian z axis
    (along c*... as the file gives it, to four decimals)."""
    a, b, c, al, be, ga = cell
    ca, cb, cg = (math.cos(math.radians(v)) for v in (al, be, ga))
    sg = math.sin(math.radians(ga))
    A = np.array([[a, 0.0, 0.0], [b * cg, b * sg, 0.0], [c * cb, c * (ca - cb * cg) / sg, 0.0]])
    A[2, 2] = math.sqrt(c * c - A[2, 0] ** 2 - A[2, 1] ** 2)
    g = np.array(h, dtype=float) @ np.linalg.inv(A).T
    return round(1.0 - (g[2] / np.linalg.norm(g)) ** 2, 4)


# Crystals for the flipping ratios: (name, symbol, atoms, operators, centring).
# The magnetic atom carries a radial-integral form factor, whose ion (Fe3+)
# its label names.
FLIP_ATOMS = [("Fe3",) + ATOMS[0][1:]] + ATOMS[1:]
P21C_OPS = ["x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x,-y+1/2,z+1/2"]
FLIP_CRYSTALS = [
    ("P 1 21/c 1", "P 1 21/c 1", FLIP_ATOMS, P21C_OPS, ((0.0, 0.0, 0.0),)),
    # The same crystal in the subgroup: each orbit split into x and -x.
    ("P 1 21 1", "P 1 21 1",
     [a for lab, typ, x, y, z, b, o in FLIP_ATOMS
      for a in ((lab, typ, x, y, z, b, o), (lab + "i", typ, -x % 1.0, -y % 1.0, -z % 1.0, b, o))],
     ["x,y,z", "-x,y+1/2,-z"], ((0.0, 0.0, 0.0),)),
    ("C 1 2 1", "C 1 2 1", FLIP_ATOMS, ["x,y,z", "-x,y,-z"], ((0.0, 0.0, 0.0), (0.5, 0.5, 0.0))),
]
FERMI = {"FE": 0.945, "O": 0.5803}
# Extinction models and their parameters (Ext1 to Ext6).
EXTINCTIONS = [(1, (5.0, 0, 0, 0, 0, 0)), (2, (0.3, 0.2, 0, 0, 0, 0)), (3, (0.3, 0.2, 0, 0, 0, 0)),
               (4, (2.0, 3.0, 4.0, 0.5, 0.3, 0.2))]


def flip_rows(cell_atoms):
    """(h, q) of the reflections whose nuclear amplitude is well away from 0
    (a ratio of two vanishing sums is no number) and whose q is at least 0.2."""
    rows = []
    for h in HKL:
        n = sum(FERMI[typ] * np.exp(2j * math.pi * np.dot(h, (x, y, z))) for _, typ, x, y, z, *_ in cell_atoms)
        q = q_of(h, CELL)
        if abs(n) > 0.3 and q >= 0.2:
            rows.append((h, q))
    return rows


def case_flipping(crystal, model, ext):
    def case(dalverin, work, t):
        name, symbol, atoms, ops, centring = crystal
        what = f"flipping ratios {name}, extinction model {model}"
        cell = [c[:7] for c in expand(atoms, [(o, 1) for o in ops], None, centring)]
        rows = flip_rows(cell)
        a = run(dalverin, work, t, what, "grp", flipping_pcr(symbol, atoms, model, ext), rows, True, POL)
        # The P 1 cell keeps the labels' first letters: Fe atoms carry the model.
        b = run(dalverin, work, t, what + " (P 1)", "p1", flipping_pcr("P 1", cell, model, ext), rows, True, POL)
        got = b and ratios(b)
        compare(t, what, a and ratios(a), got, 2e-5)
        # The extinction is not negligible: some factor lies well below 1.
        least = min(min(v[1:]) for v in got.values()) if got else 1.0
        t.check(least < 0.97, f"{what}: the least extinction factor is {least}")
    return case


# ---- Single-crystal and Laue intensities with extinction ----------------------------

def p1_cell():
    """The atoms of the P 1 cell of the crystal in P 1 21/c 1."""
    return [c[:7] for c in expand(ATOMS, [(o, 1) for o in P21C_OPS])]


def other_descriptions():
    """(symbol, atoms) of the crystal in P 1 and in the acentric subgroup
    P 1 21 1, whose screw axis lies at z = 1/4 in P 1 21/c 1: the origin
    moved there, each orbit split into the atoms at x and -x."""
    split = [(lab + s, typ, (f * x) % 1.0, (f * y) % 1.0, (f * z - 0.25) % 1.0, b, occ)
             for lab, typ, x, y, z, b, occ in ATOMS for s, f in (("", 1.0), ("i", -1.0))]
    return [("P 1", p1_cell()), ("P 1 21 1", split)]


def least_factor(what, t, text):
    """Some reflection loses more than 3 % of its intensity to extinction:
    the least factor of the listing's column after Dif/sig (the extinction
    factor, for Laue data the product of all corrections, here extinction
    alone)."""
    if text:
        factors = [float(m.group(1)) for m in re.finditer(
            r"^\s*-?\d+\s+-?\d+\s+-?\d+\s+-?\d+\s+-?[1-9]\d*(?:\s+-?\d+\.\d+){4}\s+(\d+\.\d+)", text, re.M)]
        least = min(factors) if factors else 1.0
        t.check(least < 0.97, f"{what}: the least extinction factor is {least}")


def case_mosaic(model):
    """The mosaic extinction models 2 (Gaussian) and 3 (Lorentzian), their
    coefficients formed from the observations' angles, in the group and in
    P 1."""
    def case(dalverin, work, t):
        what = f"single crystal, extinction model {model}"
        rows = [(h, 1.0) for h in HKL]
        ext = (0.5, 0.2, 0.0, 0.0, 0.0, 0.0)
        a = run(dalverin, work, t, what, "grp", crystal_pcr(ATOMS, ext_model=model, ext=ext), rows, mosaic=model - 1)
        for symbol, atoms in other_descriptions():
            b = run(dalverin, work, t, f"{what} ({symbol})", "other",
                    crystal_pcr(atoms, symbol=symbol, ext_model=model, ext=ext), rows, mosaic=model - 1)
            compare(t, f"{what}, {symbol}", a and intensities(a), b and intensities(b), 1e-5)
        least_factor(what, t, a)
    return case


def case_laue(model, ext):
    """Laue intensities with the extinction model, in the group and in P 1:
    every observation gets the same calculated intensity."""
    from oracle_laue_job import laue_file, laue_pcr, observations

    def case(dalverin, work, t):
        what = f"Laue intensities, extinction model {model}"
        line = "  " + " ".join(f"{v:.4f}" for v in ext) + f" 0.0  {model}"
        # The PCR file names its data file.
        with open(os.path.join(work, "laue.int"), "w") as fh:
            fh.write(laue_file(observations(False)))
        got = []
        for code, phase in [("grp", {})] + [("d%d" % n, dict(atoms=[a[:6] for a in atoms], group=symbol))
                                            for n, (symbol, atoms) in enumerate(other_descriptions())]:
            with open(os.path.join(work, code + ".pcr"), "w") as fh:
                fh.write(laue_pcr(0.32, refine=False, extinction=line, **phase))
            ok, why = run_console_job(dalverin, work, code, "laue.int")
            t.check(ok, f"{what} ({code}): {why}")
            got.append((phase.get("group", "group"), open(os.path.join(work, code + ".out")).read() if ok else None))
        for symbol, text in got[1:]:
            compare(t, f"{what}, {symbol}", got[0][1] and intensities(got[0][1]), text and intensities(text), 1e-5)
        least_factor(what, t, got[0][1])
    return case


def case_flipping_nothing_magnetic(dalverin, work, t):
    what = "flipping ratios, nothing magnetic"
    rows = flip_rows(expand(FLIP_ATOMS, [(o, 1) for o in P21C_OPS]))
    text = run(dalverin, work, t, what, "flat", flipping_pcr("P 1 21/c 1", FLIP_ATOMS, 0, (0.0,) * 6, 10, False),
               rows, True, POL)
    got = ratios(text) if text else {}
    t.check(len(got) == len(rows), f"{what}: {len(got)} ratios listed for {len(rows)}")
    for h, v in got.items():
        t.check(abs(v[0] - 1.0) <= 1e-4, f"{what}: {h} R = {v[0]}")


def refused(dalverin, work, t, what, pcr, words):
    rows = flip_rows(expand(FLIP_ATOMS, [(o, 1) for o in P21C_OPS]))
    with open(os.path.join(work, "no.int"), "w") as fh:
        fh.write(int_file(rows, True, POL))
    with open(os.path.join(work, "no.pcr"), "w") as fh:
        fh.write(pcr)
    ok, why = run_console_job(dalverin, work, "no", "no.int")
    t.check(not ok and all(w in why for w in words), f"{what}: not refused as expected: {why}")


def case_flipping_refused(dalverin, work, t):
    for jbt in (0, 6):
        modes = ["V_MODES   1", "   1  Fe1     GM1+               0.1       0.0       0.0        1.0",
                 "A_MODES   1", " A1  0.0  0.0"] if jbt == 6 else []
        refused(dalverin, work, t, f"flipping ratios of Jbt {jbt}", crystal_pcr(ATOMS, jbt, modes),
                ["Phase 1", f"Jbt {jbt}"])
    refused(dalverin, work, t, "flipping ratios of Jbt -6", shubnikov(P21C_PRIME, ATOMS, -6, MODES_ZERO),
            ["Phase 1", "Jbt -6"])
    # Moments by components in a Jbt 10 phase.
    refused(dalverin, work, t, "flipping ratios of moments by components", shubnikov(P21C_PRIME, ATOMS, 10),
            ["Phase 1", "Fe1"])


def main():
    cases = []
    for group in (P21C_PRIME, P21PRIME_CPRIME, P21):
        for jbt in (10, -6):
            cases.append((f"grp{jbt}_{len(cases)}", case_shubnikov(group, jbt)))
    cases += [("modes6", case_modes_jbt6), ("modes-6", case_modes_jbt_minus6)]
    cases += [("twin_a", case_twin("u,-v,-w", [[1, 0, 0], [0, -1, 0], [0, 0, -1]])),
              ("twin_b", case_twin("-u,v,-w", [[-1, 0, 0], [0, 1, 0], [0, 0, -1]]))]
    for i, crystal in enumerate(FLIP_CRYSTALS):
        for model, ext in EXTINCTIONS:
            cases.append((f"flip{i}_{model}", case_flipping(crystal, model, ext)))
    cases += [("flat", case_flipping_nothing_magnetic), ("refused", case_flipping_refused)]
    cases += [("mosaic%d" % m, case_mosaic(m)) for m in (2, 3)]
    cases += [("laue%d" % m, case_laue(m, ext)) for m, ext in ((1, (5.0, 0, 0, 0, 0, 0)),
                                                               (4, (2.0, 3.0, 4.0, 0.5, 0.3, 0.2)))]
    # Further arguments name the cases to run (all by default).
    chosen = [c for c in cases if len(sys.argv) < 3 or c[0] in sys.argv[2:]]
    return console_cases("oracle_magnetic_descriptions", sys.argv[1], chosen)


if __name__ == "__main__":
    sys.exit(main())
