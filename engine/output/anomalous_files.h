// Resonant against non-resonant patterns: the graphics file ".kgf" and the
// simulated difference files.
// Not in this build yet: each routine stops the program with a line naming
// itself.
#pragma once

namespace engine::output {

void Anomalous_Difference_Patterns(int p, int q, int n_p, int n_q);
void Anomalous_Simulated_Difference_Patterns(int p, int q, int n);

}  // namespace engine::output
