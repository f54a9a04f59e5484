// Group utilities: copies from real records, intersections, subgroups,
// operator and group comparisons, point arrays, products and cosets as
// texts, and lattice letters of single vectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_group_utils.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace qs = quarzel::symmetry;
using V3 = plat::FVec<float, 3>;

namespace {

// Builds a tabulated group and checks the shared Error_Flag at once, since a later library call
// overwrites it. GoogleTest's ASSERT macros need a void function, so a failure is only recorded
// here and the group is returned as it stands.
qs::Space_Group_Type built(const char* symbol) {
  qs::Space_Group_Type g;
  qs::Set_SpaceGroup(symbol, g);
  EXPECT_FALSE(qs::Error_Flag) << symbol << qs::Error_Message;
  return g;
}

// Splits an operator text into rotation and translation. Error_Flag is not looked at, so a text
// that cannot be read would show only in the comparisons made later.
qs::Symmetry_Operator_Type op_of(const char* text) {
  qs::Symmetry_Operator_Type op;
  qs::Op_From_Text(text, 1, op.Rot, &op.Tr);
  return op;
}

}  // namespace

TEST(GroupUtilities, CopyFromRealRotations) {
  const qs::Space_Group_Type g = built("P 1 21/c 1");
  qs::Real_Space_Group_Type n;
  n.Number = g.Number;
  n.HM_Symbol = g.HM_Symbol;
  n.Lattice_Type = g.Lattice_Type;
  // The count includes the null vector, so a primitive lattice has 1 and not 0.
  n.Centring_Count = 1;
  n.Centring_Vectors.resize(3, 1);
  n.Multiplicity = g.Multiplicity;
  n.Num_Reduced_Ops = g.Num_Reduced_Ops;
  n.Ops.resize(g.Multiplicity);
  n.Op_Symbols = g.Op_Symbols;
  for (int k = 1; k <= g.Multiplicity; ++k) {
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) {
        // Only the rotations are disturbed: 1 becomes 0.996, -1 becomes -0.996 and 0 becomes
        // 0.004. The translations are copied exactly.
        const int r = g.Ops(k).Rot(i, j);
        // Entries 0.004 and 0.996 away from the integers read as those.
        n.Ops(k).Rot(i, j) = r == 0 ? 0.004f : static_cast<float>(r) * 0.996f;
      }
    n.Ops(k).Tr = g.Ops(k).Tr;
  }
  qs::Space_Group_Type c;
  qs::Copy_SpaceGroup_From_Real(n, c);
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(c.Number, 14);
  EXPECT_EQ(c.Multiplicity, 4);
  for (int k = 1; k <= 4; ++k) {
    // The integer matrices must come back without any trace of the 0.004 offsets.
    EXPECT_EQ(c.Ops(k).Rot, g.Ops(k).Rot);
    EXPECT_EQ(c.Op_Symbols(k), g.Op_Symbols(k));
  }
  EXPECT_FALSE(c.Hexagonal);
  // One half is near no integer, so this single entry must spoil the whole copy. The target c
  // still holds the four operators of the first copy; the multiplicity of 0 shows that a failure
  // does not leave them standing.
  n.Ops(2).Rot(1, 2) = 0.5f;
  qs::Copy_SpaceGroup_From_Real(n, c);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(plat::trimmed(qs::Error_Message), "No copy was possible for SpgN to Spg");
  EXPECT_EQ(c.Multiplicity, 0);
}

