// Niggli reduction, cell transformations, primitive cells and crystal
// families.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/ftext.h"
#include "quarzel/symmetry/cell_reduction.h"
#include "cell_test_util.h"

namespace qc = quarzel::cell;
using V3 = plat::FVec<float, 3>;
using M3 = plat::FMat<float, 3>;
using P6 = plat::FVec<float, 6>;

using symtest::cell_of;

namespace {


void expect_parameters(const qc::Cell_Type& c, const P6& p, float tol = 1e-4f) {
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(c.Edges(i), p(i), tol) << "edge " << i;
    EXPECT_NEAR(c.Angles(i), p(i + 3), 20 * tol) << "angle " << i;
  }
}

const M3 REVERSED = M3::from_rows({{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}});

}  // namespace

TEST(Niggli, ReducedCubeAndOrderedEdges) {
  qc::Cell_Type cube = cell_of(5, 5, 5, 90, 90, 90);
  plat::FVec<float, 5> point;
  qc::Cell_Type reduced;
  qc::Niggli_Cell_From_Cell(cube, &point, &reduced);
  ASSERT_FALSE(qc::Error_Flag) << qc::Error_Message;
  expect_parameters(reduced, P6{{5, 5, 5, 90, 90, 90}});
  const float expect_point[5] = {1, 1, 0, 0, 0};
  for (int i = 1; i <= 5; ++i) EXPECT_NEAR(point(i), expect_point[i - 1], 1e-6f);

  float a = 5, b = 4, c = 3, al = 90, be = 90, ga = 90;
  M3 t{};
  qc::Cell_Type out;
  qc::Niggli_Cell_From_Scalars(a, b, c, al, be, ga, nullptr, &out, &t);
  ASSERT_FALSE(qc::Error_Flag) << qc::Error_Message;
  expect_parameters(out, P6{{3, 4, 5, 90, 90, 90}});
  EXPECT_EQ(t, REVERSED);
  EXPECT_EQ(a, 5.0f);  // with a cell argument the scalars stay
  qc::Niggli_Cell_From_Scalars(a, b, c, al, be, ga);
  EXPECT_NEAR(a, 3.0f, 1e-5f);
  EXPECT_NEAR(c, 5.0f, 1e-5f);

  P6 p{{5, 4, 3, 90, 90, 90}};
  qc::Niggli_Cell_From_Array(p);
  EXPECT_NEAR(p(1), 3.0f, 1e-5f);
  EXPECT_NEAR(p(6), 90.0f, 1e-3f);
}

TEST(Niggli, SkewBasisOfAKnownLattice) {
  // A tetragonal lattice a = b = 4, c = 7 given on the basis a, a + b, c:
  // the reduced cell is (4, 4, 7, 90, 90, 90).
  qc::Niggli_Cell_From_Vectors(V3{{4, 0, 0}}, V3{{4, 4, 0}}, V3{{0, 0, 7}});
  qc::Cell_Type r;
  M3 t{};
  qc::Niggli_Cell_From_Vectors(V3{{4, 0, 0}}, V3{{4, 4, 0}}, V3{{0, 0, 7}}, nullptr, &r, &t);
  ASSERT_FALSE(qc::Error_Flag) << qc::Error_Message;
  expect_parameters(r, P6{{4, 4, 7, 90, 90, 90}});
  // The transformation takes the given basis to one of the reduced cell.
  qc::Cell_Type given = cell_of(4, std::sqrt(32.0f), 7, 90, 90, 45);
  qc::Cell_Type back;
  qc::Transform_Cell(given, t, back);
  expect_parameters(back, P6{{4, 4, 7, 90, 90, 90}}, 1e-3f);
}

