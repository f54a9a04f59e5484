/*
 * Works on space groups through the texts of their operators: copying a group with real matrices
 * to the integer form, intersecting groups, listing subgroups, comparing, and multiplying operator
 * texts. Intersection and subgroup search share one scheme: they collect generator texts and pass
 * them to build_from, which has Set_SpaceGroup construct the group. Operator 1 is taken to be the
 * identity, so several loops start at 2. Groups are compared by text, so they must be written in
 * the same setting to match. Copying and the subgroup search report their failures through the
 * module's error state.
 */
#include "quarzel/symmetry/symmetry_group_utils.h"

#include <cmath>

#include "platform/ftext.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_identify.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_seitz.h"
#include "quarzel/symmetry/symmetry_site.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace quarzel::symmetry {

namespace {

constexpr int MAX_GENERATORS = 192;

// Arrays passed to Set_SpaceGroup count from 1, so v[0] lands in a(1).
plat::FArray<std::string, 1> text_list(const std::vector<std::string>& v) {
  plat::FArray<std::string, 1> a(static_cast<long>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) a(static_cast<long>(i) + 1) = v[i];
  return a;
}

// Builds g from the generator texts in mode "GEN".
void build_from(const std::vector<std::string>& gens, Space_Group_Type& g) {
  const plat::FArray<std::string, 1> list = text_list(gens);
  Set_SpaceGroup(" ", g, &list, static_cast<int>(gens.size()), "GEN");
}

// Operator 1 is skipped as the identity. Clipping n to the stored texts keeps a larger
// Multiplicity from reading past the list.
bool holds_symbol(const Space_Group_Type& g, std::string_view text) {
  const int n = std::min(g.Multiplicity, static_cast<int>(g.Op_Symbols.size()));
  for (int i = 2; i <= n; ++i)
    if (plat::text_eq(g.Op_Symbols(i), text)) return true;
  return false;
}

}  // namespace

// The matrices are checked before the first field is copied, so a refused group leaves g
// default-constructed with the error set.
void Copy_SpaceGroup_From_Real(const Real_Space_Group_Type& n, Space_Group_Type& g) {
  g = Space_Group_Type{};
  Clear_Symmetry_Error();
  const int ops = std::min(n.Multiplicity, static_cast<int>(n.Ops.size()));
  for (int k = 1; k <= ops; ++k)
    for (float r : n.Ops(k).Rot.v) {
      // Works in hundredths: 0.5 gives 50 and is refused, while 0.004 gives 0.4 and 0.996 gives
      // 99.6, both close enough to be rounded to 0 and 1 below.
      const float a = 100.0f * std::fabs(r);
      if (a > 0.5f && a < 99.5f) {
        Set_Symmetry_Error("No copy was possible for SpgN to Spg ");
        return;
      }
    }
  g.Number = n.Number;
  g.HM_Symbol = n.HM_Symbol;
  g.Hall_Symbol = n.Hall_Symbol;
  g.Generalized_Hall = n.Generalized_Hall;
  g.Crystal_System = n.Crystal_System;
  g.Laue_Class = n.Laue_Class;
  g.Point_Group = n.Point_Group;
  g.Setting_Choice = n.Setting_Choice;
  g.Setting_Type = n.Setting_Type;
  g.Lattice_Type = n.Lattice_Type;
  g.Lattice_Symbol = n.Lattice_Symbol;
  g.Centring_Count = n.Centring_Count;
  if (g.Centring_Count > 0) {
    g.Centring_Vectors.resize(3, g.Centring_Count);
    if (n.Centring_Vectors.allocated())
      for (int k = 1; k <= std::min<int>(g.Centring_Count, static_cast<int>(n.Centring_Vectors.extent(2))); ++k)
        for (int i = 1; i <= 3; ++i) g.Centring_Vectors(i, k) = n.Centring_Vectors(i, k);
  }
  g.Centring_Text = n.Centring_Text;
  g.Centrosymmetry = n.Centrosymmetry;
  g.Centre_Code = n.Centre_Code;
  g.Centre = n.Centre;
  g.Num_Reduced_Ops = n.Num_Reduced_Ops;
  g.Multiplicity = n.Multiplicity;
  g.Num_Generators = n.Num_Generators;
  // The lists are sized by Multiplicity even when n stores fewer texts; missing ones become blanks
  // of the fixed length. A negative multiplicity gives empty lists.
  const int m = std::max(g.Multiplicity, 0);
  g.Op_Symbols.resize(m);
  for (int k = 1; k <= m; ++k)
    g.Op_Symbols(k) = k <= static_cast<int>(n.Op_Symbols.size()) ? plat::fixed(n.Op_Symbols(k), OP_SYMBOL_LENGTH)
                                                                   : std::string(OP_SYMBOL_LENGTH, ' ');
  g.Ops.resize(m);
  for (int k = 1; k <= ops; ++k) {
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) g.Ops(k).Rot(i, j) = static_cast<int>(std::lround(n.Ops(k).Rot(i, j)));
    g.Ops(k).Tr = n.Ops(k).Tr;
  }
}

