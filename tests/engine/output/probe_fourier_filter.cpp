// Runs the Fourier filter or one of its transforms on values read from
// standard input and prints the result, for oracle_fourier_filter.py.
// Input, one request after another:
//   "filter n window capacity" and capacity values,
//   "real n sign" and n values, "complex nn sign" and 2 nn values.
// Output per request: the array afterwards on one line, nine significant
// digits.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "engine/output/fourier_filter.h"

namespace out = engine::output;

int main() {
  std::string mode;
  while (std::cin >> mode) {
    int a = 0, c = 0;
    float window = 0.0f;
    int sign = 1;
    std::size_t length = 0;
    if (mode == "filter") {
      std::cin >> a >> window >> c;
      length = static_cast<std::size_t>(c);
    } else {
      std::cin >> a >> sign;
      length = static_cast<std::size_t>(mode == "complex" ? 2 * a : a);
    }
    std::vector<float> v(length);
    for (auto& x : v) std::cin >> x;
    if (mode == "filter") {
      out::Fourier_Filtering(v, a, window, 0, c);
    } else if (mode == "real") {
      out::Real_FFT(v, a, sign);
    } else {
      out::Complex_FFT(v, a, sign);
    }
    for (std::size_t i = 0; i < v.size(); ++i) std::printf("%s%.9g", i ? " " : "", v[i]);
    std::printf("\n");
  }
  return 0;
}
