"""Checks the profile reader on a measured pattern (the SiC_Zn sample of the
fityk package, 20 to 100 degrees in steps of 0.02) written in three layouts:
free format, the monitor-heading layout with deviations and the heading
layout with 10F8.0 counts and deviations.  The abscissae and counts are
compared with what xylib's xyconv reads from the same files (file type
riet7); the variances and the normalisation factor with the layout's rule,
computed here in single precision from the deviations as written.

Usage: oracle_profile_data.py <folder of the probes>
"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from oracle_util import Tally  # noqa: E402
from profile_probe import close, probe  # noqa: E402

TALLY = Tally("oracle_profile_data")
check = TALLY.check
SAMPLE = "/usr/share/fityk/samples/SiC_Zn.dat"
f32 = np.float32


def xyconv(path):
    """Abscissae and counts as xyconv reads them."""
    out = subprocess.run(["xyconv", "-t", "riet7", path, "-"], check=True,
                         capture_output=True, text=True).stdout
    rows = [ln.split() for ln in out.splitlines() if ln.strip() and not ln.startswith("#")]
    return np.array([[float(v) for v in r[:2]] for r in rows])



def ten_a_line(values, field):
    return "".join(" ".join(field(v) for v in values[i:i + 10]) + "\n"
                   for i in range(0, len(values), 10))


def main():
    folder = os.path.abspath(sys.argv[1])
    if shutil.which("xyconv") is None or not os.path.exists(SAMPLE):
        print("oracle_profile_data: xyconv (libxy-bin) and the fityk samples are needed")
        return 1
    data = np.loadtxt(SAMPLE)
    x, counts = data[:, 0], data[:, 1].astype(int)
    n = len(counts)
    first, step, last = 20.0, 0.02, 100.0
    check(n == 4001 and abs(x[0] - first) < 1e-9 and abs(x[-1] - last) < 1e-9, "sample range")
    sigmas = ["%.2f" % np.sqrt(c) for c in counts]

    work = tempfile.mkdtemp(prefix="dalverin_profile_")
    try:
        os.chdir(work)
        with open("free.dat", "w") as f:
            f.write("SiC and Zn, measured pattern\n%.1f %.2f %.1f\n" % (first, step, last))
            f.write(ten_a_line(list(counts), str))
        with open("monitors.dat", "w") as f:
            f.write("SiC and Zn\nsecond heading\nthird heading\n")
            f.write("%d 295.0 300.0 1 1000 500\n%.1f %.2f %.1f\n" % (n, first, step, last))
            f.write(ten_a_line(list(counts), str))
            f.write(ten_a_line(sigmas, str))
        with open("heading.dat", "w") as f:
            f.write("SiC and Zn TSAMP 295.5\nsecond heading\n%.1f %.2f %.1f\n" % (first, step, last))
            f.write("".join("".join("%8d" % c for c in counts[i:i + 10]) + "\n"
                            for i in range(0, n, 10)))
            f.write("".join("".join("%8s" % s for s in sigmas[i:i + 10]) + "\n"
                            for i in range(0, n, 10)))

        s = np.array([f32(v) for v in sigmas], dtype=np.float32)
        y = counts.astype(np.float32)
        # Free format: the variance is the count.  Layout 5: the deviations
        # squared, 1.0 below 1.0E-6, over the counts (at least 1.0E-4).
        # Layout 8: the deviations squared, over the counts (at least 0.001).
        v5 = s * s
        v5[v5 < f32(1.0e-6)] = f32(1.0)
        v8 = s * s
        cases = {
            "free": (0, y.copy(), None, None),
            "monitors": (5, v5, np.mean(v5.astype(float) / np.maximum(y, f32(1.0e-4))), 295.0),
            "heading": (8, v8, np.mean(v8.astype(float) / np.maximum(y, f32(0.001))), 295.5),
        }
        for code, (ins, var, cnorm, tsample) in cases.items():
            ref = xyconv(code + ".dat")
            head, pts = probe(folder, code, ".dat", ins)
            check(int(head["N"][0]) == n and len(ref) == n and len(pts) == n,
                  "%s: %d points, xyconv %d" % (code, int(head["N"][0]), len(ref)))
            if len(pts) != n or len(ref) != n:
                continue
            check(close(head["LIMITS"], [first, step, last], 1e-6), "%s limits %s" % (code, head["LIMITS"]))
            check(close(pts[:, 0], ref[:, 0], 1e-6, 1e-5), "%s abscissae" % code)
            check(np.array_equal(pts[:, 1], ref[:, 1]), "%s counts" % code)
            check(np.array_equal(pts[:, 2].astype(np.float32), var), "%s variances" % code)
            check(head["YMAX"][0] == counts.max(), "%s YMax %s" % (code, head["YMAX"]))
            if cnorm is None:
                check(head["CNORM"][0] == 1.0, "%s Cnorm %s" % (code, head["CNORM"]))
            else:
                check(close(head["CNORM"], [cnorm], 1e-5), "%s Cnorm %s, rule %s" % (code, head["CNORM"], cnorm))
            if tsample is not None:
                check(close(head["TSAMPLE"], [tsample], 1e-7), "%s Tsample %s" % (code, head["TSAMPLE"]))
    finally:
        os.chdir("/")
        shutil.rmtree(work, ignore_errors=True)
    return TALLY.finish()


if __name__ == "__main__":
    sys.exit(main())
