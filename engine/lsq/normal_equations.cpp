#include "engine/lsq/normal_equations.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/state/fit_statistics.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "engine/state/normal_matrix_storage.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/threads.h"

namespace engine::lsq {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

plat::FArray<float, 1> Previous_Shift;

namespace {

constexpr int LISTING = 7;
constexpr float DIAGONAL_FLOOR = 1.0E-30f;
constexpr double PIVOT_FLOOR = 1.0E-40;

// A vanishing pivot at parameter n (its column depends on those before
// it, or its row holds nothing): names the parameter with its value and
// ends the program (Stop_Warning with its flag set does not come back).
void Singular_Pivot(int n) {
  io::write_record(LISTING, " ==> Singular matrix!!, fix some parameters!");
  st::Write_Line(" Singular matrix!!, fix some parameters!");
  if (n >= 1 && n <= st::N_Refined) {
    const float value = st::VALX.allocated() && n <= st::VALX.ubound() ? st::VALX(n) : 0.0f;
    const std::string line = fio::format("(A,I5,A,A,A,G14.6)", {" ==> Singular matrix!!, problem with parameter no.:", n,
                                                               " -> ", Parameter_Label(n), " = ", value});
    io::write_record(LISTING, line);
    st::Write_Line(line);
  }
  st::Stop_Warning(" Singular Matrix!! ", 1);
}

// Columns of the elimination are taken PANEL at a time.  Within a panel the
// pivots are chosen and the panel's own columns (and the vector) are
// eliminated step by step; the multipliers q of every row and the pivot
// rows are kept, and the other columns then receive the same steps of the
// panel, row by row, with a stretch of a row held in registers over all
// the steps.  Every element still gets its operations of each step in the
// order of the steps, the same products, quotients and differences, so the
// inverse is the one that eliminating each column over the whole matrix
// gives, to the last bit.
constexpr int PANEL = 32;

// The one choice of the vector path: what the processor has, unless a test
// asked for the narrow one.
std::atomic<bool> Narrow_Asked{false};
bool Processor_Is_Wide() {
  static const bool wide = __builtin_cpu_supports("avx");
  return wide;
}
bool Wide_Path() { return Processor_Is_Wide() && !Narrow_Asked.load(std::memory_order_relaxed); }

// A thread that waits for another's piece of work: a pause that leaves
// the core to its other hardware thread, and now and then to the system.
void Pause_A_Little(int waits) {
  if (waits % 64 == 63) {
    std::this_thread::yield();
    return;
  }
#if defined(__x86_64__) || defined(__i386__)
  for (int i = 0; i < 8; ++i) __builtin_ia32_pause();
#endif
}

// The first start of a cache line at or after p (p has 8 doubles to spare).
double* Line_Start(double* p) {
  return reinterpret_cast<double*>((reinterpret_cast<std::uintptr_t>(p) + 63) & ~static_cast<std::uintptr_t>(63));
}

typedef double Two_Doubles __attribute__((vector_size(16)));
typedef double Four_Doubles __attribute__((vector_size(32)));

// row[j] -= p[i][j] q[i] for the `count` steps i in order, j in [from, to);
// p[i] = rows + step[i] nn is the pivot row of that step, q[i] the row's
// multiplier.
template <typename V>
[[gnu::always_inline]] inline void Apply_Steps(double* row, const double* rows, std::size_t nn, const int* step, const double* q, int count,
                                               std::size_t from, std::size_t to) {
  constexpr std::size_t W = sizeof(V) / sizeof(double);
  std::size_t j = from;
  for (; j + 4 * W <= to; j += 4 * W) {
    V x[4];
    for (std::size_t t = 0; t < 4; ++t) __builtin_memcpy(&x[t], row + j + t * W, sizeof(V));
    for (int i = 0; i < count; ++i) {
      const double* pi = rows + static_cast<std::size_t>(step[i]) * nn + j;
      const double qi = q[i];
      for (std::size_t t = 0; t < 4; ++t) {
        V y;
        __builtin_memcpy(&y, pi + t * W, sizeof(V));
        x[t] -= y * qi;
      }
    }
    for (std::size_t t = 0; t < 4; ++t) __builtin_memcpy(row + j + t * W, &x[t], sizeof(V));
  }
  for (; j < to; ++j) {
    double x = row[j];
    for (int i = 0; i < count; ++i) x -= rows[static_cast<std::size_t>(step[i]) * nn + j] * q[i];
    row[j] = x;
  }
}

// The same on two rows that share their steps and multipliers' positions:
// each pivot-row stretch loaded once for both.
template <typename V>
[[gnu::always_inline]] inline void Apply_Steps_Two(double* row, double* other, const double* rows, std::size_t nn,
                                                   const int* step, const double* q, const double* q2, int count,
                                                   std::size_t from, std::size_t to) {
  constexpr std::size_t W = sizeof(V) / sizeof(double);
  std::size_t j = from;
  // Eight sums in flight, each in a variable of its own (so that they stay
  // in registers): the subtractions of one element follow one another,
  // those of the others overlap them.
  for (; j + 4 * W <= to; j += 4 * W) {
    V x0, x1, x2, x3, z0, z1, z2, z3;
    __builtin_memcpy(&x0, row + j, sizeof(V));
    __builtin_memcpy(&x1, row + j + W, sizeof(V));
    __builtin_memcpy(&x2, row + j + 2 * W, sizeof(V));
    __builtin_memcpy(&x3, row + j + 3 * W, sizeof(V));
    __builtin_memcpy(&z0, other + j, sizeof(V));
    __builtin_memcpy(&z1, other + j + W, sizeof(V));
    __builtin_memcpy(&z2, other + j + 2 * W, sizeof(V));
    __builtin_memcpy(&z3, other + j + 3 * W, sizeof(V));
    for (int i = 0; i < count; ++i) {
      const double* pi = rows + static_cast<std::size_t>(step[i]) * nn + j;
      const double qi = q[i], q2i = q2[i];
      V y0, y1, y2, y3;
      __builtin_memcpy(&y0, pi, sizeof(V));
      __builtin_memcpy(&y1, pi + W, sizeof(V));
      __builtin_memcpy(&y2, pi + 2 * W, sizeof(V));
      __builtin_memcpy(&y3, pi + 3 * W, sizeof(V));
      x0 -= y0 * qi;
      z0 -= y0 * q2i;
      x1 -= y1 * qi;
      z1 -= y1 * q2i;
      x2 -= y2 * qi;
      z2 -= y2 * q2i;
      x3 -= y3 * qi;
      z3 -= y3 * q2i;
    }
    __builtin_memcpy(row + j, &x0, sizeof(V));
    __builtin_memcpy(row + j + W, &x1, sizeof(V));
    __builtin_memcpy(row + j + 2 * W, &x2, sizeof(V));
    __builtin_memcpy(row + j + 3 * W, &x3, sizeof(V));
    __builtin_memcpy(other + j, &z0, sizeof(V));
    __builtin_memcpy(other + j + W, &z1, sizeof(V));
    __builtin_memcpy(other + j + 2 * W, &z2, sizeof(V));
    __builtin_memcpy(other + j + 3 * W, &z3, sizeof(V));
  }
  for (; j + 2 * W <= to; j += 2 * W) {
    V x[2], z[2];
    for (std::size_t t = 0; t < 2; ++t) {
      __builtin_memcpy(&x[t], row + j + t * W, sizeof(V));
      __builtin_memcpy(&z[t], other + j + t * W, sizeof(V));
    }
    for (int i = 0; i < count; ++i) {
      const double* pi = rows + static_cast<std::size_t>(step[i]) * nn + j;
      const double qi = q[i], q2i = q2[i];
      for (std::size_t t = 0; t < 2; ++t) {
        V y;
        __builtin_memcpy(&y, pi + t * W, sizeof(V));
        x[t] -= y * qi;
        z[t] -= y * q2i;
      }
    }
    for (std::size_t t = 0; t < 2; ++t) {
      __builtin_memcpy(row + j + t * W, &x[t], sizeof(V));
      __builtin_memcpy(other + j + t * W, &z[t], sizeof(V));
    }
  }
  Apply_Steps<V>(row, rows, nn, step, q, count, j, to);
  Apply_Steps<V>(other, rows, nn, step, q2, count, j, to);
}

[[gnu::target("avx")]] void Apply_Steps_Two_Wide(double* row, double* other, const double* rows, std::size_t nn,
                                                  const int* step, const double* q, const double* q2, int count,
                                                  std::size_t from, std::size_t to) {
  Apply_Steps_Two<Four_Doubles>(row, other, rows, nn, step, q, q2, count, from, to);
}
void Apply_Steps_Two_Narrow(double* row, double* other, const double* rows, std::size_t nn, const int* step,
                            const double* q, const double* q2, int count, std::size_t from, std::size_t to) {
  Apply_Steps_Two<Two_Doubles>(row, other, rows, nn, step, q, q2, count, from, to);
}
template <bool Wide>
void Apply_Panel_Steps_Two(double* row, double* other, const double* rows, std::size_t nn, const int* step,
                           const double* q, const double* q2, int count, std::size_t from, std::size_t to) {
  if constexpr (Wide)
    Apply_Steps_Two_Wide(row, other, rows, nn, step, q, q2, count, from, to);
  else
    Apply_Steps_Two_Narrow(row, other, rows, nn, step, q, q2, count, from, to);
}

[[gnu::target("avx")]] void Apply_Steps_Wide(double* row, const double* rows, std::size_t nn, const int* step, const double* q, int count,
                                              std::size_t from, std::size_t to) {
  Apply_Steps<Four_Doubles>(row, rows, nn, step, q, count, from, to);
}
void Apply_Steps_Narrow(double* row, const double* rows, std::size_t nn, const int* step, const double* q, int count, std::size_t from,
                        std::size_t to) {
  Apply_Steps<Two_Doubles>(row, rows, nn, step, q, count, from, to);
}
template <bool Wide>
void Apply_Panel_Steps(double* row, const double* rows, std::size_t nn, const int* step, const double* q, int count, std::size_t from,
                       std::size_t to) {
  if constexpr (Wide)
    Apply_Steps_Wide(row, rows, nn, step, q, count, from, to);
  else
    Apply_Steps_Narrow(row, rows, nn, step, q, count, from, to);
}

// Step k of a panel's own steps (the panel's columns of every row packed
// width to a row in pc, i the step's column there, prow the pivot row
// divided by its pivot): every other row with a non-zero multiplier q in
// column i lists the step and q, and takes q times the pivot row, that
// column ending as 0 - q; the vector likewise.
// Row rm (mrow) of the packed panel takes the step of column i with its
// multiplier qm (non-zero), prow and vr the step's pivot row and element
// of the vector.
template <typename V>
[[gnu::always_inline]] inline void Panel_Row_Step(double* mrow, std::size_t rm, std::size_t width, std::size_t i,
                                                  double qm, const double* prow, double vr, double* v, int* steps,
                                                  int* list, double* factor, std::size_t panel) {
  constexpr std::size_t W = sizeof(V) / sizeof(double);
  int& listed = steps[rm];
  list[rm * panel + static_cast<std::size_t>(listed)] = static_cast<int>(i);
  factor[rm * panel + static_cast<std::size_t>(listed)] = qm;
  ++listed;
  mrow[i] = 0.0;
  v[rm] -= vr * qm;
  std::size_t j = 0;
  for (; j + W <= width; j += W) {
    V x, y;
    __builtin_memcpy(&x, mrow + j, sizeof(V));
    __builtin_memcpy(&y, prow + j, sizeof(V));
    x -= y * qm;
    __builtin_memcpy(mrow + j, &x, sizeof(V));
  }
  for (; j < width; ++j) mrow[j] -= prow[j] * qm;
}

// Row rm (mrow) of the packed panel takes the steps of columns i and
// i2 = i + 1 one after the other, each where its multiplier is non-zero
// (qm = mrow[i], then mrow[i2] as the first step leaves it), with the
// pivot rows prow and prow2 and elements vr and vr2 of the vector: the
// operations and lists of two Panel_Row_Step, with the row held in
// registers over both steps (stored once: read back at once after a wide
// store, it waited for the store).  Columns i and i2, which a step sets to
// 0 before it subtracts, are put right after the row.
template <typename V>
[[gnu::always_inline]] inline void Panel_Row_Pair(double* mrow, std::size_t rm, std::size_t width, std::size_t i,
                                                  const double* prow, const double* prow2, double vr, double vr2,
                                                  double* v, int* steps, int* list, double* factor,
                                                  std::size_t panel) {
  constexpr std::size_t W = sizeof(V) / sizeof(double);
  const std::size_t i2 = i + 1;
  const double qm = mrow[i];
  const bool first = qm != 0.0;
  // Columns i and i2 after the first step.
  double ei = qm, ei2 = mrow[i2];
  int& listed = steps[rm];
  if (first) {
    list[rm * panel + static_cast<std::size_t>(listed)] = static_cast<int>(i);
    factor[rm * panel + static_cast<std::size_t>(listed)] = qm;
    ++listed;
    v[rm] -= vr * qm;
    ei = 0.0 - prow[i] * qm;
    ei2 = ei2 - prow[i2] * qm;
  }
  const double qm2 = ei2;
  const bool second = qm2 != 0.0;
  if (!first && !second) return;
  if (second) {
    list[rm * panel + static_cast<std::size_t>(listed)] = static_cast<int>(i2);
    factor[rm * panel + static_cast<std::size_t>(listed)] = qm2;
    ++listed;
    v[rm] -= vr2 * qm2;
    ei = ei - prow2[i] * qm2;
    ei2 = 0.0 - prow2[i2] * qm2;
  }
  std::size_t j = 0;
  if (first && second) {
    for (; j + W <= width; j += W) {
      V x, y, z;
      __builtin_memcpy(&x, mrow + j, sizeof(V));
      __builtin_memcpy(&y, prow + j, sizeof(V));
      __builtin_memcpy(&z, prow2 + j, sizeof(V));
      x -= y * qm;
      x -= z * qm2;
      __builtin_memcpy(mrow + j, &x, sizeof(V));
    }
    for (; j < width; ++j) {
      double x = mrow[j] - prow[j] * qm;
      mrow[j] = x - prow2[j] * qm2;
    }
  } else {
    const double* const p = first ? prow : prow2;
    const double q = first ? qm : qm2;
    for (; j + W <= width; j += W) {
      V x, y;
      __builtin_memcpy(&x, mrow + j, sizeof(V));
      __builtin_memcpy(&y, p + j, sizeof(V));
      x -= y * q;
      __builtin_memcpy(mrow + j, &x, sizeof(V));
    }
    for (; j < width; ++j) mrow[j] -= p[j] * q;
  }
  mrow[i] = ei;
  mrow[i2] = ei2;
}

template <typename V>
[[gnu::always_inline]] inline void Eliminate_Panel_Column(double* pc, std::size_t width, std::size_t i,
                                                          const int* order, int n, int k, const double* prow,
                                                          double* v, int* steps, int* list, double* factor,
                                                          std::size_t panel) {
  const double vr = v[order[k - 1] - 1];
  for (int m = 1; m <= n; ++m) {
    if (m == k) continue;
    const std::size_t rm = static_cast<std::size_t>(order[m - 1] - 1);
    double* const mrow = &pc[rm * width];
    const double qm = mrow[i];
    if (qm == 0.0) continue;
    Panel_Row_Step<V>(mrow, rm, width, i, qm, prow, vr, v, steps, list, factor, panel);
  }
}

// Steps k and k + 1 (columns i and i + 1 < width) of a panel's own steps,
// step k's pivot row prow divided by its pivot: each row takes both steps
// while it is in the nearest cache, with the operations and lists that
// the two steps one after the other give it.  Step k + 1's pivot is sought
// first, among the elements of column i + 1 as step k leaves them (each
// formed as step k forms it), and its row takes step k and its division
// before the other rows take the two steps; step k's pivot row takes step
// k + 1 last, once the others have read it as step k left it.  False when
// step k + 1's pivot vanishes (reported).
template <typename V>
[[gnu::always_inline]] inline bool Eliminate_Panel_Pair(double* pc, std::size_t width, std::size_t i, int* order, int n,
                                                        int k, double* prow, double* v, int* steps, int* list,
                                                        double* factor, std::size_t panel, int& pivot_row,
                                                        double& pivot) {
  const std::size_t i2 = i + 1;
  const double vr = v[order[k - 1] - 1];
  // Column i + 1 after step k at a row.
  const auto after_step = [&](const double* mrow) {
    const double qm = mrow[i];
    return qm == 0.0 ? mrow[i2] : mrow[i2] - prow[i2] * qm;
  };
  int best = k + 1;
  double amax = std::abs(after_step(&pc[static_cast<std::size_t>(order[k] - 1) * width]));
  for (int t = k + 2; t <= n; ++t) {
    const double e = std::abs(after_step(&pc[static_cast<std::size_t>(order[t - 1] - 1) * width]));
    if (e > amax) {
      amax = e;
      best = t;
    }
  }
  std::swap(order[k], order[best - 1]);
  const int r2 = order[k];
  const std::size_t rr2 = static_cast<std::size_t>(r2 - 1);
  double* const prow2 = &pc[rr2 * width];
  if (const double qm = prow2[i]; qm != 0.0)
    Panel_Row_Step<V>(prow2, rr2, width, i, qm, prow, vr, v, steps, list, factor, panel);
  const double p = prow2[i2];
  if (!(std::abs(p) >= PIVOT_FLOOR)) {
    Singular_Pivot(k + 1);
    return false;
  }
  pivot_row = r2;
  pivot = p;
  prow2[i2] = 1.0;
  for (std::size_t j = 0; j < width; ++j) prow2[j] /= p;
  v[rr2] /= p;
  const double vr2 = v[rr2];
  for (int m = 1; m <= n; ++m) {
    if (m == k || m == k + 1) continue;
    const std::size_t rm = static_cast<std::size_t>(order[m - 1] - 1);
    Panel_Row_Pair<V>(&pc[rm * width], rm, width, i, prow, prow2, vr, vr2, v, steps, list, factor, panel);
  }
  const std::size_t rr = static_cast<std::size_t>(order[k - 1] - 1);
  if (const double qm = prow[i2]; qm != 0.0)
    Panel_Row_Step<V>(prow, rr, width, i2, qm, prow2, vr2, v, steps, list, factor, panel);
  return true;
}
[[gnu::target("avx")]] void Eliminate_Panel_Column_Wide(double* pc, std::size_t width, std::size_t i, const int* order,
                                                         int n, int k, const double* prow, double* v, int* steps,
                                                         int* list, double* factor, std::size_t panel) {
  Eliminate_Panel_Column<Four_Doubles>(pc, width, i, order, n, k, prow, v, steps, list, factor, panel);
}
void Eliminate_Panel_Column_Narrow(double* pc, std::size_t width, std::size_t i, const int* order, int n, int k,
                                   const double* prow, double* v, int* steps, int* list, double* factor,
                                   std::size_t panel) {
  Eliminate_Panel_Column<Two_Doubles>(pc, width, i, order, n, k, prow, v, steps, list, factor, panel);
}
[[gnu::target("avx")]] bool Eliminate_Panel_Pair_Wide(double* pc, std::size_t width, std::size_t i, int* order, int n,
                                                       int k, double* prow, double* v, int* steps, int* list,
                                                       double* factor, std::size_t panel, int& pivot_row,
                                                       double& pivot) {
  return Eliminate_Panel_Pair<Four_Doubles>(pc, width, i, order, n, k, prow, v, steps, list, factor, panel, pivot_row,
                                            pivot);
}
bool Eliminate_Panel_Pair_Narrow(double* pc, std::size_t width, std::size_t i, int* order, int n, int k, double* prow,
                                 double* v, int* steps, int* list, double* factor, std::size_t panel, int& pivot_row,
                                 double& pivot) {
  return Eliminate_Panel_Pair<Two_Doubles>(pc, width, i, order, n, k, prow, v, steps, list, factor, panel, pivot_row,
                                           pivot);
}

// The copies between a (by columns) and the work matrix (by rows) go a
// square of TILE x TILE elements at a time, so that the lines of both stay
// in the nearest cache while the square is read across them.
constexpr std::size_t TILE = 16;

// The matrix to invert (a0, by columns with leading dimension ld0) and
// the vector (b0) in double precision; the inverse and the solution go to
// a and b in single precision.  A symmetric matrix may be given by its
// upper triangle alone (upper): element (i, j) below the diagonal is then
// read as element (j, i).
template <bool Wide>
[[gnu::always_inline]] inline void Gauss_Jordan_Steps(const double* a0, std::size_t ld0, bool upper, const double* b0,
                                                      plat::FArray<float, 2>& a, plat::FArray<float, 1>& b, int n,
                                                      float& cond) {
  const std::size_t nn = static_cast<std::size_t>(n);
  // From this order on the work below runs on the threads: the rows' copies
  // and scales and the inverse's columns in blocks of ROWS, and each
  // panel's steps on the other columns, a stretch of COLUMNS at a time,
  // while the next panel's own steps are found (then up to three panels'
  // steps are held).
  constexpr std::size_t THREADED_ROWS = 192, ROWS = 64, COLUMNS = 64, PREFETCH_ROWS = 4;
  const bool threaded = nn >= THREADED_ROWS && plat::threads::count() > 1;
  // Work copy by rows, every element written below before it is read: on
  // one thread element (r, j) (from 0) at w[r ld + j]; on the threads the
  // columns of each stretch of COLUMNS lie apart, all the rows of one
  // stretch after one another (element (r, j) at w[(j / B) n B + r B +
  // j % B] with B = COLUMNS), so that a thread's stretch shares no line
  // with another's and the processor's prefetching of one stretch does not
  // reach into the next one (which made the stretches on the threads twice
  // as slow as on one).  row_at(r, j0) + j is element (r, j) for the j of
  // j0's stretch.  Rows and stretches are whole cache lines (strides of a
  // multiple of 8 doubles from a line's start).
  const std::size_t ld = (nn + 7) / 8 * 8;
  const std::size_t B = threaded ? COLUMNS : ld, stretches = (nn + B - 1) / B, bs = nn * B;
  // Kept from one inverse to the next (a cycle's matrix is as large as the
  // last one): a new one would cost the first touch of its pages each time.
  static thread_local std::vector<double> w_store;
  if (w_store.size() < stretches * bs + 8) w_store.assign(stretches * bs + 8, 0.0);
  double* const w = Line_Start(w_store.data());
  const auto row_at = [&](std::size_t r, std::size_t j0) { return w + (j0 / B) * (bs - B) + r * B; };
  std::vector<double> v(nn), s(nn), row_sum(nn);
  std::vector<int> order(nn);
  const std::size_t lda = static_cast<std::size_t>(a.extent(1));
  const int row_blocks = static_cast<int>((nn + ROWS - 1) / ROWS);
  // Rows [i0, i1): their copy, their largest element and sum of magnitudes,
  // and, where they have a pivot, their scaling.  Rows share nothing.
  const auto take_rows = [&](std::size_t i0, std::size_t i1) {
    // A square of TILE columns lies within one stretch (TILE divides
    // COLUMNS).
    if (upper) {
      // Row i below the diagonal is column i above it, in one stretch.
      for (std::size_t i = i0; i < i1; ++i)
        for (std::size_t j0 = 0; j0 < i; j0 += B)
          std::copy(&a0[i * ld0 + j0], &a0[i * ld0 + std::min(i, j0 + B)], row_at(i, j0) + j0);
      for (std::size_t r0 = i0; r0 < i1; r0 += TILE)
        for (std::size_t j0 = r0 / TILE * TILE; j0 < nn; j0 += TILE) {
          double* const wt = row_at(0, j0);
          for (std::size_t j = j0; j < std::min(nn, j0 + TILE); ++j)
            for (std::size_t i = r0; i < std::min({i1, r0 + TILE, j + 1}); ++i) wt[i * B + j] = a0[j * ld0 + i];
        }
    } else {
      for (std::size_t r0 = i0; r0 < i1; r0 += TILE)
        for (std::size_t j0 = 0; j0 < nn; j0 += TILE) {
          double* const wt = row_at(0, j0);
          for (std::size_t j = j0; j < std::min(nn, j0 + TILE); ++j)
            for (std::size_t i = r0; i < std::min(i1, r0 + TILE); ++i) wt[i * B + j] = a0[j * ld0 + i];
        }
    }
    for (std::size_t i = i0; i < i1; ++i) {
      double big = 0.0, sum = 0.0;
      for (std::size_t j0 = 0; j0 < nn; j0 += B) {
        const double* const row = row_at(i, j0);
        for (std::size_t j = j0; j < std::min(nn, j0 + B); ++j) {
          big = std::max(big, std::abs(row[j]));
          sum += std::abs(row[j]);
        }
      }
      s[i] = big;
      row_sum[i] = sum;
      if (!(big > 0.0) || !std::isfinite(sum)) continue;
      v[i] = b0[i] / big;
      for (std::size_t j0 = 0; j0 < nn; j0 += B) {
        double* const row = row_at(i, j0);
        for (std::size_t j = j0; j < std::min(nn, j0 + B); ++j) row[j] /= big;
      }
    }
  };
  // work(i0, i1) over all rows, in blocks of ROWS on the threads.
  const auto by_blocks = [&](const auto& work) {
    if (!threaded) return work(std::size_t{0}, nn);
    plat::threads::run(row_blocks, 0, [&](int k, int) {
      const std::size_t i0 = static_cast<std::size_t>(k) * ROWS;
      work(i0, std::min(nn, i0 + ROWS));
    });
  };
  by_blocks(take_rows);
  double norm = 0.0;
  for (int i = 1; i <= n; ++i) {
    // A row without a finite non-zero element has no pivot.
    if (!(s[i - 1] > 0.0) || !std::isfinite(row_sum[i - 1])) return Singular_Pivot(i);
    norm = std::max(norm, row_sum[i - 1]);
    order[i - 1] = i;
  }

  const std::size_t panel = PANEL;
  // The steps of one panel: the pivot rows and pivots; row r's steps with a
  // non-zero multiplier, in order: list[(r-1) PANEL ...] of them with their
  // multipliers in factor, their number in steps[r-1] (a pivot row's list
  // holds the steps before its own, then those after it from after[t] on).
  struct Panel_Steps {
    int count = 0, marked = 0;
    std::size_t c0 = 0, c1 = 0;
    std::vector<double> pivot, factor;
    std::vector<int> pivot_row, list, steps, after;
    std::vector<char> is_pivot;
    // Nothing of a panel is read before the panel's steps write it but the
    // pivot marks, all clear at the start.
    void size(std::size_t nn) {
      count = 0;
      marked = 0;
      if (steps.size() == nn) {
        std::fill(is_pivot.begin(), is_pivot.end(), 0);
        return;
      }
      factor.assign(nn * PANEL, 0.0);
      list.assign(nn * PANEL, 0);
      pivot.assign(PANEL, 0.0);
      pivot_row.assign(PANEL, 0);
      after.assign(PANEL, 0);
      steps.assign(nn, 0);
      is_pivot.assign(nn, 0);
    }
  };
  // The panels' lists and the copies of the pivot rows are kept from one
  // inverse to the next, as the work copy is: taken anew, their pages cost
  // their first touch at every inverse, on the path the threads wait on.
  // (The tasks on the other threads reach the calling thread's through
  // the pointer.)
  static thread_local Panel_Steps panels_store[3];
  Panel_Steps* const panels = panels_store;
  panels[0].size(nn);
  if (threaded) panels[1].size(nn), panels[2].size(nn);
  // Copies of the pivot rows as each step of the panel leaves them (each
  // column written and read by the work on that column alone), laid out as
  // the work copy: pivot_at(j0) + t B + j is the copy of step t's row at
  // column j of j0's stretch.
  static thread_local std::vector<double> prows_store;
  if (prows_store.size() < stretches * panel * B + 8) prows_store.assign(stretches * panel * B + 8, 0.0);
  double* const prows = Line_Start(prows_store.data());
  const auto pivot_at = [&](std::size_t j0) { return prows + (j0 / B) * (panel * B - B); };

  // The panel of columns k0 .. k0 + PANEL - 1 (n at most): its pivots and
  // its own columns and the vector, step by step, on a copy of those
  // columns of every row packed one row after another (the rows of w lie a
  // page or more apart), put back after the panel's steps; each row's list
  // of steps grows as the steps go.  False when a pivot vanishes
  // (reported).  The copy is the thread's own, kept from one panel (and one
  // inverse) to the next: the panels' own steps pass from thread to thread,
  // and a shared copy would move between their caches at every panel.
  const auto panel_steps = [&](Panel_Steps& ps, int k0) {
    static thread_local std::vector<double> pc_store;
    if (pc_store.size() < nn * panel) pc_store.resize(nn * panel);
    double* const pc = pc_store.data();
    for (int t = 0; t < ps.marked; ++t) ps.is_pivot[static_cast<std::size_t>(ps.pivot_row[static_cast<std::size_t>(t)] - 1)] = 0;
    ps.marked = 0;
    std::fill(ps.steps.begin(), ps.steps.end(), 0);
    const int k1 = std::min(n, k0 + PANEL - 1);
    const int count = k1 - k0 + 1;
    ps.count = count;
    const std::size_t c0 = static_cast<std::size_t>(k0 - 1), c1 = static_cast<std::size_t>(k1);
    ps.c0 = c0;
    ps.c1 = c1;
    const std::size_t width = static_cast<std::size_t>(count);
    // On the threads the lists and multipliers were last read by the other
    // threads (the stretches of an earlier panel): written in one sweep
    // first, their lines come to this thread at once, instead of one stall
    // after another as the steps reach them (which made a panel's steps,
    // the path every other piece waits on, several times slower).
    if (threaded) {
      std::fill(ps.factor.begin(), ps.factor.end(), 0.0);
      std::fill(ps.list.begin(), ps.list.end(), 0);
    }
    // A panel lies within one stretch (PANEL divides COLUMNS).
    for (std::size_t r = 0; r < nn; ++r) std::copy(row_at(r, c0) + c0, row_at(r, c0) + c1, &pc[r * width]);
    // The steps two at a time (the last alone when their count is odd).
    for (int k = k0; k <= k1; k += 2) {
      const std::size_t i = static_cast<std::size_t>(k - k0);
      int best = k;
      double amax = std::abs(pc[static_cast<std::size_t>(order[k - 1] - 1) * width + i]);
      for (int t = k + 1; t <= n; ++t) {
        const double e = std::abs(pc[static_cast<std::size_t>(order[t - 1] - 1) * width + i]);
        if (e > amax) {
          amax = e;
          best = t;
        }
      }
      std::swap(order[k - 1], order[best - 1]);
      const int r = order[k - 1];
      double* prow = &pc[static_cast<std::size_t>(r - 1) * width];
      const double p = prow[i];
      if (!(std::abs(p) >= PIVOT_FLOOR)) {
        Singular_Pivot(k);
        return false;
      }
      ps.pivot_row[i] = r;
      ps.pivot[i] = p;
      prow[i] = 1.0;
      for (std::size_t j = 0; j < width; ++j) prow[j] /= p;
      v[r - 1] /= p;
      if (k == k1) {
        if constexpr (Wide)
          Eliminate_Panel_Column_Wide(pc, width, i, order.data(), n, k, prow, v.data(), ps.steps.data(),
                                      ps.list.data(), ps.factor.data(), panel);
        else
          Eliminate_Panel_Column_Narrow(pc, width, i, order.data(), n, k, prow, v.data(), ps.steps.data(),
                                        ps.list.data(), ps.factor.data(), panel);
        break;
      }
      bool paired = false;
      if constexpr (Wide)
        paired = Eliminate_Panel_Pair_Wide(pc, width, i, order.data(), n, k, prow, v.data(), ps.steps.data(),
                                           ps.list.data(), ps.factor.data(), panel, ps.pivot_row[i + 1],
                                           ps.pivot[i + 1]);
      else
        paired = Eliminate_Panel_Pair_Narrow(pc, width, i, order.data(), n, k, prow, v.data(), ps.steps.data(),
                                             ps.list.data(), ps.factor.data(), panel, ps.pivot_row[i + 1],
                                             ps.pivot[i + 1]);
      if (!paired) return false;
    }
    for (std::size_t r = 0; r < nn; ++r) std::copy(&pc[r * width], &pc[r * width + width], row_at(r, c0) + c0);
    if (count == n) return true;
    for (int t = 0; t < count; ++t) {
      const int r = ps.pivot_row[static_cast<std::size_t>(t)];
      const std::size_t at = static_cast<std::size_t>(r - 1) * panel;
      ps.is_pivot[static_cast<std::size_t>(r - 1)] = 1;
      int before = 0;
      while (before < ps.steps[static_cast<std::size_t>(r - 1)] && ps.list[at + static_cast<std::size_t>(before)] < t)
        ++before;
      ps.after[static_cast<std::size_t>(t)] = before;
    }
    ps.marked = count;
    return true;
  };
  // The pivot rows' part of columns [j0, j1) outside the panel: the steps
  // before theirs, their division and a copy for the other rows, then the
  // steps after theirs.  Each column's elements depend on that column
  // alone.  The columns lie within one stretch of the work copy (all of
  // them on one thread).
  const auto pivot_columns = [&](const Panel_Steps& ps, std::size_t j0, std::size_t j1) {
    const std::size_t a1 = std::min(j1, ps.c0), b0 = std::max(j0, ps.c1);
    double* const pivots = pivot_at(j0);
    const auto steps_on = [&](double* row, std::size_t at, int from, int to) {
      if (to <= from) return;
      const int* l = &ps.list[at + static_cast<std::size_t>(from)];
      const double* f = &ps.factor[at + static_cast<std::size_t>(from)];
      if (j0 < a1) Apply_Panel_Steps<Wide>(row, pivots, B, l, f, to - from, j0, a1);
      if (b0 < j1) Apply_Panel_Steps<Wide>(row, pivots, B, l, f, to - from, b0, j1);
    };
    for (int t = 0; t < ps.count; ++t) {
      const int r = ps.pivot_row[static_cast<std::size_t>(t)];
      double* row = row_at(static_cast<std::size_t>(r - 1), j0);
      steps_on(row, static_cast<std::size_t>(r - 1) * panel, 0, ps.after[static_cast<std::size_t>(t)]);
      const double p = ps.pivot[static_cast<std::size_t>(t)];
      double* copy = pivots + static_cast<std::size_t>(t) * B;
      for (std::size_t j = j0; j < a1; ++j) copy[j] = row[j] /= p;
      for (std::size_t j = b0; j < j1; ++j) copy[j] = row[j] /= p;
    }
    for (int t = 0; t < ps.count; ++t) {
      const int r = ps.pivot_row[static_cast<std::size_t>(t)];
      steps_on(row_at(static_cast<std::size_t>(r - 1), j0), static_cast<std::size_t>(r - 1) * panel,
               ps.after[static_cast<std::size_t>(t)], ps.steps[static_cast<std::size_t>(r - 1)]);
    }
  };
  // Every other row, a stretch of columns at a time so that the pivot
  // rows' part stays in the nearest cache.  The stretches share nothing
  // but the pivot rows, which they only read (each element gets the same
  // operations however the columns are grouped).
  const auto stretch = [&](const Panel_Steps& ps, std::size_t j0, std::size_t width) {
    const std::size_t j1 = std::min(nn, j0 + width);
    // The part of [j0, j1) outside the panel.
    const std::size_t a1 = std::min(j1, ps.c0), b0 = std::max(j0, ps.c1);
    if (j0 >= a1 && b0 >= j1) return;
    // Two rows at a time where they have the same steps.
    std::size_t held = nn;
    const double* const pivots = pivot_at(j0);
    const auto flush = [&](std::size_t rr) {
      double* row = row_at(rr, j0);
      const int m = ps.steps[rr];
      const int* l = &ps.list[rr * panel];
      const double* f = &ps.factor[rr * panel];
      if (j0 < a1) Apply_Panel_Steps<Wide>(row, pivots, B, l, f, m, j0, a1);
      if (b0 < j1) Apply_Panel_Steps<Wide>(row, pivots, B, l, f, m, b0, j1);
    };
    for (std::size_t rr = 0; rr < nn; ++rr) {
      // On the threads the stretch's lines (eight doubles each) of a row a
      // little ahead are asked for early.
      if (threaded && rr + PREFETCH_ROWS < nn)
        for (std::size_t j = j0; j < j1; j += 8) __builtin_prefetch(row_at(rr + PREFETCH_ROWS, j0) + j, 1, 3);
      const int m = ps.steps[rr];
      if (ps.is_pivot[rr] || m == 0) continue;
      if (held == nn) {
        held = rr;
        continue;
      }
      const int* l = &ps.list[rr * panel];
      if (ps.steps[held] != m || !std::equal(l, l + m, &ps.list[held * panel])) {
        flush(held);
        held = rr;
        continue;
      }
      double* row = row_at(held, j0);
      double* other = row_at(rr, j0);
      const double* f = &ps.factor[held * panel];
      const double* f2 = &ps.factor[rr * panel];
      if (j0 < a1) Apply_Panel_Steps_Two<Wide>(row, other, pivots, B, l, f, f2, m, j0, a1);
      if (b0 < j1) Apply_Panel_Steps_Two<Wide>(row, other, pivots, B, l, f, f2, m, b0, j1);
      held = nn;
    }
    if (held != nn) flush(held);
  };

  if (!threaded) {
    Panel_Steps& ps = panels[0];
    for (int k0 = 1; k0 <= n; k0 += PANEL) {
      if (!panel_steps(ps, k0)) return;
      if (ps.count == n) break;
      // The pivot rows first, over all their columns, then the others.
      pivot_columns(ps, 0, nn);
      for (std::size_t j0 = 0; j0 < nn; j0 += COLUMNS) stretch(ps, j0, COLUMNS);
    }
  } else if (!panel_steps(panels[0], 1)) {
    return;
  } else if (panels[0].count < n) {
    // On the threads: the work is cut into pieces, taken in the order below
    // by whichever thread is free once what a piece reads is done.  The
    // columns fall into slices, slice s the columns of panel s.  Piece
    // P(q), on the path every other piece waits on, takes slice q through
    // the steps of panel q - 1 and then finds panel q's own steps (on the
    // same thread, while the slice is in its nearest caches); a piece of
    // stretch c and panel p takes the slices of a stretch of COLUMNS
    // columns but p and p + 1 (those P(p) and P(p + 1) take) through the
    // steps of panel p.  Each slice takes the steps of the panels in their
    // order (level: the last panel it has taken), and P(q) overwrites the
    // lists of panel q - 3 once every slice has taken those.  The pieces
    // that let P(q + 1) start, P(q) and then the piece that takes slice
    // q + 1 through the steps of panel q - 1, go first.  Each element gets
    // the operations it gets on one thread, in the same order.
    const int np = (n + PANEL - 1) / PANEL;
    const int nc = static_cast<int>((nn + COLUMNS - 1) / COLUMNS);
    constexpr int SLICES = static_cast<int>(COLUMNS / PANEL);
    const auto stretch_of = [](int slice) { return slice / SLICES; };
    struct Piece {
      int p, c;            // c < 0: P(p), panel p's own steps after slice p took panel p - 1's
      int runs[2][2] = {};  // the slices [from, to) of a stretch's piece, in at most two runs
    };
    std::vector<Piece> pieces;
    std::vector<char> first;
    const auto stretch_piece = [&](int p, int c, bool leads) {
      Piece x{p, c};
      const int lo = c * SLICES, hi = std::min(np, lo + SLICES);
      x.runs[0][0] = lo;
      x.runs[0][1] = std::min(hi, std::max(lo, p));
      x.runs[1][0] = std::max(lo, std::min(hi, p + 2));
      x.runs[1][1] = hi;
      if (x.runs[0][0] >= x.runs[0][1] && x.runs[1][0] >= x.runs[1][1]) return;
      pieces.push_back(x);
      first.push_back(leads ? 1 : 0);
    };
    for (int p = 0; p < np; ++p) {
      if (p + 1 < np) {
        pieces.push_back({p + 1, -1});
        first.push_back(1);
      }
      const int lead = p + 2 < np ? stretch_of(p + 2) : -1;
      if (lead >= 0) stretch_piece(p, lead, true);
      for (int c = 0; c < nc; ++c)
        if (c != lead) stretch_piece(p, c, false);
    }
    std::vector<std::atomic<unsigned char>> taken(pieces.size()), panel_done(static_cast<std::size_t>(np));
    std::vector<std::atomic<int>> level(static_cast<std::size_t>(np));
    for (std::atomic<int>& l : level) l.store(-1, std::memory_order_relaxed);
    level[0].store(0, std::memory_order_relaxed);
    panel_done[0].store(1, std::memory_order_relaxed);
    const auto at_level = [&](int slice, int p) {
      return level[static_cast<std::size_t>(slice)].load(std::memory_order_acquire) >= p;
    };
    const auto ready = [&](const Piece& x) {
      if (x.c < 0) {
        if (panel_done[static_cast<std::size_t>(x.p - 1)].load(std::memory_order_acquire) == 0 ||
            !at_level(x.p, x.p - 2))
          return false;
        if (x.p >= 3)
          for (int t = 0; t < np; ++t)
            if (!at_level(t, x.p - 3)) return false;
        return true;
      }
      if (panel_done[static_cast<std::size_t>(x.p)].load(std::memory_order_acquire) == 0) return false;
      for (const auto& run : x.runs)
        for (int t = run[0]; t < run[1]; ++t)
          if (!at_level(t, x.p - 1)) return false;
      return true;
    };
    // Slices [s0, s1) of one stretch through the steps of ps.
    const auto take_slices = [&](const Panel_Steps& ps, int s0, int s1) {
      if (s0 >= s1) return;
      const std::size_t j0 = static_cast<std::size_t>(s0) * panel, j1 = std::min(nn, static_cast<std::size_t>(s1) * panel);
      pivot_columns(ps, j0, j1);
      stretch(ps, j0, j1 - j0);
    };
    // Each stretch has an owner, one of the loop's tasks (a run of
    // stretches apiece), and so has P(q) (the owner of the stretch of its
    // slice): so the columns stay in the nearest caches of one thread from
    // panel to panel.  A task takes another's pieces only once its own are
    // all taken, while the other has not started (a task the pool has not
    // begun yet, or one left to this thread), or while the other takes a
    // panel's own steps.  The pieces that go first go to whichever task is
    // free.
    const int tasks = plat::threads::count();
    const auto owner_of = [&](const Piece& x) { return (x.c >= 0 ? x.c : stretch_of(x.p)) * tasks / nc; };
    std::vector<int> owner(pieces.size());
    std::vector<std::atomic<int>> own_left(static_cast<std::size_t>(tasks));
    std::vector<std::atomic<unsigned char>> started(static_cast<std::size_t>(tasks));
    for (std::size_t u = 0; u < pieces.size(); ++u) {
      owner[u] = owner_of(pieces[u]);
      own_left[static_cast<std::size_t>(owner[u])].fetch_add(1, std::memory_order_relaxed);
    }
    std::vector<std::atomic<unsigned char>> in_panel(static_cast<std::size_t>(tasks));
    std::atomic<bool> stop{false};
    bool singular = false;
    plat::threads::run(tasks, 0, [&](int task, int) {
      started[static_cast<std::size_t>(task)].store(1, std::memory_order_release);
      for (int waits = 0;; ++waits) {
        if (stop.load(std::memory_order_acquire)) return;
        bool left = false;
        std::size_t k = pieces.size();
        const bool any = own_left[static_cast<std::size_t>(task)].load(std::memory_order_acquire) == 0;
        const auto free_to_take = [&](int o) {
          return o == task || any || started[static_cast<std::size_t>(o)].load(std::memory_order_acquire) == 0 ||
                 in_panel[static_cast<std::size_t>(o)].load(std::memory_order_acquire) != 0;
        };
        for (int pass = 0; pass < 2 && k == pieces.size(); ++pass)
          for (std::size_t u = 0; u < pieces.size(); ++u) {
            if (taken[u].load(std::memory_order_relaxed) != 0) continue;
            left = true;
            const int o = owner[u];
            if (pass == 0 ? first[u] == 0 : !free_to_take(o)) continue;
            if (!ready(pieces[u])) continue;
            unsigned char expected = 0;
            if (taken[u].compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
              own_left[static_cast<std::size_t>(o)].fetch_sub(1, std::memory_order_acq_rel);
              k = u;
              break;
            }
          }
        if (k == pieces.size()) {
          if (!left) return;
          Pause_A_Little(waits);
          continue;
        }
        waits = 0;
        const Piece x = pieces[k];
        if (x.c < 0) {
          take_slices(panels[(x.p - 1) % 3], x.p, x.p + 1);
          bool found = false;
          std::atomic<unsigned char>& busy = in_panel[static_cast<std::size_t>(task)];
          busy.store(1, std::memory_order_release);
          try {
            found = panel_steps(panels[x.p % 3], 1 + x.p * PANEL);
          } catch (...) {
            busy.store(0, std::memory_order_release);
            stop.store(true, std::memory_order_release);
            throw;
          }
          busy.store(0, std::memory_order_release);
          if (!found) {
            singular = true;
            stop.store(true, std::memory_order_release);
            return;
          }
          level[static_cast<std::size_t>(x.p)].store(x.p, std::memory_order_release);
          panel_done[static_cast<std::size_t>(x.p)].store(1, std::memory_order_release);
        } else {
          const Panel_Steps& ps = panels[x.p % 3];
          for (const auto& run : x.runs) take_slices(ps, run[0], run[1]);
          for (const auto& run : x.runs)
            for (int t = run[0]; t < run[1]; ++t)
              level[static_cast<std::size_t>(t)].store(x.p, std::memory_order_release);
        }
      }
    });
    if (singular) return;
  }
  // Back through the row order and the scales: element (o(i), t) belongs to
  // row i, column o(t) of the inverse of the unscaled matrix.
  for (int i = 1; i <= n; ++i) b(i) = static_cast<float>(v[order[i - 1] - 1]);
  float* const out = &a(1, 1);
  // The columns that come from rows [t0, t1) of the work matrix, and their
  // sums of magnitudes.
  std::vector<double> col_sum(nn);
  // TILE columns at a time, each row's stretch of them divided at once (the
  // quotients in vector form where the processor has it) and given to the
  // columns one row after another.
  const auto give_columns = [&](std::size_t t0, std::size_t t1) {
    for (std::size_t u0 = t0; u0 < t1; u0 += TILE) {
      const std::size_t m = std::min(t1, u0 + TILE) - u0;
      double scale[TILE];
      float* col[TILE];
      for (std::size_t t = 0; t < m; ++t) {
        const std::size_t ct = static_cast<std::size_t>(order[u0 + t] - 1);
        scale[t] = s[ct];
        col[t] = out + ct * lda;
      }
      for (std::size_t i = 0; i < nn; ++i) {
        const double* const row = row_at(static_cast<std::size_t>(order[i] - 1), u0) + u0;
        double q[TILE];
        for (std::size_t t = 0; t < m; ++t) q[t] = row[t] / scale[t];
        for (std::size_t t = 0; t < m; ++t) col[t][i] = static_cast<float>(q[t]);
      }
    }
    for (std::size_t t = t0; t < t1; ++t) {
      const std::size_t ct = static_cast<std::size_t>(order[t] - 1);
      const float* const col = out + ct * lda;
      double sum = 0.0;
      for (std::size_t i = 0; i < nn; ++i) sum += std::abs(static_cast<double>(col[i]));
      col_sum[ct] = sum;
    }
  };
  by_blocks(give_columns);
  double colmax = 0.0;
  for (std::size_t j = 0; j < nn; ++j) colmax = std::max(colmax, col_sum[j]);
  cond = static_cast<float>(norm * colmax);
}

// The whole elimination with four-double vectors where the processor has
// them (the panel's own steps and the copies as well as the other
// columns); each element gets the same operations either way.
[[gnu::target("avx")]] void Gauss_Jordan_Wide(const double* a0, std::size_t ld0, bool upper, const double* b0,
                                               plat::FArray<float, 2>& a, plat::FArray<float, 1>& b, int n,
                                               float& cond) {
  Gauss_Jordan_Steps<true>(a0, ld0, upper, b0, a, b, n, cond);
}
void Gauss_Jordan_Narrow(const double* a0, std::size_t ld0, bool upper, const double* b0, plat::FArray<float, 2>& a,
                         plat::FArray<float, 1>& b, int n, float& cond) {
  Gauss_Jordan_Steps<false>(a0, ld0, upper, b0, a, b, n, cond);
}
void Gauss_Jordan(const double* a0, std::size_t ld0, const double* b0, plat::FArray<float, 2>& a,
                  plat::FArray<float, 1>& b, int n, float& cond, bool upper = false) {
  if (Wide_Path())
    Gauss_Jordan_Wide(a0, ld0, upper, b0, a, b, n, cond);
  else
    Gauss_Jordan_Narrow(a0, ld0, upper, b0, a, b, n, cond);
}

// One parameter: in single precision.
void Invert_One(plat::FArray<float, 2>& a, plat::FArray<float, 1>& b, float& cond) {
  cond = 1.0f;
  a(1, 1) = 1.0f / a(1, 1);
  b(1) = b(1) * a(1, 1);
}

// The inverse of a matrix given in single precision (its elements are
// those of the double-precision work copy).
void Invert_Block(plat::FArray<float, 2>& a, plat::FArray<float, 1>& b, int n, float& cond) {
  if (n == 1) return Invert_One(a, b, cond);
  const std::size_t nn = static_cast<std::size_t>(n), lda = static_cast<std::size_t>(a.extent(1));
  std::vector<double> a0(nn * nn), b0(nn);
  for (std::size_t j = 0; j < nn; ++j)
    for (std::size_t i = 0; i < nn; ++i) a0[j * nn + i] = (&a(1, 1))[j * lda + i];
  for (int i = 1; i <= n; ++i) b0[static_cast<std::size_t>(i - 1)] = b(i);
  Gauss_Jordan(a0.data(), nn, b0.data(), a, b, n, cond);
}

// The parameter of the symmetrised matrix that cannot be solved for, or 0:
// the first whose own column vanished (a diagonal below the floor or not
// finite, or a non-finite VX), else the first with a non-finite element in
// its row (a non-finite column of one parameter shows in the rows of all).
// The work on the columns of the matrices (the sums' block, the products
// of the covariance) takes them PRODUCT_COLUMNS at a time, on the threads
// from THREADED_PRODUCT columns on: each column's elements get the same
// operations whichever thread forms them.
constexpr std::size_t PRODUCT_COLUMNS = 32, THREADED_PRODUCT = 128;
template <typename Columns>
void By_Column_Groups(std::size_t n, const Columns& columns);

int Unusable_Parameter(int size) {
  for (int n = 1; n <= size; ++n) {
    const float d = st::RJAC(n, n);
    if (!(d >= DIAGONAL_FLOOR) || !std::isfinite(d) || !std::isfinite(st::VX(n))) return n;
  }
  // Each column looked at apart (by groups on the threads), the first
  // that holds a non-finite element taken.
  std::vector<unsigned char> bad(static_cast<std::size_t>(std::max(size, 0)), 0);
  By_Column_Groups(bad.size(), [&](std::size_t j0, std::size_t j1) {
    for (std::size_t j = j0; j < j1; ++j) {
      const float* const col = &st::RJAC(1, static_cast<int>(j) + 1);
      for (int i = 0; i < size && bad[j] == 0; ++i)
        if (!std::isfinite(col[i])) bad[j] = 1;
    }
  });
  for (std::size_t j = 0; j < bad.size(); ++j)
    if (bad[j] != 0) return static_cast<int>(j) + 1;
  return 0;
}

int Singular_Number = 0;

void Report_Singular(int n) {
  Singular_Number = n;
  const std::string name = Parameter_Label(n);
  io::write_record(LISTING,
                   fio::format("(a,i5,a,a)", {" ==> Singular matrix!!, problem with parameter no.:", n, " ->", name}));
  st::Write_Line_Value(" ==> Singular matrix!!, problem with " + name + " no.:", n, 0.0f, 1);
  st::Stop_Warning(" Singular Matrix!! ", 0);
}

void Header(const char* text, int cycle) {
  const std::string line = fio::format("(a,i5)", {text, cycle});
  io::write_record(LISTING, "");
  io::write_record(LISTING, line);
  io::write_record(LISTING, "");
  st::Write_Line(line);
}

void List_Whole_Matrix(const char* text, int cycle) {
  const int n = st::N_Refined;
  Header(text, cycle);
  const std::string fmt = "(" + std::to_string(n) + "G10.3,G14.3)";
  std::vector<fio::OutItem> items;
  items.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) {
    items.clear();
    for (int j = 1; j <= n; ++j) items.emplace_back(st::RJAC(i, j));
    items.emplace_back(st::VX(i));
    fio::write(LISTING, fmt, items);
  }
}

}  // namespace

