// Coordinate conversions of single points, rotations about the coordinate
// axes, and geometry of point sets: barycentre, centroid (centre of the
// sphere through or nearest a set of vertices), volume of a convex
// polyhedron, and planes through three or through n points, the latter with
// standard deviations of its coefficients.
//
// Angles are in radians, or in degrees when a mode text is given whose first
// character is "D" or "d".  A plane is (a, b, c, d) with (a, b, c) a unit
// normal and a x + b y + c z + d = 0.  Failures set Error_Flag and
// Error_Message of the module (math3d_state.h); so does an array argument
// holding fewer points than the count n, which is never indexed past.
#pragma once

#include <string_view>

#include "platform/farray.h"
#include "quarzel/math/math3d_state.h"
#include "quarzel/math/math_compare.h"

namespace quarzel::math3d {

using plat::FMat;
using plat::FVec;
using plat::Matrix_View;

// The three values from which Get_Plane_From_Points draws the signs of its
// perturbations; they start at 32007780, 23717810, 52636368 and advance
// with every call.
extern FVec<float, 3> Plane_Random_State;

// ---------------------------------------------------------------------------
// Conversions

// p = (r cos phi, r sin phi, z)
void Point_Cylindrical_To_Cartesian(float r, float phi, float z, FVec<float, 3>& p,
                                    std::string_view mode = {});
void Point_Cylindrical_To_Cartesian_Double(double r, double phi, double z, FVec<double, 3>& p,
                                           std::string_view mode = {});
// r = length in the x-y plane, phi from atan2 (0 near the z axis), z = p(3)
void Point_Cartesian_To_Cylindrical(const FVec<float, 3>& p, float& r, float& phi, float& z,
                                    std::string_view mode = {});
void Point_Cartesian_To_Cylindrical_Double(const FVec<double, 3>& p, double& r, double& phi,
                                           double& z, std::string_view mode = {});
// p = (r sin theta cos phi, r sin theta sin phi, r cos theta)
void Point_Spherical_To_Cartesian(float r, float theta, float phi, FVec<float, 3>& p,
                                  std::string_view mode = {});
void Point_Spherical_To_Cartesian_Double(double r, double theta, double phi, FVec<double, 3>& p,
                                         std::string_view mode = {});
// theta from the z axis (0 to pi), phi the azimuth (0 on the z axis)
void Point_Cartesian_To_Spherical(const FVec<float, 3>& p, float& r, float& theta, float& phi,
                                  std::string_view mode = {});
void Point_Cartesian_To_Spherical_Double(const FVec<double, 3>& p, double& r, double& theta,
                                         double& phi, std::string_view mode = {});

// Right-handed rotations of v by angle degrees.
FVec<float, 3> Rotate_About_X(const FVec<float, 3>& v, float angle);
FVec<float, 3> Rotate_About_Y(const FVec<float, 3>& v, float angle);
FVec<float, 3> Rotate_About_Z(const FVec<float, 3>& v, float angle);

// ---------------------------------------------------------------------------
// Point sets

// Mean of the n points (n x 3, one point per row).  The second form also
// gives the mean absolute value of each column of spread (n x 3).
void Get_Barycenter(int n, Matrix_View<const float> points, FVec<float, 3>& bary);
void Get_Barycenter(int n, Matrix_View<const float> points, FVec<float, 3>& bary,
                    Matrix_View<const float> spread, FVec<float, 3>& mean_spread);

// Centre of the circle through three vertices, or of the sphere nearest more
// vertices (3 x n, one vertex per column), and their barycentre.
void Get_Centroid(int n, Matrix_View<const float> vertices, FVec<float, 3>& centroid,
                  FVec<float, 3>& bary);

// Volume of the convex polyhedron with the n vertices (3 x n) around a centre
// inside it.
float Polyhedron_Volume(int n, Matrix_View<const float> vertices, const FVec<float, 3>& centre);

// Plane through three points; all four coefficients 0 when the points are
// collinear.
void Get_Plane_From_3_Points(const FVec<float, 3>& p1, const FVec<float, 3>& p2,
                             const FVec<float, 3>& p3, float& a, float& b, float& c, float& d);

// Least-squares plane through n points (n x 3) with standard deviations
// sigmas (n x 3), weighted by them, and (in plane_sigmas, when given) the
// standard deviations of its coefficients estimated from 200 perturbed fits.
// With kind starting (after blanks) with "F" or "f" the points are
// fractional and metric, which turns them into Cartesian coordinates, must
// be given.
void Get_Plane_From_Points(int n, Matrix_View<const float> points, Matrix_View<const float> sigmas,
                           FVec<float, 4>& plane, FVec<float, 4>* plane_sigmas = nullptr,
                           std::string_view kind = {}, const FMat<float, 3>* metric = nullptr);

}  // namespace quarzel::math3d
