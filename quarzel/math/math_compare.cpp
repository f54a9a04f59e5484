/*
 * Compares numbers, vectors and matrices within a tolerance or exactly, and supplies small
 * integer, norm, search and triangle helpers around those tests. Typed public overloads pass their
 * views, indexed from 1, to the templates in the unnamed namespace, so int and real variants share
 * one algorithm. The approximate tests read the shared Tolerance and let a NaN difference pass.
 * Comparisons that take a count n loop to n as given, so the caller must keep it within the
 * extents. Failures show in three ways: a math error plus 0 from the divisor and multiple
 * routines, NONCONFORMING_VALUE from the metric ones, or a plain return value.
 */
#include "quarzel/math/math_compare.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/fnum.h"

namespace quarzel::math {

namespace {

// The first PRIME_TABLE_SIZE primes by a sieve of Eratosthenes, run by the
// compiler.  7919 is the 1000th prime.
constexpr std::array<int, PRIME_TABLE_SIZE> make_prime_table() {
  constexpr int limit = 7920;
  std::array<bool, limit + 1> composite{};
  std::array<int, PRIME_TABLE_SIZE> primes{};
  int count = 0;
  for (int p = 2; p <= limit && count < PRIME_TABLE_SIZE; ++p) {
    if (composite[p]) continue;
    primes[count++] = p;
    // Starting at p * p is enough, because smaller multiples of p have a smaller prime factor and
    // are already marked.
    for (int q = p * p; q <= limit; q += p) composite[q] = true;
  }
  return primes;
}

// |k| without the overflow of -2147483648.
std::int64_t magnitude(int k) { return k < 0 ? -static_cast<std::int64_t>(k) : k; }

// A tolerance test passes unless the difference is greater than t; NaN passes.
bool within(float diff, float t) { return !(diff > t); }

bool integral(float x, float t) {
  bool ok = true;
  std::int32_t k = plat::nint(x, &ok);
  // When nint clears ok, k becomes -2147483648, so a value such as 3.0E9 would differ from it by
  // about 5.1E9 and fail the test.
  if (!ok) k = std::numeric_limits<std::int32_t>::min();
  return within(std::fabs(x - static_cast<float>(k)), t);
}

// Row 1 of limits holds the lower bounds and row 2 the upper ones, both inclusive. The test is a
// negated conjunction, so a NaN value or bound fails here, unlike in the tolerance tests. With n
// below 1 the result is true.
template <typename T>
bool in_limits(int n, const Matrix_View<const T>& limits, const Vector_View<const T>& values) {
  for (int i = 1; i <= n; ++i) {
    if (!(limits(1, i) <= values(i) && values(i) <= limits(2, i))) return false;
  }
  return true;
}

// Expects table(1..n) in ascending order. Strictly between the end values it returns the last
// index whose entry is below x, so an exact hit on an inner entry gives the index before it: in 1,
// 3, 5, 7 both x = 4 and x = 5 give 2. Values at or outside the ends give 1 or n, an empty table
// gives 0, and so does a NaN x.
template <typename T>
int bisect(const Vector_View<const T>& table, int n, T x) {
  if (n < 1) return 0;
  if (x <= table(1)) return 1;
  if (x >= table(n)) return n;
  // The bounds 0 and n + 1 are sentinels that are never read, since mid stays strictly between lo
  // and hi. Entries up to lo are below x and those from hi on are not.
  long lo = 0;
  long hi = static_cast<long>(n) + 1;
  while (hi - lo > 1) {
    const long mid = (lo + hi) / 2;
    if (table(static_cast<int>(mid)) < x) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return static_cast<int>(lo);
}

// Both triangles include the diagonal. A negative n is treated as 0 and gives an empty result.
template <typename T>
plat::FArray<T, 2> triangle(const Matrix_View<const T>& a, int n, bool lower) {
  const int m = n > 0 ? n : 0;
  plat::FArray<T, 2> t(m, m);  // zero-filled
  int nb = m;
  // If a is too small for n in either direction, only its leading square block is copied and the
  // rest stays zero: a 3 x 5 matrix with n = 4 supplies a 3 x 3 block.
  if (a.rows() < m || a.cols() < m) nb = a.rows() < a.cols() ? a.rows() : a.cols();
  for (int j = 1; j <= nb; ++j) {
    for (int i = 1; i <= nb; ++i) {
      if (lower ? i >= j : i <= j) t(i, j) = a(i, j);
    }
  }
  return t;
}

// w = G v with G read as an n x n column-major block, then u . w.
template <typename U, typename V>
float metric_product(const Vector_View<const U>& u, const Vector_View<const V>& v,
                     const Matrix_View<const float>& g) {
  // Callers must have checked that g holds n * n elements and that u has n. G is applied to v, so
  // the order of the arguments matters when G is not symmetric.
  const int n = v.extent();
  std::vector<float> w(static_cast<std::size_t>(n), 0.0f);
  const float* gp = g.data();
  for (int j = 0; j < n; ++j) {
    const float vj = static_cast<float>(v(j + 1));
    for (int i = 0; i < n; ++i) {
      w[static_cast<std::size_t>(i)] += gp[static_cast<std::size_t>(i) +
                                           static_cast<std::size_t>(j) * n] * vj;
    }
  }
  float s = 0.0f;
  for (int i = 0; i < n; ++i) s += static_cast<float>(u(i + 1)) * w[static_cast<std::size_t>(i)];
  return s;
}

// Only the element count of g is checked, not its rows and columns. A metric that gives a negative
// square yields NaN from the square root.
template <typename V>
float metric_norm(const Vector_View<const V>& v, const Matrix_View<const float>& g) {
  const long n = v.extent();
  if (g.size() != n * n) return NONCONFORMING_VALUE;
  return std::sqrt(metric_product(v, v, g));
}

template <typename V>
float metric_scalar(const Vector_View<const V>& u, const Vector_View<const V>& v,
                    const Matrix_View<const float>& g) {
  const long n = v.extent();
  if (u.extent() != n || g.size() != n * n) return NONCONFORMING_VALUE;
  return metric_product(u, v, g);
}

// The strict comparison keeps the first of equal extremes, so the maximum of 3, 7, 7 is at index
// 2. NaN elements never win. The result stays 1 for an empty view, or when no element beats the
// starting value.
template <typename T, bool Max>
int extreme_index(const Vector_View<const T>& a) {
  T best;
  if constexpr (std::is_floating_point_v<T>) {
    best = Max ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
  } else {
    best = Max ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
  }
  int k = 1;
  for (int i = 1; i <= a.extent(); ++i) {
    if (Max ? a(i) > best : a(i) < best) {
      best = a(i);
      k = i;
    }
  }
  return k;
}

// True means that none of the primes tried divides every element. Zeros are divisible by each
// prime and so never rule one out: 6, 0, 9 fails on 3, while 6, 10, 15 passes. Empty and all-zero
// vectors give false, and a largest magnitude of 1 gives true at once.
bool coprime(const Vector_View<const int>& v, const int* limit) {
  if (v.extent() == 0) return false;
  std::int64_t m = 0;
  for (int i = 1; i <= v.extent(); ++i) {
    const std::int64_t a = magnitude(v(i));
    if (a > m) m = a;
  }
  if (m == 1) return true;
  if (m == 0) return false;
  // Without a limit the largest magnitude serves, as no common prime factor of the elements can
  // exceed it.
  const std::int64_t lim = limit ? *limit : m;

  int tried = PRIME_TABLE_SIZE;
  if (lim <= 2) {
    tried = 1;
  } else if (lim <= PRIME_TABLE.back()) {
    tried = 0;
    while (PRIME_TABLE[static_cast<std::size_t>(tried)] < lim) ++tried;
    ++tried;  // the first prime at or above the limit is tried too
  }
  for (int k = 0; k < tried; ++k) {
    const int p = PRIME_TABLE[static_cast<std::size_t>(k)];
    bool divides_all = true;
    for (int i = 1; i <= v.extent() && divides_all; ++i) divides_all = (v(i) % p == 0);
    if (divides_all) return false;
  }
  return true;
}

}  // namespace

// Constant initialisation means that code run while other static objects are being set up already
// sees the full table.
constinit const std::array<int, PRIME_TABLE_SIZE> PRIME_TABLE = make_prime_table();
// If the sieve limit were too low for the table size, the last entries would stay 0 and coprime
// would divide by zero. This stops the build instead.
static_assert(make_prime_table()[0] == 2 && make_prime_table()[PRIME_TABLE_SIZE - 1] == 7919);

// ---------------------------------------------------------------------------
// Tolerance tests

bool Is_Zero_Value(float x) { return within(std::fabs(x), Tolerance); }

// The modulus is formed and compared in double precision, so no single-precision rounding enters
// the test.
bool Is_Zero_Complex(std::complex<float> z) {
  const double mod = std::abs(std::complex<double>(z.real(), z.imag()));
  return !(mod > static_cast<double>(Tolerance));
}

bool Is_Integral_Value(float x) { return integral(x, Tolerance); }

bool Vector_All_Integral(Vector_View<const float> v) {
  for (int i = 1; i <= v.extent(); ++i) {
    if (!integral(v(i), Tolerance)) return false;
  }
  return true;
}

bool Matrix_All_Integral(Matrix_View<const float> a) {
  for (int j = 1; j <= a.cols(); ++j) {
    for (int i = 1; i <= a.rows(); ++i) {
      if (!integral(a(i, j), Tolerance)) return false;
    }
  }
  return true;
}

bool Real_Vectors_Close(Vector_View<const float> a, Vector_View<const float> b, int n) {
  for (int i = 1; i <= n; ++i) {
    if (!within(std::fabs(a(i) - b(i)), Tolerance)) return false;
  }
  return true;
}

bool Real_Matrices_Close(Matrix_View<const float> a, Matrix_View<const float> b, int n) {
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      if (!within(std::fabs(a(i, j) - b(i, j)), Tolerance)) return false;
    }
  }
  return true;
}

