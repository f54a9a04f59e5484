#include "engine/profile/profile_values_cw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/lsq/matching_step.h"
#include "engine/lsq/normal_equations.h"
#include "engine/prepare/prepare_background.h"
#include "engine/profile/derivative_chain.h"
#include "engine/profile/derivative_entries.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/profile/peak_shape_state.h"
#include "engine/profile/peak_shapes.h"
#include "engine/profile/point_lists.h"
#include "engine/profile/point_reach.h"
#include "engine/profile/point_support.h"
#include "engine/profile/pseudo_voigt_parts.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/profiles/asym_shapes.h"

namespace engine::profile {

namespace st = engine::state;

thread_local int Point_First_Refl = 0;
thread_local int Point_Last_Refl = 0;
thread_local Point_Observations* Kept_Observations = nullptr;

void Point_Observations::Clear() {
  w.clear();
  residual.clear();
  start.assign(1, 0);
  index.clear();
  value.clear();
}

// The entries that Add_Observation_At over the support (Add_Observation
// over 1 .. n_ref without one) takes of DERIV: those not 0, in order.
void Point_Observations::Keep(float weight, float res, std::span<const int> support, int n_ref) {
  if (weight == 0.0f) return;
  const float* const d = &st::DERIV(1);
  const int top = static_cast<int>(st::DERIV.ubound());
  const std::size_t e = index.size();
  const auto take = [&](int m) {
    const float v = d[m - 1];
    if (v == 0.0f) return;
    index.push_back(m);
    value.push_back(v);
  };
  if (!support.empty()) {
    for (const int m : support) {
      if (m > top) break;
      take(m);
    }
  } else {
    const int n = std::min(n_ref, top);
    for (int m = 1; m <= n; ++m) take(m);
  }
  if (index.size() == e) return;
  w.push_back(weight);
  residual.push_back(res);
  start.push_back(index.size());
}

void Point_Observations::Add_All() const {
  for (std::size_t k = 0; k < w.size(); ++k) {
    const std::size_t e = start[k], m = start[k + 1] - e;
    engine::lsq::Add_Observation(w[k], residual[k], std::span<const int>(index.data() + e, m),
                                 std::span<const float>(value.data() + e, m));
  }
}

namespace {

constexpr float SPLIT_GAUSS_AREA = 2.1289339f;
constexpr float SPLIT_ETA_AREA = 1.0126586f;

thread_local detail::Factor_Row Row;

// Per pattern: the last point calculated and the current interval of the
// background points.
thread_local std::vector<int> Cursor_Point(st::MAX_PATTERNS + 1, 0), Cursor_Interval(st::MAX_PATTERNS + 1, 1);

void Add_Item(int item, int p, float v) {
  const int code = st::Pattern_Param_Code(item, p);
  if (code <= st::N_Refined) st::Add_Slot_Derivative(code, st::Pattern_Param_Mult(item, p), v);
}

// The logarithmic derivatives of the tripled pseudo-Voigt P = f/H with
// respect to the position and to H.
void Tripled_Logs(float eta, float& d_pos, float& d_h) {
  const Peak_Shape_State_Type& ps = Peak_Shape_State;
  const float h = ps.Fwhm;
  const float u[3] = {(ps.Delta + ps.Tri_D) / h, ps.Delta / h, (ps.Delta - ps.Tri_D) / h};
  const float w[3] = {ps.Tri_X, 1.0f - ps.Tri_X - ps.Tri_Y, ps.Tri_Y};
  float f = 0.0f, sp = 0.0f, sh = 0.0f;
  for (int m = 0; m < 3; ++m) {
    const float x = u[m] * u[m];
    const float dx = Pseudo_Voigt_Dx(eta, x);
    f += w[m] * Pseudo_Voigt_Value(eta, x);
    sp += w[m] * u[m] * dx;
    sh += w[m] * x * dx;
  }
  d_pos = f != 0.0f ? 2.0f * sp / (h * f) : 0.0f;
  d_h = -1.0f / h + (f != 0.0f ? 2.0f * sh / (h * f) : 0.0f);
}

// Kinds of factor of the general shapes but 4 and 11, as the rules give
// them to the parameter numbers of a phase: 1 (the intensity kind), the
// width, position, the two asymmetry terms, half the position (cell,
// propagation vector), 0, and the shape factor.  Coded as the float values
// of a replay of the rules on a factor row.
enum Factor_Kind { K_ONE = 1, K_WIDTH, K_POSITION, K_ASYM_A, K_ASYM_B, K_HALF_POSITION, K_ZERO, K_SHAPE, K_END };

void General_Rules(detail::Factor_Row& R, int t, int p, int npr, bool asym) {
  const float w = K_WIDTH, pos = K_POSITION;
  R.Phase_Slots(t, p, 3, 5, w);
  R.Phase_Slots(t, p, 18, 32, w);
  R.Phase_Slots(t, p, 34, 34, w);
  R.Phase_Slots(t, p, 43, 45, w);
  for (int n : {1, 2, 3, 9}) R.Pattern_Slot(p, n, pos);
  R.Phase_Slots(t, p, 95, 97, pos);
  R.Phase_Slots(t, p, 38, 40, pos);
  R.Phase_Slots(t, p, 64, 84, pos);
  if (asym) {
    R.Phase_Slots(t, p, 14, 14, K_ASYM_A);
    R.Phase_Slots(t, p, 36, 36, K_ASYM_A);
    R.Phase_Slots(t, p, 35, 35, K_ASYM_B);
    R.Phase_Slots(t, p, 37, 37, K_ASYM_B);
  }
  R.Phase_Slots(t, p, 6, 11, K_HALF_POSITION);
  R.Kvec_Components(t, K_HALF_POSITION);
  R.Phase_Slots(t, p, 33, 33, K_ZERO);
  if (npr == 5)
    for (int slot : {17, 15, 33}) R.Phase_Slots(t, p, slot, slot, K_SHAPE);
  if (npr == 6)
    for (int slot : {17, 15, 16}) R.Phase_Slots(t, p, slot, slot, K_SHAPE);
}

// The kinds of phase t in pattern p, with or without the asymmetry rules,
// for n refined parameters: built once per prepared reflection set.
thread_local std::vector<detail::Kind_Table> Kind_Tables;

const detail::Kind_Table& Factor_Kinds(int t, int p, int npr, bool asym, int n) {
  const std::size_t at = static_cast<std::size_t>(t - 1) * 2 + (asym ? 1 : 0);
  return detail::Kinds_For(Kind_Tables, at, p, npr, n, Point_Terms_Generation,
                           [&](detail::Factor_Row& R) { General_Rules(R, t, p, npr, asym); });
}

// Four floats at once (vector extension of the compilers): each lane gets
// the operations of the scalar expression written with them.
typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));
constexpr std::size_t LANES = 4;
inline Float4 Load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

