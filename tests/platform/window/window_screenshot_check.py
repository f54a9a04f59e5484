"""Runs the window probe on its virtual display and checks what a person
would see: a screenshot (xwd, then PNG) read with Pillow must show the red
markers and the black line of the known curve inside the plot frame and
nothing of them outside it; a click in the plot pane and a click on the
menu item Exit (at the rectangle the program reported) must arrive.

Then the zoomed picture: of a zigzag through 200001 points, x = 0.1 i and
y = 0.2 or 0.8 for even or odd i, in data units 10000 to 10000.5 by 0 to 1,
only the six points inside and the lines between them and their neighbours
may show; points millions of pixels away must not wrap into the frame.

Last, the program's three file dialogs in a folder holding job.pcr,
job.new, job.dat and notes.txt: the titles that the display holds and the
files listed (a dialog given no folder lists the working directory); and
the texts beside the fields of the sequential dialog, shown whole."""

import io
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def read_until(proc, word, timeout):
    lines = []
    end = time.time() + timeout
    while time.time() < end:
        line = proc.stdout.readline()
        if not line:
            break
        lines.append(line.strip())
        if line.strip().startswith(word):
            return lines
    fail("no %s from the probe; got %r" % (word, lines))


def screenshot():
    xwd = subprocess.run(["xwd", "-root", "-silent"], check=True, capture_output=True).stdout
    pnm = subprocess.run(["xwdtopnm"], input=xwd, check=True, capture_output=True).stdout
    png = subprocess.run(["pnmtopng"], input=pnm, check=True, capture_output=True).stdout
    return Image.open(io.BytesIO(png)).convert("RGB")


