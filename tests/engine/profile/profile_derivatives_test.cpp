// Every derivative that the constant-wavelength path gives at a point equals
// the central difference of the calculated profile, for every profile
// function of the path, and the normal equations are the weighted sums of
// the recorded rows.
#include <cmath>
#include <vector>

#include "profile_cw_fixture.h"
#include "engine/state/normal_matrix_storage.h"

namespace {

using namespace profile_test;

// Profile function of phase 1; phase 2 uses 7, or 5 when phase 1 has 7.
class Profile_Derivatives : public Profile_CW_Job, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    Profile_CW_Job::SetUp();
    const int npr = GetParam();
    st::Phase_Npr(1, 1) = npr;
    st::Phase_Npr(2, 1) = npr == 7 ? 5 : 7;
    if (npr == 6) {
      st::Phase_Param(1, 17, 1) = 1.6f;
      st::Phase_Param(1, 15, 1) = 0.05f;
      st::Phase_Param(1, 16, 1) = 0.5f;
    }
    if (npr == 12) st::Phase_Param(1, 33, 1) = 0.0f;
    if (npr == 8) Gaussian_Table();
    Prepare();
    // Observations near the calculated pattern.
    const auto y = Total();
    for (int i = 1; i <= NP; ++i) {
      st::Y(i, 1) = static_cast<float>(y[i]) * (1.0f + 0.05f * std::sin(0.37f * i));
      st::VAR(i, 1) = std::max(st::Y(i, 1), 1.0f);
    }
  }
  static void Gaussian_Table() {
    auto& tab = ep::Numeric_Shape_Table;
    tab.NT = 2;
    tab.TT(1) = 10.0f;
    tab.TT(2) = 100.0f;
    tab.NX = 141;
    for (int i = 1; i <= tab.NX; ++i) {
      const float u = -7.0f + 0.1f * static_cast<float>(i - 1);
      tab.U(i) = u;
      const float g = 0.9394373f * std::exp(-2.7725887f * u * u);
      tab.S(i, 1) = g;
      tab.S(i, 2) = g;
    }
  }
};

std::vector<Refined> Parameters(int npr) {
  std::vector<Refined> v = {
      {"Scale", {Ph(1, 1)}, 0.01f},
      {"U", {Ph(1, 3)}, 0.002f},
      {"V", {Ph(1, 4)}, 0.001f},
      {"W", {Ph(1, 5)}, 0.0002f},
      {"U-Lam2", {Ph(1, 43)}, 0.002f},
      {"GauSiz", {Ph(1, 34)}, 0.0002f},
      {"Cell_A and Cell_B tied", {Ph(1, 6), Ph(1, 7)}, 4.0E-6f},
      {"Cell_C", {Ph(1, 8)}, 4.0E-6f},
      {"Asym1", {Ph(1, 14)}, 0.01f},
      {"Asym2", {Ph(1, 35)}, 0.01f},
      {"Asym3", {Ph(1, 36)}, 0.01f},
      {"Asym4", {Ph(1, 37)}, 0.01f},
      {"phZero", {Ph(1, 95)}, 0.002f},
      {"phSyCos", {Ph(1, 96)}, 0.002f},
      {"phSySin", {Ph(1, 97)}, 0.002f},
      {"special d0", {Ph(1, 98)}, 0.0005f},
      {"special d1", {Ph(1, 99)}, 0.002f},
      {"special d2", {Ph(1, 100)}, 0.002f},
      {"special d3", {Ph(1, 101)}, 0.0005f},
      {"special d4", {Ph(1, 102)}, 0.002f},
      {"X", {Ph(1, 15)}, npr == 6 ? 0.01f : 0.0005f},
      {"Y", {Ph(1, 16)}, npr == 6 ? 0.05f : 0.002f},
      {"LorStr", {Ph(1, 33)}, 0.01f},
      {"Shp1/SL", {Ph(1, 41)}, npr == 4 ? 0.0002f : 0.002f},
      {"Shp2/DL", {Ph(1, 42)}, npr == 4 ? 0.0005f : 0.002f},
      {"Zero", {Pt(1)}, 0.002f},
      {"SyCos", {Pt(2)}, 0.002f},
      {"SySin", {Pt(3)}, 0.002f},
      {"background 0", {Pt(14)}, 20.0f},
      {"background 1", {Pt(15)}, 20.0f},
      {"background 2", {Pt(16)}, 20.0f},
      {"background 1/x", {Pt(23)}, 200.0f},
      {"phase 2 U and W tied", {Ph(2, 3), Ph(2, 5)}, 0.0002f},
      {"phase 2 Cell_A", {Ph(2, 6), Ph(2, 7), Ph(2, 8)}, 4.0E-6f},
      {"phase 2 X", {Ph(2, 15)}, 0.0005f},
      {"phase 2 Y", {Ph(2, 16)}, 0.0003f},
      {"phase 2 propagation vector", {{Location::KVEC, 2, 3}}, 0.001f},
  };
  if (npr != 7) v.push_back({"Shape1", {Ph(1, 17)}, npr == 6 ? 0.02f : 0.01f});
  if (npr == 11) {
    v.push_back({"U-Rght", {Ph(1, 46)}, 0.002f});
    v.push_back({"V-Rght", {Ph(1, 47)}, 0.001f});
    v.push_back({"W-Rght", {Ph(1, 48)}, 0.001f});
    v.push_back({"EtaRght0", {Ph(1, 49)}, 0.01f});
    v.push_back({"X-Rght", {Ph(1, 50)}, 0.0005f});
  }
  return v;
}

