// Displacement-parameter conversions: worked examples and round trips.
// Agreement with an independent library over cells of every crystal system
// is checked by oracle_cell.py.
#include <gtest/gtest.h>

#include "quarzel/symmetry/cell_adp.h"

namespace qc = quarzel::cell;
using plat::FVec;

namespace {

using V3 = FVec<float, 3>;
using T6 = qc::Tensor6;

qc::Cell_Type build(V3 e, V3 a) {
  qc::Cell_Type c;
  qc::Set_Cell_Metrics(e, a, c, "A");
  return c;
}

void expect_near(const T6& got, const T6& want, float tol) {
  for (int i = 1; i <= 6; ++i) EXPECT_NEAR(got(i), want(i), tol) << "component " << i;
}

TEST(AdpConversions, CubicCellOfEdgeFive) {
  const qc::Cell_Type c = build(V3{{5, 5, 5}}, V3{{90, 90, 90}});
  expect_near(qc::Convert_B_To_Beta(T6{{1, 1, 1, 0, 0, 0}}, c), T6{{0.01f, 0.01f, 0.01f, 0, 0, 0}}, 1.0E-9f);
  expect_near(qc::Convert_B_To_Beta(T6{{0, 0, 0, 1, 1, 1}}, c), T6{{0, 0, 0, 0.01f, 0.01f, 0.01f}}, 1.0E-9f);
  expect_near(qc::Beta_From_Biso(1.0f, c), T6{{0.01f, 0.01f, 0.01f, 0, 0, 0}}, 1.0E-9f);
  expect_near(qc::Convert_Beta_To_B(T6{{0.01f, 0.02f, 0.03f, 0.01f, 0.01f, 0.01f}}, c),
              T6{{1, 2, 3, 1, 1, 1}}, 1.0E-5f);
  // beta = 2 pi^2 U a*^2: U = 0.01 gives 0.0078957.
  expect_near(qc::Convert_U_To_Beta(T6{{0.01f, 0, 0, 0, 0, 0}}, c), T6{{0.0078956832f, 0, 0, 0, 0, 0}}, 1.0E-9f);
}

TEST(AdpConversions, UAndB) {
  const T6 b = qc::Convert_U_To_B(T6{{0.01f, 0, 0, 0, 0, 0}});
  EXPECT_FLOAT_EQ(b(1), 0.7895683f);
  EXPECT_FLOAT_EQ(qc::Convert_B_To_U(b)(1), 0.01f);
  expect_near(qc::Convert_B_To_U(T6{{78.95683f, 0, -7.895683f, 1, 0, 0}}), T6{{1, 0, -0.1f, 1 / 78.95683f, 0, 0}},
              1.0E-7f);
}

TEST(AdpConversions, RoundTripsInTriclinicCells) {
  const T6 u{{0.012f, 0.023f, 0.034f, 0.004f, -0.002f, 0.003f}};
  for (auto [e, a] : {std::pair{V3{{5.1f, 6.2f, 7.3f}}, V3{{81, 97, 103}}},
                      std::pair{V3{{12, 3.5f, 20}}, V3{{90, 115, 90}}}}) {
    const qc::Cell_Type c = build(e, a);
    expect_near(qc::Convert_Beta_To_U(qc::Convert_U_To_Beta(u, c), c), u, 1.0E-8f);
    const T6 b = qc::Convert_U_To_B(u);
    expect_near(qc::Convert_Beta_To_B(qc::Convert_B_To_Beta(b, c), c), b, 1.0E-6f);
    // beta from B and beta from U of the same tensor agree.
    expect_near(qc::Convert_B_To_Beta(b, c), qc::Convert_U_To_Beta(u, c), 1.0E-7f);
  }
}

TEST(AdpConversions, EquivalentIsotropicU) {
  const qc::Cell_Type ortho = build(V3{{4, 5, 6}}, V3{{90, 90, 90}});
  EXPECT_NEAR(qc::U_Equiv_From_Uij(ortho, T6{{0.02f, 0.02f, 0.02f, 0, 0, 0}}), 0.02f, 1.0E-8f);
  // Monoclinic, beta = 120: a a* = c c* = 1 / sin(beta), b b* = 1, so
  // Ueq = [(U11 + U33 + 2 U13 cos beta) / sin^2 beta + U22] / 3
  //     = [(0.01 + 0.03 - 0.005) / 0.75 + 0.02] / 3 = 1/45.
  const qc::Cell_Type mono = build(V3{{4, 5, 6}}, V3{{90, 120, 90}});
  EXPECT_NEAR(qc::U_Equiv_From_Uij(mono, T6{{0.01f, 0.02f, 0.03f, 0, 0.005f, 0}}), 1.0 / 45.0, 2.0E-8f);
  // Its deviation adds every term whatever the sign of the cosine:
  // [(0.001 + 0.003 + 2 x 0.0005 x 0.5) / 0.75 + 0.002] / 3 = 0.0026667
  // (the mean of the diagonal deviations would be 0.002).
  EXPECT_NEAR(qc::U_Equiv_Sigma_From_Uij(mono, T6{{0.001f, 0.002f, 0.003f, 0, 0.0005f, 0}}), 0.0026666667f, 2.0E-8f);
  EXPECT_NEAR(qc::U_Equiv_Sigma_From_Uij(mono, T6{{0.001f, 0.002f, 0.003f, 0, -0.0005f, 0}}), 0.0026666667f, 2.0E-8f);
}

}  // namespace
