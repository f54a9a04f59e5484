/*
 * Computes products, determinants and inverses of 3-vectors and 3 x 3 matrices, diagonalises
 * symmetric matrices, and solves small linear systems with integer coefficients. One set of
 * templates does the algebra behind the typed public functions. The solvers hand work down from 3
 * x 3 to 2 x 3, then to 2 x 2, 1 x 3 and 1 x 2, as zero or repeated rows and zero columns are
 * removed. They, the diagonalisation and Invert_Matrix3 clear the shared error state on entry, so
 * a caller must read it before the next such call.
 */
#include "quarzel/math/math3d_vectors.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace quarzel::math3d {

namespace {

// Arithmetic of the element kinds.  Integers wrap around modulo 2^32, as the
// products of symmetry matrices never come near the limits but no input may
// make the arithmetic undefined.
inline int mul(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
inline int add(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline int sub(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
// Going through sub keeps the most negative int defined: it wraps to itself, where a plain -a
// would overflow.
inline int neg(int a) { return sub(0, a); }
// For two int arguments overload resolution prefers the plain functions above, so the shared
// templates below wrap for integers and use the ordinary operators for float, double and complex.
template <typename T> T mul(const T& a, const T& b) { return a * b; }
template <typename T> T add(const T& a, const T& b) { return a + b; }
template <typename T> T sub(const T& a, const T& b) { return a - b; }
template <typename T> T neg(const T& a) { return -a; }

// Complex components are not conjugated. (1, 0, 0) and (0, 1, 0) give (0, 0, 1), and swapping the
// arguments changes the sign.
template <typename T>
FVec<T, 3> cross(const FVec<T, 3>& u, const FVec<T, 3>& v) {
  FVec<T, 3> w;
  w(1) = sub(mul(u(2), v(3)), mul(u(3), v(2)));
  w(2) = sub(mul(u(3), v(1)), mul(u(1), v(3)));
  w(3) = sub(mul(u(1), v(2)), mul(u(2), v(1)));
  return w;
}

// Evaluates a . (b x c), the determinant of the matrix with rows a, b and c, so exchanging two
// arguments flips the sign.
template <typename T>
T triple(const FVec<T, 3>& a, const FVec<T, 3>& b, const FVec<T, 3>& c) {
  const T t1 = mul(a(1), sub(mul(b(2), c(3)), mul(b(3), c(2))));
  const T t2 = mul(a(2), sub(mul(b(3), c(1)), mul(b(1), c(3))));
  const T t3 = mul(a(3), sub(mul(b(1), c(2)), mul(b(2), c(1))));
  return add(add(t1, t2), t3);
}

// The matrix times a column u gives u x v, not v x u. For v = (0, 0, 1) it holds m(1,2) = 1 and
// m(2,1) = -1, so u = (1, 0, 0) becomes (0, -1, 0).
template <typename T>
FMat<T, 3> cross_matrix(const FVec<T, 3>& v) {
  FMat<T, 3> m;  // zero diagonal
  m(1, 2) = v(3);
  m(1, 3) = neg(v(2));
  m(2, 1) = neg(v(3));
  m(2, 3) = v(1);
  m(3, 1) = v(2);
  m(3, 2) = neg(v(1));
  return m;
}

// The first argument supplies the rows and the second the columns, so swapping them transposes the
// result; complex values are not conjugated.
template <typename T>
FMat<T, 3> tensor(const FVec<T, 3>& u, const FVec<T, 3>& w) {
  FMat<T, 3> m;
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) m(i, j) = mul(u(i), w(j));
  return m;
}

// Expansion along the first column.
template <typename T>
T det3(const FMat<T, 3>& a) {
  const T t1 = mul(a(1, 1), sub(mul(a(2, 2), a(3, 3)), mul(a(3, 2), a(2, 3))));
  const T t2 = mul(a(2, 1), sub(mul(a(3, 2), a(1, 3)), mul(a(1, 2), a(3, 3))));
  const T t3 = mul(a(3, 1), sub(mul(a(1, 2), a(2, 3)), mul(a(2, 2), a(1, 3))));
  return add(add(t1, t2), t3);
}

// The adjugate (transposed cofactors) of a.
template <typename T>
FMat<T, 3> adjugate(const FMat<T, 3>& a) {
  // Since a times its adjugate is det times the identity, dividing these elements by det gives the
  // inverse. Plain operators are used instead of mul and sub, so an int instantiation would not
  // wrap; the callers here pass float or double.
  FMat<T, 3> b;
  b(1, 1) = a(2, 2) * a(3, 3) - a(2, 3) * a(3, 2);
  b(2, 1) = -(a(2, 1) * a(3, 3) - a(2, 3) * a(3, 1));
  b(3, 1) = a(2, 1) * a(3, 2) - a(2, 2) * a(3, 1);
  b(1, 2) = -(a(1, 2) * a(3, 3) - a(1, 3) * a(3, 2));
  b(2, 2) = a(1, 1) * a(3, 3) - a(1, 3) * a(3, 1);
  b(3, 2) = -(a(1, 1) * a(3, 2) - a(1, 2) * a(3, 1));
  b(1, 3) = a(1, 2) * a(2, 3) - a(1, 3) * a(2, 2);
  b(2, 3) = -(a(1, 1) * a(2, 3) - a(1, 3) * a(2, 1));
  b(3, 3) = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
  return b;
}

// Determinant along the first row from the adjugate: C(1,j) = adj(j,1).
template <typename T>
T det_from_adjugate(const FMat<T, 3>& a, const FMat<T, 3>& adj) {
  return a(1, 1) * adj(1, 1) + a(1, 2) * adj(2, 1) + a(1, 3) * adj(3, 1);
}

// A determinant at or below the limit in size, or a NaN one, fails the comparison and leaves b at
// zero. No error is set, so the zero matrix is the only sign of failure, unlike in Invert_Matrix3.
template <typename T>
FMat<T, 3> inverse_or_zero(const FMat<T, 3>& a, T smallest_normal) {
  const FMat<T, 3> adj = adjugate(a);
  const T det = det_from_adjugate(a, adj);
  FMat<T, 3> b;
  if (std::fabs(det) > smallest_normal) {
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 3; ++i) b(i, j) = adj(i, j) / det;
  }
  return b;
}

}  // namespace

// ---------------------------------------------------------------------------

FVec<int, 3> Cross_Product_Int(const FVec<int, 3>& u, const FVec<int, 3>& v) { return cross(u, v); }
FVec<float, 3> Cross_Product_Real(const FVec<float, 3>& u, const FVec<float, 3>& v) {
  return cross(u, v);
}
FVec<double, 3> Cross_Product_Double(const FVec<double, 3>& u, const FVec<double, 3>& v) {
  return cross(u, v);
}
FVec<std::complex<float>, 3> Cross_Product_Complex(const FVec<std::complex<float>, 3>& u,
                                                   const FVec<std::complex<float>, 3>& v) {
  return cross(u, v);
}
FVec<std::complex<double>, 3> Cross_Product_Complex_Double(const FVec<std::complex<double>, 3>& u,
                                                           const FVec<std::complex<double>, 3>& v) {
  return cross(u, v);
}

int Triple_Product_Int(const FVec<int, 3>& a, const FVec<int, 3>& b, const FVec<int, 3>& c) {
  return triple(a, b, c);
}
float Triple_Product_Real(const FVec<float, 3>& a, const FVec<float, 3>& b, const FVec<float, 3>& c) {
  return triple(a, b, c);
}

FMat<int, 3> Cross_Product_Matrix_Int(const FVec<int, 3>& v) { return cross_matrix(v); }
FMat<float, 3> Cross_Product_Matrix_Real(const FVec<float, 3>& v) { return cross_matrix(v); }
FMat<double, 3> Cross_Product_Matrix_Double(const FVec<double, 3>& v) { return cross_matrix(v); }
FMat<std::complex<float>, 3> Cross_Product_Matrix_Complex(const FVec<std::complex<float>, 3>& v) {
  return cross_matrix(v);
}
FMat<std::complex<double>, 3> Cross_Product_Matrix_Complex_Double(
    const FVec<std::complex<double>, 3>& v) {
  return cross_matrix(v);
}

FMat<int, 3> Tensor_Product_Int(const FVec<int, 3>& u, const FVec<int, 3>& w) { return tensor(u, w); }
FMat<float, 3> Tensor_Product_Real(const FVec<float, 3>& u, const FVec<float, 3>& w) {
  return tensor(u, w);
}
FMat<double, 3> Tensor_Product_Double(const FVec<double, 3>& u, const FVec<double, 3>& w) {
  return tensor(u, w);
}
FMat<std::complex<float>, 3> Tensor_Product_Complex(const FVec<std::complex<float>, 3>& u,
                                                    const FVec<std::complex<float>, 3>& w) {
  return tensor(u, w);
}
FMat<std::complex<double>, 3> Tensor_Product_Complex_Double(const FVec<std::complex<double>, 3>& u,
                                                            const FVec<std::complex<double>, 3>& w) {
  return tensor(u, w);
}

// Integer arithmetic keeps this exact while the values fit an int, which lets Solve_Small_System
// recognise a singular matrix by comparing with 0 instead of using a tolerance.
int Determinant_Int3(const FMat<int, 3>& a) { return det3(a); }
float Determinant_Real3(const FMat<float, 3>& a) { return det3(a); }

FMat<float, 3> Inverse_Matrix3_Real(const FMat<float, 3>& a) {
  return inverse_or_zero(a, 1.17549435E-38f);
}
FMat<double, 3> Inverse_Matrix3_Double(const FMat<double, 3>& a) {
  return inverse_or_zero(a, 2.2250738585072014E-308);
}

FMat<float, 3> Matrix_Product_Real3(const FMat<float, 3>& a, const FMat<float, 3>& b) {
  FMat<float, 3> c{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= 3; ++k) c(i, j) += a(i, k) * b(k, j);
  return c;
}

// Gives the length of m v. With m = diag(3, 4, 1) and v = (1, 1, 0) the squares 9 + 16 give 5.
float Transformed_Length(const FMat<float, 3>& m, const FVec<float, 3>& v) {
  float s = 0.0f;
  for (int i = 1; i <= 3; ++i) {
    const float w = m(i, 1) * v(1) + m(i, 2) * v(2) + m(i, 3) * v(3);
    s += w * w;
  }
  return std::sqrt(s);
}

void Invert_Matrix3(const FMat<float, 3>& a, FMat<float, 3>& b, int& singular) {
  // The result is built in adj and copied to b last, so b may be the same object as a. On failure
  // b receives the undivided adjugate, which is not an inverse, so singular must be tested before
  // b is used.
  singular = 0;
  Clear_Math3D_Error();
  FMat<float, 3> adj = adjugate(a);
  const float det = det_from_adjugate(a, adj);
  if (std::fabs(det) < 1.0E-20f) {
    singular = 1;
    Set_Math3D_Error("Singular Matrix: inversion imposible");
    b = adj;
    return;
  }
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) adj(i, j) /= det;
  b = adj;
}