void Reset_Previous_Shift() {
  const int size = std::max({st::MaxPARAM, st::N_Refined, 1});
  Previous_Shift.reshape({plat::Bounds{1, size}}, 0.0f);
}

namespace {

// The normal equations are summed in double precision.  An observation's
// weighted derivatives w d(p) are exact in double precision (each the
// product of two floats), so element (p, q) gets w d(p) d(q) rounded once,
// the same as element (q, p) would, and the sums over the points keep the
// digits that a background of many polynomial terms needs: its matrix,
// even with every column scaled to a unit diagonal, has a condition number
// of 1e11 and more, and single-precision products and sums (or w d(p)
// rounded to single precision, which makes the upper triangle differ from
// the lower one by 1e-9) moved its solution far from the least-squares
// minimum.  RJAC and VX hold the single-precision
// image of the sums (the listings, the restraints and the diagonal test
// read it); the solution takes the sums themselves.  An element that was
// written into RJAC or VX directly (it is no longer the image of its sum)
// counts as written: its sum takes the single-precision value.
//
// The sums have the shape of RJAC (by columns, leading dimension ld) and
// of VX.  While the observations are gathered (Gather_Observations to
// Add_Gathered_Observations) the image waits: it is brought up to date over
// the refined parameters when the gathering ends; otherwise every addition
// brings its own elements up to date.
//
// The matrix of sums is taken zeroed from the system (calloc) and is not
// filled: only the pages of the refined parameters' block are ever touched,
// so raised limits (MaxPARAM) cost address space, not memory.
struct Free_Sums {
  void operator()(double* p) const { std::free(p); }
};
struct Normal_Sums {
  std::unique_ptr<double[], Free_Sums> a;
  std::vector<double> v;
  std::size_t ld = 0, columns = 0;
  bool deferred = false;
};
Normal_Sums Normal;

void Fit_Normal_Sums() {
  const std::size_t ld = st::RJAC.allocated() ? static_cast<std::size_t>(st::RJAC.extent(1)) : 0;
  const std::size_t columns = st::RJAC.allocated() ? static_cast<std::size_t>(st::RJAC.extent(2)) : 0;
  const std::size_t size = st::VX.allocated() ? static_cast<std::size_t>(st::VX.extent(1)) : 0;
  if (Normal.ld == ld && Normal.columns == columns && Normal.v.size() == size) return;
  Normal.ld = ld;
  Normal.columns = columns;
  Normal.a.reset();
  auto* sums = static_cast<double*>(std::calloc(std::max<std::size_t>(ld * columns, 1), sizeof(double)));
  if (sums == nullptr) throw std::bad_alloc();
  Normal.a.reset(sums);
  Normal.v.assign(size, 0.0);
}

double& Sum_Of(int i, int j) {
  return Normal.a[static_cast<std::size_t>(j - 1) * Normal.ld + static_cast<std::size_t>(i - 1)];
}
// Element (i, j) and element i of VX as written: the sum takes an
// element that is not its image.
void Take_Written(int i, int j) {
  double& s = Sum_Of(i, j);
  if (static_cast<float>(s) != st::RJAC(i, j)) s = st::RJAC(i, j);
}
void Take_Written(int i) {
  double& s = Normal.v[static_cast<std::size_t>(i - 1)];
  if (static_cast<float>(s) != st::VX(i)) s = st::VX(i);
}
template <typename Columns>
void By_Column_Groups(std::size_t n, const Columns& columns) {
  const int groups = static_cast<int>((n + PRODUCT_COLUMNS - 1) / PRODUCT_COLUMNS);
  const auto group = [&](int g, int) {
    const std::size_t j0 = static_cast<std::size_t>(g) * PRODUCT_COLUMNS;
    columns(j0, std::min(n, j0 + PRODUCT_COLUMNS));
  };
  if (n >= THREADED_PRODUCT && plat::threads::count() > 1)
    plat::threads::run(groups, 0, group);
  else
    for (int g = 0; g < groups; ++g) group(g, 0);
}

// The refined parameters' block of the sums and of their image.
int Image_Size() {
  return std::clamp(st::N_Refined, 0, static_cast<int>(std::min({Normal.ld, Normal.columns, Normal.v.size()})));
}
void Take_Written_Block() {
  const int n = Image_Size();
  By_Column_Groups(static_cast<std::size_t>(n), [&](std::size_t j0, std::size_t j1) {
    for (int j = static_cast<int>(j0) + 1; j <= static_cast<int>(j1); ++j) {
      for (int i = 1; i <= n; ++i) Take_Written(i, j);
      Take_Written(j);
    }
  });
}
void Show_Block() {
  const int n = Image_Size();
  By_Column_Groups(static_cast<std::size_t>(n), [&](std::size_t j0, std::size_t j1) {
    for (int j = static_cast<int>(j0) + 1; j <= static_cast<int>(j1); ++j) {
      for (int i = 1; i <= n; ++i) st::RJAC(i, j) = static_cast<float>(Sum_Of(i, j));
      st::VX(j) = static_cast<float>(Normal.v[static_cast<std::size_t>(j - 1)]);
    }
  });
}

// The sums the calling thread's observations go to: the normal equations,
// or the sums of a block of points opened by Open_Observation_Sums.
thread_local Observation_Sums* Open_Sums = nullptr;

struct Sums_Target {
  double* a = nullptr;       // column-major, leading dimension ld; packed upper triangle when ld is 0
  std::size_t ld = 0;
  double* v = nullptr;
  const int* position = nullptr;  // place of each parameter number; nullptr: the number less 1
  Observation_Sums* sums = nullptr;
  std::size_t At(int q) const { return position != nullptr ? static_cast<std::size_t>(position[q]) : static_cast<std::size_t>(q - 1); }
  // The column of parameter number q (its rows up to q's place).
  double* Column(int q) const {
    const std::size_t k = At(q);
    return a + (ld != 0 ? k * ld : k * (k + 1) / 2);
  }
  void Used(int q) const {
    const std::size_t k = At(q);
    if (sums->used[k] == 0) {
      sums->used[k] = 1;
      sums->touched.push_back(static_cast<int>(k));
    }
  }
};

Sums_Target Current_Target() {
  Sums_Target t;
  if (Observation_Sums* s = Open_Sums) {
    t.a = s->a.data();
    t.ld = 0;
    t.v = s->v.data();
    t.position = s->position;
    t.sums = s;
    return t;
  }
  Fit_Normal_Sums();
  t.a = Normal.a.get();
  t.ld = Normal.ld;
  t.v = Normal.v.data();
  return t;
}

// Whether an addition to the normal equations brings its elements of the
// image up to date itself (nothing is being gathered).
bool Shown_At_Once(const Sums_Target& T) { return T.sums == nullptr && !Normal.deferred; }

// The observation added to the upper triangle at once: g(k) = w d(k) of
// the m parameter numbers index(k), d(k) their derivatives.
void Add_One(float residual, const int* index, const double* g, const float* d, std::size_t m) {
  const Sums_Target T = Current_Target();
  const bool shown = Shown_At_Once(T);
  if (shown)
    for (std::size_t kq = 0; kq < m; ++kq) {
      Take_Written(index[kq]);
      for (std::size_t kp = 0; kp <= kq; ++kp) Take_Written(index[kp], index[kq]);
    }
  const double r = residual;
  for (std::size_t k = 0; k < m; ++k) T.v[T.At(index[k])] += g[k] * r;
  if (T.sums != nullptr)
    for (std::size_t k = 0; k < m; ++k) T.Used(index[k]);
  const int first = index[0];
  // Numbers that follow one another have places that follow one another.
  const bool contiguous = index[m - 1] - first == static_cast<int>(m) - 1;
  // Column outer: the rows p <= q of column q lie one after another.
  for (std::size_t kq = 0; kq < m; ++kq) {
    double* const col = T.Column(index[kq]);
    const double dq = d[kq];
    if (contiguous) {
      double* const c = col + T.At(first);
      for (std::size_t kp = 0; kp <= kq; ++kp) c[kp] += g[kp] * dq;
    } else {
      for (std::size_t kp = 0; kp <= kq; ++kp) col[T.At(index[kp])] += g[kp] * dq;
    }
  }
  if (shown)
    for (std::size_t kq = 0; kq < m; ++kq) {
      st::VX(index[kq]) = static_cast<float>(T.v[index[kq] - 1]);
      for (std::size_t kp = 0; kp <= kq; ++kp)
        st::RJAC(index[kp], index[kq]) = static_cast<float>(Sum_Of(index[kp], index[kq]));
    }
}

// Observations gathered between Gather_Observations and
// Add_Gathered_Observations, added BLOCK at a time as one rank-k update of
// the upper triangle.  Every element still receives its terms one by one
// in the order of the observations, so the sums are the ones that adding
// each observation at once gives, to the last bit: a parameter without a
// derivative in an observation only adds a product with a zero factor, and
// the matrix, zeroed at the start of the cycle, never holds a negative zero
// on which adding +0 would change anything.  Observations with a value
// that is not finite (where 0 times it is not 0) are added at once, after
// the block gathered before them.
constexpr int BLOCK = 64;

struct Gathered_Block {
  bool open = false;
  int count = 0;
  long work = 0;                // sum of m (m + 1) / 2 over the observations
  std::vector<float> residual;  // per observation
  std::vector<int> start;       // first entry of each observation, count + 1 of them
  std::vector<int> index;       // parameter numbers
  std::vector<double> g;        // w d(p), exact
  std::vector<float> d;         // d(p)
  // Work storage of one update: the block's parameters, the dense rows in
  // panels (below), the right-hand side and, where the parameters' places
  // do not follow one another, a copy of their part of the triangle.
  std::vector<int> params, where;
  std::vector<double> pg, pd, c, v;
  std::vector<double*> columns;
};
thread_local Gathered_Block Block;

// The dense rows of a block, w d(p) and d(p) of its u parameters, in
// panels: the w d of the parameters 8 t .. 8 t + 7 of observation k at
// pg[(t BLOCK + k) 8], the d of the parameters 6 t .. 6 t + 5 at
// pd[(t BLOCK + k) 6] (zero beyond u), so that the rows of one tile of the
// triangle lie one after another over the observations.
constexpr int TILE_ROWS = 8;
constexpr int TILE_COLUMNS = 6;

// c(row + i, j) += sum over k of g(k, i) d(k, j), k in order, for the
// 2 W rows i and the TILE_COLUMNS columns j of one tile (W doubles in one
// vector; element (i, j) at col[j][row + i]; g and d point into the panels
// at observation 0).  The tile stays in registers over all k.  Each lane
// does a scalar product and sum (no contraction into fused multiply-adds
// in this build), so the vector width changes nothing in the results.
template <typename V>
[[gnu::always_inline]] inline void Tile_Sums(double* const* col, std::size_t row, const double* g, const double* d,
                                             int count) {
  constexpr std::size_t bytes = sizeof(V), W = bytes / sizeof(double);
  V x[TILE_COLUMNS][2];
  for (int j = 0; j < TILE_COLUMNS; ++j) {
    __builtin_memcpy(&x[j][0], col[j] + row, bytes);
    __builtin_memcpy(&x[j][1], col[j] + row + W, bytes);
  }
  for (int k = 0; k < count; ++k, g += TILE_ROWS, d += TILE_COLUMNS) {
    V lo, hi;
    __builtin_memcpy(&lo, g, bytes);
    __builtin_memcpy(&hi, g + W, bytes);
    for (int j = 0; j < TILE_COLUMNS; ++j) {
      const double dj = d[j];
      x[j][0] += lo * dj;
      x[j][1] += hi * dj;
    }
  }
  for (int j = 0; j < TILE_COLUMNS; ++j) {
    __builtin_memcpy(col[j] + row, &x[j][0], bytes);
    __builtin_memcpy(col[j] + row + W, &x[j][1], bytes);
  }
}

// The upper triangle of the u x u block: element (a, b), a <= b, at
// col[b][a], += its sum over the count observations of the panels, tile
// by tile.  A tile that reaches below the diagonal or beyond u is worked
// on a copy of its elements (the others 0) and only its own elements go
// back: the triangle's neighbours in memory are never written.  The
// columns from b_from to b_to (less than u) alone, each group of
// TILE_COLUMNS columns its own elements.
template <typename V>
[[gnu::always_inline]] inline void Triangle_Sums(double* const* col, const double* pg, const double* pd, int count, int u,
                                                 int b_from, int b_to) {
  constexpr std::size_t W = sizeof(V) / sizeof(double);
  constexpr std::size_t panel_rows = static_cast<std::size_t>(BLOCK) * TILE_ROWS;
  constexpr std::size_t panel_columns = static_cast<std::size_t>(BLOCK) * TILE_COLUMNS;
  for (int b0 = b_from; b0 < b_to; b0 += TILE_COLUMNS) {
    const double* d = pd + static_cast<std::size_t>(b0 / TILE_COLUMNS) * panel_columns;
    for (int a0 = 0; a0 <= b0 + TILE_COLUMNS - 1 && a0 < u; a0 += TILE_ROWS) {
      const double* g = pg + static_cast<std::size_t>(a0 / TILE_ROWS) * panel_rows;
      const bool inside = a0 + TILE_ROWS - 1 <= b0 && b0 + TILE_COLUMNS <= u;
      double* c[TILE_COLUMNS];
      double copy[TILE_COLUMNS * TILE_ROWS];
      const auto own = [&](int i, int j) { return b0 + j < u && a0 + i <= b0 + j; };
      if (inside) {
        for (int j = 0; j < TILE_COLUMNS; ++j) c[j] = col[b0 + j] + a0;
      } else {
        for (int j = 0; j < TILE_COLUMNS; ++j) {
          c[j] = copy + j * TILE_ROWS;
          for (int i = 0; i < TILE_ROWS; ++i) c[j][i] = own(i, j) ? col[b0 + j][a0 + i] : 0.0;
        }
      }
      for (std::size_t i = 0; i < TILE_ROWS; i += 2 * W) Tile_Sums<V>(c, i, g + i, d, count);
      if (!inside)
        for (int j = 0; j < TILE_COLUMNS; ++j)
          for (int i = 0; i < TILE_ROWS; ++i)
            if (own(i, j)) col[b0 + j][a0 + i] = c[j][i];
    }
  }
}

// The same with four-double vectors where the processor has them: twice
// the products per instruction, the same sums.
[[gnu::target("avx")]] void Triangle_Sums_Wide(double* const* col, const double* pg, const double* pd, int count, int u,
                                                int b_from, int b_to) {
  Triangle_Sums<Four_Doubles>(col, pg, pd, count, u, b_from, b_to);
}
void Triangle_Sums_Narrow(double* const* col, const double* pg, const double* pd, int count, int u, int b_from,
                          int b_to) {
  Triangle_Sums<Two_Doubles>(col, pg, pd, count, u, b_from, b_to);
}
// Where other threads serve help (the end of a walk on the threads) and
// the triangle is large, its columns are shared out among them in
// HELP_PIECES groups of about the same number of elements.
constexpr int HELP_PIECES = 8, HELPED_COLUMNS = 96;
void Rank_K_Update(double* const* col, const double* pg, const double* pd, int count, int u) {
  const bool wide = Wide_Path();
  const auto columns = [&](int b_from, int b_to) {
    if (wide)
      Triangle_Sums_Wide(col, pg, pd, count, u, b_from, b_to);
    else
      Triangle_Sums_Narrow(col, pg, pd, count, u, b_from, b_to);
  };
  if (u < HELPED_COLUMNS || !plat::threads::help_served()) return columns(0, u);
  // Piece k ends at the group of columns where the triangle's elements
  // reach (k + 1) / HELP_PIECES of their number.
  int ends[HELP_PIECES + 1];
  ends[0] = 0;
  for (int k = 1; k <= HELP_PIECES; ++k) {
    const double reach = std::sqrt(static_cast<double>(k) / HELP_PIECES) * u;
    const int b = static_cast<int>(std::ceil(reach / TILE_COLUMNS)) * TILE_COLUMNS;
    ends[k] = k == HELP_PIECES ? u : std::clamp(b, ends[k - 1], u);
  }
  plat::threads::offer_help(HELP_PIECES, [&](int k) {
    if (ends[k] < ends[k + 1]) columns(ends[k], ends[k + 1]);
  });
}

void Add_Block() {
  Gathered_Block& B = Block;
  const int count = B.count;
  if (count == 0) return;
  B.count = 0;
  const long work = B.work;
  B.work = 0;
  const auto each_at_once = [&] {
    for (int k = 0; k < count; ++k) {
      const int e = B.start[static_cast<std::size_t>(k)];
      Add_One(B.residual[static_cast<std::size_t>(k)], &B.index[static_cast<std::size_t>(e)],
              &B.g[static_cast<std::size_t>(e)], &B.d[static_cast<std::size_t>(e)],
              static_cast<std::size_t>(B.start[static_cast<std::size_t>(k) + 1] - e));
    }
  };
  // The parameter numbers of the block, in increasing order.  Most blocks
  // of a profile list the same numbers at every observation: those are the
  // first observation's.
  const std::size_t m0 = static_cast<std::size_t>(B.start[1]);
  bool same = true;
  for (int k = 1; k < count && same; ++k) {
    const std::size_t e0 = static_cast<std::size_t>(B.start[static_cast<std::size_t>(k)]);
    same = static_cast<std::size_t>(B.start[static_cast<std::size_t>(k) + 1]) - e0 == m0 &&
           std::equal(&B.index[0], &B.index[0] + m0, &B.index[e0]);
  }
  int lo = B.index[0], hi = B.index[0];
  for (int k = 0; k < count; ++k) {
    lo = std::min(lo, B.index[static_cast<std::size_t>(B.start[static_cast<std::size_t>(k)])]);
    hi = std::max(hi, B.index[static_cast<std::size_t>(B.start[static_cast<std::size_t>(k) + 1] - 1)]);
  }
  B.params.clear();
  if (same) {
    B.params.assign(&B.index[0], &B.index[0] + m0);
  } else {
    B.where.assign(static_cast<std::size_t>(hi - lo + 1), -1);
    const std::size_t used = static_cast<std::size_t>(B.start[static_cast<std::size_t>(count)]);
    for (std::size_t e = 0; e < used; ++e) B.where[static_cast<std::size_t>(B.index[e] - lo)] = 0;
    for (int p = lo; p <= hi; ++p)
      if (B.where[static_cast<std::size_t>(p - lo)] == 0) {
        B.where[static_cast<std::size_t>(p - lo)] = static_cast<int>(B.params.size());
        B.params.push_back(p);
      }
  }
  const int u = static_cast<int>(B.params.size());
  const int ld = (u + 15) / 16 * 16;
  // Observations whose parameter numbers hardly overlap are cheaper one by
  // one than as dense rows of the whole block.
  if (static_cast<double>(count) * ld * ld > 6.0 * static_cast<double>(work)) return each_at_once();

  // Dense rows of the block in their panels, zero where an observation has
  // no derivative and beyond u.
  const int row_panels = (u + TILE_ROWS - 1) / TILE_ROWS, column_panels = (u + TILE_COLUMNS - 1) / TILE_COLUMNS;
  const auto at_least = [](std::vector<double>& x, std::size_t size) {
    if (x.size() < size) x.resize(size);
  };
  at_least(B.pg, static_cast<std::size_t>(row_panels) * BLOCK * TILE_ROWS);
  at_least(B.pd, static_cast<std::size_t>(column_panels) * BLOCK * TILE_COLUMNS);
  at_least(B.v, static_cast<std::size_t>(row_panels) * TILE_ROWS);
  double* const pg = B.pg.data();
  double* const pd = B.pd.data();
  // Observation k's place in panel t.
  const auto row_at = [&](int t, int k) { return pg + (static_cast<std::size_t>(t) * BLOCK + static_cast<std::size_t>(k)) * TILE_ROWS; };
  const auto column_at = [&](int t, int k) {
    return pd + (static_cast<std::size_t>(t) * BLOCK + static_cast<std::size_t>(k)) * TILE_COLUMNS;
  };
  for (int k = 0; k < count; ++k) {
    const int e0 = B.start[static_cast<std::size_t>(k)], e1 = B.start[static_cast<std::size_t>(k) + 1];
    const double* const g = &B.g[static_cast<std::size_t>(e0)];
    const float* const d = &B.d[static_cast<std::size_t>(e0)];
    // Every parameter of the block, in the same order: the panels are
    // filled in stretches, the whole ones first.
    const bool dense = e1 - e0 == u;
    const int whole_rows = dense ? u / TILE_ROWS : 0, whole_columns = dense ? u / TILE_COLUMNS : 0;
    for (int t = 0; t < whole_rows; ++t) std::memcpy(row_at(t, k), g + t * TILE_ROWS, TILE_ROWS * sizeof(double));
    for (int t = whole_rows; t < row_panels; ++t) {
      double* const to = row_at(t, k);
      const int a0 = t * TILE_ROWS, n = dense ? u - a0 : 0;
      for (int i = 0; i < TILE_ROWS; ++i) to[i] = i < n ? g[a0 + i] : 0.0;
    }
    for (int t = 0; t < whole_columns; ++t) {
      double* const to = column_at(t, k);
      const float* const from = d + t * TILE_COLUMNS;
      for (int j = 0; j < TILE_COLUMNS; ++j) to[j] = from[j];
    }
    for (int t = whole_columns; t < column_panels; ++t) {
      double* const to = column_at(t, k);
      const int b0 = t * TILE_COLUMNS, n = dense ? u - b0 : 0;
      for (int j = 0; j < TILE_COLUMNS; ++j) to[j] = j < n ? static_cast<double>(d[b0 + j]) : 0.0;
    }
    if (dense) continue;
    for (int e = 0; e < e1 - e0; ++e) {
      const int a = B.where[static_cast<std::size_t>(B.index[static_cast<std::size_t>(e0 + e)] - lo)];
      row_at(a / TILE_ROWS, k)[a % TILE_ROWS] = g[e];
      column_at(a / TILE_COLUMNS, k)[a % TILE_COLUMNS] = d[e];
    }
  }

  // The block's part of the upper triangle, updated where it lies, and of
  // VX.
  const Sums_Target T = Current_Target();
  if (T.sums != nullptr)
    for (const int q : B.params) T.Used(q);
  const bool shown = Shown_At_Once(T);
  if (shown)
    for (int b = 0; b < u; ++b) {
      Take_Written(B.params[static_cast<std::size_t>(b)]);
      for (int a = 0; a <= b; ++a) Take_Written(B.params[static_cast<std::size_t>(a)], B.params[static_cast<std::size_t>(b)]);
    }
  // Parameters whose places follow one another (the usual block of a
  // profile) have each column's rows in one stretch, updated in place;
  // the others are copied out and back.
  const std::size_t first = T.At(B.params[0]);
  const bool stretch = T.At(B.params[static_cast<std::size_t>(u - 1)]) - first == static_cast<std::size_t>(u - 1);
  const std::size_t lds = static_cast<std::size_t>(u);
  if (!stretch) at_least(B.c, lds * lds);
  B.columns.resize(static_cast<std::size_t>(u));
  for (int b = 0; b < u; ++b) {
    double* const col = T.Column(B.params[static_cast<std::size_t>(b)]);
    double*& cb = B.columns[static_cast<std::size_t>(b)];
    if (stretch) {
      cb = col + first;
    } else {
      cb = &B.c[static_cast<std::size_t>(b) * lds];
      for (int a = 0; a <= b; ++a) cb[a] = col[T.At(B.params[static_cast<std::size_t>(a)])];
    }
    B.v[static_cast<std::size_t>(b)] = T.v[T.At(B.params[static_cast<std::size_t>(b)])];
  }
  for (int t = 0; t < row_panels; ++t) {
    double v[TILE_ROWS];
    std::memcpy(v, &B.v[static_cast<std::size_t>(t) * TILE_ROWS], sizeof v);
    const double* g = row_at(t, 0);
    for (int k = 0; k < count; ++k, g += TILE_ROWS) {
      const double r = B.residual[static_cast<std::size_t>(k)];
      for (int i = 0; i < TILE_ROWS; ++i) v[i] += g[i] * r;
    }
    std::memcpy(&B.v[static_cast<std::size_t>(t) * TILE_ROWS], v, sizeof v);
  }
  Rank_K_Update(B.columns.data(), pg, pd, count, u);
  for (int b = 0; b < u; ++b) {
    if (!stretch) {
      double* col = T.Column(B.params[static_cast<std::size_t>(b)]);
      const double* cb = B.columns[static_cast<std::size_t>(b)];
      for (int a = 0; a <= b; ++a) col[T.At(B.params[static_cast<std::size_t>(a)])] = cb[a];
    }
    T.v[T.At(B.params[static_cast<std::size_t>(b)])] = B.v[static_cast<std::size_t>(b)];
  }
  if (shown)
    for (int b = 0; b < u; ++b) {
      const int q = B.params[static_cast<std::size_t>(b)];
      st::VX(q) = static_cast<float>(T.v[q - 1]);
      for (int a = 0; a <= b; ++a) {
        const int p = B.params[static_cast<std::size_t>(a)];
        st::RJAC(p, q) = static_cast<float>(Sum_Of(p, q));
      }
    }
}

// The weighted-fit covariance of the cycle: on while some used pattern's
// weight is not 1; Down holds sum_p (1 - W_p) A_p, column-major, n x n
// (each element below the diagonal takes the terms of the one above it, in
// the same order, as they come).  A_p is what the current pattern adds to the
// matrix: only the elements (i, j) of two parameters that one of its
// observations holds change, so each parameter's column is kept as it was
// when the pattern's first observation of it came (no element of that
// column had changed yet); the pattern's share is then taken over the
// pairs of those parameters alone.
struct Weighted_Covariance {
  bool on = false, tracking = false;
  int n = 0;
  std::vector<double> down, before;
  std::vector<int> touched, column_of;  // column_of[q]: q's place in touched, -1 while not seen
};
Weighted_Covariance Weighted;

// Where the element of the parameters in places a <= b of touched is kept
// in before (a packed triangle).
std::size_t Pair_Place(std::size_t a, std::size_t b) { return b * (b + 1) / 2 + a; }

// Element (i, j) of the normal matrix as it stands.
double Current_Sum(int i, int j) {
  Fit_Normal_Sums();
  if (!Normal.deferred) Take_Written(i, j);
  return Sum_Of(i, j);
}

// The elements that pair a parameter an observation of the current
// pattern brings for the first time with itself and with those the
// pattern brought before it, as they stand before the observation is
// added.  Only the pattern's own observations change an element between
// two of its parameters, and none has yet held the new one, so an element
// is kept as it was when the pattern started, whichever of its two
// parameters came last.
void Keep_Columns_Before(std::span<const int> index) {
  Weighted_Covariance& w = Weighted;
  for (const int q : index) {
    if (q > w.n || w.column_of[static_cast<std::size_t>(q)] >= 0) continue;
    const std::size_t c = w.touched.size();
    w.column_of[static_cast<std::size_t>(q)] = static_cast<int>(c);
    w.touched.push_back(q);
    const std::size_t end = Pair_Place(c, c) + 1;
    if (w.before.size() < end) w.before.resize(std::max(end, 2 * w.before.size()));
    for (std::size_t t = 0; t <= c; ++t) {
      const int i = w.touched[t];
      w.before[Pair_Place(t, c)] = i <= q ? Current_Sum(i, q) : Current_Sum(q, i);
    }
  }
}

std::size_t At(int i, int j, int n) { return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i - 1); }

