// Products, determinants, inverses, the Jacobi diagonalisation and the exact
// solvers of small integer systems.  Expected solutions are worked by hand;
// every solver result is also checked by substituting it back into the
// equations it keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <string>

#include "platform/ftext.h"
#include "quarzel/math/math3d_state.h"
#include "quarzel/math/math3d_vectors.h"

// The names of this file, apart from those of the tests compiled with it.
namespace math3d_vectors_test {

namespace q3 = quarzel::math3d;
using plat::FMat;
using plat::FVec;

namespace {

template <typename T>
FVec<T, 3> vec(T a, T b, T c) {
  FVec<T, 3> v;
  v(1) = a;
  v(2) = b;
  v(3) = c;
  return v;
}

std::string message() { return std::string(plat::trimmed(q3::Error_Message)); }

TEST(Math3DProducts, CrossTripleTensorAndCrossMatrix) {
  const FVec<int, 3> e1 = vec(1, 0, 0), e2 = vec(0, 1, 0), e3 = vec(0, 0, 1);
  EXPECT_EQ(q3::Cross_Product_Int(e1, e2), e3);
  EXPECT_EQ(q3::Cross_Product_Int(e2, e1), vec(0, 0, -1));
  EXPECT_EQ(q3::Cross_Product_Real(vec(1.0f, 2.0f, 3.0f), vec(4.0f, 5.0f, 6.0f)), vec(-3.0f, 6.0f, -3.0f));
  EXPECT_EQ(q3::Cross_Product_Double(vec(1.0, 2.0, 3.0), vec(4.0, 5.0, 6.0)), vec(-3.0, 6.0, -3.0));
  // Complex members multiply without conjugation.
  using cf = std::complex<float>;
  const auto cz = q3::Cross_Product_Complex(vec(cf(0, 1), cf(0), cf(0)), vec(cf(0), cf(0, 1), cf(0)));
  EXPECT_EQ(cz(3), cf(-1, 0));
  using cd = std::complex<double>;
  const auto czd = q3::Cross_Product_Complex_Double(vec(cd(1, 1), cd(0), cd(0)), vec(cd(0), cd(1, 1), cd(0)));
  EXPECT_EQ(czd(3), cd(0, 2));

  EXPECT_EQ(q3::Triple_Product_Int(e1, e2, e3), 1);
  EXPECT_EQ(q3::Triple_Product_Int(e2, e1, e3), -1);
  EXPECT_EQ(q3::Triple_Product_Real(vec(2.0f, 0.0f, 0.0f), vec(1.0f, 3.0f, 0.0f), vec(5.0f, 7.0f, 4.0f)), 24.0f);

  // M x = x cross v for the matrix of a cross product.
  const FVec<float, 3> v = vec(1.0f, -2.0f, 3.0f);
  const FVec<float, 3> x = vec(0.5f, 4.0f, -1.0f);
  const FMat<float, 3> m = q3::Cross_Product_Matrix_Real(v);
  const FVec<float, 3> xv = q3::Cross_Product_Real(x, v);
  for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(m(i, 1) * x(1) + m(i, 2) * x(2) + m(i, 3) * x(3), xv(i));
  EXPECT_EQ(q3::Cross_Product_Matrix_Int(vec(1, 2, 3)),
            (FMat<int, 3>::from_rows({{0, 3, -2}, {-3, 0, 1}, {2, -1, 0}})));
  EXPECT_EQ(q3::Cross_Product_Matrix_Double(vec(1.0, 2.0, 3.0))(3, 2), -1.0);
  EXPECT_EQ(q3::Cross_Product_Matrix_Complex(vec(cf(1), cf(2), cf(0, 3)))(1, 2), cf(0, 3));
  EXPECT_EQ(q3::Cross_Product_Matrix_Complex_Double(vec(cd(1), cd(2), cd(3)))(2, 1), cd(-3));

  // The first vector gives the rows.
  const FMat<int, 3> t = q3::Tensor_Product_Int(vec(1, 2, 3), vec(4, 5, 6));
  EXPECT_EQ(t(1, 3), 6);
  EXPECT_EQ(t(3, 1), 12);
  EXPECT_EQ(q3::Tensor_Product_Real(vec(1.0f, 2.0f, 3.0f), vec(4.0f, 5.0f, 6.0f))(2, 3), 12.0f);
  EXPECT_EQ(q3::Tensor_Product_Double(vec(1.0, 2.0, 3.0), vec(4.0, 5.0, 6.0))(3, 2), 15.0);
  EXPECT_EQ(q3::Tensor_Product_Complex(vec(cf(0, 1), cf(1), cf(1)), vec(cf(0, 1), cf(1), cf(1)))(1, 1), cf(-1));
  EXPECT_EQ(q3::Tensor_Product_Complex_Double(vec(cd(2), cd(1), cd(1)), vec(cd(0, 1), cd(1), cd(1)))(1, 1), cd(0, 2));
}

TEST(Math3DProducts, IntegerArithmeticWrapsInsteadOfTrapping) {
  // Products beyond 32 bits wrap modulo 2^32 (well defined, no trap).
  const FMat<int, 3> big = FMat<int, 3>::from_rows({{INT_MAX, 0, 0}, {0, 2, 0}, {0, 0, 1}});
  EXPECT_EQ(q3::Determinant_Int3(big), -2);
  EXPECT_EQ(q3::Cross_Product_Matrix_Int(vec(INT_MIN, 0, 0))(3, 2), INT_MIN);
}

TEST(Math3DProducts, DeterminantsAndTransformedLength) {
  const FMat<int, 3> r = FMat<int, 3>::from_rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}});  // threefold
  EXPECT_EQ(q3::Determinant_Int3(r), 1);
  EXPECT_EQ(q3::Determinant_Int3(FMat<int, 3>::from_rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}})), -1);
  const FMat<float, 3> a = FMat<float, 3>::from_rows({{2, 1, 0}, {1, 3, 1}, {0, 1, 4}});
  EXPECT_FLOAT_EQ(q3::Determinant_Real3(a), 18.0f);
  EXPECT_FLOAT_EQ(q3::Transformed_Length(a, vec(1.0f, 0.0f, 0.0f)), std::sqrt(5.0f));
  EXPECT_FLOAT_EQ(q3::Transformed_Length(a, vec(1.0f, -2.0f, 1.0f)), std::sqrt(0.0f + 16.0f + 4.0f));
}

