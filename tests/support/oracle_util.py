"""Shared pieces of the oracle scripts: a tally of checks with its closing
line, running a probe program from the probe folder and finding the
console program."""
import atexit
import locale
import os
import subprocess
import sys
import threading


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


class ProbeServer:
    """The probe program started once with --serve: each command runs in a
    process of its own that the server forks (see the program's dispatcher,
    support/probe_dispatch.cpp), as if started on its own, without paying
    the program's start again."""

    def __init__(self, program):
        self.proc = subprocess.Popen([program, "--serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def run(self, cmd, stdin=None):
        """(wait status, standard output, standard error) of the command cmd
        (the program path first) fed the bytes stdin; None when the server
        has ended."""
        texts = [os.getcwd()] + cmd + ["%s=%s" % kv for kv in os.environ.items()]
        data = b"".join(os.fsencode(t) + b"\0" for t in texts) + (stdin or b"")
        head = "%d %d %d %d\n" % (len(data), len(cmd), len(os.environ), len(stdin or b""))
        try:
            self.proc.stdin.write(head.encode() + data)
            self.proc.stdin.flush()
            reply = self.proc.stdout.readline().split()
            if len(reply) != 3:
                return None
            status, n_out, n_err = (int(w) for w in reply)
            out = self.proc.stdout.read(n_out)
            err = self.proc.stdout.read(n_err)
        except (BrokenPipeError, ValueError):
            return None
        return status, out, err

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


_servers = {}
_servers_lock = threading.Lock()


def _probe_server(folder):
    """The server of the probe program in folder for the calling thread;
    None where there is none (a probe program of its own, or a server that
    could not serve)."""
    key = (os.path.abspath(folder), threading.get_ident())
    with _servers_lock:
        if key not in _servers:
            program = os.path.join(folder, "dalverin_probes")
            _servers[key] = ProbeServer(program) if os.access(program, os.X_OK) else None
        return _servers[key]


@atexit.register
def _close_servers():
    for server in _servers.values():
        if server is not None:
            server.close()


def _text(data):
    """Bytes a command printed as subprocess.run(text=True) gives them."""
    text = data.decode(locale.getpreferredencoding(False))
    return text.replace("\r\n", "\n").replace("\r", "\n")


def run_probe(folder, name, args=(), stdin=None):
    """Runs a probe and returns what it printed; a probe that fails raises
    subprocess.CalledProcessError."""
    cmd = [os.path.join(folder, name)] + [str(a) for a in args]
    server = _probe_server(folder)
    done = server.run(cmd, None if stdin is None else stdin.encode(locale.getpreferredencoding(False))) \
        if server is not None else None
    if done is None:
        if server is not None:
            with _servers_lock:
                _servers[(os.path.abspath(folder), threading.get_ident())] = None
        return subprocess.run(cmd, input=stdin, check=True, capture_output=True,
                              text=True).stdout
    status, out, err = done
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise subprocess.CalledProcessError(code, cmd, output=_text(out), stderr=_text(err))
    return _text(out)


def console_program(folder):
    """The dalverin program of the build: in the folder that DALVERIN names,
    else beside the probe folder; None when neither holds it."""
    for base in (os.environ.get("DALVERIN", ""), os.path.join(folder, "..")):
        path = os.path.join(base, "dalverin")
        if base and os.access(path, os.X_OK):
            return path
    return None


def console_program_checked(tally, folder):
    """console_program, counted as a check of the tally; a script without the
    program ends there with the tally's verdict."""
    program = console_program(folder)
    tally.check(program is not None, "the console program was found")
    if program is None:
        sys.exit(tally.finish())
    return program


def run_console_job(dalverin, work, code, data=None, timeout=120):
    """Runs the console program on the job code and its data file (none: the
    files the PCR file names) in the folder work, with no input; (whether it
    ended normally with its last line " => END", what it said otherwise)."""
    out = subprocess.run([dalverin, code] + ([data] if data else []), input="", capture_output=True, text=True, cwd=work,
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


def prf_points(folder, code):
    """(abscissa, calculated count) of every point of the tab-separated
    ".prf" file (Prf 3) of the job code in folder."""
    out = []
    with open(os.path.join(folder, code + ".prf")) as f:
        for line in f:
            w = line.split("\t")
            try:
                out.append((float(w[0]), float(w[2])))
            except (ValueError, IndexError):
                continue
    return out


def float32_list(values):
    """The values rounded to single precision, as a flat list of floats, so
    that a probe reading them and the oracle see the same numbers."""
    import numpy as np
    return [float(np.float32(v)) for v in np.ravel(values)]


def numbers_text(values):
    """The values as one line of exact decimal texts for a probe."""
    return " ".join(repr(v) for v in values)


def simulation_head(title, nph, job=2, wavelength=1.540510, step=0.02, thmin=10.0, thmax=100.0, nor=0, prf=0,
                    background=30.0):
    """The lines of a PCR file before its phases for a simulation of one
    constant-wavelength pattern (Job 2 X-rays, 3 neutrons) of nph phases:
    reflection lists (Hkl 1), the profile file when prf is given, the
    texture model nor and a flat background."""
    return [f"COMM {title}",
            "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut",
            f"{job:4d}   5{nph:4d}   0   0   0{nor:4d}   0   0   0   0   0   0   0   0   0   0   0   0",
            "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana",
            f"   0   0   1   1   1   0   0   0   0{prf:4d}   0   0   0   1   0   0   0",
            "! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR",
            f"{wavelength:9.6f}{wavelength:9.6f}  0.00000   60.000  8.0000  0.0000  0.0000   30.00    0.0000  0.0000",
            "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0",
            f"  1  0.10  1.00  1.00  1.00  1.00  {thmin:10.4f} {step:10.6f} {thmax:11.4f}   0.000   0.000",
            "!", "      0    !Number of refined parameters",
            "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1",
            "  0.00000   0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0",
            "!   Background coefficients/codes  for Pattern#  1",
            f"  {background:7.3f}   0.000   0.000   0.000   0.000   0.000",
            "     0.00    0.00    0.00    0.00    0.00    0.00"]


def simulation_pcr(title, phases, job=2, wavelength=1.540510, step=0.02, thmin=10.0, thmax=100.0):
    """A PCR file that simulates one constant-wavelength pattern (Job 2
    X-rays, 3 neutrons) and lists the reflections of every phase (Hkl 1).
    Each phase is (title, symbol, cell, atoms) with atoms as (label, type,
    x, y, z, Biso, occupancy), optionally followed by its operators (texts,
    read with Isy -1) and its Cen."""
    lines = simulation_head(title, len(phases), job, wavelength, step, thmin, thmax)
    for phase in phases:
        name, symbol, cell, atoms = phase[:4]
        ops = phase[4] if len(phase) > 4 else None
        lines += ["!" + "-" * 79, name, "!",
                  "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More",
                  f"{len(atoms):4d}   0   0 0.0 0.0 1.0   0   0 {0 if ops is None else -1:3d}   0   0"
                  "       0.000   0   5   0",
                  "!", f"{symbol:<20s}     <--Space group symbol"]
        if ops is not None:
            lines += ["!Nsym Cen Laue MagMat", f"{len(ops):4d}{phase[5]:4d}   1   0"]
            lines += ["SYMM " + o for o in ops]
        lines.append("!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes")
        for lab, typ, x, y, z, b, occ in atoms:
            lines.append(f"{lab:<6s} {typ:<4s}  {x:10.7f} {y:10.7f} {z:10.7f} {b:8.5f} {occ:10.7f}   0   0   0    0")
            lines.append("                  0.00     0.00     0.00     0.00      0.00")
        lines += ["!-------> Profile Parameters for Pattern #  1",
                  "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model",
                  "  1.00000   0.50000   0.00000   0.00000   0.00000   0.00000       0",
                  "     0.00      0.00     0.00     0.00     0.00     0.00",
                  "!       U         V          W           X          Y        GauSiz   LorSiz Size-Model",
                  "  0.00000   0.00000   0.01000   0.00000   0.00000   0.00000   0.00000    0",
                  "     0.00      0.00     0.00     0.00     0.00     0.00     0.00",
                  "!     a          b         c        alpha      beta       gamma      #Cell Info",
                  "  " + " ".join(f"{v:10.6f}" for v in cell),
                  "     0.00      0.00      0.00      0.00      0.00      0.00",
                  "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4",
                  "  0.00000   0.00000   0.00000   0.00000   0.00000   0.00000",
                  "     0.00      0.00      0.00      0.00      0.00      0.00"]
    lines += ["!  2Th1/TOF1    2Th2/TOF2  Pattern to plot", f"{thmin:10.3f} {thmax:10.3f}     1", ""]
    return "\n".join(lines)
