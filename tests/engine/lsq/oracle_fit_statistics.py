"""Compares the pattern agreement statistics with numpy and statsmodels.

Synthetic patterns of a few thousand points (a background, Gaussian peaks
whose neighbourhoods are the Bragg points, gaps without Bragg contribution,
points marked as in an excluded region, a few zero counts, two excluded
regions; one pattern of constant step and one of variable step) go to
probe_fit_statistics, which prints the 43 fields of each pattern's record.
The R-factors, sums, deviances, chi2, expected R-factors, the Bragg subsets
and the correlated-residual factor are recomputed here with numpy (relative
1e-5), the Durbin-Watson statistic with statsmodels' durbin_watson of the
weighted residuals of the used points.
Usage: oracle_fit_statistics.py <folder of the probes>
"""

import math
import os
import sys

import numpy as np
from statsmodels.stats.stattools import durbin_watson

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

F32 = np.float32
MAXREFLX = 1000
NAMES = ("N_Used N_Bragg Sum_Abs_Res Sum_W_Res2 Sum_Ycalc Sum_Yobs Sum_W_Yobs2 Rp_Net Rp Rwp Rwp_Net "
         "Deviance Deviance_Corr DW_Stat Sum_Ynet Sum_W_Ynet2 Scor Sum_Abs_Res_B Sum_W_Res2_B Sum_Ycalc_B "
         "Sum_Yobs_B Sum_W_Yobs2_B Rp_Net_B Rp_B Rwp_B Rwp_Net_B Deviance_B Deviance_Corr_B DW_Stat_B "
         "Sum_Ynet_B Sum_W_Ynet2_B Rexp Rexp_B DW_Exp Dev_Star DW_Exp_B Dev_Star_B GoF_Sigma_B GoF_Sigma "
         "Dof Dof_B Chi2 Chi2_B").split()


def make_pattern(rng, n, const_step):
    thmin, step = F32(10.0), F32(0.02)
    if const_step:
        t = (thmin + step * np.arange(n, dtype=F32)).astype(F32)
    else:
        t = (thmin + np.cumsum(rng.uniform(0.01, 0.03, n))).astype(F32)
    bk = (200 + 50 * np.sin(t / 7.0)).astype(F32)
    centres = np.sort(rng.uniform(float(t[0]), float(t[-1]), 25))
    yc = np.zeros(n)
    kr = np.zeros(n, dtype=np.int64)
    for k, c in enumerate(centres, start=1):
        h = rng.uniform(0.05, 0.2)
        yc += rng.uniform(500, 5000) * np.exp(-((t - c) / h) ** 2)
        near = np.abs(t - c) < 3 * h
        first = np.where(kr % MAXREFLX == 0, k, kr % MAXREFLX)
        kr = np.where(near, first + MAXREFLX * k, kr)
    # The observed pattern comes from a slightly different model, so that the
    # residuals run in correlated stretches.
    y = rng.poisson(1.04 * yc + bk * (1 + 0.02 * np.cos(t / 3.0))).astype(F32)
    yc = yc.astype(F32)
    zero = rng.choice(n, 3, replace=False)
    y[zero] = 0
    var = np.maximum(y, 1).astype(F32)
    var[zero] = bk[zero]  # a zero count weighed by the expected background
    # A few points marked as in an excluded region of the reflection lists.
    marked = rng.choice(n, 15, replace=False)
    kr[marked] = MAXREFLX
    # Two excluded regions, their edges between points.
    regions = []
    for a in (int(n * 0.3), int(n * 0.7)):
        width = int(rng.integers(20, 60))
        regions.append((F32(t[a] + F32(0.3) * (t[a + 1] - t[a])), F32(t[a + width] + F32(0.3) * (t[a + width + 1] - t[a + width]))))
    return dict(t=t, y=y, yc=yc, bk=bk, var=var, kr=kr, thmin=thmin, step=step, const=const_step, regions=regions)


def excluded_mask(p):
    # A region excludes exactly the points whose abscissa lies in it, with
    # equal steps or not.
    mask = np.zeros(len(p["t"]), dtype=bool)
    for low, high in p["regions"]:
        mask |= (p["t"] >= low) & (p["t"] <= high)
    return mask


def scor_of(p, used):
    r_all = (p["y"] - p["bk"] - p["yc"]).astype(F32).astype(np.float64)
    bragg = used & (p["kr"] != 0) & (p["kr"] != MAXREFLX)
    s = c = r_prev = 0.0
    v_prev = 1.0
    run = False
    for i in range(1, len(r_all)):
        if not bragg[i]:
            continue
        r, v = r_all[i], float(p["var"][i])
        if r_prev * r <= 0:
            s += c * c
            c = abs(r_prev) / math.sqrt(v_prev)
            run = False
        else:
            if not run:
                run = True
                s += c * c
                c = 0.0
            a = r_prev * r_prev / v_prev
            q = math.sqrt(float(F32(6.2831855)) * (r * r / v + a))
            q = q / (q + 2)
            c += math.sqrt(a) * q
            s += a * (1 - q * q)
        v_prev, r_prev = v, r
    return s, c


