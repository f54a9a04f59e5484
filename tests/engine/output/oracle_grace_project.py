"""Grace itself reads the project files that the probe writes: gracebat
must draw each of them into a PNG file without a word on standard error
(it exits with status 0 even after a syntax error).  The title of 150
characters that Grace draws stays inside the page.  Besides, a few values
of the files are checked against numbers worked by hand."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402


def lines_of(path):
    with open(path) as f:
        return f.read().splitlines()


def main():
    tally = Tally("oracle_grace_project")
    gracebat = shutil.which("gracebat")
    tally.check(gracebat is not None, "gracebat is not installed")
    if gracebat is None:
        return tally.finish()
    with tempfile.TemporaryDirectory(prefix="dalverin_grace_") as work:
        names = run_probe(sys.argv[1], "probe_grace_project", [work]).split()
        tally.check(len(names) == 10, f"files written: {names}")
        env = dict(os.environ, HOME=work)
        env.pop("DISPLAY", None)
        for name in names:
            agr = os.path.join(work, name)
            png = os.path.join(work, name + ".png")
            run = subprocess.run([gracebat, "-nosafe", "-hardcopy", "-hdevice", "PNG", "-printfile", png, agr],
                                 capture_output=True, text=True, cwd=work, env=env, timeout=60)
            tally.check(run.stderr.strip() == "", f"{name}: gracebat says {run.stderr.strip()!r}")
            tally.check(os.path.exists(png) and os.path.getsize(png) > 0, f"{name}: no PNG")

        cw = lines_of(os.path.join(work, "cw.agr"))
        tally.check("@    yaxis  tick major    1000" in cw, "cw: y tick of Ymax 1000")
        tally.check("@    xaxis  tick major      10" in cw, "cw: x tick 10")
        tally.check("@    world ymax        1000.00" in cw, "cw: world ymax")
        s0 = cw.index("@target G0.S0")
        tally.check(re.fullmatch(r" {4}10\.00000 {4}[ \d]{3}\d\.\d{3}", cw[s0 + 2]) is not None,
                    f"cw: F12.5 abscissa and F12.3 intensity: {cw[s0 + 2]!r}")
        s2 = cw.index("@target G0.S2")
        s3 = cw.index("@target G0.S3")
        lowest = min(float(m[12:]) for m in cw[s2 + 2:s3])
        marks = cw[s3 + 2:]
        # Rows of 1000 / 16 = 62.5 below the lowest point of the difference
        # curve: phases 1, 2, 3 one, two and three rows down; the world ends
        # a row below the last.
        heights = [float(m[12:]) for m in marks]
        want = [lowest - 62.5, lowest - 125.0, lowest - 187.5]
        tally.check(all(abs(h - w) < 2e-3 for h, w in zip(heights[:3], want)), f"cw: mark heights {heights[:3]}, {want}")
        ymin = float(next(line for line in cw if line.startswith("@    world ymin")).split()[-1])
        tally.check(abs(ymin - (lowest - 250.0)) < 0.01, f"cw: world ymin {ymin}, lowest difference {lowest}")
        tally.check('@    title size 1.50000' in cw, "cw: title size of a short title")

        tof = lines_of(os.path.join(work, "tof.agr"))
        tally.check("@    xaxis  tick major    4000" in tof, "tof: x tick of a range of 20000")
        tally.check('@    xaxis  label "T.O.F.(micro-seconds)"' in tof, "tof: label")
        s3 = tof.index("@target G0.S3")
        # P + Dtt2 d^2 + Zero + Zero_i for the first mark: 3800 - 1.21 - 3.
        tally.check(abs(float(tof[s3 + 2][:12]) - (3800.0 - 1.21 - 3.0)) < 2e-3, f"tof mark {tof[s3 + 2]!r}")

        quote = lines_of(os.path.join(work, "quote.agr"))
        tally.check('@    title "  Phase \\"A\\" and B " ' in quote, "quote: escaped title")
        allexcl = lines_of(os.path.join(work, "allexcl.agr"))
        i = allexcl.index("@target G0.S0")
        tally.check(allexcl[i + 2] == "@target G0.S1", "allexcl: empty observed set")
        noref = lines_of(os.path.join(work, "noref.agr"))
        tally.check(noref[-2:] == ["@target G0.S3", "@type xy"], "noref: empty mark set ends the file")
        longtitle = lines_of(os.path.join(work, "longtitle.agr"))
        size = float(next(line for line in longtitle if line.startswith("@    title size")).split()[-1])
        tally.check(size < 1.0, f"longtitle: size {size}")
        title_inside(tally, os.path.join(work, "longtitle.agr.png"))
    return tally.finish()


def title_inside(tally, png):
    """The title drawn by Grace: dark pixels in the band above the frame,
    over most of the width, none in the outer 1 % of either side."""
    from PIL import Image
    img = Image.open(png).convert("L")
    w, h = img.size
    px = img.load()
    # The view starts at 0.85 of the page height: the title is above it.
    cols = [x for x in range(w) for y in range(int(0.02 * h), int(0.13 * h)) if px[x, y] < 128]
    tally.check(bool(cols), "longtitle: no title drawn")
    if cols:
        tally.check(min(cols) > 0.01 * w and max(cols) < 0.99 * w,
                    f"longtitle: title from column {min(cols)} to {max(cols)} of {w}")
        tally.check(max(cols) - min(cols) > 0.5 * w, f"longtitle: title {min(cols)}-{max(cols)} of {w}")


if __name__ == "__main__":
    sys.exit(main())
