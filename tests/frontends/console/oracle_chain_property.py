"""Property of chained runs: every rewritten PCR file runs, and rewrites
itself byte for byte.

The bases: the example (single-pattern form), the example under a title
without "COMM" (its rewrite, in the multi-pattern form, is a job of its own),
a single-crystal refinement (Cry 1) and a single-crystal simulation (Cry 4),
and every PCR file and whole job text of the project (those that the round
trip of PCR files reads), each with every code word 0 and one cycle.  The
round-trip probe writes each of the latter back so; its patterns get data
files made from their range and layout (Ins 0, 10), an integrated pattern
an intensity file, a phase that reads its reflections (Irf 1 to 3) a list.
A base that cannot be made to run is named with the reason.  Each base is
chained itself: its first run ends normally, and its rewrite runs as below.

A mutant is a base with one switch set to another value of the switch's
table; every switch of the job lines, the output flags and the phase lines
is mutated.  A mutant is run once: when the reader (or the data reading that
its switches ask for) refuses it, it is counted by the reason it gave.
Otherwise the rewrite A of the run must run, write B byte-identical to A,
and carry every switch as the mutant had it (the documented changes aside:
Irf 2 that the multi-pattern form writes for a profile-matching phase, Pcr 2
of a ".new" file).

Each run takes a sample: the fixed mutants (FIXED), and for every switch
one value drawn with the seed
(DALVERIN_CHAIN_SEED, else a fixed one, so that every run of the tests
takes the same sample), on one of the jobs that have the switch; the seed is
printed so that a failing sample can be run again.
DALVERIN_CHAIN_ALL=1 runs every value of every switch instead, and
DALVERIN_CHAIN_JOBS sets the number of runs at a time (2).

Usage: oracle_chain_property.py <folder of the probes>
"""
import collections
import concurrent.futures
import math
import os
import random
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "engine", "pcr"))
sys.path.insert(0, os.path.dirname(__file__))
from oracle_util import Tally, console_program_checked, run_probe  # noqa: E402
from pcr_job_files import project_files  # noqa: E402
import chain_jobs as cj  # noqa: E402
import oracle_pcr_roundtrip as rt  # noqa: E402

# The values each switch may take (and some beyond, which the reader is to
# refuse or take as its nearest meaning).
VALUES = {
    "Job": [-4, -3, -2, -1, 0, 1, 2, 3, 4], "Npr": list(range(0, 15)), "Nba": [-5, -4, -3, -2, -1, 0, 1, 2, 3],
    "Nex": [0, 1, 2], "Nsc": [0, 1], "Nor": [0, 1, 2], "Dum": [0, 1, 2, 3], "Iwg": [0, 1, 2, 3],
    "Ilo": [-2, -1, 0, 1, 2, 3, 4, 5, 6], "Ias": [0, 1], "Res": [0, 1], "Ste": [0, 1, 2, 3], "Nre": [0, 1],
    "Cry": [0, 1, 2, 3, 4], "Uni": [0, 1, 2, 10], "Cor": [0, 1, 2], "Opt": [0, 1], "Aut": [0, 1],
    "Ipr": [-2, -1, 0, 1, 2, 3], "Ppl": [0, 1, 2, 3, 4], "Ioc": [0, 1, 2], "Mat": [0, 1, 2, 3], "Pcr": [0, 1, 2],
    "Ls1": [0, 1], "Ls2": [-4, 0, 1, 4], "Ls3": [0, 1], "NLI": [0, 1], "Prf": [-3, 0, 1, 2, 3, 4, 5, 6, 7],
    "Ins": [-11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14], "Rpa": [-5, -4, -3, -2, -1, 0, 1, 2],
    "Sym": [0, 1], "Hkl": [-3, -2, 0, 1, 2, 3, 4, 5], "Fou": [-6, -4, -3, -2, -1, 0, 1, 2, 3, 4, 6, 7],
    "Sho": [0, 1], "Ana": [0, 1],
    "Jbt": [-15, -10, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 10, 15], "Irf": [-4, -3, -2, -1, 0, 1, 2, 3, 4],
    "Isy": [-2, -1, 0, 1, 2], "Str": [-1, 0, 1, 2, 3], "Furth": [0, 1, 2], "Nvk": [-1, 0, 1],
    "Npr_phase": list(range(0, 15)), "More": [0, 1],
}

