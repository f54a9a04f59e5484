"""CPU time of the windowed program against the console program on one job
with the live plot on: the example job on 50001 points (its counts
interpolated to a step of 0.0016 degrees), 100 cycles (Eps 0, so that all
run), Ls2 4.

Each program runs the job from fresh files in a folder of its own; the CPU
time (user + system) of the process comes from the kernel's account of the
child.  The windowed program runs on the display of DISPLAY (run the
script under tests/support/virtual_display.py) with scripted answers; it is
ended once its text pane shows the end of the job.  Prints both times and
their ratio, and fails when the ratio exceeds the limit (1.5).

Arguments: the programs dalverin and dalverin-win, the folder of the
example job, and optionally the number of runs of each (the least time of
each is taken; default 3).
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CONSOLE, WINDOW, EXAMPLE = sys.argv[1], sys.argv[2], sys.argv[3]
RUNS = int(sys.argv[4]) if len(sys.argv) > 4 else 3
POINTS = 50001
STEP = 0.0016
CYCLES = 100
LIMIT = 1.5


def make_job(folder):
    lines = open(os.path.join(EXAMPLE, "sic_zn.dat")).read().split("\n")
    counts = [float(v) for line in lines[2:] for v in line.split()]
    fine = []
    for k in range(POINTS):
        t = k * STEP / 0.02
        i = min(int(t), len(counts) - 2)
        fine.append(counts[i] + (counts[i + 1] - counts[i]) * (t - i))
    with open(os.path.join(folder, "bench.dat"), "w") as f:
        f.write("! %d points\n  20.0000  %.4f  100.0000\n" % (POINTS, STEP))
        for i in range(0, POINTS, 10):
            f.write("".join("%8d" % round(v) for v in fine[i:i + 10]) + "\n")
    pcr = open(os.path.join(EXAMPLE, "sic_zn.pcr")).read().split("\n")
    for i, line in enumerate(pcr):
        if line.startswith("!Ipr Ppl Ioc Mat Pcr Ls1 Ls2"):
            v = pcr[i + 1].split()
            v[4] = "0"  # the PCR file stays as it is
            v[6] = "4"  # the plot after every cycle
            pcr[i + 1] = "  " + "   ".join(v)
        if line.startswith("!NCY"):
            v = pcr[i + 1].split()
            v[0] = str(CYCLES)
            v[1] = "0.00"  # no shift is small enough: every cycle runs
            v[7] = "%.6f" % STEP
            pcr[i + 1] = "  " + "  ".join(v)
    with open(os.path.join(folder, "bench.pcr"), "w") as f:
        f.write("\n".join(pcr).replace("sic_zn", "bench"))


def cpu_seconds(usage):
    return usage.ru_utime + usage.ru_stime


def console_run(folder, home):
    env = dict(os.environ, HOME=home)
    proc = subprocess.Popen([CONSOLE, "bench"], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = status
    return cpu_seconds(usage)


def window_run(folder, home):
    answers = os.path.join(home, "answers")
    open(answers, "w").close()
    said = os.path.join(home, "stderr.txt")
    env = dict(os.environ, HOME=home, DALVERIN_WIN_ANSWERS=answers)
    env.pop("DALVERIN", None)
    with open(said, "w") as err:
        proc = subprocess.Popen([WINDOW, "bench"], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err)
    end = time.time() + 600
    while time.time() < end:
        if re.search(r"^pane: +=> END", open(said).read(), re.M):
            break
        if proc.poll() is not None:
            sys.exit("window_cpu_bench: the windowed program ended early:\n" + open(said).read()[-2000:])
        time.sleep(0.05)
    else:
        proc.kill()
        sys.exit("window_cpu_bench: the windowed run did not end")
    proc.send_signal(signal.SIGTERM)
    _, _, usage = os.wait4(proc.pid, 0)
    proc.returncode = 0
    cycles = len(re.findall(r"CYCLE: +\d+$", open(said).read(), re.M))
    return cpu_seconds(usage), cycles


def main():
    top = tempfile.mkdtemp(prefix="window_cpu_bench_")
    try:
        job = os.path.join(top, "job")
        os.makedirs(job)
        make_job(job)
        console, window, cycles = [], [], 0
        for run in range(RUNS):
            for kind in ("console", "window"):
                folder = os.path.join(top, "%s%d" % (kind, run))
                home = os.path.join(top, "home_%s%d" % (kind, run))
                shutil.copytree(job, folder)
                os.makedirs(home)
                if kind == "console":
                    console.append(console_run(folder, home))
                else:
                    seconds, cycles = window_run(folder, home)
                    window.append(seconds)
        c, w = min(console), min(window)
        print("job: %d points, %d cycles run" % (POINTS, cycles))
        print("console CPU: %.2f s   (runs: %s)" % (c, ", ".join("%.2f" % t for t in console)))
        print("window  CPU: %.2f s   (runs: %s)" % (w, ", ".join("%.2f" % t for t in window)))
        print("ratio: %.2f (limit %.1f)" % (w / c, LIMIT))
        return 0 if w / c <= LIMIT else 1
    finally:
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
