// The decisions of the least-squares cycles, driven by a given sequence of
// global chi2 values and a diagonal normal matrix per cycle: strong
// divergence, the Dum rule, the chi2-change and shift convergence tests,
// and the cycles without parameters or without cycles; and the pattern
// labels and listing flags of the cycle results.
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/lsq/cycle_results.h"
#include "engine/lsq/job_driver.h"
#include "engine/lsq/refinement_cycles.h"
#include "engine/state/normal_matrix_storage.h"
#include "engine/state/pcr_tables.h"
#include "lsq_fixture.h"

namespace lsq_test {
namespace {

namespace lsq = engine::lsq;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The chi2 of each cycle (the last one repeats) and the shift of each
// parameter per unit standard deviation (the inverse diagonal is 1).
std::vector<float> Chi2_Sequence;
std::vector<float> Shifts;

// The shifts of cycle c are those given times Shift_Ratio^(c - 1).
float Shift_Ratio = 1.0f;

void Observe(int cycle, float& chi2) {
  const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(cycle - 1), Chi2_Sequence.size() - 1);
  chi2 = Chi2_Sequence[k];
  for (int n = 1; n <= st::N_Refined; ++n) {
    st::RJAC(n, n) = 1.0f;
    st::VX(n) = Shifts[static_cast<std::size_t>(n - 1)] * std::pow(Shift_Ratio, static_cast<float>(cycle - 1));
  }
}

class Cycle_Decisions : public Lsq_Job {
 protected:
  void SetUp() override {
    Lsq_Job::SetUp();
    // One pattern, not used, no phase: the cycles run on the given chi2.
    st::N_Patterns = 1;
    st::Patt_Flag(1) = 0;
    st::Nph = 0;
    st::Job(1) = 0;
    st::Cry = 0;
    st::Opt_Flag = true;
    st::Eps = 0.1f;
    st::Shift_Convergence_Test = 1;
    for (int n = 1; n <= 3; ++n) plat::assign(st::NAMPAR(n), "P" + std::to_string(n));
    lsq::detail::Chi2_Observer = Observe;
    Shift_Ratio = 1.0f;
  }
  void TearDown() override {
    lsq::detail::Chi2_Observer = nullptr;
    Shift_Ratio = 1.0f;
    st::Opt_Flag = false;
    Lsq_Job::TearDown();
  }

