"""Goodness of fit of the random deviates against scipy.stats.

Runs probe_random for each deviate with a fixed seed of the uniform source
(so every run draws the same samples and the verdicts never change), and
tests the sample against the distribution the deviate is meant to follow:
Kolmogorov-Smirnov for continuous distributions, chi-square over integer
cells (tails merged until every cell expects at least 5) for discrete ones.
A test fails when its p-value is below ALPHA.  The Poisson deviates that
round a normal deviate are tested against the exact distribution of that
rounding, not against the Poisson law they approximate.  It also compares
the log-gamma function, the binomial probability and the von Mises piece
integral with scipy.
Usage: oracle_random.py <folder of the probes>
"""

import itertools
import math
import os
import subprocess
import sys

import numpy as np
from scipy import integrate, special, stats

ALPHA = 1.0e-4
N = 20000

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import run_probe  # noqa: E402

FOLDER = sys.argv[1] if len(sys.argv) > 1 else "."

failures = []
count = 0


def run(*args):
    try:
        return run_probe(FOLDER, "probe_random", args)
    except subprocess.CalledProcessError as e:
        raise RuntimeError(f"probe_random {args}: status {e.returncode}: {e.stderr.strip()}") from None


def sample(name, seed, *params, n=N):
    text = run(name, seed[0], seed[1], n, *params)
    return np.array([float(v) for v in text.split()])


def verdict(label, pvalue, extra=""):
    global count
    count += 1
    ok = pvalue >= ALPHA
    print(f"{'ok  ' if ok else 'FAIL'} {label:45s} p = {pvalue:.4g} {extra}")
    if not ok:
        failures.append(label)


def ks(label, x, cdf):
    res = stats.kstest(x, cdf)
    verdict(label, res.pvalue, f"(D = {res.statistic:.4g})")


def chi_square(label, k, cdf, lo=0):
    """k: integer sample; cdf(j) = P(K <= j) for integers j >= lo."""
    k = np.asarray(k, dtype=np.int64)
    n = len(k)
    hi = int(k.max())
    # Extend the support until the upper tail expects little.
    while (1.0 - cdf(hi)) * n > 1.0:
        hi += 1
    cells_obs, cells_exp = [], []
    obs_acc = exp_acc = 0.0
    prev = cdf(lo - 1) if lo > -10**9 else 0.0
    below = np.sum(k < lo)
    obs_acc, exp_acc = float(below), prev * n
    for j in range(lo, hi + 1):
        c = cdf(j)
        obs_acc += np.sum(k == j)
        exp_acc += (c - prev) * n
        prev = c
        if exp_acc >= 5.0:
            cells_obs.append(obs_acc)
            cells_exp.append(exp_acc)
            obs_acc = exp_acc = 0.0
    obs_acc += np.sum(k > hi)
    exp_acc += (1.0 - prev) * n
    if cells_obs:
        cells_obs[-1] += obs_acc
        cells_exp[-1] += exp_acc
    obs = np.array(cells_obs)
    exp = np.array(cells_exp)
    exp *= obs.sum() / exp.sum()
    if len(obs) < 2:
        # A single cell: the sample must sit on it.
        verdict(label, 1.0 if obs.sum() == n else 0.0, "(one cell)")
        return
    stat, pvalue = stats.chisquare(obs, exp)
    verdict(label, pvalue, f"(chi2 = {stat:.4g}, {len(obs) - 1} df)")


seeds = itertools.count(1)


def seed():
    s = next(seeds)
    return (1234567 * s % 2147483562 + 1, 7654321 * s % 2147483398 + 1)


# ---- Normal deviates ---------------------------------------------------------------

ks("normal, Leva", sample("normal", seed()), stats.norm.cdf)
ks("normal, Box-Muller", sample("normal_method", seed(), 2), stats.norm.cdf)
ks("normal, ratio of uniforms", sample("normal_method", seed(), 3), stats.norm.cdf)

# ---- Poisson deviates ----------------------------------------------------------------


def sqrt_rounding_cdf(m):
    """P(max(0, nint((sqrt(m) + z/2)^2 - 0.33)) <= j) for a standard normal z."""
    rm = math.sqrt(m)

    def cdf(j):
        if j < 0:
            return 0.0
        t = j + 0.5 + 0.33
        s = math.sqrt(t)
        return stats.norm.cdf(2 * (s - rm)) - stats.norm.cdf(2 * (-s - rm))
    return cdf


