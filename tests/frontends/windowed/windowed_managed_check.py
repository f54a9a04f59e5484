"""Runs dalverin-win on a virtual display of its own under a window manager
(openbox), as a user runs it, HOME and the jobs in a temporary folder, on
small jobs (the example job cut to 34..46 degrees, 600 points):

1. Sequential mode from its dialog, started in one folder, on a series in
   another named by its PCR file with the extension: a data code without
   files gives one box naming the file looked for and the series' folder
   (no "Command line:" line); the next dialog, given only the data code,
   keeps the other fields and runs the series beside its PCR file (its log
   there, no ".pcr.pcr" and no ".pcr.log").
2. Cancel in the "Select data file" dialog, at start-up and after Load,
   runs nothing: no box, no listing, a line in the text pane.
3. The frame at the end of a run is laid out from the curves as drawn:
   for the profile-matching example from its start values, and for the
   example with the Zn scale tripled (the calculated curve above the
   observed one), the rows of the observed top, the calculated top and the
   difference curve are those the ".prf" gives by the layout rule (the
   difference a quarter of the margin below the ticks, the foot a quarter
   below it, the top a margin above the higher curve), at the end and
   after a right click alike.
4. A job of 101 cycles (relaxed shifts, so it cannot converge): the title
   of the last cycle drawn reads "Cycle: 101"; the window's title names the
   job and its folder.
5. A job of two patterns whose PCR file plots pattern 2: the title names
   pattern 2 and its data file; Pattern > Next shows pattern 1 (another
   picture, its title), Pattern > Next again pattern 2 (the first picture); the
   PCR file written back still plots pattern 2.  The window made 300x200
   keeps its least size, and the text pane its last line in view.

Every wait has a time limit; the program is killed if it is still there.

Arguments: the program dalverin-win, the folder of the example job, and
optionally the names of the paths to take (all when none is given).
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from windowed_program_check import (EXAMPLE, Session, differing, fail, geometry, mode_item, screenshot,
                                    scroll_thumb_at_end, settled_pane, window_ids, xdotool)

RED, BLACK, BLUE = (255, 0, 0), (0, 0, 0), (0, 0, 255)


def read(path):
    with open(path, errors="replace") as f:
        return f.read()


def start_window_manager(top):
    """openbox on the display, once it says it has started."""
    if shutil.which("openbox") is None:
        fail("no window manager: openbox is not installed (tools/install-deps.sh installs it)")
    ready = os.path.join(top, "wm_ready")
    wm = subprocess.Popen(["openbox", "--startup", "touch " + ready], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    end = time.time() + 30
    while not os.path.exists(ready):
        if wm.poll() is not None or time.time() > end:
            fail("the window manager did not start")
        time.sleep(0.1)
    return wm


def cut_job(folder, name, ncy=1, relax="1.00", zn_scale=None, data_name=None):
    """The example job cut to one cycle (or ncy) over 34 to 46 degrees
    (600 points), its PCR file and its data file (data_name, else the job's
    name) in folder; relax: the relaxation factors of the shifts."""
    os.makedirs(folder, exist_ok=True)
    pcr = read(os.path.join(EXAMPLE, "sic_zn.pcr"))
    for a, b in ((" 30  0.10  1.00  1.00  1.00  1.00     20.0000   0.020000   100.0000",
                  " %d  0.10  %s  %s  %s  %s     34.0000   0.020000    45.9800" % ((ncy,) + (relax,) * 4)),
                 ("   20.000    100.000     1", "   34.000     45.980     1"),
                 ("  0.00000   0.00000   4.00000", "  0.00000   0.00000   0.10000")):
        if a not in pcr:
            fail("the example's PCR file has no %r" % a)
        pcr = pcr.replace(a, b)
    if zn_scale is not None:
        pcr = pcr.replace("  0.00800   0.80000", "  %.5f   0.80000" % zn_scale)
    with open(os.path.join(folder, name + ".pcr"), "w") as f:
        f.write(pcr.replace("sic_zn", name))
    write_cut_data(os.path.join(folder, (data_name or name) + ".dat"), 34.0)


def write_cut_data(path, start, points=600):
    lines = read(os.path.join(EXAMPLE, "sic_zn.dat")).split("\n")
    counts = [v for line in lines[2:] for v in line.split()]
    first = round((start - 20.0) / 0.02)
    with open(path, "w") as f:
        f.write("! part\n  %.4f  0.0200  %.4f\n" % (start, start + 0.02 * (points - 1)))
        for i in range(0, points, 10):
            f.write(" ".join(counts[first + i:first + i + 10]) + "\n")


def ended(session):
    """The last cycle shown when the job has ended (its END line), else None."""
    text = session.text()
    if not re.search(r"^pane: +=> END", text, re.M):
        return None
    cycles = re.findall(r"CYCLE: +(\d+)$", text, re.M)
    return int(cycles[-1]) if cycles else 0


def menu_after(session, pattern, timeout, what):
    """Waits until the menu serves again (the program tells the bar's
    rectangles then) after the last line matching pattern."""
    end = time.time() + timeout
    while True:
        text = session.text()
        marks = [m.end() for m in re.finditer(pattern, text, re.M)]
        if marks and re.search(r'^menu: 40004 "Exit"', text[marks[-1]:], re.M):
            return
        if session.proc.poll() is not None:
            fail("the program ended early (status %s):\n%s" % (session.proc.returncode, text[-2000:]))
        if time.time() > end:
            fail("%s not within %d s:\n%s" % (what, timeout, text[-2000:]))
        time.sleep(0.1)


def wait_end(session, timeout):
    """The job's end, and the menu serving again after it."""
    menu_after(session, r"^pane: +=> END.*$", timeout, "the end of the job and the menu after it")


