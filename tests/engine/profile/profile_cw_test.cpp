// Peak parameters, the point tail, the pattern walk and the direct cell of
// the constant-wavelength path.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/lsq/normal_equations.h"
#include "engine/profile/derivative_chain.h"
#include "engine/profile/other_profile_paths.h"
#include "engine/profile/peak_shapes.h"
#include "engine/profile/profile_values_cw.h"
#include "engine/profile/reflection_sort.h"
#include "engine/profile/ring_rows.h"
#include "engine/state/normal_matrix_storage.h"
#include "quarzel/profiles/asym_shapes.h"
#include "platform/io.h"
#include "platform/threads.h"
#include "profile_cw_fixture.h"
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using namespace profile_test;
using test_support::captured;
using test_support::Program_End;

class Profile_CW : public Profile_CW_Job {
 protected:
  void SetUp() override {
    Profile_CW_Job::SetUp();
    st::Phase_Npr(1, 1) = 5;
    st::Phase_Npr(2, 1) = 5;
  }
  static void One(int k, int& ng, int& nl) { ep::Peak_Parameters_CW(k, 1, ng, nl); }
};

// The contiguous rows of the ring hold only the slots asked for so far; a
// slot reached later is laid out from DERSTO then, and the rows written
// before keep what was written into them.
TEST_F(Profile_CW, RingRowsGrowToTheSlotsReachedAndKeepTheirRows) {
  const int n = 5, slots = static_cast<int>(st::DERSTO.extent(1));
  ASSERT_EQ(slots, st::MaxOVERL + 1);
  for (int s = 1; s <= slots; ++s)
    for (int m = 1; m <= n; ++m) st::DERSTO(s, m) = static_cast<float>(100 * s + m);
  ep::detail::Hint_Ring_Slots(0);
  // Another length lays the rows out afresh.
  ep::detail::Ring_Rows(n + 1, 1);
  float* row = ep::detail::Ring_Row(2, n);
  for (int m = 1; m <= n; ++m) EXPECT_EQ(row[m - 1], static_cast<float>(200 + m)) << m;
  row[0] = -7.0f;  // as a reflection's row is written at its slot
  // The last slot, and every slot between, from DERSTO.
  const float* last = ep::detail::Ring_Row(slots, n);
  for (int m = 1; m <= n; ++m) EXPECT_EQ(last[m - 1], static_cast<float>(100 * slots + m)) << m;
  const float* all = ep::detail::Ring_Rows(n, slots);
  EXPECT_EQ(all[n], -7.0f);
  for (int s = 3; s <= slots; ++s)
    for (int m = 1; m <= n; ++m)
      EXPECT_EQ(all[(s - 1) * n + m - 1], static_cast<float>(100 * s + m)) << s << " " << m;
}

TEST_F(Profile_CW, NegativeGaussianSquareIsFixedReportedAndFlagged) {
  const std::string file = "/tmp/dalverin_profile_cw_" + std::to_string(getpid()) + ".out";
  plat::io::OpenSpec spec;
  spec.file = file;
  spec.status = plat::io::Status::Replace;
  ASSERT_EQ(plat::io::open(7, spec), 0);
  st::Phase_Param(1, 5, 1) = -1.0f;  // W
  int ng = 0, nl = 0;
  One(1, ng, nl);
  EXPECT_EQ(ng, -1);
  EXPECT_EQ(nl, 0);
  EXPECT_FLOAT_EQ(st::HALFG(1, 1), 1.0E-10f);
  // The next reflection (phase 2) is computed normally.
  ng = 0;
  One(13, ng, nl);
  EXPECT_EQ(ng, 0);
  EXPECT_GT(st::HALFG(13, 1), 0.05f);
  plat::io::close(7);
  std::stringstream ss;
  ss << std::ifstream(file).rdbuf();
  const std::string text = ss.str();
  std::remove(file.c_str());
  EXPECT_NE(text.find(" => Square of FWHM(G) < 0 at 2theta: "), std::string::npos) << text;
  EXPECT_NE(text.find(" for phase no. "), std::string::npos);
  EXPECT_NE(text.find(" -> Fixing to HG=1.0e-10"), std::string::npos);
}

