// Geometry primitives: torsions, angle wrapping, vector angles, distances,
// rotation matrices and their Euler angles, the axis and angle of a
// rotation, the frame of three points, the rotation between two vectors and
// the labelled-point list.  Values are worked by hand; agreement of the
// rotation matrices and of the axis and angle with an independent library
// over random rotations is checked by oracle_rotations.py, the torsion sign
// against another by oracle_torsion.py.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/ftext.h"
#include "quarzel/formats/geometry_primitives.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace qg = quarzel::geometry;
namespace qc = quarzel::cell;
using plat::FMat;
using plat::FVec;

namespace {

using V3 = FVec<float, 3>;
using M3 = FMat<float, 3>;

const float S60 = std::sqrt(3.0f) / 2.0f;

void expect_matrix_near(const M3& m, const M3& want, float tol, const std::string& what) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      EXPECT_NEAR(m(i, j), want(i, j), tol) << what << " (" << i << "," << j << ")";
}

void expect_vector_near(const V3& v, const V3& want, float tol, const std::string& what) {
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(v(i), want(i), tol) << what << " (" << i << ")";
}

std::string trimmed_message() { return std::string(plat::trimmed(qg::Error_Message)); }

TEST(TorsionAngle, SignIsMinusTheUsualTorsion) {
  // p1-p2-p3-p4 with p4 turned by +60 degrees about p2->p3 (seen along the
  // bond, clockwise from p1): the usual torsion is +60, this one -60.
  struct Case {
    V3 p4;
    float want;
  };
  const V3 p1{{1, 0, 0}}, p2{{0, 0, 0}}, p3{{0, 0, 1}};
  const Case cases[] = {
      {V3{{0.5f, S60, 1}}, -60.0f},
      {V3{{0.5f, -S60, 1}}, 60.0f},
      {V3{{1, 0, 1}}, 0.0f},     // planar cis
      {V3{{0, 1, 1}}, -90.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(qg::Torsion_Angle(p1, p2, p3, c.p4), c.want, 1.0e-4f);
    // The same from the bond vectors.
    const V3 u{{p2(1) - p1(1), p2(2) - p1(2), p2(3) - p1(3)}};
    const V3 v{{p3(1) - p2(1), p3(2) - p2(2), p3(3) - p2(3)}};
    const V3 w{{c.p4(1) - p3(1), c.p4(2) - p3(2), c.p4(3) - p3(3)}};
    EXPECT_NEAR(qg::Torsion_Angle_Of_Vectors(u, v, w), c.want, 1.0e-4f);
  }
  // Planar trans: the arc cosine of -1 with the sign +1 of a zero product.
  EXPECT_NEAR(std::abs(qg::Torsion_Angle(p1, p2, p3, V3{{-1, 0, 1}})), 180.0f, 1.0e-4f);
}

TEST(TorsionAngle, CollinearOrCoincidentPointsGiveZero) {
  const V3 a{{0, 0, 0}}, b{{1, 0, 0}}, c{{2, 0, 0}}, d{{3, 0, 0}}, e{{2, 1, 0}};
  EXPECT_EQ(qg::Torsion_Angle(a, b, c, d), 0.0f);
  EXPECT_EQ(qg::Torsion_Angle(a, b, b, e), 0.0f);
  EXPECT_EQ(qg::Torsion_Angle(a, a, c, e), 0.0f);
}

TEST(AngleWrapping, WrapAndReduce) {
  struct Case {
    float x, want;
  };
  // 4 - 2 pi; -1 stays; -20 + 6 pi; -25 + 6 pi stays below -pi (below -6 pi
  // the remainder keeps the sign of the dividend); 3 stays.
  const Case wrap[] = {{4.0f, -2.2831853f}, {-1.0f, -1.0f}, {-20.0f, -1.1504441f},
                       {-25.0f, -6.1504441f}, {3.0f, 3.0f}, {7.0f, 0.7168147f}};
  plat::FArray<float, 1> list(6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(qg::Wrap_Angle_Radians(wrap[i].x), wrap[i].want, 2.0e-6f) << wrap[i].x;
    list(i + 1) = wrap[i].x;
  }
  const plat::FArray<float, 1> wrapped = qg::Wrap_Angle_Radians(list);
  ASSERT_EQ(wrapped.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(wrapped(i + 1), wrap[i].want, 2.0e-6f);

  const Case reduce[] = {{-0.25f, 0.75f}, {-10.25f, -0.25f}, {1.5f, 0.5f}, {0.0f, 0.0f}};
  plat::FArray<float, 1> r(4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(qg::Reduce_Fraction(reduce[i].x), reduce[i].want, 1.0e-6f) << reduce[i].x;
    r(i + 1) = reduce[i].x;
  }
  const plat::FArray<float, 1> reduced = qg::Reduce_Fraction(r);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(reduced(i + 1), reduce[i].want, 1.0e-6f);
}

TEST(AngleBetweenVectors, EuclideanMetricAndIntegerForms) {
  const FVec<float, 3> x{{1, 0, 0}}, y{{0, 1, 0}}, xy{{1, 1, 0}}, zero{};
  EXPECT_NEAR(qg::Angle_Between_Vectors(x, y), 90.0f, 1.0e-4f);
  EXPECT_NEAR(qg::Angle_Between_Vectors(x, xy), 45.0f, 1.0e-4f);
  EXPECT_EQ(qg::Angle_Between_Vectors(x, zero), 0.0f);
  const FVec<int, 2> i1{{1, 1}}, i2{{-1, 0}};
  EXPECT_NEAR(qg::Angle_Between_Vectors(i1, i2), 135.0f, 1.0e-4f);
  // Hexagonal metric (a = b = 2, gamma = 120): the a and b axes are 120
  // degrees apart, a and a + b 60 degrees.
  const M3 g = M3::from_rows({{4, -2, 0}, {-2, 4, 0}, {0, 0, 9}});
  EXPECT_NEAR(qg::Angle_Between_Vectors(x, y, g), 120.0f, 1.0e-3f);
  EXPECT_NEAR(qg::Angle_Between_Vectors(x, xy, g), 60.0f, 1.0e-3f);
  const FVec<int, 3> ia{{1, 0, 0}}, ib{{0, 1, 0}};
  EXPECT_NEAR(qg::Angle_Between_Vectors(ia, ib, g), 120.0f, 1.0e-3f);
}

TEST(Distances, CellCartesianAndSpherical) {
  // Hexagonal a = 3, c = 5: |x|^2 = a^2 (x^2 + y^2 - x y) + c^2 z^2; from the
  // origin to (1/3, 2/3, 1/2): 9 (1/9 + 4/9 - 2/9) + 25/4 = 9.25.
  qc::Cell_Type cell;
  qc::Set_Cell_Metrics(V3{{3, 3, 5}}, V3{{90, 90, 120}}, cell);
  const V3 x0{{0.25f, 0.0f, -0.5f}};
  const V3 x1{{0.25f + 1.0f / 3.0f, 2.0f / 3.0f, 0.0f}};
  EXPECT_NEAR(qg::Cell_Distance(x0, x1, cell), std::sqrt(9.25f), 2.0e-6f);
  const FVec<double, 3> d0{{0.25, 0.0, -0.5}}, d1{{0.25 + 1.0 / 3.0, 2.0 / 3.0, 0.0}};
  EXPECT_NEAR(qg::Cell_Distance(d0, d1, cell), std::sqrt(9.25), 2.0e-6);

  EXPECT_NEAR(qg::Distance_Between_Points(V3{{1, 2, 3}}, V3{{4, 6, 3}}), 5.0f, 1.0e-6f);
  EXPECT_NEAR(qg::Distance_Between_Points(V3{{1, 2, 3}}, V3{{4, 6, 3}}, "c"), 5.0f, 1.0e-6f);
  // Spherical (r, theta, phi): on the equator 90 degrees apart, and the two
  // poles.
  EXPECT_NEAR(qg::Distance_Between_Points(V3{{1, 90, 0}}, V3{{1, 90, 90}}, "S"), std::sqrt(2.0f),
              1.0e-6f);
  EXPECT_NEAR(qg::Distance_Between_Points(V3{{2, 0, 0}}, V3{{2, 180, 40}}, "s"), 4.0f, 1.0e-6f);
  EXPECT_EQ(qg::Distance_Between_Points(V3{{1, 2, 3}}, V3{{4, 6, 3}}, "X"), 0.0f);
}

TEST(RotationMatrices, AxesAndAxisAngles) {
  expect_matrix_near(qg::Rotation_Matrix_X(90.0f, "D"), M3::from_rows({{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}),
                     1.0e-7f, "X 90");
  expect_matrix_near(qg::Rotation_Matrix_Y(90.0f, "d"), M3::from_rows({{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}),
                     1.0e-7f, "Y 90");
  expect_matrix_near(qg::Rotation_Matrix_Z(90.0f, "D"), M3::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}),
                     1.0e-7f, "Z 90");
  // Without the code the angle is in radians.
  expect_matrix_near(qg::Rotation_Matrix_Z(std::acos(-1.0f) / 2.0f),
                     M3::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}), 1.0e-6f, "Z pi/2");

  M3 m;
  qg::Rotation_From_Axis_Angles(V3{{90, 0, 0}}, m);
  expect_matrix_near(m, M3::from_rows({{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}), 1.0e-7f, "(90,0,0)");
  qg::Rotation_From_Axis_Angles(V3{{0, 0, 90}}, m);
  expect_matrix_near(m, M3::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}), 1.0e-7f, "(0,0,90)");
  // (90, 90, 0): Rx(90) Ry(90) = rows (0,0,1), (1,0,0), (0,1,0).
  qg::Rotation_From_Axis_Angles(V3{{90, 90, 0}}, m);
  expect_matrix_near(m, M3::from_rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}), 1.0e-7f, "(90,90,0)");
}

