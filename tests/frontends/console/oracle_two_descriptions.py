"""One crystal, two descriptions: the console program dalverin must give the
same calculated pattern, point by point, and the same reflections, for a
crystal however it is described.  Each description is made here with
cctbx from the first one and run as a simulation with no refinement:

- the crystal in its space group, in P 1 with every atom of the cell
  (cctbx's expansion, the displacement tensors turned by each operator), in
  an acentric subgroup and in another setting of its group;
- powder patterns at constant wavelength (X-rays with the built-in f' and
  f'' of Cu, neutrons) and in time of flight;
- the preferred-orientation models 0 to 3 with an axis that the members of
  a class of equivalent reflections meet at different angles;
- a rhombohedral crystal with a small angle (24 degrees) on rhombohedral
  axes (its operators given explicitly) against its hexagonal description,
  up to the scale that the cell with a third of the volume brings;
- a phase with the propagation vector (1/3, 0, 0) against the same phase
  with the equivalent (2/3, 0, 0), and the positions of both against those
  of the cell tripled along a;
- phases of rigid-body groups (a plain group, a group with TLS motion)
  against their atoms given explicitly, in jobs of two and three phases
  (with a plain phase) in every order, the TLS phase's first reflection
  below the others';
- a phase of symmetry modes (two amplitudes, one moving two atoms, the
  other one atom by two vectors) against its displaced atoms given
  explicitly, first in jobs of two and three phases with the rigid-body
  phases in their orders (a phase after a mode phase may not have more
  modes than it);
- the harmonic strain models 7 and 9 (Str 4) and the harmonic size model
  16 in R -3 m (hexagonal axes) and P -3 m 1, where their terms are
  invariant, in the group, in P 1 and in the acentric subgroup; and the
  size model 16 with a negative Lorentzian width for the class 0 1 2, whose
  class 1 0 2 at the same angle is broad;
- single-crystal intensities (Cry 4) with the isotropic and the
  anisotropic extinction models (1 and 4), in the group and in P 1, each
  reflection that both list.

Points are compared within 2E-4 of the largest calculated count of the
pattern (the ".prf" file prints whole counts on maxima of some 10^5, and a
position moves the flanks of the peaks first); the intensities of the
reflection lists (".hkl", summed over the reflections that fall on one
position in the description of lower symmetry) within 2E-4 of the largest
of the list; the rhombohedral crystal's points within 5E-5 and its
d-spacings within one unit of the list's sixth decimal.  The descriptions
agree far closer than that (1E-6 to 3E-5 of the largest count).

Usage: oracle_two_descriptions.py <folder of the probes>
"""
import itertools
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import console_cases, prf_points, simulation_head  # noqa: E402

from cctbx import adptbx, crystal, sgtbx, uctbx, xray  # noqa: E402

import chain_jobs as cj  # noqa: E402

CU = 1.540560
POINT_TOL = 2.0e-4
REFLECTION_TOL = 2.0e-4

# ---- Structures ---------------------------------------------------------------------------


def structure(symbol, cell, atoms):
    """A cctbx structure of atoms (label, element, x, y, z, u_iso or u_cart
    (six values))."""
    cs = crystal.symmetry(unit_cell=uctbx.unit_cell(cell), space_group_symbol=symbol)
    xs = xray.structure(crystal_symmetry=cs)
    for label, element, x, y, z, u in atoms:
        if isinstance(u, tuple):
            sc = xray.scatterer(label=label, site=(x, y, z), u=adptbx.u_cart_as_u_star(cs.unit_cell(), u),
                                scattering_type=element)
        else:
            sc = xray.scatterer(label=label, site=(x, y, z), u=u, scattering_type=element)
        xs.add_scatterer(sc)
    return xs


def rows(xs, order=None):
    """The atoms of a structure as PCR rows: label, type, x, y, z, B, the
    occupancy as the site multiplicity over the group's, and the betas of
    an anisotropic atom (None for an isotropic one)."""
    order = order or xs.space_group().order_z()
    out = []
    table = xs.site_symmetry_table()
    for n, sc in enumerate(xs.scatterers()):
        ss = table.get(n)
        occ = sc.occupancy * ss.multiplicity() / order
        if sc.flags.use_u_aniso():
            beta = adptbx.u_star_as_beta(sc.u_star)
            b = adptbx.u_as_b(adptbx.u_star_as_u_iso(xs.unit_cell(), sc.u_star))
        else:
            beta, b = None, adptbx.u_as_b(sc.u_iso)
        out.append(("%s%d" % (sc.scattering_type[:2], n + 1), sc.scattering_type.upper(),
                    sc.site[0], sc.site[1], sc.site[2], b, occ, beta))
    return out


def in_p1(xs):
    """The crystal in P 1 with every atom of the cell."""
    return xs.expand_to_p1(sites_mod_positive=True)


def acentric_subgroup(xs):
    """An acentric subgroup of index 2 of the group at the group's origin:
    the operators of proper rotation of a centrosymmetric group, those
    without translation of an acentric one (P 3 m 1 of P 63 m c)."""
    centric = xs.space_group().is_centric()
    sub = sgtbx.space_group()
    for op in xs.space_group():
        if (op.r().determinant() > 0) if centric else all(v % op.t().den() == 0 for v in op.t().num()):
            sub.expand_smx(op)
    return sub


