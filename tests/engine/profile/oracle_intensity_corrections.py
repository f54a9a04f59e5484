"""Compares the March-Dollase factor averaged over the symmetry-equivalent
reflections (operators of the space group from cctbx) and the
constant-wavelength intensity factor (Lorentz, polarisation, illumination
and the absorption of the plate, transmission and cylinder geometries) with
the formulas evaluated here in double precision with numpy, on random
reflections, axes and settings.  The cylinder's fit, at constant wavelength
and in time-of-flight banks (alone, and two in one job, each with its own
angle), is also compared with the exact transmission of a cylinder,
integrated over its cross-section with scipy.

Usage: oracle_intensity_corrections.py <folder of the probes>
"""

import math
import os
import random
import sys

import numpy as np
from cctbx import sgtbx
from scipy import integrate

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, run_probe  # noqa: E402

DEG = math.pi / 180.0


def metric(a, c):
    return np.diag([1.0 / a**2, 1.0 / a**2, 1.0 / c**2])


def march_dollase(symbol, a, c, r, g2, h, v):
    g = metric(a, c)
    group = sgtbx.space_group_info(symbol).group()
    rots = [np.array(op.r().as_double()).reshape(3, 3) for op in group.smx()]
    if group.is_centric() and len(rots) == group.order_p() // 2:
        rots += [-m for m in rots]
    h = np.array(h, float)
    v = np.array(v, float)
    s = h @ g @ h
    vv = v @ g @ v
    total = 0.0
    for m in rots:
        e = h @ m
        c2 = (e @ g @ v) ** 2 / (s * vv)
        total += (r * r * c2 + abs(1.0 - c2) / r) ** -1.5
    return (1.0 - g2) * total / len(rots) + g2


def cylinder(a, mu):
    """The fit at a = sin^2 theta."""
    s = math.sqrt(a)
    c3 = 1.697653
    c4 = (25.99978 - 0.01911 * a**0.25) * math.exp(-0.024514 * a) - 26.0456 + 0.109561 * s
    c5 = (0.871081 * a + 1.219077) * a * s - 0.02489 - 0.2327 * a**3 - 0.39499 * a - 1.31268 * a * a
    c6 = 0.018167 * a + 0.003045 - 0.03305 * a * a
    c7 = (((0.1002088 - 0.0336778 * a) * a - 0.0877629) * a + 0.11075504) * a + 0.01433902
    c8 = (0.013869 - 0.01249 * a) * math.exp(3.27094 * a) + (13.77317 * a + 0.337894) / (
        1 + 11.53544 * a) ** 1.555039
    c9 = 1.933433 / (1 + 23.12967 * a) ** 1.686715 + 1.163198 - 0.13576 * s
    c10 = 0.00044365 - 0.004259 / (1 + 0.41051 * a) ** 148.4202
    if mu < 3:
        return math.exp(-mu * (c3 + mu * (c4 + mu * (c5 + mu * c6))))
    return c10 + (c7 - c10) / (1 + (mu - 3) * c8) ** c9


def exact_cylinder(mu, tt):
    """Transmission of a cylinder of radius 1 and absorption mu, for a beam
    and a scattered ray at tt degrees in the plane of its cross-section: the
    mean over the cross-section of exp(-mu (path in + path out))."""
    ux, uy = math.cos(tt * DEG), math.sin(tt * DEG)

    def f(x, y):
        pu = x * ux + y * uy
        path = x + math.sqrt(max(0.0, 1 - y * y)) - pu + math.sqrt(max(0.0, 1 - x * x - y * y + pu * pu))
        return math.exp(-mu * path)

    edge = lambda y: math.sqrt(1 - y * y)  # noqa: E731
    value, _ = integrate.dblquad(f, -1, 1, lambda y: -edge(y), edge, epsabs=1e-11, epsrel=1e-8)
    return value / math.pi