TEST_F(Profile_CW, LayerTermAndSpecialShift) {
  int ng = 0, nl = 0;
  // Without the layer term: the Gaussian width squares of (1 0 0) and (1 1 0).
  One(1, ng, nl);
  One(5, ng, nl);
  const float hg100 = st::HALFG(1, 1), hg110 = st::HALFG(5, 1);
  st::Layer_Axis(1) = 1;
  One(1, ng, nl);
  One(5, ng, nl);
  EXPECT_FLOAT_EQ(st::HALFG(1, 1), hg100);  // (h 0 0): no layer term
  const float lambda = 1.54056f, d = 4.0f / std::sqrt(2.0f);
  const float theta = std::asin(lambda / (2.0f * d));
  const float L = lambda * 114.59155f * 1.0f * 0.25f * 0.25f * d / std::cos(theta);
  EXPECT_NEAR(st::HALFG(5, 1) * st::HALFG(5, 1), hg110 * hg110 + L * L, 1.0E-3f * L * L);
  // The special reflection (1 1 1) moves by its d2.
  One(7, ng, nl);
  const float with = st::REFS(7, 2, 1);
  st::Phase_Param(1, 100, 1) = 0.0f;
  One(7, ng, nl);
  EXPECT_NEAR(with - st::REFS(7, 2, 1), 0.05f, 1.0E-5f);
}

TEST_F(Profile_CW, ReflectionBeyondReachAddsNothing) {
  Prepare();
  const auto before = Total();
  // Phase 1's (1 0 0), reflection 1, out of reach: wavelength over 2d.
  st::Phase_Param(1, 6, 1) = 10.0f;
  st::Phase_Param(1, 7, 1) = 10.0f;
  int ng = 0, nl = 0;
  One(1, ng, nl);
  EXPECT_FALSE(ep::Ring_Holds(ep::Ring_Slot(1), 1, 1));
  // A phase that does not contribute: nothing either.
  st::Contrib(2, 1) = 0;
  const auto after = Total();
  double sum_before = 0.0, sum_after = 0.0;
  for (int i = 1; i <= NP; ++i) {
    sum_before += before[i];
    sum_after += after[i];
    EXPECT_TRUE(std::isfinite(after[i]));
  }
  EXPECT_LT(sum_after, sum_before);
  // Phase 2's reflections are 13 to 20 after the sort of phase 1 first:
  // the pattern holds only phase 1 apart from the out-of-reach reflections.
  for (int k = 1; k <= 20; ++k) {
    const int t = ep::Decode_Reflection(st::IREFS(k, 1)).phase;
    if (t == 2) {
      EXPECT_FALSE(ep::Ring_Holds(ep::Ring_Slot(k), k, 1));
    }
  }
}

TEST_F(Profile_CW, ZeroScaleGivesTheTrueScaleDerivative) {
  Prepare();
  st::Phase_Param(1, 1, 1) = 0.0f;
  Check_Derivatives({{"Scale", {Ph(1, 1)}, 0.01f}});
  for (int i = 1; i <= NP; ++i) EXPECT_TRUE(std::isfinite(Recorded[i][1]));
  double largest = 0.0;
  for (int i = 1; i <= NP; ++i) largest = std::max(largest, std::abs(double(Recorded[i][1])));
  EXPECT_GT(largest, 0.0);
}

// The point tail: weights and the calculation-only pattern.
class Point_Tail : public Profile_CW {
 protected:
  void SetUp() override {
    Profile_CW::SetUp();
    st::N_Refined = 1;
    st::Pattern_Param_Code(14, 1) = 1;  // flat background term
    st::BK(5, 1) = 20.0f;
    st::Y(5, 1) = 100.0f;
    st::VAR(5, 1) = 90.0f;
    st::IWW(5, 1) = 2;
    st::Cnorm(1) = 1.5f;
    st::VX(1) = 0.0f;
    st::RJAC(1, 1) = 0.0f;
  }
  static float Weight() {
    st::VX(1) = 0.0f;
    st::RJAC(1, 1) = 0.0f;
    st::DERIV(1) = 0.0f;
    ep::Point_Tail(5, 1, st::TXV(5, 1), 60.0f);
    return st::RJAC(1, 1);  // w * 1 * 1
  }
};

TEST_F(Point_Tail, WeightingSchemes) {
  const float yt = 80.0f;
  st::Iwg(1) = 0;
  EXPECT_FLOAT_EQ(Weight(), 1.0f / 90.0f);
  st::Iwg(1) = 2;
  const float e = 0.2f * (2.0f * yt + 100.0f) / 3.0f;
  const float w2 = Weight();
  EXPECT_FLOAT_EQ(w2, 1.0f / (90.0f + e * e));
  st::Iwg(1) = 3;  // the default record
  EXPECT_FLOAT_EQ(Weight(), w2);
  st::Iwg(1) = 1;
  EXPECT_FLOAT_EQ(Weight(), 1.0f / (yt / 2.0f * 1.5f));
  EXPECT_FLOAT_EQ(st::VAR(5, 1), yt / 2.0f * 1.5f);
  // A point without variance carries no weight.
  st::Iwg(1) = 0;
  st::VAR(5, 1) = 0.0f;
  EXPECT_EQ(Weight(), 0.0f);
}

