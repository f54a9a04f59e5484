"""Flipping-ratio jobs run by the console program dalverin, against a numpy
model of the polarised-neutron cross-sections.

The structure: P 1 21/c 1 with an Fe3+ atom carrying a refinable radial-
integral form factor (type "MPOL", spin moment c0 = 4 in front of <j0>,
the higher integrals switched off) and two O atoms, all in general
positions with isotropic B.  For every reflection numpy sums the nuclear
structure factor N (Fermi lengths Fe 0.945, O 0.5803 in 1E-12 cm) and the
magnetic one M = 0.269542 c0 <j0>(s^2) x the same sum over the Fe sites,
both over the whole group, and forms the ratio of a moment parallel to the
field of the two beam polarisations P+ and P-:

    R = (|N|^2 + q |M|^2 + 2 P+ q Re(N M*)) / (|N|^2 + q |M|^2 - 2 P- q Re(N M*)),

q being the squared sine of the angle between the scattering vector and
the field (here the Cartesian z axis of the crystal); q goes to the file.

- Exact ratios, no extinction model, nothing refined: every calculated
  ratio of the listing equals the model's, and RFlip lies below 0.01.
- The same ratios with the extinction model 1, 2, 3 or 4 and all its
  parameters 0: the listed ratios are unchanged and RFlip stays below 0.01
  (a zero extinction is no extinction).
- A phase with magnetic domains (MAGDOM) is refused at the start, named:
  the ratios are formed without domains.
- Ratios with 1 % Gaussian noise (fixed seed), no extinction model, the
  moment c0 started at 3.0 and refined: it comes back to 4.0 within three
  of its standard deviations, and Chi2(I+/I-) lies near 1.
- Exact ratios of a crystal with extinction (model 1, Ext1 = 400): each
  cross-section, the non-spin-flip ones |N +- q M|^2 and the spin-flip one
  q (1 - q) |M|^2, gets its factor y = 1 / sqrt(1 + Ext1 p) with
  p = sigma lambda^3 0.001 / sin(2 theta), and

    R = (s w+ + 2 q Re(N M*) v+ + y_sf q (1 - q) |M|^2) / (s w- + 2 q Re(N M*) v- + y_sf q (1 - q) |M|^2)

  with s = |N|^2 + q^2 |M|^2, w+- = (y+ (1 +- P+-) + y- (1 -+ P+-)) / 2 and
  v+- = +-(y+ (1 +- P+-) - y- (1 -+ P+-)) / 2.  The listed ratios are these
  (no second spin-flip factor on top), RFlip stays below 0.01, and the moment
  refined from 3.0 with Ext1 fixed comes back to 4.0.
- Ratios with 1 % noise and the scale Sc1 = 1.2 (which only scales M, and
  the model does the same): the listed ratios are the model's and RFlip is
  100 Sum|Ro - Rc| / Sum Ro of the model's ratios, not of Sc1 Rc.
- A lambda/2 contamination x = 0.05 with extinction (model 1, Ext1 = 400)
  and Sc1 = 1.2: the companion 2h diffracts half the wavelength at the
  same angle (the same q), and x times its intensities add to those of h
  in each spin state before the division,

    R = (I+(h) + x I+(2h)) / (I-(h) + x I-(2h)),

  I+ and I- being the numerator and the denominator of each one's ratio
  above, the companion's with its own extinction factors formed at lambda/2
  and the same scale on M.  RFlip stays below 0.01, and the moment refined
  from 3.0 against these ratios with 1 % noise comes back to 4.0, and with
  it the fraction x refined from 0.02 comes back to 0.05.  A simulation
  (Cry 4) with the same contamination lists and writes these ratios.
- The same crystal with the moment 0, given the ratios of the magnetic one:
  nothing is magnetic, each spin state sees the same intensities, the
  companion's included, and every calculated ratio is 1.

The program is found in the build folder named by DALVERIN (else the
parent of the probe folder)."""
import math
import os
import random
import re
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import console_cases, run_console_job  # noqa: E402

