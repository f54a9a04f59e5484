// Time-of-flight and energy-dispersive jobs for the profile-value tests:
// one pattern of 300 points, two profile-matching phases (a tetragonal one
// with a special reflection, instrumental values on one reflection, strain,
// size and shift models, and a cubic one with a satellite), a polynomial
// background, and the helpers that run the pattern walk and compare every
// recorded derivative with the central difference of the calculated profile.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/job_limits.h"
#include "engine/prepare/prepare_background.h"
#include "engine/profile/pattern_walk.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/profile/point_lists.h"
#include "engine/profile/profile_tof_ed.h"
#include "engine/profile/profile_values_cw.h"
#include "profile_cw_fixture.h"

namespace profile_test {

class Profile_TOF_ED_Job : public Profile_Job {
 protected:
  static constexpr int NP = 300;

  void SetUp() override {
    test_support::set_job_limits(NP + 40, 40, 90, 30, 1);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    test_support::unit_multipliers();
    ep::Reset_Profile_Inputs();
    test_support::clear_captured();
    st::N_Refined = 0;
    st::Nph = 2;
    st::N_Patterns = 1;
    // Keep the conversion constants in force in step with the refined
    // values, as the application of shifts does.
    Before_Walk = [] {
      st::Dtt1_Total(1) = st::Pattern_Param(2, 1) + st::Dtt1_i(1);
      st::Dtt2_Total(1) = st::Pattern_Param(3, 1) + st::Dtt2_i(1);
      st::Dtt1t_Total(1) = st::Pattern_Param(5, 1) + st::Dtt1t_i(1);
      st::Dtt2t_Total(1) = st::Pattern_Param(6, 1) + st::Dtt2t_i(1);
    };
  }
  void TearDown() override {
    ep::detail::Point_Observer = nullptr;
    Before_Walk = nullptr;
    Profile_Job::TearDown();
  }

  static void Common_Pattern(int uni, float x0, float step) {
    const int p = 1;
    st::Patt_Flag(p) = 1;
    st::W_PAT(p) = 1.0f;
    st::N_Points(p) = NP;
    st::Thmin(p) = x0;
    st::Step(p) = step;
    st::Thmax(p) = x0 + step * (NP - 1);
    st::Const_Step_Flag(p) = 1;
    for (int i = 1; i <= NP; ++i) st::TXV(i, p) = x0 + step * static_cast<float>(i - 1);
    st::Wdt(p) = 400.0f;  // every reflection reaches every point
    st::Uni(p) = uni;
    st::Job(p) = 0;
    st::Iwg(p) = 0;
    st::Cnorm(p) = 1.0f;
    st::Nba(p) = 0;
    st::Nba_Sign(p) = 1;
    st::Bkpos(p) = 0.5f * (st::Thmin(p) + st::Thmax(p));
    st::Pattern_Param(14, p) = 50.0f;
    st::Pattern_Param(15, p) = 5.0f;
    st::Pattern_Param(16, p) = -2.0f;
    st::Pattern_Param(23, p) = 100.0f * x0;
    for (int i = 1; i <= NP; ++i) {
      st::IWW(i, p) = 1;
      st::VAR(i, p) = 0.0f;
    }
  }

