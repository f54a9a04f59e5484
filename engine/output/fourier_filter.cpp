/*
 * Smooths a sampled profile by transforming it, damping its coefficients with a parabola in the
 * frequency and transforming it back, all in the caller's array. Fourier_Filtering calls Real_FFT
 * in both directions, and Real_FFT does its work through Complex_FFT at half the length. Indices
 * are one-based throughout, and nothing is kept between calls.
 */
#include "engine/output/fourier_filter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/state/messages.h"
#include "platform/fnum.h"

namespace engine::output {

namespace {

// Clearing the lowest set bit leaves zero just for a power of two; the first test keeps zero and
// negative lengths out.
bool Power_Of_Two(long n) { return n >= 1 && (n & (n - 1)) == 0; }

}  // namespace

void Complex_FFT(plat::Vector_View<float> data, int nn, int sign) {
  if (!Power_Of_Two(nn) || 2L * nn > data.extent()) return;
  const long n = 2L * nn;
  // Bit reversal.
  long j = 1;
  // Here j is the bit-reversed partner of i, advanced by a carry that runs from the top bit down.
  // Swapping just when j exceeds i exchanges each pair once. With nn = 4, j takes 1, 5, 3, 7, so
  // only the second and third numbers change places.
  for (long i = 1; i < n; i += 2) {
    if (j > i) {
      std::swap(data(static_cast<int>(j)), data(static_cast<int>(i)));
      std::swap(data(static_cast<int>(j + 1)), data(static_cast<int>(i + 1)));
    }
    long m = nn;
    while (m >= 2 && j > m) {
      j -= m;
      m /= 2;
    }
    j += m;
  }
  // Butterflies over spans of 2, 4, ... complex numbers.
  long mmax = 2;
  while (n > mmax) {
    const long istep = 2 * mmax;
    const double theta = 6.28318530717959 / (sign * static_cast<double>(mmax));
    const double wtemp = std::sin(0.5 * theta);
    // This is cos(theta) - 1 in a form that keeps its digits when theta is small.
    const double wpr = -2.0 * wtemp * wtemp;
    const double wpi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    for (long m = 1; m < mmax; m += 2) {
      for (long i = m; i <= n; i += istep) {
        const int a = static_cast<int>(i), b = static_cast<int>(i + mmax);
        const float tempr = static_cast<float>(wr * data(b) - wi * data(b + 1));
        const float tempi = static_cast<float>(wr * data(b + 1) + wi * data(b));
        data(b) = data(a) - tempr;
        data(b + 1) = data(a + 1) - tempi;
        data(a) += tempr;
        data(a + 1) += tempi;
      }
      // The old wr is saved because the update of wi still needs it.
      const double w = wr;
      wr = w * wpr - wi * wpi + wr;
      wi = wi * wpr + w * wpi + wi;
    }
    mmax = istep;
  }
}

void Real_FFT(plat::Vector_View<float> data, int n, int sign) {
  if (n < 2 || !Power_Of_Two(n) || n > data.extent()) return;
  const float c1 = 0.5f;
  float c2;
  double theta = 3.141592653589793 / static_cast<double>(n / 2);
  if (sign == 1) {
    c2 = -0.5f;
    Complex_FFT(data, n / 2, 1);
  } else {
    c2 = 0.5f;
    theta = -theta;
  }
  const double wtemp = std::sin(0.5 * theta);
  const double wpr = -2.0 * wtemp * wtemp;
  const double wpi = std::sin(theta);
  double wr = 1.0 + wpr, wi = wpi;
  const int np3 = n + 3;
  // The step pairs coefficient i with its mirror: for n = 16 and i = 2, elements 3, 4 go with 15,
  // 16. The middle pair, 9 and 10, would map onto itself and is left out.
  for (int i = 2; i <= n / 4; ++i) {
    const int i1 = i + i - 1, i2 = i1 + 1, i3 = np3 - i2, i4 = i3 + 1;
    const float h1r = c1 * (data(i1) + data(i3));
    const float h1i = c1 * (data(i2) - data(i4));
    const float h2r = -c2 * (data(i2) + data(i4));
    const float h2i = c2 * (data(i1) - data(i3));
    data(i1) = static_cast<float>(h1r + wr * h2r - wi * h2i);
    data(i2) = static_cast<float>(h1i + wr * h2i + wi * h2r);
    data(i3) = static_cast<float>(h1r - wr * h2r + wi * h2i);
    data(i4) = static_cast<float>(-h1i + wr * h2i + wi * h2r);
    const double w = wr;
    wr = w * wpr - wi * wpi + wr;
    wi = wi * wpr + w * wpi + wi;
  }
  const float h1r = data(1);
  if (sign == 1) {
    data(1) = h1r + data(2);
    data(2) = h1r - data(2);
  } else {
    data(1) = c1 * (h1r + data(2));
    data(2) = c1 * (h1r - data(2));
    Complex_FFT(data, n / 2, -1);
  }
}

void Fourier_Filtering(plat::Vector_View<float> values, int n, float window, int /*spare*/, int capacity) {
  const long room = std::min<long>(capacity, values.extent());
  const long target = plat::itrunc(static_cast<float>(n) + 2.0f * window);
  // Doubling also ends once room is passed, so a huge target cannot overflow big_n.
  long big_n = 2;
  while (big_n < target && big_n <= room) big_n *= 2;
  if (big_n > room) {
    engine::state::Stop_Warning("=> Too many points for Fourier filtering!", 1);
    return;
  }
  const int nn = static_cast<int>(big_n);
  const float ratio = window / static_cast<float>(nn);
  const float e = ratio * ratio;
  for (int i = std::max(n, 0) + 1; i <= nn; ++i) values(i) = 0.0f;

  const int m = nn / 2;
  const float fm = static_cast<float>(m);
  Real_FFT(values, m, 1);
  values(1) = values(1) / fm;
  float factor = 1.0f;
  for (int j = 1; j <= m - 1; ++j) {
    const int a = 2 * j + 1, b = 2 * j + 2;
    // The parabola only falls with j, so once factor reaches zero the remaining coefficients are
    // cleared without evaluating it again.
    if (std::abs(factor) <= 1.0e-8f) {
      values(a) = 0.0f;
      values(b) = 0.0f;
    } else {
      const float jf = static_cast<float>(j);
      factor = std::max(0.0f, (1.0f - jf * jf * e) / fm);
      values(a) = values(a) * factor;
      values(b) = values(b) * factor;
    }
  }
  values(2) = values(2) * std::max(0.0f, (1.0f - window * window / 4.0f) / fm);
  Real_FFT(values, m, -1);
}

}  // namespace engine::output
