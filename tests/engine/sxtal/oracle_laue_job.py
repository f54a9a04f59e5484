"""Laue jobs run by the console program dalverin, against cctbx.

The structure of oracle_sxtal_job.py (P 21/c, Fe and two O, neutrons with
the program's own scattering lengths); cctbx computes F^2 of every
reflection up to d = 1.6 A, and the Laue file observes each once at a
wavelength drawn between 0.9 and 3.0 A with intensity Scale x F^2 (all
model codes 0: no correction but the extinction, none here) or, with an
absorption model given, Scale x F^2 x 4 (d / lambda)^2 (the Lorentz factor;
no spectrum, no absorption factor, beta 0 gives an efficiency of 1), and
sigma 1 % (at least 0.05).  The scale is
refined from its true value: exact data must fit with a chi2 near 0.

- No incident spectrum (Inc_Spect 0): the observed wavelengths are the
  range; every reflection is fitted and the run ends normally.
- SinTheta/L(max) below the largest observed sin(theta)/lambda: the
  observations beyond it are left out (counted on the screen, as many as
  the file holds beyond 0.5/d), the chi2 stays near 0 and the scale keeps a
  small standard deviation.
- An angle beta of 90 degrees on one line: that observation is left out,
  counted, and the rest fits.
- An intensity "NaN" on line 4, and a line 4 without its wavelength
  column: the run stops naming the line (and, for the second, the two
  reflections read before it), without " => END".
- A phase of a kind whose Laue intensity is not calculated (profile
  matching Jbt 2, 3; -4, 15 and kinds without a routine): refused at the
  start naming the phase, its kind and the pattern.

The program is found in the build folder named by DALVERIN (else the
parent of the probe folder)."""
import math
import os
import random
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
sys.path.insert(0, HERE)
from oracle_util import console_cases  # noqa: E402
from oracle_sxtal_job import SCALE, TRUE, kind_pcr, kinds_refused, pcr, structure, summary_values  # noqa: E402

from cctbx import miller  # noqa: E402

D_MIN = 1.6
S_BEYOND = 0.2708  # SinTheta/L(max) of the case that leaves observations out


def observations(lorentz):
    """((h, k, l), d, lambda, I) of every unique reflection, with the
    Lorentz factor or without it (all model codes 0)."""
    sym, xs = structure()
    indices = miller.build_set(sym, anomalous_flag=False, d_min=D_MIN)
    f = indices.structure_factors_from_scatterers(xs, algorithm="direct").f_calc()
    rng = random.Random(124)
    rows = []
    for h, v, d in zip(f.indices(), f.data(), indices.d_spacings().data()):
        lam = rng.uniform(0.9, 3.0)
        rows.append((tuple(h), d, lam, SCALE * abs(v) ** 2 * (4.0 * (d / lam) ** 2 if lorentz else 1.0)))
    return rows


def sigma(i):
    return max(0.01 * i, 0.05)


def laue_file(rows, line4=None, beta90=None):
    """The file; line4 replaces the third reflection line (line 4), beta90
    gives that reflection line an angle beta of 90 degrees."""
    lines = ["Laue test"]
    for n, ((h, k, l), d, lam, i) in enumerate(rows):
        beta = 90.0 if n == beta90 else 0.0
        lines.append(f"{h:4d}{k:4d}{l:4d}{i:14.5f}{sigma(i):12.5f}  0.0 {d:10.5f}  0.0 {beta:6.2f}"
                     f" {lam:10.5f}  0.0  0.0")
    if line4 is not None:
        lines[3] = line4
    return "\n".join(lines) + "\n   0   0   0\n"


def laue_pcr(smax, abs_model=0, jbt=None, refine=True, **phase):
    """The refinement PCR file of oracle_sxtal_job.py made a Laue pattern
    (Uni 10) with its data-set block: no spectrum, the absorption model
    given (it enters no factor, but makes the efficiency 1/cos(beta) act);
    with jbt, a phase of that kind without atoms; the scale refined unless
    refine is false; phase: the atoms, group and extinction line given to
    pcr in place of the true crystal's."""
    text = pcr(1, phase.pop("atoms", TRUE), SCALE, False, **phase) if jbt is None else kind_pcr(1, jbt)
    job = "   1   0   0   0   0\n!Ipr"
    assert job in text
    text = text.replace(job, "   1  10   0   0   0\n!Ipr", 1)
    # The scale alone is refined.
    scale_code = "  0.00  0.0 0.0 0.0 0.0 0.0\n"
    count = "      0    !Number of refined parameters"
    assert scale_code in text and count in text
    if refine:
        text = text.replace(scale_code, "  11.00  0.0 0.0 0.0 0.0 0.0\n", 1).replace(count, count.replace("0 ", "1 "), 1)
    block = ("! Laue_Sets   Inc_Spect. Abs_Model  Det_Eff  SinTheta/L(min)   SinTheta/L(max)    Delta(SinT/Lamb)\n"
             f"  1  0  {abs_model}  0  0.05  {smax:.4f}  0.01\n!   List of Intensity files:\nlaue.int\n")
    if abs_model == 2:
        block += "  0.0 0.0 0.0 0.0 0.0 0.0\n  0.0 0.0 0.0 0.0 0.0 0.0\n"
    return text.replace("!NCY", block + "!NCY", 1)


