/*
 * Works out how the symmetry of a space group acts on a reflection: whether it is absent, which
 * reflections are equivalent to it and how many, and also its sin(theta)/lambda and Cartesian
 * direction. Integer and real indices share one template per symmetry question, and overloaded
 * helpers select the exact or the tolerant comparison by index type. Operator tests rest on the
 * product h R, with the reduced operators expected first in the group's list. Operator counts are
 * cut to the operators stored, and neither group nor cell is modified.
 */
#include "quarzel/atoms/reflections_hkl.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/fnum.h"

namespace quarzel::reflections {

namespace {

FVec<int, 3> negated(const FVec<int, 3>& h) { return {{-h(1), -h(2), -h(3)}}; }
FVec<float, 3> negated(const FVec<float, 3>& h) { return {{-h(1), -h(2), -h(3)}}; }

FVec<int, 3> rotate(const FVec<int, 3>& h, const FMat<int, 3>& r) { return Hkl_Rotate_Int(h, r); }
FVec<float, 3> rotate(const FVec<float, 3>& h, const FMat<int, 3>& r) { return Hkl_Rotate_Real(h, r); }

bool same(const FVec<int, 3>& a, const FVec<int, 3>& b) { return Hkl_Equal_Int(a, b); }
bool same(const FVec<float, 3>& a, const FVec<float, 3>& b) { return Hkl_Equal_Real(a, b); }

// The product h.t in whole turns, not degrees or radians, so an integer value means no phase
// shift.
template <typename T>
float phase_of(const FVec<T, 3>& h, const FVec<float, 3>& t) {
  return t(1) * static_cast<float>(h(1)) + t(2) * static_cast<float>(h(2)) +
         t(3) * static_cast<float>(h(3));
}

bool fractional_phase(float p) {
  // Measures the distance to the nearest integer: 2.0 gives 0, while 0.5 gives 0.5 and counts as
  // fractional.
  return std::fabs(p - static_cast<float>(plat::nint(p))) > HKL_TOLERANCE;
}

int available_ops(const Space_Group_Type& g, int n) {
  return std::max(0, std::min(n, static_cast<int>(g.Ops.size())));
}

// Centric with the inversion off the origin: its operators with the inversion
// follow the reduced ones.
bool inversion_off_origin(const Space_Group_Type& g) {
  return g.Centre_Code == 0 && g.Multiplicity > g.Num_Reduced_Ops;
}

// An operator that maps h onto itself but shifts its phase by a fraction of a turn forces the
// amplitude to zero. For a screw axis with R = diag(-1, 1, -1) and t = (0, 1/2, 0), the reflection
// (0, 1, 0) has phase 0.5 and is absent, (0, 2, 0) has phase 1 and passes, and (1, 1, 0) is not
// mapped onto itself, so this operator says nothing about it.
template <typename T>
bool absent(const FVec<T, 3>& h, const plat::FArray<Symmetry_Operator_Type, 1>& ops, int count) {
  const int n = std::max(0, std::min(count, static_cast<int>(ops.size())));
  for (int i = 1; i <= n; ++i) {
    const auto& op = ops(i);
    if (!same(rotate(h, op.Rot), h)) continue;
    if (fractional_phase(phase_of(h, op.Tr))) return true;
  }
  return false;
}

template <typename T>
bool equivalent(const FVec<T, 3>& h, const FVec<T, 3>& k, const Space_Group_Type& g,
                std::optional<bool> friedel) {
  // A group centric off the origin keeps its operators with the inversion
  // after the first Num_Reduced_Ops: their images are the negatives.
  const bool fr = friedel.value_or(false) || inversion_off_origin(g);
  const int n = Rotational_Operator_Count(g);
  // Comparing the images of h with -k saves rotating a second set of vectors for the negatives.
  const FVec<T, 3> mk = negated(k);
  for (int i = 1; i <= n; ++i) {
    const FVec<T, 3> hr = rotate(h, g.Ops(i).Rot);
    if (same(hr, k)) return true;
    if (fr && same(hr, mk)) return true;
  }
  return false;
}

// The distinct equivalents of h: the images under the reduced operators;
// when the negatives are to be appended (friedel, or a centric group, whose
// operators with the inversion follow the reduced ones), an image equal to
// the negative of a listed one is left out, so that the list with its
// negatives holds every equivalent once.
template <typename T>
std::vector<FVec<T, 3>> equivalents(const FVec<T, 3>& h, const Space_Group_Type& g, bool friedel) {
  const bool with_negatives = friedel || g.Centre_Code == 2 || inversion_off_origin(g);
  // The list starts with h itself and the loop with operator 2, so operator 1 has to be the
  // identity. In a group of four reduced operators of type 222, (1, 2, 3) has four images; with
  // the negatives appended the list has eight.
  std::vector<FVec<T, 3>> list{h};
  const int n = available_ops(g, g.Num_Reduced_Ops);
  for (int i = 2; i <= n; ++i) {
    const FVec<T, 3> hr = rotate(h, g.Ops(i).Rot);
    bool known = false;
    for (const auto& e : list) {
      if (same(hr, e) || (with_negatives && same(hr, negated(e)))) {
        known = true;
        break;
      }
    }
    if (!known) list.push_back(hr);
  }
  if (with_negatives) {
    // The size is fixed before appending, because the loop extends the list it reads from.
    const std::size_t m = list.size();
    for (std::size_t j = 0; j < m; ++j) list.push_back(negated(list[j]));
  }
  return list;
}

template <typename T, typename V>
void equivalent_set(const FVec<T, 3>& h, const Space_Group_Type& g, bool friedel, int& n, V list) {
  // Clears the columns the largest possible set could take, two for each reduced operator, so that
  // unused ones read as zero.
  const int slots = std::min(list.cols(), 2 * std::max(g.Num_Reduced_Ops, 1));
  for (int j = 1; j <= slots; ++j)
    for (int i = 1; i <= 3; ++i) list(i, j) = T{};
  const auto e = equivalents(h, g, friedel);
  n = static_cast<int>(e.size());
  // Equivalents beyond the columns of list are not stored, yet n remains the full number; a caller
  // must limit its reading to the smaller of the two.
  for (int j = 1; j <= n && j <= list.cols(); ++j)
    for (int i = 1; i <= 3; ++i) list(i, j) = e[static_cast<std::size_t>(j - 1)](i);
}

// The reciprocal metric turns h into components along the cell edges, which Cr_Orth_cel then
// converts to Cartesian ones. The result is divided by its length, so h must not be (0, 0, 0).
template <typename T>
FVec<float, 3> cartesian_unit(const FVec<T, 3>& h, const Cell_Type& cell) {
  FVec<float, 3> v, c;
  for (int i = 1; i <= 3; ++i)
    v(i) = cell.GR(i, 1) * static_cast<float>(h(1)) + cell.GR(i, 2) * static_cast<float>(h(2)) +
           cell.GR(i, 3) * static_cast<float>(h(3));
  for (int i = 1; i <= 3; ++i)
    c(i) = cell.Cr_Orth_cel(i, 1) * v(1) + cell.Cr_Orth_cel(i, 2) * v(2) + cell.Cr_Orth_cel(i, 3) * v(3);
  const float len = std::sqrt(c(1) * c(1) + c(2) * c(2) + c(3) * c(3));
  for (int i = 1; i <= 3; ++i) c(i) /= len;
  return c;
}

}  // namespace

int Rotational_Operator_Count(const Space_Group_Type& group) {
  // Only Centre_Code 2 doubles the count: four reduced operators give 8 with code 2, and 4 with
  // code 0 or 1.
  return available_ops(group, std::max(group.Centre_Code, 1) * group.Num_Reduced_Ops);
}

bool Hkl_Absent(const FVec<int, 3>& h, const Space_Group_Type& group) {
  // Takes the operators up to Multiplicity rather than the reduced ones, so that translations
  // beyond the reduced set are tested too.
  return absent(h, group.Ops, group.Multiplicity);
}
bool Hkl_Absent_Real(const FVec<float, 3>& h, const Space_Group_Type& group) {
  return absent(h, group.Ops, group.Multiplicity);
}
bool Hkl_Absent_Ops(const FVec<int, 3>& h, const plat::FArray<Symmetry_Operator_Type, 1>& ops, int n) {
  return absent(h, ops, n);
}

bool Hkl_Lattice_Absent(const FVec<int, 3>& h, plat::Matrix_View<const float> vectors, int n) {
  const int m = std::min(n, vectors.cols());
  // Column 1 is skipped, being taken as the zero translation. A pure translation leaves every h in
  // place, so the phase alone decides: (1/2, 1/2, 0) removes (1, 0, 0) with phase 0.5 and keeps
  // (1, 1, 0) with phase 1.
  for (int j = 2; j <= m; ++j) {
    const FVec<float, 3> t{{vectors(1, j), vectors(2, j), vectors(3, j)}};
    if (fractional_phase(phase_of(h, t))) return true;
  }
  return false;
}

bool Hkl_Equivalent(const FVec<int, 3>& h, const FVec<int, 3>& k, const Space_Group_Type& group,
                    std::optional<bool> friedel) {
  return equivalent(h, k, group, friedel);
}
bool Hkl_Equivalent_Real(const FVec<float, 3>& h, const FVec<float, 3>& k,
                         const Space_Group_Type& group, std::optional<bool> friedel) {
  return equivalent(h, k, group, friedel);
}

int Hkl_Multiplicity(const FVec<int, 3>& h, const Space_Group_Type& group, bool friedel) {
  // Counts the distinct members of the set, so a reflection on a symmetry element gets a smaller
  // number than a general one.
  return static_cast<int>(equivalents(h, group, friedel).size());
}
int Hkl_Multiplicity_Real(const FVec<float, 3>& h, const Space_Group_Type& group, bool friedel) {
  return static_cast<int>(equivalents(h, group, friedel).size());
}

void Hkl_Equivalent_Set(const FVec<int, 3>& h, const Space_Group_Type& group, bool friedel, int& n,
                        plat::Matrix_View<int> list) {
  equivalent_set(h, group, friedel, n, list);
}
void Hkl_Equivalent_Set_Real(const FVec<float, 3>& h, const Space_Group_Type& group, bool friedel,
                             int& n, plat::Matrix_View<float> list) {
  equivalent_set(h, group, friedel, n, list);
}

// 1/d^2 summed in double precision: the cross terms of an oblique metric
// cancel most of the diagonal ones.
float Hkl_Sin_Theta_Lambda(const FVec<float, 3>& h, const Cell_Type& cell) {
  const auto& g = cell.GR;
  const double h1 = h(1), h2 = h(2), h3 = h(3);
  const double q = g(1, 1) * h1 * h1 + g(2, 2) * h2 * h2 + g(3, 3) * h3 * h3 +
                   2.0 * (g(1, 2) * h1 * h2 + g(1, 3) * h1 * h3 + g(2, 3) * h2 * h3);
  // Since s = 1/(2d), the root is halved: with g(1, 1) = 0.01 the reflection (2, 0, 0) has q =
  // 0.04 and s = 0.1.
  return static_cast<float>(0.5 * std::sqrt(q));
}

float Hkl_Sin_Theta_Lambda_Int(const FVec<int, 3>& h, const Cell_Type& cell) {
  auto f = [](int x) { return static_cast<float>(x); };
  return Hkl_Sin_Theta_Lambda(FVec<float, 3>{{f(h(1)), f(h(2)), f(h(3))}}, cell);
}

FVec<float, 3> Hkl_Cartesian_Unit(const FVec<float, 3>& h, const Cell_Type& cell) {
  return cartesian_unit(h, cell);
}
FVec<float, 3> Hkl_Cartesian_Unit_Int(const FVec<int, 3>& h, const Cell_Type& cell) {
  return cartesian_unit(h, cell);
}

FVec<int, 3> Hkl_Rotate_Int(const FVec<int, 3>& h, const FMat<int, 3>& r) {
  FVec<int, 3> o;
  // The indices multiply the matrix from the left, as a row. For R taking (x, y, z) to (-y, x, z),
  // (1, 0, 0) becomes (0, -1, 0); using columns instead would apply the inverse rotation.
  for (int j = 1; j <= 3; ++j) o(j) = h(1) * r(1, j) + h(2) * r(2, j) + h(3) * r(3, j);
  return o;
}

FVec<float, 3> Hkl_Rotate_Real(const FVec<float, 3>& h, const FMat<int, 3>& r) {
  FVec<float, 3> o;
  for (int j = 1; j <= 3; ++j)
    o(j) = h(1) * static_cast<float>(r(1, j)) + h(2) * static_cast<float>(r(2, j)) +
           h(3) * static_cast<float>(r(3, j));
  return o;
}

bool Hkl_Equal_Int(const FVec<int, 3>& a, const FVec<int, 3>& b) { return a == b; }

// Each component is compared by itself, with a difference equal to the tolerance still accepted,
// because rotated real indices carry rounding errors.
bool Hkl_Equal_Real(const FVec<float, 3>& a, const FVec<float, 3>& b) {
  for (int i = 1; i <= 3; ++i)
    if (std::fabs(a(i) - b(i)) > HKL_TOLERANCE) return false;
  return true;
}

}  // namespace quarzel::reflections
