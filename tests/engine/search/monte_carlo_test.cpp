// The random search: the same draws under both titles, the kept list with
// ties behind, the listings, the grouping of reflections below the
// threshold, the final pass and the scale refit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/search/global_search.h"
#include "engine/search/monte_carlo_fixture.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace monte_carlo_test {

namespace {

using namespace mc_test;
namespace se = engine::search;

std::vector<std::string> lines() { return test_support::captured().lines; }

int count(const std::string& text) {
  int n = 0;
  for (const auto& l : lines()) n += l.find(text) != std::string::npos;
  return n;
}

// Two atoms in P 1, one neutron-like species with a constant factor
// (c = 5), eight reflections h00 of file order 1..8.
void small_job(std::vector<Reflection> refl, const std::vector<Searched>& searched,
               float threshold = 1.0f) {
  Species s;
  s.coef = {0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5};
  Atom a1{.x = 0.1f}, a2{.x = 0.35f, .b = 0.0f};
  ASSERT_TRUE(mc_job("P 1", {6, 6, 6, 90, 90, 90}, 0, {s}, {a1, a2}, refl, searched, 1.0f, threshold));
  test_support::clear_captured();
}

std::vector<Reflection> h00(int n) {
  std::vector<Reflection> r;
  for (int h = 1; h <= n; ++h) r.push_back({h, 0, 0, 40.0f + 10.0f * h, 1.0f});
  return r;
}

class Monte_Carlo : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    plat::assign(st::Job_Code, "mc");
  }
  void TearDown() override {
    st::Cry = 0;
    test_support::release_test_job();
    Work_Directory::TearDown();
  }
  // Runs the search for Cry with the given seed; the message lines.
  std::vector<std::string> run(int cry, int seed, int nconfg, int nsolu) {
    st::Cry = cry;
    for (int i = 1; i <= 8; ++i) st::Seed_Array(i) = seed;
    st::NCyclM = nconfg;
    st::Nsolu = nsolu;
    test_support::clear_captured();
    se::Monte_Carlo_Search(1);
    return lines();
  }
};

TEST_F(Monte_Carlo, BothTitlesDrawTheSameConfigurations) {
  const std::vector<Searched> x{{1, 0.0f, 0.5f, {{1, 1, 1.0f}}}, {2, 0.0f, 1.0f, {{2, 1, 1.0f}}}};
  small_job(h00(8), x);
  auto mc = run(2, 4711, 12, 3);
  const float x1 = st::xl(1, 1), x2 = st::xl(1, 2);
  small_job(h00(8), x);
  auto grid = run(-2, 4711, 12, 3);
  ASSERT_EQ(mc.size(), grid.size());
  int titles = 0;
  for (std::size_t i = 0; i < mc.size(); ++i) {
    if (mc[i].find("MONTECARLO SEARCH FOR STARTING CONFIGURATION") != std::string::npos) {
      EXPECT_NE(grid[i].find(" **** GRID SEARCH FOR STARTING CONFIGURATION ****"), std::string::npos);
      ++titles;
      continue;
    }
    EXPECT_EQ(mc[i], grid[i]);
  }
  EXPECT_GE(titles, 1);
  EXPECT_EQ(st::xl(1, 1), x1);
  EXPECT_EQ(st::xl(1, 2), x2);
  // The restored configuration is solution 1, inside the boxes.
  EXPECT_EQ(st::xl(1, 1), st::SOLUC(1, 1));
  EXPECT_GE(st::xl(1, 1), 0.0f);
  EXPECT_LT(st::xl(1, 1), 0.5f);
  EXPECT_EQ(st::ICYCLE, 13);
  EXPECT_EQ(count(" => RF2-Factor for the best solution (all reflections): "), 1);
  // The costs are kept ascending.
  EXPECT_LE(se::Best_Cost(1), se::Best_Cost(2));
  EXPECT_LE(se::Best_Cost(2), se::Best_Cost(3));
  EXPECT_TRUE(test_support::captured().stops.empty());
  EXPECT_TRUE(std::filesystem::exists("mc.so3"));
}

TEST_F(Monte_Carlo, EqualCostsGoBehindAndConfigurationOneIsNotNamed) {
  // A box of zero width: every configuration has the same RF2.  Eight
  // searched parameters: each group of numbers and values ends with an
  // empty pair of lines.
  std::vector<Searched> s;
  for (int n = 1; n <= 8; ++n) s.push_back({n, 0.25f, 0.25f, {{1, static_cast<float>(n < 4 ? n : 3 + n), 1.0f}}});
  small_job(h00(6), s);
  const auto l = run(2, 99, 5, 3);
  EXPECT_EQ(count(" => RF2-Factor for the best 1th solution: "), 1);
  EXPECT_EQ(count(" => RF2-Factor for the best 2th solution: "), 1);
  EXPECT_EQ(count(" => RF2-Factor for the best 3th solution: "), 1);
  EXPECT_EQ(count(" -> Parameters of configuration no.: "), 2);  // 2 and 3; 4 and 5 dropped
  for (const auto& x : l) EXPECT_EQ(x.find("configuration no.:        1"), std::string::npos);
  EXPECT_EQ(count("MONTECARLO SEARCH FOR STARTING CONFIGURATION"), 1);
  EXPECT_EQ(se::Best_Cost(1), se::Best_Cost(3));
  // Number lines and value lines of the 8 parameters, then the empty pair,
  // for each listed solution.
  int blank_pairs = 0;
  for (std::size_t i = 0; i + 1 < l.size(); ++i)
    if (plat::trimmed(l[i]).empty() && plat::trimmed(l[i + 1]).empty() && i >= 2 &&
        l[i - 1].find("0.2500") != std::string::npos)
      ++blank_pairs;
  EXPECT_EQ(blank_pairs, 3 + 3);  // three kept configurations, three listed solutions
}