TEST(Niggli, Refusals) {
  float a = 5, b = 5, c = 5, al = 10, be = 10, ga = 100;
  qc::Niggli_Cell_From_Scalars(a, b, c, al, be, ga);
  EXPECT_TRUE(qc::Error_Flag);
  EXPECT_EQ(plat::trimmed(qc::Error_Message), " The provided angles cannot set a unit cell!");
  EXPECT_EQ(ga, 100.0f);
  qc::Clear_Cell_Error();
  qc::Niggli_Cell_From_Vectors(V3{{1, 0, 0}}, V3{{0, 1, 0}}, V3{{1, 1, 0}});
  EXPECT_TRUE(qc::Error_Flag);
  EXPECT_EQ(plat::trimmed(qc::Error_Message), " The three input vectors are nor linearly independent!");

  // A transformation without a cell argument is not written.
  plat::FMat<float, 2, 3> n{};
  n(1, 1) = 25;
  n(1, 2) = 16;
  n(1, 3) = 9;
  M3 t = M3::from_rows({{7, 7, 7}, {7, 7, 7}, {7, 7, 7}});
  qc::Clear_Cell_Error();
  qc::Niggli_Cell_NiggliMat(n, nullptr, nullptr, &t);
  EXPECT_FALSE(qc::Error_Flag);
  EXPECT_EQ(n(1, 1), 9.0f);
  EXPECT_EQ(t(1, 1), 7.0f);

  // A basis too far from the reduced one for matrices with entries up to 2:
  // the search fails with the error state; neither the matrix nor the cell
  // is written.
  qc::Cell_Type r;
  qc::Niggli_Cell_From_Vectors(V3{{1, 0, 0}}, V3{{5, 1, 0}}, V3{{0, 0, 1}}, nullptr, &r, &t);
  EXPECT_TRUE(qc::Error_Flag);
  EXPECT_EQ(t(1, 1), 7.0f);
  EXPECT_EQ(r.Edges(1), 0.0f);
  // Without the transformation the same lattice reduces to the unit cube.
  qc::Niggli_Cell_From_Vectors(V3{{1, 0, 0}}, V3{{5, 1, 0}}, V3{{0, 0, 1}}, nullptr, &r);
  EXPECT_FALSE(qc::Error_Flag);
  expect_parameters(r, P6{{1, 1, 1, 90, 90, 90}});
}

TEST(CellTransformations, TransformAndSearch) {
  const qc::Cell_Type c = cell_of(5, 6, 7, 80, 95, 100);
  qc::Cell_Type same, cyclic;
  qc::Transform_Cell(c, M3::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), same);
  expect_parameters(same, P6{{5, 6, 7, 80, 95, 100}}, 2e-4f);
  EXPECT_EQ(same.Cartesian_Frame_Letter, 'C');
  qc::Transform_Cell(c, M3::from_rows({{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}), cyclic);
  expect_parameters(cyclic, P6{{6, 7, 5, 95, 100, 80}}, 2e-4f);
  // Row and column conventions: equal for a symmetric matrix, not otherwise.
  const M3 sym = M3::from_rows({{1, 1, 0}, {1, 0, 0}, {0, 0, 1}});
  qc::Cell_Type r1, r2;
  qc::Transform_Cell(c, sym, r1);
  qc::Transform_Cell(c, sym, r2, "IT");
  EXPECT_EQ(r1.Edges, r2.Edges);
  const M3 gen = M3::from_rows({{1, 1, 0}, {0, 1, 0}, {0, 0, 1}});
  qc::Transform_Cell(c, gen, r1);
  qc::Transform_Cell(c, gen, r2, "it");
  EXPECT_GT(std::fabs(r1.Edges(1) - r2.Edges(1)), 0.1f);

  M3 m;
  bool found = false;
  qc::Find_Transformation_Between_Cells(cell_of(5, 4, 3, 90, 90, 90), P6{{3, 4, 5, 90, 90, 90}}, m, found);
  EXPECT_TRUE(found);
  EXPECT_EQ(m, REVERSED);
  qc::Find_Transformation_Between_Cells(cell_of(5, 4, 3, 90, 90, 90), P6{{3, 4, 6, 90, 90, 90}}, m, found);
  EXPECT_FALSE(found);
}

