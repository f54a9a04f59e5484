#include "quarzel/math/math_linalg.h"

#include <cmath>
#include <limits>
#include <utility>

#include "quarzel/math/math_state.h"

namespace quarzel::math {

namespace {

// Sign times exp(sum of ln|pivot|) over the diagonal of the factors b
// (order n), times the exchange parity d.  The running product of the pivots
// is never formed.
float pivot_product(const plat::FArray<float, 2>& b, int n, float d) {
  float s = 1.0f;
  float lsum = 0.0f;
  for (int i = 1; i <= n; ++i) {
    if (b(i, i) < 0.0f) s = -s;
    lsum = lsum + std::log(std::fabs(b(i, i)));
  }
  return d * s * std::exp(lsum);
}

// Steps 2 to 4 of the real determinant on the work matrix b of order n.
float factored_determinant(plat::FArray<float, 2>& b, int n) {
  if (n <= 0) return 1.0f;
  float d = 1.0f;
  bool singular = false;
  LU_Factorize(b, d, singular);
  if (singular) return 0.0f;
  return pivot_product(b, n, d);
}

void copy_block(const plat::FArray<float, 2>& b, Matrix_View<float> out, int n) {
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) out(i, j) = b(i, j);
}

// Byte-wise comparison of two texts, the shorter one counting as padded
// with blanks: negative, zero or positive.
int compare_text(const std::string& x, const std::string& y) {
  const std::size_t len = x.size() > y.size() ? x.size() : y.size();
  for (std::size_t k = 0; k < len; ++k) {
    const unsigned char cx = k < x.size() ? static_cast<unsigned char>(x[k]) : ' ';
    const unsigned char cy = k < y.size() ? static_cast<unsigned char>(y[k]) : ' ';
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  return 0;
}

}  // namespace

void LU_Factorize(Matrix_View<float> a, float& d, bool& singular,
                  std::optional<Vector_View<int>> indx) {
  const int n = a.rows();
  const int ncol = a.cols();
  singular = false;
  d = 1.0f;
  if (n > ncol || (indx && indx->extent() < n)) {
    singular = true;
    Set_Math_Error(n > ncol ? " LU_Factorize: the matrix has fewer columns than rows"
                            : " LU_Factorize: the pivot-row vector is shorter than the order");
    return;
  }
  if (indx)
    for (int i = 1; i <= n; ++i) (*indx)(i) = i;
  if (n == 0) return;

  // Implicit row scaling: the largest magnitude of each row over every
  // column of a.
  plat::FArray<float, 1> scale(n);
  for (int i = 1; i <= n; ++i) {
    float big = -std::numeric_limits<float>::max();
    for (int j = 1; j <= ncol; ++j)
      if (std::fabs(a(i, j)) > big) big = std::fabs(a(i, j));
    scale(i) = big;
  }
  for (int i = 1; i <= n; ++i) {
    if (std::fabs(scale(i)) <= LU_PIVOT_FLOOR) {
      singular = true;
      return;
    }
  }
  for (int i = 1; i <= n; ++i) scale(i) = 1.0f / scale(i);

  for (int j = 1; j <= n; ++j) {
    // Pivot row: the largest scaled magnitude in column j, the first of equal
    // ones (a NaN product never wins over a number).
    int p = j;
    float best = scale(j) * std::fabs(a(j, j));
    for (int i = j + 1; i <= n; ++i) {
      const float t = scale(i) * std::fabs(a(i, j));
      if (t > best || (std::isnan(best) && !std::isnan(t))) {
        p = i;
        best = t;
      }
    }
    if (p != j) {
      for (int k = 1; k <= ncol; ++k) {
        const float t = a(p, k);
        a(p, k) = a(j, k);
        a(j, k) = t;
      }
      d = -d;
      scale(p) = scale(j);
    }
    if (indx) (*indx)(j) = p;
    if (std::fabs(a(j, j)) <= LU_PIVOT_FLOOR) {
      a(j, j) = LU_PIVOT_FLOOR;
      singular = true;
    }
    for (int i = j + 1; i <= n; ++i) a(i, j) = a(i, j) / a(j, j);
    for (int k = j + 1; k <= n; ++k)
      for (int i = j + 1; i <= n; ++i) a(i, k) = a(i, k) - a(i, j) * a(j, k);
  }
}

void Determinant_Real_N(Matrix_View<const float> a, int n, float& det) {
  if (n <= 0) {
    det = 1.0f;
    return;
  }
  if (n > a.rows() || n > a.cols()) {
    det = 0.0f;
    Set_Math_Error(" Determinant_Real_N: the order is larger than the matrix");
    return;
  }
  plat::FArray<float, 2> b(n, n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) b(i, j) = a(i, j);
  det = factored_determinant(b, n);
}

void Determinant_Complex_N(Matrix_View<const std::complex<float>> a, int n, float& det) {
  if (n <= 0) {
    det = 1.0f;
    return;
  }
  if (n > a.rows() || n > a.cols()) {
    det = 0.0f;
    Set_Math_Error(" Determinant_Complex_N: the order is larger than the matrix");
    return;
  }
  plat::FArray<float, 2> m(2 * n, 2 * n);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      const float re = a(i, j).real();
      const float im = a(i, j).imag();
      m(i, j) = re;
      m(i, n + j) = -im;
      m(n + i, j) = im;
      m(n + i, n + j) = re;
    }
  }
  det = factored_determinant(m, 2 * n);
}

