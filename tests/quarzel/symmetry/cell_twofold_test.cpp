// Two-fold axes of lattices, conventional cells from them, and the shortest
// vectors of a lattice plane.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/ftext.h"
#include "quarzel/symmetry/cell_reduction.h"
#include "quarzel/symmetry/cell_twofold.h"
#include "cell_test_util.h"

// The names of this file, apart from those of the tests compiled with it.
namespace cell_twofold_test {

namespace qc = quarzel::cell;
using V3 = plat::FVec<float, 3>;
using I3 = plat::FVec<int, 3>;

using symtest::cell_of;

namespace {


struct Conventional {
  int axes;
  std::string message;
  bool ok;
  qc::Cell_Type cell;
  plat::FMat<int, 3> m;
};

Conventional conventional(const qc::Cell_Type& c) {
  qc::Twofold_Axes_Type axes;
  qc::Find_Twofold_Axes(c, 3.0f, axes);
  Conventional r;
  r.axes = axes.Axis_Count;
  std::string msg(70, ' ');
  qc::Conventional_Cell_From_Twofold_Axes(axes, r.cell, r.m, msg, r.ok);
  r.message = std::string(plat::trimmed(msg));
  return r;
}

void expect_cell(const qc::Cell_Type& c, std::initializer_list<float> p, float tol = 2e-3f) {
  const float* v = p.begin();
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(c.Edges(i), v[i - 1], tol) << "edge " << i;
    EXPECT_NEAR(c.Angles(i), v[i + 2], 50 * tol) << "angle " << i;
  }
}

}  // namespace

TEST(TwofoldAxes, CubicCellAxes) {
  qc::Twofold_Axes_Type axes;
  qc::Find_Twofold_Axes(cell_of(5, 5, 5, 90, 90, 90), 3.0f, axes);
  ASSERT_EQ(axes.Axis_Count, 9);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_NEAR(axes.Axis_Lengths(k), 5.0f, 1e-5f);
    int nonzero = 0;
    for (int i = 1; i <= 3; ++i) nonzero += axes.Direct_Axes(i, k) != 0 ? 1 : 0;
    EXPECT_EQ(nonzero, 1);
  }
  for (int k = 4; k <= 9; ++k) EXPECT_NEAR(axes.Axis_Lengths(k), 5.0f * std::sqrt(2.0f), 1e-4f);
}

TEST(TwofoldAxes, ConventionalCells) {
  // Cells already conventional come back as they are.
  const struct {
    float p[6];
    int axes;
    const char* message;
  } cases[] = {
      {{5, 5, 5, 90, 90, 90}, 9, "Cubic, Primitive cell"},
      {{4, 5, 6, 90, 90, 90}, 3, "Orthorhombic, Primitive cell"},
      {{4, 4, 7, 90, 90, 90}, 5, "Tetragonal, Primitive cell"},
      {{3, 3, 5, 90, 90, 120}, 7, "Hexagonal, Primitive cell"},
  };
  for (const auto& c : cases) {
    const auto r = conventional(cell_of(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5]));
    EXPECT_EQ(r.axes, c.axes) << c.message;
    EXPECT_EQ(r.message, c.message);
    EXPECT_TRUE(r.ok);
    expect_cell(r.cell, {c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5]});
  }

  auto r = conventional(cell_of(5, 6, 7, 90, 100, 90));
  EXPECT_EQ(r.axes, 1);
  EXPECT_EQ(r.message, "Monoclinic, primitive cell");
  EXPECT_TRUE(r.ok);
  EXPECT_NEAR(r.cell.Edges(2), 6.0f, 1e-4f);
  EXPECT_GT(r.cell.Angles(2), 90.0f);

  // The primitive cells of the F and I cubic lattices of edge 4 give back
  // the cubic cells with their centring.
  qc::Cell_Type p;
  plat::FMat<float, 3> m;
  qc::Primitive_Cell_Of("F", cell_of(4, 4, 4, 90, 90, 90), p, m);
  r = conventional(p);
  EXPECT_EQ(r.axes, 9);
  EXPECT_EQ(r.message, "Cubic, F-centred cell");
  expect_cell(r.cell, {4, 4, 4, 90, 90, 90});
  qc::Primitive_Cell_Of("I", cell_of(4, 4, 4, 90, 90, 90), p, m);
  r = conventional(p);
  EXPECT_EQ(r.message, "Cubic, I-centred cell");
  expect_cell(r.cell, {4, 4, 4, 90, 90, 90});

  // A rhombohedral lattice: three two-folds at 120 degrees; the hexagonal
  // cell has a = 2 * 5 * sin(40) = 6.4279 and three times the volume.
  r = conventional(cell_of(5, 5, 5, 80, 80, 80));
  EXPECT_EQ(r.axes, 3);
  EXPECT_NE(r.message.find("Rhombohedral"), std::string::npos) << r.message;
  EXPECT_NEAR(r.cell.Edges(1), 6.427876f, 2e-3f);
  EXPECT_NEAR(r.cell.Angles(3), 120.0f, 0.1f);
  EXPECT_NEAR(r.cell.Direct_Volume, 3.0f * cell_of(5, 5, 5, 80, 80, 80).Direct_Volume, 0.05f);

  r = conventional(cell_of(5, 6, 7, 81, 97, 103));
  EXPECT_EQ(r.axes, 0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Wrong number of two-fold axes!   0");
}