def intensity_factor(ilo, iabscor, mu, k, q, a0, omega, tt):
    th = 0.5 * tt * DEG
    a, c = math.sin(th), math.cos(th)
    c2t = math.cos(2 * th) ** 2
    t0 = 0.5 * a0 * DEG
    v = a / math.sin(t0) if a0 > 0 and ilo in (0, 3, -1) and math.sin(t0) >= a else 1.0
    h = math.sin(omega * DEG) / math.sin((tt - omega) * DEG) + 1 if ilo == 1 else 1.0
    ab = 1.0
    if mu >= 1e-6:
        if ilo in (0, 3, -2):
            if iabscor == 2:
                # The constant-wavelength form keeps 1.7133 (the bank fit has 1.71133).
                ab = math.exp(-mu * (1.7133 - 0.0368 * a * a - (0.0927 + 0.375 * a * a) * mu))
            elif iabscor == 4:
                ab = cylinder(a * a, mu)
        elif ilo == 2:
            ab = math.exp(-mu / c) / c
        elif ilo == 4:
            sp, so = math.sin((tt + omega) * DEG), math.sin(omega * DEG)
            ab = (math.exp(-mu / sp) - math.exp(-mu / so)) / (1 - so / sp)
    if ilo != -1:
        ab /= 2 * a * a * c * h
    if ilo in (0, 1):
        ab *= 1 + k * c2t
    elif ilo in (2, 4):
        sk = math.sqrt(k)
        ab *= (1 + k * c2t) / (1 + k) * q + (1 + sk * c2t) / (1 + sk) * (1 - q)
    elif ilo in (3, -2):
        ab *= (1 - q) + q * c2t
    return ab * v


def fit_off(mu, tt):
    return abs(cylinder(math.sin(0.5 * tt * DEG) ** 2, mu) / exact_cylinder(mu, tt) - 1) > 0.01


def check_negative(tally, negative_cases, negative_tof, off_cases, out):
    rows = [x.split() for x in out]
    for (mu, tt), row in zip(negative_cases, rows):
        tally.check(cylinder(math.sin(0.5 * tt * DEG) ** 2, mu) <= 0, f"fit at muR {mu}, {tt} negative")
        got, dlog = float(row[0]), float(row[1])
        want = exact_cylinder(mu, tt)
        h = 1e-3
        want_dlog = (math.log(exact_cylinder(mu + h, tt)) - math.log(exact_cylinder(mu - h, tt))) / (2 * h)
        tally.check(abs(got / want - 1) <= 1e-4, f"cylinder muR {mu} at {tt}: {got} vs exact {want}")
        tally.check(abs(dlog / want_dlog - 1) <= 1e-3, f"dlnA/dmu at muR {mu}, {tt}: {dlog} vs {want_dlog}")
    rows = rows[len(negative_cases):]
    for (mu, bank), row in zip(negative_tof, rows):
        got, want = float(row[0]), exact_cylinder(mu, bank)
        tally.check(abs(got / want - 1) <= 1e-4, f"bank at {bank}, cylinder muR {mu}: {got} vs exact {want}")
    rows = rows[len(negative_tof):]
    # The map on its grid of 0.5 degrees: off just below each edge, within 1 % at it;
    # and the fit negative just below the angle where the integral takes over.
    for (mu, lo, hi), row in zip(off_cases, rows):
        off, below, above, integrated = int(row[0]), float(row[1]), float(row[2]), float(row[3])
        name = f"fit off at muR {mu} in {lo}-{hi}: {row}"
        tally.check(off == (below > 0 or above < 180), name)
        if below > 0:
            tally.check(fit_off(mu, below - 0.5) and not fit_off(mu, below), name)
        else:
            tally.check(not fit_off(mu, max(lo, 0.5)), name)
        if above < 180:
            tally.check(fit_off(mu, above + 0.5) and not fit_off(mu, above), name)
        else:
            tally.check(not fit_off(mu, min(hi, 179.5)), name)
        if integrated > 0:
            tally.check(cylinder(math.sin(0.5 * (integrated - 0.5) * DEG) ** 2, mu) <= 0 <
                        cylinder(math.sin(0.5 * integrated * DEG) ** 2, mu), name)
        else:
            tally.check(cylinder(math.sin(0.5 * max(lo, 0.5) * DEG) ** 2, mu) > 0, name)
    expected = {1.0: (0, 0.0, 180.0, 0.0), 1.5: (1, 0.0, 167.5, 0.0), 6.0: (1, 30.0, 180.0, 10.5),
                10.0: (1, 32.5, 180.0, 16.5)}
    for (mu, lo, hi), row in zip(off_cases, rows):
        if lo == 0 and mu in expected:
            tally.check(tuple(float(v) for v in row) == expected[mu], f"map at muR {mu}: {row}")
    tally.check(rows[-1][0] == "0", f"muR 6 from 40 to 150 degrees holds: {rows[-1]}")


