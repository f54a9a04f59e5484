// Coordination spheres, the plain distance and angle listing, the neighbour
// listing of a whole cell with its distinct distances and neighbouring
// matrix, and the listing through the space-group operators, on small
// structures whose neighbours are worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/atoms/atom_cell_list.h"
#include "quarzel/formats/geometry_coordination.h"
#include "quarzel/formats/geometry_distance_lists.h"
#include "quarzel/formats/geometry_listing.h"
#include "quarzel/formats/geometry_spheres.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "tests/support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace geometry_listings_test {

namespace qg = quarzel::geometry;
namespace qa = quarzel::atoms;
namespace qc = quarzel::cell;
namespace qs = quarzel::symmetry;

namespace {

struct Site {
  const char* label;
  float x, y, z;
};

struct Structure {
  qc::Cell_Type cell;
  qs::Space_Group_Type group;
  qa::Atom_List_Type atoms;
};

Structure make(float a, float b, float c, float beta, const char* group, const std::vector<Site>& sites) {
  Structure s;
  qc::Set_Cell_Metrics({a, b, c}, {90.0f, beta, 90.0f}, s.cell, "A");
  qs::Set_SpaceGroup(group, s.group);
  qa::Allocate_Atom_List(static_cast<int>(sites.size()), s.atoms);
  int i = 0;
  for (const Site& t : sites) {
    qa::Atom_Type& at = s.atoms.Atoms(++i);
    at.Label = plat::fixed(t.label, 20);
    at.X = {t.x, t.y, t.z};
  }
  return s;
}

// A cell atom list holding the sites as they stand.
qa::Cell_Atom_List_Type cell_list(const std::vector<Site>& sites, float dmax) {
  qa::Cell_Atom_List_Type l;
  qa::Allocate_Cell_Atom_List(static_cast<int>(sites.size()), 1, dmax, l);
  int i = 0;
  for (const Site& t : sites) {
    ++i;
    l.Labels(i) = plat::fixed(t.label, 20);
    l.Positions(1, i) = t.x;
    l.Positions(2, i) = t.y;
    l.Positions(3, i) = t.z;
  }
  return l;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

void open_out(int unit, const char* name) {
  plat::io::OpenSpec spec;
  spec.file = name;
  spec.status = plat::io::Status::Replace;
  spec.action = plat::io::Action::Write;
  ASSERT_EQ(plat::io::open(unit, spec), 0);
}

int count_containing(const std::vector<std::string>& lines, const std::string& p) {
  int n = 0;
  for (const std::string& l : lines) n += l.find(p) != std::string::npos;
  return n;
}

// (atom, distance rounded to 1e-4) of the neighbours of atom i.
std::vector<std::pair<int, long>> neighbours_of(int i) {
  const auto& c = qg::Coordination_Arrays;
  std::vector<std::pair<int, long>> v;
  for (int l = 1; l <= c.Coord_Num(i); ++l) v.emplace_back(c.N_Cooatm(l, i), std::lround(c.Dist(l, i) * 1.0e4));
  std::sort(v.begin(), v.end());
  return v;
}

using Listings = test_support::Work_Directory;

// In P -1 with a = 10 A, the inversion image of (0.95, 0.5, 0.5) needs the
// translation (2, 1, 1) to come 1.0 A close: (-0.95 + 2, -0.5 + 1, -0.5 + 1).
const std::vector<Site> FAR_IMAGE = {{"Cu", 0.95f, 0.5f, 0.5f}};

}  // namespace

TEST(CoordinationSpheres, SixImagesInTranslationOrder) {
  Structure s = make(3, 3, 3, 90, "P 1", {{"Fe", 0.1f, 0.2f, 0.3f}});
  int max_coor = 0;
  qg::Allocate_Coordination_Arrays(1, 1, 3.1f, max_coor);
  qg::Set_Coordination_Spheres(max_coor, 3.1f, s.cell, s.group, s.atoms);
  const auto& c = qg::Coordination_Arrays;
  ASSERT_EQ(c.Coord_Num(1), 6);
  const int t[6][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  for (int l = 1; l <= 6; ++l) {
    EXPECT_EQ(c.N_Cooatm(l, 1), 1);
    EXPECT_EQ(c.N_Sym(l, 1), 1);
    EXPECT_NEAR(c.Dist(l, 1), 3.0f, 1e-5f);
    for (int m = 1; m <= 3; ++m) EXPECT_EQ(c.Tr_Coo(m, l, 1), static_cast<float>(t[l - 1][m - 1])) << l;
  }
  // A limit below every distance.
  qg::Set_Coordination_Spheres(max_coor, 2.9f, s.cell, s.group, s.atoms);
  EXPECT_EQ(c.Coord_Num(1), 0);
}

TEST(CoordinationSpheres, ImageFarOutsideTheCell) {
  Structure s = make(10, 10, 10, 90, "P -1", FAR_IMAGE);
  int max_coor = 0;
  qg::Allocate_Coordination_Arrays(1, 2, 1.5f, max_coor);
  qg::Set_Coordination_Spheres(max_coor, 1.5f, s.cell, s.group, s.atoms);
  const auto& c = qg::Coordination_Arrays;
  ASSERT_EQ(c.Coord_Num(1), 1);
  EXPECT_EQ(c.N_Sym(1, 1), 2);
  EXPECT_NEAR(c.Dist(1, 1), 1.0f, 1e-4f);
  EXPECT_EQ(c.Tr_Coo(1, 1, 1), 2.0f);
  EXPECT_EQ(c.Tr_Coo(2, 1, 1), 1.0f);
  EXPECT_EQ(c.Tr_Coo(3, 1, 1), 1.0f);
}

TEST(CoordinationSpheres, SpecialPositionAndCentringFromTheOperators) {
  // I-centred cubic cell, one atom at the origin: 8 neighbours at a sqrt(3)/2
  // through the centring, each once although -x,-y,-z gives them again.
  Structure s = make(4, 4, 4, 90, "I m -3 m", {{"W", 0, 0, 0}});
  int max_coor = 0;
  qg::Allocate_Coordination_Arrays(1, s.group.Multiplicity, 3.5f, max_coor);
  qg::Set_Coordination_Spheres(max_coor, 3.5f, s.cell, s.group, s.atoms);
  EXPECT_EQ(qg::Coordination_Arrays.Coord_Num(1), 8);
  for (int l = 1; l <= 8; ++l) EXPECT_NEAR(qg::Coordination_Arrays.Dist(l, 1), 2.0f * std::sqrt(3.0f), 1e-4f);
  // Room for fewer neighbours than found.
  qg::Clear_Geom_Error();
  qg::Set_Coordination_Spheres(5, 3.5f, s.cell, s.group, s.atoms);
  EXPECT_TRUE(qg::Error_Flag);
  EXPECT_EQ(plat::trimmed(qg::Error_Message), " => Too many distances around atom:   W");
}

TEST(CoordinationSpheres, UpdateAfterAMove) {
  // A and B 1 A apart, C and D 1 A apart far from both.
  Structure s = make(10, 10, 10, 90, "P 1",
                     {{"A", 0.5f, 0.5f, 0.5f}, {"B", 0.6f, 0.5f, 0.5f}, {"C", 0.1f, 0.1f, 0.1f},
                      {"D", 0.1f, 0.2f, 0.1f}});
  int max_coor = 0;
  qg::Allocate_Coordination_Arrays(4, 1, 1.5f, max_coor);
  qg::Set_Coordination_Spheres(max_coor, 1.5f, s.cell, s.group, s.atoms);
  auto& c = qg::Coordination_Arrays;
  ASSERT_EQ(c.Coord_Num(2), 1);
  ASSERT_EQ(c.Coord_Num(3), 1);
  c.Dist(1, 3) = 42.0f;  // marks an entry that must stay untouched
  // A moves to (0.2, 0.5, 0.5): 4 A from B, 4.2 A from C.
  s.atoms.Atoms(1).X = {0.2f, 0.5f, 0.5f};
  qg::Update_Coordination_Spheres(1, max_coor, 1.5f, s.cell, s.group, s.atoms);
  EXPECT_EQ(c.Coord_Num(1), 0);
  EXPECT_EQ(c.Coord_Num(2), 0);  // former neighbour recomputed
  EXPECT_EQ(c.Coord_Num(3), 1);
  EXPECT_EQ(c.Dist(1, 3), 42.0f);
  // Moving A next to D: D's sphere gains A with its translation rewritten.
  s.atoms.Atoms(1).X = {0.1f, 0.3f, 0.1f};
  c.Tr_Coo(1, 1, 4) = 7.0f;
  qg::Update_Coordination_Spheres(1, max_coor, 1.5f, s.cell, s.group, s.atoms);
  EXPECT_EQ(neighbours_of(1), (std::vector<std::pair<int, long>>{{4, 10000}}));
  EXPECT_EQ(neighbours_of(4), (std::vector<std::pair<int, long>>{{1, 10000}, {3, 10000}}));
  for (int l = 1; l <= 2; ++l) EXPECT_EQ(c.Tr_Coo(1, l, 4), 0.0f);
  EXPECT_EQ(c.Dist(1, 3), 42.0f);  // C was no neighbour of A before or after
}

TEST_F(Listings, PlainListingMatchesTheRestraintSearch) {
  // C 2/m: centred lattice, inversion at the origin.
  Structure s = make(8.0f, 6.0f, 5.0f, 100.0f, "C 1 2/m 1",
                     {{"Si1", 0.12f, 0.0f, 0.31f}, {"O1", 0.21f, 0.18f, 0.42f}, {"O2", 0.03f, 0.0f, 0.11f}});
  qg::Distances_Angles_Restraints(3.2f, 0.0f, s.cell, s.group, s.atoms);
  ASSERT_FALSE(qg::Error_Flag);
  std::vector<std::vector<std::pair<int, long>>> expected;
  for (int i = 1; i <= 3; ++i) expected.push_back(neighbours_of(i));
  open_out(45, "list.dis");
  qg::Distances_Angles_Listing(3.2f, 2.0f, s.cell, s.group, s.atoms, 45);
  plat::io::close(45);
  ASSERT_FALSE(qg::Error_Flag);
  bool half = false;
  const auto& c = qg::Coordination_Arrays;
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(neighbours_of(i), expected[static_cast<std::size_t>(i - 1)]) << i;
    for (int l = 1; l <= c.Coord_Num(i); ++l) {
      EXPECT_EQ(c.N_Sym(l, i), 0);
      half = half || std::fabs(c.Tr_Coo(1, l, i) - std::round(c.Tr_Coo(1, l, i))) == 0.5f;
    }
  }
  EXPECT_TRUE(half);  // the centring part sits in the translations
  const auto out = lines_of(slurp("list.dis"));
  // Two reduced operators, doubled with the inversion: SYMM(3) and SYMM(4).
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[1], " => Symmetry operators combined with inversion centre:");
  EXPECT_EQ(out[2].substr(0, 14), " => SYMM( 3): ");
  EXPECT_EQ(out[2].substr(35, 14), " => SYMM( 4): ");
  EXPECT_EQ(count_containing(out, "   -  Angles around atom: Si1"), 1);

