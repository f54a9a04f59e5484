// Looking at the uniform source from tests: a fixture that starts every test
// from a known seed and restores the source afterwards, the next draws, and
// how many draws a call consumed.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "platform/rng.h"
#include "quarzel/math/random_state.h"

namespace testsupport {

// A seed after which the first draw is exactly 1 (both component states equal).
inline constexpr std::array<int, 2> SEED_FIRST_DRAW_ONE{1150326453, 1699959089};

// The next n uniforms from the present seed, leaving the seed as it was.
inline std::vector<double> peek_uniforms(int n) {
  const std::vector<int> s = plat::rng::get_seed();
  std::vector<double> u;
  for (int i = 0; i < n; ++i) u.push_back(plat::rng::uniform());
  plat::rng::put_seed(s);
  return u;
}

// Number of uniforms that fn consumed (at most limit).
inline int draws_used(const std::function<void()>& fn, int limit = 100000) {
  const std::vector<int> before = plat::rng::get_seed();
  fn();
  const std::vector<int> after = plat::rng::get_seed();
  plat::rng::put_seed(before);
  int n = 0;
  while (plat::rng::get_seed() != after && n < limit) {
    plat::rng::uniform();
    ++n;
  }
  plat::rng::put_seed(after);
  return n;
}

// Every test starts from the given seed with the random module's error state
// clear; both are restored afterwards.
class SeededUniformTest : public ::testing::Test {
 protected:
  explicit SeededUniformTest(std::array<int, 2> seed) : seed_(seed) {}
  void SetUp() override {
    saved_ = plat::rng::get_seed();
    plat::rng::put_seed(seed_);
    quarzel::random::Clear_Random_Error();
  }
  void TearDown() override {
    plat::rng::put_seed(saved_);
    quarzel::random::Clear_Random_Error();
  }
  static std::vector<double> peek(int n) { return peek_uniforms(n); }
  static int draws_used(const std::function<void()>& fn, int limit = 100000) {
    return testsupport::draws_used(fn, limit);
  }

 private:
  std::array<int, 2> seed_;
  std::vector<int> saved_;
};

}  // namespace testsupport
