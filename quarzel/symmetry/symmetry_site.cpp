/*
 * Applies the operators of a space group to a point and compares the images modulo lattice
 * translations, to count them, list them, split them into sub-orbits or pick the operators that
 * bring the point back. The loops over the group's operators begin at 2 and the point itself is
 * entered by hand, so operator 1 must be the identity. Site_Multiplicity sets the math library's
 * shared tolerance for its count and then resets it; the orbit and stabiliser routines do not set
 * it. The operator product stands apart and needs no group.
 */
#include "quarzel/symmetry/symmetry_site.h"

#include <algorithm>
#include <cmath>

#include "quarzel/math/math_compare.h"
#include "quarzel/math/math_state.h"
#include "quarzel/symmetry/symmetry_lattice.h"

namespace quarzel::symmetry {

namespace {

FVec<float, 3> diff(const FVec<float, 3>& a, const FVec<float, 3>& b) {
  return FVec<float, 3>{a(1) - b(1), a(2) - b(2), a(3) - b(3)};
}

// The view points into g and is one character long, so it must not outlive the group.
std::string_view letter_of(const Space_Group_Type& g) { return std::string_view(&g.Lattice_Type, 1); }

// Distinct images of x modulo the group's lattice, reduced into the cell.
int distinct_positions(const FVec<float, 3>& x, const Space_Group_Type& g) {
  std::vector<FVec<float, 3>> list{x};
  for (int k = 2; k <= g.Multiplicity; ++k) {
    const FVec<float, 3> y = math::Reduce_To_Cell(Apply_Symmetry_Op(g.Ops(k), x));
    bool seen = false;
    for (const auto& p : list) seen = seen || Is_Lattice_Translation(diff(p, y), letter_of(g));
    if (!seen) list.push_back(y);
  }
  return static_cast<int>(list.size());
}

FVec<float, 3> column(const plat::FArray<float, 2>& a, int k) { return FVec<float, 3>{a(1, k), a(2, k), a(3, k)}; }

void set_column(plat::FArray<float, 2>& a, int k, const FVec<float, 3>& v) {
  for (int i = 1; i <= 3; ++i) a(i, k) = v(i);
}

}  // namespace

int Site_Multiplicity(const FVec<float, 3>& x, const Space_Group_Type& group) {
  math::Set_Tolerance(0.001f);
  const int n = distinct_positions(x, group);
  math::Reset_Tolerance();
  // Points that differ by a centring were merged in the count, so it is scaled back to the
  // conventional cell: n = 3 with Centring_Count = 2 gives 6.
  return n * group.Centring_Count;
}

float Site_Multiplicity_Fraction(const FVec<float, 3>& x, const Space_Group_Type& group) {
  const int m = Site_Multiplicity(x, group);
  if (group.Multiplicity <= 0) return 0.0f;
  return static_cast<float>(m) / static_cast<float>(group.Multiplicity);
}

void Site_Stabilizer(const FVec<float, 3>& x, const Space_Group_Type& group, int& n,
                     plat::FArray<int, 1>& ops, plat::FArray<float, 2>& translations) {
  ops.fill(0);
  translations.fill(0.0f);
  const long cap = std::min(static_cast<long>(ops.size()), translations.extent(2));
  n = 0;
  if (cap < 1) return;
  n = 1;
  ops(ops.lbound()) = 1;
  // Cell shifts form the outer loops, so entries after the first are ordered by shift, not by
  // operator number. Images are compared unreduced and only shifts of -1, 0 and 1 are tried. For x
  // = (0.5, 0, 0) the inversion at the origin gives (-0.5, 0, 0), which matches at l1 = 1.
  for (int l1 = -1; l1 <= 1; ++l1)
    for (int l2 = -1; l2 <= 1; ++l2)
      for (int l3 = -1; l3 <= 1; ++l3)
        for (int k = 2; k <= group.Multiplicity; ++k) {
          const FVec<float, 3> y = Apply_Symmetry_Op(group.Ops(k), x);
          const float d = std::fabs(y(1) - x(1) + static_cast<float>(l1)) + std::fabs(y(2) - x(2) + static_cast<float>(l2)) +
                          std::fabs(y(3) - x(3) + static_cast<float>(l3));
          if (d > 0.0004f || n >= cap) continue;
          ++n;
          ops(ops.lbound() + n - 1) = k;
          set_column(translations, n, FVec<float, 3>{static_cast<float>(l1), static_cast<float>(l2), static_cast<float>(l3)});
        }
}

void Position_Orbit(const FVec<float, 3>& x, const Space_Group_Type& group, int& n,
                    plat::FArray<float, 2>& orbit, plat::FArray<int, 1>* ops, Orbit_Options options) {
  const std::string_view own = letter_of(group);
  const std::string_view compare = options.lattice ? own : std::string_view("P");
  const long cap = orbit.extent(2);
  n = 0;
  if (cap < 1) return;
  n = 1;
  set_column(orbit, 1, x);
  if (ops && ops->size() >= 1) (*ops)(ops->lbound()) = 1;
  for (int k = 2; k <= group.Multiplicity && n < cap; ++k) {
    FVec<float, 3> y = Apply_Symmetry_Op(group.Ops(k), x);
    if (!options.unreduced) y = math::Reduce_To_Cell(y);
    bool seen = false;
    for (int p = 1; p <= n && !seen; ++p) {
      const FVec<float, 3> d = diff(column(orbit, p), y);
      seen = Is_Lattice_Translation(d, own) && Is_Lattice_Translation(d, compare);
    }
    if (seen) continue;
    ++n;
    set_column(orbit, n, y);
    if (ops && static_cast<long>(ops->size()) >= n) (*ops)(ops->lbound() + n - 1) = k;
  }
  // Entry 1 is shifted too, so it may no longer equal x. One cell at most is taken off: 0.75
  // becomes -0.25, but an unreduced 1.75 becomes 0.75.
  if (options.centred)
    for (int p = 1; p <= n; ++p)
      for (int i = 1; i <= 3; ++i)
        if (orbit(i, p) >= 0.5f) orbit(i, p) -= 1.0f;
}

void Position_Orbit_Split(const FVec<float, 3>& x, const Space_Group_Type& group,
                          const plat::FArray<int, 1>& list, int& n, plat::FArray<float, 2>& orbit,
                          plat::FArray<int, 1>& labels, bool primitive, bool unreduced) {
  const std::string_view compare = primitive ? std::string_view("P") : letter_of(group);
  const long cap = orbit.extent(2) < static_cast<long>(labels.size()) ? orbit.extent(2) : static_cast<long>(labels.size());
  auto image = [&](int k, const FVec<float, 3>& p) {
    const FVec<float, 3> y = Apply_Symmetry_Op(group.Ops(k), p);
    return unreduced ? y : math::Reduce_To_Cell(y);
  };
  n = 0;
  labels.fill(0);
  if (cap < 1) return;
  n = 1;
  set_column(orbit, 1, x);
  for (int k = 2; k <= group.Multiplicity && n < cap; ++k) {
    const FVec<float, 3> y = image(k, x);
    bool seen = false;
    for (int p = 1; p <= n && !seen; ++p) seen = Is_Lattice_Translation(diff(column(orbit, p), y), compare);
    if (seen) continue;
    ++n;
    set_column(orbit, n, y);
  }
  auto label = [&](int k) -> int& { return labels(labels.lbound() + k - 1); };
  int counter = 1;
  // Each point still unlabelled starts a new sub-orbit. If the list links points 1 with 3 and 2
  // with 4, the labels come out as 1, 2, 1, 2.
  for (int p = 1; p <= n; ++p) {
    if (label(p) != 0) continue;
    const FVec<float, 3> xp = column(orbit, p);
    for (long e = list.lbound(); e <= list.ubound() && e - list.lbound() < group.Multiplicity; ++e) {
      const int op = list(e);
      if (op == 0) break;
      if (op < 1 || op > group.Multiplicity) continue;
      // Operators act on xp alone and no products are formed, so a full sub-orbit needs a list
      // closed under multiplication. xp gets its own label only through an operator that maps it
      // to itself, such as the identity.
      const FVec<float, 3> y = image(op, xp);
      for (int k = 1; k <= n; ++k)
        if (label(k) == 0 && Is_Lattice_Translation(diff(column(orbit, k), y), compare)) {
          label(k) = counter;
          break;
        }
    }
    ++counter;
  }
}

Symmetry_Operator_Type Product_Symmetry_Ops(const Symmetry_Operator_Type& op1,
                                            const Symmetry_Operator_Type& op2,
                                            std::optional<bool> reduce) {
  Symmetry_Operator_Type r;
  for (int i = 1; i <= 3; ++i) {
    float t = op1.Tr(i);
    for (int k = 1; k <= 3; ++k) {
      // The combined translation is R1 t2 + t1, which is why t starts from op1.Tr.
      t += static_cast<float>(op1.Rot(i, k)) * op2.Tr(k);
      for (int j = 1; j <= 3; ++j) r.Rot(i, j) += op1.Rot(i, k) * op2.Rot(k, j);
    }
    r.Tr(i) = t;
  }
  // With -x + 0.5 applied after x + 0.75, the translation is 0.5 - 0.75 = -0.25, reduced to 0.75.
  if (!reduce.has_value() || *reduce) r.Tr = math::Reduce_To_Cell(r.Tr);
  return r;
}

}  // namespace quarzel::symmetry