// ---------------------------------------------------------------------------
// Jacobi diagonalisation

void Diagonalize_Symmetric(const FMat<float, 3>& a, FVec<float, 3>& e, FMat<float, 3>& v) {
  // Each step removes one off-diagonal element with a reflection R: w becomes R w R and vv becomes
  // vv R. At the end column k of v is therefore the eigenvector of e(k). The eigenvalues are not
  // sorted, and the elements of a below the diagonal are never read.
  constexpr int MAX_SWEEPS = 50;
  constexpr float SMALL = 1.0E-7f;
  Clear_Math3D_Error();
  FMat<float, 3> w;  // upper triangle of a, lower triangle zero
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= j; ++i) w(i, j) = a(i, j);
  FMat<float, 3> vv;
  for (int i = 1; i <= 3; ++i) vv(i, i) = 1.0f;

  // Apart from rounding, a step keeps the sum of the squares of all elements of the full matrix
  // and moves 2 w(p,q)^2 of it onto the diagonal. The diagonal sum therefore grows until nothing
  // is left beside it, and the loop ends once a sweep adds a relative amount of at most SMALL.
  auto diag_squares = [&w]() { return w(1, 1) * w(1, 1) + w(2, 2) * w(2, 2) + w(3, 3) * w(3, 3); };
  float s_prev = diag_squares();
  static const int pairs[3][2] = {{1, 2}, {1, 3}, {2, 3}};

  for (int sweep = 1; sweep <= MAX_SWEEPS; ++sweep) {
    for (const auto& pq : pairs) {
      const int p = pq[0];
      const int q = pq[1];
      const float d = w(p, p) - w(q, q);
      float c, s;
      if (std::fabs(d) <= SMALL) {
        // For equal diagonal elements the angle is 45 degrees whatever w(p,q) is. Diagonal
        // elements 2 and 2 with w(p,q) = 1 become 3 and 1.
        c = 0.70710677f;
        s = 0.70710677f;
      } else if (std::fabs(w(p, q)) <= SMALL) {
        w(p, q) = 0.0f;
        continue;
      } else {
        // t / |d| is the tangent of twice the angle, and c and s follow from the half-angle
        // formulas. Since |d| / r is not negative, c is at least about 0.707 and can be divided
        // by. Example: diagonal elements 4 and 1 with w(p,q) = 2 give d = 3, t = 4, r = 5, c =
        // 0.894, s = 0.447, and the new diagonal elements are 5 and 0.
        const float t = 2.0f * w(p, q) * std::copysign(1.0f, d);
        const float r = std::sqrt(d * d + t * t);
        c = std::sqrt((std::fabs(d) / r + 1.0f) / 2.0f);
        s = t / (2.0f * c * r);
      }
      // The symmetric reflection R: identity except R(p,p) = c,
      // R(p,q) = R(q,p) = s, R(q,q) = -c.
      FMat<float, 3> rr;
      for (int i = 1; i <= 3; ++i) rr(i, i) = 1.0f;
      rr(p, p) = c;
      rr(p, q) = s;
      rr(q, p) = s;
      rr(q, q) = -c;
      FMat<float, 3> ws;  // w as a full symmetric matrix
      for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) ws(i, j) = i <= j ? w(i, j) : w(j, i);
      FMat<float, 3> tmp;
      for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) tmp(i, j) = rr(i, 1) * ws(1, j) + rr(i, 2) * ws(2, j) + rr(i, 3) * ws(3, j);
      FMat<float, 3> nw;
      for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= j; ++i)
          nw(i, j) = tmp(i, 1) * rr(1, j) + tmp(i, 2) * rr(2, j) + tmp(i, 3) * rr(3, j);
      // R cancels this element by construction, so storing zero only drops the rounding residue. A
      // later pair of the same sweep can make it nonzero again, which is why whole sweeps are
      // repeated.
      nw(p, q) = 0.0f;
      w = nw;
      for (int i = 1; i <= 3; ++i) {
        // Both old values are needed for both new ones, so they are saved before column p is
        // overwritten.
        const float vp = vv(i, p);
        const float vq = vv(i, q);
        vv(i, p) = c * vp + s * vq;
        vv(i, q) = s * vp - c * vq;
      }
    }
    const float s_now = diag_squares();
    if (1.0f - s_prev / s_now <= SMALL) {
      for (int k = 1; k <= 3; ++k) e(k) = w(k, k);
      v = vv;
      return;
    }
    s_prev = s_now;
  }
  // After the last sweep the values reached so far are still delivered, together with the error.
  for (int k = 1; k <= 3; ++k) e(k) = w(k, k);
  v = vv;
  Set_Math3D_Error(" Convergence not reached in diagonalization ");
}