def linear_rounding_cdf(m):
    """P(max(0, nint(m + sqrt(m) z)) <= j)."""
    def cdf(j):
        if j < 0:
            return 0.0
        return stats.norm.cdf((j + 0.5 - m) / math.sqrt(m))
    return cdf


for m in (0.5, 5.0, 29.9):
    chi_square(f"Random_Poisson {m} (product)", sample("poisson", seed(), m), stats.poisson(m).cdf)
for m in (30.0, 50.0, 87.0, 300.0):
    chi_square(f"Random_Poisson {m} (normal, square root)", sample("poisson", seed(), m),
               sqrt_rounding_cdf(m))
for m in (500.0, 5000.0):
    chi_square(f"Random_Poisson {m} (normal, linear)", sample("poisson", seed(), m),
               linear_rounding_cdf(m))
chi_square("Poisson_Deviate_Product 8", sample("poisson_product", seed(), 8.0),
           stats.poisson(8.0).cdf)
chi_square("Poisson_Deviate_Normal_Approx 40 (3, 1)", sample("poisson_approx", seed(), 40.0, 3, 1),
           sqrt_rounding_cdf(40.0))
chi_square("Poisson_Deviate_Normal_Approx 40 (2, 0)", sample("poisson_approx", seed(), 40.0, 2, 0),
           linear_rounding_cdf(40.0))

# ---- Continuous distributions -----------------------------------------------------------

ks("exponential", sample("exp", seed()), stats.expon.cdf)
for s in (0.2, 0.5, 0.9, 1.0, 1.5, 4.0, 30.0):
    ks(f"gamma {s}", sample("gamma", seed(), s), stats.gamma(s).cdf)
for ndf in (1, 3, 10):
    ks(f"chi-square {ndf}", sample("chisq", seed(), ndf), stats.chi2(ndf).cdf)
for a in (0.7, 2.5):
    ks(f"Weibull {a}", sample("weibull", seed(), a), stats.weibull_min(a).cdf)
for aa, bb in ((2.0, 3.0), (3.0, 2.0), (5.0, 5.0), (1.5, 12.0), (0.5, 0.7), (0.7, 0.5),
               (0.4, 2.5), (2.5, 0.4), (1.0, 1.0), (0.8, 4.0)):
    ks(f"beta {aa} {bb}", sample("beta", seed(), aa, bb), stats.beta(aa, bb).cdf)
ks("Cauchy", sample("cauchy", seed()), stats.cauchy.cdf)
for m in (1, 2, 3, 5, 30):
    ks(f"Student t {m}", sample("student", seed(), m), stats.t(m).cdf)


def cumulative_at_sample(x, dist, probes=(0.1, 0.5, 0.9)):
    """The distribution function of dist at the points of the sample x, from
    its density: 20-point Gauss-Legendre over each interval between
    neighbouring sorted points, summed from 0 (scipy's own function of
    geninvgauss integrates the density once per point, most of the run
    time).  Checked against scipy's at a few quantiles of the sample."""
    xs = np.sort(x)
    edges = np.concatenate(([0.0], xs))
    nodes, weights = np.polynomial.legendre.leggauss(20)
    half = 0.5 * np.diff(edges)
    mid = 0.5 * (edges[1:] + edges[:-1])
    pieces = (dist.pdf(mid[:, None] + half[:, None] * nodes[None, :]) * weights).sum(axis=1) * half
    values = np.cumsum(pieces)
    for q in probes:
        i = int(q * (len(xs) - 1))
        assert abs(values[i] - dist.cdf(xs[i])) < 1.0e-9, (q, values[i], dist.cdf(xs[i]))
    return lambda v: np.interp(v, xs, values)


for h, b in ((0.5, 1.0), (2.0, 3.0), (0.0, 0.5), (5.0, 20.0), (1.0, 0.2)):
    x = sample("gig", seed(), h, b)
    ks(f"inverse Gaussian {h} {b}", x, cumulative_at_sample(x, stats.geninvgauss(h, b)))
ks("von Mises 0", sample("vonmises", seed(), 0.0), stats.uniform(-math.pi, 2 * math.pi).cdf)
for k in (0.3, 0.5, 1.0, 2.5, 9.7):
    ks(f"von Mises {k}", sample("vonmises", seed(), k), stats.vonmises(k).cdf)

# ---- Discrete distributions --------------------------------------------------------------

