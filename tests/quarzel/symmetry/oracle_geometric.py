"""Compares the geometric symbols of the operators of every tabulated
setting with cctbx (sgtbx rotation_part_info and translation_part_info).

For every operator, and for the same operator with its translation moved
by -1 along x, the probe's symbol must name the rotation type and sense of
sgtbx, print the intrinsic (screw or glide) part of sgtbx, give a glide the
letter of its glide vector, and locate the element at points that the
operator (with its intrinsic part removed) leaves fixed.
Usage: oracle_geometric.py <folder of the probes>
"""

import os
import re
import sys
from fractions import Fraction

from cctbx import sgtbx

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402


def frac(text):
    return float(Fraction(text))


def triplet(text):
    return [frac(c) for c in text.split(",")]


def location_points(text, params=((0.31, 0.57, 0.83), (-0.45, 0.12, 0.66))):
    """Points of the location text, its parameters x, y, z given values."""
    expr = re.sub(r"(\d)([xyz])", r"\1*\2", text)
    pts = []
    for x, y, z in params:
        pts.append([eval(c, {}, {"x": x, "y": y, "z": z}) for c in expr.split(",")])
    return pts


def apply(r, t, p):
    return [sum(r[3 * i + j] * p[j] for j in range(3)) + t[i] for i in range(3)]


def close(a, b, tol=2e-4):
    return all(abs(u - v) <= tol for u, v in zip(a, b))


def letter_of(w):
    """Glide letter of a glide vector, its components taken modulo 1 into
    (-1/2, 1/2]: one half along an axis a, b, c; halves along two or three
    axes n; quarters along two or three axes d; else g."""
    red = []
    for x in w:
        x = x - round(x)
        if x <= -0.5 + 1e-6:
            x += 1.0
        red.append(abs(x))
    halves = [i for i, x in enumerate(red) if abs(x - 0.5) < 1e-6]
    quarters = [i for i, x in enumerate(red) if abs(x - 0.25) < 1e-6]
    zeros = [i for i, x in enumerate(red) if x < 1e-6]
    if len(halves) == 1 and len(zeros) == 2:
        return "abc"[halves[0]]
    if len(halves) >= 2 and len(halves) + len(zeros) == 3:
        return "n"
    if len(quarters) >= 2 and len(quarters) + len(zeros) == 3:
        return "d"
    return "g"


def check(tally, label, op, symbol):
    r = [float(v) for v in op.r().num()]
    den = op.t().den()
    t = [v / den for v in op.t().num()]
    rinfo = op.r().info()
    kind = rinfo.type()
    tinfo = sgtbx.translation_part_info(op)
    ip = [v / tinfo.intrinsic_part().den() for v in tinfo.intrinsic_part().num()]
    what = f"{label} {op.as_xyz()} -> '{symbol}'"
    words = symbol.split(" ")
    if kind == 1:
        ok = symbol == "1" if close(t, [0, 0, 0]) else symbol.startswith("t (")
        tally.check(ok, what)
        return
    if kind == -1:
        tally.check(words[0] == "-1" and close(triplet(words[1]), [v / 2 for v in t]), what)
        return
    if kind == -2:
        if close(ip, [0, 0, 0]):
            tally.check(words[0] == "m", what + " (mirror)")
        else:
            tally.check(words[0] == letter_of(ip), what + f" (letter, glide {ip})")
            if words[0] in "ndg":
                tally.check(close(triplet(words[1].strip("()")), ip), what + " (glide vector)")
        pts = location_points(words[-1])
        rest = [t[i] - ip[i] for i in range(3)]
        tally.check(all(close(apply(r, rest, p), p) for p in pts), what + " (plane)")
        return
    head = words[0]
    # sgtbx gives the sense about its own axis direction ev; the symbol about
    # the direction of the axis it prints.
    axis_text = words[-1] if kind > 0 else symbol.split(" ", 1)[1].split("; ")[0]
    p0, p1 = location_points(axis_text, ((0, 0, 0), (1, 1, 1)))
    along = sum(e * (b - a) for e, a, b in zip(rinfo.ev(), p0, p1))
    sense = rinfo.sense() if along > 0 else -rinfo.sense()
    expect_head = str(kind) if kind == 2 else f"{kind}{'+' if sense > 0 else '-'}"
    tally.check(head == expect_head, what + f" (type {kind}, sense {rinfo.sense()})")
    if kind > 0:
        screw = not close(ip, [0, 0, 0])
        if screw:
            tally.check(close(triplet(words[1].strip("()")), ip), what + " (screw part)")
        pts = location_points(words[-1])
        rest = [t[i] - ip[i] for i in range(3)]
        tally.check(all(close(apply(r, rest, p), p) for p in pts), what + " (axis)")
        return
    # Rotoinversion: inversion point after ";", axis of the square before it.
    axis_text, point_text = symbol.split(" ", 1)[1].split("; ")
    q = triplet(point_text)
    tally.check(close(apply(r, t, q), q), what + " (inversion point)")
    r2 = [sum(r[3 * i + k] * r[3 * k + j] for k in range(3)) for i in range(3) for j in range(3)]
    t2 = [sum(r[3 * i + j] * t[j] for j in range(3)) + t[i] for i in range(3)]
    pts = location_points(axis_text)
    tally.check(all(close(apply(r2, t2, p), p) for p in pts), what + " (axis)")


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_geometric")
    cases = []
    for s in sgtbx.space_group_symbol_iterator():
        group = sgtbx.space_group(s.hall())
        label = s.universal_hermann_mauguin()
        for op in group.all_ops():
            cases.append((label, op))
            t = op.t()
            num = list(t.num())
            num[0] -= t.den()
            cases.append((label, sgtbx.rt_mx(op.r(), sgtbx.tr_vec(num, t.den()))))
    out = run_probe(folder, "probe_geometric", stdin="".join(op.as_xyz() + "\n" for _, op in cases))
    symbols = out.split("\n")
    for (label, op), symbol in zip(cases, symbols):
        check(tally, label, op, symbol)
    tally.check(len(symbols) >= len(cases), "probe printed too few lines")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