def in_subgroup(xs, group):
    """The crystal in a subgroup (a cctbx space group) of its group: one atom
    per orbit of the subgroup among the atoms of the cell."""
    p1 = in_p1(xs)
    cs = crystal.symmetry(unit_cell=xs.unit_cell(), space_group=group)
    sub = xray.structure(crystal_symmetry=cs)
    kept = []
    for sc in p1.scatterers():
        seen = False
        for k in kept:
            for op in group:
                d = [a - b for a, b in zip(op * k.site, sc.site)]
                if all(abs(v - round(v)) < 1.0e-5 for v in d):
                    seen = True
                    break
            if seen:
                break
        if not seen:
            kept.append(sc)
            sub.add_scatterer(sc.customized_copy())
    return sub


def changed(xs, cb):
    """The crystal in another setting, by the change of basis cb."""
    return xs.change_basis(sgtbx.change_of_basis_op(cb))


def symbol_of(xs):
    return str(xs.space_group_info()).replace("(", "").replace(")", "")


# ---- Jobs ---------------------------------------------------------------------------------


def group_atom_lines(atoms):
    """The atoms of a rigid-body phase (Jbt 4): a group's first atom carries
    its kind (1 plain, 5 with TLS motion) and the origin X0 Y0 Z0 with the
    angles 0 (no turn), every atom its Cartesian offset from the origin
    (KIND 1, angles in degrees); atoms without a group are plain atoms."""
    lines = ["!Atom   Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc"]
    for lab, typ, x, y, z, b, occ, group in atoms:
        if group is None:
            lines += [f"{lab:<6s} {typ:<4s}  {x:10.7f} {y:10.7f} {z:10.7f} {b:8.5f} {occ:10.7f}   0.0 0.0 0.0  0",
                      "     0.00     0.00     0.00     0.00     0.00     0.00"]
            continue
        offset, origin, kind = group
        lines += [f"{lab:<6s} {typ:<4s}  {x:10.7f} {y:10.7f} {z:10.7f} {b:8.5f} {occ:10.7f}   {kind:.1f} 0.0 0.0  0",
                  "     0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00"]
        if origin is not None:
            lines += ["  %.7f %.7f %.7f  %.7f %.7f %.7f  0.0  0.0  1  1" % (tuple(offset) + tuple(origin)),
                      "     0.00     0.00     0.00     0.00     0.00     0.00     0.00"]
        else:
            lines += ["  %.7f %.7f %.7f  0.0 0.0 0.0 0.0 0.0" % tuple(offset),
                      "     0.00     0.00     0.00     0.00     0.00     0.00     0.00"]
    return lines


def atom_lines(atoms):
    lines = ["!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes"]
    for lab, typ, x, y, z, b, occ, beta in atoms:
        lines.append(f"{lab:<6s} {typ:<4s}  {x:10.7f} {y:10.7f} {z:10.7f} {b:8.5f} {occ:10.7f}"
                     f"   0   0 {0 if beta is None else 2:3d}    0")
        lines.append("                  0.00     0.00     0.00     0.00      0.00")
        if beta is not None:
            lines.append("  " + " ".join("%.8f" % v for v in beta))
            lines.append("     0.00      0.00      0.00      0.00      0.00      0.00")
    return lines


