// Shifts under box limits and the listing of the parameters held at a limit.
#include "engine/lsq/box_limits.h"

#include <cstdio>
#include <string>
#include <vector>

#include "lsq_fixture.h"

namespace lsq_test {
namespace {

namespace lsq = engine::lsq;

class Box_Limits : public Lsq_Job {
 protected:
  void SetUp() override {
    Lsq_Job::SetUp();
    st::N_Refined = 1000;
  }
  static void limits(int n, float low, float high) {
    st::NUMPAR(n) = 1;
    st::VLIM1(n) = low;
    st::VLIM2(n) = high;
  }
};

// One slot moved from a clean cycle start.
struct Slot_Case {
  const char* what;
  bool limited;
  float x, s, m;
  float low, high;
  float x_after, shf_after;
  int iana_after;
  std::vector<int> hits;
};

TEST_F(Box_Limits, FirstSlotOfAParameter) {
  const std::vector<Slot_Case> cases = {
      {"no limits: plain x + s", false, 1.0f, 0.25f, 1.0f, 0.0f, 0.0f, 1.25f, 0.0f, 0, {}},
      {"inside the box", true, 1.0f, 0.25f, 1.0f, 0.0f, 2.0f, 1.25f, 0.25f, 1, {}},
      {"exactly on the upper limit: taken, not listed", true, 1.0f, 1.0f, 1.0f, 0.0f, 2.0f, 2.0f, 1.0f, 1, {}},
      {"exactly on the lower limit: taken, not listed", true, 1.0f, -1.0f, 1.0f, 0.0f, 2.0f, 0.0f, -1.0f, 1, {}},
      {"below the lower limit", true, 1.0f, -2.0f, 1.0f, 0.0f, 2.0f, 0.0f, -1.0f, 1, {-7}},
      {"above the upper limit", true, 1.0f, 3.0f, 1.0f, 0.0f, 2.0f, 2.0f, 1.0f, 1, {7}},
      // The shift is kept per unit multiplier.
      {"multiplier 0.5 inside", true, 1.0f, 0.25f, 0.5f, 0.0f, 2.0f, 1.25f, 0.5f, 1, {}},
      {"multiplier -2 held at the lower limit", true, 1.0f, -3.0f, -2.0f, 0.0f, 2.0f, 0.0f, 0.5f, 1, {-7}},
      {"multiplier 0: nothing moves, untreated", true, 5.0f, 0.0f, 0.0f, 0.0f, 2.0f, 5.0f, 0.0f, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    st::NUMPAR.fill(0), st::IANA.fill(0), st::SHF.fill(0.0f);
    if (c.limited) limits(7, c.low, c.high);
    float x = c.x;
    int count = 0;
    lsq::Apply_Shift_With_Limits(x, c.s, c.m, 7, count);
    EXPECT_FLOAT_EQ(x, c.x_after);
    EXPECT_FLOAT_EQ(st::SHF(7), c.shf_after);
    EXPECT_EQ(st::IANA(7), c.iana_after);
    ASSERT_EQ(count, static_cast<int>(c.hits.size()));
    for (int k = 1; k <= count; ++k) EXPECT_EQ(lsq::Limit_Hits(k), c.hits[k - 1]);
  }
  // The limit lines' boundary conditions are not touched.
  for (int n = 1; n <= 20; ++n) EXPECT_EQ(st::JPOUT(n), 0);
}

// Slots of one parameter: every later slot moves by the first slot's shift
// per unit multiplier times its own multiplier.
TEST_F(Box_Limits, LaterSlotsMoveByTheirOwnMultiplier) {
  struct Pair_Case {
    const char* what;
    float m1, m2, s1;  // s1: the first slot's scaled shift (R m1 VX)
    float second_moves;
  };
  const std::vector<Pair_Case> cases = {
      {"multipliers 1 and -1", 1.0f, -1.0f, 0.2f, -0.2f},
      {"multipliers 0.5 then 1: twice the first's shift", 0.5f, 1.0f, 0.1f, 0.2f},
      {"multipliers 2 then 2", 2.0f, 2.0f, 0.4f, 0.4f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    st::NUMPAR.fill(0), st::IANA.fill(0), st::SHF.fill(0.0f);
    limits(3, -10.0f, 10.0f);
    float x1 = 1.0f, x2 = 4.0f;
    int count = 0;
    lsq::Apply_Shift_With_Limits(x1, c.s1, c.m1, 3, count);
    // The later slot's own shift argument is not used.
    lsq::Apply_Shift_With_Limits(x2, 123.0f, c.m2, 3, count);
    EXPECT_FLOAT_EQ(x1, 1.0f + c.s1);
    EXPECT_NEAR(x2 - 4.0f, c.second_moves, 1e-6);
    EXPECT_EQ(count, 0);
  }
  // Held at the limit, a second slot of multiplier -1 moves by minus the
  // shift the first one took.
  st::NUMPAR.fill(0), st::IANA.fill(0), st::SHF.fill(0.0f);
  limits(3, 0.0f, 2.0f);
  float x1 = 1.5f, x2 = 3.0f;
  int count = 0;
  lsq::Apply_Shift_With_Limits(x1, 1.0f, 1.0f, 3, count);
  lsq::Apply_Shift_With_Limits(x2, -1.0f, -1.0f, 3, count);
  EXPECT_FLOAT_EQ(x1, 2.0f);
  EXPECT_FLOAT_EQ(x2, 2.5f);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(lsq::Limit_Hits(1), 3);
  // A first slot of multiplier 0 leaves the next slot to be the first.
  st::NUMPAR.fill(0), st::IANA.fill(0), st::SHF.fill(0.0f);
  limits(4, 0.0f, 2.0f);
  float z = 1.0f, y = 1.0f;
  count = 0;
  lsq::Apply_Shift_With_Limits(z, 0.0f, 0.0f, 4, count);
  lsq::Apply_Shift_With_Limits(y, 0.5f, 1.0f, 4, count);
  EXPECT_FLOAT_EQ(z, 1.0f);
  EXPECT_FLOAT_EQ(y, 1.5f);
  EXPECT_FLOAT_EQ(st::SHF(4), 0.5f);
}

TEST_F(Box_Limits, TheListGrowsBeyondItsFirstRoom) {
  int count = 0;
  for (int n = 1; n <= 1000; ++n) {
    limits(n, 0.0f, 1.0f);
    float x = 0.5f;
    lsq::Apply_Shift_With_Limits(x, n % 2 ? 2.0f : -2.0f, 1.0f, n, count);
  }
  ASSERT_EQ(count, 1000);
  EXPECT_EQ(lsq::Limit_Hits(1), 1);
  EXPECT_EQ(lsq::Limit_Hits(2), -2);
  EXPECT_EQ(lsq::Limit_Hits(1000), -1000);
}

TEST_F(Box_Limits, ListingOfTheHeldParameters) {
  limits(7, 0.0f, 2.0f);
  limits(1000, 0.0f, 1.5f);
  float x = 1.0f, y = 1.0f;
  int count = 0;
  lsq::Apply_Shift_With_Limits(x, -2.0f, 1.0f, 7, count);
  lsq::Apply_Shift_With_Limits(y, 1.0f, 1.0f, 1000, count);
  ASSERT_EQ(count, 2);

  const std::vector<std::string> head = {"", " => WARNING!! the following parameters have gone out of limits!", ""};
  const std::string l7 = "  -> Parameter no.:   7 Fixed to:     0.0000";
  const std::string l1000 = "  -> Parameter no.: *** Fixed to:     1.5000";

  lsq::Write_Out_Of_Limits(false, count, st::N_Refined);
  std::vector<std::string> want = head;
  want.insert(want.end(), {l7, l1000, " "});
  EXPECT_EQ(records(7), want);
  EXPECT_TRUE(records(8).empty());

  lsq::Write_Out_Of_Limits(true, count, st::N_Refined);
  std::vector<std::string> twice = want;
  twice.insert(twice.end(), want.begin(), want.end());
  EXPECT_EQ(records(7), twice);
  EXPECT_EQ(records(8), want);
}

}  // namespace
}  // namespace lsq_test
