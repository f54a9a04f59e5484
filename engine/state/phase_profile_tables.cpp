/*
 * Holds the profile, size, strain, shift and cell tables of each phase, with the operations that
 * reset them and copy them between phases. Most arrays have a fixed size, but Spec_Refl_HKL is
 * allocated on demand and grows through Reserve_Spec_Refl_HKL. Both copy functions call that
 * before writing to a phase or pattern that may lie outside the present extents.
 */
#include "engine/state/phase_profile_tables.h"

#include <algorithm>

#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"

namespace engine::state {

using plat::FArray;

FArray<int, 2> naxes(MAX_PHASES, MAX_PATTERNS), N_Int_steps(MAX_PHASES, MAX_PATTERNS);
FArray<float, 3> Lambda2_Reserved(4, MAX_PHASES, MAX_PATTERNS),
    Lambda2_Reserved_Mult(4, MAX_PHASES, MAX_PATTERNS);

Phase_Table<int> ModS{};
FArray<float, 2> Shift_Axis(4, MAX_PHASES), Size_Axis(4, MAX_PHASES), Strain_Axis(4, MAX_PHASES);
FArray<int, 3> Shift_Conditions(5, MAX_SHIFT_CONDITIONS, MAX_PHASES);
FArray<int, 3> Size_Cond_Int(3, MAX_SIZE_CONDITIONS, MAX_PHASES);
FArray<float, 3> Size_Cond_Real(5, MAX_SIZE_CONDITIONS, MAX_PHASES);
Phase_Table<int> Size_Cond_Zero_Count{};
Phase_Table<int> Zero_Shift_Lines{};
FArray<float, 3> Phase_Volume(3, MAX_PHASES, MAX_PATTERNS);
FArray<float, 3> Phase_Cr_Orth(3, 3, MAX_PHASES), Phase_Orth_Cr(3, 3, MAX_PHASES), Phase_Orth_Cr_T(3, 3, MAX_PHASES);
Phase_Table<quarzel::cell::Cell_Type> Phase_Cell_Record{};
Phase_Table<bool> K_Not_Equiv{};

// Unallocated at first. The indices are component (1 to 4), reflection, phase and pattern; test
// allocated() before asking for an extent.
FArray<int, 4> Spec_Refl_HKL;

plat::FVec<float, 6> Cell_Work{};
plat::FMat<float, 3> Metric_Work{};

void Reset_Phase_Profile_Tables() {
  naxes.fill(0);
  N_Int_steps.fill(0);
  Lambda2_Reserved.fill(0.0f);
  Lambda2_Reserved_Mult.fill(0.0f);
  ModS.v.fill(0);
  for (auto* a : {&Shift_Axis, &Size_Axis, &Strain_Axis}) a->fill(0.0f);
  Shift_Conditions.fill(0);
  Size_Cond_Int.fill(0);
  Size_Cond_Real.fill(0.0f);
  Size_Cond_Zero_Count.v.fill(0);
  Zero_Shift_Lines.v.fill(0);
  Phase_Volume.fill(0.0f);
  for (auto* a : {&Phase_Cr_Orth, &Phase_Orth_Cr, &Phase_Orth_Cr_T}) a->fill(0.0f);
  for (auto& c : Phase_Cell_Record.v) c = quarzel::cell::Cell_Type{};
  K_Not_Equiv.v.fill(false);
  Spec_Refl_HKL.clear();
  Cell_Work = {};
  Metric_Work = {};
}

// Copies phase s over phase t. The number given to copy_section is the position of the phase
// index: 1 for naxes, 2 for Lambda2_Reserved, 3 for PO_Axis.
void Copy_Phase_Profile_Tables(int s, int t) {
  for (auto* a : {&naxes, &N_Int_steps}) plat::copy_section(*a, 1, s, *a, t);
  for (auto* a : {&Lambda2_Reserved, &Lambda2_Reserved_Mult}) plat::copy_section(*a, 2, s, *a, t);
  plat::copy_section(PO_Axis, 3, s, PO_Axis, t);
  for (auto* a : {&Shift_Axis, &Size_Axis, &Strain_Axis}) plat::copy_section(*a, 2, s, *a, t);
  for (auto* a : {&Shift_Conditions, &Size_Cond_Int}) plat::copy_section(*a, 3, s, *a, t);
  plat::copy_section(Size_Cond_Real, 3, s, Size_Cond_Real, t);
  for (auto* v : {&ModS, &Size_Cond_Zero_Count, &Zero_Shift_Lines}) (*v)(t) = (*v)(s);
  Phase_Cell_Record(t) = Phase_Cell_Record(s);
  K_Not_Equiv(t) = K_Not_Equiv(s);
  if (Spec_Refl_HKL.allocated() && s <= Spec_Refl_HKL.extent(3)) {
    // Reserving may replace the whole array, so it comes before the copy. The 0 asks for no
    // particular number of reflections.
    Reserve_Spec_Refl_HKL(0, t, 1);
    plat::copy_section(Spec_Refl_HKL, 3, s, Spec_Refl_HKL, t);
  }
}

// With two patterns allocated, from 1 to 3 grows the array and copies; from 3 to 2 zeroes pattern
// 2, as the source has no entries; from 3 to 4 changes nothing.
void Copy_Pattern_Spec_Refl(int from, int to) {
  if (!Spec_Refl_HKL.allocated()) return;
  if (from <= Spec_Refl_HKL.extent(4)) {
    Reserve_Spec_Refl_HKL(0, 1, to);
    plat::copy_section(Spec_Refl_HKL, 4, from, Spec_Refl_HKL, to);
  } else if (to <= Spec_Refl_HKL.extent(4)) {
    for (long k = 1; k <= Spec_Refl_HKL.extent(3); ++k)
      for (long i = 1; i <= Spec_Refl_HKL.extent(2); ++i)
        for (long c = 1; c <= 4; ++c) Spec_Refl_HKL(c, i, k, to) = 0;
  }
}

void Reserve_Spec_Refl_HKL(int n, int iph, int ip) {
  const long room = std::max<long>(n, MIN_SPEC_REFL_ROOM);
  const long phases = std::max(Nph, iph), patterns = std::max(N_Patterns, ip);
  const bool present = Spec_Refl_HKL.allocated();
  // Compares with n and not with the minimum room, so an array that is already large enough stays
  // in place.
  if (present && Spec_Refl_HKL.extent(2) >= n && Spec_Refl_HKL.extent(3) >= phases &&
      Spec_Refl_HKL.extent(4) >= patterns)
    return;
  // Each extent is the larger of old and requested, so growing one index never cuts another.
  const long r = present ? std::max(room, Spec_Refl_HKL.extent(2)) : room;
  const long f = present ? std::max(phases, Spec_Refl_HKL.extent(3)) : phases;
  const long p = present ? std::max(patterns, Spec_Refl_HKL.extent(4)) : patterns;
  FArray<int, 4> grown(4, r, f, p);
  if (present) {
    // Copied by index, because the position of an element in storage depends on the extents.
    for (long l = 1; l <= Spec_Refl_HKL.extent(4); ++l)
      for (long k = 1; k <= Spec_Refl_HKL.extent(3); ++k)
        for (long i = 1; i <= Spec_Refl_HKL.extent(2); ++i)
          for (long c = 1; c <= 4; ++c) grown(c, i, k, l) = Spec_Refl_HKL(c, i, k, l);
  }
  // Must be taken before the move, after which size() gives the new count.
  const std::int64_t before = present ? static_cast<std::int64_t>(Spec_Refl_HKL.size()) : 0;
  Spec_Refl_HKL = std::move(grown);
  // Adds the growth at 4 bytes per integer: from 400 to 1200 elements adds 3200.
  Allocated_Bytes += 4 * (static_cast<std::int64_t>(Spec_Refl_HKL.size()) - before);
}

}  // namespace engine::state
