// The distance search and its coordination arrays, the angles around each
// atom, the restraints file and the CIF geometry loops, on small structures
// whose neighbours, distances and angles are worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/formats/geometry_coordination.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "tests/support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace geometry_coordination_test {

namespace qg = quarzel::geometry;
namespace qa = quarzel::atoms;
namespace qc = quarzel::cell;
namespace qs = quarzel::symmetry;

namespace {

struct Structure {
  qc::Cell_Type cell;
  qs::Space_Group_Type group;
  qa::Atom_List_Type atoms;
};

struct Site {
  const char* label;
  float x, y, z;
};

Structure make(float a, float b, float c, float gamma, const char* group,
               const std::vector<Site>& sites, float sigma = 0.0f) {
  Structure s;
  qc::Set_Cell_Metrics({a, b, c}, {90.0f, 90.0f, gamma}, s.cell, "A");
  qs::Set_SpaceGroup(group, s.group);
  qa::Allocate_Atom_List(static_cast<int>(sites.size()), s.atoms);
  int i = 0;
  for (const Site& t : sites) {
    qa::Atom_Type& at = s.atoms.Atoms(++i);
    at.Label = plat::fixed(t.label, 20);
    at.X = {t.x, t.y, t.z};
    at.X_Sigma = {sigma, sigma, sigma};
  }
  return s;
}

std::vector<std::string> file_lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

bool has_line(const std::vector<std::string>& lines, const std::string& l) {
  for (const std::string& s : lines)
    if (plat::trimmed(s) == l) return true;
  return false;
}

int count_prefix(const std::vector<std::string>& lines, const std::string& p) {
  int n = 0;
  for (const std::string& s : lines) n += s.rfind(p, 0) == 0;
  return n;
}

using Geometry = test_support::Work_Directory;

}  // namespace

