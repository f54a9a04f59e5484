"""Magnetic form-factor models against independent numerics.

- Radial integrals: the probe's hydrogen-like <j_L> (Radial_Function), the
  Slater <j_L> (Slater_Radial_Integrals), the mixed s-p <j_1>
  (Sp_Cross_Radial_Integral) and their derivatives by the effective charges
  equal the integrals of the normalised densities built from
  scipy.special.genlaguerre, weighted by scipy.special.spherical_jn and
  integrated by scipy.integrate.quad (derivatives by central differences of
  those integrals).
- Gaunt coefficients: the probe's table equals a quadrature of three real
  harmonics built from scipy.special.sph_harm.
- Models: for every model code with random coefficients, phases, radial
  functions and directions, the probe's Magnetic_Form_Factor equals
  0.269542 times the numerical Fourier transform, by radial and angular
  quadrature, of the model's spin density built here from its definition
  (orbital squared, or multipole sum with density-normalised harmonics).
- Single orbitals with tabulated radial integrals, after the scattering
  set-up of the job: at s = 0.2 the form factor equals the plane-wave
  expansion 4 pi sum_L i^L <j_L> sum_M Y_LM(u) (angular projection of the
  orbital density), <j_L> from the seven-coefficient fits of the atom's ion
  (those of the published <j0> table for Fe3+), and is not zero.
"""
import math
import sys

sys.path.insert(0, __file__.rsplit("/", 3)[0] + "/support")
from oracle_util import Tally, run_probe  # noqa: E402

import numpy as np  # noqa: E402
from scipy import integrate, special  # noqa: E402

BOHR = 0.52917725
MAG = 0.269542
RNG = np.random.default_rng(20240611)
tally = Tally("oracle_magnetic_form_factors")


def probe(lines):
    out = run_probe(sys.argv[1], "probe_magnetic_form_factors", stdin="\n".join(lines) + "\n")
    return [[float(v) for v in row.split()] for row in out.strip().splitlines()]


def close(got, want, scale, tol, what):
    tally.check(abs(got - want) <= tol * max(abs(want), scale), f"{what}: got {got!r} want {want!r}")


# ---- Radial integrals ------------------------------------------------------------------


def hydrogen(n, l, zeff):
    """The normalised hydrogen-like R_nl(r), positive at small r."""
    v = 2.0 * zeff / (n * BOHR)
    lag = special.genlaguerre(n - l - 1, 2 * l + 1)
    raw = lambda r: (v * r) ** l * math.exp(-v * r / 2.0) * lag(v * r)  # noqa: E731
    norm = integrate.quad(lambda r: raw(r) ** 2 * r * r, 0, np.inf, epsabs=0, epsrel=1e-13, limit=400)[0]
    return lambda r: raw(r) / math.sqrt(norm)


def slater_orbital(p, zeff):
    norm = integrate.quad(lambda r: r ** (2 * p + 2) * math.exp(-2 * zeff * r), 0, np.inf,
                          epsabs=0, epsrel=1e-13, limit=400)[0]
    return lambda r: r ** p * math.exp(-zeff * r) / math.sqrt(norm)


def bessel_mean(f, big_l, q):
    """integral of f(r) j_L(q r) r^2 dr."""
    g = lambda r: f(r) * special.spherical_jn(big_l, q * r) * r * r  # noqa: E731
    return integrate.quad(g, 0, 80, epsabs=1e-13, epsrel=1e-12, limit=800)[0]


def density_means(orbital, lmax, q):
    return [bessel_mean(lambda r: orbital(r) ** 2, big_l, q) for big_l in range(0, lmax + 1, 2)]


def derivative(fn, z, h=2e-3):
    """Five-point central difference."""
    hz = h * z
    f = [np.array(fn(z + k * hz)) for k in (-2, -1, 1, 2)]
    return list((f[0] - 8 * f[1] + 8 * f[2] - f[3]) / (12 * hz))