TEST_F(Point_Tail, PatternWeights) {
  st::N_Patterns = 2;
  st::W_PAT(1) = 0.25f;  // W_PAT 1 and 3 as the PCR reader leaves them
  EXPECT_FLOAT_EQ(Weight(), 0.25f / 90.0f);
  st::W_PAT(1) = 0.75f;
  EXPECT_FLOAT_EQ(Weight(), 0.75f / 90.0f);
}

TEST_F(Point_Tail, CalculationOnlyFillsYcAndBackgroundDerivatives) {
  st::Job(1) = 2;
  st::Iwg(1) = 1;
  st::VX(1) = 3.0f;
  st::RJAC(1, 1) = 4.0f;
  st::DERIV(1) = 0.0f;
  ep::Point_Tail(5, 1, st::TXV(5, 1), 60.0f);
  EXPECT_FLOAT_EQ(st::YC(5, 1), 60.0f);
  EXPECT_FLOAT_EQ(st::DERIV(1), 1.0f);
  EXPECT_FLOAT_EQ(st::VX(1), 3.0f);
  EXPECT_FLOAT_EQ(st::RJAC(1, 1), 4.0f);
  EXPECT_FLOAT_EQ(st::VAR(5, 1), 90.0f);
}

TEST_F(Profile_CW, WindowEdgeStillCounts) {
  st::N_Refined = 0;
  int ng = 0, nl = 0;
  One(1, ng, nl);
  const float h = st::REFS(1, 1, 1);
  st::Wdt(1) = 3.0f;
  const float pos = st::REFS(1, 2, 1) + st::Pattern_Param(1, 1) + st::Phase_Param(1, 95, 1) +
                    (st::Pattern_Param(2, 1) + st::Phase_Param(1, 96, 1)) *
                        std::cos(st::REFS(1, 2, 1) / (2.0f * 57.2957993f)) +
                    (st::Pattern_Param(3, 1) + st::Phase_Param(1, 97, 1)) *
                        std::sin(st::REFS(1, 2, 1) / 57.2957993f);
  // The asymmetry factor is 1 at the edge only when switched off.
  st::AsyLim(1) = 10.0f;
  ep::Point_First_Refl = ep::Point_Last_Refl = 1;
  const float x = pos + 3.0f * h;
  ep::Profile_Values_CW(5, 1, x);
  const float s = (x - pos) * (x - pos) / (h * h);
  if (s <= 9.0f) {
    EXPECT_GT(st::YC(5, 1), 0.0f);
  }
  ep::Profile_Values_CW(5, 1, pos + 3.01f * h);
  EXPECT_EQ(st::YC(5, 1), 0.0f);
}

// The split pseudo-Voigt reaches Wdt right-side widths above its position
// and Wdt left-side widths below it; the value at a point on the right, from
// the shape's formula.
TEST_F(Profile_CW, SplitPeakReachesEachSideByItsOwnWidth) {
  st::Phase_Npr(1, 1) = 11;
  st::N_Refined = 0;
  st::Wdt(1) = 3.0f;
  st::AsyLim(1) = 10.0f;  // no asymmetry factor
  st::Phase_Param(1, 41, 1) = st::Phase_Param(1, 42, 1) = 0.0f;
  st::Phase_Param(1, 48, 1) = 0.05f;  // a right side twice as wide
  int ng = 0, nl = 0;
  One(1, ng, nl);
  const double h = st::REFS(1, 1, 1), hr = st::HALFL(1, 1), p2 = st::REFS(1, 2, 1);
  ASSERT_GT(hr, 1.5 * h);
  auto PP = [](int slot) { return static_cast<double>(st::Phase_Param(1, slot, 1)); };
  const double pos = p2 + st::Pattern_Param(1, 1) + PP(95) +
                     (st::Pattern_Param(2, 1) + PP(96)) * std::cos(p2 / (2.0 * 57.2957993)) +
                     (st::Pattern_Param(3, 1) + PP(97)) * std::sin(p2 / 57.2957993);
  const double d = 3.0 * 0.5 * (h + hr);  // beyond 3 left widths, within 3 right widths
  ep::Point_First_Refl = ep::Point_Last_Refl = 1;
  ep::Profile_Values_CW(5, 1, static_cast<float>(pos + d));
  const double eta_l = PP(17) + PP(15) * p2 + PP(33) * h, eta_r = PP(49) + PP(50) * p2;
  const double norm = 0.25 * ((1.0126586 * eta_l + 2.1289339) * h + (1.0126586 * eta_r + 2.1289339) * hr);
  const double s = d * d / (hr * hr);
  const double shape = (eta_r / (1.0 + 4.0 * s) + (1.0 - eta_r) * std::exp(-4.0 * std::log(2.0) * s)) / norm;
  const double expected = st::FF(1, 1) * st::CORR(1, 1) * st::REFS(1, 3, 1) * PP(1) * shape;
  EXPECT_NEAR(st::YC(5, 1), expected, 2.0E-3 * expected);
  ep::Profile_Values_CW(5, 1, static_cast<float>(pos - d));
  EXPECT_EQ(st::YC(5, 1), 0.0f);
}

