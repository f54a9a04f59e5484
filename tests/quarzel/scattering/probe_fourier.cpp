// Prints inputs and results of the three Fourier transforms for
// oracle_fourier.py to check against numpy.fft.  Each case is one header
// line "CASE <kind> <extents...>" followed by one line per element, in
// column order (first index fastest): the input's real and imaginary parts,
// then the result's, all with 9 significant digits.
#include <cstdio>
#include <vector>

#include "quarzel/scattering/fourier_grid.h"
#include "quarzel/scattering/fourier_mixed.h"
#include "quarzel/scattering/fourier_radix2.h"

namespace qf = quarzel::fourier;
using qf::Complex;

namespace {

// A fixed pseudo-random sequence of values in [-1, 1) with 2^-20 steps.
unsigned state = 12345u;
float next_value() {
  state = state * 1103515245u + 12345u;
  return static_cast<float>(static_cast<int>((state >> 8) & 0x1FFFFFu) - 0x100000) / 1048576.0f;
}
std::vector<Complex> random_values(long n) {
  std::vector<Complex> v(static_cast<std::size_t>(n));
  for (Complex& c : v) {
    const float re = next_value();
    c = Complex(re, next_value());
  }
  return v;
}

void put(const char* kind, std::initializer_list<long> ext, const std::vector<Complex>& in,
         const std::vector<Complex>& out) {
  std::printf("CASE %s", kind);
  for (long e : ext) std::printf(" %ld", e);
  std::printf("\n");
  for (std::size_t i = 0; i < in.size(); ++i) {
    std::printf("%.9g %.9g %.9g %.9g\n", static_cast<double>(in[i].real()), static_cast<double>(in[i].imag()),
                static_cast<double>(out[i].real()), static_cast<double>(out[i].imag()));
  }
}

void hfft_case(int n1, int n2, int n3, int flag) {
  const std::vector<Complex> in = random_values(static_cast<long>(n1) * n2 * n3);
  // The grid is every other element of a larger array along axis 1, so the
  // spacing is exercised too.
  std::vector<Complex> big(2 * in.size());
  for (std::size_t i = 0; i < in.size(); ++i) big[2 * i] = in[i];
  int status = -7;
  qf::HFFT(plat::Array3_View<Complex>(big.data(), n1, n2, n3, 2, 2L * n1, 2L * n1 * n2), flag, status);
  std::vector<Complex> out(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) out[i] = big[2 * i];
  put(flag > 0 ? "HFFT+" : "HFFT-", {n1, n2, n3}, in, out);
  std::printf("STATUS %d\n", status);
}

void mixed_case(std::initializer_list<long> ext, bool inverse) {
  long total = 1;
  std::vector<int> shape;
  for (long e : ext) {
    total *= e;
    shape.push_back(static_cast<int>(e));
  }
  const std::vector<Complex> in = random_values(total);
  std::vector<Complex> out = in;
  int status = -7;
  qf::Mixed_Radix_FFTN(plat::Vector_View<Complex>(out.data(), static_cast<int>(total)),
                       plat::Vector_View<const int>(shape.data(), static_cast<int>(shape.size())), std::nullopt,
                       inverse, &status);
  put(inverse ? "MIXED-INV" : "MIXED", ext, in, out);
  std::printf("STATUS %d\n", status);
}

void radix2_case(int n, bool inverse) {
  const std::vector<Complex> in = random_values(n);
  std::vector<Complex> out = in;
  int status = -7;
  qf::Radix2_FFT(plat::Vector_View<Complex>(out.data(), n), inverse ? "INV" : "", &status);
  put(inverse ? "RADIX2-INV" : "RADIX2", {n}, in, out);
  std::printf("STATUS %d\n", status);
}

}  // namespace

int main() {
  // Axes of odd exponent (8, 32, 128) and of even exponent (16, 64), the
  // largest axis in each place.
  hfft_case(8, 8, 8, +1);
  hfft_case(8, 8, 8, -1);
  hfft_case(16, 8, 32, +1);
  hfft_case(32, 16, 8, -1);
  hfft_case(8, 64, 16, +1);
  hfft_case(128, 8, 8, -1);
  for (long n : {7L, 49L, 30L, 12L, 8L, 64L, 2L, 3L, 5L, 11L, 32L, 97L, 360L, 1001L, 2310L}) mixed_case({n}, false);
  for (long n : {7L, 30L, 64L}) mixed_case({n}, true);
  mixed_case({6, 5, 7}, false);
  mixed_case({4, 1, 9, 2}, true);
  for (int n : {2, 4, 8, 64, 256, 1024}) {
    radix2_case(n, false);
    radix2_case(n, true);
  }
  return 0;
}
