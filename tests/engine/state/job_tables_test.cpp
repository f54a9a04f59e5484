// Reset of the job tables before a PCR reading, and the phase copy.
#include "engine/state/job_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/state/messages.h"
#include "engine/state/normal_matrix_storage.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "support/job_limits.h"
#include "support/message_capture.h"

namespace {

namespace st = engine::state;
using test_support::captured;

// A small job: the work arrays for M = 10, R = 7, P = 3, O = 5 and two
// patterns, then the reset.
class Job_Tables : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::clear_captured();
    test_support::set_job_limits(10, 7, 3, 5, 2);
    st::Deallocate_Work_Arrays();
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
  }
  void TearDown() override {
    test_support::release_test_job();
    st::Reset_Global_State();
  }
};

// Gives the tables of a previous job values other than their defaults.
void dirty_tables() {
  st::Nph = 3;
  st::Nat(1) = 4;
  st::Nat(3) = 2;
  st::Job(80) = 5;
  st::Npr(2) = 1;
  st::Ioc(7) = 0;
  st::Prf(1) = 3;
  st::Pcr = 0;
  st::NCY = 20;
  st::Eps = 0.5f;
  st::R_an = 0.3f;
  st::Mat = 1;
  st::Cry = 2;
  st::ICYCLE = 9;
  st::Shift_Convergence_Test = 1;
  st::Nsolu = 4;
  st::Anm(2) = 1;
  st::Ls2(1) = -4;
  st::Thmin(3) = 5.0f;
  st::Step(1) = 0.05f;
  st::Cthm(1) = 0.8f;
  st::Iabscor(4) = 1;
  st::Cnorm(1) = 3.5f;
  st::Nba(1) = 12;
  st::Integrated_Pattern(2) = true;
  st::Wavelength(1, 2) = 0.7f;
  st::Wavelength(1, 1) = 1.2f;
  st::Wavelength_Weight(2, 1) = 0.4f;
  st::Excl_High(30, 80) = 160.0f;
  st::Bkg_Point_Pos(278, 2) = 90.0f;
  st::Laue_Flux_Table(150, 2, 80) = 0.0f;
  st::Laue_Flux_Setting(2, 1) = 7;
  plat::assign(st::Add_SF_Label(1, 1), "O2-");
  st::Jbt(2) = 3;
  st::Phase_Last_Slot(2) = 120;
  st::Phase_File_Number(1) = 3;
  st::Max_Amplitude(16) = 4.0f;
  st::Max_Dst(2) = 3.2f;
  plat::assign(st::Cell_Info(1), "# cell");
  st::Jtyp(1, 1) = 4;
  st::Jtyp(2, 1) = 2;
  st::Contrib(16, 80) = 1;
  st::Pattern_Cell(6, 3, 2) = 90.0f;
  st::Kvec(3, 384, 16) = 0.5f;
  st::xl(64, 830) = 1.0f;
  st::Xl_Code(1, 1) = 12;
  st::Pattern_Param(300, 80) = 2.0f;
  st::Phase_Param(2, 1, 1) = 0.002f;
  st::Phase_Param(3, 3, 1) = 0.01f;
  st::Phase_Param(1, 1, 2) = 0.3f;
  st::Phase_Param(1, 2, 1) = 7.0f;
  st::Phase_Param_Mult(16, 1800, 80) = 11.0f;
  st::Phase_Param_Code(1, 1, 1) = 5;
  st::Open_Error_Flag = true;
  plat::assign(st::Open_Error_Text, "cannot open");
}

