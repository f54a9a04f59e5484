/*
 * Sorts numbers through an index vector and texts in place, sets up and evaluates cubic splines,
 * smooths sampled curves, and swaps or traces arrays. Both SORT forms run one template over a
 * shared static stack of pending parts. Both spline set-ups check the knots and then run the same
 * tridiagonal sweep, differing only in their end rows. Cubic_Spline_At needs the second
 * derivatives that a set-up stored for the same knots. SORT clears the module error state first,
 * while the spline and smoothing routines leave an earlier error standing.
 */
#include "quarzel/math/math_sort.h"

#include <utility>
#include <vector>

namespace quarzel::math {

namespace {

// Pending parts of SORT, as pairs of bounds; cleared on every call.
std::array<int, SORT_STACK_SIZE> Sort_Stack{};

template <typename K>
void index_sort(const Vector_View<const K>& key, int n, const Vector_View<int>& index) {
  // Comes before the test of n, so even a call with n <= 0 wipes an earlier error.
  Clear_Math_Error();
  if (n <= 0) return;
  Sort_Stack.fill(0);
  for (int j = 1; j <= n; ++j) index(j) = j;
  // Keys are compared through index, so only index entries move and key stays as passed.
  auto k = [&](int pos) { return key(index(pos)); };
  auto exchange = [&](int p, int q) { std::swap(index(p), index(q)); };

  int l = 1;
  int r = n;
  int top = 0;  // number of stack entries in use
  for (;;) {
    // Eight elements, such as l = 1 and r = 8, are the smallest part that is still partitioned.
    if (r - l < 7) {
      // Straight insertion; the scan stops at the first key that is not
      // greater, so equal keys keep their order.
      for (int j = l + 1; j <= r; ++j) {
        const int e = index(j);
        const K a = key(e);
        int i = j - 1;
        // The bound can be 1 instead of l because the partitions left only keys not greater than
        // this part's to the left of l, so the scan stops there by itself.
        while (i >= 1 && key(index(i)) > a) {
          index(i + 1) = index(i);
          --i;
        }
        index(i + 1) = e;
      }
      if (top == 0) return;
      // Bounds are pushed lower first, so the upper one is on top.
      r = Sort_Stack[static_cast<std::size_t>(top - 1)];
      l = Sort_Stack[static_cast<std::size_t>(top - 2)];
      top -= 2;
      continue;
    }
    // Median of three: afterwards key at l+1 <= key at l <= key at r, and
    // the element at l partitions.
    exchange((l + r) / 2, l + 1);
    // For l = 1 and r = 8 the candidates come from positions 1, 4 and 8, the middle one having
    // just moved to position 2.
    if (k(l + 1) > k(r)) exchange(l + 1, r);
    if (k(l) > k(r)) exchange(l, r);
    if (k(l + 1) > k(l)) exchange(l, l + 1);
    const int p = index(l);
    const K a = key(p);
    int i = l + 1;
    int j = r;
    for (;;) {
      // The scans need no bounds test: the key at r is not less than a and the key at l + 1 is not
      // greater, so these two stop them. Both also stop at equal keys, which keeps the parts
      // balanced when many keys are equal but may reorder them.
      do ++i; while (k(i) < a);
      do --j; while (k(j) > a);
      if (i > j) break;
      exchange(i, j);
    }
    // Puts the partitioning element in its final place j; neither l..j-1 nor i..r contains it
    // again.
    index(l) = index(j);
    index(j) = p;
    top += 2;
    // Tested before the bounds are written, so a full stack is never overrun. Each part takes two
    // entries, so 50 entries hold 25 waiting parts.
    if (top > SORT_STACK_SIZE) {
      Set_Math_Error(" NSTACK too small in SORT");
      return;
    }
    // Push the larger part, go on with the smaller one.
    if (r - i + 1 >= j - l) {
      Sort_Stack[static_cast<std::size_t>(top - 2)] = i;
      Sort_Stack[static_cast<std::size_t>(top - 1)] = r;
      r = j - 1;
    } else {
      Sort_Stack[static_cast<std::size_t>(top - 2)] = l;
      Sort_Stack[static_cast<std::size_t>(top - 1)] = j - 1;
      l = i;
    }
  }
}

// Quicksort of texts(lo..hi) with the first text of each part as pivot.
// The smaller part is sorted by recursion and the larger one by the loop,
// so the depth stays logarithmic even on ordered input.
void text_sort(const Vector_View<std::string>& t, int lo, int hi) {
  while (hi - lo + 1 >= 2) {
    // A copy, because the swaps below move the text at lo.
    const std::string pivot = t(lo);
    int j = hi + 1;
    int i = lo - 1;
    int s;
    for (;;) {
      do --j; while (t(j) > pivot);
      do ++i; while (t(i) < pivot);
      if (i < j) {
        std::swap(t(i), t(j));
      } else {
        // In both cases s is j + 1, and neither lo..s-1 nor s..hi is empty, so the loop always
        // shrinks. For the texts b, a the pivot is b, one swap gives a, b, and the scans then
        // cross with i = 2, j = 1 and s = 2.
        s = (i == j) ? i + 1 : i;
        break;
      }
    }
    if (s - lo < hi - s + 1) {
      text_sort(t, lo, s - 1);
      lo = s;
    } else {
      text_sort(t, s, hi);
      hi = s - 1;
    }
  }
}

// Checks the knots of a spline set-up: at least two, strictly increasing.
bool knots_valid(const Vector_View<const float>& x, int n, const char* routine) {
  if (n < 2) {
    Set_Math_Error(std::string(" Fewer than two knots in ") + routine);
    return false;
  }
  for (int i = 1; i < n; ++i) {
    // Written as a negated comparison so that a NaN knot is rejected too.
    if (!(x(i + 1) > x(i))) {
      Set_Math_Error(std::string(" Knots not strictly increasing in ") + routine);
      return false;
    }
  }
  return true;
}

// The tridiagonal sweep of the spline set-up; s1, u1 start the first row,
// q, w close the last one.
void spline_sweep(const Vector_View<const float>& x, const Vector_View<const float>& y, int n,
                  float s1, float u1, float q, float w, const Vector_View<float>& s) {
  // Right-hand sides of the elimination; the matching factors are kept in s until the back
  // substitution overwrites them with the second derivatives.
  std::vector<float> u(static_cast<std::size_t>(n), 0.0f);
  auto U = [&](int i) -> float& { return u[static_cast<std::size_t>(i - 1)]; };
  s(1) = s1;
  U(1) = u1;
  // Forward elimination: each row uses the factor and right-hand side of the row before, so the
  // order must be ascending. For the knots 0, 1, 2 with values 0, 1, 0 and natural ends, g = 0.5,
  // p = 2, s(2) = -0.25, d = -2 and U(2) = -3.
  for (int i = 2; i <= n - 1; ++i) {
    const float g = (x(i) - x(i - 1)) / (x(i + 1) - x(i - 1));
    const float p = g * s(i - 1) + 2.0f;
    s(i) = (g - 1.0f) / p;
    const float d = (y(i + 1) - y(i)) / (x(i + 1) - x(i)) - (y(i) - y(i - 1)) / (x(i) - x(i - 1));
    U(i) = (6.0f * d / (x(i + 1) - x(i - 1)) - g * U(i - 1)) / p;
  }
  s(n) = (w - q * U(n - 1)) / (q * s(n - 1) + 1.0f);
  // Descending, since s(k + 1) must already be a final second derivative. In the example above
  // s(3) = 0 gives s(2) = -3.
  for (int k = n - 1; k >= 1; --k) s(k) = s(k) * s(k + 1) + U(k);
}

// Writes one smoothed copy of src to dst with weights 1, 5, 10, 10, 5, 1 over the three neighbours
// on each side; the point's own value does not count. The divisor is the sum of the weights that
// exist: 32 inside, and 31, 26 and 16 towards the ends, so a constant curve stays constant. Needs
// n >= 6, because d(3) reads y(6).
void smooth_pass(const Vector_View<float>& src, int n, std::vector<float>& dst) {
  auto y = [&](int i) { return src(i); };
  dst.assign(static_cast<std::size_t>(n), 0.0f);
  auto d = [&](int i) -> float& { return dst[static_cast<std::size_t>(i - 1)]; };
  d(1) = (10.0f * y(2) + 5.0f * y(3) + y(4)) / 16.0f;
  d(2) = (10.0f * (y(1) + y(3)) + 5.0f * y(4) + y(5)) / 26.0f;
  d(3) = (10.0f * (y(2) + y(4)) + 5.0f * (y(1) + y(5)) + y(6)) / 31.0f;
  for (int i = 4; i <= n - 3; ++i) {
    d(i) = (y(i - 3) + y(i + 3) + 5.0f * (y(i - 2) + y(i + 2)) + 10.0f * (y(i - 1) + y(i + 1))) /
           32.0f;
  }
  d(n - 2) = (10.0f * (y(n - 3) + y(n - 1)) + 5.0f * (y(n - 4) + y(n)) + y(n - 5)) / 31.0f;
  d(n - 1) = (10.0f * (y(n - 2) + y(n)) + 5.0f * y(n - 3) + y(n - 4)) / 26.0f;
  d(n) = (10.0f * y(n - 1) + 5.0f * y(n - 2) + y(n - 3)) / 16.0f;
}

// The extent of a alone drives the loop, so b must have at least as many elements.
template <typename T>
void swap_vectors(const Vector_View<T>& a, const Vector_View<T>& b) {
  for (int i = 1; i <= a.extent(); ++i) std::swap(a(i), b(i));
}

template <typename T>
void swap_matrices(const Matrix_View<T>& a, const Matrix_View<T>& b) {
  for (int j = 1; j <= a.cols(); ++j) {
    for (int i = 1; i <= a.rows(); ++i) std::swap(a(i, j), b(i, j));
  }
}

// Stops at the smaller extent, so a 2 x 3 matrix sums two elements; an empty one returns the zero
// of T.
template <typename T>
T trace(const Matrix_View<const T>& a) {
  const int m = a.rows() < a.cols() ? a.rows() : a.cols();
  T s{};
  for (int i = 1; i <= m; ++i) s += a(i, i);
  return s;
}

}  // namespace

void SORT(Vector_View<const float> key, int n, Vector_View<int> index) {
  index_sort(key, n, index);
}
void SORT(Vector_View<const int> key, int n, Vector_View<int> index) {
  index_sort(key, n, index);
}

void Sort_Text_Array(Vector_View<std::string> texts) { text_sort(texts, 1, texts.extent()); }

void Cubic_Spline_Setup(Vector_View<const float> x, Vector_View<const float> y, int n,
                        float yp1, float ypn, Vector_View<float> y2) {
  if (!knots_valid(x, n, "Cubic_Spline_Setup")) return;
  float s1 = 0.0f;
  float u1 = 0.0f;
  // A prescribed slope sets the first row; otherwise the zeros above make the second derivative at
  // this end zero. For h = 1, a rise of 2 and yp1 = 0, u1 is 6.
  if (!(yp1 > SPLINE_NATURAL_SLOPE)) {
    const float h = x(2) - x(1);
    s1 = -0.5f;
    u1 = (3.0f / h) * ((y(2) - y(1)) / h - yp1);
  }
  float q = 0.0f;
  float w = 0.0f;
  if (!(ypn > SPLINE_NATURAL_SLOPE)) {
    const float h = x(n) - x(n - 1);
    q = 0.5f;
    w = (3.0f / h) * (ypn - (y(n) - y(n - 1)) / h);
  }
  spline_sweep(x, y, n, s1, u1, q, w, y2);
}

void Cubic_Spline_Setup_Secant_Ends(Vector_View<const float> x, Vector_View<const float> y,
                                    int n, Vector_View<float> y2) {
  if (!knots_valid(x, n, "Cubic_Spline_Setup_Secant_Ends")) return;
  // With an end slope equal to the secant slope, the bracketed differences in u1 and w of
  // Cubic_Spline_Setup vanish, which leaves zeros here.
  spline_sweep(x, y, n, -0.5f, 0.0f, 0.5f, 0.0f, y2);
}

void Cubic_Spline_At(Vector_View<const float> x, Vector_View<const float> y,
                     Vector_View<const float> y2, int n, float t, float& value) {
  value = 0.0f;
  if (n < 2) {
    Set_Math_Error(" Fewer than two knots in Cubic_Spline_At");
    return;
  }
  int lo = 1;
  int hi = n;
  // Keeps lo < hi. A t below x(1) ends in the first interval and a t beyond x(n) in the last,
  // which is how extrapolation comes about.
  while (hi - lo > 1) {
    const int m = (lo + hi) / 2;
    if (t < x(m)) {
      hi = m;
    } else {
      lo = m;
    }
  }
  const float h = x(hi) - x(lo);
  if (!(h > 0.0f)) {
    Set_Math_Error(" Knots not strictly increasing in Cubic_Spline_At");
    return;
  }
  // The weights a and b add up to 1. At t = x(lo) they are 1 and 0, both cubic terms vanish, and
  // the value is exactly y(lo).
  const float a = (x(hi) - t) / h;
  const float b = (t - x(lo)) / h;
  value = a * y(lo) + b * y(hi) + ((a * a * a - a) * y2(lo) + (b * b * b - b) * y2(hi)) * (h * h) / 6.0f;
}

void Neighbour_Smoothing(Vector_View<float> y, int n, int passes) {
  // In place: every pass smooths the result of the pass before.
  Neighbour_Smoothing(y, n, passes, y);
}

void Neighbour_Smoothing(Vector_View<float> y, int n, int passes, Vector_View<float> out) {
  if (n < 6) {
    Set_Math_Error(" Fewer than six values in Neighbour_Smoothing");
    return;
  }
  // The buffer lets out be the same array as y: a pass reads only old values, and the results are
  // copied back afterwards. With passes < 1 nothing is written.
  std::vector<float> d;
  for (int pass = 1; pass <= passes; ++pass) {
    smooth_pass(y, n, d);
    for (int i = 1; i <= n; ++i) out(i) = d[static_cast<std::size_t>(i - 1)];
  }
}

void Swap_Double(double& a, double& b) { std::swap(a, b); }
void Swap_Double_Vector(Vector_View<double> a, Vector_View<double> b) { swap_vectors(a, b); }
void Swap_Double_Matrix(Matrix_View<double> a, Matrix_View<double> b) { swap_matrices(a, b); }
void Swap_Int(int& a, int& b) { std::swap(a, b); }
void Swap_Int_Vector(Vector_View<int> a, Vector_View<int> b) { swap_vectors(a, b); }
void Swap_Int_Matrix(Matrix_View<int> a, Matrix_View<int> b) { swap_matrices(a, b); }
void Swap_Real(float& a, float& b) { std::swap(a, b); }
void Swap_Real_Vector(Vector_View<float> a, Vector_View<float> b) { swap_vectors(a, b); }
void Swap_Real_Matrix(Matrix_View<float> a, Matrix_View<float> b) { swap_matrices(a, b); }

void Masked_Swap_Real(float& a, float& b, bool mask) {
  if (mask) std::swap(a, b);
}

// The loop follows the extent of a; b and mask must cover it.
void Masked_Swap_Real_Vector(Vector_View<float> a, Vector_View<float> b,
                             Vector_View<const bool> mask) {
  for (int i = 1; i <= a.extent(); ++i) {
    if (mask(i)) std::swap(a(i), b(i));
  }
}

void Masked_Swap_Real_Matrix(Matrix_View<float> a, Matrix_View<float> b,
                             Matrix_View<const bool> mask) {
  for (int j = 1; j <= a.cols(); ++j) {
    for (int i = 1; i <= a.rows(); ++i) {
      if (mask(i, j)) std::swap(a(i, j), b(i, j));
    }
  }
}

float Real_Matrix_Trace(Matrix_View<const float> a) { return trace(a); }
int Int_Matrix_Trace(Matrix_View<const int> a) { return trace(a); }
std::complex<float> Complex_Matrix_Trace(Matrix_View<const std::complex<float>> a) {
  return trace(a);
}

}  // namespace quarzel::math
