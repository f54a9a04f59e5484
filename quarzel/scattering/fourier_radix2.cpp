/*
 * Transforms complex vectors whose length is a power of two, and uses that to convolve two sampled
 * functions. Both public transforms check the length, then go through radix2_transform, which
 * copies the data into separate real and imaginary vectors for split_radix and writes the result
 * back. The two convolutions share convolve_samples and afterwards average neighbouring values and
 * normalise to unit area. Convolve_Centred accepts other point counts as well, by working on a
 * power-of-two grid and interpolating. Errors without a status argument go to the module error
 * state.
 */
#include "quarzel/scattering/fourier_radix2.h"

#include <cmath>
#include <new>
#include <vector>

#include "platform/ftext.h"

namespace quarzel::fourier {

namespace {

constexpr int MAX_EXPONENT = 20;

// m with 2^m = n for 1 <= m <= 20, else 0.
int exponent_of(int n) {
  for (int m = 1; m <= MAX_EXPONENT; ++m) {
    if (n == (1 << m)) return m;
  }
  return 0;
}

bool is_inverse(std::string_view mode) { return plat::trimmed(mode) == "INV"; }

// The split-radix transform of the n values held as x(1..n) + i y(1..n)
// (elements 0 unused), n = 2^m.
void split_radix(std::vector<float>& x, std::vector<float>& y, int n, int m, bool inverse) {
  auto X = [&](int i) -> float& { return x[static_cast<std::size_t>(i)]; };
  auto Y = [&](int i) -> float& { return y[static_cast<std::size_t>(i)]; };
  // The passes below compute the exponent with the minus sign. Conjugating here, then conjugating
  // again and dividing by n at the end, gives the inverse from the same code.
  if (inverse) {
    for (int i = 1; i <= n; ++i) Y(i) = -Y(i);
  }
  int n2 = 2 * n;
  for (int k = 1; k <= m - 1; ++k) {
    // Each round splits blocks of length n2 into one half-length block and two quarter-length
    // blocks. The rounds stop at n2 = 4; the remaining blocks of length 2 get their own pass
    // afterwards.
    n2 = n2 / 2;
    const int n4 = n2 / 4;
    const float e = 6.2831855f / static_cast<float>(n2);
    for (int j = 1; j <= n4; ++j) {
      const float a = static_cast<float>(j - 1) * e;
      const float ca = std::cos(a), sa = std::sin(a);
      const float a3 = 3.0f * a;
      const float c3a = std::cos(a3), s3a = std::sin(a3);
      // Blocks of length n2 are unevenly spread, since the quarter blocks skip a round. The pair
      // is, id walks through them in several evenly spaced series. For n = 16 and n2 = 4, j = 1,
      // the first series gives 1 and 9 and the second gives 13.
      int is = j, id = 2 * n2;
      do {
        for (int i0 = is; i0 <= n - 1; i0 += id) {
          const int i1 = i0 + n4, i2 = i1 + n4, i3 = i2 + n4;
          float r1 = X(i0) - X(i2);
          X(i0) = X(i0) + X(i2);
          float r2 = X(i1) - X(i3);
          X(i1) = X(i1) + X(i3);
          const float u1 = Y(i0) - Y(i2);
          Y(i0) = Y(i0) + Y(i2);
          float u2 = Y(i1) - Y(i3);
          Y(i1) = Y(i1) + Y(i3);
          // v must be taken before r1 is overwritten on the next line, and r2 likewise serves u2
          // before it changes.
          const float v = r1 - u2;
          r1 = r1 + u2;
          u2 = r2 - u1;
          r2 = r2 + u1;
          // The two quarter blocks take the odd frequencies, turned by the single and the triple
          // angle; the sums already stored in the first half carry the even ones.
          X(i2) = r1 * ca - u2 * sa;
          Y(i2) = -u2 * ca - r1 * sa;
          X(i3) = v * c3a + r2 * s3a;
          Y(i3) = r2 * c3a - v * s3a;
        }
        is = 2 * id - n2 + j;
        id = 4 * id;
      } while (is < n);
    }
  }
  // Length-2 butterflies, with the same uneven walk: for n = 16 they start at 1, 5, 9, 13 and then
  // 7.
  int is = 1, id = 4;
  do {
    for (int i0 = is; i0 <= n - 1; i0 += id) {
      const int i1 = i0 + 1;
      const float r1 = X(i0);
      X(i0) = r1 + X(i1);
      X(i1) = r1 - X(i1);
      const float s1 = Y(i0);
      Y(i0) = s1 + Y(i1);
      Y(i1) = s1 - Y(i1);
    }
    is = 2 * id - 1;
    id = 4 * id;
  } while (is < n);
  // jj is the bit-reversed partner of i, counted from 1. The inner loop adds one to it from the
  // top bit downwards, clearing set bits as it carries. For n = 8 it runs 1, 5, 3, 7, and so on,
  // and the test i < jj swaps each pair once.
  int jj = 1;
  for (int i = 1; i <= n - 1; ++i) {
    if (i < jj) {
      std::swap(X(i), X(jj));
      std::swap(Y(i), Y(jj));
    }
    int kk = n / 2;
    while (kk < jj) {
      jj = jj - kk;
      kk = kk / 2;
    }
    jj = jj + kk;
  }
  if (inverse) {
    const float fn = static_cast<float>(n);
    for (int i = 1; i <= n; ++i) {
      X(i) = X(i) / fn;
      Y(i) = -Y(i) / fn;
    }
  }
}

// The transform of in(1..n) into out(1..n) (the two may be the same view).
template <typename In>
void radix2_transform(const In& in, plat::Vector_View<Complex> out, int n, int m, bool inverse) {
  std::vector<float> x, y;
  try {
    x.assign(static_cast<std::size_t>(n) + 1, 0.0f);
    y.assign(static_cast<std::size_t>(n) + 1, 0.0f);
  } catch (const std::bad_alloc&) {
    Fourier_Allocation_Stop("the work vectors of Radix2_FFT");
  }
  // The whole input is read before any output is written, which is what allows in and out to be
  // the same view.
  for (int i = 1; i <= n; ++i) {
    x[static_cast<std::size_t>(i)] = in(i).real();
    y[static_cast<std::size_t>(i)] = in(i).imag();
  }
  split_radix(x, y, n, m, inverse);
  for (int i = 1; i <= n; ++i) out(i) = Complex(x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)]);
}