TEST_F(Monte_Carlo, ReflectionsBelowTheThresholdJoinTheNextObservedOne) {
  // Box of zero width: the restored configuration is known.  Reflections 2
  // and 3 are below RMub x sigma (3 x 10): their calculated intensity joins
  // reflection 4; reflection 6 is below after the last observed one.
  auto r = h00(6);
  r[1] = {2, 0, 0, 5.0f, 10.0f};
  r[2] = {3, 0, 0, -1.0f, 10.0f};
  r[5] = {6, 0, 0, 1.0f, 10.0f};
  r[4].icod = 0;  // not used at all
  small_job(r, {{1, 0.2f, 0.2f, {{1, 1, 1.0f}}}}, 3.0f);
  st::Nscalef = 0;
  run(2, 1, 1, 1);
  const int top = st::MaxREFLX;
  auto ff = [&](int i) { return st::FF(top - i + 1, 1) * st::CORR(top - i + 1, 1); };
  // Observed: 1 (50), 4 (80).  Groups: {1}, {2, 3, 4}; 5 skipped, 6 lost.
  const double d = std::abs(50.0 - ff(1)) + std::abs(80.0 - (ff(2) + ff(3) + ff(4)));
  const double rf2 = 100.0 * d / 130.0;
  EXPECT_FLOAT_EQ(st::Int_Stats(1, 1).SumF2, 130.0f);
  char want[64];
  std::snprintf(want, sizeof want, "%8.3f", rf2);
  EXPECT_EQ(count(std::string(" => RF2-Factor for the best solution (all reflections): ") + want), 1)
      << testing::PrintToString(lines());
  // F2 of two atoms of factor 5 at x = 0.2 and 0.35 (c = 5 constant).
  for (int h : {1, 2, 4}) {
    const double re = 5 * (std::cos(2 * M_PI * h * 0.2) + std::cos(2 * M_PI * h * 0.35));
    const double im = 5 * (std::sin(2 * M_PI * h * 0.2) + std::sin(2 * M_PI * h * 0.35));
    EXPECT_NEAR(st::FF(top - h + 1, 1), re * re + im * im, 1e-3) << h;
  }
}

TEST_F(Monte_Carlo, ScaleRefitAndPhasesOutsideTheSearch) {
  small_job(h00(5), {{1, 0.2f, 0.2f, {{1, 1, 1.0f}, {1, 2, -1.0f}}}});
  st::Nscalef = 1;
  st::Phase_Param(1, 12, 1) = 2.0f;
  run(2, 1, 3, 2);
  // The tied slot (y of atom 1) moved by minus the change of the first.
  EXPECT_FLOAT_EQ(st::xl(1, 1), 0.2f);
  EXPECT_FLOAT_EQ(st::xl(2, 1), -0.1f);
  // g = Sum_Iobs / sum of calculated intensities: the refitted scale makes
  // them equal.
  double calc = 0.0;
  for (int i = 0; i < 5; ++i) calc += st::FF(st::MaxREFLX - i, 1) * st::CORR(st::MaxREFLX - i, 1);
  EXPECT_NEAR(st::Phase_Param(1, 1, 1) * calc, 50 + 60 + 70 + 80 + 90, 1e-2);
  EXPECT_NEAR(st::Phase_Param(1, 12, 1), 2.0f * st::Phase_Param(1, 1, 1), 1e-5);
  // Irf not 4: nothing written, the values kept.
  small_job(h00(5), {{1, 0.0f, 0.5f, {{1, 1, 1.0f}}}});
  st::Irf(1, 1) = 2;
  run(2, 1, 3, 2);
  EXPECT_FLOAT_EQ(st::xl(1, 1), 0.1f);
  EXPECT_EQ(count("RF2"), 0);
  EXPECT_EQ(st::Num_Ref, 5);
  // No configuration: the phase stays as read.  An observed sum of 0 skips
  // the phase with a line.
  small_job(h00(5), {{1, 0.0f, 0.5f, {{1, 1, 1.0f}}}});
  run(2, 1, 0, 2);
  EXPECT_FLOAT_EQ(st::xl(1, 1), 0.1f);
  EXPECT_EQ(count(" => RF2-Factor for the best solution (all reflections): "), 1);
  auto zero = h00(3);
  for (auto& z : zero) z.fobs = 0.0f;
  small_job(zero, {{1, 0.0f, 0.5f, {{1, 1, 1.0f}}}});
  run(2, 1, 4, 2);
  EXPECT_EQ(count("is zero: the phase is not searched"), 1);
  EXPECT_EQ(count("RF2-Factor"), 0);
}

}  // namespace

}  // namespace monte_carlo_test
