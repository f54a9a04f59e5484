// The values a reflection entry gets when a phase's reflection list is
// created, before any cycle: its position (without the zero and the
// displacement terms, the key of the sort) and its observed position, the
// structure-independent intensity factor, the instrumental values of the
// resolution file, the first widths and shape values, and the density of
// reciprocal-lattice points used to seed start intensities.  Shared by the
// generation of the reflections with their satellites and by the reading of
// reflection-list files, which differ in a few width terms (Values_Source).
// The intensity factor of the list is then followed from cycle to cycle to
// the current cell and constants (Follow_Intensity_Factors).
#pragma once

#include <vector>

#include "engine/profile/metric_record.h"

namespace engine::profile {

enum class Values_Source { Generation, File };

// The metric record of phase t in pattern p from its cell coefficients.
Metric_Record Phase_Metric(int t, int p);

// The number of wavelength components of pattern p (1 or 2).
int Wavelength_Components(int p);

// The geometry of one entry: valid is false when the component has no
// position (sin^2 theta outside [1E-10, 1) on a 2theta pattern).
struct Entry_Geometry {
  bool valid = false;
  float sin2 = 0.0f, sint = 0.0f, cost = 0.0f, tant = 0.0f;  // 2theta patterns
  float d = 0.0f, dstar = 0.0f, q2 = 0.0f;                  // d, 1/d, 1/d^2
  float p2 = 0.0f;    // position written to REFS(2)
  float x = 0.0f;     // observed position: zero + shift terms + p2
  float col4 = 0.0f;  // sin^2 theta (2theta) or d (the other patterns)
  float ne = 0.0f;    // the epithermal fraction of a two-branch TOF pattern
};

// Position of the entry of reciprocal vector v (s = sin(theta)/lambda) of
// phase t in pattern p for wavelength component w; r is the reflection
// number handed to Peak_Shift.
Entry_Geometry Entry_Position(int p, int t, int w, const float v[3], float s, int r,
                              const Metric_Record& q);

// The structure-independent intensity factor of an entry of phase t with
// geometry g for wavelength component w (Reflection_Intensity_Factor with
// the arguments of the pattern's abscissa kind).
float Entry_Intensity_Factor(int p, int t, int w, const Entry_Geometry& g);

// The values of entry n (already numbered, its position accepted): clears
// and sets the instrumental values, computes the widths by source, and
// stores REFS(n, 1 .. 6) but REFS(n, 3), which the caller sets from the
// intensity factor returned in factor and the layer multiplier of
// Layer_Multiplier.  rho receives the density (0 where none is defined).
void Entry_Values(Values_Source source, int p, int t, int w, int n, const float v[3],
                  const Entry_Geometry& g, const Metric_Record& q, float& factor, float& rho);

// The layer multiplier of v for phase t: Layer_Order when the phase is
// layered, the two other components round to 0 and the one along the axis
// to a multiple of Layer_Order; 1 otherwise.
float Layer_Multiplier(int t, const float v[3]);

// The factor that generation puts into the intensity factor of every entry
// of phase t besides the layer multiplier: the number of propagation
// vectors when they are not equivalent to their opposites and the phase
// takes the effective moment; 1 otherwise.  A reflection list read back
// does not hold it.
float Vector_Count_Factor(int t);
// Notes where the entries of phase t in pattern p came from: read from a
// reflection-list file (read true) or generated.
void Mark_Entries_Source(int t, int p, bool read);
// The vector count that the intensity factors of the entries of phase t in
// pattern p hold: Vector_Count_Factor(t) for generated entries, 1 for
// entries read from a file.
float Entry_Vector_Count(int t, int p);

// Brings REFS(k, 3) of reflection k of pattern p to the intensity factor of
// the reflection's current geometry: its cell coefficients, wavelength and
// diffractometer constants as they stand in this cycle.  The first call for
// a reflection (or the first after REFS(k, 3) was set afresh elsewhere)
// takes the factor as it stands as the base; later calls scale REFS(k, 3)
// by the ratio of the factor now to the base, and leave it untouched while
// the factor does not change.  A reflection without a position (sin theta
// of 1 or more) keeps its value.  Patterns with Uni 0 to 4.
void Follow_Intensity_Factor(int k, int p);
// The same for every reflection of pattern p: once per cycle, before the
// pattern's walk, so that the factor is a constant of the cycle (its
// derivatives are not formed) that follows the shifts of the cycle before.
void Follow_Intensity_Factors(int p);
// Reorders the bases of reflections first, first + 1, ... of pattern p as
// the sort of the reflection arrays reorders them: entry first + j takes
// the base of first + order[j].
void Permute_Followed_Factors(int p, int first, const std::vector<int>& order);
// Room for the factors of patterns 1 .. patterns, so that the patterns
// may follow theirs on several threads at once (each its own).
void Reserve_Followed_Factors(int patterns);
// Drops every base (a new job).
void Forget_Intensity_Factors();

// The point of pattern p at or just below abscissa x (constant step or
// bisection of TXV).
int Point_At(int p, float x);

}  // namespace engine::profile
