// Coordinate conversions, rotations and the geometry of point sets.
// Expected values are worked by hand or, for the least-squares plane of a
// scattered set, taken from a singular value decomposition in numpy;
// oracle_math3d.py compares larger random sets with numpy and scipy.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "quarzel/math/math3d_geometry.h"
#include "quarzel/math/math3d_state.h"

// The names of this file, apart from those of the tests compiled with it.
namespace math3d_geometry_test {

namespace q3 = quarzel::math3d;
using plat::FArray;
using plat::FMat;
using plat::FVec;

namespace {

FVec<float, 3> vec(float a, float b, float c) { return FVec<float, 3>{{a, b, c}}; }

std::string message() { return std::string(plat::trimmed(q3::Error_Message)); }

// Points as rows (n x 3) or as columns (3 x n).
FArray<float, 2> rows(std::initializer_list<FVec<float, 3>> pts) {
  FArray<float, 2> a(static_cast<int>(pts.size()), 3);
  int i = 1;
  for (const auto& p : pts) {
    for (int k = 1; k <= 3; ++k) a(i, k) = p(k);
    ++i;
  }
  return a;
}
FArray<float, 2> columns(std::initializer_list<FVec<float, 3>> pts) {
  FArray<float, 2> a(3, static_cast<int>(pts.size()));
  int i = 1;
  for (const auto& p : pts) {
    for (int k = 1; k <= 3; ++k) a(k, i) = p(k);
    ++i;
  }
  return a;
}
FArray<float, 2> filled(int n, float value) {
  FArray<float, 2> a(n, 3);
  a.fill(value);
  return a;
}

void expect_vec_near(const FVec<float, 3>& got, const FVec<float, 3>& want, float tol, const char* what) {
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(got(k), want(k), tol) << what << " component " << k;
}

class PointGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    q3::Reset_Math3D_Tolerance();
    q3::Clear_Math3D_Error();
  }
};

TEST_F(PointGeometry, SphericalConversionsOnAndOffTheAxis) {
  float r = -1, theta = -1, phi = -1;
  q3::Point_Cartesian_To_Spherical(vec(0, 0, 0), r, theta, phi, "D");
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(theta, 0.0f);
  EXPECT_EQ(phi, 0.0f);
  q3::Point_Cartesian_To_Spherical(vec(0, 0, -2), r, theta, phi, "D");
  EXPECT_EQ(r, 2.0f);
  EXPECT_FLOAT_EQ(theta, 180.0f);
  EXPECT_EQ(phi, 0.0f);
  q3::Point_Cartesian_To_Spherical(vec(1.0E-6f, 0, 1), r, theta, phi);
  EXPECT_EQ(phi, 0.0f);
  // Off the axis: (1, 1, sqrt(2)) has theta = 45 and phi = 45 degrees.
  q3::Point_Cartesian_To_Spherical(vec(1, 1, std::sqrt(2.0f)), r, theta, phi, "deg");
  EXPECT_FLOAT_EQ(r, 2.0f);
  EXPECT_FLOAT_EQ(theta, 45.0f);
  EXPECT_FLOAT_EQ(phi, 45.0f);
  q3::Point_Cartesian_To_Spherical(vec(0, -1, 0), r, theta, phi, "rad");
  EXPECT_FLOAT_EQ(theta, 1.5707964f);
  EXPECT_FLOAT_EQ(phi, -1.5707964f);

  FVec<float, 3> p;
  q3::Point_Spherical_To_Cartesian(2.0f, 90.0f, 180.0f, p, "d");
  expect_vec_near(p, vec(-2, 0, 0), 1.0E-6f, "spherical, degrees");
  q3::Point_Spherical_To_Cartesian(2.0f, 1.5707964f, 0.0f, p, " D");  // first character decides
  expect_vec_near(p, vec(2, 0, 0), 1.0E-6f, "spherical, radians");

  double rd, td, pd;
  q3::Point_Cartesian_To_Spherical_Double(FVec<double, 3>{{0.0, 0.0, -2.0}}, rd, td, pd, "D");
  EXPECT_EQ(rd, 2.0);
  EXPECT_DOUBLE_EQ(td, 180.0);
  EXPECT_EQ(pd, 0.0);
  FVec<double, 3> pdv;
  q3::Point_Spherical_To_Cartesian_Double(1.0, 60.0, 90.0, pdv, "D");
  EXPECT_NEAR(pdv(2), std::sqrt(3.0) / 2.0, 1.0E-15);
  EXPECT_NEAR(pdv(3), 0.5, 1.0E-15);
}

