// The magnetic space-group report and the operator lines of the rotation
// tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/magnetic/magnetic_group.h"
#include "quarzel/symmetry/symmetry_magnetic_report.h"
#include "quarzel/symmetry/symmetry_state.h"
#include "unit_file_fixture.h"

// The names of this file, apart from those of the tests compiled with it.
namespace symmetry_magnetic_report_test {

namespace qs = quarzel::symmetry;
namespace qm = quarzel::magnetic;
using M3 = plat::FMat<int, 3>;
using V3 = plat::FVec<float, 3>;

namespace {

// Checks the text that the magnetic space-group report and the phase-operator writer send to a
// unit. A hand-filled monoclinic group goes through the fixture's report(), which returns the
// written lines as a vector, and the tests compare them by index or by their distance from a line
// found first. The second test goes on editing one group, so its later reports depend on the
// earlier edits. The last test works on matrices instead, and there the global Hexagonal_Flag
// decides which rotations can be found.
std::string padded(const std::string& s, std::size_t n) { return plat::fixed(s, n); }

// P 2'/m' by hand: 1, 2' along y, -1, m' perpendicular to y; reduced set
// of two operators.
qm::Magnetic_Space_Group_Type p2m() {
  qm::Magnetic_Space_Group_Type g;
  plat::assign(g.BNS_Number, "10.46");
  plat::assign(g.BNS_Symbol, "P2'/m'");
  g.Magnetic_Type = 3;
  g.Parent_Number = 10;
  plat::assign(g.Parent_Symbol, "P 1 2/m 1");
  plat::assign(g.Crystal_System, "Monoclinic");
  plat::assign(g.Lattice_Type, "P");
  plat::assign(g.Lattice_Symbol, "mP");
  // The count includes the zero vector in column 1, so a primitive group has 1 here and the report
  // prints 0 centring vectors.
  g.N_Centring = 1;
  g.Centring_Vectors.resize(3, 1);
  g.Centred = 2;
  plat::assign(g.Centrosymmetry, "Centrosymmetric");
  // Operators 1 and 2 form the reduced set. Operators 3 and 4 are these two times the inversion,
  // which gives the multiplicity of 4.
  g.N_Reduced_Ops = 2;
  g.Multiplicity = 4;
  g.N_Generators = 1;
  g.Ops.resize(4);
  g.Mag_Ops.resize(4);
  g.Op_Symbols.resize(4);
  g.Mag_Op_Symbols.resize(4);
  const M3 r[4] = {M3::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), M3::from_rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}),
                   M3::from_rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}), M3::from_rows({{1, 0, 0}, {0, -1, 0}, {0, 0, 1}})};
  const char* texts[4] = {"x,y,z", "-x,y,-z", "-x,-y,-z", "x,-y,z"};
  const int det[4] = {1, 1, -1, -1};
  const float phase[4] = {1, -1, 1, -1};
  for (int k = 1; k <= 4; ++k) {
    g.Ops(k).Rot = r[k - 1];
    g.Op_Symbols(k) = padded(texts[k - 1], 40);
    g.Mag_Ops(k).Phase = phase[k - 1];
    // The moment matrix is phase * det(R) * R, because a moment is an axial vector. For operator 4
    // the factors are -1 and -1, so R = diag(1,-1,1) stays as it is and is printed as mx,-my,mz;
    // for operator 3 they are 1 and -1, which turns -1 into the identity.
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        g.Mag_Ops(k).Rot(i, j) = static_cast<int>(phase[k - 1]) * det[k - 1] * r[k - 1](i, j);
  }
  return g;
}

class MagneticReport : public symtest::Unit_File_Test {
 protected:
  // An empty full leaves the choice of list to the writer. The lambda receives the unit number
  // whose lines are collected.
  std::vector<std::string> report(const qm::Magnetic_Space_Group_Type& g, std::optional<bool> full) {
    return lines_written([&](int u) { qs::Write_Magnetic_SpaceGroup_Info(g, u, full); });
  }
};

}  // namespace

