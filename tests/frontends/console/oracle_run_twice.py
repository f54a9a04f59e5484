"""A job run again from the PCR file that the console program wrote for it.

1. The example job with every code word 0 and three cycles (nothing is
   refined): run once, the program rewrites the PCR file (Pcr 1) as A; run
   on A, it writes B.  A and B must be byte-identical.
2. The example job as given, run on its own rewrite: the switch lines (the
   job line and the output-flags line) of the original, of A and of B are
   the same.
3. A converged job stays converged: the example, run on its own rewrite
   until converged (twice: the first run of the example stops before its
   minimum), writes A; run on A, the global chi2 differs from the previous
   run's by less than 1 %, and no refined parameter moves by more than its
   standard deviation (the starting values and the final values with their
   deviations listed in the ".out").
4. A single-crystal simulation (Cry 4) of a file with two phases runs the
   first phase alone: its simulated intensity file is byte-identical to that
   of the same job with the first phase only; the rewrite A keeps both phase
   blocks and the switch lines, and the run on A writes B identical to A and
   the same simulated intensities.

Usage: oracle_run_twice.py <folder of the probes>
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, console_program_checked  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chain_jobs as cj  # noqa: E402

EXAMPLE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                        "examples", "sic-zn"))

# The code words of the example (value, code) and the cycle count.
CODES_ZERO = cj.CODES_ZERO + [(" 30  0.10  1.00", "  3  0.10  1.00")]


def run(program, folder, tally, what):
    p = subprocess.run([program, "sic_zn"], input="", capture_output=True, text=True, cwd=folder, timeout=300)
    out = p.stdout.rstrip("\n").split("\n")
    ok = p.returncode == 0 and out[-1] == " => END"
    tally.check(ok, "%s: status %d, last lines %s %s" % (what, p.returncode, out[-3:], p.stderr[-300:]))
    return ok


# The single-crystal simulation of 4 (Cry 4), with its phase blocks.
SX_PHASES, SX_TAIL = cj.SX_PHASES, cj.SX_TAIL


def sx_head(nph):
    return cj.SX_HEAD.format(title="COMM Simulation of a monoclinic phase", job=1, nph=nph, nre=0, cry=4)


def simulation(program, folder, phases, tally, what):
    """Writes and runs the simulation with the given phase blocks; the
    simulated intensities, or None."""
    os.mkdir(folder)
    with open(os.path.join(folder, "sim.pcr"), "w") as f:
        f.write(sx_head(len(phases)) + "".join(phases) + SX_TAIL)
    with open(os.path.join(folder, "obs.int"), "w") as f:
        f.write("Observed\n(3i4,2f13.4,i3,4f8.4)\n  1.0000       0       0\n"
                "   1   0   0       1.0000       1.0000  1  0.0000  0.0000  0.0000  0.0000\n")
    return rerun(program, folder, tally, what)


def rerun(program, folder, tally, what):
    p = subprocess.run([program, "sim", "obs.int"], input="", capture_output=True, text=True, cwd=folder,
                       timeout=300)
    out = p.stdout.rstrip("\n").split("\n")
    ok = p.returncode == 0 and out[-1] == " => END" and os.path.exists(os.path.join(folder, "sim.int"))
    tally.check(ok, "%s: status %d, last lines %s %s" % (what, p.returncode, out[-3:], p.stderr[-300:]))
    return read(folder, "sim.int") if ok else None


def read(folder, name="sic_zn.pcr"):
    with open(os.path.join(folder, name)) as f:
        return f.read()


def switch_lines(text):
    lines = text.split("\n")
    return [lines[i + 1] for i, l in enumerate(lines) if l.startswith(("!Job Npr", "!Ipr Ppl"))]


def chi2(folder):
    m = re.findall(r"Chi2:\s+(\S+)", read(folder, "sic_zn.sum"))
    return float(m[-1]) if m else None


def numbers(text):
    """The numbers of the value lines (not the comment lines) of a PCR file,
    line by line."""
    rows = []
    for line in text.split("\n"):
        if line.startswith("!") or not line.strip():
            continue
        row = []
        for w in line.split():
            try:
                row.append(float(w))
            except ValueError:
                row.append(None)
        rows.append(row)
    return rows


def moves(folder):
    """Parameters of the last run that moved by more than their standard
    deviation: (number, start, end, deviation); None when the ".out" lists
    no parameter."""
    text = read(folder, "sic_zn.out")
    start = {int(n): float(v) for n, v in
             re.findall(r"->  Parameter number\s+(\d+)\s+-> Symbolic Name:\s+\S+\s+(\S+)", text)}
    end = {int(n): (float(v), float(sd)) for n, v, sd in
           re.findall(r"->  Parameter number\s+(\d+) : \S+\s+(\S+)\s*\( \+/-\s+(\S+)\s*\)", text)}
    if not end or set(start) != set(end):
        return None
    return [(n, start[n], v, sd) for n, (v, sd) in sorted(end.items()) if abs(v - start[n]) > sd]


def main():
    tally = Tally("run twice")
    program = console_program_checked(tally, sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="dalverin_run_twice_") as work:
        # 1. Every code 0.
        zero = os.path.join(work, "zero")
        os.mkdir(zero)
        shutil.copy(os.path.join(EXAMPLE, "sic_zn.dat"), zero)
        text = read(EXAMPLE)
        for old, new in CODES_ZERO:
            tally.check(text.count(old) >= 1, "code line %r in the example" % old)
            text = text.replace(old, new)
        with open(os.path.join(zero, "sic_zn.pcr"), "w") as f:
            f.write(text)
        if run(program, zero, tally, "codes 0, first run"):
            a = read(zero)
            if run(program, zero, tally, "codes 0, second run"):
                b = read(zero)
                tally.check(a == b, "codes 0: the second rewrite differs from the first:\n%s" % "\n".join(
                    "  A %r\n  B %r" % (x, y) for x, y in zip(a.split("\n"), b.split("\n")) if x != y))
                tally.check(switch_lines(a) == switch_lines(text),
                            "codes 0: switch lines %s -> %s" % (switch_lines(text), switch_lines(a)))

        # 2 and 3. The example as given, then its rewrites.
        job = os.path.join(work, "example")
        os.mkdir(job)
        for name in ("sic_zn.pcr", "sic_zn.dat"):
            shutil.copy(os.path.join(EXAMPLE, name), job)
        original = read(job)
        texts, chis = [], []
        for k in range(3):
            if not run(program, job, tally, "example, run %d" % (k + 1)):
                break
            texts.append(read(job))
            chis.append(chi2(job))
        for k, t in enumerate(texts):
            tally.check(switch_lines(t) == switch_lines(original),
                        "example rewrite %d: switch lines %s -> %s" % (k + 1, switch_lines(original), switch_lines(t)))
        if len(texts) == 3:
            a, b = chis[1], chis[2]
            tally.check(a is not None and b is not None and abs(b - a) < 0.01 * a,
                        "example: chi2 %s, then %s on the rewrite" % (a, b))
            moved = moves(job)
            tally.check(moved is not None, "example: the parameters are listed on the .out")
            tally.check(not moved, "example: parameters moved by more than their deviation: %s" % moved)

        # 4. A single-crystal simulation with two phases.
        alone = simulation(program, os.path.join(work, "sx_one"), SX_PHASES[:1], tally, "simulation, one phase")
        both_dir = os.path.join(work, "sx_two")
        both = simulation(program, both_dir, SX_PHASES, tally, "simulation, two phases")
        original = sx_head(2) + "".join(SX_PHASES) + SX_TAIL
        if alone is not None and both is not None:
            tally.check(both == alone, "simulation: the second phase changed the simulated intensities")
            a = read(both_dir, "sim.pcr")
            tally.check(switch_lines(a) == switch_lines(original),
                        "simulation: switch lines %s -> %s" % (switch_lines(original), switch_lines(a)))
            rows = a.split("\n")
            for line in ("Second phase", "P -1"):
                tally.check(any(x.startswith(line) for x in rows),
                            "simulation: the rewrite lost the line %r of the second phase" % line)
            # The second phase's atom with its code words, and its cell.
            values = numbers(a)
            atom = [k for k, x in enumerate(rows) if x.split()[:2] == ["Ni1", "NI"]]
            tally.check(len(atom) == 1 and numbers(rows[atom[0]])[0][2:7] == [0.11, 0.22, 0.33, 0.55, 1.0]
                        and numbers(rows[atom[0] + 1])[0] == [11.0, 21.0, 0.0, 0.0, 0.0],
                        "simulation: the atom of the second phase is lost: %s" % [rows[k:k + 2] for k in atom])
            tally.check([4.1, 5.2, 6.3, 91.0, 92.0, 93.0] in values, "simulation: the cell of the second phase is lost")
            again = rerun(program, both_dir, tally, "simulation, run on its rewrite")
            if again is not None:
                b = read(both_dir, "sim.pcr")
                tally.check(a == b, "simulation: the second rewrite differs from the first:\n%s" % "\n".join(
                    "  A %r\n  B %r" % (x, y) for x, y in zip(a.split("\n"), b.split("\n")) if x != y))
                tally.check(again == alone, "simulation: the rewrite simulates other intensities")
    sys.exit(tally.finish())


if __name__ == "__main__":
    main()