// The first non-zero elements must stand at the same index, and their ratio r must then carry b
// onto a. For a = (0, 2, 4) and b = (0, 3, 6), r is 2/3 and 4 - r * 6 is about 0. Opposite
// directions count as collinear, and so do two zero vectors, but not a zero and a non-zero one.
bool Int_Vectors_Collinear(Vector_View<const int> a, Vector_View<const int> b, int n) {
  int ka = 0;
  int kb = 0;
  for (int i = 1; i <= n && ka == 0; ++i) {
    if (a(i) != 0) ka = i;
  }
  for (int i = 1; i <= n && kb == 0; ++i) {
    if (b(i) != 0) kb = i;
  }
  if (ka != kb) return false;
  if (ka == 0) return true;  // both without a non-zero element
  const float r = static_cast<float>(a(ka)) / static_cast<float>(b(ka));
  for (int i = 1; i <= n; ++i) {
    if (!within(std::fabs(static_cast<float>(a(i)) - r * static_cast<float>(b(i))), Tolerance))
      return false;
  }
  return true;
}

// Leading elements not above the tolerance are passed over as zeros, which also keeps r from being
// formed with a tiny divisor. The residual is compared with the absolute tolerance, not scaled to
// the size of the vectors.
bool Real_Vectors_Collinear(Vector_View<const float> a, Vector_View<const float> b, int n) {
  const float t = Tolerance;
  int ka = 0;
  int kb = 0;
  for (int i = 1; i <= n && ka == 0; ++i) {
    if (std::fabs(a(i)) > t) ka = i;
  }
  for (int i = 1; i <= n && kb == 0; ++i) {
    if (std::fabs(b(i)) > t) kb = i;
  }
  if (ka != kb) return false;
  if (ka == 0) return true;
  const float r = a(ka) / b(ka);
  for (int i = 1; i <= n; ++i) {
    if (!within(std::fabs(a(i) - r * b(i)), t)) return false;
  }
  return true;
}

