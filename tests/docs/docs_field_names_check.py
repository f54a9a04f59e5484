"""Every name that the PCR writer writes in the comment lines of its files
is explained in the user's guide (docs/).

The writer's comment lines are collected in two ways:

- from what it writes for the test jobs: the round-trip fixtures and every
  PCR file of the project, read and written back by the round-trip probe;
- from the writer's sources (engine/pcr/pcr_writer*.cpp), so that the lines
  of every branch count, whether a test job reaches it or not (time of
  flight, Laue and single-crystal sets, magnetic and modulated atoms,
  profile shapes, microstructure models): every text of a statement that
  writes a text beginning with "!", or that builds a comment line from
  pieces (the run-control comment, the magnetic atom heads, the Laue
  classes of the shift lines, the domain heads), the texts of the
  functions whose result such a statement writes (the kind of background
  on the coefficients' comment line), and the quoted texts that the
  writer's formats put at the end of a line.

Each word of a comment line that holds a letter counts (a leading "!"
taken off), except the file names of the "! Files =>" line and the values
of the chi2 line; each must appear in docs/*.md as a word of its own
(backticks and table bars count as spaces), so that a user who meets it in
a written file finds it in the guide (a leading "!" is taken off there
too).  A word of the sources also counts as found when it is found without
the punctuation around it (",", ":", ";", ".", brackets).

Usage: docs_field_names_check.py <folder of the probes> <docs folder>
"""
import glob
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WRITER_SOURCES = os.path.join(HERE, "..", "..", "engine", "pcr", "pcr_writer*.cpp")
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


LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
FORMAT = re.compile(r"^\(.*\)$")
# Names of the pieces from which the writer builds a comment line.
PIECES = re.compile(r"\b(rest|second|CONTROL_COMMENT|LAUE)\b|\bh \+=")
PUNCTUATION = ",:;.()[]"


def statements(source):
    """The statements of a C++ source, comments taken out (split at each
    ";" outside a text)."""
    source = re.sub(r"//[^\n]*", "", source)
    out, start, inside = [], 0, False
    for i, ch in enumerate(source):
        if ch == '"' and (i == 0 or source[i - 1] != "\\"):
            inside = not inside
        elif ch == ";" and not inside:
            out.append(source[start:i + 1])
            start = i + 1
    out.append(source[start:])
    return out


# A function of the writer that gives text: its name and its body.
TEXT_FUNCTION = re.compile(r"^(?:std::string|std::string_view|const char\*) (\w+)\([^)]*\) \{\n(.*?)^\}", re.M | re.S)


def source_lines():
    """The texts of the comment lines that the writer's sources write,
    with the texts of the functions whose result a comment line carries
    (the kind of background on its coefficient line)."""
    texts, called, sources = set(), set(), []
    for path in sorted(glob.glob(WRITER_SOURCES)):
        with open(path) as f:
            sources.append(f.read())
    def add(t):
        texts.add(t.replace('\\"', '"'))
    for source in sources:
        for statement in statements(source):
            found = [m.group(1) for m in LITERAL.finditer(statement)]
            comment = any(t.startswith("!") for t in found) or PIECES.search(statement)
            if comment:
                called.update(re.findall(r"\b([A-Z]\w*)\(", statement))
            for t in found:
                if FORMAT.match(t):
                    texts.update(re.findall(r"'([^']*)'", t))
                elif comment:
                    add(t)
    for source in sources:
        for name, body in TEXT_FUNCTION.findall(re.sub(r"//[^\n]*", "", source)):
            if name in called:
                for m in LITERAL.finditer(body):
                    if not FORMAT.match(m.group(1)):
                        add(m.group(1))
    return texts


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

    texts = source_lines()
    if len(texts) < 100:
        failures.append("only %d comment texts found in %s" % (len(texts), WRITER_SOURCES))
    bare = words | {w.strip(PUNCTUATION) for w in words}
    named = {}
    for text in sorted(texts):
        for w in names_of(text):
            named.setdefault(w, text.strip())
    def found(w):
        # Table bars count as spaces in the guide: a name that holds one is
        # found when its pieces are.
        return all(p in words or p.strip(PUNCTUATION) in bare for p in w.replace("|", " ").split())

    absent = sorted(w for w in named if not found(w))
    for w in absent:
        failures.append("%r (the writer's %r) is not in docs/" % (w, named[w]))
    print("%d names of the writer's sources, %d in the guide" % (len(named), len(named) - len(absent)))
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
