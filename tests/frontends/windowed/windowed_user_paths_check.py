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
6. After a run: a zoom onto a thin band of intensities leaves the
   difference curve below the observed band; the window made small
   (300x200, 120x80) and large again gives the panes their share again,
   and the plot pane keeps some rows at 300x200; an editor started by
   "Edit PCR" that ends is reaped while the window waits.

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

from windowed_program_check import (EXAMPLE, Session, close_box, example_job_in, example_pcr, fail,
                                    hold_after_first_cycle, settled_pane, slow_job, window_ids, xdotool)


def read(path):
    with open(path, errors="replace") as f:
        return f.read()


def wait_end(session, timeout):
    """The program's status once it ends by itself within timeout."""
    try:
        return session.proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        fail("the program did not end within %d s:\n%s" % (timeout, session.text()[-2000:]))


def exit_program(session):
    """Exit picked once the menu serves again (it is greyed until the job
    has fully ended, a moment after its last line); the status."""
    for attempt in range(6):
        session.menu(40004)
        try:
            session.proc.wait(timeout=5)
            break
        except subprocess.TimeoutExpired:
            pass
    return session.finish()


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
        exit_program(s)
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
        exit_program(s)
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
        exit_program(s)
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

        # A zoom onto a thin band of intensities over the whole range.
        full = settled_pane(pane)
        xa, xb = px + int(0.151 * pw), px + int(0.849 * pw)
        ya, yb = py + int(0.40 * ph), py + int(0.40 * ph) + 4
        xdotool("mousemove", xa, ya, "mousedown", 1)
        xdotool("mousemove", (xa + xb) // 2, (ya + yb) // 2)
        xdotool("mousemove", xb, yb)
        xdotool("mouseup", 1)
        zoomed = settled_pane(pane, full)
        # The data units run from Y_Min - 3 m to Y_Max + m with m = 0.08
        # (Y_Max - Y_Min): Y_Min lies 0.24 / 1.32 of the frame up from its
        # foot, and the difference curve keeps below it.
        top_row, foot = int(0.15 * ph), int(0.85 * ph)
        y_min_row = foot - (foot - top_row) * 0.24 / 1.32
        blue = [(x, y) for y in range(top_row + 2, int(y_min_row) - 2) for x in range(int(0.15 * pw) + 2,
                                                                                        int(0.85 * pw) - 1)
                if zoomed.getpixel((x, y)) == (0, 0, 255)]
        if blue:
            fail("after the zoom the difference curve crosses the observed band at %d pixels, e.g. %r"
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
        exit_program(s)
    finally:
        s.kill()
    print("zoom band, split and editor checked")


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
                 "after_a_run": lambda: after_a_run(top, home, answers)}
        for name in sys.argv[3:] or list(paths):
            paths[name]()
    finally:
        shutil.rmtree(top, ignore_errors=True)
    print("windowed user paths checked in %.2f s" % (time.time() - t0))


if __name__ == "__main__":
    main()
