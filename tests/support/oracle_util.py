"""Shared pieces of the oracle scripts: a tally of checks with its closing
line, running a probe program from the probe folder and finding the
console program."""
import os
import subprocess


class Tally:
    def __init__(self, name):
        self.name = name
        self.failures = []
        self.checked = 0

    def check(self, ok, what):
        self.checked += 1
        if not ok:
            self.failures.append(what)

    def finish(self, shown=40):
        """Prints the first failures and the closing line; the exit status."""
        for f in self.failures[:shown]:
            print("MISMATCH", f)
        print(f"{self.name}: {self.checked - len(self.failures)} passed, "
              f"{len(self.failures)} failed")
        return 1 if self.failures else 0


def run_probe(folder, name, args=(), stdin=None):
    """Runs a probe and returns what it printed."""
    cmd = [os.path.join(folder, name)] + [str(a) for a in args]
    return subprocess.run(cmd, input=stdin, check=True, capture_output=True,
                          text=True).stdout


def console_program(folder):
    """The dalverin program of the build: in the folder that DALVERIN names,
    else beside the probe folder; None when neither holds it."""
    for base in (os.environ.get("DALVERIN", ""), os.path.join(folder, "..")):
        path = os.path.join(base, "dalverin")
        if base and os.access(path, os.X_OK):
            return path
    return None


def run_console_job(dalverin, work, code, data, timeout=120):
    """Runs the console program on the job code and its data file in the
    folder work, with no input; (whether it ended normally with its last
    line " => END", what it said otherwise)."""
    out = subprocess.run([dalverin, code, data], input="", capture_output=True, text=True, cwd=work,
                         timeout=timeout)
    lines = out.stdout.rstrip("\n").split("\n")
    return (out.returncode == 0 and lines[-1] == " => END",
            f"status {out.returncode}, {lines[-6:]} {out.stderr[-1500:]}")


def console_cases(name, folder, cases):
    """Runs every case, a pair (case name, function(dalverin, work, tally)),
    in a folder of its own below a temporary folder, with the console
    program of the build found from the probe folder; prints the closing
    line of the tally called name and returns the exit status."""
    import shutil
    import tempfile
    t = Tally(name)
    dalverin = console_program(folder)
    t.check(dalverin is not None, "the program dalverin is not built")
    if dalverin is not None:
        tmp = tempfile.mkdtemp(prefix=f"{name}_{os.getpid()}_")
        try:
            for case_name, case in cases:
                work = os.path.join(tmp, case_name)
                os.makedirs(work)
                case(dalverin, work, t)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
    return t.finish()


def float32_list(values):
    """The values rounded to single precision, as a flat list of floats, so
    that a probe reading them and the oracle see the same numbers."""
    import numpy as np
    return [float(np.float32(v)) for v in np.ravel(values)]


def numbers_text(values):
    """The values as one line of exact decimal texts for a probe."""
    return " ".join(repr(v) for v in values)
