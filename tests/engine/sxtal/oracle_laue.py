"""Laue data against cctbx and numpy.

Unique reflections and their assignment (P 1 21/c 1, I 41/a m d, F d -3 m):
the unique list equals cctbx's miller.build_set(anomalous_flag=False)
between smin and smax (as a set of asymmetric-unit indices, map_to_asu),
every observation (a random equivalent or Friedel mate of a reflection of
the set) is assigned, and observations sharing a unique reflection share
cctbx's asymmetric-unit index with it; the histogram of the wavelengths has
bin b for edge(b) <= lambda < edge(b + 1), bin 1 below the range and bin 100
at or above its end.

Least squares: VX and the upper triangle of RJAC rebuilt with numpy from
the calculated F2, the corrections (recomputed) and analytic derivatives of
Scale, c1..c3 and e1, under every weighting scheme, with groups of
overlapped reflections, observations below the threshold and a forbidden
reflection (FF 0, CORR 1, nothing added).

Corrections: the Chebyshev series of the incident flux and the efficiency,
with their derivatives, against numpy's Chebyshev polynomials; the
tabulated spectrum against numpy.interp; the fixed histogram (the last
value at or past its end); all model codes 0 leave the extinction factor
only; Ext1 negative is stored as 1E-5; sin 2theta = 0 gives y = 1; and
every derivative of a correction equals the central difference of ln CORR
within 1 %."""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from cctbx import crystal, miller
from cctbx.array_family import flex

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally  # noqa: E402

GROUPS = [
    ("P 1 21/c 1", (5.0, 6.0, 7.0, 90.0, 100.0, 90.0), 0.0512, 0.3987),
    ("I 41/a m d :2", (5.2, 5.2, 11.3, 90.0, 90.0, 90.0), 0.0733, 0.6123),
    ("F d -3 m :2", (8.1, 8.1, 8.1, 90.0, 90.0, 90.0), 0.0611, 0.7417),
]
DELTA, LMIN, LMAX = 0.005, 0.8, 3.2
NOBS = 80
REL = 2.0e-5


def close(a, b, rel=REL, floor=1.0e-6):
    return abs(a - b) <= rel * max(abs(a), abs(b)) + floor


def bin_of(lam, edges):
    if lam < edges[1]:
        return 1
    for b in range(1, 100):
        if edges[b - 1] <= lam < edges[b]:
            return b
    return 100


def group_input(rng, symbol, cell, smin, smax):
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
    ms = miller.build_set(cs, anomalous_flag=False, d_min=0.5 / smax)
    stol = np.sqrt(np.array(ms.sin_theta_over_lambda_sq().data()))
    ms = ms.select(flex.bool([bool(v) for v in stol >= smin]))
    stol = stol[stol >= smin]
    sg = cs.space_group()
    picks = rng.choice(ms.size(), min(NOBS, ms.size()), replace=False)
    obs = []
    for n, i in enumerate(picks):
        h = ms.indices()[int(i)]
        eq = [e.h() for e in miller.sym_equiv_indices(sg, h).indices()]
        eq += [tuple(-v for v in e) for e in eq]
        hh = eq[int(rng.integers(len(eq)))]
        lam = float(rng.uniform(LMIN - 0.2, LMAX + 0.2))
        if n == 0:
            lam = LMAX
        elif n == 1:
            lam = LMIN - 0.05
        obs.append((hh, cs.unit_cell().d(h), lam))
    lines = ["GROUP %s; %s %r %r %r %r %r %d" % (sg.type().hall_symbol(), " ".join(repr(c) for c in cell), smin,
                                                smax, DELTA, LMIN, LMAX, len(obs))]
    lines += ["%d %d %d %.7f %.6f 100 1 0" % (h + (d, lam)) for h, d, lam in obs]
    return cs, ms, stol, obs, "\n".join(lines)