for n, p in ((20, 0.3), (7, 0.9), (100, 0.05), (1, 0.5), (60, 0.5)):
    chi_square(f"binomial inversion {n} {p}", sample("bininv", seed(), n, p), stats.binom(n, p).cdf)
for n, p in ((200, 0.4), (1000, 0.7), (61, 0.5), (100000, 0.01), (5000, 0.5),
             (50, 0.2), (40, 0.9), (10, 0.5)):
    chi_square(f"binomial BTPE {n} {p}", sample("btpe", seed(), n, p), stats.binom(n, p).cdf)
for sk, p in ((2.5, 0.3), (1.0, 0.5), (3.7, 0.85), (0.6, 0.2), (4.0, 0.75)):
    # Failures before the sk-th success, p the failure probability.
    chi_square(f"negative binomial {sk} {p}", sample("negbin", seed(), sk, p),
               stats.nbinom(sk, 1.0 - p).cdf)

# ---- Multivariate normal ------------------------------------------------------------------

mean = np.array([1.0, -2.0, 0.5])
cov = np.array([[4.0, 1.2, -0.8], [1.2, 2.0, 0.3], [-0.8, 0.3, 1.0]])
packed = [cov[i, j] for i in range(3) for j in range(i + 1)]
x = sample("mvn", seed(), 3, *mean, *packed).reshape(-1, 3)
for i in range(3):
    ks(f"multivariate normal, component {i + 1}", x[:, i],
       stats.norm(mean[i], math.sqrt(cov[i, i])).cdf)
for a in (np.array([1.0, -1.0, 0.5]), np.array([0.3, 1.0, 2.0])):
    ks(f"multivariate normal, combination {a}", x @ a,
       stats.norm(a @ mean, math.sqrt(a @ cov @ a)).cdf)

# ---- Permutation ----------------------------------------------------------------------------

perm = sample("perm", seed(), 4, n=24000).astype(int).reshape(-1, 4)
assert all(sorted(r) == [1, 2, 3, 4] for r in perm.tolist())
index = {p: i for i, p in enumerate(itertools.permutations([1, 2, 3, 4]))}
cells = np.zeros(24)
for r in perm.tolist():
    cells[index[tuple(r)]] += 1
stat, pvalue = stats.chisquare(cells)
verdict("random permutation of 4", pvalue, f"(chi2 = {stat:.4g}, 23 df)")

# ---- Functions ---------------------------------------------------------------------------------

xs = [0.1, 0.5, 1.0, 1.5, 2.0, 3.7, 9.99, 10.0, 10.5, 25.0, 171.3, 1.0e5, -0.5, -1.5, -2.3, -7.9]
got = [float(v) for v in run("lgamma", *xs).split()]
worst = max(abs(g - special.gammaln(v)) / max(1.0, abs(special.gammaln(v))) for g, v in zip(got, xs))
verdict("Log_Gamma_Dp against gammaln", 1.0 if worst < 1.0e-11 else 0.0, f"(worst {worst:.3g})")

worst = 0.0
for n, p in ((10, 0.5), (30, 0.1), (200, 0.37), (1000, 0.02)):
    rs = list(range(0, n + 1, max(1, n // 25)))
    got = [float(v) for v in run("binprob", n, p, *rs).split()]
    p32 = float(np.float32(p))
    for g, r in zip(got, rs):
        want = stats.binom.pmf(r, n, p32)
        if want > 1.0e-30:
            worst = max(worst, abs(g - want) / want)
verdict("Binomial_Probability against binom.pmf", 1.0 if worst < 1.0e-4 else 0.0,
        f"(worst relative {worst:.3g})")

worst = 0.0
for k, a, b in ((0.0, 0.2, 0.9), (0.5, 0.0, math.pi), (3.0, 0.0, 0.8), (9.7, 0.45, 0.64),
                (9.7, 2.9, math.pi), (4.2, 1.0, 2.0)):
    a32, b32 = float(np.float32(a)), float(np.float32(b))
    got = float(run("vmint", k, a32, b32))
    want = integrate.quad(lambda t: math.exp(k * math.cos(t)), a32, b32, epsabs=0, epsrel=1e-13)[0]
    worst = max(worst, abs(got - want) / want)
verdict("Von_Mises_Piece_Integral against quad", 1.0 if worst < 1.0e-6 else 0.0,
        f"(worst relative {worst:.3g})")

print(f"{count - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