TEST(EulerAngles, RoundTripAndDegenerateTheta) {
  qg::Clear_Geom_Error();
  const M3 m = qg::Euler_Angles_To_Matrix(30.0f, 40.0f, 50.0f, "D");
  float phi = 0, theta = 0, chi = 0;
  qg::Get_PhiTheChi(m, phi, theta, chi, "D");
  EXPECT_FALSE(qg::Error_Flag);
  EXPECT_NEAR(phi, 30.0f, 1.0e-4f);
  EXPECT_NEAR(theta, 40.0f, 1.0e-4f);
  EXPECT_NEAR(chi, 50.0f, 1.0e-4f);
  // Radians in and out without the code.
  const float r = 0.017453292f;
  const M3 mr = qg::Euler_Angles_To_Matrix(30.0f * r, 40.0f * r, 50.0f * r);
  expect_matrix_near(mr, m, 2.0e-7f, "radians");
  qg::Get_PhiTheChi(mr, phi, theta, chi);
  EXPECT_NEAR(phi, 30.0f * r, 2.0e-6f);
  EXPECT_NEAR(theta, 40.0f * r, 2.0e-6f);
  EXPECT_NEAR(chi, 50.0f * r, 2.0e-6f);

  // Theta = 0: only |phi + chi| survives, in chi.
  qg::Get_PhiTheChi(qg::Euler_Angles_To_Matrix(-70.0f, 0.0f, 20.0f, "D"), phi, theta, chi, "D");
  EXPECT_EQ(phi, 0.0f);
  EXPECT_EQ(theta, 0.0f);
  EXPECT_NEAR(chi, 50.0f, 1.0e-3f);
  // Theta = 180: chi = arccos(-M(1,1)), theta pi.
  qg::Get_PhiTheChi(qg::Euler_Angles_To_Matrix(0.0f, 180.0f, 30.0f, "D"), phi, theta, chi, "D");
  EXPECT_NEAR(theta, 180.0f, 1.0e-4f);
  EXPECT_NEAR(chi, 30.0f, 1.0e-3f);
}