def check_group(tally, cs, ms, stol, obs, out, symbol, smin, smax):
    sg = cs.space_group()
    # The limits must not sit on a reflection: single and double precision agree.
    tally.check(np.all(np.abs(stol - smin) > 1e-4) and np.all(np.abs(stol - smax) > 1e-4),
                f"{symbol}: a reflection lies on a limit")

    def asu(h):
        one = miller.set(cs, flex.miller_index([tuple(h)]), anomalous_flag=False).map_to_asu()
        return tuple(one.indices()[0])

    nu = int(out["NU"][0][0])
    tally.check(nu == ms.size(), f"{symbol}: {nu} unique reflections, cctbx {ms.size()}")
    uniq = [tuple(int(v) for v in u[:3]) for u in out["U"]]
    svals = [float(u[3]) for u in out["U"]]
    tally.check(all(svals[i] <= svals[i + 1] for i in range(len(svals) - 1)), f"{symbol}: s not ascending")
    ref = set(tuple(h) for h in ms.map_to_asu().indices())
    got = set(asu(h) for h in uniq)
    tally.check(got == ref and len(got) == len(uniq), f"{symbol}: unique set differs from cctbx ({len(got ^ ref)})")
    rows = out["OBS"]
    tally.check(len(rows) == len(obs), f"{symbol}: {len(rows)} observations stored, {len(obs)} written")
    by_kr = {}
    for (h, _, lam), row in zip(obs, rows):
        hh = tuple(int(v) for v in row[:3])
        kr = int(row[4])
        tally.check(hh == h, f"{symbol}: observation {hh}, file {h}")
        tally.check(1 <= kr <= nu, f"{symbol}: observation {h} not assigned (KR {kr})")
        if 1 <= kr <= nu:
            tally.check(asu(h) == asu(uniq[kr - 1]),
                        f"{symbol}: {h} assigned to {uniq[kr - 1]}, not its equivalent")
            by_kr.setdefault(kr, set()).add(asu(h))
    tally.check(all(len(v) == 1 for v in by_kr.values()), f"{symbol}: a unique reflection shared by two classes")
    # The histogram, with the edges in single precision as the program forms them.
    w = np.float32((np.float32(LMAX) - np.float32(LMIN)) / np.float32(99.0))
    edges = [float(np.float32(LMIN) + np.float32(c) * w) for c in range(100)]
    expect = [0] * 100
    for _, _, lam in obs:
        expect[bin_of(float(np.float32(lam)), edges) - 1] += 1
    hist = [int(v) for v in out["HIST"][0]]
    tally.check(hist == expect, f"{symbol}: histogram {hist} expected {expect}")
    tally.check(hist[0] >= 1 and hist[99] >= 1, f"{symbol}: the end bins are not exercised")


# The least-squares cases: Iwg, w2..w7, RMub, RMuc, last chi2, Scale, c1..c3, e1.
LSQ_CASES = [
    (0, (0.2, 0, 0, 0, 0, 1 / 3), 2.0, 0.0, 0.0, 1.3, 0.3, -0.2, 0.1, 0.05),
    (1, (0.2, 0, 0, 0, 0, 1 / 3), 2.0, 0.0, 0.0, 1.3, 0.3, -0.2, 0.1, 0.05),
    (2, (0.2, 0, 0, 0, 0, 1 / 3), 2.0, 1.0, 1.7, 1.3, 0.3, -0.2, 0.1, 0.05),
    (3, (0.2, 0, 0, 0, 0, 1 / 3), 2.0, 0.0, 0.0, 1.3, 0.3, -0.2, 0.1, 0.05),
    (3, (0.05, 0.3, -2.0, 1.5, 4.0, 0.5), 2.0, 0.0, 0.0, 0.8, -0.1, 0.25, 0.05, -0.04),
    (3, (0.05, 0.3, 1.5, 1.5, 4.0, 0.5), 2.0, 1.0, 0.05, 0.8, -0.1, 0.25, 0.05, -0.04),
]