// Very wide reflections (a large W) stretch the span of reflections of
// every point; the points still get exactly the reflections that reach
// them.  The wide phase adds nothing (FF 0), so the pattern must not move.
TEST_F(Profile_CW, WideReflectionsLeaveThePointsOfOthersAlone) {
  st::Wdt(1) = 6.0f;
  for (int k = 1; k <= 20; ++k)
    if (ep::Decode_Reflection(st::IREFS(k, 1)).phase == 2) st::FF(k, 1) = 0.0f;
  Prepare();
  const int narrow_span = st::KR(100, 1) / st::MaxREFLX - st::KR(100, 1) % st::MaxREFLX;
  const auto narrow = Total();
  st::Phase_Param(2, 5, 1) = 400.0f;
  Prepare();
  EXPECT_GT(st::KR(100, 1) / st::MaxREFLX - st::KR(100, 1) % st::MaxREFLX, narrow_span);
  const auto wide = Total();
  double sum = 0.0;
  for (int i = 1; i <= NP; ++i) {
    EXPECT_EQ(wide[i], narrow[i]) << i;
    sum += narrow[i];
  }
  EXPECT_GT(sum, 0.0);
}

// The axial-divergence shape of profile 7 is set up once per reflection and
// kept over its points.  After the positions move (Zero) and the
// asymmetry arguments change (S_L), and after they come back, every point
// must still carry the shape set up afresh for the peak as it is: the
// shape function with the state of that reflection at that point.  One
// reflection contributes (below AsyLim, so the axial shape is on; no
// Asy1-4 factor), read at every point.
TEST_F(Profile_CW, AxialShapesKeptPerReflectionFollowEveryChange) {
  quarzel::asym_shapes::Init_Gauss_Legendre();
  st::Phase_Npr(1, 1) = st::Phase_Npr(2, 1) = 7;
  st::Phase_Param(1, 1, 1) = 0.5f;
  for (int t = 1; t <= 2; ++t)
    for (int slot : {14, 35, 36, 37}) st::Phase_Param(t, slot, 1) = 0.0f;
  const int k = 1;  // phase 1 (1 0 0), K-alpha1: below 40 degrees
  for (int j = 1; j <= 20; ++j)
    if (j != k) st::FF(j, 1) = 0.0f;
  const auto expected = [&](int i) {
    // The reflection's shape at point i, from its own state.
    const ep::Point_Terms& e = ep::Reflection_Terms[k];
    ep::Peak_Shape_State_Type& ps = ep::Peak_Shape_State;
    const float x = st::TXV(i, 1);
    ps.Current_Phase = 1;
    ep::Shape_Eta(1, 1) = e.eta;
    ps.Asym_Params(1) = st::SL_I(k, 1) + st::Phase_Param(1, 41, 1);
    ps.Asym_Params(2) = st::DL_I(k, 1) + st::Phase_Param(1, 42, 1);
    ps.Asym_Params(3) = x;
    ps.Asym_Params(4) = e.pos;
    ps.Asym_Flag = st::REFS(k, 2, 1) <= st::AsyLim(1) ? -1 : 0;
    ps.Asym_Aux = 0;
    ps.Fwhm = e.h_left;
    ps.Delta = x - e.pos;
    const float s = ps.Delta * ps.Delta / (ps.Fwhm * ps.Fwhm);
    const float P = ep::Profile_Function(1, 7, s, e.pos);
    return st::FF(k, 1) * st::CORR(k, 1) * (P * st::REFS(k, 3, 1) * 1.0f) * st::Phase_Param(1, 1, 1);
  };
  const auto check = [&](const char* what) {
    Prepare();
    EXPECT_LT(st::REFS(k, 2, 1), st::AsyLim(1));
    int ng = 0, nl = 0;
    ep::Pattern_Walk_Counts counts;
    ep::Pattern_Profile_Walk(1, ng, nl, counts);
    std::vector<float> y(NP + 1);
    for (int i = 1; i <= NP; ++i) y[i] = st::YC(i, 1);
    float top = 0.0f;
    for (int i = 1; i <= NP; ++i) {
      EXPECT_EQ(y[i], expected(i)) << what << ", point " << i;
      top = std::max(top, y[i]);
    }
    EXPECT_GT(top, 0.0f) << what;
    return y;
  };
  const auto y0 = check("start");
  st::Pattern_Param(1, 1) = 0.3f;
  const auto y1 = check("zero moved");
  st::Phase_Param(1, 41, 1) = 0.04f;
  check("S_L changed");
  st::Pattern_Param(1, 1) = 0.02f;
  st::Phase_Param(1, 41, 1) = 0.02f;
  const auto y2 = check("back at the start");
  EXPECT_NE(y1, y0);
  EXPECT_EQ(y2, y0);
}