def phase_block(ph, tof):
    """The block of one phase: name, symbol (or explicit operators), atoms,
    profile, cell, texture and propagation vectors."""
    ops = ph.get("ops")
    kvecs = ph.get("k", [])
    lines = ["!" + "-" * 79, ph["name"], "!",
             "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More",
             "%4d   0   0 %.1f %.1f %.1f %3d   0 %3d %3d %3d       0.000 %3d   %s   0"
             % ((len(ph["atoms"]),) + tuple(ph.get("axis", (0.0, 0.0, 1.0))) +
                (ph.get("jbt", 0), 0 if ops is None else -1, ph.get("str", 0), len(ph.get("further", [])),
                 len(kvecs), "9" if tof else ph.get("npr", "5"))),
             "!", f"{ph['symbol']:<20s}     <--Space group symbol"]
    if ops is not None:
        lines += ["!Nsym Cen Laue MagMat", "%4d%4d   1   0" % (len(ops), ph["cen"])]
        lines += ["SYMM " + o for o in ops]
    lines += group_atom_lines(ph["atoms"]) if ph.get("jbt") == 4 else atom_lines(ph["atoms"])
    lines += ph.get("modes", [])
    lines += ["!-------> Profile Parameters for Pattern #  1",
              "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model",
              "  %.6g   0.50000   0.00000   0.00000   0.00000   0.00000  %6d" % (ph.get("scale", 1.0),
                                                                               ph.get("strain_model", 0)),
              "     0.00      0.00     0.00     0.00     0.00     0.00"]
    if tof:
        lines += ["!  Sigma-2     Sigma-1     Sigma-0     Sigma-Q     Iso-GStrain Iso-GSize   Ani-LSize    Size-Model",
                  "  0.0 60.0 0.0 0.0 0.0 0.0 0.0 0", " 0.0 0.0 0.0 0.0 0.0 0.0 0.0",
                  "!  Gamma-2     Gamma-1     Gamma-0     LStr     LSiz", "  0.0 1.5 0.0 0.0 0.0",
                  "  0.0 0.0 0.0 0.0 0.0"]
    else:
        lines += ["!       U         V          W           X          Y        GauSiz   LorSiz Size-Model",
                  "  0.00000   0.00000   0.01000   0.00000   0.00000   0.00000   0.00000  %3d"
                  % ph.get("size_model", 0),
                  "     0.00      0.00     0.00     0.00     0.00     0.00     0.00"]
    lines += ["!     a          b         c        alpha      beta       gamma      #Cell Info",
              "  " + " ".join(f"{v:12.7f}" for v in ph["cell"]),
              "     0.00      0.00      0.00      0.00      0.00      0.00"]
    pref = ph.get("pref", (0.0, 0.0))
    if tof:
        lines += ["!  Pref1    Pref2     alph0      beta0      alpha1     beta1",
                  "  %.5f %.5f 0.0 0.03 0.4 0.005" % pref, "  0.0 0.0 0.0 0.0 0.0 0.0",
                  "!  Absorption correction parameters", "  0.0 0.0 0.0 0.0"]
    else:
        lines += ["!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4",
                  "  %.5f  %.5f   0.00000   0.00000   0.00000   0.00000" % pref,
                  "     0.00      0.00      0.00      0.00      0.00      0.00"]
    for values in ph.get("micro", []):
        # The size and strain coefficients (harmonic models), each group
        # with its line of codes.
        lines += ["  " + " ".join("%.5f" % v for v in values), "  " + " ".join(["0.00"] * len(values))]
    if "axes" in ph:
        lines += ["! naxes N_int", "%4d%4d" % (len(ph["axes"]), ph.get("steps", 0))]
        lines += ["  %.1f %.1f %.1f  %.5f 0.0  %.5f 0.0" % a for a in ph["axes"]]
    lines += ["%s  %.6f  0.0" % v for v in ph.get("further", [])]
    if kvecs:
        lines += ["! Propagation vectors:"] + ["  %.7f %.7f %.7f  0.0 0.0 0.0" % k for k in kvecs]
    return lines


def cw_job(phases, job=2, nor=0, thmin=10.0, thmax=100.0, step=0.01):
    """A constant-wavelength simulation (Job 2 X-rays, 3 neutrons) with the
    profile file (Prf 3) and the reflection lists (Hkl 1)."""
    lines = simulation_head("one crystal, two descriptions", len(phases), job, CU, step, thmin, thmax, nor=nor,
                            prf=3, background=0.0)
    for ph in phases:
        lines += phase_block(ph, False)
    lines += ["!  2Th1/TOF1    2Th2/TOF2  Pattern to plot", f"{thmin:10.3f} {thmax:10.3f}     1", ""]
    return "\n".join(lines)


def tof_job(phases, nor=0):
    """A time-of-flight neutron simulation (Job -3) of a bank at 145
    degrees."""
    lines = ["COMM one crystal, two descriptions, time of flight",
             "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut",
             f"  -3   9{len(phases):4d}   0   0   0{nor:4d}   0   0   0   0   0   0   0   0   1   0   0   0",
             "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana",
             "   0   0   1   0   1   0   0   0   0   3  10   0   0   1   0   0   0",
             "!  Bkpos    Wdt    Iabscor", "  8000.0   5.0000   0",
             "!NCY  Eps  R_at  R_an  R_pr  R_gl     Tof-min      <Step>       Tof-max    PSD    Sent0",
             "  1 0.10 1.00 1.00 1.00 1.00  3000.0000   2.000000  15000.0000   0.000   0.000",
             "!", "      0    !Number of refined parameters",
             "!  Zero    Code    Dtt1    Code    Dtt2    Code  2ThetaBank  Code MORE",
             "  0.0 0.0 6201.5 0.0 -1.25 0.0 145.0 0.0 0",
             "!   Background coefficients/codes", "  0.0 0.0 0.0 0 0 0", "  0.0 0 0 0 0 0"]
    for ph in phases:
        lines += phase_block(ph, True)
    lines += ["!  2Th1/TOF1    2Th2/TOF2  Pattern to plot", "   3000.000  15000.000  1", ""]
    return "\n".join(lines)


def hkl_rows(folder, name):
    """(position, multiplicity times intensity) of each reflection of a
    reflection list (Hkl 1: h k l multiplicity intensity |F| position)."""
    out = []
    for line in cj.read(folder, name).split("\n"):
        w = line.split()
        if len(w) >= 7 and all(t.lstrip("-").isdigit() for t in w[:4]):
            try:
                out.append((float(w[6]), float(w[4])))
            except ValueError:
                continue
    return out