// The parameter numbers of pattern p grouped by their factor kinds in the
// pseudo-Voigt phases (profile function 5) of the pattern, for reflections
// without and with the asymmetry: the entries [begin, end) of a group share
// the kind kind[Kind_Set(t, asym)] in each such phase t.  Each group is
// padded with entries of no parameter (0) to a multiple of 4, so that a
// group is taken 4 entries at a time.  Built once per pass of reflection
// preparation.
constexpr int GROUP_WIDTH = 4;  // the lanes of Float4
constexpr std::size_t KIND_SETS = 2 * (st::MAX_PHASES + 1);
inline std::size_t Kind_Set(int t, bool asym) { return 2 * static_cast<std::size_t>(t) + (asym ? 1 : 0); }
struct Column_Layout {
  int pattern = -1, n = -1, nph = -1;
  long generation = -1;
  struct Group {
    int begin = 0, end = 0;
    std::array<unsigned char, KIND_SETS> kind{};
  };
  std::vector<Group> groups;
  std::vector<int> param_at;          // layout entry -> parameter number, 0 for padding
  std::vector<int> block_group;       // the group of each block of 4 entries
  std::array<bool, st::MAX_PHASES + 1> phase_in{};  // phases of profile function 5

  void Build(int p, int n_refined) {
    const int nph = std::clamp(st::Nph, 0, st::MAX_PHASES);
    if (pattern == p && n == n_refined && nph == this->nph && generation == Point_Terms_Generation) return;
    pattern = p;
    n = n_refined;
    this->nph = nph;
    generation = Point_Terms_Generation;
    // The kinds of every parameter in each phase, by the rules of
    // General_Factors.
    std::vector<std::array<unsigned char, KIND_SETS>> kinds(static_cast<std::size_t>(n) + 1);
    for (auto& k : kinds) k.fill(K_ONE);
    phase_in.fill(false);
    for (int t = 1; t <= nph; ++t) {
      if (st::Phase_Npr(t, p) != 5) continue;
      phase_in[static_cast<std::size_t>(t)] = true;
      for (bool asym : {false, true}) {
        Replay.Start(n);
        General_Rules(Replay, t, p, 5, asym);
        for (int m = 1; m <= n; ++m)
          kinds[static_cast<std::size_t>(m)][Kind_Set(t, asym)] =
              static_cast<unsigned char>(Replay.f[static_cast<std::size_t>(m)]);
      }
    }
    // The groups in the order their first parameter comes, over the
    // parameters that can act on the pattern's points.
    std::vector<std::vector<int>> members;
    std::vector<std::array<unsigned char, KIND_SETS>> keys;
    const std::span<const int> support = Point_Support();
    std::vector<int> every;
    if (support.empty())
      for (int m = 1; m <= n; ++m) every.push_back(m);
    for (const int m : support.empty() ? std::span<const int>(every) : support) {
      if (m > n) break;
      const auto& key = kinds[static_cast<std::size_t>(m)];
      std::size_t g = 0;
      while (g < keys.size() && keys[g] != key) ++g;
      if (g == keys.size()) {
        keys.push_back(key);
        members.emplace_back();
      }
      members[g].push_back(m);
    }
    groups.clear();
    param_at.clear();
    for (std::size_t g = 0; g < keys.size(); ++g) {
      Group grp;
      grp.begin = static_cast<int>(param_at.size());
      param_at.insert(param_at.end(), members[g].begin(), members[g].end());
      while (param_at.size() % GROUP_WIDTH != 0) param_at.push_back(0);
      grp.end = static_cast<int>(param_at.size());
      grp.kind = keys[g];
      groups.push_back(grp);
    }
    block_group.assign(param_at.size() / GROUP_WIDTH, 0);
    for (std::size_t g = 0; g < groups.size(); ++g)
      for (int b = groups[g].begin / GROUP_WIDTH; b < groups[g].end / GROUP_WIDTH; ++b)
        block_group[static_cast<std::size_t>(b)] = static_cast<int>(g);
  }

 private:
  detail::Factor_Row Replay;
};
thread_local Column_Layout Layout;

// The rows of the reflections of the point in the grouped layout, each
// laid out at the first point of its reflection in a pass (an entry records
// the reflection, pass and parameter count it was laid out for), and the
// derivative sums of the point in the same layout.  Reflection k takes
// entry k modulo the entries held, at least as many as reflections reach
// one point: the reflections of a point never share one, and an entry
// kept for another reflection is laid out again.  Each thread keeps its
// own.
struct Grouped_Rows {
  std::size_t stride = 0, mask = 0;
  std::vector<float> rows;
  struct Key {
    int k = 0, n = -1;
    long generation = -1;
  };
  std::vector<Key> keys;
  std::vector<float> sums;
  // Per entry, the blocks of 4 entries of its row that are not all 0 (at
  // [entry * blocks ...]) with their factor kinds, and their count.
  std::size_t blocks = 0;
  std::vector<int> live, live_count;
  std::vector<unsigned char> live_kind;