// ---------------------------------------------------------------------------
// Small systems

namespace {

// The solvers describe a solution as X(k) = x0(k) + ts(k) X(ix(k)). A free variable has x0 = 0, ts
// = 1 and ix(k) = k; a fixed one has ts = 0 and ix = 0. These defaults are already those of a free
// variable except for ix, so a branch that frees X(k) sets just ix(k). After an inconsistent
// system the defaults remain, with ix = 0 throughout.
template <int N>
void set_defaults(FVec<float, N>& x0, FVec<float, N>& ts, FVec<int, N>& ix) {
  for (int k = 1; k <= N; ++k) {
    x0(k) = 0.0f;
    ts(k) = 1.0f;
    ix(k) = 0;
  }
}

inline float fl(int i) { return static_cast<float>(i); }

// Truncated integer quotient; the one overflowing case wraps.
inline int iquot(int a, int b) {
  if (b == -1) return neg(a);
  return a / b;
}

// Copies the solution of a two-variable problem over the variables (p, q)
// of the three-variable solution, renumbering its free variables.
void renumber_pair(int p, int q, const FVec<float, 2>& x0l, const FVec<float, 2>& tsl,
                   const FVec<int, 2>& ixl, FVec<float, 3>& x0, FVec<float, 3>& ts,
                   FVec<int, 3>& ix) {
  // The pair solver numbers its variables 1 and 2, and map turns these into p and q while 0 stays
  // 0. For p = 1 and q = 3, a pair result ix = (1, 1) becomes ix(1) = 1 and ix(3) = 1.
  const int map[3] = {0, p, q};
  const int vars[2] = {p, q};
  for (int m = 1; m <= 2; ++m) {
    const int k = vars[m - 1];
    x0(k) = x0l(m);
    ts(k) = tsl(m);
    ix(k) = (ixl(m) >= 1 && ixl(m) <= 2) ? map[ixl(m)] : 0;
  }
}

// The two of 1..3 other than i, in increasing order.
void other_two(int i, int& p, int& q) {
  p = i == 1 ? 2 : 1;
  q = i == 3 ? 2 : 3;
}

}  // namespace

