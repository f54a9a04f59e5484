"""Checks the built-in scattering tables against the public compilations they
are drawn from:
  - X-ray rows 1 to 211 against cctbx's International Tables C fits (it1992),
    in the same order and bit for bit in single precision;
  - the neutron columns of the element rows H to U against cctbx's Neutron
    News 1992 table (coherent length in 10^-12 cm, absorption) and
    periodictable's incoherent cross-sections, the atomic weights of the rows
    drawn from periodictable;
  - f' and f'' against cctbx's Sasaki table at the K-alpha-1 lines, rounded to
    three decimals, for the elements that table holds;
  - the <j0>, <j2>, <j4>, <j6> rows against periodictable's magnetic form
    factors, bit for bit in single precision.
Rows and entries that the tables fix on purpose are skipped by name.

Usage: oracle_scattering_tables.py <folder of the probes>
"""
import os
import re
import sys

import numpy as np
import periodictable as pt
from cctbx.eltbx import neutron, sasaki, xray_scattering

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

TALLY = Tally("oracle_scattering_tables")
check = TALLY.check

# Element rows whose neutron values are not the compilation's natural element.
NEUTRON_OWN = {"TC", "PM", "PO", "AT", "RN", "FR", "RA", "AC", "PA"}
NEUTRON_ENTRY_OWN = {("CR", "inc"), ("GE", "inc"), ("GD", "inc"), ("BI", "abs")}
# Element rows with fixed weights.
WEIGHT_OWN = {"H", "N", "O", "FE", "U"}
# Anomalous rows given in full; magnetic rows given in full.
ANOMALOUS_OWN = {"c", "o", "fe", "cu", "mo", "ag", "u"}
J0_OWN = {"MMN5", "MPR3"}
JN_OWN = {"MN5", "PR3", "NI4"}

LINES = (2.289700, 1.936042, 1.540562, 0.709300, 0.559407)  # Cr, Fe, Cu, Mo, Ag K-alpha-1


def f32(x):
    return np.float32(x)


def rel_close(a, b, rtol=2e-7):
    return abs(a - b) <= rtol * max(abs(a), abs(b), 1e-30)


def xray_key(label):
    if label in ("Cval", "Sival"):
        return {"Cval": "cv", "Sival": "siv"}[label]
    m = re.fullmatch(r"([A-Z][a-z]?)(\d)([+-])", label)
    if m:
        return f"{m.group(1).lower()}{m.group(3)}{m.group(2)}"
    return label.lower()


def main():
    rows = {}
    for line in run_probe(sys.argv[1], "probe_scattering_tables").splitlines():
        f = line.split()
        rows.setdefault(f[0], []).append((int(f[1]), f[2], f[3:]))
    check(len(rows["CHEM"]) == 108 and len(rows["XRAY"]) == 214 and len(rows["ANOM"]) == 98,
          "row counts")
    check([len(rows[t]) for t in ("J0", "J2", "J4", "J6")] == [119, 97, 97, 39], "magnetic row counts")

    # X-ray fits.
    ref = [e for e in xray_scattering.it1992_iterator() if e.label() not in ("Hiso", "O2-")]
    check(len(ref) == 211, "211 compilation rows")
    for (n, key, vals), e in zip(rows["XRAY"][:211], ref):
        g = e.fetch()
        want = [f32(v) for v in list(g.array_of_a()) + list(g.array_of_b()) + [g.c()]]
        got = [f32(float(v)) for v in vals[1:]]
        check(key == xray_key(e.label()), f"xray row {n}: key {key} for {e.label()}")
        check(got == want, f"xray row {n} {key}: {got} != {want}")

    # Element rows.
    for n, key, vals in rows["CHEM"][:92]:
        z = int(vals[0])
        weight, coh, inc, ab = (float(vals[i]) for i in (1, 5, 6, 7))
        el = pt.elements[z]
        if key not in WEIGHT_OWN:
            check(rel_close(weight, float(f32(el.mass))), f"weight {key}: {weight} != {el.mass}")
        if key in NEUTRON_OWN:
            continue
        t = neutron.neutron_news_1992_table(el.symbol)
        want_coh = float(t.bound_coh_scatt_length().real) / 10.0
        check(rel_close(coh, want_coh, 1e-6), f"coherent length {key}: {coh} != {want_coh}")
        if (key, "abs") not in NEUTRON_ENTRY_OWN:
            check(rel_close(ab, float(t.abs_cross_sect()), 1e-6), f"absorption {key}: {ab}")
        if (key, "inc") not in NEUTRON_ENTRY_OWN:
            check(rel_close(inc, float(el.neutron.incoherent), 1e-6), f"incoherent {key}: {inc}")

    # Anomalous dispersion.
    compared = 0
    for n, key, vals in rows["ANOM"][2:97]:
        if key in ANOMALOUS_OWN:
            continue
        try:
            t = sasaki.table(pt.elements[n].symbol)
        except ValueError:
            continue
        if t.atomic_number() != n:
            continue
        compared += 1
        for k, w in enumerate(LINES):
            f = t.at_angstrom(w)
            for got, want, what in ((float(vals[k]), f.fp(), "f'"), (float(vals[5 + k]), f.fdp(), "f''")):
                check(abs(got - want) <= 0.0005 + 1e-6, f"{what} {key} line {k + 1}: {got} vs {want:.4f}")
    check(compared > 70, f"anomalous rows compared: {compared}")

    # Magnetic form factors.
    def ion(key):
        m = re.fullmatch(r"([A-Z]{1,2})(\d)", key)
        return pt.elements.symbol(m.group(1).capitalize()), int(m.group(2))

    for tag, attr, own, strip in (("J0", "j0", J0_OWN, 1), ("J2", "j2", JN_OWN, 0),
                                  ("J4", "j4", JN_OWN, 0), ("J6", "j6", JN_OWN, 0)):
        for n, key, vals in rows[tag][:97]:
            if key in own:
                continue
            el, q = ion(key[strip:])
            ff = getattr(el, "magnetic_ff", {}).get(q)
            want = [f32(v) for v in getattr(ff, attr)]
            got = [f32(float(v)) for v in vals]
            check(got == want, f"{tag} row {n} {key}: {got} != {want}")
    return TALLY.finish()


if __name__ == "__main__":
    sys.exit(main())
