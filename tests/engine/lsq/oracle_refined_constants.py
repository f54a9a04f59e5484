"""Refinements by the console program dalverin of synthetic rock-salt
patterns whose starting diffractometer constants or cell are off, against
an independent numpy model built from the published formulas: neutron
scattering lengths from cctbx, the rock-salt structure factor, the
intensity factor (0.5 TOF_2Theta d^4 for time of flight, 1/(2 sin^2 theta
cos theta) for constant wavelength), back-to-back exponentials convoluted
with a Gaussian (time of flight) or a Gaussian (constant wavelength), with
Poisson noise of a fixed seed.

- Time of flight, Dtt1 started 0.1 % high (and, in a second run, Dtt2 off
  by 3 us/A^2), cell fixed: the constant returns to the truth within two
  standard deviations in at most 9 cycles, and the last calculated profile
  is the model at the refined values to 0.01 % of the highest peak.
- Time of flight, cell started 0.3 % large: the scale returns to the truth
  within two standard deviations.
- Constant wavelength, cell started 0.2 % large, scale and both B refined:
  scale and B within one standard deviation of the truth; a second run of
  the PCR file the first one wrote moves none of them, nor the cell, by more
  than 0.2 standard deviations.

The program is found in the build folder named by DALVERIN (its parent
folder of the probes otherwise)."""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
from scipy.optimize import least_squares
from scipy.special import erfc, erfcx

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
from oracle_util import Tally, console_program  # noqa: E402

from cctbx.eltbx import neutron  # noqa: E402

# Bound coherent scattering lengths, 1E-12 cm.
B_NA = neutron.neutron_news_1992_table("Na").bound_coh_scatt_length().real / 10.0
B_CL = neutron.neutron_news_1992_table("Cl").bound_coh_scatt_length().real / 10.0

# The occupancy of both sites as the PCR file carries it (site multiplicity
# over the general one, 4/192, to the five decimals that a rewritten PCR
# file keeps).
OCC = 0.02083

DIM = "MaxPOINT = 3000 ! p\nMaxREFLX = 400 ! r\nMaxPARAM = 40 ! n\nMaxOVERL = 100 ! o\n"


# ---- The model ------------------------------------------------------------------

def reflections(a, dmin, dmax):
    """(d, multiplicity, all indices odd) of the face-centred cubic lattice:
    every integer triple of one parity counted, grouped by h^2 + k^2 + l^2
    and parity."""
    n = int(a / dmin) + 1
    r = np.arange(-n, n + 1)
    h, k, l = (x.ravel() for x in np.meshgrid(r, r, r, indexing="ij"))
    q = h * h + k * k + l * l
    keep = (h % 2 == k % 2) & (k % 2 == l % 2) & (q > 0)
    groups = {}
    for N, odd in zip(q[keep], h[keep] % 2 == 1):
        d = a / np.sqrt(N)
        if dmin <= d <= dmax:
            groups[(int(N), bool(odd))] = groups.get((int(N), bool(odd)), 0) + 1
    return [(a / np.sqrt(N), m, odd) for (N, odd), m in sorted(groups.items())]


def f_squared(d, odd, bna, bcl):
    """|F|^2 of rock salt (Na at 0 0 0, Cl at 1/2 1/2 1/2, four formula
    units at occupancy 48 OCC)."""
    s2 = 0.25 / d ** 2
    na, cl = B_NA * np.exp(-bna * s2), B_CL * np.exp(-bcl * s2)
    return (4.0 * 48.0 * OCC) ** 2 * ((na - cl) ** 2 if odd else (na + cl) ** 2)


def exp_erfc(u, y):
    """exp(u) erfc(y) without overflow."""
    out = np.empty_like(u)
    pos = y > 0
    out[pos] = np.exp(u[pos] - y[pos] ** 2) * erfcx(y[pos])
    out[~pos] = np.exp(u[~pos]) * erfc(y[~pos])
    return out


def back_to_back(dt, alpha, beta, sig2):
    """Back-to-back exponentials convoluted with a Gaussian of variance sig2,
    unit area."""
    s = np.sqrt(2.0 * sig2)
    u = 0.5 * alpha * (alpha * sig2 + 2.0 * dt)
    v = 0.5 * beta * (beta * sig2 - 2.0 * dt)
    n = 0.5 * alpha * beta / (alpha + beta)
    return n * (exp_erfc(u, (alpha * sig2 + dt) / s) + exp_erfc(v, (beta * sig2 - dt) / s))