  // Sized for the layout and for `overlap` reflections at one point (every
  // row laid out again when the layout changes).
  void Size(const Column_Layout& lay, int overlap) {
    const std::size_t want = lay.param_at.size();
    if (stride != want) {
      stride = want;
      blocks = stride / GROUP_WIDTH;
      keys.clear();
      rows.clear();
      live.clear();
      live_kind.clear();
      live_count.clear();
      sums.assign(stride, 0.0f);
    }
    const std::size_t need = std::bit_ceil(static_cast<std::size_t>(std::max(overlap, 1)));
    if (keys.size() < need) {
      // An entry's key names the reflection it holds, so the entries held
      // stay valid as more come.
      keys.resize(need, Key{});
      rows.resize(need * stride, 0.0f);
      live.resize(need * blocks, 0);
      live_kind.resize(need * blocks, K_ONE);
      live_count.resize(need, 0);
      mask = need - 1;
    }
  }
  // The row of reflection k (ring slot r, kind set ks) for n parameters.
  const float* Row(int r, int k, std::size_t ks, int n, const Column_Layout& lay, const float* ring_rows) {
    const std::size_t s = static_cast<std::size_t>(k) & mask;
    float* row = rows.data() + s * stride;
    Key& key = keys[s];
    if (key.k != k || key.n != n || key.generation != Point_Terms_Generation) {
      const float* src = ring_rows + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(n);
      for (std::size_t j = 0; j < stride; ++j) row[j] = lay.param_at[j] > 0 ? src[lay.param_at[j] - 1] : 0.0f;
      key = Key{k, n, Point_Terms_Generation};
      int count = 0;
      for (std::size_t b = 0; b < blocks; ++b) {
        const float* q = row + b * GROUP_WIDTH;
        if (q[0] != 0.0f || q[1] != 0.0f || q[2] != 0.0f || q[3] != 0.0f) {
          live[s * blocks + static_cast<std::size_t>(count)] = static_cast<int>(b);
          live_kind[s * blocks + static_cast<std::size_t>(count++)] =
              lay.groups[static_cast<std::size_t>(lay.block_group[b])].kind[ks];
        }
      }
      live_count[s] = count;
    }
    return row;
  }
  // A row of reflection k with blocks of zeros in at least half its blocks
  // (parameters that do not reach the reflection): added by Add_Live.
  bool Sparse(int k) const {
    return 2 * static_cast<std::size_t>(live_count[static_cast<std::size_t>(k) & mask]) <= blocks;
  }
  // Add for a row of reflection k whose factors ck f are all finite: the
  // blocks of zeros would add zeros (x + 0 = x for the sums, which are
  // never -0) and are passed over.
  void Add_Live(int k, const float* row, float ck, const float (&value)[K_END]) {
    float* sum = sums.data();
    const std::size_t s = static_cast<std::size_t>(k) & mask;
    const int* b = live.data() + s * blocks;
    const unsigned char* kind = live_kind.data() + s * blocks;
    for (int i = 0; i < live_count[s]; ++i) {
      const std::size_t m = static_cast<std::size_t>(b[i]) * GROUP_WIDTH;
      Store4(sum + m, Load4(sum + m) + Load4(row + m) * ck * value[kind[i]]);
    }
  }
  // sums = 0 (DERIV is cleared at every point).
  void Clear() { std::fill(sums.begin(), sums.end(), 0.0f); }
  // sums += row ck f(kind) for a reflection of kind set ks (its phase and
  // asymmetry), 4 entries at a time: each entry the product and sum of
  // DERIV(m) += DERSTO(r, m) c f(m).
  void Add(const Column_Layout& lay, std::size_t ks, const float* row, float ck, const float (&value)[K_END]) {
    float* sum = sums.data();
    for (const Column_Layout::Group& grp : lay.groups) {
      const unsigned char kind = grp.kind[ks];
      if (kind == K_ONE) {
        for (int m = grp.begin; m < grp.end; m += GROUP_WIDTH)
          Store4(sum + m, Load4(sum + m) + Load4(row + m) * ck);
      } else {
        const float f = value[kind];
        for (int m = grp.begin; m < grp.end; m += GROUP_WIDTH)
          Store4(sum + m, Load4(sum + m) + Load4(row + m) * ck * f);
      }
    }
  }
  // The sums given to DERIV.
  void Store(const Column_Layout& lay, float* d) const {
    for (std::size_t j = 0; j < stride; ++j)
      if (lay.param_at[j] > 0) d[lay.param_at[j] - 1] = sums[j];
  }
};
thread_local Grouped_Rows Grouped;

// The pseudo-Voigt reflections that reach one point, by columns: gathered
// first, then their exponentials, then their values and factors several
// reflections at a time (the divisions of consecutive reflections
// overlap), then their sums and rows in the order of the reflections.
struct Pair_Columns {
  std::vector<int> k, r, phase, asym, slope_on;
  std::vector<float> D, s, H, eta, fc, refs3, scale, pp33, g, ck, yt, gw, gp, fs, dx;
  // The asymmetry: A = 1 - S of the point (1 without it), the odd terms
  // Fa and Fb, dS/dz and their factors.
  std::vector<float> A, fa, fb, slope, f_a, f_b;
  std::size_t n = 0;
  void Size(std::size_t want) {
    if (k.size() >= want) return;
    for (auto* v : {&k, &r, &phase, &asym, &slope_on}) v->resize(want);
    for (auto* v : {&D, &s, &H, &eta, &fc, &refs3, &scale, &pp33, &g, &ck, &yt, &gw, &gp, &fs, &dx, &A, &fa, &fb,
                    &slope, &f_a, &f_b})
      v->resize(want);
  }
};
thread_local Pair_Columns Pairs;

// The factors by kind of column j (those of General_Factors).
void Column_Factors(const Pair_Columns& c, std::size_t j, float (&value)[K_END]) {
  const float gp = c.gp[j];
  const float v[K_END] = {0.0f, 1.0f, c.gw[j], gp, c.f_a[j], c.f_b[j], 0.5f * gp, 0.0f, c.fs[j]};
  std::copy(v, v + K_END, value);
}