TEST_F(Job_Tables, PhaseParametersStartFromTheFiveDefaultsOfPhaseOne) {
  dirty_tables();
  st::Reset_Global_State();
  struct Case {
    int phase, slot, pattern;
    float value;
  };
  const std::vector<Case> cases = {
      {1, 1, 1, 0.001f},     {1, 3, 1, 0.004133f}, {1, 4, 1, -0.007618f}, {1, 5, 1, 0.006255f},
      {1, 15, 1, 0.018961f}, {1, 2, 1, 0.0f},      {1, 6, 1, 0.0f},        {1, 1800, 1, 0.0f},
      // Phase 2 of the previous three-phase job, and phase 3: zero in every slot.
      {2, 1, 1, 0.0f},       {2, 3, 1, 0.0f},      {2, 4, 1, 0.0f},        {2, 5, 1, 0.0f},
      {2, 15, 1, 0.0f},      {3, 3, 1, 0.0f},
      // Phase 1 in the other patterns.
      {1, 1, 2, 0.0f},       {1, 3, 80, 0.0f},     {16, 1800, 80, 0.0f}};
  for (const Case& c : cases)
    EXPECT_EQ(st::Phase_Param(c.phase, c.slot, c.pattern), c.value)
        << c.phase << " " << c.slot << " " << c.pattern;
  for (int slot = 1; slot <= st::PHASE_PARAM_SLOTS; ++slot) {
    ASSERT_EQ(st::Phase_Param(2, slot, 1), 0.0f) << slot;
    ASSERT_EQ(st::Phase_Param(3, slot, 1), 0.0f) << slot;
  }
  EXPECT_EQ(st::Phase_Param_Mult(16, 1800, 80), 0.0f);
  EXPECT_EQ(st::Phase_Param_Code(1, 1, 1), 0);
}

TEST_F(Job_Tables, DefaultsOtherThanZero) {
  dirty_tables();
  st::Reset_Global_State();
  EXPECT_EQ(st::Nph, 1);
  EXPECT_EQ(st::Pcr, 1);
  EXPECT_EQ(st::NCY, 1);
  EXPECT_EQ(st::Eps, 0.1f);
  EXPECT_EQ(st::R_at, 1.0f);
  EXPECT_EQ(st::R_an, 1.0f);
  EXPECT_EQ(st::R_pr, 1.0f);
  EXPECT_EQ(st::R_gl, 1.0f);
  EXPECT_EQ(st::Plot_Pattern, 1);
  EXPECT_EQ(st::Shift_Convergence_Test, 0);
  for (int p : {1, 2, 80}) {
    EXPECT_EQ(st::Job(p), 2) << p;
    EXPECT_EQ(st::Npr(p), 7) << p;
    EXPECT_EQ(st::Ioc(p), 1) << p;
    EXPECT_EQ(st::Prf(p), 1) << p;
    EXPECT_EQ(st::Thmin(p), 1.0f) << p;
    EXPECT_EQ(st::Step(p), 0.02f) << p;
    EXPECT_EQ(st::Thmax(p), 150.0f) << p;
    EXPECT_EQ(st::Bkpos(p), 40.0f) << p;
    EXPECT_EQ(st::Wdt(p), 8.0f) << p;
    EXPECT_EQ(st::Cthm(p), 0.91f) << p;
    EXPECT_EQ(st::Iabscor(p), 2) << p;
    EXPECT_EQ(st::Cnorm(p), 1.0f) << p;
    EXPECT_EQ(st::Laue_Flux_Setting(1, p), 1) << p;
    EXPECT_EQ(st::Laue_Flux_Setting(2, p), 1) << p;
    EXPECT_EQ(st::Laue_Flux_Table(1, 1, p), 1.0f) << p;
    EXPECT_EQ(st::Laue_Flux_Table(150, 2, p), 1.0f) << p;
  }
  // Wavelengths and weights: pattern 1 only.
  EXPECT_EQ(st::Wavelength(1, 1), 1.54056f);
  EXPECT_EQ(st::Wavelength(2, 1), 1.54439f);
  EXPECT_EQ(st::Wavelength_Weight(1, 1), 1.0f);
  EXPECT_EQ(st::Wavelength_Weight(2, 1), 0.5f);
  for (int p : {2, 80})
    for (int i : {1, 2}) {
      EXPECT_EQ(st::Wavelength(i, p), 0.0f) << p;
      EXPECT_EQ(st::Wavelength_Weight(i, p), 0.0f) << p;
    }
  for (int ph : {1, 2, 16}) {
    EXPECT_EQ(st::Phase_Last_Slot(ph), 97) << ph;
    EXPECT_EQ(st::Phase_File_Number(ph), 1) << ph;
    EXPECT_EQ(st::Max_Amplitude(ph), 2.0f) << ph;
    EXPECT_EQ(st::Max_Dst(ph), 2.5f) << ph;
    EXPECT_EQ(st::Cell_Info(ph), std::string(80, ' ')) << ph;
  }
  EXPECT_EQ(st::Jtyp(1, 1), 2);
  EXPECT_EQ(st::Jtyp(2, 1), 0);
  EXPECT_EQ(st::Jtyp(1, 2), 0);
}

