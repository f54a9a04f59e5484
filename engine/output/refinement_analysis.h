// The analysis of the refinement of a pattern on ".sum" and ".rpa": the
// expected against the observed profile R-factor, the residuals of four
// regions, the refined parameters by kind, the effective number of resolved
// reflections, the sharpest reflection of each phase, correction factors
// of the standard deviations, parameters shared between slots, and advice.
// A ratio whose denominator is zero is reported as 0.
#pragma once

#include <span>
#include <vector>

namespace engine::output {

// The four rows hold one value per phase (index 0 is phase 1); the last
// comes back holding the phase fractions.
void Refinement_Analysis(int pattern, int nph, int n_refined, std::span<float> chi2_sums,
                         std::span<float> bragg_r, std::span<float> rf, std::span<float> sum_iobs);

// Kinds of parameter slots.
enum class Slot_Kind : unsigned char { None, Global, Intensity, Profile, Vector };

// The refined parameters 1 to n_refined of a pattern by the slots that hold
// them: the class of each (the kind of its first slot in the order pattern,
// then per phase its parameters, vectors and atoms) with the phase of that
// slot, how many slots hold it and how many of those are of another kind.
struct Parameter_Class {
  int Occurrences = 0, Distinct = 0;
  Slot_Kind Kind = Slot_Kind::None;
  unsigned char Phase = 0;  // phase of the classifying slot (0: global or none)
};
struct Parameter_Classes {
  std::vector<Parameter_Class> Params;  // index n (0 unused)
  int Nglob = 0;
  std::vector<int> Nprof, Nint;  // index k (0 unused)
  bool Preferred_Orientation = false;
};
Parameter_Classes Classify_Refined_Parameters(int pattern, int nph, int n_refined);

}  // namespace engine::output
