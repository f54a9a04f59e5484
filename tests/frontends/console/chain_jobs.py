"""Jobs run one after another from the PCR file that the console program
wrote for the run before, as users chain them: the example job with every
code word 0, a single-crystal refinement and a single-crystal simulation
written here, and the helpers that run them and read their results.
Shared by the oracle scripts of the chained runs."""
import os
import re
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.normpath(os.path.join(HERE, "..", "..", "..", "examples", "sic-zn"))

# The code words of the example (value and code as written, then with code
# 0), and its cycle count made 1.
CODES_ZERO = [("  0.00000  11.0  0.00000", "  0.00000   0.0  0.00000"),
              ("    21.00   31.00   41.00    0.00", "     0.00    0.00    0.00    0.00"),
              ("    51.00      0.00", "     0.00      0.00"),
              ("     0.00      0.00    71.00", "     0.00      0.00     0.00"),
              ("    61.00     61.00     61.00", "     0.00      0.00      0.00"),
              ("    81.00    121.00", "     0.00      0.00"),
              ("     0.00      0.00   111.00", "     0.00      0.00     0.00"),
              ("    91.00     91.00    101.00", "     0.00      0.00      0.00"),
              ("     12    !Number of refined parameters", "      0    !Number of refined parameters")]
CYCLES = (" 30  0.10  1.00", "  1  0.10  1.00")

# The job and flag lines of the example (single-pattern form).
JOB_LINE = "   0   5   2   0   0   0   0   0   0   0   1   0   0   0   0   0   0   0   0"
FLAG_LINE = "   0   0   1   1   1   0   0   0   0   3   0   0   0   0   0   0   0"
# Phase lines of the example: SiC, then Zn.
SIC_LINE = "   2   0   0 0.0 0.0 1.0   0   0   0   0   0       0.000   0   5   0"
ZN_LINE = "   1   0   0 0.0 0.0 1.0   0   0   0   0   0       0.000   0   5   0"


def example_text(title=None):
    """The example job with every code word 0 and one cycle; title replaces
    the first line when given."""
    with open(os.path.join(EXAMPLE, "sic_zn.pcr")) as f:
        text = f.read()
    for old, new in CODES_ZERO + [CYCLES]:
        assert text.count(old) >= 1, "code line %r in the example" % old
        text = text.replace(old, new)
    if title is not None:
        text = title + text[text.index("\n"):]
    return text


def example_data(thin=1):
    """The example's data file; with thin, every thin-th count only (the
    step thin times as large), for runs that are to be quick."""
    with open(os.path.join(EXAMPLE, "sic_zn.dat")) as f:
        text = f.read()
    if thin == 1:
        return text
    lines = text.split("\n")
    start, step, end = (float(v) for v in lines[1].split())
    y = [v for line in lines[2:] for v in line.split()][::thin]
    rows = [" ".join(y[i:i + 10]) for i in range(0, len(y), 10)]
    return "\n".join([lines[0], "%10.4f%10.4f%10.4f" % (start, step * thin, end)] + rows) + "\n"


def xy_sigma_data():
    """The example's counts as X, Y, sigma lines (Ins 10) after six lines
    of comments."""
    lines = example_data().split("\n")
    start, step, _ = (float(v) for v in lines[1].split())
    y = [float(v) for line in lines[2:] for v in line.split()]
    rows = ["%10.4f %10.1f %8.3f" % (start + i * step, v, max(v, 1.0) ** 0.5) for i, v in enumerate(y)]
    return "X Y sigma of the example\n" + "comment\n" * 5 + "\n".join(rows) + "\n"


# A single-crystal job: the head with the job line of one phase, Cry 1
# refining integrated intensities, Cry 4 simulating them; the phase blocks
# and the wavelength line with the orientation matrix after them.
SX_HEAD = """{title}
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
{job:4d}   0{nph:4d}   0   0   0   0   0   0   0   0   0   0{nre:4d}{cry:4d}   0   0   0   0
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   1   0   1   0   0   0   0   0   0   0   0   0   0   0   0
!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0
   1 0.01 1.00 1.00 1.00 1.00     1.0000   0.000   60.0000   0.000   0.000
!
      0    !Number of refined parameters
"""
SX_PHASE = """!-------------------------------------------------------------------------------
{name}
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
{nat:4d}   0   0 0.0 0.0 1.0   0   4   0   0   0         0.000   0   0   0
!
{group}
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
{atoms}!-------> Profile Parameters for Pattern #  1
! Scale Factors
  {scale}   0.0 0.0 0.0 0.0 0.0  1
  0.00  0.0 0.0 0.0 0.0 0.0
! Extinction Parameters
  0.0 0.0 0.0 0.0 0.0 0.0 0.0  0
  0.0 0.0 0.0 0.0 0.0 0.0 0.0
!     a          b         c        alpha      beta       gamma
  {cell}
  0.0 0.0 0.0 0.0 0.0 0.0
!  x-Lambda/2
  0.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0
"""
SX_ATOM = "{0:<6s} {1:<4s}  {2:8.5f} {3:8.5f} {4:8.5f} {5:8.5f}  1.00000   0   0   0    0\n" \
          "                  0.00     0.00     0.00     0.00     0.00\n"
