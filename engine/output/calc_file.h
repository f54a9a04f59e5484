// The calculated-pattern file ".calc" of sequential runs.
// Not in this build yet: each routine stops the program with a line naming
// itself.
#pragma once

namespace engine::output {

void Write_Calc_Xydata(int pattern, float ymax);

}  // namespace engine::output
