// The derivative rows of the ring once more, the row of each ring slot
// contiguous (DERSTO keeps the entries of one parameter together, a ring's
// length apart): written with DERSTO, read by the point routines, which
// walk one slot's row at every reflection and point.
#pragma once

namespace engine::profile::detail {

// The row of ring slot r for the parameters 1 .. n (entry m at [m - 1]).
// Laid out afresh, from DERSTO, when n, the ring or DERSTO itself changes.
float* Ring_Row(int r, int n);
// The rows of all slots for the parameters 1 .. n, slot r's row at
// (r - 1) n: laid out as Ring_Row lays them out, for a caller that reads
// the rows of several slots.
float* Ring_Rows(int n);

}  // namespace engine::profile::detail