CELL = (5.5, 7.0, 8.0, 90.0, 105.0, 90.0)
GROUP = "P 1 21/c 1"
# (x, y, z) -> the four general positions of P 1 21/c 1.
OPERATORS = [(np.diag([1, 1, 1]), (0.0, 0.0, 0.0)), (np.diag([-1, 1, -1]), (0.0, 0.5, 0.5)),
             (np.diag([-1, -1, -1]), (0.0, 0.0, 0.0)), (np.diag([1, -1, 1]), (0.0, 0.5, 0.5))]
FERMI = {"Fe": 0.945, "O": 0.5803}
# <j0> of Fe3+ as A, a, B, b, C, c, D (P. J. Brown's tables).
J0_FE3 = (0.3972, 13.2442, 0.6295, 4.9034, -0.0314, 0.3496, 0.0044)
MAGNETIC = 0.269542
MOMENT = 4.0
# label, element, x, y, z, B
ATOMS = [("Fe3", "Fe", 0.12, 0.23, 0.34, 0.40), ("O1", "O", 0.30, 0.05, 0.20, 0.60),
         ("O2", "O", 0.62, 0.41, 0.15, 0.70)]
LAMBDA = 0.84
POLARP, POLARM = 0.95, 0.93
SEED = 20261218


def reciprocal_metric():
    a, b, c, al, be, ga = CELL
    ca, cb, cg = (math.cos(math.radians(v)) for v in (al, be, ga))
    sg = math.sin(math.radians(ga))
    # Direct basis in Cartesian coordinates (x along a, y in the ab plane).
    A = np.array([[a, 0.0, 0.0], [b * cg, b * sg, 0.0],
                  [c * cb, c * (ca - cb * cg) / sg, 0.0]])
    A[2, 2] = math.sqrt(c * c - A[2, 0] ** 2 - A[2, 1] ** 2)
    B = np.linalg.inv(A).T  # rows: a*, b*, c* in Cartesian coordinates
    return B


def j0(s2):
    A, a, B, b, C, c, D = J0_FE3
    return A * math.exp(-a * s2) + B * math.exp(-b * s2) + C * math.exp(-c * s2) + D


def structure_factors(h, s2, moment):
    """(N, M) of reflection h, summed over the whole group."""
    n = m = 0j
    for label, element, x, y, z, b in ATOMS:
        t = math.exp(-b * s2)
        geometric = 0j
        for rot, tr in OPERATORS:
            site = rot @ np.array([x, y, z]) + np.array(tr)
            geometric += np.exp(2j * math.pi * float(np.dot(h, site)))
        n += FERMI[element] * t * geometric
        if label == "Fe3":
            m += MAGNETIC * moment * j0(s2) * t * geometric
    return n, m


def spins(n, m, q, s2=0.0, ext1=0.0, lam=LAMBDA):
    """The intensities (I+, I-) of the two spin states, whose ratio is the
    flipping ratio: without extinction (ext1 0) sigma0 +- 2 P+- q Re(N M*);
    with the isotropic extinction (model 1) of a crystal whose
    cross-sections are those of the whole cell, at wavelength lam, the
    numerator and the denominator of the ratio above."""
    n2, m2, nm = abs(n) ** 2, abs(m) ** 2, (n * m.conjugate()).real
    if ext1 == 0.0:
        s0 = n2 + q * m2
        return s0 + 2.0 * POLARP * q * nm, s0 - 2.0 * POLARM * q * nm
    x = s2 * lam * lam
    sin2t = 2.0 * math.sqrt(x * (1.0 - x))

    def y(sigma):
        return 1.0 / math.sqrt(1.0 + ext1 * sigma * lam ** 3 * 0.001 / sin2t)

    yp, ym = y(abs(n + q * m) ** 2), y(abs(n - q * m) ** 2)
    sf = y(q * (1.0 - q) * m2) * q * (1.0 - q) * m2
    wp, vp = 0.5 * (yp * (1 + POLARP) + ym * (1 - POLARP)), 0.5 * (yp * (1 + POLARP) - ym * (1 - POLARP))
    wm, vm = 0.5 * (yp * (1 - POLARM) + ym * (1 + POLARM)), 0.5 * (yp * (1 - POLARM) - ym * (1 + POLARM))
    s = n2 + q * q * m2
    return s * wp + 2.0 * q * nm * vp + sf, s * wm + 2.0 * q * nm * vm + sf


