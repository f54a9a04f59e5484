// Benchmark of the merging of equivalent reflections: 20000 observations in
// P 1 (few repeats) and in F d -3 m (each unique reflection observed many
// times through its equivalents).  Reported as ratios to the index sort
// SORT of the same 20000 keys timed in the same run: the grouping (sort,
// grouping with the symmetry test, statistics) and the whole merge of a
// Fourier file (reading, scratch file, listing ".mrg", rewriting).  Aim:
// at most 4 for the grouping.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/sxtal/merge_equivalents.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/atoms/reflections_hkl.h"
#include "quarzel/math/math_sort.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"

namespace st = engine::state;
namespace sx = engine::sxtal;
namespace io = plat::io;

namespace {

constexpr int N = 20000;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Builds exactly N entries from random indices between -12 and 12. The cubic case writes 12
// randomly chosen equivalents per draw, so 1666 draws give 19992 entries and one more draw
// supplies the last 8. Phase 1 must already hold the space group and cell, since both are read
// here.
std::vector<sx::Merge_Entry> Make_List(bool cubic, std::mt19937& rng) {
  const auto& g = st::Phase_Space_Group(1);
  const auto& cell = st::Phase_Cell_Record(1);
  std::uniform_int_distribution<int> idx(-12, 12);
  std::uniform_real_distribution<float> val(50.0f, 500.0f), sig(1.0f, 10.0f);
  std::vector<sx::Merge_Entry> e;
  while (static_cast<int>(e.size()) < N) {
    plat::FVec<int, 3> h{{idx(rng), idx(rng), idx(rng)}};
    // The indices 0 0 0 describe the direct beam, not a reflection.
    if (h(1) == 0 && h(2) == 0 && h(3) == 0) continue;
    if (cubic && quarzel::reflections::Hkl_Absent(h, g)) continue;
    const int copies = cubic ? 12 : 1;
    for (int c = 0; c < copies && static_cast<int>(e.size()) < N; ++c) {
      // An equivalent: h R for one of the operators.
      const auto& op = g.Ops(1 + static_cast<int>(rng() % static_cast<unsigned>(g.Multiplicity)));
      // Must start at zero because the loops accumulate into it. The indices multiply the rotation
      // matrix from the left, as a row vector, so the sum runs over the matrix rows i for each
      // column j.
      plat::FVec<int, 3> k{};
      for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) k(j) += h(i) * op.Rot(i, j);
      sx::Merge_Entry x;
      x.h = k(1), x.k = k(2), x.l = k(3);
      plat::FVec<float, 3> hf{{static_cast<float>(k(1)), static_cast<float>(k(2)), static_cast<float>(k(3))}};
      // Equivalents share this value apart from rounding, so sorting on it brings them close
      // together for the grouping.
      x.s = quarzel::reflections::Hkl_Sin_Theta_Lambda(hf, cell);
      x.fo = val(rng);
      x.sigma = sig(rng);
      x.fc = x.fo;
      e.push_back(x);
    }
  }
  return e;
}

// The group and cell are stored in phase 1 first because the list, the equivalence test and the
// file merge depend on them.
void Run(const char* name, const char* symbol, const plat::FVec<float, 3>& edges,
         const plat::FVec<float, 3>& angles, bool cubic) {
  quarzel::symmetry::Set_SpaceGroup(symbol, st::Phase_Space_Group(1));
  quarzel::cell::Set_Cell_Metrics(edges, angles, st::Phase_Cell_Record(1));
  // The fixed seed gives the same list on every execution, so timings can be compared.
  std::mt19937 rng(12345);
  const auto list = Make_List(cubic, rng);
  std::vector<float> key(N);
  for (int i = 0; i < N; ++i) key[static_cast<std::size_t>(i)] = list[static_cast<std::size_t>(i)].s;
  std::vector<int> index(N);
  const int reps = 20;
  auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < reps; ++r)
    quarzel::math::SORT(plat::Vector_View<const float>(key.data(), N), N, plat::Vector_View<int>(index.data(), N));
  const double sort_time = Seconds(t0) / reps;

  const auto& g = st::Phase_Space_Group(1);
  // These containers live outside the timed loop, so later repetitions can reuse their memory,
  // whereas the sorted copy e is allocated anew and counted each time.
  std::vector<int> mark, found;
  std::vector<sx::Merge_Group> groups;
  sx::Merge_Statistics stats;
  sx::Hkl_Equivalence equivalent(g, true);
  t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < reps; ++r) {
    // The sort is repeated inside this timing, so the printed grouping ratio includes the cost of
    // one sort.
    quarzel::math::SORT(plat::Vector_View<const float>(key.data(), N), N, plat::Vector_View<int>(index.data(), N));
    std::vector<sx::Merge_Entry> e(list.size());
    // The index holds one-based positions, hence the subtraction of 1.
    for (int i = 0; i < N; ++i) e[static_cast<std::size_t>(i)] = list[static_cast<std::size_t>(index[static_cast<std::size_t>(i)] - 1)];
    sx::Group_Sorted(
        e,
        [&](int i, int j) {
          const auto& x = e[static_cast<std::size_t>(i)];
          const auto& y = e[static_cast<std::size_t>(j)];
          return equivalent(x.h, x.k, x.l, y.h, y.k, y.l);
        },
        mark, groups, found, stats, true);
  }
  const double group_time = Seconds(t0) / reps;

  // The process number in the name keeps simultaneous runs in one folder from overwriting each
  // other's files.
  const std::string code = "bench_merge_" + std::to_string(::getpid());
  plat::assign(st::Job_Code, code);
  st::Job(1) = 1;
  io::open(9, {code + ".fou", io::Status::Replace, io::Action::ReadWrite});
  for (const auto& x : list)
    plat::fio::write(9, "(3i4,5f14.6,a)", {x.h, x.k, x.l, x.fc, 0.0f, x.fo, x.sigma, x.s, "     "});
  // Flushed before the clock starts, so that writing the input is not charged to the merge.
  io::flush(9);
  t0 = std::chrono::steady_clock::now();
  // Timed only once, unlike the loops above, because the merge rewrites its input file and a
  // second pass would start from merged data.
  sx::Merge_Equivalents(9, 1);
  const double whole_time = Seconds(t0);
  io::close(9, true);
  io::remove_file(code + ".mrg");
  std::printf("%-10s N=%d unique=%zu  SORT %.3f ms  grouping %.3f ms (ratio %.2f)  whole merge %.1f ms (ratio %.1f)\n",
              name, N, groups.size(), 1e3 * sort_time, 1e3 * group_time, group_time / sort_time, 1e3 * whole_time,
              whole_time / sort_time);
}

}  // namespace

// Both runs use phase 1, the second replacing the group and cell of the first.
int main() {
  Run("P1", "P 1", {{9.0f, 10.0f, 11.0f}}, {{80.0f, 85.0f, 95.0f}}, false);
  Run("Fd-3m", "F d -3 m", {{8.08f, 8.08f, 8.08f}}, {{90.0f, 90.0f, 90.0f}}, true);
  return 0;
}