// The upper triangle (i <= j) of s = a b for n x n matrices stored by
// columns, when the product is symmetric: each element the sum of
// a(i, k) b(k, j) from 0 in the order of k.  The sums run over KB values
// of k at a time, each kept in s between those stretches (a double, as in
// a register), so every sum gets its terms as the plain loop gives them,
// to the last bit.  For a stretch the rows of a are packed 2W at a time
// (the k-th 2W values of a tile one after another), and a tile of 2W rows
// and four columns stays in registers over the stretch: the packed tile
// and the four columns' stretch of b are read from the nearest cache.
// This forms columns j0 .. j1 - 1 (j0 a multiple of four); the columns
// share nothing but a and b, which they only read.
template <typename V>
[[gnu::always_inline]] inline void Product_By_Columns(const double* a, const double* b, double* s, std::size_t n,
                                                      std::size_t j0, std::size_t j1, std::vector<double>& pack) {
  constexpr std::size_t W = sizeof(V) / sizeof(double), R = 2 * W, KB = 128;
  for (std::size_t j = j0; j < j1; ++j)
    for (std::size_t i = 0; i <= j; ++i) s[j * n + i] = 0.0;
  // The tiles of rows that the columns reach.
  const std::size_t tiles = std::min(n, j1 + 3) / R;
  pack.resize(tiles * R * KB);
  for (std::size_t k0 = 0; k0 < n; k0 += KB) {
    const std::size_t kc = std::min(KB, n - k0);
    for (std::size_t t = 0; t < tiles; ++t) {
      double* to = pack.data() + t * R * kc;
      for (std::size_t k = 0; k < kc; ++k)
        for (std::size_t r = 0; r < R; ++r) to[k * R + r] = a[(k0 + k) * n + t * R + r];
    }
    const auto plain = [&](std::size_t i, std::size_t j) {
      const double* bj = b + j * n;
      double x = s[j * n + i];
      for (std::size_t k = k0; k < k0 + kc; ++k) x += a[k * n + i] * bj[k];
      s[j * n + i] = x;
    };
    std::size_t j = j0;
    for (; j + 4 <= j1; j += 4) {
      const double* bj = b + j * n + k0;
      // The tiles of rows that reach the diagonal of the four columns.
      const std::size_t rows = j + 4;
      std::size_t i = 0;
      for (; i + R <= rows; i += R) {
        const double* tile = pack.data() + (i / R) * R * kc;
        V x[2][4];
        for (std::size_t u = 0; u < 4; ++u)
          for (std::size_t t = 0; t < 2; ++t) __builtin_memcpy(&x[t][u], s + (j + u) * n + i + t * W, sizeof(V));
        for (std::size_t k = 0; k < kc; ++k) {
          V y[2];
          __builtin_memcpy(&y[0], tile + k * R, sizeof(V));
          __builtin_memcpy(&y[1], tile + k * R + W, sizeof(V));
          for (std::size_t u = 0; u < 4; ++u) {
            const double bk = bj[u * n + k];
            x[0][u] += y[0] * bk;
            x[1][u] += y[1] * bk;
          }
        }
        for (std::size_t u = 0; u < 4; ++u)
          for (std::size_t t = 0; t < 2; ++t) __builtin_memcpy(s + (j + u) * n + i + t * W, &x[t][u], sizeof(V));
      }
      for (; i < rows; ++i)
        for (std::size_t u = 0; u < 4; ++u)
          if (i <= j + u) plain(i, j + u);
    }
    for (; j < j1; ++j)
      for (std::size_t i = 0; i <= j; ++i) plain(i, j);
  }
}

