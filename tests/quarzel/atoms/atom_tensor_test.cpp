// Site constraints on a symmetric tensor: the summed probe, the letters and
// multipliers, the ties applied to the values and codes, and the listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarzel/atoms/atom_tensor.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "atom_test_util.h"

namespace qa = quarzel::atoms;
namespace qs = quarzel::symmetry;
using plat::FArray;
using plat::FMat;
using plat::FVec;

namespace {

// A group holding the identity and the powers of rotation r (up to order),
// with the stabiliser list 1..order.
struct Site {
  qs::Space_Group_Type g;
  FArray<int, 1> list;
  int n = 0;
};

Site powers_of(const FMat<int, 3>& r, int order) {
  Site s;
  s.g.Multiplicity = order;
  s.g.Ops.resize(order);
  FMat<int, 3> p = FMat<int, 3>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  for (int k = 1; k <= order; ++k) {
    s.g.Ops(k).Rot = p;
    FMat<int, 3> q{};
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        for (int m = 1; m <= 3; ++m) q(i, j) += r(i, m) * p(m, j);
    p = q;
  }
  s.list.resize(order);
  for (int k = 1; k <= order; ++k) s.list(k) = k;
  s.n = order;
  return s;
}

}  // namespace

TEST(TensorConstraints, SiteSymmetriesGiveTheirLetters) {
  const FVec<float, 6> t0{{0.11f, 0.22f, 0.33f, 0.04f, 0.05f, 0.06f}};
  struct Case {
    const char* name;
    FMat<int, 3> r;
    int order;
    const char* letters;
    FVec<float, 6> mult, tensor;
    FVec<int, 6> codes;  // from codes 1..6 on entry
  };
  const Case cases[] = {
      {"identity", FMat<int, 3>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 1, "abcdef",
       {{1, 1, 1, 1, 1, 1}}, t0, {{1, 2, 3, 4, 5, 6}}},
      {"4 along c", FMat<int, 3>::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}), 4, "aac000",
       {{1, 1, 1, 0, 0, 0}}, {{0.11f, 0.11f, 0.33f, 0, 0, 0}}, {{1, 1, 3, 0, 0, 0}}},
      {"6 along c", FMat<int, 3>::from_rows({{1, -1, 0}, {1, 0, 0}, {0, 0, 1}}), 6, "aaca00",
       {{1, 1, 1, 0.5f, 0, 0}}, {{0.11f, 0.11f, 0.33f, 0.055f, 0, 0}}, {{1, 1, 3, 1, 0, 0}}},
      {"2 along b", FMat<int, 3>::from_rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}), 2, "abc0e0",
       {{1, 1, 1, 0, 1, 0}}, {{0.11f, 0.22f, 0.33f, 0, 0.05f, 0}}, {{1, 2, 3, 0, 5, 0}}},
      {"3 along [111]", FMat<int, 3>::from_rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}), 3, "aaaddd",
       {{1, 1, 1, 1, 1, 1}}, {{0.11f, 0.11f, 0.11f, 0.04f, 0.04f, 0.04f}}, {{1, 1, 1, 4, 4, 4}}},
      {"inversion", FMat<int, 3>::from_rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}), 2, "abcdef",
       {{1, 1, 1, 1, 1, 1}}, t0, {{1, 2, 3, 4, 5, 6}}},
  };
  for (const Case& c : cases) {
    Site s = powers_of(c.r, c.order);
    FVec<float, 6> t = t0;
    FVec<int, 6> codes{{1, 2, 3, 4, 5, 6}};
    FVec<float, 6> mult{{1, 1, 1, 1, 1, 1}};
    int last = 6;
    std::string letters;
    qa::Tensor_Site_Constraints(FVec<float, 3>{}, t, s.g, last, codes, mult, s.n, &s.list,
                                std::nullopt, &letters);
    EXPECT_EQ(letters, c.letters) << c.name;
    EXPECT_EQ(mult, c.mult) << c.name;
    for (int j = 1; j <= 6; ++j) EXPECT_FLOAT_EQ(t(j), c.tensor(j)) << c.name << " " << j;
    EXPECT_EQ(codes, c.codes) << c.name;
    EXPECT_EQ(last, 6) << c.name;
  }
}