def tof_pattern(t, p):
    bank = 2.0 * np.sin(np.radians(p["bank"] / 2.0))
    y = np.full_like(t, p["bkg"])
    for d, m, odd in reflections(p["a"], (t[0] - 400.0) / p["dtt1"], (t[-1] + 400.0) / p["dtt1"]):
        pos = p["zero"] + p["dtt1"] * d + p["dtt2"] * d * d
        sig2 = p["sig0"] + p["sig1"] * d ** 2
        alpha, beta = p["a1"] / d, p["b0"] + p["b1"] / d ** 4
        y += p["scale"] * 0.5 * bank * d ** 4 * m * f_squared(d, odd, p["bna"], p["bcl"]) * \
            back_to_back(t - pos, alpha, beta, sig2)
    return y


def cw_pattern(tt, p):
    lam = p["lam"]
    y = np.full_like(tt, p["bkg"])
    dmin = lam / (2.0 * np.sin(np.radians(tt[-1] + 5.0) / 2.0))
    dmax = lam / (2.0 * np.sin(np.radians(tt[0] - 5.0) / 2.0))
    for d, m, odd in reflections(p["a"], dmin, dmax):
        st = lam / (2.0 * d)
        th = np.arcsin(st)
        t = np.tan(th)
        h = np.sqrt(p["u"] * t * t + p["v"] * t + p["w"])
        g = 2.0 * np.sqrt(np.log(2.0) / np.pi) / h * np.exp(-4.0 * np.log(2.0) * ((tt - np.degrees(2.0 * th)) / h) ** 2)
        y += p["scale"] * m / (2.0 * st * st * np.cos(th)) * f_squared(d, odd, p["bna"], p["bcl"]) * g
    return y


# ---- The jobs -------------------------------------------------------------------

def code(n):
    return f"{10.0 * n + 1.0:.2f}" if n else "0.00"


def header(title, job_line, data, pattern_lines, ncy, nref, rng):
    return f"""{title}
NPATT    1 1
W_PAT 1.0
!Nph Dum Ias Nre Cry Opt Aut
   1   0   0   0   0   1   0
!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int
{job_line}
! Files => DAT-file: x,  PCR-file: job
{data}
!Mat Pcr NLI Rpa Sym Sho
   0   1   0   0   1   0
!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana
   0   0   0   0   0   0   1   0   0   0   0
{pattern_lines}
!NCY  Eps  R_at  R_an  R_pr  R_gl
  {ncy} 0.01 1.0 1.0 1.0 1.0
!  Min   Step   Max    PSD    Sent0
  {rng[0]:.4f} {rng[1]:.4f} {rng[2]:.4f} 0.0 0.0
!
  {nref:5d}    !Number of refined parameters"""


def phase(npr, p, c):
    return f"""!-------------------------------------------------------------------------------
NaCl
!
!Nat Dis Ang Jbt Isy Str Furth       ATZ    Nvk More
   2   0   0   0   0   0   0       0.000    0   0
!Contributions (0/1) of this phase to the  1 patterns
 1
!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  1
   0 {npr:3d}   1   0   0
!     Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  1
  0.000  0.000  1.000  1.000  0.000  0.000  0.000
F m -3 m                 <--Space group symbol
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
Na1    NA   0.00000 0.00000 0.00000 {p['bna']:.5f} {OCC:.5f}   0   0   0    0
                 0.00 0.00 0.00 {c('bna')} 0.00
Cl1    CL   0.50000 0.50000 0.50000 {p['bcl']:.5f} {OCC:.5f}   0   0   0    0
                 0.00 0.00 0.00 {c('bcl')} 0.00
!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  {p['scale']:.6f}  0.0 0.0 0.0 0.0 0.0 0
  {c('scale')} 0.0 0.0 0.0 0.0 0.0"""


def cell_lines(p, c):
    return f"""!     a          b         c        alpha      beta       gamma      #Cell Info
  {p['a']:.6f} {p['a']:.6f} {p['a']:.6f} 90.0 90.0 90.0
  {c('cell')} {c('cell')} {c('cell')} 0.0 0.0 0.0"""


