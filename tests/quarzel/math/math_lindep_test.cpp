#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <tuple>
#include <vector>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "quarzel/math/math_lindep.h"
#include "quarzel/math/math_state.h"

// The names of this file, apart from those of the tests compiled with it.
namespace math_lindep_test {

namespace qm = quarzel::math;
using cf = std::complex<float>;

namespace {

}  // namespace

TEST(LinearDependentR, RowAndColumnTests) {
  struct Case {
    plat::FArray<float, 1> v;
    int nv;
    plat::FArray<float, 2> b;
    int nb, mb;
    bool dependent;
  };
  const auto b23 = plat::from_rows<float>({{1, 0, 0}, {0, 1, 0}});
  const auto b32 = plat::from_rows<float>({{1, 0}, {0, 1}, {0, 0}});
  const std::vector<Case> cases = {
      {plat::from_values<float>({1, 1, 0}), 3, b23, 2, 3, true},
      {plat::from_values<float>({0, 0, 1}), 3, b23, 2, 3, false},
      // The threshold 1.0E-6: smaller singular value about 7.07E-7, then 1.41E-6.
      {plat::from_values<float>({1, 1.0E-6f}), 2, plat::from_rows<float>({{1, 0}}), 1, 2, true},
      {plat::from_values<float>({1, 2.0E-6f}), 2, plat::from_rows<float>({{1, 0}}), 1, 2, false},
      // Column test: v compared with the two columns of a 3 x 2 block.
      {plat::from_values<float>({0, 0, 1}), 3, b32, 3, 2, false},
      {plat::from_values<float>({2, -1, 0}), 3, b32, 3, 2, true},
      // nb = mb = nv: the row test, four vectors of three components.
      {plat::from_values<float>({0, 0, 1}), 3, plat::from_rows<float>({{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}), 3, 3, true},
      // Three vectors of two components: dependent without decomposition.
      {plat::from_values<float>({5, 7}), 2, plat::from_rows<float>({{1, 0}, {0, 1}}), 2, 2, true},
      // No rows: v alone.
      {plat::from_values<float>({0, 0, 0}), 3, plat::FArray<float, 2>(0, 3), 0, 3, true},
      {plat::from_values<float>({0, 2.0E-6f, 0}), 3, plat::FArray<float, 2>(0, 3), 0, 3, false},
      // Counts smaller than the arrays: only the leading block counts.
      {plat::from_values<float>({0, 1, 9}), 2, plat::from_rows<float>({{1, 0, 9}, {9, 9, 9}}), 1, 2, false},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const auto& c = cases[k];
    bool dep = !c.dependent;
    qm::Linear_DependentR(c.v, c.nv, c.b, c.nb, c.mb, dep);
    EXPECT_EQ(dep, c.dependent) << "case " << k;
    EXPECT_FALSE(qm::Error_Flag) << "case " << k;
  }
}

TEST(LinearDependentR, FailuresLeaveDependentTrue) {
  const auto b = plat::from_rows<float>({{1, 0, 0}, {0, 1, 0}});
  bool dep = false;
  qm::Linear_DependentR(plat::from_values<float>({1, 2, 3, 4}), 4, b, 2, 3, dep);
  EXPECT_TRUE(dep);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(qm::Error_Message,
            plat::fixed(" Linear_DependentR: input dimension of vector incompatible with matrix",
                        150));

  // nb beyond the rows of B, although nv would select the row test.
  const auto b4 = plat::from_rows<float>({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}});
  dep = false;
  qm::Linear_DependentR(plat::from_values<float>({1, 2, 3}), 3, b4, 5, 3, dep);
  EXPECT_TRUE(dep);
  EXPECT_EQ(qm::Error_Message,
            plat::fixed(" Linear_DependentR: Error in dimension of input matrix or vector", 150));

  // nv beyond v, mb beyond the columns, and negative counts.
  for (auto [nv, nb, mb] : std::vector<std::tuple<int, int, int>>{
           {4, 2, 3}, {3, 2, 4}, {-1, 2, 3}, {3, -1, 3}}) {
    dep = false;
    qm::Linear_DependentR(plat::from_values<float>({1, 2, 3}), nv, b, nb, mb, dep);
    EXPECT_TRUE(dep);
    EXPECT_TRUE(qm::Error_Flag);
  }

  // The next good call clears the error state.
  qm::Linear_DependentR(plat::from_values<float>({0, 0, 1}), 3, b, 2, 3, dep);
  EXPECT_FALSE(dep);
  EXPECT_FALSE(qm::Error_Flag);
}

TEST(LinearDependentI, IntegerData) {
  const auto b = plat::from_rows<int>({{2, 4}});
  bool dep = false;
  qm::Linear_DependentI(plat::from_values<int>({1, 2}), 2, b, 1, 2, dep);
  EXPECT_TRUE(dep);
  qm::Linear_DependentI(plat::from_values<int>({1, 3}), 2, b, 1, 2, dep);
  EXPECT_FALSE(dep);
  EXPECT_FALSE(qm::Error_Flag);
  qm::Linear_DependentI(plat::from_values<int>({1, 3}), 3, b, 1, 2, dep);
  EXPECT_TRUE(dep);
  EXPECT_EQ(qm::Error_Message,
            plat::fixed(" Linear_DependentI: Error in dimension of input matrix or vector", 150));
}

TEST(LinearDependentC, ComplexCombinationsCount) {
  const auto b = plat::from_rows<cf>({{cf(1, 0), cf(0, 1)}});
  struct Case {
    plat::FArray<cf, 1> v;
    bool dependent;
  };
  const std::vector<Case> cases = {
      {plat::from_values<cf>({cf(0, 1), cf(-1, 0)}), true},  // i times the row
      {plat::from_values<cf>({cf(2, 0), cf(0, 2)}), true},
      {plat::from_values<cf>({cf(1, 0), cf(0, -1)}), false},
  };
  for (const auto& c : cases) {
    bool dep = !c.dependent;
    qm::Linear_DependentC(c.v, 2, b, 1, 2, dep);
    EXPECT_EQ(dep, c.dependent);
    EXPECT_FALSE(qm::Error_Flag);
  }
  // Column test: columns (1, i, 0) and (0, 0, 1) of a 3 x 2 block.
  const auto bc = plat::from_rows<cf>({{cf(1, 0), cf(0, 0)}, {cf(0, 1), cf(0, 0)}, {cf(0, 0), cf(1, 0)}});
  bool dep = false;
  qm::Linear_DependentC(plat::from_values<cf>({cf(0, 2), cf(-2, 0), cf(3, 1)}), 3, bc, 3, 2, dep);
  EXPECT_TRUE(dep);  // 2i times column 1 plus (3 + i) times column 2
  qm::Linear_DependentC(plat::from_values<cf>({cf(0, 1), cf(1, 0), cf(0, 0)}), 3, bc, 3, 2, dep);
  EXPECT_FALSE(dep);
  qm::Linear_DependentC(plat::from_values<cf>({cf(1, 0), cf(0, 0), cf(0, 0)}), 3, b, 1, 2, dep);
  EXPECT_TRUE(dep);
  EXPECT_EQ(qm::Error_Message,
            plat::fixed(" Linear_DependentC: input dimension of vector incompatible with matrix",
                        150));
}

TEST(MatrixRank, ThresholdIsStrict) {
  struct Case {
    plat::FArray<double, 2> a;
    double tol;
    int rank;
  };
  const std::vector<Case> cases = {
      {plat::FArray<double, 2>(3, 3), 1e-6, 0},
      {plat::from_rows<double>({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 0.5, 3},
      {plat::from_rows<double>({{2, 0}, {0, 1}}), 1.0, 1},  // a value equal to tol does not count
      {plat::from_rows<double>({{1, 2, 3}, {4, 5, 6}}), 1e-6, 2},
      {plat::from_rows<double>({{1, 2}, {2, 4}, {3, 6}}), 1e-6, 1},
      {plat::FArray<double, 2>(3, 0), 1e-6, 0},
  };
  for (const auto& c : cases) {
    int rank = -1;
    qm::Matrix_Rank_dp(c.a, c.tol, rank);
    EXPECT_EQ(rank, c.rank);
    EXPECT_FALSE(qm::Error_Flag);
    plat::FArray<float, 2> af(c.a.extent(1), c.a.extent(2));
    for (std::size_t k = 0; k < af.size(); ++k) af.storage()[k] = static_cast<float>(c.a.storage()[k]);
    rank = -1;
    qm::Matrix_Rank_sp(af, static_cast<float>(c.tol), rank);
    EXPECT_EQ(rank, c.rank);
  }
}

TEST(MatrixRank, FailedDecompositionCountsAsRankZero) {
  auto a = plat::from_rows<double>({{1, 2}, {3, 4}, {5, 6}});
  a(2, 2) = std::numeric_limits<double>::quiet_NaN();
  int rank = -1;
  qm::Matrix_Rank_dp(a, 1e-6, rank);
  EXPECT_EQ(rank, 0);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(qm::Error_Message, plat::fixed(" => SVDcmp_dp: convergence not reached ! ", 150));
}

}  // namespace math_lindep_test