  // Runs the cycles from fresh listings; returns the status, or -1 when
  // the program ended.
  static int Run(std::vector<float> chi2, std::vector<float> shifts, int ncy = 5, int n_refined = 1) {
    Chi2_Sequence = std::move(chi2);
    Shifts = std::move(shifts);
    st::NCY = ncy;
    st::N_Refined = n_refined;
    test_support::clear_captured();
    for (auto [unit, name] : {std::pair{7, "job.out"}, {8, "job.sum"}})
      io::open(unit, {.file = name, .status = io::Status::Replace, .action = io::Action::Write});
    int status = 0;
    try {
      lsq::Refinement_Cycles(status, n_refined);
    } catch (const test_support::Program_End&) {
      return -1;
    }
    return status;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  static long Count(const std::vector<std::string>& lines, const std::string& part) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  static std::string Rtrim(std::string s) { return std::string(plat::trimmed(s)); }
};

TEST_F(Cycle_Decisions, StrongDivergenceEndsTheCycles) {
  struct Case {
    std::vector<float> chi2;
    int cycle;
    std::string previous, current;  // G14.3 fields, trailing blanks dropped
  };
  const Case cases[] = {
      {{1.0f, 5001.0f}, 2, "      1.00", "     0.500E+04"},
      {{1.0f, NaN}, 2, "      1.00", "           NaN"},
      {{NaN}, 1, "     0.100E+39", "           NaN"},
      // The rule compares with cycle 1, not with the cycle before.
      {{1.0f, 100.0f, 5001.0f}, 3, "      1.00", "     0.500E+04"},
      {{2.0f, std::numeric_limits<float>::infinity()}, 2, "      2.00", "      Infinity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cycle);
    // From cycle 2 on the values of cycle 1 are put back and kept, their
    // results written again as the final ones.
    EXPECT_EQ(Run(c.chi2, {5.0f}), c.cycle > 1 ? lsq::LAST_GOOD_CYCLE_KEPT : 1);
    const auto out = records(7);
    EXPECT_TRUE(Has(out, " ==> Strong DIVERGENCE!!, at cycle no.:  " + std::to_string(c.cycle)));
    EXPECT_TRUE(Has(out, "  -> Please, fix some parameters in order to determine the origin of divergence"));
    EXPECT_TRUE(Has(out, "  -> Check wrong box constraints, 0-initial values, etc"));
    EXPECT_TRUE(Has(out, " => Chi2_Previous: " + c.previous) || Has(out, " => Chi2_Previous: " + c.previous + "    "));
    EXPECT_TRUE(Has(out, " => Chi2__Current: " + c.current) || Has(out, " => Chi2__Current: " + c.current + "    "));
    EXPECT_EQ(Count(messages(), "==> Strong DIVERGENCE!!, at cycle no.:       " + std::to_string(c.cycle)), 1);
    ASSERT_FALSE(test_support::captured().stops.empty());
    EXPECT_EQ(test_support::captured().stops.back(), "Unrecoverable divergence!! ");
    EXPECT_EQ(Count(messages(), "WARNING: Abnormal end, final calculations and writing skipped"),
              c.cycle > 1 ? 0 : 1);
    EXPECT_EQ(Count(messages(), "WARNING: Abnormal end, final calculations and writing..."), c.cycle > 1 ? 1 : 0);
    EXPECT_EQ(Count(messages(), " => Cycle" + std::string(c.cycle < 10 ? "   " : "  ") + std::to_string(c.cycle) +
                                    " diverged: the values from which cycle" +
                                    std::string(c.cycle < 11 ? "   " : "  ") + std::to_string(c.cycle - 1) +
                                    " started are the final ones"),
              c.cycle > 1 ? 1 : 0);
    EXPECT_EQ(Count(messages(), "Normal end, final calculations"), 0);
    EXPECT_EQ(Count(messages(), "Writing results for cycle"), c.cycle - 1);
  }
}

TEST_F(Cycle_Decisions, DumTwoStopsWhenTheChi2DoesNotFall) {
  st::Dum = 2;
  EXPECT_EQ(Run({2.0f, 2.0f}, {5.0f}), -1);
  EXPECT_EQ(test_support::captured().stops.back(), " STOP because of divergence");
  EXPECT_EQ(Count(messages(), "STOP at cycle       2"), 1);
  EXPECT_EQ(Count(messages(), "because of divergence"), 1);
  // A falling chi2 goes on to the last cycle; the first one is always
  // accepted.
  EXPECT_EQ(Run({3.0f, 2.0f, 1.0f}, {5.0f}, 3), 0);
  EXPECT_EQ(Count(messages(), "Writing results for cycle"), 3);
  EXPECT_EQ(Count(messages(), "Normal end, final calculations and writing..."), 1);
}

// Profile matching of constant scale with nothing refined: the Le Bail
// steps alone, until the chi2 changes by at most 0.001.
TEST_F(Cycle_Decisions, TheChi2ChangeTestConvergesAtAChangeOfOneThousandth) {
  st::Shift_Convergence_Test = 0;
  struct Case {
    std::vector<float> chi2;
    int cycle;
  };
  // 0.002 - 0.001 is exactly 0.001 in single precision; 0.004 - 0.001 is
  // above it, and cycle 3 repeats 0.001.
  for (const Case& c : {Case{{0.002f, 0.001f}, 2}, Case{{0.004f, 0.001f}, 3}}) {
    EXPECT_EQ(Run(c.chi2, {}, 5, 0), 0);
    EXPECT_EQ(Count(messages(), "Convergence reached at this CYCLE !!!!: CYCLE No.       " + std::to_string(c.cycle)), 1);
    EXPECT_EQ(Count(messages(), "Writing results for cycle"), c.cycle);
    EXPECT_EQ(st::ICYCLE, st::NCY);
  }
}

// Profile matching of constant scale with refined parameters: converged
// when every shift, with those still to come at its ratio to the last one,
// is within Eps (0.1) times its standard deviation (1 here), from cycle 2
// on; the chi2 (the same in every cycle) does not decide.  Shifts of 0.05
// falling by 0.9 a cycle: 0.05 x 0.9^16 / 0.1 = 0.0926 at cycle 17, 0.103
// at cycle 16; falling by 0.5: 0.025 / 0.5 at cycle 2; shifts that do not
// fall (the ratio taken as 0.95) never converge.
TEST_F(Cycle_Decisions, ProfileMatchingConvergesWhenTheShiftsToComeAreWithinEps) {
  st::Shift_Convergence_Test = 0;
  struct Case {
    float ratio;
    int cycle;  // of convergence, 0 for none in 30 cycles
  };
  for (const Case& c : {Case{0.9f, 17}, Case{0.5f, 2}, Case{1.0f, 0}}) {
    SCOPED_TRACE(c.ratio);
    Shift_Ratio = c.ratio;
    EXPECT_EQ(Run({1.0f}, {0.05f}, 30), 0);
    const std::string head = "Convergence reached at this CYCLE !!!!: CYCLE No.";
    int converged = 0;
    for (const std::string& m : messages())
      if (const std::size_t at = m.find(head); at != std::string::npos) converged = std::stoi(m.substr(at + head.size()));
    EXPECT_EQ(converged, c.cycle);
    EXPECT_EQ(Count(messages(), "Writing results for cycle"), c.cycle > 0 ? c.cycle : 30);
  }
}

TEST_F(Cycle_Decisions, WithoutRefinedParametersOneCycleConverges) {
  EXPECT_EQ(Run({1.5f}, {}, 5, 0), 0);
  EXPECT_EQ(Count(messages(), "===================>>> CYCLE:"), 1);
  EXPECT_EQ(Count(messages(), "Solving L.S. equations..."), 0);
  EXPECT_EQ(Count(messages(), "Convergence reached at this CYCLE !!!!: CYCLE No.       1"), 1);
  const auto sum = records(8);
  EXPECT_TRUE(Has(sum, " ==> RESULTS OF REFINEMENT:"));
  EXPECT_TRUE(Has(sum, " => No. of fitted parameters:    0"));
  // With the chi2-change test a second cycle runs first.
  st::Shift_Convergence_Test = 0;
  EXPECT_EQ(Run({1.5f}, {}, 5, 0), 0);
  EXPECT_EQ(Count(messages(), "Convergence reached at this CYCLE !!!!: CYCLE No.       2"), 1);
}

// Ls2 5 writes the viewer file of every phase after each cycle.
TEST_F(Cycle_Decisions, LsTwoFiveWritesTheViewerFileOfEachPhase) {
  st::Nph = 1;
  st::Nat(1) = 0;
  st::Jbt(1) = 0;
  plat::assign(st::Job_Code, "cyc");
  std::filesystem::remove("cyc1.dvs");
  st::Ls2(1) = 5;
  EXPECT_EQ(Run({1.5f}, {}, 5, 0), 0);
  st::Ls2(1) = 0;
  EXPECT_TRUE(std::filesystem::exists("cyc1.dvs"));
  EXPECT_FALSE(io::is_connected(130 + 1));
}

TEST_F(Cycle_Decisions, NoCycleRunsWhenNcyIsZero) {
  EXPECT_EQ(Run({1.0f}, {5.0f}, 0), 0);
  EXPECT_EQ(Count(messages(), "CYCLE"), 0);
  EXPECT_EQ(Count(messages(), "Normal end, final calculations and writing..."), 1);
  EXPECT_TRUE(records(7).empty());
}

TEST_F(Cycle_Decisions, TheShiftTestNamesTheFirstOfTheLargestRatios) {
  // Ratios -3, 3 and 1: the first wins and is shown with its sign.
  EXPECT_EQ(Run({1.0f}, {-0.3f, 0.3f, 0.1f}, 1, 3), 0);
  EXPECT_EQ(Count(messages(), " Conv. not yet reached -> [Max] Shift(P1)/(eps*Sigma)=   -3.00 abs> 1"), 1);
  EXPECT_EQ(Count(messages(), "Convergence reached"), 0);
  // Ratios of exactly 1 have converged.
  EXPECT_EQ(Run({1.0f}, {0.1f, -0.1f}, 4, 2), 0);
  EXPECT_EQ(Count(messages(), "Conv. not yet reached"), 0);
  EXPECT_EQ(Count(messages(), "Convergence reached at this CYCLE !!!!: CYCLE No.       1"), 1);
  const auto out = records(7);
  EXPECT_TRUE(Has(out, " =>  Convergence reached at this CYCLE !!!!"));
  EXPECT_TRUE(Has(out, " =>  Parameter shifts set to zero"));
}

TEST_F(Cycle_Decisions, WithShoOneOnlyTheLastCycleIsListed) {
  st::Sho = 1;
  EXPECT_EQ(Run({3.0f, 2.0f, 1.0f}, {5.0f}, 3), 0);
  const auto out = records(7);
  EXPECT_EQ(Count(out, " => CYCLE No.:"), 1);
  EXPECT_TRUE(Has(out, " => CYCLE No.:    3"));
  EXPECT_TRUE(Has(out, " " + std::string(120, '+')));
  // The chi2 line reaches the messages in every cycle.
  EXPECT_EQ(Count(messages(), "Global user-weigthed Chi2 (Bragg contrib.):"), 3);
  st::Sho = 0;
}

TEST_F(Cycle_Decisions, APatternTooLongForTheMagneticTailStopsBeforeTheFirstCycle) {
  // MaxPOINT 400 and MaxREFLX 100: a phase of type 10 needs at most 300
  // points.
  st::Nph = 1;
  st::Jbt(1) = 10;
  st::Contrib(1, 1) = 1;
  st::Patt_Flag(1) = 1;
  st::N_Points(1) = 301;
  EXPECT_EQ(Run({1.0f}, {5.0f}), -1);
  ASSERT_FALSE(test_support::captured().stops.empty());
  EXPECT_NE(test_support::captured().stops.back().find("MaxPOINT - MaxREFLX"), std::string::npos);
  EXPECT_EQ(Count(messages(), "CYCLE:"), 0);
}

TEST_F(Cycle_Decisions, ACalculationEndsAfterTheProfilesAndShowsTheCalculatedPattern) {
  st::Job(1) = 2;
  st::Ls2(1) = 4;
  st::N_Points(1) = 3;
  for (int i = 1; i <= 3; ++i) {
    st::Y(i, 1) = 7.0f;
    st::YC(i, 1) = 10.0f * i;
    st::BK(i, 1) = 0.5f;
  }
  EXPECT_EQ(Run({1.0f}, {5.0f}), 0);
  EXPECT_EQ(Count(messages(), "===================>>> CYCLE:"), 1);
  EXPECT_EQ(Count(messages(), "Solving L.S. equations"), 0);
  EXPECT_EQ(Count(messages(), "Global user-weigthed Chi2"), 0);
  EXPECT_EQ(Count(messages(), "Normal end, final calculations and writing..."), 1);
  for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(st::Y(i, 1), 10.0f * i + 0.5f);
  // Without the live plot the observations stay.
  st::Ls2(1) = 0;
  st::Y(1, 1) = 7.0f;
  EXPECT_EQ(Run({1.0f}, {5.0f}), 0);
  EXPECT_FLOAT_EQ(st::Y(1, 1), 7.0f);
  st::Job(1) = 0;
}

TEST_F(Cycle_Decisions, ASingleCrystalSimulationReachesItsIntensityRoutine) {
  st::Cry = 4;
  st::Intensity_Data_Flag = 1;
  st::Patt_Flag(1) = 1;
  st::Integrated_Pattern(1) = true;
  Run({1.0f}, {5.0f});
  EXPECT_GE(Count(messages(), "Simulation of single crystal intensities"), 1);
  for (const std::string& s : test_support::captured().stops) EXPECT_EQ(s.find("Simulate_Single_Crystal"), std::string::npos);
  st::Cry = 0;
}

TEST_F(Cycle_Decisions, TheJobKindChoosesTheSearchByItsAbsoluteValue) {
  struct Case {
    int cry;
    std::string stop;  // empty: the cycles run; "search": one of the searches runs
  };
  const Case cases[] = {{3, "search"},
                        {-3, "search"},
                        {2, "search"},
                        {-2, "search"},
                        {4, ""},
                        {-1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cry);
    st::Cry = c.cry;
    st::NCY = 0;
    st::Nsolu = 0;
    test_support::clear_captured();
    int status = 0;
    if (c.stop == "search") {
      engine::lsq::detail::Dispatch_Job(status);
      EXPECT_EQ(Count(messages(), "Normal end, final calculations and writing..."), 0);
      EXPECT_TRUE(test_support::captured().stops.empty());
    } else if (c.stop.empty()) {
      engine::lsq::detail::Dispatch_Job(status);
      EXPECT_EQ(Count(messages(), "Normal end, final calculations and writing..."), 1);
    } else {
      EXPECT_THROW(engine::lsq::detail::Dispatch_Job(status), test_support::Program_End);
      EXPECT_EQ(test_support::captured().stops.back(), c.stop);
    }
    EXPECT_EQ(status, 0);
  }
  st::Cry = 0;
}

TEST_F(Cycle_Decisions, PatternLabelsFollowTheWeightingOfTheUsedPatterns) {
  st::N_Patterns = 3;
  st::Cry = 1;  // no pattern statistics: the labels and the reports only
  st::Patt_Flag(1) = st::Patt_Flag(2) = 1;
  st::Patt_Flag(3) = 0;
  st::Iwg(1) = 0;
  st::Iwg(2) = st::Iwg(3) = 1;
  st::NCY = 1;
  lsq::Write_Cycle_Results(1, 0);
  EXPECT_EQ(lsq::Pattern_Label(1), "L.S.");
  EXPECT_EQ(lsq::Pattern_Label(2), "M.L.");
  EXPECT_EQ(lsq::Pattern_Label(3), "L.S.");
  // The summary line after each pattern's R-factor heading ends with its
  // label.
  const auto sum = records(8);
  for (const auto& [p, label] : {std::pair{1, "L.S."}, {2, "M.L."}}) {
    const auto at = std::find(sum.begin(), sum.end(),
                              " =>  R-factors (not corrected for background) for Pattern:  " + std::to_string(p));
    ASSERT_NE(at, sum.end());
    ASSERT_NE(at + 1, sum.end());
    EXPECT_EQ(Rtrim(*(at + 1)).substr(Rtrim(*(at + 1)).size() - 15), std::string(label) + " refinement");
  }
}

// After the first calculation: a profile pattern whose reflections carry
// intensity and whose calculated profile is 0 at every point is said once,
// on the screen and in the listing; not when a point is drawn, when the
// phase's scale is 0, when its reflections carry no intensity, or when no
// point is reached.
TEST_F(Cycle_Decisions, APatternWhosePeaksVanishIsSaid) {
  const std::string note = " => Pattern  1: every Bragg peak is 0 at every point (the peak shape vanishes for the "
                           "profile constants of its phases)";
  struct Case {
    const char* what;
    float scale, intensity, drawn;
    int fitted;
    bool said;
  };
  const Case cases[] = {
      {"every point 0", 1.0f, 50.0f, 0.0f, 20, true},
      {"a point drawn", 1.0f, 50.0f, 1.0e-30f, 20, false},
      {"scale 0", 0.0f, 50.0f, 0.0f, 20, false},
      {"no intensity", 1.0f, 0.0f, 0.0f, 20, false},
      {"no point reached", 1.0f, 50.0f, 0.0f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    st::Patt_Flag(1) = 1;
    st::Integrated_Pattern(1) = false;
    st::Nph = 1;
    st::Contrib(1, 1) = 1;
    st::Nrefl_Phase(1, 1) = 3;
    st::Phase_Param(1, 1, 1) = c.scale;
    for (int k = 1; k <= 3; ++k) st::FF(k, 1) = k == 2 ? c.intensity : 0.0f;
    st::N_Points(1) = 40;
    for (int i = 1; i <= 40; ++i) st::YC(i, 1) = i == 33 ? c.drawn : 0.0f;
    lsq::Points_Fitted(1) = c.fitted;
    test_support::clear_captured();
    io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
    lsq::detail::Vanishing_Peak_Notes();
    io::close(7);
    const auto& screen = test_support::captured().lines;
    EXPECT_EQ(std::count(screen.begin(), screen.end(), note), c.said ? 1 : 0);
    EXPECT_EQ(Count(screen, "every Bragg peak is 0"), c.said ? 1 : 0);
    const auto listing = test_support::file_records("job.out");
    EXPECT_EQ(std::count(listing.begin(), listing.end(), note), c.said ? 1 : 0);
  }
}

}  // namespace
}  // namespace lsq_test