// The factor r may be any complex number, so a common phase does not matter: (1, i) and (i, -1)
// are collinear with r = -i. The quotient is taken in double precision, then rounded to single for
// the residuals.
bool Complex_Vectors_Collinear(Vector_View<const std::complex<float>> a,
                               Vector_View<const std::complex<float>> b, int n) {
  const double t = Tolerance;
  auto modulus = [](std::complex<float> z) {
    return std::abs(std::complex<double>(z.real(), z.imag()));
  };
  int ka = 0;
  int kb = 0;
  for (int i = 1; i <= n && ka == 0; ++i) {
    if (modulus(a(i)) > t) ka = i;
  }
  for (int i = 1; i <= n && kb == 0; ++i) {
    if (modulus(b(i)) > t) kb = i;
  }
  if (ka != kb) return false;
  if (ka == 0) return true;
  const std::complex<double> qa(a(ka).real(), a(ka).imag());
  const std::complex<double> qb(b(ka).real(), b(ka).imag());
  const std::complex<double> q = qa / qb;
  const std::complex<float> r(static_cast<float>(q.real()), static_cast<float>(q.imag()));
  for (int i = 1; i <= n; ++i) {
    if (modulus(a(i) - r * b(i)) > t) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Exact tests

bool Int_Vectors_Identical(Vector_View<const int> a, Vector_View<const int> b, int n) {
  for (int i = 1; i <= n; ++i) {
    if (a(i) != b(i)) return false;
  }
  return true;
}

bool Int_Matrices_Identical(Matrix_View<const int> a, Matrix_View<const int> b, int n) {
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      if (a(i, j) != b(i, j)) return false;
    }
  }
  return true;
}