TEST(TensorConstraints, FreshCodesAndSignsOfTies) {
  // A cubic site (m-3m at the origin of P m -3 m): all codes handed out, a
  // gap left by the components that vanish.
  qs::Space_Group_Type g;
  qs::Set_SpaceGroup("P m -3 m", g);
  ASSERT_FALSE(qs::Error_Flag);
  FVec<float, 6> t{{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}};
  FVec<int, 6> codes{};
  FVec<float, 6> mult{{1, 1, 1, 1, 1, 1}};
  int last = 10;
  std::string letters;
  qa::Tensor_Site_Constraints(FVec<float, 3>{}, t, g, last, codes, mult, std::nullopt, nullptr,
                              std::nullopt, &letters);
  EXPECT_EQ(letters, "aaa000");
  EXPECT_EQ(last, 16);
  EXPECT_EQ(codes, (FVec<int, 6>{{11, 11, 11, 0, 0, 0}}));
  EXPECT_EQ(t, (FVec<float, 6>{{0.1f, 0.1f, 0.1f, 0, 0, 0}}));

  // Three-fold axes along body diagonals with one or two negative
  // components: ties with sign changes carry the code of component 4.  Only
  // T11 is marked for refinement, T12 already has code 7.
  struct Signed {
    FMat<int, 3> r;
    FVec<float, 6> mult;
    float t13, t23;
  };
  const Signed signed_cases[] = {
      // along [1,-1,-1]: x,y,z -> -z,-x,y; the sum's off-diagonal p, p, -p
      {FMat<int, 3>::from_rows({{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}), {{1, 1, 1, 1, 1, -1}}, 0.4f, -0.4f},
      // along [1,1,-1]: x,y,z -> -z,x,-y; the sum's off-diagonal p, -p, -p
      {FMat<int, 3>::from_rows({{0, 0, -1}, {1, 0, 0}, {0, -1, 0}}), {{1, 1, 1, 1, -1, -1}}, -0.4f, -0.4f},
  };
  for (const Signed& c : signed_cases) {
    Site s = powers_of(c.r, 3);
    t = FVec<float, 6>{{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}};
    codes = FVec<int, 6>{{0, 0, 0, 7, 0, 0}};
    mult = FVec<float, 6>{{1, 0, 0, 0, 0, 0}};
    last = 7;
    qa::Tensor_Site_Constraints(FVec<float, 3>{}, t, s.g, last, codes, mult, s.n, &s.list,
                                std::nullopt, &letters);
    EXPECT_EQ(letters, "aaaddd");
    EXPECT_EQ(mult, c.mult);
    EXPECT_EQ(last, 8);
    EXPECT_EQ(codes, (FVec<int, 6>{{8, 8, 8, 7, 7, 7}}));
    EXPECT_FLOAT_EQ(t(2), 0.1f);
    EXPECT_FLOAT_EQ(t(5), c.t13);
    EXPECT_FLOAT_EQ(t(6), c.t23);
  }

  // An uncoded component left unmarked stays uncoded when nothing ties it.
  Site id = powers_of(FMat<int, 3>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 1);
  codes = FVec<int, 6>{};
  mult = FVec<float, 6>{{0, 1, 0, 0, 0, 1}};
  last = 0;
  qa::Tensor_Site_Constraints(FVec<float, 3>{}, t, id.g, last, codes, mult, id.n, &id.list);
  EXPECT_EQ(codes, (FVec<int, 6>{{0, 1, 0, 0, 0, 2}}));
  EXPECT_EQ(last, 2);
}

TEST(TensorConstraints, ListingOnAChannel) {
  Site s = powers_of(FMat<int, 3>::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}), 4);
  FVec<float, 6> t{};
  FVec<int, 6> codes{};
  FVec<float, 6> mult{{1, 1, 1, 1, 1, 1}};
  int last = 0;
  const auto lines = atomtest::lines_written([&](int u) {
    qa::Tensor_Site_Constraints(FVec<float, 3>{}, t, s.g, last, codes, mult, s.n, &s.list, u);
  });
  // The sum of the four images of the probe: diag(60, 60, 44), no off-diagonal.
  const std::vector<std::string> want = {
      "     Codes on TensVal       :      1    1    3    0    0    0",
      "     Codes and multipliers:  a a c 0 0 0   1.000  1.000  1.000  0.000  0.000  0.000",
      "     Tensor_TOT matrix:  ",
      std::string(22, ' ') + "     60.0000      0.0000      0.0000",
      std::string(22, ' ') + "      0.0000     60.0000      0.0000",
      std::string(22, ' ') + "      0.0000      0.0000     44.0000",
  };
  EXPECT_EQ(lines, want);
}
