// The share of one phase in the calculated profile, point by point (".sub").
// Not in this build yet: each routine stops the program with a line naming
// itself.
#pragma once

namespace engine::output {

void Phase_Contributions(int pattern, int phase, bool tail_f2);

}  // namespace engine::output
