// The symmetry of a phase read through its header: the operator tables of a
// phase given by its space group (with the time-reversal line of a magnetic
// phase), the operator blocks of every symmetry input mode, and the
// magnetic-group block of a magnetic-group phase.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "engine/state/phase_symmetry.h"
#include "pcr_fixture.h"
#include "quarzel/magnetic/magnetic_bns.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_classes.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_operators.h"
#include "quarzel/symmetry/symmetry_state.h"
#include "support/message_capture.h"

namespace {

using namespace pcr_test;
namespace sy = quarzel::symmetry;
using Mat = plat::FMat<int, 3>;

class Pcr_Symmetry : public Pcr_File {
 protected:
  void SetUp() override {
    Pcr_File::SetUp();
    small_job();
    st::Nph = 3;
    st::N_Patterns = 1;
    st::Single_Pattern_Form = true;
    st::Cry = 0;
    st::Job(1) = 0;
    st::Npr(1) = 5;
    st::Integrated_Pattern(1) = false;
  }
  // Reads a phase whose phase line has the given Jbt and Isy, its
  // space-group line and the block after it.
  int phase(int jbt, int isy, const std::string& symbol_line, const std::string& block,
            int iph = 1) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "   0   0   0 0.0 0.0 1.0 %4d   0 %4d   0   0  0.0   0   0   0\n", jbt, isy);
    int nat = 0;
    return read_block("phase.pcr", "Phase\n" + std::string(line) + symbol_line + "\n" + block,
                      [&] { engine::pcr::Read_PCR_Phase_Header(iph, nat); });
  }
};

Mat rows(std::initializer_list<std::initializer_list<int>> r) { return Mat::from_rows(r); }
Mat diag(int a, int b, int c) { return rows({{a, 0, 0}, {0, b, 0}, {0, 0, c}}); }
const Mat IDENTITY = diag(1, 1, 1);

// The matrix that a signed rotation-table index stands for.
Mat matrix_of(int index) {
  Mat m = sy::Rotation_Table.matrix(std::abs(index));
  if (index < 0)
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) m(i, j) = -m(i, j);
  return m;
}

Mat kept_rotation(int iph, int m) { return matrix_of(st::Sym_Rot_Index(iph, m)); }

// ---- Space group given by its symbol
// -------------------------------------------------------------

