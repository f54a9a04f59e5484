// The tab-separated profile file ".prf": the constants of the file in
// columns of eight, then a table of points (abscissa, observed, calculated,
// difference and background) and of reflections (position, mark height,
// indices), either as lines of their own after the points (Prf 3) or beside
// the points (Prf -3).
#pragma once

namespace engine::output {

// Writes unit 17, opened and closed by the caller.  A Prf of -3 with more
// reflections than points falls back to the layout of Prf 3 and stays 3.
void Write_Prf_Tabbed(int pattern, int n_reflections, int n_kvectors, float ymin, float ymax);

// The power of ten n (0, 1, 2, ...) whose inverse 10^-n the intensities of
// that file are multiplied by, so that the largest value, ymax, stays below
// a million.
int Prf_Scale_Exponent(float ymax);

}  // namespace engine::output