TEST_F(Profile_CW, WalkPreparesEachReflectionOnceBeforeItsFirstPoint) {
  Prepare();
  int ng = 0, nl = 0;
  ep::Pattern_Walk_Counts counts;
  st::KR(3, 1) = st::MaxREFLX;  // an excluded point
  st::Nba(1) = 7;               // a spline background: no background derivatives
  st::Nba_Sign(1) = -1;
  st::KR(4, 1) = 0;             // a point no reflection reaches
  ep::Pattern_Profile_Walk(1, ng, nl, counts);
  EXPECT_EQ(counts.Points_In_Range, NP - 1);
  EXPECT_EQ(counts.Points_Fitted, NP - 2);
  for (int k = 1; k <= 20; ++k) EXPECT_TRUE(ep::Ring_Holds(ep::Ring_Slot(k), k, 1)) << k;
}

// Reflections of a point that its walk did not hold in the ring when the
// point was calculated.
int Points_Missing_Reflections = 0;
void Check_Held(int i, int p) {
  for (int j = ep::Point_First_Refl; j >= 1 && j <= ep::Point_Last_Refl; ++j)
    if (!ep::Ring_Holds(ep::Ring_Slot(j), j, p)) ++Points_Missing_Reflections;
  Record_Point(i, p);
}