TEST_F(Pcr_Symmetry, OperatorTablesFromTheSpaceGroup) {
  struct Case {
    std::string symbol;
    int nsym, cen, laue, lattice_factor;
    bool hexagonal;
  };
  // Proper rotations of the point groups by hand: 432 has all 24 cubic
  // rotations, 622 the 12 hexagonal ones, 2/m the identity and one
  // two-fold axis.  Factors: centrings times 2 for a centre at the origin.
  const Case cases[] = {
      {"F m -3 m", 24, 2, 14, 8, false},
      {"P 63/m m c", 12, 2, 12, 2, true},
      {"P 21/c", 2, 2, 2, 2, false},
      {"I 4 m m", 8, 1, 5, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    ASSERT_EQ(phase(0, 0, c.symbol, ""), 0) << testing::PrintToString(errors());
    EXPECT_EQ(st::Nsym(1), c.nsym);
    EXPECT_EQ(st::Phase_Nops(1), c.nsym);
    EXPECT_EQ(st::Cen(1), c.cen);
    EXPECT_EQ(st::Phase_Laue_Class(1), c.laue);
    EXPECT_EQ(st::Lattice_Factor(1), static_cast<float>(c.lattice_factor));
    EXPECT_EQ(sy::Hexagonal_Flag, c.hexagonal);
    EXPECT_EQ(st::N_Magnetic_Group_Lines(1), 0);
    std::set<int> seen;
    for (int m = 1; m <= c.nsym; ++m) {
      const int k = st::Sym_Rot_Index(1, m);
      // A centric group is kept with proper rotations only.
      if (c.cen == 2) {
        EXPECT_GT(k, 0) << m;
      }
      if (c.hexagonal) {
        EXPECT_GE(std::abs(k), 25) << m;
      }
      seen.insert(k);
    }
    EXPECT_EQ(static_cast<int>(seen.size()), c.nsym);
  }
  // Every cubic rotation once for F m -3 m.
  ASSERT_EQ(phase(0, 0, "F m -3 m", ""), 0);
  std::set<int> cubic;
  for (int m = 1; m <= 24; ++m) cubic.insert(st::Sym_Rot_Index(1, m));
  EXPECT_EQ(*cubic.begin(), 1);
  EXPECT_EQ(*cubic.rbegin(), 24);
  // The screw axis of P 21/c keeps its translation.
  ASSERT_EQ(phase(0, 0, "P 21/c", ""), 0);
  EXPECT_EQ(kept_rotation(1, 2), diag(-1, 1, -1));
  EXPECT_FLOAT_EQ(st::Sym_Translation(1, 2, 2), 0.5f);
  EXPECT_FLOAT_EQ(st::Sym_Translation(1, 2, 3), 0.5f);
  EXPECT_EQ(sy::Lattice_Centring_State.Centring_Count, 1);
  ASSERT_EQ(phase(0, 0, "hall -F 4 2 3", ""), 0);
  EXPECT_EQ(sy::Lattice_Centring_State.Centring_Count, 4);
  EXPECT_EQ(st::Lattice_Factor(1), 8.0f);
}

TEST_F(Pcr_Symmetry, TimeReversalLine) {
  const std::string symbol = "P 21/c              Mag";
  // P 21/c: x,y,z and -x,y+1/2,-z+1/2, then the centre of symmetry.
  ASSERT_EQ(phase(10, 0, symbol, "! Time Reversal Operations on Crystal Space Group\n 1 -1 -1\n"),
            0)
      << testing::PrintToString(errors());
  EXPECT_EQ(st::Magnetic_Below_Flag(1), 1);
  EXPECT_EQ(st::MagMat(1), 1);
  EXPECT_EQ(st::Time_Reversal(1, 1), 1);
  EXPECT_EQ(st::Time_Reversal(1, 2), -1);
  EXPECT_EQ(st::Time_Reversal(1, 3), -1);
  // t det(R) R: the identity; minus the two-fold axis along b.
  EXPECT_EQ(matrix_of(st::Mag_Rot_Index(1, 1, 1)), IDENTITY);
  EXPECT_EQ(matrix_of(st::Mag_Rot_Index(1, 1, 2)), diag(1, -1, 1));
  // The centre with -1: the inversion partners take the opposite matrices.
  EXPECT_EQ(matrix_of(st::Mag_Rot_Index(1, 1, 3)), diag(-1, -1, -1));
  EXPECT_EQ(matrix_of(st::Mag_Rot_Index(1, 1, 4)), diag(-1, 1, -1));
  EXPECT_EQ(qs::Format_Line_Count, 5);

  // An acentric group has one value per operator; 0 is not a time inversion.
  EXPECT_EQ(phase(-15, 0, "P 21                Mag", " 1 0\n"), 100);
  EXPECT_EQ(errors(),
            std::vector<std::string>{" Error Reading time reversal symbols! ...please "
                                     "provide +1 or -1 for the first  2 symmetry operators"});
  // Without the "Mag" mark there is no line to read.
  ASSERT_EQ(phase(10, 0, "P 21/c", "", 2), 0);
  EXPECT_EQ(st::MagMat(2), 0);
  EXPECT_EQ(st::Time_Reversal(2, 1), 0);
}

TEST_F(Pcr_Symmetry, InversionOffTheOriginIsSummedOperatorByOperator) {
  // P n n n:1 has its centre at (1/4, 1/4, 1/4): the four reduced operators
  // (the rotations of 222 about the origin) are followed by their inversion
  // partners -R x + (1/2,1/2,1/2) - t, and the phase counts as acentric.
  ASSERT_EQ(phase(0, 0, "P n n n:1", ""), 0) << testing::PrintToString(errors());
  EXPECT_EQ(st::Nsym(1), 8);
  EXPECT_EQ(st::Phase_Nops(1), 8);
  EXPECT_EQ(st::Cen(1), 1);
  EXPECT_EQ(st::Lattice_Factor(1), 1.0f);
  EXPECT_EQ(st::Intensity_Factor(1), 1);
  for (int m = 1; m <= 4; ++m) {
    SCOPED_TRACE(m);
    EXPECT_EQ(st::Sym_Rot_Index(1, m + 4), -st::Sym_Rot_Index(1, m));
    for (int i = 1; i <= 3; ++i) {
      const float t = 0.5f - st::Sym_Translation(1, m, i);
      EXPECT_FLOAT_EQ(st::Sym_Translation(1, m + 4, i), t - std::floor(t));
    }
  }
  // F d -3 m:1: 24 reduced operators, 48 summed, 4 centrings.
  ASSERT_EQ(phase(0, 0, "F d -3 m:1", ""), 0);
  EXPECT_EQ(st::Nsym(1), 48);
  EXPECT_EQ(st::Cen(1), 1);
  EXPECT_EQ(st::Lattice_Factor(1), 4.0f);
  EXPECT_EQ(st::Intensity_Factor(1), 16);

  // The time-reversal line gives the reduced operators and the inversion;
  // the partners take the matrices of their operators times the
  // inversion's time reversal.
  ASSERT_EQ(phase(10, 0, "P n n n:1           Mag",
                  "! Time Reversal Operations on Crystal Space Group\n 1 -1 1 -1 -1\n"),
            0)
      << testing::PrintToString(errors());
  const int t[4] = {1, -1, 1, -1};
  for (int m = 1; m <= 4; ++m) {
    SCOPED_TRACE(m);
    const Mat r = kept_rotation(1, m);
    Mat want = r;
    for (int& v : want.v) v *= t[m - 1];  // proper rotations: t det(R) R = t R
    EXPECT_EQ(matrix_of(st::Mag_Rot_Index(1, 1, m)), want);
    for (int& v : want.v) v = -v;
    EXPECT_EQ(matrix_of(st::Mag_Rot_Index(1, 1, m + 4)), want);
  }
  EXPECT_EQ(st::Time_Reversal(1, 5), -1);
  // A line of the reduced operators alone (as such phases were written
  // before) leaves the inversion without time reversal.
  ASSERT_EQ(phase(10, 0, "P n n n:1           Mag", " 1 1 -1 -1\n", 2), 0)
      << testing::PrintToString(errors());
  EXPECT_EQ(st::Time_Reversal(2, 5), 0);
  for (int m = 1; m <= 4; ++m)
    EXPECT_EQ(st::Mag_Rot_Index(2, 1, m + 4), st::Mag_Rot_Index(2, 1, m)) << m;
  // A missing value among the reduced operators is still an error.
  EXPECT_EQ(phase(10, 0, "P n n n:1           Mag", " 1 1 -1\n", 3), 100);
  EXPECT_EQ(errors(),
            std::vector<std::string>{" Error Reading time reversal symbols! ...please "
                                     "provide +1 or -1 for the first  4 symmetry operators"});
}

// ---- Operator blocks
// -------------------------------------------------------------------------------

TEST_F(Pcr_Symmetry, NumericOperatorsWithMatrices) {
  // Nsym Cen Laue MagMat; each operator with its magnetic matrix.
  ASSERT_EQ(phase(1, 1, "P 1 21 1",
                  "!Nsym Cen Laue MagMat\n   2   1   2   1\n"
                  " 1  0  0  0.0   0  1  0  0.0   0  0  1  0.0\n"
                  " 1  0  0  0  1  0  0  0  1  0.0\n"
                  "-1  0  0  0.0   0  1  0  0.5   0  0 -1  0.0\n"
                  "-1  0  0  0 -1  0  0  0 -1  0.25\n"),
            0)
      << testing::PrintToString(errors());
  EXPECT_EQ(st::Hall_Flag(1), 2);
  EXPECT_EQ(st::Nsym(1), 2);
  EXPECT_EQ(st::Phase_Nops(1), 2);
  EXPECT_EQ(st::Phase_Laue_Class(1), 2);
  EXPECT_EQ(kept_rotation(1, 2), diag(-1, 1, -1));
  EXPECT_FLOAT_EQ(st::Sym_Translation(1, 2, 2), 0.5f);
  EXPECT_EQ(matrix_of(st::Mag_Rot_Index(1, 1, 1)), IDENTITY);
  EXPECT_EQ(matrix_of(st::Mag_Rot_Index(1, 1, 2)), diag(-1, -1, -1));
  EXPECT_FLOAT_EQ(st::Mag_Rot_Phase(1, 1, 2), 0.25f);
  // With magnetic matrices the factor is the centring count alone.
  EXPECT_EQ(st::Lattice_Factor(1), 1.0f);
  EXPECT_EQ(st::Intensity_Factor(1), 1);
  EXPECT_TRUE(st::Explicit_Operator_List(1));
  EXPECT_EQ(st::Phase_Space_Group(1).Multiplicity, 2);
  EXPECT_EQ(st::N_Magnetic_Group_Lines(1), 0);
}

TEST_F(Pcr_Symmetry, ShubnikovOperators) {
  // The two-word form, a time inversion as third word, and the magnetic
  // part in u,v,w and in mx,my,mz notation.
  ASSERT_EQ(phase(1, 2, "P 2/m",
                  "!Nsym Cen Laue MagMat\n   4   1   2   0\n"
                  "1 x,y,z,+1\n"
                  "! the inversion\n"
                  "2 -x,-y,-z,-1   ! comment\n"
                  "3 -x,y,-z mx,-my,mz\n"
                  "4 x,-y,z u,-v,w\n"),
            0)
      << testing::PrintToString(errors());
  EXPECT_EQ(st::MagMat(1), 1);
  EXPECT_EQ(st::Phase_Nops(1), 4);
  EXPECT_EQ(matrix_of(st::Mag_Rot_Index(1, 1, 1)), IDENTITY);
  // -1 x det(-1) x (-1) = -1.
  EXPECT_EQ(matrix_of(st::Mag_Rot_Index(1, 1, 2)), diag(-1, -1, -1));
  EXPECT_EQ(matrix_of(st::Mag_Rot_Index(1, 1, 3)), diag(1, -1, 1));
  EXPECT_EQ(matrix_of(st::Mag_Rot_Index(1, 1, 4)), diag(1, -1, 1));
  EXPECT_EQ(kept_rotation(1, 2), diag(-1, -1, -1));
  EXPECT_EQ(st::N_Magnetic_Group_Lines(1), 4);
  EXPECT_EQ(std::string(plat::trimmed(st::Magnetic_Group_Lines(1)[2])), "3 -x,y,-z mx,-my,mz");
  EXPECT_EQ(st::Magnetic_Group_Lines(1)[2].size(), 256u);
  EXPECT_EQ(st::Phase_Space_Group(1).Multiplicity, 4);
  // Third word as a time inversion: x,-y,z with +1 gives det(R) R = -R.
  ASSERT_EQ(phase(1, 2, "P m", "   2   1   2   0\n1 x,y,z +1\n2 x,-y,z +1\n"), 0);
  EXPECT_EQ(matrix_of(st::Mag_Rot_Index(1, 1, 2)), diag(-1, 1, -1));

  struct Case {
    std::string line, error;
  };
  const Case cases[] = {
      {"1", " Error in Shubnikov operator: 1, for phase:  1"},
      {"1 x,y,z mx,my,mz +1 extra",
       " Error in Shubnikov operator: 1 x,y,z mx,my,mz +1 extra, for phase:  1"},
      {"1 x,y,z,a",
       " Error Reading the time inversion part of the operator: x,y,z,a  for phase:  1"},
      {"1 x,y,z", " Error Reading the time inversion part of the operator: x,y,z  for phase:  1"},
      {"1 x,q,z,+1", " Error in symmetry operator: 1 x,q,z,+1, for phase:  1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(phase(1, 2, "P 1", "   1   1   1   0\n" + c.line + "\n"), 100);
    EXPECT_EQ(errors(), std::vector<std::string>{c.error});
  }
  // One block, one form of the third word.
  EXPECT_EQ(phase(1, 2, "P 1", "   2   1   1   0\n1 x,y,z +1\n2 -x,-y,-z -u,-v,-w\n"), 100);
  EXPECT_EQ(errors(), std::vector<std::string>{
                          " Error in Shubnikov operator: 2 -x,-y,-z -u,-v,-w, for phase:  1"});
}

TEST_F(Pcr_Symmetry, TextOperatorsAndCentringCopies) {
  // A magnetic phase in an I lattice: the third operator is the first one
  // shifted by (1/2,1/2,1/2) and is not kept; its matrix line is.
  ASSERT_EQ(phase(1, -1, "I 1",
                  "   3   1   1   1\n"
                  "SYMM x,y,z\nMSYM u,v,w,0.0\n"
                  "SYMM -x,-y,z\n! comment\nMSYM -u,-v,w,0.5\n"
                  "SYMM x+1/2,y+1/2,z+1/2\nMSYM -u,-v,-w,0.0\n"),
            0)
      << testing::PrintToString(errors());
  EXPECT_EQ(st::Nsym(1), 3);
  EXPECT_EQ(st::Phase_Nops(1), 2);
  EXPECT_EQ(kept_rotation(1, 2), diag(-1, -1, 1));
  EXPECT_EQ(matrix_of(st::Mag_Rot_Index(1, 1, 2)), diag(-1, -1, 1));
  EXPECT_FLOAT_EQ(st::Mag_Rot_Phase(1, 1, 2), 0.5f);
  EXPECT_EQ(matrix_of(st::Mag_Rot_Index(1, 1, 3)), diag(-1, -1, -1));
  EXPECT_EQ(st::Lattice_Factor(1), 2.0f);
  EXPECT_EQ(st::N_Magnetic_Group_Lines(1), 6);
  // Comment lines are counted, not kept.
  EXPECT_EQ(qs::Format_Line_Count, 11);

  // Not magnetic: no matrices; the centring copy is not kept either, and
  // the factor is centrings times Cen.
  ASSERT_EQ(phase(0, -1, "I -1", "   2   2   1   0\nSYMM x,y,z\nSYMM x+1/2,y+1/2,z+1/2\n"), 0);
  EXPECT_EQ(st::Phase_Nops(1), 1);
  EXPECT_EQ(st::Nsym(1), 1);
  EXPECT_EQ(st::Lattice_Factor(1), 4.0f);
  EXPECT_EQ(st::Intensity_Factor(1), 16);

  // A first line "neg..." makes the operators generators: a mirror and a
  // two-fold axis close to 2/m.
  ASSERT_EQ(phase(0, -1, "P 1", "   2   1   2   0\nNEGS x,y,-z\nSYMM -x,-y,z\n"), 0)
      << testing::PrintToString(errors());
  EXPECT_FALSE(st::Explicit_Operator_List(1));
  EXPECT_EQ(st::Phase_Space_Group(1).Multiplicity, 4);

  // Hexagonal rotations are looked up among the hexagonal entries.
  ASSERT_EQ(phase(0, -1, "P 3", "   3   1   8   0\nSYMM x,y,z\nSYMM -y,x-y,z\nSYMM -x+y,-x,z\n"), 0)
      << testing::PrintToString(errors());
  EXPECT_TRUE(sy::Hexagonal_Flag);
  EXPECT_EQ(kept_rotation(1, 2), rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}));
  EXPECT_GE(st::Sym_Rot_Index(1, 2), 25);

  // Displacement matrices of a phase with Jbt 15.
  ASSERT_EQ(phase(15, -1, "P 1", "   1   1   1   1   0\nSYMM x,y,z\nDSYM -u,-v,-w,0.25\n"), 0)
      << testing::PrintToString(errors());
  EXPECT_EQ(matrix_of(st::Disp_Rot_Index(1, 1, 1)), diag(-1, -1, -1));
  EXPECT_FLOAT_EQ(st::Disp_Rot_Phase(1, 1, 1), 0.25f);
}