TEST(GroupUtilities, IntersectionAndComparison) {
  // Four operators: x,y,z; -x,y,-z; -x,-y,-z and x,-y,z, with the twofold axis along b.
  const qs::Space_Group_Type p2m = built("P 1 2/m 1");
  // A single group rebuilt from its own operators.
  qs::Space_Group_Type one;
  qs::SpaceGroup_Intersection({p2m}, one);
  EXPECT_TRUE(qs::Same_Space_Group(one, p2m));
  // P 2/m and P m m m share P 2/m; P 2/m and P 4 share P 2.
  qs::Space_Group_Type common;
  qs::SpaceGroup_Intersection({built("P m m m"), p2m}, common);
  EXPECT_EQ(common.Multiplicity, 4);
  EXPECT_TRUE(qs::Same_Space_Group(common, p2m));
  qs::SpaceGroup_Intersection({p2m, built("P 4")}, common);
  // The axis of P 4 runs along c and gives -x,-y,z, while this setting of P 2/m has -x,y,-z. Only
  // the identity is common, and it replaces the four operators left in the variable by the
  // previous call.
  EXPECT_EQ(common.Multiplicity, 1);

  // Same texts in another order.
  qs::Space_Group_Type shuffled = p2m;
  // The identity stays first; only two later texts change places, so a comparison position by
  // position would fail here.
  std::swap(shuffled.Op_Symbols(2), shuffled.Op_Symbols(4));
  EXPECT_TRUE(qs::Same_Space_Group(p2m, shuffled));
  EXPECT_FALSE(qs::Same_Space_Group(p2m, built("P m m m")));
  // Two empty groups agree in everything, yet they do not count as the same group.
  EXPECT_FALSE(qs::Same_Space_Group(qs::Space_Group_Type{}, qs::Space_Group_Type{}));
}

