// The analysis of the refinement on ".sum" and ".rpa".
// Not in this build yet: each routine stops the program with a line naming
// itself.
#pragma once

#include <span>

namespace engine::output {

// The four rows hold one value per phase (index 0 is phase 1); the last
// comes back holding the phase fractions.
void Refinement_Analysis(int pattern, int nph, int n_refined, std::span<float> chi2_sums,
                         std::span<float> bragg_r, std::span<float> rf, std::span<float> sum_iobs);

}  // namespace engine::output