def ratio(n, m, q):
    plus, minus = spins(n, m, q)
    return plus / minus


def reflections(ext1=0.0, scale=1.0, xl2=0.0, moment=MOMENT):
    """(h, q, R) of the reflections used: not absent, 0.08 <= s <= 0.42
    with s = sin(theta)/lambda, and |R - 1| at least 0.02 (of the crystal
    without extinction, scale 1 and the moment MOMENT, so that every call
    keeps the same reflections).  R is that of extinction ext1, scale
    factor scale and the moment moment, with xl2 times the intensities of
    2h at half the wavelength added to each spin state."""
    B = reciprocal_metric()
    rows = []
    for h in range(0, 4):
        for k in range(0, 5):
            for l in range(-5, 6):
                if (h, k, l) == (0, 0, 0) or (h == 0 and l < 0):
                    continue
                if (k == 0 and l % 2) or (h == 0 and l == 0 and k % 2):
                    continue  # h0l with l odd, 0k0 with k odd
                hv = np.array([h, k, l], dtype=float)
                g = hv @ B
                s = 0.5 * float(np.linalg.norm(g))
                if not 0.08 <= s <= 0.42:
                    continue
                # As the file gives it, to four decimals.
                q = round(1.0 - (g[2] / np.linalg.norm(g)) ** 2, 4)
                if q < 0.2:
                    continue
                n, m = structure_factors(hv, s * s, MOMENT)
                if abs(ratio(n, m, q) - 1.0) < 0.02 or abs(n) < 0.05:
                    continue
                rows.append(((h, k, l), q, model_ratio(hv, s, q, ext1, scale, xl2, moment)))
    return rows


def model_ratio(hv, s, q, ext1=0.0, scale=1.0, xl2=0.0, moment=MOMENT):
    """R of reflection hv (s = sin(theta)/lambda, q) as reflections() forms it."""
    n, m = structure_factors(hv, s * s, moment)
    plus, minus = spins(n, scale * m, q, s * s, ext1)
    if xl2 > 0.0:
        # 2h at lambda/2 diffracts at the angle of h, along the same direction.
        n2, m2 = structure_factors(2.0 * hv, 4.0 * s * s, moment)
        plus2, minus2 = spins(n2, scale * m2, q, 4.0 * s * s, ext1, 0.5 * LAMBDA)
        plus, minus = plus + xl2 * plus2, minus + xl2 * minus2
    return plus / minus


def flip_file(rows):
    lines = ["Flipping ratios of Fe3 in P 21/c", "(3i4,2f10.5,i4,5f8.4)",
             f"{LAMBDA:8.4f}   2   0 {POLARP:7.4f} {POLARM:7.4f}   0"]
    for (h, k, l), q, value, sigma in rows:
        lines.append(f"{h:4d}{k:4d}{l:4d}{value:10.5f}{sigma:10.5f}   1{q:8.4f}  0.0000  0.0000  0.0000  0.0000")
    return "\n".join(lines) + "\n"


