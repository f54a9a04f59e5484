// Change of setting of atom lists, positions of points in a new cell and
// orbit numbers, on cells whose new coordinates are worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/formats/geometry_setting.h"
#include "quarzel/formats/geometry_state.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "tests/support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace geometry_setting_test {

namespace qg = quarzel::geometry;
namespace qa = quarzel::atoms;
namespace qs = quarzel::symmetry;
using V3 = plat::FVec<float, 3>;
using M3 = plat::FMat<float, 3>;

namespace {

qs::Space_Group_Type group(const char* symbol) {
  qs::Space_Group_Type g;
  qs::Set_SpaceGroup(symbol, g);
  return g;
}

// One atom given by its positions, labelled root_1, root_2...
qa::Atom_Orbit_List_Type orbit_list(const std::string& root, const std::vector<V3>& xs) {
  qa::Atom_Orbit_List_Type l;
  l.N_Atoms = 1;
  l.Orbits.resize(1);
  qa::Atom_Orbit_Type& o = l.Orbits(1);
  o.N_Positions = static_cast<int>(xs.size());
  o.Labels.resize(static_cast<long>(xs.size()));
  o.Positions.resize(3, static_cast<long>(xs.size()));
  for (std::size_t n = 0; n < xs.size(); ++n) {
    o.Labels(static_cast<long>(n + 1)) = plat::fixed(root + "_" + std::to_string(n + 1), 20);
    for (int m = 1; m <= 3; ++m) o.Positions(m, static_cast<long>(n + 1)) = xs[n](m);
  }
  return l;
}

M3 rows(std::initializer_list<std::initializer_list<float>> r) {
  M3 m{};
  int i = 0;
  for (const auto& row : r) {
    ++i;
    int j = 0;
    for (float v : row) m(i, ++j) = v;
  }
  return m;
}

// General position of P 1 21/c 1 for (0.1, 0.2, 0.3), in the cell.
const std::vector<V3> P21C = {{0.1f, 0.2f, 0.3f}, {0.9f, 0.7f, 0.2f}, {0.9f, 0.8f, 0.7f}, {0.1f, 0.3f, 0.8f}};

void expect_xyz(const V3& x, float a, float b, float c) {
  EXPECT_NEAR(x(1), a, 1e-5f);
  EXPECT_NEAR(x(2), b, 1e-5f);
  EXPECT_NEAR(x(3), c, 1e-5f);
}

using Setting = test_support::Work_Directory;

}  // namespace

TEST(ChangeSetting, IdentityGivesEachAtomOnce) {
  const qs::Space_Group_Type g = group("P 1 21/c 1");
  qa::Atom_List_Type out;
  qg::Clear_Geom_Error();
  qg::Change_Setting_SG(g, orbit_list("Fe1", P21C), rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), V3{}, out);
  ASSERT_FALSE(qg::Error_Flag);
  ASSERT_EQ(out.N_Atoms, 1);
  EXPECT_EQ(plat::trimmed(out.Atoms(1).Label), "Fe1");
  expect_xyz(out.Atoms(1).X, 0.1f, 0.2f, 0.3f);
  EXPECT_EQ(out.Atoms(1).Multiplicity, 4);
  EXPECT_FLOAT_EQ(out.Atoms(1).Occupancy, 1.0f);
}

TEST_F(Setting, DoublingTheFirstAxisSplitsTheAtom) {
  // 4 positions, |det| 2: 8 positions in the new cell, x' = x / 2 and
  // (x + 1) / 2; the group P 21/c of the new cell makes two orbits of them.
  const qs::Space_Group_Type g = group("P 1 21/c 1");
  qa::Atom_List_Type out;
  qg::Clear_Geom_Error();
  qg::Change_Setting_SG(g, orbit_list("Fe1", P21C), rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}), V3{}, out,
                        std::nullopt, true);
  ASSERT_FALSE(qg::Error_Flag);
  ASSERT_EQ(out.N_Atoms, 2);
  EXPECT_EQ(plat::trimmed(out.Atoms(1).Label), "Fe1");
  EXPECT_EQ(plat::trimmed(out.Atoms(2).Label), "Fe1a");
  expect_xyz(out.Atoms(1).X, 0.05f, 0.2f, 0.3f);
  // In the new cell -x, y+1/2, -z+1/2 takes (0.05, 0.2, 0.3) to (0.95, 0.7,
  // 0.2); the old image (-0.1, 0.7, 0.2) becomes (0.45, 0.7, 0.2), half a new
  // cell away: the second transformed position opens the second orbit.
  expect_xyz(out.Atoms(2).X, 0.45f, 0.7f, 0.2f);
  EXPECT_EQ(out.Atoms(1).Multiplicity, 4);
  EXPECT_EQ(out.Atoms(2).Multiplicity, 4);
  // Debug listing: 4 own positions (shown before reduction), then the 4 new
  // ones, never more than the cap int(2 x 4 x 2) = 16.
  const std::string text = slurp("zuririr_debug.lis");
  EXPECT_EQ(text.rfind("  Debugging ZURIRIR calculations  \n  ============================== \n\n", 0), 0u);
  EXPECT_NE(text.find("   1  Atom: Fe1          at (  0.1000  0.2000  0.3000) trasform to (  0.0500  0.2000  0.3000)"),
            std::string::npos);
  EXPECT_NE(text.find("   2  Atom: Fe1          at (  0.9000  0.7000  0.2000) trasform to (  0.4500  0.7000  0.2000)"),
            std::string::npos);
  EXPECT_NE(text.find("   5  Atom: Fe1          at (  0.1000  0.2000  0.3000) trasform to (  0.5500  0.2000  0.3000)"),
            std::string::npos);
  EXPECT_EQ(text.find("\n   9  Atom"), std::string::npos);
}

