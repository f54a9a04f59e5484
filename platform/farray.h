// Arrays with Fortran-style bounds.
//
// FArray<T, Rank> (Rank 1 to 7) stores its elements column-major, with a
// lower bound of its own in each dimension (1 by default, 0 where a table
// keeps a slot 0).  Indices are checked when DALVERIN_BOUNDS_CHECK is set (the
// test and sanitizer builds); an index out of bounds then aborts with a
// message naming the index and the bounds.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <initializer_list>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace plat {

// Element access is forced inline: the unoptimised test builds would
// otherwise pay several calls for every subscript.
#define DALVERIN_ACCESS [[gnu::always_inline]] inline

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

// Element cell of a logical array: std::vector<bool> packs bits and cannot
// hand out references, so logical arrays keep one bool per cell.
struct FBoolCell {
  bool b = false;
  FBoolCell() = default;
  FBoolCell(bool x) : b(x) {}
  bool operator==(const FBoolCell&) const = default;
};

// Element cell of an integer array whose start value is D rather than 0: it
// holds the value less D, so that storage that comes zeroed, or is filled
// with zero, reads D in every element without a page of it being written.
// It reads and is assigned as a T.
template <typename T, T D>
struct FOffsetCell {
  static_assert(std::is_integral_v<T>, "FOffsetCell holds integers");
  T held = 0;
  FOffsetCell() = default;
  FOffsetCell(T x) : held(static_cast<T>(x - D)) {}
  operator T() const { return static_cast<T>(held + D); }
  FOffsetCell& operator=(T x) {
    held = static_cast<T>(x - D);
    return *this;
  }
};

// Element cell of a text array of N characters whose start value is N
// blanks: each byte holds its character's difference from a blank, so that
// storage that comes zeroed, or is filled with zero, reads blank without a
// page of it being written.  It reads as a string (str()); assigning a text
// cuts or blank-pads it to N.
template <std::size_t N>
struct FBlankText {
  std::array<char, N> held{};

  static constexpr FBlankText blank() { return {}; }
  static constexpr std::size_t size() { return N; }
  std::string str() const {
    std::string s(N, ' ');
    for (std::size_t i = 0; i < N; ++i) s[i] = static_cast<char>(held[i] ^ ' ');
    return s;
  }
  FBlankText& operator=(std::string_view text) {
    for (std::size_t i = 0; i < N; ++i) held[i] = i < text.size() ? static_cast<char>(text[i] ^ ' ') : '\0';
    return *this;
  }
  friend bool operator==(const FBlankText&, const FBlankText&) = default;
  friend bool operator==(const FBlankText& a, std::string_view b) { return a.str() == b; }
};

// Element types whose default value is all zero bytes (numbers, logical
// cells, offset and blank-text cells, complex numbers).
template <typename T>
struct zero_bytes_default : std::bool_constant<std::is_arithmetic_v<T>> {};
template <>
struct zero_bytes_default<FBoolCell> : std::true_type {};
template <typename T, T D>
struct zero_bytes_default<FOffsetCell<T, D>> : std::true_type {};
template <std::size_t N>
struct zero_bytes_default<FBlankText<N>> : std::true_type {};
template <typename T>
struct zero_bytes_default<std::complex<T>> : std::bool_constant<std::is_arithmetic_v<T>> {};

namespace detail {
// Blocks of array storage.  A block comes zeroed.  Large blocks that an
// array gives back are kept, emptied, for the next array of the same size
// (the job tables are released and created again for every job read): their
// pages go back to the system, so that they cost nothing until they are
// written again, and reading the block meanwhile is an error of the address
// checker's build.  Storage of no element takes no block.
void* take_zeroed_block(std::size_t bytes);
void give_back_block(void* p, std::size_t bytes);
// Sets bytes [p, p + n) to zero.  The whole pages of a large range go back
// to the system instead of being written: the cost is that of the pages the
// range had in use.
void zero_bytes(void* p, std::size_t n);
}  // namespace detail

// The storage of an array: n elements in one block from the block store.
// Elements whose default is zero bytes are neither written when created nor
// visited when released; other elements are constructed and destroyed one by
// one.  Storage of texts keeps the text of its last fill and the range of
// elements handed out for writing since (one element by its subscript, all of
// them by a pointer or an iterator): the same fill again writes that range
// only (the reset of a table of texts costs what the last job touched, one
// comparison when it touched nothing).
template <typename T>
class FStorage {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = T*;
  using const_iterator = const T*;

