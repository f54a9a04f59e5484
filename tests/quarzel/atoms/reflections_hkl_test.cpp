// Absence, equivalence, multiplicity, equivalent sets, sin(theta)/lambda and
// Cartesian unit vectors of single reflections.
#include <gtest/gtest.h>

#include "quarzel/atoms/reflections_hkl.h"
#include "tests/quarzel/atoms/reflections_test_util.h"

namespace qr = quarzel::reflections;
namespace qs = quarzel::symmetry;
using refltest::H3;
using plat::FMat;
using plat::FVec;

namespace {

// The identity and its copy shifted by t, as the operator list of a group.
qs::Space_Group_Type translation_group(float t1, float t2, float t3) {
  // Since the second operator has the same rotation, each reflection is its own image under it,
  // and is present just when h.t is a whole number. The tests can so choose the phase freely
  // through t.
  qs::Space_Group_Type g;
  g.Num_Reduced_Ops = 1;
  g.Centre_Code = 1;
  g.Multiplicity = 2;
  g.Ops.resize(2);
  for (int k = 1; k <= 2; ++k)
    for (int i = 1; i <= 3; ++i) g.Ops(k).Rot(i, i) = 1;
  g.Ops(2).Tr = FVec<float, 3>{{t1, t2, t3}};
  return g;
}

TEST(HklAbsent, CentringTranslationAndNullVector) {
  const auto g = translation_group(0.5f, 0.5f, 0.0f);
  // Here h.t = (h+k)/2, whole for even h+k. The remainder is compared with 0 and not with 1
  // because % gives -1 for negative odd sums.
  for (int h = -3; h <= 3; ++h)
    for (int k = -3; k <= 3; ++k)
      for (int l = -2; l <= 2; ++l)
        EXPECT_EQ(qr::Hkl_Absent(H3{{h, k, l}}, g), (h + k) % 2 != 0) << h << k << l;
  EXPECT_FALSE(qr::Hkl_Absent(H3{{0, 0, 0}}, refltest::group("F d -3 m")));
  // Without operators there is nothing to forbid a reflection, so the answer is false.
  EXPECT_FALSE(qr::Hkl_Absent(H3{{1, 0, 0}}, qs::Space_Group_Type{}));
}

TEST(HklAbsent, PhaseWithinTheToleranceLeavesTheReflection) {
  // The tolerance on h.t lies between 0.0001 and 0.001. It absorbs rounding in translations such
  // as 1/3, which a float can't hold exactly.
  EXPECT_FALSE(qr::Hkl_Absent(H3{{1, 0, 0}}, translation_group(0.0001f, 0, 0)));
  EXPECT_TRUE(qr::Hkl_Absent(H3{{1, 0, 0}}, translation_group(0.001f, 0, 0)));
  EXPECT_FALSE(qr::Hkl_Absent_Real(FVec<float, 3>{{1.0f, 0, 0}}, translation_group(0.0001f, 0, 0)));
  EXPECT_TRUE(qr::Hkl_Absent_Real(FVec<float, 3>{{1.0f, 1.0f, 0}}, translation_group(0.5f, 0, 0)));
}

TEST(HklAbsent, ScrewAxisAndGlidePlane) {
  const auto g = refltest::group("P 1 21/c 1");  // 0k0: k = 2n, h0l: l = 2n
  EXPECT_TRUE(qr::Hkl_Absent(H3{{0, 1, 0}}, g));
  EXPECT_FALSE(qr::Hkl_Absent(H3{{0, 2, 0}}, g));
  EXPECT_TRUE(qr::Hkl_Absent(H3{{2, 0, 1}}, g));
  // (2 1 1) has odd l like (2 0 1), but with k = 1 it lies outside the zone h0l, so the glide
  // plane doesn't map it onto itself and can't extinguish it.
  EXPECT_FALSE(qr::Hkl_Absent(H3{{2, 1, 1}}, g));
}

TEST(HklLatticeAbsent, EveryCentringTranslationCounts) {
  // Translations are the columns of f, while fv holds them as rows, hence the swapped indices in
  // the copy. The first is the zero vector.
  FMat<float, 3, 4> f{};
  const float fv[4][3] = {{0, 0, 0}, {0.5f, 0.5f, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}};
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 3; ++i) f(i, j) = fv[j - 1][i - 1];
  plat::Matrix_View<const float> v(f.data(), 3, 4);
  // The last argument says how many columns count. With 1, just the zero translation is tested and
  // nothing is absent; with 2, (1 0 0) gives h.t = 0.5 and is absent.
  EXPECT_FALSE(qr::Hkl_Lattice_Absent(H3{{1, 0, 0}}, v, 1));
  EXPECT_TRUE(qr::Hkl_Lattice_Absent(H3{{1, 0, 0}}, v, 2));
  EXPECT_FALSE(qr::Hkl_Lattice_Absent(H3{{1, 1, 0}}, v, 2));
  // h + k even but k + l odd: only the third translation forbids it.
  EXPECT_TRUE(qr::Hkl_Lattice_Absent(H3{{1, 1, 0}}, v, 4));
  EXPECT_FALSE(qr::Hkl_Lattice_Absent(H3{{1, 1, 1}}, v, 4));
  EXPECT_FALSE(qr::Hkl_Lattice_Absent(H3{{2, 0, 0}}, v, 4));
  // Rhombohedral centring: -h + k + l = 3n.
  FMat<float, 3, 3> r{};
  // The second translation asks for 2h+k+l = 3n, which differs from -h+k+l by 3h and so is the
  // same condition. The third follows from it. Thirds are inexact in float, so the phases rely on
  // the tolerance.
  const float rv[3][3] = {{0, 0, 0}, {2.0f / 3, 1.0f / 3, 1.0f / 3}, {1.0f / 3, 2.0f / 3, 2.0f / 3}};
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) r(i, j) = rv[j - 1][i - 1];
  plat::Matrix_View<const float> rvw(r.data(), 3, 3);
  for (int h = -3; h <= 3; ++h)
    for (int k = -3; k <= 3; ++k)
      for (int l = -3; l <= 3; ++l)
        EXPECT_EQ(qr::Hkl_Lattice_Absent(H3{{h, k, l}}, rvw, 3), (-h + k + l) % 3 != 0) << h << k << l;
}