TEST(EulerAngles, ArcCosineArgumentsAreClamped) {
  // Passes the orthogonality test, but M(1,1) is just above 1.
  const M3 m = M3::from_rows({{1.000004f, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  float phi = -1, theta = -1, chi = -1;
  qg::Clear_Geom_Error();
  qg::Get_PhiTheChi(m, phi, theta, chi, "D");
  EXPECT_FALSE(qg::Error_Flag);
  EXPECT_EQ(chi, 0.0f);
  EXPECT_EQ(phi, 0.0f);
  EXPECT_EQ(theta, 0.0f);
}

TEST(EulerAngles, NonOrthogonalMatrixSetsTheErrorAndLeavesTheOutputs) {
  M3 m = qg::Euler_Angles_To_Matrix(30.0f, 40.0f, 50.0f, "D");
  for (int i = 1; i <= 3; ++i) m(i, 2) *= 1.001f;
  float a = 7, b = 8, c = 9;
  qg::Clear_Geom_Error();
  qg::Get_PhiTheChi(m, a, b, c, "D");
  EXPECT_TRUE(qg::Error_Flag);
  EXPECT_EQ(trimmed_message(), " Error in Get_PhiTheChi ... the input matrix is not orthogonal!");
  EXPECT_EQ(a, 7.0f);
  EXPECT_EQ(b, 8.0f);
  EXPECT_EQ(c, 9.0f);
  qg::Clear_Geom_Error();
  qg::Get_OmegaChiPhi(m, a, b, c, "D");
  EXPECT_TRUE(qg::Error_Flag);
  EXPECT_EQ(trimmed_message(), " Error in Get_OmegaChiPhi ... the input matrix is not orthogonal!");
  EXPECT_EQ(a, 7.0f);
  // A good matrix afterwards does not clear the flag.
  qg::Get_PhiTheChi(qg::Rotation_Matrix_Z(10.0f, "D"), a, b, c, "D");
  EXPECT_TRUE(qg::Error_Flag);
  EXPECT_NEAR(c, 10.0f, 1.0e-4f);
}

TEST(EulerAngles, OmegaChiPhiBranches) {
  float o = -1, c = -1, p = -1;
  // M(3,3) = 1: phi = atan2(M(1,2), M(1,1)) = atan2(-sin 30, cos 30).
  qg::Get_OmegaChiPhi(qg::Rotation_Matrix_Z(30.0f, "D"), o, c, p, "D");
  EXPECT_EQ(o, 0.0f);
  EXPECT_EQ(c, 0.0f);
  EXPECT_NEAR(p, -30.0f, 1.0e-4f);
  // Rx(90): omega = atan2(1, 0), chi = atan2(1, 0), phi = atan2(-1, -0).
  qg::Get_OmegaChiPhi(qg::Rotation_Matrix_X(90.0f, "D"), o, c, p, "D");
  EXPECT_NEAR(o, 90.0f, 1.0e-4f);
  EXPECT_NEAR(c, 90.0f, 1.0e-4f);
  EXPECT_NEAR(p, -90.0f, 1.0e-4f);
  // M(3,3) = -1: chi = pi, phi = atan2(-M(1,2), M(1,1)); radians.
  qg::Get_OmegaChiPhi(M3::from_rows({{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}), o, c, p);
  EXPECT_EQ(o, 0.0f);
  EXPECT_NEAR(c, 3.1415927f, 1.0e-6f);
  EXPECT_NEAR(p, 0.0f, 1.0e-6f);
}

TEST(RotationAxisAndAngle, AxisRebuildsTheRotation) {
  struct Case {
    M3 m;
    V3 axis;
    float angle;
  };
  const Case cases[] = {
      {M3::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), V3{{0, 0, 0}}, 0.0f},
      // Half-turn about (1,1,0)/sqrt(2): magnitudes sqrt(M(i,i)+1).
      {M3::from_rows({{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}), V3{{1, 1, 0}}, 180.0f},
      // Half-turn about (0,1,-1)/sqrt(2): the sign of the third component
      // comes from row 2, that of the largest (first largest) component.
      {M3::from_rows({{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}}), V3{{0, 1, -1}}, 180.0f},
      // Half-turn about (1,-1,0)/sqrt(2).
      {M3::from_rows({{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}}), V3{{1, -1, 0}}, 180.0f},
      // 90 degrees about +z: (M(3,2)-M(2,3), M(1,3)-M(3,1), M(2,1)-M(1,2)).
      {M3::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}), V3{{0, 0, 2}}, 90.0f},
      // 90 degrees about +x.
      {M3::from_rows({{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}), V3{{2, 0, 0}}, 90.0f},
  };
  for (const Case& c : cases) {
    V3 axis{{9, 9, 9}};
    float angle = -1;
    qg::Rotation_Axis_And_Angle(c.m, axis, angle);
    EXPECT_NEAR(angle, c.angle, 1.0e-4f);
    expect_vector_near(axis, c.axis, 1.0e-6f, "axis");
    expect_matrix_near(qc::Rotation_About_Axis(axis, angle), c.m, 1.0e-6f, "rebuilt");
  }
}

TEST(EulerAnglesOfFrame, FrameOfThreePoints) {
  const M3 id = M3::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  // z from x3 to x1 along +x, x towards x2 along +y, y = z ^ x = +z:
  // the frame rows (0,0,1), (1,0,0), (0,1,0), that is Euler (0, 90, 90).
  float phi = -1, theta = -1, chi = -1;
  M3 frame;
  qg::Clear_Geom_Error();
  qg::Euler_Angles_Of_Frame(V3{{2, 0, 0}}, V3{{0.5f, 3, 0}}, V3{{0, 0, 0}}, id, phi, theta, chi,
                            &frame, "D");
  EXPECT_FALSE(qg::Error_Flag);
  expect_matrix_near(frame, M3::from_rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}), 1.0e-6f, "frame");
  EXPECT_NEAR(phi, 0.0f, 1.0e-4f);
  EXPECT_NEAR(theta, 90.0f, 1.0e-4f);
  EXPECT_NEAR(chi, 90.0f, 1.0e-4f);
  // Radians without the code; fractional points in a cubic cell of 2 A.
  qc::Cell_Type cell;
  qc::Set_Cell_Metrics(V3{{2, 2, 2}}, V3{{90, 90, 90}}, cell);
  qg::Euler_Angles_Of_Frame(V3{{1, 0, 0}}, V3{{0.25f, 1.5f, 0}}, V3{{0, 0, 0}}, cell.Cr_Orth_cel,
                            phi, theta, chi);
  EXPECT_NEAR(theta, 1.5707964f, 1.0e-5f);
  EXPECT_NEAR(chi, 1.5707964f, 1.0e-5f);
}

TEST(EulerAnglesOfFrame, DegeneratePointsSetTheError) {
  const M3 id = M3::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  struct Case {
    V3 x1, x2, x3;
    const char* message;
  };
  const Case cases[] = {
      {V3{{1, 0, 0}}, V3{{0, 1, 0}}, V3{{1, 0, 0}}, "Some of the distances between atoms are zero!"},
      {V3{{1, 0, 0}}, V3{{0, 0, 0}}, V3{{0, 0, 0}}, "Some of the distances between atoms are zero!"},
      {V3{{1, 2, 3}}, V3{{1, 2, 3}}, V3{{0, 0, 0}}, "Some of the distances between atoms are zero!"},
      {V3{{1, 0, 0}}, V3{{2, 0, 0}}, V3{{0, 0, 0}},
       "The three points are aligned: no frame can be built!"},
  };
  for (const Case& c : cases) {
    float phi = 7, theta = 8, chi = 9;
    M3 frame = id;
    qg::Clear_Geom_Error();
    qg::Euler_Angles_Of_Frame(c.x1, c.x2, c.x3, id, phi, theta, chi, &frame);
    EXPECT_TRUE(qg::Error_Flag);
    EXPECT_EQ(trimmed_message(), c.message);
    EXPECT_EQ(phi, 7.0f);
    EXPECT_EQ(theta, 8.0f);
    EXPECT_EQ(chi, 9.0f);
    expect_matrix_near(frame, id, 0.0f, "frame untouched");
  }
}

TEST(RotationBetweenVectors, TurnsTheFirstDirectionOntoTheSecond) {
  const M3 id = M3::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  const M3 minus_id = M3::from_rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}});
  M3 r;
  V3 axis{{9, 9, 9}};
  float angle = -1;
  qg::Rotation_Between_Vectors(V3{{1, 0, 0}}, V3{{-2, 0, 0}}, r, &axis, &angle);
  expect_matrix_near(r, minus_id, 0.0f, "antiparallel");
  expect_vector_near(axis, V3{}, 0.0f, "antiparallel axis");
  EXPECT_EQ(angle, 0.0f);
  qg::Rotation_Between_Vectors(V3{{1, 2, 3}}, V3{{2, 4, 6}}, r);
  expect_matrix_near(r, id, 0.0f, "parallel");
  qg::Rotation_Between_Vectors(V3{{1, 0, 0}}, V3{{0, 1, 0}}, r, &axis, &angle);
  expect_matrix_near(r, M3::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}), 1.0e-7f, "x to y");
  expect_vector_near(axis, V3{{0, 0, 1}}, 0.0f, "x to y axis");
  EXPECT_NEAR(angle, 90.0f, 1.0e-5f);

  // A general pair: r u has the direction of v.
  const V3 u{{1, 2, 3}}, v{{-2, 0.5f, 1}};
  qg::Rotation_Between_Vectors(u, v, r, nullptr, &angle);
  const float lu = std::sqrt(14.0f), lv = std::sqrt(5.25f);
  for (int i = 1; i <= 3; ++i) {
    const float ru = r(i, 1) * u(1) + r(i, 2) * u(2) + r(i, 3) * u(3);
    EXPECT_NEAR(ru / lu, v(i) / lv, 1.0e-6f) << i;
  }
  EXPECT_NEAR(angle, std::acos(2.0f / (lu * lv)) * 57.29578f, 1.0e-4f);

  // A zero vector, which the parallel test does not catch when the largest
  // components sit in different places: the identity, axis and angle 0.
  const V3 zero{};
  for (const auto& [a, b] : {std::pair{zero, V3{{0, 1, 0}}}, std::pair{V3{{0, 0, 2}}, zero}}) {
    axis = V3{{9, 9, 9}};
    angle = -1;
    qg::Rotation_Between_Vectors(a, b, r, &axis, &angle);
    expect_matrix_near(r, id, 0.0f, "zero vector");
    expect_vector_near(axis, V3{}, 0.0f, "zero vector axis");
    EXPECT_EQ(angle, 0.0f);
  }
}