  // Listing off: the same arrays, no output.
  qg::Distances_Angles_Listing(3.2f, 2.0f, s.cell, s.group, s.atoms);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(neighbours_of(i), expected[static_cast<std::size_t>(i - 1)]);
}

TEST_F(Listings, PlainListingOfAFarImage) {
  Structure s = make(10, 10, 10, 90, "P -1", FAR_IMAGE);
  open_out(45, "far.dis");
  qg::Distances_Angles_Listing(1.5f, 0.0f, s.cell, s.group, s.atoms, 45);
  plat::io::close(45);
  ASSERT_EQ(qg::Coordination_Arrays.Coord_Num(1), 1);
  const auto out = lines_of(slurp("far.dis"));
  EXPECT_EQ(count_containing(out, "    1   1   2  (Cu   )-(Cu   ):   1.0000     1.0500  0.5000  0.5000  (2,1,1)"), 1);
}

TEST_F(Listings, TooManyNeighboursEndTheListing) {
  Structure s = make(1, 1, 1, 90, "P 1", {{"X", 0, 0, 0}});
  qg::Distances_Angles_Listing(1.8f, 0.0f, s.cell, s.group, s.atoms);
  // Room int((1.8/0.4)^3) = 91; within 1.8 A of a 1 A cube lattice:
  // 6 at 1, 12 at 1.414, 8 at 1.732 = 26 images, all stored.
  EXPECT_FALSE(qg::Error_Flag);
  EXPECT_EQ(qg::Coordination_Arrays.Coord_Num(1), 26);
  // Ten atoms 0.05 A apart: room max(10, 91) = 91, but each atom has
  // more than 26 images of every other atom within 1.8 A.
  std::vector<Site> many;
  const char* names[10] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
  for (int i = 0; i < 10; ++i) many.push_back({names[i], 0.05f * i, 0.0f, 0.0f});
  Structure t = make(1, 1, 1, 90, "P 1", many);
  qg::Distances_Angles_Listing(1.8f, 0.0f, t.cell, t.group, t.atoms);
  EXPECT_TRUE(qg::Error_Flag);
  EXPECT_EQ(plat::trimmed(qg::Error_Message), " => Too many distances around atom: A");
}