def pcr(moment, refine, ext_model, ext1=0.0, scale=1.0, xl2=0.0, refine_xl2=False, simulation=False,
        commands=()):
    """The PCR file of the phase: the moment c0 of Fe3 refined or fixed,
    the extinction model with Ext1 = ext1 and the others 0, the scale
    factor Sc1 = scale, the lambda/2 fraction xl2, refined or fixed; or the
    simulation (Cry 4) of the ratios up to 2theta = 40 degrees with the
    orientation matrix of the crystal's Cartesian frame."""
    n = (1 if refine else 0) + (1 if refine_xl2 else 0)
    cry, thmax = (4, 40.0) if simulation else (1, 90.0)
    xl2_code = f"{10.0 * n + 1.0:.1f}" if refine_xl2 else "0.0"
    lines = [f"Flipping ratios {GROUP}",
             "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut",
             f"   1   0   1   0   0   0   0   0   0   0   0   0   0   0   {cry}   0   0   0   0",
             "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana",
             "   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0",
             "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0",
             f"  10 0.01 1.00 1.00 1.00 1.00     1.0000   0.000   {thmax:.4f}   0.000   0.000",
             "!", f"{n:7d}    !Number of refined parameters", "!" + "-" * 79, "Fe3 flipping ratios"]
    if commands:
        lines += ["COMMANDS"] + list(commands) + ["END COMMANDS"]
    lines += ["!",
             "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More",
             f"{len(ATOMS):4d}   0   0 0.0 0.0 1.0  10   4   0   0   0         0.000   0   0   0", "!",
             GROUP,
             "!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type  Spc"]
    for label, element, x, y, z, b in ATOMS:
        typ = "MPOL" if label == "Fe3" else element.upper()
        nt = 4 if label == "Fe3" else 0
        lines.append(f"{label:<6s} {typ:<4s}   0  0 {x:9.5f} {y:9.5f} {z:9.5f} {b:9.5f}  1.00000 {nt:4d}    0")
        lines.append("                  0.00      0.00      0.00      0.00      0.00")
        if nt == 4:
            code = "11.00" if refine else "0.00"
            lines.append(f"  {moment:9.5f}   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000 <-FormFactor")
            lines.append(f"  {code:>9s}      0.00      0.00      0.00      0.00      0.00      0.00")
            lines.append("    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000")
            lines.append("       0.00      0.00      0.00      0.00      0.00      0.00      0.00")
    lines += ["!-------> Profile Parameters for Pattern #  1", "! Scale Factors",
              f"  {scale:.5f}   0.0 0.0 0.0 0.0 0.0  1", "  0.00  0.0 0.0 0.0 0.0 0.0",
              "! Extinction Parameters", f"  {ext1:.4f} 0.0 0.0 0.0 0.0 0.0 0.0  {ext_model}",
              "  0.0 0.0 0.0 0.0 0.0 0.0 0.0",
              "!     a          b         c        alpha      beta       gamma",
              "  " + " ".join(f"{v:.4f}" for v in CELL), "  0.0 0.0 0.0 0.0 0.0 0.0",
              "!  x-Lambda/2", f"  {xl2:.4f} 0.0 0.0 0.0 0.0", f"  {xl2_code} 0.0 0.0 0.0 0.0"]
    if simulation:
        lines += ["!  Lambda  Ityp  Ipow  Polarp  Polarm  UB", f"  {LAMBDA:.4f}   2   0   {POLARP}   {POLARM}   1",
                  "! UB_matrix"]
        lines += ["  " + " ".join(f"{v:.6f}" for v in row) for row in reciprocal_metric().T]
    lines += ["!  2Th1/TOF1    2Th2/TOF2  Pattern to plot", "   0.000  180.000  1", ""]
    return "\n".join(lines)


def listed_ratios(text):
    """(h, k, l) -> the calculated ratio of the final listing."""
    got = {}
    for m in re.finditer(r"^\s*(-?\d+)\s+(-?\d+)\s+(-?\d+)\s+0\s+-?\d+\s+(-?\d+\.\d+)\s+(-?\d+\.\d+)\s", text, re.M):
        got[(int(m.group(1)), int(m.group(2)), int(m.group(3)))] = float(m.group(5))
    return got