void Solve_System_1x2(const FVec<int, 2>& a, float b, FVec<float, 2>& x0, FVec<float, 2>& ts,
                      FVec<int, 2>& ix) {
  set_defaults(x0, ts, ix);
  Clear_Math3D_Error();
  const int a1 = a(1);
  const int a2 = a(2);
  if (a1 == 0 && a2 == 0) {
    // Without coefficients the equation reads 0 = b, which is tested against the tolerance because
    // b is a rounded real number.
    if (std::fabs(b) < Math3D_Tolerance) {
      ix(1) = 1;
      ix(2) = 2;
    } else {
      Set_Math3D_Error("Inconsistent solution (1x2)");
    }
  } else if (a1 == 0) {
    ix(1) = 1;
    x0(2) = b / fl(a2);
    ts(2) = 0.0f;
  } else if (a2 == 0) {
    x0(1) = b / fl(a1);
    ts(1) = 0.0f;
    ix(2) = 2;
  } else {
    // X(1) is taken as the free variable and X(2) is expressed by it. 2x + 4y = 6 gives x0(2) =
    // 1.5, ts(2) = -0.5 and ix(2) = 1, that is y = 1.5 - 0.5x.
    ix(1) = 1;
    x0(2) = b / fl(a2);
    ts(2) = -fl(a1) / fl(a2);
    ix(2) = 1;
  }
}

