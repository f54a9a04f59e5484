// The magnetic reflection rules, applied to a record with the fields of the
// magnetic space-group record.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "quarzel/atoms/reflections_hkl.h"
#include "quarzel/atoms/reflections_magnetic.h"
#include "tests/quarzel/atoms/reflections_test_util.h"

namespace qr = quarzel::reflections;
namespace qs = quarzel::symmetry;
using plat::FArray;
using plat::FMat;
using plat::FVec;
using refltest::H3;

namespace {

using Moment_Operator = quarzel::magnetic::Magnetic_Operator_Type;

// A magnetic group record with one null centring vector, filled operator by
// operator.
struct Magnetic_Group : quarzel::magnetic::Magnetic_Space_Group_Type {
  Magnetic_Group() {
    Magnetic_Type = 1;
    N_Centring = 1;
    Centring_Vectors = FArray<float, 2>(3, 1);
    Anti_Centring_Vectors = FArray<float, 2>(3, 0);
  }

  // Appends an operator: rotation rows, translation, moment matrix rows.
  void add(const FMat<int, 3>& r, FVec<float, 3> t, const FMat<int, 3>& m, bool reduced) {
    const int n = static_cast<int>(Ops.size());
    FArray<qs::Symmetry_Operator_Type, 1> ops(n + 1);
    FArray<Moment_Operator, 1> mops(n + 1);
    for (int i = 1; i <= n; ++i) {
      ops(i) = Ops(i);
      mops(i) = Mag_Ops(i);
    }
    ops(n + 1).Rot = r;
    ops(n + 1).Tr = t;
    mops(n + 1).Rot = m;
    Ops = ops;
    Mag_Ops = mops;
    Multiplicity = n + 1;
    if (reduced) N_Reduced_Ops = n + 1;
  }
};

const FMat<int, 3> I3 = FMat<int, 3>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
const FMat<int, 3> MINUS_I3 = FMat<int, 3>::from_rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}});
const FMat<int, 3> FOUR_Z = FMat<int, 3>::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});

Magnetic_Group identity_only(int type) {
  Magnetic_Group g;
  g.Magnetic_Type = type;
  g.add(I3, {}, I3, true);
  return g;
}

std::vector<qr::Reflection_Type> generate(const Magnetic_Group& g, float smax, int& n) {
  FArray<qr::Reflection_Type, 1> list(5);  // replaced by the call
  qr::Generate_Magnetic_Reflections(refltest::cell(4, 4, 4, 90, 90, 90), g, smax, n, list);
  EXPECT_EQ(static_cast<int>(list.size()), n);
  return std::vector<qr::Reflection_Type>(list.begin(), list.end());
}

TEST(MagneticReflections, FamiliesOfTheIdentityGroup) {
  int n = -1;
  auto list = generate(identity_only(1), 0.0f, n);
  EXPECT_EQ(n, 0);
  // a = 4, s <= 0.18: the six (1 0 0) and twelve (1 1 0) type reflections,
  // h and -h in one family each.
  list = generate(identity_only(1), 0.18f, n);
  ASSERT_EQ(n, 9);
  std::set<std::array<int, 3>> seen;
  for (const auto& r : list) {
    EXPECT_EQ(r.Mult, 2);
    EXPECT_EQ(r.Contribution, 2);
    EXPECT_FALSE(r.H == (H3{{0, 0, 0}}));
    EXPECT_GE(r.H(1), 0);
    seen.insert({r.H(1), r.H(2), r.H(3)});
  }
  EXPECT_EQ(seen.size(), 9u);
  EXPECT_TRUE(seen.count({1, -1, 0}));   // not (-1, 1, 0)
  EXPECT_TRUE(seen.count({0, 1, 0}));    // more positive indices than (0, -1, 0)
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1].S, list[i].S);
}

TEST(MagneticReflections, FourfoldAxisJoinsEquivalents) {
  Magnetic_Group g;
  FMat<int, 3> r = I3;
  for (int k = 0; k < 4; ++k) {
    g.add(r, {}, r, true);
    FMat<int, 3> q{};
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        for (int m = 1; m <= 3; ++m) q(i, j) += FOUR_Z(i, m) * r(m, j);
    r = q;
  }
  int n = 0;
  const auto list = generate(g, 0.13f, n);
  // (1 0 0), (0 1 0) and their negatives form one family; (0 0 1) another.
  ASSERT_EQ(n, 2);
  EXPECT_EQ(list[0].Mult + list[1].Mult, 6);
  EXPECT_EQ(qr::Hkl_Multiplicity_Mgroup(H3{{1, 2, 3}}, g), 8);
  EXPECT_EQ(qr::Hkl_Multiplicity_Mgroup(H3{{1, 2, 3}}, identity_only(1)), 2);
  EXPECT_TRUE(qr::Hkl_Equivalent_Mgroup(H3{{1, 2, 3}}, H3{{2, -1, -3}}, g));
  EXPECT_FALSE(qr::Hkl_Equivalent_Mgroup(H3{{1, 2, 3}}, H3{{2, 1, 3}}, g));
}