// The common operators form a group contained in the smallest one, so searching that group's texts
// is enough. result is cleared before groups is read and must therefore not be one of its
// elements.
void SpaceGroup_Intersection(const std::vector<Space_Group_Type>& groups, Space_Group_Type& result) {
  result = Space_Group_Type{};
  if (groups.empty()) return;
  std::vector<int> mult;
  for (const auto& g : groups) mult.push_back(g.Multiplicity);
  // Index_Of_Min_Int counts from 1, the vector from 0.
  const int k = math::Index_Of_Min_Int(plat::Vector_View<const int>(mult)) - 1;
  const Space_Group_Type& smallest = groups[static_cast<std::size_t>(k)];
  std::vector<std::string> gens{"x,y,z"};
  const int n = std::min(smallest.Multiplicity, static_cast<int>(smallest.Op_Symbols.size()));
  // gens already holds the identity, so the bound admits up to 192 further texts.
  for (int i = 2; i <= n && static_cast<int>(gens.size()) <= MAX_GENERATORS; ++i) {
    const std::string text(plat::trimmed(smallest.Op_Symbols(i).substr(0, 40)));
    bool everywhere = true;
    for (std::size_t j = 0; j < groups.size() && everywhere; ++j)
      if (static_cast<int>(j) != k && !holds_symbol(groups[j], text)) everywhere = false;
    if (everywhere) gens.push_back(text);
  }
  build_from(gens, result);
}