void Solve_System_2x2(const FMat<int, 2>& a, const FVec<float, 2>& b, FVec<float, 2>& x0,
                      FVec<float, 2>& ts, FVec<int, 2>& ix) {
  set_defaults(x0, ts, ix);
  Clear_Math3D_Error();
  const int det = sub(mul(a(1, 1), a(2, 2)), mul(a(1, 2), a(2, 1)));
  if (det != 0) {
    // Cramer's rule; ix keeps 0 because nothing is free. For 2x + y = 5 and x - y = 1, det is -3,
    // x = (-5 - 1) / -3 = 2 and y = (2 - 5) / -3 = 1.
    x0(1) = (fl(a(2, 2)) * b(1) - fl(a(1, 2)) * b(2)) / fl(det);
    x0(2) = (fl(a(1, 1)) * b(2) - fl(a(2, 1)) * b(1)) / fl(det);
    ts(1) = ts(2) = 0.0f;
    return;
  }
  const bool row_zero[2] = {a(1, 1) == 0 && a(1, 2) == 0, a(2, 1) == 0 && a(2, 2) == 0};
  if (row_zero[0] && row_zero[1]) {
    if (std::fabs(b(1)) > Math3D_Tolerance || std::fabs(b(2)) > Math3D_Tolerance) {
      Set_Math3D_Error("Inconsistent solution (2x2)");
    } else {
      ix(1) = 1;
      ix(2) = 2;
    }
    return;
  }
  if (row_zero[0] || row_zero[1]) {
    const int r = row_zero[0] ? 2 : 1;
    FVec<int, 2> row;
    row(1) = a(r, 1);
    row(2) = a(r, 2);
    Solve_System_1x2(row, b(r), x0, ts, ix);
    return;
  }
  const bool col_zero[2] = {a(1, 1) == 0 && a(2, 1) == 0, a(1, 2) == 0 && a(2, 2) == 0};
  if (col_zero[0] != col_zero[1]) {
    // The variable jz of the zero column occurs in neither equation and stays free, while the
    // other variable j gets a fixed value.
    const int jz = col_zero[0] ? 1 : 2;
    const int j = 3 - jz;
    x0(j) = a(1, j) != 0 ? b(1) / fl(a(1, j)) : b(2) / fl(a(2, j));
    ts(j) = 0.0f;
    ix(jz) = jz;
    return;
  }
  FVec<int, 2> row;
  row(1) = a(1, 1);
  row(2) = a(1, 2);
  Solve_System_1x2(row, b(1), x0, ts, ix);
}

void Solve_System_1x3(const FVec<int, 3>& a, float b, FVec<float, 3>& x0, FVec<float, 3>& ts,
                      FVec<int, 3>& ix) {
  set_defaults(x0, ts, ix);
  Clear_Math3D_Error();
  int zeros = 0;
  int last_zero = 0;
  for (int k = 1; k <= 3; ++k) {
    if (a(k) == 0) {
      ++zeros;
      last_zero = k;
    }
  }
  switch (zeros) {
    case 3:
      if (std::fabs(b) < Math3D_Tolerance) {
        for (int k = 1; k <= 3; ++k) ix(k) = k;
      } else {
        Set_Math3D_Error("Inconsistent solution (1 x 3)");
      }
      break;
    case 2:
      for (int k = 1; k <= 3; ++k) {
        if (a(k) == 0) {
          ix(k) = k;
        } else {
          x0(k) = b / fl(a(k));
          ts(k) = 0.0f;
        }
      }
      break;
    case 1: {
      // X(i) does not occur in the equation and is free by itself, and the other two form a 1 x 2
      // problem. For 2y + 4z = 6 the pair is (2, 3), giving z = 1.5 - 0.5y with ix(3) = 2.
      const int i = last_zero;
      int p, q;
      other_two(i, p, q);
      FVec<int, 2> pair;
      pair(1) = a(p);
      pair(2) = a(q);
      FVec<float, 2> x0l, tsl;
      FVec<int, 2> ixl;
      Solve_System_1x2(pair, b, x0l, tsl, ixl);
      renumber_pair(p, q, x0l, tsl, ixl, x0, ts, ix);
      x0(i) = 0.0f;
      ts(i) = 1.0f;
      ix(i) = i;
      break;
    }
    default:
      // With three nonzero coefficients a variable depends on two free ones at once, which the
      // form x0 + ts X(ix) with its single reference cannot express.
      Set_Math3D_Error("Inconsistent case ax+by+cz=t (1x3)");
      break;
  }
}