// Factors of the general shapes (every profile function but 7 and 12) for
// reflection k of phase t at the point; A and the asymmetry terms of the
// point are given.
void General_Factors(const Point_Terms& e, int p, int r, float s, float P, float fa, float fb,
                     float A, bool a_free, float ck) {
  const int t = e.phase, npr = e.npr, c = e.special;
  const Peak_Shape_State_Type& ps = Peak_Shape_State;
  auto PP = [&](int slot) { return st::Phase_Param(t, slot, p); };
  const float H = ps.Fwhm, D = ps.Delta, Dx = ps.Shape_Dx;
  const float tn = st::TANN(r);
  // d ln A/dH and d ln A/dP of the asymmetry factor.
  float ah = 0.0f, ap = 0.0f;
  if (ps.Asym_Flag != 0 && a_free) {
    const float slope = detail::Asym_Sum_Slope(t, p, D / H, tn, st::TANN2(r));
    ah = slope * D / (H * H * A);
    ap = slope / (H * A);
  }
  const int j = e.wavelength == 2 ? 2 : 1;
  const int uvw = detail::Width_Slot(j, p);

  // The eta derivative of profile function 5, from the exponential of its
  // value at this point.
  const float deta5 = npr == 5 ? Pseudo_Voigt_Deta_From(s, Last_Gauss_Part) : 0.0f;

  if (npr != 4 && npr != 11) {
    // The factors by kind, the kinds from the phase's table.
    float gw = (2.0f * Dx * s - 1.0f) / (2.0f * H * H);
    float gp = 2.0f * D * Dx / (H * H);
    gw += ah / (2.0f * H);
    gp += ap;
    if (npr == 5) gw += deta5 / (H * P) * PP(33) / (2.0f * H);
    float fs = 0.0f;
    if (npr == 5) {
      fs = deta5 / (H * P);
    } else if (npr == 6) {
      const Pearson_Constants_Type& pc = Pearson_Constants(t, p);
      const float v = 1.0f + pc.Slope * s;
      fs = pc.Dlog_Norm - std::log(v) + pc.Exp_Term * s / v;
    }
    const bool asym = ps.Asym_Flag != 0;
    const float value[K_END] = {0.0f,          1.0f,          gw,   gp, a_free ? fa / A : 0.0f, a_free ? fb / A : 0.0f,
                                0.5f * gp,     0.0f,          fs};
    const int n = std::max(st::N_Refined, 0);
    const detail::Kind_Table& kt = Factor_Kinds(t, p, npr, asym, n);
    const bool terms = detail::Has_Slot_Terms(r);
    if (c == 0) {
      detail::Apply_Kinds(kt, value, r, ck);
      if (terms) detail::Apply_Kind_Terms(kt, value, r, ck);
      return;
    }
    Row.Start(n, terms);
    for (int m = 1; m <= n; ++m) Row.f[static_cast<std::size_t>(m)] = value[kt.kind[static_cast<std::size_t>(m)]];
    // A special reflection: only its Gaussian width and position values act
    // on these shapes.
    const float g[5] = {gw, 0.0f, gp, 0.0f, 0.0f};
    for (int m = 0; m < 5; ++m) Row.Phase_Slots(t, p, c + m, c + m, g[m]);
    Row.Apply(r, ck);
    if (terms) detail::Apply_Kind_Terms(kt, value, r, ck, &Row);
    return;
  }

  Row.Start(st::N_Refined, detail::Has_Slot_Terms(r));
  float gw = 0.0f, gp = 0.0f, gwl = 0.0f, gwr = 0.0f, gel = 0.0f, ger = 0.0f;
  if (npr == 11) {
    const float hl = H, hr = e.h_right;
    const float el = Shape_Eta(t, p), er = Shape_Eta_Right(t, p);
    const float al = SPLIT_ETA_AREA * el + SPLIT_GAUSS_AREA, ar = SPLIT_ETA_AREA * er + SPLIT_GAUSS_AREA;
    const float N = 0.25f * (hl * al + hr * ar);
    const float p0 = P * N;
    const bool right = D > 0.0f;
    const float hs = right ? hr : hl;
    const float own_w = (2.0f * Dx * s - 0.25f * hs * (right ? ar : al) / N) / (2.0f * hs * hs);
    const float own_e = (p0 != 0.0f ? Pseudo_Voigt_Shape_Deta(s) / p0 : 0.0f) - 0.2531646f * hs / N;
    gwl = right ? -0.25f * al / (N * 2.0f * hl) : own_w;
    gwr = right ? own_w : -0.25f * ar / (N * 2.0f * hr);
    gel = right ? -0.2531646f * hl / N : own_e;
    ger = right ? own_e : -0.2531646f * hr / N;
    gwl += ah / (2.0f * H) + gel * PP(33) / (2.0f * H);
    gp = 2.0f * D * Dx / (hs * hs) + ap;
    // Shp1 widens the left side below 90 degrees, Shp2 the right side above.
    const float side_pos = e.side_pos;
    Row.Phase_Slots(t, p, 3, 5, uvw == 3 ? gwl : 0.0f);
    Row.Phase_Slots(t, p, 43, 45, uvw == 43 ? gwl : 0.0f);
    Row.Phase_Slots(t, p, 46, 48, gwr);
    Row.Phase_Slots(t, p, 18, 32, gwl + gwr);
    Row.Phase_Slots(t, p, 34, 34, gwl + gwr);
    Row.Phase_Slots(t, p, 41, 41, side_pos <= 90.0f ? gwl : 0.0f);
    Row.Phase_Slots(t, p, 42, 42, side_pos > 90.0f ? gwr : 0.0f);
    gw = gwl;
  } else {
    float dlog_h;
    if (npr == 4) {
      Tripled_Logs(Shape_Eta(t, p), gp, dlog_h);
      gw = dlog_h / (2.0f * H);
    } else {
      gw = (2.0f * Dx * s - 1.0f) / (2.0f * H * H);
      gp = 2.0f * D * Dx / (H * H);
    }
    gw += ah / (2.0f * H);
    gp += ap;
    if (npr == 5) gw += deta5 / (H * P) * PP(33) / (2.0f * H);
    Row.Phase_Slots(t, p, 3, 5, gw);
    Row.Phase_Slots(t, p, 18, 32, gw);
    Row.Phase_Slots(t, p, 34, 34, gw);
    Row.Phase_Slots(t, p, 43, 45, gw);
  }
  for (int n : {1, 2, 3, 9}) Row.Pattern_Slot(p, n, gp);
  Row.Phase_Slots(t, p, 95, 97, gp);
  Row.Phase_Slots(t, p, 38, 40, gp);
  Row.Phase_Slots(t, p, 64, 84, gp);
  if (ps.Asym_Flag != 0) {
    const float ga = a_free ? fa / A : 0.0f, gb = a_free ? fb / A : 0.0f;
    Row.Phase_Slots(t, p, 14, 14, ga);
    Row.Phase_Slots(t, p, 36, 36, ga);
    Row.Phase_Slots(t, p, 35, 35, gb);
    Row.Phase_Slots(t, p, 37, 37, gb);
  }
  Row.Phase_Slots(t, p, 6, 11, 0.5f * gp);
  Row.Kvec_Components(t, 0.5f * gp);

  // Shape parameters; LorStr moves eta only in the pseudo-Voigt shapes.
  Row.Phase_Slots(t, p, 33, 33, 0.0f);
  switch (npr) {
    case 5: {
      const float fs = deta5 / (H * P);
      for (int slot : {17, 15, 33}) Row.Phase_Slots(t, p, slot, slot, fs);
      break;
    }
    case 6: {
      const Pearson_Constants_Type& pc = Pearson_Constants(t, p);
      const float v = 1.0f + pc.Slope * s;
      const float fs = pc.Dlog_Norm - std::log(v) + pc.Exp_Term * s / v;
      for (int slot : {17, 15, 16}) Row.Phase_Slots(t, p, slot, slot, fs);
      break;
    }
    case 4: {
      const float f = P * H;
      if (f != 0.0f) {
        Row.Phase_Slots(t, p, 17, 17, Tripled_PV_Derivative(p, 1) / f);
        Row.Phase_Slots(t, p, 15, 15, Tripled_PV_Derivative(p, 2) / f);
        Row.Phase_Slots(t, p, 16, 16, Tripled_PV_Derivative(p, 3) / f);
        Row.Phase_Slots(t, p, 41, 41, Tripled_PV_Derivative(p, 4) / f * 57.29578f * tn);
        Row.Phase_Slots(t, p, 42, 42, Tripled_PV_Derivative(p, 3) / f * tn);
      }
      break;
    }
    case 11:
      for (int slot : {17, 15, 33}) Row.Phase_Slots(t, p, slot, slot, gel);
      Row.Phase_Slots(t, p, 49, 50, ger);
      break;
    default:
      break;
  }

  // A special reflection: only its Gaussian width and position values act
  // on these shapes.
  if (c > 0) {
    const float g[5] = {gw, 0.0f, gp, 0.0f, 0.0f};
    for (int m = 0; m < 5; ++m) Row.Phase_Slots(t, p, c + m, c + m, g[m]);
  }
  Row.Apply_With_Terms(r, ck);
}

