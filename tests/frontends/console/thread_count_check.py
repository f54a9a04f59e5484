"""Runs four jobs with the console program on 1, 2, 3 and 4 threads
(DALVERIN_THREADS) and requires the same files from every run, byte for
byte, with what it printed on the screen: the lines of dates, clock times
and the processor time aside, and the listing's line of the threads that
ran, which must name the count set (1 for the single crystal, which walks
no points).  DALVERIN_THREADS_ALWAYS=1 lets these small jobs use the
threads, which jobs of their size otherwise leave alone, and
DALVERIN_THREADS_CALLER_WAITS=1 leaves every task of a loop to the threads
other than the one that started it: what that thread computes after a loop
must not hang on what it last computed in the loop (on one thread it ran
every task; a loaded machine may leave it none).

The jobs: the example (a measured X-ray pattern of two phases), the
time-of-flight example, the antiferromagnet example (a nuclear phase and a
magnetic one, whose reflections share the threads once the moments are set
up), three rutile X-ray patterns with weights 0.5, 0.3
and 0.2 (each its own zero, background, scale and widths; the phase shared;
the patterns' files and reflection lists written), the same with
squared Gaussian widths that come out negative for many reflections (each
fixed with a line on the listing, in the order of the reflections), and
the single-crystal example; and the example with Pearson VII peaks of exponent 0.3, which a
point routine refuses: the job stops in its first cycle, on every count
with the same status (that of a stop, not of a crash) and files.

Then a job of every kind of phase whose structure factor sets itself up on
the first reflection of a cycle (the other reflections share the threads
after it): rutile as a phase of groups and by one displacive mode, and the
antiferromagnet's moments on a cone, in its magnetic space group, by one
magnetic mode, as a helix and with a displacement wave; and rutile in P 1
beside a trace of a small cell of groups, whose reflections come after 80
of rutile's: the reflections before and after the one that sets the
groups up share the threads.  Their PCR files (`<job>.pcr.in`) share the
rutile and antiferromagnet data files.

Arguments: the console program dalverin, the examples folder, the folder
of the three-pattern job and the folder of the jobs of these phases.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

PROGRAM, EXAMPLES, MULTI, MODELS = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
JOBS = [
    ("example", os.path.join(EXAMPLES, "sic-zn"), "sic_zn", True),
    ("time of flight", os.path.join(EXAMPLES, "nickel-tof"), "nickel", True),
    ("magnetic", os.path.join(EXAMPLES, "bcc-antiferromagnet"), "afm", True),
    ("three patterns", MULTI, "rut", True),
    ("three patterns with negative widths", MULTI, "rut", "negative widths"),
    ("single crystal", os.path.join(EXAMPLES, "pyrite-crystal"), "pyrite", False),
    ("stop at a point", os.path.join(EXAMPLES, "sic-zn"), "sic_zn", None),
]
# The jobs of phases with a set-up of their own and their data files.
MODEL_JOBS = [
    ("groups", "rutile_groups", "rutile.dat"),
    ("modes", "rutile_modes", "rutile.dat"),
    ("cone", "afm_cone", "afm.dat"),
    ("magnetic space group", "afm_group", "afm.dat"),
    ("magnetic modes", "afm_modes", "afm.dat"),
    ("helix", "afm_helix", "afm.dat"),
    ("displacement wave", "afm_waves", "afm.dat"),
    ("a set-up after 80 reflections", "rutile_trace", "rutile.dat"),
]
STOP_STATUS = 1


def pearson_exponent(folder):
    """Profile function 6 (Pearson VII) for both phases, the first one's
    exponent (Shape1) 0.3."""
    path = os.path.join(folder, "sic_zn.pcr")
    with open(path) as f:
        lines = f.read().split("\n")
    out = []
    for k, line in enumerate(lines):
        prev = lines[k - 1] if k else ""
        if prev.startswith("!Job Npr"):
            line = line[:4] + "   6" + line[8:]
        elif prev.startswith("!Nat Dis"):
            line = line[:-8] + "   6   0"
        elif prev.startswith("!  Scale        Shape1") and "0.50000" in line:
            line = line.replace("0.50000", "0.30000", 1)
        out.append(line)
    with open(path, "w") as f:
        f.write("\n".join(out))
THREADS = [1, 2, 3, 4]
# Lines that carry the date, the time of day or the processor time.
CLOCK = re.compile(rb"Date:|Time:|CPU Time|[0-9.]+ minutes\s*$|\d\d:\d\d:\d\d")
THREADS_LINE = re.compile(rb"^    Threads = +(\d+) Threads that ran the calculation \(of +(\d+) allowed\)$")
FAILURES = []


def model_job(job, data, folder):
    """The folder of a job of MODELS: its PCR file and its data file."""
    os.makedirs(folder)
    shutil.copyfile(os.path.join(MODELS, job + ".pcr.in"), os.path.join(folder, job + ".pcr"))
    shutil.copyfile(os.path.join(MODELS, data), os.path.join(folder, job + ".dat"))
    return folder


def negative_widths(folder):
    """V of every pattern's phase -0.035: the squared Gaussian width of the
    reflections near 2theta 60 to 90 degrees is negative, each fixed with a
    line on the listing, in the order of the reflections whatever the
    threads that prepare them."""
    path = os.path.join(folder, "rut.pcr")
    with open(path) as f:
        text = f.read()
    edited = text.replace("\n  0.0202 -0.020 0.012 ", "\n  0.0202 -0.035 0.012 ")
    if edited.count("-0.035") != 3:
        sys.exit("the three patterns' U V W lines were not found in " + path)
    with open(path, "w") as f:
        f.write(edited)


def run(source, job, threads, folder, stops, edit=None):
    shutil.copytree(source, folder)
    if stops:
        pearson_exponent(folder)
    if edit is not None:
        edit(folder)
    env = dict(os.environ, DALVERIN_THREADS=str(threads), DALVERIN_THREADS_ALWAYS="1",
               DALVERIN_THREADS_CALLER_WAITS="1")
    p = subprocess.run([PROGRAM, job], input=b"", capture_output=True, cwd=folder, env=env, timeout=600)
    if p.returncode != (STOP_STATUS if stops else 0):
        FAILURES.append("%s on %d threads: status %d %s" % (job, threads, p.returncode, p.stderr[-300:]))
    with open(os.path.join(folder, "screen.txt"), "wb") as f:
        f.write(p.stdout)
    files = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            files[name] = f.read().split(b"\n")
    return files


def threads_named(files):
    for lines in files.values():
        for line in lines:
            m = THREADS_LINE.match(line)
            if m:
                return int(m.group(1)), int(m.group(2))
    return None


def main():
    work = tempfile.mkdtemp(prefix="dalverin_threads_")
    jobs = list(JOBS)
    for what, job, data in MODEL_JOBS:
        jobs.append((what, model_job(job, data, os.path.join(work, "source_" + job)), job, True))
    try:
        for what, source, job, walks in jobs:
            first = None
            edit = negative_widths if walks == "negative widths" else None
            for t in THREADS:
                stops = walks is None
                folder = os.path.join(work, "%s_%d_%d%s" % (job, t, stops, "_negative" if edit else ""))
                files = run(source, job, t, folder, stops, edit)
                named = threads_named(files)
                # A job that stops writes no dimension report.
                want = None if stops else (t if walks else 1, t)
                if named != want:
                    FAILURES.append("%s on %d threads: the listing names %s threads (ran, allowed), not %s"
                                    % (what, t, named, want))
                if first is None:
                    first = files
                    continue
                if sorted(files) != sorted(first):
                    FAILURES.append("%s: files on %d threads %s, on 1 %s" % (what, t, sorted(files), sorted(first)))
                    continue
                for name, lines in files.items():
                    base = first[name]
                    if len(lines) != len(base):
                        FAILURES.append("%s, %s: %d lines on %d threads, %d on 1"
                                        % (what, name, len(lines), t, len(base)))
                        continue
                    for k, (a, b) in enumerate(zip(base, lines)):
                        if a == b:
                            continue
                        if (CLOCK.search(a) and CLOCK.search(b)) or (THREADS_LINE.match(a) and THREADS_LINE.match(b)):
                            continue
                        FAILURES.append("%s, %s line %d on %d threads:\n  %r\n  1 thread:\n  %r"
                                        % (what, name, k + 1, t, b[:160], a[:160]))
                        break
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in FAILURES:
        print("FAIL:", f)
    if FAILURES:
        sys.exit(1)
    print("same files on", THREADS, "threads for", ", ".join(j[0] for j in JOBS + MODEL_JOBS))


main()
