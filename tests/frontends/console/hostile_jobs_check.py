"""Hostile jobs run by the console program: copies of the example job with
one hostile line each (magnetic settings whose cell is 10^4 or about 190
times smaller, an operator with a 20-digit denominator, an operator of no
finite order, a count "NaN", limits running backwards, limits running past
180 degrees, an X, Y, sigma file whose abscissa goes back, a time-of-flight
profile shape in a constant-wavelength pattern, a profile-matching phase of
variable scale without its reflection file).  Each job must stop while
reading or setting up,
with its reader's message, exit status 1 and without " => END", within the
time limit (the first of them ran for days, the others ended with a
refinement of wrong or not-a-number values, the last one with status 0).

Arguments: the console program dalverin and the folder of the example.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

PROGRAM, EXAMPLE = sys.argv[1], sys.argv[2]
LIMIT = 60.0  # seconds, for the sanitized build; the hang was days: only a guard against a hang

PCR = open(os.path.join(EXAMPLE, "sic_zn.pcr")).read()
DAT = open(os.path.join(EXAMPLE, "sic_zn.dat")).read()
HEADER = ("   2   0   0 0.0 0.0 1.0   0   0   0   0   0       0.000   0   5   0\n!\n"
          "F -4 3 m                 <--Space group symbol\n")
assert HEADER in PCR
SECOND_PHASE = "!" + "-" * 79 + "\n!  Data for PHASE number:   2"
assert PCR.count(SECOND_PHASE) == 1


def magnetic(setting, symbol="Pn'ma'", parent="Pnma  IT_number:   62"):
    return PCR.replace(HEADER,
                       "   2   0   0 0.0 0.0 1.0  10   0   2   0   0       0.000   0   5   0\n!\n"
                       "%-24s <--Magnetic Space Group Symbol\n" % symbol +
                       "Transform to standard: " + setting + "    <--Basis transformation\n"
                       "Parent space group: " + parent + "  <--Nonmagnetic parent group\n"
                       "Transform from Parent: a,b,c;0,0,0   <--Basis transformation from parent\n", 1)


def operators(op):
    return PCR.replace(HEADER,
                       "   2   0   0 0.0 0.0 1.0   0   0  -1   0   0       0.000   0   5   0\n!\n"
                       "P 1                      <--Space group symbol\n"
                       "!Nsym Cen Laue MagMat\n   2   1   1   0\nSYMM x,y,z\nSYMM " + op + "\n", 1)


def data(range_line, second_count=None):
    """The data file with its range line, and the second count of the
    first line of counts replaced."""
    lines = DAT.split("\n")
    lines[1] = range_line
    if second_count:
        counts = lines[2].split()
        counts[1] = second_count
        lines[2] = " ".join("%7s" % c for c in counts)
    return "\n".join(lines)


def variable_scale_without_file():
    """Phase 1 of the example as a profile-matching phase of variable scale
    (Jbt 3, which takes its intensities from a reflection file: no atoms)
    with Irf 0."""
    atoms = ("Si     SI      0.00000  0.00000  0.00000  0.50000  0.04167   0   0   0    0\n"
             "                  0.00     0.00     0.00     0.00      0.00\n"
             "C      C       0.25000  0.25000  0.25000  0.50000  0.04167   0   0   0    0\n"
             "                  0.00     0.00     0.00     0.00      0.00\n")
    assert PCR.count(atoms) == 1
    return PCR.replace(HEADER, HEADER.replace("   2   0   0 0.0 0.0 1.0   0   0", "   0   0   0 0.0 0.0 1.0   3   0"),
                       1).replace(atoms, "", 1)


def xys_job():
    """The example job reading its data as X, Y, sigma lines (Ins 10)."""
    line = "   0   0   1   1   1   0   0   0   0   3   0   0   0   0   0   0   0"
    assert line in PCR
    return PCR.replace(line, "   0   0   1   1   1   0   0   0   0   3  10   0   0   0   0   0   0", 1)


def xys_data():
    """The counts of the example as X, Y, sigma lines after an XYDATA
    heading; the sixth abscissa is 20.06 in place of 20.10, below the fifth."""
    counts = " ".join(DAT.split("\n")[2:]).split()
    lines = ["XYDATA", "h2", "h3", "h4", "h5", "h6"]
    for i, c in enumerate(counts):
        x = 20.0 + 0.02 * i if i != 5 else 20.06
        lines.append("%.4f %s %.3f" % (x, c, max(float(c), 1.0) ** 0.5))
    return "\n".join(lines) + "\n"


CASES = [
    ("magnetic setting 0.0001a", magnetic("0.0001a,b,c;0,0,0"), DAT,
     "The change of cell needs more lattice translations than 192"),
    # A cell 192.8 times the standard one that no lattice vector spans, and a
    # face-centred one 190 times longer along c (760 lattice points).
    ("magnetic setting 0.1731a,0.1731b,0.1731c", magnetic("0.1731a,0.1731b,0.1731c;0,0,0"), DAT,
     " => Error! The total multiplicity has not been recovered"),
    ("magnetic setting 0.0052632c of Fm'-3'c",
     magnetic("a,b,0.0052632c;0,0,0", "Fm'-3'c", "Fm-3c IT_number:  226"), DAT,
     "The change of cell needs more lattice translations than 192"),
    ("20-digit denominator", operators("x,y,z+1/99999999999999999999"), DAT,
     " Error in symmetry operator: SYMM x,y,z+1/99999999999999999999"),
    ("operator of no finite order", operators("y,x-y,z"), DAT,
     " Error in symmetry operator: SYMM y,x-y,z"),
    # The title, the range, then the counts from line 3 on, seven columns
    # each after a blank: the second begins in column 9.
    ("count NaN", PCR, data("  20.0000  0.0200  100.0000", "NaN"),
     " Non-finite value in the profile data file sic_zn.dat (line 3, column 13): 'NaN'"),
    ("limits backwards", PCR, data("  100.0000  0.0200  20.0000"),
     " Limits (start, step, end) that give no points in the data file sic_zn.dat (line 2)"),
    # Limits that run past 180 degrees: point 1302 is the first beyond.
    ("angles beyond 180 degrees", PCR, data("  154.0000  0.0200  234.0000"),
     " Angle above 180 degrees 2theta in the profile data file sic_zn.dat (point 1302): 180.0"),
    # The counts as an X, Y, sigma file (Ins 10) whose abscissa goes back at
    # its line 12 (the sixth point after the heading).
    ("abscissa going back", xys_job(), xys_data(),
     " Abscissa not above the previous one in the profile data file sic_zn.dat (line 12): 20.0600 after "
     "20.0800"),
    # The back-to-back exponentials of profile 9 need time-of-flight peak
    # parameters: in a constant-wavelength pattern they were 0/0.  (The
    # phase then has a shape line, Shp1 and Shp2 with their codes.)
    ("time-of-flight shape at constant wavelength",
     PCR.replace(HEADER, HEADER.replace("   0   5   0\n", "   0   9   0\n"), 1).replace(
         SECOND_PHASE, "  0.0 0.0 0.0 0.0\n" + SECOND_PHASE, 1), DAT,
     " => Profile function  9 of phase  1 in pattern  1 is a time-of-flight shape: the pattern is not time of flight"),
    ("variable scale without its reflection file", variable_scale_without_file(), DAT,
     " =>   If ABS(JBT)=3 then IRF must be = 2\n =>  Program interrupted"),
]

failures = 0
for name, pcr, dat, message in CASES:
    d = tempfile.mkdtemp(prefix="dalverin_hostile_")
    try:
        with open(os.path.join(d, "sic_zn.pcr"), "w") as f:
            f.write(pcr)
        with open(os.path.join(d, "sic_zn.dat"), "w") as f:
            f.write(dat)
        start = time.monotonic()
        p = subprocess.run([PROGRAM, "sic_zn"], input="", capture_output=True, text=True, cwd=d,
                           timeout=LIMIT * 5)
        took = time.monotonic() - start
        out = p.stdout + p.stderr
        problems = []
        if message not in out:
            problems.append("no message %r" % message)
        if " => END" in out:
            problems.append("the job went on to its end")
        if p.returncode != 1:
            problems.append("status %d" % p.returncode)
        # The PCR file is never changed by a job that stops while reading it.
        if open(os.path.join(d, "sic_zn.pcr")).read() != pcr:
            problems.append("the PCR file was changed")
        if problems:
            failures += 1
            print("FAIL %s: %s\n%s" % (name, "; ".join(problems), out[-2000:]))
        else:
            print("ok   %s (%.1f s, status %d)" % (name, took, p.returncode))
    finally:
        shutil.rmtree(d)
sys.exit(1 if failures else 0)
