// Soft distance, angle and moment restraints of the phases as extra
// observations of the normal equations, with weight chi2 / SIGMA^2.
//
// A restrained atom's image is x' = s R x + t, R = Rotation_Table(|ITnum|)
// and s the sign of ITnum.  Only products of derivatives of the same atom
// enter RJAC (both orders); the angle Jacobian is the program's own
// approximation of the derivative (see Restraint_Angle).
#pragma once

#include "engine/state/job_state.h"
#include "engine/state/pcr_tables.h"
#include "platform/farray.h"

namespace engine::lsq {

struct Soft_Constraint_Stats_Type {
  int N_Applied = 0;
  float Mean_WDev2 = 0.0f;  // mean of w e^2 over the applied constraints
  float Rms_Dev = 0.0f;     // sqrt of the mean of e^2
};
// Kinds of soft constraint.
inline constexpr int SOFT_DISTANCE = 1, SOFT_ANGLE = 2, SOFT_MOMENT = 3;
// Statistics by kind and phase, rebuilt at every call.
extern plat::FArray<Soft_Constraint_Stats_Type, 2> Soft_Constraint_Stats;  // 3 x phases
// Distance and angle calculated in the last cycle that applied the
// constraint (constraint x phase).
extern plat::FArray<float, 2> Dcalc, Angle_Calc;

// Adds every soft constraint of every phase to VX and RJAC and refreshes
// Dcalc, Angle_Calc and the statistics.  A constraint with a symmetry
// operator number of 0 or beyond 36, or a moment constraint with SIGMA 0,
// ends the program with a line naming the phase and the constraint.
void Distance_Angle_Restraints(float chi2);

// The distance of constraint number of phase between x1 and the image of
// x2, and d times its derivatives with respect to the coordinates of the two
// atoms.
void Restraint_Distance(const plat::FVec<float, 3>& x1, const plat::FVec<float, 3>& x2, float& d,
                        plat::FVec<float, 3>& grad1, plat::FVec<float, 3>& grad2, int phase, int number);
// The angle (degrees) at the image of x2 between x1 and the image of x3 of
// angle constraint number of phase, and the three gradients (radians).
void Restraint_Angle(const plat::FVec<float, 3>& x1, const plat::FVec<float, 3>& x2,
                     const plat::FVec<float, 3>& x3, float& angle, plat::FVec<float, 3>& grad1,
                     plat::FVec<float, 3>& grad2, plat::FVec<float, 3>& grad3, int phase, int number);

}  // namespace engine::lsq