# Mutants run in every run of the tests besides the sample: (base, switch,
# value, which field of the switch in the base, from 0).
FIXED = [
    # The plot range given for pattern 2, whose Ls2 is 1: written back.
    ("multi", "Ls2", 1, 1),
    # Profile matching of the second phase whose fit gets worse cycle by
    # cycle: the second run writes its values to ".new" (Pcr 2).
    ("file_sic_zn", "Jbt", 2, 1),
]

# Switch lines: the comment that heads them and the switch of each field.
LINES = {
    "!Job Npr Nph": ["Job", "Npr", "Nph", "Nba", "Nex", "Nsc", "Nor", "Dum", "Iwg", "Ilo", "Ias", "Res", "Ste",
                     "Nre", "Cry", "Uni", "Cor", "Opt", "Aut"],
    "!Nph Dum Ias": ["Nph", "Dum", "Ias", "Nre", "Cry", "Opt", "Aut"],
    "!Job Npr Nba": ["Job", "Npr", "Nba", "Nex", "Nsc", "Nor", "Iwg", "Ilo", "Res", "Ste", "Uni", "Cor", "Anm", "Int"],
    "!Ipr Ppl Ioc Mat": ["Ipr", "Ppl", "Ioc", "Mat", "Pcr", "Ls1", "Ls2", "Ls3", "NLI", "Prf", "Ins", "Rpa", "Sym",
                         "Hkl", "Fou", "Sho", "Ana"],
    "!Mat Pcr NLI": ["Mat", "Pcr", "NLI", "Rpa", "Sym", "Sho"],
    "!Ipr Ppl Ioc Ls1": ["Ipr", "Ppl", "Ioc", "Ls1", "Ls2", "Ls3", "Prf", "Ins", "Hkl", "Fou", "Ana"],
    "!Nat Dis Ang Pr1": ["Nat", "Dis", "Ang", "Pr1", "Pr2", "Pr3", "Jbt", "Irf", "Isy", "Str", "Furth", "ATZ", "Nvk",
                         "Npr_phase", "More"],
    "!Nat Dis Ang Jbt": ["Nat", "Dis", "Ang", "Jbt", "Isy", "Str", "Furth", "ATZ", "Nvk", "More"],
    "!Irf Npr Jtyp": ["Irf", "Npr_phase", "Jtyp", "Nsp_Ref", "Ph_Shift"],
}


def fields(text):
    """(line number, field number, switch, value) of every switch field of
    the text."""
    lines = text.split("\n")
    out = []
    for i, l in enumerate(lines[:-1]):
        for head, names in LINES.items():
            if not l.startswith(head):
                continue
            j = i + 1
            while j < len(lines):
                words = lines[j].split()
                for k, name in enumerate(names[:len(words)]):
                    if name in VALUES:
                        out.append((j, k, name, words[k]))
                # Per-pattern lines of the multi-pattern form follow.
                if j + 1 < len(lines) and "!-> Patt#" in lines[j + 1] and "!-> Patt#" in lines[j]:
                    j += 1
                else:
                    break
    return out


def mutate(text, line, field, value):
    """The text with field `field` of line `line` set to value, the line
    written again in fields of four columns (wider values after a blank)."""
    lines = text.split("\n")
    data, mark, comment = lines[line].partition("!")
    words = data.split()
    words[field] = str(value)
    lines[line] = "".join("%4s" % w if len(w) < 4 else " " + w for w in words) + ("  " + mark + comment if mark else "")
    return "\n".join(lines)


def switch_values(text):
    return [(name, value) for _, _, name, value in fields(text)]


class Job:
    def __init__(self, name, code, text, files, args=()):
        self.name, self.code, self.text, self.files, self.args = name, code, text, files, list(args)


def profile_counts(x):
    """Counts of a smooth background and three peaks over the abscissae x
    (2theta, time of flight or energy: the peaks are a few steps wide)."""
    lo, hi = x[0], x[-1]
    width = max(3.0 * abs(x[1] - x[0]) if len(x) > 1 else 1.0, 2.0e-3 * abs(hi - lo))
    return [50.0 + 20.0 * (v - lo) / max(hi - lo, 1.0e-6)
            + sum(h * math.exp(-0.5 * ((v - (lo + f * (hi - lo))) / width) ** 2)
                  for f, h in ((0.25, 400.0), (0.5, 250.0), (0.7, 150.0))) for v in x]


