/*
 * Advances two generators in step and draws from their difference; put_seed and get_seed work on
 * the same two states, so a saved pair resumes the sequence.
 */
#include "platform/rng.h"

#include <cstdint>

namespace plat::rng {
namespace {

std::int64_t g_s1 = DEFAULT_SEED[0];
std::int64_t g_s2 = DEFAULT_SEED[1];

// 1 + ((s - 1) mod (m - 1)), the remainder taken non-negative.
std::int64_t into_range(int s, std::int64_t m) {
  std::int64_t r = (static_cast<std::int64_t>(s) - 1) % (m - 1);
  // The remainder keeps the dividend's sign: s = -1 gives -2, then m - 3, and m - 2 is returned.
  if (r < 0) r += m - 1;
  return r + 1;
}

}  // namespace

int seed_size() { return SEED_SIZE; }

bool put_seed(std::span<const int> seed) {
  if (seed.size() < static_cast<std::size_t>(SEED_SIZE)) return false;
  g_s1 = into_range(seed[0], M1);
  g_s2 = into_range(seed[1], M2);
  return true;
}

std::vector<int> get_seed() {
  return {static_cast<int>(g_s1), static_cast<int>(g_s2)};
}

float uniform() {
  g_s1 = (40014 * g_s1) % M1;
  g_s2 = (40692 * g_s2) % M2;
  std::int64_t z = g_s1 - g_s2;
  if (z < 1) z += M1 - 1;
  return static_cast<float>(static_cast<double>(z) / static_cast<double>(M1));
}

}  // namespace plat::rng
