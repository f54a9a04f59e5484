// The range test, moment components and frame routines of the result output.
#include "engine/output/frame_tools.h"

#include <gtest/gtest.h>

namespace {

namespace out = engine::output;

TEST(Frame_Tools, Cases) {
  // In_Range: both ends included; an empty range holds nothing.
  EXPECT_TRUE(out::In_Range(2.5f, 2.5f, 2.5f));
  EXPECT_TRUE(out::In_Range(1.0f, 1.0f, 2.0f));
  EXPECT_TRUE(out::In_Range(2.0f, 1.0f, 2.0f));
  EXPECT_FALSE(out::In_Range(2.0001f, 1.0f, 2.0f));
  EXPECT_FALSE(out::In_Range(1.5f, 2.0f, 1.0f));

  // Moment of 2 with phi 30, theta 60: the Cartesian moment for gamma 90,
  // the oblique components for gamma 120 worked by hand.
  out::Vec3 m;
  out::Sph_Moment_Components(2.0f, 30.0f, 60.0f, 90.0f, m);
  EXPECT_NEAR(m(1), 1.5f, 1e-5f);           // 2 sin60 cos30
  EXPECT_NEAR(m(2), 0.8660254f, 1e-5f);     // 2 sin60 sin30
  EXPECT_NEAR(m(3), 1.0f, 1e-5f);           // 2 cos60
  out::Sph_Moment_Components(2.0f, 30.0f, 60.0f, 120.0f, m);
  EXPECT_NEAR(m(1), 2.0f, 1e-5f);           // sqrt3 (cos30 + sin30 / sqrt3)
  EXPECT_NEAR(m(2), 1.0f, 1e-5f);           // sqrt3 sin30 / sin120

  // Identity matrix and unit scales give the Cartesian moment; the scales
  // act on rows.
  out::Mat3 id = out::Mat3::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  out::Vec3 ones{{1.0f, 1.0f, 1.0f}}, scales{{2.0f, 1.0f, 0.5f}};
  out::Sph_Moment_Cart_Components(2.0f, 30.0f, 60.0f, id, ones, m);
  EXPECT_NEAR(m(1), 1.5f, 1e-5f);
  EXPECT_NEAR(m(2), 0.8660254f, 1e-5f);
  EXPECT_NEAR(m(3), 1.0f, 1e-5f);
  const out::Mat3 b = out::Mat3::from_rows({{0, 1, 0}, {1, 0, 0}, {0, 0, 2}});
  out::Sph_Moment_Cart_Components(2.0f, 30.0f, 60.0f, b, scales, m);
  EXPECT_NEAR(m(1), 2.0f * 0.8660254f, 1e-5f);
  EXPECT_NEAR(m(2), 1.5f, 1e-5f);
  EXPECT_NEAR(m(3), 1.0f, 1e-5f);
  EXPECT_NEAR(out::Last_Cartesian_Moment(1), 1.5f, 1e-5f);

  // A symmetry operator: n 0 ignores t, n -1 subtracts it.
  const out::Mat3 r = out::Mat3::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});
  const out::Vec3 v{{0.1f, 0.2f, 0.3f}}, t{{0.5f, 0.5f, 0.25f}};
  out::Vec3 o;
  out::Apply_Real_Symop(r, v, o, t, 0);
  EXPECT_FLOAT_EQ(o(1), -0.2f);
  EXPECT_FLOAT_EQ(o(2), 0.1f);
  EXPECT_FLOAT_EQ(o(3), 0.3f);
  out::Apply_Real_Symop(r, v, o, t, -1);
  EXPECT_FLOAT_EQ(o(1), -0.7f);
  EXPECT_FLOAT_EQ(o(2), -0.4f);
  EXPECT_FLOAT_EQ(o(3), 0.05f);
  out::Apply_Real_Symop(r, v, o, t, 2);
  EXPECT_FLOAT_EQ(o(1), 0.8f);

  // Frame: identity with o = p gives the origin; otherwise the columns of A
  // are the new axes.
  out::Vec3 p{{1.0f, 2.0f, 3.0f}};
  out::Frame_Transform_Point(id, p, p);
  EXPECT_FLOAT_EQ(p(1), 0.0f);
  EXPECT_FLOAT_EQ(p(2), 0.0f);
  EXPECT_FLOAT_EQ(p(3), 0.0f);
  p = out::Vec3{{1.0f, 2.0f, 3.0f}};
  const out::Vec3 origin{{1.0f, 0.0f, 0.0f}};
  out::Frame_Transform_Point(r, origin, p);  // columns (0,1,0), (-1,0,0), (0,0,1); d = (0,2,3)
  EXPECT_FLOAT_EQ(p(1), 2.0f);
  EXPECT_FLOAT_EQ(p(2), 0.0f);
  EXPECT_FLOAT_EQ(p(3), 3.0f);
  EXPECT_FLOAT_EQ(out::Last_Frame_Point(1), 2.0f);
}

}  // namespace