TEST(Math3DInverse, InverseFormsAndSingularMatrices) {
  const FMat<float, 3> a = FMat<float, 3>::from_rows({{2, 1, 0}, {1, 3, 1}, {0, 1, 4}});
  // Inverse worked by hand: adjugate / 18.
  const FMat<float, 3> want = FMat<float, 3>::from_rows(
      {{11.0f / 18, -4.0f / 18, 1.0f / 18}, {-4.0f / 18, 8.0f / 18, -2.0f / 18}, {1.0f / 18, -2.0f / 18, 5.0f / 18}});
  const FMat<float, 3> inv = q3::Inverse_Matrix3_Real(a);
  FMat<double, 3> ad;
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) ad(i, j) = a(i, j);
  const FMat<double, 3> invd = q3::Inverse_Matrix3_Double(ad);
  FMat<float, 3> b;
  int singular = -1;
  q3::Invert_Matrix3(a, b, singular);
  EXPECT_EQ(singular, 0);
  EXPECT_FALSE(q3::Error_Flag);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) {
      EXPECT_FLOAT_EQ(inv(i, j), want(i, j));
      EXPECT_NEAR(invd(i, j), static_cast<double>(want(i, j)), 1.0E-7);
      EXPECT_FLOAT_EQ(b(i, j), want(i, j));
    }

  // Singular matrices give the zero matrix without touching the error state.
  q3::Clear_Math3D_Error();
  const FMat<float, 3> sing = FMat<float, 3>::from_rows({{1, 2, 3}, {2, 4, 6}, {0, 1, 1}});
  EXPECT_EQ(q3::Inverse_Matrix3_Real(sing), (FMat<float, 3>{}));
  EXPECT_FALSE(q3::Error_Flag);
}