// Tries the centring translations alone, then with one further operator, then with pairs, and
// keeps the groups that differ. In a centric group a new result is tried again with the inversion
// added. The length of subgroups is the capacity; with room for fewer than two, the search stops
// with an error, count 0 and table untouched.
void Get_SubGroups(const Space_Group_Type& group, std::vector<Space_Group_Type>& subgroups, int& count,
                   plat::FArray<bool, 2>* table) {
  count = 0;
  for (auto& s : subgroups) s = Space_Group_Type{};
  const int capacity = static_cast<int>(subgroups.size());
  if (capacity < 2) {
    Set_Symmetry_Error(" The list of subgroups needs room for at least two groups");
    return;
  }
  // Operators are expected in blocks: n reduced ones, then in a centric group their n products
  // with the inversion, then the same v operators again for each further centring vector. With n =
  // 4 and a centre, v is 8 and operator 5 is the inversion.
  const int n = group.Num_Reduced_Ops;
  const int v = group.Centre_Code == 1 ? n : 2 * n;
  const int held = static_cast<int>(group.Op_Symbols.size());
  auto symbol = [&](int i) { return std::string(plat::trimmed(group.Op_Symbols(i).substr(0, 40))); };
  std::vector<std::string> centrings;
  // The first operator of block k is the identity shifted by centring vector k; v = 8 and k = 2
  // give operator 9. These go into each generator set so that the subgroups keep the centring of
  // the parent.
  for (int k = 2; k <= group.Centring_Count; ++k)
    if (v * (k - 1) + 1 <= held) centrings.push_back(symbol(v * (k - 1) + 1));
  const bool centric = group.Centre_Code != 1 && n + 1 <= held;

  // v = 4 gives 1 + 3 + 3 = 7 candidates; the pairs make the number grow with the square of v.
  std::vector<std::vector<int>> candidates{{}};
  for (int e = 2; e <= std::min(v, held); ++e) candidates.push_back({e});
  for (int i = 2; i <= std::min(v, held); ++i)
    for (int j = i + 1; j <= std::min(v, held); ++j) candidates.push_back({i, j});

  int next = 0;  // index of the next free record
  auto duplicate = [&](int r) {
    const Space_Group_Type& g = subgroups[static_cast<std::size_t>(r)];
    if (g.Multiplicity == 0) return false;
    for (int q = 0; q < r; ++q) {
      const Space_Group_Type& h = subgroups[static_cast<std::size_t>(q)];
      if (h.Multiplicity == g.Multiplicity &&
          strings::Same_Text_Lists(h.Op_Symbols, h.Multiplicity, g.Op_Symbols, g.Multiplicity))
        return true;
    }
    return false;
  };
  // Builds one candidate into the next free record; false when it is a
  // duplicate (the record is then reused).
  auto try_candidate = [&](const std::vector<std::string>& gens) {
    Space_Group_Type& g = subgroups[static_cast<std::size_t>(next)];
    g = Space_Group_Type{};
    build_from(gens, g);
    if (duplicate(next)) return false;
    // Done after the duplicate test, so the work is not spent on a record about to be reused.
    if (!Error_Flag) Complete_SpaceGroup_Info(g);
    ++next;
    return true;
  };
  for (const auto& c : candidates) {
    std::vector<std::string> gens = centrings;
    for (int e : c) gens.push_back(symbol(e));
    if (next >= capacity) {
      count = capacity;
      break;
    }
    // A duplicate needs no second try with the inversion: the equal record before it was either
    // extended that way itself or already contains the inversion.
    if (!try_candidate(gens)) continue;
    if (centric) {
      if (next >= capacity) {
        count = capacity;
        break;
      }
      gens.push_back(symbol(n + 1));
      try_candidate(gens);
    }
    count = next;
  }
  if (count != capacity) count = next;
  if (table) {
    // Rows are the operators of group and columns the subgroups found; an entry is true where the
    // subgroup contains that operator's text.
    table->resize(std::max(group.Multiplicity, 0), std::max(count, 0));
    table->fill(false);
    for (int k = 1; k <= count; ++k) {
      const Space_Group_Type& s = subgroups[static_cast<std::size_t>(k - 1)];
      for (int j = 1; j <= std::min(group.Multiplicity, held); ++j)
        for (int i = 1; i <= std::min(s.Multiplicity, static_cast<int>(s.Op_Symbols.size())); ++i)
          if (plat::text_eq(group.Op_Symbols(j), s.Op_Symbols(i))) (*table)(j, k) = true;
    }
  }
}

// Adds the absolute entries in the first two columns of the matrices after the first. A three-fold
// along z in hexagonal axes has the column (-1,-1,0) with sum 2, which answers true. A four-fold
// along z or a cubic three-fold merely permutes axes, up to sign, and its columns sum to 1.
bool Has_Hexagonal_Rotations(int n, const plat::FArray<int, 3>& rotations) {
  if (n < 2) return false;
  for (int k = 2; k <= n; ++k)
    for (int j = 1; j <= 2; ++j) {
      const int s = std::abs(rotations(1, j, k)) + std::abs(rotations(2, j, k)) + std::abs(rotations(3, j, k));
      if (s > 1) return true;
    }
  return false;
}

// A count n beyond the stored list is cut to its size; an empty list answers true.
bool Op_Not_In_List(const Symmetry_Operator_Type& op, int n, const plat::FArray<Symmetry_Operator_Type, 1>& list) {
  for (int i = 1; i <= std::min(n, static_cast<int>(list.size())); ++i)
    if (Equal_Symmetry_Ops(op, list(i))) return false;
  return true;
}

Symmetry_Operator_Type Symmetry_Op_Product(const Symmetry_Operator_Type& a, const Symmetry_Operator_Type& b) {
  return Product_Symmetry_Ops(a, b, false);
}

// Groups with multiplicity 0 equal nothing, not even each other. The size checks ensure that both
// lists hold the number of texts about to be compared.
bool Same_Space_Group(const Space_Group_Type& g1, const Space_Group_Type& g2) {
  if (g1.Multiplicity == 0 || g2.Multiplicity == 0 || g1.Multiplicity != g2.Multiplicity) return false;
  if (static_cast<int>(g1.Op_Symbols.size()) < g1.Multiplicity || static_cast<int>(g2.Op_Symbols.size()) < g2.Multiplicity)
    return false;
  return strings::Same_Text_Lists(g1.Op_Symbols, g1.Multiplicity, g2.Op_Symbols, g2.Multiplicity);
}

