// Profile values of one point of a constant-wavelength pattern: the sum of
// the contributions of the point's reflections, their derivatives with
// respect to every refined parameter, and the point tail shared by every
// point routine: the background derivatives, YC, and the weighted point
// added to the normal equations (VX and the upper triangle of RJAC).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace engine::profile {

// The first and last reflection of the point being calculated, set by the
// pattern walk from KR before each point routine.
extern thread_local int Point_First_Refl;
extern thread_local int Point_Last_Refl;

// Point i of pattern p at abscissa x.  Peak_Parameters_CW has run in this
// cycle for the point's reflections.
void Profile_Values_CW(int i, int p, float x);

// The point tail: DERIV holds the reflections' derivatives of the point and
// y their calculated sum.  Adds the background derivatives, stores YC(i, p)
// = y and, unless the pattern is only calculated (|Job| >= 2), weighs the
// point and adds it to VX and RJAC.  transform false leaves out the
// derivatives of the transform coefficients of a tabulated background.
void Point_Tail(int i, int p, float x, float y, bool transform = true);

// The observations of points that a thread calculates for another's block
// (the help at the end of a walk on the threads): while Kept_Observations
// is set on a thread, Point_Tail keeps each point's weight, residual and
// non-zero derivatives there, as it would add them to the normal
// equations, and the thread whose block it is adds them in the order of
// the points with Add_All.
struct Point_Observations {
  std::vector<float> w, residual;
  std::vector<std::size_t> start;  // the entries of observation k: start[k] .. start[k + 1] - 1
  std::vector<int> index;
  std::vector<float> value;
  void Clear();
  // The point's observation: DERIV over the support (every parameter 1 ..
  // n_ref without one).
  void Keep(float w, float residual, std::span<const int> support, int n_ref);
  void Add_All() const;
};
extern thread_local Point_Observations* Kept_Observations;

// Background switches of pattern p, from its background model: the point
// routines form background derivatives (a point with no reflection is then
// still calculated); the background is interpolated linearly between
// background points whose heights are refined; the background is a
// tabulated curve with transform coefficients.
bool Background_Derivative_Switch(int p);
bool Linear_Background_Switch(int p);
bool Background_Transform_Switch(int p);

// Starts every pattern's interpolation cursor again at the first interval
// (each thread has its own cursors; this resets the calling thread's).
void Reset_Background_Cursor();
// The same for pattern p alone: a walk does so at each block of points, so
// that the search for a point's interval starts where it starts on one
// thread (it finds the same interval from any earlier one).
void Restart_Background_Cursor(int p);

}  // namespace engine::profile
