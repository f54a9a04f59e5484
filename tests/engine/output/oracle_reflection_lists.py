"""Checks the final reflection lists of a synthetic two-phase pattern.

From the ".hkl" file (Hkl = 1: code, h, k, l, mult, d, 2theta, FWHM, Iobs,
Icalc, Iobs - Icalc) numpy recomputes each phase's Bragg R-factor,
100 sum|Iobs - Icalc| / sum Iobs, which must match the value printed in the
agreement block of ".out" to its printed digits; and the Iobs of every
reflection that no other peak reaches must equal the sum of
(Y - background) times the point width over the points within Wdt FWHM of
its position, to 1e-4 relative, and its Sigma in the ".out" list the
counting-statistics value sqrt(sum of width^2 x Y) (VAR = Y) over the points
whose observed counts enter Iobs (net calculated intensity at least 1e-6
times the reference intensity 1e5 that the probe sets), to 1e-4.  The Iobs
of each reflection of the overlapping group at 16 degrees is its share of
the observed profile, K sum w Omega (Y - b) / (Yc - b), with Omega its
Gaussian of unit area and K = scale x F2; its Sigma is
K sqrt(sum (w Omega / (Yc - b))^2 Y); both to their printed digits.
Usage: oracle_reflection_lists.py <folder of the probes>
"""

import os
import re
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally  # noqa: E402

WDT = 4.0


def main():
    folder = os.path.abspath(sys.argv[1])
    tally = Tally("reflection lists")
    with tempfile.TemporaryDirectory() as work:
        text = subprocess.run([os.path.join(folder, "probe_reflection_lists")], cwd=work, check=True,
                              capture_output=True, text=True).stdout
        hkl = open(os.path.join(work, "job.hkl")).read().splitlines()
        listing = open(os.path.join(work, "job.out")).read().splitlines()
    pts, refl, factor = [], [], {}
    for line in text.splitlines():
        w = line.split()
        if w[0] == "P":
            pts.append([float(v) for v in w[2:]])
        else:
            refl.append((int(w[1]), int(w[2]), float(w[3]), float(w[4])))
            factor[int(w[1])] = float(w[5])
    pts = np.array(pts)
    x, y, b, yc = pts[:-1, 0], pts[:-1, 1], pts[:-1, 2], pts[:-1, 3]
    width = np.diff(pts[:, 0])

    # The reflection lines of each phase, in the order of the reflections.
    rows, phase, printed_iobs = {1: [], 2: []}, 0, {}
    for line in hkl:
        m = re.match(r" Pattern#\s*1 Phase No\.:\s*(\d+)", line)
        if m:
            phase = int(m.group(1))
            continue
        w = line.split()
        if len(w) == 11 and w[0] == "1":
            rows[phase].append([float(v) for v in w[5:]])
            printed_iobs.setdefault(phase, []).append(w[8])
    # Sigma of each reflection from the ".out" lists, by its h index.
    sigma, printed_sigma = {}, {}
    for line in listing:
        w = line.split()
        if len(w) == 16 and w[0].isdigit():
            sigma[int(w[2])] = float(w[10])
            printed_sigma[int(w[2])] = w[10]
    printed = [float(re.search(r"Bragg R-factor:\s*(\S+)", s).group(1)) for s in listing
               if "Bragg R-factor:" in s]
    tally.check(len(printed) == 2, f"two Bragg R-factors printed, got {printed}")
    for k in (1, 2):
        r = np.array(rows[k])
        tally.check(len(r) == sum(1 for t in refl if t[1] == k), f"phase {k}: {len(r)} lines")
        iobs, icalc = r[:, 3], r[:, 4]
        rb = 100.0 * np.sum(np.abs(iobs - icalc)) / np.sum(iobs)
        if len(printed) == 2:
            got = printed[k - 1]
            digits = len(str(got).split(".")[1]) if "." in str(got) else 0
            tally.check(abs(rb - got) <= 0.5 * 10.0 ** -digits + 1e-9, f"phase {k}: R {got} against {rb:.5f}")

    # Isolated reflections: the range of no other reflection reaches its points.
    for t, k, pos, h in refl:
        lo, hi = pos - WDT * h, pos + WDT * h
        alone = all(p2 + WDT * h2 < lo or p2 - WDT * h2 > hi for t2, _, p2, h2 in refl if t2 != t)
        if not alone:
            continue
        sel = (x - pos) ** 2 <= (WDT * h) ** 2
        want = float(np.sum((y[sel] - b[sel]) * width[sel]))
        index = sum(1 for t2, k2, _, _ in refl if k2 == k and t2 <= t) - 1
        got = rows[k][index][3]
        tally.check(abs(got - want) <= 1e-4 * abs(want), f"reflection {t}: Iobs {got} against {want:.3f}")
        obs = sel & (np.abs(yc - b) >= 1e-6 * 1e5)
        want_s = float(np.sqrt(np.sum(width[obs] ** 2 * y[obs])))
        got_s = sigma.get(t, -1.0)
        tally.check(abs(got_s - want_s) <= 1e-4 * want_s + 5e-4, f"reflection {t}: sigma {got_s} against {want_s:.4f}")

    # The overlapping group: each reflection takes the observed net counts in
    # proportion to its own share of the calculated net profile.
    def half_digit(text):
        return 0.5 * 10.0 ** -(len(text.split(".")[1]) if "." in text else 0)

    group = [r for r in refl if abs(r[2] - 16.1) < 0.2]
    tally.check(len(group) == 3, f"overlapping group of three, got {len(group)}")
    for t, k, pos, h in group:
        sel = (x - pos) ** 2 <= (WDT * h) ** 2
        omega = 2.0 * np.sqrt(np.log(2.0) / np.pi) / h * np.exp(-4.0 * np.log(2.0) * (x - pos) ** 2 / h ** 2)
        c, net = omega[sel] * width[sel], yc[sel] - b[sel]
        obs = np.abs(net) >= 1e-6 * 1e5
        ratio = np.where(obs, (y[sel] - b[sel]) / np.where(obs, net, 1.0), 1.0)
        want = factor[t] * float(np.sum(c * ratio))
        want_s = factor[t] * float(np.sqrt(np.sum((c[obs] / net[obs]) ** 2 * y[sel][obs])))
        index = sum(1 for t2, k2, _, _ in refl if k2 == k and t2 <= t) - 1
        text, text_s = printed_iobs[k][index], printed_sigma.get(t, "-1")
        tally.check(abs(float(text) - want) <= half_digit(text) + 2e-6 * abs(want),
                    f"overlapping reflection {t}: Iobs {text} against {want:.4f}")
        tally.check(abs(float(text_s) - want_s) <= half_digit(text_s) + 2e-6 * want_s,
                    f"overlapping reflection {t}: sigma {text_s} against {want_s:.5f}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
