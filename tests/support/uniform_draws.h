// Looking at the uniform source from tests: the next draws, and how many
// draws a call consumed, each leaving the source where the call left it.
#pragma once

#include <functional>
#include <vector>

#include "platform/rng.h"

namespace testsupport {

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

}  // namespace testsupport