def profile_data(ins, thmin, step, thmax):
    """A data file of the range in the layout of Ins (0: free format, 10:
    X, Y, sigma lines); None for a layout not written here."""
    if step <= 0.0 or thmax <= thmin:
        return None
    n = min(int(round((thmax - thmin) / step)) + 1, 20000)
    x = [thmin + i * step for i in range(n)]
    y = profile_counts(x)
    if ins == 0:
        rows = [" ".join("%8.1f" % v for v in y[i:i + 10]) for i in range(0, n, 10)]
        return "Synthetic pattern\n%12.5f %12.6f %12.5f\n" % (thmin, step, x[-1]) + "\n".join(rows) + "\n"
    if ins == 10:
        rows = ["%14.5f %12.2f %10.3f" % (a, b, math.sqrt(b)) for a, b in zip(x, y)]
        return "XYDATA\n" + "\n".join(rows) + "\n"
    return None


def reflection_list(jbt, nvk, irf, kvectors):
    """A reflection list of a phase (Irf 1: indices and multiplicity, 2 and
    an intensity, 3 and the two parts of the structure factor), with the
    propagation vectors of the phase."""
    magnetic = irf == 1 and abs(jbt) in (1, 10)
    lines = ["Reflections of the phase", "!  h   k   l  mult"]
    if nvk:
        lines.append("%31s%3d" % ("Number of propagation vectors:", nvk))
        if magnetic:
            lines.append("!")
        lines += ["%3d %s" % (i, " ".join(v)) for i, v in enumerate(kvectors, 1)]
    if magnetic:
        lines.append("!")
    tail = {1: "", 2: "  100.0", 3: "  1.0  0.0"}[irf]
    for h, k, l in ((1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0), (1, 0, 1), (0, 1, 1), (1, 1, 1), (2, 0, 0)):
        lines.append("%4d%4d%4d%s%4d%s" % (h, k, l, "   0" if nvk else "", 2, tail))
    return "\n".join(lines) + "\n"


def made_bases(probe_folder, work):
    """The PCR files and job texts of the project (shared with the round
    trip of PCR files), each written back by the round-trip probe with
    every code word 0 and one cycle, with data files made for its patterns:
    (bases, {name: why it cannot be made to run})."""
    fixtures = dict(rt.FIXTURES)
    fixtures.update(project_files())
    dirs = {}
    for name, (text, data) in sorted(fixtures.items()):
        d = os.path.join(work, "zero_" + name)
        cj.put(d, "job.pcr", text)
        cj.put(d, "dalverin.dim", rt.DIM)
        for n in data:
            cj.put(d, n, "")
        dirs[d] = name
    out = run_probe(probe_folder, "probe_pcr_roundtrip", ["--zero-codes"] + sorted(dirs))
    cases = {}
    for line in out.splitlines():
        words = line.split()
        if words[0] == "case":
            current = cases.setdefault(dirs[words[1]], {"patterns": [], "phases": [], "error": []})
        elif words[0] == "pattern":
            current["patterns"].append(words[1:])
        elif words[0] == "phase":
            jbt, nvk = int(words[2]), int(words[3])
            n = int(words[1])
            irf = [int(w) for w in words[4:4 + len(current["patterns"])]]
            k = [words[i:i + 3] for i in range(4 + len(irf), len(words), 3)]
            current["phases"].append((n, jbt, nvk, irf, k))
        elif words[0] == "job":
            current["cry"], current["single"] = int(words[1]), words[2] == "1"
        elif words[0] != "zero":
            current["error"].append(line.strip())
    bases, refused = [], {}
    for name in sorted(fixtures):
        c = cases.get(name, {"error": ["not run"], "patterns": []})
        if c["error"]:
            refused[name] = "the probe does not write it: " + " / ".join(c["error"])[:200]
            continue
        text = cj.read(os.path.join(work, "zero_" + name), "zero.pcr")
        files, why = {}, ""
        integrated = c["cry"] != 0 or any(4 in irf for _, _, _, irf, _ in c["phases"])
        single = c["single"]
        for n, jbt, nvk, irf, k in c["phases"]:
            for p, i in enumerate(irf, 1):
                if 1 <= abs(i) <= 3 and c["cry"] == 0:
                    # A job of several patterns names its lists with the pattern's number.
                    files["job%d%s.hkl" % (n, "_%d" % p if len(irf) > 1 else "")] = reflection_list(
                        jbt, nvk, abs(i), k)
        for p, job, ins, uni, thmin, step, thmax, data in c["patterns"]:
            job, ins = int(job), int(ins)
            code = "job" if single else os.path.splitext(data)[0]
            if integrated:
                files[code + ".int"] = cj.sx_intensities()
                continue
            if job in (2, 3, -3):
                continue
            made = profile_data(ins, float(thmin), float(step), float(thmax))
            if made is None:
                why = "no data file made for Ins %d" % ins
                break
            files[code + ".dat" if single else data] = made
        if why:
            refused[name] = why
        else:
            bases.append(Job(name, "job", text, files))
    return bases, refused