TEST_F(PointGeometry, CylindricalConversions) {
  float r, phi, z;
  q3::Point_Cartesian_To_Cylindrical(vec(1.0E-6f, -1.0E-6f, 5), r, phi, z, "D");
  EXPECT_EQ(phi, 0.0f);
  EXPECT_FLOAT_EQ(r, 1.4142136E-6f);
  EXPECT_EQ(z, 5.0f);
  q3::Point_Cartesian_To_Cylindrical(vec(-1, 0, 0), r, phi, z, "d");
  EXPECT_FLOAT_EQ(phi, 180.0f);
  q3::Point_Cartesian_To_Cylindrical(vec(0, 3, 1), r, phi, z);
  EXPECT_FLOAT_EQ(phi, 1.5707964f);
  EXPECT_EQ(r, 3.0f);
  // The tolerance of the module decides the dead zone.
  q3::Set_Math3D_Tolerance(0.1f);
  q3::Point_Cartesian_To_Cylindrical(vec(0.05f, 0.05f, 0), r, phi, z, "D");
  EXPECT_EQ(phi, 0.0f);
  q3::Reset_Math3D_Tolerance();
  q3::Point_Cartesian_To_Cylindrical(vec(0.05f, 0.05f, 0), r, phi, z, "D");
  EXPECT_FLOAT_EQ(phi, 45.0f);

  FVec<float, 3> p;
  q3::Point_Cylindrical_To_Cartesian(2.0f, 30.0f, -1.0f, p, "D");
  expect_vec_near(p, vec(std::sqrt(3.0f), 1.0f, -1.0f), 1.0E-6f, "cylindrical");
  FVec<double, 3> pd;
  q3::Point_Cylindrical_To_Cartesian_Double(2.0, 3.141592653589793, 4.0, pd);
  EXPECT_NEAR(pd(1), -2.0, 1.0E-15);
  double rd, phid, zd;
  q3::Point_Cartesian_To_Cylindrical_Double(FVec<double, 3>{{-1.0, -1.0, 2.0}}, rd, phid, zd, "D");
  EXPECT_DOUBLE_EQ(phid, -135.0);
  EXPECT_DOUBLE_EQ(rd, std::sqrt(2.0));
}

TEST_F(PointGeometry, RotationsAboutTheAxes) {
  expect_vec_near(q3::Rotate_About_Z(vec(1, 0, 0), 90.0f), vec(0, 1, 0), 1.0E-7f, "z");
  expect_vec_near(q3::Rotate_About_X(vec(0, 1, 0), 90.0f), vec(0, 0, 1), 1.0E-7f, "x");
  expect_vec_near(q3::Rotate_About_Y(vec(0, 0, 1), 90.0f), vec(1, 0, 0), 1.0E-7f, "y");
  expect_vec_near(q3::Rotate_About_Y(vec(1, 2, 3), -30.0f),
                  vec(std::sqrt(3.0f) / 2 - 1.5f, 2.0f, 0.5f + 1.5f * std::sqrt(3.0f)), 2.0E-6f, "y by -30");
}