TEST_F(Job_Tables, TablesOfThePreviousJobAreCleared) {
  dirty_tables();
  st::Reset_Global_State();
  EXPECT_EQ(st::Nat(1), 0);
  EXPECT_EQ(st::Nat(3), 0);
  EXPECT_EQ(st::Mat, 0);
  EXPECT_EQ(st::Cry, 0);
  EXPECT_EQ(st::ICYCLE, 0);
  EXPECT_EQ(st::Nsolu, 0);
  EXPECT_EQ(st::Anm(2), 0);
  EXPECT_EQ(st::Ls2(1), 0);
  EXPECT_EQ(st::Nba(1), 0);
  EXPECT_FALSE(st::Integrated_Pattern(2));
  EXPECT_EQ(st::Excl_High(30, 80), 0.0f);
  EXPECT_EQ(st::Bkg_Point_Pos(278, 2), 0.0f);
  EXPECT_EQ(st::Add_SF_Label(1, 1), "    ");
  EXPECT_EQ(st::Jbt(2), 0);
  EXPECT_EQ(st::Contrib(16, 80), 0);
  EXPECT_EQ(st::Pattern_Cell(6, 3, 2), 0.0f);
  EXPECT_EQ(st::Kvec(3, 384, 16), 0.0f);
  EXPECT_EQ(st::xl(64, 830), 0.0f);
  EXPECT_EQ(st::Xl_Code(1, 1), 0);
  EXPECT_EQ(st::Pattern_Param(300, 80), 0.0f);
  EXPECT_FALSE(st::Open_Error_Flag);
  EXPECT_EQ(st::Open_Error_Text, std::string(st::FILE_CODE_LENGTH, ' '));
}

TEST_F(Job_Tables, StateSetBeforeTheResetSurvivesIt) {
  st::N_Patterns = 2;
  st::Patt_Flag(2) = 1;
  st::N_Points(1) = 1234;
  st::Pattern_Calc_Mode(1) = 3;
  st::Chi2_Initial = 1.0e8f;
  st::Chi2_Global = 2.5f;
  plat::assign(st::Job_Code, "cecoal");
  plat::assign(st::Data_File_Code(1), "cecoal1");
  plat::assign(st::Data_File_Ext(1), ".dat");
  plat::assign(st::Irf_File_Name(1), "d1a.irf");
  st::Output_Unit = 34;
  st::Reset_Global_State();
  EXPECT_EQ(st::MaxPOINT, 10);
  EXPECT_EQ(st::MaxREFLX, 7);
  EXPECT_EQ(st::N_Patterns, 2);
  EXPECT_EQ(st::Patt_Flag(2), 1);
  EXPECT_EQ(st::N_Points(1), 1234);
  EXPECT_EQ(st::Pattern_Calc_Mode(1), 3);
  EXPECT_EQ(st::Chi2_Initial, 1.0e8f);
  EXPECT_EQ(st::Chi2_Global, 2.5f);
  EXPECT_EQ(plat::trimmed(st::Job_Code), "cecoal");
  EXPECT_EQ(plat::trimmed(st::Data_File_Code(1)), "cecoal1");
  EXPECT_EQ(st::Data_File_Ext(1), ".dat  ");
  EXPECT_EQ(plat::trimmed(st::Irf_File_Name(1)), "d1a.irf");
  EXPECT_EQ(st::Output_Unit, 34);
  st::Output_Unit = 6;
}

