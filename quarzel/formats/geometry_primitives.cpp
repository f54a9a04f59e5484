/*
 * Turns points, vectors and matrices into distances, angles and rotations, and matrices back into
 * angles. The public routines are independent of one another apart from a few that forward:
 * torsions reduce points to bond vectors, the angle overloads share vector_angle, and
 * Euler_Angles_Of_Frame builds a matrix and passes it to Get_PhiTheChi. Small vector helpers and
 * cos_sin, which settles the unit, lie beneath them. No state is kept here; the routines that read
 * Euler angles report bad input through the geometry error state and do not clear it, while the
 * torsion and vector angle routines answer degenerate input with 0.
 */
#include "quarzel/formats/geometry_primitives.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/ftext.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/math_trig.h"

namespace quarzel::geometry {

namespace {

using quarzel::math::Acos_Deg;
using quarzel::math::Cos_Deg;
using quarzel::math::Sin_Deg;
using quarzel::math::TO_DEG;
using quarzel::math::TO_RAD;
using quarzel::math3d::Cross_Product_Real;

// The empty test must come before front(), which is undefined on an empty view.
bool in_degrees(const std::optional<std::string_view>& code) {
  return code && !code->empty() && (code->front() == 'D' || code->front() == 'd');
}

float dot(const FVec<float, 3>& a, const FVec<float, 3>& b) {
  return a(1) * b(1) + a(2) * b(2) + a(3) * b(3);
}

float norm(const FVec<float, 3>& a) { return std::sqrt(dot(a, a)); }

FVec<float, 3> minus(const FVec<float, 3>& a, const FVec<float, 3>& b) {
  return {{a(1) - b(1), a(2) - b(2), a(3) - b(3)}};
}

FVec<float, 3> times(const FMat<float, 3>& m, const FVec<float, 3>& x) {
  FVec<float, 3> y;
  for (int i = 1; i <= 3; ++i) y(i) = m(i, 1) * x(1) + m(i, 2) * x(2) + m(i, 3) * x(3);
  return y;
}

// Cosine and sine of an angle in degrees or radians.
void cos_sin(float angle, bool degrees, float& c, float& s) {
  if (degrees) {
    c = Cos_Deg(angle);
    s = Sin_Deg(angle);
  } else {
    c = std::cos(angle);
    s = std::sin(angle);
  }
}

// The product is formed in double and rounded to float once, at the end.
float to_degrees(float x) { return static_cast<float>(static_cast<double>(x) * TO_DEG); }

// Stores three angles given in radians, turned into degrees when asked.
void store_angles(bool degrees, float a, float b, float c, float& out_a, float& out_b,
                  float& out_c) {
  out_a = degrees ? to_degrees(a) : a;
  out_b = degrees ? to_degrees(b) : b;
  out_c = degrees ? to_degrees(c) : c;
}

// Arc cosine in radians with the argument kept in [-1, 1].
float acos_clamped(float x) { return std::acos(std::clamp(x, -1.0f, 1.0f)); }

// Sum of |M'M - I|: zero for a matrix with orthonormal columns.
bool orthonormal(const FMat<float, 3>& m) {
  float sum = 0.0f;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      // Scalar product of columns i and j, which should be 1 on the diagonal and 0 elsewhere. A
      // single column of length 1.0001 already leaves 0.0002 and fails the limit.
      float p = m(1, i) * m(1, j) + m(2, i) * m(2, j) + m(3, i) * m(3, j);
      if (i == j) p -= 1.0f;
      sum += std::abs(p);
    }
  return !(sum > 5.0e-5f);  // a matrix holding NaN fails as well
}

// Common core of the angle overloads; a null g means the plain scalar product. With g = diag(4,
// 1), u = (1, 0) and v = (1, 1) the products are 4, 5 and 4, so the cosine is 4 / (2 * 2.236) =
// 0.894 and the angle 26.57 degrees, against 45 without g.
template <typename T>
float vector_angle(plat::Vector_View<const T> u, plat::Vector_View<const T> v,
                   const plat::Matrix_View<const float>* g) {
  const int n = u.extent();
  if (v.extent() != n) return 0.0f;
  // A larger g is accepted, its leading n x n block being used; a smaller one would be read out of
  // bounds.
  if (g && (g->rows() < n || g->cols() < n)) return 0.0f;
  auto product = [&](auto a, auto b) {
    float s = 0.0f;
    for (int i = 1; i <= n; ++i) {
      if (g) {
        for (int j = 1; j <= n; ++j)
          s += static_cast<float>(a(i)) * (*g)(i, j) * static_cast<float>(b(j));
      } else {
        s += static_cast<float>(a(i)) * static_cast<float>(b(i));
      }
    }
    return s;
  };
  // A metric that is not positive definite, or rounding, can make the square negative; it then
  // counts as length 0 and the test below returns before the division.
  const float lu = std::sqrt(std::max(product(u, u), 0.0f));
  const float lv = std::sqrt(std::max(product(v, v), 0.0f));
  if (lu < 1.0e-5f || lv < 1.0e-5f) return 0.0f;
  return Acos_Deg(product(u, v) / (lu * lv));
}

}  // namespace