def factor(text, name):
    m = list(re.finditer(re.escape(name) + r".*=\s*(\S+)\s*$", text, re.M))
    return float(m[-1].group(1)) if m else None


def exact(dalverin, work, t, rows, ext_model, ext1=0.0, scale=1.0, xl2=0.0, moment=MOMENT, observed=None):
    """The listed ratios of the crystal with the moment moment are those of
    rows; the file holds the ratios of observed (rows when None, and then
    RFlip stays below 0.01)."""
    what = f"exact ratios, extinction model {ext_model}, Ext1 {ext1}, Sc1 {scale}, x-Lambda/2 {xl2}, moment {moment}"
    with open(os.path.join(work, "fr.int"), "w") as fh:
        fh.write(flip_file([(h, q, r, 0.01 * r) for h, q, r in (observed or rows)]))
    with open(os.path.join(work, "fr.pcr"), "w") as fh:
        fh.write(pcr(moment, False, ext_model, ext1, scale, xl2))
    ok, why = run_console_job(dalverin, work, "fr", "fr.int")
    t.check(ok, f"{what}: {why}")
    if not ok:
        return
    out = open(os.path.join(work, "fr.out")).read()
    got = listed_ratios(out)
    t.check(len(got) == len(rows), f"{what}: {len(got)} ratios listed, {len(rows)} in the file")
    worst = 0.0
    for h, q, r in rows:
        value = got.get(h)
        t.check(value is not None and abs(value - r) <= 1e-4, f"{what}: {h} calculated {value}, model {r:.5f}")
        if value is not None:
            worst = max(worst, abs(value - r))
    print(f"{what}: {len(got)} ratios, largest difference {worst:.1e}")
    if observed is None:
        rflip = factor(open(os.path.join(work, "fr.sum")).read(), "RFlip-factor ")
        # Exact ratios to five decimals: what is left is rounding.
        t.check(rflip is not None and rflip < 0.01, f"{what}: RFlip {rflip}")
        print(f"{what}: RFlip {rflip}")


def with_domains(dalverin, work, t, rows):
    """The ratios are formed without magnetic domains: a phase that has
    them (here the twin law u,-v,-w, not an operator of the group) is
    refused at the start, the message naming the phase, rather than given
    the ratios of no domains."""
    with open(os.path.join(work, "fr.int"), "w") as fh:
        fh.write(flip_file([(h, q, r, 0.01 * r) for h, q, r in rows]))
    with open(os.path.join(work, "fr.pcr"), "w") as fh:
        fh.write(pcr(MOMENT, False, 0, commands=["MAGDOM u,v,w,-1 : 0.6 0.0", "MAGDOM u,-v,-w,-1 : 0.4 0.0"]))
    ok, why = run_console_job(dalverin, work, "fr", "fr.int")
    t.check(not ok, "a phase with domains is refused")
    want = " => Phase 1: flipping ratios are calculated without magnetic domains, and the phase has 2"
    t.check(want in why, f"the refusal names the phase and its domains: {why}")


def noisy_rows(rows):
    rng = random.Random(SEED)
    noisy = []
    for h, q, r in rows:
        sigma = 0.01 * r
        noisy.append((h, q, r + rng.gauss(0.0, sigma), sigma))
    return noisy


