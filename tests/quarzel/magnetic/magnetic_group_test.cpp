// The magnetic space-group record, its reset, the phase action of a magnetic
// operator and the module's error state.
#include <gtest/gtest.h>

#include <complex>

#include "quarzel/magnetic/magnetic_group.h"

namespace qm = quarzel::magnetic;
using C = std::complex<float>;
using CV = plat::FVec<C, 3>;

namespace {

// Builds an operator from the three rows of its matrix and a phase counted in full turns: 0.25 is
// a quarter turn and 0.5 a half turn, which reverses the sign.
qm::Magnetic_Operator_Type op_of(std::initializer_list<std::initializer_list<int>> rows, float phase) {
  qm::Magnetic_Operator_Type op;
  op.Rot = plat::FMat<int, 3>::from_rows(rows);
  op.Phase = phase;
  return op;
}

// Real and imaginary parts are compared separately, so a failure names the component and shows
// which part is off. Components count from 1.
void expect_near(const CV& got, const CV& want, float tol) {
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(got(i).real(), want(i).real(), tol) << "component " << i;
    EXPECT_NEAR(got(i).imag(), want(i).imag(), tol) << "component " << i;
  }
}

}  // namespace

TEST(MagneticGroup, NewRecordDefaults) {
  // Nothing is filled in here. The cell and notation flags checked below have the opposite values
  // after Init_Magnetic_Space_Group, so a new record and a reset one are not interchangeable.
  const qm::Magnetic_Space_Group_Type g;
  EXPECT_TRUE(g.Magnetic_Cell_Given);
  EXPECT_FALSE(g.Mxyz_Notation);
  EXPECT_FALSE(g.Standard_Setting);
  EXPECT_EQ(g.BNS_Symbol, std::string(34, ' '));
  EXPECT_EQ(g.Trn_From_Standard.size(), 80u);
  EXPECT_EQ(g.Multiplicity, 0);
  EXPECT_FALSE(g.Ops.allocated());
  EXPECT_FALSE(g.Centring_Vectors.allocated());
}

TEST(MagneticGroup, InitResetsNamesButKeepsOperatorsAndLattice) {
  qm::Magnetic_Space_Group_Type g;
  g.Shubnikov_Number = 12;
  g.BNS_Number = "2.4";
  // The assignment above left a string of three characters; the field is brought back to its 15
  // columns, the width expected again after the reset.
  g.BNS_Number.resize(15, ' ');
  // Replacing five characters by five keeps the fixed length of 20, which a plain assignment would
  // lose.
  g.Parent_Symbol.replace(0, 5, "P -1 ");
  g.Trn_To_Parent.replace(0, 5, "a,b,c");
  g.Standard_Setting = true;
  g.Moment_Constraints_Given = true;
  g.Magnetic_Type = 3;
  g.Parent_Number = 2;
  g.N_Kvec = 1;
  g.N_Centring = 2;
  g.Centred = 2;
  g.N_Reduced_Ops = 1;
  g.Multiplicity = 4;
  // The arrays get a size and one recognisable value, the 0.5 below, so that a reset which cleared
  // or reallocated them would show.
  g.Ops.resize(4);
  g.Mag_Ops.resize(4);
  g.Ops(2).Tr(1) = 0.5f;
  qm::Init_Magnetic_Space_Group(g);
  EXPECT_EQ(g.Shubnikov_Number, 0);
  EXPECT_EQ(g.Magnetic_Type, 0);
  EXPECT_EQ(g.Parent_Number, 0);
  EXPECT_EQ(g.Multiplicity, 0);
  EXPECT_EQ(g.N_Kvec, 0);
  EXPECT_EQ(g.BNS_Number, std::string(15, ' '));
  EXPECT_EQ(g.Parent_Symbol, std::string(20, ' '));
  EXPECT_EQ(g.Trn_To_Parent, std::string(80, ' '));
  EXPECT_FALSE(g.Standard_Setting);
  EXPECT_FALSE(g.Moment_Constraints_Given);
  // A new record has true here and false for the notation flag below; the reset turns both round.
  EXPECT_FALSE(g.Magnetic_Cell_Given);
  EXPECT_TRUE(g.Mxyz_Notation);
  // Left in place.
  EXPECT_EQ(g.N_Centring, 2);
  EXPECT_EQ(g.Centred, 2);
  EXPECT_EQ(g.N_Reduced_Ops, 1);
  ASSERT_EQ(g.Ops.size(), 4u);
  EXPECT_EQ(g.Ops(2).Tr(1), 0.5f);
  EXPECT_EQ(g.Mag_Ops.size(), 4u);
}

TEST(MagneticGroup, ApplyPhase) {
  const CV v{{C(1.0f, 2.0f), C(-3.0f, 0.5f), C(0.0f, -1.0f)}};
  // Rot v for a two-fold about y: (-v1, v2, -v3).
  const auto r2y = op_of({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, 0.0f);
  const CV rv{{C(-1.0f, -2.0f), C(-3.0f, 0.5f), C(0.0f, 1.0f)}};
  const CV minus_rv{{C(1.0f, 2.0f), C(3.0f, -0.5f), C(0.0f, -1.0f)}};
  struct Case {
    // Whole turns, 0, 1 and -1, must leave Rot v as it is. Half a turn negates it: the first
    // component -1-2i becomes 1+2i.
    float phase;
    const CV* want;
  } cases[] = {{0.0f, &rv}, {1.0f, &rv}, {-1.0f, &rv}, {0.5f, &minus_rv}};
  for (const auto& c : cases) {
    auto op = r2y;
    op.Phase = c.phase;
    SCOPED_TRACE(c.phase);
    // The tolerance leaves room for single-precision sines and cosines, which are not exact at
    // whole and half turns.
    expect_near(qm::Magnetic_Op_Apply_Phase(op, v), *c.want, 2e-6f);
  }
  // A quarter turn with the identity multiplies by i: (1, 0) -> (0, 1).
  const auto id = op_of({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0.25f);
  const CV ones{{C(1.0f, 0.0f), C(1.0f, 0.0f), C(1.0f, 0.0f)}};
  expect_near(qm::Magnetic_Op_Apply_Phase(id, ones), CV{{C(0, 1), C(0, 1), C(0, 1)}}, 1e-7f);
  // A matrix mixing components: rows (0,1,0), (-1,0,0), (0,0,1) with phase 1/4.
  const auto mix = op_of({{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, 0.25f);
  // Rot v = (v2, -v1, v3) = (-3+0.5i, -1-2i, -i); times i: (-0.5-3i, 2-i, 1).
  expect_near(qm::Magnetic_Op_Apply_Phase(mix, v), CV{{C(-0.5f, -3.0f), C(2.0f, -1.0f), C(1.0f, 0.0f)}},
              2e-6f);
}

TEST(MagneticGroup, ErrorStateClears) {
  qm::Set_Magnetic_Error(" Something failed");
  EXPECT_TRUE(qm::Error_Flag);
  // The message keeps a fixed length of 150 characters, so the 17 given ones are compared apart
  // from the blanks after them.
  EXPECT_EQ(qm::Error_Message.size(), 150u);
  EXPECT_EQ(qm::Error_Message.substr(0, 17), " Something failed");
  // Clearing must reset the flag and also blank the text, otherwise an old message could be taken
  // for a new one.
  qm::Clear_Magnetic_Error();
  EXPECT_FALSE(qm::Error_Flag);
  EXPECT_EQ(qm::Error_Message, std::string(150, ' '));
}