TEST_F(PointGeometry, Barycenter) {
  const FArray<float, 2> pts = rows({vec(1, 2, 3), vec(3, -2, 1), vec(2, 3, -1)});
  FVec<float, 3> bary;
  q3::Get_Barycenter(3, pts, bary);
  EXPECT_FALSE(q3::Error_Flag);
  expect_vec_near(bary, vec(2, 1, 1), 1.0E-6f, "barycentre");
  FVec<float, 3> mean_spread;
  q3::Get_Barycenter(2, pts, bary, rows({vec(-0.5f, 1, 0), vec(0.25f, -3, 0), vec(9, 9, 9)}), mean_spread);
  expect_vec_near(bary, vec(2, 0, 2), 1.0E-6f, "first two points");
  expect_vec_near(mean_spread, vec(0.375f, 2.0f, 0.0f), 1.0E-7f, "mean spread");

  q3::Get_Barycenter(0, pts, bary, pts, mean_spread);
  EXPECT_TRUE(q3::Error_Flag);
  EXPECT_EQ(message(), "Number of Points for Baricenter calculations was zero or negative!");
  EXPECT_EQ(bary, vec(0, 0, 0));
  EXPECT_EQ(mean_spread, vec(0, 0, 0));
}

TEST_F(PointGeometry, CentroidOfThreePoints) {
  FVec<float, 3> centroid, bary;
  q3::Get_Centroid(3, columns({vec(1, 0, 0), vec(0, 1, 0), vec(-1, 0, 0)}), centroid, bary);
  EXPECT_FALSE(q3::Error_Flag);
  expect_vec_near(centroid, vec(0, 0, 0), 1.0E-6f, "circle centre");
  expect_vec_near(bary, vec(0, 1.0f / 3.0f, 0), 1.0E-7f, "barycentre");
  // A tilted right triangle: the centre is the midpoint of the hypotenuse.
  q3::Get_Centroid(3, columns({vec(1, 1, 1), vec(3, 1, 1), vec(1, 1, 5)}), centroid, bary);
  expect_vec_near(centroid, vec(2, 1, 3), 2.0E-6f, "right triangle");

  struct Case {
    FArray<float, 2> v;
    int n;
    const char* msg;
  };
  const Case cases[] = {
      {columns({vec(0, 0, 0), vec(1, 1, 1), vec(2, 2, 2)}), 3,
       "Imposible to define a Plane with the three given points "},
      {columns({vec(0, 0, 0), vec(1, 1, 1), vec(1, 1, 1)}), 3,
       "Imposible to define a Plane with the three given points "},
      {columns({vec(0, 0, 0), vec(1, 0, 0)}), 2, "Centroid calculation needs 3 vertives as minimum"},
      {columns({vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0), vec(1, 1, 0)}), 4,
       "Determinant is singular to calculate Centroid point"},
  };
  for (const Case& c : cases) {
    centroid = vec(9, 9, 9);
    bary = vec(9, 9, 9);
    q3::Get_Centroid(c.n, c.v, centroid, bary);
    EXPECT_TRUE(q3::Error_Flag) << c.msg;
    EXPECT_EQ(q3::Error_Message, plat::fixed(c.msg, 150));
    EXPECT_EQ(centroid, vec(0, 0, 0));
    EXPECT_EQ(bary, vec(0, 0, 0));
  }
}

TEST_F(PointGeometry, CentroidOfManyVertices) {
  // Octahedron around (1, 2, 3).
  FVec<float, 3> centroid, bary;
  q3::Get_Centroid(6,
                   columns({vec(2, 2, 3), vec(0, 2, 3), vec(1, 3, 3), vec(1, 1, 3), vec(1, 2, 4), vec(1, 2, 2)}),
                   centroid, bary);
  EXPECT_FALSE(q3::Error_Flag);
  expect_vec_near(centroid, vec(1, 2, 3), 2.0E-5f, "octahedron");
  expect_vec_near(bary, vec(1, 2, 3), 1.0E-6f, "octahedron barycentre");
  // Four points of a sphere of radius 5 about (-1, 0, 2), not symmetric.
  q3::Get_Centroid(4, columns({vec(4, 0, 2), vec(-1, 5, 2), vec(-1, 0, 7), vec(-4, -4, 2)}), centroid, bary);
  EXPECT_FALSE(q3::Error_Flag);
  expect_vec_near(centroid, vec(-1, 0, 2), 2.0E-5f, "sphere through four points");
}