TEST(P1Dist, NeighbourLimit) {
  EXPECT_EQ(qg::P1_Max_Neighbours(3.0f), 45);
  EXPECT_EQ(qg::P1_Max_Neighbours(4.0f), 108);
}

TEST_F(Listings, P1DistDistinctDistancesAndMatrix) {
  Structure s = make(10, 10, 10, 90, "P 1", {});
  const std::vector<Site> sites = {{"Si1_1", 0.5f, 0.5f, 0.5f}, {"O1_1", 0.66f, 0.5f, 0.5f},
                                   {"O1_2", 0.34f, 0.5f, 0.5f}, {"Na", 0.1f, 0.1f, 0.1f},
                                   {"Cl", 0.1f, 0.1f, 0.3f}};
  qa::Cell_Atom_List_Type l = cell_list(sites, 2.5f);
  open_out(46, "p1.dis");
  qg::P1_dist(2.5f, s.cell, s.group, l, 46);
  plat::io::close(46);
  ASSERT_FALSE(qg::Error_Flag) << qg::Error_Message;
  EXPECT_EQ(l.Coordination(1), 2);
  EXPECT_EQ(l.Coordination(2), 1);
  EXPECT_EQ(l.Coordination(4), 1);
  EXPECT_EQ(l.Neighbours(1, 1), 2);
  EXPECT_EQ(l.Neighbours(2, 1), 3);
  EXPECT_NEAR(l.Distances(1, 1), 1.6f, 1e-4f);
  // Si1-O1 once (the two O1 and both directions share it); Na-Cl twice,
  // as labels without "_" never match an entry.
  ASSERT_EQ(l.N_Distinct, 3);
  EXPECT_EQ(l.Pair_Codes(1).substr(0, 8), "Si1 O1  ");
  EXPECT_EQ(l.Pair_Codes(2).substr(0, 8), "Na  Cl  ");
  EXPECT_EQ(l.Pair_Codes(3).substr(0, 8), "Cl  Na  ");
  const auto out = lines_of(slurp("p1.dis"));
  // Columns: " ", 2i4, "   (", label, ")-(", label, "):", f10.4, text from 43.
  EXPECT_EQ(count_containing(out, "    1   2   (Si1_1 )-(O1_1  ):    1.6000  (0,0,0)" + std::string(12, ' ') + "  0.6600  0.5000  0.5000"), 1);
  // The matrix with its formats (a,   5i3) and (i3,a,   5i3).
  const std::vector<std::string> matrix = {"       1  2  3  4  5", "", "  1    0  1  1  0  0",
                                           "  2    1  0  0  0  0", "  3    1  0  0  0  0",
                                           "  4    0  0  0  0  1", "  5    0  0  0  1  0"};
  auto at = std::find(out.begin(), out.end(), " Neighbouring matrix");
  ASSERT_NE(at, out.end());
  ASSERT_GE(out.end() - at, 10);
  for (std::size_t m = 0; m < matrix.size(); ++m) EXPECT_EQ(*(at + 3 + static_cast<long>(m)), matrix[m]) << m;
}