TEST(Math3DInverse, InvertMatrix3ThresholdAndAdjugate) {
  // det = 1.0E-21: singular, message, the unscaled adjugate in b.
  const FMat<float, 3> tiny = FMat<float, 3>::from_rows({{1.0E-7f, 0, 0}, {0, 1.0E-7f, 0}, {0, 0, 1.0E-7f}});
  FMat<float, 3> b;
  int singular = 0;
  q3::Invert_Matrix3(tiny, b, singular);
  EXPECT_EQ(singular, 1);
  EXPECT_TRUE(q3::Error_Flag);
  EXPECT_EQ(message(), "Singular Matrix: inversion imposible");
  EXPECT_FLOAT_EQ(b(1, 1), 1.0E-14f);
  EXPECT_EQ(b(1, 2), 0.0f);
  // det = 1.0E-19: inverted, and the error state cleared on entry.
  const FMat<float, 3> small = FMat<float, 3>::from_rows({{1.0E-7f, 0, 0}, {0, 1.0E-7f, 0}, {0, 0, 1.0E-5f}});
  q3::Invert_Matrix3(small, b, singular);
  EXPECT_EQ(singular, 0);
  EXPECT_FALSE(q3::Error_Flag);
  EXPECT_FLOAT_EQ(b(1, 1), 1.0E7f);
  EXPECT_FLOAT_EQ(b(3, 3), 1.0E5f);
  // The result may overwrite the argument.
  FMat<float, 3> a = FMat<float, 3>::from_rows({{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}});
  q3::Invert_Matrix3(a, a, singular);
  EXPECT_EQ(a, (FMat<float, 3>::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 0.5f}})));
}

TEST(Math3DJacobi, DiagonalInputs) {
  FVec<float, 3> e;
  FMat<float, 3> v;
  q3::Diagonalize_Symmetric(FMat<float, 3>::from_rows({{3, 0, 0}, {0, 1, 0}, {0, 0, 2}}), e, v);
  EXPECT_FALSE(q3::Error_Flag);
  EXPECT_EQ(e, vec(3.0f, 1.0f, 2.0f));  // diagonal order, unsorted
  EXPECT_EQ(v, (FMat<float, 3>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}})));

  // Equal diagonal elements still take the 45-degree step.
  q3::Diagonalize_Symmetric(FMat<float, 3>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 3}}), e, v);
  EXPECT_FALSE(q3::Error_Flag);
  EXPECT_NEAR(e(1), 1.0f, 2.0E-7f);
  EXPECT_NEAR(e(2), 1.0f, 2.0E-7f);
  EXPECT_EQ(e(3), 3.0f);
  EXPECT_EQ(v(1, 1), 0.70710677f);
  EXPECT_EQ(v(2, 1), 0.70710677f);
  EXPECT_EQ(v(1, 2), 0.70710677f);
  EXPECT_EQ(v(2, 2), -0.70710677f);

  // The zero matrix never converges.
  q3::Diagonalize_Symmetric(FMat<float, 3>{}, e, v);
  EXPECT_TRUE(q3::Error_Flag);
  EXPECT_EQ(q3::Error_Message, plat::fixed(" Convergence not reached in diagonalization ", 150));
}