def hkl_spacings(folder, name):
    """The distinct d-spacings of the reflections with intensity (Hkl 1
    lists d with six decimals), equivalents taken once."""
    rows = []
    for line in cj.read(folder, name).split("\n"):
        w = line.split()
        if len(w) >= 8 and all(t.lstrip("-").isdigit() for t in w[:4]):
            rows.append((float(w[7]), float(w[4])))
    big = max(abs(i) for _, i in rows) if rows else 0.0
    out = []
    for d, _ in sorted(r for r in rows if abs(r[1]) > 1.0e-4 * big):
        if not out or d - out[-1] > 2.0e-6 * d:
            out.append(d)
    return out


def hkl_sections(folder, name):
    """Phase number -> (position, intensity) rows of each phase's section of
    a reflection list."""
    out, rows = {}, None
    for line in cj.read(folder, name).split("\n"):
        w = line.split()
        if line.startswith(" Pattern#") and "Phase No.:" in line:
            rows = out.setdefault(int(line.split("Phase No.:")[1].split()[0]), [])
        elif rows is not None and len(w) >= 7 and all(t.lstrip("-").isdigit() for t in w[:4]):
            rows.append((float(w[6]), float(w[4])))
    return out


def run_job(dalverin, work, tally, code, text):
    cj.put(work, code + ".pcr", text)
    ok, printed = cj.run(dalverin, work, code)
    tally.check(ok, "%s did not run: %s" % (code, cj.stop_reason(printed)))
    return ok


def compare_points(tally, what, a, b, free_scale=False, tol=POINT_TOL):
    """Point by point within tol of the largest count; with free_scale the
    second pattern is first brought to the first's total."""
    if len(a) != len(b) or not a:
        tally.check(False, "%s: %d points against %d" % (what, len(a), len(b)))
        return
    scale = 1.0
    if free_scale:
        sb = sum(y for _, y in b)
        scale = sum(y for _, y in a) / sb if sb else 1.0
    big = max(abs(y) for _, y in a)
    worst, at = 0.0, None
    for (x1, y1), (x2, y2) in zip(a, b):
        if abs(x1 - x2) > 1e-3:
            tally.check(False, "%s: abscissas %g and %g" % (what, x1, x2))
            return
        d = abs(y1 - scale * y2)
        if d > worst:
            worst, at = d, x1
    tally.check(worst <= tol * big, "%s: points differ by %.3g of the largest (at %s)" % (what, worst / big, at))
    print("%s: %d points, largest difference %.1e of the largest count" % (what, len(a), worst / big))


def by_position(rows, digits=3):
    """The intensities summed over the reflections at one position."""
    out = {}
    for x, i in rows:
        key = round(x, digits)
        out[key] = out.get(key, 0.0) + i
    return out


def compare_reflections(tally, what, a, b, free_scale=False, tol=REFLECTION_TOL):
    """The intensities by position within tol of the largest; reflections
    that a description lists with no intensity (absent in the other) are
    passed over."""
    pa, pb = by_position(a), by_position(b)
    for p in (pa, pb):
        big = max(p.values()) if p else 0.0
        for k in [k for k, v in p.items() if abs(v) <= tol * big]:
            del p[k]
    missing = sorted(set(pa) ^ set(pb))
    # Positions a rounding apart are one position.
    missing = [m for m in missing if not any(abs(m - o) < 2.5e-3 for o in (pb if m in pa else pa))]
    tally.check(not missing, "%s: positions in one list only: %s" % (what, missing[:6]))
    if missing or not pa:
        return
    keys = sorted(pa)
    other = sorted(pb)
    scale = 1.0
    if free_scale:
        scale = sum(pa.values()) / sum(pb.values())
    big = max(pa.values())
    worst = 0.0
    for k, o in zip(keys, other):
        worst = max(worst, abs(pa[k] - scale * pb[o]))
    tally.check(worst <= tol * big, "%s: reflection intensities differ by %.3g of the largest" % (what, worst / big))
    print("%s: %d positions, largest difference %.1e of the largest intensity" % (what, len(keys), worst / big))


# ---- The crystals -------------------------------------------------------------------------

# A polar hexagonal crystal (wurtzite-like): the 100 class has members at
# 0, 60 and 120 degrees from the axis 100.
HEX = structure("P 63 m c", (3.2495, 3.2495, 5.2069, 90, 90, 120),
                [("Zn1", "Zn", 1 / 3, 2 / 3, 0.0, (0.011, 0.011, 0.016, 0.0055, 0.0, 0.0)),
                 ("O1", "O", 1 / 3, 2 / 3, 0.3817, 0.012)])
# An orthorhombic crystal with atoms on mirrors and in general positions.
ORTHO = structure("P n m a", (5.74, 7.69, 5.36, 90, 90, 90),
                  [("Ca1", "Ca", 0.0064, 0.25, 0.9893, (0.006, 0.007, 0.0065, 0.0, 0.0005, 0.0)),
                   ("Ti1", "Ti", 0.0, 0.0, 0.5, 0.004),
                   ("O1", "O", 0.5712, 0.25, 0.0826, 0.007),
                   ("O2", "O", 0.2894, 0.0373, 0.7108, (0.008, 0.0075, 0.007, 0.001, -0.0008, 0.0006))])