TEST_F(Listings, P1DistBelowEveryDistanceAndWithoutUnit) {
  Structure s = make(10, 10, 10, 90, "P 1", {});
  qa::Cell_Atom_List_Type l = cell_list({{"A_1", 0.1f, 0.1f, 0.1f}, {"B_1", 0.2f, 0.1f, 0.1f}}, 0.5f);
  open_out(46, "none.dis");
  qg::P1_dist(0.5f, s.cell, s.group, l, 46);
  plat::io::close(46);
  EXPECT_EQ(l.Coordination(1), 0);
  EXPECT_EQ(l.Coordination(2), 0);
  EXPECT_EQ(l.N_Distinct, 0);
  const auto out = lines_of(slurp("none.dis"));
  EXPECT_EQ(count_containing(out, "    Distances less than  0.5000  to atom: "), 2);
  EXPECT_EQ(count_containing(out, "):"), 0);
  EXPECT_EQ(count_containing(out, "  1    0  0"), 1);
  EXPECT_EQ(count_containing(out, "  2    0  0"), 1);
  // No unit: the list is filled, nothing else happens.
  qg::P1_dist(1.5f, s.cell, s.group, l);
  EXPECT_EQ(l.Coordination(1), 1);
  EXPECT_EQ(l.N_Distinct, 1);
}