// The whole operator list of a group given by its symbol, as "SYMM" lines.
std::string whole_list(const std::string& symbol, int& n) {
  sy::Space_Group_Type g;
  sy::Set_SpaceGroup(symbol, g);
  n = g.Multiplicity;
  std::string block;
  for (int k = 1; k <= n; ++k) block += "SYMM " + std::string(plat::trimmed(g.Op_Symbols(k))) + "\n";
  return block;
}

TEST_F(Pcr_Symmetry, WholeOperatorListsKeepOneOperatorPerCoset) {
  // A list as a CIF's symmetry loop gives it, centring copies and
  // inversion images included: one operator of each coset of the lattice
  // (and of the inversion, with Cen 2) is kept and the lattice enters by the
  // factor, so that no copy is summed twice.  The lattice comes from the
  // symbol with what the operators carry (":R" names a primitive one, as
  // does a "P" label given to a rhombohedral list), the Laue class from the
  // operators.
  struct Case {
    std::string label, group;
    int cen, header_laue;
    int kept, lattice_factor;
    std::string laue;
    int centre_code;
  };
  const Case cases[] = {
      {"C 1 2/m 1", "C 1 2/m 1", 1, 2, 4, 2, "2/m", 2},
      {"C 1 2/m 1", "C 1 2/m 1", 2, 2, 2, 4, "2/m", 2},
      {"F m m m", "F m m m", 1, 3, 8, 4, "mmm", 2},
      {"P 1", "F m m m", 1, 3, 8, 4, "mmm", 2},
      {"R -3 m:H", "R -3 m:H", 2, 9, 6, 6, "-3m1", 2},
      {"R -3 m:R", "R -3 m:R", 1, 7, 12, 1, "-3m R", 2},
      {"P -3 m 1", "R -3 m:R", 1, 9, 12, 1, "-3m R", 2},
      {"I 41/a m d:1", "I 41/a m d:1", 1, 5, 16, 2, "4/mmm", 0},
      {"P 63/m m c", "P 63/m m c", 2, 12, 12, 2, "6/mmm", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label + " with the operators of " + c.group + ", Cen " + std::to_string(c.cen));
    int n = 0;
    const std::string list = whole_list(c.group, n);
    char head[64];
    std::snprintf(head, sizeof head, "%4d%4d%4d   0\n", n, c.cen, c.header_laue);
    ASSERT_EQ(phase(0, -1, c.label, head + list), 0) << testing::PrintToString(errors());
    EXPECT_EQ(st::Nsym(1), c.kept);
    EXPECT_EQ(st::Phase_Nops(1), c.kept);
    EXPECT_EQ(st::Lattice_Factor(1), static_cast<float>(c.lattice_factor));
    EXPECT_EQ(st::Intensity_Factor(1), c.lattice_factor * c.lattice_factor);
    EXPECT_EQ(st::Phase_Laue_Class(1), sy::Laue_Class_Number(c.laue));
    // Every line stays for the PCR file, the copies after the kept ones
    // in the operator tables.
    EXPECT_EQ(static_cast<int>(st::Magnetic_Group_Lines(1).size()), n);
    EXPECT_EQ(st::Operators_Given(1), n);
    EXPECT_EQ(st::Block_Operator_Count(1), n);
    const auto& g = st::Phase_Space_Group(1);
    EXPECT_EQ(g.Multiplicity, n);
    EXPECT_EQ(g.Centre_Code, c.centre_code);
    EXPECT_EQ(std::string(plat::trimmed(g.Laue_Class)), c.laue);
    EXPECT_TRUE(st::Explicit_Operator_List(1));
    // Every kept rotation is a rotation of the group, looked up in the
    // table of its axes.
    EXPECT_EQ(sy::Hexagonal_Flag, c.laue == "-3m1" || c.laue == "6/mmm");
    for (int m = 1; m <= c.kept; ++m) EXPECT_NE(st::Sym_Rot_Index(1, m), 0);
  }

  // A list of representatives with the inversion implied (Cen 2): the
  // group is centric and has its classes.
  ASSERT_EQ(phase(0, -1, "P -1", "   1   2   1   0\nSYMM x,y,z\n"), 0);
  EXPECT_EQ(st::Phase_Space_Group(1).Centre_Code, 2);
  EXPECT_EQ(std::string(plat::trimmed(st::Phase_Space_Group(1).Laue_Class)), "-1");
  EXPECT_EQ(std::string(plat::trimmed(st::Phase_Space_Group(1).Point_Group)), "-1");
  ASSERT_EQ(phase(0, -1, "P -1", "   2   1   1   0\nSYMM x,y,z\nSYMM -x,-y,-z\n"), 0);
  EXPECT_EQ(st::Nsym(1), 2);
  EXPECT_EQ(st::Lattice_Factor(1), 1.0f);
  EXPECT_EQ(std::string(plat::trimmed(st::Phase_Space_Group(1).Point_Group)), "-1");
  // Hexagonal rotations given with a Laue class of other axes: the
  // operators settle the axes and the class.
  ASSERT_EQ(phase(0, -1, "P 3", "   3   1   1   0\nSYMM x,y,z\nSYMM -y,x-y,z\nSYMM -x+y,-x,z\n"), 0)
      << testing::PrintToString(errors());
  EXPECT_TRUE(sy::Hexagonal_Flag);
  EXPECT_EQ(st::Phase_Laue_Class(1), sy::Laue_Class_Number("-3"));
  EXPECT_EQ(kept_rotation(1, 2), rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}));
  // The same operator twice is kept once.
  ASSERT_EQ(phase(0, -1, "P 2", "   3   1   2   0\nSYMM x,y,z\nSYMM -x,y,-z\nSYMM -x,y+1,-z\n"), 0);
  EXPECT_EQ(st::Nsym(1), 2);
  EXPECT_EQ(st::Lattice_Factor(1), 1.0f);
}