# Trigonal crystals of the Laue classes -3m R (on hexagonal axes) and -3m1,
# atoms on the threefold axes and off them.
TRIG_R = structure("R -3 m :H", (4.38, 4.38, 30.5, 90, 90, 120),
                   [("Bi1", "Bi", 0.0, 0.0, 0.4, (0.009, 0.009, 0.012, 0.0, 0.0, 0.0)),
                    ("Te1", "Te", 0.0, 0.0, 0.0, 0.009), ("Te2", "Te", 0.0, 0.0, 0.21, 0.007)])
TRIG_P = structure("P -3 m 1", (4.24, 4.24, 6.84, 90, 90, 120),
                   [("Cd1", "Cd", 0.0, 0.0, 0.0, (0.012, 0.012, 0.02, 0.0, 0.0, 0.0)),
                    ("I1", "I", 1 / 3, 2 / 3, 0.25, 0.015), ("Cd2", "Cd", 0.2, 0.4, 0.1, 0.03)])
# The coefficients of the harmonic strain models 7 and 9 (Str 4: Y00, Y20,
# Y40, Y43- and Y60, Y63-, Y66+) and of the harmonic size model 16 (Y00 to
# Y63- and Y66+), the terms of the threefold symmetry large: each is
# invariant in -3m with the twofold axes along a (R -3 m and P -3 m 1), so
# the members of a class keep one width.
# The size term is a Lorentzian width: the profile is a pseudo-Voigt of
# Gaussian and Lorentzian widths (Npr 7), which reads the Lorentzian strain
# coefficient (0) after the strain groups.
HARMONIC_STRAIN = [(10.0, 3.0, 2.0, 6.0), (1.0, 5.0, 1.5, 0.0)]
# The size term stays positive in every direction (2.6 to 9.2 times the
# unit), the members of the classes 0 1 2 and 1 0 2 of P -3 m 1, at one
# angle, getting 2.8 and 9.2.
HARMONIC_SIZE = [(6.0, 1.0, 0.5, 2.5, 0.3, 1.5), (0.5, 0.0, 0.0)]
# Size coefficients whose term is negative along the members of 0 1 2 in
# P -3 m 1 (-0.81 times the unit) and positive along those of 1 0 2 (12.4):
# the Lorentzian width of the first class is fixed near 0, a sharp peak.
HARMONIC_SIZE_NEGATIVE = [(6.0, 1.5, 1.0, 4.5, 0.6, 3.6), (1.2, 0.0, 0.0)]

# A rhombohedral crystal whose rhombohedral angle is small.
RHOMB_A, RHOMB_ALPHA = 10.47, 24.0


def phase(name, xs, **extra):
    return dict(name=name, symbol=symbol_of(xs), cell=xs.unit_cell().parameters(), atoms=rows(xs), **extra)


def descriptions(xs, setting=None):
    """The crystal in its group, in P 1, in an acentric subgroup (its
    operators given explicitly) and, when given, after the change of basis
    setting."""
    sub = acentric_subgroup(xs)
    d = in_subgroup(xs, sub)
    ops = [op.as_xyz() for op in sub]
    out = [("group", phase("group", xs)), ("P 1", phase("P 1", in_p1(xs))),
           ("subgroup", dict(phase("subgroup", d), symbol="P 1", ops=ops, cen=1))]
    if setting:
        out.append((setting, phase(setting, changed(xs, setting))))
    return out


def group_and_descriptions(make, kind, xs, setting=None, **extra):
    """A case that runs the crystal in each description (its phase given the
    entries of extra) and compares every one with the group's."""
    def case(dalverin, work, tally):
        runs = []
        for n, (what, ph) in enumerate(descriptions(xs, setting)):
            code = "d%d" % n
            if run_job(dalverin, work, tally, code, make([dict(ph, **extra)])):
                runs.append((what, prf_points(work, code), hkl_rows(work, code + ".hkl")))
        for what, pts, refl in runs[1:]:
            compare_points(tally, "%s, %s against the group" % (kind, what), runs[0][1], pts)
            compare_reflections(tally, "%s, %s against the group" % (kind, what), runs[0][2], refl)
    return case


def texture_case(nor, pref=(0.0, 0.0), **texture):
    """The hexagonal crystal with the texture model nor about the axis 100,
    in its group and in P 1."""
    def case(dalverin, work, tally):
        runs = []
        for n, d in enumerate((HEX, in_p1(HEX))):
            ph = phase("texture", d, axis=(1.0, 0.0, 0.0), pref=pref, **texture)
            code = "t%d" % n
            if run_job(dalverin, work, tally, code, cw_job([ph], nor=nor, thmax=90.0, step=0.02)):
                runs.append(prf_points(work, code))
        if len(runs) == 2:
            compare_points(tally, "preferred orientation Nor %d, P 1 against the group" % nor, runs[0], runs[1])
    return case


