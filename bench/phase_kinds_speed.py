#!/usr/bin/python3
"""Wall time of a refinement cycle of the console program on 1, 2 and 4
threads (DALVERIN_THREADS) for a job of each kind of phase whose structure
factor sets itself up on the first reflection of a cycle: rigid groups,
displacive modes, cones, a magnetic space group, magnetic modes, a helix and
displacement waves.

Each job is the small job of the thread byte-compare test
(tests/frontends/console/thread_phase_jobs) made heavy where these phases
cost: the wavelength halved (eight times the reflections) and every atom
split into COPIES atoms at the same place with a COPIES-th of its
occupancy (the same crystal, COPIES times the work of a structure factor).
Its data are its own calculated pattern (Job 3, the same job) with Poisson
counts from a fixed seed, so that the refinement starts at the truth.

A cycle's time is the difference of the wall times of two runs of the job,
with the cycle counts 1 and LONG_CYCLES, over their difference in cycles, as
in thread_speed.py; rounds alternate the thread counts and the fastest run
of each length is kept.

    /usr/bin/python3 bench/phase_kinds_speed.py build/release [rounds] [copies] [jobs...]
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
JOBS_DIR = os.path.join(HERE, "..", "tests", "frontends", "console", "thread_phase_jobs")
THREADS = [1, 2, 4]
LONG_CYCLES = 4
# The jobs, their data files in JOBS_DIR and the labels of their atoms.
JOBS = {
    "groups": ("rutile_groups", ["Ti", "O"]),
    "modes": ("rutile_modes", ["Ti", "O"]),
    "cone": ("afm_cone", ["Cr1", "Cr2"]),
    "group": ("afm_group", ["Cr1"]),
    "magnetic_modes": ("afm_modes", ["Cr1"]),
    "helix": ("afm_helix", ["Cr1", "Cr2"]),
    "waves": ("afm_waves", ["Cr1", "Cr2"]),
}


def copy_label(label, i):
    # Letters only after the label: a digit would make a rigid-group member.
    return label + chr(ord("a") + i)


def replace_token(line, index, new):
    """The line with its index-th word replaced, the columns after it kept
    where the spaces allow."""
    spans = [m.span() for m in re.finditer(r"\S+", line)]
    a, b = spans[index]
    tail = line[b:]
    extra = len(new) - (b - a)
    if extra > 0:
        spaces = len(tail) - len(tail.lstrip(" "))
        tail = tail[min(extra, max(spaces - 1, 0)):]
    return line[:a] + new.ljust(b - a) + tail


def heavy_job(text, labels, copies):
    """The job with the wavelength halved and each atom of `labels` split."""
    lines = text.split("\n")
    out = []
    nat_lines = []  # where each phase's Nat stands in out
    added = {}      # the atoms each of them gained
    k = 0
    while k < len(lines):
        line = lines[k]
        prev = lines[k - 1] if k else ""
        if prev.startswith("! lambda1"):
            f = line.split()
            line = " %.6f %.6f" % (float(f[0]) / 2, float(f[1]) / 2) + line[18:]
        elif prev.startswith("!Nat Dis"):
            nat_lines.append(len(out))
        words = line.split()
        if words and words[0] in labels and not line.startswith(" "):
            # The atom's block: its line and the lines that follow it up to
            # the next atom, comment or block.
            block = [line]
            k += 1
            while k < len(lines) and lines[k].startswith(" ") and not re.match(r"^\s+\d+\s+[A-Za-z]", lines[k]):
                block.append(lines[k])
                k += 1
            # The occupancy follows the coordinates and B; the magnetic
            # layouts have the form-factor set and vector numbers first.
            o = 8 if re.fullmatch(r"-?\d+", words[2]) and re.fullmatch(r"-?\d+", words[3]) else 6
            occ = float(words[o])
            for i in range(copies):
                first = replace_token(block[0], o, "%.6f" % (occ / copies))
                first = replace_token(first, 0, copy_label(words[0], i))
                out.append(first)
                out.extend(block[1:])
            added[nat_lines[-1]] = added.get(nat_lines[-1], 0) + copies - 1
            continue
        m = re.match(r"^(\s+\d+\s+)(\S+)(\s.*)$", line)
        if m and m.group(2) in labels and prev and not prev.startswith("!Nat"):
            # A mode line: one per copy of its atom.
            for i in range(copies):
                out.append(m.group(1) + copy_label(m.group(2), i).ljust(len(m.group(2))) + m.group(3))
            k += 1
            continue
        cm = re.match(r"^(V_MODES|M_MODES)(\s+)(\d+)", line)
        if cm:
            line = cm.group(1) + cm.group(2) + str(int(cm.group(3)) * copies) + line[cm.end():]
        out.append(line)
        k += 1
    for i, n in added.items():
        f = out[i].split(None, 1)
        out[i] = "%4d" % (int(f[0]) + n) + out[i][4:]
    return "\n".join(out)


def run(program, build, folder, job, threads=1):
    env = dict(os.environ, DALVERIN_THREADS=str(threads), DALVERIN=build)
    t0 = time.perf_counter()
    p = subprocess.run([program, job], cwd=folder, input="", capture_output=True, text=True, env=env)
    t = time.perf_counter() - t0
    if p.returncode != 0:
        sys.exit("%s failed on %d threads: %s" % (job, threads, p.stdout[-800:]))
    return t, len(re.findall(r"CYCLE:", p.stdout))


def make_data(program, build, folder, job, text):
    """The job's calculated pattern (Job 3) with Poisson counts, as job.dat."""
    truth = re.sub(r"^(!Job Npr.*\n)(\s*)1", lambda m: m.group(1) + m.group(2) + "3", text, count=1, flags=re.M)
    truth = re.sub(r"^(!Ipr Ppl.*\n)(.*)", lambda m: m.group(1) + re.sub(r"^((?:\s+\S+){9}\s+)\S+", r"\g<1>3", m.group(2)),
                   truth, count=1, flags=re.M)
    tdir = os.path.join(folder, "truth")
    os.makedirs(tdir)
    with open(os.path.join(tdir, job + ".pcr"), "w") as f:
        f.write(truth)
    run(program, build, tdir, job)
    with open(os.path.join(tdir, job + ".prf")) as f:
        rows = [r.split("\t") for r in f.read().split("\n")]
    start = next(i for i, r in enumerate(rows) if r and r[0].strip() == "2Theta") + 1
    x, yc = [], []
    for r in rows[start:]:
        try:
            point = float(r[0]), float(r[2])
        except (ValueError, IndexError):
            break  # the reflections' rows follow the points
        x.append(point[0])
        yc.append(point[1])
    counts = np.random.default_rng(147).poisson(np.maximum(yc, 0.0))
    out = ["! calculated pattern, Poisson counts", "%10.4f %10.5f %10.4f" % (x[0], x[1] - x[0], x[-1])]
    for i in range(0, len(counts), 10):
        out.append("".join("%8d" % c for c in counts[i:i + 10]))
    with open(os.path.join(folder, job + ".dat"), "w") as f:
        f.write("\n".join(out) + "\n")
    shutil.rmtree(tdir)