TEST_P(Profile_Derivatives, EveryEntryIsTheDifferenceOfTheProfile) {
  // The numerical shape is linear between its tabulated offsets: points
  // where a difference crosses a knot are passed over.
  Check_Derivatives(Parameters(GetParam()), 1, GetParam() == 8);
}

// The kind of factor each parameter number takes is kept over a walk: a
// parameter number given to another quantity between two walks (the same
// number of refined parameters) must take the new quantity's factor, and
// the old one's again when it comes back.
TEST_P(Profile_Derivatives, AnotherRefinedSetBetweenWalksIsFollowed) {
  const std::vector<Refined> sets[3] = {{{"U", {Ph(1, 3)}, 0.002f}},
                                        {{"Zero", {Pt(1)}, 0.002f}},
                                        {{"Scale", {Ph(1, 1)}, 0.01f}}};
  for (int round = 0; round < 4; ++round) {
    const std::vector<Refined>& set = sets[round % 3];
    SCOPED_TRACE(set[0].name);
    Check_Derivatives(set, 1, GetParam() == 8);
    for (const Location& l : set[0].at) l.set_code(0);
  }
}

TEST_P(Profile_Derivatives, NormalEquationsAreTheWeightedSumsOfTheRows) {
  const auto pars = Parameters(GetParam());
  for (std::size_t n = 0; n < pars.size(); ++n)
    for (const Location& l : pars[n].at) l.set_code(static_cast<int>(n) + 1);
  const int nref = static_cast<int>(pars.size());
  st::N_Refined = nref;
  for (int n = 1; n <= nref; ++n) {
    st::VX(n) = 0.0f;
    for (int m = 1; m <= nref; ++m) st::RJAC(n, m) = 0.0f;
  }
  const ep::Pattern_Walk_Counts counts = Recorded_Walk();
  std::vector<double> vx(nref + 1, 0.0);
  std::vector<std::vector<double>> rj(nref + 1, std::vector<double>(nref + 1, 0.0));
  for (int i = 1; i <= NP; ++i) {
    const double w = 1.0 / st::VAR(i, 1);
    const double d = st::Y(i, 1) - st::YC(i, 1) - st::BK(i, 1);
    for (int n = 1; n <= nref; ++n) {
      vx[n] += w * Recorded[i][n] * d;
      for (int m = n; m <= nref; ++m) rj[n][m] += w * Recorded[i][n] * Recorded[i][m];
    }
  }
  for (int n = 1; n <= nref; ++n) {
    EXPECT_NEAR(st::VX(n), vx[n], 1.0E-4 * std::abs(vx[n]) + 1.0E-6) << pars[n - 1].name;
    for (int m = n; m <= nref; ++m)
      EXPECT_NEAR(st::RJAC(n, m), rj[n][m], 1.0E-4 * std::sqrt(rj[n][n] * rj[m][m]) + 1.0E-9)
          << pars[n - 1].name << " x " << pars[m - 1].name;
  }
  EXPECT_EQ(counts.Points_In_Range, NP);
}