// The Pearson VII constants depend on the exponent m alone: those of each
// reflection are kept with its m and taken again while m is the same.  An
// m that the shape refuses is never kept, so that it is reported at every
// point as before.
struct Pearson_Entry {
  float m = 0.0f;
  bool held = false;
  Pearson_Constants_Type c;
};
thread_local std::vector<Pearson_Entry> Pearson_Of_Reflection;

void Pearson_Of(int k, int t, int p, float m) {
  if (Pearson_Of_Reflection.size() <= static_cast<std::size_t>(k))
    Pearson_Of_Reflection.resize(static_cast<std::size_t>(k) + 1);
  Pearson_Entry& pe = Pearson_Of_Reflection[static_cast<std::size_t>(k)];
  if (pe.held && pe.m == m) {
    Pearson_Constants(t, p) = pe.c;
    return;
  }
  Pearson_VII(p);
  pe.held = m >= 0.6f;
  pe.m = m;
  pe.c = Pearson_Constants(t, p);
}

// The axial-divergence shape (profiles 7 and 12) of reflection k at the
// point x, as the shape of Profile_Function gives it: the terms of its
// integration that do not depend on the point are set up once for the
// reflection's position, S_L and D_L and kept over its points.  Reflection
// k uses entry k modulo the pool's size, at least the number of
// reflections that reach one point; an entry kept for another peak is set
// up again.
thread_local std::vector<quarzel::asym_shapes::Asym_Peak_Table> Axial_Peaks(1);

void Size_Axial_Peaks(int first, int last) {
  const int overlap = std::clamp(last - first + 1, 1, 4096);
  const std::size_t want = std::bit_ceil(static_cast<std::size_t>(overlap));
  if (Axial_Peaks.size() < want) Axial_Peaks.resize(want);
}

float Axial_Shape(int k, int p) {
  namespace as = quarzel::asym_shapes;
  Peak_Shape_State_Type& ps = Peak_Shape_State;
  ps.Shape_Dx = 0.0f;
  plat::FVec<float, 9>& a = ps.Asym_Params;
  const float eta = Shape_Eta(ps.Current_Phase, p);
  const bool use_asym = ps.Asym_Flag != 0, aux = ps.Asym_Aux != 0;
  float value = 0.0f;
  as::Asym_Peak_Table& peak = Axial_Peaks[static_cast<std::size_t>(k) & (Axial_Peaks.size() - 1)];
  if (!as::Asym_Peak_Holds(peak, a(4), a(1), a(2), use_asym, aux))
    as::Asym_Peak_Prepare(peak, a(4), a(1), a(2), use_asym, aux);
  as::Asym_Pseudo_Voigt_Peak(peak, eta, ps.Fwhm, a(3), a(5), a(6), a(7), a(8), a(9), value);
  return value;
}

// Whether the window of reflection k holds the point x: its reach first
// (a bound of both sides), then the half width of the side the point is on,
// and its ring slot still prepared for it.  Gives D = x - pos and
// s = D^2 / h^2 of that side.
inline bool Window_Holds(const Point_Reach& reach, const Point_Terms& e, int k, int p, float x, float wdt2,
                         float wdt2_reach, float& D, float& s) {
  const float dr = x - reach.pos;
  if (dr * dr > wdt2_reach * reach.h2) return false;
  D = x - e.pos;
  const float hs = D > 0.0f ? e.h_right : e.h_left;
  s = D * D / (hs * hs);
  if (s > wdt2) return false;
  return Ring_Holds_Prepared(e.ring, k, p);
}

