// Evaluates plat::vexp for oracle_vexp.py.  Reads blocks of arguments from
// standard input, one "x0 h n" line each (x0 and h as hexadecimal floats),
// and writes the bits of exp(x0 + j h) for j = 0 .. n-1 as little-endian
// 64-bit words to standard output, every block in one call of the routine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/vexp.h"

int main() {
  char a[64], b[64];
  long n = 0;
  std::vector<double> x, y;
  while (std::scanf("%63s %63s %ld", a, b, &n) == 3) {
    if (n < 1) return 2;
    const double x0 = std::strtod(a, nullptr), h = std::strtod(b, nullptr);
    x.resize(static_cast<std::size_t>(n));
    y.resize(x.size());
    for (long j = 0; j < n; ++j) x[static_cast<std::size_t>(j)] = x0 + static_cast<double>(j) * h;
    plat::vexp(x.data(), y.data(), x.size());
    std::vector<unsigned char> out(8 * y.size());
    for (std::size_t j = 0; j < y.size(); ++j) {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &y[j], 8);
      for (int k = 0; k < 8; ++k) out[8 * j + static_cast<std::size_t>(k)] = static_cast<unsigned char>(bits >> (8 * k));
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  return 0;
}
