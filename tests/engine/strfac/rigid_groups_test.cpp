// Standard rigid-body groups: label rule, set-up of a phase with standard,
// satellite and molecule groups, its stops, and the squared structure
// factor of one reflection.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/state/messages.h"
#include "engine/state/scattering_store.h"
#include "engine/strfac/rigid_groups.h"
#include "rigid_fixture.h"
#include "support/message_capture.h"

// The names of this file, apart from those of the tests compiled with it.
namespace rigid_groups_test {

namespace {

namespace st = engine::state;
namespace sf = engine::strfac;
using rigid_fixture::set_atom;

constexpr float PI = 3.14159265f;

TEST(Split_Group_Label, Prefix_And_Number) {
  struct Case {
    const char* label;
    const char* prefix;
    int number;
    bool ok;
  } cases[] = {{"OW", "OW", 0, true},    {"C12", "C ", 12, true}, {"RB1", "RB", 1, true},
               {"ABC4", "AB", 4, true},  {"O", "O ", 0, true},    {"C1a", "C ", 0, false},
               {"H07", "H ", 7, true},   {"      ", "  ", 0, true}};
  for (const Case& c : cases) {
    std::string prefix;
    int number = -5;
    bool ok = true;
    sf::Split_Group_Label(c.label, prefix, number, &ok);
    EXPECT_EQ(prefix, c.prefix) << c.label;
    EXPECT_EQ(number, c.number) << c.label;
    EXPECT_EQ(ok, c.ok) << c.label;
  }
}

class Rigid_Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::clear_captured();
    rigid_fixture::start_job(1);
    rigid_fixture::set_cell(1, 10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f);
  }
  void TearDown() override { rigid_fixture::end_job(); }

  // Runs the set-up and tells whether it stopped.
  static bool stops(int n, int offset = 0) {
    try {
      sf::Setup_Rigid_Groups(1, n, offset);
    } catch (const test_support::Program_End&) {
      return true;
    }
    return false;
  }
  static float x(int s, int iat) { return st::xl(s, iat); }
};

TEST_F(Rigid_Setup, Standard_Group_Places_Members) {
  // Group atom at the origin (r = 0), P6 = 0 becomes kind 1; a member at
  // r = 1.5 along local x, turned by phi = 90 degrees onto y.
  set_atom(1, "OW", 0, {{1, 0.5f}});
  set_atom(2, "RB1", 0, {{6, 0.0f}, {7, 0.0f}, {8, PI / 2}, {12, 0.2f}, {13, 0.3f}, {14, 0.4f}});
  set_atom(3, "RB2", 0, {{9, 1.5f}, {10, PI / 2}, {11, 0.0f}});
  set_atom(4, "RB3", 1, {{9, 0.0f}, {10, 0.0f}, {11, 2.0f}});  // Cartesian, on local z
  ASSERT_FALSE(stops(4));
  EXPECT_EQ(sf::Groups_After(1), 1);
  EXPECT_EQ(sf::Rigid_Groups(1).Kind, 1);
  EXPECT_EQ(x(6, 2), 1.0f);
  EXPECT_EQ(x(1, 1), 0.5f);  // free atom untouched
  EXPECT_FLOAT_EQ(x(1, 2), 0.2f);
  EXPECT_FLOAT_EQ(x(2, 2), 0.3f);
  EXPECT_FLOAT_EQ(x(3, 2), 0.4f);
  EXPECT_NEAR(x(1, 3), 0.2f, 1e-6f);
  EXPECT_NEAR(x(2, 3), 0.45f, 1e-6f);
  EXPECT_NEAR(x(3, 3), 0.4f, 1e-6f);
  EXPECT_NEAR(x(3, 4), 0.6f, 1e-6f);
  EXPECT_NEAR(sf::Atom_Spherical(1, 4), 2.0f, 1e-6f);
}

