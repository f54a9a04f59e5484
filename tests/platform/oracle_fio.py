"""Formatted and list-directed I/O of plat::fio against the Fortran run time.

A table of cases (below) is written to a file and fed to two programs:
fortran/fio_oracle.f90, compiled here with gfortran in a temporary folder,
which runs every case through the Fortran run time, and probe_fio, which runs
it through plat::fio.  Both print, for each case, the status of the
statement and either the records written or the values read; the two
listings are compared line by line, character for character.

After an error status the records and values are not compared (the run time
leaves them undefined); the status must agree.  Cases where the layer
differs on purpose carry the reason in ALLOWED and are reported, not failed.

Usage: oracle_fio.py <folder of the probes>
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# ---- Building cases ------------------------------------------------------


class Item:
    def __init__(self, kind, line):
        self.kind, self.line = kind, line


def h4(x):
    return struct.pack(">f", x).hex().upper()


def h8(x):
    return struct.pack(">d", x).hex().upper()


def i(v):
    return Item("I", "I %d" % v)


def j(v):
    return Item("J", "J %d" % v)


def r(v):
    return Item("R", "R " + (v if isinstance(v, str) else h4(v)))


def d(v):
    return Item("D", "D " + (v if isinstance(v, str) else h8(v)))


def c(a, b):
    return Item("C", "C %s %s" % (h4(a), h4(b)))


def z(a, b):
    return Item("Z", "Z %s %s" % (h8(a), h8(b)))


def lg(v):
    return Item("L", "L " + ("T" if v else "F"))


def a(s):
    return Item("A", s)


def pattern(items):
    ks = [x.kind for x in items]
    if not ks:
        return "N"
    if all(k == ks[0] for k in ks):
        return ks[0]
    if len(ks) > 2 and ks[0] == "A" and all(k == "I" for k in ks[1:]):
        return "AII"
    if len(ks) > 2 and ks[0] == "I" and all(k == "D" for k in ks[1:]):
        return "IDDD"
    return "".join(ks)


CASES = []  # (lines, label, title)
ALLOWED = {}  # label -> reason
NONFINITE = ("the layer refuses NaN and infinity words and a value beyond the item's "
             "precision (IOSTAT_NONFINITE); gfortran takes them")
FILES = []  # (name, bytes) of the input files of the file cases


def add(lines, allow=None):
    label = "%d" % (len(CASES) + 1)
    CASES.append((lines, label, " | ".join(lines[:2])))
    if allow:
        ALLOWED[label] = allow


def write_case(kind, fmt, items, reclen=0, allow=None, nrep=0):
    tl = max([len(x.line) for x in items if x.kind == "A"] + [1])
    lines = ["%s %s %d %d %d %d" % (kind, pattern(items), len(items), reclen, nrep, tl), fmt]
    for x in items:
        lines.append("A " + x.line.ljust(tl) if x.kind == "A" else x.line)
    add(lines, allow)


def W(fmt, *items, allow=None):
    write_case("W", fmt, list(items), allow=allow)


def L(*items, allow=None):
    write_case("L", "*", list(items), allow=allow)


def T(reclen, fmt, *items, allow=None):
    write_case("T", fmt, list(items), reclen=reclen, allow=allow)


def U(reclen, *items, allow=None):
    write_case("U", "*", list(items), reclen=reclen, allow=allow)


def V(fmt, *items, nrep=1, allow=None):
    write_case("V", fmt, list(items), allow=allow, nrep=nrep)


def M(*items, nrep=1, allow=None):
    write_case("M", "*", list(items), allow=allow, nrep=nrep)


def file_case(kind, fmt, pat, n, content, nrep, tlen, allow):
    name = "in_%d.txt" % (len(CASES) + 1)
    FILES.append((name, content.encode("latin-1")))
    add(["%s %s %d 0 %d %d" % (kind, pat, n, nrep, tlen), fmt, name], allow)


def F(fmt, pat, n, content, nrep=10, tlen=1, allow=None):
    file_case("F", fmt, pat, n, content, nrep, tlen, allow)


def G(pat, n, content, nrep=10, tlen=1, allow=None):
    file_case("G", "*", pat, n, content, nrep, tlen, allow)


def S(fmt, pat, n, text, tlen=1, allow=None):
    read_case("S", fmt, pat, n, [text], reclen=len(text), tlen=tlen, allow=allow)


def P(pat, n, text, tlen=1, allow=None):
    read_case("P", "*", pat, n, [text], reclen=len(text), tlen=tlen, allow=allow)


def read_case(kind, fmt, pat, n, records, reclen=None, tlen=1, allow=None):
    if isinstance(records, str):
        records = [records]
    if reclen is None:
        reclen = max([len(x) for x in records] + [1])
    add(["%s %s %d %d %d %d" % (kind, pat, n, reclen, len(records), tlen), fmt] + list(records),
        allow)


def R(fmt, pat, n, records, **kw):
    read_case("R", fmt, pat, n, records, **kw)


def Q(pat, n, records, **kw):
    read_case("Q", "*", pat, n, records, **kw)


def next_float(x, k):
    """The float k steps away from float(x)."""
    b = struct.unpack(">i", struct.pack(">f", x))[0]
    return struct.unpack(">f", struct.pack(">i", b + k))[0]


def next_double(x, k):
    b = struct.unpack(">q", struct.pack(">d", x))[0]
    return struct.unpack(">d", struct.pack(">q", b + k))[0]


OVERFLOW = ("the layer's contract: an internal write that needs a second record or a longer "
            "text gives the positive status IOSTAT_OVERFLOW with the text holding the start "
            "of the record; gfortran gives end of record or end of file and leaves the text "
            "partly written")
PENDING = ("a record left open by $ is ended with a line end when plat::io closes the "
           "file; gfortran leaves the file without one")
INF = float("inf")
NAN = float("nan")


def build_cases():
    # ---- Rounding: ties of exact binary values go to even; other values
    # round by their exact expansion, in each precision.
    ties = [0.25, 0.35, 0.125, 0.375, 2.5, 0.05, 0.45, 1.25, 0.15, 1.005, 2.675, 0.5, 1.5, -0.25]
    for fmt in ["(F6.1)", "(F6.2)", "(F6.0)", "(E12.1)", "(ES12.1)", "(G12.1)", "(EN12.1)",
                "(D12.1)", "(F0.1)", "(F0.2)", "(G12.2)", "(E12.2)"]:
        W(fmt, *[r(v) for v in ties])
        W(fmt, *[d(v) for v in ties])

    # ---- F editing: widths, optional zero, signs, negative zero, tiny and
    # huge magnitudes, asterisk fill.
    fvals = [0.0, -0.0, 0.5, -0.5, -0.01, 0.04, -0.04, 9.96, -9.96, 1000.0, -100.0, 1e-300,
             -1e-300, -0.0005, -0.0015, 0.0005, 0.0025, 123.456, -123.456, 99999.995]
    for fmt in ["(F5.1)", "(F5.2)", "(F4.2)", "(F3.2)", "(F3.1)", "(F2.1)", "(F1.0)", "(F2.0)",
                "(F10.3)", "(F10.0)", "(F8.3)", "(F0.3)", "(F0.0)", "(SP,F6.2)", "(SP,F4.2)"]:
        W(fmt, *[d(v) for v in fvals])
    W("(F50.10)", r(3.4e38), r(-1.0e30))
    W("(F50.10)", d(1.7976931348623157e308 / 1e270), d(-1e30))
    W("(F20.5)", r(1e-45), r(16777217.0))
    W("(F20.5)", d(5e-324), d(2.0 ** 53 + 1))
    W("(F12.4)", *[r(v) for v in [0.1, 0.2, 0.3, 1.0 / 3.0, 2.0 / 3.0, 3.14159265, 1e6]])
    W("(F12.4)", *[d(v) for v in [0.1, 0.2, 0.3, 1.0 / 3.0, 2.0 / 3.0, 3.14159265, 1e6]])

    # ---- E, D, ES, EN: exponent forms, 3-digit exponents, Ee, carries.
    evals = [0.0, -0.0, 1.0, -1.0, 0.99995, 0.999949, 9.9995, 9.9996, 123.456, -0.00099996,
             1e100, 1e-100, 1.5e-99, 0.99995e-99, 1e300, 1e-300, 1e10, 1e-10, 1e-5, -1e-310,
             5e-324, 1.7976931348623157e308]
    for fmt in ["(E12.4)", "(E12.4E3)", "(E12.4E1)", "(E10.3)", "(E9.3)", "(E8.3)", "(E7.3)",
                "(D12.4)", "(D10.3)", "(ES12.4)", "(ES10.3E3)", "(ES14.3E1)", "(EN12.3)",
                "(EN14.3E3)", "(EN9.3)", "(SP,E10.3)", "(SP,E9.3)", "(SP,ES12.3)",
                "(E11.3E3)", "(E12.4E4)", "(ES12.0)", "(EN12.0)"]:
        W(fmt, *[d(v) for v in evals])
    W("(E12.4)", *[r(v) for v in [1e-45, 3.4e38, 0.1, 1e-38, 1.17549435e-38, 65504.0]])
    for v in [999.96, 999.94, 999.9996, 99.99996, 9.99996, 0.99999996, 1e-3, 12345.0, -0.5e-3,
              1.5e300, 1e-310, 0.0]:
        W("(EN14.3,EN14.3E3,EN12.0)", d(v), d(v), d(v))
    W("(EN14.3)", r(99.99996), r(9.99996), r(0.001))

    # ---- Scale factors.
    for fmt in ["(1PE12.4)", "(2PE12.4)", "(-1PE12.4)", "(-3PE12.4)", "(5PE12.4)", "(0PE12.4)",
                "(1PF12.4)", "(-1PF12.4)", "(-2PF12.1)", "(1PG12.4)", "(1PD12.4)",
                "(1PES12.4)", "(1PEN12.4)", "(2PG12.3)", "(-2PG12.3)", "(3PG12.4)",
                "(3PE12.4)", "(-3PE12.4)", "(3PF12.4)"]:
        W(fmt, d(123.456), d(123456.0), d(0.012345), d(0.0), d(-9.99e-100))
    W("(-4PE12.4)", d(123.456))
    W("(6PE12.4)", d(123.456))
    W("(3PE12.4,F12.4)", d(1.0), d(1.0))
    W("(3P,E12.4,0PF12.4)", d(1.0), d(1.0))
    W("(3PE12.4/F12.4)", d(1.0), d(1.0))
    W("(2PF8.3,F8.3)", d(1.0), d(1.0), d(2.0), d(2.0))

    # ---- G: the choice of form, in both precisions, with various d and e.
    gvals = [0.0, -0.0, 0.09, 0.0949, 0.095, 0.09951, 0.0995, 0.1, 0.99949, 0.9995, 1.0,
             9.9949, 9.995, 99.949, 99.95, 999.49, 999.5, 999.51, 1000.0, 1e10, 1e-10,
             123.456, -123.456, 0.5, 0.95, 9.5, 8.5, 0.099, 0.0999999, 1e8, 12345.0]
    for fmt in ["(G10.3)", "(G10.1)", "(G12.4)", "(G15.8)", "(G8.3)", "(G7.3)", "(G5.3)",
                "(G10.3E1)", "(G15.3E4)", "(G25.17)", "(G14.7)", "(SP,G12.3)", "(G10.2)"]:
        W(fmt, *[d(v) for v in gvals])
        W(fmt, *[r(v) for v in gvals])
    # Values next to the limits where the form changes, for d = 1 to 8.
    for dd in range(1, 9):
        fmt = "(G%d.%d)" % (dd + 9, dd)
        ds, fs = [], []
        for k in range(-1, dd + 1):
            lim = 10.0 ** k * (1 - 0.5 * 10.0 ** -dd)
            for s in (-2, -1, 0, 1, 2):
                ds.append(d(next_double(lim, s)))
                fs.append(r(next_float(lim, s)))
        W(fmt, *ds)
        W(fmt, *fs)

    # ---- Inf and NaN in every width.
    for w in range(1, 11):
        for ed in ["F%d.1" % w, "E%d.3" % max(w, 1), "G%d.3" % w, "ES%d.2" % w]:
            if ed.startswith("E%d.3" % w) and w < 1:
                continue
            W("(" + ed + ")", d(INF), d(-INF), d(NAN))
            W("(" + ed + ")", r(INF), r(-INF), r(NAN))
            W("(SP," + ed + ")", d(INF), d(-INF), d(NAN))
    W("(F0.1)", d(INF), d(-INF), d(NAN))
    W("(EN12.3,D12.3)", d(INF), d(-INF))

    # ---- Random values over a wide range of magnitudes.
    rnd = random.Random(20240611)
    for fmt in ["(4F14.5)", "(4E15.6)", "(4ES15.6)", "(4EN16.6)", "(4G15.6)", "(4G14.7E3)",
                "(4D22.15)", "(3F25.10)", "(3G25.17)", "(4G10.2)", "(4F9.2)"]:
        vs = []
        for _ in range(24):
            e = rnd.uniform(-12, 12)
            v = rnd.choice([-1, 1]) * 10 ** e
            vs.append(v)
        W(fmt, *[d(v) for v in vs])
        W(fmt, *[r(v) for v in vs])

    # ---- I editing.
    W("(I5)", i(12), i(-123), i(0), i(99999), i(-9999), i(100000), i(-10000),
      i(2147483647), i(-2147483648))
    W("(I3,I2,I1,I0,I5.3,I5.3,I4.0,I4.0,I0.3,I0)", i(-123), i(-1), i(-1), i(-45), i(7), i(-7),
      i(0), i(3), i(5), i(0))
    W("(SP,I5,SS,I5,SP,I3,I2,S,I3)", i(12), i(12), i(0), i(10), i(4))
    W("(I20,I12,I0)", j(-123456789012), j(123456789012), j(-9223372036854775807))
    W("(I3.5)", i(5))

    # ---- L, A.
    W("(L1,L3,L5,L1)", lg(True), lg(False), lg(True), lg(False))
    W("(A5,A2,A,A3,A)", a("abc"), a("abc"), a("abc"), a("abc"), a("abc"))
    W("(G12.3,G3.1)", i(42), i(1234))
    W("(G5.1)", lg(True))
    W("(G8.1)", a("abc"))

    # ---- Positioning: T, TL, TR, X, overwriting.
    W("(A,T3,A)", a("abcdef"), a("XY"))
    W("(A,TL2,A)", a("abcdef"), a("XY"))
    W("(A,TR2,A)", a("abc"), a("XY"))
    W("(A,T20,A)", a("abc"), a("XY"))
    W("(T10,A,T2,A)", a("abc"), a("XY"))
    W("(A,10X)", a("abc"))
    W("(A,10X,A)", a("abc"), a("d"))
    W("(A,T20)", a("abc"))
    W("(A,TL2)", a("abc"))
    W("(A,TL10,A)", a("abc"), a("Z"))
    W("(A,T1,I2)", a("abc"), i(5))
    W("(A,T8,A,TL10,A)", a("abc"), a("d"), a("e"))
    W("(5X,T1,A)", a("abc"), allow="gfortran keeps the pending 5X skip after T1 (a fault of the "
      "run time); the layer writes at column 1 as T1 asks")
    W("(5X,A)", a("abc"))
    W("(I5,TL3,I2,T12,'x',TL5,'yy')", i(12345), i(7))

    # ---- Literals, slashes, colons, reversion, nested groups, $.
    W("(I3,1X,I3)", *[i(k) for k in range(1, 6)])
    W("(I3,(1X,I3))", *[i(k) for k in range(1, 6)])
    W("(I3,2(1X,I3))", *[i(k) for k in range(1, 9)])
    W("(I3,2(1X,I3),' end')", *[i(k) for k in range(1, 9)])
    W("(' x',2(I2,'-',I2)/' y',3(I2))", *[i(k) for k in range(1, 12)])
    W("(2(I2,:,','))", i(1), i(2), i(3))
    W("(2(I2,','))", i(1), i(2), i(3))
    W("(I2,:,' no',I2)", i(1))
    W("(I2,' yes',I2)", i(1))
    W("('a''b', \"c\"\"d\", 'e\"f')")
    W("(I3/)", i(1))
    W("(/I3/)", i(1))
    W("(I3//I3)", i(1), i(2))
    W("(I3,2/,I4)", i(1), i(2))
    W("('abc'$)")
    W("('abc',$,'def')")
    W("(2(2(I2,1X),'|'))", *[i(k) for k in range(1, 8)])
    W("(3(I2))", *[i(k) for k in range(1, 8)])
    W("(A,3(I2))", a("x"), *[i(k) for k in range(1, 8)])
    W("(1X,A,I5,3F10.4/)", a("lbl"), i(3), d(1.0), d(2.0), d(3.0))
    W("(3F10.4)", d(1.0), d(2.0), d(3.0), d(4.0))
    W("(2(F3.0,2(1X,F4.1)),' ;')", *[d(float(k)) for k in range(1, 10)])
    W("(' ')")
    W("()")
    W("(I3)")
    W("(' v=',I3)")
    W("(' v=',I3, ' w=',I3)", i(1))
    W("(I3,F8.3)", i(1))
    W("(X)")
    W("(  i3 , 1x ,f8.3 )", i(1), d(2.0))
    W("(1H ,'a',3HABC,1H,)")
    W("(sp,i3,ss,i3,s,i3)", i(1), i(2), i(3))
    W("(BN,I3,BZ,I3)", i(1), i(2))
    W("(I3I4)", i(1), i(2))
    W("('a'I3,I4)", i(1), i(2))
    W("(I3'a'I4)", i(1), i(2))
    W("(1X I3 I4)", i(1), i(2))
    W("(I3,I4,)", i(1), i(2))
    W("(2(I3)I4)", i(1), i(2))
    W("( 2 I 3 )", i(1), i(2))
    W("(2I3.1)", i(1), i(2))
    W("(I3,1P,I4)", i(1), i(2))
    W("(I3,I4)x", i(1), i(2))
    W(" (I3,I4)", i(1), i(2))
    W("(I3,I4,))", i(1), i(2))
    W("(I3,((I4)))", i(1), i(2))
    W("(I03,I4)", i(1), i(2))
    W("(I3\tI4)", i(1), i(2))
    W("(2F8.3)", c(1.0, 2.0), c(-0.5, 0.25))
    W("(2F8.3)", z(1.5, 2.5))
    W("(F8.3)", c(1.0, 2.0), c(3.0, 4.0))
    W("(F8.3,2X,F8.3,' |')", c(1.0, 2.0))
    W("(G12.4)", c(1.0, 1e-5))

    # ---- Errors: bad format texts and items that do not suit the descriptor.
    for f in ["(I3", "I3", "(Q3)", "(I)", "(F8)", "(3)", "('abc)", "(I3,,I3)", "(T0,'a')",
              "(0X,'a')", "(,I3,I4)", "(I3,TR,I4)", "(I3,T,I4)", "(I3,TL,I4)", "(I3,-2X,I4)",
              "(I3,+2X,I4)", "(I3.)", "(I.3)", "(I3,P,I4)", "(-1PI3,I4)", "(I3,2$,I4)",
              "(I3,2:,I4)", "(I3,2'a',I4)", "(I3,0/,I4)", "(I3,B,I4)", "(I3,0H,I4)",
              "(I3,(I4)", "(I3;I4)", "x(I3,I4)", "(I3,I4,F)", "(I3,I4,E10)", "(E12.0)",
              "(G12.0)", "(D12.0)", "(A0)", "(0I3)", ""]:
        W(f, i(1), i(2))
    W("()", i(1))
    W("(F8.3)", i(1))
    W("(I8)", d(1.0))
    W("(I5)", a("abc"))
    W("(I3)", lg(True))
    W("(F8.3)", lg(True))
    W("(F8.3)", j(5))
    W("(2I3)", c(1.0, 2.0))
    W("(I3,(' x'))", i(1), i(2))
    W("(A)", i(1), allow="gfortran copies the integer's bytes into the field; the layer "
      "reports the mismatch")
    W("(A)", d(1.0), allow="gfortran copies the real's bytes into the field; the layer "
      "reports the mismatch")
    W("(L3)", i(1), allow="gfortran edits an integer under L by its truth value; the layer "
      "reports the mismatch")
    W("(A,3I2)", a("x"), *[i(k) for k in range(1, 8)], allow="reversion gives an integer to "
      "A: gfortran copies its bytes, the layer reports the mismatch")

    # ---- Internal writes into a text of fixed length.
    T(10, "(I5)", i(42))
    T(10, "(A,I3)", a("ab"), i(7))
    T(5, "(I5)", i(-1234))
    T(4, "(I5)", i(42), allow=OVERFLOW)
    T(10, "(I3/I3)", i(1), i(2), allow=OVERFLOW)
    T(10, "(F10.4)", d(3.14159))
    T(3, "(F10.4)", d(3.14159), allow=OVERFLOW)
    T(8, "(A)", a("a longer text"), allow=OVERFLOW)
    T(6, "('x',T10,'y')", allow=OVERFLOW)
    T(6, "('x',T6,'y')")
    T(6, "()")
    U(20, i(5))
    U(30, d(1.5))
    U(30, a("ab"), i(5))
    U(10, r(1.5), allow=OVERFLOW)

    # ---- List-directed output.
    L(i(1), i(-12), i(2147483647), i(-2147483648))
    L(j(123456789012), j(-1), j(-9223372036854775807))
    L(*[r(v) for v in [1.0, -1.5, 0.0, -0.0, 1e10, 1e-10, 123456.7, 0.1, 1e7, 1e8, 1e-1,
                       9.9999999e-2, 1e-2, 12345678.0, 123456789.0, 0.99999999, 1e9, 999999936.0,
                       3.4028235e38, 1.1754944e-38, 1e-45]])
    L(*[d(v) for v in [1.0, -1.5, 0.0, 1e100, 1e-100, 0.1, 1e15, 1e16, 1e17, 1e-1, 1e-2,
                       3.14159265358979, 1.7976931348623157e308, 2.2250738585072014e-308,
                       5e-324, 0.09999999999999999, 99999999999999999.0, -0.0]])
    L(r(INF), r(-INF), r(NAN))
    L(d(INF), d(-INF), d(NAN))
    L(c(1.0, 2.0), c(-1.5, 1e10), c(0.0, -0.0), c(INF, NAN))
    L(z(1.0, -2.0), z(1e-100, 0.5))
    L(lg(True), lg(False))
    L(a("abc"))
    L(a("abc"), a("def"))
    L(a(""))
    L()
    L(lg(True), a("abc"), a("def"), i(1), lg(False))
    L(a("a"), r(2.0), a("y"), i(1), a("x"))
    L(i(1), r(1.5), d(2.5), lg(True))
    L(a("x"), c(1.0, 2.0), z(3.0, 4.0))
    L(*[i(k) for k in range(1, 12)])
    L(*[r(float(k)) for k in range(1, 8)])
    L(a("y" * 75), a("z" * 10))
    L(a("ab"), i(1))
    L(a("ab"), r(0.5))
    # Values next to the limits of the fixed form, and random values.
    L(*[r(next_float(0.1, k)) for k in range(-3, 4)])
    L(*[r(next_float(1e9, k)) for k in range(-3, 4)])
    L(*[d(next_double(0.1, k)) for k in range(-3, 4)])
    L(*[d(next_double(1e17, k)) for k in range(-3, 4)])
    for _ in range(4):
        vs = [rnd.choice([-1, 1]) * 10 ** rnd.uniform(-37, 38) for _ in range(12)]
        L(*[r(v) for v in vs])
        L(*[d(v) for v in vs])
        L(*[c(v, -v / 3) for v in vs[:6]])
        L(*[z(v, -v / 3) for v in vs[:6]])
    W("(f8.3,e12.4e3,es12.3,en12.3,g12.4,d12.3)", *[d(v) for v in [1.5, 2.5, 3.5, 4.5, 5.5, 6.5]])
    W("(1X,2(I2,3(F5.1)),I3)", *[d(float(k)) for k in range(1, 20)])
    W("(1X,2(F3.0,3(F5.1)),F3.0)", *[d(float(k)) for k in range(1, 20)])

    # ---- Formatted input: numeric fields.
    fields = ["12345", "  1.5", "1 2 3", "1.0+3", "1.0E3", "1.0D3", "1.0-3", "       ", "",
              "12E2", "-.5", "1.0e3", "1.0 e 3", "+", "-", ".", "1.5d", "Inf", "NaN", "1,5",
              "1.5,2", "1e400", "1q5", "1.5 e", "1+ 3", "1.0E+ 3", "1.2.3", "infinity",
              "  -inf", " nan()", "1.0E", "1d-400", "0x10", "-0.0", "-0", " 7 ", "3.", "1e-45",
              "7e38", "1.17549435E-38"]
    # Words for NaN and infinity, and values beyond the item's precision, are
    # refused by the layer; gfortran takes them.
    nonfinite = {"Inf", "NaN", "infinity", "  -inf", " nan()", "1e400"}
    for s in fields:
        R("(F8.3)", "D", 1, s, reclen=8, allow=NONFINITE if s in nonfinite else None)
        R("(F8.3)", "R", 1, s, reclen=8,
          allow=NONFINITE if s in nonfinite or s == "7e38" else None)
    R("(F8.3)", "D", 1, "--1", reclen=8, allow="gfortran reads --1 as -0.0; the layer "
      "rejects the doubled sign")
    R("(F8.3)", "D", 1, "1.E+", reclen=8, allow="gfortran takes an exponent with no digits "
      "(1.E+) as 0 but rejects 1.0E; the layer rejects both")
    R("(F8.3)", "D", 1, "e5", reclen=8, allow="gfortran reads an exponent with no digits "
      "before it as 0; the layer rejects it")
    R("(BZ,F8.3)", "D", 1, "1 2 3", reclen=8)
    R("(BZ,F8.3)", "D", 1, " 1.5 ", reclen=8)
    R("(2PF8.3)", "D", 1, "12345", reclen=8)
    R("(2PF8.3)", "D", 1, "1.0E3", reclen=8)
    R("(-2PF8.3)", "D", 1, "12345", reclen=8)
    R("(F8.3)", "D", 1, "12345", reclen=5)
    R("(F20.3)", "D", 1, "0.1", reclen=3)
    R("(2F4.1)", "D", 2, "12345", reclen=5)
    R("(E10.3,D10.2,G10.1,ES10.2,EN10.2)", "D", 5, "  12345678  1.5E2       99        -3 1234")
    R("(3F5.0)", "R", 3, "  1.5  2.5 3.25")
    R("(F10.5)", "R", 1, "0.1")
    R("(F30.25)", "R", 1, "1.00000005960464477539062500")
    R("(F30.25)", "R", 1, "1.00000005960464477539062501")
    R("(F30.20)", "D", 1, "0.30000000000000001665")
    for s in ["1.5", " 1 2", "99999", "+", "-", "1e3", "   ", "-0", " +12", "12-", "ab",
              "1,2", "7 "]:
        R("(I5)", "I", 1, s, reclen=5)
    R("(I12)", "I", 1, "99999999999")
    R("(I12)", "I", 1, "-2147483648")
    R("(I12)", "I", 1, "2147483648")
    R("(I12)", "J", 1, "99999999999")
    R("(I20)", "J", 1, "-9223372036854775808")
    R("(BZ,I5)", "I", 1, " 1 2", reclen=5)
    R("(I5.3)", "I", 1, "   42")
    R("(2I3)", "I", 2, "  1", reclen=3)
    R("(3I3)", "I", 3, " 12 34")

    # Random numbers with many digits: each precision rounds the text itself.
    rin = random.Random(77)
    for _ in range(6):
        texts = ["%.*e" % (rin.randint(5, 20), rin.choice([-1, 1]) * 10 ** rin.uniform(-37, 38))
                 for _ in range(4)]
        rec = "".join(t.rjust(30) for t in texts)
        R("(4E30.0)", "D", 4, rec)
        R("(4E30.0)", "R", 4, rec)
        Q("D", 4, " ".join(texts))
        Q("R", 4, ", ".join(texts))

    # A, L fields; short records.
    R("(A3)", "A", 1, "abcdefghij", tlen=6)
    R("(A8)", "A", 1, "abcdefghij", tlen=6)
    R("(A)", "A", 1, "abcdefghij", tlen=6)
    R("(A)", "A", 1, "abc", tlen=6)
    R("(A8)", "A", 1, "abc", tlen=6)
    R("(A8)", "A", 1, "abc", tlen=6, reclen=10)
    R("(A8)", "A", 1, "ab     x", tlen=6)
    R("(A2,A8)", "A", 2, "abcdefghij", tlen=6)
    R("(A1,A8)", "A", 2, "abc", tlen=6)
    R("(T8,A6)", "A", 1, "ab", tlen=6, reclen=8)
    R("(A,A)", "A", 2, "abcdefgh", tlen=3)
    R("(G5.1)", "A", 1, "abcdefgh", tlen=3)
    for s in ["  .TRUE.", "  F", "tx", " .f", "   ", " x ", "true", ".t", "T F", " ..T", "1"]:
        R("(L8)", "L", 1, s, reclen=8)
    R("(L3)", "L", 1, "T", reclen=1)
    # The second field lies wholly past the record: plat::fio reports the
    # blank field; gfortran's run time mostly does too, but now and then reads
    # past the record and takes a value, so its answer is not a stable oracle.
    R("(2L3)", "L", 2, "T", reclen=1,
      allow="a logical field wholly past the end of the record: gfortran's answer varies from run to run")

    # Positioning, records, reversion on input.
    R("(T5,I3,T1,I3,TL2,I3,TR1,I2)", "I", 4, "12 456 8901234")
    R("(2X,I3,3X,I3)", "I", 2, "..123...456")
    R("(I3/I3)", "I", 2, ["  1", "  2"])
    R("(I3/I3)", "I", 2, ["  1"])
    R("(I3/)", "I", 1, ["  1"])
    R("(I3/)", "I", 1, ["  1", "  2"])
    R("(2I3)", "I", 5, ["  1  2", "  3  4", "  5  6"])
    R("(I3,(I2))", "I", 5, ["  1 2 3", " 4 5", " 6 7"])
    R("(I3)", "I", 1, ["  1", "  2"])
    R("(I3)", "I", 2, ["  1"])
    R("()", "N", 0, ["  1"])
    R("(I3,F8.3,A4)", "IDA", 3, "  31.5     word", tlen=4)
    R("(I3,'x',I3)", "I", 2, "  1x  2")
    R("(I3,'x')", "I", 1, "  1")
    R("(I3,1H )", "I", 1, "  1")
    R("(A,2X,I3)", "AI", 2, "abc  42", tlen=3)
    R("(2F6.2)", "C", 1, "  1.50 -2.25")
    R("(F6.2)", "C", 2, ["  1.50", " -2.25", "  3.00", "  4.00"])
    R("(I3,F5.1,L2)", "IRL", 3, " 12  2.5 T")
    R("(I3)", "D", 1, "  1")
    R("(F5.1)", "I", 1, "  1.0")
    R("(L3)", "I", 1, "  T", allow="gfortran stores a logical field into an integer item; the "
      "layer reports the mismatch")
    R("(A3)", "I", 1, "abc", allow="gfortran copies the characters into an integer item; the "
      "layer reports the mismatch")
    R("(I3)", "A", 1, "  1", tlen=3)

    # ---- List-directed input.
    Q("I", 3, "1 2 3")
    Q("I", 3, "1,2,3")
    Q("I", 3, "1, ,3")
    Q("I", 3, "1,,3")
    Q("I", 3, ",2,3")
    Q("I", 3, " , 2 , 3 ")
    Q("I", 3, "1 2 /")
    Q("I", 3, "1/ 2 3")
    Q("I", 3, "1,/")
    Q("I", 3, "2*5 7")
    Q("I", 3, "2* 7")
    Q("I", 3, "3*")
    Q("I", 3, "1*3 2*4")
    Q("I", 3, "1 2")
    Q("I", 3, ["1 2", "3"])
    Q("I", 3, ["1 2", "", "3"])
    Q("I", 3, ["1 2,", ",3"])
    Q("I", 3, ["1 2", ",3"])
    Q("I", 3, ["1 2,", "3"])
    Q("I", 3, "1 2.5 3")
    Q("I", 3, "1 x 3")
    Q("I", 3, "")
    Q("I", 3, "   ")
    Q("I", 3, "1 2 3 4 5")
    Q("I", 2, "1,2,")
    Q("I", 3, "1;2;3", allow="gfortran 12 takes ';' as a separator with the decimal point "
      "(a fault fixed in later versions); the layer rejects it")
    Q("I", 3, "1\t2\t3")
    Q("I", 2, "1*3 2")
    Q("I", 2, "0*3 2")
    Q("I", 2, "-1*3 2")
    Q("I", 2, "2 *3")
    Q("I", 2, "2* 3")
    Q("I", 1, "3 /")
    Q("I", 2, ["1", "/", "2"])
    Q("I", 2, ["", "", "1 2"])
    Q("J", 2, "123456789012 -5")
    Q("I", 1, "123456789012")
    Q("I", 1, "+5")
    Q("I", 1, "-0")
    Q("I", 1, "5.")
    Q("I", 1, "5e2")
    Q("I", 2, "2147483647 -2147483648")
    Q("I", 1, "2147483648")
    Q("D", 3, "1.5 2e3 .5")
    Q("D", 3, "1.5d0 2 -3")
    Q("D", 3, "1.0+3 2 3")
    Q("D", 3, "1.5, inf, nan", allow=NONFINITE)
    Q("D", 3, "-Infinity +inf -0.0", allow=NONFINITE)
    Q("R", 3, "0.1 1e39 1e-50", allow=NONFINITE)
    Q("R", 2, "1.00000005960464477539062500 1.00000005960464477539062501")
    Q("D", 2, "0.1 1.0000000000000000555111512312578270211815834045410156250001")
    Q("D", 2, "1.5abc 2")
    Q("D", 2, "1.5.5 2")
    Q("D", 2, "+ 2")
    Q("D", 2, "- 2")
    Q("D", 2, "1e 2")
    Q("D", 2, "e5 2")
    Q("D", 2, "1e400 1e-400", allow=NONFINITE)
    Q("D", 2, "4*1.5")
    Q("D", 3, "2*1.5 3q1")
    Q("A", 3, "'abc' \"d'e\" 'it''s'", tlen=6)
    Q("A", 3, "abc def,ghi", tlen=6)
    Q("A", 3, "abc/def ghi", tlen=6)
    Q("A", 3, "'ab/c' x'y z", tlen=6)
    Q("A", 2, "'abcdefghij' 'x'", tlen=6)
    Q("A", 2, ["'abc", "def'", "x"], tlen=8)
    Q("A", 2, "2*ab", tlen=6)
    Q("A", 2, "2*'ab'", tlen=6)
    Q("A", 2, "1.5 7", tlen=6)
    Q("A", 2, "  'a b'  ", tlen=6)
    Q("A", 2, "'a,b' ''", tlen=6)
    Q("A", 2, "\"a\"\"b\" c", tlen=6)
    Q("A", 3, "one,,three", tlen=6)
    Q("A", 1, "abc*def", tlen=8)
    Q("L", 4, "T F .true. .f.")
    Q("L", 4, "t f true false")
    Q("L", 3, "T x F")
    Q("L", 3, "Tabc Fxyz .TRUE.")
    Q("L", 2, "1 0")
    Q("L", 2, "2*T")
    Q("C", 2, "(1.5,2) (3,4)")
    Q("C", 2, "( 1.5 , 2 ) , ( 3 ,4 )")
    Q("C", 2, ["(1.5,", "2) (3,4)"])
    Q("C", 2, "1.5 2")
    Q("C", 2, "2*(1,2)")
    Q("C", 1, "(1.5 2)")
    Q("Z", 1, "(1.5,2)")
    Q("Z", 2, "(0.1,-0.1),(1d300,1e-300)")
    Q("IDA", 3, "3 2.5 word", tlen=4)
    Q("IDA", 3, "3,2.5,word", tlen=4)
    Q("IDA", 3, "3 2.5 'a word'", tlen=8)
    Q("IDA", 3, "3 2.5", tlen=4)
    Q("ADI", 3, "word 2.5 7", tlen=4)
    Q("AI", 2, "word7 7", tlen=5)
    Q("IA", 2, "7 ,", tlen=2)
    Q("IRL", 3, "7 1.5e0 .T.")
    Q("ID", 2, ["  12", "", "  0.5   ignored"])
    Q("A", 2, "'abc'x 'd'", tlen=4)
    Q("A", 2, ["'abc", "def"], tlen=8)
    Q("C", 2, "(1,2) (3,", tlen=1)
    Q("C", 2, ",(3,4)")
    Q("C", 2, "2*")
    Q("C", 1, "(1,)")
    Q("D", 3, "1 2 3", tlen=1)

    # ---- Reads from a single text (a scalar internal file).
    S("(F8.3)", "D", 1, "   1.5  ")
    S("(3I3)", "I", 3, "  1  2  3")
    S("(I3,F8.3,A4)", "IDA", 3, "  31.5     word", tlen=4)
    S("(A8)", "A", 1, "abc       ", tlen=6, allow="gfortran drops the trailing blanks of a "
      "single text before reading it, so a field that covers them is cut short; the layer "
      "reads the text as it stands, as gfortran does for a list of texts")
    S("(BZ,I5)", "I", 1, " 1 2 ")
    P("I", 3, "1 2 3")
    P("A", 2, "'ab' cd", tlen=3)
    P("IDA", 3, "7 -1.5e-3 name", tlen=4)
    P("D", 2, "1.0")

    # ---- Units: reads statement after statement from a file.
    F("(F8.3)", "D", 1, "12345\n   1.5\n\n  -2\n")
    F("(2I3)", "I", 2, "  1\n  2  3\n")
    F("(A8)", "A", 1, "abc\nab      \nabcdefghij\n", tlen=6)
    F("(A)", "A", 1, "abc\nab      \nabcdefghij\n", tlen=6)
    F("(I5)", "I", 1, "1\n2")
    F("(I3/)", "I", 1, "  1\n  2\n  3\n")
    F("(A)", "N", 0, "one\ntwo\n", nrep=3)
    F("(2I3)", "I", 5, "  1  2\n  3  4\n  5  6\n  7  8\n  9\n")
    F("(I3,F8.3,A4)", "IDA", 3, "  31.5     word\n  4 2.25    wrd\n", tlen=4)
    F("(I5)", "I", 1, "12\r\n34\r\n")
    F("(A)", "A", 1, "abc\r\nxyz\r\n", tlen=5)
    G("I", 2, "1 2 3\n4 5\n6\n")
    G("I", 2, "1,2,\n3\n")
    G("I", 2, "1 /\n2 3\n")
    G("I", 2, "\n\n1 2\n")
    G("I", 3, "1\n")
    G("D", 4, "  1.0 2.0 3.0\n 4.0 5.0 6.0\n 7.0\n")
    G("A", 2, "'ab\ncd' ef\n'gh'\n", tlen=6)
    G("IDA", 3, "3 2.5 word\n4 3.5 'two words'\n", tlen=9)
    G("I", 2, "1 2\r\n3 4\r\n")
    G("D", 1, "1.5\n2.5")
    G("I", 1, "x\n2\n")

    # ---- Units: writes.
    V("(A,$)", a("abc"), nrep=2, allow=PENDING)
    V("(I3)", i(1), nrep=3)
    V("(2I3)", *[i(k) for k in range(1, 6)])
    V("('x',I3/)", i(7), nrep=2)
    V("(F8.3,$)", d(1.5), nrep=1, allow=PENDING)
    V("(I3,F5.1)", i(1), i(2))
    V("(2I3)", *[i(k) for k in range(1, 8)] , nrep=1)
    M(i(1), r(2.5), d(-0.5), lg(False), nrep=2)
    M(nrep=1)


# ---- Running ---------------------------------------------------------------


def blocks(text):
    """Case number -> its lines."""
    out = {}
    cur = None
    for line in text.split("\n"):
        if line.startswith("@"):
            cur = line[1:]
            out[cur] = []
        elif cur is not None and line != "":
            out[cur].append(line)
    return out


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    probe = os.path.abspath(os.path.join(sys.argv[1], "probe_fio"))
    gfortran = shutil.which("gfortran")
    if gfortran is None:
        print("gfortran not found")
        return 1
    build_cases()
    table = "\n".join("\n".join(lines) for lines, _, _ in CASES) + "\n"
    tmp = tempfile.mkdtemp(prefix="fio_oracle_")
    try:
        for name, content in FILES:
            with open(os.path.join(tmp, name), "wb") as f:
                f.write(content)
        exe = os.path.join(tmp, "fio_oracle")
        subprocess.run([gfortran, "-O0", "-o", exe,
                        os.path.join(HERE, "fortran", "fio_oracle.f90")],
                       check=True, cwd=tmp)
        ref = subprocess.run([exe], input=table.encode("latin-1"), capture_output=True,
                             check=True, cwd=tmp).stdout.decode("latin-1")
        got = subprocess.run([probe], input=table.encode("latin-1"), capture_output=True,
                             check=True, cwd=tmp).stdout.decode("latin-1")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    rb, gb = blocks(ref), blocks(got)
    failures, allowed_hits = [], []
    for lines, label, title in CASES:
        want, have = rb.get(label, ["(missing)"]), gb.get(label, ["(missing)"])
        if want and want[0] == "=ERR":
            same = bool(have) and have[0] == "=ERR"
        else:
            same = want == have
        if same:
            continue
        entry = (label, title, lines, want, have)
        if label in ALLOWED:
            allowed_hits.append(entry)
        else:
            failures.append(entry)
    for label, title, lines, want, have in allowed_hits:
        print("allowed difference in case %s [%s]: %s" % (label, title, ALLOWED[label]))
    for label, title, lines, want, have in failures:
        print("MISMATCH in case %s: %s" % (label, " | ".join(lines)))
        print("  gfortran: " + " / ".join(want))
        print("  plat::fio: " + " / ".join(have))
    unused = [lab for lab in ALLOWED if lab not in [e[0] for e in allowed_hits]]
    for lab in unused:
        print("note: allowed case %s now agrees" % lab)
    print("%d cases, %d mismatches, %d allowed differences" % (len(CASES), len(failures),
                                                              len(allowed_hits)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
