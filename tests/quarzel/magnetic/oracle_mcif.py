"""Magnetic CIF files written and read by the library, compared with
pymatgen's CIF parser: the operator set (rotation, translation modulo 1,
time inversion) and the sites of the magnetic cell with their moments along
the cell axes.  The groups of a small table are written in their standard
setting and in a supercell setting with a shifted origin; hand-written files
in both generations of item names are read."""
import os
import sys
import tempfile
import warnings
from fractions import Fraction

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, run_probe  # noqa: E402

import pymatgen.core  # noqa: E402,F401  (loads the package in its own order)
from pymatgen.io.cif import CifParser  # noqa: E402

DATA = os.path.join(os.path.dirname(__file__), "data")

# BNS number and setting; the cubic group 227.131 has no integral form in
# the setting a+b,-a+b,c (its threefold axes would mix half-integral
# coefficients), so it is taken with a rotated basis and a shifted origin.
CASES = [
    ("62.448", "-"), ("62.448", "a+b,-a+b,c;1/2,0,0"),
    ("15.89", "-"), ("15.89", "a+b,-a+b,c;1/2,0,0"),
    ("139.536", "-"), ("139.536", "a+b,-a+b,c;1/2,0,0"),
    ("139.540", "-"), ("139.540", "a+b,-a+b,c;1/2,0,0"),
    ("227.131", "-"), ("227.131", "b,-a,c;1/2,0,0"),
]

FIXTURES = ["mcif_interim_names.mcif", "mcif_dotted_names.mcif", "mcif_underscore_names.mcif"]


def op_key(rot, t, tr):
    rot = tuple(int(round(v)) for v in rot)
    t = tuple(Fraction(float(v)).limit_denominator(48) % 1 for v in t)
    return rot, t, int(tr)


def parse(out):
    """Per file: written operators, read operators, cell and sites."""
    result, cur = {}, None
    for line in out.splitlines():
        v = line.split()
        if v[0] == "BEGIN":
            cur = {"opw": set(), "op": set(), "nop": 0, "sites": [], "error": None, "cell": None}
            result[v[1]] = cur
        elif v[0] == "ERROR":
            cur["error"] = line
        elif v[0] in ("OPW", "OP"):
            key = op_key([int(x) for x in v[1:10]], [float(x) for x in v[10:13]], v[13])
            cur["opw" if v[0] == "OPW" else "op"].add(key)
            if v[0] == "OP":
                cur["nop"] += 1
        elif v[0] == "CELL":
            cur["cell"] = [float(x) for x in v[1:]]
        elif v[0] == "SITE":
            cur["sites"].append((np.array([float(x) for x in v[2:5]]), np.array([float(x) for x in v[5:8]])))
    return result


def pymatgen_view(path):
    """pymatgen's operator set, and its sites with moments along the cell
    axes, of the file."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        parser = CifParser(path)
        block = list(parser._cif.data.values())[0]
        ops = {op_key(op.rotation_matrix.ravel(), op.translation_vector, op.time_reversal)
               for op in parser.get_magsymops(block)}
        structure = parser.get_structures(primitive=False)[0]
    unit = structure.lattice.matrix / np.linalg.norm(structure.lattice.matrix, axis=1)[:, None]
    inverse = np.linalg.inv(unit)
    sites = []
    for site in structure:
        moment = np.array(site.properties["magmom"].global_moment, dtype=float)
        sites.append((np.mod(site.frac_coords, 1.0), moment @ inverse))
    return ops, sites


def same_point(a, b, tol=2e-4):
    d = np.abs(a - b)
    d = np.minimum(d, 1.0 - d)
    return bool(np.all(d < tol))


def sites_agree(ours, theirs):
    """Every site of one list has exactly one partner in the other with the
    same moment."""
    if len(ours) != len(theirs):
        return False, f"{len(ours)} sites against {len(theirs)}"
    for x, m in theirs:
        partners = [mo for xo, mo in ours if same_point(np.mod(xo, 1.0), x)]
        if len(partners) != 1:
            return False, f"site {x} found {len(partners)} times"
        if not np.allclose(partners[0], m, atol=2e-3):
            return False, f"site {x}: moment {partners[0]} against {m}"
    return True, ""


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_mcif")
    with tempfile.TemporaryDirectory() as tmp:
        commands, files = [], []
        for k, (bns, setting) in enumerate(CASES):
            path = os.path.join(tmp, f"case{k}.mcif")
            commands.append(f"WRITE {bns} {setting} {path}\n")
            files.append((f"{bns} {setting}", path))
        for name in FIXTURES:
            path = os.path.join(DATA, name)
            commands.append(f"READ {path}\n")
            files.append((name, path))
        out = run_probe(folder, "probe_mcif", stdin="".join(commands))
        result = parse(out)
        for what, path in files:
            r = result.get(path)
            tally.check(r is not None and r["error"] is None, f"{what}: {r['error'] if r else 'no output'}")
            if r is None or r["error"] is not None:
                continue
            if r["opw"]:
                tally.check(r["opw"] == r["op"], f"{what}: operators read back differ from those written")
            tally.check(len(r["op"]) == r["nop"], f"{what}: an operator is listed twice")
            ops, sites = pymatgen_view(path)
            tally.check(ops == r["op"], f"{what}: operator set differs from pymatgen's "
                        f"({len(r['op'])} against {len(ops)})")
            ok, why = sites_agree(r["sites"], sites)
            tally.check(ok, f"{what}: {why}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