def lsq_input(rng):
    """A P 1 21/c 1 pattern with groups of overlapped reflections (negative
    intensities on the members), observations below the threshold and one
    forbidden reflection."""
    symbol, cell = "P 1 21/c 1", (5.0, 6.0, 7.0, 90.0, 100.0, 90.0)
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
    ms = miller.build_set(cs, anomalous_flag=False, d_min=1.3)
    picks = rng.choice(ms.size(), 40, replace=False)
    rows = []
    for n, i in enumerate(picks):
        h = ms.indices()[int(i)]
        d = cs.unit_cell().d(h)
        lam = float(rng.uniform(LMIN + 0.05, min(LMAX - 0.05, 1.9 * d)))
        sig = float(rng.uniform(1.0, 20.0))
        f2 = float(rng.uniform(10.0, 1000.0))
        if n % 7 == 3:
            f2 = -1.0  # a member: its group closes on the next line
        elif n % 11 == 5:
            f2 = 1.0 * sig  # below 2 sigma
        rows.append((h, d, lam, f2, sig, float(rng.uniform(0.0, 40.0))))
    forbidden = (0, 3, 0)
    rows.insert(10, (forbidden, cs.unit_cell().d(forbidden), 1.5, 50.0, 2.0, 5.0))
    text = ["GROUP %s; %s 0.03 0.45 %r %r %r %d" % (cs.space_group().type().hall_symbol(),
                                                   " ".join(repr(c) for c in cell), DELTA, LMIN, LMAX, len(rows))]
    text += ["%d %d %d %.7f %.6f %.4f %.4f %.3f" % (h + (d, lam, f2, sig, beta)) for h, d, lam, f2, sig, beta in rows]
    for case in LSQ_CASES:
        iwg, w, rest = case[0], case[1], case[2:]
        text.append("LSQ %d %s %s" % (iwg, " ".join(repr(v) for v in w), " ".join(repr(v) for v in rest)))
    return "\n".join(text)


def check_lsq(tally, lines):
    lmin, lmax = float(np.float32(LMIN)), float(np.float32(LMAX))
    mid, width = 0.5 * (lmin + lmax), lmax - lmin
    chunks, cur = [], None
    for line in lines:
        if line.startswith("LAMBDANORM"):
            cur = [line]
            chunks.append(cur)
        elif cur is not None:
            cur.append(line)
    tally.check(len(chunks) == len(LSQ_CASES), f"{len(chunks)} least-squares cases printed")
    for case, chunk in zip(LSQ_CASES, chunks):
        iwg, w, rmub, rmuc, chi2, scale, c1, c2, c3, e1 = case
        w2, w3, w4, w5, w6, w7 = (float(np.float32(v)) for v in w)
        tag = f"LSQ Iwg {iwg} w {w}:"
        out = parse("\n".join(chunk))
        lnorm = float(out["LAMBDANORM"][0][0])
        meanvar = float(out["MEANVAR"][0][0])
        xn = 2 * (lnorm - mid) / width
        coef = np.array([c1, c2, c3], dtype=np.float32).astype(float)
        e1 = float(np.float32(e1))
        scale = float(np.float32(scale))
        S, A = 0.0, np.zeros(5)
        VX, RJ = np.zeros(5), np.zeros((5, 5))
        used = 0
        for row in out["SLOT"]:
            fo, sf, icod, kr, ff, corr, lam, refs3, beta, s = (float(v) for v in row)
            if kr == 0 or icod == 0:
                tally.check(ff == 0.0 and corr == 1.0, f"{tag} unused observation FF {ff} CORR {corr}")
                ic, a = 0.0, np.zeros(5)
            else:
                x = min(1.0, max(-1.0, 2 * (lam - mid) / width))
                t = cheb(x, 3) - cheb(xn, 3)
                te1 = float(cheb(x, 1)[0] - cheb(xn, 1)[0])
                flux = math.exp(-float(np.dot(coef, t)))
                cb = math.cos(math.radians(beta))
                eff = 1 + e1 * te1 / cb
                tally.check(close(corr, refs3 * flux * eff, 1e-5), f"{tag} CORR {corr}, numpy {refs3 * flux * eff}")
                ic = scale * ff * corr
                a = np.array([ic / scale, -t[0] * ic, -t[1] * ic, -t[2] * ic, te1 / (cb * eff) * ic])
            S += ic
            A += a
            if fo >= rmub * sf:
                r = fo - S
                v = 1.0
                if iwg == 1:
                    u = meanvar
                elif iwg == 2:
                    u = sf * sf + 0.01 * ((2 * S + fo) / 3) ** 2
                elif iwg == 3:
                    P = w7 * fo + (1 - w7) * S
                    u = sf * sf + w5 + w6 * s + (w2 * P) ** 2 + w3 * P
                    v = 1 - math.exp(w4 * s * s) if w4 < -1e-4 else math.exp(w4 * s * s) if w4 > 1e-4 else 1.0
                else:
                    u = sf * sf
                if rmuc > 0.9 and chi2 > 0.1:
                    u *= float(np.float32(chi2))
                wt = v / max(u, 1e-10)
                VX += r * wt * A
                RJ += wt * np.outer(A, A)
                used += 1
                S, A = 0.0, np.zeros(5)
            elif fo >= 0:
                S, A = 0.0, np.zeros(5)
        tally.check(used > 20, f"{tag} only {used} observations used")
        got_vx = np.array([float(v) for v in out["VX"][0]])
        got_rj = np.array([[float(v) for v in r[1:]] for r in out["RJ"]])
        diag = np.sqrt(np.abs(np.diag(RJ)))
        for i in range(5):
            tally.check(abs(got_vx[i] - VX[i]) <= 1e-4 * abs(VX[i]) + 1e-5 * diag[i] * math.sqrt(max(RJ[0, 0], 1)),
                        f"{tag} VX({i + 1}) {got_vx[i]}, numpy {VX[i]}")
            for j in range(5):
                if j < i:
                    tally.check(got_rj[i, j] == 0.0, f"{tag} RJAC({i + 1},{j + 1}) below the diagonal")
                else:
                    tally.check(abs(got_rj[i, j] - RJ[i, j]) <= 1e-4 * diag[i] * diag[j],
                                f"{tag} RJAC({i + 1},{j + 1}) {got_rj[i, j]}, numpy {RJ[i, j]}")


