"""Compares the species entries of the scattering store with cctbx.

For X-ray atoms of elements and ions (written as the PCR file writes them,
"Fe+3") the entry holds the four-Gaussian coefficients a1..a4, b1..b4, c of
cctbx's xray_scattering.it1992 table (the same International Tables fits,
written there "Fe3+"), f(0) = a1 + a2 + a3 + a4 + c equal to it1992's value
at sin(theta)/lambda = 0, and the atomic number of cctbx's tiny_pse.  For
neutron atoms the entry holds the bound coherent scattering length of
cctbx's neutron_news_1992 table (fm) in 10^-12 cm (its real part).
Usage: oracle_scattering_species.py <folder of the probes>
"""

import os
import re
import sys

from cctbx.eltbx import neutron, tiny_pse, xray_scattering

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

XRAY = ["H", "C", "N", "O", "Na", "Na+1", "Mg+2", "Al", "Si", "Si+4", "S", "Cl-1", "K", "Ca+2",
        "Ti+4", "V", "Cr+3", "Mn", "Mn+2", "Fe", "Fe+2", "Fe+3", "Co", "Ni+2", "Cu", "Cu+1",
        "Cu+2", "Zn", "Ga", "Sr", "Y+3", "Zr+4", "Mo", "Ag", "Ba+2", "La", "Nd+3", "Gd",
        "Ho+3", "W", "Pt", "Au", "Pb", "Bi+5", "U", "U+6", "Am", "Cf"]
NEUTRON = ["H", "Li", "B", "C", "O", "Na", "Al", "Si", "Ti", "V", "Mn", "Fe", "Ni", "Cu", "Sr",
           "Mo", "Ba", "Nd", "Gd", "Ho", "Pb", "Bi", "U"]


def cctbx_label(symbol):
    """Fe+3 -> Fe3+, Cl-1 -> Cl1-, O -> O."""
    m = re.fullmatch(r"([A-Za-z]+)([+-])(\d)", symbol)
    return m.group(1) + m.group(3) + m.group(2) if m else symbol


def element(symbol):
    return re.match(r"[A-Za-z]+", symbol).group(0)


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_scattering_species")
    stdin = "".join("XRAY %s\n" % s for s in XRAY) + "".join("NEUTRON %s\n" % s for s in NEUTRON)
    lines = run_probe(folder, "probe_scattering_species", stdin=stdin).split("\n")
    seen = set()
    for line in lines:
        f = line.split()
        if not f:
            continue
        seen.add((f[0], f[1]))
        if f[0] == "NONE":
            tally.check(False, "no entry for " + f[1])
        elif f[0] == "XRAY":
            gaussian = xray_scattering.it1992(cctbx_label(f[1]), True).fetch()
            a, b = gaussian.array_of_a(), gaussian.array_of_b()
            want = [v for pair in zip(a, b) for v in pair] + [gaussian.c()]
            got = [float(v) for v in f[3:12]]
            for i, (g, w) in enumerate(zip(got, want)):
                tally.check(abs(g - w) <= 1e-6 * max(1.0, abs(w)),
                            "%s value %d %r cctbx %r" % (f[1], i + 1, g, w))
            f0 = gaussian.at_stol(0.0)
            tally.check(abs(float(f[12]) - f0) <= 2e-5 * max(1.0, abs(f0)),
                        "%s f(0) %s cctbx %r" % (f[1], f[12], f0))
            z = tiny_pse.table(element(f[1])).atomic_number()
            tally.check(int(f[2]) == z, "%s Z %s cctbx %d" % (f[1], f[2], z))
        elif f[0] == "NEUTRON":
            b = neutron.neutron_news_1992_table(f[1], True).bound_coh_scatt_length().real / 10.0
            tally.check(abs(float(f[2]) - b) <= 5e-4, "%s b %s cctbx %r" % (f[1], f[2], b))
    tally.check(len(seen) == len(XRAY) + len(NEUTRON), "one line per atom")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
