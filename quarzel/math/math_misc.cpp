/*
 * Holds four separate helpers: a median found by narrowing a range around the middle, removal of a
 * common factor by trial division with tabulated primes, spline slopes from central differences,
 * and a stable index sort by counting keys. The median reorders its input, while the others write
 * to an output array. The spline and sort routines report bad input through Set_Math_Error.
 */
#include "quarzel/math/math_misc.h"

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "quarzel/math/math_sort.h"

namespace quarzel::math {

namespace {

float larger(float a, float b) { return a > b ? a : b; }
float smaller(float a, float b) { return a < b ? a : b; }

// Each prime is retried until some component resists, which also removes its powers. For example
// (12, -18, 30) becomes (6, -9, 15), then (2, -3, 5), with f = 6.
void divide_out(const Vector_View<const int>& v, const Vector_View<int>& cop, int* f) {
  const int m = cop.extent();
  if (f) *f = 1;
  if (m == 0) return;
  for (int i = 1; i <= m; ++i) cop(i) = v(i);
  std::int64_t mx = 0;
  for (int i = 1; i <= m; ++i) {
    const std::int64_t a = cop(i) < 0 ? -static_cast<std::int64_t>(cop(i)) : cop(i);
    if (a > mx) mx = a;
  }
  // This must precede the division loop: an all-zero vector is divisible by each prime without
  // end.
  if (mx <= 1) return;
  int t = 0;  // number of primes to try: up to the first one above mx
  while (t < PRIME_TABLE_SIZE && PRIME_TABLE[static_cast<std::size_t>(t)] <= mx) ++t;
  if (t == PRIME_TABLE_SIZE) return;
  ++t;
  int g = 1;
  for (int k = 0; k < t; ++k) {
    const int p = PRIME_TABLE[static_cast<std::size_t>(k)];
    for (;;) {
      bool all = true;
      for (int i = 1; i <= m && all; ++i) all = (cop(i) % p == 0);
      if (!all) break;
      for (int i = 1; i <= m; ++i) cop(i) /= p;
      g *= p;
    }
  }
  if (f) *f = g;
}

}  // namespace

void Median_Of_Values(Vector_View<float> x, int n, float& xmed) {
  if (n < 1) {
    xmed = 0.0f;
    return;
  }
  if (n == 1) {
    xmed = x(1);
    return;
  }
  if (n == 2) {
    xmed = (x(1) + x(2)) * 0.5f;
    return;
  }
  // Sorted positions wanted: h + 1 for odd n (3 for n = 5), h and h + 1 for even n (3 and 4 for n
  // = 6).
  const int h = n / 2;
  const bool odd = (n % 2) != 0;
  const int k = h + 1;  // target position for odd n
  int lo = 1;
  int hi = n;
  for (;;) {
    // Median-of-three pivot.
    const float xl = x(lo);
    const float xm = x(lo + (hi - lo) / 2);
    const float xh = x(hi);
    float pivot;
    if (xm > larger(xl, xh)) {
      pivot = larger(xl, xh);
    } else {
      pivot = larger(xm, smaller(xl, xh));
    }
    // Partition: afterwards x(lo..j) <= pivot <= x(i..hi).
    int i = lo;
    int j = hi;
    for (;;) {
      while (x(i) < pivot) ++i;
      while (pivot < x(j)) --j;
      if (i >= j) break;
      std::swap(x(i), x(j));
      ++i;
      --j;
      if (i > j) break;
    }
    if (odd) {
      // Keeps the side that holds position k; if both scans stop on k itself, the pivot is the
      // median.
      if (j < k) lo = i;
      if (i > k) {
        hi = j;
      } else if (i == j && j == k) {
        xmed = pivot;
        return;
      }
      if (lo < hi - 1) continue;
      if (x(lo) > x(hi)) std::swap(x(lo), x(hi));
      xmed = x(k);
      return;
    }
    // The split falls between the two middle positions, so they hold the largest value of the left
    // part and the smallest of the right.
    if (j == h && i == h + 1) {
      float left = x(1);
      for (int q = lo; q <= h; ++q) left = larger(left, x(q));
      float right = x(n);
      for (int q = h + 1; q <= hi; ++q) right = smaller(right, x(q));
      xmed = (left + right) * 0.5f;
      return;
    }
    if (j < h) lo = i;
    if (i > h + 1) hi = j;
    // The scans met on one element that is already in its sorted place; if it is a middle one, it
    // stays as the end of the range while the other is sought.
    if (i == j) {
      if (i == h) lo = h;
      if (j == h + 1) hi = h + 1;
    }
    if (lo < hi - 1) continue;
    xmed = (x(h) + x(h + 1)) * 0.5f;
    return;
  }
}

void Divide_Out_Common_Factor(Vector_View<const int> v, Vector_View<int> cop) {
  divide_out(v, cop, nullptr);
}
void Divide_Out_Common_Factor(Vector_View<const int> v, Vector_View<int> cop, int& f) {
  divide_out(v, cop, &f);
}

void Cubic_Spline_Slopes(Vector_View<const float> x, Vector_View<const float> y, int n,
                         Vector_View<const float> y2, Vector_View<float> dy) {
  bool ok = n >= 2;
  for (int i = 1; ok && i < n; ++i) ok = x(i + 1) > x(i);
  if (!ok) {
    for (int i = 1; i <= n; ++i) dy(i) = 0.0f;
    Set_Math_Error(n < 2 ? " Fewer than two knots in Cubic_Spline_Slopes"
                         : " Knots not strictly increasing in Cubic_Spline_Slopes");
    return;
  }
  for (int i = 1; i <= n; ++i) {
    // The last knot borrows the interval before it: knots 0, 2, 3 give h = 2, 1, 1. The first
    // slope then samples at 1 and -1, the latter outside the knots.
    const float h = i < n ? x(i + 1) - x(i) : x(n) - x(n - 1);
    float above = 0.0f;
    float below = 0.0f;
    Cubic_Spline_At(x, y, y2, n, x(i) + h / 2.0f, above);
    Cubic_Spline_At(x, y, y2, n, x(i) - h / 2.0f, below);
    dy(i) = (above - below) / h;
  }
}

void Counting_Sort_Index(Vector_View<const int> key, int n, Vector_View<const int> idx_in,
                         Vector_View<int> idx_out) {
  if (n <= 0) return;
  const int nk = key.extent();
  // All indices are checked before any write, so an error leaves idx_out untouched; passing also
  // proves that key is not empty.
  for (int j = 1; j <= n; ++j) {
    if (idx_in(j) < 1 || idx_in(j) > nk) {
      Set_Math_Error(" Index out of range in Counting_Sort_Index");
      return;
    }
  }
  int kmin = key(1);
  int kmax = key(1);
  for (int i = 2; i <= nk; ++i) {
    if (key(i) < kmin) kmin = key(i);
    if (key(i) > kmax) kmax = key(i);
  }
  const std::int64_t range = static_cast<std::int64_t>(kmax) - kmin + 1;
  if (range > COUNTING_SORT_MAX_RANGE) {
    Set_Math_Error(" Key range too large in Counting_Sort_Index");
    return;
  }
  std::vector<int> cnt;
  try {
    cnt.assign(static_cast<std::size_t>(range), 0);
  } catch (const std::bad_alloc&) {
    Set_Math_Error(" Key range too large in Counting_Sort_Index");
    return;
  }
  auto slot = [&](int k) -> int& {
    return cnt[static_cast<std::size_t>(static_cast<std::int64_t>(k) - kmin)];
  };
  for (int j = 1; j <= n; ++j) ++slot(key(idx_in(j)));
  // Running sums: slot(k) becomes the number of entries with a smaller key.
  int below = 0;
  for (std::size_t s = 0; s < cnt.size(); ++s) {
    const int c = cnt[s];
    cnt[s] = below;
    below += c;
  }
  // The forward pass keeps equal keys in order. With keys (5, 3, 5) and idx_in (1, 2, 3), counts
  // 1, 0, 2 become starts 0, 1, 1 and idx_out is (2, 1, 3). idx_in is still being read, so idx_out
  // must not overlap it.
  for (int j = 1; j <= n; ++j) {
    int& c = slot(key(idx_in(j)));
    ++c;
    idx_out(c) = idx_in(j);
  }
}

}  // namespace quarzel::math