// Steps shared by the two convolutions: f and g sampled at x(1..n), f
// rotated by n/2 places, both transformed, multiplied, transformed back.
std::vector<Complex> convolve_samples(Shape_Function f, plat::Vector_View<const float> pf, Shape_Function g,
                                      plat::Vector_View<const float> pg, const std::vector<float>& xs, int n) {
  std::vector<Complex> b(static_cast<std::size_t>(n)), c(static_cast<std::size_t>(n));
  const int m = n / 2;
  for (int i = 1; i <= n; ++i) {
    const float fv = f(xs[static_cast<std::size_t>(i - 1)], pf);
    const float gv = g(xs[static_cast<std::size_t>(i - 1)], pg);
    b[static_cast<std::size_t>(i - 1)] = Complex(gv, 0.0f);
    // Puts the sample just after the middle of the grid at element 1, the place of zero shift: for
    // n = 8 sample 5 goes to element 1 and sample 4 to element 8. On a grid symmetric about 0 that
    // sample lies half a step above 0, so the result is half a step off, which the callers remove
    // by averaging neighbours. n must be even.
    const int pos = i <= m ? m + i : i - m;
    c[static_cast<std::size_t>(pos - 1)] = Complex(fv, 0.0f);
  }
  plat::Vector_View<Complex> cv(c.data(), n), bv(b.data(), n);
  Radix2_FFT(cv);
  Radix2_FFT(bv);
  // Multiplying the transforms gives a circular convolution: without padding, whatever runs past
  // one end of the grid comes back at the other. The step width is not applied, as the callers
  // normalise the area.
  for (int k = 0; k < n; ++k) c[static_cast<std::size_t>(k)] = c[static_cast<std::size_t>(k)] * b[static_cast<std::size_t>(k)];
  Radix2_FFT(cv, "INV");
  return c;
}

}  // namespace

void Radix2_FFT(plat::Vector_View<Complex> v, std::string_view mode, int* status) {
  const int n = v.extent();
  const int m = exponent_of(n);
  // A refused length leaves the vector untouched and is reported either through status or through
  // the module error state, not both.
  if (m == 0) {
    if (status) {
      *status = 1;
    } else {
      Set_Fourier_Error(" Radix2_FFT: the length is not a power of two from 2 to 1048576");
    }
    return;
  }
  if (status) *status = 0;
  radix2_transform(v, v, n, m, is_inverse(mode));
}

plat::FArray<Complex, 1> Radix2_FFT_Copy(plat::Vector_View<const Complex> v, std::string_view mode) {
  const int n = v.extent();
  plat::FArray<Complex, 1> out(n);
  const int m = exponent_of(n);
  if (m == 0) {
    // There is no status argument here, so a refused length gives back a plain copy and sets the
    // error state.
    for (int i = 1; i <= n; ++i) out(i) = v(i);
    Set_Fourier_Error(" Radix2_FFT_Copy: the length is not a power of two from 2 to 1048576");
    return out;
  }
  radix2_transform(v, plat::Vector_View<Complex>(out), n, m, is_inverse(mode));
  return out;
}

