// The calculated-pattern file ".calc" of sequential runs: the calculated
// profile (background included) over the pattern's plot range, named after
// the data file.
#pragma once

namespace engine::output {

// Equally spaced patterns get a step line and eight intensities a line;
// others an "XYDATA" file with one abscissa and intensity a line.  A plot
// range beyond the measured points is cut to the measured points.
void Write_Calc_Xydata(int pattern, float ymax);

}  // namespace engine::output