TEST_F(Rigid_Setup, P6_Sign_And_Satellites) {
  st::Cry = 2;  // global search: P6 loses its sign
  set_atom(1, "RB1", 0, {{6, -1.0f}, {7, 0.3f}, {8, 0.7f}, {12, 0.1f}, {13, 0.1f}, {14, 0.1f}});
  set_atom(2, "RB2", 0, {{9, 1.0f}});
  // Satellite of group 1 about atom 2, no direction atom: orientation of
  // group 1 into slots 7 and 8.
  set_atom(3, "SA1", 0, {{6, 2.01f}, {16, 2.0f}});
  set_atom(4, "SA2", 0, {{9, 0.0f}});
  // Satellite with direction atom 1: theta, phi of pivot - direction.
  set_atom(5, "SB1", 0, {{6, 2.01f}, {16, 2.01f}});
  ASSERT_FALSE(stops(5));
  EXPECT_EQ(x(6, 1), 1.0f);
  EXPECT_EQ(sf::Rigid_Groups(1).Kind, 1);
  EXPECT_EQ(sf::Rigid_Groups(2).Kind, 2);
  EXPECT_EQ(sf::Rigid_Groups(2).Reference, 1);
  EXPECT_EQ(sf::Rigid_Groups(2).Pivot_Atom, 2);
  EXPECT_EQ(sf::Rigid_Groups(2).Direction_Atom, 0);
  EXPECT_FLOAT_EQ(x(7, 3), 0.3f);
  EXPECT_FLOAT_EQ(x(8, 3), 0.7f);
  // Pivot copied into slots 12-14; a member with r = 0 sits on it.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_FLOAT_EQ(x(11 + i, 3), x(i, 2));
    EXPECT_FLOAT_EQ(x(i, 4), x(i, 2));
  }
  EXPECT_EQ(sf::Rigid_Groups(3).Direction_Atom, 1);
  {
    // d = pivot - direction in a cubic cell of 10 A.
    const float dx = (x(1, 2) - x(1, 1)) * 10, dy = (x(2, 2) - x(2, 1)) * 10,
                dz = (x(3, 2) - x(3, 1)) * 10;
    const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
    EXPECT_NEAR(x(7, 5), std::acos(dz / r), 1e-5f);
    EXPECT_NEAR(x(8, 5), std::atan2(dy, dx), 1e-5f);
  }
}

TEST_F(Rigid_Setup, Molecule_Groups_Are_Listed_And_Counted) {
  set_atom(1, "M1", 0, {{6, 4.0f}});
  set_atom(2, "M2", 3, {});
  set_atom(3, "M3", 3, {});
  set_atom(4, "O", 0, {});
  set_atom(5, "N1", 0, {{6, -4.0f}});
  set_atom(6, "N2", 3, {});
  ASSERT_FALSE(stops(6));
  EXPECT_EQ(sf::Molecule_Group_Count(1), 2);
  EXPECT_EQ(sf::Molecule_First_Atom(1), 1);
  EXPECT_EQ(sf::Molecule_Atom_Count(1), 3);
  EXPECT_EQ(sf::Molecule_First_Atom(2), 5);
  EXPECT_EQ(sf::Molecule_Atom_Count(2), 2);
}

TEST_F(Rigid_Setup, Label_Errors_Stop) {
  // A member of another prefix, a member before any group, a tail that is
  // not a number.
  set_atom(1, "RB1", 0, {});
  set_atom(2, "C2", 0, {});
  EXPECT_TRUE(stops(2));
  ASSERT_FALSE(test_support::captured().lines.empty());
  EXPECT_EQ(test_support::captured().lines.back(),
            " =>PB : Atoms in a group must have the same label i.e \"RB\"");
  EXPECT_EQ(test_support::captured().stops.back(), "  Atoms in a group must have the same label");

  test_support::clear_captured();
  set_atom(1, "RB2", 0, {});
  EXPECT_TRUE(stops(1));
  EXPECT_EQ(test_support::captured().stops.back(), "  Atoms in a group must have the same label");

  test_support::clear_captured();
  set_atom(1, "RB1x", 0, {});
  EXPECT_TRUE(stops(1));
  EXPECT_EQ(test_support::captured().stops.back(), "  Atoms in a group must have the same label");
}