TEST(CoordinationSearch, SixNeighboursInLoopOrder) {
  Structure s = make(3, 3, 3, 90, "P 1", {{"Fe", 0.25f, 0.5f, 0.75f}});
  qg::Distances_Angles_Restraints(3.0f, 0.0f, s.cell, s.group, s.atoms);
  ASSERT_FALSE(qg::Error_Flag) << qg::Error_Message;
  const auto& c = qg::Coordination_Arrays;
  ASSERT_EQ(c.Coord_Num(1), 6);
  const int t[6][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  for (int j = 1; j <= 6; ++j) {
    EXPECT_EQ(c.N_Cooatm(j, 1), 1);
    EXPECT_EQ(c.N_Sym(j, 1), 1);
    EXPECT_NEAR(c.Dist(j, 1), 3.0f, 1e-5f);
    EXPECT_EQ(c.S_Dist(j, 1), 0.0f);
    for (int m = 1; m <= 3; ++m) EXPECT_EQ(c.Tr_Coo(m, j, 1), t[j - 1][m - 1]) << j;
  }
  EXPECT_EQ(c.Natoms, 1);
  EXPECT_EQ(c.Max_Coor, 421);  // (3.0/0.4)^3 = 421.875

  // Inversion centre at the origin: the inverted images coincide.
  s = make(3, 3, 3, 90, "P -1", {{"O", 0, 0, 0}});
  qg::Distances_Angles_Restraints(3.0f, 0.0f, s.cell, s.group, s.atoms);
  ASSERT_EQ(c.Coord_Num(1), 6);
  for (int j = 1; j <= 6; ++j) EXPECT_EQ(c.N_Sym(j, 1), 1);

  // Coordinates far outside the cell and an oblique cell: the images are
  // found all the same (B at x = -7.5 is 0.5 from A along a).
  s = make(4, 4, 4, 60, "P 1", {{"A", 3.0f, -2.0f, 5.0f}, {"B", -7.5f, 1.0f, 0.0f}});
  qg::Distances_Angles_Restraints(2.0f, 0.0f, s.cell, s.group, s.atoms);
  ASSERT_FALSE(qg::Error_Flag);
  ASSERT_EQ(c.Coord_Num(1), 2);  // B at +-a/2
  EXPECT_NEAR(c.Dist(1, 1), 2.0f, 1e-5f);
  EXPECT_EQ(c.Tr_Coo(1, 1, 1), 10.0f);
  EXPECT_EQ(c.Tr_Coo(2, 1, 1), -3.0f);
  EXPECT_EQ(c.Tr_Coo(3, 1, 1), 5.0f);

  // Below the shortest distance: nothing; Free empties the arrays.
  qg::Distances_Angles_Restraints(1.9f, 0.0f, s.cell, s.group, s.atoms);
  EXPECT_EQ(c.Coord_Num(1), 0);
  EXPECT_EQ(c.Coord_Num(2), 0);
  qg::Free_Coordination_Arrays();
  EXPECT_EQ(c.Natoms, 0);
  EXPECT_EQ(c.Max_Coor, 0);
}

TEST(CoordinationSearch, TooManyNeighbours) {
  // Max_Coor = max(9, int((1.2/0.4)^3)) = 27.  A sees 4 images of itself;
  // the sheet of eight B atoms gives B1 far more than 27 neighbours.
  std::vector<Site> sites = {{"A", 0, 0, 0}};
  const char* names[] = {"B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8"};
  for (int k = 0; k < 8; ++k) sites.push_back({names[k], 0.1f * k, 0.05f * k, 0.5f});
  Structure s = make(1, 1, 20, 90, "P 1", sites);
  qg::Distances_Angles_Restraints(1.2f, 0.0f, s.cell, s.group, s.atoms);
  ASSERT_TRUE(qg::Error_Flag);
  EXPECT_EQ(plat::trimmed(qg::Error_Message), " => Too many distances around atom:  B1");
  const auto& c = qg::Coordination_Arrays;
  EXPECT_EQ(c.Max_Coor, 27);
  EXPECT_EQ(c.Coord_Num(1), 4);
  EXPECT_EQ(c.Coord_Num(2), 0);
  EXPECT_EQ(c.Coord_Num(9), 0);
}

TEST(CoordinationSearch, ShortLabels) {
  EXPECT_EQ(qg::Short_Label("O"), "  O   ");
  EXPECT_EQ(qg::Short_Label("Fe1"), " Fe1  ");
  EXPECT_EQ(qg::Short_Label("Fe1_2"), " Fe1_2");
  EXPECT_EQ(qg::Short_Label("Fe1_2ab"), "Fe1_2a");
}

TEST_F(Geometry, DistanceRestraintsAndCifBonds) {
  // A at 0, B at 0.5 along a = 3: A-B 1.5 twice from each side, A-A 3.0.
  Structure s = make(3, 10, 10, 90, "P 1", {{"A", 0, 0, 0}, {"B", 0.5f, 0, 0}}, 0.001f);
  plat::io::OpenSpec spec;
  spec.file = "geom.cif";
  spec.status = plat::io::Status::Replace;
  spec.action = plat::io::Action::Write;
  ASSERT_EQ(plat::io::open(40, spec), 0);
  qg::Distances_Angles_Restraints(3.0f, 0.0f, s.cell, s.group, s.atoms, std::nullopt, 41, 40,
                                  std::nullopt, 2.0f);
  plat::io::close(40);
  ASSERT_FALSE(qg::Error_Flag) << qg::Error_Message;
  const auto r = file_lines(slurp("QRZL_Restraints.tpcr"));
  // d = 1.5, sd = 3 * 0.001 * sqrt(2) = 0.0042426.
  for (const char* l : {" FILE with lines for soft distance and angle constraints (restraints).",
                        "=> Total number of independent distances:     1",
                        "  A     B       1  -1.00000   0.00000   0.00000      1.5000 0.0042",
                        "DFIX   1.50000  0.00424  A  B_1.455",
                        "=> Total number of possible angle restraints:     0"})
    EXPECT_TRUE(has_line(r, l)) << l;
  EXPECT_FALSE(plat::io::is_connected(41));

  const auto cif = file_lines(slurp("geom.cif"));
  for (const char* l : {"_symmetry_space_group_name_H-M       'P 1'", "'x,y,z'",
                        "   _geom_bond_publ_flag", "A     B     1.500(4)      1_555 ?",
                        "A     B     1.500(4)      1_455 ?", "B     A     1.500(4)      1_555 ?",
                        "B     A     1.500(4)      1_655 ?", "A     A     3.000(4)      1_455 ?"})
    EXPECT_TRUE(has_line(cif, l)) << l;
  EXPECT_EQ(count_prefix(cif, "loop_"), 2);  // symmetry and bonds; no angles
}

TEST_F(Geometry, SiteCodesOfDfixLines) {
  // P 1 2/m 1: operator 3 is the inversion; its image of B at
  // (0.2, 0.1, 0.25) shifted by (1, 0, 0) is 0.8 A from A.  No other image
  // comes within 1 A.
  Structure s = make(4, 10, 10, 90, "P 1 2/m 1",
                     {{"A", 0.6f, -0.1f, -0.25f}, {"B", 0.2f, 0.1f, 0.25f}});
  ASSERT_EQ(plat::trimmed(s.group.Op_Symbols(3)), "-x,-y,-z");
  qg::Distances_Angles_Restraints(1.0f, 0.0f, s.cell, s.group, s.atoms, std::nullopt, 41);
  const auto r = file_lines(slurp("QRZL_Restraints.tpcr"));
  EXPECT_TRUE(has_line(r, "DFIX   0.80000  0.00000  A  B_3.655"));
  EXPECT_TRUE(has_line(r, "  A     B      -1   1.00000   0.00000   0.00000      0.8000 0.0000"));
}

TEST_F(Geometry, AngleRestraintsAtTheLimit) {
  // B - A - C on a line along a = 8: 1 A each side, the angle at A exactly
  // 180, those at B and C 0.
  Structure s = make(8, 20, 20, 90, "P 1",
                     {{"A", 0.5f, 0.5f, 0.5f}, {"B", 0.625f, 0.5f, 0.5f}, {"C", 0.375f, 0.5f, 0.5f}});
  plat::io::OpenSpec spec;
  spec.file = "a.cif";
  spec.status = plat::io::Status::Replace;
  spec.action = plat::io::Action::Write;
  plat::io::open(40, spec);
  qg::Distances_Angles_Restraints(2.5f, 1.5f, s.cell, s.group, s.atoms, std::nullopt, 41, 40,
                                  "limit.tpcr", std::nullopt, 180.0f);
  plat::io::close(40);
  auto r = file_lines(slurp("limit.tpcr"));
  EXPECT_TRUE(has_line(r, "=> Help for possible angle restraints around atom A"));
  EXPECT_TRUE(has_line(r, "=> Total number of possible angle restraints:     2"));
  EXPECT_TRUE(has_line(r, "AFIX   180.000    0.000   B  A   C"));
  EXPECT_TRUE(has_line(r, "AFIX   180.000    0.000   C  A   B"));
  EXPECT_EQ(count_prefix(r, "AFIX   180.000"), 2);
  EXPECT_EQ(count_prefix(r, "B      A        C      1   1"), 1);
  EXPECT_EQ(count_prefix(r, "C       A       B      1   1"), 1);
  const auto cif = file_lines(slurp("a.cif"));
  EXPECT_TRUE(has_line(cif, "   _geom_angle_publ_flag"));
  EXPECT_TRUE(has_line(cif, "B    A    C     180.000        1_555    1_555 ?"));

  // Just above the angle: nothing proposed.
  qg::Distances_Angles_Restraints(2.5f, 1.5f, s.cell, s.group, s.atoms, std::nullopt, 41,
                                  std::nullopt, "limit.tpcr", std::nullopt, 180.01f);
  r = file_lines(slurp("limit.tpcr"));
  EXPECT_TRUE(has_line(r, "=> Total number of possible angle restraints:     0"));
}

TEST_F(Geometry, TetrahedronAndListing) {
  // Regular tetrahedron around A: 109.47 at A, 35.26 at the others.
  const float e = 0.05f;
  Structure s = make(10, 10, 10, 90, "P 1",
                     {{"Si", 0.5f, 0.5f, 0.5f},
                      {"O1", 0.5f + e, 0.5f + e, 0.5f + e},
                      {"O2", 0.5f - e, 0.5f - e, 0.5f + e},
                      {"O3", 0.5f - e, 0.5f + e, 0.5f - e},
                      {"O4", 0.5f + e, 0.5f - e, 0.5f - e}});
  plat::io::OpenSpec spec;
  spec.file = "t.dis";
  spec.status = plat::io::Status::Replace;
  spec.action = plat::io::Action::Write;
  plat::io::open(42, spec);
  qg::Distances_Angles_Restraints(0.9f, 0.9f, s.cell, s.group, s.atoms, 42, 41, std::nullopt,
                                  std::nullopt, std::nullopt, 30.0f);
  plat::io::close(42);
  ASSERT_FALSE(qg::Error_Flag);
  EXPECT_EQ(qg::Coordination_Arrays.Coord_Num(1), 4);
  const auto r = file_lines(slurp("QRZL_Restraints.tpcr"));
  int at_centre = 0, at_ends = 0;
  for (const std::string& l : r) {
    if (l.find("109.47   0.00") != std::string::npos) ++at_centre;
    if (l.find(" 35.26   0.00") != std::string::npos) ++at_ends;
  }
  EXPECT_EQ(at_ends, 12);   // 6 pairs, two end angles each
  EXPECT_EQ(at_centre, 12);  // each pair twice (either neighbour first)
  const auto dis = file_lines(slurp("t.dis"));
  EXPECT_TRUE(has_line(dis, "    Distances less than  0.9000  to atom:  Si     0.5000  0.5000  0.5000"));
  EXPECT_TRUE(has_line(dis, "   -  Angles around atom:  Si     0.5000  0.5000  0.5000"));
  // sqrt(3) * 0.5 = 0.8660 to O1, identity, no translation.
  bool found = false;
  for (const std::string& l : dis)
    if (l.rfind("    1   2   1  ( Si   )-( O1   ): 0.86603 ", 0) == 0 && l.find("(0,0,0)") != std::string::npos &&
        plat::trimmed(l).ends_with("x,y,z"))
      found = true;
  EXPECT_TRUE(found);
}

TEST_F(Geometry, FailuresCloseTheRestraintsFile) {
  std::vector<Site> sites = {{"A", 0, 0, 0}};
  const char* names[] = {"B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8"};
  for (int k = 0; k < 8; ++k) sites.push_back({names[k], 0.1f * k, 0.05f * k, 0.5f});
  Structure s = make(1, 1, 20, 90, "P 1", sites);
  qg::Distances_Angles_Restraints(1.2f, 0.0f, s.cell, s.group, s.atoms, std::nullopt, 41);
  ASSERT_TRUE(qg::Error_Flag);
  EXPECT_FALSE(plat::io::is_connected(41));
  const auto r = file_lines(slurp("QRZL_Restraints.tpcr"));
  EXPECT_EQ(count_prefix(r, "=> Total"), 0);  // no closing lists

  // Limits that are no numbers, or absurd, and atoms that are none: a
  // message or an empty result.
  Structure t = make(3, 3, 3, 90, "P 1", {{"A", 0, 0, 0}, {"B", NAN, 0.5f, 0.5f}});
  for (float dmax : {NAN, INFINITY, 1.0e30f, -1.0f, 0.0f}) {
    qg::Distances_Angles_Restraints(dmax, dmax, t.cell, t.group, t.atoms);
    if (!qg::Error_Flag) {
      EXPECT_EQ(qg::Coordination_Arrays.Coord_Num(2), 0) << dmax;
    }
  }
  qg::Distances_Angles_Restraints(3.0f, 3.0f, t.cell, t.group, t.atoms);
  ASSERT_FALSE(qg::Error_Flag);
  EXPECT_EQ(qg::Coordination_Arrays.Coord_Num(1), 6);  // B is left out
  qa::Atom_List_Type none;
  qs::Space_Group_Type empty;
  qg::Distances_Angles_Restraints(3.0f, 3.0f, t.cell, empty, none);
  EXPECT_FALSE(qg::Error_Flag);
  EXPECT_EQ(qg::Coordination_Arrays.Natoms, 0);
}

TEST(CoordinationSearch, CellDeviationsDoNotDependOnTheFrame) {
  // The standard deviation of a distance is a property of the structure:
  // the same whether Cartesian x lies along a or z along c.
  float sd[2] = {0, 0};
  const char* frames[] = {"A", "C"};
  for (int f = 0; f < 2; ++f) {
    Structure s;
    qc::Set_Cell_Metrics({5.1f, 6.3f, 7.2f}, {81.0f, 97.0f, 112.0f}, s.cell, frames[f],
                         plat::FVec<float, 3>{0.002f, 0.003f, 0.004f},
                         plat::FVec<float, 3>{0.05f, 0.07f, 0.03f});
    qs::Set_SpaceGroup("P 1", s.group);
    qa::Allocate_Atom_List(2, s.atoms);
    s.atoms.Atoms(1).X = {0.1f, 0.2f, 0.3f};
    s.atoms.Atoms(2).X = {0.4f, 0.1f, 0.5f};
    qg::Distances_Angles_Restraints(3.0f, 0.0f, s.cell, s.group, s.atoms);
    ASSERT_GE(qg::Coordination_Arrays.Coord_Num(1), 1);
    sd[f] = qg::Coordination_Arrays.S_Dist(1, 1);
  }
  EXPECT_GT(sd[0], 0.0f);
  EXPECT_NEAR(sd[0], sd[1], 1e-6f * sd[0] + 1e-9f);
}

}  // namespace geometry_coordination_test