def tof_pcr(p, codes, ncy, rng):
    c = lambda k: code(codes.get(k, 0))  # noqa: E731
    pattern = f"""! Bkpos    Wdt   Iabscor  for Pattern#  1
  9000.0  12.0  0"""
    return "\n".join([
        header("NaCl time of flight", "   1   9   0   0   0   0   0   0   0   0   1   0   0   0", "tof.dat",
               pattern, ncy, max(codes.values()), rng),
        "!  Zero Code Dtt1 Code Dtt2 Code 2ThBank Code MORE ->Patt# 1",
        f"  {p['zero']:.4f} 0.0 {p['dtt1']:.4f} {c('dtt1')} {p['dtt2']:.5f} {c('dtt2')} {p['bank']:.3f} 0.0 0",
        "!   Background coefficients/codes  for Pattern#  1", f"  {p['bkg']:.3f} 0 0 0 0 0", "  0 0 0 0 0 0",
        phase(9, p, c),
        "!  Sig-2     Sig-1     Sig-0     Xt        Yt        Z1        Zo    Size-Model",
        f"  0.0 {p['sig1']:.4f} {p['sig0']:.4f} 0.0 0.0 0.0 0.0 0", "  0.0 0.0 0.0 0.0 0.0 0.0 0.0",
        "!  Gam-2     Gam-1     Gam-0     LStr      LSiz", "  0.0 0.0 0.0 0.0 0.0", "  0.0 0.0 0.0 0.0 0.0",
        cell_lines(p, c),
        "!  Pref1    Pref2    alph0    beta0    alph1    beta1",
        f"  0.0 0.0 0.0 {p['b0']:.5f} {p['a1']:.5f} {p['b1']:.5f}", "  0.0 0.0 0.0 0.0 0.0 0.0",
        "!  Shp1  CShp1  Shp2  CShp2", "  0.0 0.0 0.0 0.0",
        "!  TOF-min  TOF-max  Pattern to plot", f"   {rng[0]:.1f}  {rng[2]:.1f}  1", ""])


def cw_pcr(p, codes, ncy, rng):
    c = lambda k: code(codes.get(k, 0))  # noqa: E731
    pattern = f"""! lambda1 Lambda2 Ratio Bkpos Wdt Cthm muR AsyLim Rpolarz 2nd-muR -> Patt# 1
 {p['lam']:.5f} {p['lam']:.5f} 0.0 40.0 12.0 0.0 0.0 0.0 0.0 0.0"""
    return "\n".join([
        header("NaCl constant wavelength", "   1   0   0   0   0   0   0   0   0   0   0   0   0   0", "cw.dat",
               pattern, ncy, max(codes.values()), rng),
        "!  Zero Code SyCos Code SySin Code Lambda Code MORE ->Patt# 1",
        f"  0.0 0.0 0.0 0.0 0.0 0.0 {p['lam']:.5f} 0.0 0",
        "!   Background coefficients/codes  for Pattern#  1", f"  {p['bkg']:.3f} 0 0 0 0 0", "  0 0 0 0 0 0",
        phase(0, p, c),
        "!       U         V          W           X          Y        GauSiz   LorSiz Size-Model",
        f"  {p['u']:.5f} {p['v']:.5f} {p['w']:.5f} 0.0 0.0 0.0 0.0 0", "  0.0 0.0 0.0 0.0 0.0 0.0 0.0",
        cell_lines(p, c),
        "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4",
        "  0.0 0.0 0.0 0.0 0.0 0.0", "  0.0 0.0 0.0 0.0 0.0 0.0",
        "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot", f"   {rng[0]:.3f}  {rng[2]:.3f}  1", ""])


def data_text(rng, y):
    rows = [" ".join(f"{v:.0f}" for v in y[i:i + 10]) for i in range(0, len(y), 10)]
    return f"synthetic pattern\n{rng[0]:.4f} {rng[1]:.4f} {rng[2]:.4f}\n" + "\n".join(rows) + "\n"


def run(dalverin, work, name, pcr, data, rng, t, case):
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "dalverin.dim"), "w") as fh:
        fh.write(DIM)
    if pcr is not None:
        with open(os.path.join(work, name + ".pcr"), "w") as fh:
            fh.write(pcr)
        with open(os.path.join(work, name + ".dat"), "w") as fh:
            fh.write(data_text(rng, data))
    out = subprocess.run([dalverin, name], input="", capture_output=True, text=True, cwd=work, timeout=300)
    lines = out.stdout.rstrip("\n").split("\n")
    ok = out.returncode == 0 and lines[-1] == " => END"
    t.check(ok, f"{case}: status {out.returncode}, last lines {lines[-6:]}, stderr {out.stderr[-1500:]}")
    return ok


# ---- Reading the results --------------------------------------------------------

NUMBER = r"(-?\d+\.\d*)"