def rhombohedral_case(dalverin, work, tally):
    """R -3 m on rhombohedral axes (alpha 24 degrees, explicit operators)
    against its hexagonal cell."""
    rh = structure("R -3 m :R", (RHOMB_A,) * 3 + (RHOMB_ALPHA,) * 3,
                   [("Bi1", "Bi", 0.4, 0.4, 0.4, 0.008), ("Te1", "Te", 0.0, 0.0, 0.0, 0.009),
                    ("Te2", "Te", 0.21, 0.21, 0.21, 0.007)])
    hx = rh.change_basis(rh.space_group_info().change_of_basis_op_to_reference_setting())
    ops = [op.as_xyz() for op in rh.space_group() if op.r().determinant() > 0]
    runs = []
    for code, ph in (("hex", phase("hexagonal axes", hx)),
                     ("rho", dict(phase("rhombohedral axes", rh), symbol="R -3 m:R", ops=ops, cen=2))):
        if run_job(dalverin, work, tally, code, cw_job([ph], job=3, thmin=5.0, thmax=60.0, step=0.01)):
            runs.append((prf_points(work, code), hkl_spacings(work, code + ".hkl")))
    if len(runs) == 2:
        # The metric rounded to single precision moved the flanks by 1.3E-4
        # of the largest count; in double precision they hold 3E-5.
        compare_points(tally, "rhombohedral against hexagonal axes", runs[0][0], runs[1][0], free_scale=True,
                       tol=5.0e-5)
        # The d-spacings to the rounding of the list: one unit of its sixth
        # decimal (the metric rounded to single precision gave up to 7).
        hx_d, rh_d = runs[0][1], runs[1][1]
        tally.check(len(hx_d) == len(rh_d) and all(abs(a - b) <= 1.001e-6 for a, b in zip(hx_d, rh_d)),
                    "rhombohedral against hexagonal axes: d-spacings %s against %s" % (
                        [(a, b) for a, b in zip(hx_d, rh_d) if abs(a - b) > 1.001e-6][:4],
                        (len(hx_d), len(rh_d))))


def satellite_case(dalverin, work, tally):
    """A phase with k = (1/3, 0, 0) and the same phase with k = (2/3, 0, 0)
    give the same pattern; both have the positions of the cell tripled
    along a."""
    xs = structure("P 1", (4.1, 5.3, 6.2, 88.0, 95.0, 91.0),
                   [("Fe1", "Fe", 0.1, 0.2, 0.3, 0.005), ("O1", "O", 0.6, 0.3, 0.8, 0.008)])
    a, b, c, al, be, ga = xs.unit_cell().parameters()
    runs = {}
    for code, ph in (("k13", phase("k = 1/3", xs, k=[(1 / 3, 0.0, 0.0)])),
                     ("k23", phase("k = 2/3", xs, k=[(2 / 3, 0.0, 0.0)])),
                     ("sup", dict(phase("3a cell", xs), cell=(3 * a, b, c, al, be, ga)))):
        if run_job(dalverin, work, tally, code, cw_job([ph], job=3, thmin=5.0, thmax=120.0, step=0.03)):
            runs[code] = (prf_points(work, code), hkl_rows(work, code + ".hkl"))
    if "k13" in runs and "k23" in runs:
        compare_points(tally, "k = 2/3 against k = 1/3", runs["k13"][0], runs["k23"][0])
    for code in ("k13", "k23"):
        if code in runs and "sup" in runs:
            mine = sorted(set(round(x, 2) for x, _ in runs[code][1]))
            theirs = sorted(set(round(x, 2) for x, _ in runs["sup"][1]))
            tally.check(mine == theirs, "%s: positions other than those of the 3a cell: %s" % (
                code, sorted(set(mine) ^ set(theirs))[:6]))


TLS_NAMES = ["T11", "T22", "T33", "T12", "T13", "T23", "L11", "L22", "L33", "L12", "L13", "L23",
             "S11", "S22", "S33", "S12", "S13", "S21", "S23", "S31", "S32"]


def rigid_phases():
    """A rigid tetrahedron with Ca in P 1 21/c 1, a tetrahedron with Mg and
    TLS motion (T isotropic, L and S 0: every atom's displacement is T) in
    P 1 whose first reflection lies lower, and a plain phase; each as
    rigid-body groups and as its atoms given explicitly."""
    eight_pi2 = 8.0 * math.pi ** 2

    def tetrahedron(symbol, cell, metal, origin, b_metal, label, t_iso):
        uc = uctbx.unit_cell(cell)
        offsets = [(0.0, 0.0, 0.0), (0.9, 0.9, 0.9), (-0.9, -0.9, 0.9), (-0.9, 0.9, -0.9), (0.9, -0.9, -0.9)]
        grouped, explicit = [], []
        for n, off in enumerate(offsets):
            frac = [o + f for o, f in zip(origin, uc.fractionalize(off))]
            typ, b = (metal.upper(), b_metal) if n == 0 else ("O", 0.9)
            group = (off, origin if n == 0 else None, 5.0 if t_iso else 1.0)
            grouped.append(("%s%d" % (label, n + 1), typ, *frac, b, 1.0, group))
            explicit.append(("%s%d" % (typ[:2], n + 1), typ, *frac, b + eight_pi2 * t_iso, 1.0, None))
        free = ("O", "O", 0.5 + origin[0], 0.1, 0.2, 0.5, 1.0, None)
        grouped.append(free)
        explicit.append(("OF", "O", *free[2:7], None))
        name = "rigid %s" % metal
        further = [(n, t_iso if n in ("T11", "T22", "T33") else 0.0) for n in TLS_NAMES] if t_iso else []
        return (dict(name=name, symbol=symbol, cell=cell, atoms=grouped, jbt=4, further=further),
                dict(name=name, symbol=symbol, cell=cell, atoms=explicit))
    ca = tetrahedron("P 1 21/c 1", (5.5, 7.0, 8.0, 90.0, 105.0, 90.0), "Ca", (0.21, 0.13, 0.27), 0.6, "RB", 0.0)
    mg = tetrahedron("P 1", (9.1, 6.2, 6.6, 90.0, 90.0, 90.0), "Mg", (0.33, 0.41, 0.52), 0.4, "TB", 0.012)
    plain = phase("plain", ORTHO)
    return [ca, mg, (plain, plain)]


