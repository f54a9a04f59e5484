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


def float32_list(values):
    """The values rounded to single precision, as a flat list of floats, so
    that a probe reading them and the oracle see the same numbers."""
    import numpy as np
    return [float(np.float32(v)) for v in np.ravel(values)]


def numbers_text(values):
    """The values as one line of exact decimal texts for a probe."""
    return " ".join(repr(v) for v in values)
