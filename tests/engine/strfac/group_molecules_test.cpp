// Molecule groups: Z-matrix to Cartesian, the set-up of a phase's molecule
// groups with its first-cycle listing, the connectivity search and the
// conversion back to a Z-matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/strfac/group_molecules.h"
#include "platform/io.h"
#include "quarzel/formats/geometry_primitives.h"
#include "rigid_fixture.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace group_molecules_test {

namespace {

namespace st = engine::state;
namespace sf = engine::strfac;
using rigid_fixture::set_atom;
using V3 = plat::FVec<float, 3>;

constexpr float RAD = 0.017453292f;

// A Z-matrix record: per atom (d, angle, torsion) and N1 N2 N3.
sf::Group_Molecule_Type zmatrix(std::initializer_list<std::array<float, 6>> rows) {
  sf::Group_Molecule_Type m;
  sf::Init_Group_Molecule(m, static_cast<int>(rows.size()));
  int j = 0;
  for (const auto& r : rows) {
    ++j;
    m.Label(j) = plat::fixed("C" + std::to_string(j), 6);
    for (int i = 1; i <= 3; ++i) {
      m.Coordinates(i, j) = r[static_cast<std::size_t>(i - 1)];
      m.Connectivity(i, j) = static_cast<int>(r[static_cast<std::size_t>(i + 2)]);
    }
  }
  m.Coordinate_Type = "Z";
  return m;
}

V3 pos(const sf::Group_Molecule_Type& m, int j) {
  return {{m.Coordinates(1, j), m.Coordinates(2, j), m.Coordinates(3, j)}};
}

TEST(Group_Zmatrix, First_Atoms_And_Torsion_Side) {
  auto m = zmatrix({{0, 0, 0, 0, 0, 0},
                    {1.5f, 0, 0, 1, 0, 0},
                    {1.4f, 110, 0, 2, 1, 0},  // attached to atom 2
                    {1.3f, 100, -60, 3, 2, 1},
                    {1.3f, 100, 300, 3, 2, 1},
                    {1.3f, 100, 60, 3, 2, 1}});
  sf::Group_Zmatrix_To_Cartesian(m);
  EXPECT_EQ(m.Coordinate_Type, "C");
  EXPECT_EQ(pos(m, 1), V3{});
  EXPECT_EQ(pos(m, 2), (V3{{1.5f, 0, 0}}));
  EXPECT_EQ(m.Connectivity(1, 3), 2);
  EXPECT_EQ(m.Connectivity(2, 3), 1);
  EXPECT_NEAR(m.Coordinates(1, 3), 1.5f - 1.4f * std::cos(110 * RAD), 1e-5f);
  EXPECT_NEAR(m.Coordinates(2, 3), 1.4f * std::sin(110 * RAD), 1e-5f);
  EXPECT_GT(m.Coordinates(2, 3), 0.0f);
  EXPECT_EQ(m.Coordinates(3, 3), 0.0f);
  // -60 and 300 are mirror images through the plane of atoms 1-3; 300
  // lands where +60 does.
  EXPECT_NEAR(m.Coordinates(3, 4), -m.Coordinates(3, 5), 1e-5f);
  for (int i = 1; i <= 2; ++i) EXPECT_NEAR(m.Coordinates(i, 4), m.Coordinates(i, 5), 1e-5f);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(m.Coordinates(i, 5), m.Coordinates(i, 6), 1e-5f);
  EXPECT_NE(m.Coordinates(3, 4), 0.0f);
}

TEST(Group_Zmatrix, Small_And_Faulty_Records_Stay_In_Bounds) {
  auto two = zmatrix({{0, 0, 0, 0, 0, 0}, {1.2f, 0, 0, 1, 0, 0}});
  sf::Group_Zmatrix_To_Cartesian(two);
  EXPECT_EQ(pos(two, 2), (V3{{1.2f, 0, 0}}));
  // A reference beyond the record or to a later atom: the atom keeps its
  // values.
  auto bad = zmatrix({{0, 0, 0, 0, 0, 0},
                      {1, 0, 0, 1, 0, 0},
                      {1, 90, 0, 1, 2, 0},
                      {1, 90, 30, 3, 2, 9},
                      {1, 90, 30, 5, 2, 1}});
  sf::Group_Zmatrix_To_Cartesian(bad);
  EXPECT_EQ(pos(bad, 4), (V3{{1, 90, 30}}));
  EXPECT_EQ(pos(bad, 5), (V3{{1, 90, 30}}));
}

class Molecule_Setup : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
    rigid_fixture::start_job(1);
    rigid_fixture::set_cell(1, 10.0f, 12.0f, 8.0f, 90.0f, 90.0f, 90.0f);
    plat::io::open(7, {.file = "job.out", .status = plat::io::Status::Replace,
                       .action = plat::io::Action::Write});
  }
  void TearDown() override {
    plat::io::close(7);
    rigid_fixture::end_job();
    Work_Directory::TearDown();
  }
  // A water-like molecule group opened by "MW1" with the given references
  // of atom 3 and a fourth atom "ZE" dummy.
  void molecule(float n1_of_4 = 3) {
    set_atom(1, "MW1", 3, {{4, 1.0f}, {5, 1.0f}, {6, 4.0f}, {7, 0.0f}, {8, 0.0f}, {9, 5.0f},
                           {12, 0.25f}, {13, 0.5f}, {14, 0.75f}});
    set_atom(2, "MW2", 3, {{4, 2.0f}, {6, 1.0f}, {9, 1.0f}});
    set_atom(3, "MW3", 3, {{6, 1.0f}, {7, 2.0f}, {9, 1.0f}, {10, 90 * RAD}});
    set_atom(4, "MW4", 3, {{6, n1_of_4}, {7, 1.0f}, {8, 2.0f}, {9, 1.0f}, {10, 90 * RAD},
                           {11, -90 * RAD}});
    st::Typ(4) = "ZE  ";
  }
  static bool stops() {
    try {
      sf::Setup_Rigid_Groups(1, 4, 0);
      sf::Setup_Group_Molecules(1);
    } catch (const test_support::Program_End&) {
      return true;
    }
    return false;
  }
};