// The ring of reflection rows is as long as the job needs, not as the
// limit MaxOVERL allows: at each point it holds the point's reflections
// and those prepared before them, which reach beyond the point's own last
// one where a phase's peaks are much broader than the other's.  With the
// limit raised from 24 to 5000 the walk takes as many slots, every point
// finds its reflections in the ring, and the values and derivatives are
// the same to the bit.
TEST_F(Profile_CW, RingFollowsTheJobsOverlapNotTheLimit) {
  struct Walk {
    int need = 0, slots = 0;
    std::vector<float> yc;
    std::vector<std::vector<float>> rows;
  };
  const auto walk = [&](int max_overl, float w2) {
    Start_Job(max_overl);
    st::Phase_Npr(1, 1) = st::Phase_Npr(2, 1) = 5;
    st::Wdt(1) = 4.0f;  // a few reflections at each point
    st::Phase_Param(2, 5, 1) = w2;  // W of phase 2

    Ph(1, 1).set_code(1);
    Ph(2, 5).set_code(2);
    Pt(1).set_code(3);
    st::N_Refined = 3;
    Prepare();
    Walk w;
    const int R = st::MaxREFLX;
    for (int i = 1, prepared = 0; i <= NP; ++i) {
      const int kr = st::KR(i, 1), first = kr % R, last = (kr / R) % R;
      if (kr == R || first == 0 || last == 0) continue;
      prepared = std::max(prepared, last);
      w.need = std::max(w.need, prepared - first);
    }
    Points_Missing_Reflections = 0;
    Recorded.assign(NP + 1, std::vector<float>(4, 0.0f));
    ep::detail::Point_Observer = Check_Held;
    int ng = 0, nl = 0;
    ep::Pattern_Walk_Counts counts;
    ep::Pattern_Profile_Walk(1, ng, nl, counts);
    ep::detail::Point_Observer = nullptr;
    EXPECT_EQ(Points_Missing_Reflections, 0) << "MaxOVERL " << max_overl << ", W " << w2;
    w.slots = ep::Ring_Slots();
    for (int i = 1; i <= NP; ++i) w.yc.push_back(st::YC(i, 1));
    w.rows = Recorded;
    return w;
  };
  for (const float w2 : {0.01f, 1.5f}) {
    const Walk low = walk(24, w2), high = walk(5000, w2);
    // The ring wraps round the 20 reflections.
    ASSERT_LT(low.need + 1, 20) << w2;
    EXPECT_EQ(high.need, low.need) << w2;
    for (const Walk* w : {&low, &high}) EXPECT_EQ(w->slots, w->need + 1) << w2;
    EXPECT_EQ(high.yc, low.yc) << w2;
    EXPECT_EQ(high.rows, low.rows) << w2;
  }
  // Point 151 starts at a reflection 7 below the last one of point 150,
  // though neither spans more than 3: the ring holds 8.
  Start_Job(5000);
  Prepare();
  const int R = st::MaxREFLX;
  for (int i = 1; i <= NP; ++i) {
    const int k = i <= 150 ? 1 + (i - 1) / 30 : 10 + (i - 151) / 20;
    st::KR(i, 1) = R * k + k;
  }
  st::KR(150, 1) = R * 9 + 6;
  st::KR(151, 1) = R * 4 + 2;
  Points_Missing_Reflections = 0;
  ep::detail::Point_Observer = Check_Held;
  int ng = 0, nl = 0;
  ep::Pattern_Walk_Counts counts;
  ep::Pattern_Profile_Walk(1, ng, nl, counts);
  ep::detail::Point_Observer = nullptr;
  EXPECT_EQ(Points_Missing_Reflections, 0);
  EXPECT_EQ(ep::Ring_Slots(), 8);
}

// A suite of its own (a process of its own under CTest), so that the walks
// of small jobs may take the threads from its first walk on.
class Profile_CW_Threads : public Profile_CW {
 protected:
  void SetUp() override {
    Profile_CW::SetUp();
    setenv("DALVERIN_THREADS_ALWAYS", "1", 1);
    if (!ep::Worth_Threads(0.0)) GTEST_SKIP() << "an earlier walk of this process read DALVERIN_THREADS_ALWAYS";
    // Four parameters of the phase and the pattern.
    Ph(1, 1).set_code(1);
    Ph(2, 5).set_code(2);
    Pt(1).set_code(3);
    Ph(1, 6).set_code(4);
  }
  void TearDown() override {
    plat::threads::set_count(0);
    Profile_CW::TearDown();
  }
};

// On four threads the reflections' rows reach DERSTO only once the walk is
// over (the threads preparing neighbouring slots would write to the same
// memory lines): it ends as on one thread, every slot with the row of its
// last reflection and the slots no reflection took as they were, and the
// calculated profile is the same to the bit.
TEST_F(Profile_CW_Threads, WalkLeavesTheRingAsOnOneThread) {
  st::N_Refined = 4;
  Prepare();
  const int slots = static_cast<int>(st::DERSTO.extent(1));
  const auto walk = [&](int threads) {
    plat::threads::set_count(threads);
    plat::threads::forget_most_used();
    for (int s = 1; s <= slots; ++s)
      for (int m = 1; m <= st::N_Refined; ++m) st::DERSTO(s, m) = -1.0f - static_cast<float>(s);
    int ng = 0, nl = 0;
    ep::Pattern_Walk_Counts counts;
    ep::Pattern_Profile_Walk(1, ng, nl, counts);
    std::vector<float> out;
    for (int s = 1; s <= slots; ++s)
      for (int m = 1; m <= st::N_Refined; ++m) out.push_back(st::DERSTO(s, m));
    for (int i = 1; i <= NP; ++i) out.push_back(st::YC(i, 1));
    return out;
  };
  const std::vector<float> one = walk(1);
  const std::vector<float> four = walk(4);
  EXPECT_GT(plat::threads::most_used(), 1);
  EXPECT_EQ(four, one);
  // Every reflection's row is there, and the slots beyond the ring's length
  // keep what they held.
  for (int k = 1; k <= 20; ++k) EXPECT_NE(one[static_cast<std::size_t>(ep::Ring_Slot(k) - 1) * 4], -1.0f - ep::Ring_Slot(k)) << k;
  EXPECT_EQ(one[static_cast<std::size_t>(slots - 1) * 4], -1.0f - static_cast<float>(slots));
}

