"""Unformatted files of plat::io against the Fortran run time (gfortran).

fortran/unf_oracle.f90 is compiled with gfortran in a temporary folder.  Both
it and probe_unformatted write a sequential and a stream file with the same
records; the files must agree byte for byte.  Then each program reads the
other's files back, and both listings must show the values below, which are
worked out here independently of either program.

Usage: oracle_unformatted.py <folder of the probes>
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
NBIG = 3000
# 1.5, -0.1, and huge(1.0), tiny(1.0) of IEEE single precision.
REALS = (1.5, -0.1, (2.0 - 2.0 ** -23) * 2.0 ** 127, 2.0 ** -126)


def bits4(x):
    return "R4 %08X" % struct.unpack("<I", struct.pack("<f", x))[0]


def bits8(x):
    return "R8 %016X" % struct.unpack("<Q", struct.pack("<d", x))[0]


def expected_values():
    """The listing of one 'read' run, as the record layout prescribes."""
    ints = ["I 1", "I -2", "I 2147483647", "I -2147483648"]
    reals = [bits4(x) for x in REALS]
    doubles = [bits8(3.141592653589793), bits8(-1.0e-300)]
    texts = ["C |Dalverin  |", "C |xyz|"]
    mixed = ["I 42", bits4(2.5), "C |end|", bits8(0.125)]
    big = ["I %d" % (i * 7 - 5000) for i in range(1, NBIG + 1)]
    seq = ["SEQ"] + ints + reals + doubles + texts + mixed + big + mixed + ["END"]
    stream = ["STREAM"] + ints + reals + doubles + texts + mixed + big + ["END"]
    return seq + stream


def record(payload):
    n = struct.pack("<i", len(payload))
    return n + payload + n


def expected_files():
    """The bytes of both files, built from the layout alone."""
    recs = [
        struct.pack("<4i", 1, -2, 2147483647, -2147483648),
        struct.pack("<4f", *REALS),
        struct.pack("<2d", 3.141592653589793, -1.0e-300),
        b"Dalverin  xyz",
        b"",
        struct.pack("<if", 42, 2.5) + b"end" + struct.pack("<d", 0.125),
        struct.pack("<%di" % NBIG, *[i * 7 - 5000 for i in range(1, NBIG + 1)]),
    ]
    return b"".join(record(r) for r in recs), b"".join(recs)


def run(cmd):
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=120)
    if p.returncode != 0:
        sys.stdout.write("FAILED: %s (exit %d)\n%s%s" % (" ".join(cmd), p.returncode,
                                                          p.stdout[-2000:], p.stderr[-2000:]))
        sys.exit(1)
    return p.stdout.splitlines()


def compare_listing(name, got, want):
    if got == want:
        return 0
    for i, (g, w) in enumerate(zip(got, want)):
        if g != w:
            print("%s: line %d is %r, expected %r" % (name, i + 1, g, w))
            return 1
    print("%s: %d lines, expected %d" % (name, len(got), len(want)))
    return 1


def main():
    if len(sys.argv) != 2:
        print("usage: oracle_unformatted.py <probe folder>")
        return 2
    probe = os.path.join(sys.argv[1], "probe_unformatted")
    gfortran = shutil.which("gfortran")
    if not gfortran:
        print("FAILED: gfortran not found")
        return 1
    bad = 0
    with tempfile.TemporaryDirectory(prefix="dalverin_unf_") as tmp:
        exe = os.path.join(tmp, "unf_oracle")
        run([gfortran, "-O0", "-J", tmp, "-o", exe,
             os.path.join(HERE, "fortran", "unf_oracle.f90")])
        run([exe, "write", tmp])
        run([probe, "write", tmp])

        seq_want, stream_want = expected_files()
        for kind, want in (("seq", seq_want), ("stream", stream_want)):
            with open(os.path.join(tmp, kind + "_f.bin"), "rb") as f:
                ref = f.read()
            with open(os.path.join(tmp, kind + "_cpp.bin"), "rb") as f:
                ours = f.read()
            if ref != want:
                print("%s: gfortran's file differs from the layout worked out here" % kind)
                bad += 1
            if ours != ref:
                at = next((i for i, (a, b) in enumerate(zip(ours, ref)) if a != b),
                          min(len(ours), len(ref)))
                print("%s: our file differs from gfortran's at byte %d (sizes %d, %d)"
                      % (kind, at, len(ours), len(ref)))
                bad += 1

        want = expected_values()
        bad += compare_listing(
            "probe reading gfortran's files",
            run([probe, "read", os.path.join(tmp, "seq_f.bin"),
                 os.path.join(tmp, "stream_f.bin")]), want)
        bad += compare_listing(
            "gfortran reading our files",
            run([exe, "read", os.path.join(tmp, "seq_cpp.bin"),
                 os.path.join(tmp, "stream_cpp.bin")]), want)
    print("unformatted files: %s" % ("all match" if bad == 0 else "%d mismatches" % bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
