/*
 * Converts moments from spherical to cell or Cartesian-based components and moves points by
 * symmetry operators or into local frames. The routines are independent, but two of them also
 * overwrite namespace-wide copies of their last result.
 */
#include "engine/output/frame_tools.h"

#include "quarzel/math/math_trig.h"

namespace engine::output {

using quarzel::math::Cos_Deg;
using quarzel::math::Sin_Deg;

Vec3 Last_Cartesian_Moment{}, Last_Frame_Point{};

bool In_Range(float x, float lo, float hi) { return lo <= x && x <= hi; }

void Sph_Moment_Components(float m, float phi, float theta, float gamma, Vec3& out) {
  const float st = m * Sin_Deg(theta), cp = Cos_Deg(phi), sp = Sin_Deg(phi);
  const float sg = Sin_Deg(gamma), cg = Cos_Deg(gamma);
  // Gamma must not be 0 or 180, as its sine divides. With gamma = 120 and phi = 120 the bracket is
  // -0.5 + 0.5 = 0, leaving the in-plane moment wholly along b.
  out(1) = st * (cp - sp * cg / sg);
  out(2) = st * sp / sg;
  out(3) = m * Cos_Deg(theta);
}

void Sph_Moment_Cart_Components(float m, float phi, float theta, const Mat3& b, const Vec3& s, Vec3& out) {
  Vec3 c;
  const float st = m * Sin_Deg(theta);
  c(1) = st * Cos_Deg(phi);
  c(2) = st * Sin_Deg(phi);
  c(3) = m * Cos_Deg(theta);
  Last_Cartesian_Moment = c;
  for (int i = 1; i <= 3; ++i) out(i) = s(i) * (b(i, 1) * c(1) + b(i, 2) * c(2) + b(i, 3) * c(3));
}

void Apply_Real_Symop(const Mat3& r, const Vec3& v, Vec3& out, const Vec3& t, int n) {
  const float fn = static_cast<float>(n);
  // The separate result lets out be the same vector as v.
  Vec3 w;
  for (int i = 1; i <= 3; ++i) w(i) = r(i, 1) * v(1) + r(i, 2) * v(2) + r(i, 3) * v(3) + fn * t(i);
  out = w;
}

void Frame_Transform_Point(const Mat3& a, const Vec3& o, Vec3& p) {
  Vec3 d, q;
  for (int i = 1; i <= 3; ++i) d(i) = p(i) - o(i);
  for (int i = 1; i <= 3; ++i) q(i) = a(1, i) * d(1) + a(2, i) * d(2) + a(3, i) * d(3);
  p = q;
  Last_Frame_Point = q;
}

}  // namespace engine::output
