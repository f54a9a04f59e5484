// Interpolated cycle backgrounds, their flags and clipping, and the
// background filtered from the residual.
#include "engine/lsq/background_models.h"

#include <cmath>
#include <vector>

#include "engine/state/pcr_tables.h"
#include "lsq_fixture.h"

namespace lsq_test {
namespace {

namespace lsq = engine::lsq;

class Backgrounds : public Lsq_Job {
 protected:
  // Pattern 1 on the grid thmin + (i - 1) step.
  static void grid(float thmin, float step, int n) {
    st::Thmin(1) = thmin, st::Step(1) = step, st::N_Points(1) = n;
    st::Thmax(1) = thmin + static_cast<float>(n - 1) * step;
    st::Const_Step_Flag(1) = 1;
    st::Job(1) = 0;
    for (int i = 1; i <= n; ++i) st::TXV(i, 1) = thmin + static_cast<float>(i - 1) * step;
  }
  static void points(const std::vector<float>& pos, const std::vector<float>& h) {
    st::Nba(1) = static_cast<int>(pos.size());
    st::Nba_Sign(1) = 1;
    st::Bkg_Points_Refined(1) = true;
    for (std::size_t j = 0; j < pos.size(); ++j) {
      st::Bkg_Point_Pos(static_cast<int>(j) + 1, 1) = pos[j];
      st::Pattern_Param(14 + static_cast<int>(j), 1) = h[j];
    }
  }
};

TEST_F(Backgrounds, InterpolationBetweenPoints) {
  grid(10.0f, 1.0f, 21);  // 10 .. 30
  points({12.0f, 15.0f, 15.00005f, 25.0f}, {100.0f, 130.0f, 500.0f, 40.0f});
  lsq::Cycle_Background(1);
  EXPECT_FLOAT_EQ(st::BK(1, 1), 100.0f);   // flat below the first point
  EXPECT_FLOAT_EQ(st::BK(2, 1), 100.0f);
  EXPECT_FLOAT_EQ(st::BK(3, 1), 100.0f);   // at P1
  EXPECT_FLOAT_EQ(st::BK(4, 1), 110.0f);
  // At P2 the segment P2..P3 holds; it is shorter than 1E-4: flat at H2.
  EXPECT_FLOAT_EQ(st::BK(6, 1), 130.0f);
  // 16 lies in P3..P4: 500 + (16 - 15.00005) (40 - 500) / (25 - 15.00005).
  EXPECT_NEAR(st::BK(7, 1), 500.0f + (16.0f - 15.00005f) * (-460.0f) / 9.99995f, 1e-3f);
  EXPECT_FLOAT_EQ(st::BK(16, 1), 40.0f);  // at P4
  // Extended flat to Thmax, the end point written into the tables.
  EXPECT_FLOAT_EQ(st::BK(21, 1), 40.0f);
  EXPECT_FLOAT_EQ(st::Bkg_Point_Pos(5, 1), 30.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Param(18, 1), 40.0f);
}

TEST_F(Backgrounds, EndPointOfTheLargestTableKeepsTheProfileCoefficient) {
  grid(0.0f, 1.0f, 300);
  std::vector<float> pos, h;
  for (int j = 1; j <= st::IBACP; ++j) pos.push_back(static_cast<float>(j - 1)), h.push_back(static_cast<float>(j));
  points(pos, h);
  st::Pattern_Param(291, 1) = 0.75f;
  lsq::Cycle_Background(1);
  EXPECT_EQ(st::Pattern_Param(291, 1), 0.75f);
  EXPECT_FLOAT_EQ(st::BK(277, 1), 277.0f);
  EXPECT_FLOAT_EQ(st::BK(300, 1), 277.0f);
}

TEST_F(Backgrounds, FlagsAndClippingOfSimulatedPatterns) {
  struct Case {
    int nba, sign;
    bool refined, in_cycle, from_file;
  };
  for (const auto& c : std::vector<Case>{{0, 1, false, true, false}, {1, 1, false, false, true},
                                         {1, -1, false, true, false}, {2, -1, false, false, false},
                                         {3, -1, false, true, false}, {4, -1, false, true, false},
                                         {5, -1, false, true, false}, {6, 1, false, false, false},
                                         {6, 1, true, true, false}}) {
    st::Nba(1) = c.nba, st::Nba_Sign(1) = c.sign, st::Bkg_Points_Refined(1) = c.refined;
    lsq::Set_Background_Flags();
    EXPECT_EQ(lsq::Background_In_Cycle(1), c.in_cycle) << c.nba << " " << c.sign;
    EXPECT_EQ(lsq::Background_From_File(1), c.from_file) << c.nba << " " << c.sign;
  }
  // Polynomial B1 + B2 x with x = T / 20 - 1, on 10 .. 30: -30 .. 70 for B1 = 20, B2 = 100.
  grid(10.0f, 1.0f, 21);
  st::Nba(1) = 0, st::Nba_Sign(1) = 1, st::Bkg_Points_Refined(1) = false;
  st::Bkpos(1) = 20.0f;
  st::Pattern_Param(14, 1) = 20.0f, st::Pattern_Param(15, 1) = 100.0f;
  // A simulation against observations (Job 4) is clipped to 0 .. YMax; a
  // pattern calculated without data (Job 2, 3, -2) keeps the polynomial,
  // whatever YMax holds.
  for (int job : {4, 2, 3, -2}) {
    SCOPED_TRACE(job);
    const bool clipped = job == 4;
    st::Job(1) = job;
    st::YMax(1) = 60.0f;
    st::BK(22, 1) = -7.0f;  // beyond the points: not background
    lsq::Cycle_Background(1);
    EXPECT_FLOAT_EQ(st::BK(1, 1), clipped ? 0.0f : -30.0f);
    EXPECT_FLOAT_EQ(st::BK(11, 1), 20.0f);
    EXPECT_FLOAT_EQ(st::BK(15, 1), 40.0f);
    EXPECT_FLOAT_EQ(st::BK(21, 1), clipped ? 0.0f : 70.0f);  // 70 > YMax
    EXPECT_EQ(st::BK(22, 1), -7.0f);
  }
}

TEST_F(Backgrounds, FilteredResidualWithExcludedRegions) {
  grid(10.0f, 0.05f, 400);
  st::Fourier_Window(1) = 20.0f;
  st::Nex(1) = 1;
  st::Excl_Low(1, 1) = 20.0f, st::Excl_High(1, 1) = 21.0f;
  struct Case {
    const char* what;
    int first, last;
    bool changes;
  };
  for (const auto& c : std::vector<Case>{{"residual only in points 201 to 221", 201, 221, false},
                                         {"residual at point 200", 200, 200, true},
                                         {"residual at point 222", 222, 222, true}}) {
    SCOPED_TRACE(c.what);
    for (int i = 1; i <= 400; ++i) st::Y(i, 1) = 10.0f, st::YC(i, 1) = 4.0f, st::BK(i, 1) = 6.0f;
    for (int i = c.first; i <= c.last; ++i) st::Y(i, 1) = 11.0f;
    lsq::Profile_Residuals(1, 4 * (400 + 20));
    float change = 0.0f;
    for (int i = 1; i <= 400; ++i) change = std::max(change, std::abs(st::BK(i, 1) - 6.0f));
    if (c.changes)
      EXPECT_GT(change, 1e-4f);
    else
      EXPECT_LT(change, 1e-6f);
  }
  // A window that would make the work array too short: at least 4 N_Points is used.
  st::Fourier_Window(1) = -150.0f;
  EXPECT_NO_THROW(lsq::Profile_Residuals(1, 4 * (400 - 150)));
}

}  // namespace
}  // namespace lsq_test
