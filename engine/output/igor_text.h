// The IGOR text profile file: data waves of the profile, of the reflection
// marks of each phase and of the excluded regions, then the commands that
// display them with labels and a text box.
#pragma once

namespace engine::output {

// Writes unit 17 and closes it.
void Write_Igor_Text(int pattern, int n_reflections, int nph, int n_points);

}  // namespace engine::output
