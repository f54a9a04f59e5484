// Blocks of the run listing written at the end of a job: the inverse normal
// matrix with the final shifts, the strongly correlated parameter pairs,
// the final values with their standard deviations, the profile listing of
// a pattern and the report of the array dimensions.
#pragma once

#include <string>
#include <vector>

namespace engine::output {

// The inverse of the normal matrix (RJAC) row by row with the final shift
// (VX) of each parameter, the columns numbered 50 to a line.
void Write_Inverse_Matrix(int unit);
// The pairs of parameters whose correlation, rounded to a whole percent, is
// above 50 in absolute value, each with its sign.
void Write_Correlations(int unit);
// Those pairs (i < j), r the correlation in percent; none for fewer than
// two refined parameters.
inline constexpr int STRONG_CORRELATION = 50;
struct Correlated_Pair {
  int i, j, r;
};
std::vector<Correlated_Pair> Strong_Correlations();
// The refined parameters with their final values and standard deviations.
void Write_Final_Values(int unit);
// The layout of one matrix row: I4, n fields G11.3 and the shift as G14.3.
std::string Matrix_Row_Format(int n);

// The observed and calculated profile of pattern p on the listing (unit 7),
// 60 lines a page, four points a line, the points running down the columns.
void Write_Out_Profile_Listing(int p);

// The job limits and the fixed dimensions of the data model.
void Dimension_Report(int unit);

}  // namespace engine::output