def refined(dalverin, work, t, rows, ext_model=0, ext1=0.0, scale=1.0, xl2=0.0, xl2_start=None):
    """The moment refined from 3.0 comes back to MOMENT; with xl2_start the
    lambda/2 fraction is refined too, from xl2_start, and comes back to
    xl2."""
    with open(os.path.join(work, "fm.int"), "w") as fh:
        fh.write(flip_file(noisy_rows(rows)))
    with open(os.path.join(work, "fm.pcr"), "w") as fh:
        fh.write(pcr(3.0, True, ext_model, ext1, scale, xl2 if xl2_start is None else xl2_start,
                     xl2_start is not None))
    ok, why = run_console_job(dalverin, work, "fm", "fm.int")
    t.check(ok, f"refinement: {why}")
    if not ok:
        return
    text = open(os.path.join(work, "fm.sum")).read()
    # The form-factor block: the seven values of Fe3, then their sigmas.
    m = re.search(r"^ Fe3\s+(-?\d+\.\d+)(?:\s+-?\d+\.\d+){6}\s*\n\s+(\d+\.\d+)", text, re.M)
    t.check(m is not None, "refinement: no form-factor values of Fe3 in the summary")
    chi2 = factor(text, "Chi2(I+/I-) ")
    t.check(chi2 is not None and 0.5 <= chi2 <= 2.0, f"refinement: Chi2(I+/I-) {chi2}")
    if m:
        c0, sigma = float(m.group(1)), float(m.group(2))
        t.check(0.0 < sigma < 0.1 and abs(c0 - MOMENT) <= 3.0 * sigma,
                f"refinement: moment {c0}({sigma}) against {MOMENT}")
        print(f"refinement: moment {c0}({sigma}) from 3.0, Chi2(I+/I-) {chi2}")
    if xl2_start is not None:
        # The listing's last block: value, shift and standard deviation.
        found = re.findall(r"=> Lambda/2 param:\s*\n\s*(\S+)\s+\S+\s+(\S+)", open(os.path.join(work, "fm.out")).read())
        t.check(bool(found), "refinement: no lambda/2 fraction in the listing")
        if found:
            x, sigma = float(found[-1][0]), float(found[-1][1])
            t.check(0.0 < sigma < 0.01 and abs(x - xl2) <= 3.0 * sigma,
                    f"refinement: x-Lambda/2 {x}({sigma}) from {xl2_start} against {xl2}")
            print(f"refinement: x-Lambda/2 {x}({sigma}) from {xl2_start}")


def scaled(dalverin, work, t, rows, calculated, scale):
    """Noisy ratios with Sc1 = scale: the listed ratios are the model's
    (calculated) and RFlip is formed from them as they are."""
    what = f"Sc1 = {scale}"
    noisy = noisy_rows(rows)
    with open(os.path.join(work, "fs.int"), "w") as fh:
        fh.write(flip_file(noisy))
    with open(os.path.join(work, "fs.pcr"), "w") as fh:
        fh.write(pcr(MOMENT, False, 0, 0.0, scale))
    ok, why = run_console_job(dalverin, work, "fs", "fs.int")
    t.check(ok, f"{what}: {why}")
    if not ok:
        return
    got = listed_ratios(open(os.path.join(work, "fs.out")).read())
    for h, q, r in calculated:
        value = got.get(h)
        t.check(value is not None and abs(value - r) <= 1e-4, f"{what}: {h} calculated {value}, model {r:.5f}")
    model = 100.0 * sum(abs(o - c[2]) for (_, _, o, _), c in zip(noisy, calculated)) / sum(o for _, _, o, _ in noisy)
    rflip = factor(open(os.path.join(work, "fs.sum")).read(), "RFlip-factor ")
    t.check(rflip is not None and abs(rflip - model) <= 0.005 + 1e-3 * model,
            f"{what}: RFlip {rflip}, model {model:.4f}")
    print(f"{what}: RFlip {rflip}, model {model:.4f}")