// The point x of pattern p, with derivatives, when only pseudo-Voigt
// reflections (profile function 5, with or without the asymmetry) without
// special values reach it, the most common case: adds their values to y
// and their derivatives to DERIV and returns true; returns false, having
// changed nothing, when another reflection reaches the point.  The
// reflections first .. last are taken by columns: those whose window holds
// the point gathered with their terms, then their exponentials and
// asymmetry terms, then their values and factors four at a time, then the
// sums of the point in the order of the reflections, the rows grouped by
// factor kind.  Every value, product and sum is the one of the
// reflection-by-reflection steps of Profile_Values_CW and General_Factors
// (so the results are the same to the bit); the shape state is left as
// the last reflection sets it there.
bool Point_By_Columns(int p, float x, int first, int last, float wdt2, float& y) {
  const int n_ref = st::N_Refined;
  if (n_ref < 1 || n_ref > static_cast<int>(st::DERIV.extent())) return false;
  const int k_max = static_cast<int>(std::min({st::FF.extent(1), st::CORR.extent(1), st::REFS.extent(1)}));
  const float* ff = &st::FF(1, p);
  const float* corr = &st::CORR(1, p);
  const float* refs2 = &st::REFS(1, 2, p);
  const float* refs3 = &st::REFS(1, 3, p);
  const float asy_lim = st::AsyLim(p);
  const Point_Terms* terms = Reflection_Terms.data();
  const Point_Reach* reach = Reflection_Reach.data();
  const float wdt2_reach = 1.001f * wdt2;

  Layout.Build(p, n_ref);
  Pair_Columns& c = Pairs;
  c.Size(static_cast<std::size_t>(std::max(last - first + 1, 1)) + LANES);
  c.n = 0;
  int phase_now = 0;
  float scale_now = 0.0f, pp33_now = 0.0f;
  for (int k = first; k <= last; ++k) {
    float D, s;
    if (!Window_Holds(reach[k], terms[k], k, p, x, wdt2, wdt2_reach, D, s)) continue;
    const Point_Terms& e = terms[k];
    const int r = e.ring;
    if (!(e.npr == 5 && e.special == 0 && k <= k_max && e.h_left > 0.0f && e.phase >= 1 &&
          e.phase <= st::MAX_PHASES && Layout.phase_in[static_cast<std::size_t>(e.phase)]))
      return false;
    if (e.phase != phase_now) {
      phase_now = e.phase;
      scale_now = st::Phase_Param(phase_now, 1, p);
      pp33_now = st::Phase_Param(phase_now, 33, p);
    }
    const std::size_t j = c.n++;
    c.k[j] = k;
    c.r[j] = r;
    c.phase[j] = phase_now;
    c.D[j] = D;
    c.s[j] = s;
    c.H[j] = e.h_left;
    c.eta[j] = e.eta;
    c.fc[j] = ff[k - 1] * corr[k - 1];
    c.refs3[j] = refs3[k - 1];
    c.scale[j] = scale_now;
    c.pp33[j] = pp33_now;
    c.asym[j] = refs2[k - 1] <= asy_lim ? 1 : 0;
  }

  const std::size_t n = c.n;
  for (std::size_t j = 0; j < n; ++j) {
    c.g[j] = Gauss_Part(c.s[j]);
    // A = 1 - S(z), z = D/H, held at 1E-4 where S reaches 1 (A then has
    // no factors); dS/dz where A is free.
    c.A[j] = 1.0f;
    c.fa[j] = c.fb[j] = c.slope[j] = 0.0f;
    c.slope_on[j] = 0;
    if (c.asym[j] == 0) continue;
    const int t = c.phase[j], r = c.r[j];
    auto PP = [&](int slot) { return st::Phase_Param(t, slot, p); };
    const float z = c.D[j] / c.H[j];
    float fa, fb;
    Gauss_Odd_Terms(z, fa, fb);
    const float S = (PP(14) * fa + PP(35) * fb) / st::TANN(r) + (PP(36) * fa + PP(37) * fb) / st::TANN2(r);
    float A = 1.0f - S;
    c.fa[j] = fa;
    c.fb[j] = fb;
    if (A <= 0.0f) {
      A = 1.0E-4f;
    } else {
      c.slope[j] = detail::Asym_Sum_Slope(t, p, z, st::TANN(r), st::TANN2(r));
      c.slope_on[j] = -1;
    }
    c.A[j] = A;
  }
  // The lanes beyond the last reflection hold a harmless peak.
  const std::size_t n4 = (n + LANES - 1) / LANES * LANES;
  for (std::size_t j = n; j < n4; ++j) {
    c.s[j] = c.D[j] = c.eta[j] = c.fc[j] = c.refs3[j] = c.scale[j] = c.pp33[j] = 0.0f;
    c.fa[j] = c.fb[j] = c.slope[j] = 0.0f;
    c.g[j] = c.H[j] = c.A[j] = 1.0f;
    c.slope_on[j] = 0;
  }
  for (std::size_t j = 0; j < n4; j += LANES) {
    const Float4 s = Load4(&c.s[j]), g = Load4(&c.g[j]), H = Load4(&c.H[j]), eta = Load4(&c.eta[j]);
    const Float4 v = Pseudo_Voigt_Value_From(eta, s, g);
    const Float4 Dx = Pseudo_Voigt_Dx_From(eta, s, g) / v;
    const Float4 P = v / H;
    const Float4 A = Load4(&c.A[j]), D = Load4(&c.D[j]);
    const Float4 ck = P * Load4(&c.refs3[j]) * A;
    // The factors of General_Factors: d ln A/dH and d ln A/dP where A is
    // free, else 0.
    Int4 on;
    std::memcpy(&on, &c.slope_on[j], sizeof on);
    const Float4 slope = Load4(&c.slope[j]);
    const Float4 ah = std::bit_cast<Float4>(std::bit_cast<Int4>(slope * D / (H * H * A)) & on);
    const Float4 ap = std::bit_cast<Float4>(std::bit_cast<Int4>(slope / (H * A)) & on);
    const Float4 gw = (2.0f * Dx * s - 1.0f) / (2.0f * H * H) + ah / (2.0f * H);
    const Float4 gp = 2.0f * D * Dx / (H * H) + ap;
    const Float4 fs = Pseudo_Voigt_Deta_From(s, g) / (H * P);
    Store4(&c.f_a[j], std::bit_cast<Float4>(std::bit_cast<Int4>(Load4(&c.fa[j]) / A) & on));
    Store4(&c.f_b[j], std::bit_cast<Float4>(std::bit_cast<Int4>(Load4(&c.fb[j]) / A) & on));
    const Float4 pp33 = Load4(&c.pp33[j]);
    const Float4 with = gw + fs * pp33 / (2.0f * H);
    // An LorStr of 0 adds nothing where the eta factor is finite (fs - fs
    // is not 0 for an infinite or undefined fs).
    const Float4 z = fs - fs;
    const Int4 add = (pp33 != 0.0f) | (z != z) | (z != 0.0f);
    const Int4 bits = (std::bit_cast<Int4>(with) & add) | (std::bit_cast<Int4>(gw) & ~add);
    Store4(&c.dx[j], Dx);
    Store4(&c.ck[j], ck);
    Store4(&c.yt[j], Load4(&c.fc[j]) * ck * Load4(&c.scale[j]));
    Store4(&c.gw[j], std::bit_cast<Float4>(bits));
    Store4(&c.gp[j], gp);
    Store4(&c.fs[j], fs);
  }

  // The sums of the point (DERIV is 0 at its start) in the grouped layout,
  // reflection by reflection.
  if (n > 0) {
    const int last_slot = *std::max_element(c.r.begin(), c.r.begin() + static_cast<std::ptrdiff_t>(n));
    const float* rows = detail::Ring_Rows(n_ref, last_slot);
    Grouped.Size(Layout, last - first + 1);
    Grouped.Clear();
    for (std::size_t j = 0; j < n; ++j) {
      y += c.yt[j];
      engine::lsq::Note_Intensity_Term(c.k[j], corr[c.k[j] - 1] * c.ck[j] * c.scale[j]);
      const std::size_t ks = Kind_Set(c.phase[j], c.asym[j] != 0);
      const float* row = Grouped.Row(c.r[j], c.k[j], ks, n_ref, Layout, rows);
      float value[K_END];
      Column_Factors(c, j, value);
      bool live = Grouped.Sparse(c.k[j]) && std::isfinite(c.ck[j]);
      for (int kind = K_ONE; live && kind < K_END; ++kind) live = std::isfinite(value[kind]);
      if (live)
        Grouped.Add_Live(c.k[j], row, c.ck[j], value);
      else
        Grouped.Add(Layout, ks, row, c.ck[j], value);
    }
    Grouped.Store(Layout, &st::DERIV(1));
    // Parameters carried by slots of different peak quantities.
    for (std::size_t j = 0; j < n; ++j) {
      if (!detail::Has_Slot_Terms(c.r[j])) continue;
      float value[K_END];
      Column_Factors(c, j, value);
      detail::Apply_Kind_Terms(Factor_Kinds(c.phase[j], p, 5, c.asym[j] != 0, n_ref), value, c.r[j], c.ck[j]);
    }
  }
  if (n > 0) {
    Peak_Shape_State_Type& ps = Peak_Shape_State;
    const std::size_t j = n - 1;
    const Point_Terms& e = terms[c.k[j]];
    ps.Current_Phase = e.phase;
    Shape_Eta(e.phase, p) = e.eta;
    ps.Asym_Flag = c.asym[j] != 0 ? -1 : 0;
    ps.Fwhm = e.h_left;
    ps.Asym_Params(4) = e.pos;
    ps.Delta = c.D[j];
    Last_Gauss_Part = c.g[j];
    ps.Shape_Dx = c.dx[j];
  }
  return true;
}

}  // namespace

