// A step that goes too far is shortened before the cycles go on: one that
// raises chi2 more than twofold (a Rietveld refinement), or that makes a
// peak width negative somewhere in the pattern, has its shifts halved (at
// most four times), and the listing says so.  A fit whose chi2 falls never
// meets the rule.  A run that still has a negative width at its end does
// not call itself converged, and its ending line says so.
//
// The jobs refine the short rutile pattern of the fixture, calculated by
// the program and drawn with Poisson noise from a fixed seed.
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/lsq/refinement_cycles.h"
#include "platform/threads.h"
#include "short_range_job.h"

namespace lsq_test {
namespace {

// Every chi2 the cycles see, with its cycle: a cycle calculated again
// after its step was shortened appears once more.
std::vector<std::pair<int, float>> Seen;
void Record(int cycle, float& chi2) { Seen.emplace_back(cycle, chi2); }

// The listing line of a shortened step.
std::string Halving_Line(int cycle, const std::string& why) {
  auto i4 = [](int c) { return std::string(c < 10 ? "   " : "  ") + std::to_string(c); };
  return " => Cycle" + i4(cycle) + ": " + why;
}

class Step_Shortening : public Short_Range_Job {
 protected:
  static void Noisy_Data(const Rutile_Values& truth, unsigned seed) {
    const std::vector<double> y = Synthetic_Pattern(truth);
    std::mt19937 generator(seed);
    std::vector<double> n;
    for (double v : y) n.push_back(std::poisson_distribution<int>(v)(generator));
    Short_Data(n);
  }
  // Runs the job, recording the chi2 the cycles see; the status Run_Job
  // returned (-1 when the program ended on the way).
  static int Run_Recorded(const std::string& pcr, const std::vector<int>& refined, Outcome& o) {
    Seen.clear();
    engine::lsq::detail::Chi2_Observer = Record;
    test_support::release_test_job();
    test_support::clear_captured();
    put("rut.pcr", pcr);
    int status = -1;
    try {
      status = engine::lsq::Run_Job(0);
    } catch (const test_support::Program_End&) {
    }
    engine::lsq::detail::Chi2_Observer = nullptr;
    o = Outcome{};
    const std::string head = " => Convergence reached at this CYCLE !!!!: CYCLE No.";
    const long at = Find(Messages(), head);
    if (at >= 0) o.cycle = std::stoi(Messages()[static_cast<std::size_t>(at)].substr(head.size()));
    for (int k = 1; k <= static_cast<int>(refined.size()) && k <= st::N_Refined; ++k) {
      o.value.push_back(st::VALX(k));
      o.sigma.push_back(st::SVALX(k));
    }
    return status;
  }
  // Every refined value within three standard deviations of the truth.
  static void Expect_Truth(const Outcome& o, const Rutile_Values& truth, const std::vector<int>& refined) {
    ASSERT_EQ(o.value.size(), refined.size());
    Rutile_Values t = truth;
    for (std::size_t k = 0; k < refined.size(); ++k)
      EXPECT_LE(std::abs(o.value[k] - Slot(t, refined[k])), 3.0 * o.sigma[k])
          << "parameter " << refined[k] << ": " << o.value[k] << " (" << o.sigma[k] << "), made with "
          << Slot(t, refined[k]);
  }
  // The parameters refined from the start of too large displacements.
  static std::vector<int> Displacement_Refined() { return {SCALE, ZERO, X, B_TI, B_O, U, V, W, ETA, BKG1, BKG2, BKG3}; }
  // Both displacement parameters started at 8 and 4 A^2 (for 0.45 and 0.75).
  static Rutile_Values Large_Displacements(const Rutile_Values& truth) {
    Rutile_Values start = truth;
    start.b_ti = 8.0;
    start.b_o = 4.0;
    return start;
  }
  static long Count(const std::vector<std::string>& lines, const std::string& text) {
    long n = 0;
    for (const std::string& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
};

// Both displacement parameters started at 8 and 4 A^2 (for 0.45 and
// 0.75): the full step of cycle 1 raises chi2 more than tenfold.  It is
// halved until chi2 falls, the listing says so, and the fit converges to
// the values the pattern was made with.  From a start where chi2 falls at
// every cycle the rule never acts: each cycle is calculated once and no
// line says a step was halved.
TEST_F(Step_Shortening, AFirstStepRaisingChi2TenfoldIsHalvedAndTheFitConverges) {
  const Rutile_Values truth = Truth();
  Noisy_Data(truth, 7);
  const std::vector<int> refined = Displacement_Refined();
  Rutile_Values start = Large_Displacements(truth);
  Outcome o;
  EXPECT_EQ(Run_Recorded(Short_Pcr(start, 0, refined), refined, o), 0);
  // The chi2 of cycle 1, of the full step, and of the halved steps that
  // cycle 2 was calculated from.
  std::vector<float> cycle2;
  float cycle1 = 0.0f;
  for (const auto& [c, chi2] : Seen) {
    if (c == 1) cycle1 = chi2;
    if (c == 2) cycle2.push_back(chi2);
  }
  ASSERT_GE(cycle2.size(), 2u);
  EXPECT_GE(cycle2.front(), 10.0f * cycle1);
  // Halved until chi2 was no more than twice cycle 1's, and no further.
  for (std::size_t k = 0; k + 1 < cycle2.size(); ++k) EXPECT_GT(cycle2[k], 2.0f * cycle1) << "halving " << k;
  EXPECT_LE(cycle2.back(), 2.0f * cycle1);
  const auto& m = Messages();
  const long first = Find(m, Halving_Line(2, "chi2 rose from"));
  ASSERT_GE(first, 0);
  EXPECT_NE(m[static_cast<std::size_t>(first)].find(": the shifts of cycle   1 are halved"), std::string::npos)
      << m[static_cast<std::size_t>(first)];
  EXPECT_EQ(Count(m, "are halved"), static_cast<long>(cycle2.size()) - 1);
  EXPECT_EQ(Count(Listing(7, "rut.out"), "are halved"), static_cast<long>(cycle2.size()) - 1);
  EXPECT_GT(o.cycle, 0) << "no convergence";
  EXPECT_LE(o.cycle, 15);
  EXPECT_LT(Seen.back().second, 1.2f);
  Expect_Truth(o, truth, refined);

  // A start from which chi2 falls at every cycle.
  start.b_ti = 1.0;
  start.b_o = 1.0;
  EXPECT_EQ(Run_Recorded(Short_Pcr(start, 0, refined), refined, o), 0);
  EXPECT_GT(o.cycle, 0);
  for (std::size_t k = 1; k < Seen.size(); ++k) {
    EXPECT_EQ(Seen[k].first, Seen[k - 1].first + 1) << "cycle " << Seen[k].first << " calculated twice";
    if (k + 1 < Seen.size()) EXPECT_LT(Seen[k].second, Seen[k - 1].second) << "cycle " << Seen[k].first;
  }
  EXPECT_EQ(Count(Messages(), "halved"), 0);
  EXPECT_EQ(Count(Listing(7, "rut.out"), "halved"), 0);
  Expect_Truth(o, truth, refined);
}

// The values put back for a shortened step are the same whether they were
// kept on the calling thread or, as for a job of many patterns, on the
// threads (this small job made to take them): the same chi2 at every
// calculation and the same refined values and deviations, to the last bit.
TEST_F(Step_Shortening, ValuesKeptOnTheThreadsArePutBackTheSame) {
  const Rutile_Values truth = Truth();
  Noisy_Data(truth, 7);
  const std::vector<int> refined = Displacement_Refined();
  Rutile_Values start = Large_Displacements(truth);
  struct Knobs {
    std::size_t kept = engine::lsq::detail::Threaded_Kept_Values;
    ~Knobs() {
      engine::lsq::detail::Threaded_Kept_Values = kept;
      plat::threads::set_count(0);
    }
  } knobs;
  Outcome serial, threaded;
  plat::threads::set_count(1);
  EXPECT_EQ(Run_Recorded(Short_Pcr(start, 0, refined), refined, serial), 0);
  const std::vector<std::pair<int, float>> seen = Seen;
  long halved = 0;
  for (const auto& [c, chi2] : seen) halved += c == 2 ? 1 : 0;
  ASSERT_GE(halved, 2) << "no step was shortened";
  plat::threads::set_count(4);
  engine::lsq::detail::Threaded_Kept_Values = 0;
  EXPECT_EQ(Run_Recorded(Short_Pcr(start, 0, refined), refined, threaded), 0);
  EXPECT_EQ(Seen, seen);
  EXPECT_EQ(threaded.cycle, serial.cycle);
  EXPECT_EQ(threaded.value, serial.value);
  EXPECT_EQ(threaded.sigma, serial.sigma);
}

// U started 20 times its value: the full step of cycle 1 makes the square
// of the Gaussian width negative at some reflection (chi2 rises less than
// twofold).  The step is halved, cycle 2 is calculated from the shorter
// step with every width positive, and the fit converges to the truth with
// the ordinary ending line.
TEST_F(Step_Shortening, AStepMakingAWidthNegativeIsHalved) {
  const Rutile_Values truth = Truth();
  Noisy_Data(truth, 7);
  const std::vector<int> refined = {SCALE, ZERO, A, C, U, V, W, ETA, BKG1, BKG2, BKG3};
  Rutile_Values start = truth;
  start.u *= 20.0;
  Outcome o;
  EXPECT_EQ(Run_Recorded(Short_Pcr(start, 0, refined), refined, o), 0);
  const auto& m = Messages();
  const std::string negative = " W A R N I N G: negative GAUSSIAN FWHM somewhere in pattern:";
  const long cycle2 = Find(m, " ===================>>> CYCLE:       2");
  const long halved = Find(m, Halving_Line(2, "a peak width became negative: the shifts of cycle   1 are halved"));
  const long cycle3 = Find(m, " ===================>>> CYCLE:       3");
  ASSERT_GE(cycle2, 0);
  ASSERT_GT(halved, cycle2);
  ASSERT_GT(cycle3, halved);
  // The full step gave the negative width, the halved one none.
  EXPECT_GT(Find(m, negative, cycle2), cycle2);
  EXPECT_LT(Find(m, negative, cycle2), halved);
  const long after = Find(m, negative, halved);
  EXPECT_TRUE(after < 0 || after > cycle3);
  EXPECT_GE(Find(Listing(7, "rut.out"), Halving_Line(2, "a peak width became negative")), 0);
  EXPECT_GT(o.cycle, 0) << "no convergence";
  EXPECT_LE(o.cycle, 15);
  EXPECT_GE(Find(m, "Normal end, final calculations and writing..."), 0);
  EXPECT_LT(Find(m, "negative peak widths (not converged)"), 0);
  Expect_Truth(o, truth, refined);
}

// Widths held at values whose Gaussian square is negative at the low
// angles (U 0.05, V -0.03, W -0.001: negative below 2theta = 64.6
// degrees, positive above) while the scale and the background refine: the
// widths stay negative, so the run never reports convergence, whatever its
// shifts; it runs its cycles, its ending line says it did not converge,
// and it ends with the status of a run that reached its last cycle (0).
TEST_F(Step_Shortening, ARunEndingWithANegativeWidthIsNotConverged) {
  const Rutile_Values truth = Truth();
  Noisy_Data(truth, 7);
  const std::vector<int> refined = {SCALE, BKG1, BKG2, BKG3};
  Rutile_Values start = truth;
  start.w = -0.001;
  std::string pcr = Short_Pcr(start, 0, refined);
  const std::string cycles = "!NCY  Eps  R_at  R_an  R_pr  R_gl\n  40 ";
  const std::size_t at = pcr.find(cycles);
  ASSERT_NE(at, std::string::npos);
  pcr.replace(at, cycles.size(), "!NCY  Eps  R_at  R_an  R_pr  R_gl\n  8 ");
  Outcome o;
  EXPECT_EQ(Run_Recorded(pcr, refined, o), 0);
  EXPECT_EQ(o.cycle, 0);
  const auto& m = Messages();
  EXPECT_LT(Find(m, "Convergence reached"), 0);
  ASSERT_FALSE(Seen.empty());
  EXPECT_EQ(Seen.back().first, 8);
  // From the second cycle on the shifts are within Eps of their standard
  // deviations: the negative widths alone keep the cycles going.
  const long last = Find(m, " ===================>>> CYCLE:       8");
  ASSERT_GE(last, 0);
  EXPECT_GT(Find(m, " Conv. not reached -> negative peak widths in this cycle", last), last);
  EXPECT_GE(Count(m, " Conv. not reached -> negative peak widths in this cycle"), 7);
  EXPECT_EQ(Count(m, "halved"), 0);
  EXPECT_GE(Find(m, "Negative GAUSSIAN and/or LORENTZIAN FWHM detected ..."), 0);
  const long end = Find(m, "Normal end");
  ASSERT_GE(end, 0);
  EXPECT_EQ(m[static_cast<std::size_t>(end)],
            " => Normal end with negative peak widths (not converged), final calculations and writing...");
  // The reflections below 64.6 degrees are named in the listing.
  const std::vector<std::string> out = Listing(7, "rut.out");
  EXPECT_GE(Find(out, " => Square of FWHM(G) < 0 at 2theta: "), 0);
}

}  // namespace
}  // namespace lsq_test
