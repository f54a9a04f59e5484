/*
 * Splits the operators of a space group by what they do to a propagation vector k. Operators that
 * leave k unchanged up to a reciprocal lattice vector form the little group, and the others are
 * sorted into cosets, one for each arm of the star. The filled group is then used to test
 * reflections for equivalence or to build a space group from the little-group operators. All
 * vector comparisons except the reflection test depend on the lattice letter, because centring
 * removes some integral vectors from the reciprocal lattice.
 */
#include "quarzel/magnetic/propagation_vectors.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ftext.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/symmetry/symmetry_build.h"

namespace quarzel::magnetic {

namespace {

using plat::FVec;

// The row vector h times the rotation of operator i of sg.
FVec<float, 3> rotate(const FVec<float, 3>& h, const symmetry::Space_Group_Type& sg, int i) {
  FVec<float, 3> r{};
  for (int j = 1; j <= 3; ++j)
    for (int l = 1; l <= 3; ++l) r(j) += h(l) * static_cast<float>(sg.Ops(i).Rot(l, j));
  return r;
}

bool even(int v) { return v % 2 == 0; }

bool reciprocal_lattice_vector(const FVec<float, 3>& d, std::string_view lattice) {
  // Integral components are necessary but not sufficient, as the centring conditions below must
  // hold too. For k = (1/2, 0, 0) the difference 2k is (1, 0, 0), which passes for P but fails for
  // C because 1 + 0 is odd.
  if (!math::Vector_All_Integral(d)) return false;
  const int h1 = static_cast<int>(std::lround(d(1)));
  const int h2 = static_cast<int>(std::lround(d(2)));
  const int h3 = static_cast<int>(std::lround(d(3)));
  const std::string_view s = plat::stripped(lattice);
  switch (s.empty() ? ' ' : plat::upper(s[0])) {
    case 'P': return true;
    case 'A': return even(h2 + h3);
    case 'B': return even(h1 + h3);
    case 'C': return even(h1 + h2);
    case 'I': return even(h1 + h2 + h3);
    case 'R': return (-h1 + h2 + h3) % 3 == 0;
    case 'F': return even(h1 + h2) && even(h1 + h3) && even(h2 + h3);
    // An unknown or blank lattice letter makes even two identical vectors count as not equivalent.
    default: return false;
  }
}

}  // namespace

bool K_Equiv_Minus_K(const FVec<float, 3>& k, std::string_view lattice) {
  FVec<float, 3> d;
  for (int i = 1; i <= 3; ++i) d(i) = 2.0f * k(i);
  return reciprocal_lattice_vector(d, lattice);
}

bool K_Equiv(const FVec<float, 3>& k1, const FVec<float, 3>& k2, std::string_view lattice) {
  FVec<float, 3> d;
  for (int i = 1; i <= 3; ++i) d(i) = k1(i) - k2(i);
  return reciprocal_lattice_vector(d, lattice);
}

// Enters the identity first, then runs through the operators in ascending order and files each
// under k or under an arm of the star. In a P lattice with a fourfold axis along z, k = (1/2, 0,
// 0) keeps the identity and the twofold rotation, while both fourfold rotations fall on one second
// arm, (0, 1/2, 0) or its equivalent.
void Set_K_Group(const FVec<float, 3>& k, const symmetry::Space_Group_Type& parent, K_Group_Type& group,
                 std::optional<bool> extend) {
  group = K_Group_Type{};
  group.Parent_Group = parent;
  const std::string lat(1, parent.Lattice_Type);
  const int n = parent.Num_Reduced_Ops;
  group.Little_Ops(1) = 1;
  group.Coset_Ops(1, 1) = 1;
  group.N_Little_Ops = 1;
  group.N_Arms = 1;
  for (int i = 1; i <= 3; ++i) group.Star_Arms(i, 1) = k(i);
  group.Equiv_Minus_K = true;
  FVec<float, 3> minus_k;
  for (int i = 1; i <= 3; ++i) minus_k(i) = -k(i);

  int m = n;
  if (parent.Centre_Code == 1) {
    group.Minus_K_In_Star = false;
    for (int i = 2; i <= n && i <= parent.Multiplicity; ++i)
      if (K_Equiv(rotate(k, parent, i), minus_k, lat)) group.Minus_K_In_Star = true;
    group.Equiv_Minus_K = group.Minus_K_In_Star;
  } else {
    group.Minus_K_In_Star = true;
    // Operator n + 1 is taken as the inversion here, so its image of k being equivalent to k means
    // that k and -k are equivalent. The operators up to 2n then have to be sorted as well.
    group.Equiv_Minus_K = n + 1 <= parent.Multiplicity && K_Equiv(rotate(k, parent, n + 1), k, lat);
    m = 2 * n;
  }
  if (m > parent.Multiplicity) m = parent.Multiplicity;

  FVec<int, MAX_ARMS> count;
  // Counts start at 1 because the operator that creates an arm is stored at once in row 1 of its
  // column.
  for (int j = 1; j <= MAX_ARMS; ++j) count(j) = 1;
  for (int i = 2; i <= m; ++i) {
    const FVec<float, 3> h = rotate(k, parent, i);
    if (K_Equiv(h, k, lat)) {
      if (group.N_Little_Ops >= MAX_ARMS) continue;  // beyond any point group
      ++group.N_Little_Ops;
      group.Little_Ops(group.N_Little_Ops) = i;
      group.Coset_Ops(group.N_Little_Ops, 1) = i;
      count(1) = group.N_Little_Ops;
      continue;
    }
    bool found = false;
    for (int j = 2; j <= group.N_Arms && !found; ++j) {
      FVec<float, 3> arm;
      for (int l = 1; l <= 3; ++l) arm(l) = group.Star_Arms(l, j);
      if (!K_Equiv(h, arm, lat)) continue;
      found = true;
      if (count(j) < 48) {
        ++count(j);
        group.Coset_Ops(count(j), j) = i;
      }
    }
    if (!found && group.N_Arms < MAX_ARMS) {
      ++group.N_Arms;
      for (int l = 1; l <= 3; ++l) group.Star_Arms(l, group.N_Arms) = h(l);
      group.Coset_Ops(1, group.N_Arms) = i;
    }
  }

  // Stores the operators that take k to -k behind the little group without raising N_Little_Ops,
  // so the usual loops do not see them. The condition can hold only when Centre_Code is not 1,
  // since otherwise both flags are equal. A zero entry marks the end of the coset column.
  if (extend && !group.Equiv_Minus_K && group.Minus_K_In_Star && group.N_Arms >= 2) {
    for (int j = 2; j <= group.N_Arms; ++j) {
      FVec<float, 3> arm;
      for (int l = 1; l <= 3; ++l) arm(l) = group.Star_Arms(l, j);
      if (!K_Equiv(arm, minus_k, lat)) continue;
      int e = group.N_Little_Ops;
      for (int r = 1; r <= 48 && group.Coset_Ops(r, j) != 0 && e < 192; ++r) group.Little_Ops(++e) = group.Coset_Ops(r, j);
      break;
    }
  }
}

// Applies the little-group operators to h1 and compares the images with h2 directly, not modulo
// the lattice. The opposite image counts only if friedel is true, k is equivalent to -k and
// Centre_Code is not 2.
bool Hkl_Equivalent_K_Group(const FVec<float, 3>& h1, const FVec<float, 3>& h2, const K_Group_Type& group,
                            std::optional<bool> friedel) {
  const auto equal = [](const FVec<float, 3>& a, const FVec<float, 3>& b) {
    return std::fabs(a(1) - b(1)) <= 2.0e-4f && std::fabs(a(2) - b(2)) <= 2.0e-4f && std::fabs(a(3) - b(3)) <= 2.0e-4f;
  };
  const bool minus = friedel.value_or(false) && group.Parent_Group.Centre_Code != 2 && group.Equiv_Minus_K;
  for (int i = 1; i <= group.N_Little_Ops; ++i) {
    const int op = group.Little_Ops(i);
    if (op < 1 || op > group.Parent_Group.Multiplicity) continue;
    const FVec<float, 3> h = rotate(h1, group.Parent_Group, op);
    if (equal(h2, h)) return true;
    if (minus) {
      FVec<float, 3> mh;
      for (int l = 1; l <= 3; ++l) mh(l) = -h(l);
      if (equal(h2, mh)) return true;
    }
  }
  return false;
}

void Set_K_Group_SpaceGroup(const K_Group_Type& group, symmetry::Space_Group_Type& sg, std::optional<bool> extend) {
  sg = symmetry::Space_Group_Type{};
  const symmetry::Space_Group_Type& p = group.Parent_Group;
  // Two places beyond the multiplicity leave room for the two centring generators of an F lattice.
  const int room = std::max(p.Multiplicity, 1) + 2;
  plat::FArray<std::string, 1> gen(room);
  for (int i = 1; i <= room; ++i) gen(i).assign(symmetry::OP_SYMBOL_LENGTH, ' ');
  int ngen = 0;
  const auto add = [&](std::string_view text) {
    if (ngen < room) plat::assign(gen(++ngen), text);
  };
  const int limit = p.Num_Reduced_Ops + (p.Centre_Code != 1 ? 1 : 0);
  if (group.N_Little_Ops >= 2 && group.Little_Ops(2) <= limit) {
    // Set_K_Group stores the little group in ascending order, so the first operator above the
    // limit ends the list.
    for (int i = 2; i <= group.N_Little_Ops && group.Little_Ops(i) <= limit; ++i)
      if (group.Little_Ops(i) >= 1 && group.Little_Ops(i) <= p.Multiplicity) add(p.Op_Symbols(group.Little_Ops(i)));
  }
  if (extend && !group.Equiv_Minus_K) {
    for (int i = group.N_Little_Ops + 1; i <= 2 * group.N_Little_Ops && i <= 192; ++i) {
      const int op = group.Little_Ops(i);
      // Entries that Set_K_Group left at zero are dropped by this range test.
      if (op >= 1 && op <= p.Multiplicity) add(p.Op_Symbols(op));
    }
  }
  // Generators are enough here: for F the two translations add up to (0, 1/2, 1/2), and for R the
  // doubled one gives (1/3, 2/3, 2/3).
  switch (p.Lattice_Type) {
    case 'A': add("x,y+1/2,z+1/2"); break;
    case 'B': add("x+1/2,y,z+1/2"); break;
    case 'C': add("x+1/2,y+1/2,z"); break;
    case 'I': add("x+1/2,y+1/2,z+1/2"); break;
    case 'F':
      add("x+1/2,y+1/2,z");
      add("x+1/2,y,z+1/2");
      break;
    case 'R': add("x+2/3,y+1/3,z+1/3"); break;
    default: break;
  }
  symmetry::Set_SpaceGroup(" ", sg, &gen, ngen, "GEN");
}

}  // namespace quarzel::magnetic