TEST_F(MagneticReport, HeaderAndOperators) {
  const auto l = report(p2m(), true);
  ASSERT_GT(l.size(), 30u);
  EXPECT_EQ(l[2], "        Information on Magnetic Space Group: ");
  EXPECT_EQ(l[3], "        ------------------------------------ ");
  EXPECT_EQ(l[5], " =>              Shubnikov Number:    0");
  EXPECT_EQ(l[6], " =>                    BNS Number: 10.46");
  EXPECT_EQ(l[8], " =>                    BNS Symbol: P2'/m'");
  EXPECT_EQ(l[10], " =>        Type of Magnetic group:   3");
  EXPECT_EQ(l[11], " =>           Parent group number:  10");
  EXPECT_EQ(l[12], " =>           Parent group Symbol: P 1 2/m 1");
  EXPECT_EQ(l[18], " =>                Crystal system: Monoclinic  ");
  EXPECT_EQ(l[19], " =>                  Lattice type: P  ");
  EXPECT_EQ(l[20], " =>           Lattice type Symbol: mP  ");
  EXPECT_EQ(l[21], " =>    Number of centring vectors:   0");
  EXPECT_EQ(l[22], " =>   Number of anti-translations:   0");
  EXPECT_EQ(l[23], " => Number of reduced set of S.O.:   2");
  EXPECT_EQ(l[24], " =>         General Multiplicitiy:   4");
  EXPECT_EQ(l[25], " =>                       Centred:   2");
  // The symbol is written at its full width of 80, so the trailing blanks are part of the expected
  // line.
  EXPECT_EQ(l[26], " =>                Centrosymmetry: " + padded("Centrosymmetric", 80));
  EXPECT_EQ(l[27], " =>        Generators (exc. -1&L):   1");
  EXPECT_EQ(l[28], "");
  EXPECT_EQ(l[29], " => List of all Symmetry Operators and Symmetry Symbols");
  EXPECT_EQ(l[30], "");
  ASSERT_EQ(l.size(), 35u);
  // The operator text is filled up to 59 characters, which makes "Symbol:" start in column 60
  // whatever the length of the text.
  EXPECT_EQ(l[31], padded(" => SYMM(  1): x,y,z mx,my,mz +1", 59) + "Symbol: 1");
  EXPECT_EQ(l[32], padded(" => SYMM(  2): -x,y,-z mx,-my,mz -1", 59) + "Symbol: 2' 0,y,0");
  EXPECT_EQ(l[33], padded(" => SYMM(  3): -x,-y,-z mx,my,mz +1", 59) + "Symbol: -1 0,0,0");
  EXPECT_EQ(l[34], padded(" => SYMM(  4): x,-y,z mx,-my,mz -1", 59) + "Symbol: m' x,0,z");
}

