// Speed of the crystal structure factor: 40 anisotropic atoms, 48 operators
// and 5000 reflections, once with nothing refined and once with every
// structural slot of every atom refined.  Prints the time per atom x
// operator x reflection and its ratio to the arithmetic lower bound of one
// term (one sine and cosine, one exponential and 14 multiply-adds), timed in
// the same run by a loop over arrays of that count that the compiler
// vectorises: the sine, cosine and exponential as short polynomials on
// float lanes, about as accurate as the library functions.  The scalar loop
// of the library functions is timed beside it.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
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

// The scalar loop: the same number of terms, each one sincosf, one expf and
// 14 multiply-adds on values read from arrays.
double scalar_loop_ns(const std::vector<float>& hx, const std::vector<float>& hy,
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

// exp(-q) for 0 <= q < 87 (the temperature factors here): 2^-n times a
// polynomial of the remainder, on plain float lanes (no call, no branch, so
// that the compiler vectorises the loop that uses it).  Relative error
// below 3E-7.
inline float Exp_Neg(float q) {
  const float shifter = 12582912.0f;  // 1.5 * 2^23: adding it rounds to an integer
  const float n = (-q * 1.44269504f + shifter) - shifter;
  const float r = (-q - n * 0.693145752f) - n * 1.42860677e-6f;
  float p = 1.0f / 720.0f;
  p = p * r + 1.0f / 120.0f;
  p = p * r + 1.0f / 24.0f;
  p = p * r + 1.0f / 6.0f;
  p = p * r + 0.5f;
  p = p * r + 1.0f;
  p = p * r + 1.0f;
  return p * std::bit_cast<float>((static_cast<std::int32_t>(n) + 127) << 23);
}

// sin and cos of 2 pi x: x reduced to the nearest quarter turn, a
// polynomial of each on +-1/8 turn, the quadrant swapping and signing them
// by bit masks.  Absolute error below 4E-7.
inline void Sin_Cos_Turns(float x, float& s, float& c) {
  const float shifter = 12582912.0f;
  const float q = (4.0f * x + shifter) - shifter;
  const float t = 6.28318531f * (x - 0.25f * q), t2 = t * t;
  const float ps = t * (1.0f + t2 * (-1.66666672e-1f + t2 * (8.33332464e-3f + t2 * -1.98066e-4f)));
  const float pc = 1.0f + t2 * (-0.5f + t2 * (4.16666418e-2f + t2 * (-1.38873163e-3f + t2 * 2.44331571e-5f)));
  const std::int32_t k = static_cast<std::int32_t>(q);
  const std::int32_t swap = -(k & 1);  // all bits set in the odd quadrants
  const std::int32_t is = std::bit_cast<std::int32_t>(ps), ic = std::bit_cast<std::int32_t>(pc);
  s = std::bit_cast<float>(((ic & swap) | (is & ~swap)) ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(k & 2) << 30));
  c = std::bit_cast<float>(((is & swap) | (ic & ~swap)) ^
                           static_cast<std::int32_t>(static_cast<std::uint32_t>((k + 1) & 2) << 30));
}

// The terms t cos and t sin of one atom over n operators, in arrays: a loop
// the compiler vectorises.
void Vector_Terms(const float* __restrict hx, const float* __restrict hy, const float* __restrict hz,
                  const float* __restrict ht, float x, float y, float z, int n, float* __restrict tc,
                  float* __restrict ts) {
  for (int m = 0; m < n; ++m) {
    const float arg = hx[m] * x + hy[m] * y + hz[m] * z + ht[m];
    const float q = 0.001f * hx[m] * hx[m] + 0.002f * hy[m] * hy[m] + 0.003f * hz[m] * hz[m] +
                    0.0004f * hx[m] * hy[m] + 0.0002f * hx[m] * hz[m] + 0.0003f * hy[m] * hz[m];
    const float t = Exp_Neg(q);
    float s, c;
    Sin_Cos_Turns(arg, s, c);
    tc[m] = t * c;
    ts[m] = t * s;
  }
}

