// A refinement that stops on a singular matrix keeps its last solved cycle,
// one that diverges the values of its last good chi2: the parameter is
// named with its value (and said to be out of range where it is), the final
// output of the kept results is written, and the PCR file goes to the
// ".new" file, the user's file as it was.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/lsq/refinement_cycles.h"
#include "engine/state/normal_matrix_storage.h"
#include "short_range_job.h"

namespace lsq_test {
namespace {

// The case of the observer: in cycle stop_cycle the row and column of
// parameter `param` of the normal matrix are cleared (as when a parameter
// loses every derivative), after the value of its slot is set to `set`
// when that is given.
struct Singular_Case {
  const char* name;
  int stop_cycle, param, slot;
  double set;  // NAN: the slot keeps its value
  bool out_of_range;
};
Singular_Case Singular_Current;
double Seen_W = 0.0, Seen_Zero = 0.0, Seen_Value = 0.0;

void Clear_Singular_Row(int cycle, float&) {
  if (cycle != Singular_Current.stop_cycle) return;
  if (!std::isnan(Singular_Current.set)) st::Phase_Param(1, Singular_Current.slot, 1) = static_cast<float>(Singular_Current.set);
  Seen_W = st::Phase_Param(1, 5, 1);
  Seen_Zero = st::Pattern_Param(1, 1);
  Seen_Value = st::Phase_Param(1, Singular_Current.slot, 1);
  const int n = Singular_Current.param;
  for (int k = 1; k <= st::N_Refined; ++k) st::RJAC(k, n) = st::RJAC(n, k) = 0.0f;
  st::VX(n) = 0.0f;
}

class Singular_Stop : public Short_Range_Job {
 protected:
  // The refinement of a noise-free pattern from a start a little off, its
  // PCR file written back and its profile file written: parameters 1
  // scale, 2 zero, 3 U, 4 V, 5 W, 6 the shape, 7 the background constant.
  // Profile matching (jbt 2): the same without the scale.
  static std::string Job_Text(int jbt = 0) {
    const Rutile_Values truth = Truth();
    Short_Data(Synthetic_Pattern(truth));
    Rutile_Values start = truth;
    start.zero = 0.01;
    start.w *= 1.3;
    start.eta = 0.5;
    std::string pcr = jbt == 0 ? Short_Pcr(start, 0, {SCALE, ZERO, U, V, W, ETA, BKG1})
                               : Short_Pcr(start, 0, {ZERO, U, V, W, ETA, BKG1});
    auto replace = [&pcr](const std::string& from, const std::string& to) {
      const std::size_t at = pcr.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) pcr.replace(at, from.size(), to);
    };
    if (jbt != 0)
      replace("   2   0   0   0   0   0   0       0.000    0   0\n",
              "   2   0   0  " + std::to_string(jbt) + "   0   0   0       0.000    0   0\n");
    replace("!Mat Pcr NLI Rpa Sym Sho\n   0   0", "!Mat Pcr NLI Rpa Sym Sho\n   0   1");
    replace("!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana\n   0   0   0   0   0   0   0",
            "!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana\n   0   0   0   0   0   0   1");
    return pcr;
  }
  // The ".new" file holds W (on the line of U, V, W) and the zero (on its
  // own line) as given.
  static void Expect_Written(double w_given, double zero_given) {
    ASSERT_TRUE(exists("rut.new"));
    const std::vector<std::string> out = test_support::file_records("rut.new");
    const long uvw = Find(out, "!       U         V          W");
    ASSERT_GE(uvw, 0);
    std::istringstream widths(out[static_cast<std::size_t>(uvw) + 1]);
    double u = 0.0, v = 0.0, w = 0.0;
    widths >> u >> v >> w;
    EXPECT_NEAR(w, w_given, 1.0e-5);
    const long zero = Find(out, "!  Zero    Code");
    ASSERT_GE(zero, 0);
    std::istringstream z(out[static_cast<std::size_t>(zero) + 1]);
    double z0 = 0.0;
    z >> z0;
    EXPECT_NEAR(z0, zero_given, 1.0e-5);
  }
  // Runs the job with the observer; the status, or -1 when the program
  // ended.
  static int Run_Observed(const std::string& pcr, void (*observer)(int, float&)) {
    test_support::release_test_job();
    test_support::clear_captured();
    for (const char* f : {"rut.new", "rut.prf"}) std::remove(f);
    put("rut.pcr", pcr);
    engine::lsq::detail::Chi2_Observer = observer;
    int status = -1;
    try {
      status = engine::lsq::Run_Job(0);
    } catch (const test_support::Program_End&) {
    }
    engine::lsq::detail::Chi2_Observer = nullptr;
    return status;
  }
};

TEST_F(Singular_Stop, KeepsTheLastSolvedCycle) {
  const std::string pcr = Job_Text();
  for (const Singular_Case c : {Singular_Case{"W in cycle 3", 3, 5, 5, NAN, false},
                       Singular_Case{"the shape at 1.25 in cycle 4", 4, 6, 17, 1.25, true},
                       Singular_Case{"W in cycle 1", 1, 5, 5, NAN, false}}) {
    SCOPED_TRACE(c.name);
    Singular_Current = c;
    EXPECT_EQ(Run_Observed(pcr, Clear_Singular_Row), engine::lsq::JOB_FAILED);
    const std::string name(plat::trimmed(st::NAMPAR(c.param)));
    const auto& m = Messages();
    EXPECT_GE(Find(m, "Singular matrix!!, problem with " + name), 0);
    // The parameter with its value as it stood.
    const long named = Find(m, " ==> " + name + " = ");
    ASSERT_GE(named, 0);
    const std::string line = m[static_cast<std::size_t>(named)];
    EXPECT_NEAR(std::stod(line.substr(line.find(" = ") + 3)), Seen_Value, 1.0e-5 * std::abs(Seen_Value) + 1.0e-7);
    EXPECT_EQ(Find(m, "outside its physical range") >= 0, c.out_of_range);
    // The user's file is as it was.
    EXPECT_EQ(slurp("rut.pcr"), pcr);
    if (c.stop_cycle == 1) {
      // No cycle was solved: nothing to keep.
      EXPECT_FALSE(exists("rut.new"));
      EXPECT_FALSE(exists("rut.prf"));
      continue;
    }
    EXPECT_GE(Find(m, " stopped: the results of cycle" + std::string(c.stop_cycle - 1 < 10 ? "   " : "  ") +
                          std::to_string(c.stop_cycle - 1)),
              0);
    EXPECT_TRUE(exists("rut.prf"));
    ASSERT_TRUE(exists("rut.new"));
    // The values written are those from which the stopped cycle started.
    Expect_Written(Seen_W, Seen_Zero);
    // The final listing of the run.
    const std::vector<std::string> listing = test_support::file_records("rut.out");
    EXPECT_GE(Find(listing, "CYCLE No.:"), 0);
  }
}

// Profile function 7 takes its shape from the widths: a code on the shape
// column (slot 17) refines a parameter with no derivative.  The stop names
// it (the name was blank) and gives its value.
TEST_F(Singular_Stop, AShapeThatTheProfileDoesNotUseIsNamed) {
  std::string pcr = Job_Text();
  const std::string phase_npr = "!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  1\n   0   5   0   0   0\n";
  ASSERT_NE(pcr.find(phase_npr), std::string::npos);
  pcr.replace(pcr.find(phase_npr), phase_npr.size(),
              "!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  1\n   0   7   0   0   0\n");
  EXPECT_EQ(Run_Observed(pcr, nullptr), engine::lsq::JOB_FAILED);
  EXPECT_EQ(plat::trimmed(st::NAMPAR(6)), "Shape1_ph1_pat1");
  const auto& m = Messages();
  EXPECT_GE(Find(m, "Singular matrix!!, problem with Shape1_ph1_pat1 no.:"), 0) << testing::PrintToString(m);
  const long named = Find(m, " ==> Shape1_ph1_pat1 = ");
  ASSERT_GE(named, 0);
  const std::string line = m[static_cast<std::size_t>(named)];
  // The value the slot holds (the preparation of profile 7 clears it).
  EXPECT_DOUBLE_EQ(std::stod(line.substr(line.find(" = ") + 3)), st::Phase_Param(1, 17, 1));
}

// A strong divergence in cycle 3 (chi2 far above that of cycle 1): the
// parameter that cycle 2 moved furthest is named with its value and shift;
// the values from which cycle 2 started (its chi2 the last good one) are
// put back and written as the final ones, the PCR file as ".new", the
// user's file as it was.
// The step of cycle 2 is first shortened: W and the zero are those of the
// whole step, the largest shift the one that stands at the stop.
double Diverged_W = 0.0, Diverged_Zero = 0.0, Worst_Value = 0.0, Good_Chi2 = 0.0;
int Worst = 0;
bool Diverged_Seen = false;
void Diverge(int cycle, float& chi2) {
  if (cycle == 2) Seen_W = st::Phase_Param(1, 5, 1), Seen_Zero = st::Pattern_Param(1, 1), Good_Chi2 = chi2;
  if (cycle != 3) return;
  chi2 = 1.0e9f;
  if (!Diverged_Seen) Diverged_W = st::Phase_Param(1, 5, 1), Diverged_Zero = st::Pattern_Param(1, 1);
  Diverged_Seen = true;
  // The parameter of the largest |shift| / sigma of cycle 2, with the value
  // that shift gave it.
  Worst = 0;
  for (int k = 1; k <= st::N_Refined; ++k)
    if (Worst == 0 || std::abs(st::DVX(k)) / st::SVALX(k) > std::abs(st::DVX(Worst)) / st::SVALX(Worst)) Worst = k;
  Worst_Value = st::VALX(Worst);
}

TEST_F(Singular_Stop, ADivergenceKeepsTheValuesOfTheLastGoodChi2) {
  for (const int jbt : {0, 2}) {
    SCOPED_TRACE("Jbt " + std::to_string(jbt));
    const std::string pcr = Job_Text(jbt);
    Diverged_Seen = false;
    EXPECT_EQ(Run_Observed(pcr, Diverge), engine::lsq::JOB_FAILED);
    const auto& m = Messages();
    // The step was halved as often as it may be, and taken as it stood.
    EXPECT_GE(Find(m, " => Cycle   3: chi2 rose from"), 0);
    EXPECT_GE(Find(m, " halved 4 times, are taken as they stand"), 0);
    const long named = Find(m, " ==> Largest shift of cycle   2: ");
    ASSERT_GE(named, 0);
    EXPECT_LT(Find(m, "final calculations and writing skipped"), 0);
    EXPECT_GT(Find(m, " => Cycle   3 diverged: the values from which cycle   2 started are the final ones"), named);
    const std::string line = m[static_cast<std::size_t>(named)];
    const std::string name(plat::trimmed(st::NAMPAR(Worst)));
    EXPECT_NE(line.find(": " + name + " = "), std::string::npos) << line;
    EXPECT_NEAR(std::stod(line.substr(line.find(" = ") + 3)), Worst_Value, 1.0e-5 * std::abs(Worst_Value));
    // The final results have the values from before the shifts of cycle 2,
    // with no shift.
    EXPECT_EQ(slurp("rut.pcr"), pcr);
    EXPECT_TRUE(exists("rut.prf"));
    ASSERT_TRUE(exists("rut.new"));
    // The shift of cycle 2 moved W and the zero well beyond the tolerance.
    ASSERT_GT(std::abs(Diverged_W - Seen_W), 1.0e-4);
    ASSERT_GT(std::abs(Diverged_Zero - Seen_Zero), 1.0e-4);
    Expect_Written(Seen_W, Seen_Zero);
    EXPECT_EQ(st::DVX(5), 0.0f);
    // Calculated again from them, the pattern gives the chi2 of cycle 2.
    EXPECT_NEAR(st::Chi2_Global, Good_Chi2, 1.0e-5 * Good_Chi2);
    EXPECT_GE(Find(test_support::file_records("rut.out"), "CYCLE No.:"), 0);
  }
}

}  // namespace
}  // namespace lsq_test