TEST_F(Job_Tables, WorkArraysAreClearedWhereTheyArePresent) {
  st::NAMPAR(3) = plat::fixed("Scale_ph1_pat1", st::NAMPAR_LENGTH);
  st::VALX(0) = 1.0f;
  st::RJAC(3, 3) = 2.0f;
  st::Code_ph(7, 80) = 0;
  st::Code_ph(1, 1) = 5;
  st::extraSXinfo(7, 2) = "twin 2";
  st::SPEC_REF(1, 2) = true;
  st::REFS(7, 6, 2) = 44.0f;
  st::Mhv(3, 7) = {1.0f, 2.0f};
  st::Y(10, 2) = 100.0f;
  st::KR(10, 2) = 71;
  st::Aux_Arr(4, 7) = 3.0f;
  st::WGHT(2).Refine = true;
  st::WGHT(2).Par(1) = 0.7f;
  st::Reset_Global_State();
  EXPECT_EQ(st::NAMPAR(3), std::string(20, ' '));
  EXPECT_EQ(st::VALX(0), 0.0f);
  EXPECT_EQ(st::RJAC(3, 3), 0.0f);
  EXPECT_EQ(st::Code_ph(7, 80), 1);
  EXPECT_EQ(st::Code_ph(1, 1), 1);
  EXPECT_EQ(st::extraSXinfo(7, 2), std::string(60, ' '));
  EXPECT_FALSE(st::SPEC_REF(1, 2));
  EXPECT_EQ(st::REFS(7, 6, 2), 0.0f);
  EXPECT_EQ(st::Mhv(3, 7), std::complex<float>(0.0f, 0.0f));
  EXPECT_EQ(st::Y(10, 2), 0.0f);
  EXPECT_EQ(st::KR(10, 2), 0);
  // Aux_Arr and WGHT keep what they hold.
  EXPECT_EQ(st::Aux_Arr(4, 7), 3.0f);
  EXPECT_TRUE(st::WGHT(2).Refine);
  EXPECT_EQ(st::WGHT(2).Par(1), 0.7f);
  // Fresh records carry the weighting defaults through the reset.
  const st::Weighting_Type& w = st::WGHT(1);
  EXPECT_FALSE(w.Refine);
  const std::vector<float> par{0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / 3.0f};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(w.Par(i), par[static_cast<std::size_t>(i - 1)]) << i;

  // Arrays that are absent are passed over.
  st::Deallocate_Work_Arrays();
  st::Reset_Global_State();
  EXPECT_FALSE(st::Code_ph.allocated());
  EXPECT_FALSE(st::NAMPAR.allocated());
  EXPECT_EQ(st::Eps, 0.1f);
}

