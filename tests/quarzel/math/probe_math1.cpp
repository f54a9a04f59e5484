// Prints values of the general-mathematics routines (prime table, splines,
// median, index and counting sorts, norms, common divisors) on generated
// data, with the data, for oracle_math1.py to check against independent
// tools.  One record per line: a tag followed by numbers.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "quarzel/math/math_compare.h"
#include "quarzel/math/math_misc.h"
#include "quarzel/math/math_sort.h"
#include "quarzel/math/math_state.h"

namespace qm = quarzel::math;

namespace {

std::uint32_t seed = 20240611u;
std::uint32_t next_random() {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}
// Uniform in [lo, hi), on a grid of 1/1024 so the values are exact in float.
float uniform(float lo, float hi) {
  const float u = static_cast<float>(next_random() % 1024u) / 1024.0f;
  return lo + (hi - lo) * u;
}

void put(const char* tag, const std::vector<float>& v) {
  std::printf("%s", tag);
  for (float x : v) std::printf(" %.9g", static_cast<double>(x));
  std::printf("\n");
}
void put(const char* tag, const std::vector<int>& v) {
  std::printf("%s", tag);
  for (int x : v) std::printf(" %d", x);
  std::printf("\n");
}

// One spline case: mode 0 clamped, 1 natural at both ends, 2 secant ends,
// 3 natural start and clamped end.
void spline_case(int mode, int n) {
  std::vector<float> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
  float xi = uniform(-5.0f, 5.0f);
  for (int i = 0; i < n; ++i) {
    x[static_cast<std::size_t>(i)] = xi;
    y[static_cast<std::size_t>(i)] = uniform(-10.0f, 10.0f);
    xi += uniform(0.125f, 2.0f);
  }
  float yp1 = uniform(-3.0f, 3.0f);
  float ypn = uniform(-3.0f, 3.0f);
  if (mode == 1) yp1 = ypn = 2.0E30f;
  if (mode == 3) yp1 = 2.0E30f;
  std::vector<float> y2(static_cast<std::size_t>(n), 0.0f);
  qm::Clear_Math_Error();
  if (mode == 2) {
    qm::Cubic_Spline_Setup_Secant_Ends(x, y, n, y2);
  } else {
    qm::Cubic_Spline_Setup(x, y, n, yp1, ypn, y2);
  }
  std::vector<float> t, s;
  const float span = x.back() - x.front();
  for (int k = 0; k < 25; ++k) {
    const float tk = x.front() - 0.2f * span + 1.4f * span * static_cast<float>(k) / 24.0f;
    float v = 0.0f;
    qm::Cubic_Spline_At(x, y, y2, n, tk, v);
    t.push_back(tk);
    s.push_back(v);
  }
  std::vector<float> dy(static_cast<std::size_t>(n), 0.0f);
  qm::Cubic_Spline_Slopes(x, y, n, y2, dy);
  std::printf("SPLINE %d %d %.9g %.9g %d\n", mode, n, static_cast<double>(yp1),
              static_cast<double>(ypn), qm::Error_Flag ? 1 : 0);
  put("X", x);
  put("Y", y);
  put("Y2", y2);
  put("T", t);
  put("S", s);
  put("DY", dy);
}

}  // namespace

int main() {
  std::printf("PRIMES");
  for (int p : qm::PRIME_TABLE) std::printf(" %d", p);
  std::printf("\n");

  const int modes[] = {0, 1, 2, 3};
  const int sizes[] = {2, 3, 7, 20};
  for (int mode : modes)
    for (int n : sizes) spline_case(mode, n);

  // Medians of lists with and without ties.
  const int median_sizes[] = {3, 4, 5, 6, 9, 10, 31, 64, 101, 1000, 1001};
  for (int n : median_sizes) {
    for (int ties = 0; ties < 2; ++ties) {
      std::vector<float> v(static_cast<std::size_t>(n));
      for (float& e : v) e = ties ? static_cast<float>(next_random() % 7) : uniform(-100.0f, 100.0f);
      put("MEDIAN_X", v);
      float m = 0.0f;
      qm::Median_Of_Values(v, n, m);
      std::printf("MEDIAN %.9g\n", static_cast<double>(m));
    }
  }

  // Index sort on real keys, counting sort on integer keys.
  for (int n : {8, 50, 2000}) {
    std::vector<float> key(static_cast<std::size_t>(n));
    for (float& e : key) e = uniform(-50.0f, 50.0f);
    std::vector<int> index(static_cast<std::size_t>(n), 0);
    qm::SORT(key, n, index);
    put("SORT_KEY", key);
    put("SORT_INDEX", index);
  }
  for (int n : {10, 500}) {
    std::vector<int> key(static_cast<std::size_t>(n)), in(static_cast<std::size_t>(n));
    for (int& e : key) e = static_cast<int>(next_random() % 41u) - 20;
    for (int i = 0; i < n; ++i) in[static_cast<std::size_t>(i)] = n - i;
    std::vector<int> out(static_cast<std::size_t>(n), 0);
    qm::Counting_Sort_Index(key, n, in, out);
    put("COUNT_KEY", key);
    put("COUNT_IN", in);
    put("COUNT_OUT", out);
  }

  // Norms over a wide range of magnitudes.
  const float scales[] = {1.0f, 1.0E-30f, 1.0E25f, 1.0E-42f};
  for (float sc : scales) {
    std::vector<float> v(9);
    for (float& e : v) e = uniform(-4.0f, 4.0f) * sc;
    put("NORM_X", v);
    std::printf("NORM %.9g\n", static_cast<double>(qm::Scaled_Euclidean_Norm(9, v)));
  }

  // Common divisors, multiples and factors.
  for (int k = 0; k < 200; ++k) {
    const int a = static_cast<int>(next_random() % 5000u) + 1;
    const int b = static_cast<int>(next_random() % 5000u) + 1;
    const int c = static_cast<int>(next_random() % 50u) + 1;
    std::printf("GCD %d %d %d %d %d\n", a, b, c, qm::Greatest_Common_Divisor(a * c, b * c),
                qm::Least_Common_Multiple(a, b));
    std::vector<int> v{static_cast<int>(next_random() % 61u) - 30,
                       static_cast<int>(next_random() % 61u) - 30,
                       static_cast<int>(next_random() % 61u) - 30};
    const int m = static_cast<int>(next_random() % 12u) + 1;
    for (int& e : v) e *= m;
    std::vector<int> cop(3, 0);
    int f = 0;
    qm::Divide_Out_Common_Factor(v, cop, f);
    std::printf("FACTOR %d %d %d %d %d %d %d %d\n", v[0], v[1], v[2], cop[0], cop[1], cop[2], f,
                qm::Int_Components_Coprime(v) ? 1 : 0);
  }
  return 0;
}
