// Ordering of the reflection arrays of a pattern by peak position, and the
// ring of per-reflection work rows of the profile calculation.
#pragma once

#include <algorithm>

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

namespace detail {
// The slots of the ring, set by each walk before its first reflection: one
// more than the widest run of reflections it must hold at once (the walk's
// widest overlap at a point, or on several threads that of a run of
// blocks), MaxOVERL + 1 at most; 0 before the first walk.
extern int Ring_Length;
// Walks of several patterns side by side (each on one thread) lay
// Ring_Copies rings of Ring_Length slots one after another, Ring_Gap
// unused slots between one and the next (so that no memory line of the
// ring's tables holds slots of two rings, which threads would write and
// read at once); a thread's walk uses the ring after the first Ring_Base
// slots (0 outside them).
extern int Ring_Copies;
extern int Ring_Gap;
extern thread_local int Ring_Base;
}  // namespace detail

// The slot of reflection k in the ring DERSTO, TANN, TANN2, HSS: the ring
// has one slot more than the reflections first .. last of any point span,
// so that those never share one.  Its length follows the job's overlap,
// not the limit MaxOVERL, so that raised limits cost no memory.
inline int Ring_Modulus() {
  const int most = std::max(engine::state::MaxOVERL, 0) + 1;
  return detail::Ring_Length > 0 ? std::min(detail::Ring_Length, most) : most;
}
// The slots of every ring in use, with the gaps between them.
inline int Ring_Slots() {
  const int copies = std::max(detail::Ring_Copies, 1);
  return Ring_Modulus() * copies + std::max(detail::Ring_Gap, 0) * (copies - 1);
}
inline int Ring_Slot(int k) { return 1 + detail::Ring_Base + k % Ring_Modulus(); }

}  // namespace engine::profile
