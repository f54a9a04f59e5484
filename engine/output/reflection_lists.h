// Weight fractions, final reflection lists with the observed intensities
// shared out among overlapping peaks, and the Bragg agreement factors of
// each phase.  The results go to the agreement tables and the per-phase
// lists of final_results.h.
//
// Choices fixed here (the same for every list):
// - The intensity factor of a reflection is K = |S x REFS(3) x FF x CORR|,
//   S the phase's scale: the factor that multiplies the peak shape in the
//   calculated profile, so that Icalc = K x (the area of the peak shape
//   over the reflection's points).
// - A point's observed share is omitted from the variance when its net
//   calculated intensity is below 1.0E-6 times the reference intensity of
//   the pattern, the largest intensity of its completed profile (Ymax).
// - The deviation of Iobs is s = K sqrt(W), W the variance of the shared
//   sum (s = Iobs when the shared sum is not positive).  For a reflection
//   that no other peak overlaps it is the counting-statistics deviation of
//   the sum of (Y - background) x point width over its range.
// - The structure-factor values of the ".fou" and unit-16 lines are reduced
//   by S x REFS(3) x CORR; the phase's scale term and structure-factor
//   divisor are both 1.
#pragma once

namespace engine::output {

// The fields of a packed reflection identity, read as an unsigned 32-bit
// value: phase (bits 27-31), kind code (24-26), h, k, l (each + 128).
struct Reflection_Key {
  int phase = 0, kind = 0, h = 0, k = 0, l = 0;
};
Reflection_Key Unpack_Reflection(int irefs);

// The position of reflection t of pattern p (phase `phase`) with the
// pattern's and the phase's shift terms: time of flight adds Zero_i and
// Dtt2 d^2; energy adds Dtt2 / d^2 only when energy_term is set; constant
// wavelength the displacement and transparency terms.  Zero is always added.
float Final_Peak_Position(int t, int p, int phase, bool energy_term);

// The weight fraction of every phase in the pattern and its deviation.
void Weight_Fractions(int pattern);
// Everything the final output writes for one phase of the pattern: the
// heads, then for an integrated-intensity phase (|Irf| = 4, or Cry = 4)
// Integrated_Phase_Statistics alone, otherwise the reflection files, the
// listing and the agreement sums of the phase.
void Phase_Reflection_Lists(int pattern, int phase);
// The agreement block on the listing and summary, and the "BRAG" records.
void Pattern_Agreement_Block(int pattern);

}  // namespace engine::output
