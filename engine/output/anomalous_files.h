// Resonant against non-resonant patterns: the graphics file ".kgf" of the
// observed and calculated anomalous differences, and the simulated
// difference files (".prf" and ".kgf").
#pragma once

#include <span>
#include <string>

namespace engine::output {

// Pattern p (resonant) against pattern q (non-resonant) with n_p and n_q
// points: trim(Job_Code) + "_" + p + q + ".kgf" on unit 61.  A pair whose
// differences cannot be formed (no calculated intensity in p, fewer than
// two points, a repeated abscissa) gets a WARNING line and no file.
void Anomalous_Difference_Patterns(int p, int q, int n_p, int n_q);

// The simulated differences of pattern p (n points) against q: ".prf" on
// unit 17 and ".kgf" on unit 61, same stem.  A pattern whose largest
// observed intensity above background is not positive gets a WARNING line
// and no file.
void Anomalous_Simulated_Difference_Patterns(int p, int q, int n);

// Replaces y(1..m) by the piecewise-linear curve through (x(i), y(i)),
// i = 1..n (x ascending), at xmin + (j - 1) step, and zeroes the rest of y.
// A grid point beyond the last abscissa takes the last tabulated value.
// Spans are 0-based: x[i - 1] is x(i).  y must hold max(n, m) values.
void Interpolate_To_Grid(int n, std::span<const float> x, std::span<float> y, float xmin, float step, int m);

// The calculated profile of p with the squared structure factors of the
// matching reflections of q, into out[1..N_Points(p)] (out[0] unused);
// zeroes out first.
void Nonresonant_Profile(int p, int q, std::span<float> out);

// The stem shared by the files of the pair: trim(Job_Code) + "_" + p + q,
// each number with its own digits.
std::string Anomalous_Name(int p, int q);

}  // namespace engine::output
