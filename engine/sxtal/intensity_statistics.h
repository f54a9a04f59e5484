// Agreement factors, listings and files of the integrated-intensity phases.
//
// Integrated_Intensity_Rfactors_Mono(pattern, phase, mode, plot_arg) compares
// the observations of one phase of a pattern that is not a Laue pattern
// with the calculated intensities that the last least-squares pass left in
// FF, CORR and the BK tail:
//   mode 2 (every cycle): the factors silently, Phase_Chi2 for the global
//          chi2;
//   mode 0 (per-cycle report): the factors to the message channel and the
//          listing, and the largest |Dif/sig| into Max_Dif_Sig;
//   mode 1 (final output): the reflection listings, the profile, Fourier,
//          maximum-entropy, flipping-ratio and bad-reflection files, then
//          the factor blocks on the summary and the listing.
// In a simulation job (Cry 4) each reflection's calculated value becomes its
// observation and every call ends by writing the ".int" file of the phase.
//
// Guarded divisions: a zero sum of observations gives a factor of 0, and
// the chi2 divides by max(1, Nobserv - parameters of the phase), so that it
// is always finite.
#pragma once

namespace engine::sxtal {

// A phase of a Laue pattern (Uni 10): mode 2 during the cycles (the
// factors, Phase_Chi2), mode 1 in the final output (also the listing,
// "_bad_refl.hkl", the sorted reflection file, the Fourier records, the
// merging and "correction_file.inf").  The plot argument goes to
// Refresh_Plot.
void Integrated_Intensity_Rfactors(int pattern, int phase, int mode, int plot_arg);
// The other integrated-intensity and flipping-ratio patterns.
void Integrated_Intensity_Rfactors_Mono(int pattern, int phase, int mode, int plot_arg);

// The largest |Dif/sig| of the latest mode-0 call (0 before any); the
// bad-reflection list of mode 1 takes the reflections above 0.6 times it.
extern float Max_Dif_Sig;

// The simulated-intensity file Job_Code + ".int" (unit 15, replaced) of the
// phase's block of observations: title, record format, header values, the
// propagation vectors and one record per reflection (without propagation
// vectors only those with 0 < GAM < 1).  Unit 15 is left open.
void Write_Simulated_Int_File(int phase, int pattern);

}  // namespace engine::sxtal