void Solve_System_2x3(const FMat<int, 2, 3>& a_in, const FVec<float, 2>& b_in, FVec<float, 3>& x0,
                      FVec<float, 3>& ts, FVec<int, 3>& ix) {
  set_defaults(x0, ts, ix);
  Clear_Math3D_Error();
  // Working copies, because the rows may be exchanged below.
  FMat<int, 2, 3> a = a_in;
  FVec<float, 2> b = b_in;
  const float tol = Math3D_Tolerance;

  // Zero columns.
  int zero_cols = 0;
  bool col_zero[4] = {false, false, false, false};
  for (int j = 1; j <= 3; ++j) {
    col_zero[j] = a(1, j) == 0 && a(2, j) == 0;
    if (col_zero[j]) ++zero_cols;
  }
  if (zero_cols == 3) {
    if (std::fabs(b(1)) <= tol && std::fabs(b(2)) <= tol) {
      for (int k = 1; k <= 3; ++k) ix(k) = k;
    } else {
      Set_Math3D_Error("Inconsistent solution in (2x3)");
    }
    return;
  }
  if (zero_cols == 2) {
    for (int k = 1; k <= 3; ++k) {
      if (col_zero[k]) {
        ix(k) = k;
      } else {
        x0(k) = a(1, k) != 0 ? b(1) / fl(a(1, k)) : b(2) / fl(a(2, k));
        ts(k) = 0.0f;
      }
    }
    return;
  }
  if (zero_cols == 1) {
    // The variable of the zero column is free, and the other two columns form a 2 x 2 system whose
    // free variables are then renumbered.
    int i = 1;
    while (!col_zero[i]) ++i;
    int p, q;
    other_two(i, p, q);
    FMat<int, 2> sub2;
    sub2(1, 1) = a(1, p);
    sub2(1, 2) = a(1, q);
    sub2(2, 1) = a(2, p);
    sub2(2, 2) = a(2, q);
    FVec<float, 2> x0l, tsl;
    FVec<int, 2> ixl;
    Solve_System_2x2(sub2, b, x0l, tsl, ixl);
    renumber_pair(p, q, x0l, tsl, ixl, x0, ts, ix);
    x0(i) = 0.0f;
    ts(i) = 1.0f;
    ix(i) = i;
    return;
  }

  // No zero column.  A zero row leaves one equation.
  auto row_of = [&a](int r) {
    FVec<int, 3> row;
    for (int j = 1; j <= 3; ++j) row(j) = a(r, j);
    return row;
  };
  auto zeros_in_row = [&a](int r) {
    int z = 0;
    for (int j = 1; j <= 3; ++j)
      if (a(r, j) == 0) ++z;
    return z;
  };
  for (int r = 1; r <= 2; ++r) {
    if (zeros_in_row(r) == 3) {
      // As no column is zero, the other row has three nonzero coefficients here, so
      // Solve_System_1x3 ends in its error branch.
      const int other = 3 - r;
      Solve_System_1x3(row_of(other), b(other), x0, ts, ix);
      return;
    }
  }

  // The row with more zeros first.
  if (zeros_in_row(2) > zeros_in_row(1)) {
    for (int j = 1; j <= 3; ++j) std::swap(a(1, j), a(2, j));
    // The right-hand side has to move with its row.
    std::swap(b(1), b(2));
  }
  // From here z1 >= z2, and a zero in one row always faces a nonzero coefficient in the other,
  // because no column is zero.
  const int z1 = zeros_in_row(1);
  const int z2 = zeros_in_row(2);

  if (z1 == 0) {
    // Two full rows: one equation in three unknowns is not handled.
    Solve_System_1x3(row_of(1), b(1), x0, ts, ix);
    return;
  }

  if (z1 == 2) {
    // Row 1 fixes X(i) alone, and its value is carried into row 2. Rows (0 2 0 | 4) and (1 3 1 |
    // 5) give y = 2, leaving x + z = 5 - 6 = -1, so x is free and z = -1 - x.
    int i = 1;
    while (a(1, i) == 0) ++i;
    const float xi = b(1) / fl(a(1, i));
    int p, q;
    other_two(i, p, q);
    FVec<int, 2> pair;
    pair(1) = a(2, p);
    pair(2) = a(2, q);
    FVec<float, 2> x0l, tsl;
    FVec<int, 2> ixl;
    Solve_System_1x2(pair, b(2) - fl(a(2, i)) * xi, x0l, tsl, ixl);
    renumber_pair(p, q, x0l, tsl, ixl, x0, ts, ix);
    x0(i) = xi;
    ts(i) = 0.0f;
    ix(i) = 0;
    return;
  }

  if (z2 == 0) {
    // z1 = 1: the first row lacks variable i and holds j < k; the second row
    // is full.  Eliminating k with the first row leaves
    //   ci X(i) + cj X(j) = R.
    int i = 1;
    while (a(1, i) != 0) ++i;
    int j, k;
    other_two(i, j, k);
    const float a1j = fl(a(1, j));
    const float a1k = fl(a(1, k));
    const float r = b(2) - fl(a(2, k)) * b(1) / a1k;
    // Row 2 has no zeros in this branch, so ci is nonzero and can be divided by.
    const float ci = fl(a(2, i));
    const float cj = fl(a(2, j)) - a1j * fl(a(2, k)) / a1k;
    // The integer products decide exactly whether cj is zero, where the rounded real cj might keep
    // a tiny remainder and then be used as a divisor. Products of two ints always fit 64 bits.
    const bool cj_vanishes = static_cast<std::int64_t>(a(2, j)) * a(1, k) ==
                             static_cast<std::int64_t>(a(1, j)) * a(2, k);
    if (i == 1) {
      // x = X(i) is free unless the reduced equation fixes it.
      if (!cj_vanishes) {
        // Rows (0 1 1 | 3) and (1 2 1 | 4) give r = 1, ci = 1 and cj = 1, hence y = 1 - x, and
        // from row 1 z = 2 + x.
        ix(1) = 1;
        x0(j) = r / cj;
        ts(j) = -ci / cj;
        ix(j) = 1;
        x0(k) = (b(1) - a1j * x0(j)) / a1k;
        ts(k) = -a1j * ts(j) / a1k;
        ix(k) = 1;
      } else {
        // ci X(i) = R fixes x; X(j) is the free variable.
        x0(i) = r / ci;
        ts(i) = 0.0f;
        ix(i) = 0;
        ix(j) = j;
        x0(k) = b(1) / a1k;
        ts(k) = -a1j / a1k;
        ix(k) = j;
      }
    } else {
      // j = 1: x = X(j) is free.  When the reduced equation has lost its x
      // term, ci X(i) = R fixes X(i).
      ix(j) = j;
      x0(i) = r / ci;
      if (cj_vanishes) {
        ts(i) = 0.0f;
        ix(i) = 0;
      } else {
        ts(i) = -cj / ci;
        ix(i) = 1;
      }
      x0(k) = b(1) / a1k;
      ts(k) = -a1j / a1k;
      ix(k) = 1;
    }
    return;
  }

  // z1 = z2 = 1: row 1 lacks i1 and holds i2 and k, row 2 lacks i2 and holds
  // i1 and k.  Dividing each row by its coefficient of k and subtracting
  // gives  c2 X(i2) + c1 X(i1) = R  with c2 = a(1,i2)/a(1,k) and
  // c1 = -a(2,i1)/a(2,k).  Exact integer quotients are used as integers,
  // others as real quotients, so the solution satisfies both rows.
  int i1 = 1;
  while (a(1, i1) != 0) ++i1;
  int i2 = 1;
  while (a(2, i2) != 0) ++i2;
  // The rows cannot both lack the same variable, as its column would be zero. So i1, i2 and k are
  // 1, 2 and 3 in some order and add up to 6.
  const int k = 6 - i1 - i2;
  auto quotient = [](int num, int den) {
    // The remainder is taken in 64 bits because the most negative int with divisor -1 overflows in
    // 32; iquot covers the same case for the division.
    if (static_cast<std::int64_t>(num) % den == 0) return fl(iquot(num, den));
    return fl(num) / fl(den);
  };
  const float c2 = quotient(a(1, i2), a(1, k));
  const float c1 = -quotient(a(2, i1), a(2, k));
  const float r = b(1) / fl(a(1, k)) - b(2) / fl(a(2, k));
  if (k == 1) {
    // x stands in both rows, so each row by itself gives its other variable and the reduced
    // equation is not needed.
    ix(1) = 1;
    x0(i2) = b(1) / fl(a(1, i2));
    ts(i2) = -fl(a(1, k)) / fl(a(1, i2));
    ix(i2) = 1;
    x0(i1) = b(2) / fl(a(2, i1));
    ts(i1) = -fl(a(2, k)) / fl(a(2, i1));
    ix(i1) = 1;
  } else if (i1 == 1) {
    // x = X(i1) shares row 2 with k; X(i2) follows from the reduced equation.
    ix(1) = 1;
    // Rows (0 2 1 | 5) and (1 0 1 | 3) have i1 = 1, i2 = 2 and k = 3. Row 2 gives z = 3 - x, and
    // c2 = 2, c1 = -1, r = 2 give y = 1 + 0.5x.
    x0(k) = b(2) / fl(a(2, k));
    ts(k) = -fl(a(2, i1)) / fl(a(2, k));
    ix(k) = 1;
    x0(i2) = r / c2;
    ts(i2) = -c1 / c2;
    ix(i2) = 1;
  } else {
    // x = X(i2) shares row 1 with k; X(i1) follows from the reduced equation.
    ix(1) = 1;
    x0(k) = b(1) / fl(a(1, k));
    ts(k) = -fl(a(1, i2)) / fl(a(1, k));
    ix(k) = 1;
    x0(i1) = r / c1;
    ts(i1) = -c2 / c1;
    ix(i1) = 1;
  }
}

