// The calculated profile of one phase at one point, evaluated again with
// the final parameters: the reflections of the point, their positions,
// widths, asymmetry and peak shapes set up as the profile calculation of
// the cycles sets them.  Shared by the phase contribution files and the
// simulated anomalous differences.
#pragma once

#include <vector>

namespace engine::output {

// Where the squared structure factor of a reflection comes from.
struct Structure_Term_Source {
  // true: the background-column tail BK(MaxPOINT - MaxREFLX + a, p) of the
  // phases that keep their squared structure factors there.
  bool tail = false;
  // When given: FF(match[a], other_pattern); a reflection whose entry is 0
  // contributes nothing.  match[a] for a = 1..(reflections of the pattern).
  const std::vector<int>* match = nullptr;
  int other_pattern = 0;
  // The shape set-up of the simulated anomalous profile: the pseudo-Voigt
  // mixing of functions 5, 11 and 12 without the strain-mixing width term,
  // and the time-of-flight peak of profile function 10 placed by the
  // pattern's own profile function rather than the phase's.
  bool simulated_setup = false;
};

// The sum over the reflections of point i of pattern p that belong to
// phase f of Scale x intensity factor x shape x asymmetry x F2 x CORR.
// Leaves the profile state as the last reflection evaluated set it.
float Phase_Point_Sum(int p, int i, int f, const Structure_Term_Source& source);

}  // namespace engine::output
