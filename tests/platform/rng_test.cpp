// The platform's uniform source: L'Ecuyer's combined generator.  Expected
// draws were worked out from the published recurrence with Python integers.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/rng.h"

namespace {

class RngTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = plat::rng::get_seed(); }
  void TearDown() override { plat::rng::put_seed(saved_); }
  std::vector<int> saved_;
};

TEST_F(RngTest, SeedSizeIsTwo) {
  EXPECT_EQ(plat::rng::seed_size(), 2);
  EXPECT_EQ(plat::rng::get_seed().size(), 2u);
}

TEST_F(RngTest, DefaultSeedGivesThePublishedRecurrence) {
  ASSERT_TRUE(plat::rng::put_seed(plat::rng::DEFAULT_SEED));
  // z = 2026359911, 1950599823, 315009702, 1105313978, 871469535 divided by
  // 2147483563 and rounded to single precision.
  const float expected[] = {0.9435973763465881f, 0.9083188772201538f, 0.1466878354549408f,
                            0.5147019624710083f, 0.4058096408843994f};
  for (float e : expected) EXPECT_EQ(plat::rng::uniform(), e);
  EXPECT_EQ(plat::rng::get_seed(), (std::vector<int>{866180343, 2142194370}));
}

TEST_F(RngTest, SameSeedSameSequenceAndSeedRoundTrip) {
  const std::array<int, 2> seed{987654321, 123456789};
  plat::rng::put_seed(seed);
  std::vector<float> first;
  for (int i = 0; i < 100; ++i) first.push_back(plat::rng::uniform());
  const std::vector<int> middle = plat::rng::get_seed();
  std::vector<float> rest;
  for (int i = 0; i < 50; ++i) rest.push_back(plat::rng::uniform());

  plat::rng::put_seed(seed);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(plat::rng::uniform(), first[i]);
  // Putting back a seed read in the middle continues the same sequence.
  plat::rng::put_seed(middle);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(plat::rng::uniform(), rest[i]);
}

TEST_F(RngTest, SeedIntegersAreMappedIntoRange) {
  struct Case {
    int s1, s2, want1, want2;
  };
  const Case cases[] = {
      {1, 1, 1, 1},
      {2147483562, 2147483398, 2147483562, 2147483398},  // the top of each range
      {0, 0, 2147483562, 2147483398},                    // 0 wraps to the top
      {-1, -1, 2147483561, 2147483397},
      {2147483563, 2147483399, 1, 1},                    // one beyond the top
      {2147483647, 2147483647, 85, 249},
      {-2147483647 - 1, -2147483647 - 1, 2147483476, 2147483148},
  };
  for (const Case& c : cases) {
    const std::array<int, 2> seed{c.s1, c.s2};
    ASSERT_TRUE(plat::rng::put_seed(seed));
    EXPECT_EQ(plat::rng::get_seed(), (std::vector<int>{c.want1, c.want2})) << c.s1 << " " << c.s2;
  }
}

TEST_F(RngTest, ShortSeedIsRefusedAndChangesNothing) {
  const std::array<int, 2> seed{42, 43};
  plat::rng::put_seed(seed);
  const std::array<int, 1> one{7};
  EXPECT_FALSE(plat::rng::put_seed(one));
  EXPECT_EQ(plat::rng::get_seed(), (std::vector<int>{42, 43}));
}

TEST_F(RngTest, DrawsLieInHalfOpenUnitIntervalAndCanBeOne) {
  plat::rng::put_seed(plat::rng::DEFAULT_SEED);
  for (int i = 0; i < 200000; ++i) {
    const float u = plat::rng::uniform();
    ASSERT_GT(u, 0.0f);
    ASSERT_LE(u, 1.0f);
  }
  // s1 and s2 chosen so that the next states are equal: z = 2147483562,
  // which rounds to exactly 1 in single precision.
  const std::array<int, 2> top{1150326453, 1699959089};
  plat::rng::put_seed(top);
  EXPECT_EQ(plat::rng::uniform(), 1.0f);
  EXPECT_LT(plat::rng::uniform(), 1.0f);
}

}  // namespace
