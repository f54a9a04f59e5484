// Speed of the simulated annealing: 30 atoms in P 21/c (two operators
// summed, the inversion half through the intensity factor), 3000
// integrated intensities and 2000 moves, each move one cost over all the
// reflections.  Prints the moves per second, the time per atom x operator x
// reflection term and its ratio to the lower bound of one term (one cosf,
// one expf and its multiply-adds), timed in the same run by a plain loop
// over arrays of that count.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/search/global_search.h"
#include "engine/search/monte_carlo_fixture.h"
#include "support/message_capture.h"

namespace st = engine::state;
using namespace mc_test;

namespace {

constexpr int ATOMS = 30, REFLECTIONS = 3000, SEARCHED = 20, TEMPS = 10, CYCLES = 10;
constexpr int MOVES = SEARCHED * TEMPS * CYCLES;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The lower bound: the same number of terms, each the rotated indices,
// the anisotropic exponent, one expf, the phase and one cosf, on values
// read from arrays.
double lower_bound_ns(const std::vector<float>& h, const std::vector<float>& px, int ops,
                      float& sink) {
  const auto t0 = std::chrono::steady_clock::now();
  float total = 0.0f;
  for (int rep = 0; rep < MOVES / 100; ++rep)
    for (int r = 0; r < REFLECTIONS; ++r) {
      const float* hr = &h[static_cast<std::size_t>(r % 97) * 3 * static_cast<std::size_t>(ops)];
      for (int a = 0; a < ATOMS; ++a) {
        const float x = px[3 * a], y = px[3 * a + 1], z = px[3 * a + 2];
        float ac = 0.0f;
        for (int k = 0; k < ops; ++k) {
          const float h1 = hr[3 * k], h2 = hr[3 * k + 1], h3 = hr[3 * k + 2];
          const float q = 0.001f * h1 * h1 + 0.002f * h2 * h2 + 0.003f * h3 * h3 +
                          0.0004f * h1 * h2 + 0.0002f * h1 * h3 + 0.0003f * h2 * h3;
          ac += std::exp(-q) * std::cos(6.2831853f * (h1 * x + h2 * y + h3 * z + 0.25f * h2));
        }
        total += ac;
      }
    }
  sink += total;
  return seconds_since(t0) * 1e9 / (double(MOVES / 100) * ATOMS * ops * REFLECTIONS);
}

}  // namespace

int main() {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<float> u01(0.0f, 1.0f);
  std::uniform_int_distribution<int> hk(-12, 12);
  std::vector<Reflection> refl;
  while (static_cast<int>(refl.size()) < REFLECTIONS) {
    const int h = hk(rng), k = hk(rng), l = hk(rng);
    if (h == 0 && k == 0 && l == 0) continue;
    refl.push_back({h, k, l, 100.0f * u01(rng) + 1.0f, 1.0f});
  }
  Species s;
  s.coef = {0, 0, 0, 0, 0, 0, 0, 0, 5.8f, 5.8f, 8};
  std::vector<Atom> atoms;
  std::vector<float> pos;
  for (int a = 0; a < ATOMS; ++a) {
    Atom at{u01(rng), u01(rng), u01(rng), 0.5f, 1.0f,
            {0.004f, 0.003f, 0.002f, 0.0004f, 0.0002f, 0.0003f}, 1};
    atoms.push_back(at);
    pos.insert(pos.end(), {at.x, at.y, at.z});
  }
  std::vector<Searched> searched;
  for (int i = 1; i <= SEARCHED; ++i)
    searched.push_back({i, 0.0f, 1.0f, {{static_cast<float>((i - 1) / 3 + 1), static_cast<float>((i - 1) % 3 + 1), 1.0f}}});
  if (!mc_job("-P 2ybc", {7.1f, 8.3f, 9.2f, 90.0f, 104.0f, 90.0f}, 1, {s}, atoms, refl, searched,
              1.0f, 0.0f)) {
    std::printf("job set-up failed\n");
    return 1;
  }
  for (int i = 1; i <= REFLECTIONS; ++i) st::REFS(st::MaxREFLX - i + 1, 4, 1) = 0.05f + 0.45f * u01(rng);
  for (int i = 1; i <= SEARCHED; ++i) {
    st::DVX(i) = 0.1f;
    st::JPOUT(i) = 1;
  }
  st::Cry = 3;
  st::T_ini = 5.0f;
  st::Anneal = 0.9f;
  st::Accept = 0.0f;
  st::NumTemps = TEMPS;
  st::NumThCyc = 0;
  st::NCyclM = CYCLES;
  st::NAlgor = 2;
  st::InitConf = 1;
  st::Nsolu = 3;
  st::Nscalef = 1;
  const std::string code = "/tmp/bench_annealing_" + std::to_string(getpid());
  plat::assign(st::Job_Code, code);
  for (int i = 1; i <= 8; ++i) st::Seed_Array(i) = 7;
  const int ops = st::Nsym(1);

  const auto t0 = std::chrono::steady_clock::now();
  engine::search::Simulated_Annealing(1, st::Nre);
  const double t = seconds_since(t0);
  for (const char* ext : {".so1", ".so2", ".so3", ".anl", ".cfg"}) std::remove((code + ext).c_str());

  std::vector<float> h(97 * 3 * static_cast<std::size_t>(ops));
  for (float& v : h) v = static_cast<float>(hk(rng));
  float sink = 0.0f;
  const double bound = lower_bound_ns(h, pos, ops, sink);
  const double term = t * 1e9 / (double(MOVES + 1) * ATOMS * ops * REFLECTIONS);
  std::printf("annealing: %d atoms, %d operators summed, %d reflections, %d moves in %.3f s\n", ATOMS,
              ops, REFLECTIONS, MOVES, t);
  std::printf("  %.1f moves/s, %.3f ns per term; lower bound %.3f ns; ratio %.2f (aim <= 2)%s\n",
              MOVES / t, term, bound, term / bound, sink == 12345.0f ? " " : "");
  return 0;
}
