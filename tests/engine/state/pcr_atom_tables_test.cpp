// The atom tables of the PCR reader: their reset before a PCR reading and
// their place in the phase copy.
#include "engine/state/pcr_atom_tables.h"

#include <gtest/gtest.h>

#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "support/job_limits.h"
#include "support/message_capture.h"

namespace {

namespace st = engine::state;

// Fixture with a small job of one pattern. Arrays that an earlier test may have left are released
// before new ones are made to the limits just set, and the reset comes last, so the tables start
// from their defaults.
class Pcr_Atom_Tables : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::clear_captured();
    test_support::set_job_limits(10, 7, 3, 5, 1);
    st::Deallocate_Work_Arrays();
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
  }
  void TearDown() override {
    test_support::release_test_job();
    st::Reset_Global_State();
  }
};

// Atom a of a previous job, and the records and phase tables it used.
void dirty(int a, int iph) {
  // Gives one atom and the tables of phase iph values other than their defaults, so that a reset
  // and a copy both show. The object and model records sit at fixed positions, 1 and 50, whatever
  // a and iph are.
  plat::assign(st::Typ(a), "SASH");
  plat::assign(st::Atom_Info(a), "# CONN Fe O");
  st::N_t(a) = 5;
  st::Spc(a) = 1;
  st::Nki(a) = 6;
  st::Dvek(6, a) = 384;
  st::Disp_FF(14, a) = 2.5f;
  st::Disp_FF_Mult(1, a) = 11.0f;
  st::Kvec_Moment_Flag(384, iph) = 1;
  st::Kvec_Displacement_Flag(0, iph) = 1;
  st::Multi_Cell_Matrix(1, 1, iph) = 2.0f;
  st::Multi_Cell_Origin(3, iph) = 0.5f;
  st::Sash_Count = 1;
  st::Sash_Table(1).Type = "klj ";
  st::Sash_Table(1).Terms(2, 12) = 4;
  st::Mag_FF_Count = 50;
  st::Mag_FF_Model(50).Text_Flag = -1;
  plat::assign(st::Mag_FF_Model(50).Frame_Text, "1 2 Fe1 O1 O2 O3");
  st::Mag_FF_Model(50).Exponents(6) = 4;
  st::Mag_FF_Model(50).Angle = 30.0f;
  st::Mag_FF_Model(50).Axis(3) = 1.0f;
}

TEST_F(Pcr_Atom_Tables, ResetBeforeTheNextJob) {
  dirty(830, 16);
  // The first group of the reset clears the object and model records only.
  st::Reset_Job_Scalars();
  EXPECT_EQ(st::Sash_Count, 0);
  EXPECT_EQ(st::Sash_Table(1).Type, "    ");
  EXPECT_EQ(st::Sash_Table(1).Terms(2, 12), 0);
  EXPECT_EQ(st::Mag_FF_Count, 0);
  const st::Mag_FF_Model_Record& m = st::Mag_FF_Model(50);
  EXPECT_EQ(m.Text_Flag, 0);
  EXPECT_TRUE(plat::is_blank(m.Frame_Text));
  // Clearing leaves blanks at the full length of 80, not an empty string.
  EXPECT_EQ(m.Frame_Text.size(), 80u);
  EXPECT_EQ(m.Exponents(6), 0);
  // Angle and axis are kept.
  EXPECT_EQ(m.Angle, 30.0f);
  EXPECT_EQ(m.Axis(3), 1.0f);
  // The atom tables survive this group; it takes Reset_Global_State below to clear them.
  EXPECT_EQ(st::N_t(830), 5);

  st::Reset_Global_State();
  EXPECT_EQ(st::Typ(830), "    ");
  EXPECT_EQ(st::Atom_Info(830), std::string(80, ' '));
  EXPECT_EQ(st::N_t(830), 0);
  EXPECT_EQ(st::Nki(830), 0);
  EXPECT_EQ(st::Dvek(6, 830), 0);
  EXPECT_EQ(st::Disp_FF(14, 830), 0.0f);
  EXPECT_EQ(st::Disp_FF_Mult(1, 830), 0.0f);
  EXPECT_EQ(st::Kvec_Moment_Flag(384, 16), 0);
  EXPECT_EQ(st::Kvec_Displacement_Flag(0, 16), 0);
  // The default matrix is the identity, not zero: 1 on the diagonal, 0 beside it.
  EXPECT_EQ(st::Multi_Cell_Matrix(1, 1, 16), 1.0f);
  EXPECT_EQ(st::Multi_Cell_Matrix(1, 2, 16), 0.0f);
  EXPECT_EQ(st::Multi_Cell_Origin(3, 16), 0.0f);
}

TEST_F(Pcr_Atom_Tables, PhaseCopyCarriesTheAtomTables) {
  // Phase 1 owns atom 1 and phase 2 atoms 2 and 3, so the copy, phase 3, begins at atom 4. Atom 2
  // goes to 4, and atom 3, the one filled by dirty, goes to 5.
  st::Nph = 2;
  st::Nat(1) = 1;
  st::Nat(2) = 2;
  plat::assign(st::Atom_Label(2), "Fe1");
  dirty(3, 2);
  st::Copy_Phase(2);
  // The copy of phase 2 holds atoms 4 and 5.
  EXPECT_EQ(plat::trimmed(st::Atom_Label(4)), "Fe1");
  EXPECT_EQ(st::Typ(5), "SASH");
  EXPECT_EQ(plat::trimmed(st::Atom_Info(5)), "# CONN Fe O");
  EXPECT_EQ(st::N_t(5), 5);
  EXPECT_EQ(st::Spc(5), 1);
  EXPECT_EQ(st::Dvek(6, 5), 384);
  EXPECT_EQ(st::Disp_FF(14, 5), 2.5f);
  EXPECT_EQ(st::Disp_FF_Mult(1, 5), 11.0f);
  EXPECT_EQ(st::Kvec_Moment_Flag(384, 3), 1);
  EXPECT_EQ(st::Kvec_Displacement_Flag(0, 3), 1);
  EXPECT_EQ(st::Multi_Cell_Matrix(1, 1, 3), 2.0f);
  EXPECT_EQ(st::Multi_Cell_Origin(3, 3), 0.5f);
  // The source keeps its atoms.
  EXPECT_EQ(st::N_t(3), 5);
  // Atom 1 belongs to phase 1 and must not be touched by copying phase 2.
  EXPECT_EQ(st::Typ(1), "    ");
}

}  // namespace
