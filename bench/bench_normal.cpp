// Benchmark of the normal equations: 70000 observations with 10, 50, 200 and
// 500 non-zero derivatives (random parameter numbers, and one contiguous
// run) added into a 500-parameter matrix, and the solution at N = 500.
// The accumulation is reported as a ratio to P(P+1)/2 + P multiply-adds per
// observation (P the non-zero derivatives), the solution as a ratio to N^3
// multiply-adds, both at the rate of a plain contiguous multiply-add loop
// timed in the same run.  Aims: at most 2 and 3.
//
// Then the rows of a profile (6001 observations, every derivative of P = 10,
// 31 or 200 parameters non-zero) added one by one and gathered into blocks
// (the way the cycles add them), and, when the build found a BLAS (Debian
// libopenblas0 or libblas3; DALVERIN_BENCH_BLAS names another), its ssyrk on
// the same rows timed in the same run: the lower bound of the matrix part.
// The argument "rows" runs this part alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "engine/lsq/normal_equations.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/job_state.h"
#include "engine/state/normal_matrix_storage.h"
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

#ifdef DALVERIN_BENCH_BLAS
extern "C" void ssyrk_(const char* uplo, const char* trans, const int* n, const int* k, const float* alpha,
                       const float* a, const int* lda, const float* beta, float* c, const int* ldc, long, long);
#endif

// Observations of a profile: every point has non-zero derivatives of all P
// parameters.  Seconds per observation one by one, gathered, and (with a
// BLAS) ssyrk on the same rows, C += w A A' with A the derivatives of 64
// observations per call (the size of our blocks) and of all of them in one
// call; the rounds alternate and the median of each is kept.  The gathered
// sums are checked against the ones by one, bit for bit.
void Dense_Profile_Rows(std::mt19937& rng) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  constexpr int POINTS = 6001;
  std::printf("\nprofile rows, %d observations of P derivatives each (s per observation):\n", POINTS);
  std::printf("%5s %10s %10s %8s %10s %10s %12s %12s\n", "P", "one/one", "gathered", "speed-up", "ssyrk 64",
              "ssyrk all", "gath/ssyrk64", "gath/ssyrkall");
  for (const int p : {10, 31, 200}) {
    std::vector<float> d(static_cast<std::size_t>(POINTS) * p), w(POINTS), r(POINTS);
    for (float& x : d) x = u(rng);
    for (int k = 0; k < POINTS; ++k) w[k] = 0.5f + 0.5f * u(rng), r[k] = u(rng);
    std::vector<int> index(static_cast<std::size_t>(p));
    std::iota(index.begin(), index.end(), 1);
    st::N_Refined = p;
    std::vector<float> first;
    const auto accumulate = [&](bool gathered) {
      for (int j = 1; j <= p; ++j) {
        st::VX(j) = 0.0f;
        for (int i = 1; i <= p; ++i) st::RJAC(i, j) = 0.0f;
      }
      const auto start = std::chrono::steady_clock::now();
      if (gathered) lsq::Gather_Observations();
      for (int k = 0; k < POINTS; ++k)
        lsq::Add_Observation(w[k], r[k], index,
                             std::span<const float>(&d[static_cast<std::size_t>(k) * p], static_cast<std::size_t>(p)));
      if (gathered) lsq::Add_Gathered_Observations();
      return Seconds(start) / POINTS;
    };
    const auto snapshot = [&] {
      std::vector<float> s;
      for (int j = 1; j <= p; ++j) {
        s.push_back(st::VX(j));
        for (int i = 1; i <= j; ++i) s.push_back(st::RJAC(i, j));
      }
      return s;
    };
    std::vector<double> t_one, t_gath, t_blas64, t_blasall;
    bool identical = true;
#ifdef DALVERIN_BENCH_BLAS
    std::vector<float> c(static_cast<std::size_t>(p) * p);
#endif
    for (int round = 0; round < 7; ++round) {
      t_one.push_back(accumulate(false));
      const std::vector<float> a = snapshot();
      t_gath.push_back(accumulate(true));
      identical = identical && snapshot() == a;
#ifdef DALVERIN_BENCH_BLAS
      for (const int block : {64, POINTS}) {
        std::fill(c.begin(), c.end(), 0.0f);
        const auto start = std::chrono::steady_clock::now();
        for (int k0 = 0; k0 < POINTS; k0 += block) {
          const int kk = std::min(block, POINTS - k0);
          const float alpha = 0.5f, beta = 1.0f;
          ssyrk_("U", "N", &p, &kk, &alpha, &d[static_cast<std::size_t>(k0) * p], &p, &beta, c.data(), &p, 1, 1);
        }
        (block == 64 ? t_blas64 : t_blasall).push_back(Seconds(start) / POINTS);
      }
#endif
    }
    const auto median = [](std::vector<double> v) {
      if (v.empty()) return 1e30;
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    const double one = median(t_one), gath = median(t_gath), blas64 = median(t_blas64),
                 blasall = median(t_blasall);
    std::printf("%5d %10.3g %10.3g %8.2f %10.3g %10.3g %12.2f %12.2f  %s\n", p, one, gath, one / gath,
                blas64 < 1e30 ? blas64 : 0.0, blasall < 1e30 ? blasall : 0.0, blas64 < 1e30 ? gath / blas64 : 0.0,
                blasall < 1e30 ? gath / blasall : 0.0, identical ? "sums identical" : "SUMS DIFFER");
  }
}

}  // namespace

int main(int argc, char** argv) {
  st::MaxPARAM = N, st::MaxPOINT = 10, st::MaxREFLX = 10, st::MaxOVERL = 10, st::N_Patterns = 1;
  st::Allocate_Work_Arrays();
  st::N_Refined = N;
  // "rows": the profile rows only.
  if (argc > 1 && std::string_view(argv[1]) == "rows") {
    std::mt19937 rng(43);
    Dense_Profile_Rows(rng);
    return 0;
  }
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
  Dense_Profile_Rows(rng);
  return 0;
}