TEST(Math3DJacobi, GeneralMatrixAndUpperTriangle) {
  // Eigenvalues of [[2,1,0],[1,3,1],[0,1,4]] are 3 and 3 -+ sqrt(3).
  const FMat<float, 3> a = FMat<float, 3>::from_rows({{2, 1, 0}, {5, 3, 1}, {-7, 9, 4}});  // lower ignored
  const FMat<float, 3> sym = FMat<float, 3>::from_rows({{2, 1, 0}, {1, 3, 1}, {0, 1, 4}});
  FVec<float, 3> e;
  FMat<float, 3> v;
  q3::Diagonalize_Symmetric(a, e, v);
  ASSERT_FALSE(q3::Error_Flag);
  float sorted[3] = {e(1), e(2), e(3)};
  std::sort(sorted, sorted + 3);
  EXPECT_NEAR(sorted[0], 3.0f - std::sqrt(3.0f), 2.0E-6f);
  EXPECT_NEAR(sorted[1], 3.0f, 2.0E-6f);
  EXPECT_NEAR(sorted[2], 3.0f + std::sqrt(3.0f), 2.0E-6f);
  for (int k = 1; k <= 3; ++k) {
    for (int i = 1; i <= 3; ++i) {
      const float av = sym(i, 1) * v(1, k) + sym(i, 2) * v(2, k) + sym(i, 3) * v(3, k);
      EXPECT_NEAR(av, e(k) * v(i, k), 3.0E-6f) << "eigenpair " << k;
    }
    EXPECT_NEAR(v(1, k) * v(1, k) + v(2, k) * v(2, k) + v(3, k) * v(3, k), 1.0f, 1.0E-6f);
  }
}

// Substitutes the parametric solution into a row of integer coefficients
// for two values of every free variable.
template <int N>
void expect_satisfies(const int (&row)[N], float rhs, const FVec<float, N>& x0, const FVec<float, N>& ts,
                      const FVec<int, N>& ix, const char* what) {
  for (float f : {0.0f, 1.75f, -3.0f}) {
    float s = 0.0f;
    for (int k = 1; k <= N; ++k) {
      const float free_value = ix(k) == 0 ? 0.0f : f * static_cast<float>(ix(k));
      s += static_cast<float>(row[k - 1]) * (x0(k) + ts(k) * free_value);
    }
    EXPECT_NEAR(s, rhs, 1.0E-4f) << what << " free value " << f;
  }
}

TEST(SmallSystems, OneEquationInTwoUnknowns) {
  FVec<float, 2> x0, ts;
  FVec<int, 2> ix;
  FVec<int, 2> a;
  a(1) = 2;
  a(2) = -4;
  q3::Solve_System_1x2(a, 3.0f, x0, ts, ix);
  EXPECT_FALSE(q3::Error_Flag);
  EXPECT_EQ(ix, (FVec<int, 2>{{1, 1}}));
  EXPECT_FLOAT_EQ(x0(2), -0.75f);
  EXPECT_FLOAT_EQ(ts(2), 0.5f);  // y = -0.75 + x/2, a real quotient

  a(1) = 0;
  q3::Solve_System_1x2(a, 3.0f, x0, ts, ix);
  EXPECT_EQ(ix, (FVec<int, 2>{{1, 0}}));
  EXPECT_EQ(ts, (FVec<float, 2>{{1.0f, 0.0f}}));
  EXPECT_FLOAT_EQ(x0(2), -0.75f);

  a(1) = 5;
  a(2) = 0;
  q3::Solve_System_1x2(a, 3.0f, x0, ts, ix);
  EXPECT_EQ(ix, (FVec<int, 2>{{0, 2}}));
  EXPECT_FLOAT_EQ(x0(1), 0.6f);

  // A zero equation: free variables below the tolerance, an error at it.
  a(1) = 0;
  q3::Solve_System_1x2(a, 0.9E-5f, x0, ts, ix);
  EXPECT_FALSE(q3::Error_Flag);
  EXPECT_EQ(ix, (FVec<int, 2>{{1, 2}}));
  q3::Solve_System_1x2(a, 1.0E-5f, x0, ts, ix);
  EXPECT_TRUE(q3::Error_Flag);
  EXPECT_EQ(message(), "Inconsistent solution (1x2)");
  EXPECT_EQ(ix, (FVec<int, 2>{{0, 0}}));
  EXPECT_EQ(ts, (FVec<float, 2>{{1.0f, 1.0f}}));
}