void Inverse_Matrix_N(Matrix_View<const float> a, Matrix_View<float> ainv, bool& singular,
                      std::optional<Vector_View<int>> perm) {
  const int n = a.rows();
  if (a.cols() < n || ainv.rows() != n || ainv.cols() != n || (perm && perm->extent() < n)) {
    singular = true;
    Set_Math_Error(" Inverse_Matrix_N: the arguments do not fit the order of the matrix");
    return;
  }
  plat::FArray<float, 2> b(n, n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) b(i, j) = a(i, j);
  plat::FArray<int, 1> indx(n);
  float d = 1.0f;
  LU_Factorize(b, d, singular, indx);
  if (perm)
    for (int i = 1; i <= n; ++i) (*perm)(i) = indx(i);
  if (singular) {
    copy_block(b, ainv, n);
    return;
  }
  const float det = pivot_product(b, n, d);
  if (std::fabs(det) <= INVERSE_DET_FLOOR) {
    singular = true;
    copy_block(b, ainv, n);
    return;
  }

  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) ainv(i, j) = 0.0f;
  for (int k = 1; k <= n; ++k) {
    ainv(k, k) = 1.0f;
    // Forward substitution with the row exchanges, skipping the leading
    // zeros of the right-hand side.
    int ii = 0;
    for (int i = 1; i <= n; ++i) {
      const int l = indx(i);
      float s = ainv(l, k);
      ainv(l, k) = ainv(i, k);
      if (ii != 0) {
        for (int j = ii; j <= i - 1; ++j) s = s - b(i, j) * ainv(j, k);
      } else if (s != 0.0f) {
        ii = i;
      }
      ainv(i, k) = s;
    }
    for (int i = n; i >= 1; --i) {
      float s = ainv(i, k);
      for (int j = i + 1; j <= n; ++j) s = s - b(i, j) * ainv(j, k);
      ainv(i, k) = s / b(i, i);
    }
  }
}

void LU_Back_Substitute(Matrix_View<const float> a, Vector_View<const int> indx,
                        Vector_View<float> b) {
  Clear_Math_Error();
  const int n = a.rows();
  if (n == 0) return;
  bool fits = a.cols() >= n && indx.extent() >= n && b.extent() >= n;
  for (int i = 1; fits && i <= n; ++i) fits = indx(i) >= 1 && indx(i) <= n;
  if (!fits) {
    Set_Math_Error(" LU_Back_Substitute: the arguments do not fit the order of the matrix");
    return;
  }
  // Every diagonal element of U divides: a zero one is a singular matrix.
  for (int i = 1; i <= n; ++i) {
    if (a(i, i) == 0.0f) {
      Set_Math_Error(" LU_Back_Substitute: singular matrix, zero diagonal element in U");
      return;
    }
  }

  int ii = 0;
  for (int i = 1; i <= n; ++i) {
    const int l = indx(i);
    float s = b(l);
    b(l) = b(i);
    if (ii != 0) {
      for (int j = ii; j <= i - 1; ++j) s = s - a(i, j) * b(j);
    } else if (s != 0.0f) {  // a NaN counts as non-zero
      ii = i;
    }
    b(i) = s;
  }
  for (int i = n; i >= 1; --i) {
    float s = b(i);
    for (int j = i + 1; j <= n; ++j) s = s - a(i, j) * b(j);
    b(i) = s / a(i, i);
  }
}