def last_match(text, pattern):
    found = re.findall(pattern, text)
    return found[-1] if found else None


def summary_values(work, name):
    """The last listed value and standard deviation of the scale, the
    diffractometer constants, the cell edge a and the two B (".out": value,
    shift, sigma; ".sum": value and sigma)."""
    out = open(os.path.join(work, name + ".out")).read()
    summ = open(os.path.join(work, name + ".sum")).read()
    v = {}
    m = last_match(summ, r"[Oo]verall scale factor :\s+" + NUMBER + r"\s+" + NUMBER)
    if m:
        v["scale"] = tuple(float(x) for x in m)
    for key, label in (("dtt1", r"dtt1 \(    TOFo=dtt1\*dsp    \):"), ("dtt2", r"dtt2 \(TOF=TOFo\+dtt2\*dsp\*dsp\):")):
        m = last_match(summ, r"T\.O\.F\.- " + label + r"\s+" + NUMBER + r"\s+" + NUMBER)
        if m:
            v[key] = tuple(float(x) for x in m)
    m = last_match(summ, r"=> Cell parameters\s+:\s*\n\s+" + NUMBER + r"\s+" + NUMBER)
    if m:
        v["a"] = tuple(float(x) for x in m)
    for key, label in (("bna", "Na1"), ("bcl", "Cl1")):
        # Label, then x, y, z and B as value, shift, sigma triples.
        m = last_match(out, r"\n " + label + r"\s+((?:-?\d+\.\d+\s*){15})")
        if m:
            f = [float(x) for x in re.findall(r"-?\d+\.\d{5}", m)]
            if len(f) >= 12:
                v[key] = (f[9], f[11])
    return v


def last_shifts(work, name):
    """The value and the shift of the last cycle of the scale and of Dtt1
    and Dtt2, from the ".out" triples (value, shift, sigma).  A run that
    converges lists its values once more after the last cycle with every
    shift set to zero: that listing is passed over."""
    out = open(os.path.join(work, name + ".out")).read().split(" =>  Parameter shifts set to zero")[0]
    v = {}
    m = last_match(out, r"Overall scale factor:\s+" + NUMBER + r"\s+" + NUMBER + r"\s+" + NUMBER)
    if m:
        v["scale"] = (float(m[0]), float(m[1]))
    for key, label in (("dtt1", r"dtt1 \(    TOFo=dtt1\*dsp    \):"), ("dtt2", r"dtt2 \(TOF=TOFo\+dtt2\*dsp\*dsp\):")):
        m = last_match(out, r"T\.O\.F\.- " + label + r"\s+" + NUMBER + r"\s+" + NUMBER + r"\s+" + NUMBER)
        if m:
            v[key] = (float(m[0]), float(m[1]))
    return v


def calculated_profile(work, name, n):
    """Ycal of the last profile file (abscissa, Yobs, Ycal, ... by tabs)."""
    rows = []
    for line in open(os.path.join(work, name + ".prf")).read().split("\n"):
        cells = line.split("\t")
        if len(cells) >= 5:
            try:
                rows.append([float(x) for x in cells[:3]])
            except ValueError:
                continue
    rows = rows[:n]
    return np.array(rows)


def within(t, v, key, truth, nsigma, case):
    if key not in v:
        t.check(False, f"{case}: no refined {key} in the listings")
        return
    value, sigma = v[key]
    t.check(sigma > 0.0 and abs(value - truth) <= nsigma * sigma,
            f"{case}: {key} {value} +- {sigma}, the truth {truth} (at most {nsigma} sigma)")


# ---- Cases ----------------------------------------------------------------------

TOF_TRUTH = dict(a=5.64, scale=50.0, zero=0.0, dtt1=6000.0, dtt2=-2.0, bank=145.0, sig0=4.0, sig1=60.0,
                 a1=0.2, b0=0.03, b1=0.01, bna=0.8, bcl=0.9, bkg=100.0)
TOF_RANGE = (5000.0, 4.0, 13000.0)
CW_TRUTH = dict(a=5.64, scale=20.0, lam=1.2, u=0.2, v=-0.2, w=0.2, bna=0.8, bcl=0.9, bkg=100.0)
CW_RANGE = (10.0, 0.05, 70.0)


def abscissae(rng):
    return np.linspace(rng[0], rng[2], int(round((rng[2] - rng[0]) / rng[1])) + 1)


