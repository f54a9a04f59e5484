"""Runs dalverin-win on a virtual display of its own, HOME and the jobs in a
temporary folder, along the paths a new user takes:

1. A sequential series whose last number lies far beyond its files
   (scan1..3.dat, last 2000000000): after the third file the text pane
   shows the file looked for, the log holds the three files' lines while
   the program runs, and the close box ends the series and the program.
2. A data file picked in another folder: the job runs in its own folder,
   reads the data file by its whole path, and the directory memory keeps
   the job's folder.
3. A remembered folder that no longer exists: the program starts in the
   working folder, the file dialog opens there, and the memory is not
   written with the lost folder.
4. A stop request in the request file ends the program (status not 0),
   and the summary says why, as the listing does.
5. A file that is not a job: one box (the stop), no data-file dialog, and
   the reader's reason in the listing.
6. After a run: a zoom onto a thin band of intensities high above the
   difference curve shows no part of it; the window made small (300x200,
   120x80) and large again gives the panes their share again, and the plot
   pane keeps some rows at 300x200; an editor started by "Edit PCR" that
   ends is reaped while the window waits.
7. The plot of the example job (two phases): the difference curve is drawn
   whole, on the scale of the observed curve (the heights of both are
   measured on the screen and compared with the counts of the data file
   and Yobs - Ycal of the ".prf"; the worst misfit, +177 counts on Zn 101,
   stands where it lies), also after a zoom onto the lower part of the
   frame; the ticks of the two phases have colours of their own; a legend
   beside the frame shows the marks of the curves and of both phases; the
   4001 observed points are drawn as dots no taller than the counts they
   span, not as discs that hide the calculated curve.
8. A zoom made during a slow job is drawn at once and kept through the
   following cycles; a right click during the job shows the whole pattern
   again; clicks on the greyed "Exit" and "Load" open nothing and the
   cycles go on after them, with no click elsewhere; "Finish" on the menu
   then ends the cycles with the final output,
   and the window stays and serves the menu.
9. "Edit PCR" without tamix on PATH starts the editor that VISUAL, else
   EDITOR, names, with the job's PCR file as an argument of its own and
   the variable's words as they stand (no shell runs them), and the text
   pane says which editor was started.

Every wait has a time limit; the program is killed if it is still there.

Arguments: the program dalverin-win, the folder of the example job, and
optionally the names of the paths to take (all when none is given).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from windowed_program_check import (EXAMPLE, Session, check_finished_output, close_box, differing, example_job_in,
                                    example_pcr, fail, hold_after_first_cycle, pane_pixels, screenshot,
                                    settled_pane, slow_job, window_ids, xdotool)


def read(path):
    with open(path, errors="replace") as f:
        return f.read()


def wait_end(session, timeout):
    """The program's status once it ends by itself within timeout."""
    try:
        return session.proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        fail("the program did not end within %d s:\n%s" % (timeout, session.text()[-2000:]))


