// The plot file pairs ".pl1" (one line per point) and ".pl2" (one line per
// reflection) in their three variants: free format with the excluded
// regions shown as zeros (4), integers with the difference and background
// moved below the pattern (5), and the same in real numbers (6).
#pragma once

#include <string>

namespace engine::output {

// Each opens its two files on units 1 and 20, writes them and closes them.
void Write_Plot_Pl_Option4(int pattern, int n_reflections, float ymin, float ymax);
void Write_Plot_Pl_Option5(int pattern, int n_reflections, float ymin, float ymax);
void Write_Plot_Pl_Option6(int pattern, int n_reflections, float ymin, float ymax);

// The job code, "_" and the pattern number when the job has more than one
// pattern: the stem of the names of a pattern's plot files.
std::string Plot_File_Stem(int pattern);

}  // namespace engine::output
