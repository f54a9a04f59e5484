// Benchmark of the normal equations: 70000 observations with 10, 50, 200 and
// 500 non-zero derivatives (random parameter numbers, and one contiguous
// run) added into a 500-parameter matrix, and the solution at N = 500.
// The accumulation is reported as a ratio to P(P+1)/2 + P multiply-adds per
// observation (P the non-zero derivatives), the solution as a ratio to N^3
// multiply-adds, both at the rate of a plain contiguous multiply-add loop
// timed in the same run.  Aims: at most 2 and 3.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

#include "engine/lsq/normal_equations.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/job_state.h"
#include "engine/state/work_arrays.h"
#include "support/message_capture.h"

namespace st = engine::state;
namespace lsq = engine::lsq;

namespace {

constexpr int N = 500;
constexpr int OBSERVATIONS = 70000;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds per multiply-add of y += a x over contiguous floats that stay in
// the cache, as the accumulation's columns do.
double Plain_Rate() {
  std::vector<float> x(N, 1.0001f), y(N, 0.0f);
  const long passes = 400000;
  const auto start = std::chrono::steady_clock::now();
  for (long k = 0; k < passes; ++k) {
    const float a = 1.0e-7f * static_cast<float>(k & 7);
    float* __restrict yy = y.data();
    const float* __restrict xx = x.data();
    for (int i = 0; i < N; ++i) yy[i] += a * xx[i];
    asm volatile("" : : "r"(yy) : "memory");
  }
  const double t = Seconds(start);
  std::printf("plain loop: %.3g s per multiply-add (check %g)\n", t / (passes * double(N)), double(y[7]));
  return t / (passes * double(N));
}

}  // namespace

int main() {
  st::MaxPARAM = N, st::MaxPOINT = 10, st::MaxREFLX = 10, st::MaxOVERL = 10, st::N_Patterns = 1;
  st::Allocate_Work_Arrays();
  st::N_Refined = N;
  const double rate = Plain_Rate();
  std::mt19937 rng(43);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  struct Case {
    int count;
    bool contiguous;
  };
  for (const Case c : {Case{10, false}, Case{50, false}, Case{200, false}, Case{500, true}, Case{200, true}}) {
    // A few hundred distinct observations, used in turn.
    const int kinds = 256;
    std::vector<std::vector<int>> index(kinds);
    std::vector<std::vector<float>> value(kinds);
    std::vector<int> all(N);
    std::iota(all.begin(), all.end(), 1);
    for (int k = 0; k < kinds; ++k) {
      if (c.contiguous) {
        const int first = 1 + static_cast<int>(rng() % (N - c.count + 1));
        for (int j = 0; j < c.count; ++j) index[k].push_back(first + j);
      } else {
        std::shuffle(all.begin(), all.end(), rng);
        index[k].assign(all.begin(), all.begin() + c.count);
        std::sort(index[k].begin(), index[k].end());
      }
      for (int j = 0; j < c.count; ++j) value[k].push_back(u(rng));
    }
    st::RJAC.fill(0.0f);
    st::VX.fill(0.0f);
    const auto start = std::chrono::steady_clock::now();
    for (int o = 0; o < OBSERVATIONS; ++o)
      lsq::Add_Observation(0.5f, u(rng), index[o % kinds], value[o % kinds]);
    const double t = Seconds(start);
    const double p = c.count;
    const double work = OBSERVATIONS * (p * (p + 1) / 2 + p);
    std::printf("accumulation, %3d non-zero derivatives%s: %.3f s, ratio %.2f\n", c.count,
                c.contiguous ? " (contiguous)" : "            ", t, t / (work * rate));
  }

  // A well-conditioned symmetric positive matrix.
  st::RJAC.fill(0.0f);
  for (int j = 1; j <= N; ++j) {
    for (int i = 1; i <= j; ++i) st::RJAC(i, j) = 0.01f * u(rng);
    st::RJAC(j, j) = static_cast<float>(N);
    st::VX(j) = u(rng);
  }
  lsq::Reset_Previous_Shift();
  const auto start = std::chrono::steady_clock::now();
  const int status = lsq::Solve_Normal_Equations(1.0f);
  const double t = Seconds(start);
  std::printf("solution N = %d: status %d, %.3f s, ratio %.2f, condition %.4g\n", N, status, t,
              t / (double(N) * N * N * rate), st::Condition_Number);
  return 0;
}
