// The strain, size and shift forms of each Laue class on a cell of its
// system give the same value for all reflections equivalent under the
// operators of the class (groups built by the library), but for the printed
// terms that are not invariant, which are shown to be so.
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "micro_fixture.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"

namespace micro_test {
namespace {

namespace qs = quarzel::symmetry;

struct Laue_Case {
  int laue;  // as the strain and shift forms number it; -2 for 2/m with c unique
  const char* group;
  float cell[6];
};

const Laue_Case LAUE_CASES[] = {
    {1, "P -1", {5.1f, 6.3f, 7.2f, 78.0f, 85.0f, 96.0f}},
    {2, "P 1 2/m 1", {5.1f, 6.3f, 7.2f, 90.0f, 104.0f, 90.0f}},
    {-2, "P 1 1 2/m", {5.1f, 6.3f, 7.2f, 90.0f, 90.0f, 104.0f}},
    {3, "P m m m", {5.1f, 6.3f, 7.2f, 90.0f, 90.0f, 90.0f}},
    {4, "P 4/m", {5.1f, 5.1f, 7.2f, 90.0f, 90.0f, 90.0f}},
    {5, "P 4/m m m", {5.1f, 5.1f, 7.2f, 90.0f, 90.0f, 90.0f}},
    {6, "R -3", {5.1f, 5.1f, 13.2f, 90.0f, 90.0f, 120.0f}},
    {7, "R -3 m", {5.1f, 5.1f, 13.2f, 90.0f, 90.0f, 120.0f}},
    {8, "P -3", {5.1f, 5.1f, 7.2f, 90.0f, 90.0f, 120.0f}},
    {9, "P -3 m 1", {5.1f, 5.1f, 7.2f, 90.0f, 90.0f, 120.0f}},
    {10, "P -3 1 m", {5.1f, 5.1f, 7.2f, 90.0f, 90.0f, 120.0f}},
    {11, "P 6/m", {5.1f, 5.1f, 7.2f, 90.0f, 90.0f, 120.0f}},
    {12, "P 6/m m m", {5.1f, 5.1f, 7.2f, 90.0f, 90.0f, 120.0f}},
    {13, "P m -3", {5.1f, 5.1f, 5.1f, 90.0f, 90.0f, 90.0f}},
    {14, "P m -3 m", {5.1f, 5.1f, 5.1f, 90.0f, 90.0f, 90.0f}},
};

// The size harmonics of each Laue class.
int size_harmonic_model(int laue) {
  switch (laue) {
    case 1: return 22;
    case 2: return 15;
    case 3: return 18;
    case 4:
    case 5: return 21;
    case 6:
    case 8: return 20;
    case 7:
    case 9:
    case 10: return 16;
    case 11:
    case 12: return 19;
    case 13:
    case 14: return 17;
    default: return 0;
  }
}

class Symmetry : public Micro {
 protected:
  void build(const Laue_Case& c) {
    set_cell(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
    // The Cartesian frame of the engine's phase cells: x along a.
    quarzel::cell::Set_Cell_Metrics({{c.cell[0], c.cell[1], c.cell[2]}},
                                    {{c.cell[3], c.cell[4], c.cell[5]}}, st::Phase_Cell_Record(1),
                                    "A");
    qs::Set_SpaceGroup(c.group, group_);
    ASSERT_GT(group_.Multiplicity, 0) << c.group;
  }
  // Random parameters in slots first..last.
  void random_params(int first, int last) {
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int s = first; s <= last; ++s) st::Phase_Param(1, s, 1) = d(rng_);
  }
  // The largest difference between the value of a reflection and those of
  // its equivalents, over a set of reflections, relative to the largest
  // value met.
  template <typename F>
  double spread(F value) {
    double worst = 0.0, big = 0.0;
    const int hkls[][3] = {{1, 2, 3}, {3, -1, 2}, {-2, 4, 1}, {4, 1, -3}, {2, 2, 5}, {1, -3, 4}};
    for (const auto& r : hkls) {
      double lo = 0.0, hi = 0.0;
      for (int i = 1; i <= group_.Multiplicity; ++i) {
        const auto& rot = group_.Ops(i).Rot;
        float e[3];
        for (int j = 1; j <= 3; ++j)
          e[j - 1] = static_cast<float>(r[0] * rot(1, j) + r[1] * rot(2, j) + r[2] * rot(3, j));
        const double x = value(e[0], e[1], e[2]);
        lo = i == 1 ? x : std::fmin(lo, x);
        hi = i == 1 ? x : std::fmax(hi, x);
        big = std::fmax(big, std::fabs(x));
      }
      worst = std::fmax(worst, hi - lo);
    }
    return big > 0.0 ? worst / big : 0.0;
  }
  double strain_spread() {
    return spread([](float h, float k, float l) { return strain(h, k, l); });
  }
  double size_spread() {
    return spread([](float h, float k, float l) { return size(h, k, l); });
  }
  double shift_spread() {
    return spread([](float h, float k, float l) { return shift(h, k, l, 0.3f); });
  }