void Gauss_Jordan_Invert(Matrix_View<float> a, int n) {
  Clear_Math_Error();
  if (n < 1) return;
  if (n > a.rows() || n > a.cols()) {
    Set_Math_Error(" Gauss_Jordan_Invert: the order is larger than the matrix");
    return;
  }
  // The elimination runs on a copy, so that a singular block is handed back
  // as it came in.
  plat::FArray<float, 2> w(n, n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) w(i, j) = a(i, j);
  plat::FArray<int, 1> prow(n), pcol(n);

  for (int k = 1; k <= n; ++k) {
    // Full pivot search, row by row; the last element of largest magnitude
    // wins a tie.
    float amax = 0.0f;
    for (int i = k; i <= n; ++i) {
      for (int j = k; j <= n; ++j) {
        if (!(std::fabs(amax) - std::fabs(w(i, j)) > 0.0f)) {
          amax = w(i, j);
          prow(k) = i;
          pcol(k) = j;
        }
      }
    }
    if (amax == 0.0f) {
      Set_Math_Error(" Gauss_Jordan_Invert: singular matrix, zero pivot");
      return;
    }
    const int ip = prow(k);
    if (ip > k) {
      for (int j = 1; j <= n; ++j) {
        const float t = w(k, j);
        w(k, j) = w(ip, j);
        w(ip, j) = -t;
      }
    }
    const int jp = pcol(k);
    if (jp > k) {
      for (int i = 1; i <= n; ++i) {
        const float t = w(i, k);
        w(i, k) = w(i, jp);
        w(i, jp) = -t;
      }
    }
    for (int i = 1; i <= n; ++i)
      if (i != k) w(i, k) = w(i, k) / (-amax);
    for (int j = 1; j <= n; ++j) {
      if (j == k) continue;
      for (int i = 1; i <= n; ++i)
        if (i != k) w(i, j) = w(i, j) + w(i, k) * w(k, j);
    }
    for (int j = 1; j <= n; ++j)
      if (j != k) w(k, j) = w(k, j) / amax;
    w(k, k) = 1.0f / amax;
  }

  // Undo the exchanges: pivot rows become column exchanges and pivot
  // columns row exchanges.
  for (int k = n; k >= 1; --k) {
    const int jr = prow(k);
    if (jr > k) {
      for (int i = 1; i <= n; ++i) {
        const float t = w(i, k);
        w(i, k) = -w(i, jr);
        w(i, jr) = t;
      }
    }
    const int ic = pcol(k);
    if (ic > k) {
      for (int j = 1; j <= n; ++j) {
        const float t = w(k, j);
        w(k, j) = -w(ic, j);
        w(ic, j) = t;
      }
    }
  }
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) a(i, j) = w(i, j);
}

void Partition_Text_Array(Vector_View<std::string> texts, int& split) {
  const int m = texts.extent();
  if (m < 1) {
    split = 1;
    Set_Math_Error(" Partition_Text_Array: no texts to partition");
    return;
  }
  const std::string x = texts(1);
  int i = 0;
  int j = m + 1;
  while (true) {
    do {
      --j;
    } while (compare_text(texts(j), x) > 0);
    do {
      ++i;
    } while (compare_text(texts(i), x) < 0);
    if (i < j) {
      std::swap(texts(i), texts(j));
    } else {
      split = (i == j) ? i + 1 : i;
      return;
    }
  }
}

void Segment_Points_2D(Vector_View<const float> p1, Vector_View<const float> pn, int n,
                       Matrix_View<float> points) {
  constexpr float eps = 1.0E-4f;
  for (int j = 1; j <= points.cols(); ++j)
    for (int i = 1; i <= points.rows(); ++i) points(i, j) = 0.0f;
  if (n <= 1) return;
  if (points.rows() < 2 || points.cols() < n || p1.extent() < 2 || pn.extent() < 2) {
    Set_Math_Error(" Segment_Points_2D: the arrays are too small for the points");
    return;
  }
  const float dx = pn(1) - p1(1);
  const float dy = pn(2) - p1(2);
  const float d = std::sqrt(dx * dx + dy * dy);
  if (d <= eps) return;

  points(1, 1) = p1(1);
  points(2, 1) = p1(2);
  if (n > 2) {
    if (std::fabs(dy) <= eps) {
      const float step = std::fabs(dx) / static_cast<float>(n - 1);
      for (int k = 2; k <= n - 1; ++k) {
        points(1, k) = pn(1) > p1(1) ? points(1, k - 1) + step : points(1, k - 1) - step;
        points(2, k) = p1(2);
      }
    } else if (std::fabs(dx) <= eps) {
      const float step = std::fabs(dy) / static_cast<float>(n - 1);
      for (int k = 2; k <= n - 1; ++k) {
        points(2, k) = pn(2) > p1(2) ? points(2, k - 1) + step : points(2, k - 1) - step;
        points(1, k) = p1(1);
      }
    } else {
      // The point at distance t*d from p1 on the line y = s*x + c, as a root
      // of A x^2 + F x + G - (t d)^2 = 0.  The quadratic is solved with p1 as
      // the origin, where c, F and G vanish and the roots are
      // +-sqrt(4 A (t d)^2) / (2 A): in the coordinates of the plane F^2 and
      // 4 A G nearly cancel, and for a short segment far from the origin the
      // rounding of that difference swamps (t d)^2 and puts the inner points
      // anywhere between the ends.
      const float s = dy / dx;
      const float qa = 1.0f + s * s;
      for (int k = 2; k <= n - 1; ++k) {
        const float t = static_cast<float>(k - 1) / static_cast<float>(n - 1);
        const float r = std::sqrt(4.0f * qa * (d * d * (t * t)));
        const float xp = r / (2.0f * qa);
        const float xm = -r / (2.0f * qa);
        const float x = (0.0f <= xp && xp <= dx) ? xp : xm;
        points(1, k) = p1(1) + x;
        points(2, k) = p1(2) + s * x;
      }
    }
  }
  points(1, n) = pn(1);
  points(2, n) = pn(2);
}

}  // namespace quarzel::math
