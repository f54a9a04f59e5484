// The fast constant-wavelength paths: a job that uses none of the terms they
// leave out gives through them the pattern, the point derivatives and the
// normal equations of the general path; their derivatives equal central
// differences of the profile (atom parameters of a crystal phase included);
// their messages and edge cases.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/profile/fast_cw_paths.h"
#include "engine/profile/other_profile_paths.h"
#include "profile_cw_fixture.h"
#include "quarzel/profiles/asym_shapes.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_state.h"
#include "engine/state/normal_matrix_storage.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/scattering_store.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace {

using namespace profile_test;

// A refined parameter of the fast-path tests: the values it moves, the
// step of its difference and how its number is given; each value moves by
// its multiplier (1 when none is given) times the step.
struct Param {
  std::string name;
  std::vector<float*> values;
  float step;
  std::function<void(int)> code;
  std::vector<float> mults = {};
  float mult(std::size_t i) const { return i < mults.size() ? mults[i] : 1.0f; }
};

Param Phase_Par(const std::string& name, std::vector<std::pair<int, int>> slots, float step) {
  Param q{name, {}, step, nullptr};
  for (auto [t, s] : slots) q.values.push_back(&st::Phase_Param(t, s, 1));
  q.code = [slots](int n) {
    for (auto [t, s] : slots) st::Phase_Param_Code(t, s, 1) = n;
  };
  return q;
}
Param Pattern_Par(const std::string& name, int slot, float step) {
  return {name, {&st::Pattern_Param(slot, 1)}, step, [slot](int n) { st::Pattern_Param_Code(slot, 1) = n; }};
}
// A parameter carried by several slots with their multipliers: a phase
// slot (t, s), a pattern slot (0, s) or component s of phase 2's
// propagation vector (-1, s).
struct Slot_Of {
  int t, s;
  float mult;
};
Param Shared_Par(const std::string& name, std::vector<Slot_Of> slots, float step) {
  Param q{name, {}, step, nullptr};
  for (const Slot_Of& o : slots) {
    q.values.push_back(o.t > 0 ? &st::Phase_Param(o.t, o.s, 1)
                               : o.t == 0 ? &st::Pattern_Param(o.s, 1) : &st::Kvec(o.s, 1, 2));
    q.mults.push_back(o.mult);
  }
  q.code = [slots](int n) {
    for (const Slot_Of& o : slots) {
      if (o.t > 0) {
        st::Phase_Param_Code(o.t, o.s, 1) = n;
        st::Phase_Param_Mult(o.t, o.s, 1) = o.mult;
      } else if (o.t == 0) {
        st::Pattern_Param_Code(o.s, 1) = n;
        st::Pattern_Param_Mult(o.s, 1) = o.mult;
      } else {
        st::Kvec_Code(o.s, 1, 2) = n;
        st::Kvec_Mult(o.s, 1, 2) = o.mult;
      }
    }
  };
  return q;
}
Param Atom_Par(const std::string& name, int slot, int atom, float step, float mult = 1.0f) {
  return {name, {&st::xl(slot, atom)}, step, [=](int n) {
            st::Xl_Code(slot, atom) = n;
            st::Xl_Mult(slot, atom) = mult;
          }};
}

struct Walk_Result {
  std::vector<std::vector<float>> rows;  // [point][n]
  std::vector<float> yc, vx;
  std::vector<std::vector<float>> rj;
};

class Fast_Paths : public Profile_CW_Job {
 protected:
  void SetUp() override {
    Profile_CW_Job::SetUp();
    quarzel::asym_shapes::Init_Gauss_Legendre();
    // No phase zero and displacement: the fast paths carry none.
    for (int t = 1; t <= 2; ++t) {
      st::Ph_Shift(t, 1) = 0;
      for (int s = 95; s <= 97; ++s) st::Phase_Param(t, s, 1) = 0.0f;
    }
  }

  // Reflections without the special reflection and the satellite.
  static void Plain_Reflections() {
    for (int k = 1; k <= 20; ++k) {
      st::SPEC_REF(k, 1) = false;
      st::ICOD(k, 1) = 0;
      st::IHKL(k, 1) = 0;
    }
  }