# A distorted monoclinic crystal given by symmetry modes (Jbt 6): mode 1
# moves Fe and O1, mode 2 moves O2 by two polarisation vectors that add.
# (number, atom, vector, normalisation) and the amplitudes.
MODE_VECTORS = [(1, "Fe1", (0.1, 0.0, 0.05), 0.5), (1, "O1", (0.0, 0.2, 0.0), 0.5),
                (2, "O2", (0.05, 0.05, -0.1), 1.0), (2, "O2", (0.0, 0.1, 0.0), 0.5)]
MODE_AMPLITUDES = (0.6, 0.15)


def mode_phase():
    """The mode phase and the same crystal with its displaced atoms given
    explicitly."""
    parent = [("Fe1", "FE", 0.12, 0.23, 0.34, 0.4), ("O1", "O", 0.30, 0.05, 0.20, 0.6),
              ("O2", "O", 0.62, 0.41, 0.15, 0.7)]
    moved = []
    for lab, typ, x, y, z, b in parent:
        pos = [x, y, z]
        for n, atom, v, coeff in MODE_VECTORS:
            if atom == lab:
                pos = [p + MODE_AMPLITUDES[n - 1] * coeff * c for p, c in zip(pos, v)]
        moved.append((lab, typ, *pos, b, 1.0, None))
    modes = ["V_MODES %3d" % len(MODE_VECTORS),
             "! Nm  Atm     Irrep               Vx        Vy        Vz         Coeff"]
    modes += ["%4d  %-6s  GM1+       %10.5f%10.5f%10.5f%12.5f" % ((n, atom) + v + (coeff,))
              for n, atom, v, coeff in MODE_VECTORS]
    modes += ["A_MODES %3d" % len(MODE_AMPLITUDES)] + [" A%d  %.5f  0.00" % (k + 1, a)
                                                      for k, a in enumerate(MODE_AMPLITUDES)]
    common = dict(name="modes", symbol="P 1 21/c 1", cell=(6.1, 7.3, 5.9, 90.0, 98.0, 90.0))
    return (dict(common, jbt=6, modes=modes, atoms=[(*a[:6], 1.0, None) for a in parent]),
            dict(common, atoms=moved))


def grouped_case(make_phases, orders):
    """Phases described by groups or modes against their atoms given
    explicitly, in jobs of two and three phases in the given orders: per
    phase, the reflections of each job against those of the explicit job
    (the first two or all three phases in their order); per point, the
    pattern."""
    return lambda dalverin, work, tally: grouped_jobs(dalverin, work, tally, make_phases(), orders)


def grouped_jobs(dalverin, work, tally, phases, orders):
    explicit = {}
    for size in (3, 2):
        code = "e%d" % size
        if run_job(dalverin, work, tally, code, rigid_job([phases[i][1] for i in range(size)])):
            explicit[size] = (prf_points(work, code), hkl_sections(work, code + ".hkl"))
    for n, order in enumerate(orders):
        code = "g%d" % n
        if len(order) not in explicit or not run_job(dalverin, work, tally, code,
                                                     rigid_job([phases[i][0] for i in order])):
            continue
        pts, sections = prf_points(work, code), hkl_sections(work, code + ".hkl")
        what = "phases in the order %s" % [phases[i][0]["name"] for i in order]
        ref_pts, ref_sections = explicit[len(order)]
        compare_points(tally, what, ref_pts, pts)
        for k, i in enumerate(order):
            compare_reflections(tally, "%s, %s" % (what, phases[i][0]["name"]), ref_sections.get(i + 1, []),
                                sections.get(k + 1, []))


def rigid_job(phases):
    return cw_job(phases, job=3, thmin=8.0, thmax=70.0, step=0.02)


def sx_rows(folder, code):
    """(h, k, l) -> calculated intensity of a simulated single-crystal
    intensity file."""
    out = {}
    for line in cj.read(folder, code + ".int").split("\n"):
        w = line.split()
        if len(w) >= 5 and all(t.lstrip("-").isdigit() for t in w[:3]):
            out[tuple(int(t) for t in w[:3])] = float(w[3])
    return out


