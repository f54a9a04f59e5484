// Symmetry operators: the rotation table and its text tables, the order and
// lookup of rotations, comparisons of operators.  The table checks are
// structural (group closure, determinants, texts that read back as their
// matrices) so that a mistyped entry shows up; other values are the
// examples worked by hand.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/ftext.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/symmetry/symmetry_operators.h"
#include "quarzel/symmetry/symmetry_optext.h"

// The names of this file, apart from those of the tests compiled with it.
namespace symmetry_operators_test {

namespace qs = quarzel::symmetry;
using plat::FMat;
using plat::FVec;

namespace {

// Checks the table of 36 rotation matrices and its text tables against each other, then the
// functions that classify, look up, name, apply and compare rotations. Entries 1 to 24 are the
// cubic rotations and 25 to 36 the hexagonal ones, and the improper ones exist only as negatives,
// in the second halves of the text tables or as negative indexes. The helpers multiply and negate
// matrices and turn a table text back into a matrix through Op_From_Text. Error_Flag and
// Hexagonal_Flag are global: a lookup sets or clears the first, and the tests that turn on the
// second turn it off again.
FMat<int, 3> rows(std::initializer_list<std::initializer_list<int>> r) {
  return FMat<int, 3>::from_rows(r);
}

FMat<int, 3> product(const FMat<int, 3>& a, const FMat<int, 3>& b) {
  // The sum runs into c, so it has to start from zeros.
  FMat<int, 3> c{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= 3; ++k) c(i, j) += a(i, k) * b(k, j);
  return c;
}

// The argument is a copy, so the caller's matrix stays as it was. In three dimensions negation
// also flips the determinant, which turns a proper rotation into an improper one.
FMat<int, 3> negated(FMat<int, 3> m) {
  for (int& x : m.v) x = -x;
  return m;
}

// Reads a table text such as "( x-y,  -y,-z)" or "(-Mx+My, My, Mz)" as a
// rotation.
FMat<int, 3> read_table_text(std::string text) {
  // Dropping the brackets and each M makes a moment text readable as coordinates: "(-Mx+My, My,
  // Mz)" becomes "-x+y, y, z". The blanks stay, since the reader copes with them.
  std::string plain;
  for (char c : text)
    if (c != '(' && c != ')' && c != 'M') plain += c;
  FMat<int, 3> r;
  qs::Op_From_Text(plain, 1, r);
  EXPECT_FALSE(qs::Error_Flag) << text;
  return r;
}

TEST(RotationTable, StoresTheEntryIndexFastest) {
  // Entry 5 is z,x,y and entry 26 -y,x-y,z.
  EXPECT_EQ(qs::Rotation_Table.matrix(5), rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}));
  EXPECT_EQ(qs::Rotation_Table.matrix(26), rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}));
  // Flat position of (k, i, j) is (k-1) + 36 (i-1) + 108 (j-1).
  EXPECT_EQ(qs::Rotation_Table.data()[(26 - 1) + 36 * (2 - 1) + 108 * (2 - 1)], -1);
  // Row 1, column 3 of entry 5 lies at 4 + 0 + 216 = 220 and holds the z of its first component.
  EXPECT_EQ(qs::Rotation_Table.data()[(5 - 1) + 36 * (1 - 1) + 108 * (3 - 1)], 1);
}

TEST(RotationTable, BothHalvesAreClosedGroupsOfProperRotations) {
  // The halves are tested separately because a product of a cubic and a hexagonal rotation need
  // not be in the table. Some matrices, such as the identity, occur in both halves.
  for (auto [first, last] : {std::pair{1, 24}, std::pair{25, 36}}) {
    std::set<std::array<int, 9>> seen;
    for (int k = first; k <= last; ++k) {
      const FMat<int, 3> m = qs::Rotation_Table.matrix(k);
      EXPECT_EQ(quarzel::math3d::Determinant_Int3(m), 1) << k;
      seen.insert(m.v);
    }
    // The set drops duplicates, so its size reaches 24 or 12 only if the entries of the half are
    // distinct.
    EXPECT_EQ(static_cast<int>(seen.size()), last - first + 1);
    // This needs the finished set, hence a second loop. For a finite set of invertible matrices
    // closure is enough: the identity and the inverses then follow.
    for (int k = first; k <= last; ++k)
      for (int l = first; l <= last; ++l) {
        const auto p = product(qs::Rotation_Table.matrix(k), qs::Rotation_Table.matrix(l));
        EXPECT_TRUE(seen.count(p.v)) << k << " x " << l;
      }
  }
}

