// The background of the profile patterns during the refinement cycles.
//
// Cycle_Background recomputes BK of a pattern whose background depends on
// refined parameters, once per cycle before the profile: an interpolation
// between background points when their heights are refined, a Chebyshev or
// a cosine series, or the twelve-term polynomial in t / Bkpos - 1 with three
// inverse powers of t; then the Debye-like terms, the user-given background
// profiles and, for simulated patterns, the clipping to 0 .. YMax.  The
// coefficients B1, B2, ... are the pattern slots 14, 15, ...
//
// Profile_Residuals re-estimates the background of a pattern whose PCR code
// is -2 from the low-pass filtered residual of the fit.
#pragma once

#include "engine/state/job_tables.h"

namespace engine::lsq {

// Per pattern, set by Set_Background_Flags once per job before the cycles:
// the background is recomputed in every cycle; the background is read from
// a file (the profile routines interpolate it).
extern engine::state::Pattern_Table<bool> Background_In_Cycle, Background_From_File;
void Set_Background_Flags();

// BK(1..N_Points, p) from the background model of pattern p.
void Cycle_Background(int p);

// BK(i, p) += 2 x the Fourier-filtered residual Y - YC - BK of pattern p,
// the excluded regions taken as residual 0; n is the length of the work
// array (at least 4 N_Points is used whatever n says).
void Profile_Residuals(int p, int n);

}  // namespace engine::lsq