TEST_F(MagneticReport, ReducedSetVectorsCentreAndGreyGroups) {
  auto g = p2m();
  // Without full: the reduced set and its heading.
  auto l = report(g, std::nullopt);
  EXPECT_GE(find_line(l, " => Reduced set (no centring) of Symmetry Operators and Symmetry Symbols"), 0);
  // The list ends at operator 2 although the group holds four, since only N_Reduced_Ops of them
  // are listed.
  EXPECT_EQ(l.back().substr(0, 15), " => SYMM(  2): ");
  EXPECT_EQ(find_line(l, " =>  This is a Paramagnetic Space Group: the number of cosets should be doubled with TimeReversal = +1"), -1);
  EXPECT_EQ(find_line(l, " => Anti-Centring vectors:  1"), -1);

  // A C-centred grey group with one anti-translation and its centre off the
  // origin.
  g.Magnetic_Type = 2;
  // Column 1 stays the zero vector, so the real centring vector goes into column 2 and the report
  // numbers it 1.
  g.N_Centring = 2;
  g.Centring_Vectors.resize(3, 2);
  g.Centring_Vectors(1, 2) = 0.5f;
  g.Centring_Vectors(2, 2) = 0.5f;
  // Unlike the centring vectors, the anti-translations have no leading zero vector: a count of 1
  // is printed as 1 and the vector sits in column 1.
  g.N_Anti_Centring = 1;
  g.Anti_Centring_Vectors.resize(3, 1);
  g.Anti_Centring_Vectors(3, 1) = 0.5f;
  // With this value the report gains a "Centre at" line, which the value 2 of p2m() does not
  // produce.
  g.Centred = 1;
  g.Centre = V3{{0.25f, 0.0f, 0.0f}};
  l = report(g, false);
  // The position of this note serves as the origin for the checks that follow, so they do not
  // depend on the number of header lines.
  const int note = find_line(l, " =>  This is a Paramagnetic Space Group: the number of cosets should be doubled with TimeReversal = +1");
  ASSERT_GT(note, 1);
  EXPECT_EQ(l[note - 1], "");
  EXPECT_EQ(l[note - 2], " =>        Generators (exc. -1&L):   1");
  EXPECT_EQ(l[note - 4], " =>                     Centre at: (1/4,0,0)");
  EXPECT_EQ(l[note + 1], " => Centring vectors:  1");
  EXPECT_EQ(l[note + 2], padded(" => Latt( 1): (1/2,1/2,0)", 100));
  EXPECT_EQ(l[note + 3], "");
  EXPECT_EQ(l[note + 4], " => Anti-Centring vectors:  1");
  EXPECT_EQ(l[note + 5], padded(" => aLatt( 1): (0,0,1/2)", 100));

  // Three centring vectors: two lines, the second with one vector.
  g.N_Centring = 4;
  g.Centring_Vectors.resize(3, 4);
  // Columns 2, 3 and 4 get x = 1/4, 1/2 and 3/4. The expected lines have y = 0 throughout, so the
  // 1/2 set earlier in column 2 must not survive the resize.
  for (int k = 2; k <= 4; ++k) g.Centring_Vectors(1, k) = 0.25f * static_cast<float>(k - 1);
  l = report(g, false);
  const int c = find_line(l, " => Centring vectors:  3");
  ASSERT_GE(c, 0);
  // Two vectors share a line, each in a field of 50 characters; an odd last one is padded to the
  // full 100.
  EXPECT_EQ(l[c + 1], padded(" => Latt( 1): (1/4,0,0)", 50) + padded(" => Latt( 2): (1/2,0,0)", 50));
  EXPECT_EQ(l[c + 2], padded(" => Latt( 3): (3/4,0,0)", 100));
}

TEST_F(MagneticReport, PhaseOperatorLines) {
  // The flag is global, so its value is kept here and put back in the last statement of the test.
  const bool hex = qs::Hexagonal_Flag;
  qs::Hexagonal_Flag = false;
  const M3 id = M3::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  const auto l = lines_written([&](int u) { qs::Write_Magnetic_Phase_Ops(u, 3, id, V3{{0.5f, 0.0f, -0.25f}}, 0.125f, true); });
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].substr(0, 8), "   3 :: ");
  // The operator appears twice, as a triplet and in braces with the translation after the bar. The
  // -1/4 keeps its sign and is not brought to 3/4.
  EXPECT_NE(l[0].find(" :: x+1/2,y,z-1/4 :: { x, y, z| 1/2  0 -1/4}"), std::string::npos) << l[0];
  EXPECT_EQ(l[1].substr(0, 12), "      ( 3): ");
  EXPECT_EQ(l[1].substr(l[1].size() - 20), " MPhas:       0.1250");
  // A rotation of the hexagonal axes is not in the cubic table.
  const M3 r3 = M3::from_rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}});
  const auto none = lines_written([&](int u) { qs::Write_Magnetic_Phase_Ops(u, 1, r3, V3{}, 0.0f, true); });
  // A rotation that is not found sets the error flag and leaves the unit without even a partial
  // line.
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(qs::Error_Flag);
  qs::Hexagonal_Flag = hex;
}

}  // namespace symmetry_magnetic_report_test