TEST(ChangeSetting, ColumnsKindIsTheTransposedDefault) {
  // Rows a' = a + b, b' = b, c' = 2c: x' = (0.1, 0.2 - 0.1, 0.3 / 2).
  const qs::Space_Group_Type g = group("P 1");
  const M3 a = rows({{1, 1, 0}, {0, 1, 0}, {0, 0, 2}});
  M3 at{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) at(i, j) = a(j, i);
  qa::Atom_List_Type by_rows, by_columns, wrong;
  qg::Change_Setting_SG(g, orbit_list("O", {{0.1f, 0.2f, 0.3f}}), a, V3{}, by_rows);
  qg::Change_Setting_SG(g, orbit_list("O", {{0.1f, 0.2f, 0.3f}}), at, V3{}, by_columns, "IT");
  qg::Change_Setting_SG(g, orbit_list("O", {{0.1f, 0.2f, 0.3f}}), a, V3{}, wrong, "It");
  ASSERT_EQ(by_rows.N_Atoms, 2);
  ASSERT_EQ(by_columns.N_Atoms, 2);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(by_rows.Atoms(i).Label, by_columns.Atoms(i).Label);
    for (int m = 1; m <= 3; ++m) EXPECT_NEAR(by_rows.Atoms(i).X(m), by_columns.Atoms(i).X(m), 1e-6f);
  }
  expect_xyz(by_rows.Atoms(1).X, 0.1f, 0.1f, 0.15f);
  expect_xyz(by_rows.Atoms(2).X, 0.1f, 0.1f, 0.65f);
  EXPECT_EQ(plat::trimmed(by_rows.Atoms(2).Label), "Oa");
  // "It" is neither "it" nor "IT": rows as by default.
  ASSERT_EQ(wrong.N_Atoms, 2);
  expect_xyz(wrong.Atoms(1).X, 0.1f, 0.1f, 0.15f);
}

TEST(ChangeSetting, Failures) {
  const qs::Space_Group_Type g = group("P 1");
  qa::Atom_List_Type out;
  qa::Allocate_Atom_List(3, out);
  qg::Clear_Geom_Error();
  qg::Change_Setting_SG(g, orbit_list("O", {{0.1f, 0.2f, 0.3f}}), rows({{1, 0, 0}, {2, 0, 0}, {0, 0, 1}}), V3{}, out);
  EXPECT_TRUE(qg::Error_Flag);
  EXPECT_EQ(plat::trimmed(qg::Error_Message), "Inversion Matrix Failed on: Change_Setting_SG");
  EXPECT_EQ(out.N_Atoms, 0);
  qg::Clear_Geom_Error();
  qg::Change_Setting_SG(g, qa::Atom_Orbit_List_Type{}, rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), V3{}, out);
  EXPECT_TRUE(qg::Error_Flag);
  EXPECT_EQ(plat::trimmed(qg::Error_Message), " Error allocating PL for        0 values");
  EXPECT_EQ(out.N_Atoms, 0);
}

TEST(PointsInNewCell, DoubledCellAndSingularMatrix) {
  qg::Labelled_Points_Type in, out;
  int status = 0;
  qg::Allocate_Labelled_Points(1, in, status);
  qg::Allocate_Labelled_Points(1, out, status);  // room for one: grows
  in.Np = 1;
  in.Name(1) = plat::fixed("Zn1", 12);
  in.Xyz(1, 1) = 0.1f;
  in.Xyz(2, 1) = 0.2f;
  in.Xyz(3, 1) = 0.3f;
  qg::Points_In_New_Cell(rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}), V3{}, in, out, status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(out.Np, 2);
  EXPECT_EQ(out.Name(1), plat::fixed("Zn1_1", 12));
  EXPECT_EQ(out.Name(2), plat::fixed("Zn1_2", 12));
  expect_xyz(V3{out.Xyz(1, 1), out.Xyz(2, 1), out.Xyz(3, 1)}, 0.05f, 0.2f, 0.3f);
  expect_xyz(V3{out.Xyz(1, 2), out.Xyz(2, 2), out.Xyz(3, 2)}, 0.55f, 0.2f, 0.3f);
  qg::Points_In_New_Cell(rows({{1, 0, 0}, {1, 0, 0}, {0, 0, 1}}), V3{}, in, out, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out.Np, 2);
}

TEST(SetOrbitTags, GeneralPositionOfP21c) {
  qg::Labelled_Points_Type p;
  int status = 0;
  qg::Allocate_Labelled_Points(5, p, status);
  p.Np = 4;
  for (int i = 1; i <= 4; ++i)
    for (int m = 1; m <= 3; ++m) p.Xyz(m, i) = P21C[static_cast<std::size_t>(i - 1)](m);
  p.Tag(5) = 9;
  qg::Set_Orbit_Tags(group("P 1 21/c 1"), p);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(p.Tag(i), 1);
  EXPECT_EQ(p.Tag(5), 0);
  qg::Set_Orbit_Tags(group("P 1"), p);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(p.Tag(i), i);
}

}  // namespace geometry_setting_test
