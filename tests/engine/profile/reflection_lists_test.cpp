// Sorting of the reflection arrays, the reflection-to-point lists and the
// background at a point.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/profile/point_lists.h"
#include "engine/profile/reflection_sort.h"
#include "platform/io.h"
#include "profile_job.h"

namespace {

using namespace profile_test;
using test_support::captured;
using test_support::Program_End;

class Reflection_Lists : public Profile_Job {
 protected:
  // Reflection k of the pattern at position pos with FWHM h.
  static void Put(int k, int phase, float pos, float h, int hh = 1) {
    st::IREFS(k, 1) = Pack(phase, hh, 0, k);
    st::REFS(k, 1, 1) = h;
    st::REFS(k, 2, 1) = pos;
  }
  // Twenty equally spaced points from 10 in steps of 0.1.
  static void Points() {
    st::N_Points(1) = 20;
    st::Thmin(1) = 10.0f;
    st::Step(1) = 0.1f;
    st::Thmax(1) = 11.9f;
    st::Const_Step_Flag(1) = 1;
    for (int i = 1; i <= 20; ++i) st::TXV(i, 1) = 10.0f + 0.1f * static_cast<float>(i - 1);
    st::Wdt(1) = 2.0f;
    st::AsyLim(1) = 90.0f;
  }
  static int First(int i) { return st::KR(i, 1) % st::MaxREFLX; }
  static int Last(int i) { return st::KR(i, 1) / st::MaxREFLX; }
};

TEST_F(Reflection_Lists, RingSlotsOfOnePointAreDistinct) {
  // MaxOVERL 3: reflections first .. first + 3 reach one point at most.
  for (int first = 1; first <= 10; ++first) {
    std::vector<int> slots;
    for (int k = first; k <= first + st::MaxOVERL; ++k) {
      const int s = ep::Ring_Slot(k);
      EXPECT_GE(s, 1);
      EXPECT_LE(s, st::DERSTO.extent(1));
      EXPECT_LE(s, st::TANN.extent(1));
      for (int t : slots) EXPECT_NE(s, t) << first << " " << k;
      slots.push_back(s);
    }
  }
}

TEST_F(Reflection_Lists, SortOfOnePhaseMovesEveryArrayButTheObservations) {
  st::Nph = 2;
  st::Nrefl_Phase(1, 1) = 2;
  st::Nrefl_Phase(2, 1) = 4;
  st::Phase_Npr(2, 1) = 5;  // below 7, with a resolution file
  st::Res(1) = 1;
  const float pos[6] = {50.0f, 40.0f, 30.0f, 10.0f, 20.0f, 10.0f};
  for (int k = 1; k <= 6; ++k) {
    Put(k, k <= 2 ? 1 : 2, pos[k - 1], 0.1f);
    st::GGI(k, 1) = 100.0f + k;
    st::HALFL(k, 1) = 200.0f + k;
    st::PHASEN(k, 1) = 300.0f + k;
    st::SPEC_REF(k, 1) = k == 4;
    st::MLT(k, 1) = 10 + k;
    st::FOBS(k, 1) = 400.0f + k;
    st::SIGM(k, 1) = 500.0f + k;
    st::REFS(k, 6, 1) = 600.0f + k;
  }
  ep::Sort_Reflections(1, st::MaxREFLX, 2);
  // Phase 1 keeps its place; phase 2 in ascending order, the two equal
  // positions in their old order (4 before 6).
  const int from[6] = {1, 2, 4, 6, 5, 3};
  for (int k = 1; k <= 6; ++k) {
    const int o = from[k - 1];
    EXPECT_EQ(st::REFS(k, 2, 1), pos[o - 1]) << k;
    EXPECT_EQ(st::REFS(k, 6, 1), 600.0f + o) << k;
    EXPECT_EQ(st::IREFS(k, 1), Pack(o <= 2 ? 1 : 2, 1, 0, o)) << k;
    EXPECT_EQ(st::MLT(k, 1), 10 + o) << k;
    EXPECT_EQ(st::GGI(k, 1), 100.0f + o) << k;
    EXPECT_EQ(st::HALFL(k, 1), 200.0f + o) << k;
    EXPECT_EQ(st::PHASEN(k, 1), 300.0f + o) << k;
    EXPECT_EQ(st::SPEC_REF(k, 1), o == 4) << k;
    EXPECT_EQ(st::FOBS(k, 1), 400.0f + k) << k;
    EXPECT_EQ(st::SIGM(k, 1), 500.0f + k) << k;
  }
  // A second sort finds the same order.
  ep::Sort_Reflections(1, st::MaxREFLX, 2);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(st::REFS(k, 6, 1), 600.0f + from[k - 1]) << k;

  // All phases merged.
  ep::Sort_Reflections(1, st::MaxREFLX, ep::ALL_PHASES);
  const int merged[6] = {4, 6, 5, 3, 2, 1};
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(st::REFS(k, 6, 1), 600.0f + merged[k - 1]) << k;
    EXPECT_EQ(st::GGI(k, 1), 100.0f + merged[k - 1]) << k;
  }
}