TEST(HklEquivalent, FriedelMatesAndInversionOffTheOrigin) {
  const auto p2 = refltest::group("P 1 2 1");
  const H3 h{{1, 2, 3}}, m{{-1, -2, -3}};
  // The twofold axis along b gives (1 2 3) and (-1 2 -3). The inverted vector is neither, so it
  // needs Friedel's law, which is off when the argument is omitted.
  EXPECT_FALSE(qr::Hkl_Equivalent(h, m, p2));
  EXPECT_FALSE(qr::Hkl_Equivalent(h, m, p2, false));
  EXPECT_TRUE(qr::Hkl_Equivalent(h, m, p2, true));
  EXPECT_TRUE(qr::Hkl_Equivalent(h, H3{{-1, 2, -3}}, p2));
  EXPECT_FALSE(qr::Hkl_Equivalent(h, H3{{1, -2, 3}}, p2));
  EXPECT_TRUE(qr::Hkl_Equivalent(h, H3{{1, -2, 3}}, p2, true));
  // P n n n with the inversion off the origin: -h is an image of h.
  const auto pnnn = refltest::group("P n n n:1");
  // This makes sure that the inversion is off the origin, so the next lines test that it is still
  // found among the operators without Friedel's law.
  ASSERT_EQ(pnnn.Centre_Code, 0);
  EXPECT_TRUE(qr::Hkl_Equivalent(h, m, pnnn));
  EXPECT_TRUE(qr::Hkl_Equivalent(h, H3{{1, -2, 3}}, pnnn, false));
  EXPECT_TRUE(qr::Hkl_Equivalent_Real(FVec<float, 3>{{1, 2, 3}}, FVec<float, 3>{{-1.0001f, 2, -3}}, p2));
  // With no operators not even the identity is tried, so a reflection is not equivalent to itself.
  EXPECT_FALSE(qr::Hkl_Equivalent(h, h, qs::Space_Group_Type{}));
}

