"""The numerical peak shape (Npr 8) read from the job's shape file draws the
pattern of the shape it tabulates: a table of the unit-FWHM Gaussian,
0.93943727 exp(-4 ln 2 u^2) at offsets u = Delta/FWHM, gives the pattern of
the Gaussian profile function (Npr 0) of the same job.  The console program
simulates both (silicon, X-rays, no refinement) and the calculated counts
of the ".prf" files agree point by point within 2E-3 of the largest count,
the error of the linear interpolation in a table of step 0.04.  A table
holding half the Gaussian's values gives half its peaks (the background
set to 0).

Usage: oracle_numerical_shape.py <folder of the probes>
"""
import math
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import console_cases, prf_points, simulation_pcr  # noqa: E402

SI = ("Si", "F d -3 m", (5.4309, 5.4309, 5.4309, 90.0, 90.0, 90.0),
      [("Si", "SI", 0.125, 0.125, 0.125, 0.5, 1.0)])


def job_text(npr):
    """The simulation with profile function npr, in the pattern and the phase."""
    text = simulation_pcr("numerical shape", [SI], job=2, thmin=20.0, thmax=80.0)
    lines = text.split("\n")
    lines[2] = lines[2][:4] + "%4d" % npr + lines[2][8:]
    lines[4] = lines[4][:36] + "%4d" % 3 + lines[4][40:]  # Prf 3: the tab-separated ".prf"
    for i, line in enumerate(lines):
        if line.startswith("!Nat Dis"):
            lines[i + 1] = re.sub(r"(\s+)5(\s+0)$", r"\g<1>%d\g<2>" % npr, lines[i + 1])
        if line.startswith("!   Background"):
            lines[i + 1] = "    0.000   0.000   0.000   0.000   0.000   0.000"
        if line.startswith("!       U "):
            lines[i + 1] = "  0.00000   0.00000   0.04000   0.00000   0.00000   0.00000   0.00000    0"
    return "\n".join(lines)


def gaussian_table(factor):
    offsets = [-2.98 + 0.04 * i for i in range(150)]
    rows = ["Gaussian of unit FWHM", "150 1 0.0"]
    rows += ["%.4f %.9f 0.0" % (u, factor * 0.93943727 * math.exp(-2.7725887 * u * u)) for u in offsets]
    return "\n".join(rows) + "\n"


def run(dalverin, work, code, text, shape=None):
    with open(os.path.join(work, code + ".pcr"), "w") as f:
        f.write(text)
    if shape is not None:
        with open(os.path.join(work, code + ".shp"), "w") as f:
            f.write(shape)
    done = subprocess.run([dalverin, code], input="", capture_output=True, text=True, cwd=work, timeout=120)
    return done.stdout, prf_points(work, code) if os.path.exists(os.path.join(work, code + ".prf")) else []


def shapes(dalverin, work, tally):
    printed, gauss = run(dalverin, work, "gauss", job_text(0))
    tally.check(len(gauss) > 1000, "the Gaussian job writes its pattern: %s" % printed[-400:])
    top = max((y for _, y in gauss), default=0.0)
    tally.check(top > 1.0e3, "the Gaussian pattern has peaks (largest count %r)" % top)
    for factor in (1.0, 0.5):
        code = "table%d" % int(10 * factor)
        printed, table = run(dalverin, work, code, job_text(8), gaussian_table(factor))
        tally.check(len(table) == len(gauss), "%s: %d points, the Gaussian job %d: %s"
                    % (code, len(table), len(gauss), printed[-400:]))
        worst = max((abs(y - factor * g) for (_, y), (_, g) in zip(table, gauss)), default=math.inf)
        tally.check(worst <= 2.0e-3 * top, "%s: largest difference %r of a largest count %r" % (code, worst, top))


def main():
    return console_cases("oracle_numerical_shape", sys.argv[1], [("shapes", shapes)])


if __name__ == "__main__":
    sys.exit(main())
