/*
 * Multiplies the stored derivative row of a reflection by chain-rule factors at a profile point
 * and adds the products to st::DERIV. Peak_Value_Derivs and Profile_Param_Derivatives reduce the
 * peak's slopes to one value per kind of factor, and Chain_Apply spreads these over the refined
 * parameters, through a cached table of kinds or, for a special reflection, a factor row built
 * afresh. The rows come from Rows, a copy of st::DERSTO laid out by ring slot; stores back to
 * DERSTO can be deferred and must then be ended before DERSTO is complete. The last part is
 * independent of this and turns metric coefficients and their covariance into cell edges, angles
 * and sigmas.
 */
#include "engine/profile/derivative_chain.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/lsq/normal_equations.h"
#include "engine/profile/peak_shape_state.h"
#include "engine/profile/point_reach.h"
#include "engine/profile/point_support.h"
#include "engine/profile/ring_rows.h"
#include "engine/profile/voigt_widths.h"
#include "engine/state/job_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"

namespace engine::profile {

namespace st = engine::state;

namespace {

// The parameters of the walk's support when it has one and c is finite:
// elsewhere the row is 0 and its products add 0 to entries that are 0.
std::span<const int> Row_Support(float c) {
  // An infinite or NaN c times a zero entry is NaN, not 0, so such a c must take the full walk.
  // The empty span is the signal for that.
  return std::isfinite(c) ? Point_Support() : std::span<const int>();
}

// d(m) += row(m) c, m = 1 .. m_max.
void Add_Row(float* __restrict d, const float* __restrict row, float c, int m_max) {
  const std::span<const int> support = Row_Support(c);
  if (!support.empty())
    for (const int m : support) {
      // Leaving here rather than skipping relies on the support being in ascending order; its
      // numbers are 1-based, the arrays 0-based.
      if (m > m_max) break;
      d[m - 1] += row[m - 1] * c;
    }
  else
    for (int m = 0; m < m_max; ++m) d[m] += row[m] * c;
}

}  // namespace

namespace detail {

// Resets every factor to 1 and forgets the rules of the previous use. f has n + 1 entries so that
// a parameter number indexes it directly. It never shrinks, so entries beyond n may be left from a
// longer row and readers must check against n.
void Factor_Row::Start(int n_refined, bool keep_slots) {
  n = std::max(n_refined, 0);
  if (f.size() < static_cast<std::size_t>(n) + 1) f.resize(static_cast<std::size_t>(n) + 1);
  std::fill(f.begin(), f.begin() + n + 1, 1.0f);
  by_slot = keep_slots;
  rules.clear();
}

// Sets the factor by parameter number and, when slots are kept, also records the slot range,
// because the slot terms look a factor up by slot id rather than by parameter.
void Factor_Row::Phase_Slots(int phase, int pattern, int first, int last, float value) {
  for (int s = first; s <= last; ++s) Set(st::Phase_Param_Code(phase, s, pattern), value);
  if (by_slot) rules.push_back({first, last, value});
}

// Pattern slots are recorded shifted by PATTERN_SLOT_ID, so that they share one list of rules with
// the phase slots, which are recorded unshifted.
void Factor_Row::Pattern_Slot(int pattern, int slot, float value) {
  Set(st::Pattern_Param_Code(slot, pattern), value);
  if (by_slot) rules.push_back({PATTERN_SLOT_ID + slot, PATTERN_SLOT_ID + slot, value});
}

// Gives all three components of each propagation vector of the phase one factor. The ids run on
// from KVEC_SLOT_ID + 1, three per vector: two vectors take six ids. Without vectors no rule is
// recorded.
void Factor_Row::Kvec_Components(int phase, float value) {
  const int nv = std::clamp(st::Nvk(phase), 0, st::MAX_KVECTORS);
  for (int v = 1; v <= nv; ++v)
    for (int m = 1; m <= 3; ++m) Set(st::Kvec_Code(m, v, phase), value);
  if (by_slot && nv > 0) rules.push_back({KVEC_SLOT_ID + 1, KVEC_SLOT_ID + 3 * nv, value});
}

namespace {
// Parameter m of slot s lies at (s - 1) * Rows_Length + (m - 1).
std::vector<float> Rows;
int Rows_Length = -1;
long Rows_Slots = -1;
long Rows_Held = 0;  // slots 1 .. Rows_Held laid out
const float* Rows_Source = nullptr;
int Slots_Hint = 0;
}  // namespace

// The hint allocates nothing itself; it only raises the size chosen when Ring_Rows next has to
// grow.
void Hint_Ring_Slots(int last_slot) { Slots_Hint = std::max(last_slot, 0); }
int Ring_Slots_Hint() { return Slots_Hint; }

// The derivative rows of the ring once more, the row of each ring slot
// contiguous (DERSTO keeps the entries of one parameter together, a ring's
// length apart): written with DERSTO, read by the point routines, which
// walk one slot's row at every reflection and point.  Only the slots the
// job reaches are held: the ring is as long as MaxOVERL allows, but a job
// of fewer reflections uses its first slots alone, and a job run with
// raised limits would otherwise hold the whole ring's rows.  The slots
// beyond are laid out from DERSTO when a reflection first reaches them.
float* Ring_Rows(int n, int last_slot) {
  const long slots = st::DERSTO.extent(1);
  // The copy is valid for one row length, one ring size and one DERSTO storage. A change in any of
  // them moves the entries, so everything is dropped and laid out again on demand.
  if (n != Rows_Length || slots != Rows_Slots || st::DERSTO.data() != Rows_Source) {
    Rows_Length = n;
    Rows_Slots = slots;
    Rows_Source = st::DERSTO.data();
    Rows.clear();
    Rows_Held = 0;
  }
  const long want = std::min<long>(std::max(last_slot, 1), std::max(slots, 0L));
  if (want > Rows_Held) {
    // Grows by at least half of what is held, so that slots reached one by one do not cause a
    // resize each: with 100 held, 101 wanted and no hint, 150 are laid out, or the whole ring if
    // that is shorter.
    const long held = std::min(std::max({want, static_cast<long>(Slots_Hint), Rows_Held + Rows_Held / 2}), slots);
    const std::size_t len = static_cast<std::size_t>(std::max(n, 0));
    // The resize may move the storage, so a row pointer obtained earlier must not be used after a
    // call that reaches a higher slot. Columns that DERSTO does not have keep the 0 given here.
    Rows.resize(static_cast<std::size_t>(held) * len, 0.0f);
    const long cols = std::min<long>(n, st::DERSTO.extent(2));
    // Only the new slots are read from DERSTO. Those already held are not refreshed, so whoever
    // changes a held row in DERSTO must change it here too.
    for (long s = Rows_Held + 1; s <= held; ++s)
      for (long m = 1; m <= cols; ++m)
        Rows[static_cast<std::size_t>(s - 1) * len + static_cast<std::size_t>(m - 1)] = st::DERSTO(s, m);
    Rows_Held = held;
  }
  return Rows.data();
}

namespace {
// The slots marked while the stores to DERSTO are deferred, the parameters
// the stores cover and the pieces of them stored so far.
std::vector<unsigned char> Deferred_Marks, Deferred_Stored;
// While set, Rows is ahead of DERSTO for the marked slots.
bool Deferring = false;
int Deferred_Count = 0;
// A piece of the stores: DEFERRED_COLUMNS parameters of every slot marked,
// DEFERRED_SLOTS slots at a time, so that the lines of the rows are read
// once and the stretches of the columns written once.
constexpr int DEFERRED_COLUMNS = 16, DEFERRED_SLOTS = 16;
}  // namespace

// The marks have one entry more than the ring has slots, so that they are indexed by the 1-based
// slot number. Clearing the piece flags makes End_Deferred_Ring_Stores do the split itself if
// nobody has.
void Begin_Deferred_Ring_Stores() {
  Deferred_Marks.assign(static_cast<std::size_t>(std::max(st::DERSTO.extent(1), 0L)) + 1, 0);
  Deferred_Stored.clear();
  Deferred_Count = 0;
  Deferring = true;
}

// Returns true when the store of slot r has been put off, false when no deferral is running and
// the store is left to the caller. r is not checked and must lie within the ring.
bool Defer_Ring_Store(int r) {
  if (!Deferring) return false;
  Deferred_Marks[static_cast<std::size_t>(r)] = 1;
  return true;
}

// Fixes the number of parameters to store and splits them into pieces: 40 parameters make (40 +
// 15) / 16 = 3 pieces, of 16, 16 and 8. It must come before Store_Deferred_Piece, which does
// nothing while no pieces exist, and after the last slot is marked. A second call clears the
// flags, so pieces would be stored again.
int Deferred_Store_Pieces(int n) {
  if (!Deferring) return 0;
  Deferred_Count = std::max(0, std::min<int>(n, static_cast<int>(std::min<long>(Rows_Length, st::DERSTO.extent(2)))));
  const int pieces = (Deferred_Count + DEFERRED_COLUMNS - 1) / DEFERRED_COLUMNS;
  Deferred_Stored.assign(static_cast<std::size_t>(pieces), 0);
  return pieces;
}

// Copies the marked slots of one block of columns from Rows to DERSTO. Different k write different
// columns and different flags; a k out of range or already stored returns at once. Each marked
// slot must have been laid out by Ring_Rows, since its row is read without a check.
void Store_Deferred_Piece(int k) {
  if (k < 0 || static_cast<std::size_t>(k) >= Deferred_Stored.size() || Deferred_Stored[static_cast<std::size_t>(k)] != 0)
    return;
  Deferred_Stored[static_cast<std::size_t>(k)] = 1;
  const int m0 = k * DEFERRED_COLUMNS, m1 = std::min(Deferred_Count, m0 + DEFERRED_COLUMNS);
  const std::size_t len = static_cast<std::size_t>(Rows_Length);
  const std::size_t ld = static_cast<std::size_t>(st::DERSTO.extent(1));
  float* const dersto = &st::DERSTO(1, 1);
  const float* const rows = Rows.data();
  const std::size_t slots = Deferred_Marks.size();
  for (std::size_t s0 = 1; s0 < slots; s0 += DEFERRED_SLOTS) {
    const std::size_t s1 = std::min(slots, s0 + DEFERRED_SLOTS);
    for (int m = m0; m < m1; ++m) {
      // DERSTO keeps a column contiguous, ld entries long; the - 1 lets the 1-based slot number
      // index it, so column[1] is slot 1 of parameter m + 1.
      float* const column = dersto + static_cast<std::size_t>(m) * ld - 1;
      for (std::size_t s = s0; s < s1; ++s)
        if (Deferred_Marks[s] != 0) column[s] = rows[(s - 1) * len + static_cast<std::size_t>(m)];
    }
  }
}

// Finishes whatever is left: splits the work if that was not done, stores the pieces not yet
// stored and ends the deferral. Pieces stored earlier are skipped by their flags.
void End_Deferred_Ring_Stores(int n) {
  if (!Deferring) return;
  if (Deferred_Stored.empty()) Deferred_Store_Pieces(n);
  for (std::size_t k = 0; k < Deferred_Stored.size(); ++k) Store_Deferred_Piece(static_cast<int>(k));
  Deferring = false;
}

// Row of slot r, counted from 1, laid out on first use. Entry m - 1 belongs to parameter m. The
// pointer holds until Rows next grows or is dropped.
float* Ring_Row(int r, int n) {
  return Ring_Rows(n, r) + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(std::max(n, 0));
}

// Adds row times c times factor for each parameter, no further than DERIV reaches. The support
// only shortens the walk, as the entries outside it are 0.
void Factor_Row::Apply(int r, float c) const {
  const int m = std::min<int>(n, static_cast<int>(st::DERIV.extent()));
  if (m < 1) return;
  const float* row = Ring_Row(r, n);
  float* d = &st::DERIV(1);
  const float* ff = f.data();
  const std::span<const int> support = Row_Support(c);
  if (!support.empty()) {
    for (const int k : support) {
      if (k > m) break;
      // k is a parameter number: the factors are indexed by it directly, the row and DERIV one
      // lower.
      d[k - 1] += row[k - 1] * c * ff[k];
    }
    return;
  }
  for (int k = 1; k <= m; ++k) d[k - 1] += row[k - 1] * c * ff[k];
}

// The slot terms are added only if Start was told to keep slots, since without the rules a slot's
// factor cannot be looked up. A parameter beyond n counts with factor 1.
void Factor_Row::Apply_With_Terms(int r, float c) const {
  Apply(r, c);
  if (by_slot)
    Apply_Slot_Terms(
        r, c, [&](int id) { return Slot_Value(id, 1.0f); },
        [&](int code) { return code <= n ? f[static_cast<std::size_t>(code)] : 1.0f; });
}

// One scratch row per thread, shared by all its users: call Start on it before each replay and
// take the result before the next one.
Factor_Row& Kind_Replay_Row() {
  static thread_local Factor_Row replay;
  return replay;
}

// Expects a replay whose factors are kind numbers instead of values, started for at least n_
// parameters. Kinds are kept in a byte, so they must stay below 256. The parameters of a kind
// other than unit are also listed, in ascending order, for Apply_Kinds; pattern, counts and
// generation record what the table was built for.
void Kind_Table::Fill(const Factor_Row& replay, int p, int npr_, int n_, long generation_, unsigned char unit) {
  rules = replay.rules;
  kind.assign(static_cast<std::size_t>(n_) + 1, unit);
  for (int m = 1; m <= n_; ++m)
    kind[static_cast<std::size_t>(m)] = static_cast<unsigned char>(replay.f[static_cast<std::size_t>(m)]);
  other.clear();
  other_kind.clear();
  for (int m = 1; m <= n_; ++m)
    if (kind[static_cast<std::size_t>(m)] != unit) {
      other.push_back(m);
      other_kind.push_back(kind[static_cast<std::size_t>(m)]);
    }
  pattern = p;
  npr = npr_;
  n = n_;
  generation = generation_;
}

// One contiguous multiply-add of the row, then each entry of another kind
// than the intensity kind formed again from its saved sum.
void Apply_Kinds(const Kind_Table& kt, const float* value, int r, float c) {
  // Kept between calls and only enlarged, so that the point loop does not allocate each time.
  thread_local std::vector<float> saved_sums;
  const int m_max = std::min<int>(kt.n, static_cast<int>(st::DERIV.extent()));
  if (m_max < 1) return;
  const float* __restrict row = Ring_Row(r, kt.n);
  float* __restrict d = &st::DERIV(1);
  const std::size_t no = kt.other.size();
  if (saved_sums.size() < no) saved_sums.resize(no);
  float* saved = saved_sums.data();
  for (std::size_t j = 0; j < no; ++j) {
    const int m = kt.other[j];
    saved[j] = m <= m_max ? d[m - 1] : 0.0f;
  }
  // This adds with factor 1 throughout, so the table's unit kind must be one whose value is 1.
  Add_Row(d, row, c, m_max);
  for (std::size_t j = 0; j < no; ++j) {
    const int m = kt.other[j];
    // Starting from the saved sum, instead of correcting the new one, leaves no rounding residue.
    // With a sum of 5, row 2, c 3 and factor 0.5, the plain add gives 11 and this line replaces it
    // by 5 + 3 = 8.
    if (m <= m_max) d[m - 1] = saved[j] + row[m - 1] * c * value[kt.other_kind[j]];
  }
}

// Adds the slot terms of a reflection with factors from the kind table. If a row is given, its
// rule for a slot goes before the table's, and factors by parameter number come from the row
// alone.
void Apply_Kind_Terms(const Kind_Table& kt, const float* value, int r, float c, const Factor_Row* row) {
  Apply_Slot_Terms(
      r, c,
      [&](int id) {
        if (row != nullptr)
          if (const Slot_Rule* rule = Last_Rule(row->rules, id)) return rule->value;
        // The table's rules hold kind numbers as floats, hence the cast before value is indexed.
        return value[static_cast<int>(Rule_Value(kt.rules, id, 1.0f))];
      },
      [&](int code) {
        if (row != nullptr) return code <= row->n ? row->f[static_cast<std::size_t>(code)] : 1.0f;
        return code <= kt.n ? value[kt.kind[static_cast<std::size_t>(code)]] : 1.0f;
      });
}

// Derivative with respect to z of the asymmetry sum, from the four coefficients in slots 14 and 35
// to 37. fa1 is the derivative of fa = 2 z exp(-z^2); at z = 0 fa is 0 and fa1 is 2. A zero
// tangent drops its pair of terms instead of dividing by it.
float Asym_Sum_Slope(int phase, int pattern, float z, float tan_theta, float tan_2theta) {
  const float e = std::exp(-z * z);
  const float fa = 2.0f * z * e;
  const float fa1 = 2.0f * e * (1.0f - 2.0f * z * z);
  const float fb1 = 8.0f * z * fa + (4.0f * z * z - 3.0f) * fa1;
  const float a1 = st::Phase_Param(phase, 14, pattern), a2 = st::Phase_Param(phase, 35, pattern),
              a3 = st::Phase_Param(phase, 36, pattern), a4 = st::Phase_Param(phase, 37, pattern);
  float s = 0.0f;
  if (tan_theta != 0.0f) s += (a1 * fa1 + a2 * fb1) / tan_theta;
  if (tan_2theta != 0.0f) s += (a3 * fa1 + a4 * fb1) / tan_2theta;
  return s;
}

}  // namespace detail

namespace {

// Scratch row for special reflections, rebuilt at each point; one per thread, so threads do not
// share factors.
thread_local detail::Factor_Row Row;

// The factor rules of the two axial-divergence paths, by kind of factor:
// value[kind] is the factor of every parameter the rule reaches.  A replay
// with the kinds themselves as values gives each parameter's kind.
enum Chain_Kind {
  // C_ONE must stay 0 and C_END last: C_END sizes the value arrays, and a parameter no rule
  // reaches is given C_ONE, whose value is set to 1.
  C_ONE, C_WIDTH, C_STRAIN, C_ETA_TN, C_ETA, C_SIZE, C_HALF_POS, C_LORSTR, C_POS, C_SHAPE_A, C_SHAPE_D,
  C_ASYM_A, C_ASYM_B, C_END
};

// Peak_Value_Derivs (tch) or Profile_Param_Derivatives (!tch).
void Chain_Rules(detail::Factor_Row& R, bool tch, int t, int p, bool size_rows, bool shifts, bool asym,
                 const float (&v)[C_END]) {
  // In this branch Gaussian and Lorentzian widths are separate, so strain, size and Lorentzian
  // slots need factors of their own. In the other branch a single width and a single eta serve
  // them.
  if (tch) {
    R.Phase_Slots(t, p, 3, 5, v[C_WIDTH]);
    R.Phase_Slots(t, p, 18, 32, v[C_STRAIN]);
    R.Phase_Slots(t, p, 34, 34, v[C_WIDTH]);
    R.Phase_Slots(t, p, 43, 45, v[C_WIDTH]);
    R.Phase_Slots(t, p, 15, 15, v[C_ETA_TN]);
    R.Phase_Slots(t, p, 16, 16, v[C_ETA]);
    if (size_rows) R.Phase_Slots(t, p, 51, 59, v[C_SIZE]);
    R.Phase_Slots(t, p, 6, 11, v[C_HALF_POS]);
    R.Kvec_Components(t, v[C_HALF_POS]);
    R.Phase_Slots(t, p, 33, 33, v[C_LORSTR]);
  } else {
    R.Phase_Slots(t, p, 3, 5, v[C_WIDTH]);
    R.Phase_Slots(t, p, 18, 32, v[C_WIDTH]);
    R.Phase_Slots(t, p, 34, 34, v[C_WIDTH]);
    R.Phase_Slots(t, p, 43, 45, v[C_WIDTH]);
    R.Phase_Slots(t, p, 6, 11, v[C_HALF_POS]);
    R.Kvec_Components(t, v[C_HALF_POS]);
    R.Phase_Slots(t, p, 17, 17, v[C_ETA]);
    R.Phase_Slots(t, p, 15, 15, v[C_ETA]);
    R.Phase_Slots(t, p, 33, 33, v[C_ETA]);
  }
  for (int n : {1, 2, 3, 9}) R.Pattern_Slot(p, n, v[C_POS]);
  R.Phase_Slots(t, p, 95, 97, v[C_POS]);
  R.Phase_Slots(t, p, 38, 40, v[C_POS]);
  if (shifts) R.Phase_Slots(t, p, 64, 84, v[C_POS]);
  (void)asym;
}

// Slots 14 and 36 share a kind because their coefficients multiply the same function of z in
// Asym_Sum_Slope; 35 and 37 likewise share the other one.
void Asym_Chain_Rules(detail::Factor_Row& R, int t, int p, const float (&v)[C_END]) {
  R.Phase_Slots(t, p, 41, 41, v[C_SHAPE_A]);
  R.Phase_Slots(t, p, 42, 42, v[C_SHAPE_D]);
  R.Phase_Slots(t, p, 14, 14, v[C_ASYM_A]);
  R.Phase_Slots(t, p, 36, 36, v[C_ASYM_A]);
  R.Phase_Slots(t, p, 35, 35, v[C_ASYM_B]);
  R.Phase_Slots(t, p, 37, 37, v[C_ASYM_B]);
}

// The kinds of one phase and pattern for one setting of the switches,
// replayed when a reflection has been prepared since (the refined set may
// have changed between calculations), with the parameter numbers whose
// kind is not C_ONE.
struct Chain_Table {
  int t = -1, key = -1;
  detail::Kind_Table kinds;
};
thread_local std::vector<Chain_Table> Chain_Tables;
thread_local detail::Factor_Row Chain_Replay;

// Returns the table for this phase and setting of the switches, rebuilding it if pattern,
// parameter count or generation differ. The reference is good until the next call on the thread,
// which may enlarge Chain_Tables.
const detail::Kind_Table& Chain_Kinds(bool tch, int t, int p, bool size_rows, bool shifts, bool asym, int n) {
  const int key = (tch ? 8 : 0) | (size_rows ? 4 : 0) | (shifts ? 2 : 0) | (asym ? 1 : 0);
  // The four switches give 16 tables per phase: phase 2 with tch and shifts has key 8 + 2 = 10 and
  // sits at 16 + 10 = 26.
  const std::size_t at = static_cast<std::size_t>(std::max(t - 1, 0)) * 16 + static_cast<std::size_t>(key);
  if (Chain_Tables.size() <= at) Chain_Tables.resize(at + 1);
  Chain_Table& ct = Chain_Tables[at];
  if (ct.t == t && ct.key == key && ct.kinds.Holds(p, 0, n, Point_Terms_Generation)) return ct.kinds;
  float kinds[C_END];
  for (int k = 0; k < C_END; ++k) kinds[k] = static_cast<float>(k);
  Chain_Replay.Start(n, true);
  // Start fills with 1, which read as a kind would be C_WIDTH, so the untouched parameters are
  // reset to C_ONE here.
  std::fill(Chain_Replay.f.begin(), Chain_Replay.f.begin() + n + 1, static_cast<float>(C_ONE));
  Chain_Rules(Chain_Replay, tch, t, p, size_rows, shifts, asym, kinds);
  if (asym) Asym_Chain_Rules(Chain_Replay, t, p, kinds);
  ct.kinds.Fill(Chain_Replay, p, 0, n, Point_Terms_Generation, static_cast<unsigned char>(C_ONE));
  ct.t = t;
  ct.key = key;
  return ct.kinds;
}

// The rules with the values of the point: by the kind table when the
// reflection is not special, else entry by entry with the special slots.
void Chain_Apply(bool tch, int t, int p, bool size_rows, bool shifts, int s, const float (&v)[C_END],
                 const float (&g)[5], int r, float c) {
  const bool asym = Peak_Shape_State.Asym_Flag != 0;
  const bool terms = detail::Has_Slot_Terms(r);
  // s is the first of five consecutive slots belonging to a special reflection, or not positive
  // for an ordinary one. The cached table cannot hold those slots, as they change with the
  // reflection.
  if (s <= 0) {
    const detail::Kind_Table& ct = Chain_Kinds(tch, t, p, size_rows, shifts, asym, std::max(st::N_Refined, 0));
    detail::Apply_Kinds(ct, v, r, c);
    if (terms)
      detail::Apply_Slot_Terms(
          r, c, [&](int id) { return v[static_cast<int>(detail::Rule_Value(ct.rules, id, C_ONE))]; },
          [&](int code) { return code <= ct.n ? v[ct.kind[static_cast<std::size_t>(code)]] : 1.0f; });
    return;
  }
  Row.Start(st::N_Refined, terms);
  Chain_Rules(Row, tch, t, p, size_rows, shifts, asym, v);
  // The five slots take, in order, width, Lorentzian, position, second Gaussian and second
  // Lorentzian factors.
  for (int m = 0; m < 5; ++m) Row.Phase_Slots(t, p, s + m, s + m, g[m]);
  if (asym) Asym_Chain_Rules(Row, t, p, v);
  Row.Apply_With_Terms(r, c);
}

// d ln A/dH and d ln A/dP of the asymmetry factor dv = A of the point; 0
// when the switch is off or A was held at its floor.
void Asym_Factor_Terms(int pattern, int r, float dv, float& d_h, float& d_p) {
  const Peak_Shape_State_Type& ps = Peak_Shape_State;
  d_h = d_p = 0.0f;
  // Written as a negated comparison so that a NaN dv is turned away too.
  if (ps.Asym_Flag == 0 || !(dv > 1.0E-4f) || ps.Fwhm == 0.0f) return;
  const float h = ps.Fwhm;
  const float slope =
      detail::Asym_Sum_Slope(ps.Current_Phase, pattern, ps.Delta / h, st::TANN(r), st::TANN2(r));
  // z = Delta / H depends on both width and position, which gives Delta / H^2 here and 1 / H
  // below; dividing by dv makes the slopes logarithmic. For slope 0.2, Delta 1, H 2 and dv 0.5,
  // d_h is 0.1 and d_p is 0.2.
  d_h = slope * ps.Delta / (h * h * dv);
  d_p = slope / (h * dv);
}

}  // namespace

// Factors for a peak with separate Gaussian and Lorentzian widths. Each is a derivative of
// ln(omega * dv), so the omega part is divided by omega and the asymmetry part added.
// TCH_Derivatives carries the slopes in total width and eta over to the two component widths.
void Peak_Value_Derivs(int pattern, int j, int r, int s, float c, float omega, float a1, float a2,
                       float dv, int flags) {
  const int p = pattern;
  if (st::N_Refined <= 0) return;
  const float u = omega * dv;
  // Points where the peak is negligible or NaN add nothing; this also keeps the divisions by omega
  // and dv away from zero.
  if (!(u > 1.0E-6f)) return;
  const Peak_Shape_State_Type& ps = Peak_Shape_State;
  const int t = ps.Current_Phase;
  const float hg = st::HALFG(j, p), hl = st::HALFL(j, p), h = ps.Fwhm;
  float dh_dhg, dh_dhl, de_dhg, de_dhl;
  TCH_Derivatives(hg, hl, h, dh_dhg, dh_dhl, de_dhg, de_dhl);
  const float d_pos = ps.Asym_Params(5), d_fwhm = ps.Asym_Params(6), d_eta = ps.Asym_Params(7),
              d_sl = ps.Asym_Params(8), d_dl = ps.Asym_Params(9);
  float ah, ap;
  Asym_Factor_Terms(p, r, dv, ah, ap);
  const float gl = (de_dhl * d_eta + dh_dhl * d_fwhm) / omega + dh_dhl * ah;
  // Together with the 0.5 in fu this is the derivative with respect to the squared Gaussian width,
  // as dH/d(H^2) = 1 / (2 H). At a width of 0.2 the slope is multiplied by 2.5.
  const float gg = hg > 0.0f ? ((de_dhg * d_eta + dh_dhg * d_fwhm) / omega + dh_dhg * ah) / hg : 0.0f;
  const float sroot = st::HSS(r);
  const float gs = sroot > 0.0f ? gl / sroot : 0.0f;
  const float fg = gg, fs = gs, fl = gl, fp = d_pos / omega + ap;
  const float fu = 0.5f * fg, fa = d_sl / omega, fd = d_dl / omega;
  const float xi = st::Phase_Param(t, 33, p);
  const float tn = st::TANN(r);

  const bool asym = ps.Asym_Flag != 0;
  float v[C_END] = {};
  v[C_ONE] = 1.0f;
  v[C_WIDTH] = fu;
  // Strain is shared between the components by xi: at xi = 0 only the Gaussian term is left, at xi
  // = 1 only the Lorentzian one.
  v[C_STRAIN] = xi * fs + fg * tn * (1.0f - xi) * (1.0f - xi);
  v[C_ETA_TN] = fl * tn;
  v[C_ETA] = fl;
  v[C_SIZE] = fl;
  v[C_HALF_POS] = 0.5f * fp;
  // The xi slot itself moves strain from the Gaussian to the Lorentzian part, hence the opposite
  // signs; at xi = 1 the Gaussian term vanishes.
  v[C_LORSTR] = (xi - 1.0f) * sroot * fg * tn + fl;
  v[C_POS] = fp;
  if (asym) {
    v[C_SHAPE_A] = fa;
    v[C_SHAPE_D] = fd;
    v[C_ASYM_A] = a1 / dv;
    v[C_ASYM_B] = a2 / dv;
  }
  const float g[5] = {fu, fl, fp, fu, fl};
  // Bit 0 of flags switches the size slots 51 to 59 off; slots 64 to 84 are reached only if Sol or
  // ModS is set for the phase.
  Chain_Apply(true, t, p, (flags & 1) == 0, st::Sol(t) != 0 || st::ModS(t) != 0, s, v, g, r, c);
}

// Counterpart of Peak_Value_Derivs for a peak of one width and one eta: the width factor is taken
// with respect to H^2 directly, without component widths, and the cut-off on the peak value is
// lower.
void Profile_Param_Derivatives(int pattern, int r, int s, float c, float omega, float a1, float a2,
                               float /*a3*/, float dv) {
  const int p = pattern;
  if (st::N_Refined <= 0) return;
  const float u = omega * dv;
  if (!(u > 1.0E-10f)) return;
  const Peak_Shape_State_Type& ps = Peak_Shape_State;
  const int t = ps.Current_Phase;
  const float h = ps.Fwhm;
  float ah, ap;
  Asym_Factor_Terms(p, r, dv, ah, ap);
  const float fh = h != 0.0f ? (ps.Asym_Params(6) / omega + ah) * 0.5f / h : 0.0f;
  const float fe = ps.Asym_Params(7) / omega;
  const float fp = ps.Asym_Params(5) / omega + ap;
  const float fa = ps.Asym_Params(8) / omega, fd = ps.Asym_Params(9) / omega;

  const bool asym = ps.Asym_Flag != 0;
  float v[C_END] = {};
  v[C_ONE] = 1.0f;
  v[C_WIDTH] = fh;
  v[C_HALF_POS] = 0.5f * fp;
  v[C_ETA] = fe;
  v[C_POS] = fp;
  if (asym) {
    v[C_SHAPE_A] = fa;
    v[C_SHAPE_D] = fd;
    v[C_ASYM_A] = a1 / dv;
    v[C_ASYM_B] = a2 / dv;
  }
  // The Lorentzian and second Gaussian values of a special reflection do
  // not enter a peak of one width and one eta.
  const float g[5] = {fh, 0.0f, fp, 0.0f, 0.0f};
  Chain_Apply(false, t, p, false, st::Sol(t) != 0 || st::ModS(t) != 0, s, v, g, r, c);
}

// ---- Direct cell from the metric coefficients --------------------------------------

namespace {

using Grad = std::array<double, 6>;

// Variance g V g of a quantity with gradient g. Rounding can push it slightly below 0, which would
// make the later square root NaN, hence the floor.
double Quad(const double v[6][6], const Grad& g) {
  double s = 0.0;
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 6; ++k) s += g[i] * v[i][k] * g[k];
  return std::max(0.0, s);
}

}  // namespace