TEST_F(PointGeometry, PolyhedronVolume) {
  const FArray<float, 2> cube = columns({vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0), vec(1, 1, 0), vec(0, 0, 1),
                                         vec(1, 0, 1), vec(0, 1, 1), vec(1, 1, 1)});
  EXPECT_NEAR(q3::Polyhedron_Volume(8, cube, vec(0.5f, 0.5f, 0.5f)), 1.0f, 1.0E-5f);
  EXPECT_FALSE(q3::Error_Flag);
  const FArray<float, 2> octa =
      columns({vec(1, 0, 0), vec(-1, 0, 0), vec(0, 1, 0), vec(0, -1, 0), vec(0, 0, 1), vec(0, 0, -1)});
  EXPECT_NEAR(q3::Polyhedron_Volume(6, octa, vec(0, 0, 0)), 4.0f / 3.0f, 1.0E-5f);
  // A regular tetrahedron of edge 2 sqrt(2): volume 8/3.
  const FArray<float, 2> tetra = columns({vec(1, 1, 1), vec(1, -1, -1), vec(-1, 1, -1), vec(-1, -1, 1)});
  EXPECT_NEAR(q3::Polyhedron_Volume(4, tetra, vec(0.1f, 0, 0)), 8.0f / 3.0f, 1.0E-5f);

  EXPECT_EQ(q3::Polyhedron_Volume(3, octa, vec(0, 0, 0)), 0.0f);
  EXPECT_TRUE(q3::Error_Flag);
  EXPECT_EQ(message(), "The number of vertices for polyhedron volume is less than 4");
}

TEST_F(PointGeometry, PolyhedronVolumeSkipsCollinearTriples) {
  // The octahedron with the midpoint of one edge as a seventh vertex: the
  // midpoint and the ends of its edge have no plane, and the two faces on
  // the edge become coplanar quadruples.  The volume stays 4/3.
  const FArray<float, 2> octa = columns({vec(1, 0, 0), vec(-1, 0, 0), vec(0, 1, 0), vec(0, -1, 0), vec(0, 0, 1),
                                         vec(0, 0, -1), vec(0.5f, 0.5f, 0)});
  const float v = q3::Polyhedron_Volume(7, octa, vec(0, 0, 0));
  EXPECT_FALSE(std::isnan(v));
  EXPECT_NEAR(v, 4.0f / 3.0f, 1.0E-5f);
}

TEST_F(PointGeometry, PlaneThroughThreePoints) {
  float a, b, c, d;
  q3::Get_Plane_From_3_Points(vec(1, 0, 0), vec(0, 1, 0), vec(0, 0, 1), a, b, c, d);
  const float s = 1.0f / std::sqrt(3.0f);
  EXPECT_FLOAT_EQ(a, s);
  EXPECT_FLOAT_EQ(b, s);
  EXPECT_FLOAT_EQ(c, s);
  EXPECT_FLOAT_EQ(d, -s);
  // Collinear points: no plane, all coefficients 0 (no NaN).
  q3::Get_Plane_From_3_Points(vec(0, 0, 0), vec(1, 2, 3), vec(2, 4, 6), a, b, c, d);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(b, 0.0f);
  EXPECT_EQ(c, 0.0f);
  EXPECT_EQ(d, 0.0f);
  EXPECT_FALSE(q3::Error_Flag);
}