bool Linear_Background_Switch(int p) { return st::Nba_Sign(p) == 1 && st::Nba(p) >= 2; }

bool Background_Transform_Switch(int p) { return st::Nba_Sign(p) == 1 && st::Nba(p) == 1; }

bool Background_Derivative_Switch(int p) {
  const int n = st::Nba(p);
  if (n == 0) return true;
  if (st::Nba_Sign(p) == -1 && (n == 1 || n == 3 || n == 4 || n == 5)) return true;
  return Linear_Background_Switch(p);
}

void Reset_Background_Cursor() {
  std::fill(Cursor_Point.begin(), Cursor_Point.end(), 0);
  std::fill(Cursor_Interval.begin(), Cursor_Interval.end(), 1);
}

void Restart_Background_Cursor(int p) {
  if (p < 1 || p >= static_cast<int>(Cursor_Point.size())) return;
  Cursor_Point[static_cast<std::size_t>(p)] = 0;
  Cursor_Interval[static_cast<std::size_t>(p)] = 1;
}

void Profile_Values_CW(int i, int p, float x) {
  Peak_Shape_State_Type& ps = Peak_Shape_State;
  const int n_ref = st::N_Refined;
  Clear_Point_Derivatives(n_ref);
  ps.Asym_Params(3) = x;
  float y = 0.0f;
  const int first = Point_First_Refl, last = Point_Last_Refl;
  const float wdt2 = st::Wdt(p) * st::Wdt(p);
  const bool derivs = std::abs(st::Job(p)) <= 1 && n_ref > 0;
  if (first > 0 && last >= first) {
    // Each reflection's own window is tested first, on the terms of the
    // reflection pass: a few very wide peaks (near 180 degrees) stretch the
    // span of reflections of most points, and only the few that reach the
    // point cost more than this test.
    // The first test reads the contiguous reach table and has a margin
    // of 1E-3 over the exact one, which follows.
    const Point_Terms* terms = Reflection_Terms.data();
    const Point_Reach* reach = Reflection_Reach.data();
    const int stored = static_cast<int>(std::min(Reflection_Terms.size(), Reflection_Reach.size())) - 1;
    const float wdt2_reach = 1.001f * wdt2;
    Size_Axial_Peaks(first, last);
    if (derivs && Point_By_Columns(p, x, first, std::min(last, stored), wdt2, y)) {
      Point_Tail(i, p, x, y);
      return;
    }
    for (int k = first; k <= std::min(last, stored); ++k) {
      float D, s;
      if (!Window_Holds(reach[k], terms[k], k, p, x, wdt2, wdt2_reach, D, s)) continue;
      const Point_Terms& e = terms[k];
      const int r = e.ring;
      const int t = e.phase;
      auto PP = [&](int slot) { return st::Phase_Param(t, slot, p); };
      ps.Current_Phase = t;
      const int c = e.special;
      const float H = e.h_left;
      const int npr = e.npr;
      switch (npr) {
        case 5:
        case 11:
        case 12:
          Shape_Eta(t, p) = e.eta;
          if (npr == 11) {
            Shape_Eta_Right(t, p) = e.eta_right;
            ps.Fwhm_Right = e.h_right;
          }
          break;
        case 6:
          Shape_Eta(t, p) = e.eta;
          Pearson_Of(k, t, p, e.eta);
          break;
        case 7:
          Shape_Eta(t, p) = e.eta;
          break;
        default:
          break;
      }
      if (npr == 7 || npr == 12) {
        ps.Asym_Params(1) = st::SL_I(k, p) + PP(41);
        ps.Asym_Params(2) = st::DL_I(k, p) + PP(42);
      }
      ps.Asym_Flag = st::REFS(k, 2, p) <= st::AsyLim(p) ? -1 : 0;
      ps.Fwhm = H;
      const float pos = e.pos;
      ps.Asym_Params(4) = pos;
      ps.Delta = D;
      if (npr == 4) {
        ps.Tri_D = PP(41) * 57.29578f * st::TANN(r);
        ps.Tri_X = PP(15);
        ps.Tri_Y = PP(16) + PP(42) * st::TANN(r);
        Shape_Eta(t, p) = PP(17);
      }
      float A = 1.0f, S = 0.0f, fa = 0.0f, fb = 0.0f;
      bool a_free = true;
      if (ps.Asym_Flag != 0) {
        Gauss_Odd_Terms(D / H, fa, fb);
        S = (PP(14) * fa + PP(35) * fb) / st::TANN(r) + (PP(36) * fa + PP(37) * fb) / st::TANN2(r);
        A = 1.0f - S;
        if (A <= 0.0f) {
          A = 1.0E-4f;
          a_free = false;
        }
      }
      float P;
      if (npr == 5) {
        // The pseudo-Voigt of Profile_Function, its slope only where the
        // derivatives use it.
        const float g = Gauss_Part(s);
        Last_Gauss_Part = g;
        const float v = Pseudo_Voigt_Value_From(e.eta, s, g);
        ps.Shape_Dx = derivs ? Pseudo_Voigt_Dx_From(e.eta, s, g) / v : 0.0f;
        P = v / H;
      } else if (npr == 7 || npr == 12) {
        P = Axial_Shape(k, p);
      } else {
        P = Profile_Function(p, npr, s, pos);
      }
      const float ck = P * st::REFS(k, 3, p) * A;
      y += st::FF(k, p) * st::CORR(k, p) * ck * PP(1);
      engine::lsq::Note_Intensity_Term(k, st::CORR(k, p) * ck * PP(1));
      if (!derivs) continue;
      if (npr == 7) {
        const int flags = (st::Size_Model(t) == 0 && st::Str(t) < 2) ? 1 : 0;
        Peak_Value_Derivs(p, k, r, c, ck, P, fa, fb, a_free ? A : 1.0E-4f, flags);
      } else if (npr == 12) {
        Profile_Param_Derivatives(p, r, c, ck, P, fa, fb, S, A);
      } else {
        General_Factors(e, p, r, s, P, fa, fb, A, a_free, ck);
      }
    }
  }
  Point_Tail(i, p, x, y);
}

