// Distances, angles and torsion angles of atoms in a cell with their
// standard deviations, propagated to first order from the standard
// deviations of the fractional coordinates and (distances and angles) of
// the cell parameters.
//
// Positions and their standard deviations are fractional, FVec<float,3>.
// The derivative matrices derm are those of Cr_Orth_Derivatives
// (cell_metrics.h) for the frame of the cell's own Cr_Orth_cel: derm(i,j,k)
// = d Cr_Orth_cel(i,j) / d p_k for p = a, b, c, alpha, beta, gamma, the
// angles per radian.  The cell's Edge_Sigmas are in the unit of the edges,
// its Angle_Sigmas in degrees.  Angles are returned in degrees.
#pragma once

#include "platform/farray.h"
#include "quarzel/formats/geometry_state.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace quarzel::geometry {

using plat::FVec;

// Distance d from x0 to x1 and its standard deviation s.  Coincident points
// give d = 0 and s = 0.
void Distance_With_Sigma(const cell::Cell_Type& cell, const plat::FArray<float, 3>& derm,
                         const FVec<float, 3>& x0, const FVec<float, 3>& x1,
                         const FVec<float, 3>& s0, const FVec<float, 3>& s1, float& d, float& s);

// Angle a-b-c at b and its standard deviation: the gradient of the angle
// with respect to the nine coordinates and the six cell parameters, each
// taken independent.  At a straight (or null) angle, where the angle has no
// gradient, s is the deviation along the perpendicular direction in which
// it is largest.  Clears the error state; a distance of 1.0E-4 or less among
// the three points sets it, with ang = s = 0.
void Angle_With_Sigma(const cell::Cell_Type& cell, const plat::FArray<float, 3>& derm,
                      const FVec<float, 3>& a, const FVec<float, 3>& b, const FVec<float, 3>& c,
                      const FVec<float, 3>& sa, const FVec<float, 3>& sb,
                      const FVec<float, 3>& sc, float& ang, float& s);

// Torsion angle x0-x1-x2-x3 about the bond x1-x2, in degrees in
// [-180, 180], and its standard deviation (from the coordinate deviations
// only, each atom's turned into one isotropic Cartesian value).  Sign: the
// usual (IUPAC, CIF _geom_torsion) one, positive when
// (x1-x0) . ((x2-x1) x (x3-x2)) is positive in Cartesian coordinates; this
// is minus Torsion_Angle (geometry_primitives.h).  Clears the error state;
// coincident atoms (a bond of 1.0E-4 or less) or three atoms on a line set
// it, with tau = s_tau = 0.
void Torsion_Angle_With_Sigma(const cell::Cell_Type& cell, const FVec<float, 3>& x0,
                              const FVec<float, 3>& x1, const FVec<float, 3>& x2,
                              const FVec<float, 3>& x3, const FVec<float, 3>& s0,
                              const FVec<float, 3>& s1, const FVec<float, 3>& s2,
                              const FVec<float, 3>& s3, float& tau, float& s_tau);

}  // namespace quarzel::geometry
