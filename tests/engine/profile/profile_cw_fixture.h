// A constant-wavelength job for the profile-value tests: one or two
// patterns of 300 points from 20 degrees in steps of 0.1, two wavelengths,
// two profile-matching phases (a tetragonal one with a special reflection
// and a cubic one with a satellite), asymmetry below 40 degrees, a
// polynomial background, and helpers that run the pattern walk, record the
// derivatives of every point and compare them with central differences.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/job_limits.h"
#include "engine/prepare/prepare_background.h"
#include "engine/profile/pattern_walk.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/profile/peak_shape_state.h"
#include "engine/profile/point_lists.h"
#include "engine/profile/profile_values_cw.h"
#include "engine/state/phase_profile_tables.h"
#include "profile_job.h"

namespace profile_test {

// Where a refined value lives: a phase slot, a pattern slot, a component
// of phase 2's propagation vector or an atom slot.  The value moves by mult
// times the step of its parameter, mult being the slot's multiplier.
struct Location {
  enum Kind { PHASE, PATTERN, KVEC, ATOM } kind;
  int where;  // phase, pattern, or atom
  int slot;   // slot, or component
  float mult = 1.0f;
  float& value() const {
    switch (kind) {
      case PHASE: return st::Phase_Param(where, slot, 1);
      case PATTERN: return st::Pattern_Param(slot, where);
      case ATOM: return st::xl(slot, where);
      default: return st::Kvec(slot, 1, 2);
    }
  }
  void set_code(int code) const {
    switch (kind) {
      case PHASE:
        st::Phase_Param_Code(where, slot, 1) = code;
        st::Phase_Param_Mult(where, slot, 1) = mult;
        break;
      case PATTERN: st::Pattern_Param_Code(slot, where) = code; st::Pattern_Param_Mult(slot, where) = mult; break;
      case ATOM: st::Xl_Code(slot, where) = code; st::Xl_Mult(slot, where) = mult; break;
      default: st::Kvec_Code(slot, 1, 2) = code; st::Kvec_Mult(slot, 1, 2) = mult; break;
    }
  }
};

// One refined parameter: the values it moves together and the step of its
// central difference.
struct Refined {
  std::string name;
  std::vector<Location> at;
  float step;
};

inline Location Ph(int t, int slot) { return {Location::PHASE, t, slot}; }
inline Location Pt(int slot, int p = 1) { return {Location::PATTERN, p, slot}; }

inline std::vector<std::vector<float>> Recorded;  // [point][n], n from 1
// Run before every walk of the helpers (a new cycle for structure factors
// that keep per-cycle state).
inline std::function<void()> Before_Walk;
inline void Record_Point(int i, int) {
  auto& row = Recorded[static_cast<std::size_t>(i)];
  for (int n = 1; n <= st::N_Refined; ++n) row[static_cast<std::size_t>(n)] = st::DERIV(n);
}

class Profile_CW_Job : public Profile_Job {
 protected:
  static constexpr int NP = 300;

  void SetUp() override { Start_Job(24); }
  // The job of two phases and one pattern, with the limit MaxOVERL given.
  static void Start_Job(int max_overl) {
    test_support::set_job_limits(NP + 40, 40, 60, max_overl, 2);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    test_support::unit_multipliers();
    ep::Reset_Profile_Inputs();
    test_support::clear_captured();
    st::N_Refined = 0;
    st::Nph = 2;
    st::N_Patterns = 1;
    Pattern(1);
    Phases();
  }
  void TearDown() override {
    ep::detail::Point_Observer = nullptr;
    Before_Walk = nullptr;
    Profile_Job::TearDown();
  }