// Every element of the large tables and of the work arrays written by a
// previous job, from the first to the last: after the reset each reads its
// default, and so it does after the work arrays are released and created
// again for a job of the same limits (their storage is taken back) and of
// other limits.  The tables of texts are written in each round another way:
// every element through an iterator, the first and last elements by their
// subscripts and a section copied as a phase copy does, the last element
// through a pointer and the first through the storage, the whole table
// assigned and filled with another text.
TEST_F(Job_Tables, EveryElementWrittenBeforeTheResetReadsItsDefaultAfter) {
  auto dirty_all = [](auto& a, auto x) {
    for (auto& e : a) e = x;
  };
  auto dirty_texts = [&](auto& a, const std::string& x, int round) {
    if (round == 1) {
      dirty_all(a, x);
    } else if (round == 2) {
      a.storage()[0] = x;
      a.storage()[a.size() - 1] = x;
    } else {
      a.data()[a.size() - 1] = x;
      a.storage()[0] = x;
    }
  };
  auto count_other = [](const auto& a, auto x) {
    long n = 0;
    for (const auto& e : a) n += !(e == x);
    return n;
  };
  for (int round = 1; round <= 3; ++round) {
    dirty_all(st::Phase_Param, 1.5f);
    dirty_all(st::Phase_Param_Mult, -2.0f);
    dirty_all(st::Phase_Param_Code, 9);
    dirty_all(st::xl, 3.0f);
    dirty_all(st::Pattern_Param_Code, 4);
    dirty_all(st::Kvec, 0.5f);
    dirty_texts(st::Furth_Name, std::string(14, 'x'), round);
    if (round == 2) {
      st::Furth_Name(1, 1) = "Scale";
      st::Furth_Name(st::MAX_PHASES, st::PHASE_PARAM_SLOTS) = "Last";
      st::Furth_Name(3, 40) = "Bov";
      plat::copy_section(st::Furth_Name, 1, 3, st::Furth_Name, 9);
    }
    dirty_texts(st::NAMPAR, std::string(20, 'n'), round);
    if (round == 3) {
      // The whole table assigned from a copy written once, and a fill with
      // another text.
      plat::FArray<std::string, 2> copy = st::Furth_Name;
      copy(2, 7) = "Copied";
      st::Furth_Name = copy;
      st::NAMPAR.fill(std::string(20, 'f'));
    }
    dirty_all(st::RJAC, 1.0f);
    dirty_all(st::DERSTO, 2.0f);
    dirty_all(st::REFS, 3.0f);
    dirty_all(st::Y, 4.0f);
    dirty_all(st::KR, 5);
    dirty_all(st::Code_ph, std::int8_t{0});
    dirty_texts(st::extraSXinfo, std::string("twin"), round);
    if (round == 2) st::extraSXinfo(st::extraSXinfo.ubound(1), 1) = "domain";
    // Every Wyckoff orbit of every phase's space group, texts and counts.
    for (auto& g : st::Phase_Space_Group.v) {
      g.Wyckoff.Num_Orbits = quarzel::symmetry::MAX_ORBITS;
      for (auto& o : g.Wyckoff.Orbit.v) {
        o.Orbit_Multiplicity = 96;
        o.Orbit_Size = quarzel::symmetry::MAX_ORBIT_POSITIONS;
        o.Site = "48h";
        o.Orbit_Original = "x,x,z";
        for (auto& t : o.Orbit_Positions.v) t = "-x+1/2,y,-z+1/2";
      }
    }
    st::Reset_Global_State();
    // Phase 1 of pattern 1 keeps its five starting values.
    EXPECT_EQ(count_other(st::Phase_Param, 0.0f), 5) << round;
    EXPECT_EQ(st::Phase_Param(1, 15, 1), 0.018961f);
    EXPECT_EQ(count_other(st::Phase_Param_Mult, 0.0f), 0) << round;
    EXPECT_EQ(count_other(st::Phase_Param_Code, 0), 0) << round;
    EXPECT_EQ(count_other(st::xl, 0.0f), 0) << round;
    EXPECT_EQ(count_other(st::Pattern_Param_Code, 0), 0) << round;
    EXPECT_EQ(count_other(st::Kvec, 0.0f), 0) << round;
    EXPECT_EQ(count_other(st::Furth_Name, std::string(14, ' ')), 0) << round;
    EXPECT_EQ(count_other(st::NAMPAR, std::string(20, ' ')), 0) << round;
    EXPECT_EQ(count_other(st::RJAC, 0.0f), 0) << round;
    EXPECT_EQ(count_other(st::DERSTO, 0.0f), 0) << round;
    EXPECT_EQ(count_other(st::REFS, 0.0f), 0) << round;
    EXPECT_EQ(count_other(st::Y, 0.0f), 0) << round;
    EXPECT_EQ(count_other(st::KR, 0), 0) << round;
    EXPECT_EQ(count_other(st::Code_ph, std::int8_t{1}), 0) << round;
    EXPECT_EQ(count_other(st::extraSXinfo, std::string(60, ' ')), 0) << round;
    // Orbits of no group, texts of zero bytes.
    long orbits = 0, texts = 0;
    const std::string zeros(40, '\0');
    for (const auto& g : st::Phase_Space_Group.v) {
      orbits += g.Wyckoff.Num_Orbits != 0;
      for (const auto& o : g.Wyckoff.Orbit.v) {
        orbits += o.Orbit_Multiplicity != 0 || o.Orbit_Size != 0;
        texts += !(o.Site == zeros.substr(0, 6)) + !(o.Orbit_Original == zeros);
        texts += count_other(o.Orbit_Positions.v, plat::Text<40>{});
      }
    }
    EXPECT_EQ(orbits, 0) << round;
    EXPECT_EQ(texts, 0) << round;

    // The next job: the arrays released and created again, written all over
    // in between; the third job has other limits.
    dirty_all(st::Y, 6.0f);
    dirty_all(st::DERSTO, 7.0f);
    dirty_texts(st::extraSXinfo, std::string(60, 'y'), 4 - round);
    dirty_texts(st::NAMPAR, std::string(20, 'm'), 4 - round);
    st::Deallocate_Work_Arrays();
    if (round == 2) test_support::set_job_limits(3000, 2500, 40, 200, 3);
    st::Allocate_Work_Arrays();
    EXPECT_EQ(st::extraSXinfo.extent(1), round == 1 ? 7 : 2500) << round;
    EXPECT_EQ(st::extraSXinfo.extent(2), round == 1 ? 2 : 3) << round;
    EXPECT_EQ(count_other(st::Y, 0.0f), 0) << round;
    EXPECT_EQ(count_other(st::DERSTO, 0.0f), 0) << round;
    EXPECT_EQ(count_other(st::extraSXinfo, std::string(60, ' ')), 0) << round;
    EXPECT_EQ(count_other(st::NAMPAR, std::string(20, ' ')), 0) << round;
    EXPECT_EQ(st::WGHT(1).Par(1), 0.2f);
    st::Reset_Global_State();
  }
}