TEST_F(Reflection_Lists, SortOfNothingOrOneAndBadSelectors) {
  Put(1, 1, 30.0f, 0.1f);
  Put(2, 1, 20.0f, 0.1f);
  for (int count : {0, 1}) {
    st::Nrefl_Phase(1, 1) = count;
    ep::Sort_Reflections(1, st::MaxREFLX, 1);
    EXPECT_EQ(st::REFS(1, 2, 1), 30.0f);
  }
  st::Nrefl_Phase(1, 1) = 2;
  for (int selector : {0, 2, 999, -1}) ep::Sort_Reflections(1, st::MaxREFLX, selector);
  ep::Sort_Reflections(2, st::MaxREFLX, 1);  // no such pattern
  EXPECT_EQ(st::REFS(1, 2, 1), 30.0f);
  // A count beyond the arrays sorts what the arrays hold.
  st::Nrefl_Phase(1, 1) = 1000;
  ep::Sort_Reflections(1, st::MaxREFLX, 1);
  EXPECT_EQ(st::REFS(1, 2, 1), 0.0f);
}

TEST_F(Reflection_Lists, WindowsExcludedRegionsAndTheFirstPoint) {
  Points();
  st::Nrefl_Phase(1, 1) = 4;
  // Reflection 1 reaches no point (more than half a step below Thmin);
  // 2 covers points 4 to 8, 3 points 5 to 9, 4 lies above the last point.
  Put(1, 1, 5.0f, 0.085f);
  Put(2, 1, 10.5f, 0.085f);
  Put(3, 1, 10.6f, 0.085f);
  Put(4, 1, 12.5f, 0.085f);
  ep::Reflection_Point_Lists(1, 20);
  const int R = st::MaxREFLX;
  for (int i : {1, 2, 3, 10, 19}) EXPECT_EQ(st::KR(i, 1), 0) << i;
  EXPECT_EQ(st::KR(4, 1), R * 2 + 1);  // the first covered point starts at 1
  for (int i = 5; i <= 8; ++i) EXPECT_EQ(st::KR(i, 1), R * 3 + 2) << i;
  EXPECT_EQ(st::KR(9, 1), R * 3 + 3);
  EXPECT_EQ(st::KR(20, 1), R * 4 + 4);
  ASSERT_FALSE(captured().lines.empty());
  EXPECT_NE(captured().lines[0].find("Ordering reflections contributing to each point for pattern:"),
            std::string::npos);

  // An excluded region over points 1 to 6 marks them even where covered.
  st::Nex(1) = 1;
  st::Excl_Low(1, 1) = 9.0f;
  st::Excl_High(1, 1) = 10.52f;
  ep::Reflection_Point_Lists(1, 20);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(st::KR(i, 1), R) << i;
  EXPECT_EQ(st::KR(7, 1), R * 3 + 1);
  EXPECT_EQ(st::KR(8, 1), R * 3 + 2);
}

TEST_F(Reflection_Lists, BisectionWindowsOnUnevenPoints) {
  Points();
  st::Const_Step_Flag(1) = 0;
  for (int i = 1; i <= 20; ++i) st::TXV(i, 1) = 10.0f + 0.01f * static_cast<float>(i * i);
  st::Nrefl_Phase(1, 1) = 2;
  Put(1, 1, 5.0f, 0.1f);    // below the table: counted at point 1
  Put(2, 1, 10.64f, 0.1f);  // 10.44 .. 10.84: points 6 (10.36) to 9 (10.81)
  ep::Reflection_Point_Lists(1, 20);
  const int R = st::MaxREFLX;
  EXPECT_EQ(st::KR(1, 1), R * 1 + 1);
  for (int i = 2; i <= 5; ++i) EXPECT_EQ(st::KR(i, 1), 0) << i;
  for (int i = 6; i <= 9; ++i) EXPECT_EQ(st::KR(i, 1), R * 2 + 2) << i;
  EXPECT_EQ(st::KR(10, 1), 0);
}

