"""Compares the closure of generator lists and the site symmetry of
positions with cctbx (sgtbx).

The reduced operators, the centring translations and the inversion of each
standard setting, given as generator texts, must close into the complete
operator list of sgtbx without repeats, and the group must be identified
with its number.  The multiplicity and the order of
the site-symmetry group of special positions must equal those of
sgtbx.site_symmetry.
Usage: oracle_closure.py <folder of the probes>
"""

import os
import sys

from cctbx import sgtbx

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_spacegroup import cctbx_ops, key_of, parse, probe_ops, same_group, text_of  # noqa: E402
from oracle_util import Tally, run_probe  # noqa: E402

# (Hall symbol, position, label)
SITES = [
    ("-P 4 2", (0.5, 0.5, 0.3), "P4/mmm 2h"),
    ("-P 4 2", (0.0, 0.0, 0.0), "P4/mmm 1a"),
    ("-P 4 2", (0.21, 0.21, 0.0), "P4/mmm 4j"),
    ("-P 4 2", (0.13, 0.27, 0.41), "P4/mmm general"),
    ("-F 4 2 3", (0.25, 0.25, 0.25), "Fm-3m 8c"),
    ("-F 4 2 3", (0.3, 0.3, 0.3), "Fm-3m 32f"),
    ("-F 4 2 3", (0.0, 0.25, 0.25), "Fm-3m 24d"),
    ("F 4d 2 3 -1d", (0.125, 0.125, 0.125), "Fd-3m:1 8a"),
    ("-F 4vw 2vw 3", (0.0, 0.0, 0.0), "Fd-3m:2 16c"),
    ("-P 6 2", (1.0 / 3, 2.0 / 3, 0.25), "P6/mmm 2d"),
    ("-P 6c 2c", (1.0 / 3, 2.0 / 3, 0.25), "P63/mmc 2c"),
    ("-R 3 2\"", (0.0, 0.0, 0.5), "R-3m:H 3b"),
    ("-I 4bd 2", (0.0, 0.0, 0.0), "I41/amd:2 4a"),
    ("-C 2yc", (0.25, 0.25, 0.0), "C2/c 4c"),
    ("P 2ac 2ab", (0.4, 0.1, 0.7), "P212121 general"),
    ("-P 2ybc", (0.5, 0.0, 0.5), "P21/c 2d"),
    ("-I 4 2 3", (0.25, 0.0, 0.5), "Im-3m 12d"),
    ("P 3* 2", (0.2, 0.2, 0.2), "R32:R 2c"),
]


def generators_of(hall):
    """The reduced operators, the centring translations and the inversion
    of a group, each as a generator."""
    g = sgtbx.space_group(hall)
    ops = [g(0, 0, i) for i in range(g.n_smx())]
    ops += [g(i, 0, 0) for i in range(1, g.n_ltr())]
    if g.is_centric():
        ops.append(g(0, 1, 0))
    return [key_of(o.r().as_double(), o.t().as_double()) for o in ops]


def main():
    folder = sys.argv[1]
    t = Tally("oracle_closure")
    symbols = list(sgtbx.space_group_symbol_iterator())
    standard = [s.hall().strip() for s in symbols]
    lines = ["gen " + ";".join(text_of(k) for k in generators_of(h)) for h in standard]
    lines += [f"site {x!r} {y!r} {z!r} HAL {h}" for h, (x, y, z), _ in SITES]
    cases = parse(run_probe(folder, "probe_spacegroup", stdin="\n".join(lines) + "\n"))
    t.check(len(cases) == len(lines), "number of cases")
    k = 0
    for h, sym in zip(standard, symbols):
        c = cases[k]
        k += 1
        t.check(c["flag"] == 0, f"generators of {h}: {c.get('message')}")
        same_group(probe_ops(c), cctbx_ops(h), f"generators of {h}", t)
        # Identified by its Hall symbol, except the settings whose symbols
        # carry a change of basis or the body-diagonal axis, which the
        # symbol written from the operators never reproduces.
        if "(" not in h and "3*" not in h:
            t.check(c["number"] == sym.number(), f"generators of {h}: number {c['number']}, want {sym.number()}")

    for h, x, label in SITES:
        c = cases[k]
        k += 1
        sgi = sgtbx.space_group_info(group=sgtbx.space_group(h))
        ss = sgtbx.site_symmetry(sgi.any_compatible_unit_cell(volume=1000), sgi.group(), x, 0.5)
        t.check(c["flag"] == 0 and c["mult"] == ss.multiplicity() and c["stab"] == ss.n_matrices(),
                f"site {label}: multiplicity {c['mult']} stabiliser {c['stab']}, "
                f"want {ss.multiplicity()} {ss.n_matrices()}")
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