def single_crystal_case(model, values):
    """The monoclinic crystal of the single-crystal jobs with the extinction
    model, in its group and in P 1: every reflection that both list (or its
    Friedel mate) gets the same calculated intensity."""
    def case(dalverin, work, tally):
        xs = structure("P 1 21/c 1", (5.5, 7.0, 8.0, 90.0, 105.0, 90.0),
                       [("Fe1", "Fe", 0.12, 0.23, 0.34, 0.4 / (8 * math.pi ** 2)),
                        ("O1", "O", 0.30, 0.05, 0.20, 0.6 / (8 * math.pi ** 2)),
                        ("O2", "O", 0.62, 0.41, 0.15, 0.7 / (8 * math.pi ** 2))])
        runs = []
        for n, d in enumerate((xs, in_p1(xs))):
            atoms = "".join(cj.SX_ATOM.format(a[0], a[1], a[2], a[3], a[4], a[5]) for a in rows(d))
            block = cj.SX_PHASE.format(name="extinction", nat=d.scatterers().size(), group=symbol_of(d),
                                       scale="10.00000", cell=" ".join("%.4f" % v for v in d.unit_cell().parameters()),
                                       atoms=atoms)
            block = block.replace("  0.0 0.0 0.0 0.0 0.0 0.0 0.0  0\n",
                                  "  %s  %d\n" % (" ".join("%.4f" % v for v in values), model), 1)
            text = cj.SX_HEAD.format(title="COMM extinction", job=0, nph=1, cry=4, nre=0) + block + cj.SX_TAIL
            code = "x%d" % n
            if run_job(dalverin, work, tally, code, text):
                runs.append(sx_rows(work, code))
        if len(runs) != 2:
            return
        group, p1 = runs
        big = max(group.values()) if group else 0.0
        common = 0
        worst = 0.0
        for hkl, i in group.items():
            other = p1.get(hkl, p1.get(tuple(-v for v in hkl)))
            if other is not None:
                common += 1
                worst = max(worst, abs(i - other))
        tally.check(common >= 0.8 * len(group) and worst <= REFLECTION_TOL * big,
                    "single crystal, extinction model %d: %d common reflections of %d, differ by %.3g of the largest" % (
                        model, common, len(group), worst / big if big else 0.0))
        print("single crystal, extinction model %d: %d reflections, largest difference %.1e of the largest" % (
            model, common, worst / big if big else 0.0))
    return case


CASES = [
    ("xray", group_and_descriptions(lambda p: cw_job(p, job=2, thmax=90.0, step=0.02), "X-rays", HEX)),
    ("neutron", group_and_descriptions(lambda p: cw_job(p, job=3, thmax=70.0, step=0.02), "neutrons", ORTHO,
                                       "y,z,x")),
    ("tof", group_and_descriptions(tof_job, "time of flight", ORTHO)),
    ("nor0", texture_case(0, pref=(1.3, 0.1))),
    ("nor1", texture_case(1, pref=(0.7, 0.1))),
    ("nor2", texture_case(2, axes=[(1.0, 0.0, 0.0, 0.8, 0.6), (0.0, 0.0, 1.0, 1.2, 0.4)])),
    ("nor3", texture_case(3, axes=[(1.0, 0.0, 0.0, 0.8, 1.0)], steps=12)),
    ("rhombohedral", rhombohedral_case),
    ("satellites", satellite_case),
    ("rigid", grouped_case(rigid_phases, [list(p) for p in itertools.permutations(range(3))] + [[1, 0]])),
    # The mode phase with the TLS and the rigid phase; a mode phase comes
    # first in a job (a phase after it may not have more modes).
    ("modes", grouped_case(lambda: [mode_phase()] + rigid_phases()[1::-1], [[0, 1, 2], [0, 2, 1], [0, 1]])),
] + [("harmonic%d" % model, group_and_descriptions(
    lambda p: cw_job(p, job=3, thmin=5.0, thmax=90.0, step=0.02), "harmonic strain model %d and size model 16" % model,
    xs, str=4, strain_model=model, size_model=16, npr="7", micro=HARMONIC_SIZE + HARMONIC_STRAIN + [(0.0,)]))
    for model, xs in ((7, TRIG_R), (9, TRIG_P))] + [
    ("negative size", group_and_descriptions(lambda p: cw_job(p, job=3, thmin=5.0, thmax=90.0, step=0.02),
                                             "harmonic size model 16 negative in one class", TRIG_P, size_model=16,
                                             npr="7", micro=HARMONIC_SIZE_NEGATIVE))] + [("extinction%d" % m, single_crystal_case(m, v)) for m, v in (
    # The mosaic models 2 and 3 take the path length of each reflection
    # from observed data: a simulation gives them none (y = 1).
    (1, (0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0)), (4, (0.5, 0.4, 0.3, 0.05, 0.02, 0.01, 0.0)))]

if __name__ == "__main__":
    sys.exit(console_cases("oracle_two_descriptions", sys.argv[1], CASES))