[[gnu::target("avx")]] void Product_Wide(const double* a, const double* b, double* s, std::size_t n, std::size_t j0,
                                          std::size_t j1, std::vector<double>& pack) {
  Product_By_Columns<Four_Doubles>(a, b, s, n, j0, j1, pack);
}
void Product_Narrow(const double* a, const double* b, double* s, std::size_t n, std::size_t j0, std::size_t j1,
                    std::vector<double>& pack) {
  Product_By_Columns<Two_Doubles>(a, b, s, n, j0, j1, pack);
}
// Columns j0 .. j1 - 1 of cd = c d for n x n matrices stored by columns,
// d sparse: each element of cd, from 0, gets the products of the non-zero
// d(k, j) in the order of k.
[[gnu::always_inline]] inline void Column_Products_Body(const double* c, const double* d, double* cd, std::size_t n,
                                                        std::size_t j0, std::size_t j1) {
  for (std::size_t j = j0; j < j1; ++j) {
    std::fill(cd + j * n, cd + j * n + n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
      const double dkj = d[j * n + k];
      if (dkj == 0.0) continue;
      const double* ck = c + k * n;
      double* cdj = cd + j * n;
      for (std::size_t i = 0; i < n; ++i) cdj[i] += ck[i] * dkj;
    }
  }
}
[[gnu::target("avx")]] void Column_Products_Wide(const double* c, const double* d, double* cd, std::size_t n,
                                                  std::size_t j0, std::size_t j1) {
  Column_Products_Body(c, d, cd, n, j0, j1);
}

