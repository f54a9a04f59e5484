/*
 * Finds eigenvalues and, on request, eigenvectors by three stages that must run in order:
 * Householder reduction to tridiagonal form, QL iteration, and a sort into descending order. The
 * diagonal and subdiagonal travel between the stages in two vectors, while one work matrix is
 * turned in place from the input into the reduction's orthogonal matrix and then into the
 * eigenvectors. The two drivers run the stages on private copies, the Hermitian one after
 * rewriting its matrix as a real one of twice the order. Failures are reported through the module
 * error state, not through return values.
 */
#include "quarzel/math/math_eigen.h"

#include <cmath>
#include <string_view>

#include "quarzel/math/math_state.h"

namespace quarzel::math {

namespace {

template <typename T>
bool square_fits(Matrix_View<T> a, int n) {
  return n <= a.rows() && n <= a.cols();
}

// The Householder reduction shared by both variants; with_vectors selects
// the accumulation of the transformations in a.
bool reduce(Matrix_View<float> a, int n, Vector_View<float> d, Vector_View<float> e,
            bool with_vectors, std::string_view name) {
  if (n <= 0) return true;
  if (!square_fits(a, n) || d.extent() < n || e.extent() < n) {
    Set_Math_Error(std::string(" ") + std::string(name) +
                   ": Error in dimension of arguments, smaller than the order n");
    return false;
  }
  const float eps = EIGEN_NEGLIGIBLE;
  // Rows are reduced from the last upwards. Step i works on the lower triangle of the leading
  // block only, so a(i, i) is final once its step is reached.
  for (int i = n; i >= 2; --i) {
    const int l = i - 1;
    float h = 0.0f;
    if (l > 1) {
      // Dividing the row by the sum of its magnitudes keeps the squares in h within range; e(i) =
      // scale * g undoes it.
      float scale = 0.0f;
      for (int k = 1; k <= l; ++k) scale = scale + std::fabs(a(i, k));
      // A negligible row needs no transformation. h stays 0, which later tells the accumulation to
      // skip this row.
      if (std::fabs(scale) <= eps) {
        e(i) = a(i, l);
      } else {
        for (int k = 1; k <= l; ++k) a(i, k) = a(i, k) / scale;
        for (int k = 1; k <= l; ++k) h = h + a(i, k) * a(i, k);
        float f = a(i, l);
        // g takes the sign opposite to f, so f - g adds magnitudes and cannot cancel. For the row
        // (3, 4): scale = 7, f = 4/7, g = -5/7, hence e(i) = -5, and h becomes 45/49, half the
        // squared length of the Householder vector (3/7, 9/7).
        float g = f >= 0.0f ? -std::sqrt(h) : std::sqrt(h);
        e(i) = scale * g;
        h = h - f * g;
        a(i, l) = f - g;
        f = 0.0f;
        for (int j = 1; j <= l; ++j) {
          // Column i above the diagonal is not read by the reduction, so it can keep the vector
          // divided by h for the accumulation.
          if (with_vectors) a(j, i) = a(i, j) / h;
          g = 0.0f;
          for (int k = 1; k <= j; ++k) g = g + a(j, k) * a(i, k);
          for (int k = j + 1; k <= l; ++k) g = g + a(k, j) * a(i, k);
          // The part of e below index i is scratch here; later steps overwrite it with the final
          // subdiagonal.
          e(j) = g / h;
          f = f + e(j) * a(i, j);
        }
        const float hh = f / (h + h);
        for (int j = 1; j <= l; ++j) {
          f = a(i, j);
          g = e(j) - hh * f;
          // e(j) must be updated before the inner loop, which reads e(1..j) as already corrected
          // values.
          e(j) = g;
          for (int k = 1; k <= j; ++k) a(j, k) = a(j, k) - f * e(k) - g * a(i, k);
        }
      }
    } else {
      e(i) = a(i, l);
    }
    d(i) = h;
  }

  if (!with_vectors) {
    e(1) = 0.0f;
    for (int i = 1; i <= n; ++i) d(i) = a(i, i);
    return true;
  }
  d(1) = 0.0f;
  e(1) = 0.0f;
  // The transformations are multiplied together in the growing leading block. d(i) still holds h
  // from the reduction and has to be tested before the diagonal element replaces it.
  for (int i = 1; i <= n; ++i) {
    const int l = i - 1;
    if (std::fabs(d(i)) > eps) {
      for (int j = 1; j <= l; ++j) {
        float g = 0.0f;
        for (int k = 1; k <= l; ++k) g = g + a(i, k) * a(k, j);
        for (int k = 1; k <= l; ++k) a(k, j) = a(k, j) - g * a(k, i);
      }
    }
    d(i) = a(i, i);
    // Row and column i have given up their stored vectors and become those of the identity, ready
    // for the next, larger block.
    a(i, i) = 1.0f;
    for (int j = 1; j <= l; ++j) {
      a(i, j) = 0.0f;
      a(j, i) = 0.0f;
    }
  }
  return true;
}

// QL iteration with implicit shifts; z, when given, collects the rotations.
void ql_implicit(Vector_View<float> d, Vector_View<float> e, int n,
                 std::optional<Matrix_View<float>> z, std::string_view name) {
  // This also erases an error left by a preceding reduction, so a caller running the stages
  // separately has to check between them.
  Clear_Math_Error();
  if (n < 1) return;
  if (d.extent() < n || e.extent() < n || (z && !square_fits(*z, n))) {
    Set_Math_Error(std::string(" ") + std::string(name) +
                   ": Error in dimension of arguments, smaller than the order n");
    return;
  }
  const float eps = EIGEN_NEGLIGIBLE;
  // Moves the subdiagonal down one place, so that e(i) couples d(i) and d(i + 1); e(n) becomes a
  // spare slot.
  for (int i = 2; i <= n; ++i) e(i - 1) = e(i);
  e(n) = 0.0f;

  for (int l = 1; l <= n; ++l) {
    int iter = 0;
    while (true) {
      int m = n;
      for (int mm = l; mm <= n - 1; ++mm) {
        // The sum of the two diagonal magnitudes is formed first and taken
        // off again as one value: taking the two magnitudes off one by one
        // leaves the rounding error of their sum, far above the threshold,
        // and the split would then never be found.
        const float dd = std::fabs(d(mm)) + std::fabs(d(mm + 1));
        // The result is zero once e(mm) is lost in the rounding of dd: with dd = 1, an e(mm) of
        // 2.0E-8 vanishes and the matrix splits there.
        const float diff = (std::fabs(e(mm)) + dd) - dd;
        if (std::fabs(diff) <= eps) {
          m = mm;
          break;
        }
      }
      if (m == l) break;
      // Only the sweeps for this l end; the later eigenvalues are still iterated, and d keeps the
      // unconverged value.
      if (iter == QL_MAX_ITERATIONS) {
        Set_Math_Error(std::string(" Too many iterations in ") + std::string(name));
        break;
      }
      ++iter;
      // The shift is the eigenvalue of the leading 2 x 2 block nearer to d(l). For d = (2, 2) and
      // e(l) = 1 it is 1, and a single sweep gives d = (1, 3). e(l) cannot be zero here, as that
      // would have given m = l.
      float g = (d(l + 1) - d(l)) / (2.0f * e(l));
      float r = std::sqrt(g * g + 1.0f);
      g = d(m) - d(l) + e(l) / (g + (g < 0.0f ? -r : r));
      float s = 1.0f;
      float c = 1.0f;
      float p = 0.0f;
      bool restart = false;
      for (int i = m - 1; i >= l; --i) {
        const float f = s * e(i);
        const float b = c * e(i);
        r = std::sqrt(g * g + f * f);
        e(i + 1) = r;
        // A vanishing r leaves the rotation undefined. The pending p is taken off, the coupling at
        // m is cleared and the search for a split starts again; the sweep still counts towards the
        // limit.
        if (std::fabs(r) <= eps) {
          d(i + 1) = d(i + 1) - p;
          e(m) = 0.0f;
          restart = true;
          break;
        }
        s = f / r;
        c = g / r;
        g = d(i + 1) - p;
        r = (d(i) - g) * s + 2.0f * c * b;
        p = s * r;
        d(i + 1) = g + p;
        g = c * r - b;
        if (z) {
          const Matrix_View<float> zz = *z;
          for (int k = 1; k <= n; ++k) {
            const float t = zz(k, i + 1);
            zz(k, i + 1) = s * zz(k, i) + c * t;
            zz(k, i) = c * zz(k, i) - s * t;
          }
        }
      }
      if (restart) continue;
      d(l) = d(l) - p;
      e(l) = g;
      // The first rotation of the sweep wrote its r into e(m), so the split has to be restored.
      e(m) = 0.0f;
    }
  }
}

// Selection sort into descending order; v (when sorting vectors) follows.
void sort_descending(Vector_View<float> d, std::optional<Matrix_View<float>> v, int n) {
  for (int i = 1; i <= n - 1; ++i) {
    int k = i;
    float p = d(i);
    for (int j = i + 1; j <= n; ++j) {
      if (d(j) >= p) {
        k = j;
        p = d(j);
      }
    }
    // Each position costs at most one exchange, which keeps the moves of whole columns to n - 1.
    if (k != i) {
      d(k) = d(i);
      d(i) = p;
      if (v) {
        const Matrix_View<float> vv = *v;
        for (int r = 1; r <= n; ++r) {
          const float t = vv(r, i);
          vv(r, i) = vv(r, k);
          vv(r, k) = t;
        }
      }
    }
  }
}

}  // namespace

void Tridiagonal_Reduce(Matrix_View<float> a, int n, Vector_View<float> d,
                        Vector_View<float> e) {
  reduce(a, n, d, e, false, "Tridiagonal_Reduce");
}

void Tridiagonal_Reduce_Vectors(Matrix_View<float> a, int n, Vector_View<float> d,
                                Vector_View<float> e) {
  reduce(a, n, d, e, true, "Tridiagonal_Reduce_Vectors");
}

void TQLI1(Vector_View<float> d, Vector_View<float> e, int n) {
  ql_implicit(d, e, n, std::nullopt, "TQLI1");
}

void TQLI2(Vector_View<float> d, Vector_View<float> e, int n, Matrix_View<float> z) {
  ql_implicit(d, e, n, z, "TQLI2");
}

void Sort_Eigen_Descending(Vector_View<float> d, Matrix_View<float> v, int n, int mode) {
  if (n <= 1) return;
  if (d.extent() < n || (mode == 1 && !square_fits(v, n))) {
    Set_Math_Error(" Sort_Eigen_Descending: Error in dimension of arguments, smaller than the order n");
    return;
  }
  sort_descending(d, mode == 1 ? std::optional<Matrix_View<float>>(v) : std::nullopt, n);
}

void Diagonalize_SYMM(Matrix_View<const float> A, int n, Vector_View<float> E,
                      std::optional<Matrix_View<float>> V, bool no_sort) {
  // Clearing E before the checks means that a rejected call leaves zeros, not old values.
  for (int i = 1; i <= E.extent(); ++i) E(i) = 0.0f;
  Clear_Math_Error();
  if (!square_fits(A, n)) {
    Set_Math_Error(" Diagonalize_SYMM: Error in dimension of input matrix: A(m,m) with m < n ");
    return;
  }
  if (n <= 0) return;
  if (E.extent() < n || (V && !square_fits(*V, n))) {
    Set_Math_Error(
        " Diagonalize_SYMM: Error in dimension of output arrays: E(m) or V(m,m) with m < n ");
    return;
  }
  // The reduction overwrites its matrix, so it works on a copy of A.
  plat::FArray<float, 2> z(n, n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) z(i, j) = A(i, j);
  plat::FArray<float, 1> d(n), e(n);
  if (V) {
    reduce(z, n, d, e, true, "Tridiagonal_Reduce_Vectors");
    ql_implicit(d, e, n, z, "TQLI2");
    if (!no_sort) sort_descending(d, z, n);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) (*V)(i, j) = z(i, j);
  } else {
    reduce(z, n, d, e, false, "Tridiagonal_Reduce");
    ql_implicit(d, e, n, std::nullopt, "TQLI1");
    if (!no_sort) sort_descending(d, std::nullopt, n);
  }
  for (int i = 1; i <= n; ++i) E(i) = d(i);
}