TEST(P1Dist, RoomOfTheListIsNeverPassed) {
  // Allocated for dmax 1.5: max(nint(0.74048 (1.5/1.1)^3), 1) = 2 slots per
  // atom.  With a = b = 3, c = 1 and dmax 2.5 the limit is
  // 3 nint(0.74048 (2.5/1.1)^3) = 27, and the 4 neighbours at (0, 0, +-1),
  // (0, 0, +-2) pass it but not the 2 slots.
  Structure s = make(3, 3, 1, 90, "P 1", {});
  qa::Cell_Atom_List_Type l = cell_list({{"X_1", 0, 0, 0}}, 1.5f);
  ASSERT_EQ(l.Neighbours.extent(1), 2);
  l.N_Distinct = 5;
  l.Coordination(1) = 9;
  qg::P1_dist(2.5f, s.cell, s.group, l);
  EXPECT_TRUE(qg::Error_Flag);
  EXPECT_EQ(plat::trimmed(qg::Error_Message), "Too many connected atoms! in sub. P1_dist");
  EXPECT_EQ(l.N_Distinct, 5);
  EXPECT_EQ(l.Coordination(1), 9);
  EXPECT_EQ(l.Neighbours(1, 1), 1);
  EXPECT_EQ(l.Neighbours(2, 1), 1);
}

TEST(P1Dist, CentringVectorsOfTheGroup) {
  // Body-centred cubic through the centring vector only: 8 at a sqrt(3)/2.
  Structure s = make(4, 4, 4, 90, "I m -3 m", {});
  qa::Cell_Atom_List_Type l = cell_list({{"W_1", 0, 0, 0}}, 3.5f);
  qg::P1_dist(3.5f, s.cell, s.group, l);
  ASSERT_FALSE(qg::Error_Flag);
  EXPECT_EQ(l.Coordination(1), 8);
  EXPECT_EQ(std::fabs(l.Translations(1, 1, 1)), 0.5f);
}

TEST_F(Listings, SymmetryListingOperatorTableAndFarImage) {
  Structure s = make(6, 7, 8, 90, "P m m m", {{"Ba", 0.1f, 0.2f, 0.3f}});
  ASSERT_EQ(s.group.Num_Reduced_Ops, 4);
  ASSERT_EQ(s.group.Centre_Code, 2);
  open_out(47, "sym.dis");
  qg::Write_Distances_With_Symmetry(47, 3.0f, s.cell, s.group, s.atoms);
  plat::io::close(47);
  const auto out = lines_of(slurp("sym.dis"));
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[0], " => Symmetry operators combined with inversion centre:");
  EXPECT_EQ(out[1].substr(0, 14), " => SYMM( 5): ");
  EXPECT_EQ(out[1].substr(35, 14), " => SYMM( 6): ");
  EXPECT_EQ(out[2].substr(0, 14), " => SYMM( 7): ");
  EXPECT_EQ(out[2].substr(35, 14), " => SYMM( 8): ");
  EXPECT_EQ(out[3], "");
  // Mirror images: 2 z c = 4.8 A (no), 2 y b = 2.8 A, 2 x a = 1.2 A; the
  // inversion 2 |x| = (1.2, 2.8, 4.8): 5.69 A (no); the two-fold images
  // across two mirrors: (1.2, 2.8) 3.05 (no).  Lattice: 6 A and more (no).
  EXPECT_EQ(count_containing(out, "):    1.2000"), 1);
  EXPECT_EQ(count_containing(out, "):    2.8000"), 1);
  EXPECT_EQ(count_containing(out, ")-("), 2);

  Structure p = make(10, 10, 10, 90, "P -1", FAR_IMAGE);
  open_out(47, "far.dis");
  qg::Write_Distances_With_Symmetry(47, 1.5f, p.cell, p.group, p.atoms);
  plat::io::close(47);
  const auto far = lines_of(slurp("far.dis"));
  EXPECT_EQ(count_containing(far, "    1   1   2   (Cu   )-(Cu   ):    1.0000  (2,1,1)"), 1);
}

}  // namespace geometry_listings_test