  static void Pattern(int p) {
    st::Patt_Flag(p) = 1;
    st::W_PAT(p) = 1.0f;
    st::N_Points(p) = NP;
    st::Thmin(p) = 20.0f;
    st::Step(p) = 0.1f;
    st::Thmax(p) = 20.0f + 0.1f * (NP - 1);
    st::Const_Step_Flag(p) = 1;
    for (int i = 1; i <= NP; ++i) st::TXV(i, p) = 20.0f + 0.1f * static_cast<float>(i - 1);
    st::Wdt(p) = 400.0f;  // every reflection reaches every point: no window edge
    st::AsyLim(p) = 40.0f;
    st::Wavelength(1, p) = 1.54056f;
    st::Wavelength(2, p) = 1.54439f;
    st::Lambda2_Widths_Flag(p) = 1;
    st::Uni(p) = 0;
    st::Job(p) = 0;
    st::Iwg(p) = 0;
    st::Cnorm(p) = 1.0f;
    st::Nba(p) = 0;
    st::Nba_Sign(p) = 1;
    st::Bkpos(p) = 35.0f;
    st::Pattern_Param(1, p) = 0.02f;   // Zero
    st::Pattern_Param(2, p) = 0.01f;   // SyCos
    st::Pattern_Param(3, p) = -0.01f;  // SySin
    st::Pattern_Param(14, p) = 50.0f;
    st::Pattern_Param(15, p) = 5.0f;
    st::Pattern_Param(16, p) = -2.0f;
    st::Pattern_Param(23, p) = 100.0f;
    for (int i = 1; i <= NP; ++i) {
      st::IWW(i, p) = 1;
      st::VAR(i, p) = 0.0f;
    }
  }

  static void Phase_Widths(int t, int p) {
    auto& P = st::Phase_Param;
    P(t, 1, p) = 0.5f;
    P(t, 3, p) = 0.02f;
    P(t, 4, p) = -0.01f;
    P(t, 5, p) = 0.01f;
    P(t, 43, p) = 0.025f;
    P(t, 44, p) = -0.012f;
    P(t, 45, p) = 0.012f;
    P(t, 14, p) = 0.05f;
    P(t, 35, p) = 0.02f;
    P(t, 36, p) = 0.03f;
    P(t, 37, p) = 0.01f;
    P(t, 15, p) = 0.002f;
    P(t, 16, p) = 0.01f;
    P(t, 17, p) = 0.4f;
    P(t, 34, p) = 0.0005f;
    P(t, 41, p) = 0.02f;
    P(t, 42, p) = 0.01f;
    P(t, 46, p) = 0.03f;
    P(t, 47, p) = -0.01f;
    P(t, 48, p) = 0.015f;
    P(t, 49, p) = 0.5f;
    P(t, 50, p) = 0.001f;
    P(t, 95, p) = 0.01f;
    P(t, 96, p) = 0.005f;
    P(t, 97, p) = 0.005f;
    st::Ph_Shift(t, p) = 1;
    st::Contrib(t, p) = 1;
    st::Jbt(t) = 2;
  }

  static void Phases() {
    for (int t = 1; t <= 2; ++t) Phase_Widths(t, 1);
    auto& P = st::Phase_Param;
    // Phase 1 tetragonal a = 4, c = 5; phase 2 cubic a = 3.6.
    P(1, 6, 1) = P(1, 7, 1) = 1.0f / 16.0f;
    P(1, 8, 1) = 1.0f / 25.0f;
    P(2, 6, 1) = P(2, 7, 1) = P(2, 8, 1) = 1.0f / (3.6f * 3.6f);
    st::Phase_Cell_Record(1).Rec_Edges = {{0.25f, 0.25f, 0.2f}};
    st::Nvk(2) = 1;
    st::Kvec(3, 1, 2) = 0.1f;
    int k = 0;
    auto put = [&](int t, int h, int kk, int l, float ff, int ihkl = 0, int icod = 0) {
      for (int w = 1; w <= 2; ++w) {
        ++k;
        st::IREFS(k, 1) = Pack(t, h, kk, l, w);
        st::FF(k, 1) = ff;
        st::CORR(k, 1) = 1.0f;
        st::REFS(k, 3, 1) = (w == 1 ? 1.0f : 0.5f) * 40.0f;
        st::IHKL(k, 1) = ihkl;
        if (icod != 0) {
          st::SPEC_REF(k, 1) = true;
          st::ICOD(k, 1) = icod;
        }
      }
    };
    put(1, 1, 0, 0, 300.0f);
    put(1, 1, 0, 1, 500.0f);
    put(1, 1, 1, 0, 400.0f);
    put(1, 1, 1, 1, 250.0f, 0, 98);
    put(1, 0, 0, 2, 200.0f);
    put(1, 2, 0, 0, 350.0f);
    put(2, 1, 0, 0, 150.0f);
    put(2, 1, 1, 0, 450.0f);
    put(2, 1, 1, 0, 120.0f, 1);
    put(2, 1, 1, 1, 380.0f);
    st::Nrefl_Phase(1, 1) = 12;
    st::Nrefl_Phase(2, 1) = 8;
    P(1, 98, 1) = 0.002f;
    P(1, 99, 1) = 0.01f;
    P(1, 100, 1) = 0.05f;
    P(1, 101, 1) = 0.001f;
    P(1, 102, 1) = 0.01f;
  }

