#include "engine/lsq/normal_equations.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/state/fit_statistics.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::lsq {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

plat::FArray<float, 1> Previous_Shift;

namespace {

constexpr int LISTING = 7;
constexpr float DIAGONAL_FLOOR = 1.0E-30f;
constexpr double PIVOT_FLOOR = 1.0E-40;

// The block a(1..n, 1..n) becomes its inverse and b(1..n) the solution, by
// Gauss-Jordan elimination in double precision on equilibrated rows with
// partial pivoting through a row order; cond the row-sum norm of a times the
// column-sum norm of its inverse.  A vanishing pivot ends the program.
// Ends the program (Stop_Warning with its flag set does not come back).
void Singular_Pivot() {
  io::write_record(LISTING, " ==> Singular matrix!!, fix some parameters!");
  st::Write_Line(" Singular matrix!!, fix some parameters!");
  st::Stop_Warning(" Singular Matrix!! ", 1);
}

void Gauss_Jordan(plat::FArray<float, 2>& a, plat::FArray<float, 1>& b, int n, float& cond) {
  const std::size_t nn = static_cast<std::size_t>(n);
  // Row-major work copy: w[(r-1) n + (j-1)] is element (r, j).
  std::vector<double> w(nn * nn), v(nn), s(nn);
  std::vector<int> order(nn);
  double norm = 0.0;
  for (int i = 1; i <= n; ++i) {
    double* row = &w[(i - 1) * nn];
    double big = 0.0, sum = 0.0;
    for (int j = 1; j <= n; ++j) {
      row[j - 1] = a(i, j);
      big = std::max(big, std::abs(row[j - 1]));
      sum += std::abs(row[j - 1]);
    }
    // A row without a finite non-zero element has no pivot.
    if (!(big > 0.0) || !std::isfinite(sum)) return Singular_Pivot();
    norm = std::max(norm, sum);
    s[i - 1] = big;
    order[i - 1] = i;
    v[i - 1] = static_cast<double>(b(i)) / big;
    for (std::size_t j = 0; j < nn; ++j) row[j] /= big;
  }

  for (int k = 1; k <= n; ++k) {
    int best = k;
    double amax = std::abs(w[(order[k - 1] - 1) * nn + (k - 1)]);
    for (int t = k + 1; t <= n; ++t) {
      const double e = std::abs(w[(order[t - 1] - 1) * nn + (k - 1)]);
      if (e > amax) {
        amax = e;
        best = t;
      }
    }
    std::swap(order[k - 1], order[best - 1]);
    const int r = order[k - 1];
    double* prow = &w[(r - 1) * nn];
    const double p = prow[k - 1];
    if (!(std::abs(p) >= PIVOT_FLOOR)) return Singular_Pivot();
    prow[k - 1] = 1.0;
    for (std::size_t j = 0; j < nn; ++j) prow[j] /= p;
    v[r - 1] /= p;
    const double vr = v[r - 1];
    for (int m = 1; m <= n; ++m) {
      if (m == k) continue;
      const int rm = order[m - 1];
      double* mrow = &w[(rm - 1) * nn];
      const double q = mrow[k - 1];
      if (q == 0.0) continue;
      // Element (rm, k) ends as 0 - q / p, the others as element - pivot row x q.
      mrow[k - 1] = 0.0;
      v[rm - 1] -= vr * q;
      for (std::size_t j = 0; j < nn; ++j) mrow[j] -= prow[j] * q;
    }
  }

  // Back through the row order and the scales: element (o(i), t) belongs to
  // row i, column o(t) of the inverse of the unscaled matrix.
  for (int i = 1; i <= n; ++i) {
    const int ri = order[i - 1];
    const double* row = &w[(ri - 1) * nn];
    b(i) = static_cast<float>(v[ri - 1]);
    for (int t = 1; t <= n; ++t) {
      const int ct = order[t - 1];
      a(i, ct) = static_cast<float>(row[t - 1] / s[ct - 1]);
    }
  }
  double colmax = 0.0;
  for (int j = 1; j <= n; ++j) {
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) sum += std::abs(static_cast<double>(a(i, j)));
    colmax = std::max(colmax, sum);
  }
  cond = static_cast<float>(norm * colmax);
}

