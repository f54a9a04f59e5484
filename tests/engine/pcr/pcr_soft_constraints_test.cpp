// Soft constraints at the end of a phase block, read on their own.
#include <gtest/gtest.h>

#include <string>

#include "engine/state/job_tables.h"
#include "engine/state/work_arrays.h"
#include "pcr_fixture.h"

namespace {

using namespace pcr_test;

// Runs the soft constraint reader on two phases whose atoms sit one after the other in a single
// label list, phase 1 at 1 to 5 and phase 2 at 6 to 9.
class Pcr_Soft_Constraints : public Pcr_File {
 protected:
  void SetUp() override {
    Pcr_File::SetUp();
    small_job();
    st::Nph = 2;
    // Phase 1: five atoms; phase 2: four.
    st::Nat(1) = 5;
    st::Nat(2) = 4;
    // O1 and O2 occur in both phases on purpose: a label search that ignored the phase would give
    // O1 of phase 2 as 2 instead of 7.
    const char* labels[] = {"Fe1", "O1", "O2", "C1", "C2", "Mn1", "O1", "O2", "o3"};
    for (int a = 1; a <= 9; ++a) st::Atom_Label(a) = plat::fixed(labels[a - 1], 6);
  }
  int soft(const std::string& text, int iph) {
    return read_block("soft.pcr", text, [iph] { engine::pcr::Read_PCR_Soft_Constraints(iph); });
  }
};

TEST_F(Pcr_Soft_Constraints, AtomsOfTheSecondPhaseAndSigmas) {
  // The counts must be set before the read, since they decide how many lines of each kind the
  // reader takes.
  st::Dis(2) = 3;
  st::Ang(2) = 1;
  st::Mom(2) = 1;
  ASSERT_EQ(soft("! Soft distance constraints:\n"
                 "Mn1 O1   -2  0.0 1.0 0.0  2.10  0.0\n"
                 "O1  O3    1  0.0 0.0 0.0  2.50  0.02\n"
                 "O2  X9    1  0.0 0.0 0.0  2.50  0.02\n"
                 "! Soft angle constraints:\n"
                 "O1 Mn1 O2   1 -3 0.0 0.0 0.0 0.0 0.0 1.0 90.0 0.0\n"
                 "! Soft moment constraints:\n"
                 "Mn1 4.5 0.0\n",
                 2),
            0);
  // Phase 2 starts after the 5 atoms of phase 1.
  EXPECT_EQ(st::Dist_Atoms(1, 1, 2), 6);
  EXPECT_EQ(st::Dist_Atoms(2, 1, 2), 7);
  EXPECT_EQ(st::Dist_Sym(1, 2), -2);
  EXPECT_EQ(st::Dist_Trans(2, 1, 2), 1.0f);
  EXPECT_FLOAT_EQ(st::Dist_Value(1, 2), 2.10f);
  // A sigma of 0.0 in the text is stored as a small positive value, while the 0.02 of the next
  // line is kept.
  EXPECT_EQ(st::Dist_Sigma(1, 2), 1.0e-5f);
  EXPECT_FLOAT_EQ(st::Dist_Sigma(2, 2), 0.02f);
  // Case-sensitive labels: "O3" is not the atom "o3"; unknown labels stay 0.
  EXPECT_EQ(st::Dist_Atoms(1, 2, 2), 7);
  EXPECT_EQ(st::Dist_Atoms(2, 2, 2), 0);
  EXPECT_EQ(st::Dist_Atoms(1, 3, 2), 8);
  EXPECT_EQ(st::Dist_Atoms(2, 3, 2), 0);
  EXPECT_EQ(st::Angle_Atoms(1, 1, 2), 7);
  EXPECT_EQ(st::Angle_Atoms(2, 1, 2), 6);
  EXPECT_EQ(st::Angle_Atoms(3, 1, 2), 8);
  EXPECT_EQ(st::Angle_Sym(2, 1, 2), -3);
  // The line holds two symmetry numbers, then two translations: 1.0 is the third component of the
  // second one.
  EXPECT_EQ(st::Angle_Trans(3, 2, 1, 2), 1.0f);
  EXPECT_FLOAT_EQ(st::Angle_Value(1, 2), 90.0f);
  EXPECT_EQ(st::Angle_Sigma(1, 2), 1.0e-4f);
  EXPECT_EQ(std::string(plat::trimmed(st::Moment_Label(1, 2))), "Mn1");
  EXPECT_FLOAT_EQ(st::Moment_Value(1, 2), 4.5f);
  // Unlike distances and angles, a zero moment sigma stays zero.
  EXPECT_EQ(st::Moment_Sigma(1, 2), 0.0f);
}

TEST_F(Pcr_Soft_Constraints, DistancesOnlyAndBadLine) {
  st::Dis(1) = 2;
  ASSERT_EQ(soft("Fe1 O1 1 0 0 0 2.0 0.01\nFe1 O2 1 0 0 0 2.1 0.01\nthis line is not read\n", 1), 0);
  EXPECT_EQ(st::Dist_Atoms(1, 2, 1), 1);
  EXPECT_EQ(st::Dist_Atoms(2, 2, 1), 3);
  EXPECT_EQ(qs::Format_Line_Count, 2);
  // Dis(1) is still 2, so the second line is read and its x, where the symmetry integer belongs,
  // makes the read fail.
  EXPECT_NE(soft("Fe1 O1 1 0 0 0 2.0 0.01\nFe1 O2 x 0 0 0 2.1 0.01\n", 1), 0);
}

TEST_F(Pcr_Soft_Constraints, CountBeyondTheTables) {
  // One above the table size; with empty text, the result 100 comes from the count check and not
  // from a failed line.
  st::Ang(1) = st::NCONST + 1;
  EXPECT_EQ(soft("", 1), 100);
  EXPECT_EQ(errors(), std::vector<std::string>{"  Too many soft angle constraints in phase: " +
                                               std::string(11, ' ') + "1  # limited to: " +
                                               std::string(9, ' ') + "500"});
}

}  // namespace
