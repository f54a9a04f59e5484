"""Integrated-intensity least squares against a numpy rebuild of the normal
equations.  The probe fills one pattern with two refined phases (ordinary
twin scales, or Scale with domain fractions adding up to 1), lambda/2
companions, groups of overlapped reflections, observations below and on the
threshold, forbidden reflections, and a third phase the pattern does not
calculate, and runs the pass under every weighting scheme.  From the
calculated intensity, extinction correction and derivative row of every
reflection and companion computed alone, this script forms the scale
factors and their derivatives, the running sums S and A of each
observation, the variances and weights, and VX and the upper triangle of
RJAC, and compares them with the pass (1E-5 relative).  It also checks
where the pass left FF and CORR: each reflection's own values, 0 and 1 for
a forbidden one, the companions in the slots below all blocks, and every
other slot untouched."""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

REL = 1.0e-5
SENTINEL = -7.0


def twin_slot(j):
    """Phase-parameter slot of twin-domain scale j (Dom_x j sits in the slot
    of scale j + 1)."""
    if j <= 5:
        return j
    if j == 6:
        return 12
    if j <= 21:
        return j + 13
    return j + 14


def parse(text):
    lines = text.splitlines()
    head = lines[0].split()
    npar, maxreflx = int(head[1]), int(head[3])
    cases, case = [], None
    for line in lines[1:]:
        w = line.split()
        key = w[0]
        if key == "CASE":
            case = {"iwg": int(w[1]), "alt": int(w[2]), "phases": {}, "pp": {},
                    "slots": {}, "raw": {}, "rawc": {}, "rj": np.zeros((npar, npar))}
        elif key == "PAT":
            case["wpat"] = float(w[1])
            case["w"] = [None, None] + [float(v) for v in w[2:8]]  # w[2]..w[7]
        elif key == "PHASE":
            t = int(w[1])
            case["phases"][t] = dict(irf=int(w[2]), nobs=int(w[3]), ndom=int(w[4]),
                                     rmua=float(w[5]), rmub=float(w[6]), rmuc=float(w[7]),
                                     chi2=float(w[8]), meanvar=float(w[9]))
        elif key == "PP":
            case["pp"][(int(w[1]), int(w[2]))] = (float(w[3]), int(w[4]))
        elif key == "SLOT":
            e = int(w[1])
            case["slots"][e] = dict(ff=float(w[2]), corr=float(w[3]), fobs=float(w[4]),
                                    sigm=float(w[5]), stl=float(w[6]), icod=int(w[7]),
                                    iww=int(w[8]))
        elif key in ("RAW", "RAWC"):
            row = (float(w[3]), float(w[4]), np.array([float(v) for v in w[5:5 + npar]]))
            case["raw" if key == "RAW" else "rawc"][(int(w[1]), int(w[2]))] = row
        elif key == "VX":
            case["vx"] = np.array([float(v) for v in w[1:1 + npar]])
        elif key == "RJ":
            case["rj"][int(w[1]) - 1, :] = [float(v) for v in w[2:2 + npar]]
        elif key == "END":
            cases.append(case)
    return npar, maxreflx, cases


class Scales:
    """The scale of a reflection of twin domain d and the derivatives of
    g x value with respect to the scale parameters."""

    def __init__(self, case, t):
        self.alt = case["alt"] == 1
        pp = case["pp"]
        self.twin = {j: pp[(t, twin_slot(j))] for j in range(1, 25)}
        if self.alt:
            self.G, self.nG = pp[(t, 1)]
            self.nd = case["phases"][t]["ndom"]
            self.f = {j: pp[(t, twin_slot(j + 1))][0] for j in range(1, 24)}
            self.m = {j: pp[(t, twin_slot(j + 1))][1] for j in range(1, 24)}
            if self.nd >= 1:
                self.f[self.nd] = 1.0 - sum(self.f[j] for j in range(1, self.nd))
                self.m[self.nd] = 0

    def fraction(self, d):
        # Domain 0 (a forbidden reflection without a companion) adds nothing.
        if self.nd == 0:
            return 1.0
        return self.f[d] if 1 <= d <= 23 else 0.0

    def g(self, d):
        if not self.alt:
            return self.twin[d][0] if d >= 1 else self.twin[1][0]
        return self.G * self.fraction(d)

    def derivatives(self, D, d, value, npar):
        def ok(n):
            return 1 <= n <= npar
        if not self.alt:
            n = self.twin[d][1] if d >= 1 else 0
            if ok(n):
                D[n - 1] = value
            return
        if ok(self.nG):
            D[self.nG - 1] = self.fraction(d) * value
        if self.nd == 0:
            return
        if d == self.nd:
            for j in range(1, self.nd):
                if ok(self.m[j]):
                    D[self.m[j] - 1] -= self.G * value
        elif ok(self.m[d]):
            D[self.m[d] - 1] += self.G * value


