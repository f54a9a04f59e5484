"""Bad-input cases run by the console program as a user runs them: each
folder of bad_input_cases holds a job and its files with one bad value or
one bad file, and is run in a temporary copy with the command below.  Each
must be refused with one screen line that names the file, the line and the
text it could not take (or, for a value that is right after all, run to its
end); the PCR file is never rewritten by a refused run.

Arguments: the console program dalverin and the folder of the cases.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

PROGRAM, CASES = sys.argv[1], sys.argv[2]
LIMIT = 120.0  # seconds, a guard against a hang only

# folder, command words, then what one screen line must hold: the file,
# the line and the text (None: the run ends normally).
REFUSED = [
    ("R01-hkl-irf2-silent-stop", ["sic_zn"], ("sic_zn1.hkl", 5, "abc")),
    ("R01b-hkl-blank-lines", ["sic_zn"], ("sic_zn1.hkl", 3, "No reflection")),
    ("R02-csv-start-from-pcr", ["sic_zn", "sic_zn.csv"], ("sic_zn.csv", 5, "abc")),
    ("R02b-udf-start-from-pcr", ["sic_zn", "sic_zn.udf"], ("sic_zn.udf", 3, "abc")),
    ("R02c-csv-npts-900", ["sic_zn", "sic_zn.csv"], ("sic_zn.csv", 7, "900")),
    ("R03-ins0-count-1e30", ["sic_zn"], ("sic_zn.dat", 51, "1e30")),
    ("R03b-int-F2-minus-1e39", ["ylid0", "ylid.int"], ("ylid.int", 4, "-1e39")),
    ("R03c-flip-sigma-1e39", ["flipc", "flipc.int"], ("flipc.int", 4, "1e39")),
    ("R04-int-tab-before-sigma", ["ylid0", "ylid.int"], ("ylid.int", 4, "column")),
    ("R04b-gsas-tab", ["sic_zn"], ("sic_zn.dat", 53, "column")),
    ("R05-uxd-missing-step", ["sic_zn", "sic_zn.uxd"], ("sic_zn.uxd", None, "_STEPSIZE")),
    ("R06-ins10-first-line-dropped", ["sic_zn"], ("sic_zn.dat", 7, "abc")),
    ("R07-cor-unreadable-entry", ["sic_zn"], ("sic_zn.cor", 6, "abc")),
    ("R08-corr-var-table-dropped", ["sic_zn"], ("corr_var.wgt", 3, "abc")),
    ("R09-int-sigma-zero", ["ylid0", "ylid.int"], ("ylid.int", 4, "0.00")),
    ("R09b-ins14-sigma-zero", ["tofr"], ("tofr.dat", 901, "0.0")),
    ("R10-xrdml-cut", ["sic_zn", "sic_zn.xrdml"], ("sic_zn.xrdml", None, "</intensities>")),
    ("R10b-tof-irf-cut", ["tofr"], ("tofr.irf", None, "LISTSI")),
    ("R11-ins11-zero-time", ["sic_zn"], ("sic_zn.dat", None, "column")),
    ("R11b-ins0-empty", ["sic_zn"], ("sic_zn.dat", 1, "empty")),
    ("R11c-ins12-empty", ["sic_zn"], ("sic_zn.dat", 1, "empty")),
    ("R11d-int-empty", ["ylid0", "ylid.int"], ("ylid.int", 1, "empty")),
    ("R11e-int-header-1e39", ["ylid0", "ylid.int"], ("ylid.int", 3, "1e39")),
    ("R11f-ins0-limits-wrong-line", ["sic_zn"], ("sic_zn.dat", 2, "abc")),
    ("R11g-ins6-step-wrong-line", ["sic_zn"], ("sic_zn.dat", 2, "1e39")),
    ("R11h-csv-npts-nan", ["sic_zn", "sic_zn.csv"], ("sic_zn.csv", 7, "NaN")),
    ("R12-csv-negative-count", ["sic_zn", "sic_zn.csv"], None),
    ("R13-ins0-step-mismatch", ["sic_zn"], ("sic_zn.dat", 2, "0.09")),
]


def names(line, file, number, text):
    """One line naming the file, the line ("line N" not followed by a digit)
    and holding the text; any line number when number is None."""
    at = r"line \d+" if number is None else r"line %d(\D|$)" % number
    return file in line and re.search(at, line) and text in line


def run(folder, words, expected):
    with tempfile.TemporaryDirectory() as work:
        # The job files are kept as .pcr.in, out of the scans of the
        # project's PCR files (the cases are not jobs of the project).
        for name in os.listdir(os.path.join(CASES, folder)):
            shutil.copy(os.path.join(CASES, folder, name), os.path.join(work, name.removesuffix(".in")))
        job = os.path.join(work, words[0] + ".pcr")
        before = open(job, "rb").read()
        try:
            done = subprocess.run([PROGRAM] + words, cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                                  text=True, errors="replace", timeout=LIMIT)
        except subprocess.TimeoutExpired:
            return "no end within %.0f s" % LIMIT
        screen = done.stdout.splitlines()
        if expected is None:
            if done.returncode != 0 or not any(" => END" in l or "Normal end" in l for l in screen):
                return "did not run to its end (status %d): %s" % (done.returncode, screen[-3:])
            return None
        if done.returncode == 0:
            return "taken (status 0): %s" % screen[-3:]
        if not any(names(l, *expected) for l in screen):
            return "no line names %s, line %s and %r: %s" % (expected + (screen[-6:],))
        if open(job, "rb").read() != before:
            return "the PCR file was rewritten by a refused run"
    return None


failures = []
for folder, words, expected in REFUSED:
    fault = run(folder, words, expected)
    print("%-32s %s" % (folder, fault or "ok"))
    if fault:
        failures.append(folder)
if failures:
    print("FAILED:", " ".join(failures))
    sys.exit(1)