TEST_F(Rigid_Setup, Member_Of_Earlier_Phase_Group_Stops) {
  rigid_fixture::set_cell(2, 10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f);
  set_atom(1, "RB1", 0, {});
  ASSERT_FALSE(stops(1));
  set_atom(2, "RB2", 0, {});
  try {
    sf::Setup_Rigid_Groups(2, 1, 1);
    FAIL() << "no stop";
  } catch (const test_support::Program_End&) {
  }
}

// Three phases: rigid groups (phase 1: a standard group and a molecule),
// plain atoms whose labels end in 1 (phase 2), rigid groups (phase 3: a
// molecule and a standard group). Whatever order the phases are set up in
// (the order of their first reflections), each phase's groups follow those
// of the phases before it and keep their own prefix and origin.
TEST_F(Rigid_Setup, Group_Numbers_Do_Not_Depend_On_The_Order_Of_Set_Up) {
  st::Nph = 3;
  for (int i = 1; i <= 3; ++i) rigid_fixture::set_cell(i, 10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f);
  st::Jbt(1) = 4;
  st::Jbt(2) = 0;
  st::Jbt(3) = -4;
  st::Nat(1) = 4;
  st::Nat(2) = 2;
  st::Nat(3) = 5;
  struct Group {
    const char* prefix;
    int first_atom;
    float origin_x;
  };
  // Global group numbers 1 .. 4; molecules 1 (phase 1) and 2 (phase 3).
  const Group groups[] = {{"RB", 1, 0.1f}, {"MA", 3, 0.2f}, {"MB", 7, 0.3f}, {"SB", 9, 0.4f}};
  auto atoms = [&] {
    set_atom(1, "RB1", 0, {{6, 1.0f}, {12, 0.1f}});
    set_atom(2, "RB2", 0, {{9, 1.0f}, {10, PI / 2}});
    set_atom(3, "MA1", 0, {{6, 4.0f}, {12, 0.2f}});
    set_atom(4, "MA2", 3, {});
    set_atom(5, "O1", 0, {{1, 0.5f}});
    set_atom(6, "C1", 0, {{1, 0.6f}});
    set_atom(7, "MB1", 0, {{6, -4.0f}, {12, 0.3f}});
    set_atom(8, "MB2", 3, {});
    set_atom(9, "SB1", 0, {{6, 1.0f}, {12, 0.4f}});
    set_atom(10, "SB2", 0, {{9, 2.0f}, {10, PI / 2}});
    set_atom(11, "SB3", 0, {{9, 1.0f}, {10, PI / 2}, {11, PI / 2}});
  };
  const int orders[][2] = {{1, 3}, {3, 1}};
  const int offsets[] = {0, 0, 6};
  const int counts[] = {0, 4, 2, 5};
  for (const auto& order : orders) {
    SCOPED_TRACE(order[0]);
    atoms();
    for (int i = 1; i <= 3; ++i) sf::Molecule_Group_Count(i) = 0;
    for (int iph : order) sf::Setup_Rigid_Groups(iph, counts[iph], offsets[iph - 1]);
    EXPECT_EQ(sf::Groups_Before(1), 0);
    EXPECT_EQ(sf::Groups_After(1), 2);
    EXPECT_EQ(sf::Groups_Before(3), 2);
    EXPECT_EQ(sf::Groups_After(3), 4);
    for (int g = 1; g <= 4; ++g) {
      EXPECT_EQ(sf::Rigid_Groups(g).Prefix, groups[g - 1].prefix) << g;
      EXPECT_FLOAT_EQ(x(12, groups[g - 1].first_atom), groups[g - 1].origin_x) << g;
    }
    EXPECT_EQ(sf::Molecule_First_Atom(1), 3);
    EXPECT_EQ(sf::Molecule_Atom_Count(1), 2);
    EXPECT_EQ(sf::Molecule_First_Atom(2), 7);
    EXPECT_EQ(sf::Molecule_Atom_Count(2), 2);
    // Members placed from their own group's origin: 0.4 + 2 A / 10 A and
    // 0.1 + 1 A / 10 A along x.
    EXPECT_NEAR(x(1, 10), 0.6f, 1e-6f);
    EXPECT_NEAR(x(1, 2), 0.2f, 1e-6f);
  }
}

