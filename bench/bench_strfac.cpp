// Speed of the crystal structure factor: 40 anisotropic atoms, 48 operators
// and 5000 reflections, once with nothing refined and once with every
// structural slot of every atom refined.  Prints the time per atom x
// operator x reflection and its ratio to the arithmetic lower bound of one
// term (one sincosf, one expf and 14 multiply-adds), timed in the same run
// by a plain loop over arrays of that count.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "engine/strfac/crystal_strfac.h"
#include "engine/strfac/strfac_fixture.h"

namespace st = engine::state;
using namespace strfac_test;

namespace {

constexpr int ATOMS = 40, OPS = 48, REFLECTIONS = 5000;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The lower bound: the same number of terms, each one sincosf, one expf and
// 14 multiply-adds on values read from arrays.
double lower_bound_ns(const std::vector<float>& hx, const std::vector<float>& hy,
                      const std::vector<float>& hz, const std::vector<float>& ht,
                      const std::vector<float>& px, float& sink) {
  const auto t0 = std::chrono::steady_clock::now();
  float total = 0.0f;
  for (int r = 0; r < REFLECTIONS; ++r) {
    const std::size_t o = static_cast<std::size_t>(r % 97) * OPS;
    for (int a = 0; a < ATOMS; ++a) {
      const float x = px[3 * a], y = px[3 * a + 1], z = px[3 * a + 2];
      float ac = 0.0f, bs = 0.0f;
      for (int k = 0; k < OPS; ++k) {
        const std::size_t m = o + static_cast<std::size_t>(k);
        const float arg = hx[m] * x + hy[m] * y + hz[m] * z + ht[m];
        const float q = 0.001f * hx[m] * hx[m] + 0.002f * hy[m] * hy[m] + 0.003f * hz[m] * hz[m] +
                        0.0004f * hx[m] * hy[m] + 0.0002f * hx[m] * hz[m] +
                        0.0003f * hy[m] * hz[m];
        const float t = std::exp(-q);
        float s, c;
        ::sincosf(6.2831853f * arg, &s, &c);
        ac += t * c;
        bs += t * s;
      }
      total += ac + bs;
    }
  }
  sink += total;
  return seconds_since(t0) * 1e9 / (double(ATOMS) * OPS * REFLECTIONS);
}

}  // namespace

int main() {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> u01(0.0f, 1.0f);
  new_job(10, 500);
  if (!set_phase("-P 4 2 3", {9.0f, 9.0f, 9.0f, 90.0f, 90.0f, 90.0f}, 0)) {
    std::printf("group set-up failed\n");
    return 1;
  }
  const int nsym = st::Phase_Space_Group(1).Multiplicity;  // 48 operators summed
  Species s;
  s.coef = {3.0485f, 13.2771f, 2.2868f, 5.7011f, 1.5463f, 0.3239f, 0.867f, 32.9089f, 0.2508f, 8.0f, 8.0f};
  s.fpp = 0.1f;
  set_species({s});
  std::vector<Atom> atoms;
  std::vector<float> pos;
  for (int a = 0; a < ATOMS; ++a) {
    Atom at{u01(rng), u01(rng), u01(rng), 0.5f, 1.0f,
            {0.003f + 0.002f * u01(rng), 0.003f + 0.002f * u01(rng), 0.003f + 0.002f * u01(rng),
             0.0005f * u01(rng), 0.0005f * u01(rng), 0.0005f * u01(rng)},
            1};
    at.nt = 2;
    atoms.push_back(at);
    pos.insert(pos.end(), {at.x, at.y, at.z});
  }
  set_atoms(atoms);
  std::vector<plat::FVec<float, 3>> hkl;
  std::vector<float> stl2;
  std::uniform_int_distribution<int> hd(-12, 12);
  while (static_cast<int>(hkl.size()) < REFLECTIONS) {
    const plat::FVec<float, 3> h{{float(hd(rng)), float(hd(rng)), float(hd(rng))}};
    const float ss = (h(1) * h(1) + h(2) * h(2) + h(3) * h(3)) / (4.0f * 81.0f);
    if (ss == 0.0f) continue;
    hkl.push_back(h);
    stl2.push_back(ss);
  }
  // Operator terms for the lower-bound loop (97 blocks of 48).
  std::vector<float> hx, hy, hz, ht;
  for (int i = 0; i < 97 * OPS; ++i) {
    hx.push_back(float(hd(rng)));
    hy.push_back(float(hd(rng)));
    hz.push_back(float(hd(rng)));
    ht.push_back(0.25f * float(i % 4));
  }

  float sink = 0.0f;
  double bound = 1e30;
  for (int rep = 0; rep < 3; ++rep) bound = std::min(bound, lower_bound_ns(hx, hy, hz, ht, pos, sink));

  auto run = [&](bool refined) {
    if (refined) {
      int n = 0;
      for (int a = 1; a <= ATOMS; ++a)
        for (int p : {1, 2, 3, 4, 5, 13, 14, 15, 16, 17, 18}) {
          st::Xl_Code(p, a) = ++n;
          st::Xl_Mult(p, a) = 1.0f;
        }
      st::N_Refined = n;
      st::No_Structural_Codes(1) = false;
    } else {
      st::N_Refined = 0;
      st::No_Structural_Codes(1) = true;
    }
    double best = 1e30;
    for (int rep = 0; rep < 3; ++rep) {
      const auto t0 = std::chrono::steady_clock::now();
      for (int r = 0; r < REFLECTIONS; ++r) {
        if (refined) st::DERIV.fill(0.0f);
        float fsq = 0.0f;
        engine::strfac::StrFac_Crystal_Models(1, 1, 1, nsym, ATOMS, 0, 1,
                                              hkl[static_cast<std::size_t>(r)],
                                              stl2[static_cast<std::size_t>(r)], fsq);
        sink += fsq;
      }
      best = std::min(best, seconds_since(t0) * 1e9 / (double(ATOMS) * nsym * REFLECTIONS));
    }
    return best;
  };
  const double plain = run(false), with_derivs = run(true);
  std::printf("lower bound per term:          %7.2f ns\n", bound);
  std::printf("structure factor, no refinement: %7.2f ns per atom x operator x reflection, ratio %.2f\n",
              plain, plain / bound);
  std::printf("structure factor, all refined:   %7.2f ns per atom x operator x reflection, ratio %.2f\n",
              with_derivs, with_derivs / bound);
  std::printf("(checksum %g)\n", static_cast<double>(sink));
  return 0;
}
