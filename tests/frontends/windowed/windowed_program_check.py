"""Runs dalverin-win on a virtual display of its own, HOME and the jobs in a
temporary folder, and checks what a person would see and do:

1. "dalverin-win sic_zn.pcr" on the example job runs to " => END" (the text
   pane's lines come on the standard error in scripted mode); the Mode
   drop-down holds Sequential and Normal and nothing else; a screenshot
   (xwd, PNG, Pillow) shows red, black, blue and green pixels inside the plot
   frame.
2. Zoom: a right click shows the full pattern; a drag with the left button
   changes the plot area; a right click restores it pixel for pixel; a click
   without a drag changes nothing but the pixel under the pointer.
3. "Exit" clicked ends the program with status 0, and ".dalverin_dir" holds
   exactly the folder and "sic_zn".
4. Started without arguments, "Run" before any "Load" shows the box "Load
   a PCR file first" and the window stays; "Load" answered with x.new
   replaces x.pcr by x.new's bytes and runs the job x; the job has Ls2 -4,
   and a finish request left in dalverin.tmp from before is removed at the
   start of the run (a line says so) instead of ending the cycles; "Exit"
   then still ends the program with status 0.
5. A slow job (40001 points, Ls2 -4, 300 cycles, held after its first
   while the user acts): clicks on "Run" and "Load" during it change
   nothing after it (one run, no file dialog), and a drag in the plot pane
   leaves no rubber band after it; a finish request written during the run ends its
   cycles, and the termination line gives the cycle it ended at.  Zoomed to a 1-degree band around a peak and to
   a 3-pixel band, no black or blue line runs flat along a row over most
   of the frame (points far outside the band must not wrap into it).
6. The close box (the window manager's delete message) during a slow job
   with Ls2 4 ends its cycles within two and the program after the final
   output; the PCR file holds its old or its complete new lines.
7. "dalverin-win sic_zn.pcr" on a job that stops while its PCR file is
   read: the stop box gives the reason above "Program interrupted" (the
   count of refined parameters and the highest code); after "Exit" the
   status is not 0.

Every wait has a time limit; the program is killed if it is still there.

Arguments: the program dalverin-win and the folder of the example job.
"""
import ctypes
import io
import os
import re
import shutil
import signal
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
        # The rectangles the program gave last: it gives them again whenever
        # the menu serves again, and the window may have moved in between.
        found = re.findall(r'^menu: %d "[^"]*" (\d+) (\d+) (\d+) (\d+)$' % item, self.text(), re.M)
        if not found:
            fail("no rectangle of menu item %d" % item)
        x, y, w, h = map(int, found[-1])
        xdotool("mousemove", x + w // 2, y + h // 2, "click", 1)

    def pane(self):
        """The plot pane's screen rectangle as the program told it last."""
        return tuple(map(int, self.wait_for(r"^plot pane: (\d+) (\d+) (\d+) (\d+)$", 20)[-1]))

    def exit(self):
        """Exit picked once the menu serves again (it is greyed until the
        job has fully ended, a moment after its last line); the status."""
        for attempt in range(6):
            self.menu(40004)
            try:
                self.proc.wait(timeout=5)
                break
            except subprocess.TimeoutExpired:
                pass
        return self.finish()

    def finish(self):
        try:
            return self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            fail("the program did not end after Exit:\n" + self.text()[-2000:])
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
            self.err.close()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def close_box(title):
    """What a window manager sends when the close box of the window with
    this title is pressed: WM_PROTOCOLS with WM_DELETE_WINDOW."""
    out = subprocess.run(["xdotool", "search", "--name", "^%s" % re.escape(title)], capture_output=True, text=True,
                         timeout=20).stdout.split()
    if not out:
        fail("no window %r" % title)
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

    display = x11.XOpenDisplay(None)
    protocols = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    delete = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    for w in map(int, out):
        e = ClientMessage(type=33, window=w, message_type=protocols, format=32)
        e.data[0] = delete
        x11.XSendEvent(display, w, 0, 0, ctypes.byref(e))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def example_pcr(name, ls2=None, ncy=None):
    """The example PCR file for the job name, with Ls2 and NCY changed
    where given."""
    pcr = open(os.path.join(EXAMPLE, "sic_zn.pcr")).read().split("\n")
    for i, line in enumerate(pcr):
        if line.startswith("!Ipr Ppl Ioc Mat Pcr Ls1 Ls2") and ls2 is not None:
            v = pcr[i + 1].split()
            v[6] = str(ls2)
            pcr[i + 1] = "  " + "   ".join(v)
        if line.startswith("!NCY") and ncy is not None:
            v = pcr[i + 1].split()
            v[0] = str(ncy)
            pcr[i + 1] = "  " + "  ".join(v)
    return "\n".join(pcr).replace("sic_zn", name)


def example_job_in(folder):
    """A new folder holding the example job."""
    os.makedirs(folder)
    for f in ("sic_zn.pcr", "sic_zn.dat"):
        shutil.copy(os.path.join(EXAMPLE, f), folder)


def mode_item(session, downs, item, bar="Mode"):
    """Picks the item of the bar's drop-down (Mode unless named) that lies
    downs steps down, and waits until the program reports the pick (tried
    again on a loaded machine, where the drop-down may open late)."""
    before = len(re.findall(r"^pick: %d$" % item, session.text(), re.M))
    for attempt in range(5):
        found = re.findall(r'^menu: 0 "%s" (\d+) (\d+) (\d+) (\d+)$' % bar, session.text(), re.M)
        if not found:
            fail("no rectangle of the %s drop-down" % bar)
        # The rectangle the program gave last: the window may have moved.
        x, y, w, h = map(int, found[-1])
        xdotool("mousemove", x + w // 2, y + h // 2, "click", 1)
        time.sleep(1.0 + attempt)
        xdotool("mousemove", x + w // 2, y + h + 12 + 25 * (downs - 1), "click", 1)
        end = time.time() + 3
        while time.time() < end:
            if len(re.findall(r"^pick: %d$" % item, session.text(), re.M)) > before:
                return
            time.sleep(0.1)
        # A drop-down left open is closed before the next try.
        xdotool("key", "Escape")
        time.sleep(0.5)
    fail("the %s item %d could not be picked" % (bar, item))


def window_ids(title):
    return subprocess.run(["xdotool", "search", "--name", "^%s" % re.escape(title)], capture_output=True, text=True,
                          timeout=20).stdout.split()


def geometry(xid):
    """X, Y, WIDTH and HEIGHT of a window on the screen."""
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", xid], capture_output=True, text=True,
                         timeout=20).stdout
    return {k: int(v) for k, v in (l.split("=") for l in out.split()) if k in ("X", "Y", "WIDTH", "HEIGHT")}


def wait_window(title, timeout, proc=None, said=None):
    """The first window with this title; proc, when given, must not end
    meanwhile (what it said on its standard error, in the file said, is
    shown then)."""
    end = time.time() + timeout
    while time.time() < end:
        ids = window_ids(title)
        if ids:
            return ids[0]
        if proc is not None and proc.poll() is not None:
            fail("the program ended (status %s) before its window %r showed:\n%s"
                 % (proc.returncode, title, open(said).read()[-2000:] if said else ""))
        time.sleep(0.2)
    fail("no window %r within %d s" % (title, timeout))


def scroll_thumb_at_end(img, x, top, bottom):
    """True when the text pane (right edge x, rows top to bottom) shows its
    end: its scroll bar, if it has one, has no trough left below the thumb
    (the trough is the darker grey, the thumb the lighter)."""
    trough = (149, 149, 149)
    # The arrow at the top, and the arrow and the horizontal bar at the foot.
    rows = [img.getpixel((x - 9, y)) for y in range(top + 18, bottom - 36)]
    return trough not in rows[-8:]


def slow_job(folder, name, ncy, ls2):
    """The example job on 40001 points (its counts interpolated to a step
    of 0.002), with ncy cycles and the given Ls2."""
    lines = open(os.path.join(EXAMPLE, "sic_zn.dat")).read().split("\n")
    counts = [float(v) for line in lines[2:] for v in line.split()]
    fine = []
    for a, b in zip(counts, counts[1:]):
        fine.extend(a + (b - a) * k / 10.0 for k in range(10))
    fine.append(counts[-1])
    with open(os.path.join(folder, name + ".dat"), "w") as f:
        f.write("! %d points\n  20.0000  0.0020  100.0000\n" % len(fine))
        for i in range(0, len(fine), 10):
            f.write("".join("%8d" % round(v) for v in fine[i:i + 10]) + "\n")
    pcr = open(os.path.join(EXAMPLE, "sic_zn.pcr")).read().split("\n")
    for i, line in enumerate(pcr):
        if line.startswith("!Ipr Ppl Ioc Mat Pcr Ls1 Ls2"):
            v = pcr[i + 1].split()
            v[6] = str(ls2)
            pcr[i + 1] = "  " + "   ".join(v)
        if line.startswith("!NCY"):
            v = pcr[i + 1].split()
            v[0] = str(ncy)
            v[7] = "0.002000"
            pcr[i + 1] = "  " + "  ".join(v)
    text = "\n".join(pcr).replace("sic_zn", name)
    with open(os.path.join(folder, name + ".pcr"), "w") as f:
        f.write(text)
    return text


def hold_after_first_cycle(session, action):
    """Stops the program once its first cycle shows, does action (a click,
    a request written) and lets it go on: whatever the build's speed, the
    run sees what was done after a cycle or two, long before its last."""
    session.wait_for(r"CYCLE: +1$", 90)
    os.kill(session.proc.pid, signal.SIGSTOP)
    try:
        action()
    finally:
        os.kill(session.proc.pid, signal.SIGCONT)


def check_finished_output(folder, name, how):
    """A job ended by a finish has the complete final output: the results
    block, the cycle line and the correlated-residual factor in the summary,
    and the termination line in the listing and the summary."""
    for ext, needed in ((".sum", (" ==> RESULTS OF REFINEMENT:", "  => Cycle:", " => Scor:",
                                  " => Termination forced by user at cycle")),
                        (".out", (" => Termination forced by user at cycle",
                                  "   Standard deviations have to be multiplied by:"))):
        with open(os.path.join(folder, name + ext)) as f:
            text = f.read()
        for line in needed:
            if line not in text:
                fail("%s: %s%s has no %r" % (how, name, ext, line))


def longest_row_run(img, frame, colour, margin=8):
    """The longest horizontal run of the colour in one row of the frame
    (the frame's lines and tick marks left out)."""
    x1, y1, x2, y2 = frame
    pixels = img.load()
    longest = 0
    for y in range(y1 + margin, y2 - margin):
        run = 0
        for x in range(x1 + margin, x2 - margin):
            run = run + 1 if pixels[x, y] == colour else 0
            longest = max(longest, run)
    return longest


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
        example_job_in(job)
        answers = os.path.join(top, "answers")
        # The sequential dialog of step 2 is cancelled.
        with open(answers, "w") as f:
            f.write("Cancel\n")

        # 1. The job of the command line.
        s = Session(["sic_zn.pcr"], job, home, answers)
        sessions.append(s)
        pane = s.pane()
        # The menu as the bar holds it: "Mode" opens on its two items only.
        # The items of each drop-down follow its title, in the first telling
        # of the bar.
        bar = re.findall(r'^menu: (\d+) "([^"]*)" (.*)$', s.text(), re.M)
        bar = bar[:next((k for k in range(1, len(bar)) if bar[k][0] == bar[0][0]), len(bar))]
        drops, title = {}, None
        for item, text, where in bar:
            if where == "in drop-down":
                drops.setdefault(title, []).append((item, text))
            else:
                title = text if item == "0" else None
        if drops != {"Mode": [("40005", "Sequential"), ("40006", "Normal")],
                     "Pattern": [("40009", "Next"), ("40010", "Previous")]}:
            fail("the drop-downs hold %r" % drops)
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

        # The directory memory is written when the job is taken, not only at
        # Exit: a program killed now leaves it whole.
        with open(os.path.join(home, ".dalverin_dir")) as f:
            memory = f.read()
        if memory != job + "/\nsic_zn\n":
            fail("directory memory during the run holds %r" % memory)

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
        # A right click while the left button drags a band: the full plot,
        # in its own colours, and no band left.
        xdotool("mousemove", x1, y1, "mousedown", 1)
        for k in range(1, 4):
            xdotool("mousemove", x1 + (x2 - x1) * k // 3, y1 + (y2 - y1) * k // 3)
        xdotool("click", 3)
        time.sleep(0.3)
        xdotool("mousemove", x1 + (x2 - x1) // 2, y1 + (y2 - y1) // 2)
        xdotool("mouseup", 1)
        time.sleep(0.3)
        after_right = settled_pane(pane)
        n, box = differing(after_right, full)
        if n:
            pane_pixels(screenshot(png=True), pane).save(os.path.join(top, "right_click.png"))
            fail("a right click during a drag left %d pixels changed in %r" % (n, box))
        xdotool("mousemove", cx, cy, "click", 1)
        time.sleep(0.3)
        clicked = settled_pane(pane)
        n, box = differing(clicked, full)
        if box and (box[0] < pw // 2 - 2 or box[1] < ph // 2 - 2 or box[2] > pw // 2 + 3 or box[3] > ph // 2 + 3):
            fail("a click without a drag changed %d pixels in %r" % (n, box))

        print("zoom checked at %.2f s" % (time.time() - t0))

        # Sequential mode, Load, and Cancel in its dialog keep the job: back
        # in Normal mode, Run runs it again.
        mode_item(s, 1, 40005)
        s.menu(40001)
        s.wait_for(r'^dialog: "Dalverin Sequential Options" Cancel', 20)
        s.wait_for(r"^pane: +=> Sequential run of Dalverin cancelled", 20)
        mode_item(s, 2, 40006)
        s.menu(40003)
        s.wait_for(r"^pane: +=> END", 90, count=2)
        text = s.text()
        if "Load a PCR file first" in text:
            fail("Run after a cancelled sequential dialog asked for a PCR file")
        if len(re.findall(r"^pane: +=> Control file \*\.pcr: sic_zn$", text, re.M)) < 2:
            fail("the second run was not the job sic_zn")
        if not re.search(r"^pane: +=> Reading intensity file of pattern +1 +sic_zn\.dat$",
                         text[text.find("Sequential run of Dalverin cancelled"):], re.M):
            fail("the second run did not read sic_zn.dat")

        print("sequential cancel checked at %.2f s" % (time.time() - t0))

        # 3. Exit and the directory memory.
        if s.exit() != 0:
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
        # A finish request left from before: removed when the run starts.
        with open(os.path.join(job2, "dalverin.tmp"), "w") as f:
            f.write("DALVERIN FINISH REQUIRED\n")
        with open(answers, "w") as f:
            f.write("OK\n" + os.path.join(job2, "x.new") + "\n")
        s2 = Session([], top, home2, answers)
        sessions.append(s2)
        s2.pane()
        s2.wait_for(r'^menu: 40001 "Load"', 20)
        # "Run" before any "Load": a box, and the window stays.
        s2.menu(40003)
        s2.wait_for(r'^box: "Information Message" information \[OK\] Load a PCR file first', 20)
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
        # The request left from before is removed with a line and ends
        # nothing; the menu still serves.
        text = s2.text()
        if not re.search(r"^pane: +=> Request file dalverin\.tmp left from an earlier run removed$", text, re.M):
            fail("no line on the removed request file")
        if os.path.exists(os.path.join(job2, "dalverin.tmp")):
            fail("the request file left from before is still there")
        if "Termination forced by user" in text or "CYCLE:       2" not in text:
            fail("the request file left from before ended the cycles")
        if not os.path.exists(os.path.join(job2, "x.prf")):
            fail("no final output")
        if s2.exit() != 0:
            fail("Exit after Load ended with status %d" % s2.proc.returncode)

        print("load checked at %.2f s" % (time.time() - t0))

        # 5. Clicks during a slow job, a finish request written during it,
        # and zooms after it.
        home3 = os.path.join(top, "home3")
        job3 = os.path.join(top, "job3")
        os.makedirs(home3)
        os.makedirs(job3)
        # Cycles enough that the job cannot end before the request, in a
        # build of any speed: it is held while the user acts.
        slow_job(job3, "slow", 300, -4)
        open(answers, "w").close()
        s3 = Session(["slow.pcr"], job3, home3, answers)
        sessions.append(s3)
        pane = s3.pane()
        px, py, pw, ph = pane
        cx, cy = px + pw // 2, py + ph // 2

        def clicks_and_finish():
            s3.menu(40003)
            s3.menu(40001)
            xdotool("mousemove", px + pw // 3, py + ph // 3, "mousedown", 1)
            xdotool("mousemove", px + pw // 2, py + ph // 2)
            xdotool("mouseup", 1)
            with open(os.path.join(job3, "dalverin.tmp"), "w") as f:
                f.write("DALVERIN FINISH REQUIRED\n")

        hold_after_first_cycle(s3, clicks_and_finish)
        s3.wait_for(r"^pane: +=> END", 120)
        time.sleep(1.5)
        text = s3.text()
        if len(re.findall(r"^pane: +=> END", text, re.M)) != 1 or \
                len(re.findall(r"^pane: +=> START", text, re.M)) != 1:
            fail("a click on Run during the job ran it again:\n" + text[-3000:])
        if re.search(r"^file: ", text, re.M):
            fail("a click on Load during the job opened the file dialog")
        forced = re.findall(r"Termination forced by user at cycle +(\d+)$", text, re.M)
        if not forced:
            fail("the finish request written during the run did not end the cycles")
        # The line gives the cycle at which the run ended.
        last_cycle = re.findall(r"CYCLE: +(\d+)$", text, re.M)[-1]
        if forced[0] != last_cycle or int(last_cycle) >= 300:
            fail("termination forced at cycle %s, the run ended at cycle %s" % (forced[0], last_cycle))
        check_finished_output(job3, "slow", "finish request")
        os.remove(os.path.join(job3, "dalverin.tmp"))
        # No rubber band follows the pointer.
        before = settled_pane(pane)
        for k in range(5):
            xdotool("mousemove", px + pw // 4 + k * pw // 10, py + ph // 4 + k * ph // 10)
        after = settled_pane(pane)
        n, _ = differing(before, after)
        if n:
            fail("the pointer moved a rubber band after the job: %d pixels differ" % n)

        def band_x(two_theta):
            return px + int(round((0.15 + 0.7 * (two_theta - 20.0) / 80.0) * pw))

        frame = (px + int(0.15 * pw), py + int(0.15 * ph), px + int(0.85 * pw), py + int(0.85 * ph))
        # SiC 111 lies near 35.6 degrees.
        for name, xa, xb in (("1-degree band", band_x(35.1), band_x(36.1)),
                             ("3-pixel band", band_x(35.6) - 1, band_x(35.6) + 2)):
            xdotool("mousemove", cx, cy, "click", 3)
            full = settled_pane(pane)
            xdotool("mousemove", xa, frame[1] + 1, "mousedown", 1)
            xdotool("mousemove", (xa + xb) // 2, (frame[1] + frame[3]) // 2)
            xdotool("mousemove", xb, frame[3] - 1)
            xdotool("mouseup", 1)
            zoomed = settled_pane(pane, full)
            # Around a peak neither the calculated nor the difference curve
            # runs flat along one row over most of the band; points far
            # outside it that wrap into the frame do.
            img = screenshot()
            for colour in ((0, 0, 0), (0, 0, 255)):
                run = longest_row_run(img, frame, colour)
                if run > 0.75 * (frame[2] - frame[0] - 16):
                    fail("%s: a flat line of %d pixels in colour %r" % (name, run, colour))
        s3.exit()

        print("slow job checked at %.2f s" % (time.time() - t0))

        # 6. The close box during a slow job with Ls2 4.
        home4 = os.path.join(top, "home4")
        job4 = os.path.join(top, "job4")
        os.makedirs(home4)
        os.makedirs(job4)
        old_pcr = slow_job(job4, "slow", 30, 4)
        s4 = Session(["slow.pcr"], job4, home4, answers)
        sessions.append(s4)
        s4.pane()
        s4.wait_for(r"CYCLE:       1$", 60)
        close_box("Dalverin Program")
        try:
            s4.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            fail("the close box did not end the program")
        text = s4.text()
        closed_at = text.find("Window closing: the cycles end after this one")
        if closed_at < 0:
            fail("no line on the close box during the job")
        cycles = len(re.findall(r"CYCLE: +\d+$", text[closed_at:], re.M))
        if cycles > 2 or " Termination forced by user at cycle" not in text:
            fail("the cycles went on for %d more after the close box" % cycles)
        check_finished_output(job4, "slow", "close box")
        with open(os.path.join(job4, "slow.pcr")) as f:
            new_pcr = f.read()
        # A complete PCR file ends with the plot range, as the old one does.
        last_line = new_pcr.rstrip().split("\n")[-1].split()
        if new_pcr != old_pcr and (not new_pcr.startswith("COMM ") or last_line != ["20.000", "100.000", "1"]):
            fail("the PCR file is neither the old one nor a complete new one:\n" + new_pcr[-500:])
        s4.err.close()

        # 7. A job of the command line that stops (codes above the count of
        # refined parameters): the window stays, and Exit then ends the
        # program with a failure, for the script that started it.
        job5 = os.path.join(top, "job5")
        os.makedirs(job5)
        lines = open(os.path.join(EXAMPLE, "sic_zn.pcr")).read().split("\n")
        for i, line in enumerate(lines):
            if "!Number of refined parameters" in line:
                lines[i] = "      2    !Number of refined parameters"
        with open(os.path.join(job5, "sic_zn.pcr"), "w") as f:
            f.write("\n".join(lines))
        shutil.copy(os.path.join(EXAMPLE, "sic_zn.dat"), job5)
        with open(answers, "w") as f:
            f.write("OK\n")
        s5 = Session(["sic_zn.pcr"], job5, home, answers)
        sessions.append(s5)
        s5.pane()
        # The box says why, not only that the program stopped.
        s5.wait_for(r'^box: "Stop/Warning Box" stop \[OK\] Error during treating the content of the PCR file: '
                    r'\| Number of refined parameters given in the PCR file: +2 \| '
                    r'but the codes refer to parameters up to number +: +12 \| Program interrupted -> OK$', 60)
        s5.wait_for(r'^menu: 40004 "Exit"', 20)
        if s5.exit() == 0:
            fail("Exit after a stopped job ended with status 0")

        print("stopped job checked at %.2f s" % (time.time() - t0))

        # 8. A job whose data file is missing: the file chosen in the data
        # dialog is gone before the job reads it: why the job stopped is in
        # the box, the text pane and the listing.
        job6 = os.path.join(top, "job6")
        os.makedirs(job6)
        with open(os.path.join(job6, "nodata.pcr"), "w") as f:
            f.write(example_pcr("nodata"))
        with open(answers, "w") as f:
            f.write("%s\nOK\n" % os.path.join(job6, "gone.dat"))
        s6 = Session(["nodata.pcr"], job6, home, answers)
        sessions.append(s6)
        s6.pane()
        box = s6.wait_for(r'^box: "Stop/Warning Box" stop \[OK\] (.*) -> OK$', 60)[0].strip()
        s6.wait_for(r'^menu: 40004 "Exit"', 20)
        text = s6.text()
        reading = text.find("Reading intensity file of pattern")
        if reading < 0 or not re.search(r"^pane: .*" + re.escape(box) + "$", text[reading:], re.M):
            fail("the text pane does not say why the job stopped (%r):\n%s" % (box, text[-2000:]))
        s6.exit()
        with open(os.path.join(job6, "nodata.out")) as f:
            if box not in f.read():
                fail("the listing does not say why the job stopped (%r)" % box)

        print("job without data checked at %.2f s" % (time.time() - t0))

        # 9. A sequential series whose second file is bad: the series ends
        # there with a line naming the file, the plot of the first file
        # stays, and the text pane's scroll bar shows its end.
        job7 = os.path.join(top, "job7")
        os.makedirs(job7)
        with open(os.path.join(job7, "ser.pcr"), "w") as f:
            f.write(example_pcr("ser", ls2=4, ncy=2))
        shutil.copy(os.path.join(EXAMPLE, "sic_zn.dat"), os.path.join(job7, "ser1.dat"))
        with open(os.path.join(job7, "ser2.dat"), "w") as f:
            f.write("not a pattern\n")
        with open(answers, "w") as f:
            f.write("OK\n")
        s7 = Session(["seq", "ser", "ser", "1", "2"], job7, home, answers)
        sessions.append(s7)
        pane = s7.pane()
        s7.wait_for(r'^box: "Stop/Warning Box"', 90)
        ended = s7.wait_for(r"^pane: +=> Sequential run ended at file (\S+): (\d+) files processed", 20)
        if ended[0] != ("ser2.dat", "1"):
            fail("the series ended with %r" % (ended,))
        with open(os.path.join(job7, "ser.log")) as f:
            if "Sequential run ended at file ser2.dat" not in f.read():
                fail("the log does not say where the series ended")
        s7.wait_for(r'^menu: 40004 "Exit"', 20)
        time.sleep(1.0)
        img = screenshot(png=True)
        px, py, pw, ph = pane
        frame = img.crop((int(px + 0.15 * pw) + 2, int(py + 0.15 * ph) + 2,
                          int(px + 0.85 * pw) - 1, int(py + 0.85 * ph) - 1))
        counts = {c: n for n, c in frame.getcolors(maxcolors=1 << 24)}
        if counts.get((255, 0, 0), 0) < 10:
            fail("the plot of the last good file was cleared")
        if not scroll_thumb_at_end(img, px + pw, py - ph + 1, py):
            fail("the text pane's scroll bar does not show its end")
        s7.exit()

        print("stopped series checked at %.2f s" % (time.time() - t0))

        # 10. The close box pressed while a box or a file dialog is up (no
        # scripted answers: real modal windows) ends the program once the
        # box or the dialog is closed.
        for case in ("stop box", "file dialog"):
            home8 = os.path.join(top, "home8")
            shutil.rmtree(home8, ignore_errors=True)
            os.makedirs(home8)
            env = dict(os.environ, HOME=home8)
            env.pop("DALVERIN", None)
            env.pop("DALVERIN_WIN_ANSWERS", None)
            if case == "stop box":
                args, title = ["sic_zn.pcr"], "Stop/Warning Box"
            else:
                args, title = [], "Select input PCR file"
            said = os.path.join(home8, "stderr.txt")
            with open(said, "w") as err:
                proc = subprocess.Popen([PROGRAM] + args, cwd=job5, env=env, stdout=subprocess.DEVNULL,
                                        stderr=err)
            try:
                wait_window("Dalverin Program", 90, proc, said)
                if case == "file dialog":
                    time.sleep(1.0)
                    # Load sits first on the bar.
                    g = geometry(window_ids("Dalverin Program")[0])
                    xdotool("mousemove", g["X"] + 20, g["Y"] + 12, "click", 1)
                dialog = wait_window(title, 90, proc, said)
                time.sleep(0.5)
                if case == "stop box":
                    # Behind the box the text pane shows its last line.
                    img = screenshot(png=True)
                    g = geometry(window_ids("Dalverin Program")[0])
                    text_top = g["Y"] + 25
                    text_bottom = text_top + (g["HEIGHT"] - 25) // 2
                    if not scroll_thumb_at_end(img, g["X"] + g["WIDTH"], text_top, text_bottom):
                        fail("the text pane behind the stop box does not show its end")
                close_box("Dalverin Program")
                time.sleep(1.0)
                if proc.poll() is not None:
                    fail("%s: the program ended while its modal window was up" % case)
                if not window_ids(title):
                    fail("%s: the close box closed the modal window" % case)
                close_box(title)
                try:
                    proc.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    fail("%s: the close box pressed while it was up was lost" % case)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()

        print("close box behind modal windows checked at %.2f s" % (time.time() - t0))
    finally:
        for s in sessions:
            s.kill()
        shutil.rmtree(top, ignore_errors=True)
    print("windowed program checks passed in %.2f s" % (time.time() - t0))


if __name__ == "__main__":
    main()
