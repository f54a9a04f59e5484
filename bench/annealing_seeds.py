"""Success rate of the simulated annealing over many seeds, and its speed.

Runs the console program dalverin on the P -1 annealing job of the solving
check (tests/engine/search/oracle_annealing.py: Ba fixed, Ti and two O
searched from cctbx intensities) once per seed, seeds 1 to N (100 unless
given), two runs at a time, and counts a run as solved when its ".so1"
gives R(F2) below 2 % and every atom lies within 0.01 of an equivalent of
its true site, as the check asks.  Prints the rate, the moves (cost
evaluations, "Num-RF-Evaluations") per second of a run's wall time and of
the runs' processor time (the latter does not depend on the load of the
machine), and the seeds that solved.

Usage: /usr/bin/python3 annealing_seeds.py <build folder with dalverin> [N]
(a Release build: cmake -B build/release -DCMAKE_BUILD_TYPE=Release)."""
import itertools
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "engine", "search"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
import oracle_annealing as job  # noqa: E402

from cctbx import miller  # noqa: E402

PARALLEL = 2


def solved(d):
    path = os.path.join(d, "sa.so1")
    if not os.path.exists(path):
        return False
    r, atoms = job.solution(open(path).read())
    if r is None or r >= 2.0 or len(atoms) != 4:
        return False
    ti = job.site_error(atoms["Ti1"], job.TRUE[1][2])
    o = min(max(job.site_error(atoms["O1"], a), job.site_error(atoms["O2"], b))
            for a, b in itertools.permutations([job.TRUE[2][2], job.TRUE[3][2]]))
    return ti <= 0.01 and o <= 0.01


def evaluations(d):
    count = 0
    for name in os.listdir(d):
        if name.startswith("sa.") and not name.endswith((".pcr", ".int")):
            text = open(os.path.join(d, name), errors="replace").read()
            for m in re.finditer(r"Num-RF-Evaluations:\s*(\d+)", text):
                count = max(count, int(m.group(1)))
    return count


def main():
    dalverin = os.path.join(os.path.abspath(sys.argv[1]), "dalverin")
    seeds = range(1, (int(sys.argv[2]) if len(sys.argv) > 2 else 100) + 1)
    cs, xs = job.structure([s for _, _, s in job.TRUE])
    ms = miller.build_set(cs, anomalous_flag=False, d_min=job.D_MIN).sort(by_value="resolution", reverse=False)
    data = job.int_file(ms, job.intensities(xs, ms))
    work = tempfile.mkdtemp(prefix="dalverin_seeds_")
    good, moves, seconds = [], 0, 0.0
    try:
        pending = list(seeds)
        running = []
        while pending or running:
            while pending and len(running) < PARALLEL:
                seed = pending.pop(0)
                d = os.path.join(work, str(seed))
                os.mkdir(d)
                with open(os.path.join(d, "sa.int"), "w") as fh:
                    fh.write(data)
                with open(os.path.join(d, "sa.pcr"), "w") as fh:
                    fh.write(job.pcr(seed))
                p = subprocess.Popen([dalverin, "sa", "sa.int"], cwd=d, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                running.append((seed, d, p, time.perf_counter()))
            seed, d, p, t0 = running.pop(0)
            p.wait()
            seconds += time.perf_counter() - t0
            moves += evaluations(d)
            if p.returncode == 0 and solved(d):
                good.append(seed)
            shutil.rmtree(d, ignore_errors=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    n = len(seeds)
    use = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = use.ru_utime + use.ru_stime
    print(f"solved {len(good)} of {n} seeds ({100.0 * len(good) / n:.0f} %)")
    print(f"moves {moves}, {moves / seconds:.0f} per second of a run's wall time "
          f"({PARALLEL} runs at a time), {moves / cpu:.0f} per second of the runs' processor time")
    print("solving seeds:", " ".join(str(s) for s in good))
    return 0


if __name__ == "__main__":
    sys.exit(main())
