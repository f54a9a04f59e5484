#include "engine/profile/slot_terms.h"

#include <algorithm>
#include <cstddef>

#include "engine/profile/point_reach.h"
#include "engine/profile/reflection_sort.h"
#include "engine/state/job_tables.h"

namespace engine::profile::detail {

namespace st = engine::state;

namespace {

// The terms of the reflection being prepared, and per parameter number the
// stamp of the reflection that last logged it.
// Each thread that prepares reflections has its own.
thread_local std::vector<Slot_Term> Staged;
thread_local std::vector<long> Stamp;
thread_local long Reflection_Stamp = 0;
thread_local bool May_Keep = false;

std::vector<std::vector<Slot_Term>> Ring_Terms;

std::vector<Slot_Term>* Ring_Entry(int r) {
  const std::size_t n = static_cast<std::size_t>(Ring_Slots()) + 1;
  if (Ring_Terms.size() < n) Ring_Terms.resize(n);
  if (r < 0 || static_cast<std::size_t>(r) >= Ring_Terms.size()) return nullptr;
  return &Ring_Terms[static_cast<std::size_t>(r)];
}

// Slots that every point routine gives one factor: a parameter whose slots
// all lie in one family keeps no terms.
int Family(int id) {
  if (id == 0) return -1;
  if ((id >= 6 && id <= 11) || id > KVEC_SLOT_ID) return 6;
  static constexpr int RANGES[][2] = {{3, 5},   {43, 45}, {18, 32}, {51, 59}, {64, 84},
                                      {38, 40}, {95, 97}, {PATTERN_SLOT_ID + 1, PATTERN_SLOT_ID + 3}};
  for (const auto& range : RANGES)
    if (id >= range[0] && id <= range[1]) return range[0];
  return id;
}

// Slots that get their terms through Add_Profile_Slot (widths, shape,
// asymmetry, position, cell, microstructure, special values): not the
// scale, the overall B or the preferred orientation.
bool Profile_Slot(int t, int id) {
  if (id > KVEC_SLOT_ID) return true;
  if (id > PATTERN_SLOT_ID) return id <= PATTERN_SLOT_ID + 9;
  return (id >= 3 && id <= 84 && id != 12 && id != 13) || (id >= 95 && id <= 97) || id > st::Phase_Last_Slot(t);
}

// Per phase: the parameters that its slots in a pattern (phase and pattern
// slots, its propagation-vector components) carry in two families, and
// those that a profile slot carries, for one refined set (made again at
// every pass of reflection preparation).
struct Phase_Families {
  int p = -1, n = -1;
  long generation = -1;
  std::vector<unsigned char> mixed;
  std::vector<int> profile_codes;
};
thread_local std::vector<Phase_Families> Families;
thread_local const std::vector<unsigned char>* Mixed = nullptr;
thread_local const std::vector<int>* Profile_Codes = nullptr;

const std::vector<unsigned char>& Mixed_Codes(int t, int p) {
  const std::size_t at = static_cast<std::size_t>(std::max(t, 0));
  if (Families.size() <= at) Families.resize(at + 1);
  Phase_Families& pf = Families[at];
  const int extent = st::DERIV.allocated() ? static_cast<int>(st::DERIV.extent(1)) : 0;
  const int n = std::min<int>(st::N_Refined, extent);
  if (pf.p == p && pf.n == n && pf.generation == Point_Terms_Generation) return pf.mixed;
  pf.p = p;
  pf.n = std::max(n, 0);
  pf.generation = Point_Terms_Generation;
  pf.mixed.assign(static_cast<std::size_t>(pf.n) + 1, 0);
  pf.profile_codes.clear();
  std::vector<int> first(static_cast<std::size_t>(pf.n) + 1, 0);
  std::vector<unsigned char> profile(static_cast<std::size_t>(pf.n) + 1, 0);
  auto carry = [&](int code, int id) {
    if (code < 1 || code > pf.n) return;
    if (Profile_Slot(t, id)) profile[static_cast<std::size_t>(code)] = 1;
    const int f = Family(id);
    int& seen = first[static_cast<std::size_t>(code)];
    if (seen == 0) seen = f;
    else if (seen != f) pf.mixed[static_cast<std::size_t>(code)] = 1;
  };
  if (t >= 1 && t <= st::MAX_PHASES) {
    const int phase_slots =
        std::min<int>(st::PHASE_PARAM_SLOTS, static_cast<int>(st::Phase_Param_Code.extent(2)));
    for (int s = 1; s <= phase_slots; ++s) carry(st::Phase_Param_Code(t, s, p), s);
    const int nv = std::clamp(st::Nvk(t), 0, st::MAX_KVECTORS);
    for (int v = 1; v <= nv; ++v)
      for (int m = 1; m <= 3; ++m) carry(st::Kvec_Code(m, v, t), KVEC_SLOT_ID + 3 * (v - 1) + m);
  }
  const int pattern_slots =
      std::min<int>(st::PATTERN_PARAM_SLOTS, static_cast<int>(st::Pattern_Param_Code.extent(1)));
  for (int s = 1; s <= pattern_slots; ++s) carry(st::Pattern_Param_Code(s, p), PATTERN_SLOT_ID + s);
  for (int code = 1; code <= pf.n; ++code)
    if (profile[static_cast<std::size_t>(code)] != 0) pf.profile_codes.push_back(code);
  return pf.mixed;
}

bool Mixed_Code(int code) {
  const std::size_t at = static_cast<std::size_t>(code);
  return Mixed != nullptr && at < Mixed->size() && (*Mixed)[at] != 0;
}

}  // namespace

void Slot_Terms_Start(int t, int p) {
  Staged.clear();
  May_Keep = false;
  ++Reflection_Stamp;
  Mixed = &Mixed_Codes(t, p);
  Profile_Codes = &Families[static_cast<std::size_t>(std::max(t, 0))].profile_codes;
}

void Add_Profile_Slot(int code, float mult, int id, float v) {
  if (code < 1 || !st::DERIV.allocated() || code > st::DERIV.extent(1)) return;
  const float add = static_cast<float>(static_cast<double>(mult) * static_cast<double>(v));
  if (add != 0.0f) {
    if (Stamp.size() <= static_cast<std::size_t>(code)) Stamp.resize(static_cast<std::size_t>(code) + 1, 0);
    long& stamp = Stamp[static_cast<std::size_t>(code)];
    if (stamp != Reflection_Stamp) {
      stamp = Reflection_Stamp;
      const float before = st::DERIV(code);
      if (before != 0.0f) {
        Staged.push_back({code, 0, before});
        May_Keep = true;
      }
    } else {
      May_Keep = true;
    }
    if (Mixed_Code(code)) May_Keep = true;
    Staged.push_back({code, id, add});
  }
  st::Add_Slot_Derivative(code, mult, v);
}

void Slot_Terms_Scale(float s) {
  for (Slot_Term& t : Staged) t.value *= s;
}

std::atomic<int> Slots_With_Terms{0};

void Slot_Terms_Close(int r) {
  std::vector<Slot_Term>* kept = Ring_Entry(r);
  if (kept == nullptr) return;
  Slot_Terms_Clear(r);
  // A parameter of a profile slot that got no term in this row but an
  // entry from elsewhere (an atom or correction slot it shares): that
  // entry alone, which the profile slot's factor would take.
  if (Profile_Codes != nullptr)
    for (int code : *Profile_Codes) {
      if (code > st::DERIV.extent(1)) break;
      const bool logged = static_cast<std::size_t>(code) < Stamp.size() &&
                          Stamp[static_cast<std::size_t>(code)] == Reflection_Stamp;
      if (!logged && st::DERIV(code) != 0.0f) {
        Staged.push_back({code, 0, st::DERIV(code)});
        May_Keep = true;
      }
    }
  if (!May_Keep) return;
  std::stable_sort(Staged.begin(), Staged.end(),
                   [](const Slot_Term& a, const Slot_Term& b) { return a.code < b.code; });
  for (std::size_t i = 0; i < Staged.size();) {
    std::size_t j = i;
    bool mixed = Mixed_Code(Staged[i].code) || Staged[i].id == 0;
    const int family = Family(Staged[i].id);
    while (j < Staged.size() && Staged[j].code == Staged[i].code) {
      mixed = mixed || Family(Staged[j].id) != family;
      ++j;
    }
    if (mixed) kept->insert(kept->end(), Staged.begin() + static_cast<std::ptrdiff_t>(i),
                            Staged.begin() + static_cast<std::ptrdiff_t>(j));
    i = j;
  }
  if (!kept->empty()) ++Slots_With_Terms;
}

void Slot_Terms_Clear(int r) {
  std::vector<Slot_Term>* kept = Ring_Entry(r);
  if (kept == nullptr || kept->empty()) return;
  kept->clear();
  --Slots_With_Terms;
}

const std::vector<Slot_Term>& Slot_Terms(int r) {
  static const std::vector<Slot_Term> none;
  const std::vector<Slot_Term>* kept = Ring_Entry(r);
  return kept != nullptr ? *kept : none;
}

}  // namespace engine::profile::detail