bool Values_In_Limits(int n, Matrix_View<const int> limits, Vector_View<const int> values) {
  return in_limits(n, limits, values);
}
bool Values_In_Limits(int n, Matrix_View<const float> limits, Vector_View<const float> values) {
  return in_limits(n, limits, values);
}
bool Values_In_Limits(int n, Matrix_View<const double> limits,
                      Vector_View<const double> values) {
  return in_limits(n, limits, values);
}

// ---------------------------------------------------------------------------
// Integer arithmetic

int Int_Factorial(int n) {
  if (n <= 0) return 1;
  // 12! = 479001600 is the last factorial that fits in 32 bits. The 0 marks overflow, since no
  // factorial is 0, and no math error is set.
  if (n > 12) return 0;
  int f = 1;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}

// Once the product is infinite it stays so: the loop stops there, which
// also keeps the counter inside the 32-bit range for the largest n.
float Real_Factorial(int n) {
  float f = 1.0f;
  for (int i = 2; i <= n && !std::isinf(f); ++i) f *= static_cast<float>(i);
  return f;
}

// The last finite result is 170!; from n = 171 on it is infinity. Any n below 2 gives 1.
double Real_Factorial_Dp(int n) {
  double f = 1.0;
  for (int i = 2; i <= n && !std::isinf(f); ++i) f *= static_cast<double>(i);
  return f;
}

int Greatest_Common_Divisor(int a, int b) {
  if (a == 0 || b == 0) {
    Set_Math_Error(" Zero argument in Greatest_Common_Divisor");
    return 0;
  }
  std::int64_t u = magnitude(a);
  std::int64_t v = magnitude(b);
  if (v > u) std::swap(u, v);
  while (v != 0) {
    const std::int64_t r = u % v;
    u = v;
    v = r;
  }
  // This happens only when both arguments are -2147483648, whose divisor 2147483648 does not fit
  // in an int.
  if (u > std::numeric_limits<int>::max()) {
    Set_Math_Error(" Integer overflow in Greatest_Common_Divisor");
    return 0;
  }
  return static_cast<int>(u);
}

int Least_Common_Multiple(int a, int b) {
  const int lo = a < b ? a : b;
  const int hi = a < b ? b : a;
  // When the smaller argument is 1 or less, the larger one is returned as it is, with no error
  // set: (0, 5) gives 5.
  if (lo <= 1) return hi;
  // Both at least 2 here, so the divisor exists and is at most lo.
  std::int64_t u = hi;
  std::int64_t v = lo;
  while (v != 0) {
    const std::int64_t r = u % v;
    u = v;
    v = r;
  }
  // Dividing first keeps the product small, and 64 bits hold it for any two ints: (4, 6) gives 4 /
  // 2 * 6 = 12.
  const std::int64_t m = (static_cast<std::int64_t>(lo) / u) * hi;
  if (m > std::numeric_limits<int>::max()) {
    Set_Math_Error(" Integer overflow in Least_Common_Multiple");
    return 0;
  }
  return static_cast<int>(m);
}

bool Int_Components_Coprime(Vector_View<const int> v) { return coprime(v, nullptr); }
bool Int_Components_Coprime(Vector_View<const int> v, int limit) { return coprime(v, &limit); }

// ---------------------------------------------------------------------------
// Norms and products

