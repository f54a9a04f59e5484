// The profile file ".prf" in columns of eight.
// Not in this build yet: each routine stops the program with a line naming
// itself.
#pragma once

#include <string_view>

namespace engine::output {

// Writes unit 17, which the caller opens and closes.
void Write_Prf_Columns(int pattern, int n_kvectors, int n_reflections, float zero, float ymax);

}  // namespace engine::output