// Once a thread serves help, the last blocks of a walk on the threads share
// the points they have left: the threads that take a share keep the
// observations of its points, and the block's own thread adds them in the
// order of the points.  With every block sharing its points so, the
// calculated profile and the normal sums are those of one thread to the
// bit.
TEST_F(Profile_CW_Threads, SharedPointsAddTheirObservationsAsOnOneThread) {
  Pt(14).set_code(5);
  st::N_Refined = 5;
  Prepare();
  for (int i = 1; i <= NP; ++i) {
    st::Y(i, 1) = 120.0f + 40.0f * std::sin(0.3f * static_cast<float>(i));
    st::VAR(i, 1) = st::Y(i, 1);
  }
  const int n = st::N_Refined;
  const auto walk = [&](int threads, bool share) {
    plat::threads::set_count(threads);
    plat::threads::forget_most_used();
    ep::detail::Share_Block_Points = share;
    engine::lsq::Clear_Normal_Equations(n);
    int ng = 0, nl = 0;
    ep::Pattern_Walk_Counts counts;
    ep::Pattern_Profile_Walk(1, ng, nl, counts);
    ep::detail::Share_Block_Points = false;
    std::vector<float> out;
    for (int i = 1; i <= NP; ++i) out.push_back(st::YC(i, 1));
    for (int q = 1; q <= n; ++q) {
      out.push_back(st::VX(q));
      for (int r = 1; r <= q; ++r) out.push_back(st::RJAC(r, q));
    }
    return out;
  };
  const std::vector<float> one = walk(1, false);
  const std::vector<float> shared = walk(4, true);
  EXPECT_GT(plat::threads::most_used(), 1);
  EXPECT_EQ(shared, one);
  EXPECT_NE(one[NP], 0.0f);  // the walk added observations
}

// A point's observation kept for another thread is what the point would
// add: the entries of DERIV that are not 0, over the support (no further
// than DERIV holds) or over every parameter without one, and nothing at
// weight 0 or when every entry is 0.
TEST_F(Profile_CW, KeptObservationsAreThoseThePointWouldAdd) {
  const int n = 6;
  st::N_Refined = n;
  const float d[n] = {0.5f, 0.0f, -2.0f, -0.0f, 0.0f, 3.0f};
  for (int m = 1; m <= n; ++m) st::DERIV(m) = d[m - 1];
  const int top = static_cast<int>(st::DERIV.ubound());
  const auto sums = [&] {
    std::vector<float> out;
    for (int q = 1; q <= n; ++q) {
      out.push_back(st::VX(q));
      for (int r = 1; r <= q; ++r) out.push_back(st::RJAC(r, q));
    }
    return out;
  };
  struct Case {
    float w;
    std::vector<int> support;
    std::vector<int> kept;  // the numbers kept
  };
  const std::vector<Case> cases = {
      {2.0f, {}, {1, 3, 6}},
      {2.0f, {1, 3, 4, 6}, {1, 3, 6}},
      {2.0f, {2, 4, 5}, {}},
      {0.0f, {1, 3, 6}, {}},
      {0.5f, {3, 6, top + 1}, {3, 6}},
  };
  for (const Case& c : cases) {
    engine::lsq::Clear_Normal_Equations(n);
    if (c.support.empty())
      engine::lsq::Add_Observation(c.w, 1.5f, n);
    else
      engine::lsq::Add_Observation_At(c.w, 1.5f, c.support);
    const std::vector<float> added = sums();
    ep::Point_Observations kept;
    kept.Clear();
    kept.Keep(c.w, 1.5f, c.support, n);
    EXPECT_EQ(kept.index, c.kept) << c.support.size();
    EXPECT_EQ(kept.w.size(), c.kept.empty() ? 0u : 1u);
    engine::lsq::Clear_Normal_Equations(n);
    kept.Add_All();
    EXPECT_EQ(sums(), added) << c.support.size();
  }
}

