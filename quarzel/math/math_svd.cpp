/*
 * Computes the singular value decomposition a = U * diag(w) * transpose(V), along with an
 * overflow-resistant hypotenuse and outer products, each in single and double precision. The
 * decomposition reduces the matrix to bidiagonal form by reflections, builds V and U from the
 * vectors stored in a, and then removes the superdiagonal by shifted QR sweeps. The phases hand
 * over through a, w and the work array e, so their order is fixed. On success a holds U, v holds V
 * itself, and the values in w are non-negative but not sorted.
 */
#include "quarzel/math/math_svd.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "quarzel/math/math_state.h"

namespace quarzel::math {

namespace {

// Divides by the larger magnitude before squaring, so squares of large arguments do not overflow.
// For 3 and 4, r = 0.75 and the result is 4 * 1.25 = 5. A larger magnitude below the smallest
// normal number returns 0, which also avoids 0 / 0.
template <typename T>
T hypotenuse(T a, T b) {
  const T p = std::fabs(a);
  const T q = std::fabs(b);
  if (p > q) {
    const T r = q / p;
    return p * std::sqrt(T(1) + r * r);
  }
  if (q < std::numeric_limits<T>::min()) return T(0);
  const T r = p / q;
  return q * std::sqrt(T(1) + r * r);
}

// Row i, column j holds x(i) * y(j): (1, 2) and (3, 4) give the rows 3, 4 and 6, 8.
template <typename T>
plat::FArray<T, 2> outer_product(Vector_View<const T> x, Vector_View<const T> y) {
  const int p = x.extent();
  const int q = y.extent();
  plat::FArray<T, 2> r(p, q);
  for (int j = 1; j <= q; ++j)
    for (int i = 1; i <= p; ++i) r(i, j) = x(i) * y(j);
  return r;
}

// Rotates columns j1 and j2 of x over rows 1..rows with (c, s).
template <typename T>
void rotate_columns(Matrix_View<T> x, int rows, int j1, int j2, T c, T s) {
  for (int r = 1; r <= rows; ++r) {
    // Saved because the next line overwrites it while the second column still needs it.
    const T old = x(r, j1);
    x(r, j1) = old * c + x(r, j2) * s;
    x(r, j2) = -old * s + x(r, j2) * c;
  }
}

// Golub-Reinsch decomposition, every step in the precision T.
template <typename T>
void svd_decompose(Matrix_View<T> a, Vector_View<T> w, Matrix_View<T> v,
                   std::string_view extent_msg, std::string_view convergence_msg) {
  constexpr T tiny = std::numeric_limits<T>::min();
  constexpr int max_passes = 500;

  Clear_Math_Error();
  const int m = a.rows();
  const int n = a.cols();
  // Only w and v are checked against the columns of a; a itself may have fewer rows than columns.
  if (v.rows() != n || v.cols() != n || w.extent() != n) {
    Set_Math_Error(extent_msg);
    return;
  }
  if (n == 0) return;

  // e(i) is the superdiagonal element that couples columns i - 1 and i; tn and tm hold the factors
  // of a reflection while it is applied.
  plat::FArray<T, 1> e(n);
  plat::FArray<T, 1> tn(n);
  plat::FArray<T, 1> tm(m);

  // Householder reduction to upper bidiagonal form.
  T g = 0;
  T scale = 0;
  int l = 0;
  for (int i = 1; i <= n; ++i) {
    l = i + 1;
    // Uses g and scale from the row step of the previous round; both start at 0, so e(1) is 0,
    // which the split test relies on.
    e(i) = scale * g;

    // Column step.
    g = 0;
    scale = 0;
    if (i <= m) {
      for (int r = i; r <= m; ++r) scale = scale + std::fabs(a(r, i));
      // Scaling by the sum of magnitudes keeps the squares below in range; a column that is
      // practically zero needs no reflection.
      if (std::fabs(scale) > tiny) {
        for (int r = i; r <= m; ++r) a(r, i) = a(r, i) / scale;
        T s = 0;
        for (int r = i; r <= m; ++r) s = s + a(r, i) * a(r, i);
        const T f = a(i, i);
        // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits. A column
        // (3, 4) has scale 7, f = 3/7 and g = -5/7, which makes w(i) = -5.
        g = f >= 0 ? -std::sqrt(s) : std::sqrt(s);
        const T h = f * g - s;
        a(i, i) = f - g;
        for (int j = l; j <= n; ++j) {
          T sum = 0;
          for (int r = i; r <= m; ++r) sum = sum + a(r, i) * a(r, j);
          tn(j) = sum / h;
        }
        for (int j = l; j <= n; ++j)
          for (int r = i; r <= m; ++r) a(r, j) = a(r, j) + a(r, i) * tn(j);
        // Restores the scale; the reflection vector stays in a for the accumulation of U.
        for (int r = i; r <= m; ++r) a(r, i) = a(r, i) * scale;
      }
    }
    w(i) = scale * g;

    // Row step.
    g = 0;
    scale = 0;
    // The last column has nothing to its right, so it gets no row step.
    if (i <= m && i != n) {
      for (int j = l; j <= n; ++j) scale = scale + std::fabs(a(i, j));
      if (std::fabs(scale) > tiny) {
        for (int j = l; j <= n; ++j) a(i, j) = a(i, j) / scale;
        T s = 0;
        for (int j = l; j <= n; ++j) s = s + a(i, j) * a(i, j);
        const T f = a(i, l);
        g = f >= 0 ? -std::sqrt(s) : std::sqrt(s);
        const T h = f * g - s;
        a(i, l) = f - g;
        for (int j = l; j <= n; ++j) e(j) = a(i, j) / h;
        for (int r = l; r <= m; ++r) {
          T sum = 0;
          for (int j = l; j <= n; ++j) sum = sum + a(r, j) * a(i, j);
          tm(r) = sum;
        }
        for (int j = l; j <= n; ++j)
          for (int r = l; r <= m; ++r) a(r, j) = a(r, j) + tm(r) * e(j);
        for (int j = l; j <= n; ++j) a(i, j) = a(i, j) * scale;
      }
    }
  }

  // Norm estimate for the negligibility tests.
  T bnorm = 0;
  for (int i = 1; i <= n; ++i) {
    const T t = std::fabs(w(i)) + std::fabs(e(i));
    if (t > bnorm) bnorm = t;
  }

  // Accumulation of the right-hand transformations.
  for (int i = n; i >= 1; --i) {
    if (i < n) {
      if (std::fabs(g) > tiny) {
        // Two divisions, because the product a(i, l) * g could underflow.
        for (int j = l; j <= n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
        for (int p = l; p <= n; ++p) {
          T sum = 0;
          for (int j = l; j <= n; ++j) sum = sum + a(i, j) * v(j, p);
          tn(p) = sum;
        }
        for (int p = l; p <= n; ++p)
          for (int j = l; j <= n; ++j) v(j, p) = v(j, p) + v(j, i) * tn(p);
      }
      for (int j = l; j <= n; ++j) {
        v(i, j) = 0;
        v(j, i) = 0;
      }
    }
    v(i, i) = 1;
    g = e(i);
    l = i;
  }

  // Accumulation of the left-hand transformations.
  for (int i = (m < n ? m : n); i >= 1; --i) {
    l = i + 1;
    g = w(i);
    for (int j = l; j <= n; ++j) a(i, j) = 0;
    if (std::fabs(g) > tiny) {
      g = T(1) / g;
      for (int j = l; j <= n; ++j) {
        T sum = 0;
        for (int r = l; r <= m; ++r) sum = sum + a(r, i) * a(r, j);
        tn(j) = (sum / a(i, i)) * g;
      }
      for (int j = l; j <= n; ++j)
        for (int r = i; r <= m; ++r) a(r, j) = a(r, j) + a(r, i) * tn(j);
      for (int r = i; r <= m; ++r) a(r, i) = a(r, i) * g;
    } else {
      // Without a reflection the column becomes a unit vector once 1 is added to its diagonal
      // below.
      for (int r = i; r <= m; ++r) a(r, i) = 0;
    }
    a(i, i) = a(i, i) + T(1);
  }

  // Diagonalisation of the bidiagonal form.
  for (int k = n; k >= 1; --k) {
    for (int its = 1; its <= max_passes; ++its) {
      // Split test; e(1) is zero, so the search ends at l = 1 at the latest
      // (also when the norm estimate is not a number).
      for (l = k; l >= 1; --l) {
        const T sum_e = std::fabs(e(l)) + bnorm;
        // An element counts as zero when adding it to the norm does not change the rounded sum.
        // The test for l == 1 must come before w(l - 1) is read.
        if (sum_e == bnorm || l == 1) break;
        const int nm = l - 1;
        const T sum_w = std::fabs(w(nm)) + bnorm;
        if (sum_w == bnorm) {
          // Cancellation of e(l).
          T c = 0;
          T s = 1;
          // A negligible w(nm) allows e(l) to be rotated away. With c = 0 and s = 1 the first
          // round takes f = e(l) and sets e(l) to 0; the rotations then push the remainder along
          // the row until it is negligible.
          for (int i = l; i <= k; ++i) {
            const T f = s * e(i);
            e(i) = c * e(i);
            const T sum_f = std::fabs(f) + bnorm;
            if (sum_f == bnorm) break;
            g = w(i);
            T h = hypotenuse(f, g);
            w(i) = h;
            h = T(1) / h;
            c = g * h;
            s = -(f * h);
            rotate_columns(a, m, nm, i, c, s);
          }
          break;
        }
      }
      T z = w(k);
      // The value has separated. A negative one is made positive, and its column of v changes sign
      // with it to keep the product unchanged.
      if (l == k) {
        if (z < 0) {
          w(k) = -z;
          for (int r = 1; r <= n; ++r) v(r, k) = -v(r, k);
        }
        break;
      }
      // Tested before the sweep, so at most 499 sweeps are made for one value. On failure a, w and
      // v stay partly diagonalised.
      if (its == max_passes) {
        Set_Math_Error(convergence_msg);
        return;
      }

      // Shift from the bottom 2 x 2 minor.
      T x = w(l);
      T y = w(k - 1);
      g = e(k - 1);
      T h = e(k);
      // For finite input neither e(k) nor w(k - 1) is negligible here, since the split search
      // would otherwise have stopped at l == k.
      T f = ((y - z) * (y + z) + (g - h) * (g + h)) / (T(2) * h * y);
      g = hypotenuse(f, T(1));
      // Gives the root the sign of f, so f + gs cannot cancel.
      const T gs = f >= 0 ? std::fabs(g) : -std::fabs(g);
      f = ((x - z) * (x + z) + h * ((y / (f + gs)) - h)) / x;

      // QR sweep.
      T c = 1;
      T s = 1;
      // Each step rotates columns j and i of v, which creates an element below the diagonal, and
      // then rotates the same columns of a to remove it. This moves the disturbance down to k.
      for (int j = l; j <= k - 1; ++j) {
        const int i = j + 1;
        g = e(i);
        y = w(i);
        h = s * g;
        g = c * g;
        z = hypotenuse(f, h);
        e(j) = z;
        c = f / z;
        s = h / z;
        f = (x * c) + (g * s);
        g = -(x * s) + (g * c);
        h = y * s;
        y = y * c;
        rotate_columns(v, n, j, i, c, s);
        z = hypotenuse(f, h);
        w(j) = z;
        // With z practically zero any rotation will do, so the previous c and s are kept.
        if (std::fabs(z) > tiny) {
          z = T(1) / z;
          c = f * z;
          s = h * z;
        }
        f = (c * g) + (s * y);
        x = -(s * g) + (c * y);
        rotate_columns(a, m, j, i, c, s);
      }
      // The first step stored a scratch value in e(l); clearing it also keeps e(1) at 0.
      e(l) = 0;
      e(k) = f;
      w(k) = x;
    }
  }
}

}  // namespace

// Overwrites a with U, so a caller that still needs the matrix must copy it first, and must test
// Error_Flag before using the results.
void SVDcmp_dp(Matrix_View<double> a, Vector_View<double> w, Matrix_View<double> v) {
  svd_decompose<double>(
      a, w, v, " => Physical dimensions of arguments in SVDcmp_dp are not compatible ",
      " => SVDcmp_dp: convergence not reached ! ");
}

void SVDcmp_sp(Matrix_View<float> a, Vector_View<float> w, Matrix_View<float> v) {
  svd_decompose<float>(
      a, w, v, " => Physical dimensions of arguments in SVDcmp_sp are not compatible ",
      " => SVDcmp_sp: convergence not reached ! ");
}

double Hypotenuse_dp(double a, double b) { return hypotenuse<double>(a, b); }
float Hypotenuse_sp(float a, float b) { return hypotenuse<float>(a, b); }

plat::FArray<double, 2> Outer_Product_dp(Vector_View<const double> x,
                                         Vector_View<const double> y) {
  return outer_product<double>(x, y);
}
plat::FArray<float, 2> Outer_Product_sp(Vector_View<const float> x, Vector_View<const float> y) {
  return outer_product<float>(x, y);
}

}  // namespace quarzel::math