def check_zoom(probe):
    """The zoomed zigzag: black pixels only along its pieces in the frame,
    red only at the six points inside."""
    answers = tempfile.NamedTemporaryFile("w", suffix=".answers", delete=False)
    answers.close()
    env = dict(os.environ, DALVERIN_WIN_ANSWERS=answers.name)
    proc = subprocess.Popen([probe, "zoom"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True, env=env)
    try:
        lines = read_until(proc, "READY", 60)
        px, py, pw, ph = map(int, [l for l in lines if l.startswith("PANE")][0].split()[1:])
        img = screenshot()
        fx1, fx2 = px + 0.15 * pw, px + 0.85 * pw
        fy1, fy2 = py + 0.15 * ph, py + 0.85 * ph

        def pixel_of(x, y):
            return (fx1 + (x - 10000.0) / 0.5 * (fx2 - fx1), fy2 - y * (fy2 - fy1))

        # The points i = 99999 .. 100006 (x = 9999.9 .. 10000.6).
        points = [pixel_of(0.1 * i, 0.2 if i % 2 == 0 else 0.8) for i in range(99999, 100007)]
        inside = points[1:7]

        def off_line(xx, yy):
            best = 1e9
            for (ax, ay), (bx, by) in zip(points, points[1:]):
                t = ((xx - ax) * (bx - ax) + (yy - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)
                t = min(1.0, max(0.0, t))
                best = min(best, math.hypot(xx - (ax + t * (bx - ax)), yy - (ay + t * (by - ay))))
            return best

        blacks = reds = 0
        pixels = img.load()
        for yy in range(int(fy1) + 3, int(fy2) - 2):
            for xx in range(int(fx1) + 3, int(fx2) - 2):
                c = pixels[xx, yy]
                if c[0] > 200 and c[1] < 80 and c[2] < 80:
                    if min(math.hypot(xx - ax, yy - ay) for ax, ay in inside) > 4:
                        fail("zoom: red pixel at %d,%d away from the points inside" % (xx, yy))
                    reds += 1
                elif c[0] < 60 and c[1] < 60 and c[2] < 60:
                    d = off_line(xx, yy)
                    if d > 2.0:
                        fail("zoom: black pixel at %d,%d, %.1f pixels off the zigzag" % (xx, yy, d))
                    blacks += 1
        if blacks < fy2 - fy1 or reds < 4:
            fail("zoom: only %d black and %d red pixels" % (blacks, reds))
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        os.unlink(answers.name)


def check_choosers(probe):
    """Titles and listings of the three file dialogs."""
    folder = tempfile.mkdtemp(prefix="dalverin_chooser_")
    try:
        for name in ("job.pcr", "job.new", "job.dat", "notes.txt"):
            open(os.path.join(folder, name), "w").close()
        env = dict(os.environ)
        env.pop("DALVERIN_WIN_ANSWERS", None)
        proc = subprocess.run([probe, "chooser", folder], capture_output=True, text=True, env=env, timeout=60)
        if proc.returncode != 0:
            fail("chooser probe ended with status %d:\n%s" % (proc.returncode, proc.stderr[-3000:]))
        got = [l[len("CHOOSER "):].split("|") for l in proc.stdout.splitlines() if l.startswith("CHOOSER ")]
        # The last one is given no folder: it lists the working directory,
        # not the file systems.
        expected = [("Select input PCR file", {"job.pcr", "job.new"}),
                    ("Select data file", {"job.dat"}),
                    ("Select PCR file", {"job.pcr"}),
                    ("Select PCR file", {"job.pcr"})]
        if len(got) != len(expected):
            fail("chooser probe reported %r" % proc.stdout)
        for (title, files), (want_title, want_files) in zip(got, expected):
            listed = set(f for f in files.split(",") if f and not f.endswith("/"))
            if title != want_title or listed != want_files:
                fail("dialog %r listing %r, expected %r listing %r" % (title, listed, want_title, want_files))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def check_dialog_labels(probe):
    """Every text beside a field of the sequential dialog is shown whole."""
    env = dict(os.environ)
    env.pop("DALVERIN_WIN_ANSWERS", None)
    proc = subprocess.run([probe, "dialog"], capture_output=True, text=True, env=env, timeout=60)
    if proc.returncode != 0:
        fail("dialog probe ended with status %d:\n%s" % (proc.returncode, proc.stderr[-3000:]))
    labels = [l[len("LABEL "):].split("|") for l in proc.stdout.splitlines() if l.startswith("LABEL ")]
    if sorted(t for t, _, _ in labels) != ["Extension:", "First:", "Last:"]:
        fail("dialog labels %r" % labels)
    for text, needed, room in labels:
        if int(needed) > int(room):
            fail("the label %r needs %s pixels and has %s" % (text, needed, room))


def main():
    probe = sys.argv[1]
    answers = tempfile.NamedTemporaryFile("w", suffix=".answers", delete=False)
    answers.close()
    env = dict(os.environ, DALVERIN_WIN_ANSWERS=answers.name)
    t0 = time.time()
    # A probe that ends before its first line could not reach the display
    # (a virtual server still starting on a loaded machine): it is started
    # again, twice at most, and what it said is shown if it never starts.
    for attempt in range(3):
        err = tempfile.TemporaryFile("w+")
        proc = subprocess.Popen([probe], stdout=subprocess.PIPE, stderr=err, text=True, env=env)
        first = proc.stdout.readline()
        if first:
            break
        proc.wait()
        err.seek(0)
        said = err.read()[-2000:]
        time.sleep(2)
    else:
        fail("the probe ended before its first line (status %s): %s" % (proc.returncode, said))
    try:
        lines = [first.strip()] + (read_until(proc, "READY", 60) if not first.startswith("READY") else [])
        text = [l for l in lines if l.startswith("TEXT")][0]
        expected = sum(len(" => line %d" % i) + 1 for i in range(1, 1001))
        if int(text.split()[1]) != expected:
            fail("text pane holds %s characters, expected %d" % (text, expected))
        info = [l for l in lines if l.startswith("INFO")][0]
        if info != "INFO ok":
            fail("Info Window: " + info)
        px, py, pw, ph = map(int, [l for l in lines if l.startswith("PANE")][0].split()[1:])

        img = screenshot()
        fx1, fx2 = px + 0.15 * pw, px + 0.85 * pw
        fy1, fy2 = py + 0.15 * ph, py + 0.85 * ph

        def red(c):
            return c[0] > 200 and c[1] < 80 and c[2] < 80

        def black(c):
            return c[0] < 60 and c[1] < 60 and c[2] < 60

        reds = blacks_inside = 0
        for yy in range(py, py + ph):
            for xx in range(px, px + pw):
                c = img.getpixel((xx, yy))
                inside = fx1 - 3 <= xx <= fx2 + 3 and fy1 - 3 <= yy <= fy2 + 3
                if red(c):
                    reds += 1
                    if not inside:
                        fail("red pixel outside the frame at %d,%d" % (xx, yy))
                elif black(c):
                    if not inside:
                        fail("black pixel outside the frame at %d,%d" % (xx, yy))
                    if fx1 + 3 < xx < fx2 - 3 and fy1 + 3 < yy < fy2 - 3:
                        blacks_inside += 1
        if reds < 41 or blacks_inside < 100:
            fail("too few red (%d) or black (%d) pixels" % (reds, blacks_inside))

        def pixel_of(x, y):
            return (px + (0.15 + 0.7 * x / 10.0) * pw,
                    py + (1.0 - (0.15 + 0.7 * (y + 1.5) / 3.0)) * ph)

        def near(x0, y0, test):
            return any(test(img.getpixel((int(round(x0)) + dx, int(round(y0)) + dy)))
                       for dx in range(-3, 4) for dy in range(-3, 4))

        for i in range(41):
            x = 0.25 * i
            if not near(*pixel_of(x, math.sin(x)), red):
                fail("no red marker at x=%g" % x)
        for i in range(40):
            x = 0.25 * i + 0.125
            y = 0.5 * (math.sin(0.25 * i) + math.sin(0.25 * (i + 1)))
            if not near(*pixel_of(x, y), black):
                fail("no black line at x=%g" % x)

        # A click in the middle of the pane: the button press arrives in
        # graphics units; the release is switched off.
        subprocess.run(["xdotool", "mousemove", str(px + pw // 2), str(py + ph // 2), "click", "1"],
                       check=True)
        down = read_until(proc, "DOWN", 20)[-1].split()
        if down[1] != "1" or abs(float(down[2]) - 0.5) > 0.01 or abs(float(down[3]) - 0.5) > 0.01:
            fail("mouse down reported as %r" % down)

        err.seek(0)
        stderr = err.read()
        m = re.search(r'^menu: 40004 "Exit" (\d+) (\d+) (\d+) (\d+)$', stderr, re.M)
        if not m:
            fail("no rectangle of Exit on the standard error")
        if stderr.count("\npane: ") + stderr.startswith("pane: ") != 1000:
            fail("the 1000 pane lines are not all on the standard error")
        ex, ey, ew, eh = map(int, m.groups())
        subprocess.run(["xdotool", "mousemove", str(ex + ew // 2), str(ey + eh // 2), "click", "1"],
                       check=True)
        rest = read_until(proc, "EXIT", 20)
        if any(l.startswith("UP") for l in rest):
            fail("a button-up message arrived while switched off")
        if proc.wait(timeout=20) != 0:
            fail("probe ended with status %d" % proc.returncode)
    finally:
        if proc.poll() is None:
            proc.kill()
        os.unlink(answers.name)
    check_zoom(probe)
    check_choosers(probe)
    check_dialog_labels(probe)
    print("window probe checks passed in %.2f s" % (time.time() - t0))


if __name__ == "__main__":
    main()
