// The last step of the chain rule of the calculated profile, and the direct
// cell of a phase from its refined metric coefficients.
//
// Peak_Value_Derivs and Profile_Param_Derivatives add to DERIV(1 ..
// N_Refined) the derivatives of one reflection's contribution at the
// current point: DERIV(n) += DERSTO(r, n) c f(n), where DERSTO(r, .) is the
// reflection's row of the ring written by its peak-parameter routine in
// this cycle, c the reflection's shape value at the point times every
// intensity factor that the row does not carry, and f(n) the derivative of
// ln(omega dv) with respect to the peak quantity that parameter n drives
// (Gaussian width, Lorentzian width, position, eta, the asymmetry
// arguments).  The shape state (Peak_Shape_State) holds the reflection's
// phase, Delta, Fwhm, the asymmetry switch and the five derivatives of the
// axial-divergence shape in Asym_Params(5..9).
//
// The factors are true logarithmic derivatives of the product omega dv:
// the shape derivatives are divided by omega, and when the asymmetry switch
// is on the factor dv = A = 1 - S(z), z = Delta/Fwhm, contributes its own
// change with the peak position and the width.  The cell coefficients and
// propagation-vector components get half the position factor: their rows
// carry twice the derivative of the position.
#pragma once

#include <array>

#include <vector>

#include "engine/profile/slot_terms.h"
#include "platform/farray.h"