  FStorage() = default;
  explicit FStorage(std::size_t n) {
    take(n);
    if constexpr (!zero_bytes_default<T>::value) construct_each([](T* p) { ::new (static_cast<void*>(p)) T(); });
  }
  FStorage(std::size_t n, const T& x) {
    take(n);
    if (!is_zero(x)) construct_each([&x](T* p) { ::new (static_cast<void*>(p)) T(x); });
    filled(x);
  }
  FStorage(const FStorage& o) {
    take(o.n_);
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (n_ != 0) std::memcpy(static_cast<void*>(p_), o.p_, n_ * sizeof(T));
    } else {
      std::size_t i = 0;
      construct_each([&](T* p) { ::new (static_cast<void*>(p)) T(o.p_[i++]); });
    }
    if constexpr (tracks_fill) {
      fill_text_ = o.fill_text_;
      fill_known_ = o.fill_known_;
      written_ = o.written_;
    }
  }
  // The moved-from storage is left empty, with no fill known.
  FStorage(FStorage&& o) noexcept { swap(o); }
  FStorage& operator=(const FStorage& o) {
    if (this != &o) {
      FStorage t(o);
      swap(t);
    }
    return *this;
  }
  FStorage& operator=(FStorage&& o) noexcept {
    if (this != &o) {
      FStorage t(std::move(o));
      swap(t);
    }
    return *this;
  }
  ~FStorage() { release(); }

  void swap(FStorage& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    if constexpr (tracks_fill) {
      fill_text_.swap(o.fill_text_);
      std::swap(fill_known_, o.fill_known_);
      std::swap(written_, o.written_);
    }
  }

  // n elements equal to x; the block is kept when the size stays.
  void assign(std::size_t n, const T& x) {
    if (n != n_) {
      FStorage t(n, x);
      swap(t);
      return;
    }
    if constexpr (zero_bytes_default<T>::value) {
      if (is_zero(x)) {
        if (n_ != 0) detail::zero_bytes(p_, n_ * sizeof(T));
        return;
      }
    }
    if constexpr (tracks_fill) {
      if (fill_known_ && fill_text_ == x) {
        // Only the elements handed out since the last fill can differ.
        for (std::size_t i = written_.lo; i < written_.hi; ++i) p_[i] = fill_text_;
        written_ = Written_Range{};
        return;
      }
    }
    const T v = x;  // x may be one of the elements
    if constexpr (std::is_trivially_copyable_v<T>) {
      // The first element, then the elements set so far copied after them.
      if (n_ == 0) return;
      p_[0] = v;
      for (std::size_t done = 1; done < n_; done *= 2)
        std::memcpy(static_cast<void*>(p_ + done), p_, (done < n_ - done ? done : n_ - done) * sizeof(T));
    } else {
      for (std::size_t i = 0; i < n_; ++i) p_[i] = v;
    }
    filled(v);
  }
  // Every element zero (elements whose default is zero bytes only).
  void zero() {
    static_assert(zero_bytes_default<T>::value, "zero needs elements that are zero bytes");
    if (n_ != 0) detail::zero_bytes(p_, n_ * sizeof(T));
  }
  void clear() { release(); }
  void shrink_to_fit() {}

  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  T* data() {
    touched();
    return p_;
  }
  const T* data() const { return p_; }
  T& operator[](std::size_t i) {
    touched(i);
    return p_[i];
  }
  const T& operator[](std::size_t i) const { return p_[i]; }
  T* begin() {
    touched();
    return p_;
  }
  T* end() {
    touched();
    return p_ + n_;
  }
  const T* begin() const { return p_; }
  const T* end() const { return p_ + n_; }

  // True when x is the element of all zero bytes (0, +0.0, false).
  static bool is_zero(const T& x) {
    if constexpr (zero_bytes_default<T>::value && std::is_trivially_copyable_v<T>) {
      unsigned char bytes[sizeof(T)];
      std::memcpy(bytes, &x, sizeof(T));
      for (unsigned char c : bytes)
        if (c != 0) return false;
      return true;
    } else {
      return false;
    }
  }

 private:
  static constexpr bool tracks_fill = std::is_same_v<T, std::string>;
  struct No_Fill_Text {};
  struct No_Written_Range {};
  // The elements [lo, hi) may have been written since the last fill.
  struct Written_Range {
    std::size_t lo = std::numeric_limits<std::size_t>::max();
    std::size_t hi = 0;
  };
  // Every element may be written.
  void touched() {
    if constexpr (tracks_fill) {
      written_.lo = 0;
      written_.hi = n_;
    }
  }
  // Element i may be written.
  void touched(std::size_t i) {
    if constexpr (tracks_fill) {
      if (i < written_.lo) written_.lo = i;
      if (i >= written_.hi) written_.hi = i + 1;
    }
  }
  void filled(const T& x) {
    if constexpr (tracks_fill) {
      fill_text_ = x;
      fill_known_ = true;
      written_ = Written_Range{};
    }
  }

  void take(std::size_t n) {
    if (n == 0) return;
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    p_ = static_cast<T*>(detail::take_zeroed_block(n * sizeof(T)));
    n_ = n;
  }
  // Constructs every element; when one throws, the ones made are destroyed
  // and the block goes back.
  template <typename F>
  void construct_each(F&& make) {
    std::size_t i = 0;
    try {
      for (; i < n_; ++i) make(p_ + i);
    } catch (...) {
      for (std::size_t k = 0; k < i; ++k) p_[k].~T();
      detail::give_back_block(p_, n_ * sizeof(T));
      p_ = nullptr;
      n_ = 0;
      throw;
    }
  }
  void release() {
    if (p_ == nullptr) return;
    if constexpr (!std::is_trivially_destructible_v<T>)
      for (std::size_t i = 0; i < n_; ++i) p_[i].~T();
    detail::give_back_block(p_, n_ * sizeof(T));
    p_ = nullptr;
    n_ = 0;
  }

  T* p_ = nullptr;
  std::size_t n_ = 0;
  // Texts: when fill_known_ is set, every element outside the written range
  // holds fill_text_.
  [[no_unique_address]] std::conditional_t<tracks_fill, std::string, No_Fill_Text> fill_text_{};
  [[no_unique_address]] std::conditional_t<tracks_fill, Written_Range, No_Written_Range> written_{};
  bool fill_known_ = false;
};