void Invert_Block(plat::FArray<float, 2>& a, plat::FArray<float, 1>& b, int n, float& cond) {
  if (n == 1) {
    cond = 1.0f;
    a(1, 1) = 1.0f / a(1, 1);
    b(1) = b(1) * a(1, 1);
    return;
  }
  Gauss_Jordan(a, b, n, cond);
}

// True when parameter n of the symmetrised matrix cannot be solved for: a
// diagonal below the floor, or a non-finite element in its row or in VX.
bool Unusable(int n, int size) {
  const float d = st::RJAC(n, n);
  if (!(d >= DIAGONAL_FLOOR) || !std::isfinite(d) || !std::isfinite(st::VX(n))) return true;
  for (int i = 1; i <= size; ++i)
    if (!std::isfinite(st::RJAC(i, n))) return true;
  return false;
}

void Report_Singular(int n) {
  std::string name;
  if (st::NAMPAR.allocated() && n >= st::NAMPAR.lbound() && n <= st::NAMPAR.ubound())
    name = std::string(plat::trimmed(st::NAMPAR(n)));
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

void Add_Observation(float w, float residual, std::span<const int> index, std::span<const float> value) {
  const std::size_t m = std::min(index.size(), value.size());
  if (m == 0 || w == 0.0f) return;
  const long ld = st::RJAC.extent(1);
  if (index[0] < 1 || index[m - 1] > ld || index[m - 1] > st::RJAC.extent(2) || index[m - 1] > st::VX.ubound())
    return;
  thread_local std::vector<float> g;
  g.resize(m);
  for (std::size_t k = 0; k < m; ++k) {
    g[k] = w * value[k];
    st::VX(index[k]) += g[k] * residual;
  }
  float* const base = &st::RJAC(1, 1);
  const int first = index[0];
  const bool contiguous = index[m - 1] - first == static_cast<int>(m) - 1;
  // Column outer: the rows p <= q of column q lie one after another.
  for (std::size_t kq = 0; kq < m; ++kq) {
    float* const col = base + static_cast<std::size_t>(index[kq] - 1) * static_cast<std::size_t>(ld);
    const float dq = value[kq];
    if (contiguous) {
      float* const c = col + (first - 1);
      for (std::size_t kp = 0; kp <= kq; ++kp) c[kp] += g[kp] * dq;
    } else {
      for (std::size_t kp = 0; kp <= kq; ++kp) col[index[kp] - 1] += g[kp] * dq;
    }
  }
}

void Add_Observation(float w, float residual, int n) {
  if (w == 0.0f) return;
  n = std::min<int>(n, static_cast<int>(st::DERIV.ubound()));
  thread_local std::vector<int> index;
  thread_local std::vector<float> value;
  index.clear();
  value.clear();
  const float* d = n >= 1 ? &st::DERIV(1) : nullptr;
  for (int p = 1; p <= n; ++p) {
    if (d[p - 1] == 0.0f) continue;
    index.push_back(p);
    value.push_back(d[p - 1]);
  }
  Add_Observation(w, residual, index, value);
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

int Solve_Normal_Equations(float chi2) {
  const int n = st::N_Refined;
  if (n < 1) return 0;
  for (int j = 1; j <= n; ++j)
    for (int i = j + 1; i <= n; ++i) st::RJAC(i, j) = st::RJAC(j, i);
  for (int k = 1; k <= n; ++k) {
    if (Unusable(k, n)) {
      Report_Singular(k);
      return 1;
    }
  }
  Invert_Block(st::RJAC, st::VX, n, st::Condition_Number);

  const float scale = std::max(1.0f, chi2);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) st::RJAC(i, j) *= scale;

  if (!Previous_Shift.allocated() || Previous_Shift.ubound() < n) {
    plat::FArray<float, 1> grown({plat::Bounds{1, std::max(n, st::MaxPARAM)}}, 0.0f);
    if (Previous_Shift.allocated())
      for (long k = 1; k <= Previous_Shift.ubound(); ++k) grown(k) = Previous_Shift(k);
    Previous_Shift = std::move(grown);
  }
  for (int k = 1; k <= n; ++k) {
    const float v = st::VX(k), u = Previous_Shift(k);
    const bool same_sign = (v < 0.0f) == (u < 0.0f);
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

void Invert_Normal_Matrix(plat::FArray<float, 2>& a, plat::FArray<float, 1>& b, int n, float& cond) {
  if (n < 1) {
    cond = 0.0f;
    return;
  }
  Invert_Block(a, b, n, cond);
}

}  // namespace engine::lsq