def time_of_flight(dalverin, tmp, t):
    x = abscissae(TOF_RANGE)
    counts = np.random.default_rng(107).poisson(tof_pattern(x, TOF_TRUTH)).astype(float)
    for key, start in (("dtt1", 6006.0), ("dtt2", 1.0)):
        case = f"time of flight, {key} from {start}"
        work = os.path.join(tmp, "tof_" + key)
        pcr = tof_pcr(dict(TOF_TRUTH, **{key: start}), {key: 1, "scale": 2}, 9, TOF_RANGE)
        if not run(dalverin, work, "tof", pcr, counts, TOF_RANGE, t, case):
            continue
        v = summary_values(work, "tof")
        within(t, v, key, TOF_TRUTH[key], 2.0, case)
        # The last calculated profile is that of the last cycle, before its
        # shifts: the model at some Dtt and scale.  The two, found by least
        # squares on the profile, agree with the listed values less the
        # last shifts to their printed digits (two decimals for Dtt, nine
        # for the scale), and the profile equals the model to 0.01 % of the
        # highest peak.
        s = last_shifts(work, "tof")
        prf = calculated_profile(work, "tof", len(x))
        if key not in s or "scale" not in s or prf.shape != (len(x), 3) or np.abs(prf[:, 0] - x).max() > 1e-3:
            t.check(False, f"{case}: listed values {sorted(s)}, profile file of shape {prf.shape}")
            continue
        dtt = s[key][0] - s[key][1]
        scale = s["scale"][0] - s["scale"][1]
        ycal = prf[:, 2]
        fit = least_squares(lambda q: tof_pattern(x, dict(TOF_TRUTH, scale=q[0], **{key: q[1]})) - ycal,
                            [scale, dtt], x_scale=[1.0, 0.01])
        top = ycal.max() - TOF_TRUTH["bkg"]
        worst = np.abs(fit.fun).max()
        t.check(worst <= 1.0e-4 * top, f"{case}: calculated profile off the model by {worst} (highest peak {top})")
        t.check(abs(fit.x[1] - dtt) <= 0.0101, f"{case}: profile placed by {key} {fit.x[1]}, listed {dtt}")
        t.check(abs(fit.x[0] - scale) <= 1.0e-6 * scale, f"{case}: profile of scale {fit.x[0]}, listed {scale}")

    case = "time of flight, cell 0.3 % large"
    work = os.path.join(tmp, "tof_cell")
    pcr = tof_pcr(dict(TOF_TRUTH, a=TOF_TRUTH["a"] * 1.003), {"cell": 1, "scale": 2}, 15, TOF_RANGE)
    if run(dalverin, work, "tof", pcr, counts, TOF_RANGE, t, case):
        v = summary_values(work, "tof")
        within(t, v, "scale", TOF_TRUTH["scale"], 2.0, case)
        within(t, v, "a", TOF_TRUTH["a"], 2.0, case)


def constant_wavelength(dalverin, tmp, t):
    x = abscissae(CW_RANGE)
    counts = np.random.default_rng(3).poisson(cw_pattern(x, CW_TRUTH)).astype(float)
    case = "constant wavelength, cell 0.2 % large"
    work = os.path.join(tmp, "cw")
    codes = {"cell": 1, "scale": 2, "bna": 3, "bcl": 4}
    pcr = cw_pcr(dict(CW_TRUTH, a=CW_TRUTH["a"] * 1.002), codes, 15, CW_RANGE)
    if not run(dalverin, work, "cw", pcr, counts, CW_RANGE, t, case):
        return
    first = summary_values(work, "cw")
    for key in ("scale", "bna", "bcl"):
        within(t, first, key, CW_TRUTH[key], 1.0, case)
    # The PCR file the run wrote, run again.
    case = "constant wavelength, the rewritten PCR file run again"
    if not run(dalverin, work, "cw", None, None, CW_RANGE, t, case):
        return
    second = summary_values(work, "cw")
    for key in ("scale", "bna", "bcl", "a"):
        if key in first and key in second:
            moved = abs(second[key][0] - first[key][0])
            t.check(moved <= 0.2 * first[key][1], f"{case}: {key} moved from {first[key]} to {second[key]}")
        else:
            t.check(False, f"{case}: no {key} in the listings")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    t = Tally("oracle_refined_constants")
    dalverin = console_program(folder)
    if dalverin is None:
        print("oracle_refined_constants: the console program dalverin was not found")
        return 1
    with tempfile.TemporaryDirectory() as tmp:
        time_of_flight(dalverin, tmp, t)
        constant_wavelength(dalverin, tmp, t)
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
