// The slot update of a phase after a cycle, the record of refined
// parameters, the range checks and the range corrections.
#include <cmath>
#include <string>
#include <vector>

#include "engine/lsq/box_limits.h"
#include "profile_parameters_fixture.h"

namespace lsq_test {
namespace {

using Slot_Update = Phase_Cycle;

TEST_F(Slot_Update, ShiftSigmaAndRecordOfRefinedSlots) {
  st::R_pr = 0.5f;
  Slot(2) = 0.7f;                            // fixed: kept, shift and sigma 0
  Slot(3) = 0.02f, Refine(3, 5, -1.0f, 0.004f, 0.0001f);  // parameter 5: first a negative slot ...
  Slot(5) = 0.01f, Refine(5, 5, 0.5f, 0.004f, 0.0001f);   // ... then the recorded one
  Slot(14) = 0.1f, Refine(14, 6, -2.0f, 0.01f, 0.0004f);  // only non-positive multipliers
  Slot(15) = 0.3f, Refine(15, 7, 0.0f, 0.01f, 0.0004f);
  Slot(17) = 0.4f, Refine(17, 8, 1.0f, -0.02f, 0.0009f);
  st::VALX(6) = 11.0f, st::SVALX(6) = 12.0f, st::DVX(6) = 13.0f;
  st::VALX(7) = 21.0f;
  Run(false, false);

  EXPECT_FLOAT_EQ(Slot(2), 0.7f);
  EXPECT_EQ(lsq::Slot_Shift(2), 0.0f);
  EXPECT_EQ(lsq::Slot_Sigma(2), 0.0f);
  // Shift R m VX, sigma |m sqrt(RJAC)|.
  EXPECT_FLOAT_EQ(lsq::Slot_Shift(3), -0.002f);
  EXPECT_FLOAT_EQ(lsq::Slot_Sigma(3), 0.01f);
  EXPECT_FLOAT_EQ(Slot(3), 0.018f);
  EXPECT_FLOAT_EQ(lsq::Slot_Shift(5), 0.001f);
  EXPECT_FLOAT_EQ(lsq::Slot_Sigma(5), 0.005f);
  EXPECT_FLOAT_EQ(Slot(5), 0.011f);
  EXPECT_TRUE(stored(5));
  EXPECT_FLOAT_EQ(st::VALX(5), 0.011f);
  EXPECT_FLOAT_EQ(st::SVALX(5), 0.005f);
  EXPECT_FLOAT_EQ(st::DVX(5), 0.001f);
  // Moved by their own multipliers, not recorded.
  EXPECT_FLOAT_EQ(Slot(14), 0.09f);
  EXPECT_FLOAT_EQ(lsq::Slot_Sigma(14), 0.04f);
  EXPECT_FLOAT_EQ(Slot(15), 0.3f);
  EXPECT_FALSE(stored(6));
  EXPECT_FALSE(stored(7));
  EXPECT_EQ(st::VALX(6), 11.0f);
  EXPECT_EQ(st::SVALX(6), 12.0f);
  EXPECT_EQ(st::DVX(6), 13.0f);
  EXPECT_EQ(st::VALX(7), 21.0f);
  EXPECT_FLOAT_EQ(st::VALX(8), 0.39f);
  EXPECT_FLOAT_EQ(st::SVALX(8), 0.03f);
  EXPECT_FLOAT_EQ(st::DVX(8), -0.01f);
  EXPECT_TRUE(messages().empty());
  EXPECT_TRUE(records(7).empty());
}

// The update over the coded slots gathered for a cycle's results: the
// same values as the walk of every slot, the shifts and sigmas of the
// slots without a code cleared; once forgotten, a code added later counts.
TEST_F(Slot_Update, GatheredCodedSlotsUpdateAsEverySlot) {
  st::N_Patterns = 2;
  st::R_pr = 0.5f;
  Slot(3) = 0.02f, Refine(3, 5, -1.0f, 0.004f, 0.0001f);
  Slot(5) = 0.01f, Refine(5, 5, 0.5f, 0.004f, 0.0001f);
  Slot(17) = 0.4f, Refine(17, 8, 1.0f, -0.02f, 0.0009f);
  Slot(4, 2) = 0.3f, Refine(4, 7, 1.0f, 0.1f, 0.0004f, 2);
  for (const int s : {2, 4, 1800}) lsq::Slot_Shift(s) = 9.0f, lsq::Slot_Sigma(s) = 9.0f;
  lsq::Gather_Coded_Slots();
  lsq::Update_Phase_Slots(1, 1, box_count, stored);
  EXPECT_FLOAT_EQ(lsq::Slot_Shift(3), -0.002f);
  EXPECT_FLOAT_EQ(lsq::Slot_Sigma(3), 0.01f);
  EXPECT_FLOAT_EQ(Slot(3), 0.018f);
  EXPECT_FLOAT_EQ(Slot(5), 0.011f);
  EXPECT_TRUE(stored(5));
  EXPECT_FLOAT_EQ(st::VALX(5), 0.011f);
  EXPECT_FLOAT_EQ(st::VALX(8), 0.39f);
  for (const int s : {2, 4, 1800}) {
    EXPECT_EQ(lsq::Slot_Shift(s), 0.0f) << s;
    EXPECT_EQ(lsq::Slot_Sigma(s), 0.0f) << s;
  }
  // The code of pattern 2 is pattern 2's alone.
  EXPECT_FLOAT_EQ(Slot(4, 2), 0.3f);
  lsq::Forget_Coded_Slots();
  Slot(20) = 0.1f, Refine(20, 6, 1.0f, 0.2f, 0.0001f);
  lsq::Update_Phase_Slots(1, 1, box_count, stored);
  EXPECT_FLOAT_EQ(Slot(20), 0.2f);
}

// The coded slots kept while the cycles run are taken again only for the
// job they were gathered for: a change of the patterns, the phases or the
// refined parameters, or the end of the scope, makes the next gather read
// the codes again (here each with a code added that only a new gather
// sees).
TEST_F(Slot_Update, KeptCodedSlotsAreGatheredAgainForAnotherJob) {
  const auto listed = [](int pattern, int phase) {
    const std::vector<short>* list = lsq::Gathered_Coded_Slots(pattern, phase);
    return list ? *list : std::vector<short>{-1};
  };
  struct Case {
    const char* what;
    void (*change)();
    int pattern, phase;
  };
  const std::vector<Case> cases = {
      {"a pattern more", [] { st::N_Patterns = 3; }, 3, 1},
      {"a phase more", [] { st::Nph = 2; }, 1, 2},
      {"other refined parameters", [] { st::N_Refined = 120; }, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    st::Phase_Param_Code.fill(0);
    st::N_Patterns = 2, st::Nph = 1, st::N_Refined = 100;
    st::Phase_Param_Code(1, 3, 1) = 5;
    const lsq::Kept_Coded_Slots kept;
    lsq::Gather_Coded_Slots();
    lsq::Forget_Coded_Slots();
    EXPECT_EQ(lsq::Gathered_Coded_Slots(1, 1), nullptr);
    // Taken again as it is: nothing changed.
    lsq::Gather_Coded_Slots();
    EXPECT_EQ(listed(1, 1), std::vector<short>{3});
    lsq::Forget_Coded_Slots();
    c.change();
    st::Phase_Param_Code(c.phase, 30, c.pattern) = 7;
    lsq::Gather_Coded_Slots();
    EXPECT_EQ(listed(c.pattern, c.phase), (c.pattern == 1 && c.phase == 1 ? std::vector<short>{3, 30}
                                                                          : std::vector<short>{30}));
    lsq::Forget_Coded_Slots();
  }
  // After the scope: a code added counts.
  st::Phase_Param_Code.fill(0);
  st::N_Patterns = 2, st::Nph = 1;
  {
    const lsq::Kept_Coded_Slots kept;
    lsq::Gather_Coded_Slots();
    lsq::Forget_Coded_Slots();
  }
  st::Phase_Param_Code(1, 12, 2) = 9;
  lsq::Gather_Coded_Slots();
  EXPECT_EQ(listed(2, 1), std::vector<short>{12});
  lsq::Forget_Coded_Slots();
}

#ifndef NDEBUG
// A code written while its coded slots are kept breaks the promise of the
// scope: builds with assertions stop at the next gather.
TEST_F(Slot_Update, CodeWrittenWhileKeptEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  st::N_Patterns = 2;
  st::Phase_Param_Code(1, 3, 2) = 5;
  EXPECT_DEATH(
      {
        const lsq::Kept_Coded_Slots kept;
        lsq::Gather_Coded_Slots();
        lsq::Forget_Coded_Slots();
        st::Phase_Param_Code(1, 4, 2) = 6;
        lsq::Gather_Coded_Slots();
      },
      "a code of the phase table changed while its coded slots were kept");
}
#endif

TEST_F(Slot_Update, FirstPositiveSlotInCallOrderIsRecorded) {
  // Parameter 9 in pattern 1 slot 20 and pattern 2 slot 4: the first call
  // records it, the second moves its slot only.
  Slot(20) = 1.0f, Refine(20, 9, 2.0f, 0.1f, 0.01f);
  Slot(4, 2) = 5.0f, Refine(4, 9, 1.0f, 0.1f, 0.01f, 2);
  Set_Cell(5.64021f, 5.64021f, 5.64021f, 90.0f, 90.0f, 90.0f, 2);
  Run(false, false, 1);
  Run(false, false, 2);
  EXPECT_FLOAT_EQ(Slot(4, 2), 5.1f);
  EXPECT_FLOAT_EQ(st::VALX(9), 1.2f);
  EXPECT_FLOAT_EQ(st::SVALX(9), 0.2f);
  EXPECT_FLOAT_EQ(st::DVX(9), 0.2f);
}

TEST_F(Slot_Update, RangeChecksOfThePlainPath) {
  struct Case {
    const char* what;
    int npr, uni, res, iabscor, slot;
    float before, shift;
    float after, mult_after, sigma_after;
    const char* warning;  // nullptr: none
  };
  const std::vector<Case> cases = {
      {"X of profile function 7", 7, 0, 0, 0, 15, 0.1f, -0.3f, 0.0001f, 0.5f, 1.0f,
       " WARNING, parameter X < 0, fixed to 0.0001: Multiplier divided by 2"},
      {"Y of profile function 4", 4, 0, 0, 0, 16, 0.1f, -0.3f, 0.0001f, 0.5f, 1.0f,
       " WARNING, parameter Y < 0, fixed to 0.0001: Multiplier divided by 2"},
      {"L_Aniso_Strain of profile function 7", 7, 0, 0, 0, 33, 0.1f, -0.3f, 0.00001f, 0.5f, 1.0f,
       " WARNING, parameter L_Aniso_Strain < 0, fixed to 0.00001: Multiplier divided by 2"},
      {"X of profile function 5 stays", 5, 0, 0, 0, 15, 0.1f, -0.3f, -0.2f, 1.0f, 0.01f, nullptr},
      {"X exactly 0 stays", 7, 0, 0, 0, 15, 0.25f, -0.25f, 0.0f, 1.0f, 0.01f, nullptr},
      {"TOF gamma-1 back to its value", 9, 1, 0, 0, 47, 0.1f, -0.3f, 0.1f, 0.5f, 0.0f,
       " WARNING, Lorentzian gamma-1 < 0, fixed to previous value: Multiplier divided by 2"},
      {"TOF sigma-1 back to its value", 9, 1, 0, 0, 4, 0.25f, -0.5f, 0.25f, 0.5f, 0.0f,
       " WARNING, Gaussian sigma-1 < 0, fixed to previous value: Multiplier divided by 2"},
      {"TOF sigma-1 with a resolution file stays", 9, 1, 1, 0, 4, 0.25f, -0.5f, -0.25f, 1.0f, 0.01f,
       nullptr},
      {"TOF absorption with Iabscor 4", 9, 1, 0, 4, 41, 0.1f, -0.3f, 0.0001f, 0.5f, 1.0f,
       " WARNING, Absorption parameter < 0, fixed to 0.0001: Multiplier divided by 2"},
      {"TOF absorption with Iabscor 2 stays", 9, 1, 0, 2, 41, 0.1f, -0.3f, -0.2f, 1.0f, 0.01f, nullptr},
      {"constant-wavelength slot 4 stays", 5, 0, 0, 0, 4, 0.25f, -0.5f, -0.25f, 1.0f, 0.01f, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::clear_captured();
    st::Phase_Param_Code.fill(0);
    st::Phase_Param_Mult.fill(0.0f);
    stored.fill(false);
    st::Phase_Npr(1, 1) = c.npr;
    st::Uni(1) = c.uni;
    st::Res(1) = c.res;
    st::Iabscor(1) = c.iabscor;
    Slot(c.slot) = c.before;
    Refine(c.slot, 3, 1.0f, c.shift, 0.0001f);
    const auto out_before = records(7).size();
    lsq::Update_Phase_Slots(1, 1, box_count, stored);
    EXPECT_NEAR(Slot(c.slot), c.after, 1e-6f);
    EXPECT_FLOAT_EQ(Mult(c.slot), c.mult_after);
    EXPECT_FLOAT_EQ(lsq::Slot_Sigma(c.slot), c.sigma_after);
    EXPECT_NEAR(st::VALX(3), c.after, 1e-6f);
    EXPECT_FLOAT_EQ(st::SVALX(3), c.sigma_after);
    EXPECT_FLOAT_EQ(st::DVX(3), c.shift);
    const auto out = records(7);
    if (c.warning) {
      ASSERT_EQ(out.size(), out_before + 1);
      EXPECT_EQ(out.back(), c.warning);
      ASSERT_EQ(messages().size(), 1u);
      EXPECT_NE(messages()[0].find(std::string(c.warning).substr(1)), std::string::npos) << messages()[0];
    } else {
      EXPECT_EQ(out.size(), out_before);
      EXPECT_TRUE(messages().empty());
    }
  }
}

// A put-back halves the parameter's next shifts with its multiplier (the
// multiplier alone enters the solution per unit multiplier and cancels),
// once per cycle however many of its slots are put back; the standard
// deviation stays |multiplier| times the root of the diagonal.
TEST_F(Slot_Update, PutBackHalvesTheNextShifts) {
  st::Phase_Npr(1, 1) = 7;
  struct Cycle {
    float vx;            // solution per unit multiplier of parameter 3
    float x, y, mult;    // X, Y and their multiplier after the cycle
    float shift, sigma;  // shift and sigma listed for Y
  };
  // X and Y of the phase on parameter 3, both 0.1 with multiplier 1.
  const std::vector<Cycle> cycles = {
      {-0.3f, 0.0001f, 0.0001f, 0.5f, -0.3f, 1.0f},      // both below 0: put back
      {0.4f, 0.1001f, 0.1001f, 0.5f, 0.1f, 0.005f},      // 0.5 x 0.4 x 1/2
      {-1.0f, 0.0001f, 0.0001f, 0.25f, -0.25f, 1.0f},    // 0.5 x -1 x 1/2: put back again
      {0.4f, 0.0251f, 0.0251f, 0.25f, 0.025f, 0.0025f},  // 0.25 x 0.4 x 1/4
  };
  Slot(15) = Slot(16) = 0.1f;
  Refine(15, 3, 1.0f, 0.0f, 0.0001f);
  Refine(16, 3, 1.0f, 0.0f, 0.0001f);
  for (std::size_t k = 0; k < cycles.size(); ++k) {
    SCOPED_TRACE(k + 1);
    const Cycle& c = cycles[k];
    st::ICYCLE = static_cast<int>(k) + 1;
    st::VX(3) = c.vx;
    stored.fill(false);
    lsq::Update_Phase_Slots(1, 1, box_count, stored);
    EXPECT_NEAR(Slot(15), c.x, 1e-6f);
    EXPECT_NEAR(Slot(16), c.y, 1e-6f);
    EXPECT_FLOAT_EQ(Mult(15), c.mult);
    EXPECT_FLOAT_EQ(Mult(16), c.mult);
    EXPECT_FLOAT_EQ(lsq::Slot_Shift(16), c.shift);
    EXPECT_FLOAT_EQ(lsq::Slot_Sigma(16), c.sigma);
  }
}

TEST_F(Slot_Update, WarningOfXWrittenWhenOutFlagIsFalse) {
  st::Phase_Npr(1, 1) = 7;
  Slot(15) = 0.1f, Refine(15, 2, 1.0f, -0.3f, 0.04f);
  Run(false, false);
  EXPECT_FLOAT_EQ(Slot(15), 0.0001f);
  EXPECT_FLOAT_EQ(Mult(15), 0.5f);
  EXPECT_FLOAT_EQ(lsq::Slot_Sigma(15), 1.0f);
  EXPECT_EQ(records(7), (std::vector<std::string>{
                            " WARNING, parameter X < 0, fixed to 0.0001: Multiplier divided by 2"}));
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].find("WARNING, parameter X < 0, fixed to 0.0001: Multiplier divided by 2"),
            std::string::npos);
  EXPECT_TRUE(records(8).empty());
}

TEST_F(Slot_Update, BoxLimitsReplaceTheRangeChecks) {
  st::Nre = 1;
  st::Phase_Npr(1, 1) = 7;
  Slot(15) = 0.1f, Refine(15, 2, 1.0f, -0.3f, 0.04f);  // no limit line: plain shift, no check
  Slot(16) = 0.1f, Refine(16, 3, 1.0f, -0.3f, 0.04f);  // limited to [0.05, 1]
  st::NUMPAR(3) = 1, st::VLIM1(3) = 0.05f, st::VLIM2(3) = 1.0f;
  Run(false, false);
  EXPECT_FLOAT_EQ(Slot(15), -0.2f);
  EXPECT_FLOAT_EQ(Mult(15), 1.0f);
  EXPECT_FLOAT_EQ(Slot(16), 0.05f);
  EXPECT_EQ(box_count, 1);
  EXPECT_EQ(lsq::Limit_Hits(1), -3);
  // The computed shift is recorded, also when the limit held the value.
  EXPECT_FLOAT_EQ(st::VALX(3), 0.05f);
  EXPECT_FLOAT_EQ(st::DVX(3), -0.3f);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Slot_Update, ParameterNumbersBeyondTheRecordArrayAreNotRecorded) {
  // The record flags may be shorter than the parameter arrays; and the
  // parameter arrays may be longer than 1800.
  test_support::set_job_limits(400, 100, 2000, 10, 2);
  st::Allocate_Work_Arrays();
  st::N_Refined = 1950;
  Set_Cell(5.64021f, 5.64021f, 5.64021f, 90.0f, 90.0f, 90.0f);
  Slot(1) = 1.0f, Refine(1, 1900, 1.0f, 0.5f, 0.01f);
  Slot(2) = 1.0f, Refine(2, 30, 1.0f, 0.5f, 0.01f);
  stored = plat::FArray<bool, 1>(20);
  Run(false, false);
  EXPECT_FLOAT_EQ(Slot(1), 1.5f);
  EXPECT_FLOAT_EQ(Slot(2), 1.5f);
  EXPECT_EQ(st::VALX(30), 0.0f);
  EXPECT_EQ(st::VALX(1900), 0.0f);
  stored = plat::FArray<bool, 1>(2000);
  Run(false, false);
  EXPECT_TRUE(stored(1900));
  EXPECT_FLOAT_EQ(st::VALX(1900), 2.0f);
  EXPECT_FLOAT_EQ(st::VALX(30), 2.0f);
}

// ---- Range corrections --------------------------------------------------------

using Range_Corrections = Phase_Cycle;

TEST_F(Range_Corrections, IntegratedIntensityScaleFactors) {
  st::Irf(1, 1) = 4;
  Slot(4) = 0.0f;  // exactly 0: left alone
  Slot(20) = -3.0f, Mult(20) = 1.0f;
  Slot(38) = -1.0f, Mult(38) = 4.0f;
  Slot(13) = -0.5f, Mult(13) = 1.0f;  // not a scale factor: left alone
  Slot(17) = -0.5f;
  lsq::Correct_Phase_Ranges(1, 1);
  EXPECT_FLOAT_EQ(Slot(20), 1.0E-10f);
  EXPECT_FLOAT_EQ(Mult(20), 0.5f);
  EXPECT_FLOAT_EQ(Slot(38), 1.0E-10f);
  EXPECT_FLOAT_EQ(Mult(38), 2.0f);
  EXPECT_FLOAT_EQ(Slot(13), -0.5f);
  EXPECT_FLOAT_EQ(Mult(13), 1.0f);
  const std::vector<std::string> expected_messages = {
      " => WARNING, Negative Scale factor number:       7",
      " =>  Program is fixing SCALE to 1.E-10 and dividing by 2 the multiplier of shifts",
      " => WARNING, Negative Scale factor number:      24",
      " =>  Program is fixing SCALE to 1.E-10 and dividing by 2 the multiplier of shifts"};
  EXPECT_EQ(messages(), expected_messages);
  const std::string listing = " WARNING, Scale factor <0, fixed to 1.E-10: Multiplier divided by 2";
  EXPECT_EQ(records(7), (std::vector<std::string>{listing, listing}));
}

TEST_F(Range_Corrections, OtherPhases) {
  struct Case {
    const char* what;
    int uni, iabscor, nor, slot;
    float before, after;
    bool halved;
    std::vector<std::string> out;
  };
  const std::vector<Case> cases = {
      {"negative scale", 0, 0, 0, 1, -2.0f, 1.0E-10f, true,
       {" WARNING, Scale factor <0, fixed to 1.E-10: Multiplier divided by 2"}},
      {"TOF extinction", 1, 0, 0, 17, -0.1f, 0.0001f, true,
       {" WARNING, Extinction <0, fixed to 0.0001: Multiplier divided by 2"}},
      {"CW slot 17 stays", 0, 0, 0, 17, -0.1f, -0.1f, false, {}},
      {"TOF absorption, Iabscor 4", 1, 4, 0, 41, -0.1f, 0.0001f, true,
       {" WARNING, Absorption <0, fixed to 0.0001: Multiplier divided by 2"}},
      {"TOF absorption, Iabscor 2", 1, 2, 0, 41, -0.1f, -0.1f, false, {}},
      {"Pref2 above 1", 0, 0, 0, 13, 1.4f, 1.0f, true,
       {" WARNING, Fraction Pref. Or. parameter > 1, fixed to 1.0: Multiplier divided by 2"}},
      {"Pref2 below 0", 0, 0, 0, 13, -0.1f, 0.0f, true,
       {" WARNING, Pref. Or. parameter < 0, fixed to 0.0: Multiplier divided by 2"}},
      {"Pref2 exactly 1", 0, 0, 0, 13, 1.0f, 1.0f, false, {}},
      {"Pref2 exactly 0", 0, 0, 0, 13, 0.0f, 0.0f, false, {}},
      {"Pref1 negative, March-Dollase", 0, 0, 1, 12, -0.3f, 1.0f, true,
       {" WARNING, M-D Pref. Or. parameter < 0, fixed to 1.0: Multiplier divided by 2"}},
      {"Pref1 negative, Nor 0", 0, 0, 0, 12, -0.3f, -0.3f, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    io::close(7);
    io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
    test_support::clear_captured();
    for (int s : {1, 12, 13, 17, 41}) Slot(s) = 0.5f, Mult(s) = 1.0f;
    st::Uni(1) = c.uni;
    st::Iabscor(1) = c.iabscor;
    st::Nor(1) = c.nor;
    Slot(c.slot) = c.before;
    lsq::Correct_Phase_Ranges(1, 1);
    EXPECT_FLOAT_EQ(Slot(c.slot), c.after);
    EXPECT_FLOAT_EQ(Mult(c.slot), c.halved ? 0.5f : 1.0f);
    EXPECT_EQ(records(7), c.out);
    EXPECT_EQ(messages().empty(), c.out.empty());
  }
}

TEST_F(Range_Corrections, MessagesOfScaleAndExtinction) {
  st::Uni(1) = 1;
  Slot(1) = -1.0f, Slot(17) = -1.0f;
  lsq::Correct_Phase_Ranges(1, 1);
  const std::vector<std::string> expected = {
      " => WARNING, Negative Scale factor for phase:       1",
      " =>  Program is fixing SCALE to 1.E-10 and dividing by 2 the multiplier of shifts",
      " => WARNING, Negative Extinction for phase:       1",
      " =>  Program is fixing Extinction to 0.0001 and dividing by 2 the multiplier of shifts"};
  EXPECT_EQ(messages(), expected);
}

TEST_F(Range_Corrections, FixedPref2AboveOneIsCorrectedInTheFirstCycle) {
  Slot(13) = 1.2f, Mult(13) = 0.0f;
  Run(false, false);
  EXPECT_FLOAT_EQ(Slot(13), 1.0f);
  EXPECT_EQ(records(7), (std::vector<std::string>{
                            " WARNING, Fraction Pref. Or. parameter > 1, fixed to 1.0: Multiplier divided by 2"}));
}

}  // namespace
}  // namespace lsq_test
