/*
 * Refines reflection intensities together with the profile parameters by eliminating them from the
 * normal equations, for a single pattern with an intensity-matching phase. Begin_Matching_Terms
 * assigns reflections to shared columns; for each point Note_Term gathers intensity derivatives
 * and Add_Point adds them to the blocks A, B and C. Reduce_Matching_Equations replaces the normal
 * equations by the reduced system. Once VX holds the parameter shifts, Matching_Intensity_Shifts
 * recovers those of the intensities, which are then applied and raised where not positive. The
 * state between these calls lives in T, so their order is fixed.
 */
#include "engine/lsq/matching_step.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/lsq/normal_equations.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"

namespace engine::lsq {

namespace st = engine::state;
namespace pf = engine::profile;

namespace detail {
// On from a successful Begin_Matching_Terms until Reduce_Matching_Equations is entered.
bool Matching_Terms_On = false;
}  // namespace detail

namespace {

// Positions closer than this fraction of their value coincide.
constexpr float COINCIDENT = 1.0e-6f;
// A pivot below this fraction of its diagonal holds the column.
constexpr double HELD_PIVOT = 1.0e-10;

// The terms of one cycle's walk.
struct Terms {
  // pattern is 0 when no terms are gathered; n counts the parameters, m the columns handed out so
  // far, and band is the largest column distance that b can hold.
  int pattern = 0, n = 0, m = 0, band = 0;
  std::vector<int> column;   // per reflection (from 1): its column, -1 before it is seen, -2 none
  std::vector<int> partner;  // per reflection: the reflection whose column it shares (itself mostly)
  std::vector<double> weight;  // per reflection: its FF over that of its partner
  // b holds the upper band of B: entry (j, j + d) is at j * (band + 1) + d. c couples intensities
  // to parameters, and vi is the right-hand side of the intensities.
  std::vector<double> b, c, vi;
  std::vector<std::pair<int, float>> point;  // the terms of the point being calculated (column, g)
  std::vector<double> d;                     // derivative values of the point
  std::vector<int> live;                     // the parameters of the point with a derivative
  std::vector<double> a, vp;                 // A (n x n, upper triangle) and v_p in double precision
  // True only after the reduced system has been loaded; without it there are no intensity shifts
  // to recover.
  bool taken = false;
  Reduced_System reduced;
} T;

// The number of reflections of pattern p that may be indexed: the sum over the phases, with
// negative counts taken as 0, cut to the allocated sizes.
int Reflections(int p) {
  int n = 0;
  for (int f = 1; f <= std::min(st::Nph, st::MAX_PHASES); ++f) n += std::max(st::Nrefl_Phase(f, p), 0);
  n = std::min(n, st::MaxREFLX);
  if (st::IREFS.allocated()) n = std::min(n, static_cast<int>(st::IREFS.extent(1)));
  if (st::FF.allocated()) n = std::min(n, static_cast<int>(st::FF.extent(1)));
  return n;
}

bool Matching_Phase(int f, int p) {
  return f >= 1 && f <= st::MAX_PHASES && f <= st::Nph && std::abs(st::Jbt(f)) == 2 && std::abs(st::Irf(f, p)) != 4 &&
         st::Contrib(f, p) != 0;
}

// The band grows to hold columns j and j + d.
void Widen(int d) {
  const int old = T.band;
  // At least doubling keeps the number of rebuilds small. The row length changes with the band, so
  // entries must be copied one by one: going from band 1 to 2, entry (3, 4) moves from index 7 to
  // index 10.
  const int band = std::max(d, 2 * old);
  std::vector<double> b(static_cast<std::size_t>(T.m) * static_cast<std::size_t>(band + 1), 0.0);
  for (int j = 0; j < T.m; ++j)
    for (int e = 0; e <= old; ++e)
      b[static_cast<std::size_t>(j) * static_cast<std::size_t>(band + 1) + static_cast<std::size_t>(e)] =
          T.b[static_cast<std::size_t>(j) * static_cast<std::size_t>(old + 1) + static_cast<std::size_t>(e)];
  T.b = std::move(b);
  T.band = band;
}

// Columns are numbered in the order in which the walk first meets them. Reflections that overlap
// thus tend to get close numbers, which keeps the band narrow.
int New_Column() {
  const int j = T.m++;
  T.vi.push_back(0.0);
  T.b.resize(static_cast<std::size_t>(T.m) * static_cast<std::size_t>(T.band + 1), 0.0);
  // C is kept column after column (n values each) while it grows.
  T.c.resize(static_cast<std::size_t>(T.m) * static_cast<std::size_t>(T.n), 0.0);
  return j;
}

}  // namespace

void detail::Note_Term(int k, float g) {
  if (k < 1 || k >= static_cast<int>(T.column.size())) return;
  // The reference stays valid across New_Column, which grows b, c and vi but not the column list.
  int& col = T.column[static_cast<std::size_t>(T.partner[static_cast<std::size_t>(k)])];
  if (col == -2) return;
  if (col == -1) col = New_Column();
  // Turns the derivative by this reflection's intensity into one by its partner's. With a weight
  // of 0.5, a derivative of 0.2 counts as 0.1.
  g = static_cast<float>(g * T.weight[static_cast<std::size_t>(k)]);
  for (auto& [j, v] : T.point)
    if (j == col) {
      // Reflections sharing a column add up, so a point has one term for each column.
      v += g;
      return;
    }
  T.point.emplace_back(col, g);
}

// Adds one point to the blocks and empties the list of its terms. A non-empty support names the
// parameters that may have a derivative here; it must not name one twice, or that parameter would
// be summed more than once.
void detail::Add_Point(int pattern, float w, float residual, std::span<const int> support) {
  if (pattern != T.pattern || !(w > 0.0f)) {
    // The terms are dropped even when the point does not count; otherwise they would be added to
    // the next point.
    T.point.clear();
    return;
  }
  const int n = T.n;
  const auto N = static_cast<std::size_t>(n);
  T.d.assign(N, 0.0);
  T.live.clear();
  auto take = [](int q) {
    const double v = st::DERIV(q);
    // Parameters without a derivative are left out, so the double loop below runs over the live
    // ones alone.
    if (v == 0.0) return;
    T.d[static_cast<std::size_t>(q - 1)] = v;
    T.live.push_back(q - 1);
  };
  if (support.empty()) {
    for (int q = 1; q <= n; ++q) take(q);
  } else {
    for (int q : support)
      if (q >= 1 && q <= n) take(q);
  }
  // The profile block of every point, in double precision: the reduction
  // takes a difference of two close matrices.
  const double wd = static_cast<double>(w);
  for (std::size_t u = 0; u < T.live.size(); ++u) {
    const auto q = static_cast<std::size_t>(T.live[u]);
    const double wq = wd * T.d[q];
    T.vp[q] += wq * static_cast<double>(residual);
    for (std::size_t v = u; v < T.live.size(); ++v) {
      const auto r = static_cast<std::size_t>(T.live[v]);
      // Ordering the pair puts the sum in the upper triangle even if support is not sorted.
      T.a[std::min(q, r) * N + std::max(q, r)] += wq * T.d[r];
    }
  }
  if (T.point.empty()) return;
  for (std::size_t u = 0; u < T.point.size(); ++u) {
    const int a = T.point[u].first;
    const double ga = wd * static_cast<double>(T.point[u].second);
    T.vi[static_cast<std::size_t>(a)] += ga * static_cast<double>(residual);
    // This pointer survives the loop below, since Widen replaces b and leaves c alone.
    double* ca = &T.c[static_cast<std::size_t>(a) * static_cast<std::size_t>(n)];
    for (int q = 0; q < n; ++q) ca[q] += ga * T.d[static_cast<std::size_t>(q)];
    for (std::size_t v = 0; v < T.point.size(); ++v) {
      const int b = T.point[v].first;
      // Each pair is stored once, under its lower column. With w = 2 and terms 0.5 in column 3 and
      // 0.2 in column 4, B(3,3) gains 0.5, B(3,4) 0.2 and B(4,4) 0.08.
      if (b < a) continue;
      // Must come before the index below is formed, because that index depends on the band.
      if (b - a > T.band) Widen(b - a);
      T.b[static_cast<std::size_t>(a) * static_cast<std::size_t>(T.band + 1) + static_cast<std::size_t>(b - a)] +=
          ga * static_cast<double>(T.point[v].second);
    }
  }
  T.point.clear();
}

// Returns the number of the pattern, or 0 when the step does not apply. Exactly one pattern may be
// in use; it must not be integrated or have a Job beyond 1 in size, and it needs at least one
// matching phase.
int Matching_Pattern() {
  if (st::Cry != 0 || st::N_Refined < 1) return 0;
  int pattern = 0, used = 0;
  for (int p = 1; p <= std::min(st::N_Patterns, st::MAX_PATTERNS); ++p) {
    if (st::Patt_Flag(p) == 0) continue;
    ++used;
    if (st::Integrated_Pattern(p) || std::abs(st::Job(p)) > 1) return 0;
    for (int f = 1; f <= std::min(st::Nph, st::MAX_PHASES); ++f)
      if (Matching_Phase(f, p)) pattern = p;
  }
  return used == 1 ? pattern : 0;
}

bool Matching_Step_Applies() { return Matching_Pattern() != 0; }

// True when the width h centred on the reflection is not wholly inside the pattern. In a range of
// 10 to 90, a reflection at 10.1 with h = 0.3 reaches down to 9.95 and counts as a tail. Taking
// min and max allows for points in descending order, and the negated test makes a NaN a tail too.
bool Tail_Reflection(int k, int p) {
  const int points = std::min(st::N_Points(p), st::MaxPOINT);
  if (points < 1) return true;
  const float low = std::min(st::TXV(1, p), st::TXV(points, p));
  const float high = std::max(st::TXV(1, p), st::TXV(points, p));
  const float x = st::REFS(k, 2, p), h = std::abs(st::REFS(k, 1, p));
  return !(x - 0.5f * h >= low && x + 0.5f * h <= high);
}

// Resets the sums, then settles the columns in three passes: coinciding positions,
// second-wavelength copies, weights. The weights come last because they depend on the final
// partners.
void Begin_Matching_Terms(int n) {
  detail::Matching_Terms_On = false;
  T.taken = false;
  T.m = 0;
  T.pattern = n >= 1 ? Matching_Pattern() : 0;
  if (T.pattern == 0) return;
  const int p = T.pattern;
  const int nr = Reflections(p);
  T.n = n;
  T.band = 0;
  T.b.clear();
  T.c.clear();
  T.vi.clear();
  T.point.clear();
  T.a.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
  T.vp.assign(static_cast<std::size_t>(n), 0.0);
  // One entry more than there are reflections, as these are numbered from 1. The start value -2
  // excludes a reflection until it passes the tests below.
  T.column.assign(static_cast<std::size_t>(nr) + 1, -2);
  T.partner.assign(static_cast<std::size_t>(nr) + 1, 0);
  T.weight.assign(static_cast<std::size_t>(nr) + 1, 1.0);
  // Reflections of one phase at one position (the same spacing from
  // different planes) cannot be told apart: they share a column, their
  // intensities moving in the ratio they have, as the Le Bail step moves
  // them.
  std::vector<std::pair<float, int>> firsts;
  for (int k = 1; k <= nr; ++k) {
    T.partner[static_cast<std::size_t>(k)] = k;
    const pf::Reflection_Identity id = pf::Decode_Reflection(st::IREFS(k, p));
    if (!Matching_Phase(id.phase, p) || Tail_Reflection(k, p)) continue;
    T.column[static_cast<std::size_t>(k)] = -1;
    // Second-wavelength copies are kept out of the position comparison when Uni is 0; they are
    // paired by indices further down.
    if (id.wavelength <= 1 || st::Uni(p) != 0) firsts.emplace_back(st::REFS(k, 2, p), k);
  }
  // Sorted by position, then by number, so among equal positions the lowest number leads.
  std::sort(firsts.begin(), firsts.end());
  for (std::size_t u = 1; u < firsts.size(); ++u)
    for (std::size_t v = u; v-- > 0;) {
      const auto [x, j] = firsts[v];
      // The list is sorted, so the first position outside the tolerance ends the search. At 20 the
      // tolerance is 0.00002.
      if (!(firsts[u].first - x <= COINCIDENT * std::abs(x))) break;
      if (pf::Decode_Reflection(st::IREFS(j, p)).phase ==
          pf::Decode_Reflection(st::IREFS(firsts[u].second, p)).phase) {
        // Takes the partner of j and not j itself, so a run of coinciding reflections all point to
        // one leader. Note_Term follows a partner just once and depends on this.
        T.partner[static_cast<std::size_t>(firsts[u].second)] = T.partner[static_cast<std::size_t>(j)];
        break;
      }
    }
  // A second-wavelength copy shares the intensity of its first-wavelength
  // reflection, as the Le Bail step shares it.
  if (st::Uni(p) == 0)
    for (int k = 1; k <= nr; ++k) {
      if (T.column[static_cast<std::size_t>(k)] == -2) continue;
      const pf::Reflection_Identity id = pf::Decode_Reflection(st::IREFS(k, p));
      if (id.wavelength <= 1) continue;
      // Looks backwards for the same phase and indices. If the reflection found has no column,
      // this copy gets none either; if nothing is found, it keeps a column of its own.
      for (int j = k - 1; j >= 1; --j) {
        const pf::Reflection_Identity o = pf::Decode_Reflection(st::IREFS(j, p));
        if (o.phase == id.phase && o.h == id.h && o.k == id.k && o.l == id.l && st::IHKL(j, p) == st::IHKL(k, p)) {
          T.partner[static_cast<std::size_t>(k)] = T.partner[static_cast<std::size_t>(j)];
          break;
        }
      }
    }
  for (int k = 1; k <= nr; ++k) {
    const double lead = st::FF(T.partner[static_cast<std::size_t>(k)], p), own = st::FF(k, p);
    // With intensities of 50 here and 200 for the partner the weight is 0.25. It stays 1 unless
    // both are positive, as a ratio has no meaning then.
    if (lead > 0.0 && own > 0.0) T.weight[static_cast<std::size_t>(k)] = own / lead;
  }
  detail::Matching_Terms_On = true;
}

// Eliminates the m intensities: s = A - C B^-1 C^T and r = vp - C B^-1 vi, keeping y = B^-1 vi and
// x = B^-1 C^T for the way back. It expects a in full and c by rows of length m; b comes by value
// because it is factored in place. With A = 10, C = 4, B = 2, vp = 5 and vi = 1, this gives y =
// 0.5, x = 2, s = 2 and r = 3.
Reduced_System Reduce_Banded(int n, int m, int band, const std::vector<double>& a, const std::vector<double>& vp,
                             const std::vector<double>& c, std::vector<double> b, const std::vector<double>& vi) {
  Reduced_System out;
  const auto W = static_cast<std::size_t>(band + 1);
  auto B = [&](int j, int d) -> double& { return b[static_cast<std::size_t>(j) * W + static_cast<std::size_t>(d)]; };
  out.held.assign(static_cast<std::size_t>(m), 0);
  // B = R^T R, R upper triangular within the band, in place.
  for (int j = 0; j < m; ++j) {
    const double diagonal = B(j, 0);
    double s = diagonal;
    for (int i = std::max(0, j - band); i < j; ++i)
      if (!out.held[static_cast<std::size_t>(i)]) s -= B(i, j - i) * B(i, j - i);
    // A column with no data, or one that depends on earlier columns, is held and gets no shift.
    // Two identical columns with entries 4 leave a second pivot of 4 - 2 * 2 = 0. The negated
    // tests hold a NaN as well.
    if (!(diagonal > 0.0) || !(s > HELD_PIVOT * diagonal)) {
      out.held[static_cast<std::size_t>(j)] = 1;
      // The row is cleared and given a unit diagonal, so nothing left from B in it enters later
      // rows.
      for (int d = 0; d <= band; ++d) B(j, d) = 0.0;
      B(j, 0) = 1.0;
      continue;
    }
    const double r = std::sqrt(s);
    B(j, 0) = r;
    for (int d = 1; d <= band && j + d < m; ++d) {
      const int k = j + d;
      double t = B(j, d);
      // Starts at k - band because an earlier row has no stored entry for column k; the factor
      // stays within the band of B.
      for (int i = std::max(0, k - band); i < j; ++i)
        if (!out.held[static_cast<std::size_t>(i)]) t -= B(i, j - i) * B(i, k - i);
      B(j, d) = t / r;
    }
  }
  // Solves B z = rhs in place (held columns give 0).
  auto solve = [&](double* z, std::size_t stride) {
    // Forward pass with R^T, followed by the backward pass with R. The stride lets one routine
    // work on the vector y and on single columns of x.
    for (int j = 0; j < m; ++j) {
      double& zj = z[static_cast<std::size_t>(j) * stride];
      if (out.held[static_cast<std::size_t>(j)]) {
        zj = 0.0;
        continue;
      }
      for (int i = std::max(0, j - band); i < j; ++i)
        if (!out.held[static_cast<std::size_t>(i)]) zj -= B(i, j - i) * z[static_cast<std::size_t>(i) * stride];
      zj /= B(j, 0);
    }
    for (int j = m - 1; j >= 0; --j) {
      double& zj = z[static_cast<std::size_t>(j) * stride];
      // Already set to 0 in the forward pass, so it adds nothing to the columns before it.
      if (out.held[static_cast<std::size_t>(j)]) continue;
      for (int d = 1; d <= band && j + d < m; ++d) zj -= B(j, d) * z[static_cast<std::size_t>(j + d) * stride];
      zj /= B(j, 0);
    }
  };
  const auto N = static_cast<std::size_t>(n), M = static_cast<std::size_t>(m);
  out.y = vi;
  solve(out.y.data(), 1);
  // x = B^-1 C^T, m x n: column q of it from row q of C.
  out.x.assign(M * N, 0.0);
  for (std::size_t j = 0; j < M; ++j)
    for (std::size_t q = 0; q < N; ++q) out.x[j * N + q] = c[q * M + j];
  for (std::size_t q = 0; q < N; ++q) solve(out.x.data() + q, N);
  out.s = a;
  out.r = vp;
  for (std::size_t q = 0; q < N; ++q) {
    const double* cq = &c[q * M];
    double t = 0.0;
    for (std::size_t j = 0; j < M; ++j) t += cq[j] * out.y[j];
    out.r[q] -= t;
    for (std::size_t u = 0; u < N; ++u) {
      double v = 0.0;
      for (std::size_t j = 0; j < M; ++j) v += cq[j] * out.x[j * N + u];
      // The whole square of s is updated, not just one triangle.
      out.s[q * N + u] -= v;
    }
  }
  return out;
}

bool Reduce_Matching_Equations() {
  detail::Matching_Terms_On = false;
  T.taken = false;
  // Without a pattern or any column the normal equations are left as they were, and the caller
  // learns this from the result.
  if (T.pattern == 0 || T.m == 0) return false;
  const int n = T.n, m = T.m;
  const auto N = static_cast<std::size_t>(n), M = static_cast<std::size_t>(m);
  std::vector<double> a = T.a;
  const std::vector<double>& vp = T.vp;
  // Add_Point fills only the upper triangle; it is mirrored so that the reduction starts from the
  // full matrix.
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = 0; j < i; ++j) a[i * N + j] = a[j * N + i];
  // C was gathered column after column; the reduction takes it row-major.
  std::vector<double> c(N * M);
  // For n = 3 and m = 2, the entry of parameter 1 and column 1 (from 0) moves from index 4 to
  // index 3.
  for (std::size_t j = 0; j < M; ++j)
    for (std::size_t q = 0; q < N; ++q) c[q * M + j] = T.c[j * N + q];
  T.reduced = Reduce_Banded(n, m, T.band, a, vp, c, T.b, T.vi);
  // Cleared first, since the reduced system replaces the sums gathered there and must not be added
  // to them.
  Clear_Normal_Equations(n);
  for (int i = 1; i <= n; ++i) {
    Add_Right_Hand_Term(i, T.reduced.r[static_cast<std::size_t>(i - 1)]);
    for (int j = i; j <= n; ++j)
      Add_Normal_Term(i, j, T.reduced.s[static_cast<std::size_t>(i - 1) * N + static_cast<std::size_t>(j - 1)]);
  }
  T.taken = true;
  return true;
}