  static void Observe() {
    Prepare();
    const auto y = Total();
    for (int i = 1; i <= NP; ++i) {
      st::Y(i, 1) = static_cast<float>(y[i]) * (1.0f + 0.05f * std::sin(0.37f * i));
      st::VAR(i, 1) = std::max(st::Y(i, 1), 1.0f);
    }
  }

  static void Number(const std::vector<Param>& pars) {
    for (std::size_t n = 0; n < pars.size(); ++n) pars[n].code(static_cast<int>(n) + 1);
    st::N_Refined = static_cast<int>(pars.size());
  }

  // One walk in calculation mode `mode` with the normal equations cleared.
  static Walk_Result Walk(int mode, int nref) {
    st::Pattern_Calc_Mode(1) = mode;
    st::N_Refined = nref;
    for (int n = 1; n <= nref; ++n) {
      st::VX(n) = 0.0f;
      for (int m = 1; m <= nref; ++m) st::RJAC(n, m) = 0.0f;
    }
    Recorded.assign(NP + 1, std::vector<float>(static_cast<std::size_t>(nref) + 1, 0.0f));
    ep::detail::Point_Observer = Record_Point;
    Background(1);
    int ng = 0, nl = 0;
    ep::Pattern_Walk_Counts counts;
    ep::Pattern_Profile_Walk(1, ng, nl, counts);
    ep::detail::Point_Observer = nullptr;
    Walk_Result r;
    r.rows = Recorded;
    r.yc.assign(NP + 1, 0.0f);
    for (int i = 1; i <= NP; ++i) r.yc[i] = st::YC(i, 1);
    r.vx.assign(static_cast<std::size_t>(nref) + 1, 0.0f);
    r.rj.assign(static_cast<std::size_t>(nref) + 1, std::vector<float>(static_cast<std::size_t>(nref) + 1, 0.0f));
    for (int n = 1; n <= nref; ++n) {
      r.vx[n] = st::VX(n);
      for (int m = n; m <= nref; ++m) r.rj[n][m] = st::RJAC(n, m);
    }
    return r;
  }

  // The fast mode against mode 0, point by point.
  static void Same_As_General(int mode, const std::vector<Param>& pars) {
    Number(pars);
    const int nref = st::N_Refined;
    const Walk_Result g = Walk(0, nref), f = Walk(mode, nref);
    float ymax = 0.0f;
    for (int i = 1; i <= NP; ++i) ymax = std::max(ymax, std::abs(g.yc[i]));
    ASSERT_GT(ymax, 0.0f);
    for (int i = 1; i <= NP; ++i) EXPECT_NEAR(f.yc[i], g.yc[i], 2.0E-6f * ymax) << "YC at point " << i;
    for (int n = 1; n <= nref; ++n) {
      const std::string& name = pars[static_cast<std::size_t>(n - 1)].name;
      float dmax = 0.0f;
      for (int i = 1; i <= NP; ++i) dmax = std::max(dmax, std::abs(g.rows[i][n]));
      for (int i = 1; i <= NP; ++i)
        ASSERT_NEAR(f.rows[i][n], g.rows[i][n], 2.0E-5f * dmax + 1.0E-12f) << name << " at point " << i;
      // The right-hand side sums terms of both signs (the residuals swing
      // about 0), so its rounding is that of the terms, not of the sum.
      double terms = 0.0;
      for (int i = 1; i <= NP; ++i) terms += std::abs(g.rows[i][n] * (st::Y(i, 1) - g.yc[i]) / st::VAR(i, 1));
      EXPECT_NEAR(f.vx[n], g.vx[n], 1.0E-4 * std::abs(g.vx[n]) + 1.0E-6 * terms + 1.0E-6) << name;
      for (int m = n; m <= nref; ++m)
        EXPECT_NEAR(f.rj[n][m], g.rj[n][m], 1.0E-4f * std::sqrt(g.rj[n][n] * g.rj[m][m]) + 1.0E-9f)
            << name << " x " << pars[static_cast<std::size_t>(m - 1)].name;
    }
  }

