// Fourier filtering of a profile and its radix-2 transforms.
#include "engine/output/fourier_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "support/message_capture.h"

namespace {

namespace out = engine::output;

std::vector<float> ramp(int n, int length) {
  std::vector<float> v(static_cast<std::size_t>(length), 0.0f);
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = std::sin(0.1f * i) + 0.01f * i;
  return v;
}

TEST(Fourier_Filtering, TransformSizeAndCapacity) {
  // n 100, window 10: N = 128 (not below 120), so capacity 128 is enough
  // and 127 or 64 are not.
  for (int capacity : {64, 127}) {
    test_support::clear_captured();
    std::vector<float> v = ramp(100, 200);
    const std::vector<float> before = v;
    EXPECT_THROW(out::Fourier_Filtering(plat::Vector_View<float>(v.data(), capacity), 100, 10.0f, 0, capacity),
                 test_support::Program_End);
    ASSERT_EQ(test_support::captured().stops.size(), 1u);
    EXPECT_EQ(test_support::captured().stops[0], "=> Too many points for Fourier filtering!");
    EXPECT_EQ(v, before);
  }
  test_support::clear_captured();
  std::vector<float> v = ramp(100, 128);
  out::Fourier_Filtering(v, 100, 10.0f, 0, 128);
  EXPECT_TRUE(test_support::captured().stops.empty());
  // A huge window stops cleanly too.
  EXPECT_THROW(out::Fourier_Filtering(v, 100, 1.0e12f, 0, 128), test_support::Program_End);
}

TEST(Fourier_Filtering, WindowZeroGivesHalfTheInput) {
  // n 100, window 0: N 128, M 64.  Values 1..64 come back halved; values
  // 65..100 lie beyond the transform and are only scaled by 1/M; the rest
  // of the array up to N is zeroed.
  std::vector<float> v = ramp(100, 140);
  for (int i = 128; i < 140; ++i) v[static_cast<std::size_t>(i)] = 7.0f;
  const std::vector<float> x = v;
  out::Fourier_Filtering(v, 100, 0.0f, 0, 140);
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(v[i], 0.5f * x[i], 2e-6) << i;
  for (int i = 64; i < 100; ++i) EXPECT_NEAR(v[i], x[i] / 64.0f, 1e-7) << i;
  for (int i = 100; i < 128; ++i) EXPECT_EQ(v[i], 0.0f) << i;
  for (int i = 128; i < 140; ++i) EXPECT_EQ(v[i], 7.0f) << i;  // beyond N: untouched
}

TEST(Fourier_Filtering, SmoothingRemovesHighFrequencies) {
  // A constant plus the highest frequency: the filter keeps the constant.
  std::vector<float> v(256, 0.0f);
  for (int i = 0; i < 64; ++i) v[i] = 3.0f + (i % 2 ? 1.0f : -1.0f);
  out::Fourier_Filtering(v, 64, 32.0f, 0, 256);  // N 128, M 64
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(v[i], 1.5f, 1e-5) << i;
}

TEST(Radix2_Transforms, ComplexAndRealAgainstTheSums) {
  const int nn = 8;
  std::vector<float> c(2 * nn);
  for (int k = 0; k < 2 * nn; ++k) c[k] = std::cos(0.7f * k) + 0.1f * k;
  const std::vector<float> x = c;
  out::Complex_FFT(c, nn, 1);
  for (int j = 0; j < nn; ++j) {
    double re = 0, im = 0;
    for (int k = 0; k < nn; ++k) {
      const double a = 2 * std::numbers::pi * j * k / nn;
      re += x[2 * k] * std::cos(a) - x[2 * k + 1] * std::sin(a);
      im += x[2 * k] * std::sin(a) + x[2 * k + 1] * std::cos(a);
    }
    EXPECT_NEAR(c[2 * j], re, 1e-5);
    EXPECT_NEAR(c[2 * j + 1], im, 1e-5);
  }
  out::Complex_FFT(c, nn, -1);
  for (int k = 0; k < 2 * nn; ++k) EXPECT_NEAR(c[k], nn * x[k], 1e-4);

  const int n = 16;
  std::vector<float> r(x.begin(), x.begin() + n);
  out::Real_FFT(r, n, 1);
  double f0 = 0, fh = 0;
  for (int k = 0; k < n; ++k) f0 += x[k], fh += (k % 2 ? -1 : 1) * x[k];
  EXPECT_NEAR(r[0], f0, 1e-5);
  EXPECT_NEAR(r[1], fh, 1e-5);
  out::Real_FFT(r, n, -1);
  for (int k = 0; k < n; ++k) EXPECT_NEAR(r[k], n / 2 * x[k], 1e-4);

  // A length that is not a power of two is left alone.
  std::vector<float> odd = {1, 2, 3, 4, 5, 6};
  out::Complex_FFT(odd, 3, 1);
  out::Real_FFT(odd, 6, 1);
  EXPECT_EQ(odd, (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

}  // namespace
