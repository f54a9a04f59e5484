// Benchmark of the parameter classes of the refinement analysis: the class,
// occurrences and distinct-kind occurrences of every refined parameter of a
// pattern, found from the slot tables (300 pattern slots, 16 phases x 1800
// phase slots, 4 propagation vectors per phase, 830 atoms x 64 slots), for
// 500 and 5000 refined parameters each held by one to three random slots.
// Reported as a ratio to one plain pass over the same slot tables (the sum
// of their numbers) timed in the same run.  Aim: below 5, not growing with
// the number of refined parameters.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "engine/output/refinement_analysis.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/work_arrays.h"

namespace st = engine::state;
namespace out = engine::output;

namespace {

constexpr int PHASES = 16;
constexpr int VECTORS = 4;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long Plain_Pass() {
  long sum = 0;
  for (int j = 1; j <= st::PATTERN_PARAM_SLOTS; ++j) sum += st::Pattern_Param_Code(j, 1);
  int offset = 0;
  for (int k = 1; k <= PHASES; ++k) {
    for (int j = 1; j <= st::PHASE_PARAM_SLOTS; ++j) sum += st::Phase_Param_Code(k, j, 1);
    for (int v = 1; v <= VECTORS; ++v)
      for (int i = 1; i <= 3; ++i) sum += st::Kvec_Code(i, v, k);
    for (int a = offset + 1; a <= offset + st::Nat(k); ++a)
      for (int s = 1; s <= st::ATOM_SLOTS; ++s) sum += st::Xl_Code(s, a);
    offset += st::Nat(k);
  }
  return sum;
}

void Place(int n_refined, std::mt19937& rng) {
  st::Pattern_Param_Code.fill(0);
  st::Phase_Param_Code.fill(0);
  st::Kvec_Code.fill(0);
  st::Xl_Code.fill(0);
  std::uniform_int_distribution<int> family(0, 99), copies(1, 3);
  for (int n = 1; n <= n_refined; ++n) {
    for (int c = copies(rng); c > 0; --c) {
      const int f = family(rng);
      if (f < 5) {
        st::Pattern_Param_Code(1 + static_cast<int>(rng() % st::PATTERN_PARAM_SLOTS), 1) = n;
      } else if (f < 40) {
        st::Phase_Param_Code(1 + static_cast<int>(rng() % PHASES), 1 + static_cast<int>(rng() % st::PHASE_PARAM_SLOTS),
                             1) = n;
      } else if (f < 45) {
        st::Kvec_Code(1 + static_cast<int>(rng() % 3), 1 + static_cast<int>(rng() % VECTORS),
                      1 + static_cast<int>(rng() % PHASES)) = n;
      } else {
        st::Xl_Code(1 + static_cast<int>(rng() % st::ATOM_SLOTS), 1 + static_cast<int>(rng() % st::MAX_ATOMS)) = n;
      }
    }
  }
}

}  // namespace

int main() {
  st::MaxPARAM = 10, st::MaxPOINT = 10, st::MaxREFLX = 10, st::MaxOVERL = 10, st::N_Patterns = 1;
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  st::Nph = PHASES;
  for (int k = 1; k <= PHASES; ++k) {
    st::Nat(k) = k <= 14 ? 52 : 51;  // 830 atoms
    st::Nvk(k) = VECTORS;
  }
  std::mt19937 rng(53);
  for (int n_refined : {500, 5000}) {
    Place(n_refined, rng);
    const int reps = 200;
    double best_plain = 1e30, best_class = 1e30;
    long check = 0;
    for (int r = 0; r < reps; ++r) {
      auto start = std::chrono::steady_clock::now();
      check += Plain_Pass();
      best_plain = std::min(best_plain, Seconds(start));
      start = std::chrono::steady_clock::now();
      const out::Parameter_Classes c = out::Classify_Refined_Parameters(1, PHASES, n_refined);
      best_class = std::min(best_class, Seconds(start));
      check += c.Nglob;
    }
    std::printf("N_Refined %5d: classes %.3g s, plain pass %.3g s, ratio %.2f (check %ld)\n", n_refined, best_class,
                best_plain, best_class / best_plain, check);
  }
  return 0;
}
