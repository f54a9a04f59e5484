/*
 * Builds reflection lists by scanning a box of indices and testing each candidate for its
 * sin(theta)/lambda range and for systematic absence. One scan keeps a single representative of
 * each class of equivalents, the other keeps whatever is present in the box. The public generators
 * set the limits and the capacity, run a scan and copy its entries into the caller's records; the
 * main generator alone writes to its view while scanning. No state is kept between calls, and a
 * full capacity ends a scan early without an error. The phase transform and the size estimate
 * stand apart from the scans.
 */
#include "quarzel/atoms/reflections_generate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/fnum.h"
#include "platform/ftext.h"
#include "quarzel/atoms/reflections_hkl.h"
#include "quarzel/atoms/reflections_laue.h"
#include "quarzel/math/math_sort.h"

namespace quarzel::reflections {

namespace {

using Hkl = FVec<int, 3>;

// Largest index bound: the squares of the indices stay within 32 bits.
constexpr int MAX_INDEX = 46340;

// Lower bounds of the index box: (-1 or 0) per index, multiplied by the
// maxima.  Shared rows of the main and the ordered generators; mono_axis is
// the unique-axis letter as each reads it.
Hkl lower_signs(const Space_Group_Type& g, char mono_axis, bool ordered, bool friedel) {
  const int n = g.Number;
  // Without a usable group number no further index can be confined to one sign, so the half box
  // with l from 0 is scanned and the representative test does the reduction.
  if (Operator_Rule_Group(g) || n < 1 || n > 230) return {{-1, -1, 0}};
  if (n == 1 && ordered && !friedel) return {{-1, -1, -1}};
  if (n <= 2) return {{-1, -1, 0}};
  if (n <= 15) {
    if (mono_axis == 'a') return {{0, -1, 0}};
    // The main generator passes ordered as false and gets this row for every letter but 'a'. With
    // upper bounds (11, 7, 9) it gives h from -11 to 11, k from 0 to 7 and l from 0 to 9.
    if (!ordered || mono_axis == 'b' || mono_axis == 'c') return {{-1, 0, 0}};
    return {{0, 0, 0}};
  }
  if (n >= 143 && n <= 148) return {{0, -1, 0}};
  if (Trigonal_31m_Number(n)) return {{0, 0, -1}};
  return {{0, 0, 0}};
}

// Runs over the box in loop order and hands every reflection that is present
// and its own representative to keep(h, s), then, with friedel false, its
// Friedel mate when the rotations do not relate the two.  keep returns false
// to stop.
template <typename Keep>
void unique_reflections(const Cell_Type& cell, const Space_Group_Type& g, bool friedel, float smin,
                        float smax, const Hkl& lower, const Hkl& upper, Keep keep) {
  // The box has to contain the representative of each class: a class whose representative lies
  // outside the bounds is never listed, even if other members lie inside.
  for (int h = lower(1); h <= upper(1); ++h)
    for (int k = lower(2); k <= upper(2); ++k)
      for (int l = lower(3); l <= upper(3); ++l) {
        const Hkl hkl{{h, k, l}};
        if (h == 0 && k == 0 && l == 0) continue;
        const float s = Hkl_Sin_Theta_Lambda_Int(hkl, cell);
        // Both limits are inclusive. This metric test comes before the absence and representative
        // tests, which need the symmetry of the group.
        if (s > smax || s < smin) continue;
        if (Hkl_Absent(hkl, g)) continue;
        const Hkl r = Hkl_Representative_Of_Group(hkl, g);
        if (!(r == hkl)) continue;
        // Returning here leaves all three loops at once, so a full list costs no further scanning.
        if (!keep(hkl, s)) return;
        if (!friedel) {
          const Hkl mate{{-h, -k, -l}};
          // The mate takes the same s, because the quadratic form in the indices does not change
          // when all three change sign. It follows its partner directly in the generation order.
          if (!Hkl_Equivalent(hkl, mate, g) && !keep(mate, s)) return;
        }
      }
}

// Common record of the scans, so that the plain and the structure-factor record types can be
// filled from the same generators.
struct Entry {
  Hkl h;
  int mult;
  float s;
};

// Setting letter as the ordered generators read it: the first character of
// the setting choice as it stands, or the second after a "-".
char ordered_axis_letter(const Space_Group_Type& g) {
  // For example "-b1" is read as 'b' and "c1" as 'c'.
  const std::string two = plat::fixed(g.Setting_Choice, 2);
  return two[0] == '-' ? two[1] : two[0];
}

// The ordered generation into entries; ok false when the capacity cut it.
std::vector<Entry> ordered_entries(const Cell_Type& cell, const Space_Group_Type& g, bool friedel,
                                   float p, float q, std::string_view kind, int capacity,
                                   std::optional<bool> keep_order, bool& ok) {
  capacity = std::max(capacity, 0);
  float smin = std::min(p, q), smax = std::max(p, q);
  // Spacings turn into s = 1/(2d), which reverses their order: the larger d gives the lower limit.
  // Limits of 1 and 2 become smin = 1/(2*2) = 0.25 and smax = 1/(2*1) = 0.5. Both spacings must be
  // above zero.
  if (!kind.empty() && (kind[0] == 'r' || kind[0] == 'R')) {
    smin = 1.0f / (2.0f * std::max(p, q));
    smax = 1.0f / (2.0f * std::min(p, q));
  }
  ok = true;
  const Hkl upper = Reflection_Index_Maxima(cell, smax);
  const Hkl sg = lower_signs(g, ordered_axis_letter(g), true, friedel);
  const Hkl lower{{sg(1) * upper(1), sg(2) * upper(2), sg(3) * upper(3)}};
  std::vector<Entry> e;
  e.reserve(static_cast<std::size_t>(capacity));
  unique_reflections(cell, g, friedel, smin, smax, lower, upper, [&](const Hkl& h, float s) {
    // The test precedes the insertion, so ok turns false only when one more reflection qualifies
    // than fits; a list that fills exactly stays ok.
    if (static_cast<int>(e.size()) >= capacity) {
      ok = false;
      return false;
    }
    e.push_back({h, Hkl_Multiplicity(h, g, friedel), s});
    return true;
  });
  // Sorting happens after any capacity cut. A cut list therefore holds the first reflections in
  // loop order, sorted among themselves, and not those with the smallest s.
  if (!keep_order.value_or(false) && e.size() > 1) {
    const int n = static_cast<int>(e.size());
    std::vector<float> key(e.size());
    std::vector<int> index(e.size());
    for (int i = 0; i < n; ++i) key[static_cast<std::size_t>(i)] = e[static_cast<std::size_t>(i)].s;
    quarzel::math::SORT(plat::Vector_View<const float>(key), n, plat::Vector_View<int>(index));
    std::vector<Entry> sorted;
    sorted.reserve(e.size());
    // SORT delivers positions counted from 1, hence the shift. Whole entries are moved through the
    // index so that indices, multiplicity and s stay together.
    for (int i : index) sorted.push_back(e[static_cast<std::size_t>(i - 1)]);
    e.swap(sorted);
  }
  return e;
}

// Every present reflection of the box in the given running order.
std::vector<Entry> box_entries(const Cell_Type& cell, const Space_Group_Type& g, float smin, float smax,
                               int capacity, const std::optional<FVec<int, 3>>& order,
                               const std::optional<FVec<int, 6>>& box) {
  capacity = std::max(capacity, 0);
  Hkl lo, hi;
  if (box) {
    for (int i = 1; i <= 3; ++i) {
      // Clamping keeps the squares representable: 46340 squared is 2147395600, just below the
      // 32-bit limit of 2147483647.
      lo(i) = std::clamp((*box)(i), -MAX_INDEX, MAX_INDEX);
      hi(i) = std::clamp((*box)(i + 3), -MAX_INDEX, MAX_INDEX);
    }
  } else {
    hi = Reflection_Index_Maxima(cell, smax);
    for (int i = 1; i <= 3; ++i) lo(i) = -hi(i);
  }
  Hkl o{{3, 2, 1}};
  if (order) o = *order;
  // A running order that is no permutation of 1, 2, 3 falls back to the
  // default one rather than leaving an index unset.
  {
    Hkl sorted = o;
    std::sort(sorted.v.begin(), sorted.v.end());
    if (!(sorted == Hkl{{1, 2, 3}})) o = Hkl{{3, 2, 1}};
  }
  std::vector<Entry> e;
  Hkl h;
  // o(3) names the slowest index and o(1) the fastest. With the default (3, 2, 1), h runs
  // outermost and l innermost.
  for (int a = lo(o(3)); a <= hi(o(3)); ++a) {
    h(o(3)) = a;
    for (int b = lo(o(2)); b <= hi(o(2)); ++b) {
      h(o(2)) = b;
      for (int c = lo(o(1)); c <= hi(o(1)); ++c) {
        h(o(1)) = c;
        if (h(1) == 0 && h(2) == 0 && h(3) == 0) continue;
        const float s = Hkl_Sin_Theta_Lambda_Int(h, cell);
        if (s > smax || s < smin) continue;
        if (Hkl_Absent(h, g)) continue;
        // A cut is not reported here: the caller sees only that the count equals the capacity,
        // which an exact fit gives as well.
        if (static_cast<int>(e.size()) >= capacity) return e;
        // Friedel is passed as false because the box lists both mates as separate entries;
        // negatives count only where the group itself supplies them.
        e.push_back({h, Hkl_Multiplicity(h, g, false), s});
      }
    }
  }
  return e;
}

// H, Mult and S of records 1 to n; n = the number of entries.
template <typename Record>
int copy_entries(const std::vector<Entry>& e, plat::Vector_View<Record> refs) {
  // The view must have room for all entries. The scans guarantee this by stopping at the extent
  // they are given, and fill_list by sizing the array first.
  const int n = static_cast<int>(e.size());
  for (int i = 1; i <= n; ++i) {
    const Entry& x = e[static_cast<std::size_t>(i - 1)];
    refs(i).H = x.h;
    refs(i).Mult = x.mult;
    refs(i).S = x.s;
  }
  return n;
}

// Ref is resized before the view of it is taken, so its size and Count both equal the number of
// entries.
void fill_list(Reflection_List_Type& list, const std::vector<Entry>& e) {
  list.Ref.clear();
  list.Ref.resize(static_cast<int>(e.size()));
  list.Count = copy_entries(e, plat::Vector_View<Reflection_SF_Type>(list.Ref));
}

// These overloads let phase_transform choose the integer or the real product by the type of the
// indices.
FVec<int, 3> rotated(const FVec<int, 3>& h, const FMat<int, 3>& r) { return Hkl_Rotate_Int(h, r); }
FVec<float, 3> rotated(const FVec<float, 3>& h, const FMat<int, 3>& r) { return Hkl_Rotate_Real(h, r); }

// h R and mod(phase - 360 t.h + 3600, 360), in double precision.
template <typename T>
void phase_transform(const FVec<T, 3>& h, float phase, const Symmetry_Operator_Type& op,
                     FVec<T, 3>& h_out, float& phase_out) {
  double th = 0.0;
  // The phase shift uses the original h, so the sum is finished before h_out is written; h and
  // h_out may then be the same object. For h = (1, 0, 0), t = (0.5, 0, 0) and phase 30 the result
  // is mod(30 - 180 + 3600, 360) = 210. The added 3600 keeps the result from going negative as
  // long as 360 t.h exceeds the phase by no more than ten turns.
  for (int i = 1; i <= 3; ++i) th += static_cast<double>(op.Tr(i)) * static_cast<double>(h(i));
  h_out = rotated(h, op.Rot);
  phase_out = static_cast<float>(std::fmod(static_cast<double>(phase) - 360.0 * th + 3600.0, 360.0));
}

}  // namespace

Hkl Reflection_Index_Maxima(const Cell_Type& cell, float smax) {
  Hkl m;
  // An index cannot exceed edge/d = 2 * edge * s, and the added 1 is a margin against rounding. An
  // edge of 10 with smax 0.5 gives 11, where 10 is the largest index possible.
  for (int i = 1; i <= 3; ++i) m(i) = std::min(plat::nint(2.0f * cell.Edges(i) * smax + 1.0f), MAX_INDEX);
  return m;
}

void Generate_Reflection_List(const Cell_Type& cell, const Space_Group_Type& group, bool friedel,
                              float limit1, float limit2, int& n,
                              plat::Vector_View<Reflection_Type> list) {
  const int capacity = list.extent();
  for (int i = 1; i <= capacity; ++i) list(i) = Reflection_Type{};
  const float smin = std::min(limit1, limit2), smax = std::max(limit1, limit2);
  const Hkl upper = Reflection_Index_Maxima(cell, smax);
  const char c = Monoclinic_Axis_Letter(group);
  // Only 'a' is told apart here; any other letter is handled as 'b'.
  const Hkl sg = lower_signs(group, c == 'a' ? 'a' : 'b', false, friedel);
  const Hkl lower{{sg(1) * upper(1), sg(2) * upper(2), sg(3) * upper(3)}};
  n = 0;
  unique_reflections(cell, group, friedel, smin, smax, lower, upper, [&](const Hkl& h, float s) {
    // When the view is full n already equals the capacity, and records 1 to n remain valid in loop
    // order.
    if (n + 1 > capacity) {
      n = capacity;
      return false;
    }
    ++n;
    list(n).H = h;
    list(n).Mult = Hkl_Multiplicity(h, group, friedel);
    list(n).S = s;
    return true;
  });
}

int Max_Reflections_In_Sphere(float smax, float v, std::optional<float> smin, std::optional<int> m) {
  // Counts lattice points in a sphere of radius 2 smax, about volume times v. For smax 0.5 and v
  // 1000, x is 1.05 and the estimate 4398; with m = 8 it becomes 8796 / 8, cut to 1099.
  float x = 8.0f * smax * smax * smax * 1.05f;
  if (smin) x = x - 8.0f * (*smin) * (*smin) * (*smin);
  int n = plat::itrunc(static_cast<double>(x) * 12.566370614359172 * static_cast<double>(v) / 3.0);
  // Doubling in 64 bits avoids overflow before the division, and the result is capped at the
  // largest int.
  if (m) n = static_cast<int>(std::min<long long>((2LL * n) / std::max(*m, 1), 2147483647LL));
  return n;
}

void Generate_Reflections_Ordered(const Cell_Type& cell, const Space_Group_Type& group, bool friedel,
                                  float p, float q, std::string_view kind, int& n,
                                  plat::Vector_View<Reflection_Type> refs,
                                  std::optional<bool> keep_order, bool* ok) {
  // Every record of the view is reset, so those after n hold default values and not results of an
  // earlier call.
  for (int i = 1; i <= refs.extent(); ++i) refs(i) = Reflection_Type{};
  bool fitted = true;
  const auto e = ordered_entries(cell, group, friedel, p, q, kind, refs.extent(), keep_order, fitted);
  if (ok) *ok = fitted;
  n = copy_entries(e, refs);
}

void Generate_Reflections_SF(const Cell_Type& cell, const Space_Group_Type& group, bool friedel,
                             float p, float q, std::string_view kind, int& n,
                             plat::Vector_View<Reflection_SF_Type> refs,
                             std::optional<bool> keep_order, bool* ok) {
  // Unlike the plain record version there is no reset: other fields of the records, and all
  // records after n, keep what the caller had in them.
  bool fitted = true;
  const auto e = ordered_entries(cell, group, friedel, p, q, kind, refs.extent(), keep_order, fitted);
  if (ok) *ok = fitted;
  n = copy_entries(e, refs);
}

void Generate_Reflections_Ordered_List(const Cell_Type& cell, const Space_Group_Type& group,
                                       bool friedel, float p, float q, std::string_view kind,
                                       int capacity, Reflection_List_Type& list,
                                       std::optional<bool> keep_order, bool* ok) {
  // The previous content is dropped first, so the list never mixes old and new records.
  list = Reflection_List_Type{};
  bool fitted = true;
  const auto e = ordered_entries(cell, group, friedel, p, q, kind, capacity, keep_order, fitted);
  if (ok) *ok = fitted;
  fill_list(list, e);
}

void Generate_Reflections_All(const Cell_Type& cell, const Space_Group_Type& group, float smin,
                              float smax, int& n, plat::Vector_View<Reflection_Type> refs,
                              std::optional<FVec<int, 3>> order, std::optional<FVec<int, 6>> box) {
  for (int i = 1; i <= refs.extent(); ++i) refs(i) = Reflection_Type{};
  // The limits are used as given, not swapped: with smin above smax no reflection passes and n is
  // 0.
  const auto e = box_entries(cell, group, smin, smax, refs.extent(), order, box);
  n = copy_entries(e, refs);
}

void Generate_Reflections_All_List(const Cell_Type& cell, const Space_Group_Type& group, float smin,
                                   float smax, int& n, Reflection_List_Type& list,
                                   std::optional<FVec<int, 3>> order, std::optional<FVec<int, 6>> box) {
  list = Reflection_List_Type{};
  const Hkl m = Reflection_Index_Maxima(cell, smax);
  // This counts every index triple within the maxima, for instance 23 * 23 * 23 = 12167 for maxima
  // of 11. It is an upper limit for the scan, and the list is then sized to the entries found.
  const long cap = static_cast<long>(2 * m(1) + 1) * (2 * m(2) + 1) * (2 * m(3) + 1);
  const int capacity = cap > 0 ? static_cast<int>(std::min<long>(cap, 2147483647L)) : 0;
  const auto e = box_entries(cell, group, smin, smax, capacity, order, box);
  n = static_cast<int>(e.size());
  fill_list(list, e);
}

void Hkl_Phase_Transform(const FVec<int, 3>& h, float phase, const Symmetry_Operator_Type& op,
                         FVec<int, 3>& h_out, float& phase_out) {
  phase_transform(h, phase, op, h_out, phase_out);
}

void Hkl_Phase_Transform_Real(const FVec<float, 3>& h, float phase, const Symmetry_Operator_Type& op,
                              FVec<float, 3>& h_out, float& phase_out) {
  phase_transform(h, phase, op, h_out, phase_out);
}

}  // namespace quarzel::reflections
