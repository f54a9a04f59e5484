#!/usr/bin/python3
"""Time of a time-of-flight refinement cycle against its calculation, for
two builds taken in turn on one core (the exponentials of the Gaussian
terms of the time-of-flight shapes, plat::vexp).

- job: the TOF bank of bench/thread_speed.py (the nickel example on 60001
  points), run by the console program on one thread: a cycle's wall time is
  the difference of the fastest runs with 1 and 6 cycles over the
  difference of the cycles they printed;
- walk: profile_bench's "one" pattern of 60000 points, profile 9, with the
  Lorentzian part ("tof") and without it ("tof-gauss"): the walk with the
  derivatives of 10 parameters, the calculation alone, and their ratio
  (processor time of the thread, median of 3 and 7 repetitions).

The rounds alternate the builds; the fastest figure of each is kept.  The
machine's load average is printed before and after.

    /usr/bin/python3 bench/tof_exponentials.py OLD_BUILD NEW_BUILD [rounds] [core]
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)


def tof_job(folder):
    # The job of thread_speed.py, without running that script's main.
    src = open(os.path.join(HERE, "thread_speed.py")).read()
    src = src.replace("\nmain()\n", "\n")
    space = {"__file__": os.path.join(HERE, "thread_speed.py"), "__name__": "tof_bench"}
    exec(compile(src, "thread_speed.py", "exec"), space)
    job, pattern = space["tof_job"](folder, "")
    return job, pattern, space["set_cycles"]


def run_job(build, folder, job, core):
    env = dict(os.environ, DALVERIN_THREADS="1", DALVERIN=build)
    t0 = time.perf_counter()
    p = subprocess.run(["taskset", "-c", core, os.path.join(build, "dalverin"), job], cwd=folder, input="",
                       capture_output=True, text=True, env=env)
    t = time.perf_counter() - t0
    if p.returncode != 0:
        sys.exit("%s failed: %s" % (build, p.stdout[-500:]))
    return t, len(re.findall(r"CYCLE:", p.stdout))


def walk(build, kind, core):
    p = subprocess.run(["taskset", "-c", core, os.path.join(build, "bench", "profile_bench"), "one", kind, "9",
                        "60000", "10", "3" if kind == "tof" else "7"], capture_output=True, text=True, check=True)
    walk_s = float(re.search(r"walk_seconds (\S+)", p.stdout).group(1))
    calc_s = float(re.search(r"calc_seconds (\S+)", p.stdout).group(1))
    return walk_s, calc_s


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    builds = [os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    core = sys.argv[4] if len(sys.argv) > 4 else "0"
    print("load average before:", open("/proc/loadavg").read().split()[0])
    work = tempfile.mkdtemp(prefix="dalverin_tof_exp_bench_")
    try:
        job, pattern, set_cycles = tof_job(work)
        pcr = os.path.join(work, job + ".pcr")
        original = open(pcr).read()
        best = {}
        counts = {}
        for _ in range(rounds):
            for b in builds:
                for cycles in (1, 6):
                    set_cycles(pcr, cycles, pattern, original)
                    w, c = run_job(b, work, job, core)
                    key = (b, "run", cycles)
                    best[key] = min(best.get(key, math.inf), w)
                    counts[cycles] = c
                for kind in ("tof", "tof-gauss"):
                    ws, cs = walk(b, kind, core)
                    for what, v in (("walk", ws), ("calc", cs)):
                        key = (b, kind + " " + what)
                        best[key] = min(best.get(key, math.inf), v)
        if counts[6] <= counts[1]:
            sys.exit("the runs printed %d and %d cycles" % (counts[1], counts[6]))
        for b in builds:
            best[(b, "cycle")] = (best[(b, "run", 6)] - best[(b, "run", 1)]) / (counts[6] - counts[1])
        for b, name in zip(builds, ("old", "new")):
            print("%s (%s)" % (name, b))
            print("  TOF bank job, one thread: %.3f s per cycle" % best[(b, "cycle")])
            for kind in ("tof", "tof-gauss"):
                ws, cs = best[(b, kind + " walk")], best[(b, kind + " calc")]
                print("  %-9s walk %.3f s  calculation %.3f s  ratio %.2f" % (kind, ws, cs, ws / cs))
        o, n = builds
        print("new/old: cycle %.3f" % (best[(n, "cycle")] / best[(o, "cycle")]) + "".join(
            "  %s walk %.3f calc %.3f" % (k, best[(n, k + " walk")] / best[(o, k + " walk")],
                                         best[(n, k + " calc")] / best[(o, k + " calc")])
            for k in ("tof", "tof-gauss")))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("load average after:", open("/proc/loadavg").read().split()[0])


main()
