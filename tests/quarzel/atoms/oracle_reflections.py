"""Reflection lists and systematic absences against independent libraries:
for each group of the table (every crystal system, centred and primitive,
centric and acentric, with Friedel's law on and off) the list of
Generate_Reflection_List must hold one reflection of each class of
equivalents of the set that cctbx's miller.build_set generates, with its
multiplicity; the absences of every index triple with components -4 to 4
must equal gemmi's is_systematically_absent."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "symmetry"))
from oracle_util import Tally, run_probe  # noqa: E402
from oracle_spacegroup import key_of, text_of  # noqa: E402

from cctbx import crystal, miller, sgtbx  # noqa: E402
from cctbx.array_family import flex  # noqa: E402
import gemmi  # noqa: E402

CUBIC = "6.1 6.1 6.1 90 90 90"
TETRA = "5.3 5.3 7.9 90 90 90"
HEX = "5.7 5.7 8.3 90 90 120"
RHOMB = "6.2 6.2 6.2 71 71 71"
ORTHO = "5.1 6.3 7.7 90 90 90"
MONO_B = "5.1 6.3 7.7 90 103 90"
MONO_C = "5.1 6.3 7.7 90 90 97"
MONO_A = "5.1 6.3 7.7 98 90 90"
TRI = "5.1 6.3 7.7 81 97 104"

# (Friedel, smax, cell, symbol)
CASES = [
    (1, 0.30, TRI, "P 1"), (0, 0.30, TRI, "P 1"), (1, 0.30, TRI, "P -1"), (0, 0.30, TRI, "P -1"),
    (0, 0.30, MONO_B, "P 1 2 1"), (1, 0.30, MONO_B, "P 1 21/c 1"), (0, 0.30, MONO_B, "C 1 2/c 1"),
    (0, 0.30, MONO_C, "P 1 1 21"), (1, 0.30, MONO_C, "B 1 1 2/b"), (0, 0.30, MONO_A, "P 2 1 1"),
    (1, 0.30, MONO_A, "P 21/b 1 1"),
    (0, 0.30, ORTHO, "P 21 21 21"), (1, 0.30, ORTHO, "P 21 21 21"), (0, 0.30, ORTHO, "F d d 2"),
    (1, 0.30, ORTHO, "I b c a"), (1, 0.30, ORTHO, "C m c m"), (0, 0.30, ORTHO, "P n n n:1"),
    (1, 0.30, ORTHO, "A b a 2"),
    (0, 0.30, TETRA, "P 4"), (1, 0.30, TETRA, "P 4"), (0, 0.30, TETRA, "P 41 21 2"),
    (1, 0.30, TETRA, "I 41/a m d"), (0, 0.30, TETRA, "P 4/n:1"), (0, 0.30, TETRA, "P -4 21 m"),
    (1, 0.30, TETRA, "I -4 2 d"),
    (0, 0.30, HEX, "P 3"), (1, 0.30, HEX, "P -3"), (0, 0.30, HEX, "R 3"), (1, 0.30, HEX, "R -3 m"),
    (0, 0.30, HEX, "P 31 1 2"), (1, 0.30, HEX, "P 3 2 1"), (0, 0.30, HEX, "P -3 1 c"),
    (0, 0.30, HEX, "P 3 1 m"), (1, 0.30, HEX, "P -3 m 1"),
    (0, 0.30, RHOMB, "R 3:R"), (1, 0.30, RHOMB, "R -3 c:R"), (0, 0.30, RHOMB, "R 3 2:R"),
    (0, 0.30, HEX, "P 6"), (1, 0.30, HEX, "P 61"), (0, 0.30, HEX, "P 63 2 2"),
    (1, 0.30, HEX, "P 63/m m c"), (0, 0.30, HEX, "P -6 m 2"), (0, 0.30, HEX, "P 6/m"),
    (0, 0.25, CUBIC, "P 21 3"), (1, 0.25, CUBIC, "P 21 3"), (0, 0.30, CUBIC, "F d -3 m:1"),
    (1, 0.30, CUBIC, "F d -3 m"), (1, 0.30, CUBIC, "I a -3 d"), (0, 0.30, CUBIC, "P m -3 n"),
    (0, 0.30, CUBIC, "F -4 3 m"), (1, 0.30, CUBIC, "P 4 3 2"), (0, 0.30, CUBIC, "I 41 3 2"),
    # Groups built from generators that no table row describes (trigonal,
    # with the origin shifted along c).
    (1, 0.30, HEX, "gen:-y,x-y,z;-y,-x,-z+1/2"), (0, 0.30, HEX, "gen:-y,x-y,z;-y,-x,-z+1/2"),
    (1, 0.30, HEX, "gen:-y,x-y,z;y,x,-z+1/2"), (1, 0.30, HEX, "gen:-y,x-y,z;y,x,-z+1/2;-x,-y,-z+1/2"),
]
# Groups given by all their operators (cctbx's) that the classification
# leaves unnamed: screw-axis groups with twofold axes along the diagonals and
# the trigonal groups with twofold axes or mirrors on rhombohedral axes.
UNNAMED = [(HEX, "P 31 1 2"), (HEX, "P 32 1 2"), (HEX, "P 61 2 2"), (HEX, "P 65 2 2"),
           (HEX, "P 62 2 2"), (HEX, "P 64 2 2"), (RHOMB, "R 3 2:R"), (RHOMB, "R 3 m:R"),
           (RHOMB, "R 3 c:R"), (RHOMB, "R -3 m:R"), (RHOMB, "R -3 c:R")]
for _friedel in (0, 1):
    for _cell, _symbol in UNNAMED:
        _ops = sgtbx.space_group_info(_symbol).group().all_ops()
        CASES.append((_friedel, 0.30, _cell, "gen:" + ";".join(str(o) for o in _ops)))


def triplet(rot, tr):
    """An operator as an x,y,z text; rot row by row."""
    return text_of(key_of(rot, tr))


def parse(text):
    cases, cur = [], None
    for line in text.splitlines():
        key, _, rest = line.partition(" ")
        if key == "number":
            cur = {"number": int(rest), "refs": []}
        elif key == "hall":
            cur["hall"] = rest.strip("|")
        elif key == "ops":
            ops = []
            for item in rest.split():
                v = item.split(",")
                ops.append(triplet([int(x) for x in v[:9]], [float(x) for x in v[9:]]))
            cur["ops"] = ops
        elif key == "ref":
            cur["refs"].append(tuple(int(x) for x in rest.split()))
        elif key == "absent":
            cur["absent"] = rest.strip()
        elif key == "overflow":
            cur["overflow"] = True
        elif key == "end":
            cases.append(cur)
    return cases


def main():
    tally = Tally("oracle_reflections")
    stdin = "".join("%d %r %s %s\n" % c for c in CASES)
    results = parse(run_probe(sys.argv[1], "probe_reflections", stdin=stdin))
    tally.check(len(results) == len(CASES), "number of cases")
    for (friedel, smax, cell, symbol), got in zip(CASES, results):
        name = "%s (Friedel %d)" % (symbol, friedel)
        if symbol.startswith("gen:"):
            group = sgtbx.space_group()
            for op in got["ops"]:
                group.expand_smx(op)
            info = sgtbx.space_group_info(group=group)
            gops = gemmi.GroupOps([gemmi.Op(op) for op in got["ops"]])
        else:
            info = sgtbx.space_group_info("Hall: " + got["hall"])
            gops = gemmi.symops_from_hall(got["hall"])
        cs = crystal.symmetry(unit_cell=tuple(float(x) for x in cell.split()), space_group_info=info)
        anomalous = not friedel
        uc = cs.unit_cell()
        ref = miller.build_set(cs, anomalous_flag=anomalous, d_min=1.0 / (2 * smax) * 0.999)
        # Reflections within 0.1 % of the limit are left out of both sets, so
        # that single-precision rounding cannot decide the comparison.
        def inside(h):
            s = 1.0 / (2 * uc.d(h))
            return s <= smax * 0.999

        def near(h):
            s = 1.0 / (2 * uc.d(h))
            return smax * 0.999 < s < smax * 1.001

        expected = {}
        for h, m in zip(ref.indices(), ref.multiplicities().data()):
            if not near(h):
                expected[tuple(h)] = m
        tally.check("overflow" not in got, name + ": list overflow")
        ours = [r for r in got["refs"] if not near(r[:3])]
        tally.check(all(inside(r[:3]) for r in ours), name + ": reflection beyond the limit")
        mapped = miller.set(cs, flex.miller_index([r[:3] for r in ours]),
                            anomalous_flag=anomalous).map_to_asu().indices()
        seen = {}
        for r, h in zip(ours, mapped):
            h = tuple(h)
            tally.check(h not in seen, "%s: %s and %s are equivalent" % (name, r[:3], seen.get(h)))
            seen[h] = r[:3]
            tally.check(h in expected, "%s: %s not in the reference set" % (name, r[:3]))
            if h in expected:
                tally.check(r[3] == expected[h], "%s: %s multiplicity %d, expected %d"
                            % (name, r[:3], r[3], expected[h]))
        missing = [h for h in expected if h not in seen]
        tally.check(not missing, "%s: %d reflections missing, e.g. %s" % (name, len(missing), missing[:3]))
        tally.check(len(ours) == len(expected), "%s: count %d, expected %d" % (name, len(ours), len(expected)))
        bits = []
        for h in range(-4, 5):
            for k in range(-4, 5):
                for l in range(-4, 5):
                    bits.append("1" if gops.is_systematically_absent([h, k, l]) else "0")
        tally.check(got["absent"] == "".join(bits), name + ": absences differ from gemmi")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
