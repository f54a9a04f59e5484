"""Runs dalverin-win on the display of xvfb-run, HOME and the jobs in a
temporary folder, and checks what a person would see and do:

1. "dalverin-win sic_zn.pcr" on the example job runs to " => END" (the text
   pane's lines come on the standard error in scripted mode); a screenshot
   (xwd, PNG, Pillow) shows red, black, blue and green pixels inside the plot
   frame.
2. Zoom: a right click shows the full pattern; a drag with the left button
   changes the plot area; a right click restores it pixel for pixel; a click
   without a drag changes nothing but the pixel under the pointer.
3. "Exit" clicked ends the program with status 0, and ".dalverin_dir" holds
   exactly the folder and "sic_zn".
4. Started without arguments, "Run" before any "Load" shows the stop box
   and the window stays; "Load" answered with x.new replaces x.pcr by
   x.new's bytes and runs the job x; the job has Ls2 -4 and 50 cycles, and
   a finish request in dalverin.tmp ends its cycles after the first with the
   final output; "Exit" then still ends the program with status 0.
5. "dalverin-win sic_zn.pcr" on a job that stops while its PCR file is
   read: after "Exit" the status is not 0.

Every wait has a time limit; the program is killed if it is still there.

Arguments: the program dalverin-win and the folder of the example job.
"""
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageChops

PROGRAM, EXAMPLE = sys.argv[1], sys.argv[2]


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def screenshot(png=False):
    """The screen: xwd, then PNM (and PNG when asked), read by Pillow."""
    xwd = subprocess.run(["xwd", "-root", "-silent"], check=True, capture_output=True, timeout=20).stdout
    pnm = subprocess.run(["xwdtopnm"], input=xwd, check=True, capture_output=True, timeout=20).stdout
    if png:
        pnm = subprocess.run(["pnmtopng"], input=pnm, check=True, capture_output=True, timeout=20).stdout
    return Image.open(io.BytesIO(pnm)).convert("RGB")


def xdotool(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True, timeout=20)


class Session:
    def __init__(self, args, cwd, home, answers):
        self.err_path = os.path.join(home, "stderr.txt")
        self.err = open(self.err_path, "w")
        env = dict(os.environ, HOME=home, DALVERIN_WIN_ANSWERS=answers)
        env.pop("DALVERIN", None)
        self.proc = subprocess.Popen([PROGRAM] + args, cwd=cwd, stdout=subprocess.DEVNULL,
                                     stderr=self.err, env=env)

    def text(self):
        with open(self.err_path) as f:
            return f.read()

    def wait_for(self, pattern, timeout, count=1):
        end = time.time() + timeout
        while time.time() < end:
            if len(re.findall(pattern, self.text(), re.M)) >= count:
                return re.findall(pattern, self.text(), re.M)
            if self.proc.poll() is not None:
                fail("the program ended early (status %s):\n%s" % (self.proc.returncode, self.text()[-2000:]))
            time.sleep(0.1)
        fail("no %r within %d s:\n%s" % (pattern, timeout, self.text()[-2000:]))

    def menu(self, item):
        m = re.search(r'^menu: %d "[^"]*" (\d+) (\d+) (\d+) (\d+)$' % item, self.text(), re.M)
        if not m:
            fail("no rectangle of menu item %d" % item)
        x, y, w, h = map(int, m.groups())
        xdotool("mousemove", x + w // 2, y + h // 2, "click", 1)

    def pane(self):
        return tuple(map(int, self.wait_for(r"^plot pane: (\d+) (\d+) (\d+) (\d+)$", 20)[0]))

    def finish(self):
        try:
            return self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            fail("the program did not end after Exit")
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
            self.err.close()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def pane_pixels(img, pane):
    x, y, w, h = pane
    return img.crop((x, y, x + w, y + h))


def differing(a, b):
    """The number of pixels that differ and the box around them (or None)."""
    d = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v else 0)
    return d.histogram()[255], d.getbbox()