// Multiplicities counted by hand: the distinct images under the point group,
// the Friedel mates added when Friedel's law holds.
TEST(HklMultiplicity, TrueCountWithAndWithoutFriedel) {
  // In P 1 2 1, (1 0 1) goes to (-1 0 -1), its own mate, so the count stays 2 with Friedel's law.
  // (0 1 0) lies on the axis and has one image, so its mate raises 1 to 2.
  struct Case {
    const char* group;
    H3 h;
    int without, with;
  } cases[] = {
      {"P 1", {{1, 2, 3}}, 1, 2},       {"P -1", {{1, 2, 3}}, 2, 2},
      {"P 1 2 1", {{1, 2, 3}}, 2, 4},   {"P 1 2 1", {{1, 0, 1}}, 2, 2},
      {"P 1 2 1", {{0, 1, 0}}, 1, 2},   {"P 1 2/m 1", {{1, 0, 1}}, 2, 2},
      {"P 1 2/m 1", {{1, 2, 3}}, 4, 4}, {"P 2 2 2", {{1, 2, 3}}, 4, 8},
      {"P n n n:1", {{1, 2, 3}}, 8, 8}, {"P n n n:1", {{1, 0, 0}}, 2, 2},
      {"P 4", {{1, 2, 3}}, 4, 8},       {"P 4/n:1", {{1, 2, 3}}, 8, 8},
      {"P 3", {{1, 2, 3}}, 3, 6},       {"P 6 2 2", {{1, 2, 3}}, 12, 24},
      {"P m -3 m", {{1, 0, 0}}, 6, 6},  {"P m -3 m", {{1, 1, 0}}, 12, 12},
      {"F m -3 m", {{1, 1, 1}}, 8, 8},  {"P m -3 m", {{1, 2, 3}}, 48, 48},
      {"P 2 3", {{1, 2, 3}}, 12, 24},   {"F d -3 m:1", {{1, 2, 3}}, 48, 48},
  };
  for (const auto& c : cases) {
    const auto g = refltest::group(c.group);
    EXPECT_EQ(qr::Hkl_Multiplicity(c.h, g, false), c.without) << c.group;
    EXPECT_EQ(qr::Hkl_Multiplicity(c.h, g, true), c.with) << c.group;
    // Indices this small convert to float exactly, so the real version must give the same counts
    // as the integer one.
    const FVec<float, 3> r{{float(c.h(1)), float(c.h(2)), float(c.h(3))}};
    EXPECT_EQ(qr::Hkl_Multiplicity_Real(r, g, false), c.without) << c.group;
    EXPECT_EQ(qr::Hkl_Multiplicity_Real(r, g, true), c.with) << c.group;
  }
  // No operators: 1, or 2 with Friedel's law.
  EXPECT_EQ(qr::Hkl_Multiplicity(H3{{1, 2, 3}}, qs::Space_Group_Type{}, false), 1);
  EXPECT_EQ(qr::Hkl_Multiplicity(H3{{1, 2, 3}}, qs::Space_Group_Type{}, true), 2);
}

TEST(HklEquivalentSet, ListsEachEquivalentOnce) {
  FMat<int, 3, 8> buf{};
  plat::Matrix_View<int> list(buf.data(), 3, 8);
  auto column = [&](int j) { return H3{{list(1, j), list(2, j), list(3, j)}}; };
  int n = 0;
  const auto p2 = refltest::group("P 1 2 1");
  qr::Hkl_Equivalent_Set(H3{{1, 2, 3}}, p2, true, n, list);
  // The images under the operators come first, in operator order, and the negatives of both
  // follow. The list must have room for all of them; eight columns are ample here.
  ASSERT_EQ(n, 4);
  EXPECT_EQ(column(1), (H3{{1, 2, 3}}));
  EXPECT_EQ(column(2), (H3{{-1, 2, -3}}));
  EXPECT_EQ(column(3), (H3{{-1, -2, -3}}));
  EXPECT_EQ(column(4), (H3{{1, -2, 3}}));
  qr::Hkl_Equivalent_Set(H3{{1, 0, 1}}, p2, false, n, list);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(column(2), (H3{{-1, 0, -1}}));
  // Friedel false with the inversion at the origin: the image equal to the
  // negative of h is not listed twice.
  qr::Hkl_Equivalent_Set(H3{{1, 0, 1}}, refltest::group("P 1 2/m 1"), false, n, list);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(column(1), (H3{{1, 0, 1}}));
  EXPECT_EQ(column(2), (H3{{-1, 0, -1}}));
  // The first call left (-1 -2 -3) in this column, so the zeros show that the function clears the
  // columns behind the n it reports.
  EXPECT_EQ(column(3), (H3{{0, 0, 0}}));
  FMat<float, 3, 8> rbuf{};
  plat::Matrix_View<float> rlist(rbuf.data(), 3, 8);
  qr::Hkl_Equivalent_Set_Real(FVec<float, 3>{{0.5f, 0.0f, 0.25f}}, p2, true, n, rlist);
  // The count is 2 and not 4 because the twofold image of (0.5 0 0.25) is already its negative, so
  // the Friedel mates add nothing new.
  ASSERT_EQ(n, 2);
  EXPECT_FLOAT_EQ(rlist(1, 2), -0.5f);
  EXPECT_FLOAT_EQ(rlist(3, 2), -0.25f);
}