void Column_Products(const double* c, const double* d, double* cd, std::size_t n) {
  const bool wide = Wide_Path();
  By_Column_Groups(n, [&](std::size_t j0, std::size_t j1) {
    if (wide)
      Column_Products_Wide(c, d, cd, n, j0, j1);
    else
      Column_Products_Body(c, d, cd, n, j0, j1);
  });
}

// The whole symmetric product s = a b: the elements below the diagonal are
// those above it.
void Symmetric_Product(const double* a, const double* b, double* s, std::size_t n) {
  const bool wide = Wide_Path();
  By_Column_Groups(n, [&](std::size_t j0, std::size_t j1) {
    std::vector<double> pack;
    if (wide)
      Product_Wide(a, b, s, n, j0, j1, pack);
    else
      Product_Narrow(a, b, s, n, j0, j1, pack);
  });
  for (std::size_t jj = 0; jj < n; ++jj)
    for (std::size_t ii = jj + 1; ii < n; ++ii) s[jj * n + ii] = s[ii * n + jj];
}

}  // namespace

// The inverse C in double precision and C Down of a solution, with its
// scale max(1, chi2): the weighted covariance is C - (C Down) C times the
// scale, each element converted to single precision before the scale.
struct Covariance_Parts {
  int n = 0;
  float scale = 1.0f;
  // Room for n x n elements each, left unset when taken: every element is
  // written before it is read, on the threads that form it (which so take
  // the first touch of fresh pages).
  std::unique_ptr<double[]> c, cd;
  std::size_t room = 0;
  // The elements off the diagonal formed so far for the calling thread
  // outside the loops (key: i in the high half, j in the low one): the
  // same few are asked for again and again, as the cell's metric
  // coefficients for every pattern.
  mutable std::unordered_map<std::uint64_t, float> formed;
  void fit(std::size_t size) {
    if (room >= size) return;
    c.reset();
    cd.reset();
    room = 0;
    c.reset(new double[size]);
    cd.reset(new double[size]);
    room = size;
  }
};

