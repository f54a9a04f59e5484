#!/usr/bin/python3
"""Powder pattern calculation against ObjCryst++ (Debian python3-pyobjcryst).

The same pattern in both: P n m a, a 5.40 b 7.60 c 5.30 A, five atoms on 4c
sites, Cu K-alpha1/K-alpha2 (1.54056/1.54439 A, ratio 0.5, unpolarised),
10 to 130 degrees, pseudo-Voigt FWHM^2 = U tan^2 + V tan + W (U 0.02,
V -0.01, W 0.01 deg^2), eta 0.4, no asymmetry, no background.

For 6001 and 60001 points, in alternating rounds of one run:
  ours       bench_peer_pattern: point lists and the walk (peak parameters,
             structure factors, profile values), no derivatives;
  recompute  ObjCryst++ after a change of W (every profile recomputed);
  cached     ObjCryst++ after a change of an atom's x (structure factors
             recomputed, profiles from its cache).
Prints the median time of each (seconds per calculation, the median of the
rounds' medians), the ratios ours/recompute and ours/cached, and how far the
two calculated patterns differ once scaled to one another.

Run it on one core, with the peer's threads held to one:
  apt-get install -y python3-pyobjcryst
  OMP_NUM_THREADS=1 taskset -c 3 /usr/bin/python3 bench/peer_pattern.py build/release/bench_peer_pattern

What is not matched: ObjCryst++ decides the reach of its profiles itself
(it has no setting for the cut at 16 half widths); it takes the real part
of the anomalous scattering of its own tables; its form factors are its
own fit of the same tabulated values.
"""

import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

try:
    from pyobjcryst.atom import Atom
    from pyobjcryst.crystal import Crystal
    from pyobjcryst.powderpattern import PowderPattern, ReflectionProfileType
    from pyobjcryst.scatteringpower import ScatteringPowerAtom
except ImportError:
    sys.exit("peer_pattern.py: needs python3-pyobjcryst (apt-get install -y python3-pyobjcryst)")

DEG = math.pi / 180.0
U, V, W, ETA = 0.02, -0.01, 0.01, 0.4
ATOMS = [("Ca", "Ca", 0.04, 0.99, 0.60), ("Ti", "Ti", 0.27, 0.52, 0.40),
         ("O1", "O", 0.48, 0.08, 0.70), ("O2", "O", 0.29, 0.71, 0.70), ("O3", "O", 0.67, 0.33, 0.70)]


class Peer:
    def __init__(self, points):
        self.crystal = Crystal(5.40, 7.60, 5.30, "P n m a")
        powers = {}
        self.atoms = []
        for name, el, x, z, b in ATOMS:
            key = (el, b)
            if key not in powers:
                sp = ScatteringPowerAtom(f"{el}{len(powers)}", el)
                sp.SetBiso(b)
                self.crystal.AddScatteringPower(sp)
                powers[key] = sp
            atom = Atom(x, 0.25, z, name, powers[key])
            self.crystal.AddScatterer(atom)
            self.atoms.append(atom)
        self.pattern = PowderPattern()
        self.pattern.SetWavelength("Cu", 0.5)
        self.pattern.SetPowderPatternPar(10.0 * DEG, 120.0 / (points - 1) * DEG, points)
        self.pattern.SetMaxSinThetaOvLambda(2.0)
        # Profiles sampled at the points, as ours are.
        for i in range(self.pattern.GetNbOption()):
            opt = self.pattern.GetOption(i)
            if opt.GetName() == "Use Integrated Profiles":
                opt.SetChoice(1)
        self.diff = self.pattern.AddPowderPatternDiffraction(self.crystal)
        self.diff.SetIsIgnoringImagScattFact(True)
        self.w = W * DEG * DEG
        self.diff.SetReflectionProfilePar(ReflectionProfileType.PROFILE_PSEUDO_VOIGT,
                                          self.w, U * DEG * DEG, V * DEG * DEG, ETA, 0.0)
        self.flip = 0
        self.calc()

    def calc(self):
        return np.array(self.pattern.GetPowderPatternCalc(), dtype=float)

    def recompute(self):
        # W moves by one part in 1e9 and back: every profile is recomputed.
        self.flip ^= 1
        self.diff.GetProfile().GetPar("W").SetValue(self.w * (1.0 + 1e-9 * self.flip))
        return self.calc()

    def cached(self):
        self.flip ^= 1
        self.atoms[0].SetX(ATOMS[0][2] + 1e-7 * self.flip)
        return self.calc()