// Edges and angles with their sigmas from the six coefficients A to F, where D, E and F are the
// full cross terms. On return matrix has the sigmas on its diagonal, edges first, while the other
// entries are still the input covariance of the coefficients.
void Cell_From_Metric(const plat::FMat<float, 6>& covariance, const plat::FVec<float, 6>& coef,
                      plat::FMat<float, 6>& matrix, plat::FVec<float, 6>& cell) {
  constexpr double TO_DEG = 180.0 / 3.1415927;
  double v[6][6];
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 6; ++k) v[i][k] = covariance(i + 1, k + 1);
  const double A = coef(1), B = coef(2), C = coef(3), D = coef(4), E = coef(5), F = coef(6);
  // Cofactor combinations of the reciprocal metric.
  const double fa = 4 * B * C - D * D, fb = 4 * A * C - E * E, fc = 4 * A * B - F * F;
  const double na = E * F - 2 * A * D, nb = D * F - 2 * B * E, nc = D * E - 2 * C * F;
  const double delta = 4 * A * B * C + D * E * F - A * D * D - B * E * E - C * F * F;
  // The cofactor combinations are themselves the derivatives of delta by A to F, so no separate
  // gradient is needed.
  const Grad g_delta{fa, fb, fc, na, nb, nc};

  matrix = covariance;
  for (int i = 1; i <= 6; ++i) {
    cell(i) = 0.0f;
    matrix(i, i) = 0.0f;
  }
  // Without a usable determinant the edges stay 0, the angles are set to 90 and all sigmas are 0.
  if (delta == 0.0 || !std::isfinite(delta)) {
    for (int i = 4; i <= 6; ++i) cell(i) = 90.0f;
    return;
  }

  // Edges: a^2 = fa/delta and likewise.
  const double f_num[3] = {fa, fb, fc};
  const Grad g_num[3] = {Grad{0, 4 * C, 4 * B, -2 * D, 0, 0}, Grad{4 * C, 0, 4 * A, 0, -2 * E, 0},
                         Grad{4 * B, 4 * A, 0, 0, 0, -2 * F}};
  double edge[3];
  for (int e = 0; e < 3; ++e) {
    // For A = B = C = 0.04 and no cross terms, fa is 0.0064 and delta 0.000256, so a^2 is 25 and
    // the edge 5.
    edge[e] = std::sqrt(std::abs(f_num[e] / delta));
    Grad g;
    for (int i = 0; i < 6; ++i)
      g[i] = (g_num[e][i] * delta - f_num[e] * g_delta[i]) / (delta * delta);
    cell(e + 1) = static_cast<float>(edge[e]);
    // g is the gradient of the squared edge, by the quotient rule; dividing by twice the edge
    // turns its sigma into that of the edge.
    matrix(e + 1, e + 1) = edge[e] > 0.0 ? static_cast<float>(std::sqrt(Quad(v, g)) / (2 * edge[e])) : 0.0f;
  }

  // Angles from their squared cosines x = n^2/(d1 d2).
  const double num[3] = {na, nb, nc};
  const Grad g_n[3] = {Grad{-2 * D, 0, 0, -2 * A, F, E}, Grad{0, -2 * E, 0, F, -2 * B, D},
                       Grad{0, 0, -2 * F, E, D, -2 * C}};
  const double d1[3] = {fb, fa, fa}, d2[3] = {fc, fc, fb};
  const Grad g_d1[3] = {g_num[1], g_num[0], g_num[0]}, g_d2[3] = {g_num[2], g_num[2], g_num[1]};
  const int own[3] = {3, 4, 5};  // D, E, F
  for (int a = 0; a < 3; ++a) {
    const double den = d1[a] * d2[a];
    const double x = den != 0.0 ? num[a] * num[a] / den : 0.0;
    double angle = 90.0, sigma = 0.0;
    // For x this close to 0 the angle stays exactly 90 with sigma 0, which avoids dividing by x.
    if (std::abs(x) > 1.0E-10) {
      angle = std::atan(std::sqrt(std::abs(1.0 - x) / x)) * TO_DEG;
      // x has lost the sign of the cosine, so the arctangent gives the acute angle and the
      // numerator decides: x = 0.25 gives 60 degrees, or 120 for a negative numerator.
      if (num[a] < 0.0) angle = 180.0 - angle;
      const double w = std::sqrt(std::abs(x * (1.0 - x)));
      // An angle whose own coefficient has no variance keeps sigma 0, even if the other
      // coefficients vary. w is |cos sin|, and since dx = 2 cos sin d(angle), the sigma of x is
      // divided by 2 w.
      if (w > 0.0 && std::abs(v[own[a]][own[a]]) > 1.0E-30) {
        Grad g;
        for (int i = 0; i < 6; ++i)
          g[i] = 2 * num[a] * g_n[a][i] / den - x * (g_d1[a][i] / d1[a] + g_d2[a][i] / d2[a]);
        sigma = std::sqrt(Quad(v, g)) / (2 * w) * TO_DEG;
      }
    }
    cell(4 + a) = static_cast<float>(angle);
    matrix(4 + a, 4 + a) = static_cast<float>(sigma);
  }
  // Where a and b coincide, a is given the sigma of b.
  if (std::abs(edge[0] - edge[1]) < 1.0E-9) matrix(1, 1) = matrix(2, 2);
}