TEST(SmallSystems, TwoEquationsInTwoUnknowns) {
  FVec<float, 2> x0, ts;
  FVec<int, 2> ix;
  FVec<float, 2> b{{1.0f, 2.0f}};
  q3::Solve_System_2x2(FMat<int, 2>::from_rows({{2, 1}, {1, 3}}), b, x0, ts, ix);
  EXPECT_FLOAT_EQ(x0(1), 0.2f);
  EXPECT_FLOAT_EQ(x0(2), 0.6f);
  EXPECT_EQ(ix, (FVec<int, 2>{{0, 0}}));
  EXPECT_EQ(ts, (FVec<float, 2>{{0.0f, 0.0f}}));

  // A zero matrix accepts right-hand sides equal to the tolerance.
  q3::Solve_System_2x2(FMat<int, 2>{}, FVec<float, 2>{{1.0E-5f, 0.0f}}, x0, ts, ix);
  EXPECT_FALSE(q3::Error_Flag);
  EXPECT_EQ(ix, (FVec<int, 2>{{1, 2}}));
  q3::Solve_System_2x2(FMat<int, 2>{}, FVec<float, 2>{{0.0f, 2.0E-5f}}, x0, ts, ix);
  EXPECT_EQ(message(), "Inconsistent solution (2x2)");

  // One zero row: the other row alone.
  q3::Solve_System_2x2(FMat<int, 2>::from_rows({{0, 0}, {1, -1}}), b, x0, ts, ix);
  EXPECT_FALSE(q3::Error_Flag);
  EXPECT_EQ(ix, (FVec<int, 2>{{1, 1}}));
  EXPECT_FLOAT_EQ(x0(2), -2.0f);
  EXPECT_FLOAT_EQ(ts(2), 1.0f);

  // A zero column: its variable is free, the other fixed by the first row
  // that holds it.
  q3::Solve_System_2x2(FMat<int, 2>::from_rows({{0, 2}, {0, 4}}), b, x0, ts, ix);
  EXPECT_EQ(ix, (FVec<int, 2>{{1, 0}}));
  EXPECT_FLOAT_EQ(x0(2), 0.5f);
  EXPECT_EQ(ts(2), 0.0f);

  // Proportional rows: the first row decides.
  q3::Solve_System_2x2(FMat<int, 2>::from_rows({{1, 2}, {2, 4}}), b, x0, ts, ix);
  EXPECT_EQ(ix, (FVec<int, 2>{{1, 1}}));
  EXPECT_FLOAT_EQ(x0(2), 0.5f);
  EXPECT_FLOAT_EQ(ts(2), -0.5f);
}

TEST(SmallSystems, OneEquationInThreeUnknowns) {
  FVec<float, 3> x0, ts;
  FVec<int, 3> ix;
  q3::Solve_System_1x3(vec(0, 0, 0), 0.0f, x0, ts, ix);
  EXPECT_EQ(ix, vec(1, 2, 3));
  q3::Solve_System_1x3(vec(0, 0, 0), 1.0E-5f, x0, ts, ix);
  EXPECT_EQ(message(), "Inconsistent solution (1 x 3)");

  q3::Solve_System_1x3(vec(0, 4, 0), 2.0f, x0, ts, ix);
  EXPECT_FALSE(q3::Error_Flag);
  EXPECT_EQ(ix, vec(1, 0, 3));
  EXPECT_FLOAT_EQ(x0(2), 0.5f);

  // One zero coefficient: its variable is free, the pair goes to 1x2 and is
  // renumbered.
  q3::Solve_System_1x3(vec(1, 0, -2), 3.0f, x0, ts, ix);
  EXPECT_EQ(ix, vec(1, 2, 1));
  EXPECT_FLOAT_EQ(x0(3), -1.5f);
  EXPECT_FLOAT_EQ(ts(3), 0.5f);
  q3::Solve_System_1x3(vec(0, 3, 1), 3.0f, x0, ts, ix);
  EXPECT_EQ(ix, vec(1, 2, 2));
  EXPECT_FLOAT_EQ(x0(3), 3.0f);
  EXPECT_FLOAT_EQ(ts(3), -3.0f);

  q3::Solve_System_1x3(vec(1, 1, 1), 1.0f, x0, ts, ix);
  EXPECT_TRUE(q3::Error_Flag);
  EXPECT_EQ(message(), "Inconsistent case ax+by+cz=t (1x3)");
  EXPECT_EQ(ix, vec(0, 0, 0));
  EXPECT_EQ(ts, vec(1.0f, 1.0f, 1.0f));
}