TEST_F(Reflection_Lists, TimeOfFlightWindowsAroundTheCorrectedPosition) {
  // TOF points 10000 .. 10190 in steps of 10; one reflection at 10095 with
  // d = 2, H = 10 and decay constants giving 2 ln 2 / alpha = 5, Wdt 2: the
  // window is 30 on each side of the corrected position.
  Points();
  st::Uni(1) = 1;
  st::Thmin(1) = 10000.0f;
  st::Step(1) = 10.0f;
  st::Thmax(1) = 10190.0f;
  for (int i = 1; i <= 20; ++i) st::TXV(i, 1) = 10000.0f + 10.0f * static_cast<float>(i - 1);
  st::Nrefl_Phase(1, 1) = 1;
  Put(1, 1, 10095.0f, 10.0f);
  st::REFS(1, 4, 1) = 2.0f;
  st::REFS(1, 5, 1) = st::REFS(1, 6, 1) = 1.38629436f / 5.0f;
  st::Pattern_Param(1, 1) = 50.0f;  // Zero
  st::Zero_i(1) = 20.0f;
  st::Dtt2_Total(1) = 1.0f;  // 4 at d = 2
  const int R = st::MaxREFLX;
  struct Case {
    int npr, lo, hi;
  };
  // Profile 10 holds the whole position: 10065 .. 10125, points 8 to 14.
  // Profile 9 adds Zero + Zero_i + Dtt2 d^2 = 74: 10139 .. 10199, points 15
  // to 20.
  for (const Case c : {Case{10, 8, 14}, Case{9, 15, 20}}) {
    st::Phase_Npr(1, 1) = c.npr;
    ep::Reflection_Point_Lists(1, 20);
    for (int i = 1; i <= 20; ++i)
      EXPECT_EQ(st::KR(i, 1), i >= c.lo && i <= c.hi ? R + 1 : 0) << c.npr << " " << i;
  }
}

TEST_F(Reflection_Lists, OverlapLimit) {
  Points();
  // Four reflections at one place: last - first = 3 = MaxOVERL passes.
  st::Nrefl_Phase(1, 1) = 4;
  for (int k = 1; k <= 4; ++k) Put(k, 1, 10.5f, 0.085f);
  EXPECT_NO_THROW(ep::Reflection_Point_Lists(1, 20));
  EXPECT_EQ(Last(5) - First(5), 3);

  // Five stop the run, with the explanation on the run listing.
  char name[64];
  std::snprintf(name, sizeof name, "overlap_%d.out", static_cast<int>(::getpid()));
  namespace io = plat::io;
  ASSERT_EQ(io::open(7, {.file = name, .status = io::Status::Replace}), 0);
  st::Nrefl_Phase(1, 1) = 5;
  Put(5, 1, 10.5f, 0.085f);
  test_support::clear_captured();
  EXPECT_THROW(ep::Reflection_Point_Lists(1, 20), Program_End);
  io::close(7);
  ASSERT_EQ(captured().stops.size(), 1u);
  EXPECT_EQ(captured().stops[0], " Excessive peak overlap");
  bool shown = false;
  for (const auto& l : captured().lines) shown = shown || l.find("Excessive peak overlap! (see *.OUT)") != std::string::npos;
  EXPECT_TRUE(shown);
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(name);
  const std::string listing = text.str();
  EXPECT_NE(listing.find(" => Excessive peak overlap for pattern "), std::string::npos);
  EXPECT_NE(listing.find("th step there are "), std::string::npos);
  EXPECT_NE(listing.find("    Decrease the value of *WDT* which is now "), std::string::npos);
  EXPECT_NE(listing.find("    to a single point is: "), std::string::npos);
}

TEST_F(Reflection_Lists, StopsWithoutReflectionsAndOnUsageRules) {
  Points();
  st::Nrefl_Phase(1, 1) = 0;
  EXPECT_THROW(ep::Reflection_Point_Lists(1, 20), Program_End);
  ASSERT_EQ(captured().stops.size(), 1u);
  EXPECT_EQ(captured().stops[0], " NO REFLECTIONS FOUND -> Check your input data");

  st::Nrefl_Phase(1, 1) = 1;
  Put(1, 1, 10.5f, 0.085f);
  // Asymmetry refined while no reflection lies below RLIM.
  st::AsyLim(1) = 10.0f;
  st::Phase_Param_Code(1, 14, 1) = 3;
  test_support::clear_captured();
  EXPECT_THROW(ep::Reflection_Point_Lists(1, 20), Program_End);
  ASSERT_EQ(captured().stops.size(), 1u);
  EXPECT_EQ(captured().stops[0], " Asymmetry parameters usage invalid !!");
  // Below RLIM, or for another abscissa, the rule does not apply.
  st::AsyLim(1) = 11.0f;
  EXPECT_NO_THROW(ep::Reflection_Point_Lists(1, 20));

  // Pref2 refined while both preferred-orientation parameters are 0.
  st::Phase_Param_Code(1, 13, 1) = 4;
  test_support::clear_captured();
  EXPECT_THROW(ep::Reflection_Point_Lists(1, 20), Program_End);
  ASSERT_EQ(captured().stops.size(), 1u);
  EXPECT_EQ(captured().stops[0], " Preferred orientation usage invalid !!");
  st::Phase_Param(1, 12, 1) = 0.5f;
  EXPECT_NO_THROW(ep::Reflection_Point_Lists(1, 20));
}