  // Every recorded derivative against the central difference of the total.
  static void Differences(int mode, const std::vector<Param>& pars) {
    Number(pars);
    const int nref = st::N_Refined;
    const Walk_Result a = Walk(mode, nref);
    st::N_Refined = 0;
    auto total = [&]() {
      Background(1);
      int ng = 0, nl = 0;
      ep::Pattern_Walk_Counts counts;
      ep::Pattern_Profile_Walk(1, ng, nl, counts);
      std::vector<double> y(NP + 1);
      for (int i = 1; i <= NP; ++i) y[i] = static_cast<double>(st::YC(i, 1)) + ep::Background_At_Point(i, 1);
      return y;
    };
    for (std::size_t n = 0; n < pars.size(); ++n) {
      const Param& q = pars[n];
      auto move = [&](float by) {
        for (std::size_t i = 0; i < q.values.size(); ++i) *q.values[i] += by * q.mult(i) * q.step;
      };
      move(1.0f);
      const auto up = total();
      move(-2.0f);
      const auto down = total();
      move(1.0f);
      double largest = 0.0, worst = 0.0;
      int at = 0;
      for (int i = 1; i <= NP; ++i) largest = std::max(largest, std::abs(up[i] - down[i]) / (2.0 * q.step));
      for (int i = 1; i <= NP; ++i) {
        const double e = std::abs(a.rows[i][n + 1] - (up[i] - down[i]) / (2.0 * q.step));
        if (e > worst) {
          worst = e;
          at = i;
        }
      }
      EXPECT_GT(largest, 0.0) << q.name << " moves nothing";
      EXPECT_LE(worst, 0.01 * largest + 1.0E-3)
          << q.name << ": point " << at << " analytic " << a.rows[at][n + 1] << " difference "
          << (up[at] - down[at]) / (2.0 * q.step) << " largest " << largest;
    }
    st::N_Refined = nref;
  }
};

std::vector<Param> Simple_Parameters(int npr1, int npr2) {
  std::vector<Param> v = {
      Phase_Par("Scale", {{1, 1}}, 0.01f),
      Phase_Par("U", {{1, 3}}, 0.002f),
      Phase_Par("V", {{1, 4}}, 0.001f),
      Phase_Par("W", {{1, 5}}, 0.0002f),
      Phase_Par("U-Lam2", {{1, 43}}, 0.002f),
      Phase_Par("W-Lam2", {{1, 45}}, 0.0002f),
      Phase_Par("GauSiz", {{1, 34}}, 0.0002f),
      Phase_Par("Cell_A and Cell_B tied", {{1, 6}, {1, 7}}, 4.0E-6f),
      Phase_Par("Cell_C", {{1, 8}}, 4.0E-6f),
      Phase_Par("Asym1", {{1, 14}}, 0.01f),
      Phase_Par("Asym2", {{1, 35}}, 0.01f),
      Phase_Par("Asym3", {{1, 36}}, 0.01f),
      Phase_Par("Asym4", {{1, 37}}, 0.01f),
      Phase_Par("X", {{1, 15}}, 0.0005f),
      Pattern_Par("Zero", 1, 0.002f),
      Pattern_Par("SyCos", 2, 0.002f),
      Pattern_Par("SySin", 3, 0.002f),
      Pattern_Par("background 0", 14, 20.0f),
      Pattern_Par("background 1/x", 23, 200.0f),
      Phase_Par("phase 2 Scale", {{2, 1}}, 0.01f),
      Phase_Par("phase 2 U and W tied", {{2, 3}, {2, 5}}, 0.0002f),
      Phase_Par("phase 2 Cell_A", {{2, 6}, {2, 7}, {2, 8}}, 4.0E-6f),
  };
  if (npr1 == 7) v.push_back(Phase_Par("Y", {{1, 16}}, 0.002f));
  if (npr1 != 7) v.push_back(Phase_Par("Shape1", {{1, 17}}, 0.01f));
  if (npr1 != 5) {
    v.push_back(Phase_Par("SL_asym", {{1, 41}}, 0.0002f));
    v.push_back(Phase_Par("DL_asym", {{1, 42}}, 0.0002f));
  }
  if (npr2 == 7) v.push_back(Phase_Par("phase 2 Y", {{2, 16}}, 0.0003f));
  return v;
}

