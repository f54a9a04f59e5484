// The reach of each reflection of the pattern being calculated, in one
// contiguous table for the point routine's first test: the corrected
// position P' and the square of the larger of the two side widths.  Filled
// with the point terms (peak_parameters_cw.h), entry k for reflection k.
#pragma once

#include <vector>

namespace engine::profile {

struct Point_Reach {
  float pos = 0.0f, h2 = 0.0f;
};
extern std::vector<Point_Reach> Reflection_Reach;

// Counts the passes of reflection preparation (a pass prepares reflections
// in increasing order; each walk starts a new one): tables the point
// routine derives from the parameter numbers are rebuilt when it has moved,
// so a change of the refined set between calculations is followed.
extern long Point_Terms_Generation;

}  // namespace engine::profile
