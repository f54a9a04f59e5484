// Agreement factors of integrated intensities: sums, groups, weights,
// variance rescaling, twin fractions, lambda/2 companions, the profile-file
// order, the simulated-intensity file and the hand-over to the merging.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/data/integrated_data.h"
#include "engine/output/final_results.h"
#include "engine/output/reflection_lists.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/strfac_fixture.h"
#include "engine/sxtal/intensity_statistics.h"
#include "engine/sxtal/merge_equivalents.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "support/file_records.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace intensity_rfactors_test {

namespace {

namespace st = engine::state;
namespace sx = engine::sxtal;
namespace ft = strfac_test;
namespace io = plat::io;

constexpr int R = 40;

struct Refl {
  int h, k, l;
  float fobs, sigma, ff;
  int icod = 1, iww = 0;
  float s = 0.3f, corr = 1.0f;
};

class Rfactors : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    ft::new_job(R, 12);
    test_support::clear_captured();
    ASSERT_TRUE(ft::set_phase("P 1", {5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f}, 0));
    st::Nat(1) = 0;
    st::Irf(1, 1) = 4;
    st::Contrib(1, 1) = 1;
    st::Phase_Param(1, 1, 1) = 1.0f;
    st::RMub(1, 1) = 0.0f;
    st::Iwg(1) = 0;
    st::Cry = 0;
    plat::assign(st::Job_Code, "sx");
    plat::assign(st::Job_Title, "Test title");
  }
  void TearDown() override {
    for (int u : {7, 8, 9, 10, 15, 17, 77, 201}) io::close(u);
    test_support::release_test_job();
    Work_Directory::TearDown();
  }

  // Loads the reflections of phase t from its block top down and the
  // reader's statistics of the listed observations.
  static void Load(const std::vector<Refl>& list, int t = 1) {
    int slot = R;
    for (int q = 1; q < t; ++q) slot -= st::Nobs_Phase(q, 1);
    auto& s = st::Int_Stats(t, 1);
    s = st::Int_Stats_Type{};
    for (const Refl& r : list) {
      st::IREFS(slot, 1) = engine::data::Pack_Intensity_Indices(plat::FVec<int, 3>{{r.h, r.k, r.l}}, t);
      st::IHKL(slot, 1) = 0;
      st::ICOD(slot, 1) = r.icod;
      st::IWW(slot, 1) = r.iww;
      st::FOBS(slot, 1) = r.fobs;
      st::SIGM(slot, 1) = r.sigma;
      st::FF(slot, 1) = r.ff;
      st::CORR(slot, 1) = r.corr;
      st::REFS(slot, 4, 1) = r.s;
      if (r.fobs >= 0.0f && r.icod != 0) {
        ++s.Nobserv;
        s.SumF2 += r.fobs;
        s.SumF += std::sqrt(r.fobs);
      }
      --slot;
    }
    st::Nobs_Phase(t, 1) = static_cast<int>(list.size());
  }
  static void Open_Listings() {
    io::open(7, {"sx.out", io::Status::Replace, io::Action::Write});
    io::open(8, {"sx.sum", io::Status::Replace, io::Action::Write});
  }
};

// Hand-worked factors: Fo 100 against Ical 81 gives dF 1 and dF2 19.
TEST_F(Rfactors, SumsOfOneObservation) {
  Load({{1, 0, 0, 100.0f, 10.0f, 81.0f}});
  sx::Integrated_Intensity_Rfactors_Mono(1, 1, 2, 1);
  EXPECT_NEAR(st::Phase_R_Bragg(1, 1), 19.0f, 1e-4f);            // 100 x 19 / 100
  EXPECT_NEAR(st::Phase_Chi2(1, 1), 19.0f * 19.0f / 100.0f, 1e-4f);  // N - P = 1
  // RF = 100 x 1 / 10 appears in the mode-0 block.
  Open_Listings();
  sx::Integrated_Intensity_Rfactors_Mono(1, 1, 0, 1);
  io::close(7);
  const std::string out = slurp("sx.out");
  EXPECT_NE(out.find(" =>    RF  -factor :   10.0    "), std::string::npos) << out;
  EXPECT_NE(out.find(" =>  N_eff Reflect.:      1 with I >  0.00 sigma"), std::string::npos) << out;
}

// Weights: Iwg 3 with c = -0.001 multiplies by 1 - exp(-0.001 s^2); RMuc 1
// with a previous chi2 of 4 multiplies the variance by 4; Iwg 2 adds
// 0.04 P^2.
// The final lists of a powder pattern's integrated-intensity phase leave its
// R-factor in the final output's table, where the CIF files read it.
TEST_F(Rfactors, FinalListsOfAnIntegratedPhaseFillTheAgreementTable) {
  Load({{1, 0, 0, 100.0f, 10.0f, 81.0f}});
  engine::output::Bragg_R_Table.fill(0.0f);
  Open_Listings();
  engine::output::Phase_Reflection_Lists(1, 1);
  EXPECT_NEAR(engine::output::Bragg_R_Table(1, 1), 19.0f, 1e-4f);  // 100 x |100 - 81| / 100
}

