// The IGOR text profile file.
// Not in this build yet: each routine stops the program with a line naming
// itself.
#pragma once

namespace engine::output {

// Writes unit 17 and closes it.
void Write_Igor_Text(int pattern, int n_reflections, int nph, int n_points);

}  // namespace engine::output