# The models ask for <j_0> to <j_2l> of an orbital of degree l; the power
# of a Slater orbital is at least l (the library's Slater integral is 0 for
# an order above the power plus one).
RADIAL = [  # n, l, Lmax, Zeff, Q
    (2, 0, 0, 1.0, 0.0), (2, 1, 2, 1.0, 0.0), (2, 1, 2, 1.5, 2.0), (3, 0, 0, 2.5, 1.3),
    (3, 1, 2, 3.0, 4.0), (3, 2, 4, 4.2, 6.0), (4, 1, 2, 3.5, 2.5), (4, 3, 6, 6.0, 8.0),
    (5, 2, 4, 5.0, 3.0), (6, 2, 4, 9.0, 5.0), (5, 3, 6, 8.0, 3.5), (7, 3, 6, 12.0, 7.0),
]
SLATER = [  # p, Lmax, Zeff (inverse Angstrom), Q
    (1, 2, 2.0, 0.0), (2, 4, 3.0, 2.0), (3, 6, 4.5, 5.0), (4, 2, 5.0, 1.0), (6, 4, 7.0, 6.0),
    (8, 6, 9.0, 4.0), (0, 0, 1.5, 2.0),
    # densities r^(2p) whose power is below the order L - 1: <j4>, <j6>
    (0, 4, 1.5, 2.0), (0, 6, 2.0, 3.5), (1, 6, 2.5, 4.0), (1, 6, 3.0, 11.0), (2, 6, 1.2, 9.0),
    (1, 4, 2.0, 0.0),
]
CROSS = [  # n, Zeff(p), Zeff(s), Q
    (2, 2.0, 3.0, 0.5), (2, 1.2, 1.2, 3.0), (3, 3.5, 2.5, 2.0), (4, 4.0, 5.0, 6.0),
]


def check_radial():
    lines = [f"radial {n} {l} {lm} {z} {q}" for n, l, lm, z, q in RADIAL]
    lines += [f"slater {p} {lm} {z} {q}" for p, lm, z, q in SLATER]
    lines += [f"cross {n} {zp} {zs} {q}" for n, zp, zs, q in CROSS]
    rows = probe(lines)
    k = 0
    for n, l, lm, z, q in RADIAL:
        want = density_means(hydrogen(n, l, z), lm, q)
        dwant = derivative(lambda zz: density_means(hydrogen(n, l, zz), lm, q), z)
        got = rows[k]
        k += 1
        m = len(want)
        for i in range(m):
            close(got[i], want[i], 1e-2, 1e-5, f"radial {n} {l} Z={z} Q={q} <j{2 * i}>")
            close(got[m + i], dwant[i], 1e-3 / z, 1e-4,
                  f"radial {n} {l} Z={z} Q={q} d<j{2 * i}>/dZ")
        if q == 0.0:
            close(got[0], 1.0, 1.0, 1e-6, f"radial {n} {l} at Q = 0")
    for p, lm, z, q in SLATER:
        want = density_means(slater_orbital(p, z), lm, q)
        dwant = derivative(lambda zz: density_means(slater_orbital(p, zz), lm, q), z)
        got = rows[k]
        k += 1
        m = len(want)
        for i in range(m):
            close(got[i], want[i], 1e-2, 1e-5, f"slater {p} Z={z} Q={q} <j{2 * i}>")
            close(got[m + i], dwant[i], 1e-3 / z, 1e-4,
                  f"slater {p} Z={z} Q={q} d<j{2 * i}>/dZ")
    for n, zp, zs, q in CROSS:
        def cross(zpp, zss):
            rs, rp = hydrogen(n, 0, zss), hydrogen(n, 1, zpp)
            return [bessel_mean(lambda r: rs(r) * rp(r), 1, q)]
        want = cross(zp, zs)[0]
        dp = derivative(lambda z: cross(z, zs), zp)[0]
        ds = derivative(lambda z: cross(zp, z), zs)[0]
        got = rows[k]
        k += 1
        close(got[0], want, 1e-2, 1e-5, f"cross {n} {zp} {zs} {q}")
        close(got[1], dp, 1e-2 * max(abs(dp), abs(ds)), 1e-4, f"cross {n} d/dZp")
        close(got[2], ds, 1e-2 * max(abs(dp), abs(ds)), 1e-4, f"cross {n} d/dZs")


