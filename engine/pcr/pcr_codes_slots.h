// Helpers shared by the code-word operations: the counts of the job bounded
// by the table shapes, and the walk over every slot of the code tables in
// the order of the automatic numbering.
#pragma once

#include <algorithm>

#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"

namespace engine::pcr::detail {

// Error 100 with the two lines of a code word whose number is too large.
void Report_Bad_Code(float code);

// Atoms of the phases before iph; atoms of phase iph after the first offset
// atoms of the job; vectors of phase iph; the job's phases and patterns.
int Atoms_Before(int iph);
int Atom_Count(int iph, int offset);
int Vector_Count(int iph);
int Phase_Count();
int Pattern_Count();

// The domain set of phase iph (none: nullptr) and its domain count.
engine::state::Magnetic_Domain_Set* Domain_Set(int iph);
int Domain_Count(const engine::state::Magnetic_Domain_Set& set);

// A parameter number held as a real.
inline int Real_Number(float x) {
  if (!(x > -1.0e9f && x < 1.0e9f)) return 0;
  return static_cast<int>(x);
}

// The automatic numbering for a decoding that found highest; false when a
// new number would exceed MaxPARAM (reported).
bool Automatic_Numbering(int highest);

// One slot of the code tables: its value, its code word (or multiplier) and
// its number, an integer or (domain populations) a real; the pattern of a
// slot of the pattern table, and the phase, pattern column and slot of a
// slot of the phase table (0 for the other tables).
struct Code_Slot {
  float* Value;
  float* Word;
  int* Number = nullptr;
  float* Real = nullptr;
  int Pattern = 0, Phase_Pattern = 0;
  int Phase = 0, Slot = 0;
  int number() const { return Number ? *Number : Real_Number(*Real); }
  void set_number(int n) const {
    if (Number)
      *Number = n;
    else
      *Real = static_cast<float>(n);
  }
};

// Calls f(slot) for every slot in the order of the automatic numbering: the
// pattern parameters pattern by pattern, then phase by phase its phase
// parameters (pattern by pattern), its propagation vectors, its domain
// populations (population, then chirality population) and its atoms.
// With Phase_Table false the slots of the phase table are left out (for a
// caller that has those from a gather of their coded slots).
template <bool Phase_Table = true, typename F>
void For_Each_Code_Slot(F&& f) {
  namespace st = engine::state;
  const int nph = Phase_Count(), npat = Pattern_Count();
  for (int ip = 1; ip <= npat; ++ip)
    for (int s = 1; s <= st::PATTERN_PARAM_SLOTS; ++s)
      f(Code_Slot{&st::Pattern_Param(s, ip), &st::Pattern_Param_Mult(s, ip),
                  &st::Pattern_Param_Code(s, ip), nullptr, ip, 0});
  int offset = 0;
  for (int iph = 1; iph <= nph; ++iph) {
    if constexpr (Phase_Table)
      for (int ip = 1; ip <= npat; ++ip)
        for (int s = 1; s <= st::PHASE_PARAM_SLOTS; ++s)
          f(Code_Slot{&st::Phase_Param(iph, s, ip), &st::Phase_Param_Mult(iph, s, ip),
                      &st::Phase_Param_Code(iph, s, ip), nullptr, 0, ip, iph, s});
    for (int k = 1; k <= Vector_Count(iph); ++k)
      for (int j = 1; j <= 3; ++j)
        f(Code_Slot{&st::Kvec(j, k, iph), &st::Kvec_Mult(j, k, iph), &st::Kvec_Code(j, k, iph)});
    if (st::Magnetic_Domain_Set* set = Domain_Set(iph))
      for (int d = 1; d <= Domain_Count(*set); ++d)
        for (int i = 1; i <= 2; ++i)
          f(Code_Slot{&set->Domain_Pop(i, d), &set->Domain_Pop_Mult(i, d), nullptr,
                      &set->Domain_Pop_Code(i, d)});
    const int nat = Atom_Count(iph, offset);
    for (int a = offset + 1; a <= offset + nat; ++a)
      for (int s = 1; s <= st::ATOM_SLOTS; ++s)
        f(Code_Slot{&st::xl(s, a), &st::Xl_Mult(s, a), &st::Xl_Code(s, a)});
    offset += nat;
  }
}

}  // namespace engine::pcr::detail