TEST_F(Rigid_Setup, Satellite_Errors_Stop) {
  struct Case {
    float p6, p16;
    const char* stop;
  } cases[] = {
      {2.01f, 7.0f, " Satellite group without ref. group"},   // pivot outside the phase
      {2.01f, 2.09f, " Satellite group without ref. group"},  // direction outside the phase
      {2.00f, 1.0f, " Satellite group without ref. group"},   // reference group 0
      {2.02f, 3.0f, "Put Main Group before its satellites"},  // reference is itself
  };
  for (const Case& c : cases) {
    test_support::clear_captured();
    set_atom(1, "RB1", 0, {{6, 1.0f}});
    set_atom(2, "RB2", 0, {{9, 1.0f}, {10, PI / 2}});
    set_atom(3, "SA1", 0, {{6, c.p6}, {16, c.p16}});
    EXPECT_TRUE(stops(3)) << c.p16;
    ASSERT_FALSE(test_support::captured().stops.empty());
    EXPECT_EQ(test_support::captured().stops.back(), c.stop) << c.p6 << " " << c.p16;
    if (std::string(c.stop)[1] == 'S') {
      const auto& lines = test_support::captured().lines;
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines[lines.size() - 2], " => The satellite group No 2 has not a reference group");
    }
  }
}

TEST_F(Rigid_Setup, Too_Many_Groups_Stop) {
  for (int i = 1; i <= 91; ++i) set_atom(i, "R" + std::string(1, static_cast<char>('A' + i % 26)) + "1", 0, {});
  EXPECT_TRUE(stops(91));
  EXPECT_EQ(test_support::captured().stops.back(), "  Number of groups greater than maximum:  90");
}

TEST_F(Rigid_Setup, New_Job_Forgets_Set_Up) {
  set_atom(1, "RB1", 0, {});
  st::ICYCLE = 3;
  float f2 = 0.0f;
  st::Lattice_Factor(1) = 1.0f;
  sf::RBG_Structure_Factor(1, 1, 1, 0, 1, 0, 1, {{1, 0, 0}}, 0.01f, f2);
  EXPECT_TRUE(sf::Groups_Set_Up(1));
  EXPECT_EQ(sf::Setup_Cycle, 3);
  st::Reset_Global_State();
  EXPECT_FALSE(sf::Groups_Set_Up(1));
  EXPECT_EQ(sf::Setup_Cycle, sf::NO_SETUP_CYCLE);
}

// ---- Structure factor ---------------------------------------------------------------------

class Rigid_Structure_Factor : public Rigid_Setup {
 protected:
  void SetUp() override {
    Rigid_Setup::SetUp();
    rigid_fixture::set_operator(1, 1, plat::FMat<int, 3>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}),
                                {});
    st::Lattice_Factor(1) = 2.0f;
    // Species 1: f = 2 (constant), f' = 0.5, f'' = 0.25, Z = 6.
    for (int i = 1; i <= 11; ++i) st::SCAT_VALUES(i, 1, 1) = 0.0f;
    st::SCAT_VALUES(9, 1, 1) = 2.0f;
    st::SCAT_VALUES(11, 1, 1) = 6.0f;
    st::SCAT_FP(1, 1) = 0.5f;
    st::SCAT_FPP(1, 1) = 0.25f;
    set_atom(1, "Fe", 0, {{1, 0.1f}, {2, 0.2f}, {3, 0.3f}, {4, 0.0f}, {5, 1.0f}});
    st::ATOM_SPECIES(1, 1, 1) = 1;
  }
  float f2(int centric, float s2 = 0.01f) {
    float v = -1.0f;
    sf::RBG_Structure_Factor(1, 1, 1, 1, 1, 0, centric, {{1, 0, 0}}, s2, v);
    return v;
  }
};

