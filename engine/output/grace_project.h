// The Grace project file ".agr" of a pattern.
// Not in this build yet: each routine stops the program with a line naming
// itself.
#pragma once

namespace engine::output {

void Write_Grace_Project(int pattern, int n_reflections, float ymax, int n_points);

}  // namespace engine::output
