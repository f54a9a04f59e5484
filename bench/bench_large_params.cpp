// Benchmark of the normal equations at large parameter counts: the inverse
// (Invert_Normal_Matrix) and the build of the matrix from profile rows whose
// derivatives of all N parameters are non-zero, gathered as the cycles add
// them, at N = 200, 441, 873 and 1500.  Medians of alternated rounds; the
// build's rate counts one multiply and one add per element of the upper
// triangle and per observation.  Run it on one core: taskset -c N.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <span>
#include <vector>

#include "engine/lsq/normal_equations.h"
#include "engine/state/job_state.h"
#include "engine/state/normal_matrix_storage.h"
#include "engine/state/work_arrays.h"
#include "support/message_capture.h"

namespace st = engine::state;
namespace lsq = engine::lsq;

namespace {

constexpr int LARGEST = 1500;
constexpr int POINTS = 1024;
constexpr int ROUNDS = 5;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  st::MaxPARAM = LARGEST, st::MaxPOINT = 10, st::MaxREFLX = 10, st::MaxOVERL = 10, st::N_Patterns = 1;
  st::Allocate_Work_Arrays();
  std::mt19937 rng(136);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::printf("%6s %12s %14s %12s %12s\n", "N", "inverse s", "inverse/N^3 ns", "build s", "build GFLOP/s");
  for (const int n : {200, 441, 873, 1500}) {
    const std::size_t nn = static_cast<std::size_t>(n);
    std::vector<float> d(static_cast<std::size_t>(POINTS) * nn), w(POINTS), r(POINTS);
    for (float& x : d) x = u(rng);
    for (int k = 0; k < POINTS; ++k) w[static_cast<std::size_t>(k)] = 0.5f + 0.5f * u(rng), r[static_cast<std::size_t>(k)] = u(rng);
    std::vector<int> index(nn);
    std::iota(index.begin(), index.end(), 1);
    // A normal matrix: the sums of the rows above plus a diagonal.
    plat::FArray<float, 2> a0(n, n), a(n, n);
    plat::FArray<float, 1> b0(n), b(n);
    std::vector<double> t_build, t_inverse;
    for (int round = 0; round < ROUNDS; ++round) {
      st::N_Refined = n;
      for (int j = 1; j <= n; ++j) {
        st::VX(j) = 0.0f;
        for (int i = 1; i <= n; ++i) st::RJAC(i, j) = 0.0f;
      }
      auto start = std::chrono::steady_clock::now();
      lsq::Gather_Observations();
      for (int k = 0; k < POINTS; ++k)
        lsq::Add_Observation(w[static_cast<std::size_t>(k)], r[static_cast<std::size_t>(k)], index,
                             std::span<const float>(&d[static_cast<std::size_t>(k) * nn], nn));
      lsq::Add_Gathered_Observations();
      t_build.push_back(Seconds(start));
      for (int j = 1; j <= n; ++j) {
        b0(j) = st::VX(j);
        for (int i = 1; i <= j; ++i) a0(i, j) = a0(j, i) = st::RJAC(i, j);
        a0(j, j) += 1.0f;
      }
      a = a0;
      b = b0;
      float cond = 0.0f;
      start = std::chrono::steady_clock::now();
      lsq::Invert_Normal_Matrix(a, b, n, cond);
      t_inverse.push_back(Seconds(start));
      if (round == 0) std::printf("# N %d: condition %.4g, a(1,1) %.9g, b(n) %.9g\n", n, double(cond), double(a(1, 1)), double(b(n)));
    }
    const double ti = Median(t_inverse), tb = Median(t_build);
    const double flops = 2.0 * POINTS * (static_cast<double>(n) * (n + 1) / 2 + n);
    std::printf("%6d %12.4f %14.3f %12.4f %12.2f\n", n, ti, ti / (static_cast<double>(n) * n * n) * 1e9, tb,
                flops / tb * 1e-9);
  }
  return 0;
}
