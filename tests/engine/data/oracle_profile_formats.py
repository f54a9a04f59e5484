"""Checks the X-Y-sigma, UXD and PANalytical readers on measured patterns of
the fityk package (nacl01 and SiC_Zn) against independent readers:

- both samples read as X-Y-sigma files as they stand (six comment lines, no
  deviations) equal what xylib's xyconv reads, less its first six points;
- nacl01 under an XYDATA heading asking for a resampling at step 0.02 equals
  scipy's natural cubic spline through the points, floored at 1.0;
- SiC_Zn written as UXD (counts only, and angle with counts), UDF, two-scan
  XRDML and CSV files equals xyconv's reading of the same files (the XRDML
  scans summed here).

Usage: oracle_profile_formats.py <folder of the probes>
"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from scipy.interpolate import CubicSpline

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from oracle_util import Tally  # noqa: E402
from profile_probe import close, probe  # noqa: E402

TALLY = Tally("oracle_profile_formats")
check = TALLY.check
SAMPLES = "/usr/share/fityk/samples/"
f32 = np.float32


def xyconv(path, kind):
    """The blocks of (x, y) rows as xyconv reads them."""
    out = subprocess.run(["xyconv", "-t", kind, path, "-"], check=True,
                         capture_output=True, text=True).stdout
    blocks, rows = [], []
    for ln in out.splitlines():
        if ln.startswith("### block") and rows:
            blocks.append(np.array(rows))
            rows = []
        if not ln.strip() or ln.startswith("#"):
            continue
        rows.append([float(v) for v in ln.split()[:2]])
    if rows:
        blocks.append(np.array(rows))
    return blocks



def compare(name, head, pts, x, y, var=None):
    n = len(x)
    check(int(head["N"][0]) == n and len(pts) == n, "%s: %d points, oracle %d" % (name, int(head["N"][0]), n))
    if len(pts) != n:
        return
    check(close(pts[:, 0], x, 1e-6, 2e-5), "%s abscissae" % name)
    check(np.array_equal(pts[:, 1], y), "%s counts" % name)
    expected_var = np.where(y > 1.0e-5, y, 1.0) if var is None else var
    check(np.array_equal(pts[:, 2], expected_var), "%s variances" % name)
    check(head["YMAX"][0] == max(y), "%s YMax %s" % (name, head["YMAX"]))


def main():
    folder = os.path.abspath(sys.argv[1])
    if shutil.which("xyconv") is None or not os.path.exists(SAMPLES + "SiC_Zn.dat"):
        print("oracle_profile_formats: xyconv (libxy-bin) and the fityk samples are needed")
        return 1
    sic = np.loadtxt(SAMPLES + "SiC_Zn.dat")
    counts = sic[:, 1].astype(int)
    n = len(counts)

    work = tempfile.mkdtemp(prefix="dalverin_formats_")
    try:
        os.chdir(work)
        # X-Y-sigma files as they stand: the first six lines are comments.
        for sample in ("nacl01", "SiC_Zn"):
            shutil.copy(SAMPLES + sample + ".dat", sample + ".dat")
            ref = xyconv(sample + ".dat", "text")[0][6:]
            head, pts = probe(folder, sample, ".dat", 10)
            y = np.where(ref[:, 1].astype(f32) < f32(1.0e-5), f32(1.0e-5), ref[:, 1].astype(f32))
            compare("xys " + sample, head, pts, ref[:, 0], y, var=y)
            check(head["CNORM"][0] == 1.0, "xys %s Cnorm %s" % (sample, head["CNORM"]))
            if len(pts) == len(ref):
                check(close(head["LIMITS"], [ref[0, 0], (ref[-1, 0] - ref[0, 0]) / (len(ref) - 1), ref[-1, 0]],
                            1e-5), "xys %s limits %s" % (sample, head["LIMITS"]))

        # Resampled at step 0.02 by a natural spline.
        nacl = np.loadtxt(SAMPLES + "nacl01.dat")
        with open("resampled.dat", "w") as f:
            f.write("XYDATA\nNaCl\nINTER 1.0 1.0 1 0.02\nline 4\nline 5\nline 6\n")
            f.write(open(SAMPLES + "nacl01.dat").read())
        x32 = nacl[:, 0].astype(f32)
        h = f32(0.02)
        m = int(f32(f32(x32[-1] - x32[0]) / h) + f32(1.05))
        grid = np.array([f32(x32[0] + f32(k) * h) for k in range(m)], dtype=float)
        spline = np.maximum(1.0, CubicSpline(x32.astype(float), nacl[:, 1], bc_type="natural")(grid))
        head, pts = probe(folder, "resampled", ".dat", 10)
        check(int(head["N"][0]) == m and len(pts) == m, "resampled: %d points, oracle %d" % (int(head["N"][0]), m))
        if len(pts) == m:
            check(close(pts[:, 1], spline, 1e-4, 1e-3), "resampled counts, worst %g" %
                  np.max(np.abs(pts[:, 1] - spline)))
            check(close(pts[:, 2], spline, 1e-4, 1e-3), "resampled variances")
            check(close(head["LIMITS"], [x32[0], 0.02, x32[0] + (m - 1) * 0.02], 1e-6),
                  "resampled limits %s" % head["LIMITS"])

        # UXD, counts eight to a line, and angle with count tab-separated.
        with open("counts.uxd", "w") as f:
            f.write('; SiC and Zn\n_DRIVE = "COUPLED"\n_START = 20.0\n_STEPSIZE = 0.02\n_STEPCOUNT = %d\n'
                    "_COUNTS\n" % n)
            f.write("".join(" ".join("%7d" % c for c in counts[i:i + 8]) + "\n" for i in range(0, n, 8)))
        with open("angles.uxd", "w") as f:
            f.write('_DRIVE = "COUPLED"\n_START = 20.0\n_STEPSIZE = 0.02\n_2THETACOUNTS\n')
            f.write("".join("%.2f\t%d\n" % (sic[i, 0], counts[i]) for i in range(n)))
        for code in ("counts", "angles"):
            ref = xyconv(code + ".uxd", "uxd")[0]
            head, pts = probe(folder, code, ".uxd", 9)
            compare("uxd " + code, head, pts, ref[:, 0], ref[:, 1])

        # UDF: eight counts a record.
        with open("scan.udf", "w") as f:
            f.write("SampleIdent,SiC ,/\nLabdaAlpha1,     1.54060,/\nDataAngleRange,   20.0000, 100.0000,/\n"
                    "ScanStepSize,    0.020,/\nRawScan\n")
            recs = [",".join("%8d" % c for c in counts[i:i + 8]) for i in range(0, n, 8)]
            f.write(",\n".join(recs) + ",/\n")
        ref = xyconv("scan.udf", "philips_udf")[0]
        head, pts = probe(folder, "scan", ".udf", 13)
        compare("udf", head, pts, ref[:, 0], ref[:, 1])

        # XRDML: two scans, summed.
        with open("scans.xrdml", "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<xrdMeasurements>\n <xrdMeasurement>\n')
            for scan in (counts, counts[::-1]):
                f.write('  <scan>\n   <dataPoints>\n    <positions axis="2Theta" unit="deg">\n'
                        "     <startPosition>20.00</startPosition>\n     <endPosition>100.00</endPosition>\n"
                        "    </positions>\n")
                f.write('    <intensities unit="counts">%s</intensities>\n' % " ".join(str(c) for c in scan))
                f.write("   </dataPoints>\n  </scan>\n")
            f.write(" </xrdMeasurement>\n</xrdMeasurements>\n")
        blocks = xyconv("scans.xrdml", "xrdml")
        check(len(blocks) == 2, "xrdml: %d blocks" % len(blocks))
        head, pts = probe(folder, "scans", ".xrdml", 13)
        compare("xrdml", head, pts, blocks[0][:, 0], blocks[0][:, 1] + blocks[1][:, 1])

        # CSV: the data part as xyconv reads it.
        data = "Angle,Intensity\n" + "".join("%.2f,%d\n" % (sic[i, 0], counts[i]) for i in range(n))
        with open("part.csv", "w") as f:
            f.write(data)
        with open("pattern.csv", "w") as f:
            f.write("[Measurement conditions:]\nTitle 1,SiC\nK-Alpha1 wavelength,1.54060\n"
                    "Data angle range,20.0000,100.0000\nScan step size,0.020000\nNo. of points,%d\n"
                    "[Scan points]\n" % n)
            f.write(data)
        ref = xyconv("part.csv", "csv")[0]
        head, pts = probe(folder, "pattern", ".csv", 13)
        compare("csv", head, pts, ref[:, 0], ref[:, 1])
    finally:
        os.chdir("/")
        shutil.rmtree(work, ignore_errors=True)
    return TALLY.finish()


if __name__ == "__main__":
    sys.exit(main())