TEST(RotationTable, TextRowsReadBackAsTheirMatrices) {
  // The negative of entry k stands 24 rows further on, in the coordinate texts and in the moment
  // texts alike.
  for (int k = 1; k <= 24; ++k) {
    const FMat<int, 3> m = qs::Rotation_Table.matrix(k);
    EXPECT_EQ(read_table_text(std::string(qs::Rotation_Texts_Cubic(k))), m) << k;
    EXPECT_EQ(read_table_text(std::string(qs::Rotation_Texts_Cubic(k + 24))), negated(m)) << k;
    EXPECT_EQ(read_table_text(std::string(qs::Moment_Texts(k))), m) << k;
    EXPECT_EQ(read_table_text(std::string(qs::Moment_Texts(k + 24))), negated(m)) << k;
  }
  // Hexagonal texts count from 1, so row n belongs to entry n + 24 and its negative stands at n +
  // 12. The moment texts hold both systems: after 48 cubic rows come rows 49 to 60 for the
  // hexagonal rotations and 61 to 72 for their negatives.
  for (int n = 1; n <= 12; ++n) {
    const FMat<int, 3> m = qs::Rotation_Table.matrix(n + 24);
    EXPECT_EQ(read_table_text(std::string(qs::Rotation_Texts_Hexagonal(n))), m) << n;
    EXPECT_EQ(read_table_text(std::string(qs::Rotation_Texts_Hexagonal(n + 12))), negated(m)) << n;
    EXPECT_EQ(read_table_text(std::string(qs::Moment_Texts(48 + n))), m) << n;
    EXPECT_EQ(read_table_text(std::string(qs::Moment_Texts(60 + n))), negated(m)) << n;
  }
}

TEST(RotationTable, TextWidthsAreFixed) {
  for (int k = 1; k <= 48; ++k) {
    EXPECT_EQ(qs::Rotation_Texts_Cubic(k).size(), 10u);
    EXPECT_EQ(qs::Rotation_Symbols_Cubic(k).size(), 11u);
    EXPECT_EQ(qs::Symmetry_Element_Texts_Cubic(k).size(), 14u);
    EXPECT_EQ(qs::Rotation_Numbers_Cubic(k).size(), 3u);
  }
  for (int k = 1; k <= 24; ++k) {
    EXPECT_EQ(qs::Rotation_Texts_Hexagonal(k).size(), 14u);
    EXPECT_EQ(qs::Rotation_Symbols_Hexagonal(k).size(), 7u);
    EXPECT_EQ(qs::Symmetry_Element_Texts_Hexagonal(k).size(), 14u);
    EXPECT_EQ(qs::Rotation_Numbers_Hexagonal(k).size(), 3u);
  }
  for (int k = 1; k <= 72; ++k) EXPECT_EQ(qs::Moment_Texts(k).size(), 19u);
}

// With determinant 1 the traces 3, -1, 0, 1 and 2 belong to the orders 1, 2, 3, 4 and 6. With
// determinant -1 the result is minus the order of the negated matrix: the mirror diag(1,1,-1) has
// trace 1, its negative has trace -1, so it gives -2. The 0 marks a matrix that is no rotation.
TEST(RotationOrder, FollowsTraceAndDeterminant) {
  struct Case {
    FMat<int, 3> r;
    int order;
  };
  const Case cases[] = {
      {rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 1},
      {rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}), 2},
      {rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}), 3},
      {rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}), 4},
      {rows({{1, -1, 0}, {1, 0, 0}, {0, 0, 1}}), 6},
      {rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}), -1},
      {rows({{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}), -2},                // mirror
      {rows({{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}}), -3},
      {rows({{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}}), -4},
      {rows({{-1, 1, 0}, {-1, 0, 0}, {0, 0, -1}}), -6},
      {rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 0},                  // determinant 2
      {rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}), 2},
  };
  for (const Case& c : cases) EXPECT_EQ(qs::Rotation_Order(c.r), c.order);
}

