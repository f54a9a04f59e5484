/*
 * Merges measured peaks into an atom list by comparing each atom with the symmetry images of each
 * peak. A first pass records one peak number per atom, the peaks left over are counted to size the
 * new list, and the list is then filled in three runs: marked atoms, unmarked atoms, new atoms
 * from unused peaks. One running index n spans the three runs, so their order decides the final
 * positions.
 */
#include "quarzel/atoms/atom_peaks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/symmetry/symmetry_site.h"

namespace quarzel::atoms {

namespace {

using V3 = FVec<float, 3>;

constexpr float MATCH_DISTANCE = 0.25f;

// Shortest length of C (d + L) over whole-cell translations L with
// components -1, 0, 1 (d has components in (-1, 1)).
float shortest_length(const FMat<float, 3>& c, const V3& d) {
  // Trying neighbouring cells finds contacts across a cell face: 0.98 against 0.02 gives d = 0.96,
  // and the translation -1 turns it into -0.04. All 27 are measured because in an oblique cell the
  // smallest components need not give the shortest vector.
  float best = INFINITY;
  for (int l1 = -1; l1 <= 1; ++l1)
    for (int l2 = -1; l2 <= 1; ++l2)
      for (int l3 = -1; l3 <= 1; ++l3) {
        const float v[3] = {d(1) + static_cast<float>(l1), d(2) + static_cast<float>(l2),
                            d(3) + static_cast<float>(l3)};
        float s = 0.0f;
        for (int i = 1; i <= 3; ++i) {
          float w = 0.0f;
          for (int k = 1; k <= 3; ++k) w += c(i, k) * v[k - 1];
          s += w * w;
        }
        best = std::min(best, std::sqrt(s));
      }
  return best;
}

// l counts from 1 whatever the lower bounds of the array.
V3 peak_position(const plat::FArray<float, 2>& peaks, int l) {
  V3 x;
  for (int i = 1; i <= 3; ++i) x(i) = peaks(peaks.lbound(1) + i - 1, peaks.lbound(2) + l - 1);
  return x;
}

}  // namespace

void Combine_Atoms_And_Peaks(const cell::Cell_Type& cell, const Atom_List_Type& atoms,
                             int peak_count, const plat::FArray<float, 2>& peaks,
                             const symmetry::Space_Group_Type& group, Atom_List_Type& new_atoms) {
  // The target is released before atoms is read, so the two must be different lists.
  Free_Atom_List(new_atoms);
  int np = std::max(peak_count, 0);
  if (peaks.extent(1) < 4) np = 0;
  np = std::min<long>(np, peaks.extent(2));
  const int na = std::max(atoms.N_Atoms, 0);

  std::vector<int> matched(static_cast<std::size_t>(na), 0);
  std::vector<bool> used(static_cast<std::size_t>(np) + 1, false);
  for (int k = 1; k <= na; ++k) {
    const V3 xa = math::Reduce_To_Cell(atoms.Atoms(k).X);
    for (int l = 1; l <= np; ++l) {
      const V3 xp = peak_position(peaks, l);
      for (int j = 1; j <= group.Multiplicity; ++j) {
        const V3 y = math::Reduce_To_Cell(symmetry::Apply_Symmetry_Op(group.Ops(j), xp));
        V3 d;
        for (int i = 1; i <= 3; ++i) d(i) = y(i) - xa(i);
        if (shortest_length(cell.Cr_Orth_cel, d) <= MATCH_DISTANCE) {
          // The break ends just the operator loop. Later peaks are still tried and overwrite the
          // number, so the highest-numbered peak within range stands. One peak may mark several
          // atoms.
          matched[static_cast<std::size_t>(k - 1)] = l;
          break;
        }
      }
    }
  }
  for (int m : matched)
    if (m > 0) used[static_cast<std::size_t>(m)] = true;
  int unused = 0;
  for (int l = 1; l <= np; ++l)
    if (!used[static_cast<std::size_t>(l)]) ++unused;

  Allocate_Atom_List(na + unused, new_atoms);
  if (new_atoms.N_Atoms != na + unused) return;
  int n = 0;
  for (int k = 1; k <= na; ++k) {
    const int m = matched[static_cast<std::size_t>(k - 1)];
    if (m == 0) continue;
    Atom_Type& a = new_atoms.Atoms(++n);
    a = atoms.Atoms(k);
    a.Chemical_Symbol = plat::fio::format("(i2)", {m});
  }
  for (int k = 1; k <= na; ++k)
    if (matched[static_cast<std::size_t>(k - 1)] == 0) new_atoms.Atoms(++n) = atoms.Atoms(k);
  for (int l = 1; l <= np; ++l) {
    if (used[static_cast<std::size_t>(l)]) continue;
    Atom_Type& a = new_atoms.Atoms(++n);
    const V3 xp = peak_position(peaks, l);
    // With five atoms and two unused peaks the new labels are Pk_6 and Pk_7.
    plat::assign(a.Label, "Pk_" + std::string(plat::stripped(plat::fio::format("(i4)", {n}))));
    a.Chemical_Symbol = "**";
    a.X = xp;
    a.Active = true;
    a.Occupancy = peaks(peaks.lbound(1) + 3, peaks.lbound(2) + l - 1);
    a.Multiplicity = symmetry::Site_Multiplicity(xp, group);
  }
}

}  // namespace quarzel::atoms
