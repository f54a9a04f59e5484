// The three Fourier transforms: conventions (sign and scale) on grids whose
// transforms are known by hand, refused extents and flags, the convolutions,
// and the mixed-radix factor sequences and dimension choices.  Whole random
// arrays are checked against numpy by oracle_fourier.py.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "quarzel/scattering/fourier_grid.h"
#include "quarzel/scattering/fourier_mixed.h"
#include "quarzel/scattering/fourier_radix2.h"

// The names of this file, apart from those of the tests compiled with it.
namespace fourier_test {

namespace qf = quarzel::fourier;
using qf::Complex;

namespace {

constexpr double PI = 3.14159265358979323846;

void expect_near(Complex got, std::complex<double> want, double tol, const char* what, long i) {
  EXPECT_NEAR(got.real(), want.real(), tol) << what << " at " << i;
  EXPECT_NEAR(got.imag(), want.imag(), tol) << what << " at " << i;
}

plat::FArray<Complex, 3> grid_of(int n1, int n2, int n3) {
  plat::FArray<Complex, 3> g(n1, n2, n3);
  g.fill(Complex(0.0f, 0.0f));
  return g;
}

}  // namespace

// ---- Density-grid transform ----------------------------------------------------

TEST(GridTransform, PointAtOriginAndBeside) {
  for (int flag : {+1, -1}) {
    auto g = grid_of(8, 16, 32);
    g(1, 1, 1) = Complex(1.0f, 0.0f);
    int status = -1;
    qf::HFFT(g, flag, status);
    EXPECT_EQ(status, qf::HFFT_OK);
    const double v = flag > 0 ? 1.0 : 1.0 / (8 * 16 * 32);
    for (long i = 0; i < static_cast<long>(g.size()); ++i) expect_near(g.data()[i], {v, 0.0}, 1e-6 * v, "origin", i);
  }
  // 1 at (1, 0, 0): exp(+2 pi i j1 / N1) under +1, exp(-2 pi i j1 / N1) / N
  // under -1.
  for (int flag : {+1, -1}) {
    auto g = grid_of(32, 8, 16);
    g(2, 1, 1) = Complex(1.0f, 0.0f);
    int status = -1;
    qf::HFFT(g, flag, status);
    const double scale = flag > 0 ? 1.0 : 1.0 / (32 * 8 * 16);
    for (int j3 = 1; j3 <= 16; ++j3) {
      for (int j2 = 1; j2 <= 8; ++j2) {
        for (int j1 = 1; j1 <= 32; ++j1) {
          const double a = flag * 2.0 * PI * (j1 - 1) / 32.0;
          expect_near(g(j1, j2, j3), std::polar(scale, a), 2e-6 * scale, "shifted point", j1);
        }
      }
    }
  }
}

TEST(GridTransform, RoundTripAndDirectSums) {
  // A grid of odd (8) and even (16) exponents against the sums evaluated
  // directly in double precision, then back with the flag -1.
  auto g = grid_of(8, 16, 8);
  for (int k3 = 1; k3 <= 8; ++k3)
    for (int k2 = 1; k2 <= 16; ++k2)
      for (int k1 = 1; k1 <= 8; ++k1)
        g(k1, k2, k3) = Complex(std::sin(0.3f * k1 + 0.7f * k2) + 0.1f * k3, std::cos(0.2f * k1 * k3) - 0.05f * k2);
  const auto orig = g;
  int status = -1;
  qf::HFFT(g, +1, status);
  for (int j3 : {1, 3, 8}) {
    for (int j2 : {1, 2, 9, 16}) {
      for (int j1 : {1, 4, 7}) {
        std::complex<double> s = 0.0;
        for (int k3 = 1; k3 <= 8; ++k3)
          for (int k2 = 1; k2 <= 16; ++k2)
            for (int k1 = 1; k1 <= 8; ++k1) {
              const double a = 2.0 * PI * ((j1 - 1) * (k1 - 1) / 8.0 + (j2 - 1) * (k2 - 1) / 16.0 + (j3 - 1) * (k3 - 1) / 8.0);
              const Complex v = orig(k1, k2, k3);
              s += std::complex<double>(v.real(), v.imag()) * std::polar(1.0, a);
            }
        expect_near(g(j1, j2, j3), s, 2e-4, "direct sum", j1);
      }
    }
  }
  qf::HFFT(g, -1, status);
  for (long i = 0; i < static_cast<long>(g.size()); ++i) {
    const Complex o = orig.data()[i];
    expect_near(g.data()[i], {o.real(), o.imag()}, 2e-6, "round trip", i);
  }
}

TEST(GridTransform, RefusedExtentsAndFlags) {
  std::vector<Complex> buf(8 * 16 * 4, Complex(0.5f, -0.25f));
  struct Case {
    int n1, n2, n3, flag, status;
  } cases[] = {
      {8, 16, 4, +1, qf::HFFT_BAD_EXTENT},   // 4 is below 8
      {8, 8, 1, -1, qf::HFFT_BAD_EXTENT},
      {12, 8, 8, -1, qf::HFFT_BAD_EXTENT},   // not a power of two
      {8, 8, 0, 0, qf::HFFT_BAD_EXTENT},
      {8, 8, -8, 0, qf::HFFT_BAD_EXTENT},
      {1 << 21, 8, 8, -1, qf::HFFT_BAD_EXTENT},
      {8, 8, 8, 0, qf::HFFT_OK},             // tables only
      {8, 8, 8, 2, qf::HFFT_BAD_FLAG},
      {8, 8, 8, -3, qf::HFFT_BAD_FLAG},
  };
  for (const Case& c : cases) {
    int status = -9;
    qf::HFFT(plat::Array3_View<Complex>(buf.data(), c.n1, c.n2, c.n3, 1, c.n1, static_cast<long>(c.n1) * c.n2),
             c.flag, status);
    EXPECT_EQ(status, c.status) << c.n1 << "x" << c.n2 << "x" << c.n3 << " flag " << c.flag;
    for (const Complex& v : buf) ASSERT_EQ(v, Complex(0.5f, -0.25f));
  }
}

// ---- Radix-2 transform and convolutions ------------------------------------------

TEST(Radix2Transform, SmallVectorsAndModes) {
  std::vector<Complex> two = {Complex(3.0f, 1.0f), Complex(1.0f, -2.0f)};
  qf::Radix2_FFT(two);
  EXPECT_EQ(two, (std::vector<Complex>{Complex(4.0f, -1.0f), Complex(2.0f, 3.0f)}));

  std::vector<Complex> delta(16, Complex(0.0f, 0.0f));
  delta[0] = Complex(1.0f, 0.0f);
  int status = -1;
  qf::Radix2_FFT(delta, "", &status);
  EXPECT_EQ(status, 0);
  for (long i = 0; i < 16; ++i) expect_near(delta[static_cast<std::size_t>(i)], {1.0, 0.0}, 1e-7, "delta", i);

  // "INV" of ones: 1 at index 0; trailing blanks count for nothing, case does.
  for (const char* mode : {"INV", "INV   "}) {
    std::vector<Complex> ones(32, Complex(1.0f, 0.0f));
    qf::Radix2_FFT(ones, mode);
    for (long i = 0; i < 32; ++i) expect_near(ones[static_cast<std::size_t>(i)], {i == 0 ? 1.0 : 0.0, 0.0}, 1e-7, mode, i);
  }
  std::vector<Complex> ones(8, Complex(1.0f, 0.0f));
  qf::Radix2_FFT(ones, "inv");  // the forward transform
  expect_near(ones[0], {8.0, 0.0}, 1e-6, "inv", 0);

  // exp(+2 pi i 3 j / 64) gives 64 at k = 3 under the forward transform.
  std::vector<Complex> wave(64);
  for (int j = 0; j < 64; ++j) {
    const std::complex<double> w = std::polar(1.0, 2.0 * PI * 3 * j / 64.0);
    wave[static_cast<std::size_t>(j)] = Complex(static_cast<float>(w.real()), static_cast<float>(w.imag()));
  }
  const std::vector<Complex> wave_in = wave;
  const auto copy = qf::Radix2_FFT_Copy(plat::Vector_View<const Complex>(wave_in));
  EXPECT_EQ(wave, wave_in);  // the copy form leaves its input alone
  for (int k = 1; k <= 64; ++k) expect_near(copy(k), {k == 4 ? 64.0 : 0.0, 0.0}, 2e-5, "wave", k);
  // Forward then inverse gives the input back; a strided view transforms
  // every other element only.
  std::vector<Complex> both(128, Complex(9.0f, 9.0f));
  for (int j = 0; j < 64; ++j) both[static_cast<std::size_t>(2 * j)] = wave_in[static_cast<std::size_t>(j)];
  plat::Vector_View<Complex> every_other(both.data(), 64, 2);
  qf::Radix2_FFT(every_other);
  qf::Radix2_FFT(every_other, "INV");
  for (int j = 0; j < 64; ++j) {
    const Complex o = wave_in[static_cast<std::size_t>(j)];
    expect_near(both[static_cast<std::size_t>(2 * j)], {o.real(), o.imag()}, 1e-6, "round trip", j);
    EXPECT_EQ(both[static_cast<std::size_t>(2 * j + 1)], Complex(9.0f, 9.0f));
  }
}

TEST(Radix2Transform, RefusedLengths) {
  for (int n : {12, 1, 0, 3, 1 << 21}) {
    std::vector<Complex> v(16, Complex(2.0f, 1.0f));
    int status = -1;
    qf::Radix2_FFT(plat::Vector_View<Complex>(v.data(), n), "", &status);
    EXPECT_EQ(status, 1) << n;
    EXPECT_EQ(v, std::vector<Complex>(16, Complex(2.0f, 1.0f))) << n;
  }
  // Without a status the refusal goes to the error state.
  qf::Clear_Fourier_Error();
  std::vector<Complex> v(12, Complex(2.0f, 1.0f));
  qf::Radix2_FFT(v);
  EXPECT_TRUE(qf::Error_Flag);
  EXPECT_EQ(v, std::vector<Complex>(12, Complex(2.0f, 1.0f)));
  qf::Clear_Fourier_Error();
  const auto c = qf::Radix2_FFT_Copy(plat::Vector_View<const Complex>(v));
  EXPECT_TRUE(qf::Error_Flag);
  EXPECT_EQ(c(12), Complex(2.0f, 1.0f));
  qf::Clear_Fourier_Error();
}

namespace {

// Normalised Gaussian: par(1) = sigma, par(2) = centre.
float gaussian(float x, plat::Vector_View<const float> par) {
  const double s = par(1), d = x - (par.extent() > 1 ? par(2) : 0.0f);
  return static_cast<float>(std::exp(-0.5 * d * d / (s * s)) / (s * std::sqrt(2.0 * PI)));
}
float zero_function(float, plat::Vector_View<const float>) { return 0.0f; }

}  // namespace

TEST(Convolution, GaussiansOnARange) {
  // f centred in the middle of the range, g at 1: the convolution is the
  // Gaussian of sigma sqrt(0.3^2 + 0.4^2) = 0.5 centred at 1.
  const std::vector<float> pf = {0.3f, 0.0f}, pg = {0.4f, 1.0f}, pr = {0.5f, 1.0f};
  const qf::Sampling_Range_Type range{256, -8.0f, 8.0f};
  qf::Clear_Fourier_Error();
  const auto r = qf::Convolve_On_Range(gaussian, pf, gaussian, pg, range);
  ASSERT_EQ(r.size(), 256u);
  const double h = 16.0 / 255.0;
  double sum = 0.0;
  for (int k = 1; k <= 256; ++k) sum += r(k);
  EXPECT_NEAR(sum * h, 1.0, 1e-5);
  const double peak = 1.0 / (0.5 * std::sqrt(2.0 * PI));
  for (int k = 2; k <= 256; ++k) {
    const float x = -8.0f + static_cast<float>(k - 1) * static_cast<float>(h);
    EXPECT_NEAR(r(k), gaussian(x, pr), 5e-3 * peak) << k;
  }
  EXPECT_FALSE(qf::Error_Flag);
}

TEST(Convolution, CentredGrids) {
  const std::vector<float> pf = {0.3f}, pg = {0.2f};
  const auto exact = qf::Convolve_Centred(gaussian, pf, gaussian, pg, 10.0f, 64);
  const auto resampled = qf::Convolve_Centred(gaussian, pf, gaussian, pg, 10.0f, 50);
  ASSERT_EQ(exact.size(), 64u);
  ASSERT_EQ(resampled.size(), 50u);
  // Both work on the same 64-point grid from -3 to 3: the first and last
  // results are its first and last values.
  EXPECT_EQ(resampled(1), exact(1));
  EXPECT_EQ(resampled(50), exact(64));
  double sum = 0.0;
  for (int k = 1; k <= 64; ++k) sum += exact(k);
  EXPECT_NEAR(sum * 6.0 / 63.0, 1.0, 1e-5);
  // In the middle the interpolated values follow the grid's.
  const double peak = 1.0 / (std::sqrt(0.13) * std::sqrt(2.0 * PI));
  const std::vector<float> pr = {std::sqrt(0.13f), 0.0f};
  for (int k = 2; k <= 49; ++k) {
    const float x = -3.0f + static_cast<float>(k - 1) * 6.0f / 49.0f;
    EXPECT_NEAR(resampled(k), gaussian(x, pr), 0.02 * peak) << k;
  }
}

// A convolution of zero area is not divided by zero: the error state says
// so and the values stay finite.
TEST(Convolution, ZeroAreaAndRefusedLengths) {
  const std::vector<float> pf = {0.3f}, pg = {0.2f};
  qf::Clear_Fourier_Error();
  const auto w0 = qf::Convolve_Centred(gaussian, pf, gaussian, pg, 0.0f, 20);
  EXPECT_TRUE(qf::Error_Flag);
  for (int k = 1; k <= 20; ++k) EXPECT_TRUE(std::isfinite(w0(k))) << k;
  qf::Clear_Fourier_Error();
  const auto z = qf::Convolve_On_Range(zero_function, pf, gaussian, pg, {16, -1.0f, 1.0f});
  EXPECT_TRUE(qf::Error_Flag);
  for (int k = 1; k <= 16; ++k) EXPECT_EQ(z(k), 0.0f) << k;
  qf::Clear_Fourier_Error();
  const auto bad = qf::Convolve_On_Range(gaussian, pf, gaussian, pg, {12, -1.0f, 1.0f});
  EXPECT_TRUE(qf::Error_Flag);
  EXPECT_EQ(bad.size(), 12u);
  qf::Clear_Fourier_Error();
  EXPECT_EQ(qf::Convolve_Centred(gaussian, pf, gaussian, pg, 1.0f, 0).size(), 0u);
  EXPECT_EQ(qf::Convolve_On_Range(gaussian, pf, gaussian, pg, {-4, -1.0f, 1.0f}).size(), 0u);
  qf::Clear_Fourier_Error();
}

// ---- Mixed-radix transform --------------------------------------------------------

TEST(MixedRadix, FactorSequences) {
  const std::pair<int, std::vector<int>> cases[] = {
      {8, {2, 2, 2}}, {12, {2, 3, 2}}, {16, {4, 4}}, {30, {2, 3, 5}}, {32, {4, 2, 4}}, {64, {4, 4, 4}},
      {7, {7}},       {49, {7, 7}},    {2, {2}},     {4, {4}},        {18, {3, 2, 3}}, {360, {3, 2, 2, 5, 2, 3}},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(qf::Mixed_Radix_Factors(n), want) << n;
}

TEST(MixedRadix, PointsScalingAndRoundTrip) {
  std::vector<Complex> v(6, Complex(0.0f, 0.0f));
  v[0] = Complex(1.0f, 0.0f);
  const int shape6[] = {6};
  int status = -1;
  qf::Mixed_Radix_FFTN(v, plat::Vector_View<const int>(shape6, 1), std::nullopt, false, &status);
  EXPECT_EQ(status, 0);
  for (long i = 0; i < 6; ++i) expect_near(v[static_cast<std::size_t>(i)], {1.0 / std::sqrt(6.0), 0.0}, 1e-7, "6", i);

  // Lengths 7, 49, 30, 12, 8, 64 against the direct sums times 1/sqrt(n),
  // forward and back.
  for (int n : {7, 49, 30, 12, 8, 64}) {
    std::vector<Complex> x(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) x[static_cast<std::size_t>(j)] = Complex(std::cos(0.37f * j * j), 0.5f - 0.03f * j);
    std::vector<Complex> y = x;
    const int shape[] = {n};
    qf::Mixed_Radix_FFTN(y, plat::Vector_View<const int>(shape, 1));
    for (int k = 0; k < n; ++k) {
      std::complex<double> s = 0.0;
      for (int j = 0; j < n; ++j) {
        const Complex xj = x[static_cast<std::size_t>(j)];
        s += std::complex<double>(xj.real(), xj.imag()) * std::polar(1.0, -2.0 * PI * j * k / n);
      }
      expect_near(y[static_cast<std::size_t>(k)], s / std::sqrt(static_cast<double>(n)), 3e-6 * std::sqrt(n), "direct", k);
    }
    qf::Mixed_Radix_FFTN(y, plat::Vector_View<const int>(shape, 1), std::nullopt, true);
    for (int j = 0; j < n; ++j) {
      const Complex xj = x[static_cast<std::size_t>(j)];
      expect_near(y[static_cast<std::size_t>(j)], {xj.real(), xj.imag()}, 2e-6, "round trip", j);
    }
  }
}

TEST(MixedRadix, ChosenDimensions) {
  // 4 x 3 with 1 in column 1 of every row, value i: along dimension 2 only,
  // each row becomes i / sqrt(3) everywhere; rows do not mix.
  std::vector<Complex> a(12, Complex(0.0f, 0.0f));
  for (int i = 0; i < 4; ++i) a[static_cast<std::size_t>(i)] = Complex(static_cast<float>(i + 1), 0.0f);
  const int shape[] = {4, 3};
  const int dim2[] = {2};
  qf::Mixed_Radix_FFTN(a, plat::Vector_View<const int>(shape, 2), plat::Vector_View<const int>(dim2, 1));
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i)
      expect_near(a[static_cast<std::size_t>(i + 4 * j)], {(i + 1) / std::sqrt(3.0), 0.0}, 1e-6, "4x3", i + 4 * j);

  // An empty list changes nothing (P = 1); so does an extent of 1.
  std::vector<Complex> b(12, Complex(0.25f, 0.5f));
  const int none[] = {0};
  qf::Mixed_Radix_FFTN(b, plat::Vector_View<const int>(shape, 2), plat::Vector_View<const int>(none, 0));
  EXPECT_EQ(b, std::vector<Complex>(12, Complex(0.25f, 0.5f)));
  const int shape_one[] = {12, 1};
  const int dim_one[] = {2};
  qf::Mixed_Radix_FFTN(b, plat::Vector_View<const int>(shape_one, 2), plat::Vector_View<const int>(dim_one, 1));
  EXPECT_EQ(b, std::vector<Complex>(12, Complex(0.25f, 0.5f)));

  // A dimension listed twice is transformed twice and counts twice in P:
  // forward twice on a length of 4 reverses the sequence (x(-j)).  Only as
  // many entries of the list as there are dimensions are used: with one
  // dimension the same list transforms once, scaled by 1/2.
  const std::vector<Complex> c0 = {Complex(1, 0), Complex(2, 0), Complex(3, 0), Complex(4, 0)};
  std::vector<Complex> c = c0;
  const int shape41[] = {4, 1};
  const int twice[] = {1, 1};
  qf::Mixed_Radix_FFTN(c, plat::Vector_View<const int>(shape41, 2), plat::Vector_View<const int>(twice, 2));
  const double want[] = {1, 4, 3, 2};
  for (int j = 0; j < 4; ++j) expect_near(c[static_cast<std::size_t>(j)], {want[j], 0.0}, 1e-6, "twice", j);
  c = c0;
  qf::Mixed_Radix_FFTN(c, plat::Vector_View<const int>(shape41, 1), plat::Vector_View<const int>(twice, 2));
  const std::complex<double> once[] = {{5, 0}, {-1, 1}, {-1, 0}, {-1, -1}};
  for (int j = 0; j < 4; ++j) expect_near(c[static_cast<std::size_t>(j)], once[j], 1e-6, "once", j);
}

TEST(MixedRadix, RefusedArguments) {
  const std::vector<Complex> orig(12, Complex(1.0f, 2.0f));
  const int shape[] = {4, 3};
  const int bad_dims[][1] = {{0}, {3}, {-1}};
  for (const auto& d : bad_dims) {
    std::vector<Complex> a = orig;
    int status = -1;
    qf::Clear_Fourier_Error();
    qf::Mixed_Radix_FFTN(a, plat::Vector_View<const int>(shape, 2), plat::Vector_View<const int>(d, 1), false, &status);
    EXPECT_EQ(status, qf::MIXED_RADIX_BAD_ARGUMENT) << d[0];
    EXPECT_TRUE(qf::Error_Flag);
    EXPECT_EQ(a, orig);
  }
  // An array shorter than its shape, a negative extent.
  const int too_big[] = {4, 4};
  const int negative[] = {4, -3};
  for (const int* s : {too_big, negative}) {
    std::vector<Complex> a = orig;
    int status = -1;
    qf::Mixed_Radix_FFTN(a, plat::Vector_View<const int>(s, 2), std::nullopt, false, &status);
    EXPECT_EQ(status, qf::MIXED_RADIX_BAD_ARGUMENT);
    EXPECT_EQ(a, orig);
  }
  qf::Clear_Fourier_Error();
}

TEST(MixedRadix, ArrayForms) {
  plat::FArray<Complex, 3> x(3, 4, 5);
  for (long i = 0; i < static_cast<long>(x.size()); ++i)
    x.data()[i] = Complex(std::sin(0.1f * static_cast<float>(i)), 0.02f * static_cast<float>(i % 7));
  const auto x0 = x;
  const auto y = qf::Mixed_Radix_FFT_3D(x);
  EXPECT_EQ(x.storage(), x0.storage());  // input untouched
  ASSERT_EQ(y.extent(1), 3);
  ASSERT_EQ(y.extent(2), 4);
  ASSERT_EQ(y.extent(3), 5);
  std::vector<Complex> flat(x.data(), x.data() + x.size());
  const int shape[] = {3, 4, 5};
  qf::Mixed_Radix_FFTN(flat, plat::Vector_View<const int>(shape, 3));
  for (long i = 0; i < static_cast<long>(flat.size()); ++i) EXPECT_EQ(y.data()[i], flat[static_cast<std::size_t>(i)]);
  const auto back = qf::Mixed_Radix_FFT_3D(y, std::nullopt, true);
  for (long i = 0; i < static_cast<long>(x.size()); ++i) {
    const Complex o = x.data()[i];
    expect_near(back.data()[i], {o.real(), o.imag()}, 2e-6, "3-D round trip", i);
  }

  // Seven dimensions: a point at the origin spreads as 1/sqrt(12).
  plat::FArray<Complex, 7> p(2, 1, 3, 1, 1, 2, 1);
  p.fill(Complex(0.0f, 0.0f));
  p(1, 1, 1, 1, 1, 1, 1) = Complex(1.0f, 0.0f);
  const auto q = qf::Mixed_Radix_FFT_7D(p);
  ASSERT_EQ(q.size(), 12u);
  for (long i = 0; i < 12; ++i) expect_near(q.data()[i], {1.0 / std::sqrt(12.0), 0.0}, 1e-7, "7-D", i);
  // Along dimension 3 only: lines of length 3 in each of the 4 others.
  const int d3[] = {3};
  const auto q3 = qf::Mixed_Radix_FFT_7D(p, plat::Vector_View<const int>(d3, 1));
  for (int k = 1; k <= 3; ++k) expect_near(q3(1, 1, k, 1, 1, 1, 1), {1.0 / std::sqrt(3.0), 0.0}, 1e-7, "7-D dim 3", k);
  expect_near(q3(2, 1, 2, 1, 1, 1, 1), {0.0, 0.0}, 0.0, "7-D other line", 0);
}

}  // namespace fourier_test
