"""The simple structure factor of the fast profile path against cctbx: the
cases, reflections and tolerances of the crystal structure-factor oracle
(tests/engine/strfac/oracle_strfac.py: centric and acentric groups, centred
lattices, isotropic and anisotropic atoms, f' and f'', X-rays and neutrons),
with the probe that calls the simple structure factor."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "strfac"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))

import oracle_strfac  # noqa: E402
from oracle_util import run_probe  # noqa: E402


def simple_probe(folder, name, args=(), stdin=None):
    return run_probe(folder, "probe_fast_strfac", args=args, stdin=stdin)


if __name__ == "__main__":
    oracle_strfac.run_probe = simple_probe
    sys.exit(oracle_strfac.main(sys.argv[1]))
