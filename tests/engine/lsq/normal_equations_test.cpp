// Accumulation, listings and solution of the normal equations.
#include "engine/lsq/normal_equations.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/state/fit_statistics.h"
#include "engine/state/normal_matrix_storage.h"
#include "engine/state/pcr_tables.h"
#include "lsq_fixture.h"
#include "platform/threads.h"

namespace lsq_test {
namespace {

namespace lsq = engine::lsq;
using test_support::Program_End;

class Normal_Equations : public Lsq_Job {
 protected:
  void SetUp() override {
    Lsq_Job::SetUp();
    lsq::Reset_Previous_Shift();
  }
  void TearDown() override {
    lsq::Use_Vector_Path(lsq::Processor_Vector_Path());
    Lsq_Job::TearDown();
  }
  // The narrow vector path, forced, and the wide one where the processor
  // has it: each test of the bits takes every path this machine can run.
  static std::vector<lsq::Vector_Path> paths() {
    std::vector<lsq::Vector_Path> p{lsq::Vector_Path::Narrow};
    if (lsq::Processor_Vector_Path() == lsq::Vector_Path::Wide) p.push_back(lsq::Vector_Path::Wide);
    return p;
  }
  static std::string path_name(lsq::Vector_Path p) { return p == lsq::Vector_Path::Wide ? "wide" : "narrow"; }
  // Puts the upper triangle of the rows into RJAC and v into VX.
  static void load(const std::vector<std::vector<float>>& a, const std::vector<float>& v) {
    const int n = static_cast<int>(v.size());
    st::N_Refined = n;
    for (int i = 1; i <= n; ++i) {
      st::VX(i) = v[i - 1];
      for (int j = i; j <= n; ++j) st::RJAC(i, j) = a[i - 1][j - 1];
    }
  }
  static std::string trimmed(const std::string& s) { return std::string(plat::trimmed(s)); }
};

TEST_F(Normal_Equations, UpperTriangleSolvesAsTheSymmetricMatrix) {
  // A = [[4, 2], [2, 3]]: inverse [[3, -2], [-2, 4]] / 8; v = (2, 1) gives (0.5, 0).
  for (float chi2 : {0.5f, 4.0f}) {
    SCOPED_TRACE(chi2);
    st::RJAC.fill(0.0f);
    load({{4, 2}, {99, 3}}, {2, 1});
    st::RJAC(2, 1) = 99.0f;  // below the diagonal: lost
    ASSERT_EQ(lsq::Solve_Normal_Equations(chi2), 0);
    const float s = std::max(1.0f, chi2);
    EXPECT_NEAR(st::RJAC(1, 1), s * 3.0f / 8.0f, 1e-6f);
    EXPECT_NEAR(st::RJAC(1, 2), -s * 2.0f / 8.0f, 1e-6f);
    EXPECT_NEAR(st::RJAC(2, 1), -s * 2.0f / 8.0f, 1e-6f);
    EXPECT_NEAR(st::RJAC(2, 2), s * 4.0f / 8.0f, 1e-6f);
    EXPECT_NEAR(st::VX(1), 0.5f, 1e-6f);
    EXPECT_NEAR(st::VX(2), 0.0f, 1e-6f);
    // Row sums 6 and 5; column sums of the inverse 5/8 and 6/8.
    EXPECT_NEAR(st::Condition_Number, 6.0f * 0.75f, 1e-5f);
  }
}

// The covariance of a weighted joint fit: A^-1 (sum_p W_p^2 A_p) A^-1 times
// max(1, chi2), A = sum_p W_p A_p.  Observations (d, w): pattern 1 has
// ((2, 1), 1), pattern 2 ((0, 1), 2) and ((1, 1), 1); values by hand and
// with numpy.
TEST_F(Normal_Equations, CovarianceOfAWeightedJointFit) {
  struct Obs {
    int pattern;
    float d1, d2, w;
  };
  auto run = [](const std::vector<float>& weights, const std::vector<Obs>& obs, float chi2) {
    st::N_Refined = 2;
    st::N_Patterns = static_cast<int>(weights.size());
    for (int p = 1; p <= st::N_Patterns; ++p) {
      st::Patt_Flag(p) = 1;
      st::W_PAT(p) = weights[static_cast<std::size_t>(p - 1)];
    }
    st::RJAC.fill(0.0f);
    st::VX.fill(0.0f);
    lsq::Start_Weighted_Covariance();
    lsq::Gather_Observations();
    for (int p = 1; p <= st::N_Patterns; ++p) {
      lsq::Begin_Pattern_Observations(p);
      for (const Obs& o : obs)
        if (o.pattern == p)
          lsq::Add_Observation(st::W_PAT(p) * o.w, 0.0f, std::vector<int>{1, 2}, std::vector<float>{o.d1, o.d2});
      lsq::End_Pattern_Observations(p);
    }
    lsq::Add_Gathered_Observations();
    ASSERT_EQ(lsq::Solve_Normal_Equations(chi2), 0);
    // Every element as the solution gives it on request is the one the
    // whole covariance holds.
    float asked[2][2];
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) asked[i - 1][j - 1] = lsq::Covariance_Element(i, j);
    lsq::Complete_Covariance();
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(asked[i - 1][j - 1]), std::bit_cast<std::uint32_t>(st::RJAC(i, j)));
  };
  const std::vector<Obs> one = {{1, 2, 1, 1}, {1, 0, 1, 2}, {1, 1, 1, 1}};
  // One pattern: the plain inverse of A = [[5, 3], [3, 4]], times chi2.
  run({1.0f}, one, 2.0f);
  EXPECT_NEAR(st::RJAC(1, 1), 2.0f * 4.0f / 11.0f, 1e-6f);
  EXPECT_NEAR(st::RJAC(1, 2), -2.0f * 3.0f / 11.0f, 1e-6f);
  EXPECT_NEAR(st::RJAC(2, 2), 2.0f * 5.0f / 11.0f, 1e-6f);
  // The same pattern given twice (weights 1/2 each): the same matrix, half
  // the covariance, the standard deviations divided by sqrt(2).
  std::vector<Obs> twice = one;
  for (Obs o : one) twice.push_back({2, o.d1, o.d2, o.w});
  run({0.5f, 0.5f}, twice, 2.0f);
  EXPECT_NEAR(st::RJAC(1, 1), 4.0f / 11.0f, 1e-6f);
  EXPECT_NEAR(st::RJAC(1, 2), -3.0f / 11.0f, 1e-6f);
  EXPECT_NEAR(st::RJAC(2, 1), -3.0f / 11.0f, 1e-6f);
  EXPECT_NEAR(st::RJAC(2, 2), 5.0f / 11.0f, 1e-6f);
  // Unequal weights 3/4 and 1/4.
  run({0.75f, 0.25f}, {{1, 2, 1, 1}, {2, 0, 1, 2}, {2, 1, 1, 1}}, 0.5f);
  EXPECT_NEAR(st::RJAC(1, 1), 0.38525565f, 1e-6f);
  EXPECT_NEAR(st::RJAC(1, 2), -0.27705113f, 1e-6f);
  EXPECT_NEAR(st::RJAC(2, 2), 0.45541023f, 1e-6f);
}

