/*
 * Sizes, clears, releases and copies the arrays holding the atoms of a whole cell, and compares
 * atom labels by the part before their first underscore. Allocation comes first: it fixes the
 * array sizes and N_Atoms, and both copy functions loop to the N_Atoms of their source without
 * allocating the target. The label functions use no list; they build and test a code of two
 * four-character slots.
 */
#include "quarzel/atoms/atom_cell_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/fnum.h"
#include "platform/ftext.h"

namespace quarzel::atoms {

namespace {

// Allocates a with the given extents unless it already holds at least as
// many elements in every dimension; then clears it to v over its extent.
template <typename T, int R, typename... E>
void allocate_or_keep(plat::FArray<T, R>& a, const T& v, E... extents) {
  const long ext[] = {static_cast<long>(extents)...};
  bool fits = a.allocated();
  // One short dimension is enough to allocate anew. A kept array may be larger than asked, so
  // loops must run to N_Atoms and not to an extent.
  for (int d = 0; d < R && fits; ++d) fits = a.extent(d + 1) >= ext[d];
  if (!fits) a.resize(extents...);
  a.fill(v);
}

// The text before the first "_" of a label that has one, cut to four
// characters.
std::string_view root_of(std::string_view label) {
  // index_of counts from 1 and gives 0 without an underscore. Callers rule that out first, because
  // a length of -1 would convert to a huge one and return the whole label. For "Fe12a_3", k is 6
  // and min(5, 4) leaves "Fe12".
  const int k = plat::index_of(label, "_");
  return label.substr(0, std::min(k - 1, 4));
}

}  // namespace

void Allocate_Cell_Atom_List(int count_a, int count_b, float d_max, Cell_Atom_List_Type& list) {
  const std::int64_t n = static_cast<std::int64_t>(count_a) * count_b;
  const float ratio = d_max / 1.1f;
  bool ok = true;
  // Counts 4 and 2 with d_max 3.3 give n = 8 and a ratio of 3, so e = nint(19.99) = 20, m = 20 and
  // pairs = 160.
  const std::int64_t e = plat::nint(0.74048f * ratio * ratio * ratio, &ok);
  const std::int64_t m = std::max(e, n);
  const std::int64_t atoms = std::max<std::int64_t>(n, 0);
  const std::int64_t pairs = std::max<std::int64_t>(m * n, 0);
  constexpr std::int64_t LIMIT = INT32_MAX;
  // 3 * pairs is the element count of Translations. The products are 64-bit, so they are tested
  // before n is narrowed to int.
  if (!ok || n > LIMIT || pairs > LIMIT || 3 * pairs > LIMIT) {
    Set_Atom_Error(" Cell atom list too large for the sizes given");
    return;
  }
  const std::int64_t mm = m * n > 0 ? m : 0;  // neighbour slots per atom
  allocate_or_keep(list.Labels, std::string(20, ' '), atoms);
  allocate_or_keep(list.Positions, 0.0f, 3, atoms);
  allocate_or_keep(list.Charges, 0.0f, atoms);
  allocate_or_keep(list.Moments, 0.0f, atoms);
  allocate_or_keep(list.Free_Values, 0.0f, CELL_FREE_VALUES, atoms);
  allocate_or_keep(list.Coordination, 0, atoms);
  allocate_or_keep(list.Neighbours, 0, mm, atoms);
  allocate_or_keep(list.Distances, 0.0f, mm, atoms);
  allocate_or_keep(list.Translations, 0.0f, 3, mm, atoms);
  allocate_or_keep(list.Distinct_Distances, 0.0f, pairs);
  allocate_or_keep(list.Pair_Codes, std::string(20, ' '), pairs);
  list.N_Atoms = static_cast<int>(n);
}

void Free_Cell_Atom_List(Cell_Atom_List_Type& list) {
  list.Labels.clear();
  list.Positions.clear();
  list.Charges.clear();
  list.Moments.clear();
  list.Free_Values.clear();
  list.Coordination.clear();
  list.Neighbours.clear();
  list.Distances.clear();
  list.Translations.clear();
  list.Distinct_Distances.clear();
  list.Pair_Codes.clear();
  list.N_Atoms = 0;
  list.N_Distinct = 0;
}

void Cell_Atom_List_To_Atom_List(const Cell_Atom_List_Type& cell_list, Atom_List_Type& atoms) {
  const int n = cell_list.N_Atoms;
  atoms.N_Atoms = n;
  for (int i = 1; i <= n; ++i) {
    Atom_Type& a = atoms.Atoms(i);
    plat::assign(a.Label, cell_list.Labels(i));
    plat::assign(a.Chemical_Symbol, plat::cols(cell_list.Labels(i), 1, 2));
    for (int k = 1; k <= 3; ++k) a.X(k) = cell_list.Positions(k, i);
    a.Occupancy = 1.0f;
    a.Biso = 0.0f;
    a.Multiplicity = 1;
    a.Spare_Number = 0;
    for (int k = 1; k <= CELL_FREE_VALUES; ++k) a.Further(k) = cell_list.Free_Values(k, i);
    a.Charge = cell_list.Charges(i);
    a.Moment = cell_list.Moments(i);
  }
}

// Charges, Moments and the neighbour arrays keep their old contents.
void Atom_List_To_Cell_Atom_List(const Atom_List_Type& atoms, Cell_Atom_List_Type& cell_list) {
  const int n = atoms.N_Atoms;
  cell_list.N_Atoms = n;
  for (int i = 1; i <= n; ++i) {
    const Atom_Type& a = atoms.Atoms(i);
    cell_list.Labels(i) = plat::fixed(a.Label, 20);
    for (int k = 1; k <= 3; ++k) cell_list.Positions(k, i) = a.X(k);
    for (int k = 1; k <= CELL_FREE_VALUES; ++k) cell_list.Free_Values(k, i) = a.Further(k);
  }
}

std::string Join_Label_Parts(std::string_view label1, std::string_view label2) {
  // Padding each slot to four puts the second root at column 5, where Same_Label_Root looks for
  // it: "Fe1_2" and "O2" give "Fe1 O2  ".
  auto slot = [](std::string_view label) {
    if (plat::index_of(label, "_") == 0) return plat::fixed(label, 4);
    return plat::fixed(root_of(label), 4);
  };
  return slot(label1) + slot(label2);
}

bool Same_Label_Root(std::string_view label1, std::string_view label2, std::string_view code) {
  if (plat::index_of(label1, "_") == 0 || plat::index_of(label2, "_") == 0) return false;
  const std::string_view r1 = root_of(label1);
  const std::string_view r2 = root_of(label2);
  const std::string c = plat::fixed(code, 8);
  const std::string_view s1 = std::string_view(c).substr(0, 4);
  const std::string_view s2 = std::string_view(c).substr(4, 4);
  // The comparison covers just the length of the root, so the padding does not matter and a root
  // "O" also begins the slot "O2  ".
  auto begins = [](std::string_view slot, std::string_view r) { return slot.substr(0, r.size()) == r; };
  return (begins(s1, r1) && begins(s2, r2)) || (begins(s2, r1) && begins(s1, r2));
}

}  // namespace quarzel::atoms