// ---------------------------------------------------------------------------
// Labelled points

void Allocate_Labelled_Points(int n, Labelled_Points_Type& points, int& status) {
  if (n <= 0) {
    status = 1;
    return;
  }
  status = 0;
  try {
    // A list that is already allocated is not resized, so a caller who needs more points must free
    // the lists first.
    if (!points.Name.allocated()) points.Name.resize(n);
    if (!points.Tag.allocated()) points.Tag.resize(n);
    if (!points.Xyz.allocated()) points.Xyz.resize(3, n);
  } catch (const std::bad_alloc&) {
    // Lists allocated before the failure stay allocated, and Np and the contents are not reset.
    status = -1;
    return;
  }
  points.Name.fill(plat::blank(LABELLED_POINT_NAME_LENGTH));
  points.Tag.fill(0);
  points.Xyz.fill(0.0f);
  points.Np = 0;
}

// Np may go on counting points that no longer exist until the next successful allocation sets it
// to 0.
void Free_Labelled_Points(Labelled_Points_Type& points) {
  points.Name.clear();
  points.Tag.clear();
  points.Xyz.clear();
}

// ---------------------------------------------------------------------------
// Torsions, angles, distances

float Torsion_Angle_Of_Vectors(const FVec<float, 3>& u, const FVec<float, 3>& v,
                               const FVec<float, 3>& w) {
  // The two cross products are the normals of the planes p1-p2-p3 and p2-p3-p4, and the angle
  // between them is the size of the torsion. For u = (1,0,0), v = (0,0,1), w = (0,1,0) they are
  // (0,-1,0) and (-1,0,0); their cross product points against v, so s is -1 and the result +90.
  const FVec<float, 3> w1 = Cross_Product_Real(u, v);
  const FVec<float, 3> w2 = Cross_Product_Real(v, w);
  const float l1 = norm(w1), l2 = norm(w2);
  if (l1 < 1.0e-5f || l2 < 1.0e-5f) return 0.0f;
  // An exact zero counts as positive, so a flat trans chain gives -180, not 180.
  const float s = dot(Cross_Product_Real(w1, w2), v) < 0.0f ? -1.0f : 1.0f;
  return -s * Acos_Deg(dot(w1, w2) / (l1 * l2));
}

float Torsion_Angle(const FVec<float, 3>& p1, const FVec<float, 3>& p2, const FVec<float, 3>& p3,
                    const FVec<float, 3>& p4) {
  return Torsion_Angle_Of_Vectors(minus(p2, p1), minus(p3, p2), minus(p4, p3));
}

// The shift by 6 pi keeps the dividend positive for inputs above -6 pi. For x = 4 the remainder is
// 4, above pi, so -2.2832 comes back; for x = -4 it is 2.2832 and stays.
float Wrap_Angle_Radians(float x) {
  constexpr double PI = 3.141592653589793;
  constexpr double TWO_PI = 6.283185307179586;
  constexpr double SIX_PI = 18.84955592153876;
  const double y = std::fmod(static_cast<double>(x) + SIX_PI, TWO_PI);
  return static_cast<float>(y > PI ? y - TWO_PI : y);
}

// The result takes over the index bounds of x, so element i matches element i whatever the lower
// bound.
plat::FArray<float, 1> Wrap_Angle_Radians(const plat::FArray<float, 1>& x) {
  plat::FArray<float, 1> y({plat::Bounds{x.lbound(1), x.ubound(1)}});
  for (long i = x.lbound(1); i <= x.ubound(1); ++i) y(i) = Wrap_Angle_Radians(x(i));
  return y;
}

float Reduce_Fraction(float x) { return quarzel::math::Reduce_To_Cell(x); }

plat::FArray<float, 1> Reduce_Fraction(const plat::FArray<float, 1>& x) {
  return quarzel::math::Reduce_To_Cell(x);
}

