// Conversion of pseudo-Voigt widths into the widths of the equivalent Voigt
// function.  Not in this build yet: the routine stops the program with a
// line naming itself.
#pragma once

namespace engine::profile {

// h and eta of a pseudo-Voigt in; Gaussian and Lorentzian widths out.
void Pvoigt_To_Voigt_Widths(float h, float eta, float& hg, float& hl);

}  // namespace engine::profile