TEST_F(Job_Tables, JobScalarsAloneLeaveTheTables) {
  dirty_tables();
  st::Reset_Job_Scalars();
  EXPECT_EQ(st::Nph, 1);
  EXPECT_EQ(st::Mat, 0);
  EXPECT_EQ(st::Ls2(1), 0);
  EXPECT_EQ(st::Anm(2), 0);
  EXPECT_EQ(st::Ioc(7), 1);
  EXPECT_EQ(st::Phase_Last_Slot(2), 97);
  EXPECT_EQ(st::Shift_Convergence_Test, 0);
  EXPECT_FALSE(st::Open_Error_Flag);
  // Tables of the other groups keep the previous job's values.
  EXPECT_EQ(st::Job(80), 5);
  EXPECT_EQ(st::Thmin(3), 5.0f);
  EXPECT_EQ(st::Wavelength(1, 2), 0.7f);
  EXPECT_EQ(st::Jbt(2), 3);
  EXPECT_EQ(st::Phase_Param(2, 1, 1), 0.002f);
  EXPECT_EQ(st::xl(64, 830), 1.0f);
  EXPECT_EQ(st::Max_Dst(2), 3.2f);
}

// ---- Phase copy -------------------------------------------------------------------

// Everything a phase copy may write, to see that a refused copy writes nothing.
struct Phase_Snapshot {
  plat::FVec<int, st::MAX_PHASES> nat, jbt;
  plat::FArray<float, 2> xl;
  plat::FArray<int, 2> xl_code, contrib;
  plat::FArray<float, 3> phase_param, kvec;
  plat::FVec<std::string, st::MAX_PHASES> cell_info;

  static Phase_Snapshot take() {
    return {st::Nat, st::Jbt, st::xl, st::Xl_Code, st::Contrib, st::Phase_Param, st::Kvec,
            st::Cell_Info};
  }
  bool operator==(const Phase_Snapshot& o) const {
    return nat == o.nat && jbt == o.jbt && xl.storage() == o.xl.storage() &&
           xl_code.storage() == o.xl_code.storage() && contrib.storage() == o.contrib.storage() &&
           phase_param.storage() == o.phase_param.storage() && kvec.storage() == o.kvec.storage() &&
           cell_info == o.cell_info;
  }
};

// Phase ph gets marks of its own in every kind of table.
void mark_phase(int ph) {
  st::Jbt(ph) = 10 + ph;
  st::Isy(ph) = ph;
  st::ATZ(ph) = 100.0f * ph;
  st::Max_Dst(ph) = 3.0f + ph;
  plat::assign(st::Bvs_Word(ph), "BVS");
  plat::assign(st::Cell_Info(ph), "# phase " + std::to_string(ph));
  st::Nvk(ph) = 1;
  st::Kvec(1, 1, ph) = 0.5f * ph;
  st::Kvec_Code(3, 384, ph) = ph;
  for (int p : {1, 2, 80}) {
    st::Contrib(ph, p) = 1;
    st::Irf(ph, p) = ph + p;
    st::RMuc(ph, p) = 0.25f * ph;
    st::Pattern_Cell(4, ph, p) = 90.0f + ph;
    st::Phase_Param(ph, 1, p) = 0.001f * ph + p;
    st::Phase_Param_Mult(ph, 1800, p) = 1.0f * ph;
    st::Phase_Param_Code(ph, 97, p) = ph * 10 + p;
  }
  st::Phase_Last_Slot(ph) = 97 + ph;
  st::Phase_File_Number(ph) = ph;
  st::Max_Amplitude(ph) = 3.0f;
  st::Furth_Name(ph, 1800) = "A" + std::to_string(ph) + std::string(12, ' ');
  st::Phase_Laue_Class(ph) = ph;
  st::Sym_Rot_Index(ph, 384) = -ph;
  st::Mag_Rot_Index(ph, 8, 384) = ph;
  st::Magnetic_Group_Lines(ph).assign(2, "SYMM x,y,z");
  st::N_vector_modes(ph) = ph;
}