TEST_F(Normal_Equations, OneParameterInSinglePrecision) {
  load({{4}}, {-2});
  st::Condition_Number = 7.0f;
  ASSERT_EQ(lsq::Solve_Normal_Equations(9.0f), 0);
  EXPECT_EQ(st::Condition_Number, 1.0f);
  EXPECT_FLOAT_EQ(st::RJAC(1, 1), 9.0f * 0.25f);
  // A first shift passes whole, negative as it is.
  EXPECT_FLOAT_EQ(st::VX(1), -0.5f);
}

TEST_F(Normal_Equations, NoParameterLeavesEverythingAlone) {
  st::N_Refined = 0;
  st::Condition_Number = 3.0f;
  EXPECT_EQ(lsq::Solve_Normal_Equations(2.0f), 0);
  EXPECT_EQ(st::Condition_Number, 3.0f);
}

TEST_F(Normal_Equations, UnusableParameterIsReportedByName) {
  struct Case {
    const char* what;
    int bad_row, bad_col;
    float bad;
    bool in_vx;
    bool whole_column = false;  // the column of parameter bad_col and its row
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Case> cases = {
      {"zero diagonal", 3, 3, 0.0f, false},
      {"negative diagonal", 3, 3, -1.0f, false},
      {"NaN diagonal", 3, 3, nan, false},
      {"infinite element above the diagonal of row 3", 3, 4, inf, false},
      {"NaN in VX", 3, 0, nan, true},
      // The rows of the others carry it too: the parameter named is the one
      // whose own column it is.
      {"NaN column of parameter 3", 3, 3, nan, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::clear_captured();
    st::RJAC.fill(0.0f);
    load({{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 2}}, {1, 1, 1, 1});
    if (c.in_vx) {
      st::VX(c.bad_row) = c.bad;
    } else if (c.whole_column) {
      for (int i = 1; i <= 4; ++i) st::RJAC(std::min(i, c.bad_col), std::max(i, c.bad_col)) = c.bad;
    } else {
      st::RJAC(c.bad_row, c.bad_col) = c.bad;
    }
    st::NAMPAR(3) = "Scale_ph1_pat1      ";
    const auto before = records(7).size();
    EXPECT_EQ(lsq::Solve_Normal_Equations(1.0f), 1);
    // The line of the parameter, then the text of the stop box.
    const auto out = records(7);
    ASSERT_EQ(out.size(), before + 2);
    EXPECT_EQ(trimmed(out[before]), " ==> Singular matrix!!, problem with parameter no.:    3 ->Scale_ph1_pat1");
    EXPECT_EQ(trimmed(out.back()), " =>  Singular Matrix!!");
    ASSERT_FALSE(messages().empty());
    EXPECT_NE(messages().front().find("Singular matrix!!, problem with Scale_ph1_pat1 no.:"), std::string::npos);
    ASSERT_EQ(test_support::captured().stops.size(), 1u);
    EXPECT_EQ(test_support::captured().stops[0], " Singular Matrix!! ");
    // Nothing inverted, nothing applied.
    EXPECT_EQ(st::RJAC(1, 1), 2.0f);
    EXPECT_EQ(st::VX(1), 1.0f);
  }
}

TEST_F(Normal_Equations, DuplicateRowsStopAtThePivot) {
  load({{1, 2, 3}, {0, 4, 6}, {0, 0, 9}}, {1, 2, 3});  // rank 1, positive diagonal
  EXPECT_THROW(lsq::Solve_Normal_Equations(1.0f), Program_End);
  const auto out = records(7);
  ASSERT_GE(out.size(), 2u);
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(trimmed(out[out.size() - 3]), " ==> Singular matrix!!, fix some parameters!");
  // The elimination stops at parameter 2, whose column is twice the first;
  // it has no name here, and its value is 0.
  EXPECT_EQ(trimmed(out[out.size() - 2]),
            " ==> Singular matrix!!, problem with parameter no.:    2 -> parameter 2 =    0.00000");
  EXPECT_EQ(trimmed(out.back()), " =>  Singular Matrix!!");
  ASSERT_GE(messages().size(), 2u);
  EXPECT_NE(messages()[messages().size() - 2].find("Singular matrix!!, fix some parameters!"), std::string::npos);
  EXPECT_NE(messages().back().find("problem with parameter no.:    2 -> parameter 2"), std::string::npos);
}

TEST_F(Normal_Equations, APivotVanishingInALaterPanelOnThreadsStops) {
  // 203 parameters on three threads, whose panels' own steps and other
  // columns are shared out: parameter 150 has no diagonal and its row only
  // parameter 1's element, which the first step takes away, so the
  // elimination stops at its pivot, found well after the first panel.
  plat::threads::set_count(3);
  struct Count_Reset {
    ~Count_Reset() { plat::threads::set_count(0); }
  } reset;
  const int n = 203;
  st::N_Refined = n;
  plat::FArray<float, 2> a(n, n);
  plat::FArray<float, 1> b(n);
  for (int j = 1; j <= n; ++j) {
    b(j) = 1.0f;
    for (int i = 1; i <= n; ++i) a(i, j) = i == j ? 1.0f : 0.0f;
  }
  a(150, 150) = 0.0f;
  a(150, 1) = 1.0f;
  float cond = 0.0f;
  EXPECT_THROW(lsq::Invert_Normal_Matrix(a, b, n, cond), Program_End);
  const auto out = records(7);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(trimmed(out[out.size() - 3]), " ==> Singular matrix!!, fix some parameters!");
  EXPECT_NE(out[out.size() - 2].find("problem with parameter no.:  150 -> "), std::string::npos) << out[out.size() - 2];
}

TEST_F(Normal_Equations, DampingOfOscillatingShifts) {
  struct Case {
    const char* what;
    float previous, shift, applied, kept;
  };
  const std::vector<Case> cases = {
      {"1.0 then -0.7 passes", 1.0f, -0.7f, -0.7f, -0.7f},
      {"1.0 then -0.8 is halved, the halved shift kept", 1.0f, -0.8f, -0.4f, -0.4f},
      {"first cycle: negative passes (no direction to reverse)", 0.0f, -0.3f, -0.3f, -0.3f},
      {"first cycle: zero passes", 0.0f, 0.0f, 0.0f, 0.0f},
      {"first cycle: positive passes", 0.0f, 0.3f, 0.3f, 0.3f},
      {"same sign passes", -2.0f, -5.0f, -5.0f, -5.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    load({{1}}, {c.shift});
    lsq::Previous_Shift(1) = c.previous;
    ASSERT_EQ(lsq::Solve_Normal_Equations(1.0f), 0);
    EXPECT_FLOAT_EQ(st::VX(1), c.applied);
    EXPECT_FLOAT_EQ(lsq::Previous_Shift(1), c.kept);
  }
}

// A parameter that starts far above its value moves down every cycle by the
// whole shift, the first one included (a background coefficient 22 above
// its value reached it by -11, -5.5, -2.75, ... when the first negative
// shift of every parameter was halved).
TEST_F(Normal_Equations, SteadyNegativeShiftsPassFromTheFirstCycle) {
  lsq::Reset_Previous_Shift();
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c + 1);
    load({{1}}, {-11.0f});
    ASSERT_EQ(lsq::Solve_Normal_Equations(1.0f), 0);
    EXPECT_FLOAT_EQ(st::VX(1), -11.0f);
  }
  // A change of direction after that is damped as before.
  load({{1}}, {9.0f});
  ASSERT_EQ(lsq::Solve_Normal_Equations(1.0f), 0);
  EXPECT_FLOAT_EQ(st::VX(1), 4.5f);
}

// Two parameters that must move together, one up and one down (the
// metric coefficients A and D of a rhombohedral cell, nearly collinear):
// the first step is the solution of the normal equations, not the one with
// the negative shift halved.  The system is the first cycle of Bi2Te3 on
// rhombohedral axes; numpy's solution is (3.90296e-5, -4.04791e-5).
TEST_F(Normal_Equations, FirstStepOfTiedParametersIsTheSolution) {
  lsq::Reset_Previous_Shift();
  load({{5.75501888e15f, 5.51597335e15f}, {5.51597335e15f, 5.32464114e15f}}, {1.3345239e9f, -2.50374032e8f});
  ASSERT_EQ(lsq::Solve_Normal_Equations(1.0f), 0);
  EXPECT_NEAR(st::VX(1), 3.90296e-5f, 2.0e-4f * 3.90296e-5f);
  EXPECT_NEAR(st::VX(2), -4.04791e-5f, 2.0e-4f * 4.04791e-5f);
}

// The same after a small first shift the other way (a width nudged up by
// its correlation with the cell, then moving down): the first shift down is
// halved, the next pass whole, instead of being halved until they fall below
// three quarters of the small one (-11 wanted every cycle, 0.01 first).
// Damping an oscillation is unchanged: every change of direction is halved
// unless it is below three quarters of the shift before it.
TEST_F(Normal_Equations, ShiftsAfterAChangeOfDirectionPassAfterTheFirst) {
  lsq::Reset_Previous_Shift();
  const float wanted[] = {0.01f, -11.0f, -11.0f, -11.0f, 9.0f, 8.0f, -7.0f, -3.0f, 2.0f};
  const float applied[] = {0.01f, -5.5f, -11.0f, -11.0f, 4.5f, 8.0f, -3.5f, -3.0f, 2.0f};
  for (std::size_t c = 0; c < std::size(wanted); ++c) {
    SCOPED_TRACE(c + 1);
    load({{1}}, {wanted[c]});
    ASSERT_EQ(lsq::Solve_Normal_Equations(1.0f), 0);
    EXPECT_FLOAT_EQ(st::VX(1), applied[c]);
  }
}

TEST_F(Normal_Equations, ObservationsFillTheUpperTriangle) {
  st::N_Refined = 6;
  st::DERIV.fill(0.0f);
  st::DERIV(2) = 1.0f, st::DERIV(5) = -2.0f, st::DERIV(6) = 0.5f;
  lsq::Add_Observation(3.0f, 0.5f, 6);
  // The same observation given by its list of non-zero entries.
  const std::vector<int> idx = {2, 5, 6};
  const std::vector<float> val = {1.0f, -2.0f, 0.5f};
  lsq::Add_Observation(3.0f, 0.5f, idx, val);
  // A dense run of parameters.
  const std::vector<int> run = {3, 4};
  const std::vector<float> rv = {1.0f, 2.0f};
  lsq::Add_Observation(0.5f, -1.0f, run, rv);
  for (int p = 1; p <= 6; ++p) {
    for (int q = 1; q <= 6; ++q) {
      float want = 0.0f;
      if (p <= q) {
        for (std::size_t a = 0; a < 3; ++a)
          for (std::size_t b = 0; b < 3; ++b)
            if (idx[a] == p && idx[b] == q) want += 2.0f * 3.0f * val[a] * val[b];
        if (p >= 3 && q <= 4) want += 0.5f * rv[p - 3] * rv[q - 3];
      }
      EXPECT_FLOAT_EQ(st::RJAC(p, q), want) << p << "," << q;
    }
  }
  EXPECT_FLOAT_EQ(st::VX(2), 2 * 3.0f * 1.0f * 0.5f);
  EXPECT_FLOAT_EQ(st::VX(5), 2 * 3.0f * -2.0f * 0.5f);
  EXPECT_FLOAT_EQ(st::VX(3), -0.5f);
  EXPECT_FLOAT_EQ(st::VX(4), -1.0f);
  EXPECT_FLOAT_EQ(st::VX(1), 0.0f);
}

// The derivatives of a point taken from the work array: every entry that is
// not zero counts wherever it lies among the runs of zeros passed over
// whole (first and last of a run, the entries beyond the last whole run, a
// subnormal, not-a-number alone in a run of zeros); a negative zero adds
// nothing.  37 parameters: two runs of sixteen and five more.
TEST_F(Normal_Equations, PointDerivativesFoundAmongRunsOfZeros) {
  const int n = 37;
  const float tiny = std::numeric_limits<float>::denorm_min();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Entry {
    int p;
    float d;
  };
  const std::vector<std::vector<Entry>> cases = {
      {{1, 2.0f}, {16, -1.0f}, {17, 0.5f}, {20, -0.0f}, {32, 4.0f}, {33, 1.5f}, {37, 3.0f}},
      {{34, tiny}},
      {{5, 1.0f}, {30, nan}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    st::N_Refined = n;
    st::RJAC.fill(0.0f);
    st::VX.fill(0.0f);
    st::DERIV.fill(0.0f);
    std::vector<float> d(n + 1, 0.0f);
    for (const Entry& e : cases[c]) st::DERIV(e.p) = d[static_cast<std::size_t>(e.p)] = e.d;
    const float w = 3.0f, r = 2.0f;
    lsq::Add_Observation(w, r, n);
    for (int p = 1; p <= n; ++p) {
      const float dp = d[static_cast<std::size_t>(p)];
      const float want = dp != 0.0f ? w * dp * r : 0.0f;
      if (std::isnan(want))
        EXPECT_TRUE(std::isnan(st::VX(p))) << p;
      else
        EXPECT_EQ(st::VX(p), want) << p;
      for (int q = p; q <= n; ++q) {
        const float dq = d[static_cast<std::size_t>(q)];
        const float rq = dp != 0.0f && dq != 0.0f ? w * dp * dq : 0.0f;
        if (std::isnan(rq))
          EXPECT_TRUE(std::isnan(st::RJAC(p, q))) << p << "," << q;
        else
          EXPECT_EQ(st::RJAC(p, q), rq) << p << "," << q;
      }
    }
  }
}

// An observation of the sums: weight, residual, parameter numbers and
// their derivatives.
struct Observation {
  float w, r;
  std::vector<int> index;
  std::vector<float> value;
};
// Values over six decades, so that the order of a sum shows in its last bits.
struct Six_Decades {
  std::mt19937 rng;
  std::uniform_real_distribution<float> unit{-1.0f, 1.0f};
  explicit Six_Decades(unsigned seed) : rng(seed) {}
  float operator()() { return unit(rng) * std::pow(10.0f, 3.0f * unit(rng)); }
};

// Observations gathered and added a block at a time: every element of the
// upper triangle and of VX is the sum of its terms w d(p) d(q) and
// w d(p) residual taken one by one in the order of the observations, to the
// last bit, whether the observations share their parameters (one dense
// block), move along the parameters or hardly overlap; elements below the
// diagonal and parameters that no observation names are left as they were.
// An observation whose weighted derivative overflows or whose residual is
// infinite spreads its infinities to its own elements only (never 0 times
// infinity into the others of its block).
TEST_F(Normal_Equations, GatheredObservationsSumInOrder) {
  constexpr int n = 300;
  Six_Decades value(20261217);
  std::mt19937& rng = value.rng;
  std::vector<Observation> obs;
  const auto add = [&](int count, auto&& params) {
    for (int k = 0; k < count; ++k) {
      Observation o{std::abs(value()) + 1.0e-3f, value(), params(k), {}};
      for (std::size_t j = 0; j < o.index.size(); ++j) o.value.push_back(value());
      // Now and then a derivative exactly zero within the run.
      if (o.index.size() > 4 && k % 7 == 3) o.value[2] = 0.0f;
      obs.push_back(o);
    }
  };
  const auto run = [](int first, int count) {
    std::vector<int> v(static_cast<std::size_t>(count));
    std::iota(v.begin(), v.end(), first);
    return v;
  };
  add(150, [&](int) { return run(1, 40); });                 // two dense blocks and a part
  add(130, [&](int k) { return run(1 + k / 16, 30); });      // a run moving along
  add(70, [&](int) {                                          // a few scattered parameters
    std::vector<int> v = run(1, n);
    std::shuffle(v.begin(), v.end(), rng);
    v.resize(8);
    std::sort(v.begin(), v.end());
    return v;
  });
  add(20, [&](int k) { return run(1 + k % 3, 12); });
  // In blocks that share their parameters: w d overflows for some
  // parameters, a residual is infinite, a derivative not a number.
  obs[160].w = 3.0e38f;
  obs[200].r = std::numeric_limits<float>::infinity();
  obs[201].value[0] = std::numeric_limits<float>::quiet_NaN();

  // The sums by their definition, term by term in the order of the
  // observations, in double precision from w d(p) formed exactly.
  std::vector<double> a(static_cast<std::size_t>(n * n), 0.0), v(n + 1, 0.0);
  const auto at = [&](int p, int q) -> double& { return a[static_cast<std::size_t>((q - 1) * n + p - 1)]; };
  for (const Observation& o : obs) {
    for (std::size_t i = 0; i < o.index.size(); ++i) {
      if (o.value[i] == 0.0f) continue;
      const double g = static_cast<double>(o.w) * static_cast<double>(o.value[i]);
      v[static_cast<std::size_t>(o.index[i])] += g * static_cast<double>(o.r);
      for (std::size_t j = i; j < o.index.size(); ++j)
        if (o.value[j] != 0.0f) at(o.index[i], o.index[j]) += g * static_cast<double>(o.value[j]);
    }
  }
  const auto same = [](float x, float y) {
    return (std::isnan(x) && std::isnan(y)) || std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y);
  };
  const auto same_sum = [](double x, double y) {
    return (std::isnan(x) && std::isnan(y)) || std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
  };

  for (const bool gathered : {true, false})
  for (const lsq::Vector_Path path : paths()) {
    SCOPED_TRACE(std::string(gathered ? "gathered" : "one by one") + ", " + path_name(path));
    ASSERT_EQ(lsq::Use_Vector_Path(path), path);
    st::N_Refined = n;
    for (int q = 1; q <= n + 2; ++q) {
      st::VX(q) = 0.0f;
      for (int p = 1; p <= n + 2; ++p) st::RJAC(p, q) = p > q ? 7.0f : 0.0f;
    }
    if (gathered) lsq::Gather_Observations();
    for (const Observation& o : obs) {
      // Through the work array when every derivative is given, as the
      // profile points do; else through the list.
      if (o.index.front() == 1 && o.index.size() == 40) {
        st::DERIV.fill(0.0f);
        for (std::size_t i = 0; i < o.index.size(); ++i) st::DERIV(o.index[i]) = o.value[i];
        lsq::Add_Observation(o.w, o.r, 40);
      } else {
        std::vector<int> idx;
        std::vector<float> val;
        for (std::size_t i = 0; i < o.index.size(); ++i)
          if (o.value[i] != 0.0f) idx.push_back(o.index[i]), val.push_back(o.value[i]);
        lsq::Add_Observation(o.w, o.r, idx, val);
      }
    }
    if (gathered) lsq::Add_Gathered_Observations();
    int wrong = 0;
    // The sums to the last bit, and RJAC and VX their images in single
    // precision.
    for (int q = 1; q <= n + 2; ++q) {
      const double vq = q <= n ? v[static_cast<std::size_t>(q)] : 0.0;
      if (!same_sum(lsq::Right_Hand_Sum(q), vq) && ++wrong < 5)
        ADD_FAILURE() << "sum of VX(" << q << ") " << lsq::Right_Hand_Sum(q) << " " << vq;
      if (!same(st::VX(q), static_cast<float>(vq)) && ++wrong < 5) ADD_FAILURE() << "VX(" << q << ") " << st::VX(q) << " " << vq;
      for (int p = 1; p <= n + 2; ++p) {
        const double want = p > q ? 7.0 : (p <= n && q <= n ? at(p, q) : 0.0);
        if (!same_sum(lsq::Normal_Sum(p, q), want) && ++wrong < 5)
          ADD_FAILURE() << "sum of RJAC(" << p << "," << q << ") " << lsq::Normal_Sum(p, q) << " " << want;
        if (!same(st::RJAC(p, q), static_cast<float>(want)) && ++wrong < 5)
          ADD_FAILURE() << "RJAC(" << p << "," << q << ") " << st::RJAC(p, q) << " " << want;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  // The overflow (of the single-precision image) and the infinite residual
  // did reach the sums.
  EXPECT_GT(std::count_if(a.begin(), a.end(), [](double x) { return std::isinf(static_cast<float>(x)); }), 0);
  EXPECT_TRUE(std::isinf(v[static_cast<std::size_t>(obs[200].index[1])]));
}

// The sums of blocks of points as the walk forms them (each block from 0 in
// the order of its observations, the block sums added in block order), for
// blocks whose shapes are no multiple of the tiles of the update: 1 to 47
// parameters, 1 to 130 observations (beyond one gathered block), the
// parameters of each observation scattered over the block's (some
// observations all of them, some three in four), and the block's places following
// one another or not (every other number of the list left out).  Every
// element and VX, to the last bit, as the plain loop over the observations
// in order gives them.
TEST_F(Normal_Equations, BlockSumsOfRaggedBlocksSumInOrder) {
  constexpr int n = 120;
  Six_Decades value(20261228);
  std::mt19937& rng = value.rng;
  // The list the sums are opened with: every number, or every other one.
  std::vector<int> all(n), odd;
  std::iota(all.begin(), all.end(), 1);
  for (int p = 1; p <= n; p += 2) odd.push_back(p);
  struct Shape {
    int params, observations;
    bool every, gaps;  // every observation lists all the block's parameters; places with gaps
  };
  const std::vector<Shape> shapes = {{1, 1, true, false},   {5, 3, true, false},   {7, 63, true, false},
                                     {9, 64, false, false}, {13, 65, true, true},  {47, 130, true, false},
                                     {47, 130, false, false}, {29, 100, false, true}, {41, 7, true, false}};
  for (const Shape& shape : shapes) {
    const std::vector<int>& numbers = shape.gaps ? odd : all;
    // The block's parameters: scattered numbers of the list.
    std::vector<int> params = numbers;
    std::shuffle(params.begin(), params.end(), rng);
    params.resize(static_cast<std::size_t>(shape.params));
    std::sort(params.begin(), params.end());
    // Or one run of them, as a profile's block has.
    if (shape.every && !shape.gaps) {
      const int first = 1 + static_cast<int>(rng() % static_cast<unsigned>(n - shape.params));
      for (int a = 0; a < shape.params; ++a) params[static_cast<std::size_t>(a)] = first + a;
    }
    // Two blocks of points of this shape.
    std::vector<std::vector<Observation>> blocks(2);
    for (auto& block : blocks)
      for (int k = 0; k < shape.observations; ++k) {
        Observation o{std::abs(value()) + 1.0e-3f, value(), {}, {}};
        for (const int p : params)
          if (shape.every || rng() % 4 != 0) o.index.push_back(p), o.value.push_back(value());
        if (o.index.empty()) o.index.push_back(params.back()), o.value.push_back(value());
        block.push_back(o);
      }
    std::vector<double> a(static_cast<std::size_t>(n * n), 0.0), v(n + 1, 0.0);
    const auto at = [&](std::vector<double>& m, int p, int q) -> double& {
      return m[static_cast<std::size_t>((q - 1) * n + p - 1)];
    };
    for (const auto& block : blocks) {
      std::vector<double> s(a.size(), 0.0), t(v.size(), 0.0);
      for (const Observation& o : block)
        for (std::size_t i = 0; i < o.index.size(); ++i) {
          const double g = static_cast<double>(o.w) * static_cast<double>(o.value[i]);
          t[static_cast<std::size_t>(o.index[i])] += g * static_cast<double>(o.r);
          for (std::size_t j = i; j < o.index.size(); ++j) at(s, o.index[i], o.index[j]) += g * static_cast<double>(o.value[j]);
        }
      for (std::size_t e = 0; e < a.size(); ++e) a[e] += s[e];
      for (std::size_t e = 0; e < v.size(); ++e) v[e] += t[e];
    }
    for (const lsq::Vector_Path path : paths()) {
      SCOPED_TRACE(std::to_string(shape.params) + " parameters, " + std::to_string(shape.observations) +
                   " observations" + (shape.every ? ", all listed" : ", scattered") + (shape.gaps ? ", gaps" : "") +
                   ", " + path_name(path));
      ASSERT_EQ(lsq::Use_Vector_Path(path), path);
      st::N_Refined = n;
      lsq::Clear_Normal_Equations(n);
      lsq::Observation_Sums sums;
      lsq::Gather_Observations();
      for (const auto& block : blocks) {
        lsq::Open_Observation_Sums(sums, numbers, n);
        for (const Observation& o : block) lsq::Add_Observation(o.w, o.r, o.index, o.value);
        lsq::Close_Observation_Sums();
        lsq::Add_Observation_Sums(sums);
      }
      lsq::Add_Gathered_Observations();
      int wrong = 0;
      for (int q = 1; q <= n; ++q) {
        if (std::bit_cast<std::uint64_t>(lsq::Right_Hand_Sum(q)) != std::bit_cast<std::uint64_t>(v[static_cast<std::size_t>(q)]) &&
            ++wrong < 5)
          ADD_FAILURE() << "sum of VX(" << q << ") " << lsq::Right_Hand_Sum(q) << " " << v[static_cast<std::size_t>(q)];
        for (int p = 1; p <= q; ++p)
          if (std::bit_cast<std::uint64_t>(lsq::Normal_Sum(p, q)) != std::bit_cast<std::uint64_t>(at(a, p, q)) && ++wrong < 5)
            ADD_FAILURE() << "sum of RJAC(" << p << "," << q << ") " << lsq::Normal_Sum(p, q) << " " << at(a, p, q);
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// The sums of a block of points as a walk's last blocks form them, with
// the other threads of the loop serving help: the triangle of a block of
// 120 parameters (dense observations, beyond one gathered block) is then
// shared out among them by columns.  Every element and VX, to the last
// bit, as the plain loop over the observations in order gives them.
TEST_F(Normal_Equations, BlockSumsSharedWithHelpingThreadsSumInOrder) {
  constexpr int n = 120, observations = 150;
  Six_Decades value(20261229);
  std::vector<Observation> block;
  std::vector<int> all(n);
  std::iota(all.begin(), all.end(), 1);
  for (int k = 0; k < observations; ++k) {
    Observation o{std::abs(value()) + 1.0e-3f, value(), all, {}};
    for (int p = 1; p <= n; ++p) o.value.push_back(k % 7 == 3 && p % 5 == 0 ? 0.0f : value());
    block.push_back(o);
  }
  std::vector<double> a(static_cast<std::size_t>(n * n), 0.0), v(n + 1, 0.0);
  for (const Observation& o : block)
    for (int i = 0; i < n; ++i) {
      const double g = static_cast<double>(o.w) * static_cast<double>(o.value[static_cast<std::size_t>(i)]);
      v[static_cast<std::size_t>(i + 1)] += g * static_cast<double>(o.r);
      for (int j = i; j < n; ++j) a[static_cast<std::size_t>(j * n + i)] += g * static_cast<double>(o.value[static_cast<std::size_t>(j)]);
    }
  plat::threads::set_count(3);
  struct Count_Reset {
    ~Count_Reset() { plat::threads::set_count(0); }
  } reset;
  for (const lsq::Vector_Path path : paths()) {
    SCOPED_TRACE(path_name(path));
    ASSERT_EQ(lsq::Use_Vector_Path(path), path);
    st::N_Refined = n;
    lsq::Clear_Normal_Equations(n);
    lsq::Observation_Sums sums;
    lsq::Gather_Observations();
    std::atomic<bool> added{false};
    plat::threads::run(3, 3, [&](int task, int) {
      if (task > 0) {
        plat::threads::serve_help([](const void* f) { return static_cast<const std::atomic<bool>*>(f)->load(); }, &added);
        return;
      }
      // The helpers are given a while to come (the sums do not depend on it).
      for (int k = 0; k < 100000 && !plat::threads::help_served(); ++k) std::this_thread::yield();
      lsq::Open_Observation_Sums(sums, all, n);
      for (const Observation& o : block) lsq::Add_Observation(o.w, o.r, o.index, o.value);
      lsq::Close_Observation_Sums();
      lsq::Add_Observation_Sums(sums);
      added.store(true);
    });
    lsq::Add_Gathered_Observations();
    int wrong = 0;
    for (int q = 1; q <= n; ++q) {
      if (std::bit_cast<std::uint64_t>(lsq::Right_Hand_Sum(q)) != std::bit_cast<std::uint64_t>(v[static_cast<std::size_t>(q)]))
        ++wrong;
      for (int p = 1; p <= q; ++p)
        if (std::bit_cast<std::uint64_t>(lsq::Normal_Sum(p, q)) !=
            std::bit_cast<std::uint64_t>(a[static_cast<std::size_t>((q - 1) * n + p - 1)]))
          ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(Normal_Equations, InvertNormalMatrixOnItsArguments) {
  plat::FArray<float, 2> a(2, 2);
  plat::FArray<float, 1> b(2);
  a(1, 1) = 4, a(1, 2) = 2, a(2, 1) = 2, a(2, 2) = 3;
  b(1) = 2, b(2) = 1;
  float cond = 0.0f;
  lsq::Invert_Normal_Matrix(a, b, 2, cond);
  EXPECT_NEAR(a(1, 1), 0.375f, 1e-6f);
  EXPECT_NEAR(a(2, 1), -0.25f, 1e-6f);
  EXPECT_NEAR(b(1), 0.5f, 1e-6f);
  EXPECT_NEAR(cond, 4.5f, 1e-5f);
  lsq::Invert_Normal_Matrix(a, b, 0, cond);
  EXPECT_EQ(cond, 0.0f);
  EXPECT_NEAR(a(1, 1), 0.375f, 1e-6f);
}

// The elimination written out column by column over the whole matrix, as
// the inverse is defined: the fast form must give the same bits.
void Reference_Inverse(std::vector<double>& w, std::vector<float>& inverse, std::vector<float>& b, int n,
                       float& cond) {
  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<double> v(nn), s(nn);
  std::vector<int> order(nn);
  double norm = 0.0;
  for (std::size_t i = 0; i < nn; ++i) {
    double big = 0.0, sum = 0.0;
    for (std::size_t j = 0; j < nn; ++j) {
      big = std::max(big, std::abs(w[i * nn + j]));
      sum += std::abs(w[i * nn + j]);
    }
    norm = std::max(norm, sum);
    s[i] = big;
    order[i] = static_cast<int>(i);
    v[i] = static_cast<double>(b[i]) / big;
    for (std::size_t j = 0; j < nn; ++j) w[i * nn + j] /= big;
  }
  for (std::size_t k = 0; k < nn; ++k) {
    std::size_t best = k;
    for (std::size_t t = k + 1; t < nn; ++t)
      if (std::abs(w[order[t] * nn + k]) > std::abs(w[order[best] * nn + k])) best = t;
    std::swap(order[k], order[best]);
    const std::size_t r = static_cast<std::size_t>(order[k]);
    const double p = w[r * nn + k];
    w[r * nn + k] = 1.0;
    for (std::size_t j = 0; j < nn; ++j) w[r * nn + j] /= p;
    v[r] /= p;
    for (std::size_t m = 0; m < nn; ++m) {
      const std::size_t rm = static_cast<std::size_t>(order[m]);
      const double q = w[rm * nn + k];
      if (m == k || q == 0.0) continue;
      w[rm * nn + k] = 0.0;
      v[rm] -= v[r] * q;
      for (std::size_t j = 0; j < nn; ++j) w[rm * nn + j] -= w[r * nn + j] * q;
    }
  }
  double colmax = 0.0;
  inverse.assign(nn * nn, 0.0f);
  for (std::size_t i = 0; i < nn; ++i) {
    b[i] = static_cast<float>(v[static_cast<std::size_t>(order[i])]);
    for (std::size_t t = 0; t < nn; ++t) {
      const std::size_t ct = static_cast<std::size_t>(order[t]);
      inverse[ct * nn + i] = static_cast<float>(w[static_cast<std::size_t>(order[i]) * nn + t] / s[ct]);
    }
  }
  for (std::size_t j = 0; j < nn; ++j) {
    double sum = 0.0;
    for (std::size_t i = 0; i < nn; ++i) sum += std::abs(static_cast<double>(inverse[j * nn + i]));
    colmax = std::max(colmax, sum);
  }
  cond = static_cast<float>(norm * colmax);
}

TEST_F(Normal_Equations, InverseSameBitsAsColumnByColumnElimination) {
  enum Kind { Normal, Ill, Sparse, General };
  std::mt19937 rng(136);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  // Sizes below, at and across the widths the elimination works in; from
  // 192 on, the other rows' steps and the pivot rows' columns outside the
  // panel run on the threads (three here, whatever the machine), 225 with
  // a last panel of one column.
  plat::threads::set_count(3);
  struct Count_Reset {
    ~Count_Reset() { plat::threads::set_count(0); }
  } reset;
  for (const int n : {2, 3, 17, 31, 32, 33, 63, 64, 65, 97, 150, 203, 225}) {
    for (const Kind kind : {Normal, Ill, Sparse, General}) {
      const std::size_t nn = static_cast<std::size_t>(n);
      // Column-major a(i, j) at j n + i.
      std::vector<float> a(nn * nn), b(nn);
      if (kind == General) {
        // Not symmetric, small diagonal: the pivots come from other rows.
        for (auto& x : a) x = u(rng);
        for (std::size_t i = 0; i < nn; ++i) a[i * nn + i] *= 1.0e-3f;
      } else {
        // A normal matrix G^T G (+ a little on the diagonal); ill-conditioned:
        // columns of G spanning twelve decades and two nearly equal columns;
        // sparse: most derivatives zero, as parameters of separate phases.
        const std::size_t rows = nn + 5;
        std::vector<double> g(rows * nn);
        for (std::size_t k = 0; k < rows; ++k)
          for (std::size_t j = 0; j < nn; ++j) {
            double x = u(rng);
            if (kind == Ill) x *= std::pow(10.0, -12.0 * static_cast<double>(j) / static_cast<double>(nn));
            if (kind == Sparse && (k + 3 * j) % 5 != 0 && j % 7 != 0) x = 0.0;
            g[k * nn + j] = x;
          }
        if (kind == Ill && n > 2)
          for (std::size_t k = 0; k < rows; ++k) g[k * nn + 1] = g[k * nn] * (1.0 + 1.0e-5 * u(rng));
        for (std::size_t i = 0; i < nn; ++i)
          for (std::size_t j = 0; j < nn; ++j) {
            double sum = i == j ? 1.0e-20 : 0.0;
            for (std::size_t k = 0; k < rows; ++k) sum += g[k * nn + i] * g[k * nn + j];
            a[j * nn + i] = static_cast<float>(sum);
          }
      }
      for (auto& x : b) x = u(rng);
      std::vector<double> w(nn * nn);
      for (std::size_t i = 0; i < nn; ++i)
        for (std::size_t j = 0; j < nn; ++j) w[i * nn + j] = a[j * nn + i];
      std::vector<float> want_a, want_b = b;
      float want_cond = 0.0f;
      Reference_Inverse(w, want_a, want_b, n, want_cond);

      for (const lsq::Vector_Path path : paths()) {
      ASSERT_EQ(lsq::Use_Vector_Path(path), path);
      plat::FArray<float, 2> fa(n, n);
      plat::FArray<float, 1> fb(n);
      for (int j = 1; j <= n; ++j) {
        fb(j) = b[static_cast<std::size_t>(j - 1)];
        for (int i = 1; i <= n; ++i) fa(i, j) = a[static_cast<std::size_t>(j - 1) * nn + static_cast<std::size_t>(i - 1)];
      }
      float cond = 0.0f;
      lsq::Invert_Normal_Matrix(fa, fb, n, cond);
      SCOPED_TRACE("n " + std::to_string(n) + " kind " + std::to_string(kind) + " " + path_name(path));
      const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
      EXPECT_EQ(bits(cond), bits(want_cond));
      int wrong = 0;
      for (int i = 1; i <= n; ++i) {
        if (bits(fb(i)) != bits(want_b[static_cast<std::size_t>(i - 1)]) && ++wrong < 4)
          ADD_FAILURE() << "b(" << i << ") " << fb(i) << " " << want_b[static_cast<std::size_t>(i - 1)];
        for (int j = 1; j <= n; ++j) {
          const float x = want_a[static_cast<std::size_t>(j - 1) * nn + static_cast<std::size_t>(i - 1)];
          if (bits(fa(i, j)) != bits(x) && ++wrong < 4)
            ADD_FAILURE() << "a(" << i << "," << j << ") " << fa(i, j) << " " << x;
        }
      }
      EXPECT_EQ(wrong, 0);
      }
    }
  }
}

// The covariance of a weighted joint fit, C - C Down C with C = A^-1 and
// Down = sum_p (1 - W_p) A_p, against the plain sums: A_p as the matrix
// after pattern p less the matrix before it over the whole upper triangle,
// every product by the rows-times-columns loop, each sum in the order of
// its index.  Patterns with parameters of their own and some shared, the
// observations gathered as a cycle gathers them; sizes below and across
// the widths and the stretches the products work in.  Same bits everywhere.
TEST_F(Normal_Equations, WeightedCovarianceSameBitsAsThePlainSums) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  const std::vector<float> weights = {0.5f, 0.3f, 0.15f, 0.05f};
  // The products take their columns on three threads from 128 parameters on.
  plat::threads::set_count(3);
  struct Count_Reset {
    ~Count_Reset() { plat::threads::set_count(0); }
  } reset;
  // 40 own parameters a pattern: the sums run over more values of k than
  // one stretch of the product takes; 48 (197 parameters): the solution's
  // inverse runs on the threads too, from the upper triangle of the sums.
  std::vector<std::pair<int, int>> sizes;
  for (const int own : {1, 3, 9, 40})
    for (const int shared : {1, 2, 5}) sizes.emplace_back(own, shared);
  sizes.emplace_back(48, 5);
  for (const auto& [own, shared] : sizes) {
    // The plain sums once, from the first path's matrices; every path
    // gives the same observations and must give the same bits.
    std::vector<float> want;
    for (const lsq::Vector_Path path : paths()) {
      std::mt19937 rng(1360u + 97u * static_cast<unsigned>(own) + static_cast<unsigned>(shared));
      const int np = static_cast<int>(weights.size());
      const int n = shared + own * np;
      const std::size_t nn = static_cast<std::size_t>(n);
      SCOPED_TRACE("n " + std::to_string(n) + " " + path_name(path));
      ASSERT_EQ(lsq::Use_Vector_Path(path), path);
      st::N_Refined = n;
      st::N_Patterns = np;
      for (int p = 1; p <= np; ++p) {
        st::Patt_Flag(p) = 1;
        st::W_PAT(p) = weights[static_cast<std::size_t>(p - 1)];
      }
      st::RJAC.fill(0.0f);
      st::VX.fill(0.0f);
      lsq::Reset_Previous_Shift();
      std::vector<double> down(nn * nn, 0.0);
      const auto upper = [&](std::vector<double>& m) {
        m.assign(nn * nn, 0.0);
        for (int j = 1; j <= n; ++j)
          for (int i = 1; i <= j; ++i) m[static_cast<std::size_t>(j - 1) * nn + static_cast<std::size_t>(i - 1)] = lsq::Normal_Sum(i, j);
      };
      lsq::Start_Weighted_Covariance();
      lsq::Gather_Observations();
      for (int p = 1; p <= np; ++p) {
        lsq::Begin_Pattern_Observations(p);
        std::vector<double> before, after;
        upper(before);
        for (int obs = 0; obs < 3 * n; ++obs) {
          // The shared parameters (some derivatives zero) and the pattern's own.
          std::vector<int> index;
          std::vector<float> value;
          for (int q = 1; q <= shared; ++q)
            if ((obs + q) % 3 != 0) index.push_back(q), value.push_back(u(rng));
          for (int q = 1; q <= own; ++q) index.push_back(shared + own * (p - 1) + q), value.push_back(u(rng));
          lsq::Add_Observation(st::W_PAT(p) * (1.0f + u(rng) * u(rng)), u(rng), index, value);
        }
        lsq::End_Pattern_Observations(p);
        upper(after);
        const double share = 1.0 - static_cast<double>(st::W_PAT(p));
        for (std::size_t e = 0; e < nn * nn; ++e) down[e] += share * (after[e] - before[e]);
      }
      lsq::Add_Gathered_Observations();
      // C: the inverse of the symmetric matrix of the sums, as the solution
      // takes it.
      plat::FArray<float, 2> fa(n, n);
      plat::FArray<float, 1> fb(n);
      std::vector<double> sa(nn * nn), sb(nn);
      for (int j = 1; j <= n; ++j) {
        sb[static_cast<std::size_t>(j - 1)] = lsq::Right_Hand_Sum(j);
        for (int i = 1; i <= n; ++i)
          sa[static_cast<std::size_t>(j - 1) * nn + static_cast<std::size_t>(i - 1)] =
              i <= j ? lsq::Normal_Sum(i, j) : lsq::Normal_Sum(j, i);
      }
      float cond = 0.0f;
      lsq::Invert_Normal_Matrix(sa, sb, n, fa, fb, cond);
      // chi2 2.5: the covariance is scaled by it.
      ASSERT_EQ(lsq::Solve_Normal_Equations(2.5f), 0);

      if (want.empty()) {
      const auto c = [&](int i, int j) { return static_cast<double>(fa(i, j)); };
      const auto d = [&](int i, int j) {
        return i <= j ? down[static_cast<std::size_t>(j - 1) * nn + static_cast<std::size_t>(i - 1)]
                      : down[static_cast<std::size_t>(i - 1) * nn + static_cast<std::size_t>(j - 1)];
      };
      std::vector<double> cd(nn * nn);
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
          double s = 0.0;
          for (int k = 1; k <= n; ++k)
            if (d(k, j) != 0.0) s += c(i, k) * d(k, j);
          cd[static_cast<std::size_t>(j - 1) * nn + static_cast<std::size_t>(i - 1)] = s;
        }
      // C Down C is symmetric: its element (i, j) is the sum for i <= j, the
      // one of (j, i) below the diagonal.
      want.resize(nn * nn);
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
          const int r = std::min(i, j), t = std::max(i, j);
          double s = 0.0;
          for (int k = 1; k <= n; ++k) s += cd[static_cast<std::size_t>(k - 1) * nn + static_cast<std::size_t>(r - 1)] * c(k, t);
          want[static_cast<std::size_t>(j - 1) * nn + static_cast<std::size_t>(i - 1)] = static_cast<float>(c(i, j) - s) * 2.5f;
        }
      }
      // Before the covariance is completed: its diagonal in RJAC, every
      // element on request; after it, every element in RJAC.
      const auto count_wrong = [&](const char* what, auto element, bool diagonal_only) {
        int wrong = 0;
        for (int i = 1; i <= n; ++i)
          for (int j = diagonal_only ? i : 1; j <= (diagonal_only ? i : n); ++j) {
            const float w = want[static_cast<std::size_t>(j - 1) * nn + static_cast<std::size_t>(i - 1)];
            const float got = element(i, j);
            if (std::bit_cast<std::uint32_t>(got) != std::bit_cast<std::uint32_t>(w) && ++wrong < 4)
              ADD_FAILURE() << what << " (" << i << ", " << j << ") " << got << " want " << w;
          }
        return wrong;
      };
      // Kept as the cycles keep their last solved cycle, a new cycle
      // started (nothing of the old covariance left), and put back: the
      // same covariance.
      lsq::Kept_Covariance kept;
      lsq::Keep_Covariance(n, kept);
      ASSERT_NE(kept.parts, nullptr);
      st::RJAC.fill(0.0f);
      lsq::Start_Weighted_Covariance();
      EXPECT_EQ(lsq::Covariance_Element(1, n), 0.0f);
      lsq::Restore_Covariance(kept);
      EXPECT_EQ(count_wrong("diagonal", [](int i, int) { return lsq::Covariance_Diagonal(i); }, true), 0);
      EXPECT_EQ(count_wrong("on request", lsq::Covariance_Element, false), 0);
      // Asked again (the elements formed once are kept with the solution;
      // a solution of another size took the parts of the one before).
      EXPECT_EQ(count_wrong("asked again", lsq::Covariance_Element, false), 0);
      const plat::FArray<float, 2>& whole = lsq::Covariance_Matrix();
      EXPECT_EQ(count_wrong("whole", [&](int i, int j) { return whole(i, j); }, false), 0);
    }
  }
}

// A covariance that the matrix holding it cannot take is a fault of the
// program: it ends there, naming the sizes, and never leaves the mixed
// matrix (the weighted diagonal, the plain inverse elsewhere) to be read.
TEST_F(Normal_Equations, CovarianceLargerThanItsMatrixEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  st::N_Patterns = 2;
  for (int p = 1; p <= 2; ++p) st::Patt_Flag(p) = 1, st::W_PAT(p) = 0.5f;
  st::N_Refined = 3;
  st::RJAC.fill(0.0f);
  st::VX.fill(0.0f);
  lsq::Start_Weighted_Covariance();
  const std::vector<int> index{1, 2, 3};
  for (int p = 1; p <= 2; ++p) {
    lsq::Begin_Pattern_Observations(p);
    for (int k = 0; k < 4; ++k)
      lsq::Add_Observation(0.5f, 0.1f * static_cast<float>(k), index,
                           std::vector<float>{1.0f + static_cast<float>(k), static_cast<float>(p), 0.5f * static_cast<float>(k * k)});
    lsq::End_Pattern_Observations(p);
  }
  ASSERT_EQ(lsq::Solve_Normal_Equations(1.0f), 0);
  const auto shrunk_and_completed = [] {
    st::RJAC = plat::FArray<float, 2>(2, 2);
    lsq::Complete_Covariance();
  };
  EXPECT_DEATH(shrunk_and_completed(), "internal error: a covariance of 3 parameters cannot be formed in a normal matrix of 2");
  // The vector paths: the narrow one can be forced on any processor.
  EXPECT_EQ(lsq::Use_Vector_Path(lsq::Vector_Path::Narrow), lsq::Vector_Path::Narrow);
  EXPECT_EQ(lsq::Use_Vector_Path(lsq::Vector_Path::Wide), lsq::Processor_Vector_Path());
}

TEST_F(Normal_Equations, MatrixListings) {
  load({{4, 2}, {0, 3}}, {2, 1});
  st::Mat = 2;
  lsq::List_Matrix_Before_Restraints(7);  // Mat 2: nothing here
  lsq::List_Matrix_Before_Inversion(7);
  auto out = records(7);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], "");
  EXPECT_EQ(out[1], " => Diagonal of LSQ matrix before inversion at cycle:    7");
  EXPECT_EQ(out[2], "");
  EXPECT_EQ(trimmed(out[3]), "  1:  4.0      2:  3.0");
  st::Mat = 3;
  lsq::List_Matrix_Before_Restraints(2);
  out = records(7);
  ASSERT_EQ(out.size(), 9u);
  EXPECT_EQ(out[5], " => LSQ matrix and vector before applying restraints and inversion at cycle:    2");
  EXPECT_EQ(trimmed(out[7]), "  4.00      2.00          2.00");
  EXPECT_EQ(trimmed(out[8]), "  0.00      3.00          1.00");
}

}  // namespace
}  // namespace lsq_test
