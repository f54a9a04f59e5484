// Agreement factors and reflection files of the integrated-intensity phases
// in the final output.
// Not in this build yet: each routine stops the program with a line naming
// itself.
#pragma once

namespace engine::sxtal {

// A phase of a Laue pattern (Uni 10).
void Integrated_Intensity_Rfactors(int pattern, int phase, int i1, int i2);
// The other integrated-intensity and flipping-ratio patterns.
void Integrated_Intensity_Rfactors_Mono(int pattern, int phase, int i1, int i2);

}  // namespace engine::sxtal
