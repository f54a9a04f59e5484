// Distances, angles and torsions with standard deviations, on geometries
// whose deviations are worked by hand.  Agreement with an independent
// library over random triclinic cases is checked by oracle_geometry_sigma.py
// (distances and angles) and oracle_torsion.py (torsions).
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <tuple>

#include "platform/ftext.h"
#include "quarzel/formats/geometry_sigma.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace qg = quarzel::geometry;
namespace qc = quarzel::cell;
using plat::FVec;

namespace {

using V3 = FVec<float, 3>;

constexpr float DEG = 57.29578f;

struct Cell_With_Derivatives {
  qc::Cell_Type cell;
  plat::FArray<float, 3> derm;
};

Cell_With_Derivatives make_cell(V3 edges, V3 angles, V3 edge_sig, V3 angle_sig,
                                const char* frame = "C") {
  Cell_With_Derivatives c;
  qc::Set_Cell_Metrics(edges, angles, c.cell, frame, edge_sig, angle_sig);
  qc::Cr_Orth_Derivatives(c.cell, c.derm, frame);
  return c;
}

Cell_With_Derivatives cubic(float a, V3 edge_sig = V3{}, V3 angle_sig = V3{}, const char* frame = "C") {
  return make_cell(V3{{a, a, a}}, V3{{90, 90, 90}}, edge_sig, angle_sig, frame);
}

std::string message() { return std::string(plat::trimmed(qg::Error_Message)); }

TEST(DistanceWithSigma, CoordinateAndCellParts) {
  struct Case {
    const char* what;
    V3 x1, s0, s1, edge_sig, angle_sig;
    float d, s;
  };
  const float r2 = std::sqrt(2.0f);
  const Case cases[] = {
      // Along a: only the x deviations count, sqrt(0.001^2 + 0.002^2) * 10.
      {"coordinates", V3{{0.15f, 0, 0}}, V3{{0.001f, 0.002f, 0.003f}}, V3{{0.002f, 0.005f, 0.004f}},
       V3{}, V3{}, 1.5f, 0.0223607f},
      // d = 0.15 a: sigma(a) 0.01 gives 0.0015; b and c do not count.
      {"edge", V3{{0.15f, 0, 0}}, V3{}, V3{}, V3{{0.01f, 0.5f, 0.5f}}, V3{{1, 1, 1}}, 1.5f, 0.0015f},
      // d^2 = a^2 (x^2 + y^2 + 2 x y cos gamma): d d/d gamma = -a^2 x y / d
      // = -1/sqrt(2) A per radian at 90 degrees; sigma 0.5 degrees.
      {"gamma", V3{{0.1f, 0.1f, 0}}, V3{}, V3{}, V3{}, V3{{0, 0, 0.5f}}, r2,
       0.5f / DEG / r2},
  };
  for (const char* frame : {"C", "A"}) {
    for (const Case& c : cases) {
      const Cell_With_Derivatives cd = cubic(10.0f, c.edge_sig, c.angle_sig, frame);
      float d = -1, s = -1;
      qg::Distance_With_Sigma(cd.cell, cd.derm, V3{}, c.x1, c.s0, c.s1, d, s);
      EXPECT_NEAR(d, c.d, 1.0e-5f) << c.what << " " << frame;
      EXPECT_NEAR(s, c.s, 1.0e-4f * c.s) << c.what << " " << frame;
    }
  }
}

TEST(DistanceWithSigma, CoincidentPointsGiveZeros) {
  const Cell_With_Derivatives cd = cubic(5.0f, V3{{0.01f, 0.01f, 0.01f}}, V3{{0.1f, 0.1f, 0.1f}});
  const V3 x{{0.3f, 0.2f, 0.1f}}, s{{0.001f, 0.001f, 0.001f}};
  float d = -1, sd = -1;
  qg::Distance_With_Sigma(cd.cell, cd.derm, x, x, s, s, d, sd);
  EXPECT_EQ(d, 0.0f);
  EXPECT_EQ(sd, 0.0f);
}

// The angle A-B-C in a cubic cell of 10 A with exact cell parameters, and
// its deviation for each set of fractional deviations of the three atoms.
struct Angle_Case {
  const char* what;
  V3 sa, sb, sc;
  float s;
};

void check_angle_cases(const V3& a, const V3& b, const V3& c, float want_angle,
                       std::initializer_list<Angle_Case> cases) {
  const Cell_With_Derivatives cd = cubic(10.0f);
  for (const Angle_Case& k : cases) {
    float ang = -1, sa = -1;
    qg::Angle_With_Sigma(cd.cell, cd.derm, a, b, c, k.sa, k.sb, k.sc, ang, sa);
    EXPECT_FALSE(qg::Error_Flag) << k.what;
    EXPECT_NEAR(ang, want_angle, 1.0e-3f) << k.what;
    ASSERT_TRUE(std::isfinite(sa)) << k.what;
    EXPECT_NEAR(sa, k.s, 1.0e-4f) << k.what;
  }
}

TEST(AngleWithSigma, RightAngleWithEqualBonds) {
  // 1.5 A bonds at 90 degrees, 0.01 A on the coordinates: an end atom turns
  // its bond by 0.01/1.5 rad across it, the central atom sqrt(2) times that
  // (it moves both bonds), so all three give 2 * 0.01/1.5 rad = 0.7639 deg.
  const V3 s{{0.001f, 0.001f, 0.001f}}, zero{};
  const float unit = 0.01f / 1.5f * DEG;
  check_angle_cases(V3{{0.35f, 0.2f, 0.5f}}, V3{{0.2f, 0.2f, 0.5f}}, V3{{0.2f, 0.05f, 0.5f}},
                    90.0f,
                    {{"all", s, s, s, 2.0f * unit},
                     {"centre", zero, s, zero, std::sqrt(2.0f) * unit},
                     {"end", s, zero, zero, unit},
                     // Along its own bond an end atom does not turn it.
                     {"end along the bond", V3{{0.001f, 0, 0}}, zero, zero, 0.0f}});
}

TEST(AngleWithSigma, StraightAngleIsFinite) {
  // A-B-C on a line, bonds 1.5 A, 0.01 A: along any normal p the end atoms
  // count 0.01/1.5 rad each and the centre twice that, so
  // s = sqrt(1 + 4 + 1) * 0.01/1.5 rad = 0.9357 deg; deviations along the
  // line do not bend it.
  const V3 s{{0.001f, 0.001f, 0.001f}}, along{{0.001f, 0, 0}}, across{{0, 0, 0.001f}};
  const float unit = 0.01f / 1.5f * DEG;
  check_angle_cases(V3{{0.35f, 0.5f, 0.5f}}, V3{{0.5f, 0.5f, 0.5f}}, V3{{0.65f, 0.5f, 0.5f}},
                    180.0f,
                    {{"all", s, s, s, std::sqrt(6.0f) * unit},
                     {"along", along, along, along, 0.0f},
                     {"across", across, across, across, std::sqrt(6.0f) * unit}});
}

TEST(AngleWithSigma, CellPart) {
  // The angle between the a and b axes is gamma: its deviation is that of
  // gamma whatever the edges and the other angles do.
  for (const char* frame : {"C", "A"}) {
    const Cell_With_Derivatives cd =
        make_cell(V3{{4, 5, 6}}, V3{{80, 100, 70}}, V3{{0.01f, 0.02f, 0.03f}},
                  V3{{0.2f, 0.25f, 0.3f}}, frame);
    const V3 zero{};
    float ang = -1, sa = -1;
    qg::Angle_With_Sigma(cd.cell, cd.derm, V3{{0.5f, 0, 0}}, V3{}, V3{{0, 0.25f, 0}}, zero, zero,
                         zero, ang, sa);
    EXPECT_NEAR(ang, 70.0f, 1.0e-3f) << frame;
    EXPECT_NEAR(sa, 0.3f, 1.0e-5f) << frame;
  }
}

TEST(AngleWithSigma, ExactDataGiveZeroAndZeroDistancesTheError) {
  const Cell_With_Derivatives cd = cubic(7.0f);
  const V3 zero{};
  float ang = -1, sa = -1;
  qg::Angle_With_Sigma(cd.cell, cd.derm, V3{{0.1f, 0.2f, 0.3f}}, V3{{0.3f, 0.2f, 0.1f}},
                       V3{{0.25f, 0.4f, 0.2f}}, zero, zero, zero, ang, sa);
  EXPECT_FALSE(qg::Error_Flag);
  EXPECT_EQ(sa, 0.0f);

  // The state is cleared on entry, so the good call after a failing one
  // leaves no error.
  const V3 s{{0.001f, 0.001f, 0.001f}};
  const V3 p{{0.1f, 0.2f, 0.3f}}, q{{0.3f, 0.2f, 0.1f}};
  for (const auto& [a, b, c] : {std::tuple{p, p, q}, std::tuple{p, q, q}, std::tuple{p, q, p}}) {
    ang = -1;
    sa = -1;
    qg::Angle_With_Sigma(cd.cell, cd.derm, a, b, c, s, s, s, ang, sa);
    EXPECT_TRUE(qg::Error_Flag);
    EXPECT_EQ(message(), "Some of the distances between atoms are zero!");
    EXPECT_EQ(ang, 0.0f);
    EXPECT_EQ(sa, 0.0f);
  }
  qg::Angle_With_Sigma(cd.cell, cd.derm, p, q, V3{{0.25f, 0.4f, 0.2f}}, s, s, s, ang, sa);
  EXPECT_FALSE(qg::Error_Flag);
  EXPECT_GT(sa, 0.0f);
}

TEST(TorsionWithSigma, SignsAndHandWorkedDeviations) {
  // Cubic cell of 1 A: fractional = Cartesian.  Bonds of 1 A, bond angles
  // 90 degrees: each end atom contributes sigma/1 rad, each central atom
  // sigma * A (or B) = sigma, so four equal deviations give 2 sigma rad.
  const Cell_With_Derivatives cd = cubic(1.0f);
  const V3 x0{{1, 0, 0}}, x1{}, x2{{0, 0, 1}};
  const float s = 0.01f;
  const V3 iso{{s, s, s}}, zero{};
  struct Case {
    V3 x3;
    float tau;
  };
  const Case cases[] = {{V3{{0.5f, std::sqrt(3.0f) / 2, 1}}, 60.0f},
                        {V3{{0.5f, -std::sqrt(3.0f) / 2, 1}}, -60.0f},
                        {V3{{1, 0, 1}}, 0.0f},
                        {V3{{0, 1, 1}}, 90.0f}};
  for (const Case& c : cases) {
    float tau = -999, st = -1;
    qg::Torsion_Angle_With_Sigma(cd.cell, x0, x1, x2, c.x3, zero, zero, zero, zero, tau, st);
    EXPECT_FALSE(qg::Error_Flag);
    EXPECT_NEAR(tau, c.tau, 1.0e-4f);
    EXPECT_EQ(st, 0.0f);
    qg::Torsion_Angle_With_Sigma(cd.cell, x0, x1, x2, c.x3, iso, iso, iso, iso, tau, st);
    EXPECT_NEAR(st, 2.0f * s * DEG, 1.0e-4f) << c.tau;
    qg::Torsion_Angle_With_Sigma(cd.cell, x0, x1, x2, c.x3, zero, zero, zero, iso, tau, st);
    EXPECT_NEAR(st, s * DEG, 1.0e-4f) << c.tau;
  }
  // Planar trans.
  float tau = 0, st = -1;
  qg::Torsion_Angle_With_Sigma(cd.cell, x0, x1, x2, V3{{-1, 0, 1}}, zero, zero, zero, zero, tau, st);
  EXPECT_NEAR(std::abs(tau), 180.0f, 1.0e-4f);
}

TEST(TorsionWithSigma, DegenerateGeometriesSetTheError) {
  const Cell_With_Derivatives cd = cubic(2.0f);
  const V3 s{{0.001f, 0.001f, 0.001f}};
  struct Case {
    V3 x0, x1, x2, x3;
    const char* message;
  };
  const Case cases[] = {
      {V3{{0.5f, 0, 0}}, V3{{0.5f, 0, 0}}, V3{{0, 0, 0.5f}}, V3{{0, 0.5f, 0.5f}},
       "Some of the distances between atoms are zero!"},
      {V3{{0.5f, 0, 0}}, V3{}, V3{{0, 0, 0.5f}}, V3{{0, 0, 0.5f}},
       "Some of the distances between atoms are zero!"},
      // x0, x1, x2 on a line.
      {V3{{0, 0, -0.5f}}, V3{}, V3{{0, 0, 0.5f}}, V3{{0.5f, 0, 0.5f}},
       "Problem in Torsion and Sigma routine!. Please check!"},
      // x1, x2, x3 on a line.
      {V3{{0.5f, 0, 0}}, V3{}, V3{{0, 0, 0.5f}}, V3{{0, 0, 1}},
       "Problem in Torsion and Sigma routine!. Please check!"},
  };
  for (const Case& c : cases) {
    float tau = -1, st = -1;
    qg::Clear_Geom_Error();
    qg::Torsion_Angle_With_Sigma(cd.cell, c.x0, c.x1, c.x2, c.x3, s, s, s, s, tau, st);
    EXPECT_TRUE(qg::Error_Flag);
    EXPECT_EQ(message(), c.message);
    EXPECT_EQ(tau, 0.0f);
    EXPECT_EQ(st, 0.0f);
  }
}

}  // namespace
