// The tab-separated profile file ".prf".
// Not in this build yet: each routine stops the program with a line naming
// itself.
#pragma once

namespace engine::output {

// Writes unit 17, which the caller opens and closes.
void Write_Prf_Tabbed(int pattern, int n_reflections, int n_kvectors, float ymin, float ymax);

}  // namespace engine::output