def pick(session, item, pattern, timeout=10):
    """Clicks the bar's item until a line matching pattern follows (a click
    on a loaded machine may come while the bar is still greyed)."""
    before = len(re.findall(pattern, session.text(), re.M))
    for attempt in range(5):
        session.menu(item)
        end = time.time() + timeout
        while time.time() < end:
            if len(re.findall(pattern, session.text(), re.M)) > before:
                return
            time.sleep(0.1)
    fail("the menu item %d gave no %r:\n%s" % (item, pattern, session.text()[-1500:]))


def sequential_elsewhere(top, home, answers):
    first = os.path.join(top, "first")
    series = os.path.join(top, "series place")
    os.makedirs(first)
    cut_job(series, "al_series", data_name="al_1")
    shutil.copy(os.path.join(series, "al_1.dat"), os.path.join(series, "al_2.dat"))
    pcr = os.path.join(series, "al_series.pcr")
    with open(answers, "w") as f:
        f.write('OK "1007=%s" 1009=zz_ 1014=1 1015=2\nOK\nOK 1009=al_\n' % pcr)
    s = Session([], first, home, answers)
    try:
        s.pane()
        s.wait_for(r'^menu: 40001 "Load"', 90)
        mode_item(s, 1, 40005)
        pick(s, 40001, r'^dialog: "Dalverin Sequential Options"')
        boxes = s.wait_for(r"^box: .*$", 60)
        want = ("Abnormal end... Illegal format of data files' names!: zz_0 | No data file zz_1.dat (nor with "
                "leading zeros) in the folder " + series + " ->")
        if want not in boxes[0]:
            fail("a series without its files gave the box\n  %s\nnot one naming zz_1.dat and %s"
                 % (boxes[0], series))
        menu_after(s, r"^box: .*$", 60, "the menu after the box")
        pick(s, 40001, r'^dialog: "Dalverin Sequential Options"')
        s.wait_for(r"^pane:  => Normal end\.\.\.Details in al_series\.log file$", 120)
        text = s.text()
        done = re.findall(r"^pane: +## Dalverin processing (\S+) *: Chi2", text, re.M)
        if done != ["al_1.dat", "al_2.dat"]:
            fail("the second dialog (data code only) processed %r:\n%s" % (done, text[-2000:]))
        if re.search(r"^pane: +Command line: *$", text, re.M):
            fail("a dialog run writes an empty \"Command line:\" line")
        if not os.path.exists(os.path.join(series, "al_series.log")) or os.path.exists(pcr + ".log"):
            fail("the log is not al_series.log beside the PCR file: %r" % sorted(os.listdir(series)))
        if ".pcr.pcr" in text or os.listdir(first):
            fail("the series was looked for in the folder the program started in:\n" + text[-1500:])
        s.exit()
    finally:
        s.kill()
    print("sequential series in another folder checked")