TEST_F(Pcr_Symmetry, MatrixNotInTheTableIsAWarning) {
  ASSERT_EQ(phase(1, -1, "P 1", "   1   1   1   1\nSYMM x,y,z\nMSYM 0,0,0,0.0\n"), 0);
  EXPECT_EQ(st::Mag_Rot_Index(1, 1, 1), 0);
  EXPECT_FALSE(test_support::captured().lines.empty());
  EXPECT_FALSE(sy::Error_Flag);
}

// A component or the phase of a matrix line that is no number is refused
// with the line of the PCR file; comments after the phase are not read.
TEST_F(Pcr_Symmetry, MatrixLinesThatDoNotReadAreRefused) {
  for (const std::string msym : {"MSYM NaN,v,w,0.0", "MSYM u,v,Inf,0.0", "MSYM u,v,w,NaN", "MSYM u,v,w,1e39",
                                 "MSYM u,x,w,0.0", "MSYM u,v,w,abc"}) {
    SCOPED_TRACE(msym);
    EXPECT_EQ(phase(1, -1, "P 1", "   1   1   1   1\nSYMM x,y,z\n" + msym + "\n"), 100);
    EXPECT_EQ(errors().front(), " Error in the magnetic matrix: " + msym + ", for phase:  1");
    EXPECT_EQ(errors().back(), " => Line 6 of the PCR file phase.pcr");
  }
  ASSERT_EQ(phase(1, -1, "P 1", "   1   1   1   1\nSYMM x,y,z\nMSYM -u,v,-w,0.5 ! phase\n"), 0);
  EXPECT_EQ(st::Mag_Rot_Phase(1, 1, 1), 0.5f);
}