  // Phase 1 tetragonal a = 4, c = 5 with the special reflection 2 1 1;
  // phase 2 cubic a = 3.6 with the satellite 1 1 1 + (0, 0, 0.1).
  static void Reflections() {
    auto& P = st::Phase_Param;
    P(1, 6, 1) = P(1, 7, 1) = 1.0f / 16.0f;
    P(1, 8, 1) = 1.0f / 25.0f;
    P(2, 6, 1) = P(2, 7, 1) = P(2, 8, 1) = 1.0f / (3.6f * 3.6f);
    for (int t = 1; t <= 2; ++t) {
      P(t, 1, 1) = 0.5f;
      st::Contrib(t, 1) = 1;
      st::Jbt(t) = 2;
    }
    st::Phase_Cell_Record(1).Rec_Edges = {{0.25f, 0.25f, 0.01f}};
    st::Nvk(2) = 1;
    st::Kvec(3, 1, 2) = 0.1f;
    int k = 0;
    auto put = [&](int t, int h, int kk, int l, float ff, int ihkl = 0, int icod = 0) {
      ++k;
      st::IREFS(k, 1) = Pack(t, h, kk, l);
      st::FF(k, 1) = ff;
      st::CORR(k, 1) = 1.0f;
      st::REFS(k, 3, 1) = 40.0f;
      st::IHKL(k, 1) = ihkl;
      if (icod != 0) {
        st::SPEC_REF(k, 1) = true;
        st::ICOD(k, 1) = icod;
      }
    };
    put(1, 0, 0, 2, 200.0f);
    put(1, 1, 0, 2, 500.0f);
    put(1, 2, 0, 0, 400.0f);
    put(1, 1, 1, 2, 300.0f);
    put(1, 2, 0, 1, 250.0f);
    put(1, 2, 1, 0, 350.0f);
    put(1, 2, 1, 1, 450.0f, 0, 98);
    put(1, 0, 0, 3, 150.0f);
    put(1, 2, 0, 2, 300.0f);
    put(2, 1, 1, 1, 380.0f);
    put(2, 1, 1, 1, 120.0f, 1);
    put(2, 2, 0, 0, 450.0f);
    put(2, 2, 1, 0, 220.0f);
    st::Nrefl_Phase(1, 1) = 9;
    st::Nrefl_Phase(2, 1) = 4;
    P(1, 98, 1) = 4.0f;
    P(1, 99, 1) = 0.5f;
    P(1, 100, 1) = 2.0f;
    P(1, 101, 1) = 1.0f;
    P(1, 102, 1) = 0.3f;
    // Instrumental values on the reflection 1 1 2.
    st::GGI(4, 1) = 10.0f;
    st::CCI(4, 1) = 0.5f;
    st::ALFI(4, 1) = 0.01f;
    st::BETI(4, 1) = 0.002f;
    st::SL_I(4, 1) = 3.0f;
  }

  // Strain (quartic form of mmm), size (quadratic form) and shift (quadratic
  // form of mmm) models for phase 1.
  static void Microstructure(float strain, float size, float shift) {
    auto& P = st::Phase_Param;
    st::Str(1) = 1;
    st::Strain_Model(1) = 3;
    st::Size_Model(1) = 30;
    st::ModS(1) = 103;
    P(1, 18, 1) = strain;
    P(1, 20, 1) = 0.5f * strain;
    P(1, 21, 1) = 0.3f * strain;
    P(1, 51, 1) = size;
    P(1, 53, 1) = 0.5f * size;
    P(1, 64, 1) = shift;
    P(1, 66, 1) = -0.5f * shift;
  }

  static int Count() { return st::Nrefl_Phase(1, 1) + st::Nrefl_Phase(2, 1); }

  // Widths and positions once, the sorted lists, and observations near the
  // calculated pattern.
  static void Prepare() {
    const int keep = st::N_Refined;
    st::N_Refined = 0;
    if (Before_Walk) Before_Walk();
    int ng = 0, nl = 0;
    ep::Reflection_Routine reflection;
    ep::Point_Routine point;
    ep::Pattern_Routines(1, reflection, point);
    for (int k = 1; k <= Count(); ++k) reflection(k, 1, ng, nl);
    ep::Reflection_Point_Lists(1, st::N_Points(1));
    const auto y = Total();
    for (int i = 1; i <= NP; ++i) {
      st::Y(i, 1) = static_cast<float>(y[i]) * (1.0f + 0.05f * std::sin(0.37f * i));
      st::VAR(i, 1) = std::max(st::Y(i, 1), 1.0f);
    }
    st::N_Refined = keep;
  }