bool Matching_Step_Taken() { return T.taken; }

std::vector<double> Matching_Intensity_Shifts() {
  std::vector<double> shift;
  if (!T.taken) return shift;
  const auto N = static_cast<std::size_t>(T.n);
  std::vector<double> column(static_cast<std::size_t>(T.m), 0.0);
  for (std::size_t j = 0; j < column.size(); ++j) {
    double t = T.reduced.y[j];
    for (std::size_t q = 0; q < N; ++q) t -= T.reduced.x[j * N + q] * static_cast<double>(st::VX(static_cast<int>(q) + 1));
    column[j] = t;
  }
  shift.assign(T.column.size(), 0.0);
  for (std::size_t k = 1; k < T.column.size(); ++k) {
    const int col = T.column[static_cast<std::size_t>(T.partner[k])];
    // Reflections sharing a column move in proportion to their weights. One that was excluded or
    // never met at a point keeps a shift of 0.
    if (col >= 0) shift[k] = column[static_cast<std::size_t>(col)] * T.weight[k];
  }
  return shift;
}

// Adds factor times each shift to the intensities; an empty list changes nothing. Entry 0 of the
// list is unused, hence the size less one.
void Apply_Matching_Intensity_Shifts(int p, const std::vector<double>& shift, double factor) {
  if (p < 1 || shift.empty()) return;
  const int nr = std::min(Reflections(p), static_cast<int>(shift.size()) - 1);
  for (int k = 1; k <= nr; ++k) {
    const double d = shift[static_cast<std::size_t>(k)];
    if (d == 0.0) continue;
    st::FF(k, p) = static_cast<float>(st::FF(k, p) + factor * d);
  }
}

