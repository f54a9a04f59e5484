"""Checks probe_peak_shapes against fityk (its command-line program cfityk):
the Gaussian (npr 0), Lorentzian (1), pseudo-Voigt (5), Pearson VII (6) and
split pseudo-Voigt (11) of Profile_Function against fityk's Gaussian,
Lorentzian, PseudoVoigt, Pearson7 and SplitPseudoVoigt, each divided by its
area as fityk states it, over a table of offsets, widths, eta and m.

fityk's functions take the half width at half maximum, so they get H/2.
fityk's PseudoVoigt mixes a Gaussian and a Lorentzian of equal height with
the weight s of the Lorentzian, while the pseudo-Voigt of the engine mixes
the two of unit area with the weight eta: the two agree for
s = eta Ag/((1 - eta) Al + eta Ag), with Ag = sqrt(pi/ln 2)/2 and Al = pi/2
the areas of the unit-height shapes of unit FWHM.  The split pseudo-Voigt
mixes at equal height itself and takes eta as it stands.

The engine computes in single precision: values must agree to 2E-6 of
themselves plus 1E-6 of the peak height.

Usage: oracle_peak_shapes.py <folder of the probes>
"""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

TALLY = Tally("oracle_peak_shapes")
check = TALLY.check
PROBES = sys.argv[1]
F32 = np.float32
AG = math.sqrt(math.pi / math.log(2.0)) / 2.0
AL = math.pi / 2.0


def f32(v):
    return float(F32(v))


# (npr, H, H right, eta, eta right)
CASES = []
for h in (0.05, 0.4, 2.5):
    CASES.append((0, h, h, 0.0, 0.0))
    CASES.append((1, h, h, 0.0, 0.0))
    for eta in (0.0, 0.2, 0.55, 0.9, 1.0):
        CASES.append((5, h, h, eta, 0.0))
    for m in (0.6, 0.75, 1.0, 1.3, 2.2, 3.7, 8.0):
        CASES.append((6, h, h, m, 0.0))
    for hr, el, er in ((h * 1.8, 0.1, 0.7), (h * 0.6, 0.9, 0.3), (h, 0.5, 0.5)):
        CASES.append((11, h, hr, el, er))
CASES = [tuple([c[0]] + [f32(v) for v in c[1:]]) for c in CASES]
STEPS = [-6.0, -3.0, -1.7, -1.0, -0.5, -0.26, -0.1, 0.0, 0.07, 0.25, 0.5, 0.9, 1.5, 2.4, 4.0, 9.0]


def fityk_function(npr, h, hr, eta, eta_r):
    if npr == 0:
        return f"Gaussian(1, 0, {h / 2!r})"
    if npr == 1:
        return f"Lorentzian(1, 0, {h / 2!r})"
    if npr == 5:
        s = eta * AG / ((1.0 - eta) * AL + eta * AG)
        return f"PseudoVoigt(1, 0, {h / 2!r}, {s!r})"
    if npr == 6:
        return f"Pearson7(1, 0, {h / 2!r}, {eta!r})"
    return f"SplitPseudoVoigt(1, 0, {h / 2!r}, {hr / 2!r}, {eta!r}, {eta_r!r})"


def main():
    offsets = {}
    requests = []
    script = ["set numeric_format='%.15g'"]
    for k, (npr, h, hr, eta, eta_r) in enumerate(CASES):
        xs = [f32(s * (hr if (npr == 11 and s > 0) else h)) for s in STEPS]
        offsets[k] = xs
        requests += [f"PF {npr} {x!r} {h!r} {hr!r} {eta!r} {eta_r!r}" for x in xs]
        script.append(f"%f{k} = {fityk_function(npr, h, hr, eta, eta_r)}")
        script.append(f"print 'C{k}', %f{k}.Area, " + ", ".join(f"%f{k}({x!r})" for x in xs))
    got = [float(v) for v in run_probe(PROBES, "probe_peak_shapes", stdin="\n".join(requests) + "\n").split()]

    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "shapes.fit")
        with open(path, "w") as f:
            f.write("\n".join(script) + "\n")
        out = subprocess.run(["cfityk", "-n", "-q", "-I", path], capture_output=True, text=True, check=True,
                             cwd=tmp).stdout
    rows = {}
    for line in out.splitlines():
        parts = line.split()
        if parts and parts[0].startswith("C") and parts[0][1:].isdigit():
            rows[int(parts[0][1:])] = [float(v) for v in parts[1:]]
    check(len(rows) == len(CASES), f"cfityk answered {len(rows)} of {len(CASES)} functions")

    i = 0
    for k, case in enumerate(CASES):
        xs = offsets[k]
        row = rows.get(k)
        mine = got[i:i + len(xs)]
        i += len(xs)
        if row is None:
            continue
        area, values = row[0], row[1:]
        ref = [v / area for v in values]
        peak = max(ref)
        for x, a, e in zip(xs, mine, ref):
            check(abs(a - e) <= 2e-6 * abs(e) + 1e-6 * peak,
                  f"npr {case[0]} H {case[1]} HR {case[2]} eta {case[3]} {case[4]} at {x}: {a}, fityk {e}")
    return TALLY.finish()


sys.exit(main())