// Parameters whose slots carry the multipliers 0.5 and -2, one of every
// kind of slot of the path (the two slots of a parameter act on the same
// peak quantity in every profile function): the row of each is the
// difference along its move.
TEST_P(Profile_Derivatives, SlotsWithMultipliersOtherThanOne) {
  auto ph = [](int t, int slot, float m) { return Location{Location::PHASE, t, slot, m}; };
  auto pt = [](int slot, float m) { return Location{Location::PATTERN, 1, slot, m}; };
  auto kv = [](int c, float m) { return Location{Location::KVEC, 2, c, m}; };
  const std::vector<Refined> pars = {
      {"Scale of phase 1 (0.5) and of phase 2 (-2)", {ph(1, 1, 0.5f), ph(2, 1, -2.0f)}, 0.005f},
      {"U (0.5) and W (-2)", {ph(1, 3, 0.5f), ph(1, 5, -2.0f)}, 0.0002f},
      {"GauSiz (-2)", {ph(1, 34, -2.0f)}, 0.0001f},
      {"Cell_A (0.5) and Cell_C (-2)", {ph(1, 6, 0.5f), ph(1, 8, -2.0f)}, 2.0E-6f},
      {"Asym1 (0.5) and Asym3 (-2)", {ph(1, 14, 0.5f), ph(1, 36, -2.0f)}, 0.005f},
      {"phZero (0.5) and phSyCos (-2)", {ph(1, 95, 0.5f), ph(1, 96, -2.0f)}, 0.001f},
      {"special d0 (-2)", {ph(1, 98, -2.0f)}, 0.0002f},
      {"special d2 (0.5)", {ph(1, 100, 0.5f)}, 0.002f},
      {"Zero (0.5) and SyCos (-2)", {pt(1, 0.5f), pt(2, -2.0f)}, 0.001f},
      {"background 0 (0.5) and 1 (-2)", {pt(14, 0.5f), pt(15, -2.0f)}, 10.0f},
      {"phase 2 X (-2)", {ph(2, 15, -2.0f)}, 0.0002f},
      {"phase 2 propagation vector x (0.5) and z (-2)", {kv(1, 0.5f), kv(3, -2.0f)}, 0.0005f},
  };
  Check_Derivatives(pars, 1, GetParam() == 8);
}

// Parameters carried by slots of different peak quantities (widths, shape,
// asymmetry, position, the cell, the intensity), with the multipliers 0.5
// and -2: each slot's term takes the factor of its own quantity.
TEST_P(Profile_Derivatives, SlotsOfDifferentPeakQuantities) {
  auto ph = [](int t, int slot, float m) { return Location{Location::PHASE, t, slot, m}; };
  auto pt = [](int slot, float m) { return Location{Location::PATTERN, 1, slot, m}; };
  auto kv = [](int c, float m) { return Location{Location::KVEC, 2, c, m}; };
  const int npr = GetParam();
  const std::vector<Refined> pars = {
      {"U (0.5) and X (-2)", {ph(1, 3, 0.5f), ph(1, 15, -2.0f)}, 0.0002f},
      {"V (-2) and Y (0.5)", {ph(1, 4, -2.0f), ph(1, 16, 0.5f)}, 0.0005f},
      {"W (0.5) and Asym1 (-2)", {ph(1, 5, 0.5f), ph(1, 14, -2.0f)}, 0.0002f},
      {"Shape1 (0.5) and Shp1/SL (-2)", {ph(1, 17, 0.5f), ph(1, 41, -2.0f)}, npr == 6 ? 0.02f : 0.0001f},
      {"Scale (-2) and GauSiz (0.5)", {ph(1, 1, -2.0f), ph(1, 34, 0.5f)}, 0.0002f},
      {"LorStr (0.5) and phSyCos (-2)", {ph(1, 33, 0.5f), ph(1, 96, -2.0f)}, 0.001f},
      {"special d1 (0.5) and d2 (-2)", {ph(1, 99, 0.5f), ph(1, 100, -2.0f)}, 0.001f},
      {"phase 2 U (0.5) and phase 2 X (-2)", {ph(2, 3, 0.5f), ph(2, 15, -2.0f)}, 0.0002f},
      {"phase 2 propagation vector z (-2) and Zero (0.5)", {kv(3, -2.0f), pt(1, 0.5f)}, 0.0005f},
  };
  Check_Derivatives(pars, 1, npr == 8);
}