TEST(CellTransformations, PrimitiveCells) {
  const qc::Cell_Type cube = cell_of(4, 4, 4, 90, 90, 90);
  qc::Cell_Type p;
  M3 m;
  qc::Primitive_Cell_Of("f", cube, p, m);
  expect_parameters(p, P6{{2.828427f, 2.828427f, 2.828427f, 60, 60, 60}});
  qc::Primitive_Cell_Of("I", cube, p, m);
  // Body centre: a, b and (a + b + c)/2 of length 2 sqrt(3); cos = 1/sqrt(3).
  expect_parameters(p, P6{{4, 4, 3.4641016f, 54.73561f, 54.73561f, 90}});
  qc::Primitive_Cell_Of("P", cube, p, m);
  EXPECT_EQ(m, M3::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
  expect_parameters(p, P6{{4, 4, 4, 90, 90, 90}});
  // Rhombohedral lattice on hexagonal axes a = 5, c = 12: edge
  // sqrt(a^2/3 + c^2/9) = 4.8591, cos alpha = (c^2/9 - a^2/6)/(a^2/3 + c^2/9).
  qc::Primitive_Cell_Of("R", cell_of(5, 5, 12, 90, 90, 120), p, m);
  const float e = std::sqrt(25.0f / 3 + 16.0f);
  const float al = std::acos((16.0f - 25.0f / 6) / (25.0f / 3 + 16.0f)) * 57.29578f;
  expect_parameters(p, P6{{e, e, e, al, al, al}});
}

TEST(CellTransformations, CrystalFamilies) {
  const struct {
    P6 p;
    const char *family, *letter, *system;
  } cases[] = {
      {P6{{5, 5, 7, 90, 90, 120}}, "Hexagonal", "h", "Hexagonal"},
      {P6{{5, 5, 5, 80, 80, 80}}, "Hexagonal", "h", "Trigonal"},
      {P6{{5, 6, 7, 90, 90, 90}}, "Orthorhombic", "o", "Orthorhombic"},
      {P6{{5, 6, 6, 90, 90, 90}}, "Orthorhombic", "o", "Orthorhombic"},
      {P6{{5, 5, 7, 90, 90, 90}}, "Tetragonal", "t", "Tetragonal"},
      {P6{{5, 5, 5, 90, 90, 90}}, "Cubic", "c", "Cubic"},
      {P6{{5, 6, 7, 90, 100, 90}}, "Monoclinic", "m", "Monoclinic"},
      {P6{{5, 6, 7, 90, 90, 100}}, "Monoclinic", "m", "Monoclinic"},
      {P6{{5, 6, 7, 100, 90, 90}}, "Triclinic", "a", "Triclinic"},
      // Errors: a = c only; equal angles that are not right angles.
      {P6{{5, 6, 5, 90, 90, 90}}, "", "", ""},
      {P6{{5, 6, 7, 80, 100, 80}}, "", "", ""},
      {P6{{5, 5, 7, 80, 80, 120}}, "", "", ""},
      {P6{{5, 6, 7, 80, 80, 100}}, "", "", ""},
      {P6{{5, 6, 7, 90, 90, 120}}, "", "", ""},
      {P6{{5, 6, 7, 80, 80, 80}}, "", "", ""},
  };
  for (const auto& c : cases) {
    std::string f(12, 'x'), l(1, 'x'), s(12, 'x');
    qc::Clear_Cell_Error();
    qc::Crystal_Family_Of_Cell(c.p, f, l, s);
    EXPECT_EQ(plat::trimmed(f), c.family) << c.p(1) << " " << c.p(4) << " " << c.p(5) << " " << c.p(6);
    EXPECT_EQ(plat::trimmed(l), c.letter);
    EXPECT_EQ(plat::trimmed(s), c.system);
    EXPECT_EQ(qc::Error_Flag, *c.family == '\0');
    if (qc::Error_Flag) {
      EXPECT_EQ(plat::trimmed(qc::Error_Message), " Error obtaining Crystal Familiy");
    }
  }
}
