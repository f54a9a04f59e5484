// Reflection lists: the main generator, the size estimate, the ordered and
// box generators and the phase transform.
#include <gtest/gtest.h>

#include <vector>

#include "quarzel/atoms/reflections_generate.h"
#include "quarzel/atoms/reflections_hkl.h"
#include "tests/quarzel/atoms/reflections_test_util.h"

namespace qr = quarzel::reflections;
namespace qs = quarzel::symmetry;
using refltest::H3;
using plat::FVec;

namespace {

// The list is returned at its full capacity, with default records after the first n, so callers
// must take the length from n and not from size().
std::vector<qr::Reflection_Type> generate(const qs::Space_Group_Type& g, const quarzel::cell::Cell_Type& c,
                                          bool friedel, float l1, float l2, int capacity, int& n) {
  std::vector<qr::Reflection_Type> list(static_cast<std::size_t>(capacity));
  qr::Generate_Reflection_List(c, g, friedel, l1, l2, n, plat::Vector_View<qr::Reflection_Type>(list));
  return list;
}

// The search stops at n because the default records behind it hold (0 0 0) and are no reflections.
// n must not exceed the list size.
bool listed(const std::vector<qr::Reflection_Type>& list, int n, const H3& h) {
  for (int i = 0; i < n; ++i)
    if (list[static_cast<std::size_t>(i)].H == h) return true;
  return false;
}

TEST(GenerateReflectionList, CubicExamples) {
  const auto a4 = refltest::cell(4, 4, 4, 90, 90, 90);
  int n = -1;
  // With a = 4, sin(theta)/lambda is sqrt(h^2+k^2+l^2)/8: 0.125 for (1 0 0), 0.1768 for (1 1 0)
  // and 0.2165 for (1 1 1), which is past the limit of 0.2. The null vector is not listed although
  // the lower limit is 0.
  auto list = generate(refltest::group("221"), a4, true, 0.0f, 0.2f, 10, n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(list[0].H, (H3{{1, 0, 0}}));
  EXPECT_EQ(list[0].Mult, 6);
  EXPECT_FLOAT_EQ(list[0].S, 0.125f);
  EXPECT_EQ(list[1].H, (H3{{1, 1, 0}}));
  EXPECT_EQ(list[1].Mult, 12);
  EXPECT_NEAR(list[1].S, 0.1767767f, 1e-7f);
  EXPECT_EQ(list[1].Contribution, 0);
  EXPECT_EQ(list[2].H, (H3{{0, 0, 0}}));  // beyond the count: default records
  // Reversed limits; the upper one is inclusive.
  list = generate(refltest::group("225"), a4, true, 0.25f, 0.0f, 10, n);
  // F centring removes (1 0 0) and (1 1 0) for their mixed parity. (1 1 1) at 0.2165 and (2 0 0)
  // at exactly 0.25 remain, so an exclusive upper limit would give 1.
  ASSERT_EQ(n, 2);
  EXPECT_EQ(list[0].H, (H3{{1, 1, 1}}));
  EXPECT_EQ(list[0].Mult, 8);
  EXPECT_EQ(list[1].H, (H3{{2, 0, 0}}));
  EXPECT_EQ(list[1].Mult, 6);
  EXPECT_EQ(list[1].S, 0.25f);
}

TEST(GenerateReflectionList, CapacityCutsTheList) {
  const auto a4 = refltest::cell(4, 4, 4, 90, 90, 90);
  const auto g = refltest::group("221");
  int n = -1;
  generate(g, a4, true, 0.0f, 0.2f, 0, n);
  EXPECT_EQ(n, 0);
  auto list = generate(g, a4, true, 0.0f, 0.2f, 1, n);
  // n counts the stored records, not the two reflections that lie within the limits.
  ASSERT_EQ(n, 1);
  EXPECT_EQ(list[0].H, (H3{{1, 0, 0}}));
  // Equal limits of 0 admit nothing but the null vector, which is left out, hence an empty list.
  generate(g, a4, true, 0.0f, 0.0f, 10, n);
  EXPECT_EQ(n, 0);
}

TEST(GenerateReflectionList, IndexRangesOfMonoclinicAndTrigonalGroups) {
  const auto mono = refltest::cell(5, 6, 7, 90, 90, 90);
  int n = 0;
  auto g = refltest::group("P 2 1 1");
  auto list = generate(g, mono, true, 0.0f, 0.3f, 500, n);
  // The twofold axis along a turns (2 1 0) into (2 -1 0), so listing both would count one class
  // twice. In the next group, with its axis along b, (0 1 0) and (0 -1 0) are Friedel mates.
  EXPECT_TRUE(listed(list, n, H3{{2, 1, 0}}));
  EXPECT_FALSE(listed(list, n, H3{{2, -1, 0}}));
  list = generate(refltest::group("P 1 2 1"), mono, true, 0.0f, 0.3f, 500, n);
  EXPECT_TRUE(listed(list, n, H3{{0, 1, 0}}));
  EXPECT_FALSE(listed(list, n, H3{{0, -1, 0}}));
  const auto hex = refltest::cell(5, 5, 8, 90, 90, 120);
  list = generate(refltest::group("P -3 m 1"), hex, true, 0.0f, 0.3f, 500, n);
  bool negative_l = false;
  for (int i = 0; i < n; ++i) negative_l = negative_l || list[static_cast<std::size_t>(i)].H(3) < 0;
  EXPECT_FALSE(negative_l);
  // The limit is raised to 0.4 because (2 1 -1) lies at about 0.312 in this cell, outside the 0.3
  // used before. Its negative l shows that the l >= 0 cut of -3m1 doesn't apply to -31m.
  list = generate(refltest::group("P -3 1 m"), hex, true, 0.0f, 0.4f, 500, n);
  EXPECT_TRUE(listed(list, n, H3{{2, 1, -1}}));
}

// A trigonal group that no table row describes gets its full list: the sum
// of the multiplicities is the number of reflections present in the sphere.
TEST(GenerateReflectionList, UntabulatedTrigonalGroup) {
  const auto g = refltest::group_from({"-y,x-y,z", "-y,-x,-z+1/2"});
  // A number of 0 confirms that the generators matched no table row; otherwise the test would
  // exercise the tabulated path.
  ASSERT_EQ(g.Number, 0);
  const auto hex = refltest::cell(5, 5, 8, 90, 90, 120);
  int n = 0;
  const auto list = generate(g, hex, true, 0.0f, 0.3f, 500, n);
  ASSERT_GT(n, 0);
  int total = 0;
  // A class listed twice raises this sum and a class left out lowers it, so comparing it with a
  // direct count checks the unique set as a whole.
  for (int i = 0; i < n; ++i) total += list[static_cast<std::size_t>(i)].Mult;
  // The box of -6 to 6 holds the whole sphere: 0.3 means 1/d <= 0.6, so h and k reach at most 5 *
  // 0.6 = 3 and l at most 8 * 0.6 = 4.8.
  int present = 0;
  for (int h = -6; h <= 6; ++h)
    for (int k = -6; k <= 6; ++k)
      for (int l = -6; l <= 6; ++l) {
        const H3 x{{h, k, l}};
        if ((h || k || l) && qr::Hkl_Sin_Theta_Lambda_Int(x, hex) <= 0.3f && !qr::Hkl_Absent(x, g)) ++present;
      }
  EXPECT_EQ(total, present);
}

// Without Friedel's law a reflection and its mate are listed apart unless
// the rotations relate them.
TEST(GenerateReflectionList, FriedelMatesWithoutFriedelsLaw) {
  const auto c = refltest::cell(5, 6, 7, 90, 90, 90);
  int n = 0;
  auto list = generate(refltest::group("P 1"), c, false, 0.0f, 0.11f, 50, n);
  EXPECT_TRUE(listed(list, n, H3{{1, 0, 0}}));
  EXPECT_TRUE(listed(list, n, H3{{-1, 0, 0}}));
  for (int i = 0; i < n; ++i) EXPECT_EQ(list[static_cast<std::size_t>(i)].Mult, 1);
  // The inversion is now one of the group's own operators, so it joins the mates even though
  // Friedel's law is off.
  list = generate(refltest::group("P -1"), c, false, 0.0f, 0.11f, 50, n);
  EXPECT_TRUE(listed(list, n, H3{{1, 0, 0}}));
  EXPECT_FALSE(listed(list, n, H3{{-1, 0, 0}}));
}

// Index limits beyond the 32-bit range of the squared indices are cut to
// it, so that the box loops end and the indices never overflow.
TEST(GenerateReflectionsAll, BoxBeyondTheIndexRange) {
  const auto c = refltest::cell(4, 4, 4, 90, 90, 90);
  std::vector<qr::Reflection_Type> refs(3);
  int n = -1;
  qr::Generate_Reflections_All(c, refltest::group("P m -3 m"), 0.0f, 0.2f, n, refs, std::nullopt,
                               FVec<int, 6>{{2147483647, 0, 0, 2147483647, 0, 0}});
  // The box gives three lower limits and then three upper ones, here a single h at the largest int
  // with k = l = 0. Such a reflection lies far beyond 0.2, so nothing is listed.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(qr::Max_Reflections_In_Sphere(1000.0f, 1.0e6f, std::nullopt, 1), 2147483647);
}

TEST(MaxReflectionsInSphere, Estimates) {
  // The values fit 4/3 pi (2s)^3 times the volume, 418.88 here, raised by 5 percent to 439.8 and
  // cut to 439. A lower limit of 0.25 takes off 52.36, leaving 387.
  EXPECT_EQ(qr::Max_Reflections_In_Sphere(0.5f, 100.0f), 439);
  EXPECT_EQ(qr::Max_Reflections_In_Sphere(0.5f, 100.0f, 0.25f), 387);
  // A given multiplicity divides twice the estimate: 878 / 4 = 219.5, cut to 219. Zero leaves 878
  // undivided instead of dividing by zero.
  EXPECT_EQ(qr::Max_Reflections_In_Sphere(0.5f, 100.0f, std::nullopt, 4), 219);
  EXPECT_EQ(qr::Max_Reflections_In_Sphere(0.5f, 100.0f, std::nullopt, 0), 878);
  // Limits in the wrong order are not swapped here: the inner sphere exceeds the outer one and the
  // result is negative, so a caller must check it before using it as a size.
  EXPECT_LT(qr::Max_Reflections_In_Sphere(0.25f, 100.0f, 0.5f), 0);
}

TEST(GenerateReflectionsOrdered, DSpacingLimitsAndSorting) {
  const auto c = refltest::cell(5, 6, 7, 90, 90, 90);
  const auto g = refltest::group("P 21 21 21");
  std::vector<qr::Reflection_Type> refs(400);
  int n = 0;
  bool ok = false;
  // With "R" the limits are d spacings, converted by s = 1/(2d): 2.0 becomes 0.25 and 1.0 becomes
  // 0.5. The larger spacing is thus the lower limit in s.
  qr::Generate_Reflections_Ordered(c, g, true, 2.0f, 1.0f, "R", n, refs, std::nullopt, &ok);
  EXPECT_TRUE(ok);
  ASSERT_GT(n, 10);
  for (int i = 0; i < n; ++i) {
    EXPECT_GE(refs[static_cast<std::size_t>(i)].S, 0.25f);
    EXPECT_LE(refs[static_cast<std::size_t>(i)].S, 0.5f);
    if (i > 0) {
      EXPECT_LE(refs[static_cast<std::size_t>(i - 1)].S, refs[static_cast<std::size_t>(i)].S);
    }
  }
  // The same set as the main generator with these limits.
  std::vector<qr::Reflection_Type> main(400);
  int m = 0;
  qr::Generate_Reflection_List(c, g, true, 0.25f, 0.5f, m, main);
  EXPECT_EQ(m, n);
  // A cut list: the first reflections in generation order, sorted, ok false.
  std::vector<qr::Reflection_Type> all(400), cut(5);
  // The trailing true keeps generation order. This list has room for the whole set, so its first
  // five entries show what the five-record list below must hold after sorting.
  qr::Generate_Reflections_Ordered(c, g, true, 0.25f, 0.5f, "s", n, all, true);
  int k = 0;
  qr::Generate_Reflections_Ordered(c, g, true, 0.25f, 0.5f, "s", k, cut, std::nullopt, &ok);
  EXPECT_FALSE(ok);
  ASSERT_EQ(k, 5);
  for (int i = 0; i < 5; ++i) {
    bool found = false;
    for (int j = 0; j < 5; ++j) found = found || cut[static_cast<std::size_t>(j)].H == all[static_cast<std::size_t>(i)].H;
    EXPECT_TRUE(found) << i;
    if (i > 0) {
      EXPECT_LE(cut[static_cast<std::size_t>(i - 1)].S, cut[static_cast<std::size_t>(i)].S);
    }
  }
}

TEST(GenerateReflectionsOrdered, StructureFactorRecordsAndOwningList) {
  const auto c = refltest::cell(4, 4, 4, 90, 90, 90);
  const auto g = refltest::group("225");
  std::vector<qr::Reflection_SF_Type> refs(5);
  // Values set beforehand show which fields the generator writes: Fobs, Fc and Phase must survive
  // in the two filled records, and A in the last record, which lies past the count.
  for (auto& r : refs) {
    r.Fobs = 7.0f;
    r.Fc = 8.0f;
    r.Phase = 9.0f;
    r.A = 1.5f;
  }
  int n = 0;
  qr::Generate_Reflections_SF(c, g, true, 0.0f, 0.25f, "s", n, refs);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(refs[0].H, (H3{{1, 1, 1}}));
  EXPECT_EQ(refs[1].Mult, 6);
  EXPECT_EQ(refs[0].Fobs, 7.0f);
  EXPECT_EQ(refs[1].Fc, 8.0f);
  EXPECT_EQ(refs[0].Phase, 9.0f);
  EXPECT_EQ(refs[4].A, 1.5f);
  qr::Reflection_List_Type list;
  list.Count = 99;
  qr::Generate_Reflections_Ordered_List(c, g, true, 0.0f, 0.25f, "s", 10, list);
  ASSERT_EQ(list.Count, 2);
  // The list version sizes Ref to the reflections found, not to the limit of 10, and replaces the
  // old Count of 99. Ref(i) counts from 1.
  ASSERT_EQ(static_cast<int>(list.Ref.size()), 2);
  EXPECT_EQ(list.Ref(2).H, (H3{{2, 0, 0}}));
  EXPECT_EQ(list.Ref(2).Fobs, 0.0f);
}

TEST(GenerateReflectionsAll, EveryReflectionOfTheBox) {
  const auto c = refltest::cell(4, 4, 4, 90, 90, 90);
  std::vector<qr::Reflection_Type> refs(50);
  int n = 0;
  qr::Generate_Reflections_All(c, refltest::group("P -1"), 0.0f, 0.13f, n, refs);
  ASSERT_EQ(n, 6);  // the six (1 0 0) type reflections
  EXPECT_EQ(refs[0].H, (H3{{-1, 0, 0}}));
  EXPECT_EQ(refs[5].H, (H3{{1, 0, 0}}));
  // Both mates of a pair are listed here, unlike in the main generator, and Mult still gives the
  // size of the class. In P 1 below it is 1, so Friedel mates are not counted.
  for (int i = 0; i < n; ++i) EXPECT_EQ(refs[static_cast<std::size_t>(i)].Mult, 2);
  // Running order (1, 2, 3): l outermost, h innermost.
  qr::Generate_Reflections_All(c, refltest::group("P 1"), 0.0f, 0.13f, n, refs, H3{{1, 2, 3}});
  ASSERT_EQ(n, 6);
  // With l outermost, l = -1 comes first and gives (0 0 -1). Then at l = 0, k = -1 gives (0 -1 0),
  // and at k = 0, h = -1 gives (-1 0 0).
  EXPECT_EQ(refs[0].H, (H3{{0, 0, -1}}));
  EXPECT_EQ(refs[1].H, (H3{{0, -1, 0}}));
  EXPECT_EQ(refs[2].H, (H3{{-1, 0, 0}}));
  EXPECT_EQ(refs[0].Mult, 1);
  // A box, with absences left out.
  qr::Reflection_List_Type list;
  qr::Generate_Reflections_All_List(c, refltest::group("F m -3 m"), 0.0f, 1.0f, n, list, std::nullopt,
                                    FVec<int, 6>{{0, 0, 0, 2, 2, 0}});
  ASSERT_EQ(n, 3);  // (1 1 0), (1 2 0), ... have mixed parity
  EXPECT_EQ(list.Count, 3);
  EXPECT_EQ(list.Ref(1).H, (H3{{0, 2, 0}}));
  EXPECT_EQ(list.Ref(2).H, (H3{{2, 0, 0}}));
  EXPECT_EQ(list.Ref(3).H, (H3{{2, 2, 0}}));
  EXPECT_EQ(list.Ref(2).Mult, 6);
  EXPECT_EQ(list.Ref(3).Mult, 12);
}

TEST(HklPhaseTransform, PhaseShiftOfTheTranslation) {
  qs::Symmetry_Operator_Type op;
  op.Rot = plat::FMat<int, 3>::from_rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}});
  op.Tr = FVec<float, 3>{{0.0f, 0.5f, 0.0f}};
  H3 out;
  float phase = 0.0f;
  qr::Hkl_Phase_Transform(H3{{1, 1, 2}}, 10.0f, op, out, phase);  // h.t = 0.5
  // The indices are the row vector times Rot, and the phase becomes phase - 360 h.t, brought into
  // 0 to 360: 10 - 180 = -170, that is 190. The later cases give 10 + 90 = 100 and 10 - 45 = -35,
  // that is 325.
  EXPECT_EQ(out, (H3{{-1, 1, -2}}));
  EXPECT_FLOAT_EQ(phase, 190.0f);
  op.Tr = FVec<float, 3>{{0.25f, 0.0f, 0.0f}};
  qr::Hkl_Phase_Transform(H3{{-1, 0, 0}}, 10.0f, op, out, phase);  // h.t = -0.25
  EXPECT_FLOAT_EQ(phase, 100.0f);
  FVec<float, 3> rout;
  qr::Hkl_Phase_Transform_Real(FVec<float, 3>{{0.5f, 0, 0}}, 10.0f, op, rout, phase);
  EXPECT_FLOAT_EQ(rout(1), -0.5f);
  EXPECT_FLOAT_EQ(phase, 325.0f);
}

}  // namespace