// Atom a gets the mark m in its slots 1 and 64.
void mark_atom(int a, float m) {
  st::xl(1, a) = m;
  st::xl(64, a) = -m;
  st::Xl_Mult(2, a) = m;
  st::Xl_Code(1, a) = static_cast<int>(m);
}

TEST_F(Job_Tables, CopyOfTheOnlyPhase) {
  st::Nph = 1;
  st::Nat(1) = 3;
  mark_phase(1);
  for (int a = 1; a <= 4; ++a) mark_atom(a, static_cast<float>(a));
  st::Copy_Phase(1);
  EXPECT_TRUE(captured().lines.empty());
  EXPECT_EQ(st::Nph, 1);
  EXPECT_EQ(st::Nat(2), 3);
  EXPECT_EQ(st::Jbt(2), 11);
  EXPECT_EQ(st::Isy(2), 1);
  EXPECT_EQ(st::ATZ(2), 100.0f);
  EXPECT_EQ(st::Max_Dst(2), 4.0f);
  EXPECT_EQ(plat::trimmed(st::Bvs_Word(2)), "BVS");
  EXPECT_EQ(plat::trimmed(st::Cell_Info(2)), "# phase 1");
  EXPECT_EQ(st::Kvec(1, 1, 2), 0.5f);
  EXPECT_EQ(st::Kvec_Code(3, 384, 2), 1);
  for (int p : {1, 2, 80}) {
    EXPECT_EQ(st::Contrib(2, p), 1) << p;
    EXPECT_EQ(st::Irf(2, p), 1 + p) << p;
    EXPECT_EQ(st::RMuc(2, p), 0.25f) << p;
    EXPECT_EQ(st::Pattern_Cell(4, 2, p), 91.0f) << p;
    EXPECT_EQ(st::Phase_Param(2, 1, p), st::Phase_Param(1, 1, p)) << p;
    EXPECT_EQ(st::Phase_Param_Mult(2, 1800, p), 1.0f) << p;
    EXPECT_EQ(st::Phase_Param_Code(2, 97, p), 10 + p) << p;
  }
  // The reset defaults of phase 1 in pattern 1 go along.
  EXPECT_EQ(st::Phase_Param(2, 3, 1), 0.004133f);
  EXPECT_EQ(st::Jtyp(2, 1), 2);
  // The atoms follow those of phase 1: atom 1 to atom 4, and so on; atom 4
  // (beyond the last in use) goes to atom 7.
  for (int a = 1; a <= 4; ++a) {
    EXPECT_EQ(st::xl(1, 3 + a), static_cast<float>(a)) << a;
    EXPECT_EQ(st::xl(64, 3 + a), -static_cast<float>(a)) << a;
    EXPECT_EQ(st::Xl_Mult(2, 3 + a), static_cast<float>(a)) << a;
    EXPECT_EQ(st::Xl_Code(1, 3 + a), a) << a;
  }
  for (int a = 1; a <= 3; ++a) EXPECT_EQ(st::xl(1, a), static_cast<float>(a)) << a;
  // Not copied: the target keeps its defaults.
  EXPECT_EQ(st::Phase_Last_Slot(2), 97);
  EXPECT_EQ(st::Phase_File_Number(2), 1);
  EXPECT_EQ(st::Max_Amplitude(2), 2.0f);
  EXPECT_EQ(st::N_vector_modes(2), 0);
  // The further-parameter names and the symmetry tables go along.
  EXPECT_EQ(plat::trimmed(st::Furth_Name(2, 1800)), "A1");
  EXPECT_EQ(st::Phase_Laue_Class(2), 1);
  EXPECT_EQ(st::Sym_Rot_Index(2, 384), -1);
  EXPECT_EQ(st::Mag_Rot_Index(2, 8, 384), 1);
  EXPECT_EQ(st::Magnetic_Group_Lines(2).size(), 2u);
}

