// Small numerical tools of the result output, also used by the structure
// exporters and the global searches: a closed range test, the components of
// a moment given in spherical form, a real symmetry operator applied to a
// point, and a point moved into a local frame.  Single precision; angles in
// degrees.  Matrices are column-major (element (i, j) is value i + 3(j - 1)).
#pragma once

#include "platform/farray.h"

namespace engine::output {

using Vec3 = plat::FVec<float, 3>;
using Mat3 = plat::FMat<float, 3, 3>;

// lo <= x <= hi, both ends included (false whenever lo > hi).
bool In_Range(float x, float lo, float hi);

// The components along a, b, c of a moment m with azimuth phi (in the a-b
// plane, from a) and polar angle theta (from c), for a cell with
// alpha = beta = 90 and the given gamma.
void Sph_Moment_Components(float m, float phi, float theta, float gamma, Vec3& out);

// The Cartesian moment (theta from z, phi from x in the x-y plane) times B,
// each row then scaled by s(i).  The Cartesian moment is kept in
// Last_Cartesian_Moment.
void Sph_Moment_Cart_Components(float m, float phi, float theta, const Mat3& b, const Vec3& s, Vec3& out);

// out = R v + n t.
void Apply_Real_Symop(const Mat3& r, const Vec3& v, Vec3& out, const Vec3& t, int n);

// p := A^T (p - o): coordinate i is the scalar product of column i of A with
// p - o.  The result is also kept in Last_Frame_Point.
void Frame_Transform_Point(const Mat3& a, const Vec3& o, Vec3& p);

// The last results of the two routines above (nothing else reads them).
extern Vec3 Last_Cartesian_Moment, Last_Frame_Point;

}  // namespace engine::output