  // The background: the polynomial of the pattern and, for Nba -1, the
  // Debye-like terms with the scattering vector of the abscissa kind.
  static void Background() {
    const int nba = st::Nba(1), sign = st::Nba_Sign(1);
    st::Nba(1) = 0;
    st::Nba_Sign(1) = 1;
    engine::prepare::Initial_Background(1);
    st::Nba(1) = nba;
    st::Nba_Sign(1) = sign;
    if (!(nba == 1 && sign == -1)) return;
    for (int i = 1; i <= NP; ++i) {
      const double x = st::TXV(i, 1), dtt1 = st::Pattern_Param(2, 1);
      const double q = st::Uni(1) == 1 ? 2.0 * M_PI * dtt1 / x : 2.0 * M_PI * x / dtt1;
      double add = 0.0;
      for (int k = 1; k <= 6; ++k) {
        const double v = q * st::Pattern_Param(31 + k, 1);
        add += st::Pattern_Param(25 + k, 1) * std::sin(v) / v;
      }
      st::BK(i, 1) += static_cast<float>(add);
    }
  }

  static std::vector<double> Total() {
    if (Before_Walk) Before_Walk();
    Background();
    int ng = 0, nl = 0;
    ep::Pattern_Walk_Counts counts;
    ep::Pattern_Profile_Walk(1, ng, nl, counts);
    std::vector<double> y(NP + 1, 0.0);
    for (int i = 1; i <= NP; ++i)
      y[i] = static_cast<double>(st::YC(i, 1)) + ep::Background_At_Point(i, 1);
    return y;
  }

  // Gives the parameters their numbers, records every point's derivatives
  // in one walk and compares each with the central difference of the
  // total: every entry within 1 % of the largest difference.
  static void Check_Derivatives(const std::vector<Refined>& pars) {
    for (std::size_t n = 0; n < pars.size(); ++n)
      for (const Location& l : pars[n].at) l.set_code(static_cast<int>(n) + 1);
    st::N_Refined = static_cast<int>(pars.size());
    Recorded.assign(NP + 1, std::vector<float>(pars.size() + 1, 0.0f));
    ep::detail::Point_Observer = Record_Point;
    if (Before_Walk) Before_Walk();
    Background();
    int ng = 0, nl = 0;
    ep::Pattern_Walk_Counts counts;
    ep::Pattern_Profile_Walk(1, ng, nl, counts);
    ep::detail::Point_Observer = nullptr;
    const auto rows = Recorded;
    const int nref = st::N_Refined;
    st::N_Refined = 0;
    for (std::size_t n = 0; n < pars.size(); ++n) {
      const Refined& r = pars[n];
      for (const Location& l : r.at) l.value() += l.mult * r.step;
      const auto up = Total();
      for (const Location& l : r.at) l.value() -= 2.0f * l.mult * r.step;
      const auto down = Total();
      for (const Location& l : r.at) l.value() += l.mult * r.step;
      double largest = 0.0;
      std::vector<double> fd(NP + 1);
      for (int i = 1; i <= NP; ++i) {
        fd[i] = (up[i] - down[i]) / (2.0 * r.step);
        largest = std::max(largest, std::abs(fd[i]));
      }
      double worst = 0.0;
      int at = 1;
      for (int i = 1; i <= NP; ++i) {
        const double e = std::abs(rows[i][n + 1] - fd[i]);
        if (e > worst) {
          worst = e;
          at = i;
        }
      }
      EXPECT_GT(largest, 0.0) << r.name << ": the profile does not move";
      EXPECT_LE(worst, 0.01 * largest)
          << r.name << ": point " << at << " analytic " << rows[at][n + 1] << " difference "
          << fd[at] << " largest " << largest;
    }
    Total();  // leave the pattern as calculated with the values
    st::N_Refined = nref;
  }
};

// Time of flight: 6000 to 8990 microseconds in steps of 10, Dtt1 4000.
class Profile_TOF_Job : public Profile_TOF_ED_Job {
 protected:
  void SetUp() override {
    Profile_TOF_ED_Job::SetUp();
    Common_Pattern(1, 6000.0f, 10.0f);
    auto& T = st::Pattern_Param;
    T(1, 1) = 4.0f;       // Zero
    T(2, 1) = 4000.0f;    // Dtt1
    T(3, 1) = -2.0f;      // Dtt2
    T(4, 1) = 6.0f;       // Ztherm
    T(5, 1) = 3990.0f;    // Dtt1t
    T(6, 1) = 10.0f;      // Dtt2t
    T(7, 1) = 0.52f;      // Xcross
    T(8, 1) = 8.0f;       // Wcross
    T(9, 1) = 1.8f;       // 2 sin(theta) of the bank
    st::Zero_i(1) = 1.0f;
    Reflections();
    for (int t = 1; t <= 2; ++t) Widths(t, true);
  }