TEST_F(Reflection_Lists, BackgroundAtPoint) {
  Points();
  for (int i = 1; i <= 20; ++i) st::BK(i, 1) = static_cast<float>(i * i);
  // Background code +1 with a = 1, b = c = d = 0: BK itself, the last point
  // included.
  st::Nba(1) = 1;
  st::Nba_Sign(1) = 1;
  st::Pattern_Param(14, 1) = 1.0f;
  for (int i = 1; i <= 20; ++i)
    EXPECT_NEAR(ep::Background_At_Point(i, 1), st::BK(i, 1), 1.0e-3f * st::BK(i, 1)) << i;
  // a = 2, b = 3, d = half a step: halfway between points 3 and 4 at
  // point 3: 2 (9 + 0.5 * 7) + 3 = 28.
  st::Pattern_Param(14, 1) = 2.0f;
  st::Pattern_Param(15, 1) = 3.0f;
  st::Pattern_Param(17, 1) = 0.05f;
  EXPECT_NEAR(ep::Background_At_Point(3, 1), 28.0f, 1.0e-3f);
  // The same on unevenly spaced points: r = 1 + 2 (0.25 / 0.2) = 3.5.
  st::Const_Step_Flag(1) = 0;
  EXPECT_NEAR(ep::Background_At_Point(3, 1), 28.0f, 1.0e-3f);
  // Code given as -1: the plain BK.
  st::Nba_Sign(1) = -1;
  for (int i : {1, 3, 20}) EXPECT_EQ(ep::Background_At_Point(i, 1), st::BK(i, 1));
}

}  // namespace

// The reader of packed entries gives what the remainder and the quotient
// give, over the whole range of the limits: the largest limit (46340, whose
// largest entry R + R * R lies just below 2^31), limits of one and two,
// and the entries where a product of the multiplier would round the wrong
// way first (multiples of R and their neighbours, the largest int).
TEST(Packed_Span_Reader, GivesTheRemainderAndQuotientOfEveryEntry) {
  struct Case {
    int r, kr, first, last;
  };
  // Worked by hand: kr = first + R * last (last below R), or a larger
  // quotient taken modulo R.
  const std::vector<Case> cases = {
      {20000, 0, 0, 0},          {20000, 20000, 0, 1},       {20000, 20000 * 7 + 3, 3, 7},
      {20000, 19999, 19999, 0},  {1, 5, 0, 0},               {2, 7, 1, 1},
      {46340, 46340 + 46340 * 46340, 0, 1},  // R + R * R: quotient R + 1 taken modulo R
      {46340, 2147483647, 2147483647 % 46340, (2147483647 / 46340) % 46340},
      {3, -7, -1, -2},  // a negative entry by division, as the operators give it
  };
  for (const Case& c : cases) {
    int first = -99, last = -99;
    ep::Packed_Span_Reader(c.r)(c.kr, first, last);
    EXPECT_EQ(first, c.first) << c.r << " " << c.kr;
    EXPECT_EQ(last, c.last) << c.r << " " << c.kr;
  }
  // Every limit's multiples and their neighbours up to R + R * R, against
  // the operators.
  for (const int r : {1, 2, 3, 7, 1000, 20000, 32768, 32769, 46339, 46340}) {
    const ep::Packed_Span_Reader read(r);
    const long top = static_cast<long>(r) + static_cast<long>(r) * r;
    for (long m = 0; m * r <= top; m += std::max(1L, static_cast<long>(r) / 97)) {
      for (long d = -1; d <= 1; ++d) {
        const long v = m * r + d;
        if (v < 0 || v > 2147483647L) continue;
        const int kr = static_cast<int>(v);
        int first = 0, last = 0;
        read(kr, first, last);
        ASSERT_EQ(first, kr % r) << r << " " << kr;
        ASSERT_EQ(last, (kr / r) % r) << r << " " << kr;
      }
    }
  }
}