// Takes the coefficients from phase slots 6 to 11 and scales the covariance of the refined
// parameters by their multipliers. Two coefficients tied to one parameter with multiplier 1 both
// get its variance, also as their covariance, so they count as fully correlated.
void Metric_Covariance(int pattern, int phase, plat::FMat<float, 6>& covariance, plat::FVec<float, 6>& coef) {
  covariance = {};
  int code[6];
  float mult[6];
  const int np = engine::lsq::Covariance_Extent();
  for (int i = 0; i < 6; ++i) {
    coef(i + 1) = st::Phase_Param(phase, 6 + i, pattern);
    code[i] = st::Phase_Param_Code(phase, 6 + i, pattern);
    mult[i] = st::Phase_Param_Mult(phase, 6 + i, pattern);
    // A number outside the covariance matrix is treated as not refined, and its row and column
    // become 0.
    if (code[i] < 0 || code[i] > np) code[i] = 0;
  }
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 6; ++k)
      covariance(i + 1, k + 1) = code[i] != 0 && code[k] != 0
                                     ? mult[i] * mult[k] * engine::lsq::Covariance_Element(std::min(code[i], code[k]),
                                                                                          std::max(code[i], code[k]))
                                     : 0.0f;
}

void Cell_From_Metric(int pattern, plat::FMat<float, 6>& matrix, plat::FVec<float, 6>& cell,
                      int phase) {
  plat::FMat<float, 6> cov{};
  plat::FVec<float, 6> coef{};
  Metric_Covariance(pattern, phase, cov, coef);
  Cell_From_Metric(cov, coef, matrix, cell);
}