TEST_F(Rfactors, WeightSchemes) {
  struct Case {
    int iwg;
    float rmuc, previous, expected;
  };
  const float D2 = 400.0f, s2 = 100.0f, sl = 0.5f;
  const float P2 = (120.0f + 2.0f * 100.0f) / 3.0f;
  const Case cases[] = {
      {3, 0.0f, 0.0f, (1.0f - std::exp(-0.001f * sl * sl)) * D2 / s2},
      {0, 1.0f, 4.0f, D2 / (4.0f * s2)},
      {0, 1.0f, 0.1f, D2 / s2},  // 0.1 or less: no rescaling
      {2, 0.0f, 0.0f, D2 / (s2 + 0.04f * P2 * P2)},
  };
  for (const Case& c : cases) {
    Load({{1, 0, 0, 120.0f, 10.0f, 100.0f, 1, 0, sl}});
    st::Iwg(1) = c.iwg;
    st::WGHT(1).Par = plat::FVec<float, 6>{{0.0f, 0.0f, -0.001f, 0.0f, 0.0f, 1.0f}};
    st::RMuc(1, 1) = c.rmuc;
    st::Phase_Chi2(1, 1) = c.previous;
    sx::Integrated_Intensity_Rfactors_Mono(1, 1, 2, 1);
    EXPECT_NEAR(st::Phase_Chi2(1, 1), c.expected, 1e-4f * c.expected) << c.iwg;
  }
}

// No observation: every factor 0 and the chi2 finite.
TEST_F(Rfactors, ExcludedPhaseGivesZeroNotNan) {
  Load({{1, 0, 0, 100.0f, 10.0f, 81.0f, 0}, {2, 0, 0, 50.0f, 10.0f, 40.0f, 0}});
  sx::Integrated_Intensity_Rfactors_Mono(1, 1, 2, 1);
  EXPECT_EQ(st::Phase_R_Bragg(1, 1), 0.0f);
  EXPECT_EQ(st::Phase_Chi2(1, 1), 0.0f);
}

// Three powder reflections -1, -1, 120: one observation against the sum;
// the members get lines without Iobs and Dif/sig.
TEST_F(Rfactors, GroupOfOverlappedReflections) {
  st::iPow(1, 1) = 2;
  Load({{1, 0, 0, -1.0f, 1.0f, 30.0f}, {0, 1, 0, -1.0f, 1.0f, 40.0f}, {0, 0, 1, 120.0f, 10.0f, 20.0f}});
  st::Int_Stats(1, 1).SumF2 = 120.0f;
  Open_Listings();
  sx::Integrated_Intensity_Rfactors_Mono(1, 1, 1, 1);
  io::close(7);
  EXPECT_NEAR(st::Phase_R_Bragg(1, 1), 25.0f, 1e-4f);  // 100 x (120 - 90) / 120
  const auto lines = test_support::file_records("sx.out");
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], " => Ical= scale*j*LP*Corr*F2  (C.W.)");
  for (int i : {2, 3, 4}) EXPECT_EQ(lines[static_cast<std::size_t>(i)].substr(26, 13), std::string(13, ' ')) << i;
  EXPECT_EQ(lines[5].substr(0, 22), std::string(22, ' '));
  EXPECT_NE(lines[5].find("120.0000      90.0000"), std::string::npos) << lines[5];
  EXPECT_NE(lines[5].find("3.0000"), std::string::npos) << lines[5];  // 30 / 10
}

// Simulation: the twin fraction scales domain 2 by 0.7 Scale1; companions
// of IWW 2, 0, 1 come from MaxREFLX - S - 1 and - 2; the ".int" of a phase
// whose reflections all have GAM 1 has no record.
TEST_F(Rfactors, SimulationScalesCompanionsAndIntFile) {
  st::Cry = 4;
  st::N_Domains(1) = 2;
  st::Phase_Param(1, 1, 1) = 2.0f;
  st::Phase_Param(1, 2, 1) = 0.3f;  // Dom_x1
  Load({{1, 0, 0, 0.0f, 1.0f, 10.0f, 2}, {0, 1, 0, 0.0f, 1.0f, 20.0f, 1}});
  for (int n : {R, R - 1}) st::GAM(n, 1) = 1.0f;
  sx::Integrated_Intensity_Rfactors_Mono(1, 1, 2, 1);
  EXPECT_NEAR(st::FOBS(R, 1), 0.7f * 2.0f * 10.0f, 1e-5f);
  EXPECT_NEAR(st::FOBS(R - 1, 1), 0.3f * 2.0f * 20.0f, 1e-5f);
  const auto lines = test_support::file_records("sx.int");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "(3i4,2f13.4,i3,4f8.4)");
  EXPECT_EQ(lines[4].substr(0, 4), "!  h");

  st::N_Domains(1) = 0;
  st::Phase_Param(1, 35, 1) = 0.5f;  // lambda/2 active
  st::Phase_Param(1, 2, 1) = 3.0f;   // Scale2
  Load({{1, 0, 0, 0.0f, 1.0f, 10.0f, 1, 2}, {0, 1, 0, 0.0f, 1.0f, 20.0f, 1, 0}, {0, 0, 1, 0.0f, 1.0f, 30.0f, 2, 1}});
  st::FF(R - 4, 1) = 4.0f;  // companion 1
  st::FF(R - 5, 1) = 6.0f;  // companion 2
  for (int n : {R - 4, R - 5}) st::CORR(n, 1) = 1.0f;
  sx::Integrated_Intensity_Rfactors_Mono(1, 1, 2, 1);
  EXPECT_NEAR(st::FOBS(R, 1), 2.0f * (10.0f + 0.5f * 4.0f), 1e-5f);
  EXPECT_NEAR(st::FOBS(R - 1, 1), 2.0f * 20.0f, 1e-5f);
  EXPECT_NEAR(st::FOBS(R - 2, 1), 3.0f * (30.0f + 0.5f * 6.0f), 1e-5f);
}