def jobs(program, probe_folder, work):
    # The example's counts thinned to one in four: the runs are quicker.
    example_files = {"sic_zn.dat": cj.example_data(4)}
    out = [Job("example", "sic_zn", cj.example_text(), example_files),
           Job("single_crystal", "sx", cj.sx_text(), {"sx.int": cj.sx_intensities()}),
           Job("simulation", "sim", cj.sx_text("COMM Simulation", cry=4), {"obs.int": cj.sx_intensities()},
               ["obs.int"])]
    # The multi-pattern form: the rewrite of the example under a title
    # without "COMM".
    d = os.path.join(work, "multi_base")
    cj.put(d, "sic_zn.pcr", cj.example_text("3C-SiC and Zn"))
    cj.put(d, "sic_zn.dat", example_files["sic_zn.dat"])
    ok, printed = cj.run(program, d, "sic_zn")
    if ok:
        out.append(Job("example_multi", "sic_zn", cj.read(d, "sic_zn.pcr"), example_files))
    made, refused = made_bases(probe_folder, work)
    return out + made, refused, ok, printed


def documented(mutant_rows, a_rows, new_file):
    """The switch pairs that differ, less the documented changes."""
    diff = []
    for (n1, v1), (n2, v2) in zip(mutant_rows, a_rows):
        if n1 != n2 or v1 == v2:
            continue
        if n1 == "Pcr" and new_file and v2 == "2":
            continue
        # Rpa -5 and -3 make the first run start the ".seq" file; the file
        # written back says -2, so that the runs after it add to it.
        if n1 == "Rpa" and v1 in ("-5", "-3") and v2 == "-2":
            continue
        diff.append((n1, v1, v2))
    if len(mutant_rows) != len(a_rows):
        diff.append(("count", len(mutant_rows), len(a_rows)))
    return diff


def profile_matching(text):
    """Whether a phase of the job is refined by profile matching (Jbt 2, -2)."""
    return any(name == "Jbt" and abs(int(value)) == 2 for _, _, name, value in fields(text))


def without_run_notes(text):
    """The file without the notes of the run's fit: the global chi2 and the
    Bragg R-factor of each phase."""
    return "\n".join(l for l in text.split("\n")
                     if not l.startswith("! Current global Chi2") and "==> Current R_Bragg for Pattern#" not in l)


def check_mutant(program, work, job, name, value, text, index):
    """One mutant; (outcome, detail): outcome "refused", "failed" or "ok"."""
    d = os.path.join(work, "m%03d_%s_%s_%s" % (index, job.name, name, value))
    for f, t in job.files.items():
        cj.put(d, f, t)
    cj.put(d, job.code + ".pcr", text)
    ok, printed = cj.run(program, d, job.code, *job.args)
    if not ok:
        return "refused", cj.stop_reason(printed)
    new_file = os.path.exists(os.path.join(d, job.code + ".new"))
    a = cj.read(d, job.code + (".new" if new_file else ".pcr"))
    if new_file:
        os.replace(os.path.join(d, job.code + ".new"), os.path.join(d, job.code + ".pcr"))
    problems = []
    diff = documented(switch_values(text), switch_values(a), new_file)
    # A profile-matching phase of the multi-pattern form reads the list it
    # wrote (Irf 2).
    diff = [x for x in diff if not (x[0] == "Irf" and x[2] == "2")]
    if diff:
        problems.append("switches changed %s" % diff)
    ok, printed = cj.run(program, d, job.code, *job.args)
    if not ok:
        problems.append("the rewrite does not run: %s" % cj.stop_reason(printed))
    else:
        b_new = os.path.exists(os.path.join(d, job.code + ".new"))
        b = cj.read(d, job.code + (".new" if b_new else ".pcr"))
        if b_new and not new_file:
            # A run whose fit got worse writes its values to ".new" with
            # Pcr 2 (a profile-matching phase goes on from its list).
            pcr = {(line, field): value for line, field, name, value in fields(a) if name == "Pcr"}
            for line, field, name, value in fields(b):
                if name == "Pcr" and value == "2" and (line, field) in pcr:
                    b = mutate(b, line, field, pcr[(line, field)])
        if profile_matching(text):
            # The fit of a profile-matching phase goes on from the list it
            # read: the chi2 and the R-factors noted in the file move with it.
            a, b = without_run_notes(a), without_run_notes(b)
        if a != b:
            pairs = [(x, y) for x, y in zip(a.split("\n"), b.split("\n")) if x != y][:3]
            problems.append("the second rewrite differs: %s" % pairs)
    return ("failed", "; ".join(problems)) if problems else ("ok", "")