namespace {

std::shared_ptr<const Covariance_Parts> Pending;
// The most elements of one solution that Covariance_Element keeps.
constexpr std::size_t MOST_FORMED = 4096;

// Element (i, j) of (C Down) C: symmetric, its upper triangle summed (from
// 0 in the order of k) and the lower one taken from it, as the product of
// the whole matrices gives it.
double Product_Element(const Covariance_Parts& parts, int i, int j) {
  const std::size_t n = static_cast<std::size_t>(parts.n);
  const std::size_t r = static_cast<std::size_t>(std::min(i, j) - 1), t = static_cast<std::size_t>(std::max(i, j) - 1);
  const double* cd = parts.cd.get();
  const double* ct = parts.c.get() + t * n;
  double x = 0.0;
  for (std::size_t k = 0; k < n; ++k) x += cd[k * n + r] * ct[k];
  return x;
}

float Weighted_Element(const Covariance_Parts& parts, int i, int j, double product) {
  const double c = parts.c[At(i, j, parts.n)];
  return static_cast<float>(c - product) * parts.scale;
}

// A^-1 (A - Down) A^-1 = C - C Down C, C the inverse in RJAC(1..n, 1..n):
// the diagonal goes into RJAC at once, the parts are kept for the rest,
// and the other elements of RJAC are scaled (the inverse's image until the
// rest is formed).  False when the job takes the inverse as it is
// (nothing done).
// The parts of the last two solutions are kept for the next ones: the
// covariance of a cycle is held while the next cycle is solved (the kept
// solved cycle), and parts that nothing else holds any longer take the new
// one without the first touch of fresh pages.
std::array<std::shared_ptr<Covariance_Parts>, 2> Spare_Parts;

std::shared_ptr<Covariance_Parts> Free_Parts() {
  for (std::shared_ptr<Covariance_Parts>& spare : Spare_Parts)
    if (spare && spare.use_count() == 1) return spare;
  // New parts go to an empty place first: taking the place of parts still
  // held elsewhere while the other place stood empty left one place unused
  // for good, and every solution took new parts (and the first touch of
  // their pages).
  for (std::shared_ptr<Covariance_Parts>& spare : Spare_Parts)
    if (!spare) {
      spare = std::make_shared<Covariance_Parts>();
      return spare;
    }
  for (std::shared_ptr<Covariance_Parts>& spare : Spare_Parts)
    if (spare.use_count() > 1) {
      spare = std::make_shared<Covariance_Parts>();
      return spare;
    }
  return std::make_shared<Covariance_Parts>();
}

bool Apply_Weighted_Covariance(int n, float scale) {
  Weighted_Covariance& w = Weighted;
  if (!w.on || w.n != n) return false;
  w.on = false;
  const std::size_t nn = static_cast<std::size_t>(n);
  std::shared_ptr<Covariance_Parts> parts = Free_Parts();
  parts->n = n;
  parts->scale = scale;
  parts->fit(nn * nn);
  float* const inverse = &st::RJAC(1, 1);
  const std::size_t ld = static_cast<std::size_t>(st::RJAC.extent(1));
  double* const c = parts->c.get();
  double* const cd = parts->cd.get();
  double* const d = w.down.data();
  // The columns of C, the matrix's elements off the diagonal scaled as
  // they are taken, each group of columns its own (every element the one
  // it is on one thread).
  By_Column_Groups(nn, [&](std::size_t j0, std::size_t j1) {
    for (std::size_t j = j0; j < j1; ++j) {
      float* const col = inverse + j * ld;
      std::copy(col, col + nn, c + j * nn);
      for (std::size_t i = 0; i < nn; ++i)
        if (i != j) col[i] *= scale;
    }
  });
  Column_Products(c, d, cd, nn);
  // The diagonal, Product_Element's sums of eight elements side by side:
  // row r of C Down is read across its columns a line at a time, each
  // sum still in the order of k.
  By_Column_Groups(nn, [&](std::size_t j0, std::size_t j1) {
    constexpr std::size_t SIDE = 8;
    for (std::size_t r0 = j0; r0 < j1; r0 += SIDE) {
      const std::size_t r1 = std::min(j1, r0 + SIDE);
      double x[SIDE] = {};
      for (std::size_t k = 0; k < nn; ++k) {
        const double* const cdk = cd + k * nn;
        for (std::size_t r = r0; r < r1; ++r) x[r - r0] += cdk[r] * c[r * nn + k];
      }
      for (std::size_t r = r0; r < r1; ++r) {
        const int i = static_cast<int>(r) + 1;
        st::RJAC(i, i) = Weighted_Element(*parts, i, i, x[r - r0]);
      }
    }
  });
  parts->formed.clear();
  Pending = std::move(parts);
  return true;
}

}  // namespace

