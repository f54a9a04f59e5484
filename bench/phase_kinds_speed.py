#!/usr/bin/python3
"""Wall time of a refinement cycle of the console program on 1, 2 and 4
threads (DALVERIN_THREADS) for a job of each kind of phase whose structure
factor sets itself up on the first reflection of a cycle: rigid groups,
displacive modes, cones, a magnetic space group, magnetic modes, a helix and
displacement waves.

Each job is the small job of the thread byte-compare test
(tests/frontends/console/thread_phase_jobs) made heavy where these phases
cost: the wavelength halved (eight times the reflections), every atom split
into `copies` atoms at the same place with a `copies`-th of its occupancy
(the same crystal, `copies` times the work of a structure factor), and the
step a fifth (POINTS).
Its data are its own calculated pattern (Job 3, the same job) with Poisson
counts from a fixed seed; the refinement starts from a width W 1.3 times
the truth's.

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
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from thread_speed import load, timed  # noqa: E402
JOBS_DIR = os.path.join(HERE, "..", "tests", "frontends", "console", "thread_phase_jobs")
THREADS = [1, 2, 4]
LONG_CYCLES = 6
# The points of the pattern are this many times the small job's (a finer
# step), so that the walk of the points shares the threads: a walk of
# fewer points and parameters stays on one thread, reflections and all.
POINTS = 5
# The jobs in JOBS_DIR and the labels of their atoms.
JOBS = {
    "groups": ("rutile_groups", ["Ti", "O1"]),
    "modes": ("rutile_modes", ["Ti", "O"]),
    "cone": ("afm_cone", ["Cr1", "Cr2"]),
    "group": ("afm_group", ["Cr1"]),
    "magnetic_modes": ("afm_modes", ["Cr1"]),
    "helix": ("afm_helix", ["Cr1", "Cr2"]),
    "waves": ("afm_waves", ["Cr1", "Cr2"]),
}
# The first atoms of rigid groups: their copies are further atoms of their
# group (numbered 2, 3, ...), those of the others atoms of their own.
GROUP_HEADS = {"rutile_groups": ["O1"]}


def copy_label(labels, heads, label, i):
    """The label of copy i of an atom: for a rigid group's first atom its
    i + 1-th atom, else letters only (a digit would make a group member),
    at most four."""
    if label in heads:
        return label[:-1] + str(i + 1)
    return chr(ord("A") + labels.index(label)) + chr(ord("a") + i // 26) + chr(ord("a") + i % 26)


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


def heavy_job(text, labels, copies, heads=()):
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
        elif prev.startswith("!NCY"):
            f = line.split()
            f[7] = "%.6f" % (float(f[7]) / POINTS)
            line = " " + "  ".join(f)
        elif prev.startswith("!Nat Dis"):
            nat_lines.append(len(out))
        words = line.split()
        if words and words[0] in labels and not line.startswith(" "):
            # The atom's block: its line and the lines that follow it up to
            # the next atom, comment or block.
            block = [line]
            k += 1
            def continues(i):
                return i < len(lines) and lines[i].startswith(" ") and not re.match(r"^\s+\d+\s+[A-Za-z]", lines[i])
            # A comment within the block heads the internal coordinates of
            # a group's atom.
            while continues(k) or (k < len(lines) and lines[k].startswith("!") and continues(k + 1)):
                block.append(lines[k])
                k += 1
            # The occupancy follows the coordinates and B; the magnetic
            # layouts have the form-factor set and vector numbers first.
            o = 8 if re.fullmatch(r"-?\d+", words[2]) and re.fullmatch(r"-?\d+", words[3]) else 6
            occ = float(words[o])
            for i in range(copies):
                first = replace_token(block[0], o, "%.6f" % (occ / copies))
                first = replace_token(first, 0, copy_label(labels, heads, words[0], i))
                out.append(first)
                out.extend(block[1:])
            added[nat_lines[-1]] = added.get(nat_lines[-1], 0) + copies - 1
            continue
        m = re.match(r"^(\s+\d+\s+)(\S+)(\s.*)$", line)
        if m and m.group(2) in labels and prev and not prev.startswith("!Nat"):
            # A mode line: one per copy of its atom.
            for i in range(copies):
                out.append(m.group(1) + copy_label(labels, heads, m.group(2), i).ljust(len(m.group(2))) + m.group(3))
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


def make_data(program, build, folder, job, text):
    """The job's calculated pattern (Job 3) with Poisson counts, as job.dat."""
    truth = re.sub(r"^(!Job Npr.*\n)(\s*)1", lambda m: m.group(1) + m.group(2) + "3", text, count=1, flags=re.M)
    truth = re.sub(r"^(!Ipr Ppl.*\n)(.*)", lambda m: m.group(1) + re.sub(r"^((?:\s+\S+){9}\s+)\S+", r"\g<1>3", m.group(2)),
                   truth, count=1, flags=re.M)
    tdir = os.path.join(folder, "truth")
    os.makedirs(tdir)
    with open(os.path.join(tdir, job + ".pcr"), "w") as f:
        f.write(truth)
    timed(program, build, tdir, job, 1)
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


def perturbed(text):
    """The job started from a width W 1.3 times the truth's, so that the
    refinement runs several cycles before it converges."""
    def widen(m):
        f = m.group(2).split()
        f[2] = "%.5f" % (1.3 * float(f[2]))
        return m.group(1) + "  " + "  ".join(f)
    return re.sub(r"^(!\s+U\s+V\s+W.*\n)(.*)", widen, text, flags=re.M)


def set_cycles(text, cycles):
    return re.sub(r"^(!NCY.*\n)(\s*)(\d+)(\s+)\S+", lambda m: m.group(1) + m.group(2) + "%d" % cycles + m.group(4) + "0.00",
                  text, count=1, flags=re.M)


def main(args):
    if not args:
        sys.exit(__doc__)
    build = os.path.abspath(args[0])
    program = os.path.join(build, "dalverin")
    rounds, copies = (int(v) for v in (args[1:3] + ["3", "400"][len(args[1:3]):]))
    names = args[3:] or list(JOBS)
    print("load average before:", load(), " cores allowed:", len(os.sched_getaffinity(0)), " copies:", copies)
    for name in names:
        job, labels = JOBS[name]
        work = tempfile.mkdtemp(prefix="dalverin_kinds_bench_")
        try:
            with open(os.path.join(JOBS_DIR, job + ".pcr.in")) as f:
                text = heavy_job(f.read(), labels, copies, GROUP_HEADS.get(job, ()))
            make_data(program, build, work, job, text)
            text = perturbed(text)
            pcr = os.path.join(work, job + ".pcr")
            short, long_, best = {}, {}, {}
            for _ in range(rounds):
                for t in THREADS:
                    for cycles, kept in ((1, short), (LONG_CYCLES, long_)):
                        with open(pcr, "w") as f:
                            f.write(set_cycles(text, cycles))
                        w, c = timed(program, build, work, job, t)
                        kept[t] = min(kept.get(t, (math.inf, c)), (w, c))
                    if long_[t][1] <= short[t][1]:
                        sys.exit("%s: the runs printed %d and %d cycles" % (name, short[t][1], long_[t][1]))
                    best[t] = (long_[t][0] - short[t][0]) / (long_[t][1] - short[t][1])
            print("%-15s per cycle (%d and %d cycles): " % (name, short[1][1], long_[1][1]) +
                  "  ".join("%d threads %.3f s (%.2fx)" % (t, best[t], best[1] / best[t]) for t in THREADS))
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print("load average after:", load())


if __name__ == "__main__":
    main(sys.argv[1:])
