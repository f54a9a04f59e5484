"""Compares the phase agreement factors with a numpy evaluation.

Small constant-step patterns of Gaussian peaks (profile function 0) go to
probe_phase_rfactors, which prints each phase's Bragg R, its four sums
(Io, |Io - Ic|, Fo, |Fo - Fc|) and the FF values after the call.  Here the
observed profile is shared among the reflections in proportion to their
area-normalised Gaussians (2 sqrt(ln 2/pi)/H exp(-4 ln 2 t)), point weights
the step to the next point (the step before it for the last point), with
the asymmetry factor, the excluded regions, the floor of 1E-8, and the
constant-scale rescaling with its second-wavelength partner rule; relative
agreement 1E-4.
Cases: three overlapping peaks of a crystal phase beside a profile-matching
phase, with asymmetry; a perfect fit (RB = RF = 0); excluded regions with
and without Dum 3, a reflection without points, observed counts below the
background, points without reflections, a second-wavelength copy and a
phase of Jbt 3.
Usage: oracle_phase_rfactors.py <folder of the probes>
"""

import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

F32 = np.float32
MAXREFLX = 50
GN = 2.0 * math.sqrt(math.log(2.0) / math.pi)
C0 = 4.0 * math.log(2.0)


def gauss(dx, h):
    return GN / h * np.exp(-C0 * (dx / h) ** 2)


class Case:
    def __init__(self, n, thmin, step, wdt, dum=0, asy=(0.0, 0.0, 0.0, 0.0, 0.0), excl=()):
        self.n, self.thmin, self.step, self.wdt, self.dum = n, thmin, step, wdt, dum
        self.asy = asy  # asylim, asy1..asy4
        self.excl = list(excl)
        self.phases = []  # (jbt, scale)
        self.refl = []  # dict
        self.txv = (F32(thmin) + np.arange(n, dtype=F32) * F32(step)).astype(F32)
        self.kr = np.ones(n, dtype=np.int64)

    def add(self, phase, x0, h, ff, corr, r3, wl=1, hkl=(1, 0, 0), ihkl=0):
        self.refl.append(dict(phase=phase, x0=x0, h=h, ff=ff, corr=corr, r3=r3, wl=wl, hkl=hkl, ihkl=ihkl))

    def model(self):
        """YC of the reflections (no asymmetry)."""
        yc = np.zeros(self.n)
        for r in self.refl:
            scale = self.phases[r["phase"] - 1][1]
            yc += scale * r["ff"] * r["corr"] * r["r3"] * gauss(self.txv.astype(float) - r["x0"], r["h"])
        return yc

    def text(self):
        out = [f"{self.n} {self.thmin!r} {self.step!r} {self.wdt!r} {self.dum} " +
               " ".join(repr(a) for a in self.asy) + f" {len(self.excl)}"]
        out += [f"{lo!r} {hi!r}" for lo, hi in self.excl]
        out.append(str(len(self.phases)))
        out += [f"{j} {s!r}" for j, s in self.phases]
        out.append(str(len(self.refl)))
        for r in self.refl:
            h, k, l = r["hkl"]
            out.append(f"{r['phase']} {r['wl']} {h} {k} {l} {r['ihkl']} {r['h']!r} {r['x0']!r} "
                       f"{r['ff']!r} {r['corr']!r} {r['r3']!r}")
        for i in range(self.n):
            out.append(f"{float(self.y[i])!r} {float(self.yc[i])!r} {float(self.bk[i])!r} {int(self.kr[i])}")
        return "\n".join(out)

    def expected(self):
        x = self.txv.astype(float)
        n = self.n
        delta = np.empty(n)
        delta[:-1] = x[1:] - x[:-1]
        delta[-1] = x[-1] - x[-2]
        thr = 1.0e-6 * float(np.max(self.y))
        asylim, a1, a2, a3, a4 = self.asy
        f = 1.0 if self.dum == 3 else 0.0
        sums = {k + 1: [0.0, 0.0, 0.0, 0.0] for k in range(len(self.phases))}
        ff = [r["ff"] for r in self.refl]
        for k, r in enumerate(self.refl):
            jbt, scale = self.phases[r["phase"] - 1]
            h, x0 = r["h"], r["x0"]
            L = R = self.wdt * h
            xp = x0
            if any(lo - f * L <= xp <= hi + f * R for lo, hi in self.excl):
                continue
            first = math.trunc((xp - L - self.thmin) / self.step + 1.5)
            last = math.trunc((xp + R - self.thmin) / self.step + 1.5)
            first = min(max(first, 1), n)
            last = min(last, n)
            sc = so = 0.0
            t1 = math.tan(math.radians(x0 / 2))
            t2 = math.tan(math.radians(x0))
            for i in range(first - 1, last):
                if self.kr[i] == 0 or self.kr[i] == MAXREFLX:
                    continue
                dx = x[i] - xp
                if (dx / h) ** 2 > self.wdt ** 2:
                    continue
                om = gauss(dx, h)
                if x0 <= asylim:
                    z = dx / h
                    fa = 2 * z * math.exp(-z * z)
                    fb = (4 * z * z - 3) * fa
                    a = 1 - (a1 * fa + a2 * fb) / t1 - (a3 * fa + a4 * fb) / t2
                    om *= a if a > 0 else 1e-4
                w = delta[i] * om
                sc += w
                if abs(self.yc[i]) > thr:
                    so += w * (float(self.y[i]) - float(self.bk[i])) / float(self.yc[i])
                else:
                    so += w
            J = scale * ff[k] * r["corr"] * r["r3"]
            ic = J * sc
            io = max(J * so, 1e-8)
            if ic <= 1e-8:
                ic, ratio = 1e-8, 1.0
            else:
                ratio = io / ic
            fo = math.sqrt(abs(io / (r["r3"] * scale)))
            fc = math.sqrt(abs(ic / (r["r3"] * scale)))
            s = sums[r["phase"]]
            s[0] += io
            s[1] += abs(io - ic)
            s[2] += fo
            s[3] += abs(fo - fc)
            if abs(jbt) == 2:
                partner = None
                if r["wl"] > 1:
                    for j in range(k - 1, -1, -1):
                        o = self.refl[j]
                        if o["phase"] == r["phase"] and o["hkl"] == r["hkl"] and o["ihkl"] == r["ihkl"]:
                            partner = j
                            break
                ff[k] = ff[partner] if partner is not None else ff[k] * ratio
        rb = {p: 100 * s[1] / max(1.0, s[0]) for p, s in sums.items()}
        return rb, sums, ff


