// Ordering of the reflection arrays of a pattern by peak position, and the
// ring of per-reflection work rows of the profile calculation.
#pragma once

#include "engine/state/job_state.h"

namespace engine::profile {

// Selector of Sort_Reflections that merges all phases of the pattern.
inline constexpr int ALL_PHASES = 1000;

// Puts the reflections of phase `selector` in pattern (or, with ALL_PHASES,
// every reflection of the pattern) into ascending order of REFS(., 2, .).
// The order is stable: equal positions keep their relative order.  One
// permutation is applied to every per-reflection array of the pattern
// (IREFS, REFS, MLT, IHKL, ICOD, SPEC_REF, GAM, FF, CORR, HALFG, HALFL,
// GGI, CCI, ALFI, BETI, SL_I, DL_I, ASFA, BSFA, PHASEN); FOBS and SIGM keep
// their places.  bound is the caller's limit of reflections (MaxREFLX).
// A selector that names no phase, or a pattern outside the arrays, leaves
// everything as it is.
void Sort_Reflections(int pattern, int bound, int selector);

// The slot of reflection k in the ring DERSTO, TANN, TANN2, HSS: the ring
// has MaxOVERL + 1 slots, so the reflections first .. last of one point
// (last - first <= MaxOVERL) never share one.
inline int Ring_Slot(int k) { return 1 + k % (engine::state::MaxOVERL + 1); }

}  // namespace engine::profile
