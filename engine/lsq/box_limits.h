// Box limits on the shifts of refined parameters.
//
// A parameter n named on a limit line (NUMPAR(n) = 1) must stay between
// VLIM1(n) and VLIM2(n).  Every slot that carries parameter n takes its
// shift through Apply_Shift_With_Limits: the first slot met in a cycle is
// held at the limit it would cross, and the shift it took, per unit of its
// multiplier, is kept in SHF(n) so that every further slot of the same
// parameter moves by that shift times its own multiplier.  The parameters
// held at a limit are listed, in the order met, in Limit_Hits (+n at the
// upper limit, -n at the lower); Write_Out_Of_Limits lists them on the run
// listing and, on the last cycle, on the summary.
//
// The callers own the length of the list: at the start of a cycle's results
// (when the job has limit lines) they set IANA(1..N_Refined) to 0 and the
// count to 0, and pass the count to every call.
#pragma once

#include "platform/farray.h"

namespace engine::lsq {

// +n or -n for each parameter held at its upper or lower limit in the
// current cycle.  Grows as needed; entries beyond the count are stale.
extern plat::FArray<int, 1> Limit_Hits;

// Adds shift (already scaled by the relaxation factor and the multiplier of
// the slot) to value under the box of parameter n.  A first slot whose
// multiplier is 0 moves nothing and leaves the parameter untreated.  A
// parameter number outside the parameter arrays is taken as unlimited.
void Apply_Shift_With_Limits(float& value, float shift, float multiplier, int n, int& count);

// The warning block with one line per entry of Limit_Hits(1..count) on the
// run listing (unit 7), and on the summary (unit 8) when last is true.
// size (N_Refined) is not needed for the listing.
void Write_Out_Of_Limits(bool last, int count, int size);

}  // namespace engine::lsq
