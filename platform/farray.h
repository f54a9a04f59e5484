// Arrays with Fortran-style bounds.
//
// FArray<T, Rank> (Rank 1 to 3) stores its elements column-major, with a
// lower bound of its own in each dimension (1 by default, 0 where a table
// keeps a slot 0).  Indices are checked when DALVERIN_BOUNDS_CHECK is set (the
// test and sanitizer builds); an index out of bounds then aborts with a
// message naming the index and the bounds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace plat {

struct Bounds {
  long lo = 1;
  long hi = 0;
  long extent() const { return hi >= lo ? hi - lo + 1 : 0; }
};

[[noreturn]] inline void farray_bounds_fault(int dim, long index, long lo, long hi) {
  std::fprintf(stderr, "array index %ld out of bounds %ld:%ld in dimension %d\n", index, lo,
               hi, dim);
  std::abort();
}

template <typename T, int Rank = 1>
class FArray {
  static_assert(Rank >= 1 && Rank <= 3, "FArray supports ranks 1 to 3");

 public:
  FArray() = default;

  // FArray<T,1> a(n) gives a(1:n); FArray<T,2> a(n, m) gives a(1:n, 1:m).
  template <typename... E>
    requires(sizeof...(E) == Rank && (std::is_integral_v<E> && ...))
  explicit FArray(E... extents) {
    std::array<Bounds, Rank> b{};
    long ext[] = {static_cast<long>(extents)...};
    for (int d = 0; d < Rank; ++d) b[d] = Bounds{1, ext[d]};
    reshape(b);
  }

  // Explicit bounds per dimension: FArray<T,1> a({0, n}) gives a(0:n).
  explicit FArray(std::array<Bounds, Rank> b, const T& init = T{}) { reshape(b, init); }

  // Reallocates with new bounds; every element becomes init.
  void reshape(std::array<Bounds, Rank> b, const T& init = T{}) {
    b_ = b;
    std::size_t n = 1;
    for (int d = 0; d < Rank; ++d) {
      stride_[d] = static_cast<long>(n);
      n *= static_cast<std::size_t>(b_[d].extent());
    }
    v_.assign(n, init);
  }
  template <typename... E>
    requires(sizeof...(E) == Rank && (std::is_integral_v<E> && ...))
  void resize(E... extents) {
    std::array<Bounds, Rank> b{};
    long ext[] = {static_cast<long>(extents)...};
    for (int d = 0; d < Rank; ++d) b[d] = Bounds{1, ext[d]};
    reshape(b);
  }
  void clear() {
    v_.clear();
    b_ = {};
  }

  bool allocated() const { return !v_.empty(); }
  long lbound(int dim = 1) const { return b_[dim - 1].lo; }
  long ubound(int dim = 1) const { return b_[dim - 1].hi; }
  long extent(int dim = 1) const { return b_[dim - 1].extent(); }
  std::size_t size() const { return v_.size(); }

  T* data() { return v_.data(); }
  const T* data() const { return v_.data(); }
  std::vector<T>& storage() { return v_; }
  const std::vector<T>& storage() const { return v_; }
  auto begin() { return v_.begin(); }
  auto end() { return v_.end(); }
  auto begin() const { return v_.begin(); }
  auto end() const { return v_.end(); }

  void fill(const T& x) { v_.assign(v_.size(), x); }

  template <typename... I>
    requires(sizeof...(I) == Rank)
  T& operator()(I... idx) {
    return v_[offset(static_cast<long>(idx)...)];
  }
  template <typename... I>
    requires(sizeof...(I) == Rank)
  const T& operator()(I... idx) const {
    return v_[offset(static_cast<long>(idx)...)];
  }

 private:
  template <typename... I>
  std::size_t offset(I... idx) const {
    const long ix[] = {idx...};
    long off = 0;
    for (int d = 0; d < Rank; ++d) {
#ifdef DALVERIN_BOUNDS_CHECK
      if (ix[d] < b_[d].lo || ix[d] > b_[d].hi) farray_bounds_fault(d + 1, ix[d], b_[d].lo, b_[d].hi);
#endif
      off += (ix[d] - b_[d].lo) * stride_[d];
    }
    return static_cast<std::size_t>(off);
  }

  std::array<Bounds, Rank> b_{};
  std::array<long, Rank> stride_{};
  std::vector<T> v_;
};

// Small arrays of fixed size, 1-based, on the stack: vectors of N elements
// and N x M matrices stored column-major (a(i,j) with i the row).
template <typename T, int N>
struct FVec {
  std::array<T, N> v{};
  T& operator()(int i) {
#ifdef DALVERIN_BOUNDS_CHECK
    if (i < 1 || i > N) farray_bounds_fault(1, i, 1, N);
#endif
    return v[static_cast<std::size_t>(i - 1)];
  }
  const T& operator()(int i) const {
#ifdef DALVERIN_BOUNDS_CHECK
    if (i < 1 || i > N) farray_bounds_fault(1, i, 1, N);
#endif
    return v[static_cast<std::size_t>(i - 1)];
  }
  static constexpr int extent() { return N; }
  T* data() { return v.data(); }
  const T* data() const { return v.data(); }
  bool operator==(const FVec&) const = default;
};

template <typename T, int N, int M = N>
struct FMat {
  std::array<T, static_cast<std::size_t>(N) * M> v{};
  T& operator()(int i, int j) {
#ifdef DALVERIN_BOUNDS_CHECK
    if (i < 1 || i > N) farray_bounds_fault(1, i, 1, N);
    if (j < 1 || j > M) farray_bounds_fault(2, j, 1, M);
#endif
    return v[static_cast<std::size_t>((i - 1) + (j - 1) * N)];
  }
  const T& operator()(int i, int j) const {
#ifdef DALVERIN_BOUNDS_CHECK
    if (i < 1 || i > N) farray_bounds_fault(1, i, 1, N);
    if (j < 1 || j > M) farray_bounds_fault(2, j, 1, M);
#endif
    return v[static_cast<std::size_t>((i - 1) + (j - 1) * N)];
  }
  // Builds a matrix from its rows as written on paper.
  static FMat from_rows(std::initializer_list<std::initializer_list<T>> rows) {
    FMat m;
    int i = 1;
    for (const auto& r : rows) {
      int j = 1;
      for (const T& x : r) m(i, j++) = x;
      ++i;
    }
    return m;
  }
  static constexpr int rows() { return N; }
  static constexpr int cols() { return M; }
  T* data() { return v.data(); }
  const T* data() const { return v.data(); }
  bool operator==(const FMat&) const = default;
};

}  // namespace plat
