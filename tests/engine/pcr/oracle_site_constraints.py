"""Compares the site-symmetry constraints on position and displacement code
words with cctbx.

For every Wyckoff position of every tabulated space-group setting of cctbx,
two sites are tried: the representative with random free coordinates, and
its image under a random operator of the group (the same site symmetry in
another orientation, as a PCR file may well give it).  The probe builds the
group from the operators that cctbx lists and constrains at each site the
position code words (1, 1, 1) and the beta code words (1, ..., 1) with a
beta tensor that already obeys the site.  cctbx gives the site symmetry:
- the number of distinct parameter numbers left on the position equals
  site_constraints().n_independent_params(), and the number left on the
  betas equals adp_constraints().n_independent_params();
- the shift that each parameter number makes (its multiplier on each slot
  that carries it) is left unchanged by every operator of the site: R d = d
  for positions, R b R^T = b for betas;
- the constrained betas themselves are invariant in the same way;
- position code words numbered by hand, constrained without new numbers,
  keep that count when every coordinate had its own number, never break
  the site, and leave a coordinate that no operator of the site touches as
  the job gave it.
Together the count and the invariance mean that the code words span exactly
the shifts the site allows.

Usage: oracle_site_constraints.py <folder of the probes>
"""

import os
import random
import sys

import numpy as np
from cctbx import sgtbx

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, run_probe  # noqa: E402


def split(code):
    a = abs(code)
    n = int(a / 10.0 + 1e-6)
    m = a - 10.0 * n
    return n, (-m if code < 0 else m)


def shifts(codes):
    """The shift vector of each parameter number: {n: [multiplier per slot]}."""
    out = {}
    for j, c in enumerate(codes):
        n, m = split(c)
        if n == 0:
            continue
        out.setdefault(n, [0.0] * len(codes))[j] = m
    return out


def sym6(b):
    b11, b22, b33, b12, b13, b23 = b
    return np.array([[b11, b12, b13], [b12, b22, b23], [b13, b23, b33]])


def close(a, b, atol):
    """np.allclose(a, b, atol=atol) for finite values, without its per-call
    overhead (it is called some fifty thousand times)."""
    return bool(np.all(np.abs(a - b) <= atol + 1e-5 * np.abs(b)))


def reduced(v):
    return float32_list([x % 1.0 for x in v])


def sites_of_all_settings(rng):
    """(operator texts, group order, site, betas, site rotations, position
    and displacement parameter counts, description) for every site tried."""
    cases = []
    seen = set()
    for symbol in sgtbx.space_group_symbol_iterator():
        sgi = sgtbx.space_group_info(symbol=symbol.universal_hermann_mauguin())
        hall = sgi.type().hall_symbol().strip()
        if hall in seen:
            continue
        seen.add(hall)
        group = sgi.group()
        ops = ";".join(str(op) for op in group)
        cs = sgi.any_compatible_crystal_symmetry(volume=1000)
        sps = cs.special_position_settings(min_distance_sym_equiv=0.01)
        far = cs.special_position_settings(min_distance_sym_equiv=0.5)
        wt = sgi.wyckoff_table()
        for i in range(wt.size()):
            wp = wt.position(i)
            # Free coordinates well away from any site of higher symmetry.
            while True:
                site = reduced(wp.special_op() * [rng.uniform(0.05, 0.95) for _ in range(3)])
                if far.site_symmetry(site).multiplicity() == wp.multiplicity():
                    break
            image = reduced(group(rng.randrange(group.order_z())) * site)
            for x in (site, image):
                ss = sps.site_symmetry(x)
                rots = [np.array(m.r().as_double()).reshape(3, 3) for m in ss.matrices()]
                # A random tensor averaged over the site.
                b = sym6(float32_list([rng.uniform(0.002, 0.02) for _ in range(6)]))
                b = sum(r @ b @ r.T for r in rots) / len(rots)
                beta = float32_list([b[0, 0], b[1, 1], b[2, 2], b[0, 1], b[0, 2], b[1, 2]])
                cases.append((ops, group.order_z(), x, beta, rots,
                              ss.site_constraints().n_independent_params(),
                              ss.adp_constraints().n_independent_params(),
                              f"{sgi} {wp.letter()} {x}"))
    return cases


def main():
    folder = sys.argv[1]
    tally = Tally("oracle_site_constraints")
    cases = sites_of_all_settings(random.Random(7))
    text = "".join(f"{c[0]}|{' '.join(repr(v) for v in c[2])}|{' '.join(repr(v) for v in c[3])}\n"
                   for c in cases)
    lines = run_probe(folder, "probe_site_constraints", stdin=text).splitlines()
    tally.check(len(lines) == len(cases), f"{len(lines)} lines for {len(cases)} sites")
    for case, out in zip(cases, lines):
        _, order, site, beta, rots, npos, nadp, what = case
        w = out.split()
        tally.check(int(w[1]) == order, f"{what}: group order {w[1]}, cctbx {order}")
        if int(w[1]) != order:
            continue
        tally.check(int(w[3]) == len(rots), f"{what}: stabilizer {w[3]}, cctbx {len(rots)}")
        pos = [float(v) for v in w[5:8]]
        bet = [float(v) for v in w[9:15]]
        val = [float(v) for v in w[16:22]]

        sp = shifts(pos)
        tally.check(len(sp) == npos, f"{what}: {len(sp)} position parameters {pos}, cctbx {npos}")
        # Every operator of the site at once: R has one operator per layer.
        R = np.array(rots, dtype=float).reshape(-1, 3, 3)
        RT = R.transpose(0, 2, 1)
        for d in sp.values():
            d = np.array(d)
            tally.check(close(R @ d, d, 1e-5),
                        f"{what}: position codes {pos} break the site symmetry")

        sb = shifts(bet)
        tally.check(len(sb) == nadp, f"{what}: {len(sb)} beta parameters {bet}, cctbx {nadp}")
        for d in sb.values():
            m = sym6(d)
            tally.check(close(R @ m @ RT, m, 1e-5),
                        f"{what}: beta codes {bet} break the site symmetry")
        m = sym6(val)
        tally.check(close(R @ m @ RT, m, 1e-6),
                    f"{what}: betas {val} break the site symmetry")

        # Free on its own: every operator of the site keeps both its row
        # and its column those of the identity.
        e = np.eye(3)
        free = [bool(np.all(R[:, i, :] == e[i]) and np.all(R[:, :, i] == e[i])) for i in range(3)]
        # Codes numbered by hand: (11, 21, 31) keeps as many parameters as
        # the site has free; (0, 21, 31) may keep fewer, but neither breaks
        # the site, and a coordinate left free by the site and refined by
        # hand stays refined.
        for given, got in (((11, 21, 31), w[23:26]), ((0, 21, 31), w[27:30])):
            got = [float(v) for v in got]
            sn = shifts(got)
            if given[0] != 0:
                tally.check(len(sn) == npos, f"{what}: {len(sn)} parameters {got} from {given}, cctbx {npos}")
            for d in sn.values():
                tally.check(close(R @ np.array(d), np.array(d), 1e-5),
                            f"{what}: codes {got} from {given} break the site symmetry")
            for i in range(3):
                if free[i] and given[i] != 0:
                    tally.check(got[i] == given[i], f"{what}: free coordinate {i + 1} changed: {got} from {given}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