template <typename T>
bool operator==(const FStorage<T>& a, const FStorage<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}
// Storage compares with a plain vector of the same elements.
template <typename T>
bool operator==(const FStorage<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

template <typename T, int Rank = 1>
class FArray {
  static_assert(Rank >= 1 && Rank <= 7, "FArray supports ranks 1 to 7");
  using Cell = std::conditional_t<std::is_same_v<T, bool>, FBoolCell, T>;
  DALVERIN_ACCESS static T& ref(Cell& c) {
    if constexpr (std::is_same_v<T, bool>) return c.b; else return c;
  }
  DALVERIN_ACCESS static const T& ref(const Cell& c) {
    if constexpr (std::is_same_v<T, bool>) return c.b; else return c;
  }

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

  // Reallocates with new bounds; every element becomes init.  The array is
  // allocated afterwards even when it holds no element (a zero extent).
  // Zero elements are not written: the array gets zeroed storage.
  void reshape(std::array<Bounds, Rank> b, const T& init = T{}) {
    for (int d = 0; d < Rank; ++d) b_[d] = b[d];
    alloc_ = true;
    std::size_t n = 1;
    for (int d = 0; d < Rank; ++d) {
      stride_[d] = static_cast<long>(n);
      n *= static_cast<std::size_t>(b_[d].extent());
    }
    v_ = Store();  // the old block goes before the new one is taken
    v_ = Store(n, init);
  }
  template <typename... E>
    requires(sizeof...(E) == Rank && (std::is_integral_v<E> && ...))
  void resize(E... extents) {
    std::array<Bounds, Rank> b{};
    long ext[] = {static_cast<long>(extents)...};
    for (int d = 0; d < Rank; ++d) b[d] = Bounds{1, ext[d]};
    reshape(b);
  }
  // Releases the elements; the array is then unallocated.
  void clear() {
    v_.clear();
    v_.shrink_to_fit();
    for (int d = 0; d < Rank; ++d) b_[d] = Bounds{};
    alloc_ = false;
  }

  // Allocation status: set by the sizing constructors, reshape and resize,
  // cleared by clear(); an array of zero extent can be allocated.
  bool allocated() const { return alloc_; }
  long lbound(int dim = 1) const { return b_[dim - 1].lo; }
  long ubound(int dim = 1) const { return b_[dim - 1].hi; }
  long extent(int dim = 1) const { return b_[dim - 1].extent(); }
  std::size_t size() const { return v_.size(); }

  T* data() { return v_.empty() ? nullptr : &ref(*v_.data()); }
  const T* data() const { return v_.empty() ? nullptr : &ref(*v_.data()); }
  FStorage<Cell>& storage() { return v_; }
  const FStorage<Cell>& storage() const { return v_; }
  auto begin() { return v_.begin(); }
  auto end() { return v_.end(); }
  auto begin() const { return v_.begin(); }
  auto end() const { return v_.end(); }

  // Sets every element to x.  A fill with zero (0, +0.0, false) of a large
  // array hands its pages back rather than writing every element: it costs
  // what the array had in use.
  void fill(const T& x) { v_.assign(v_.size(), x); }
  // Sets every element to zero, as fill with zero (only for elements whose
  // default is zero bytes).
  void zero_fill() {
    static_assert(zero_bytes_default<Cell>::value, "zero_fill needs elements that are zero bytes");
    v_.zero();
  }

  template <typename... I>
    requires(sizeof...(I) == Rank)
  DALVERIN_ACCESS T& operator()(I... idx) {
    return ref(v_[offset(static_cast<long>(idx)...)]);
  }
  template <typename... I>
    requires(sizeof...(I) == Rank)
  DALVERIN_ACCESS const T& operator()(I... idx) const {
    return ref(v_[offset(static_cast<long>(idx)...)]);
  }

 private:
  using Store = FStorage<Cell>;

  template <typename... I>
  DALVERIN_ACCESS std::size_t offset(I... idx) const {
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

  Bounds b_[Rank]{};
  long stride_[Rank]{};
  Store v_;
  bool alloc_ = false;
};

// Copies the section of src whose index in dimension dim is from into the
// section of dst whose index there is to (indices in each array's own
// bounds), as a(:, from) to b(:, to) for dim 2 of a matrix.  The other
// extents of the two arrays must agree; src and dst may be one array.
template <typename T, int Rank>
void copy_section(const FArray<T, Rank>& src, int dim, long from, FArray<T, Rank>& dst, long to) {
  long inner = 1, outer = 1;
  for (int d = 1; d < dim; ++d) inner *= src.extent(d);
  for (int d = dim + 1; d <= Rank; ++d) outer *= src.extent(d);
#ifdef DALVERIN_BOUNDS_CHECK
  for (int d = 1; d <= Rank; ++d)
    if (d != dim && src.extent(d) != dst.extent(d)) farray_bounds_fault(d, dst.extent(d), 1, src.extent(d));
  if (from < src.lbound(dim) || from > src.ubound(dim))
    farray_bounds_fault(dim, from, src.lbound(dim), src.ubound(dim));
  if (to < dst.lbound(dim) || to > dst.ubound(dim))
    farray_bounds_fault(dim, to, dst.lbound(dim), dst.ubound(dim));
#endif
  const long ns = src.extent(dim), nd = dst.extent(dim);
  const long fs = from - src.lbound(dim), fd = to - dst.lbound(dim);
  const auto& sv = src.storage();
  auto& dv = dst.storage();
  for (long o = 0; o < outer; ++o) {
    const std::size_t s0 = static_cast<std::size_t>(inner * (fs + ns * o));
    const std::size_t d0 = static_cast<std::size_t>(inner * (fd + nd * o));
    for (long i = 0; i < inner; ++i)
      dv[d0 + static_cast<std::size_t>(i)] = sv[s0 + static_cast<std::size_t>(i)];
  }
}

// A matrix written row by row, as on paper: from_rows<float>({{1, 2}, {3, 4}}).
template <typename T>
FArray<T, 2> from_rows(std::initializer_list<std::initializer_list<T>> r) {
  const long m = static_cast<long>(r.size());
  const long n = m ? static_cast<long>(r.begin()->size()) : 0;
  FArray<T, 2> a(m, n);
  long i = 1;
  for (const auto& row : r) {
    long j = 1;
    for (const T& x : row) a(i, j++) = x;
    ++i;
  }
  return a;
}

// A vector of the given values, indexed from 1.
template <typename T>
FArray<T, 1> from_values(std::initializer_list<T> v) {
  FArray<T, 1> a(static_cast<long>(v.size()));
  long i = 1;
  for (const T& x : v) a(i++) = x;
  return a;
}

// Small arrays of fixed size, 1-based, on the stack: vectors of N elements
// and N x M matrices stored column-major (a(i,j) with i the row).
template <typename T, int N>
struct FVec {
  std::array<T, N> v{};
  DALVERIN_ACCESS T& operator()(int i) {
#ifdef DALVERIN_BOUNDS_CHECK
    if (i < 1 || i > N) farray_bounds_fault(1, i, 1, N);
#endif
    return v[static_cast<std::size_t>(i - 1)];
  }
  DALVERIN_ACCESS const T& operator()(int i) const {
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
  DALVERIN_ACCESS T& operator()(int i, int j) {
#ifdef DALVERIN_BOUNDS_CHECK
    if (i < 1 || i > N) farray_bounds_fault(1, i, 1, N);
    if (j < 1 || j > M) farray_bounds_fault(2, j, 1, M);
#endif
    return v[static_cast<std::size_t>((i - 1) + (j - 1) * N)];
  }
  DALVERIN_ACCESS const T& operator()(int i, int j) const {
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

// Array arguments.  Vector_View and Matrix_View are 1-based windows on
// arrays held elsewhere (FArray, FVec, FMat, std::vector, or a pointer with
// extents), indexed from 1 whatever the array's own lower bounds, as a
// routine receiving an array argument sees it.  T is const for arguments
// that are only read.  Matrices are column-major, a(i, j) row i, column j.

// A 1-based window on the elements of a vector held elsewhere.  T is const
// for arguments that are only read.  The elements lie one apart unless a
// stride says otherwise (every stride-th element of a longer array, as a
// section v(1:n*s:s) of it).
template <typename T>
class Vector_View {
 public:
  using Elem = std::remove_const_t<T>;

  Vector_View(T* data, int n) : p_(data), n_(n < 0 ? 0 : n) {}
  Vector_View(T* data, int n, long stride) : p_(data), n_(n < 0 ? 0 : n), s_(stride) {}
  Vector_View(FArray<Elem, 1>& a) : p_(a.data()), n_(static_cast<int>(a.size())) {}
  Vector_View(const FArray<Elem, 1>& a)
    requires std::is_const_v<T>
      : p_(a.data()), n_(static_cast<int>(a.size())) {}
  template <int N>
  Vector_View(FVec<Elem, N>& a) : p_(a.data()), n_(N) {}
  template <int N>
  Vector_View(const FVec<Elem, N>& a)
    requires std::is_const_v<T>
      : p_(a.data()), n_(N) {}
  Vector_View(std::vector<Elem>& a) : p_(a.data()), n_(static_cast<int>(a.size())) {}
  Vector_View(const std::vector<Elem>& a)
    requires std::is_const_v<T>
      : p_(a.data()), n_(static_cast<int>(a.size())) {}

  int extent() const { return n_; }
  long stride() const { return s_; }
  DALVERIN_ACCESS T& operator()(int i) const {
#ifdef DALVERIN_BOUNDS_CHECK
    if (i < 1 || i > n_) farray_bounds_fault(1, i, 1, n_);
#endif
    return p_[static_cast<long>(i - 1) * s_];
  }
  T* data() const { return p_; }

 private:
  T* p_;
  int n_;
  long s_ = 1;
};

// A 1-based window on a three-dimensional array held elsewhere, with its own
// element spacing along each axis (a whole FArray, or a section of a larger
// array such as every other point of a grid).
template <typename T>
class Array3_View {
 public:
  using Elem = std::remove_const_t<T>;

  Array3_View(T* data, int n1, int n2, int n3, long s1, long s2, long s3)
      : p_(data), n_{n1 < 0 ? 0 : n1, n2 < 0 ? 0 : n2, n3 < 0 ? 0 : n3}, s_{s1, s2, s3} {}
  Array3_View(FArray<Elem, 3>& a)
      : Array3_View(a.data(), static_cast<int>(a.extent(1)), static_cast<int>(a.extent(2)),
                    static_cast<int>(a.extent(3)), 1, a.extent(1), a.extent(1) * a.extent(2)) {}
  Array3_View(const FArray<Elem, 3>& a)
    requires std::is_const_v<T>
      : Array3_View(a.data(), static_cast<int>(a.extent(1)), static_cast<int>(a.extent(2)),
                    static_cast<int>(a.extent(3)), 1, a.extent(1), a.extent(1) * a.extent(2)) {}

  int extent(int dim) const { return n_[dim - 1]; }
  long stride(int dim) const { return s_[dim - 1]; }
  DALVERIN_ACCESS T& operator()(int i, int j, int k) const {
#ifdef DALVERIN_BOUNDS_CHECK
    if (i < 1 || i > n_[0]) farray_bounds_fault(1, i, 1, n_[0]);
    if (j < 1 || j > n_[1]) farray_bounds_fault(2, j, 1, n_[1]);
    if (k < 1 || k > n_[2]) farray_bounds_fault(3, k, 1, n_[2]);
#endif
    return p_[(i - 1) * s_[0] + (j - 1) * s_[1] + (k - 1) * s_[2]];
  }

 private:
  T* p_;
  int n_[3];
  long s_[3];
};

// A 1-based window on a column-major matrix held elsewhere.  Its columns
// lie ld elements apart (ld = rows for a whole array), so a block of a larger
// array is a view of its own (block()).
template <typename T>
class Matrix_View {
 public:
  using Elem = std::remove_const_t<T>;

  Matrix_View(T* data, int rows, int cols)
      : p_(data), r_(rows < 0 ? 0 : rows), c_(cols < 0 ? 0 : cols), ld_(r_) {}
  Matrix_View(T* data, int rows, int cols, int ld)
      : p_(data), r_(rows < 0 ? 0 : rows), c_(cols < 0 ? 0 : cols), ld_(ld < r_ ? r_ : ld) {}
  Matrix_View(FArray<Elem, 2>& a)
      : Matrix_View(a.data(), static_cast<int>(a.extent(1)), static_cast<int>(a.extent(2))) {}
  Matrix_View(const FArray<Elem, 2>& a)
    requires std::is_const_v<T>
      : Matrix_View(a.data(), static_cast<int>(a.extent(1)), static_cast<int>(a.extent(2))) {}
  template <int N, int M>
  Matrix_View(FMat<Elem, N, M>& a) : Matrix_View(a.data(), N, M) {}
  template <int N, int M>
  Matrix_View(const FMat<Elem, N, M>& a)
    requires std::is_const_v<T>
      : Matrix_View(a.data(), N, M) {}

  int rows() const { return r_; }
  int cols() const { return c_; }
  int leading_dimension() const { return ld_; }
  long size() const { return static_cast<long>(r_) * c_; }
  DALVERIN_ACCESS T& operator()(int i, int j) const {
#ifdef DALVERIN_BOUNDS_CHECK
    if (i < 1 || i > r_) farray_bounds_fault(1, i, 1, r_);
    if (j < 1 || j > c_) farray_bounds_fault(2, j, 1, c_);
#endif
    return p_[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * ld_];
  }
  // The m x n block whose first element is (i, j).
  Matrix_View block(int i, int j, int m, int n) const {
#ifdef DALVERIN_BOUNDS_CHECK
    if (m > 0 && n > 0) {
      if (i < 1 || i + m - 1 > r_) farray_bounds_fault(1, i + m - 1, 1, r_);
      if (j < 1 || j + n - 1 > c_) farray_bounds_fault(2, j + n - 1, 1, c_);
    }
#endif
    if (m <= 0 || n <= 0) return Matrix_View(p_, 0, 0, ld_);
    return Matrix_View(&(*this)(i, j), m, n, ld_);
  }
  T* data() const { return p_; }

 private:
  T* p_;
  int r_;
  int c_;
  int ld_;
};

}  // namespace plat

#undef DALVERIN_ACCESS