// Profile functions of the two phases on the simple path.
class Simple_Path : public Fast_Paths, public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  void SetUp() override {
    Fast_Paths::SetUp();
    st::Phase_Npr(1, 1) = GetParam().first;
    st::Phase_Npr(2, 1) = GetParam().second;
    Plain_Reflections();
    Observe();
  }
};

TEST_P(Simple_Path, GivesTheGeneralPattern) {
  Same_As_General(5, Simple_Parameters(GetParam().first, GetParam().second));
}

TEST_P(Simple_Path, DerivativesAreDifferencesOfTheProfile) {
  Differences(1, Simple_Parameters(GetParam().first, GetParam().second));
}

// Parameters carried by slots of different peak quantities with the
// multipliers 0.5 and -2: each slot's term takes the factor of its own
// quantity.
TEST_P(Simple_Path, SlotsOfDifferentPeakQuantities) {
  Differences(1, {Shared_Par("U (0.5) and X (-2)", {{1, 3, 0.5f}, {1, 15, -2.0f}}, 0.0002f),
                  Shared_Par("W (-2) and Asym1 (0.5)", {{1, 5, -2.0f}, {1, 14, 0.5f}}, 0.0002f),
                  Shared_Par("Shape1 (0.5) and V (-2)", {{1, 17, 0.5f}, {1, 4, -2.0f}}, 0.0005f),
                  Shared_Par("Scale (-2) and GauSiz (0.5)", {{1, 1, -2.0f}, {1, 34, 0.5f}}, 0.0002f),
                  Shared_Par("Asym2 (0.5) and Zero (-2)", {{1, 35, 0.5f}, {0, 1, -2.0f}}, 0.001f),
                  Shared_Par("phase 2 U (0.5) and phase 2 Y (-2)", {{2, 3, 0.5f}, {2, 16, -2.0f}}, 0.0002f)});
}

INSTANTIATE_TEST_SUITE_P(ProfileFunctions, Simple_Path,
                         ::testing::Values(std::pair{5, 5}, std::pair{12, 5}, std::pair{7, 12},
                                           std::pair{5, 7}));

// The pseudo-Voigt path with a special reflection and a satellite.
class Pseudo_Voigt_Path : public Fast_Paths {
 protected:
  void SetUp() override {
    Fast_Paths::SetUp();
    st::Phase_Npr(1, 1) = 7;
    st::Phase_Npr(2, 1) = 7;
    Observe();
  }
  static std::vector<Param> Parameters() {
    std::vector<Param> v = Simple_Parameters(7, 7);
    v.push_back(Phase_Par("special d0", {{1, 98}}, 0.0005f));
    v.push_back(Phase_Par("special d1", {{1, 99}}, 0.002f));
    v.push_back(Phase_Par("special d2", {{1, 100}}, 0.002f));
    v.push_back(Phase_Par("special d3", {{1, 101}}, 0.0005f));
    v.push_back(Phase_Par("special d4", {{1, 102}}, 0.002f));
    v.push_back({"phase 2 propagation vector", {&st::Kvec(3, 1, 2)}, 0.001f, [](int n) {
                   st::Kvec_Code(3, 1, 2) = n;
                   st::Kvec_Mult(3, 1, 2) = 1.0f;
                 }});
    return v;
  }
};

TEST_F(Pseudo_Voigt_Path, GivesTheGeneralPattern) { Same_As_General(10, Parameters()); }

TEST_F(Pseudo_Voigt_Path, DerivativesAreDifferencesOfTheProfile) { Differences(10, Parameters()); }