struct Case2x3 {
  int a[2][3];
  float b[2];
  const char* what;
};

TEST(SmallSystems, TwoEquationsInThreeUnknownsSatisfyBothRows) {
  const Case2x3 cases[] = {
      {{{-1, 0, 1}, {1, -1, 0}}, {0.25f, 0.5f}, "threefold along the body diagonal"},
      {{{0, 1, -1}, {1, 0, -1}}, {0.5f, -0.25f}, "rows lacking x and y, x free via z"},
      {{{1, 0, 2}, {0, 3, 1}}, {1.0f, 2.0f}, "x with z, y with z"},
      {{{1, 1, 0}, {1, -1, 1}}, {0.5f, 1.0f}, "first row lacks z, second full"},
      {{{0, 1, 1}, {2, 1, -1}}, {0.5f, 1.0f}, "first row lacks x, second full"},
      {{{0, 2, 1}, {3, 4, 2}}, {1.0f, 0.5f}, "first row lacks x, reduced y coefficient 0"},
      {{{0, 2, 3}, {1, 3, 1}}, {1.0f, 0.5f}, "first row lacks x, inexact reduction"},
      {{{0, 0, 2}, {1, 1, 1}}, {1.0f, 3.0f}, "one variable fixed by the first row"},
      {{{1, 1, 1}, {0, 0, 2}}, {3.0f, 1.0f}, "rows exchanged to put the zeros first"},
      {{{0, 1, 2}, {3, 0, 2}}, {1.0f, 2.0f}, "inexact quotients in the reduction"},
      {{{0, 1, 3}, {5, 0, 2}}, {1.0f, 2.0f}, "quotients truncating to zero"},
      {{{0, 1, 0}, {0, 0, 2}}, {1.0f, 2.0f}, "zero column: a 2x2 system"},
      {{{0, 3, 0}, {0, 6, 0}}, {1.0f, 2.0f}, "two zero columns"},
      {{{0, 0, 0}, {2, 0, 1}}, {7.0f, 1.0f}, "zero row"},
  };
  for (const Case2x3& c : cases) {
    FMat<int, 2, 3> a;
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 3; ++j) a(i, j) = c.a[i - 1][j - 1];
    FVec<float, 3> x0, ts;
    FVec<int, 3> ix;
    q3::Solve_System_2x3(a, FVec<float, 2>{{c.b[0], c.b[1]}}, x0, ts, ix);
    EXPECT_FALSE(q3::Error_Flag) << c.what;
    for (int k = 1; k <= 3; ++k) {
      // A variable depends on a free variable that is itself free.
      if (ix(k) != 0) {
        EXPECT_EQ(ix(ix(k)), ix(k)) << c.what;
      }
    }
    const int zero_row[3] = {0, 0, 0};
    if (std::equal(c.a[0], c.a[0] + 3, zero_row)) {
      expect_satisfies(c.a[1], c.b[1], x0, ts, ix, c.what);
    } else {
      expect_satisfies(c.a[0], c.b[0], x0, ts, ix, c.what);
      expect_satisfies(c.a[1], c.b[1], x0, ts, ix, c.what);
    }
  }
}