SX_PHASES = [
    SX_PHASE.format(name="Monoclinic phase", nat=3, group="P 1 21/c 1", scale="10.00000",
                    cell="5.5000 7.0000 8.0000 90.0000 105.0000 90.0000",
                    atoms="".join(SX_ATOM.format(*a) for a in (("Fe1", "FE", 0.12, 0.23, 0.34, 0.40),
                                                                ("O1", "O", 0.30, 0.05, 0.20, 0.60),
                                                                ("O2", "O", 0.62, 0.41, 0.15, 0.70)))),
    SX_PHASE.format(name="Second phase", nat=1, group="P -1", scale="2.00000",
                    cell="4.1000 5.2000 6.3000 91.0000 92.0000 93.0000",
                    atoms=SX_ATOM.format("Ni1", "NI", 0.11, 0.22, 0.33, 0.55).replace(
                        "0.00     0.00     0.00     0.00     0.00", "11.00    21.00     0.00     0.00     0.00"))]
SX_TAIL = """!  Lambda  Ityp  Ipow  Polarp  Polarm  UB
  1.0000   0   0   0.0   0.0   1
! UB_matrix
  0.131234 -0.021357  0.034561
  0.012345  0.142113 -0.027531
 -0.041379  0.018765  0.119873
!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
   0.000  180.000  1
"""


SX_CELL = "5.5000 7.0000 8.0000 90.0000 105.0000 90.0000"
SX_REFLECTIONS = [(1, 0, 0), (0, 1, 1), (1, 1, 0), (1, 1, 1), (0, 0, 2), (2, 0, 0), (1, 2, 1), (0, 2, 2)]


def sx_text(title="Single crystal, monoclinic", job=0, cry=1, nre=0, limits="", cell=SX_CELL):
    """The monoclinic phase alone, with the limit lines given."""
    phase = SX_PHASES[0].replace(SX_CELL, cell, 1)
    return SX_HEAD.format(title=title, job=job, nph=1, cry=cry, nre=nre) + phase + limits + SX_TAIL


def sx_intensities():
    """An integrated-intensity file of a few reflections of the phase."""
    rows = "".join("%4d%4d%4d%13.4f%13.4f%3d\n" % (h, k, l, 100.0 + 10 * h + k, 3.0, 1)
                   for h, k, l in SX_REFLECTIONS)
    return "Observed intensities\n(3i4,2f13.4,i3)\n  1.0000   0   0\n" + rows


def put(folder, name, text):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "w") as f:
        f.write(text)


def read(folder, name):
    with open(os.path.join(folder, name)) as f:
        return f.read()


def run(program, folder, code, *args):
    """Runs the job; (ended at " => END" with status 0, what it printed)."""
    p = subprocess.run([program, code] + list(args), input="", capture_output=True, text=True, cwd=folder,
                       timeout=600)
    out = p.stdout.rstrip("\n").split("\n")
    return p.returncode == 0 and out[-1] == " => END", p.stdout + p.stderr


def stop_reason(printed):
    """The message of a run that stopped: the first line of the reader's
    report after " Error reading the PCR file:", else the last line before
    the stop."""
    lines = [l.strip() for l in printed.split("\n") if l.strip()]
    words = [l.lstrip("=> ").strip() for l in lines]
    for i, l in enumerate(words):
        if l.startswith("Error reading the PCR file"):
            rest = [x for x in words[i + 1:] if x and not x.startswith(("Please check", "Program interrupted"))]
            return rest[0] if rest else l
    # The closing lines of a run cut short (times, files) and the notice of
    # its abnormal end say nothing of the reason.
    closing = [i for i, x in enumerate(words) if x.startswith("CPU Time:")]
    if closing:
        words = words[:closing[-1]]
    tail = [x for x in words if x and "interrupted" not in x and x != "END" and "Abnormal end" not in x]
    return tail[-1] if tail else "no output"


def cycle_chi2(folder, code):
    """The chi2 of each cycle of the last run, from its listing."""
    values = [float(v) for v in re.findall(r"Conventional Rietveld Rp,Rwp,Re and Chi2:\s+\S+\s+\S+\s+\S+\s+(\S+)",
                                           read(folder, code + ".out"))]
    # Each cycle lists the line twice.
    return values[::2]


def switch_rows(text):
    """The switch lines of a PCR file by their comment: the fields of the
    line after each comment line of switches, all of them in order."""
    lines = text.split("\n")
    keys = ("!Job Npr", "!Nph Dum", "!Ipr Ppl", "!Mat Pcr", "!Nat Dis", "!Irf Npr", "!NCY", "!Jvi Jdi")
    rows = []

    def values(key, line):
        words = line.split()
        # The ATZ of a phase line is a value, not a switch.
        if key == "!Nat" and len(words) in (10, 15):
            del words[7 if len(words) == 10 else 11]
        # The cycle count of the run-control line, not its values.
        return words[:1] if key == "!NCY" else words

    for i, l in enumerate(lines[:-1]):
        if l.startswith(keys):
            j = i + 1
            rows.append((l.split()[0], values(l.split()[0], lines[j])))
            # Per-pattern lines follow their comment in the multi-pattern form.
            while l.startswith(("!Job Npr", "!Ipr Ppl")) and j + 1 < len(lines) and "!-> Patt#" in lines[j + 1]:
                j += 1
                rows.append((l.split()[0], values(l.split()[0], lines[j])))
    return rows


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