void Raise_Matching_Intensities(int p) {
  if (p < 1) return;
  const int nr = Reflections(p);
  std::vector<float> was;
  // The neighbours are read from this copy, so a value raised in this pass does not serve as the
  // neighbour of the next reflection.
  for (int k = 1; k <= nr; ++k) was.push_back(st::FF(k, p));
  const auto phase = [p](int k) { return pf::Decode_Reflection(st::IREFS(k, p)).phase; };
  // The nearest positive intensity of the phase of k from k + step on (0 for none).
  const auto nearest = [&](int k, int step) {
    // Nearest is meant in the order of the reflection list, not in position.
    for (int j = k + step; j >= 1 && j <= nr; j += step)
      if (phase(j) == phase(k) && was[static_cast<std::size_t>(j - 1)] > 0.0f) return was[static_cast<std::size_t>(j - 1)];
    return 0.0f;
  };
  for (int k = 1; k <= nr; ++k) {
    if (!Matching_Phase(phase(k), p) || !(was[static_cast<std::size_t>(k - 1)] <= 0.0f)) continue;
    const float below = nearest(k, -1), above = nearest(k, 1);
    const int count = (below > 0.0f ? 1 : 0) + (above > 0.0f ? 1 : 0);
    // One hundredth of the mean of the neighbours found: 200 and 100 give 1.5, 200 alone gives 2.
    // With no positive intensity in the phase the value is 1.
    st::FF(k, p) = count > 0 ? 0.01f * (below + above) / static_cast<float>(count) : 1.0f;
  }
}

}  // namespace engine::lsq
