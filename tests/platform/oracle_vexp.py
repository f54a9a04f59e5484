"""Checks plat::vexp (probe_vexp) against exponentials from mpmath.

About two million arguments in blocks of equally spaced doubles, x0 + j h,
chosen so that every x0 + j h is exact: the whole range from -746 to 710
in steps of about 1e-3, denser blocks where the result is subnormal and
where it nears overflow, and blocks about 0 down to 2^-60.  mpmath gives
exp(x0) and exp(h) of each block; the exponentials along the block follow
by multiplying fixed-point integers of 200 significant bits (an error below
2^-180 after the longest block), and the correctly rounded double of each
is a correctly rounded integer quotient of Python.  Every result must be
within 1 ulp of the correctly rounded one (adjacent bit patterns), and
where the result is a normal double within 0.52 ulp of the exact value.

Single arguments where the result must be exact: exp(0) = exp(-0) = 1,
1 for |x| <= 2^-54, 0 below -745.2 and for -inf, +inf above 709.79 and
for +inf, NaN for NaN.

Usage: oracle_vexp.py <folder of the probes>
"""
import math
import os
import random
import struct
import subprocess
import sys
from fractions import Fraction

import mpmath as mp

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from oracle_util import Tally  # noqa: E402

TALLY = Tally("oracle_vexp")
check = TALLY.check
mp.mp.prec = 260
BITS = 200
DBL_MIN = 2.0 ** -1022


def fixed_exp(x, p):
    """floor(exp(x) 2^p) for a float x."""
    return int(mp.floor(mp.ldexp(mp.exp(mp.mpf(x)), p)))


def blocks():
    """(x0, h, n) with x0 + j h exact for every j < n."""
    rnd = random.Random(147)
    out = []
    # The whole range: blocks of span 20, step about 1e-3 (an odd multiple
    # of 2^-20, so the reduction's remainders spread over their interval).
    x = -746.0
    while x < 710.0:
        m = 2 * rnd.randint(450, 600) + 1
        h = m * 2.0 ** -20
        n = min(20000, int((710.0 - x) / h) + 1)
        out.append((x, h, n))
        x = x + n * h
        x = math.floor(x * 2 ** 20) / 2 ** 20
    # Subnormal results, and the approach to overflow.
    out.append((-745.25, 3 * 2.0 ** -18, 480000))
    out.append((709.0, 3 * 2.0 ** -20, 275000))
    # About 0, down to 2^-60.
    for e in (1, 3, 6, 10, 16, 24, 34, 45, 53, 60):
        scale = 2.0 ** -e
        n = 20000
        h = (2 * rnd.randint(1, 50) + 1) * scale * 2.0 ** -14
        out.append((-scale, h, n))
    return out


def rounded(e, p):
    """The double nearest e / 2^p (inf beyond the largest)."""
    try:
        return e / (1 << p) if p >= 0 else float(e << -p)
    except OverflowError:
        return math.inf


def ulps_off(y, e, p):
    """|y - e/2^p| in units of the last place of y."""
    exact = Fraction(e) / Fraction(2) ** p
    yf = Fraction(y)
    ulp = Fraction(math.ulp(y)) if y != 0.0 else Fraction(math.ulp(0.0))
    return float(abs(yf - exact) / ulp)


def bits(v):
    return struct.unpack("<q", struct.pack("<d", v))[0]


def main(folder):
    probe = os.path.join(folder, "probe_vexp")
    cases = blocks()
    specials = [0.0, -0.0, 2.0 ** -54, -(2.0 ** -54), 1e-300, -1e-300, 5e-324, -5e-324,
                -745.2, -746.0, -800.0, -1e300, -math.inf, 709.79, 710.0, 1e300, math.inf, math.nan]
    text = "".join("%s %s %d\n" % (x0.hex(), h.hex(), n) for x0, h, n in cases)
    text += "".join("%s 0x0p+0 1\n" % v.hex() for v in specials)
    out = subprocess.run([probe], input=text.encode(), capture_output=True, check=True).stdout
    total = sum(n for _, _, n in cases) + len(specials)
    check(len(out) == 8 * total, "probe wrote %d bytes for %d values" % (len(out), total))
    if len(out) != 8 * total:
        return TALLY.finish()
    got = struct.unpack("<%dd" % total, out)
    pos = 0
    worst_normal = 0.0
    worst_any = 0.0
    for x0, h, n in cases:
        p = BITS - math.floor(x0 / math.log(2.0))
        e = fixed_exp(x0, p)
        step = fixed_exp(h, BITS)
        for j in range(n):
            y = got[pos + j]
            ref = rounded(e, p)
            if y != ref:
                x = x0 + j * h
                if math.isinf(ref) or math.isinf(y) or abs(bits(y) - bits(ref)) > 1:
                    check(False, "exp(%s) = %r, correctly rounded %r" % (x.hex(), y, ref))
                else:
                    off = ulps_off(y, e, p)
                    worst_any = max(worst_any, off)
                    if y >= DBL_MIN:
                        worst_normal = max(worst_normal, off)
                        check(off <= 0.52, "exp(%s) = %r is %.3f ulp off" % (x.hex(), y, off))
            e = (e * step) >> BITS
        pos += n
        TALLY.checked += n
    for v in specials:
        y = got[pos]
        pos += 1
        if math.isnan(v):
            want = math.nan
        elif v == 0.0 or abs(v) <= 2.0 ** -54:
            want = 1.0
        elif v <= -745.2:
            want = 0.0
        elif v >= 709.79:
            want = math.inf
        else:
            want = None
        if want is None:
            continue
        ok = math.isnan(y) if math.isnan(want) else y == want
        check(ok, "exp(%r) = %r, must be %r" % (v, y, want))
    print("arguments: %d; largest error where the result differs from the correctly rounded one: "
          "%.4f ulp (normal results), %.4f ulp (all)" % (total, worst_normal, worst_any))
    return TALLY.finish()


sys.exit(main(sys.argv[1]))