TEST_F(Profile_CW, EachUnitAndModeReachesItsRoutines) {
  ep::Reflection_Routine refl;
  ep::Point_Routine point;
  struct Case {
    int uni, mode;
    ep::Reflection_Routine r;
  } cases[] = {{1, 0, ep::Peak_Parameters_TOF},     {2, 0, ep::Peak_Parameters_ED},
               {0, 1, ep::Reflection_Terms_Simple}, {0, 5, ep::Reflection_Terms_Simple},
               {3, 11, ep::Reflection_Terms_General}, {0, 0, ep::Peak_Parameters_CW},
               {4, 2, ep::Peak_Parameters_CW}};
  for (const Case& c : cases) {
    st::Uni(1) = c.uni;
    st::Pattern_Calc_Mode(1) = c.mode;
    ep::Pattern_Routines(1, refl, point);
    EXPECT_EQ(refl, c.r) << c.uni << " " << c.mode;
  }
}

TEST_F(Profile_CW, MagneticPartsNeedRoomInTheBackgroundTail) {
  Prepare();
  st::Jbt(2) = 10;
  // MaxPOINT 340, MaxREFLX 40: at most 300 points.
  int ng = 0, nl = 0;
  ep::Pattern_Walk_Counts counts;
  st::N_Points(1) = 301;
  test_support::clear_captured();
  EXPECT_THROW(ep::Pattern_Profile_Walk(1, ng, nl, counts), Program_End);
  ASSERT_EQ(captured().stops.size(), 1u);
  EXPECT_NE(captured().stops[0].find("MaxPOINT"), std::string::npos);
  EXPECT_NE(captured().stops[0].find("MaxREFLX"), std::string::npos);
  st::N_Points(1) = 300;
  ep::Store_Magnetic_Part(7, 1, 12.5f);
  EXPECT_EQ(st::BK(st::MaxPOINT - st::MaxREFLX + 7, 1), 12.5f);
}

// ---- Direct cell ------------------------------------------------------------------

TEST(Cell_From_Metric, CubicWithOnlyCellARefined) {
  plat::FMat<float, 6> cov{}, m{};
  plat::FVec<float, 6> coef{{0.0625f, 0.0625f, 0.0625f, 0.0f, 0.0f, 0.0f}}, cell{};
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) cov(i, k) = 4.0E-10f;
  ep::Cell_From_Metric(cov, coef, m, cell);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(cell(i), 4.0f, 1.0E-5f);
  for (int i = 4; i <= 6; ++i) {
    EXPECT_FLOAT_EQ(cell(i), 90.0f);
    EXPECT_EQ(m(i, i), 0.0f);
  }
  // a = 1/sqrt(A): sigma(a) = sigma(A)/(2 A^1.5) = 2e-5/(2 * 0.015625).
  EXPECT_NEAR(m(1, 1), 2.0E-5f / (2.0f * 0.015625f), 1.0E-6f);
  EXPECT_EQ(m(1, 1), m(2, 2));
  EXPECT_NEAR(m(3, 3), m(1, 1), 1.0E-7f);
  EXPECT_EQ(m(1, 2), cov(1, 2));  // the covariances stay off the diagonal
}

TEST(Cell_From_Metric, FromTheRefinementTables) {
  test_support::set_job_limits(10, 10, 6, 2, 1);
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  for (int s = 6; s <= 8; ++s) {
    st::Phase_Param(1, s, 1) = 0.0625f;
    st::Phase_Param_Code(1, s, 1) = 2;
    st::Phase_Param_Mult(1, s, 1) = 1.0f;
  }
  st::RJAC(2, 2) = 4.0E-10f;
  plat::FMat<float, 6> m{};
  plat::FVec<float, 6> cell{};
  ep::Phase_Profile_Shifts(1, m, cell, 1);
  EXPECT_NEAR(cell(1), 4.0f, 1.0E-5f);
  EXPECT_NEAR(m(2, 2), 2.0E-5f / (2.0f * 0.015625f), 1.0E-6f);
  EXPECT_FLOAT_EQ(m(1, 3), 4.0E-10f);
  test_support::release_test_job();
}

TEST(Cell_From_Metric, PropagatedSigmaReadsTheUpperTriangle) {
  plat::FMat<float, 6> m{};
  m(1, 1) = 4.0f;
  m(2, 2) = 9.0f;
  m(1, 2) = 1.0f;
  m(2, 1) = 100.0f;  // not read
  plat::FVec<float, 6> v{{1.0f, 2.0f, 0, 0, 0, 0}};
  EXPECT_FLOAT_EQ(ep::Propagated_Sigma(m, v, 0.5f), std::sqrt((4.0f + 36.0f + 4.0f) * 0.5f));
  v(2) = -100.0f;
  m(1, 2) = 1.0E6f;
  EXPECT_EQ(ep::Propagated_Sigma(m, v, 1.0f), 0.0f);  // a negative form counts as 0
}

}  // namespace
