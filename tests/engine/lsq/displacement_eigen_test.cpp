// Principal axes of anisotropic displacement parameters.
#include "engine/lsq/displacement_eigen.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/state/phase_profile_tables.h"
#include "lsq_fixture.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace lsq_test {
namespace {

namespace lsq = engine::lsq;

class Displacement_Eigen : public Lsq_Job {
 protected:
  static void cubic(int phase, float a) {
    quarzel::cell::Set_Cell_Metrics({{a, a, a}}, {{90.0f, 90.0f, 90.0f}}, st::Phase_Cell_Record(phase));
  }
  // 10000 beta of a cubic cell of edge a with U = diag(u1, u2, u3).
  static plat::FVec<float, 6> betas(float a, float u1, float u2, float u3) {
    const double f = 2.0 * std::numbers::pi * std::numbers::pi / (a * a) * 10000.0;
    return {{float(f * u1), float(f * u2), float(f * u3), 0.0f, 0.0f, 0.0f}};
  }
};

TEST_F(Displacement_Eigen, IsotropicCubicAtom) {
  cubic(2, 5.0f);
  lsq::U_Eigen_Analysis(2, betas(5.0f, 0.01f, 0.01f, 0.01f));
  const auto out = records(7);
  ASSERT_EQ(out.size(), 14u);
  EXPECT_EQ(out[0], "");
  EXPECT_EQ(out[1], "    U-Eigen Value (A**2) ----      Eigen vector(Orth. syst.)");
  for (int i = 2; i <= 4; ++i) EXPECT_EQ(out[i].substr(0, 29), "        0.01000          ----") << out[i];
  EXPECT_EQ(out[5], "");
  EXPECT_EQ(out[6], "    Isotropic temperature factor Uequiv(A**2):   0.0100");
  EXPECT_EQ(out[7], "    Isotropic temperature factor Bequiv(A**2):   0.7896");
  EXPECT_EQ(out[8], "");
  EXPECT_EQ(out[9], "     R.M.S. in ANGSTROMS ------       Angles with A, B, C");
  // Three equal eigenvalues: any orthonormal triple of axes may come back,
  // so each line's direction cosines with the orthogonal cell axes have
  // squares summing to 1.
  for (int i = 10; i <= 12; ++i) {
    const std::string& l = out[i];
    EXPECT_EQ(l.substr(0, 29), "        0.10000          ----") << l;
    double sum = 0;
    for (int j = 0; j < 3; ++j) sum += std::pow(std::cos(std::stod(l.substr(29 + 11 * j, 11)) * std::numbers::pi / 180), 2);
    EXPECT_NEAR(sum, 1.0, 1e-4) << l;
  }
  EXPECT_EQ(out[13], " ");
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(lsq::U_Eigenvalues(i), 100.0f, 1e-3);
}

TEST_F(Displacement_Eigen, NonPositiveDefiniteTensors) {
  cubic(1, 5.0f);
  // One negative eigenvalue: one warning pair, the isotropic values from the
  // signed eigenvalues, no r.m.s. table.
  lsq::U_Eigen_Analysis(1, betas(5.0f, 0.01f, -0.005f, 0.02f));
  const std::vector<std::string> want_tail = {
      "",
      "   -> Matrix U non-positive definite! ",
      "",
      "    Isotropic temperature factor Uequiv(A**2):   0.0083",
      "    Isotropic temperature factor Bequiv(A**2):   0.6580",
      "",
  };
  auto out = records(7);
  ASSERT_EQ(out.size(), 11u);
  EXPECT_EQ(std::vector<std::string>(out.begin() + 5, out.end()), want_tail);
  // Two negative eigenvalues: two pairs.
  lsq::U_Eigen_Analysis(1, betas(5.0f, -0.01f, -0.005f, 0.055f));
  out = records(7);
  ASSERT_EQ(out.size(), 11u + 13u);
  int warnings = 0;
  for (const auto& l : out) warnings += l == "   -> Matrix U non-positive definite! ";
  EXPECT_EQ(warnings, 3);
  EXPECT_EQ(out[11 + 11], "    Isotropic temperature factor Bequiv(A**2):   1.0528");
}

}  // namespace
}  // namespace lsq_test