TEST(GroupUtilities, SubGroups) {
  // The caller fixes the room by the size of the vector, and count tells how many entries were
  // filled. Eight is more than any of the groups below needs, until the shorter lists.
  std::vector<qs::Space_Group_Type> subs(8);
  int count = -1;
  // The group itself counts among its subgroups, so even P 1 yields one.
  qs::Get_SubGroups(built("P 1"), subs, count);
  EXPECT_EQ(count, 1);
  qs::Get_SubGroups(built("P -1"), subs, count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(subs[0].Multiplicity, 1);
  EXPECT_EQ(subs[1].Multiplicity, 2);
  // P 2/m: P1, P-1, P2, P2/m, Pm.
  const qs::Space_Group_Type p2m = built("P 1 2/m 1");
  plat::FArray<bool, 2> table;
  qs::Get_SubGroups(p2m, subs, count, &table);
  ASSERT_EQ(count, 5);
  std::vector<int> mult;
  for (int k = 0; k < count; ++k) mult.push_back(subs[static_cast<std::size_t>(k)].Multiplicity);
  // The list is not sorted by size: the full group with its 4 operators comes fourth, ahead of P m
  // with 2.
  EXPECT_EQ(mult, (std::vector<int>{1, 2, 2, 4, 2}));
  for (int k = 1; k <= count; ++k) EXPECT_TRUE(table(1, k));  // the identity is in every subgroup
  int members = 0;
  // Row j is an operator of the parent group and column k a subgroup. Column 4 is the full group,
  // subs[3] in the vector, so each of the four operators must be marked.
  for (int j = 1; j <= 4; ++j) members += table(j, 4) ? 1 : 0;
  EXPECT_EQ(members, 4);
  // Full list: the count is the capacity.
  std::vector<qs::Space_Group_Type> three(3);
  qs::Get_SubGroups(p2m, three, count);
  EXPECT_EQ(count, 3);
  std::vector<qs::Space_Group_Type> tiny(1);
  // A single slot is refused with an error and a count of 0, unlike the list of three, which is
  // filled as far as it goes.
  qs::Get_SubGroups(p2m, tiny, count);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(count, 0);
}

TEST(GroupUtilities, OperatorTests) {
  // Only the diagonal of the first matrix is written, so the test relies on the other entries
  // starting at zero.
  plat::FArray<int, 3> rot(3, 3, 2);
  for (int i = 1; i <= 3; ++i) rot(i, i, 1) = 1;
  const auto r3 = op_of("-y,x-y,z").Rot;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) rot(i, j, 2) = r3(i, j);
  // The threefold rotation has the row x-y with two non-zero entries, which occurs in hexagonal
  // axes. With a count of 1 only the identity is examined and the second matrix is ignored.
  EXPECT_TRUE(qs::Has_Hexagonal_Rotations(2, rot));
  EXPECT_FALSE(qs::Has_Hexagonal_Rotations(1, rot));
  const qs::Space_Group_Type m3m = built("P m -3 m");
  plat::FArray<int, 3> cubic(3, 3, 48);
  for (int k = 1; k <= 48; ++k)
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) cubic(i, j, k) = m3m.Ops(k).Rot(i, j);
  // The cubic group has threefold axes too, such as z,x,y, but their matrices merely permute the
  // axes. Order three alone must not be taken for a hexagonal cell.
  EXPECT_FALSE(qs::Has_Hexagonal_Rotations(48, cubic));

  plat::FArray<qs::Symmetry_Operator_Type, 1> list(2);
  list(1) = op_of("x,y,z");
  list(2) = op_of("-x,-y,z+1/2");
  // A count of 0 means that nothing is compared, although the operator is stored in the array.
  EXPECT_TRUE(qs::Op_Not_In_List(list(2), 0, list));
  // An offset of 0.0001 is within the tolerance. A whole translation is not removed, so callers
  // must reduce operators to the same cell before they ask.
  qs::Symmetry_Operator_Type near = list(2);
  near.Tr(3) = 0.5001f;
  EXPECT_FALSE(qs::Op_Not_In_List(near, 2, list));
  near.Tr(3) = -0.5f;  // not reduced modulo 1
  EXPECT_TRUE(qs::Op_Not_In_List(near, 2, list));

  // The product keeps 3/4 + 3/4 = 3/2; reducing it is left to the caller.
  const auto p = qs::Symmetry_Op_Product(op_of("x+3/4,y,z"), op_of("x+3/4,y,z"));
  EXPECT_EQ(p.Tr, (V3{{1.5f, 0.0f, 0.0f}}));
  // The right operator acts first: its (1/2,0,0) is rotated to (0,1/2,0), then (0,0,1/4) is added.
  // The opposite order would give (1/2,0,1/4).
  const auto q = qs::Symmetry_Op_Product(op_of("-y,x,z+1/4"), op_of("x+1/2,y,z"));
  EXPECT_EQ(q.Rot, op_of("-y,x,z").Rot);
  EXPECT_EQ(q.Tr, (V3{{0.0f, 0.5f, 0.25f}}));

  qs::Point_Array_Type pts;
  // The third argument asks for a fourth row beside the three coordinates.
  qs::Allocate_Point_Array(pts, 5, true);
  EXPECT_EQ(pts.Points.extent(1), 4);
  EXPECT_EQ(pts.Points.extent(2), 5);
  // The negative count is stored as given while the array gets no columns, so the extent, not
  // Count, tells how much room there is.
  qs::Allocate_Point_Array(pts, -3);
  EXPECT_EQ(pts.Count, -3);
  EXPECT_EQ(pts.Points.extent(1), 3);
  EXPECT_EQ(pts.Points.extent(2), 0);
}