// The profile file lists the observations by ascending sin(theta)/lambda.
TEST_F(Rfactors, ProfileFileSorted) {
  st::Prf(1) = 1;
  Load({{1, 0, 0, 100.0f, 10.0f, 81.0f, 1, 0, 0.4f}, {2, 0, 0, 50.0f, 10.0f, 40.0f, 1, 0, 0.2f}});
  Open_Listings();
  sx::Integrated_Intensity_Rfactors_Mono(1, 1, 1, 1);
  const auto lines = test_support::file_records("sx.prf");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Test title");
  EXPECT_EQ(lines[2].substr(0, 12), "     0.20000");
  EXPECT_EQ(lines[3].substr(0, 12), "     0.40000");
  EXPECT_TRUE(exists("sx_bad_refl.hkl"));
}

// Fou 5 with two phases: the merge runs after the second phase only and
// the Fourier file then holds the merged list alone.
TEST_F(Rfactors, FourierFileMergedAfterLastPhase) {
  st::Nph = 2;
  st::Phase_Space_Group(2) = st::Phase_Space_Group(1);
  st::Phase_Cell_Record(2) = st::Phase_Cell_Record(1);
  st::Fou(1) = 5;
  st::Job(1) = 0;
  Load({{1, 0, 0, 100.0f, 10.0f, 81.0f}, {1, 0, 0, 90.0f, 10.0f, 81.0f}}, 1);
  Load({{2, 0, 0, 100.0f, 10.0f, 81.0f}}, 2);
  Open_Listings();
  io::open(9, {"sx.fou", io::Status::Replace, io::Action::ReadWrite});
  sx::Integrated_Intensity_Rfactors_Mono(1, 1, 1, 1);
  EXPECT_FALSE(exists("sx.mrg"));
  sx::Integrated_Intensity_Rfactors_Mono(1, 2, 1, 1);
  EXPECT_TRUE(exists("sx.mrg"));
  EXPECT_FALSE(io::is_connected(9));
  const auto lines = test_support::file_records("sx.fou");
  ASSERT_EQ(lines.size(), 2u);  // (1 0 0) twice merged, (2 0 0)
  EXPECT_EQ(lines[0].substr(0, 12), "   1   0   0");
  EXPECT_EQ(lines[1].substr(0, 12), "   2   0   0");
}

// Merging by calculated value: phase 12 names its files "_*_1"; a code of
// -3 takes Scale3 and is written as -3; Fc of 0.01 or less stays out of
// "_merged.int".
TEST_F(Rfactors, MergeByCalculatedValue) {
  const int t = 12;
  st::Nph = 12;
  st::Phase_Param(t, 1, 1) = 1.0f;
  st::Phase_Param(t, 3, 1) = 2.0f;  // Scale3
  for (int q = 1; q < t; ++q) st::Nobs_Phase(q, 1) = 0;
  Load({{1, 0, 0, 10.0f, 1.0f, 5.0f, -3, 0, 0.25f},
        {0, 1, 0, 14.0f, 1.0f, 5.0f, 3, 0, 0.25f},
        {0, 0, 1, 3.0f, 1.0f, 0.005f, 1, 0, 0.3f}},
       t);
  float rf = -1.0f;
  sx::Merge_Equivalents_K(1, t, rf);
  io::close(15);
  ASSERT_TRUE(exists("sx_*_1.mrg"));
  const auto merged = test_support::file_records("sx_*_1_merged.int");
  ASSERT_EQ(merged.size(), 5u);  // title, format, two header lines, one record
  EXPECT_EQ(merged[4].substr(0, 12), "   1   0   0");
  EXPECT_EQ(merged[4].substr(38, 3), " -3");
  EXPECT_NEAR(std::stof(merged[4].substr(12, 13)), 12.0f, 1e-4f);  // (10 + 14) / 2
  // RF = 100 (|12 - 10| + |3 - 0.005|) / (12 + 3)
  EXPECT_NEAR(rf, 100.0f * (2.0f + 2.995f) / 15.0f, 1e-3f);
  const std::string mrg = slurp("sx_*_1.mrg");
  EXPECT_NE(mrg.find(" => Number of equivalent          reflections:      2"), std::string::npos) << mrg;
}

}  // namespace

}  // namespace intensity_rfactors_test