plat::FArray<float, 1> Convolve_On_Range(Shape_Function f, plat::Vector_View<const float> pf, Shape_Function g,
                                         plat::Vector_View<const float> pg, const Sampling_Range_Type& range) {
  const int n = range.np;
  plat::FArray<float, 1> r(n < 0 ? 0 : n);
  // Besides serving the transform, this ensures n is at least 2, so the division by n - 1 below is
  // defined.
  if (exponent_of(n) == 0) {
    Set_Fourier_Error(" Convolve_On_Range: the number of points is not a power of two from 2 to 1048576");
    return r;
  }
  const float h = (range.xhi - range.xlo) / static_cast<float>(n - 1);
  std::vector<float> xs(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) xs[static_cast<std::size_t>(i - 1)] = range.xlo + static_cast<float>(i - 1) * h;
  const std::vector<Complex> a = convolve_samples(f, pf, g, pg, xs, n);
  // The first point has no left neighbour and takes its value unaveraged.
  r(1) = a[0].real();
  for (int k = 2; k <= n; ++k) r(k) = (a[static_cast<std::size_t>(k - 2)].real() + a[static_cast<std::size_t>(k - 1)].real()) / 2.0f;
  float sum = 0.0f;
  for (int k = 1; k <= n; ++k) sum = sum + r(k);
  const float area = h * sum;
  // When the area cannot be used, the averaged but unnormalised values are returned along with the
  // error.
  if (area == 0.0f || !std::isfinite(area)) {
    Set_Fourier_Error(" Convolve_On_Range: the convolution has no finite area to normalise");
    return r;
  }
  for (int k = 1; k <= n; ++k) r(k) = r(k) / area;
  return r;
}

plat::FArray<float, 1> Convolve_Centred(Shape_Function f, plat::Vector_View<const float> pf, Shape_Function g,
                                        plat::Vector_View<const float> pg, float width, int n) {
  plat::FArray<float, 1> r(n < 0 ? 0 : n);
  if (n < 1) return r;
  if (pf.extent() < 1) {
    Set_Fourier_Error(" Convolve_Centred: the first function has no parameters");
    return r;
  }
  // Finds the smallest power of two that is at least n, but no less than 2 and no more than 2^20.
  // A request for 100 points is computed on 128.
  int b = 2;
  while (b < n && b < (1 << MAX_EXPONENT)) b *= 2;
  const bool exact = b == n;
  // The first parameter of f sets the scale: the grid runs from -t to t.
  const float t = pf(1) * width;
  const float hb = 2.0f * t / static_cast<float>(b - 1);
  std::vector<float> xs(static_cast<std::size_t>(b));
  for (int j = 1; j <= b; ++j) xs[static_cast<std::size_t>(j - 1)] = -t + static_cast<float>(j - 1) * hb;
  const std::vector<Complex> p = convolve_samples(f, pf, g, pg, xs, b);
  std::vector<Complex> ff(static_cast<std::size_t>(b));
  ff[0] = p[0];
  for (int k = 2; k <= b; ++k) {
    const Complex s = p[static_cast<std::size_t>(k - 2)] + p[static_cast<std::size_t>(k - 1)];
    ff[static_cast<std::size_t>(k - 1)] = Complex(s.real() / 2.0f, s.imag() / 2.0f);
  }
  float sum = 0.0f;
  for (int k = 0; k < b; ++k) sum = sum + ff[static_cast<std::size_t>(k)].real();
  const float area = hb * sum;
  if (area == 0.0f || !std::isfinite(area)) {
    // The values stay unnormalised in this case, and the result is still filled from them.
    Set_Fourier_Error(" Convolve_Centred: the convolution has no finite area to normalise");
  } else {
    for (Complex& c : ff) c = Complex(c.real() / area, c.imag() / area);
  }
  auto ref = [&](int k) { return ff[static_cast<std::size_t>(k - 1)].real(); };
  auto xat = [&](int k) { return xs[static_cast<std::size_t>(k - 1)]; };
  if (exact) {
    for (int k = 1; k <= n; ++k) r(k) = ref(k);
    return r;
  }
  // The last point is taken directly from the end of the grid, and returning for n = 1 avoids
  // dividing by n - 1 = 0.
  r(n) = ref(b);
  if (n == 1) return r;
  const float hn = 2.0f * t / static_cast<float>(n - 1);
  // Kept across the loop, because x rises along with the grid when t is positive, and one sweep
  // then serves all the points.
  int p_idx = 1;
  for (int k = 1; k <= n - 1; ++k) {
    const float x = -t + static_cast<float>(k - 1) * hn;
    // The first grid point at or beyond x (the last one when rounding puts
    // x beyond the grid).
    while (p_idx < b && xat(p_idx) < x) ++p_idx;
    if (p_idx == 1) {
      r(k) = ref(1);
    } else {
      // Linear interpolation between the two enclosing grid points. With t = 3, b = 4 and n = 3
      // the grid is -3, -1, 1, 3; k = 2 gives x = 0, p_idx stops at 3, and the result is the mean
      // of values 2 and 3.
      r(k) = ref(p_idx - 1) + (x - xat(p_idx - 1)) * (ref(p_idx) - ref(p_idx - 1)) / hb;
    }
  }
  return r;
}

}  // namespace quarzel::fourier