float Angle_Between_Vectors(plat::Vector_View<const float> u, plat::Vector_View<const float> v) {
  return vector_angle<float>(u, v, nullptr);
}
float Angle_Between_Vectors(plat::Vector_View<const float> u, plat::Vector_View<const float> v,
                            plat::Matrix_View<const float> g) {
  return vector_angle<float>(u, v, &g);
}
// Components become float before they are multiplied, so large integers cannot overflow int in the
// products.
float Angle_Between_Vectors(plat::Vector_View<const int> u, plat::Vector_View<const int> v) {
  return vector_angle<int>(u, v, nullptr);
}
float Angle_Between_Vectors(plat::Vector_View<const int> u, plat::Vector_View<const int> v,
                            plat::Matrix_View<const float> g) {
  return vector_angle<int>(u, v, &g);
}

// No lattice translation is removed: points at 0.1 and 0.9 along an axis are 0.8 of it apart, not
// 0.2. A caller wanting the nearest image must shift the point first.
float Cell_Distance(const FVec<float, 3>& x1, const FVec<float, 3>& x2,
                    const cell::Cell_Type& cell) {
  return norm(times(cell.Cr_Orth_cel, minus(x2, x1)));
}

// Subtracting in double keeps digits of nearly equal coordinates that the float form would lose.
double Cell_Distance(const FVec<double, 3>& x1, const FVec<double, 3>& x2,
                     const cell::Cell_Type& cell) {
  double s = 0.0;
  for (int i = 1; i <= 3; ++i) {
    double xi = 0.0;
    for (int j = 1; j <= 3; ++j) xi += static_cast<double>(cell.Cr_Orth_cel(i, j)) * (x2(j) - x1(j));
    s += xi * xi;
  }
  return std::sqrt(s);
}

float Distance_Between_Points(const FVec<float, 3>& p1, const FVec<float, 3>& p2,
                              std::optional<std::string_view> code) {
  const char k = code && !code->empty() ? code->front() : 'C';
  if (k == 'C' || k == 'c') return norm(minus(p2, p1));
  if (k == 'S' || k == 's') {
    // Theta is measured from z and phi from x in the xy plane. (1, 90, 0) and (1, 90, 90) become
    // (1,0,0) and (0,1,0), at distance 1.4142.
    auto cartesian = [](const FVec<float, 3>& p) {
      const float st = Sin_Deg(p(2)), ct = Cos_Deg(p(2));
      return FVec<float, 3>{{p(1) * st * Cos_Deg(p(3)), p(1) * st * Sin_Deg(p(3)), p(1) * ct}};
    };
    return norm(minus(cartesian(p2), cartesian(p1)));
  }
  return 0.0f;
}

// ---------------------------------------------------------------------------
// Rotation matrices

FMat<float, 3> Euler_Angles_To_Matrix(float phi, float theta, float chi,
                                      std::optional<std::string_view> code) {
  const bool deg = in_degrees(code);
  float c1, s1, c2, s2, c3, s3;
  cos_sin(phi, deg, c1, s1);
  cos_sin(theta, deg, c2, s2);
  cos_sin(chi, deg, c3, s3);
  // Get_PhiTheChi reads the last column and last row of this layout, so the two must change
  // together. At theta 0 the product depends on phi + chi alone.
  return FMat<float, 3>::from_rows({{c1 * c2 * c3 - s1 * s3, -c1 * c2 * s3 - s1 * c3, c1 * s2},
                                    {s1 * c2 * c3 + c1 * s3, c1 * c3 - s1 * c2 * s3, s1 * s2},
                                    {-s2 * c3, s2 * s3, c2}});
}

FMat<float, 3> Rotation_Matrix_X(float angle, std::optional<std::string_view> code) {
  float c, s;
  cos_sin(angle, in_degrees(code), c, s);
  return FMat<float, 3>::from_rows({{1.0f, 0.0f, 0.0f}, {0.0f, c, -s}, {0.0f, s, c}});
}

// The minus sign sits below the diagonal, unlike in the x and z matrices: +90 degrees turns z onto
// x, and x onto -z.
FMat<float, 3> Rotation_Matrix_Y(float angle, std::optional<std::string_view> code) {
  float c, s;
  cos_sin(angle, in_degrees(code), c, s);
  return FMat<float, 3>::from_rows({{c, 0.0f, s}, {0.0f, 1.0f, 0.0f}, {-s, 0.0f, c}});
}

FMat<float, 3> Rotation_Matrix_Z(float angle, std::optional<std::string_view> code) {
  float c, s;
  cos_sin(angle, in_degrees(code), c, s);
  return FMat<float, 3>::from_rows({{c, -s, 0.0f}, {s, c, 0.0f}, {0.0f, 0.0f, 1.0f}});
}