  // Positions and widths once, the sorted lists, and observations.
  static void Prepare(int p = 1) {
    int ng = 0, nl = 0;
    const int n = st::Nrefl_Phase(1, p) + st::Nrefl_Phase(2, p);
    const int keep = st::N_Refined;
    st::N_Refined = 0;
    if (Before_Walk) Before_Walk();
    for (int k = 1; k <= n; ++k) ep::Peak_Parameters_CW(k, p, ng, nl);
    ep::Reflection_Point_Lists(p, st::N_Points(p));
    st::N_Refined = keep;
  }

  static void Background(int p) {
    if (!ep::Background_Transform_Switch(p)) engine::prepare::Initial_Background(p);
  }

  // Reflections plus background at every point of pattern p after one walk.
  static std::vector<double> Total(int p = 1) {
    if (Before_Walk) Before_Walk();
    Background(p);
    int ng = 0, nl = 0;
    ep::Pattern_Walk_Counts counts;
    ep::Pattern_Profile_Walk(p, ng, nl, counts);
    std::vector<double> y(NP + 1, 0.0);
    for (int i = 1; i <= NP; ++i)
      y[i] = static_cast<double>(st::YC(i, p)) + ep::Background_At_Point(i, p);
    return y;
  }

  // One walk of pattern p with every point's derivatives recorded in
  // Recorded; gives the walk's counts.
  static ep::Pattern_Walk_Counts Recorded_Walk(int p = 1) {
    Recorded.assign(NP + 1, std::vector<float>(static_cast<std::size_t>(std::max(st::N_Refined, 0)) + 1, 0.0f));
    ep::detail::Point_Observer = Record_Point;
    if (Before_Walk) Before_Walk();
    Background(p);
    int ng = 0, nl = 0;
    ep::Pattern_Walk_Counts counts;
    ep::Pattern_Profile_Walk(p, ng, nl, counts);
    ep::detail::Point_Observer = nullptr;
    return counts;
  }

  // Gives the parameters their numbers, runs one walk recording every
  // point's derivatives, then compares each with the central difference of
  // the total.  Returns the worst ratio of a mismatch to the largest value.
  static void Check_Derivatives(const std::vector<Refined>& pars, int p = 1,
                                bool skip_kinks = false) {
    for (std::size_t n = 0; n < pars.size(); ++n)
      for (const Location& l : pars[n].at) l.set_code(static_cast<int>(n) + 1);
    st::N_Refined = static_cast<int>(pars.size());
    Recorded_Walk(p);
    const auto rows = Recorded;
    const int nref = st::N_Refined;
    st::N_Refined = 0;
    const auto base = Total(p);
    for (std::size_t n = 0; n < pars.size(); ++n) {
      const Refined& r = pars[n];
      for (const Location& l : r.at) l.value() += l.mult * r.step;
      const auto up = Total(p);
      for (const Location& l : r.at) l.value() -= 2.0f * l.mult * r.step;
      const auto down = Total(p);
      for (const Location& l : r.at) l.value() += l.mult * r.step;
      double largest = 0.0;
      std::vector<double> fd(NP + 1);
      for (int i = 1; i <= NP; ++i) {
        fd[i] = (up[i] - down[i]) / (2.0 * r.step);
        largest = std::max(largest, std::abs(fd[i]));
      }
      double worst = 0.0;
      int at = 0;
      for (int i = 1; i <= NP; ++i) {
        const double kink = std::abs(up[i] - 2.0 * base[i] + down[i]) / r.step;
        if (skip_kinks && kink > 0.005 * largest) continue;
        const double e = std::abs(rows[i][n + 1] - fd[i]);
        if (e > worst) {
          worst = e;
          at = i;
        }
      }
      EXPECT_LE(worst, 0.01 * largest + 1.0E-3)
          << r.name << ": point " << at << " analytic " << rows[at][n + 1] << " difference "
          << fd[at] << " largest " << largest;
    }
    st::N_Refined = nref;
  }
};

}  // namespace profile_test