def variance(case, ph, fo, sf, S, stl):
    iwg, w = case["iwg"], case["w"]
    u, v = sf * sf, 1.0
    if iwg == 1:
        u = ph["meanvar"]
    elif iwg == 2:
        u = sf * sf + 0.01 * ((2.0 * S + fo) / 3.0) ** 2
    elif iwg == 3:
        P = w[7] * fo + (1.0 - w[7]) * S
        u = sf * sf + w[5] + w[6] * stl + (w[2] * P) ** 2 + w[3] * P
        if w[4] < -1.0e-4:
            v = 1.0 - math.exp(w[4] * stl * stl)
        elif w[4] > 1.0e-4:
            v = math.exp(w[4] * stl * stl)
    # The previous chi2 rescales the variance once it exceeds 0.1.
    if ph["rmuc"] > 0.9 and ph["chi2"] > 0.1:
        u *= ph["chi2"]
    return u, v


def close(a, b, floor=0.0):
    return abs(a - b) <= REL * abs(b) + floor


def rebuild(case, npar, maxreflx, tally, tag):
    phases = case["phases"]
    slots = case["slots"]
    T = sum(ph["nobs"] for ph in phases.values())
    VX = np.zeros(npar)
    RJ = np.zeros((npar, npar))
    sum_wr2 = 0.0
    expected = {}  # slot -> (ff, corr) the pass must leave
    upto = 0
    for t in sorted(phases):
        ph = phases[t]
        upto += ph["nobs"]
        first = max(maxreflx - upto, 0) + 1
        last = first - 1 + ph["nobs"]
        if abs(ph["irf"]) != 4:
            continue
        x, nx = case["pp"][(t, 35)]
        l2 = nx != 0 or x > 1.0e-4
        sc = Scales(case, t)
        A = np.zeros(npar)
        S = 0.0
        c = 0
        for e in range(last, first - 1, -1):
            s = slots[e]
            icod, iww = s["icod"], s["iww"]
            g, t2, own = 0.0, 0.0, 0.0
            d = abs(icod)
            if icod == 0:
                expected[e] = (0.0, 1.0)
                if l2:
                    d = abs(iww)
                    g = sc.g(d)
            else:
                ff, corr, row = case["raw"][(t, e)]
                expected[e] = (ff, corr)
                g = sc.g(d)
                D = row * g
                sc.derivatives(D, d, ff, npar)
                A += D * corr
                own = ff * corr
            if l2 and iww != 0:
                c += 1
                e2 = maxreflx - T - c
                ff2, corr2, row2 = case["rawc"][(t, e)]
                expected[e2] = (ff2, corr2)
                D = row2 * g
                sc.derivatives(D, d, ff2, npar)
                A += D * corr2 * x
                if 1 <= nx <= npar:
                    A[nx - 1] += ff2 * g * corr2
                t2 = x * ff2 * corr2
            S += g * (t2 + own)
            fo, sf = s["fobs"], s["sigm"]
            if fo >= ph["rmub"] * sf:
                u, v = variance(case, ph, fo, sf, S, s["stl"])
                w = v * ph["rmua"] * case["wpat"] / max(u, 1.0e-10)
                r = fo - S
                VX += r * w * A
                RJ += w * np.triu(np.outer(A, A))
                sum_wr2 += w * r * r
                A[:] = 0.0
                S = 0.0
            elif fo >= 0.0:
                A[:] = 0.0
                S = 0.0

    # Where FF and CORR were left.
    for e, s in slots.items():
        ff, corr = expected.get(e, (SENTINEL, SENTINEL))
        tally.check(close(s["ff"], ff) and close(s["corr"], corr),
                    f"{tag} slot {e}: FF {s['ff']} CORR {s['corr']}, expected {ff} {corr}")

    diag = np.sqrt(np.abs(np.diag(RJ)))
    got_rj = case["rj"]
    for i in range(npar):
        floor = 1.0e-6 * diag[i] * math.sqrt(sum_wr2)
        tally.check(close(case["vx"][i], VX[i], floor),
                    f"{tag} VX({i + 1}) = {case['vx'][i]}, numpy {VX[i]}")
        for j in range(npar):
            if j < i:
                tally.check(got_rj[i, j] == 0.0,
                            f"{tag} RJAC({i + 1},{j + 1}) below the diagonal = {got_rj[i, j]}")
            else:
                floor = 1.0e-6 * diag[i] * diag[j]
                tally.check(close(got_rj[i, j], RJ[i, j], floor),
                            f"{tag} RJAC({i + 1},{j + 1}) = {got_rj[i, j]}, numpy {RJ[i, j]}")
    return VX, RJ


def main():
    folder = sys.argv[1]
    npar, maxreflx, cases = parse(run_probe(folder, "probe_intlsq"))
    tally = Tally("oracle_intlsq")
    tally.check(len(cases) == 14, f"{len(cases)} cases printed, 14 expected")
    for case in cases:
        tag = f"Iwg {case['iwg']} w {case['w'][2:]} alt {case['alt']}:"
        VX, RJ = rebuild(case, npar, maxreflx, tally, tag)
        # The case must exercise what it claims: every refined parameter of
        # the two calculated phases reaches the normal equations.
        for i in range(11):
            tally.check(RJ[i, i] > 0.0, f"{tag} parameter {i + 1} has no derivative")
        tally.check(RJ[11, 11] == 0.0 and case["rj"][11, 11] == 0.0,
                    f"{tag} the skipped phase reached the normal equations")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