// On a column vector the z rotation acts first and the x rotation last; swapping angles gives
// another matrix.
void Rotation_From_Axis_Angles(const FVec<float, 3>& angles, FMat<float, 3>& m) {
  float c1, s1, c2, s2, c3, s3;
  cos_sin(angles(1), true, c1, s1);
  cos_sin(angles(2), true, c2, s2);
  cos_sin(angles(3), true, c3, s3);
  m = FMat<float, 3>::from_rows({{c2 * c3, -c2 * s3, s2},
                                 {c1 * s3 + s1 * s2 * c3, c1 * c3 - s1 * s2 * s3, -s1 * c2},
                                 {s1 * s3 - c1 * s2 * c3, s1 * c3 + c1 * s2 * s3, c1 * c2}});
}

void Rotation_Axis_And_Angle(const FMat<float, 3>& m, FVec<float, 3>& axis, float& angle) {
  // The trace of a rotation is 1 + 2 cos(angle); clamping absorbs rounding. A quarter turn about z
  // has trace 1, hence 90 degrees, and the differences below give the axis (0,0,2).
  const float t = std::clamp((m(1, 1) + m(2, 2) + m(3, 3) - 1.0f) / 2.0f, -1.0f, 1.0f);
  angle = Acos_Deg(t);
  // The difference formula yields an axis of length 2 sin(angle), which vanishes at 180 degrees,
  // so the axis must come from the diagonal there.
  if (std::abs(std::abs(angle) - 180.0f) < 0.001f) {
    // m = 2 n n' - I: the diagonal gives the magnitudes, the row of the
    // largest component the signs of the others relative to it.
    FVec<float, 3> mag;
    int k = 1;
    for (int i = 1; i <= 3; ++i) {
      // Rounding can put the diagonal slightly below -1, hence the floor at 0. For a half turn
      // about the xy diagonal, m(1,1) = m(2,2) = 0 and m(3,3) = -1 give magnitudes 1, 1 and 0.
      mag(i) = std::sqrt(std::max(m(i, i) + 1.0f, 0.0f));
      if (mag(i) > mag(k)) k = i;
    }
    for (int i = 1; i <= 3; ++i) axis(i) = i == k || m(k, i) >= 0.0f ? mag(i) : -mag(i);
  } else {
    axis = {{m(3, 2) - m(2, 3), m(1, 3) - m(3, 1), m(2, 1) - m(1, 2)}};
  }
}

// ---------------------------------------------------------------------------
// Euler angles of a matrix

void Get_PhiTheChi(const FMat<float, 3>& m, float& phi, float& theta, float& chi,
                   std::optional<std::string_view> code) {
  if (!orthonormal(m)) {
    Set_Geom_Error(" Error in Get_PhiTheChi ... the input matrix is not orthogonal! ");
    return;
  }
  float p, t, c;
  if (std::abs(m(3, 3) - 1.0f) < 1.0e-5f) {
    p = 0.0f;
    t = 0.0f;
    c = acos_clamped(m(1, 1));
  } else if (std::abs(m(3, 3) + 1.0f) < 1.0e-5f) {
    p = 0.0f;
    t = 3.1415927f;
    c = acos_clamped(-m(1, 1));
  } else {
    // The arc cosine puts theta in [0, pi], so sin(theta) is positive here and cancels in both
    // atan2 calls without changing the quadrant. For phi 30 and theta 60 degrees, m(1,3) = 0.75
    // and m(2,3) = 0.433 give back 30.
    t = acos_clamped(m(3, 3));
    p = std::atan2(m(2, 3), m(1, 3));
    c = std::atan2(m(3, 2), -m(3, 1));
  }
  store_angles(in_degrees(code), p, t, c, phi, theta, chi);
}

void Get_OmegaChiPhi(const FMat<float, 3>& m, float& omega, float& chi, float& phi,
                     std::optional<std::string_view> code) {
  if (!orthonormal(m)) {
    Set_Geom_Error(" Error in Get_OmegaChiPhi ... the input matrix is not orthogonal! ");
    return;
  }
  float o, c, p;
  if (std::abs(m(3, 3) - 1.0f) < 1.0e-5f) {
    // With chi 0 the matrix fixes just the sum of omega and phi; omega is set to 0 and phi carries
    // the whole turn.
    o = 0.0f;
    c = 0.0f;
    p = std::atan2(m(1, 2), m(1, 1));
  } else if (std::abs(m(3, 3) + 1.0f) < 1.0e-5f) {
    o = 0.0f;
    c = 3.1415927f;
    p = std::atan2(-m(1, 2), m(1, 1));
  } else {
    o = std::atan2(-m(2, 3), m(1, 3));
    // The root is not negative, so chi lies in [0, pi]; atan2 also keeps precision near both ends,
    // where an arc cosine loses it.
    c = std::atan2(std::sqrt(m(3, 1) * m(3, 1) + m(3, 2) * m(3, 2)), m(3, 3));
    p = std::atan2(-m(3, 2), -m(3, 1));
  }
  store_angles(in_degrees(code), o, c, p, omega, chi, phi);
}