def run(dalverin, work, rows, smax, **kw):
    abs_model = kw.pop("abs_model", 0)
    with open(os.path.join(work, "laue.int"), "w") as fh:
        fh.write(laue_file(rows, **kw))
    with open(os.path.join(work, "laue.pcr"), "w") as fh:
        fh.write(laue_pcr(smax, abs_model))
    out = subprocess.run([dalverin, "laue", "laue.int"], input="", capture_output=True, text=True, cwd=work,
                         timeout=120)
    return out.returncode, out.stdout


def fitted(t, name, work, code, out, used):
    """The run ended normally; Chi2(Intens) near 0 over the observations
    used, the scale 10 with the standard deviation 1/sqrt(sum of
    (I / (Scale sigma))^2) of these observations (a chi2 below 1 does not
    scale it)."""
    n_fitted = len(used)
    expected = 1.0 / math.sqrt(sum((r[3] / SCALE / sigma(r[3])) ** 2 for r in used))
    t.check(code == 0 and out.rstrip().endswith(" => END"), f"{name}: status {code}, {out[-600:]}")
    m = re.findall(r"N_eff Reflect\.:\s+(\d+)", out)
    t.check(m and int(m[-1]) == n_fitted, f"{name}: N_eff {m[-1:] if m else None}, expected {n_fitted}")
    path = os.path.join(work, "laue.sum")
    if not os.path.exists(path):
        t.check(False, f"{name}: no laue.sum")
        return
    _, scale, chi2 = summary_values(open(path).read())
    t.check(chi2 is not None and chi2 < 1.0e-4, f"{name}: Chi2(Intens) {chi2}")
    t.check(scale is not None and abs(scale[0] - SCALE) < 1.0e-3 and abs(scale[1] - expected) < 0.05 * expected,
            f"{name}: scale {scale}, its sigma expected {expected:.6f}")
    print(f"{name}: N_eff {m[-1:] if m else None}, Chi2(Intens) {chi2}, scale {scale}, sigma expected {expected:.6f}")


def stopped(t, name, code, out, said):
    t.check(code != 0 and " => END" not in out and "Normal end" not in out, f"{name}: status {code}, {out[-600:]}")
    for s in said:
        t.check(s in out, f"{name}: {s!r} not said: {out[-800:]}")


def main():
    rows = observations(False)
    within = [r for r in rows if 0.5 / r[1] < S_BEYOND]
    beyond = len(rows) - len(within)
    assert all(abs(0.5 / r[1] - S_BEYOND) > 1e-3 for r in rows) and 5 < beyond < len(rows) - 10

    def all_fitted(d, w, t):
        fitted(t, "no spectrum", w, *run(d, w, rows, 0.32), rows)

    def some_beyond(d, w, t):
        code, out = run(d, w, rows, S_BEYOND)
        t.check(f" => Observations left out, not calculated by the model:{beyond:8d}" in out,
                f"beyond: the count {beyond} not said")
        fitted(t, "beyond", w, code, out, within)

    def beta_90(d, w, t):
        with_lorentz = observations(True)
        code, out = run(d, w, with_lorentz, 0.32, abs_model=2, beta90=5)
        t.check(" => Observations left out, no finite positive detector efficiency:       1" in out,
                "beta 90: not counted")
        fitted(t, "beta 90", w, code, out, with_lorentz[:5] + with_lorentz[6:])

    def not_a_number(d, w, t):
        code, out = run(d, w, rows, 0.32, line4="   1   0   0       NaN   1.0  0.0  5.0  0.0  0.0  1.5  0.0  0.0")
        stopped(t, "NaN", code, out, [" => Line 4, column 20 of the file laue.int: 'NaN' is not a finite number"])

    def no_wavelength(d, w, t):
        code, out = run(d, w, rows, 0.32, line4="   1   0   0     100.0   1.0  0.0  5.0  0.0  0.0  0.0  0.0")
        stopped(t, "no wavelength", code, out, [" => Line 4 of the file laue.int does not read as a reflection:",
                                                " => Reflections read before it: 2"])

    def kinds(d, w, t):
        with open(os.path.join(w, "laue.int"), "w") as fh:
            fh.write(laue_file(rows))
        kinds_refused(d, w, t, (2, 3, 7, 15), lambda jbt: laue_pcr(0.32, jbt=jbt), "laue.int")

    return console_cases("oracle_laue_job", sys.argv[1],
                         [("all", all_fitted), ("beyond", some_beyond), ("beta90", beta_90), ("nan", not_a_number),
                          ("nowavelength", no_wavelength), ("kinds", kinds)])


if __name__ == "__main__":
    sys.exit(main())
