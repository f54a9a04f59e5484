// Site symmetry: multiplicities, stabilisers, orbits and split orbits of
// positions in built groups, and operator products.
#include <gtest/gtest.h>

#include "quarzel/math/math_state.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_site.h"
#include "symmetry_test_util.h"

// The names of this file, apart from those of the tests compiled with it.
namespace symmetry_site_test {

namespace qs = quarzel::symmetry;
using plat::FArray;
using plat::FVec;

namespace {

// Builds the group from its symbol. The check is an EXPECT because gtest's ASSERT macros need a
// function returning void, so a failed build is reported and the test still goes on with the
// record.
qs::Space_Group_Type group(const char* symbol) {
  qs::Space_Group_Type g;
  qs::Set_SpaceGroup(symbol, g);
  EXPECT_FALSE(qs::Error_Flag) << symbol;
  return g;
}

}  // namespace

TEST(SiteSymmetry, MultiplicityAndStabiliser) {
  struct Case {
    const char* symbol;
    FVec<float, 3> x;
    int multiplicity, stabiliser;
  };
  // At exact positions multiplicity times stabiliser gives the order of the group: 2 * 8 = 16 for
  // P 4/m m m, 8 * 24 = 192 for F m -3 m. The last case breaks this on purpose: inversion takes y
  // = 0.50045 to 0.49955, near enough to merge the sites, yet the stabiliser still holds the
  // identity alone.
  const Case cases[] = {
      {"P 4/m m m", {0.5f, 0.5f, 0.3f}, 2, 8},
      {"P 4/m m m", {0.13f, 0.27f, 0.41f}, 16, 1},
      {"P 4/m m m", {0.0f, 0.0f, 0.0f}, 1, 16},
      {"F m -3 m", {0.11f, 0.23f, 0.37f}, 192, 1},
      {"F m -3 m", {0.25f, 0.25f, 0.25f}, 8, 24},
      {"C 1 2/c 1", {0.0f, 0.3f, 0.25f}, 4, 2},
      // Images 0.0009 apart count as one site.
      {"P -1", {0.5f, 0.50045f, 0.0f}, 1, 1},
  };
  for (const Case& c : cases) {
    const qs::Space_Group_Type g = group(c.symbol);
    EXPECT_EQ(qs::Site_Multiplicity(c.x, g), c.multiplicity) << c.symbol;
    int n = 0;
    // No crystallographic point group has more than 48 operations, so 48 entries suffice for a
    // stabiliser.
    FArray<int, 1> ops(48);
    FArray<float, 2> tr(3, 48);
    qs::Site_Stabilizer(c.x, g, n, ops, tr);
    EXPECT_EQ(n, c.stabiliser) << c.symbol;
    EXPECT_EQ(ops(1), 1);
    EXPECT_FLOAT_EQ(qs::Site_Multiplicity_Fraction(c.x, g),
                    static_cast<float>(c.multiplicity) / static_cast<float>(g.Multiplicity));
  }
}

TEST(SiteSymmetry, StabiliserTranslation) {
  // P 1 2 1: the twofold axis at x = 1/2 sends (1/2, y, 0) to (-1/2, y, 0).
  const qs::Space_Group_Type g = group("P 1 2 1");
  int n = 0;
  FArray<int, 1> ops(48);
  FArray<float, 2> tr(3, 48);
  qs::Site_Stabilizer({0.5f, 0.3f, 0.0f}, g, n, ops, tr);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(ops(2), 2);
  // The second index is the place in the stabiliser list, not the operator number. The axis gives
  // x = -1/2, and adding 1 brings it back to 1/2.
  EXPECT_FLOAT_EQ(tr(1, 2), 1.0f);
  EXPECT_FLOAT_EQ(tr(2, 2), 0.0f);
  EXPECT_FLOAT_EQ(tr(3, 2), 0.0f);
}

TEST(SiteSymmetry, Orbits) {
  const qs::Space_Group_Type c2c = group("C 1 2/c 1");
  int n = 0;
  FArray<float, 2> orbit(3, 192);
  FArray<int, 1> ops(192);
  qs::Position_Orbit({1.25f, 0.1f, 0.2f}, c2c, n, orbit, &ops);
  EXPECT_EQ(n, 8);
  EXPECT_FLOAT_EQ(orbit(1, 1), 1.25f);  // the position as given
  for (int k = 2; k <= n; ++k)
    for (int i = 1; i <= 3; ++i) {
      EXPECT_GE(orbit(i, k), 0.0f);
      EXPECT_LT(orbit(i, k), 1.0f);
    }
  EXPECT_EQ(ops(1), 1);
  // Images that differ by a lattice centring now count once, so the 8 positions become 4, and
  // coordinates are reduced to [-1/2, 1/2) instead of [0, 1).
  qs::Position_Orbit({0.25f, 0.1f, 0.2f}, c2c, n, orbit, nullptr, {.lattice = true, .centred = true});
  EXPECT_EQ(n, 4);
  for (int k = 1; k <= n; ++k)
    for (int i = 1; i <= 3; ++i) {
      EXPECT_GE(orbit(i, k), -0.5f);
      EXPECT_LT(orbit(i, k), 0.5f);
    }

  // With the default tolerance images 0.0009 apart stay distinct.
  const qs::Space_Group_Type p1 = group("P -1");
  // Site_Multiplicity gives 1 for this same position, so the two functions are not interchangeable
  // near a special position.
  qs::Position_Orbit({0.5f, 0.50045f, 0.0f}, p1, n, orbit);
  EXPECT_EQ(n, 2);

  // The orbit of P 21/c split under the twofold screw alone: two pairs.
  const qs::Space_Group_Type p21c = group("P 1 21/c 1");
  FArray<int, 1> list(4), labels(192);
  list(1) = 1;
  list(2) = 2;
  list(3) = 0;
  qs::Position_Orbit_Split({0.1f, 0.2f, 0.3f}, p21c, list, n, orbit, labels);
  ASSERT_EQ(n, 4);
  // Positions related by the listed operators share a label, and the four come out grouped by it.
  EXPECT_EQ(labels(1), 1);
  EXPECT_EQ(labels(2), 1);
  EXPECT_EQ(labels(3), 2);
  EXPECT_EQ(labels(4), 2);
}

TEST(SiteSymmetry, ProductOfOperators) {
  qs::Symmetry_Operator_Type a, b;
  for (int i = 1; i <= 3; ++i) a.Rot(i, i) = b.Rot(i, i) = 1;
  a.Tr = FVec<float, 3>{0.5f, 0.0f, 0.0f};
  b.Tr = FVec<float, 3>{0.75f, 0.0f, 0.0f};
  // 0.5 + 0.75 = 1.25, which is reduced into the cell unless the third argument is false.
  EXPECT_FLOAT_EQ(qs::Product_Symmetry_Ops(a, b).Tr(1), 0.25f);
  EXPECT_FLOAT_EQ(qs::Product_Symmetry_Ops(a, b, false).Tr(1), 1.25f);
  qs::Symmetry_Operator_Type four;
  four.Rot(1, 2) = -1;
  four.Rot(2, 1) = 1;
  four.Rot(3, 3) = 1;
  four.Tr = FVec<float, 3>{0.0f, 0.0f, 0.25f};
  // The right operand acts first: b gives (x+3/4, y, z), which four turns into (-y, x+3/4, z+1/4).
  // The opposite order would put the 3/4 on the first component.
  const qs::Symmetry_Operator_Type p = qs::Product_Symmetry_Ops(four, b);
  EXPECT_EQ(symtest::key_of(p.Rot, p.Tr), symtest::key_of_text("-y,x+3/4,z+1/4"));
}

}  // namespace symmetry_site_test