// A parameter carried by a correction slot (phase 2's preferred orientation
// G1, multiplier 0.5) and a slot that reaches only some reflections (phase
// 2's propagation vector, -2): at every point its row is the rows of the
// two slots refined apart, each times its multiplier (the reflections
// without a satellite term keep the correction's own factor).
TEST_P(Profile_Derivatives, CorrectionSlotSharedWithASlotOfSomeReflections) {
  auto walk = [](const std::vector<Refined>& pars) {
    for (std::size_t n = 0; n < pars.size(); ++n)
      for (const Location& l : pars[n].at) l.set_code(static_cast<int>(n) + 1);
    st::N_Refined = static_cast<int>(pars.size());
    Recorded_Walk();
    st::N_Refined = 0;
    for (const Refined& r : pars)
      for (const Location& l : r.at) l.set_code(0);
    return Recorded;
  };
  const Location g1{Location::PHASE, 2, 12, 0.5f}, kz{Location::KVEC, 2, 3, -2.0f};
  const auto shared = walk({{"G1 and propagation vector z", {g1, kz}, 0.0f}});
  const auto apart = walk({{"G1", {Location{Location::PHASE, 2, 12}}, 0.0f},
                           {"propagation vector z", {Location{Location::KVEC, 2, 3}}, 0.0f}});
  double g1_largest = 0.0;
  for (int i = 1; i <= NP; ++i) {
    const double a = 0.5 * apart[i][1], b = -2.0 * apart[i][2];
    g1_largest = std::max(g1_largest, std::abs(a));
    EXPECT_NEAR(shared[i][1], a + b, 1.0E-4 * (std::abs(a) + std::abs(b)) + 1.0E-3) << "point " << i;
  }
  EXPECT_GT(g1_largest, 1.0);
}

INSTANTIATE_TEST_SUITE_P(ProfileFunctions, Profile_Derivatives,
                         ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12));

// Points that only pseudo-Voigt reflections without special values reach
// (the common case, taken by columns): both phases with profile function 5,
// their reflections interleaved, no special reflection, asymmetry below 40
// degrees, LorStr on in phase 2 only; a window of wdt FWHM (the derivatives
// are compared where every reflection reaches every point, so that no
// difference crosses a window's edge).
class Pseudo_Voigt_Points : public Profile_CW_Job {
 protected:
  static void Points(float wdt) {
    for (int t = 1; t <= 2; ++t) st::Phase_Npr(t, 1) = 5;
    for (int k = 1; k <= 20; ++k) st::SPEC_REF(k, 1) = false;
    st::Wdt(1) = wdt;
    st::Phase_Param(2, 33, 1) = 0.002f;
    Prepare();
    const auto y = Total();
    for (int i = 1; i <= NP; ++i) {
      st::Y(i, 1) = static_cast<float>(y[i]) * (1.0f + 0.05f * std::sin(0.37f * i));
      st::VAR(i, 1) = std::max(st::Y(i, 1), 1.0f);
    }
  }
  // Every parameter that acts on these reflections, each factor kind of
  // both phases among them.
  static std::vector<Refined> Parameters() {
    return {{"Scale", {Ph(1, 1)}, 0.01f},
            {"U", {Ph(1, 3)}, 0.002f},
            {"V", {Ph(1, 4)}, 0.001f},
            {"W", {Ph(1, 5)}, 0.0002f},
            {"U-Lam2", {Ph(1, 43)}, 0.002f},
            {"GauSiz", {Ph(1, 34)}, 0.0002f},
            {"Cell_A and Cell_B tied", {Ph(1, 6), Ph(1, 7)}, 4.0E-6f},
            {"Cell_C", {Ph(1, 8)}, 4.0E-6f},
            {"phZero", {Ph(1, 95)}, 0.002f},
            {"phSyCos", {Ph(1, 96)}, 0.002f},
            {"Asym1", {Ph(1, 14)}, 0.01f},
            {"Asym2", {Ph(1, 35)}, 0.01f},
            {"Asym3", {Ph(1, 36)}, 0.01f},
            {"Asym4", {Ph(1, 37)}, 0.01f},
            {"phase 2 Asym1 and Asym3 tied", {Ph(2, 14), Ph(2, 36)}, 0.01f},
            {"X", {Ph(1, 15)}, 0.0005f},
            {"LorStr", {Ph(1, 33)}, 0.01f},
            {"Shape1", {Ph(1, 17)}, 0.01f},
            {"Zero", {Pt(1)}, 0.002f},
            {"SyCos", {Pt(2)}, 0.002f},
            {"SySin", {Pt(3)}, 0.002f},
            {"background 0", {Pt(14)}, 20.0f},
            {"background 1/x", {Pt(23)}, 200.0f},
            {"phase 2 Scale", {Ph(2, 1)}, 0.01f},
            {"phase 2 U and W tied", {Ph(2, 3), Ph(2, 5)}, 0.0002f},
            {"phase 2 Cell_A", {Ph(2, 6), Ph(2, 7), Ph(2, 8)}, 4.0E-6f},
            {"phase 2 X", {Ph(2, 15)}, 0.0005f},
            {"phase 2 LorStr", {Ph(2, 33)}, 0.01f},
            {"phase 2 Shape1", {Ph(2, 17)}, 0.01f},
            {"phase 2 propagation vector", {{Location::KVEC, 2, 3}}, 0.001f}};
  }
  // YC and the derivatives of every point after one walk.
  static std::vector<std::vector<float>> Walk_Rows() {
    Recorded_Walk();
    auto rows = Recorded;
    for (int i = 1; i <= NP; ++i) rows[static_cast<std::size_t>(i)][0] = st::YC(i, 1);
    return rows;
  }
};