def parse(text):
    out = {}
    for line in text.splitlines():
        w = line.split()
        if w:
            out.setdefault(w[0], []).append(w[1:])
    return out


def cheb(x, n):
    """T_1(x) .. T_n(x) from numpy."""
    return np.array([np.polynomial.chebyshev.chebval(x, [0] * i + [1]) for i in range(1, n + 1)])


def check_corrections(tally, blocks):
    # The window in single precision, as the program holds it.
    lmin, lmax, lnorm = (float(np.float32(v)) for v in blocks["WINDOW"][0])
    c = np.array([float(v) for v in blocks["COEF"][0]])
    e = np.array([float(v) for v in blocks["ECOEF"][0]])
    mid, width = 0.5 * (lmin + lmax), lmax - lmin
    xn = 2 * (lnorm - mid) / width
    for row in blocks["SPEC"]:
        lam, f = float(np.float32(row[0])), float(row[1])
        x = min(1.0, max(-1.0, 2 * (lam - mid) / width))
        t = cheb(x, 5) - cheb(xn, 5)
        fref = math.exp(-float(np.dot(c, t)))
        tally.check(close(f, fref), f"flux at {lam}: {f}, numpy {fref}")
        for i in range(5):
            tally.check(close(float(row[2 + i]), -fref * t[i], floor=1e-6), f"d flux/d c{i + 1} at {lam}")
    for row in blocks["EFF"]:
        lam, v = float(np.float32(row[0])), float(row[1])
        x = min(1.0, max(-1.0, 2 * (lam - mid) / width))
        t = cheb(x, 12) - cheb(xn, 12)
        tally.check(close(v, float(np.dot(e, t)), floor=1e-6), f"efficiency sum at {lam}: {v}")
        for i in range(12):
            tally.check(close(float(row[2 + i]), t[i], floor=1e-6), f"efficiency term {i + 1} at {lam}")
    tally.check(float(blocks["NORMF"][0][0]) == 1.0, "flux at Lambda_norm is not 1")
    tally.check(float(blocks["ZEROWIDTH"][0][0]) == 1.0, "a window of zero width does not give x = 0")

    table = [float(v) for v in blocks["TABLE"][0]]
    tl, tf = table[0::2], table[1::2]
    codes = [int(v) for v in blocks["CODES"][0]]
    for row in blocks["TAB"]:
        lam, f, c1, d1, c2, d2, found = float(row[0]), float(row[1]), int(row[2]), float(row[3]), int(row[4]), \
            float(row[5]), int(row[6])
        inside = tl[0] <= lam <= tl[-1]
        tally.check(found == int(inside), f"table at {lam}: found {found}")
        if not inside:
            tally.check(f == 1.0 and c1 == c2 == 0, f"table at {lam} outside: flux {f}")
            continue
        tally.check(close(f, float(np.interp(lam, tl, tf))), f"table flux at {lam}: {f}")
        j = max(i for i in range(4) if tl[i] <= lam) if lam < tl[-1] else 3
        if lam == tl[j] and j > 0:
            j -= 1  # on a point: either interval gives its value
        t = (lam - tl[j]) / (tl[j + 1] - tl[j])
        tally.check(c1 == codes[j] and c2 == codes[j + 1], f"table codes at {lam}: {c1} {c2}")
        tally.check(close(d1, (1 - t) if codes[j] else 0.0, floor=1e-6) and close(d2, t if codes[j + 1] else 0.0,
                                                                                  floor=1e-6),
                    f"table weights at {lam}: {d1} {d2}")
    for row in blocks["WHIST"]:
        lam, corr = float(row[0]), float(row[1])
        ref = 4.0 if lam >= 3.0 else float(np.interp(lam, [1, 2, 3], [5, 7, 4])) if lam >= 1 else 5.0 + 2.0 * (lam - 1)
        tally.check(close(corr, ref), f"W_HISTOGRAM flux at {lam}: {corr}, expected {ref}")

    ext1, lam, s, f2c, corr, y = (float(v) for v in blocks["PLAIN"][0])
    st = s * lam
    yref = 1.0 / math.sqrt(1 + ext1 * 0.001 * lam ** 3 * f2c / (2 * st * math.sqrt(1 - st * st)))
    tally.check(close(corr, yref) and close(y, yref), f"all codes 0: CORR {corr}, y {y}, expected {yref}")
    tally.check(np.float32(blocks["EXT1NEG"][0][0]) == np.float32(1e-5), "Ext1 -2 not stored as 1E-5")
    tally.check(float(blocks["SIN2T0"][0][0]) == 1.0, "sin 2theta = 0 does not give y = 1")

    for row in blocks["DER"]:
        name, corr = row[0], float(row[1])
        deriv = [float(v) for v in row[2:]]
        fds = [r for r in blocks["FD"] if r[0] == name]
        tally.check(len(fds) == len(deriv), f"{name}: {len(fds)} differences for {len(deriv)} parameters")
        for r in fds:
            k, step, up, down = int(r[1]), float(r[2]), float(r[3]), float(r[4])
            fd = (math.log(up) - math.log(down)) / (2 * step)
            d = deriv[k - 1]
            tally.check(abs(d - fd) <= 0.01 * abs(fd) + 1e-5, f"{name} parameter {k}: DERIV {d}, difference {fd}")
            tally.check(abs(fd) > 1e-4, f"{name} parameter {k}: no effect on CORR")