// The lower bound: the same terms through Vector_Terms, eight partial sums
// per row.
double lower_bound_ns(const std::vector<float>& hx, const std::vector<float>& hy,
                      const std::vector<float>& hz, const std::vector<float>& ht,
                      const std::vector<float>& px, float& sink) {
  static_assert(OPS % 8 == 0);
  float tc[OPS], ts[OPS];
  const auto t0 = std::chrono::steady_clock::now();
  float total = 0.0f;
  for (int r = 0; r < REFLECTIONS; ++r) {
    const std::size_t o = static_cast<std::size_t>(r % 97) * OPS;
    for (int a = 0; a < ATOMS; ++a) {
      Vector_Terms(&hx[o], &hy[o], &hz[o], &ht[o], px[3 * a], px[3 * a + 1], px[3 * a + 2], OPS, tc, ts);
      float lane[8] = {0, 0, 0, 0, 0, 0, 0, 0};
      for (int k = 0; k < OPS; k += 8)
        for (int i = 0; i < 8; ++i) lane[i] += tc[k + i] + ts[k + i];
      for (int i = 0; i < 8; ++i) total += lane[i];
    }
  }
  sink += total;
  return seconds_since(t0) * 1e9 / (double(ATOMS) * OPS * REFLECTIONS);
}

// Largest errors of the polynomials against the library's double functions.
void Check_Polynomials() {
  double es = 0.0, ee = 0.0;
  for (int i = -200000; i <= 200000; ++i) {
    const float x = static_cast<float>(i) * 1.37e-4f;
    float s, c;
    Sin_Cos_Turns(x, s, c);
    es = std::max({es, std::abs(s - std::sin(6.283185307179586 * x)), std::abs(c - std::cos(6.283185307179586 * x))});
    const float q = std::abs(x) * 2.0f;
    ee = std::max(ee, std::abs(Exp_Neg(q) / std::exp(-static_cast<double>(q)) - 1.0));
  }
  std::printf("bound's polynomials: sine and cosine within %.2g, exponential within %.2g (relative)\n", es, ee);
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
  Check_Polynomials();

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
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < REFLECTIONS; ++r) {
      if (refined) st::DERIV.fill(0.0f);
      float fsq = 0.0f;
      engine::strfac::StrFac_Crystal_Models(1, 1, 1, nsym, ATOMS, 0, 1, hkl[static_cast<std::size_t>(r)],
                                            stl2[static_cast<std::size_t>(r)], fsq);
      sink += fsq;
    }
    return seconds_since(t0) * 1e9 / (double(ATOMS) * nsym * REFLECTIONS);
  };
  // Rounds alternate between the loops; the median of each is kept.
  std::vector<double> t_bound, t_scalar, t_plain, t_derivs;
  for (int round = 0; round < 7; ++round) {
    t_bound.push_back(lower_bound_ns(hx, hy, hz, ht, pos, sink));
    t_scalar.push_back(scalar_loop_ns(hx, hy, hz, ht, pos, sink));
    t_plain.push_back(run(false));
    t_derivs.push_back(run(true));
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double bound = median(t_bound), scalar = median(t_scalar), plain = median(t_plain),
               with_derivs = median(t_derivs);
  std::printf("lower bound per term (vectorised): %7.2f ns\n", bound);
  std::printf("scalar loop of sincosf and expf:   %7.2f ns, ratio %.2f\n", scalar, scalar / bound);
  std::printf("structure factor, no refinement:   %7.2f ns per atom x operator x reflection, ratio %.2f\n",
              plain, plain / bound);
  std::printf("structure factor, all refined:     %7.2f ns per atom x operator x reflection, ratio %.2f\n",
              with_derivs, with_derivs / bound);
  std::printf("(checksum %g)\n", static_cast<double>(sink));
  return 0;
}
