// Benchmark of the normal-matrix hole check of job preparation on the
// largest job: 80 patterns, 16 phases with 50 atoms each, 500 refined
// parameters, most of them in atom slots, found only after every pattern
// and phase parameter has been passed.  Reports the time of the check as a
// ratio to one plain pass over all code tables (the sum of the codes).
#include <chrono>
#include <cstdio>

#include "engine/prepare/prepare_driver.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "support/message_capture.h"

namespace st = engine::state;
namespace pp = engine::prepare;

namespace {

// The same tables read in storage order through plain pointers.
long long Plain_Pass() {
  long long sum = 0;
  for (int p = 1; p <= st::N_Patterns; ++p) {
    const int* pattern = &st::Pattern_Param_Code(1, p);
    for (int s = 0; s < st::PATTERN_PARAM_SLOTS; ++s) sum += pattern[s];
    const int* phase = &st::Phase_Param_Code(1, 1, p);
    for (int s = 0; s < st::PHASE_PARAM_SLOTS; ++s)
      for (int iph = 0; iph < st::Nph; ++iph) sum += phase[s * st::MAX_PHASES + iph];
  }
  int atoms = 0;
  for (int iph = 1; iph <= st::Nph; ++iph) atoms += st::Nat(iph);
  const int* codes = &st::Xl_Code(1, 1);
  for (int i = 0; i < atoms * st::ATOM_SLOTS; ++i) sum += codes[i];
  return sum;
}

template <typename F>
double Best_Seconds(F f, int runs) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

}  // namespace

int main() {
  st::Reset_Global_State();
  st::N_Patterns = st::MAX_PATTERNS;
  st::Nph = st::MAX_PHASES;
  for (int iph = 1; iph <= st::Nph; ++iph) st::Nat(iph) = 50;
  st::N_Refined = 500;
  // Numbers 1 to 20 in the last pattern's phase parameters, 21 to 500 in the
  // atoms of the phases, spread over them.
  for (int n = 1; n <= 20; ++n) st::Phase_Param_Code(16, 1780 + n, st::MAX_PATTERNS) = n;
  for (int n = 21; n <= 500; ++n) st::Xl_Code(1 + n % 64, 1 + (n * 37) % 800) = n;

  volatile long long sink = 0;
  const double plain = Best_Seconds([&] { sink = sink + Plain_Pass(); }, 15);
  const double check = Best_Seconds([] { pp::Normal_Matrix_Hole_Check(); }, 15);
  std::printf("hole check: %.3f ms, plain pass over the code tables: %.3f ms, ratio %.2f\n", check * 1e3,
              plain * 1e3, check / plain);
  if (!test_support::captured().stops.empty()) {
    std::printf("unexpected stop: %s\n", test_support::captured().stops.front().c_str());
    return 1;
  }
  return 0;
}
