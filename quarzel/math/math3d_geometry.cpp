/*
 * Geometry on points in space: changes of coordinate system, rotations about the axes, mean and
 * circumscribed centres, the volume of a polyhedron and planes through points. The routines on
 * point sets clear the shared error state on entry, check their counts and array sizes, and report
 * failure through that state with zeroed results. The plane fit is the longest path: it converts
 * the input, fits once, then fits many perturbed copies to estimate standard deviations. Those
 * copies draw their signs from a generator whose state lasts between calls.
 */
#include "quarzel/math/math3d_geometry.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_trig.h"

namespace quarzel::math3d {

// Advanced by next_signs for each perturbed point and not reset here. Repeated plane fits on the
// same input therefore draw other signs and may return slightly different standard deviations,
// unless the caller restores the state first.
FVec<float, 3> Plane_Random_State{{32007780.0f, 23717810.0f, 52636368.0f}};

namespace {

constexpr double TO_RAD = 0.017453292519943295;
constexpr double TO_DEG = 57.29577951308232;
constexpr double PI_DP = 3.141592653589793;

// Only the first character counts. An empty mode or a leading blank means radians.
bool in_degrees(std::string_view mode) {
  return !mode.empty() && (mode[0] == 'D' || mode[0] == 'd');
}
// The product is formed in double and rounded once, which keeps the conversion as close as single
// precision allows.
inline float rad_sp(float deg) { return static_cast<float>(static_cast<double>(deg) * TO_RAD); }
inline float deg_sp(float rad) { return static_cast<float>(static_cast<double>(rad) * TO_DEG); }

inline float dot(const FVec<float, 3>& u, const FVec<float, 3>& v) {
  return u(1) * v(1) + u(2) * v(2) + u(3) * v(3);
}
inline float length(const FVec<float, 3>& u) { return std::sqrt(dot(u, u)); }
inline FVec<float, 3> minus(const FVec<float, 3>& u, const FVec<float, 3>& v) {
  FVec<float, 3> w;
  for (int k = 1; k <= 3; ++k) w(k) = u(k) - v(k);
  return w;
}
inline float euclid(const FVec<float, 3>& u) { return quarzel::math::Scaled_Euclidean_Norm(3, u); }

// True when the array a has at least rows x cols elements; otherwise the
// error is reported, as an array smaller than its count is never indexed
// past.
bool holds(Matrix_View<const float> a, int rows, int cols, const char* routine) {
  // The layout differs between callers: barycentre and plane routines hold one point per row (n x
  // 3), the centroid and polyhedron routines one per column (3 x n).
  if (a.rows() >= rows && a.cols() >= cols) return true;
  Set_Math3D_Error(std::string(routine) + ": the arrays hold fewer points than given");
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversions

void Point_Cylindrical_To_Cartesian(float r, float phi, float z, FVec<float, 3>& p,
                                    std::string_view mode) {
  const float f = in_degrees(mode) ? rad_sp(phi) : phi;
  p(1) = r * std::cos(f);
  p(2) = r * std::sin(f);
  p(3) = z;
}

void Point_Cylindrical_To_Cartesian_Double(double r, double phi, double z, FVec<double, 3>& p,
                                           std::string_view mode) {
  const double f = in_degrees(mode) ? phi * TO_RAD : phi;
  p(1) = r * std::cos(f);
  p(2) = r * std::sin(f);
  p(3) = z;
}

void Point_Cartesian_To_Cylindrical(const FVec<float, 3>& p, float& r, float& phi, float& z,
                                    std::string_view mode) {
  const float tol = Math3D_Tolerance;
  z = p(3);
  r = std::sqrt(p(1) * p(1) + p(2) * p(2));
  // On the z axis the angle is undefined and is set to 0. Both x and y must lie within the
  // tolerance for this, so a point with x = 0 and a clear y still gets its angle of 90 degrees.
  phi = (std::fabs(p(2)) > tol || std::fabs(p(1)) > tol) ? std::atan2(p(2), p(1)) : 0.0f;
  if (in_degrees(mode)) phi = deg_sp(phi);
}

void Point_Cartesian_To_Cylindrical_Double(const FVec<double, 3>& p, double& r, double& phi,
                                           double& z, std::string_view mode) {
  const double tol = static_cast<double>(Math3D_Tolerance);
  z = p(3);
  r = std::sqrt(p(1) * p(1) + p(2) * p(2));
  phi = (std::fabs(p(2)) > tol || std::fabs(p(1)) > tol) ? std::atan2(p(2), p(1)) : 0.0;
  if (in_degrees(mode)) phi *= TO_DEG;
}

void Point_Spherical_To_Cartesian(float r, float theta, float phi, FVec<float, 3>& p,
                                  std::string_view mode) {
  // theta is measured from the z axis and phi from x towards y, so theta = 0 gives (0, 0, r)
  // whatever phi is.
  float t = theta;
  float f = phi;
  if (in_degrees(mode)) {
    t = rad_sp(theta);
    f = rad_sp(phi);
  }
  p(1) = r * std::sin(t) * std::cos(f);
  p(2) = r * std::sin(t) * std::sin(f);
  p(3) = r * std::cos(t);
}

void Point_Spherical_To_Cartesian_Double(double r, double theta, double phi, FVec<double, 3>& p,
                                         std::string_view mode) {
  double t = theta;
  double f = phi;
  if (in_degrees(mode)) {
    t = theta * TO_RAD;
    f = phi * TO_RAD;
  }
  p(1) = r * std::sin(t) * std::cos(f);
  p(2) = r * std::sin(t) * std::sin(f);
  p(3) = r * std::cos(t);
}

void Point_Cartesian_To_Spherical(const FVec<float, 3>& p, float& r, float& theta, float& phi,
                                  std::string_view mode) {
  const float tol = Math3D_Tolerance;
  r = std::sqrt(p(1) * p(1) + p(2) * p(2) + p(3) * p(3));
  // The negated test also sends a NaN radius here, before it can be used as a divisor.
  if (!(r > 0.0f)) {
    theta = 0.0f;
    phi = 0.0f;
  } else {
    float c = p(3) / r;
    // Rounding can push z/r just past 1 for a point on the axis, and acos would then return NaN.
    if (c > 1.0f) c = 1.0f;
    if (c < -1.0f) c = -1.0f;
    theta = std::acos(c);
    // Close to either pole phi has no meaning and would only reflect rounding in x and y. The test
    // is on theta, so it does not depend on the distance from the origin.
    const bool on_axis = std::fabs(theta) < tol ||
                         std::fabs(static_cast<double>(theta) - PI_DP) < static_cast<double>(tol);
    phi = on_axis ? 0.0f : std::atan2(p(2), p(1));
  }
  if (in_degrees(mode)) {
    theta = deg_sp(theta);
    phi = deg_sp(phi);
  }
}

void Point_Cartesian_To_Spherical_Double(const FVec<double, 3>& p, double& r, double& theta,
                                         double& phi, std::string_view mode) {
  const double tol = static_cast<double>(Math3D_Tolerance);
  r = std::sqrt(p(1) * p(1) + p(2) * p(2) + p(3) * p(3));
  if (!(r > 0.0)) {
    theta = 0.0;
    phi = 0.0;
  } else {
    double c = p(3) / r;
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    theta = std::acos(c);
    // Uses the same tolerance as the single-precision version, so both treat the same directions
    // as lying on the axis.
    const bool on_axis = std::fabs(theta) < tol || std::fabs(theta - PI_DP) < tol;
    phi = on_axis ? 0.0 : std::atan2(p(2), p(1));
  }
  if (in_degrees(mode)) {
    theta *= TO_DEG;
    phi *= TO_DEG;
  }
}

// ---------------------------------------------------------------------------
// Rotations

FVec<float, 3> Rotate_About_X(const FVec<float, 3>& v, float angle) {
  const float c = quarzel::math::Cos_Deg(angle);
  const float s = quarzel::math::Sin_Deg(angle);
  FVec<float, 3> w;
  w(1) = v(1);
  w(2) = c * v(2) - s * v(3);
  w(3) = s * v(2) + c * v(3);
  return w;
}

// The signs of the sine terms are swapped compared with the other two axes because the cycle runs
// from z to x: 90 takes (0, 0, 1) to (1, 0, 0).
FVec<float, 3> Rotate_About_Y(const FVec<float, 3>& v, float angle) {
  const float c = quarzel::math::Cos_Deg(angle);
  const float s = quarzel::math::Sin_Deg(angle);
  FVec<float, 3> w;
  w(1) = c * v(1) + s * v(3);
  w(2) = v(2);
  w(3) = -s * v(1) + c * v(3);
  return w;
}

// A turn of 90 takes (1, 0, 0) to (0, 1, 0).
FVec<float, 3> Rotate_About_Z(const FVec<float, 3>& v, float angle) {
  const float c = quarzel::math::Cos_Deg(angle);
  const float s = quarzel::math::Sin_Deg(angle);
  FVec<float, 3> w;
  w(1) = c * v(1) - s * v(2);
  w(2) = s * v(1) + c * v(2);
  w(3) = v(3);
  return w;
}

// ---------------------------------------------------------------------------
// Barycentre and centroid

namespace {

// Clears the error state and zeroes bary before the checks, so a failed call cannot leave an older
// mean behind. The result tells the overload with spreads whether to go on.
bool barycenter(int n, Matrix_View<const float> points, FVec<float, 3>& bary) {
  Clear_Math3D_Error();
  bary = FVec<float, 3>{};
  if (n <= 0) {
    Set_Math3D_Error("Number of Points for Baricenter calculations was zero or negative!");
    return false;
  }
  if (!holds(points, n, 3, "Get_Barycenter")) return false;
  for (int k = 1; k <= 3; ++k) {
    float s = 0.0f;
    for (int i = 1; i <= n; ++i) s += points(i, k);
    bary(k) = s / static_cast<float>(n);
  }
  return true;
}

}  // namespace

void Get_Barycenter(int n, Matrix_View<const float> points, FVec<float, 3>& bary) {
  barycenter(n, points, bary);
}

// Averages the magnitudes of the spreads, so entries of opposite sign do not cancel. If the spread
// array is too small, the barycentre already found is zeroed again, and the caller sees either
// both results or neither.
void Get_Barycenter(int n, Matrix_View<const float> points, FVec<float, 3>& bary,
                    Matrix_View<const float> spread, FVec<float, 3>& mean_spread) {
  mean_spread = FVec<float, 3>{};
  if (!barycenter(n, points, bary)) return;
  if (!holds(spread, n, 3, "Get_Barycenter")) {
    bary = FVec<float, 3>{};
    return;
  }
  for (int k = 1; k <= 3; ++k) {
    float s = 0.0f;
    for (int i = 1; i <= n; ++i) s += std::fabs(spread(i, k));
    mean_spread(k) = s / static_cast<float>(n);
  }
}

namespace {

// Solution of m x = t by Cramer's rule.
FVec<float, 3> cramer(const FMat<float, 3>& m, const FVec<float, 3>& t, float det) {
  // det must be the determinant of m and not near zero; both callers reject values up to 1.0E-4
  // first. Each unknown is found by putting t in place of the matching column.
  FVec<float, 3> x;
  for (int j = 1; j <= 3; ++j) {
    FMat<float, 3> mj = m;
    for (int i = 1; i <= 3; ++i) mj(i, j) = t(i);
    x(j) = Determinant_Real3(mj) / det;
  }
  return x;
}

}  // namespace

// Finds the centre equidistant from the vertices, exactly for three and by least squares for more,
// and the plain mean beside it. Both results stay zero if a check fails.
void Get_Centroid(int n, Matrix_View<const float> vertices, FVec<float, 3>& centroid,
                  FVec<float, 3>& bary) {
  Clear_Math3D_Error();
  centroid = FVec<float, 3>{};
  bary = FVec<float, 3>{};
  if (n < 3) {
    Set_Math3D_Error("Centroid calculation needs 3 vertives as minimum");
    return;
  }
  if (!holds(vertices, 3, n, "Get_Centroid")) return;
  if (n == 3) {
    // The circle through the three points: the intersection of their plane
    // with the two perpendicular bisector planes of P1P2 and P1P3.
    FVec<float, 3> p1, p2, p3;
    for (int k = 1; k <= 3; ++k) {
      p1(k) = vertices(k, 1);
      p2(k) = vertices(k, 2);
      p3(k) = vertices(k, 3);
    }
    const FVec<float, 3> u = minus(p2, p1);
    const FVec<float, 3> w = minus(p3, p1);
    const FVec<float, 3> nn = Cross_Product_Real(u, w);
    const float nlen = euclid(nn);
    // The length of the cross product is twice the area of the triangle, so this rejects collinear
    // and coinciding points.
    if (nlen <= 1.0E-4f) {
      Set_Math3D_Error("Imposible to define a Plane with the three given points ");
      return;
    }
    FVec<float, 3> normal;
    for (int k = 1; k <= 3; ++k) normal(k) = nn(k) / nlen;
    const float d = -dot(normal, p2);
    const float ulen = euclid(u);
    if (ulen <= 1.0E-4f) {
      Set_Math3D_Error("Check your points! Seems that two of them are equal");
      return;
    }
    const float wlen = euclid(w);
    if (wlen <= 1.0E-4f) {
      Set_Math3D_Error("Check your points! Seems that two of them are equal");
      return;
    }
    // Row 1 keeps the solution in the plane of the points, and rows 2 and 3 put it on the
    // perpendicular bisectors. For (0,0,0), (2,0,0) and (0,2,0) the right-hand side is (0, 1, 1)
    // and the centre is (1, 1, 0), while the barycentre is (2/3, 2/3, 0).
    FMat<float, 3> m;
    FVec<float, 3> t;
    FVec<float, 3> um, wm;  // midpoints of P1P2 and P1P3
    for (int k = 1; k <= 3; ++k) {
      m(1, k) = normal(k);
      m(2, k) = u(k) / ulen;
      m(3, k) = w(k) / wlen;
      um(k) = p1(k) + u(k) / 2.0f;
      wm(k) = p1(k) + w(k) / 2.0f;
    }
    FVec<float, 3> ru, rw;
    for (int k = 1; k <= 3; ++k) {
      ru(k) = m(2, k);
      rw(k) = m(3, k);
    }
    t(1) = -d;
    t(2) = dot(ru, um);
    t(3) = dot(rw, wm);
    const float det = Determinant_Real3(m);
    // With unit rows this determinant is the sine of the angle at P1, so a very narrow triangle is
    // refused however large it is.
    if (std::fabs(det) <= 1.0E-4f) {
      Set_Math3D_Error("Determinant is singular to calculate Centroid point");
      return;
    }
    centroid = cramer(m, t, det);
    for (int k = 1; k <= 3; ++k) bary(k) = (p1(k) + p2(k) + p3(k)) / 3.0f;
    return;
  }

  // More vertices: the centre c of the sphere that fits |p|^2 = 2 c.p + k
  // best, from S c = t with S the moment matrix of the vertices.
  const float fn = static_cast<float>(n);
  FVec<float, 3> sx, sxq;
  FMat<float, 3> sxx;
  float sq = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const float q = vertices(1, i) * vertices(1, i) + vertices(2, i) * vertices(2, i) +
                    vertices(3, i) * vertices(3, i);
    sq += q;
    for (int j = 1; j <= 3; ++j) {
      sx(j) += vertices(j, i);
      sxq(j) += vertices(j, i) * q;
      for (int k = 1; k <= 3; ++k) sxx(j, k) += vertices(j, i) * vertices(k, i);
    }
  }
  FMat<float, 3> s;
  FVec<float, 3> t;
  // Subtracting the products of the sums removes the constant k from the equations. Six vertices
  // at distance 1 along the axes from (1, 0, 0) give s(1,1) = 8 - 36/6 = 2 and t(1) = 0.5 (16 - 6
  // x 12/6) = 2, hence x = 1.
  for (int j = 1; j <= 3; ++j) {
    for (int k = 1; k <= 3; ++k) s(j, k) = sxx(j, k) - sx(j) * sx(k) / fn;
    t(j) = 0.5f * (sxq(j) - sx(j) * sq / fn);
  }
  const float det = Determinant_Real3(s);
  // Vertices that all lie in one plane make the matrix singular, as the height of the sphere's
  // centre above that plane is then undetermined.
  if (std::fabs(det) <= 1.0E-4f) {
    Set_Math3D_Error("Determinant is singular to calculate Centroid point");
    return;
  }
  centroid = cramer(s, t, det);
  for (int k = 1; k <= 3; ++k) bary(k) = sx(k) / fn;
}

// ---------------------------------------------------------------------------
// Polyhedron volume

float Polyhedron_Volume(int n, Matrix_View<const float> vertices, const FVec<float, 3>& centre) {
  // Tries every triple of vertices as a face of the convex body and adds the pyramid from centre
  // to each one that qualifies. centre has to lie inside the body, since a face is recognised by
  // the other vertices being on its side.
  Clear_Math3D_Error();
  if (n < 4) {
    Set_Math3D_Error("The number of vertices for polyhedron volume is less than 4");
    return 0.0f;
  }
  if (!holds(vertices, 3, n, "Polyhedron_Volume")) return 0.0f;
  std::vector<FVec<float, 3>> v(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= 3; ++k) v[static_cast<std::size_t>(i - 1)](k) = vertices(k, i) - centre(k);
  auto at = [&v](int i) -> const FVec<float, 3>& { return v[static_cast<std::size_t>(i - 1)]; };

  float volume = 0.0f;
  for (int i = 1; i <= n - 2; ++i) {
    for (int j = i + 1; j <= n - 1; ++j) {
      for (int k = j + 1; k <= n; ++k) {
        const FVec<float, 3> nn = Cross_Product_Real(minus(at(j), at(i)), minus(at(k), at(i)));
        const float nlen = length(nn);
        // A triangle of three collinear (or equal) vertices has no plane and
        // no area.
        if (!(nlen > 0.0f)) continue;
        const float area = nlen / 2.0f;
        // Signed distance of the triangle's plane from centre, which is the origin after the shift
        // above.
        const float h = dot(at(i), nn) / nlen;
        // A plane through centre adds no volume, and with h near zero the side test below could
        // not tell the two sides apart.
        if (std::fabs(h) < 1.0E-5f) continue;
        float g = 3.0f;
        bool face = true;
        for (int m = 1; m <= n; ++m) {
          if (m == i || m == j || m == k) continue;
          // The product with h is positive when vertex m lies on the same side of the plane as
          // centre, whichever way the normal points. A clearly negative value means the triangle
          // cuts through the body.
          const float hm = (dot(minus(at(i), at(m)), nn) / nlen) * h;
          if (hm < -0.001f) {
            face = false;
            break;
          }
          // Another vertex in the plane means a face with more than three corners. A square is met
          // as four triangles that cover it twice, so each counts half. For a cube of edge 2 a
          // side gives 4 x 2 x 1/6 = 4/3, and the six sides give 8.
          if (std::fabs(hm) < 0.001f) g = 6.0f;
        }
        if (face) volume += area * std::fabs(h) / g;
      }
    }
  }
  return volume;
}

// ---------------------------------------------------------------------------
// Planes

void Get_Plane_From_3_Points(const FVec<float, 3>& p1, const FVec<float, 3>& p2,
                             const FVec<float, 3>& p3, float& a, float& b, float& c, float& d) {
  // The coefficients satisfy a x + b y + c z + d = 0 with a unit normal. Its direction follows the
  // order of the points, so exchanging two of them reverses all four signs. Collinear points give
  // four zeros and do not touch the error state.
  const FVec<float, 3> nn = Cross_Product_Real(minus(p2, p1), minus(p3, p1));
  const float nlen = length(nn);
  if (!(nlen > 0.0f)) {
    // Collinear points define no plane.
    a = b = c = d = 0.0f;
    return;
  }
  a = nn(1) / nlen;
  b = nn(2) / nlen;
  c = nn(3) / nlen;
  d = -(a * p2(1) + b * p2(2) + c * p2(3));
}

namespace {

// Tied to the factor 70.71068 in Get_Plane_From_Points, which is 1000 divided by the square root
// of 200; the two must change together.
constexpr int PLANE_TRIALS = 200;
constexpr int PLANE_WEIGHTED_STEPS = 200;
constexpr int PLANE_NEWTON_STEPS = 100;
constexpr float PLANE_NEWTON_SETTLED_ULPS = 4.0f;
// A cross product of rows 2 and 1 shorter than this fraction of another
// pair's is taken for a (nearly) null row.
constexpr float PLANE_ROW_PAIR_RATIO = 1.0e-3f;
constexpr float SMALLEST_NORMAL = 1.1754944E-38f;

// One fit of the n points held in pts (n x 3) with standard deviations sig.
// Returns false, with the error state set, when the points give no plane.
bool fit_plane(int n, const plat::FArray<float, 2>& pts, const plat::FArray<float, 2>& sig,
               FVec<float, 4>& plane) {
  const float tol = Math3D_Tolerance;
  auto point = [&pts](int i) {
    FVec<float, 3> p;
    for (int k = 1; k <= 3; ++k) p(k) = pts(i, k);
    return p;
  };

  // Three points fix the plane exactly, so their standard deviations play no part.
  if (n == 3) {
    const FVec<float, 3> p1 = point(1), p2 = point(2), p3 = point(3);
    const FVec<float, 3> nn = Cross_Product_Real(minus(p2, p1), minus(p3, p1));
    const float nlen = length(nn);
    if (!(nlen > 0.0f)) {
      Set_Math3D_Error("The points are collinear: no plane in Get_Plane_From_Points");
      return false;
    }
    FMat<float, 3> m;
    for (int k = 1; k <= 3; ++k) {
      m(1, k) = p1(k);
      m(2, k) = p2(k);
      m(3, k) = p3(k);
    }
    for (int k = 1; k <= 3; ++k) plane(k) = nn(k) / nlen;
    // The determinant of the three points equals the product of the unnormalised normal with p1,
    // so this is the constant that puts p1 on the plane.
    plane(4) = -Determinant_Real3(m) / nlen;
    return true;
  }

  // Unweighted fit: the normal is the eigenvector of the moment matrix for
  // its smallest eigenvalue.
  const float fn = static_cast<float>(n);
  FVec<float, 3> centroid;
  for (int k = 1; k <= 3; ++k) {
    float s = 0.0f;
    for (int i = 1; i <= n; ++i) s += pts(i, k);
    centroid(k) = s / fn;
  }
  FMat<float, 3> sm;
  for (int i = 1; i <= n; ++i) {
    const FVec<float, 3> q = minus(point(i), centroid);
    for (int k = 1; k <= 3; ++k)
      for (int j = 1; j <= 3; ++j) sm(j, k) += q(j) * q(k);
  }
  auto row_is_null = [&sm](int r) {
    return std::fabs(sm(r, 1)) <= SMALLEST_NORMAL && std::fabs(sm(r, 2)) <= SMALLEST_NORMAL &&
           std::fabs(sm(r, 3)) <= SMALLEST_NORMAL;
  };
  FVec<float, 3> normal;
  // A null row means the points share one coordinate, so the normal is that axis. The general path
  // below would have only one usable pair of rows.
  if (row_is_null(1)) {
    normal(1) = 1.0f;
  } else if (row_is_null(2)) {
    normal(2) = 1.0f;
  } else if (row_is_null(3)) {
    normal(3) = 1.0f;
  } else {
    // Root nearest zero of -L^3 + T L^2 - M L + D.
    const float tt = sm(1, 1) + sm(2, 2) + sm(3, 3);
    const float mm = sm(1, 1) * sm(2, 2) + sm(1, 1) * sm(3, 3) + sm(2, 2) * sm(3, 3) -
                     sm(1, 2) * sm(1, 2) - sm(1, 3) * sm(1, 3) - sm(2, 3) * sm(2, 3);
    const float dd = Determinant_Real3(sm);
    float el = 0.0f;
    // A determinant near zero means the points are already coplanar; the smallest eigenvalue is
    // then taken as 0 and the root search is skipped.
    if (!(std::fabs(dd) < tol)) {
      // The start value comes from the polynomial without its cubic term. Eigenvalues 0.1, 10 and
      // 10 give T = 20.1, M = 102, D = 10 and a start of about 0.1. Points spread almost evenly in
      // all directions can leave no real start: 1, 2 and 3 give 121 - 144, which ends in the
      // error.
      const float disc = mm * mm - 4.0f * tt * dd;
      if (disc < 0.0f) {
        Set_Math3D_Error("Error in Get_Plane_From_Points Procedure!");
        return false;
      }
      el = (mm - std::sqrt(disc)) / (2.0f * tt);
      if (std::fabs(el) >= tol) {
        // Newton steps until the polynomial is within the tolerance of 0.
        // With large moments its single-precision value may never get
        // there: a step that no longer moves L by more than a few units in
        // its last place has found the root as closely as single precision
        // can.  The number of steps is bounded.
        bool converged = false;
        for (int step = 0; step < PLANE_NEWTON_STEPS; ++step) {
          const float f = ((-el + tt) * el - mm) * el + dd;
          if (std::fabs(f) <= tol) {
            converged = true;
            break;
          }
          const float fp = (-3.0f * el + 2.0f * tt) * el - mm;
          const float next = el - f / fp;
          // A vanishing slope gives an infinite or undefined step; leaving the loop here ends in
          // the convergence error.
          if (!std::isfinite(next)) break;
          const float spacing = std::nextafter(std::fabs(el), INFINITY) - std::fabs(el);
          const bool settled = std::fabs(next - el) <= PLANE_NEWTON_SETTLED_ULPS * spacing;
          el = next;
          if (settled) {
            converged = true;
            break;
          }
        }
        if (!converged) {
          Set_Math3D_Error(
              "No convergence of the smallest eigenvalue in Get_Plane_From_Points Procedure!");
          return false;
        }
      }
    }
    FVec<float, 3> r1, r2, r3;
    for (int k = 1; k <= 3; ++k) {
      r1(k) = sm(1, k);
      r2(k) = sm(2, k);
      r3(k) = sm(3, k);
    }
    r1(1) -= el;
    r2(2) -= el;
    r3(3) -= el;
    // The normal is orthogonal to every row of S - L I.  Rows 2 and 1 give
    // it unless one of them is (nearly) null, as for points in a plane
    // x = const or y = const whose centroid carries rounding: then the
    // longest cross product of another pair does.
    FVec<float, 3> nn = Cross_Product_Real(r2, r1);
    float nlen = length(nn);
    for (const FVec<float, 3>& other : {Cross_Product_Real(r3, r1), Cross_Product_Real(r3, r2)}) {
      const float olen = length(other);
      if (nlen < PLANE_ROW_PAIR_RATIO * olen) {
        nn = other;
        nlen = olen;
      }
    }
    if (!(nlen > 0.0f)) {
      Set_Math3D_Error("The points define no plane in Get_Plane_From_Points Procedure!");
      return false;
    }
    for (int k = 1; k <= 3; ++k) normal(k) = nn(k) / nlen;
  }

  // Weighted refinement by inverse iteration on the weighted moment matrix.
  FVec<float, 3> used_centroid = centroid;
  std::vector<float> w(static_cast<std::size_t>(n));
  // The weights depend on the normal and the normal on the weights, so both are repeated until the
  // normal settles. Running out of steps is no error: the last plane is used.
  for (int step = 1; step <= PLANE_WEIGHTED_STEPS; ++step) {
    float wsum = 0.0f;
    bool weights_ok = true;
    for (int i = 1; i <= n; ++i) {
      const float ex = normal(1) * sig(i, 1);
      const float ey = normal(2) * sig(i, 2);
      const float ez = normal(3) * sig(i, 3);
      // Variance of the point across the current plane. With normal (0, 0, 1) and a deviation of
      // 0.1 in z it is 0.01, which gives a weight of 100, and deviations in x and y do not count.
      const float den = ex * ex + ey * ey + ez * ez;
      const float wi = 1.0f / den;
      // A point without spread across the plane would take an infinite
      // weight: the refinement stops with the plane found so far.
      if (!(den > 0.0f) || !std::isfinite(wi)) {
        weights_ok = false;
        break;
      }
      w[static_cast<std::size_t>(i - 1)] = wi;
      wsum += wi;
    }
    // Scaling the weights to a mean of 1 keeps the determinant test below from depending on the
    // overall size of the deviations.
    const float wmean = wsum / fn;
    if (!weights_ok || !std::isfinite(wmean)) break;
    float wtot = 0.0f;
    FVec<float, 3> wc;
    for (int i = 1; i <= n; ++i) {
      float& wi = w[static_cast<std::size_t>(i - 1)];
      wi /= wmean;
      wtot += wi;
      for (int k = 1; k <= 3; ++k) wc(k) += wi * pts(i, k);
    }
    for (int k = 1; k <= 3; ++k) wc(k) /= wtot;
    FMat<float, 3> sw;
    for (int i = 1; i <= n; ++i) {
      const float wi = w[static_cast<std::size_t>(i - 1)];
      const FVec<float, 3> q = minus(point(i), wc);
      for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 3; ++j) sw(j, k) += wi * q(j) * q(k);
    }
    // Points that are almost coplanar leave a matrix that cannot be inverted reliably. The current
    // normal is kept and paired with the unweighted centroid.
    if (std::fabs(Determinant_Real3(sw)) <= 0.1f * tol) {
      used_centroid = centroid;
      break;
    }
    const FMat<float, 3> inv = Inverse_Matrix3_Real(sw);
    FVec<float, 3> nn;
    // Multiplying by the inverse enlarges the part along the eigenvector of the smallest
    // eigenvalue most, so repeated steps turn the normal towards it.
    for (int j = 1; j <= 3; ++j) nn(j) = inv(j, 1) * normal(1) + inv(j, 2) * normal(2) + inv(j, 3) * normal(3);
    const float nlen = length(nn);
    if (!(nlen > 0.0f) || !std::isfinite(nlen)) {
      used_centroid = centroid;
      break;
    }
    for (int k = 1; k <= 3; ++k) nn(k) /= nlen;
    used_centroid = wc;
    bool same = true;
    // Magnitudes are compared so that a mere reversal of the normal does not keep the loop
    // running.
    for (int k = 1; k <= 3; ++k)
      if (!(std::fabs(std::fabs(nn(k)) - std::fabs(normal(k))) < tol)) same = false;
    normal = nn;
    if (same) break;
  }
  for (int k = 1; k <= 3; ++k) plane(k) = normal(k);
  plane(4) = -dot(normal, used_centroid);
  return true;
}

float reduce_state(float v) {
  // A sum of three values below 1.0E8 can approach 3.0E8, so up to two subtractions are needed:
  // 2.5E8 becomes 1.5E8 and then 0.5E8.
  if (v >= 1.0E8f) v -= 1.0E8f;
  if (v >= 1.0E8f) v -= 1.0E8f;
  return v;
}

// Advances Plane_Random_State by one point; the new values decide the signs
// for x, y and z (true: subtract).
void next_signs(bool sub[3]) {
  float& s1 = Plane_Random_State(1);
  float& s2 = Plane_Random_State(2);
  float& s3 = Plane_Random_State(3);
  // The three updates form a chain: the second uses the new s1 and the third both new values.
  // Reordering them would change the sequence of signs.
  float t = s1 + s2 + s3;
  if (s2 < 5.0E7f) t += 1357.0f;
  s1 = reduce_state(t);
  t = s2 + s3 + s1;
  if (s3 < 5.0E7f) t += 1357.0f;
  s2 = reduce_state(t);
  t = s3 + s1 + s2;
  if (s1 < 5.0E7f) t += 1357.0f;
  s3 = reduce_state(t);
  // The sign is taken from the half of the range below 1.0E8 in which each value falls.
  sub[0] = s1 < 5.0E7f;
  sub[1] = s2 < 5.0E7f;
  sub[2] = s3 < 5.0E7f;
}

}  // namespace

// Converts the points if needed, fits the plane, then estimates deviations from the scatter of
// perturbed fits. plane is written only after all trials have succeeded, so a failure at any stage
// leaves both results zero with the error state set.
void Get_Plane_From_Points(int n, Matrix_View<const float> points, Matrix_View<const float> sigmas,
                           FVec<float, 4>& plane, FVec<float, 4>* plane_sigmas,
                           std::string_view kind, const FMat<float, 3>* metric) {
  Clear_Math3D_Error();
  plane = FVec<float, 4>{};
  if (plane_sigmas) *plane_sigmas = FVec<float, 4>{};
  if (n < 3) {
    Set_Math3D_Error("The number of Points is less than 3!");
    return;
  }
  if (!holds(points, n, 3, "Get_Plane_From_Points") ||
      !holds(sigmas, n, 3, "Get_Plane_From_Points"))
    return;
  bool fractional = false;
  // The first character that is not a blank decides; an empty or blank kind takes the coordinates
  // as they are.
  for (char ch : kind) {
    if (ch == ' ') continue;
    fractional = ch == 'F' || ch == 'f';
    break;
  }
  if (fractional && metric == nullptr) {
    Set_Math3D_Error("You need pass the Metric array to convert Fractional to Orthogonal coordinates!");
    return;
  }

  plat::FArray<float, 2> p0(n, 3);
  plat::FArray<float, 2> s0(n, 3);
  for (int i = 1; i <= n; ++i) {
    if (fractional) {
      const FMat<float, 3>& g = *metric;
      for (int j = 1; j <= 3; ++j) {
        float x = 0.0f;
        float s = 0.0f;
        for (int k = 1; k <= 3; ++k) {
          x += g(j, k) * points(i, k);
          // Deviations are added with the magnitudes of the matrix elements, so opposite signs
          // cannot cancel and the result is an upper estimate.
          s += std::fabs(g(j, k)) * sigmas(i, k);
        }
        p0(i, j) = x;
        s0(i, j) = s;
      }
    } else {
      for (int k = 1; k <= 3; ++k) {
        p0(i, k) = points(i, k);
        s0(i, k) = sigmas(i, k);
      }
    }
  }

  FVec<float, 4> result;
  if (!fit_plane(n, p0, s0, result)) return;

  // Standard deviations from fits of point sets perturbed by 0.001 of their
  // standard deviations.
  const float threshold = 0.1f * Math3D_Tolerance;
  FVec<float, 4> sum_sq;
  plat::FArray<float, 2> pt(n, 3);
  for (int trial = 1; trial <= PLANE_TRIALS; ++trial) {
    for (int i = 1; i <= n; ++i) {
      bool sub[3];
      next_signs(sub);
      for (int k = 1; k <= 3; ++k) {
        const float delta = 0.001f * s0(i, k);
        pt(i, k) = sub[k - 1] ? p0(i, k) - delta : p0(i, k) + delta;
      }
    }
    FVec<float, 4> tp;
    // The trials keep the full deviations s0 as weights and move only the points, so they follow
    // the same weighting as the main fit.
    if (!fit_plane(n, pt, s0, tp)) return;
    for (int k = 1; k <= 4; ++k) {
      const float diff = tp(k) - result(k);
      if (std::fabs(diff) > threshold) sum_sq(k) += diff * diff;
    }
  }
  plane = result;
  if (plane_sigmas) {
    // The factor undoes the 0.001 of the perturbation and averages over the 200 trials. If each
    // trial shifts a coefficient by 1.0E-4, above the threshold, the sum is 2.0E-6, its root
    // 0.001414 and the deviation 0.1. Sums up to 1.0E-8 are reported as 0.
    for (int k = 1; k <= 4; ++k)
      (*plane_sigmas)(k) = sum_sq(k) > 1.0E-8f ? 70.71068f * std::sqrt(sum_sq(k)) : 0.0f;
  }
}

}  // namespace quarzel::math3d