TEST_F(PointGeometry, PlaneFitRejectsBadCalls) {
  FVec<float, 4> plane{{9, 9, 9, 9}};
  FVec<float, 4> sig{{9, 9, 9, 9}};
  const FArray<float, 2> pts = rows({vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0)});
  const FArray<float, 2> s = filled(3, 0.01f);
  q3::Get_Plane_From_Points(2, pts, s, plane, &sig);
  EXPECT_EQ(message(), "The number of Points is less than 3!");
  EXPECT_EQ(plane, (FVec<float, 4>{}));
  EXPECT_EQ(sig, (FVec<float, 4>{}));
  for (const char* kind : {"f", "Frac", "  F"}) {
    q3::Get_Plane_From_Points(3, pts, s, plane, &sig, kind);
    EXPECT_EQ(message(), "You need pass the Metric array to convert Fractional to Orthogonal coordinates!")
        << kind;
  }
  // Collinear points define no plane.
  q3::Get_Plane_From_Points(3, rows({vec(0, 0, 0), vec(1, 1, 1), vec(2, 2, 2)}), s, plane, &sig);
  EXPECT_TRUE(q3::Error_Flag);
  EXPECT_EQ(plane, (FVec<float, 4>{}));
  q3::Get_Plane_From_Points(4, rows({vec(0, 0, 0), vec(1, 1, 1), vec(2, 2, 2), vec(3, 3, 3)}), filled(4, 0.01f),
                            plane, &sig);
  EXPECT_TRUE(q3::Error_Flag);
  EXPECT_EQ(plane, (FVec<float, 4>{}));
  EXPECT_EQ(sig, (FVec<float, 4>{}));
}

TEST_F(PointGeometry, ArraysSmallerThanTheCountAreReportedNotReadPast) {
  const FArray<float, 2> rows3 = filled(3, 1.0f);  // three points as rows
  const FArray<float, 2> cols3 = columns({vec(1, 0, 0), vec(0, 1, 0), vec(0, 0, 1)});
  const FArray<float, 2> two_coords(5, 2);  // points without z
  FVec<float, 3> bary{{9, 9, 9}}, centroid{{9, 9, 9}}, mean_spread{{9, 9, 9}};

  q3::Get_Barycenter(4, rows3, bary);
  EXPECT_EQ(message(), "Get_Barycenter: the arrays hold fewer points than given");
  EXPECT_EQ(bary, vec(0, 0, 0));
  q3::Get_Barycenter(3, two_coords, bary);
  EXPECT_TRUE(q3::Error_Flag);
  q3::Get_Barycenter(5, filled(5, 1.0f), bary, rows3, mean_spread);
  EXPECT_TRUE(q3::Error_Flag);
  EXPECT_EQ(bary, vec(0, 0, 0));
  EXPECT_EQ(mean_spread, vec(0, 0, 0));

  q3::Get_Centroid(4, cols3, centroid, bary);
  EXPECT_EQ(message(), "Get_Centroid: the arrays hold fewer points than given");
  EXPECT_EQ(centroid, vec(0, 0, 0));
  EXPECT_EQ(bary, vec(0, 0, 0));

  EXPECT_EQ(q3::Polyhedron_Volume(5, columns({vec(1, 0, 0), vec(0, 1, 0), vec(0, 0, 1), vec(-1, -1, -1)}),
                                  vec(0, 0, 0)),
            0.0f);
  EXPECT_EQ(message(), "Polyhedron_Volume: the arrays hold fewer points than given");

  FVec<float, 4> plane{{9, 9, 9, 9}}, sig{{9, 9, 9, 9}};
  q3::Get_Plane_From_Points(4, rows3, filled(4, 0.1f), plane, &sig);
  EXPECT_EQ(message(), "Get_Plane_From_Points: the arrays hold fewer points than given");
  EXPECT_EQ(plane, (FVec<float, 4>{}));
  EXPECT_EQ(sig, (FVec<float, 4>{}));
  q3::Get_Plane_From_Points(3, rows3, two_coords, plane, &sig);
  EXPECT_TRUE(q3::Error_Flag);
}