TEST(LabelledPoints, AllocateKeepsTheFirstSizeAndClears) {
  qg::Labelled_Points_Type p;
  int status = -7;
  qg::Allocate_Labelled_Points(0, p, status);
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(p.Name.allocated());
  EXPECT_FALSE(p.Xyz.allocated());

  qg::Allocate_Labelled_Points(3, p, status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(p.Name.extent(), 3);
  ASSERT_EQ(p.Tag.extent(), 3);
  ASSERT_EQ(p.Xyz.extent(1), 3);
  ASSERT_EQ(p.Xyz.extent(2), 3);
  EXPECT_EQ(p.Name(2), std::string(12, ' '));
  p.Np = 2;
  p.Name(1) = plat::fixed("O1", 12);
  p.Tag(3) = 5;
  p.Xyz(2, 3) = 0.5f;

  qg::Allocate_Labelled_Points(5, p, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(p.Name.extent(), 3);
  EXPECT_EQ(p.Xyz.extent(2), 3);
  EXPECT_EQ(p.Np, 0);
  EXPECT_EQ(p.Name(1), std::string(12, ' '));
  EXPECT_EQ(p.Tag(3), 0);
  EXPECT_EQ(p.Xyz(2, 3), 0.0f);

  p.Np = 4;
  qg::Free_Labelled_Points(p);
  EXPECT_FALSE(p.Name.allocated());
  EXPECT_FALSE(p.Tag.allocated());
  EXPECT_FALSE(p.Xyz.allocated());
  EXPECT_EQ(p.Np, 4);
  // A list freed alone is allocated again for the new size.
  qg::Allocate_Labelled_Points(2, p, status);
  EXPECT_EQ(p.Name.extent(), 2);
}

}  // namespace
