// Agreement sums, R-factors, Durbin-Watson statistic and correlated-residual
// factor of a pattern, and the quantities that need the parameter count.
#include "engine/lsq/pattern_statistics.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/state/fit_statistics.h"
#include "lsq_fixture.h"
#include "platform/threads.h"
#include "support/job_limits.h"

namespace lsq_test {
namespace {

namespace lsq = engine::lsq;

class Pattern_Statistics : public Lsq_Job {
 protected:
  // Points 1..y.size() of pattern p with a Bragg contribution each, BK 0,
  // VAR = Y, constant step from 10 by 0.1.
  static void pattern(int p, const std::vector<float>& y, const std::vector<float>& yc) {
    st::N_Points(p) = static_cast<int>(y.size());
    st::Thmin(p) = 10.0f, st::Step(p) = 0.1f, st::Const_Step_Flag(p) = 1;
    for (int i = 1; i <= static_cast<int>(y.size()); ++i) {
      st::Y(i, p) = y[i - 1];
      st::YC(i, p) = yc[i - 1];
      st::VAR(i, p) = y[i - 1];
      st::BK(i, p) = 0.0f;
      st::KR(i, p) = 1 + st::MaxREFLX * 2;
      st::TXV(i, p) = 10.0f + 0.1f * static_cast<float>(i - 1);
    }
  }
  static const st::Pattern_Fit_Statistics_Type& rec(int p) { return st::Pattern_Fit_Statistics(p); }
};

const std::vector<float> SIX_Y = {100, 110, 120, 100, 90, 95};
const std::vector<float> SIX_YC = {98, 105, 118, 104, 95, 93};

TEST_F(Pattern_Statistics, SixBraggPointsOnTheLastCycle) {
  st::NCY = 3;
  pattern(1, SIX_Y, SIX_YC);
  lsq::Berar_Scor(1, 3, 0);
  const auto& f = rec(1);
  // |d| = 2 5 2 4 5 2; sum of y = 615; sum of w d^2 = sum d^2 / y.
  EXPECT_NEAR(f.Sum_Abs_Res, 20.0f, 1e-5);
  EXPECT_NEAR(f.Sum_Yobs, 615.0f, 1e-4);
  EXPECT_NEAR(f.Sum_Ycalc, 613.0f, 1e-4);
  EXPECT_NEAR(f.Sum_W_Yobs2, 615.0f, 1e-3);
  EXPECT_NEAR(f.Rp, 3.2520f, 5e-5);
  EXPECT_NEAR(f.Rwp, 3.5624f, 5e-5);
  EXPECT_NEAR(f.DW_Stat, 1.3515f, 5e-5);
  EXPECT_NEAR(f.Scor, 0.9459f, 5e-5);
  // Every point has a Bragg contribution and no background.
  EXPECT_FLOAT_EQ(f.Rp_B, f.Rp);
  EXPECT_FLOAT_EQ(f.Rwp_Net_B, f.Rwp);
  EXPECT_FLOAT_EQ(f.DW_Stat_B, f.DW_Stat);
  EXPECT_FLOAT_EQ(f.Sum_Ynet, f.Sum_Yobs);
  EXPECT_EQ(records(8), (std::vector<std::string>{" => Scor: 0.9459"}));
  const auto out = records(7);
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[0], "");
  EXPECT_EQ(out[1], "");
  EXPECT_EQ(out[2], "   Standard deviations have to be multiplied by: 0.9459");
  EXPECT_EQ(out[3], "   (correlated residuals) See references:");
  EXPECT_EQ(out[4].substr(0, 3), "  -");
  EXPECT_EQ(out[5].substr(0, 3), "  -");
  EXPECT_EQ(out[6], "");
}

TEST_F(Pattern_Statistics, ScorOnlyOnTheLastCycleOrAfterConvergence) {
  st::NCY = 3;
  pattern(1, SIX_Y, SIX_YC);
  st::Pattern_Fit_Statistics(1).Scor = 7.0f;
  lsq::Berar_Scor(1, 2, 0);
  EXPECT_FLOAT_EQ(rec(1).Scor, 7.0f);
  EXPECT_TRUE(records(7).empty());
  EXPECT_TRUE(records(8).empty());
  EXPECT_NEAR(rec(1).Rp, 3.2520f, 5e-5);
  lsq::Berar_Scor(1, 2, lsq::CONVERGED_END_CODE);
  EXPECT_NEAR(rec(1).Scor, 0.9459f, 5e-5);
  EXPECT_EQ(records(8).size(), 1u);
}

TEST_F(Pattern_Statistics, ExcludedRegions) {
  st::Nex(1) = 1;
  st::Excl_Low(1, 1) = 10.0f, st::Excl_High(1, 1) = 12.0f;
  st::Thmin(1) = 5.0f, st::Step(1) = 0.05f, st::Const_Step_Flag(1) = 1;
  st::N_Points(1) = 200;
  for (int i = 1; i <= 200; ++i) st::TXV(i, 1) = 5.0f + static_cast<float>(i - 1) * 0.05f;
  int i1 = 0, i2 = 0;
  lsq::detail::Excluded_Range(1, 1, i1, i2);
  EXPECT_EQ(i1, 101);
  EXPECT_EQ(i2, 141);

  // Variable step: the points whose abscissa lies in the region.
  st::Const_Step_Flag(1) = 0;
  st::N_Points(1) = 10;
  for (int i = 1; i <= 10; ++i) st::TXV(i, 1) = static_cast<float>(i * i);  // 1 4 9 ... 100
  st::Excl_Low(1, 1) = 10.0f, st::Excl_High(1, 1) = 50.0f;
  lsq::detail::Excluded_Range(1, 1, i1, i2);
  EXPECT_EQ(i1, 4);  // 9 < 10 <= 16
  EXPECT_EQ(i2, 7);  // 49 <= 50 < 64

  // The excluded points take no part in any sum: points 4 to 7 carry a
  // wild residual that must not show.
  for (int i = 1; i <= 10; ++i) {
    st::Y(i, 1) = 100.0f, st::YC(i, 1) = 90.0f, st::VAR(i, 1) = 100.0f, st::BK(i, 1) = 0.0f;
    st::KR(i, 1) = 1;
  }
  for (int i = 4; i <= 7; ++i) st::YC(i, 1) = -1.0e6f;
  st::NCY = 5;
  lsq::Berar_Scor(1, 1, 0);
  EXPECT_NEAR(rec(1).Sum_Abs_Res, 60.0f, 1e-4);
  EXPECT_NEAR(rec(1).Sum_Yobs, 600.0f, 1e-3);
  EXPECT_NEAR(rec(1).Rp, 10.0f, 1e-5);
  // Equal residuals: the Durbin-Watson numerator vanishes.
  EXPECT_FLOAT_EQ(rec(1).DW_Stat, 0.0f);
}

// One region excludes the same points whether the abscissae come with a
// constant step or as a table: exactly those with low <= x <= high (the
// points 44.98 + 0.02 (i - 1) in single precision; indices by hand and with
// numpy).  The nearest point to a limit, or the largest point below it, can
// lie outside the region.
TEST_F(Pattern_Statistics, RegionExcludesTheSamePointsInEveryLayout) {
  struct Case {
    float low, high;
    int first, last;  // 45.02 .. 50.00 and 45.02 .. 49.98
  };
  st::Nex(1) = 1;
  st::N_Points(1) = 300;
  st::Thmin(1) = 44.98f, st::Step(1) = 0.02f;
  for (int i = 1; i <= 300; ++i) st::TXV(i, 1) = 44.98f + static_cast<float>(i - 1) * 0.02f;
  for (const Case c : {Case{45.011f, 50.011f, 3, 252}, Case{45.009f, 49.991f, 3, 251}})
    for (int layout : {1, 0}) {
      SCOPED_TRACE(testing::Message() << c.low << " " << c.high << " constant step " << layout);
      st::Const_Step_Flag(1) = layout;
      st::Excl_Low(1, 1) = c.low, st::Excl_High(1, 1) = c.high;
      int i1 = 0, i2 = 0;
      lsq::detail::Excluded_Range(1, 1, i1, i2);
      EXPECT_EQ(i1, c.first);
      EXPECT_EQ(i2, c.last);
    }
}

TEST_F(Pattern_Statistics, PointsWithoutBraggContributionAndTinyIntensities) {
  // Points 1, 2: KR 0 and KR = MaxREFLX (no Bragg contribution); 3, 4 Bragg.
  // Point 4 observes 0: no deviance term, but all its other terms.
  pattern(1, {100, 200, 50, 0}, {110, 190, 40, 10});
  st::VAR(4, 1) = 4.0f;
  st::KR(1, 1) = 0;
  st::KR(2, 1) = st::MaxREFLX;
  for (int i = 1; i <= 4; ++i) st::BK(i, 1) = 5.0f;  // YC is without background
  st::NCY = 9;
  lsq::Berar_Scor(1, 1, 0);
  const auto& f = rec(1);
  // yc = 115 195 45 15; d = -15 5 5 -15.
  EXPECT_NEAR(f.Sum_Abs_Res, 40.0f, 1e-4);
  EXPECT_NEAR(f.Sum_Ycalc, 370.0f, 1e-4);
  EXPECT_NEAR(f.Sum_Abs_Res_B, 20.0f, 1e-4);
  EXPECT_NEAR(f.Sum_Yobs_B, 50.0f, 1e-4);
  EXPECT_NEAR(f.Sum_Ycalc_B, 60.0f, 1e-4);
  EXPECT_NEAR(f.Sum_Ynet_B, 45.0f - 5.0f, 1e-4);
  EXPECT_NEAR(f.Sum_W_Res2_B, 25.0f / 50.0f + 225.0f / 4.0f, 1e-4);
  const double t1 = 100 * std::log(100.0 / 115) + 15, t2 = 200 * std::log(200.0 / 195) - 5,
               t3 = 50 * std::log(50.0 / 45) - 5;
  EXPECT_NEAR(f.Deviance, 2 * (t1 + t2 + t3), 1e-4);
  EXPECT_NEAR(f.Deviance_B, 2 * t3, 1e-5);
  EXPECT_NEAR(f.Deviance_Corr, (1.0 / 115 + 1.0 / 195 + 1.0 / 45 + 1.0 / 15) / 6, 1e-7);
  EXPECT_NEAR(f.Deviance_Corr_B, (1.0 / 45 + 1.0 / 15) / 6, 1e-7);
  EXPECT_NEAR(f.Rp_B, 100.0 * 20 / 50, 1e-4);
  EXPECT_NEAR(f.Rp_Net_B, 100.0 * 20 / 40, 1e-4);
}

TEST_F(Pattern_Statistics, ParametersChargedPerPattern) {
  st::N_Patterns = 2;
  st::N_Refined = 7;  // 3 per pattern
  pattern(2, SIX_Y, SIX_YC);
  lsq::Berar_Scor(2, 1, 0);
  st::Pattern_Fit_Statistics(2).N_Used = 6;
  st::Pattern_Fit_Statistics(2).N_Bragg = 6;
  lsq::Pattern_Chi2_Stats(2);
  const auto& f = rec(2);
  EXPECT_FLOAT_EQ(f.Dof, 3.0f);
  EXPECT_FLOAT_EQ(f.Dof_B, 3.0f);
  const double rexp = 100 * std::sqrt(3.0 / 615), chi2 = std::pow(3.5624261 / rexp, 2);
  EXPECT_NEAR(f.Rexp, rexp, 1e-4);
  EXPECT_NEAR(f.Chi2, chi2, 1e-5);
  EXPECT_NEAR(f.GoF_Sigma, (chi2 - 1) * std::sqrt(1.5), 1e-5);
  EXPECT_NEAR(f.DW_Exp, 2 * (5.0 / 3 - 3.0902 / std::sqrt(8.0)), 1e-5);
  EXPECT_NEAR(f.Dev_Star, f.Deviance / (f.Deviance_Corr + 3.0), 1e-6);
  // More parameters than points: the distance counts.
  st::N_Refined = 20;
  lsq::Pattern_Chi2_Stats(2);
  EXPECT_FLOAT_EQ(rec(2).Dof, 4.0f);
}

// Zero denominators give 0, never an infinity or NaN.
TEST_F(Pattern_Statistics, EmptyPatternsAndZeroDenominators) {
  auto all_finite = [](int p) {
    for (int k = 1; k <= st::FIT_STATISTICS_FIELDS; ++k)
      if (!std::isfinite(st::Fit_Field(st::Pattern_Fit_Statistics(p), k))) return k;
    return 0;
  };
  st::NCY = 1;
  // No point at all, stale values in the record.
  st::Pattern_Fit_Statistics(1).Rp_B = 55.0f;
  st::N_Points(1) = 0;
  lsq::Berar_Scor(1, 1, 0);
  lsq::Pattern_Chi2_Stats(1);
  EXPECT_EQ(all_finite(1), 0);
  for (int k = 3; k <= st::FIT_STATISTICS_FIELDS; ++k)
    if (k != 34 && k != 36) {
      EXPECT_EQ(st::Fit_Field(rec(1), k), 0.0) << "field " << k;
    }

  // Points, none with a Bragg contribution; one of zero variance and zero
  // calculated intensity; N_Used equal to the charged parameters.
  pattern(2, {10, 20, 30}, {10, 18, 0});
  for (int i = 1; i <= 3; ++i) st::KR(i, 2) = 0;
  st::VAR(1, 2) = 0.0f;
  st::N_Refined = 6, st::N_Patterns = 2;
  lsq::Berar_Scor(2, 1, 0);
  st::Pattern_Fit_Statistics(2).N_Used = 3;
  st::Pattern_Fit_Statistics(2).N_Bragg = 0;
  lsq::Pattern_Chi2_Stats(2);
  EXPECT_EQ(all_finite(2), 0);
  const auto& f = rec(2);
  EXPECT_FLOAT_EQ(f.Scor, 0.0f);
  EXPECT_FLOAT_EQ(f.Rp_B, 0.0f);
  EXPECT_FLOAT_EQ(f.DW_Stat_B, 0.0f);
  EXPECT_FLOAT_EQ(f.Rexp, 0.0f);
  EXPECT_FLOAT_EQ(f.Chi2, 0.0f);
  EXPECT_NEAR(f.Deviance_Corr, (1.0 / 10 + 1.0 / 18) / 6, 1e-7);  // yc 0 adds nothing
  EXPECT_NEAR(f.Sum_W_Yobs2, 400.0f / 20 + 900.0f / 30, 1e-4);     // VAR 0 weighs nothing
}


// A pattern of many points: its terms are formed piece by piece on the
// threads, through a ring of pieces that wraps round several times, and
// added in the order of the points, so every figure is the same to the bit
// on any number of threads.  Residuals -1 0 1 2 -2 repeat every 5 points
// (|d| 6 per 5), every 10th point (|d| 2) has no Bragg contribution.
TEST_F(Pattern_Statistics, ManyPointsTheSameOnAnyThreadCount) {
  constexpr int N = 40000;
  test_support::set_job_limits(N, 100, 1200, 10, 2);
  st::Allocate_Work_Arrays();
  std::vector<float> y(N), yc(N);
  for (int i = 1; i <= N; ++i) {
    y[i - 1] = static_cast<float>(100 + i % 13);
    yc[i - 1] = y[i - 1] - static_cast<float>(i % 5 - 2);
  }
  pattern(1, y, yc);
  for (int i = 10; i <= N; i += 10) st::KR(i, 1) = 0;
  st::NCY = 2;
  struct Count_Reset {
    ~Count_Reset() { plat::threads::set_count(0); }
  } reset;
  plat::threads::set_count(1);
  lsq::Berar_Scor(1, 2, 0);
  const st::Pattern_Fit_Statistics_Type one = rec(1);
  EXPECT_FLOAT_EQ(one.Sum_Abs_Res, 48000.0f);
  EXPECT_FLOAT_EQ(one.Sum_Abs_Res_B, 40000.0f);
  EXPECT_FLOAT_EQ(one.Sum_Yobs, 4240006.0f);  // 100 N + 3077 x 78
  for (int threads : {2, 3, 4}) {
    plat::threads::set_count(threads);
    st::Pattern_Fit_Statistics(1) = st::Pattern_Fit_Statistics_Type{};
    lsq::Berar_Scor(1, 2, 0);
    EXPECT_EQ(std::memcmp(&rec(1), &one, sizeof one), 0) << threads << " threads";
  }
}

}  // namespace
}  // namespace lsq_test