TEST_F(Rigid_Structure_Factor, Centric_And_Acentric_Sums) {
  const float c = std::cos(0.2f * PI), s = std::sin(0.2f * PI);
  const float f = 2.5f, fpp = 0.25f, sfac = 2.0f;
  // Centric factor 2: no B part; BSFA = S2 SF.
  float v = f2(2);
  EXPECT_NEAR(st::ASFA(1, 1), f * c * sfac, 1e-5f);
  EXPECT_NEAR(st::BSFA(1, 1), fpp * c * sfac, 1e-5f);
  EXPECT_NEAR(v, sfac * sfac * (f * f + fpp * fpp) * c * c, 1e-4f);
  // Acentric: mean of |F(h)|^2 and |F(-h)|^2 = SF^2 (f^2 + f''^2).
  v = f2(1);
  EXPECT_NEAR(st::ASFA(1, 1), (f * c - fpp * s) * sfac, 1e-5f);
  EXPECT_NEAR(st::BSFA(1, 1), (fpp * c + f * s) * sfac, 1e-5f);
  EXPECT_NEAR(v, sfac * sfac * (f * f + fpp * fpp), 1e-4f);
  // Irf 4 with ipow 0: |F(h)|^2 itself.
  st::Irf(1, 1) = 4;
  st::ipow = 0;
  v = f2(1);
  const float re = (f * c - fpp * s) * sfac, im = (fpp * c + f * s) * sfac;
  EXPECT_NEAR(v, re * re + im * im, 1e-4f);
}

TEST_F(Rigid_Structure_Factor, Stored_Parts_Are_Added_With_Irf_3) {
  st::Irf(1, 1) = 3;
  st::ASFA(1, 1) = 4.0f;
  st::BSFA(1, 1) = 0.0f;
  st::SCAT_FPP(1, 1) = 0.0f;
  const float c = std::cos(0.2f * PI);
  const float v = f2(2);
  EXPECT_EQ(st::ASFA(1, 1), 4.0f);
  const float s1 = 2.5f * c + 4.0f / 2.0f;
  EXPECT_NEAR(v, 4.0f * s1 * s1, 1e-4f);
}

TEST_F(Rigid_Structure_Factor, Species_Electron_Table_And_No_Atoms) {
  const float c = std::cos(0.2f * PI);
  // Electrons: f = 0.023934 (Z - f) / s2.
  st::Jtyp(1, 1) = 4;
  float v = f2(2, 0.04f);
  EXPECT_NEAR(st::ASFA(1, 1), 0.023934f * (6.0f - 2.5f) / 0.04f * c * 2.0f, 1e-5f);
  st::Jtyp(1, 1) = 0;
  // Tabulated: R* = 2000 sqrt(s2) = 200 lies halfway in the table.
  st::Nsc(1) = -1;
  st::SCAT_NPTS(1, 1) = 2;
  st::SCAT_S(1, 1, 1) = 100.0f;
  st::SCAT_S(2, 1, 1) = 300.0f;
  st::SCAT_VALUES(1, 1, 1) = 1.0f;
  st::SCAT_VALUES(2, 1, 1) = 3.0f;
  v = f2(2, 0.01f);
  EXPECT_NEAR(st::ASFA(1, 1), (2.0f + 0.5f) * c * 2.0f, 1e-5f);
  st::Nsc(1) = 0;
  // A species below 1: f = 1, f'' = 0.
  st::ATOM_SPECIES(1, 1, 1) = -2;
  v = f2(2);
  EXPECT_NEAR(st::ASFA(1, 1), c * 2.0f, 1e-5f);
  EXPECT_EQ(st::BSFA(1, 1), 0.0f);
  // No atoms.
  sf::RBG_Structure_Factor(1, 1, 1, 1, 0, 0, 1, {{1, 0, 0}}, 0.01f, v);
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(st::ASFA(1, 1), 0.0f);
  EXPECT_EQ(st::BSFA(1, 1), 0.0f);
}

}  // namespace

}  // namespace rigid_groups_test