TEST_F(Pcr_Symmetry, BasisFunctions) {
  // Phase 1: one complex representation with two basis functions.
  ASSERT_EQ(phase(1, -2, "P -1",
                  "! Nsym   Cen  Laue Ireps N_Bas\n   2   1   1  -1   2\n"
                  "! Real(0)-Imaginary(1) indicator for Ci\n   0   1\n"
                  "SYMM x,y,z\n"
                  "BASR  1 0 0  0 1 0\n"
                  "BASI  0 0 0  0 0 1\n"
                  "SYMM -x,-y,-z\n"
                  "BASR  -1 0 0  0 -1 0\n"
                  "BASI  0 0 0  0.5 0 0\n"),
            0)
      << testing::PrintToString(errors());
  EXPECT_EQ(st::MagMat(1), -1);
  EXPECT_EQ(st::N_Bas(1), 2);
  EXPECT_EQ(st::Ci_Indicator(1, 1), 0);
  EXPECT_EQ(st::Ci_Indicator(2, 1), 1);
  EXPECT_FLOAT_EQ(st::Basis_Real(1, 1, 1, 1), 1.0f);
  EXPECT_FLOAT_EQ(st::Basis_Real(2, 2, 1, 1), 1.0f);
  EXPECT_FLOAT_EQ(st::Basis_Imag(3, 2, 1, 1), 1.0f);
  EXPECT_FLOAT_EQ(st::Basis_Real(2, 2, 1, 2), -1.0f);
  EXPECT_FLOAT_EQ(st::Basis_Imag(1, 2, 1, 2), 0.5f);
  EXPECT_EQ(st::N_Magnetic_Group_Lines(1), 6);
  // Phase 2 numbers its representations after those of phase 1: 8 more
  // fill the 9 places, one more is refused.
  std::string eight = "   1   1   1   8   1\n   0\nSYMM x,y,z\n";
  for (int r = 1; r <= 8; ++r) eight += "BASR " + std::to_string(r) + " 0 0\n";
  ASSERT_EQ(phase(1, -2, "P 1", eight, 2), 0) << testing::PrintToString(errors());
  EXPECT_FLOAT_EQ(st::Basis_Real(1, 1, 2, 1), 1.0f);
  EXPECT_FLOAT_EQ(st::Basis_Real(1, 1, 9, 1), 8.0f);
  EXPECT_EQ(phase(1, -2, "P 1", "   1   1   1   1   1\n   0\nSYMM x,y,z\nBASR 1 0 0\n", 3), 100);
  EXPECT_EQ(errors(),
            std::vector<std::string>{" Too many irreducible representations. Phase:   3"});
  // Fewer basis functions than asked.
  EXPECT_EQ(phase(1, -2, "P 1",
                  "   1   1   1  -1   2\n   0   0\nSYMM x,y,z\nBASR 1 0 0 0 1 0\nBASI 1 0 0\n"),
            100);
  EXPECT_EQ(errors(), std::vector<std::string>{
                          " Error Reading BASI! ...less Basis Functions than asked. Phase:  1"});
}