TEST_F(Molecule_Setup, Positions_And_First_Cycle_Listing) {
  molecule();
  sf::Setup_Cycle = 1;
  ASSERT_FALSE(stops());
  plat::io::close(7);
  // Atom 1 on the centre whatever its slots 6 to 11 hold; atom 2 along x,
  // atom 3 along y, atom 4 (torsion -90 about 3-1-2) along -z.
  const float expect[4][3] = {{0.25f, 0.5f, 0.75f}, {0.35f, 0.5f, 0.75f},
                              {0.25f, 0.5f + 1.0f / 12, 0.75f}, {0.25f, 0.5f + 1.0f / 12, 0.625f}};
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(st::xl(i, j), expect[j - 1][i - 1], 1e-6f) << j;
  // The record keeps the Z-matrix description, references of atom 1 zeroed.
  const auto& rec = sf::Group_Molecule_Table(1);
  EXPECT_EQ(rec.Coordinate_Type, "Z");
  EXPECT_EQ(plat::trimmed(rec.Name), "RGB_MW");
  EXPECT_EQ(rec.Connectivity(1, 1), 0);
  EXPECT_NEAR(rec.Coordinates(3, 4), -90.0f, 1e-4f);
  EXPECT_NEAR(sf::Atom_Spherical(1, 4), std::sqrt(2.0f), 1e-6f);
  EXPECT_NEAR(sf::Atom_Cartesian_Offset(3, 4), -1.0f, 1e-6f);

  const std::string out = slurp("job.out");
  auto count = [&](const std::string& s) {
    int n = 0;
    for (std::size_t p = out.find(s); p != std::string::npos; p = out.find(s, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(" =>  MOLECULE of name :  RGB_MW"), 3);
  EXPECT_EQ(count("Type of Molecular description: Z-MATRIX"), 1);
  EXPECT_EQ(count("Type of Molecular description: CARTESIAN COORDINATES"), 1);
  EXPECT_EQ(count("Type of Molecular description: FRACTIONAL COORDINATES"), 1);
  // Centre lines only for the Cartesian and fractional listings; the "ZE"
  // atom is left out of the sum but counted in N.
  EXPECT_EQ(count("  => Geometrical centre of molecule ( RGB_MW ):"), 2);
  EXPECT_NE(out.find("  => Geometrical centre of molecule ( RGB_MW ):   0.25000   0.25000   0.00000"),
            std::string::npos)
      << out;
  const std::string mw2 = std::string(28, ' ') + "MW2     M        1.00000     0.00000     0.00000   1   0   0" +
                          "     2.00000     0.00000\n";
  EXPECT_NE(out.find(mw2), std::string::npos) << out;

  // Later cycles list nothing.
  plat::io::open(7, {.file = "job2.out", .status = plat::io::Status::Replace,
                     .action = plat::io::Action::Write});
  sf::Setup_Cycle = 2;
  ASSERT_FALSE(stops());
  plat::io::close(7);
  EXPECT_EQ(slurp("job2.out"), "");
}

TEST_F(Molecule_Setup, Faulty_Molecules_Stop_Naming_The_Group) {
  molecule(5);  // atom 4 refers to a later atom
  EXPECT_TRUE(stops());
  EXPECT_EQ(test_support::captured().stops.back(),
            " Molecule group RGB_MW: wrong connectivity of atom MW4");
  test_support::clear_captured();
  molecule(-1);
  EXPECT_TRUE(stops());
  test_support::clear_captured();
  set_atom(1, "MW1", 3, {{6, 4.0f}});
  set_atom(2, "MW2", 3, {{9, 1.0f}});
  set_atom(3, "O", 0, {});
  set_atom(4, "O", 0, {});
  EXPECT_TRUE(stops());
  EXPECT_EQ(test_support::captured().stops.back(),
            " Molecule group RGB_MW has fewer than three atoms");
}

// ---- Connectivity and Cartesian to Z-matrix -------------------------------------------------

sf::Group_Molecule_Type cartesian(std::initializer_list<std::pair<const char*, V3>> atoms) {
  sf::Group_Molecule_Type m;
  sf::Init_Group_Molecule(m, static_cast<int>(atoms.size()));
  int j = 0;
  for (const auto& [label, x] : atoms) {
    ++j;
    m.Label(j) = plat::fixed(label, 6);
    for (int i = 1; i <= 3; ++i) m.Coordinates(i, j) = x(i);
  }
  m.Coordinate_Type = "C";
  m.Euler = plat::FMat<float, 3>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  return m;
}

std::array<int, 3> refs(const sf::Group_Molecule_Type& m, int j) {
  return {m.Connectivity(1, j), m.Connectivity(2, j), m.Connectivity(3, j)};
}

TEST(Group_Connectivity, Chain_Hydrogens_And_Bounds) {
  // Only 1-2, 2-3 and 3-4 lie within 0.6..3.0.
  auto chain = cartesian({{"C1", {{0, 0, 0}}}, {"C2", {{2, 0, 0}}}, {"C3", {{4, 1, 0}}},
                          {"C4", {{6, 2, 1}}}});
  sf::Connectivity(chain);
  EXPECT_FALSE(sf::Group_Molecule_Error_Flag);
  EXPECT_EQ(refs(chain, 1), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(refs(chain, 2), (std::array<int, 3>{1, 0, 0}));
  EXPECT_EQ(refs(chain, 3), (std::array<int, 3>{2, 1, 0}));
  EXPECT_EQ(refs(chain, 4), (std::array<int, 3>{3, 2, 1}));

  // Two "H" never bond; "H" and "H1" may.
  auto h = cartesian({{"C", {{0, 0, 0}}}, {"H", {{3, 0, 0}}}, {" H", {{3, 1, 0}}}});
  sf::Connectivity(h);
  EXPECT_EQ(refs(h, 3), (std::array<int, 3>{1, 2, 0}));
  auto h1 = cartesian({{"C", {{0, 0, 0}}}, {"H1", {{3, 0, 0}}}, {"H", {{3, 1, 0}}}});
  sf::Connectivity(h1);
  EXPECT_EQ(refs(h1, 3), (std::array<int, 3>{2, 1, 0}));

  // Distances equal to the bounds bond.
  auto edge = cartesian({{"C1", {{0, 0, 0}}}, {"C2", {{5, 0, 0}}}, {"C3", {{5, 1, 0}}},
                         {"C4", {{6, 1, 0}}}});
  sf::Connectivity(edge, 1.0f, 5.0f);
  EXPECT_EQ(refs(edge, 3), (std::array<int, 3>{2, 1, 0}));  // 1.0 to atom 2 (dmin)
  sf::Connectivity(edge, 0.5f, 1.0f);
  EXPECT_EQ(refs(edge, 4), (std::array<int, 3>{3, 2, 1}));
}

TEST(Group_Cartesian_To_Zmatrix, Round_Trip_Keeps_Every_Atom) {
  quarzel::cell::Cell_Type cell;
  quarzel::cell::Set_Cell_Metrics({{9, 10, 11}}, {{80, 95, 100}}, cell);
  // Molecules whose atom 1 is off the origin, in a turned record.
  auto m = cartesian({{"C1", {{0.3f, 0.2f, -0.1f}}}, {"C2", {{1.8f, 0.3f, 0.0f}}},
                      {"O3", {{-0.2f, 1.5f, 0.2f}}}, {"N4", {{2.4f, 1.3f, 0.5f}}},
                      {"H5", {{2.2f, -0.7f, -0.6f}}}});
  m.Euler = quarzel::geometry::Euler_Angles_To_Matrix(0.4f, 1.1f, -0.3f);
  m.Centre = {{0.1f, 0.2f, 0.3f}};
  auto fractional = [&](sf::Group_Molecule_Type r) {
    if (r.Coordinate_Type == "Z") sf::Group_Zmatrix_To_Cartesian(r);
    sf::Group_Cartesian_To_Fractional(r, cell);
    return r;
  };
  const auto before = fractional(m);
  sf::Cartesian_to_Zmatrix(m, cell);
  ASSERT_FALSE(sf::Group_Molecule_Error_Flag) << sf::Group_Molecule_Error_Message;
  EXPECT_TRUE(m.Connectivity_Known);
  EXPECT_EQ(m.Coordinate_Type, "Z");
  const auto after = fractional(m);
  for (int j = 1; j <= 5; ++j)
    for (int i = 1; i <= 3; ++i)
      EXPECT_NEAR(after.Coordinates(i, j), before.Coordinates(i, j), 2e-5f) << j << " " << i;
  // The new orientation belongs to the new Euler matrix.
  const auto e = quarzel::geometry::Euler_Angles_To_Matrix(m.Orientation(1), m.Orientation(2),
                                                           m.Orientation(3), "D");
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(e(i, k), m.Euler(i, k), 1e-5f);
}

TEST(Group_Cartesian_To_Zmatrix, Failures_Leave_The_Record) {
  quarzel::cell::Cell_Type cell;
  quarzel::cell::Set_Cell_Metrics({{10, 10, 10}}, {{90, 90, 90}}, cell);
  auto m = cartesian({{"C1", {{0, 0, 0}}}, {"C2", {{1.5f, 0, 0}}}, {"C3", {{2, 1.4f, 0}}},
                      {"C4", {{3, 1.5f, 1}}}, {"C5AB", {{4, 2, 1}}}});
  m.Connectivity_Known = true;
  for (int j = 4; j <= 5; ++j) {
    m.Connectivity(1, j) = j - 1;
    m.Connectivity(2, j) = j - 2;
    m.Connectivity(3, j) = j - 3;
  }
  m.Connectivity(2, 5) = 0;
  const auto copy = m;
  sf::Cartesian_to_Zmatrix(m, cell);
  EXPECT_TRUE(sf::Group_Molecule_Error_Flag);
  EXPECT_EQ(std::string(plat::trimmed(sf::Group_Molecule_Error_Message)),
            "Error in Cartesian_to_Zmatrix: the connectivity is wrong for atom: C5AB");
  EXPECT_EQ(m.Coordinate_Type, "C");
  for (int j = 1; j <= 5; ++j) EXPECT_EQ(pos(m, j), pos(copy, j));
  EXPECT_EQ(m.Centre, copy.Centre);

  // The next call starts with a clear error state.
  m.Connectivity(2, 5) = 3;
  sf::Cartesian_to_Zmatrix(m, cell);
  EXPECT_FALSE(sf::Group_Molecule_Error_Flag);

  // Collinear first atoms, and too few atoms, set the flag.
  auto line = cartesian({{"C1", {{0, 0, 0}}}, {"C2", {{1, 0, 0}}}, {"C3", {{2, 0, 0}}}});
  sf::Cartesian_to_Zmatrix(line, cell);
  EXPECT_TRUE(sf::Group_Molecule_Error_Flag);
  EXPECT_EQ(line.Coordinate_Type, "C");
  auto two = cartesian({{"C1", {{0, 0, 0}}}, {"C2", {{1, 0, 0}}}});
  sf::Cartesian_to_Zmatrix(two, cell);
  EXPECT_TRUE(sf::Group_Molecule_Error_Flag);
}

TEST(Group_Zmatrix_Internal_Coords, Torsion_Range_And_Inverse) {
  V3 out;
  // X opposite to P3 in the plane: torsion 180, never -180.
  sf::Group_Zmatrix_Internal_Coords(out, {{1, -1, 0}}, {{1, 0, 0}}, {{0, 0, 0}}, {{0, 1, 0}});
  EXPECT_NEAR(out(1), 1.0f, 1e-6f);
  EXPECT_NEAR(out(2), 90.0f, 1e-4f);
  EXPECT_EQ(out(3), 180.0f);
  // Collinear with P1 and P2: torsion 0.
  sf::Group_Zmatrix_Internal_Coords(out, {{2, 0, 0}}, {{1, 0, 0}}, {{0, 0, 0}}, {{0, 1, 0}});
  EXPECT_EQ(out(3), 0.0f);
  // Inverse of the atom position.
  const V3 p1{{0.1f, 0.2f, 0.3f}}, p2{{1.4f, 0.1f, 0.2f}}, p3{{1.9f, 1.2f, -0.4f}};
  for (float tau : {-150.0f, -60.0f, 0.0f, 45.0f, 170.0f}) {
    V3 x, back;
    sf::Group_Zmatrix_Atom_Position({{1.3f, 105.0f, tau}}, x, p1, p2, p3);
    sf::Group_Zmatrix_Internal_Coords(back, x, p1, p2, p3);
    EXPECT_NEAR(back(1), 1.3f, 1e-5f);
    EXPECT_NEAR(back(2), 105.0f, 1e-3f);
    EXPECT_NEAR(back(3), tau, 1e-3f);
  }
}

}  // namespace

}  // namespace group_molecules_test
