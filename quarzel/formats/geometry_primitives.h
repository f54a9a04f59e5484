// Geometry primitives: torsion angles, angles between vectors, distances in
// Cartesian, spherical and cell coordinates, rotation matrices from Euler
// angles or about the coordinate axes, the Euler angles of an orthogonal
// matrix in two conventions, the axis and angle of a rotation, the frame of
// three points, the rotation that turns one vector onto another, and a
// counted list of labelled points.
//
// Points and vectors are FVec<float,3>, matrices FMat<float,3> with m(i,j)
// row i, column j, acting on column vectors.  An optional code text counts
// by its first character only: "D" or "d" selects degrees where a routine
// offers it, radians otherwise.  Angles returned in degrees come from
// Acos_Deg, which clamps its argument to [-1, 1].  Failures set the
// module's error state (geometry_state.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/formats/geometry_state.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace quarzel::geometry {

using plat::FMat;
using plat::FVec;

// A counted list of named points, each with an integer tag.
struct Labelled_Points_Type {
  int Np = 0;                          // points in use
  plat::FArray<std::string, 1> Name;   // 12 characters each
  plat::FArray<int, 1> Tag;
  plat::FArray<float, 2> Xyz;          // (3, n): coordinates of point j in column j
};

inline constexpr int LABELLED_POINT_NAME_LENGTH = 12;

// n <= 0: status 1 and nothing else.  Otherwise each of the three lists not
// yet allocated is allocated for n points (an allocated list keeps its
// size), status is 0 (non-zero when an allocation failed), Np becomes 0 and
// every name, tag and coordinate is cleared.
void Allocate_Labelled_Points(int n, Labelled_Points_Type& points, int& status);
// Releases the allocated lists; Np keeps its value.
void Free_Labelled_Points(Labelled_Points_Type& points);

// Torsion angle of p1-p2-p3-p4 about the bond p2-p3, in degrees, in
// [-180, 180].  Sign: this is minus the usual (IUPAC) torsion, that is, the
// angle is negative when (p2-p1) . ((p3-p2) x (p4-p3)) is positive; the
// Z-matrix builders and readers of the molecule code rely on this sign.
// (Torsion_Angle_With_Sigma, geometry_sigma.h, gives the IUPAC sign.)
// Collinear or coincident points give 0.
float Torsion_Angle(const FVec<float, 3>& p1, const FVec<float, 3>& p2, const FVec<float, 3>& p3,
                    const FVec<float, 3>& p4);
// The same from the three consecutive bond vectors p2-p1, p3-p2, p4-p3.
float Torsion_Angle_Of_Vectors(const FVec<float, 3>& u, const FVec<float, 3>& v,
                               const FVec<float, 3>& w);

// x brought into (-pi, pi] by y = mod(x + 6 pi, 2 pi) (remainder with the
// sign of the dividend), minus 2 pi when y > pi; inputs below -6 pi come
// back in (-2 pi, 0].  The list form treats every element so.
float Wrap_Angle_Radians(float x);
plat::FArray<float, 1> Wrap_Angle_Radians(const plat::FArray<float, 1>& x);

// x + 10 minus the integer part of x + 10, element by element: [0, 1) for
// x above -10.
float Reduce_Fraction(float x);
plat::FArray<float, 1> Reduce_Fraction(const plat::FArray<float, 1>& x);

// Angle between u and v (same length n) in degrees; with the metric tensor g
// (n x n) the lengths and the scalar product are taken in that metric.  A
// vector shorter than 1.0E-5 gives 0.  Vectors of different lengths give 0.
float Angle_Between_Vectors(plat::Vector_View<const float> u, plat::Vector_View<const float> v);
float Angle_Between_Vectors(plat::Vector_View<const float> u, plat::Vector_View<const float> v,
                            plat::Matrix_View<const float> g);
float Angle_Between_Vectors(plat::Vector_View<const int> u, plat::Vector_View<const int> v);
float Angle_Between_Vectors(plat::Vector_View<const int> u, plat::Vector_View<const int> v,
                            plat::Matrix_View<const float> g);