void Point_Tail(int i, int p, float x, float y, bool transform) {
  const int n_ref = st::N_Refined;
  if (Background_Derivative_Switch(p)) {
    if (Linear_Background_Switch(p)) {
      const int nb = std::min(st::Nba(p), st::BKG_POINT_SLOTS);
      int& j = Cursor_Interval[static_cast<std::size_t>(p)];
      if (i < Cursor_Point[static_cast<std::size_t>(p)] || j < 1) j = 1;
      Cursor_Point[static_cast<std::size_t>(p)] = i;
      if (nb >= 2) {
        while (j + 1 < nb && x > st::Bkg_Point_Pos(j + 1, p)) ++j;
        const float b0 = st::Bkg_Point_Pos(j, p), b1 = st::Bkg_Point_Pos(j + 1, p);
        float t = b1 != b0 ? (x - b0) / (b1 - b0) : 0.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        Add_Item(13 + j, p, 1.0f - t);
        Add_Item(14 + j, p, t);
      } else if (nb == 1) {
        Add_Item(14, p, 1.0f);
      }
    } else {
      Add_Item(14, p, 1.0f);
      const int nba = st::Nba(p);
      const bool minus = st::Nba_Sign(p) == -1;
      if (minus && nba == 4) {
        const float sp = st::Uni(p) == 1 ? 180.0f / st::Thmax(p) : 1.0f;
        for (int n = 1; n <= 17; ++n)
          Add_Item(14 + n, p, quarzel::math::Cos_Deg(static_cast<float>(n) * sp * x));
      } else if (minus && nba == 5) {
        const float width = st::Thmax(p) - st::Thmin(p);
        float tc = width != 0.0f ? 2.0f * (x - 0.5f * (st::Thmin(p) + st::Thmax(p))) / width : 0.0f;
        tc = std::clamp(tc, -1.0f, 1.0f);
        const float ac = std::acos(tc);
        for (int n = 1; n <= 23; ++n) Add_Item(14 + n, p, std::cos(static_cast<float>(n) * ac));
      } else {
        const float bkpos = st::Bkpos(p);
        if (bkpos != 0.0f) {
          const float tau = x / bkpos - 1.0f;
          float power = 1.0f;
          for (int n = 1; n <= 8; ++n) {
            power *= tau;
            Add_Item(14 + n, p, power);
          }
        }
        if (x != 0.0f) {
          Add_Item(23, p, 1.0f / x);
          Add_Item(24, p, 1.0f / (x * x));
          Add_Item(25, p, 1.0f / (x * x * x));
        }
        if (minus && nba == 1) {
          // The scattering vector of the pattern's abscissa kind.
          float q = 12.566371f * quarzel::math::Sin_Deg(0.5f * x) / st::Wavelength(1, p);
          if (st::Uni(p) == 1) q = x != 0.0f ? 6.2831855f * st::Dtt1_Total(p) / x : 0.0f;
          if (st::Uni(p) == 2) q = st::Dtt1_Total(p) != 0.0f ? 6.2831855f * x / st::Dtt1_Total(p) : 0.0f;
          for (int jj = 1; jj <= 6; ++jj) {
            const float a = st::Pattern_Param(25 + jj, p), rr = st::Pattern_Param(31 + jj, p);
            const float v = q * rr;
            if (std::abs(v) < 1.0E-4f) {
              Add_Item(25 + jj, p, 1.0f);
            } else {
              Add_Item(25 + jj, p, std::sin(v) / v);
              Add_Item(31 + jj, p, a * (v * std::cos(v) - std::sin(v)) / (v * rr));
            }
          }
        }
      }
    }
  }
  if (transform && Background_Transform_Switch(p)) {
    // bk = a (BK(n) + f (BK(n+1) - BK(n))) + b at x' = (1 + c) x + d: the
    // derivatives of the interpolation, exact on both sides of the range.
    const float a = st::Pattern_Param(14, p);
    const int np = std::min(st::N_Points(p), st::MaxPOINT);
    if (np >= 2) {
      const Transform_Point t = Background_Transform_Point(i, p);
      const float diff = st::BK(t.n + 1, p) - st::BK(t.n, p);
      const float interp = st::BK(t.n, p) + t.f * diff;
      const float slope = a * diff * t.dr;
      Add_Item(14, p, interp);
      Add_Item(15, p, 1.0f);
      Add_Item(16, p, slope * st::TXV(i, p));
      Add_Item(17, p, slope);
    }
  }
  if (st::MORE(p) == 2 || st::MORE(p) == 3) {
    const auto& tab = engine::prepare::Background_Profile_Table;
    const int nprof = st::Add_Back_Count(p);
    if (tab.size() > 0 && tab.extent(1) >= i && tab.extent(2) >= nprof && tab.extent(3) >= p)
      for (int jj = 1; jj <= nprof; ++jj) Add_Item(290 + jj, p, tab(i, jj, p));
  }

  st::YC(i, p) = y;
  if (std::abs(st::Job(p)) >= 2) return;

  const float bk = Background_At_Point(i, p);
  const float yobs = st::Y(i, p);
  const float d = yobs - y - bk;
  const float yt = y + bk;
  float den;
  const plat::FVec<float, 6>& wg = st::WGHT(p).Par;
  switch (st::Iwg(p)) {
    case 1:
      st::VAR(i, p) = std::abs(yt / static_cast<float>(std::max(st::IWW(i, p), 1))) * st::Cnorm(p);
      den = st::VAR(i, p);
      break;
    case 2: {
      const float e = 0.2f * (2.0f * yt + yobs) / 3.0f;
      den = st::VAR(i, p) + e * e;
      break;
    }
    case 3: {
      const float yy = wg(6) * yobs + (1.0f - wg(6)) * yt;
      den = st::VAR(i, p) + (wg(1) * yy) * (wg(1) * yy) + wg(2) * yy + wg(4);
      break;
    }
    default:
      den = st::VAR(i, p);
      break;
  }
  // A point without variance carries no weight.
  const float w = den > 0.0f && std::isfinite(den) ? st::W_PAT(p) / den : 0.0f;
#ifndef NDEBUG
  Check_Point_Support(i, p, n_ref);
#endif
  const std::span<const int> support = Point_Support();
  if (Kept_Observations != nullptr) return Kept_Observations->Keep(w, d, support, n_ref);
  engine::lsq::Add_Matching_Point(p, w, d, support);
  if (support.empty())
    engine::lsq::Add_Observation(w, d, n_ref);
  else
    engine::lsq::Add_Observation_At(w, d, support);
}

}  // namespace engine::profile
