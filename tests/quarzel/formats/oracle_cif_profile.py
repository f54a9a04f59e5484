"""Parses the CIF powder-profile template with gemmi: one block "profile",
the block identifier ("?" or the number), and a loop of the seven profile
data names with one row of seven unknown values.
Usage: oracle_cif_profile.py <folder of the probes>
"""

import os
import sys
import tempfile

import gemmi

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

TAGS = ["_pd_proc_point_id", "_pd_proc_2theta_corrected", "_pd_proc_energy_incident",
        "_pd_proc_d_spacing", "_pd_proc_intensity_net", "_pd_calc_intensity_net",
        "_pd_proc_ls_weight"]


def main():
    t = Tally("oracle_cif_profile")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "profile.cif")
        for block, ident in ((0, "?"), (7, "7")):
            run_probe(sys.argv[1], "probe_cif_profile", [path, block])
            doc = gemmi.cif.read(path)
            t.check(len(doc) == 1 and doc[0].name == "profile", f"block {block}: blocks")
            b = doc[0]
            t.check(b.find_value("_pd_block_id") == ident, f"block {block}: identifier")
            loop = b.find_loop("_pd_proc_point_id").get_loop()
            t.check(loop is not None and list(loop.tags) == TAGS, f"block {block}: tags")
            t.check(loop is not None and loop.length() == 1 and
                    all(v == "?" for v in loop.values), f"block {block}: values")
    return t.finish()


if __name__ == "__main__":
    sys.exit(main())