def simulated(dalverin, work, t, xl2):
    """A simulation (Cry 4) with extinction (model 1, Ext1 = 400), Sc1 = 1.2
    and the lambda/2 fraction xl2: every listed ratio, and the value the
    simulated file holds for it (for 0 < q < 1), is the model's for its
    q = 1 - u3^2/|u|^2, u = UB h, lambda/2 companion included."""
    what = f"simulation, x-Lambda/2 {xl2}"
    with open(os.path.join(work, "fr.int"), "w") as fh:
        fh.write(flip_file([(h, q, 1.0, 0.01) for h, q, _ in reflections()]))
    with open(os.path.join(work, "fsim.pcr"), "w") as fh:
        fh.write(pcr(MOMENT, False, 1, EXT1, 1.2, xl2, simulation=True))
    ok, why = run_console_job(dalverin, work, "fsim", "fr.int")
    t.check(ok, f"{what}: {why}")
    path = os.path.join(work, "fsim.int")
    t.check(os.path.exists(path), f"{what}: fsim.int not written")
    if not ok or not os.path.exists(path):
        return
    got = listed_ratios(open(os.path.join(work, "fsim.out")).read())
    written = {}
    # Title, format, wavelength line and the three rows of UB come first.
    for line in open(path).read().split("\n")[7:]:
        if len(line) >= 38 and not line.startswith("!"):
            written[(int(line[0:4]), int(line[4:8]), int(line[8:12]))] = float(line[12:25])
    t.check(len(got) >= 20, f"{what}: {len(got)} ratios listed")
    B = reciprocal_metric()
    worst = 0.0
    for h, value in got.items():
        g = np.array(h, dtype=float) @ B
        q = 1.0 - (g[2] / np.linalg.norm(g)) ** 2
        r = model_ratio(np.array(h, dtype=float), 0.5 * float(np.linalg.norm(g)), q, EXT1, 1.2, xl2)
        t.check(abs(value - r) <= 1e-4, f"{what}: {h} calculated {value}, model {r:.5f}")
        # The file leaves out a reflection along or across the field.
        if 1e-4 < q < 1.0 - 1e-4:
            t.check(h in written and abs(written[h] - r) <= 1e-4,
                    f"{what}: {h} written {written.get(h)}, model {r:.5f}")
        worst = max(worst, abs(value - r))
    print(f"{what}: {len(got)} ratios, largest difference {worst:.1e}")


EXT1 = 400.0


def main():
    rows = reflections()
    print(f"{len(rows)} reflections")
    cases = [(f"exact{m}", lambda d, w, t, m=m: exact(d, w, t, rows, m)) for m in (0, 1, 2, 3, 4)]
    cases.append(("refine", lambda d, w, t: refined(d, w, t, rows)))
    cases.append(("domains", lambda d, w, t: with_domains(d, w, t, rows)))
    extinct = reflections(EXT1)
    cases.append(("extinction", lambda d, w, t: exact(d, w, t, extinct, 1, EXT1)))
    cases.append(("refine_extinction", lambda d, w, t: refined(d, w, t, extinct, 1, EXT1)))
    # Sc1 multiplies M; the ratios of the file are those of scale 1.
    cases.append(("scale", lambda d, w, t: scaled(d, w, t, rows, reflections(0.0, 1.2), 1.2)))
    companions = reflections(EXT1, 1.2, 0.05)
    cases.append(("lambda2", lambda d, w, t: exact(d, w, t, companions, 1, EXT1, 1.2, 0.05)))
    cases.append(("refine_lambda2", lambda d, w, t: refined(d, w, t, companions, 1, EXT1, 1.2, 0.05)))
    cases.append(("refine_lambda2_fraction",
                  lambda d, w, t: refined(d, w, t, companions, 1, EXT1, 1.2, 0.05, xl2_start=0.02)))
    cases.append(("simulate_lambda2", lambda d, w, t: simulated(d, w, t, 0.05)))
    # Nothing magnetic: both spin states see the same intensities, the
    # companion's included, so every ratio is 1.
    ones = reflections(EXT1, 1.2, 0.05, 0.0)
    assert all(abs(r - 1.0) < 1e-12 for _, _, r in ones)
    cases.append(("lambda2_nothing_magnetic",
                  lambda d, w, t: exact(d, w, t, ones, 1, EXT1, 1.2, 0.05, 0.0, companions)))
    return console_cases("oracle_flipping_job", sys.argv[1], cases)


if __name__ == "__main__":
    sys.exit(main())