// Parameters carried by slots of different peak quantities with the
// multipliers 0.5 and -2, the special reflection's and the satellite's
// slots among them.
TEST_F(Pseudo_Voigt_Path, SlotsOfDifferentPeakQuantities) {
  Differences(10, {Shared_Par("Y (0.5) and W (-2)", {{1, 16, 0.5f}, {1, 5, -2.0f}}, 0.0002f),
                   Shared_Par("X (0.5) and Asym3 (-2)", {{1, 15, 0.5f}, {1, 36, -2.0f}}, 0.001f),
                   Shared_Par("special d1 (0.5) and d2 (-2)", {{1, 99, 0.5f}, {1, 100, -2.0f}}, 0.001f),
                   Shared_Par("SL_asym (-2) and U (0.5)", {{1, 41, -2.0f}, {1, 3, 0.5f}}, 0.0001f),
                   Shared_Par("phase 2 propagation vector z (-2) and Zero (0.5)", {{-1, 3, -2.0f}, {0, 1, 0.5f}},
                              0.0005f)});
}

TEST_F(Pseudo_Voigt_Path, AsymmetryArgumentsAsSumAndDifferenceOnlyForTheirReflection) {
  // Phase 1 has no D/L: its peaks take S/L as sum and difference; the
  // switch is off again after each reflection.
  st::Phase_Param(1, 42, 1) = 0.0f;
  Observe();
  Walk(10, 0);
  EXPECT_EQ(ep::Peak_Shape_State.Asym_Aux, 0);
  Same_As_General(10, {Phase_Par("Scale", {{1, 1}}, 0.01f)});
}

// A crystal phase of atoms on the simple path: the structure factor and
// the atom derivatives.
class Crystal_Phase : public Fast_Paths, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    Fast_Paths::SetUp();
    st::Phase_Npr(1, 1) = 5;
    st::Phase_Npr(2, 1) = 5;
    Plain_Reflections();
    namespace sy = quarzel::symmetry;
    auto& group = st::Phase_Space_Group(2);
    sy::Clear_Symmetry_Error();
    sy::Set_SpaceGroup(GetParam(), group, nullptr, std::nullopt, "HAL");
    ASSERT_FALSE(sy::Error_Flag);
    st::Jbt(2) = 0;
    st::Nsym(2) = group.Num_Reduced_Ops;
    st::Cen(2) = std::max(1, group.Centre_Code);
    const int c = std::max(1, group.Centring_Count) * st::Cen(2);
    st::Lattice_Factor(2) = static_cast<float>(c);
    st::Intensity_Factor(2) = c * c;
    st::Jtyp(2, 1) = 0;
    // Two X-ray species with anomalous terms.
    const float coef[2][11] = {{12.2f, 4.1f, 7.4f, 0.3f, 3.2f, 12.0f, 2.1f, 60.0f, 1.1f, 26.0f, 26.0f},
                               {3.05f, 13.3f, 2.29f, 5.7f, 1.55f, 0.32f, 0.87f, 32.9f, 0.25f, 8.0f, 8.0f}};
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 11; ++i) st::SCAT_VALUES(i + 1, k + 1, 1) = coef[k][i];
    st::SCAT_FP(1, 1) = -1.1f;
    st::SCAT_FPP(1, 1) = 3.2f;
    st::N_SPECIES(1) = 2;
    st::Nat(1) = 0;
    st::Nat(2) = 2;
    const float site[2][5] = {{0.11f, 0.23f, 0.31f, 0.6f, 1.0f}, {0.37f, 0.12f, 0.74f, 0.4f, 0.8f}};
    for (int a = 1; a <= 2; ++a) {
      for (int s = 1; s <= 5; ++s) st::xl(s, a) = site[a - 1][s - 1];
      st::ATOM_SPECIES(1, a, 1) = a;
      st::N_t(a) = a == 2 ? 2 : 0;
    }
    const float beta[6] = {0.004f, 0.003f, 0.005f, 0.0005f, -0.0003f, 0.0004f};
    for (int b = 0; b < 6; ++b) st::xl(13 + b, 2) = beta[b];
    Observe();
  }
  static std::vector<Param> Parameters() {
    return {Atom_Par("x of atom 1", 1, 1, 0.001f),
            Atom_Par("y of atom 1, negative multiplier", 2, 1, 0.001f, -0.5f),
            Atom_Par("z of atom 2", 3, 2, 0.001f),
            Atom_Par("B of atom 1", 4, 1, 0.05f),
            Atom_Par("occupancy of atom 2", 5, 2, 0.01f),
            Atom_Par("beta11 of atom 2", 13, 2, 0.0005f),
            Atom_Par("beta12 of atom 2", 16, 2, 0.0005f),
            Atom_Par("beta23 of atom 2", 18, 2, 0.0005f),
            Phase_Par("phase 2 Scale", {{2, 1}}, 0.01f),
            Phase_Par("phase 2 Cell_A", {{2, 6}, {2, 7}, {2, 8}}, 4.0E-6f),
            Phase_Par("phase 2 W", {{2, 5}}, 0.0002f)};
  }
};

