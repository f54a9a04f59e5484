#!/usr/bin/python3
"""One core's cost of a refinement cycle, builds side by side: the time per
cycle of the console program on one thread (DALVERIN_THREADS=1) for the jobs
of bench/thread_speed.py (cw: 441 parameters and 10001 points; tof: the
nickel bank of 60001 points; patterns: 40 rutile patterns; example: the
example job, whole), and the share of the CW cycle that goes to the sums of
the normal equations.

A cycle's time is the difference of two runs of the job, with the cycle
counts 1 and 6, over their difference; the example is timed whole.  Each
round runs every build once, in turn (the first build of the list starts
the odd rounds, the last one the even rounds); the median of the rounds is
printed, as processor time of the child (user + system: on a shared
machine wall time counts other work too) and as wall time.  Pin the script
to one core: the programs inherit it.

With --share, each build also runs the CW job (6 cycles) under perf record
with call graphs, and the share of the samples spent in the normal sums
(a routine of the sums on the sample's stack: the observations' gathering,
the block updates, the block sums' close and their addition to the normal
equations) is printed, with its processor time.

    taskset -c N /usr/bin/python3 bench/normal_sums_speed.py [--rounds R] [--share] \\
        [--jobs cw,tof,example] build/release [other/build/release ...]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import thread_speed  # noqa: E402  (its jobs; importing it runs nothing)

# The routines of the normal sums: a sample with one of them on its stack
# is the sums' (some call others by a jump, which leaves no frame).
SUMS = re.compile(r"engine::lsq::(\(anonymous namespace\)::)?(Add_Observation|Add_Observation_At|Gather_Entries|"
                  r"Non_Zero_Entries|Add_Block|Add_One|Rank_K\w*|Triangle_Sums\w*|Close_Observation_Sums|"
                  r"Add_Observation_Sums|Add_Gathered_Observations)\b")


def timed(program, build, folder, job):
    env = dict(os.environ, DALVERIN_THREADS="1", DALVERIN=build)
    t0 = time.perf_counter()
    with open(os.devnull) as devnull:
        p = subprocess.Popen([program, job], cwd=folder, stdin=devnull, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, env=env)
        out = p.stdout.read()
        _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    if status != 0:
        sys.exit("%s failed with %s: %s" % (job, build, out[-500:]))
    return usage.ru_utime + usage.ru_stime, wall, len(re.findall(r"CYCLE:", out))


def share(program, build, folder, job):
    data = os.path.join(folder, "perf.data")
    env = dict(os.environ, DALVERIN_THREADS="1", DALVERIN=build)
    with open(os.devnull) as devnull:
        subprocess.run(["perf", "record", "-q", "-F", "2000", "--call-graph", "dwarf,16384", "-o", data, program, job],
                       cwd=folder, stdin=devnull, stdout=devnull, stderr=devnull, env=env, check=True)
    p = subprocess.run(["perf", "script", "-i", data, "-F", "period,ip,sym"], capture_output=True, text=True, check=True)
    os.remove(data)
    # Samples are separated by blank lines: the first line holds the period
    # (nanoseconds of the clock event), the others the frames.
    total = ours = 0
    for sample in p.stdout.split("\n\n"):
        lines = sample.strip().split("\n")
        if not lines or not lines[0].strip():
            continue
        first = lines[0].split()
        if not first or not first[0].isdigit():
            continue
        period = int(first[0])
        total += period
        if any(SUMS.search(line) for line in lines):
            ours += period
    # The share, and its processor time.
    return 100.0 * ours / max(total, 1), ours * 1e-9


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--share", action="store_true")
    ap.add_argument("--jobs", default="cw,tof,example")
    ap.add_argument("builds", nargs="+")
    a = ap.parse_args()
    builds = [os.path.abspath(b) for b in a.builds]
    print("load average before:", thread_speed.load(), " cores allowed:", len(os.sched_getaffinity(0)))
    for name in a.jobs.split(","):
        work = {b: tempfile.mkdtemp(prefix="dalverin_sums_bench_") for b in builds}
        try:
            jobs = {b: thread_speed.JOBS[name](work[b], b) for b in builds}
            originals = {}
            for b in builds:
                job, _ = jobs[b]
                with open(os.path.join(work[b], job + ".pcr")) as f:
                    originals[b] = f.read()
            cpu = {b: [] for b in builds}
            wall = {b: [] for b in builds}
            for r in range(a.rounds):
                for b in (builds if r % 2 == 0 else builds[::-1]):
                    job, pattern = jobs[b]
                    pcr = os.path.join(work[b], job + ".pcr")
                    program = os.path.join(b, "dalverin")
                    if pattern is None:
                        with open(pcr, "w") as f:
                            f.write(originals[b])
                        c, w, _ = timed(program, b, work[b], job)
                        cpu[b].append(c)
                        wall[b].append(w)
                        continue
                    thread_speed.set_cycles(pcr, 1, pattern, originals[b])
                    c1, w1, n1 = timed(program, b, work[b], job)
                    thread_speed.set_cycles(pcr, 6, pattern, originals[b])
                    c2, w2, n2 = timed(program, b, work[b], job)
                    if n2 <= n1:
                        sys.exit("%s: the runs printed %d and %d cycles" % (name, n1, n2))
                    cpu[b].append((c2 - c1) / (n2 - n1))
                    wall[b].append((w2 - w1) / (n2 - n1))
            what = "whole job" if jobs[builds[0]][1] is None else "per cycle"
            print("%s, %s (median of %d rounds):" % (name, what, a.rounds))
            ref = statistics.median(cpu[builds[0]])
            for b in builds:
                mc, mw = statistics.median(cpu[b]), statistics.median(wall[b])
                print("  %-50s cpu %.4f s (%.3fx the first)  wall %.4f s   cpu rounds %s" %
                      (b, mc, mc / ref, mw, " ".join("%.4f" % x for x in cpu[b])))
            if a.share and name == "cw":
                for b in builds:
                    job, pattern = jobs[b]
                    thread_speed.set_cycles(os.path.join(work[b], job + ".pcr"), 6, pattern, originals[b])
                    part, seconds = share(os.path.join(b, "dalverin"), b, work[b], job)
                    print("  %-50s normal sums: %.1f %% of the samples, %.3f s of 6 cycles" % (b, part, seconds))
        finally:
            for w in work.values():
                shutil.rmtree(w, ignore_errors=True)
    print("load average after:", thread_speed.load())


if __name__ == "__main__":
    main()
