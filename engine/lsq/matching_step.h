// The least-squares step of profile matching with constant scale, in which
// the intensities of the reflections are parameters of the fit as well.
//
// The calculated profile is linear in the intensity factors FF of the
// reflections of a profile-matching phase: y_i = background + sum_k FF_k
// g_ki(p).  Taken as parameters, the intensities and the profile parameters
// p have the normal equations
//     [ A    C ] [dp]   [v_p]
//     [ C^T  B ] [dI] = [v_I]
// where A and v_p are those the point routines add for p, B (the block of
// the intensities) couples only reflections whose peaks overlap, so it is
// banded, and C couples the two.  The intensities are eliminated: the
// profile shift solves the reduced equations
//     (A - C B^-1 C^T) dp = v_p - C B^-1 v_I,
// whose inverse times max(1, chi2) is the covariance of the profile
// parameters in the fit where every intensity is a parameter, and then
// dI = B^-1 (v_I - C^T dp).  A reflection and its second-wavelength copy
// share one intensity (one column, the sum of their terms).
//
// The cycles use it in every cycle of a job with one used profile pattern
// and some profile-matching phase of constant scale, with parameters
// refined: Begin_Matching_Terms before the walk over the points, which
// then notes the terms; Reduce_Matching_Equations once the normal equations
// are complete and before the restraints; Matching_Intensity_Shifts after
// the solution; Apply_Matching_Intensity_Shifts after the profile shifts
// have been applied (the Le Bail step of those phases is then not taken).
#pragma once

#include <span>
#include <vector>

namespace engine::lsq {

namespace detail {
// True while a walk notes its intensity terms (read at every reflection of
// every point: a plain flag).
extern bool Matching_Terms_On;
void Note_Term(int reflection, float g);
void Add_Point(int pattern, float w, float residual, std::span<const int> support);
}  // namespace detail

// In the point routines: reflection k contributes g times its FF to the
// point calculated now.
inline void Note_Intensity_Term(int k, float g) {
  if (detail::Matching_Terms_On) detail::Note_Term(k, g);
}
// In the point routines, with the weight and residual of the observation
// just before it is added: the intensity terms of the point go into B, C and
// v_I (with the derivatives DERIV of the profile parameters at the listed
// parameter numbers, or at every one when the list is empty).
inline void Add_Matching_Point(int pattern, float w, float residual, std::span<const int> support) {
  if (detail::Matching_Terms_On) detail::Add_Point(pattern, w, residual, support);
}

// Whether reflection k of pattern p reaches the pattern with a tail only:
// its centre lies outside the pattern or within half a width of its ends.
// The data hold little of its intensity, and much of what they hold there
// belongs to the background and the neighbours: the least squares hold its
// intensity, and the Le Bail step of the reduced step's pattern moves it
// with its phase as a whole.
bool Tail_Reflection(int k, int p);
// Whether the job is one for the reduced step: Cry 0, parameters refined,
// one used profile pattern (not a calculation) holding a profile-matching
// phase of constant scale.
bool Matching_Step_Applies();
// Opens the terms of a cycle's walk over n refined parameters (nothing when
// the step does not apply).
void Begin_Matching_Terms(int n);
// Replaces the first n elements of RJAC (upper triangle) and VX by the
// reduced equations; false (nothing changed) when no terms were gathered.
bool Reduce_Matching_Equations();
// The intensity shifts for the profile shifts VX(1..n) of the solution, one
// per reflection of the pattern (0 for the reflections of other phases).
std::vector<double> Matching_Intensity_Shifts();
// FF of the reflections of pattern p += factor times their shifts.  As the
// least squares give them, the intensities of weak reflections that overlap
// may come out below 0.
void Apply_Matching_Intensity_Shifts(int p, const std::vector<double>& shift, double factor);
// The intensities of the profile-matching phases of pattern p at 0 or below
// (as the least squares may leave them) are raised to a hundredth of the
// mean of the nearest positive ones of their phase on either side (1 when
// there is none): the Le Bail step only scales an intensity, and one at 0
// or below would stay there or change sign; the data put them near 0.
void Raise_Matching_Intensities(int p);
// Whether the last Reduce_Matching_Equations replaced the equations: the
// intensities then follow the least squares instead of the Le Bail step.
bool Matching_Step_Taken();
// The pattern of the step (0 when it does not apply).
int Matching_Pattern();

// The reduction itself, in double precision, on dense and banded arrays:
// a (n x n, row-major, full), vp (n), c (n x m, row-major), b the band of
// B in rows (m x (band + 1): element (j, j + d) at j (band + 1) + d), vi (m).
// s and r receive the reduced matrix and right-hand side; y = B^-1 v_I and
// x = B^-1 C^T (m x n, row-major) are what the intensity shifts are formed
// from.  A column whose pivot vanishes against its diagonal (a reflection
// that coincides with others or reaches no point) is held: its rows of y
// and x are 0.
struct Reduced_System {
  std::vector<double> s, r, y, x;
  std::vector<char> held;
};
Reduced_System Reduce_Banded(int n, int m, int band, const std::vector<double>& a, const std::vector<double>& vp,
                             const std::vector<double>& c, std::vector<double> b, const std::vector<double>& vi);

}  // namespace engine::lsq