def main():
    folder = sys.argv[1]
    rng = random.Random(33)
    tally = Tally("oracle_intensity_corrections")
    md_cases, if_cases = [], []
    for symbol in ("P 4/m m m", "P 4/m", "P -4 2 m", "I 4/m m m", "P 4 2 2"):
        for _ in range(6):
            a, c = float32_list([rng.uniform(3, 8), rng.uniform(3, 8)])
            r, g2 = float32_list([rng.uniform(0.5, 1.6), rng.uniform(0.0, 0.4)])
            h = [rng.randint(-3, 3) for _ in range(3)]
            if h == [0, 0, 0]:
                h = [1, 0, 2]
            v = [rng.randint(0, 2) for _ in range(3)]
            if v == [0, 0, 0]:
                v = [0, 0, 1]
            md_cases.append((symbol, a, c, r, g2, h, v))
    for ilo in (0, 1, 2, 3, 4, -1, -2):
        for _ in range(4):
            iabscor = rng.choice((0, 2, 4))
            mu = float32_list([rng.choice((0.0, rng.uniform(0.1, 5.0)))])[0]
            k, q = float32_list([rng.uniform(0, 1), rng.uniform(0, 1)])
            a0 = rng.choice((0.0, 20.0))
            omega = float32_list([rng.uniform(10, 30)])[0]
            tt = float32_list([rng.uniform(8, 150)])[0]
            if_cases.append((ilo, iabscor, mu, k, q, a0, omega, tt))
    lines = []
    for symbol, a, c, r, g2, h, v in md_cases:
        lines.append("MD %s %r %r %r %r %d %d %d %d %d %d" % (
            symbol.replace(" ", "_"), a, c, r, g2, *h, *v))
    for case in if_cases:
        lines.append("IF %d %d %r %r %r %r %r %r" % case)
    # The cylinder against its exact transmission, where the fit holds to a
    # few parts in a thousand: constant wavelength (the Lorentz factor taken
    # out) and banks at 40, 90 and 145 degrees (muR = mu lambda, lambda =
    # 2 d sin theta of the bank, d chosen for a = 1 per angstrom).
    exact_cases = [(mu, tt) for mu in (0.5, 2.0, 4.0) for tt in (30.0, 56.0, 90.0, 145.0)]
    for mu, tt in exact_cases:
        lines.append("IF 0 4 %r 0 0 0 0 %r" % (mu, tt))
    tof_cases = [(mu, bank) for mu in (0.5, 2.2, 4.0) for bank in (40.0, 90.0, 145.0)]
    for mu, bank in tof_cases:
        lines.append("TOF %r 1 %r" % (mu / (2 * math.sin(0.5 * bank * DEG)), bank))
    # Jobs of two banks, a reflection of d = 1 A in both (muR = mu 2 sin
    # theta of each bank, below and above 3): each bank's correction is the
    # one a job of that bank alone gives, to the bit, whichever bank was set
    # up last, and the exact transmission at its own angle.
    job_cases = [(mu, banks) for mu in (0.8, 2.0) for banks in ((40.0, 145.0), (145.0, 40.0))]
    for mu, banks in job_cases:
        lines.append("TOF 1 %r %s" % (mu, " ".join("%r" % b for b in banks)))
        for bank in banks:
            lines.append("TOF 1 %r %r" % (mu, bank))
    # Where the fit goes negative (muR above 4 at low angles) the transmission
    # is the integral, with its derivative in muR, at constant wavelength and
    # in a bank at 10 degrees; and where the fit is off by more than 1 %.
    negative_cases = [(5.0, 0.5), (6.0, 5.0), (6.0, 9.5), (10.0, 10.0), (10.0, 16.0)]
    negative_tof = [(8.0, 10.0)]
    off_cases = [(1.0, 0.0, 180.0), (1.5, 0.0, 180.0), (4.0, 0.0, 180.0), (6.0, 0.0, 180.0),
                 (10.0, 0.0, 180.0), (6.0, 40.0, 150.0)]
    tail = []
    for mu, tt in negative_cases:
        tail.append("CYL %r %r" % (mu, tt))
    for mu, bank in negative_tof:
        tail.append("TOF %r 1 %r" % (mu / (2 * math.sin(0.5 * bank * DEG)), bank))
    for case in off_cases:
        tail.append("OFF %r %r %r" % case)
    lines_all = lines + tail
    out = run_probe(folder, "probe_intensity_corrections", stdin="\n".join(lines_all) + "\n").splitlines()
    check_negative(tally, negative_cases, negative_tof, off_cases, out[len(lines):])
    out = out[:len(lines)]
    rows = [x.split() for x in out]
    tally.check(len(rows) == len(lines), "line count")
    values = [float(row[0]) for row in rows[:len(lines) - 3 * len(job_cases)]]
    for case, got in zip(md_cases, values):
        want = march_dollase(*case)
        tally.check(abs(got - want) <= 2e-5 * abs(want) + 1e-6, f"MD {case}: {got} vs {want}")
    for case, got in zip(if_cases, values[len(md_cases):]):
        want = intensity_factor(*case)
        tally.check(abs(got - want) <= 2e-4 * abs(want) + 1e-6, f"IF {case}: {got} vs {want}")
    rest = values[len(md_cases) + len(if_cases):]
    for (mu, tt), got in zip(exact_cases, rest):
        th = 0.5 * tt * DEG
        got *= 2 * math.sin(th) ** 2 * math.cos(th)
        want = exact_cylinder(mu, tt)
        tally.check(abs(got / want - 1) <= 5e-3, f"cylinder muR {mu} at {tt}: {got} vs exact {want}")
    for (mu, bank), got in zip(tof_cases, rest[len(exact_cases):]):
        want = exact_cylinder(mu, bank)
        tally.check(abs(got / want - 1) <= 5e-3,
                    f"bank at {bank}, cylinder muR {mu}: {got} vs exact {want}")
    job_rows = rows[len(lines) - 3 * len(job_cases):]
    for n, (mu, banks) in enumerate(job_cases):
        job, alone = job_rows[3 * n], [row[0] for row in job_rows[3 * n + 1:3 * n + 3]]
        tally.check(len(job) == 2, f"job of banks {banks}: {job}")
        for bank, got, own in zip(banks, job, alone):
            tally.check(got == own, f"bank at {bank} of the job {banks}, mu {mu}: {got}, alone {own}")
            mur = mu * 2 * math.sin(0.5 * bank * DEG)
            want = exact_cylinder(mur, bank)
            tally.check(abs(float(got) / want - 1) <= 5e-3,
                        f"bank at {bank} of the job {banks}, cylinder muR {mur}: {got} vs exact {want}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