  qs::Space_Group_Type group_;
  std::mt19937 rng_{35};
};

constexpr double SAME = 2e-5;   // equal within single-precision rounding
constexpr double DIFFER = 1e-2;  // plainly different

TEST_F(Symmetry, QuarticStrainFormsAreInvariant) {
  for (const Laue_Case& c : LAUE_CASES) {
    build(c);
    st::Str(1) = 1;
    st::Strain_Model(1) = c.laue;
    random_params(18, 32);
    if (c.laue == 6 || c.laue == 7) {
      // The printed S_211 term h^2kl - hk^2l + h^3l/1.5 is not invariant
      // under the 3-fold axis; without it the form is.
      EXPECT_GT(strain_spread(), DIFFER) << c.group;
      st::Phase_Param(1, 21, 1) = 0.0f;
    }
    EXPECT_LT(strain_spread(), SAME) << c.group;
  }
}

TEST_F(Symmetry, HarmonicStrainIsInvariant) {
  for (const Laue_Case& c : LAUE_CASES) {
    build(c);
    st::Str(1) = 4;
    st::Strain_Model(1) = c.laue;
    random_params(18, 32);
    if (c.laue == 10) {
      // Y43- and Y63- (parameters 4 and 6) fit -3m1 in the Cartesian frame
      // with x along a, not -31m, whose 2-fold axes lie along a*.
      EXPECT_GT(strain_spread(), DIFFER) << c.group;
      st::Phase_Param(1, 21, 1) = st::Phase_Param(1, 23, 1) = 0.0f;
    }
    EXPECT_LT(strain_spread(), SAME) << c.group;
  }
}

TEST_F(Symmetry, HarmonicSizeIsInvariant) {
  for (const Laue_Case& c : LAUE_CASES) {
    build(c);
    st::Str(1) = 0;
    st::Size_Model(1) = size_harmonic_model(std::abs(c.laue));
    if (c.laue == -2) continue;  // the size harmonics of 2/m have b unique only
    random_params(51, 59);
    // The lists of 4/m, 6/m and m-3 serve 4/mmm, 6/mmm and m-3m with Y44-
    // and Y64-, Y66-, K62 held at 0.
    if (c.laue == 5) st::Phase_Param(1, 55, 1) = st::Phase_Param(1, 58, 1) = 0.0f;
    if (c.laue == 12) st::Phase_Param(1, 56, 1) = 0.0f;
    if (c.laue == 14) st::Phase_Param(1, 54, 1) = 0.0f;
    if (c.laue == 10) {
      EXPECT_GT(size_spread(), DIFFER) << c.group;
      st::Phase_Param(1, 54, 1) = st::Phase_Param(1, 56, 1) = 0.0f;
    }
    EXPECT_LT(size_spread(), SAME) << c.group;
  }
}

TEST_F(Symmetry, ShiftFormsAreInvariant) {
  for (const Laue_Case& c : LAUE_CASES) {
    build(c);
    st::ModS(1) = c.laue == -2 ? -102 : 100 + c.laue;
    random_params(64, 84);
    if (c.laue == 6 || c.laue == 7) {
      // c10 (h^2kl - hk^2l + h^3l/1.5), as for the strain forms.
      EXPECT_GT(shift_spread(), DIFFER) << c.group;
      st::Phase_Param(1, 73, 1) = 0.0f;
    }
    if (c.laue == 13 || c.laue == 14) {
      // c1 (h^2 + k^2 + l^2 + hk + kl + hl): the mixed terms change sign
      // under the cubic mirrors.
      EXPECT_GT(shift_spread(), DIFFER) << c.group;
      st::Phase_Param(1, 64, 1) = 0.0f;
    }
    EXPECT_LT(shift_spread(), SAME) << c.group;
  }
}

// The printed Y43- and Y63- fit -3m1 and the -3m of R -3 m on hexagonal axes
// (2-fold axes along a), not -31m.
TEST_F(Symmetry, TrigonalHarmonicsFitMinus3m1) {
  for (const int laue : {9, 7, 10}) {
    const Laue_Case& c = LAUE_CASES[laue];  // the table lists laue 3 to 14 at their number
    SCOPED_TRACE(c.group);
    build(c);
    st::Str(1) = 4;
    st::Strain_Model(1) = laue;
    clear_params();
    set_params(18, {0.2f, 0.0f, 0.0f, 0.7f, 0.0f, 0.5f});
    if (laue == 10)
      EXPECT_GT(strain_spread(), DIFFER);
    else
      EXPECT_LT(strain_spread(), SAME);
  }
}

}  // namespace
}  // namespace micro_test
