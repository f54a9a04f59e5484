// The slot-by-slot terms of a reflection's derivative row.
//
// A refined parameter's entry in the row is the sum over its slots of the
// slot's multiplier times the derivative of the peak quantity the slot
// drives; the point routines turn a quantity's derivative into the
// profile's with one factor per kind of quantity.  When one parameter is
// carried by slots of different quantities (a width and a shape term, U
// and X, a width and the scale, with multipliers such as 0.5 and -2) one
// factor cannot serve the whole entry: such a parameter keeps its terms
// slot by slot, and the point routine adds, beside the row times the
// parameter's factor, each term times the difference between its slot's
// factor and that factor.
//
// While a reflection is prepared, every profile-slot entry goes through
// Add_Profile_Slot (derivative_entries.h), which logs it by slot; the part
// of a parameter's entry that was there before its first profile slot (a
// structure-factor or correction term, which acts on the intensity) is
// logged as the term of slot 0.  Closing the row keeps, for the reflection's
// ring slot, the terms of the parameters whose slots may take different
// factors: those with terms of two families of slots in this row, and
// those that the phase and pattern give slots of two families (a term of
// one of them alone still differs from the parameter's factor, which its
// other slot decides); a parameter of a profile slot that got no term in
// this row keeps the entry it got from elsewhere as its slot-0 term.  The others (one slot, or slots that every point
// routine treats alike: the cell coefficients with the propagation
// vectors, U V W, the strain, size or shift coefficients) keep no terms,
// so their numbers are those of the row alone.
#pragma once

#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/state/job_state.h"
#include "engine/state/work_arrays.h"

namespace engine::profile::detail {

// Identities of the slots: phase slot s is s, pattern slot s is
// PATTERN_SLOT_ID + s, component m of propagation vector v is
// KVEC_SLOT_ID + 3 (v - 1) + m; 0 is the part from other slots.
inline constexpr int PATTERN_SLOT_ID = engine::state::PHASE_PARAM_SLOTS;
inline constexpr int KVEC_SLOT_ID = PATTERN_SLOT_ID + engine::state::PATTERN_PARAM_SLOTS;

struct Slot_Term {
  int code = 0, id = 0;
  float value = 0.0f;
};

// A rule of a factor table: the slots first .. last take value (a factor,
// or a kind coded as a float).
struct Slot_Rule {
  int first = 0, last = 0;
  float value = 0.0f;
};
// The last rule of rules that reaches slot id, or nullptr.
inline const Slot_Rule* Last_Rule(const std::vector<Slot_Rule>& rules, int id) {
  for (auto it = rules.rbegin(); it != rules.rend(); ++it)
    if (id >= it->first && id <= it->last) return &*it;
  return nullptr;
}
inline float Rule_Value(const std::vector<Slot_Rule>& rules, int id, float fallback) {
  const Slot_Rule* rule = Last_Rule(rules, id);
  return rule != nullptr ? rule->value : fallback;
}

// A new row of a reflection of phase t in pattern p is being formed.
void Slot_Terms_Start(int t, int p);
// DERIV(code) += mult v, logged as the term of slot id (the rule of
// Add_Slot_Derivative, work_arrays.h).
void Add_Profile_Slot(int code, float mult, int id, float v);
// Every logged term times s, as the row's entries.
void Slot_Terms_Scale(float s);
// The row is complete: ring slot r keeps the terms of its mixed parameters.
void Slot_Terms_Close(int r);
// Ring slot r holds no terms (its reflection is prepared again).
void Slot_Terms_Clear(int r);
// The terms kept for ring slot r, those of one parameter together.
const std::vector<Slot_Term>& Slot_Terms(int r);
// The number of ring slots that keep terms: the point routines' first test.
// (Reflections prepared on several threads count theirs at once.)
extern std::atomic<int> Slots_With_Terms;
inline bool Has_Slot_Terms(int r) {
  return Slots_With_Terms.load(std::memory_order_relaxed) > 0 && !Slot_Terms(r).empty();
}

// DERIV(n) += c sum of value (slot_factor(id) - row_factor(n)) over the
// terms of each parameter n of ring slot r whose slots take a factor other
// than the parameter's own; slot 0 takes the intensity factor 1.
template <class Slot_Factor, class Row_Factor>
void Apply_Slot_Terms(int r, float c, const Slot_Factor& slot_factor, const Row_Factor& row_factor) {
  namespace st = engine::state;
  const std::vector<Slot_Term>& terms = Slot_Terms(r);
  const int m_max = std::min<int>(st::N_Refined, static_cast<int>(st::DERIV.extent()));
  for (std::size_t i = 0; i < terms.size();) {
    const int code = terms[i].code;
    std::size_t j = i;
    while (j < terms.size() && terms[j].code == code) ++j;
    if (code <= m_max) {
      const float own = row_factor(code);
      float sum = 0.0f;
      bool differ = false;
      for (std::size_t m = i; m < j; ++m) {
        const float f = terms[m].id == 0 ? 1.0f : slot_factor(terms[m].id);
        if (f != own) {
          differ = true;
          sum += terms[m].value * (f - own);
        }
      }
      if (differ) st::DERIV(code) += sum * c;
    }
    i = j;
  }
}

}  // namespace engine::profile::detail