def timed(fn, n):
    """Median wall-clock and processor time (all threads of the process) of n calls."""
    t, c = [], []
    for _ in range(n):
        a, a_cpu = time.perf_counter(), time.process_time()
        fn()
        c.append(time.process_time() - a_cpu)
        t.append(time.perf_counter() - a)
    return statistics.median(t), statistics.median(c)


def ours(prog, points, n, out=None):
    cmd = [prog, str(points), str(n)] + ([out] if out else [])
    res = subprocess.run(cmd, capture_output=True, text=True, check=True)
    vals = {}
    for line in res.stdout.splitlines():
        parts = line.split()
        if parts and parts[0] in ("calc_seconds", "cpu_seconds", "reflections", "pairs"):
            vals[parts[0]] = [float(v) for v in parts[1:]]
    return vals


def compare(prog, points, peer):
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "ours.xy")
        info = ours(prog, points, 1, out)
        a = np.loadtxt(out)
    y_ours = a[:, 1]
    y_peer = peer.calc()
    n = min(len(y_ours), len(y_peer))
    y_ours, y_peer = y_ours[:n], y_peer[:n]
    scale = float(np.dot(y_ours, y_peer) / np.dot(y_peer, y_peer))
    d = y_ours - scale * y_peer
    rp = float(np.sum(np.abs(d)) / np.sum(np.abs(y_ours)))
    peak = float(np.max(np.abs(d)) / np.max(y_ours))
    # Peak positions: the highest point of each pattern.
    x0 = 10.0 + 120.0 / (points - 1) * np.arange(n)
    return info, rp, peak, x0[int(np.argmax(y_ours))], x0[int(np.argmax(y_peer))]


def main():
    prog = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench_peer_pattern"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    print(f"affinity {sorted(os.sched_getaffinity(0))}, OMP_NUM_THREADS={os.environ.get('OMP_NUM_THREADS', '-')}")
    for points, n in ((6001, 20), (60001, 4)):
        peer = Peer(points)
        info, rp, peak, xo, xp = compare(prog, points, peer)
        print(f"\n{points} points: ours {int(info['reflections'][0])} reflections (both wavelengths), "
              f"{int(info['pairs'][0])} reflection-point pairs within the cut; "
              f"peer {peer.diff.GetNbRefl()} reflections")
        print(f"  patterns scaled to one another: sum|diff|/sum {100 * rp:.2f} %, "
              f"largest |diff| {100 * peak:.2f} % of the highest point; highest point at "
              f"{xo:.3f} (ours) and {xp:.3f} (peer) degrees")
        t = {k: ([], []) for k in ("ours", "recompute", "cached")}
        for _ in range(rounds):
            o = ours(prog, points, n)
            for k, v in (("ours", (o["calc_seconds"][0], o["cpu_seconds"][0])),
                         ("recompute", timed(peer.recompute, n)), ("cached", timed(peer.cached, n))):
                t[k][0].append(v[0])
                t[k][1].append(v[1])
        for j, what in enumerate(("wall-clock", "processor")):
            mo, mr, mc = (statistics.median(t[k][j]) for k in ("ours", "recompute", "cached"))
            print(f"  {what} time, median of {rounds} rounds of {n}: ours {1e3 * mo:.2f} ms, peer recomputing "
                  f"{1e3 * mr:.2f} ms, peer cached {1e3 * mc:.2f} ms")
            print(f"    ratio ours/peer: {mo / mr:.3f} recomputing (aim <= 1.0), "
                  f"{mo / mc:.3f} against its cached profiles")


if __name__ == "__main__":
    main()