TEST(GroupUtilities, ProductsAndCosetsAsTexts) {
  // The result and the first factor are both 30 characters wide; the second factor may be shorter.
  std::string s(30, ' ');
  qs::Op_Product_Text(std::string("x+1/2,y,z") + std::string(21, ' '), "x+1/2,y,z", s);
  EXPECT_EQ(plat::trimmed(s), "x,y,z");
  // By default 1/2 + 1/2 = 1 is reduced to 0. The last argument false keeps the whole translation.
  qs::Op_Product_Text(std::string("x+1/2,y,z") + std::string(21, ' '), "x+1/2,y,z", s, false);
  EXPECT_EQ(plat::trimmed(s), "x+1,y,z");
  qs::Op_Product_Text(std::string("-y,x,z") + std::string(24, ' '), "x+1/2,y,z+1/4", s);
  EXPECT_EQ(plat::trimmed(s), "-y,x+1/2,z+1/4");

  plat::FArray<std::string, 1> texts(8);
  // Filled with a visible letter so that a blank entry afterwards proves that the routine cleared
  // it.
  for (auto& t : texts) t.assign(40, 'q');
  int n = -1;
  qs::Coset_Op_Texts(built("P 1"), "-x,-y,-z", n, texts);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(plat::trimmed(texts(1)), "-x,-y,-z");
  EXPECT_TRUE(plat::is_blank(texts(2)));
  // A blank operator gives an empty coset and also wipes the text left by the previous call.
  qs::Coset_Op_Texts(built("P 1"), "   ", n, texts);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(plat::is_blank(texts(1)));
  // The coset of the inversion in P 2: -x,-y,-z and x,y,-z.
  qs::Coset_Op_Texts(built("P 1 1 2"), "-x,-y,-z", n, texts);
  ASSERT_EQ(n, 2);
  // The inversion combined with the twofold axis -x,-y,z gives the mirror plane x,y,-z.
  EXPECT_EQ(plat::trimmed(texts(2)), "x,y,-z");
  // In C 2 the centring does not add a new operator.
  qs::Coset_Op_Texts(built("C 1 2 1"), "x+1/2,y+1/2,z", n, texts);
  // With its centring the group has four operators, but those that differ by a lattice translation
  // are listed once, which leaves two.
  EXPECT_EQ(n, 2);
  EXPECT_EQ(plat::trimmed(texts(2)), "-x+1/2,y+1/2,-z");
}

TEST(GroupUtilities, LatticeLetterOfVectors) {
  // Each row gives the letters expected from the two routines. They part where a vector matches no
  // centring as written: (-1/2,1/2,0) is not reduced into the cell, so one answers Z and the other
  // P. Four copies of the C vector also give Z against C.
  const struct {
    std::vector<V3> v;
    const char* checked;
    const char* known;
  } cases[] = {
      {{V3{{0.5f, 0.5f, 0}}}, "C", "C"},
      {{V3{{0.5f, 0.5f, 0.5f}}}, "I", "I"},
      {{V3{{2.f / 3, 1.f / 3, 1.f / 3}}}, "R", "R"},
      {{V3{{2.f / 3, 1.f / 3, 1.f / 3}}, V3{{1.f / 3, 2.f / 3, 2.f / 3}}}, "R", "R"},
      {{V3{{0, 0.5f, 0.5f}}, V3{{0.5f, 0, 0.5f}}, V3{{0.5f, 0.5f, 0}}}, "F", "F"},
      {{V3{{0, 0.5f, 0.5f}}, V3{{0.5f, 0.5f, 0}}}, "F", "F"},
      {{V3{{0.5f, 0.5f, 0}}, V3{{0.5f, 0.5f, 0.5f}}}, "I", "I"},
      {{V3{{0, 0.5f, 0.5f}}, V3{{2.f / 3, 1.f / 3, 1.f / 3}}}, "R", "R"},
      {{V3{{-0.5f, 0.5f, 0}}}, "Z", "P"},
      {{V3{{0.4999f, 0.5f, 0}}}, "C", "C"},
      {{V3{{0.5f, 0.5f, 1}}}, "Z", "P"},
      {{V3{{0.5f, 0.5f, 0}}, V3{{0.5f, 0.5f, 0}}, V3{{0.5f, 0.5f, 0}}, V3{{0.5f, 0.5f, 0}}}, "Z", "C"},
      {{}, "P", "P"},
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.v.size());
    // An empty list still gets one column, so the array is never without extent; the count of 0
    // keeps it from being used.
    plat::FArray<float, 2> m(3, std::max(n, 1));
    for (int k = 1; k <= n; ++k)
      for (int i = 1; i <= 3; ++i) m(i, k) = c.v[static_cast<std::size_t>(k - 1)](i);
    std::string a(1, ' '), b(1, ' ');
    qs::Lattice_Symbol_From_Vectors(n, m, a);
    qs::Lattice_Symbol_From_Known_Vectors(n, m, b);
    EXPECT_EQ(a, c.checked) << n;
    EXPECT_EQ(b, c.known) << n;
  }
}
