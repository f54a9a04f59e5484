// Weight fractions, final reflection lists with the observed intensities
// shared out, and the Bragg agreement factors of each phase.  The results go
// to the agreement tables and the per-phase lists of final_results.h.
// Not in this build yet: each routine stops the program with a line naming
// itself.
#pragma once

namespace engine::output {

// The weight fraction of every phase in the pattern and its deviation.
void Weight_Fractions(int pattern);
// The reflection files, listing and agreement sums of one phase that is not
// an integrated-intensity phase (those get Integrated_Phase_Statistics).
void Phase_Reflection_Lists(int pattern, int phase);
// The agreement block on the listing and summary, and the "BRAG" records.
void Pattern_Agreement_Block(int pattern);

}  // namespace engine::output