void Euler_Angles_Of_Frame(const FVec<float, 3>& x1, const FVec<float, 3>& x2,
                           const FVec<float, 3>& x3, const FMat<float, 3>& m, float& phi,
                           float& theta, float& chi, FMat<float, 3>* frame,
                           std::optional<std::string_view> code) {
  FVec<float, 3> e1 = times(m, minus(x1, x3));
  FVec<float, 3> u = times(m, minus(x2, x3));
  const float l1 = norm(e1), lu = norm(u);
  // Written as negated comparisons so that NaN lengths are refused too. This has to precede the
  // divisions by l1 and lu.
  if (!(l1 > 1.0e-4f) || !(lu > 1.0e-4f) || !(norm(minus(e1, u)) > 1.0e-4f)) {
    Set_Geom_Error("Some of the distances between atoms are zero! ");
    return;
  }
  for (int i = 1; i <= 3; ++i) {
    e1(i) /= l1;
    u(i) /= lu;
  }
  FVec<float, 3> e3 = Cross_Product_Real(e1, u);
  // Both vectors have unit length by now, so l3 is the sine of the angle between them and the
  // limit does not depend on the distances.
  const float l3 = norm(e3);
  if (!(l3 > 1.0e-5f)) {
    Set_Geom_Error("The three points are aligned: no frame can be built! ");
    return;
  }
  for (int i = 1; i <= 3; ++i) e3(i) /= l3;
  // Already of unit length, being the product of two perpendicular unit vectors. With m the
  // identity, x3 at the origin, x1 = (0,0,1) and x2 = (1,0,0), e3 is (0,1,0), e2 is (1,0,0) and
  // the frame is the identity.
  const FVec<float, 3> e2 = Cross_Product_Real(e3, e1);
  FMat<float, 3> f;
  for (int i = 1; i <= 3; ++i) {
    f(i, 1) = e2(i);
    f(i, 2) = e3(i);
    f(i, 3) = e1(i);
  }
  if (frame) *frame = f;
  Get_PhiTheChi(f, phi, theta, chi, in_degrees(code) ? std::optional<std::string_view>("D")
                                                     : std::nullopt);
}

void Rotation_Between_Vectors(const FVec<float, 3>& u, const FVec<float, 3>& v,
                              FMat<float, 3>& r, FVec<float, 3>* axis, float* angle) {
  // Set first because the early returns below leave them as they are.
  if (angle) *angle = 0.0f;
  if (axis) *axis = FVec<float, 3>{};
  auto identity = [](float d) {
    return FMat<float, 3>::from_rows({{d, 0.0f, 0.0f}, {0.0f, d, 0.0f}, {0.0f, 0.0f, d}});
  };
  if (!(norm(u) > 1.0e-5f) || !(norm(v) > 1.0e-5f)) {
    r = identity(1.0f);
    return;
  }
  int m = 1, n = 1;
  for (int i = 2; i <= 3; ++i) {
    if (std::abs(u(i)) > std::abs(u(m))) m = i;
    if (std::abs(v(i)) > std::abs(v(n))) n = i;
  }
  bool parallel = false;
  if (m == n) {
    parallel = std::abs(v(n)) <= 1.0e-5f;
    if (!parallel) {
      // q is the factor that would carry v onto u; every component must agree within 1.0E-5. For u
      // = (2,0,0) and v = (-1,0,0) q is -2, the vectors pass as parallel, and the negative product
      // below selects minus the identity.
      const float q = u(m) / v(n);
      parallel = true;
      for (int i = 1; i <= 3; ++i)
        if (std::abs(u(i) - q * v(i)) > 1.0e-5f) parallel = false;
    }
  }
  if (parallel) {
    r = identity(u(m) * v(n) < 0.0f ? -1.0f : 1.0f);
    return;
  }
  // The axis is not normalised: u = (2,0,0) and v = (0,3,0) give w = (0,0,6) and 90 degrees.
  // Parallel vectors had to leave earlier, since their w would be zero.
  const FVec<float, 3> w = Cross_Product_Real(u, v);
  const float a = Acos_Deg(dot(u, v) / (norm(u) * norm(v)));
  r = cell::Rotation_About_Axis(w, a);
  if (axis) *axis = w;
  if (angle) *angle = a;
}

}  // namespace quarzel::geometry
