// The phase agreement factors: lines, the phases passed over, rescaling at
// every call, the last point, the other abscissa kinds and the stops.
#include <cmath>
#include <string>
#include <vector>

#include "engine/lsq/phase_results.h"
#include "engine/profile/peak_shape_state.h"
#include "lsq_fixture.h"

namespace lsq_test {
namespace {

namespace lsq = engine::lsq;

// One pattern of 200 points from 49 in steps of 0.01; one reflection of
// phase 1 at 50 with FF 100.  The net observed count is twice YC at every
// point, so that Io = 2 Ic whatever the shape: RB = 50, RF = 100 (1 - 1/sqrt 2).
class Phase_R_Factors_Test : public Lsq_Job {
 protected:
  static constexpr int N = 200;
  void SetUp() override {
    Lsq_Job::SetUp();
    st::N_Patterns = 1;
    st::Patt_Flag(1) = 1;
    st::N_Points(1) = N;
    st::Thmin(1) = 49.0f;
    st::Step(1) = 0.01f;
    st::Const_Step_Flag(1) = 1;
    st::Wdt(1) = 5.0f;
    st::Uni(1) = 0;
    st::Nph = 1;
    Phase(1, 0);
    for (int i = 1; i <= N + 1; ++i) st::TXV(i, 1) = 49.0f + 0.01f * static_cast<float>(i - 1);
    for (int i = 1; i <= N; ++i) {
      st::YC(i, 1) = 1.0f;
      st::BK(i, 1) = 10.0f;
      st::Y(i, 1) = 12.0f;
      st::KR(i, 1) = 1;
    }
    st::YMax(1) = 12.0f;
    Reflection(1, 1, 50.0f, 0.2f);
  }
  static void Phase(int f, int jbt) {
    st::Jbt(f) = jbt;
    st::Contrib(f, 1) = 1;
    st::Phase_Param(f, 1, 1) = 1.0f;
  }
  static int Pack(int phase, int wl, int h, int k, int l) {
    return phase * (1 << 27) + wl * (1 << 24) + (h + 128) * (1 << 16) + (k + 128) * (1 << 8) + (l + 128);
  }
  static void Reflection(int k, int phase, float x0, float h, int wl = 1) {
    st::IREFS(k, 1) = Pack(phase, wl, 1, 0, k);
    st::REFS(k, 1, 1) = h;
    st::REFS(k, 2, 1) = x0;
    st::REFS(k, 3, 1) = 1.0f;
    st::FF(k, 1) = 100.0f;
    st::CORR(k, 1) = 1.0f;
    st::Nrefl_Phase(phase, 1) += 1;
  }
  static float RF(int f) {
    const auto s = lsq::detail::Last_Agreement_Sums(f, 1);
    return 100.0f * s.dfo / std::max(1.0f, s.fo);
  }
  // The message line carries the text (the display may set its own margin).
  static bool Shows(const std::string& line, const std::string& text) {
    return line.find(text) != std::string::npos;
  }
};

TEST_F(Phase_R_Factors_Test, ListingAndMessageLines) {
  lsq::Phase_R_Factors(true, 1);
  EXPECT_NEAR(st::Phase_R_Bragg(1, 1), 50.0f, 1e-3f);
  EXPECT_NEAR(RF(1), 100.0f * (1.0f - 1.0f / std::sqrt(2.0f)), 1e-3f);
  const std::vector<std::string> out{"", " => ---------> Pattern#  1", " => Phase:  1",
                                     " =>    Bragg R-factor:  50.0    ", " =>    RF-factor     :  29.3    "};
  EXPECT_EQ(records(7), out);
  ASSERT_EQ(messages().size(), 4u);
  EXPECT_TRUE(Shows(messages()[0], "=> ---------> Pattern#"));
  EXPECT_TRUE(Shows(messages()[1], "=> Phase:"));
  EXPECT_TRUE(Shows(messages()[2], "=>    Bragg R-factor:"));
  EXPECT_TRUE(Shows(messages()[3], "=>    RF-factor     :"));
}

TEST_F(Phase_R_Factors_Test, MagneticPhaseAndSilentListing) {
  st::Jbt(1) = -1;
  lsq::Phase_R_Factors(false, 1);
  EXPECT_TRUE(records(7).empty());
  ASSERT_EQ(messages().size(), 3u);
  EXPECT_TRUE(Shows(messages()[2], "=> Magnetic R-factor:"));
  lsq::Phase_R_Factors(true, 1);
  EXPECT_EQ(records(7).back(), " => Magnetic R-factor:  50.0    ");
}

TEST_F(Phase_R_Factors_Test, PhaseOutsideThePatternKeepsItsValue) {
  st::Nph = 2;
  st::Phase_R_Bragg(2, 1) = 7.0f;
  lsq::Phase_R_Factors(true, 1);
  EXPECT_EQ(st::Phase_R_Bragg(2, 1), 7.0f);
  EXPECT_EQ(records(7).size(), 5u);
  // A pattern that is not used writes nothing at all.
  st::Patt_Flag(1) = 0;
  messages().clear();
  lsq::Phase_R_Factors(true, 1);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Phase_R_Factors_Test, ConstantScaleMatchingRescalesAtEveryCall) {
  for (int jbt : {2, -2, 3, -3}) {
    SCOPED_TRACE(jbt);
    st::Jbt(1) = jbt;
    st::FF(1, 1) = 100.0f;
    lsq::Phase_R_Factors(false, 1);
    lsq::Phase_R_Factors(false, 1);
    EXPECT_NEAR(st::FF(1, 1), std::abs(jbt) == 2 ? 400.0f : 100.0f, 0.05f);
  }
}

TEST_F(Phase_R_Factors_Test, LastPointTakesTheStepBeforeIt) {
  // A peak at the last point: the entry after it must not count.
  st::REFS(1, 2, 1) = st::TXV(N, 1);
  lsq::Phase_R_Factors(false, 1);
  const auto s = lsq::detail::Last_Agreement_Sums(1, 1);
  st::TXV(N + 1, 1) = 1.0e6f;
  lsq::Phase_R_Factors(false, 1);
  const auto t = lsq::detail::Last_Agreement_Sums(1, 1);
  EXPECT_EQ(s.io, t.io);
  EXPECT_EQ(s.fo, t.fo);
  // Half of the peak area lies up to its centre: Io = 2 x 100 x (0.5 + half a step's weight).
  EXPECT_NEAR(s.io, 100.0f + 200.0f * 0.01f * 0.93944f / 0.2f * 0.5f, 0.5f);
}

TEST_F(Phase_R_Factors_Test, OtherAbscissaKindsHaveNoAsymmetry) {
  st::AsyLim(1) = 180.0f;
  for (int s : {14, 35, 36, 37}) st::Phase_Param(1, s, 1) = 0.5f;
  st::Uni(1) = 0;
  lsq::Phase_R_Factors(false, 1);
  const float with_asymmetry = lsq::detail::Last_Agreement_Sums(1, 1).io;
  st::Uni(1) = 5;
  lsq::Phase_R_Factors(false, 1);
  const float other = lsq::detail::Last_Agreement_Sums(1, 1).io;
  for (int s : {14, 35, 36, 37}) st::Phase_Param(1, s, 1) = 0.0f;
  lsq::Phase_R_Factors(false, 1);
  EXPECT_EQ(other, lsq::detail::Last_Agreement_Sums(1, 1).io);
  EXPECT_GT(std::abs(with_asymmetry - other), 1.0f);
}

TEST_F(Phase_R_Factors_Test, EveryShapeSharesTheRatio) {
  struct Shape_Case {
    int uni, npr;
  };
  st::REFS(1, 4, 1) = 1.5f;
  st::REFS(1, 5, 1) = 5.0f;
  st::REFS(1, 6, 1) = 4.0f;
  st::HALFL(1, 1) = 0.25f;
  st::GAM(1, 1) = 0.4f;
  st::Phase_Param(1, 17, 1) = 1.5f;  // Shape1: eta or the Pearson VII exponent
  for (Shape_Case c : {Shape_Case{0, 0}, {0, 1}, {0, 5}, {0, 6}, {0, 11}, {1, 9}, {2, 5}}) {
    SCOPED_TRACE(std::to_string(c.uni) + " " + std::to_string(c.npr));
    st::Uni(1) = c.uni;
    st::Phase_Npr(1, 1) = c.npr;
    lsq::Phase_R_Factors(false, 1);
    EXPECT_NEAR(st::Phase_R_Bragg(1, 1), 50.0f, 1e-3f);
    EXPECT_GT(lsq::detail::Last_Agreement_Sums(1, 1).io, 1.0f);
  }
}

TEST_F(Phase_R_Factors_Test, PearsonExponentBelowLimitStops) {
  st::Phase_Npr(1, 1) = 6;
  st::Phase_Param(1, 17, 1) = 0.5f;
  st::Phase_Param(1, 15, 1) = 0.0f;
  EXPECT_THROW(lsq::Phase_R_Factors(true, 1), test_support::Program_End);
  // The report, then the text of the stop.
  const std::vector<std::string> tail{"", " => Unacceptable M value in calculating Pearson VII function  0.50",
                                      "", "", " =>  Pearson VII M-value unacceptable!"};
  const auto out = records(7);
  ASSERT_GE(out.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(out.end() - 5, out.end()), tail);
  ASSERT_FALSE(test_support::captured().stops.empty());
  EXPECT_EQ(test_support::captured().stops.back(), " Pearson VII M-value unacceptable!");
}

TEST_F(Phase_R_Factors_Test, IntegratedPhasesGoToTheIntegratedRoutine) {
  st::Cry = 4;
  lsq::Phase_R_Factors(true, 1);
  const auto out = records(7);
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + 3),
            (std::vector<std::string>{"", " => ---------> Pattern#  1", " => Phase:  1"}));
}

}  // namespace
}  // namespace lsq_test