TEST_P(Crystal_Phase, GivesTheGeneralPattern) { Same_As_General(5, Parameters()); }

TEST_P(Crystal_Phase, DerivativesAreDifferencesOfTheProfile) {
  // A negative multiplier turns the derivative's sign, not its size: the
  // difference is taken in the slot itself, so the recorded entry is
  // compared with the sign turned back.
  std::vector<Param> pars = Parameters();
  pars.erase(pars.begin() + 1);
  Differences(5, pars);
}

INSTANTIATE_TEST_SUITE_P(Groups, Crystal_Phase, ::testing::Values("P 2 2 3", "-P 4 2 3", "F 2 2 3"));

TEST_F(Fast_Paths, SimpleStructureFactorOfACentricGroupHasNoSinePart) {
  namespace sy = quarzel::symmetry;
  auto& group = st::Phase_Space_Group(2);
  sy::Clear_Symmetry_Error();
  sy::Set_SpaceGroup("-I 4 2 3", group, nullptr, std::nullopt, "HAL");
  ASSERT_FALSE(sy::Error_Flag);
  st::Jbt(2) = 0;
  st::Nsym(2) = group.Num_Reduced_Ops;
  st::Cen(2) = 2;
  st::Lattice_Factor(2) = 4.0f;
  st::Intensity_Factor(2) = 16;
  st::SCAT_VALUES(9, 1, 1) = 5.0f;  // a constant scattering length of 5
  st::Nat(1) = 0;
  st::Nat(2) = 1;
  st::ATOM_SPECIES(1, 1, 1) = 1;
  for (int s = 1; s <= 5; ++s) st::xl(s, 1) = s == 5 ? 1.0f : 0.0f;
  st::Fou(1) = 1;
  // One atom at the origin: F = 5 x 24 operators of the reduced set
  // (cos 0 = 1), times 2 N_L = 4 for the inversion and the I centring.
  float f2 = 0.0f;
  ep::StrFac_Simple(1, 1, 2, st::Nsym(2), 1, 0, 2, plat::FVec<float, 3>{{1, 1, 0}}, 0.05f, f2);
  const float F = 5.0f * static_cast<float>(st::Nsym(2)) * 4.0f;
  EXPECT_NEAR(f2, F * F, 1.0E-3f * F * F);
  EXPECT_FLOAT_EQ(st::BSFA(1, 1), 0.0f);
  EXPECT_NEAR(st::ASFA(1, 1), F, 1.0E-4f * F);
  EXPECT_GE(st::PHASEN(1, 1), 0.0f);
  EXPECT_LT(st::PHASEN(1, 1), 6.2831855f);
  // An atom at (1/2, 0, 0) turns the sign of the (1 0 1) term: phase pi.
  st::xl(1, 1) = 0.5f;
  ep::StrFac_Simple(1, 2, 2, st::Nsym(2), 1, 0, 2, plat::FVec<float, 3>{{1, 0, 1}}, 0.05f, f2);
  EXPECT_NEAR(st::PHASEN(2, 1), 3.1415927f, 1.0E-5f);
}

