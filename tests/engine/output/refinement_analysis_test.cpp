// The analysis of the refinement: effective reflection counts, parameter
// classes and shared parameters, the advice, and zero denominators.
#include "engine/output/refinement_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/state/code_tables.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/normal_matrix_storage.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "final_output_fixture.h"

namespace final_test {
namespace {

namespace out = engine::output;

// Bit fields, high to low: phase, three bits of kind, then one byte each for h, k and l offset by
// 128, so an index must lie in -128 to 127. Phase 1, kind 1 and 1 0 0 give 2^27 + 2^24 + 129 *
// 2^16 + 128 * 2^8 + 128 = 159481984.
int Pack(int phase, int kind, int h, int k, int l) {
  return static_cast<int>((static_cast<unsigned>(phase) << 27) + (static_cast<unsigned>(kind) << 24) +
                          (static_cast<unsigned>(h + 128) << 16) + (static_cast<unsigned>(k + 128) << 8) +
                          static_cast<unsigned>(l + 128));
}

// Compares whole records, so the column spacing and the number of decimals in an expected line are
// part of the test.
bool Has(const std::vector<std::string>& r, const std::string& line) {
  return std::find(r.begin(), r.end(), line) != r.end();
}
// Counts the records that contain the text; a record holding it twice still counts once.
long Count(const std::vector<std::string>& r, const std::string& text) {
  return std::count_if(r.begin(), r.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
}

// Starts each test from a flat pattern that fits exactly. A test then places reflections, changes
// the state it is about, and calls run() to get the summary records back.
class Analysis : public Final_Job {
 protected:
  void SetUp() override {
    Final_Job::SetUp();
    st::N_Patterns = 1, st::Nph = 1, st::Rpa = 1;
    st::Job(1) = 0, st::Uni(1) = 0, st::Nex(1) = 0;
    // The points run from 10.0 to 13.9, so a reflection at 14 or 15 lies beyond the last one.
    st::N_Points(1) = 40, st::Thmin(1) = 10.0f, st::Step(1) = 0.1f, st::Const_Step_Flag(1) = 1;
    for (int i = 1; i <= 40; ++i) {
      st::TXV(i, 1) = 10.0f + 0.1f * static_cast<float>(i - 1);
      // Observed and calculated values are equal, which is why the sums of differences over the
      // four regions are expected to be 0.00.
      st::Y(i, 1) = 100.0f, st::VAR(i, 1) = 100.0f, st::YC(i, 1) = 100.0f;
    }
    // Both phases are prepared although Nph is 1, so a test can go to two phases by raising Nph.
    for (int k = 1; k <= 2; ++k) {
      st::Phase_Inactive(k) = false, st::Contrib(k, 1) = 1, st::Irf(k, 1) = 0;
      st::Phase_Volume(1, k, 1) = 100.0f;
      st::Nsym(k) = 1, st::Nat(k) = 0, st::Nvk(k) = 0;
    }
    auto& f = st::Pattern_Fit_Statistics(1);
    f.Sum_Yobs = 4000.0f, f.Sum_Ynet = 2000.0f, f.Rp = 5.0f, f.Rp_Net = 8.0f, f.Chi2_B = 2.0f, f.Scor = 1.5f;
  }
  // n reflections of phase 1 at the positions given, FWHM 0.1; every point
  // lists all of them.
  static void Reflections(const std::vector<float>& x) {
    const int n = static_cast<int>(x.size());
    st::Nrefl_Phase(1, 1) = n;
    for (int t = 1; t <= n; ++t) {
      // The running number serves as h, which gives each reflection its own indices.
      st::IREFS(t, 1) = Pack(1, 1, t, 0, 0);
      st::REFS(t, 1, 1) = 0.1f, st::REFS(t, 2, 1) = x[static_cast<std::size_t>(t - 1)], st::REFS(t, 4, 1) = 2.0f;
    }
    // The word holds first + MaxREFLX * last, here first 1 and last n. With no positions last is
    // 0, an empty range.
    for (int i = 1; i <= 40; ++i) st::KR(i, 1) = 1 + st::MaxREFLX * n;
  }
  // Needs Nph and the reflections set beforehand, because the per-phase vectors take their length
  // from Nph. Only the Bragg R value and the number of refined parameters vary between tests.
  std::vector<std::string> run(float bragg = 4.0f, int n_refined = 1) {
    std::vector<float> chi2(st::Nph, 1.0f), rb(st::Nph, bragg), rf(st::Nph, 3.0f), iobs(st::Nph, 500.0f);
    out::Refinement_Analysis(1, st::Nph, n_refined, chi2, rb, rf, iobs);
    // The analysis overwrites the observed intensities with each phase's share of their sum; the
    // copy lets a test look at it after the local vector is gone.
    fraction = iobs;
    // Unit 8 stays open, so its buffered records must reach the disk before the file is read.
    io::flush(8);
    return test_support::file_records("job.sum");
  }
  std::vector<float> fraction;
};

// The peaks are 1.0 apart, ten times the FWHM of 0.1, so each counts as a whole reflection at all
// three levels.
TEST_F(Analysis, IsolatedReflectionsCountFully) {
  Reflections({11.0f, 12.0f, 13.0f});
  const auto r = run();
  EXPECT_TRUE(Has(r, " => Total number of \"independent\" reflections:      3"));
  EXPECT_TRUE(Has(r, "                      at level p=1.00  :   3.0"));
  EXPECT_TRUE(Has(r, "                      at level p=0.50  :   3.0"));
  EXPECT_TRUE(Has(r, "                      at level p=0.25  :   3.0"));
  EXPECT_TRUE(Has(r, "    2theta(degrees)/T.O.F(microsecs)/Energy(KeV) =>         11.000        13.000"));
  // The spacings follow from the positions, not from the 2.0 stored in REFS(t, 4): with wavelength
  // 1.54056, 1.54056 / (2 sin 5.5) = 8.0367 and Q = 2 pi / 8.0367 = 0.7818.
  EXPECT_TRUE(Has(r, "    D (angstroms  ) =>     8.0367    6.8044"));
  EXPECT_TRUE(Has(r, "    Q (angstroms-1) =>     0.7818    0.9234"));
  EXPECT_TRUE(Has(r, "    The average FWHM is:   0.1000  Fwhm(av)/step =   1.0000"));
  // The fifth column is the FWHM turned into Q: 2 pi / 1.54056 * cos 5.5 * 0.1 degrees in radians
  // = 0.00709.
  EXPECT_TRUE(Has(r, "       1      11.00   0.1000   0.7818  0.00709  0.32294  0.906"));
  EXPECT_TRUE(Has(r, "     1  100.00       0       0       3    3.00    3.00    3.00"));
  EXPECT_TRUE(Has(r, " => Sum(Yiobs-Yical):        0.00       0.00       0.00       0.00 <- Four regions"));
  // One phase holds the whole intensity: 500 / 500 = 1.
  EXPECT_FLOAT_EQ(fraction[0], 1.0f);
  io::flush(2);
  const auto rpa = test_support::file_records("job.rpa");
  EXPECT_TRUE(Has(rpa, "REFL     3    3.00    3.00    3.00"));
  EXPECT_TRUE(Has(rpa, "SCOR     1.5000"));
}

// The separation of 0.02 is below even a quarter of the FWHM, 0.025, so the two peaks overlap at
// every level and together count as one.
TEST_F(Analysis, CloseReflectionsCountHalf) {
  Reflections({11.0f, 11.02f});
  const auto r = run();
  EXPECT_TRUE(Has(r, " => Total number of \"independent\" reflections:      2"));
  for (const char* level : {"p=1.00", "p=0.50", "p=0.25"})
    EXPECT_TRUE(Has(r, std::string("                      at level ") + level + "  :   1.0")) << level;
}

TEST_F(Analysis, ParameterSharedByAnAtomAndAProfileSlot) {
  Reflections({11.0f, 12.0f, 13.0f, 14.0f, 15.0f});
  st::Nat(1) = 1;
  // Slot 20 of the phase and the first atom carry the same parameter number. The phase slot comes
  // first in the search order, so the parameter is classed as profile and the intensity count
  // stays 0.
  st::Phase_Param_Code(1, 20, 1) = 1;
  st::Xl_Code(1, 1) = 1;
  const auto r = run();
  EXPECT_TRUE(Has(r, "  -> The parameter:    1 appears   2 times"));
  EXPECT_TRUE(Has(r, "  -> The number of correlated parameters is :   1"));
  EXPECT_TRUE(Has(r, " => WARNING!!!  Parameter:    1 -> correlation of distinct kind"));
  EXPECT_TRUE(Has(r, "                Number of profile refined parameters:      1"));
  EXPECT_TRUE(Has(r, "    Number of intensity-affecting refined parameters:      0"));
  EXPECT_TRUE(Has(r, " => Please, check carefully what are you doing!"));
  // The warning about distinct kinds takes the place of a verdict on the refinement.
  EXPECT_EQ(Count(r, " => Your "), 0);
}

// The first slot in the order pattern, then per phase its parameters,
// vectors and atoms gives the class; the others count as occurrences.
TEST_F(Analysis, ClassesFollowTheSlotOrder) {
  st::Nph = 2;
  // Atoms are numbered on through the phases: with one atom each, atom 1 belongs to phase 1 and
  // atom 2 to phase 2. Parameter 2 therefore meets atom 1 before slot 20 of phase 2.
  st::Nat(1) = 1, st::Nat(2) = 1, st::Nvk(2) = 1;
  st::Pattern_Param_Code(1, 1) = 1, st::Phase_Param_Code(2, 5, 1) = 1;  // global, then profile
  st::Phase_Param_Code(2, 20, 1) = 2, st::Xl_Code(3, 1) = 2;            // atom of phase 1 first
  st::Kvec_Code(2, 1, 2) = 3;                                           // a vector: profile of phase 2
  st::Phase_Param_Code(1, 13, 1) = 4, st::Xl_Code(5, 2) = 4;            // preferred orientation
  st::Phase_Param_Code(1, 30, 1) = 7;                                   // beyond N_Refined
  const out::Parameter_Classes c = out::Classify_Refined_Parameters(1, 2, 5);
  using K = out::Slot_Kind;
  // Entry 0 is only a placeholder, as parameter numbers start at 1. Parameter 5 has no slot and
  // stays None.
  const K kind[] = {K::None, K::Global, K::Intensity, K::Vector, K::Intensity, K::None};
  // Distinct is 1 where a later slot is of another kind than the first, as for parameters 1 and 2.
  // Parameter 4 has two slots that both affect intensities, so it stays 0.
  const int phase[] = {0, 0, 1, 2, 1, 0}, occ[] = {0, 2, 2, 1, 2, 0}, distinct[] = {0, 1, 1, 0, 0, 0};
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    const auto& e = c.Params[static_cast<std::size_t>(n)];
    EXPECT_EQ(e.Kind, kind[n]);
    EXPECT_EQ(e.Phase, phase[n]);
    EXPECT_EQ(e.Occurrences, occ[n]);
    EXPECT_EQ(e.Distinct, distinct[n]);
  }
  EXPECT_EQ(c.Nglob, 1);
  // Parameters 2 and 4. Their slots in phase 2 add nothing to that phase's counts.
  EXPECT_EQ(c.Nint[1], 2);
  // This is the vector, parameter 3; a vector is counted with the profile parameters of its phase.
  EXPECT_EQ(c.Nprof[2], 1);
  EXPECT_TRUE(c.Preferred_Orientation);
}

TEST_F(Analysis, VeryGoodAndPreferredOrientation) {
  Reflections({11.0f, 12.0f, 13.0f, 14.0f, 15.0f});
  auto r = run();
  EXPECT_TRUE(Has(r, " => Your refinement seems to be very good!"));
  EXPECT_EQ(Count(r, "WARNING"), 0);
  // Refining this slot is what brings in the preferred orientation check; whether it warns then
  // depends on the job type alone.
  st::Phase_Param_Code(1, 12, 1) = 1;
  for (int job : {0, 2, 1, -1}) {
    SCOPED_TRACE(job);
    st::Job(1) = job;
    io::close(8);
    // Replacing the file on each pass keeps the records of earlier passes out of the counts.
    io::open(8, {.file = "job.sum", .status = io::Status::Replace, .action = io::Action::Write});
    r = run();
    const bool warned = job == 1 || job == -1;
    EXPECT_EQ(Count(r, "  Are you really dealing with a preferred orientation problem?"), warned ? 1 : 0);
    EXPECT_EQ(Count(r, " => WARNING!:"), warned ? 1 : 0);
    EXPECT_EQ(Has(r, " => Your refinement seems to be very good!"), !warned);
    EXPECT_TRUE(Has(r, "    Number of intensity-affecting refined parameters:      1"));
  }
}

// A correlation of -99 % between two refined parameters (the displacement
// parameters of two atoms): the analysis warns and does not call the
// refinement very good.
TEST_F(Analysis, StrongCorrelationsOfEitherSignAreNoVeryGoodRefinement) {
  Reflections({11.0f, 12.0f, 13.0f, 14.0f, 15.0f});
  st::N_Refined = 3;
  // With ones on the diagonal, the element (1, 2) is itself the correlation coefficient.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) st::RJAC(i, j) = i == j ? 1.0f : 0.0f;
  // The value 0.3 is the control below the 50 % limit; the other two differ only in sign and must
  // give the same warning.
  for (float r12 : {-0.992f, 0.3f, 0.992f}) {
    SCOPED_TRACE(r12);
    st::RJAC(1, 2) = st::RJAC(2, 1) = r12;
    io::close(8);
    io::open(8, {.file = "job.sum", .status = io::Status::Replace, .action = io::Action::Write});
    const auto r = run(4.0f, 3);
    const bool strong = std::abs(r12) > 0.5f;
    EXPECT_EQ(Has(r, " => Your refinement seems to be very good!"), !strong);
    EXPECT_EQ(Count(r, "    1 pair(s) of refined parameters correlated by more than 50 % (either sign)"), strong ? 1 : 0);
  }
}

TEST_F(Analysis, ZeroDenominatorsGiveZero) {
  st::Nph = 2;
  auto& f = st::Pattern_Fit_Statistics(1);
  f.Sum_Yobs = 0.0f, f.Sum_Ynet = 0.0f, f.Chi2_B = 0.0f;
  Reflections({});
  std::vector<float> chi2(2, 1.0f), rb(2, 4.0f), rf(2, 3.0f), iobs(2, 0.0f);
  // Called directly because run() would pass intensities of 500, and here their sum has to be
  // zero.
  out::Refinement_Analysis(1, 2, 0, chi2, rb, rf, iobs);
  io::flush(8);
  const auto r = test_support::file_records("job.sum");
  // Only the expected value falls to zero; the observed 5.00 is still the Rp set by the fixture.
  EXPECT_TRUE(Has(r, "  Expected Rp (background uncorrected):     0.00 Observed->     5.00"));
  EXPECT_TRUE(Has(r, "  -> Ratio Rp/Exp=cRp/cExp:     0.00"));
  EXPECT_TRUE(Has(r, "       2       0.00   0.0000   0.0000  0.00000  0.00000  0.000"));
  EXPECT_TRUE(Has(r, "    SCOR(p=1,1/2,1/4) =   0.0000  0.0000  0.0000"));
  // A division by zero would show up in the listing as one of these texts, so every record is
  // searched.
  for (const std::string& s : r) {
    EXPECT_EQ(s.find("nan"), std::string::npos) << s;
    EXPECT_EQ(s.find("NaN"), std::string::npos) << s;
    EXPECT_EQ(s.find("Inf"), std::string::npos) << s;
  }
  EXPECT_FLOAT_EQ(iobs[0], 0.0f);
}

}  // namespace
}  // namespace final_test