  // Gaussian variance about 150, Lorentzian width about 10 (when on).
  static void Widths(int t, bool lorentz) {
    auto& P = st::Phase_Param;
    P(t, 3, 1) = 2.0f;    // Sig-2
    P(t, 4, 1) = 25.0f;   // Sig-1
    P(t, 5, 1) = 20.0f;   // Sig-0
    P(t, 34, 1) = 1.0f;   // Z1
    P(t, 46, 1) = lorentz ? 1.0f : 0.0f;  // Gam-2
    P(t, 47, 1) = lorentz ? 3.0f : 0.0f;  // Gam-1
    P(t, 48, 1) = lorentz ? 1.0f : 0.0f;  // Gam-0
    P(t, 49, 1) = lorentz ? 0.5f : 0.0f;  // LStr
    P(t, 33, 1) = lorentz ? 0.3f : 0.0f;  // LorStr
  }

  // Alpha and beta of profile npr for phase t.
  static void Decay(int t, int npr) {
    auto& P = st::Phase_Param;
    st::Phase_Npr(t, 1) = npr;
    switch (npr) {
      case 9:
        P(t, 14, 1) = 0.02f;
        P(t, 36, 1) = 0.1f;
        P(t, 35, 1) = 0.03f;
        P(t, 37, 1) = 0.01f;
        break;
      case 13:
        P(t, 14, 1) = 2.0f;
        P(t, 36, 1) = 3.0f;
        P(t, 35, 1) = 30.0f;
        P(t, 37, 1) = 20.0f;  // kappa
        break;
      case 10:
        P(t, 14, 1) = 5.0f;
        P(t, 36, 1) = 5.0f;
        P(t, 35, 1) = 20.0f;
        P(t, 37, 1) = 10.0f;
        P(t, 60, 1) = 25.0f;
        P(t, 62, 1) = 10.0f;
        P(t, 61, 1) = 60.0f;
        P(t, 63, 1) = 20.0f;
        break;
      default:
        break;
    }
  }
};

// Energy: 22 to 39.94 keV in steps of 0.06, Dtt1 60 keV angstrom.
class Profile_ED_Job : public Profile_TOF_ED_Job {
 protected:
  void SetUp() override {
    Profile_TOF_ED_Job::SetUp();
    Common_Pattern(2, 22.0f, 0.06f);
    st::Pattern_Param(1, 1) = 0.02f;   // Zero
    st::Pattern_Param(2, 1) = 60.0f;   // Dtt1
    st::Pattern_Param(3, 1) = 0.05f;   // Dtt2
    Reflections();
    auto& P = st::Phase_Param;
    for (int t = 1; t <= 2; ++t) {
      P(t, 3, 1) = 2.0E-5f;  // U
      P(t, 4, 1) = 5.0E-4f;  // V
      P(t, 5, 1) = 0.04f;    // W
      P(t, 34, 1) = 0.01f;   // GauSiz
      P(t, 15, 1) = 0.002f;  // X
      P(t, 16, 1) = 0.05f;   // Y
      P(t, 17, 1) = 0.4f;    // Shape1
      P(t, 33, 1) = 0.3f;    // LorStr
    }
    // No special reflection on this path.
    for (int k = 1; k <= Count(); ++k) st::SPEC_REF(k, 1) = false;
    st::SL_I(4, 1) = 0.0f;
    st::GGI(4, 1) = 0.002f;
    st::CCI(4, 1) = 0.01f;
  }
};

}  // namespace profile_test