void Solve_Small_System(const FMat<int, 3>& a_in, const FVec<float, 3>& b_in, FVec<float, 3>& x0,
                        FVec<float, 3>& ts, FVec<int, 3>& ix) {
  set_defaults(x0, ts, ix);
  Clear_Math3D_Error();
  const int det = Determinant_Int3(a_in);
  if (det != 0) {
    for (int i = 1; i <= 3; ++i) {
      // Cramer's rule again: column i is replaced by the right-hand side, and the determinant of
      // the result is divided by det. No variable is free, so ix stays 0.
      FMat<float, 3> ai;
      for (int c = 1; c <= 3; ++c)
        for (int r = 1; r <= 3; ++r) ai(r, c) = c == i ? b_in(r) : fl(a_in(r, c));
      x0(i) = Determinant_Real3(ai) / fl(det);
      ts(i) = 0.0f;
    }
    return;
  }

  // Singular from here on. Copies are needed because merging overwrites rows, and the lambdas
  // below refer to these copies, so they see the merged state.
  FMat<int, 3> a = a_in;
  FVec<float, 3> b = b_in;
  auto row_is_zero = [&a](int r) { return a(r, 1) == 0 && a(r, 2) == 0 && a(r, 3) == 0; };
  auto row_of = [&a](int r) {
    FVec<int, 3> row;
    for (int j = 1; j <= 3; ++j) row(j) = a(r, j);
    return row;
  };
  auto two_rows = [&a, &b](int r1, int r2, FMat<int, 2, 3>& m, FVec<float, 2>& rhs) {
    for (int j = 1; j <= 3; ++j) {
      m(1, j) = a(r1, j);
      m(2, j) = a(r2, j);
    }
    rhs(1) = b(r1);
    rhs(2) = b(r2);
  };

  int zero_rows = 0;
  for (int r = 1; r <= 3; ++r)
    if (row_is_zero(r)) ++zero_rows;
  if (zero_rows == 3) {
    const float tol = Math3D_Tolerance;
    if (std::fabs(b(1)) < tol && std::fabs(b(2)) < tol && std::fabs(b(3)) < tol) {
      for (int k = 1; k <= 3; ++k) ix(k) = k;
    } else {
      Set_Math3D_Error("Inconsistent system (3 x 3)");
    }
    return;
  }
  if (zero_rows == 2) {
    int r = 1;
    while (row_is_zero(r)) ++r;
    Solve_System_1x3(row_of(r), b(r), x0, ts, ix);
    return;
  }
  if (zero_rows == 1) {
    int rows[2];
    int n = 0;
    for (int r = 1; r <= 3; ++r)
      if (!row_is_zero(r)) rows[n++] = r;
    FMat<int, 2, 3> m;
    FVec<float, 2> rhs;
    two_rows(rows[0], rows[1], m, rhs);
    Solve_System_2x3(m, rhs, x0, ts, ix);
    return;
  }

  // Merge rows that are integer multiples of one another.
  auto is_multiple = [&a](int r, int s, std::int64_t q) {
    for (int j = 1; j <= 3; ++j)
      if (static_cast<std::int64_t>(a(r, j)) != q * a(s, j)) return false;
    return true;
  };
  static const int pairs[3][2] = {{1, 2}, {1, 3}, {2, 3}};
  // The pairs build on one another's results. Rows (4 8 4), (2 4 2), (1 2 1) turn row 1 into (2 4
  // 2), then into (1 2 1), and finally row 2 into (1 2 1), so all three end up equal.
  for (const auto& rs : pairs) {
    const int r = rs[0];
    const int s = rs[1];
    for (int j = 1; j <= 3; ++j) {
      const std::int64_t arj = a(r, j);
      const std::int64_t asj = a(s, j);
      // The quotient is truncated, so is_multiple has to confirm it in all three columns: 5 / 2
      // gives 2, but 2 * 2 is not 5. The row with the smaller coefficients replaces its multiple,
      // together with its right-hand side.
      if (std::llabs(asj) < std::llabs(arj) && asj != 0 && arj / asj != 0 &&
          is_multiple(r, s, arj / asj)) {
        for (int c = 1; c <= 3; ++c) a(r, c) = a(s, c);
        b(r) = b(s);
        break;
      }
      // Equal rows arrive here with quotient 1 and opposite rows with -1; row r is kept in both
      // cases.
      if (arj != 0 && asj / arj != 0 && is_multiple(s, r, asj / arj)) {
        for (int c = 1; c <= 3; ++c) a(s, c) = a(r, c);
        b(s) = b(r);
        break;
      }
    }
  }

  auto rows_equal = [&a](int r, int s) {
    return a(r, 1) == a(s, 1) && a(r, 2) == a(s, 2) && a(r, 3) == a(s, 3);
  };
  // Merged rows are exact copies, so comparing coefficients is enough to find them. If all three
  // agree, a single equation is left.
  if (rows_equal(1, 2) && rows_equal(2, 3)) {
    Solve_System_1x3(row_of(1), b(1), x0, ts, ix);
    return;
  }
  FMat<int, 2, 3> m;
  FVec<float, 2> rhs;
  if (rows_equal(1, 2)) {
    // Rows 1 and 2 are the same equation here, so the second one has to come from row 3.
    two_rows(2, 3, m, rhs);
  } else {
    two_rows(1, 2, m, rhs);
  }
  Solve_System_2x3(m, rhs, x0, ts, ix);
}

}  // namespace quarzel::math3d