def set_cycles(text, cycles):
    return re.sub(r"^(!NCY.*\n)(\s*)(\d+)(\s+)\S+", lambda m: m.group(1) + m.group(2) + "%d" % cycles + m.group(4) + "0.00",
                  text, count=1, flags=re.M)


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    program = os.path.join(build, "dalverin")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    copies = int(sys.argv[3]) if len(sys.argv) > 3 else 16
    names = sys.argv[4:] or list(JOBS)
    print("load average before:", load(), " cores allowed:", len(os.sched_getaffinity(0)), " copies:", copies)
    for name in names:
        job, labels = JOBS[name]
        work = tempfile.mkdtemp(prefix="dalverin_kinds_bench_")
        try:
            with open(os.path.join(JOBS_DIR, job + ".pcr.in")) as f:
                text = heavy_job(f.read(), labels, copies)
            make_data(program, build, work, job, text)
            pcr = os.path.join(work, job + ".pcr")
            short, long_, best = {}, {}, {}
            for _ in range(rounds):
                for t in THREADS:
                    for cycles, kept in ((1, short), (LONG_CYCLES, long_)):
                        with open(pcr, "w") as f:
                            f.write(set_cycles(text, cycles))
                        w, c = run(program, build, work, job, t)
                        kept[t] = min(kept.get(t, (math.inf, c)), (w, c))
                    if long_[t][1] <= short[t][1]:
                        sys.exit("%s: the runs printed %d and %d cycles" % (name, short[t][1], long_[t][1]))
                    best[t] = (long_[t][0] - short[t][0]) / (long_[t][1] - short[t][1])
            print("%-15s per cycle: " % name +
                  "  ".join("%d threads %.3f s (%.2fx)" % (t, best[t], best[1] / best[t]) for t in THREADS))
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print("load average after:", load())


if __name__ == "__main__":
    main()