float Scaled_Euclidean_Norm(int n, Vector_View<const float> x) {
  if (n <= 0) return 0.0f;
  const float rdwarf = 3.834E-20f;
  const float rgiant = 1.304E19f;
  // Dividing by n leaves room for n squares of middle-sized elements to be summed in s2 without
  // overflow.
  const float agiant = rgiant / static_cast<float>(n);
  float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
  float x1max = 0.0f, x3max = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const float a = std::fabs(x(i));
    if (a > rdwarf && a < agiant) {
      s2 += a * a;
    } else if (a > rdwarf) {
      if (a > x1max) {
        // A new largest element becomes the scale, and the old sum is rescaled to it. For 3.0E20
        // and 4.0E20, s1 goes from 1 to 1 + 0.75 * 0.75 = 1.5625, and the norm is 4.0E20 * 1.25 =
        // 5.0E20, though the plain squares would overflow.
        const float q = x1max / a;
        s1 = 1.0f + s1 * (q * q);
        x1max = a;
      } else {
        const float q = a / x1max;
        s1 += q * q;
      }
    } else {
      if (a > x3max) {
        const float q = x3max / a;
        s3 = 1.0f + s3 * (q * q);
        // Zeros must skip the division below, because x3max may still be 0 and 0 / 0 would turn
        // the sum into NaN.
        x3max = a;
      } else if (a != 0.0f) {
        const float q = a / x3max;
        s3 += q * q;
      }
    }
  }
  // Once a large element exists, the small ones are too slight to matter and s3 is dropped.
  // Dividing by x1max twice avoids forming its square.
  if (s1 != 0.0f) return x1max * std::sqrt(s1 + (s2 / x1max) / x1max);
  if (s2 == 0.0f) return x3max * std::sqrt(s3);
  // The larger of s2 and x3max is factored out, so the quotient of the two never exceeds 1.
  if (s2 >= x3max) return std::sqrt(s2 * (1.0f + (x3max / s2) * (x3max * s3)));
  return std::sqrt(x3max * ((s2 / x3max) + (x3max * s3)));
}

float Metric_Norm(Vector_View<const int> v, Matrix_View<const float> g) {
  return metric_norm(v, g);
}
float Metric_Norm(Vector_View<const float> v, Matrix_View<const float> g) {
  return metric_norm(v, g);
}
float Metric_Scalar_Product(Vector_View<const int> u, Vector_View<const int> v,
                            Matrix_View<const float> g) {
  return metric_scalar(u, v, g);
}
float Metric_Scalar_Product(Vector_View<const float> u, Vector_View<const float> v,
                            Matrix_View<const float> g) {
  return metric_scalar(u, v, g);
}

// ---------------------------------------------------------------------------
// Searches and array results

int Index_Of_Max_Int(Vector_View<const int> a) { return extreme_index<int, true>(a); }
int Index_Of_Max_Real(Vector_View<const float> a) { return extreme_index<float, true>(a); }
int Index_Of_Min_Int(Vector_View<const int> a) { return extreme_index<int, false>(a); }
int Index_Of_Min_Real(Vector_View<const float> a) { return extreme_index<float, false>(a); }

int Bisect_Real_Table(Vector_View<const float> table, int n, float x) {
  return bisect(table, n, x);
}
int Bisect_Real_Table(Vector_View<const float> table, float x) {
  return bisect(table, table.extent(), x);
}
int Bisect_Int_Table(Vector_View<const int> table, int n, int x) { return bisect(table, n, x); }
int Bisect_Int_Table(Vector_View<const int> table, int x) {
  return bisect(table, table.extent(), x);
}

float Reduce_To_Cell(float x) {
  // Single precision throughout: x + 10 is rounded first, and the whole part
  // is dropped as a real, so no value is ever converted to an integer.
  const float s = x + 10.0f;
  // The shift by 10 brings moderately negative values into the cell: -0.25 becomes 9.75 and then
  // 0.75. For x of at least -10 the result lies in [0, 1); below that the whole part is cut
  // towards zero and the result is zero or negative.
  return s - plat::aint(s);
}

plat::FArray<float, 1> Reduce_To_Cell(const plat::FArray<float, 1>& x) {
  // The result takes over the bounds of x, so y(i) belongs to x(i) even when the lower bound is
  // not 1.
  plat::FArray<float, 1> y({plat::Bounds{x.lbound(1), x.ubound(1)}});
  for (long i = x.lbound(1); i <= x.ubound(1); ++i) y(i) = Reduce_To_Cell(x(i));
  return y;
}

plat::FArray<int, 2> Lower_Triangle_Matrix(Matrix_View<const int> a, int n) {
  return triangle(a, n, true);
}
plat::FArray<float, 2> Lower_Triangle_Matrix(Matrix_View<const float> a, int n) {
  return triangle(a, n, true);
}
plat::FArray<int, 2> Upper_Triangle_Matrix(Matrix_View<const int> a, int n) {
  return triangle(a, n, false);
}
plat::FArray<float, 2> Upper_Triangle_Matrix(Matrix_View<const float> a, int n) {
  return triangle(a, n, false);
}

}  // namespace quarzel::math