TEST(RotationTableIndex, ProperBeforeNegatedAndLowBeforeHigh) {
  const FMat<int, 3> id = rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  int k = 99;
  qs::Rotation_Table_Index(id, 1, 36, k);
  EXPECT_EQ(k, 1);
  // The identity is both entry 1 and entry 25; the bounds of the search decide which of them is
  // returned.
  qs::Rotation_Table_Index(id, 25, 36, k);
  EXPECT_EQ(k, 25);
  // A matrix found only as the negative of an entry gives minus that entry's index, and this
  // counts as a success.
  qs::Rotation_Table_Index(negated(id), 1, 24, k);
  EXPECT_EQ(k, -1);
  EXPECT_FALSE(qs::Error_Flag);
  // y,x,-z is entries 13 and 31; -y,-x,z is minus either.
  qs::Rotation_Table_Index(rows({{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}}), 1, 36, k);
  EXPECT_EQ(k, -13);
  qs::Rotation_Table_Index(rows({{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}}), 25, 36, k);
  EXPECT_EQ(k, -31);
}

TEST(RotationTableIndex, NotFoundNamesTheGroupOfTheRange) {
  const FMat<int, 3> hex = rows({{0, 1, 0}, {-1, 1, 0}, {0, 0, 1}});  // y,-x+y,z
  const FMat<int, 3> cubic = rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}});
  const std::string head = " Try to re-write your S.O. using a rotational part identical to a S.O. of the space group ";
  struct Case {
    FMat<int, 3> r;
    int first, last;
    std::string tail;
  };
  // The advice depends on the range searched: the cubic half, the hexagonal half or both. The
  // first two matrices are valid rotations that merely lie in the other half, while the third,
  // with determinant 2, is in neither.
  const Case cases[] = {
      {hex, 1, 24, "P m -3 m"},
      {cubic, 25, 36, "P 6/m m m"},
      {rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 1, 36, "P m -3 m or P 6/m m m"},
  };
  for (const Case& c : cases) {
    int k = 7;
    qs::Rotation_Table_Index(c.r, c.first, c.last, k);
    // The index 0 is free to mean "not found" because entries count from 1 and a negative index
    // means a negated entry.
    EXPECT_EQ(k, 0);
    EXPECT_TRUE(qs::Error_Flag);
    EXPECT_EQ(qs::Error_Message, plat::fixed(head + c.tail, 150));
  }
  // A successful lookup clears the error.
  int k = 0;
  qs::Rotation_Table_Index(hex, 25, 36, k);
  EXPECT_EQ(k, 29);
  EXPECT_FALSE(qs::Error_Flag);
}

TEST(RotationTexts, ElementSymbolsFollowTheHexagonalFlag) {
  // The length is that of the whole result: 14 characters of symbol, 4 for the arrow and 3 for the
  // number.
  std::string text(21, '#');
  qs::Hexagonal_Flag = false;
  qs::Rotation_Element_Symbol_Numbered(rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}), text);
  EXPECT_EQ(text, " 4+ ( 0, 0, z) -> h14");
  qs::Rotation_Element_Symbol_Numbered(rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}), text);
  EXPECT_EQ(text, "  2 ( 0, 0, z) ->  h4");
  qs::Hexagonal_Flag = true;
  // With the flag on, the number comes from the hexagonal numbering.
  qs::Rotation_Element_Symbol_Numbered(rows({{0, 1, 0}, {-1, 1, 0}, {0, 0, 1}}), text);
  EXPECT_EQ(text, " 6- ( 0, 0, z) ->  h6");
  std::string element(14, '#');
  qs::Rotation_Element_Symbol(rows({{0, 1, 0}, {-1, 1, 0}, {0, 0, -1}}), element);  // -(-y,x-y,z)
  EXPECT_EQ(element, "-3+ ( 0, 0, z)");
  // A cubic-only matrix is not found on hexagonal axes: blanks and the error.
  qs::Rotation_Element_Symbol(rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}), element);
  // The old '#' characters must be gone, so a failed lookup leaves no stale symbol with the
  // caller.
  EXPECT_EQ(element, std::string(14, ' '));
  EXPECT_TRUE(qs::Error_Flag);
  // Other tests share this flag, so it goes back to the cubic setting.
  qs::Hexagonal_Flag = false;
}