TEST_F(PointGeometry, PlaneFitOfPointsInAnAxisPlane) {
  // Points exactly in x = c, y = c or z = c: the normal is that axis and
  // d = -c (up to the common sign).  Seven points at c = 0.1 or 0.3 give a
  // centroid that carries rounding, so that the row of the moment matrix
  // across the plane is nearly, not exactly, null.
  const float in_plane[7][2] = {{0.1f, 0.2f},   {1.3f, 0.4f},   {0.5f, 1.7f}, {2.2f, 3.1f},
                                {-1.1f, 2.3f},  {0.9f, -0.6f},  {3.3f, 1.1f}};
  for (int axis = 1; axis <= 3; ++axis) {
    for (const float c : {1.0f, 0.1f, 0.3f, 1.7f}) {
      FArray<float, 2> pts(7, 3);
      for (int i = 1; i <= 7; ++i) {
        int j = 0;
        for (int k = 1; k <= 3; ++k) pts(i, k) = k == axis ? c : in_plane[i - 1][j++];
      }
      FVec<float, 4> plane;
      q3::Clear_Math3D_Error();
      q3::Get_Plane_From_Points(7, pts, filled(7, 0.01f), plane);
      ASSERT_FALSE(q3::Error_Flag) << message();
      const float sign = plane(axis) < 0.0f ? -1.0f : 1.0f;
      for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(sign * plane(k), k == axis ? 1.0f : 0.0f, 1e-6f) << "axis " << axis << " c " << c;
      EXPECT_NEAR(sign * plane(4), -c, 1e-6f) << "axis " << axis << " c " << c;
    }
  }
}

TEST_F(PointGeometry, PlaneFitThroughThreePointsIsExact) {
  const FArray<float, 2> pts = rows({vec(2, 0, 0), vec(0, 2, 0), vec(0, 0, 2)});
  FVec<float, 4> plane, sig;
  q3::Get_Plane_From_Points(3, pts, filled(3, 0.1f), plane, &sig, "c");
  EXPECT_FALSE(q3::Error_Flag);
  const float s = 1.0f / std::sqrt(3.0f);
  EXPECT_FLOAT_EQ(plane(1), s);
  EXPECT_FLOAT_EQ(plane(2), s);
  EXPECT_FLOAT_EQ(plane(3), s);
  EXPECT_FLOAT_EQ(plane(4), -2.0f * s);
  // Deviations of 0.1 of points 2.8 apart move the coefficients by a few
  // hundredths (oracle_math3d.py compares them with linear propagation).
  for (int k = 1; k <= 4; ++k) {
    EXPECT_GT(sig(k), 0.005f);
    EXPECT_LT(sig(k), 0.2f);
  }
}

TEST_F(PointGeometry, PlaneFitOfCoplanarAndFractionalPoints) {
  // Points on z = 2: the moment matrix has a null third row.
  const FArray<float, 2> pts =
      rows({vec(0, 0, 2), vec(3, 0, 2), vec(0, 4, 2), vec(-1, -2, 2), vec(5, 1, 2)});
  FVec<float, 4> plane;
  q3::Get_Plane_From_Points(5, pts, filled(5, 0.02f), plane);
  EXPECT_FALSE(q3::Error_Flag);
  EXPECT_EQ(plane, (FVec<float, 4>{{0, 0, 1, -2}}));

  // The same points as fractional coordinates of a cell with edges 2, 4, 1.
  const FMat<float, 3> metric = FMat<float, 3>::from_rows({{2, 0, 0}, {0, 4, 0}, {0, 0, 1}});
  const FArray<float, 2> frac =
      rows({vec(0, 0, 2), vec(1.5f, 0, 2), vec(0, 1, 2), vec(-0.5f, -0.5f, 2), vec(2.5f, 0.25f, 2)});
  FVec<float, 4> plane_f;
  q3::Get_Plane_From_Points(5, frac, filled(5, 0.02f), plane_f, nullptr, "F", &metric);
  EXPECT_FALSE(q3::Error_Flag);
  EXPECT_EQ(plane_f, plane);
}

