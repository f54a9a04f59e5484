// The derivative rows of the ring once more, the row of each ring slot
// contiguous (DERSTO keeps the entries of one parameter together, a ring's
// length apart): written with DERSTO, read by the point routines, which
// walk one slot's row at every reflection and point.
#pragma once

namespace engine::profile::detail {

// The row of ring slot r for the parameters 1 .. n (entry m at [m - 1]).
// Laid out afresh, from DERSTO, when n, the ring or DERSTO itself changes;
// a slot beyond those held so far is laid out from DERSTO when first asked
// for, which moves the rows (a row is used before the next call).
float* Ring_Row(int r, int n);
// The rows of the slots 1 .. last_slot (at least) for the parameters
// 1 .. n, slot r's row at (r - 1) n: laid out as Ring_Row lays them out,
// for a caller that reads the rows of several slots.  The rows move when a
// later call reaches a slot beyond those held.
float* Ring_Rows(int n, int last_slot);
// The last ring slot the reflections of the coming walk reach, so that the
// rows of the ring are laid out once for the walk rather than grown.
void Hint_Ring_Slots(int last_slot);
int Ring_Slots_Hint();
// While a walk on several threads defers them, a reflection's row goes to
// its ring row alone and its slot is marked: in DERSTO the entries of one
// slot lie a ring's length apart, so that threads preparing neighbouring
// slots would write to the same memory lines entry after entry.  Once the
// last row is written, DERSTO(s, 1 .. n) is stored from the ring rows of
// the slots marked, what their last reflections stored (the rows are not
// laid out afresh within a walk): in Deferred_Store_Pieces(n) pieces,
// which may run on the threads side by side while the points go on
// reading the rows, and End_Deferred_Ring_Stores stores the pieces not yet
// stored.  Defer_Ring_Store(r) marks slot r and is true while the stores
// are deferred.
void Begin_Deferred_Ring_Stores();
bool Defer_Ring_Store(int r);
int Deferred_Store_Pieces(int n);
void Store_Deferred_Piece(int k);
void End_Deferred_Ring_Stores(int n);
// Sizes the crossover entries that the time-of-flight reflections keep per
// ring slot (for reflections prepared on several threads).
void Size_Cross_Rows();

}  // namespace engine::profile::detail