TEST(RotationTexts, MomentTextTakesTheCubicFormOfSharedMatrices) {
  std::string text(19, '#');
  qs::Hexagonal_Flag = true;
  // This rotation exists only among the cubic ones, yet it gets its text with the hexagonal flag
  // on.
  qs::Rotation_Moment_Text(rows({{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}), text);
  EXPECT_EQ(text, "(-Mz,-My,-Mx)      ");
  qs::Rotation_Moment_Text(rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), text);
  EXPECT_EQ(text, "( Mx, My, Mz)      ");
  qs::Rotation_Moment_Text(rows({{0, 1, 0}, {-1, 1, 0}, {0, 0, -1}}), text);  // row 60 + 2
  // The hexagonal text fills the width of 19, while the cubic ones above end in six blanks.
  EXPECT_EQ(text, "(    My,-Mx+My,-Mz)");
  qs::Hexagonal_Flag = false;
  // Without the flag a hexagonal matrix still gives its cubic-order row.
  qs::Rotation_Moment_Text(rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}), text);  // entry 26
  EXPECT_EQ(text, std::string(qs::Moment_Texts(26)));
  EXPECT_FALSE(qs::Error_Flag);
  qs::Rotation_Moment_Text(rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}), text);
  EXPECT_EQ(text, std::string(19, ' '));
  EXPECT_TRUE(qs::Error_Flag);
}

TEST(SymmetryOps, ApplyAndCompare) {
  qs::Symmetry_Operator_Type op;
  op.Rot = rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}});
  op.Tr = FVec<float, 3>{{0.0f, 0.0f, 1.0f / 3.0f}};
  // The result is R x + t: the first component is -0.5, the second 0.25 - 0.5 = -0.25, and the
  // third gains 1/3.
  const FVec<float, 3> y = qs::Apply_Symmetry_Op(op, FVec<float, 3>{{0.25f, 0.5f, 0.75f}});
  EXPECT_FLOAT_EQ(y(1), -0.5f);
  EXPECT_FLOAT_EQ(y(2), -0.25f);
  EXPECT_FLOAT_EQ(y(3), 0.75f + 1.0f / 3.0f);  // not reduced

  qs::Symmetry_Operator_Type a, b;
  a.Rot = b.Rot = rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  a.Tr(1) = 0.5f;
  // Translations are compared within a tolerance: a difference of 0.0001 passes and one of 0.0003
  // does not.
  b.Tr(1) = 0.5001f;
  EXPECT_TRUE(qs::Equal_Symmetry_Ops(a, b));
  b.Tr(1) = 0.5003f;
  EXPECT_FALSE(qs::Equal_Symmetry_Ops(a, b));
  // The two differ by a whole cell, but this comparison does not reduce by lattice translations;
  // the lattice version below does.
  b.Tr(1) = -0.5f;
  EXPECT_FALSE(qs::Equal_Symmetry_Ops(a, b));
  b.Tr(1) = 0.5f;
  b.Rot(3, 3) = -1;
  EXPECT_FALSE(qs::Equal_Symmetry_Ops(a, b));

  // Translations differing by a centring vector.
  qs::Symmetry_Operator_Type c = a, d = a;
  c.Tr = FVec<float, 3>{{0.5f, 0.5f, 0.0f}};
  d.Tr = FVec<float, 3>{{0.0f, 0.0f, 0.0f}};
  EXPECT_TRUE(qs::Equal_Symmetry_Ops_Lattice(c, d, "C"));
  EXPECT_FALSE(qs::Equal_Symmetry_Ops_Lattice(c, d, "I"));
  // The difference is (1,0,-2), whole cells only, which even a primitive lattice allows.
  d.Tr = FVec<float, 3>{{-1.0f, 0.0f, 2.0f}};
  c.Tr = FVec<float, 3>{{0.0f, 0.0f, 0.0f}};
  EXPECT_TRUE(qs::Equal_Symmetry_Ops_Lattice(c, d, "P"));
  d.Rot(1, 1) = -1;
  EXPECT_FALSE(qs::Equal_Symmetry_Ops_Lattice(c, d, "P"));
}

}  // namespace

}  // namespace symmetry_operators_test