def main(folder):
    tally = Tally("oracle_laue")
    rng = np.random.default_rng(68)
    inputs, cases = [], []
    for symbol, cell, smin, smax in GROUPS:
        cs, ms, stol, obs, text = group_input(rng, symbol, cell, smin, smax)
        inputs.append(text)
        cases.append((cs, ms, stol, obs, symbol, smin, smax))
    inputs.append(lsq_input(rng))
    with tempfile.TemporaryDirectory() as work:
        out = subprocess.run([os.path.join(os.path.abspath(folder), "probe_laue")], input="\n".join(inputs) + "\n", cwd=work,
                             check=True, capture_output=True, text=True).stdout
    # Split the output at each group's NU line.
    lines = out.splitlines()
    starts = [i for i, l in enumerate(lines) if l.startswith("NU ")]
    tally.check(len(starts) == len(GROUPS) + 1, f"{len(starts)} groups printed")
    window = next(i for i, l in enumerate(lines) if l.startswith("WINDOW"))
    check_lsq(tally, lines[starts[-1]:window])
    ends = starts[1:]
    for (cs, ms, stol, obs, symbol, smin, smax), a, b in zip(cases, starts, ends):
        check_group(tally, cs, ms, stol, obs, parse("\n".join(lines[a:b])), symbol, smin, smax)
    check_corrections(tally, parse("\n".join(lines[window:])))
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