// Distance between two points in fractional coordinates: |Cr_Orth_cel (x2 - x1)|.
float Cell_Distance(const FVec<float, 3>& x1, const FVec<float, 3>& x2,
                    const cell::Cell_Type& cell);
double Cell_Distance(const FVec<double, 3>& x1, const FVec<double, 3>& x2,
                     const cell::Cell_Type& cell);

// Distance between p1 and p2: Cartesian points when code is absent or
// begins with "C"/"c"; spherical (r, theta, phi), angles in degrees, with
// "S"/"s"; 0 for any other code.
float Distance_Between_Points(const FVec<float, 3>& p1, const FVec<float, 3>& p2,
                              std::optional<std::string_view> code = std::nullopt);

// Rz(phi) Ry(theta) Rz(chi).
FMat<float, 3> Euler_Angles_To_Matrix(float phi, float theta, float chi,
                                      std::optional<std::string_view> code = std::nullopt);

// Right-handed rotations about x, y and z.
FMat<float, 3> Rotation_Matrix_X(float angle, std::optional<std::string_view> code = std::nullopt);
FMat<float, 3> Rotation_Matrix_Y(float angle, std::optional<std::string_view> code = std::nullopt);
FMat<float, 3> Rotation_Matrix_Z(float angle, std::optional<std::string_view> code = std::nullopt);

// Rx(angles(1)) Ry(angles(2)) Rz(angles(3)), the angles in degrees.
void Rotation_From_Axis_Angles(const FVec<float, 3>& angles, FMat<float, 3>& m);

// Angle (degrees, 0 to 180) and axis of the rotation m, the axis not
// normalised, oriented so that Rotation_About_Axis(axis, angle) gives m back:
// (m(3,2)-m(2,3), m(1,3)-m(3,1), m(2,1)-m(1,2)); at 180 degrees the
// magnitudes sqrt(m(i,i)+1) with the largest component positive and the
// others signed by the row of that component.  The identity gives (0,0,0).
void Rotation_Axis_And_Angle(const FMat<float, 3>& m, FVec<float, 3>& axis, float& angle);

// Euler angles (those of Get_PhiTheChi) of the frame of three points: z from
// x3 towards x1, x in the plane of the points on the side of x2, y normal to
// the plane.  m turns the coordinates of the points into Cartesian ones.
// frame receives the frame matrix (columns x, y, z) when given.  Points that
// coincide (closer than 1.0E-4) or lie on a line set the error state and
// leave the outputs unchanged.
void Euler_Angles_Of_Frame(const FVec<float, 3>& x1, const FVec<float, 3>& x2,
                           const FVec<float, 3>& x3, const FMat<float, 3>& m, float& phi,
                           float& theta, float& chi, FMat<float, 3>* frame = nullptr,
                           std::optional<std::string_view> code = std::nullopt);

// Inverse of Euler_Angles_To_Matrix.  A matrix whose columns are not
// orthonormal (sum of |M'M - I| above 5.0E-5) sets the error state and
// leaves the outputs unchanged; a successful call does not clear the state.
void Get_PhiTheChi(const FMat<float, 3>& m, float& phi, float& theta, float& chi,
                   std::optional<std::string_view> code = std::nullopt);
// Angles of the omega-chi-phi convention, with the same test.
void Get_OmegaChiPhi(const FMat<float, 3>& m, float& omega, float& chi, float& phi,
                     std::optional<std::string_view> code = std::nullopt);

// Rotation r that turns the direction of u into that of v (Cartesian), with
// its axis u x v and its angle in degrees when asked for.  Parallel vectors
// give the identity, antiparallel ones minus the identity, with axis and
// angle 0; so does a zero vector (shorter than 1.0E-5), which gives the
// identity.
void Rotation_Between_Vectors(const FVec<float, 3>& u, const FVec<float, 3>& v,
                              FMat<float, 3>& r, FVec<float, 3>* axis = nullptr,
                              float* angle = nullptr);

}  // namespace quarzel::geometry