TEST(TwofoldAxes, PlaneLatticeVectors) {
  const qc::Cell_Type cube = cell_of(5, 5, 5, 90, 90, 90);
  qc::Plane_Vectors_Type v;
  bool ok = false;
  qc::Plane_Lattice_Vectors(6.0f, I3{{0, 0, 1}}, cube, v, ok, true);
  EXPECT_TRUE(ok);
  EXPECT_EQ(v.Normal, (I3{{0, 0, 1}}));
  EXPECT_EQ(v.Shortest, (I3{{1, 0, 0}}));
  EXPECT_EQ(v.Second, (I3{{0, 1, 0}}));
  // The plane x + y = 0 of the cube holds [0 0 1] (length 5) and [-1 1 0]
  // (length 7.07); below 7.07 only the first.
  qc::Plane_Lattice_Vectors(7.5f, I3{{1, 1, 0}}, cube, v, ok, true);
  EXPECT_TRUE(ok);
  EXPECT_EQ(v.Shortest, (I3{{0, 0, 1}}));
  EXPECT_EQ(v.Second, (I3{{-1, 1, 0}}));
  qc::Plane_Lattice_Vectors(6.0f, I3{{1, 1, 0}}, cube, v, ok, true);
  EXPECT_FALSE(ok);
  EXPECT_EQ(v.Shortest, (I3{{0, 0, 1}}));
  EXPECT_EQ(v.Second, (I3{{117, 91, -111}}));
  // Nothing short enough: the placeholders stay.
  qc::Plane_Lattice_Vectors(1.0f, I3{{0, 0, 1}}, cube, v, ok, true);
  EXPECT_FALSE(ok);
  EXPECT_EQ(v.Shortest, (I3{{71, 121, 113}}));
  // Reciprocal vectors of the zone [0 0 1] no longer than 1/r = 0.25.
  qc::Plane_Lattice_Vectors(4.0f, I3{{0, 0, -1}}, cube, v, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(v.Normal, (I3{{0, 0, -1}}));
  EXPECT_EQ(v.Shortest, (I3{{1, 0, 0}}));
  EXPECT_EQ(v.Second, (I3{{0, 1, 0}}));
  // A zero zone is refused.
  qc::Plane_Lattice_Vectors(4.0f, I3{{0, 0, 0}}, cube, v, ok);
  EXPECT_FALSE(ok);
}

}  // namespace cell_twofold_test