TEST(SmallSystems, TwoEquationsInThreeUnknownsAsWritten) {
  FVec<float, 3> x0, ts;
  FVec<int, 3> ix;
  // Threefold axis: x free, y = x - b(2), z = x + b(1).
  q3::Solve_System_2x3(FMat<int, 2, 3>::from_rows({{-1, 0, 1}, {1, -1, 0}}), FVec<float, 2>{{0.25f, 0.5f}},
                       x0, ts, ix);
  EXPECT_EQ(ix, vec(1, 1, 1));
  EXPECT_EQ(x0, vec(0.0f, -0.5f, 0.25f));
  EXPECT_EQ(ts, vec(1.0f, 1.0f, 1.0f));

  // First row lacks y, second full, and eliminating z removes x as well:
  // x + 2z = 1, 2x + 5y + 4z = 3 give 5y = 1.  y is fixed at 0.2 (not a
  // multiple of x), x free, z = 1/2 - x/2.
  q3::Solve_System_2x3(FMat<int, 2, 3>::from_rows({{1, 0, 2}, {2, 5, 4}}), FVec<float, 2>{{1.0f, 3.0f}}, x0,
                       ts, ix);
  EXPECT_FALSE(q3::Error_Flag);
  EXPECT_EQ(ix, vec(1, 0, 1));
  EXPECT_FLOAT_EQ(x0(2), 0.2f);
  EXPECT_EQ(ts(2), 0.0f);
  EXPECT_FLOAT_EQ(x0(3), 0.5f);
  EXPECT_FLOAT_EQ(ts(3), -0.5f);

  // A zero matrix accepts right-hand sides equal to the tolerance.
  q3::Solve_System_2x3(FMat<int, 2, 3>{}, FVec<float, 2>{{1.0E-5f, -1.0E-5f}}, x0, ts, ix);
  EXPECT_FALSE(q3::Error_Flag);
  EXPECT_EQ(ix, vec(1, 2, 3));
  q3::Solve_System_2x3(FMat<int, 2, 3>{}, FVec<float, 2>{{0.0f, 1.1E-5f}}, x0, ts, ix);
  EXPECT_EQ(message(), "Inconsistent solution in (2x3)");

  // Two full rows are left to the one-equation solver, which declines.
  q3::Solve_System_2x3(FMat<int, 2, 3>::from_rows({{1, 2, 3}, {3, 1, 2}}), FVec<float, 2>{{1.0f, 1.0f}}, x0,
                       ts, ix);
  EXPECT_EQ(message(), "Inconsistent case ax+by+cz=t (1x3)");
}

