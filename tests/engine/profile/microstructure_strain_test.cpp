// Strain broadening: unit factors, the model dispatch, the printed special
// cases and the degenerate cells.
#include <cmath>
#include <string>
#include <vector>

#include "micro_fixture.h"

namespace micro_test {
namespace {

using test_support::Program_End;

// The factor u for Uni 0; expected values multiply it by the strain term of the model.
constexpr double U0 = 0.000182037431;  // 8 ln2 (180/pi)^2 1.0E-8

// Compares the strain broadening W with closed forms, and with 0 where a model has nothing to work
// on. Str, Strain_Model and Phase_Laue_Class together select the model, so the helper sets all
// three and leaves none from an earlier case. It sets no cell: each test calls set_cell before
// strain, and puts its parameters in the slots from 18 on.
class Strain : public Micro {
 protected:
  void model(int str, int strain_model, int laue = 1) {
    st::Str(1) = str;
    st::Strain_Model(1) = strain_model;
    st::Phase_Laue_Class(1) = laue;
  }
};

TEST_F(Strain, UnitFactorFollowsThePatternKind) {
  set_cell(5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f);
  // With the first harmonic coefficient alone and equal to 1, W is the factor u itself, for
  // instance 2.5e-9 * 2000^2 = 0.01 for Uni 1.
  model(4, 14, 14);
  set_params(18, {1.0f});
  st::Dtt1_Total(1) = 2000.0f;
  struct Case {
    int uni;
    double u;
  };
  for (const Case& c : {Case{0, U0}, Case{1, 2.5e-9 * 2000.0 * 2000.0}, Case{2, 1.0e-8 * 2000.0},
                        Case{3, 0.0}, Case{4, 0.0}, Case{-1, 0.0}}) {
    st::Uni(1) = c.uni;
    EXPECT_TRUE(Near_Rel(strain(1, 2, 3), c.u)) << "Uni " << c.uni;
  }
}

// Str 4 with only the first coefficient is isotropic for every Laue class.
TEST_F(Strain, HarmonicStrainWithOnlyTheFirstCoefficientIsIsotropic) {
  set_cell(5.1f, 6.3f, 7.2f, 78.0f, 85.0f, 96.0f);
  const float s = 0.37f;
  for (int m : {-2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) {
    model(4, m, std::abs(m));
    // The other coefficients must be 0, or W would depend on the direction of the reflection.
    clear_params();
    set_params(18, {s});
    for (const auto& hkl : std::vector<std::array<float, 3>>{
             {1, 0, 0}, {1, 2, 3}, {-2, 1, 4}, {0.5f, 0.0f, 1.25f}, {3, -3, 1}}) {
      ep::Micro_Derivs der = stale();
      EXPECT_TRUE(Near_Rel(strain(hkl[0], hkl[1], hkl[2], &der), U0 * s * s, 1e-5))
          << "model " << m;
      // W = u s^2 is quadratic in the coefficient, hence 2 u s: 0.0001347 for s = 0.37.
      EXPECT_TRUE(Near_Rel(der(1), 2.0 * U0 * s, 1e-5));
    }
  }
}

TEST_F(Strain, CubicQuarticFormWithS220TwiceS400IsIsotropic) {
  const float a = 4.3f, s = 0.8f;
  set_cell(a, a, a, 90.0f, 90.0f, 90.0f);
  model(1, 14, 14);
  // S220 = 2 S400 turns the quartic into s (h^2 + k^2 + l^2)^2, which cancels against d^4. For (1,
  // 1, 1) the sum is 0.8 * 3 + 1.6 * 3 = 7.2 = 0.8 * 9. W is linear in s here, not quadratic as in
  // the harmonic form.
  set_params(18, {s, 2.0f * s});
  const double want = U0 * s * std::pow(static_cast<double>(a), 4);
  for (const auto& hkl : std::vector<std::array<float, 3>>{{1, 0, 0}, {1, 1, 1}, {3, 2, 1}, {0, 4, 2}})
    EXPECT_TRUE(Near_Rel(strain(hkl[0], hkl[1], hkl[2]), want, 1e-5));
}

// Models 1 to 3 with e = 0.5 or 0.3: W = u (e t)^2 and the single
// derivative 2 u e t^2 (t worked out with numpy).
TEST_F(Strain, AxisModelsHaveOneDerivative) {
  struct Case {
    int model;
    float cell[6];
    float h, k, l, e;
    double w, d1;
  };
  // The last two numbers are tied by d1 = 2 w / e: for model 3, 2 * 0.00009174 / 0.3 = 0.0006116.
  // A new case has to keep this relation.
  const Case cases[] = {
      {1, {4, 4, 6, 90, 90, 90}, 2, 1, 1, 0.5f, 5.52708420522669e-05, 0.00022108336820906763},
      {2, {4, 4, 6, 90, 90, 90}, 2, 1, 1, 0.5f, 9.825927475958562e-05, 0.0003930370990383424},
      {3, {5, 6, 7, 90, 90, 100}, 1, 1, 0, 0.3f, 9.174404069017787e-05, 0.0006116269379345191},
  };
  for (const Case& c : cases) {
    set_cell(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
    model(0, c.model);
    // The 7 and 9 fill the next two slots, which these models must not read; either would change W
    // if it entered.
    set_params(18, {c.e, 7.0f, 9.0f});
    ep::Micro_Derivs der = stale();
    EXPECT_TRUE(Near_Rel(strain(c.h, c.k, c.l, &der), c.w, 2e-5)) << "model " << c.model;
    EXPECT_TRUE(Near_Rel(der(1), c.d1, 2e-5));
    EXPECT_TRUE(zero_except(der, {1}));
  }
}

TEST_F(Strain, StrainAlongAGivesNothingForZeroH) {
  set_cell(4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f);
  model(0, 2);
  set_params(18, {0.5f});
  ep::Micro_Derivs der = stale();
  EXPECT_EQ(strain(0, 3, 2, &der), 0.0f);
  EXPECT_TRUE(all_zero(der));
  // The same set-up gives a value once h is not 0, so the zero above comes from the index and not
  // from a model that is switched off.
  EXPECT_GT(strain(1, 3, 2), 0.0f);
}

// Every model with non-zero parameters, for the zero-factor checks.
struct Model_Case {
  int str, model, laue;
};
// Lists 44 selections: 11 for Str 0, 15 each for Str 1 and Str 4, and 3 distributions. It sets no
// parameters; callers fill slots 18 to 32 first, enough for the largest form with its 15
// coefficients.
std::vector<Model_Case> every_strain_model() {
  std::vector<Model_Case> v;
  for (int m = 1; m <= 11; ++m) v.push_back({0, m, 1});
  for (int m : {-2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) {
    v.push_back({1, m, 1});
    v.push_back({4, m, 1});
  }
  v.push_back({1, 0, 1});   // distribution, monoclinic form
  v.push_back({2, 0, 9});   // distribution, hexagonal form
  v.push_back({-1, 0, 3});  // distribution
  return v;
}

TEST_F(Strain, TimeOfFlightWithoutDtt1GivesNothingButModel9) {
  set_cell(5.1f, 6.3f, 7.2f, 78.0f, 85.0f, 96.0f);
  set_axis(st::Strain_Axis, 1.0f, 2.0f, 3.0f);
  for (int s = 18; s <= 32; ++s) st::Phase_Param(1, s, 1) = 0.1f * static_cast<float>(s - 15);
  // u is 0 for both values: for Uni 1 because Dtt1 is 0, for Uni 3 by the choice of pattern kind.
  for (int uni : {1, 3}) {
    st::Uni(1) = uni;
    st::Dtt1_Total(1) = 0.0f;
    for (const Model_Case& c : every_strain_model()) {
      model(c.str, c.model, c.laue);
      ep::Micro_Derivs der = stale();
      const float w = strain(1, 2, 3, &der);
      // Model 9 works on the plain indices, with n = 1 + 4 + 9 = 14, so the triclinic cell has no
      // part in it. Slots 18 to 21 hold 0.3, 0.4, 0.5 and 0.6, and the sum is 0.5796.
      if (c.str == 0 && c.model == 9) {
        // No factor u: Par(1) + Par(2) l^4/n^2 + ... with n = 14.
        const double want = 0.3 + 0.4 * 81.0 / 196.0 + 0.5 * (4.0 + 36.0) / 196.0 + 0.6 * 4.0 / 196.0;
        EXPECT_TRUE(Near_Rel(w, want, 1e-6));
        EXPECT_TRUE(Near_Rel(der(2), 81.0 / 196.0, 1e-6));
      } else {
        EXPECT_EQ(w, 0.0f) << "Str " << c.str << " model " << c.model << " Uni " << uni;
        EXPECT_TRUE(all_zero(der)) << "Str " << c.str << " model " << c.model;
      }
    }
  }
}

TEST_F(Strain, ModelsWithoutAFormGiveNothingAndTheDistributionOtherwise) {
  set_cell(5.1f, 6.3f, 7.2f, 78.0f, 85.0f, 96.0f);
  for (int s = 18; s <= 32; ++s) st::Phase_Param(1, s, 1) = 0.2f;
  for (const Model_Case& c : {Model_Case{0, 0, 1}, Model_Case{0, 12, 1}, Model_Case{0, -3, 1},
                              Model_Case{4, 0, 1}, Model_Case{4, -1, 1}, Model_Case{4, 15, 1},
                              Model_Case{4, -3, 1}}) {
    model(c.str, c.model, c.laue);
    ep::Micro_Derivs der = stale();
    EXPECT_EQ(strain(1, 2, 3, &der), 0.0f) << "Str " << c.str << " model " << c.model;
    EXPECT_TRUE(all_zero(der));
  }
  // Str 1 without a valid form is the cell-parameter distribution, as is any
  // other Str: all give the same value.
  model(3, 0, 1);
  const float distribution = strain(1, 2, 3);
  // Needed because the comparisons below would also hold if all the values were 0.
  EXPECT_GT(distribution, 0.0f);
  // Laue class 1 throughout, since the class selects the form of the distribution. The last two
  // cases hold model numbers that are valid for other Str values and must be ignored here.
  for (const Model_Case& c : {Model_Case{1, 0, 1}, Model_Case{1, -1, 1}, Model_Case{1, 15, 1},
                              Model_Case{1, -3, 1}, Model_Case{-1, 5, 1}, Model_Case{2, 14, 1}}) {
    model(c.str, c.model, c.laue);
    EXPECT_EQ(strain(1, 2, 3), distribution) << "Str " << c.str << " model " << c.model;
  }
}

TEST_F(Strain, WithoutDerivativeArrayTheValueIsTheSame) {
  set_cell(5.1f, 6.3f, 7.2f, 78.0f, 85.0f, 96.0f);
  for (int s = 18; s <= 32; ++s) st::Phase_Param(1, s, 1) = 0.05f * static_cast<float>(s - 10);
  set_axis(st::Strain_Axis, 1.0f, -1.0f, 2.0f);
  for (const Model_Case& c : every_strain_model()) {
    model(c.str, c.model, c.laue);
    ep::Micro_Derivs der;
    // An exact comparison: asking for derivatives must not change the arithmetic of W, not even
    // its rounding.
    EXPECT_EQ(strain(2, -1, 3), strain(2, -1, 3, &der)) << "Str " << c.str << " model " << c.model;
  }
}

TEST_F(Strain, TooManyReflectionsStops) {
  set_cell(5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f);
  model(4, 14, 14);
  ep::Micro_Derivs der;
  // MaxREFLX itself is still accepted; one more ends in Program_End.
  EXPECT_NO_THROW(strain(1, 0, 0, &der, st::MaxREFLX));
  EXPECT_THROW(strain(1, 0, 0, &der, st::MaxREFLX + 1), Program_End);
  // Exactly one stop shows that the accepted call recorded none. The assertion also guards the
  // access to stops[0] that follows.
  ASSERT_EQ(test_support::captured().stops.size(), 1u);
  EXPECT_EQ(test_support::captured().stops[0], "  Too many reflections passed to STRAIN!");
}

// Cells and axes on which a model would divide by zero give W = 0 and a
// cleared array.
TEST_F(Strain, DegenerateCellsAndAxesGiveNothing) {
  struct Case {
    std::string what;
    int str, model, laue;
    float cell[6];
  };
  // Angles of 0 and 180 are both listed because their sines behave differently: sin(0) is exactly
  // 0, while the sine of a rounded pi is a tiny non-zero number, and W must still come out as
  // exactly 0.
  const Case cases[] = {
      {"zero a, model 1", 0, 1, 1, {0, 4, 6, 90, 90, 90}},
      {"zero a, model 2", 0, 2, 1, {0, 4, 6, 90, 90, 90}},
      {"gamma 180, model 3", 0, 3, 1, {5, 6, 7, 90, 90, 180}},
      {"gamma 0, model 4", 0, 4, 1, {5, 6, 7, 90, 90, 0}},
      {"gamma 180, model 4", 0, 4, 1, {5, 6, 7, 90, 90, 180}},
      {"zero b, model 5", 0, 5, 1, {5, 0, 7, 90, 90, 90}},
      {"zero c, model 6", 0, 6, 1, {5, 6, 0, 90, 90, 90}},
      {"zero c, hexagonal distribution", 1, 0, 9, {5, 5, 0, 90, 90, 120}},
      {"zero a, monoclinic distribution", 1, 0, 2, {0, 5, 6, 90, 100, 90}},
      {"beta 180, monoclinic distribution", 1, 0, 2, {5, 5, 6, 90, 180, 90}},
      {"beta 0, monoclinic distribution", 1, 0, 2, {5, 5, 6, 90, 0, 90}},
  };
  for (const Case& c : cases) {
    // The metric of a sound cell: the degenerate values are those of the
    // pattern cell that the models read.
    set_cell(5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f);
    // Has to follow set_cell, which would otherwise put the sound cell back. The metric keeps its
    // sound values, so 1/d^2 is not the cause of the zero.
    for (int i = 1; i <= 6; ++i) st::Pattern_Cell(i, 1, 1) = c.cell[i - 1];
    model(c.str, c.model, c.laue);
    // Non-zero parameters, so that a zero W can come only from the cell.
    for (int s = 18; s <= 32; ++s) st::Phase_Param(1, s, 1) = 0.3f;
    for (const auto& hkl : std::vector<std::array<float, 3>>{{1, 1, 1}, {0, 1, 0}, {2, 0, 1}}) {
      ep::Micro_Derivs der = stale();
      EXPECT_EQ(strain(hkl[0], hkl[1], hkl[2], &der), 0.0f) << c.what;
      EXPECT_TRUE(all_zero(der)) << c.what;
    }
  }
  // A strain axis of length 0.
  set_cell(5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f);
  // Relies on the set_cell just above: the last case left beta = 0 in the pattern cell.
  model(0, 7);
  set_params(18, {0.4f});
  set_axis(st::Strain_Axis, 0.0f, 0.0f, 0.0f);
  ep::Micro_Derivs der = stale();
  EXPECT_EQ(strain(1, 2, 3, &der), 0.0f);
  EXPECT_TRUE(all_zero(der));
  // With a real axis the same call gives a positive W, so the zero before it was due to the axis
  // alone.
  set_axis(st::Strain_Axis, 0.0f, 0.0f, 1.0f);
  EXPECT_GT(strain(1, 2, 3, &der), 0.0f);
}

// Uniaxial strain: W = u e^2 cos^4 of the angle between the scattering
// vector and the axis; along the axis u e^2, across it 0.
TEST_F(Strain, UniaxialModelFollowsTheAngleToTheAxis) {
  set_cell(4.0f, 4.0f, 6.5f, 90.0f, 90.0f, 120.0f);
  model(0, 7);
  set_params(18, {0.6f});
  set_axis(st::Strain_Axis, 0.0f, 0.0f, 1.0f);
  EXPECT_TRUE(Near_Rel(strain(0, 0, 2), U0 * 0.36, 1e-5));
  EXPECT_EQ(strain(1, 0, 0), 0.0f);
  EXPECT_EQ(strain(1, -1, 0), 0.0f);
  // (1, 0, 1): cos^2 = c*^2 / (a*^2 + c*^2).
  const double as2 = 4.0 / (3.0 * 16.0), cs2 = 1.0 / (6.5 * 6.5);
  // Here cos^2 = 0.02367 / (0.08333 + 0.02367) = 0.2212. It enters W squared, because W goes with
  // the square of the strain e cos^2, which gives a factor of 0.0489.
  const double c2 = cs2 / (as2 + cs2);
  EXPECT_TRUE(Near_Rel(strain(1, 0, 1), U0 * 0.36 * c2 * c2, 1e-5));
}

}  // namespace
}  // namespace micro_test