def expected(p, charged):
    used = ~excluded_mask(p)
    bragg = used & (p["kr"] != 0) & (p["kr"] != MAXREFLX)
    yc = (p["yc"] + p["bk"]).astype(F32).astype(np.float64)
    yo = p["y"].astype(np.float64)
    d = (p["y"] - (p["yc"] + p["bk"]).astype(F32)).astype(F32).astype(np.float64)
    w = 1.0 / p["var"].astype(np.float64)
    b = p["bk"].astype(np.float64)
    with np.errstate(divide="ignore", invalid="ignore"):
        t = np.where((np.abs(yc) <= 1e-10) | (np.abs(yo) <= 1e-10), 0.0, yo * np.log(np.abs(yo / yc)) - d)
    out = {}

    def block(m, suffix):
        out["Sum_Abs_Res" + suffix] = np.sum(np.abs(d[m]))
        out["Sum_W_Res2" + suffix] = np.sum(w[m] * d[m] ** 2)
        out["Sum_Ycalc" + suffix] = np.sum(yc[m])
        out["Sum_Yobs" + suffix] = np.sum(yo[m])
        out["Sum_W_Yobs2" + suffix] = np.sum(w[m] * yo[m] ** 2)
        out["Sum_Ynet" + suffix] = np.sum(yo[m] - b[m])
        out["Sum_W_Ynet2" + suffix] = np.sum(w[m] * (yo[m] - b[m]) ** 2)
        out["Deviance" + suffix] = 2 * np.sum(t[m])
        out["Deviance_Corr" + suffix] = np.sum(1 / yc[m]) / 6
        out["Rp_Net" + suffix] = 100 * out["Sum_Abs_Res" + suffix] / out["Sum_Ynet" + suffix]
        out["Rp" + suffix] = 100 * out["Sum_Abs_Res" + suffix] / out["Sum_Yobs" + suffix]
        out["Rwp" + suffix] = 100 * math.sqrt(out["Sum_W_Res2" + suffix] / out["Sum_W_Yobs2" + suffix])
        out["Rwp_Net" + suffix] = 100 * math.sqrt(out["Sum_W_Res2" + suffix] / out["Sum_W_Ynet2" + suffix])

    block(used, "")
    block(bragg, "_B")
    e = d[used] * np.sqrt(w[used])
    out["DW_Stat"] = durbin_watson(e)
    out["DW_Stat_B"] = np.sum(np.diff(e) ** 2) / out["Sum_W_Res2_B"]
    s, c = scor_of(p, used)
    out["Scor"] = math.sqrt((s + c * c) / out["Sum_W_Res2_B"])
    for suffix, count in (("", int(used.sum())), ("_B", int(bragg.sum()))):
        dof = abs(count - charged)
        out["Dof" + suffix] = dof
        out["Dev_Star" + suffix] = out["Deviance" + suffix] / (out["Deviance_Corr" + suffix] + dof)
        out["Rexp" + suffix] = 100 * math.sqrt(dof / out["Sum_W_Yobs2" + suffix])
        out["Chi2" + suffix] = (out["Rwp" + suffix] / out["Rexp" + suffix]) ** 2
        out["GoF_Sigma" + suffix] = (out["Chi2" + suffix] - 1) * math.sqrt(dof / 2)
        out["DW_Exp" + suffix] = 2 * ((count - 1) / dof - 3.0902 / math.sqrt(count + 2))
    out["N_Used"], out["N_Bragg"] = int(used.sum()), int(bragg.sum())
    return out


def main():
    folder = sys.argv[1]
    tally = Tally("fit statistics")
    rng = np.random.default_rng(4711)
    patterns = [make_pattern(rng, 3000, True), make_pattern(rng, 2500, False)]
    n_refined = 37  # 18 charged to each of the two patterns
    charged = n_refined // len(patterns)
    lines = [f"{len(patterns)} {n_refined} {MAXREFLX}"]
    wants = []
    for p in patterns:
        want = expected(p, charged)
        wants.append(want)
        n = len(p["t"])
        lines.append(f"{n} {1 if p['const'] else 0} {float(p['thmin'])!r} {float(p['step'])!r} "
                     f"{len(p['regions'])} {want['N_Used']} {want['N_Bragg']}")
        for low, high in p["regions"]:
            lines.append(f"{float(low)!r} {float(high)!r}")
        for i in range(n):
            lines.append(f"{float(p['t'][i])!r} {float(p['y'][i])!r} {float(p['yc'][i])!r} "
                         f"{float(p['bk'][i])!r} {float(p['var'][i])!r} {int(p['kr'][i])}")
    out = run_probe(folder, "probe_fit_statistics", stdin="\n".join(lines) + "\n").split("\n")
    for k, want in enumerate(wants):
        got = dict(zip(NAMES, (float(v) for v in out[k].split())))
        tally.check(len(got) == 43, f"pattern {k + 1}: {len(got)} fields")
        tally.check(0 < want["N_Bragg"] < want["N_Used"] < len(patterns[k]["t"]), f"pattern {k + 1}: counts")
        for name in NAMES:
            w, g = want[name], got.get(name, float("nan"))
            tol = 1e-5 * max(abs(w), 1e-3)
            if name.startswith("GoF_Sigma"):
                suffix = name[len("GoF_Sigma"):]
                tol = 1e-5 * max(abs(want["Chi2" + suffix]), 1) * math.sqrt(want["Dof" + suffix] / 2)
            tally.check(abs(g - w) <= tol, f"pattern {k + 1} {name}: got {g!r} want {w!r}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