TEST(HklSinThetaLambda, CubicAndMonoclinicCells) {
  const auto cubic = refltest::cell(4, 4, 4, 90, 90, 90);
  EXPECT_FLOAT_EQ(qr::Hkl_Sin_Theta_Lambda_Int(H3{{1, 0, 0}}, cubic), 0.125f);
  EXPECT_NEAR(qr::Hkl_Sin_Theta_Lambda_Int(H3{{1, 1, 0}}, cubic), 0.1767767f, 1e-7f);
  EXPECT_FLOAT_EQ(qr::Hkl_Sin_Theta_Lambda(FVec<float, 3>{{0.5f, 0, 0}}, cubic), 0.0625f);
  // a 5, b 6, c 7, beta 100: 1/d^2 = (h^2/a^2 + l^2/c^2 - 2hl cos(beta)/ac)/sin^2(beta) for (1 0 1).
  const auto mono = refltest::cell(5, 6, 7, 90, 100, 90);
  // With cos(100) = -0.17365, the sum 0.04 + 0.02041 + 0.00992 = 0.07033 divided by 0.96985 is
  // 0.07252. Half its root is 0.13465. For (-1 0 1) the cross term changes sign.
  EXPECT_NEAR(qr::Hkl_Sin_Theta_Lambda_Int(H3{{1, 0, 1}}, mono), 0.13464545f, 2e-6f);
  EXPECT_NEAR(qr::Hkl_Sin_Theta_Lambda_Int(H3{{-1, 0, 1}}, mono),
              qr::Hkl_Sin_Theta_Lambda(FVec<float, 3>{{-1, 0, 1}}, mono), 1e-7f);
}

TEST(HklCartesianUnit, DirectionsOfScatteringVectors) {
  const auto cubic = refltest::cell(4, 4, 4, 90, 90, 90);
  const auto u = qr::Hkl_Cartesian_Unit_Int(H3{{1, 1, 0}}, cubic);
  EXPECT_NEAR(u(1), 0.70710678f, 1e-6f);
  EXPECT_NEAR(u(2), 0.70710678f, 1e-6f);
  EXPECT_NEAR(u(3), 0.0f, 1e-6f);
  // Hexagonal cell, z along c and x along a*: (1 0 0) along x, (0 0 1)
  // along z, (0 1 0) along b*, in the xy plane at 60 degrees from x.
  const auto hex = refltest::cell(5, 5, 8, 90, 90, 120);
  const auto x = qr::Hkl_Cartesian_Unit(FVec<float, 3>{{1, 0, 0}}, hex);
  EXPECT_NEAR(x(1), 1.0f, 1e-6f);
  EXPECT_NEAR(x(2), 0.0f, 1e-6f);
  const auto z = qr::Hkl_Cartesian_Unit_Int(H3{{0, 0, 1}}, hex);
  EXPECT_NEAR(z(3), 1.0f, 1e-6f);
  // A gamma of 120 degrees makes the angle between a* and b* 180 - 120 = 60, so the components are
  // cos 60 = 0.5 and sin 60 = 0.866.
  const auto b = qr::Hkl_Cartesian_Unit_Int(H3{{0, 1, 0}}, hex);
  EXPECT_NEAR(b(1), 0.5f, 1e-6f);
  EXPECT_NEAR(b(2), 0.8660254f, 1e-6f);
  EXPECT_NEAR(b(3), 0.0f, 1e-6f);
}

TEST(HklRotateAndEqual, RowVectorImagesAndTolerance) {
  // Fourfold rotation x,y,z -> -y,x,z: (h k l) R = (k, -h, l).
  FMat<int, 3> r = FMat<int, 3>::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});
  // The first index takes the first column of R: 1*0 + 2*1 + 3*0 = 2, and the second takes the
  // next: 1*(-1) = -1. Multiplying R by a column vector would give (-2, 1, 3) instead.
  EXPECT_EQ(qr::Hkl_Rotate_Int(H3{{1, 2, 3}}, r), (H3{{2, -1, 3}}));
  const auto f = qr::Hkl_Rotate_Real(FVec<float, 3>{{0.5f, 0.25f, 1}}, r);
  EXPECT_FLOAT_EQ(f(1), 0.25f);
  EXPECT_FLOAT_EQ(f(2), -0.5f);
  // The real comparison allows a difference between 0.0002 and 0.0003 per index, while the integer
  // one below is exact.
  EXPECT_TRUE(qr::Hkl_Equal_Real(FVec<float, 3>{{0.5f, 0, 0}}, FVec<float, 3>{{0.5002f, 0, 0}}));
  EXPECT_FALSE(qr::Hkl_Equal_Real(FVec<float, 3>{{0.5f, 0, 0}}, FVec<float, 3>{{0.5003f, 0, 0}}));
  EXPECT_TRUE(qr::Hkl_Equal_Int(H3{{1, -2, 3}}, H3{{1, -2, 3}}));
  EXPECT_FALSE(qr::Hkl_Equal_Int(H3{{1, -2, 3}}, H3{{1, 2, 3}}));
}

}  // namespace