# ---- Harmonics -------------------------------------------------------------------------


def real_harmonic(l, m, sign, theta, phi):
    """Real harmonic with the Condon-Shortley phase: sqrt(2) Re or Im of
    Y_l^m for m > 0 (cos or sin of m phi), Y_l^0 for m = 0."""
    y = special.sph_harm(m, l, phi, theta)
    if m == 0:
        return y.real
    return math.sqrt(2.0) * (y.real if sign > 0 else y.imag)


def sphere_grid(n_theta, n_phi):
    x, w = np.polynomial.legendre.leggauss(n_theta)
    theta = np.arccos(x)
    phi = 2 * np.pi * (np.arange(n_phi) + 0.5) / n_phi
    th, ph = np.meshgrid(theta, phi, indexing="ij")
    ww = np.repeat(w[:, None], n_phi, axis=1) * (2 * np.pi / n_phi)
    return th.ravel(), ph.ravel(), ww.ravel()


def orbital_harmonics(l):
    """(l, m, sign) of the coefficients of an orbital of degree l."""
    out = []
    for q in range(2 * l + 1):
        out.append((l, l - q // 2, 1 if q % 2 == 0 else -1))
    return out


def check_gaunt():
    th, ph, w = sphere_grid(24, 48)
    lines, want = [], []
    for l in (1, 2, 3):
        orb = orbital_harmonics(l)
        ys = [real_harmonic(*h, th, ph) for h in orb]
        for big_l in range(2, 2 * l + 1, 2):
            for big_m in range(0, big_l + 1):
                for sign in ((1,) if big_m == 0 else (1, -1)):
                    yb = real_harmonic(big_l, big_m, sign, th, ph)
                    for k in range(len(orb)):
                        for kp in range(len(orb)):
                            lines.append(f"gaunt {l} {k + 1} {kp + 1} {big_l} {big_m} {sign}")
                            want.append(float(np.sum(w * ys[k] * ys[kp] * yb)))
    rows = probe(lines)
    for line, row, g in zip(lines, rows, want):
        tally.check(abs(row[0] - g) <= 2e-6 * max(abs(g), 0.05), f"{line}: got {row[0]} want {g}")


# ---- Models ----------------------------------------------------------------------------


def fourier(terms, q, u, r_max):
    """integral of sum over terms of R_t(r) A_t(direction) exp(i q u.r) d^3r;
    each term is (radial function on an array, angular function of
    (theta, phi) on arrays)."""
    u = np.asarray(u, float) / np.linalg.norm(u)
    n_ang = int(max(40, q * r_max * 0.7 + 30))
    th, ph, w = sphere_grid(n_ang, 2 * n_ang)
    dirs = np.stack([np.sin(th) * np.cos(ph), np.sin(th) * np.sin(ph), np.cos(th)], axis=1)
    cosg = dirs @ u
    xr, wr = np.polynomial.legendre.leggauss(400)
    r = 0.5 * r_max * (xr + 1.0)
    wr = 0.5 * r_max * wr
    wave = np.exp(1j * q * np.outer(r, cosg))  # r x directions
    total = 0.0 + 0.0j
    for radial, angular in terms:
        ang = angular(th, ph) * w
        total += np.sum(wr * r * r * radial(r) * (wave @ ang))
    return total


def vec(fn):
    return np.vectorize(fn)


def random_direction():
    v = RNG.normal(size=3)
    return v / np.linalg.norm(v) * RNG.uniform(0.5, 2.0)


def orbital_case(typ, l, radial_model, zeff, x, u):
    nk = 2 * l + 1
    occ = RNG.uniform(0.5, 1.5)
    coef = RNG.uniform(-1, 1, nk)
    phases = RNG.uniform(-400, 400, nk)
    phases[0] = 0.0
    slots = [occ, coef[0]]
    for k in range(1, nk):
        slots += [coef[k], phases[k]]
    slots.append(zeff)
    a = coef / np.linalg.norm(coef)
    harm = orbital_harmonics(l)
    rad = np.radians(phases)

    def angular(th, ph):
        psi = sum(a[k] * np.exp(1j * rad[k]) * real_harmonic(*harm[k], th, ph) for k in range(nk))
        return occ * np.abs(psi) ** 2

    if radial_model > l:
        orb = vec(hydrogen(radial_model, l, zeff))
        r_max = 45.0 / (2 * zeff / (radial_model * BOHR))
    else:
        orb = vec(slater_orbital(-radial_model, zeff))
        r_max = 45.0 / (2 * zeff) + 2.0 * (-radial_model) / zeff
    terms = [(lambda r: orb(r) ** 2, angular)]
    line = f"model {typ} 0 {radial_model} 0 0 0 0 {x} {u[0]} {u[1]} {u[2]} {len(slots)} " + " ".join(
        repr(float(np.float32(s))) for s in slots)
    return line, terms, r_max


def disp_case(radial_model, np_, ns, zp, zs, x, u):
    occ = RNG.uniform(0.5, 1.5)
    coef = RNG.uniform(-1, 1, 4)  # a(11+), a(11-), a(10+), a(00+)
    phases = np.array([0.0, *RNG.uniform(-400, 400, 3)])
    slots = [occ, coef[0], coef[1], phases[1], coef[2], phases[2], coef[3], phases[3], zp, zs]
    a = coef / np.linalg.norm(coef)
    rad = np.radians(phases)
    harm = orbital_harmonics(1)
    if radial_model >= 0:
        rp, rs = vec(hydrogen(np_, 1, zp)), vec(hydrogen(ns, 0, zs))
        r_max = 45.0 / min(2 * zp / (np_ * BOHR), 2 * zs / (ns * BOHR))
    else:
        rp, rs = vec(slater_orbital(np_, zp)), vec(slater_orbital(ns, zs))
        r_max = 45.0 / (2 * min(zp, zs)) + 2.0 * max(np_, ns) / min(zp, zs)
    y00 = 0.5 / math.sqrt(math.pi)

    def p_part(th, ph):
        return sum(a[k] * np.exp(1j * rad[k]) * real_harmonic(*harm[k], th, ph) for k in range(3))

    terms = [
        (lambda r: rp(r) ** 2, lambda th, ph: occ * np.abs(p_part(th, ph)) ** 2),
        (lambda r: rs(r) ** 2, lambda th, ph: occ * (a[3] * y00) ** 2 + 0 * th),
        (lambda r: rp(r) * rs(r),
         lambda th, ph: occ * 2 * np.real(p_part(th, ph) * np.conj(a[3] * np.exp(1j * rad[3]) * y00))),
    ]
    line = (f"model DISP {np_} {ns} {radial_model} 0 0 0 {x} {u[0]} {u[1]} {u[2]} {len(slots)} "
            + " ".join(repr(float(np.float32(s))) for s in slots))
    return line, terms, r_max


def normalised_harmonic_factors():
    """The density normalisation of each real harmonic: 1/(integral of
    Y00) for l = 0, 2/(integral of |Y|) otherwise; |Y| integrated as the
    product of its azimuthal and polar parts, the polar part by quad with
    the sign changes of the Legendre function as break points."""
    c = {}
    for l in range(0, 5):
        for m in range(0, l + 1):
            for sign in ((1,) if m == 0 else (1, -1)):
                if l == 0:
                    c[(l, m, sign)] = 1.0 / (4 * math.pi * real_harmonic(0, 0, 1, 0.3, 0.0))
                    continue
                phi0 = 0.0 if sign > 0 else math.pi / (2 * m)
                polar = lambda t: abs(real_harmonic(l, m, sign, t, phi0)) * math.sin(t)  # noqa: E731
                grid = np.linspace(0, math.pi, 2001)
                vals = [real_harmonic(l, m, sign, t, phi0) for t in grid]
                breaks = [grid[i] for i in range(2000) if vals[i] * vals[i + 1] < 0]
                p_int = integrate.quad(polar, 0, math.pi, points=breaks or None, epsabs=1e-13,
                                       epsrel=1e-12, limit=400)[0]
                azimuth = 2 * math.pi if m == 0 else 4.0
                c[(l, m, sign)] = 2.0 / (p_int * azimuth)
    return c


def mult_case(powers, zeds, x, u, norm):
    # slots 19..50
    slots = [0.0] * 32
    def put(s, v):
        slots[s - 19] = v
    put(20, zeds[0]); put(22, zeds[1]); put(26, zeds[2]); put(32, zeds[3]); put(40, zeds[4]); put(50, zeds[5])  # noqa: E702
    terms = []
    first = {1: 23, 2: 27, 3: 33, 4: 41}
    zeta_slot = {1: 26, 2: 32, 3: 40, 4: 50}
    power_of = {1: powers[2], 2: powers[3], 3: powers[4], 4: powers[5]}
    def radial(n, zeta):
        return lambda r: zeta ** (n + 3) * r ** n * np.exp(-zeta * r) / math.factorial(n + 2)
    for s0, zs, n in ((19, 20, powers[0]), (21, 22, powers[1])):
        pop = RNG.uniform(-1, 1)
        put(s0, pop)
        zeta = slots[zs - 19] / BOHR
        if zeta > 0:
            terms.append((radial(n, zeta), lambda th, ph, pop=pop: pop * norm[(0, 0, 1)] * real_harmonic(0, 0, 1, th, ph)))
    for l in (1, 2, 3, 4):
        pops = RNG.uniform(-1, 1, 2 * l + 1)
        for i, m in enumerate(range(-l, l + 1)):
            put(first[l] + i, pops[i])
        zeta = slots[zeta_slot[l] - 19] / BOHR
        if zeta <= 0:
            continue
        def ang(th, ph, l=l, pops=pops):
            out = 0.0 * th
            for i, m in enumerate(range(-l, l + 1)):
                key = (l, abs(m), -1 if m < 0 else 1)
                out = out + pops[i] * norm[key] * real_harmonic(l, abs(m), key[2], th, ph)
            return out
        terms.append((radial(power_of[l], zeta), ang))
    zmin = min(z for z in zeds if z > 0) / BOHR
    r_max = 40.0 / zmin + 2.0 * max(powers) / zmin
    line = (f"model MULT {' '.join(str(p) for p in powers)} {x} {u[0]} {u[1]} {u[2]} 32 "
            + " ".join(repr(float(np.float32(s))) for s in slots))
    return line, terms, r_max


def check_models():
    cases = []
    for typ, l in (("DIPO", 1), ("QUAD", 2), ("HXAP", 3)):
        for radial_model, zeff in ((l + 1, RNG.uniform(2.0, 4.0)), (l + 2, RNG.uniform(3.0, 6.0)),
                                   (-(l + 1), RNG.uniform(3.0, 6.0)), (-l, RNG.uniform(2.0, 4.0))):
            for _ in range(2):
                cases.append(orbital_case(typ, l, radial_model, zeff, RNG.uniform(0.005, 0.08),
                                          random_direction()))
    for radial_model, np_, ns, zp, zs in ((-1, 2, 1, 3.0, 4.0), (-1, 3, 2, 4.5, 3.5), (0, 2, 2, 2.5, 3.0),
                                         (1, 3, 3, 4.0, 5.0)):
        for _ in range(2):
            cases.append(disp_case(radial_model, np_, ns, zp, zs, RNG.uniform(0.005, 0.08),
                                   random_direction()))
    norm = normalised_harmonic_factors()
    for powers, zeds in (((2, 4, 2, 2, 4, 4), (3.0, 5.0, 3.5, 4.0, 4.5, 5.0)),
                         ((0, 2, 1, 3, 3, 5), (2.5, 0.0, 3.0, 3.0, 0.0, 4.0)),
                         ((4, 6, 4, 4, 6, 6), (6.0, 4.0, 5.0, 5.5, 6.0, 6.5))):
        for _ in range(2):
            cases.append(mult_case(powers, zeds, RNG.uniform(0.005, 0.08), random_direction(), norm))
    rows = probe([c[0] for c in cases])
    for (line, terms, r_max), row in zip(cases, rows):
        parts = line.split()
        x = float(parts[8])
        u = [float(v) for v in parts[9:12]]
        f = MAG * fourier(terms, 4 * math.pi * math.sqrt(x), u, r_max)
        scale = max(abs(f), 1e-3)
        tally.check(abs(row[0] - f.real) <= 2e-5 * scale and abs(row[1] - f.imag) <= 2e-5 * scale,
                    f"{line[:60]}...: got {row} want {f}")


# Published <j0> fit of Fe3+ (A, a, B, b, C, c, D).
FE3_J0 = (0.3972, 13.2442, 0.6295, 4.9034, -0.0314, 0.3496, 0.0044)


def fit(c, x):
    return c[0] * math.exp(-c[1] * x) + c[2] * math.exp(-c[3] * x) + c[4] * math.exp(-c[5] * x) + c[6]


def check_tabulated():
    x = 0.2 ** 2
    th, ph, w = sphere_grid(40, 80)
    cases = []
    for typ, l, label, radial_model in (("DIPO", 1, "Fe3", 0), ("DIPO", 1, "Fe3", 1), ("QUAD", 2, "Fe3", 2),
                                        ("QUAD", 2, "Fe3", 0), ("HXAP", 3, "Nd2", 3), ("HXAP", 3, "Nd2", 1)):
        nk = 2 * l + 1
        occ = RNG.uniform(0.5, 1.5)
        coef = RNG.uniform(-1, 1, nk)
        phases = RNG.uniform(-180, 180, nk)
        phases[0] = 0.0
        slots = [occ, coef[0]]
        for k in range(1, nk):
            slots += [coef[k], phases[k]]
        slots.append(3.0)  # Zeff, not used by the tables
        u = random_direction()
        line = f"prepared {typ} {label} {radial_model} {x} {u[0]} {u[1]} {u[2]} {len(slots)} " + " ".join(
            repr(float(np.float32(s))) for s in slots)
        cases.append((line, typ, l, label, occ, coef, phases, u))
    rows = probe([c[0] for c in cases])
    for (line, typ, l, label, occ, coef, phases, u), row in zip(cases, rows):
        what = f"{typ} {label} radial model {line.split()[3]}"
        table = [row[2 + 7 * i: 9 + 7 * i] for i in range(4)]
        if label == "Fe3":
            tally.check(all(abs(a - b) < 1e-6 for a, b in zip(table[0], FE3_J0)), f"{what}: <j0> fit {table[0]}")
        tally.check(all(any(v != 0.0 for v in table[i]) for i in range(l + 1)), f"{what}: fits {table}")
        occ, coef, phases = (np.float32(occ), coef.astype(np.float32), phases.astype(np.float32))
        a = coef.astype(float) / np.linalg.norm(coef.astype(float))
        rad = np.radians(phases.astype(float))
        harm = orbital_harmonics(l)
        psi = sum(a[k] * np.exp(1j * rad[k]) * real_harmonic(*harm[k], th, ph) for k in range(2 * l + 1))
        density = float(occ) * np.abs(psi) ** 2
        un = np.asarray(u, float) / np.linalg.norm(u)
        ut, up = math.acos(max(-1.0, min(1.0, un[2]))), math.atan2(un[1], un[0])
        f = 0.0
        for big_l in range(0, 2 * l + 1, 2):
            j = fit(table[big_l // 2], x) * (x if big_l else 1.0)
            proj = 0.0
            for big_m in range(0, big_l + 1):
                for sign in ((1,) if big_m == 0 else (1, -1)):
                    c = float(np.sum(w * density * real_harmonic(big_l, big_m, sign, th, ph)))
                    proj += c * float(real_harmonic(big_l, big_m, sign, np.array(ut), np.array(up)))
            f += 4 * math.pi * (-1) ** (big_l // 2) * j * proj
        f *= MAG
        tally.check(abs(f) > 1e-3, f"{what}: oracle value {f} is zero")
        tally.check(abs(row[0] - f) <= 2e-5 * max(abs(f), 1e-3) and abs(row[1]) <= 1e-6,
                    f"{what}: got {row[:2]} want {f}")


check_radial()
check_gaunt()
check_models()
check_tabulated()
sys.exit(tally.finish())