TEST_F(Job_Tables, CopyOfAMiddlePhaseReadsTheAtomsBeforeTheyAreOverwritten) {
  // Phases of 2, 3 and 1 atoms: phase 2 holds atoms 3 to 5, all phases end
  // at atom 6.  Atoms from 3 on go to atoms from 7 on.
  st::Nph = 3;
  st::Nat(1) = 2;
  st::Nat(2) = 3;
  st::Nat(3) = 1;
  for (int ph = 1; ph <= 3; ++ph) mark_phase(ph);
  for (int a = 1; a <= 12; ++a) mark_atom(a, 10.0f * a);
  st::Copy_Phase(2);
  EXPECT_EQ(st::Nat(4), 3);
  EXPECT_EQ(st::Jbt(4), 12);
  EXPECT_EQ(st::Phase_Param_Code(4, 97, 80), 100);
  // Atoms 1 to 6 in place; 7, 8, 9 the atoms of phase 2; 10 old atom 6; 11
  // old atom 7 (since overwritten itself).
  const std::vector<float> expected = {10, 20, 30, 40, 50, 60, 30, 40, 50, 60, 70, 80, 90};
  for (int a = 1; a <= 13; ++a)
    EXPECT_EQ(st::xl(1, a), expected[static_cast<std::size_t>(a - 1)]) << a;
  EXPECT_EQ(st::xl(1, 830), 0.0f);
}

TEST_F(Job_Tables, RefusedCopiesChangeNothing) {
  struct Case {
    int phases;
    int atoms_before;  // atoms of the phases other than the source, phase 2 on
    int source_atoms;  // atoms of phase 1, the source
    std::string line;
  };
  const std::string phases_line =
      " => Error copying the Phase. You already have the maximum number of phases allowed!";
  const std::string atoms_line =
      " => Error copying the Phase. The maximum number of atoms allowed was superada!";
  const std::vector<Case> cases = {
      {16, 0, 1, phases_line},
      {2, 769, 31, atoms_line},  // 800 atoms in all, 831 after the copy
      {2, 0, 416, atoms_line},
  };
  for (const Case& c : cases) {
    test_support::clear_captured();
    st::Reset_Global_State();
    st::Nph = c.phases;
    st::Nat(1) = c.source_atoms;
    st::Nat(2) = c.atoms_before;
    mark_phase(1);
    mark_atom(1, 5.0f);
    const Phase_Snapshot before = Phase_Snapshot::take();
    st::Copy_Phase(1);
    EXPECT_EQ(captured().lines, std::vector<std::string>{c.line}) << c.phases;
    EXPECT_TRUE(Phase_Snapshot::take() == before) << c.phases;
    EXPECT_EQ(st::Nph, c.phases);
  }
}

TEST_F(Job_Tables, CopiesAtTheLimits) {
  // 15 phases: the copy fills phase 16.
  st::Nph = 15;
  mark_phase(3);
  st::Copy_Phase(3);
  EXPECT_TRUE(captured().lines.empty());
  EXPECT_EQ(st::Jbt(16), 13);
  EXPECT_EQ(st::Phase_Param(16, 1, 80), st::Phase_Param(3, 1, 80));

  // 800 atoms in all: a phase of 30 atoms still fits, to the last atom.
  st::Reset_Global_State();
  st::Nph = 2;
  st::Nat(1) = 30;
  st::Nat(2) = 770;
  mark_atom(30, 7.0f);
  st::Copy_Phase(1);
  EXPECT_TRUE(captured().lines.empty());
  EXPECT_EQ(st::Nat(3), 30);
  EXPECT_EQ(st::xl(1, 830), 7.0f);
  EXPECT_EQ(st::xl(64, 830), -7.0f);
}

TEST_F(Job_Tables, PhaseNumberOutsideTheJob) {
  st::Nph = 2;
  for (int s : {0, 3, -1}) {
    test_support::clear_captured();
    const Phase_Snapshot before = Phase_Snapshot::take();
    st::Copy_Phase(s);
    EXPECT_EQ(captured().lines,
              std::vector<std::string>{" => Error copying the Phase. The phase number is out of range!"})
        << s;
    EXPECT_TRUE(Phase_Snapshot::take() == before) << s;
  }
}

}  // namespace