TEST(SmallSystems, ThreeEquations) {
  FVec<float, 3> x0, ts;
  FVec<int, 3> ix;
  // Non-singular: Cramer's rule.
  q3::Solve_Small_System(FMat<int, 3>::from_rows({{2, 0, 0}, {0, 0, 1}, {0, -1, 0}}), vec(1.0f, 2.0f, 3.0f), x0,
                         ts, ix);
  EXPECT_EQ(x0, vec(0.5f, -3.0f, 2.0f));
  EXPECT_EQ(ix, vec(0, 0, 0));
  EXPECT_EQ(ts, vec(0.0f, 0.0f, 0.0f));

  // Twofold axis along z minus the identity.
  q3::Solve_Small_System(FMat<int, 3>::from_rows({{-2, 0, 0}, {0, -2, 0}, {0, 0, 0}}), vec(1.0f, 0.0f, 0.0f), x0,
                         ts, ix);
  EXPECT_FALSE(q3::Error_Flag);
  EXPECT_EQ(ix, vec(0, 0, 3));
  EXPECT_FLOAT_EQ(x0(1), -0.5f);
  EXPECT_EQ(x0(2), 0.0f);

  // Rows 1 and 2 merge; rows 2 and 3 of the merged system are solved (b(2)
  // is replaced by b(1)).
  q3::Solve_Small_System(FMat<int, 3>::from_rows({{1, 1, 0}, {2, 2, 0}, {0, 0, 1}}), vec(1.0f, 5.0f, 2.0f), x0,
                         ts, ix);
  EXPECT_FALSE(q3::Error_Flag);
  EXPECT_EQ(ix, vec(1, 1, 0));
  EXPECT_EQ(x0, vec(0.0f, 1.0f, 2.0f));
  EXPECT_EQ(ts, vec(1.0f, -1.0f, 0.0f));

  // Threefold axis minus the identity: rank 2, solved from rows 1 and 2.
  q3::Solve_Small_System(FMat<int, 3>::from_rows({{-1, 0, 1}, {1, -1, 0}, {0, 1, -1}}), vec(0.25f, 0.5f, -0.75f),
                         x0, ts, ix);
  EXPECT_FALSE(q3::Error_Flag);
  EXPECT_EQ(ix, vec(1, 1, 1));
  EXPECT_EQ(x0, vec(0.0f, -0.5f, 0.25f));

  // Zero matrix; one non-zero row.
  q3::Solve_Small_System(FMat<int, 3>{}, vec(0.0f, 0.0f, 0.9E-5f), x0, ts, ix);
  EXPECT_EQ(ix, vec(1, 2, 3));
  q3::Solve_Small_System(FMat<int, 3>{}, vec(0.0f, 1.0E-5f, 0.0f), x0, ts, ix);
  EXPECT_EQ(message(), "Inconsistent system (3 x 3)");
  q3::Solve_Small_System(FMat<int, 3>::from_rows({{0, 0, 0}, {0, 0, 4}, {0, 0, 0}}), vec(9.0f, 1.0f, 9.0f), x0,
                         ts, ix);
  EXPECT_FALSE(q3::Error_Flag);
  EXPECT_EQ(ix, vec(1, 2, 0));
  EXPECT_FLOAT_EQ(x0(3), 0.25f);

  // All three rows equal after merging: one equation, here not handled.
  q3::Solve_Small_System(FMat<int, 3>::from_rows({{1, 1, 1}, {2, 2, 2}, {-1, -1, -1}}), vec(1.0f, 2.0f, -1.0f),
                         x0, ts, ix);
  EXPECT_EQ(message(), "Inconsistent case ax+by+cz=t (1x3)");
  // Mirror through the plane x = y minus the identity: rows (-1,1,0),
  // (1,-1,0), (0,0,0); the zero row sends rows 1 and 2 to the 2x3 solver.
  q3::Solve_Small_System(FMat<int, 3>::from_rows({{-1, 1, 0}, {1, -1, 0}, {0, 0, 0}}), vec(0.5f, -0.5f, 0.0f), x0,
                         ts, ix);
  EXPECT_FALSE(q3::Error_Flag);
  EXPECT_EQ(ix, vec(1, 1, 3));
  EXPECT_FLOAT_EQ(x0(2), 0.5f);
  EXPECT_FLOAT_EQ(ts(2), 1.0f);
}

TEST(Math3DState, ToleranceSetAndReset) {
  EXPECT_EQ(q3::Math3D_Tolerance, 1.0E-5f);
  q3::Set_Math3D_Tolerance(0.01f);
  FVec<float, 2> x0, ts;
  FVec<int, 2> ix;
  q3::Solve_System_1x2(FVec<int, 2>{}, 0.005f, x0, ts, ix);
  EXPECT_FALSE(q3::Error_Flag);
  q3::Reset_Math3D_Tolerance();
  EXPECT_EQ(q3::Math3D_Tolerance, 1.0E-5f);
  q3::Solve_System_1x2(FVec<int, 2>{}, 0.005f, x0, ts, ix);
  EXPECT_TRUE(q3::Error_Flag);
  q3::Clear_Math3D_Error();
  EXPECT_FALSE(q3::Error_Flag);
  EXPECT_EQ(q3::Error_Message, std::string(150, ' '));
}

}  // namespace

}  // namespace math3d_vectors_test
