// The derivative rows of the ring once more, the row of each ring slot
// contiguous (DERSTO keeps the entries of one parameter together, a ring's
// length apart): written with DERSTO, read by the point routines, which
// walk one slot's row at every reflection and point.
#pragma once

namespace engine::profile::detail {

// The row of ring slot r for the parameters 1 .. n (entry m at [m - 1]).
// Laid out afresh, from DERSTO, when n, the ring or DERSTO itself changes.
float* Ring_Row(int r, int n);

}  // namespace engine::profile::detail