def drag(xa, ya, xb, yb):
    """A drag with the left button from (xa, ya) to (xb, yb), screen pixels."""
    xdotool("mousemove", xa, ya, "mousedown", 1)
    xdotool("mousemove", (xa + xb) // 2, (ya + yb) // 2)
    xdotool("mousemove", xb, yb)
    xdotool("mouseup", 1)


def far_series(top, home, answers):
    job = os.path.join(top, "series")
    os.makedirs(job)
    with open(os.path.join(job, "ser.pcr"), "w") as f:
        f.write(example_pcr("ser", ncy=2))
    for n in (1, 2, 3):
        shutil.copy(os.path.join(EXAMPLE, "sic_zn.dat"), os.path.join(job, "scan%d.dat" % n))
    open(answers, "w").close()
    s = Session(["seq", "ser", "scan", "1", "2000000000"], job, home, answers)
    try:
        s.pane()
        s.wait_for(r"^pane: +## Dalverin processing scan3\.dat", 180)
        # The number looked for goes on, shown in the pane.
        numbers = [int(n) for n in s.wait_for(r"^pane: +=> Looking for scan(\d+)\.dat$", 30, count=2)]
        if numbers[-1] <= 3 or numbers[-1] <= numbers[0]:
            fail("the file looked for does not move on: %r" % numbers[:5])
        # The log is on disc after each file, while the program runs.
        log = read(os.path.join(job, "ser.log"))
        if log.count("-" * 80 + "\n") != 3 or "scan3.dat" not in log:
            fail("the log does not hold the three files' lines while the series runs:\n" + log[-1500:])
        close_box("Dalverin Program")
        wait_end(s, 30)
        log = read(os.path.join(job, "ser.log"))
        if not re.search(r"^ => Sequential run ended by the close box at scan\d+\.dat: 3 files processed$", log,
                         re.M):
            fail("the log does not say that the close box ended the series:\n" + log[-800:])
    finally:
        s.kill()
        s.err.close()
    print("far series checked")


def data_elsewhere(top, answers):
    home = os.path.join(top, "home_data")
    jobs = os.path.join(top, "my jobs")
    data = os.path.join(top, "data")
    for d in (home, jobs, data):
        os.makedirs(d)
    with open(os.path.join(jobs, "job.pcr"), "w") as f:
        f.write(example_pcr("job", ncy=2))
    meas = os.path.join(data, "meas.dat")
    shutil.copy(os.path.join(EXAMPLE, "sic_zn.dat"), meas)
    with open(answers, "w") as f:
        f.write('"%s"\n' % meas)
    s = Session(["job"], jobs, home, answers)
    try:
        s.pane()
        s.wait_for(r"^pane: +=> END", 120)
        text = s.text()
        if not re.search(r"^pane: +=> Reading intensity file of pattern +1 +%s$" % re.escape(meas), text, re.M):
            fail("the job did not read the data file chosen in another folder:\n" + text[-2000:])
        if "Error opening file" in text or not os.path.exists(os.path.join(jobs, "job.sum")):
            fail("the job did not run in its own folder:\n" + text[-2000:])
        s.exit()
        memory = read(os.path.join(home, ".dalverin_dir"))
        if memory != jobs + "/\njob\n":
            fail("the directory memory holds %r" % memory)
    finally:
        s.kill()
    print("data file in another folder checked")


def lost_folder(top, answers):
    home = os.path.join(top, "home_lost")
    work = os.path.join(top, "work")
    os.makedirs(home)
    os.makedirs(work)
    lost = os.path.join(top, "gone")
    with open(os.path.join(home, ".dalverin_dir"), "w") as f:
        f.write(lost + "\nold\n")
    with open(answers, "w") as f:
        f.write("CANCEL\n")
    s = Session([], work, home, answers)
    try:
        s.pane()
        s.wait_for(r'^menu: 40001 "Load"', 20)
        s.menu(40001)
        start = s.wait_for(r"^file start: (.*)$", 20)[0]
        if start.rstrip("/") != work:
            fail("the file dialog opened on %r, not the working folder %r" % (start, work))
        s.exit()
        memory = read(os.path.join(home, ".dalverin_dir"))
        if lost in memory:
            fail("the lost folder was written back: %r" % memory)
    finally:
        s.kill()
    print("lost remembered folder checked")


def stop_request(top, home, answers):
    job = os.path.join(top, "stop")
    os.makedirs(job)
    slow_job(job, "slow", 300, -4)
    with open(answers, "w") as f:
        f.write("OK\n")
    s = Session(["slow.pcr"], job, home, answers)
    try:
        s.pane()

        def request():
            with open(os.path.join(job, "dalverin.tmp"), "w") as f:
                f.write("DALVERIN STOP REQUIRED\n")

        hold_after_first_cycle(s, request)
        if wait_end(s, 90) == 0:
            fail("a stop request ended the program with status 0")
        if not re.search(r'^box: "Stop/Warning Box" stop \[OK\] DALVERIN INTERRUPTED', s.text(), re.M):
            fail("no stop box for the stop request")
        for ext in (".out", ".sum"):
            if "DALVERIN INTERRUPTED" not in read(os.path.join(job, "slow" + ext)):
                fail("slow%s does not say why the run ended" % ext)
    finally:
        s.kill()
        s.err.close()
    print("stop request checked")


def not_a_job(top, home, answers):
    job = os.path.join(top, "notajob")
    os.makedirs(job)
    with open(os.path.join(job, "notajob.pcr"), "w") as f:
        f.write("a title and nothing more\n")
    with open(answers, "w") as f:
        f.write("OK\n")
    s = Session(["notajob"], job, home, answers)
    try:
        s.pane()
        s.wait_for(r'^box: "Stop/Warning Box"', 60)
        s.wait_for(r'^menu: 40004 "Exit"', 20)
        time.sleep(0.5)
        text = s.text()
        boxes = re.findall(r"^(box|file): .*$", text, re.M)
        if boxes != ["box"]:
            fail("a file that is no job gave %r, not one stop box:\n%s" % (boxes, text[-2000:]))
        listing = read(os.path.join(job, "notajob.out"))
        if "end of file after the title" not in listing:
            fail("the listing does not give the reason:\n" + listing[-800:])
        s.exit()
    finally:
        s.kill()
    print("file that is no job checked")


def after_a_run(top, home, answers):
    job = os.path.join(top, "run")
    tools = os.path.join(top, "tools")
    example_job_in(job)
    os.makedirs(tools)
    # The PCR editor: one that ends at once.
    editor = os.path.join(tools, "tamix")
    with open(editor, "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(editor, 0o755)
    open(answers, "w").close()
    os.environ["PATH"] = tools + os.pathsep + os.environ["PATH"]
    s = Session(["sic_zn.pcr"], job, home, answers)
    try:
        pane = s.pane()
        px, py, pw, ph = pane
        s.wait_for(r"^pane: +=> END", 120)
        time.sleep(0.5)

        # A zoom onto a thin band of intensities over the whole range, in
        # the upper half of the frame: the difference curve keeps its place
        # far below it.
        full = settled_pane(pane)
        xa, xb = px + int(0.151 * pw), px + int(0.849 * pw)
        ya, yb = py + int(0.40 * ph), py + int(0.40 * ph) + 4
        drag(xa, ya, xb, yb)
        zoomed = settled_pane(pane, full)
        top_row, foot = int(0.15 * ph), int(0.85 * ph)
        blue = colour_pixels(zoomed, BLUE, (int(0.15 * pw) + 2, top_row + 2, int(0.85 * pw) - 1, foot - 1))
        if blue:
            fail("after the zoom the difference curve shows in the observed band at %d pixels, e.g. %r"
                 % (len(blue), blue[:3]))
        xdotool("mousemove", px + pw // 2, py + ph // 2, "click", 3)
        settled_pane(pane, zoomed)

        # The split keeps its share through a small window.
        xid = window_ids("Dalverin Program")[0]
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", xid], capture_output=True, text=True,
                             timeout=20).stdout
        g = {k: int(v) for k, v in (l.split("=") for l in out.split()) if k in ("WIDTH", "HEIGHT")}
        seen = []
        for w, h in ((300, 200), (120, 80), (g["WIDTH"], g["HEIGHT"])):
            count = len(re.findall(r"^plot pane size: ", s.text(), re.M))
            xdotool("windowsize", xid, w, h)
            s.wait_for(r"^plot pane size: ", 20, count=count + 1)
            time.sleep(0.5)
            seen.append(tuple(map(int, re.findall(r"^plot pane size: (\d+) (\d+)$", s.text(), re.M)[-1])))
        if seen[0][1] < 40:
            fail("at 300x200 the plot pane has %d rows" % seen[0][1])
        if abs(seen[-1][0] - pw) > 1 or abs(seen[-1][1] - ph) > 2:
            fail("made small and large again the plot pane is %r, not %r" % (seen[-1], (pw, ph)))

        # An editor that ends is reaped while the window waits.
        s.menu(40007)
        time.sleep(2.5)
        stats = subprocess.run(["ps", "-o", "stat=", "--ppid", str(s.proc.pid)], capture_output=True, text=True,
                               timeout=20).stdout.split()
        if any(st.startswith("Z") for st in stats):
            fail("the ended editor is left a zombie: %r" % stats)
        s.exit()
    finally:
        s.kill()
    print("zoom band, split and editor checked")


RED, BLACK, BLUE = (255, 0, 0), (0, 0, 0), (0, 0, 255)
GREEN, MAGENTA = (0, 128, 0), (192, 0, 192)


def colour_pixels(img, colour, box):
    """The (x, y) of the pixels of the colour in the box x1, y1, x2, y2
    (the ends left out) of the image."""
    x1, y1, x2, y2 = box
    pixels = img.load()
    return [(x, y) for y in range(y1, y2) for x in range(x1, x2) if pixels[x, y] == colour]


def prf_points(folder, name):
    """2Theta, Yobs and Ycal of the ".prf" (tab-separated)."""
    rows = [line.rstrip("\n").split("\t") for line in open(os.path.join(folder, name + ".prf"))]
    head = next(k for k, r in enumerate(rows) if r[0].strip().startswith("2Theta"))
    points = [r for r in rows[head + 1:] if len(r) >= 5 and r[1].strip()]
    return [(float(r[0]), float(r[1]), float(r[2])) for r in points]


def data_counts(path):
    """The counts of a data file of the example's layout, with their
    angles (start and step on the second line)."""
    lines = open(path).read().split("\n")
    start, step = (float(v) for v in lines[1].split()[:2])
    counts = [float(v) for line in lines[2:] for v in line.split()]
    return [(start + k * step, c) for k, c in enumerate(counts)]


def rows_of(pixels):
    ys = [y for _, y in pixels]
    return (min(ys), max(ys)) if ys else (None, None)


def plot_of_example(top, home, answers):
    job = os.path.join(top, "plot")
    example_job_in(job)
    open(answers, "w").close()
    s = Session(["sic_zn.pcr"], job, home, answers)
    try:
        pane = s.pane()
        px, py, pw, ph = pane
        s.wait_for(r"^pane: +=> END", 120)
        s.wait_for(r'^menu: 40004 "Exit"', 20)
        img = settled_pane(pane)
        # Each finding is said; the path fails after all are looked at.
        problems = []
        # The frame's interior in pane pixels; the whole pattern runs from
        # 20 to 100 degrees over it.
        fx1, fy1, fx2, fy2 = round(0.15 * pw), round(0.15 * ph), round(0.85 * pw), round(0.85 * ph)
        inside = (fx1 + 1, fy1 + 1, fx2, fy2)

        def column(two_theta):
            return round(pw * (0.15 + 0.7 * (two_theta - 20.0) / 80.0))

        counts = data_counts(os.path.join(EXAMPLE, "sic_zn.dat"))
        low, high = min(c for _, c in counts), max(c for _, c in counts)
        red_top, red_foot = rows_of(colour_pixels(img, RED, inside))
        if red_top is None or red_foot <= red_top:
            fail("no observed points in the frame")
        # Pixels per count, from the observed points' own height.
        scale = (red_foot - red_top) / (high - low)
        points = prf_points(job, "sic_zn")
        diff = [(x, yo - yc) for x, yo, yc in points]
        worst = max(diff, key=lambda d: d[1])
        if not (43.0 < worst[0] < 43.4 and 160 < worst[1] < 200):
            fail("the .prf does not hold the misfit of Zn 101: %r" % (worst,))
        blue = colour_pixels(img, BLUE, inside)
        blue_top, blue_foot = rows_of(blue)
        if blue_top is None:
            fail("no difference curve in the frame")
        span = max(d for _, d in diff) - min(d for _, d in diff)
        drawn = blue_foot - blue_top
        if abs(drawn - span * scale) > 3 + 0.03 * span * scale:
            problems.append("the difference curve is %d pixels high, its %.1f counts are %.1f pixels on the scale "
                            "of the observed points" % (drawn, span, span * scale))
        peak_columns = [x for x, y in blue if y == blue_top]
        if min(abs(x - column(worst[0])) for x in peak_columns) > 3:
            problems.append("the top of the difference curve lies at columns %r, Zn 101 at %d"
                 % (peak_columns, column(worst[0])))
        if blue_top <= red_foot:
            problems.append("the difference curve (from row %d) runs into the observed points (to row %d)"
                 % (blue_top, red_foot))

        # The ticks of the two phases in colours of their own, and the
        # legend beside the frame with the marks of all five.
        for name, colour in (("SiC", GREEN), ("Zn", MAGENTA)):
            if len(colour_pixels(img, colour, inside)) < 10:
                problems.append("no ticks of %s in %r" % (name, colour))
        legend = (fx2 + 2, fy1, pw, fy2)
        for name, colour in (("observed", RED), ("calculated", BLACK), ("difference", BLUE),
                             ("SiC ticks", GREEN), ("Zn ticks", MAGENTA)):
            if len(colour_pixels(img, colour, legend)) < 3:
                problems.append("the legend has no mark of the %s in %r" % (name, colour))

        # Dense points: in each column, the observed points reach no
        # further than the counts of the points that the column holds.
        pixels = img.load()
        by_column = {}
        for x, c in counts:
            by_column.setdefault(column(x), []).append(c)
        excess = []
        for col in range(fx1 + 3, fx2 - 2):
            cs = by_column.get(col)
            if not cs:
                continue
            reds = sum(1 for y in range(fy1 + 1, fy2) if pixels[col, y] == RED)
            excess.append(reds - ((max(cs) - min(cs)) * scale + 1))
        excess.sort()
        if excess[len(excess) // 2] > 1.5:
            problems.append("the observed points stand %.1f pixels taller than their counts in half the columns"
                 % excess[len(excess) // 2])

        # A zoom onto the lower part of the frame around Zn 101 keeps the
        # difference curve on the scale of the axis: its rows follow the
        # band's mapping of the rows before.
        ra, rb = round(0.55 * ph), fy2 - 1
        ca, cb = column(41.0), column(45.0)
        drag(px + ca, py + ra, px + cb, py + rb)
        zoomed = settled_pane(pane, img)
        stretch = (fy2 - fy1) / (rb - ra)
        band = [d for x, d in diff if 41.0 + 0.05 <= x <= 45.0 - 0.05]
        z_top, z_foot = rows_of(colour_pixels(zoomed, BLUE, inside))
        want = (max(band) - min(band)) * scale * stretch
        if z_top is None:
            problems.append("no difference curve in the zoomed band")
        elif abs((z_foot - z_top) - want) > 4 + 0.04 * want:
            problems.append("after the zoom the difference curve is %d pixels high, on the axis's scale %.1f"
                            % (z_foot - z_top, want))
        elif abs(z_top - (fy1 + (blue_top - ra) * stretch)) > 5:
            problems.append("after the zoom the top of the difference curve is at row %d, on the axis at %.1f"
                            % (z_top, fy1 + (blue_top - ra) * stretch))
        if problems:
            fail("the plot of the example job:\n  " + "\n  ".join(problems))
        s.exit()
    finally:
        s.kill()
    print("difference curve, ticks, legend and dense points checked")


def zoom_and_finish_during_run(top, home, answers):
    job = os.path.join(top, "live")
    os.makedirs(job)
    # The cycles go on until Finish: every shift is applied at a thousandth
    # of its size (the relaxation factors), so the job is still far from
    # converging after its 5000 cycles, more than an optimised build runs
    # while the test zooms.
    lines = slow_job(job, "slow", 5000, 4).split("\n")
    k = next(i for i, line in enumerate(lines) if line.startswith("!NCY")) + 1
    v = lines[k].split()
    v[2:6] = ["0.001"] * 4
    lines[k] = "  " + "  ".join(v)
    with open(os.path.join(job, "slow.pcr"), "w") as f:
        f.write("\n".join(lines))
    open(answers, "w").close()
    s = Session(["slow.pcr"], job, home, answers)
    try:
        pane = s.pane()
        px, py, pw, ph = pane
        fx1, fy1, fx2, fy2 = round(0.15 * pw), round(0.15 * ph), round(0.85 * pw), round(0.85 * ph)
        # The numbers of the abscissa axis below the frame tell the range.
        strip = (fx1 - 12, fy2 + 3, fx2 + 12, min(ph, fy2 + 24))

        def numbers():
            return pane_pixels(screenshot(), pane).crop(strip)

        def still_running(what):
            """Fails at once, with the last cycle, when the job has ended."""
            text = s.text()
            if s.proc.poll() is not None or re.search(r"^pane: +=> END", text, re.M):
                cycles = re.findall(r"CYCLE: +(\d+)$", text, re.M)
                fail("the job ended at cycle %s while waiting for %s:\n%s"
                     % (cycles[-1] if cycles else "0", what, text[-1500:]))

        end = time.time() + 120
        while not colour_pixels(pane_pixels(screenshot(), pane), RED, (fx1 + 1, fy1 + 1, fx2, fy2)):
            still_running("the first plot")
            if time.time() > end:
                fail("the job drew no plot within 120 s")
            time.sleep(0.2)
        whole = numbers()

        problems = []

        def wait_numbers(changed, timeout, what):
            end = time.time() + timeout
            while time.time() < end:
                if (differing(numbers(), whole)[0] > 0) == changed:
                    return True
                still_running(what)
                time.sleep(0.2)
            problems.append("%s: not seen within %d s" % (what, timeout))
            return False

        xa, xb = px + fx1 + (fx2 - fx1) // 4, px + fx1 + (fx2 - fx1) // 2
        drag(xa, py + fy1 + 2, xb, py + fy2 - 2)
        if wait_numbers(True, 30, "the zoom during the job"):
            # Two cycles later the band still holds.
            seen = len(re.findall(r"CYCLE: +\d+$", s.text(), re.M))
            end = time.time() + 120
            while len(re.findall(r"CYCLE: +\d+$", s.text(), re.M)) < seen + 2:
                still_running("two more cycles after the zoom")
                if time.time() > end:
                    fail("no two more cycles after the zoom within 120 s")
                time.sleep(0.1)
            time.sleep(0.5)
            if not differing(numbers(), whole)[0]:
                problems.append("the zoom made during the job was lost by the following cycles")
            xdotool("mousemove", px + pw // 2, py + ph // 2, "click", 3)
            wait_numbers(False, 60, "the whole pattern after a right click during the job")

        # A click on a greyed item of the bar (Exit, Load) opens nothing, and
        # the cycles go on with no click elsewhere after it.
        seen = len(re.findall(r"CYCLE: +\d+$", s.text(), re.M))
        s.menu(40004)
        s.menu(40001)
        end = time.time() + 120
        while len(re.findall(r"CYCLE: +\d+$", s.text(), re.M)) < seen + 2:
            still_running("two more cycles after the clicks on the greyed Exit and Load")
            if time.time() > end:
                fail("the cycles stopped after a click on the greyed Exit and Load:\n" + s.text()[-1500:])
            time.sleep(0.2)
        if re.search(r"^(pick: 4000[14]|file start: .*)$", s.text(), re.M):
            fail("a click on the greyed Exit or Load during the job was taken")

        # Finish from the menu: the cycles end with the final output, the
        # window stays.
        if not re.search(r'^menu: 40008 "Finish"', s.text(), re.M):
            fail("\n  ".join(["during a run:"] + problems + ["no Finish on the menu"]))
        s.menu(40008)
        s.wait_for(r"^pane: +=> END", 120)
        text = s.text()
        forced = re.findall(r"Termination forced by user at cycle +(\d+)$", text, re.M)
        if not forced or int(forced[0]) >= 300:
            fail("Finish did not end the cycles:\n" + text[-2000:])
        check_finished_output(job, "slow", "Finish on the menu")
        if problems:
            fail("\n  ".join(["during a run:"] + problems))
        time.sleep(1.0)
        if s.proc.poll() is not None:
            fail("Finish ended the program (status %s)" % s.proc.returncode)
        if s.exit() != 0:
            fail("Exit after Finish ended with status %d" % s.proc.returncode)
    finally:
        s.kill()
    print("zoom and finish during a run checked")


def editor_fallback(top, answers):
    tools = os.path.join(top, "editors")
    os.makedirs(tools)
    said = os.path.join(tools, "said")
    editor = os.path.join(tools, "my editor")
    with open(editor, "w") as f:
        f.write('#!/bin/sh\nfor a in "$@"; do echo "$a"; done > "%s.part"\npwd >> "%s.part"\n'
                'mv "%s.part" "%s"\n' % (said, said, said, said))
    os.chmod(editor, 0o755)
    os.symlink(editor, os.path.join(tools, "ed1"))
    path = os.pathsep.join(d for d in os.environ["PATH"].split(os.pathsep)
                           if not os.path.exists(os.path.join(d, "tamix")))
    hostile = "$(touch pwned) ; touch pwned2 `touch pwned3`"
    cases = [  # VISUAL, EDITOR, the editor said, its arguments before the file
        ({"VISUAL": tools + "/ed1 -f " + hostile, "EDITOR": "/bin/false"}, "VISUAL", ["-f"] + hostile.split()),
        ({"EDITOR": tools + "/ed1"}, "EDITOR", []),
        ({"VISUAL": tools + "/no-such-editor", "EDITOR": " %s/ed1\t--wait " % tools}, "EDITOR", ["--wait"]),
    ]
    for k, (variables, used, words) in enumerate(cases):
        home = os.path.join(top, "home_editor%d" % k)
        job = os.path.join(top, "edit%d" % k)
        os.makedirs(home)
        example_job_in(job)
        open(answers, "w").close()
        saved = dict(os.environ)
        for v in ("VISUAL", "EDITOR"):
            os.environ.pop(v, None)
        os.environ.update(variables, PATH=path)
        try:
            s = Session(["sic_zn.pcr"], job, home, answers)
        finally:
            os.environ.clear()
            os.environ.update(saved)
        try:
            s.pane()
            s.wait_for(r"^pane: +=> END", 120)
            s.wait_for(r'^menu: 40004 "Exit"', 20)
            if os.path.exists(said):
                os.remove(said)
            for attempt in range(5):
                s.menu(40007)
                end = time.time() + 10
                while time.time() < end and not os.path.exists(said):
                    time.sleep(0.1)
                if os.path.exists(said):
                    break
                # A click that came while the menu was still greyed can leave
                # the bar's drop-down state open: close it before the next.
                xdotool("key", "Escape")
                px, py, pw, ph = s.pane()
                xdotool("mousemove", px + pw // 2, py + ph // 2)
                time.sleep(0.5)
            if not os.path.exists(said):
                fail("%s: no editor was started:\n%s" % (used, s.text()[-1500:]))
            got = read(said).split("\n")[:-1]
            if got != words + ["sic_zn.pcr", job]:
                fail("%s: the editor got %r, not %r" % (used, got, words + ["sic_zn.pcr", job]))
            s.wait_for(r"^pane: +=> tamix cannot be started: sic_zn\.pcr is edited with %s.*\(%s\)$"
                       % (re.escape(tools + "/ed1"), used), 20)
            for d in (job, tools, home):
                for name in ("pwned", "pwned2", "pwned3"):
                    if os.path.exists(os.path.join(d, name)):
                        fail("%s: a shell ran the words of the variable (%s made)" % (used, name))
            s.exit()
        finally:
            s.kill()
    print("editor from VISUAL or EDITOR checked")


def main():
    t0 = time.time()
    top = tempfile.mkdtemp(prefix="dalverin_win_paths_")
    try:
        home = os.path.join(top, "home")
        os.makedirs(home)
        answers = os.path.join(top, "answers")
        paths = {"far_series": lambda: far_series(top, home, answers),
                 "data_elsewhere": lambda: data_elsewhere(top, answers),
                 "lost_folder": lambda: lost_folder(top, answers),
                 "stop_request": lambda: stop_request(top, home, answers),
                 "not_a_job": lambda: not_a_job(top, home, answers),
                 "after_a_run": lambda: after_a_run(top, home, answers),
                 "plot_of_example": lambda: plot_of_example(top, home, answers),
                 "zoom_and_finish_during_run": lambda: zoom_and_finish_during_run(top, home, answers),
                 "editor_fallback": lambda: editor_fallback(top, answers)}
        for name in sys.argv[3:] or list(paths):
            paths[name]()
    finally:
        shutil.rmtree(top, ignore_errors=True)
    print("windowed user paths checked in %.2f s" % (time.time() - t0))


if __name__ == "__main__":
    main()