TEST_F(PointGeometry, PlaneFitOfScatteredPointsEndsAndAgreesWithSvd) {
  // Eight points spread over 14 A and off their plane by up to 0.1 A.  In
  // single precision the characteristic polynomial of their moment matrix
  // never comes within the tolerance of 0, so the eigenvalue iteration has
  // to end on its own.  The reference is the plane of the smallest singular
  // vector (numpy.linalg.svd in double precision); equal deviations make the
  // weighted fit the unweighted one.
  const FArray<float, 2> pts = rows({vec(2.3439996f, -9.0080004f, 0.25999981f), vec(9.4160004f, 0.68800008f, 0.13999981f),
                                     vec(3.7840004f, 4.9120002f, 9.8600006f), vec(-3.5439999f, -4.5920005f, 9.7399998f),
                                     vec(6.3919997f, -4.5440001f, -0.56999993f), vec(7.1360002f, 3.648f, 4.9400001f),
                                     vec(-0.29599988f, 0.47199997f, 10.660001f), vec(-1.2320002f, -7.5759997f, 4.9699998f)});
  FVec<float, 4> plane, sig;
  q3::Get_Plane_From_Points(8, pts, filled(8, 0.01f), plane, &sig);
  ASSERT_FALSE(q3::Error_Flag) << message();
  const float sign = plane(1) < 0.0f ? 1.0f : -1.0f;
  const float want[4] = {-0.64156105f, 0.4793625f, -0.59884139f, 5.8776152f};
  for (int k = 1; k <= 4; ++k) EXPECT_NEAR(sign * plane(k), want[k - 1], 3.0E-6f) << k;
}

TEST_F(PointGeometry, PlaneFitWithoutDeviationsIsTheUnweightedFit) {
  // Deviations of 0 would give infinite weights: the unweighted plane stays,
  // and the perturbations, all 0, give deviations 0.
  const FArray<float, 2> pts = rows({vec(0, 0, 0.1f), vec(2, 0, -0.1f), vec(0, 2, -0.1f), vec(2, 2, 0.1f)});
  FVec<float, 4> plane, sig{{7, 7, 7, 7}};
  q3::Get_Plane_From_Points(4, pts, filled(4, 0.0f), plane, &sig);
  EXPECT_FALSE(q3::Error_Flag);
  const float sign = plane(3) > 0.0f ? 1.0f : -1.0f;
  EXPECT_NEAR(sign * plane(1), 0.0f, 1.0E-6f);
  EXPECT_NEAR(sign * plane(2), 0.0f, 1.0E-6f);
  EXPECT_NEAR(sign * plane(3), 1.0f, 1.0E-6f);
  EXPECT_NEAR(sign * plane(4), 0.0f, 1.0E-6f);
  EXPECT_EQ(sig, (FVec<float, 4>{}));
}

TEST_F(PointGeometry, PlaneFitRepeatsThePlaneButNotTheDeviations) {
  const FArray<float, 2> pts =
      rows({vec(0, 0, 0.01f), vec(1, 0, -0.02f), vec(0, 1, 0.0f), vec(1, 1, 0.03f), vec(0.5f, 0.5f, -0.01f)});
  FArray<float, 2> s = filled(5, 0.05f);
  FVec<float, 4> p1, s1, p2, s2;
  const FVec<float, 3> state_before = q3::Plane_Random_State;
  q3::Get_Plane_From_Points(5, pts, s, p1, &s1);
  EXPECT_NE(q3::Plane_Random_State, state_before);
  q3::Get_Plane_From_Points(5, pts, s, p2, &s2);
  EXPECT_FALSE(q3::Error_Flag);
  EXPECT_EQ(p1, p2);
  EXPECT_NE(s1, s2);
  // Restarting the sign generator repeats the deviations.
  q3::Plane_Random_State = state_before;
  FVec<float, 4> p3, s3;
  q3::Get_Plane_From_Points(5, pts, s, p3, &s3);
  EXPECT_EQ(s3, s1);

  // From its initial values the generator makes 200 x 5 steps in this call;
  // the state they leave was simulated in numpy float32.
  q3::Plane_Random_State = FVec<float, 3>{{32007780.0f, 23717810.0f, 52636368.0f}};
  q3::Get_Plane_From_Points(5, pts, s, p3, &s3);
  EXPECT_EQ(q3::Plane_Random_State, (FVec<float, 3>{{86416368.0f, 95353376.0f, 78852928.0f}}));
}

}  // namespace

}  // namespace math3d_geometry_test