void Diagonalize_HERM(Matrix_View<const std::complex<float>> A, int n, Vector_View<float> E,
                      std::optional<Matrix_View<std::complex<float>>> V, bool no_sort) {
  for (int i = 1; i <= E.extent(); ++i) E(i) = 0.0f;
  Clear_Math_Error();
  if (!square_fits(A, n)) {
    Set_Math_Error(" Diagonalize_HERM: Error in dimension of input matrix: A(m,m) with m < n ");
    return;
  }
  if (n <= 0) return;
  if (E.extent() < n || (V && !square_fits(*V, n))) {
    Set_Math_Error(
        " Diagonalize_HERM: Error in dimension of output arrays: E(m) or V(m,m) with m < n ");
    return;
  }
  // A = B + iC becomes the real matrix with blocks B, -C, C, B, in which every eigenvalue occurs
  // twice. The block C lies wholly in the lower triangle that the reduction reads, so the
  // imaginary parts of both triangles of A must be filled.
  const int n2 = 2 * n;
  plat::FArray<float, 2> m(n2, n2);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      const float re = A(i, j).real();
      const float im = A(i, j).imag();
      m(i, j) = re;
      m(i, n + j) = -im;
      m(n + i, j) = im;
      m(n + i, n + j) = re;
    }
  }
  plat::FArray<float, 1> w(n2), e(n2);
  if (V) {
    reduce(m, n2, w, e, true, "Tridiagonal_Reduce_Vectors");
    ql_implicit(w, e, n2, m, "TQLI2");
    if (!no_sort) sort_descending(w, m, n2);
    for (int k = 1; k <= n; ++k)
      for (int i = 1; i <= n; ++i)
        (*V)(i, k) = std::complex<float>(m(i, 2 * k - 1), m(n + i, 2 * k - 1));
  } else {
    reduce(m, n2, w, e, false, "Tridiagonal_Reduce");
    ql_implicit(w, e, n2, std::nullopt, "TQLI1");
    if (!no_sort) sort_descending(w, std::nullopt, n2);
  }
  // Sorting puts the two copies of a value side by side, so every second one is taken: w = (1, 1,
  // -1, -1) gives E = (1, -1).
  for (int k = 1; k <= n; ++k) E(k) = w(2 * k - 1);
}

}  // namespace quarzel::math