namespace engine::profile {

// Bit 0 of flags: the phase has no size model (its size rows get factor 1).
void Peak_Value_Derivs(int pattern, int j, int r, int s, float c, float omega, float a1, float a2,
                       float dv, int flags);

// a3, the asymmetry sum S of the point, is accepted for the callers' sake;
// the asymmetry terms are formed from the slope of A.
void Profile_Param_Derivatives(int pattern, int r, int s, float c, float omega, float a1, float a2,
                               float a3, float dv);

// The direct cell (a, b, c, alpha, beta, gamma) of phase in pattern from its
// metric slots 6 to 11 and the covariance of the solution;
// matrix receives the covariances V of the six coefficients with its
// diagonal replaced by the standard deviations of the six cell values.
void Cell_From_Metric(int pattern, plat::FMat<float, 6>& matrix, plat::FVec<float, 6>& cell,
                      int phase);
// The same from a given covariance matrix of the coefficients (A .. F).
void Cell_From_Metric(const plat::FMat<float, 6>& covariance, const plat::FVec<float, 6>& coef,
                      plat::FMat<float, 6>& matrix, plat::FVec<float, 6>& cell);
// The covariance (A .. F) of the metric slots 6 to 11 of phase in pattern,
// from the covariance of the solution and the slots' codes and multipliers, with
// the six coefficients.
void Metric_Covariance(int pattern, int phase, plat::FMat<float, 6>& covariance, plat::FVec<float, 6>& coef);
// Standard deviation of the cell volume propagated from the covariance of
// the metric coefficients (to first order, the lattice's ties included).
// The derivatives of ln V with respect to the six metric coefficients;
// false (and zeros) for coefficients that close no cell.
bool Log_Volume_Gradient(const plat::FVec<float, 6>& coef, std::array<double, 6>& gradient);
double Volume_Sigma_From_Metric(const plat::FMat<float, 6>& covariance, const plat::FVec<float, 6>& coef);
// The name the refinement output uses for Cell_From_Metric.
inline void Phase_Profile_Shifts(int pattern, plat::FMat<float, 6>& matrix,
                                 plat::FVec<float, 6>& cell, int phase) {
  Cell_From_Metric(pattern, matrix, cell, phase);
}

// sqrt(max(0, v' M v) s), M symmetric, read from its diagonal and upper
// triangle.
float Propagated_Sigma(const plat::FMat<float, 6>& m, const plat::FVec<float, 6>& v, float s);

namespace detail {

// Factor row of the refined parameters: every entry 1, then the rules of a
// table set entries by parameter number (0 and numbers above N_Refined are
// passed over), a later rule replacing an earlier one.  Started with
// by_slot, it keeps the rules by slot too (Slot_Value).
struct Factor_Row {
  std::vector<float> f;
  int n = 0;
  bool by_slot = false;
  std::vector<Slot_Rule> rules;
  void Start(int n_refined, bool keep_slots = false);
  void Set(int code, float value) {
    if (code > 0 && code <= n) f[static_cast<std::size_t>(code)] = value;
  }
  void Phase_Slots(int phase, int pattern, int first, int last, float value);
  void Pattern_Slot(int pattern, int slot, float value);
  void Kvec_Components(int phase, float value);
  // DERIV(n) += DERSTO(r, n) c f(n).
  void Apply(int r, float c) const;
  // The factor of slot id (slot_terms.h) by the last rule that reached it.
  float Slot_Value(int id, float fallback) const { return Rule_Value(rules, id, fallback); }
  // Apply, then the slot terms of ring slot r with the rules kept by slot.
  void Apply_With_Terms(int r, float c) const;
};

// The kinds of factor that the rules of a phase in a pattern give to the
// refined parameters, kind 1 being the intensity kind (factor 1): a replay
// of the rules on a factor row with the kinds, coded as floats, for
// values.  The rules depend on the phase and pattern alone, so a table
// serves every reflection-point pair of a prepared reflection set; its key
// says which set it was built for.
struct Kind_Table {
  int pattern = -1, npr = -1, n = -1;
  long generation = -1;
  std::vector<unsigned char> kind;
  // The parameter numbers whose kind is not the intensity kind, with
  // their kinds: the few entries whose factor is not 1.
  std::vector<int> other;
  std::vector<unsigned char> other_kind;
  // The rules by slot, with kinds for values.
  std::vector<Slot_Rule> rules;
  bool Holds(int p, int npr_, int n_, long generation_) const {
    return pattern == p && npr == npr_ && n == n_ && generation == generation_;
  }
  // Takes the kinds of replay (started with by_slot) and the key; unit is
  // the kind whose factor is 1 (the intensity kind unless said).
  void Fill(const Factor_Row& replay, int p, int npr_, int n_, long generation_, unsigned char unit = 1);
};

// The table tables[at] for pattern p, profile npr, n refined parameters and
// the prepared reflection set generation, built by rules (a callable taking
// the replay row) when it was built for another.
Factor_Row& Kind_Replay_Row();
template <class Rules>
const Kind_Table& Kinds_For(std::vector<Kind_Table>& tables, std::size_t at, int p, int npr, int n,
                            long generation, const Rules& rules) {
  if (tables.size() <= at) tables.resize(at + 1);
  Kind_Table& kt = tables[at];
  if (kt.Holds(p, npr, n, generation)) return kt;
  Factor_Row& replay = Kind_Replay_Row();
  replay.Start(n, true);
  rules(replay);
  kt.Fill(replay, p, npr, n, generation);
  return kt;
}

// DERIV(m) += DERSTO(r, m) c value[kind(m)] for m = 1 .. n, each entry with
// the very product and sum of Factor_Row::Apply: the contiguous
// multiply-add of the whole row, then the entries of the other kinds than
// the unit one formed again from their saved sums.
void Apply_Kinds(const Kind_Table& kt, const float* value, int r, float c);
// The slot terms of ring slot r (slot_terms.h) with the factors of the
// kinds of kt; rules of row, when given, come before the table's.
void Apply_Kind_Terms(const Kind_Table& kt, const float* value, int r, float c,
                      const Factor_Row* row = nullptr);

// dS/dz of the asymmetry sum S = (A1 Fa + A2 Fb)/tan theta + (A3 Fa + A4
// Fb)/tan 2theta of phase in pattern at z.
float Asym_Sum_Slope(int phase, int pattern, float z, float tan_theta, float tan_2theta);

}  // namespace detail

}  // namespace engine::profile