void Allocate_Point_Array(Point_Array_Type& record, int n, std::optional<bool> four_rows) {
  record.Points.clear();
  record.Points.resize(four_rows.value_or(false) ? 4 : 3, std::max(n, 0));
  record.Points.fill(0.0f);
  record.Count = n;
  record.Spare = 0;
}

// The product applies text2 first, then text1. Its translation is reduced to the cell unless
// reduce is given as false. The result is formatted in a field as wide as text1, so the padding of
// text1 decides the room available.
void Op_Product_Text(std::string_view text1, std::string_view text2, std::string& product_text,
                     std::optional<bool> reduce) {
  Symmetry_Operator_Type a, b;
  Op_From_Text(text1, 1, a.Rot, &a.Tr);
  Op_From_Text(text2, 1, b.Rot, &b.Tr);
  Symmetry_Operator_Type p = Product_Symmetry_Ops(a, b, false);
  if (reduce.value_or(true)) p.Tr = math::Reduce_To_Cell(p.Tr);
  std::string out(text1.size(), ' ');
  Op_To_Text(p.Rot, p.Tr, out);
  plat::assign(product_text, out);
}

void Coset_Op_Texts(const Space_Group_Type& group, std::string_view text, int& n,
                    plat::FArray<std::string, 1>& op_texts) {
  // The caller's text length is noted before a possible resize so that new entries get the same
  // width.
  const std::size_t width = op_texts.size() > 0 ? op_texts(op_texts.lbound()).size() : 40;
  for (auto& s : op_texts) s.assign(s.size(), ' ');
  n = 0;
  if (plat::is_blank(text)) return;
  const int lattice = std::max(group.Centring_Count, 1);
  // Leaves out the centring copies: multiplicity 16 with two lattice points gives m = 8. The loop
  // below adds at most one text per operator, so n stays within m and op_texts has room.
  const int m = group.Multiplicity / lattice;
  const long need = std::max(m, 1);
  if (!op_texts.allocated() || op_texts.lbound() != 1 || op_texts.ubound() < need) {
    op_texts.resize(need);
    for (auto& s : op_texts) s.assign(width, ' ');
  }
  n = 1;
  plat::assign(op_texts(1), plat::adjustl(text));
  FMat<int, 3> r{};
  FVec<float, 3> t{};
  Op_From_Text(text, 1, r, &t);
  Error_Flag = false;
  if (m < 2) return;
  auto listed = [&](const std::string& candidate) {
    for (int i = 1; i <= n; ++i)
      if (plat::text_eq(op_texts(i), candidate)) return true;
    return false;
  };
  auto text_of = [](const FMat<float, 3>& rot, const FVec<float, 3>& tr) {
    std::string s(40, ' ');
    Real_Op_To_Text(rot, tr, s);
    return s;
  };
  for (int j = 2; j <= std::min(m, static_cast<int>(group.Ops.size())); ++j) {
    Symmetry_Operator_Type op{r, t};
    const Symmetry_Operator_Type p = Product_Symmetry_Ops(group.Ops(j), op, false);
    FMat<float, 3> rot;
    for (int a = 1; a <= 3; ++a)
      for (int b = 1; b <= 3; ++b) rot(a, b) = static_cast<float>(p.Rot(a, b));
    const FVec<float, 3> tr = math::Reduce_To_Cell(p.Tr);
    const std::string candidate = text_of(rot, tr);
    if (listed(candidate)) continue;
    bool dropped = false;
    const int stored = group.Centring_Vectors.allocated() ? static_cast<int>(group.Centring_Vectors.extent(2)) : 0;
    // A product also counts as listed when adding a centring vector turns it into an earlier text.
    // k = 1 stands for the unshifted case tested above.
    for (int k = 2; k <= std::min(group.Centring_Count, stored) && !dropped; ++k) {
      FVec<float, 3> shifted;
      for (int i = 1; i <= 3; ++i) shifted(i) = tr(i) + group.Centring_Vectors(i, k);
      if (listed(text_of(rot, math::Reduce_To_Cell(shifted)))) dropped = true;
    }
    if (dropped) continue;
    ++n;
    plat::assign(op_texts(n), plat::adjustl(candidate));
  }
}

}  // namespace quarzel::symmetry