def data_cancel(top, home, answers):
    job = os.path.join(top, "nodata")
    cut_job(job, "job")
    os.remove(os.path.join(job, "job.dat"))
    with open(answers, "w") as f:
        f.write("CANCEL\n%s\nCANCEL\n" % os.path.join(job, "job.pcr"))
    s = Session(["job.pcr"], job, home, answers)
    try:
        s.pane()
        s.wait_for(r"^pane: +=> No data file chosen: the job job is not run$", 60)
        s.wait_for(r'^menu: 40001 "Load"', 90)
        pick(s, 40001, r'^file: "Select input PCR file"')
        s.wait_for(r"^pane: +=> No data file chosen: the job job is not run$", 60, count=2)
        time.sleep(0.5)
        text = s.text()
        files = re.findall(r'^file: "([^"]*)"', text, re.M)
        if files != ["Select data file", "Select input PCR file", "Select data file"]:
            fail("the dialogs were %r" % files)
        if re.search(r"^box: ", text, re.M) or os.path.exists(os.path.join(job, "job.out")):
            fail("Cancel in \"Select data file\" ran the job:\n" + text[-1500:])
        s.exit()
    finally:
        s.kill()
    print("Cancel of the data file checked")


def prf_points(path):
    rows = [line.rstrip("\n").split("\t") for line in open(path)]
    head = next(k for k, r in enumerate(rows) if r[0].strip().startswith("2Theta"))
    return [(float(r[0]), float(r[1]), float(r[2])) for r in rows[head + 1:] if len(r) >= 5 and r[1].strip()]


def colour_rows(img, colour, box):
    x1, y1, x2, y2 = box
    px = img.load()
    rows = [y for y in range(y1, y2) for x in range(x1, x2) if px[x, y] == colour]
    return (min(rows), max(rows)) if rows else (None, None)


def layout_rows(points, phases, pane_h):
    """The pane rows of the observed top, the calculated top and the
    difference curve's top and foot by the layout rule, from the .prf."""
    yo = [p[1] for p in points]
    yc = [p[2] for p in points]
    d = [o - c for o, c in zip(yo, yc)]
    y_min, y_max = max(0.0, min(yo)), max(yo)
    m = 0.08 * (y_max - y_min)
    h = m / max(phases + 1, 4)
    zero = y_min - (phases + 2) * h - 0.25 * m - max(max(d), 0.0)
    low = zero + min(min(d), 0.0) - 0.25 * m
    high = max(y_max, max(yc)) + m
    fy1, fy2 = 0.15 * pane_h, 0.85 * pane_h

    def row(v):
        return fy2 - (v - low) / (high - low) * (fy2 - fy1)

    return {"observed top": row(y_max), "calculated top": row(max(yc)), "difference top": row(zero + max(d)),
            "difference foot": row(zero + min(d))}


def measured_rows(img, pane):
    px, py, pw, ph = pane
    # The frame's lines and the tick marks of its axes left out.
    inside = (round(0.15 * pw) + 7, round(0.15 * ph) + 2, round(0.85 * pw) - 1, round(0.85 * ph) - 1)
    red = colour_rows(img, RED, inside)
    black = colour_rows(img, BLACK, inside)
    blue = colour_rows(img, BLUE, inside)
    return {"observed top": red[0], "calculated top": black[0], "difference top": blue[0],
            "difference foot": blue[1]}


