// Help at the end of a loop (plat::threads::offer_help / serve_help): every
// piece of every offer runs once, whether threads serve help, two tasks
// offer at once (the one whose offer is open first is helped, the other runs
// its pieces alone) or nobody serves.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/threads.h"

namespace {

TEST(ThreadsHelp, EveryPieceOfEveryOfferRunsOnce) {
  plat::threads::set_count(4);
  struct Count_Reset {
    ~Count_Reset() { plat::threads::set_count(0); }
  } reset;
  constexpr int offers = 200, pieces = 9;
  // Per offering task, offer and piece: how often it ran.
  std::vector<std::atomic<int>> ran(2 * offers * pieces);
  std::atomic<int> offering{2};
  plat::threads::run(4, 4, [&](int task, int) {
    if (task >= 2) {
      plat::threads::serve_help([](const void* left) { return static_cast<const std::atomic<int>*>(left)->load() == 0; },
                                &offering);
      return;
    }
    // The servers are given a while to come (what runs does not depend on it).
    for (int k = 0; k < 100000 && !plat::threads::help_served(); ++k) std::this_thread::yield();
    for (int o = 0; o < offers; ++o)
      plat::threads::offer_help(pieces, [&](int k) { ran[static_cast<std::size_t>((task * offers + o) * pieces + k)]++; });
    offering--;
  });
  // Nobody serves: the calling thread runs them all.
  std::vector<int> alone(pieces, 0);
  EXPECT_FALSE(plat::threads::help_served());
  plat::threads::offer_help(pieces, [&](int k) { alone[static_cast<std::size_t>(k)]++; });
  int wrong = 0;
  for (const std::atomic<int>& r : ran) wrong += r.load() != 1;
  for (const int r : alone) wrong += r != 1;
  EXPECT_EQ(wrong, 0);
}

}  // namespace
