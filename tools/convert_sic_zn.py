#!/usr/bin/env python3
"""Converts the two-column SiC_Zn.dat sample of the Debian package fityk
(2theta and counts, Cu K-alpha1 1.54051 A, 20 to 100 degrees by 0.02) into the
free-format data file of the example job examples/sic-zn: a provenance
comment, the limits line "first step last", then the counts ten per line.

Usage: convert_sic_zn.py [source] [target]
"""
import sys

SOURCE = "/usr/share/fityk/samples/SiC_Zn.dat"


def convert(source, target):
    angles, counts = [], []
    with open(source) as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            angles.append(float(words[0]))
            counts.append(float(words[1]))
    step = round((angles[-1] - angles[0]) / (len(angles) - 1), 6)
    for i, a in enumerate(angles):
        if abs(a - (angles[0] + i * step)) > 1e-4:
            raise SystemExit(f"{source}: the abscissae are not evenly spaced at point {i + 1}")
    with open(target, "w") as out:
        out.write(f"! SiC and Zn, Cu K-alpha1 1.54051 A: {source} of the Debian package fityk"
                  f" ({len(counts)} points)\n")
        out.write(f"  {angles[0]:.4f}  {step:.4f}  {angles[-1]:.4f}\n")
        for i in range(0, len(counts), 10):
            out.write("".join(f"{c:8.0f}" for c in counts[i:i + 10]) + "\n")


if __name__ == "__main__":
    convert(sys.argv[1] if len(sys.argv) > 1 else SOURCE,
            sys.argv[2] if len(sys.argv) > 2 else "examples/sic-zn/sic_zn.dat")