def layout_at_end(top, home, answers):
    jobs = []
    cor = os.path.join(top, "corundum")
    os.makedirs(cor)
    for f in ("corundum.pcr", "corundum.dat"):
        shutil.copy(os.path.join(os.path.dirname(EXAMPLE), "corundum-profile", f), cor)
    jobs.append((cor, "corundum", 1))
    zn = os.path.join(top, "zn")
    # The Zn scale tripled, its shifts relaxed: the calculated curve stays
    # far above the Zn peaks.
    cut_job(zn, "zn", relax="0.01", zn_scale=0.024)
    jobs.append((zn, "zn", 2))
    open(answers, "w").close()
    problems = []
    for folder, name, phases in jobs:
        s = Session([name + ".pcr"], folder, home, answers)
        try:
            s.pane()
            wait_end(s, 120)
            # Where the window is now: the manager may have moved it after
            # it was placed (the program tells the pane again then).
            pane = s.pane()
            px, py, pw, ph = pane
            end = settled_pane(pane)
            want = layout_rows(prf_points(os.path.join(folder, name + ".prf")), phases, ph)

            def compare(when, img):
                got = measured_rows(img, pane)
                for k, v in want.items():
                    if got[k] is None or abs(got[k] - v) > 3:
                        problems.append("%s %s: the %s at row %s, by the layout of its curves %.1f"
                                        % (name, when, k, got[k], v))

            compare("at the end", end)
            # The right click draws the whole pattern again (told by its
            # title); the same layout may give the same picture.
            count = len(re.findall(r"^plot title: ", s.text(), re.M))
            xdotool("mousemove", px + pw // 2, py + ph // 2, "click", 3)
            if problems:
                fail("the frame at the end of a run:\n  " + "\n  ".join(problems))
            s.wait_for(r"^plot title: ", 90, count=count + 1)
            compare("after a right click", settled_pane(pane))
            s.exit()
        finally:
            s.kill()
    if problems:
        fail("the frame at the end of a run:\n  " + "\n  ".join(problems))
    print("frame at the end of a run checked")


def many_cycles(top, home, answers):
    job = os.path.join(top, "cycles")
    # Shifts relaxed to 1 %: the job is still far from converging at its
    # last cycle.
    cut_job(job, "job", ncy=101, relax="0.01")
    open(answers, "w").close()
    s = Session(["job.pcr"], job, home, answers)
    try:
        s.pane()
        wait_end(s, 240)
        if ended(s) != 101:
            fail("the job ended at cycle %s, not at its last, 101" % ended(s))
        titles = re.findall(r"^plot title: (.*)$", s.text(), re.M)
        if not titles or not titles[-1].startswith("Cycle: 101 "):
            fail("the title of the last cycle drawn is %r" % (titles[-1:],))
        # The window's title names the job and its folder.
        if not re.search(r"^title: Dalverin Program - job\.pcr in %s$" % re.escape(job), s.text(), re.M):
            fail("the window's title does not name job.pcr in %s: %r"
                 % (job, re.findall(r"^title: .*$", s.text(), re.M)))
        s.exit()
    finally:
        s.kill()
    print("cycle number of three digits checked")


def two_pattern_pcr(first, second):
    """Two patterns of the cubic phase alone, pattern 2 over 40 to 52
    degrees, plotted."""
    s = ["SiC on two patterns", "NPATT    2    1    1", "W_PAT  1.0  1.0", "!Nph Dum Ias Nre Cry Opt Aut",
         "   1   0   0   0   0   0   0", "!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int"]
    s += ["   0   5   0   0   0   0   0   0   0   0   0   0   0   0"] * 2
    s += ["!File names of data(patterns) files", first, second, "!Mat Pcr NLI Rpa Sym Sho", "   0   1   0   0   0   0",
          "!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana"]
    s += ["   0   0   0   0   0   0   3   0   0   0   0"] * 2
    s += ["! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR"]
    s += [" 1.54051 1.54051 0.0 60.0 8.0 0.0 0.0 30.0 0.0 0.0"] * 2
    s += ["!NCY  Eps  R_at  R_an  R_pr  R_gl", "  2 0.1 1.0 1.0 1.0 1.0", "!   Thmin       Step       Thmax    PSD    Sent0",
          "  34.0 0.02 45.98 0.0 0.0", "  40.0 0.02 51.98 0.0 0.0", "!", "      2    !Number of refined parameters"]
    for p in range(2):
        s += ["!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE",
              "  0.0 0.0 0.0 0.0 0.0 0.0 1.54051 0.0 0", "!   Background coefficients/codes",
              "  30.0 0.0 0.0 0.0 0.0 0.0", "  0.0 0.0 0.0 0.0 0.0 0.0"]
    s += ["!" + "-" * 79, "SiC 3C", "!", "!Nat Dis Ang Jbt Isy Str Furth       ATZ    Nvk More",
          "   2   0   0   0   0   0   0       0.000    0   0", "!Contributions (0/1) of this phase to the patterns",
          " 1 1"]
    for p in (1, 2):
        s += ["!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  %d" % p, "   0   5   0   0   0",
              "!     Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  %d" % p,
              "  0.000  0.000  1.000  1.000  0.000  0.000  0.000"]
    s += ["F -4 3 m                 <--Space group symbol",
          "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes",
          "Si     SI      0.00000  0.00000  0.00000  0.50000  0.04167   0   0   0    0",
          "                  0.00     0.00     0.00     0.00      0.00",
          "C      C       0.25000  0.25000  0.25000  0.50000  0.04167   0   0   0    0",
          "                  0.00     0.00     0.00     0.00      0.00"]
    for p in (1, 2):
        s += ["!-------> Profile Parameters for Pattern #  %d" % p,
              "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model",
              "  0.1 0.5 0.0 0.0 0.0 0.0 0", "  %d1.0 0.0 0.0 0.0 0.0 0.0" % p,
              "!       U         V          W           X          Y        GauSiz   LorSiz Size-Model",
              "  0.0 0.0 0.1 0.0 0.0 0.0 0.0 0", "  0.0 0.0 0.0 0.0 0.0 0.0 0.0",
              "!     a          b         c        alpha      beta       gamma      #Cell Info",
              "  4.36 4.36 4.36 90.0 90.0 90.0", "  0.0 0.0 0.0 0.0 0.0 0.0",
              "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4",
              "  0.0 0.0 0.0 0.0 0.0 0.0", "  0.0 0.0 0.0 0.0 0.0 0.0"]
    s += ["!  2Th1/TOF1    2Th2/TOF2  Pattern to plot", "   40.0  51.98  2"]
    return "\n".join(s) + "\n"


def two_patterns(top, home, answers):
    job = os.path.join(top, "two")
    os.makedirs(job)
    write_cut_data(os.path.join(job, "pa.dat"), 34.0)
    write_cut_data(os.path.join(job, "pb.dat"), 40.0)
    with open(os.path.join(job, "two.pcr"), "w") as f:
        f.write(two_pattern_pcr("pa.dat", "pb.dat"))
    open(answers, "w").close()
    s = Session(["two.pcr"], job, home, answers)
    try:
        s.pane()
        wait_end(s, 120)
        pane = s.pane()
        titles = re.findall(r"^plot title: (.*)$", s.text(), re.M)
        if not titles or not re.match(r"Pattern 2 of 2 +Cycle: \d+ .*pb\.dat$", titles[-1]):
            fail("the job's pattern to plot, 2, is not the one shown: titles %r" % titles[-3:])
        second = settled_pane(pane)
        shown = [second]
        for k, (pattern, data) in enumerate(((1, "pa.dat"), (2, "pb.dat"))):
            # Pattern > Next from its drop-down (Page Down goes to whichever
            # pane has the keyboard, which a loaded machine makes uncertain).
            count = len(re.findall(r"^plot title: ", s.text(), re.M))
            mode_item(s, 1, 40009, bar="Pattern")
            s.wait_for(r"^plot title: ", 90, count=count + 1)
            title = re.findall(r"^plot title: (.*)$", s.text(), re.M)[-1]
            if not re.match(r"Pattern %d of 2 +Cycle: \d+ .*%s$" % (pattern, re.escape(data)), title):
                fail("Pattern > Next showed %r, not pattern %d" % (title, pattern))
            shown.append(settled_pane(pane, shown[-1]))
        if not differing(shown[0], shown[1])[0]:
            fail("pattern 1 is drawn as pattern 2 was")
        if differing(shown[0], shown[2])[0] > 50:
            fail("pattern 2 shown again differs from its first picture at %d pixels" % differing(shown[0], shown[2])[0])

        # Made small, the window keeps its least size, and the text pane
        # its last line in view.
        xid = window_ids("Dalverin Program")[0]
        count = len(re.findall(r"^plot pane size: ", s.text(), re.M))
        xdotool("windowsize", xid, 300, 200)
        s.wait_for(r"^plot pane size: ", 90, count=count + 1)
        settled_pane(pane)
        g = geometry(xid)
        if g["WIDTH"] < 560 or g["HEIGHT"] < 420:
            fail("the window was made %dx%d, below its least size" % (g["WIDTH"], g["HEIGHT"]))
        plot_h = int(re.findall(r"^plot pane size: (\d+) (\d+)$", s.text(), re.M)[-1][1])
        if not scroll_thumb_at_end(screenshot(), g["X"] + g["WIDTH"], g["Y"] + 25, g["Y"] + g["HEIGHT"] - plot_h):
            fail("made smaller, the text pane does not show its last line")
        s.exit()
        lines = read(os.path.join(job, "two.pcr")).split("\n")
        at = next(k for k, line in enumerate(lines) if "Pattern to plot" in line)
        if lines[at + 1].split()[-1] != "2":
            fail("the PCR file written back plots %r" % lines[at + 1])
    finally:
        s.kill()
    print("patterns of a job of two checked")


def main():
    t0 = time.time()
    top = tempfile.mkdtemp(prefix="dalverin_win_managed_")
    wm = None
    try:
        home = os.path.join(top, "home")
        os.makedirs(home)
        answers = os.path.join(top, "answers")
        wm = start_window_manager(top)
        paths = {"sequential_elsewhere": lambda: sequential_elsewhere(top, home, answers),
                 "data_cancel": lambda: data_cancel(top, home, answers),
                 "layout_at_end": lambda: layout_at_end(top, home, answers),
                 "many_cycles": lambda: many_cycles(top, home, answers),
                 "two_patterns": lambda: two_patterns(top, home, answers)}
        for name in sys.argv[3:] or list(paths):
            paths[name]()
    finally:
        if wm is not None and wm.poll() is None:
            wm.send_signal(signal.SIGTERM)
            wm.wait(timeout=10)
        shutil.rmtree(top, ignore_errors=True)
    print("windowed program under a window manager checked in %.2f s" % (time.time() - t0))


if __name__ == "__main__":
    main()