TEST(MagneticReflections, CentringVectorsAndNuclearAbsences) {
  // Lattice test on the second centring vector: h + k odd never listed.
  Magnetic_Group c = identity_only(1);
  c.add(I3, {{0.5f, 0.5f, 0.0f}}, I3, false);
  c.N_Centring = 2;
  c.Centring_Vectors.resize(3, 2);
  c.Centring_Vectors(1, 2) = 0.5f;
  c.Centring_Vectors(2, 2) = 0.5f;
  int n = 0;
  for (const auto& r : generate(c, 0.3f, n)) EXPECT_EQ((r.H(1) + r.H(2)) % 2, 0);
  // The same translation without the lattice test: nuclear absences of a
  // grey group (type 2) are dropped, all others are only nuclear.
  c.N_Centring = 1;
  c.Magnetic_Type = 2;
  const auto grey = generate(c, 0.3f, n);
  ASSERT_GT(n, 0);
  for (const auto& r : grey) {
    EXPECT_EQ((r.H(1) + r.H(2)) % 2, 0);
    EXPECT_EQ(r.Contribution, 0);
  }
  // An anti-translation (moment reversed): h + k odd is only magnetic.
  Magnetic_Group a = identity_only(1);
  a.add(I3, {{0.5f, 0.5f, 0.0f}}, MINUS_I3, false);
  for (const auto& r : generate(a, 0.3f, n)) EXPECT_EQ(r.Contribution, (r.H(1) + r.H(2)) % 2 != 0 ? 1 : 0);
}

TEST(MagneticAbsence, RulesOfTheFourTypes) {
  // Types 1 and 3: the moment sum over the operators that leave h unchanged.
  Magnetic_Group t = identity_only(1);
  t.add(I3, {{0.0f, 0.0f, 0.5f}}, I3, false);
  EXPECT_TRUE(qr::Magnetic_Hkl_Absent(H3{{0, 0, 1}}, t));   // 3 - 3
  EXPECT_FALSE(qr::Magnetic_Hkl_Absent(H3{{0, 0, 2}}, t));  // 3 + 3
  t.Mag_Ops(2).Rot = MINUS_I3;
  t.Magnetic_Type = 3;
  EXPECT_FALSE(qr::Magnetic_Hkl_Absent(H3{{0, 0, 1}}, t));  // 3 + 3
  EXPECT_TRUE(qr::Magnetic_Hkl_Absent(H3{{0, 0, 2}}, t));   // 3 - 3
  Magnetic_Group empty;
  EXPECT_TRUE(qr::Magnetic_Hkl_Absent(H3{{1, 0, 0}}, empty));
  EXPECT_TRUE(qr::Magnetic_Hkl_Absent(H3{{1, 0, 0}}, identity_only(2)));
  // Type 4: by the anti-centring vectors.
  Magnetic_Group b = identity_only(4);
  EXPECT_TRUE(qr::Magnetic_Hkl_Absent(H3{{1, 0, 0}}, b));
  b.N_Anti_Centring = 1;
  b.Anti_Centring_Vectors.resize(3, 1);
  b.Anti_Centring_Vectors(1, 1) = 0.5f;
  EXPECT_FALSE(qr::Magnetic_Hkl_Absent(H3{{1, 0, 0}}, b));
  EXPECT_TRUE(qr::Magnetic_Hkl_Absent(H3{{2, 0, 0}}, b));
  EXPECT_FALSE(qr::Magnetic_Hkl_Absent(H3{{1, 0, 0}}, identity_only(5)));
  EXPECT_TRUE(qr::Hkl_Absent_Mgroup(H3{{1, 2, 1}}, t));  // nuclear: l odd
  EXPECT_FALSE(qr::Hkl_Absent_Mgroup(H3{{1, 0, 0}}, t));
  EXPECT_FALSE(qr::Hkl_Absent_Mgroup(H3{{1, 0, 0}}, identity_only(1)));
}

}  // namespace