def main():
    tally = Tally("chain property")
    program = console_program_checked(tally, sys.argv[1])
    seed = int(os.environ.get("DALVERIN_CHAIN_SEED", "20805"))
    every = os.environ.get("DALVERIN_CHAIN_ALL") == "1"
    workers = int(os.environ.get("DALVERIN_CHAIN_JOBS", "2"))
    rng = random.Random(seed)
    start = time.time()
    with tempfile.TemporaryDirectory(prefix="dalverin_chain_property_") as work, \
            concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        bases, not_made, ok, printed = jobs(program, sys.argv[1], work)
        tally.check(ok, "the example under a title without COMM runs: %s" % cj.stop_reason(printed))
        # The chain of each base itself: its first run ends normally.
        base_results = list(pool.map(lambda b: check_mutant(program, work, b[1], "base", "", b[1].text, b[0]),
                                     enumerate(bases)))
        not_run = dict(not_made)
        for job, (outcome, detail) in zip(bases, base_results):
            if outcome == "refused":
                not_run[job.name] = "its first run stops: " + detail
            tally.check(outcome != "failed", "base %s: %s" % (job.name, detail))
        running = [job for job, (outcome, _) in zip(bases, base_results) if outcome != "refused"]
        base_time = time.time() - start
        # Every switch with the jobs and fields that carry it.
        where = collections.defaultdict(list)
        for job in running:
            for line, field, name, value in fields(job.text):
                where[name].append((job, line, field, value))
        tally.check(set(where) == set(VALUES), "switches without a job: %s" % sorted(set(VALUES) - set(where)))
        mutants = []
        for name in sorted(where):
            places = where[name]
            if every:
                chosen = [(p, v) for p in places for v in VALUES[name] if str(v) != p[3]]
            else:
                place = rng.choice(places)
                others = [v for v in VALUES[name] if str(v) != place[3]]
                chosen = [(place, rng.choice(others))] if others else []
            for (job, line, field, _), value in chosen:
                mutants.append((job, name, value, mutate(job.text, line, field, value)))
        for base, name, value, nth in FIXED if not every else []:
            places = [p for p in where[name] if p[0].name == base]
            tally.check(len(places) > nth, "the fixed mutant %s %s=%s has its base" % (base, name, value))
            if len(places) > nth:
                job, line, field, _ = places[nth]
                mutants.append((job, name, value, mutate(job.text, line, field, value)))
        results = list(pool.map(lambda im: im[1][:3] + check_mutant(program, work, *im[1][:3], im[1][3], im[0]),
                                enumerate(mutants)))
    refused = collections.defaultdict(list)
    failed = 0
    for job, name, value, outcome, detail in results:
        if outcome == "refused":
            refused[detail].append("%s %s=%s" % (job.name, name, value))
        failed += outcome == "failed"
        tally.check(outcome != "failed", "%s, %s %s: %s" % (job.name, name, value, detail))
    print("%d bases: %d chained, %d cannot be made to run, %.1f s" % (len(bases) + len(not_made), len(running),
                                                                     len(not_run), base_time))
    for name, why in sorted(not_run.items()):
        print("  not run: %s: %s" % (name, why))
    print("seed %d: %d mutants run, %d refused, %d failed, %.1f s" % (
        seed, len(results), sum(map(len, refused.values())), failed, time.time() - start))
    for reason, which in sorted(refused.items(), key=lambda r: -len(r[1])):
        print("  refused %3d: %s (%s)" % (len(which), reason, ", ".join(which[:6])))
    sys.exit(tally.finish())


if __name__ == "__main__":
    main()