def crystal_case(rng):
    c = Case(200, 10.0, 0.02, 4.0, asy=(180.0, 0.08, -0.03, 0.02, 0.01))
    c.phases = [(0, 1.5), (2, 0.8)]
    for x0, h, ff in ((11.5, 0.25, 40.0), (11.8, 0.22, 25.0), (12.05, 0.27, 60.0)):
        c.add(1, x0, h, ff, 1.1, 2.0)
    c.add(2, 12.6, 0.2, 30.0, 0.9, 3.0, hkl=(1, 1, 0))
    c.add(2, 12.75, 0.2, 10.0, 0.9, 3.0, hkl=(1, 1, 1))
    c.bk = np.full(c.n, 50.0, dtype=F32)
    c.yc = c.model().astype(F32)
    c.y = (c.yc * (1 + 0.15 * rng.standard_normal(c.n)) + c.bk).astype(F32)
    return c


def perfect_case():
    c = Case(150, 20.0, 0.03, 5.0)
    c.phases = [(0, 1.0)]
    for x0, h, ff in ((21.5, 0.3, 20.0), (21.8, 0.3, 35.0), (22.2, 0.35, 12.0)):
        c.add(1, x0, h, ff, 1.0, 1.0)
    c.bk = np.full(c.n, 10.0, dtype=F32)
    c.yc = c.model().astype(F32)
    c.y = (c.yc + c.bk).astype(F32)
    return c


def edge_case(rng, dum):
    c = Case(250, 30.0, 0.02, 4.0, dum=dum, excl=((33.0, 33.3),))
    c.phases = [(0, 1.0), (-2, 2.0), (3, 1.0)]
    c.add(1, 31.0, 0.2, 50.0, 1.0, 1.0)
    c.add(1, 32.9, 0.2, 30.0, 1.0, 1.0)   # reaches into the region: left out with Dum 3
    c.add(1, 33.1, 0.2, 30.0, 1.0, 1.0)   # inside the region
    c.add(1, 40.0, 0.2, 30.0, 1.0, 1.0)   # beyond the pattern: no points
    c.add(2, 34.0, 0.2, 20.0, 1.0, 1.0, hkl=(2, 0, 0), ihkl=1)
    c.add(2, 34.3, 0.2, 20.0, 1.0, 1.0, hkl=(2, 1, 0))
    c.add(2, 34.15, 0.2, 20.0, 1.0, 1.0, wl=2, hkl=(2, 0, 0), ihkl=1)  # partner of the first
    c.add(2, 34.5, 0.2, 20.0, 1.0, 1.0, wl=2, hkl=(3, 0, 0))          # no partner
    c.add(2, 35.0, 0.2, 8.0, 1.0, 1.0, hkl=(2, 2, 0))                 # observed below background
    c.add(3, 31.5, 0.2, 15.0, 1.0, 1.0)
    c.bk = np.full(c.n, 100.0, dtype=F32)
    c.yc = c.model().astype(F32)
    c.y = (c.yc * (1 + 0.1 * rng.standard_normal(c.n)) + c.bk).astype(F32)
    x = c.txv
    below = np.abs(x - 35.0) < 0.5
    c.y[below] = c.bk[below] - 20.0
    c.kr[np.abs(x - 31.1) < 0.05] = 0
    c.kr[np.abs(x - 30.9) < 0.03] = MAXREFLX
    return c


def main():
    folder = sys.argv[1]
    rng = np.random.default_rng(45)
    cases = [crystal_case(rng), perfect_case(), edge_case(rng, 0), edge_case(rng, 3)]
    text = str(len(cases)) + "\n" + "\n".join(c.text() for c in cases) + "\n"
    out = run_probe(folder, "probe_phase_rfactors", stdin=text).split("\n")
    tally = Tally("oracle_phase_rfactors")
    pos = 0

    def close(a, b, what):
        tally.check(abs(a - b) <= 1e-4 * max(1.0, abs(b)), f"{what}: {a} vs {b}")

    for ci, c in enumerate(cases):
        rb, sums, ff = c.expected()
        for p in range(1, len(c.phases) + 1):
            w = out[pos].split()
            pos += 1
            got = [float(v) for v in w[2:]]
            close(got[0], rb[p], f"case {ci} phase {p} RB")
            for j, name in enumerate(("sumIo", "sum|Io-Ic|", "sumFo", "sum|Fo-Fc|")):
                close(got[1 + j], sums[p][j], f"case {ci} phase {p} {name}")
            if ci == 1:
                tally.check(got[0] < 1e-3 and got[4] < 1e-4 * max(1.0, got[3]), f"perfect fit RB {got[0]}")
        for k in range(len(c.refl)):
            w = out[pos].split()
            pos += 1
            close(float(w[2]), ff[k], f"case {ci} FF {k + 1}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
