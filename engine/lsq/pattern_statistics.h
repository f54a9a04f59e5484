// Agreement of a powder pattern with its calculated profile after a cycle:
// the sums over the used points and over the points with a Bragg
// contribution, the R-factors, deviance and Durbin-Watson statistic, on the
// last cycle the correlated-residual factor by which the standard
// deviations are to be multiplied, then the quantities that need the number
// of refined parameters, and the report of all of them.
//
// Everything lands in the pattern's Pattern_Fit_Statistics record
// (engine/state/fit_statistics.h).  A ratio whose denominator is zero (a
// pattern without used or Bragg points, no degrees of freedom, zero sums, a
// zero variance or calculated intensity) counts as 0, so that the listings
// and record files never carry an infinity or NaN.
#pragma once

#include <span>
#include <string>

#include "platform/farray.h"

namespace engine::lsq {

// The end code of the extra call after convergence.
inline constexpr int CONVERGED_END_CODE = 123;

// Fills the sums, R-factors, deviance and Durbin-Watson fields of the
// pattern's record from the points that no excluded region holds.  On the
// last cycle (cycle = NCY or end code 123) also the correlated-residual
// factor Scor, with its line on the summary (unit 8) and its block on the
// run listing (unit 7).
void Berar_Scor(int pattern, int cycle, int end_code);
// Berar_Scor of each of the patterns, a pattern a task on the threads (a
// pattern's record depends on it alone), when they are several, of enough
// points, and no lines are due (not the last cycle); false, with nothing
// done, otherwise.
bool Berar_Scor_On_Threads(std::span<const int> patterns, int cycle, int end_code);

// Fills the expected R-factors, chi2, reduced deviances, expected
// Durbin-Watson values, goodness-of-fit distances and degrees of freedom of
// the pattern's record, charging N_Refined / N_Patterns parameters to it.
void Pattern_Chi2_Stats(int pattern);

// The agreement factors of the pattern over all points and over the Bragg
// points: on the run listing (unit 7) when write_out, on the summary
// (unit 8) and the keyword records (unit 2, when Rpa > 0) when write_sum,
// and four lines on the message channel every time.  Sets Rexp_Net and
// Rexp_Net_B of the pattern.  labels holds the refinement label of each
// pattern ("M.L." or "L.S.").
void Report_Pattern_R_Factors(int pattern, bool write_out, bool write_sum, int cycle,
                              plat::Vector_View<const std::string> labels);

// The lines of the reports of the patterns that are shown on the screen or
// written whole, formatted ahead on the threads (a pattern a task) when the
// patterns are several and the threads worth it; the next report of each
// such pattern takes its lines as they are.  Between the two the fit
// statistics of the pattern, N_Refined and N_Patterns must not change (the
// cycle results call this after the chi2 statistics of the patterns).
// Forget_Pattern_Report_Lines drops the lines not taken.
void Format_Pattern_Report_Lines(std::span<const int> patterns);
void Forget_Pattern_Report_Lines();

namespace detail {
// Point i1 to i2 of excluded region r of the pattern: the points with
// low <= x <= high (i1 > i2 when there is none).
void Excluded_Range(int pattern, int region, int& i1, int& i2);
}  // namespace detail

}  // namespace engine::lsq