TEST_F(Pseudo_Voigt_Points, EveryEntryIsTheDifferenceOfTheProfile) {
  Points(400.0f);
  Check_Derivatives(Parameters());
}

// The same points taken reflection by reflection, which a special
// reflection of no intensity and no special values reaching them forces (a
// reflection of phase 1 given FF = 0 in both walks): the values and
// derivatives are the same to the bit, with and without the asymmetry,
// where a reflection's asymmetry factor is held at its floor (Asym1 of 2
// near 20 degrees), and with rows mostly of zeros.
TEST_F(Pseudo_Voigt_Points, SameToTheBitAsReflectionByReflection) {
  for (float asym1 : {0.05f, 2.0f}) {
    for (float wdt : {8.0f, 400.0f}) {
      SCOPED_TRACE(testing::Message() << "Asym1 " << asym1 << ", Wdt " << wdt);
      st::Phase_Param(1, 14, 1) = asym1;
      Points(wdt);
      int zero = 0;
      for (int k = 1; k <= 20 && zero == 0; ++k)
        if (ep::Decode_Reflection(st::IREFS(k, 1)).phase == 1) zero = k;
      ASSERT_GT(zero, 0);
      st::FF(zero, 1) = 0.0f;
      // With 28 more parameters on slots that act on nothing, most of the
      // rows are zeros.
      auto pars = Parameters();
      for (int slot = 120; slot < 148; ++slot) pars.push_back({"unused slot", {Ph(1, slot)}, 1.0f});
      for (std::size_t n = 0; n < pars.size(); ++n)
        for (const Location& l : pars[n].at) l.set_code(static_cast<int>(n) + 1);
      st::N_Refined = static_cast<int>(pars.size());
      const auto columns = Walk_Rows();
      st::SPEC_REF(zero, 1) = true;
      st::ICOD(zero, 1) = 98;
      for (int slot = 98; slot <= 102; ++slot) st::Phase_Param(1, slot, 1) = 0.0f;
      const auto single = Walk_Rows();
      st::SPEC_REF(zero, 1) = false;
      int reached = 0;
      for (int i = 1; i <= NP; ++i) {
        if (single[i][0] != 0.0f) ++reached;
        EXPECT_EQ(columns[i][0], single[i][0]) << "YC at point " << i;
        for (std::size_t n = 1; n <= pars.size(); ++n)
          EXPECT_EQ(columns[i][n], single[i][n]) << pars[n - 1].name << " at point " << i;
      }
      EXPECT_GT(reached, NP / 3);
      st::N_Refined = 0;
      for (const Refined& r : pars)
        for (const Location& l : r.at) l.set_code(0);
    }
  }
}

// Parameters carried by slots of different peak quantities with the
// multipliers 0.5 and -2, at points taken by columns.
TEST_F(Pseudo_Voigt_Points, SlotsOfDifferentPeakQuantities) {
  auto ph = [](int t, int slot, float m) { return Location{Location::PHASE, t, slot, m}; };
  auto pt = [](int slot, float m) { return Location{Location::PATTERN, 1, slot, m}; };
  auto kv = [](int c, float m) { return Location{Location::KVEC, 2, c, m}; };
  Points(400.0f);
  Check_Derivatives({{"U (0.5) and Shape1 (-2)", {ph(1, 3, 0.5f), ph(1, 17, -2.0f)}, 0.001f},
                     {"W (-2) and Asym1 (0.5)", {ph(1, 5, -2.0f), ph(1, 14, 0.5f)}, 0.0002f},
                     {"X (0.5) and phZero (-2)", {ph(1, 15, 0.5f), ph(1, 96, -2.0f)}, 0.0005f},
                     {"Scale (-2) and U-Lam2 (0.5)", {ph(1, 1, -2.0f), ph(1, 43, 0.5f)}, 0.002f},
                     {"phase 2 LorStr (0.5) and phase 2 V (-2)", {ph(2, 33, 0.5f), ph(2, 4, -2.0f)}, 0.0005f},
                     {"phase 2 propagation vector z (-2) and Zero (0.5)", {kv(3, -2.0f), pt(1, 0.5f)}, 0.0005f}});
}

