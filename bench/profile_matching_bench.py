"""Time of a profile-matching fit and of one of its cycles, old program
against new: the same job from fresh files, the two programs alternating on
one core (taskset), each run's CPU time (user + system, from the kernel's
account of the child), cycles run, cycle of convergence and final chi2.
Prints each run and, per program, the least time, the time per cycle and
the cycles.

Arguments: the old and the new console program, the folder of the job, its
code, optionally the data file, the number of runs of each (default 3) and
the core (default 2).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

OLD, NEW, FOLDER, CODE = sys.argv[1:5]
DATA = sys.argv[5] if len(sys.argv) > 5 and sys.argv[5] != "-" else None
RUNS = int(sys.argv[6]) if len(sys.argv) > 6 else 3
CORE = sys.argv[7] if len(sys.argv) > 7 else "2"


def run(program):
    with tempfile.TemporaryDirectory(prefix="matching_bench_") as work:
        for name in os.listdir(FOLDER):
            shutil.copy(os.path.join(FOLDER, name), work)
        env = dict(os.environ, DALVERIN=os.path.dirname(os.path.abspath(program)))
        args = ["taskset", "-c", CORE, program, CODE] + ([DATA] if DATA else [])
        before = os.times()
        p = subprocess.run(args, input="", capture_output=True, text=True, cwd=work, env=env)
        after = os.times()
    cpu = (after.children_user - before.children_user) + (after.children_system - before.children_system)
    cycles = p.stdout.count("===================>>> CYCLE:")
    m = re.search(r"Convergence reached at this CYCLE !!!!: CYCLE No\.\s+(\d+)", p.stdout)
    chi2 = re.findall(r"Chi2 \(Bragg contrib\.\):\s+(\S+)", p.stdout)
    return cpu, cycles, int(m.group(1)) if m else 0, chi2[-1] if chi2 else "?"


def main():
    best = {}
    for r in range(RUNS):
        for name, program in (("old", OLD), ("new", NEW)):
            cpu, cycles, converged, chi2 = run(program)
            print("%s run %d: %.3f s, %d cycles, converged at %d, chi2 %s" % (name, r + 1, cpu, cycles, converged,
                                                                               chi2))
            if name not in best or cpu < best[name][0]:
                best[name] = (cpu, cycles)
    for name in ("old", "new"):
        cpu, cycles = best[name]
        print("%s: %.3f s, %d cycles, %.4f s per cycle" % (name, cpu, cycles, cpu / max(cycles, 1)))
    print("new / old: whole fit %.3f" % (best["new"][0] / best["old"][0]))


main()