// Returns false with a zero gradient if delta is not positive and finite, as the volume is then
// undefined.
bool Log_Volume_Gradient(const plat::FVec<float, 6>& coef, std::array<double, 6>& gradient) {
  gradient = {};
  const double A = coef(1), B = coef(2), C = coef(3), D = coef(4), E = coef(5), F = coef(6);
  // V = 2 / sqrt(delta), delta being four times the determinant of the
  // reciprocal metric: d(ln V) = -d(delta) / (2 delta).
  const double delta = 4 * A * B * C + D * E * F - A * D * D - B * E * E - C * F * F;
  if (!(delta > 0.0) || !std::isfinite(delta)) return false;
  const Grad g_delta{4 * B * C - D * D, 4 * A * C - E * E, 4 * A * B - F * F,
                     E * F - 2 * A * D, D * F - 2 * B * E, D * E - 2 * C * F};
  for (int i = 0; i < 6; ++i) gradient[static_cast<std::size_t>(i)] = -g_delta[static_cast<std::size_t>(i)] / (2.0 * delta);
  return true;
}

double Volume_Sigma_From_Metric(const plat::FMat<float, 6>& covariance, const plat::FVec<float, 6>& coef) {
  Grad g{};
  if (!Log_Volume_Gradient(coef, g)) return 0.0;
  double v[6][6];
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 6; ++k) v[i][k] = covariance(i + 1, k + 1);
  const double delta = 4.0 * coef(1) * coef(2) * coef(3) + static_cast<double>(coef(4)) * coef(5) * coef(6) -
                       static_cast<double>(coef(1)) * coef(4) * coef(4) -
                       static_cast<double>(coef(2)) * coef(5) * coef(5) -
                       static_cast<double>(coef(3)) * coef(6) * coef(6);
  // Sigma of V is V times sigma of ln V. With A = B = C = 0.04 and no cross terms, delta is
  // 0.000256 and V is 2 / 0.016 = 125.
  return 2.0 / std::sqrt(delta) * std::sqrt(Quad(v, g));
}

// Reads only the diagonal and upper triangle of m, doubling the cross terms, so m must be
// symmetric. s scales the variance, not the sigma: s = 4 doubles the result.
float Propagated_Sigma(const plat::FMat<float, 6>& m, const plat::FVec<float, 6>& v, float s) {
  double q = 0.0;
  for (int i = 1; i <= 6; ++i) {
    q += static_cast<double>(v(i)) * v(i) * m(i, i);
    for (int k = i + 1; k <= 6; ++k) q += 2.0 * v(i) * v(k) * m(i, k);
  }
  return static_cast<float>(std::sqrt(std::max(0.0, q) * s));
}

}  // namespace engine::profile