// Another refined set given to the same parameter numbers between two walks
// is followed (the grouping by factor kind is made again).
TEST_F(Pseudo_Voigt_Points, AnotherRefinedSetBetweenWalksIsFollowed) {
  const std::vector<Refined> sets[4] = {{{"U", {Ph(1, 3)}, 0.002f}, {"phase 2 Shape1", {Ph(2, 17)}, 0.01f}},
                                        {{"Zero", {Pt(1)}, 0.002f}, {"phase 2 Scale", {Ph(2, 1)}, 0.01f}},
                                        {{"Scale", {Ph(1, 1)}, 0.01f}, {"phase 2 X", {Ph(2, 15)}, 0.0005f}},
                                        {{"Cell_C", {Ph(1, 8)}, 4.0E-6f}, {"LorStr", {Ph(1, 33)}, 0.01f}}};
  Points(400.0f);
  for (int round = 0; round < 5; ++round) {
    const std::vector<Refined>& set = sets[round % 4];
    SCOPED_TRACE(set[0].name);
    Check_Derivatives(set);
    for (const Refined& r : set)
      for (const Location& l : r.at) l.set_code(0);
  }
}

// The background derivatives of every background model.
struct Background_Case {
  int nba, sign;
  std::vector<int> items;
};

class Background_Derivatives : public Profile_CW_Job,
                               public ::testing::WithParamInterface<Background_Case> {};

TEST_P(Background_Derivatives, EveryItemIsTheDifferenceOfTheBackground) {
  const Background_Case& c = GetParam();
  st::Phase_Npr(1, 1) = 5;
  st::Phase_Npr(2, 1) = 5;
  st::Nba(1) = c.nba;
  st::Nba_Sign(1) = c.sign;
  for (int s = 14; s <= 37; ++s) st::Pattern_Param(s, 1) = 3.0f / static_cast<float>(s - 12);
  if (c.sign == -1 && c.nba == 1)
    for (int j = 1; j <= 6; ++j) st::Pattern_Param(31 + j, 1) = 1.5f * static_cast<float>(j);
  if (c.sign == 1 && c.nba >= 2) {
    // Background points at 18, 27, 36 and 45 degrees.
    for (int j = 1; j <= c.nba; ++j) {
      st::Bkg_Point_Pos(j, 1) = 18.0f + 9.0f * static_cast<float>(j - 1);
      st::Pattern_Param(13 + j, 1) = 40.0f + 10.0f * static_cast<float>(j);
    }
  }
  if (c.sign == 1 && c.nba == 1) {
    // A tabulated curve with transform coefficients a, b, c, d.
    for (int i = 1; i <= NP; ++i) st::BK(i, 1) = 30.0f + 0.2f * i + 5.0f * std::sin(0.05f * i);
    st::Pattern_Param(14, 1) = 1.1f;
    st::Pattern_Param(15, 1) = 2.0f;
    st::Pattern_Param(16, 1) = 0.001f;
    st::Pattern_Param(17, 1) = 0.05f;
  }
  Prepare();
  std::vector<Refined> pars;
  for (int item : c.items)
    pars.push_back({"item " + std::to_string(item), {Pt(item)},
                    item >= 32 && c.nba == 1 ? 0.01f : (c.nba == 1 && c.sign == 1 ? (item == 16 ? 1.0E-4f : 0.01f) : 5.0f)});
  // The tabulated curve is linear between its points: differences that
  // cross one are passed over.
  Check_Derivatives(pars, 1, c.nba == 1 && c.sign == 1);
}

INSTANTIATE_TEST_SUITE_P(
    Models, Background_Derivatives,
    ::testing::Values(Background_Case{0, 1, {14, 15, 18, 22, 23, 24, 25}},
                      Background_Case{1, -1, {14, 16, 26, 29, 32, 35}},
                      Background_Case{3, -1, {14, 17, 24}},
                      Background_Case{4, -1, {14, 15, 20, 31}},
                      Background_Case{5, -1, {14, 15, 25, 37}},
                      Background_Case{4, 1, {14, 15, 16, 17}},
                      Background_Case{1, 1, {14, 15, 16, 17}}));

}  // namespace