def settled_pane(pane, previous=None, timeout=10):
    """The pane once it differs from previous (if given) and two shots in a
    row agree."""
    end = time.time() + timeout
    last = None
    while time.time() < end:
        time.sleep(0.1)
        cur = pane_pixels(screenshot(), pane)
        if previous is not None and not differing(cur, previous)[0]:
            continue
        if last is not None and not differing(cur, last)[0]:
            return cur
        last = cur
    return last


def main():
    t0 = time.time()
    top = tempfile.mkdtemp(prefix="dalverin_win_")
    sessions = []
    try:
        home = os.path.join(top, "home")
        job = os.path.join(top, "job")
        os.makedirs(home)
        os.makedirs(job)
        for f in ("sic_zn.pcr", "sic_zn.dat"):
            shutil.copy(os.path.join(EXAMPLE, f), job)
        answers = os.path.join(top, "answers")
        open(answers, "w").close()

        # 1. The job of the command line.
        s = Session(["sic_zn.pcr"], job, home, answers)
        sessions.append(s)
        pane = s.pane()
        s.wait_for(r"^pane: +=> END", 90)
        time.sleep(0.5)
        img = screenshot(png=True)
        px, py, pw, ph = pane
        colours = {"red": (255, 0, 0), "black": (0, 0, 0), "blue": (0, 0, 255), "green": (0, 128, 0)}
        frame = img.crop((int(px + 0.15 * pw) + 2, int(py + 0.15 * ph) + 2,
                          int(px + 0.85 * pw) - 1, int(py + 0.85 * ph) - 1))
        counts = {c: n for n, c in frame.getcolors(maxcolors=1 << 24)}
        found = {k: counts.get(v, 0) for k, v in colours.items()}
        for k, n in found.items():
            if n < 10:
                fail("only %d %s pixels inside the plot frame: %r" % (n, k, found))

        print("example job run and screenshot checked at %.2f s" % (time.time() - t0))

        # 2. Zoom.
        cx, cy = px + pw // 2, py + ph // 2
        xdotool("mousemove", cx, cy, "click", 3)
        full = settled_pane(pane)
        x1, y1 = px + int(0.3 * pw), py + int(0.2 * ph)
        x2, y2 = px + int(0.55 * pw), py + int(0.8 * ph)
        xdotool("mousemove", x1, y1, "mousedown", 1)
        for k in range(1, 6):
            xdotool("mousemove", x1 + (x2 - x1) * k // 5, y1 + (y2 - y1) * k // 5)
        xdotool("mouseup", 1)
        zoomed = settled_pane(pane, full)
        if zoomed is None or differing(zoomed, full)[0] < 1000:
            fail("the drag did not change the plot area")
        xdotool("mousemove", cx, cy, "click", 3)
        restored = settled_pane(pane, zoomed)
        n, _ = differing(restored, full)
        if n:
            fail("the right click did not restore the plot: %d pixels differ" % n)
        xdotool("mousemove", cx, cy, "click", 1)
        time.sleep(0.3)
        clicked = settled_pane(pane)
        n, box = differing(clicked, full)
        if box and (box[0] < pw // 2 - 2 or box[1] < ph // 2 - 2 or box[2] > pw // 2 + 3 or box[3] > ph // 2 + 3):
            fail("a click without a drag changed %d pixels in %r" % (n, box))

        print("zoom checked at %.2f s" % (time.time() - t0))

        # 3. Exit and the directory memory.
        s.menu(40004)
        if s.finish() != 0:
            fail("Exit ended with status %d" % s.proc.returncode)
        with open(os.path.join(home, ".dalverin_dir")) as f:
            memory = f.read()
        if memory != job + "/\nsic_zn\n":
            fail("directory memory holds %r" % memory)

        print("exit checked at %.2f s" % (time.time() - t0))

        # 4. Load of x.new, started without arguments in another home.
        home2 = os.path.join(top, "home2")
        job2 = os.path.join(top, "job2")
        os.makedirs(home2)
        os.makedirs(job2)
        lines = open(os.path.join(EXAMPLE, "sic_zn.pcr")).read().split("\n")
        for i, line in enumerate(lines):
            if line.startswith("!Ipr Ppl Ioc Mat Pcr"):
                v = lines[i + 1].split()
                v[4] = "0"  # the PCR file is not written back
                lines[i + 1] = "  " + "   ".join(v)
            if line.startswith("!Ipr Ppl Ioc Mat Pcr Ls1 Ls2"):
                v = lines[i + 1].split()
                v[6] = "-4"  # the plot with the request file
                lines[i + 1] = "  " + "   ".join(v)
            if line.startswith("!NCY"):
                v = lines[i + 1].split()
                v[0] = "50"
                lines[i + 1] = "  " + "  ".join(v)
        new_text = "\n".join(lines).replace("sic_zn", "x")
        with open(os.path.join(job2, "x.new"), "w") as f:
            f.write(new_text)
        with open(os.path.join(job2, "x.pcr"), "w") as f:
            f.write("an older job\n")
        shutil.copy(os.path.join(EXAMPLE, "sic_zn.dat"), os.path.join(job2, "x.dat"))
        with open(os.path.join(job2, "dalverin.tmp"), "w") as f:
            f.write("DALVERIN FINISH REQUIRED\n")
        with open(answers, "w") as f:
            f.write("OK\n" + os.path.join(job2, "x.new") + "\n")
        s2 = Session([], top, home2, answers)
        sessions.append(s2)
        s2.pane()
        s2.wait_for(r'^menu: 40001 "Load"', 20)
        # "Run" before any "Load": the job driver's stop box, and the window
        # stays.
        s2.menu(40003)
        s2.wait_for(r'^box: "Stop/Warning Box" stop \[OK\]  => Error opening file: \.pcr', 20)
        s2.menu(40001)
        s2.wait_for(r"^pane: +=> END", 60)
        with open(os.path.join(job2, "x.pcr")) as f:
            if f.read() != new_text:
                fail("x.pcr does not hold the bytes of x.new")
        if not os.path.exists(os.path.join(job2, "x.sum")):
            fail("the job x did not run in its folder")
        if not re.search(r"^pane: +=> Control file \*\.pcr: x$", s2.text(), re.M):
            fail("the job run was not x")
        if not re.search(r"^pane: +=> Reading intensity file of pattern +1 +x\.dat$", s2.text(), re.M):
            fail("the job x did not read x.dat")
        # The finish request ends the 50 cycles after the first, with the
        # final output; the menu still serves.
        text = s2.text()
        forced = text.find(" Termination forced by user at cycle")
        proceeds = text.find(" The program proceeds with final calculations")
        if forced < 0 or proceeds < forced:
            fail("no forced termination after the finish request")
        if "CYCLE:       1" not in text or "CYCLE:       2" in text:
            fail("the cycles did not end after cycle 1")
        if not os.path.exists(os.path.join(job2, "x.prf")):
            fail("no final output after the finish request")
        s2.menu(40004)
        if s2.finish() != 0:
            fail("Exit after Load ended with status %d" % s2.proc.returncode)

        # 5. A job of the command line that stops (codes above the count of
        # refined parameters): the window stays, and Exit then ends the
        # program with a failure, for the script that started it.
        job3 = os.path.join(top, "job3")
        os.makedirs(job3)
        lines = open(os.path.join(EXAMPLE, "sic_zn.pcr")).read().split("\n")
        for i, line in enumerate(lines):
            if "!Number of refined parameters" in line:
                lines[i] = "      2    !Number of refined parameters"
        with open(os.path.join(job3, "sic_zn.pcr"), "w") as f:
            f.write("\n".join(lines))
        shutil.copy(os.path.join(EXAMPLE, "sic_zn.dat"), job3)
        with open(answers, "w") as f:
            f.write("OK\n")
        s3 = Session(["sic_zn.pcr"], job3, home, answers)
        sessions.append(s3)
        s3.pane()
        s3.wait_for(r'^box: "Stop/Warning Box" stop \[OK\] +Program interrupted', 60)
        s3.wait_for(r'^menu: 40004 "Exit"', 20)
        s3.menu(40004)
        if s3.finish() == 0:
            fail("Exit after a stopped job ended with status 0")
    finally:
        for s in sessions:
            s.kill()
        shutil.rmtree(top, ignore_errors=True)
    print("windowed program checks passed in %.2f s" % (time.time() - t0))


if __name__ == "__main__":
    main()
