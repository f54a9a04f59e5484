// Laue (and monochromatic) integrated intensities of a phase in a Laue
// pattern (Uni 10).  Not in this build yet: the routine stops the program
// with a line naming itself.
#pragma once

namespace engine::sxtal {

// Reads the intensities of phase iph in pattern p into the pattern's
// reflection arrays and sets the phase's Nobs_Phase.
void Read_Laue_Intensities(int p, int iph);

}  // namespace engine::sxtal
