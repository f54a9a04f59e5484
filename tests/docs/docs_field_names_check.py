"""Every name that the PCR writer writes in the comment lines of its files
is explained in the user's guide (docs/).

The writer's comment lines are collected from what it writes for the test
jobs: the round-trip fixtures and every PCR file of the project, read and
written back by the round-trip probe.  Each word of a comment line that
holds a letter counts (a leading "!" taken off), except the file names of
the "! Files =>" line and the values of the chi2 line; each must appear in
docs/*.md as a word of its own (backticks and table bars count as spaces),
so that a user who meets it in a written file finds it in the guide (a
leading "!" is taken off there too).

Usage: docs_field_names_check.py <folder of the probes> <docs folder>
"""
import glob
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "engine", "pcr"))
from oracle_util import run_probe  # noqa: E402
from pcr_job_files import project_files  # noqa: E402
import oracle_pcr_roundtrip as rt  # noqa: E402


def names_of(line):
    """The words of a comment line that name something."""
    line = line.strip()
    if line.startswith("! Files =>"):
        return ["Files", "=>", "DAT-file:", "PCR-file:"]
    if line.startswith("! Current global Chi2"):
        line = line[:line.index("=") + 1]
    words = [w.lstrip("!") for w in line.split()]
    return [w for w in words if re.search(r"[A-Za-z]", w)]


def main():
    probes, docs = sys.argv[1], sys.argv[2]
    fixtures = dict(rt.FIXTURES)
    fixtures.update(project_files())
    written = {}
    with tempfile.TemporaryDirectory(prefix="docs_names_%d_" % os.getpid()) as work:
        dirs = rt.write_jobs(work, fixtures)
        run_probe(probes, "probe_pcr_roundtrip", dirs)
        for d in dirs:
            path = os.path.join(d, "second.pcr")
            if os.path.exists(path):
                with open(path) as f:
                    written[os.path.basename(d)] = f.read()
    failures = []
    if len(written) != len(fixtures):
        failures.append("the writer wrote %d of the %d jobs" % (len(written), len(fixtures)))
    where = {}
    for job, text in sorted(written.items()):
        for line in text.split("\n"):
            if line.lstrip().startswith("!"):
                for w in names_of(line):
                    where.setdefault(w, (job, line.strip()))
    words = set()
    for path in sorted(glob.glob(os.path.join(docs, "*.md"))):
        with open(path) as f:
            words.update(w.lstrip("!") for w in f.read().replace("`", " ").replace("|", " ").split())
    missing = sorted(w for w in where if w not in words)
    for w in missing:
        failures.append("%r (job %s: %r) is not in docs/" % (w, *where[w]))
    print("%d names of comment lines, %d in the guide" % (len(where), len(where) - len(missing)))
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
