#!/usr/bin/python3
"""Writes the table of platform/vexp.cpp: 2^(i/128) for i = 0 .. 127 rounded
to a double, and the rounding error relative to it, from mpmath at 300 bits.

    /usr/bin/python3 tools/gen_vexp_table.py          # prints the table
    /usr/bin/python3 tools/gen_vexp_table.py --check  # compares it with the source
"""
import os
import sys

import mpmath


def table_lines():
    mpmath.mp.prec = 300
    entries = []
    for i in range(128):
        exact = mpmath.power(2, mpmath.mpf(i) / 128)
        value = float(exact)
        tail = float((exact - value) / value)
        entries.append("{%s, %s}" % (value.hex(), tail.hex()))
    lines = []
    for k in range(0, 128, 2):
        lines.append(("" if k == 0 else "    ") + ", ".join(entries[k:k + 2]) + ",")
    return ["constexpr Power_Entry POWERS[128] = {"] + lines + ["};"]


def main():
    lines = table_lines()
    if "--check" not in sys.argv[1:]:
        print("\n".join(lines))
        return 0
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "vexp.cpp")
    source = open(path).read().splitlines()
    start = source.index(lines[0])
    if source[start:start + len(lines)] != lines:
        print("platform/vexp.cpp: the table differs from the one computed here")
        return 1
    print("platform/vexp.cpp: the table is the one computed here")
    return 0


if __name__ == "__main__":
    sys.exit(main())
