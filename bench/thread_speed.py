#!/usr/bin/python3
"""Wall time of a refinement cycle of the console program on 1, 2, 4 and 8
threads (DALVERIN_THREADS), for the jobs of the aims:

- cw: the 441-parameter job of bench/resident_memory.py (P 1, 144 atoms,
  10001 points, Cu K-alpha1);
- tof: the nickel time-of-flight example on a bank of 60001 points (3000 to
  15000 microseconds in steps of 0.2; the counts of the example's data file
  interpolated);
- patterns: 40 rutile X-ray patterns of 5501 points, each with its own zero,
  background, scale and widths, the phase shared (485 parameters), the job
  that bench_many_patterns writes (its program is found beside this one in
  the build folder);
- example: the example job examples/sic-zn (small: it must be no slower on
  several threads than on one).

A cycle's time is the difference of the wall times of two runs of the job,
with the cycle counts 1 and 8, over their difference (the cycles the runs printed):
reading, preparation and the final output cancel.  The rounds alternate the
thread counts; the fastest run of each length and thread count is kept (on
a shared machine the least disturbed), and the difference taken of those.  The machine's load average is printed before and after.

    /usr/bin/python3 bench/thread_speed.py build/release [rounds] [jobs...]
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
import resident_memory  # noqa: E402

THREADS = [1, 2, 4, 8]
# The cycles of the long run (the short one runs 1).
LONG_CYCLES = 8


def set_cycles(pcr_path, cycles, pattern, original):
    # The job as written (the runs write their refined values back).
    text = original
    text = re.sub(pattern, lambda m: m.group(1) + "%3d" % cycles + m.group(3), text, count=1, flags=re.M)
    with open(pcr_path, "w") as f:
        f.write(text)


def cw_job(folder, build):
    resident_memory.write_job(folder, 2)
    return "memory", r"^( )( *\d+)(  0\.01  0\.50)"


def tof_job(folder, build):
    src = os.path.join(HERE, "..", "examples", "nickel-tof")
    with open(os.path.join(src, "nickel.dat")) as f:
        lines = f.read().split("\n")
    counts = [float(v) for v in " ".join(lines[2:]).split()]
    step0, step = 5.0, 0.2
    n = int(round((15000.0 - 3000.0) / step)) + 1
    out = [lines[0], "   3000.0000    0.20000   15000.0000"]
    row = []
    for i in range(n):
        x = i * step / step0
        k = min(int(x), len(counts) - 2)
        f = x - k
        row.append("%8.1f" % (counts[k] + f * (counts[k + 1] - counts[k])))
        if len(row) == 10:
            out.append("".join(row))
            row = []
    if row:
        out.append("".join(row))
    with open(os.path.join(folder, "nickel.dat"), "w") as f:
        f.write("\n".join(out) + "\n")
    with open(os.path.join(src, "nickel.pcr")) as f:
        pcr = f.read()
    pcr = pcr.replace("3000.0000   5.000000  15000.0000", "3000.0000   0.200000  15000.0000")
    # Every cycle runs: no convergence test passes.
    pcr = re.sub(r"^( )( *\d+)( 0\.10 )", lambda m: m.group(1) + m.group(2) + " 0.00 ", pcr, count=1, flags=re.M)
    with open(os.path.join(folder, "nickel.pcr"), "w") as f:
        f.write(pcr)
    return "nickel", r"^( )( *\d+)( 0\.00 )"


def patterns_job(folder, build):
    program = os.path.join(build, "bench", "bench_many_patterns")
    env = dict(os.environ, DALVERIN_BENCH_KEEP="1", DALVERIN_THREADS="1")
    p = subprocess.run([program, "1", "2", "40"], capture_output=True, text=True, env=env, check=True)
    kept = re.search(r"job files kept in (\S+)", p.stdout).group(1)
    for name in ("rut.pcr", "rut.dat"):
        shutil.copy(os.path.join(kept, name), folder)
    shutil.rmtree(kept, ignore_errors=True)
    pcr = os.path.join(folder, "rut.pcr")
    with open(pcr) as f:
        text = f.read()
    text = re.sub(r"^( *\d+) 0\.01 ", r"\1 0.00 ", text, count=1, flags=re.M)
    with open(pcr, "w") as f:
        f.write(text)
    return "rut", r"^( )( *\d+)( 0\.00 )"


def example_job(folder, build):
    src = os.path.join(HERE, "..", "examples", "sic-zn")
    for name in ("sic_zn.pcr", "sic_zn.dat"):
        shutil.copy(os.path.join(src, name), folder)
    return "sic_zn", None


JOBS = {"cw": cw_job, "tof": tof_job, "patterns": patterns_job, "example": example_job}


def timed(program, build, folder, job, threads):
    env = dict(os.environ, DALVERIN_THREADS=str(threads), DALVERIN=build)
    t0 = time.perf_counter()
    p = subprocess.run([program, job], cwd=folder, input="", capture_output=True, text=True, env=env)
    t = time.perf_counter() - t0
    if p.returncode != 0:
        sys.exit("%s failed on %d threads: %s" % (job, threads, p.stdout[-500:]))
    return t, len(re.findall(r"CYCLE:", p.stdout))


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    program = os.path.join(build, "dalverin")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    names = sys.argv[3:] or list(JOBS)
    print("load average before:", load(), " cores allowed:", len(os.sched_getaffinity(0)))
    for name in names:
        work = tempfile.mkdtemp(prefix="dalverin_threads_bench_")
        try:
            job, pattern = JOBS[name](work, build)
            pcr = os.path.join(work, job + ".pcr")
            with open(pcr) as f:
                original = f.read()
            best = {}
            short, long_ = {}, {}
            for _ in range(rounds):
                for t in THREADS:
                    if pattern is None:
                        with open(pcr, "w") as f:
                            f.write(original)
                        w, _ = timed(program, build, work, job, t)
                        best[t] = min(best.get(t, math.inf), w)
                        continue
                    set_cycles(pcr, 1, pattern, original)
                    w1, c1 = timed(program, build, work, job, t)
                    set_cycles(pcr, LONG_CYCLES, pattern, original)
                    w2, c2 = timed(program, build, work, job, t)
                    if c2 <= c1:
                        sys.exit("%s: the runs printed %d and %d cycles" % (name, c1, c2))
                    # The fastest run of each length, then their difference:
                    # the difference of one round's runs takes the
                    # disturbance of either whole.
                    short[t] = min(short.get(t, (math.inf, c1)), (w1, c1))
                    long_[t] = min(long_.get(t, (math.inf, c2)), (w2, c2))
                    best[t] = (long_[t][0] - short[t][0]) / (long_[t][1] - short[t][1])
            what = "whole job" if pattern is None else "per cycle"
            print("%-9s %s: " % (name, what) +
                  "  ".join("%d threads %.3f s (%.2fx)" % (t, best[t], best[1] / best[t]) for t in THREADS))
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print("load average after:", load())


if __name__ == "__main__":
    main()