void Start_Weighted_Covariance() {
  Pending.reset();
  Weighted_Covariance& w = Weighted;
  w.on = false;
  w.n = std::max(st::N_Refined, 0);
  for (int p = 1; p <= std::clamp(st::N_Patterns, 0, st::MAX_PATTERNS); ++p)
    if (st::Patt_Flag(p) != 0 && st::W_PAT(p) != 1.0f) w.on = true;
  if (!w.on || w.n < 1) return;
  const std::size_t nn = static_cast<std::size_t>(w.n);
  // Cleared a group of columns at a time (on the threads for a large one).
  if (w.down.size() != nn * nn) {
    w.down.assign(nn * nn, 0.0);
  } else {
    double* const down = w.down.data();
    By_Column_Groups(nn, [&](std::size_t j0, std::size_t j1) { std::fill(down + j0 * nn, down + j1 * nn, 0.0); });
  }
  w.column_of.assign(static_cast<std::size_t>(w.n) + 1, -1);
  w.touched.clear();
  w.tracking = false;
}

void Begin_Pattern_Observations(int /*pattern*/) {
  Weighted_Covariance& w = Weighted;
  if (!w.on || w.n < 1) return;
  Add_Block();
  for (const int q : w.touched) w.column_of[static_cast<std::size_t>(q)] = -1;
  w.touched.clear();
  w.tracking = true;
}

void End_Pattern_Observations(int pattern) {
  Weighted_Covariance& w = Weighted;
  if (!w.on || w.n < 1 || !w.tracking) return;
  Add_Block();
  w.tracking = false;
  const double share = 1.0 - static_cast<double>(st::W_PAT(pattern));
  for (std::size_t cj = 0; cj < w.touched.size(); ++cj) {
    const int j = w.touched[cj];
    for (std::size_t ci = 0; ci < w.touched.size(); ++ci) {
      const int i = w.touched[ci];
      if (i > j) continue;
      const double kept = w.before[Pair_Place(std::min(ci, cj), std::max(ci, cj))];
      const double term = share * (Current_Sum(i, j) - kept);
      w.down[At(i, j, w.n)] += term;
      if (i != j) w.down[At(j, i, w.n)] += term;
    }
  }
}

void Gather_Observations() {
  Add_Block();
  if (!Normal.deferred) {
    Fit_Normal_Sums();
    Take_Written_Block();
    Normal.deferred = true;
  }
  Block.open = true;
}

void Add_Gathered_Observations() {
  Add_Block();
  Block.open = false;
  if (Normal.deferred) {
    Normal.deferred = false;
    Show_Block();
  }
}

void Open_Observation_Sums(Observation_Sums& sums, std::span<const int> numbers, int n) {
  Add_Block();
  const int size = numbers.empty() ? std::max(n, 0) : static_cast<int>(numbers.size());
  if (sums.size != size) {
    // Sums of another size are cleared whole; otherwise Add_Observation_Sums
    // left them at 0.
    sums.size = size;
    const std::size_t z = static_cast<std::size_t>(size);
    sums.a.assign(z * (z + 1) / 2, 0.0);
    sums.v.assign(z, 0.0);
    sums.used.assign(z, 0);
    sums.touched.clear();
  }
  sums.numbers = numbers.empty() ? nullptr : numbers.data();
  sums.places.clear();
  if (!numbers.empty()) {
    sums.places.assign(static_cast<std::size_t>(numbers.back()) + 1, -1);
    for (std::size_t k = 0; k < numbers.size(); ++k) sums.places[static_cast<std::size_t>(numbers[k])] = static_cast<int>(k);
  }
  sums.position = sums.places.empty() ? nullptr : sums.places.data();
  Open_Sums = &sums;
  sums.was_gathering = Block.open;
  Block.open = true;
}

void Close_Observation_Sums() {
  Observation_Sums* const sums = Open_Sums;
  if (sums == nullptr) return;
  Add_Block();
  Block.open = sums->was_gathering;
  Open_Sums = nullptr;
}

void Add_Observation_Sums(Observation_Sums& sums) {
  std::vector<int>& t = sums.touched;
  if (t.empty()) return;
  std::sort(t.begin(), t.end());
  const auto number = [&](int k) { return sums.numbers != nullptr ? sums.numbers[k] : k + 1; };
  if (Weighted.tracking) {
    thread_local std::vector<int> numbers;
    numbers.clear();
    for (const int k : t) numbers.push_back(number(k));
    Keep_Columns_Before(numbers);
  }
  Fit_Normal_Sums();
  const bool shown = !Normal.deferred;
  // Places that follow one another with numbers that follow one another
  // (a block of a profile): each column's rows in one stretch.
  const std::size_t places = t.size();
  if (!shown && static_cast<std::size_t>(t.back() - t.front()) == places - 1 &&
      static_cast<std::size_t>(number(t.back()) - number(t.front())) == places - 1) {
    const int a0 = t.front(), p0 = number(a0);
    for (std::size_t cb = 0; cb < places; ++cb) {
      const int b = a0 + static_cast<int>(cb);
      double* const col = &Sum_Of(p0, p0 + static_cast<int>(cb));
      double* const from = &sums.a[static_cast<std::size_t>(b) * static_cast<std::size_t>(b + 1) / 2 + static_cast<std::size_t>(a0)];
      for (std::size_t ca = 0; ca <= cb; ++ca) {
        col[ca] += from[ca];
        from[ca] = 0.0;
      }
      Normal.v[static_cast<std::size_t>(p0 - 1) + cb] += sums.v[static_cast<std::size_t>(b)];
      sums.v[static_cast<std::size_t>(b)] = 0.0;
      sums.used[static_cast<std::size_t>(b)] = 0;
    }
    t.clear();
    return;
  }
  for (std::size_t cb = 0; cb < t.size(); ++cb) {
    const int b = t[cb], q = number(b);
    double* const col = &Sum_Of(1, q);
    double* const from = &sums.a[static_cast<std::size_t>(b) * static_cast<std::size_t>(b + 1) / 2];
    for (std::size_t ca = 0; ca <= cb; ++ca) {
      const int a = t[ca], p = number(a);
      if (shown) Take_Written(p, q);
      col[p - 1] += from[a];
      from[a] = 0.0;
      if (shown) st::RJAC(p, q) = static_cast<float>(col[p - 1]);
    }
    if (shown) Take_Written(q);
    double& v = Normal.v[static_cast<std::size_t>(q - 1)];
    v += sums.v[static_cast<std::size_t>(b)];
    if (shown) st::VX(q) = static_cast<float>(v);
    sums.v[static_cast<std::size_t>(b)] = 0.0;
    sums.used[static_cast<std::size_t>(b)] = 0;
  }
  t.clear();
}

namespace {

// Whether the parameter numbers of an observation lie within the sums.
bool Within_Sums(const int* index, std::size_t m) {
  return index[0] >= 1 && index[m - 1] <= st::RJAC.extent(1) && index[m - 1] <= st::RJAC.extent(2) &&
         index[m - 1] <= st::VX.ubound();
}

// The place of the next observation's m entries after those gathered; the
// vectors only grow, their used length is the last start.
std::size_t Room_For(Gathered_Block& B, std::size_t m) {
  if (B.count == 0) {
    B.residual.clear();
    B.start.assign(1, 0);
  }
  const std::size_t e = static_cast<std::size_t>(B.start.back());
  if (B.index.size() < e + m) {
    const std::size_t size = std::max(e + m, 2 * B.index.size());
    B.index.resize(size);
    B.g.resize(size);
    B.d.resize(size);
  }
  return e;
}

// The observation whose m parameter numbers and derivatives stand at place
// e of the block: gathered, or, with a value that is not finite, added at
// once after the observations gathered before it.
void Gather_Entries(Gathered_Block& B, float w, float residual, std::size_t e, std::size_t m) {
  const float* const dp = &B.d[e];
  double* const gp = &B.g[e];
  // An exponent of all ones marks infinity or not-a-number; the product of
  // two finite floats is finite in double precision.
  constexpr std::uint32_t exponent = 0x7f800000u;
  std::uint32_t special = static_cast<std::uint32_t>((std::bit_cast<std::uint32_t>(residual) & exponent) == exponent) |
                          static_cast<std::uint32_t>((std::bit_cast<std::uint32_t>(w) & exponent) == exponent);
  const double wd = w;
  for (std::size_t k = 0; k < m; ++k) {
    special |= static_cast<std::uint32_t>((std::bit_cast<std::uint32_t>(dp[k]) & exponent) == exponent);
    gp[k] = wd * dp[k];
  }
  if (special == 0) {
    B.residual.push_back(residual);
    B.start.push_back(static_cast<int>(e + m));
    B.work += static_cast<long>(m) * static_cast<long>(m + 1) / 2;
    if (++B.count == BLOCK) Add_Block();
    return;
  }
  // Adding the block leaves the entries of this observation where they are.
  Add_Block();
  Add_One(residual, &B.index[e], gp, dp, m);
}

// The non-zero entries of d(1..n) (of either sign: the bits but the sign's
// are 0), their numbers to index and values to value; returns their count.
// A point has derivatives for few of the parameters of a job of many
// patterns: runs of entries that are all zero are passed over sixteen at a
// time, the others taken one by one (every entry written, the count moved
// past the non-zero ones), so the list is the one of the plain scan.
std::size_t Non_Zero_Entries(const float* d, int n, int* index, float* value) {
  constexpr int RUN = 16;
  std::size_t m = 0;
  const auto take = [&](int from, int to) {
    for (int p = from; p <= to; ++p) {
      const float v = d[p - 1];
      index[m] = p;
      value[m] = v;
      m += v != 0.0f ? 1 : 0;
    }
  };
  int p = 1;
  for (; p + RUN - 1 <= n; p += RUN) {
    std::uint32_t bits = 0;
    for (int k = 0; k < RUN; ++k) bits |= std::bit_cast<std::uint32_t>(d[p - 1 + k]) & 0x7fffffffu;
    if (bits != 0) take(p, p + RUN - 1);
  }
  take(p, n);
  return m;
}

}  // namespace