TEST_F(Pcr_Symmetry, BlockErrors) {
  struct Case {
    int jbt, isy;
    std::string block, error;
  };
  const Case cases[] = {
      {0, -1, " 385   1   1   0\n", " Too many symmetry operators in phase  1"},
      {1, -1, "   1   1   1   9\n", " Too many magnetic rotation matrices in phase  1"},
      {15, -1, "   1   1   1   9   0\n", " Too many atomic shifts rotation matrices in phase  1"},
      {1, -2, "   1   1   1   1  13\n", " Too many basis functions in phase  1"},
      {0, -1, "   1   1   1   0\nSYMM x,y,w\n",
       " Error in symmetry operator: SYMM x,y,w, for phase:  1"},
      // A denominator that overflowed a 64-bit integer, and a rotation of
      // no finite order.
      {0, -1, "   1   1   1   0\nSYMM x,y,z+1/99999999999999999999\n",
       " Error in symmetry operator: SYMM x,y,z+1/99999999999999999999, for phase:  1"},
      {0, -1, "   1   1   1   0\nSYMM y,x-y,z\n",
       " Error in symmetry operator: SYMM y,x-y,z, for phase:  1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(phase(c.jbt, c.isy, "P 1", c.block), 100);
    EXPECT_EQ(errors(), std::vector<std::string>{c.error});
  }
  // The end of the file inside the block.
  EXPECT_EQ(phase(1, -1, "P 1", "   2   1   1   1\nSYMM x,y,z\nMSYM u,v,w,0.0\n! no more\n"), 100);
  EXPECT_TRUE(errors()[0].find("end of file in the symmetry operators of phase  1") !=
              std::string::npos)
      << errors()[0];
}

// ---- Magnetic-group phases ----------------------------------------------------------------------

const std::string CMCM_BLOCK =
    "Transform to standard: a,b,c;0,0,0 <--Basis transformation from current to standard\n"
    "Parent Space Group: Cmcm  IT_number:   63 <--Non-magnetic Parent group\n"
    "Transform from Parent: a,b,c;0,0,0 <--Basis transformation from parent to current\n"
    "N_Clat N_Anticlat   <-- number of operators, centring and translations\n"
    "   4   2   1   1\n"
    "Centring vectors\n0.5 0.5 0.0\n"
    "Anti-Centring vectors\n0.0 0.0 0.5\n"
    "! the reduced operators\n"
    "SYMM_1 x,y,z mx,my,mz +1\n"
    "SYMM_2 -x,-y,z+1/2 -mx,-my,mz +1\n"
    "SYMM_3 -x,y,-z+1/2 mx,-my,mz -1\n"
    "SYMM_4 x,-y,-z -mx,my,mz -1\n"
    "!Atom Typ       X        Y        Z\n";
const std::string CMCM_LINE =
    "C_cmcm number: 63.466 <--Magnetic Space Group (BNS symbol and number)";

TEST_F(Pcr_Symmetry, MagneticGroupPhase) {
  ASSERT_EQ(phase(10, 2, CMCM_LINE, CMCM_BLOCK), 0) << testing::PrintToString(errors());
  EXPECT_TRUE(st::Magnetic_Group_Phase(1));
  // The space-group line and the 14 lines up to the atom comment line.
  EXPECT_EQ(st::N_Magnetic_Group_Lines(1), 15);
  EXPECT_EQ(std::string(plat::trimmed(st::Magnetic_Group_Lines(1)[0])), CMCM_LINE);
  EXPECT_EQ(qs::Format_Line_Count, 18);
  const auto& g = st::Phase_Magnetic_Group(1);
  EXPECT_EQ(g.Multiplicity, 24);
  // c = 2 (centric), t = 2 centrings + 1 anti-centring.
  EXPECT_EQ(st::Centre_Factor(1), 2);
  EXPECT_EQ(st::Lattice_Factor(1), 6.0f);
  EXPECT_EQ(st::Intensity_Factor(1), 36);
  EXPECT_EQ(sy::Lattice_Centring_State.Centring_Count, 3);

  const auto& s = st::Phase_Space_Group(1);
  EXPECT_EQ(s.Number, 63);
  EXPECT_EQ(std::string(plat::trimmed(s.HM_Symbol)), "Cmcm");
  EXPECT_TRUE(plat::is_blank(s.Hall_Symbol));
  EXPECT_EQ(s.Lattice_Symbol, "C_");
  EXPECT_EQ(s.Setting_Type.substr(0, 11), "a,b,c;0,0,0");
  ASSERT_EQ(s.Centring_Count, 3);
  EXPECT_FLOAT_EQ(s.Centring_Vectors(1, 2), 0.5f);
  EXPECT_FLOAT_EQ(s.Centring_Vectors(2, 2), 0.5f);
  EXPECT_FLOAT_EQ(s.Centring_Vectors(3, 3), 0.5f);
  EXPECT_EQ(s.Centre_Code, 2);
  EXPECT_EQ(s.Num_Reduced_Ops, 4);
  ASSERT_EQ(s.Multiplicity, 24);
  EXPECT_EQ(s.Ops(2).Rot, diag(-1, -1, 1));
  EXPECT_FLOAT_EQ(s.Ops(2).Tr(3), 0.5f);
  EXPECT_EQ(s.Op_Symbols(2).size(), 50u);
  EXPECT_EQ(std::string(plat::trimmed(s.Op_Symbols(2))), "-x,-y,z+1/2");
  EXPECT_EQ(std::string(plat::trimmed(s.Op_Symbols(10))), "-x+1/2,-y+1/2,z+1/2");
}

// A data-base group whose setting would need more lattice translations
// than a group holds (this one ran for days), or whose setting text has an
// unbalanced parenthesis: the reading error, at once.
TEST_F(Pcr_Symmetry, MagneticGroupHostileSettings) {
  struct Case {
    const char* setting;
    std::string error;
  };
  const Case cases[] = {
      {"0.0001a,b,c;0,0,0", " => Wrong setting! The change of cell needs more lattice translations than 192"},
      {"(a,b,c;0,0,0", " => Wrong setting text:  Unbalanced parentheses in the setting string: (a,b,c;0,0,0"},
  };
  // The data base is read once, before the clock starts.
  quarzel::magnetic::Magnetic_Space_Group_Type standard;
  quarzel::magnetic::Magnetic_Group_From_BNS("Pn'ma'", "", standard);
  for (const Case& c : cases) {
    EXPECT_EQ(phase(10, 2, "Pn'ma'   <--Magnetic Space Group Symbol",
                    std::string("Transform to standard: ") + c.setting + "  <--Basis transformation\n"
                    "Parent space group: Pnma  IT_number:   62  <--Nonmagnetic parent group\n"
                    "Transform from Parent: a,b,c;0,0,0   <--Basis transformation from parent\n"
                    "!Atom Typ       X        Y        Z\n"),
              100);
    ASSERT_FALSE(errors().empty());
    EXPECT_EQ(std::string(plat::trimmed(errors().back())), c.error);
  }
}

TEST_F(Pcr_Symmetry, MagneticGroupPhaseErrors) {
  // The magnetic group's own report is added to the error list.
  EXPECT_EQ(phase(10, 2, CMCM_LINE, "N_Clat\n   0   0   0   0\n!Atom\n"), 100);
  EXPECT_EQ(errors().back(), " The number of symmetry operators is not provided in the PCR file!");
  // A block without the atom comment line.
  EXPECT_EQ(phase(-10, 2, CMCM_LINE, "N_Clat\n   1   0   0   0\nS1 x,y,z,+1\n"), 100);
  EXPECT_EQ(errors().back(), "Error trying to read Shubnikov Group information");
}

// ---- Domain table
// --------------------------------------------------------------------------------

TEST_F(Pcr_Symmetry, DomainTableLimit) {
  // A set that holds 24 domains takes no more.
  st::Magnetic_Domains(1).Count = 24;
  int nat = 0;
  EXPECT_EQ(read_block("phase.pcr",
                       "Phase\nCOMMANDS\nMAGDOM u,v,w,+1 : 1.0 0.0\nEND COMMANDS\n"
                       "   0   0   0 0.0 0.0 1.0   1   0   0   0   0  0.0   0   0   0\nP 1\n",
                       [&] { engine::pcr::Read_PCR_Phase_Header(1, nat); }),
            100);
  EXPECT_EQ(errors(), std::vector<std::string>{"  Too many magnetic domains for Phase:            1"
                                               "  # limited to:           24"});
  EXPECT_EQ(st::Magnetic_Domains(1).Count, 24);
}

}  // namespace