TEST_F(Fast_Paths, NegativeLorentzianWidthIsFixedWithTheMessageOfEachPath) {
  st::Phase_Npr(1, 1) = 7;
  st::Phase_Npr(2, 1) = 7;
  st::Phase_Param(1, 16, 1) = -1.0f;  // Y
  Plain_Reflections();
  const std::string file = "/tmp/dalverin_fast_cw_" + std::to_string(getpid()) + ".out";
  plat::io::OpenSpec spec;
  spec.file = file;
  spec.status = plat::io::Status::Replace;
  ASSERT_EQ(plat::io::open(7, spec), 0);
  int ng = 0, nl = 0;
  ep::Reflection_Terms_Simple(1, 1, ng, nl);
  EXPECT_EQ(nl, -1);
  EXPECT_EQ(ng, 0);
  EXPECT_FLOAT_EQ(st::HALFL(1, 1), 1.0E-10f);
  nl = 0;
  ep::Reflection_Terms_General(1, 1, ng, nl);
  EXPECT_EQ(nl, -1);
  plat::io::close(7);
  std::stringstream ss;
  ss << std::ifstream(file).rdbuf();
  const std::string text = ss.str();
  std::remove(file.c_str());
  EXPECT_NE(text.find(" => Lorentzian FWHM <0 at 2theta: "), std::string::npos) << text;
  EXPECT_NE(text.find("  Fixing to HL=1.0e-10"), std::string::npos) << text;
  EXPECT_NE(text.find(" => Lorentzian FWHM < 0 at 2theta: "), std::string::npos) << text;
  EXPECT_NE(text.find(" -> Fixing to HL=1.0e-10"), std::string::npos) << text;
}

TEST_F(Fast_Paths, IllegalProfileFunctionStops) {
  st::Phase_Npr(1, 1) = 6;
  st::Phase_Npr(2, 1) = 5;
  Plain_Reflections();
  Prepare();
  st::Pattern_Calc_Mode(1) = 5;
  int ng = 0, nl = 0;
  ep::Pattern_Walk_Counts counts;
  EXPECT_THROW(ep::Pattern_Profile_Walk(1, ng, nl, counts), test_support::Program_End);
  bool said = false;
  for (const std::string& t : test_support::captured().stops)
    said = said || t.find(" Illegal profile function request") != std::string::npos;
  for (const std::string& t : test_support::captured().lines)
    said = said || t.find(" Illegal profile function request") != std::string::npos;
  EXPECT_TRUE(said);
}

TEST_F(Fast_Paths, UnreachableReflectionAndIdlePhaseLeaveNoRow) {
  st::Phase_Npr(1, 1) = 5;
  st::Phase_Npr(2, 1) = 5;
  Plain_Reflections();
  Prepare();
  for (int mode : {5, 10}) {
    if (mode == 10) {
      st::Phase_Npr(1, 1) = 7;
      st::Phase_Npr(2, 1) = 7;
    }
    const auto base = Walk(mode, 0).yc;
    // Reflection 1 beyond the wavelength's reach, phase 2 switched off.
    const int keep = st::IREFS(1, 1);
    st::IREFS(1, 1) = Pack(1, 40, 0, 0);
    st::Contrib(2, 1) = 0;
    const auto without = Walk(mode, 0).yc;
    st::IREFS(1, 1) = keep;
    st::Contrib(2, 1) = 1;
    // Reflection 1 alone: its old row must not be profiled.
    double moved = 0.0;
    for (int i = 1; i <= NP; ++i) moved = std::max(moved, std::abs(static_cast<double>(base[i] - without[i])));
    EXPECT_GT(moved, 1.0) << "mode " << mode;
    for (int k = 1; k <= 20; ++k) {
      const bool gone = k == 1 || ep::Decode_Reflection(st::IREFS(k, 1)).phase == 2;
      if (gone) {
        EXPECT_FALSE(ep::Ring_Holds(ep::Ring_Slot(k), k, 1)) << "mode " << mode << " reflection " << k;
      }
    }
  }
}

}  // namespace