void Add_Observation(float w, float residual, std::span<const int> index, std::span<const float> value) {
  const std::size_t m = std::min(index.size(), value.size());
  if (m == 0 || w == 0.0f || !Within_Sums(index.data(), m)) return;
  // The sums of a block of points reach the matrix, and their columns are
  // kept, when the block is added.
  if (Open_Sums == nullptr && Weighted.tracking) Keep_Columns_Before(index.first(m));
  Gathered_Block& B = Block;
  if (B.open) {
    const std::size_t e = Room_For(B, m);
    std::copy(index.begin(), index.begin() + static_cast<std::ptrdiff_t>(m), &B.index[e]);
    std::copy(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(m), &B.d[e]);
    return Gather_Entries(B, w, residual, e, m);
  }
  thread_local std::vector<double> g;
  g.resize(m);
  for (std::size_t k = 0; k < m; ++k) g[k] = static_cast<double>(w) * value[k];
  Add_One(residual, index.data(), g.data(), value.data(), m);
}

void Add_Observation(float w, float residual, int n) {
  if (w == 0.0f) return;
  n = std::min<int>(n, static_cast<int>(st::DERIV.ubound()));
  if (n < 1) return;
  const float* d = &st::DERIV(1);
  Gathered_Block& B = Block;
  if (B.open) {
    // Scanned straight into the block's entries.
    const std::size_t e = Room_For(B, static_cast<std::size_t>(n));
    const std::size_t m = Non_Zero_Entries(d, n, &B.index[e], &B.d[e]);
    if (m == 0 || !Within_Sums(&B.index[e], m)) return;
    if (Open_Sums == nullptr && Weighted.tracking) Keep_Columns_Before(std::span<const int>(&B.index[e], m));
    return Gather_Entries(B, w, residual, e, m);
  }
  thread_local std::vector<int> index;
  thread_local std::vector<float> value;
  index.resize(static_cast<std::size_t>(n));
  value.resize(static_cast<std::size_t>(n));
  const std::size_t m = Non_Zero_Entries(d, n, index.data(), value.data());
  Add_Observation(w, residual, std::span<const int>(index.data(), m), std::span<const float>(value.data(), m));
}

void Add_Observation_At(float w, float residual, std::span<const int> candidates) {
  if (w == 0.0f || candidates.empty()) return;
  thread_local std::vector<int> index;
  thread_local std::vector<float> value;
  index.resize(candidates.size());
  value.resize(candidates.size());
  const int top = static_cast<int>(st::DERIV.ubound());
  const float* d = &st::DERIV(1);
  // Every candidate written, the count moved past the non-zero ones (of
  // either sign): the list of the whole scan.
  std::size_t m = 0;
  for (const int p : candidates) {
    if (p > top) break;
    const float v = d[p - 1];
    index[m] = p;
    value[m] = v;
    m += v != 0.0f ? 1 : 0;
  }
  Add_Observation(w, residual, std::span<const int>(index.data(), m), std::span<const float>(value.data(), m));
}

void List_Matrix_Before_Restraints(int cycle) {
  if (st::Mat != 3 || st::N_Refined < 1) return;
  List_Whole_Matrix(" => LSQ matrix and vector before applying restraints and inversion at cycle:", cycle);
}

void List_Matrix_Before_Inversion(int cycle) {
  if (st::N_Refined < 1) return;
  if (st::Mat == 2) {
    Header(" => Diagonal of LSQ matrix before inversion at cycle:", cycle);
    std::vector<fio::OutItem> items;
    for (int n = 1; n <= st::N_Refined; ++n) {
      items.emplace_back(n);
      items.emplace_back(st::RJAC(n, n));
    }
    fio::write(LISTING, "(8(I3,':',G9.2))", items);
  } else if (st::Mat == 3) {
    List_Whole_Matrix(" => LSQ matrix and vector before inversion at cycle:", cycle);
  }
}

int Singular_Parameter() { return Singular_Number; }

std::string Parameter_Label(int n) {
  if (st::NAMPAR.allocated() && n >= st::NAMPAR.lbound() && n <= st::NAMPAR.ubound() &&
      !plat::is_blank(st::NAMPAR(n)))
    return std::string(plat::trimmed(st::NAMPAR(n)));
  return "parameter " + std::to_string(n);
}

int Solve_Normal_Equations(float chi2) {
  const int n = st::N_Refined;
  if (n < 1) return 0;
  {
    // Each group of columns takes its part below the diagonal from the
    // rows above it, a square at a time.
    float* const m = &st::RJAC(1, 1);
    const std::size_t ld = static_cast<std::size_t>(st::RJAC.extent(1)), nn = static_cast<std::size_t>(n);
    By_Column_Groups(nn, [&](std::size_t j0, std::size_t j1) {
      for (std::size_t i0 = j0; i0 < nn; i0 += TILE)
        for (std::size_t j = j0; j < j1; ++j)
          for (std::size_t i = std::max(i0, j + 1); i < std::min(nn, i0 + TILE); ++i) m[j * ld + i] = m[i * ld + j];
    });
  }
  if (const int k = Unusable_Parameter(n); k != 0) {
    Report_Singular(k);
    return 1;
  }
  Pending.reset();
  if (n == 1) {
    Invert_One(st::RJAC, st::VX, st::Condition_Number);
  } else {
    // The sums of the symmetrised matrix, each element as written where it
    // is no longer the image of its sum: the upper triangle of the sums,
    // whose lower one the inverse reads from it.
    Fit_Normal_Sums();
    const std::size_t nn = static_cast<std::size_t>(n);
    // Column j's sums are its own (on the threads a group of columns each).
    By_Column_Groups(nn, [&](std::size_t j0, std::size_t j1) {
      for (int j = static_cast<int>(j0) + 1; j <= static_cast<int>(j1); ++j) {
        for (int i = 1; i <= j; ++i) Take_Written(i, j);
        Take_Written(j);
      }
    });
    Gauss_Jordan(Normal.a.get(), Normal.ld, Normal.v.data(), st::RJAC, st::VX, n, st::Condition_Number, true);
  }
  const float scale = std::max(1.0f, chi2);
  // The weighted covariance scales the matrix itself (its diagonal carries
  // the scale already).
  if (!Apply_Weighted_Covariance(n, scale))
    By_Column_Groups(static_cast<std::size_t>(n), [&](std::size_t j0, std::size_t j1) {
      for (int j = static_cast<int>(j0) + 1; j <= static_cast<int>(j1); ++j)
        for (int i = 1; i <= n; ++i) st::RJAC(i, j) *= scale;
    });

  if (!Previous_Shift.allocated() || Previous_Shift.ubound() < n) {
    plat::FArray<float, 1> grown({plat::Bounds{1, std::max(n, st::MaxPARAM)}}, 0.0f);
    if (Previous_Shift.allocated())
      for (long k = 1; k <= Previous_Shift.ubound(); ++k) grown(k) = Previous_Shift(k);
    Previous_Shift = std::move(grown);
  }
  for (int k = 1; k <= n; ++k) {
    // A parameter that has not moved yet (previous shift 0) has no direction
    // to reverse: its first shift passes whole, whatever its sign.  Halving
    // every negative first shift broke the step of parameters that must
    // move together, as the two metric coefficients of a rhombohedral cell.
    const float v = st::VX(k), u = Previous_Shift(k);
    const bool same_sign = u == 0.0f || (v < 0.0f) == (u < 0.0f);
    if (same_sign || std::abs(v) < 0.75f * std::abs(u)) {
      Previous_Shift(k) = v;
    } else {
      st::VX(k) = 0.5f * v;
      // The parameter remembers the halved shift it moved by, so that the
      // next shift of the same sign passes whole: only a change of direction
      // is damped again.  Compared with an older shift, every later shift in
      // the new direction would be halved until it fell below three quarters
      // of that shift (after a small first shift, or none in the first cycle,
      // for many cycles).
      Previous_Shift(k) = st::VX(k);
    }
  }
  return 0;
}

void Clear_Normal_Equations(int n) {
  Fit_Normal_Sums();
  By_Column_Groups(static_cast<std::size_t>(std::max(n, 0)), [&](std::size_t j0, std::size_t j1) {
    for (int j = static_cast<int>(j0) + 1; j <= static_cast<int>(j1); ++j) {
      st::VX(j) = 0.0f;
      Normal.v[static_cast<std::size_t>(j - 1)] = 0.0;
      for (int i = 1; i <= n; ++i) {
        st::RJAC(i, j) = 0.0f;
        Sum_Of(i, j) = 0.0;
      }
    }
  });
}

void Add_Normal_Term(int p, int q, double term) {
  Fit_Normal_Sums();
  if (!Normal.deferred) Take_Written(p, q);
  Sum_Of(p, q) += term;
  if (!Normal.deferred) st::RJAC(p, q) = static_cast<float>(Sum_Of(p, q));
}

void Add_Right_Hand_Term(int p, double term) {
  Fit_Normal_Sums();
  if (!Normal.deferred) Take_Written(p);
  double& v = Normal.v[static_cast<std::size_t>(p - 1)];
  v += term;
  if (!Normal.deferred) st::VX(p) = static_cast<float>(v);
}

int Covariance_Extent() {
  return st::RJAC.allocated() ? static_cast<int>(std::min(st::RJAC.extent(1), st::RJAC.extent(2))) : 0;
}

float Covariance_Element(int i, int j) {
  if (Pending && i != j && i >= 1 && j >= 1 && i <= Pending->n && j <= Pending->n) {
    const Covariance_Parts& parts = *Pending;
    // A loop's tasks form theirs themselves.
    if (plat::threads::in_loop()) return Weighted_Element(parts, i, j, Product_Element(parts, i, j));
    const std::uint64_t key = static_cast<std::uint64_t>(i) << 32 | static_cast<std::uint32_t>(j);
    if (const auto kept = parts.formed.find(key); kept != parts.formed.end()) return kept->second;
    const float x = Weighted_Element(parts, i, j, Product_Element(parts, i, j));
    if (parts.formed.size() < MOST_FORMED) parts.formed.emplace(key, x);
    return x;
  }
  return st::RJAC(i, j);
}

float Covariance_Diagonal(int n) { return st::RJAC(n, n); }

void Complete_Covariance() {
  if (!Pending) return;
  const std::shared_ptr<const Covariance_Parts> parts = std::move(Pending);
  const int n = parts->n;
  if (n > Covariance_Extent()) {
    std::fprintf(stderr, "internal error: a covariance of %d parameters cannot be formed in a normal matrix of %d\n",
                 n, Covariance_Extent());
    std::abort();
  }
  const std::size_t nn = static_cast<std::size_t>(n);
  const std::unique_ptr<double[]> product(new double[nn * nn]);
  Symmetric_Product(parts->cd.get(), parts->c.get(), product.get(), nn);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) st::RJAC(i, j) = Weighted_Element(*parts, i, j, product[At(i, j, n)]);
}

const plat::FArray<float, 2>& Covariance_Matrix() {
  Complete_Covariance();
  return st::RJAC;
}

void Keep_Covariance(int n, Kept_Covariance& kept) {
  kept.n = std::clamp(n, 0, Covariance_Extent());
  const std::size_t nn = static_cast<std::size_t>(kept.n);
  kept.block.resize(nn * nn);
  // A group of columns at a time (on the threads for a large block).
  float* const to = kept.block.data();
  By_Column_Groups(nn, [&](std::size_t j0, std::size_t j1) {
    for (std::size_t j = j0; j < j1; ++j) {
      const float* const column = &st::RJAC(1, static_cast<int>(j) + 1);
      std::copy(column, column + nn, to + j * nn);
    }
  });
  kept.parts = Pending;
}

void Restore_Covariance(const Kept_Covariance& kept) {
  if (kept.n > Covariance_Extent()) {
    std::fprintf(stderr, "internal error: a kept covariance of %d parameters cannot go back into a normal matrix of %d\n",
                 kept.n, Covariance_Extent());
    std::abort();
  }
  const std::size_t nn = static_cast<std::size_t>(kept.n);
  const float* const from = kept.block.data();
  By_Column_Groups(nn, [&](std::size_t j0, std::size_t j1) {
    for (std::size_t j = j0; j < j1; ++j)
      std::copy(from + j * nn, from + (j + 1) * nn, &st::RJAC(1, static_cast<int>(j) + 1));
  });
  Pending = kept.parts;
}

void Forget_Covariance() { Pending.reset(); }

Vector_Path Processor_Vector_Path() { return Processor_Is_Wide() ? Vector_Path::Wide : Vector_Path::Narrow; }

Vector_Path Use_Vector_Path(Vector_Path path) {
  Narrow_Asked.store(path == Vector_Path::Narrow, std::memory_order_relaxed);
  return Wide_Path() ? Vector_Path::Wide : Vector_Path::Narrow;
}

void Invert_Normal_Matrix(plat::FArray<float, 2>& a, plat::FArray<float, 1>& b, int n, float& cond) {
  if (n < 1) {
    cond = 0.0f;
    return;
  }
  Invert_Block(a, b, n, cond);
}

void Invert_Normal_Matrix(std::span<const double> a, std::span<const double> b, int n, plat::FArray<float, 2>& inverse,
                          plat::FArray<float, 1>& x, float& cond) {
  if (n < 1) {
    cond = 0.0f;
    return;
  }
  const std::size_t nn = static_cast<std::size_t>(n);
  if (n == 1) {
    cond = 1.0f;
    inverse(1, 1) = static_cast<float>(1.0 / a[0]);
    x(1) = static_cast<float>(b[0] / a[0]);
    return;
  }
  Gauss_Jordan(a.data(), nn, b.data(), inverse, x, n, cond);
}

double Normal_Sum(int p, int q) { return Current_Sum(p, q); }

double Right_Hand_Sum(int p) {
  Fit_Normal_Sums();
  if (!Normal.deferred) Take_Written(p);
  return Normal.v[static_cast<std::size_t>(p - 1)];
}

}  // namespace engine::lsq
